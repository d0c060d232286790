/*
 * Drives the palette filter helpers of Main against a file project on the process-wide project
 * manager. It covers the text summary of filter settings, user lookups through the user cache,
 * favourites icons, sorted popups, small validation rules, resetting the filter members, their
 * round trip through the filter core's IssueFilterValues record, and status texts. FilterState
 * loads the shipped English texts into a bundle of its own and fills the project with three types,
 * a priority, a label, a milestone, an area, two members and two custom select fields. TearDown
 * discards the manager and resets the add-on and host state. The date tests set TZ and call tzset
 * before summarising, and they go back to UTC afterwards.
 */
#include "AddOnState.h"
#include "CData.h"
#include "Core/Common/IssueFilterValues.h"
#include "HostDriver.h"
#include "KV_Field.h"
#include "KV_FieldId.h"
#include "KV_Issue.h"
#include "KV_Project.h"
#include "KV_ProjectManager.h"
#include "Main.h"
#include "TypeConv.h"

#include "support/AddOnBundle.h"
#include "support/EnvironmentGuard.h"
#include "support/FilterWorld.h"
#include "support/TempFolder.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include <rapidjson/document.h>

#include <algorithm>
#include <ctime>
#include <fstream>
#include <sstream>

namespace test_MainFilter {

namespace {

namespace fs = boost::filesystem;
using namespace Korvalith_internal;

// One palette, dialog 32500, holding a single popup as item 1, used by the popup test.
const char* const resources = R"({"dialogs": {"32500": {"kind": "palette", "title": "P", "width": 10, "height": 10,
  "items": [{"kind": "popup", "rect": [0, 0, 10, 10]}]}}})";

// 2024-01-01 00:00 UTC in days.
const std::int32_t newYear = 19723;

// The filter's arguments; every condition off, all statuses shown.
struct Filter
{
    bool active = true, resolved = true, closed = true, forAll = false, toApprove = false;
    // A -1 index, an empty e-mail or a zero deadline selects nothing. Summary passes these fields
    // in this order.
    std::int32_t area = -1, milestone = -1, label = -1, type = -1, custom1 = -1, custom2 = -1;
    const char* assignee = "";
    const char* creator = "";
    std::int32_t priority = -1, deadline = 0;
    bool online = true;
    std::int32_t favorites = -1;
};

