// The project's value lists: reading by index, lookups, additions, removal
// with renumbering of the issues, and the field map.
#include "KV_Project.h"

#include <mutex>

#include "KV_Area.h"
#include "KV_Enumeration.h"
#include "KV_ErrorMessages.h"
#include "KV_Exception.h"
#include "KV_Field.h"
#include "KV_HelperFunctions.h"
#include "KV_Issue.h"
#include "KV_Milestone.h"
#include "KV_User.h"

namespace Korvalith_internal {

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

// The shared bounds check for the by-index reads. An index at or past the size throws OutOfRange,
// for example index 3 on a list of 3.
KV_Enumeration* EntryAt(const KV_Project::EnumList& list, unsigned index)
{
    if (index >= list.size())
        throw KV_Exception(KV_ErrorCode::OutOfRange, L"Index out of range", 0);
    return list[index];
}

KV_Area* AreaAt(const KV_Project::EnumList& list, unsigned index)
{
    // Yields nullptr when the entry is not a KV_Area; callers such as
    // GetAreaResponsibleUserByIndex test for that.
    return dynamic_cast<KV_Area*>(EntryAt(list, index));
}

KV_Milestone* MilestoneAt(const KV_Project::EnumList& list, unsigned index)
{
    // Yields nullptr for an entry that is not a KV_Milestone, and the deadline getters then return
    // an empty text or 0.
    return dynamic_cast<KV_Milestone*>(EntryAt(list, index));
}

unsigned Count(const KV_Project::EnumList& list)
{
    return static_cast<unsigned>(list.size());
}

// Appends and indexes the entry; called right after the look-up that missed it.
unsigned Append(KV_EnumerationIndex& index, KV_Project::EnumList& list, KV_Enumeration* entry)
{
    // push_back comes first and then Appended, so the index knows the new last entry before any
    // later lookup. The return is the new position, for example 5 for a list that held 5 entries.
    list.push_back(entry);
    index.Appended(list);
    return static_cast<unsigned>(list.size() - 1);
}

bool IsCustomField(KV_FieldId id)
{
    // Field ids 11 to 14 inclusive count as custom. GetModifiableFieldById uses this to record
    // that the client read one.
    const int number = static_cast<int>(id);
    return number >= 11 && number <= 14;
}

} // namespace

KV_EnumerationIndex& KV_Project::IndexOf(const EnumList& list) const
{
    // Indices are kept per list and keyed by the list's address, so each member list has its own.
    // A list looked up for the first time gets its index created here, which is why this const
    // method changes m_listIndices.
    return m_listIndices[&list];
}

template <class Result>
Result KV_Project::ReadEntry(const EnumList& list, unsigned index, Result (KV_Enumeration::*get)() const) const
{
    // The getter comes in as a member pointer, so one function serves every Label, Value,
    // StringValue and Active read. It takes the lock, lets EntryAt check the index, then runs the
    // getter on the entry. Example: GetIssueStatusLabelByIndex(2) calls GetLabel on the third
    // status.
    Lock lock(dataMutex);
    return (EntryAt(list, index)->*get)();
}

// --- statuses

unsigned KV_Project::GetNumberOfIssueStatuses() const
{
    Lock lock(dataMutex);
    // A count and a later read agree only while no other thread adds or removes entries in
    // between, since each takes the lock on its own.
    return Count(m_issueStatuses);
}

std::wstring KV_Project::GetIssueStatusLabelByIndex(unsigned index) const
{
    return ReadEntry(m_issueStatuses, index, &KV_Enumeration::GetLabel);
}

unsigned KV_Project::GetIssueStatusValueByIndex(unsigned index) const
{
    return ReadEntry(m_issueStatuses, index, &KV_Enumeration::GetValue);
}

bool KV_Project::GetIssueStatusActiveByIndex(unsigned index) const
{
    return ReadEntry(m_issueStatuses, index, &KV_Enumeration::IsActive);
}

// --- priorities

unsigned KV_Project::GetNumberOfIssuePriorities() const
{
    Lock lock(dataMutex);
    return Count(m_issuePriorities);
}

