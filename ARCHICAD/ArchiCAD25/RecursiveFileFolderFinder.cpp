/*
 * Records each file name and folder name that the tree walk reports into two arrays kept for later
 * retrieval.
 */
#include "RecursiveFileFolderFinder.h"

namespace GsLib {
namespace GsIO {

bool RecursiveFileFolderFinder::FileFound(const IO::Name& name)
{
    files.Push(name.ToString());
    return false;
}

bool RecursiveFileFolderFinder::FolderFound(const IO::Name& name)
{
    folders.Push(name.ToString());
    return true;
}

} // namespace GsIO
} // namespace GsLib
