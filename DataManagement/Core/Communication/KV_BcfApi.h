#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <type_traits>
#include <vector>

#include <rapidjson/document.h>

#include "KV_AuthorizationManager.h"
#include "KV_BcfApiSessionManager.h"
#include "KV_BcfServiceConfiguration.h"
#include "KV_HttpRequestHandler.h"
#include "KV_HttpSession.h"
#include "KV_IBcfApi.h"
#include "KV_IBcfService.h"
#include "KV_OperationStatus.h"
#include "KV_IssuePublishType.h"
#include "KV_SpecificationSet.h"
#include "KV_ViewpointLoadingOption.h"

namespace Korvalith_internal {

class KV_Comment;
class KV_IProjectManager;
class KV_Issue;
class KV_Project;
class KV_ProjectManager;
class KV_SnapShot;
class KV_ViewPoint;
struct AddOnIssueSelectionFilter;
enum class AvatarType : std::int32_t;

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
    std::wstring GetServer() const override;
    // The server address without scheme, path and query, the port joined by "_".
    std::wstring GetDomainWithPort() const override;
    // The login user (an e-mail address), replaced by the server's current-user id after login.
    std::wstring GetUserIdentifier() const override;
    // The server speaks the product's extended API.
    bool HasKorvalithExtensions() const override;
    bool SupportsIssueFiltering() const;
    bool IsAuthenticated() const override;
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
    std::wstring GetSessionId() const override;
    void SetSessionId(const std::wstring& id) override;
    void SetClientId(const std::wstring& server, const std::wstring& client) override;
    void SetProxy(const std::wstring& host, unsigned port, const std::wstring& user, const std::wstring& password,
                  bool force) override;
    void SetProxy(const std::string& host, unsigned port, const std::string& user, const std::string& password,
                  bool force);
    // Hands the stored proxy to the REST session, the authorisation manager
    // and the session-service client; both proxy flags become force.
    void DistributeProxySettings();
    void DistributeConnectData(int width, int height);
    void SetCookiesBypass(bool bypass) override;
    void ToggleUniformLogin(bool enabled) override;
    bool IsUniformLoginEnabled() const;
    bool IsInteractionPhaseDone() const override;
    // Switches to the session service on this machine when server starts with ">>".
    void CheckForLocalSessionService(const std::wstring& server) override;

    void SetConnectMode(KV_ConnectMode mode) override;
    KV_ConnectMode GetConnectMode() const;
    KV_ConnectMode GetConnectedMode() const override;
    std::wstring GetServiceInfo() const override;
    std::wstring GetDatabaseInfo() const override;

    // Tokens. A REST call renews the access token when it expires within 5
    // seconds; renewals are serialised, and a caller that waited for another
    // one's renewal takes its token.
    std::wstring GetRefreshToken() const override;
    std::string GetAccessToken();
    bool RefreshTokenIfNeeded();

    // Call counters for the keys 0 to 10; another key throws std::out_of_range.
    uint32_t GetCallCount(KV_Method method) const override;
    void ResetCallCount(KV_Method method) override;
    void IncrementCallCount(KV_Method method);

    // Transfer diagnostics of the request handler, entries joined by CR LF.
    void AddConnectionLog(const std::wstring& text);
    void ClearConnectionLog() override;
    std::wstring GetConnectionLog() const override;

    void CancelConnect() override;
    void PublishProject(KV_Project* project, bool first, bool second);

    // The server test of the settings.
    KV_TestConnectResult TestConnect(const std::wstring& server) override;
    // TestConnect's reading of a failed discovery's response code.
    static KV_TestConnectResult MapDiscoveryFailure(long responseCode, KV_TestConnectResult proxyResult);

    // Connection set-up: always true.
    bool SetupConnection(const std::wstring& server) override;
    // Discovery unless the server is unchanged, then the login flow it offers.
    KV_LoginFlow Connect(const std::wstring& user) override;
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
    bool StartAuthentication(const std::wstring& refreshToken) override;
    bool FinalizeAuthorization();
    bool FinalizeConnect() override;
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

    // --- result evaluation
    // Judges one answer into status: hasData for a success with a body, else
    // the server status the failure maps to. The first HTTP 401 asks once for
    // a new token, which serves the next request. Always true.
    bool EvaluateResult(KV_OperationStatus& status, KV_RequestData& request, bool& retried, bool& hasData);
    // Sets the server status named by the "message" of an error answer;
    // unchanged when the body holds no such text.
    static void ParseErrorResponse(const KV_RequestData& request, KV_OperationStatus& status);
    // The server status of a refusal text; 1 for a text of no row.
    static KV_ServerOperationStatus MapServerMessage(const std::string& message);

    // The generic GET: one request whose body (NUL-terminated) is merged into
    // target with false. Failures are KV_Exceptions built from the status
    // (code ConnectionProblem "Invalid connection" without a connection); a 404 labelled
    // "GetComments" marks the issue deleted before.
    template <class Target>
    void ExecuteGetData(const std::string& url, const std::string& body, typename std::common_type<Target>::type* target,
                        void (Target::*merge)(char*, bool), const std::wstring& label);
    bool ExecuteGetData(KV_RequestData& request, KV_OperationStatus& status, const std::string& label) override;

