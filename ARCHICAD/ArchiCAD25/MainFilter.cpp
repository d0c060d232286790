/*
 * Keeps the add-on's issue filter, current users and favourites in one shared state, and turns
 * that state into text, exchange records and dialog items. Main's static members are references
 * bound to fields of theAddOnState, so any write through Main:: changes that shared state
 * directly. GenerateFilterDescription joins the active filter settings into a comma-separated
 * summary. GetFilterValues and SetFilterValues copy the palette's filter to and from an
 * IssueFilterValues record through tables of member pointers. The user list is refilled by
 * GetProjectUsers, and GUID lookups go through a lazily rebuilt index that Forget or ForgetCaches
 * marks stale.
 */
#include "Main.h"

#include "DroppedException.h"
#include "ACAPI.h"
#include "Core/Common/IssueFilterValues.h"
#include "KV_Exception.h"
#include "KV_Field.h"
#include "KV_FieldId.h"
#include "KV_HelperFunctions.h"
#include "KV_Issue.h"
#include "KV_Project.h"
#include "KV_ProjectManager.h"
#include "KV_TimeStamp.h"
#include "SortedPopup.h"
#include "TypeConv.h"

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <unordered_map>

using Korvalith_internal::KV_Enumeration;
using Korvalith_internal::KV_Exception;
using Korvalith_internal::KV_Field;
using Korvalith_internal::KV_FieldId;
using Korvalith_internal::KV_Issue;
using Korvalith_internal::KV_Operation;
using Korvalith_internal::KV_Project;
using Korvalith_internal::KV_ProjectManager;
using Korvalith_internal::KV_TimeStamp;
using Korvalith_internal::KV_User;
using Korvalith_internal::ToLower;

// File-scope aliases into the users section of theAddOnState; GetProjectUsers fills all four of
// them, and the GUID index reads refCurrentUsers.
std::vector<KV_User>& refCurrentUsers = theAddOnState.users.refCurrentUsers;
std::wstring& strCurrentUserEmail = theAddOnState.users.strCurrentUserEmail;
std::int32_t& CurrentUserIndex = theAddOnState.users.CurrentUserIndex;
std::wstring& CurrentUserGUID = theAddOnState.users.CurrentUserGUID;

// The live palette filter: reading or assigning any of these Main statics reads or writes
// theAddOnState.filter itself, not a copy.
bool& Main::bShowActive = theAddOnState.filter.bShowActive;
bool& Main::bShowResolved = theAddOnState.filter.bShowResolved;
bool& Main::bShowClosed = theAddOnState.filter.bShowClosed;
bool& Main::bHideInvisibleForAll = theAddOnState.filter.bHideInvisibleForAll;
bool& Main::bShowToApprove = theAddOnState.filter.bShowToApprove;
std::int32_t& Main::iFilterMilestoneIndex = theAddOnState.filter.iFilterMilestoneIndex;
std::int32_t& Main::iFilterLabelIndex = theAddOnState.filter.iFilterLabelIndex;
std::int32_t& Main::iFilterAreaIndex = theAddOnState.filter.iFilterAreaIndex;
std::int32_t& Main::iFilterTypeIndex = theAddOnState.filter.iFilterTypeIndex;
std::int32_t& Main::iFilterCustom1Index = theAddOnState.filter.iFilterCustom1Index;
std::int32_t& Main::iFilterCustom2Index = theAddOnState.filter.iFilterCustom2Index;
std::int32_t& Main::iFilterPriorityIndex = theAddOnState.filter.iFilterPriorityIndex;
GS::UniString& Main::usFilterAssignedToEmail = theAddOnState.filter.usFilterAssignedToEmail;
GS::UniString& Main::usFilterCreatedByEmail = theAddOnState.filter.usFilterCreatedByEmail;
std::int32_t& Main::iFilterDeadline = theAddOnState.filter.iFilterDeadline;
std::int32_t& Main::iFilterFavoriteIndex = theAddOnState.filter.iFilterFavoriteIndex;
bool& Main::bOnlineMode = theAddOnState.filter.bOnlineMode;

