// Reading archives: checking every entry, unpacking to disk (on other
// threads where it pays) and reading parts into memory.
#include "Zip_UnzipInternal.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/filesystem.hpp>
#include <libdeflate.h>
#include <zlib.h>

#include "KV_Log.h"
#include "KV_PrivateCopy.h"
#include "KV_SaveTarget.h"
#include "Zip_UnzipDirectWriter.h"

namespace fs = boost::filesystem;

namespace zip_unzip {

bool CheckEntryName(const std::string& raw, std::string& relative, bool& folder, std::string& why)
{
    if (raw.empty())
    {
        why = "an entry has an empty name";
        return false;
    }
    std::string name = raw;
    std::replace(name.begin(), name.end(), '\\', '/');
    if (name[0] == '/')
    {
        why = "entry \"" + raw + "\" has an absolute name";
        return false;
    }
    if (name.size() >= 2 && name[1] == ':'
        && ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z')))
    {
        why = "entry \"" + raw + "\" names a drive";
        return false;
    }
    folder = name.back() == '/';
    relative.clear();
    std::size_t start = 0;
    while (start <= name.size())
    {
        std::size_t end = name.find('/', start);
        if (end == std::string::npos)
            end = name.size();
        const std::string part = name.substr(start, end - start);
        if (part == "..")
        {
            why = "entry \"" + raw + "\" climbs out of the folder";
            return false;
        }
        if (!part.empty() && part != ".")
        {
            if (!relative.empty())
                relative += '/';
            relative += part;
        }
        start = end + 1;
    }
    return true;
}

namespace {

std::mutex& ReadHooksMutex()
{
    static std::mutex mutex;
    return mutex;
}

ReadHooks& ReadHooksSet()
{
    static ReadHooks hooks;
    return hooks;
}

ReadHooks CurrentReadHooks()
{
    std::lock_guard<std::mutex> lock(ReadHooksMutex());
    return ReadHooksSet();
}

} // namespace

ReadHooks SetReadHooks(ReadHooks hooks)
{
    std::lock_guard<std::mutex> lock(ReadHooksMutex());
    std::swap(ReadHooksSet(), hooks);
    return hooks;
}

} // namespace zip_unzip

using namespace zip_unzip;

namespace {

constexpr std::size_t kChunk = 256 * 1024;
// Below this much data one thread unpacks faster than several can start.
constexpr std::uint64_t kBytesPerThread = 8u << 20;
// Entries up to this compressed size are read whole and handed to a worker.
constexpr std::uint64_t kRawEntryBytes = 16u << 20;
// Raw parts read into memory are inflated in batches of about this much.
constexpr std::uint64_t kRawBatchBytes = 4u << 20;
// Raw data waiting for the workers at most.
constexpr std::size_t kQueueBytes = 48u << 20;
// Writers at most: more only wait for the one reading thread, and leave no
// pool thread for the parse-ahead the loading thread waits for.
constexpr unsigned kMaxWriters = 4;
// Entries queued per running writer before another one is started: a writer
// started for each entry ends at once on an empty queue, and every start
// costs a thread's wake-up.
constexpr std::size_t kJobsPerWriter = 4;
// Kept files checked at once, by their size unpacked.
constexpr std::uint64_t kCheckBatchBytes = 256u << 20;
// An entry's local header besides its name: a fixed part and extra fields,
// rarely more than a few dozen bytes.
constexpr std::uint64_t kLocalHeaderRoom = 30 + 256;

// The name a file unpacks to. libzip passes a name through as UTF-8 on its
// lead and continuation bytes alone; one that still is not UTF-8 (an
// overlong form, a surrogate, a value above U+10FFFF) is read as code page
// 437, as libzip reads the other names that are not UTF-8: every unpacked
// file has a name our paths can hold, and a reference of the same bytes
// finds it (bcf_xml::ArchiveNameOf).
std::string UnpackedName(const char* name)
{
    std::wstring wide;
    if (VARZO::StringConversions::StringToWstring(name, std::strlen(name), wide))
        return name;
    return Utf8(VARZO::StringConversions::Cp437ToWstring(name));
}

struct FileEntry
{
    zip_uint64_t index = 0;
    std::string relative; // "/"-separated, checked
    std::uint64_t size = 0;
    std::size_t position = 0; // in the list being unpacked
    bool keepDeflated = false; // read into memory as stored (Placement::MemoryDeflated)
    bool uncheckedDeflated = false; // and not inflated to check it (Placement::MemoryDeflatedUnchecked)
};

bool IsSymbolicLink(zip_t* archive, zip_uint64_t index)
{
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) != 0)
        return false;
    return system == ZIP_OPSYS_UNIX && ((attributes >> 16) & S_IFMT) == S_IFLNK;
}

// Which files of a list are written: several threads finish them out of
// order; a waiter learns when every file up to a position is.
class Written
{
public:
    explicit Written(std::size_t count) : m_done(count, false) {}

    void Done(std::size_t position)
    {
        bool wake = false;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_done[position] = true;
            while (m_upTo < m_done.size() && m_done[m_upTo])
                ++m_upTo;
            // A wake costs a system call per file; only a waiter needs one.
            wake = m_waiters > 0;
        }
        if (wake)
            m_changed.notify_all();
    }
    void End()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_ended = true;
        }
        m_changed.notify_all();
    }
    // False when the unpacking ended before the first count files were all written.
    bool WaitFor(std::size_t count)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        ++m_waiters;
        m_changed.wait(lock, [&] { return m_upTo >= count || m_ended; });
        --m_waiters;
        return m_upTo >= count;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<bool> m_done;
    std::size_t m_upTo = 0;
    std::size_t m_waiters = 0;
    bool m_ended = false;
};

void MarkWritten(Written* written, const FileEntry& entry, const Failure& failure)
{
    if (written != nullptr && !failure.IsSet())
        written->Done(entry.position);
}

bool CreateTarget(const std::string& root, const FileEntry& entry, int& descriptor, Failure& failure)
{
    const std::string target = root + "/" + entry.relative;
    descriptor = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (descriptor >= 0)
        return true;
    failure.Set("cannot create \"" + entry.relative + "\": " + std::strerror(errno));
    return false;
}

void CloseTarget(int descriptor, const FileEntry& entry, Failure& failure)
{
    if (::close(descriptor) != 0)
        failure.Set("cannot write \"" + entry.relative + "\": " + std::strerror(errno));
}

// Unpacks one entry through libzip, which also checks its checksum.
void ExtractOne(zip_t* archive, const FileEntry& entry, const std::string& root, std::vector<char>& buffer,
                Failure& failure)
{
    std::unique_ptr<zip_file_t, FileCloser> file(zip_fopen_index(archive, entry.index, 0));
    if (!file)
    {
        failure.Set("cannot read entry \"" + entry.relative + "\": " + ZipErrorText(zip_get_error(archive)));
        return;
    }
    int descriptor = -1;
    if (!CreateTarget(root, entry, descriptor, failure))
        return;
    std::uint64_t total = 0;
    while (!failure.IsSet())
    {
        const zip_int64_t read = zip_fread(file.get(), buffer.data(), buffer.size());
        if (read < 0)
        {
            failure.Set("entry \"" + entry.relative + "\" is damaged: " + ZipErrorText(zip_file_get_error(file.get())));
            break;
        }
        if (read == 0)
        {
            if (total != entry.size)
                failure.Set("entry \"" + entry.relative + "\" is shorter than it declares");
            break;
        }
        total += static_cast<std::uint64_t>(read);
        if (total > entry.size)
            failure.Set("entry \"" + entry.relative + "\" is larger than it declares");
        else if (!KV_File::WriteAll(descriptor, buffer.data(), static_cast<std::size_t>(read)))
            failure.Set("cannot write \"" + entry.relative + "\": " + std::strerror(errno));
    }
    CloseTarget(descriptor, entry, failure);
}

class BufferedFile;
// Sizes the next refills of the archive buffer to one entry (see BufferedFile::ExpectEntry).
void ExpectEntry(BufferedFile* file, std::uint64_t bytes);

// Room for bytes that are always written before they are read: not
// zero-filled, and kept from one use to the next.
class RawBuffer
{
public:
    unsigned char* Room(std::size_t size)
    {
        if (size > m_capacity)
        {
            m_bytes.reset(new unsigned char[size]);
            m_capacity = size;
        }
        return m_bytes.get();
    }

private:
    std::unique_ptr<unsigned char[]> m_bytes;
    std::size_t m_capacity = 0;
};

