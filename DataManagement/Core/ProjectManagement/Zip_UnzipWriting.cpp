// Writing archives: packing a folder or a list of parts under a temporary
// name and putting it in the target's place once complete.
#include "Zip_UnzipInternal.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <functional>
#include <map>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/filesystem.hpp>

#include "KV_SaveTarget.h"
#include "Zip_UnzipBufferedTarget.h"
#include "Zip_UnzipDirectWriter.h"
#include "Zip_UnzipParallelDeflate.h"
#include "Zip_UnzipPreparedPictures.h"

namespace fs = boost::filesystem;

using namespace zip_unzip;

namespace {

bool CollectEntries(const fs::path& folder, const std::string& prefix, bool top, std::vector<PackEntry>& entries,
                    std::string& why)
{
    boost::system::error_code error;
    std::vector<fs::path> children;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        children.push_back(it->path());
    if (error)
    {
        why = "cannot list \"" + folder.string() + "\": " + error.message();
        return false;
    }
    std::sort(children.begin(), children.end());
    for (const fs::path& child : children)
    {
        const std::string name = child.filename().string();
        if (top && !name.empty() && name[0] == '.')
            continue;
        const fs::file_status status = fs::symlink_status(child, error);
        if (error)
        {
            why = "cannot read \"" + child.string() + "\": " + error.message();
            return false;
        }
        if (fs::is_directory(status))
        {
            entries.push_back(PackEntry{prefix + name + "/", child.string(), true, nullptr, {}, {}, nullptr});
            if (!CollectEntries(child, prefix + name + "/", false, entries, why))
                return false;
        }
        else if (fs::is_regular_file(status))
        {
            entries.push_back(PackEntry{prefix + name, child.string(), false, nullptr, {}, {}, nullptr});
        }
        // Links and special files are not packed.
    }
    return true;
}

struct ProgressState
{
    const Zip_Unzip::Progress* progress = nullptr;
    bool cancelled = false;
};

void OnProgress(zip_t*, double fraction, void* data)
{
    auto* state = static_cast<ProgressState*>(data);
    if (!state->cancelled && !(*state->progress)(fraction))
        state->cancelled = true;
}

int OnCancel(zip_t*, void* data) { return static_cast<ProgressState*>(data)->cancelled ? 1 : 0; }

// An archive without entries: only the end-of-central-directory record.
bool WriteEmptyArchive(int descriptor)
{
    static const unsigned char record[22] = {0x50, 0x4b, 0x05, 0x06};
    return KV_File::WriteAll(descriptor, reinterpret_cast<const char*>(record), sizeof record);
}

// A file to pack, read whole when libzip opens it (libzip itself reads a few
// kilobytes per system call). Owned by the source, which frees it.
class WholeFile
{
public:
    static zip_source_t* Source(zip_t* archive, const std::string& path)
    {
        auto* file = new WholeFile(path);
        zip_source_t* source = zip_source_function(archive, &WholeFile::Call, file);
        if (source == nullptr)
            delete file;
        return source;
    }

private:
    explicit WholeFile(std::string path) : m_path(std::move(path)) { zip_error_init(&m_error); }
    ~WholeFile() { zip_error_fini(&m_error); }

    static zip_int64_t Call(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command)
    {
        auto* file = static_cast<WholeFile*>(state);
        if (command == ZIP_SOURCE_FREE)
        {
            delete file;
            return 0;
        }
        return file->Do(data, length, command);
    }

