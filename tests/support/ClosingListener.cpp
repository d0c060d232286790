/*
 * Provides a loopback TCP listener for tests that need a peer which accepts and at once drops
 * connections. The constructor binds to a port the kernel picks, records it, and starts a thread
 * that polls, accepts, closes each client and counts it. The destructor sets the stop flag, joins
 * that thread, then closes the socket.
 */
#include "ClosingListener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace test_support {

ClosingListener::ClosingListener()
{
    listenFd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // Port 0 lets the kernel choose a free port, which getsockname reads back below.
    address.sin_port = 0;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (listenFd < 0 || bind(listenFd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0
        || listen(listenFd, 16) != 0)
        throw std::runtime_error("closing listener: listen failed");
    socklen_t length = sizeof(address);
    getsockname(listenFd, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    // Polls with a short time-out, so the destructor's stop is seen soon.
    acceptor = std::thread([this] {
        while (!stopping)
        {
            pollfd waiting{listenFd, POLLIN, 0};
            // The 20 ms time-out means the stop flag is seen within about that long. A time-out or
            // poll error simply loops again.
            if (poll(&waiting, 1, 20) <= 0)
                continue;
            const int client = accept(listenFd, nullptr, nullptr);
            if (client < 0)
                continue;
            close(client);
            // Each connection is counted only after it has been accepted and closed.
            ++connections;
        }
    });
}

ClosingListener::~ClosingListener()
{
    // The thread is joined before the socket is closed, so it never polls or accepts on a closed
    // descriptor.
    stopping = true;
    acceptor.join();
    close(listenFd);
}

} // namespace test_support
