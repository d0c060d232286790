// Writing an archive's headers and bytes straight into the file.
#include "Zip_UnzipDirectWriter.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <libdeflate.h>
#include <zlib.h>

#include "Zip_UnzipPreparedPictures.h"

namespace zip_unzip {

namespace {

constexpr std::uint16_t kUtf8Flag = 0x0800;
// Made by Unix, as libzip marks it; files readable and writable (as the
// umask allows), folders also searchable.
constexpr std::uint16_t kMadeBy = (3u << 8) | 63u;
constexpr std::uint32_t kFileAttributes = 0100666u << 16;
constexpr std::uint32_t kFolderAttributes = (040777u << 16) | 0x10u;
// Bytes a worker gathers before it writes them, and the piece a copy reads at once.
constexpr std::size_t kGatherBytes = 1u << 20;
// Entries a worker takes at once are about this many bytes, so workers end together.
constexpr std::uint64_t kShareBytes = 8u << 20;
// Inflated bytes a copy's check holds at once.
constexpr std::size_t kCheckBytes = 256u << 10;
// A local header's room for extra fields read with it; more takes a second read.
constexpr std::size_t kLocalExtraRoom = 64;

void Put16(std::string& out, std::uint32_t value)
{
    out.push_back(static_cast<char>(value & 0xff));
    out.push_back(static_cast<char>((value >> 8) & 0xff));
}

void Put32(std::string& out, std::uint32_t value)
{
    Put16(out, value & 0xffff);
    Put16(out, value >> 16);
}

void Put64(std::string& out, std::uint64_t value)
{
    Put32(out, static_cast<std::uint32_t>(value));
    Put32(out, static_cast<std::uint32_t>(value >> 32));
}

// The DOS time and date of moments in local time, as zip readers show them
// (1980 at the earliest); the last one kept, as most entries share it.
class DosClock
{
public:
    void Convert(std::time_t moment, std::uint16_t& time, std::uint16_t& date)
    {
        if (!m_known || moment != m_moment)
        {
            std::tm local{};
            if (::localtime_r(&moment, &local) == nullptr || local.tm_year < 80)
            {
                m_time = 0;
                m_date = (1u << 5) | 1u;
            }
            else
            {
                m_time = static_cast<std::uint16_t>((local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2));
                m_date =
                    static_cast<std::uint16_t>(((local.tm_year - 80) << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday);
            }
            m_moment = moment;
            m_known = true;
        }
        time = m_time;
        date = m_date;
    }

private:
    bool m_known = false;
    std::time_t m_moment = 0;
    std::uint16_t m_time = 0;
    std::uint16_t m_date = 0;
};

// One entry as written: its header fields and where its bytes come from.
struct Record
{
    const PackEntry* entry = nullptr;
    std::uint16_t method = ZIP_CM_STORE;
    std::uint32_t crc = 0;
    std::uint64_t size = 0;
    std::uint64_t compressed = 0;
    std::uint16_t time = 0; // modified, in DOS form
    std::uint16_t date = 0;
    std::uint64_t offset = 0; // of the local header
    // The bytes in memory: deflated ahead, prepared here, or read through
    // libzip (checked before they are written when checked is set).
    const char* bytes = nullptr;
    std::shared_ptr<const Zip_Unzip::Deflated> prepared;
    std::string read;
    bool checked = false;
    // Or the kept archive's entry, copied from where it lies in its file and checked on the way.
    int sourceFile = -1;
    const LayoutEntry* source = nullptr;
    // Or a kept entry's content, to deflate (it was compressed another way).
    std::string plain;

    bool LocalZip64() const { return size >= kNo32 || compressed >= kNo32; }
    std::uint64_t HeaderSize() const { return 30 + entry->name.size() + (LocalZip64() ? 20 : 0); }
    std::uint16_t Flags() const
    {
        const std::string& name = entry->name;
        return std::any_of(name.begin(), name.end(), [](char c) { return (c & 0x80) != 0; }) ? kUtf8Flag : 0;
    }
    std::uint16_t Needed(bool zip64) const { return zip64 ? 45 : 20; }

