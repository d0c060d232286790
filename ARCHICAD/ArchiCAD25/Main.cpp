/*
 * Add-on-wide static services for the user interface: language texts with English fallback,
 * alerts, tool tips, dialog sizing, the main palette's lifetime and the folders for languages and
 * work files. The static references of Main are bound to fields of theAddOnState.texts, so Main's
 * members and that shared record are the same storage. LoadTexts must succeed before any GetText
 * call returns text; until then every lookup gives an empty string. The palette object dlgMain is
 * created by ShowTopiqa and freed by ShowTopiqa or ReleaseTopiqa, and the forwarding calls reach
 * it only while it exists.
 */
#include "Main.h"

#include "DroppedException.h"
#include "DlgMain.h"

#include "ACAPI.h"
#include "CData.h"
#include "CFile.h"
#include "FileSystem.h"
#include "KV_Log.h"
#include "Localization.h"
#include "TypeConv.h"

#include <mutex>
#include <set>
#include <string>

#include <uuid/uuid.h>

namespace {

const char* const addOnTitle = "Korvalith Topiqa";
const short mainPaletteId = 32500;

IO::Location BundleResources()
{
    IO::Location location;
    ACAPI_GetOwnLocation(&location);
    location.AppendToLocal(IO::Name("Contents"));
    location.AppendToLocal(IO::Name("Resources"));
    return location;
}

// Keys asked for but missing since the texts were last loaded; the list is
// rebuilt on worker threads too, so the record is locked.
std::mutex missingKeysMutex;
// Shares the set with the add-on state; LoadTexts clears it under the same mutex.
std::set<std::string>& missingKeys = theAddOnState.texts.missingKeys;

// The key as the language table knows it. A missing key gives an empty text
// wherever it is shown, so the first request for it is logged.
std::string TextKey(const GS::UniString& key)
{
    // The key is returned whether or not the table has it, so a missing key still reaches the
    // lookup and gives an empty text.
    std::string narrow = TypeConv::String2Ansi(key);
    if (VARZO::Localization::HasText(narrow))
        return narrow;
    bool first = false;
    {
        std::lock_guard<std::mutex> lock(missingKeysMutex);
        // insert reports true only for a key not yet recorded, so each missing key is logged once
        // per load.
        first = missingKeys.insert(narrow).second;
    }
    // The log line is written after the lock is released.
    if (first)
        KV_Log::Write("No language text for the key " + narrow);
    return narrow;
}

} // namespace

// These bind Main's statics to the shared add-on state record.
bool& Main::bTextsLoaded = theAddOnState.texts.bTextsLoaded;
GS::UniString& Main::usCurrentLanguage = theAddOnState.texts.usCurrentLanguage;
GS::UniString& Main::TEXT_OK = theAddOnState.texts.TEXT_OK;
GS::UniString& Main::TEXT_YES = theAddOnState.texts.TEXT_YES;
GS::UniString& Main::TEXT_NO = theAddOnState.texts.TEXT_NO;
GS::UniString& Main::TEXT_CANCEL = theAddOnState.texts.TEXT_CANCEL;
GS::UniString& Main::strUNZIP_FOLDER = theAddOnState.texts.strUNZIP_FOLDER;

void Main::LoadTexts()
{
    // Once loaded, later calls do nothing; switching languages needs bTextsLoaded cleared first.
    if (bTextsLoaded)
        return;
    CData::GetSettings();
    {
        // New texts: a key missing from them is worth a log line again.
        std::lock_guard<std::mutex> lock(missingKeysMutex);
        missingKeys.clear();
    }
    const GS::UniString language = CData::GetLanguage();
    // The chosen language comes from its own folder (the custom folder for "custom"), the English
    // fallback from the bundled languages folder. For a language other than English, the result is
    // the fallback's: "de" missing but "en" present still counts as loaded, with only English
    // texts.
    bTextsLoaded = VARZO::Localization::LoadTexts(TypeConv::UniString2Wstring(language),
                                                  TypeConv::UniString2Wstring(GetLanguagePath(true)), L"en",
                                                  TypeConv::UniString2Wstring(GetLanguagesPath(true)));
    // When loading failed these stay empty, since GetText returns nothing while bTextsLoaded is
    // false.
    TEXT_OK = GetText("GUI_OK");
    TEXT_YES = GetText("GUI_YES");
    TEXT_NO = GetText("GUI_NO");
    TEXT_CANCEL = GetText("GUI_CANCEL");
    // On failure usCurrentLanguage keeps its previous value and bTextsLoaded stays false, so the
    // next call tries again.
    if (bTextsLoaded) {
        usCurrentLanguage = language;
        return;
    }
    DGAlert(DG_INFORMATION, addOnTitle, GS::UniString("Could not load language '") + ToLongLanguageName(language) + "'.",
            GS::UniString(), TEXT_OK);
}

