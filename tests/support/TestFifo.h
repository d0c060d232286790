#pragma once

// A FIFO in place of a file, and a bounded run of a call that might block on it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>

#include "BoundedWait.h"

namespace test_support {

class TestFifo
{
public:
    explicit TestFifo(std::string path) : m_path(std::move(path)) { m_made = mkfifo(m_path.c_str(), 0600) == 0; }

    bool Made() const { return m_made; }
    const std::string& Path() const { return m_path; }

    // Lets a reader blocked in opening or reading the FIFO go: the write end
    // is opened (without blocking: it fails while no reader waits) and closed.
    void Release() const
    {
        const int fd = open(m_path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0)
            close(fd);
    }

private:
    std::string m_path;
    bool m_made = false;
};

// Runs the call on a thread: true when it returns within the limit. A call
// still blocked on the FIFO then is released and joined, and false returned.
inline bool ReturnsWithoutBlocking(const TestFifo& fifo, const std::function<void()>& call,
                                   std::chrono::milliseconds limit = std::chrono::seconds(10))
{
    BoundedThread thread(call);
    if (thread.Finished(limit))
        return true;
    Eventually([&] {
        fifo.Release();
        return thread.Finished(std::chrono::milliseconds(100));
    });
    return false;
}

} // namespace test_support
