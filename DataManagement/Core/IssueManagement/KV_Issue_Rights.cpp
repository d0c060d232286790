/*
 * Decides which issue operations and status changes are allowed, and tracks the project author's
 * approval. InitializeAuthorizations fills m_allowedOperations from the project's operating mode
 * and its service. IsOperationAllowed requires an operation to be in that set, then applies gates
 * from the project manager's current mode and per-operation rules on enabled fields, status and
 * approvals. The status-change overload also consults m_allowedStatuses and the last server
 * status, and TryOperationAllowed turns a refusal into an exception. The approval helpers find the
 * author among the approvers by GUID.
 */
#include "KV_Issue.h"

#include <initializer_list>

#include "KV_ErrorMessages.h"
#include "KV_Exception.h"
#include "KV_Field.h"
#include "KV_Helper.h"
#include "KV_IBcfDataService.h"
#include "KV_OperatingMode.h"
#include "KV_Project.h"
#include "KV_ProjectManager.h"
#include "KV_User.h"

namespace Korvalith_internal {

namespace {

// Inserts every operation number from first to last inclusive; first greater than last inserts
// nothing, and equal bounds insert one, as in AddRange(ops, -2, -2).
void AddRange(KV_OperationSet& operations, int first, int last)
{
    for (int number = first; number <= last; ++number)
        operations.insert(static_cast<KV_Operation>(number));
}

// Linear scan of a short literal list; an empty list gives false.
bool IsOneOf(int number, std::initializer_list<int> numbers)
{
    for (int candidate : numbers)
        if (candidate == number)
            return true;
    return false;
}

// An approver with a resolved user is matched by that user's GUID, otherwise by its stored guid;
// the returned reference points into the user or the approver, so it must not outlive either.
const std::wstring& GuidOf(const KV_Approver& approver)
{
    return approver.user != nullptr ? approver.user->GetGuid() : approver.guid;
}

// The project manager's mode; NotSet for an issue outside a managed project.
KV_OperatingMode ManagerOperatingMode(const KV_ProjectManager* manager)
{
    if (manager == nullptr)
        return KV_OperatingMode::NotSet;
    // The checks run in this order, so a manager reporting more than one mode is taken as the
    // first that matches, offline file before online.
    if (manager->IsOfflineMode())
        return KV_OperatingMode::OfflineFile;
    if (manager->IsOnlineMode())
        return KV_OperatingMode::Online;
    if (manager->IsBcfImportExportMode())
        return KV_OperatingMode::BcfImportExport;
    if (manager->IsCsvImportMode())
        return KV_OperatingMode::CsvImport;
    return KV_OperatingMode::NotSet;
}

bool IsFieldEnabled(const KV_Project* project, KV_FieldId id)
{
    // HasField is tested first, so GetFieldByIdInternal is only asked for a field the project has;
    // a missing field counts as disabled.
    return project->HasField(id) && project->GetFieldByIdInternal(id)->IsEnabled();
}

} // namespace

// ---------------------------------------------------------------- rights set and allowed statuses

void KV_Issue::InitializeAuthorizations()
{
    // Uses the project's mode, while IsOperationAllowed gates by the project manager's mode; the
    // two can differ, so an operation may be in the set and still be refused.
    const KV_OperatingMode mode = m_project->GetOperatingMode();
    bool extendedApi = false;
    if (const KV_ProjectManager* manager = GetProjectManager())
    {
        const KV_IBcfDataService* service = manager->GetService();
        // Without a manager or service the extended API counts as absent, so an online issue gets
        // only the basic set.
        extendedApi = service != nullptr && service->HasKorvalithExtensions();
    }
    if ((mode == KV_OperatingMode::Online && extendedApi) || mode == KV_OperatingMode::CsvImport)
        AddIssueAuthorizationsWithCustomFields();
    else
        AddIssueAuthorizationsBasic();
}

void KV_Issue::AddIssueAuthorizationsBasic()
{
    // Operation numbers are added as inclusive ranges; numbers outside them, such as 25 to 49,
    // never enter the set, and 20 to 23 come only from the custom-field variant.
    AddRange(m_allowedOperations, -2, -2);
    AddRange(m_allowedOperations, 0, 19);
    AddRange(m_allowedOperations, 24, 24);
    AddRange(m_allowedOperations, 50, 53);
    const KV_OperatingMode mode = m_project->GetOperatingMode();
    // 54 is added only in online or CSV import mode; the rights test checks it again against the
    // project's mode.
    if (mode == KV_OperatingMode::Online || mode == KV_OperatingMode::CsvImport)
        AddRange(m_allowedOperations, 54, 54);
    AddRange(m_allowedOperations, 55, 82);
    AddRange(m_allowedOperations, 500, 500);
}

void KV_Issue::AddIssueAuthorizationsWithCustomFields()
{
    AddIssueAuthorizationsBasic();
    // The basic set plus 20 to 23, the numbers whose rules later require the custom select and
    // text fields to be enabled.
    AddRange(m_allowedOperations, 20, 23);
}

void KV_Issue::AddAllAllowedStatuses()
{
    // Adds the indices 0, 1 and 2 without clearing, so any indices already present stay.
    m_allowedStatuses.insert(0);
    m_allowedStatuses.insert(1);
    m_allowedStatuses.insert(2);
}

void KV_Issue::AddDefaultAllowedStatuses()
{
    // Cleared first, so the result holds exactly the indices of active statuses; a project with no
    // statuses leaves it empty.
    m_allowedStatuses.clear();
    const unsigned count = m_project->GetNumberOfIssueStatuses();
    for (unsigned index = 0; index < count; ++index)
        if (m_project->GetIssueStatusActiveByIndex(index))
            m_allowedStatuses.insert(index);
}

// ---------------------------------------------------------------- the rights test

bool KV_Issue::IsOperationAllowed(KV_Operation operation, const KV_User*) const
{
    // Set membership comes first; the range check after it refuses any number outside -2 to 82
    // even if it is in the set.
    if (!KV_Helper::HasOperationRight(m_allowedOperations, operation))
        return false;
    const int number = static_cast<int>(operation);
    if (number < -2 || number > 82)
        return false;

    // Gates read the project manager's mode, so an issue outside a managed project (NotSet) fails
    // every gate that demands a particular mode.
    const KV_OperatingMode mode = ManagerOperatingMode(GetProjectManager());
    const bool online = mode == KV_OperatingMode::Online;
    const bool csvImport = mode == KV_OperatingMode::CsvImport;
    const bool fileLike = mode == KV_OperatingMode::OfflineFile || mode == KV_OperatingMode::BcfImportExport || csvImport;

    // Gates by operating mode.
    if (number == -1 || (number >= 25 && number <= 49))
        return false;
    if (IsOneOf(number, {3, 4, 5, 6, 7, 8, 79}) && !fileLike)
        return false;
    // Returns here without reaching the switch: 13 is allowed online, in BCF import/export and in
    // CSV import, and refused offline or with no mode.
    if (number == 13)
        return online || mode == KV_OperatingMode::BcfImportExport || csvImport;
    if (IsOneOf(number, {17, 18, 19, 52, 53, 55, 78, 80, 81}) && !online)
        return false;
    if (IsOneOf(number, {20, 21, 22, 23, 54}) && !online && !csvImport)
        return false;
    // 82 depends only on publication: allowed exactly while the issue is unpublished.
    if (number == 82)
        return !m_published;

    // Rules by number.
    switch (number)
    {
    case 12:
    {
        if (!online)
            return false;
        const KV_User* creator = m_creator.GetValue();
        // An issue without creator belongs to nobody, not even the author.
        if (creator == nullptr || creator->GetGuid() != m_project->GetAuthor()->GetGuid())
            return false;
        // Even when the creator is the author, the visibility field must be enabled; online with
        // matching GUIDs but the field disabled gives false.
        return IsFieldEnabled(m_project, KV_FieldId::Visibility);
    }
    case 20: return IsFieldEnabled(m_project, KV_FieldId::CustomSelect1);
    case 21: return IsFieldEnabled(m_project, KV_FieldId::CustomSelect2);
    case 22: return IsFieldEnabled(m_project, KV_FieldId::CustomText1);
    case 23: return IsFieldEnabled(m_project, KV_FieldId::CustomText2);
    case 54:
    {
        // Unlike the gates above, this reads the project's own mode, and CSV import allows it
        // without the approvers field.
        const KV_OperatingMode projectMode = m_project->GetOperatingMode();
        if (projectMode == KV_OperatingMode::CsvImport)
            return true;
        if (projectMode == KV_OperatingMode::Online)
            return IsFieldEnabled(m_project, KV_FieldId::Approvers);
        return false;
    }
    case 55: return IsFieldEnabled(m_project, KV_FieldId::Approvers);
    case 76:
        // Example: online, approvers field enabled, author among approvers, status 1. With
        // m_approvalStatus 0 it is allowed only while the author's entry is not yet approved; with
        // 2 it is allowed regardless; with 1 never.
        return IsFieldEnabled(m_project, KV_FieldId::Approvers) && online && IsAuthorApprover() &&
               m_status.GetValue() == 1 && m_approvalStatus != 1 &&
               (m_approvalStatus == 2 || (m_approvalStatus == 0 && !HasAuthorApproved()));
    case 77:
        // Same preconditions as 76, but only m_approvalStatus 2 blocks it, so 0 and 1 allow it.
        return IsFieldEnabled(m_project, KV_FieldId::Approvers) && online && IsAuthorApprover() &&
               m_status.GetValue() == 1 && m_approvalStatus != 2;
    // These become a status-change check with a fixed target, so they also pass through the
    // transition rules of the other overload.
    case 72: return IsOperationAllowed(KV_Operation::IssueSetStatus, 1u);
    case 73: return IsOperationAllowed(KV_Operation::IssueSetStatus, 2u);
    case 74:
    case 75: return IsOperationAllowed(KV_Operation::IssueSetStatus, 0u);
    default: return true;
    }
}

bool KV_Issue::IsOperationAllowed(KV_Operation operation, unsigned target) const
{
    // Runs the full rights test first; for any operation other than IssueSetStatus, or on refusal,
    // that answer is final.
    const bool allowed = IsOperationAllowed(operation, static_cast<const KV_User*>(nullptr));
    if (operation != KV_Operation::IssueSetStatus || !allowed)
        return allowed;
    // Outside online mode any target passes, even one beyond the project's status count.
    if (ManagerOperatingMode(GetProjectManager()) != KV_OperatingMode::Online)
        return true;
    // Valid targets are 0 to count minus 1; this check comes before the published test, so
    // unpublished online issues are range-checked too.
    if (target >= m_project->GetNumberOfIssueStatuses())
        throw KV_Exception(KV_ErrorCode::OutOfRange, L"Index out of range", 0);
    if (!m_published)
        return true;

    // Transitions are judged from the status the server last reported.
    const unsigned from = m_serverStatus;
    // Only moves between indices 0 to 2 are limited; staying put or involving a higher index
    // passes. Example: server status 0, target 1, allowed statuses {0, 2}: 1 is absent, so false.
    if (from > 2 || target > 2 || from == target)
        return true;
    const bool targetAllowed = m_allowedStatuses.count(target) > 0;
    // A move to 2 also needs IsCloseAllowed.
    if (target == 2)
        return IsCloseAllowed() && targetAllowed;
    return targetAllowed;
}

void KV_Issue::TryOperationAllowed(KV_Operation operation) const
{
    if (!IsOperationAllowed(operation, static_cast<const KV_User*>(nullptr)))
        throw KV_Exception(KV_ErrorCode::OperationDenied, ERROR_MSG_OperationDenied, 0);
    // While a publish runs, every caller is refused except the publishing thread, so publishing
    // itself can still modify the issue.
    if (IsPublishActive() && !IsPublishingThread())
        throw KV_Exception(KV_ErrorCode::OperationDenied, ERROR_MSG_PublishActive, 0);
}

bool KV_Issue::IsCloseAllowed() const
{
    // Every project closes by the rule that lets each author close.
    return true;
}

bool KV_Issue::CanUserAccessThisIssue(KV_User* user) const
{
    // A null user throws NoUser rather than returning false.
    if (user == nullptr)
        throw KV_Exception(KV_ErrorCode::NoUser, L"User pointer may not be NULL", 0);
    const KV_User* creator = m_creator.GetValue();
    // The creator always has access, whatever the visibility.
    if (creator != nullptr && user->GetGuid() == creator->GetGuid())
        return true;
    const unsigned visibility = m_visibility.GetValue();
    // 0 allows everyone, 1 nobody but the creator, 2 the creator's company (false without a
    // creator), 3 project leaders; any other value is taken as a group id, so 7 asks IsInGroup(7).
    switch (visibility)
    {
    case 0: return true;
    case 1: return false;
    case 2: return creator != nullptr && user->GetCompanyId() == creator->GetCompanyId();
    case 3: return user->IsProjectLeader();
    default: return user->IsInGroup(static_cast<std::int64_t>(visibility));
    }
}

bool KV_Issue::IsPropertyLocked(unsigned) const { return false; }

// ---------------------------------------------------------------- the author's approval

void KV_Issue::Approve(bool approve)
{
    // Requires status 1; the approval status is set to 1 for approve or 2 for reject before the
    // author's approver entry is updated, and an author missing from the approvers throws
    // AuthorNotApprover.
    if (m_status.GetValue() != 1)
        throw KV_Exception(KV_ErrorCode::OperationDenied, ERROR_MSG_StatusNotResolved, 0);
    m_approvalStatus = approve ? 1 : 2;
    if (!SetAuthorApproval(approve))
        throw KV_Exception(KV_ErrorCode::AuthorNotApprover, ERROR_MSG_AuthorNotApprover, 0);
}

bool KV_Issue::SetAuthorApproval(bool approved)
{
    const std::wstring& author = m_project->GetAuthor()->GetGuid();
    // Only the first approver matching the author's GUID is updated; false means no entry matched.
    for (KV_Approver& approver : m_approvers)
    {
        if (GuidOf(approver) == author)
        {
            approver.approved = approved;
            return true;
        }
    }
    return false;
}

bool KV_Issue::IsAuthorApprover() const
{
    const std::wstring& author = m_project->GetAuthor()->GetGuid();
    for (const KV_Approver& approver : m_approvers)
        if (GuidOf(approver) == author)
            return true;
    return false;
}

bool KV_Issue::HasAuthorApproved() const
{
    const std::wstring& author = m_project->GetAuthor()->GetGuid();
    // The author's first entry decides; an author not among the approvers counts as not approved.
    for (const KV_Approver& approver : m_approvers)
        if (GuidOf(approver) == author)
            return approver.approved;
    return false;
}

bool KV_Issue::HaveToApprove()
{
    const KV_User* author = m_project->GetAuthor();
    // Matches by user pointer, not GUID, so an approver holding only a guid with no resolved user
    // never counts here.
    for (const KV_Approver& approver : m_approvers)
        if (approver.user == author && !approver.approved)
            return true;
    return false;
}

bool KV_Issue::IsApprovalComplete()
{
    // Reads the approvals last reported by the server; an empty list counts as complete.
    for (const KV_Approver& approval : m_serverApprovals)
        if (!approval.approved)
            return false;
    return true;
}

std::int32_t KV_Issue::GetApprovalStatus() const
{
    // A nonzero stored status wins; otherwise the result is 1 if the author's entry is approved,
    // else 0.
    if (m_approvalStatus != 0)
        return m_approvalStatus;
    return HasAuthorApproved() ? 1 : 0;
}

} // namespace Korvalith_internal
