#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "KV_ErrorMessages.h"
#include "KV_OperationStatus.h"

namespace Korvalith_internal {

struct AddOnIssueSelectionFilter;
class KV_Avatar;
class KV_ProjectManager;
class KV_Issue;
class KV_Project;
class KV_SnapShot;
class KV_ViewPoint;
enum class KV_ViewpointLoadingOption : std::uint16_t;
// Defined with the REST client: the connect mode asked for and reached
// (1 automatic, 2 standard, 3 extended only, 4 "1.0", 5 "2.1", 6 "kv_2.1").
enum class KV_ConnectMode : std::int32_t;
// Key of a call counter of the REST client.
using KV_Method = std::uint16_t;

// The server connection as the model sees it: what projects, issues,
// viewpoints and snapshots ask of it when they load lazily. The project
// manager owns the connection and deletes it through this interface.
class KV_IBcfService
{
public:
    virtual ~KV_IBcfService() = default;

    // The server address without scheme, path and query, the port joined by "_".
    virtual std::wstring GetDomainWithPort() const = 0;
    // The login user, replaced by the server's current-user id after login.
    virtual std::wstring GetUserIdentifier() const = 0;
    // The server speaks the product's extended API.
    virtual bool HasKorvalithExtensions() const = 0;
    // Drops the authentication of the connection.
    virtual void ClearSession() = 0;
    // The user's picture from the server; an avatar without image that counts
    // as loaded when there is none.
    virtual KV_Avatar GetUserAvatar(const std::wstring& email) const = 0;

    // Fetches the viewpoint's wanted parts; options is the viewpoint's own pending list.
    virtual void GetViewPoint(KV_ViewPoint* viewpoint, std::vector<KV_ViewpointLoadingOption>& options) = 0;
    // The topic's basic data and then its comments, each merged into the issue.
    virtual void ReloadIssue(KV_Issue* issue, bool basicData, bool comments) = 0;
    // The picture or the thumbnail of the snapshot's viewpoint, merged into the snapshot.
    virtual void GetSnapShotImage(KV_SnapShot* snapshot) = 0;
    virtual void GetSnapShotThumbnail(KV_SnapShot* snapshot) = 0;

    // The server's service and database version texts, for the information dialog.
    virtual std::wstring GetServiceInfo() const { return TEXT_NOT_CONNECTED; }
    virtual std::wstring GetDatabaseInfo() const { return TEXT_NOT_SPECIFIED; }
    // A project's refresh: its own data, its value lists, then the topics the
    // filter asks for, each answer merged into the project. A connection that
    // does not offer them answers code 2 "Invalid connection".
    virtual void GetProjectEnumerationsAndIssues(const AddOnIssueSelectionFilter& filter, KV_Project* project);
    // The project's value lists; a failure becomes a message on the project.
    virtual void GetProjectEnumerations(KV_Project* project);
    // One topic by GUID, merged into the project's issue list.
    virtual void FetchIssue(KV_Project* project, const std::wstring& guid);
    // The topics of the client's own issue ids, merged into the project.
    virtual void FetchIssuesForClientIssueIds(const std::vector<std::wstring>& ids, KV_Project* project);

    // --- connecting, as the project manager drives it. The defaults are those
    // of a connection that offers nothing: no server, no login.
    virtual std::wstring GetServer() const;
    virtual void CheckForLocalSessionService(const std::wstring& server);
    virtual void SetClientId(const std::wstring& server, const std::wstring& client);
    virtual void SetConnectMode(KV_ConnectMode mode);
    virtual KV_ConnectMode GetConnectedMode() const;
    virtual std::wstring GetSessionId() const;
    virtual void SetSessionId(const std::wstring& id);
    virtual void SetProxy(const std::wstring& host, unsigned port, const std::wstring& user,
                          const std::wstring& password, bool force);
    virtual void SetCookiesBypass(bool bypass);
    virtual void ToggleUniformLogin(bool enabled);
    // False when the server data could not be read.
    virtual bool SetupConnection(const std::wstring& server);
    // The login flow: 0 failed, 1 another flow, 2 authorisation code, 3 none.
    virtual std::uint16_t Connect(const std::wstring& user);
    virtual bool IsAuthenticated() const;
    // Renews the access with the refresh token or runs the browser login.
    virtual bool StartAuthentication(const std::wstring& refreshToken);
    virtual bool IsInteractionPhaseDone() const;
    virtual bool FinalizeConnect();
    virtual void CancelConnect();
    virtual std::wstring GetRefreshToken() const;
    virtual std::wstring GetConnectionLog() const;
    virtual void ClearConnectionLog();
    virtual std::uint32_t GetCallCount(KV_Method method) const;
    virtual void ResetCallCount(KV_Method method);
    // 0 connection OK, 1 proxy problem, 3 server not reachable, 4 other failure.
    virtual std::uint16_t TestConnect(const std::wstring& server);
    // Space data, project list and every project's value lists into the manager.
    virtual void GetProjectsInfo(KV_ProjectManager* manager);

    // --- publishing
    // Sends the issue's changes in their order; true when every request succeeded.
    // Failures of the topic's own requests are exceptions. A connection that does
    // not offer publishing answers code 2 "Invalid connection".
    virtual bool PublishIssue(KV_Issue* issue);
    // Fetches the topic's conflict count and hands status and answer to the handler.
    virtual void GetIssueConflictStatus(const KV_Issue* issue,
                                        bool (KV_Issue::*handler)(const KV_OperationStatus&, const std::string&,
                                                                  std::string&) const,
                                        std::string& out);

protected:
    KV_IBcfService() = default;
    KV_IBcfService(const KV_IBcfService&) = default;
    KV_IBcfService& operator=(const KV_IBcfService&) = default;
};

} // namespace Korvalith_internal