KV_Enumeration* KV_Project::GetIssuePriorityByIndex(unsigned index) const
{
    Lock lock(dataMutex);
    // The pointer stays owned by the project and is valid until the entry is removed or the lists
    // are cleared.
    return EntryAt(m_issuePriorities, index);
}

std::wstring KV_Project::GetIssuePriorityLabelByIndex(unsigned index) const
{
    return ReadEntry(m_issuePriorities, index, &KV_Enumeration::GetLabel);
}

unsigned KV_Project::GetIssuePriorityValueByIndex(unsigned index) const
{
    return ReadEntry(m_issuePriorities, index, &KV_Enumeration::GetValue);
}

bool KV_Project::GetIssuePriorityActiveByIndex(unsigned index) const
{
    return ReadEntry(m_issuePriorities, index, &KV_Enumeration::IsActive);
}

// --- labels

unsigned KV_Project::GetNumberOfIssueLabels() const
{
    Lock lock(dataMutex);
    return Count(m_issueLabels);
}

KV_Enumeration* KV_Project::GetIssueLabelByIndex(unsigned index) const
{
    Lock lock(dataMutex);
    return EntryAt(m_issueLabels, index);
}

std::wstring KV_Project::GetIssueLabelLabelByIndex(unsigned index) const
{
    return ReadEntry(m_issueLabels, index, &KV_Enumeration::GetLabel);
}

unsigned KV_Project::GetIssueLabelValueByIndex(unsigned index) const
{
    return ReadEntry(m_issueLabels, index, &KV_Enumeration::GetValue);
}

bool KV_Project::GetIssueLabelActiveByIndex(unsigned index) const
{
    return ReadEntry(m_issueLabels, index, &KV_Enumeration::IsActive);
}

// --- types

unsigned KV_Project::GetNumberOfIssueTypes() const
{
    Lock lock(dataMutex);
    return Count(m_issueTypes);
}

KV_Enumeration* KV_Project::GetIssueTypeByIndex(unsigned index) const
{
    Lock lock(dataMutex);
    return EntryAt(m_issueTypes, index);
}

std::wstring KV_Project::GetIssueTypeLabelByIndex(unsigned index) const
{
    return ReadEntry(m_issueTypes, index, &KV_Enumeration::GetLabel);
}

unsigned KV_Project::GetIssueTypeValueByIndex(unsigned index) const
{
    return ReadEntry(m_issueTypes, index, &KV_Enumeration::GetValue);
}

bool KV_Project::GetIssueTypeActiveByIndex(unsigned index) const
{
    return ReadEntry(m_issueTypes, index, &KV_Enumeration::IsActive);
}

// --- visibilities

unsigned KV_Project::GetNumberOfIssueVisibilities() const
{
    Lock lock(dataMutex);
    return Count(m_issueVisibilities);
}

KV_Enumeration* KV_Project::GetIssueVisibilityByIndex(unsigned index) const
{
    Lock lock(dataMutex);
    return EntryAt(m_issueVisibilities, index);
}

std::wstring KV_Project::GetIssueVisibilityLabelByIndex(unsigned index) const
{
    return ReadEntry(m_issueVisibilities, index, &KV_Enumeration::GetLabel);
}

unsigned KV_Project::GetIssueVisibilityValueByIndex(unsigned index) const
{
    return ReadEntry(m_issueVisibilities, index, &KV_Enumeration::GetValue);
}

std::wstring KV_Project::GetIssueVisibilityStringValueByIndex(unsigned index) const
{
    return ReadEntry(m_issueVisibilities, index, &KV_Enumeration::GetStringValue);
}

bool KV_Project::GetIssueVisibilityActiveByIndex(unsigned index) const
{
    return ReadEntry(m_issueVisibilities, index, &KV_Enumeration::IsActive);
}

// --- projection types

unsigned KV_Project::GetNumberOfProjectionTypes() const
{
    Lock lock(dataMutex);
    return Count(m_projectionTypes);
}

std::wstring KV_Project::GetProjectionTypeLabelByIndex(unsigned index) const
{
    return ReadEntry(m_projectionTypes, index, &KV_Enumeration::GetLabel);
}

unsigned KV_Project::GetProjectionTypeValueByIndex(unsigned index) const
{
    return ReadEntry(m_projectionTypes, index, &KV_Enumeration::GetValue);
}

