#include "CFile.h"

#include "Folder.h"
#include "RecursiveFileFolderFinder.h"

namespace GsLib {
namespace GsIO {

int CFile::GetFiles(GS::Array<GS::UniString>& names, const GS::UniString& folder)
{
    const IO::Folder root{IO::Location(folder)};
    RecursiveFileFolderFinder finder;
    if (finder.Do(root) == IO::NoError)
        names = finder.GetFiles();
    return 0;
}

} // namespace GsIO
} // namespace GsLib
