/*
 * Publishes an issue to the server and builds the JSON bodies sent for each part of it.
 * PublishAsync marks a publish active and queues a KV_TaskPublishIssue, while Publish(bool) does a
 * run itself: it hands the issue to the data service, records failures as messages and clears the
 * active flag. GetBcfApiJsonDocumentToPublish builds one body per KV_IssuePublishType.
 * MergePublishedIssueBasicData, SetPublishStatus and the ResetPublished methods take in each
 * request's outcome. Change flags decide what is pending: hot properties travel in the topic body,
 * cold ones in requests of their own.
 */
#include "KV_Issue.h"

#include <boost/algorithm/string/replace.hpp>

#include <memory>

#include "Conversions.h"
#include "JsonConversions.h"
#include "JsonHelper.h"
#include "KV_Comment.h"
#include "KV_Enumeration.h"
#include "KV_ErrorMessages.h"
#include "KV_Exception.h"
#include "KV_Field.h"
#include "KV_HelperFunctions.h"
#include "KV_IBcfDataService.h"
#include "KV_Message.h"
#include "KV_OperationStatus.h"
#include "KV_Project.h"
#include "KV_ProjectManager.h"
#include "KV_RestKeys.h"
#include "KV_SnapShot.h"
#include "KV_TaskManager.h"
#include "KV_TaskPublishIssue.h"
#include "KV_User.h"
#include "KV_ViewPoint.h"

