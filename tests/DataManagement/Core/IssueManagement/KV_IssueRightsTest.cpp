/*
 * Checks when an issue may perform each operation, as decided by the project's operating mode, its
 * enabled fields, the server status and allowed statuses, the publish state, the approver list and
 * the issue's visibility. RightsIssue derives from the test issue so it can write the protected
 * state that merging and publishing would otherwise fill. ModeWorld builds a manager with one
 * active project whose active user is AUTHOR, and it hands out issues on that project. Each test
 * builds a fresh world and makes issues through it. It then adjusts their state with the Force and
 * Set helpers and asks IsOperationAllowed, TryOperationAllowed, HasRight or the approval and
 * access queries.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <rapidjson/document.h>

#include "support/ExpectCode.h"
#include "support/FakeBcfService.h"
#include "support/TestIssue.h"
#include "support/TestManager.h"
#include "KV_BcfApi.h"
#include "KV_ErrorMessages.h"
#include "KV_Exception.h"
#include "KV_Field.h"
#include "KV_Issue.h"
#include "KV_Project.h"
#include "KV_ProjectManager.h"
#include "KV_User.h"

namespace test_KV_IssueRights {

using namespace Korvalith_internal;

namespace {

using test_support::CodeOf;

// The largest 32-bit unsigned value. The transition table uses it as a server status that matches
// none of the project statuses 0 to 3.
const unsigned NONE = 4294967295u;
const wchar_t* const AUTHOR = L"author@example.com";

// Reaches the state that merges and publishing would set.
class RightsIssue : public test_support::TestIssue
{
public:
    using TestIssue::TestIssue;
    // Replaces all three server-side fields in one call. The allowed set is taken by value and
    // moved in, so a table row can pass its set directly.
    void SetServerState(bool published, unsigned serverStatus, std::set<unsigned> allowed)
    {
        m_published = published;
        m_serverStatus = serverStatus;
        m_allowedStatuses = std::move(allowed);
    }
    // Writes the status cell through its own Merge, so SetStatus and its transition and approval
    // rules are bypassed.
    void ForceStatus(unsigned status) { m_status.Merge(status, true); }
    void ForceVisibility(unsigned visibility) { m_visibility.Merge(visibility, true); }
    // Stores only the user's GUID in the creator cell, so the pointer must not be null.
    void ForceCreator(const KV_User* user) { m_creator.Merge(user->GetGuid(), true); }
    // A local approver entry carries a user and an empty string. AddServerApproval below adds
    // entries with no user and a non-empty string.
    void AddApprover(KV_User* user, bool approved) { m_approvers.push_back(KV_Approver{user, approved, L""}); }
    void AddServerApproval(bool approved) { m_serverApprovals.push_back(KV_Approver{nullptr, approved, L"x"}); }
    void SetApprovalStatusValue(int status) { m_approvalStatus = status; }
    // Takes a plain int so tests can probe operations by number, including ones such as -2 and 500
    // that are not named here.
    bool HasRight(int number) const { return TestIssue::HasRight(static_cast<KV_Operation>(number)); }
};

// Used to check that a thrown message includes a known message constant, whatever text surrounds
// it.
bool Contains(const std::wstring& text, const std::wstring& part) { return text.find(part) != std::wstring::npos; }

// A manager and its active project in one operating mode; the author is AUTHOR.
struct ModeWorld
{
    std::unique_ptr<test_support::TestManager> manager;
    std::unique_ptr<KV_Project> project;

    // Only online mode gets a fake service, and its extended flag feeds the rights that need the
    // extended API. Online mode also gets a project parsed from JSON with statuses 0 Active, 1
    // Resolved and 2 Closed, all active. Other modes build the project from the mode alone.
    explicit ModeWorld(KV_OperatingMode mode, bool extendedApi = false) : manager(new test_support::TestManager(mode))
    {
        if (mode == KV_OperatingMode::Online)
        {
            auto* service = new test_support::FakeBcfService();
            service->extended = extendedApi;
            manager->SetService(service);
            rapidjson::Document document;
            document.Parse(R"({"project_id":"p-1","name":"Server project"})");
            project.reset(new KV_Project(manager.get(), document, L"AC"));
            project->AddIssueStatus(0, L"Active", true);
            project->AddIssueStatus(1, L"Resolved", true);
            project->AddIssueStatus(2, L"Closed", true);
        }
        else
        {
            project.reset(new KV_Project(manager.get(), mode, L"AC"));
        }
        // Every world sets AUTHOR as active user before activating the project. Issue construction
        // needs that author, as ConstructionNeedsAnAuthor in the issue tests shows.
        project->SetActiveUser(AUTHOR);
        project->SetActive();
    }

    // Field-dependent rights follow at once, even for issues created before the call, as
    // CustomFieldRightsNeedTheirEnabledField shows.
    void Enable(KV_FieldId id) { project->GetModifiableFieldById(id)->SetEnabled(); }

    // The empty GUID makes the issue generate a fresh one. The false flag makes it a normal issue
    // rather than an import issue.
    std::unique_ptr<RightsIssue> NewIssue() { return std::unique_ptr<RightsIssue>(new RightsIssue(project.get(), L"", false)); }

    // Merges one team member from JSON into the project, then looks the user up by email. The
    // email is widened char by char, so it must be plain ASCII to match. A JSON email that already
    // exists merges into that user, as AccessByVisibility does for the author.
    KV_User* AddUser(const char* json)
    {
        rapidjson::Document document;
        document.Parse(json);
        project->AddOrMergeTeamMemberExtended(document, 0);
        const std::string text = document["email"].GetString();
        return project->GetUserByEmail(std::wstring(text.begin(), text.end()));
    }
};

// Each OperationCase string has four characters in this order, and the trace's mode number is the
// position here plus one.
const KV_OperatingMode MODES[] = {KV_OperatingMode::OfflineFile, KV_OperatingMode::Online,
                                  KV_OperatingMode::BcfImportExport, KV_OperatingMode::CsvImport};

// Expected answers of IsOperationAllowed per mode, in the order of MODES: file, online,
// import/export, CSV import. The online project has the visibility and approver fields on.
struct OperationCase
{
    int operation;
    const char* allowed;
};

// Row reading: {3, "YNYY"} allows operation 3 in file, import/export and CSV projects but denies
// it online. Operations -1, 25, 49, 76, 77, 83 and every number from 200 up are denied in all four
// modes.
const OperationCase OPERATION_CASES[] = {
    {-2, "YYYY"}, {-1, "NNNN"}, {0, "YYYY"},  {1, "YYYY"},  {2, "YYYY"},  {3, "YNYY"},  {4, "YNYY"},
    {5, "YNYY"},  {6, "YNYY"},  {7, "YNYY"},  {8, "YNYY"},  {9, "YYYY"},  {10, "YYYY"}, {11, "YYYY"},
    {12, "NYNN"}, {13, "NYYY"}, {14, "YYYY"}, {15, "YYYY"}, {16, "YYYY"}, {17, "NYNN"}, {18, "NYNN"},
    {19, "NYNN"}, {20, "NNNY"}, {21, "NNNY"}, {22, "NNNY"}, {23, "NNNY"}, {24, "YYYY"}, {25, "NNNN"},
    {49, "NNNN"}, {50, "YYYY"}, {51, "YYYY"}, {52, "NYNN"}, {53, "NYNN"}, {54, "NYNY"}, {55, "NYNN"},
    {56, "YYYY"}, {57, "YYYY"}, {60, "YYYY"}, {70, "YYYY"}, {71, "YYYY"}, {72, "YYYY"}, {73, "YYYY"},
    {74, "YYYY"}, {75, "YYYY"}, {76, "NNNN"}, {77, "NNNN"}, {78, "NYNN"}, {79, "YNYY"}, {80, "NYNN"},
    {81, "NYNN"}, {82, "YYYY"}, {83, "NNNN"}, {200, "NNNN"}, {209, "NNNN"}, {450, "NNNN"}, {500, "NNNN"},
};

TEST(KV_IssueRights, EveryOperationInEveryOperatingMode)
{
    // m indexes both MODES and the character of each expectation string, hence the bound of four.
    for (std::size_t m = 0; m < 4; ++m)
    {
        ModeWorld world(MODES[m]);
        // Without these two fields on, the online column would not hold for the visibility and
        // approver operations.
        if (MODES[m] == KV_OperatingMode::Online)
        {
            world.Enable(KV_FieldId::Visibility);
            world.Enable(KV_FieldId::Approvers);
        }
        auto issue = world.NewIssue();
        for (const OperationCase& test : OPERATION_CASES)
        {
            const auto operation = static_cast<KV_Operation>(test.operation);
            const bool expected = test.allowed[m] == 'Y';
            SCOPED_TRACE("mode " + std::to_string(m + 1) + ", operation " + std::to_string(test.operation));
            // nullptr as second argument asks without a target status.
            EXPECT_EQ(expected, issue->IsOperationAllowed(operation, nullptr));
            std::wstring message;
            // CodeOf runs the call and yields its error code, None when it succeeds, and fills
            // message. A denial must give OperationDenied and never another code.
            const KV_ErrorCode code = CodeOf([&] { issue->TryOperationAllowed(operation); }, &message);
            EXPECT_EQ(expected ? KV_ErrorCode::None : KV_ErrorCode::OperationDenied, code);
            if (!expected)
            {
                EXPECT_TRUE(Contains(message, ERROR_MSG_OperationDenied));
            }
        }
    }
}

TEST(KV_IssueRights, EditsFollowTheRightsOfEachMode)
{
    for (KV_OperatingMode mode : MODES)
    {
        ModeWorld world(mode);
        SCOPED_TRACE(static_cast<int>(mode));
        auto issue = world.NewIssue();
        const bool online = mode == KV_OperatingMode::Online;

        // The title is granted in every mode, so the edit lands and marks the issue changed.
        issue->SetTitle(L"Crack in the slab");
        EXPECT_EQ(L"Crack in the slab", issue->GetTitle());
        EXPECT_TRUE(issue->HasChanges());

        // Extended data and the client issue id belong to server projects.
        EXPECT_EQ(online ? KV_ErrorCode::None : KV_ErrorCode::OperationDenied,
                  CodeOf([&] { issue->SetExtendedData(L"{}"); }));
        // A denied setter leaves the value empty instead of storing it.
        EXPECT_EQ(online ? L"{}" : L"", issue->GetExtendedData());
        EXPECT_EQ(online ? KV_ErrorCode::None : KV_ErrorCode::OperationDenied,
                  CodeOf([&] { issue->SetClientIssueId(L"C-7"); }));
        // The stored client id comes back lower-cased, "C-7" as "c-7".
        EXPECT_EQ(online ? L"c-7" : L"", issue->GetClientIssueId());
    }
}

TEST(KV_IssueRights, RightsSetDependsOnProjectModeAndExtendedApi)
{
    struct Case
    {
        KV_OperatingMode mode;
        bool extendedApi;
        bool customFields;
        bool addApprover;
    };
    // Each row gives the mode, whether the fake service offers the extended API, and whether the
    // custom field rights 20 to 23 and the add approver right 54 should be present. For example,
    // online without the extended API grants 54 but not the custom fields.
    const Case cases[] = {
        {KV_OperatingMode::OfflineFile, false, false, false},
        {KV_OperatingMode::BcfImportExport, false, false, false},
        {KV_OperatingMode::CsvImport, false, true, true},
        {KV_OperatingMode::Online, false, false, true},
        {KV_OperatingMode::Online, true, true, true},
    };
    for (const Case& c : cases)
    {
        ModeWorld world(c.mode, c.extendedApi);
        // Mode times ten plus the flag tells the two online rows apart in failure output.
        SCOPED_TRACE(static_cast<int>(c.mode) * 10 + c.extendedApi);
        auto issue = world.NewIssue();
        for (int number = 20; number <= 23; ++number)
            EXPECT_EQ(c.customFields, issue->HasRight(number));
        EXPECT_EQ(c.addApprover, issue->HasRight(54));
        // HasRight(500) holds in every mode, yet OPERATION_CASES expects IsOperationAllowed to
        // refuse 500 everywhere. The plain right is therefore not the whole test.
        EXPECT_TRUE(issue->HasRight(500));
        EXPECT_TRUE(issue->HasRight(-2));
        EXPECT_FALSE(issue->HasRight(25));
        // Every case, offline ones included, reports statuses 0, 1 and 2 as allowed for a new
        // issue.
        EXPECT_EQ(std::set<unsigned>({0, 1, 2}), issue->AllowedStatuses());
    }
}

TEST(KV_IssueRights, CustomFieldRightsNeedTheirEnabledField)
{
    ModeWorld world(KV_OperatingMode::Online, true);
    auto issue = world.NewIssue();
    const KV_FieldId fields[] = {KV_FieldId::CustomSelect1, KV_FieldId::CustomSelect2, KV_FieldId::CustomText1,
                                 KV_FieldId::CustomText2};
    for (int i = 0; i < 4; ++i)
    {
        // The right exists on this extended online project, yet each operation stays refused until
        // its own field is enabled. Enabling one field does not unlock the next one, which starts
        // refused again in the next iteration.
        const auto operation = static_cast<KV_Operation>(20 + i);
        EXPECT_FALSE(issue->IsOperationAllowed(operation, nullptr));
        world.Enable(fields[i]);
        EXPECT_TRUE(issue->IsOperationAllowed(operation, nullptr));
    }
}

TEST(KV_IssueRights, VisibilityAndApproverListsNeedTheirFields)
{
    ModeWorld world(KV_OperatingMode::Online);
    auto issue = world.NewIssue();
    EXPECT_FALSE(issue->IsOperationAllowed(KV_Operation::IssueSetVisibility, nullptr));
    EXPECT_FALSE(issue->IsOperationAllowed(KV_Operation::IssueAddApprover, nullptr));
    EXPECT_FALSE(issue->IsOperationAllowed(KV_Operation::IssueRemoveApprover, nullptr));

    world.Enable(KV_FieldId::Visibility);
    world.Enable(KV_FieldId::Approvers);
    EXPECT_TRUE(issue->IsOperationAllowed(KV_Operation::IssueSetVisibility, nullptr));
    EXPECT_TRUE(issue->IsOperationAllowed(KV_Operation::IssueAddApprover, nullptr));

    // Only the creator may change the visibility.
    KV_User* other = world.AddUser(R"({"internal_id":11,"email":"other@example.com","role":"Editor"})");
    // The active user AUTHOR is no longer the creator, so visibility changes are refused although
    // the field stays enabled.
    issue->ForceCreator(other);
    EXPECT_FALSE(issue->IsOperationAllowed(KV_Operation::IssueSetVisibility, nullptr));
}

TEST(KV_IssueRights, RemovalOnlyBeforeTheIssueIsOnTheServer)
{
    ModeWorld world(KV_OperatingMode::Online);
    auto issue = world.NewIssue();
    EXPECT_TRUE(issue->IsOperationAllowed(KV_Operation::IssueRemove, nullptr));
    // Publishing flips removal to refused while rights and fields stay the same.
    issue->SetServerState(true, 0, {0, 1, 2});
    EXPECT_FALSE(issue->IsOperationAllowed(KV_Operation::IssueRemove, nullptr));
}

// Status form on a published online issue with four statuses; A is the allowed set.
TEST(KV_IssueRights, StatusTransitionsFollowTheServerStatus)
{
    struct Case
    {
        std::set<unsigned> allowed;
        unsigned serverStatus;
        // Each character answers one target status, in order.
        const char* targets; // targets 0, 1, 2, 3
    };
    // Row {{0, 2}, 0, "YNYY"}: from server status 0 with allowed statuses 0 and 2, targets 0, 2
    // and 3 pass and target 1 is refused. In every row, the target equal to the server status and
    // target 3 pass.
    const Case cases[] = {
        {{0, 2}, 0, "YNYY"}, {{0, 2}, 1, "YYYY"}, {{0, 2}, 2, "YNYY"}, {{0, 2}, NONE, "YYYY"}, {{0, 2}, 3, "YYYY"},
        {{1}, 0, "YYNY"},    {{1}, 1, "NYNY"},    {{1}, 2, "NYYY"},    {{}, 0, "YNNY"},
    };
    ModeWorld world(KV_OperatingMode::Online);
    // A fourth status, so targets up to 3 are in range. Without it, target 3 raises OutOfRange as
    // in the next test.
    world.project->AddIssueStatus(3, L"Review", true);
    auto issue = world.NewIssue();
    for (const Case& c : cases)
    {
        // One issue is reused, and each row fully replaces the publish flag, server status and
        // allowed set.
        issue->SetServerState(true, c.serverStatus, c.allowed);
        for (unsigned target = 0; target < 4; ++target)
        {
            SCOPED_TRACE("from " + std::to_string(c.serverStatus) + " to " + std::to_string(target));
            EXPECT_EQ(c.targets[target] == 'Y', issue->IsOperationAllowed(KV_Operation::IssueSetStatus, target));
        }
    }

    // The status operations ask the same rule: 72 resolves, 73 closes, 74 and 75 reopen.
    issue->SetServerState(true, 0, {0, 2});
    // In the state of the first table row, resolve is refused and close permitted, matching
    // targets 1 and 2 there.
    EXPECT_FALSE(issue->IsOperationAllowed(KV_Operation::IssueResolve, nullptr));
    EXPECT_TRUE(issue->IsOperationAllowed(KV_Operation::IssueClose, nullptr));
    issue->SetServerState(true, 2, {1});
    // As in row {{1}, 2}, target 0 is refused, and both reopening operations answer no.
    EXPECT_FALSE(issue->IsOperationAllowed(KV_Operation::IssueReopen, nullptr));
    EXPECT_FALSE(issue->IsOperationAllowed(KV_Operation::IssueActivate, nullptr));
    // Other operations answer as the plain test.
    EXPECT_TRUE(issue->IsOperationAllowed(KV_Operation::IssueSetTitle, 99u));
}

TEST(KV_IssueRights, StatusTargetRangeIsCheckedOnlyOnline)
{
    ModeWorld offline(KV_OperatingMode::OfflineFile);
    auto fileIssue = offline.NewIssue();
    // An offline project has no status range check, so even 99 passes.
    EXPECT_TRUE(fileIssue->IsOperationAllowed(KV_Operation::IssueSetStatus, 99u));

    ModeWorld online(KV_OperatingMode::Online);
    auto issue = online.NewIssue();
    EXPECT_TRUE(issue->IsOperationAllowed(KV_Operation::IssueSetStatus, 2u));
    // Online, an out-of-range target throws from IsOperationAllowed itself instead of answering
    // false. It does so before publishing and after publishing with an empty allowed set.
    EXPECT_EQ(KV_ErrorCode::OutOfRange, CodeOf([&] { issue->IsOperationAllowed(KV_Operation::IssueSetStatus, 3u); }));
    issue->SetServerState(true, 0, {});
    EXPECT_EQ(KV_ErrorCode::OutOfRange, CodeOf([&] { issue->IsOperationAllowed(KV_Operation::IssueSetStatus, 3u); }));
    // The transition is refused by the status setter as well.
    EXPECT_EQ(KV_ErrorCode::StatusChangeNotAllowed, CodeOf([&] { issue->SetStatus(1); }));
}

TEST(KV_IssueRights, RefusalWhilePublishing)
{
    ModeWorld world(KV_OperatingMode::Online);
    auto issue = world.NewIssue();
    issue->SetTitle(L"Before");
    // While this flag is set, the Try path refuses the title even though the right exists.
    issue->SetPublishing(true);

    std::wstring message;
    EXPECT_EQ(KV_ErrorCode::OperationDenied,
              CodeOf([&] { issue->TryOperationAllowed(KV_Operation::IssueSetTitle); }, &message));
    EXPECT_TRUE(Contains(message, ERROR_MSG_PublishActive));
    // The setter runs the same refusal, so the title keeps "Before".
    EXPECT_EQ(KV_ErrorCode::OperationDenied, CodeOf([&] { issue->SetTitle(L"During"); }));
    EXPECT_EQ(L"Before", issue->GetTitle());
    // The rights are tested first: a missing right is reported as such.
    EXPECT_EQ(KV_ErrorCode::OperationDenied,
              CodeOf([&] { issue->TryOperationAllowed(KV_Operation::IssueSetGuid); }, &message));
    EXPECT_TRUE(Contains(message, ERROR_MSG_OperationDenied));
    // The plain test does not look at the publish state.
    EXPECT_TRUE(issue->IsOperationAllowed(KV_Operation::IssueSetTitle, nullptr));

    // Clearing the flag lets the setter through again.
    issue->SetPublishing(false);
    issue->SetTitle(L"After");
    EXPECT_EQ(L"After", issue->GetTitle());
}

struct ApprovalWorld : ModeWorld
{
    std::unique_ptr<RightsIssue> issue;
    KV_User* author;

    // Online world with the approver field on and one issue forced to status 1, which ModeWorld
    // names Resolved. Status 0 refuses approvals, as the last approval test shows.
    ApprovalWorld() : ModeWorld(KV_OperatingMode::Online)
    {
        Enable(KV_FieldId::Approvers);
        issue = NewIssue();
        // The project's author is the user that AUTHOR names.
        author = project->GetAuthor();
        issue->ForceStatus(1);
    }
    bool CanApprove() const { return issue->IsOperationAllowed(KV_Operation::IssueApprove, nullptr); }
    bool CanReject() const { return issue->IsOperationAllowed(KV_Operation::IssueReject, nullptr); }
};

TEST(KV_IssueRights, ApproveAndRejectFollowTheAuthorsDecision)
{
    ApprovalWorld world;
    EXPECT_FALSE(world.CanApprove()); // the author is no approver yet
    EXPECT_FALSE(world.CanReject());
    world.issue->AddApprover(world.author, false);
    EXPECT_TRUE(world.issue->IsAuthorApprover());
    EXPECT_TRUE(world.issue->HaveToApprove());
    EXPECT_TRUE(world.CanApprove());
    EXPECT_TRUE(world.CanReject());
    // GetApprovalStatus reads 0 with no decision, 1 after Approve(true) and 2 after
    // Approve(false).
    EXPECT_EQ(0, world.issue->GetApprovalStatus());

    world.issue->Approve(true);
    EXPECT_EQ(1, world.issue->GetApprovalStatus());
    EXPECT_TRUE(world.issue->HasAuthorApproved());
    EXPECT_FALSE(world.issue->HaveToApprove());
    // After approving, approve is refused and reject stays possible; after rejecting below, the
    // reverse holds.
    EXPECT_FALSE(world.CanApprove());
    EXPECT_TRUE(world.CanReject());
    EXPECT_TRUE(world.issue->HasChanges());

    world.issue->Approve(false);
    EXPECT_EQ(2, world.issue->GetApprovalStatus());
    EXPECT_FALSE(world.issue->HasAuthorApproved());
    EXPECT_TRUE(world.CanApprove());
    EXPECT_FALSE(world.CanReject());

    // Nothing decided locally, but the author's entry is approved (as merged).
    world.issue->SetApprovalStatusValue(0);
    // Sets the author's approver entry. With no local decision this raises the status to 1. It
    // returns true because the author has an entry.
    EXPECT_TRUE(world.issue->SetAuthorApproval(true));
    EXPECT_EQ(1, world.issue->GetApprovalStatus());
    EXPECT_FALSE(world.CanApprove());

    // Only a resolved issue takes approvals.
    world.issue->ForceStatus(0);
    // With status 0 the reject right disappears, and Approve throws OperationDenied with the
    // resolved-status message.
    EXPECT_FALSE(world.CanReject());
    std::wstring message;
    EXPECT_EQ(KV_ErrorCode::OperationDenied, CodeOf([&] { world.issue->Approve(true); }, &message));
    EXPECT_TRUE(Contains(message, ERROR_MSG_StatusNotResolved));
}

TEST(KV_IssueRights, ApprovalByAnAuthorWhoIsNoApprover)
{
    ApprovalWorld world;
    KV_User* other = world.AddUser(R"({"internal_id":11,"email":"other@example.com","role":"Editor"})");
    world.issue->AddApprover(other, false);
    EXPECT_FALSE(world.issue->IsAuthorApprover());
    // Returns false because the author has no approver entry; Approve then throws
    // AuthorNotApprover.
    EXPECT_FALSE(world.issue->SetAuthorApproval(true));
    std::wstring message;
    EXPECT_EQ(KV_ErrorCode::AuthorNotApprover, CodeOf([&] { world.issue->Approve(false); }, &message));
    EXPECT_TRUE(Contains(message, ERROR_MSG_AuthorNotApprover));
    // The decision stays recorded.
    EXPECT_EQ(2, world.issue->GetApprovalStatus());
}

TEST(KV_IssueRights, ApprovalIsCompleteWhenTheServerSaysSo)
{
    ApprovalWorld world;
    world.issue->AddApprover(world.author, false);
    // The author's undecided local entry does not make approval incomplete. The answer changes
    // only with the server approvals added after it, and a single false among them is enough.
    EXPECT_TRUE(world.issue->IsApprovalComplete());
    world.issue->AddServerApproval(true);
    EXPECT_TRUE(world.issue->IsApprovalComplete());
    world.issue->AddServerApproval(false);
    EXPECT_FALSE(world.issue->IsApprovalComplete());
}

TEST(KV_IssueRights, AccessByVisibility)
{
    ModeWorld world(KV_OperatingMode::Online);
    // Merges company 5 into the existing author entry found by its email.
    world.AddUser(R"({"email":"author@example.com","company":{"internal_id":5}})");
    KV_User* colleague = world.AddUser(R"({"internal_id":11,"email":"colleague@example.com","role":"Editor",
                                            "company":{"internal_id":5}})");
    KV_User* leader = world.AddUser(R"({"internal_id":12,"email":"leader@example.com","role":"Project leader",
                                         "company":{"internal_id":6}})");
    KV_User* member = world.AddUser(R"({"internal_id":13,"email":"member@example.com","role":"Editor",
                                         "company":{"internal_id":6},"groups":[{"internal_id":7}]})");
    auto issue = world.NewIssue();

    struct Case
    {
        unsigned visibility;
        bool colleague, leader, member;
    };
    // Each row names which of colleague, leader and member may see the issue at that visibility.
    // For example, 2 admits only the colleague, who shares company 5 with the author, while 1 and
    // 8 admit none of the three.
    const Case cases[] = {
        {0, true, true, true},   {1, false, false, false}, {2, true, false, false},
        {3, false, true, false}, {7, false, false, true},  {8, false, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.visibility);
        issue->ForceVisibility(c.visibility);
        // The creator keeps access at every visibility tried.
        EXPECT_TRUE(issue->CanUserAccessThisIssue(world.project->GetAuthor())); // the creator
        EXPECT_EQ(c.colleague, issue->CanUserAccessThisIssue(colleague));
        EXPECT_EQ(c.leader, issue->CanUserAccessThisIssue(leader));
        EXPECT_EQ(c.member, issue->CanUserAccessThisIssue(member));
    }
    // A null user throws NoUser instead of answering false.
    EXPECT_EQ(KV_ErrorCode::NoUser, CodeOf([&] { issue->CanUserAccessThisIssue(nullptr); }));
}

TEST(KV_IssueRights, DefaultAllowedStatusesAreTheActiveOnes)
{
    ModeWorld world(KV_OperatingMode::Online);
    world.project->AddIssueStatus(3, L"Archived", false);
    world.project->AddIssueStatus(4, L"Review", true);
    auto issue = world.NewIssue();
    // Starts from an allowed set holding only 7, which is not a project status.
    issue->SetServerState(true, 0, {7});
    // The result no longer holds 7 and leaves out inactive status 3, giving the active statuses 0,
    // 1, 2 and 4.
    issue->AddDefaultAllowedStatuses();
    EXPECT_EQ(std::set<unsigned>({0, 1, 2, 4}), issue->AllowedStatuses());
    // Adding all allowed statuses gives the same set here, so inactive status 3 stays out here
    // too.
    issue->AddAllAllowedStatuses();
    EXPECT_EQ(std::set<unsigned>({0, 1, 2, 4}), issue->AllowedStatuses());
}

TEST(KV_IssueRights, FixedAnswers)
{
    ModeWorld world(KV_OperatingMode::OfflineFile);
    auto issue = world.NewIssue();
    // In a file project closing is allowed and properties 0 to 39 all report unlocked.
    EXPECT_TRUE(issue->IsCloseAllowed());
    for (unsigned property = 0; property < 40; ++property)
        EXPECT_FALSE(issue->IsPropertyLocked(property));
}

} // namespace

} // namespace test_KV_IssueRights
