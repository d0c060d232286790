#include "KV_Issue.h"

#include <algorithm>
#include <memory>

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
#include "KV_User.h"
#include "KV_ViewPoint.h"
#include "StringConversions.h"

namespace Korvalith_internal {

namespace {
const unsigned NO_STATUS_VALUE = 4294967295u;

struct CustomFieldKey
{
    const wchar_t* key;
    KV_FieldId id;
    KV_Operation operation;
};

const CustomFieldKey CUSTOM_SELECT_KEYS[] = {
    {L"11", KV_FieldId::CustomSelect1, KV_Operation::IssueSetCustomSelect1},
    {L"12", KV_FieldId::CustomSelect2, KV_Operation::IssueSetCustomSelect2},
};

const CustomFieldKey CUSTOM_TEXT_KEYS[] = {
    {L"13", KV_FieldId::CustomText1, KV_Operation::IssueSetCustomText1},
    {L"14", KV_FieldId::CustomText2, KV_Operation::IssueSetCustomText2},
};

// Microseconds of a time member; absent or unreadable counts as 0.
std::uint64_t TimeOrZero(const WValue& topic, const wchar_t* name)
{
    try
    {
        unsigned long long value = 0;
        if (JsonHelper::GetAsEpochMicroSec(topic, name, value))
            return value;
    }
    catch (const KV_Exception&)
    {
    }
    return 0;
}

bool ParseWide(const char* text, WDocument& document)
{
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
        return 0;
    }
}

// The area or stage member of a topic into its cell. A topic without one shows
// the entry that stands for none; unset records that the server holds none, so
// that a publish sends none back. A local change keeps both.
template <class AddText, class IndexOfValueZero>
void MergeTopicListCell(const WValue& topic, const wchar_t* name, bool extended, bool force, KV_Value<unsigned>& cell,
                        bool& unset, AddText addText, IndexOfValueZero indexOfValueZero)
{
    std::wstring text;
    const bool named = JsonHelper::GetAsString(topic, name, text);
    if (named)
        cell.Merge(addText(text), force);
    else if (!extended)
        cell.Merge(addText(L"-"), force);
    else
        cell.Merge(IndexOrZero(indexOfValueZero), force);
    if (force || !cell.HasChanged())
        unset = !named;
}

bool HasExtendedApi(const KV_ProjectManager* manager)
{
    const KV_IBcfDataService* service = manager != nullptr ? manager->GetService() : nullptr;
    return service != nullptr && service->HasKorvalithExtensions();
}
} // namespace

// ---------------------------------------------------------------- construction from a topic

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
    // The storage folder is made on first use: most topics never need one.
    Initialize(false);
    MergeIssueBasicData(topic, true);
    MarkUpdated(false);
}

// ---------------------------------------------------------------- topic merge

void KV_Issue::MergeIssueBasicData(char* text, bool force)
{
    WDocument document;
    if (!ParseWide(text, document) || !document.IsObject())
        return;
    MergeIssueBasicData(document, force);
}

void KV_Issue::MergeIssueBasicData(const WValue& topic, bool force)
{
    std::lock_guard<std::recursive_mutex> lock(m_dataMutex);
    if (!topic.IsObject())
        return;
    try
    {
        m_published = true;
        MergeTopicAuthorization(topic);
        MergeTopicGuid(topic, force);
        MergeTopicTextsAndDates(topic, force);
        MergeTopicAssigneeAndValueLists(topic);
        MergeLabels(topic);

        const bool extended = HasExtendedApi(GetProjectManager());
        MergeTopicArea(topic, extended, force);
        MergeTopicMilestone(topic, extended, force);
        std::wstring text;
        if (JsonHelper::GetAsString(topic, L"due_date", text))
            m_deadline.Merge(text, force);

        m_approvalStatus = 0;
        MergeFavoriteSets(topic);
        MergeApprovals(topic);
        MergeTopicClientData(topic, force);
        MergeCustomFields(topic, true);
        m_commentsToLoad = true;
    }
    catch (const KV_Exception&)
    {
        m_favoritesMerging = false;
        AddError(KV_MessageCode::MessageIssueDataError, ERROR_MSG_ProcessingIssueData);
    }
}

