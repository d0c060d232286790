#pragma once

#include <atomic>
#include <thread>

namespace test_support {

// A listener on 127.0.0.1 that accepts every connection and closes it at
// once, counting them. Stops and joins its thread when destroyed.
class ClosingListener
{
public:
    ClosingListener();
    ~ClosingListener();
    ClosingListener(const ClosingListener&) = delete;
    ClosingListener& operator=(const ClosingListener&) = delete;

    int Port() const { return port; }
    int Connections() const { return connections; }

private:
    int listenFd = -1;
    int port = 0;
    std::atomic<bool> stopping{false};
    std::atomic<int> connections{0};
    std::thread acceptor;
};

} // namespace test_support