GS::UniString Main::GetText(const GS::UniString& key)
{
    return TypeConv::Wstring2UniString(GetTextw(key));
}

std::wstring Main::GetTextw(const GS::UniString& key)
{
    if (!bTextsLoaded)
        return std::wstring();
    return VARZO::Localization::GetTextW(TextKey(key));
}

GS::UniString Main::GetText1(const GS::UniString& key, const GS::UniString& a0)
{
    if (!bTextsLoaded)
        return GS::UniString();
    // The wide copies live in locals so the c_str pointers stay valid during the variadic call;
    // the count passed matches the number of pointers.
    const std::wstring first = TypeConv::UniString2Wstring(a0);
    return TypeConv::Wstring2UniString(VARZO::Localization::GetTextW(TextKey(key), 1, first.c_str()));
}

GS::UniString Main::GetText2(const GS::UniString& key, const GS::UniString& a0, const GS::UniString& a1)
{
    if (!bTextsLoaded)
        return GS::UniString();
    const std::wstring first = TypeConv::UniString2Wstring(a0);
    const std::wstring second = TypeConv::UniString2Wstring(a1);
    return TypeConv::Wstring2UniString(VARZO::Localization::GetTextW(TextKey(key), 2, first.c_str(), second.c_str()));
}

void Main::TranslateCaption(short dialog, const GS::UniString& key, short item)
{
    DGSetItemText(dialog, item, GetText(key));
}

bool Main::SetTooltip(short dialog, short item, DGMessageData& record)
{
    const GS::UniString prefix("DialogHelpAnchor-");
    GS::UniString anchor = DGGetItemAnchorString(ACAPI_GetOwnResModule(), dialog, item);
    // "DialogHelpAnchor-FILTER_OK" becomes "FILTER_OK"; an anchor that is only the prefix is kept
    // whole.
    if (anchor.GetLength() > prefix.GetLength() && anchor.BeginsWith(prefix))
        anchor.DeleteFirst(prefix.GetLength());
    // Checked before the lookup, so this marker is never logged as a missing key.
    if (anchor == "NO_TOOLTIP")
        return false;
    const GS::UniString text = GetText(anchor);
    if (text.IsEmpty())
        return false;
    return SetTooltip(record, text);
}

bool Main::SetTooltip(DGMessageData& record, const GS::UniString& text)
{
    // The message data holds an address; 0 means the host gave no tool-tip record to fill.
    if (record == 0)
        return false;
    reinterpret_cast<DGToolTipData*>(record)->tooltipText = text;
    return true;
}

void Main::SetDialogsizeFromGRC(short dialog)
{
    short width = 0;
    short height = 0;
    // When the resource size cannot be read, the dialog keeps its current size.
    if (!DGGetDialogResourceClientSize(ACAPI_GetOwnResModule(), dialog, 2, &width, &height))
        return;
    // The grow type is set to 3 only while the minimum and current sizes are applied, then the
    // saved type is put back.
    const short growType = DGGetDialogGrowType(dialog);
    DGSetDialogGrowType(dialog, 3);
    DGSetDialogClientMinSize(dialog, width, height);
    DGSetDialogClientSize(dialog, width, height, 1, true);
    DGSetDialogGrowType(dialog, growType);
}

short Main::ShowMessage(GS::UniString title, const GS::UniString& largeText, const GS::UniString& smallText,
                        const GS::UniString& button1, const GS::UniString& button2, const GS::UniString& button3,
                        short alertType)
{
    if (title.IsEmpty())
        title = addOnTitle;
    // The palette is made inactive during the modal alert and active again whichever button was
    // pressed.
    DGSetModelessDialogStatus(mainPaletteId, DG_ST_INACTIVE);
    const short answer = DGAlert(alertType, title, largeText, smallText, button1, button2, button3);
    DGSetModelessDialogStatus(mainPaletteId, DG_ST_ACTIVE);
    return answer;
}

