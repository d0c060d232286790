#pragma once

#include "ACAPI.h"

// The add-on's face towards the host: entry points, the menu handler of its
// three commands, the project-event handler and the start-up checks.

extern "C" {
API_AddonType CheckEnvironment(API_EnvirParams* envir);
GSErrCode RegisterInterface();
GSErrCode Initialize();
GSErrCode FreeData();
}

GSErrCode OnBCFcmd(const API_MenuParams* menuParams);
GSErrCode NotificationHandler(API_NotifyEventID notifID, std::int32_t param);
// The language files allow the add-on to run; switches a missing chosen language to English.
bool CheckLanguages();
// The host's main version allows the main palette to open.
bool OkToStart();
bool IsEditorOpen();