// --- favourites sets

unsigned KV_Project::GetNumberOfFavoritesSets() const
{
    Lock lock(dataMutex);
    return Count(m_favoritesSets);
}

KV_Enumeration* KV_Project::GetFavoritesSetByIndex(unsigned index) const
{
    Lock lock(dataMutex);
    return EntryAt(m_favoritesSets, index);
}

std::wstring KV_Project::GetFavoritesSetLabelByIndex(unsigned index) const
{
    return ReadEntry(m_favoritesSets, index, &KV_Enumeration::GetLabel);
}

unsigned KV_Project::GetFavoritesSetValueByIndex(unsigned index) const
{
    return ReadEntry(m_favoritesSets, index, &KV_Enumeration::GetValue);
}

bool KV_Project::GetFavoritesSetActiveByIndex(unsigned index) const
{
    return ReadEntry(m_favoritesSets, index, &KV_Enumeration::IsActive);
}

// --- areas

unsigned KV_Project::GetNumberOfAreas() const
{
    Lock lock(dataMutex);
    return Count(m_areas);
}

KV_Area* KV_Project::GetAreaByIndex(unsigned index) const
{
    Lock lock(dataMutex);
    // Returns nullptr when the entry at a valid index is not a KV_Area.
    return AreaAt(m_areas, index);
}

std::wstring KV_Project::GetAreaLabelByIndex(unsigned index) const
{
    return ReadEntry(m_areas, index, &KV_Enumeration::GetLabel);
}

unsigned KV_Project::GetAreaValueByIndex(unsigned index) const
{
    return ReadEntry(m_areas, index, &KV_Enumeration::GetValue);
}

std::wstring KV_Project::GetAreaStringValueByIndex(unsigned index) const
{
    return ReadEntry(m_areas, index, &KV_Enumeration::GetStringValue);
}

bool KV_Project::GetAreaActiveByIndex(unsigned index) const
{
    return ReadEntry(m_areas, index, &KV_Enumeration::IsActive);
}

KV_User* KV_Project::GetAreaResponsibleUserByIndex(unsigned index) const
{
    Lock lock(dataMutex);
    // Throws NotSet both when the entry is not an area and when the area has no responsible user.
    // HasAreaResponsibleUserByIndex answers the same question without throwing.
    const KV_Area* area = AreaAt(m_areas, index);
    KV_User* user = area ? area->GetResponsibleUser() : nullptr;
    if (!user)
        throw KV_Exception(KV_ErrorCode::NotSet, L"Responsible user is not set", 0);
    return user;
}

unsigned KV_Project::GetAreaResponsibleUserIndexByIndex(unsigned index) const
{
    Lock lock(dataMutex);
    // The user's index is found again by GUID, so duplicate GUIDs resolve as in
    // GetUserIndexByInternalGuid. A GUID that is not in the team throws NotTeamMember.
    return GetUserIndexByInternalGuid(GetAreaResponsibleUserByIndex(index)->GetGuid());
}

bool KV_Project::HasAreaResponsibleUserByIndex(unsigned index) const
{
    Lock lock(dataMutex);
    const KV_Area* area = AreaAt(m_areas, index);
    return area && area->GetResponsibleUser();
}

// --- milestones

unsigned KV_Project::GetNumberOfMilestones() const
{
    Lock lock(dataMutex);
    return Count(m_milestones);
}

KV_Milestone* KV_Project::GetMilestoneByIndex(unsigned index) const
{
    Lock lock(dataMutex);
    // Returns nullptr when the entry at a valid index is not a KV_Milestone.
    return MilestoneAt(m_milestones, index);
}

std::wstring KV_Project::GetMilestoneLabelByIndex(unsigned index) const
{
    return ReadEntry(m_milestones, index, &KV_Enumeration::GetLabel);
}

unsigned KV_Project::GetMilestoneValueByIndex(unsigned index) const
{
    return ReadEntry(m_milestones, index, &KV_Enumeration::GetValue);
}

std::wstring KV_Project::GetMilestoneStringValueByIndex(unsigned index) const
{
    return ReadEntry(m_milestones, index, &KV_Enumeration::GetStringValue);
}