    void LocalHeader(std::string& out) const
    {
        const bool zip64 = LocalZip64();
        Put32(out, kLocalSignature);
        Put16(out, Needed(zip64));
        Put16(out, Flags());
        Put16(out, method);
        Put16(out, time);
        Put16(out, date);
        Put32(out, crc);
        Put32(out, zip64 ? kNo32 : compressed);
        Put32(out, zip64 ? kNo32 : size);
        Put16(out, static_cast<std::uint32_t>(entry->name.size()));
        Put16(out, zip64 ? 20 : 0);
        out += entry->name;
        if (zip64)
        {
            Put16(out, 1);
            Put16(out, 16);
            Put64(out, size);
            Put64(out, compressed);
        }
    }

    void CentralHeader(std::string& out) const
    {
        std::string extra;
        if (size >= kNo32)
            Put64(extra, size);
        if (compressed >= kNo32)
            Put64(extra, compressed);
        if (offset >= kNo32)
            Put64(extra, offset);
        Put32(out, kCentralSignature);
        Put16(out, kMadeBy);
        Put16(out, Needed(!extra.empty()));
        Put16(out, Flags());
        Put16(out, method);
        Put16(out, time);
        Put16(out, date);
        Put32(out, crc);
        Put32(out, static_cast<std::uint32_t>(std::min(compressed, kNo32)));
        Put32(out, static_cast<std::uint32_t>(std::min(size, kNo32)));
        Put16(out, static_cast<std::uint32_t>(entry->name.size()));
        Put16(out, extra.empty() ? 0 : static_cast<std::uint32_t>(4 + extra.size()));
        Put16(out, 0); // comment
        Put16(out, 0); // disk
        Put16(out, 0); // internal attributes
        Put32(out, entry->folder ? kFolderAttributes : kFileAttributes);
        Put32(out, static_cast<std::uint32_t>(std::min(offset, kNo32)));
        out += entry->name;
        if (!extra.empty())
        {
            Put16(out, 1);
            Put16(out, static_cast<std::uint32_t>(extra.size()));
            out += extra;
        }
    }
};

// Exactly size bytes of the entry, read through libzip: as stored with ZIP_FL_COMPRESSED (a stored
// one's checksum checked), else its content (inflated and checked).
bool ReadThroughLibzip(zip_t* archive, zip_uint64_t index, zip_flags_t flags, std::uint64_t size, std::string& bytes)
{
    std::unique_ptr<zip_file_t, FileCloser> file(zip_fopen_index(archive, index, flags));
    if (!file)
        return false;
    bytes.resize(static_cast<std::size_t>(size));
    for (std::size_t done = 0; done < bytes.size();)
    {
        const zip_int64_t read = zip_fread(file.get(), &bytes[done], bytes.size() - done);
        if (read <= 0)
            return false;
        done += static_cast<std::size_t>(read);
    }
    char after = 0;
    return zip_fread(file.get(), &after, 1) == 0;
}

// Fills in a copied entry from its kept archive: its fields as the load read
// them, and where its bytes lie (or, when only libzip read the directory,
// its bytes). An entry compressed neither stored nor deflated is read whole
// and left to deflate (deflate set).
bool DescribeKept(const PackEntry& entry, Record& record, std::time_t& modified, bool& deflate, std::string& why)
{
    deflate = false;
    zip_stat_t stat;
    zip_stat_init(&stat);
    const zip_uint64_t index = static_cast<zip_uint64_t>(entry.sourceIndex);
    const zip_uint64_t needed = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_CRC | ZIP_STAT_COMP_METHOD;
    if (entry.sourceIndex < 0 || zip_stat_index(entry.sourceOpened, index, 0, &stat) != 0
        || (stat.valid & needed) != needed)
    {
        why = "cannot find \"" + entry.sourceEntry + "\" in the loaded archive";
        return false;
    }
    const LayoutEntry* layout = entry.sourceKept->Layout(index);
    record.method = layout != nullptr ? layout->method : stat.comp_method;
    record.crc = layout != nullptr ? layout->crc : stat.crc;
    record.size = layout != nullptr ? layout->size : stat.size;
    record.compressed = layout != nullptr ? layout->compressed : stat.comp_size;
    if ((stat.valid & ZIP_STAT_MTIME) != 0)
        modified = stat.mtime;
    if (record.method == ZIP_CM_STORE && record.size != record.compressed)
    {
        why = "entry \"" + entry.sourceEntry + "\" of the loaded archive is damaged";
        return false;
    }
    if (record.method != ZIP_CM_STORE && record.method != ZIP_CM_DEFLATE)
    {
        deflate = true;
        if (ReadThroughLibzip(entry.sourceOpened, index, 0, record.size, record.plain))
            return true;
    }
    else if (layout != nullptr)
    {
        record.source = layout;
        record.sourceFile = entry.sourceKept->Descriptor();
        if (record.sourceFile >= 0)
            return true;
    }
    else if (ReadThroughLibzip(entry.sourceOpened, index, ZIP_FL_COMPRESSED, record.compressed, record.read))
    {
        record.bytes = record.read.data();
        record.checked = true;
        return true;
    }
    why = "cannot read \"" + entry.sourceEntry
          + "\" of the loaded archive: " + ZipErrorText(zip_get_error(entry.sourceOpened));
    return false;
}

// Checks an entry's bytes as stored, fed in order, against its checksum and
// size; a deflated entry's are inflated (a piece at a time) for that.
class EntryCheck
{
public:
    EntryCheck() = default;
    ~EntryCheck()
    {
        if (m_inflating)
            inflateEnd(&m_stream);
    }
    EntryCheck(const EntryCheck&) = delete;
    EntryCheck& operator=(const EntryCheck&) = delete;

