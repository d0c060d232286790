/*
 * Exercises SelectedIssueFilterRules against a small project built by the fixture. The tests cover
 * the default rule list that IssueFilterRulesInitializer produces, the locale-free writing and
 * reading of numbers, and the narrowing of the deadline to a day count. They also cover typed
 * getters and setters, the replacement of a rule, and the round trip through IssueFilterValues in
 * both directions. A last test checks the GUID format of new ProjectIssueFilter objects.
 */
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Core/Common/IssueFilterConstants.h"
#include "Core/Common/IssueFilterException.h"
#include "Core/IssueFilter/IssueFilterRulesInitializer.h"
#include "Core/IssueFilter/ProjectIssueFilter.h"
#include "support/FilterWorld.h"

namespace test_SelectedIssueFilterRules {

using namespace Korvalith::IssueFilter;
using namespace filter_test;

namespace {

// Each test sees the same value lists: three areas, of which "Old" is inactive, two priorities and
// two users. The lists are cleared first, so the ids used here are the only ones present.
class SelectedIssueFilterRulesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FilterProject& project = *world.project;
        project.ClearValueLists();
        project.AddArea(1, L"North", true);
        project.AddArea(2, L"Old", false);
        project.AddArea(3, L"South", true);
        project.AddIssuePriority(1, L"High", true);
        project.AddIssuePriority(2, L"Low", true);
        project.NewUser(L"Anna", L"anna@example.com");
        project.NewUser(L"Anonymous", L"anon@example.com");
        // Defaults are built only after the lists are filled, because the Area, Priority and user
        // rules take their offered values from the project at this point.
        IssueFilterRulesInitializer::InitializeFilterDefaults(world.project.get(), rules, ALL_VALUE);
    }

    FilterWorld world;
    std::shared_ptr<SelectedIssueFilterRules> rules = std::make_shared<SelectedIssueFilterRules>();
};

} // namespace