bool KV_Project::GetMilestoneActiveByIndex(unsigned index) const
{
    return ReadEntry(m_milestones, index, &KV_Enumeration::IsActive);
}

std::wstring KV_Project::GetMilestoneDeadlineByIndex(unsigned index) const
{
    Lock lock(dataMutex);
    const KV_Milestone* milestone = MilestoneAt(m_milestones, index);
    // An entry that is not a milestone gives an empty text rather than an exception; an index out
    // of range still throws.
    return milestone ? milestone->GetCompletionDate() : std::wstring();
}

uint64_t KV_Project::GetEpochMilestoneDeadlineByIndex(unsigned index) const
{
    Lock lock(dataMutex);
    const KV_Milestone* milestone = MilestoneAt(m_milestones, index);
    // Likewise gives 0 for an entry that is not a milestone.
    return milestone ? milestone->GetEpochCompletionDate() : 0;
}

// --- default indices

unsigned KV_Project::GetDefaultIssueStatusIndex() const
{
    // The default indices are returned as stored, without the lock or a range check against their
    // lists.
    return m_defaultStatusIndex;
}

unsigned KV_Project::GetDefaultIssueTypeIndex() const
{
    return m_defaultTypeIndex;
}

unsigned KV_Project::GetDefaultIssuePriorityIndex() const
{
    return m_defaultPriorityIndex;
}

unsigned KV_Project::GetDefaultIssueVisibilityIndex() const
{
    return m_defaultVisibilityIndex;
}

unsigned KV_Project::GetDefaultProjectionTypeIndex() const
{
    return m_defaultProjectionTypeIndex;
}

// --- index lookups

namespace {

bool FindLabel(KV_EnumerationIndex& index, const KV_Project::EnumList& list, const std::wstring& label,
               unsigned& position)
{
    // The label is lower-cased before the Label key lookup, so "Open" and "OPEN" search the same
    // key. String values below are passed unchanged.
    return index.Find(list, KV_EnumerationIndex::Label, ToLower(label), position);
}

bool FindValue(KV_EnumerationIndex& index, const KV_Project::EnumList& list, unsigned value, unsigned& position)
{
    // Value lookups go through the index's own FindValue rather than a text key.
    return index.FindValue(list, value, position);
}

bool FindStringValue(KV_EnumerationIndex& index, const KV_Project::EnumList& list, const std::wstring& text,
                     unsigned& position)
{
    return index.Find(list, KV_EnumerationIndex::StringValue, text, position);
}

// The lookups share their failure texts; the caller holds the project's lock.
unsigned IndexByLabel(KV_EnumerationIndex& index, const KV_Project::EnumList& list, const std::wstring& label)
{
    unsigned position = 0;
    // Each label lookup fails with NotFound and the same text, whichever list was searched.
    if (!FindLabel(index, list, label, position))
        throw KV_Exception(KV_ErrorCode::NotFound, L"Label not found", 0);
    return position;
}

unsigned IndexByValue(KV_EnumerationIndex& index, const KV_Project::EnumList& list, unsigned value, KV_ErrorCode code,
                      const wchar_t* text)
{
    // The caller chooses the failure code and text: the issue lists and their kin use NotFound,
    // while areas and milestones use General.
    unsigned position = 0;
    if (!FindValue(index, list, value, position))
        throw KV_Exception(code, text, 0);
    return position;
}

const wchar_t* const VALUE_NOT_FOUND = L"Value not found";
const wchar_t* const GENERAL_ERROR = L"General error";

} // namespace

unsigned KV_Project::GetIssueStatusIndex(const std::wstring& label) const
{
    Lock lock(dataMutex);
    return IndexByLabel(IndexOf(m_issueStatuses), m_issueStatuses, label);
}

unsigned KV_Project::GetIssuePriorityIndex(const std::wstring& label) const
{
    Lock lock(dataMutex);
    return IndexByLabel(IndexOf(m_issuePriorities), m_issuePriorities, label);
}

unsigned KV_Project::GetIssueTypeIndex(const std::wstring& label) const
{
    Lock lock(dataMutex);
    return IndexByLabel(IndexOf(m_issueTypes), m_issueTypes, label);
}

