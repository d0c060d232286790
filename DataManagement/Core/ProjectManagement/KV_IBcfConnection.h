#pragma once

#include <cstdint>
#include <string>

namespace Korvalith_internal {

class KV_ProjectManager;
enum class KV_ConnectMode : std::int32_t;
// Key of a call counter of the REST client.
using KV_Method = std::uint16_t;

// The login flow a server offers, as discovery found it.
enum class KV_LoginFlow : std::uint16_t
{
    Failed = 0,
    OtherFlow = 1,
    AuthorizationCode = 2,
    None = 3
};

// The outcome of a server test; TestFailed when the test itself could not run.
enum class KV_TestConnectResult : std::int16_t
{
    TestFailed = -1,
    Ok = 0,
    ProxyProblem = 1,
    ServerUnreachable = 3,
    OtherFailure = 4
};

// The server connection as the project manager drives it: set-up, login,
// session, proxy, call counters, the server test and the project list.
class KV_IBcfConnection
{
public:
    virtual ~KV_IBcfConnection() = default;

    // The normalised server address; empty before the first set-up.
    virtual std::wstring GetServer() const = 0;
    // Switches to the session service on this machine when server starts with ">>".
    virtual void CheckForLocalSessionService(const std::wstring& server) = 0;
    virtual void SetClientId(const std::wstring& server, const std::wstring& client) = 0;
    virtual void SetConnectMode(KV_ConnectMode mode) = 0;
    // The API version reached; None before a successful discovery.
    virtual KV_ConnectMode GetConnectedMode() const = 0;
    virtual std::wstring GetSessionId() const = 0;
    virtual void SetSessionId(const std::wstring& id) = 0;
    virtual void SetProxy(const std::wstring& host, unsigned port, const std::wstring& user,
                          const std::wstring& password, bool force) = 0;
    virtual void SetCookiesBypass(bool bypass) = 0;
    virtual void ToggleUniformLogin(bool enabled) = 0;
    // False when the server data could not be read.
    virtual bool SetupConnection(const std::wstring& server) = 0;
    // Discovery for the user: the login flow the server offers.
    virtual KV_LoginFlow Connect(const std::wstring& user) = 0;
    virtual bool IsAuthenticated() const = 0;
    // Renews the access with the refresh token or runs the browser login.
    virtual bool StartAuthentication(const std::wstring& refreshToken) = 0;
    virtual bool IsInteractionPhaseDone() const = 0;
    virtual bool FinalizeConnect() = 0;
    virtual void CancelConnect() = 0;
    // Drops the authentication of the connection.
    virtual void ClearSession() = 0;
    virtual std::wstring GetRefreshToken() const = 0;
    // Transfer diagnostics, entries joined by CR LF.
    virtual std::wstring GetConnectionLog() const = 0;
    virtual void ClearConnectionLog() = 0;
    virtual std::uint32_t GetCallCount(KV_Method method) const = 0;
    virtual void ResetCallCount(KV_Method method) = 0;
    // The server test of the settings; never TestFailed.
    virtual KV_TestConnectResult TestConnect(const std::wstring& server) = 0;
    // The server's service and database version texts, for the information dialog.
    virtual std::wstring GetServiceInfo() const = 0;
    virtual std::wstring GetDatabaseInfo() const = 0;
    // Space data, project list and every project's value lists into the manager.
    virtual void GetProjectsInfo(KV_ProjectManager* manager) = 0;

protected:
    KV_IBcfConnection() = default;
    KV_IBcfConnection(const KV_IBcfConnection&) = default;
    KV_IBcfConnection& operator=(const KV_IBcfConnection&) = default;
};

} // namespace Korvalith_internal
