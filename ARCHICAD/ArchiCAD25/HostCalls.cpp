/*
 * Thin wrappers over single host interface calls for the viewpoint code. Most pass their arguments
 * straight through and turn the host's error code into a bool that is true on failure, so callers
 * treat a true result as an error. The menu helpers differ: two of them report the checked bit,
 * and the third returns the host's code itself.
 */
#include "HostCalls.h"

bool Get3DStyle(API_3DStyle* style) { return ACAPI_Environment(APIEnv_Get3DStyleID, style) != NoError; }

bool Change3DStyle(API_3DStyle* style) { return ACAPI_Environment(APIEnv_Change3DStyleID, style) != NoError; }

bool DeselectAll() { return ACAPI_Element_DeselectAll() != NoError; }

bool ShowAllIn3D() { return ACAPI_Automate(APIDo_ShowAllIn3DID) != NoError; }

bool ShowSelectionIn3D() { return ACAPI_Automate(APIDo_ShowSelectionIn3DID) != NoError; }

bool Get3DWindowSets(API_3DWindowInfo* info) { return ACAPI_Environment(APIEnv_Get3DWindowSetsID, info) != NoError; }

bool GetCurrentWindow(API_WindowInfo* window) { return ACAPI_Database(APIDb_GetCurrentWindowID, window) != NoError; }

bool ChangeWindow(API_WindowInfo* window) { return ACAPI_Automate(APIDo_ChangeWindowID, window) != NoError; }

bool CloseProcessWindow() { return ACAPI_Interface(APIIo_CloseProcessWindowID) != NoError; }

bool RedrawWindow() { return ACAPI_Automate(APIDo_RedrawID) != NoError; }

bool GetZoom(API_Box* box, API_Tranmat* tranmat) { return ACAPI_Database(APIDb_GetZoomID, box, tranmat) != NoError; }

bool SetZoom(API_Box* box, API_Tranmat* tranmat) { return ACAPI_Database(APIDb_SetZoomID, box, tranmat) != NoError; }

bool DoZoom(API_Box* box, API_Rect* rect, API_Tranmat* tranmat)
{
    return ACAPI_Automate(APIDo_ZoomID, box, rect, tranmat) != NoError;
}

// Any null pointer counts as a failure before the host is asked. *database is written only when
// the lookup succeeds, and it is taken from the id's elemSetId.
bool GetGuidFromDBUnId(int* first, int* second, API_Guid* database)
{
    if (first == nullptr || second == nullptr || database == nullptr)
        return true;
    API_DatabaseIds ids{*first, *second};
    API_DatabaseUnId id;
    if (ACAPI_Database(APIDb_GetDatabaseByIdsID, &ids, &id) != NoError)
        return true;
    *database = id.elemSetId;
    return false;
}

bool ChangeCurrentDatabase(API_WindowInfo* database)
{
    return ACAPI_Database(APIDb_ChangeCurrentDatabaseID, database) != NoError;
}

bool GetCurrentDatabase(API_WindowInfo* database)
{
    return ACAPI_Database(APIDb_GetCurrentDatabaseID, database) != NoError;
}

// When both pointers are given, the id is copied into the record before the query; with a null id,
// the record's own databaseUnId is looked up.
bool GetDatabaseInfo(API_WindowInfo* database, API_DatabaseUnId* id)
{
    if (database != nullptr && id != nullptr)
        database->databaseUnId = *id;
    return ACAPI_Database(APIDb_GetDatabaseInfoID, database) != NoError;
}

bool Get3DCuttingPlane(API_3DCutPlanesInfo* planes)
{
    return ACAPI_Environment(APIEnv_Get3DCuttingPlanesID, planes) != NoError;
}

bool Change3DCuttingPlane(API_3DCutPlanesInfo* planes)
{
    return ACAPI_Environment(APIEnv_Change3DCuttingPlanesID, planes) != NoError;
}

bool SetCuttingPlanesVisibility(bool* visible)
{
    return ACAPI_Interface(APIIo_SetCuttingPlanesVisibilityID, visible) != NoError;
}

// Flags start at zero, so a failed read reports the item as unmarked; the host's error is not
// passed on.
bool GetMenuItemMark(short menuResId, short itemIndex)
{
    API_MenuItemRef item{menuResId, itemIndex};
    GSFlags flags = 0;
    ACAPI_Interface(APIIo_GetMenuItemFlagsID, &item, &flags);
    return (flags & API_MenuItemChecked) != 0;
}

// The result is taken from the flipped flags sent to the host, not from reading them back.
bool InvertMenuItemMark(short menuResId, short itemIndex)
{
    API_MenuItemRef item{menuResId, itemIndex};
    GSFlags flags = 0;
    ACAPI_Interface(APIIo_GetMenuItemFlagsID, &item, &flags);
    flags ^= API_MenuItemChecked;
    ACAPI_Interface(APIIo_SetMenuItemFlagsID, &item, &flags);
    return (flags & API_MenuItemChecked) != 0;
}

// Only the disabled bit changes; the other bits read from the host are written back as they were.
GSErrCode DisableEnableMenuItem(short menuResId, short itemIndex, bool disable)
{
    API_MenuItemRef item{menuResId, itemIndex};
    GSFlags flags = 0;
    ACAPI_Interface(APIIo_GetMenuItemFlagsID, &item, &flags);
    flags = disable ? (flags | API_MenuItemDisabled) : (flags & ~API_MenuItemDisabled);
    return ACAPI_Interface(APIIo_SetMenuItemFlagsID, &item, &flags);
}
