#include "Zip_Unzip.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <cerrno>
#include <cstring>
#include <ctime>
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
#include <zip.h>
#include <zlib.h>

#include "KV_WorkPool.h"
#include "StringConversions.h"

namespace fs = boost::filesystem;

struct Zip_Unzip::Opened
{
    std::string bytes; // what the archive reads from
    zip_t* archive = nullptr;

    Opened() = default;
    Opened(const Opened&) = delete;
    Opened& operator=(const Opened&) = delete;
    ~Opened()
    {
        if (archive != nullptr)
            zip_discard(archive);
    }
};

namespace {

using Korvalith_internal::KV_WorkPool;
using VARZO::StringConversions;

constexpr std::size_t kChunk = 256 * 1024;
// Below this much data one thread unpacks faster than several can start.
constexpr std::uint64_t kBytesPerThread = 8u << 20;
// Entries up to this compressed size are read whole and handed to a worker.
constexpr std::uint64_t kRawEntryBytes = 16u << 20;
// Raw data waiting for the workers at most.
constexpr std::size_t kQueueBytes = 48u << 20;
// An entry's local header besides its name: a fixed part and extra fields,
// rarely more than a few dozen bytes.
constexpr std::uint64_t kLocalHeaderRoom = 30 + 256;

std::string Utf8(const std::wstring& text) { return StringConversions::WstringToString(text); }
std::wstring Wide(const std::string& text) { return StringConversions::StringToWstring(text); }

std::string ZipErrorText(zip_error_t* error) { return zip_error_strerror(error); }

// An archive on the source, which it owns from then on; null (error set) when
// the source is null or the open fails, which drops the reference handed in.
zip_t* OpenOnSource(zip_source_t* source, int flags, zip_error_t* error)
{
    if (source == nullptr)
        return nullptr;
    zip_t* archive = zip_open_from_source(source, flags, error);
    if (archive == nullptr)
        zip_source_free(source);
    return archive;
}

// A new archive written into a buffer of memory. The caller holds one more
// reference to the buffer (to read the result back, and to free).
zip_t* CreateInMemory(zip_source_t*& buffer, zip_error_t* error)
{
    buffer = zip_source_buffer_create(nullptr, 0, 0, error);
    if (buffer == nullptr)
        return nullptr;
    zip_source_keep(buffer);
    return OpenOnSource(buffer, ZIP_TRUNCATE, error);
}

struct ZipCloser
{
    void operator()(zip_t* archive) const
    {
        if (archive != nullptr)
            zip_discard(archive);
    }
};
using ZipHandle = std::unique_ptr<zip_t, ZipCloser>;

struct FileCloser
{
    void operator()(zip_file_t* file) const
    {
        if (file != nullptr)
            zip_fclose(file);
    }
};

// ------------------------------------------------------------------ unpacking

struct FileEntry
{
    zip_uint64_t index = 0;
    std::string relative; // "/"-separated, checked
    std::uint64_t size = 0;
    std::size_t position = 0; // in the list being unpacked
};

// Turns an entry name into a safe relative path. Backslashes count as
// separators (some tools write them); empty and "." parts are dropped.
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
    if (name.size() >= 2 && name[1] == ':' &&
        ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z')))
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

bool IsSymbolicLink(zip_t* archive, zip_uint64_t index)
{
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) != 0)
        return false;
    return system == ZIP_OPSYS_UNIX && ((attributes >> 16) & S_IFMT) == S_IFLNK;
}

bool WriteAll(int descriptor, const char* data, std::size_t size)
{
    while (size > 0)
    {
        const ssize_t written = ::write(descriptor, data, size);
        if (written < 0)
        {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

// Shared state of the unpacking threads: the first failure stops them all.
class Failure
{
public:
    void Set(const std::string& text)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_failed.exchange(true))
            m_text = text;
    }
    bool IsSet() const { return m_failed.load(std::memory_order_relaxed); }
    std::string Text() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_text;
    }

private:
    mutable std::mutex m_mutex;
    std::atomic<bool> m_failed{false};
    std::string m_text;
};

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
        else if (!WriteAll(descriptor, buffer.data(), static_cast<std::size_t>(read)))
            failure.Set("cannot write \"" + entry.relative + "\": " + std::strerror(errno));
    }
    CloseTarget(descriptor, entry, failure);
}

class BufferedFile;
// Sizes the next refills of the archive buffer to one entry (see BufferedFile::ExpectEntry).
void ExpectEntry(BufferedFile* file, std::uint64_t bytes);

// An entry whose raw (still compressed) bytes the reading thread has taken out
// of the archive; a worker inflates, checks and writes it.
struct RawJob
{
    FileEntry entry;
    zip_uint16_t method = ZIP_CM_STORE;
    zip_uint32_t crc = 0;
    std::vector<unsigned char> data; // reused from job to job; only length bytes count
    std::size_t length = 0;
};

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
        if (!WriteAll(descriptor, reinterpret_cast<const char*>(data), size))
        {
            failure.Set("cannot write \"" + entry.relative + "\": " + std::strerror(errno));
            return false;
        }
        return true;
    };
    if (stored)
    {
        ok = emit(job.data.data(), job.length);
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
            stream.next_in = const_cast<unsigned char*>(job.data.data());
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
// Writers end when it is empty and are started again as it fills; the reader
// never waits for room: it writes a queued entry itself.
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
        if (m_active >= m_writers)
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
    void Recycle(std::vector<unsigned char>&& buffer)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_spare.push_back(std::move(buffer));
    }
    std::vector<unsigned char> TakeBuffer()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_spare.empty())
            return {};
        std::vector<unsigned char> buffer = std::move(m_spare.back());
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
    std::vector<std::vector<unsigned char>> m_spare;
    std::size_t m_bytes = 0;
    const std::size_t m_capacity;
    const unsigned m_writers;
    unsigned m_active = 0; // writers started and not ended
};

