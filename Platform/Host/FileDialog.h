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

// A file type of the file dialogs: a description and its extensions without
// the dot, separated by ";".
struct FileType
{
    FileType(const char* typeDescription, const char* typeExtension)
        : description(typeDescription != nullptr ? typeDescription : ""),
          extension(typeExtension != nullptr ? typeExtension : "")
    {
    }
    // The host's full form; Mac type and creator, icon, content detector and
    // further text mean nothing on this platform.
    FileType(const char* typeDescription, const char* typeExtension, int /*macType*/, int /*macCreator*/,
             int /*iconId*/, const void* /*detector*/ = nullptr, const char* /*moreText*/ = nullptr,
             bool /*last*/ = true)
        : FileType(typeDescription, typeExtension)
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
    // The host's dialog type numbers.
    enum Type
    {
        OpenFile = 0,
        OpenFolder = 2,
        Save = 4
    };
    // How a filter treats extensions; 1 lets a save dialog add the filter's
    // (first) extension to a name typed without one.
    enum ExtensionOption
    {
        KeepTypedName = 0,
        AddExtension = 1
    };

    explicit FileDialog(Type type) : type_(type) {}
    void SetTitle(const GS::UniString& title) { title_ = title; }
    void AddFilter(FTM::TypeID type) { AddFilter(type, GS::UniString(), KeepTypedName); }
    // A filter shown with a text of its own.
    void AddFilter(FTM::TypeID type, const GS::UniString& text) { AddFilter(type, text, KeepTypedName); }
    void AddFilter(FTM::TypeID type, const GS::UniString& text, int extensionOption)
    {
        filters.push_back(type);
        filterTexts.push_back(text);
        filterOptions.push_back(extensionOption);
    }
    void SetFolder(const IO::Location& folder) { folder_ = folder; }
    void SetFileName(const GS::UniString& name) { fileName = name; }
    // Proposes a file: its last name becomes the dialog's file name. False for an empty or invalid location.
    bool SelectFile(const IO::Location& file, bool select = true);
    // True when the user chose a file.
    bool Invoke();
    const IO::Location& GetSelectedFile() const { return selected; }
    // The position of the filter the user chose, from 0.
    unsigned int GetSelectedFilter() const { return selectedFilter; }

private:
    std::string WithFilterExtension(const std::string& path, unsigned int filter) const;

    Type type_;
    GS::UniString title_;
    GS::UniString fileName;
    IO::Location folder_;
    std::vector<FTM::TypeID> filters;
    std::vector<GS::UniString> filterTexts;
    std::vector<int> filterOptions;
    IO::Location selected;
    unsigned int selectedFilter = 0;
};

} // namespace DG
