/*
 * Tests the lookup rules of a filter rule's value list, the code and text of the exception raised
 * for an unknown id, and the initial state of a fresh set of filter values. All lookups walk the
 * list in order and take the first exact match.
 */
#include <gtest/gtest.h>

#include <string>

#include "Core/Common/IssueFilterException.h"
#include "Core/Common/IssueFilterRule.h"
#include "Core/Common/IssueFilterValues.h"

namespace test_IssueFilterRule {

using namespace Korvalith::IssueFilter;

TEST(IssueFilterRuleTest, LookupsTakeTheFirstExactMatch)
{
    IssueFilterRule rule(Area, String, Equal);
    // The list holds a duplicate id (4) and a duplicate text ("South"), so the test can show which
    // entry a lookup returns.
    rule.SetValues({{4, L"North"}, {7, L"South"}, {4, L"East"}, {9, L"South"}});
    // Assigning the rule its own list must not empty it along the way.
    rule.SetValues(rule.GetValues());
    ASSERT_EQ(4u, rule.GetValues().size()) << "assigning its own list keeps it";

    // Id 4 returns "North", the first entry with that id, not "East".
    EXPECT_EQ(L"North", rule.GetValueById(4).text);
    unsigned id = 99;
    EXPECT_TRUE(rule.GetIdByValue(L"South", id));
    // "South" returns 7, the first entry with that text, not 9.
    EXPECT_EQ(7u, id);
    // Matching is exact: letter case and a trailing space both matter. The "All" and "Unassigned"
    // texts are not special here.
    for (const wchar_t* missing : {L"All", L"Unassigned", L"south", L"South "})
    {
        id = 99;
        EXPECT_FALSE(rule.GetIdByValue(missing, id));
        EXPECT_EQ(99u, id) << "the fallback stays";
    }
}

TEST(IssueFilterRuleTest, AnUnknownIdRaises1005WithTheCodeOnlyInWhat)
{
    IssueFilterRule empty(Priority, String, Equal);
    try
    {
        empty.GetValueById(0);
        ADD_FAILURE() << "no exception";
    }
    catch (const IssueFilterException& e)
    {
        EXPECT_EQ(1005, e.GetErrorCode());
        // what() carries the error code but only the generic exception text.
        EXPECT_STREQ("IssueFilterException (1005): std::exception", e.what());
    }
}

TEST(IssueFilterRuleTest, DefaultValuesAreNoFilterYet)
{
    const IssueFilterValues values;
    // Every bit of the favorite set is on by default, so no favorite set is excluded.
    EXPECT_EQ(0xFFFFFFFFu, values.GetFavoriteSet());
    EXPECT_EQ(Equal, values.GetPriorityOperator());
    EXPECT_EQ(LessThanOrEqual, values.GetDeadlineOperator());
    EXPECT_EQ(0u, values.GetDeadline());
    EXPECT_FALSE(values.IsShowActive() || values.IsShowResolved() || values.IsShowClosed() ||
                 values.IsShowToApprove() || values.IsHideInvisibleForAll() || values.IsSearchComments());
    EXPECT_EQ(0, values.GetAreaIndex() | values.GetMilestoneIndex() | values.GetLabelIndex() | values.GetTypeIndex() |
                     values.GetCustom1Index() | values.GetCustom2Index() | values.GetPriorityIndex());
    EXPECT_TRUE((values.GetSearchText() + values.GetApprovalEmail() + values.GetAssignedToEmail() +
                 values.GetCreatedByEmail()).empty());
}

} // namespace test_IssueFilterRule
