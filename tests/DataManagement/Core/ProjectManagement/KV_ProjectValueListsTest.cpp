/*
 * Tests the project's value lists (statuses, priorities, labels, types, visibilities, projection
 * types, favourites sets, areas, milestones) and its custom fields on a seeded offline-file
 * project that the fixture creates fresh for each test. Additions are checked for how they match
 * existing entries (trimmed label ignoring case, value, or string value), which index they return,
 * and when they refuse a value. Removal tests check that issues pointing past a removed entry are
 * renumbered. A threaded test checks that concurrent adds of the same text create one entry.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <rapidjson/document.h>

#include "support/ExpectCode.h"
#include "support/TestManager.h"
#include "support/TestProject.h"
#include "KV_Area.h"
#include "KV_Enumeration.h"
#include "KV_ErrorMessages.h"
#include "KV_Exception.h"
#include "KV_Issue.h"
#include "KV_Milestone.h"
#include "KV_Project.h"
#include "KV_ProjectManager.h"
#include "KV_User.h"

namespace test_KV_ProjectValueLists {

using namespace Korvalith_internal;

namespace {

using test_support::ExpectCode;
using test_support::TestProject;

// The marker for an entry with no numeric value. It never counts as a taken value.
constexpr unsigned NO_VALUE = KV_Enumeration::NO_VALUE;


// Gives each test a new offline-file project with the seeded lists, such as three statuses, six
// types, one area and one milestone.
class KV_ProjectValueListsTest : public ::testing::Test
{
protected:
    TestProject project{nullptr, KV_OperatingMode::OfflineFile, L"AC"};
};

} // namespace

// Each index getter must throw OutOfRange at index == count, both on the seeded project and on a
// CSV-import project.
TEST_F(KV_ProjectValueListsTest, GettersRefuseTheCountAsIndex)
{
    struct Getter
    {
        const char* name;
        std::function<unsigned(const KV_Project&)> count;
        std::function<void(const KV_Project&, unsigned)> get;
    };
    const Getter getters[] = {
        {"status label", &KV_Project::GetNumberOfIssueStatuses,
         [](const KV_Project& p, unsigned i) { p.GetIssueStatusLabelByIndex(i); }},
        {"status active", &KV_Project::GetNumberOfIssueStatuses,
         [](const KV_Project& p, unsigned i) { p.GetIssueStatusActiveByIndex(i); }},
        {"priority", &KV_Project::GetNumberOfIssuePriorities,
         [](const KV_Project& p, unsigned i) { p.GetIssuePriorityByIndex(i); }},
        {"label value", &KV_Project::GetNumberOfIssueLabels,
         [](const KV_Project& p, unsigned i) { p.GetIssueLabelValueByIndex(i); }},
        {"type label", &KV_Project::GetNumberOfIssueTypes,
         [](const KV_Project& p, unsigned i) { p.GetIssueTypeLabelByIndex(i); }},
        {"visibility string value", &KV_Project::GetNumberOfIssueVisibilities,
         [](const KV_Project& p, unsigned i) { p.GetIssueVisibilityStringValueByIndex(i); }},
        {"projection value", &KV_Project::GetNumberOfProjectionTypes,
         [](const KV_Project& p, unsigned i) { p.GetProjectionTypeValueByIndex(i); }},
        {"favourites set", &KV_Project::GetNumberOfFavoritesSets,
         [](const KV_Project& p, unsigned i) { p.GetFavoritesSetLabelByIndex(i); }},
        {"area responsible", &KV_Project::GetNumberOfAreas,
         [](const KV_Project& p, unsigned i) { p.HasAreaResponsibleUserByIndex(i); }},
        {"milestone deadline", &KV_Project::GetNumberOfMilestones,
         [](const KV_Project& p, unsigned i) { p.GetMilestoneDeadlineByIndex(i); }},
    };
    const TestProject csv(nullptr, KV_OperatingMode::CsvImport, L"AC");
    for (const Getter& getter : getters)
    {
        SCOPED_TRACE(getter.name);
        ExpectCode(KV_ErrorCode::OutOfRange, [&] { getter.get(project, getter.count(project)); });
        // A CSV-import project starts every list empty, so even index 0 is out of range.
        ASSERT_EQ(0u, getter.count(csv));
        ExpectCode(KV_ErrorCode::OutOfRange, [&] { getter.get(csv, 0); });
    }
}

// Adds that take a value and a label first look for the trimmed label ignoring case, then for the
// value, and append only when neither matches.
TEST_F(KV_ProjectValueListsTest, LabelAddsMatchTrimmedLabelsWithoutCaseThenValues)
{
    // "active" matches the seeded entry at index 0 by label, so value 7 is ignored.
    EXPECT_EQ(0u, project.AddIssueStatus(7, L"  active \t", true));
    EXPECT_EQ(0u, project.GetIssueStatusValueByIndex(0)) << "the found entry keeps its value";
    // No label matches, but value 1 does, so index 1 is returned with its label unchanged.
    EXPECT_EQ(1u, project.AddIssueStatus(1, L"Unheard of", true)) << "value 1 is Resolved";
    EXPECT_EQ(L"Resolved", project.GetIssueStatusLabelByIndex(1));
    EXPECT_EQ(3u, project.GetNumberOfIssueStatuses());

    // NO_VALUE never matches a value, so the label is appended at index 3, trimmed, with the given
    // active flag.
    EXPECT_EQ(3u, project.AddIssueStatus(NO_VALUE, L" Unheard of ", true));
    EXPECT_EQ(L"Unheard of", project.GetIssueStatusLabelByIndex(3));
    EXPECT_TRUE(project.GetIssueStatusActiveByIndex(3));

    // PERSPECTIVE matches the seeded projection type at index 2 by label, so value 9 is ignored.
    EXPECT_EQ(2u, project.AddProjectionType(9, L"PERSPECTIVE", true));
    // Projection types and favourites sets never compare values.
    EXPECT_EQ(4u, project.AddProjectionType(0, L"Isometric", true));
    // Isometric is new, so it is appended at index 4 and keeps value 0 as given.
    EXPECT_EQ(0u, project.GetProjectionTypeValueByIndex(4));
    EXPECT_EQ(0u, project.AddFavoritesSet(5, L" Mine ", true));
    // "mine" matches " Mine " after trimming and ignoring case, so the favourites list keeps one
    // entry.
    EXPECT_EQ(0u, project.AddFavoritesSet(6, L"mine", false));
    EXPECT_EQ(1u, project.GetNumberOfFavoritesSets());
}

// Text-only status adds trim the text, then compare it case-sensitively with the string values. "
// Resolved " finds index 1, while "resolved" appends an inactive entry with NO_VALUE.
TEST_F(KV_ProjectValueListsTest, TextAddsMatchStringValuesExactly)
{
    EXPECT_EQ(1u, project.AddIssueStatus(L" Resolved "));
    EXPECT_EQ(3u, project.AddIssueStatus(L"resolved"));
    EXPECT_EQ(L"resolved", project.GetIssueStatusLabelByIndex(3));
    EXPECT_EQ(NO_VALUE, project.GetIssueStatusValueByIndex(3));
    EXPECT_FALSE(project.GetIssueStatusActiveByIndex(3));
    // The second "resolved" finds the entry just added.
    EXPECT_EQ(3u, project.AddIssueStatus(L"resolved"));

    // Areas keep the text as sent in the string value, so padding counts.
    const unsigned first = project.AddArea(L" East ");
    EXPECT_EQ(L"East", project.GetAreaLabelByIndex(first));
    EXPECT_EQ(L" East ", project.GetAreaStringValueByIndex(first));
    EXPECT_FALSE(project.GetAreaActiveByIndex(first));
    EXPECT_EQ(first + 1, project.AddArea(L" East "));

    // Milestones store the trimmed text as their string value, so " Phase " and "Phase" find the
    // same entry, which has NO_VALUE.
    const unsigned milestone = project.AddMilestone(L" Phase ");
    EXPECT_EQ(L"Phase", project.GetMilestoneStringValueByIndex(milestone));
    EXPECT_EQ(milestone, project.AddMilestone(L"Phase"));
    EXPECT_EQ(NO_VALUE, project.GetMilestoneValueByIndex(milestone));
}

// A stage a topic names is the entry of that name, whatever its value; only a
// new name adds an (inactive) entry.
TEST_F(KV_ProjectValueListsTest, MilestoneTextsMatchValuesThenNames)
{
    const unsigned design = project.AddMilestone(7, L"Design", true);
    // Gives Design a string value different from its label, so a match by value can be told apart
    // from a match by name.
    project.GetMilestoneByIndex(design)->SetValue(std::wstring(L"d-7"));
    const unsigned count = project.GetNumberOfMilestones();
    EXPECT_EQ(design, project.AddMilestone(L"d-7"));
    EXPECT_EQ(design, project.AddMilestone(L" design "));
    EXPECT_EQ(count, project.GetNumberOfMilestones());
    // A new name is appended at the old count and is inactive.
    const unsigned build = project.AddMilestone(L"Build");
    EXPECT_EQ(count, build);
    EXPECT_FALSE(project.GetMilestoneActiveByIndex(build));
}

// Value-and-label adds for milestones and areas throw ValueExists when the label is new but
// another entry already holds the value.
TEST_F(KV_ProjectValueListsTest, MilestoneAndAreaAddsRefuseTakenValues)
{
    // Index 0 is the seeded milestone, so Phase 1 goes to index 1 and is active by default.
    ASSERT_EQ(1u, project.AddMilestone(5, L"Phase 1"));
    EXPECT_TRUE(project.GetMilestoneActiveByIndex(1));
    ExpectCode(KV_ErrorCode::ValueExists, [&] { project.AddMilestone(5, L"Phase 2", true); });
    EXPECT_EQ(2u, project.GetNumberOfMilestones());
    EXPECT_EQ(1u, project.AddMilestone(6, L" PHASE 1", false)) << "a label match wins whatever the value";
    EXPECT_EQ(2u, project.AddMilestone(NO_VALUE, L"Phase 2", true)) << "no value is never taken";

    ASSERT_EQ(1u, project.AddArea(3, L"North", true));
    ExpectCode(KV_ErrorCode::ValueExists, [&] { project.AddArea(3, L"South", true); });
    // The refused add left no entry behind: index 1 is still North, and it has no responsible
    // user.
    EXPECT_EQ(nullptr, project.GetAreaByIndex(1)->GetResponsibleUser());
    EXPECT_EQ(2u, project.GetNumberOfAreas());
}

// Each lookup keeps its own rule: status and label text ignore case, no lookup trims, and
// milestone text is case-sensitive. A miss throws NotFound, or General for milestones and areas.
TEST_F(KV_ProjectValueListsTest, IndexLookupsFollowTheirMatchRules)
{
    EXPECT_EQ(2u, project.GetIssueStatusIndex(L"closed"));
    EXPECT_EQ(2u, project.GetIssuePriorityIndex(2u));
    EXPECT_EQ(5u, project.GetIssueLabelIndex(L"TECHNOLOGY"));
    ExpectCode(KV_ErrorCode::NotFound, [&] { project.GetIssueTypeIndex(L" Fault"); }); // lookups do not trim
    ExpectCode(KV_ErrorCode::NotFound, [&] { project.GetIssueVisibilityIndex(9u); });
    ExpectCode(KV_ErrorCode::NotFound, [&] { project.GetFavoritesSetIndex(L"none"); });

    EXPECT_EQ(0u, project.GetMilestoneIndex(std::wstring(L"Undecided")));
    ExpectCode(KV_ErrorCode::General, [&] { project.GetMilestoneIndex(std::wstring(L"undecided")); });
    EXPECT_EQ(0u, project.GetMilestoneIndex(NO_VALUE));
    // No area holds value 0, so the lookup throws General.
    ExpectCode(KV_ErrorCode::General, [&] { project.GetAreaIndex(0u); });

    EXPECT_EQ(0u, project.GetDefaultIssueStatusIndex());
    EXPECT_EQ(2u, project.GetDefaultIssuePriorityIndex());
}

// CleanupEnums drops statuses whose value is outside 0 to 2, including the NO_VALUE text entry,
// leaving the three seeded ones in value order.
TEST_F(KV_ProjectValueListsTest, CleanupKeepsStatusesZeroToTwo)
{
    project.AddIssueStatus(3, L"Reopened", true);
    project.AddIssueStatus(L"Dropped");
    ASSERT_EQ(5u, project.GetNumberOfIssueStatuses());
    project.CleanupEnums();
    ASSERT_EQ(3u, project.GetNumberOfIssueStatuses());
    for (unsigned i = 0; i < 3; ++i)
        EXPECT_EQ(i, project.GetIssueStatusValueByIndex(i));

    // After cleanup only three statuses remain, so index 3 is past the end.
    ExpectCode(KV_ErrorCode::OutOfRange, [&] { project.RemoveEnumByIndex(project.Statuses(), 3); });
}

// After a removal, issue indices above the removed one drop by one, while an index equal to it is
// kept. For milestones, removing 0 turns 0, 1, 2 into 0, 0, 1; for areas, removing 1 turns 0, 1, 2
// into 0, 1, 1.
TEST(KV_ProjectValueListsRenumberTest, RemovalRenumbersLaterIssues)
{
    // Areas may only be set on issues in the server, import/export and CSV modes.
    test_support::TestManager manager{KV_OperatingMode::BcfImportExport};
    TestProject project{&manager, KV_OperatingMode::OfflineFile, L"AC"};
    project.SetActiveUser(L"me@example.com");
    project.AddMilestone(1, L"M1");
    project.AddMilestone(2, L"M2");
    project.AddArea(1, L"A1", true);
    project.AddArea(2, L"A2", true);
    std::vector<KV_Issue*> issues;
    for (unsigned i = 0; i < 3; ++i)
    {
        issues.push_back(project.AddTestIssue());
        issues.back()->SetMilestone(i);
        issues.back()->SetArea(i);
    }
    // Milestones 0 to 2 exist and each is used once, so index 3 is unused; issue 2 points at area
    // 2.
    EXPECT_FALSE(project.IsMilestoneInUse(3));
    EXPECT_TRUE(project.IsAreaInUse(2));

    project.RemoveMilestoneByIndex(0);
    project.RemoveAreaByIndex(1);
    const unsigned milestones[] = {0, 0, 1};
    const unsigned areas[] = {0, 1, 1};
    for (unsigned i = 0; i < 3; ++i)
    {
        EXPECT_EQ(milestones[i], issues[i]->GetMilestone()) << i;
        EXPECT_EQ(areas[i], issues[i]->GetArea()) << i;
    }
    // M1 has moved from index 1 to index 0.
    EXPECT_EQ(L"M1", project.GetMilestoneLabelByIndex(0));
    // Only two milestones remain, so index 2 is out of range.
    ExpectCode(KV_ErrorCode::OutOfRange, [&] { project.RemoveMilestoneByIndex(2); });
}

// The area responsible-user getters throw NotSet until an area merge names an owner by e-mail.
TEST_F(KV_ProjectValueListsTest, AreaAndMilestoneExtras)
{
    ExpectCode(KV_ErrorCode::NotSet, [&] { project.GetAreaResponsibleUserByIndex(0); });
    ExpectCode(KV_ErrorCode::NotSet, [&] { project.GetAreaResponsibleUserIndexByIndex(0); });
    EXPECT_FALSE(project.HasAreaResponsibleUserByIndex(0));

    project.SetActiveUser(L"first@example.com");
    project.SetActiveUser(L"lead@example.com");
    rapidjson::Document owner;
    owner.Parse(R"({"value":"__Undefined__","owner":"lead@example.com"})");
    // The owner e-mail matches the second active user, so the responsible index is 1.
    project.GetAreaByIndex(0)->Merge(&project, owner);
    EXPECT_TRUE(project.HasAreaResponsibleUserByIndex(0));
    EXPECT_EQ(L"lead@example.com", project.GetAreaResponsibleUserByIndex(0)->GetEmail());
    EXPECT_EQ(1u, project.GetAreaResponsibleUserIndexByIndex(0));

    rapidjson::Document deadline;
    deadline.Parse(R"({"value":"Undecided","end_date":"1970-01-02T00:00:00Z"})");
    project.GetMilestoneByIndex(0)->Merge(deadline);
    // One day after the epoch is 86400 seconds, and the text form carries an explicit +00:00
    // offset.
    EXPECT_EQ(86400u, project.GetEpochMilestoneDeadlineByIndex(0));
    EXPECT_EQ(L"1970-01-02T00:00:00+00:00", project.GetMilestoneDeadlineByIndex(0));
}

// Only GetModifiableFieldById sets the flag that custom fields were retrieved by the client; the
// read-only lookups leave it unchanged.
TEST_F(KV_ProjectValueListsTest, FieldLookupsMarkCustomFieldsAsRetrieved)
{
    EXPECT_TRUE(project.HasField(KV_FieldId::Title));
    EXPECT_NE(nullptr, project.GetFieldByIdInternal(KV_FieldId::CustomSelect1));
    EXPECT_FALSE(project.AreCustomFieldsRetrievedByClient());
    EXPECT_NE(nullptr, project.GetFieldById(KV_FieldId::Title));
    EXPECT_FALSE(project.AreCustomFieldsRetrievedByClient());

    project.ClearFields();
    EXPECT_FALSE(project.HasField(KV_FieldId::Title));
    ExpectCode(KV_ErrorCode::OutOfRange, [&] { project.GetFieldByIdInternal(KV_FieldId::CustomSelect1); });
    EXPECT_FALSE(project.AreCustomFieldsRetrievedByClient());
    ExpectCode(KV_ErrorCode::OutOfRange, [&] { project.GetModifiableFieldById(KV_FieldId::CustomText2); });
    EXPECT_TRUE(project.AreCustomFieldsRetrievedByClient()) << "set even when the lookup fails";
    // On a cleared field list, GetFieldById throws an exception with exactly this what() text.
    EXPECT_EQ("KV_Exception: 5 (The fieldId refers to undefined field)",
              test_support::ThrownBy([&] { project.GetFieldById(KV_FieldId::Stage); }).what);
}

// ClearEnumerationCollections empties all nine lists, while the default priority index stays 2.
TEST_F(KV_ProjectValueListsTest, ClearEmptiesEveryListButKeepsDefaults)
{
    project.AddFavoritesSet(0, L"Mine", true);
    project.ClearEnumerationCollections();
    const std::function<unsigned()> counts[] = {
        [&] { return project.GetNumberOfIssueStatuses(); }, [&] { return project.GetNumberOfIssueTypes(); },
        [&] { return project.GetNumberOfIssueLabels(); },   [&] { return project.GetNumberOfIssuePriorities(); },
        [&] { return project.GetNumberOfIssueVisibilities(); }, [&] { return project.GetNumberOfProjectionTypes(); },
        [&] { return project.GetNumberOfAreas(); },        [&] { return project.GetNumberOfMilestones(); },
        [&] { return project.GetNumberOfFavoritesSets(); }};
    for (const auto& count : counts)
        EXPECT_EQ(0u, count());
    EXPECT_EQ(2u, project.GetDefaultIssuePriorityIndex());
}

// Six threads add shared and per-thread entries at once. Each distinct text must appear exactly
// once, and every thread must get the same index for Shared.
TEST_F(KV_ProjectValueListsTest, ConcurrentAdditionsAddEachEntryOnce)
{
    constexpr unsigned THREADS = 6;
    constexpr unsigned ROUNDS = 200;
    std::vector<std::vector<unsigned>> sharedIndices(THREADS);
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < THREADS; ++t)
    {
        workers.emplace_back([&, t] {
            const std::wstring own = L"Own " + std::to_wstring(t);
            for (unsigned round = 0; round < ROUNDS; ++round)
            {
                sharedIndices[t].push_back(project.AddIssueStatus(L"Shared"));
                project.AddIssueStatus(own);
                project.AddIssueType(own + L"/" + std::to_wstring(round % 4));
                project.AddMilestone(L"Shared");
                project.AddArea(own);
                project.CheckAndCreateUser(L"shared@example.com", false);
                project.CheckAndCreateUser(own + L"@example.com", false);
            }
        });
    }
    for (auto& worker : workers)
        worker.join();

    // Statuses: 3 seeded + 1 Shared + 6 own = 10. Types: 6 seeded + 4 suffixes × 6 threads = 30.
    EXPECT_EQ(3u + 1u + THREADS, project.GetNumberOfIssueStatuses());
    EXPECT_EQ(6u + 4u * THREADS, project.GetNumberOfIssueTypes());
    // Milestones: the seeded one plus Shared. Areas: the seeded one plus one per thread. Users:
    // one shared address plus one per thread.
    EXPECT_EQ(2u, project.GetNumberOfMilestones());
    EXPECT_EQ(1u + THREADS, project.GetNumberOfAreas());
    EXPECT_EQ(1u + THREADS, project.GetNumberOfUsers());
    // "shared" finds the Shared entry because status text lookups ignore case.
    const unsigned shared = project.GetIssueStatusIndex(L"shared");
    for (const auto& indices : sharedIndices)
        for (unsigned index : indices)
            ASSERT_EQ(shared, index);
}

} // namespace test_KV_ProjectValueLists
