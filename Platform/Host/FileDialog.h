#pragma once

#include "Location.h"
#include "UniString.h"

#include <string>
#include <vector>

namespace FTM {

using TypeID = int;
using GroupID = int;
// The result of a search that found no type.
const TypeID UnknownType = 0;
// The group every manager has; types added without a group go into it.
const GroupID RootGroup = 0;

// A file type of the file dialogs: a description and an extension without the dot.
struct FileType
{
    FileType(const char* typeDescription, const char* typeExtension)
        : description(typeDescription), extension(typeExtension)
    {
    }
    std::string description;
    std::string extension;
};

// Registers the file types an add-on offers in its file dialogs.
class FileTypeManager
{
public:
    explicit FileTypeManager(const char* name);
    TypeID AddType(const FileType& type, GroupID group = RootGroup);
    // The id of a registered type with the same extension (in any group when RootGroup); UnknownType when none.
    TypeID SearchForType(const FileType& type, GroupID group = RootGroup) const;
    static const FileType* Find(TypeID id);
};

} // namespace FTM

namespace DG {

// The host's open and save dialogs; the host driver's queued answer decides
// the outcome, and a dialog without an answer is cancelled.
class FileDialog
{
public:
    enum Type
    {
        OpenFile = 0,
        Save = 1,
        OpenFolder = 2
    };

    explicit FileDialog(Type type) : type_(type) {}
    void SetTitle(const GS::UniString& title) { title_ = title; }
    void AddFilter(FTM::TypeID type) { filters.push_back(type); }
    // A filter shown with a text of its own.
    void AddFilter(FTM::TypeID type, const GS::UniString& text)
    {
        filters.push_back(type);
        filterTexts.push_back(text);
    }
    void SetFolder(const IO::Location& folder) { folder_ = folder; }
    void SetFileName(const GS::UniString& name) { fileName = name; }
    // True when the user chose a file.
    bool Invoke();
    const IO::Location& GetSelectedFile() const { return selected; }

private:
    Type type_;
    GS::UniString title_;
    GS::UniString fileName;
    IO::Location folder_;
    std::vector<FTM::TypeID> filters;
    std::vector<GS::UniString> filterTexts;
    IO::Location selected;
};

} // namespace DG