// The process-wide manager with a file project of known value lists, two
// users, custom field 11 without a label and field 12 with one; the shipped
// English texts in a bundle of the test's own.
class FilterState : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The test refuses to start on a manager another test left behind.
        test_support::RefuseLeftoverProjectManager();
        environment.Set("LC_ALL", nullptr);
        // LC_ALL is unset and LANG is C, so every run works under the same locale settings.
        environment.Set("LANG", "C");
        const std::string english =
            test_support::ReadFile(test_support::BundleDir() + "/Contents/Resources/languages/en.txt");
        ASSERT_NO_FATAL_FAILURE(test_support::LoadBundleTexts(folder.Path() + "/bundle", english, resources));

        manager = Main::GetProjectManager();
        project = test_support::OpenFileProject(L"me@example.com");
        ASSERT_NE(project, nullptr);
        // The type index of the third type is types[2], which the summary test reaches through
        // t(2).
        for (const wchar_t* type : {L"Clash", L"Request", L"Remark"})
            types.push_back(project->AddIssueType(type));
        priority = project->AddIssuePriority(L"Urgent");
        label = project->AddIssueLabel(L"Facade");
        milestone = project->AddMilestone(L"Handover");
        area = project->AddArea(L"North wing");
        AddMember(L"5f0d6f4e-0000-4000-8000-000000000001", L"Ann Archer", L"ann@example.com");
        // This member's e-mail is in mixed case, so lookups that find it show that matching
        // ignores case.
        AddMember(L"5f0d6f4e-0000-4000-8000-000000000002", L"Bob Builder", L"Bob@Example.com");
        KV_Field* first = project->GetModifiableFieldById(KV_FieldId::CustomSelect1);
        KV_Field* second = project->GetModifiableFieldById(KV_FieldId::CustomSelect2);
        ASSERT_NE(first, nullptr);
        ASSERT_NE(second, nullptr);
        rapidjson::Document labelled;
        labelled.Parse(R"({"label": "Discipline"})");
        // Only the second field gets a label, so the summary names it by that label, while the
        // first shows the default "Custom field 1".
        second->Merge(labelled);
        first->SetEnabled();
        second->SetEnabled();
        first->AddOption(L"Phase A", true);
        // Each field has one option, at index 0. Any higher index is beyond the list.
        second->AddOption(L"Structure", true);
        // Summary writes this member, so each test starts from no favourites.
        Main::iFilterFavoriteIndex = -1;
    }
    void TearDown() override
    {
        manager->Discard();
        // The process-wide manager goes with the test: a shard may end here.
        Main::ReleaseProjectManager();
        AddOnState::Reset();
        Host::Driver::Reset();
    }

    void AddMember(const std::wstring& guid, const std::wstring& name, const std::wstring& email)
    {
        // Only the GUID and e-mail are given. The full name is set afterwards on the user found by
        // GUID.
        project->AddUser(guid, L"", L"", email, L"");
        project->GetUserByGuid(guid)->SetFullName(name);
    }

    std::string Summary(const Filter& f)
    {
        // GenerateFilterDescription takes no favourites argument. It reads this member, so Summary
        // sets it from the filter first.
        Main::iFilterFavoriteIndex = f.favorites;
        return Main::GenerateFilterDescription(project, f.active, f.resolved, f.closed, f.forAll, f.toApprove, f.area,
                                               f.milestone, f.label, f.type, f.custom1, f.custom2, f.assignee,
                                               f.creator, f.priority, f.deadline, f.online)
            .ToUtf8();
    }

    test_support::TempFolder folder;
    EnvironmentGuard environment;
    KV_ProjectManager* manager = nullptr;
    KV_Project* project = nullptr;
    std::vector<unsigned> types;
    unsigned priority = 0, label = 0, milestone = 0, area = 0;
};

} // namespace

TEST_F(FilterState, FilterSummaryTable)
{
    // Under UTC, day newYear formats as the same calendar day the case table expects.
    environment.Set("TZ", "UTC0");
    tzset();
    const auto t = [&](std::size_t i) { return static_cast<std::int32_t>(types.at(i)); };
    const auto i = [](unsigned index) { return static_cast<std::int32_t>(index); };
    Filter everything;
    // Only Closed stays shown, and every other condition is given a value that exists.
    everything.active = everything.resolved = false;
    everything.forAll = everything.toApprove = true;
    everything.type = t(2);
    everything.priority = i(priority);
    everything.assignee = "ANN@example.com";
    everything.milestone = i(milestone);
    everything.area = i(area);
    everything.creator = "bob@example.com";
    everything.label = i(label);
    everything.deadline = newYear;
    everything.custom1 = 0;
    everything.custom2 = 0;

    // With all three statuses shown, or none, no status part appears. Otherwise the parts follow
    // the order of the "every part in order" row. Names come out in lower case, and e-mails match
    // a member regardless of case. Offline mode and any favourites set replace the whole summary.
    // An unknown person or an index beyond its list is dropped silently, while the other parts
    // stay.
    const struct
    {
        const char* name;
        Filter filter;
        const char* summary;
    } cases[] = {
        // One case a line reads as the table it is.
        // clang-format off
        {"nothing set", Filter{}, "Visible for you"},
        {"no status counts as all", [] { Filter f; f.active = f.resolved = f.closed = false; return f; }(),
         "Visible for you"},
        {"closed, for all, third type",
         [&] { Filter f; f.active = f.resolved = false; f.forAll = true; f.type = t(2); return f; }(),
         R"(Closed, Visible for all, Type: "Remark")"},
        {"two statuses", [] { Filter f; f.closed = false; return f; }(), "Active, Resolved, Visible for you"},
        {"every part in order", everything,
         R"(Closed, Visible for all, To approve, Type: "Remark", Priority: "Urgent", Assigned to: "ann archer", )"
         R"(Milestone: "Handover", Area: "North wing", Created by: "bob builder", Label: "Facade", )"
         R"(Deadline: "01-01-2024", Custom field 1: "Phase A", Discipline: "Structure")"},
        {"offline", [&] { Filter f = everything; f.online = false; return f; }(), "All issues"},
        {"red favourites", [&] { Filter f = everything; f.favorites = 0; return f; }(), "Red favourites"},
        {"yellow favourites", [] { Filter f; f.favorites = 1; return f; }(), "Yellow favourites"},
        {"green favourites", [] { Filter f; f.favorites = 2; return f; }(), "Green favourites"},
        {"unknown people", [] { Filter f; f.assignee = "nobody@example.com"; f.creator = "x@y.z"; return f; }(),
         "Visible for you"},
        {"unassigned", [] { Filter f; f.assignee = "Unassigned"; return f; }(),
         R"(Visible for you, Assigned to: "Unassigned")"},
        {"type beyond the list", [&] { Filter f; f.type = t(2) + 1; f.priority = i(priority); return f; }(),
         R"(Visible for you, Priority: "Urgent")"},
        {"options beyond the lists", [] { Filter f; f.custom1 = 1; f.custom2 = 5; f.label = 99; return f; }(),
         "Visible for you"},
        // clang-format on
    };
    // The case name is printed on failure, since one test covers every row.
    for (const auto& c : cases)
        EXPECT_EQ(Summary(c.filter), c.summary) << c.name;
}

