/*
 * Keeps a project's issues in m_issues together with two sorted position indices, one ordered by
 * GUID and one by client issue id, and builds creation, removal, lookup, numbering, publishing and
 * messages on top of them. Keys are compared over their first 36 wide characters and found by
 * binary search. Each index holds positions into m_issues, so every insertion or removal must keep
 * the indices in step: RemoveIssue shifts them, while AddIssue and AddIssues insert in key order.
 * Issue numbers are tracked by m_maxIssueIndex and by an atomic ceiling that lets IsIssueIndexUsed
 * skip its scan. Publish sends selected issues one by one, stops sending after a connection,
 * access or inactive-project error, and reports through progress fields and the project's message
 * list.
 */
#include "KV_Project.h"

#include <algorithm>
#include <climits>
#include <cwchar>
#include <limits>
#include <memory>

#include "KV_ErrorMessages.h"
#include "KV_Exception.h"
#include "KV_Helper.h"
#include "KV_IBcfDataService.h"
#include "KV_HelperFunctions.h"
#include "KV_Issue.h"
#include "KV_Message.h"
#include "KV_ProjectManager.h"

namespace Korvalith_internal {

namespace {

// Returned by GetActiveErrorIndex when no message is active.
const unsigned NO_POSITION = 4294967295u;
// Issue number meaning "not numbered"; LargestIssueNumber and NoteIssueNumber skip it.
const int64_t NO_NUMBER = std::numeric_limits<int64_t>::max();
// GUIDs and client issue ids are compared over their first 36 characters.
const std::size_t KEY_LENGTH = 36;

int CompareKeys(const wchar_t* left, const wchar_t* right)
{
    // Keys that agree on their first 36 characters compare equal even if they go on differently.
    return std::wcsncmp(left, right, KEY_LENGTH);
}

// Binary search over an order list (entries sorted by their keys): the first
// match, or the place where the key would be inserted.
template <class Order, class KeyOf>
bool SearchSorted(const Order& order, const wchar_t* key, KeyOf keyOf, unsigned& place)
{
    // lower_bound gives the first entry not less than the key; place is set even on a miss, so
    // callers can insert there and keep the order.
    const auto found = std::lower_bound(order.begin(), order.end(), key,
                                        [&keyOf](const typename Order::value_type& entry, const wchar_t* wanted) {
                                            return CompareKeys(keyOf(entry), wanted) < 0;
                                        });
    place = static_cast<unsigned>(found - order.begin());
    // Example: keys a, c, e with wanted c give place 1 and true; wanted d gives place 2 and false.
    return found != order.end() && CompareKeys(keyOf(*found), key) == 0;
}

void RefuseUnlessActive(bool active)
{
    if (!active)
        throw KV_Exception(KV_ErrorCode::NotActiveProject, ERROR_MSG_NotActiveProject, 0);
}

} // namespace

// ---------------------------------------------------------------- entering and creating

void KV_Project::AddIssue(KV_Issue* issue)
{
    if (issue == nullptr)
        return;
    // Ownership is taken at once, so a duplicate GUID or a failed insert frees the issue.
    std::unique_ptr<KV_Issue> owned(issue);
    unsigned orderPosition = 0;
    // The project holds this GUID already: the newcomer is dropped.
    if (FindIssueOrderIndexInternal(issue->GetGuidBuffer(), orderPosition))
        return;
    // The new issue's position is the old end of m_issues; its index entry goes to the place the
    // search returned.
    const unsigned position = static_cast<unsigned>(m_issues.size());
    m_issues.push_back(issue);
    try
    {
        m_orderedIssueIndices.insert(m_orderedIssueIndices.begin() + orderPosition, position);
    }
    catch (...)
    {
        // Undoes the append so that m_issues and the GUID index again cover the same issues.
        m_issues.pop_back();
        throw;
    }
    owned.release();
    // Only issues with a client issue id go into the client-id index.
    if (!issue->GetClientIssueId().empty())
        AddIssueIndexForClientIssueIds(position);
}

void KV_Project::AddIssues(std::vector<KV_Issue*>& issues)
{
    // All non-null issues are owned here and the caller's vector is emptied; any issue not kept is
    // freed when this function returns.
    std::vector<std::unique_ptr<KV_Issue>> owned;
    owned.reserve(issues.size());
    for (KV_Issue*& issue : issues)
    {
        if (issue != nullptr)
            owned.emplace_back(issue);
        issue = nullptr;
    }
    issues.clear();
    if (owned.empty())
        return;

    // Which newcomers stay: the first of each GUID, unless the project holds it.
    auto guidOf = [](const std::unique_ptr<KV_Issue>& issue) { return issue->GetGuidBuffer(); };
    std::vector<std::size_t> byGuid(owned.size());
    for (std::size_t i = 0; i < byGuid.size(); ++i)
        byGuid[i] = i;
    // A stable sort keeps input order among equal GUIDs, so the first of each GUID wins: input B,
    // A, B2 (B2 repeating B's GUID) sorts to A, B, B2 and keeps A and B.
    std::stable_sort(byGuid.begin(), byGuid.end(), [&](std::size_t left, std::size_t right) {
        return CompareKeys(guidOf(owned[left]), guidOf(owned[right])) < 0;
    });
    std::vector<bool> kept(owned.size(), false);
    for (std::size_t i = 0; i < byGuid.size(); ++i)
    {
        const wchar_t* guid = guidOf(owned[byGuid[i]]);
        unsigned orderPosition = 0;
        kept[byGuid[i]] = (i == 0 || CompareKeys(guidOf(owned[byGuid[i - 1]]), guid) != 0) &&
                          !FindIssueOrderIndexInternal(guid, orderPosition);
    }

    // Positions in list order; the index entries in GUID order, merged into the index.
    const std::size_t first = m_issues.size();
    // Kept issues get positions after the existing ones in input order: with 5 issues present, B
    // becomes 5 and A becomes 6.
    std::vector<std::size_t> positionOf(owned.size(), 0);
    std::size_t next = first;
    for (std::size_t i = 0; i < owned.size(); ++i)
        if (kept[i])
            positionOf[i] = next++;

    // The new list is built as a copy, so the project stays unchanged until the swaps below.
    std::vector<KV_Issue*> issueList;
    issueList.reserve(next);
    issueList.assign(m_issues.begin(), m_issues.end());
    for (std::size_t i = 0; i < owned.size(); ++i)
        if (kept[i])
            issueList.push_back(owned[i].get());

    std::vector<std::uint32_t> added;
    added.reserve(next - first);
    // Walking byGuid yields the new positions already in GUID order (6, 5 in the example), as
    // std::merge needs.
    for (std::size_t index : byGuid)
        if (kept[index])
            added.push_back(static_cast<std::uint32_t>(positionOf[index]));
    std::vector<std::uint32_t> guidOrder(m_orderedIssueIndices.size() + added.size());
    // Builds a comparator from a key getter; it reads issueList so that the new positions resolve
    // to the new issues.
    const auto keyOrder = [&issueList](auto key) {
        return [&issueList, key](std::uint32_t left, std::uint32_t right) {
            return CompareKeys(key(issueList[left]), key(issueList[right])) < 0;
        };
    };
    const auto guidKey = [](const KV_Issue* issue) { return issue->GetGuidBuffer(); };
    const auto clientIdKey = [](const KV_Issue* issue) { return issue->GetClientIssueIdBuffer(); };
    // Both inputs are sorted by GUID, so one merge gives the full index.
    std::merge(m_orderedIssueIndices.begin(), m_orderedIssueIndices.end(), added.begin(), added.end(),
               guidOrder.begin(), keyOrder(guidKey));

    // Client issue ids: the first holder of an id is indexed, as AddIssue does.
    std::vector<std::uint32_t> clientAdded;
    // Only kept issues with a non-empty client issue id are candidates.
    for (std::size_t position = first; position < next; ++position)
        if (*issueList[position]->GetClientIssueIdBuffer() != L'\0')
            clientAdded.push_back(static_cast<std::uint32_t>(position));
    std::stable_sort(clientAdded.begin(), clientAdded.end(), keyOrder(clientIdKey));
    std::vector<std::uint32_t> clientKept;
    clientKept.reserve(clientAdded.size());
    for (std::size_t i = 0; i < clientAdded.size(); ++i)
    {
        const wchar_t* id = clientIdKey(issueList[clientAdded[i]]);
        unsigned place = 0;
        // An id already indexed, or repeated among the newcomers, keeps its first holder; later
        // holders stay in the list but out of the client-id index.
        if ((i == 0 || CompareKeys(clientIdKey(issueList[clientAdded[i - 1]]), id) != 0) &&
            !FindIssueIndexForClientIssueIdInternal(id, place))
            clientKept.push_back(clientAdded[i]);
    }
    std::vector<std::uint32_t> clientOrder(m_issueOrderByClientIssueId.size() + clientKept.size());
    std::merge(m_issueOrderByClientIssueId.begin(), m_issueOrderByClientIssueId.end(), clientKept.begin(),
               clientKept.end(), clientOrder.begin(), keyOrder(clientIdKey));

    // Nothing below throws: the project takes the issues and the indices at once.
    m_issues.swap(issueList);
    m_orderedIssueIndices.swap(guidOrder);
    m_issueOrderByClientIssueId.swap(clientOrder);
    // Ownership of the kept issues passes to the project; the rest are freed with owned.
    for (std::size_t i = 0; i < owned.size(); ++i)
        if (kept[i])
            owned[i].release();
}

KV_Issue* KV_Project::CreateIssue()
{
    // Rights and the active state are checked before the issue is built; a number is given only in
    // offline or BCF import/export mode.
    TryOperationAllowed(KV_Operation::ProjectCreateIssue);
    RefuseUnlessActive(m_active);
    return EnterAndNumber(new KV_Issue(this, std::wstring(), false), NumbersNewIssues(false));
}

KV_Issue* KV_Project::CreateIssue(const std::wstring& guid)
{
    TryOperationAllowed(KV_Operation::ProjectCreateIssue);
    std::wstring prepared = guid;
    // The GUID is normalised by PrepareGuid before the duplicate check, and a duplicate throws
    // before the active check.
    if (!KV_Helper::PrepareGuid(prepared))
        throw KV_Exception(KV_ErrorCode::InvalidGuid, ERROR_MSG_InvalidIssueGuid, 0);
    unsigned orderPosition = 0;
    if (FindIssueOrderIndexInternal(prepared.c_str(), orderPosition))
        throw KV_Exception(KV_ErrorCode::GuidAlreadyPresent, L"This project already contains an issue with this guid", 0);
    RefuseUnlessActive(m_active);
    return EnterAndNumber(new KV_Issue(this, prepared, false), NumbersNewIssues(false));
}

KV_Issue* KV_Project::CreateImportIssue()
{
    // Import issues are allowed in BCF import/export and CSV import modes, but only BCF
    // import/export numbers them.
    if (m_operatingMode != KV_OperatingMode::BcfImportExport && m_operatingMode != KV_OperatingMode::CsvImport)
        throw KV_Exception(KV_ErrorCode::OperationDenied, L"It is only allowed to create an import issue on a BCF/CSV import/export project.", 0);
    TryOperationAllowed(KV_Operation::ProjectCreateIssue);
    RefuseUnlessActive(m_active);
    return EnterAndNumber(new KV_Issue(this, std::wstring(), true), NumbersNewIssues(true));
}

KV_Issue* KV_Project::CreateExportIssue(const std::wstring& guid)
{
    if (m_operatingMode != KV_OperatingMode::BcfImportExport)
        throw KV_Exception(KV_ErrorCode::OperationDenied, L"It is only allowed to create an export issue on a BCF import/export project.", 0);
    // Goes through the normal GUID path, then turns off local storage for the issue.
    KV_Issue* issue = CreateIssue(guid);
    issue->DisableLocalStorage();
    return issue;
}

KV_Issue* KV_Project::CreateFileIssue(const std::wstring& guid)
{
    if (m_operatingMode != KV_OperatingMode::OfflineFile)
        throw KV_Exception(KV_ErrorCode::OperationDenied, L"It is only allowed to load a file issue on an offline project.", 0);
    TryOperationAllowed(KV_Operation::ProjectCreateIssue);
    // A blank GUID is allowed here and passed on empty; a non-empty one must pass PrepareGuid.
    std::wstring prepared = Trim(guid);
    if (!prepared.empty() && !KV_Helper::PrepareGuid(prepared))
        throw KV_Exception(KV_ErrorCode::InvalidGuid, ERROR_MSG_InvalidIssueGuid, 0);
    RefuseUnlessActive(m_active);
    std::unique_ptr<KV_Issue> issue(new KV_Issue(this, prepared, false));
    // The issue is only appended to the list, with no entry in either sorted index; the unique_ptr
    // frees it if push_back throws.
    m_issues.push_back(issue.get());
    return issue.release();
}

bool KV_Project::NumbersNewIssues(bool importIssue) const
{
    const KV_ProjectManager* manager = GetProjectManager();
    // Without a manager new issues are never numbered.
    if (manager == nullptr)
        return false;
    if (importIssue)
        return manager->IsBcfImportExportMode();
    return manager->IsOfflineMode() || manager->IsBcfImportExportMode();
}

KV_Issue* KV_Project::EnterAndNumber(KV_Issue* issue, bool number)
{
    const std::size_t before = m_issues.size();
    // AddIssue frees the issue itself when its GUID is taken, so only the size change tells the
    // outcome.
    AddIssue(issue);
    // Only a GUID clash with an issue of the list leaves it as it was.
    if (m_issues.size() == before)
        throw KV_Exception(KV_ErrorCode::GuidAlreadyPresent, L"This project already contains an issue with this guid", 0);
    KV_Issue* entered = m_issues.back();
    if (number)
    {
        try
        {
            // Example: with m_maxIssueIndex 41 the new issue gets number 42.
            entered->SetIndex(m_maxIssueIndex + 1);
        }
        catch (...)
        {
            // A new issue either is complete or is not there at all.
            RemoveIssue(static_cast<unsigned>(m_issues.size() - 1));
            throw;
        }
    }
    return entered;
}

// ---------------------------------------------------------------- removing

bool KV_Project::CanRemoveIssueByIndex(unsigned index) const
{
    // An out-of-range index throws instead of returning false.
    if (index >= m_issues.size())
        throw KV_Exception(KV_ErrorCode::OutOfRange, L"Index out of range", 0);
    const KV_Issue* issue = m_issues[index];
    if (!issue->IsOperationAllowed(KV_Operation::IssueRemove, nullptr))
        return false;
    const KV_ProjectManager* manager = GetProjectManager();
    // In online mode a published issue cannot be removed, even with the remove right.
    if (manager != nullptr && manager->IsOnlineMode() && issue->IsPublished())
        return false;
    return true;
}

void KV_Project::RemoveIssueByIndex(unsigned index)
{
    if (!CanRemoveIssueByIndex(index))
    {
        // The message tells a published issue apart from a missing right.
        if (m_issues[index]->IsPublished())
            throw KV_Exception(KV_ErrorCode::OperationDenied, ERROR_MSG_OperationDeniedPublishedIssue, 0);
        throw KV_Exception(KV_ErrorCode::OperationDenied, ERROR_MSG_OperationDenied, 0);
    }
    // The project's worker thread may still be sending this issue.
    if (m_issues[index]->IsPublishActive())
        throw KV_Exception(KV_ErrorCode::OperationDenied, ERROR_MSG_PublishActive, 0);
    RemoveIssue(index);
}

void KV_Project::RemoveIssue(unsigned index)
{
    if (index >= m_issues.size())
        throw KV_Exception(KV_ErrorCode::OutOfRange, L"Index out of range", 0);
    KV_Issue* issue = m_issues[index];
    const int64_t number = issue->GetIndex();
    // The number was read first because the issue is deleted here, before the indices are updated.
    m_issues.erase(m_issues.begin() + index);
    delete issue;
    // Only removing the holder of the largest number needs the full rescan, which also resets the
    // ceiling.
    if (number == m_maxIssueIndex)
        SetMaxIssueIndex();
    // Both indices drop the removed position and shift higher ones down: [2, 0, 3, 1] without 1
    // becomes [1, 0, 2].
    UpdateOrderedIndices(m_orderedIssueIndices, index);
    UpdateOrderedIndices(m_issueOrderByClientIssueId, index);
}

void KV_Project::ClearIssues(std::vector<KV_Issue*>& issues)
{
    // Deletes every issue in the given vector and empties it; m_issues is not touched.
    for (KV_Issue* issue : issues)
        delete issue;
    issues.clear();
}

int64_t KV_Project::LargestIssueNumber() const
{
    // The last issue need not carry the largest number (numbers can be set freely offline),
    // and an issue without a number must not count.
    int64_t largest = 0;
    for (const KV_Issue* issue : m_issues)
    {
        const int64_t number = issue->GetIndex();
        // Numbers of zero or below never count, so a project with none returns 0.
        if (number != NO_NUMBER && number > largest)
            largest = number;
    }
    return largest;
}

// ---------------------------------------------------------------- GUID lookups

bool KV_Project::HasIssue(const std::wstring& guid) const
{
    unsigned orderPosition = 0;
    // Lower-cased before the search, unlike GetIssueByGuid.
    return FindIssueOrderIndexInternal(ToLower(guid).c_str(), orderPosition);
}

KV_Issue* KV_Project::GetIssueByGuid(const std::wstring& guid) const
{
    unsigned position = 0;
    // The key is searched as given, and the stored GUID must then match it exactly, because the
    // search compares only 36 characters.
    if (FindIssueInternal(guid, position) && m_issues[position]->GetGuid() == guid)
        return m_issues[position];
    throw KV_Exception(KV_ErrorCode::NotFound, L"Guid not found", 0);
}

KV_Issue* KV_Project::FetchIssueByGuid(const std::wstring& guid)
{
    const std::wstring lowered = ToLower(guid);
    unsigned position = 0;
    // A local hit avoids the service; otherwise the service is asked to fetch the issue into this
    // project and the search is repeated.
    if (FindIssueInternal(lowered, position))
        return m_issues[position];
    try
    {
        const KV_ProjectManager* manager = GetProjectManager();
        if (KV_IBcfDataService* service = manager != nullptr ? manager->GetService() : nullptr)
            service->FetchIssue(this, lowered);
    }
    catch (...)
    {
        // Whatever went wrong, the issue is not there.
    }
    if (FindIssueInternal(lowered, position))
        return m_issues[position];
    throw KV_Exception(KV_ErrorCode::NotFound, L"Guid not found", 0);
}

unsigned KV_Project::GetIssueIndexByGuid(const std::wstring& guid) const
{
    unsigned position = 0;
    // Returns the position in m_issues, not the slot in the sorted index.
    if (!FindIssueInternal(ToLower(guid), position))
        throw KV_Exception(KV_ErrorCode::NotFound, L"Guid not found", 0);
    return position;
}

bool KV_Project::FindIssueInternal(const std::wstring& guid, unsigned& position) const
{
    position = 0;
    return FindIssueIndex(guid.c_str(), position);
}

bool KV_Project::FindIssueIndex(const wchar_t* guid, unsigned& position) const
{
    unsigned orderPosition = 0;
    if (!FindIssueOrderIndexInternal(guid, orderPosition))
        return false;
    // Turns the index slot into the issue's position in m_issues.
    position = m_orderedIssueIndices[orderPosition];
    return true;
}

bool KV_Project::FindIssueOrderIndexInternal(const wchar_t* guid, unsigned& orderPosition) const
{
    orderPosition = 0;
    // A null key or an empty index is a miss with place 0.
    if (guid == nullptr || m_orderedIssueIndices.empty())
        return false;
    return SearchSorted(
        m_orderedIssueIndices, guid, [this](std::uint32_t issue) { return m_issues[issue]->GetGuidBuffer(); },
        orderPosition);
}

// ---------------------------------------------------------------- index maintenance

bool KV_Project::AddIssueIndex(unsigned position)
{
    if (position >= m_issues.size())
        throw KV_Exception(KV_ErrorCode::OutOfRange, L"Index out of range", 0);
    unsigned orderPosition = 0;
    if (FindIssueOrderIndexInternal(m_issues[position]->GetGuidBuffer(), orderPosition))
        return false;
    // Returns false, changing nothing, when the GUID is already indexed.
    m_orderedIssueIndices.insert(m_orderedIssueIndices.begin() + orderPosition, position);
    return true;
}

void KV_Project::ResortIssue(unsigned orderPosition)
{
    if (orderPosition >= m_orderedIssueIndices.size())
        throw KV_Exception(KV_ErrorCode::OutOfRange, L"Index out of range", 0);
    // The entry is taken out before searching, so it cannot be found as its own duplicate.
    const uint32_t position = m_orderedIssueIndices[orderPosition];
    m_orderedIssueIndices.erase(m_orderedIssueIndices.begin() + orderPosition);
    unsigned place = 0;
    const bool taken = FindIssueOrderIndexInternal(m_issues[position]->GetGuidBuffer(), place);
    // The entry goes back in either way, so the index keeps covering every issue.
    m_orderedIssueIndices.insert(m_orderedIssueIndices.begin() + place, position);
    if (taken)
        throw KV_Exception(KV_ErrorCode::GuidAlreadyPresent, L"This project already contains an issue with this guid", 0);
}

bool KV_Project::AddIssueIndexForClientIssueIds(unsigned position)
{
    if (position >= m_issues.size())
        throw KV_Exception(KV_ErrorCode::OutOfRange, L"Index out of range", 0);
    unsigned place = 0;
    // An id already present keeps its first holder; the result is true either way.
    if (!FindIssueIndexForClientIssueIdInternal(m_issues[position]->GetClientIssueIdBuffer(), place))
        m_issueOrderByClientIssueId.insert(m_issueOrderByClientIssueId.begin() + place, position);
    return true;
}

void KV_Project::RemoveIssueIndexForClientIssueIds(unsigned position)
{
    // Removes every entry for that position without shifting the others, unlike
    // UpdateOrderedIndices.
    m_issueOrderByClientIssueId.erase(
        std::remove(m_issueOrderByClientIssueId.begin(), m_issueOrderByClientIssueId.end(), position),
        m_issueOrderByClientIssueId.end());
}

void KV_Project::UpdateOrderedIndices(std::vector<uint32_t>& positions, unsigned removedPosition) const
{
    std::vector<uint32_t> adjusted;
    adjusted.reserve(positions.size());
    for (uint32_t position : positions)
    {
        if (position == removedPosition)
            continue;
        adjusted.push_back(position > removedPosition ? position - 1 : position);
    }
    positions.swap(adjusted);
}

void KV_Project::ReworkIndices(unsigned& count, unsigned* positions, unsigned removedPosition) const
{
    if (positions == nullptr)
        return;
    // In-place compaction of a raw array with its count: {4, 2, 7} without 4 becomes {2, 6} with
    // count 2.
    unsigned kept = 0;
    for (unsigned i = 0; i < count; ++i)
    {
        if (positions[i] == removedPosition)
            continue;
        positions[kept++] = positions[i] > removedPosition ? positions[i] - 1 : positions[i];
    }
    count = kept;
}

// ---------------------------------------------------------------- client issue ids

void KV_Project::FetchIssuesForClientIssueIds(const std::vector<std::wstring>& ids)
{
    // An empty request does not reach the service, and without a service nothing is fetched.
    if (ids.empty())
        return;
    const KV_ProjectManager* manager = GetProjectManager();
    if (KV_IBcfDataService* service = manager != nullptr ? manager->GetService() : nullptr)
        service->FetchIssuesForClientIssueIds(ids, this);
}

int KV_Project::FindIssueByClientIssueId(const std::wstring& id, unsigned long& position) const
{
    // Returns 1 with the position of a visible issue, 2 when the id is only among the invisible
    // ids (position stays ULONG_MAX), and 0 when it is unknown; the id is lower-cased first.
    position = ULONG_MAX;
    const std::wstring lowered = ToLower(id);
    unsigned found = 0;
    if (FindIssueIndexForClientIssueId(lowered.c_str(), found))
    {
        position = found;
        return 1;
    }
    if (FindIndexForInvisibleClientIssueIdInternal(lowered.c_str(), found))
        return 2;
    return 0;
}

bool KV_Project::FindIssueIndexForClientIssueId(const wchar_t* id, unsigned& position) const
{
    unsigned orderPosition = 0;
    if (!FindIssueIndexForClientIssueIdInternal(id, orderPosition))
        return false;
    position = m_issueOrderByClientIssueId[orderPosition];
    return true;
}

bool KV_Project::FindIssueIndexForClientIssueIdInternal(const wchar_t* id, unsigned& orderPosition) const
{
    if (id == nullptr)
    {
        orderPosition = 0;
        return false;
    }
    return SearchSorted(
        m_issueOrderByClientIssueId, id,
        [this](std::uint32_t issue) { return m_issues[issue]->GetClientIssueIdBuffer(); }, orderPosition);
}

bool KV_Project::FindIndexForInvisibleClientIssueIdInternal(const wchar_t* id, unsigned& orderPosition) const
{
    if (id == nullptr)
    {
        orderPosition = 0;
        return false;
    }
    // Searches m_invisibleClientIssueIdOrder, whose entries are slots into
    // m_invisibleClientIssueIds.
    return SearchSorted(
        m_invisibleClientIssueIdOrder, id,
        [this](std::size_t entry) { return m_invisibleClientIssueIds[entry].c_str(); }, orderPosition);
}

// ---------------------------------------------------------------- issue numbers

int64_t KV_Project::GetMaxIssueIndex() const { return m_maxIssueIndex; }

void KV_Project::SetMaxIssueIndex()
{
    // Recomputed from the list; the ceiling is reset to the same value, which can lower it.
    m_maxIssueIndex = LargestIssueNumber();
    m_issueNumberCeiling = m_maxIssueIndex;
}

void KV_Project::CheckAndSetMaxIndex(int64_t number)
{
    // The maximum only rises here; the ceiling follows through NoteIssueNumber.
    if (m_maxIssueIndex < number)
        m_maxIssueIndex = number;
    NoteIssueNumber(number);
}

void KV_Project::NoteIssueNumber(int64_t number)
{
    if (number == NO_NUMBER)
        return;
    int64_t ceiling = m_issueNumberCeiling.load();
    // compare_exchange_weak reloads ceiling on failure, so the loop ends once the ceiling is at
    // least number, even with concurrent callers; spurious failures just retry.
    while (number > ceiling && !m_issueNumberCeiling.compare_exchange_weak(ceiling, number))
    {
    }
}

bool KV_Project::IsIssueIndexUsed(int64_t number) const
{
    // A number above the ceiling cannot belong to any issue, so the scan is skipped; NO_NUMBER is
    // always scanned.
    if (number != NO_NUMBER && number > m_issueNumberCeiling)
        return false;
    for (const KV_Issue* issue : m_issues)
        if (issue->GetIndex() == number)
            return true;
    return false;
}

// ---------------------------------------------------------------- comments and viewpoints

void KV_Project::RetainCommentGuid(const std::wstring& guid)
{
    std::lock_guard<std::recursive_mutex> lock(dataMutex);
    // A reference count per comment GUID: each Retain needs a matching Release.
    ++m_commentGuidHolders[guid];
}

void KV_Project::ReleaseCommentGuid(const std::wstring& guid)
{
    std::lock_guard<std::recursive_mutex> lock(dataMutex);
    const auto found = m_commentGuidHolders.find(guid);
    // Releasing an unknown GUID does nothing; the entry is erased when its count reaches zero.
    if (found != m_commentGuidHolders.end() && --found->second == 0)
        m_commentGuidHolders.erase(found);
}

bool KV_Project::IsCommentGuidRetained(const std::wstring& guid) const
{
    std::lock_guard<std::recursive_mutex> lock(dataMutex);
    return m_commentGuidHolders.count(guid) != 0;
}

// Positions come back as 0 for a miss.
bool KV_Project::FindCommentInternal(const std::wstring& guid, unsigned& issuePosition,
                                     unsigned& commentPosition) const
{
    issuePosition = 0;
    commentPosition = 0;
    // Linear scan: the first issue whose comments hold the GUID wins, and commentPosition is the
    // comment's place in that issue.
    for (unsigned i = 0; i < m_issues.size(); ++i)
        if (m_issues[i]->FindCommentInternal(guid, commentPosition))
        {
            issuePosition = i;
            return true;
        }
    commentPosition = 0;
    return false;
}

bool KV_Project::FindViewPointInternal(const std::wstring& guid, unsigned& issuePosition,
                                       unsigned& viewPointPosition) const
{
    issuePosition = 0;
    viewPointPosition = 0;
    // Same scan as FindCommentInternal, over viewpoints.
    for (unsigned i = 0; i < m_issues.size(); ++i)
        if (m_issues[i]->FindViewPointInternal(guid, viewPointPosition))
        {
            issuePosition = i;
            return true;
        }
    viewPointPosition = 0;
    return false;
}

// ---------------------------------------------------------------- publishing

bool KV_Project::Publish() { return Publish(false); }

bool KV_Project::Publish(bool all)
{
    // The value lists may have changed on the server since the last refresh.
    FetchExtensionsForPublish();
    // If TryOperationAllowed throws, no issue is sent and no message is cleared.
    TryOperationAllowed(KV_Operation::ProjectPublish);
    // Earlier messages are deactivated, not removed, so HasActiveError reflects only this publish.
    ClearErrors();

    // Only issues with changes are sent; all=true ignores the per-issue inclusion flag.
    auto selected = [all](const KV_Issue* issue) { return (all || issue->IsIncludedInPublish()) && issue->HasChanges(); };
    unsigned total = 0;
    for (const KV_Issue* issue : m_issues)
        if (selected(issue))
            ++total;

    unsigned published = 0;
    unsigned errors = 0;
    bool result = true;
    bool stop = false;
    KV_MessageCode stopCode = MessageInfo;
    std::wstring stopText;
    for (KV_Issue* issue : m_issues)
    {
        if (!selected(issue))
            continue;
        ++published;
        // After a stopping error the remaining selected issues are not sent, but each gets the
        // same error and is counted in errors.
        if (stop)
        {
            issue->AddError(stopCode, stopText);
            ++errors;
            result = false;
            SetProgress(1, published, total, errors);
            continue;
        }
        SetProgress(1, published, total, errors);
        PublishIssue(issue);
        if (!issue->HasActiveError())
            continue;
        const KV_MessageCode code = issue->GetActiveError()->GetCode();
        result = false;
        ++errors;
        // Connection, access and inactive-project errors stop the run; other errors are counted
        // and publishing goes on.
        if (code == MessageConnectionProblem || code == MessageAccessDenied || code == MessageProjectNotActive)
        {
            stopCode = code;
            stopText = code == MessageConnectionProblem ? ERROR_MSG_ConnectionProblem
                       : code == MessageAccessDenied    ? ERROR_MSG_Authentication
                                                        : ERROR_MSG_ProjectNotActive;
            AddError(stopCode, stopText);
            stop = true;
            // Progress jumps to the end at once.
            published = total;
        }
        SetProgress(1, published, total, errors);
    }
    // Phase 1 covers sending; phase 2 marks the end.
    SetProgress(2, total, total, errors);
    // What the publish changed on the server (new values, rights) comes back.
    FetchExtensionsForPublish();
    return result;
}

void KV_Project::FetchExtensionsForPublish()
{
    KV_ProjectManager* manager = GetProjectManager();
    KV_IBcfDataService* service = manager != nullptr ? manager->GetService() : nullptr;
    if (service == nullptr)
        return;
    try
    {
        // Only KV_Exception is caught; any other exception leaves Publish.
        service->GetProjectEnumerations(this);
    }
    catch (const KV_Exception&)
    {
        // Publishing goes on with the lists it has.
    }
}

void KV_Project::PublishIssue(KV_Issue* issue)
{
    // Runs on the project's worker and waits; a refused publish right throws.
    issue->Publish();
}

bool KV_Project::PublishProject(bool projectOnly)
{
    // The project itself has nothing the server takes; only its issues are sent.
    if (projectOnly)
        return false;
    // Publishes every changed issue, ignoring the inclusion flags.
    return Publish(true);
}

void KV_Project::FinalizePublish(KV_ServerOperationStatus, const std::wstring&, int64_t) {}

void KV_Project::SetProgress(unsigned phase, unsigned step, unsigned total, unsigned errors)
{
    m_progressPhase = phase;
    m_progressStep = step;
    m_progressTotal = total;
    m_progressErrors = errors;
}

void KV_Project::GetProgress(unsigned& phase, unsigned& step, unsigned& total, unsigned& errors) const
{
    phase = m_progressPhase;
    step = m_progressStep;
    total = m_progressTotal;
    errors = m_progressErrors;
}

// ---------------------------------------------------------------- messages

void KV_Project::AddError(KV_MessageCode code, const std::wstring& text)
{
    // Held by unique_ptr until the list takes it, so a failed push_back frees the message.
    std::unique_ptr<KV_Message> message(new KV_Message(GetProjectManager(), code, text));
    m_messages.push_back(message.get());
    message.release();
}

void KV_Project::AddMessage(const std::wstring& text) { AddError(MessageInfo, text); }

void KV_Project::ClearErrors() const
{
    for (KV_Message* message : m_messages)
        message->Deactivate();
}

unsigned KV_Project::GetNumberOfMessages() const { return static_cast<unsigned>(m_messages.size()); }

KV_Message* KV_Project::GetMessageByIndex(unsigned index) const
{
    if (index >= m_messages.size())
        throw KV_Exception(KV_ErrorCode::OutOfRange, L"Index out of range", 0);
    return m_messages[index];
}

bool KV_Project::HasActiveError() const { return GetActiveErrorIndex() != NO_POSITION; }

unsigned KV_Project::GetActiveErrorIndex() const
{
    // Searched from the end, so the newest active message is the active error.
    for (std::size_t i = m_messages.size(); i > 0; --i)
        if (m_messages[i - 1]->IsActive())
            return static_cast<unsigned>(i - 1);
    return NO_POSITION;
}

KV_Message* KV_Project::GetActiveError() const
{
    const unsigned index = GetActiveErrorIndex();
    // Throws instead of returning null when no message is active.
    if (index == NO_POSITION)
        throw KV_Exception(KV_ErrorCode::NotSet, L"No active error", 0);
    return m_messages[index];
}

// ---------------------------------------------------------------- archive reading hooks

void KV_Project::ExecutePreParseImportLogic() {}
void KV_Project::ExecutePostParseImportLogic() {}
void KV_Project::ExecutePostParseCommonLogic() {}

} // namespace Korvalith_internal
