#pragma once

// One-call wrappers of the host interface used by the viewpoint code. Each
// returns true when the host reported an error, unless its comment says otherwise.

#include "ACAPI.h"

bool Get3DStyle(API_3DStyle* style);
bool Change3DStyle(API_3DStyle* style);
bool DeselectAll();
bool ShowAllIn3D();
bool ShowSelectionIn3D();
bool Get3DWindowSets(API_3DWindowInfo* info);
bool GetCurrentWindow(API_WindowInfo* window);
// Brings the window of the given type and database id to front.
bool ChangeWindow(API_WindowInfo* window);
bool CloseProcessWindow();
bool RedrawWindow();
bool GetZoom(API_Box* box, API_Tranmat* tranmat);
bool SetZoom(API_Box* box, API_Tranmat* tranmat);
bool DoZoom(API_Box* box, API_Rect* rect, API_Tranmat* tranmat);
// Turns the two view ids of a drawing viewport into the view database's id.
bool GetGuidFromDBUnId(int* first, int* second, API_Guid* database);
bool ChangeCurrentDatabase(API_WindowInfo* database);
bool GetCurrentDatabase(API_WindowInfo* database);
// Fills the database record (its name among it) for the given database id.
bool GetDatabaseInfo(API_WindowInfo* database, API_DatabaseUnId* id);
bool Get3DCuttingPlane(API_3DCutPlanesInfo* planes);
bool Change3DCuttingPlane(API_3DCutPlanesInfo* planes);
bool SetCuttingPlanesVisibility(bool* visible);
// The menu item's mark (bit 1 of its flags).
bool GetMenuItemMark(short menuResId, short itemIndex);
// Inverts the menu item's mark; returns the new mark.
bool InvertMenuItemMark(short menuResId, short itemIndex);
// Sets the menu item's disabled bit; returns the host's error code of the change.
GSErrCode DisableEnableMenuItem(short menuResId, short itemIndex, bool disable);
