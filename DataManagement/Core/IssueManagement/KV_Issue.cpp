/*
 * Implements an issue's life cycle, change tracking and property setters. InitializeBasic binds
 * each property cell to its guarding operation and registers the cells and the location child in
 * m_cells and m_childNodes. It then merges the project's defaults and clears every mark, so a
 * fresh issue starts clean. Setters check their input against the project (GUIDs, numbers, users,
 * enumeration indexes) before they write a cell. NotifyChildNodeChanged bumps m_notedChanges and
 * restamps modifier and time; HasChanges compares that count with m_cleanAtChange and walks the
 * cells and lists only when the two differ.
 */
#include "KV_Issue.h"

#include "Conversions.h"
#include "KV_ErrorMessages.h"
#include "KV_Exception.h"
#include "KV_Field.h"
#include "KV_Helper.h"
#include "KV_HelperFunctions.h"
#include "KV_Message.h"
#include "KV_Project.h"
#include "KV_ProjectManager.h"
#include "KV_User.h"

namespace Korvalith_internal {

namespace {
const wchar_t* const TEXT_INDEX_OUT_OF_RANGE = L"Index out of range";

// Marked noreturn so that CheckIndex can use it as a terminal branch.
[[noreturn]] void ThrowIndexOutOfRange() { throw KV_Exception(KV_ErrorCode::OutOfRange, TEXT_INDEX_OUT_OF_RANGE, 0); }

// Pairs a custom field with the operation that guards its cell in InitializeBasic.
struct CustomFieldBinding
{
    KV_FieldId id;
    KV_Operation operation;
};

const CustomFieldBinding CUSTOM_SELECT_FIELDS[] = {
    {KV_FieldId::CustomSelect1, KV_Operation::IssueSetCustomSelect1},
    {KV_FieldId::CustomSelect2, KV_Operation::IssueSetCustomSelect2},
};

const CustomFieldBinding CUSTOM_TEXT_FIELDS[] = {
    {KV_FieldId::CustomText1, KV_Operation::IssueSetCustomText1},
    {KV_FieldId::CustomText2, KV_Operation::IssueSetCustomText2},
};

// False when the project lacks the field, has no record for it, or has it switched off; project
// must not be null.
bool IsFieldEnabled(const KV_Project* project, KV_FieldId id)
{
    if (!project->HasField(id))
        return false;
    const KV_Field* field = project->GetFieldByIdInternal(id);
    return field != nullptr && field->IsEnabled();
}

// A null manager counts as offline, so offline-only setters such as SetIndex pass without a
// manager.
bool IsOnline(const KV_ProjectManager* manager) { return manager != nullptr && manager->IsOnlineMode(); }

// Deletes each element and then empties the list, so the caller keeps no dangling pointers.
template <class T>
void DeleteAll(std::vector<T*>& list)
{
    for (T* element : list)
        delete element;
    list.clear();
}
} // namespace

// ---------------------------------------------------------------- life cycle

KV_Issue::KV_Issue(KV_Project* project, const std::wstring& guid, bool import)
    : KV_ControllableData(static_cast<KV_ControllableData*>(project)), m_project(project), m_title(this, L""),
      m_description(this, L""), m_guid(this, L""), m_index(this, NO_NUMBER), m_creator(this, project, nullptr),
      m_createdOn(this), m_modifier(this, project, nullptr), m_modifiedOn(this), m_assignee(this, project, nullptr),
      m_priority(this, NO_INDEX), m_status(this, NO_INDEX), m_type(this, NO_INDEX), m_visibility(this, NO_INDEX),
      m_area(this, NO_INDEX), m_milestone(this, NO_INDEX), m_deadline(this, 0), m_defaultViewPointGuid(this, L""),
      m_extendedData(this, L""), m_clientIssueId(this, L""), m_location(this), m_import(import)
{
    // PrepareGuid works on a copy; when it rejects the text, a freshly created GUID is merged
    // instead, so the cell never holds an unprepared value.
    std::wstring prepared = guid;
    m_guid.Merge(KV_Helper::PrepareGuid(prepared) ? prepared : Conversions::CreateGuid(), false);

    Initialize(true);
    AddAllAllowedStatuses();
}

// ClearData(true) also frees the messages, which a plain ClearData(false) keeps.
KV_Issue::~KV_Issue() { ClearData(true); }

void KV_Issue::Initialize(bool withLocalStorage)
{
    InitializeBasic();
    InitializeAuthorizations();
    if (withLocalStorage)
        InitializeLocalStorage();
}

void KV_Issue::InitializeBasic()
{
    m_title.SetParameters(this, true, KV_Operation::IssueSetTitle);
    m_description.SetParameters(this, true, KV_Operation::IssueSetDescription);
    m_guid.SetParameters(this, true, KV_Operation::IssueSetGuid);
    m_index.SetParameters(this, true, KV_Operation::IssueSetIndex);
    m_creator.SetParameters(this, true, KV_Operation::IssueSetCreator);
    m_createdOn.SetParameters(this, true, KV_Operation::IssueSetCreationDate);
    // Modifier and modification time are the only cells bound with false and the shared
    // ModificationStamp operation; Modified writes both whenever a child reports a change.
    m_modifier.SetParameters(this, false, KV_Operation::ModificationStamp);
    m_modifiedOn.SetParameters(this, false, KV_Operation::ModificationStamp);
    m_assignee.SetParameters(this, true, KV_Operation::IssueSetAssignee);
    m_priority.SetParameters(this, true, KV_Operation::IssueSetPriority);
    m_status.SetParameters(this, true, KV_Operation::IssueSetStatus);
    m_type.SetParameters(this, true, KV_Operation::IssueSetType);
    m_visibility.SetParameters(this, true, KV_Operation::IssueSetVisibility);
    m_area.SetParameters(this, true, KV_Operation::IssueSetArea);
    m_milestone.SetParameters(this, true, KV_Operation::IssueSetMilestone);
    m_deadline.SetParameters(this, true, KV_Operation::IssueSetDueDate);
    m_defaultViewPointGuid.SetParameters(this, true, KV_Operation::IssueSetDefaultViewPoint);
    m_extendedData.SetParameters(this, true, KV_Operation::IssueSetExtendedData);
    m_clientIssueId.SetParameters(this, true, KV_Operation::IssueSetClientIssueId);

    // A field switched off since the last initialisation loses its cell, so
    // that the issue never offers a field it does not track.
    for (const CustomFieldBinding& binding : CUSTOM_SELECT_FIELDS)
    {
        if (!IsFieldEnabled(m_project, binding.id))
        {
            m_customSelectFields.erase(binding.id);
            continue;
        }
        // try_emplace keeps a cell that already exists, so a second initialisation rebinds it
        // rather than building it anew.
        KV_Value<unsigned int>& cell = m_customSelectFields.try_emplace(binding.id, this, 0u).first->second;
        cell.SetParameters(this, true, binding.operation);
        // Only select cells get 0 merged on each initialisation; text cells keep whatever they
        // hold.
        cell.Merge(0u, true);
    }
    for (const CustomFieldBinding& binding : CUSTOM_TEXT_FIELDS)
    {
        if (!IsFieldEnabled(m_project, binding.id))
        {
            m_customTextFields.erase(binding.id);
            continue;
        }
        m_customTextFields.try_emplace(binding.id, this, std::wstring())
            .first->second.SetParameters(this, true, binding.operation);
    }

    // Rebuilt on every initialisation because the custom-field maps may have gained or lost cells.
    // The pointers are taken after the erasures above, and std::map nodes do not move, so every
    // registered pointer stays valid until its field is erased.
    m_cells.assign({&m_title, &m_description, &m_guid, &m_index, &m_creator, &m_createdOn, &m_modifier,
                    &m_modifiedOn, &m_assignee, &m_priority, &m_status, &m_type, &m_visibility, &m_area,
                    &m_milestone, &m_deadline, &m_defaultViewPointGuid, &m_extendedData, &m_clientIssueId});
    // Map order is by field id, so the custom cells always follow the fixed ones in the same
    // order.
    for (auto& entry : m_customSelectFields)
        m_cells.push_back(&entry.second);
    for (auto& entry : m_customTextFields)
        m_cells.push_back(&entry.second);
    m_location.SetNotifyOwner(true);
    m_childNodes.assign({&m_location});

    // Defaults come from the project. Area and milestone are set only when the project has
    // entries; with 0 milestones the cell stays NO_INDEX, so GetMilestone returns 4294967295.
    m_status.Merge(m_project->GetDefaultIssueStatusIndex(), false);
    m_type.Merge(m_project->GetDefaultIssueTypeIndex(), false);
    m_priority.Merge(m_project->GetDefaultIssuePriorityIndex(), false);
    m_visibility.Merge(m_project->GetDefaultIssueVisibilityIndex(), false);
    if (m_project->GetNumberOfAreas() > 0)
        m_area.Merge(0, false);
    if (m_project->GetNumberOfMilestones() > 0)
        m_milestone.Merge(0, false);

    const KV_User* author = m_project->GetAuthor();
    m_creator.Merge(author->GetGuid(), false);
    m_modifier.Merge(author->GetGuid(), false);
    // Two separate clock reads, so creation and modification times can differ by a few
    // microseconds.
    m_createdOn.MergeEpochMicroSec(KV_TimeStamp().GetEpochMicroSec(), false);
    m_modifiedOn.MergeEpochMicroSec(KV_TimeStamp().GetEpochMicroSec(), false);

    // Cleared last, so the defaults merged above count neither as a local change nor as an update.
    ResetChangedFlag();
    ResetUpdatedFlag();
}

void KV_Issue::ClearData(bool withMessages)
{
    // Comments first: they point at viewpoints.
    DeleteComments();
    DeleteIfcFiles();
    DeleteViewPointsAndSnapShots();
    DeleteBimSnippets();
    DeleteAll(m_documentReferences);
    DeleteAll(m_relatedIssues);

    // Locked because the worker thread may be adding messages at the same time.
    if (withMessages)
    {
        std::lock_guard<std::mutex> lock(m_messagesMutex);
        DeleteAll(m_messages);
    }

    m_labels.clear();
    m_notifiedUsers.clear();
    m_favoritesSets.clear();
    m_approvers.clear();
    m_serverApprovals.clear();
    m_referenceLinks.clear();

    // Only the registrations go, the cell values stay; InitializeBasic registers the cells again.
    m_cells.clear();
    m_childNodes.clear();
}

KV_Project* KV_Issue::GetProject() const { return m_project; }
bool KV_Issue::IsImportIssue() const { return m_import; }
// Stored as a plain int; GetBcfVersion casts it back unchecked.
void KV_Issue::SetBcfVersion(KV_BcfVersion version) { m_bcfVersion = static_cast<int>(version); }
KV_BcfVersion KV_Issue::GetBcfVersion() const { return static_cast<KV_BcfVersion>(m_bcfVersion); }
bool KV_Issue::IsPublished() const { return m_published; }

// ---------------------------------------------------------------- change tracking

bool KV_Issue::HasChanges() const
{
    // An approval waiting to be sent is no mark: no reset takes it back.
    if (m_approvalStatus != 0)
        return true;
    // Example: noted 5 and clean 5 answers false without a walk. A NoteChange makes noted 6; if
    // the walk then finds nothing, clean becomes 6 and the next call is fast again.
    const std::uint32_t noted = m_notedChanges.load();
    if (noted == m_cleanAtChange.load())
        return false;
    if (ScanForChanges())
        return true;
    // Stores the count read before the walk: a change noted during the walk makes noted larger, so
    // the next call walks again instead of losing it. While the walk finds changes, clean is not
    // advanced and every call walks.
    m_cleanAtChange.store(noted);
    return false;
}

void KV_Issue::NoteChange() { m_notedChanges.fetch_add(1); }

bool KV_Issue::ScanForChanges() const
{
    // The base class answers for the registered cells and child nodes; the lists below have only
    // their own flags.
    if (KV_ControllableData::HasChanges())
        return true;
    // The approval test repeats the early return of HasChanges, because ScanForChanges is public
    // and can be called directly.
    if (m_referenceLinksChanged || m_labelsChanged || m_bimSnippetsChanged || m_documentReferencesChanged ||
        m_relatedIssuesChanged || m_favoritesSetsChanged || m_approversChanged || m_notifiedUsersChanged ||
        m_commentsChanged || m_approvalStatus != 0)
        return true;
    if (CommentsHaveChanges())
        return true;
    // File references never notify the issue, so this walk is the only way their changes are seen.
    if (m_ifcFilesChanged || IfcFilesHaveChanges())
        return true;
    return m_viewPointsChanged || ViewPointsHaveChanges();
}

bool KV_Issue::HasUpdates() const
{
    // No counter shortcut here: every call walks cells, comments, file references and viewpoints.
    if (KV_ControllableData::HasUpdates() || CommentsHaveUpdates() || IfcFilesHaveUpdates() ||
        ViewPointsHaveUpdates())
        return true;
    return m_commentsUpdated || m_ifcFilesUpdated || m_viewPointsUpdated || m_referenceLinksUpdated ||
           m_labelsUpdated || m_bimSnippetsUpdated || m_documentReferencesUpdated || m_relatedIssuesUpdated ||
           m_notifiedUsersUpdated || m_approversUpdated || m_favoritesSetsUpdated;
}

void KV_Issue::ResetChangedFlag()
{
    // Read first: a change noted while the marks are cleared keeps the issue changed.
    const std::uint32_t noted = m_notedChanges.load();
    KV_ControllableData::ResetChangedFlag();
    m_commentsChanged = false;
    ResetCommentFlags(true);
    m_ifcFilesChanged = false;
    ResetIfcFileFlags(true);
    m_viewPointsChanged = false;
    m_snapShotsChanged = false;
    ResetViewPointFlags(true);
    m_referenceLinksChanged = false;
    m_labelsChanged = false;
    m_bimSnippetsChanged = false;
    m_documentReferencesChanged = false;
    m_relatedIssuesChanged = false;
    m_favoritesSetsChanged = false;
    m_notifiedUsersChanged = false;
    m_approversChanged = false;
    // Example: noted 7 is read; a NoteChange during the reset makes it 8; clean is stored as 7, so
    // HasChanges walks again and finds that change.
    m_cleanAtChange.store(noted);
}

void KV_Issue::ResetUpdatedFlag()
{
    // The counters track only changes, so resetting updates leaves them alone.
    KV_ControllableData::ResetUpdatedFlag();
    m_commentsUpdated = false;
    ResetCommentFlags(false);
    m_ifcFilesUpdated = false;
    ResetIfcFileFlags(false);
    m_viewPointsUpdated = false;
    m_snapShotsUpdated = false;
    ResetViewPointFlags(false);
    m_referenceLinksUpdated = false;
    m_labelsUpdated = false;
    m_bimSnippetsUpdated = false;
    m_documentReferencesUpdated = false;
    m_relatedIssuesUpdated = false;
    m_favoritesSetsUpdated = false;
    m_notifiedUsersUpdated = false;
    m_approversUpdated = false;
}

void KV_Issue::NotifyChildNodeChanged()
{
    // The count goes up before the stamp, so a change is noted even when stamping throws.
    NoteChange();
    Modified();
}

// Updates come from server merges, which stamp nothing and note nothing.
void KV_Issue::NotifyChildNodeUpdated() {}

void KV_Issue::Modified()
{
    // Fetched first: without an author nothing is stamped.
    const KV_User* author = m_project->GetAuthor();
    // The time is written before the modifier, so a failure writing the modifier leaves a fresh
    // time with the old user.
    m_modifiedOn.SetEpochMicroSec(KV_TimeStamp().GetEpochMicroSec());
    m_modifier.Set(author->GetGuid());
}

// ---------------------------------------------------------------- GUID and number

const std::wstring& KV_Issue::GetGuid() const { return m_guid.GetValue(); }
// The pointer stays valid only until the GUID cell changes.
const wchar_t* KV_Issue::GetGuidBuffer() const { return m_guid.GetValue().c_str(); }

void KV_Issue::SetGuid(const std::wstring& guid)
{
    std::wstring prepared = guid;
    if (!KV_Helper::PrepareGuid(prepared))
        throw KV_Exception(KV_ErrorCode::InvalidGuid, ERROR_MSG_InvalidIssueGuid, 0);
    // A GUID equal to the current one after preparation returns with no write and no duplicate
    // scan.
    if (prepared == GetGuid())
        return;
    // Every issue of the list counts, also those outside the project's GUID index.
    const unsigned count = m_project->GetNumberOfIssues();
    // A linear scan over every issue of the project; its cost grows with the number of issues.
    for (unsigned i = 0; i < count; ++i)
    {
        const KV_Issue* other = m_project->GetIssueByIndex(i);
        if (other != this && other->GetGuid() == prepared)
            throw KV_Exception(KV_ErrorCode::GuidAlreadyPresent, L"This project already contains an issue with this guid", 0);
    }
    m_guid.Set(prepared);
}

std::int64_t KV_Issue::GetIndex() const { return m_index.GetValue(); }
bool KV_Issue::HasIndex() const { return m_index.GetValue() != NO_NUMBER; }

void KV_Issue::SetIndex(std::int64_t index)
{
    if (IsOnline(GetProjectManager()))
        throw KV_Exception(KV_ErrorCode::NotAllowedInMode, L"The index can only be set in offline mode", 0);
    // Returning early keeps an issue from tripping over its own number in the project's in-use
    // check.
    if (index == GetIndex())
        return;
    if (m_project->IsIssueIndexUsed(index))
        throw KV_Exception(KV_ErrorCode::IndexConflict, L"The index is already in use", 0);
    m_index.Set(index);
    // Raises the project's maximum number when needed, after the write.
    m_project->CheckAndSetMaxIndex(index);
}

// The in-use check is skipped, so two issues can end up with the same number.
void KV_Issue::ForceSetIndex(std::int64_t index)
{
    if (IsOnline(GetProjectManager()))
        throw KV_Exception(KV_ErrorCode::NotAllowedInMode, L"The index can only be set in offline mode", 0);
    if (index == GetIndex())
        return;
    m_index.Set(index);
    m_project->CheckAndSetMaxIndex(index);
}

// ---------------------------------------------------------------- title and description

std::wstring KV_Issue::GetTitle() const { return m_title.GetValue(); }
const std::wstring& KV_Issue::GetTitleRef() const { return m_title.GetValue(); }
std::wstring KV_Issue::GetDescription() const { return m_description.GetValue(); }

void KV_Issue::SetTitle(const std::wstring& title)
{
    std::wstring text = KV_Helper::RemoveExcessWhiteSpace(title);
    // Example: a title of only spaces normalises to empty. It throws when a title is already set
    // and does nothing when the title is empty.
    if (text.empty())
    {
        if (!GetTitle().empty())
            throw KV_Exception(KV_ErrorCode::ValueNotClearable, L"The title cannot be cleared", 0);
        return;
    }
    m_title.Set(TruncateInput(text, m_maxTitleLength));
}

void KV_Issue::SetDescription(const std::wstring& description)
{
    // Unlike the title, the description is not normalised and may be emptied.
    m_description.Set(TruncateInput(description, m_maxDescriptionLength));
}

// Example: maximum 250 and a 260-character text keep the first 247 characters, normalise them and
// add "...", giving at most 250. A text within the limit is returned untouched.
std::wstring KV_Issue::TruncateInput(const std::wstring& text, int maximum)
{
    if (ValidateMaxInputLength(text, maximum))
        return text;
    const std::size_t kept = maximum > 3 ? static_cast<std::size_t>(maximum - 3) : 0;
    return KV_Helper::RemoveExcessWhiteSpace(text.substr(0, kept)) + L"...";
}

bool KV_Issue::ValidateMaxInputLength(const std::wstring& text, int maximum) const
{
    // A negative maximum accepts no text at all.
    return maximum >= 0 && text.size() <= static_cast<std::size_t>(maximum);
}

// ---------------------------------------------------------------- users

KV_User* KV_Issue::UserOrThrow(const KV_UserPtr& cell, const wchar_t* notSetText) const
{
    // The text names which user cell was empty in the NotSet exception.
    KV_User* user = cell.GetValue();
    if (user == nullptr)
        throw KV_Exception(KV_ErrorCode::NotSet, notSetText, 0);
    return user;
}

bool KV_Issue::HasOwner() const { return m_assignee.GetValue() != nullptr; }
KV_User* KV_Issue::GetOwner() const { return UserOrThrow(m_assignee, L"Owner not set"); }

unsigned KV_Issue::GetOwnerIndex() const
{
    // Throws NotSet through GetOwner when no assignee is set.
    return m_project->GetUserIndexByInternalGuid(GetOwner()->GetGuid());
}

void KV_Issue::SetOwner(KV_User* user)
{
    if (user == nullptr)
        throw KV_Exception(KV_ErrorCode::NoUser, L"User pointer may not be NULL", 0);
    if (user->IsDeleted())
        throw KV_Exception(KV_ErrorCode::UserNotActive, L"This user is not active", 0);
    // The current assignee always passes, even when no longer assignable. Only for an unpublished
    // issue is the creator tried next; that test throws NotSet when no creator is set.
    bool accepted = user->CanBecomeOwner() || (HasOwner() && GetOwner()->GetGuid() == user->GetGuid());
    if (!accepted && !IsPublished())
        accepted = GetCreator()->GetGuid() == user->GetGuid();
    if (!accepted)
        throw KV_Exception(KV_ErrorCode::UserNotAssignable, L"It is not allowed to assign issues to this user", 0);
    m_assignee.Set(user->GetGuid());
    // A successful assignment deactivates the messages when the newest active one reports revoked
    // assignment rights.
    ClearMessagesWithActiveCode(MessageAssignRightRevoked);
}

void KV_Issue::SetOwnerByIndex(unsigned index) { SetOwner(m_project->GetUserByIndex(index)); }

// Clears the assignee cell; GetOwner then throws NotSet.
void KV_Issue::RemoveOwner() { m_assignee.SetClear(); }

KV_User* KV_Issue::GetCreator() const { return UserOrThrow(m_creator, L"Creator not set"); }

unsigned KV_Issue::GetCreatorIndex() const
{
    return m_project->GetUserIndexByInternalGuid(GetCreator()->GetGuid());
}

void KV_Issue::SetCreator(KV_User* user)
{
    if (user == nullptr)
        throw KV_Exception(KV_ErrorCode::NoUser, L"User pointer may not be NULL", 0);
    if (user->IsDeleted())
        throw KV_Exception(KV_ErrorCode::UserNotActive, L"This user is not active", 0);
    // No operation is tested here; the cell is bound to IssueSetCreator in InitializeBasic.
    m_creator.Set(user->GetGuid());
}

void KV_Issue::SetCreatorByIndex(unsigned index) { SetCreator(m_project->GetUserByIndex(index)); }

KV_User* KV_Issue::GetModifier() const { return UserOrThrow(m_modifier, L"Modifier not set"); }

unsigned KV_Issue::GetModifierIndex() const
{
    return m_project->GetUserIndexByInternalGuid(GetModifier()->GetGuid());
}

void KV_Issue::SetModifier(KV_User* user)
{
    if (user == nullptr)
        throw KV_Exception(KV_ErrorCode::NoUser, L"User pointer may not be NULL", 0);
    if (user->IsDeleted())
        throw KV_Exception(KV_ErrorCode::UserNotActive, L"This user is not active", 0);
    // Tested explicitly because the modifier cell is bound to ModificationStamp, not to
    // IssueSetModifier.
    TryOperationAllowed(KV_Operation::IssueSetModifier);
    m_modifier.Set(user->GetGuid());
}

void KV_Issue::SetModifierByIndex(unsigned index) { SetModifier(m_project->GetUserByIndex(index)); }

// ---------------------------------------------------------------- enumeration indexes

unsigned KV_Issue::GetPriority() const { return m_priority.GetValue(); }
unsigned KV_Issue::GetStatus() const { return m_status.GetValue(); }
unsigned KV_Issue::GetType() const { return m_type.GetValue(); }
unsigned KV_Issue::GetVisibility() const { return m_visibility.GetValue(); }
unsigned KV_Issue::GetArea() const { return m_area.GetValue(); }
unsigned KV_Issue::GetMilestone() const { return m_milestone.GetValue(); }

namespace {
// The common checks of the enumeration setters: the index must exist, and a
// new value must be active (the current one passes even when it is not).
template <class ActiveAt>
void CheckIndex(unsigned index, unsigned current, unsigned count, ActiveAt activeAt)
{
    // Example: with 5 entries, index 5 throws OutOfRange. Index 2 that is inactive passes when it
    // is already the current value and throws ValueNotAllowed otherwise.
    if (index >= count)
        ThrowIndexOutOfRange();
    if (index != current && !activeAt(index))
        throw KV_Exception(KV_ErrorCode::ValueNotAllowed, L"Not allowed to use the value", 0);
}
} // namespace

void KV_Issue::SetPriority(unsigned index)
{
    CheckIndex(index, GetPriority(), m_project->GetNumberOfIssuePriorities(),
               [this](unsigned i) { return m_project->GetIssuePriorityActiveByIndex(i); });
    m_priority.Set(index);
}

void KV_Issue::SetStatus(unsigned index)
{
    // Read before the write, to tell a real move to status 0 from a repeat.
    const unsigned previous = GetStatus();
    CheckIndex(index, previous, m_project->GetNumberOfIssueStatuses(),
               [this](unsigned i) { return m_project->GetIssueStatusActiveByIndex(i); });
    // Online only: the unsigned overload checks the transition to the target status.
    if (IsOnline(GetProjectManager()) && !IsOperationAllowed(KV_Operation::IssueSetStatus, index))
        throw KV_Exception(KV_ErrorCode::StatusChangeNotAllowed, L"This state transition is not allowed", 0);
    m_status.Set(index);
    // Example: moving from status 1 to 0 drops the pending approval decision and the author's
    // approval; setting 0 while already 0 keeps both.
    if (index == 0 && previous != 0)
    {
        m_approvalStatus = 0;
        SetAuthorApproval(false);
    }
}

void KV_Issue::SetType(unsigned index)
{
    CheckIndex(index, GetType(), m_project->GetNumberOfIssueTypes(),
               [this](unsigned i) { return m_project->GetIssueTypeActiveByIndex(i); });
    m_type.Set(index);
    ClearMessagesWithActiveCode(MessageIssueTypeUnavailable);
}

void KV_Issue::SetVisibility(unsigned index)
{
    // Checked before the index, so a non-creator gets OperationDenied even for an invalid index.
    if (GetCreator()->GetGuid() != m_project->GetAuthor()->GetGuid())
        throw KV_Exception(KV_ErrorCode::OperationDenied, L"User is not the creator of the issue", 0);
    CheckIndex(index, GetVisibility(), m_project->GetNumberOfIssueVisibilities(),
               [this](unsigned i) { return m_project->GetIssueVisibilityActiveByIndex(i); });
    m_visibility.Set(index);
    ClearMessagesWithActiveCode(MessageIssueVisibilityUnavailable);
}

void KV_Issue::SetArea(unsigned index)
{
    CheckIndex(index, GetArea(), m_project->GetNumberOfAreas(),
               [this](unsigned i) { return m_project->GetAreaActiveByIndex(i); });
    m_area.Set(index);
    ClearMessagesWithActiveCode(MessageIssueAreaUnavailable);
}

void KV_Issue::SetMilestone(unsigned index)
{
    CheckIndex(index, GetMilestone(), m_project->GetNumberOfMilestones(),
               [this](unsigned i) { return m_project->GetMilestoneActiveByIndex(i); });
    m_milestone.Set(index);
    ClearMessagesWithActiveCode(MessageIssueMilestoneUnavailable);
}

// Only the newest active message decides. If its code matches, every message is deactivated,
// whatever its code. Example: active X, then active Y; clearing X finds Y first and changes
// nothing.
void KV_Issue::ClearMessagesWithActiveCode(KV_MessageCode code)
{
    std::lock_guard<std::mutex> lock(m_messagesMutex);
    for (auto it = m_messages.rbegin(); it != m_messages.rend(); ++it)
    {
        if (!(*it)->IsActive())
            continue;
        if ((*it)->GetCode() == code)
            for (KV_Message* message : m_messages)
                message->Deactivate();
        return;
    }
}

// ---------------------------------------------------------------- other properties

std::wstring KV_Issue::GetExtendedData() const { return m_extendedData.GetValue(); }
void KV_Issue::SetExtendedData(const std::wstring& data) { m_extendedData.Set(data); }

bool KV_Issue::HasIssueLocation() const { return m_hasLocation; }

KV_3DPoint KV_Issue::GetIssueLocation() const
{
    if (!m_hasLocation)
        throw KV_Exception(KV_ErrorCode::NotSet, ERROR_MSG_IssueLocationNotSpecified, 0);
    // Returns a copy, not the child node itself.
    return KV_3DPoint(m_location);
}

void KV_Issue::SetIssueLocation(const KV_3DPoint& location)
{
    // The location is a child node, not a bound cell, so its operation is tested here. The
    // has-location flag is set only after Set returns, so a throw leaves it as it was.
    TryOperationAllowed(KV_Operation::IssueSetLocation);
    m_location.Set(location);
    m_hasLocation = true;
}

std::wstring KV_Issue::GetClientIssueId() const { return m_clientIssueId.GetValue(); }
const wchar_t* KV_Issue::GetClientIssueIdBuffer() const { return m_clientIssueId.GetValue().c_str(); }

void KV_Issue::SetClientIssueId(const std::wstring& id)
{
    if (IsPublished())
        throw KV_Exception(KV_ErrorCode::PropertyAlreadySet, ERROR_MSG_NotAllowedModifyProperty, 0);
    // Stored lower-cased before the project's index is touched, so re-entering sorts under the new
    // id.
    m_clientIssueId.Set(ToLower(id));
    unsigned position = 0;
    // An issue not yet in the project's list has no index entry to move, so only the cell changes.
    if (m_project->FindIssueInternal(GetGuid(), position))
    {
        // Re-enter under the new id: an entry left under the old one would break the sorted index.
        m_project->RemoveIssueIndexForClientIssueIds(position);
        m_project->AddIssueIndexForClientIssueIds(position);
    }
}

// A field has a cell only when it was enabled at the last InitializeBasic.
bool KV_Issue::HasCustomSelectField(KV_FieldId id) const { return m_customSelectFields.count(id) != 0; }
bool KV_Issue::HasCustomTextField(KV_FieldId id) const { return m_customTextFields.count(id) != 0; }

unsigned KV_Issue::GetCustomSelectFieldValueById(KV_FieldId id) const
{
    auto found = m_customSelectFields.find(id);
    if (found == m_customSelectFields.end())
        throw KV_Exception(KV_ErrorCode::OutOfRange, ERROR_MSG_FieldIdInvalid, 0);
    return found->second.GetValue();
}

std::wstring KV_Issue::GetCustomTextFieldValueById(KV_FieldId id) const
{
    auto found = m_customTextFields.find(id);
    if (found == m_customTextFields.end())
        throw KV_Exception(KV_ErrorCode::OutOfRange, ERROR_MSG_FieldIdInvalid, 0);
    return found->second.GetValue();
}

void KV_Issue::SetCustomSelectFieldValueById(KV_FieldId id, unsigned value)
{
    auto found = m_customSelectFields.find(id);
    if (found == m_customSelectFields.end())
        throw KV_Exception(KV_ErrorCode::OutOfRange, ERROR_MSG_FieldIdInvalid, 0);
    // The value is not checked against the field's options here.
    found->second.Set(value);
}

void KV_Issue::SetCustomTextFieldValueById(KV_FieldId id, const std::wstring& text)
{
    auto found = m_customTextFields.find(id);
    if (found == m_customTextFields.end())
        throw KV_Exception(KV_ErrorCode::OutOfRange, ERROR_MSG_FieldIdInvalid, 0);
    // Cut with the same rule as titles, to m_maxCustomTextLength characters.
    found->second.Set(TruncateInput(text, m_maxCustomTextLength));
}

} // namespace Korvalith_internal
