#include "LoopbackServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cctype>
#include <cstring>
#include <stdexcept>

#include <httplib.h>

#include "TestCa.h"

namespace test_support {

namespace {

std::string Lower(std::string text)
{
    // The cast to unsigned char keeps tolower defined for bytes above 127.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

sockaddr_in Loopback(int port)
{
    // Port 0 lets the system choose an ephemeral port; port and address are both in network byte
    // order.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// Reads back the port the system chose for a socket bound to port 0.
int BoundPort(int fd)
{
    sockaddr_in address{};
    socklen_t length = sizeof(address);
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
}

// A TCP socket on 127.0.0.1 with an ephemeral port, listening when asked.
int BoundSocket(bool listening, const std::string& owner)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = Loopback(0);
    // The listen backlog is 16. A socket that is bound but not listening keeps its port taken
    // while connections to that port are refused.
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0
        || (listening && listen(fd, 16) != 0))
        throw std::runtime_error(owner + ": no socket");
    return fd;
}

bool SendAll(int fd, const char* data, size_t size)
{
    // send may write only part of the data, so the loop sends the rest until nothing is left.
    // MSG_NOSIGNAL turns a closed peer into an error instead of a SIGPIPE that would end the test
    // process. An error or a zero-byte send returns false.
    while (size > 0)
    {
        const ssize_t sent = send(fd, data, size, MSG_NOSIGNAL);
        if (sent <= 0)
            return false;
        data += sent;
        size -= static_cast<size_t>(sent);
    }
    return true;
}

// The record of the request this server thread is handling: the body is
// read after the pre-routing step, so the route fills it in.
thread_local size_t currentRecord = 0;

} // namespace

std::vector<std::string> RecordedRequest::HeaderValues(const std::string& name) const
{
    // Both names are lowered on each comparison, so "content-type" matches a stored
    // "Content-Type".
    std::vector<std::string> values;
    for (const auto& header : headers)
        if (Lower(header.first) == Lower(name))
            values.push_back(header.second);
    return values;
}

LoopbackServer::LoopbackServer()
{
    const TestCa& ca = TestCa::Get();
    // The server presents the test CA's server certificate, so any client that trusts that CA can
    // verify it.
    server = std::make_unique<httplib::SSLServer>(ca.ServerCertificatePath().c_str(), ca.ServerKeyPath().c_str());
    if (!server->is_valid())
        throw std::runtime_error("loopback server: TLS set-up failed");
    // A client under a sanitizer or on a loaded machine may take long to read
    // a large answer; the library's 5 s default would cut it and fail the test
    // by the machine's speed. Clients that stop reading end the write at once.
    server->set_write_timeout(std::chrono::minutes(5));
    server->set_pre_routing_handler([this](const httplib::Request& request, httplib::Response&) {
        RecordedRequest record;
        record.method = request.method;
        record.path = request.path;
        record.target = request.target;
        for (const auto& header : request.headers)
            record.headers.emplace(header.first, header.second);
        record.body = request.body;
        std::lock_guard<std::mutex> lock(mutex);
        // The index is taken under the same lock as the push_back, so it names this request's
        // record even while other server threads are recording. Returning Unhandled then lets
        // routing go on to the test's handlers.
        currentRecord = requests.size();
        requests.push_back(std::move(record));
        return httplib::Server::HandlerResponse::Unhandled;
    });
    port = server->bind_to_any_port("127.0.0.1");
    if (port <= 0)
        throw std::runtime_error("loopback server: no port");
    thread = std::thread([this] { server->listen_after_bind(); });
    // stop() before the accept loop runs would be lost and the join would hang.
    for (int i = 0; i < 1000 && !server->is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

Handler LoopbackServer::Recording(Handler handler)
{
    return [this, handler](const httplib::Request& request, httplib::Response& response) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            // The bounds check skips the copy when ClearRequests emptied the list after this
            // request was recorded, since the old index would then point past the end.
            if (currentRecord < requests.size())
                requests[currentRecord].body = request.body;
        }
        handler(request, response);
    };
}

LoopbackServer::~LoopbackServer() { Stop(); }

void LoopbackServer::Stop()
{
    // Once the thread has been joined this does nothing, so the destructor after an explicit Stop
    // neither stops nor joins twice.
    if (!thread.joinable())
        return;
    server->stop();
    thread.join();
}

std::string LoopbackServer::Authority() const
{
    return "127.0.0.1:" + std::to_string(port);
}

std::string LoopbackServer::Root() const
{
    return "https://" + Authority();
}

void LoopbackServer::CloseAfterEachRequest()
{
    // A keep-alive count of 1 makes the library close each connection after its first request.
    server->set_keep_alive_max_count(1);
}

void LoopbackServer::Get(const std::string& pattern, Handler handler)
{
    server->Get(pattern, Recording(std::move(handler)));
}

void LoopbackServer::Post(const std::string& pattern, Handler handler)
{
    server->Post(pattern, Recording(std::move(handler)));
}

void LoopbackServer::Put(const std::string& pattern, Handler handler)
{
    server->Put(pattern, Recording(std::move(handler)));
}

void LoopbackServer::Delete(const std::string& pattern, Handler handler)
{
    server->Delete(pattern, Recording(std::move(handler)));
}

std::vector<RecordedRequest> LoopbackServer::Requests() const
{
    std::lock_guard<std::mutex> lock(mutex);
    // The caller gets a copy taken under the lock, so it can be read while server threads keep
    // recording.
    return requests;
}

std::vector<RecordedRequest> LoopbackServer::Requests(const std::string& method, const std::string& path) const
{
    std::vector<RecordedRequest> matching;
    // Filters a copy from Requests(). The path is compared exactly, not as a pattern, and it holds
    // no query, which only target carries.
    for (const RecordedRequest& request : Requests())
        if (request.method == method && request.path == path)
            matching.push_back(request);
    return matching;
}

void LoopbackServer::ClearRequests()
{
    std::lock_guard<std::mutex> lock(mutex);
    requests.clear();
}

ClosedPort::ClosedPort()
{
    socketFd = BoundSocket(false, "closed port");
    // The socket stays open until destruction; closing it earlier would free the port for another
    // server.
    port = BoundPort(socketFd);
}

ClosedPort::~ClosedPort()
{
    close(socketFd);
}

SilentListener::SilentListener()
{
    socketFd = BoundSocket(true, "silent listener");
    port = BoundPort(socketFd);
}

SilentListener::~SilentListener() { close(socketFd); }

LoopbackProxy::LoopbackProxy()
{
    listenFd = BoundSocket(true, "loopback proxy");
    port = BoundPort(listenFd);
    // The acceptor starts only after the socket is listening and the port is known.
    acceptor = std::thread([this] { Accept(); });
}

LoopbackProxy::~LoopbackProxy()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Every loop checks stopping under this mutex. The acceptor sees it within one 50 ms poll
        // and each relaying tunnel at its next poll, so the joins end. A tunnel still reading its
        // request head may take up to its 5 s poll limit.
        stopping = true;
    }
    acceptor.join();
    // tunnels is read without the lock only after the acceptor, the one thread that appends to it,
    // has been joined.
    for (std::thread& tunnel : tunnels)
        tunnel.join();
    close(listenFd);
}

