/*
 * Tests the filter presenter. This covers which items each dropdown offers and in what order, and
 * how stored filter texts pick the initial selection. It also covers which refresh flags each user
 * action emits, how enabled states depend on other controls, how the selection is written back as
 * filter texts, and which error codes unknown controls raise. Dropdown ids are rule types plus
 * one, and item ids are positions in the project's lists, apart from the All and Unassigned ids.
 * Each test starts from SetUp's project, whose lists are deliberately unsorted.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Core/Common/IssueFilterConstants.h"
#include "Core/Common/IssueFilterException.h"
#include "Core/IssueFilter/IssueFilterPresenter.h"
#include "Core/IssueFilter/IssueFilterRulesInitializer.h"
#include "support/FilterWorld.h"

namespace test_IssueFilterPresenter {

using namespace Korvalith::IssueFilter;
using namespace filter_test;

namespace {

// These are the ids the presenter uses for its All and Unassigned entries.
constexpr unsigned ALL = IssueFilterPresenter::ID_ALL;
constexpr unsigned NOBODY = IssueFilterPresenter::ID_UNASSIGNED;

// Records every redraw and analytics event the presenter sends.
class RecordingCallback : public IssueFilterCallback
{
public:
    void Run(RefreshIssueFilterPanelEventArgs flags) override { runs.push_back(flags); }
    void TrackAnalyticsEvent(TrackIssueFilterAnalyticsEventArgs args) override { events.push_back(args.event); }

    std::vector<RefreshIssueFilterPanelEventArgs> runs;
    std::vector<IssueFilterAnalyticsEvent> events;
};

// Reads a dropdown's item ids in display order.
std::vector<unsigned> Ids(const IssueFilterPresenter& presenter, unsigned dropdown)
{
    std::vector<unsigned> ids;
    for (unsigned i = 0; i < presenter.GetDropdownItemsCount(dropdown); ++i)
        ids.push_back(presenter.GetDropdownItemAt(dropdown, i).id);
    return ids;
}

// Only IssueFilterException is caught here, so any other exception fails the test.
int CodeOf(const std::function<void()>& call)
{
    try
    {
        call();
    }
    catch (const IssueFilterException& e)
    {
        return e.GetErrorCode();
    }
    return 0;
}

// A project with value lists in no particular order, a presenter with
// translated texts, and a recording callback.
class IssueFilterPresenterTest : public ::testing::Test
{
protected:
    // "Hidden" is the only inactive entry. The users come after the one FilterWorld adds, so Anna
    // is at index 1.
    void SetUp() override
    {
        FilterProject& project = *world.project;
        project.ClearValueLists();
        project.AddIssueType(1, L"Wall", true);
        project.AddIssueType(2, L"_Note", true);
        project.AddIssueType(3, L"beam", true);
        project.AddIssueType(4, L"Hidden", false);
        project.AddArea(10, L"Zone B", true);
        project.AddArea(11, L"Attic", true);
        project.AddIssuePriority(1, L"High", true);
        project.AddIssuePriority(2, L"Low", true);
        project.AddIssuePriority(3, L"Medium", true);
        project.NewUser(L"Anna", L"anna@example.com");
        project.NewUser(L"Anonymous", L"anon@example.com");
        project.NewUser(L"", L"bob@example.com");
        presenter.SetEventCallback(&callback);
    }

    // A filter with the project's default values. A guid other than NULL_GUID makes it count as a
    // selected saved filter.
    std::shared_ptr<ProjectIssueFilter> Defaults(const std::wstring& guid = NULL_GUID) const
    {
        auto filter = std::make_shared<ProjectIssueFilter>(L"", guid);
        IssueFilterRulesInitializer::InitializeFilterDefaults(world.project.get(), filter, ALL_VALUE);
        return filter;
    }

    FilterWorld world;
    IssueFilterPresenter presenter{L"Alle", L"Niemand"};
    RecordingCallback callback;
};

} // namespace

TEST_F(IssueFilterPresenterTest, DropdownsListAllFirstThenTheirValuesInOrder)
{
    presenter.SelectFilterValues(Defaults());
    // Dropdown 1 lists issue types by list position: "_Note" (1), "beam" (2), "Wall" (0).
    // Underscore-led texts come first, and the rest sort case-insensitively.
    EXPECT_EQ((std::vector<unsigned>{ALL, 1, 2, 0}), Ids(presenter, 1)) << "_Note, beam, Wall; Hidden not offered";
    // "Zone B" is at position 0 and moves to the front even though "Attic" would sort before it.
    EXPECT_EQ((std::vector<unsigned>{ALL, 0, 1}), Ids(presenter, 2)) << "id 0 first, then sorted";
    EXPECT_EQ((std::vector<unsigned>{1, 3, 2}), Ids(presenter, 5)) << "operators as stored, no All";
    EXPECT_EQ((std::vector<unsigned>{ALL, 0, 1, 2}), Ids(presenter, 6)) << "priorities unsorted";
    // Users sort by text: "anna" (1), "anonymous" (2), the FilterWorld user (0), then the user
    // with no name, shown by email (3).
    EXPECT_EQ((std::vector<unsigned>{ALL, NOBODY, 1, 2, 0, 3}), Ids(presenter, 7)) << "anna, anonymous, author, bob";
    EXPECT_EQ((std::vector<unsigned>{1, 3, 2}), Ids(presenter, 12));

    EXPECT_EQ(L"Alle", presenter.GetDropdownItemAt(7, 0).text);
    EXPECT_EQ(L"Niemand", presenter.GetDropdownItemAt(7, 1).text);
    EXPECT_EQ(L"bob@example.com", presenter.GetDropdownItemAt(7, 5).text);
    EXPECT_EQ(L"=", presenter.GetDropdownItemAt(5, 0).text);
    // With empty operator texts, dropdown 5 selects id 1 and dropdown 12 selects id 2.
    EXPECT_EQ(1u, presenter.GetDropdownSelectedId(5)) << "an empty operator text shows =";
    EXPECT_EQ(2u, presenter.GetDropdownSelectedId(12)) << "an empty operator text shows <=";
    EXPECT_TRUE(callback.runs.empty()) << "showing values raises nothing";
}

TEST_F(IssueFilterPresenterTest, AnEmptyProjectOffersOnlyAllAndTheOperators)
{
    FilterWorld empty;
    empty.project->ClearValueLists();
    auto filter = std::make_shared<ProjectIssueFilter>(L"", NULL_GUID);
    // With no project, every value dropdown offers only All, and the assignee dropdown also offers
    // Unassigned. The operator dropdowns still offer their three entries.
    IssueFilterRulesInitializer::InitializeFilterDefaults(nullptr, filter, ALL_VALUE);
    presenter.SelectFilterValues(filter);
    for (unsigned dropdown : {1u, 2u, 3u, 4u, 6u, 8u, 9u, 10u, 11u})
        EXPECT_EQ(std::vector<unsigned>{ALL}, Ids(presenter, dropdown)) << dropdown;
    EXPECT_EQ((std::vector<unsigned>{ALL, NOBODY}), Ids(presenter, 7));
    EXPECT_EQ(3u, presenter.GetDropdownItemsCount(5));
    EXPECT_EQ(3u, presenter.GetDropdownItemsCount(12));
}

TEST_F(IssueFilterPresenterTest, StoredTextsChooseTheInitialSelection)
{
    struct Case
    {
        RuleType rule;
        std::wstring text;
        unsigned expected;
    };
    // Texts match exactly. Unknown, empty, inactive and wrongly cased texts select All. Both the
    // translated "Alle" and the constant "All" select All, and likewise "Niemand" and "Unassigned"
    // select Unassigned. "anna" selects 1 because user names are stored in lower case.
    const Case cases[] = {
        {IssueType, L"Wall", 0},       {IssueType, L"Gone", ALL},     {IssueType, L"", ALL},
        {IssueType, L"Alle", ALL},     {IssueType, L"All", ALL},      {IssueType, L"wall", ALL},
        {IssueType, L"Hidden", ALL},   {AssignedTo, L"Niemand", NOBODY}, {AssignedTo, L"Unassigned", NOBODY},
        {AssignedTo, L"anna", 1},      {PriorityOperator, L">=", 3},  {DeadlineOperator, L"=", 1},
        {DeadlineOperator, L"<", 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.rule) + " " + std::string(c.text.begin(), c.text.end()));
        auto filter = Defaults();
        filter->SetFilterValue(c.rule, c.text);
        presenter.SelectFilterValues(filter);
        // Each rule type maps to dropdown rule + 1; DeadlineOperator maps to 12, for example.
        EXPECT_EQ(c.expected, presenter.GetDropdownSelectedId(c.rule + 1));
    }
}

TEST_F(IssueFilterPresenterTest, EachUserActionIsOneRunWithItsFlags)
{
    struct Case
    {
        const char* name;
        bool savedFilterSelected;
        std::function<void(IssueFilterPresenter&)> action;
        std::vector<RefreshIssueFilterPanelEventArgs> expected;
    };
    // When a saved filter is shown, a change also carries 0x880000 because the saved selection is
    // dropped. Area changes emit nothing. A disabled check box ignores changes. A deadline change
    // keeps the selection. While refreshes are suspended, flags merge into one run on resume(true)
    // and are dropped on resume(false).
    const std::vector<Case> cases = {
        {"assignee, saved filter shown", true, [](IssueFilterPresenter& p) { p.SetDropdownSelectedId(7, 1); },
         {0x40000 | 0x80000 | 0x800000}},
        {"assignee, nothing saved shown", false, [](IssueFilterPresenter& p) { p.SetDropdownSelectedId(7, 1); },
         {0x40000}},
        {"assignee back to All", false,
         [](IssueFilterPresenter& p) {
             p.SetDropdownSelectedId(7, 1);
             p.SetDropdownSelectedId(7, ALL);
         },
         {0x40000, 0x40000}},
        {"priority", true, [](IssueFilterPresenter& p) { p.SetDropdownSelectedId(6, 1); }, {0x20 | 0x880000}},
        {"area", false, [](IssueFilterPresenter& p) { p.SetDropdownSelectedId(2, 1); }, {}},
        {"the shown value again", true, [](IssueFilterPresenter& p) { p.SetDropdownSelectedId(1, ALL); }, {}},
        {"checkbox", true, [](IssueFilterPresenter& p) { p.SetCheckBoxChecked(2, true); }, {0x880000}},
        {"checkbox unchanged", true, [](IssueFilterPresenter& p) { p.SetCheckBoxChecked(0, true); }, {}},
        {"to-approve while assignee is All", true, [](IssueFilterPresenter& p) { p.SetCheckBoxChecked(4, true); },
         {}},
        {"deadline keeps the selection", true, [](IssueFilterPresenter& p) { p.SetDeadlineInDaysSinceEpoch(9); },
         {0x3000}},
        {"deadline unchanged", true, [](IssueFilterPresenter& p) { p.SetDeadlineInDaysSinceEpoch(0); }, {}},
        {"unselect", true, [](IssueFilterPresenter& p) { p.UnselectSelectedFilter(); }, {0x880000}},
        {"unselect without selection", false, [](IssueFilterPresenter& p) { p.UnselectSelectedFilter(); }, {}},
        {"saved-filter list", false, [](IssueFilterPresenter& p) { p.SetAvailableProjectFilters({}); }, {0x1}},
        {"update view", false, [](IssueFilterPresenter& p) { p.UpdateView(); }, {0xFFFFFFFE}},
        {"nested suspension emits once", false,
         [](IssueFilterPresenter& p) {
             p.SuspendRefreshIssueFilterPanelEvent();
             p.SetDropdownSelectedId(6, 2);
             p.SetDropdownSelectedId(7, 0);
             p.ResumeRefreshIssueFilterPanelEvent(true);
         },
         {0x20 | 0x40000}},
        {"resume without emit drops the flags", false,
         [](IssueFilterPresenter& p) {
             p.SuspendRefreshIssueFilterPanelEvent();
             p.SetDropdownSelectedId(6, 2);
             p.ResumeRefreshIssueFilterPanelEvent(false);
         },
         {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // SelectProjectFilter itself emits one full-view run, which is checked and cleared before
        // each action.
        presenter.SelectProjectFilter(Defaults(c.savedFilterSelected ? L"saved" : NULL_GUID));
        ASSERT_EQ(std::vector<RefreshIssueFilterPanelEventArgs>{0xFFFFFFFE}, callback.runs);
        callback.runs.clear();
        c.action(presenter);
        EXPECT_EQ(c.expected, callback.runs);
        callback.runs.clear();
    }
}

TEST_F(IssueFilterPresenterTest, EnabledStatesFollowTheirControls)
{
    // With a saved filter shown, Delete is enabled. Each operator dropdown is disabled while its
    // value is All or no deadline is set, and to-approve is disabled while the assignee is All.
    presenter.SelectProjectFilter(Defaults(L"saved"));
    EXPECT_TRUE(presenter.IsDeleteButtonEnabled());
    EXPECT_FALSE(presenter.IsDropdownEnabled(5));
    EXPECT_FALSE(presenter.IsDropdownEnabled(12));
    EXPECT_FALSE(presenter.IsCheckBoxEnabled(4));

    presenter.SetDropdownSelectedId(6, 0);
    EXPECT_TRUE(presenter.IsDropdownEnabled(5));
    // Any change drops the saved selection, which disables Delete.
    EXPECT_FALSE(presenter.IsDeleteButtonEnabled());
    presenter.SetDropdownSelectedId(6, ALL);
    EXPECT_FALSE(presenter.IsDropdownEnabled(5));

    presenter.SetDeadlineInDaysSinceEpoch(20000);
    EXPECT_TRUE(presenter.IsDropdownEnabled(12));
    presenter.ClearDeadline();
    EXPECT_FALSE(presenter.IsDropdownEnabled(12));

    presenter.SetDropdownSelectedId(7, 1);
    EXPECT_TRUE(presenter.IsCheckBoxEnabled(4));
    presenter.SetCheckBoxChecked(4, true);
    EXPECT_TRUE(presenter.IsCheckBoxChecked(4));
    // Selecting All for the assignee clears to-approve. Checking it while it is disabled is not
    // kept, so reselecting a user shows it unchecked.
    presenter.SetDropdownSelectedId(7, ALL);
    EXPECT_FALSE(presenter.IsCheckBoxChecked(4));
    presenter.SetCheckBoxChecked(4, true);
    presenter.SetDropdownSelectedId(7, 1);
    EXPECT_FALSE(presenter.IsCheckBoxChecked(4)) << "All cleared the stored state";
}

TEST_F(IssueFilterPresenterTest, SavesConstantTextsAndLeavesUntouchedAllEmpty)
{
    presenter.SelectFilterValues(Defaults());
    // Area is set and then returned to All, so it is saved as "All". Milestone was never touched
    // and stays empty.
    presenter.SetDropdownSelectedId(2, 1);
    presenter.SetDropdownSelectedId(2, ALL);
    presenter.SetDropdownSelectedId(7, NOBODY);
    presenter.SetDropdownSelectedId(1, 2);
    presenter.SetCheckBoxChecked(2, true);
    presenter.SetDeadlineInDaysSinceEpoch(19700);

    auto saved = Defaults();
    presenter.UpdateProjectFilter(saved);
    EXPECT_EQ(L"", saved->GetFilterValue(Milestone, std::wstring(L"?")));
    EXPECT_EQ(L"All", saved->GetFilterValue(Area, std::wstring()));
    // Unassigned is saved as the constant "Unassigned", not the translated "Niemand". The type
    // selected by id 2 is saved as its text, "beam".
    EXPECT_EQ(L"Unassigned", saved->GetFilterValue(AssignedTo, std::wstring()));
    EXPECT_EQ(L"beam", saved->GetFilterValue(IssueType, std::wstring()));
    EXPECT_EQ(L"=", saved->GetFilterValue(PriorityOperator, std::wstring()));
    EXPECT_EQ(L"true", saved->GetFilterValue(ClosedIssues, std::wstring()));
    EXPECT_EQ(L"false", saved->GetFilterValue(IssuesIHaveToApprove, std::wstring()));
    EXPECT_EQ(L"19700", saved->GetFilterValue(Deadline, std::wstring()));

    // Both forms of All read back as All.
    presenter.SelectFilterValues(saved);
    EXPECT_EQ(ALL, presenter.GetDropdownSelectedId(2));
    EXPECT_EQ(ALL, presenter.GetDropdownSelectedId(3));
    EXPECT_EQ(NOBODY, presenter.GetDropdownSelectedId(7));
    EXPECT_EQ(19700u, presenter.GetDeadlineInDaysSinceEpoch());
}

TEST_F(IssueFilterPresenterTest, SavedFiltersSortByCharacterCodes)
{
    // Sorting by character code puts "B" before "a" and "a" before "b", so "g1" ends up last.
    presenter.SetAvailableProjectFilters({{L"g1", L"b"}, {L"g2", L"B"}, {L"g3", L"a"}});
    ASSERT_EQ(3u, presenter.GetAvailableSavedFilterCount());
    EXPECT_EQ(L"B", presenter.GetAvailableSavedFilterNameAt(0));
    EXPECT_EQ(L"a", presenter.GetAvailableSavedFilterNameAt(1));
    EXPECT_EQ(L"g1", presenter.GetAvailableSavedFilterGuidAt(2));
}

TEST_F(IssueFilterPresenterTest, UnknownControlsRaiseTheirCodes)
{
    // Before any filter values are shown, no controls exist, so even a valid check box gives 1003.
    EXPECT_EQ(1003, CodeOf([&] { presenter.SetCheckBoxChecked(4, true); })) << "no controls yet";
    presenter.SelectFilterValues(Defaults());
    // Unknown dropdown ids (0, 13) give 1003 and unknown check box ids (5) give 1004.
    // IsDropdownEnabled(0) throws nothing and returns true.
    const std::vector<std::pair<int, std::function<void()>>> calls = {
        {1003, [&] { presenter.GetDropdownItemsCount(0); }},
        {1003, [&] { presenter.GetDropdownItemAt(13, 0); }},
        {1003, [&] { presenter.GetDropdownItemByValue(0, L"x"); }},
        {1003, [&] { presenter.GetDropdownSelectedId(13); }},
        {1003, [&] { presenter.GetDropdownSelectedValue(0); }},
        {1003, [&] { presenter.SetDropdownSelectedId(0, 1); }},
        {1003, [&] { IssueFilterPresenter::RuleTypeToDropdownId(Deadline); }},
        {1004, [&] { presenter.IsCheckBoxChecked(5); }},
        {1004, [&] { presenter.SetCheckBoxChecked(5, true); }},
        {1004, [&] { IssueFilterPresenter::RuleTypeToCheckboxId(Deadline); }},
        {0, [&] { EXPECT_TRUE(presenter.IsDropdownEnabled(0)); }},
    };
    for (std::size_t i = 0; i < calls.size(); ++i)
        EXPECT_EQ(calls[i].first, CodeOf(calls[i].second)) << "call " << i;
    EXPECT_EQ(12u, IssueFilterPresenter::RuleTypeToDropdownId(DeadlineOperator));
    EXPECT_EQ(4u, IssueFilterPresenter::RuleTypeToCheckboxId(IssuesIHaveToApprove));
}

TEST_F(IssueFilterPresenterTest, ItemByValueFallsBackToUnassignedOrAll)
{
    presenter.SelectFilterValues(Defaults());
    EXPECT_EQ(0u, presenter.GetDropdownItemByValue(1, L"Wall").id);
    // "Niemand" maps to Unassigned. An unknown text falls back to the All item, which carries the
    // translated text.
    EXPECT_EQ(NOBODY, presenter.GetDropdownItemByValue(7, L"Niemand").id);
    const RuleValue other = presenter.GetDropdownItemByValue(1, L"Gone");
    EXPECT_EQ(ALL, other.id);
    EXPECT_EQ(L"Alle", other.text);
}

} // namespace test_IssueFilterPresenter