// The project's saved filter snapshot, written only by UpdateCurrentProjectInfo in this file, kept
// apart from the live filter fields above.
GS::UniString& Main::piCurrent_usService = theAddOnState.currentProject.piCurrent_usService;
GS::UniString& Main::piCurrent_usUsername = theAddOnState.currentProject.piCurrent_usUsername;
GS::UniString& Main::piCurrent_usProjectName = theAddOnState.currentProject.piCurrent_usProjectName;
GS::UniString& Main::piCurrent_usProjectGuid = theAddOnState.currentProject.piCurrent_usProjectGuid;
GS::UniString& Main::piCurrent_usRefreshToken = theAddOnState.currentProject.piCurrent_usRefreshToken;
bool& Main::piCurrent_bShowActive = theAddOnState.currentProject.piCurrent_bShowActive;
bool& Main::piCurrent_bShowResolved = theAddOnState.currentProject.piCurrent_bShowResolved;
bool& Main::piCurrent_bShowClosed = theAddOnState.currentProject.piCurrent_bShowClosed;
bool& Main::piCurrent_bHideInvisibleForAll = theAddOnState.currentProject.piCurrent_bHideInvisibleForAll;
bool& Main::piCurrent_bShowToApprove = theAddOnState.currentProject.piCurrent_bShowToApprove;
std::int32_t& Main::piCurrent_iMilestoneFilterIndex = theAddOnState.currentProject.piCurrent_iMilestoneFilterIndex;
std::int32_t& Main::piCurrent_iLabelFilterIndex = theAddOnState.currentProject.piCurrent_iLabelFilterIndex;
std::int32_t& Main::piCurrent_iAreaFilterIndex = theAddOnState.currentProject.piCurrent_iAreaFilterIndex;
std::int32_t& Main::piCurrent_iTypeFilterIndex = theAddOnState.currentProject.piCurrent_iTypeFilterIndex;
std::int32_t& Main::piCurrent_iCustom1FilterIndex = theAddOnState.currentProject.piCurrent_iCustom1FilterIndex;
std::int32_t& Main::piCurrent_iCustom2FilterIndex = theAddOnState.currentProject.piCurrent_iCustom2FilterIndex;
GS::UniString& Main::piCurrent_usAssignedToFilterEmail = theAddOnState.currentProject.piCurrent_usAssignedToFilterEmail;
GS::UniString& Main::piCurrent_usCreatedByFilterEmail = theAddOnState.currentProject.piCurrent_usCreatedByFilterEmail;
std::int32_t& Main::piCurrent_iPriorityFilterIndex = theAddOnState.currentProject.piCurrent_iPriorityFilterIndex;
std::int32_t& Main::piCurrent_iFavoritesFilterIndex = theAddOnState.currentProject.piCurrent_iFavoritesFilterIndex;
std::int32_t& Main::piCurrent_iDeadlineFilter = theAddOnState.currentProject.piCurrent_iDeadlineFilter;
GS::UniString& Main::m_sCurrentProjectGuid = theAddOnState.currentProject.m_sCurrentProjectGuid;
GS::UniString& Main::m_sCurrentSpace = theAddOnState.currentProject.m_sCurrentSpace;
GS::UniString& Main::m_sCurrentRefreshToken = theAddOnState.currentProject.m_sCurrentRefreshToken;
bool& Main::bSaveToProjectMRU = theAddOnState.currentProject.bSaveToProjectMRU;

// Editor options and zoom state bound the same way to theAddOnState.editor.
bool& Main::bSaveSelectedObjects = theAddOnState.editor.bSaveSelectedObjects;
bool& Main::useQuickZoom = theAddOnState.editor.useQuickZoom;
bool& Main::bRememberMe = theAddOnState.editor.bRememberMe;
GS::Array<API_Guid>& Main::IFCelemsZoomedTo = theAddOnState.editor.IFCelemsZoomedTo;
GS::Array<GS::UniString>& Main::vIfcGuids = theAddOnState.editor.vIfcGuids;
std::int32_t& Main::tPngFileTime = theAddOnState.editor.tPngFileTime;
GS::UniString& Main::sLastPictureLoaded = theAddOnState.editor.sLastPictureLoaded;