TEST_F(FilterState, DeadlineIsTheLocalDate)
{
    Filter f;
    f.deadline = newYear;
    const struct
    {
        const char* zone;
        const char* summary;
    } cases[] = {{"UTC0", R"(Visible for you, Deadline: "01-01-2024")"},
                 {"XST5", R"(Visible for you, Deadline: "31-12-2023")"}};
    for (const auto& c : cases) {
        environment.Set("TZ", c.zone);
        tzset();
        EXPECT_EQ(Summary(f), c.summary) << c.zone;
    }
    // UTC is restored so later tests in the process see the zone the summary test expects.
    environment.Set("TZ", "UTC0");
    tzset();
}

// GetGlobalFilterInfo builds the summary from Main's filter members, not from arguments.
// ResetFilters(false) turns every status on before the test switches two of them off.
TEST_F(FilterState, GlobalSummaryReadsTheFilterMembers)
{
    Main::ResetFilters(false);
    Main::bOnlineMode = true;
    Main::bShowActive = false;
    Main::bShowResolved = false;
    Main::bHideInvisibleForAll = false;
    Main::bShowToApprove = false;
    Main::iFilterAreaIndex = static_cast<std::int32_t>(area);
    EXPECT_EQ(Main::GetGlobalFilterInfo().ToUtf8(), R"(Closed, Visible for you, Area: "North wing")");
    Main::bOnlineMode = false;
    EXPECT_EQ(Main::GetGlobalFilterInfo().ToUtf8(), "All issues");
}