// An entry whose raw (still compressed) bytes the reading thread has taken out
// of the archive; a worker inflates, checks and writes it.
struct RawJob
{
    FileEntry entry;
    zip_uint16_t method = ZIP_CM_STORE;
    zip_uint32_t crc = 0;
    RawBuffer buffer;                    // reused from job to job
    const unsigned char* data = nullptr; // the raw bytes: in buffer, or in a block the jobs share
    std::size_t length = 0;
};

// The entry's sizes, method and checksum, when its raw bytes can be taken
// and inflated apart from libzip (stored or deflated, of moderate size).
bool ReadableRaw(zip_t* archive, zip_uint64_t index, zip_stat_t& stat)
{
    zip_stat_init(&stat);
    const bool known = zip_stat_index(archive, index, 0, &stat) == 0
                       && (stat.valid & (ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_CRC))
                              == (ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_CRC);
    return known && (stat.comp_method == ZIP_CM_STORE || stat.comp_method == ZIP_CM_DEFLATE)
           && stat.comp_size <= kRawEntryBytes;
}

void WriteRaw(const RawJob& job, const std::string& root, std::vector<char>& buffer, Failure& failure)
{
    const FileEntry& entry = job.entry;
    int descriptor = -1;
    if (!CreateTarget(root, entry, descriptor, failure))
        return;
    // libzip itself checks the checksum of a stored entry while it reads it.
    const bool stored = job.method == ZIP_CM_STORE;
    uLong crc = crc32(0L, Z_NULL, 0);
    std::uint64_t total = 0;
    bool ok = true;
    const auto emit = [&](const unsigned char* data, std::size_t size) {
        total += size;
        if (total > entry.size)
        {
            failure.Set("entry \"" + entry.relative + "\" is larger than it declares");
            return false;
        }
        if (!stored)
            crc = crc32_z(crc, data, size);
        if (!KV_File::WriteAll(descriptor, reinterpret_cast<const char*>(data), size))
        {
            failure.Set("cannot write \"" + entry.relative + "\": " + std::strerror(errno));
            return false;
        }
        return true;
    };
    if (stored)
    {
        ok = emit(job.data, job.length);
    }
    else
    {
        z_stream stream{};
        if (inflateInit2(&stream, -MAX_WBITS) != Z_OK)
        {
            failure.Set("cannot inflate \"" + entry.relative + "\"");
            ok = false;
        }
        else
        {
            stream.next_in = const_cast<unsigned char*>(job.data);
            stream.avail_in = static_cast<uInt>(job.length);
            int result = Z_OK;
            while (ok && result != Z_STREAM_END)
            {
                stream.next_out = reinterpret_cast<unsigned char*>(buffer.data());
                stream.avail_out = static_cast<uInt>(buffer.size());
                result = inflate(&stream, Z_NO_FLUSH);
                if (result != Z_OK && result != Z_STREAM_END)
                {
                    failure.Set("entry \"" + entry.relative + "\" is damaged: its compressed data is invalid");
                    ok = false;
                    break;
                }
                const std::size_t produced = buffer.size() - stream.avail_out;
                if (produced > 0)
                    ok = emit(reinterpret_cast<const unsigned char*>(buffer.data()), produced);
                else if (result == Z_OK && stream.avail_in == 0)
                {
                    failure.Set("entry \"" + entry.relative + "\" is damaged: its compressed data ends early");
                    ok = false;
                }
            }
            inflateEnd(&stream);
        }
    }
    if (ok && total != entry.size)
    {
        failure.Set("entry \"" + entry.relative + "\" is shorter than it declares");
        ok = false;
    }
    if (ok && !stored && crc != job.crc)
        failure.Set("entry \"" + entry.relative + "\" is damaged: its checksum does not match");
    CloseTarget(descriptor, entry, failure);
}

// Hands raw entries from the reading thread to the writers; holds at most a
// fixed amount of data, so memory stays small whatever the archive's size.
// Writers end when it is empty and are started again as it fills, another
// one only for a backlog; the reader never waits for room: it writes a
// queued entry itself.
class JobQueue
{
public:
    JobQueue(std::size_t capacity, unsigned writers) : m_capacity(capacity), m_writers(writers) {}

    // Whether the job fits now; else the reader takes one off first.
    bool Fits(const RawJob& job)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_bytes == 0 || m_bytes + job.length <= m_capacity;
    }
    // True when a writer is to be started for it.
    bool Push(RawJob job)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bytes += job.length;
        m_jobs.push_back(std::move(job));
        // A running writer takes the job: it ends only on an empty queue.
        if (m_active >= m_writers || (m_active > 0 && m_jobs.size() <= kJobsPerWriter * m_active))
            return false;
        ++m_active;
        return true;
    }
    // False when the queue is empty.
    bool Take(RawJob& job)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return TakeLocked(job);
    }
    // Take for a writer, which ends when it gets false.
    bool Pop(RawJob& job)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (TakeLocked(job))
            return true;
        --m_active;
        return false;
    }
    // Buffers go back to the reading thread: no allocation per entry, and no
    // thread frees what another allocated.
    void Recycle(RawBuffer&& buffer)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_spare.push_back(std::move(buffer));
    }
    RawBuffer TakeBuffer()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_spare.empty())
            return {};
        RawBuffer buffer = std::move(m_spare.back());
        m_spare.pop_back();
        return buffer;
    }

private:
    bool TakeLocked(RawJob& job)
    {
        if (m_jobs.empty())
            return false;
        job = std::move(m_jobs.front());
        m_jobs.pop_front();
        m_bytes -= job.length;
        return true;
    }

    std::mutex m_mutex;
    std::deque<RawJob> m_jobs;
    std::vector<RawBuffer> m_spare;
    std::size_t m_bytes = 0;
    const std::size_t m_capacity;
    const unsigned m_writers;
    unsigned m_active = 0; // writers started and not ended
};

// Reads the entry's raw bytes into target, or into the job's own buffer when there is none.
bool ReadRaw(zip_t* archive, RawJob& job, std::uint64_t size, Failure& failure, unsigned char* target = nullptr)
{
    const FileEntry& entry = job.entry;
    std::unique_ptr<zip_file_t, FileCloser> file(zip_fopen_index(archive, entry.index, ZIP_FL_COMPRESSED));
    if (!file)
    {
        failure.Set("cannot read entry \"" + entry.relative + "\": " + ZipErrorText(zip_get_error(archive)));
        return false;
    }
    if (target == nullptr)
        target = job.buffer.Room(static_cast<std::size_t>(size));
    job.data = target;
    job.length = static_cast<std::size_t>(size);
    std::uint64_t done = 0;
    while (done < size)
    {
        const zip_int64_t read = zip_fread(file.get(), target + done, size - done);
        if (read <= 0)
        {
            failure.Set("entry \"" + entry.relative + "\" is damaged: its data ends early");
            return false;
        }
        done += static_cast<std::uint64_t>(read);
    }
    // Reading on to the end lets libzip compare the checksum of a stored entry.
    unsigned char extra = 0;
    if (zip_fread(file.get(), &extra, 1) != 0)
    {
        failure.Set("entry \"" + entry.relative + "\" is damaged: " + ZipErrorText(zip_file_get_error(file.get())));
        return false;
    }
    return true;
}