namespace {

// Icon resource number that AddTransparantIconsToPullDown puts on every pulldown item.
const short transparentIcon = 32362;
// Icons by red + 2 x yellow + 4 x green.
const std::array<short, 8> favoritesIcons = {-1, 32350, 32351, 32353, 32352, 32354, 32355, 32356};

// Shared set handed out by reference from GetPublishIssueProblems, so callers change the add-on
// state in place.
std::set<std::wstring>& publishIssueProblems = theAddOnState.palette.publishIssueProblems;

// Appends "label: 'value'" unless reading the value throws.
void AddLabelledPart(GS::UniString& summary, const char* labelKey, const std::function<std::wstring()>& value,
                     const GS::UniString& quote)
{
    // value() is called inside the try, so a lookup that throws KV_Exception drops only this part;
    // any other exception type still reaches the caller.
    try {
        const GS::UniString text = TypeConv::Wstring2UniString(value());
        Main::AddFilterInfo(summary, Main::GetText(labelKey), text, quote);
    } catch (const KV_Exception&) {
        // An unreadable value leaves its part out.
    }
}

// The custom select field's part; left out for a missing field or an index beyond its options.
void AddCustomFieldPart(GS::UniString& summary, KV_Project* project, KV_FieldId id, std::int32_t index,
                        const char* defaultLabelKey, const GS::UniString& quote)
{
    // A negative index means this custom filter is unset, so nothing is added.
    if (index < 0)
        return;
    try {
        const KV_Field* field = project->GetFieldById(id);
        // The bound check keeps GetOptionByIndex within the field's options; for example, index 3
        // with 3 options returns early.
        if (field == nullptr || static_cast<unsigned>(index) >= field->GetNumberOfOptions())
            return;
        GS::UniString label = TypeConv::Wstring2UniString(field->GetLabel());
        // A field with an empty label falls back to the localized default label key.
        if (label.IsEmpty())
            label = Main::GetText(defaultLabelKey);
        const KV_Enumeration* option = field->GetOptionByIndex(static_cast<unsigned>(index));
        if (option == nullptr)
            return;
        Main::AddFilterInfo(summary, label, TypeConv::Wstring2UniString(option->GetLabel()), quote);
    } catch (const KV_Exception&) {
        // A missing field leaves its part out.
    }
}

// "DD-MM-YYYY" in local time from the month-day-year text.
std::wstring DeadlineText(std::int32_t days)
{
    // Days are turned into microseconds for the timestamp: days × 86400 s × 1,000,000, so 1 day
    // becomes 86,400,000,000. Callers pass only positive day counts.
    const KV_TimeStamp stamp(nullptr, static_cast<std::uint64_t>(days) * 86400ULL * 1000000ULL);
    const std::wstring monthDayYear = stamp.GetValue(4);
    // Positions 0–1 hold the month, 3–4 the day and 6–9 the year, so a text in MM-DD-YYYY form is
    // reordered to DD-MM-YYYY.
    return monthDayYear.substr(3, 2) + L"-" + monthDayYear.substr(0, 2) + L"-" + monthDayYear.substr(6, 4);
}

using FilterValues = Korvalith::IssueFilter::IssueFilterValues;

// A member of the palette filter beside the record's accessors of the same field: each pair is written once.
template <typename Member, typename Value, typename Argument>
struct FilterField
{
    // Address of the Main static that holds the palette's value for this field.
    Member* member;
    // Getter on the record, used by SetFilterValues to copy into the member.
    Value (FilterValues::*get)() const;
    // Setter on the record, used by GetFilterValues; the email entries take a const reference, so
    // Argument can differ from Value.
    void (FilterValues::*set)(Argument);
};

// Status flags copied both ways one to one; a new flag needs only a new row here to be carried by
// both GetFilterValues and SetFilterValues.
const FilterField<bool, bool, bool> flagFields[] = {
    {&Main::bShowActive, &FilterValues::IsShowActive, &FilterValues::SetShowActive},
    {&Main::bShowResolved, &FilterValues::IsShowResolved, &FilterValues::SetShowResolved},
    {&Main::bShowClosed, &FilterValues::IsShowClosed, &FilterValues::SetShowClosed},
    {&Main::bHideInvisibleForAll, &FilterValues::IsHideInvisibleForAll, &FilterValues::SetHideInvisibleForAll},
    {&Main::bShowToApprove, &FilterValues::IsShowToApprove, &FilterValues::SetShowToApprove},
};

// Popup indices, where -1 means unfiltered; they are copied unchanged in both directions.
const FilterField<std::int32_t, int, int> indexFields[] = {
    {&Main::iFilterMilestoneIndex, &FilterValues::GetMilestoneIndex, &FilterValues::SetMilestoneIndex},
    {&Main::iFilterLabelIndex, &FilterValues::GetLabelIndex, &FilterValues::SetLabelIndex},
    {&Main::iFilterAreaIndex, &FilterValues::GetAreaIndex, &FilterValues::SetAreaIndex},
    {&Main::iFilterTypeIndex, &FilterValues::GetTypeIndex, &FilterValues::SetTypeIndex},
    {&Main::iFilterCustom1Index, &FilterValues::GetCustom1Index, &FilterValues::SetCustom1Index},
    {&Main::iFilterCustom2Index, &FilterValues::GetCustom2Index, &FilterValues::SetCustom2Index},
    {&Main::iFilterPriorityIndex, &FilterValues::GetPriorityIndex, &FilterValues::SetPriorityIndex},
};

// Email filters, which change between GS::UniString and std::wstring on each copy.
const FilterField<GS::UniString, std::wstring, const std::wstring&> emailFields[] = {
    {&Main::usFilterAssignedToEmail, &FilterValues::GetAssignedToEmail, &FilterValues::SetAssignedToEmail},
    {&Main::usFilterCreatedByEmail, &FilterValues::GetCreatedByEmail, &FilterValues::SetCreatedByEmail},
};

// refCurrentUsers by GUID: the first position of each. Built on first use after
// the cache was refilled (Forget); the users' watch and the cache's storage tell
// when the cache was changed in place.
class CurrentUsersIndex
{
public:
    // Rebuilds before looking up when the index was never built or was forgotten, when the
    // vector's size changed, when its storage moved after a reallocation, or when the shared
    // counter's revision differs from the one seen at the last build. Returns false and leaves
    // position untouched for an unknown GUID.
    bool Find(const std::wstring& guid, unsigned& position)
    {
        if (!m_built || m_size != refCurrentUsers.size() || m_storage != refCurrentUsers.data()
            || m_revision != m_watch->load(std::memory_order_acquire))
            Build();
        const auto found = m_positions.find(guid);
        if (found == m_positions.end())
            return false;
        position = found->second;
        return true;
    }
    // Only marks the index stale; the rebuild is deferred to the next Find.
    void Forget() { m_built = false; }

private:
    // Maps each GUID to its position and records size, storage pointer and revision, which are the
    // values that Find compares before it trusts the map.
    void Build()
    {
        m_positions.clear();
        m_positions.reserve(refCurrentUsers.size());
        for (unsigned position = 0; position < refCurrentUsers.size(); ++position)
        {
            // Each user is handed the same counter object, so the revision compared in Find is the
            // one these users share.
            refCurrentUsers[position].SetWatch(m_watch);
            // emplace keeps the first position of a GUID.
            m_positions.emplace(refCurrentUsers[position].GetGuid(), position);
        }
        m_size = refCurrentUsers.size();
        m_storage = refCurrentUsers.data();
        // The revision is read after the watch is attached to every user, so the recorded value
        // matches the counter as it stands once the build ends.
        m_revision = m_watch->load(std::memory_order_acquire);
        m_built = true;
    }

