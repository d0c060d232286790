/*
 * Tests the project, issue and user helper functions against a test project built from
 * FilterWorld. Each enumeration reports (index, text) pairs through a callback. The index is the
 * entry's position in the project's full list, not its stored id, and entries are skipped by the
 * rules shown. Further tests cover how a deadline is derived from an issue or its milestone,
 * per-issue facts, and user lookup by email or index.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "Core/DataManager/DataManagerIssueTasks.h"
#include "Core/DataManager/DataManagerProjectTasks.h"
#include "Core/DataManager/DataManagerUserTasks.h"
#include "support/FilterWorld.h"

namespace test_DataManagerTasks {

using namespace Korvalith::IssueFilter;
using namespace filter_test;

namespace {

using Entries = std::vector<std::pair<unsigned, std::wstring>>;

// Runs one enumeration and gathers the reported pairs in callback order.
Entries Collect(void (*enumerate)(const KV_Project*, const DataManagerProjectTasks::Callback&), const KV_Project* p)
{
    Entries entries;
    enumerate(p, [&entries](unsigned id, const std::wstring& text) { entries.emplace_back(id, text); });
    return entries;
}

} // namespace

TEST(DataManagerTasksTest, EnumerationsOfferActiveEntriesWithTheirFullListIndex)
{
    FilterWorld world;
    FilterProject& project = *world.project;
    // Clears the value lists so that only the entries added here are enumerated.
    project.ClearValueLists();
    project.AddIssueType(1, L"Wall", true);
    project.AddIssueType(2, L"Old", false);
    project.AddIssueType(3, L"Roof", true);
    project.AddArea(1, L"North", false);
    project.AddArea(2, L"South", true);
    project.NewUser(L"Anna", L"anna@example.com");
    project.NewUser(L"", L"bob@example.com");
    project.AddCustomOption(KV_FieldId::CustomSelect1, L"First", false);
    project.AddCustomOption(KV_FieldId::CustomSelect1, L"Second", false);
    project.AddCustomOption(KV_FieldId::CustomSelect1, L"", true);
    project.AddCustomOption(KV_FieldId::CustomSelect1, L"Fourth", true);

    // Indices are positions in the full list. The inactive "Old" at position 1 is skipped, but
    // "Roof" keeps position 2, and the stored ids 1 to 3 are not reported.
    EXPECT_EQ((Entries{{0, L"Wall"}, {2, L"Roof"}}), Collect(&DataManagerProjectTasks::EnumerateIssueTypes, &project));
    EXPECT_EQ((Entries{{1, L"South"}}), Collect(&DataManagerProjectTasks::EnumerateAreas, &project));
    // Position 0 is the user FilterWorld adds. Anna's name is reported in lower case, and a user
    // with no name is reported by email.
    EXPECT_EQ((Entries{{0, L"author@example.com"}, {1, L"anna"}, {2, L"bob@example.com"}}),
              Collect(&DataManagerProjectTasks::EnumerateUsers, &project));
    // Option 0 is listed although it is inactive. Option 1 is inactive and skipped. Option 2 is
    // active but has an empty label and is skipped. Option 3 is listed.
    EXPECT_EQ((Entries{{0, L"First"}, {3, L"Fourth"}}), Collect(&DataManagerProjectTasks::EnumerateCustomSelect1, &project))
        << "option 0 always, inactive later ones and empty labels never";
    EXPECT_TRUE(Collect(&DataManagerProjectTasks::EnumerateCustomSelect2, &project).empty());
    // A null project enumerates nothing.
    EXPECT_TRUE(Collect(&DataManagerProjectTasks::EnumerateLabels, nullptr).empty());
}

TEST(DataManagerTasksTest, DeadlineIsTheIssuesOwnElseItsMilestones)
{
    FilterWorld world;
    FilterProject& project = *world.project;
    project.ClearValueLists();
    project.NewMilestone(L"zero", "2024-01-01T00:00:00Z");
    project.NewMilestone(L"one", "2024-10-06T12:00:00Z");
    struct Case
    {
        std::uint64_t due;
        unsigned milestone;
        std::uint32_t expected;
    };
    // The issue's own due time wins when it is set. With due 0, milestone 1 supplies 1728216000,
    // its timestamp. Milestone 0 and the out-of-range milestone 7 both give 0.
    const Case cases[] = {
        {1727758800, 1, 1727758800}, {0, 1, 1728216000}, {0, 0, 0}, {0, 7, 0},
    };
    for (const Case& c : cases)
    {
        FilterIssue& issue = project.NewIssue().Due(c.due).Milestone(c.milestone);
        EXPECT_EQ(c.expected, DataManagerIssueTasks::GetEpochDeadline(&issue, &project)) << c.due << "/" << c.milestone;
    }
}

TEST(DataManagerTasksTest, IssueFactsAndUserLookups)
{
    FilterWorld world;
    FilterProject& project = *world.project;
    project.NewUser(L"Anna", L"Anna@Example.com");
    // Builds an issue with label 4, favorite set 2 and two comments.
    FilterIssue& issue = project.NewIssue().LabelIndex(4).Favorite(2).Comment(L"one").Comment(L"two");
    EXPECT_TRUE(DataManagerIssueTasks::IssueHasLabel(&issue, 4));
    EXPECT_FALSE(DataManagerIssueTasks::IssueHasLabel(&issue, 2));
    EXPECT_TRUE(DataManagerIssueTasks::IssueIsInFavoritesSet(&issue, 2));
    EXPECT_EQ(2u, DataManagerIssueTasks::GetNumberOfCommentsSafe(&issue));
    issue.Deleted();
    // Once the issue is marked deleted, its comments count as 0.
    EXPECT_EQ(0u, DataManagerIssueTasks::GetNumberOfCommentsSafe(&issue));

    unsigned index = 0;
    // The email match ignores letter case. Anna is at index 1 because FilterWorld's user holds
    // index 0.
    EXPECT_TRUE(DataManagerUserTasks::GetUserIndexByEmail(&project, L"anna@EXAMPLE.com", index));
    EXPECT_EQ(1u, index);
    EXPECT_FALSE(DataManagerUserTasks::GetUserIndexByEmail(&project, L"nobody@example.com", index));
    // A miss overwrites the index with 0xFFFFFFFF.
    EXPECT_EQ(0xFFFFFFFFu, index);

    std::wstring email = L"kept";
    // An out-of-range index returns false and leaves the email untouched. A hit returns the email
    // in lower case.
    EXPECT_FALSE(DataManagerUserTasks::GetUserEmailByIndex(&project, 0xFFFFFFFEu, email));
    EXPECT_EQ(L"kept", email);
    EXPECT_TRUE(DataManagerUserTasks::GetUserEmailByIndex(&project, 1, email));
    EXPECT_EQ(L"anna@example.com", email);
}

} // namespace test_DataManagerTasks