    void Start(std::uint16_t method)
    {
        m_method = method;
        m_crc = 0;
        m_size = 0;
        m_fed = 0;
        m_ended = false;
        m_failed = false;
        if (method != ZIP_CM_DEFLATE)
            return;
        if (m_inflating)
            m_failed = inflateReset(&m_stream) != Z_OK;
        else
            m_failed = !(m_inflating = inflateInit2(&m_stream, -MAX_WBITS) == Z_OK);
    }

    void Feed(const unsigned char* bytes, std::size_t size)
    {
        m_fed += size;
        if (m_failed)
            return;
        if (m_method != ZIP_CM_DEFLATE)
        {
            m_crc = libdeflate_crc32(m_crc, bytes, size);
            m_size += size;
            return;
        }
        if (m_ended)
        {
            m_failed = size > 0; // bytes after the end of the deflated data
            return;
        }
        if (m_out.size() < kCheckBytes)
            m_out.resize(kCheckBytes);
        m_stream.next_in = const_cast<Bytef*>(bytes);
        m_stream.avail_in = static_cast<uInt>(size);
        do
        {
            m_stream.next_out = m_out.data();
            m_stream.avail_out = static_cast<uInt>(m_out.size());
            const int result = inflate(&m_stream, Z_NO_FLUSH);
            const std::size_t produced = m_out.size() - m_stream.avail_out;
            m_crc = libdeflate_crc32(m_crc, m_out.data(), produced);
            m_size += produced;
            if (result == Z_STREAM_END)
                m_ended = true;
            else if (result != Z_OK && !(result == Z_BUF_ERROR && produced == 0))
                m_failed = true;
            else if (produced == 0 && m_stream.avail_in == 0)
                break;
        } while (!m_ended && !m_failed && (m_stream.avail_in > 0 || m_stream.avail_out == 0));
        if (m_ended && m_stream.avail_in > 0)
            m_failed = true;
    }