    // GUID to position in refCurrentUsers; with duplicate GUIDs only the first position is kept.
    std::unordered_map<std::wstring, unsigned> m_positions;
    // Counter object shared with every user through SetWatch; its value is the revision that Find
    // compares.
    KV_Enumeration::Watch m_watch = std::make_shared<std::atomic<std::uint64_t>>(0);
    bool m_built = false;
    std::size_t m_size = 0;
    // The vector's data() at build time; a different pointer means the elements moved, so the
    // stored positions are re-derived.
    const KV_User* m_storage = nullptr;
    std::uint64_t m_revision = 0;
};

// The single index behind GetUsernameFromUserGUID and GetUserName(short); GetProjectUsers and
// ForgetCaches mark it stale.
CurrentUsersIndex currentUsersIndex;

} // namespace

KV_Project* Main::GetActiveProject()
{
    // The dynamic_cast yields nullptr when the manager's active project is not a KV_Project.
    return dynamic_cast<KV_Project*>(KV_ProjectManager::GetInstance()->GetActiveProject());
}

void Main::GetProjectUsers()
{
    // Rebuilds the user cache from the active project in index order; the index is forgotten right
    // after clearing, so no lookup uses old positions.
    KV_Project* project = Main::GetActiveProject();
    refCurrentUsers.clear();
    currentUsersIndex.Forget();
    // The stored email is lowercased once so each comparison lowers only the user's email;
    // matching is case-insensitive.
    strCurrentUserEmail = ToLower(strCurrentUserEmail);
    const unsigned count = project->GetNumberOfUsers();
    for (unsigned index = 0; index < count; ++index) {
        const KV_User* user = project->GetUserByIndex(index);
        refCurrentUsers.push_back(*user);
        // The loop runs on after a match, so with several matching users the last one sets the
        // index and GUID; with no match the earlier values stay.
        if (ToLower(user->GetEmail()) == strCurrentUserEmail) {
            CurrentUserIndex = static_cast<std::int32_t>(index);
            CurrentUserGUID = user->GetGuid();
        }
    }
}

GS::UniString Main::GetUserName(short index)
{
    // A negative index stands for "unassigned" and gets the localized text instead of a user.
    if (index < 0)
        return GetText("GUI_UNASSIGNED");
    // at() throws std::out_of_range past the cache's end; the name comes from the first cached
    // user with that GUID.
    return GetUsernameFromUserGUID(refCurrentUsers.at(static_cast<std::size_t>(index)).GetGuid());
}

