/*
 * Exercises a test project's user list and its authorization sets through the public project API.
 * Each test builds its own project, either offline-file or server-backed from a small JSON record,
 * through the two factory helpers below. Users are added, looked up by e-mail, name, GUID,
 * database id and index, merged from team-member and plain e-mail lists, and copied between
 * projects. The tests check how text is normalised, which lookups throw and with which error code,
 * and that the author and area pointers follow copies and clears. Operation sets are read back as
 * integer sets, so expected rights are written as plain numbers.
 */
#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <memory>
#include <set>
#include <string>

#include <rapidjson/document.h>

#include "support/ExpectCode.h"
#include "support/ParseJson.h"
#include "support/TestProject.h"
#include "KV_Area.h"
#include "KV_Avatar.h"
#include "KV_ErrorMessages.h"
#include "KV_Exception.h"
#include "KV_Project.h"
#include "KV_User.h"

namespace test_KV_ProjectUsers {

using namespace Korvalith_internal;

namespace {

using test_support::Parse;

using test_support::CodeOf;

using test_support::TestProject;

// Builds a project in offline-file mode with no manager. The tests rely on it starting with no
// users and with a default area at index 0.
std::unique_ptr<TestProject> FileProject()
{
    return std::make_unique<TestProject>(nullptr, KV_OperatingMode::OfflineFile, L"AC");
}

// Builds a server-backed project from a minimal project record. It is used where behaviour differs
// from file mode, such as rights that depend on being online or merges of server lists.
std::unique_ptr<TestProject> ServerProject()
{
    return std::make_unique<TestProject>(nullptr, Parse(R"({"project_id":"p1","name":"Server"})"), L"AC");
}

// Converts an operation set to the integer values of its members so expectations can be
// std::set<int> literals compared with ==. Any duplicates collapse, and order does not matter.
std::set<int> Numbers(const KV_OperationSet& operations)
{
    std::set<int> numbers;
    for (KV_Operation operation : operations)
        numbers.insert(static_cast<int>(operation));
    return numbers;
}

// Two well-formed lowercase GUIDs used as distinct identities. GUID_A is also written in upper
// case below to probe which lookups are case-sensitive.
const wchar_t* const GUID_A = L"3f2504e0-4f89-11d3-9a0c-0305e82c3301";
const wchar_t* const GUID_B = L"6ba7b810-9dad-11d1-80b4-00c04fd430c8";

} // namespace

// Each lookup normalises differently. E-mail matches ignore case but not padding, and names are
// stored lowercased with space runs collapsed. The combined lookup accepts a full name, an e-mail
// or a last name, but not a first name alone.
TEST(KV_ProjectUsersTest, LookupsByEmailNameAndCombinedText)
{
    auto project = FileProject();
    // The stored name is built first name then last name: "Mary  Ann" plus "Lee" becomes "mary ann
    // lee", with the double space collapsed to one.
    project->AddUser(GUID_A, L"Lee", L"Mary  Ann", L"Mary@Example.com", L"MAL");
    KV_User* mary = project->GetUserByEmail(L"MARY@EXAMPLE.COM");
    ASSERT_NE(nullptr, mary);
    EXPECT_EQ(L"mary ann lee", mary->GetName());
    // Empty text never matches an e-mail, even though a user exists.
    EXPECT_EQ(nullptr, project->GetUserByEmail(L""));
    EXPECT_EQ(nullptr, project->GetUserByEmail(L" mary@example.com")) << "no trimming";
    EXPECT_EQ(mary, project->GetUserByLastName(L"LEE"));
    EXPECT_EQ(mary, project->GetUserByUserName(L"Mary Ann Lee"));
    // Database id 7 was never given to anyone, so the lookup returns null instead of throwing.
    EXPECT_EQ(nullptr, project->GetUserByDbId(7));

    // Before comparing, the combined lookup trims, collapses runs of spaces and ignores case. That
    // is why all four texts reach the same user.
    for (const wchar_t* text : {L"  MARY   ann  LEE ", L"mary@example.com", L"Lee", L"mary ann lee"})
        EXPECT_EQ(mary, project->GetUserCombined(text)) << text;
    // A first name alone is not one of the accepted keys, so this finds nobody.
    EXPECT_EQ(nullptr, project->GetUserCombined(L"mary"));
    EXPECT_EQ(nullptr, project->GetUserCombined(L"mary ann\tlee")) << "a tab run stays a tab";

    EXPECT_EQ(mary, project->GetUserByIndex(0));
    // Index getters throw OutOfRange rather than returning null. With one user, index 1 is past
    // the end.
    EXPECT_EQ(KV_ErrorCode::OutOfRange, CodeOf([&] { project->GetUserByIndex(1); }));
    EXPECT_EQ(mary, project->GetUserByGuid(GUID_A));
    EXPECT_EQ(KV_ErrorCode::NotFound, CodeOf([&] { project->GetUserByGuid(GUID_B); }));
    // GetUserByGuid compares the GUID text exactly, so the upper-case form of GUID_A is NotFound.
    // GetUserIndexByGuid on the next line trims and ignores case, so it finds index 0.
    EXPECT_EQ(KV_ErrorCode::NotFound, CodeOf([&] { project->GetUserByGuid(L"3F2504E0-4F89-11D3-9A0C-0305E82C3301"); }));
    EXPECT_EQ(0u, project->GetUserIndexByGuid(L" 3F2504E0-4F89-11D3-9A0C-0305E82C3301 "));
    // A malformed GUID is rejected before anything is added, which is why the count below is still
    // 1.
    EXPECT_EQ(KV_ErrorCode::InvalidGuid, CodeOf([&] { project->AddUser(L"nope", L"", L"", L"", L""); }));
    EXPECT_EQ(1u, project->GetNumberOfUsers());
}

// CheckAndCreateUser stores text shaped like an e-mail as the e-mail and other text as the name. A
// match returns the existing user; a miss appends a new one.
TEST(KV_ProjectUsersTest, CheckAndCreateUserFindsOrAddsPeople)
{
    auto project = FileProject();
    // With no users and empty text there is nothing to match or create, so Authentication is
    // thrown and nothing is added.
    EXPECT_EQ(KV_ErrorCode::Authentication, CodeOf([&] { project->CheckAndCreateUser(L"", false); }))
        << "no user information";
    EXPECT_EQ(0u, project->GetNumberOfUsers());

    KV_User* bob = project->CheckAndCreateUser(L"  Bob   Builder ", false);
    EXPECT_EQ(L"", bob->GetEmail());
    EXPECT_EQ(L"bob builder", bob->GetName());
    // The name match ignores case and padding, so no second Bob is created.
    EXPECT_EQ(bob, project->CheckAndCreateUser(L"BOB BUILDER", false));
    KV_User* mail = project->CheckAndCreateUser(L"Eve@Example.com", false);
    EXPECT_EQ(L"eve@example.com", mail->GetEmail());
    EXPECT_EQ(2u, project->GetNumberOfUsers());
    // Once users exist, empty text no longer throws.
    EXPECT_EQ(bob, project->CheckAndCreateUser(L"", false)) << "the first user";

    // By last name with an empty text: bob has no last name.
    EXPECT_EQ(bob, project->CheckAndCreateUser(L"", true));
}

// CreateUser returns the index of the user holding the GUID and appends only when the GUID is new.
// Unlike GetUserIndexByGuid, it treats a padded GUID as invalid.
TEST(KV_ProjectUsersTest, CreateUserKeepsGuidsUnique)
{
    auto project = FileProject();
    EXPECT_EQ(KV_ErrorCode::InvalidGuid,
              CodeOf([&] { project->CreateUser(L" 3f2504e0-4f89-11d3-9a0c-0305e82c3301"); }));
    EXPECT_EQ(0u, project->CreateUser(GUID_A));
    EXPECT_EQ(1u, project->CreateUser(GUID_B));
    // A repeated GUID returns the existing index 0 instead of adding a duplicate.
    EXPECT_EQ(0u, project->CreateUser(GUID_A));
    EXPECT_EQ(2u, project->GetNumberOfUsers());
}

// The raw copy pushed straight into Users() bypasses CreateUser's uniqueness check. This gives two
// users sharing GUID_A, which the preference rule needs.
TEST(KV_ProjectUsersTest, InternalGuidLookupPrefersActiveUsers)
{
    auto project = FileProject();
    project->CreateUser(GUID_A);
    KV_User copy(*project->GetUserByIndex(0));
    project->Users().push_back(new KV_User(copy));
    // A GUID that no user holds gives NotTeamMember, not NotFound.
    EXPECT_EQ(KV_ErrorCode::NotTeamMember, CodeOf([&] { project->GetUserIndexByInternalGuid(GUID_B); }));

    project->GetUserByIndex(0)->SetDeleted(true);
    // With index 0 deleted, the active duplicate at index 1 wins.
    EXPECT_EQ(1u, project->GetUserIndexByInternalGuid(GUID_A));
    project->GetUserByIndex(1)->SetDeleted(true);
    EXPECT_EQ(1u, project->GetUserIndexByInternalGuid(GUID_A)) << "all deleted: the last";
    project->GetUserByIndex(0)->SetDeleted(false);
    // Once both are active, the earlier index is taken.
    EXPECT_EQ(0u, project->GetUserIndexByInternalGuid(GUID_A));
}

// The active user is found by its e-mail after trimming and lowercasing. A miss adds an Editor
// whose e-mail and name are the text as first given.
TEST(KV_ProjectUsersTest, ActiveUserIsMatchedByReducedEmail)
{
    auto project = FileProject();
    // Before any active user is set, both author getters throw NotSet.
    EXPECT_EQ(KV_ErrorCode::NotSet, CodeOf([&] { project->GetAuthor(); }));
    EXPECT_EQ(KV_ErrorCode::NotSet, CodeOf([&] { project->GetAuthorIndex(); }));

    project->SetActiveUser(L"Me@Example.com");
    // The padded, differently cased address matches the first entry, so no second user is added.
    // The stored e-mail keeps the first spelling.
    project->SetActiveUser(L"  me@example.COM ");
    ASSERT_EQ(1u, project->GetNumberOfUsers());
    KV_User* me = project->GetAuthor();
    EXPECT_EQ(L"Me@Example.com", me->GetEmail());
    EXPECT_EQ(L"Me@Example.com", me->GetName());
    EXPECT_EQ(KV_TeamMemberRole::Editor, me->GetRole());
    EXPECT_EQ(0u, project->GetAuthorIndex());

    // Empty and blank e-mails are never matched, so each call appends a new user: 1 + 2 = 3.
    project->SetActiveUser(L"");
    project->SetActiveUser(L" ");
    EXPECT_EQ(3u, project->GetNumberOfUsers()) << "an empty e-mail matches nobody";

    // SetAuthor returns the author it sets. An existing address in any case gives the same user; a
    // new address adds a fourth.
    EXPECT_EQ(me, project->SetAuthor(L"ME@example.com"));
    KV_User* other = project->SetAuthor(L"other@example.com");
    EXPECT_EQ(other, project->GetAuthor());
    EXPECT_EQ(4u, project->GetNumberOfUsers());
}

// MergeTeamMembers matches records by internal_id, and otherwise by e-mail ignoring case. It
// updates the role in place and appends unknown people. Users absent from an array-valued list are
// marked deleted.
TEST(KV_ProjectUsersTest, TeamMembersMergeByDatabaseId)
{
    auto project = ServerProject();
    project->MergeTeamMembers(Parse(R"({"team_members":[
        {"internal_id":1,"email":"a@x.com","name":"A","role":"Viewer"},
        {"internal_id":2,"email":"b@x.com","name":"B","role":"Editor","groups":[{"internal_id":3}]}]})"),
                              "team_members", 100);
    ASSERT_EQ(2u, project->GetNumberOfUsers());
    KV_User* a = project->GetUserByDbId(1);
    EXPECT_EQ(KV_TeamMemberRole::Viewer, a->GetRole());
    // Group internal_id 3 is offset by the 100 passed to the merge: 3 + 100 = 103.
    EXPECT_TRUE(project->GetUserByDbId(2)->IsInGroup(103));

    // This list updates id 1's role, adds a record with no id, and skips the bare number 17. Id 2
    // is absent, so it is marked deleted.
    project->MergeTeamMembers(Parse(R"({"team_members":[{"internal_id":1,"role":"Project leader"},
        {"email":"new@x.com","name":"New"}, 17]})"),
                              "team_members", 100);
    // The record is updated in place, so the earlier pointer a still refers to the same user.
    EXPECT_EQ(a, project->GetUserByDbId(1));
    EXPECT_TRUE(a->IsProjectLeader());
    EXPECT_TRUE(a->IsOperationAllowed(KV_Operation::IssueAddApprover)) << "rights rebuilt for online";
    EXPECT_TRUE(a->IsActive());
    EXPECT_TRUE(project->GetUserByDbId(2)->IsDeleted()) << "left the list";
    ASSERT_EQ(3u, project->GetNumberOfUsers());

    // A record without id is recognised by its e-mail.
    project->MergeTeamMembers(Parse(R"({"team_members":[{"email":"NEW@x.com","role":"Reviewer"}]})"),
                              "team_members", 100);
    EXPECT_EQ(3u, project->GetNumberOfUsers());
    EXPECT_EQ(KV_TeamMemberRole::Reviewer, project->GetUserByEmail(L"new@x.com")->GetRole());

    // A missing key, or a value that is not an array, leaves every user's active and deleted flags
    // as they were.
    project->MergeTeamMembers(Parse(R"({"other":[]})"), "team_members", 100);
    project->MergeTeamMembers(Parse(R"({"team_members":{}})"), "team_members", 100);
    EXPECT_TRUE(project->GetUserByEmail(L"new@x.com")->IsActive()) << "no list: flags stay";
    EXPECT_TRUE(project->GetUserByDbId(2)->IsDeleted());
}