bool ReadRaw(zip_t* archive, RawJob& job, std::uint64_t size, Failure& failure)
{
    const FileEntry& entry = job.entry;
    std::unique_ptr<zip_file_t, FileCloser> file(zip_fopen_index(archive, entry.index, ZIP_FL_COMPRESSED));
    if (!file)
    {
        failure.Set("cannot read entry \"" + entry.relative + "\": " + ZipErrorText(zip_get_error(archive)));
        return false;
    }
    if (job.data.size() < size)
        job.data.resize(static_cast<std::size_t>(size));
    job.length = static_cast<std::size_t>(size);
    std::uint64_t done = 0;
    while (done < size)
    {
        const zip_int64_t read = zip_fread(file.get(), job.data.data() + done, size - done);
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
void ExtractParallel(zip_t* archive, const std::vector<FileEntry>& entries, const std::string& root,
                     unsigned workers, Failure& failure, Written* written, BufferedFile* file)
{
    JobQueue queue(kQueueBytes, workers);
    const auto write = [&](RawJob& job, std::vector<char>& buffer) {
        if (!failure.IsSet())
        {
            WriteRaw(job, root, buffer, failure);
            MarkWritten(written, job.entry, failure);
        }
        queue.Recycle(std::move(job.data));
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
        zip_stat_init(&stat);
        const bool known = zip_stat_index(archive, entry.index, 0, &stat) == 0 &&
                           (stat.valid & (ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_CRC)) ==
                               (ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_CRC);
        if (!known || (stat.comp_method != ZIP_CM_STORE && stat.comp_method != ZIP_CM_DEFLATE) ||
            stat.comp_size > kRawEntryBytes)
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
        job.data = queue.TakeBuffer();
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
    // opened, when given, names the file's state, which lives as long as the source.
    static zip_source_t* Open(const std::string& path, zip_error_t* error, BufferedFile** opened = nullptr)
    {
        const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat info;
        if (descriptor < 0 || ::fstat(descriptor, &info) != 0)
        {
            if (descriptor >= 0)
                ::close(descriptor);
            zip_error_set(error, ZIP_ER_OPEN, errno);
            return nullptr;
        }
        BufferedFile* file = new BufferedFile(descriptor, static_cast<std::uint64_t>(info.st_size));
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
    void ExpectEntry(std::uint64_t bytes)
    {
        m_fill = bytes == 0 ? kBuffer : static_cast<std::size_t>(std::min<std::uint64_t>(bytes, kBuffer));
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
            stat->valid |= ZIP_STAT_SIZE;
            return sizeof(zip_stat_t);
        }
        case ZIP_SOURCE_SEEK:
        {
            const zip_int64_t offset = zip_source_seek_compute_offset(file.m_offset, file.m_size, data, length,
                                                                      &file.m_error);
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
    ZipHandle archive;
    BufferedFile* file = nullptr; // the archive file; lives as long as archive
    std::set<std::string> folders;
    std::map<std::string, FileEntry> files; // a repeated name: the last entry counts
};

bool OpenChecked(const std::string& archivePath, const Zip_Unzip::Limits& limits, CheckedArchive& checked,
                 std::string& why)
{
    struct stat info;
    if (::stat(archivePath.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
    {
        why = "the archive is not a readable file";
        return false;
    }
    ZipHandle& archive = checked.archive;
    zip_error_t error;
    zip_error_init(&error);
    // Through a source of its own, libzip would take an empty file for an empty archive.
    if (info.st_size == 0)
        zip_error_set(&error, ZIP_ER_NOZIP, 0);
    else
        archive.reset(OpenOnSource(BufferedFile::Open(archivePath, &error, &checked.file), ZIP_RDONLY, &error));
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
        why = "the archive has " + std::to_string(count) + " entries, more than the " +
              std::to_string(limits.maxEntries) + " allowed";
        return false;
    }

    // Check every entry before anything is written.
    std::set<std::string>& folders = checked.folders;
    std::map<std::string, FileEntry>& files = checked.files;
    std::uint64_t total = 0;
    for (zip_uint64_t index = 0; index < static_cast<zip_uint64_t>(count); ++index)
    {
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(archive.get(), index, 0, &stat) != 0 || (stat.valid & ZIP_STAT_NAME) == 0 ||
            (stat.valid & ZIP_STAT_SIZE) == 0)
        {
            why = "entry " + std::to_string(index) + " cannot be read: " + ZipErrorText(zip_get_error(archive.get()));
            return false;
        }
        std::string relative;
        bool folder = false;
        if (!CheckEntryName(stat.name, relative, folder, why))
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
        ExtractParallel(archive, entries, root, workers, failure, written, file);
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
    std::sort(entries.begin(), entries.end(),
              [](const FileEntry& a, const FileEntry& b) { return a.index < b.index; });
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

// Inflates (or takes) one raw entry into text, checking its size and checksum.
void InflateToMemory(const RawJob& job, std::string& text, Failure& failure)
{
    const FileEntry& entry = job.entry;
    const std::string name = "entry \"" + entry.relative + "\"";
    if (job.method == ZIP_CM_STORE)
    {
        // libzip compared the checksum while the raw bytes were read.
        if (job.length != entry.size)
            failure.Set(name + (job.length < entry.size ? " is shorter than it declares" : " is larger than it declares"));
        else
            text.assign(reinterpret_cast<const char*>(job.data.data()), job.length);
        return;
    }
    text.resize(static_cast<std::size_t>(entry.size));
    z_stream stream{};
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK)
    {
        failure.Set("cannot inflate " + name);
        return;
    }
    stream.next_in = const_cast<unsigned char*>(job.data.data());
    stream.avail_in = static_cast<uInt>(job.length);
    std::size_t produced = 0;
    unsigned char beyond = 0;
    std::string why;
    for (;;)
    {
        const bool full = produced == text.size();
        const std::size_t room = full ? 1 : std::min<std::size_t>(text.size() - produced, 1u << 30);
        stream.next_out = full ? &beyond : reinterpret_cast<unsigned char*>(&text[produced]);
        stream.avail_out = static_cast<uInt>(room);
        const int result = inflate(&stream, Z_NO_FLUSH);
        const std::size_t made = room - stream.avail_out;
        if (full && made > 0)
        {
            why = " is larger than it declares";
            break;
        }
        produced += made;
        if (result == Z_STREAM_END)
            break;
        if (result != Z_OK && !(result == Z_BUF_ERROR && stream.avail_in > 0))
        {
            why = result == Z_BUF_ERROR ? " is damaged: its compressed data ends early"
                                        : " is damaged: its compressed data is invalid";
            break;
        }
    }
    inflateEnd(&stream);
    if (why.empty() && produced != text.size())
        why = " is shorter than it declares";
    if (why.empty() && crc32_z(crc32(0L, Z_NULL, 0), reinterpret_cast<const unsigned char*>(text.data()),
                               text.size()) != job.crc)
        why = " is damaged: its checksum does not match";
    if (!why.empty())
    {
        failure.Set(name + why);
        text.clear();
    }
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

// This thread reads the raw bytes in archive order; several workers inflate them.
bool ReadIntoMemory(zip_t* archive, BufferedFile* file, const std::vector<FileEntry>& entries,
                    std::vector<Zip_Unzip::MemoryEntry>& out, std::string& why)
{
    Failure failure;
    std::vector<RawJob> jobs(entries.size());
    std::vector<bool> raw(entries.size(), false);
    out.resize(entries.size());
    std::uint64_t rawBytes = 0;
    for (std::size_t i = 0; i < entries.size() && !failure.IsSet(); ++i)
    {
        out[i].name = entries[i].relative;
        zip_stat_t stat;
        zip_stat_init(&stat);
        const bool known = zip_stat_index(archive, entries[i].index, 0, &stat) == 0 &&
                           (stat.valid & (ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_CRC)) ==
                               (ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_CRC);
        if (!known || (stat.comp_method != ZIP_CM_STORE && stat.comp_method != ZIP_CM_DEFLATE) ||
            stat.comp_size > kRawEntryBytes)
        {
            ExpectEntry(file, 0);
            ReadWhole(archive, entries[i], out[i].data, failure);
            continue;
        }
        RawJob& job = jobs[i];
        job.entry = entries[i];
        job.method = stat.comp_method;
        job.crc = stat.crc;
        // The text is allocated here, not by a worker: memory that a worker's
        // allocator holds is not reused by this thread once it is freed.
        out[i].data.reserve(static_cast<std::size_t>(entries[i].size));
        ExpectEntry(file, kLocalHeaderRoom + entries[i].relative.size() + stat.comp_size);
        if (ReadRaw(archive, job, stat.comp_size, failure))
        {
            raw[i] = true;
            rawBytes += job.length;
        }
    }
    ExpectEntry(file, 0);
    unsigned workers = KV_WorkPool::Shared().Size();
    workers = static_cast<unsigned>(std::max<std::uint64_t>(1, std::min<std::uint64_t>(workers, rawBytes / (1u << 20))));
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        for (std::size_t i = next++; i < jobs.size() && !failure.IsSet(); i = next++)
            if (raw[i])
            {
                InflateToMemory(jobs[i], out[i].data, failure);
                std::vector<unsigned char>().swap(jobs[i].data);
            }
    };
    KV_WorkPool::RunShared(workers, work);
    if (failure.IsSet())
    {
        why = failure.Text();
        out.clear();
        return false;
    }
    return true;
}

// ------------------------------------------------------------------ packing

struct PackEntry
{
    std::string name; // relative, "/"-separated; folders end with "/"
    std::string path; // on disk
    bool folder = false;
    const std::string* data = nullptr; // the content, when not on disk
    std::string sourceArchive;         // when set: copy this archive's entry sourceEntry
    std::string sourceEntry;
    const std::string* sourceBytes = nullptr; // or this archive's, held in memory
    zip_t* sourceOpened = nullptr;            // or this one's, opened already
};

bool IsPicture(const std::string& name)
{
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || name.find('/', dot) != std::string::npos)
        return false;
    std::string extension = name.substr(dot + 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == "png" || extension == "jpg" || extension == "jpeg";
}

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

bool SyncFile(const std::string& path)
{
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return false;
    const bool synced = ::fsync(descriptor) == 0;
    ::close(descriptor);
    return synced;
}

// An archive without entries: only the end-of-central-directory record.
bool WriteEmptyArchive(int descriptor)
{
    static const unsigned char record[22] = {0x50, 0x4b, 0x05, 0x06};
    return WriteAll(descriptor, reinterpret_cast<const char*>(record), sizeof record);
}

// Reads a whole file in as few system calls as its size allows.
bool ReadFileWhole(const std::string& path, std::string& content)
{
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return false;
    struct stat info;
    bool ok = ::fstat(descriptor, &info) == 0;
    if (ok)
    {
        content.resize(static_cast<std::size_t>(info.st_size));
        std::size_t done = 0;
        while (ok && done < content.size())
        {
            const ssize_t read = ::read(descriptor, &content[done], content.size() - done);
            if (read < 0 && errno == EINTR)
                continue;
            ok = read > 0;
            if (ok)
                done += static_cast<std::size_t>(read);
        }
    }
    ::close(descriptor);
    return ok;
}

// zlib's own default level. Left to itself libzip deflates at the best level,
// which takes twice the time for half a percent less on the XML parts.
constexpr zip_uint32_t kDeflateLevel = 6;

// Up to this much content goes into one of a worker's archives in memory.
constexpr std::size_t kBatchBytes = 4u << 20;

struct ZipDiscarder
{
    void operator()(zip_t* archive) const
    {
        if (archive != nullptr)
            zip_discard(archive);
    }
};

// Deflated parts are compressed by several workers at once, each into archives
// of its own in memory; the target then copies their compressed bytes as they
// are. Where each part ended up: archive and entry.
class ParallelDeflate
{
public:
    bool Run(const std::vector<PackEntry>& entries, const std::vector<std::size_t>& wanted, std::string& why)
    {
        m_located.assign(entries.size(), Location());
        unsigned workers = KV_WorkPool::Shared().Size();
        workers = static_cast<unsigned>(std::max<std::size_t>(1, std::min<std::size_t>(workers, wanted.size())));
        std::atomic<std::size_t> next{0};
        KV_WorkPool::RunShared(workers, [&] { Work(entries, wanted, next); });
        if (m_failure.IsSet())
        {
            why = m_failure.Text();
            return false;
        }
        return true;
    }

    bool Find(std::size_t entry, zip_t*& archive, zip_uint64_t& index) const
    {
        const Location& location = m_located[entry];
        if (location.archive == nullptr)
            return false;
        archive = location.archive;
        index = location.index;
        return true;
    }

private:
    struct Location
    {
        zip_t* archive = nullptr;
        zip_uint64_t index = 0;
    };

    // Takes parts in turns (a few at a time) and packs them into batches.
    void Work(const std::vector<PackEntry>& entries, const std::vector<std::size_t>& wanted,
              std::atomic<std::size_t>& next)
    {
        // Alive until the batch is written; a deque never moves its elements, so
        // the buffers handed to libzip stay put (short texts live inside the string).
        std::deque<std::string> contents;
        std::vector<std::pair<std::size_t, zip_uint64_t>> added;
        zip_source_t* buffer = nullptr;
        zip_t* writer = nullptr;
        std::size_t bytes = 0;
        const auto fail = [&](const std::string& text) {
            m_failure.Set(text);
            if (writer != nullptr)
                zip_discard(writer);
            if (buffer != nullptr)
                zip_source_free(buffer); // the reference kept for the reader
            writer = nullptr;
            buffer = nullptr;
        };
        const auto finish = [&]() {
            if (writer == nullptr)
                return;
            zip_t* closing = writer;
            writer = nullptr;
            if (zip_close(closing) != 0)
            {
                fail("cannot compress: " + ZipErrorText(zip_get_error(closing)));
                zip_discard(closing);
                return;
            }
            zip_error_t error;
            zip_error_init(&error);
            zip_t* reader = zip_open_from_source(buffer, ZIP_RDONLY, &error);
            if (reader == nullptr)
            {
                fail("cannot compress: " + ZipErrorText(&error));
                zip_error_fini(&error);
                return;
            }
            buffer = nullptr;
            std::lock_guard<std::mutex> lock(m_mutex);
            m_readers.emplace_back(reader);
            for (const auto& part : added)
                m_located[part.first] = Location{reader, part.second};
            added.clear();
            contents.clear();
            bytes = 0;
        };
        for (std::size_t turn = next++; turn < wanted.size() && !m_failure.IsSet(); turn = next++)
        {
            const std::size_t at = wanted[turn];
            const PackEntry& entry = entries[at];
            if (writer == nullptr)
            {
                zip_error_t error;
                zip_error_init(&error);
                writer = CreateInMemory(buffer, &error); // the buffer outlives the writer, for the reader
                if (writer == nullptr)
                {
                    fail("cannot compress: " + ZipErrorText(&error));
                    zip_error_fini(&error);
                    break;
                }
            }
            const std::string* data = entry.data;
            if (data == nullptr)
            {
                std::string content;
                if (!ReadFileWhole(entry.path, content))
                {
                    fail("cannot read \"" + entry.name + "\": " + std::strerror(errno));
                    break;
                }
                contents.push_back(std::move(content));
                data = &contents.back();
            }
            zip_source_t* source = zip_source_buffer(writer, data->data(), data->size(), 0);
            const zip_int64_t index = source == nullptr ? -1
                                                         : zip_file_add(writer, std::to_string(at).c_str(), source, 0);
            if (index < 0 ||
                zip_set_file_compression(writer, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, kDeflateLevel) != 0)
            {
                if (source != nullptr && index < 0)
                    zip_source_free(source);
                fail("cannot compress \"" + entry.name + "\"");
                break;
            }
            added.emplace_back(at, static_cast<zip_uint64_t>(index));
            bytes += data->size();
            if (bytes >= kBatchBytes)
                finish();
        }
        if (m_failure.IsSet())
        {
            if (writer != nullptr || buffer != nullptr)
                fail(m_failure.Text());
            return;
        }
        finish();
    }

    Failure m_failure;
    std::mutex m_mutex;
    std::vector<Location> m_located;
    std::vector<std::unique_ptr<zip_t, ZipDiscarder>> m_readers;
};

// The archive file libzip writes, through large buffers that a thread of its
// own writes out: libzip writes in pieces of a few kilobytes and seeks back
// over each entry's header, which written straight through costs a system
// call each, and the copy into the file runs beside libzip's own work.
class BufferedTarget
{
public:
    explicit BufferedTarget(int descriptor) : m_descriptor(descriptor) { zip_error_init(&m_error); }
    ~BufferedTarget()
    {
        StopSyncing();
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_changed.notify_all();
        if (m_writer.joinable())
            m_writer.join();
        zip_error_fini(&m_error);
    }
    BufferedTarget(const BufferedTarget&) = delete;
    BufferedTarget& operator=(const BufferedTarget&) = delete;

    // A writable source over the file; the target outlives it.
    zip_source_t* Source(zip_error_t* error) { return zip_source_function_create(&BufferedTarget::Call, this, error); }

private:
    static constexpr std::size_t kFlushBytes = 1u << 20;
    // Buffers handed to the writing thread at most, before libzip waits.
    static constexpr std::size_t kBuffersAhead = 4;
    // Every so many buffers written, a thread of its own puts what is written
    // on disk: the sync before the archive takes its place then finds little left.
    static constexpr std::size_t kBuffersPerSync = 16;

    struct Chunk
    {
        zip_uint64_t offset;
        std::string bytes;
    };

    static zip_int64_t Call(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command)
    {
        return static_cast<BufferedTarget*>(state)->Do(data, length, command);
    }

    zip_int64_t Do(void* data, zip_uint64_t length, zip_source_cmd_t command)
    {
        switch (command)
        {
        case ZIP_SOURCE_SUPPORTS:
            return ZIP_SOURCE_SUPPORTS_WRITABLE;
        case ZIP_SOURCE_STAT:
        {
            // A new, empty archive.
            zip_stat_t* stat = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &m_error);
            if (stat == nullptr)
                return -1;
            zip_stat_init(stat);
            stat->size = 0;
            stat->valid |= ZIP_STAT_SIZE;
            return sizeof(zip_stat_t);
        }
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&m_error, data, length);
        case ZIP_SOURCE_OPEN:
        case ZIP_SOURCE_CLOSE:
        case ZIP_SOURCE_FREE:
        case ZIP_SOURCE_READ: // nothing to read: the archive starts empty
        case ZIP_SOURCE_SEEK:
        case ZIP_SOURCE_TELL:
        case ZIP_SOURCE_ROLLBACK_WRITE:
        case ZIP_SOURCE_REMOVE: // the caller removes the file
            return 0;
        case ZIP_SOURCE_BEGIN_WRITE:
            m_buffer.clear();
            m_bufferStart = m_position = m_end = 0;
            try
            {
                if (!m_writer.joinable() && !m_writeHere)
                    m_writer = KV_WorkPool::StartThread([this] { WriteOut(); });
            }
            catch (const std::exception&)
            {
                m_writeHere = true; // Flush writes on this thread
            }
            try
            {
                if (!m_syncer.joinable())
                    m_syncer = KV_WorkPool::StartThread([this] { SyncOut(); });
            }
            catch (const std::exception&)
            {
                // Without it the sync at the end puts everything on disk.
            }
            return 0;
        case ZIP_SOURCE_WRITE:
            return Write(static_cast<const char*>(data), static_cast<std::size_t>(length))
                       ? static_cast<zip_int64_t>(length)
                       : -1;
        case ZIP_SOURCE_SEEK_WRITE:
        {
            const zip_source_args_seek_t* seek = ZIP_SOURCE_GET_ARGS(zip_source_args_seek_t, data, length, &m_error);
            if (seek == nullptr)
                return -1;
            if (seek->whence != SEEK_SET && seek->whence != SEEK_CUR && seek->whence != SEEK_END)
            {
                zip_error_set(&m_error, ZIP_ER_INVAL, 0);
                return -1;
            }
            const zip_int64_t base = seek->whence == SEEK_SET   ? 0
                                     : seek->whence == SEEK_CUR ? static_cast<zip_int64_t>(m_position)
                                                                : static_cast<zip_int64_t>(m_end);
            if (base + seek->offset < 0)
            {
                zip_error_set(&m_error, ZIP_ER_INVAL, 0);
                return -1;
            }
            m_position = static_cast<zip_uint64_t>(base + seek->offset);
            return 0;
        }
        case ZIP_SOURCE_TELL_WRITE:
            return static_cast<zip_int64_t>(m_position);
        case ZIP_SOURCE_COMMIT_WRITE:
        {
            const bool written = Flush() && Drain();
            StopSyncing(); // the caller closes the file next
            return written ? 0 : -1;
        }
        default:
            zip_error_set(&m_error, ZIP_ER_OPNOTSUPP, 0);
            return -1;
        }
    }

    bool Write(const char* data, std::size_t size)
    {
        // The buffer holds the bytes from m_bufferStart on, without gaps.
        if ((m_position < m_bufferStart || m_position > m_bufferStart + m_buffer.size()) && !Flush())
            return false;
        if (m_buffer.empty())
        {
            m_bufferStart = m_position;
            m_buffer.reserve(kFlushBytes + (64u << 10));
        }
        // Over bytes already buffered (a header written again), then appended.
        const std::size_t offset = static_cast<std::size_t>(m_position - m_bufferStart);
        const std::size_t over = std::min(size, m_buffer.size() - offset);
        std::memcpy(&m_buffer[offset], data, over);
        m_buffer.append(data + over, size - over);
        m_position += size;
        m_end = std::max(m_end, m_position);
        return m_buffer.size() < kFlushBytes || Flush();
    }

    // Hands the buffer to the writing thread; the chunks are written in
    // order, so a header written again lands after its first bytes.
    bool Flush()
    {
        if (m_writeHere)
            return FlushHere();
        std::unique_lock<std::mutex> lock(m_mutex);
        if (!m_buffer.empty())
        {
            // A buffer written out is used again: a new one costs a page fault per page.
            m_changed.wait(lock, [this] {
                return (m_chunks.size() < kBuffersAhead && (!m_spare.empty() || m_buffers < kBuffersAhead + 2)) ||
                       m_failed;
            });
            m_chunks.push_back(Chunk{m_bufferStart, std::move(m_buffer)});
            m_buffer = std::string();
            if (!m_spare.empty())
            {
                m_buffer = std::move(m_spare.back()); // its memory is in use already
                m_spare.pop_back();
                m_buffer.clear();
            }
            else
            {
                ++m_buffers;
            }
            m_changed.notify_all();
        }
        m_bufferStart = m_position;
        if (m_failed)
            zip_error_set(&m_error, ZIP_ER_WRITE, m_failure);
        return !m_failed;
    }

    // Flush without a writing thread: the buffer is written before it returns.
    bool FlushHere()
    {
        int failure = 0;
        const bool wrote = !m_buffer.empty();
        if (wrote)
        {
            Chunk chunk{m_bufferStart, std::move(m_buffer)};
            failure = WriteChunk(chunk);
            m_buffer = std::move(chunk.bytes);
            m_buffer.clear();
        }
        m_bufferStart = m_position;
        std::lock_guard<std::mutex> lock(m_mutex);
        if (failure != 0 && !m_failed)
        {
            m_failed = true;
            m_failure = failure;
        }
        if (wrote && ++m_chunksWritten % kBuffersPerSync == 0)
        {
            m_syncWanted = m_chunksWritten;
            m_changed.notify_all();
        }
        if (m_failed)
            zip_error_set(&m_error, ZIP_ER_WRITE, m_failure);
        return !m_failed;
    }

    // Waits until everything handed over is written.
    bool Drain()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [this] { return (m_chunks.empty() && !m_writing) || m_failed; });
        if (m_failed)
            zip_error_set(&m_error, ZIP_ER_WRITE, m_failure);
        return !m_failed;
    }

    void WriteOut()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;)
        {
            m_changed.wait(lock, [this] { return !m_chunks.empty() || m_stop; });
            if (m_stop)
                return;
            Chunk chunk = std::move(m_chunks.front());
            m_chunks.pop_front();
            m_writing = true;
            lock.unlock();
            const int failure = WriteChunk(chunk);
            lock.lock();
            m_writing = false;
            if (failure != 0 && !m_failed)
            {
                m_failed = true;
                m_failure = failure;
            }
            m_spare.push_back(std::move(chunk.bytes));
            if (++m_chunksWritten % kBuffersPerSync == 0)
                m_syncWanted = m_chunksWritten;
            m_changed.notify_all();
        }
    }

    void SyncOut()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        std::size_t synced = 0;
        for (;;)
        {
            m_changed.wait(lock, [&] { return m_syncWanted > synced || m_syncStop; });
            if (m_syncStop)
                return;
            synced = m_syncWanted;
            lock.unlock();
            // A failure shows in the sync that ends the writing.
            (void)::fdatasync(m_descriptor);
            lock.lock();
        }
    }

    void StopSyncing()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_syncStop = true;
        }
        m_changed.notify_all();
        if (m_syncer.joinable())
            m_syncer.join();
    }

    // 0, or the errno of the failed write.
    int WriteChunk(const Chunk& chunk) const
    {
        std::size_t done = 0;
        while (done < chunk.bytes.size())
        {
            const ssize_t written = ::pwrite(m_descriptor, chunk.bytes.data() + done, chunk.bytes.size() - done,
                                             static_cast<off_t>(chunk.offset + done));
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                return written < 0 ? errno : EIO;
            done += static_cast<std::size_t>(written);
        }
#ifdef SYNC_FILE_RANGE_WRITE
        // Starts putting the bytes on disk now: the sync before the archive
        // takes its place then has little left to wait for.
        ::sync_file_range(m_descriptor, static_cast<off_t>(chunk.offset), static_cast<off_t>(chunk.bytes.size()),
                          SYNC_FILE_RANGE_WRITE);
#endif
        return 0;
    }

    int m_descriptor;
    zip_error_t m_error;
    std::string m_buffer;
    zip_uint64_t m_bufferStart = 0;
    zip_uint64_t m_position = 0;
    zip_uint64_t m_end = 0;

    // Shared with the writing thread.
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Chunk> m_chunks;
    std::vector<std::string> m_spare;
    std::size_t m_buffers = 1; // the one being filled, the chunks and the spare ones
    bool m_writing = false;
    bool m_failed = false;
    int m_failure = 0;
    bool m_stop = false;
    std::size_t m_chunksWritten = 0;
    std::size_t m_syncWanted = 0;
    bool m_syncStop = false;
    bool m_writeHere = false; // no writing thread could be started
    std::thread m_writer;
    std::thread m_syncer;
};

