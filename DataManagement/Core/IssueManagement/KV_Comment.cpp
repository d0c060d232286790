/*
 * Implements a comment of an issue: eight tracked cells, each bound to its own comment operation,
 * with the comment's rights held in an operation set. A locally built comment gets every comment
 * right, the author as creator and modifier, and the current time. A server comment is marked
 * published, takes its rights from the JSON authorization block or the project's defaults, and is
 * filled by a forced Merge. The viewpoint setters call TryOperationAllowed, which also refuses
 * while the issue publishes, and they end in StoreViewPoint so the issue's default viewpoint is
 * recalculated. A notice of a child change stamps the modifier and the time before it is passed
 * on.
 */
#include "KV_Comment.h"

#include "Conversions.h"
#include "KV_ErrorMessages.h"
#include "KV_Exception.h"
#include "KV_Helper.h"
#include "KV_HelperFunctions.h"
#include "KV_Issue.h"
#include "KV_Project.h"
#include "KV_ProjectManager.h"
#include "KV_User.h"
#include "KV_ViewPoint.h"
#include "StringConversions.h"

namespace Korvalith_internal {

namespace {
// Used when no project manager is available and by the ISO getters.
const unsigned FORMAT_ISO_UTC = 1;

unsigned DisplayMode(const KV_ProjectManager* manager)
{
    return manager != nullptr ? manager->GetTimestampFormatMode() : FORMAT_ISO_UTC;
}

// The comment's current time for creation and modification alike.
std::uint64_t Now() { return KV_TimeStamp().GetEpochMicroSec(); }

// The GUID as stored when it is valid; empty (a new one is drawn) otherwise.
std::wstring ValidGuidOrEmpty(const std::wstring& guid)
{
    std::wstring prepared = guid;
    // PrepareGuid works on a copy and its result decides. An invalid input gives an empty string,
    // and Initialize then draws a new GUID for it.
    return KV_Helper::PrepareGuid(prepared) ? prepared : std::wstring();
}
} // namespace

// ---------------------------------------------------------------- construction

KV_Comment::KV_Comment(KV_Issue* issue, const std::wstring& guid, KV_User* author)
    // A valid GUID is taken as it comes: drawing one to replace at once
    // costs a read of the random source per comment of a loaded archive.
    : KV_ControllableData(static_cast<KV_ControllableData*>(issue)), m_issue(issue),
      m_guid(this, ValidGuidOrEmpty(guid)),
      m_text(this, L""), m_viewPoint(this, nullptr), m_createdOn(this, 0),
      m_creator(this, issue->GetProject(), nullptr), m_modifiedOn(this, 0),
      m_modifier(this, issue->GetProject(), nullptr), m_extendedData(this, L"")
{
    // This runs after the member initialisers, which already dereference issue, so issue must not
    // be null whatever author is.
    if (author == nullptr)
        throw KV_Exception(KV_ErrorCode::NoUser, L"User pointer may not be NULL", 0);

    // Initialize loads the project's comment rights. AddAllCommentAuthorizations then adds every
    // comment operation on top, so a local comment starts with all of them.
    Initialize();
    AddAllCommentAuthorizations();

    // Merge is used rather than Set, so the initial creator and modifier go in without a rights
    // check.
    m_creator.Merge(author->GetGuid(), false);
    m_modifier.Merge(author->GetGuid(), false);
    // A single Now() gives both dates the identical value.
    const std::uint64_t now = Now();
    m_createdOn.MergeEpochMicroSec(now, false);
    m_modifiedOn.MergeEpochMicroSec(now, false);
}

KV_Comment::KV_Comment(KV_Issue* issue, const std::wstring& guid, const WValue& comment)
    : KV_ControllableData(static_cast<KV_ControllableData*>(issue)), m_issue(issue), m_guid(this, guid),
      m_text(this, L""), m_viewPoint(this, nullptr), m_createdOn(this, 0),
      m_creator(this, issue->GetProject(), nullptr), m_modifiedOn(this, 0),
      m_modifier(this, issue->GetProject(), nullptr), m_extendedData(this, L""), m_published(true)
{
    Initialize();
    // The modification time is the server's; without one the creation time
    // stands in for it (last step of the merge), never the local clock.
    m_modifiedOn.MergeEpochMicroSec(0, true);
    // The merge is forced, so server values overwrite what Initialize stored. The guid argument is
    // taken as given here; an empty one was replaced by Initialize, and a JSON "guid" member
    // replaces it again.
    Merge(comment, true);
}

KV_Comment::~KV_Comment() = default;

void KV_Comment::Initialize()
{
    // The GUID is drawn and the dates seeded before any cell is bound to an operation.
    if (m_guid.GetValue().empty())
        m_guid.Merge(Conversions::CreateGuid(), false);
    const std::uint64_t now = Now();
    m_createdOn.MergeEpochMicroSec(now, false);
    m_modifiedOn.MergeEpochMicroSec(now, false);

    m_guid.SetParameters(this, true, KV_Operation::CommentSetGuid);
    m_text.SetParameters(this, true, KV_Operation::CommentSetText);
    m_viewPoint.SetParameters(this, true, KV_Operation::CommentSetViewPoint);
    m_createdOn.SetParameters(this, true, KV_Operation::CommentSetCreationDate);
    m_creator.SetParameters(this, true, KV_Operation::CommentSetCreator);
    m_modifiedOn.SetParameters(this, false, KV_Operation::CommentSetModifiedDate);
    m_modifier.SetParameters(this, false, KV_Operation::CommentSetModifier);
    m_extendedData.SetParameters(this, true, KV_Operation::CommentSetExtendedData);
    m_cells.assign({&m_guid, &m_text, &m_viewPoint, &m_createdOn, &m_creator, &m_modifiedOn, &m_modifier,
                    &m_extendedData});

    // This replaces the whole set with the project's defaults. The local constructor widens it
    // afterwards.
    m_allowedOperations = GetProject()->GetCommentAuthorizations();
}

void KV_Comment::AddAllCommentAuthorizations()
{
    m_allowedOperations.insert(KV_Operation::ModificationStamp);
    // Every enumerator from CommentSetText to CommentRemove, both ends included, is granted
    // through its integer value.
    for (int operation = static_cast<int>(KV_Operation::CommentSetText);
         operation <= static_cast<int>(KV_Operation::CommentRemove); ++operation)
        m_allowedOperations.insert(static_cast<KV_Operation>(operation));
}

// ---------------------------------------------------------------- server data

void KV_Comment::Merge(const WValue& comment, bool force)
{
    if (!comment.IsObject())
        return;

    std::wstring text;
    // The GUID names the comment on the server and in files: an invalid one
    // is refused before anything changes, and the old one stays.
    if (JsonHelper::GetAsString(comment, L"guid", text) && !Conversions::IsValidGuid(ToLower(text)))
        throw KV_Exception(KV_ErrorCode::InvalidGuid, ERROR_MSG_InvalidCommentGuid, 0);

    // Any merged object marks the comment published, which makes IsOperationAllowed refuse
    // CommentRemove from then on.
    m_published = true;
    MergeAuthorizations(comment);

    if (JsonHelper::GetAsString(comment, L"guid", text))
    {
        const std::wstring before = GetGuid();
        // The GUID is merged unforced even when force is set.
        m_guid.Merge(ToLower(text), false);
        // ReindexComments runs only when a previous, non-empty GUID actually changed.
        if (!before.empty() && GetGuid() != before)
            m_issue->ReindexComments();
    }
    if (JsonHelper::GetAsString(comment, L"comment", text))
        m_text.Merge(text, force);
    if (JsonHelper::GetAsString(comment, L"modified_author", text))
        m_modifier.MergeOnEmail(text);
    if (JsonHelper::GetAsString(comment, L"modified_date", text))
        m_modifiedOn.Merge(text, force);
    if (JsonHelper::GetAsString(comment, L"author", text))
        m_creator.MergeOnEmail(text);
    if (JsonHelper::GetAsString(comment, L"date", text))
        m_createdOn.Merge(text, force);
    if (JsonHelper::GetAsString(comment, L"viewpoint_guid", text))
    {
        const std::wstring lowered = ToLower(text);
        // The issue hears of every viewpoint_guid, even an empty one. A known viewpoint is linked,
        // and an empty GUID clears the link. An unknown non-empty GUID leaves the current
        // viewpoint; MergeViewPointByGuid can link it once the issue finds it.
        m_issue->AddOnlineViewpoint(lowered);
        unsigned index = 0;
        if (m_issue->FindViewPointInternal(lowered, index))
            m_viewPoint.Merge(m_issue->GetViewPointByIndex(index), false);
        else if (lowered.empty())
            m_viewPoint.Merge(nullptr, false);
    }
    if (JsonHelper::GetAsString(comment, L"extended_data", text))
        m_extendedData.Merge(text, force);

    // These are fallbacks. For example, a server comment with "date" but no "modified_date" keeps
    // the 0 seeded by its constructor, so it ends with a modification date equal to its creation
    // date and the creator as modifier.
    if (m_modifier.GetValue() == nullptr && m_creator.GetValue() != nullptr)
        m_modifier.Merge(m_creator.GetValue()->GetGuid(), force);
    if (m_modifiedOn.GetEpochMicroSec() == 0 && m_createdOn.GetEpochMicroSec() != 0)
        m_modifiedOn.MergeEpochMicroSec(m_createdOn.GetEpochMicroSec(), force);
}

void KV_Comment::Merge(const char* text)
{
    if (text == nullptr)
        return;
    WDocument document;
    JsonHelper::Parse(document, VARZO::StringConversions::StringToWstring(text).c_str());
    // Parse errors and non-objects are dropped without any report.
    if (document.HasParseError() || !document.IsObject())
        return;
    try
    {
        // This merge is unforced. A KV_Exception, such as one for an invalid GUID, is reported to
        // the issue as a data error instead of propagating.
        Merge(document, false);
    }
    catch (const KV_Exception&)
    {
        m_issue->AddError(KV_MessageCode::MessageIssueDataError, ERROR_MSG_ProcessingIssueData);
    }
}

void KV_Comment::MergeAuthorizations(const WValue& comment)
{
    WValue::ConstMemberIterator authorization;
    // Without an "authorization" member, the project's default comment rights apply.
    if (JsonHelper::GetObjectMember(comment, L"authorization", authorization))
        MergeAuthorizationActions(authorization->value);
    else
        m_allowedOperations = GetProject()->GetCommentAuthorizations();
}

void KV_Comment::MergeAuthorizationActions(const WValue& authorization)
{
    WValue::ConstMemberIterator actions;
    if (!JsonHelper::GetArrayMember(authorization, L"comment_actions", actions))
    {
        m_allowedOperations = GetProject()->GetCommentAuthorizations();
        return;
    }
    // The set starts from ModificationStamp alone, so an empty comment_actions array leaves
    // stamping but no edit right. Entries that are not strings are skipped.
    KV_OperationSet operations{KV_Operation::ModificationStamp};
    for (const WValue& action : actions->value.GetArray())
    {
        std::wstring name;
        if (JsonHelper::GetAsString(action, name))
            KV_Helper::AddBcfApiCommentAuthorizations(operations, name);
    }
    m_allowedOperations = operations;
}

void KV_Comment::MergeViewPointByGuid(const std::wstring& guid)
{
    unsigned index = 0;
    // An unknown GUID leaves the viewpoint as it is. Unlike Merge, this does not lower-case the
    // GUID.
    if (m_issue->FindViewPointInternal(guid, index))
        m_viewPoint.Merge(m_issue->GetViewPointByIndex(index), false);
}

rapidjson::Document KV_Comment::GetBcfApiJsonDocumentToPublish(bool extendedApi) const
{
    rapidjson::Document document(rapidjson::kObjectType);
    JsonAllocator& allocator = document.GetAllocator();
    document.AddMember("comment", JsonHelper::GetAsJsonString(GetText(), allocator), allocator);
    // A comment without a viewpoint sends an empty string, which Merge reads back as clearing the
    // link.
    document.AddMember("viewpoint_guid", JsonHelper::GetAsJsonString(GetViewPointGuid(), allocator), allocator);
    if (extendedApi)
    {
        document.AddMember("extended_data", JsonHelper::GetAsJsonString(GetExtendedData(), allocator), allocator);
        document.AddMember("retrieved_on", JsonHelper::GetAsJsonString(m_issue->GetRetrievedOn(), allocator),
                           allocator);
    }
    return document;
}

bool KV_Comment::IsPublished() const { return m_published; }

// ---------------------------------------------------------------- identity and owner

std::wstring KV_Comment::GetGuid() const { return m_guid.GetValue(); }

void KV_Comment::SetGuid(const std::wstring& guid)
{
    std::wstring prepared = guid;
    if (!KV_Helper::PrepareGuid(prepared))
        throw KV_Exception(KV_ErrorCode::InvalidGuid, ERROR_MSG_InvalidCommentGuid, 0);
    // An unchanged GUID returns here, so CheckNewCommentGuid only ever sees a GUID that differs
    // from the current one.
    if (prepared == GetGuid())
        return;
    // This is checked before the cell changes, so if it throws, the old GUID stays.
    m_issue->CheckNewCommentGuid(prepared);
    m_guid.Set(prepared);
    m_issue->ReindexComments();
}

KV_Issue* KV_Comment::GetIssue() const { return m_issue; }
KV_Project* KV_Comment::GetProject() const { return m_issue->GetProject(); }
// Extended data alone does not count as content.
bool KV_Comment::HasContent() const { return !GetText().empty() || HasViewPoint(); }

// ---------------------------------------------------------------- text and extended data

std::wstring KV_Comment::GetText() const { return m_text.GetValue(); }
const std::wstring& KV_Comment::GetTextRef() const { return m_text.GetValue(); }
// There is no TryOperationAllowed here; the cell bound to CommentSetText is the only guard.
void KV_Comment::SetText(const std::wstring& text) { m_text.Set(text); }
std::wstring KV_Comment::GetExtendedData() const { return m_extendedData.GetValue(); }
void KV_Comment::SetExtendedData(const std::wstring& data) { m_extendedData.Set(data); }

// ---------------------------------------------------------------- viewpoint

bool KV_Comment::HasViewPoint() const { return m_viewPoint.GetValue() != nullptr; }
KV_ViewPoint* KV_Comment::GetViewPoint() const { return m_viewPoint.GetValue(); }

std::wstring KV_Comment::GetViewPointGuid() const
{
    return HasViewPoint() ? m_viewPoint.GetValue()->GetGuid() : std::wstring();
}

void KV_Comment::StoreViewPoint(KV_ViewPoint* viewPoint)
{
    m_viewPoint.Set(viewPoint);
    // A default that a comment uses stays, and this comment now uses it: the
    // choice (a pass over every comment, for each comment of a topic being
    // read) would change nothing.
    const std::wstring current = m_issue->GetDefaultViewPointGuid();
    // The issue's default GUID is lower-cased for the comparison, while the viewpoint's GUID is
    // compared as stored.
    if (viewPoint != nullptr && !current.empty() && viewPoint->GetGuid() == ToLower(current))
        return;
    // Clearing the link or choosing another viewpoint recomputes the issue's default.
    m_issue->DetermineDefaultViewPoint();
}

void KV_Comment::SetViewPoint(KV_ViewPoint* viewPoint)
{
    TryOperationAllowed(KV_Operation::CommentSetViewPoint);
    StoreViewPoint(viewPoint);
}

void KV_Comment::SetViewPointGuid(const std::wstring& guid)
{
    std::wstring prepared = guid;
    // The GUID is checked before the right, so an invalid GUID reports InvalidGuid even to a
    // caller without CommentSetViewPoint.
    if (!KV_Helper::PrepareGuid(prepared))
        throw KV_Exception(KV_ErrorCode::InvalidGuid, ERROR_MSG_InvalidViewPointGuid, 0);
    TryOperationAllowed(KV_Operation::CommentSetViewPoint);
    unsigned index = 0;
    if (!m_issue->FindViewPointInternal(prepared, index))
        throw KV_Exception(KV_ErrorCode::NotFound, L"There is no viewpoint with this viewpointGuid.", 0);
    StoreViewPoint(m_issue->GetViewPointByIndex(index));
}

void KV_Comment::RemoveViewPoint()
{
    TryOperationAllowed(KV_Operation::CommentSetViewPoint);
    StoreViewPoint(nullptr);
}

void KV_Comment::ForgetViewPoint(const KV_ViewPoint* viewPoint)
{
    if (viewPoint && m_viewPoint.GetValue() == viewPoint)
        m_viewPoint.Merge(nullptr, true);
}

KV_ViewPoint* KV_Comment::CreateViewPointWithSortedComponents()
{
    // Both rights are checked before the issue creates anything, so a denial leaves no orphan
    // viewpoint.
    TryOperationAllowed(KV_Operation::CommentSetViewPoint);
    m_issue->TryOperationAllowed(KV_Operation::IssueCreateViewPoint);
    KV_ViewPoint* viewPoint = m_issue->CreateViewPointWithSortedComponents();
    StoreViewPoint(viewPoint);
    return viewPoint;
}

KV_ViewPoint* KV_Comment::CreateViewPointWithSortedComponents(const std::wstring& guid)
{
    TryOperationAllowed(KV_Operation::CommentSetViewPoint);
    m_issue->TryOperationAllowed(KV_Operation::IssueCreateViewPoint);
    std::wstring prepared = guid;
    // Here the GUID is checked after the rights, unlike in SetViewPointGuid.
    if (!KV_Helper::PrepareGuid(prepared))
        throw KV_Exception(KV_ErrorCode::InvalidGuid, ERROR_MSG_InvalidViewPointGuid, 0);
    KV_ViewPoint* viewPoint = m_issue->CreateViewPointWithSortedComponents(prepared);
    StoreViewPoint(viewPoint);
    return viewPoint;
}

KV_ViewPoint* KV_Comment::CreateDuplicateViewPoint()
{
    // A comment without a viewpoint reports NotSet before any rights check.
    if (!HasViewPoint())
        throw KV_Exception(KV_ErrorCode::NotSet, L"This comment does not have a viewpoint", 0);
    TryOperationAllowed(KV_Operation::CommentSetViewPoint);
    m_issue->TryOperationAllowed(KV_Operation::IssueCreateViewPoint);
    KV_ViewPoint* copy = m_issue->CreateDuplicateViewPoint(GetViewPointGuid());
    StoreViewPoint(copy);
    return copy;
}

// ---------------------------------------------------------------- users

KV_User* KV_Comment::UserOrThrow(const KV_UserPtr& cell, const wchar_t* notSetText) const
{
    KV_User* user = cell.GetValue();
    // Getters throw NotSet instead of returning null, and so do the index getters that call them.
    if (user == nullptr)
        throw KV_Exception(KV_ErrorCode::NotSet, notSetText, 0);
    return user;
}

void KV_Comment::CheckSettableUser(const KV_User* user)
{
    if (user == nullptr)
        throw KV_Exception(KV_ErrorCode::NoUser, L"User pointer may not be NULL", 0);
    // A deleted user is refused with UserNotActive, so only active users can be set.
    if (user->IsDeleted())
        throw KV_Exception(KV_ErrorCode::UserNotActive, L"This user is not active", 0);
}

KV_User* KV_Comment::GetCreator() const { return UserOrThrow(m_creator, L"Creator not set"); }

unsigned KV_Comment::GetCreatorIndex() const
{
    return GetProject()->GetUserIndexByInternalGuid(GetCreator()->GetGuid());
}

void KV_Comment::SetCreator(KV_User* user)
{
    CheckSettableUser(user);
    // The user is stored by GUID.
    m_creator.Set(user->GetGuid());
}

// If the lookup returns null, CheckSettableUser refuses it with NoUser.
void KV_Comment::SetCreatorByIndex(unsigned index) { SetCreator(GetProject()->GetUserByIndex(index)); }

KV_User* KV_Comment::GetModifier() const { return UserOrThrow(m_modifier, L"Modifier not set"); }

unsigned KV_Comment::GetModifierIndex() const
{
    return GetProject()->GetUserIndexByInternalGuid(GetModifier()->GetGuid());
}

void KV_Comment::SetModifier(KV_User* user)
{
    CheckSettableUser(user);
    m_modifier.Set(user->GetGuid());
}

void KV_Comment::SetModifierByIndex(unsigned index) { SetModifier(GetProject()->GetUserByIndex(index)); }

// ---------------------------------------------------------------- dates

std::wstring KV_Comment::GetCreatedOn() const { return m_createdOn.GetValue(DisplayMode(GetProjectManager())); }
std::wstring KV_Comment::GetISOCreatedOn() const { return m_createdOn.GetValue(FORMAT_ISO_UTC); }
std::uint64_t KV_Comment::GetEpochCreatedOn() const { return m_createdOn.GetEpoch(); }
std::uint64_t KV_Comment::GetEpochMicroSecCreatedOn() const { return m_createdOn.GetEpochMicroSec(); }
void KV_Comment::SetCreatedOn(const std::wstring& text) { m_createdOn.Set(text); }
// This takes whole seconds; the MicroSec variants elsewhere take microseconds.
void KV_Comment::SetEpochCreatedOn(std::uint64_t seconds) { m_createdOn.SetEpoch(seconds); }

std::wstring KV_Comment::GetModifiedOn() const { return m_modifiedOn.GetValue(DisplayMode(GetProjectManager())); }
std::wstring KV_Comment::GetISOModifiedOn() const { return m_modifiedOn.GetValue(FORMAT_ISO_UTC); }
std::uint64_t KV_Comment::GetEpochModifiedOn() const { return m_modifiedOn.GetEpoch(); }
std::uint64_t KV_Comment::GetEpochMicroSecModifiedOn() const { return m_modifiedOn.GetEpochMicroSec(); }
void KV_Comment::SetModifiedOn(const std::wstring& text) { m_modifiedOn.Set(text); }
void KV_Comment::SetEpochModifiedOn(std::uint64_t seconds) { m_modifiedOn.SetEpoch(seconds); }

// ---------------------------------------------------------------- status texts

std::wstring KV_Comment::GetStatus() const { return m_status; }
// The two status texts are plain fields: setting them checks nothing and marks nothing.
void KV_Comment::SetStatus(const std::wstring& status) { m_status = status; }
std::wstring KV_Comment::GetVerbalStatus() const { return m_verbalStatus; }
void KV_Comment::SetVerbalStatus(const std::wstring& status) { m_verbalStatus = status; }

// ---------------------------------------------------------------- change tracking and rights

void KV_Comment::NotifyChildNodeChanged()
{
    // Fetched first: without an author nothing is stamped.
    const KV_User* author = GetProject()->GetAuthor();
    // The stamp is applied before the base call, so the owner is notified only after the new time
    // and modifier are stored.
    m_modifiedOn.SetEpochMicroSec(Now());
    m_modifier.Set(author->GetGuid());
    KV_ControllableData::NotifyChildNodeChanged();
}

// Updates pass through unchanged, with no stamp.
void KV_Comment::NotifyChildNodeUpdated() { KV_ControllableData::NotifyChildNodeUpdated(); }

bool KV_Comment::IsOperationAllowed(KV_Operation operation, const KV_User* /*user*/) const
{
    const int number = static_cast<int>(operation);
    // The user argument is ignored. The setter operations and ModificationStamp are looked up in
    // the set; CommentRemove also needs the comment to be unpublished; every other operation is
    // refused.
    if (operation == KV_Operation::ModificationStamp ||
        (number >= static_cast<int>(KV_Operation::CommentSetText) &&
         number <= static_cast<int>(KV_Operation::CommentSetExtendedData)))
        return KV_Helper::HasOperationRight(m_allowedOperations, operation);
    if (operation == KV_Operation::CommentRemove)
        return KV_Helper::HasOperationRight(m_allowedOperations, operation) && !m_published;
    return false;
}

void KV_Comment::TryOperationAllowed(KV_Operation operation) const
{
    if (!IsOperationAllowed(operation, nullptr))
        throw KV_Exception(KV_ErrorCode::OperationDenied, ERROR_MSG_OperationDenied, 0);
    // The publish check comes second, so a caller without the right gets the generic denial
    // message even while the issue publishes.
    if (m_issue->IsPublishActive())
        throw KV_Exception(KV_ErrorCode::OperationDenied, ERROR_MSG_PublishActive, 0);
}

void KV_Comment::ResetChangedFlag() { KV_ControllableData::ResetChangedFlag(); }
void KV_Comment::ResetUpdatedFlag() { KV_ControllableData::ResetUpdatedFlag(); }

} // namespace Korvalith_internal
