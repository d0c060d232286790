/*
 * Keeps an issue's comment list: it loads the list on demand from the connected service, reads it
 * by position, GUID and creation time, and creates or removes comments. m_comments owns its
 * comments, and m_commentIndex maps each GUID to a position. Whenever the index no longer covers
 * the list it is rebuilt, and every rebuild or new key keeps the project's count of retained
 * comment GUIDs in step. Public readers first call EnsureCommentsLoaded. The Internal variants
 * work on the list as it stands, so code that already holds a loaded list can search it without a
 * reload.
 */
#include "KV_Issue.h"

#include <limits>
#include <memory>

#include "KV_IBcfDataService.h"
#include "KV_Comment.h"
#include "KV_ErrorMessages.h"
#include "KV_Exception.h"
#include "KV_Helper.h"
#include "KV_Project.h"
#include "KV_HelperFunctions.h"
#include "KV_ProjectManager.h"
#include "KV_SnapShot.h"
#include "KV_ViewPoint.h"

namespace Korvalith_internal {

namespace {
// The creation time that FindOldestCommentInternal treats as no time at all.
const std::uint64_t NO_TIME = std::numeric_limits<std::uint64_t>::max();
const unsigned FORMAT_ISO_UTC_MICROSECONDS = 8;

[[noreturn]] void ThrowCommentIndexOutOfRange()
{
    throw KV_Exception(KV_ErrorCode::OutOfRange, L"Index out of range", 0);
}

// Throws ConnectionProblem both when there is no manager and when the manager has no service, so
// callers need no null check on the result.
KV_IBcfDataService* ServiceOrThrow(const KV_ProjectManager* manager)
{
    KV_IBcfDataService* service = manager != nullptr ? manager->GetService() : nullptr;
    if (service == nullptr)
        throw KV_Exception(KV_ErrorCode::ConnectionProblem, L"Invalid connection", 0);
    return service;
}

// The first position holding the smallest creation time among the comments
// that pass; false when none passes.
template <class Accept>
bool FindOldestWhere(const std::vector<KV_Comment*>& comments, Accept accept, unsigned& index)
{
    // index is written only when a comment passes, so on false the caller's value is left as it
    // was. Ties keep the first position because only a strictly smaller time replaces it: times
    // [7, 3, 3] give position 1.
    bool found = false;
    std::uint64_t oldest = 0;
    for (unsigned i = 0; i < comments.size(); ++i)
    {
        if (!accept(*comments[i]))
            continue;
        const std::uint64_t time = comments[i]->GetEpochMicroSecCreatedOn();
        if (!found || time < oldest)
        {
            found = true;
            oldest = time;
            index = i;
        }
    }
    return found;
}
} // namespace

// ---------------------------------------------------------------- loading

void KV_Issue::GetComments()
{
    // Unlike EnsureCommentsLoaded, this reloads whenever comments are still pending, whatever the
    // publish state or online mode. Without a service it throws.
    if (m_commentsToLoad)
        ServiceOrThrow(GetProjectManager())->ReloadIssue(this, false, true);
}

void KV_Issue::EnsureCommentsLoaded()
{
    // Does nothing for an unpublished issue, when nothing is pending, or without an online
    // manager. Only otherwise is the service asked to reload, so offline readers see the list as
    // it is.
    if (!IsPublished() || !m_commentsToLoad)
        return;
    const KV_ProjectManager* manager = GetProjectManager();
    if (manager == nullptr || !manager->IsOnlineMode())
        return;
    ServiceOrThrow(manager)->ReloadIssue(this, false, true);
}

// ---------------------------------------------------------------- reading

unsigned KV_Issue::GetNumberOfComments()
{
    EnsureCommentsLoaded();
    return static_cast<unsigned>(m_comments.size());
}

KV_Comment* KV_Issue::GetCommentByIndex(unsigned index)
{
    EnsureCommentsLoaded();
    return GetCommentByIndexInternal(index);
}

KV_Comment* KV_Issue::GetCommentByIndexInternal(unsigned index) const
{
    if (index >= m_comments.size())
        ThrowCommentIndexOutOfRange();
    return m_comments[index];
}

bool KV_Issue::FindComment(const std::wstring& guid, unsigned& index)
{
    EnsureCommentsLoaded();
    return FindCommentInternal(guid, index);
}

bool KV_Issue::FindCommentInternal(const std::wstring& guid, unsigned& index) const
{
    index = 0;
    // A const search may still rebuild a stale index, hence the const_cast. index is 0 on every
    // false return.
    if (!m_commentIndex.Covers(m_comments.size()))
        const_cast<KV_Issue*>(this)->ReindexComments();
    unsigned position = 0;
    if (!m_commentIndex.Find(guid, position))
        return false;
    // The index's answer is trusted only after the comment at that position is checked to hold the
    // same GUID.
    if (position < m_comments.size() && m_comments[position]->GetGuid() == guid)
    {
        index = position;
        return true;
    }
    // Out of step (a GUID changed behind the index's back): the list decides.
    for (unsigned i = 0; i < m_comments.size(); ++i)
    {
        if (m_comments[i]->GetGuid() == guid)
        {
            index = i;
            return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------- creating and removing

KV_Comment* KV_Issue::CreateComment()
{
    EnsureCommentsLoaded();
    return CreateComment(std::wstring(), m_project->GetAuthor());
}

KV_Comment* KV_Issue::CreateComment(const std::wstring& guid)
{
    EnsureCommentsLoaded();
    return CreateComment(guid, m_project->GetAuthor());
}

KV_Comment* KV_Issue::CreateComment(const std::wstring& guid, unsigned userIndex)
{
    EnsureCommentsLoaded();
    return CreateComment(guid, m_project->GetUserByIndex(userIndex));
}

KV_Comment* KV_Issue::CreateComment(const std::wstring& guid, KV_User* user)
{
    TryOperationAllowed(KV_Operation::IssueCreateComment);
    if (user == nullptr)
        throw KV_Exception(KV_ErrorCode::NoUser, L"User pointer may not be NULL", 0);
    std::wstring prepared = guid;
    // PrepareGuid works on a copy. An empty result skips both the validity check and the duplicate
    // check and goes to the constructor as it is.
    const bool valid = KV_Helper::PrepareGuid(prepared);
    if (!prepared.empty())
    {
        if (!valid)
            throw KV_Exception(KV_ErrorCode::InvalidGuid, ERROR_MSG_InvalidCommentGuid, 0);
        CheckNewCommentGuid(prepared);
    }
    // The unique_ptr deletes the new comment if anything before its release throws. After the
    // release, m_comments owns it until RemoveCommentByIndex or DeleteComments deletes it.
    std::unique_ptr<KV_Comment> comment(new KV_Comment(this, prepared, user));
    // This is taken before the push. If the index covered the old list, appending the one new key
    // keeps it covering; otherwise the whole index is rebuilt.
    const bool current = m_commentIndex.Covers(m_comments.size());
    m_comments.push_back(comment.get());
    if (current)
        IndexComment(comment->GetGuid(), static_cast<unsigned>(m_comments.size() - 1));
    else
        ReindexComments();
    m_commentsChanged = true;
    NoteChange();
    return comment.release();
}

void KV_Issue::IndexComment(const std::wstring& guid, unsigned position)
{
    unsigned existing = 0;
    // The project is told only about the first occurrence of a GUID within this issue, so a
    // duplicate key in the index does not retain it twice.
    if (!m_commentIndex.Find(guid, existing) && m_project != nullptr)
        m_project->RetainCommentGuid(guid);
    m_commentIndex.Append(guid, position);
}

void KV_Issue::ReindexComments()
{
    // The project counts each GUID once per issue: release the old keys, retain the new.
    if (m_project != nullptr)
        m_commentIndex.ForEachKey([this](const std::wstring& guid) { m_project->ReleaseCommentGuid(guid); });
    m_commentIndex.Clear();
    for (unsigned position = 0; position < m_comments.size(); ++position)
        IndexComment(m_comments[position]->GetGuid(), position);
}

void KV_Issue::CheckNewCommentGuid(const std::wstring& guid) const
{
    unsigned position = 0;
    // Duplicates inside this issue are refused first, without asking the project.
    if (FindCommentInternal(guid, position))
        throw KV_Exception(KV_ErrorCode::GuidAlreadyPresent, L"This issue already contains a comment with this guid", 0);
    // The project knows which GUIDs its issues' comments hold; only a GUID held
    // elsewhere needs the pass over the issues, which tells whether the holder
    // is one of the project's list.
    if (!m_project->IsCommentGuidRetained(guid))
        return;
    // Every issue of the list counts, also those outside the project's GUID index.
    const unsigned count = m_project->GetNumberOfIssues();
    for (unsigned i = 0; i < count; ++i)
    {
        const KV_Issue* other = m_project->GetIssueByIndex(i);
        // This issue is skipped because it was already searched above.
        if (other != this && other->FindCommentInternal(guid, position))
            throw KV_Exception(KV_ErrorCode::GuidAlreadyPresent, L"This project already contains a comment with this guid", 0);
    }
}

bool KV_Issue::CanRemoveCommentByIndex(unsigned index) const
{
    return GetCommentByIndexInternal(index)->IsOperationAllowed(KV_Operation::CommentRemove, nullptr);
}

void KV_Issue::RemoveCommentByIndex(unsigned index)
{
    // An index past the end throws OutOfRange from GetCommentByIndexInternal before m_comments is
    // read here.
    if (!CanRemoveCommentByIndex(index))
    {
        if (m_comments[index]->IsPublished())
            throw KV_Exception(KV_ErrorCode::OperationDenied, ERROR_MSG_OperationDeniedPublishedComment, 0);
        throw KV_Exception(KV_ErrorCode::OperationDenied, ERROR_MSG_OperationDenied, 0);
    }
    KV_Comment* comment = m_comments[index];
    // The pointer leaves the list before it is deleted. The full reindex afterwards is needed
    // because every later position has moved down by one, and DetermineDefaultViewPoint then runs
    // on the shortened list.
    m_comments.erase(m_comments.begin() + index);
    delete comment;
    ReindexComments();
    DetermineDefaultViewPoint();
}

// ---------------------------------------------------------------- time order

bool KV_Issue::FindNewestComment(unsigned& index)
{
    EnsureCommentsLoaded();
    return FindNewestCommentInternal(index);
}

bool KV_Issue::FindNewestCommentInternal(unsigned& index) const
{
    if (m_comments.empty())
        return false;
    unsigned newest = 0;
    for (unsigned i = 1; i < m_comments.size(); ++i)
        if (m_comments[i]->GetEpochMicroSecCreatedOn() > m_comments[newest]->GetEpochMicroSecCreatedOn())
            newest = i;
    // The maximum is strict, so ties keep the earliest position. If even the largest time is 0,
    // every comment has time 0 and there is no newest. Times [0, 4, 4] give position 1.
    if (m_comments[newest]->GetEpochMicroSecCreatedOn() == 0)
        return false;
    index = newest;
    return true;
}

bool KV_Issue::FindOldestComment(unsigned& index)
{
    EnsureCommentsLoaded();
    return FindOldestCommentInternal(index);
}

bool KV_Issue::FindOldestCommentInternal(unsigned& index) const
{
    unsigned oldest = 0;
    // Every comment passes. The result is refused only when the smallest time is NO_TIME, which
    // means every comment carries it.
    if (!FindOldestWhere(m_comments, [](const KV_Comment&) { return true; }, oldest) ||
        m_comments[oldest]->GetEpochMicroSecCreatedOn() == NO_TIME)
        return false;
    index = oldest;
    return true;
}

bool KV_Issue::NextOldestComment(unsigned& index)
{
    EnsureCommentsLoaded();
    return NextOldestCommentInternal(index);
}

bool KV_Issue::NextOldestCommentInternal(unsigned& index) const
{
    // Walks the comments in creation order, with ties in list order. With times [5, 3, 5, 7],
    // starting from FindOldestComment at 1 (time 3), the calls give 0, then 2 (the later 5), then
    // 3, and then false with index left at 3.
    const unsigned current = index;
    // An out-of-range start returns false without touching index.
    if (current >= m_comments.size())
        return false;
    const std::uint64_t time = m_comments[current]->GetEpochMicroSecCreatedOn();
    // A later position with the same time comes next; otherwise the first
    // position of the next larger time.
    for (unsigned i = current + 1; i < m_comments.size(); ++i)
    {
        if (m_comments[i]->GetEpochMicroSecCreatedOn() == time)
        {
            index = i;
            return true;
        }
    }
    unsigned next = 0;
    if (!FindOldestWhere(
            m_comments, [time](const KV_Comment& comment) { return comment.GetEpochMicroSecCreatedOn() > time; },
            next))
        return false;
    index = next;
    return true;
}

KV_ViewPoint* KV_Issue::FindOldestCommentViewPoint()
{
    EnsureCommentsLoaded();
    unsigned oldest = 0;
    // Comments without a viewpoint are skipped, so the result is the viewpoint of the oldest
    // comment that has one, or nullptr.
    if (!FindOldestWhere(m_comments, [](const KV_Comment& comment) { return comment.HasViewPoint(); }, oldest))
        return nullptr;
    return m_comments[oldest]->GetViewPoint();
}

std::wstring KV_Issue::FindOldestCommentText() const
{
    unsigned oldest = 0;
    // Unlike the other readers, this one is const and does not load, so it sees only the comments
    // already in memory. Empty texts are skipped.
    if (!FindOldestWhere(m_comments, [](const KV_Comment& comment) { return !comment.GetText().empty(); }, oldest))
        return std::wstring();
    return m_comments[oldest]->GetText();
}

// ---------------------------------------------------------------- retrieved-on time

std::wstring KV_Issue::GetRetrievedOn() const
{
    // Formats m_retrievedOn in mode FORMAT_ISO_UTC_MICROSECONDS, whatever the manager's display
    // mode.
    return KV_TimeStamp(nullptr, m_retrievedOn).GetValue(FORMAT_ISO_UTC_MICROSECONDS);
}

std::uint64_t KV_Issue::GetEpochMicroSecRetrievedOn() const { return m_retrievedOn; }

// ---------------------------------------------------------------- viewpoint stubs

void KV_Issue::AddOnlineViewpoint(const std::wstring& guid)
{
    // GUIDs are lowered before the lookup, so the same viewpoint in another case is not added
    // twice. Empty GUIDs are ignored.
    const std::wstring lowered = ToLower(guid);
    unsigned position = 0;
    if (lowered.empty() || FindViewPointInternal(lowered, position))
        return;
    // Built before anything is appended: an invalid GUID throws and adds nothing.
    auto* viewPoint = new KV_ViewPoint(this, lowered, KV_InstantiationType::Server);
    KV_SnapShot* snapShot = nullptr;
    try
    {
        snapShot = new KV_SnapShot(this, viewPoint);
    }
    catch (...)
    {
        // The snapshot failed, so the viewpoint, which is not yet in any list, is deleted here
        // before the exception goes on.
        delete viewPoint;
        throw;
    }
    // Room is reserved in both lists before either append, so a failed allocation throws here
    // while both lists are still unchanged.
    m_viewPoints.reserve(m_viewPoints.size() + 1);
    m_snapShots.reserve(m_snapShots.size() + 1);
    AppendViewPoint(viewPoint);
    AppendSnapShot(snapShot);
}

// ---------------------------------------------------------------- clearing and change tracking

void KV_Issue::DeleteComments()
{
    for (KV_Comment* comment : m_comments)
        delete comment;
    m_comments.clear();
    // Rebuilding from the now empty list releases every GUID this issue had retained in the
    // project and leaves the index empty.
    ReindexComments();
}

bool KV_Issue::CommentsHaveChanges() const
{
    for (const KV_Comment* comment : m_comments)
        if (comment->HasChanges())
            return true;
    return false;
}

bool KV_Issue::CommentsHaveUpdates() const
{
    for (const KV_Comment* comment : m_comments)
        if (comment->HasUpdates())
            return true;
    return false;
}

void KV_Issue::ResetCommentFlags(bool changed)
{
    for (KV_Comment* comment : m_comments)
    {
        // true clears each comment's changed mark and false clears its updated mark; the other
        // mark is left alone.
        if (changed)
            comment->ResetChangedFlag();
        else
            comment->ResetUpdatedFlag();
    }
}

} // namespace Korvalith_internal