unsigned KV_Project::GetIssueVisibilityIndex(const std::wstring& label) const
{
    Lock lock(dataMutex);
    return IndexByLabel(IndexOf(m_issueVisibilities), m_issueVisibilities, label);
}

unsigned KV_Project::GetProjectionTypeIndex(const std::wstring& label) const
{
    Lock lock(dataMutex);
    return IndexByLabel(IndexOf(m_projectionTypes), m_projectionTypes, label);
}

unsigned KV_Project::GetIssueLabelIndex(const std::wstring& label) const
{
    Lock lock(dataMutex);
    return IndexByLabel(IndexOf(m_issueLabels), m_issueLabels, label);
}

unsigned KV_Project::GetFavoritesSetIndex(const std::wstring& label) const
{
    Lock lock(dataMutex);
    return IndexByLabel(IndexOf(m_favoritesSets), m_favoritesSets, label);
}

unsigned KV_Project::GetIssueStatusIndex(unsigned value) const
{
    Lock lock(dataMutex);
    return IndexByValue(IndexOf(m_issueStatuses), m_issueStatuses, value, KV_ErrorCode::NotFound, VALUE_NOT_FOUND);
}

unsigned KV_Project::GetIssuePriorityIndex(unsigned value) const
{
    Lock lock(dataMutex);
    return IndexByValue(IndexOf(m_issuePriorities), m_issuePriorities, value, KV_ErrorCode::NotFound, VALUE_NOT_FOUND);
}

unsigned KV_Project::GetIssueTypeIndex(unsigned value) const
{
    Lock lock(dataMutex);
    return IndexByValue(IndexOf(m_issueTypes), m_issueTypes, value, KV_ErrorCode::NotFound, VALUE_NOT_FOUND);
}

unsigned KV_Project::GetIssueVisibilityIndex(unsigned value) const
{
    Lock lock(dataMutex);
    return IndexByValue(IndexOf(m_issueVisibilities), m_issueVisibilities, value, KV_ErrorCode::NotFound,
                        VALUE_NOT_FOUND);
}

unsigned KV_Project::GetProjectionTypeIndex(unsigned value) const
{
    Lock lock(dataMutex);
    return IndexByValue(IndexOf(m_projectionTypes), m_projectionTypes, value, KV_ErrorCode::NotFound, VALUE_NOT_FOUND);
}

unsigned KV_Project::GetIssueLabelIndex(unsigned value) const
{
    Lock lock(dataMutex);
    return IndexByValue(IndexOf(m_issueLabels), m_issueLabels, value, KV_ErrorCode::NotFound, VALUE_NOT_FOUND);
}

unsigned KV_Project::GetFavoritesSetIndex(unsigned value) const
{
    Lock lock(dataMutex);
    return IndexByValue(IndexOf(m_favoritesSets), m_favoritesSets, value, KV_ErrorCode::NotFound, VALUE_NOT_FOUND);
}

unsigned KV_Project::GetAreaIndex(unsigned value) const
{
    Lock lock(dataMutex);
    return IndexByValue(IndexOf(m_areas), m_areas, value, KV_ErrorCode::General, GENERAL_ERROR);
}

unsigned KV_Project::GetMilestoneIndex(unsigned value) const
{
    Lock lock(dataMutex);
    return IndexByValue(IndexOf(m_milestones), m_milestones, value, KV_ErrorCode::General, GENERAL_ERROR);
}

unsigned KV_Project::GetMilestoneIndex(const std::wstring& stringValue) const
{
    Lock lock(dataMutex);
    unsigned index = 0;
    // Milestones can also be found by string value; a miss throws General, like the value lookup.
    if (!FindStringValue(IndexOf(m_milestones), m_milestones, stringValue, index))
        throw KV_Exception(KV_ErrorCode::General, GENERAL_ERROR, 0);
    return index;
}

// --- additions
// Several merge workers may add entries at once; every addition runs under the
// project's data lock, so a lookup and the append that follows it are one step.