    // --- projects, space and value lists
    // Space (extended servers), project list, then every project's value lists,
    // on as many work-pool workers at once as value-list threads, each taking
    // the next project when done. Failing value lists leave a message on
    // their project; the other failures are exceptions.
    void GetProjectsInfo(KV_ProjectManager* manager) override;
    void GetSpaceData(KV_ProjectManager* manager);
    void GetProjectsBasicData(KV_ProjectManager* manager);
    void GetProjectBasicData(KV_Project* project);
    // Never throws a KV_Exception: a failure becomes a message on the project.
    void GetProjectEnumerations(KV_Project* project) override;
    // Value-list requests at once; 0 (the default) takes the work pool's size.
    void SetValueListThreads(unsigned count) { m_valueListThreads = count; }
    std::string ConstructProjectUrl(const KV_Project* project) const;
    std::string ConstructAvatarUrl(const std::wstring& userId) const;
    static AvatarType ConvertTypeHeaderToAvatarType(TypeHeader type);

    // --- topic lists
    // The project's own data, its value lists and its topics.
    void GetProjectEnumerationsAndIssues(const AddOnIssueSelectionFilter& filter, KV_Project* project) override;
    void GetProjectIssues(const AddOnIssueSelectionFilter& filter, KV_Project* project);
    // The escaped OData filter of one status; empty when the status is not wanted.
    std::string ConstructQueryFromIssueSelectionFilter(const std::wstring& statusLabel, bool mine, bool others,
                                                       int64_t modifiedSince) const;
    std::string GetIssueRequestBody(const KV_Project* project, const std::vector<std::wstring>* clientIssueIds) const;
    void FetchIssue(KV_Project* project, const std::wstring& guid) override;
    void FetchIssuesForClientIssueIds(const std::vector<std::wstring>& ids, KV_Project* project) override;

    // --- addresses of topics, comments and viewpoints (ids escaped as one path segment)
    std::string ConstructIssueUrl(const KV_Issue* issue) const;
    std::string ConstructCommentUrl(const KV_Comment* comment) const;
    std::string ConstructViewpointUrl(const KV_ViewPoint* viewpoint) const;
    // The address of the snapshot's viewpoint, built or known only by its GUID.
    std::string ConstructSnapShotViewpointUrl(const KV_SnapShot* snapshot) const;

    // --- viewpoints
    // Fetches the viewpoint's wanted parts; options is the viewpoint's own
    // pending list. Failures are exceptions (code ConnectionProblem "Invalid connection"
    // without a connection).
    void GetViewPoint(KV_ViewPoint* viewpoint, std::vector<KV_ViewpointLoadingOption>& options) override;
    void GetViewPointVisibleComponents(KV_ViewPoint* viewpoint);
    void GetViewPointSelectedComponents(KV_ViewPoint* viewpoint);
    void GetViewPointColoredComponents(KV_ViewPoint* viewpoint);
    // Visibility, selection and colouring, in that order.
    void GetViewPointComponents(KV_ViewPoint* viewpoint);

    // --- IDS specification sets of the active project; empty on any failure.
    std::vector<KV_SpecificationSet> GetSpecificationSets() override;

    // --- comments
    // The topic's basic data (when basicData) and then its comments (when
    // comments), each merged into the issue; a failure of the first request
    // stops before the second. Failures are exceptions (code ConnectionProblem "Invalid
    // connection" without a connection).
    void ReloadIssue(KV_Issue* issue, bool basicData, bool comments) override;
    void GetIssueBasicData(KV_Issue* issue);
    void GetComments(KV_Issue* issue);

    // --- snapshots
    // Download the picture (or the thumbnail) of the snapshot's viewpoint and
    // hand the bytes to KV_SnapShot::MergeImage (MergeThumbnail); after HTTP
    // 404 the snapshot gets null bytes, so it never asks again. Failures are
    // exceptions (code ConnectionProblem "Invalid connection" without a connection).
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
    // The body of the generic GET, for any merge.
    void FetchJson(const std::string& url, const std::string& body, const std::function<void(char*)>& merge,
                   const std::function<void()>& markDeleted, const std::wstring& label);
    static void MarkIssueDeleted(KV_Issue* issue);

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
    // Publishing: the viewpoint and comment requests with their status, which
    // the run needs for its closing message.
    bool SendViewPoint(KV_ViewPoint* viewPoint, KV_OperationStatus& status, bool& sent);
    bool SendComment(KV_Comment* comment, KV_OperationStatus& status);

    bool m_serverUnchanged = false;
    long m_lastDiscoveryResponseCode = 0;
    unsigned m_valueListThreads = 0;
};

template <class Target>
void KV_BcfApi::ExecuteGetData(const std::string& url, const std::string& body,
                               typename std::common_type<Target>::type* target, void (Target::*merge)(char*, bool),
                               const std::wstring& label)
{
    std::function<void()> markDeleted;
    if constexpr (std::is_base_of<KV_Issue, Target>::value)
        markDeleted = [target] { MarkIssueDeleted(target); };
    FetchJson(url, body, [target, merge](char* text) { (target->*merge)(text, false); }, markDeleted, label);
}

} // namespace Korvalith_internal