void KV_Issue::MergeTopicAuthorization(const WValue& topic)
{
    WValue::ConstMemberIterator member;
    if (JsonHelper::GetObjectMember(topic, L"authorization", member))
    {
        MergeAuthorizationActions(member->value);
        MergeAuthorizationStatuses(member->value);
    }
    else
    {
        m_allowedOperations = m_project->GetIssueAuthorizations();
        AddDefaultAllowedStatuses();
    }
}

void KV_Issue::MergeTopicGuid(const WValue& topic, bool force)
{
    std::wstring text;
    if (!JsonHelper::GetAsString(topic, L"guid", text) || text == GetGuid())
        return;
    // Server GUIDs name folders and cache files: only a valid one is taken,
    // and the project's index follows a change.
    const std::wstring lowered = ToLower(text);
    if (!Conversions::IsValidGuid(lowered))
        throw KV_Exception(KV_ErrorCode::InvalidGuid, ERROR_MSG_InvalidIssueGuid, 0);
    const std::wstring old = GetGuid();
    if (lowered == old || (!force && m_guid.HasChanged()))
        return;
    unsigned orderPosition = 0;
    unsigned position = 0;
    const bool indexed = m_project->FindIssueIndex(old.c_str(), position)
                         && m_project->GetIssueByIndex(position) == this
                         && m_project->FindIssueOrderIndexInternal(old.c_str(), orderPosition);
    if (indexed && m_project->HasIssue(lowered))
        throw KV_Exception(KV_ErrorCode::GuidAlreadyPresent, L"Guid already present", 0);
    m_guid.Merge(lowered, force);
    if (indexed)
    {
        m_project->ResortIssue(orderPosition);
        if (m_localStorageInitialized)
            RenameLocalStorage();
    }
}

void KV_Issue::MergeTopicTextsAndDates(const WValue& topic, bool force)
{
    std::wstring text;
    if (JsonHelper::GetAsString(topic, L"title", text))
        m_title.Merge(text, force);
    if (JsonHelper::GetAsString(topic, L"description", text))
        m_description.Merge(text, force);
    long long number = 0;
    if (JsonHelper::GetAsLongLong(topic, L"index", number))
    {
        m_index.Merge(static_cast<std::int64_t>(number), force);
        m_project->NoteIssueNumber(GetIndex());
    }
    if (JsonHelper::GetAsString(topic, L"modified_author", text))
        m_modifier.MergeOnEmail(text);

    const std::uint64_t modified =
        std::max(TimeOrZero(topic, L"modified_date"), TimeOrZero(topic, L"comments_modified_date"));
    m_modifiedOn.MergeEpochMicroSec(modified, force);

    if (JsonHelper::GetAsString(topic, L"creation_author", text))
        m_creator.MergeOnEmail(text);
    if (JsonHelper::GetAsString(topic, L"creation_date", text))
        m_createdOn.Merge(text, force);
}

void KV_Issue::MergeTopicAssigneeAndValueLists(const WValue& topic)
{
    std::wstring text;
    if (JsonHelper::GetAsString(topic, L"assigned_to", text))
        m_assignee.MergeOnEmail(text);
    else
        m_assignee.MergeOnClear();

    if (JsonHelper::GetAsString(topic, L"priority", text))
        m_priority.Merge(m_project->AddIssuePriority(text), false);
    if (JsonHelper::GetAsString(topic, L"topic_status", text))
        m_status.Merge(m_project->AddIssueStatus(text), false);
    m_serverStatus = m_status.GetValue();
    if (JsonHelper::GetAsString(topic, L"topic_type", text))
        m_type.Merge(m_project->AddIssueType(text), false);
    if (JsonHelper::GetAsString(topic, L"visibility", text))
        m_visibility.Merge(m_project->AddIssueVisibility(text), false);
}

void KV_Issue::MergeTopicArea(const WValue& topic, bool extended, bool force)
{
    MergeTopicListCell(
        topic, L"area", extended, force, m_area, m_areaUnset,
        [this](const std::wstring& text) { return m_project->AddArea(text); },
        [this] { return m_project->GetAreaIndex(0u); });
}

void KV_Issue::MergeTopicMilestone(const WValue& topic, bool extended, bool force)
{
    MergeTopicListCell(
        topic, L"stage", extended, force, m_milestone, m_milestoneUnset,
        [this](const std::wstring& text) { return m_project->AddMilestone(text); },
        [this] { return m_project->GetMilestoneIndex(0u); });
}