// MergeUsers takes a plain array of e-mails. Listed addresses are reactivated or added as Editors
// named by their e-mail, and unlisted users are deactivated.
TEST(KV_ProjectUsersTest, PlainUserListsReactivateOrAdd)
{
    auto project = ServerProject();
    project->SetActiveUser(L"one@x.com");
    project->SetActiveUser(L"two@x.com");
    project->MergeUsers(Parse(R"({"user_id_type":["TWO@x.com","three@x.com",5]})"), "user_id_type");
    ASSERT_EQ(3u, project->GetNumberOfUsers());
    EXPECT_FALSE(project->GetUserByEmail(L"one@x.com")->IsActive());
    EXPECT_TRUE(project->GetUserByEmail(L"two@x.com")->IsActive());
    KV_User* three = project->GetUserByEmail(L"three@x.com");
    EXPECT_TRUE(three->IsActive());
    EXPECT_EQ(KV_TeamMemberRole::Editor, three->GetRole());
    EXPECT_EQ(L"three@x.com", three->GetName());

    project->MergeUsers(Parse(R"({"user_id_type":"one@x.com"})"), "user_id_type");
    EXPECT_FALSE(project->GetUserByEmail(L"one@x.com")->IsActive());
}

// File and server projects start with different project operation sets: the server set lacks 502,
// yet only the server allows ProjectPublish.
TEST(KV_ProjectUsersTest, ProjectRightsDependOnMode)
{
    auto file = FileProject();
    auto server = ServerProject();
    EXPECT_EQ((std::set<int>{-2, 500, 501, 502, 503}), Numbers(file->GetProjectAuthorizations()));
    EXPECT_EQ((std::set<int>{-2, 500, 501, 503}), Numbers(server->GetProjectAuthorizations()));

    EXPECT_TRUE(file->IsOperationAllowed(KV_Operation::ProjectSave, nullptr));
    EXPECT_FALSE(file->IsOperationAllowed(KV_Operation::ProjectPublish, nullptr));
    EXPECT_TRUE(server->IsOperationAllowed(KV_Operation::ProjectPublish, nullptr));
    server->AddAllProjectAuthorizations();
    EXPECT_FALSE(server->IsOperationAllowed(KV_Operation::ProjectSave, nullptr)) << "502 needs a file mode";
    EXPECT_TRUE(server->IsOperationAllowed(KV_Operation::ProjectCreateIssue, nullptr));
    // TryOperationAllowed throws OperationDenied for an operation outside the file project's set
    // and nothing for one inside it.
    EXPECT_EQ(KV_ErrorCode::OperationDenied,
              CodeOf([&] { file->TryOperationAllowed(KV_Operation::ProjectSetExtendedData); }));
    EXPECT_EQ(KV_ErrorCode::None, CodeOf([&] { file->TryOperationAllowed(KV_Operation::ProjectCreateIssue); }));
    EXPECT_TRUE(file->IsReadOnly());

    // Adjusting for a Viewer strips the set down to -2 alone.
    file->AdjustBcfApiProjectAuthorizationsForAuthor(KV_TeamMemberRole::Viewer);
    EXPECT_EQ((std::set<int>{-2}), Numbers(file->GetProjectAuthorizations()));
}

