/*
 * Talks to the session service through GET requests whose JSON answers must carry an unsigned
 * Status. GetServiceConfiguration fetches and merges the server configuration and remembers its
 * id. StartSession reuses that id to open a login session and stores the session id it gets back.
 * GetSessionState polls with that session id, and RefreshToken renews tokens with it. Every
 * request goes through ExecuteGetRequest, which needs SetHttpRequestHandler to have been called
 * first and records the handler's result in lastResult.
 */
#include "KV_BcfApiSessionManager.h"

#include "JsonHelper.h"
#include "KV_ErrorMessages.h"
#include "KV_Exception.h"
#include "KV_HttpRequestHandler.h"
#include "KV_RestConstants.h"
#include "StringConversions.h"

namespace Korvalith_internal {

namespace {

// True only when the answer is an object whose Status reads as unsigned and equals wanted; a
// missing, non-numeric or different status gives false.
bool StatusIs(const rapidjson::Document& answer, unsigned wanted)
{
    unsigned status = 0;
    return answer.IsObject() && JsonHelper::GetAsUnsignedInteger(answer, N_BCFAPI_SESSION_MANAGER_STATUS, status)
           && status == wanted;
}

} // namespace

KV_BcfApiSessionManager::KV_BcfApiSessionManager()
    : baseUrl(ReadSetting(SETTING_SESSION_SERVICE_URL))
{
}

KV_BcfApiSessionManager::~KV_BcfApiSessionManager() = default;

void KV_BcfApiSessionManager::SetHttpRequestHandler(KV_HttpRequestHandler* handler)
{
    requestHandler = handler;
}

void KV_BcfApiSessionManager::SetProxy(const std::string& host, unsigned port, const std::string& user,
                                       const std::string& password, bool use)
{
    session.SetProxy(host, port, user, password, use);
}

void KV_BcfApiSessionManager::SetUseLocalSessionService()
{
    baseUrl = CLIENT_AUTH_BASE_URL_LOCAL;
}

std::string KV_BcfApiSessionManager::GetSessionId() const
{
    return sessionId;
}

void KV_BcfApiSessionManager::SetSessionId(const std::string& id)
{
    // An id already held is never replaced through this setter; StartSession writes sessionId
    // directly and does overwrite it.
    if (sessionId.empty())
        sessionId = id;
}

std::string KV_BcfApiSessionManager::Address(const std::string& path, const std::string& value) const
{
    // Only the value is URI-encoded; the base URL and path go in as they are, so the path must
    // already end in its query key.
    return baseUrl + path + KV_HttpRequestHandler::EncodeURI(value);
}

long KV_BcfApiSessionManager::ExecuteGetRequest(KV_RequestData& request)
{
    // Without a handler nothing is sent and -1 is stored; every caller treats any result other
    // than 0 as a failed request.
    lastResult = requestHandler != nullptr ? requestHandler->Get(request, session) : -1;
    return lastResult;
}

bool KV_BcfApiSessionManager::GetServiceConfiguration(const std::wstring& id, KV_BcfServiceConfiguration& configuration)
{
    if (id == configurationId)
        return true;
    KV_RequestData request(Address(CLIENT_AUTH_SERVER_INFO, VARZO::StringConversions::WstringToString(id)),
                           REQUEST_GET);
    if (ExecuteGetRequest(request) != 0)
        return false;
    rapidjson::Document answer;
    // The parse result is not checked here, because StatusIs rejects any answer that did not
    // become an object.
    JsonHelper::InitJsonDoc(answer, request);
    if (!StatusIs(answer, 1))
        return false;
    rapidjson::Value::ConstMemberIterator member;
    if (!JsonHelper::GetObjectMember(answer, N_BCFAPI_SESSION_MANAGER_SERVERCONFIG, member))
        return false;
    if (!configuration.MergeServerConfig(member->value))
        return false;
    configurationId = id;
    return true;
}

bool KV_BcfApiSessionManager::StartSession(const std::string& tokenUrl)
{
    // Uses the id stored by the last successful GetServiceConfiguration, so that call must come
    // first; before it, the id part is empty. Example: base URL + create path + encoded id +
    // "&tokenurl=" + encoded token URL.
    const std::string address = Address(CLIENT_AUTH_CREATE_SESSION, VARZO::StringConversions::WstringToString(configurationId))
                                + "&tokenurl=" + KV_HttpRequestHandler::EncodeURI(tokenUrl);
    KV_RequestData request(address, REQUEST_GET);
    if (ExecuteGetRequest(request) != 0)
        throw KV_Exception(KV_ErrorCode::ConnectionProblem, L"Could not retrieve server data", 0);
    rapidjson::Document answer;
    JsonHelper::InitJsonDoc(answer, request);
    if (!StatusIs(answer, 1))
        return false;
    std::string id;
    // An answer with status 1 but no SessionId string still returns true and keeps the old id.
    if (JsonHelper::GetAsString(answer, N_BCFAPI_SESSION_MANAGER_SESSION_ID, id))
        sessionId = id;
    return true;
}

bool KV_BcfApiSessionManager::GetSessionState(KV_BcfApiSessionManagerStatus& status, KV_TokenData& token)
{
    KV_RequestData request(Address(CLIENT_AUTH_SESSIONSTATUS, sessionId), REQUEST_GET);
    // A failed request or an unparsable answer returns true with status untouched, so the caller
    // keeps polling.
    if (ExecuteGetRequest(request) != 0)
        return true;
    rapidjson::Document answer;
    if (!JsonHelper::InitJsonDoc(answer, request))
        return true;
    // Cleared before the member check, so an answer without Status reports 0 while still returning
    // true.
    status.status = 0;
    if (!JsonHelper::HasMember(answer, N_BCFAPI_SESSION_MANAGER_STATUS))
        return true;
    GetAsBcfApiSessionManagerStatus(answer, N_BCFAPI_SESSION_MANAGER_STATUS, status);
    // Traced cases: above 5 gives false; 2 gives true without a token; 4 with an AccessTokenData
    // object fills token and gives true; 0, 1, 3, 5 and 4 without token data give false.
    if (status.status > 5)
        return false;
    if (status.status == 2)
        return true;
    rapidjson::Value::ConstMemberIterator member;
    if (status.status != 4 || !JsonHelper::GetObjectMember(answer, N_BCFAPI_SESSION_MANAGER_ACCESSTOKENDATA, member))
        return false;
    JsonHelper::GetAsToken(member->value, token);
    return true;
}

bool KV_BcfApiSessionManager::RefreshToken(KV_TokenData& token)
{
    if (sessionId.empty())
        return false;
    KV_RequestData request(Address(CLIENT_AUTH_REFRESH_TOKEN, sessionId), REQUEST_GET);
    if (ExecuteGetRequest(request) != 0)
        throw KV_Exception(KV_ErrorCode::ConnectionProblem, L"Could not refresh token", 0);
    rapidjson::Document answer;
    JsonHelper::InitJsonDoc(answer, request);
    rapidjson::Value::ConstMemberIterator member;
    // A status other than 1 or a missing AccessTokenData object gives false with token untouched.
    if (!StatusIs(answer, 1) || !JsonHelper::GetObjectMember(answer, N_BCFAPI_SESSION_MANAGER_ACCESSTOKENDATA, member))
        return false;
    JsonHelper::GetAsToken(member->value, token);
    return true;
}

bool KV_BcfApiSessionManager::GetAsBcfApiSessionManagerStatus(const rapidjson::Value& value, const std::string& key,
                                                              KV_BcfApiSessionManagerStatus& status)
{
    if (!value.IsObject())
        return false;
    auto member = value.FindMember(key.c_str());
    if (member == value.MemberEnd() || !member->value.IsUint())
        return false;
    // Only the low 16 bits are kept, so 65538 (0x10002) becomes 2.
    status.status = static_cast<uint16_t>(member->value.GetUint() & 0xFFFFu);
    return true;
}

} // namespace Korvalith_internal
