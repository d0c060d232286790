#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "KV_OperationStatus.h"

namespace Korvalith_internal {

class KV_Avatar;
class KV_Issue;
class KV_SnapShot;
class KV_ViewPoint;
enum class KV_ViewpointLoadingOption : std::uint16_t;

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