// AddBcfApiProjectAuthorizations maps an action name, compared ignoring case, together with a role
// to operations added on top of the current set. Unknown actions add nothing.
TEST(KV_ProjectUsersTest, ProjectActionTableByRole)
{
    struct Case
    {
        const wchar_t* action;
        KV_TeamMemberRole role;
        std::set<int> added;
    };
    // createzoomobject adds the same four operations whatever the role, even for the out-of-range
    // role value 9.
    const Case cases[] = {
        {L"update", KV_TeamMemberRole::ProjectLeader, {501, 503}},
        {L"UPDATE", KV_TeamMemberRole::Editor, {501, 503}},
        {L"update", KV_TeamMemberRole::Reviewer, {501}},
        {L"update", KV_TeamMemberRole::Viewer, {}},
        {L"createTopic", KV_TeamMemberRole::Editor, {500}},
        {L"createtopic", KV_TeamMemberRole::Reviewer, {}},
        {L"createdocument", KV_TeamMemberRole::ProjectLeader, {}},
        {L"createzoomobject", KV_TeamMemberRole::Viewer, {504, 505, 506, 507}},
        {L"createzoomobject", static_cast<KV_TeamMemberRole>(9), {504, 505, 506, 507}},
        {L"delete", KV_TeamMemberRole::Editor, {}},
    };
    for (const Case& c : cases)
    {
        auto project = FileProject();
        // Reducing to the Viewer set first leaves only -2, so the result is exactly the case's
        // additions plus -2.
        project->AdjustBcfApiProjectAuthorizationsForAuthor(KV_TeamMemberRole::Viewer);
        project->AddBcfApiProjectAuthorizations(c.action, c.role);
        std::set<int> expected = c.added;
        expected.insert(-2);
        EXPECT_EQ(expected, Numbers(project->GetProjectAuthorizations())) << c.action << int(c.role);
    }

    // Default rights per role, and what remains when the full set is adjusted for that role.
    // Leaders and editors keep all five, reviewers drop 500 and 503, and viewers keep only -2.
    struct Default
    {
        KV_TeamMemberRole role;
        std::set<int> operations;
        std::set<int> afterAdjust;
    };
    const std::set<int> all = {-2, 500, 501, 502, 503};
    const Default defaults[] = {
        {KV_TeamMemberRole::ProjectLeader, {-2, 501, 503}, all},
        {KV_TeamMemberRole::Editor, {-2, 501, 503}, all},
        {KV_TeamMemberRole::Reviewer, {-2, 501}, {-2, 501, 502}},
        {KV_TeamMemberRole::Viewer, {-2}, {-2}},
    };
    for (const Default& d : defaults)
    {
        auto project = FileProject();
        project->AdjustBcfApiProjectAuthorizationsForAuthor(KV_TeamMemberRole::Viewer);
        project->AddDefaultBcfApiProjectAuthorizations(d.role);
        EXPECT_EQ(d.operations, Numbers(project->GetProjectAuthorizations())) << int(d.role);
        project->AddAllProjectAuthorizations();
        project->AdjustBcfApiProjectAuthorizationsForAuthor(d.role);
        EXPECT_EQ(d.afterAdjust, Numbers(project->GetProjectAuthorizations())) << int(d.role);
    }
}

