#pragma once

// The host's add-on interface as the add-on calls it: entry-point types,
// menu registration, project events, environment requests and resources.

#include "ACAPIModel.h"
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
// Menu item flags ('GMIF', 'SMIF'): bit 0 disabled, bit 1 the mark.
const GSFlags API_MenuItemDisabled = 0x1;
const GSFlags API_MenuItemChecked = 0x2;

// Project events.
const API_NotifyEventID APINotify_New = 0x1;
const API_NotifyEventID APINotify_NewAndReset = 0x2;
const API_NotifyEventID APINotify_Open = 0x4;
const API_NotifyEventID APINotify_Close = 0x20;
const API_NotifyEventID APINotify_Quit = 0x40;
const GSFlags API_AllProjectNotificationMask = 0xFFF;

// Request codes and their parameters (par1, par2).
const std::int32_t APIEnv_ApplicationID = ACAPI_Code("APPL");        // API_ServerApplicationInfo
const std::int32_t APIEnv_Get3DProjectionSetsID = ACAPI_Code("GP3D"); // API_3DProjectionInfo
const std::int32_t APIEnv_Change3DProjectionSetsID = ACAPI_Code("CP3D");
const std::int32_t APIEnv_Get3DCuttingPlanesID = ACAPI_Code("GC3D");  // API_3DCutPlanesInfo
const std::int32_t APIEnv_Change3DCuttingPlanesID = ACAPI_Code("CC3D");
const std::int32_t APIEnv_GetGeoLocationID = ACAPI_Code("GGEO");      // API_GeoReferenceData
const std::int32_t APIEnv_GetStorySettingsID = ACAPI_Code("GSTO");    // API_StoryInfo
const std::int32_t APIEnv_ChangeStorySettingsID = ACAPI_Code("CSTO"); // API_StoryInfo (actStory)
const std::int32_t APIEnv_Get3DStyleID = ACAPI_Code("GD3S");          // API_3DStyle
const std::int32_t APIEnv_Change3DStyleID = ACAPI_Code("CD3S");
const std::int32_t APIEnv_Get3DWindowSetsID = ACAPI_Code("GW3D");     // API_3DWindowInfo
const std::int32_t APIEnv_Get3DImageSetsID = ACAPI_Code("GI3D");      // API_3DImageInfo
const std::int32_t APIDb_GetCurrentWindowID = ACAPI_Code("GWIN");     // API_WindowInfo
const std::int32_t APIDb_GetCurrentDatabaseID = ACAPI_Code("GDAT");   // API_WindowInfo
const std::int32_t APIDb_ChangeCurrentDatabaseID = ACAPI_Code("CDAT");
const std::int32_t APIDb_GetZoomID = ACAPI_Code("GZOM");              // API_Box, API_Tranmat (optional)
const std::int32_t APIDb_SetZoomID = ACAPI_Code("SZOM");              // API_Box, API_Tranmat (optional)
const std::int32_t APIDb_GetLocOrigoID = ACAPI_Code("GOFS");          // API_Coord
const std::int32_t APIDb_GetDatabaseInfoID = ACAPI_Code("GDBI");      // API_WindowInfo (its databaseUnId in)
const std::int32_t APIDb_GetOwnerDatabaseIdsID = ACAPI_Code("GODU");  // API_DatabaseUnId, API_DatabaseIds
const std::int32_t APIDb_GetDatabaseByIdsID = ACAPI_Code("GGOD");     // API_DatabaseIds, API_DatabaseUnId
// Lists of the view databases of one kind: par1 a GSPtr that receives 16 bytes per id (free with BMKillPtr).
const std::int32_t APIDb_GetSectionDatabasesID = ACAPI_Code("GSDI");
const std::int32_t APIDb_GetDetailDatabasesID = ACAPI_Code("GDDI");
const std::int32_t APIDb_GetElevationDatabasesID = ACAPI_Code("GEDI");
const std::int32_t APIDb_GetInteriorElevationDatabasesID = ACAPI_Code("GIED");
const std::int32_t APIDb_GetWorksheetDatabasesID = ACAPI_Code("GWDI");
const std::int32_t APIDb_GetDocumentFrom3DDatabasesID = ACAPI_Code("GD3D");
const std::int32_t APIDb_CalcBoundsID = ACAPI_Code("CABO");           // API_Elem_Head, API_Box3D
const std::int32_t APIDo_SaveID = ACAPI_Code("SAVE");                 // API_FileSavePars, API_SavePars_Picture
const std::int32_t APIDo_RedrawID = ACAPI_Code("RDRW");
const std::int32_t APIDo_RebuildID = ACAPI_Code("RBLD");
const std::int32_t APIDo_ShowAllIn3DID = ACAPI_Code("SA3D");
const std::int32_t APIDo_ChangeWindowID = ACAPI_Code("CHWD");         // API_WindowInfo
const std::int32_t APIDo_ZoomID = ACAPI_Code("ZOOM");                 // API_Box or none, API_Rect, API_Tranmat
const std::int32_t APIDo_ShowSelectionIn3DID = ACAPI_Code("SS3D");
const std::int32_t APIIo_SetMenuItemTextID = ACAPI_Code("SMIT");      // API_MenuItemRef, GS::UniString
const std::int32_t APIIo_GetMenuItemFlagsID = ACAPI_Code("GMIF");     // API_MenuItemRef, GSFlags
const std::int32_t APIIo_SetMenuItemFlagsID = ACAPI_Code("SMIF");
const std::int32_t APIIo_InitProcessWindowID = ACAPI_Code("IPWD");    // GS::UniString title, short phases
const std::int32_t APIIo_SetProcessValueID = ACAPI_Code("SPRP");      // GS::UniString text, std::int32_t maximum
const std::int32_t APIIo_CloseProcessWindowID = ACAPI_Code("CPWD");
const std::int32_t APIIo_SetCuttingPlanesVisibilityID = ACAPI_Code("SCPV"); // bool
const std::int32_t APIAny_ConvertMimePictureID = ACAPI_Code("CMPI");  // API_MimePicture

GSErrCode ACAPI_Register_Menu(short menuStrResID, short promptStrResID, int menuPosCode, GSFlags menuFlags);
GSErrCode ACAPI_Install_MenuHandler(short menuStrResID, APIMenuCommandProc* handlerProc);
GSErrCode ACAPI_Notify_CatchProjectEvent(GSFlags eventTypes, APIProjectEventHandlerProc* handlerProc);

// 'APPL': par1 is an API_ServerApplicationInfo.
GSErrCode ACAPI_Environment(std::int32_t code, void* par1 = nullptr, void* par2 = nullptr, void* par3 = nullptr);
GSErrCode ACAPI_Interface(std::int32_t code, void* par1 = nullptr, void* par2 = nullptr, void* par3 = nullptr);
GSErrCode ACAPI_Database(std::int32_t code, void* par1 = nullptr, void* par2 = nullptr, void* par3 = nullptr);
GSErrCode ACAPI_Automate(std::int32_t code, void* par1 = nullptr, void* par2 = nullptr, void* par3 = nullptr);
GSErrCode ACAPI_Goodies(std::int32_t code, void* par1 = nullptr, void* par2 = nullptr, void* par3 = nullptr);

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
