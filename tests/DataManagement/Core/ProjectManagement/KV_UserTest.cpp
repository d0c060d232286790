/*
 * Tests KV_User against a FakeProject that supplies only an operating mode and records which
 * users' avatars were asked for. Each test builds users from parsed JSON, from a project alone or
 * from a GUID text. It then checks the operations derived from role and mode, what the basic and
 * extended merges change or keep, and how names, emails and initials are normalised. It also
 * covers the fallback order of the identifier and that avatars are fetched once. KV_Avatar's
 * copying, partial buffer reads, empty state and equality are checked directly.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <initializer_list>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <rapidjson/document.h>

#include "support/ExpectCode.h"
#include "support/ParseJson.h"
#include "KV_Avatar.h"
#include "KV_Exception.h"
#include "KV_IProject.h"
#include "KV_User.h"

namespace test_KV_User {

using namespace Korvalith_internal;

namespace {

using test_support::Parse;

using test_support::CodeOf;

// A project seen only through its interface: a mode and a counted avatar service.
class FakeProject : public KV_IProject
{
public:
    explicit FakeProject(KV_OperatingMode operatingMode = KV_OperatingMode::OfflineFile) : mode(operatingMode) {}

    KV_OperatingMode GetOperatingMode() const override { return mode; }
    const std::wstring& GetGuid() const override { return guid; }
    KV_User* GetAuthor() const override { return nullptr; }
    KV_Issue* GetIssueByIndex(unsigned) const override { return nullptr; }
    unsigned GetNumberOfIssues() const override { return 0; }
    // Each call appends the requested user to askedFor, so a test can count fetches. It returns a
    // Png-typed avatar over four fixed bytes, so repeated results compare equal.
    KV_Avatar GetUserAvatar(const std::wstring& user) const override
    {
        askedFor.push_back(user);
        const unsigned char png[] = {0x89, 'P', 'N', 'G'};
        return KV_Avatar(png, sizeof png, AvatarType::Png, true);
    }

    KV_OperatingMode mode;
    std::wstring guid = L"project";
    // Mutable because GetUserAvatar is a const override but still has to record the request.
    mutable std::vector<std::wstring> askedFor;
};

// Expands inclusive ranges into one set, e.g. {{0,2},{5,5}} gives {0,1,2,5}, so long operation
// lists can be written compactly.
std::set<int> Numbers(std::initializer_list<std::pair<int, int>> ranges)
{
    std::set<int> numbers;
    for (const auto& range : ranges)
        for (int n = range.first; n <= range.second; ++n)
            numbers.insert(n);
    return numbers;
}

// Turns the user's operation set into plain ints, so EXPECT_EQ can compare it with the expected
// sets and print any difference as numbers.
std::set<int> Numbers(const KV_OperationSet& operations)
{
    std::set<int> numbers;
    for (KV_Operation operation : operations)
        numbers.insert(static_cast<int>(operation));
    return numbers;
}

} // namespace

TEST(KV_UserTest, RoleTableGivesEachRoleItsOperations)
{
    // Offline editors and project leaders share this set, and the other expectations are derived
    // from it by adding to it.
    const std::set<int> editor = Numbers({{-2, -2}, {0, 24}, {50, 51}, {56, 82}, {200, 209}, {300, 300}, {400, 400},
                                          {410, 410}, {420, 420}, {430, 430}, {440, 440}, {450, 450}, {460, 460},
                                          {470, 470}, {500, 503}});
    // Online mode adds 52 through 55 to the editor set, while CSV import adds only 54.
    std::set<int> editorOnline = editor;
    editorOnline.insert({52, 53, 54, 55});
    std::set<int> editorCsv = editor;
    editorCsv.insert(54);
    // Reviewers get a narrower set that does not depend on the mode, since the offline and online
    // cases below both expect it.
    const std::set<int> reviewer = Numbers({{-2, -2}, {52, 53}, {56, 60}, {76, 78}, {200, 209}, {300, 300},
                                            {400, 400}, {410, 410}, {420, 420}, {430, 430}, {440, 440}, {460, 460},
                                            {470, 470}, {501, 501}});

    struct Case
    {
        const char* role;
        KV_OperatingMode mode;
        const std::set<int>* expected;
    };
    // A viewer is left with the single operation -2, which every other set also contains.
    const std::set<int> viewer = {-2};
    const Case cases[] = {
        {"Project leader", KV_OperatingMode::OfflineFile, &editor},
        {"Editor", KV_OperatingMode::OfflineFile, &editor},
        {"Editor", KV_OperatingMode::BcfImportExport, &editor},
        {"Project leader", KV_OperatingMode::Online, &editorOnline},
        {"Editor", KV_OperatingMode::Online, &editorOnline},
        {"Editor", KV_OperatingMode::CsvImport, &editorCsv},
        {"Reviewer", KV_OperatingMode::OfflineFile, &reviewer},
        {"Reviewer", KV_OperatingMode::Online, &reviewer},
        {"Viewer", KV_OperatingMode::Online, &viewer},
    };
    for (const Case& c : cases)
    {
        FakeProject project(c.mode);
        // For "Editor" this builds {"internal_id":1,"role":"Editor"}, so only the role text
        // changes from case to case.
        const std::string json = std::string(R"({"internal_id":1,"role":")") + c.role + R"("})";
        const KV_User user(&project, Parse(json.c_str()), true, 0);
        // The streamed role and mode name the failing case, because the loop shares one assertion.
        EXPECT_EQ(*c.expected, Numbers(user.GetAllowedOperations())) << c.role << " mode " << int(c.mode);
        // Each expected number must also pass IsOperationAllowed, so the single-operation check
        // agrees with the full set.
        for (int n : *c.expected)
            EXPECT_TRUE(user.IsOperationAllowed(static_cast<KV_Operation>(n)));
    }
}

TEST(KV_UserTest, NewUserIsAnActiveAssignableEditor)
{
    FakeProject project(KV_OperatingMode::Online);
    // A user made from the project alone gets defaults: Editor, active, assignable, and a fresh
    // GUID without a database id or enumeration value.
    const KV_User user(&project);
    EXPECT_EQ(KV_TeamMemberRole::Editor, user.GetRole());
    EXPECT_TRUE(user.IsActive());
    EXPECT_TRUE(user.CanBecomeOwner());
    EXPECT_TRUE(user.IsOperationAllowed(KV_Operation::IssueAddNotifiedUser));
    // 36 characters is the hyphenated GUID text; the next line shows that two new users never
    // share one.
    EXPECT_EQ(36u, user.GetGuid().size());
    EXPECT_NE(user.GetGuid(), KV_User(&project).GetGuid());
    EXPECT_EQ(KV_User::NO_ID, user.GetDbId());
    EXPECT_EQ(KV_Enumeration::NO_VALUE, user.GetValue());
    EXPECT_FALSE(user.IsDefault());

    // The GUID text is trimmed and lower-cased on construction; text that does not parse as a GUID
    // throws InvalidGuid instead.
    const KV_User byGuid(&project, L" 3F2504E0-4F89-11D3-9A0C-0305E82C3301 ");
    EXPECT_EQ(L"3f2504e0-4f89-11d3-9a0c-0305e82c3301", byGuid.GetGuid());
    EXPECT_EQ(KV_ErrorCode::InvalidGuid, CodeOf([&] { KV_User(&project, L"not-a-guid"); }));
}

TEST(KV_UserTest, ExtendedMergeUpdatesFieldsRoleAndRights)
{
    FakeProject project(KV_OperatingMode::Online);
    KV_User user(&project);
    // Group ids are offset by the passed 100: 5 becomes 105 and 7 becomes 107, and the group
    // without an internal_id is skipped. The company id is taken as given (9), without the offset.
    user.MergeTeamMemberExtended(Parse(R"({"internal_id":42,"email":"Ann@Example.com","name":"Ann Lee",
        "role":"Reviewer","is_assignable":false,"groups":[{"internal_id":5},{"name":"x"},{"internal_id":7}],
        "company":{"internal_id":9,"name":"Acme"}})"),
                                 100);
    EXPECT_EQ(42, user.GetDbId());
    EXPECT_EQ(L"Ann@Example.com", user.GetEmail());
    EXPECT_EQ(L"ann@example.com", user.GetLoweredEmail());
    EXPECT_EQ(L"Ann Lee", user.GetLabel());
    EXPECT_EQ(KV_TeamMemberRole::Reviewer, user.GetRole());
    // As a Reviewer the user loses IssueSetTitle, and "is_assignable":false takes away ownership
    // but not approval.
    EXPECT_FALSE(user.IsOperationAllowed(KV_Operation::IssueSetTitle));
    EXPECT_FALSE(user.CanBecomeOwner());
    EXPECT_TRUE(user.CanBecomeApprover());
    EXPECT_EQ((std::vector<std::int64_t>{105, 107}), user.GetGroups());
    EXPECT_TRUE(user.IsInGroup(107));
    // Membership is checked against the offset ids, so the raw 7 is not found.
    EXPECT_FALSE(user.IsInGroup(7));
    EXPECT_EQ(9, user.GetCompanyId());
    EXPECT_EQ(L"Acme", user.GetCompany());

    // Role texts are exact; missing members keep their fields; "is_deleted" defaults to false.
    user.SetDeleted(true);
    // "project leader" differs from "Project leader" only in case, so the role stays Reviewer.
    // Since "is_deleted" is missing, the flag set just before is cleared, while missing groups and
    // company stay as they were.
    user.MergeTeamMemberExtended(Parse(R"({"role":"project leader"})"), 100);
    EXPECT_EQ(KV_TeamMemberRole::Reviewer, user.GetRole());
    EXPECT_FALSE(user.IsDeleted());
    EXPECT_EQ((std::vector<std::int64_t>{105, 107}), user.GetGroups());
    EXPECT_EQ(L"Acme", user.GetCompany());
    // The exact role text makes the user a project leader. Being deleted then blocks ownership,
    // approval and notification, whatever the role allows.
    user.MergeTeamMemberExtended(Parse(R"({"role":"Project leader","is_deleted":true})"), 100);
    EXPECT_TRUE(user.IsProjectLeader());
    EXPECT_TRUE(user.IsOperationAllowed(KV_Operation::IssueSetTitle));
    EXPECT_TRUE(user.IsDeleted());
    EXPECT_FALSE(user.CanBecomeOwner());
    EXPECT_FALSE(user.CanBecomeApprover());
    EXPECT_FALSE(user.CanBeNotified());

    // A JSON array is not an object, so the merge changes nothing and the database id stays 42.
    user.MergeTeamMemberExtended(Parse(R"(["not","an","object"])"), 100);
    EXPECT_EQ(42, user.GetDbId());
}

TEST(KV_UserTest, ApproverNeedsAnActiveNonViewer)
{
    FakeProject project;
    // Ownership is open to a viewer here, but approval needs a role other than Viewer.
    const KV_User viewer(&project, Parse(R"({"role":"Viewer"})"), true, 0);
    const KV_User reviewer(&project, Parse(R"({"role":"Reviewer"})"), true, 0);
    EXPECT_FALSE(viewer.CanBecomeApprover());
    EXPECT_TRUE(viewer.CanBecomeOwner());
    EXPECT_TRUE(reviewer.CanBecomeApprover());
}

TEST(KV_UserTest, BasicMergeTakesAnEmailText)
{
    FakeProject project;
    // With the extended flag false, a bare JSON string is taken as the email and also becomes the
    // name.
    const KV_User fromJson(&project, Parse(R"("Bob@Example.com")"), false, 0);
    EXPECT_EQ(L"Bob@Example.com", fromJson.GetEmail());
    EXPECT_EQ(L"Bob@Example.com", fromJson.GetName());
    // MatchEmail compares against the lower-cased form, so only the lower-case text matches, even
    // though GetEmail kept the original case.
    EXPECT_TRUE(fromJson.MatchEmail(L"bob@example.com"));
    EXPECT_FALSE(fromJson.MatchEmail(L"Bob@Example.com"));

    KV_User user(&project);
    // The basic merge takes no email from a JSON object, so the email stays empty.
    user.MergeTeamMemberBasic(Parse(R"({"email":"x@y.z"})"));
    EXPECT_EQ(L"", user.GetEmail());
}

TEST(KV_UserTest, IdentifierFallsBackFromEmailToNames)
{
    FakeProject project;
    struct Case
    {
        const wchar_t* email;
        const wchar_t* full;
        const wchar_t* first;
        const wchar_t* last;
        const wchar_t* expected;
    };
    // The first non-empty source wins: email, then full name, then "first last", then the last
    // name alone. Names come back lower-cased, and all empty gives an empty identifier.
    const Case cases[] = {
        {L"a@b.c", L"Full", L"First", L"Last", L"a@b.c"},
        {L"", L"Full", L"First", L"Last", L"full"},
        {L"", L"", L"First", L"Last", L"first last"},
        {L"", L"", L"", L"Last", L"last"},
        {L"", L"", L"", L"", L""},
    };
    for (const Case& c : cases)
    {
        KV_User user(&project);
        // The email is set last, so every case sees all names already in place.
        user.SetFirstName(c.first);
        user.SetLastName(c.last);
        user.SetFullName(c.full);
        user.SetEmail(c.email);
        EXPECT_EQ(c.expected, user.GetIdentifier()) << c.email << c.full << c.first << c.last;
    }
}

TEST(KV_UserTest, SettersReduceAndLowerCase)
{
    FakeProject project;
    KV_User user(&project);
    user.SetLastName(L"Lee");
    // Runs of whitespace collapse to one space, ends are trimmed and the text is lower-cased.
    // Without a full name, the name is "first last".
    user.SetFirstName(L"  Mary\t Ann ");
    EXPECT_EQ(L"mary ann", user.GetFirstName());
    EXPECT_EQ(L"mary ann lee", user.GetName());
    user.SetFullName(L"Custom Name");
    // "MARY ANN" reduces to the stored "mary ann", so the call changes nothing and the custom full
    // name stays the name.
    user.SetFirstName(L"MARY ANN");
    EXPECT_EQ(L"custom name", user.GetName()) << "an equal first name changes nothing";

    // Emails are trimmed and lower-cased when stored, unlike the email taken by the basic merge.
    user.SetEmail(L" Mary@Example.COM ");
    EXPECT_EQ(L"mary@example.com", user.GetEmail());
    EXPECT_TRUE(user.MatchEmail(L"mary@example.com"));

    // A new value is stored exactly as passed. A later value that only equals the current one
    // after reduction and lower-casing leaves the stored text untouched.
    user.SetInitials(L" MA ");
    EXPECT_EQ(L" MA ", user.GetInitials()) << "kept as passed";
    user.SetInitials(L"MA");
    EXPECT_EQ(L"MA", user.GetInitials());
    user.SetInitials(L" ma ");
    EXPECT_EQ(L"MA", user.GetInitials()) << "equal after reduction and lower-casing";
}

TEST(KV_UserTest, AvatarIsFetchedOnceAndOwnsItsBytes)
{
    FakeProject project;
    KV_User user(&project);
    user.SetEmail(L"pic@example.com");
    // The second GetAvatar is served without a new request, so askedFor holds a single entry.
    const KV_Avatar first = user.GetAvatar();
    const KV_Avatar second = user.GetAvatar();
    EXPECT_EQ((std::vector<std::wstring>{L"pic@example.com"}), project.askedFor);
    EXPECT_TRUE(first == second);
    EXPECT_EQ(AvatarType::Png, second.GetType());

    // A copied user and the copy of an avatar outlive the original's bytes.
    std::vector<unsigned char> bytes = {1, 2, 3, 4, 5};
    // Zeroing the source vector and deleting the original show that the copy holds its own bytes,
    // not a pointer into either.
    auto* original = new KV_Avatar(bytes.data(), 5, AvatarType::Svg, true);
    bytes.assign(5, 0);
    const KV_Avatar copy = *original;
    delete original;
    char buffer[8] = {};
    // A size of 3 copies only the first three bytes and leaves the rest of the zeroed buffer
    // alone. A size of 8 stops after the five bytes the avatar holds.
    copy.GetImageBuffer(buffer, 3);
    EXPECT_EQ(0, std::memcmp(buffer, "\x01\x02\x03\x00", 4));
    std::memset(buffer, 0, sizeof buffer);
    copy.GetImageBuffer(buffer, sizeof buffer);
    EXPECT_EQ(0, std::memcmp(buffer, "\x01\x02\x03\x04\x05\x00", 6));
    EXPECT_EQ(5u, copy.GetImageSize());

    const KV_Avatar empty;
    EXPECT_FALSE(empty.HasImage());
    EXPECT_FALSE(empty.IsLoaded());
    // Reading the buffer of an avatar with no image throws NotSet.
    EXPECT_EQ(KV_ErrorCode::NotSet, CodeOf([&] { empty.GetImageBuffer(buffer, 8); }));
    // A default avatar differs from one built with no bytes but marked loaded, which suggests
    // equality takes the loaded state into account.
    EXPECT_FALSE(empty == KV_Avatar(nullptr, 0, AvatarType::None, true));
    // The zeroed bytes and the nines compare equal here, so equality is not decided by the byte
    // content.
    EXPECT_TRUE(KV_Avatar(bytes.data(), 5, AvatarType::Png, true) == KV_Avatar({9, 9, 9, 9, 9}, AvatarType::Png, true));
    EXPECT_EQ("/avatar?size=256", KV_Avatar::GetUrl());
}

TEST(KV_UserTest, EmailTest)
{
    // Only the presence of '@' decides here: "@" alone counts as an email, while text without '@'
    // does not.
    EXPECT_TRUE(IsEmail(L"a@b"));
    EXPECT_TRUE(IsEmail(L"@"));
    EXPECT_FALSE(IsEmail(L"ab"));
}

} // namespace test_KV_User