    zip_int64_t Do(void* data, zip_uint64_t length, zip_source_cmd_t command)
    {
        switch (command)
        {
        case ZIP_SOURCE_SUPPORTS:
            return ZIP_SOURCE_SUPPORTS_READABLE;
        case ZIP_SOURCE_STAT:
        {
            zip_stat_t* stat = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &m_error);
            if (stat == nullptr)
                return -1;
            const KV_File::ReadableFile file = KV_File::OpenForReading(AT_FDCWD, m_path, KV_File::Links::Follow);
            if (!file)
            {
                zip_error_set(&m_error, ZIP_ER_READ, file.Error() != 0 ? file.Error() : EINVAL);
                return -1;
            }
            const struct stat& info = file.Info();
            zip_stat_init(stat);
            stat->size = static_cast<zip_uint64_t>(info.st_size);
            stat->mtime = info.st_mtime;
            stat->valid |= ZIP_STAT_SIZE | ZIP_STAT_MTIME;
            return sizeof(zip_stat_t);
        }
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&m_error, data, length);
        case ZIP_SOURCE_OPEN:
            m_read = 0;
            if (!ReadFileWhole(m_path, m_content))
            {
                zip_error_set(&m_error, ZIP_ER_READ, errno);
                return -1;
            }
            return 0;
        case ZIP_SOURCE_READ:
        {
            const std::size_t count =
                std::min<std::size_t>(static_cast<std::size_t>(length), m_content.size() - m_read);
            std::memcpy(data, m_content.data() + m_read, count);
            m_read += count;
            return static_cast<zip_int64_t>(count);
        }
        case ZIP_SOURCE_CLOSE:
            std::string().swap(m_content);
            return 0;
        default:
            zip_error_set(&m_error, ZIP_ER_OPNOTSUPP, 0);
            return -1;
        }
    }

    std::string m_path;
    zip_error_t m_error;
    std::string m_content;
    std::size_t m_read = 0;
};

// Bytes deflated ahead, handed to libzip as they are with their checksum
// and size: it neither compresses nor checksums them again. The bytes
// outlive the source.
class DeflatedSource
{
public:
    static zip_source_t* Source(zip_t* archive, const Zip_Unzip::Deflated& deflated)
    {
        auto* state = new DeflatedSource(deflated);
        zip_source_t* source = zip_source_function(archive, &DeflatedSource::Call, state);
        if (source == nullptr)
            delete state;
        return source;
    }

private:
    explicit DeflatedSource(const Zip_Unzip::Deflated& deflated) : m_deflated(deflated) { zip_error_init(&m_error); }
    ~DeflatedSource() { zip_error_fini(&m_error); }

    static zip_int64_t Call(void* data, void* argument, zip_uint64_t length, zip_source_cmd_t command)
    {
        auto* self = static_cast<DeflatedSource*>(data);
        switch (command)
        {
        case ZIP_SOURCE_SUPPORTS:
            return ZIP_SOURCE_SUPPORTS_READABLE;
        case ZIP_SOURCE_STAT:
        {
            zip_stat_t* stat = ZIP_SOURCE_GET_ARGS(zip_stat_t, argument, length, &self->m_error);
            if (stat == nullptr)
                return -1;
            zip_stat_init(stat);
            stat->size = self->m_deflated.size;
            stat->comp_size = self->m_deflated.bytes.size();
            stat->crc = self->m_deflated.crc;
            stat->comp_method = ZIP_CM_DEFLATE;
            stat->valid |= ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_CRC | ZIP_STAT_COMP_METHOD;
            return sizeof(zip_stat_t);
        }
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&self->m_error, argument, length);
        case ZIP_SOURCE_OPEN:
            self->m_read = 0;
            return 0;
        case ZIP_SOURCE_READ:
        {
            const std::string& bytes = self->m_deflated.bytes;
            const std::size_t count =
                std::min<std::size_t>(static_cast<std::size_t>(length), bytes.size() - self->m_read);
            std::memcpy(argument, bytes.data() + self->m_read, count);
            self->m_read += count;
            return static_cast<zip_int64_t>(count);
        }
        case ZIP_SOURCE_CLOSE:
            return 0;
        case ZIP_SOURCE_FREE:
            delete self;
            return 0;
        default:
            zip_error_set(&self->m_error, ZIP_ER_OPNOTSUPP, 0);
            return -1;
        }
    }

    const Zip_Unzip::Deflated& m_deflated;
    zip_error_t m_error;
    std::size_t m_read = 0;
};