// Files up to this size are read whole.
constexpr std::uint64_t kWholeFileBytes = 64u << 20;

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
            struct stat info;
            if (stat == nullptr)
                return -1;
            if (::stat(m_path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
            {
                zip_error_set(&m_error, ZIP_ER_READ, errno != 0 ? errno : EINVAL);
                return -1;
            }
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
            const std::size_t count = std::min<std::size_t>(static_cast<std::size_t>(length), m_content.size() - m_read);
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

// Pictures are stored as they are; but libzip checksums a stored entry itself,
// reading it on the one thread that writes the archive. Instead workers read
// the pictures ahead (a window of bytes at most), checksum each and wrap it
// in deflate's stored blocks: an entry of method deflate whose bytes are the
// picture's own in blocks of 64 KB (every zip reader reads it), which libzip
// copies as it is, the checksum known.
class PreparedPictures
{
public:
    PreparedPictures() = default;
    ~PreparedPictures() { Stop(); }
    PreparedPictures(const PreparedPictures&) = delete;
    PreparedPictures& operator=(const PreparedPictures&) = delete;

    // The source of a picture to prepare: its file (of that size and time) or its bytes in memory.
    zip_source_t* Add(zip_t* archive, const PackEntry& entry, std::uint64_t size, time_t modified)
    {
        m_jobs.emplace_back();
        Job& job = m_jobs.back();
        job.entry = &entry;
        job.expected = size;
        job.modified = modified;
        auto* state = new SourceState{this, m_jobs.size() - 1, 0, {}};
        zip_error_init(&state->error);
        zip_source_t* source = zip_source_function(archive, &PreparedPictures::Call, state);
        if (source == nullptr)
        {
            zip_error_fini(&state->error);
            delete state;
            m_jobs.pop_back();
        }
        return source;
    }

    // Starts the workers once every picture is added.
    void Start()
    {
        if (m_jobs.empty())
            return;
        m_workers = static_cast<unsigned>(std::min<std::size_t>(kWorkers, m_jobs.size()));
        m_active = m_workers;
        for (unsigned i = 0; i < m_workers; ++i)
            m_group.Run([this] { Work(); });
    }

private:
    static constexpr unsigned kWorkers = 4;
    static constexpr std::uint64_t kWindowBytes = 16u << 20;

    struct Job
    {
        const PackEntry* entry = nullptr;
        std::uint64_t expected = 0; // counted against the window while held
        time_t modified = 0;
        bool ready = false;
        bool released = false;
        int error = 0; // errno of a failed read, EIO when it could not be wrapped
        std::string wrapped;
        std::uint64_t compressedSize = 0;
        std::uint64_t size = 0;
        uLong crc = 0;
    };
    struct SourceState
    {
        PreparedPictures* owner;
        std::size_t job;
        std::size_t read;
        zip_error_t error;
    };

    void Stop()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        // m_group, the last member, waits for the workers running.
    }

    // Prepares pictures in order while the window has room, then ends; Release
    // starts a worker again. A worker never waits, so it may run anywhere.
    void Work()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        while (!m_stop && m_next < m_jobs.size() && m_ahead < kWindowBytes)
            PrepareNext(lock);
        --m_active;
    }

    // Prepares the next picture (lock held on entry and exit, not meanwhile).
    void PrepareNext(std::unique_lock<std::mutex>& lock)
    {
        Job& job = m_jobs[m_next++];
        m_ahead += job.expected;
        lock.unlock();
        std::string wrapped;
        std::uint64_t size = 0;
        uLong crc = 0;
        const int error = Prepare(*job.entry, wrapped, size, crc);
        lock.lock();
        job.compressedSize = wrapped.size();
        job.wrapped = std::move(wrapped);
        job.size = size;
        job.crc = crc;
        job.error = error;
        job.ready = true;
        if (m_waiting)
            m_changed.notify_all();
    }

    // 0, or why the picture could not be prepared.
    static int Prepare(const PackEntry& entry, std::string& wrapped, std::uint64_t& size, uLong& crc)
    {
        try
        {
            std::string content;
            if (entry.data == nullptr && !ReadFileWhole(entry.path, content))
                return errno != 0 ? errno : EIO;
            const std::string& bytes = entry.data != nullptr ? *entry.data : content;
            size = bytes.size();
            crc = crc32_z(crc32_z(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(bytes.data()), bytes.size());
            // Level 0: stored blocks, the bytes copied as they are.
            z_stream stream{};
            if (deflateInit2(&stream, 0, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
                return ENOMEM;
            wrapped.resize(deflateBound(&stream, static_cast<uLong>(bytes.size())));
            stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
            stream.avail_in = static_cast<uInt>(bytes.size());
            stream.next_out = reinterpret_cast<Bytef*>(&wrapped[0]);
            stream.avail_out = static_cast<uInt>(wrapped.size());
            const int result = deflate(&stream, Z_FINISH);
            wrapped.resize(wrapped.size() - stream.avail_out);
            deflateEnd(&stream);
            return result == Z_STREAM_END ? 0 : EIO;
        }
        catch (const std::bad_alloc&)
        {
            return ENOMEM;
        }
        catch (const std::exception&)
        {
            return EIO;
        }
    }

    // Waits until the picture is prepared; its errno, or 0. A picture no
    // worker has taken yet is prepared here, whatever the window says.
    int Wait(std::size_t index)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        Job& job = m_jobs[index];
        while (!m_stop && m_next <= index)
            PrepareNext(lock);
        if (!job.ready)
        {
            m_waiting = true;
            m_changed.wait(lock, [&] { return job.ready || m_stop; });
            m_waiting = false;
        }
        return job.ready ? job.error : ECANCELED;
    }

    // The bytes are written: they leave the window (what libzip asks later is kept).
    void Release(std::size_t index)
    {
        std::string written; // freed after the lock
        bool start = false;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            Job& job = m_jobs[index];
            if (job.released || !job.ready)
                return;
            job.released = true;
            written.swap(job.wrapped);
            m_ahead -= job.expected;
            // Workers end while the window is full: one is started again once there is room.
            start = !m_stop && m_active < m_workers && m_next < m_jobs.size() && m_ahead < kWindowBytes;
            if (start)
                ++m_active;
        }
        if (start)
            m_group.Run([this] { Work(); });
    }

    static zip_int64_t Call(void* data, void* argument, zip_uint64_t length, zip_source_cmd_t command)
    {
        auto* state = static_cast<SourceState*>(data);
        PreparedPictures& owner = *state->owner;
        Job& job = owner.m_jobs[state->job];
        switch (command)
        {
        case ZIP_SOURCE_SUPPORTS:
            return ZIP_SOURCE_SUPPORTS_READABLE;
        case ZIP_SOURCE_STAT:
        {
            zip_stat_t* stat = ZIP_SOURCE_GET_ARGS(zip_stat_t, argument, length, &state->error);
            if (stat == nullptr)
                return -1;
            if (const int error = owner.Wait(state->job))
            {
                zip_error_set(&state->error, ZIP_ER_READ, error);
                return -1;
            }
            zip_stat_init(stat);
            stat->size = job.size;
            stat->comp_size = job.compressedSize;
            stat->crc = static_cast<zip_uint32_t>(job.crc);
            stat->comp_method = ZIP_CM_DEFLATE;
            stat->mtime = job.modified;
            stat->valid |= ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_CRC | ZIP_STAT_COMP_METHOD | ZIP_STAT_MTIME;
            return sizeof(zip_stat_t);
        }
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&state->error, argument, length);
        case ZIP_SOURCE_OPEN:
            state->read = 0;
            if (const int error = owner.Wait(state->job))
            {
                zip_error_set(&state->error, ZIP_ER_READ, error);
                return -1;
            }
            if (job.released)
            {
                zip_error_set(&state->error, ZIP_ER_INTERNAL, 0);
                return -1;
            }
            return 0;
        case ZIP_SOURCE_READ:
        {
            const std::size_t count =
                std::min<std::size_t>(static_cast<std::size_t>(length), job.wrapped.size() - state->read);
            std::memcpy(argument, job.wrapped.data() + state->read, count);
            state->read += count;
            return static_cast<zip_int64_t>(count);
        }
        case ZIP_SOURCE_CLOSE:
            owner.Release(state->job);
            return 0;
        case ZIP_SOURCE_FREE:
            owner.Release(state->job);
            zip_error_fini(&state->error);
            delete state;
            return 0;
        default:
            zip_error_set(&state->error, ZIP_ER_OPNOTSUPP, 0);
            return -1;
        }
    }

    // Only added to before Start; the workers fill the jobs under the mutex.
    std::deque<Job> m_jobs;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::size_t m_next = 0;
    std::uint64_t m_ahead = 0;
    unsigned m_workers = 0;
    unsigned m_active = 0;  // workers handed to the pool and not ended
    bool m_waiting = false; // libzip waits for a picture a worker prepares
    bool m_stop = false;
    KV_WorkPool::Group m_group; // last: it waits for the workers before the rest goes
};