// MergeProjectAuthorizations applies project_actions according to the active user's role. The
// second argument marks a list from the extensions data, which is skipped once the basic data's
// list has been merged.
TEST(KV_ProjectUsersTest, ProjectActionsFollowTheAuthorsRoleAndBasicDataWins)
{
    auto project = ServerProject();
    project->MergeTeamMembers(Parse(R"({"team_members":[{"internal_id":1,"email":"r@x.com","role":"Reviewer"}]})"),
                              "team_members", 100);
    project->SetActiveUser(L"r@x.com");
    project->MergeProjectAuthorizations(Parse(R"({"project_actions":["createtopic"]})"), true);
    // Here the result is exactly the Reviewer default set from the table above.
    EXPECT_EQ((std::set<int>{-2, 501}), Numbers(project->GetProjectAuthorizations()));

    project->MergeProjectAuthorizations(Parse(R"({"other":1})"), false);
    EXPECT_EQ((std::set<int>{-2, 501}), Numbers(project->GetProjectAuthorizations())) << "no list: unchanged";

    project->MergeProjectAuthorizations(Parse(R"({"project_actions":"update"})"), false);
    project->MergeProjectAuthorizations(Parse(R"({"project_actions":["createzoomobject"]})"), true);
    EXPECT_EQ((std::set<int>{-2, 501}), Numbers(project->GetProjectAuthorizations()))
        << "after the basic data's list the extensions' list is skipped";
    // A basic-data list is still applied. The bare 3 is ignored, and createzoomobject adds its
    // four operations to the existing ones.
    project->MergeProjectAuthorizations(Parse(R"({"project_actions":["createzoomobject",3]})"), false);
    EXPECT_EQ((std::set<int>{-2, 501, 504, 505, 506, 507}), Numbers(project->GetProjectAuthorizations()));
}