    // Whether the bytes fed hold what the checksum and size say (and, deflated, end where the data ends).
    bool Holds(std::uint32_t crc, std::uint64_t size) const
    {
        // Some writers give an empty file no deflated bytes at all.
        const bool empty = m_fed == 0 && size == 0;
        return !m_failed && (m_method != ZIP_CM_DEFLATE || m_ended || empty) && m_crc == crc && m_size == size;
    }

private:
    std::uint16_t m_method = ZIP_CM_STORE;
    std::uint32_t m_crc = 0;
    std::uint64_t m_size = 0; // inflated
    std::uint64_t m_fed = 0;
    bool m_ended = false;
    bool m_failed = false;
    bool m_inflating = false;
    z_stream m_stream{};
    std::vector<unsigned char> m_out;
};

// Deflates a file or bytes in memory, or wraps a picture in stored blocks.
bool Prepare(const PackEntry& entry, Zip_Unzip::Deflater& deflater, Record& record, std::string& why)
{
    record.method = ZIP_CM_DEFLATE;
    if (entry.sourceKept != nullptr)
    {
        record.prepared = deflater.Deflate(record.plain);
        std::string().swap(record.plain);
        if (record.prepared == nullptr)
            why = "cannot compress \"" + entry.name + "\": out of memory";
        else if (record.prepared->crc != record.crc || record.prepared->size != record.size)
            why = "entry \"" + entry.sourceEntry + "\" of the loaded archive is damaged: its checksum does not match";
        return why.empty();
    }
    if (IsPicture(entry.name))
    {
        auto wrapped = std::make_shared<Zip_Unzip::Deflated>();
        uLong crc = 0;
        const int error = PreparedPictures::Prepare(entry, wrapped->bytes, wrapped->size, crc);
        if (error != 0)
        {
            why = "cannot read \"" + entry.name + "\": " + std::strerror(error);
            return false;
        }
        wrapped->crc = static_cast<std::uint32_t>(crc);
        record.prepared = std::move(wrapped);
    }
    else
    {
        std::string content;
        if (entry.data == nullptr && !ReadFileWhole(entry.path, content))
        {
            why = "cannot read \"" + entry.name + "\": " + std::strerror(errno != 0 ? errno : EIO);
            return false;
        }
        record.prepared = deflater.Deflate(entry.data != nullptr ? *entry.data : content);
        if (record.prepared == nullptr)
        {
            why = "cannot compress \"" + entry.name + "\": out of memory";
            return false;
        }
    }
    return true;
}

// Writes a run of records at their offsets, gathering headers and small
// entries into one write; copies are checked on the way. Without a file
// (descriptor -1) it only checks the copies.
class RunWriter
{
public:
    RunWriter(int descriptor, Failure& failure)
        : m_descriptor(descriptor), m_failure(failure),
          // Only checking, a worker holds little: a load checks its kept pictures on every pool thread.
          m_pieceBytes(descriptor < 0 ? kCheckBytes : kGatherBytes)
    {
        if (descriptor >= 0)
            m_gathered.reserve(kGatherBytes + 4096);
    }

    bool Write(const Record& record)
    {
        if (m_gathered.empty())
            m_start = record.offset;
        record.LocalHeader(m_gathered);
        const std::uint64_t dataOffset = record.offset + record.HeaderSize();
        if (record.bytes != nullptr || record.prepared != nullptr)
        {
            const char* bytes = record.bytes != nullptr ? record.bytes : record.prepared->bytes.data();
            if (record.checked && !CheckInMemory(record, bytes))
                return false;
            if (m_gathered.size() + record.compressed <= kGatherBytes)
                m_gathered.append(bytes, static_cast<std::size_t>(record.compressed));
            else if (!Flush() || !Put(bytes, static_cast<std::size_t>(record.compressed), dataOffset, record))
                return false;
        }
        else if (record.source != nullptr && (!Flush() || !Copy(record, dataOffset)))
        {
            return false;
        }
        return m_gathered.size() < kGatherBytes || Flush();
    }

    bool Flush()
    {
        if (m_gathered.empty())
            return true;
        const bool written =
            m_descriptor < 0 || KV_File::WriteAllAt(m_descriptor, m_gathered.data(), m_gathered.size(), m_start);
        if (!written)
            m_failure.Set(std::string("cannot write the archive: ") + std::strerror(errno));
        m_gathered.clear();
        return written;
    }

private:
    bool Put(const char* bytes, std::size_t size, std::uint64_t offset, const Record& record)
    {
        if (m_descriptor < 0 || KV_File::WriteAllAt(m_descriptor, bytes, size, offset))
            return true;
        m_failure.Set("cannot write \"" + record.entry->name + "\": " + std::strerror(errno));
        return false;
    }