TEST_F(FilterState, UserCacheFindsTheSignedInUserInAnyCase)
{
    // The mixed-case e-mail and the impossible index show that GetProjectUsers writes the index,
    // the GUID and a lower-cased e-mail.
    strCurrentUserEmail = L"BOB@example.COM";
    CurrentUserIndex = -7;
    Main::GetProjectUsers();
    ASSERT_EQ(refCurrentUsers.size(), project->GetNumberOfUsers());
    const unsigned bob = static_cast<unsigned>(CurrentUserIndex);
    EXPECT_EQ(project->GetUserByIndex(bob)->GetName(), L"bob builder");
    EXPECT_EQ(CurrentUserGUID, L"5f0d6f4e-0000-4000-8000-000000000002");
    EXPECT_EQ(strCurrentUserEmail, L"bob@example.com");
    EXPECT_EQ(Main::GetUserName(static_cast<short>(bob)).ToUtf8(), "bob builder");
    EXPECT_EQ(Main::GetUserName(static_cast<short>(-1)).ToUtf8(), "Unassigned");
    // A GUID matches only in its exact case.
    EXPECT_TRUE(Main::GetUsernameFromUserGUID(L"5F0D6F4E-0000-4000-8000-000000000002").IsEmpty());

    // Nobody matches: the index and GUID stay.
    strCurrentUserEmail = L"stranger@example.com";
    Main::GetProjectUsers();
    EXPECT_EQ(CurrentUserIndex, static_cast<std::int32_t>(bob));

    // index starts at a value no user has, so the successful call can be seen to write it.
    unsigned index = 99;
    EXPECT_TRUE(Main::GetUserIndexByEmail(project, "ann@EXAMPLE.com", index));
    EXPECT_EQ(Main::GetUserNameFromIndex(project, index).ToUtf8(), "ann archer");
    EXPECT_FALSE(Main::GetUserIndexByEmail(project, "stranger@example.com", index));
    // An index beyond the user list gives an empty name, not a failure.
    EXPECT_TRUE(Main::GetUserNameFromIndex(project, 999).IsEmpty());
    EXPECT_TRUE(Main::GetUserName(project, GS::UniString("stranger@example.com")).IsEmpty());
}

// Names by GUID come from the cache as it is now, after every refill and change.
TEST_F(FilterState, UserNamesByGuidFollowTheUserCache)
{
    const std::wstring ann = L"5f0d6f4e-0000-4000-8000-000000000001";
    // This GUID is not in the project until the test adds it below.
    const std::wstring cid = L"5f0d6f4e-0000-4000-8000-000000000003";
    const auto name = [](const std::wstring& guid) { return Main::GetUsernameFromUserGUID(guid).ToUtf8(); };
    Main::GetProjectUsers();
    EXPECT_EQ(name(ann), "ann archer");
    EXPECT_EQ(name(cid), "");

    // The project's users changed: the refilled cache has them.
    project->GetUserByGuid(ann)->SetFullName(L"Ann Smith");
    AddMember(cid, L"Cid Carpenter", L"cid@example.com");
    Main::GetProjectUsers();
    EXPECT_EQ(name(ann), "ann smith");
    EXPECT_EQ(name(cid), "cid carpenter");

    // A user the cache lost is not found any more.
    refCurrentUsers.pop_back();
    // GUID lookups read the cache as it stands, so the user removed from the end of the cache is
    // gone even though the project still has it.
    EXPECT_EQ(name(cid), "");
    EXPECT_EQ(name(ann), "ann smith");

    // Another project with as many users: none of the first one's users is found.
    project = test_support::OpenFileProject(L"me@example.com");
    ASSERT_NE(project, nullptr);
    const std::wstring dan = L"5f0d6f4e-0000-4000-8000-000000000004";
    AddMember(dan, L"Dan Driller", L"dan@example.com");
    // A second user with the same GUID, added after the first.
    project->AddUser(dan, L"Twin", L"Dan", L"twin@example.com", L"");
    AddMember(L"5f0d6f4e-0000-4000-8000-000000000005", L"Eve Electric", L"eve@example.com");
    Main::GetProjectUsers();
    EXPECT_EQ(name(ann), "");
    EXPECT_EQ(name(dan), "dan driller"); // the first of two with one GUID
}

