/*
 * Connects the manager to a server through a REST client made by a registered factory. The
 * connection runs either in one call (Connect) or step by step, with m_connectPhase moving from
 * Idle through SetupConnection to WaitingForResponse or ReadyForFinalization and then Connected.
 * Each phase method checks the current phase and throws WrongConnectPhase when called out of
 * order. A failure while authenticating or finalizing puts the phase back to Idle.
 * ConnectSetupConnection reuses the existing client when the server and user match; otherwise it
 * makes a new one and puts it in m_restClient only once the login flow is known. The file also
 * merges the server's URL and message lists from JSON, keeps the proxy settings handed to every
 * client, runs connection tests, and forwards accessors to the client, returning defaults without
 * one.
 */
#include "KV_ProjectManager.h"

#include <memory>

#include "JsonHelper.h"
#include "KV_ErrorMessages.h"
#include "KV_Exception.h"
#include "KV_Helper.h"
#include "KV_IBcfService.h"
#include "KV_Project.h"

namespace Korvalith_internal {

namespace {

// A function-local static, so the factory exists on first use; it is shared by every manager, not
// only the process-wide one.
KV_ProjectManager::ServiceFactory& Factory()
{
    static KV_ProjectManager::ServiceFactory factory;
    return factory;
}

// Only these five modes let a set-up go on. None, Bcf10 and any value outside the enum make
// ConnectSetupConnection return Failed before any client is made.
bool IsValidConnectMode(KV_ConnectMode mode)
{
    switch (mode)
    {
    case KV_ConnectMode::Automatic:
    case KV_ConnectMode::Standard:
    case KV_ConnectMode::ExtendedOnly:
    case KV_ConnectMode::Bcf21:
    case KV_ConnectMode::Extended:
        return true;
    case KV_ConnectMode::None:
    case KV_ConnectMode::Bcf10:
        return false;
    }
    return false;
}

// The one error for every refused login: a login flow other than AuthorizationCode, an
// unauthenticated client after finalizing, or a finalization that answers false.
[[noreturn]] void ThrowAccessDenied() { throw KV_Exception(KV_ErrorCode::Authentication, ERROR_MSG_Authentication, 0); }

// Online and NotSet pass. Only the three server-less modes throw OperationDenied, and nothing is
// changed before the throw.
void RefuseMode(KV_OperatingMode mode)
{
    if (mode == KV_OperatingMode::OfflineFile)
        throw KV_Exception(KV_ErrorCode::OperationDenied, L"It is not allowed to connect to a server in offline mode", 0);
    // BCF import/export and CSV import work without a server.
    if (mode == KV_OperatingMode::BcfImportExport || mode == KV_OperatingMode::CsvImport)
        throw KV_Exception(KV_ErrorCode::OperationDenied, L"It is not allowed to connect to a server in this mode", 0);
}

// Empty text adds nothing, so no stray separator appears; for example, log "A" plus text "B" gives
// "A\r\nB".
void AppendLog(std::wstring& log, const std::wstring& text)
{
    if (text.empty())
        return;
    if (!log.empty())
        log += L"\r\n";
    log += text;
}
} // namespace

void KV_ProjectManager::SetServiceFactory(ServiceFactory factory) { Factory() = std::move(factory); }

// ---------------------------------------------------------------- the whole connection

void KV_ProjectManager::Connect(const std::wstring& server, const std::wstring& refreshToken, bool cookiesBypass)
{
    // The requested mode is reset to Automatic, so a mode given earlier through SetConnectData
    // does not apply to this call.
    m_connectModeRequest = KV_ConnectMode::Automatic;
    // A refresh token is a credential of one server: it is kept with the server it came for.
    m_refreshToken = refreshToken;
    // Normalised the same way as m_connectServer, so ConnectStartAuthentication can compare the
    // two directly.
    m_refreshTokenServer = KV_Helper::FormatServerUrl(server);
    Connect(server, cookiesBypass);
}

void KV_ProjectManager::Connect(const std::wstring& server, bool cookiesBypass)
{
    RefuseMode(m_operatingMode);
    ClearData();
    // With an invalid requested mode the old client is dropped. ConnectSetupConnection then
    // returns Failed and the call ends in an authentication error.
    if (m_restClient != nullptr && !IsValidConnectMode(m_connectModeRequest))
    {
        delete m_restClient;
        m_restClient = nullptr;
    }
    // Only the browser login flow can be driven to the end here. Every other flow, including
    // Failed, is refused as an authentication failure.
    if (ConnectSetupConnection(server, cookiesBypass) != KV_LoginFlow::AuthorizationCode)
        ThrowAccessDenied();
    // The result is not checked. If it is false the phase becomes WaitingForResponse, and
    // ConnectFinalize, which accepts only ReadyForFinalization, throws WrongConnectPhase.
    ConnectStartAuthentication();
    ConnectFinalize();
    if (m_restClient == nullptr || !m_restClient->IsAuthenticated())
        ThrowAccessDenied();
    // The set-up switched the mode to Online, so this loads the project list through the client
    // into freshly cleared data.
    if (m_operatingMode == KV_OperatingMode::Online)
    {
        ClearData();
        LoadDataModelData();
    }
    // Adds what the client logged while authenticating and finalizing; the set-up's part was
    // appended and cleared in the client before.
    AppendLog(m_connectionLog, m_restClient->GetConnectionLog());
}

// ---------------------------------------------------------------- phases

KV_LoginFlow KV_ProjectManager::ConnectSetupConnection(const std::wstring& server, bool cookiesBypass)
{
    // Reset first, so any throw or early return below leaves Failed as the stored flow.
    m_loginFlow = KV_LoginFlow::Failed;
    // A new set-up is allowed only from Idle or Connected. A set-up under way must first be
    // finished or end in failure.
    if (m_connectPhase == KV_ConnectPhase::SetupConnection || m_connectPhase == KV_ConnectPhase::WaitingForResponse ||
        m_connectPhase == KV_ConnectPhase::ReadyForFinalization)
        throw KV_Exception(KV_ErrorCode::WrongConnectPhase, L"Connection is already being setup", 0);
    RefuseMode(m_operatingMode);
    ClearData();
    // Set before the mode check, so even an early Failed return leaves the manager online with its
    // data cleared.
    m_operatingMode = KV_OperatingMode::Online;
    if (!IsValidConnectMode(m_connectModeRequest))
        return m_loginFlow;

    const std::wstring identifier = m_activeUserInfo != nullptr ? m_activeUserInfo->identifier : std::wstring();
    KV_IBcfService* client = nullptr;
    bool reused = false;
    if (m_restClient != nullptr)
    {
        m_restClient->CheckForLocalSessionService(server);
        // Reuse needs both the normalised server and the user to match; the same server with
        // another user identifier gets a new client.
        if (m_restClient->GetServer() == KV_Helper::FormatServerUrl(server) &&
            m_restClient->GetUserIdentifier() == identifier)
        {
            client = m_restClient;
            reused = true;
        }
    }
    // Owns a new client until success. Any throw below deletes it and leaves m_restClient as it
    // was.
    std::unique_ptr<KV_IBcfService> created;
    if (!reused)
    {
        if (Factory())
            created.reset(Factory()(this, m_fullClientToken));
        if (!created)
            throw KV_Exception(KV_ErrorCode::ConnectionProblem, L"Could not connect to " + server, 0);
        client = created.get();
    }

    // Every setting is applied again, also to a reused client, so the current proxy, session id,
    // mode and cookie choice take effect.
    client->ClearConnectionLog();
    client->SetClientId(server, m_clientTag);
    client->SetConnectMode(m_connectModeRequest);
    client->SetSessionId(m_sessionId);
    client->SetProxy(m_proxyHost, m_proxyPort, m_proxyUser, m_proxyPassword, m_proxyForced);
    client->SetCookiesBypass(cookiesBypass);
    if (!client->SetupConnection(server))
    {
        // A reused client is m_restClient, so its log stays in the client rather than being copied
        // here.
        if (!reused)
            AppendLog(m_connectionLog, client->GetConnectionLog());
        throw KV_Exception(KV_ErrorCode::ServerDataUnknown, L"Could not determine server data", 0);
    }

    const KV_LoginFlow flow = client->Connect(identifier);
    m_loginFlow = flow;
    // None means the server offers no supported login; Failed means no connection. Both keep the
    // phase, and for a new client they keep the old client.
    if (flow == KV_LoginFlow::Failed || flow == KV_LoginFlow::None)
    {
        AppendLog(m_connectionLog, client->GetConnectionLog());
        if (flow == KV_LoginFlow::None)
            throw KV_Exception(KV_ErrorCode::LoginFlowNotSupported, L"Authentication on " + server + L" not supported",
                               0);
        throw KV_Exception(KV_ErrorCode::ConnectionProblem, L"Could not connect to " + server, 0);
    }

    // The old client is deleted only after the new one has reached a usable login flow.
    if (!reused)
    {
        delete m_restClient;
        m_restClient = created.release();
    }
    AppendLog(m_connectionLog, m_restClient->GetConnectionLog());
    // Cleared so that the later append in Connect does not repeat this part of the log.
    m_restClient->ClearConnectionLog();
    m_connectServer = KV_Helper::FormatServerUrl(server);
    m_connectPhase = KV_ConnectPhase::SetupConnection;
    return m_loginFlow;
}

bool KV_ProjectManager::ConnectStartAuthentication()
{
    if (m_connectPhase != KV_ConnectPhase::SetupConnection || m_restClient == nullptr)
        throw KV_Exception(KV_ErrorCode::WrongConnectPhase, L"Connection phase expected: setupconnection", 0);
    bool result = true;
    // An already authenticated client, such as a reused one, needs no token and keeps result true.
    if (!m_restClient->IsAuthenticated())
    {
        // The stored token goes only to the server it was issued by.
        const std::wstring token = m_refreshTokenServer == m_connectServer ? m_refreshToken : std::wstring();
        // On an exception the phase goes back to Idle, so a new set-up can start.
        try
        {
            result = m_restClient->StartAuthentication(token);
        }
        catch (const KV_Exception&)
        {
            m_connectPhase = KV_ConnectPhase::Idle;
            throw;
        }
    }
    // OtherFlow is always ready to finalize, and the call answers false.
    if (m_loginFlow == KV_LoginFlow::OtherFlow)
    {
        m_connectPhase = KV_ConnectPhase::ReadyForFinalization;
        return false;
    }
    // AuthorizationCode: true means ready to finalize; false means waiting for the browser
    // interaction, which ConnectIsInteractionPhaseDone polls.
    if (m_loginFlow == KV_LoginFlow::AuthorizationCode)
    {
        m_connectPhase = result ? KV_ConnectPhase::ReadyForFinalization : KV_ConnectPhase::WaitingForResponse;
        return result;
    }
    // Any other flow keeps the phase at SetupConnection.
    return false;
}

bool KV_ProjectManager::ConnectIsInteractionPhaseDone()
{
    if (m_connectPhase != KV_ConnectPhase::WaitingForResponse || m_restClient == nullptr)
        throw KV_Exception(KV_ErrorCode::WrongConnectPhase, L"Connection phase expected: waiting for response", 0);
    // Polled; while it answers false the phase stays WaitingForResponse.
    const bool done = m_restClient->IsInteractionPhaseDone();
    if (done)
        m_connectPhase = KV_ConnectPhase::ReadyForFinalization;
    return done;
}

bool KV_ProjectManager::ConnectFinalize()
{
    if (m_connectPhase != KV_ConnectPhase::ReadyForFinalization || m_restClient == nullptr)
        throw KV_Exception(KV_ErrorCode::WrongConnectPhase, L"Connection phase expected: ready for finalization", 0);
    bool finalized = false;
    try
    {
        finalized = m_restClient->FinalizeConnect();
    }
    catch (const KV_Exception&)
    {
        m_connectPhase = KV_ConnectPhase::Idle;
        throw;
    }
    // A false answer resets the phase to Idle before the authentication error, so a new set-up can
    // start.
    if (!finalized)
    {
        m_connectPhase = KV_ConnectPhase::Idle;
        ThrowAccessDenied();
    }
    m_connectPhase = KV_ConnectPhase::Connected;
    return true;
}

void KV_ProjectManager::ConnectCancel()
{
    // Cancelling is refused in the Idle, SetupConnection and Connected phases.
    if ((m_connectPhase != KV_ConnectPhase::WaitingForResponse &&
         m_connectPhase != KV_ConnectPhase::ReadyForFinalization) ||
        m_restClient == nullptr)
        throw KV_Exception(KV_ErrorCode::WrongConnectPhase,
                           L"Connection phase expected: waiting for response or ready for finalization", 0);
    m_restClient->CancelConnect();
    m_connectPhase = KV_ConnectPhase::Idle;
}

KV_ConnectPhase KV_ProjectManager::GetConnectPhase() const { return m_connectPhase; }

void KV_ProjectManager::SetConnectData(const std::wstring& sessionId, KV_ConnectMode mode)
{
    // Used by the next ConnectSetupConnection. Connect with a refresh token overwrites the mode
    // with Automatic.
    m_sessionId = sessionId;
    m_connectModeRequest = mode;
}

// The two extra integers are ignored.
void KV_ProjectManager::SetConnectData(const std::wstring& sessionId, KV_ConnectMode mode, int, int)
{
    SetConnectData(sessionId, mode);
}

std::wstring KV_ProjectManager::ConnectGetSessionId() const
{
    return m_restClient != nullptr ? m_restClient->GetSessionId() : std::wstring();
}

bool KV_ProjectManager::IsAuthenticated() const { return m_restClient != nullptr && m_restClient->IsAuthenticated(); }

void KV_ProjectManager::Reload()
{
    // Outside online mode, nothing is cleared or loaded.
    if (m_operatingMode != KV_OperatingMode::Online)
        return;
    ClearData();
    LoadDataModelData();
}

void KV_ProjectManager::LoadDataModelData()
{
    if (m_restClient == nullptr)
        throw KV_Exception(KV_ErrorCode::ConnectionProblem, L"Invalid connection", 0);
    // KV_Exception passes unchanged; any other exception becomes code General, so callers see only
    // KV_Exception.
    try
    {
        m_restClient->GetProjectsInfo(this);
    }
    catch (const KV_Exception&)
    {
        throw;
    }
    catch (...)
    {
        throw KV_Exception(KV_ErrorCode::General, L"General error", 0);
    }
}

// ---------------------------------------------------------------- server-wide data

void KV_ProjectManager::MergeSpaceData(char* text, bool)
{
    // Null text, invalid JSON or a non-object is ignored, and the lists from before are kept.
    if (text == nullptr)
        return;
    rapidjson::Document document;
    if (!JsonHelper::Parse(document, text) || !document.IsObject())
        return;
    MergeUrls(document);
    MergeMessages(document);
    MergeFeatures(document);
}

namespace {
// The list is replaced only when the member exists as an array; otherwise it is kept and false is
// returned. Elements GetAsString rejects are skipped.
bool MergeTexts(const rapidjson::Value& value, const char* name, std::vector<std::wstring>& list)
{
    rapidjson::Value::ConstMemberIterator member;
    if (!value.IsObject() || !JsonHelper::GetArrayMember(value, name, member))
        return false;
    list.clear();
    for (const rapidjson::Value& element : member->value.GetArray())
    {
        std::wstring text;
        if (JsonHelper::GetAsString(element, text))
            list.push_back(text);
    }
    return true;
}

// With two entries, index 2 or more throws OutOfRange.
std::wstring TextAt(const std::vector<std::wstring>& list, unsigned index)
{
    if (index >= list.size())
        throw KV_Exception(KV_ErrorCode::OutOfRange, L"Index out of range", 0);
    return list[index];
}
} // namespace

void KV_ProjectManager::MergeUrls(const rapidjson::Value& value) { MergeTexts(value, "urls", m_serverUrlTemplates); }
void KV_ProjectManager::MergeMessages(const rapidjson::Value& value) { MergeTexts(value, "messages", m_serverMessages); }
unsigned KV_ProjectManager::GetNumberOfKorvalithUrls() const { return static_cast<unsigned>(m_serverUrlTemplates.size()); }

std::wstring KV_ProjectManager::GetKorvalithUrlByIndex(unsigned index) const
{
    return TextAt(m_serverUrlTemplates, index);
}

unsigned KV_ProjectManager::GetNumberOfMessages() const { return static_cast<unsigned>(m_serverMessages.size()); }
std::wstring KV_ProjectManager::GetMessageByIndex(unsigned index) const { return TextAt(m_serverMessages, index); }

// ---------------------------------------------------------------- proxy, tests, accessors

void KV_ProjectManager::SetProxy(const std::wstring& host, unsigned port, const std::wstring& user,
                                 const std::wstring& password, bool forced)
{
    // Host and user are normalised, but the password is kept exactly as given.
    m_proxyHost = KV_Helper::RemoveExcessWhiteSpace(host);
    m_proxyPort = port;
    m_proxyUser = KV_Helper::RemoveExcessWhiteSpace(user);
    m_proxyPassword = password;
    m_proxyForced = forced;
}

void KV_ProjectManager::SetProxy(const std::wstring& host, unsigned port, const std::wstring& user,
                                 const std::wstring& password)
{
    SetProxy(host, port, user, password, false);
}

void KV_ProjectManager::ForceProxy(const std::wstring& host, unsigned port, const std::wstring& user,
                                   const std::wstring& password)
{
    SetProxy(host, port, user, password, true);
}

// Clears every setting and switches forcing off.
void KV_ProjectManager::ClearProxy() { SetProxy(std::wstring(), 0, std::wstring(), std::wstring(), false); }

// Answers empty for every server.
std::wstring KV_ProjectManager::FindProxy(const std::wstring&) const { return std::wstring(); }

// Every failure, including a missing factory or a KV_Exception, is reported as TestFailed rather
// than thrown.
KV_TestConnectResult KV_ProjectManager::TestConnection(const std::wstring& server)
{
    try
    {
        if (!Factory())
            return KV_TestConnectResult::TestFailed;
        // A client of its own, deleted on return; m_restClient is not touched.
        std::unique_ptr<KV_IBcfService> client(Factory()(this, m_fullClientToken));
        if (!client)
            return KV_TestConnectResult::TestFailed;
        return TestConnection(client.get(), server);
    }
    catch (const KV_Exception&)
    {
        return KV_TestConnectResult::TestFailed;
    }
}

KV_TestConnectResult KV_ProjectManager::TestConnection(KV_IBcfConnection* client, const std::wstring& server)
{
    if (client == nullptr)
        return KV_TestConnectResult::TestFailed;
    // Forced whenever a host is set, unlike the set-up, which uses m_proxyForced.
    client->SetProxy(m_proxyHost, m_proxyPort, m_proxyUser, m_proxyPassword, !m_proxyHost.empty());
    return client->TestConnect(KV_Helper::RemoveExcessWhiteSpace(server));
}

void KV_ProjectManager::ToggleUniformLogin()
{
    // The flag flips even without a client; only an existing client is told.
    m_uniformLoginEnabled = !m_uniformLoginEnabled;
    if (m_restClient != nullptr)
        m_restClient->ToggleUniformLogin(m_uniformLoginEnabled);
}

void KV_ProjectManager::ClearConnectionLog() { m_connectionLog.clear(); }
std::wstring KV_ProjectManager::GetConnectionLog() const { return m_connectionLog; }

std::wstring KV_ProjectManager::GetRefreshToken() const
{
    // Without a client every accessor here returns a default: empty text, None or 0.
    return m_restClient != nullptr ? m_restClient->GetRefreshToken() : std::wstring();
}

KV_ConnectMode KV_ProjectManager::GetConnectedMode() const
{
    return m_restClient != nullptr ? m_restClient->GetConnectedMode() : KV_ConnectMode::None;
}

uint32_t KV_ProjectManager::GetCallCount(uint16_t method) const
{
    return m_restClient != nullptr ? m_restClient->GetCallCount(method) : 0;
}

void KV_ProjectManager::ResetCallCount(uint16_t method)
{
    if (m_restClient != nullptr)
        m_restClient->ResetCallCount(method);
}

} // namespace Korvalith_internal