void LoopbackProxy::Redirect(int fromPort, int toPort)
{
    std::lock_guard<std::mutex> lock(mutex);
    redirects[fromPort] = toPort;
}

int LoopbackProxy::ConnectCount() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return connects;
}

std::vector<std::string> LoopbackProxy::Authorizations() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return authorizations;
}

void LoopbackProxy::Accept()
{
    for (;;)
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (stopping)
                return;
        }
        pollfd waiting{listenFd, POLLIN, 0};
        // A 50 ms poll instead of a blocking accept lets the stopping flag be seen; each accepted
        // client gets its own tunnel thread, kept so it can be joined.
        if (poll(&waiting, 1, 50) <= 0)
            continue;
        const int client = accept(listenFd, nullptr, nullptr);
        if (client < 0)
            continue;
        std::lock_guard<std::mutex> lock(mutex);
        tunnels.emplace_back([this, client] { Tunnel(client); });
    }
}

void LoopbackProxy::Tunnel(int client)
{
    // The request head, up to the blank line.
    std::string head;
    char byte = 0;
    // Reading one byte at a time takes nothing past the blank line from the client. The head is
    // capped at 8192 bytes, and a client that stays silent for 5 s or closes is dropped.
    while (head.size() < 8192 && head.find("\r\n\r\n") == std::string::npos)
    {
        pollfd waiting{client, POLLIN, 0};
        if (poll(&waiting, 1, 5000) <= 0 || recv(client, &byte, 1, 0) != 1)
        {
            close(client);
            return;
        }
        head += byte;
    }
    int target = 0;
    char host[64] = {0};
    const bool connectRequest = std::sscanf(head.c_str(), "CONNECT %63[^:]:%d ", host, &target) == 2;
    int upstream = -1;
    {
        std::lock_guard<std::mutex> lock(mutex);
        // The search runs on a lowered copy of the same length, so its offset also fits the
        // original head. 21 is the length of "proxy-authorization: ", so the value runs from there
        // to the end of that line, with its case kept.
        const size_t auth = Lower(head).find("proxy-authorization: ");
        if (auth != std::string::npos)
            authorizations.push_back(head.substr(auth + 21, head.find("\r\n", auth) - auth - 21));
        if (connectRequest && std::string(host) == "127.0.0.1")
        {
            ++connects;
            if (redirects.count(target) != 0)
                target = redirects[target];
            upstream = socket(AF_INET, SOCK_STREAM, 0);
        }
    }
    sockaddr_in address = Loopback(target);
    // Any other host, a CONNECT that did not parse, or a failed connect gets a 502 with an empty
    // body, and both ends are closed.
    if (upstream < 0 || connect(upstream, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0)
    {
        const char refused[] = "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n";
        SendAll(client, refused, sizeof(refused) - 1);
        if (upstream >= 0)
            close(upstream);
        close(client);
        return;
    }
    const char established[] = "HTTP/1.1 200 Connection established\r\n\r\n";
    SendAll(client, established, sizeof(established) - 1);

    char buffer[16384];
    // Bytes are copied both ways until either end closes or fails, with stopping checked every 50
    // ms. A hangup or error is handled as readable, so its recv returns 0 or less and ends the
    // tunnel.
    for (;;)
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (stopping)
                break;
        }
        pollfd ends[2] = {{client, POLLIN, 0}, {upstream, POLLIN, 0}};
        const int ready = poll(ends, 2, 50);
        if (ready < 0)
            break;
        if (ready == 0)
            continue;
        bool open = true;
        for (int i = 0; i < 2 && open; ++i)
        {
            if ((ends[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0)
                continue;
            const ssize_t got = recv(ends[i].fd, buffer, sizeof(buffer), 0);
            // 1 - i names the other end: data from the client goes upstream, and upstream data
            // goes back to the client.
            open = got > 0 && SendAll(ends[1 - i].fd, buffer, static_cast<size_t>(got));
        }
        if (!open)
            break;
    }
    close(upstream);
    close(client);
}

} // namespace test_support