// Pictures are compressed already: deflating them again costs time and
// gains nothing. Copied entries keep their compression.
std::vector<std::size_t> ToDeflate(const std::vector<PackEntry>& entries)
{
    std::vector<std::size_t> deflated;
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (!entries[i].folder && entries[i].sourceArchive.empty() && entries[i].sourceBytes == nullptr
            && entries[i].sourceOpened == nullptr && entries[i].deflated == nullptr && !IsPicture(entries[i].name))
            deflated.push_back(i);
    return deflated;
}

// What the entries' sources read from while the archive is written: the
// parts deflated ahead, the pictures being prepared and the source archives
// opened. They outlive the target, which reads from them until it is closed.
struct EntrySources
{
    ParallelDeflate compressed;
    PreparedPictures pictures;
    std::map<std::string, ZipHandle> archives;
    std::map<const std::string*, ZipHandle> inMemory;
};

// Why a file to read from could not be opened, for the save's message.
std::string Unreadable(const KV_File::ReadableFile& file)
{
    switch (file.Result())
    {
    case KV_File::Opening::NotRegular:
        return "it is not a regular file";
    case KV_File::Opening::OtherOwner:
        return "it belongs to another user";
    default:
        return std::strerror(file.Error());
    }
}

// The archive at path to copy entries from, opened as KV_File::OpenForReading
// opens it (a FIFO or device there never hangs the save); null with the reason.
zip_t* OpenSourceArchive(const std::string& path, std::string& why)
{
    KV_File::ReadableFile file = KV_File::OpenForReading(AT_FDCWD, path, KV_File::Links::Follow);
    if (!file)
    {
        why = Unreadable(file);
        return nullptr;
    }
    const struct stat info = file.Info();
    zip_error_t error;
    zip_error_init(&error);
    zip_t* archive = OpenOnSource(OpenedFileSource(file.Release(), info, &error), ZIP_RDONLY, &error);
    if (archive == nullptr)
        why = ZipErrorText(&error);
    zip_error_fini(&error);
    return archive;
}

// The source of an entry copied from another archive, as stored there (the
// same method, the bytes copied); null with the reason when it is not there.
zip_source_t* CopiedSource(zip_t* archive, const PackEntry& entry, EntrySources& sources, zip_int32_t& method,
                           std::string& why)
{
    zip_t* opened = entry.sourceOpened;
    std::string unopened;
    if (opened == nullptr)
    {
        ZipHandle& held =
            entry.sourceBytes != nullptr ? sources.inMemory[entry.sourceBytes] : sources.archives[entry.sourceArchive];
        if (!held && entry.sourceBytes != nullptr)
            held.reset(OpenInMemory(*entry.sourceBytes));
        else if (!held)
            held.reset(OpenSourceArchive(entry.sourceArchive, unopened));
        opened = held.get();
    }
    const zip_int64_t index = opened == nullptr ? -1
                              : entry.sourceIndex >= 0
                                  ? entry.sourceIndex
                                  : zip_name_locate(opened, entry.sourceEntry.c_str(), ZIP_FL_ENC_GUESS);
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (index < 0 || zip_stat_index(opened, static_cast<zip_uint64_t>(index), 0, &stat) != 0
        || (stat.valid & ZIP_STAT_COMP_METHOD) == 0)
    {
        why = "cannot find \"" + entry.sourceEntry + "\" in \""
              + (entry.sourceArchive.empty() ? std::string("an archive in memory") : entry.sourceArchive) + "\""
              + (unopened.empty() ? std::string() : ": " + unopened);
        return nullptr;
    }
    method = stat.comp_method;
    // A loaded archive's entry compressed another way is deflated (libzip checks its checksum as it inflates it).
    if (entry.sourceKept != nullptr && method != ZIP_CM_STORE && method != ZIP_CM_DEFLATE)
    {
        method = ZIP_CM_DEFLATE;
        return zip_source_zip(archive, opened, static_cast<zip_uint64_t>(index), 0, 0, -1);
    }
    return zip_source_zip(archive, opened, static_cast<zip_uint64_t>(index), ZIP_FL_COMPRESSED, 0, -1);
}

