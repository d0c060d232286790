#include "ControllerXMLTreeDiskSink.h"

#include <cerrno>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/filesystem.hpp>

#include "FileHandler.h"
#include "KV_ArchiveFiles.h"
#include "KV_File.h"
#include "KV_Log.h"
#include "StringConversions.h"

namespace fs = boost::filesystem;

namespace Korvalith_internal {

namespace {

fs::path ToPath(const std::wstring& path) { return fs::path(VARZO::StringConversions::WstringToString(path)); }

// Writes the file open on source over target as copy_file writes it: in
// place, with the source's permissions; false when it cannot be written whole.
bool CopyOpened(const KV_File::ReadableFile& source, const std::string& target)
{
    const mode_t mode = source.Info().st_mode & 07777;
    const int written = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (written < 0)
        return false;
    bool copied = ::fchmod(written, mode) == 0;
    std::vector<char> buffer(std::size_t(1) << 16);
    while (copied)
    {
        const ssize_t read = ::read(source.Descriptor(), buffer.data(), buffer.size());
        if (read < 0 && errno == EINTR)
            continue;
        if (read <= 0)
        {
            copied = read == 0;
            break;
        }
        copied = KV_File::WriteAll(written, buffer.data(), static_cast<std::size_t>(read));
    }
    return ::close(written) == 0 && copied;
}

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
    // The topic folder may be one the user named (an imported topic): the
    // source is opened without blocking, checked and copied as it was opened.
    const KV_File::ReadableFile file =
        KV_File::OpenForReading(AT_FDCWD, ToPath(source).string(), KV_File::Links::Refuse);
    if (!file)
        return false;
    error.clear();
    fs::create_directories(to.parent_path(), error);
    return CopyOpened(file, to.string());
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
