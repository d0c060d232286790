/*
 * Prepares pictures ahead of libzip's writing thread. Add registers each picture as a job and
 * gives libzip a function source whose callback, Call, answers from that job. Start launches
 * workers that take jobs in order under one mutex, checksum each picture and wrap it in stored
 * deflate blocks, keeping taken but unreleased bytes under a window. Stat or open waits for the
 * job, preparing it here if no worker took it. Close or free releases the job, which may restart a
 * worker.
 */
#include "Zip_UnzipPreparedPictures.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

namespace zip_unzip {

zip_source_t* PreparedPictures::Add(zip_t* archive, const PackEntry& entry, std::uint64_t size, time_t modified)
{
    m_jobs.emplace_back();
    Job& job = m_jobs.back();
    job.entry = &entry;
    job.expected = size;
    job.modified = modified;
    // The state names its job by position in m_jobs; Call finds owner and job through it, and FREE
    // deletes it.
    auto* state = new SourceState{this, m_jobs.size() - 1, 0, {}};
    zip_error_init(&state->error);
    zip_source_t* source = zip_source_function(archive, &PreparedPictures::Call, state);
    // No source was made, so the state and the job just added are undone.
    if (source == nullptr)
    {
        zip_error_fini(&state->error);
        delete state;
        m_jobs.pop_back();
    }
    return source;
}

void PreparedPictures::Start()
{
    if (m_jobs.empty())
        return;
    // At most kWorkers and never more than the jobs: 10 pictures start 4 workers, 2 start 2.
    // m_active lets Release tell when one has ended.
    m_workers = static_cast<unsigned>(std::min<std::size_t>(kWorkers, m_jobs.size()));
    m_active = m_workers;
    for (unsigned i = 0; i < m_workers; ++i)
        m_group.Run([this] { Work(); });
}

void PreparedPictures::Stop()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    // m_group, the last member, waits for the workers running.
}

void PreparedPictures::Work()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // The window is checked before each take, so it can be overshot by one picture: with 6 MB
    // pictures a worker takes three (0, 6, 12 MB ahead), reaching 18 MB, then ends.
    while (!m_stop && m_next < m_jobs.size() && m_ahead < kWindowBytes)
        PrepareNext(lock);
    --m_active;
}

void PreparedPictures::PrepareNext(std::unique_lock<std::mutex>& lock)
{
    Job& job = m_jobs[m_next++];
    // Counted at the size given to Add, before the read, so other workers see the room as taken
    // while this one works without the lock.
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

int PreparedPictures::Prepare(const PackEntry& entry, std::string& wrapped, std::uint64_t& size, uLong& crc)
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
        // Negative window bits give raw deflate with no zlib header or trailer, as a zip entry
        // holds it; level 0 writes stored blocks.
        if (deflateInit2(&stream, 0, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            return ENOMEM;
        // The bound leaves room for every block header, so one Z_FINISH call must end the stream;
        // anything else becomes EIO.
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

int PreparedPictures::Wait(std::size_t index)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    Job& job = m_jobs[index];
    // Jobs up to this one that no worker took are prepared here in order, so nothing waits for a
    // worker that ended on a full window.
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

void PreparedPictures::Release(std::size_t index)
{
    // Swapped out under the lock and destroyed after it, so freeing a large picture does not hold
    // up the workers.
    std::string written; // freed after the lock
    bool start = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        Job& job = m_jobs[index];
        // CLOSE and FREE both release; only the first call for a ready job counts, so the window
        // is credited once.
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

zip_int64_t PreparedPictures::Call(void* data, void* argument, zip_uint64_t length, zip_source_cmd_t command)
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
        // Method deflate with compressed size and checksum given lets libzip copy the wrapped
        // bytes as they are.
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
        // A released job's bytes are gone, so opening it again fails.
        if (job.released)
        {
            zip_error_set(&state->error, ZIP_ER_INTERNAL, 0);
            return -1;
        }
        return 0;
    case ZIP_SOURCE_READ:
    {
        // The position is per source and reset by OPEN; once it reaches the end, reads return 0.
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

} // namespace zip_unzip
