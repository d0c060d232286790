#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "KV_HttpSession.h"
#include "KV_RequestData.h"

namespace Korvalith_internal {

class KV_BcfApi;

// Performs every HTTP request of a connection over pooled libcurl handles on
// the calling thread. Results: 0 for HTTP 200 and 201, the libcurl code
// (below 100) for a transfer failure, otherwise the HTTP status. A transfer
// failure is retried once with the session's proxy use flipped.
//
// Redirects: a request that carries credentials (a body, an Authorization
// line or extra header lines) never follows one; any other follows at most
// MAX_REDIRECTS, each over HTTPS to the origin (scheme, host, port) of its
// own address. A redirect not followed is the result as its HTTP status.
// Answers beyond their record's cap (or SetMaxResponseSize) end as
// CURLE_FILESIZE_EXCEEDED.
class KV_HttpRequestHandler
{
public:
    // The connection receives the connection-log texts; it may be null.
    explicit KV_HttpRequestHandler(KV_BcfApi* connection);
    // Waits until every lent handle is back, then releases the pool.
    ~KV_HttpRequestHandler();

    KV_HttpRequestHandler(const KV_HttpRequestHandler&) = delete;
    KV_HttpRequestHandler& operator=(const KV_HttpRequestHandler&) = delete;

    long Get(KV_RequestData& request, KV_HttpSession& session);
    long Get(KV_RequestData& request, const std::string& body, KV_HttpSession& session);
    long Post(KV_RequestData& request, const std::wstring& body, KV_HttpSession& session);
    long Post(KV_RequestData& request, const std::string& body, KV_HttpSession& session);
    long Put(KV_RequestData& request, const std::wstring& body, KV_HttpSession& session);
    long Put(KV_RequestData& request, const std::string& body, KV_HttpSession& session);
    long Delete(KV_RequestData& request, const std::wstring& body, KV_HttpSession& session);
    long Delete(KV_RequestData& request, const std::string& body, KV_HttpSession& session);

    // The common path: log, lend a handle, one attempt and the proxy retry.
    long Request(const std::string& method, KV_RequestData& request, const std::string& body,
                 KV_HttpSession& session);

    // Percent-encodes every byte but A-Z a-z 0-9 - . _ ~; encoded is left
    // unchanged when libcurl gives nothing.
    static void EncodeURI(const std::string& text, std::string& encoded);
    static std::string EncodeURI(const std::string& text);
    // EncodeURI for one path segment; "." and ".." become "%2E" and "%2E%2E",
    // which no path normalisation takes for a step up or in place.
    static std::string EncodePathSegment(const std::string& text);
    static bool IsSuccessResponseCode(long result) { return result == 0; }

    static constexpr unsigned MAX_REDIRECTS = 5;

    // The largest answer taken, in bytes, on top of each record's own cap;
    // larger ones fail the transfer.
    void SetMaxResponseSize(uint64_t bytes) { maxResponseSize = bytes; }
    // The longest a whole transfer may take, in seconds (300 unless set).
    void SetTransferTimeout(long seconds) { transferTimeout = seconds; }
    // The longest the connection, TLS handshake included, may take, in seconds (10 unless set).
    void SetConnectTimeout(long seconds) { connectTimeout = seconds; }
    // A transfer slower than bytesPerSecond for seconds fails (64 bytes for 30 seconds unless set).
    void SetLowSpeedLimit(long bytesPerSecond, long seconds)
    {
        lowSpeedLimit = bytesPerSecond;
        lowSpeedTime = seconds;
    }

    // Whether both addresses have one scheme, host and port (the default port
    // of a scheme counts as given); false when either cannot be read.
    static bool IsSameOrigin(const std::string& first, const std::string& second);

    // Pool access; null when closing or libcurl cannot make a handle.
    void* GetCurlHandle();
    void ReleaseCurlHandle(void* handle);

private:
    long ProcessRequest(const std::string& method, KV_RequestData& request, const std::string& body,
                        KV_HttpSession& session);
    void SetupRequestData(KV_RequestData& request, const std::string& body, const KV_HttpSession& session) const;
    long ExecuteRequest(KV_RequestData& request, const KV_HttpSession& session, bool mayFollow) const;
    // Whether the answer just received is a redirect to follow; if so, the
    // handle is set up for it.
    bool FollowRedirect(KV_RequestData& request, long status, unsigned followed, bool mayFollow) const;
    void AddProxyLog(const KV_HttpSession& session) const;
    void AddConnectionLog(const std::string& text) const;

    std::mutex poolMutex;
    std::condition_variable poolReturned;
    std::vector<void*> busyHandles;
    std::vector<void*> idleHandles;
    bool closing = false;
    KV_BcfApi* connection = nullptr;
    uint64_t maxResponseSize = 0xFFFFFFFEull;
    long transferTimeout = 300;
    long connectTimeout = 10;
    long lowSpeedLimit = 64;
    long lowSpeedTime = 30;
};

} // namespace Korvalith_internal