// An archive held in memory, opened for reading; null when it is none.
zip_t* OpenInMemory(const std::string& bytes)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_t* archive =
        OpenOnSource(zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error), ZIP_RDONLY, &error);
    zip_error_fini(&error);
    return archive;
}

bool PackInto(const std::string& temporary, const std::vector<PackEntry>& entries,
              const Zip_Unzip::Progress& progress, std::string& why)
{
    // Pictures are compressed already: deflating them again costs time and gains nothing.
    std::vector<std::size_t> deflated;
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (!entries[i].folder && entries[i].sourceArchive.empty() && entries[i].sourceBytes == nullptr &&
            entries[i].sourceOpened == nullptr &&
            !IsPicture(entries[i].name))
            deflated.push_back(i);
    ParallelDeflate compressed;
    if (!compressed.Run(entries, deflated, why))
        return false;

    // Source archives and pictures outlive the target, which reads from them until it is closed.
    PreparedPictures pictures;
    std::map<std::string, std::unique_ptr<zip_t, ZipDiscarder>> sources;
    std::map<const std::string*, std::unique_ptr<zip_t, ZipDiscarder>> memorySources;
    int code = 0;
    struct Descriptor
    {
        int value;
        ~Descriptor()
        {
            if (value >= 0)
                ::close(value);
        }
    } descriptor{::open(temporary.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC)};
    if (descriptor.value < 0)
    {
        why = "cannot create the archive: " + std::string(std::strerror(errno));
        return false;
    }
    BufferedTarget target(descriptor.value);
    ZipHandle archive;
    {
        zip_error_t error;
        zip_error_init(&error);
        archive.reset(OpenOnSource(target.Source(&error), ZIP_TRUNCATE, &error));
        if (!archive)
        {
            why = "cannot create the archive: " + ZipErrorText(&error);
            zip_error_fini(&error);
            return false;
        }
        zip_error_fini(&error);
    }
    for (std::size_t i = 0; i < entries.size(); ++i)
    {
        const PackEntry& entry = entries[i];
        if (entry.folder)
        {
            if (zip_dir_add(archive.get(), entry.name.c_str(), ZIP_FL_ENC_UTF_8) < 0)
            {
                why = "cannot add \"" + entry.name + "\": " + ZipErrorText(zip_get_error(archive.get()));
                return false;
            }
            continue;
        }
        zip_source_t* source = nullptr;
        zip_int32_t method = ZIP_CM_STORE;
        zip_t* packed = nullptr;
        zip_uint64_t packedIndex = 0;
        if (!entry.sourceArchive.empty() || entry.sourceBytes != nullptr || entry.sourceOpened != nullptr)
        {
            zip_t* opened = entry.sourceOpened;
            if (opened == nullptr)
            {
                auto& held = entry.sourceBytes != nullptr ? memorySources[entry.sourceBytes] : sources[entry.sourceArchive];
                if (!held && entry.sourceBytes != nullptr)
                    held.reset(OpenInMemory(*entry.sourceBytes));
                else if (!held)
                    held.reset(zip_open(entry.sourceArchive.c_str(), ZIP_RDONLY, &code));
                opened = held.get();
            }
            const zip_int64_t index =
                opened != nullptr ? zip_name_locate(opened, entry.sourceEntry.c_str(), ZIP_FL_ENC_GUESS) : -1;
            zip_stat_t stat;
            zip_stat_init(&stat);
            if (index < 0 || zip_stat_index(opened, static_cast<zip_uint64_t>(index), 0, &stat) != 0 ||
                (stat.valid & ZIP_STAT_COMP_METHOD) == 0)
            {
                why = "cannot find \"" + entry.sourceEntry + "\" in \"" +
                      (entry.sourceArchive.empty() ? std::string("an archive in memory") : entry.sourceArchive) + "\"";
                return false;
            }
            // As stored there: the same method, the bytes copied.
            method = stat.comp_method;
            source = zip_source_zip(archive.get(), opened, static_cast<zip_uint64_t>(index), ZIP_FL_COMPRESSED, 0, -1);
        }
        else if (compressed.Find(i, packed, packedIndex))
        {
            method = ZIP_CM_DEFLATE;
            source = zip_source_zip(archive.get(), packed, packedIndex, ZIP_FL_COMPRESSED, 0, -1);
        }
        else if (entry.data != nullptr && IsPicture(entry.name))
        {
            method = ZIP_CM_DEFLATE; // stored blocks: see PreparedPictures
            source = pictures.Add(archive.get(), entry, entry.data->size(), std::time(nullptr));
        }
        else if (entry.data != nullptr)
        {
            source = zip_source_buffer(archive.get(), entry.data->data(), entry.data->size(), 0);
        }
        else
        {
            // A large file is streamed rather than held whole.
            struct stat info;
            const bool whole = ::stat(entry.path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
                               static_cast<std::uint64_t>(info.st_size) <= kWholeFileBytes;
            if (whole && IsPicture(entry.name))
            {
                method = ZIP_CM_DEFLATE; // stored blocks: see PreparedPictures
                source = pictures.Add(archive.get(), entry, static_cast<std::uint64_t>(info.st_size), info.st_mtime);
            }
            else
            {
                source = whole ? WholeFile::Source(archive.get(), entry.path)
                               : zip_source_file(archive.get(), entry.path.c_str(), 0, 0);
            }
        }
        if (source == nullptr)
        {
            why = "cannot read \"" + entry.name + "\": " + ZipErrorText(zip_get_error(archive.get()));
            return false;
        }
        const zip_int64_t index = zip_file_add(archive.get(), entry.name.c_str(), source, ZIP_FL_ENC_UTF_8);
        if (index < 0)
        {
            zip_source_free(source);
            why = "cannot add \"" + entry.name + "\": " + ZipErrorText(zip_get_error(archive.get()));
            return false;
        }
        if (zip_set_file_compression(archive.get(), static_cast<zip_uint64_t>(index), method, 0) != 0)
        {
            why = "cannot set the compression of \"" + entry.name + "\"";
            return false;
        }
    }
    pictures.Start();

    ProgressState state;
    if (progress)
    {
        state.progress = &progress;
        if (zip_register_progress_callback_with_state(archive.get(), 0.01, OnProgress, nullptr, &state) != 0 ||
            zip_register_cancel_callback_with_state(archive.get(), OnCancel, nullptr, &state) != 0)
        {
            why = "cannot watch the progress";
            return false;
        }
    }
    zip_t* raw = archive.release();
    if (zip_close(raw) != 0)
    {
        why = state.cancelled ? std::string("cancelled") : "cannot write the archive: " + ZipErrorText(zip_get_error(raw));
        zip_discard(raw);
        return false;
    }
    const int written = descriptor.value;

    descriptor.value = -1;
    if (::close(written) != 0)
    {
        why = "cannot write the archive: " + std::string(std::strerror(errno));
        return false;
    }
    return true;
}

} // namespace