TEST_F(FilterState, FavouritesIconsBySets)
{
    const wchar_t* const sets[] = {L"Red", L"Yellow", L"Green"};
    // Sets are added only up to three, so the loop is a no-op when the project already has them.
    for (unsigned set = project->GetNumberOfFavoritesSets(); set < 3; ++set)
        project->AddFavoritesSet(set, sets[set], true);
    ASSERT_EQ(project->GetNumberOfFavoritesSets(), 3u);
    const struct
    {
        bool red, yellow, green;
        short icon;
    } cases[] = {{false, false, false, -1},  {true, false, false, 32350}, {false, true, false, 32351},
                 {true, true, false, 32353}, {false, false, true, 32352}, {true, false, true, 32354},
                 {false, true, true, 32355}, {true, true, true, 32356}};
    for (const auto& c : cases) {
        // Sets as a server merge gives them (a file project's user may not change favourites).
        auto* issue = new filter_test::FilterIssue(project, L"", false);
        project->AddIssue(issue);
        for (unsigned set = 0; set < 3; ++set)
            if ((set == 0 && c.red) || (set == 1 && c.yellow) || (set == 2 && c.green))
                issue->Favorite(set);
        EXPECT_EQ(Main::GetFavoritesIcon(issue), c.icon) << c.red << c.yellow << c.green;
        EXPECT_EQ(Main::IssueIsInFavoritesSet(issue, 2), c.green);
        // Set index 3 is beyond the three sets and is never reported.
        EXPECT_FALSE(Main::IssueIsInFavoritesSet(issue, 3));
        // A refused change is dropped.
        EXPECT_NO_THROW(Main::SetFavoritesSet(issue, true, true, true));
    }
}

TEST_F(FilterState, PopupsSortAfterFixedEntriesAndSelectByUserData)
{
    // The call returns the id of the palette it made, which all popup calls below use.
    ASSERT_EQ(DGCreateDockablePalette(0, 32500, 0, nullptr, 0), 32500);
    const short popup = 1;
    const auto texts = [&] {
        std::vector<std::string> all;
        for (short n = 1; n <= DGPopUpGetItemCount(32500, popup); ++n)
            all.push_back(DGPopUpGetItemText(32500, popup, n).ToUtf8());
        return all;
    };
    // The last argument is the number of fixed entries at the top. "All" goes in as the first of
    // them.
    Main::AddItemToSortedPopup(32500, popup, "All", 0, -1, 0);
    EXPECT_FALSE(Main::AddItemToSortedPopup(32500, popup, "Alpha", 3, -1, 1));
    EXPECT_FALSE(Main::AddItemToSortedPopup(32500, popup, "Delta", 5, -1, 1));
    // The fifth argument picks the item whose user data equals it. Only this call selects
    // anything, so it is the only one returning true.
    EXPECT_TRUE(Main::AddItemToSortedPopup(32500, popup, "beta", 7, 7, 1));
    // Sorting ignores case: "beta" falls between "Alpha" and "Delta".
    EXPECT_EQ(texts(), (std::vector<std::string>{"All", "Alpha", "beta", "Delta"}));
    EXPECT_EQ(Main::GetSelectedUserdata(32500, popup), 7);
    // User data 0 always goes last; the fixed entry is never passed.
    Main::AddItemToSortedPopup(32500, popup, "Aardvark", 0, -1, 1);
    Main::AddItemToSortedPopup(32500, popup, "Aaron", 9, -1, 1);
    EXPECT_EQ(texts(), (std::vector<std::string>{"All", "Aaron", "Alpha", "beta", "Delta", "Aardvark"}));
    // Only the low 16 bits are kept, sign-extended.
    Main::AddItemToSortedPopup(32500, popup, "Zulu", 0x1FFFF, -1, 1);
    // 0x1FFFF keeps its low 16 bits, 0xFFFF, which sign-extends to -1, so the lookup for -1 finds
    // "Zulu".
    EXPECT_TRUE(Main::SelectPulldownItem(32500, popup, -1));
    EXPECT_EQ(Main::GetSelectedUserdata(32500, popup), -1);

    // The last match stays selected.
    DGPopUpSetItemUserData(32500, popup, 1, 5);
    EXPECT_TRUE(Main::SelectPulldownItem(32500, popup, 5));
    EXPECT_EQ(DGPopUpGetSelected(32500, popup), 5);
    // With no item carrying the user data, the call reports failure.
    EXPECT_FALSE(Main::SelectPulldownItem(32500, popup, 42));
    Main::AddTransparantIconsToPullDown(32500, popup);
}