unsigned KV_Project::RetrieveEnumIndexByLabel(EnumList& list, const std::wstring& label, unsigned value, bool active)
{
    Lock lock(dataMutex);
    // Trims, looks up by label, then by value unless it is NO_VALUE, and appends a plain entry
    // only when both miss. Example: with [Open=1], AddIssueStatus(1, "Opened") returns 0 and
    // neither adds nor renames; AddIssueStatus(NO_VALUE, "Closed") appends at 1.
    const std::wstring text = Trim(label);
    KV_EnumerationIndex& lookup = IndexOf(list);
    unsigned index = 0;
    if (FindLabel(lookup, list, text, index))
        return index;
    if (value != KV_Enumeration::NO_VALUE && FindValue(lookup, list, value, index))
        return index;
    return Append(lookup, list, new KV_Enumeration(text, value, active));
}

unsigned KV_Project::RetrieveEnumIndexByValue(EnumList& list, const std::wstring& text)
{
    Lock lock(dataMutex);
    // Matches on string value only. A miss appends an inactive entry whose label and string value
    // are both the trimmed text.
    const std::wstring trimmed = Trim(text);
    KV_EnumerationIndex& lookup = IndexOf(list);
    unsigned index = 0;
    if (FindStringValue(lookup, list, trimmed, index))
        return index;
    return Append(lookup, list, new KV_Enumeration(trimmed, trimmed, false));
}

unsigned KV_Project::AddIssueStatus(unsigned value, const std::wstring& label, bool active)
{
    // An existing entry found by label or value is returned as it is, with its active flag
    // untouched.
    return RetrieveEnumIndexByLabel(m_issueStatuses, label, value, active);
}

unsigned KV_Project::AddIssueType(unsigned value, const std::wstring& label, bool active)
{
    return RetrieveEnumIndexByLabel(m_issueTypes, label, value, active);
}

unsigned KV_Project::AddIssueLabel(unsigned value, const std::wstring& label, bool active)
{
    return RetrieveEnumIndexByLabel(m_issueLabels, label, value, active);
}

unsigned KV_Project::AddIssuePriority(unsigned value, const std::wstring& label, bool active)
{
    return RetrieveEnumIndexByLabel(m_issuePriorities, label, value, active);
}

unsigned KV_Project::AddIssueVisibility(unsigned value, const std::wstring& label, bool active)
{
    return RetrieveEnumIndexByLabel(m_issueVisibilities, label, value, active);
}

unsigned KV_Project::AddIssueStatus(const std::wstring& text)
{
    // The text-only adders match by string value, as RetrieveEnumIndexByValue does.
    return RetrieveEnumIndexByValue(m_issueStatuses, text);
}

unsigned KV_Project::AddIssueType(const std::wstring& text)
{
    return RetrieveEnumIndexByValue(m_issueTypes, text);
}

unsigned KV_Project::AddIssueLabel(const std::wstring& text)
{
    return RetrieveEnumIndexByValue(m_issueLabels, text);
}

unsigned KV_Project::AddIssuePriority(const std::wstring& text)
{
    return RetrieveEnumIndexByValue(m_issuePriorities, text);
}

unsigned KV_Project::AddIssueVisibility(const std::wstring& text)
{
    return RetrieveEnumIndexByValue(m_issueVisibilities, text);
}

namespace {

// Label match, else a new entry; values are not compared.
unsigned AddByLabelOnly(KV_EnumerationIndex& lookup, KV_Project::EnumList& list, unsigned value,
                        const std::wstring& label, bool active)
{
    // Used for projection types and favourites sets, where two entries may carry the same value as
    // long as their labels differ.
    const std::wstring text = Trim(label);
    unsigned index = 0;
    if (FindLabel(lookup, list, text, index))
        return index;
    return Append(lookup, list, new KV_Enumeration(text, value, active));
}

// Label match, else refuse a value another entry has, else a new entry.
template <class MakeEntry>
unsigned AddWithValueCheck(KV_EnumerationIndex& lookup, KV_Project::EnumList& list, unsigned value,
                           const std::wstring& label, MakeEntry makeEntry)
{
    // Used for milestones and areas. A new label with a value already taken throws ValueExists
    // instead of returning the other entry. makeEntry runs only when appending, and it gets the
    // trimmed label.
    const std::wstring text = Trim(label);
    unsigned index = 0;
    if (FindLabel(lookup, list, text, index))
        return index;
    if (value != KV_Enumeration::NO_VALUE && FindValue(lookup, list, value, index))
        throw KV_Exception(KV_ErrorCode::ValueExists, L"Value already exists", 0);
    return Append(lookup, list, makeEntry(text));
}

} // namespace