// The source of a file entry and its method: deflated ahead, a picture in
// stored blocks, bytes in memory, or a file read whole or (when large)
// streamed. Null when libzip could not make one, or with the reason when the
// file cannot be read.
zip_source_t* FileSource(zip_t* archive, std::size_t at, const PackEntry& entry, EntrySources& sources,
                         zip_int32_t& method, std::string& why)
{
    zip_t* packed = nullptr;
    zip_uint64_t packedIndex = 0;
    method = ZIP_CM_STORE;
    if (entry.deflated != nullptr)
    {
        method = ZIP_CM_DEFLATE;
        return DeflatedSource::Source(archive, *entry.deflated);
    }
    if (sources.compressed.Find(at, packed, packedIndex))
    {
        method = ZIP_CM_DEFLATE;
        return zip_source_zip(archive, packed, packedIndex, ZIP_FL_COMPRESSED, 0, -1);
    }
    if (entry.data != nullptr && IsPicture(entry.name))
    {
        method = ZIP_CM_DEFLATE; // stored blocks: see PreparedPictures
        return sources.pictures.Add(archive, entry, entry.data->size(), std::time(nullptr));
    }
    if (entry.data != nullptr)
        return zip_source_buffer(archive, entry.data->data(), entry.data->size(), 0);
    // Opened to see what it is: a FIFO or device at the path never hangs the save.
    KV_File::ReadableFile file = KV_File::OpenForReading(AT_FDCWD, entry.path, KV_File::Links::Follow);
    if (!file)
    {
        why = "cannot read \"" + entry.name + "\": " + Unreadable(file);
        return nullptr;
    }
    const struct stat info = file.Info();
    if (static_cast<std::uint64_t>(info.st_size) > DirectWriter::kWholeFileBytes)
    {
        // Streamed from the file opened here; the smaller ones are opened again when they are read.
        zip_error_t error;
        zip_error_init(&error);
        zip_source_t* source = OpenedFileSource(file.Release(), info, &error);
        if (source == nullptr)
            why = "cannot read \"" + entry.name + "\": " + ZipErrorText(&error);
        zip_error_fini(&error);
        return source;
    }
    if (IsPicture(entry.name))
    {
        method = ZIP_CM_DEFLATE; // stored blocks: see PreparedPictures
        return sources.pictures.Add(archive, entry, static_cast<std::uint64_t>(info.st_size), info.st_mtime);
    }
    return WholeFile::Source(archive, entry.path);
}

// Adds the entry (a folder, or a file from its source) to the archive.
bool AddEntry(zip_t* archive, std::size_t at, const PackEntry& entry, EntrySources& sources, std::string& why)
{
    if (entry.folder)
    {
        if (zip_dir_add(archive, entry.name.c_str(), ZIP_FL_ENC_UTF_8) >= 0)
            return true;
        why = "cannot add \"" + entry.name + "\": " + ZipErrorText(zip_get_error(archive));
        return false;
    }
    zip_int32_t method = ZIP_CM_STORE;
    const bool copied = !entry.sourceArchive.empty() || entry.sourceBytes != nullptr || entry.sourceOpened != nullptr;
    zip_source_t* source = copied ? CopiedSource(archive, entry, sources, method, why)
                                  : FileSource(archive, at, entry, sources, method, why);
    if (source == nullptr)
    {
        if (why.empty())
            why = "cannot read \"" + entry.name + "\": " + ZipErrorText(zip_get_error(archive));
        return false;
    }
    const zip_int64_t index = zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0)
    {
        zip_source_free(source);
        why = "cannot add \"" + entry.name + "\": " + ZipErrorText(zip_get_error(archive));
        return false;
    }
    if (zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), method, 0) != 0)
    {
        why = "cannot set the compression of \"" + entry.name + "\"";
        return false;
    }
    return true;
}