short Main::ShowTopiqa(short mode)
{
    try
    {
        // An open palette is reused rather than doubled.
        if (dlgMain != nullptr && dlgMain->GetDialogID() != 0 && DGIsDialogOpen(dlgMain->GetDialogID()))
            return dlgMain->GetDialogID();
        // dlgMain is cleared before the new object is made, so if construction throws it stays
        // null.
        delete dlgMain;
        dlgMain = nullptr;
        dlgMain = new DlgMain();
        dlgMain->ShowModeless(mode);
        return dlgMain->GetDialogID();
    }
    catch (...)
    {
        // Any exception is logged and 0 is returned as "no palette".
        LogDroppedException("Main::ShowTopiqa");
        return 0;
    }
}

void Main::ReleaseTopiqa()
{
    if (dlgMain == nullptr)
        return;
    // The window is closed before its object is deleted.
    if (dlgMain->GetDialogID() != 0 && DGIsDialogOpen(dlgMain->GetDialogID()))
        DGModelessClose(dlgMain->GetDialogID());
    delete dlgMain;
    dlgMain = nullptr;
}

void Main::ClearAll(bool discard)
{
    // This and the forwarders below do nothing when no palette object exists.
    if (dlgMain != nullptr)
        dlgMain->ClearAll(discard);
}

void Main::LoadIssueList()
{
    if (dlgMain != nullptr)
        dlgMain->LoadIssueList(false);
}

void Main::UpdateMRUs()
{
    if (dlgMain != nullptr)
        dlgMain->UpdateMRUs();
}

void Main::SetDialogCaption()
{
    if (dlgMain != nullptr)
        dlgMain->SetProjectInfo();
}

GS::UniString Main::GetLanguagesPath(bool withLanguages)
{
    // The bundle's Contents/Resources, plus "languages" when asked.
    IO::Location location = BundleResources();
    if (withLanguages)
        location.AppendToLocal(IO::Name("languages"));
    GS::UniString path;
    location.ToPath(&path);
    return path;
}

GS::UniString Main::GetLanguagePath(bool withLanguages)
{
    CData::GetSettings();
    // For the custom language the folder is in the user library and withLanguages is not used.
    if (CData::GetLanguage() == "custom")
        return GetCustomLanguagePath().ToDisplayText();
    return GetLanguagesPath(withLanguages);
}

IO::Location Main::GetCustomLanguagePath()
{
    IO::Location location;
    IO::fileSystem.GetSpecialLocation(IO::FileSystem::UserLibrary, &location);
    location.AppendToLocal(IO::Name("Varzo"));
    location.AppendToLocal(IO::Name("ArchiCAD25"));
    location.AppendToLocal(IO::Name("custom_languages"));
    return location;
}

void Main::GetInstalledLanguages(GS::Array<GS::UniString>& codes)
{
    GS::Array<GS::UniString> names;
    // Files ending in ".txt" in any letter case become codes by dropping the last 4 characters, so
    // "de.TXT" gives "de"; codes are appended to the caller's array without clearing it.
    GsLib::GsIO::CFile::GetFiles(names, GetLanguagesPath(true));
    for (const GS::UniString& name : names)
        if (name.ToLowerCase().EndsWith(".txt"))
            codes.Push(name.GetPrefix(name.GetLength() - 4));
}

void Main::GetInstalledLanguagesAndCustom(GS::Array<GS::UniString>& codes)
{
    GetInstalledLanguages(codes);
    // "custom" is always added last, whether or not a custom folder exists.
    codes.Push("custom");
}

GS::UniString Main::ToLongLanguageName(const GS::UniString& code)
{
    return TypeConv::Wstring2UniString(VARZO::Localization::ToLongLanguageName(TypeConv::UniString2Wstring(code)));
}

GS::UniString Main::GetCurrentPicturePath()
{
    return strUNZIP_FOLDER + "/" + "snapshot.png";
}

void Main::CreateUnzipFolder()
{
    // A folder that already exists or cannot be accessed is not reported as an error.
    IO::fileSystem.CreateFolder(IO::Location(strUNZIP_FOLDER), IO::FileSystem::AccessDeniedIsNotError);
}

void Main::CreateGUID(std::string& text)
{
    uuid_t fresh;
    uuid_generate_random(fresh);
    // 36 characters of the unparsed UUID plus the terminating zero.
    char buffer[37];
    uuid_unparse(fresh, buffer);
    text = buffer;
}