GS::UniString Main::GetUsernameFromUserGUID(const std::wstring& guid)
{
    unsigned position = 0;
    // An unknown GUID gives an empty name rather than an error.
    if (!currentUsersIndex.Find(guid, position))
        return GS::UniString();
    return TypeConv::Wstring2UniString(refCurrentUsers[position].GetName());
}

std::wstring Main::ApproverGuid(const Korvalith_internal::KV_Approver& approver)
{
    // A stored GUID wins; with no GUID and no user the empty GUID is returned as is.
    if (!approver.guid.empty() || approver.user == nullptr)
        return approver.guid;
    return approver.user->GetGuid();
}

GS::UniString Main::GetUserNameFromIndex(KV_Project* project, unsigned index)
{
    // Every exception is logged and turned into an empty name, as is a null user.
    try {
        const KV_User* user = project->GetUserByIndex(index);
        return user != nullptr ? TypeConv::Wstring2UniString(user->GetName()) : GS::UniString();
    } catch (...) {
        LogDroppedException("Main::GetUserNameFromIndex");
        return GS::UniString();
    }
}

GS::UniString Main::GetUserName(KV_Project* project, const GS::UniString& email)
{
    // Resolves the email case-insensitively to an index, then reads the name at that index; no
    // match or any exception gives an empty string.
    try {
        unsigned index = 0;
        if (!GetUserIndexByEmail(project, email, index))
            return GS::UniString();
        return TypeConv::Wstring2UniString(project->GetUserByIndex(index)->GetName());
    } catch (...) {
        LogDroppedException("Main::GetUserName");
        return GS::UniString();
    }
}

bool Main::GetUserIndexByEmail(KV_Project* project, GS::UniString email, unsigned& index)
{
    // Only the first user whose lowercased email equals the wanted one is reported; on false,
    // index is left as the caller set it.
    const std::wstring wanted = ToLower(TypeConv::UniString2Wstring(email));
    const unsigned count = project->GetNumberOfUsers();
    for (unsigned at = 0; at < count; ++at) {
        if (ToLower(project->GetUserByIndex(at)->GetEmail()) == wanted) {
            index = at;
            return true;
        }
    }
    return false;
}

bool Main::UserNameIsValidEmail(const GS::UniString& text)
{
    // A text counts as an email when it holds an '@' and neither an apostrophe nor a semicolon:
    // "a@b" passes, "a;b@c" fails.
    const std::string narrow = TypeConv::String2Ansi(text);
    return narrow.find('@') != std::string::npos && narrow.find('\'') == std::string::npos &&
           narrow.find(';') == std::string::npos;
}

std::int32_t Main::EpochRoundToDays(std::int32_t seconds)
{
    // Truncates toward zero to a whole day: 90000 gives 90000 − 3600 = 86400, while −90000 gives
    // −90000 − (−3600) = −86400, because % keeps the dividend's sign.
    return seconds - seconds % 86400;
}

void Main::ResetFilters(bool value)
{
    // Clears the space and project GUID along with the filter; iFilterFavoriteIndex and
    // bOnlineMode are left unchanged.
    m_sCurrentSpace.Clear();
    m_sCurrentProjectGuid.Clear();
    // value true turns all five flags off and false turns them on; indices become -1 (unfiltered),
    // emails empty and the deadline 0 (none).
    bHideInvisibleForAll = bShowToApprove = bShowActive = bShowResolved = bShowClosed = !value;
    iFilterMilestoneIndex = iFilterLabelIndex = iFilterAreaIndex = iFilterTypeIndex = -1;
    iFilterCustom1Index = iFilterCustom2Index = iFilterPriorityIndex = -1;
    usFilterAssignedToEmail.Clear();
    usFilterCreatedByEmail.Clear();
    iFilterDeadline = 0;
}

void Main::UpdateCurrentProjectInfo()
{
    // Snapshots the live filter, including the favourites index and deadline, into the piCurrent_
    // fields one by one.
    piCurrent_bShowActive = bShowActive;
    piCurrent_bShowResolved = bShowResolved;
    piCurrent_bShowClosed = bShowClosed;
    piCurrent_bHideInvisibleForAll = bHideInvisibleForAll;
    piCurrent_bShowToApprove = bShowToApprove;
    piCurrent_iMilestoneFilterIndex = iFilterMilestoneIndex;
    piCurrent_iLabelFilterIndex = iFilterLabelIndex;
    piCurrent_iAreaFilterIndex = iFilterAreaIndex;
    piCurrent_iTypeFilterIndex = iFilterTypeIndex;
    piCurrent_iCustom1FilterIndex = iFilterCustom1Index;
    piCurrent_iCustom2FilterIndex = iFilterCustom2Index;
    piCurrent_usAssignedToFilterEmail = usFilterAssignedToEmail;
    piCurrent_usCreatedByFilterEmail = usFilterCreatedByEmail;
    piCurrent_iPriorityFilterIndex = iFilterPriorityIndex;
    piCurrent_iFavoritesFilterIndex = iFilterFavoriteIndex;
    piCurrent_iDeadlineFilter = iFilterDeadline;
}