unsigned KV_Project::AddProjectionType(unsigned value, const std::wstring& label, bool active)
{
    Lock lock(dataMutex);
    return AddByLabelOnly(IndexOf(m_projectionTypes), m_projectionTypes, value, label, active);
}

unsigned KV_Project::AddFavoritesSet(unsigned value, const std::wstring& label, bool active)
{
    Lock lock(dataMutex);
    return AddByLabelOnly(IndexOf(m_favoritesSets), m_favoritesSets, value, label, active);
}

unsigned KV_Project::AddMilestone(unsigned value, const std::wstring& label, bool active)
{
    Lock lock(dataMutex);
    // The lambda captures value, active and this by reference; it runs within this call, while
    // they are still alive.
    return AddWithValueCheck(IndexOf(m_milestones), m_milestones, value, label, [&](const std::wstring& text) {
        return new KV_Milestone(this, text, value, active);
    });
}

unsigned KV_Project::AddMilestone(unsigned value, const std::wstring& label)
{
    // Milestones added without a flag are active.
    return AddMilestone(value, label, true);
}

unsigned KV_Project::AddArea(unsigned value, const std::wstring& label, bool active)
{
    Lock lock(dataMutex);
    return AddWithValueCheck(IndexOf(m_areas), m_areas, value, label,
                             [&](const std::wstring& text) { return new KV_Area(text, value, active); });
}

unsigned KV_Project::AddMilestone(const std::wstring& text)
{
    Lock lock(dataMutex);
    const std::wstring trimmed = Trim(text);
    KV_EnumerationIndex& lookup = IndexOf(m_milestones);
    unsigned index = 0;
    // A stage the list already names is that entry, also when the server's
    // plain list gave it no string value of its own.
    if (FindStringValue(lookup, m_milestones, trimmed, index) || FindLabel(lookup, m_milestones, trimmed, index))
        return index;
    // The new milestone is inactive, with the trimmed text as both its label and its string value.
    return Append(lookup, m_milestones, new KV_Milestone(this, trimmed, trimmed, false));
}

unsigned KV_Project::AddArea(const std::wstring& text)
{
    Lock lock(dataMutex);
    const std::wstring trimmed = Trim(text);
    KV_EnumerationIndex& lookup = IndexOf(m_areas);
    unsigned index = 0;
    // Areas match on string value only, unlike milestones, which also try the label.
    if (FindStringValue(lookup, m_areas, trimmed, index))
        return index;
    // The string value keeps the text as the server sent it.
    return Append(lookup, m_areas, new KV_Area(trimmed, text, false));
}

// --- removal and maintenance

void KV_Project::RemoveEnumByIndex(EnumList& list, unsigned index)
{
    Lock lock(dataMutex);
    if (index >= list.size())
        throw KV_Exception(KV_ErrorCode::OutOfRange, L"Index out of range", 0);
    // The entry is erased and then deleted, and every later entry moves down by one. This is why
    // the milestone and area removals renumber the issues.
    KV_Enumeration* entry = list[index];
    list.erase(list.begin() + index);
    delete entry;
}

void KV_Project::RemoveMilestoneByIndex(unsigned index)
{
    // Removal comes first, then renumbering of the issues. Example: removing milestone 2 of 5
    // turns issue references 3 and 4 into 2 and 3. IsMilestoneInUse tells beforehand whether any
    // issue still refers to the index.
    RemoveEnumByIndex(m_milestones, index);
    RelinkMilestone(index);
}

void KV_Project::RemoveAreaByIndex(unsigned index)
{
    // The same for areas, through RelinkArea.
    RemoveEnumByIndex(m_areas, index);
    RelinkArea(index);
}

void KV_Project::RelinkMilestone(unsigned index)
{
    for (KV_Issue* issue : m_issues)
    {
        const unsigned milestone = issue->GetMilestone();
        // Only references above the removed index change; lower ones still point at the same
        // entry.
        if (milestone > index)
            issue->SetMilestone(milestone - 1);
    }
}

