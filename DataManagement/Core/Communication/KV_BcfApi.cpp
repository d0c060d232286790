/*
 * Connects the client to a BCF API server and holds the state of that connection. SetupConnection
 * fills the service configuration with defaults for a server address. GetServerData asks the
 * server for its API versions and login options and narrows the configuration to them, and Connect
 * reports which login flow to use. StartAuthentication, FinalizeAuthorization and FinalizeConnect
 * then obtain tokens through the authorisation manager and hand them to the data session. Proxy
 * settings are copied to three HTTP sessions, and the token renewal, call counters and connection
 * log each have their own mutex.
 */
#include "KV_BcfApi.h"

#include <cstdio>
#include <stdexcept>

#include "JsonHelper.h"
#include "KV_ActiveUserInfo.h"
#include "KV_Avatar.h"
#include "KV_ErrorMessages.h"
#include "KV_Exception.h"
#include "KV_Helper.h"
#include "KV_HelperFunctions.h"
#include "KV_IProjectManager.h"
#include "KV_LogBuffer.h"
#include "KV_RestConstants.h"
#include "KV_TimeStamp.h"
#include "StringConversions.h"

namespace Korvalith_internal {

namespace {

using VARZO::StringConversions;

// Counters for methods 0 to this value exist from construction; GetCallCount throws for any other
// method until it is incremented or reset.
constexpr KV_Method lastCountedMethod = 10;

std::wstring Wide(const std::string& text)
{
    return StringConversions::StringToWstring(text);
}

std::string Narrow(const std::wstring& text)
{
    return StringConversions::WstringToString(text);
}

} // namespace

// The request handler gets a pointer to this object, and the session and authorisation managers
// get pointers to its members, so they depend on this object staying alive. Without a project
// manager, uniform login starts off.
KV_BcfApi::KV_BcfApi(KV_IProjectManager* manager, const std::wstring& fullClientToken)
    : m_fullClientToken(fullClientToken), m_projectManager(manager), m_requestHandler(this)
{
    m_sessionManager.SetHttpRequestHandler(&m_requestHandler);
    m_authorizationManager.Initialize(&m_configuration, &m_sessionManager, &m_requestHandler,
                                      manager != nullptr && manager->IsUniformLoginEnabled());
    for (KV_Method method = 0; method <= lastCountedMethod; ++method)
        m_callCounters[method] = 0;
}

KV_BcfApi::~KV_BcfApi() = default;

std::wstring KV_BcfApi::GetServer() const { return m_serverAddress; }

// Strips the scheme and everything from the first '/' or '?', then turns the port colon into '_':
// host:8443 followed by a path gives "host_8443", and a host without a port stays as it is.
std::wstring KV_BcfApi::GetDomainWithPort() const
{
    std::wstring domain = m_serverAddress;
    const size_t scheme = domain.find(protocolSeparatorW);
    if (scheme != std::wstring::npos)
        domain = domain.substr(scheme + protocolSeparatorW.size());
    const size_t cut = domain.find_first_of(L"/?");
    if (cut != std::wstring::npos)
        domain.erase(cut);
    const size_t port = domain.find(L':');
    if (port != std::wstring::npos)
        domain[port] = L'_';
    return domain;
}

std::wstring KV_BcfApi::GetUserIdentifier() const { return m_userIdentifier; }
bool KV_BcfApi::HasKorvalithExtensions() const { return m_configuration.GetUseKorvalithExtensions(); }
bool KV_BcfApi::SupportsIssueFiltering() const { return m_configuration.GetSupportsIssueFiltering(); }
bool KV_BcfApi::IsAuthenticated() const { return m_authenticated; }
KV_IProjectManager* KV_BcfApi::GetProjectManager() const { return m_projectManager; }
bool KV_BcfApi::IsConnectionValid() const { return m_connectionValid; }

// Drops the authenticated flag and clears the data session; the authorisation manager's token is
// left as it is.
void KV_BcfApi::ClearSession()
{
    m_authenticated = false;
    m_session.Clear();
}

void KV_BcfApi::ResetConnectionState()
{
    m_connectionValid = false;
    m_serviceInfo = TEXT_NOT_CONNECTED;
    m_databaseInfo = TEXT_NOT_SPECIFIED;
}

std::wstring KV_BcfApi::GetSessionId() const { return Wide(m_sessionManager.GetSessionId()); }
void KV_BcfApi::SetSessionId(const std::wstring& id) { m_sessionManager.SetSessionId(Narrow(id)); }

void KV_BcfApi::SetClientId(const std::wstring& server, const std::wstring& client)
{
    m_configuration.SetClientId(Narrow(KV_Helper::FormatClientId(server, client)));
}

void KV_BcfApi::SetProxy(const std::wstring& host, unsigned port, const std::wstring& user,
                         const std::wstring& password, bool force)
{
    SetProxy(Narrow(host), port, Narrow(user), Narrow(password), force);
}

void KV_BcfApi::SetProxy(const std::string& host, unsigned port, const std::string& user,
                         const std::string& password, bool force)
{
    m_proxyHost = host;
    m_proxyPort = port;
    m_proxyUser = user;
    m_proxyPassword = password;
    m_forceProxy = force;
    DistributeProxySettings();
}

// The data session, the token session and the session service get the same proxy, so data, token
// and session requests take the same route.
void KV_BcfApi::DistributeProxySettings()
{
    m_session.SetProxy(m_proxyHost, m_proxyPort, m_proxyUser, m_proxyPassword, m_forceProxy);
    m_authorizationManager.SetProxy(m_proxyHost, m_proxyPort, m_proxyUser, m_proxyPassword, m_forceProxy);
    m_sessionManager.SetProxy(m_proxyHost, m_proxyPort, m_proxyUser, m_proxyPassword, m_forceProxy);
}

void KV_BcfApi::DistributeConnectData(int width, int height)
{
    m_authorizationManager.DistributeConnectData(width, height);
}

void KV_BcfApi::SetCookiesBypass(bool bypass) { m_authorizationManager.SetCookiesBypass(bypass); }

void KV_BcfApi::ToggleUniformLogin(bool enabled)
{
    m_authorizationManager.ToggleUniformLogin(enabled);
    // Logs the state read back from the manager, not the argument.
    KV_LogBuffer::GetInstance()->AppendLineProduction(std::vector<std::string>{
        m_authorizationManager.IsUniformLoginEnabled() ? "Uniform login enabled!" : "Uniform login disabled!"});
}

bool KV_BcfApi::IsUniformLoginEnabled() const { return m_authorizationManager.IsUniformLoginEnabled(); }
bool KV_BcfApi::IsInteractionPhaseDone() const { return m_authorizationManager.IsInteractionPhaseDone(); }

void KV_BcfApi::CheckForLocalSessionService(const std::wstring& server)
{
    // A server name beginning with ">>" switches to the local session service; nothing here
    // switches it back.
    if (server.compare(0, 2, L">>") == 0)
        m_sessionManager.SetUseLocalSessionService();
}

void KV_BcfApi::SetConnectMode(KV_ConnectMode mode) { m_requestedMode = mode; }
KV_ConnectMode KV_BcfApi::GetConnectMode() const { return m_requestedMode; }
KV_ConnectMode KV_BcfApi::GetConnectedMode() const { return m_connectedMode; }
std::wstring KV_BcfApi::GetServiceInfo() const { return m_serviceInfo; }
std::wstring KV_BcfApi::GetDatabaseInfo() const { return m_databaseInfo; }

std::wstring KV_BcfApi::GetRefreshToken() const { return Wide(m_session.GetToken().GetRefreshToken()); }

// Returns the session's token even when the renewal failed, so it may be expired.
std::string KV_BcfApi::GetAccessToken()
{
    RefreshTokenIfNeeded();
    return m_session.GetAccessToken();
}

bool KV_BcfApi::RefreshTokenIfNeeded()
{
    // One renewal at a time; whoever waited finds the token renewed and
    // takes it instead of asking again.
    std::lock_guard<std::mutex> lock(m_tokenRenewalMutex);
    // A copy, so a failed refresh leaves the session's token untouched.
    KV_TokenData token = m_session.GetToken();
    // Still valid with at least five seconds left: with expiry 1000, now 995 keeps the token and
    // now 996 renews it.
    if (token.GetExpiry().GetEpoch() >= KV_TimeStamp::GetEpochNow() + 5)
        return true;
    // Uses the stored refresh token; the refresh-token POST writes the answer into the copy.
    if (!m_authorizationManager.RefreshAccessToken(token, Wide(token.GetRefreshToken())))
        return false;
    m_session.SetToken(token);
    return true;
}

uint32_t KV_BcfApi::GetCallCount(KV_Method method) const
{
    std::lock_guard<std::mutex> lock(m_callCounterMutex);
    const auto found = m_callCounters.find(method);
    // Unknown methods throw std::out_of_range, as the map's at() would.
    if (found == m_callCounters.end())
        throw std::out_of_range("map::at:  key not found");
    return found->second;
}

void KV_BcfApi::ResetCallCount(KV_Method method)
{
    std::lock_guard<std::mutex> lock(m_callCounterMutex);
    // operator[] creates the entry, so resetting makes a method that was never counted readable.
    m_callCounters[method] = 0;
}

void KV_BcfApi::IncrementCallCount(KV_Method method)
{
    std::lock_guard<std::mutex> lock(m_callCounterMutex);
    // A method not yet counted gets its entry at 0 before the increment.
    ++m_callCounters[method];
}

void KV_BcfApi::AddConnectionLog(const std::wstring& text)
{
    std::lock_guard<std::mutex> lock(m_connectionLogMutex);
    // Entries are joined with CRLF, with no separator before the first.
    if (m_connectionLog.empty())
        m_connectionLog = text;
    else
        m_connectionLog += L"\r\n" + text;
}

void KV_BcfApi::ClearConnectionLog()
{
    std::lock_guard<std::mutex> lock(m_connectionLogMutex);
    m_connectionLog.clear();
}

std::wstring KV_BcfApi::GetConnectionLog() const
{
    std::lock_guard<std::mutex> lock(m_connectionLogMutex);
    return m_connectionLog;
}

void KV_BcfApi::CancelConnect()
{
}

void KV_BcfApi::PublishProject(KV_Project*, bool, bool)
{
}

// Maps a failed discovery's response code: 5 gives ProxyProblem, 6 and 7 give ServerUnreachable,
// and 55 and 56 give whatever the caller passed, which TestConnect chooses by whether a proxy is
// configured.
KV_TestConnectResult KV_BcfApi::MapDiscoveryFailure(long responseCode, KV_TestConnectResult proxyResult)
{
    switch (responseCode)
    {
    case 5:
        return KV_TestConnectResult::ProxyProblem;
    case 6:
    case 7:
        return KV_TestConnectResult::ServerUnreachable;
    case 55:
    case 56:
        return proxyResult;
    default:
        // Without a code (0) nothing says the connection works.
        return KV_TestConnectResult::OtherFailure;
    }
}

KV_TestConnectResult KV_BcfApi::TestConnect(const std::wstring& server)
{
    // Without a proxy, codes 55 and 56 count as an unreachable server; with one, they count as a
    // proxy problem.
    KV_TestConnectResult proxyResult = KV_TestConnectResult::ServerUnreachable;
    if (!m_proxyHost.empty())
    {
        // Forcing the proxy stays in effect after the test, for all three sessions.
        m_forceProxy = true;
        DistributeProxySettings();
        proxyResult = KV_TestConnectResult::ProxyProblem;
    }
    try
    {
        // SetupConnection skips reconfiguration for an unchanged address, but GetServerData always
        // runs here.
        SetupConnection(server);
        m_session.SetVerifyPeer(m_configuration.GetVerifyPeer());
        if (GetServerData())
            return KV_TestConnectResult::Ok;
        return MapDiscoveryFailure(m_lastDiscoveryResponseCode, proxyResult);
    }
    catch (const KV_Exception& e)
    {
        // Any KV_Exception, including the one GetServerData throws when no supported version is
        // offered, ends as OtherFailure with its message printed.
        Output((L"Connection test: " + e.GetErrorMsg() + L"\n").c_str());
        std::fflush(stdout);
        return KV_TestConnectResult::OtherFailure;
    }
}

bool KV_BcfApi::SetupConnection(const std::wstring& server)
{
    CheckForLocalSessionService(server);
    const std::wstring address = KV_Helper::FormatServerUrl(server);
    // Same address as before: keep the configuration and mark the server unchanged, so Connect
    // skips discovery.
    if (!m_serverAddress.empty() && m_serverAddress == address)
    {
        m_serverUnchanged = true;
        return true;
    }
    m_serverUnchanged = false;
    m_serviceInfo = TEXT_NOT_CONNECTED;
    m_serverAddress = address;
    // Authentication type goes back to 0; FinalizeAuthorization and GetActiveUser set 1 together
    // with a token.
    m_session.SetAuthenticationType(0);

    // The root is built by putting https in front of the formatted address, and every default URL
    // below hangs off it.
    const std::string root = "https://" + Narrow(address);
    m_configuration.SetServerRootUrl(root);
    m_configuration.SetApiRoot(root + PATH_BCF_API_ROOT);
    // Both stay empty until discovery finds them in the server's login answer.
    m_configuration.SetAuthorizationUrl(std::string());
    m_configuration.SetDefaultTokenUrl(root + PATH_DEFAULT_TOKEN);
    m_configuration.SetServerTokenUrl(std::string());
    m_configuration.SetCredentialsTokenUrl(root + PATH_CREDENTIALS_TOKEN);
    m_configuration.SetClientSecret(ReadSetting(SETTING_CLIENT_SECRET));
    m_configuration.SetScope(OAUTH_DEFAULT_SCOPE);
    m_configuration.SetRedirectUri(root + PATH_OAUTH_REDIRECT);
    m_configuration.SetPreferredVersion(VERSIONS_VERSION_KV_21);
    // No fixed pair: each login makes its own.
    m_configuration.SetCodeChallenge(std::string());
    m_configuration.SetCodeVerifier(std::string());
    m_configuration.SetCodeChallengeMethod("S256");
    m_configuration.SetGrantType("authorization_code");
    m_configuration.SetRefreshGrantType("refresh_token");
    m_configuration.SetResponseType("code");
    m_configuration.SetTokenRequestUsesBasicAuth(false);
    m_configuration.SetImplementsCurrentUser(false);
    m_configuration.SetUseKorvalithExtensions(true);
    m_configuration.SetSupportsIssueFiltering(true);
    // Defaults have the authorisation-code flow and the flow list on and the rest off.
    // GetServerData keeps only what the server confirms, so after a fresh setup only these two can
    // remain true.
    m_configuration.SetAuthorizationCodeFlow(true);
    m_configuration.SetImplicitFlow(false);
    m_configuration.SetResourceOwnerFlow(false);
    m_configuration.SetBasicAuthentication(false);
    m_configuration.SetFlowsListed(true);
    m_configuration.SetHasDynamicData(true);
    m_configuration.SetVerifyPeer(true);
    return true;
}

KV_LoginFlow KV_BcfApi::Connect(const std::wstring& user)
{
    m_userIdentifier = user;
    m_session.SetLoginName(Narrow(user));
    m_session.SetVerifyPeer(m_configuration.GetVerifyPeer());
    // Discovery runs only for a changed server, and GetServerData may also throw when no version
    // fits.
    if (!m_serverUnchanged && !GetServerData())
        return KV_LoginFlow::Failed;
    // The authorisation-code flow wins over any other flow the server offers.
    if (m_configuration.GetAuthorizationCodeFlow())
        return KV_LoginFlow::AuthorizationCode;
    if (m_configuration.GetImplicitFlow() || m_configuration.GetResourceOwnerFlow()
        || m_configuration.GetBasicAuthentication() || m_configuration.GetFlowsListed())
        return KV_LoginFlow::OtherFlow;
    return KV_LoginFlow::None;
}

// Versions in order of preference for a mode; an unlisted mode gives none, which GetServerData
// turns into an exception.
std::vector<KV_BcfApiVersion> KV_BcfApi::PreferredVersions(KV_ConnectMode mode)
{
    switch (mode)
    {
    case KV_ConnectMode::Automatic:
        return {KV_BcfApiVersion::ExtendedV21, KV_BcfApiVersion::V21, KV_BcfApiVersion::V10};
    case KV_ConnectMode::Standard:
        return {KV_BcfApiVersion::V21, KV_BcfApiVersion::V10};
    case KV_ConnectMode::ExtendedOnly:
    case KV_ConnectMode::Extended:
        return {KV_BcfApiVersion::ExtendedV21};
    case KV_ConnectMode::Bcf21:
        return {KV_BcfApiVersion::V21};
    default:
        return {};
    }
}

KV_BcfApiVersion KV_BcfApi::SelectVersion(const std::map<KV_BcfApiVersion, KV_BcfVersionInfo>& versions,
                                          const std::vector<KV_BcfApiVersion>& preference)
{
    // First preferred version the server offers: for Standard and a server offering V10 and the
    // extended version, V10.
    for (KV_BcfApiVersion version : preference)
        if (versions.count(version) != 0)
            return version;
    return KV_BcfApiVersion::None;
}

void KV_BcfApi::ParseDetailedVersionInfo(const rapidjson::Value& element, KV_BcfVersionInfo& info)
{
    JsonHelper::GetAsString(element, VERSIONS_VERSION_BUILD, info.buildVersion);
    JsonHelper::GetAsString(element, VERSIONS_VERSION_DATABASE, info.databaseVersion);
    JsonHelper::GetAsString(element, VERSIONS_BRANCH, info.branch);
}

void KV_BcfApi::DetermineVersion(const rapidjson::Value& element,
                                 std::map<KV_BcfApiVersion, KV_BcfVersionInfo>& versions) const
{
    std::string id;
    // Entries that are no object, carry an unknown id or an id the configuration blocks are
    // skipped; a repeated id writes into the same map entry.
    if (!element.IsObject())
        return;
    JsonHelper::GetAsString(element, VERSIONS_VERSION_ID, id);
    KV_BcfApiVersion key = KV_BcfApiVersion::None;
    if (id == VERSIONS_VERSION_KV_21)
        key = KV_BcfApiVersion::ExtendedV21;
    else if (id == VERSIONS_VERSION_21)
        key = KV_BcfApiVersion::V21;
    else if (id == VERSIONS_VERSION_10)
        key = KV_BcfApiVersion::V10;
    else
        return;
    if (m_configuration.IsApiVersionBlocked(id))
        return;
    ParseDetailedVersionInfo(element, versions[key]);
}

bool KV_BcfApi::GetServerData()
{
    // Cleared first, so a failed discovery leaves no version selected and no stale response code.
    m_configuration.SetSelectedVersion(KV_BcfApiVersion::None);
    m_lastDiscoveryResponseCode = 0;

    KV_RequestData versionsRequest(m_configuration.GetApiRoot() + PATH_GET_VERSIONS, REQUEST_GET);
    if (m_requestHandler.Get(versionsRequest, m_session) != 0)
    {
        // Kept for MapDiscoveryFailure; the parse failures below leave it 0, which maps to
        // OtherFailure.
        m_lastDiscoveryResponseCode = versionsRequest.GetResponseCode();
        return false;
    }
    rapidjson::Document answer;
    if (!JsonHelper::InitJsonDoc(answer, versionsRequest))
    {
        AddConnectionLog(L"Versions: " + ERROR_MSG_ParsingJson);
        return false;
    }

    std::map<KV_BcfApiVersion, KV_BcfVersionInfo> versions;
    rapidjson::Value::ConstMemberIterator list;
    // A missing versions array leaves the map empty, and the switch below then throws.
    if (JsonHelper::GetArrayMember(answer, VERSIONS_VERSIONS, list))
        for (const rapidjson::Value& element : list->value.GetArray())
            DetermineVersion(element, versions);

    const KV_BcfApiVersion chosen = SelectVersion(versions, PreferredVersions(m_requestedMode));
    std::string description;
    std::string versionId;
    switch (chosen)
    {
    case KV_BcfApiVersion::V10:
        description = VERSIONS_VERSIONINFO_10;
        versionId = VERSIONS_VERSION_10;
        m_configuration.SetUseKorvalithExtensions(false);
        m_connectedMode = KV_ConnectMode::Bcf10;
        break;
    case KV_BcfApiVersion::V21:
        description = VERSIONS_VERSIONINFO_21;
        versionId = VERSIONS_VERSION_21;
        m_configuration.SetUseKorvalithExtensions(false);
        m_connectedMode = KV_ConnectMode::Bcf21;
        break;
    case KV_BcfApiVersion::ExtendedV21:
        description = VERSIONS_VERSIONINFO_KV_21;
        versionId = VERSIONS_VERSION_KV_21;
        m_configuration.SetUseKorvalithExtensions(true);
        m_connectedMode = KV_ConnectMode::Extended;
        break;
    default:
        // No offered version fits the requested mode.
        throw KV_Exception(KV_ErrorCode::NoSupportedApiVersion, TEXT_NO_SUPPORTED_VERSION, 0);
    }
    m_configuration.SetSelectedVersion(chosen);
    m_configuration.SetVersionDescription(description);

    // The chosen version is in the map, so operator[] finds it rather than adding one.
    const KV_BcfVersionInfo& info = versions[chosen];
    m_serviceInfo = Wide(description);
    // Service info reads as description (build, branch) when a build is known; an extended server
    // without a build gets " Extended" instead.
    if (!info.buildVersion.empty())
    {
        m_serviceInfo += L" (" + info.buildVersion;
        if (!info.branch.empty())
            m_serviceInfo += L", " + info.branch;
        m_serviceInfo += L")";
    }
    else if (chosen == KV_BcfApiVersion::ExtendedV21)
    {
        m_serviceInfo += L" Extended";
    }
    m_databaseInfo = info.databaseVersion.empty() ? TEXT_NOT_SPECIFIED : info.databaseVersion;
    // Must be set before ConstructUrl below, which appends this version path.
    m_configuration.SetVersionPath(PATH_SEPARATOR + versionId);

    // Configurations without dynamic data stop here; SetupConnection always turns it on, so its
    // servers go on to login discovery.
    if (!m_configuration.GetHasDynamicData())
        return true;

    // Version 1.0 asks for the login options at the API root, the others under the version path.
    const std::string authAddress = chosen == KV_BcfApiVersion::V10 ? m_configuration.GetApiRoot() + PATH_GET_AUTH
                                                                     : ConstructUrl(PATH_GET_AUTH);
    KV_RequestData authRequest(authAddress, REQUEST_GET);
    if (m_requestHandler.Get(authRequest, m_session) != 0)
    {
        m_lastDiscoveryResponseCode = authRequest.GetResponseCode();
        return false;
    }
    rapidjson::Document auth;
    if (!JsonHelper::InitJsonDoc(auth, authRequest))
    {
        AddConnectionLog(L"Login discovery: " + ERROR_MSG_ParsingJson);
        return false;
    }

    std::string text;
    if (JsonHelper::GetAsString(auth, OAUTH2_AUTH_URL, text))
        m_configuration.SetAuthorizationUrl(text);
    if (JsonHelper::GetAsString(auth, OAUTH2_TOKEN_URL, text))
        m_configuration.SetServerTokenUrl(text);
    // A token URL from the server also moves the credentials token URL to that server's host.
    if (!m_configuration.GetServerTokenUrl().empty())
        ConstructOauth2TokenUrl();

    bool basic = false;
    JsonHelper::GetAsBool(auth, HTTP_BASIC_SUPPORTED, basic);
    bool code = false;
    bool implicit = false;
    bool owner = false;
    bool listed = false;
    rapidjson::Value::ConstMemberIterator flows;
    // An empty flow array counts as not listed.
    if (JsonHelper::GetArrayMember(auth, SUPPORTED_OAUTH2_FLOWS, flows) && !flows->value.Empty())
    {
        listed = true;
        for (const rapidjson::Value& flow : flows->value.GetArray())
        {
            // Entries that are not strings are ignored.
            if (!flow.IsString())
                continue;
            const std::string name(flow.GetString(), flow.GetStringLength());
            code = code || name == OAUTH_AUTH_TYPE_AUTH_CODE_GRANT;
            implicit = implicit || name == OAUTH_AUTH_TYPE_IMPLICIT_GRANT;
            owner = owner || name == OAUTH_AUTH_TYPE_RESOURCE_OWNER_CREDENTIALS_GRANT;
        }
    }

    KV_BcfServiceConfiguration& c = m_configuration;
    // If every flag was off, the server's answer is taken as it is; otherwise each flag stays on
    // only when it was on before and the server confirms it. After SetupConnection the code flow
    // is on exactly when the server offers that grant, and listed when it sent a non-empty list.
    // The other three flags stay off.
    const bool noneSet = !c.GetAuthorizationCodeFlow() && !c.GetImplicitFlow() && !c.GetResourceOwnerFlow()
                         && !c.GetBasicAuthentication() && !c.GetFlowsListed();
    c.SetAuthorizationCodeFlow(noneSet ? code : c.GetAuthorizationCodeFlow() && code);
    c.SetImplicitFlow(noneSet ? implicit : c.GetImplicitFlow() && implicit);
    c.SetResourceOwnerFlow(noneSet ? owner : c.GetResourceOwnerFlow() && owner);
    c.SetBasicAuthentication(noneSet ? basic : c.GetBasicAuthentication() && basic);
    c.SetFlowsListed(noneSet ? listed : c.GetFlowsListed() && listed);
    return true;
}

void KV_BcfApi::ConstructOauth2TokenUrl()
{
    // A URL without the scheme separator is ignored and the credentials token URL stays as it is.
    const std::string& serverTokenUrl = m_configuration.GetServerTokenUrl();
    const size_t scheme = serverTokenUrl.find(protocolSeparatorN);
    if (scheme == std::string::npos)
        return;
    const std::string rest = serverTokenUrl.substr(scheme + protocolSeparatorN.size());
    const std::string host = rest.substr(0, rest.find('/'));
    if (!host.empty())
        m_configuration.SetCredentialsTokenUrl("https://" + host + PATH_CREDENTIALS_TOKEN);
}

bool KV_BcfApi::StartAuthentication(const std::wstring& refreshToken)
{
    // Without the code flow, the owner-credentials flow or a flow list, nothing here can log in.
    if (!m_configuration.GetAuthorizationCodeFlow() && !m_configuration.GetResourceOwnerFlow()
        && !m_configuration.GetFlowsListed())
        return false;
    return m_authorizationManager.StartAuthorization(Narrow(m_userIdentifier), refreshToken);
}

bool KV_BcfApi::FinalizeAuthorization()
{
    // The manager throws when not authorised; on success its token goes to the data session
    // together with authentication type 1 and the configured headers.
    if (!m_authorizationManager.FinalizeAuthorization() || !m_authorizationManager.IsAuthorized())
        return false;
    m_authenticated = true;
    m_session.SetToken(m_authorizationManager.GetToken());
    m_session.SetAuthenticationType(1);
    m_session.SetExtraHeaders(m_configuration.GetHeaders());
    return true;
}

bool KV_BcfApi::FinalizeConnect()
{
    // The active user's result is not checked; the connection counts as valid whenever
    // authentication succeeded.
    if (FinalizeAuthorization())
        GetActiveUser();
    if (m_authenticated)
        m_connectionValid = true;
    return m_authenticated;
}

bool KV_BcfApi::RefreshToken()
{
    // Renewal through the session service; only a renewed token reaches the data session.
    if (!m_authorizationManager.RefreshToken())
        return false;
    m_session.SetToken(m_authorizationManager.GetToken());
    m_session.SetAuthenticationType(1);
    return true;
}

bool KV_BcfApi::GetActiveUser()
{
    // Version 1.0 sends no request for this: the answer is whether the project manager already
    // knows a user with an identifier.
    if (m_configuration.GetSelectedVersion() == KV_BcfApiVersion::V10)
    {
        const KV_ActiveUserInfo* info = m_projectManager != nullptr ? m_projectManager->GetActiveUserInfo() : nullptr;
        return info != nullptr && !info->identifier.empty();
    }
    KV_RequestData request(ConstructUrl(PATH_GET_CURRENT_USER), REQUEST_GET);
    // Type and token are set here as well, so the request carries the current token even when
    // FinalizeAuthorization has not run.
    m_session.SetAuthenticationType(1);
    m_session.SetToken(m_authorizationManager.GetToken());
    // A failed transfer returns false, while an answer that is no JSON object throws as an
    // authentication failure.
    if (m_requestHandler.Get(request, m_session) != 0)
        return false;
    rapidjson::Document answer;
    if (!JsonHelper::InitJsonDoc(answer, request))
        throw KV_Exception(KV_ErrorCode::Authentication, ERROR_MSG_Authentication, 0);
    std::wstring id;
    JsonHelper::GetAsString(answer, CURRENT_USER_ID, id);
    if (m_projectManager != nullptr)
        m_projectManager->SetActiveUser(id, std::wstring());
    // The server's identifier replaces the name given to Connect.
    m_userIdentifier = id;
    return true;
}

std::string KV_BcfApi::ConstructBaseUrl() const
{
    // API root followed by the version path GetServerData set; before a version is chosen, that
    // path may be empty.
    return m_configuration.GetApiRoot() + m_configuration.GetVersionPath();
}

std::string KV_BcfApi::ConstructUrl(const std::string& path) const
{
    return ConstructBaseUrl() + path;
}

std::string KV_BcfApi::GetSpecificationsUrl(const std::string& projectId) const
{
    // Built from the server root rather than the API root, so it does not depend on the selected
    // version.
    return m_configuration.GetServerRootUrl() + PATH_SEPARATOR + API + PATH_SEPARATOR + API_SPECIFICATIONS
           + PATH_SEPARATOR + API_SPECIFICATIONS_VERSION + PATH_SEPARATOR + projectId;
}

} // namespace Korvalith_internal
