/*
 * Turns server topics into issue state. JSON text or values are read into a KV_TopicRecord, and
 * the record overload of MergeIssueBasicData feeds its members, group by group, into the issue's
 * change-tracking cells under m_dataMutex, turning any KV_Exception into an issue error message.
 * Value-list members (priority, status, type, area, stage, labels) are first added to the project,
 * which returns the index the cell stores. A default viewpoint named by a topic is either matched
 * to a viewpoint the issue holds or recorded as pending, with a thumbnail task queued that is
 * later handed to the snapshot built for it. Comments merge separately under m_commentsMutex, and
 * Refresh and Reload fetch the issue again through the service.
 */
#include "KV_Issue.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "Conversions.h"
#include "KV_Comment.h"
#include "KV_ErrorMessages.h"
#include "KV_Exception.h"
#include "KV_Field.h"
#include "KV_Helper.h"
#include "KV_HelperFunctions.h"
#include "KV_IBcfDataService.h"
#include "KV_Message.h"
#include "KV_Project.h"
#include "KV_ProjectManager.h"
#include "KV_SnapShot.h"
#include "KV_TaskCacheSnapShotThumbnail.h"
#include "KV_TaskManager.h"
#include "KV_TopicRecord.h"
#include "KV_User.h"
#include "KV_ViewPoint.h"
#include "StringConversions.h"

