#include "KV_Issue.h"

#include "KV_ErrorMessages.h"
#include "KV_Exception.h"
#include "KV_Helper.h"
#include "KV_Project.h"

namespace Korvalith_internal {

KV_Issue::KV_Issue(KV_Project* project, const std::wstring& guid, const WValue& topic)
    : KV_ControllableData(static_cast<KV_ControllableData*>(project)), m_project(project), m_title(this, L""),
      m_description(this, L""), m_guid(this, L""), m_index(this, NO_NUMBER), m_creator(this, project, nullptr),
      m_createdOn(this), m_modifier(this, project, nullptr), m_modifiedOn(this), m_assignee(this, project, nullptr),
      m_priority(this, NO_INDEX), m_status(this, NO_INDEX), m_type(this, NO_INDEX), m_visibility(this, NO_INDEX),
      m_area(this, NO_INDEX), m_milestone(this, NO_INDEX), m_deadline(this, 0), m_defaultViewPointGuid(this, L""),
      m_extendedData(this, L""), m_clientIssueId(this, L""), m_location(this), m_import(false)
{
    std::wstring prepared = guid;
    if (!KV_Helper::PrepareGuid(prepared))
        throw KV_Exception(KV_ErrorCode::InvalidGuid, ERROR_MSG_InvalidIssueGuid, 0);
    m_guid.Merge(prepared, false);
    Initialize(false);
    MergeIssueBasicData(topic, true);
    MarkUpdated(false);
}

void KV_Issue::MergeIssueBasicData(const WValue&, bool) {}
void KV_Issue::MergeIssueBasicData(char*, bool) {}
void KV_Issue::MergeAuthorizations(const WValue&) {}
void KV_Issue::MergeAuthorizationActions(const WValue&) {}
void KV_Issue::MergeAuthorizationStatuses(const WValue&) {}
void KV_Issue::MergeLabels(const WValue&) {}
void KV_Issue::MergeFavoriteSets(const WValue&) {}
void KV_Issue::MergeApprovals(const WValue&) {}
void KV_Issue::MergeCustomFields(const WValue&, bool) {}
void KV_Issue::MergeDefaultViewpoint(const std::wstring&) {}
void KV_Issue::MergeDefaultViewPointGuid(const std::wstring&) {}
void KV_Issue::AddOnlineViewpointInternal(const std::wstring&) {}
void KV_Issue::MergeComments(char*, bool) {}
void KV_Issue::Refresh() {}
void KV_Issue::Reload() {}

} // namespace Korvalith_internal
