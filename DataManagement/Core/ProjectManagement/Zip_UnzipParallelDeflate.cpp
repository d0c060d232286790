#include "Zip_UnzipParallelDeflate.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <new>

#include <libdeflate.h>

namespace zip_unzip {

namespace {

// zlib's own default level. Left to itself libzip deflates at the best level,
// which takes twice the time for half a percent less on the XML parts.
constexpr zip_uint32_t kDeflateLevel = 6;

// Up to this much content goes into one of a worker's archives in memory.
constexpr std::size_t kBatchBytes = 4u << 20;

} // namespace

bool ParallelDeflate::Run(const std::vector<PackEntry>& entries, const std::vector<std::size_t>& wanted,
                          std::string& why)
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

bool ParallelDeflate::Find(std::size_t entry, zip_t*& archive, zip_uint64_t& index) const
{
    const Location& location = m_located[entry];
    if (location.archive == nullptr)
        return false;
    archive = location.archive;
    index = location.index;
    return true;
}

void ParallelDeflate::Work(const std::vector<PackEntry>& entries, const std::vector<std::size_t>& wanted,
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
        const zip_int64_t index = source == nullptr ? -1 : zip_file_add(writer, std::to_string(at).c_str(), source, 0);
        if (index < 0
            || zip_set_file_compression(writer, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, kDeflateLevel) != 0)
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

} // namespace zip_unzip

using namespace zip_unzip;

namespace {

// libdeflate's level 1 packs the XML parts within a percent of zlib's
// default level, several times faster; level 4 gains a quarter of a percent
// for a third more time, higher levels a percent for twice the time.
constexpr int kWholeLevel = 1;
// Up to this much room for compressed bytes stays with a deflater.
constexpr std::size_t kKeptRoomBytes = 1u << 20;

} // namespace

Zip_Unzip::Deflater::Deflater() : m_compressor(libdeflate_alloc_compressor(kWholeLevel)) {}

Zip_Unzip::Deflater::~Deflater() { libdeflate_free_compressor(m_compressor); }

std::shared_ptr<const Zip_Unzip::Deflated> Zip_Unzip::Deflater::Deflate(const std::string& text)
{
    if (m_compressor == nullptr)
        return nullptr;
    try
    {
        // Compressed into the kept room (for parts of common sizes), then
        // copied at its size.
        std::string once;
        const std::size_t bound = libdeflate_deflate_compress_bound(m_compressor, text.size());
        std::string& room = bound <= kKeptRoomBytes ? m_room : once;
        if (room.size() < bound)
            room.resize(bound);
        const std::size_t size = libdeflate_deflate_compress(m_compressor, text.data(), text.size(), &room[0], bound);
        if (size == 0)
            return nullptr; // the bound leaves room for any input: not reached
        auto deflated = std::make_shared<Deflated>();
        deflated->bytes.assign(room.data(), size);
        deflated->crc = libdeflate_crc32(0, text.data(), text.size());
        deflated->size = text.size();
        return deflated;
    }
    catch (const std::bad_alloc&)
    {
        return nullptr;
    }
}

std::shared_ptr<const Zip_Unzip::Deflated> Zip_Unzip::DeflateWhole(const std::string& text)
{
    return Deflater().Deflate(text);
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
        const zip_int64_t index =
            source == nullptr ? -1 : zip_file_add(writer, entry.name.c_str(), source, ZIP_FL_ENC_UTF_8);
        if (index < 0
            || zip_set_file_compression(writer, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, kDeflateLevel) != 0)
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
    if (why.empty()
        && (zip_source_stat(buffer, &stat) != 0 || (stat.valid & ZIP_STAT_SIZE) == 0 || zip_source_open(buffer) != 0))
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
