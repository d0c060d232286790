/*
 * Tests of KV_Comment held by an issue. They cover GUID normalisation and checks, text and user
 * edits with their stamps, comments built and merged from server JSON, server rights, the publish
 * lock, viewpoint links and the document sent to publish. CommentWorld builds one project with the
 * author and a second member, plus one PublishingIssue. NewComment goes through the issue, while
 * ServerComment parses JSON and has the issue adopt the result. PublishingIssue lets tests set the
 * publish lock and the retrieval time.
 */
#include <gtest/gtest.h>

#include <string>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "Conversions.h"
#include "IssueTestSupport.h"
#include "JsonHelper.h"
#include "KV_Comment.h"
#include "KV_ErrorMessages.h"
#include "KV_ViewPoint.h"

namespace test_KV_Comment {

using namespace issue_test;

namespace {

// Fixed lowercase GUIDs. Tests pass them in upper case or with spaces to show that input is
// trimmed and lowered.
const std::wstring COMMENT_GUID = L"3a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d";
const std::wstring OTHER_GUID = L"4a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d";
const std::wstring VIEWPOINT_GUID = L"5a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d";
const std::wstring MEMBER_GUID = L"6a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d";
const wchar_t* const MEMBER_EMAIL = L"member@example.com";

// An issue whose publish state the test sets.
class PublishingIssue : public TestIssue
{
public:
    using TestIssue::TestIssue;
    void SetPublishing(bool active) { SetPublishActive(active); }
    // Microseconds since the epoch; the publish document writes this as retrieved_on.
    void SetRetrievedOn(std::uint64_t microseconds) { m_retrievedOn = microseconds; }
    // As the server merge does: appended without a list mark.
    void AdoptComment(KV_Comment* comment) { m_comments.push_back(comment); }
};

// One project with an author and a second member, and one issue in it.
struct CommentWorld
{
    // The member's email lets server JSON resolve an author to this member.
    explicit CommentWorld(KV_OperatingMode mode = KV_OperatingMode::OfflineFile) : world(mode)
    {
        member = world.project->AddMember(MEMBER_GUID, MEMBER_EMAIL);
        issue = new PublishingIssue(world.project.get(), L"", false);
        world.project->AddIssue(issue);
    }

    KV_Comment* NewComment(const std::wstring& guid = L"") { return issue->CreateComment(guid); }

    // A comment built from server JSON and held by the issue.
    KV_Comment* ServerComment(const std::wstring& json)
    {
        WDocument document;
        document.Parse(json.c_str());
        EXPECT_FALSE(document.HasParseError());
        std::wstring guid;
        // The GUID is read from the JSON and lowered before the comment is built from the
        // document.
        JsonHelper::GetAsString(document, L"guid", guid);
        auto* comment = new KV_Comment(issue, ToLower(guid), document);
        issue->AdoptComment(comment);
        return comment;
    }

    KV_User* Author() const { return world.Author(); }

