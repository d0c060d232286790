/*
 * Runs the host's file dialogs for picking a BCF archive to open, or a file and format version to
 * save. Both methods make a file-type manager, get archive type ids through ArchiveType, add them
 * as dialog filters, and reload CData's settings before starting in the folder it keeps as used
 * last. Only saving writes the chosen file's folder back into CData and saves the settings.
 * Cancelling either dialog returns false and leaves the outputs untouched.
 */
#include "ZipHandler.h"

#include "CData.h"
#include "FileDialog.h"

namespace {

// The id of the archive type with these extensions, registered once.
FTM::TypeID ArchiveType(FTM::FileTypeManager& manager, const char* extensions)
{
    const FTM::FileType type(nullptr, extensions, 0, 0, 0, nullptr, nullptr, true);
    // Looking the type up first keeps later dialogs from adding the same extensions a second time.
    FTM::TypeID id = manager.SearchForType(type, FTM::RootGroup);
    if (id == FTM::UnknownType)
        id = manager.AddType(type, FTM::RootGroup);
    return id;
}

GS::UniString PathText(const IO::Location& location)
{
    GS::UniString path;
    location.ToPath(&path);
    return path;
}

// The folder holding the file; empty when the path names no folder.
IO::Location FolderOf(const IO::Location& file)
{
    IO::Location folder = file;
    // For a file such as C:\p\a.bcf the last name is removed, leaving C:\p; if that removal fails,
    // an empty location is returned.
    return folder.DeleteLastLocalName() == IO::NoError ? folder : IO::Location();
}

} // namespace

bool ZipHandler::GetBcfFileToLoad(GS::UniString& path)
{
    FTM::FileTypeManager manager("MyManager");
    const FTM::TypeID archive = ArchiveType(manager, "bcf;bcfzip");
    DG::FileDialog dialog(DG::FileDialog::OpenFile);
    // One filter covers both extensions, so either archive form can be opened.
    dialog.AddFilter(archive, "bcf | *.bcf;*.bcfzip", DG::FileDialog::AddExtension);
    CData::GetSettings();
    dialog.SetFolder(IO::Location(CData::GetLastDirectoryUsed()));
    if (!dialog.Invoke())
        return false;
    path = PathText(dialog.GetSelectedFile());
    return true;
}

bool ZipHandler::GetBcfFileToSave(GS::UniString& path, const IO::Location& start,
                                  Korvalith_internal::KV_BcfVersion& version)
{
    using namespace Korvalith_internal;
    FTM::FileTypeManager manager("MyManager");
    const FTM::TypeID zipped = ArchiveType(manager, "bcfzip");
    const FTM::TypeID plain = ArchiveType(manager, "bcf");
    DG::FileDialog dialog(DG::FileDialog::Save);
    dialog.AddFilter(plain, "BCF 2.1 (*.bcf)", DG::FileDialog::AddExtension);
    dialog.AddFilter(zipped, "BCFzip 2.0 (*.bcfzip)", DG::FileDialog::AddExtension);
    dialog.AddFilter(zipped, "BCFzip 1.0 (*.bcfzip)", DG::FileDialog::AddExtension);
    // By filter position; the last filter writes the version its label names.
    static const KV_BcfVersion versions[] = {KV_BcfVersion_2_1, KV_BcfVersion_2_0, KV_BcfVersion_1_0};

    CData::GetSettings();
    // An empty start means no file is proposed, so the dialog opens in the folder used last;
    // otherwise it opens in the proposed file's own folder.
    dialog.SetFolder(start.IsEmpty() ? IO::Location(CData::GetLastDirectoryUsed()) : FolderOf(start));
    dialog.SelectFile(start, true);
    if (!dialog.Invoke())
        return false;

    const unsigned int filter = dialog.GetSelectedFilter();
    // An index past the table, for example 3, falls back to BCF 2.1.
    version = filter < sizeof(versions) / sizeof(versions[0]) ? versions[filter] : KV_BcfVersion_2_1;
    const IO::Location chosen = dialog.GetSelectedFile();
    path = PathText(chosen);
    CData::SetLastDirectoryUsed(PathText(FolderOf(chosen)));
    CData::SaveSettings();
    return true;
}
