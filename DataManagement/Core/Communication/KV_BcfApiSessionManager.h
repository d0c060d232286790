#pragma once

#include <cstdint>
#include <string>

#include <rapidjson/document.h>

#include "KV_BcfServiceConfiguration.h"
#include "KV_HttpSession.h"
#include "KV_RequestData.h"
#include "KV_TokenData.h"

namespace Korvalith_internal {

class KV_HttpRequestHandler;

inline const std::string CLIENT_AUTH_BASE_URL_LOCAL = "http://localhost:51250";
inline const std::string CLIENT_AUTH_SERVER_INFO = "/BcfApiSession/server?id=";
inline const std::string CLIENT_AUTH_CREATE_SESSION = "/BcfApiSession/createsession?id=";
inline const std::string CLIENT_AUTH_SESSIONSTATUS = "/BcfApiSession/sessionstatus?id=";
inline const std::string CLIENT_AUTH_REFRESH_TOKEN = "/BcfApiSession/refreshtoken?id=";
inline const std::string N_BCFAPI_SESSION_MANAGER_STATUS = "Status";
inline const std::string N_BCFAPI_SESSION_MANAGER_SESSION_ID = "SessionId";
inline const std::string N_BCFAPI_SESSION_MANAGER_SERVERCONFIG = "ServerConfig";
inline const std::string N_BCFAPI_SESSION_MANAGER_ACCESSTOKENDATA = "AccessTokenData";
inline const std::string AUTH_CODE = "Code";
inline const std::string AUTH_ERROR = "Error";

// The state of a login session as the session service reports it.
struct KV_BcfApiSessionManagerStatus
{
    uint16_t status = 0;
};

// Client of the session service: server configuration, login sessions and
// token refresh, each a GET answered with a JSON object holding "Status".
// The hosted base address is a setting; without it no request can reach
// the hosted service.
class KV_BcfApiSessionManager
{
public:
    KV_BcfApiSessionManager();
    ~KV_BcfApiSessionManager();

    void SetHttpRequestHandler(KV_HttpRequestHandler* handler);
    // Host, port, user and password of the proxy; both proxy flags become use.
    void SetProxy(const std::string& host, unsigned port, const std::string& user, const std::string& password,
                  bool use);
    // Switches to the service on the local machine for good.
    void SetUseLocalSessionService();
    const std::string& GetBaseUrl() const { return baseUrl; }

    std::string GetSessionId() const;
    // Keeps the first non-empty id.
    void SetSessionId(const std::string& id);

    // Fills the configuration from the service's answer. The id is
    // remembered after a successful answer only, so a failed attempt is
    // asked again; the same id as the last success sends nothing.
    bool GetServiceConfiguration(const std::wstring& configurationId, KV_BcfServiceConfiguration& configuration);
    // Creates a login session; throws KV_Exception 2 on a failed request.
    bool StartSession(const std::string& tokenUrl);
    // One poll: true while waiting (also on failed requests), false when
    // failed or finished without tokens.
    bool GetSessionState(KV_BcfApiSessionManagerStatus& status, KV_TokenData& token);
    // False at once without a session id; throws KV_Exception 2 on a failed request.
    bool RefreshToken(KV_TokenData& token);

    long ExecuteGetRequest(KV_RequestData& request);
    long GetLastCurlResult() const { return lastResult; }
    static bool GetAsBcfApiSessionManagerStatus(const rapidjson::Value& value, const std::string& key,
                                                KV_BcfApiSessionManagerStatus& status);

private:
    std::string Address(const std::string& path, const std::string& value) const;

    std::string sessionId;
    std::wstring configurationId;
    KV_HttpRequestHandler* requestHandler = nullptr;
    KV_HttpSession session;
    std::string baseUrl;
    long lastResult = 0;
};

} // namespace Korvalith_internal
