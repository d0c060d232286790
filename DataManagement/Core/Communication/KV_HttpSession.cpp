/*
 * Keeps one sender's authentication, token, extra headers and proxy settings. The token is read
 * and replaced only under tokenMutex, and the use-proxy flag changes only through atomic
 * operations, so Request can flip proxy use while other threads read the same session. Copying
 * goes through the assignment operator, which copies values field by field and never copies the
 * mutex.
 */
#include "KV_HttpSession.h"

namespace Korvalith_internal {

KV_HttpSession::KV_HttpSession()
{
    // Clear sets every field except extraHeaders, which starts out empty.
    Clear();
}

KV_HttpSession::~KV_HttpSession() = default;

KV_HttpSession::KV_HttpSession(const KV_HttpSession& other)
{
    *this = other;
}

KV_HttpSession& KV_HttpSession::operator=(const KV_HttpSession& other)
{
    if (this == &other)
        return *this;
    authenticationType = other.authenticationType;
    loginName = other.loginName;
    loginSecret = other.loginSecret;
    // Each token mutex is held on its own, never both at once, so two sessions assigned to each
    // other from two threads cannot deadlock here.
    SetToken(other.GetToken());
    extraHeaders = other.extraHeaders;
    verifyPeer = other.verifyPeer;
    // std::atomic cannot be copied, so the value is moved across with load and store.
    useProxy.store(other.useProxy.load());
    forceProxy = other.forceProxy;
    proxyHost = other.proxyHost;
    proxyPort = other.proxyPort;
    proxyUser = other.proxyUser;
    proxyPassword = other.proxyPassword;
    return *this;
}

void KV_HttpSession::Clear()
{
    authenticationType = 0;
    loginName.clear();
    loginSecret.clear();
    verifyPeer = true;
    useProxy.store(false);
    forceProxy = false;
    proxyHost.clear();
    proxyUser.clear();
    proxyPassword.clear();
    proxyPort = 0;
    SetToken(KV_TokenData());
}

KV_TokenData KV_HttpSession::GetToken() const
{
    std::lock_guard<std::mutex> lock(tokenMutex);
    return token;
}

void KV_HttpSession::SetToken(const KV_TokenData& newToken)
{
    std::lock_guard<std::mutex> lock(tokenMutex);
    token = newToken;
}

std::string KV_HttpSession::GetAccessToken() const
{
    std::lock_guard<std::mutex> lock(tokenMutex);
    return token.GetAccessToken();
}

bool KV_HttpSession::FlipUseProxy()
{
    bool previous = useProxy.load();
    // If another thread changes the flag between the load and the exchange, previous is refreshed
    // and the loop tries again; spurious failures of the weak form also repeat. For example, two
    // concurrent flips return false and true, and the flag ends where it started.
    while (!useProxy.compare_exchange_weak(previous, !previous))
    {
    }
    return previous;
}

void KV_HttpSession::SetProxy(const std::string& host, unsigned port, const std::string& user,
                              const std::string& password, bool force)
{
    proxyHost = host;
    proxyPort = port;
    proxyUser = user;
    proxyPassword = password;
    forceProxy = force;
    // A non-forced proxy starts off and is turned on only when Request flips it after a transfer
    // failure.
    useProxy.store(force);
}

} // namespace Korvalith_internal
