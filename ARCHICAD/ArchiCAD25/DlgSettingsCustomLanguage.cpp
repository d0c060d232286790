/*
 * Imports a text file chosen by the user as the custom language. An open dialog picks the file.
 * The file is read with a size and origin check, parsed, and compared key by key with the shipped
 * English table. It is then copied into the custom language folder as a temporary part file and
 * renamed over the target. Only once the file is in place does a review message list the keys it
 * lacks or adds. Every method is static and no state is shared between calls.
 */
#include "DlgSettings.h"

#include "CFile.h"
#include "FileDialog.h"
#include "FileSystem.h"
#include "Main.h"
#include "TypeConv.h"

#include <string>

namespace L = VARZO::Localization;

namespace {

// The name the imported file always takes in the custom language folder, so each import replaces
// the previous custom language.
const char* const customFileName = "custom.txt";

// An information box with only an OK button and empty title and button texts; it carries both the
// invalid-file notice and the key review.
void InformLanguage(const GS::UniString& text)
{
    Main::ShowMessage(GS::UniString(), text, GS::UniString(), Main::TEXT_OK, GS::UniString(), GS::UniString(),
                      DG_INFORMATION);
}

// Copies the file next to the target under a name of its own, then renames it
// over the target: the old custom language goes only once the new one is whole.
bool PutInPlace(const IO::Location& file, const IO::Location& folder)
{
    // Creates the folder and any missing parents first; if that fails nothing is copied and the
    // old custom file stays.
    if (IO::fileSystem.CreateFolderTree(folder) != IO::NoError)
        return false;
    std::string unique;
    // The GUID gives each import's part file a distinct name; the leading dot and ".part" keep it
    // apart from the target name.
    Main::CreateGUID(unique);
    IO::Location part = folder;
    IO::Location target = folder;
    if (part.AppendToLocal(IO::Name(GS::UniString(".custom-" + unique + ".part"))) != IO::NoError ||
        target.AppendToLocal(IO::Name(customFileName)) != IO::NoError)
        return false;
    // Move runs only after a successful copy (short-circuit), so the target is only ever replaced
    // by a complete copy.
    if (IO::fileSystem.Copy(file, part) == IO::NoError && IO::fileSystem.Move(part, target) == IO::NoError)
        return true;
    // Reached when the copy or the move failed; the part file is removed and Delete's own result
    // is ignored.
    IO::fileSystem.Delete(part);
    return false;
}

} // namespace

bool DlgSettings::ImportCustomLanguage()
{
    // A cancelled open dialog yields an empty location, which the overload turns into false
    // without any message.
    return ImportCustomLanguage(OpenDialogImportCustomLanguage());
}

IO::Location DlgSettings::OpenDialogImportCustomLanguage()
{
    const FTM::FileType textType("txt", "txt");
    FTM::FileTypeManager manager("MyManager");
    // A type ID of 0 means the txt type is not registered yet, so it is added once and reused on
    // later imports.
    FTM::TypeID type = manager.SearchForType(textType);
    if (type == 0)
        type = manager.AddType(textType);
    const GS::UniString title = Main::GetText("IMPORT_CUSTOM_LANGUAGE_TITLE");
    DG::FileDialog dialog(DG::FileDialog::OpenFile);
    dialog.SetTitle(title);
    dialog.AddFilter(type, title + "(*.txt)");
    // Invoke returns false when the user cancels; the empty location then stops the import.
    if (!dialog.Invoke())
        return IO::Location();
    return dialog.GetSelectedFile();
}

