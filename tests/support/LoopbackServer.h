#pragma once

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace httplib {
class SSLServer;
struct Request;
struct Response;
} // namespace httplib

namespace test_support {

// One request as the server received it.
struct RecordedRequest
{
    std::string method;
    std::string path;
    // The request target as sent: path and raw query.
    std::string target;
    std::multimap<std::string, std::string> headers;
    std::string body;

    // Every value of a header (names compared without letter case).
    std::vector<std::string> HeaderValues(const std::string& name) const;
};

using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

// An HTTPS server on 127.0.0.1 with an ephemeral port and a certificate of
// the test CA. Tests add routes (patterns are regular expressions over the
// path); every request is recorded before it is routed. Stops and joins its
// thread when destroyed.
class LoopbackServer
{
public:
    LoopbackServer();
    ~LoopbackServer();

    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    int Port() const { return port; }
    // "127.0.0.1:<port>", the server text a connection is given.
    std::string Authority() const;
    // "https://127.0.0.1:<port>".
    std::string Root() const;

    void Get(const std::string& pattern, Handler handler);
    void Post(const std::string& pattern, Handler handler);
    void Put(const std::string& pattern, Handler handler);
    void Delete(const std::string& pattern, Handler handler);

    // One request per connection. A GET's body is never read by the server
    // library, so a connection that carried one cannot serve another.
    void CloseAfterEachRequest();

    std::vector<RecordedRequest> Requests() const;
    // Requests with this method whose path matches exactly.
    std::vector<RecordedRequest> Requests(const std::string& method, const std::string& path) const;
    void ClearRequests();
    // Stops listening, as a server that is gone: every connection to the port is refused from then on.
    void Stop();

private:
    Handler Recording(Handler handler);

    std::unique_ptr<httplib::SSLServer> server;
    std::thread thread;
    int port = 0;
    mutable std::mutex mutex;
    std::vector<RecordedRequest> requests;
};

// A port on 127.0.0.1 that is bound but not listening: connecting to it is
// refused at once, and no other server can take it while this lives.
class ClosedPort
{
public:
    ClosedPort();
    ~ClosedPort();
    ClosedPort(const ClosedPort&) = delete;
    ClosedPort& operator=(const ClosedPort&) = delete;
    int Port() const { return port; }

private:
    int socketFd = -1;
    int port = 0;
};

// A port on 127.0.0.1 that takes connections (the system completes them) but
// never reads or says a word: a client's TLS handshake waits there until its
// own limit ends it.
class SilentListener
{
public:
    SilentListener();
    ~SilentListener();
    SilentListener(const SilentListener&) = delete;
    SilentListener& operator=(const SilentListener&) = delete;
    int Port() const { return port; }
    // "https://127.0.0.1:<port>".
    std::string Root() const { return "https://127.0.0.1:" + std::to_string(port); }

private:
    int socketFd = -1;
    int port = 0;
};

// A small HTTP CONNECT proxy on 127.0.0.1. It tunnels only to 127.0.0.1; a
// target port found in the redirect table is replaced by its value, so a
// test can make an address reachable through the proxy only.
class LoopbackProxy
{
public:
    LoopbackProxy();
    ~LoopbackProxy();
    LoopbackProxy(const LoopbackProxy&) = delete;
    LoopbackProxy& operator=(const LoopbackProxy&) = delete;

    int Port() const { return port; }
    void Redirect(int fromPort, int toPort);
    int ConnectCount() const;
    // The Proxy-Authorization values received.
    std::vector<std::string> Authorizations() const;

private:
    void Accept();
    void Tunnel(int client);

    int listenFd = -1;
    int port = 0;
    bool stopping = false;
    std::thread acceptor;
    mutable std::mutex mutex;
    std::vector<std::thread> tunnels;
    std::map<int, int> redirects;
    int connects = 0;
    std::vector<std::string> authorizations;
};

} // namespace test_support
