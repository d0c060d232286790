/*
 * Keeps an issue's viewpoints and snapshots, GUID indexes for finding them, a default viewpoint,
 * and a pending viewpoint held only as a GUID until first needed. Most accessors first call
 * OpenPendingViewPoint, which builds the pending viewpoint under a shared recursive mutex and an
 * atomic flag, so the lists are complete before they are read or changed; the change-tracking
 * helpers instead use ListsAsTheyAre, which only locks. Each list's index is trusted while it
 * covers the list's size and rebuilt otherwise, and every hit is checked against the list.
 * Snapshots are indexed by their viewpoint's GUID and are deleted before their viewpoints.
 */
#include "KV_Issue.h"

#include <algorithm>
#include <memory>
#include <unordered_map>
#include <unordered_set>

#include "KV_Comment.h"
#include "KV_ErrorMessages.h"
#include "KV_Exception.h"
#include "KV_Helper.h"
#include "KV_HelperFunctions.h"
#include "KV_Project.h"
#include "KV_SnapShot.h"
#include "KV_ViewPoint.h"
#include "StringConversions.h"

namespace Korvalith_internal {

namespace {

// Compared with each viewpoint's BCF file name when choosing a default among viewpoints no comment
// uses.
const wchar_t* const DEFAULT_VIEWPOINT_FILE_NAME = L"viewpoint.bcfv";

[[noreturn]] void ThrowViewPointIndexOutOfRange()
{
    throw KV_Exception(KV_ErrorCode::OutOfRange, L"Index out of range", 0);
}

} // namespace

// ---------------------------------------------------------------- the default viewpoint kept as a GUID

std::recursive_mutex& KV_Issue::PendingViewPointMutex()
{
    // One function-local mutex shared by every issue; recursive so the building thread can
    // re-enter it through the accessors it calls.
    static std::recursive_mutex mutex;
    return mutex;
}

void KV_Issue::OpenPendingViewPoint() const
{
    // Lock-free fast path; the acquire load pairs with the release store below, so a thread that
    // sees false also sees the built lists.
    if (!m_hasPendingViewPoint.load(std::memory_order_acquire))
        return;
    KV_SnapShot* built = nullptr;
    {
        std::lock_guard<std::recursive_mutex> lock(PendingViewPointMutex());
        // Another thread built it meanwhile, or this one is building it.
        if (!m_hasPendingViewPoint.load(std::memory_order_relaxed) || m_openingPendingViewPoint)
            return;
        // Set before building because AddOnlineViewpointInternal and FindSnapShotInternal reach
        // accessors that call back here; the recursive mutex lets this thread in, and this flag
        // makes those calls return at once.
        m_openingPendingViewPoint = true;
        // The stub is what the topic's merge would have built: the issue is
        // logically unchanged by building it now, hence the cast.
        KV_Issue& self = const_cast<KV_Issue&>(*this);
        const std::wstring pending = VARZO::StringConversions::StringToWstring(m_pendingViewPoint);
        // On failure the flag is cleared and the GUID stays pending, so a later call builds it
        // again.
        try
        {
            self.AddOnlineViewpointInternal(pending);
        }
        catch (...)
        {
            m_openingPendingViewPoint = false;
            throw;
        }
        unsigned index = 0;
        // The snapshot is looked up by the stub's viewpoint GUID; built stays null if none was
        // created.
        if (FindSnapShotInternal(pending, index, 0))
            built = m_snapShots[index];
        // Its snapshot takes the thumbnail task over, before the task can see the GUID gone.
        if (HandPendingViewPointThumbnailTo(built))
            built = nullptr;
        m_pendingViewPoint.clear();
        m_openingPendingViewPoint = false;
        // Cleared last and with release order, so a reader that sees false also sees the finished
        // lists.
        m_hasPendingViewPoint.store(false, std::memory_order_release);
    }
    // Without a task to take over, its thumbnail is queued as the merge would have.
    RemovePendingViewPointThumbnail();
    // Runs outside the lock; built is null when a task took the thumbnail over or no snapshot was
    // found, so caching is queued only for an unclaimed snapshot.
    if (built != nullptr)
        built->CacheThumbnail(THUMBNAIL_CACHE_PRIORITY);
}

std::unique_lock<std::recursive_mutex> KV_Issue::ListsAsTheyAre() const
{
    // Locks only while a stub is pending, so it waits out a build in progress; with nothing
    // pending it returns an unlocked guard and never touches the mutex.
    std::unique_lock<std::recursive_mutex> lock(PendingViewPointMutex(), std::defer_lock);
    if (m_hasPendingViewPoint.load(std::memory_order_acquire))
        lock.lock();
    return lock;
}

bool KV_Issue::HoldsViewPoint(const std::wstring& guid) const
{
    const auto lock = ListsAsTheyAre();
    // The flag is read again under the lock, because a build may have finished meanwhile and put
    // the GUID into the list.
    if (lock.owns_lock() && m_hasPendingViewPoint.load(std::memory_order_relaxed))
    {
        std::wstring pending = VARZO::StringConversions::StringToWstring(m_pendingViewPoint);
        // Answers for the pending GUID without building it, so PrepareNewViewPointGuid can ask
        // other issues without building their stubs; the stored GUID is normalized with
        // PrepareGuid before the comparison.
        if (KV_Helper::PrepareGuid(pending) && pending == guid)
            return true;
    }
    return std::any_of(m_viewPoints.begin(), m_viewPoints.end(),
                       [&guid](const KV_ViewPoint* viewPoint) { return viewPoint->GetGuid() == guid; });
}

// ---------------------------------------------------------------- reading

unsigned KV_Issue::GetNumberOfViewPoints() const
{
    OpenPendingViewPoint();
    return static_cast<unsigned>(m_viewPoints.size());
}

KV_ViewPoint* KV_Issue::GetViewPointByIndex(unsigned index) const
{
    OpenPendingViewPoint();
    // An index at or beyond the size throws OutOfRange, so any index on an empty list throws.
    if (index >= m_viewPoints.size())
        ThrowViewPointIndexOutOfRange();
    return m_viewPoints[index];
}

bool KV_Issue::FindViewPoint(const std::wstring& guid, unsigned& index) const
{
    // Lower-cases the GUID because the internal lookup compares exact strings.
    return FindViewPointInternal(ToLower(guid), index);
}

bool KV_Issue::FindViewPointInternal(const std::wstring& guid, unsigned& index) const
{
    OpenPendingViewPoint();
    index = 0;
    // Covers(size) counts as the index matching the list; otherwise it is rebuilt before use.
    if (!m_viewPointIndex.Covers(m_viewPoints.size()))
        RebuildViewPointIndex();
    unsigned position = 0;
    if (!m_viewPointIndex.Find(guid, position))
        return false;
    // A hit is trusted only if the entry at that position still carries the GUID; otherwise a
    // linear scan decides.
    if (position < m_viewPoints.size() && m_viewPoints[position]->GetGuid() == guid)
    {
        index = position;
        return true;
    }
    // Out of step: the list decides.
    for (position = 0; position < m_viewPoints.size(); ++position)
    {
        if (m_viewPoints[position]->GetGuid() == guid)
        {
            index = position;
            return true;
        }
    }
    return false;
}

KV_ViewPoint* KV_Issue::GetViewPointByGuid(const std::wstring& guid) const
{
    std::wstring prepared = guid;
    KV_Helper::PrepareGuid(prepared);
    unsigned index = 0;
    if (!FindViewPoint(prepared, index))
        throw KV_Exception(KV_ErrorCode::NotFound, L"Viewpoint not found by guid", 0);
    return m_viewPoints[index];
}

unsigned KV_Issue::GetNumberOfSnapshots() const
{
    OpenPendingViewPoint();
    return static_cast<unsigned>(m_snapShots.size());
}

KV_SnapShot* KV_Issue::GetSnapShotByIndex(unsigned index) const
{
    OpenPendingViewPoint();
    if (index >= m_snapShots.size())
        ThrowViewPointIndexOutOfRange();
    return m_snapShots[index];
}

bool KV_Issue::HasSnapShot() const
{
    OpenPendingViewPoint();
    return !m_snapShots.empty();
}

bool KV_Issue::FindSnapShotInternal(const std::wstring& viewPointGuid, unsigned& index, unsigned start) const
{
    OpenPendingViewPoint();
    unsigned first = 0;
    // Only a search from position 0 uses the index; a nonzero start scans from there, so several
    // snapshots of one viewpoint can be found in turn.
    if (start == 0)
    {
        index = 0;
        if (!m_snapShotIndex.Covers(m_snapShots.size()))
            RebuildSnapShotIndex();
        if (!m_snapShotIndex.Find(viewPointGuid, first))
            return false;
        if (first < m_snapShots.size() && m_snapShots[first]->GetViewPointGuid() == viewPointGuid)
        {
            index = first;
            return true;
        }
    }
    // From a later start, or out of step: the list decides.
    for (unsigned position = start; position < m_snapShots.size(); ++position)
    {
        if (m_snapShots[position]->GetViewPointGuid() == viewPointGuid)
        {
            index = position;
            return true;
        }
    }
    // index is reset to 0 on failure, also after a scan from a later start.
    index = 0;
    return false;
}

void KV_Issue::ViewPointGuidChanged(const KV_ViewPoint* viewPoint, const std::wstring& oldGuid)
{
    OpenPendingViewPoint();
    const std::wstring guid = viewPoint->GetGuid();
    if (!m_viewPointIndex.Covers(m_viewPoints.size()))
        RebuildViewPointIndex();
    if (!m_snapShotIndex.Covers(m_snapShots.size()))
        RebuildSnapShotIndex();
    unsigned position = 0;
    // The index entry is renamed in place only if the old GUID leads to this very viewpoint and
    // Rename succeeds; any mismatch rebuilds from the list, which already carries the new GUID.
    if (!m_viewPointIndex.Find(oldGuid, position) || position >= m_viewPoints.size() ||
        m_viewPoints[position] != viewPoint || !m_viewPointIndex.Rename(oldGuid, guid, position))
        RebuildViewPointIndex();
    // A snapshot is found by its viewpoint's GUID.
    if (!m_snapShotIndex.Find(oldGuid, position) || position >= m_snapShots.size() ||
        m_snapShots[position]->GetViewPoint() != viewPoint || !m_snapShotIndex.Rename(oldGuid, guid, position))
        RebuildSnapShotIndex();
}

void KV_Issue::RebuildViewPointIndex() const
{
    // Rebuild gets the count and a reader for each position; the lambda reads the list at rebuild
    // time.
    m_viewPointIndex.Rebuild(static_cast<unsigned>(m_viewPoints.size()),
                             [this](unsigned position) { return m_viewPoints[position]->GetGuid(); });
}

void KV_Issue::RebuildSnapShotIndex() const
{
    m_snapShotIndex.Rebuild(static_cast<unsigned>(m_snapShots.size()),
                            [this](unsigned position) { return m_snapShots[position]->GetViewPointGuid(); });
}

void KV_Issue::AppendViewPoint(KV_ViewPoint* viewPoint)
{
    OpenPendingViewPoint();
    // Coverage is tested before the push: an index current for the old size is extended by one
    // entry at the new last position, and a stale one is rebuilt including the new entry.
    const bool current = m_viewPointIndex.Covers(m_viewPoints.size());
    m_viewPoints.push_back(viewPoint);
    if (current)
        m_viewPointIndex.Append(viewPoint->GetGuid(), static_cast<unsigned>(m_viewPoints.size() - 1));
    else
        RebuildViewPointIndex();
}

void KV_Issue::AppendSnapShot(KV_SnapShot* snapShot)
{
    OpenPendingViewPoint();
    const bool current = m_snapShotIndex.Covers(m_snapShots.size());
    m_snapShots.push_back(snapShot);
    if (current)
        m_snapShotIndex.Append(snapShot->GetViewPointGuid(), static_cast<unsigned>(m_snapShots.size() - 1));
    else
        RebuildSnapShotIndex();
}

// ---------------------------------------------------------------- creating

KV_ViewPoint* KV_Issue::AppendViewPointWithSnapShot(const std::wstring& guid, bool markChanged, bool imported)
{
    OpenPendingViewPoint();
    // Both objects are built before either is released, so a throwing constructor leaves the lists
    // untouched and the unique_ptrs free what was made.
    auto viewPoint = std::make_unique<KV_ViewPoint>(this, guid, KV_InstantiationType::Local, imported);
    auto snapShot = std::make_unique<KV_SnapShot>(this, viewPoint.get());
    // Room first, so that the pair is added completely or not at all.
    m_viewPoints.reserve(m_viewPoints.size() + 1);
    m_snapShots.reserve(m_snapShots.size() + 1);
    AppendViewPoint(viewPoint.release());
    AppendSnapShot(snapShot.release());
    // Without markChanged, as for AddSortedViewpoint, the pair is added with no change flags and
    // no NoteChange.
    if (markChanged)
    {
        m_viewPointsChanged = true;
        m_snapShotsChanged = true;
        NoteChange();
    }
    return m_viewPoints.back();
}

std::wstring KV_Issue::PrepareNewViewPointGuid(const std::wstring& guid) const
{
    std::wstring prepared = guid;
    // PrepareGuid normalizes the copy; a GUID it rejects throws InvalidGuid.
    if (!KV_Helper::PrepareGuid(prepared))
        throw KV_Exception(KV_ErrorCode::InvalidGuid, ERROR_MSG_InvalidViewPointGuid, 0);
    unsigned index = 0;
    if (FindViewPointInternal(prepared, index))
        throw KV_Exception(KV_ErrorCode::GuidAlreadyPresent, L"This issue already contains a viewpoint with this guid", 0);
    // Every issue of the project's list counts, also those outside its GUID index.
    const unsigned count = m_project->GetNumberOfIssues();
    // Other issues are asked through HoldsViewPoint, so their pending stubs stay unbuilt; every
    // issue in the project is visited once.
    for (unsigned position = 0; position < count; ++position)
    {
        const KV_Issue* other = m_project->GetIssueByIndex(position);
        if (other != this && other->HoldsViewPoint(prepared))
            throw KV_Exception(KV_ErrorCode::GuidAlreadyPresent, L"This project already contains a viewpoint with this guid", 0);
    }
    return prepared;
}

KV_ViewPoint* KV_Issue::CreateViewPoint()
{
    TryOperationAllowed(KV_Operation::IssueCreateViewPoint);
    // An empty GUID skips PrepareNewViewPointGuid, so no validation or uniqueness check runs for
    // this form.
    return AppendViewPointWithSnapShot(std::wstring(), true);
}

KV_ViewPoint* KV_Issue::CreateViewPoint(const std::wstring& guid)
{
    TryOperationAllowed(KV_Operation::IssueCreateViewPoint);
    return AppendViewPointWithSnapShot(PrepareNewViewPointGuid(guid), true);
}

KV_ViewPoint* KV_Issue::CreateViewPointWithSortedComponents() { return CreateViewPoint(); }

KV_ViewPoint* KV_Issue::CreateViewPointWithSortedComponents(const std::wstring& guid)
{
    return CreateViewPoint(guid);
}

KV_ViewPoint* KV_Issue::CreateDuplicateViewPoint(const std::wstring& guid)
{
    TryOperationAllowed(KV_Operation::IssueCreateViewPoint);
    std::wstring prepared = guid;
    if (!KV_Helper::PrepareGuid(prepared))
        throw KV_Exception(KV_ErrorCode::InvalidGuid, ERROR_MSG_InvalidViewPointGuid, 0);
    unsigned index = 0;
    if (!FindViewPointInternal(prepared, index))
        throw KV_Exception(KV_ErrorCode::NotFound, L"This issue does not contain a viewpoint with this guid", 0);

    // The copy takes only what the source holds: fetch every component first.
    KV_ViewPoint* source = m_viewPoints[index];
    // Requests as many components as the source has, then instantiates them, so the copy
    // constructed next sees the full component list.
    source->SetNumberOfComponentsToRetrieve(source->GetNumberOfComponentsInSource());
    source->InstantiateComponents();

    auto copy = std::make_unique<KV_ViewPoint>(*source);
    auto snapShot = std::make_unique<KV_SnapShot>(this, copy.get());
    m_viewPoints.reserve(m_viewPoints.size() + 1);
    m_snapShots.reserve(m_snapShots.size() + 1);
    AppendViewPoint(copy.release());
    // Unlike AppendViewPointWithSnapShot, this always marks both lists changed and calls
    // NoteChange.
    m_viewPointsChanged = true;
    AppendSnapShot(snapShot.release());
    m_snapShotsChanged = true;
    NoteChange();
    return m_viewPoints.back();
}

KV_ViewPoint* KV_Issue::AddSortedViewpoint() { return AppendViewPointWithSnapShot(std::wstring(), false); }

KV_ViewPoint* KV_Issue::AddSortedViewpoint(const std::wstring& guid)
{
    return AppendViewPointWithSnapShot(guid, false, false);
}

KV_SnapShot* KV_Issue::CreateSnapShot(KV_ViewPoint* viewPoint)
{
    TryOperationAllowed(KV_Operation::IssueCreateSnapShot);
    // Permission is checked before the pending stub is built, so a refused call leaves it pending.
    OpenPendingViewPoint();
    auto snapShot = std::make_unique<KV_SnapShot>(this, viewPoint);
    m_snapShots.reserve(m_snapShots.size() + 1);
    AppendSnapShot(snapShot.release());
    m_snapShotsChanged = true;
    NoteChange();
    return m_snapShots.back();
}

void KV_Issue::ClearSnapshots()
{
    OpenPendingViewPoint();
    // Deletes the owned snapshots and empties their index; viewpoints and change flags are left as
    // they are.
    for (KV_SnapShot* snapShot : m_snapShots)
        delete snapShot;
    m_snapShots.clear();
    m_snapShotIndex.Clear();
}

// ---------------------------------------------------------------- removing

void KV_Issue::RemoveViewPoint(const std::wstring& guid)
{
    TryOperationAllowed(KV_Operation::IssueRemoveViewPoint);
    std::wstring prepared = guid;
    // The result of PrepareGuid is ignored, so a GUID it rejects is still searched and simply not
    // found.
    KV_Helper::PrepareGuid(prepared);
    // The snapshot first: its thumbnail task may still be reading the viewpoint.
    unsigned index = 0;
    if (FindSnapShotInternal(prepared, index, 0))
    {
        delete m_snapShots[index];
        m_snapShots.erase(m_snapShots.begin() + index);
        // Erasing shifts every later position, so the index is rebuilt rather than patched.
        RebuildSnapShotIndex();
    }
    if (FindViewPointInternal(prepared, index))
    {
        // Each comment drops its link to the viewpoint before the viewpoint is deleted.
        for (KV_Comment* comment : m_comments)
            comment->ForgetViewPoint(m_viewPoints[index]);
        delete m_viewPoints[index];
        m_viewPoints.erase(m_viewPoints.begin() + index);
        RebuildViewPointIndex();
    }
}

// ---------------------------------------------------------------- use by comments

bool KV_Issue::IsViewPointUsedByCommentInternal(const std::wstring& guid) const
{
    // Exact comparison; IsViewPointInUse lower-cases its argument first.
    for (const KV_Comment* comment : m_comments)
        if (comment->GetViewPointGuid() == guid)
            return true;
    return false;
}

bool KV_Issue::IsViewPointInUse(const std::wstring& guid) const { return IsViewPointUsedByCommentInternal(ToLower(guid)); }

// ---------------------------------------------------------------- default viewpoint

std::wstring KV_Issue::GetDefaultViewPointGuid() const { return m_defaultViewPointGuid.GetValue(); }

void KV_Issue::SetDefaultViewPointGuid(const std::wstring& guid)
{
    m_defaultViewPointGuid.Set(guid);
    m_defaultViewPointGuidChanged = true;
}

void KV_Issue::DetermineDefaultViewPoint(bool silently)
{
    OpenPendingViewPoint();
    // With no viewpoints the stored GUID is left as it is, even if it names nothing.
    if (m_viewPoints.empty())
        return;
    const std::wstring current = GetDefaultViewPointGuid();
    // A default that some comment uses is kept, whatever its thumbnail.
    if (!current.empty() && IsViewPointInUse(current))
        return;

    // A viewpoint qualifies when its snapshot has a thumbnail. One without a
    // snapshot is passed over, never dereferenced.
    // Asked once per viewpoint: many comments may share one, and a snapshot
    // without a picture in memory looks for its cache files each time.
    std::unordered_map<const KV_ViewPoint*, bool> thumbnails;
    // Results are cached by viewpoint pointer, so each viewpoint's snapshot is looked up at most
    // once per call.
    auto hasThumbnail = [this, &thumbnails](const KV_ViewPoint* viewPoint) {
        const auto known = thumbnails.find(viewPoint);
        if (known != thumbnails.end())
            return known->second;
        unsigned index = 0;
        const bool has = FindSnapShotInternal(viewPoint->GetGuid(), index, 0) && m_snapShots[index]->HasThumbnail();
        thumbnails.emplace(viewPoint, has);
        return has;
    };

    // The oldest comment's viewpoint first; comments of the same microsecond in
    // list order. One pass: this runs whenever a comment takes a viewpoint.
    const KV_ViewPoint* chosen = nullptr;
    std::uint64_t chosenTime = 0;
    std::unordered_set<std::wstring> usedByComments;
    for (const KV_Comment* comment : m_comments)
    {
        const std::wstring used = comment->GetViewPointGuid();
        // GUIDs are collected from every comment, even one without a viewpoint object, so such a
        // viewpoint is also kept out of the fallback below.
        if (!used.empty())
            usedByComments.insert(used);
        const KV_ViewPoint* viewPoint = comment->HasViewPoint() ? comment->GetViewPoint() : nullptr;
        const std::uint64_t time = comment->GetEpochMicroSecCreatedOn();
        // Strict less-than keeps the earlier comment on equal times. Example: A at 5 with X
        // (thumbnail), B at 3 with Y (none), C at 3 with Z (thumbnail): A is taken, B is skipped,
        // C replaces A since 3 < 5, and a later comment at 3 would not replace C.
        if (viewPoint != nullptr && (chosen == nullptr || time < chosenTime) && hasThumbnail(viewPoint))
        {
            chosen = viewPoint;
            chosenTime = time;
        }
    }

    if (chosen == nullptr)
    {
        // Viewpoints no comment uses; the one of the BCF default file name wins.
        const KV_ViewPoint* first = nullptr;
        // Only viewpoints with a thumbnail that no comment uses qualify; the first of them in list
        // order is the fallback.
        for (const KV_ViewPoint* viewPoint : m_viewPoints)
        {
            if (usedByComments.count(viewPoint->GetGuid()) != 0 || !hasThumbnail(viewPoint))
                continue;
            if (first == nullptr)
                first = viewPoint;
            if (viewPoint->GetBcfFileName() == DEFAULT_VIEWPOINT_FILE_NAME)
            {
                chosen = viewPoint;
                break;
            }
        }
        if (chosen == nullptr)
            chosen = first;
    }

    // A refused write (code OperationDenied) keeps the old GUID and reaches the caller.
    if (chosen == nullptr || chosen->GetGuid() == current)
        return;
    // A silent choice is stored through Merge with true instead of Set;
    // GetDefaultViewPointInternal uses this path.
    if (silently)
        m_defaultViewPointGuid.Merge(chosen->GetGuid(), true);
    else
        m_defaultViewPointGuid.Set(chosen->GetGuid());
}

KV_ViewPoint* KV_Issue::GetDefaultViewPointInternal()
{
    // An empty default is determined silently on first request, so reading it may change the
    // stored GUID.
    if (GetDefaultViewPointGuid().empty())
        DetermineDefaultViewPoint(true);
    unsigned index = 0;
    // nullptr when there are no viewpoints, none qualified, or the stored GUID names no viewpoint
    // in the list.
    if (!FindViewPoint(GetDefaultViewPointGuid(), index))
        return nullptr;
    return m_viewPoints[index];
}

KV_ViewPoint* KV_Issue::GetDefaultViewPoint()
{
    KV_ViewPoint* viewPoint = GetDefaultViewPointInternal();
    if (viewPoint == nullptr)
        throw KV_Exception(KV_ErrorCode::NotSet, L"Issue has no default viewpoint", 0);
    return viewPoint;
}

bool KV_Issue::HasDefaultViewPoint() { return GetDefaultViewPointInternal() != nullptr; }

KV_SnapShot* KV_Issue::GetDefaultSnapShot()
{
    try
    {
        // Any KV_Exception from the lookup, including one from GetSnapShot, is rethrown as NotSet.
        return GetDefaultViewPoint()->GetSnapShot();
    }
    catch (const KV_Exception&)
    {
        throw KV_Exception(KV_ErrorCode::NotSet, L"Issue has no default snapshot", 0);
    }
}

bool KV_Issue::HasDefaultSnapShot()
{
    try
    {
        // Any KV_Exception gives false; exceptions of other types still propagate.
        GetDefaultSnapShot();
        return true;
    }
    catch (const KV_Exception&)
    {
        return false;
    }
}

// ---------------------------------------------------------------- ownership and change tracking

void KV_Issue::DeleteViewPointsAndSnapShots()
{
    // Runs before the lists are emptied; the pending GUID is then dropped without ever being
    // built.
    RemovePendingViewPointThumbnail();
    if (m_hasPendingViewPoint.load(std::memory_order_acquire))
    {
        std::lock_guard<std::recursive_mutex> lock(PendingViewPointMutex());
        m_pendingViewPoint.clear();
        m_hasPendingViewPoint.store(false, std::memory_order_relaxed);
    }
    // Snapshots first: a snapshot waits for its thumbnail task, which reads the viewpoint.
    for (KV_SnapShot* snapShot : m_snapShots)
        delete snapShot;
    m_snapShots.clear();
    m_snapShotIndex.Clear();
    // Viewpoints and their index are cleared only after every snapshot is gone.
    for (KV_ViewPoint* viewPoint : m_viewPoints)
        delete viewPoint;
    m_viewPoints.clear();
    m_viewPointIndex.Clear();
}

bool KV_Issue::ViewPointsHaveChanges() const
{
    // A stub not built yet has no marks.
    const auto lock = ListsAsTheyAre();
    // Holds the lock only while a stub is pending, so the scan cannot interleave with a build in
    // progress.
    return std::any_of(m_viewPoints.begin(), m_viewPoints.end(),
                       [](const KV_ViewPoint* viewPoint) { return viewPoint->HasChanges(); });
}

bool KV_Issue::ViewPointsHaveUpdates() const
{
    const auto lock = ListsAsTheyAre();
    return std::any_of(m_viewPoints.begin(), m_viewPoints.end(),
                       [](const KV_ViewPoint* viewPoint) { return viewPoint->HasUpdates(); });
}

void KV_Issue::ResetViewPointFlags(bool changed)
{
    const auto lock = ListsAsTheyAre();
    for (KV_ViewPoint* viewPoint : m_viewPoints)
        changed ? viewPoint->ResetChangedFlag() : viewPoint->ResetUpdatedFlag();
    for (KV_SnapShot* snapShot : m_snapShots)
        changed ? snapShot->ResetChangedFlag() : snapShot->ResetUpdatedFlag();
}

} // namespace Korvalith_internal