// Several workers inflate and write while this thread reads the archive in
// order with its one handle. Stored and deflated entries of moderate size go
// to the workers; others are unpacked here through libzip.
void ExtractParallel(zip_t* archive, const std::vector<FileEntry>& entries, const std::string& root, unsigned workers,
                     Failure& failure, Written* written, BufferedFile* file)
{
    JobQueue queue(kQueueBytes, workers);
    const auto write = [&](RawJob& job, std::vector<char>& buffer) {
        if (!failure.IsSet())
        {
            WriteRaw(job, root, buffer, failure);
            MarkWritten(written, job.entry, failure);
        }
        queue.Recycle(std::move(job.buffer));
    };
    // Writers come and go as the queue runs empty: their buffers stay for the next ones.
    std::mutex buffersMutex;
    std::vector<std::vector<char>> buffers;
    const auto drain = [&] {
        std::vector<char> buffer;
        {
            std::lock_guard<std::mutex> lock(buffersMutex);
            if (!buffers.empty())
            {
                buffer = std::move(buffers.back());
                buffers.pop_back();
            }
        }
        buffer.resize(kChunk);
        RawJob job;
        while (queue.Pop(job))
            write(job, buffer);
        std::lock_guard<std::mutex> lock(buffersMutex);
        buffers.push_back(std::move(buffer));
    };
    KV_WorkPool::Group group; // after what its tasks use: it waits for them when it goes
    std::vector<char> buffer(kChunk);
    for (const FileEntry& entry : entries)
    {
        if (failure.IsSet())
            break;
        zip_stat_t stat;
        if (!ReadableRaw(archive, entry.index, stat))
        {
            ExpectEntry(file, 0);
            ExtractOne(archive, entry, root, buffer, failure);
            MarkWritten(written, entry, failure);
            continue;
        }
        // A picture's data is read straight into the job after its header.
        ExpectEntry(file, kLocalHeaderRoom + entry.relative.size() + stat.comp_size);
        RawJob job;
        job.entry = entry;
        job.method = stat.comp_method;
        job.crc = stat.crc;
        job.buffer = queue.TakeBuffer();
        if (!ReadRaw(archive, job, stat.comp_size, failure))
            break;
        // No room ahead: this thread writes the oldest entry itself, so it
        // never waits for a writer that may not have started.
        RawJob queued;
        while (!queue.Fits(job) && queue.Take(queued))
            write(queued, buffer);
        if (queue.Push(std::move(job)))
            group.Run(drain);
    }
    // A writer ends only on an empty queue, and one is started for whatever is queued after.
    group.Wait();
}

bool FolderIsEmpty(const fs::path& folder)
{
    boost::system::error_code error;
    return fs::directory_iterator(folder, error) == fs::directory_iterator();
}

void ClearFolder(const fs::path& folder, bool removeFolder)
{
    boost::system::error_code error;
    if (removeFolder)
    {
        fs::remove_all(folder, error);
        return;
    }
    std::vector<fs::path> entries;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        entries.push_back(it->path());
    for (const fs::path& entry : entries)
        fs::remove_all(entry, error);
}

// The archive file as libzip reads it: through a buffer of its own, so that
// the many small reads of the entries' headers and data cost few system
// calls. Only one thread reads through it at a time.
class BufferedFile
{
public:
    // The file at path opened for reading, checked on what was opened: a
    // regular file (see KV_File::OpenForReading); -1 with the reason.
    static int OpenRegular(const std::string& path, struct stat& info, std::string& why)
    {
        KV_File::ReadableFile file = KV_File::OpenForReading(AT_FDCWD, path, KV_File::Links::Follow);
        if (file.Result() == KV_File::Opening::NotRegular)
            why = "the archive is not a readable file: it is not a regular file";
        else if (!file)
            why = std::string("the archive is not a readable file: ") + std::strerror(file.Error());
        if (!file)
            return -1;
        info = file.Info();
        return file.Release();
    }

    // A source reading the file OpenRegular opened, as info describes it,
    // which it owns from then on (closed when there is no source); opened,
    // when given, names the file's state, which lives as long as the source.
    static zip_source_t* Open(int descriptor, const struct stat& info, zip_error_t* error,
                              BufferedFile** opened = nullptr)
    {
        BufferedFile* file = new BufferedFile(descriptor, static_cast<std::uint64_t>(info.st_size));
        file->m_modified = info.st_mtim;
        zip_source_t* source = zip_source_function_create(&BufferedFile::Command, file, error);
        if (source == nullptr)
            delete file;
        else if (opened != nullptr)
            *opened = file;
        return source;
    }

    // The next reads serve one entry of about that many bytes (its header and
    // data): a refill reads that much, not a whole buffer, so entries that
    // lie far apart cost no copying of what lies between them. 0 restores
    // whole-buffer refills.
    int Descriptor() const { return m_descriptor; }

    void ExpectEntry(std::uint64_t bytes)
    {
        m_fill = bytes == 0 ? kBuffer : static_cast<std::size_t>(std::min<std::uint64_t>(bytes, kBuffer));
    }

    // The size the file had when it was opened.
    std::uint64_t Size() const { return m_size; }

    // Reads from here on from a private copy of the file (which it owns from
    // then on): what another program does to the file later is then no
    // matter. False with the reason when the copy cannot be read.
    bool ReadFrom(int copy, std::string& why)
    {
        struct stat info;
        if (::fstat(copy, &info) != 0)
        {
            why = std::string("cannot read the copy of the archive: ") + std::strerror(errno);
            ::close(copy);
            return false;
        }
        ::close(m_descriptor);
        m_descriptor = copy;
        m_modified = info.st_mtim;
        m_buffered = 0;
        return true;
    }

    // False with the reason when the file is no longer what was opened: its
    // size or modification time changed (written over in place).
    bool Unchanged(const std::string& path, std::string& why) const
    {
        struct stat info;
        if (::fstat(m_descriptor, &info) == 0 && static_cast<std::uint64_t>(info.st_size) == m_size
            && info.st_mtim.tv_sec == m_modified.tv_sec && info.st_mtim.tv_nsec == m_modified.tv_nsec)
            return true;
        why = "the archive \"" + path + "\" changed on disk after it was loaded";
        return false;
    }

private:
    // Big enough for the headers and parts of several small entries, small
    // enough not to read much beyond an entry that is read alone.
    static constexpr std::size_t kBuffer = 64 * 1024;
    static constexpr std::size_t kDirect = 16 * 1024;

    BufferedFile(int descriptor, std::uint64_t size) : m_descriptor(descriptor), m_size(size) {}
    ~BufferedFile()
    {
        ::close(m_descriptor);
        zip_error_fini(&m_error);
    }

    static zip_int64_t Command(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command)
    {
        BufferedFile& file = *static_cast<BufferedFile*>(state);
        switch (command)
        {
        case ZIP_SOURCE_OPEN:
            file.m_offset = 0;
            return 0;
        case ZIP_SOURCE_READ:
            return file.Read(static_cast<unsigned char*>(data), length);
        case ZIP_SOURCE_CLOSE:
            return 0;
        case ZIP_SOURCE_STAT:
        {
            zip_stat_t* stat = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &file.m_error);
            if (stat == nullptr)
                return -1;
            zip_stat_init(stat);
            stat->size = file.m_size;
            stat->mtime = file.m_modified.tv_sec;
            stat->valid |= ZIP_STAT_SIZE | ZIP_STAT_MTIME;
            return sizeof(zip_stat_t);
        }
        case ZIP_SOURCE_SEEK:
        {
            const zip_int64_t offset =
                zip_source_seek_compute_offset(file.m_offset, file.m_size, data, length, &file.m_error);
            if (offset < 0)
                return -1;
            file.m_offset = static_cast<std::uint64_t>(offset);
            return 0;
        }
        case ZIP_SOURCE_TELL:
            return static_cast<zip_int64_t>(file.m_offset);
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&file.m_error, data, length);
        case ZIP_SOURCE_FREE:
            delete &file;
            return 0;
        case ZIP_SOURCE_SUPPORTS:
            return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                                  ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL,
                                                  ZIP_SOURCE_SUPPORTS, -1);
        default:
            zip_error_set(&file.m_error, ZIP_ER_OPNOTSUPP, 0);
            return -1;
        }
    }

    zip_int64_t Read(unsigned char* data, zip_uint64_t length)
    {
        length = std::min<zip_uint64_t>(length, m_offset < m_size ? m_size - m_offset : 0);
        zip_uint64_t done = 0;
        while (done < length)
        {
            if (m_offset >= m_bufferStart && m_offset < m_bufferStart + m_buffered)
            {
                const std::size_t at = static_cast<std::size_t>(m_offset - m_bufferStart);
                const std::size_t take =
                    static_cast<std::size_t>(std::min<zip_uint64_t>(length - done, m_buffered - at));
                std::memcpy(data + done, m_buffer.data() + at, take);
                done += take;
                m_offset += take;
                continue;
            }
            // Large reads go straight to the caller; small ones fill the buffer.
            const bool direct = length - done >= kDirect;
            if (!direct && m_buffer.empty())
                m_buffer.resize(kBuffer);
            unsigned char* target = direct ? data + done : m_buffer.data();
            const std::size_t fill = std::max<std::size_t>(m_fill, static_cast<std::size_t>(length - done));
            const std::size_t wanted = direct ? static_cast<std::size_t>(length - done) : fill;
            const ssize_t read = ::pread(m_descriptor, target, wanted, static_cast<off_t>(m_offset));
            if (read < 0 && errno == EINTR)
                continue;
            if (read <= 0)
            {
                if (read < 0)
                {
                    zip_error_set(&m_error, ZIP_ER_READ, errno);
                    return -1;
                }
                break;
            }
            if (direct)
            {
                done += static_cast<zip_uint64_t>(read);
                m_offset += static_cast<zip_uint64_t>(read);
            }
            else
            {
                m_bufferStart = m_offset;
                m_buffered = static_cast<std::size_t>(read);
            }
        }
        return static_cast<zip_int64_t>(done);
    }

    int m_descriptor;
    std::uint64_t m_size;
    struct timespec m_modified
    {
    };
    std::uint64_t m_offset = 0;
    std::vector<unsigned char> m_buffer;
    std::uint64_t m_bufferStart = 0;
    std::size_t m_buffered = 0;
    std::size_t m_fill = kBuffer; // bytes a refill reads
    zip_error_t m_error{};
};

