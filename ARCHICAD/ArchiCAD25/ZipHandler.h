#pragma once

#include "KV_BcfVersion.h"
#include "Location.h"
#include "UniString.h"

// The host file dialogs through which BCF archives are opened and saved. Both
// start in the folder used last; the save dialog also picks the version.
class ZipHandler
{
public:
    ZipHandler() = default;
    ~ZipHandler() = default;

    // True when the user chose an archive to open; path is then its full path.
    static bool GetBcfFileToLoad(GS::UniString& path);
    // True when the user confirmed a file to save to; path and version are then
    // set and the file's folder is stored as the folder used last. start is the
    // file to propose (empty: none). On cancel nothing changes.
    static bool GetBcfFileToSave(GS::UniString& path, const IO::Location& start,
                                 Korvalith_internal::KV_BcfVersion& version);
};