void Main::AddFilterInfo(GS::UniString& summary, const GS::UniString& part)
{
    // The separator goes only between parts: "" + "Active" gives "Active", and a second part
    // "Closed" gives "Active, Closed".
    if (!summary.IsEmpty())
        summary += ", ";
    summary += part;
}

void Main::AddFilterInfo(GS::UniString& summary, const GS::UniString& label, const GS::UniString& value,
                         const GS::UniString& quote)
{
    AddFilterInfo(summary, label);
    // With a quote text q, a label Type and a value X, this yields "Type: qXq" after the
    // separator.
    summary += ": " + quote + value + quote;
}

GS::UniString Main::GetStatusString(KV_Issue* issue)
{
    const unsigned status = issue->GetStatus();
    // Status 1 maps to resolved, 2 to closed, and any other value to active.
    GS::UniString text = GetText(status == 1 ? "STATUS_RESOLVED" : status == 2 ? "STATUS_CLOSED" : "STATUS_ACTIVE");
    // Only resolved issues on which the user may approve or reject show their approval state;
    // approval values other than 0, 1 and 2 keep the resolved text.
    if (status == 1
        && (issue->IsOperationAllowed(KV_Operation::IssueApprove, nullptr)
            || issue->IsOperationAllowed(KV_Operation::IssueReject, nullptr)))
    {
        switch (issue->GetApprovalStatus()) {
            case 0: text = GetText("TEXT_LIST_MESSAGE_TO_APPROVE"); break;
            case 1: text = GetText("TEXT_LIST_MESSAGE_APPROVED"); break;
            case 2: text = GetText("TEXT_LIST_MESSAGE_DISAPPROVED"); break;
            default: break;
        }
    }
    return text;
}

GS::UniString Main::GetGlobalFilterInfo()
{
    // Feeds the live palette filter into the description; the argument order here has to follow
    // the parameter order, which puts area before milestone.
    return GenerateFilterDescription(Main::GetActiveProject(), bShowActive, bShowResolved, bShowClosed,
                                     bHideInvisibleForAll, bShowToApprove, iFilterAreaIndex, iFilterMilestoneIndex,
                                     iFilterLabelIndex, iFilterTypeIndex, iFilterCustom1Index, iFilterCustom2Index,
                                     usFilterAssignedToEmail, usFilterCreatedByEmail, iFilterPriorityIndex,
                                     iFilterDeadline, bOnlineMode);
}