void KV_Issue::MergeTopicClientData(const WValue& topic, bool force)
{
    std::wstring text;
    if (JsonHelper::GetAsString(topic, L"extended_data", text))
        m_extendedData.Merge(text, false);

    WValue::ConstMemberIterator member;
    if (JsonHelper::GetObjectMember(topic, L"issue_location", member))
    {
        m_location.Merge(member->value, true);
        m_hasLocation = true;
    }

    unsigned long long retrieved = 0;
    if (JsonHelper::HasMember(topic, L"retrieved_on")
        && JsonHelper::GetAsEpochMicroSec(topic, L"retrieved_on", retrieved))
        m_retrievedOn = retrieved;

    if (JsonHelper::GetAsString(topic, L"client_issue_id", text))
        m_clientIssueId.Merge(text, force);

    if (JsonHelper::GetAsString(topic, L"default_viewpoint_guid", text) && !text.empty())
        MergeDefaultViewpoint(text);
}

void KV_Issue::MergeAuthorizations(const WValue& topic)
{
    WValue::ConstMemberIterator member;
    if (!JsonHelper::GetObjectMember(topic, L"authorization", member))
        return;
    MergeAuthorizationActions(member->value);
    MergeAuthorizationStatuses(member->value);
}

void KV_Issue::MergeAuthorizationActions(const WValue& authorization)
{
    m_allowedOperations.clear();
    WValue::ConstMemberIterator actions;
    if (!JsonHelper::GetArrayMember(authorization, L"topic_actions", actions))
    {
        m_allowedOperations = m_project->GetIssueAuthorizations();
        return;
    }
    const KV_User* author = m_project->GetAuthor();
    const KV_TeamMemberRole role = author != nullptr ? author->GetRole() : KV_TeamMemberRole::Viewer;
    m_allowedOperations.insert(KV_Operation::ModificationStamp);
    for (const WValue& action : actions->value.GetArray())
    {
        std::wstring name;
        if (JsonHelper::GetAsString(action, name))
            KV_Helper::AddBcfApiIssueAuthorizations(m_allowedOperations, name, role);
    }
}

void KV_Issue::MergeAuthorizationStatuses(const WValue& authorization)
{
    WValue::ConstMemberIterator statuses;
    if (!JsonHelper::GetArrayMember(authorization, L"topic_status", statuses))
    {
        AddDefaultAllowedStatuses();
        return;
    }
    m_allowedStatuses.clear();
    for (const WValue& status : statuses->value.GetArray())
    {
        std::wstring label;
        if (JsonHelper::GetAsString(status, label))
            m_allowedStatuses.insert(m_project->AddIssueStatus(NO_STATUS_VALUE, label, false));
    }
}

void KV_Issue::MergeLabels(const WValue& topic)
{
    WValue::ConstMemberIterator labels;
    if (!JsonHelper::GetArrayMember(topic, L"labels", labels))
        return;
    std::vector<unsigned> indexes;
    indexes.reserve(labels->value.Size());
    for (const WValue& label : labels->value.GetArray())
    {
        std::wstring text;
        if (JsonHelper::GetAsString(label, text))
            indexes.push_back(m_project->AddIssueLabel(text));
    }
    ModifyLabels(indexes);
}

