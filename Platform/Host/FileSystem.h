#pragma once

#include "Location.h"

namespace IO {

// The host's file-system services over the stand-in's folders.
class FileSystem
{
public:
    // Numbers of the special folders the add-on asks for.
    enum SpecialFolderId
    {
        UserLibrary = 9,          // the foundation's Library folder
        UserHome = 11,            // the home folder
        UserPreferences = 17      // ${XDG_CONFIG_HOME:-$HOME/.config}
    };
    enum AccessDeniedTreatment
    {
        FailOnAccessDenied = 1,
        AccessDeniedIsNotError = 2
    };

    GSErrCode GetSpecialLocation(int folderId, Location* location) const;
    bool Contains(const Location& location) const;
    bool IsFolder(const Location& location) const;
    // Creates one folder; an existing one is success.
    GSErrCode CreateFolder(const Location& location, int accessDeniedTreatment = FailOnAccessDenied) const;
    // Creates the folder and its missing parents.
    GSErrCode CreateFolderTree(const Location& location) const;
    // Deletes a file or a whole folder tree.
    GSErrCode Delete(const Location& location) const;
    // Copy and Move are recorded as host calls, so tests can make them fail.
    GSErrCode Copy(const Location& from, const Location& to) const;
    // Renames a file or folder; an existing target file is replaced in one step.
    GSErrCode Move(const Location& from, const Location& to) const;
};

extern FileSystem fileSystem;

} // namespace IO