// Issue and comment rights come from topic_actions and comment_actions and depend on an active
// user. A missing list fills in the full set.
TEST(KV_ProjectUsersTest, IssueAndCommentAuthorizations)
{
    auto noAuthor = ServerProject();
    // With no active user the list is ignored and only -2 is left.
    noAuthor->MergeIssueAuthorizations(Parse(R"({"topic_actions":["update","createcomment"]})"));
    EXPECT_EQ((std::set<int>{-2}), Numbers(noAuthor->GetIssueAuthorizations()));
    auto defaults = ServerProject();
    // A missing list with no active user throws NotSet, and the set keeps only -2.
    EXPECT_EQ(KV_ErrorCode::NotSet, CodeOf([&] { defaults->MergeIssueAuthorizations(Parse("{}")); }));
    EXPECT_EQ((std::set<int>{-2}), Numbers(defaults->GetIssueAuthorizations()));

    auto project = ServerProject();
    project->SetActiveUser(L"me@x.com");
    // A non-array value clears the set entirely, including -2.
    project->MergeIssueAuthorizations(Parse(R"({"topic_actions":"update"})"));
    EXPECT_TRUE(project->GetIssueAuthorizations().empty()) << "not an array: nothing";
    // The action name matches ignoring case, and the number 1 is skipped.
    project->MergeIssueAuthorizations(Parse(R"({"topic_actions":["createComment",1]})"));
    EXPECT_EQ((std::set<int>{-2, 56}), Numbers(project->GetIssueAuthorizations()));
    project->MergeIssueAuthorizations(Parse("{}"));
    std::set<int> all;
    for (int n : {-2, 0, 1, 2, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 50, 51, 52, 53,
                  54, 55, 56, 57, 58, 59, 60, 61, 62, 63, 64, 65, 66, 67, 68, 69, 70, 71, 72, 73, 74, 75, 76, 77, 78,
                  79, 80, 81, 82})
        all.insert(n);
    EXPECT_EQ(all, Numbers(project->GetIssueAuthorizations()));

    // Comment rights follow the same pattern: a list sets -2 plus the mapped operations, and an
    // empty object gives the full range 200 to 209.
    project->MergeCommentAuthorizations(Parse(R"({"comment_actions":["delete"]})"));
    EXPECT_EQ((std::set<int>{-2, 209}), Numbers(project->GetCommentAuthorizations()));
    project->MergeCommentAuthorizations(Parse("{}"));
    EXPECT_EQ((std::set<int>{-2, 200, 201, 202, 203, 204, 205, 206, 207, 208, 209}),
              Numbers(project->GetCommentAuthorizations()));
}