bool DlgSettings::ImportCustomLanguage(const IO::Location& file)
{
    // No file was chosen; returns without a message.
    if (file.IsEmpty())
        return false;
    // The chosen file must be one of the user's regular files of a language
    // file's size (a FIFO would hang the copy, a huge file fill the disk).
    L::TextTable chosen;
    std::string content;
    if (!file.IsValid()
        || GsLib::GsIO::CFile::ReadSmallFile(file.ToUtf8Path(), GsLib::GsIO::CFile::Origin::UsersOwn, content)
               != GsLib::GsIO::CFile::ReadResult::Read
        || !L::ParseTexts(content, chosen))
    {
        // A file that is invalid, cannot be read under the small-file and origin rules, or does
        // not parse all get the same notice, and nothing is copied.
        InformLanguage(Main::GetText("SETTINGS_IMPORT_LANGUAGE_INVALID_FILE"));
        return false;
    }
    L::TextTable english;
    // The shipped English file is the reference. If it cannot be loaded the import stops silently,
    // before anything is copied.
    if (!L::LoadTextsWorker(L::CombineFolderAndFileName(TypeConv::UniString2Wstring(Main::GetLanguagesPath(true)),
                                                        L"en.txt"),
                            english))
        return false;
    // Missing keys are English keys the chosen file lacks; extra keys are the chosen file's keys
    // that English lacks. Example: English {A,B,C}, chosen {B,C,D} gives missing [A] and extra
    // [D].
    const GS::Array<std::string> missing = KeysNotFoundInComparedLanguage(english, chosen);
    const GS::Array<std::string> extra = KeysNotFoundInComparedLanguage(chosen, english);
    // Both key lists are computed before placement. A failed placement returns false with no
    // review and no message.
    if (!PutInPlace(file, Main::GetCustomLanguagePath()))
        return false;
    // The review is only advice: the file is already in place whatever keys it lacks or adds.
    KeysMissingOrNotFound(missing, extra, ReviewKeyLimit);
    return true;
}

GS::Array<std::string> DlgSettings::KeysNotFoundInComparedLanguage(const L::TextTable& a, const L::TextTable& b)
{
    GS::Array<std::string> keys;
    // Any key of a absent from b is collected. Duplicates cannot occur because each key appears
    // once in a table.
    for (const auto& entry : a)
        if (b.find(entry.first) == b.end())
            keys.Push(entry.first);
    return keys;
}

void DlgSettings::KeysMissingOrNotFound(const GS::Array<std::string>& missing, const GS::Array<std::string>& extra,
                                        std::size_t limit)
{
    // Identical key sets produce no message at all.
    if (missing.IsEmpty() && extra.IsEmpty())
        return;
    // Layout: the title and a blank line, then per non-empty group a line of count and label
    // followed by its sample keys, then the footnote naming English as the reference.
    GS::UniString text = Main::GetText("SETTINGS_IMPORT_LANGUAGE_REVIEW_KEYS_TITLE") + "\n\n";
    if (!missing.IsEmpty())
        text += GS::UniString(std::to_string(missing.GetSize())) + " " +
                Main::GetText("SETTINGS_IMPORT_LANGUAGE_REVIEW_KEYS_MISSING") + "\n" + GetSomeKeys(missing, limit);
    if (!extra.IsEmpty())
        text += GS::UniString(std::to_string(extra.GetSize())) + " " +
                Main::GetText("SETTINGS_IMPORT_LANGUAGE_REVIEW_KEYS_NOT_FOUND") + "\n" + GetSomeKeys(extra, limit);
    text += Main::GetText("SETTINGS_IMPORT_LANGUAGE_REVIEW_KEYS_FOOT_NOTE") + " " + Main::ToLongLanguageName("en");
    InformLanguage(text);
}

GS::UniString DlgSettings::GetSomeKeys(const GS::Array<std::string>& keys, std::size_t limit)
{
    GS::UniString text;
    // Example with limit 5: seven keys give five "-key" lines, then "...", then a blank line.
    // Exactly five keys give no "..." line, and zero keys give only the blank line.
    for (std::size_t i = 0; i < keys.GetSize() && i < limit; ++i)
        text += GS::UniString("-") + GS::UniString(keys[i]) + "\n";
    if (keys.GetSize() > limit)
        text += "...\n";
    text += "\n";
    return text;
}