TEST_F(FilterState, SmallRules)
{
    // Seconds are rounded down to a whole day: 86399 becomes 0, and 259205 becomes 259200.
    EXPECT_EQ(Main::EpochRoundToDays(86399), 0);
    EXPECT_EQ(Main::EpochRoundToDays(86400), 86400);
    EXPECT_EQ(Main::EpochRoundToDays(86400 * 3 + 5), 86400 * 3);
    const struct
    {
        const char* text;
        bool valid;
    } emails[] = {{"a@b", true}, {"ab", false}, {"a'b@c", false}, {"a@b;c", false}, {"", false}};
    // An address needs an "@" and may not hold an apostrophe or a semicolon; the empty string is
    // refused.
    for (const auto& c : emails)
        EXPECT_EQ(Main::UserNameIsValidEmail(c.text), c.valid) << c.text;

    // The five arguments become four flags in the manager, and the two calls pin that mapping.
    Main::SetIssueSelectionFilter(false, false, false, false, true);
    const bool* asked = manager->GetIssueSelectionFilter();
    EXPECT_EQ((std::vector<bool>{asked[0], asked[1], asked[2], asked[3]}),
              (std::vector<bool>{false, true, true, true}));
    Main::SetIssueSelectionFilter(true, true, false, false, true);
    asked = manager->GetIssueSelectionFilter();
    EXPECT_EQ((std::vector<bool>{asked[0], asked[1], asked[2], asked[3]}),
              (std::vector<bool>{true, true, true, false}));
}

TEST_F(FilterState, ResetAndTheCurrentProjectRecord)
{
    Main::iFilterFavoriteIndex = 2;
    Main::m_sCurrentSpace = "space";
    // ResetFilters(true) turns every status off, sets the indexes to -1 and empties the current
    // space, but keeps the favourites index.
    Main::ResetFilters(true);
    EXPECT_FALSE(Main::bShowActive || Main::bShowResolved || Main::bShowClosed || Main::bHideInvisibleForAll ||
                 Main::bShowToApprove);
    EXPECT_EQ(Main::iFilterCustom2Index, -1);
    EXPECT_EQ(Main::iFilterFavoriteIndex, 2);
    EXPECT_TRUE(Main::m_sCurrentSpace.IsEmpty());
    // ResetFilters(false) turns every status on instead.
    Main::ResetFilters(false);
    EXPECT_TRUE(Main::bShowActive && Main::bShowResolved && Main::bShowClosed && Main::bHideInvisibleForAll &&
                Main::bShowToApprove);
    Main::iFilterLabelIndex = 4;
    Main::usFilterCreatedByEmail = "c@d";
    Main::iFilterDeadline = 19000;
    // UpdateCurrentProjectInfo copies the palette members into the piCurrent_ record, favourites
    // included.
    Main::UpdateCurrentProjectInfo();
    EXPECT_EQ(Main::piCurrent_iLabelFilterIndex, 4);
    EXPECT_EQ(Main::piCurrent_usCreatedByFilterEmail, GS::UniString("c@d"));
    EXPECT_EQ(Main::piCurrent_iFavoritesFilterIndex, 2);
    EXPECT_EQ(Main::piCurrent_iDeadlineFilter, 19000);
    EXPECT_TRUE(Main::piCurrent_bShowToApprove);
}

