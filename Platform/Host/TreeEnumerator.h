#pragma once

#include "Folder.h"

namespace IO {

// Walks a folder tree in name order: files first, then each folder whose
// FolderFound answers true is entered. Answers are "go on" flags.
class TreeEnumerator
{
public:
    virtual ~TreeEnumerator() = default;
    GSErrCode Do(const Folder& folder);

protected:
    // A file of the folder being walked; true stops the walk.
    virtual bool FileFound(const Name& name) = 0;
    // A sub-folder; true enters it.
    virtual bool FolderFound(const Name& name) = 0;

private:
    GSErrCode Walk(const Location& location, int depth);
};

} // namespace IO