// Closes the archive, which writes it, reporting progress when asked;
// answering false to the progress cancels it.
bool CloseArchive(ZipHandle& archive, const Zip_Unzip::Progress& progress, std::string& why)
{
    ProgressState state;
    if (progress)
    {
        state.progress = &progress;
        if (zip_register_progress_callback_with_state(archive.get(), 0.01, OnProgress, nullptr, &state) != 0
            || zip_register_cancel_callback_with_state(archive.get(), OnCancel, nullptr, &state) != 0)
        {
            why = "cannot watch the progress";
            return false;
        }
    }
    zip_t* raw = archive.release();
    if (zip_close(raw) != 0)
    {
        why = state.cancelled ? std::string("cancelled")
                              : "cannot write the archive: " + ZipErrorText(zip_get_error(raw));
        zip_discard(raw);
        return false;
    }
    return true;
}

// Writes the entries as an archive into the file open on descriptor (new and
// empty): straight into the file when every entry's bytes can be had whole;
// else through libzip, the parts to deflate by several workers first, then
// everything through a BufferedTarget, pictures prepared beside it.
bool PackInto(int descriptor, const std::vector<PackEntry>& entries, const Zip_Unzip::Progress& progress,
              std::string& why)
{
    const bool direct = DirectWriter::Handles(entries);
    EntrySources sources;
    // libzip copies a loaded archive's entries unchecked: they are checked first.
    if (!direct && !DirectWriter::CheckCopies(entries, why))
        return false;
    if (!direct && !sources.compressed.Run(entries, ToDeflate(entries), why))
        return false;
    if (direct)
        return DirectWriter::Write(descriptor, entries, progress, why);

    BufferedTarget target(descriptor);
    ZipHandle archive;
    {
        zip_error_t error;
        zip_error_init(&error);
        archive.reset(OpenOnSource(target.Source(&error), ZIP_TRUNCATE, &error));
        if (!archive)
            why = "cannot create the archive: " + ZipErrorText(&error);
        zip_error_fini(&error);
        if (!archive)
            return false;
    }
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (!AddEntry(archive.get(), i, entries[i], sources, why))
            return false;
    sources.pictures.Start();
    return CloseArchive(archive, progress, why);
}

// Whether what the archive was written from is still valid (the archives its
// entries were copied from unchanged); false with the reason.
using SourcesCheck = std::function<bool(std::string& why)>;

// Writes the entries as the archive under a temporary name in the target's
// folder and renames that over the target when complete, all through the
// folder found when the save began.
bool WriteArchive(const std::wstring& zipFile, const std::vector<PackEntry>& entries, std::wstring& error,
                  const Zip_Unzip::Progress& progress, const SourcesCheck& check = SourcesCheck())
{
    std::string why;
    try
    {
        // A link named stays: the file it leads to is replaced, the archive written beside that file.
        Korvalith_internal::KV_SaveTarget target;
        if (!target.Open(Utf8(zipFile)))
        {
            const char* what = target.Refused() == Korvalith_internal::KV_SaveTarget::Refusal::Folder
                                   ? "Cannot create a file beside the archive: "
                               : target.Error() == ENAMETOOLONG ? "cannot create the archive: "
                                                                : "cannot replace the archive: ";
            error = Wide(what + target.Reason(target.Error()));
            return false;
        }
        const int descriptor = target.MakeTemporary();
        if (descriptor < 0)
        {
            error = Wide("Cannot create a file beside the archive: " + std::string(std::strerror(errno)));
            return false;
        }
        bool written = true;
        if (entries.empty() && !WriteEmptyArchive(descriptor))
        {
            why = "cannot write the archive: " + std::string(std::strerror(errno));
            written = false;
        }
        else if (!entries.empty())
            written = PackInto(descriptor, entries, progress, why);
        if (written && check && !check(why))
            written = false;
        if (written && !target.Commit())
        {
            why = "cannot replace the archive: " + target.Reason(errno);
            written = false;
        }
        if (!written)
        {
            target.Discard();
            error = Wide(why);
            return false;
        }
        error.clear();
        return true;
    }
    catch (const std::exception& e)
    {
        // The target's temporary file went with it.
        error = Wide(e.what());
        return false;
    }
}

} // namespace