namespace {

using Korvalith::IssueFilter::IssueFilterValues;

// Every field of the filter core's record, to compare records whole.
std::string Describe(const IssueFilterValues& v)
{
    // Every getter goes into one string, so comparing two strings compares the records whole, and
    // a failure shows which field differs.
    std::ostringstream out;
    out << "favourite " << v.GetFavoriteSet() << " search '" << TypeConv::Wstring2UniString(v.GetSearchText()).ToUtf8()
        << "' comments " << v.IsSearchComments() << " active " << v.IsShowActive() << " resolved " << v.IsShowResolved()
        << " closed " << v.IsShowClosed() << " to approve " << v.IsShowToApprove() << " for all "
        << v.IsHideInvisibleForAll() << " area " << v.GetAreaIndex() << " milestone " << v.GetMilestoneIndex()
        << " label " << v.GetLabelIndex() << " type " << v.GetTypeIndex() << " custom " << v.GetCustom1Index() << "/"
        << v.GetCustom2Index() << " priority " << v.GetPriorityOperator() << " " << v.GetPriorityIndex() << " deadline "
        << v.GetDeadlineOperator() << " " << v.GetDeadline() << " approver '"
        << TypeConv::Wstring2UniString(v.GetApprovalEmail()).ToUtf8() << "' assignee '"
        << TypeConv::Wstring2UniString(v.GetAssignedToEmail()).ToUtf8() << "' creator '"
        << TypeConv::Wstring2UniString(v.GetCreatedByEmail()).ToUtf8() << "'";
    return out.str();
}

// A record holding only what the palette filter has; distinct numbers per field show a swap.
IssueFilterValues PaletteRecord(bool flags, int firstIndex, unsigned favourite, unsigned deadline,
                                const wchar_t* assignee, const wchar_t* creator)
{
    IssueFilterValues v;
    // The status flags alternate, so a swap between neighbouring flags changes the record.
    v.SetShowActive(flags);
    v.SetShowResolved(!flags);
    v.SetShowClosed(flags);
    v.SetShowToApprove(!flags);
    v.SetHideInvisibleForAll(flags);
    v.SetAreaIndex(firstIndex);
    // The indexes run from firstIndex to firstIndex + 6, one per field. With firstIndex -1, every
    // index stays unset.
    v.SetMilestoneIndex(firstIndex < 0 ? -1 : firstIndex + 1);
    v.SetLabelIndex(firstIndex < 0 ? -1 : firstIndex + 2);
    v.SetTypeIndex(firstIndex < 0 ? -1 : firstIndex + 3);
    v.SetCustom1Index(firstIndex < 0 ? -1 : firstIndex + 4);
    v.SetCustom2Index(firstIndex < 0 ? -1 : firstIndex + 5);
    v.SetPriorityIndex(firstIndex < 0 ? -1 : firstIndex + 6);
    v.SetFavoriteSet(favourite);
    v.SetDeadline(deadline);
    v.SetAssignedToEmail(assignee);
    v.SetCreatedByEmail(creator);
    return v;
}

} // namespace

TEST(PaletteFilterValues, RoundTripTable)
{
    // The palette state is saved here and restored at the end, so later tests see it unchanged.
    const IssueFilterValues before = Main::GetFilterValues();
    const struct
    {
        const char* name;
        IssueFilterValues record;
    } cases[] = {
        {"nothing chosen", PaletteRecord(true, -1, 0xFFFFFFFFu, 0, L"", L"")},
        {"every field its own value", PaletteRecord(false, 1, 2, 19723, L"ann@example.com", L"Bob@Example.com")},
        {"red favourites, unassigned, a non-ASCII creator",
         PaletteRecord(true, 0, 0, 1, L"Unassigned", L"\u00e9l\u00e8ve@x.y")},
    };
    for (const auto& c : cases)
    {
        // The trace names the row, since all three records run in one loop.
        SCOPED_TRACE(c.name);
        Main::SetFilterValues(c.record);
        EXPECT_EQ(Describe(Main::GetFilterValues()), Describe(c.record));
        // The palette's own members, one by one, so a field swapped both ways shows.
        EXPECT_EQ(Main::iFilterAreaIndex, c.record.GetAreaIndex());
        EXPECT_EQ(Main::iFilterMilestoneIndex, c.record.GetMilestoneIndex());
        EXPECT_EQ(Main::iFilterLabelIndex, c.record.GetLabelIndex());
        EXPECT_EQ(Main::iFilterTypeIndex, c.record.GetTypeIndex());
        EXPECT_EQ(Main::iFilterCustom1Index, c.record.GetCustom1Index());
        EXPECT_EQ(Main::iFilterCustom2Index, c.record.GetCustom2Index());
        EXPECT_EQ(Main::iFilterPriorityIndex, c.record.GetPriorityIndex());
        EXPECT_EQ((std::vector<bool>{Main::bShowActive, Main::bShowResolved, Main::bShowClosed, Main::bShowToApprove,
                                     Main::bHideInvisibleForAll}),
                  (std::vector<bool>{c.record.IsShowActive(), c.record.IsShowResolved(), c.record.IsShowClosed(),
                                     c.record.IsShowToApprove(), c.record.IsHideInvisibleForAll()}));
        EXPECT_EQ(TypeConv::UniString2Wstring(Main::usFilterAssignedToEmail), c.record.GetAssignedToEmail());
        EXPECT_EQ(TypeConv::UniString2Wstring(Main::usFilterCreatedByEmail), c.record.GetCreatedByEmail());
        EXPECT_EQ(Main::iFilterDeadline, static_cast<std::int32_t>(c.record.GetDeadline()));
        EXPECT_EQ(Main::iFilterFavoriteIndex, static_cast<std::int32_t>(c.record.GetFavoriteSet()));
    }
    Main::SetFilterValues(PaletteRecord(true, -1, 0xFFFFFFFFu, 0, L"", L""));
    // The record's 0xFFFFFFFF favourite set becomes -1 in the palette member.
    EXPECT_EQ(Main::iFilterFavoriteIndex, -1) << "no favourites is -1 in the palette";

    // What the palette has no field for is not taken, and comes back as the record's default.
    IssueFilterValues extra = PaletteRecord(false, 1, 2, 19723, L"a@b", L"c@d");
    extra.SetSearchText(L"duct");
    extra.SetSearchComments(true);
    extra.SetApprovalEmail(L"boss@example.com");
    extra.SetPriorityOperator(Korvalith::IssueFilter::GreaterThanOrEqual);
    extra.SetDeadlineOperator(Korvalith::IssueFilter::Equal);
    Main::SetFilterValues(extra);
    EXPECT_EQ(Describe(Main::GetFilterValues()), Describe(PaletteRecord(false, 1, 2, 19723, L"a@b", L"c@d")));

    // A negative deadline in the palette is none in the record.
    Main::iFilterDeadline = -5;
    EXPECT_EQ(Main::GetFilterValues().GetDeadline(), 0u);
    Main::SetFilterValues(before);
}

