#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <rapidjson/document.h>

#include "KV_AuthorizationManager.h"
#include "KV_BcfApiSessionManager.h"
#include "KV_BcfServiceConfiguration.h"
#include "KV_HttpRequestHandler.h"
#include "KV_HttpSession.h"
#include "KV_IBcfApi.h"
#include "KV_IBcfService.h"
#include "KV_IssuePublishType.h"
#include "KV_ViewpointLoadingOption.h"

namespace Korvalith_internal {

class KV_Comment;
class KV_IProjectManager;
class KV_Issue;
class KV_Project;
class KV_SnapShot;
class KV_ViewPoint;

// The client of one BCF REST API server, owned by the project manager: set-up,
// version and login discovery, login, the current user, and the transfer of
// the model's data. Owns its configuration, session-service client, request
// handler, authorisation manager and REST session.
class KV_BcfApi : public KV_IBcfService, public KV_IBcfApi
{
public:
    KV_BcfApi(KV_IProjectManager* manager, const std::wstring& fullClientToken);
    ~KV_BcfApi() override;

    KV_BcfApi(const KV_BcfApi&) = delete;
    KV_BcfApi& operator=(const KV_BcfApi&) = delete;

    // The normalised server address; empty before the first set-up.
    std::wstring GetServer() const;
    // The server address without scheme, path and query, the port joined by "_".
    std::wstring GetDomainWithPort() const override;
    // The login user (an e-mail address), replaced by the server's current-user id after login.
    std::wstring GetUserIdentifier() const override;
    // The server speaks the product's extended API.
    bool HasKorvalithExtensions() const override;
    bool SupportsIssueFiltering() const;
    bool IsAuthenticated() const;
    // Drops the authentication and the tokens of the connection.
    void ClearSession() override;
    KV_IProjectManager* GetProjectManager() const override;
    bool IsConnectionValid() const override;
    // Not valid any more; "Not connected", "Not specified". Tokens stay.
    void ResetConnectionState();
    // The user's picture from the server; without a picture (and whenever it cannot be
    // fetched) an avatar without image that counts as loaded.
    KV_Avatar GetUserAvatar(const std::wstring& email) const override;

    // Session-service id, client id and login settings.
    std::wstring GetSessionId() const;
    void SetSessionId(const std::wstring& id);
    void SetClientId(const std::wstring& server, const std::wstring& client);
    void SetProxy(const std::wstring& host, unsigned port, const std::wstring& user, const std::wstring& password,
                  bool force);
    void SetProxy(const std::string& host, unsigned port, const std::string& user, const std::string& password,
                  bool force);
    // Hands the stored proxy to the REST session, the authorisation manager
    // and the session-service client; both proxy flags become force.
    void DistributeProxySettings();
    void DistributeConnectData(int width, int height);
    void SetCookiesBypass(bool bypass);
    void ToggleUniformLogin(bool enabled);
    bool IsUniformLoginEnabled() const;
    bool IsInteractionPhaseDone() const;
    // Switches to the session service on this machine when server starts with ">>".
    void CheckForLocalSessionService(const std::wstring& server);

    void SetConnectMode(KV_ConnectMode mode);
    KV_ConnectMode GetConnectMode() const;
    KV_ConnectMode GetConnectedMode() const;
    std::wstring GetServiceInfo() const;
    std::wstring GetDatabaseInfo() const;

    // Tokens. A REST call renews the access token when it expires within 5
    // seconds; renewals are serialised, and a caller that waited for another
    // one's renewal takes its token.
    std::wstring GetRefreshToken() const;
    std::string GetAccessToken();
    bool RefreshTokenIfNeeded();

    // Call counters for the keys 0 to 10; another key throws std::out_of_range.
    uint32_t GetCallCount(KV_Method method) const;
    void ResetCallCount(KV_Method method);
    void IncrementCallCount(KV_Method method);

    // Transfer diagnostics of the request handler, entries joined by CR LF.
    void AddConnectionLog(const std::wstring& text);
    void ClearConnectionLog();
    std::wstring GetConnectionLog() const;

    void CancelConnect();
    void PublishProject(KV_Project* project, bool first, bool second);

    // The server test of the settings: 0 connection OK, 1 proxy problem,
    // 3 server not reachable, 4 any other failure.
    uint16_t TestConnect(const std::wstring& server);
    // TestConnect's reading of a failed discovery's response code.
    static uint16_t MapDiscoveryFailure(long responseCode, uint16_t proxyResult);

    // Connection set-up: always true.
    bool SetupConnection(const std::wstring& server);
    // Discovery unless the server is unchanged: 0 failed, 1 another login
    // flow, 2 authorisation-code flow, 3 none.
    uint16_t Connect(const std::wstring& user);
    // Version and login discovery; false on a failed request or an answer
    // that is no object; KV_Exception 1 when no accepted version is offered.
    bool GetServerData();
    void DetermineVersion(const rapidjson::Value& element, std::map<KV_BcfApiVersion, KV_BcfVersionInfo>& versions) const;
    static void ParseDetailedVersionInfo(const rapidjson::Value& element, KV_BcfVersionInfo& info);
    static KV_BcfApiVersion SelectVersion(const std::map<KV_BcfApiVersion, KV_BcfVersionInfo>& versions,
                                          const std::vector<KV_BcfApiVersion>& preference);
    // The accepted versions of a requested mode, most wanted first.
    static std::vector<KV_BcfApiVersion> PreferredVersions(KV_ConnectMode mode);
    void ConstructOauth2TokenUrl();
    bool StartAuthentication(const std::wstring& refreshToken);
    bool FinalizeAuthorization();
    bool FinalizeConnect();
    bool RefreshToken();
    // Reads the server's current user into the project manager.
    bool GetActiveUser();