bool Zip_Unzip::Zip(const std::wstring& zipFile, const std::wstring& folder, std::wstring& error,
                    const Progress& progress)
{
    try
    {
        const fs::path source(Utf8(folder));
        boost::system::error_code code;
        if (!fs::is_directory(source, code))
        {
            error = L"The folder to pack does not exist";
            return false;
        }
        std::string why;
        std::vector<PackEntry> entries;
        if (!CollectEntries(source, std::string(), true, entries, why))
        {
            error = Wide(why);
            return false;
        }
        return WriteArchive(zipFile, entries, error, progress);
    }
    catch (const std::exception& e)
    {
        error = Wide(e.what());
        return false;
    }
}

bool Zip_Unzip::Write(const std::wstring& zipFile, const std::vector<Part>& parts, std::wstring& error,
                      const Progress& progress)
{
    std::vector<PackEntry> entries;
    entries.reserve(parts.size());
    std::vector<KeptArchive*> kept;
    for (const Part& part : parts)
    {
        // The names of a written archive never climb out of the folder it unpacks to.
        std::string relative;
        std::string why;
        bool folder = false;
        if (!CheckEntryName(part.name, relative, folder, why))
        {
            error = Wide(why);
            return false;
        }
        PackEntry entry;
        entry.name = part.name;
        entry.folder = !part.name.empty() && part.name.back() == '/';
        if (part.file.empty() && part.sourceArchive.empty() && !part.sourceBytes && !part.sourceKept
            && !part.sourceDeflated)
            entry.data = &part.data;
        entry.deflated = part.sourceDeflated.get();
        entry.path = Utf8(part.file);
        entry.sourceArchive = Utf8(part.sourceArchive);
        entry.sourceBytes = part.sourceBytes.get();
        entry.sourceEntry = part.sourceEntry;
        if (part.sourceKept)
        {
            zip_uint64_t index = 0;
            if (!part.sourceKept->Index(part.sourceEntry, index))
            {
                error = Wide("the loaded archive holds no \"" + part.sourceEntry + "\"");
                return false;
            }
            entry.sourceKept = part.sourceKept.get();
            entry.sourceIndex = static_cast<zip_int64_t>(index);
            kept.push_back(entry.sourceKept);
        }
        entries.push_back(std::move(entry));
    }
    // Entries are copied from a loaded archive as they are stored there, read
    // through its one handle: nobody else reads it meanwhile, and it must be
    // the file it was when loaded, before and after.
    std::sort(kept.begin(), kept.end());
    kept.erase(std::unique(kept.begin(), kept.end()), kept.end());
    std::vector<std::unique_lock<std::mutex>> locks;
    for (KeptArchive* archive : kept)
        locks.emplace_back(archive->Mutex());
    std::map<KeptArchive*, zip_t*> opened;
    for (KeptArchive* archive : kept)
    {
        std::string why;
        opened[archive] = archive->Archive(why);
        if (opened[archive] == nullptr)
        {
            error = Wide(why);
            return false;
        }
    }
    for (PackEntry& entry : entries)
        if (entry.sourceKept != nullptr)
            entry.sourceOpened = opened[entry.sourceKept];
    const SourcesCheck unchanged = [&kept](std::string& why) {
        for (KeptArchive* archive : kept)
            if (!archive->Unchanged(why))
                return false;
        return true;
    };
    return WriteArchive(zipFile, entries, error, progress, unchanged);
}