void ExpectEntry(BufferedFile* file, std::uint64_t bytes)
{
    if (file != nullptr)
        file->ExpectEntry(bytes);
}

// An opened archive whose entries all passed the checks.
struct CheckedArchive
{
    std::string path;
    ZipHandle archive;
    BufferedFile* file = nullptr; // the archive file; lives as long as archive
    std::set<std::string> folders;
    std::map<std::string, FileEntry> files; // a repeated name: the last entry counts
    std::vector<LayoutEntry> layout;        // by index; empty when only libzip reads the directory
};

std::string ChangedWhileLoaded(const std::string& path)
{
    return "the archive \"" + path + "\" changed on disk while it was loaded";
}

// The private copy of a loaded archive (Limits::copyKept), made while the
// load reads on: the copy costs the load no time of its own. It is blocking
// I/O, so it has a thread of its own: on the pool it would keep the load's
// work waiting. Ending it stops the copy and waits for it, so it never
// outlives the load.
class CopyInProgress
{
public:
    // Copies the first size bytes of source (open until this ends) into
    // copy, which KV_PrivateCopy::Begin reserved; with fill false, copy holds
    // them already. Owns copy from then on.
    CopyInProgress(int source, int copy, std::uint64_t size, const std::string& folder, bool fill)
        : m_source(source), m_copy(copy), m_size(size), m_folder(folder), m_ok(!fill)
    {
        if (!fill)
            return;
        try
        {
            m_thread = KV_WorkPool::StartThread([this] { Copy(); });
        }
        catch (const std::system_error& e)
        {
            KV_Log::Write(std::string("the archive is copied once it is loaded: ") + e.what());
            m_later = true;
        }
    }
    ~CopyInProgress()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        if (m_copy >= 0)
            ::close(m_copy);
    }
    CopyInProgress(const CopyInProgress&) = delete;
    CopyInProgress& operator=(const CopyInProgress&) = delete;

    // Waits for the end (copying here when no thread could be started): the
    // copy's descriptor, the caller's from then on; -1 with the reason.
    int Take(std::string& why)
    {
        if (m_thread.joinable())
        {
            if (const auto copyWait = CurrentReadHooks().copyWait)
                copyWait();
            m_thread.join();
        }
        if (m_later)
        {
            m_later = false;
            Copy();
        }
        if (!m_ok)
        {
            why = m_why;
            return -1;
        }
        const int copy = m_copy;
        m_copy = -1;
        return copy;
    }

private:
    void Copy()
    {
        try
        {
            m_ok = Korvalith_internal::KV_PrivateCopy::Fill(m_source, m_copy, m_size, m_folder, m_why, m_stop);
        }
        catch (const std::exception& e)
        {
            m_why = e.what();
        }
    }

    const int m_source;
    int m_copy;
    const std::uint64_t m_size;
    const std::string m_folder;
    std::atomic<bool> m_stop{false};
    bool m_ok;
    bool m_later = false; // no thread could be started: Take copies
    std::string m_why;
    std::thread m_thread;
};

// Begins the private copy of the checked archive in folder: reserved (or
// shared or copied already) here, so that a want of room shows before the
// read goes on; false with the reason when there is none.
bool BeginCopy(const CheckedArchive& checked, const std::string& folder, std::unique_ptr<CopyInProgress>& copying,
               std::string& why)
{
    using Korvalith_internal::KV_PrivateCopy;
    const int source = checked.file->Descriptor();
    const std::uint64_t size = checked.file->Size();
    KV_PrivateCopy::Way way = KV_PrivateCopy::Way::Reserved;
    const int copy = KV_PrivateCopy::Begin(source, size, folder, why, way);
    if (copy < 0)
        return false;
    copying.reset(new CopyInProgress(source, copy, size, folder, way == KV_PrivateCopy::Way::Reserved));
    return true;
}

// Reads the archive's directory beside libzip, for copying its entries from
// where they lie: refused when its end records lead to directories that
// disagree, or when the one it reads is not what libzip read (names as libzip
// reads them). Left to libzip when it cannot tell which directory libzip took.
bool ReadLayoutAsLibzip(CheckedArchive& checked, zip_uint64_t count, std::string& why)
{
    zip_t* archive = checked.archive.get();
    std::vector<LayoutEntry>& layout = checked.layout;
    const LayoutReading reading = ReadLayout(checked.file != nullptr ? checked.file->Descriptor() : -1, layout);
    if (reading == LayoutReading::Ambiguous)
    {
        why = "the archive has central directories that disagree";
        return false;
    }
    if (reading == LayoutReading::Unreadable)
        return true;
    if (layout.size() != count)
    {
        why = "the archive's central directory does not match its entry count";
        return false;
    }
    for (zip_uint64_t index = 0; index < count; ++index)
    {
        const LayoutEntry& entry = layout[index];
        const char* name = zip_get_name(archive, index, ZIP_FL_ENC_RAW);
        zip_stat_t stat;
        zip_stat_init(&stat);
        const zip_uint64_t needed = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_CRC | ZIP_STAT_COMP_METHOD;
        if (name == nullptr || entry.nameAsRead != name || zip_stat_index(archive, index, ZIP_FL_UNCHANGED, &stat) != 0
            || (stat.valid & needed) != needed || stat.comp_method != entry.method || stat.crc != entry.crc
            || stat.size != entry.size || stat.comp_size != entry.compressed)
        {
            why = "entry \"" + entry.name + "\" reads differently in the archive's central directory";
            return false;
        }
    }
    return true;
}

bool OpenChecked(const std::string& archivePath, const Zip_Unzip::Limits& limits, CheckedArchive& checked,
                 std::string& why)
{
    if (const auto beforeOpen = CurrentReadHooks().beforeOpen)
        beforeOpen(archivePath);
    // Opened once: everything after reads this file, whatever the path names later.
    struct stat info;
    const int descriptor = BufferedFile::OpenRegular(archivePath, info, why);
    if (descriptor < 0)
        return false;
    ZipHandle& archive = checked.archive;
    checked.path = archivePath;
    zip_error_t error;
    zip_error_init(&error);
    // Through a source of its own, libzip would take an empty file for an empty archive.
    if (info.st_size == 0)
    {
        ::close(descriptor);
        zip_error_set(&error, ZIP_ER_NOZIP, 0);
    }
    else
        archive.reset(OpenOnSource(BufferedFile::Open(descriptor, info, &error, &checked.file), ZIP_RDONLY, &error));
    if (!archive)
    {
        checked.file = nullptr; // freed with the source
        why = "not a readable zip archive: " + ZipErrorText(&error);
        zip_error_fini(&error);
        return false;
    }
    zip_error_fini(&error);
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    if (count < 0)
    {
        why = "not a readable zip archive";
        return false;
    }
    if (static_cast<std::uint64_t>(count) > limits.maxEntries)
    {
        why = "the archive has " + std::to_string(count) + " entries, more than the "
              + std::to_string(limits.maxEntries) + " allowed";
        return false;
    }

    if (!ReadLayoutAsLibzip(checked, static_cast<zip_uint64_t>(count), why))
        return false;

    // Check every entry before anything is written.
    std::set<std::string>& folders = checked.folders;
    std::map<std::string, FileEntry>& files = checked.files;
    std::uint64_t total = 0;
    for (zip_uint64_t index = 0; index < static_cast<zip_uint64_t>(count); ++index)
    {
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(archive.get(), index, 0, &stat) != 0 || (stat.valid & ZIP_STAT_NAME) == 0
            || (stat.valid & ZIP_STAT_SIZE) == 0)
        {
            why = "entry " + std::to_string(index) + " cannot be read: " + ZipErrorText(zip_get_error(archive.get()));
            return false;
        }
        std::string relative;
        bool folder = false;
        if (!CheckEntryName(UnpackedName(stat.name), relative, folder, why))
            return false;
        if (IsSymbolicLink(archive.get(), index))
        {
            why = "entry \"" + std::string(stat.name) + "\" is a symbolic link";
            return false;
        }
        if ((stat.valid & ZIP_STAT_ENCRYPTION_METHOD) != 0 && stat.encryption_method != ZIP_EM_NONE)
        {
            why = "entry \"" + std::string(stat.name) + "\" is encrypted";
            return false;
        }
        if ((stat.valid & ZIP_STAT_COMP_METHOD) != 0 && !zip_compression_method_supported(stat.comp_method, 0))
        {
            why = "entry \"" + std::string(stat.name) + "\" uses an unsupported compression method";
            return false;
        }
        if (relative.empty())
            continue;
        if (stat.size > limits.maxTotalSize || total + stat.size > limits.maxTotalSize)
        {
            why = "the archive unpacks to more than " + std::to_string(limits.maxTotalSize) + " bytes";
            return false;
        }
        total += stat.size;
        const std::size_t slash = relative.rfind('/');
        if (slash != std::string::npos)
            folders.insert(relative.substr(0, slash));
        if (folder)
            folders.insert(relative);
        else
            files[relative] = FileEntry{index, relative, stat.size};
    }
    return true;
}

