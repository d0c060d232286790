/*
 * Tests how an issue creates, finds, duplicates and removes viewpoints together with their paired
 * snapshots, and how it chooses its default viewpoint. Each test builds its own World, which holds
 * an offline-file project, and adds ViewPointIssue objects through it. The tests then check
 * counts, GUIDs, change flags and error codes, using ExpectCode for the error cases.
 * ViewPointIssue exposes internal issue state: the changed-default flag, publishing and the
 * allowed-operations set, so tests can force refusals. GiveThumbnail gives a viewpoint's snapshot
 * an image, which the default choice requires; the tests expect that choice to run when an image
 * is set or the default GUID is read.
 */
#include <FreeImage.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "support/TestPictures.h"
#include "IssueTestSupport.h"
#include "KV_Comment.h"
#include "KV_SnapShot.h"
#include "KV_ViewPoint.h"

namespace test_KV_IssueViewPoints {

namespace {

using namespace issue_test;

// Padded and upper case on purpose; GUID_LOWER is the trimmed, lower-cased form the issue stores
// for it, as the second test checks.
const wchar_t* const GUID_UPPER = L"  1A2B3C4D-5E6F-4A1B-8C2D-3E4F5A6B7C8D ";
const wchar_t* const GUID_LOWER = L"1a2b3c4d-5e6f-4a1b-8c2d-3e4f5a6b7c8d";

// Reaches the state of the default-viewpoint choice and of the rights set.
class ViewPointIssue : public TestIssue
{
public:
    using TestIssue::TestIssue;
    // True after any explicit SetDefaultViewPointGuid call, even one that keeps the same GUID; the
    // automatic choice leaves it false.
    bool DefaultGuidChanged() const { return m_defaultViewPointGuidChanged; }
    void SetPublishing(bool active) { SetPublishActive(active); }
    // Taking an operation out of the allowed set makes the issue refuse it with OperationDenied
    // and the rights message.
    void Forbid(KV_Operation operation) { m_allowedOperations.erase(operation); }
};

struct World : IssueWorld
{
    World() : IssueWorld(KV_OperatingMode::OfflineFile) {}