GS::UniString Main::GenerateFilterDescription(KV_Project* project, bool showActive, bool showResolved,
                                              bool showClosed, bool hideInvisibleForAll, bool showToApprove,
                                              std::int32_t areaIndex, std::int32_t milestoneIndex,
                                              std::int32_t labelIndex, std::int32_t typeIndex,
                                              std::int32_t custom1Index, std::int32_t custom2Index,
                                              const GS::UniString& assignedToEmail,
                                              const GS::UniString& createdByEmail, std::int32_t priorityIndex,
                                              std::int32_t deadlineDays, bool online)
{
    // Offline, the summary is always the fixed "all issues" text, whatever the filter holds.
    if (!online)
        return GetText("TEXT_FILTERINFO_ALL_ISSUES");
    // No status selected counts as all three selected.
    if (!showActive && !showResolved && !showClosed)
        showActive = showResolved = showClosed = true;
    // The favourites index is read from the palette state, not from a parameter; sets 0, 1 and 2
    // replace the whole description with their own text.
    switch (iFilterFavoriteIndex) {
        case 2: return GetText("GUI_FILTER_GREEN_FAVORITES");
        case 1: return GetText("GUI_FILTER_YELLOW_FAVORITES");
        case 0: return GetText("GUI_FILTER_RED_FAVORITES");
        default: break;
    }
    const GS::UniString quote = GetText("TEXT_QUOTE");
    GS::UniString summary;
    // Status parts appear only for a partial selection; all three selected adds none.
    if (!(showActive && showResolved && showClosed)) {
        if (showActive)
            AddFilterInfo(summary, GetText("STATUS_ACTIVE"));
        if (showResolved)
            AddFilterInfo(summary, GetText("STATUS_RESOLVED"));
        if (showClosed)
            AddFilterInfo(summary, GetText("STATUS_CLOSED"));
    }
    // The visibility part is always present, so an online summary outside the favourites cases is
    // never empty.
    AddFilterInfo(summary, GetText(hideInvisibleForAll ? "TEXT_VISIBLE_FOR_ALL" : "TEXT_VISIBLE_FOR_YOU"));
    if (showToApprove)
        AddFilterInfo(summary, GetText("TEXT_LIST_MESSAGE_TO_APPROVE"));
    // Each lambda captures by reference and runs at once inside AddLabelledPart, so project and
    // the index are still live when it is called.
    if (typeIndex >= 0)
        AddLabelledPart(
            summary, "GUI_LBL_ISSUE_TYPE",
            [&] { return project->GetIssueTypeLabelByIndex(static_cast<unsigned>(typeIndex)); }, quote);
    if (priorityIndex >= 0)
        AddLabelledPart(
            summary, "GUI_LBL_ISSUE_PRIORITY",
            [&] { return project->GetIssuePriorityLabelByIndex(static_cast<unsigned>(priorityIndex)); }, quote);
    if (!assignedToEmail.IsEmpty()) {
        // The literal "Unassigned" is shown as is; any other email is resolved to a name, and an
        // unknown email adds nothing.
        const GS::UniString name =
            assignedToEmail == "Unassigned" ? assignedToEmail : GetUserName(project, assignedToEmail);
        if (!name.IsEmpty())
            AddFilterInfo(summary, GetText("GUI_LBL_ISSUE_ASSIGNED"), name, quote);
    }
    if (milestoneIndex >= 0)
        AddLabelledPart(
            summary, "GUI_LBL_ISSUE_MILESTONE",
            [&] { return project->GetMilestoneLabelByIndex(static_cast<unsigned>(milestoneIndex)); }, quote);
    if (areaIndex >= 0)
        AddLabelledPart(
            summary, "GUI_LBL_ISSUE_AREA",
            [&] { return project->GetAreaLabelByIndex(static_cast<unsigned>(areaIndex)); }, quote);
    if (!createdByEmail.IsEmpty()) {
        const GS::UniString name = GetUserName(project, createdByEmail);
        if (!name.IsEmpty())
            AddFilterInfo(summary, GetText("GUI_LBL_ISSUE_CREATOR"), name, quote);
    }
    if (labelIndex >= 0)
        AddLabelledPart(
            summary, "GUI_LBL_ISSUE_LABEL",
            [&] { return project->GetIssueLabelLabelByIndex(static_cast<unsigned>(labelIndex)); }, quote);
    // Zero or negative means no deadline filter.
    if (deadlineDays > 0)
        AddLabelledPart(
            summary, "GUI_LBL_ISSUE_DEADLINE", [&] { return DeadlineText(deadlineDays); }, quote);
    // Custom fields come last, after the built-in parts.
    AddCustomFieldPart(summary, project, KV_FieldId::CustomSelect1, custom1Index, "GUI_LBL_CUSTOM_ONE", quote);
    AddCustomFieldPart(summary, project, KV_FieldId::CustomSelect2, custom2Index, "GUI_LBL_CUSTOM_TWO", quote);
    return summary;
}

void Main::SetIssueSelectionFilter(bool assignedToMe, bool active, bool resolved, bool closed, bool toApprove)
{
    // As in the description, no selected status means all statuses.
    if (!active && !resolved && !closed)
        active = resolved = closed = true;
    // Issues waiting for approval are resolved issues.
    KV_ProjectManager::GetInstance()->SetIssueSelectionFilter(assignedToMe, active, resolved || toApprove, closed);
}

Korvalith::IssueFilter::IssueFilterValues Main::GetFilterValues()
{
    // Starts from a default record and fills it from the three tables, then handles the two fields
    // that need conversion.
    FilterValues values;
    for (const auto& field : flagFields)
        (values.*field.set)(*field.member);
    for (const auto& field : indexFields)
        (values.*field.set)(*field.member);
    for (const auto& field : emailFields)
        (values.*field.set)(TypeConv::UniString2Wstring(*field.member));
    // A negative deadline is stored as 0, the same as no deadline.
    values.SetDeadline(iFilterDeadline > 0 ? static_cast<unsigned>(iFilterDeadline) : 0U);
    // The palette's -1 (no favourites) is the record's 0xFFFFFFFF.
    values.SetFavoriteSet(static_cast<unsigned>(iFilterFavoriteIndex));
    return values;
}