bool CreateFolders(const std::set<std::string>& folders, const std::string& root, std::string& why)
{
    std::string path;
    for (const std::string& folder : folders)
    {
        // In name order a parent comes before its children, so one mkdir
        // makes each folder of a fresh root; anything else (a folder that is
        // there already, an error) takes the thorough way, which checks
        // every step of the path.
        path.assign(root).append(1, '/').append(folder);
        if (::mkdir(path.c_str(), 0777) == 0)
            continue;
        boost::system::error_code error;
        fs::create_directories(fs::path(root) / folder, error);
        if (error)
        {
            why = "cannot create folder \"" + folder + "\": " + error.message();
            return false;
        }
    }
    return true;
}

// Unpacks the entries (in archive order) below root.
bool ExtractFiles(zip_t* archive, const std::vector<FileEntry>& entries, const std::string& root, std::string& why,
                  Failure& failure, Written* written = nullptr, BufferedFile* file = nullptr)
{
    std::uint64_t total = 0;
    for (const FileEntry& entry : entries)
        total += entry.size;

    // The archive's central directory is read once; several handles would each read it
    // again, and libzip converts every entry's date under a process-wide lock.
    unsigned workers = KV_WorkPool::Shared().Size();
    workers = static_cast<unsigned>(std::min<std::uint64_t>(workers, total / kBytesPerThread));
    if (workers <= 1)
    {
        std::vector<char> buffer(kChunk);
        for (const FileEntry& entry : entries)
        {
            if (failure.IsSet())
                break;
            ExtractOne(archive, entry, root, buffer, failure);
            MarkWritten(written, entry, failure);
        }
    }
    else
    {
        ExtractParallel(archive, entries, root, std::min(workers, kMaxWriters), failure, written, file);
    }
    if (failure.IsSet())
    {
        why = failure.Text();
        return false;
    }
    return true;
}

// The checked files in archive order: reads run forward through the file.
std::vector<FileEntry> InArchiveOrder(std::map<std::string, FileEntry>& files)
{
    std::vector<FileEntry> entries;
    entries.reserve(files.size());
    for (auto& file : files)
        entries.push_back(std::move(file.second));
    std::sort(entries.begin(), entries.end(), [](const FileEntry& a, const FileEntry& b) { return a.index < b.index; });
    return entries;
}

bool UnzipInto(const std::string& archivePath, const std::string& root, const Zip_Unzip::Limits& limits,
               std::string& why)
{
    CheckedArchive checked;
    if (!OpenChecked(archivePath, limits, checked, why))
        return false;
    // Folders first, on this thread, so that the workers only create files.
    if (!CreateFolders(checked.folders, root, why))
        return false;
    Failure failure;
    return ExtractFiles(checked.archive.get(), InArchiveOrder(checked.files), root, why, failure);
}

// ------------------------------------------------------------------ reading into memory

// Inflates the raw bytes of a deflated entry into target (room for size
// bytes), checking size and checksum; false with the reason.
bool InflateChecked(const unsigned char* raw, std::size_t length, std::size_t size, std::uint32_t crc,
                    const std::string& relative, libdeflate_decompressor* inflater, unsigned char* target,
                    std::string& why)
{
    std::size_t produced = 0;
    const libdeflate_result result =
        libdeflate_deflate_decompress_ex(inflater, raw, length, target, size, nullptr, &produced);
    const char* problem = nullptr;
    if (result == LIBDEFLATE_INSUFFICIENT_SPACE)
        problem = " is larger than it declares";
    else if (result != LIBDEFLATE_SUCCESS)
        problem = " is damaged: its compressed data is invalid";
    else if (produced != size)
        problem = " is shorter than it declares";
    else if (libdeflate_crc32(0, target, size) != crc)
        problem = " is damaged: its checksum does not match";
    if (problem == nullptr)
        return true;
    why = "entry \"" + relative + "\"" + problem;
    return false;
}

// Inflates (or takes) one raw entry into text, checking its size and
// checksum. The text's room is reserved already; a deflated entry is inflated
// whole into scratch first (a string cannot grow without zero-filling).
void InflateToMemory(const RawJob& job, Zip_Unzip::MemoryEntry& out, libdeflate_decompressor* inflater,
                     RawBuffer& scratch, Failure& failure)
{
    const FileEntry& entry = job.entry;
    std::string& text = out.data;
    if (job.method == ZIP_CM_STORE)
    {
        // libzip compared the checksum while the raw bytes were read.
        if (job.length != entry.size)
            failure.Set("entry \"" + entry.relative + "\""
                        + (job.length < entry.size ? " is shorter than it declares" : " is larger than it declares"));
        else
            text.assign(reinterpret_cast<const char*>(job.data), job.length);
        return;
    }
    if (entry.uncheckedDeflated)
    {
        // Inflated once, by the caller, where it is parsed.
        text.assign(reinterpret_cast<const char*>(job.data), job.length);
        out.deflated = true;
        out.crc = job.crc;
        out.size = entry.size;
        return;
    }
    const std::size_t size = static_cast<std::size_t>(entry.size);
    unsigned char* inflated = scratch.Room(std::max<std::size_t>(size, 1));
    std::string why;
    if (!InflateChecked(job.data, job.length, size, job.crc, entry.relative, inflater, inflated, why))
    {
        failure.Set(why);
        return;
    }
    if (!entry.keepDeflated)
    {
        text.assign(reinterpret_cast<const char*>(inflated), size);
        return;
    }
    // Checked like the others, so a damaged one refuses the archive here,
    // but held as stored: a few times smaller than inflated.
    text.assign(reinterpret_cast<const char*>(job.data), job.length);
    out.deflated = true;
    out.crc = job.crc;
    out.size = entry.size;
}

// Reads one entry whole through libzip, which checks its checksum at the end.
void ReadWhole(zip_t* archive, const FileEntry& entry, std::string& text, Failure& failure)
{
    std::unique_ptr<zip_file_t, FileCloser> file(zip_fopen_index(archive, entry.index, 0));
    if (!file)
    {
        failure.Set("cannot read entry \"" + entry.relative + "\": " + ZipErrorText(zip_get_error(archive)));
        return;
    }
    text.resize(static_cast<std::size_t>(entry.size));
    std::uint64_t done = 0;
    for (;;)
    {
        char extra = 0;
        const bool full = done == entry.size;
        const zip_int64_t read =
            full ? zip_fread(file.get(), &extra, 1) : zip_fread(file.get(), &text[done], entry.size - done);
        if (read < 0)
        {
            failure.Set("entry \"" + entry.relative + "\" is damaged: " + ZipErrorText(zip_file_get_error(file.get())));
            return;
        }
        if (read == 0)
            break;
        if (full)
        {
            failure.Set("entry \"" + entry.relative + "\" is larger than it declares");
            return;
        }
        done += static_cast<std::uint64_t>(read);
    }
    if (done != entry.size)
        failure.Set("entry \"" + entry.relative + "\" is shorter than it declares");
}