    ViewPointIssue* NewViewPointIssue()
    {
        // Added to the project so that project-wide GUID checks see this issue's viewpoints, as
        // shown when a second issue is refused a GUID the first already uses.
        auto* issue = new ViewPointIssue(project.get(), L"", false);
        project->AddIssue(issue);
        return issue;
    }
};

// A small PNG: enough for its snapshot to have a thumbnail.
std::vector<unsigned char> SmallPng() { return test_pictures::SmallPng(); }

void GiveThumbnail(KV_ViewPoint* viewPoint)
{
    // Static, so the PNG is built once and then shared by every call.
    static const std::vector<unsigned char> png = SmallPng();
    // The byte count is narrowed to unsigned to match SetImage's parameter.
    viewPoint->GetSnapShot()->SetImage(png.data(), static_cast<unsigned>(png.size()));
}

// ---------------------------------------------------------------- creating and finding

TEST(KV_IssueViewPointsTest, EachNewViewPointComesWithItsSnapShot)
{
    World world;
    ViewPointIssue* issue = world.NewViewPointIssue();
    EXPECT_FALSE(issue->HasSnapShot());
    issue->CreateViewPoint();
    issue->CreateViewPoint();
    // Clearing the flag after two creations lets the third CreateViewPoint alone prove that
    // creating marks the issue changed.
    issue->ResetChangedFlag();
    ASSERT_FALSE(issue->HasChanges());

    KV_ViewPoint* third = issue->CreateViewPoint();
    EXPECT_TRUE(issue->HasChanges());
    ASSERT_EQ(3u, issue->GetNumberOfViewPoints());
    ASSERT_EQ(3u, issue->GetNumberOfSnapshots());
    EXPECT_EQ(third, issue->GetViewPointByIndex(2));
    const std::wstring guid = third->GetGuid();
    // 36 characters is 32 hex digits plus 4 hyphens; a generated GUID is already lower case.
    EXPECT_EQ(36u, guid.size());
    EXPECT_EQ(ToLower(guid), guid);
    EXPECT_EQ(guid, issue->GetSnapShotByIndex(2)->GetViewPointGuid());
    EXPECT_EQ(issue->GetSnapShotByIndex(2), third->GetSnapShot());
    EXPECT_EQ(KV_InstantiationType::Local, third->GetInstantiationType());

    // With three viewpoints the valid indices are 0 to 2, so 3 is the first out-of-range index.
    ExpectCode(
        KV_ErrorCode::OutOfRange, [&] { issue->GetViewPointByIndex(3); }, L"Index out of range");
    ExpectCode(
        KV_ErrorCode::OutOfRange, [&] { issue->GetSnapShotByIndex(3); }, L"Index out of range");

    // The reader's form adds the same pair without marking anything.
    issue->ResetChangedFlag();
    // AddSortedViewpoint still adds a viewpoint and snapshot pair, raising the snapshot count to
    // 4, but HasChanges stays false.
    issue->AddSortedViewpoint();
    EXPECT_EQ(4u, issue->GetNumberOfSnapshots());
    EXPECT_FALSE(issue->HasChanges());
}

TEST(KV_IssueViewPointsTest, GivenGuidsAreNormalisedAndUniqueInTheProject)
{
    World world;
    ViewPointIssue* issue = world.NewViewPointIssue();
    ViewPointIssue* other = world.NewViewPointIssue();

    // The stored GUID has the spaces trimmed and the letters lower-cased.
    KV_ViewPoint* viewPoint = issue->CreateViewPoint(GUID_UPPER);
    EXPECT_EQ(GUID_LOWER, viewPoint->GetGuid());

    // The duplicate check compares normalised forms, so the lower-case spelling clashes with the
    // padded upper-case one.
    ExpectCode(
        KV_ErrorCode::GuidAlreadyPresent, [&] { issue->CreateViewPoint(GUID_LOWER); },
        L"This issue already contains a viewpoint with this guid");
    // The sorted-components variant goes through the same per-issue check.
    ExpectCode(
        KV_ErrorCode::GuidAlreadyPresent, [&] { issue->CreateViewPointWithSortedComponents(GUID_UPPER); },
        L"This issue already contains a viewpoint with this guid");
    // A GUID used by another issue in the same project is refused with the project-level message.
    ExpectCode(
        KV_ErrorCode::GuidAlreadyPresent, [&] { other->CreateViewPoint(GUID_UPPER); },
        L"This project already contains a viewpoint with this guid");
    ExpectCode(
        KV_ErrorCode::InvalidGuid, [&] { other->CreateViewPoint(L"not-a-guid"); },
        L"The viewpoint guid does not have a valid format");
    // None of the refused calls left a partial viewpoint or snapshot behind.
    EXPECT_EQ(1u, issue->GetNumberOfViewPoints());
    EXPECT_EQ(0u, other->GetNumberOfViewPoints());
    EXPECT_EQ(0u, other->GetNumberOfSnapshots());
}

TEST(KV_IssueViewPointsTest, FindingLowerCasesOnlyWhereSaid)
{
    World world;
    ViewPointIssue* issue = world.NewViewPointIssue();
    issue->CreateViewPoint();
    KV_ViewPoint* viewPoint = issue->CreateViewPoint(GUID_LOWER);
    const std::wstring upper = L"1A2B3C4D-5E6F-4A1B-8C2D-3E4F5A6B7C8D";

    // Preset to 7 so the test shows that each lookup overwrites it.
    unsigned index = 7;
    // FindViewPoint lower-cases its argument, so it finds the second viewpoint at index 1.
    EXPECT_TRUE(issue->FindViewPoint(upper, index));
    EXPECT_EQ(1u, index);
    // The internal form compares the string as given, so upper case misses, and a miss sets the
    // index to 0.
    EXPECT_FALSE(issue->FindViewPointInternal(upper, index));
    EXPECT_EQ(0u, index);
    EXPECT_EQ(viewPoint, issue->GetViewPointByGuid(GUID_UPPER));
    ExpectCode(
        KV_ErrorCode::NotFound, [&] { issue->GetViewPointByGuid(L"00000000-0000-4000-8000-000000000000"); },
        L"Viewpoint not found by guid");

    index = 7;
    // With 0 as the third argument the snapshot is found at index 1; with 2 the same GUID is not
    // found and index is again set to 0.
    EXPECT_TRUE(issue->FindSnapShotInternal(GUID_LOWER, index, 0));
    EXPECT_EQ(1u, index);
    EXPECT_FALSE(issue->FindSnapShotInternal(GUID_LOWER, index, 2));
    EXPECT_EQ(0u, index);
}

TEST(KV_IssueViewPointsTest, DuplicateIsAnIndependentCopyWithItsOwnSnapShot)
{
    World world;
    ViewPointIssue* issue = world.NewViewPointIssue();
    KV_ViewPoint* source = issue->CreateViewPoint(GUID_LOWER);
    source->SetProjectionType(2);
    // Two components, the first with an empty colour string, so the copy's component count can be
    // checked.
    source->CreateComponent(L"0123456789abcdefABCD_$", L"", true, true);
    source->CreateComponent(L"1123456789abcdefABCD_$", L"FF0000", false, true);

    // The argument names the source; written in upper case, it still matches the stored lower-case
    // GUID, and the copy gets a new GUID.
    KV_ViewPoint* copy = issue->CreateDuplicateViewPoint(GUID_UPPER);
    ASSERT_EQ(2u, issue->GetNumberOfViewPoints());
    ASSERT_EQ(2u, issue->GetNumberOfSnapshots());
    EXPECT_NE(GUID_LOWER, copy->GetGuid());
    // The copy owns a separate snapshot whose viewpoint GUID is the copy's own.
    EXPECT_NE(source->GetSnapShot(), copy->GetSnapShot());
    EXPECT_EQ(copy->GetGuid(), copy->GetSnapShot()->GetViewPointGuid());
    EXPECT_EQ(2u, copy->GetProjectionType());
    EXPECT_EQ(2u, copy->GetNumberOfComponents());

    ExpectCode(
        KV_ErrorCode::NotFound, [&] { issue->CreateDuplicateViewPoint(L"00000000-0000-4000-8000-000000000000"); },
        L"This issue does not contain a viewpoint with this guid");
    // A malformed GUID is reported as InvalidGuid rather than NotFound.
    ExpectCode(KV_ErrorCode::InvalidGuid, [&] { issue->CreateDuplicateViewPoint(L"nonsense"); });
    EXPECT_EQ(2u, issue->GetNumberOfViewPoints());
}

TEST(KV_IssueViewPointsTest, RemovingTakesViewPointAndSnapShotButLeavesTheDefault)
{
    World world;
    ViewPointIssue* issue = world.NewViewPointIssue();
    KV_ViewPoint* kept = issue->CreateViewPoint();
    issue->CreateViewPoint(GUID_LOWER);
    issue->SetDefaultViewPointGuid(GUID_LOWER);
    issue->ResetChangedFlag();

    // An unknown GUID removes nothing and throws nothing.
    issue->RemoveViewPoint(L"00000000-0000-4000-8000-000000000000");
    EXPECT_EQ(2u, issue->GetNumberOfViewPoints());

    // Removal also matches the GUID case-insensitively after trimming.
    issue->RemoveViewPoint(GUID_UPPER);
    ASSERT_EQ(1u, issue->GetNumberOfViewPoints());
    ASSERT_EQ(1u, issue->GetNumberOfSnapshots());
    EXPECT_EQ(kept, issue->GetViewPointByIndex(0));
    EXPECT_EQ(kept->GetSnapShot(), issue->GetSnapShotByIndex(0));
    // Removal leaves the issue's changed flag clear.
    EXPECT_FALSE(issue->HasChanges());
    // The default GUID still names the removed viewpoint.
    EXPECT_EQ(GUID_LOWER, issue->GetDefaultViewPointGuid());
    // The GUID is set, so no new choice is made.
    ExpectCode(
        KV_ErrorCode::NotSet, [&] { issue->GetDefaultViewPoint(); }, L"Issue has no default viewpoint");
    EXPECT_FALSE(issue->HasDefaultViewPoint());
}

TEST(KV_IssueViewPointsTest, RefusedOperationsAddAndRemoveNothing)
{
    World world;
    ViewPointIssue* issue = world.NewViewPointIssue();
    KV_ViewPoint* viewPoint = issue->CreateViewPoint(GUID_LOWER);

    // While publishing is active, creating, duplicating and removing are all refused.
    issue->SetPublishing(true);
    ExpectCode(
        KV_ErrorCode::OperationDenied, [&] { issue->CreateViewPoint(); }, L"Publish is active");
    ExpectCode(
        KV_ErrorCode::OperationDenied, [&] { issue->CreateDuplicateViewPoint(GUID_LOWER); }, L"Publish is active");
    ExpectCode(
        KV_ErrorCode::OperationDenied, [&] { issue->RemoveViewPoint(GUID_LOWER); }, L"Publish is active");
    issue->SetPublishing(false);

    // With publishing off, the refusals come from the rights set instead.
    issue->Forbid(KV_Operation::IssueRemoveViewPoint);
    issue->Forbid(KV_Operation::IssueCreateSnapShot);
    ExpectCode(
        KV_ErrorCode::OperationDenied, [&] { issue->RemoveViewPoint(GUID_LOWER); },
        L"The author does not have the rights to perform this operation");
    ExpectCode(KV_ErrorCode::OperationDenied, [&] { issue->CreateSnapShot(viewPoint); });
    // Neither refusal changed the single viewpoint and snapshot pair.
    EXPECT_EQ(1u, issue->GetNumberOfViewPoints());
    EXPECT_EQ(1u, issue->GetNumberOfSnapshots());
}

// ---------------------------------------------------------------- the default viewpoint

TEST(KV_IssueViewPointsTest, DefaultViewPointChoice)
{
    // viewPoint indexes the scenario's viewpoints; createdOn is the comment's epoch creation time.
    struct Comment
    {
        int viewPoint; // -1: none
        std::uint64_t createdOn;
    };
    struct Scenario
    {
        const char* name;
        // Each entry is one viewpoint; true gives its snapshot a thumbnail.
        std::vector<bool> thumbnails; // one per viewpoint
        // Optional BCF file names, in viewpoint order; a shorter list leaves later viewpoints
        // unnamed.
        std::vector<const wchar_t*> files;
        std::vector<Comment> comments;
        int initialDefault; // -1: none
        int expected;       // -1: none
    };
    // Example: in the oldest-comment scenario, comments at 2000 on viewpoint 2 and 1000 on
    // viewpoint 1 give viewpoint 1; with both at 1000, the earlier listed comment's viewpoint 2
    // wins.
    const Scenario scenarios[] = {
        {"the BCF default file wins", {true, true, true}, {L"a.bcfv", L"viewpoint.bcfv", L""}, {}, -1, 1},
        {"else the first", {true, true}, {}, {}, -1, 0},
        {"only viewpoints with a thumbnail", {false, true}, {}, {}, -1, 1},
        {"nothing qualifies", {false, false}, {L"viewpoint.bcfv"}, {}, -1, -1},
        {"the oldest comment's viewpoint", {true, true, true}, {}, {{2, 2000}, {1, 1000}}, -1, 1},
        {"equal times in list order", {true, true, true}, {}, {{2, 1000}, {1, 1000}}, -1, 2},
        {"comment viewpoints without thumbnail are passed over",
         {true, false, true},
         {},
         {{1, 1000}, {2, 2000}},
         -1,
         2},
        {"comments without viewpoint count for nothing", {true, true}, {L"", L"viewpoint.bcfv"}, {{-1, 1}}, -1, 1},
        {"viewpoints a comment uses stay out of the fallback",
         {false, true, true},
         {L"viewpoint.bcfv", L"", L"viewpoint.bcfv"},
         {{0, 1000}},
         -1,
         2},
        {"a default a comment uses stays", {true, true}, {}, {{0, 1000}, {1, 2000}}, 1, 1},
        {"a default no comment uses is chosen again", {true, true}, {L"", L"viewpoint.bcfv"}, {}, 0, 1},
        {"an unused default stays when nothing qualifies", {false, false}, {}, {}, 1, 1},
    };

    for (const Scenario& scenario : scenarios)
    {
        // Labels a failure with the scenario that produced it.
        SCOPED_TRACE(scenario.name);
        World world;
        ViewPointIssue* issue = world.NewViewPointIssue();
        std::vector<KV_ViewPoint*> viewPoints;
        for (std::size_t i = 0; i < scenario.thumbnails.size(); ++i)
        {
            KV_ViewPoint* viewPoint = issue->CreateViewPoint();
            if (i < scenario.files.size())
                viewPoint->SetBcfFileName(scenario.files[i]);
            if (scenario.thumbnails[i])
                GiveThumbnail(viewPoint);
            viewPoints.push_back(viewPoint);
        }
        for (const Comment& entry : scenario.comments)
        {
            KV_Comment* comment = issue->CreateComment();
            comment->SetEpochCreatedOn(entry.createdOn);
            if (entry.viewPoint >= 0)
                comment->SetViewPoint(viewPoints[entry.viewPoint]);
        }
        // An index of -1 starts from an empty default GUID.
        const std::wstring initial = scenario.initialDefault >= 0 ? viewPoints[scenario.initialDefault]->GetGuid() : L"";
        issue->SetDefaultViewPointGuid(initial);

        // The choice is run explicitly, after all viewpoints, thumbnails and comments exist.
        issue->DetermineDefaultViewPoint();
        const std::wstring expected = scenario.expected >= 0 ? viewPoints[scenario.expected]->GetGuid() : L"";
        EXPECT_EQ(VARZO::StringConversions::WstringToString(expected),
                  VARZO::StringConversions::WstringToString(issue->GetDefaultViewPointGuid()));
    }
}

TEST(KV_IssueViewPointsTest, ACommentViewPointWithoutSnapShotIsPassedOver)
{
    World world;
    ViewPointIssue* issue = world.NewViewPointIssue();
    KV_ViewPoint* bare = issue->CreateViewPoint();
    KV_ViewPoint* pictured = issue->CreateViewPoint();
    // Clearing all snapshots leaves bare without one; only pictured gets a new snapshot and image.
    issue->ClearSnapshots();
    issue->CreateSnapShot(pictured);
    GiveThumbnail(pictured);
    // Emptying the default makes the next read choose again.
    issue->SetDefaultViewPointGuid(L"");

    KV_Comment* older = issue->CreateComment();
    older->SetEpochCreatedOn(1000);
    // The oldest comment shows bare, but bare has no snapshot, so the choice moves on.
    older->SetViewPoint(bare);
    // Passed over in both passes: the other viewpoint's picture is chosen.
    EXPECT_EQ(pictured->GetGuid(), issue->GetDefaultViewPointGuid());

    // Once a comment uses that one, only the comment pass can choose it.
    issue->SetDefaultViewPointGuid(L"");
    KV_Comment* newer = issue->CreateComment();
    newer->SetEpochCreatedOn(2000);
    newer->SetViewPoint(pictured);
    // Now the newer comment's viewpoint qualifies and is chosen in the comment pass.
    EXPECT_EQ(pictured->GetGuid(), issue->GetDefaultViewPointGuid());

    // A default viewpoint without snapshot has no default snapshot.
    issue->SetDefaultViewPointGuid(bare->GetGuid());
    // Reading the default snapshot fails even though the default viewpoint exists.
    ExpectCode(
        KV_ErrorCode::NotSet, [&] { issue->GetDefaultSnapShot(); }, L"Issue has no default snapshot");
}

TEST(KV_IssueViewPointsTest, DefaultGuidWritesAndTheirMarks)
{
    World world;
    ViewPointIssue* issue = world.NewViewPointIssue();
    ExpectCode(
        KV_ErrorCode::NotSet, [&] { issue->GetDefaultSnapShot(); }, L"Issue has no default snapshot");
    EXPECT_FALSE(issue->HasDefaultSnapShot());
    // The internal getter returns null instead of throwing.
    EXPECT_EQ(nullptr, issue->GetDefaultViewPointInternal());

    // The choice writes the cell (a change) but not the changed-default flag.
    KV_ViewPoint* viewPoint = issue->CreateViewPoint();
    issue->ResetChangedFlag();
    // Setting the image triggers the default choice, which writes the default GUID.
    GiveThumbnail(viewPoint);
    // Clears the snapshot's own flag, leaving the default-GUID write as the change that HasChanges
    // is checked for.
    viewPoint->GetSnapShot()->ResetChangedFlag();
    EXPECT_EQ(viewPoint->GetGuid(), issue->GetDefaultViewPointGuid());
    EXPECT_TRUE(issue->HasChanges());
    EXPECT_FALSE(issue->DefaultGuidChanged());
    EXPECT_EQ(viewPoint, issue->GetDefaultViewPoint());
    EXPECT_EQ(viewPoint->GetSnapShot(), issue->GetDefaultSnapShot());
    EXPECT_TRUE(issue->HasDefaultSnapShot());

    // An explicit write sets the flag even when the GUID stays.
    World other;
    ViewPointIssue* plain = other.NewViewPointIssue();
    EXPECT_FALSE(plain->DefaultGuidChanged());
    // Writing the same empty GUID sets the changed-default flag but not HasChanges.
    plain->SetDefaultViewPointGuid(L"");
    EXPECT_TRUE(plain->DefaultGuidChanged());
    EXPECT_FALSE(plain->HasChanges());
    plain->SetDefaultViewPointGuid(GUID_LOWER);
    EXPECT_TRUE(plain->HasChanges());

    // A refused write keeps the old GUID and reaches the caller.
    plain->Forbid(KV_Operation::IssueSetDefaultViewPoint);
    KV_ViewPoint* candidate = plain->CreateViewPoint();
    // With the default write forbidden, setting an image throws, because the choice it triggers is
    // refused.
    ExpectCode(KV_ErrorCode::OperationDenied, [&] { GiveThumbnail(candidate); });
    // The refused choice left the earlier GUID in place.
    EXPECT_EQ(GUID_LOWER, plain->GetDefaultViewPointGuid());
}

TEST(KV_IssueViewPointsTest, UseByCommentsComparesLowerCasedGuids)
{
    World world;
    ViewPointIssue* issue = world.NewViewPointIssue();
    KV_ViewPoint* viewPoint = issue->CreateViewPoint(GUID_LOWER);
    EXPECT_FALSE(issue->IsViewPointInUse(GUID_LOWER));
    // Being the default does not count.
    issue->SetDefaultViewPointGuid(GUID_LOWER);
    // A viewpoint that is only the default is not counted as in use.
    EXPECT_FALSE(issue->IsViewPointInUse(GUID_LOWER));

    issue->CreateComment()->SetViewPoint(viewPoint);
    const std::wstring upper = L"1A2B3C4D-5E6F-4A1B-8C2D-3E4F5A6B7C8D";
    // The public check lower-cases its argument; the internal one compares it as given.
    EXPECT_TRUE(issue->IsViewPointInUse(upper));
    EXPECT_FALSE(issue->IsViewPointUsedByCommentInternal(upper));
    EXPECT_TRUE(issue->IsViewPointUsedByCommentInternal(GUID_LOWER));
}

TEST(KV_IssueViewPointsTest, RemovingAViewPointClearsCommentsThatShowIt)
{
    World world;
    ViewPointIssue* issue = world.NewViewPointIssue();
    KV_ViewPoint* viewPoint = issue->CreateViewPoint(GUID_LOWER);
    KV_Comment* comment = issue->CreateComment();
    comment->SetViewPoint(viewPoint);

    // Removing the viewpoint also detaches it from every comment that showed it.
    issue->RemoveViewPoint(GUID_LOWER);
    // Under AddressSanitizer a dangling reference would fail here.
    EXPECT_FALSE(comment->HasViewPoint());
    // A detached comment reports an empty viewpoint GUID.
    EXPECT_EQ(L"", comment->GetViewPointGuid());
    EXPECT_FALSE(issue->IsViewPointInUse(GUID_LOWER));
}

} // namespace

} // namespace test_KV_IssueViewPoints
