#include "ControllerXMLTreeDiskSink.h"

#include <boost/filesystem.hpp>

#include "FileHandler.h"
#include "KV_ArchiveFiles.h"
#include "KV_Log.h"
#include "StringConversions.h"

namespace fs = boost::filesystem;

namespace Korvalith_internal {

namespace {

fs::path ToPath(const std::wstring& path) { return fs::path(VARZO::StringConversions::WstringToString(path)); }

} // namespace

bool ControllerXMLTreeDiskSink::SaveDocument(pugi::xml_document& document, const std::wstring& path, const char* indent,
                                             unsigned flags)
{
    return document.save_file(ToPath(path).c_str(), indent, flags, pugi::encoding_utf8);
}

bool ControllerXMLTreeDiskSink::SaveBytes(const std::wstring& path, const unsigned char* bytes, std::size_t size)
{
    return size <= 0xFFFFFFFFu && FileHandler::WriteScratchFile(path, bytes, static_cast<unsigned long>(size));
}

bool ControllerXMLTreeDiskSink::CopyRegularFile(const std::wstring& source, const std::wstring& target)
{
    // A file a load left in its archive is written where it belongs first.
    std::string why;
    if (!KV_ArchiveFiles::Shared().Materialise(ToPath(source).string(), why))
    {
        KV_Log::Write("cannot copy \"" + ToPath(source).string() + "\": " + why);
        return false;
    }
    const fs::path to = ToPath(target);
    boost::system::error_code error;
    // Copying a file over itself would empty it first.
    if (fs::equivalent(ToPath(source), to, error) && !error)
        return true;
    error.clear();
    fs::create_directories(to.parent_path(), error);
    fs::copy_file(ToPath(source), to, fs::copy_options::overwrite_existing, error);
    return !error;
}

bool ControllerXMLTreeDiskSink::CarryFile(const std::wstring& source, const std::wstring& target)
{
    return Exists(target) || CopyFile(source, target);
}

bool ControllerXMLTreeDiskSink::Exists(const std::wstring& path)
{
    boost::system::error_code error;
    return fs::exists(fs::symlink_status(ToPath(path), error));
}

bool ControllerXMLTreeDiskSink::CreateFolder(const std::wstring& path)
{
    const fs::path folder = ToPath(path);
    return FileHandler::Directory_CheckIfExists(folder) || FileHandler::Directory_Create(folder);
}

} // namespace Korvalith_internal