TEST_F(SelectedIssueFilterRulesTest, DefaultsHoldEighteenRulesInFileOrder)
{
    // This is a second call on rules that SetUp already filled; the size check below proves that
    // it rebuilds the list rather than appending a second set.
    IssueFilterRulesInitializer::InitializeFilterDefaults(world.project.get(), rules, ALL_VALUE);
    struct Expected
    {
        RuleType type;
        ValueType valueType;
        OperatorType op;
        std::wstring text;
    };
    const Expected expected[] = {
        {IssueType, String, Equal, L"All"},          {Area, String, Equal, L"All"},
        {Milestone, String, Equal, L"All"},          {Label, String, Equal, L"All"},
        {Priority, String, Equal, L"All"},           {AssignedTo, String, Equal, L"All"},
        {CreatedBy, String, Equal, L"All"},          {ApprovedBy, String, Equal, L"All"},
        {CustomLabel1, String, Equal, L"All"},       {CustomLabel2, String, Equal, L"All"},
        {PriorityOperator, String, Equal, L""},      {ActiveIssues, Boolean, Equal, L"true"},
        {ResolvedIssues, Boolean, Equal, L"true"},   {ClosedIssues, Boolean, Equal, L"false"},
        {HideIssuesNotVisibleForAll, Boolean, Equal, L"false"}, {IssuesIHaveToApprove, Boolean, Equal, L"false"},
        {Deadline, DateTime, LessThanOrEqual, L"0"}, {DeadlineOperator, String, LessThanOrEqual, L""},
    };
    ASSERT_EQ(18u, rules->GetFilterRules().size()) << "a second call replaces, never adds";
    for (std::size_t i = 0; i < 18; ++i)
    {
        const auto& rule = rules->GetFilterRules()[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(expected[i].type, rule->GetRuleType());
        EXPECT_EQ(expected[i].valueType, rule->GetValueType());
        EXPECT_EQ(expected[i].op, rule->GetOperator());
        // The "?" fallback shows that every rule exists, so PriorityOperator and DeadlineOperator
        // really hold an empty text rather than being absent.
        EXPECT_EQ(expected[i].text, rules->GetFilterValue(expected[i].type, std::wstring(L"?")));
    }
    const auto& areas = rules->GetFilterRule(Area)->GetValues();
    ASSERT_EQ(2u, areas.size()) << "inactive areas are not offered";
    // The second offered area, South, carries id 2 and not its project id 3; the conversion test
    // expects the same 2 as the area index for "South".
    EXPECT_EQ(2u, areas[1].id);
    const auto& operators = rules->GetFilterRule(DeadlineOperator)->GetValues();
    ASSERT_EQ(3u, operators.size());
    // The three operator texts are joined in order and compared in one step, and the middle one
    // carries id 3.
    EXPECT_EQ(std::wstring(L"=>=<="), operators[0].text + operators[1].text + operators[2].text);
    EXPECT_EQ(3u, operators[1].id);
    EXPECT_EQ(3u, rules->GetFilterRule(CreatedBy)->GetValues().size()) << "every user, in list order";
}

TEST_F(SelectedIssueFilterRulesTest, NumbersAreWrittenAndReadWithoutTheProcessLocale)
{
    struct Case
    {
        double written;
        std::wstring text;
    };
    // 2.5 must come out as "2.5" even under a locale with a decimal comma, and the exact double
    // must read back.
    for (const Case& c : {Case{0.0, L"0"}, Case{19700.0, L"19700"}, Case{10.0, L"10"}, Case{2.5, L"2.5"}})
    {
        rules->SetFilterValue(Deadline, c.written);
        EXPECT_EQ(c.text, rules->GetFilterValue(Deadline, std::wstring()));
        EXPECT_EQ(c.written, rules->GetFilterValue(Deadline, -1.0));
    }
    struct Read
    {
        std::wstring text;
        double expected;
    };
    // Reading takes a leading number and ignores what follows ("12abc" gives 12) and skips leading
    // blanks ("  7" gives 7). It falls back to the default for no digits, for empty text and for
    // an overflowing value such as 1e999.
    for (const Read& r : {Read{L"abc", -1.0}, Read{L"12abc", 12.0}, Read{L"  7", 7.0}, Read{L"", -1.0},
                          Read{L"1e999", -1.0}})
    {
        rules->SetFilterValue(Deadline, r.text);
        EXPECT_EQ(r.expected, rules->GetFilterValue(Deadline, -1.0)) << std::string(r.text.begin(), r.text.end());
    }
}

TEST_F(SelectedIssueFilterRulesTest, DeadlinesOutsideTheDayRangeReadAsNone)
{
    auto values = std::make_shared<IssueFilterValues>();
    // Negative, NaN and anything of 2^32 or more cannot be an unsigned 32-bit day count, so each
    // conversion yields 0.
    for (const wchar_t* text : {L"-5", L"nan", L"1e300", L"4294967296"})
    {
        rules->SetFilterValue(Deadline, std::wstring(text));
        rules->ConvertToFilterValues(world.project.get(), values);
        EXPECT_EQ(0u, values->GetDeadline()) << std::string(text, text + wcslen(text));
    }
    // The largest in-range value is truncated rather than rounded, so 4294967295.9 gives
    // 4294967295.
    rules->SetFilterValue(Deadline, std::wstring(L"4294967295.9"));
    rules->ConvertToFilterValues(world.project.get(), values);
    EXPECT_EQ(4294967295u, values->GetDeadline());
}

TEST_F(SelectedIssueFilterRulesTest, TypedAccessorsAndRuleReplacement)
{
    EXPECT_TRUE(rules->GetFilterValue(ActiveIssues, false));
    // Only the exact lowercase "true" reads as true, so the setter's "True" turns the flag off.
    rules->SetFilterValue(ActiveIssues, std::wstring(L"True"));
    EXPECT_FALSE(rules->GetFilterValue(ActiveIssues, true));

    // Rules without defaults return the caller's fallback, ignore a setter, and throw error 1006
    // when a rule is asked for by type.
    SelectedIssueFilterRules empty;
    EXPECT_TRUE(empty.GetFilterValue(ActiveIssues, true));
    empty.SetFilterValue(ActiveIssues, false);
    EXPECT_TRUE(empty.GetFilterRules().empty());
    try
    {
        empty.GetFilterRule(Area);
        ADD_FAILURE() << "no exception";
    }
    catch (const IssueFilterException& e)
    {
        EXPECT_EQ(1006, e.GetErrorCode());
    }

    rules->SetFilterValue(Area, std::wstring(L"South"));
    const std::size_t position = rules->FindRule(Area) - rules->GetFilterRules().begin();
    // Re-creating an existing rule keeps its place in the list and its current text, but drops the
    // values offered for it.
    rules->CreateFilterRule(Area, String, GreaterThanOrEqual);
    EXPECT_EQ(position, static_cast<std::size_t>(rules->FindRule(Area) - rules->GetFilterRules().begin()));
    EXPECT_EQ(L"South", rules->GetFilterValue(Area, std::wstring()));
    EXPECT_TRUE(rules->GetFilterRule(Area)->GetValues().empty());
}

TEST_F(SelectedIssueFilterRulesTest, ConversionsResolveTextsIdsAndEmails)
{
    rules->SetFilterValue(Area, std::wstring(L"South"));
    // The name match ignores case: "anna" resolves to Anna's email.
    rules->SetFilterValue(AssignedTo, std::wstring(L"anna"));
    // A text that names no user, here "Unassigned", is passed through as the email unchanged.
    rules->SetFilterValue(CreatedBy, std::wstring(L"Unassigned"));
    rules->SetFilterValue(PriorityOperator, std::wstring(L">="));
    rules->SetFilterValue(Deadline, 19700.0);
    auto values = std::make_shared<IssueFilterValues>();
    rules->ConvertToFilterValues(world.project.get(), values);
    EXPECT_EQ(2, values->GetAreaIndex());
    // Milestone and Priority still hold "All", which converts to index -1.
    EXPECT_EQ(-1, values->GetMilestoneIndex());
    EXPECT_EQ(-1, values->GetPriorityIndex());
    EXPECT_EQ(GreaterThanOrEqual, values->GetPriorityOperator());
    EXPECT_EQ(LessThanOrEqual, values->GetDeadlineOperator());
    EXPECT_EQ(19700u, values->GetDeadline());
    EXPECT_EQ(L"anna@example.com", values->GetAssignedToEmail());
    EXPECT_EQ(L"Unassigned", values->GetCreatedByEmail());
    EXPECT_EQ(L"", values->GetApprovalEmail()) << "All names nobody";
    EXPECT_TRUE(values->IsShowActive());
    EXPECT_FALSE(values->IsShowClosed());

    // These are changed before converting back, so each result below must come from the values
    // object and not from the old rules.
    values->SetAreaIndex(-2);
    values->SetMilestoneIndex(-1);
    values->SetPriorityIndex(1);
    values->SetAssignedToEmail(L"ANNA@example.com");
    values->SetApprovalEmail(L"nobody@example.com");
    values->SetShowClosed(true);
    auto back = std::make_shared<SelectedIssueFilterRules>();
    IssueFilterRulesInitializer::InitializeFilterDefaults(world.project.get(), back, ALL_VALUE);
    // The table maps special ids to display texts. Area index -2 is 0xFFFFFFFE as an unsigned id
    // and so becomes "Alle". Milestone -1 (0xFFFFFFFF) is absent from the table and becomes empty
    // text.
    back->ConvertFromFilterValues(world.project.get(), values, {{0xFFFFFFFEu, L"Alle"}, {0xFFFFFFFDu, L"Niemand"}});
    EXPECT_EQ(L"Alle", back->GetFilterValue(Area, std::wstring()));
    EXPECT_EQ(L"", back->GetFilterValue(Milestone, std::wstring(L"?")));
    // Priority index 1 selects the second priority, "Low".
    EXPECT_EQ(L"Low", back->GetFilterValue(Priority, std::wstring()));
    EXPECT_EQ(L">=", back->GetFilterValue(PriorityOperator, std::wstring()));
    EXPECT_EQ(L"anna", back->GetFilterValue(AssignedTo, std::wstring()));
    // An email that belongs to no user becomes empty text, not the "Niemand" entry of the table.
    EXPECT_EQ(L"", back->GetFilterValue(ApprovedBy, std::wstring(L"?")));
    EXPECT_EQ(L"19700", back->GetFilterValue(Deadline, std::wstring()));
    EXPECT_TRUE(back->GetFilterValue(ClosedIssues, false));

    // No issue type is at index 9, so converting back must throw error 1005.
    values->SetTypeIndex(9);
    try
    {
        back->ConvertFromFilterValues(world.project.get(), values, {});
        ADD_FAILURE() << "no exception";
    }
    catch (const IssueFilterException& e)
    {
        EXPECT_EQ(1005, e.GetErrorCode());
    }
}

// A version-4 GUID in 8-4-4-4-12 form is 36 characters with '4' at index 14. Only lowercase hex
// digits and hyphens are allowed.
TEST(ProjectIssueFilterTest, NewFiltersGetDistinctVersion4Guids)
{
    const ProjectIssueFilter first(L"one");
    const ProjectIssueFilter second(L"two");
    EXPECT_NE(first.GetGuid(), second.GetGuid());
    for (const std::wstring& guid : {first.GetGuid(), second.GetGuid()})
    {
        ASSERT_EQ(36u, guid.size());
        EXPECT_EQ(L'4', guid[14]);
        for (wchar_t c : guid)
            EXPECT_TRUE((c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f') || c == L'-');
    }
}

} // namespace test_SelectedIssueFilterRules
