/*
 * Takes the archive bytes libzip writes through its source callbacks and keeps them in a memory
 * buffer. Each full buffer goes to a writer thread, and a second thread calls fdatasync after
 * every kBuffersPerSync chunks. Call and Do route libzip's commands. Write fills the buffer, and
 * Flush queues it in m_chunks under m_mutex. COMMIT_WRITE flushes, drains and stops the syncer. If
 * no writer thread starts, FlushHere writes on libzip's thread instead. The first write error is
 * kept in m_failed and m_failure and reported as ZIP_ER_WRITE by the next Flush or Drain.
 */
#include "Zip_UnzipBufferedTarget.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>

#include <fcntl.h>
#include <unistd.h>

namespace zip_unzip {

// The syncer stops first. m_stop then ends WriteOut at its next wait, so chunks still queued are
// not written; only COMMIT_WRITE's Drain makes sure they reach the file.
BufferedTarget::~BufferedTarget()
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

// state is the this pointer that Source registered.
zip_int64_t BufferedTarget::Call(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command)
{
    return static_cast<BufferedTarget*>(state)->Do(data, length, command);
}

zip_int64_t BufferedTarget::Do(void* data, zip_uint64_t length, zip_source_cmd_t command)
{
    switch (command)
    {
    case ZIP_SOURCE_SUPPORTS:
        return ZIP_SOURCE_SUPPORTS_WRITABLE;
    // Only the size is marked valid, and it is zero, so libzip starts from an empty archive.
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
            // A second BEGIN_WRITE reuses a running writer. If starting it throws, m_writeHere
            // sends every later flush through FlushHere.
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
        // Example: m_end 5000 with SEEK_END and offset -22 gives position 4978. A total below zero
        // is rejected with ZIP_ER_INVAL.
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
        // Drain runs only if Flush succeeded. It waits for the writer to finish every queued
        // chunk, including the last partial buffer.
        const bool written = Flush() && Drain();
        StopSyncing(); // the caller closes the file next
        return written ? 0 : -1;
    }
    default:
        zip_error_set(&m_error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
}

// A position outside the buffered range flushes first, and the buffer restarts at m_position.
bool BufferedTarget::Write(const char* data, std::size_t size)
{
    // The buffer holds the bytes from m_bufferStart on, without gaps.
    if ((m_position < m_bufferStart || m_position > m_bufferStart + m_buffer.size()) && !Flush())
        return false;
    if (m_buffer.empty())
    {
        m_bufferStart = m_position;
        // The extra room lets the write that crosses kFlushBytes append without reallocating.
        m_buffer.reserve(kFlushBytes + (64u << 10));
    }
    // Over bytes already buffered (a header written again), then appended.
    const std::size_t offset = static_cast<std::size_t>(m_position - m_bufferStart);
    // Example: 300 bytes buffered from offset 1000, and libzip writes 30 bytes at 1290. Then
    // offset is 290, over is 10 (overwritten in place), and 20 bytes are appended.
    const std::size_t over = std::min(size, m_buffer.size() - offset);
    std::memcpy(&m_buffer[offset], data, over);
    m_buffer.append(data + over, size - over);
    m_position += size;
    m_end = std::max(m_end, m_position);
    return m_buffer.size() < kFlushBytes || Flush();
}

bool BufferedTarget::Flush()
{
    if (m_writeHere)
        return FlushHere();
    std::unique_lock<std::mutex> lock(m_mutex);
    if (!m_buffer.empty())
    {
        // A buffer written out is used again: a new one costs a page fault per page.
        m_changed.wait(lock, [this] {
            // Waits until fewer than kBuffersAhead chunks are queued and a spare exists or fewer
            // than kBuffersAhead+2 buffers are allocated. That caps memory at about six buffers,
            // unless a write has already failed.
            return (m_chunks.size() < kBuffersAhead && (!m_spare.empty() || m_buffers < kBuffersAhead + 2)) || m_failed;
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
    // This runs even when nothing was queued, so the next Write starts a fresh range at the
    // current position.
    m_bufferStart = m_position;
    if (m_failed)
        zip_error_set(&m_error, ZIP_ER_WRITE, m_failure);
    return !m_failed;
}

bool BufferedTarget::FlushHere()
{
    int failure = 0;
    const bool wrote = !m_buffer.empty();
    if (wrote)
    {
        Chunk chunk{m_bufferStart, std::move(m_buffer)};
        failure = WriteChunk(chunk);
        // The written buffer's memory is kept for the next fill.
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
    // Only non-empty flushes count toward a sync request.
    if (wrote && ++m_chunksWritten % kBuffersPerSync == 0)
    {
        m_syncWanted = m_chunksWritten;
        m_changed.notify_all();
    }
    if (m_failed)
        zip_error_set(&m_error, ZIP_ER_WRITE, m_failure);
    return !m_failed;
}

bool BufferedTarget::Drain()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // m_writing covers a chunk that has left the queue but is still being written.
    m_changed.wait(lock, [this] { return (m_chunks.empty() && !m_writing) || m_failed; });
    if (m_failed)
        zip_error_set(&m_error, ZIP_ER_WRITE, m_failure);
    return !m_failed;
}

void BufferedTarget::WriteOut()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;)
    {
        // Chunks are taken in FIFO order, so a header written again overwrites its earlier bytes
        // in the file.
        m_changed.wait(lock, [this] { return !m_chunks.empty() || m_stop; });
        if (m_stop)
            return;
        Chunk chunk = std::move(m_chunks.front());
        m_chunks.pop_front();
        m_writing = true;
        // The unlock lets libzip keep filling buffers while this chunk goes to the file.
        lock.unlock();
        const int failure = WriteChunk(chunk);
        lock.lock();
        m_writing = false;
        if (failure != 0 && !m_failed)
        {
            m_failed = true;
            m_failure = failure;
        }
        // The spare buffer goes back to Flush for reuse.
        m_spare.push_back(std::move(chunk.bytes));
        if (++m_chunksWritten % kBuffersPerSync == 0)
            m_syncWanted = m_chunksWritten;
        m_changed.notify_all();
    }
}

void BufferedTarget::SyncOut()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    std::size_t synced = 0;
    for (;;)
    {
        // synced holds the last request served, so several requests that arrive during one
        // fdatasync collapse into a single call.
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

void BufferedTarget::StopSyncing()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_syncStop = true;
    }
    m_changed.notify_all();
    // Once joined, m_syncer is no longer joinable, so the destructor's second call skips the join.
    if (m_syncer.joinable())
        m_syncer.join();
}

int BufferedTarget::WriteChunk(const Chunk& chunk) const
{
    // On failure, returns errno from straight after the failed write.
    if (!KV_File::WriteAllAt(m_descriptor, chunk.bytes.data(), chunk.bytes.size(), chunk.offset))
        return errno;
#ifdef SYNC_FILE_RANGE_WRITE
    // Starts putting the bytes on disk now: the sync before the archive
    // takes its place then has little left to wait for.
    ::sync_file_range(m_descriptor, static_cast<off_t>(chunk.offset), static_cast<off_t>(chunk.bytes.size()),
                      SYNC_FILE_RANGE_WRITE);
#endif
    return 0;
}

} // namespace zip_unzip
