/*
 * Host entry points of the add-on. It refuses to register under any other host application,
 * registers three menu commands with one shared handler, and releases everything on unload. The
 * palette command checks the language files and the host version, subscribes to project events,
 * and opens the palette only when the stored one is not open. Quitting closes the palette. The
 * palette's dialog id lives in theAddOnState behind a reference, so ClosePalette, the menu handler
 * and IsEditorOpen all read and write the same value.
 */
#include "AddOnMain.h"

#include "DroppedException.h"
#include "AddOnState.h"
#include "CData.h"
#include "FileSystem.h"
#include "HostScriptHooks.h"
#include "Main.h"

#include <string>

namespace {

const short addOnStrings = 32000;
const short paletteMenu = 32500;
const short infoMenu = 32504;
const short helpMenu = 32505;
const short requiredMainVersion = 25;
const char* const addOnTitle = "Korvalith Topiqa";

// Bound to the shared state, so AddOnState::Reset also clears this id to 0.
short& m_shDialogID = theAddOnState.palette.m_shDialogID;

void ClosePalette()
{
    // 0 means no palette. The open check skips a palette the user has already closed, and the id
    // returns to 0 only when this closes one.
    if (m_shDialogID != 0 && DGIsDialogOpen(m_shDialogID)) {
        DGModelessClose(m_shDialogID);
        m_shDialogID = 0;
    }
}

} // namespace

extern "C" API_AddonType CheckEnvironment(API_EnvirParams* envir)
{
    // A null environment or another host application stops registration.
    if (envir == nullptr || envir->serverInfo.serverApplication != APIAppl_ArchiCADID)
        return APIAddon_DontRegister;
    // Items 1 and 2 of the add-on's string resource become its name and description.
    ACAPI_Resource_GetLocStr(&envir->addOnName, addOnStrings, 1, ACAPI_GetOwnResModule());
    ACAPI_Resource_GetLocStr(&envir->addOnDescription, addOnStrings, 2, ACAPI_GetOwnResModule());
    return APIAddon_Normal;
}

extern "C" GSErrCode RegisterInterface()
{
    ACAPI_Register_Menu(infoMenu, 0, MenuCode_UserDef, MenuFlag_Default);
    ACAPI_Register_Menu(helpMenu, 0, MenuCode_UserDef, MenuFlag_Default);
    return ACAPI_Register_Menu(paletteMenu, 0, MenuCode_UserDef, MenuFlag_InsertIntoSame);
}

extern "C" GSErrCode Initialize()
{
    ACAPI_Install_MenuHandler(paletteMenu, OnBCFcmd);
    ACAPI_Install_MenuHandler(infoMenu, OnBCFcmd);
    return ACAPI_Install_MenuHandler(helpMenu, OnBCFcmd);
}

extern "C" GSErrCode FreeData()
{
    ClosePalette();
    // The module's code and globals go with the unload, so what they hold goes first.
    Main::ReleaseTopiqa();
    Main::ReleaseProjectManager();
    // A module loaded again starts as a fresh one.
    AddOnState::Reset();
    return NoError;
}

extern "C" const char* HostScript_SettingsFilePath()
{
    // The string is static, so the returned pointer stays valid after return until the next call
    // overwrites it. A failure logs and returns an empty string.
    static std::string path;
    try
    {
        CData::GetSettings();
        path = CData::GetSettingsFilePath().ToUtf8();
    }
    catch (...)
    {
        LogDroppedException("HostScript_SettingsFilePath");
        path.clear();
    }
    return path.c_str();
}

GSErrCode OnBCFcmd(const API_MenuParams* menuParams)
{
    if (menuParams == nullptr)
        return NoError;
    switch (menuParams->menuItemRef.menuResID) {
    case helpMenu:
        if (CheckLanguages())
            Main::ShowHelp();
        break;
    case infoMenu:
        if (CheckLanguages())
            Main::ShowInfo();
        break;
    case paletteMenu:
        // Languages are checked before OkToStart, which loads the texts, so a missing language has
        // already fallen back to English by then.
        if (CheckLanguages() && OkToStart()) {
            // Subscribes to every project event each time the palette command runs.
            ACAPI_Notify_CatchProjectEvent(API_AllProjectNotificationMask, NotificationHandler);
            // Opens a new palette only when none is open; otherwise the command does nothing more.
            if (m_shDialogID == 0 || !DGIsDialogOpen(m_shDialogID))
                m_shDialogID = Main::ShowTopiqa(1);
        }
        break;
    default:
        break;
    }
    return NoError;
}

GSErrCode NotificationHandler(API_NotifyEventID notifID, std::int32_t)
{
    if (notifID == APINotify_Quit)
        ClosePalette();
    return NoError;
}

bool CheckLanguages()
{
    // Once the texts are loaded, the check is skipped entirely.
    if (Main::bTextsLoaded)
        return true;
    GS::Array<GS::UniString> codes;
    Main::GetInstalledLanguagesAndCustom(codes);
    CData::GetSettings();
    const GS::UniString chosen = CData::GetLanguage();
    bool found = false;
    // The custom choice counts as found only when custom.txt exists in the custom language folder.
    if (chosen == "custom") {
        IO::Location custom = Main::GetCustomLanguagePath();
        custom.AppendToLocal(IO::Name("custom.txt"));
        found = IO::fileSystem.Contains(custom);
    }
    bool hasEnglish = false;
    for (const GS::UniString& code : codes) {
        hasEnglish = hasEnglish || code == "en";
        // "custom" is excluded here, so only the file check above can mark it found.
        found = found || (code == chosen && chosen != "custom");
    }
    // Missing English stops the add-on whatever language is chosen.
    if (!hasEnglish) {
        Main::ShowMessage("", "Could not load language files.\nPlease reinstall the Topiqa.", "", "Ok", "", "",
                          DG_INFORMATION);
        return false;
    }
    // The switch to English is saved, so the next start reads "en" from the settings.
    if (!found) {
        const GS::UniString name = chosen == "custom" ? GS::UniString("Browse...") : Main::ToLongLanguageName(chosen);
        Main::ShowMessage("", GS::UniString("Could not load language file for '") + name + "'.\nSwitching to English.",
                          "", "Ok", "", "", DG_INFORMATION);
        CData::SetLanguage("en");
        CData::SaveSettings();
    }
    return true;
}

bool OkToStart()
{
    Main::LoadTexts();
    API_ServerApplicationInfo info;
    // Only main version 25 passes; a failing environment call refuses as well.
    if (ACAPI_Environment(APIEnv_ApplicationID, &info) == NoError && info.mainVersion == requiredMainVersion)
        return true;
    DGAlert(DG_INFORMATION, addOnTitle, Main::GetText1("TEXT_CLIENTVERSION_NOT_VALID", "25"), GS::UniString(),
            Main::TEXT_OK);
    return false;
}

bool IsEditorOpen()
{
    return m_shDialogID != 0 && DGIsDialogOpen(m_shDialogID);
}
