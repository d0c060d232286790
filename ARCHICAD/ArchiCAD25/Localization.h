#pragma once

#include <string>
#include <unordered_map>
#include <vector>

// Language texts: files of "key,text" lines named by the language code, read
// into one process-wide table; lookups by key with placeholders {0}..{9}.
namespace VARZO {
namespace Localization {

using TextTable = std::unordered_map<std::string, std::string>;

// Loads language from folder (empty: the folder last used) into the table, then
// adds the keys it lacks from the fallback. When the two codes differ the result
// is the fallback's.
bool LoadTexts(const std::wstring& language, const std::wstring& folder, const std::wstring& fallbackLanguage,
               const std::wstring& fallbackFolder);
bool LoadTexts(const std::wstring& language, const std::wstring& folder);
// Reads one language file into the table; false when it cannot be opened, is no
// regular file or larger than CFile::MaxSmallFileBytes, or a line lacks its comma.
bool LoadTextsWorker(const std::wstring& file, TextTable& table);
// Reads the lines of a language file's content into the table; false when a line lacks its comma.
bool ParseTexts(const std::string& content, TextTable& table);
std::wstring CombineFolderAndFileName(const std::wstring& folder, const std::wstring& name);

// Whether the table holds the key, whatever its text.
bool HasText(const std::string& key);
// The text decoded from UTF-8; empty when missing or not valid UTF-8.
std::wstring GetTextW(const std::string& key);
// The text with placeholder {i} replaced by the i-th of count zero-terminated wide strings.
std::wstring GetTextW(const std::string& key, int count, ...);
std::string GetTextUTF8(const std::string& key);
// As GetTextW with count zero-terminated narrow strings, on the UTF-8 text.
std::string GetTextA(const std::string& key, int count, ...);
std::wstring GetTextW(int number);
std::string GetTextA(int number);

std::wstring ToLongLanguageName(const std::wstring& code);
const std::wstring& GetLanguage();
const std::wstring& GetPath();
std::string itoa(int number);
std::wstring itow(int number);
void DieOnMissingKeys(bool flag);
// Empties the table and puts the language and the folder back to their start ("en", "languages/").
void Reset();

} // namespace Localization
} // namespace VARZO