bool Zip_Unzip::Zip(const std::wstring& zipFile, const std::wstring& folder)
{
    std::wstring error;
    return Zip(zipFile, folder, error);
}

namespace {

// Writes the entries as the archive under a temporary name beside it and
// renames that over the target when complete.
bool WriteArchive(const std::wstring& zipFile, const std::vector<PackEntry>& entries, std::wstring& error,
                  const Zip_Unzip::Progress& progress)
{
    std::string why;
    std::string temporary;
    try
    {
        const fs::path target = fs::absolute(fs::path(Utf8(zipFile)));
        if (target.filename().empty() || target.filename() == "." || target.filename() == "..")
        {
            error = L"The archive path names no file";
            return false;
        }

        // The archive is written beside the target and renamed over it when complete.
        std::string pattern = (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
        const int descriptor = ::mkstemp(pattern.data());
        if (descriptor < 0)
        {
            error = Wide("Cannot create a file beside the archive: " + std::string(std::strerror(errno)));
            return false;
        }
        temporary = pattern;
        bool written = true;
        if (entries.empty())
            written = WriteEmptyArchive(descriptor);
        if (::close(descriptor) != 0)
            written = false;
        if (!written)
            why = "cannot write the archive";
        else if (!entries.empty())
            written = PackInto(temporary, entries, progress, why);

        if (written)
        {
            // On disk before it takes the old archive's place: a crash then leaves one of the two whole.
            struct stat existing;
            const mode_t mode = ::stat(target.c_str(), &existing) == 0 ? (existing.st_mode & 07777) : 0644;

            if (::chmod(temporary.c_str(), mode) != 0 || !SyncFile(temporary) ||
                ::rename(temporary.c_str(), target.c_str()) != 0)
            {
                why = "cannot replace the archive: " + std::string(std::strerror(errno));
                written = false;
            }
            else
            {
                SyncFile(target.parent_path().string());
            }

        }
        if (!written)
        {
            ::unlink(temporary.c_str());
            error = Wide(why);
            return false;
        }
        error.clear();
        return true;
    }
    catch (const std::exception& e)
    {
        if (!temporary.empty())
            ::unlink(temporary.c_str());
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

bool Zip_Unzip::Unzip(const std::wstring& zipFile, const std::wstring& folder)
{
    std::wstring error;
    return Unzip(zipFile, folder, error);
}

bool Zip_Unzip::Unzip(const std::wstring& zipFile, const std::wstring& folder, std::wstring& error)
{
    return Unzip(zipFile, folder, error, Limits());
}

namespace {

// Creates the unpack folder when missing; says whether it was new or empty,
// so a refused archive can leave it as it was.
bool PrepareTarget(const fs::path& root, bool& created, bool& wasEmpty, std::wstring& error)
{
    boost::system::error_code code;
    created = false;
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

} // namespace

bool Zip_Unzip::Unzip(const std::wstring& zipFile, const std::wstring& folder, std::wstring& error,
                      const Limits& limits)
{
    try
    {
        const fs::path root = fs::absolute(fs::path(Utf8(folder)));
        bool created = false;
        bool wasEmpty = false;
        if (!PrepareTarget(root, created, wasEmpty, error))
            return false;

        std::string why;
        if (!UnzipInto(Utf8(zipFile), root.string(), limits, why))
        {
            // Nothing of a refused archive stays where the caller looks for it.
            if (wasEmpty)
                ClearFolder(root, created);
            error = Wide(why);
            return false;
        }
        error.clear();
        return true;
    }
    catch (const std::exception& e)
    {
        error = Wide(e.what());
        return false;
    }
}

bool Zip_Unzip::Read(const std::wstring& zipFile, const std::wstring& folder, const KeepInMemory& keep,
                     std::vector<MemoryEntry>& entries, std::wstring& error)
{
    return Read(zipFile, folder, keep, entries, error, Limits());
}

bool Zip_Unzip::Read(const std::wstring& zipFile, const std::wstring& folder, const KeepInMemory& keep,
                     std::vector<MemoryEntry>& entries, std::wstring& error, const Limits& limits)
{
    const Place place = [&keep](const std::string& name) {
        return keep && keep(name) ? Placement::Memory : Placement::Disk;
    };
    return Read(zipFile, folder, place, entries, error, limits);
}

bool Zip_Unzip::Read(const std::wstring& zipFile, const std::wstring& folder, const Place& place,
                     std::vector<MemoryEntry>& entries, std::wstring& error)
{
    return Read(zipFile, folder, place, entries, error, Limits());
}

// ------------------------------------------------------------------ unpacking on other threads

struct Zip_Unzip::Unpacking::State
{
    CheckedArchive checked;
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
    const auto past = std::lower_bound(first, m_state->entries.end(), end,
                                       [](const FileEntry& entry, const std::string& key) { return entry.relative < key; });
    m_state->group.RunPendingUnlessIdle();
    return m_state->written->WaitFor(static_cast<std::size_t>(past - m_state->entries.begin()));
}

bool Zip_Unzip::Unpacking::Finish(std::wstring& error)
{
    m_state->group.Wait();
    if (!m_state->result)
        error = Wide(m_state->why);
    return m_state->result;
}

namespace {

// Checks the archive and reads its parts for memory; the files for the disk
// are left in onDisk. False with the reason when the archive is refused.
// emptyRoot: root was empty, and is emptied again when the archive is
// refused, so its folders may be made while the parts are read.
bool ReadChecked(const std::wstring& zipFile, const fs::path& root, const Zip_Unzip::Place& place,
                 const Zip_Unzip::Limits& limits, CheckedArchive& checked, std::vector<Zip_Unzip::MemoryEntry>& entries,
                 std::vector<FileEntry>& onDisk, std::string& why, bool emptyRoot = false)
{
    using Placement = Zip_Unzip::Placement;
    if (!OpenChecked(Utf8(zipFile), limits, checked, why))
        return false;
    std::vector<FileEntry> inMemory;
    std::uint64_t memory = 0;
    for (FileEntry& entry : InArchiveOrder(checked.files))
    {
        const Placement placement = place ? place(entry.relative) : Placement::Disk;
        if (placement == Placement::Memory || placement == Placement::MemoryAndDisk)
        {
            memory += entry.size;
            inMemory.push_back(entry);
        }
        if (placement == Placement::Disk || placement == Placement::MemoryAndDisk)
            onDisk.push_back(std::move(entry));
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
    return ReadIntoMemory(checked.archive.get(), checked.file, inMemory, entries, why) &&
           CreateFolders(checked.folders, root.string(), why);
}

} // namespace

bool Zip_Unzip::Read(const std::wstring& zipFile, const std::wstring& folder, const Place& place,
                     std::vector<MemoryEntry>& entries, std::wstring& error, std::unique_ptr<Unpacking>& unpacking)
{
    entries.clear();
    unpacking.reset();
    try
    {
        const fs::path root = fs::absolute(fs::path(Utf8(folder)));
        bool created = false;
        bool wasEmpty = false;
        if (!PrepareTarget(root, created, wasEmpty, error))
            return false;
        std::unique_ptr<Unpacking::State> state(new Unpacking::State);
        std::string why;
        if (!ReadChecked(zipFile, root, place, Limits(), state->checked, entries, state->entries, why, wasEmpty))
        {
            entries.clear();
            if (wasEmpty)
                ClearFolder(root, created);
            error = Wide(why);
            return false;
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
        state->root = root.string();
        state->written.reset(new Written(files.size()));
        Unpacking::State* running = state.get();
        state->group.Run([running] {
            try
            {
                running->result =
                    ExtractFiles(running->checked.archive.get(), running->entries, running->root, running->why,
                                 running->failure, running->written.get(), running->checked.file);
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
        const fs::path root = fs::absolute(fs::path(Utf8(folder)));
        bool created = false;
        bool wasEmpty = false;
        if (!PrepareTarget(root, created, wasEmpty, error))
            return false;

        std::string why;
        CheckedArchive checked;
        std::vector<FileEntry> onDisk;
        Failure failure;
        const bool read = ReadChecked(zipFile, root, place, limits, checked, entries, onDisk, why) &&
                          ExtractFiles(checked.archive.get(), onDisk, root.string(), why, failure);
        if (!read)
        {
            entries.clear();
            if (wasEmpty)
                ClearFolder(root, created);
            error = Wide(why);
            return false;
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

bool Zip_Unzip::Write(const std::wstring& zipFile, const std::vector<Part>& parts, std::wstring& error,
                      const Progress& progress)
{
    std::vector<PackEntry> entries;
    entries.reserve(parts.size());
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
        if (part.file.empty() && part.sourceArchive.empty() && !part.sourceBytes && !part.sourceOpened)
            entry.data = &part.data;
        entry.path = Utf8(part.file);
        entry.sourceArchive = Utf8(part.sourceArchive);
        entry.sourceBytes = part.sourceBytes.get();
        entry.sourceOpened = part.sourceOpened ? part.sourceOpened->archive : nullptr;
        entry.sourceEntry = part.sourceEntry;
        entries.push_back(std::move(entry));
    }
    return WriteArchive(zipFile, entries, error, progress);
}

bool Zip_Unzip::Deflate(const std::vector<MemoryEntry>& entries, std::string& archive, std::wstring& error)
{
    archive.clear();
    zip_error_t failure;
    zip_error_init(&failure);
    zip_source_t* buffer = nullptr;
    zip_t* writer = CreateInMemory(buffer, &failure); // the buffer outlives the writer, to be read back
    if (writer == nullptr)
    {
        error = Wide("cannot compress: " + ZipErrorText(&failure));
        zip_error_fini(&failure);
        if (buffer != nullptr)
            zip_source_free(buffer);
        return false;
    }
    zip_error_fini(&failure);
    std::string why;
    for (const MemoryEntry& entry : entries)
    {
        zip_source_t* source = zip_source_buffer(writer, entry.data.data(), entry.data.size(), 0);
        const zip_int64_t index = source == nullptr ? -1 : zip_file_add(writer, entry.name.c_str(), source, ZIP_FL_ENC_UTF_8);
        if (index < 0 ||
            zip_set_file_compression(writer, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, kDeflateLevel) != 0)
        {
            if (source != nullptr && index < 0)
                zip_source_free(source);
            why = "cannot compress \"" + entry.name + "\": " + ZipErrorText(zip_get_error(writer));
            break;
        }
    }
    if (why.empty() && zip_close(writer) != 0)
        why = "cannot compress: " + ZipErrorText(zip_get_error(writer));
    else if (why.empty())
        writer = nullptr; // closed
    if (writer != nullptr)
        zip_discard(writer);

    // The compressed archive, read back out of its buffer.
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (why.empty() && (zip_source_stat(buffer, &stat) != 0 || (stat.valid & ZIP_STAT_SIZE) == 0 ||
                        zip_source_open(buffer) != 0))
        why = "cannot compress: the archive cannot be read back";
    else if (why.empty())
    {
        archive.resize(static_cast<std::size_t>(stat.size));
        std::size_t done = 0;
        while (done < archive.size())
        {
            const zip_int64_t read = zip_source_read(buffer, &archive[done], archive.size() - done);
            if (read <= 0)
                break;
            done += static_cast<std::size_t>(read);
        }
        zip_source_close(buffer);
        if (done != archive.size())
            why = "cannot compress: the archive cannot be read back";
    }
    zip_source_free(buffer);
    if (!why.empty())
    {
        archive.clear();
        error = Wide(why);
        return false;
    }
    return true;
}

std::shared_ptr<Zip_Unzip::Opened> Zip_Unzip::DeflateAndOpen(const std::vector<MemoryEntry>& entries,
                                                             std::wstring& error)
{
    auto opened = std::make_shared<Opened>();
    if (!Deflate(entries, opened->bytes, error))
        return nullptr;
    opened->archive = OpenInMemory(opened->bytes);
    if (opened->archive == nullptr)
    {
        error = L"cannot compress: the archive cannot be read back";
        return nullptr;
    }
    return opened;
}