    std::string ConstructBaseUrl() const;
    std::string ConstructUrl(const std::string& path) const;
    std::string GetSpecificationsUrl(const std::string& projectId) const override;

    const KV_BcfServiceConfiguration& GetConfiguration() const { return m_configuration; }
    KV_HttpSession& GetSession() { return m_session; }
    KV_HttpRequestHandler& GetRequestHandler() { return m_requestHandler; }
    KV_AuthorizationManager& GetAuthorizationManager() { return m_authorizationManager; }
    KV_BcfApiSessionManager& GetSessionManager() { return m_sessionManager; }
    long GetLastDiscoveryResponseCode() const { return m_lastDiscoveryResponseCode; }

    // --- viewpoints
    // Fetches the viewpoint's wanted parts; options is the viewpoint's own
    // pending list. Failures are exceptions (code 2 "Invalid connection"
    // without a connection).
    void GetViewPoint(KV_ViewPoint* viewpoint, std::vector<KV_ViewpointLoadingOption>& options) override;

    // --- comments
    // The topic's basic data (when basicData) and then its comments (when
    // comments), each merged into the issue; a failure of the first request
    // stops before the second. Failures are exceptions (code 2 "Invalid
    // connection" without a connection).
    void ReloadIssue(KV_Issue* issue, bool basicData, bool comments) override;
    void GetIssueBasicData(KV_Issue* issue);
    void GetComments(KV_Issue* issue);

    // --- snapshots
    // Download the picture (or the thumbnail) of the snapshot's viewpoint and
    // hand the bytes to KV_SnapShot::MergeImage (MergeThumbnail); after HTTP
    // 404 the snapshot gets null bytes, so it never asks again. Failures are
    // exceptions (code 2 "Invalid connection" without a connection).
    void GetSnapShotImage(KV_SnapShot* snapshot) override;
    void GetSnapShotThumbnail(KV_SnapShot* snapshot) override;
    // The fetch step for raw data; the operation name plays no part.
    virtual void ExecuteSnapShotGetData(const std::string& url, KV_SnapShot* target,
                                        void (KV_SnapShot::*handler)(const unsigned char*, unsigned long),
                                        const std::wstring& operationName);

    // --- publishing (KV_BcfApi_Publish.cpp)
    // Topic data, favourites, approval (resolved topics only), the changed viewpoints
    // in use, the changed comments, then, only when all of them succeeded, the
    // default viewpoint and the users to notify. True when every request succeeded;
    // a failed topic request is an exception and ends the run.
    bool PublishIssue(KV_Issue* topic) override;
    // One topic request; true also when nothing had to be sent. A failed answer
    // throws: HTTP failures with the status as code and the body as text,
    // transfer failures with the code the status mapping gives.
    bool PublishIssueData(KV_Issue* topic, KV_IssuePublishType type);
    // True when the server took the viewpoint, or already holds it (no request).
    bool PublishViewPointData(KV_ViewPoint* viewPoint);
    // True when the server took the comment; a failed answer gives false.
    bool PublishCommentData(KV_Comment* comment);
    void GetIssueConflictStatus(const KV_Issue* topic,
                                bool (KV_Issue::*handler)(const KV_OperationStatus&, const std::string&,
                                                          std::string&) const,
                                std::string& out) override;
    // The document as compact UTF-8 JSON.
    static std::string GetJsonRequestBody(rapidjson::Document* document);
    // Sends one request with its body once and evaluates the answer; always true.
    bool ExecutePublishCall(KV_OperationStatus& status, KV_RequestData& request, const std::string& body);

protected:
    std::wstring m_serverAddress;
    std::wstring m_userIdentifier;
    std::wstring m_fullClientToken;
    std::string m_proxyHost;
    unsigned m_proxyPort = 0;
    std::string m_proxyUser;
    std::string m_proxyPassword;
    bool m_forceProxy = false;
    KV_ConnectMode m_requestedMode = KV_ConnectMode::Automatic;
    KV_ConnectMode m_connectedMode = KV_ConnectMode::None;
    bool m_authenticated = false;
    KV_IProjectManager* m_projectManager = nullptr;
    bool m_connectionValid = false;
    std::wstring m_serviceInfo;
    std::wstring m_databaseInfo;
    mutable std::mutex m_callCounterMutex;
    std::map<KV_Method, uint32_t> m_callCounters;
    std::wstring m_connectionLog;
    mutable std::mutex m_connectionLogMutex;
    std::mutex m_tokenRenewalMutex;
    KV_BcfServiceConfiguration m_configuration;
    KV_BcfApiSessionManager m_sessionManager;
    KV_HttpRequestHandler m_requestHandler;
    KV_AuthorizationManager m_authorizationManager;
    KV_HttpSession m_session;
    // Publishing: the topic's address, and the viewpoint and comment requests
    // with their status, which the run needs for its closing message.
    std::string TopicUrl(const KV_Issue* topic) const;
    bool SendViewPoint(KV_ViewPoint* viewPoint, KV_OperationStatus& status, bool& sent);
    bool SendComment(KV_Comment* comment, KV_OperationStatus& status);

    bool m_serverUnchanged = false;
    long m_lastDiscoveryResponseCode = 0;
};

} // namespace Korvalith_internal