// An issue whose approval state and approve or reject right the test sets.
class ApprovalIssue : public filter_test::FilterIssue
{
public:
    using FilterIssue::FilterIssue;
    std::vector<KV_Operation> allowed;
    void Approval(std::int32_t state) { m_approvalStatus = state; }
    // The user is ignored: a listed operation is allowed for anyone.
    bool IsOperationAllowed(KV_Operation operation, const KV_User*) const override
    {
        return std::find(allowed.begin(), allowed.end(), operation) != allowed.end();
    }
};

TEST_F(FilterState, StatusTexts)
{
    // Statuses 0 and 2 read "Active" and "Closed" whatever the approval state, and the unknown
    // status 7 reads "Active". For status 1 the text depends on the approval state and the rights.
    // With no right it reads "Resolved". State 0 with the approve right reads "To approve". State
    // 1 reads "Approved" and state 2 reads "Rejected", each with the rights its row gives. The
    // unknown state 3 falls back to "Resolved".
    const struct
    {
        unsigned status;
        std::vector<KV_Operation> allowed;
        std::int32_t approval;
        const char* text;
    } cases[] = {
        {0, {KV_Operation::IssueApprove}, 2, "Active"},
        {2, {KV_Operation::IssueApprove}, 2, "Closed"},
        {7, {}, 0, "Active"},
        {1, {}, 0, "Resolved"},
        {1, {KV_Operation::IssueApprove}, 0, "To approve"},
        {1, {KV_Operation::IssueReject}, 1, "Approved"},
        {1, {KV_Operation::IssueApprove, KV_Operation::IssueReject}, 2, "Rejected"},
        {1, {KV_Operation::IssueApprove}, 3, "Resolved"},
    };
    for (const auto& c : cases) {
        auto* issue = new ApprovalIssue(project, L"", false);
        project->AddIssue(issue);
        issue->Status(c.status);
        issue->allowed = c.allowed;
        issue->Approval(c.approval);
        EXPECT_EQ(Main::GetStatusString(issue).ToUtf8(), c.text) << c.status << " " << c.approval;
    }
}

} // namespace test_MainFilter
