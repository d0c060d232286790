#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Korvalith_internal {

struct AddOnIssueSelectionFilter;
class KV_Avatar;
class KV_Issue;
class KV_OperationStatus;
class KV_Project;
class KV_SnapShot;
class KV_SpecificationSet;
class KV_ViewPoint;
enum class KV_ViewpointLoadingOption : std::uint16_t;

// The server as the model sees it: what projects, issues, viewpoints, snapshots
// and users ask of it when they load lazily, refresh or publish. The project
// manager hands it out (GetService); without a connection there is none.
class KV_IBcfDataService
{
public:
    virtual ~KV_IBcfDataService() = default;

    // The server address without scheme, path and query, the port joined by "_".
    virtual std::wstring GetDomainWithPort() const = 0;
    // The login user, replaced by the server's current-user id after login.
    virtual std::wstring GetUserIdentifier() const = 0;
    // The server speaks the product's extended API.
    virtual bool HasKorvalithExtensions() const = 0;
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

    // A project's refresh: its own data, its value lists, then the topics the
    // filter asks for, each answer merged into the project.
    virtual void GetProjectEnumerationsAndIssues(const AddOnIssueSelectionFilter& filter, KV_Project* project) = 0;
    // The project's value lists; a failure becomes a message on the project.
    virtual void GetProjectEnumerations(KV_Project* project) = 0;
    // One topic by GUID, merged into the project's issue list.
    virtual void FetchIssue(KV_Project* project, const std::wstring& guid) = 0;
    // The topics of the client's own issue ids, merged into the project.
    virtual void FetchIssuesForClientIssueIds(const std::vector<std::wstring>& ids, KV_Project* project) = 0;

    // The IDS specification sets of the active project; none on any failure.
    virtual std::vector<KV_SpecificationSet> GetSpecificationSets() = 0;

    // Sends the issue's changes in their order; true when every request succeeded.
    // Failures of the topic's own requests are exceptions.
    virtual bool PublishIssue(KV_Issue* issue) = 0;
    // Fetches the topic's conflict count and hands status and answer to the handler.
    virtual void GetIssueConflictStatus(const KV_Issue* issue,
                                        bool (KV_Issue::*handler)(const KV_OperationStatus&, const std::string&,
                                                                  std::string&) const,
                                        std::string& out) = 0;

protected:
    KV_IBcfDataService() = default;
    KV_IBcfDataService(const KV_IBcfDataService&) = default;
    KV_IBcfDataService& operator=(const KV_IBcfDataService&) = default;
};

} // namespace Korvalith_internal