void KV_Project::RelinkArea(unsigned index)
{
    for (KV_Issue* issue : m_issues)
    {
        const unsigned area = issue->GetArea();
        if (area > index)
            issue->SetArea(area - 1);
    }
}

bool KV_Project::IsMilestoneInUse(unsigned index) const
{
    // A linear scan over all issues that returns true as soon as one refers to the index.
    for (const KV_Issue* issue : m_issues)
        if (issue->GetMilestone() == index)
            return true;
    return false;
}

bool KV_Project::IsAreaInUse(unsigned index) const
{
    for (const KV_Issue* issue : m_issues)
        if (issue->GetArea() == index)
            return true;
    return false;
}

void KV_Project::CleanupEnums()
{
    Lock lock(dataMutex);
    EnumList kept;
    // Keeps statuses with a value of 0 to 2, in their order, and deletes the rest. Example: values
    // [0, 1, 2, 5] leave [0, 1, 2]. The new list is built aside and swapped in.
    for (KV_Enumeration* status : m_issueStatuses)
    {
        if (status->GetValue() > 2)
            delete status;
        else
            kept.push_back(status);
    }
    m_issueStatuses.swap(kept);
}

void KV_Project::ClearEnumerationCollection(EnumList& list)
{
    Lock lock(dataMutex);
    // The list owns its entries, so each is deleted before the list is cleared.
    for (KV_Enumeration* entry : list)
        delete entry;
    list.clear();
}

void KV_Project::ClearEnumerationCollections()
{
    Lock lock(dataMutex);
    // Clears all nine value lists; the team, the issues and the fields are left alone.
    ClearEnumerationCollection(m_issueLabels);
    ClearEnumerationCollection(m_issuePriorities);
    ClearEnumerationCollection(m_issueStatuses);
    ClearEnumerationCollection(m_issueTypes);
    ClearEnumerationCollection(m_issueVisibilities);
    ClearEnumerationCollection(m_projectionTypes);
    ClearEnumerationCollection(m_areas);
    ClearEnumerationCollection(m_milestones);
    ClearEnumerationCollection(m_favoritesSets);
}

// --- fields

bool KV_Project::HasField(KV_FieldId id) const
{
    // A key whose field pointer is null still counts as present here, while the getters throw for
    // it.
    return m_fields.count(id) != 0;
}

const KV_Field* KV_Project::GetFieldById(KV_FieldId id)
{
    // Goes through the modifiable variant, so reading a custom field also sets the flag.
    return GetModifiableFieldById(id);
}

KV_Field* KV_Project::GetModifiableFieldById(KV_FieldId id)
{
    // The flag is set before the lookup, so even a failed lookup of a custom id marks custom
    // fields as retrieved.
    if (IsCustomField(id))
        m_customFieldsRetrievedByClient = true;
    return GetModifiableFieldByIdInternal(id);
}

const KV_Field* KV_Project::GetFieldByIdInternal(KV_FieldId id) const
{
    // The internal getters leave the flag alone, so code in the project can read custom fields
    // without setting it.
    return GetModifiableFieldByIdInternal(id);
}

KV_Field* KV_Project::GetModifiableFieldByIdInternal(KV_FieldId id) const
{
    const auto found = m_fields.find(id);
    // A missing id and a null field both throw OutOfRange with ERROR_MSG_FieldIdInvalid.
    if (found == m_fields.end() || !found->second)
        throw KV_Exception(KV_ErrorCode::OutOfRange, ERROR_MSG_FieldIdInvalid, 0);
    return found->second;
}

void KV_Project::ClearFields()
{
    // The map owns its fields, so each is deleted before clearing. The custom-field flag is kept.
    for (auto& field : m_fields)
        delete field.second;
    m_fields.clear();
}

bool KV_Project::AreCustomFieldsRetrievedByClient() const
{
    // Once a custom-field read has set the flag, nothing here resets it.
    return m_customFieldsRetrievedByClient;
}

bool KV_Project::IsUnassignedIssueAllowed() const
{
    return m_unassignedIssueAllowed;
}

} // namespace Korvalith_internal