void Main::SetFilterValues(const Korvalith::IssueFilter::IssueFilterValues& values)
{
    // Inverse of GetFilterValues: each table entry is copied from the record into its palette
    // member.
    for (const auto& field : flagFields)
        *field.member = (values.*field.get)();
    for (const auto& field : indexFields)
        *field.member = (values.*field.get)();
    for (const auto& field : emailFields)
        *field.member = TypeConv::Wstring2UniString((values.*field.get)());
    iFilterDeadline = static_cast<std::int32_t>(values.GetDeadline());
    // 0xFFFFFFFF read back converts to -1, so "no favourites" survives a round trip through the
    // record.
    iFilterFavoriteIndex = static_cast<std::int32_t>(values.GetFavoriteSet());
}

bool Main::IssueIsInFavoritesSet(KV_Issue* issue, unsigned set)
{
    // Set numbers are checked against the active project's count first; a set it does not define
    // is never reported.
    if (set >= Main::GetActiveProject()->GetNumberOfFavoritesSets())
        return false;
    const unsigned count = issue->GetNumberOfFavoritesSets();
    for (unsigned index = 0; index < count; ++index)
        if (issue->GetFavoritesSetByIndex(index) == set)
            return true;
    return false;
}

short Main::GetFavoritesIcon(KV_Issue* issue)
{
    // Red, yellow and green add 1, 2 and 4, and the sum indexes favoritesIcons: red and green give
    // 1 + 4 = 5, and no set gives index 0, which holds -1.
    const unsigned sets = (IssueIsInFavoritesSet(issue, 0) ? 1U : 0U) + (IssueIsInFavoritesSet(issue, 1) ? 2U : 0U) +
                          (IssueIsInFavoritesSet(issue, 2) ? 4U : 0U);
    return favoritesIcons[sets];
}

void Main::SetFavoritesSet(KV_Issue* issue, bool red, bool yellow, bool green)
{
    try {
        // All sets are removed first so that unchecked colours are dropped; set numbers 0, 1 and 2
        // match the bits read by GetFavoritesIcon.
        issue->RemoveAllFavoritesSets();
        if (red)
            issue->AddFavoritesSet(0);
        if (yellow)
            issue->AddFavoritesSet(1);
        if (green)
            issue->AddFavoritesSet(2);
    } catch (...) {
        // Refused changes leave the sets as the data library left them.
        LogDroppedException("Main::SetFavoritesSet");
    }
}

bool Main::AddItemToSortedPopup(short dialog, short popup, const GS::UniString& text, std::uint32_t userData,
                                std::int32_t selectValue, short startIndex)
{
    try {
        // SortedPopup does the placement from startIndex; the result is what Insert reports, or
        // false when any exception was logged.
        SortedPopup sorted(dialog, popup, startIndex);
        sorted.Add(text, userData, selectValue);
        return sorted.Insert();
    } catch (...) {
        LogDroppedException("Main::AddItemToSortedPopup");
        return false;
    }
}

short Main::GetSelectedUserdata(short dialog, short popup)
{
    // Reads the user data of the selected item and narrows it to short.
    return static_cast<short>(DGPopUpGetItemUserData(dialog, popup, DGPopUpGetSelected(dialog, popup)));
}

bool Main::SelectPulldownItem(short dialog, short popup, short value)
{
    bool found = false;
    // Items are numbered from 1 and the count is read again on every pass; the scan keeps going
    // after a match, so the last item with the value stays selected, and the result tells whether
    // any matched.
    for (short number = 1; number <= DGPopUpGetItemCount(dialog, popup); ++number) {
        if (DGPopUpGetItemUserData(dialog, popup, number) == static_cast<DGUserData>(value)) {
            DGPopUpSelectItem(dialog, popup, number);
            found = true;
        }
    }
    return found;
}

void Main::AddTransparantIconsToPullDown(short dialog, short popup)
{
    // The count is read once, and every item from 1 to count gets the same icon.
    const short count = DGPopUpGetItemCount(dialog, popup);
    for (short number = 1; number <= count; ++number)
        DGPopUpSetItemIcon(dialog, popup, number, transparentIcon);
}

GS::UniString Main::ReadStringFromRegistry(const GS::UniString&)
{
    return GS::UniString();
}

void Main::WriteStringToRegistry(const GS::UniString&, const GS::UniString&) {}

std::set<std::wstring>& Main::GetPublishIssueProblems()
{
    // Returns a reference, so changes made by callers persist in the add-on state.
    return publishIssueProblems;
}

// Leaves the user cache untouched; only the GUID index is rebuilt, on its next lookup.
void Main::ForgetCaches() { currentUsersIndex.Forget(); }