namespace Korvalith_internal {

namespace {
// Format selector passed to the deadline's GetValue when the due date is written.
const unsigned FORMAT_ISO_LOCAL = 0;
const unsigned FORMAT_ISO_UTC_MICROSECONDS = 8;
// Viewpoints above this many components drop them after a synchronous publish.
const unsigned long MAX_KEPT_COMPONENTS = 10000;

rapidjson::Value Key(const std::string& name, JsonAllocator& allocator)
{
    // Copies the name into the document's allocator, so the key outlives the temporary std::string
    // it came from.
    return rapidjson::Value(name.c_str(), static_cast<rapidjson::SizeType>(name.size()), allocator);
}

void AddMember(rapidjson::Value& object, const std::string& name, rapidjson::Value value, JsonAllocator& allocator)
{
    // rapidjson moves value into the object, leaving the parameter null.
    object.AddMember(Key(name, allocator), value, allocator);
}

// The server held none and the user picked nothing since: none goes back.
bool SendsNone(bool unset, const KV_Data& cell) { return unset && !cell.HasChanged(); }
} // namespace

// ---------------------------------------------------------------- publish state

void KV_Issue::PublishAsync(bool discardViewPointCollections)
{
    // Throws before any state changes, so a refused request never leaves the publish flag set.
    TryOperationAllowed(KV_Operation::IssuePublish);
    KV_TaskManager* manager = m_project->GetTaskManager();
    {
        std::lock_guard<std::mutex> lock(m_publishMutex);
        // A second call while a publish runs returns without queuing another task and without
        // waiting.
        if (m_publishActive)
            return;
        m_publishActive = true;
    }
    try
    {
        // A project that was never refreshed has no worker yet; without one the
        // caller would wait for good.
        manager->Start();
        manager->AddTask(new KV_TaskPublishIssue(0, this, discardViewPointCollections), false);
    }
    catch (...)
    {
        // On any throw from Start or AddTask the flag is reset before rethrowing, or
        // WaitForPublishToFinish would block for good.
        SetPublishActive(false);
        throw;
    }
}

void KV_Issue::Publish()
{
    // If a publish was already running, the wait below covers that run instead of a new one.
    PublishAsync(false);
    WaitForPublishToFinish();
    // After a failed publish every viewpoint keeps its components untouched.
    if (HasActiveError())
        return;
    const auto lock = ListsAsTheyAre(); // a stub kept as a GUID holds no components
    for (KV_ViewPoint* viewPoint : m_viewPoints)
    {
        // Worked case: a viewpoint with 10001 components drops them and is marked as
        // server-instantiated; one with exactly 10000 keeps them.
        if (viewPoint->GetNumberOfComponents() > MAX_KEPT_COMPONENTS)
        {
            viewPoint->DiscardComponents();
            viewPoint->SetInstantiationType(KV_InstantiationType::Server);
        }
    }
}

void KV_Issue::Publish(bool discardViewPointCollections)
{
    // Recorded so IsPublishingThread can recognise calls made from inside this run; cleared at the
    // end.
    m_publishThread = std::this_thread::get_id();
    // Messages from an earlier run are deactivated, so HasActiveError below reflects only this
    // run.
    ClearErrors();
    try
    {
        // With nothing changed, nothing is sent and the run ends with no error.
        if (HasChanges())
        {
            KV_ProjectManager* manager = GetProjectManager();
            KV_IBcfDataService* service = manager != nullptr ? manager->GetService() : nullptr;
            if (service == nullptr)
                throw KV_Exception(KV_ErrorCode::ConnectionProblem, L"Invalid connection", 0);
            // A false result with no active message is still turned into an error below, so it
            // cannot pass as published.
            const bool complete = service->PublishIssue(this);
            m_conflict = false;
            if (complete)
            {
                // Only a complete run clears every change flag, the pending approval status and
                // the notified users; a partial one leaves the rest for the next publish.
                m_approvalStatus = 0;
                ResetChangedFlag();
                ResetUpdatedFlag();
                m_notifiedUsers.clear();
            }
            else if (!HasActiveError())
            {
                // Viewpoints and comments report no message of their own; the
                // project must not count the issue as published.
                AddPublishError(KV_ErrorCode::GeneralServerError);
            }
            // Collections are discarded after the service returns, complete or not, but not when
            // it threw.
            if (discardViewPointCollections)
                Discard();
        }
    }
    catch (const KV_Exception& exception)
    {
        // The topic requests have recorded their outcome; other failures say so here.
        if (!HasActiveError())
            AddPublishError(exception.GetErrorCode() != KV_ErrorCode::None ? exception.GetErrorCode()
                                                                           : KV_ErrorCode::GeneralServerError);
    }
    catch (const std::exception&)
    {
        if (!HasActiveError())
            AddPublishError(KV_ErrorCode::GeneralServerError);
    }
    // Both are reset on every path out of the try; the flag goes last because a waiter woken by it
    // may delete the issue.
    m_publishThread = std::thread::id();
    SetPublishActive(false);
}

// True only on the thread currently inside Publish(bool); the id is read through load so other
// threads can query it.
bool KV_Issue::IsPublishingThread() const { return m_publishThread.load() == std::this_thread::get_id(); }

// ---------------------------------------------------------------- what has changed

bool KV_Issue::HasChangedHotProperties() const
{
    // These are the members carried by the topic body itself.
    return KV_ControllableData::HasChanges() || m_referenceLinksChanged || m_labelsChanged || m_bimSnippetsChanged ||
           m_documentReferencesChanged || m_relatedIssuesChanged || m_approversChanged;
}

bool KV_Issue::HasChangedColdProperties() const
{
    // Each of these goes in its own request; any nonzero approval status counts as a pending
    // change.
    return m_favoritesSetsChanged || m_notifiedUsersChanged || m_approvalStatus != 0;
}

bool KV_Issue::HasChangedProperties() const { return HasChangedHotProperties() || HasChangedColdProperties(); }

bool KV_Issue::HasDefaultViewPointGuidChanged() const { return m_defaultViewPointGuidChanged; }

void KV_Issue::ResetHasDefaultViewPointGuidChanged() { m_defaultViewPointGuidChanged = false; }

void KV_Issue::ResetPublishedChanges(KV_IssuePublishType type)
{
    switch (type)
    {
    case KV_IssuePublishType::IssueData:
        // The server now holds what was sent.
        m_areaUnset = SendsNone(m_areaUnset, m_area);
        m_milestoneUnset = SendsNone(m_milestoneUnset, m_milestone);
        KV_ControllableData::ResetChangedFlag();
        m_referenceLinksChanged = false;
        m_labelsChanged = false;
        m_bimSnippetsChanged = false;
        m_documentReferencesChanged = false;
        m_relatedIssuesChanged = false;
        m_approversChanged = false;
        // The topic exists now: a later run must update it, never create it again.
        m_published = true;
        break;
    case KV_IssuePublishType::DefaultViewPoint:
        m_defaultViewPointGuidChanged = false;
        break;
    case KV_IssuePublishType::Favorites:
        m_favoritesSetsChanged = false;
        break;
    case KV_IssuePublishType::Approval:
        m_approvalStatus = 0;
        break;
    case KV_IssuePublishType::NotifiedUsers:
        m_notifiedUsers.clear();
        m_notifiedUsersChanged = false;
        break;
    }
}

void KV_Issue::ResetPublishedViewPoint(KV_ViewPoint* viewPoint, const std::wstring& oldGuid)
{
    const std::wstring guid = viewPoint->GetGuid();
    // When the server gave the default viewpoint a new GUID, the default follows it; an empty old
    // GUID never matches.
    if (guid != oldGuid && !oldGuid.empty() && GetDefaultViewPointGuid() == oldGuid)
        SetDefaultViewPointGuid(guid);
    viewPoint->ResetChangedFlag();
    unsigned index = 0;
    // A snapshot found under the viewpoint's GUID is reset with it; none found leaves snapshots as
    // they are.
    if (FindSnapShotInternal(viewPoint->GetGuid(), index, 0))
        m_snapShots[index]->ResetChangedFlag();
}

void KV_Issue::ResetPublishedComment(KV_Comment* comment) { comment->ResetChangedFlag(); }

void KV_Issue::MarkPublished() { m_published = true; }

// ---------------------------------------------------------------- documents

rapidjson::Document KV_Issue::GetBcfApiJsonDocumentToPublish(KV_IssuePublishType type, bool extendedApi) const
{
    rapidjson::Document document;
    // Without a project the document stays a null value, giving an empty body.
    if (m_project == nullptr)
        return document;
    JsonAllocator& allocator = document.GetAllocator();
    switch (type)
    {
    case KV_IssuePublishType::IssueData:
        SetBcfApiJsonDocumentToPublishHotProperties(document, allocator, extendedApi);
        break;
    case KV_IssuePublishType::DefaultViewPoint:
        SetBcfApiJsonDocumentToPublishHotPropertyDefaultViewPointGuid(document, allocator);
        break;
    case KV_IssuePublishType::Favorites:
        SetBcfApiJsonDocumentToPublishColdPropertyFavorites(document, allocator);
        break;
    case KV_IssuePublishType::Approval:
        SetBcfApiJsonDocumentToPublishColdPropertyApprovalStatus(document, allocator);
        break;
    case KV_IssuePublishType::NotifiedUsers:
        SetBcfApiJsonDocumentToPublishColdPropertyNotifiedUsers(document, allocator);
        break;
    }
    return document;
}

void KV_Issue::SetBcfApiJsonDocumentToPublishHotProperties(rapidjson::Value& document, JsonAllocator& allocator,
                                                           bool extendedApi) const
{
    // Standard members always go in; the extended ones only when extendedApi is set.
    document.SetObject();
    AddStandardTopicMembers(document, allocator);
    if (extendedApi)
        AddExtendedTopicMembers(document, allocator);
}

void KV_Issue::AddStandardTopicMembers(rapidjson::Value& document, JsonAllocator& allocator) const
{
    AddMember(document, N_BCFAPI_GUID, JsonHelper::GetAsJsonString(GetGuid(), allocator), allocator);
    AddFieldEnumString(document, KV_FieldId::TopicType, GetType(), allocator);
    AddFieldEnumString(document, KV_FieldId::TopicStatus, GetStatus(), allocator);
    AddMember(document, N_BCFAPI_ISSUE_TITLE, JsonHelper::GetAsJsonString(GetTitle(), allocator), allocator);
    AddFieldEnumString(document, KV_FieldId::Priority, GetPriority(), allocator);
    AddMember(document, N_BCFAPI_ISSUE_INDEX, rapidjson::Value(static_cast<int64_t>(GetIndex())), allocator);
    // Labels go out only when changed; otherwise the member is left out of the body.
    if (m_labelsChanged)
        AddMember(document, N_BCFAPI_ISSUE_LABELS, JsonHelper::GetAsJsonStringArray(GetAllLabelTexts(), allocator),
                  allocator);
    // With no owner the member is omitted rather than sent empty.
    if (HasOwner())
        AddMember(document, N_BCFAPI_ISSUE_ASSIGNED_TO, JsonHelper::GetAsJsonString(GetOwner()->GetEmail(), allocator),
                  allocator);
    AddMilestoneEnumString(document, KV_FieldId::Stage, GetMilestone(), allocator);
    AddMember(document, N_BCFAPI_ISSUE_DESCRIPTION, JsonHelper::GetAsJsonString(GetDescription(), allocator),
              allocator);
    // A zero epoch time means no deadline is set, and then no due date is sent.
    if (m_deadline.GetEpochMicroSec() != 0)
        AddMember(document, N_BCFAPI_ISSUE_DUE_DATE,
                  JsonHelper::GetAsJsonString(m_deadline.GetValue(FORMAT_ISO_LOCAL), allocator), allocator);
}

void KV_Issue::AddExtendedTopicMembers(rapidjson::Value& document, JsonAllocator& allocator) const
{
    AddAreaEnumString(document, KV_FieldId::Area, GetArea(), allocator);
    // Custom fields go out only when this client retrieved them from the project.
    if (m_project->AreCustomFieldsRetrievedByClient())
        AddCustomFieldsMember(document, allocator);
    AddFieldEnumString(document, KV_FieldId::Visibility, GetVisibility(), allocator);
    AddApprovalsMember(document, allocator);
    AddMember(document, N_BCFAPI_ISSUE_EXTENTED_DATA, JsonHelper::GetAsJsonString(GetExtendedData(), allocator),
              allocator);
    AddClientIssueIdMembers(document, allocator);
    if (m_hasLocation)
        AddMember(document, N_BCFAPI_ISSUE_ISSUE_LOCATION, m_location.GetAsJsonObject(allocator), allocator);
    AddMember(document, N_BCFAPI_ISSUE_RETRIEVED_ON, JsonHelper::GetAsJsonString(GetRetrievedOn(), allocator),
              allocator);
}

void KV_Issue::AddCustomFieldsMember(rapidjson::Value& document, JsonAllocator& allocator) const
{
    rapidjson::Value fields(rapidjson::kObjectType);
    AddCustomTextField(KV_FieldId::CustomText1, fields, allocator);
    AddCustomTextField(KV_FieldId::CustomText2, fields, allocator);
    AddCustomSelectField(KV_FieldId::CustomSelect1, fields, allocator);
    AddCustomSelectField(KV_FieldId::CustomSelect2, fields, allocator);
    AddMember(document, N_BCFAPI_ISSUE_CUSTOM_FIELDS, std::move(fields), allocator);
}

void KV_Issue::AddApprovalsMember(rapidjson::Value& document, JsonAllocator& allocator) const
{
    rapidjson::Value approvals(rapidjson::kArrayType);
    // Approvers with no user are skipped, so the array can be shorter than GetNumberOfApprovers.
    for (unsigned i = 0; i < GetNumberOfApprovers(); ++i)
    {
        const KV_Approver approver = GetApproverByIndex(i);
        if (approver.user == nullptr)
            continue;
        rapidjson::Value entry(rapidjson::kObjectType);
        AddMember(entry, N_BCFAPI_ISSUE_APPROVALS_USER, JsonHelper::GetAsJsonString(approver.user->GetEmail(), allocator),
                  allocator);
        AddMember(entry, N_BCFAPI_ISSUE_APPROVALS_APPROVED, rapidjson::Value(approver.approved), allocator);
        approvals.PushBack(entry, allocator);
    }
    AddMember(document, N_BCFAPI_ISSUE_APPROVALS, std::move(approvals), allocator);
}

void KV_Issue::AddClientIssueIdMembers(rapidjson::Value& document, JsonAllocator& allocator) const
{
    // Client id and client issue id go together: with no client issue id neither member is sent.
    const std::wstring clientIssueId = GetClientIssueId();
    if (clientIssueId.empty())
        return;
    AddMember(document, N_BCFAPI_ISSUE_CLIENT_ID, JsonHelper::GetAsJsonString(m_project->GetClientId(), allocator),
              allocator);
    AddMember(document, N_BCFAPI_ISSUE_CLIENT_ISSUE_ID, JsonHelper::GetAsJsonString(clientIssueId, allocator),
              allocator);
}

void KV_Issue::SetBcfApiJsonDocumentToPublishHotPropertyDefaultViewPointGuid(rapidjson::Value& document,
                                                                             JsonAllocator& allocator) const
{
    const std::wstring guid = GetDefaultViewPointGuid();
    // An empty default GUID is refused with an exception instead of being sent as an empty string.
    if (guid.empty())
        throw KV_Exception(KV_ErrorCode::OperationDenied, L"It is not allowed to publish empty default viewpoint", 0);
    // The body is a bare JSON string, not an object.
    document = JsonHelper::GetAsJsonString(guid, allocator);
}

void KV_Issue::SetBcfApiJsonDocumentToPublishColdPropertyFavorites(rapidjson::Value& document,
                                                                   JsonAllocator& allocator) const
{
    document.SetArray();
    // Each favorites set is held as an index into the project's labels, and the body is the array
    // of those label texts.
    for (unsigned i = 0; i < GetNumberOfFavoritesSets(); ++i)
        document.PushBack(
            JsonHelper::GetAsJsonString(m_project->GetFavoritesSetLabelByIndex(GetFavoritesSetByIndex(i)), allocator),
            allocator);
}

void KV_Issue::SetBcfApiJsonDocumentToPublishColdPropertyApprovalStatus(rapidjson::Value& document,
                                                                        JsonAllocator& allocator) const
{
    document.SetObject();
    // Worked case: status 1 sends true and 2 sends false. Any other value sends true only if the
    // author approved, and otherwise leaves the member out. retrieved_on is added in every case.
    if (m_approvalStatus == 1 || m_approvalStatus == 2)
        AddMember(document, N_BCFAPI_ISSUE_APPROVAL_STATUS, rapidjson::Value(m_approvalStatus == 1), allocator);
    else if (HasAuthorApproved())
        AddMember(document, N_BCFAPI_ISSUE_APPROVAL_STATUS, rapidjson::Value(true), allocator);
    AddMember(document, N_BCFAPI_ISSUE_RETRIEVED_ON, JsonHelper::GetAsJsonString(GetRetrievedOn(), allocator),
              allocator);
}

void KV_Issue::SetBcfApiJsonDocumentToPublishColdPropertyNotifiedUsers(rapidjson::Value& document,
                                                                       JsonAllocator& allocator) const
{
    document.SetArray();
    for (unsigned i = 0; i < GetNumberOfNotifiedUsers(); ++i)
        document.PushBack(JsonHelper::GetAsJsonString(GetNotifiedUserByIndex(i)->GetEmail(), allocator), allocator);
}

// ---------------------------------------------------------------- member writers

void KV_Issue::AddFieldEnumString(rapidjson::Value& object, KV_FieldId id, unsigned index,
                                  JsonAllocator& allocator) const
{
    const KV_Field* field = m_project->GetFieldByIdInternal(id);
    // An unknown field or an index past its options leaves the member out entirely.
    if (field == nullptr || index >= field->GetNumberOfOptions())
        return;
    AddMember(object, JsonConversions::ConvertFieldId(id),
              JsonHelper::GetAsJsonNullableString(field->GetOptionByIndex(index)->GetStringValue(), allocator),
              allocator);
}

void KV_Issue::AddMilestoneEnumString(rapidjson::Value& object, KV_FieldId id, unsigned index,
                                      JsonAllocator& allocator) const
{
    if (index >= m_project->GetNumberOfMilestones())
        return;
    // A milestone that was unset and left alone is sent as an empty value through
    // GetAsJsonNullableString instead of the option at index.
    const std::wstring value =
        SendsNone(m_milestoneUnset, m_milestone) ? std::wstring() : m_project->GetMilestoneStringValueByIndex(index);
    AddMember(object, JsonConversions::ConvertFieldId(id), JsonHelper::GetAsJsonNullableString(value, allocator),
              allocator);
}

void KV_Issue::AddAreaEnumString(rapidjson::Value& object, KV_FieldId id, unsigned index,
                                 JsonAllocator& allocator) const
{
    // Same rule as the milestone: an unset, untouched area is sent empty.
    if (index >= m_project->GetNumberOfAreas())
        return;
    const std::wstring value =
        SendsNone(m_areaUnset, m_area) ? std::wstring() : m_project->GetAreaStringValueByIndex(index);
    AddMember(object, JsonConversions::ConvertFieldId(id), JsonHelper::GetAsJsonNullableString(value, allocator),
              allocator);
}

void KV_Issue::AddCustomTextField(KV_FieldId id, rapidjson::Value& object, JsonAllocator& allocator) const
{
    if (!HasCustomTextField(id))
        return;
    object.AddMember(GetCustomFieldKeyAsJsonObject(id, allocator), GetCustomTextFieldAsJsonObject(id, allocator),
                     allocator);
}

void KV_Issue::AddCustomSelectField(KV_FieldId id, rapidjson::Value& object, JsonAllocator& allocator) const
{
    if (!HasCustomSelectField(id))
        return;
    const KV_Field* field = m_project->GetFieldByIdInternal(id);
    if (field == nullptr || !field->IsEnabled())
        return;
    const unsigned index = GetCustomSelectFieldValueById(id);
    // A disabled field, an index past its options, or an option whose value is 0 is left out of
    // the custom fields.
    if (index >= field->GetNumberOfOptions() || field->GetOptionByIndex(index)->GetValue() == 0)
        return;
    object.AddMember(GetCustomFieldKeyAsJsonObject(id, allocator), GetCustomSelectFieldAsJsonObject(id, allocator),
                     allocator);
}

rapidjson::Value KV_Issue::GetCustomFieldKeyAsJsonObject(KV_FieldId id, JsonAllocator& allocator) const
{
    // The key is the field id's number written as decimal text.
    return Key(std::to_string(static_cast<unsigned>(id)), allocator);
}

rapidjson::Value KV_Issue::GetCustomTextFieldAsJsonObject(KV_FieldId id, JsonAllocator& allocator) const
{
    return JsonHelper::GetAsJsonString(GetCustomTextFieldValueById(id), allocator);
}

rapidjson::Value KV_Issue::GetCustomSelectFieldAsJsonObject(KV_FieldId id, JsonAllocator& allocator) const
{
    const KV_Field* field = m_project->GetFieldByIdInternal(id);
    const unsigned index = GetCustomSelectFieldValueById(id);
    // An unknown field or an index past its options yields an empty string rather than throwing.
    if (field == nullptr || index >= field->GetNumberOfOptions())
        return JsonHelper::GetAsJsonString(std::wstring(), allocator);
    return JsonHelper::GetAsJsonString(field->GetOptionByIndex(index)->GetLabel(), allocator);
}

// ---------------------------------------------------------------- outcome of a request

void KV_Issue::MergePublishedIssueBasicData(const WValue& answer, bool)
{
    // Held for the whole merge, so readers taking the same mutex see the merged fields together.
    std::lock_guard<std::recursive_mutex> lock(m_dataMutex);
    if (!answer.IsObject())
        return;
    try
    {
        std::wstring text;
        if (JsonHelper::GetAsString(answer, L"guid", text) && !text.empty())
        {
            // Lowercased before comparing, so a GUID differing only in case is not treated as a
            // rename.
            const std::wstring guid = ToLower(text);
            const std::wstring old = GetGuid();
            unsigned order = 0;
            // A GUID that is malformed or another issue's would break the project's
            // index: it is refused and the issue keeps its own.
            if (guid != old && (!Conversions::IsValidGuid(guid) || m_project->HasIssue(guid)))
                throw KV_Exception(KV_ErrorCode::InvalidGuid, ERROR_MSG_InvalidIssueGuid, 0);
            // Only an issue the project finds under its old GUID is renamed; its place in the
            // project order is resorted and its local storage moved to match.
            if (guid != old && m_project->FindIssueOrderIndexInternal(old.c_str(), order))
            {
                m_guid.Merge(guid, false);
                m_project->ResortIssue(order);
                RenameLocalStorage();
            }
        }
        if (JsonHelper::HasMember(answer, std::wstring(L"authorization")))
            MergeAuthorizations(answer);
        long long number = 0;
        if (JsonHelper::GetAsLongLong(answer, L"index", number))
        {
            m_index.Merge(static_cast<std::int64_t>(number), false);
            // The project is told the number so it can track the index values it has seen.
            m_project->NoteIssueNumber(GetIndex());
        }
        if (JsonHelper::GetAsString(answer, L"modified_date", text))
        {
            // A date that fails to parse is ignored, and the old value is kept.
            try { m_modifiedOn.Merge(text, false); } catch (const KV_Exception&) {}
        }
        if (JsonHelper::GetAsString(answer, L"creation_date", text))
        {
            try { m_createdOn.Merge(text, false); } catch (const KV_Exception&) {}
        }
        // The status the server now holds is what the next publish compares with.
        if (JsonHelper::GetAsString(answer, L"topic_status", text))
            m_status.Merge(m_project->AddIssueStatus(text), false);
        // Set even when the answer has no topic_status, then from the local status.
        m_serverStatus = m_status.GetValue();
        if (JsonHelper::GetAsString(answer, L"retrieved_on", text))
        {
            // The same time also advances the project's sync timestamp.
            m_retrievedOn = KV_TimeStamp::Parse(text);
            m_project->SetSyncTimestamp(static_cast<std::int64_t>(m_retrievedOn));
        }
        MergeApprovals(answer);
    }
    catch (const KV_Exception&)
    {
        // Any KV_Exception, the refused GUID included, stops the merge there. Members already
        // merged stay, and an error message is added.
        AddError(MessageIssueDataError, ERROR_MSG_ProcessingIssueData);
    }
}

void KV_Issue::SetPublishStatus(const KV_OperationStatus& status, std::int64_t serverModifiedOn)
{
    // 404 marks the issue deleted; the status still goes through the normal error mapping below.
    if (status.GetCommStatus() == 404)
        m_deleted = true;
    KV_ErrorCode errorCode = KV_ErrorCode::None;
    int httpCode = 0;
    Conversions::OperationStatusToErrorCode(status, errorCode, httpCode);
    // A modified-on-server error keeps the server's time so OverwriteServerChanges can adopt it.
    if (errorCode == KV_ErrorCode::IssueModified)
    {
        m_conflict = true;
        m_conflictServerTime = static_cast<std::uint64_t>(serverModifiedOn);
    }
    // With no error the mapping gives None, and AddPublishError adds nothing.
    AddPublishError(errorCode);
}

bool KV_Issue::HasConflict() const { return m_conflict; }

std::uint64_t KV_Issue::GetConflictServerTime() const { return m_conflictServerTime; }

void KV_Issue::OverwriteServerChanges()
{
    if (!m_conflict)
        throw KV_Exception(KV_ErrorCode::OperationDenied,
                           L"Forcing to overwrite server data is only allowed when a previous publish failed on newer "
                           L"data.",
                           0);
    // The next publish sends this time as retrieved_on in the topic and approval bodies.
    // ClearErrors lets HasActiveError report false until then.
    m_retrievedOn = m_conflictServerTime;
    ClearErrors();
}

std::pair<std::int32_t, std::int32_t> KV_Issue::GetConflictStatus() const
{
    // A first value of -1 means no reported count was received; an answer that is not a JSON
    // object leaves the pair at (-1, 0).
    std::pair<std::int32_t, std::int32_t> counts(-1, 0);
    KV_ProjectManager* manager = GetProjectManager();
    KV_IBcfDataService* service = manager != nullptr ? manager->GetService() : nullptr;
    if (service == nullptr)
        throw KV_Exception(KV_ErrorCode::ConnectionProblem, L"Invalid connection", 0);
    std::string answer;
    // The handler copies the body only on success; otherwise answer stays empty, the parse fails
    // and the default pair is returned.
    service->GetIssueConflictStatus(this, &KV_Issue::HandleGetConflictStatusResponse, answer);
    rapidjson::Document document;
    JsonHelper::Parse(document, answer.c_str());
    if (document.HasParseError() || !document.IsObject())
        return counts;
    int number = 0;
    if (JsonHelper::GetAsInteger(document, "reported", number))
        counts.first = number;
    if (JsonHelper::GetAsInteger(document, "resolved", number))
        counts.second = number;
    return counts;
}

std::wstring KV_Issue::GetKorvalithUrl() const
{
    if (!IsPublished())
        throw KV_Exception(KV_ErrorCode::NotSet, L"URL not available for unpublished issues.", 0);
    KV_ProjectManager* manager = GetProjectManager();
    if (manager == nullptr || !manager->IsOnlineMode())
        throw KV_Exception(KV_ErrorCode::NotAllowedInMode, L"URL not available in offline or import mode.", 0);
    if (manager->GetNumberOfKorvalithUrls() == 0)
        throw KV_Exception(KV_ErrorCode::NotSet, L"URL not available.", 0);
    // Only the first configured URL is used; its placeholders are replaced with the project id and
    // the issue GUID.
    std::wstring url = manager->GetKorvalithUrlByIndex(0);
    boost::algorithm::replace_all(url, L"%PROJECT_GUID%", m_project->GetId());
    boost::algorithm::replace_all(url, L"%ISSUE_GUID%", GetGuid());
    return url;
}

bool KV_Issue::HandleGetConflictStatusResponse(const KV_OperationStatus& status, const std::string& answer,
                                               std::string& out) const
{
    if (!status)
        return false;
    out = answer;
    return true;
}

void KV_Issue::Discard()
{
    const auto lock = ListsAsTheyAre(); // a stub kept as a GUID holds nothing to discard
    // Only the collections are dropped; the viewpoints themselves stay in the list.
    for (KV_ViewPoint* viewPoint : m_viewPoints)
        viewPoint->DiscardCollections();
}

} // namespace Korvalith_internal
