/*
 * Records once, at construction, whether the location is a folder.
 */
#include "Folder.h"

#include "FileSystem.h"

namespace IO {

Folder::Folder(const Location& location) : location_(location)
{
    status = fileSystem.IsFolder(location) ? NoError : Error;
}

} // namespace IO
