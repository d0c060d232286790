/*
 * Tests the issue itself rather than its rights. It covers how construction picks a GUID and the
 * project defaults, and how setters normalise, cut and validate their input. It also covers how
 * local edits, merges and resets drive HasChanges, HasUpdates and ScanForChanges. IssueWorld
 * supplies a manager, a project with an active author, and issues made by NewIssue. Most tests
 * build one world, change an issue through its setters, and check values, error codes and messages
 * through ExpectCode. The index and modifier tests switch the manager to online mid-test to show
 * which rules belong to offline operation.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/TestPictures.h"
#include "Conversions.h"
#include "IssueTestSupport.h"
#include "KV_2DPoint.h"
#include "KV_Comment.h"
#include "KV_Component.h"
#include "KV_ErrorMessages.h"
#include "KV_IfcFile.h"
#include "KV_Message.h"
#include "KV_SnapShot.h"

namespace test_KV_Issue {

using namespace issue_test;

namespace {

// Three valid lower-case GUIDs differing only in their first character, so each is distinct in the
// project's GUID index.
const std::wstring GUID_A = L"0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d";
const std::wstring GUID_B = L"1a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d";
const std::wstring MEMBER_GUID = L"2a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d";

TEST(KV_IssueTest, ConstructionNormalisesOrReplacesTheGuid)
{
    IssueWorld world(KV_OperatingMode::OfflineFile);
    // Empty input, a long non-GUID and a GUID one character short (35 instead of 36) each get a
    // fresh GUID. The last case, in upper case and padded with spaces and a tab, is trimmed and
    // lower-cased to GUID_A.
    struct Case
    {
        std::wstring given;
        std::wstring expected; // empty: a fresh GUID
    } cases[] = {
        {L"", L""},
        {L"not-a-guid-at-all-but-long-enough-to-check", L""},
        {L"0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4", L""},
        {L"  0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D \t", GUID_A},
    };
    for (const Case& c : cases)
    {
        TestIssue issue(world.project.get(), c.given, false);
        const std::wstring guid = issue.GetGuid();
        EXPECT_TRUE(Conversions::IsValidGuid(guid));
        EXPECT_EQ(Korvalith_internal::ToLower(guid), guid);
        if (!c.expected.empty())
        {
            EXPECT_EQ(c.expected, guid);
        }
        // The C-string buffer must hold the same text as GetGuid.
        EXPECT_EQ(guid, std::wstring(issue.GetGuidBuffer()));
    }
    // Two fresh GUIDs must differ, so generation never repeats a fixed value.
    EXPECT_NE(TestIssue(world.project.get(), L"", false).GetGuid(),
              TestIssue(world.project.get(), L"", false).GetGuid());
}

TEST(KV_IssueTest, NewIssueStartsCleanWithTheProjectDefaults)
{
    IssueWorld world(KV_OperatingMode::Online);
    // The true flag makes this an import issue.
    TestIssue issue(world.project.get(), L"", true);

    EXPECT_FALSE(issue.HasChanges());
    EXPECT_FALSE(issue.HasUpdates());
    EXPECT_FALSE(issue.HasIndex());
    EXPECT_EQ(KV_Issue::NO_NUMBER, issue.GetIndex());
    EXPECT_FALSE(issue.HasOwner());
    EXPECT_TRUE(issue.IsImportIssue());
    EXPECT_EQ(world.Author(), issue.GetCreator());
    EXPECT_EQ(world.Author(), issue.GetModifier());
    EXPECT_EQ(world.project->GetDefaultIssueStatusIndex(), issue.GetStatus());
    EXPECT_EQ(world.project->GetDefaultIssueTypeIndex(), issue.GetType());
    EXPECT_EQ(world.project->GetDefaultIssuePriorityIndex(), issue.GetPriority());
    EXPECT_EQ(world.project->GetDefaultIssueVisibilityIndex(), issue.GetVisibility());
    // A server project starts without milestones and areas.
    EXPECT_EQ(KV_Issue::NO_INDEX, issue.GetMilestone());
    EXPECT_EQ(KV_Issue::NO_INDEX, issue.GetArea());
    EXPECT_EQ(0u, issue.GetEpochDeadline());
    EXPECT_FALSE(issue.HasIssueLocation());
    EXPECT_EQ((std::set<unsigned>{0, 1, 2}), issue.AllowedStatuses());
    // Nineteen cells and one child node form the basic layout that InitializeBasic rebuilds in
    // ClearDataAndInitializeBasicStartAfresh.
    EXPECT_EQ(19u, issue.NumberOfRegisteredCells());
    EXPECT_EQ(1u, issue.NumberOfChildNodes());
    EXPECT_EQ(0, static_cast<int>(issue.GetBcfVersion()));
    // With no owner, reading the owner or its index throws NotSet instead of returning a null or a
    // sentinel index.
    ExpectCode(
        KV_ErrorCode::NotSet, [&] { issue.GetOwner(); }, L"Owner not set");
    ExpectCode(
        KV_ErrorCode::NotSet, [&] { issue.GetOwnerIndex(); }, L"Owner not set");
}

TEST(KV_IssueTest, FileProjectIssueTakesTheFirstMilestone)
{
    IssueWorld world(KV_OperatingMode::OfflineFile);
    // An online issue starts with NO_INDEX as its milestone, whereas a file project gives its
    // first milestone, index 0.
    ASSERT_GT(world.project->GetNumberOfMilestones(), 0u);
    EXPECT_EQ(0u, world.NewIssue()->GetMilestone());
}

TEST(KV_IssueTest, ConstructionNeedsAnAuthor)
{
    TestManager manager;
    TestProject project(&manager, KV_OperatingMode::OfflineFile);
    // This project has no active user, so the constructor throws NotSet.
    ExpectCode(KV_ErrorCode::NotSet, [&] { TestIssue issue(&project, L"", false); });
}

TEST(KV_IssueTest, TitleIsNormalisedAndCannotBeCleared)
{
    IssueWorld world(KV_OperatingMode::OfflineFile);
    TestIssue* issue = world.NewIssue();

    // Clearing an empty title changes nothing.
    issue->SetTitle(L" \t ");
    EXPECT_EQ(L"", issue->GetTitle());
    EXPECT_FALSE(issue->HasChanges());

    // Leading and trailing white space is dropped and inner runs collapse to one space, so "
    // Leaking  \t roof \n " becomes "Leaking roof".
    issue->SetTitle(L"  Leaking  \t roof \n ");
    EXPECT_EQ(L"Leaking roof", issue->GetTitle());
    for (const wchar_t* empty : {L"", L"   ", L"\t\n"})
    {
        // Once a title exists, any blank input throws ValueNotClearable and the old title stays.
        ExpectCode(
            KV_ErrorCode::ValueNotClearable, [&] { issue->SetTitle(empty); }, L"The title cannot be cleared");
        EXPECT_EQ(L"Leaking roof", issue->GetTitle());
    }
}

TEST(KV_IssueTest, LongTextsAreCutWithAnEllipsis)
{
    IssueWorld world(KV_OperatingMode::OfflineFile);
    TestIssue* issue = world.NewIssue();

    const std::wstring title(300, L'x');
    issue->SetTitle(title);
    // The title limit is 250. A 300-character title keeps 247 characters plus "...", exactly 250
    // in all.
    EXPECT_EQ(title.substr(0, 247) + L"...", issue->GetTitle());
    EXPECT_EQ(250u, issue->GetTitle().size());

    std::wstring description(3001, L'd');
    description[10] = L'\n';
    issue->SetDescription(description);
    // The description limit is 3000. A 3001-character description keeps 2997 characters plus
    // "...", and on this truncated path the newline at position 10 becomes a space.
    std::wstring expected = description.substr(0, 2997);
    expected[10] = L' ';
    EXPECT_EQ(expected + L"...", issue->GetDescription());

    std::wstring exact(3000, L'e');
    exact[5] = L'\n';
    issue->SetDescription(exact);
    // At exactly 3000 characters nothing is cut and the newline survives unchanged.
    EXPECT_EQ(exact, issue->GetDescription());

    // A run of white space inside the kept part makes the result shorter.
    std::wstring spaced = L"a" + std::wstring(20, L' ') + std::wstring(300, L'b');
    // Cutting comes before collapsing. The 247 kept characters are "a", 20 spaces and 226 "b", and
    // the run of spaces then shrinks to one, giving 231 characters in all.
    EXPECT_EQ(L"a " + std::wstring(226, L'b') + L"...", issue->TruncateInput(spaced, 250));
    EXPECT_EQ(L"short", issue->TruncateInput(L"short", 250));
    // A length equal to the limit is accepted and one more is rejected.
    EXPECT_TRUE(issue->ValidateMaxInputLength(std::wstring(250, L'x'), 250));
    EXPECT_FALSE(issue->ValidateMaxInputLength(std::wstring(251, L'x'), 250));
}

TEST(KV_IssueTest, LocalEditStampsModifierAndTimeButAMergeDoesNot)
{
    IssueWorld world(KV_OperatingMode::OfflineFile);
    TestIssue* issue = world.NewIssue();
    KV_User* first = world.Author();

    const std::uint64_t before = issue->GetEpochMicroSecModifiedOn();
    // A merge counts as an update, not a local change, and leaves the modified time untouched.
    issue->MergeTitle(L"From the server");
    EXPECT_TRUE(issue->HasUpdates());
    EXPECT_FALSE(issue->HasChanges());
    EXPECT_EQ(before, issue->GetEpochMicroSecModifiedOn());

    // A second active user lets the test tell modifier stamping apart from the creator, who stays
    // the first user.
    world.project->SetActiveUser(L"second@example.com");
    ASSERT_NE(first, world.Author());
    issue->SetTitle(L"Edited here");
    EXPECT_TRUE(issue->TitleCell().HasChanged());
    EXPECT_TRUE(issue->HasChanges());
    EXPECT_GT(issue->GetEpochMicroSecModifiedOn(), before);
    EXPECT_EQ(world.Author(), issue->GetModifier());
    EXPECT_EQ(first, issue->GetCreator());

    // A merge does not overwrite the local edit.
    issue->MergeTitle(L"Server again");
    EXPECT_EQ(L"Edited here", issue->GetTitle());

    // The two flags reset independently, and each call clears only its own.
    issue->ResetChangedFlag();
    issue->ResetUpdatedFlag();
    EXPECT_FALSE(issue->HasChanges());
    EXPECT_FALSE(issue->HasUpdates());
}

TEST(KV_IssueTest, CollectionFlagsAndApprovalCountAsChanges)
{
    IssueWorld world(KV_OperatingMode::OfflineFile);
    TestIssue* issue = world.NewIssue();
    // Marking a collection flag alone counts as a change, and a reset clears it.
    issue->MarkLabelsChanged();
    EXPECT_TRUE(issue->HasChanges());
    issue->ResetChangedFlag();
    EXPECT_FALSE(issue->HasChanges());

    // Publishing, not a reset, takes the approval back.
    issue->SetApprovalStatus(2);
    // With approval status 2 set, HasChanges stays true even after ResetChangedFlag.
    issue->ResetChangedFlag();
    EXPECT_TRUE(issue->HasChanges());
}

// Every way a local change reaches an issue: applied to a clean issue with a
// comment, a file reference and a viewpoint (line, component, snapshot), the
// kept summary must agree with the full walk, and a reset must clear both.
TEST(KV_IssueTest, EveryChangePathReachesTheIssueAndTheResetClearsIt)
{
    // Raw pointers into one world's issue and its children, valid only during the loop iteration
    // that built them.
    struct Content
    {
        TestIssue* issue;
        KV_Comment* comment;
        KV_IfcFile* file;
        KV_ViewPoint* viewPoint;
    };
    // The setup creates a component with this id so the colour path can find it. The "component
    // added" path uses another id so it adds a component instead of matching this one.
    const std::wstring componentId = L"0123456789ABCDEFGHIJKL";
    const std::vector<unsigned char> png = test_pictures::SmallPng();
    struct Path
    {
        const char* name;
        std::function<void(Content&)> apply;
    } paths[] = {
        {"issue cell", [](Content& c) { c.issue->SetTitle(L"Edited"); }},
        {"issue location", [](Content& c) { c.issue->SetIssueLocation(KV_3DPoint(1.0, 2.0, 3.0)); }},
        {"issue own mark", [](Content& c) { c.issue->MarkChanged(true); }},
        {"reference link added", [](Content& c) { c.issue->AddReferenceLink(L"https://example.com/a"); }},
        {"user to notify added", [](Content& c) { c.issue->AddNotifiedUser(c.issue->GetProject()->GetAuthor()); }},
        {"snippet added", [](Content& c) { c.issue->CreateBimSnippet(); }},
        {"document reference added", [](Content& c) { c.issue->CreateDocumentReference(); }},
        {"comment added", [](Content& c) { c.issue->CreateComment(); }},
        {"comment text", [](Content& c) { c.comment->SetText(L"Edited"); }},
        {"file reference added", [](Content& c) { c.issue->CreateIfcFile(); }},
        {"file reference cell", [](Content& c) { c.file->SetName(L"model.ifc"); }},
        {"viewpoint added", [](Content& c) { c.issue->CreateViewPoint(); }},
        {"camera point", [](Content& c) { c.viewPoint->SetPerspectiveCameraViewPoint(KV_3DPoint(4.0, 5.0, 6.0)); }},
        {"drawing viewport point",
         [](Content& c) { c.viewPoint->SetDrawingViewportViewLeftTop(KV_2DPoint(7.0, 8.0)); }},
        {"bitmap", [](Content& c) { c.viewPoint->SetBitmapFormat(L"png"); }},
        {"line added", [](Content& c) { c.viewPoint->CreateLine(); }},
        {"line removed", [](Content& c) { c.viewPoint->RemoveLineByIndex(0); }},
        {"component added",
         [](Content& c) { c.viewPoint->CreateComponent(L"1123456789ABCDEFGHIJKL", L"", true, true); }},
        {"component colour",
         [&](Content& c) {
             ASSERT_TRUE(c.viewPoint->MoveComponentIteratorToIfcGuid(componentId));
             c.viewPoint->GetComponent()->SetColor(L"FF0000");
         }},
        {"components removed", [](Content& c) { c.viewPoint->RemoveAllComponents(); }},
        {"snapshot image",
         [&](Content& c) { c.viewPoint->GetSnapShot()->SetImage(png.data(), static_cast<unsigned>(png.size())); }},
    };
    // Each path gets a fresh world and fresh children, so one path's edits and resets cannot carry
    // into the next.
    for (const Path& path : paths)
    {
        SCOPED_TRACE(path.name);
        IssueWorld world(KV_OperatingMode::Online);
        Content c{world.NewIssue(), nullptr, nullptr, nullptr};
        c.comment = c.issue->CreateComment();
        c.file = c.issue->CreateIfcFile();
        c.viewPoint = c.issue->CreateViewPoint();
        // The setup line and component give "line removed" an index 0 to remove and "components
        // removed" something to remove.
        c.viewPoint->CreateLine();
        c.viewPoint->CreateComponent(componentId, L"", false, true);
        // Creating the children dirtied the issue, and this reset gives the clean baseline that
        // both checks assert.
        c.issue->ResetChangedFlag();
        ASSERT_FALSE(c.issue->ScanForChanges());
        ASSERT_FALSE(c.issue->HasChanges());

        path.apply(c);
        // The full walk and the kept summary must both report the edit.
        EXPECT_TRUE(c.issue->ScanForChanges());
        EXPECT_TRUE(c.issue->HasChanges());

        // One reset on the issue must also clear the child that changed, or the walk would still
        // find it.
        c.issue->ResetChangedFlag();
        EXPECT_FALSE(c.issue->ScanForChanges());
        EXPECT_FALSE(c.issue->HasChanges());
    }
}

// A reset of one child (a published viewpoint) does not tell the issue: the
// next question walks once and finds it clean; a later change counts again.
TEST(KV_IssueTest, APartialResetIsConfirmedByTheWalk)
{
    IssueWorld world(KV_OperatingMode::OfflineFile);
    TestIssue* issue = world.NewIssue();
    KV_ViewPoint* viewPoint = issue->CreateViewPoint();
    issue->ResetChangedFlag();

    viewPoint->SetBitmapFormat(L"png");
    ASSERT_TRUE(issue->HasChanges());
    viewPoint->ResetChangedFlag();
    // ScanForChanges walks the children, finds none changed, and HasChanges then agrees with it.
    EXPECT_FALSE(issue->ScanForChanges());
    EXPECT_FALSE(issue->HasChanges());

    // A change made after the walk is noticed again.
    viewPoint->SetBitmapFormat(L"jpg");
    EXPECT_TRUE(issue->HasChanges());
}

TEST(KV_IssueTest, TopicNumberRules)
{
    IssueWorld world(KV_OperatingMode::OfflineFile);
    TestIssue* first = world.NewIssue();
    TestIssue* second = world.NewIssue();
    // The first issue holds index 7 with a clean change state.
    first->ForceSetIndex(7);
    first->ResetChangedFlag();

    // Setting the index it already has counts as no change.
    first->SetIndex(7);
    EXPECT_FALSE(first->HasChanges());

    // The conflicting call throws IndexConflict and leaves the second issue without any index.
    ExpectCode(
        KV_ErrorCode::IndexConflict, [&] { second->SetIndex(7); }, L"The index is already in use");
    EXPECT_FALSE(second->HasIndex());

    second->SetIndex(3);
    EXPECT_EQ(3, second->GetIndex());
    EXPECT_TRUE(second->HasChanges());

    // ForceSetIndex skips the conflict check, lets both issues share 42, and raises the project's
    // maximum index to 42.
    second->ForceSetIndex(42);
    EXPECT_EQ(42, second->GetIndex());
    EXPECT_EQ(42, world.project->GetMaxIssueIndex());
    first->ForceSetIndex(42);
    EXPECT_EQ(42, first->GetIndex());

    // Online, both index setters throw NotAllowedInMode and the index stays 42.
    world.manager->SetMode(KV_OperatingMode::Online);
    ExpectCode(
        KV_ErrorCode::NotAllowedInMode, [&] { second->SetIndex(50); }, L"The index can only be set in offline mode");
    ExpectCode(KV_ErrorCode::NotAllowedInMode, [&] { second->ForceSetIndex(42); });
    EXPECT_EQ(42, second->GetIndex());
}

TEST(KV_IssueTest, GuidChangeRules)
{
    IssueWorld world(KV_OperatingMode::OfflineFile);
    TestIssue* issue = world.NewIssue(GUID_A);
    world.NewIssue(GUID_B);

    ExpectCode(
        KV_ErrorCode::InvalidGuid, [&] { issue->SetGuid(L"1234"); }, ERROR_MSG_InvalidIssueGuid);
    // The input is normalised before the lookup, so GUID_B is found despite the leading space and
    // upper case; the refusal keeps GUID_A.
    ExpectCode(
        KV_ErrorCode::GuidAlreadyPresent, [&] { issue->SetGuid(L" " + Korvalith_internal::ToUpper(GUID_B)); },
        L"This project already contains an issue with this guid");
    EXPECT_EQ(GUID_A, issue->GetGuid());

    // Its own GUID in upper case normalises to the current value, so nothing changes.
    issue->SetGuid(Korvalith_internal::ToUpper(GUID_A));
    EXPECT_FALSE(issue->HasChanges());

    const std::wstring fresh = L"3a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d";
    // The tab and trailing space are trimmed and the text lower-cased before storing.
    issue->SetGuid(L"\t" + Korvalith_internal::ToUpper(fresh) + L" ");
    EXPECT_EQ(fresh, issue->GetGuid());
    EXPECT_TRUE(issue->HasChanges());

    // Issues the archive reader appends outside the GUID index count as well.
    const std::wstring unindexedGuid = L"4a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d";
    world.project->AppendUnindexed(new TestIssue(world.project.get(), unindexedGuid, false));
    // The refusal leaves the GUID set just before in place.
    ExpectCode(KV_ErrorCode::GuidAlreadyPresent, [&] { issue->SetGuid(unindexedGuid); });
    EXPECT_EQ(fresh, issue->GetGuid());
}

TEST(KV_IssueTest, EnumerationSettersCheckRangeAndActiveValues)
{
    IssueWorld world(KV_OperatingMode::OfflineFile);
    TestIssue* issue = world.NewIssue();
    const unsigned statuses = world.project->GetNumberOfIssueStatuses();
    // At least three statuses are needed so that 1 and 2 differ from the start value.
    ASSERT_GE(statuses, 3u);

    issue->SetStatus(1);
    world.project->SetStatusActive(1, false);
    world.project->SetStatusActive(2, false);
    issue->SetStatus(1); // the current value passes although inactive
    EXPECT_EQ(1u, issue->GetStatus());
    // A different inactive status throws ValueNotAllowed.
    ExpectCode(
        KV_ErrorCode::ValueNotAllowed, [&] { issue->SetStatus(2); }, L"Not allowed to use the value");
    // An index equal to the status count is the first one out of range and leaves status 1 in
    // place.
    ExpectCode(
        KV_ErrorCode::OutOfRange, [&] { issue->SetStatus(statuses); }, L"Index out of range");
    EXPECT_EQ(1u, issue->GetStatus());

    struct Case
    {
        const char* name;
        std::function<void(unsigned)> set;
        unsigned count;
    } cases[] = {
        {"priority", [&](unsigned i) { issue->SetPriority(i); }, world.project->GetNumberOfIssuePriorities()},
        {"type", [&](unsigned i) { issue->SetType(i); }, world.project->GetNumberOfIssueTypes()},
        {"milestone", [&](unsigned i) { issue->SetMilestone(i); }, world.project->GetNumberOfMilestones()},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each setter refuses its count, the first index past its range.
        ExpectCode(KV_ErrorCode::OutOfRange, [&] { c.set(c.count); });
    }
}

TEST(KV_IssueTest, ReturningToTheFirstStatusWithdrawsTheApproval)
{
    IssueWorld world(KV_OperatingMode::OfflineFile);
    TestIssue* issue = world.NewIssue();
    // The author's approver entry starts approved, then status 1 with approval status 1.
    issue->AddApproverEntry(world.Author(), true);
    issue->SetStatus(1);
    issue->SetApprovalStatus(1);

    // Moving between non-initial statuses keeps both the approval status and the entry's flag.
    issue->SetStatus(2);
    EXPECT_EQ(1, issue->ApprovalStatus());
    EXPECT_TRUE(issue->Approvers()[0].approved);

    // Going back to status 0 resets the approval status to 0 and clears the author entry's
    // approved flag.
    issue->SetStatus(0);
    EXPECT_EQ(0, issue->ApprovalStatus());
    EXPECT_FALSE(issue->Approvers()[0].approved);
}

TEST(KV_IssueTest, OnlineStatusChangeFollowsTheTransitionRule)
{
    IssueWorld world(KV_OperatingMode::Online);
    // This online world adds its own three statuses. Server status 0 with allowed statuses 0 and 2
    // then refuses target 1 and accepts target 2.
    world.project->AddIssueStatus(0, L"Active", true);
    world.project->AddIssueStatus(1, L"Resolved", true);
    world.project->AddIssueStatus(2, L"Closed", true);
    TestIssue* issue = world.NewIssue();
    issue->SetPublished(true);
    issue->SetServerStatus(0);
    issue->SetAllowedStatuses({0, 2});

    ExpectCode(
        KV_ErrorCode::StatusChangeNotAllowed, [&] { issue->SetStatus(1); }, L"This state transition is not allowed");
    // The refused transition leaves status 0.
    EXPECT_EQ(0u, issue->GetStatus());
    issue->SetStatus(2);
    EXPECT_EQ(2u, issue->GetStatus());
}

TEST(KV_IssueTest, SettersDeactivateMessagesOnlyWhenTheActiveOneIsTheirs)
{
    IssueWorld world(KV_OperatingMode::Online);
    world.project->AddIssueType(0, L"Fault", true);
    world.project->AddIssuePriority(0, L"High", true);
    world.project->AddArea(1, L"North", true);
    TestIssue* issue = world.NewIssue();
    ASSERT_EQ(0u, issue->GetArea());

    // Each row gives the newest error code and whether the setter deactivates it. A setter clears
    // only its own code: SetType clears MessageIssueTypeUnavailable but not
    // MessageIssueAreaUnavailable, and SetPriority clears neither.
    struct Case
    {
        const char* name;
        KV_MessageCode code;
        std::function<void()> set;
        bool clears;
    } cases[] = {
        {"type", MessageIssueTypeUnavailable, [&] { issue->SetType(issue->GetType()); }, true},
        {"area", MessageIssueAreaUnavailable, [&] { issue->SetArea(0); }, true},
        {"owner", MessageAssignRightRevoked, [&] { issue->SetOwner(world.Author()); }, true},
        {"priority", MessageIssueTypeUnavailable, [&] { issue->SetPriority(0); }, false},
        {"type, other code", MessageIssueAreaUnavailable, [&] { issue->SetType(issue->GetType()); }, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        issue->AddError(MessageGeneralError, L"older");
        issue->AddError(c.code, L"newest");
        c.set();
        // When the newest error is cleared no active error remains, so the older general error is
        // not made active again.
        EXPECT_EQ(!c.clears, issue->HasActiveError());
        // Emptying the list gives every row the same two-message start.
        issue->ClearErrors();
    }
}

TEST(KV_IssueTest, OnlyTheCreatorMaySetTheVisibility)
{
    IssueWorld world(KV_OperatingMode::OfflineFile);
    KV_User* member = world.project->AddMember(MEMBER_GUID, L"member@example.com");
    TestIssue* issue = world.NewIssue();
    // The active author is no longer the creator.
    issue->SetCreator(member);
    EXPECT_EQ(member, issue->GetCreator());

    // The refusal carries the creator message for this value.
    ExpectCode(
        KV_ErrorCode::OperationDenied, [&] { issue->SetVisibility(1000); }, L"User is not the creator of the issue");
}

TEST(KV_IssueTest, AssigneeRules)
{
    IssueWorld world(KV_OperatingMode::OfflineFile);
    // The false flag makes this member unassignable, as the second check below shows.
    KV_User* helper = world.project->AddMember(MEMBER_GUID, L"helper@example.com", false);
    TestIssue* issue = world.NewIssue();

    ExpectCode(
        KV_ErrorCode::NoUser, [&] { issue->SetOwner(nullptr); }, L"User pointer may not be NULL");
    ExpectCode(
        KV_ErrorCode::UserNotAssignable, [&] { issue->SetOwner(helper); },
        L"It is not allowed to assign issues to this user");

    // The creator may take an unpublished issue even when he may not be assigned issues.
    rapidjson::Document notAssignable;
    notAssignable.Parse(R"({"is_assignable": false})");
    // Merging is_assignable false makes the author unassignable, yet as creator of an unpublished
    // issue the author can still take it.
    world.Author()->MergeTeamMemberExtended(notAssignable, 0);
    ASSERT_FALSE(world.Author()->CanBecomeOwner());
    issue->SetOwner(world.Author());
    EXPECT_EQ(world.Author(), issue->GetOwner());
    EXPECT_EQ(world.project->GetAuthorIndex(), issue->GetOwnerIndex());

    // Keeping the current assignee is always accepted.
    issue->SetPublished(true);
    issue->SetOwner(world.Author());
    // After removal the author is no longer the current assignee. On a published issue the creator
    // exemption no longer holds, so the same call throws UserNotAssignable and no owner is set.
    issue->RemoveOwner();
    ExpectCode(KV_ErrorCode::UserNotAssignable, [&] { issue->SetOwner(world.Author()); });
    EXPECT_FALSE(issue->HasOwner());

    // Once deleted, the helper is refused with UserNotActive, not with the assignability refusal
    // seen before. The same refusal applies to the creator and modifier setters.
    helper->SetDeleted(true);
    ExpectCode(
        KV_ErrorCode::UserNotActive, [&] { issue->SetOwner(helper); }, L"This user is not active");
    ExpectCode(KV_ErrorCode::UserNotActive, [&] { issue->SetCreator(helper); });
    ExpectCode(KV_ErrorCode::UserNotActive, [&] { issue->SetModifier(helper); });
    // An index past the project's users throws OutOfRange.
    ExpectCode(KV_ErrorCode::OutOfRange, [&] { issue->SetOwnerByIndex(1000); });
}

TEST(KV_IssueTest, RemovingAMissingAssigneeDoesNothing)
{
    IssueWorld world(KV_OperatingMode::OfflineFile);
    TestIssue* issue = world.NewIssue();
    // Removing when there is no owner leaves the issue clean.
    issue->RemoveOwner();
    EXPECT_FALSE(issue->HasChanges());

    issue->SetOwnerByIndex(world.project->GetAuthorIndex());
    issue->ResetChangedFlag();
    // Removing an existing owner marks the issue changed.
    issue->RemoveOwner();
    EXPECT_FALSE(issue->HasOwner());
    EXPECT_TRUE(issue->HasChanges());
}

TEST(KV_IssueTest, ModifierIsSetWithoutStampingTheIssue)
{
    IssueWorld world(KV_OperatingMode::OfflineFile);
    KV_User* member = world.project->AddMember(MEMBER_GUID, L"member@example.com");
    TestIssue* issue = world.NewIssue();
    const std::uint64_t stamped = issue->GetEpochMicroSecModifiedOn();
    // The modifier changes but the modified time stays as stamped at creation.
    issue->SetModifier(member);
    EXPECT_EQ(member, issue->GetModifier());
    EXPECT_EQ(stamped, issue->GetEpochMicroSecModifiedOn());

    // Online, setting the modifier is denied and the earlier modifier stays.
    world.manager->SetMode(KV_OperatingMode::Online);
    ExpectCode(
        KV_ErrorCode::OperationDenied, [&] { issue->SetModifier(world.Author()); }, ERROR_MSG_OperationDenied);
    EXPECT_EQ(member, issue->GetModifier());
}

TEST(KV_IssueTest, ClientIssueIdIsLowerCasedAndFrozenOncePublished)
{
    IssueWorld world(KV_OperatingMode::Online);
    TestIssue* issue = world.NewIssue();
    // Stored lower-cased, and the C-string buffer holds the same text.
    issue->SetClientIssueId(L"ABC-12");
    EXPECT_EQ(L"abc-12", issue->GetClientIssueId());
    EXPECT_EQ(L"abc-12", std::wstring(issue->GetClientIssueIdBuffer()));

    // After publishing, any write, even the same value, throws PropertyAlreadySet.
    issue->SetPublished(true);
    ExpectCode(
        KV_ErrorCode::PropertyAlreadySet, [&] { issue->SetClientIssueId(L"abc-12"); },
        ERROR_MSG_NotAllowedModifyProperty);
}

TEST(KV_IssueTest, RefusedWritesKeepTheOldValue)
{
    // A file project grants neither extended data, location nor client issue id.
    IssueWorld world(KV_OperatingMode::OfflineFile);
    TestIssue* issue = world.NewIssue();
    ExpectCode(
        KV_ErrorCode::OperationDenied, [&] { issue->SetExtendedData(L"x"); }, ERROR_MSG_OperationDenied);
    ExpectCode(KV_ErrorCode::OperationDenied, [&] { issue->SetIssueLocation(KV_3DPoint(1, 2, 3)); });
    ExpectCode(KV_ErrorCode::OperationDenied, [&] { issue->SetClientIssueId(L"id"); });
    // Each refusal keeps the empty value and raises no change flag.
    EXPECT_EQ(L"", issue->GetExtendedData());
    EXPECT_FALSE(issue->HasIssueLocation());
    EXPECT_EQ(L"", issue->GetClientIssueId());
    EXPECT_FALSE(issue->HasChanges());
}

TEST(KV_IssueTest, LocationIsATrackedChildOfTheIssue)
{
    IssueWorld world(KV_OperatingMode::Online);
    TestIssue* issue = world.NewIssue();
    // Reading an unset location throws NotSet instead of returning a default point.
    ExpectCode(
        KV_ErrorCode::NotSet, [&] { issue->GetIssueLocation(); }, ERROR_MSG_IssueLocationNotSpecified);

    const std::uint64_t before = issue->GetEpochMicroSecModifiedOn();
    // Setting the location marks a change and stamps the modified time.
    issue->SetIssueLocation(KV_3DPoint(1.5, -2.0, 3.25));
    ASSERT_TRUE(issue->HasIssueLocation());
    const KV_3DPoint location = issue->GetIssueLocation();
    // The coordinates come back exactly as given.
    EXPECT_EQ(1.5, location.GetX());
    EXPECT_EQ(-2.0, location.GetY());
    EXPECT_EQ(3.25, location.GetZ());
    EXPECT_TRUE(issue->HasChanges());
    EXPECT_GT(issue->GetEpochMicroSecModifiedOn(), before);

    // The reset that clears the issue also clears the location's change.
    issue->ResetChangedFlag();
    EXPECT_FALSE(issue->HasChanges());
}

TEST(KV_IssueTest, CustomFieldsExistOnlyWhenTheProjectEnablesThem)
{
    // A CSV import project enables every custom field; two are taken away here.
    IssueWorld world(KV_OperatingMode::CsvImport);
    // The project keeps CustomSelect1 and CustomText2, and the issue then has 21 registered cells.
    world.project->RemoveField(KV_FieldId::CustomSelect2);
    world.project->RemoveField(KV_FieldId::CustomText1);
    TestIssue* issue = world.NewIssue();

    EXPECT_TRUE(issue->HasCustomSelectField(KV_FieldId::CustomSelect1));
    EXPECT_TRUE(issue->HasCustomTextField(KV_FieldId::CustomText2));
    // An enabled select field starts at 0.
    EXPECT_EQ(0u, issue->GetCustomSelectFieldValueById(KV_FieldId::CustomSelect1));
    EXPECT_EQ(21u, issue->NumberOfRegisteredCells());

    // The value 77 is stored and read back unchanged.
    issue->SetCustomSelectFieldValueById(KV_FieldId::CustomSelect1, 77);
    EXPECT_EQ(77u, issue->GetCustomSelectFieldValueById(KV_FieldId::CustomSelect1));
    issue->SetCustomTextFieldValueById(KV_FieldId::CustomText2, std::wstring(1100, L't'));
    // The custom text limit is 1024. 1100 characters keep 1021 plus "...".
    EXPECT_EQ(std::wstring(1021, L't') + L"...", issue->GetCustomTextFieldValueById(KV_FieldId::CustomText2));
    EXPECT_TRUE(issue->HasChanges());

    for (KV_FieldId missing : {KV_FieldId::CustomSelect2, KV_FieldId::CustomText1})
    {
        // Every access by a removed field's id throws OutOfRange, the setters with
        // ERROR_MSG_FieldIdInvalid, and both Has queries answer false.
        ExpectCode(
            KV_ErrorCode::OutOfRange, [&] { issue->SetCustomSelectFieldValueById(missing, 1); },
            ERROR_MSG_FieldIdInvalid);
        ExpectCode(
            KV_ErrorCode::OutOfRange, [&] { issue->SetCustomTextFieldValueById(missing, L"x"); },
            ERROR_MSG_FieldIdInvalid);
        ExpectCode(KV_ErrorCode::OutOfRange, [&] { issue->GetCustomSelectFieldValueById(missing); });
        ExpectCode(KV_ErrorCode::OutOfRange, [&] { issue->GetCustomTextFieldValueById(missing); });
        EXPECT_FALSE(issue->HasCustomSelectField(missing));
        EXPECT_FALSE(issue->HasCustomTextField(missing));
    }
}

TEST(KV_IssueTest, ClearDataAndInitializeBasicStartAfresh)
{
    IssueWorld world(KV_OperatingMode::OfflineFile);
    TestIssue* issue = world.NewIssue();
    issue->SetTitle(L"Kept");
    issue->AddDocumentReference();
    issue->AddError(MessageGeneralError, L"kept");
    const std::uint64_t created = issue->GetEpochMicroSecCreatedOn();

    // ClearData(false) leaves no registered cells and no document references.
    issue->ClearData(false);
    EXPECT_EQ(0u, issue->NumberOfRegisteredCells());
    EXPECT_EQ(0u, issue->NumberOfDocumentReferences());
    // The 19 cells and one child of a new issue come back. The title "Kept" and the one error
    // message survive, the creation time is renewed, and both flags end clean.
    issue->InitializeBasic();

    EXPECT_EQ(19u, issue->NumberOfRegisteredCells());
    EXPECT_EQ(1u, issue->NumberOfChildNodes());
    EXPECT_EQ(1u, issue->GetNumberOfMessages());
    EXPECT_EQ(L"Kept", issue->GetTitle());
    EXPECT_GT(issue->GetEpochMicroSecCreatedOn(), created);
    EXPECT_FALSE(issue->HasChanges());
    EXPECT_FALSE(issue->HasUpdates());

    // Registered once: one edit still stamps and resets cleanly.
    issue->SetTitle(L"Again");
    // A single edit after rebuilding marks the issue changed once, and one reset clears it.
    EXPECT_TRUE(issue->HasChanges());
    issue->ResetChangedFlag();
    EXPECT_FALSE(issue->HasChanges());
}

} // namespace

} // namespace test_KV_Issue
