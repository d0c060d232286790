/*
 * Thin static file helpers: a recursive walk that collects the file names under a folder, and a
 * pass-through to the data library's small-file reader.
 */
#include "CFile.h"

#include "Folder.h"
#include "RecursiveFileFolderFinder.h"

namespace GsLib {
namespace GsIO {

int CFile::GetFiles(GS::Array<GS::UniString>& names, const GS::UniString& folder)
{
    const IO::Folder root{IO::Location(folder)};
    RecursiveFileFolderFinder finder;
    // A failed walk leaves names untouched; the result is 0 either way.
    if (finder.Do(root) == IO::NoError)
        names = finder.GetFiles();
    return 0;
}

CFile::ReadResult CFile::ReadSmallFile(const std::string& path, Origin origin, std::string& content,
                                       std::string* problem)
{
    return KV_File::ReadSmallFile(path, origin, content, problem);
}

} // namespace GsIO
} // namespace GsLib
