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

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <libdeflate.h>

#include "Zip_UnzipPreparedPictures.h"

namespace zip_unzip {

namespace {

constexpr std::uint32_t kLocalSignature = 0x04034b50;
constexpr std::uint32_t kCentralSignature = 0x02014b50;
constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kEnd64Signature = 0x06064b50;
constexpr std::uint32_t kLocator64Signature = 0x07064b50;
constexpr std::uint64_t kNo32 = 0xffffffffu; // a field whose value lies in the Zip64 extra field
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

std::uint32_t Get16(const unsigned char* at) { return at[0] | (at[1] << 8u); }
std::uint32_t Get32(const unsigned char* at) { return Get16(at) | (Get16(at + 2) << 16u); }
std::uint64_t Get64(const unsigned char* at) { return Get32(at) | (std::uint64_t(Get32(at + 4)) << 32u); }

bool ReadAt(int descriptor, void* target, std::size_t size, std::uint64_t offset)
{
    auto* into = static_cast<char*>(target);
    while (size > 0)
    {
        const ssize_t read = ::pread(descriptor, into, size, static_cast<off_t>(offset));
        if (read < 0 && errno == EINTR)
            continue;
        if (read <= 0)
            return false;
        into += read;
        size -= static_cast<std::size_t>(read);
        offset += static_cast<std::uint64_t>(read);
    }
    return true;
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
    // The bytes in memory: deflated ahead, prepared here, or read through libzip.
    const char* bytes = nullptr;
    std::shared_ptr<const Zip_Unzip::Deflated> prepared;
    std::string read;
    // Or where they lie in a kept archive's file; a stored entry's checksum is checked.
    int sourceFile = -1;
    std::uint64_t sourceOffset = 0;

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

// Where the entries of a kept archive's file lie: the local header offsets
// of its central directory, in libzip's order of the entries. Empty when the
// directory is not one this reads (the entries are then read through libzip).
std::vector<std::uint64_t> LocalHeaderOffsets(int descriptor, std::uint64_t count)
{
    std::vector<std::uint64_t> offsets;
    struct stat info;
    if (descriptor < 0 || ::fstat(descriptor, &info) != 0)
        return offsets;
    const std::uint64_t fileSize = static_cast<std::uint64_t>(info.st_size);
    const std::size_t tailSize = static_cast<std::size_t>(std::min<std::uint64_t>(fileSize, 22 + 0xffff));
    std::vector<unsigned char> tail(tailSize);
    if (tailSize < 22 || !ReadAt(descriptor, tail.data(), tailSize, fileSize - tailSize))
        return offsets;
    std::size_t end = tailSize - 22 + 1;
    while (end-- > 0 && Get32(&tail[end]) != kEndSignature)
    {
    }
    if (end == static_cast<std::size_t>(-1))
        return offsets;
    std::uint64_t entries = Get16(&tail[end + 10]);
    std::uint64_t directorySize = Get32(&tail[end + 12]);
    std::uint64_t directoryOffset = Get32(&tail[end + 16]);
    if (end >= 20 && Get32(&tail[end - 20]) == kLocator64Signature)
    {
        unsigned char record[56];
        if (!ReadAt(descriptor, record, sizeof record, Get64(&tail[end - 20 + 8])) || Get32(record) != kEnd64Signature)
            return offsets;
        entries = Get64(record + 32);
        directorySize = Get64(record + 40);
        directoryOffset = Get64(record + 48);
    }
    if (entries != count || directoryOffset > fileSize || directorySize > fileSize - directoryOffset
        || directorySize > (std::uint64_t(1) << 31))
        return offsets;
    std::vector<unsigned char> directory(static_cast<std::size_t>(directorySize));
    if (!ReadAt(descriptor, directory.data(), directory.size(), directoryOffset))
        return offsets;
    std::vector<std::uint64_t> found;
    found.reserve(static_cast<std::size_t>(entries));
    for (std::size_t at = 0; found.size() < entries;)
    {
        if (directory.size() - at < 46 || Get32(&directory[at]) != kCentralSignature)
            return offsets;
        const std::size_t nameLength = Get16(&directory[at + 28]);
        const std::size_t extraLength = Get16(&directory[at + 30]);
        const std::size_t next = at + 46 + nameLength + extraLength + Get16(&directory[at + 32]);
        if (next > directory.size())
            return offsets;
        std::uint64_t offset = Get32(&directory[at + 42]);
        if (offset == kNo32)
        {
            // In the Zip64 extra field, after the sizes that are there too.
            std::size_t skip =
                (Get32(&directory[at + 24]) == kNo32 ? 8 : 0) + (Get32(&directory[at + 20]) == kNo32 ? 8 : 0);
            bool located = false;
            for (std::size_t field = at + 46 + nameLength; field + 4 <= at + 46 + nameLength + extraLength;)
            {
                const std::size_t length = Get16(&directory[field + 2]);
                if (Get16(&directory[field]) == 1 && skip + 8 <= length
                    && field + 4 + length <= at + 46 + nameLength + extraLength)
                {
                    offset = Get64(&directory[field + 4 + skip]);
                    located = true;
                    break;
                }
                field += 4 + length;
            }
            if (!located)
                return offsets;
        }
        found.push_back(offset);
        at = next;
    }
    offsets.swap(found);
    return offsets;
}

// The kept archives' files, each read once for where its entries lie.
class KeptFiles
{
public:
    // Where the entry's bytes start in its archive's file; false when not known.
    bool Locate(const PackEntry& entry, std::uint64_t compressed, int& descriptor, std::uint64_t& offset)
    {
        descriptor = entry.sourceKept->Descriptor();
        auto located = m_offsets.find(entry.sourceKept);
        if (located == m_offsets.end())
            located =
                m_offsets
                    .emplace(entry.sourceKept,
                             LocalHeaderOffsets(descriptor,
                                                static_cast<std::uint64_t>(zip_get_num_entries(entry.sourceOpened, 0))))
                    .first;
        const std::vector<std::uint64_t>& offsets = located->second;
        const auto index = static_cast<std::uint64_t>(entry.sourceIndex);
        struct stat info;
        unsigned char header[30];
        if (index >= offsets.size() || ::fstat(descriptor, &info) != 0
            || !ReadAt(descriptor, header, sizeof header, offsets[index]) || Get32(header) != kLocalSignature)
            return false;
        offset = offsets[index] + 30 + Get16(header + 26) + Get16(header + 28);
        return offset <= static_cast<std::uint64_t>(info.st_size)
               && compressed <= static_cast<std::uint64_t>(info.st_size) - offset;
    }

private:
    std::map<const Zip_Unzip::KeptArchive*, std::vector<std::uint64_t>> m_offsets;
};

// The entry's bytes as stored, read through libzip (which checks a stored one's checksum).
bool ReadThroughLibzip(zip_t* archive, zip_uint64_t index, std::uint64_t size, std::string& bytes)
{
    std::unique_ptr<zip_file_t, FileCloser> file(zip_fopen_index(archive, index, ZIP_FL_COMPRESSED));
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

// Fills in a copied entry from its kept archive: its fields and where its bytes lie.
bool DescribeKept(const PackEntry& entry, KeptFiles& files, Record& record, std::time_t& modified, std::string& why)
{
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
    record.method = stat.comp_method;
    record.crc = stat.crc;
    record.size = stat.size;
    record.compressed = stat.comp_size;
    if ((stat.valid & ZIP_STAT_MTIME) != 0)
        modified = stat.mtime;
    if (stat.comp_method == ZIP_CM_STORE && stat.size != stat.comp_size)
    {
        why = "entry \"" + entry.sourceEntry + "\" of the loaded archive is damaged";
        return false;
    }
    if (files.Locate(entry, record.compressed, record.sourceFile, record.sourceOffset))
        return true;
    record.sourceFile = -1;
    if (!ReadThroughLibzip(entry.sourceOpened, index, record.compressed, record.read))
    {
        why = "cannot read \"" + entry.sourceEntry
              + "\" of the loaded archive: " + ZipErrorText(zip_get_error(entry.sourceOpened));
        return false;
    }
    record.bytes = record.read.data();
    return true;
}

// Deflates a file or bytes in memory, or wraps a picture in stored blocks.
bool Prepare(const PackEntry& entry, Zip_Unzip::Deflater& deflater, Record& record, std::string& why)
{
    record.method = ZIP_CM_DEFLATE;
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
// entries into one write.
class RunWriter
{
public:
    RunWriter(int descriptor, Failure& failure) : m_descriptor(descriptor), m_failure(failure)
    {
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
            if (m_gathered.size() + record.compressed <= kGatherBytes)
                m_gathered.append(bytes, static_cast<std::size_t>(record.compressed));
            else if (!Flush() || !Put(bytes, static_cast<std::size_t>(record.compressed), dataOffset, record))
                return false;
        }
        else if (record.sourceFile >= 0 && (!Flush() || !Copy(record, dataOffset)))
        {
            return false;
        }
        return m_gathered.size() < kGatherBytes || Flush();
    }

    bool Flush()
    {
        if (m_gathered.empty())
            return true;
        const bool written = WriteAllAt(m_descriptor, m_gathered.data(), m_gathered.size(), m_start);
        if (!written)
            m_failure.Set(std::string("cannot write the archive: ") + std::strerror(errno));
        m_gathered.clear();
        return written;
    }

private:
    bool Put(const char* bytes, std::size_t size, std::uint64_t offset, const Record& record)
    {
        if (WriteAllAt(m_descriptor, bytes, size, offset))
            return true;
        m_failure.Set("cannot write \"" + record.entry->name + "\": " + std::strerror(errno));
        return false;
    }

    // Copies the entry's bytes from the kept archive, in pieces.
    bool Copy(const Record& record, std::uint64_t offset)
    {
        if (m_piece.size() < kGatherBytes)
            m_piece.resize(kGatherBytes);
        std::uint32_t crc = 0;
        for (std::uint64_t done = 0; done < record.compressed;)
        {
            const std::size_t size =
                static_cast<std::size_t>(std::min<std::uint64_t>(kGatherBytes, record.compressed - done));
            if (!ReadAt(record.sourceFile, &m_piece[0], size, record.sourceOffset + done))
            {
                m_failure.Set("cannot read \"" + record.entry->sourceEntry + "\" of the loaded archive");
                return false;
            }
            if (record.method == ZIP_CM_STORE)
                crc = libdeflate_crc32(crc, m_piece.data(), size);
            if (!Put(m_piece.data(), size, offset + done, record))
                return false;
            done += size;
        }
        if (record.method == ZIP_CM_STORE && crc != record.crc)
        {
            m_failure.Set("entry \"" + record.entry->sourceEntry
                          + "\" of the loaded archive is damaged: its checksum does not match");
            return false;
        }
        return true;
    }

    int m_descriptor;
    Failure& m_failure;
    std::string m_gathered;
    std::uint64_t m_start = 0;
    std::string m_piece;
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
    KeptFiles kept;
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
            if (!DescribeKept(entry, kept, record, modified, why))
                return false;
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
    if (!WriteAllAt(descriptor, directory.data(), directory.size(), offset))
    {
        why = std::string("cannot write the archive: ") + std::strerror(errno);
        return false;
    }
    return true;
}

} // namespace zip_unzip