// CopyUsers replaces the target's users with copies that belong to the target, dropping its old
// users and author. CheckAndAddUser returns a known user or adds a copy.
TEST(KV_ProjectUsersTest, CopiedUsersBelongToTheirNewProject)
{
    auto source = FileProject();
    source->SetActiveUser(L"lead@x.com");
    source->AddUser(GUID_A, L"Lee", L"Ann", L"ann@x.com", L"AL");
    rapidjson::Document owner = Parse(R"({"value":"wing","owner":"ann@x.com"})");
    source->GetAreaByIndex(0)->Merge(source.get(), owner);

    auto target = ServerProject();
    target->SetActiveUser(L"old@x.com");
    target->CopyUsers(source->Users());
    EXPECT_EQ(nullptr, target->GetUserByEmail(L"old@x.com"));
    EXPECT_EQ(KV_ErrorCode::NotSet, CodeOf([&] { target->GetAuthor(); })) << "the old author went with the old users";
    ASSERT_EQ(2u, target->GetNumberOfUsers());
    KV_User* ann = target->GetUserByIndex(1);
    // ann is at index 1 in both lists, after the active user at 0. The pointers differ because the
    // target holds its own copy.
    EXPECT_NE(source->GetUserByIndex(1), ann);
    EXPECT_EQ(GUID_A, ann->GetGuid());
    EXPECT_EQ(static_cast<KV_IProject*>(target.get()), ann->GetProject());

    // A user of a third project is added as a copy unless its last name is known.
    auto third = FileProject();
    third->AddUser(GUID_B, L"Stone", L"Sam", L"sam@x.com", L"");
    // The copy is owned by the target, so it survives third.reset().
    KV_User* sam = target->CheckAndAddUser(third->GetUserByIndex(0));
    third.reset();
    EXPECT_EQ(3u, target->GetNumberOfUsers());
    EXPECT_EQ(static_cast<KV_IProject*>(target.get()), sam->GetProject());
    EXPECT_EQ(sam, target->CheckAndAddUser(sam));
    // Lee is already a last name in the target, so the source user maps to the target's copy and
    // nothing is added.
    EXPECT_EQ(ann, target->CheckAndAddUser(source->GetUserByIndex(1)));
    EXPECT_EQ(3u, target->GetNumberOfUsers());

    // With the source gone, the copy must answer rights and avatars through the target alone.
    source.reset();
    ann->SetupAuthorizations();
    EXPECT_TRUE(ann->IsOperationAllowed(KV_Operation::IssueAddNotifiedUser)) << "asks its new, online project";
    EXPECT_TRUE(ann->GetAvatar().IsLoaded());

    target->CopyUsers(target->Users());
    EXPECT_EQ(3u, target->GetNumberOfUsers()) << "copying a team onto itself keeps it";
}

