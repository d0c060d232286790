/*
 * Exercises enumeration entries: plain options, areas and milestones. Each case parses JSON with
 * Parse, hands it to Merge and reads the result back through the getters, showing which members a
 * merge reads, trims, resets or keeps. Areas resolve their owner's email against a project's users
 * and milestones read an end date, so both are merged against an offline project. Copying entries
 * into another project and KV_Helper's replacement of an entry matched by string value are covered
 * as well.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <rapidjson/document.h>

#include "support/ParseJson.h"
#include "KV_Area.h"
#include "KV_Enumeration.h"
#include "KV_Exception.h"
#include "KV_Helper.h"
#include "KV_Milestone.h"
#include "KV_Project.h"
#include "KV_User.h"

namespace test_KV_Enumeration {

using namespace Korvalith_internal;

namespace {

using test_support::Parse;

// This is the numeric value of an entry that has none; plain entries built from text start with
// it.
constexpr unsigned NO_VALUE = KV_Enumeration::NO_VALUE;

// Builds a project with no manager, in offline-file mode; users and dates are resolved against it.
std::unique_ptr<KV_Project> OfflineProject()
{
    return std::make_unique<KV_Project>(nullptr, KV_OperatingMode::OfflineFile, L"AC");
}

} // namespace

TEST(KV_EnumerationTest, ConstructorsStartFromTheirOwnDefaults)
{
    const KV_Enumeration plain;
    EXPECT_EQ(NO_VALUE, plain.GetValue());
    EXPECT_TRUE(plain.IsActive());
    EXPECT_FALSE(plain.IsDefault());

    // An entry built from a number uses its label as its string value, and the last argument sets
    // the active flag.
    const KV_Enumeration byValue(L"Fault", 1u, false);
    EXPECT_EQ(L"Fault", byValue.GetStringValue());
    EXPECT_EQ(1u, byValue.GetValue());
    EXPECT_FALSE(byValue.IsActive());

    const KV_Enumeration byText(L"Fault", L"fault-id", true);
    EXPECT_EQ(NO_VALUE, byText.GetValue());
    EXPECT_EQ(L"fault-id", byText.GetStringValue());

    auto project = OfflineProject();
    // Areas and milestones start at 0, plain entries without value.
    EXPECT_EQ(0u, KV_Area().GetValue());
    EXPECT_EQ(nullptr, KV_Area().GetResponsibleUser());
    const KV_Milestone milestone(project.get());
    EXPECT_EQ(0u, milestone.GetValue());
    EXPECT_EQ(0u, milestone.GetEpochMicroSecStartDate());
    EXPECT_EQ(0u, milestone.GetEpochMicroSecCompletionDate());
}

// A bare string sets label and string value to the text as sent, untrimmed. An object sets
// internal_id, value, label, is_active and is_default only when each has the right JSON type: an
// integer internal_id, string texts and boolean flags. The label falls back to value. Every merge,
// even of a bare number, clears the numeric value to NO_VALUE unless an integer internal_id is
// given.
TEST(KV_EnumerationTest, MergeReadsStringsAndObjects)
{
    struct Case
    {
        const char* json;
        const wchar_t* label;
        unsigned value;
        const wchar_t* stringValue;
        bool active;
        bool isDefault;
    };
    // Every merge starts from an inactive default entry with value 9.
    const Case cases[] = {
        {R"("Fault")", L"Fault", NO_VALUE, L"Fault", false, true},
        {R"("  Fault ")", L"  Fault ", NO_VALUE, L"  Fault ", false, true},
        {R"({"internal_id":4,"value":"v","label":"L","is_active":true,"is_default":false})", L"L", 4, L"v", true,
         false},
        {R"({"value":"v"})", L"v", NO_VALUE, L"v", false, true},
        {R"({"value":"v","label":7})", L"v", NO_VALUE, L"v", false, true},
        {R"({"internal_id":4.0,"value":"v","is_active":"yes"})", L"v", NO_VALUE, L"v", false, true},
        {R"(12)", L"old", NO_VALUE, L"old-v", false, true},
    };
    for (const Case& c : cases)
    {
        // Starting from value 9, inactive and default shows which members a merge resets and which
        // it keeps.
        KV_Enumeration entry(L"old", L"old-v", false);
        entry.SetValue(9u);
        entry.SetDefault(true);
        entry.Merge(Parse(c.json));
        EXPECT_EQ(c.label, entry.GetLabel()) << c.json;
        EXPECT_EQ(c.value, entry.GetValue()) << c.json;
        EXPECT_EQ(c.stringValue, entry.GetStringValue()) << c.json;
        EXPECT_EQ(c.active, entry.IsActive()) << c.json;
        EXPECT_EQ(c.isDefault, entry.IsDefault()) << c.json;
    }
}

TEST(KV_EnumerationTest, AreaMergeTrimsStringsAndResolvesTheOwner)
{
    auto project = OfflineProject();
    project->SetActiveUser(L"lead@example.com");
    KV_User* lead = project->GetUserByEmail(L"lead@example.com");

    KV_Area area(L"Old", L"old-v", true);
    area.SetDefault(false);
    // An area trims a bare string and sets only the label from it, keeping its string value; a
    // plain entry would replace both.
    area.Merge(project.get(), Parse(R"("  North wing  ")"));
    EXPECT_EQ(L"North wing", area.GetLabel());
    EXPECT_EQ(L"old-v", area.GetStringValue());
    EXPECT_EQ(NO_VALUE, area.GetValue());

    // The owner's email is matched regardless of case. is_default is read for plain entries but
    // not for areas.
    area.Merge(project.get(), Parse(R"({"internal_id":3,"value":"n","owner":"LEAD@example.com","is_default":true})"));
    EXPECT_EQ(lead, area.GetResponsibleUser());
    EXPECT_EQ(L"n", area.GetLabel());
    EXPECT_EQ(3u, area.GetValue());
    EXPECT_FALSE(area.IsDefault()) << "an area's default flag is never merged";

    area.Merge(project.get(), Parse(R"({"value":"n","owner":""})"));
    EXPECT_EQ(lead, area.GetResponsibleUser()) << "an empty owner keeps the user";
    area.Merge(project.get(), Parse(R"({"value":"n"})"));
    EXPECT_EQ(lead, area.GetResponsibleUser()) << "a missing owner keeps the user";
    // An email that is not found in the project clears the responsible user.
    area.Merge(project.get(), Parse(R"({"value":"n","owner":"nobody@example.com"})"));
    EXPECT_EQ(nullptr, area.GetResponsibleUser());
}

TEST(KV_EnumerationTest, MilestoneMergeReadsOnlyTheEndDate)
{
    auto project = OfflineProject();
    KV_Milestone milestone(project.get(), L"Old", L"old-v", true);

    // Like an area, a milestone trims a bare string into its label and keeps its existing string
    // value.
    milestone.Merge(Parse(R"(" Phase 1 ")"));
    EXPECT_EQ(L"Phase 1", milestone.GetLabel());
    EXPECT_EQ(L"old-v", milestone.GetStringValue());
    // A new entry from a plain name keeps the name, as sent, as its value.
    KV_Milestone named(project.get());
    named.Merge(Parse(R"(" Design")"));
    EXPECT_EQ(L"Design", named.GetLabel());
    EXPECT_EQ(L" Design", named.GetStringValue());

    milestone.Merge(Parse(
        R"({"value":"p2","end_date":"2023-05-17T08:04:09Z","start_date":"2020-01-01T00:00:00Z","is_default":true})"));
    EXPECT_EQ(L"p2", milestone.GetLabel());
    // The end date reads as 1684310649 epoch seconds. As with areas, is_default is ignored.
    EXPECT_EQ(1684310649u, milestone.GetEpochCompletionDate());
    EXPECT_EQ(0u, milestone.GetEpochStartDate()) << "the start date is never read";
    EXPECT_FALSE(milestone.IsDefault());
    // Without a project manager the date reads in ISO UTC.
    EXPECT_EQ(L"2023-05-17T08:04:09+00:00", milestone.GetCompletionDate());

    // Neither an empty end_date nor a missing one replaces the date already held, while is_active
    // is still read.
    milestone.Merge(Parse(R"({"value":"p2","end_date":""})"));
    milestone.Merge(Parse(R"({"value":"p2","is_active":false})"));
    EXPECT_EQ(1684310649u, milestone.GetEpochCompletionDate());
    EXPECT_FALSE(milestone.IsActive());
}

TEST(KV_EnumerationTest, CopiesIntoAnotherProjectRelinkToItsOwnData)
{
    auto source = OfflineProject();
    source->SetActiveUser(L"lead@example.com");
    KV_Area area(L"Wing", 1u, true);
    area.Merge(source.get(), Parse(R"({"internal_id":1,"value":"Wing","owner":"lead@example.com"})"));
    KV_Milestone milestone(source.get(), L"M", 2u, true);
    milestone.Merge(Parse(R"({"internal_id":2,"value":"M","end_date":"2023-05-17T08:04:09.5Z"})"));

    auto withUser = OfflineProject();
    withUser->SetActiveUser(L"Lead@Example.com");
    auto withoutUser = OfflineProject();

    // Copying into another project looks the owner's email up among the target project's users,
    // ignoring case. The result is null when that project lacks the user.
    const KV_Area copied(withUser.get(), area);
    EXPECT_EQ(withUser->GetUserByEmail(L"lead@example.com"), copied.GetResponsibleUser());
    EXPECT_EQ(L"Wing", copied.GetLabel());
    EXPECT_EQ(nullptr, KV_Area(withoutUser.get(), area).GetResponsibleUser());

    // The milestone copy keeps the half second of its end date: 1684310649 s plus 500000 µs.
    // Destroying the source before reading shows that the copy holds its own data.
    const KV_Milestone copiedMilestone(withoutUser.get(), milestone);
    source.reset();
    EXPECT_EQ(1684310649500000u, copiedMilestone.GetEpochMicroSecCompletionDate());
    EXPECT_EQ(L"M", copiedMilestone.GetLabel());
}

// Matching is by exact, case-sensitive string value and stops at the first match. The matched
// entry takes the update's label, active flag and default flag but keeps its own numeric value.
// When nothing matches, the call returns false.
TEST(KV_EnumerationTest, ReplaceEnumOnStringValueChangesTheFirstExactMatchOnly)
{
    std::vector<std::unique_ptr<KV_Enumeration>> owned;
    owned.push_back(std::make_unique<KV_Enumeration>(L"first", L"v", false));
    owned.push_back(std::make_unique<KV_Enumeration>(L"second", L"v", false));
    owned.push_back(std::make_unique<KV_Enumeration>(L"upper", L"V", false));
    owned[0]->SetValue(7u);
    std::vector<KV_Enumeration*> entries;
    for (auto& entry : owned)
        entries.push_back(entry.get());

    KV_Enumeration unknown(L"x", L"w", true);
    EXPECT_FALSE(KV_Helper::ReplaceEnumOnStringValue(entries, &unknown));

    KV_Enumeration update(L"new", L"v", true);
    update.SetValue(99u);
    update.SetDefault(true);
    EXPECT_TRUE(KV_Helper::ReplaceEnumOnStringValue(entries, &update));
    EXPECT_EQ(L"new", owned[0]->GetLabel());
    EXPECT_TRUE(owned[0]->IsActive());
    EXPECT_TRUE(owned[0]->IsDefault());
    EXPECT_EQ(7u, owned[0]->GetValue()) << "the numeric value stays";
    EXPECT_EQ(L"second", owned[1]->GetLabel());
    EXPECT_EQ(L"upper", owned[2]->GetLabel());
}

} // namespace test_KV_Enumeration