    IssueWorld world;
    KV_User* member = nullptr;
    PublishingIssue* issue = nullptr;
};

// ASSERT in a void helper returns only from the helper, so on a parse error the merge is skipped
// but the calling test goes on.
void MergeJson(KV_Comment& comment, const std::wstring& json, bool force)
{
    WDocument document;
    document.Parse(json.c_str());
    ASSERT_FALSE(document.HasParseError());
    comment.Merge(document, force);
}

// Writes a whole document compactly, so publish documents can be compared as text.
std::string Serialized(const rapidjson::Document& document)
{
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    document.Accept(writer);
    return buffer.GetString();
}

// A valid given GUID is trimmed and lowered. An empty or invalid one is replaced by a fresh
// lowercase GUID, so two comments built with "" differ. Creator and modifier start as the author,
// the two times are equal and nonzero, and a new comment is unmarked, unpublished and without
// content.
TEST(KV_CommentTest, NewCommentNormalisesItsGuidAndStartsClean)
{
    CommentWorld w;
    struct Case
    {
        std::wstring given;
        std::wstring expected; // empty: a fresh GUID
    } cases[] = {
        {L"", L""},
        {L"not-a-guid", L""},
        {L"  3A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D ", COMMENT_GUID},
    };
    for (const Case& c : cases)
    {
        KV_Comment comment(w.issue, c.given, w.Author());
        EXPECT_TRUE(Conversions::IsValidGuid(comment.GetGuid()));
        EXPECT_EQ(ToLower(comment.GetGuid()), comment.GetGuid());
        if (!c.expected.empty())
        {
            EXPECT_EQ(c.expected, comment.GetGuid());
        }
        EXPECT_EQ(w.Author(), comment.GetCreator());
        EXPECT_EQ(w.Author(), comment.GetModifier());
        EXPECT_NE(0u, comment.GetEpochMicroSecCreatedOn());
        EXPECT_EQ(comment.GetEpochMicroSecCreatedOn(), comment.GetEpochMicroSecModifiedOn());
        EXPECT_FALSE(comment.HasChanges());
        EXPECT_FALSE(comment.IsPublished());
        EXPECT_FALSE(comment.HasContent());
        EXPECT_EQ(w.issue, comment.GetIssue());
        EXPECT_EQ(w.world.project.get(), comment.GetProject());
        // A local comment allows every comment operation, deletion included.
        for (int operation = 200; operation <= 209; ++operation)
        {
            EXPECT_TRUE(comment.IsOperationAllowed(static_cast<KV_Operation>(operation), nullptr)) << operation;
        }
        // The comment refuses IssueCreateComment, which lies outside the range tested above.
        EXPECT_FALSE(comment.IsOperationAllowed(KV_Operation::IssueCreateComment, nullptr));
    }
    EXPECT_NE(KV_Comment(w.issue, L"", w.Author()).GetGuid(), KV_Comment(w.issue, L"", w.Author()).GetGuid());
}

// SetText with the current empty text is no change: no mark, no new time, and the modifier stays
// member. A differing text is stored untrimmed, marks the comment, moves the modified time forward
// and sets the modifier back to the author.
TEST(KV_CommentTest, TextEditStampsModifierAndTimeOnlyWhenItChanges)
{
    CommentWorld w;
    KV_Comment* comment = w.NewComment();
    comment->SetModifier(w.member);
    EXPECT_EQ(w.member, comment->GetModifier());
    comment->ResetChangedFlag();
    const std::uint64_t modified = comment->GetEpochMicroSecModifiedOn();

    comment->SetText(L"");
    EXPECT_FALSE(comment->HasChanges());
    EXPECT_EQ(modified, comment->GetEpochMicroSecModifiedOn());
    EXPECT_EQ(w.member, comment->GetModifier());

    const std::uint64_t issueModified = w.issue->GetEpochMicroSecModifiedOn();
    comment->SetText(L"  Crack in the slab ");
    EXPECT_EQ(L"  Crack in the slab ", comment->GetText());
    EXPECT_TRUE(comment->HasChanges());
    EXPECT_TRUE(comment->HasContent());
    EXPECT_GT(comment->GetEpochMicroSecModifiedOn(), modified);
    EXPECT_EQ(w.Author(), comment->GetModifier());
    // The issue is not stamped; it sees the change by asking its comments.
    EXPECT_EQ(issueModified, w.issue->GetEpochMicroSecModifiedOn());
    EXPECT_TRUE(w.issue->HasChanges());

    comment->SetExtendedData(L"{\"x\":1}");
    EXPECT_EQ(L"{\"x\":1}", comment->GetExtendedData());
}

// Status and verbal status are stored but set no change mark.
TEST(KV_CommentTest, StatusTextsAreUntracked)
{
    CommentWorld w;
    KV_Comment* comment = w.NewComment();
    comment->SetStatus(L"Open");
    comment->SetVerbalStatus(L"In review");
    EXPECT_EQ(L"Open", comment->GetStatus());
    EXPECT_EQ(L"In review", comment->GetVerbalStatus());
    EXPECT_FALSE(comment->HasChanges());
}

// SetGuid rejects a malformed GUID with InvalidGuid. A GUID used by another comment of the same
// issue, or of another issue in the project even with a leading space, gives GuidAlreadyPresent
// with a message naming which. A failed call leaves GUID and marks unchanged. The same GUID marks
// nothing, while a valid upper-case one is lowered and marks a change.
TEST(KV_CommentTest, GuidChangesAreCheckedAgainstIssueAndProject)
{
    CommentWorld w;
    KV_Comment* comment = w.NewComment();
    w.NewComment(OTHER_GUID);
    // A second issue in the same project holds VIEWPOINT_GUID as a comment GUID, to exercise the
    // project-wide check.
    auto* otherIssue = new TestIssue(w.world.project.get(), L"", false);
    w.world.project->AddIssue(otherIssue);
    otherIssue->CreateComment(VIEWPOINT_GUID);

    const std::wstring before = comment->GetGuid();
    ExpectCode(
        KV_ErrorCode::InvalidGuid, [&] { comment->SetGuid(L"3a1b2c3d"); }, ERROR_MSG_InvalidCommentGuid);
    ExpectCode(
        KV_ErrorCode::GuidAlreadyPresent, [&] { comment->SetGuid(OTHER_GUID); },
        L"This issue already contains a comment with this guid");
    ExpectCode(
        KV_ErrorCode::GuidAlreadyPresent, [&] { comment->SetGuid(L" " + VIEWPOINT_GUID); },
        L"This project already contains a comment with this guid");
    EXPECT_EQ(before, comment->GetGuid());
    EXPECT_FALSE(comment->HasChanges());

    comment->SetGuid(before);
    EXPECT_FALSE(comment->HasChanges());
    comment->SetGuid(L"3A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D");
    EXPECT_EQ(COMMENT_GUID, comment->GetGuid());
    EXPECT_TRUE(comment->HasChanges());
}

TEST(KV_CommentTest, UsersAndDates)
{
    CommentWorld w;
    KV_Comment* comment = w.NewComment();

    // A nullptr creator throws NoUser. A deleted member throws UserNotActive both as creator and
    // as modifier.
    ExpectCode(KV_ErrorCode::NoUser, [&] { comment->SetCreator(nullptr); });
    w.member->SetDeleted(true);
    ExpectCode(
        KV_ErrorCode::UserNotActive, [&] { comment->SetCreator(w.member); }, L"This user is not active");
    ExpectCode(
        KV_ErrorCode::UserNotActive, [&] { comment->SetModifier(w.member); }, L"This user is not active");
    w.member->SetDeleted(false);
    // SetCreatorByIndex works on the project's user index, so the member's index is looked up
    // first.
    const unsigned memberIndex = w.world.project->GetUserIndexByInternalGuid(MEMBER_GUID);
    comment->SetCreatorByIndex(memberIndex);
    EXPECT_EQ(w.member, comment->GetCreator());
    EXPECT_EQ(memberIndex, comment->GetCreatorIndex());
    // Any local edit makes the current user the modifier again.
    EXPECT_EQ(w.Author(), comment->GetModifier());
    // 99 lies past the project's users here.
    ExpectCode(KV_ErrorCode::OutOfRange, [&] { comment->SetModifierByIndex(99); });

    // An empty time is accepted without throwing. An unparsable one throws UnsupportedTimeFormat
    // and keeps the previous value.
    comment->SetCreatedOn(L"");
    comment->SetCreatedOn(L"2001-01-01 00:00:00 +00:00");
    EXPECT_EQ(L"2001-01-01T00:00:00+00:00", comment->GetISOCreatedOn());
    EXPECT_EQ(978307200u, comment->GetEpochCreatedOn());
    ExpectCode(KV_ErrorCode::UnsupportedTimeFormat, [&] { comment->SetCreatedOn(L"yesterday"); });
    EXPECT_EQ(978307200u, comment->GetEpochCreatedOn());
    // SetEpochModifiedOn takes seconds: 978307201 is stored as 978307201000000 microseconds.
    comment->SetEpochModifiedOn(978307201);
    EXPECT_EQ(978307201000000u, comment->GetEpochMicroSecModifiedOn());
    EXPECT_EQ(L"2001-01-01T00:00:01+00:00", comment->GetISOModifiedOn());
    EXPECT_FALSE(comment->GetCreatedOn().empty());
    EXPECT_FALSE(comment->GetModifiedOn().empty());
}

// A comment built from server JSON is published and unmarked. Its GUID is lowered, and the author
// email matches the member despite its case. Editing it afterwards marks a change.
TEST(KV_CommentTest, ServerCommentIsPublishedAndFilledFromJson)
{
    CommentWorld w(KV_OperatingMode::Online);
    KV_Comment* comment = w.ServerComment(L"{\"guid\": \"3A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D\","
                                          L" \"comment\": \"Fixed\", \"author\": \"MEMBER@example.com\","
                                          L" \"date\": \"2021-05-04T10:00:00Z\", \"extended_data\": \"e\","
                                          L" \"authorization\": {\"comment_actions\": [\"update\"]}}");
    EXPECT_TRUE(comment->IsPublished());
    EXPECT_EQ(COMMENT_GUID, comment->GetGuid());
    EXPECT_EQ(L"Fixed", comment->GetText());
    EXPECT_EQ(L"e", comment->GetExtendedData());
    EXPECT_EQ(w.member, comment->GetCreator());
    // Without modification data the author and creation time stand in.
    EXPECT_EQ(w.member, comment->GetModifier());
    EXPECT_EQ(L"2021-05-04T10:00:00+00:00", comment->GetISOCreatedOn());
    EXPECT_EQ(comment->GetEpochMicroSecCreatedOn(), comment->GetEpochMicroSecModifiedOn());
    EXPECT_FALSE(comment->HasChanges());
    EXPECT_FALSE(comment->HasViewPoint());
    // "update" allows editing but never deletion.
    EXPECT_TRUE(comment->IsOperationAllowed(KV_Operation::CommentSetText, nullptr));
    EXPECT_FALSE(comment->IsOperationAllowed(KV_Operation::CommentRemove, nullptr));
    comment->SetText(L"Fixed twice");
    EXPECT_TRUE(comment->HasChanges());

    // With no author in the JSON, GetCreator and GetModifierIndex throw NotSet instead of
    // returning a user.
    KV_Comment* anonymous = w.ServerComment(L"{\"guid\": \"" + OTHER_GUID + L"\", \"comment\": \"x\"}");
    ExpectCode(
        KV_ErrorCode::NotSet, [&] { anonymous->GetCreator(); }, L"Creator not set");
    ExpectCode(
        KV_ErrorCode::NotSet, [&] { anonymous->GetModifierIndex(); }, L"Modifier not set");
}

// The project grants update and delete for comments. A comment with no authorization, or an empty
// one, falls back to those rights. An empty comment_actions, or one holding only "DELETE" and a
// number, allows no edit, while "Update" in mixed case does. ModificationStamp stays allowed
// throughout.
TEST(KV_CommentTest, ServerRightsReplaceTheLocalOnes)
{
    CommentWorld w(KV_OperatingMode::Online);
    rapidjson::Document projectRights;
    projectRights.Parse(R"({"comment_actions": ["update", "delete"]})");
    w.world.project->MergeCommentAuthorizations(projectRights);

    struct Case
    {
        const wchar_t* authorization;
        bool mayEdit;
    } cases[] = {
        {L"", true}, // the project's comment rights
        {L", \"authorization\": {}", true},
        {L", \"authorization\": {\"comment_actions\": []}", false},
        {L", \"authorization\": {\"comment_actions\": [\"DELETE\", 7]}", false},
        {L", \"authorization\": {\"comment_actions\": [\"Update\", \"delete\"]}", true},
    };
    for (const Case& c : cases)
    {
        // Each case needs a fresh GUID, since every comment is adopted by the same issue.
        KV_Comment* comment = w.ServerComment(L"{\"guid\": \"" + Conversions::CreateGuid() + L"\"" +
                                              c.authorization + L"}");
        EXPECT_EQ(c.mayEdit, comment->IsOperationAllowed(KV_Operation::CommentSetText, nullptr)) << c.authorization;
        EXPECT_TRUE(comment->IsOperationAllowed(KV_Operation::ModificationStamp, nullptr));
        // Published comments are never deleted, whatever the server grants.
        EXPECT_FALSE(comment->IsOperationAllowed(KV_Operation::CommentRemove, nullptr));
        if (!c.mayEdit)
        {
            ExpectCode(
                KV_ErrorCode::OperationDenied, [&] { comment->SetText(L"new"); }, ERROR_MSG_OperationDenied);
            EXPECT_EQ(L"", comment->GetText());
        }
    }
}

// After a local extended-data edit, an unforced merge takes the server text but keeps "local". The
// merge marks updates on both the comment and the issue.
TEST(KV_CommentTest, MergeKeepsLocalEditsAndMarksUpdates)
{
    CommentWorld w(KV_OperatingMode::Online);
    KV_Comment* comment = w.ServerComment(L"{\"guid\": \"" + COMMENT_GUID +
                                          L"\", \"comment\": \"a\", \"extended_data\": \"x\","
                                          L" \"authorization\": {\"comment_actions\": [\"update\"]}}");
    comment->SetExtendedData(L"local");
    comment->ResetUpdatedFlag();

    MergeJson(*comment,
              L"{\"comment\": \"b\", \"extended_data\": \"server\", \"modified_author\": \"member@example.com\","
              L" \"modified_date\": \"2030-01-01T00:00:00Z\"}",
              false);
    EXPECT_EQ(L"b", comment->GetText());
    EXPECT_EQ(L"local", comment->GetExtendedData());
    // The time rule replaces even a locally stamped time; the user rule keeps
    // the locally stamped modifier.
    EXPECT_EQ(L"2030-01-01T00:00:00+00:00", comment->GetISOModifiedOn());
    EXPECT_EQ(w.Author(), comment->GetModifier());
    EXPECT_TRUE(comment->HasUpdates());
    EXPECT_TRUE(w.issue->HasUpdates());

    // Non-objects change nothing.
    MergeJson(*comment, L"[{\"comment\": \"c\"}]", false);
    // The char overloads parse their input. A JSON string, malformed text and a null pointer all
    // leave the text at "b".
    comment->Merge("\"comment\"");
    comment->Merge("{not json");
    comment->Merge(static_cast<const char*>(nullptr));
    EXPECT_EQ(L"b", comment->GetText());
}

// A publish answer merged into a local comment marks it published and takes its GUID, lowered.
// Although the answer grants delete, CommentRemove is refused once the comment is published.
TEST(KV_CommentTest, PublishAnswerPublishesALocalComment)
{
    CommentWorld w(KV_OperatingMode::Online);
    KV_Comment* comment = w.NewComment();
    comment->SetText(L"Draft");
    comment->Merge(u8"{\"guid\": \"3A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D\", \"comment\": \"Entwurf \u00fc\","
                   u8" \"authorization\": {\"comment_actions\": [\"update\", \"delete\"]}}");
    EXPECT_TRUE(comment->IsPublished());
    EXPECT_EQ(COMMENT_GUID, comment->GetGuid());
    // The local text wins over the answer until the flags are reset.
    EXPECT_EQ(L"Draft", comment->GetText());
    EXPECT_FALSE(comment->IsOperationAllowed(KV_Operation::CommentRemove, nullptr));
}

// While the issue publishes, SetText and RemoveViewPoint throw OperationDenied with the publish
// message and change nothing. Once publishing ends the same edit goes through.
TEST(KV_CommentTest, EditsAreRefusedWhileTheIssuePublishes)
{
    CommentWorld w;
    KV_Comment* comment = w.NewComment();
    w.issue->SetPublishing(true);
    ExpectCode(
        KV_ErrorCode::OperationDenied, [&] { comment->SetText(L"late"); }, ERROR_MSG_PublishActive);
    ExpectCode(
        KV_ErrorCode::OperationDenied, [&] { comment->RemoveViewPoint(); }, ERROR_MSG_PublishActive);
    w.issue->SetPublishing(false);
    EXPECT_EQ(L"", comment->GetText());
    comment->SetText(L"in time");
    EXPECT_EQ(L"in time", comment->GetText());
}

// CreateDuplicateViewPoint without a link throws NotSet. A malformed GUID throws InvalidGuid and
// an unknown one NotFound. RemoveViewPoint without a link marks nothing.
TEST(KV_CommentTest, ViewPointReferences)
{
    CommentWorld w;
    KV_ViewPoint* viewPoint = w.issue->CreateViewPoint(VIEWPOINT_GUID);
    KV_Comment* comment = w.NewComment();
    comment->ResetChangedFlag();

    ExpectCode(
        KV_ErrorCode::NotSet, [&] { comment->CreateDuplicateViewPoint(); }, L"This comment does not have a viewpoint");
    ExpectCode(
        KV_ErrorCode::InvalidGuid, [&] { comment->SetViewPointGuid(L"5a1b"); }, ERROR_MSG_InvalidViewPointGuid);
    ExpectCode(
        KV_ErrorCode::NotFound, [&] { comment->SetViewPointGuid(OTHER_GUID); },
        L"There is no viewpoint with this viewpointGuid.");
    comment->RemoveViewPoint();
    EXPECT_FALSE(comment->HasViewPoint());
    EXPECT_FALSE(comment->HasChanges());

    // The trimmed, lowered GUID links the existing viewpoint, gives the comment content and marks
    // it changed.
    comment->SetViewPointGuid(L" 5A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D");
    EXPECT_EQ(viewPoint, comment->GetViewPoint());
    EXPECT_EQ(VIEWPOINT_GUID, comment->GetViewPointGuid());
    EXPECT_TRUE(comment->HasContent());
    EXPECT_TRUE(comment->HasChanges());
    EXPECT_TRUE(w.issue->IsViewPointInUse(VIEWPOINT_GUID));

    // The duplicate is a new viewpoint with its own GUID. It is added to the issue, making 2, and
    // linked in place of the original.
    KV_ViewPoint* copy = comment->CreateDuplicateViewPoint();
    EXPECT_NE(viewPoint, copy);
    EXPECT_EQ(copy, comment->GetViewPoint());
    EXPECT_NE(VIEWPOINT_GUID, comment->GetViewPointGuid());
    EXPECT_EQ(2u, w.issue->GetNumberOfViewPoints());

    // This call lowers a given GUID, rejects a malformed one and creates a fresh GUID when called
    // without one. Each call adds a viewpoint and links it, so the issue ends with 4.
    KV_ViewPoint* created = comment->CreateViewPointWithSortedComponents(L"7A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D");
    EXPECT_EQ(L"7a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d", created->GetGuid());
    EXPECT_EQ(created, comment->GetViewPoint());
    ExpectCode(
        KV_ErrorCode::InvalidGuid, [&] { comment->CreateViewPointWithSortedComponents(L"7a1b"); },
        ERROR_MSG_InvalidViewPointGuid);
    KV_ViewPoint* fresh = comment->CreateViewPointWithSortedComponents();
    EXPECT_EQ(fresh, comment->GetViewPoint());
    EXPECT_EQ(4u, w.issue->GetNumberOfViewPoints());

    // Setting nullptr unlinks the viewpoint, and its GUID then reads as empty.
    comment->SetViewPoint(nullptr);
    EXPECT_FALSE(comment->HasViewPoint());
    EXPECT_EQ(L"", comment->GetViewPointGuid());
}

// Server comments naming the viewpoint GUID in either case get a lowercase link. Both link to one
// server stub with one snapshot. MergeViewPointByGuid links only to a GUID the issue already
// holds.
TEST(KV_CommentTest, ServerCommentPointsAtAViewPointStub)
{
    CommentWorld w(KV_OperatingMode::Online);
    for (const wchar_t* given : {L"5A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D", L"5a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d"})
    {
        KV_Comment* comment = w.ServerComment(L"{\"guid\": \"" + Conversions::CreateGuid() +
                                              L"\", \"viewpoint_guid\": \"" + given + L"\"}");
        ASSERT_TRUE(comment->HasViewPoint());
        EXPECT_EQ(VIEWPOINT_GUID, comment->GetViewPointGuid());
    }
    // One stub with its snapshot, shared by both comments.
    ASSERT_EQ(1u, w.issue->GetNumberOfViewPoints());
    EXPECT_EQ(1u, w.issue->GetNumberOfSnapshots());
    EXPECT_EQ(KV_InstantiationType::Server, w.issue->GetViewPointByIndex(0)->GetInstantiationType());

    // The server's empty GUID takes the viewpoint away again.
    KV_Comment* comment = w.issue->GetCommentByIndexInternal(0);
    MergeJson(*comment, L"{\"viewpoint_guid\": \"\"}", false);
    EXPECT_FALSE(comment->HasViewPoint());
    comment->MergeViewPointByGuid(OTHER_GUID);
    EXPECT_FALSE(comment->HasViewPoint());
    comment->MergeViewPointByGuid(VIEWPOINT_GUID);
    EXPECT_TRUE(comment->HasViewPoint());
}

// The first document, unlinked and passed false, holds only comment and viewpoint_guid, with
// non-ASCII text as UTF-8 and quotes escaped. The second, passed true after a link and a retrieval
// time are set, also carries extended_data and retrieved_on. retrieved_on is written in ISO form
// with six fraction digits.
TEST(KV_CommentTest, PublishDocument)
{
    CommentWorld w;
    KV_Comment* comment = w.NewComment();
    comment->SetText(L"Wall \u00e4 \"moved\"");
    comment->SetExtendedData(L"x");

    EXPECT_EQ(u8"{\"comment\":\"Wall \u00e4 \\\"moved\\\"\",\"viewpoint_guid\":\"\"}",
              Serialized(comment->GetBcfApiJsonDocumentToPublish(false)));

    w.issue->SetRetrievedOn(1620122400123456u);
    comment->SetViewPoint(w.issue->CreateViewPoint(VIEWPOINT_GUID));
    EXPECT_EQ(u8"{\"comment\":\"Wall \u00e4 \\\"moved\\\"\",\"viewpoint_guid\":\"" +
                  VARZO::StringConversions::WstringToString(VIEWPOINT_GUID) +
                  "\",\"extended_data\":\"x\",\"retrieved_on\":\"2021-05-04T10:00:00.123456+00:00\"}",
              Serialized(comment->GetBcfApiJsonDocumentToPublish(true)));
}

} // namespace

} // namespace test_KV_Comment
