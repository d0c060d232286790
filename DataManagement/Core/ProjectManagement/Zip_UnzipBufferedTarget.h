#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Zip_UnzipInternal.h"

namespace zip_unzip {

// The archive file libzip writes, through large buffers that a thread of its
// own writes out: libzip writes in pieces of a few kilobytes and seeks back
// over each entry's header, which written straight through costs a system
// call each, and the copy into the file runs beside libzip's own work.
class BufferedTarget
{
public:
    explicit BufferedTarget(int descriptor) : m_descriptor(descriptor) { zip_error_init(&m_error); }
    ~BufferedTarget();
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

    static zip_int64_t Call(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command);

    zip_int64_t Do(void* data, zip_uint64_t length, zip_source_cmd_t command);

    bool Write(const char* data, std::size_t size);

    // Hands the buffer to the writing thread; the chunks are written in
    // order, so a header written again lands after its first bytes.
    bool Flush();

    // Flush without a writing thread: the buffer is written before it returns.
    bool FlushHere();

    // Waits until everything handed over is written.
    bool Drain();

    void WriteOut();

    void SyncOut();

    void StopSyncing();

    // 0, or the errno of the failed write.
    int WriteChunk(const Chunk& chunk) const;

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

} // namespace zip_unzip
