/*
 * Reads "key,text" language files into one process-wide table and answers key lookups against it,
 * filling {0}, {1}… placeholders with the caller's arguments. LoadTexts picks the folder, hands
 * each file to LoadTextsWorker, which reads it and passes its content to ParseTexts; a second pass
 * with a fallback language adds only the keys the first pass lacks. The table, the current
 * language and the folder are file-level state shared by every function here, and Reset returns
 * them to their start values.
 */
#include "Localization.h"

#include "CFile.h"
#include "StringConversions.h"

#include <cstdarg>
#include <sstream>

namespace VARZO {
namespace Localization {

namespace {

const wchar_t* const startLanguage = L"en";
const wchar_t* const startPath = L"languages/";

// Entries persist across loads: LoadTexts does not empty the table, so keys from an earlier
// language stay unless a new file overwrites them; Reset is what empties it.
TextTable _texts;
std::wstring _language = startLanguage;
// The folder of the last load; an empty folder argument to LoadTexts means this one.
std::wstring _path = startPath;

const char* const trimmed = " \t\n\v\r";

std::string Trim(const std::string& text)
{
    // A text of blanks only has no first non-blank, so it becomes empty; otherwise " a b\t" gives
    // "a b".
    const std::size_t begin = text.find_first_not_of(trimmed);
    if (begin == std::string::npos)
        return std::string();
    const std::size_t end = text.find_last_not_of(trimmed);
    return text.substr(begin, end - begin + 1);
}

std::string Unescape(const std::string& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Only the two characters backslash and 'n' turn into a newline, e.g. "a\nb" in the file
        // becomes a line break; any other backslash is kept as is.
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
            out.push_back('\n');
            ++i;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

template <typename Text>
Text Fill(Text text, const std::vector<Text>& arguments)
{
    // Each argument replaces only the first occurrence of its placeholder, and the replaced width
    // is 3 characters, which matches "{0}" to "{9}".
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string number = "{" + std::to_string(i) + "}";
        const Text placeholder(number.begin(), number.end());
        const std::size_t at = text.find(placeholder);
        if (at != Text::npos)
            text.replace(at, 3, arguments[i]);
    }
    return text;
}

} // namespace

bool LoadTexts(const std::wstring& language, const std::wstring& folder, const std::wstring& fallbackLanguage,
               const std::wstring& fallbackFolder)
{
    const std::wstring used = folder.empty() ? _path : folder;
    // The folder is remembered even when loading from it fails.
    _path = used;
    const bool ok = LoadTextsWorker(CombineFolderAndFileName(used, language + L".txt"), _texts);
    // The language changes only when its file was read.
    if (ok)
        _language = language;
    // Same code for language and fallback: no second pass, and the result is the first file's.
    if (language == fallbackLanguage)
        return ok;
    TextTable fallback;
    const bool fallbackOk = LoadTextsWorker(CombineFolderAndFileName(fallbackFolder, fallbackLanguage + L".txt"), fallback);
    // emplace leaves existing keys untouched, so the fallback only fills in keys the chosen
    // language lacks.
    if (fallbackOk)
        for (const auto& entry : fallback)
            _texts.emplace(entry.first, entry.second);
    return fallbackOk;
}

bool LoadTexts(const std::wstring& language, const std::wstring& folder)
{
    const std::wstring used = folder.empty() ? _path : folder;
    // The fallback is English from the same folder; asking for "en" itself loads one file.
    return LoadTexts(language, used, L"en", used);
}

bool LoadTextsWorker(const std::wstring& file, TextTable& table)
{
    std::string content;
    // Any read result other than Read, such as a missing or too-large file, ends with false and
    // leaves the table unchanged.
    if (GsLib::GsIO::CFile::ReadSmallFile(StringConversions::WstringToString(file),
                                          GsLib::GsIO::CFile::Origin::Installed, content)
        != GsLib::GsIO::CFile::ReadResult::Read)
        return false;
    return ParseTexts(content, table);
}

bool ParseTexts(const std::string& content, TextTable& table)
{
    std::istringstream in(content);
    bool ok = true;
    bool inBlock = false;
    std::string raw;
    while (std::getline(in, raw)) {
        const std::string line = Trim(raw);
        if (inBlock) {
            if (line.compare(0, 2, "*/") == 0)
                inBlock = false;
            continue;
        }
        // Lines of 0 or 1 character (after trimming) and "//" lines are ignored, not treated as
        // errors.
        if (line.size() < 2 || line.compare(0, 2, "//") == 0)
            continue;
        if (line.compare(0, 2, "/*") == 0) {
            inBlock = line.find("*/", 2) == std::string::npos;
            continue;
        }
        const std::size_t comma = line.find(',');
        if (comma == std::string::npos) {
            // A line without a comma makes the result false, but parsing goes on, so the other
            // lines still land in the table.
            ok = false;
            continue;
        }
        // Key is everything before the first comma, text the trimmed, unescaped rest; "GUI_OK, OK
        // " gives key "GUI_OK", text "OK". A later line with the same key overwrites the earlier
        // one.
        table[line.substr(0, comma)] = Unescape(Trim(line.substr(comma + 1)));
    }
    return ok;
}

std::wstring CombineFolderAndFileName(const std::wstring& folder, const std::wstring& name)
{
    // "languages/" + "en.txt" joins directly; "lang" + "en.txt" gets a slash between.
    if (folder.empty() || folder.back() == L'/')
        return folder + name;
    return folder + L"/" + name;
}

bool HasText(const std::string& key) { return _texts.count(key) != 0; }

std::wstring GetTextW(const std::string& key)
{
    return StringConversions::StringToWstring(GetTextUTF8(key));
}

std::wstring GetTextW(const std::string& key, int count, ...)
{
    std::vector<std::wstring> arguments;
    va_list list;
    va_start(list, count);
    for (int i = 0; i < count; ++i) {
        const wchar_t* argument = va_arg(list, const wchar_t*);
        // A null argument counts as an empty text; count must match the number of pointers passed,
        // since va_arg reads that many.
        arguments.emplace_back(argument != nullptr ? argument : L"");
    }
    va_end(list);
    return Fill(GetTextW(key), arguments);
}

std::string GetTextUTF8(const std::string& key)
{
    const auto found = _texts.find(key);
    return found != _texts.end() ? found->second : std::string();
}

std::string GetTextA(const std::string& key, int count, ...)
{
    std::vector<std::string> arguments;
    va_list list;
    va_start(list, count);
    for (int i = 0; i < count; ++i) {
        const char* argument = va_arg(list, const char*);
        arguments.emplace_back(argument != nullptr ? argument : "");
    }
    va_end(list);
    return Fill(GetTextUTF8(key), arguments);
}

std::wstring GetTextW(int number)
{
    // Numeric keys are looked up as their decimal text, e.g. 12 as "12".
    return GetTextW(itoa(number));
}

std::string GetTextA(int number)
{
    return GetTextUTF8(itoa(number));
}

std::wstring ToLongLanguageName(const std::wstring& code)
{
    if (code == L"es")
        return L"Espa\u00f1ol";
    if (code == L"fr")
        return L"Fran\u00e7ais";
    if (code == L"de")
        return L"Deutsch";
    if (code == L"ja")
        return L"\u65e5\u672c\u8a9e";
    if (code == L"nl")
        return L"Nederlands";
    if (code == L"pt")
        return L"Portugu\u00eas";
    // The custom language's display name comes from the loaded texts, so it is empty when the key
    // is missing.
    if (code == L"custom")
        return GetTextW("SETTINGS_IMPORT_LANGUAGE_CUSTOM_NAME");
    // Any other code, "en" included, shows as English.
    return L"English";
}

const std::wstring& GetLanguage()
{
    return _language;
}

const std::wstring& GetPath()
{
    return _path;
}

std::string itoa(int number)
{
    return std::to_string(number);
}

std::wstring itow(int number)
{
    return std::to_wstring(number);
}

void DieOnMissingKeys(bool) {}

void Reset()
{
    _texts.clear();
    _language = startLanguage;
    _path = startPath;
}

} // namespace Localization
} // namespace VARZO