    bool Damaged(const Record& record)
    {
        m_failure.Set("entry \"" + record.entry->sourceEntry
                      + "\" of the loaded archive is damaged: its checksum does not match");
        return false;
    }

    bool CheckInMemory(const Record& record, const char* bytes)
    {
        m_check.Start(record.method);
        m_check.Feed(reinterpret_cast<const unsigned char*>(bytes), static_cast<std::size_t>(record.compressed));
        return m_check.Holds(record.crc, record.size) || Damaged(record);
    }

    // Where the copied entry's bytes begin in its file, after a local
    // header that must be the entry's own.
    bool Locate(const Record& record, std::uint64_t& from)
    {
        const LayoutEntry& source = *record.source;
        std::size_t needed = 30 + source.name.size() + kLocalExtraRoom;
        std::string why;
        for (int read = 0; read < 2; ++read)
        {
            m_header.resize(needed);
            std::size_t got = 0;
            while (got < needed)
            {
                const ssize_t piece =
                    ::pread(record.sourceFile, &m_header[got], needed - got, static_cast<off_t>(source.offset + got));
                if (piece < 0 && errno == EINTR)
                    continue;
                if (piece <= 0)
                    break;
                got += static_cast<std::size_t>(piece);
            }
            if (CheckLocalHeader(m_header.data(), got, source, from, needed, why))
                return true;
            if (!why.empty() || needed <= got || got < m_header.size())
                break;
        }
        m_failure.Set(why.empty() ? "entry \"" + record.entry->sourceEntry
                                        + "\" of the loaded archive is damaged: its local header is cut off"
                                  : why);
        return false;
    }

    // Copies the entry's bytes from the kept archive, in pieces, checking them on the way.
    bool Copy(const Record& record, std::uint64_t offset)
    {
        std::uint64_t from = 0;
        if (!Locate(record, from))
            return false;
        if (m_piece.size() < m_pieceBytes)
            m_piece.resize(m_pieceBytes);
        m_check.Start(record.method);
        for (std::uint64_t done = 0; done < record.compressed;)
        {
            const std::size_t size =
                static_cast<std::size_t>(std::min<std::uint64_t>(m_pieceBytes, record.compressed - done));
            if (!KV_File::ReadAt(record.sourceFile, &m_piece[0], size, from + done))
            {
                m_failure.Set("cannot read \"" + record.entry->sourceEntry + "\" of the loaded archive");
                return false;
            }
            m_check.Feed(reinterpret_cast<const unsigned char*>(m_piece.data()), size);
            if (!Put(m_piece.data(), size, offset + done, record))
                return false;
            done += size;
        }
        return m_check.Holds(record.crc, record.size) || Damaged(record);
    }

