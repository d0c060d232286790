#pragma once

#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <deque>
#include <mutex>
#include <string>

#include <zlib.h>

#include "Zip_UnzipInternal.h"

namespace zip_unzip {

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
    zip_source_t* Add(zip_t* archive, const PackEntry& entry, std::uint64_t size, time_t modified);

    // Starts the workers once every picture is added.
    void Start();

    // Reads the picture (its file or bytes in memory) and wraps it in stored
    // blocks; 0, or why the picture could not be prepared.
    static int Prepare(const PackEntry& entry, std::string& wrapped, std::uint64_t& size, uLong& crc);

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

    void Stop();

    // Prepares pictures in order while the window has room, then ends; Release
    // starts a worker again. A worker never waits, so it may run anywhere.
    void Work();

    // Prepares the next picture (lock held on entry and exit, not meanwhile).
    void PrepareNext(std::unique_lock<std::mutex>& lock);

    // Waits until the picture is prepared; its errno, or 0. A picture no
    // worker has taken yet is prepared here, whatever the window says.
    int Wait(std::size_t index);

    // The bytes are written: they leave the window (what libzip asks later is kept).
    void Release(std::size_t index);

    static zip_int64_t Call(void* data, void* argument, zip_uint64_t length, zip_source_cmd_t command);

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

} // namespace zip_unzip