void KV_Issue::MergeFavoriteSets(const WValue& topic)
{
    WValue::ConstMemberIterator favorites;
    if (!JsonHelper::GetArrayMember(topic, L"favorites", favorites))
        return;
    m_favoritesMerging = true;
    std::vector<unsigned> sets;
    try
    {
        for (const WValue& favorite : favorites->value.GetArray())
        {
            std::wstring label;
            if (JsonHelper::GetAsString(favorite, label))
                sets.push_back(m_project->GetFavoritesSetIndex(label));
        }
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
    WValue::ConstMemberIterator approvals;
    if (!JsonHelper::GetArrayMember(topic, L"approvals", approvals))
        return;
    std::vector<KV_Approver> records;
    records.reserve(approvals->value.Size());
    for (const WValue& element : approvals->value.GetArray())
    {
        KV_Approver record;
        std::wstring email;
        if (element.IsObject() && JsonHelper::GetAsString(element, L"user", email))
        {
            if (const KV_User* user = m_project->GetUserByEmail(email))
            {
                record.guid = user->GetGuid();
                bool approved = false;
                if (JsonHelper::GetAsBool(element, L"approved", approved))
                    record.approved = approved;
            }
        }
        records.push_back(record);
    }
    ModifyApprovers(records);
}

void KV_Issue::MergeCustomFields(const WValue& topic, bool force)
{
    WValue::ConstMemberIterator fields;
    if (!JsonHelper::GetObjectMember(topic, L"customfields", fields))
        return;
    const WValue& values = fields->value;
    for (const CustomFieldKey& key : CUSTOM_SELECT_KEYS)
    {
        std::wstring text;
        if (!JsonHelper::GetAsString(values, key.key, text) || !m_project->HasField(key.id))
            continue;
        const KV_Field* field = m_project->GetFieldByIdInternal(key.id);
        if (field == nullptr)
            continue;
        const unsigned option = field->GetOptionIndex(text);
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
        std::wstring text;
        if (!JsonHelper::GetAsString(values, key.key, text))
            continue;
        auto cell = m_customTextFields.find(key.id);
        if (cell == m_customTextFields.end())
        {
            cell = m_customTextFields.try_emplace(key.id, this, std::wstring()).first;
            cell->second.SetParameters(this, true, key.operation);
        }
        cell->second.Merge(text, force);
    }
}

// ---------------------------------------------------------------- default viewpoint and stubs

void KV_Issue::MergeDefaultViewpoint(const std::wstring& guid)
{
    const std::wstring lowered = ToLower(guid);
    m_defaultViewPointGuid.Merge(lowered, false);
    if (lowered.empty())
        return;
    if (m_hasPendingViewPoint.load(std::memory_order_acquire))
    {
        std::lock_guard<std::recursive_mutex> lock(PendingViewPointMutex());
        if (m_hasPendingViewPoint.load(std::memory_order_relaxed) && m_pendingViewPoint == lowered)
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
    if (!KV_Helper::PrepareGuid(prepared))
        throw KV_Exception(KV_ErrorCode::InvalidGuid, ERROR_MSG_InvalidGuid, 0);
    std::lock_guard<std::recursive_mutex> lock(PendingViewPointMutex());
    m_pendingViewPoint = lowered;
    m_hasPendingViewPoint.store(true, std::memory_order_release);
}

void KV_Issue::MergeDefaultViewPointGuid(const std::wstring& guid) { m_defaultViewPointGuid.Merge(guid, true); }

void KV_Issue::AddOnlineViewpointInternal(const std::wstring& guid)
{
    unsigned position = 0;
    if (guid.empty() || FindViewPointInternal(guid, position))
        return;
    // The stub's GUID names its cache files: the viewpoint refuses an invalid
    // one, and nothing is appended before both objects stand.
    auto viewPoint = std::make_unique<KV_ViewPoint>(this, guid, KV_InstantiationType::Server);
    auto snapShot = std::make_unique<KV_SnapShot>(this, viewPoint.get());
    m_viewPoints.reserve(m_viewPoints.size() + 1);
    m_snapShots.reserve(m_snapShots.size() + 1);
    AppendViewPoint(viewPoint.release());
    AppendSnapShot(snapShot.release());
}

// ---------------------------------------------------------------- comments

void KV_Issue::MergeComments(char* text, bool force)
{
    std::lock_guard<std::recursive_mutex> lock(m_commentsMutex);
    WDocument document;
    if (!ParseWide(text, document) || !document.IsArray())
        return;
    try
    {
        for (const WValue& element : document.GetArray())
        {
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
            m_comments.reserve(m_comments.size() + 1);
            m_comments.push_back(comment.release());
            IndexComment(m_comments.back()->GetGuid(), static_cast<unsigned>(m_comments.size() - 1));
        }
        if (m_defaultViewPointGuid.GetValue().empty())
            DetermineDefaultViewPoint(true);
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
    ClearData(false);
    InitializeBasic();
    {
        std::lock_guard<std::mutex> lock(m_messagesMutex);
        for (KV_Message* message : m_messages)
            message->Deactivate();
    }
    ResetChangedFlag();
    Refresh();
    ResetChangedFlag();
    ResetUpdatedFlag();
}

} // namespace Korvalith_internal