    int m_descriptor;
    Failure& m_failure;
    const std::size_t m_pieceBytes; // read from a kept archive at once
    std::string m_gathered;
    std::uint64_t m_start = 0;
    std::string m_piece;
    std::vector<unsigned char> m_header;
    EntryCheck m_check;
};

// The central directory and its end (Zip64 records too when the counts or
// offsets need them).
std::string CentralDirectory(const std::vector<Record>& records, std::uint64_t start)
{
    std::string out;
    for (const Record& record : records)
        record.CentralHeader(out);
    const std::uint64_t size = out.size();
    const std::uint64_t count = records.size();
    if (count >= 0xffff || size >= kNo32 || start >= kNo32)
    {
        const std::uint64_t end64 = start + size;
        Put32(out, kEnd64Signature);
        Put64(out, 44);
        Put16(out, kMadeBy);
        Put16(out, 45);
        Put32(out, 0);
        Put32(out, 0);
        Put64(out, count);
        Put64(out, count);
        Put64(out, size);
        Put64(out, start);
        Put32(out, kLocator64Signature);
        Put32(out, 0);
        Put64(out, end64);
        Put32(out, 1);
    }
    Put32(out, kEndSignature);
    Put16(out, 0);
    Put16(out, 0);
    Put16(out, static_cast<std::uint32_t>(std::min<std::uint64_t>(count, 0xffff)));
    Put16(out, static_cast<std::uint32_t>(std::min<std::uint64_t>(count, 0xffff)));
    Put32(out, static_cast<std::uint32_t>(std::min(size, kNo32)));
    Put32(out, static_cast<std::uint32_t>(std::min(start, kNo32)));
    Put16(out, 0);
    return out;
}

// Runs work(state, i) for every i below count on the pool's threads and this
// one, each with a state of its own from make(); this thread reports after
// each of its own (and once more at the end). False when the progress asked
// to stop or a work failed.
template <typename Make, typename Work>
bool RunAll(std::size_t count, const Make& make, const Work& work, Failure& failure,
            const std::function<void(bool last)>& report)
{
    std::atomic<std::size_t> next{0};
    const std::thread::id caller = std::this_thread::get_id();
    const unsigned ways =
        static_cast<unsigned>(std::min<std::size_t>(KV_WorkPool::Shared().Size(), std::max<std::size_t>(count, 1)));
    KV_WorkPool::RunShared(ways, [&] {
        try
        {
            auto state = make();
            for (std::size_t i = next++; i < count && !failure.IsSet(); i = next++)
            {
                work(*state, i);
                if (std::this_thread::get_id() == caller)
                    report(false);
            }
        }
        catch (const std::exception& e)
        {
            failure.Set(std::string("cannot write the archive: ") + e.what());
        }
    });
    if (!failure.IsSet())
        report(true);
    return !failure.IsSet();
}

} // namespace

bool DirectWriter::Handles(const std::vector<PackEntry>& entries)
{
    for (const PackEntry& entry : entries)
    {
        if (entry.folder || entry.deflated != nullptr || entry.data != nullptr
            || (entry.sourceKept != nullptr && entry.sourceOpened != nullptr))
            continue;
        if (!entry.sourceArchive.empty() || entry.sourceBytes != nullptr || entry.sourceOpened != nullptr)
            return false;
        struct stat info;
        if (::stat(entry.path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)
            || static_cast<std::uint64_t>(info.st_size) > kWholeFileBytes)
            return false;
    }
    return true;
}

bool DirectWriter::CheckCopies(const std::vector<PackEntry>& entries, std::string& why)
{
    std::vector<std::size_t> copies;
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (entries[i].sourceKept != nullptr && entries[i].sourceOpened != nullptr)
            copies.push_back(i);
    // In place: a record's bytes may point into its own text.
    std::vector<Record> records(copies.size());
    for (std::size_t i = 0; i < copies.size(); ++i)
    {
        Record& record = records[i];
        record.entry = &entries[copies[i]];
        std::time_t modified = 0;
        bool deflate = false;
        if (!DescribeKept(*record.entry, record, modified, deflate, why))
            return false;
        std::string().swap(record.plain); // libzip inflates it and checks it as it deflates it again
    }
    Failure failure;
    const auto checker = [&failure] { return std::unique_ptr<RunWriter>(new RunWriter(-1, failure)); };
    const auto check = [&records](RunWriter& run, std::size_t i) {
        run.Write(records[i]);
        run.Flush();
    };
    if (!RunAll(records.size(), checker, check, failure, [](bool) {}))
    {
        why = failure.Text();
        return false;
    }
    return true;
}

bool DirectWriter::Write(int descriptor, const std::vector<PackEntry>& entries, const Zip_Unzip::Progress& progress,
                         std::string& why)
{
    Failure failure;
    bool cancelled = false;
    std::atomic<std::uint64_t> done{0};
    std::uint64_t total = 0;
    // Preparing counts for the first half, writing for the second.
    const auto reporter = [&](double from) {
        return [&, from](bool last) {
            if (!progress || cancelled)
                return;
            const double part = total == 0 ? 1.0 : static_cast<double>(done.load()) / static_cast<double>(total);
            if (!progress(std::min(from + 0.5 * (last ? 1.0 : part), 1.0)))
            {
                cancelled = true;
                failure.Set("cancelled");
            }
        };
    };

    // What each entry is: fields known, or bytes still to prepare (their
    // size counted for the progress meanwhile).
    std::vector<Record> records(entries.size());
    std::vector<std::size_t> toPrepare;
    DosClock clock;
    const std::time_t now = std::time(nullptr);
    for (std::size_t i = 0; i < entries.size(); ++i)
    {
        const PackEntry& entry = entries[i];
        Record& record = records[i];
        record.entry = &entry;
        std::time_t modified = now;
        if (entry.deflated != nullptr)
        {
            record.method = ZIP_CM_DEFLATE;
            record.crc = entry.deflated->crc;
            record.size = entry.deflated->size;
            record.compressed = entry.deflated->bytes.size();
            record.bytes = entry.deflated->bytes.data();
        }
        else if (entry.sourceKept != nullptr)
        {
            bool deflate = false;
            if (!DescribeKept(entry, record, modified, deflate, why))
                return false;
            if (deflate)
            {
                total += record.size;
                toPrepare.push_back(i);
            }
        }
        else if (!entry.folder)
        {
            struct stat info;
            if (entry.data != nullptr)
                record.size = entry.data->size();
            else if (::stat(entry.path.c_str(), &info) == 0)
            {
                modified = info.st_mtime;
                record.size = static_cast<std::uint64_t>(info.st_size);
            }
            total += record.size;
            toPrepare.push_back(i);
        }
        clock.Convert(modified, record.time, record.date);
    }

    const auto deflater = [] { return std::unique_ptr<Zip_Unzip::Deflater>(new Zip_Unzip::Deflater()); };
    const auto prepare = [&](Zip_Unzip::Deflater& compressor, std::size_t i) {
        Record& record = records[toPrepare[i]];
        std::string reason;
        if (!Prepare(*record.entry, compressor, record, reason))
            failure.Set(reason);
        done += record.size;
    };
    if (!RunAll(toPrepare.size(), deflater, prepare, failure, reporter(0.0)))
    {
        why = failure.Text();
        return false;
    }
    for (std::size_t i : toPrepare)
    {
        Record& record = records[i];
        record.crc = record.prepared->crc;
        record.size = record.prepared->size;
        record.compressed = record.prepared->bytes.size();
    }

    // Every entry's place, then shares of about equal bytes for the workers.
    std::uint64_t offset = 0;
    std::vector<std::size_t> shareStarts;
    std::uint64_t shareBytes = kShareBytes;
    for (std::size_t i = 0; i < records.size(); ++i)
    {
        if (shareBytes >= kShareBytes)
        {
            shareStarts.push_back(i);
            shareBytes = 0;
        }
        records[i].offset = offset;
        const std::uint64_t size = records[i].HeaderSize() + records[i].compressed;
        offset += size;
        shareBytes += size;
    }
    shareStarts.push_back(records.size());
    total = offset;
    done = 0;
    const auto writer = [&] { return std::unique_ptr<RunWriter>(new RunWriter(descriptor, failure)); };
    const auto write = [&](RunWriter& run, std::size_t share) {
        for (std::size_t i = shareStarts[share]; i < shareStarts[share + 1] && !failure.IsSet(); ++i)
            if (run.Write(records[i]))
                done += records[i].HeaderSize() + records[i].compressed;
        run.Flush(); // the next share lies elsewhere
    };
    if (!RunAll(shareStarts.size() - 1, writer, write, failure, reporter(0.5)))
    {
        why = failure.Text();
        return false;
    }
    const std::string directory = CentralDirectory(records, offset);
    if (!KV_File::WriteAllAt(descriptor, directory.data(), directory.size(), offset))
    {
        why = std::string("cannot write the archive: ") + std::strerror(errno);
        return false;
    }
    return true;
}

} // namespace zip_unzip