// This thread reads the raw bytes in archive order into one block, a batch
// at a time; several workers inflate each batch. Each text is allocated once,
// here, not by a worker: memory that a worker's allocator holds is not reused
// by this thread once it is freed.
bool ReadIntoMemory(zip_t* archive, BufferedFile* file, const std::vector<FileEntry>& entries,
                    std::vector<Zip_Unzip::MemoryEntry>& out, std::string& why)
{
    Failure failure;
    std::vector<RawJob> jobs(entries.size());
    std::vector<bool> raw(entries.size(), false);
    std::vector<std::uint64_t> rawSize(entries.size(), 0);
    out.resize(entries.size());
    std::uint64_t rawBytes = 0;
    for (std::size_t i = 0; i < entries.size(); ++i)
    {
        zip_stat_t stat;
        raw[i] = ReadableRaw(archive, entries[i].index, stat);
        if (!raw[i])
            continue;
        RawJob& job = jobs[i];
        job.entry = entries[i];
        job.method = stat.comp_method;
        job.crc = stat.crc;
        rawSize[i] = stat.comp_size;
        rawBytes += stat.comp_size;
    }
    // A batch holds a few megabytes, or the largest raw entry.
    std::uint64_t largest = 0;
    for (const std::uint64_t size : rawSize)
        largest = std::max(largest, size);
    const std::size_t blockSize =
        static_cast<std::size_t>(std::max(largest, std::min<std::uint64_t>(rawBytes, kRawBatchBytes)));
    const std::unique_ptr<unsigned char[]> block(new unsigned char[blockSize]);
    const unsigned threads = KV_WorkPool::Shared().Size();
    const auto inflate = [&](std::size_t from, std::size_t to, std::uint64_t bytes) {
        std::atomic<std::size_t> next{from};
        const auto work = [&] {
            std::unique_ptr<libdeflate_decompressor, void (*)(libdeflate_decompressor*)> inflater(
                libdeflate_alloc_decompressor(), libdeflate_free_decompressor);
            if (!inflater)
            {
                failure.Set("out of memory for inflating");
                return;
            }
            RawBuffer scratch;
            for (std::size_t i = next++; i < to && !failure.IsSet(); i = next++)
                if (raw[i])
                    InflateToMemory(jobs[i], out[i], inflater.get(), scratch, failure);
        };
        const auto workers =
            static_cast<unsigned>(std::max<std::uint64_t>(1, std::min<std::uint64_t>(threads, bytes / (1u << 20))));
        KV_WorkPool::RunShared(workers, work);
    };
    std::size_t batch = 0; // the first entry of the batch in the block
    std::uint64_t at = 0;
    for (std::size_t i = 0; i < entries.size() && !failure.IsSet(); ++i)
    {
        out[i].name = entries[i].relative;
        if (!raw[i])
        {
            ExpectEntry(file, 0);
            ReadWhole(archive, entries[i], out[i].data, failure);
            continue;
        }
        if (at + rawSize[i] > blockSize)
        {
            inflate(batch, i, at);
            batch = i;
            at = 0;
        }
        out[i].data.reserve(static_cast<std::size_t>(
            entries[i].keepDeflated && jobs[i].method != ZIP_CM_STORE ? rawSize[i] : entries[i].size));
        ExpectEntry(file, kLocalHeaderRoom + entries[i].relative.size() + rawSize[i]);
        ReadRaw(archive, jobs[i], rawSize[i], failure, block.get() + at);
        at += rawSize[i];
    }
    ExpectEntry(file, 0);
    if (!failure.IsSet())
        inflate(batch, entries.size(), at);
    if (failure.IsSet())
    {
        why = failure.Text();
        out.clear();
        return false;
    }
    return true;
}

// The unpack folder of a read: made when missing, and left as it was found
// when the archive is refused.
struct UnpackTarget
{
    fs::path root;
    bool created = false;
    bool wasEmpty = false;

    // False with the reason when the folder cannot be made or is no folder.
    bool Prepare(const std::wstring& folder, std::wstring& error)
    {
        root = fs::absolute(fs::path(Utf8(folder)));
        boost::system::error_code code;
        if (!fs::exists(root, code))
        {
            fs::create_directories(root, code);
            if (code)
            {
                error = Wide("Cannot create the folder: " + code.message());
                return false;
            }
            created = true;
        }
        else if (!fs::is_directory(root, code))
        {
            error = L"The target is not a folder";
            return false;
        }
        wasEmpty = created || FolderIsEmpty(root);
        return true;
    }

    // Nothing of a refused archive stays where the caller looks for it:
    // a folder that was empty is emptied again. Gives false.
    bool Refuse(const std::string& why, std::wstring& error) const
    {
        if (wasEmpty)
            ClearFolder(root, created);
        error = Wide(why);
        return false;
    }
};

// Checks the archive and reads its parts for memory; the files for the disk
// are left in onDisk. False with the reason when the archive is refused.
// emptyRoot: root was empty, and is emptied again when the archive is
// refused, so its folders may be made while the parts are read.
bool ReadChecked(const std::wstring& zipFile, const fs::path& root, const Zip_Unzip::Place& place,
                 const Zip_Unzip::Limits& limits, CheckedArchive& checked, std::vector<Zip_Unzip::MemoryEntry>& entries,
                 std::vector<FileEntry>& onDisk, std::string& why, bool emptyRoot = false,
                 std::vector<FileEntry>* kept = nullptr, std::unique_ptr<CopyInProgress>* copying = nullptr)
{
    using Placement = Zip_Unzip::Placement;
    if (!OpenChecked(Utf8(zipFile), limits, checked, why))
        return false;
    std::vector<FileEntry> inMemory;
    std::uint64_t memory = 0;
    for (FileEntry& entry : InArchiveOrder(checked.files))
    {
        Placement placement = place ? place(entry.relative) : Placement::Disk;
        if (placement == Placement::Keep && kept != nullptr)
        {
            kept->push_back(std::move(entry));
            continue;
        }
        if (placement == Placement::Keep)
            placement = Placement::Disk;
        entry.uncheckedDeflated = placement == Placement::MemoryDeflatedUnchecked;
        entry.keepDeflated = placement == Placement::MemoryDeflated || entry.uncheckedDeflated;
        if (placement == Placement::Memory || placement == Placement::MemoryAndDisk
            || placement == Placement::MemoryDeflated || entry.uncheckedDeflated)
        {
            memory += entry.size;
            inMemory.push_back(entry);
        }
        if (placement == Placement::Disk || placement == Placement::MemoryAndDisk)
            onDisk.push_back(std::move(entry));
    }
    if (kept != nullptr)
    {
        std::uint64_t keptSize = 0;
        for (const FileEntry& entry : *kept)
            keptSize += entry.size;
        if (keptSize < limits.minKeptSize)
        {
            for (FileEntry& entry : *kept)
                onDisk.push_back(std::move(entry));
            kept->clear();
        }
        // What is kept is read from a private copy once the load ends, so that a save has it whatever
        // becomes of the file; it is copied meanwhile. Without room for a copy it is unpacked as for a
        // small archive.
        std::string copyWhy;
        if (limits.copyKept && copying != nullptr && !kept->empty()
            && !BeginCopy(checked, root.string(), *copying, copyWhy))
        {
            if (!checked.file->Unchanged(checked.path, copyWhy))
            {
                why = ChangedWhileLoaded(checked.path);
                return false;
            }
            KV_Log::Write(copyWhy + "; its pictures are unpacked");
            for (FileEntry& entry : *kept)
                onDisk.push_back(std::move(entry));
            kept->clear();
        }
    }
    if (memory > limits.maxMemorySize)
    {
        why = "the archive's parts to read take more than " + std::to_string(limits.maxMemorySize) + " bytes";
        return false;
    }
    if (emptyRoot)
    {
        // A system call per folder takes about as long as reading the parts:
        // another thread makes them meanwhile.
        std::string folderWhy;
        bool made = false;
        KV_WorkPool::Group maker;
        maker.Run([&] {
            try
            {
                made = CreateFolders(checked.folders, root.string(), folderWhy);
            }
            catch (const std::exception& e)
            {
                folderWhy = e.what();
            }
        });
        bool read = false;
        try
        {
            read = ReadIntoMemory(checked.archive.get(), checked.file, inMemory, entries, why);
        }
        catch (...)
        {
            // The caller empties root only for a refusal it is told of.
            maker.Wait();
            ClearFolder(root, false);
            throw;
        }
        maker.Wait();
        if (read && !made)
            why = folderWhy;
        return read && made;
    }
    // The parts in memory first: a damaged one refuses the archive before anything is written.
    return ReadIntoMemory(checked.archive.get(), checked.file, inMemory, entries, why)
           && CreateFolders(checked.folders, root.string(), why);
}

} // namespace

