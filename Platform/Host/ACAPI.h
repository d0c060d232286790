#pragma once

// The host's add-on interface as the add-on calls it: entry-point types,
// menu registration, project events, environment requests and resources.

#include "DG.h"
#include "HostRecords.h"
#include "Location.h"
#include "UniString.h"

#include <cstdint>

using GSErrCode = int;
using GSFlags = std::int32_t;

const GSErrCode NoError = 0;
const GSErrCode APIERR_GENERAL = -2130313215;
const GSErrCode APIERR_BADID = -2130313214;
const GSErrCode APIERR_BADPARS = -2130313213;
const GSErrCode APIERR_REFUSEDCMD = -2130313212;

// Request codes are four characters, first in the highest byte.
constexpr std::int32_t ACAPI_Code(const char (&code)[5])
{
    return (static_cast<std::int32_t>(static_cast<unsigned char>(code[0])) << 24) |
           (static_cast<std::int32_t>(static_cast<unsigned char>(code[1])) << 16) |
           (static_cast<std::int32_t>(static_cast<unsigned char>(code[2])) << 8) |
           static_cast<std::int32_t>(static_cast<unsigned char>(code[3]));
}

// The host application that runs add-ons.
const std::int32_t APIAppl_ArchiCADID = 1;

struct API_ServerApplicationInfo
{
    std::int32_t serverApplication = 0;
    short mainVersion = 0;
    short releaseVersion = 0;
    std::int32_t buildNum = 0;
};

struct API_EnvirParams
{
    API_ServerApplicationInfo serverInfo;
    GS::UniString addOnName;
    GS::UniString addOnDescription;
};

enum API_AddonType
{
    APIAddon_DontRegister = 0,
    APIAddon_Normal = 1,
    APIAddon_Preload = 2
};

struct API_MenuItemRef
{
    short menuResID = 0;
    short itemIndex = 0;
};

struct API_MenuParams
{
    API_MenuItemRef menuItemRef;
};

using APIMenuCommandProc = GSErrCode(const API_MenuParams* menuParams);
using API_NotifyEventID = std::int32_t;
using APIProjectEventHandlerProc = GSErrCode(API_NotifyEventID notifID, std::int32_t param);

// Menu positions and flags.
const int MenuCode_UserDef = 0;
const GSFlags MenuFlag_Default = 0;
const GSFlags MenuFlag_InsertIntoSame = 2;
// Menu item marks ('GMIF', 'SMIF').
const GSFlags API_MenuItemChecked = 0x1;
const GSFlags API_MenuItemDisabled = 0x2;

// Project events.
const API_NotifyEventID APINotify_New = 0x1;
const API_NotifyEventID APINotify_NewAndReset = 0x2;
const API_NotifyEventID APINotify_Open = 0x4;
const API_NotifyEventID APINotify_Close = 0x20;
const API_NotifyEventID APINotify_Quit = 0x40;
const GSFlags API_AllProjectNotificationMask = 0xFFF;

// Environment and interface requests.
const std::int32_t APIEnv_ApplicationID = ACAPI_Code("APPL");
const std::int32_t APIIo_SetMenuItemTextID = ACAPI_Code("SMIT");
const std::int32_t APIIo_GetMenuItemFlagsID = ACAPI_Code("GMIF");
const std::int32_t APIIo_SetMenuItemFlagsID = ACAPI_Code("SMIF");

GSErrCode ACAPI_Register_Menu(short menuStrResID, short promptStrResID, int menuPosCode, GSFlags menuFlags);
GSErrCode ACAPI_Install_MenuHandler(short menuStrResID, APIMenuCommandProc* handlerProc);
GSErrCode ACAPI_Notify_CatchProjectEvent(GSFlags eventTypes, APIProjectEventHandlerProc* handlerProc);

// 'APPL': par1 is an API_ServerApplicationInfo.
GSErrCode ACAPI_Environment(std::int32_t code, void* par1 = nullptr, void* par2 = nullptr, void* par3 = nullptr);
// 'SMIT': par1 an API_MenuItemRef, par2 a GS::UniString; 'GMIF'/'SMIF': par1 an API_MenuItemRef, par2 a GSFlags.
GSErrCode ACAPI_Interface(std::int32_t code, void* par1 = nullptr, void* par2 = nullptr, void* par3 = nullptr);

GSResModule ACAPI_GetOwnResModule();
// The bundle folder of the running add-on.
GSErrCode ACAPI_GetOwnLocation(IO::Location* location);
// Item index (from 1) of a string resource; false when it is missing.
bool ACAPI_Resource_GetLocStr(GS::UniString* text, short resID, short index, GSResModule resModule);

// The entry points an add-on exports with C linkage.
extern "C" {
using CheckEnvironmentProc = API_AddonType(API_EnvirParams* envir);
using RegisterInterfaceProc = GSErrCode();
using InitializeProc = GSErrCode();
using FreeDataProc = GSErrCode();
}
