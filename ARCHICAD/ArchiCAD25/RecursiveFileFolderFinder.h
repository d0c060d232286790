#pragma once

#include "Array.h"
#include "TreeEnumerator.h"
#include "UniString.h"

namespace GsLib {
namespace GsIO {

// Collects every file and folder name of a tree walk; enters every folder.
class RecursiveFileFolderFinder : public IO::TreeEnumerator
{
public:
    const GS::Array<GS::UniString>& GetFiles() const { return files; }
    const GS::Array<GS::UniString>& GetFolders() const { return folders; }

protected:
    bool FileFound(const IO::Name& name) override;
    bool FolderFound(const IO::Name& name) override;

private:
    GS::Array<GS::UniString> files;
    GS::Array<GS::UniString> folders;
};

} // namespace GsIO
} // namespace GsLib
