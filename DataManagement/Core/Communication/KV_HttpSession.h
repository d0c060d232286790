#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "KV_RequestData.h"
#include "KV_TokenData.h"

namespace Korvalith_internal {

// The request settings of one sender: bearer token, extra headers, peer
// verification and proxy. Several threads may send with one session: the
// use-proxy flag is atomic and the token is read and replaced under a lock.
class KV_HttpSession
{
public:
    KV_HttpSession();
    ~KV_HttpSession();

    KV_HttpSession(const KV_HttpSession& other);
    KV_HttpSession& operator=(const KV_HttpSession& other);

    // Back to no authentication, no proxy, peer verification on and a fresh
    // token; the extra headers stay.
    void Clear();

    // 1: every request carries the bearer line; anything else: none.
    int16_t GetAuthenticationType() const { return authenticationType; }
    void SetAuthenticationType(int16_t type) { authenticationType = type; }

    const std::string& GetLoginName() const { return loginName; }
    void SetLoginName(const std::string& name) { loginName = name; }
    const std::string& GetLoginSecret() const { return loginSecret; }
    void SetLoginSecret(const std::string& secret) { loginSecret = secret; }

    // A copy of the token, consistent even while another thread replaces it.
    KV_TokenData GetToken() const;
    void SetToken(const KV_TokenData& token);
    std::string GetAccessToken() const;

    const std::vector<KV_HttpHeader>& GetExtraHeaders() const { return extraHeaders; }
    void SetExtraHeaders(const std::vector<KV_HttpHeader>& headers) { extraHeaders = headers; }

    bool GetVerifyPeer() const { return verifyPeer; }
    void SetVerifyPeer(bool value) { verifyPeer = value; }

    bool GetUseProxy() const { return useProxy.load(); }
    void SetUseProxy(bool value) { useProxy.store(value); }
    // Flips the use-proxy flag in one step; returns the value it had.
    bool FlipUseProxy();
    bool GetForceProxy() const { return forceProxy; }
    void SetForceProxy(bool value) { forceProxy = value; }

    const std::string& GetProxyHost() const { return proxyHost; }
    unsigned GetProxyPort() const { return proxyPort; }
    const std::string& GetProxyUser() const { return proxyUser; }
    const std::string& GetProxyPassword() const { return proxyPassword; }
    // Host, port, user and password; both proxy flags become force.
    void SetProxy(const std::string& host, unsigned port, const std::string& user, const std::string& password,
                  bool force);

private:
    int16_t authenticationType = 0;
    std::string loginName;
    std::string loginSecret;
    mutable std::mutex tokenMutex;
    KV_TokenData token;
    std::vector<KV_HttpHeader> extraHeaders;
    bool verifyPeer = true;
    std::atomic<bool> useProxy{false};
    bool forceProxy = false;
    std::string proxyHost;
    unsigned proxyPort = 0;
    std::string proxyUser;
    std::string proxyPassword;
};

} // namespace Korvalith_internal