bool Zip_Unzip::Unzip(const std::wstring& zipFile, const std::wstring& folder, std::wstring& error,
                      const Limits& limits)
{
    try
    {
        UnpackTarget target;
        if (!target.Prepare(folder, error))
            return false;
        std::string why;
        if (!UnzipInto(Utf8(zipFile), target.root.string(), limits, why))
            return target.Refuse(why, error);
        error.clear();
        return true;
    }
    catch (const std::exception& e)
    {
        error = Wide(e.what());
        return false;
    }
}

bool Zip_Unzip::Inflate(const std::string& name, const std::string& deflated, std::uint32_t crc, std::uint64_t size,
                        unsigned char* target, std::wstring& error)
{
    const std::unique_ptr<libdeflate_decompressor, void (*)(libdeflate_decompressor*)> inflater(
        libdeflate_alloc_decompressor(), libdeflate_free_decompressor);
    std::string why = "out of memory for inflating";
    if (inflater
        && InflateChecked(reinterpret_cast<const unsigned char*>(deflated.data()), deflated.size(),
                          static_cast<std::size_t>(size), crc, name, inflater.get(), target, why))
        return true;
    error = Wide(why);
    return false;
}

// ------------------------------------------------------------------ files kept in the archive

struct Zip_Unzip::KeptArchive::State
{
    std::mutex mutex;
    CheckedArchive checked;
    std::map<std::string, FileEntry> kept; // by name
    std::map<zip_uint64_t, LayoutEntry> layout; // the kept files' entries, by index, when read beside libzip
    std::unique_ptr<CopyInProgress> copy;       // the private copy while it is made; ends before checked's file
    std::string copyFailure;                    // why the archive cannot be had as loaded, once the copy failed
};

namespace {

// Checks every kept file's bytes in the private copy against its checksum and
// size, as a save checks what it copies (on the pool's threads): a file
// damaged in the archive, or written over before the copy was made, refuses
// the load as an unpacked one does, rather than every save later. False with
// the reason, which names the file. The archive's mutex held.
bool CheckKeptCopy(Zip_Unzip::KeptArchive& archive, std::string& why)
{
    // In archive order: the reads run forward through the file.
    std::vector<const FileEntry*> files;
    for (const auto& file : archive.Inner().kept)
        files.push_back(&file.second);
    std::sort(files.begin(), files.end(), [](const FileEntry* a, const FileEntry* b) { return a->index < b->index; });
    // Where only libzip reads the directory, a batch's entries are read into
    // memory whole: a batch holds about kCheckBatchBytes.
    std::vector<PackEntry> batch;
    std::uint64_t bytes = 0;
    for (std::size_t i = 0; i < files.size(); ++i)
    {
        PackEntry entry;
        entry.name = files[i]->relative;
        entry.sourceEntry = files[i]->relative;
        entry.sourceKept = &archive;
        entry.sourceOpened = archive.Inner().checked.archive.get();
        entry.sourceIndex = static_cast<zip_int64_t>(files[i]->index);
        batch.push_back(std::move(entry));
        bytes += files[i]->size;
        if (bytes < kCheckBatchBytes && i + 1 < files.size())
            continue;
        if (!DirectWriter::CheckCopies(batch, why))
            return false;
        batch.clear();
        bytes = 0;
    }
    return true;
}

} // namespace

Zip_Unzip::KeptArchive::KeptArchive(std::unique_ptr<State> state) : m_state(std::move(state)) {}

Zip_Unzip::KeptArchive::~KeptArchive() = default;

std::mutex& Zip_Unzip::KeptArchive::Mutex() { return m_state->mutex; }

bool Zip_Unzip::KeptArchive::Unchanged(std::string& why)
{
    return m_state->checked.file != nullptr && m_state->checked.file->Unchanged(m_state->checked.path, why);
}

int Zip_Unzip::KeptArchive::Descriptor() const
{
    return m_state->checked.file != nullptr ? m_state->checked.file->Descriptor() : -1;
}

bool Zip_Unzip::KeptArchive::Index(const std::string& name, zip_uint64_t& index) const
{
    const auto found = m_state->kept.find(name);
    if (found == m_state->kept.end())
        return false;
    index = found->second.index;
    return true;
}

const LayoutEntry* Zip_Unzip::KeptArchive::Layout(zip_uint64_t index) const
{
    const auto found = m_state->layout.find(index);
    return found != m_state->layout.end() ? &found->second : nullptr;
}

zip_t* Zip_Unzip::KeptArchive::Archive(std::string& why)
{
    return Settle(why) && Unchanged(why) ? m_state->checked.archive.get() : nullptr;
}

bool Zip_Unzip::KeptArchive::Settle(std::string& why)
{
    State& state = *m_state;
    if (state.copy)
    {
        std::string copyWhy;
        std::string changedWhy;
        const int copy = state.copy->Take(copyWhy);
        state.copy.reset();
        // The copy holds what was loaded only when the file stayed as it was opened until the copy ended.
        const bool unchanged = state.checked.file->Unchanged(state.checked.path, changedWhy);
        if (copy >= 0 && unchanged)
        {
            if (!state.checked.file->ReadFrom(copy, copyWhy) || !CheckKeptCopy(*this, copyWhy))
                state.copyFailure = copyWhy;
        }
        else
        {
            if (copy >= 0)
                ::close(copy);
            state.copyFailure = unchanged ? copyWhy : ChangedWhileLoaded(state.checked.path);
        }
    }
    if (state.copyFailure.empty())
        return true;
    why = state.copyFailure;
    return false;
}

void Zip_Unzip::KeptArchive::StopCopy()
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    m_state->copy.reset();
}

namespace {

// The kept file's entry in the archive, unchanged since it was opened (the
// archive's mutex held); null with the reason.
const FileEntry* UsableEntry(Zip_Unzip::KeptArchive& archive, const std::string& name, std::string& why)
{
    const auto& kept = archive.Inner().kept;
    const auto found = kept.find(name);
    if (found == kept.end())
    {
        why = "the archive holds no \"" + name + "\"";
        return nullptr;
    }
    return archive.Unchanged(why) ? &found->second : nullptr;
}

} // namespace

bool Zip_Unzip::KeptArchive::Extract(const std::string& name, const std::string& target, std::string& why)
{
    // Every write has a name of its own: two threads may materialise one file at once.
    static std::atomic<unsigned long> serial{0};
    std::lock_guard<std::mutex> lock(m_state->mutex);
    const FileEntry* found = UsableEntry(*this, name, why);
    if (found == nullptr)
        return false;
    const std::size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : target.substr(0, slash);
    FileEntry entry = *found;
    entry.relative = Korvalith_internal::KV_SaveTarget::TemporaryName(
        folder, target.substr(slash == std::string::npos ? 0 : slash + 1),
        ".part" + std::to_string(::getpid()) + "-" + std::to_string(serial++));
    const std::string temporary = folder + "/" + entry.relative;
    zip_t* archive = m_state->checked.archive.get();
    Failure failure;
    std::vector<char> buffer(kChunk);
    zip_stat_t stat;
    if (ReadableRaw(archive, entry.index, stat))
    {
        RawJob job;
        job.entry = entry;
        job.method = stat.comp_method;
        job.crc = stat.crc;
        ExpectEntry(m_state->checked.file, kLocalHeaderRoom + name.size() + stat.comp_size);
        if (ReadRaw(archive, job, stat.comp_size, failure))
            WriteRaw(job, folder, buffer, failure);
        ExpectEntry(m_state->checked.file, 0);
    }
    else
    {
        ExtractOne(archive, entry, folder, buffer, failure);
    }
    if (!failure.IsSet() && ::rename(temporary.c_str(), target.c_str()) != 0)
        failure.Set(std::string("cannot write the file: ") + std::strerror(errno));
    if (failure.IsSet())
    {
        ::unlink(temporary.c_str());
        why = "\"" + name + "\" of \"" + m_state->checked.path + "\": " + failure.Text();
        return false;
    }
    return true;
}

