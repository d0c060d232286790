// Speed of the issue filter core: filtering a project's issues with every
// predicate built, and rebuilding the dialog's dropdowns from a rule set.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "Core/Common/IssueFilterConstants.h"
#include "Core/Common/IssueFilterValues.h"
#include "Core/IssueFilter/IssueFilterPresenter.h"
#include "Core/IssueFilter/IssueFilterRulesInitializer.h"
#include "Core/IssueFilter/IssueFiltering.h"
#include "support/FilterWorld.h"

using namespace Korvalith::IssueFilter;
using namespace filter_test;

namespace {

// Every issue passes every predicate, so each runs all of them and the search.
void FillIssues(FilterWorld& world, unsigned count)
{
    FilterProject& project = *world.project;
    KV_User* anna = project.NewUser(L"Anna", L"anna@example.com");
    KV_User* bob = project.NewUser(L"Bob", L"bob@example.com");
    // Milestone 0 is "none" and milestone 1 is "roof"; every issue and the filter use index 1.
    project.NewMilestone(L"none", "2024-01-01T00:00:00Z");
    project.NewMilestone(L"roof", "2024-10-06T12:00:00Z");
    for (unsigned i = 0; i < count; ++i)
    {
        // Numbers run from 1. Even issues get a title with "WALL", odd ones a "Door" title. For
        // example, i = 10 gives number 11 and "Crack in the north WALL, level 1" (10 % 9 = 1).
        FilterIssue& issue = project.NewIssue()
                                 .Number(i + 1)
                                 .Title(i % 2 == 0 ? L"Crack in the north WALL, level " + std::to_wstring(i % 9)
                                                   : L"Door height on level " + std::to_wstring(i % 9))
                                 .Status(0)
                                 .Type(1)
                                 .Priority(2)
                                 .Visibility(0)
                                 .Area(1)
                                 .Milestone(1)
                                 .Owner(anna)
                                 .Creator(bob)
                                 .Approver(bob, true)
                                 .Approver(anna, false)
                                 .LabelIndex(0)
                                 .LabelIndex(3)
                                 .Custom(KV_FieldId::CustomSelect1, 1)
                                 .Custom(KV_FieldId::CustomSelect2, 2);
        issue.Comment(L"Please check the frame before the next visit");
        // A second comment, holding "wall", goes on i = 1, 5, 9, …; those are odd issues, whose
        // titles lack the word.
        if (i % 4 == 1)
            issue.Comment(L"The wall behind the door is wet");
    }
}

// The milestone, label, area, type, custom, owner, creator and approver values repeat those set on
// the generated issues.
std::shared_ptr<IssueFilterValues> EveryPredicate()
{
    auto values = std::make_shared<IssueFilterValues>();
    values->SetShowActive(true);
    values->SetHideInvisibleForAll(true);
    values->SetMilestoneIndex(1);
    values->SetLabelIndex(3);
    values->SetAreaIndex(1);
    values->SetTypeIndex(1);
    values->SetCustom1Index(1);
    values->SetCustom2Index(2);
    values->SetAssignedToEmail(L"anna@example.com");
    values->SetCreatedByEmail(L"bob@example.com");
    values->SetApprovalEmail(L"anna@example.com");
    values->SetPriorityIndex(1);
    values->SetPriorityOperator(LessThanOrEqual);
    values->SetDeadline(20100);
    values->SetDeadlineOperator(LessThanOrEqual);
    // "Wall" differs in case from both "WALL" in the titles and "wall" in the comment, so which
    // issues it matches depends on how the search compares case. The "passed" counter shows the
    // outcome.
    values->SetSearchText(L"Wall");
    values->SetSearchComments(true);
    return values;
}

void FilterIssues(benchmark::State& state)
{
    // The world and its issues are built outside the timed loop.
    FilterWorld world;
    FillIssues(world, static_cast<unsigned>(state.range(0)));
    const auto values = EveryPredicate();
    std::vector<unsigned> result;
    for (auto _ : state)
    {
        // The vector is emptied each iteration, so every filtering pass starts from nothing.
        result.clear();
        IssueFiltering::FilterIssues(world.project.get(), values, result);
        benchmark::DoNotOptimize(result.data());
    }
    // Reports the size of the last pass's result.
    state.counters["passed"] = static_cast<double>(result.size());
    // With Complexity(oN), Google Benchmark fits a linear curve over the 1000, 10000 and 50000
    // runs.
    state.SetComplexityN(state.range(0));
}
BENCHMARK(FilterIssues)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

void SelectFilterValues(benchmark::State& state)
{
    FilterWorld world;
    FilterProject& project = *world.project;
    project.ClearValueLists();
    for (unsigned i = 0; i < 200; ++i)
        project.NewUser(L"User " + std::to_wstring((i * 7919) % 200), L"user" + std::to_wstring(i) + L"@example.com");
    for (unsigned i = 0; i < 50; ++i)
    {
        // Every fifth entry starts with "_", and odd and even ones differ in case. 37 shares no
        // factor with 50, so the numbers are a scrambled 0–49; for example, i = 5 gives "_Entry
        // 35".
        const std::wstring text = (i % 5 == 0 ? L"_" : L"") + std::wstring(i % 2 ? L"Entry " : L"entry ") +
                                  std::to_wstring((i * 37) % 50);
        project.AddIssueType(i + 1, text, true);
        project.AddArea(i + 1, text, true);
        project.AddMilestone(i + 1, text, true);
        project.AddIssueLabel(i + 1, text, true);
        project.AddIssuePriority(i + 1, text, true);
        project.AddCustomOption(KV_FieldId::CustomSelect1, text, true);
        project.AddCustomOption(KV_FieldId::CustomSelect2, text, true);
    }
    auto rules = std::make_shared<ProjectIssueFilter>(L"", NULL_GUID);
    // The rules are built once from the filled project; only the presenter's selection is timed.
    IssueFilterRulesInitializer::InitializeFilterDefaults(&project, rules, ALL_VALUE);
    IssueFilterPresenter presenter(L"All", L"Unassigned");
    for (auto _ : state)
    {
        presenter.SelectFilterValues(rules);
        benchmark::DoNotOptimize(presenter.GetDropdownItemsCount(7));
    }
}
BENCHMARK(SelectFilterValues)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
