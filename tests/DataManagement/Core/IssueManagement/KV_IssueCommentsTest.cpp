/*
 * Tests how an issue loads, creates, finds, orders and removes its comments. The world's manager
 * owns a fake BCF service that counts reload requests and runs a reaction the test supplies.
 * CommentIssue exposes the load mark and lets tests append comments directly, as a server merge
 * would. RestrictedComment removes one operation from a local comment's rights. LoadingAccessors
 * lists the public accessors that apply the loading rule, and the loading tests run each of them
 * against issues in different modes and states. Further tests cover guid checks, rights and
 * publish refusal, default viewpoint reselection, ordering by creation time, and the change and
 * update flags.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <FreeImage.h>

#include "support/NullBcfService.h"
#include "support/TestPictures.h"
#include "Conversions.h"
#include "IssueTestSupport.h"
#include "JsonHelper.h"
#include "KV_Comment.h"
#include "KV_ErrorMessages.h"
#include "KV_SnapShot.h"
#include "KV_ViewPoint.h"

namespace test_KV_IssueComments {

using namespace issue_test;

namespace {

// These are lower-case guids that differ in the first digit. Tests also write GUID_A in upper case
// with blanks around it to check normalisation.
const std::wstring GUID_A = L"0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d";
const std::wstring GUID_B = L"1a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d";
const std::wstring MEMBER_GUID = L"2a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d";

// A standard BCF API server that records the reload requests; the reaction (merge or failure) is the test's.
class FakeService : public test_support::NullBcfService
{
public:
    bool HasKorvalithExtensions() const override { return false; }
    // Each request is counted before the reaction runs, so a reaction that throws still counts.
    // The expectations require that comments are asked for and basic data is not.
    void ReloadIssue(KV_Issue* issue, bool basicData, bool comments) override
    {
        ++requests;
        EXPECT_FALSE(basicData);
        EXPECT_TRUE(comments);
        if (onReload)
            onReload(issue);
    }

    int requests = 0;
    std::function<void(KV_Issue*)> onReload;
};

// An issue whose server-side state the test arranges.
class CommentIssue : public TestIssue
{
public:
    using TestIssue::TestIssue;
    void SetCommentsToLoad(bool toLoad) { m_commentsToLoad = toLoad; }
    bool CommentsToLoad() const { return m_commentsToLoad; }
    // As the server merge does: appended without a list mark.
    KV_Comment* Adopt(KV_Comment* comment)
    {
        // Skips CreateComment's right, publish and guid checks, so tests can place server or
        // restricted comments at chosen positions.
        m_comments.push_back(comment);
        return comment;
    }
    KV_Comment* AdoptServerComment(const std::wstring& json)
    {
        // The guid is read out of the JSON first because the constructor takes it separately from
        // the document.
        WDocument document;
        document.Parse(json.c_str());
        std::wstring guid;
        JsonHelper::GetAsString(document, L"guid", guid);
        return Adopt(new KV_Comment(this, guid, document));
    }
};

// A local comment whose rights lack one operation.
class RestrictedComment : public KV_Comment
{
public:
    // Erasing one operation from the allowed set lets a test hit exactly that right's refusal.
    RestrictedComment(KV_Issue* issue, KV_User* author, KV_Operation denied) : KV_Comment(issue, L"", author)
    {
        m_allowedOperations.erase(denied);
    }
};

struct World : IssueWorld
{
    // The manager takes ownership of the service and deletes it when replaced. The raw pointer
    // kept here is only for inspection and must be cleared when that happens.
    explicit World(KV_OperatingMode mode) : IssueWorld(mode), service(new FakeService())
    {
        manager->SetService(service);
        // This second project member lets CreateComment with a user index pick someone other than
        // the project author.
        member = project->AddMember(MEMBER_GUID, L"member@example.com");
    }

    CommentIssue* NewIssue(const std::wstring& guid = L"") { return IssueWorld::NewIssue<CommentIssue>(guid); }

    FakeService* service = nullptr; // owned by the manager
    KV_User* member = nullptr;
};

// Creation times in seconds, one comment each, in list order.
void AddCommentsCreatedAt(KV_Issue& issue, const std::vector<std::uint64_t>& seconds)
{
    // Comment i gets seconds[i], so {5, 3, 3} gives a comment at 5 in position 0 followed by two
    // tied at 3.
    for (std::uint64_t time : seconds)
        issue.CreateComment()->SetEpochCreatedOn(time);
}

// Every accessor that applies the loading rule.
const std::vector<std::pair<const char*, std::function<void(KV_Issue&)>>>& LoadingAccessors()
{
    // The list is built once as a function-local static. Each lambda discards the result and
    // passes arguments that are valid on an empty list, except GetCommentByIndex(0), which needs
    // one comment.
    static const std::vector<std::pair<const char*, std::function<void(KV_Issue&)>>> accessors = {
        {"GetNumberOfComments", [](KV_Issue& i) { i.GetNumberOfComments(); }},
        {"GetCommentByIndex", [](KV_Issue& i) { i.GetCommentByIndex(0); }},
        {"FindComment", [](KV_Issue& i) { unsigned index = 0; i.FindComment(GUID_A, index); }},
        {"CreateComment", [](KV_Issue& i) { i.CreateComment(); }},
        {"CreateComment(guid)", [](KV_Issue& i) { i.CreateComment(L""); }},
        {"CreateComment(guid, index)", [](KV_Issue& i) { i.CreateComment(L"", 0u); }},
        {"FindNewestComment", [](KV_Issue& i) { unsigned index = 0; i.FindNewestComment(index); }},
        {"FindOldestComment", [](KV_Issue& i) { unsigned index = 0; i.FindOldestComment(index); }},
        {"NextOldestComment", [](KV_Issue& i) { unsigned index = 0; i.NextOldestComment(index); }},
        {"FindOldestCommentViewPoint", [](KV_Issue& i) { i.FindOldestCommentViewPoint(); }},
    };
    return accessors;
}

TEST(KV_IssueCommentsTest, PublishedOnlineTopicLoadsItsCommentsOnceOnFirstUse)
{
    // Each accessor gets a fresh online world with a published issue marked to load. The reaction
    // adds one server comment and lowers the mark, so the second call must not ask again.
    for (const auto& accessor : LoadingAccessors())
    {
        SCOPED_TRACE(accessor.first);
        World world(KV_OperatingMode::Online);
        CommentIssue* issue = world.NewIssue();
        issue->SetPublished(true);
        issue->SetCommentsToLoad(true);
        world.service->onReload = [issue](KV_Issue* requested) {
            EXPECT_EQ(issue, requested);
            issue->AdoptServerComment(L"{\"guid\": \"" + GUID_A + L"\", \"comment\": \"from the server\"}");
            issue->SetCommentsToLoad(false);
        };

        EXPECT_NO_THROW(accessor.second(*issue));
        EXPECT_NO_THROW(accessor.second(*issue));
        EXPECT_EQ(1, world.service->requests);
        EXPECT_EQ(L"from the server", issue->GetCommentByIndexInternal(0)->GetText());
    }
}

TEST(KV_IssueCommentsTest, OnlyAPublishedOnlineTopicMarkedToLoadAsksTheServer)
{
    // Each case lacks one of the three conditions: online mode, published, or marked to load.
    struct Case
    {
        KV_OperatingMode mode;
        bool published;
        bool toLoad;
    } cases[] = {
        {KV_OperatingMode::Online, false, true},
        {KV_OperatingMode::Online, true, false},
        {KV_OperatingMode::OfflineFile, true, true},
        {KV_OperatingMode::BcfImportExport, true, true},
    };
    for (const Case& c : cases)
    {
        World world(c.mode);
        CommentIssue* issue = world.NewIssue();
        issue->SetPublished(c.published);
        issue->SetCommentsToLoad(c.toLoad);
        for (const auto& accessor : LoadingAccessors())
        {
            if (std::string(accessor.first) == "GetCommentByIndex")
                continue; // the list is empty here
            accessor.second(*issue);
        }
        EXPECT_EQ(0, world.service->requests);

        // The plain loader asks whenever the mark is raised.
        issue->GetComments();
        // So GetComments asks even offline or unpublished, once here, where none of the accessors
        // above asked.
        EXPECT_EQ(c.toLoad ? 1 : 0, world.service->requests);
    }
}

TEST(KV_IssueCommentsTest, FailedLoadReachesTheCallerAndIsRetried)
{
    World world(KV_OperatingMode::Online);
    CommentIssue* issue = world.NewIssue();
    issue->SetPublished(true);
    issue->SetCommentsToLoad(true);
    // Every reload throws, so the mark stays raised and each accessor call asks the server again.
    world.service->onReload = [](KV_Issue*) {
        throw KV_Exception(KV_ErrorCode::ConnectionProblem, L"Invalid connection", 0);
    };

    // The exception reaches the caller unchanged. The two calls give two requests, the mark stays
    // raised, and no comment is added or change marked.
    ExpectCode(
        KV_ErrorCode::ConnectionProblem, [&] { issue->GetNumberOfComments(); }, L"Invalid connection");
    ExpectCode(KV_ErrorCode::ConnectionProblem, [&] { issue->CreateComment(); });
    EXPECT_TRUE(issue->CommentsToLoad());
    EXPECT_EQ(2, world.service->requests);
    ExpectCode(KV_ErrorCode::OutOfRange, [&] { issue->GetCommentByIndexInternal(0); });
    EXPECT_FALSE(issue->HasChanges());

    // Without a server connection the loader fails the same way.
    world.manager->SetService(nullptr); // deletes the service
    // The manager has deleted the service, so the pointer is dropped.
    world.service = nullptr;
    ExpectCode(
        KV_ErrorCode::ConnectionProblem, [&] { issue->GetComments(); }, L"Invalid connection");
    ExpectCode(
        KV_ErrorCode::ConnectionProblem, [&] { issue->FindOldestCommentViewPoint(); }, L"Invalid connection");
}

TEST(KV_IssueCommentsTest, CreateCommentChecksItsGuid)
{
    World world(KV_OperatingMode::OfflineFile);
    CommentIssue* issue = world.NewIssue();
    CommentIssue* other = world.NewIssue();
    // A comment with GUID_B on another issue of the same project sets up the project-wide
    // duplicate check.
    other->CreateComment(GUID_B);
    issue->ResetChangedFlag();
    // Creating comments marks the issue changed but must leave this modification time alone, which
    // is checked below.
    const std::uint64_t modified = issue->GetEpochMicroSecModifiedOn();

    KV_Comment* fresh = issue->CreateComment(L"");
    EXPECT_TRUE(Conversions::IsValidGuid(fresh->GetGuid()));
    // The given guid is trimmed and lower-cased, so it equals GUID_A. With no user given, the
    // project's author becomes the creator.
    KV_Comment* given = issue->CreateComment(L" 0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D\t");
    EXPECT_EQ(GUID_A, given->GetGuid());
    EXPECT_EQ(world.project->GetAuthor(), given->GetCreator());
    EXPECT_TRUE(issue->HasChanges());
    EXPECT_EQ(modified, issue->GetEpochMicroSecModifiedOn());

    // A guid one digit short and a plainly malformed text are both refused with InvalidGuid.
    ExpectCode(
        KV_ErrorCode::InvalidGuid, [&] { issue->CreateComment(L"0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4"); },
        ERROR_MSG_InvalidCommentGuid);
    ExpectCode(
        KV_ErrorCode::InvalidGuid, [&] { issue->CreateComment(L"abc"); }, ERROR_MSG_InvalidCommentGuid);
    // The upper-case form of GUID_A matches after normalising, so it duplicates a comment in this
    // issue, while GUID_B duplicates one elsewhere in the project.
    ExpectCode(
        KV_ErrorCode::GuidAlreadyPresent, [&] { issue->CreateComment(L"0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D"); },
        L"This issue already contains a comment with this guid");
    ExpectCode(
        KV_ErrorCode::GuidAlreadyPresent, [&] { issue->CreateComment(GUID_B); },
        L"This project already contains a comment with this guid");
    // The refused creations added nothing, so only the fresh comment and the given one exist.
    EXPECT_EQ(2u, issue->GetNumberOfComments());

    // The index form takes a project user index. An index of 99 is out of range and a null user
    // pointer gives NoUser, and neither adds a comment.
    const unsigned memberIndex = world.project->GetUserIndexByInternalGuid(MEMBER_GUID);
    EXPECT_EQ(world.member, issue->CreateComment(L"", memberIndex)->GetCreator());
    ExpectCode(
        KV_ErrorCode::OutOfRange, [&] { issue->CreateComment(L"", 99u); }, L"Index out of range");
    ExpectCode(KV_ErrorCode::NoUser, [&] { issue->CreateComment(L"", static_cast<KV_User*>(nullptr)); });
    EXPECT_EQ(3u, issue->GetNumberOfComments());

    // FindComment sets index to the match's position. On no match it writes 0 rather than keeping
    // the old value, and the upper-case lookup shows that matching is exact on the stored
    // lower-case guid.
    unsigned index = 7;
    EXPECT_TRUE(issue->FindComment(GUID_A, index));
    EXPECT_EQ(1u, index);
    EXPECT_FALSE(issue->FindComment(L"0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D", index));
    EXPECT_EQ(0u, index);
    ExpectCode(
        KV_ErrorCode::OutOfRange, [&] { issue->GetCommentByIndex(3); }, L"Index out of range");
}

TEST(KV_IssueCommentsTest, CreateCommentNeedsTheRightAndNoPublish)
{
    World world(KV_OperatingMode::OfflineFile);
    CommentIssue* issue = world.NewIssue();
    // Publishing alone, or the missing right alone, is enough to refuse. Neither refusal adds a
    // comment or marks the issue.
    issue->SetPublishing(true);
    ExpectCode(
        KV_ErrorCode::OperationDenied, [&] { issue->CreateComment(); }, ERROR_MSG_PublishActive);
    issue->SetPublishing(false);
    issue->Deny(KV_Operation::IssueCreateComment);
    ExpectCode(
        KV_ErrorCode::OperationDenied, [&] { issue->CreateComment(GUID_A); }, ERROR_MSG_OperationDenied);
    EXPECT_EQ(0u, issue->GetNumberOfComments());
    EXPECT_FALSE(issue->HasChanges());
}

TEST(KV_IssueCommentsTest, RemovalNeedsTheRightAndAnUnpublishedComment)
{
    World world(KV_OperatingMode::OfflineFile);
    CommentIssue* issue = world.NewIssue();
    // Position 0 is a server comment whose authorization allows update and delete, position 1 is a
    // local comment lacking the remove right, and positions 2 and 3 are ordinary local comments.
    issue->AdoptServerComment(L"{\"guid\": \"" + GUID_A +
                              L"\", \"authorization\": {\"comment_actions\": [\"update\", \"delete\"]}}");
    issue->Adopt(new RestrictedComment(issue, world.project->GetAuthor(), KV_Operation::CommentRemove));
    KV_Comment* local = issue->CreateComment();
    KV_Comment* last = issue->CreateComment();
    issue->ResetChangedFlag();

    // Even with delete allowed, the server comment is refused with the published-comment message.
    EXPECT_FALSE(issue->CanRemoveCommentByIndex(0));
    ExpectCode(
        KV_ErrorCode::OperationDenied, [&] { issue->RemoveCommentByIndex(0); },
        ERROR_MSG_OperationDeniedPublishedComment);
    EXPECT_FALSE(issue->CanRemoveCommentByIndex(1));
    ExpectCode(
        KV_ErrorCode::OperationDenied, [&] { issue->RemoveCommentByIndex(1); }, ERROR_MSG_OperationDenied);
    // Index 4 is past the end, so both the query and the removal throw OutOfRange rather than
    // answering false.
    ExpectCode(
        KV_ErrorCode::OutOfRange, [&] { issue->CanRemoveCommentByIndex(4); }, L"Index out of range");
    ExpectCode(
        KV_ErrorCode::OutOfRange, [&] { issue->RemoveCommentByIndex(4); }, L"Index out of range");
    EXPECT_EQ(4u, issue->GetNumberOfComments());

    EXPECT_TRUE(issue->CanRemoveCommentByIndex(2));
    unsigned index = 0;
    ASSERT_TRUE(issue->FindComment(local->GetGuid(), index));
    // Later comments shift down one place, so the last comment moves from position 3 to 2.
    issue->RemoveCommentByIndex(index);
    ASSERT_EQ(3u, issue->GetNumberOfComments());
    EXPECT_EQ(last, issue->GetCommentByIndex(2));
    // Removal marks nothing.
    EXPECT_FALSE(issue->HasChanges());
}

// A tiny PNG so that a snapshot has a thumbnail.
std::vector<unsigned char> TinyPng()
{
    // The picture helper is called between FreeImage initialisation and de-initialisation, and the
    // returned bytes outlive both.
    FreeImage_Initialise(FALSE);
    std::vector<unsigned char> bytes = test_pictures::SmallPng(4, 4);
    FreeImage_DeInitialise();
    return bytes;
}

TEST(KV_IssueCommentsTest, RemovingTheCommentOfTheDefaultViewPointChoosesAgain)
{
    World world(KV_OperatingMode::OfflineFile);
    CommentIssue* issue = world.NewIssue();
    const std::vector<unsigned char> png = TinyPng();
    KV_ViewPoint* first = issue->CreateViewPoint(GUID_A);
    KV_ViewPoint* second = issue->CreateViewPoint(GUID_B);
    // Only the second viewpoint gets a file name, while both snapshots get the same picture.
    second->SetBcfFileName(L"viewpoint.bcfv");
    first->GetSnapShot()->SetImage(png.data(), static_cast<unsigned>(png.size()));
    second->GetSnapShot()->SetImage(png.data(), static_cast<unsigned>(png.size()));

    // Even a removal that changes nothing makes the issue choose.
    KV_Comment* comment = issue->CreateComment();
    issue->SetDefaultViewPointGuid(L"");
    comment->RemoveViewPoint();
    EXPECT_EQ(GUID_B, issue->GetDefaultViewPointGuid());
    EXPECT_FALSE(comment->HasChanges());

    // Attaching a viewpoint to a comment makes it both the default and the oldest comment
    // viewpoint.
    comment->SetViewPoint(first);
    EXPECT_EQ(GUID_A, issue->GetDefaultViewPointGuid());
    EXPECT_EQ(first, issue->FindOldestCommentViewPoint());

    // Removing the only comment drops its viewpoint link, so the choice falls back to GUID_B and
    // no comment viewpoint remains.
    issue->RemoveCommentByIndex(0);
    EXPECT_EQ(GUID_B, issue->GetDefaultViewPointGuid());
    EXPECT_EQ(nullptr, issue->FindOldestCommentViewPoint());
}

TEST(KV_IssueCommentsTest, TimeOrderWalksByCreationTimeThenPosition)
{
    World world(KV_OperatingMode::OfflineFile);
    CommentIssue* issue = world.NewIssue();
    // The value 42 shows that on an empty list all three searches return false and leave index
    // untouched.
    unsigned index = 42;
    EXPECT_FALSE(issue->FindNewestComment(index));
    EXPECT_FALSE(issue->FindOldestComment(index));
    EXPECT_FALSE(issue->NextOldestComment(index));
    EXPECT_EQ(42u, index);

    // With times {5, 3, 3}, ties go to the lower position, so the order is 1, then 2, then 0.
    // Stepping past the newest returns false and keeps 0.
    AddCommentsCreatedAt(*issue, {5, 3, 3});
    ASSERT_TRUE(issue->FindOldestComment(index));
    EXPECT_EQ(1u, index);
    ASSERT_TRUE(issue->NextOldestComment(index));
    EXPECT_EQ(2u, index);
    ASSERT_TRUE(issue->NextOldestComment(index));
    EXPECT_EQ(0u, index);
    EXPECT_FALSE(issue->NextOldestComment(index));
    EXPECT_EQ(0u, index);
    ASSERT_TRUE(issue->FindNewestComment(index));
    EXPECT_EQ(0u, index);
    // With three comments, the internal step from index 3 finds no next comment.
    index = 3;
    EXPECT_FALSE(issue->NextOldestCommentInternal(index));
}

TEST(KV_IssueCommentsTest, TimeOrderTables)
{
    // Each row gives creation times, the expected newest and oldest, and the full walk. In {0, 0}
    // a zero time is not taken as newest but is still ordered. In {4, 9, 1, 9, 4, 1}, ties go to
    // the lower position, so the walk is 2, 5, 0, 4, 1, 3 and the newest is 1, the first 9.
    struct Case
    {
        std::vector<std::uint64_t> seconds;
        bool newestFound;
        unsigned newest;
        bool oldestFound;
        unsigned oldest;
        std::vector<unsigned> walk; // from the oldest on
    } cases[] = {
        {{7, 7}, true, 0, true, 0, {0, 1}},
        {{0, 0}, false, 0, true, 0, {0, 1}},
        {{4, 9, 1, 9, 4, 1}, true, 1, true, 2, {2, 5, 0, 4, 1, 3}},
        {{2, 1, 2, 1}, true, 0, true, 1, {1, 3, 0, 2}},
    };
    for (const Case& c : cases)
    {
        World world(KV_OperatingMode::OfflineFile);
        CommentIssue* issue = world.NewIssue();
        AddCommentsCreatedAt(*issue, c.seconds);
        // The value 99 marks an untouched index, which must remain when no newest is found.
        unsigned index = 99;
        EXPECT_EQ(c.newestFound, issue->FindNewestCommentInternal(index));
        EXPECT_EQ(c.newestFound ? c.newest : 99u, index);
        index = 99;
        ASSERT_EQ(c.oldestFound, issue->FindOldestCommentInternal(index));
        EXPECT_EQ(c.oldest, index);
        // The walk starts at the oldest and follows NextOldestCommentInternal until it returns
        // false.
        std::vector<unsigned> walk{index};
        while (issue->NextOldestCommentInternal(index))
            walk.push_back(index);
        EXPECT_EQ(c.walk, walk);
    }
}

TEST(KV_IssueCommentsTest, OldestCommentTextSkipsEmptyTexts)
{
    World world(KV_OperatingMode::OfflineFile);
    CommentIssue* issue = world.NewIssue();
    EXPECT_EQ(L"", issue->FindOldestCommentText());
    // Times {3, 1, 2, 2} with no texts give an empty result. Once texts are set, position 2 wins:
    // it has time 2 and a lower position than 3, and position 1 with time 1 is skipped for its
    // empty text.
    AddCommentsCreatedAt(*issue, {3, 1, 2, 2});
    EXPECT_EQ(L"", issue->FindOldestCommentText());
    issue->GetCommentByIndex(0)->SetText(L"late");
    issue->GetCommentByIndex(2)->SetText(L"middle");
    issue->GetCommentByIndex(3)->SetText(L"middle too");
    // The texts were set after the times: the edits keep the creation times.
    EXPECT_EQ(L"middle", issue->FindOldestCommentText());
}

TEST(KV_IssueCommentsTest, IssueTracksAndClearsItsComments)
{
    World world(KV_OperatingMode::Online);
    CommentIssue* issue = world.NewIssue();
    // The server comment's authorization allows update, which SetText below relies on.
    KV_Comment* server = issue->AdoptServerComment(
        L"{\"guid\": \"" + GUID_A + L"\", \"comment\": \"a\", \"authorization\": {\"comment_actions\": [\"update\"]}}");
    issue->ResetChangedFlag();
    issue->ResetUpdatedFlag();
    EXPECT_FALSE(issue->HasChanges());
    EXPECT_FALSE(issue->HasUpdates());

    // A server merge raises the issue's update flag but not its change flag.
    server->Merge("{\"comment\": \"b\", \"authorization\": {\"comment_actions\": [\"update\"]}}");
    EXPECT_TRUE(issue->HasUpdates());
    EXPECT_FALSE(issue->HasChanges());
    // Resetting a flag on the issue also clears it on its comments.
    issue->ResetUpdatedFlag();
    EXPECT_FALSE(server->HasUpdates());

    // A local edit raises the comment's change flag, and the issue reports it.
    server->SetText(L"c");
    EXPECT_TRUE(issue->HasChanges());
    issue->ResetChangedFlag();
    EXPECT_FALSE(server->HasChanges());
    EXPECT_FALSE(issue->HasChanges());

    // ClearData(false) empties the list, including a comment appended without CreateComment.
    issue->Adopt(new KV_Comment(issue, L"", world.project->GetAuthor()));
    issue->ClearData(false);
    EXPECT_EQ(0u, issue->GetNumberOfComments());
}

} // namespace

} // namespace test_KV_IssueComments
