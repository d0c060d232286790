/*
 * Checks which issue positions the filtering routine returns for a set of filter values, first on
 * four hand-built issues and then on a generated list of 37. Each case starts from ShowAll,
 * changes only the values it names, and compares the positions it gets back. Positions are indices
 * into the project's issue list, not issue numbers. Two tests make an issue throw while it is
 * read. They check that the exception reaches the caller while the output vector keeps the
 * positions matched before the failing issue.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Core/Common/IssueFilterValues.h"
#include "Core/IssueFilter/IssueFiltering.h"
#include "KV_Exception.h"
#include "support/FilterWorld.h"

namespace test_IssueFiltering {

using namespace Korvalith::IssueFilter;
using namespace filter_test;

namespace {

// 2024-10-01, 2024-10-02 and 2024-10-06 as days since 1970.
constexpr unsigned DAY = 19997;
// Seconds per day, used to turn a day number into the time stamps that due dates take.
constexpr std::uint64_t SECONDS = 86400;

// Every status shown and no criterion set.
std::shared_ptr<IssueFilterValues> ShowAll()
{
    auto values = std::make_shared<IssueFilterValues>();
    values->SetShowActive(true);
    values->SetShowResolved(true);
    values->SetShowClosed(true);
    // A list of pointers to members lets every index criterion get the same -1, which the "nothing
    // set" case shows adds no criterion. A case then sets only the one it tests.
    for (auto set : {&IssueFilterValues::SetAreaIndex, &IssueFilterValues::SetMilestoneIndex,
                     &IssueFilterValues::SetLabelIndex, &IssueFilterValues::SetTypeIndex,
                     &IssueFilterValues::SetCustom1Index, &IssueFilterValues::SetCustom2Index,
                     &IssueFilterValues::SetPriorityIndex})
        (values.get()->*set)(-1);
    return values;
}

// Four issues that each criterion tells apart.
class IssueFilteringTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        KV_Project& project = *world.project;
        // The project's author is issue 1's approver, and that is the only issue the to-approve
        // case keeps.
        KV_User* author = project.GetAuthor();
        KV_User* anna = world.project->NewUser(L"Anna", L"anna@example.com");
        KV_User* bob = world.project->NewUser(L"Bob", L"bob@example.com");
        world.project->NewMilestone(L"none", "2024-09-01T00:00:00Z");
        // Its date, noon on DAY+5, serves as issue 12's deadline, because that issue has no due
        // date of its own.
        roofMilestone = world.project->NewMilestone(L"roof", "2024-10-06T12:00:00Z");

        // Position 0 is the only favourite and the only issue with label 2 or custom-1 value 1. It
        // is due on DAY at 05:00, and its comment is the only one mentioning the beam.
        world.project->NewIssue().Number(1).Title(L"Wall crack").Status(0).Type(0).Priority(0).Visibility(0).Area(0)
            .Milestone(0).Owner(anna).Creator(author).LabelIndex(2).Favorite(1).Comment(L"Check the BEAM")
            .Custom(KV_FieldId::CustomSelect1, 1).Due(DAY * SECONDS + 5 * 3600);
        // Position 1 is visibility 1, has no owner, and has an approver with the flag false. It is
        // due at 23:00 on DAY+1, which still counts as that day.
        world.project->NewIssue().Number(2).Title(L"Door height").Status(1).Type(1).Priority(1).Visibility(1).Area(1)
            .Milestone(0).Owner(nullptr).Creator(anna).Approver(author, false).Due((DAY + 1) * SECONDS + 23 * 3600);
        // Position 2 holds issue number 12 and is closed (status 2). It is the only issue with the
        // roof milestone and custom-2 value 2, and it has no due date.
        world.project->NewIssue().Number(12).Title(L"Roof leak").Status(2).Type(1).Priority(2).Visibility(0).Area(1)
            .Milestone(roofMilestone).Owner(bob).Creator(author).Approver(anna, true)
            .Custom(KV_FieldId::CustomSelect2, 2);
        // Position 3 is number 3. Its title and comment contain "12b" and "leak", which separates
        // number search from text search.
        world.project->NewIssue().Number(3).Title(L"Window 12b").Status(0).Type(0).Priority(3).Visibility(0).Area(0)
            .Milestone(0).Owner(nullptr).Creator(bob).Comment(L"leak at 12b");
    }

    std::vector<unsigned> Filter(const std::shared_ptr<IssueFilterValues>& values) const
    {
        std::vector<unsigned> result;
        // The routine appends positions to the vector it is given, which starts empty here.
        IssueFiltering::FilterIssues(world.project.get(), values, result);
        return result;
    }

    FilterWorld world;
    // Index the project returned for the roof milestone, used by the milestone case.
    unsigned roofMilestone = 0;
};

} // namespace

TEST_F(IssueFilteringTest, EachCriterionKeepsTheIssuesItNames)
{
    struct Case
    {
        const char* name;
        std::function<void(IssueFilterValues&)> arrange;
        std::vector<unsigned> expected;
    };
    // Priority compares indices in reverse: "<= 1" keeps indices 1 to 3 and ">= 1" keeps 0 and 1.
    // Operator value 7 matches none of the known operators and adds no criterion.
    const std::vector<Case> cases = {
        {"nothing set", [](IssueFilterValues&) {}, {0, 1, 2, 3}},
        {"favourites replace the statuses",
         [](IssueFilterValues& v) {
             // Active issues are switched off, yet position 0 (status 0, favourite) stays: with
             // favourite set 1, the status switches are not applied.
             v.SetFavoriteSet(1);
             v.SetShowActive(false);
         },
         {0}},
        {"favourite set 3 is no favourites filter", [](IssueFilterValues& v) { v.SetFavoriteSet(3); }, {0, 1, 2, 3}},
        {"no status",
         [](IssueFilterValues& v) {
             v.SetShowActive(false);
             v.SetShowResolved(false);
             v.SetShowClosed(false);
         },
         {}},
        {"no status but what I have to approve",
         [](IssueFilterValues& v) {
             v.SetShowActive(false);
             v.SetShowResolved(false);
             v.SetShowClosed(false);
             // Position 1 is kept, with the project author as approver and flag false. Position 2,
             // with Anna as approver and flag true, is not.
             v.SetShowToApprove(true);
         },
         {1}},
        {"closed hidden", [](IssueFilterValues& v) { v.SetShowClosed(false); }, {0, 1, 3}},
        {"visible for all only", [](IssueFilterValues& v) { v.SetHideInvisibleForAll(true); }, {0, 2, 3}},
        {"milestone", [this](IssueFilterValues& v) { v.SetMilestoneIndex(static_cast<int>(roofMilestone)); }, {2}},
        {"label", [](IssueFilterValues& v) { v.SetLabelIndex(2); }, {0}},
        {"area", [](IssueFilterValues& v) { v.SetAreaIndex(1); }, {1, 2}},
        {"type", [](IssueFilterValues& v) { v.SetTypeIndex(0); }, {0, 3}},
        {"custom 1", [](IssueFilterValues& v) { v.SetCustom1Index(1); }, {0}},
        {"custom 2", [](IssueFilterValues& v) { v.SetCustom2Index(2); }, {2}},
        {"assigned to", [](IssueFilterValues& v) { v.SetAssignedToEmail(L"anna@example.com"); }, {0}},
        {"assigned to, other case", [](IssueFilterValues& v) { v.SetAssignedToEmail(L"Anna@example.com"); }, {}},
        {"unassigned", [](IssueFilterValues& v) { v.SetAssignedToEmail(L"Unassigned"); }, {1, 3}},
        {"created by", [](IssueFilterValues& v) { v.SetCreatedByEmail(L"bob@example.com"); }, {3}},
        {"approver", [](IssueFilterValues& v) { v.SetApprovalEmail(L"anna@example.com"); }, {2}},
        {"priority =", [](IssueFilterValues& v) { v.SetPriorityIndex(2); }, {2}},
        {"priority <= keeps the higher indices",
         [](IssueFilterValues& v) {
             v.SetPriorityIndex(1);
             v.SetPriorityOperator(LessThanOrEqual);
         },
         {1, 2, 3}},
        {"priority >= keeps the lower indices",
         [](IssueFilterValues& v) {
             v.SetPriorityIndex(1);
             v.SetPriorityOperator(GreaterThanOrEqual);
         },
         {0, 1}},
        {"unknown priority operator builds nothing",
         [](IssueFilterValues& v) {
             v.SetPriorityIndex(1);
             v.SetPriorityOperator(static_cast<OperatorType>(7));
         },
         {0, 1, 2, 3}},
        {"deadline on or before the day",
         [](IssueFilterValues& v) {
             // Due times count by day: position 0, due at 05:00 on DAY, passes "<= DAY". Position
             // 3 has no due date and milestone 0, and it is not kept, so milestone 0's date is not
             // taken as a deadline.
             v.SetDeadline(DAY);
             v.SetDeadlineOperator(LessThanOrEqual);
         },
         {0}},
        {"deadline on or after the day, milestone date counts",
         [](IssueFilterValues& v) {
             // Position 1 passes through its due date. Position 2 has none and passes through its
             // roof milestone on DAY+5.
             v.SetDeadline(DAY + 1);
             v.SetDeadlineOperator(GreaterThanOrEqual);
         },
         {1, 2}},
        {"deadline on the milestone's day",
         [](IssueFilterValues& v) {
             v.SetDeadline(DAY + 5);
             v.SetDeadlineOperator(Equal);
         },
         {2}},
        {"search in capitals", [](IssueFilterValues& v) { v.SetSearchText(L"WALL"); }, {0}},
        {"search misses comments", [](IssueFilterValues& v) { v.SetSearchText(L"beam"); }, {}},
        {"search in comments",
         [](IssueFilterValues& v) {
             // Search ignores case and reads comments only when asked; "BEAM" appears only in
             // position 0's comment.
             v.SetSearchText(L"beam");
             v.SetSearchComments(true);
         },
         {0}},
        {"search applies after the predicates",
         [](IssueFilterValues& v) {
             v.SetSearchText(L"leak");
             v.SetSearchComments(true);
             // Position 2's title contains "leak", but it is closed and dropped before the search.
             // Position 3 matches through its comment.
             v.SetShowClosed(false);
         },
         {3}},
        {"a number names one issue, closed or not",
         [](IssueFilterValues& v) {
             // An all-digit search names an issue number. Number 12, at position 2, comes back
             // even though closed issues are hidden and favourite set 0 is chosen. Position 3's
             // "12b" is not matched as text.
             v.SetSearchText(L"12");
             v.SetShowClosed(false);
             v.SetFavoriteSet(0);
         },
         {2}},
        {"digits and a letter are text", [](IssueFilterValues& v) { v.SetSearchText(L"12b"); }, {3}},
        {"leading blank is numeric", [](IssueFilterValues& v) { v.SetSearchText(L" 3"); }, {3}},
        {"trailing blank is text", [](IssueFilterValues& v) { v.SetSearchText(L"3 "); }, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto values = ShowAll();
        c.arrange(*values);
        EXPECT_EQ(c.expected, Filter(values));
    }
}

TEST_F(IssueFilteringTest, ModelErrorsPassOnWithThePositionsFoundSoFar)
{
    // Position 2 loses its creator, so reading it throws; positions 0 and 1 are checked before it.
    dynamic_cast<FilterIssue*>(world.project->GetIssueByIndex(2))->Creator(nullptr);
    auto values = ShowAll();
    values->SetCreatedByEmail(L"author@example.com");
    std::vector<unsigned> result;
    try
    {
        IssueFiltering::FilterIssues(world.project.get(), values, result);
        ADD_FAILURE() << "an issue without creator passed";
    }
    catch (const KV_Exception& e)
    {
        // The model's NotSet error reaches the caller with its code intact.
        EXPECT_EQ(KV_ErrorCode::NotSet, e.GetErrorCode());
    }
    // Position 0, created by the author, was matched before the failure and stays in the result.
    EXPECT_EQ(std::vector<unsigned>{0}, result);
}

namespace {

// A list long enough to be filtered in several blocks, with a short last one;
// each criterion picks issues by position, so the expected lists follow from it.
class LongListFilteringTest : public ::testing::Test
{
protected:
    // Each property below follows i modulo a small number, so every case's keep formula reaches
    // all blocks.
    static constexpr unsigned COUNT = 37;

    void SetUp() override
    {
        FilterProject& project = *world.project;
        KV_User* anna = project.NewUser(L"Anna", L"anna@example.com");
        KV_User* bob = project.NewUser(L"Bob", L"bob@example.com");
        project.NewMilestone(L"none", "2024-09-01T00:00:00Z");
        project.NewMilestone(L"roof", "2024-10-06T12:00:00Z");
        for (unsigned i = 0; i < COUNT; ++i)
        {
            // Status 2 (closed) when i%3==2, visibility 1 when i%4==3, milestone 1 when i%6==0,
            // and issue number i+1. No issue gets a due date.
            FilterIssue& issue = project.NewIssue()
                                     .Number(i + 1)
                                     .Title(i % 5 == 0 ? L"Crack in the WALL" : L"Door")
                                     .Status(i % 3)
                                     .Visibility(i % 4 == 3 ? 1 : 0)
                                     .Type(i % 2)
                                     .Priority(i % 4)
                                     .Area(0)
                                     .Milestone(i % 6 == 0 ? 1 : 0)
                                     .Owner(i % 2 == 0 ? anna : nullptr)
                                     .Creator(i % 3 == 0 ? bob : anna)
                                     .Custom(KV_FieldId::CustomSelect1, i % 7 == 0 ? 1 : 0);
            if (i % 4 == 1)
                issue.LabelIndex(3);
            if (i % 9 == 4)
                issue.Approver(bob, false);
            if (i % 7 == 2)
                issue.Comment(L"the wall is wet");
        }
    }

    // Lists the positions for which keep holds, in rising order, matching the order the routine
    // reports.
    static std::vector<unsigned> Positions(const std::function<bool(unsigned)>& keep)
    {
        std::vector<unsigned> positions;
        for (unsigned i = 0; i < COUNT; ++i)
            if (keep(i))
                positions.push_back(i);
        return positions;
    }

    FilterWorld world;
};

} // namespace

TEST_F(LongListFilteringTest, BlocksOfIssuesFilterLikeSingleIssues)
{
    struct Case
    {
        const char* name;
        std::function<void(IssueFilterValues&)> arrange;
        std::function<bool(unsigned)> keep;
    };
    const std::vector<Case> cases = {
        {"nothing set", [](IssueFilterValues&) {}, [](unsigned) { return true; }},
        {"visible, not closed",
         [](IssueFilterValues& v) {
             v.SetHideInvisibleForAll(true);
             v.SetShowClosed(false);
         },
         [](unsigned i) { return i % 4 != 3 && i % 3 != 2; }},
        {"label, type and custom field",
         [](IssueFilterValues& v) {
             // Label 3 is set only when i%4==1. Such an i is always odd and so has type 1, which
             // lets the keep formula test i%4 alone.
             v.SetLabelIndex(3);
             v.SetTypeIndex(1);
         },
         [](unsigned i) { return i % 4 == 1; }},
        {"custom field 1", [](IssueFilterValues& v) { v.SetCustom1Index(1); }, [](unsigned i) { return i % 7 == 0; }},
        {"milestone and assignee",
         [](IssueFilterValues& v) {
             // Milestone 1 implies an even i, which also makes Anna the owner, so i%6==0 suffices.
             v.SetMilestoneIndex(1);
             v.SetAssignedToEmail(L"anna@example.com");
         },
         [](unsigned i) { return i % 6 == 0; }},
        {"creator and approver",
         [](IssueFilterValues& v) {
             v.SetCreatedByEmail(L"anna@example.com");
             v.SetApprovalEmail(L"bob@example.com");
         },
         [](unsigned i) { return i % 3 != 0 && i % 9 == 4; }},
        {"priority \"<=\" keeps the higher ones, deadline from the milestone",
         [](IssueFilterValues& v) {
             // With no due dates, only milestone-1 issues (i%6==0) have a deadline: day 20002,
             // which is within 20100. Priority "<= 2" then keeps i%4 of 2 or 3.
             v.SetPriorityIndex(2);
             v.SetPriorityOperator(LessThanOrEqual);
             v.SetDeadline(20100);
             v.SetDeadlineOperator(LessThanOrEqual);
         },
         [](unsigned i) { return i % 4 >= 2 && i % 6 == 0; }},
        {"search in titles and comments",
         [](IssueFilterValues& v) {
             // "WALL" in titles (i%5==0) and "wall" in comments (i%7==2) both match despite case.
             v.SetSearchText(L"Wall");
             v.SetSearchComments(true);
         },
         [](unsigned i) { return i % 5 == 0 || i % 7 == 2; }},
        {"search after the criteria",
         [](IssueFilterValues& v) {
             v.SetSearchText(L"wall");
             v.SetTypeIndex(0);
         },
         [](unsigned i) { return i % 5 == 0 && i % 2 == 0; }},
        {"a number in the second block", [](IssueFilterValues& v) { v.SetSearchText(L"20"); },
         [](unsigned i) { return i == 19; }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto values = ShowAll();
        c.arrange(*values);
        std::vector<unsigned> result;
        IssueFiltering::FilterIssues(world.project.get(), values, result);
        EXPECT_EQ(Positions(c.keep), result);
    }
}

TEST_F(LongListFilteringTest, ErrorInALaterBlockKeepsThePositionsBeforeIt)
{
    // Position 23 would not match Bob anyway (23%3 is 2). It still throws, so the creator is read
    // for each issue the created-by criterion checks.
    dynamic_cast<FilterIssue*>(world.project->GetIssueByIndex(23))->Creator(nullptr);
    auto values = ShowAll();
    values->SetCreatedByEmail(L"bob@example.com");
    std::vector<unsigned> result;
    EXPECT_THROW(IssueFiltering::FilterIssues(world.project.get(), values, result), KV_Exception);
    // Matches from earlier blocks remain (0, 3, ... 21), and nothing from 24 on is reported.
    EXPECT_EQ(Positions([](unsigned i) { return i < 23 && i % 3 == 0; }), result);
}

} // namespace test_IssueFiltering