// Replacing or clearing users must re-point or reset each stored user pointer: the project's
// author and each area's responsible user.
TEST(KV_ProjectUsersTest, ReplacingUsersLeavesNoDanglingLinks)
{
    auto project = FileProject();
    project->SetActiveUser(L"lead@x.com");
    rapidjson::Document owner = Parse(R"({"value":"wing","owner":"lead@x.com"})");
    project->GetAreaByIndex(0)->Merge(project.get(), owner);

    auto other = FileProject();
    other->SetActiveUser(L"LEAD@x.com");
    other->CopyUsers(project->Users());
    EXPECT_EQ(L"lead@x.com", other->GetUserByIndex(0)->GetEmail());

    project->CopyUsers(other->Users());
    // Author (by GUID) and the area's responsible user (by e-mail) move to the copies.
    EXPECT_EQ(project->GetUserByIndex(0), project->GetAuthor());
    EXPECT_EQ(project->GetUserByIndex(0), project->GetAreaByIndex(0)->GetResponsibleUser());

    // After clearing, the area's responsible pointer is null and the project reports no
    // responsible user, so the index getter throws NotSet.
    project->ClearUsers();
    EXPECT_EQ(0u, project->GetNumberOfUsers());
    EXPECT_EQ(nullptr, project->GetAreaByIndex(0)->GetResponsibleUser());
    EXPECT_FALSE(project->HasResponsibleUser());
    EXPECT_EQ(KV_ErrorCode::NotSet, CodeOf([&] { project->GetResponsibleUserIndex(); }));
}

// Without a server, an avatar request counts as loaded at once, with no image and type None.
TEST(KV_ProjectUsersTest, AvatarWithoutServerIsEmptyButLoaded)
{
    auto project = FileProject();
    const KV_Avatar avatar = project->GetUserAvatar(L"a@x.com");
    EXPECT_TRUE(avatar.IsLoaded());
    EXPECT_FALSE(avatar.HasImage());
    EXPECT_EQ(AvatarType::None, avatar.GetType());
}

// Once the title is marked as generated, GetUserSpecifiedTitle returns empty text instead of it.
TEST(KV_ProjectUsersTest, UserSpecifiedTitleHidesAGeneratedTitle)
{
    auto project = FileProject();
    project->SetTitleForTest(L"From archive");
    EXPECT_EQ(L"From archive", project->GetUserSpecifiedTitle());
    project->MarkTitleGenerated(true);
    EXPECT_EQ(L"", project->GetUserSpecifiedTitle());
}

} // namespace test_KV_ProjectUsers