bool Zip_Unzip::KeptArchive::ReadHead(const std::string& name, unsigned char* buffer, std::size_t capacity,
                                      std::size_t& read, std::string& why)
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    const FileEntry* found = UsableEntry(*this, name, why);
    if (found == nullptr)
        return false;
    zip_t* archive = m_state->checked.archive.get();
    ExpectEntry(m_state->checked.file, kLocalHeaderRoom + name.size() + 4096);
    std::unique_ptr<zip_file_t, FileCloser> file(zip_fopen_index(archive, found->index, 0));
    read = 0;
    while (file && read < capacity)
    {
        const zip_int64_t got = zip_fread(file.get(), buffer + read, capacity - read);
        if (got <= 0)
            break;
        read += static_cast<std::size_t>(got);
    }
    ExpectEntry(m_state->checked.file, 0);
    if (!file)
        why = "cannot read entry \"" + name + "\": " + ZipErrorText(zip_get_error(archive));
    return file != nullptr;
}

// ------------------------------------------------------------------ unpacking on other threads

struct Zip_Unzip::Unpacking::State
{
    // The archive, kept open for the files left in it once the unpacking ends.
    std::shared_ptr<Zip_Unzip::KeptArchive> archive;
    std::vector<FileEntry> kept;
    std::vector<FileEntry> entries; // the files at the top, then the others, each part by name
    std::size_t topCount = 0;
    std::string root;
    Failure failure;
    std::unique_ptr<Written> written;
    bool result = false;
    std::string why;
    // The unpacking, on a pool thread or on the first to wait for it; last,
    // so it has ended before what it uses goes.
    Korvalith_internal::KV_WorkPool::Group group;
};

Zip_Unzip::Unpacking::Unpacking(std::unique_ptr<State> state) : m_state(std::move(state)) {}

Zip_Unzip::Unpacking::~Unpacking()
{
    if (m_state->group.Unfinished() != 0)
        m_state->failure.Set("the unpacking was stopped");
    // A copy not waited for stops with the load; the archive is then read where it lies.
    m_state->archive->StopCopy();
}

bool Zip_Unzip::Unpacking::WaitForTop()
{
    // Unpacked here when no thread is there to take it, so nothing waits for a thread that may never come.
    m_state->group.RunPendingUnlessIdle();
    return m_state->written->WaitFor(m_state->topCount);
}

bool Zip_Unzip::Unpacking::WaitForFolder(const std::string& folder)
{
    // "name/..." sorts before "name0": '/' comes right before '0'.
    const std::string end = folder + "0";
    const auto first = m_state->entries.begin() + static_cast<std::ptrdiff_t>(m_state->topCount);
    const auto past =
        std::lower_bound(first, m_state->entries.end(), end,
                         [](const FileEntry& entry, const std::string& key) { return entry.relative < key; });
    m_state->group.RunPendingUnlessIdle();
    return m_state->written->WaitFor(static_cast<std::size_t>(past - m_state->entries.begin()));
}

std::shared_ptr<Korvalith_internal::KV_ArchiveFiles::Source>
Zip_Unzip::Unpacking::Kept(std::vector<KeptEntry>& entries) const
{
    // The list of kept files never changes once the read returned.
    entries.clear();
    for (const auto& entry : m_state->archive->Inner().kept)
        entries.push_back(KeptEntry{entry.first, entry.second.size});
    return entries.empty() ? nullptr : m_state->archive;
}

bool Zip_Unzip::Unpacking::Finish(std::wstring& error)
{
    m_state->group.Wait();
    if (m_state->result)
    {
        // The load ends once the kept files are read from the copy: a change found then refuses it.
        std::lock_guard<std::mutex> lock(m_state->archive->Mutex());
        m_state->result = m_state->archive->Settle(m_state->why);
    }
    if (!m_state->result)
        error = Wide(m_state->why);
    return m_state->result;
}

bool Zip_Unzip::Read(const std::wstring& zipFile, const std::wstring& folder, const Place& place,
                     std::vector<MemoryEntry>& entries, std::wstring& error, std::unique_ptr<Unpacking>& unpacking)
{
    return Read(zipFile, folder, place, entries, error, unpacking, Limits());
}

bool Zip_Unzip::Read(const std::wstring& zipFile, const std::wstring& folder, const Place& place,
                     std::vector<MemoryEntry>& entries, std::wstring& error, std::unique_ptr<Unpacking>& unpacking,
                     const Limits& limits)
{
    entries.clear();
    unpacking.reset();
    try
    {
        UnpackTarget target;
        if (!target.Prepare(folder, error))
            return false;
        std::unique_ptr<Unpacking::State> state(new Unpacking::State);
        state->archive = std::make_shared<KeptArchive>(std::unique_ptr<KeptArchive::State>(new KeptArchive::State));
        KeptArchive::State& kept = state->archive->Inner();
        std::string why;
        if (!ReadChecked(zipFile, target.root, place, limits, kept.checked, entries, state->entries, why,
                         target.wasEmpty, &state->kept, &kept.copy))
        {
            entries.clear();
            return target.Refuse(why, error);
        }
        std::vector<FileEntry>& files = state->entries;
        std::sort(files.begin(), files.end(), [](const FileEntry& a, const FileEntry& b) {
            const bool aTop = a.relative.find('/') == std::string::npos;
            const bool bTop = b.relative.find('/') == std::string::npos;
            return aTop != bTop ? aTop : a.relative < b.relative;
        });
        for (std::size_t position = 0; position < files.size(); ++position)
        {
            files[position].position = position;
            if (files[position].relative.find('/') == std::string::npos)
                state->topCount = position + 1;
        }
        for (FileEntry& entry : state->kept)
        {
            if (entry.index < kept.checked.layout.size())
                kept.layout.emplace(entry.index, std::move(kept.checked.layout[entry.index]));
            kept.kept.emplace(entry.relative, std::move(entry));
        }
        std::vector<FileEntry>().swap(state->kept);
        std::vector<LayoutEntry>().swap(kept.checked.layout);
        // Only the entries are read from here on.
        std::map<std::string, FileEntry>().swap(kept.checked.files);
        std::set<std::string>().swap(kept.checked.folders);
        state->root = target.root.string();
        state->written.reset(new Written(files.size()));
        Unpacking::State* running = state.get();
        state->group.Run([running] {
            try
            {
                // The files left in the archive are read through it too, one reader at a time.
                KeptArchive::State& archive = running->archive->Inner();
                std::lock_guard<std::mutex> lock(archive.mutex);
                running->result =
                    ExtractFiles(archive.checked.archive.get(), running->entries, running->root, running->why,
                                 running->failure, running->written.get(), archive.checked.file);
            }
            catch (const std::exception& e)
            {
                running->result = false;
                running->why = e.what();
            }
            catch (...)
            {
                running->result = false;
                running->why = "the unpacking failed";
            }
            running->written->End();
        });
        unpacking.reset(new Unpacking(std::move(state)));
        error.clear();
        return true;
    }
    catch (const std::exception& e)
    {
        entries.clear();
        error = Wide(e.what());
        return false;
    }
}

bool Zip_Unzip::Read(const std::wstring& zipFile, const std::wstring& folder, const Place& place,
                     std::vector<MemoryEntry>& entries, std::wstring& error, const Limits& limits)
{
    entries.clear();
    try
    {
        UnpackTarget target;
        if (!target.Prepare(folder, error))
            return false;
        std::string why;
        CheckedArchive checked;
        std::vector<FileEntry> onDisk;
        Failure failure;
        const bool read = ReadChecked(zipFile, target.root, place, limits, checked, entries, onDisk, why)
                          && ExtractFiles(checked.archive.get(), onDisk, target.root.string(), why, failure);
        if (!read)
        {
            entries.clear();
            return target.Refuse(why, error);
        }
        error.clear();
        return true;
    }
    catch (const std::exception& e)
    {
        entries.clear();
        error = Wide(e.what());
        return false;
    }
}

zip_source_t* zip_unzip::OpenedFileSource(int descriptor, const struct stat& info, zip_error_t* error)
{
    return BufferedFile::Open(descriptor, info, error);
}