namespace Korvalith_internal {

namespace {
const unsigned NO_STATUS_VALUE = 4294967295u;

// Ties one custom member of a topic record to the project field id it belongs to and to the
// operation that the lazily created cell reports changes under.
struct CustomFieldKey
{
    KV_TopicRecord::Field field;
    KV_FieldId id;
    KV_Operation operation;
};

// Walked by MergeCustomFields: a select member's text is turned into an option index of the
// project field.
const CustomFieldKey CUSTOM_SELECT_KEYS[] = {
    {KV_TopicRecord::CustomSelect1, KV_FieldId::CustomSelect1, KV_Operation::IssueSetCustomSelect1},
    {KV_TopicRecord::CustomSelect2, KV_FieldId::CustomSelect2, KV_Operation::IssueSetCustomSelect2},
};

// Walked by MergeCustomFields: a text member is stored as given and needs no project field.
const CustomFieldKey CUSTOM_TEXT_KEYS[] = {
    {KV_TopicRecord::CustomText1, KV_FieldId::CustomText1, KV_Operation::IssueSetCustomText1},
    {KV_TopicRecord::CustomText2, KV_FieldId::CustomText2, KV_Operation::IssueSetCustomText2},
};

// Microseconds of a time member; absent or unreadable counts as 0.
std::uint64_t TimeOrZero(const KV_TopicRecord& topic, KV_TopicRecord::Field field)
{
    // A parse failure is swallowed so that the other candidate still wins the maximum in
    // MergeTopicTextsAndDates; for example, an unreadable modified date and a comments-modified
    // time of 5000 give 5000.
    try
    {
        unsigned long long value = 0;
        if (topic.EpochMicroSec(field, value))
            return value;
    }
    catch (const KV_Exception&)
    {
    }
    return 0;
}

bool ParseWide(const char* text, WDocument& document)
{
    // A null text fails without touching document; callers still check the root type, since only
    // the parse error flag is reported.
    if (text == nullptr)
        return false;
    JsonHelper::Parse(document, VARZO::StringConversions::StringToWstring(text).c_str());
    return !document.HasParseError();
}

// The value list index of value 0; 0 when the list has none.
template <class Lookup>
unsigned IndexOrZero(Lookup lookup)
{
    try
    {
        return lookup();
    }
    catch (const KV_Exception&)
    {
        // A lookup that throws, for example when the project's list has no entry for value 0,
        // leaves the cell at index 0 instead of failing the whole merge.
        return 0;
    }
}

// The area or stage member of a topic into its cell. A topic without one shows
// the entry that stands for none; unset records that the server holds none, so
// that a publish sends none back. A local change keeps both.
template <class AddText, class IndexOfValueZero>
void MergeTopicListCell(const KV_TopicRecord& topic, KV_TopicRecord::Field field, bool extended, bool force,
                        KV_Value<unsigned>& cell, bool& unset, AddText addText, IndexOfValueZero indexOfValueZero)
{
    const std::wstring* text = topic.Text(field);
    if (text != nullptr)
        cell.Merge(addText(*text), force);
    else if (!extended)
        cell.Merge(addText(L"-"), force);
    else
        cell.Merge(IndexOrZero(indexOfValueZero), force);
    // With force off and a cell that still reports a change after the merge, unset keeps its
    // previous value.
    if (force || !cell.HasChanged())
        unset = text == nullptr;
}

bool HasExtendedApi(const KV_ProjectManager* manager)
{
    // A null manager and a null service both count as no extensions, so such a project takes the
    // path that adds a "-" entry.
    const KV_IBcfDataService* service = manager != nullptr ? manager->GetService() : nullptr;
    return service != nullptr && service->HasKorvalithExtensions();
}

// Whether an issue holding current refuses the topic's GUID text.
bool RefusesGuid(const std::wstring& text, const std::wstring& current)
{
    // An identical text is accepted even if it is not a valid GUID; any other text must be valid
    // once lowered, so an upper-case form of a valid GUID passes.
    return text != current && !Conversions::IsValidGuid(ToLower(text));
}

// Whether the issue's creation time refuses the topic's text (KV_TimeStamp::Merge).
bool RefusesCreationDate(const std::wstring& text)
{
    try
    {
        // An empty text is accepted without parsing; other exception types than KV_Exception
        // propagate.
        if (!text.empty())
            KV_TimeStamp::Parse(text);
        return false;
    }
    catch (const KV_Exception&)
    {
        return true;
    }
}
} // namespace

// ---------------------------------------------------------------- construction from a topic

KV_Issue::KV_Issue(KV_Project* project, const std::wstring& guid, const WValue& topic)
    : KV_Issue(project, guid, KV_TopicRecord(topic))
{
}

// Each cell starts empty or at its no-value marker, so the forced merge below takes every member
// the topic carries.
KV_Issue::KV_Issue(KV_Project* project, const std::wstring& guid, const KV_TopicRecord& topic)
    : KV_ControllableData(static_cast<KV_ControllableData*>(project)), m_project(project), m_title(this, L""),
      m_description(this, L""), m_guid(this, L""), m_index(this, NO_NUMBER), m_creator(this, project, nullptr),
      m_createdOn(this), m_modifier(this, project, nullptr), m_modifiedOn(this), m_assignee(this, project, nullptr),
      m_priority(this, NO_INDEX), m_status(this, NO_INDEX), m_type(this, NO_INDEX), m_visibility(this, NO_INDEX),
      m_area(this, NO_INDEX), m_milestone(this, NO_INDEX), m_deadline(this, 0), m_defaultViewPointGuid(this, L""),
      m_extendedData(this, L""), m_clientIssueId(this, L""), m_location(this), m_import(false)
{
    // The argument GUID is prepared and checked before any topic member is read; an invalid one
    // throws out of the constructor.
    std::wstring prepared = guid;
    if (!KV_Helper::PrepareGuid(prepared))
        throw KV_Exception(KV_ErrorCode::InvalidGuid, ERROR_MSG_InvalidIssueGuid, 0);
    m_guid.Merge(prepared, false);
    // The storage folder is made on first use: most topics never need one.
    Initialize(false);
    // Forced, so topic values replace the initial cells; a differing valid Guid member in the
    // topic replaces the prepared GUID.
    MergeIssueBasicData(topic, true);
    MarkUpdated(false);
}

// ---------------------------------------------------------------- topic merge

void KV_Issue::MergeIssueBasicData(char* text, bool force)
{
    WDocument document;
    // Invalid JSON or a root that is not an object is ignored without adding an error message,
    // unlike a merge that throws.
    if (!ParseWide(text, document) || !document.IsObject())
        return;
    MergeIssueBasicData(document, force);
}

void KV_Issue::MergeIssueBasicData(const WValue& topic, bool force)
{
    if (!topic.IsObject())
        return;
    // Every WValue path ends in the record overload, and so under its lock and error handling.
    KV_TopicRecord record;
    record.Read(topic);
    MergeIssueBasicData(record, force);
}

void KV_Issue::MergeIssueBasicData(const KV_TopicRecord& topic, bool force)
{
    // Readers taking m_dataMutex never see a merge half done, but an exception leaves the steps
    // before it applied.
    std::lock_guard<std::recursive_mutex> lock(m_dataMutex);
    try
    {
        // Set first, so a topic from the server marks the issue as published even if a later step
        // throws.
        m_published = true;
        MergeTopicAuthorization(topic);
        // The GUID and creation date checks can throw and end the merge before any value list is
        // touched; EnterTopicValues follows the same order.
        MergeTopicGuid(topic, force);
        MergeTopicTextsAndDates(topic, force);
        MergeTopicAssigneeAndValueLists(topic);
        MergeLabels(topic);

        // Decides whether a topic without area or stage gets the "-" entry or the index of value
        // 0.
        const bool extended = HasExtendedApi(GetProjectManager());
        MergeTopicArea(topic, extended, force);
        MergeTopicMilestone(topic, extended, force);
        // An absent due date leaves the deadline as it is; a topic never clears it.
        if (const std::wstring* text = topic.Text(KV_TopicRecord::DueDate))
            m_deadline.Merge(*text, force);

        m_approvalStatus = 0;
        MergeFavoriteSets(topic);
        MergeApprovals(topic);
        MergeTopicClientData(topic, force);
        // Custom fields always merge forced, whatever force the caller passed.
        MergeCustomFields(topic, true);
        // Marks that comments must be fetched; MergeComments clears it after a whole list merged.
        m_commentsToLoad = true;
    }
    catch (const KV_Exception&)
    {
        // Cleared here as well, so the flag is not left set after any failed merge.
        m_favoritesMerging = false;
        AddError(KV_MessageCode::MessageIssueDataError, ERROR_MSG_ProcessingIssueData);
    }
}

// Adds to project the value-list entries a merge of topic would add, without needing an issue;
// guid stands for the GUID an issue would hold, and a topic the merge would refuse adds only its
// authorization statuses.
void KV_Issue::EnterTopicValues(KV_Project& project, const KV_TopicRecord& topic, const std::wstring& guid)
{
    // MergeTopicAuthorization
    KV_TopicRecord::Range<std::wstring> texts(nullptr, 0);
    // The range starts empty; Texts fills it only when the member exists.
    if (topic.HasAuthorization() && topic.Texts(KV_TopicRecord::TopicStatuses, texts))
        for (const std::wstring& label : texts)
            project.AddIssueStatus(NO_STATUS_VALUE, label, false);
    // MergeTopicGuid and MergeTopicTextsAndDates end the merge here.
    const std::wstring* given = topic.Text(KV_TopicRecord::Guid);
    if (given != nullptr && RefusesGuid(*given, guid))
        return;
    const std::wstring* created = topic.Text(KV_TopicRecord::CreationDate);
    if (created != nullptr && RefusesCreationDate(*created))
        return;
    // MergeTopicAssigneeAndValueLists
    if (const std::wstring* text = topic.Text(KV_TopicRecord::Priority))
        project.AddIssuePriority(*text);
    if (const std::wstring* text = topic.Text(KV_TopicRecord::TopicStatus))
        project.AddIssueStatus(*text);
    if (const std::wstring* text = topic.Text(KV_TopicRecord::TopicType))
        project.AddIssueType(*text);
    if (const std::wstring* text = topic.Text(KV_TopicRecord::Visibility))
        project.AddIssueVisibility(*text);
    // MergeLabels
    if (topic.Texts(KV_TopicRecord::Labels, texts))
        for (const std::wstring& label : texts)
            project.AddIssueLabel(label);
    // MergeTopicArea and MergeTopicMilestone
    const bool extended = HasExtendedApi(project.GetProjectManager());
    // Without the extended API an absent area or stage adds the "-" entry, matching
    // MergeTopicListCell; with it nothing is added.
    if (const std::wstring* text = topic.Text(KV_TopicRecord::Area))
        project.AddArea(*text);
    else if (!extended)
        project.AddArea(L"-");
    if (const std::wstring* text = topic.Text(KV_TopicRecord::Stage))
        project.AddMilestone(*text);
    else if (!extended)
        project.AddMilestone(L"-");
}

void KV_Issue::MergeTopicAuthorization(const KV_TopicRecord& topic)
{
    // With authorization data, operations and statuses are rebuilt from the topic; without it, the
    // issue takes the project's operations and the default statuses.
    if (topic.HasAuthorization())
    {
        MergeAuthorizationActions(topic);
        MergeAuthorizationStatuses(topic);
    }
    else
    {
        m_allowedOperations = m_project->GetIssueAuthorizations();
        AddDefaultAllowedStatuses();
    }
}

void KV_Issue::MergeTopicGuid(const KV_TopicRecord& topic, bool force)
{
    const std::wstring* text = topic.Text(KV_TopicRecord::Guid);
    if (text == nullptr)
        return;
    const std::wstring old = GetGuid();
    // Server GUIDs name folders and cache files: only a valid one is taken,
    // and the project's index follows a change.
    if (RefusesGuid(*text, old))
        throw KV_Exception(KV_ErrorCode::InvalidGuid, ERROR_MSG_InvalidIssueGuid, 0);
    // An exact match ends here; a text that differs only in case lowers to old and also changes
    // nothing.
    if (*text == old)
        return;
    const std::wstring lowered = ToLower(*text);
    // Without force, a local GUID change wins over the server's.
    if (lowered == old || (!force && m_guid.HasChanged()))
        return;
    unsigned orderPosition = 0;
    unsigned position = 0;
    // indexed means the project's lookups list this issue under old; only then is a clash checked
    // and the order resorted.
    const bool indexed = m_project->FindIssueIndex(old.c_str(), position)
                         && m_project->GetIssueByIndex(position) == this
                         && m_project->FindIssueOrderIndexInternal(old.c_str(), orderPosition);
    // Checked before merging, so a clash leaves the GUID and the project's indexes untouched.
    if (indexed && m_project->HasIssue(lowered))
        throw KV_Exception(KV_ErrorCode::GuidAlreadyPresent, L"Guid already present", 0);
    m_guid.Merge(lowered, force);
    if (indexed)
    {
        // Uses the order position found under the old GUID, after m_guid already holds the new
        // one.
        m_project->ResortIssue(orderPosition);
        // Only a storage folder already made needs renaming.
        if (m_localStorageInitialized)
            RenameLocalStorage();
    }
}

void KV_Issue::MergeTopicTextsAndDates(const KV_TopicRecord& topic, bool force)
{
    if (const std::wstring* text = topic.Text(KV_TopicRecord::Title))
        m_title.Merge(*text, force);
    if (const std::wstring* text = topic.Text(KV_TopicRecord::Description))
        m_description.Merge(*text, force);
    long long number = 0;
    // The index merges only when the member reads as an integer; the project notes GetIndex(), so
    // it records whatever value the cell kept, local or server.
    if (topic.Integer(KV_TopicRecord::Index, number))
    {
        m_index.Merge(static_cast<std::int64_t>(number), force);
        m_project->NoteIssueNumber(GetIndex());
    }
    if (const std::wstring* text = topic.Text(KV_TopicRecord::ModifiedAuthor))
        m_modifier.MergeOnEmail(*text);

    // The later of the two times, for example 1000 and 2500 give 2500; when both are absent the
    // cell is merged with 0.
    const std::uint64_t modified = std::max(TimeOrZero(topic, KV_TopicRecord::ModifiedDate),
                                            TimeOrZero(topic, KV_TopicRecord::CommentsModifiedDate));
    m_modifiedOn.MergeEpochMicroSec(modified, force);

    if (const std::wstring* text = topic.Text(KV_TopicRecord::CreationAuthor))
        m_creator.MergeOnEmail(*text);
    // Parsing can throw here and end the merge; RefusesCreationDate predicts this for
    // EnterTopicValues.
    if (const std::wstring* text = topic.Text(KV_TopicRecord::CreationDate))
        m_createdOn.Merge(*text, force);
}

void KV_Issue::MergeTopicAssigneeAndValueLists(const KV_TopicRecord& topic)
{
    // Unlike the value lists, an absent assignee clears the cell.
    if (const std::wstring* text = topic.Text(KV_TopicRecord::AssignedTo))
        m_assignee.MergeOnEmail(*text);
    else
        m_assignee.MergeOnClear();

    // Value lists always merge unforced, and each text is first added to the project's list, so an
    // unknown entry grows the list instead of being rejected.
    if (const std::wstring* text = topic.Text(KV_TopicRecord::Priority))
        m_priority.Merge(m_project->AddIssuePriority(*text), false);
    if (const std::wstring* text = topic.Text(KV_TopicRecord::TopicStatus))
        m_status.Merge(m_project->AddIssueStatus(*text), false);
    // Read after the status merge, so it holds the cell's value, which may be a local change
    // rather than the server's.
    m_serverStatus = m_status.GetValue();
    if (const std::wstring* text = topic.Text(KV_TopicRecord::TopicType))
        m_type.Merge(m_project->AddIssueType(*text), false);
    if (const std::wstring* text = topic.Text(KV_TopicRecord::Visibility))
        m_visibility.Merge(m_project->AddIssueVisibility(*text), false);
}

void KV_Issue::MergeTopicArea(const KV_TopicRecord& topic, bool extended, bool force)
{
    MergeTopicListCell(
        topic, KV_TopicRecord::Area, extended, force, m_area, m_areaUnset,
        [this](const std::wstring& text) { return m_project->AddArea(text); },
        [this] { return m_project->GetAreaIndex(0u); });
}

void KV_Issue::MergeTopicMilestone(const KV_TopicRecord& topic, bool extended, bool force)
{
    MergeTopicListCell(
        topic, KV_TopicRecord::Stage, extended, force, m_milestone, m_milestoneUnset,
        [this](const std::wstring& text) { return m_project->AddMilestone(text); },
        [this] { return m_project->GetMilestoneIndex(0u); });
}

void KV_Issue::MergeTopicClientData(const KV_TopicRecord& topic, bool force)
{
    // Extended data always merges unforced; location merges forced and sets m_hasLocation, which
    // no topic here clears.
    if (const std::wstring* text = topic.Text(KV_TopicRecord::ExtendedData))
        m_extendedData.Merge(*text, false);

    if (const WValue* location = topic.Location())
    {
        m_location.Merge(*location, true);
        m_hasLocation = true;
    }

    unsigned long long retrieved = 0;
    if (topic.EpochMicroSec(KV_TopicRecord::RetrievedOn, retrieved))
        m_retrievedOn = retrieved;

    if (const std::wstring* text = topic.Text(KV_TopicRecord::ClientIssueId))
        m_clientIssueId.Merge(*text, force);

    const std::wstring* viewpoint = topic.Text(KV_TopicRecord::DefaultViewpointGuid);
    // An absent or empty viewpoint GUID leaves the default viewpoint untouched.
    if (viewpoint != nullptr && !viewpoint->empty())
        MergeDefaultViewpoint(*viewpoint);
}

void KV_Issue::MergeAuthorizations(const WValue& topic)
{
    KV_TopicRecord record;
    record.Read(topic);
    // A topic without authorization data changes nothing here, where MergeTopicAuthorization would
    // fall back to project defaults.
    if (!record.HasAuthorization())
        return;
    MergeAuthorizationActions(record);
    MergeAuthorizationStatuses(record);
}

void KV_Issue::MergeAuthorizationActions(const KV_TopicRecord& topic)
{
    // Cleared first, then filled either with the project's operations or from the topic's action
    // names.
    m_allowedOperations.clear();
    KV_TopicRecord::Range<std::wstring> actions(nullptr, 0);
    if (!topic.Texts(KV_TopicRecord::TopicActions, actions))
    {
        m_allowedOperations = m_project->GetIssueAuthorizations();
        return;
    }
    const KV_User* author = m_project->GetAuthor();
    // Each action is mapped with the author's role; a project without an author maps them as
    // Viewer.
    const KV_TeamMemberRole role = author != nullptr ? author->GetRole() : KV_TeamMemberRole::Viewer;
    // Granted whenever the topic has an action member, even an empty one.
    m_allowedOperations.insert(KV_Operation::ModificationStamp);
    for (const std::wstring& name : actions)
        KV_Helper::AddBcfApiIssueAuthorizations(m_allowedOperations, name, role);
}

void KV_Issue::MergeAuthorizationStatuses(const KV_TopicRecord& topic)
{
    KV_TopicRecord::Range<std::wstring> statuses(nullptr, 0);
    // Without a status list the set is not cleared before the defaults are added; with one it is
    // rebuilt from the list.
    if (!topic.Texts(KV_TopicRecord::TopicStatuses, statuses))
    {
        AddDefaultAllowedStatuses();
        return;
    }
    m_allowedStatuses.clear();
    for (const std::wstring& label : statuses)
        m_allowedStatuses.insert(m_project->AddIssueStatus(NO_STATUS_VALUE, label, false));
}

void KV_Issue::MergeLabels(const KV_TopicRecord& topic)
{
    KV_TopicRecord::Range<std::wstring> labels(nullptr, 0);
    // A topic without a label member leaves the issue's labels as they are; otherwise they become
    // exactly the indexes below.
    if (!topic.Texts(KV_TopicRecord::Labels, labels))
        return;
    std::vector<unsigned> indexes;
    indexes.reserve(labels.size());
    for (const std::wstring& label : labels)
        indexes.push_back(m_project->AddIssueLabel(label));
    ModifyLabels(indexes);
}

void KV_Issue::MergeFavoriteSets(const KV_TopicRecord& topic)
{
    KV_TopicRecord::Range<std::wstring> favorites(nullptr, 0);
    if (!topic.Texts(KV_TopicRecord::Favorites, favorites))
        return;
    // Set around ModifyFavoritesSets and cleared on each exit, including a throw from
    // GetFavoritesSetIndex, which is rethrown.
    m_favoritesMerging = true;
    std::vector<unsigned> sets;
    try
    {
        for (const std::wstring& label : favorites)
            sets.push_back(m_project->GetFavoritesSetIndex(label));
        ModifyFavoritesSets(sets);
    }
    catch (...)
    {
        m_favoritesMerging = false;
        throw;
    }
    m_favoritesMerging = false;
}

void KV_Issue::MergeApprovals(const WValue& topic)
{
    KV_TopicRecord record;
    record.Read(topic);
    MergeApprovals(record);
}

void KV_Issue::MergeApprovals(const KV_TopicRecord& topic)
{
    KV_TopicRecord::Range<KV_TopicRecord::Approval> approvals(nullptr, 0);
    if (!topic.Approvals(approvals))
        return;
    // One approver per topic element, kept even when the user is unknown; approved is copied only
    // when the element carries it and the user is found.
    std::vector<KV_Approver> records;
    records.reserve(approvals.size());
    for (const KV_TopicRecord::Approval& element : approvals)
    {
        KV_Approver record;
        if (element.hasUser)
        {
            if (const KV_User* user = m_project->GetUserByEmail(element.user))
            {
                record.guid = user->GetGuid();
                if (element.hasApproved)
                    record.approved = element.approved;
            }
        }
        records.push_back(record);
    }
    ModifyApprovers(records);
}

void KV_Issue::MergeCustomFields(const KV_TopicRecord& topic, bool force)
{
    if (!topic.HasCustomFields())
        return;
    for (const CustomFieldKey& key : CUSTOM_SELECT_KEYS)
    {
        const std::wstring* text = topic.Text(key.field);
        // A select member is skipped unless the project has the field; a cell is created on first
        // use with the key's operation.
        if (text == nullptr || !m_project->HasField(key.id))
            continue;
        const KV_Field* field = m_project->GetFieldByIdInternal(key.id);
        if (field == nullptr)
            continue;
        const unsigned option = field->GetOptionIndex(*text);
        auto cell = m_customSelectFields.find(key.id);
        if (cell == m_customSelectFields.end())
        {
            cell = m_customSelectFields.try_emplace(key.id, this, 0u).first;
            cell->second.SetParameters(this, true, key.operation);
        }
        cell->second.Merge(option, force);
    }
    for (const CustomFieldKey& key : CUSTOM_TEXT_KEYS)
    {
        const std::wstring* text = topic.Text(key.field);
        if (text == nullptr)
            continue;
        auto cell = m_customTextFields.find(key.id);
        if (cell == m_customTextFields.end())
        {
            cell = m_customTextFields.try_emplace(key.id, this, std::wstring()).first;
            cell->second.SetParameters(this, true, key.operation);
        }
        cell->second.Merge(*text, force);
    }
}

// ---------------------------------------------------------------- default viewpoint and stubs

void KV_Issue::MergeDefaultViewpoint(const std::wstring& guid)
{
    // The GUID is lowered before it is stored and before any lookup, so differently cased forms of
    // one GUID match.
    const std::wstring lowered = ToLower(guid);
    m_defaultViewPointGuid.Merge(lowered, false);
    if (lowered.empty())
        return;
    std::string narrow = VARZO::StringConversions::WstringToString(lowered);
    // Checked first without the lock; the flag is read again under the lock, as another thread may
    // have changed it.
    if (m_hasPendingViewPoint.load(std::memory_order_acquire))
    {
        std::lock_guard<std::recursive_mutex> lock(PendingViewPointMutex());
        // The same GUID already pending: nothing more is done.
        if (m_hasPendingViewPoint.load(std::memory_order_relaxed) && m_pendingViewPoint == narrow)
            return;
    }
    // A viewpoint the issue holds (an earlier default is built first) gets its thumbnail fetched.
    unsigned index = 0;
    if (FindViewPointInternal(lowered, index))
    {
        if (FindSnapShotInternal(lowered, index, 0))
            m_snapShots[index]->CacheThumbnail(THUMBNAIL_CACHE_PRIORITY);
        return;
    }
    // Refused as the stub would refuse it: its GUID names its cache files.
    std::wstring prepared = lowered;
    // Only a GUID not held by the issue is checked; an invalid one throws after
    // m_defaultViewPointGuid already took it.
    if (!KV_Helper::PrepareGuid(prepared))
        throw KV_Exception(KV_ErrorCode::InvalidGuid, ERROR_MSG_InvalidGuid, 0);
    {
        // The GUID and the flag are written under the lock; the release store pairs with the
        // acquire loads that readers make before locking.
        std::lock_guard<std::recursive_mutex> lock(PendingViewPointMutex());
        m_pendingViewPoint = std::move(narrow);
        m_hasPendingViewPoint.store(true, std::memory_order_release);
    }
    // Fetched now, as for a built stub: a list read before going offline has its thumbnails.
    QueuePendingViewPointThumbnail();
}

void KV_Issue::QueuePendingViewPointThumbnail()
{
    KV_TaskManager* tasks = m_project != nullptr ? m_project->GetTaskManager() : nullptr;
    if (tasks == nullptr)
        return;
    // One of an earlier default viewpoint goes first.
    RemovePendingViewPointThumbnail();
    // The task is added before its id is stored; the issue itself is given to the task.
    const std::uint64_t id = tasks->AddTask(new KV_TaskCacheSnapShotThumbnail(THUMBNAIL_CACHE_PRIORITY, this), false);
    std::lock_guard<std::recursive_mutex> lock(PendingViewPointMutex());
    m_pendingThumbnailTask = id;
}

bool KV_Issue::HandPendingViewPointThumbnailTo(KV_SnapShot* snapShot) const
{
    // The id is cleared even when the task is gone from the manager, so a pending task is handed
    // on at most once.
    if (m_pendingThumbnailTask == NO_TASK || snapShot == nullptr)
        return false;
    const std::uint64_t id = m_pendingThumbnailTask;
    m_pendingThumbnailTask = NO_TASK;
    KV_TaskManager* tasks = m_project != nullptr ? m_project->GetTaskManager() : nullptr;
    auto* task = tasks != nullptr ? dynamic_cast<KV_TaskCacheSnapShotThumbnail*>(tasks->GetTask(id)) : nullptr;
    if (task == nullptr)
        return false;
    task->HandOver(snapShot);
    // The snapshot takes over the id and priority, so the same queued fetch serves the built
    // viewpoint.
    snapShot->AdoptThumbnailTask(id, task->GetPriority());
    return true;
}

std::wstring KV_Issue::GetPendingViewPointGuid() const
{
    // Empty when no viewpoint is pending; otherwise the stored narrow GUID is widened.
    if (!m_hasPendingViewPoint.load(std::memory_order_acquire))
        return std::wstring();
    std::lock_guard<std::recursive_mutex> lock(PendingViewPointMutex());
    return m_hasPendingViewPoint.load(std::memory_order_relaxed)
               ? VARZO::StringConversions::StringToWstring(m_pendingViewPoint)
               : std::wstring();
}

void KV_Issue::RemovePendingViewPointThumbnail() const
{
    std::uint64_t id = 0;
    {
        std::lock_guard<std::recursive_mutex> lock(PendingViewPointMutex());
        if (m_pendingThumbnailTask == NO_TASK)
            return;
        id = m_pendingThumbnailTask;
        m_pendingThumbnailTask = NO_TASK;
    }
    // Outside the lock: a running task is waited for, and it may look at the issue.
    if (KV_TaskManager* tasks = m_project != nullptr ? m_project->GetTaskManager() : nullptr)
        tasks->RemoveTask(id);
}

// Unlike MergeDefaultViewpoint, this merges forced, keeps the case and records nothing as pending.
void KV_Issue::MergeDefaultViewPointGuid(const std::wstring& guid) { m_defaultViewPointGuid.Merge(guid, true); }

void KV_Issue::AddOnlineViewpointInternal(const std::wstring& guid)
{
    unsigned position = 0;
    // An empty GUID or one the issue already holds adds nothing, so a repeated call is harmless.
    if (guid.empty() || FindViewPointInternal(guid, position))
        return;
    // The stub's GUID names its cache files: the viewpoint refuses an invalid
    // one, and nothing is appended before both objects stand.
    auto viewPoint = std::make_unique<KV_ViewPoint>(this, guid, KV_InstantiationType::Server);
    auto snapShot = std::make_unique<KV_SnapShot>(this, viewPoint.get());
    // A failing reserve throws while both objects are still owned by the unique_ptrs.
    m_viewPoints.reserve(m_viewPoints.size() + 1);
    m_snapShots.reserve(m_snapShots.size() + 1);
    AppendViewPoint(viewPoint.release());
    AppendSnapShot(snapShot.release());
}

// ---------------------------------------------------------------- comments

void KV_Issue::MergeComments(char* text, bool force)
{
    // Comments merge under m_commentsMutex, apart from the topic data lock.
    std::lock_guard<std::recursive_mutex> lock(m_commentsMutex);
    WDocument document;
    if (!ParseWide(text, document) || !document.IsArray())
        return;
    try
    {
        for (const WValue& element : document.GetArray())
        {
            // A non-object element or one without guid keeps an empty GUID; unless an empty GUID
            // is found, it fails the validity check and throws.
            std::wstring guid;
            if (element.IsObject())
                JsonHelper::GetAsString(element, L"guid", guid);
            unsigned index = 0;
            if (FindCommentInternal(guid, index))
            {
                m_comments[index]->Merge(element, force);
                continue;
            }
            // A comment's GUID names it on the server and in files: a new one must be valid.
            const std::wstring lowered = ToLower(guid);
            if (!Conversions::IsValidGuid(lowered))
                throw KV_Exception(KV_ErrorCode::InvalidGuid, ERROR_MSG_InvalidCommentGuid, 0);
            auto comment = std::make_unique<KV_Comment>(this, lowered, element);
            // The same pattern as the viewpoints: the comment stays owned until capacity is
            // secured.
            m_comments.reserve(m_comments.size() + 1);
            m_comments.push_back(comment.release());
            // Indexed under the comment's own GUID at its position in m_comments.
            IndexComment(m_comments.back()->GetGuid(), static_cast<unsigned>(m_comments.size() - 1));
        }
        // A default viewpoint is chosen only when none is set, after all comments are in.
        if (m_defaultViewPointGuid.GetValue().empty())
            DetermineDefaultViewPoint(true);
        // Cleared only after the whole list merged; a throw leaves it set, and comments added
        // before the throw stay.
        m_commentsToLoad = false;
    }
    catch (const KV_Exception&)
    {
        AddError(KV_MessageCode::MessageIssueDataError, ERROR_MSG_ProcessingIssueData);
    }
}

// ---------------------------------------------------------------- refresh and reload

void KV_Issue::Refresh()
{
    KV_ProjectManager* manager = GetProjectManager();
    KV_IBcfDataService* service = manager != nullptr ? manager->GetService() : nullptr;
    try
    {
        // A missing service is reported as a connection problem; connection and general server
        // errors become retrieve failures, any other KV_Exception a merge failure.
        if (service == nullptr)
            throw KV_Exception(KV_ErrorCode::ConnectionProblem, L"Invalid connection", 0);
        service->ReloadIssue(this, true, true);
    }
    catch (const KV_Exception& error)
    {
        if (error.GetErrorCode() == KV_ErrorCode::ConnectionProblem)
            AddError(KV_MessageCode::MessageIssueRetrieveFailed, ERROR_MSG_ConnectionProblem);
        else if (error.GetErrorCode() == KV_ErrorCode::GeneralServerError)
            AddError(KV_MessageCode::MessageIssueRetrieveFailed, ERROR_MSG_IssueRetrieve);
        else
            AddError(KV_MessageCode::MessageIssueMergeFailed, ERROR_MSG_IssueMerge);
    }
}

void KV_Issue::Reload()
{
    // Data is cleared and basic state rebuilt before the refetch, so Refresh merges into empty
    // cells.
    ClearData(false);
    InitializeBasic();
    {
        // Messages are deactivated, not removed, under their own mutex.
        std::lock_guard<std::mutex> lock(m_messagesMutex);
        for (KV_Message* message : m_messages)
            message->Deactivate();
    }
    // Reset before and after Refresh, so the refetch leaves the issue marked neither changed nor
    // updated.
    ResetChangedFlag();
    Refresh();
    ResetChangedFlag();
    ResetUpdatedFlag();
}

} // namespace Korvalith_internal
