/*
 * Tests KV_Project's issue bookkeeping: creation by operating mode and the order of its checks,
 * issue numbering and the maximum number, and the GUID-order and client-issue-id indices kept in
 * step through inserts, batches, GUID changes and removals. It also covers removal rules, project
 * messages, and publishing with its progress counters. The fixture opens a ScriptedProject in one
 * mode, sets AUTHOR as active user and makes it the active copy. ScriptedProject replaces
 * PublishIssue, so each issue's result is scripted and the send order recorded; some tests use a
 * plain KV_Project to reach the real sending path.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cwchar>
#include <cwctype>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <rapidjson/document.h>

#include "support/BoundedWait.h"
#include "support/ExpectCode.h"
#include "support/TestIssue.h"
#include "support/TestManager.h"
#include "support/TestProject.h"
#include "Conversions.h"
#include "JsonHelper.h"
#include "KV_ErrorMessages.h"
#include "KV_Exception.h"
#include "KV_Issue.h"
#include "KV_ViewPoint.h"
#include "KV_Comment.h"
#include "KV_Message.h"
#include "KV_Project.h"
#include "KV_ProjectManager.h"
#include "KV_User.h"

namespace test_KV_ProjectIssues {

using namespace Korvalith_internal;

namespace {

using test_support::CodeOf;
using test_support::TestIssue;

// 4294967295 is the largest 32-bit unsigned value; GetActiveErrorIndex returns it when no error is
// active.
const unsigned NONE = 4294967295u;
const wchar_t* const AUTHOR = L"author@example.com";

// Zero-padded lower-case hex in the first group makes GUID order follow n: Guid(9) starts
// "00000009" and sorts before Guid(10), "0000000a". The 40-character buffer holds the 36
// characters and the terminator.
std::wstring Guid(int n)
{
    wchar_t text[40];
    std::swprintf(text, 40, L"%08x-0000-4000-a000-00000000000f", n);
    return text;
}

// An upper-case copy, used to show which lookups ignore case.
std::wstring ToUpperGuid(std::wstring guid)
{
    for (wchar_t& c : guid)
        c = static_cast<wchar_t>(std::towupper(c));
    return guid;
}

// A project whose issue publishing is scripted: each issue's outcome is an error code
// (None: success), and the order in which issues were sent is recorded.
class ScriptedProject : public test_support::TestProject
{
public:
    using TestProject::TestProject;
    // operator[] inserts a value-initialised code for an issue without an entry; the tests treat
    // that as a successful send.
    std::map<const KV_Issue*, KV_ErrorCode> outcomes;
    std::vector<const KV_Issue*> sent;

protected:
    // Clearing first makes the scripted outcome the issue's only publish message. This is how an
    // error from an earlier run disappears after a successful send.
    void PublishIssue(KV_Issue* issue) override
    {
        sent.push_back(issue);
        issue->ClearErrors();
        issue->AddPublishError(outcomes[issue]);
    }
};

bool Contains(const std::wstring& text, const std::wstring& part) { return text.find(part) != std::wstring::npos; }

using Progress = KV_ProjectProgress;

// The counters as one record; the separate getter reads the same.
Progress ProgressOf(const KV_Project& project)
{
    Progress separate{};
    project.GetProgress(separate.phase, separate.step, separate.total, separate.errors);
    const Progress record = project.GetProgress();
    EXPECT_EQ(separate, record);
    return record;
}

// A manager in one mode and an active project of that mode whose author is AUTHOR.
class KV_ProjectIssues : public ::testing::Test
{
protected:
    void Open(KV_OperatingMode mode)
    {
        // The old project is released before the manager's mode changes, and the new one is built
        // for that mode.
        project.reset();
        manager.SetMode(mode);
        // A server project is built from a listing, as the project list receives it; the other
        // modes take the mode directly.
        if (mode == KV_OperatingMode::Online)
        {
            rapidjson::Document document;
            document.Parse(R"({"project_id":"p-1","name":"Server project"})");
            project.reset(new ScriptedProject(&manager, document, L"AC"));
        }
        else
        {
            project.reset(new ScriptedProject(&manager, mode, L"AC"));
        }
        project->SetActiveUser(AUTHOR);
        // Creation requires the active copy; a listed project that is not active refuses with
        // NotActiveProject.
        project->SetActive();
    }

    // Puts an issue straight into the project through AddIssue, without CreateIssue's checks or
    // numbering.
    TestIssue* Add(const std::wstring& guid = L"")
    {
        auto* issue = new TestIssue(project.get(), guid, false);
        project->AddIssue(issue);
        return issue;
    }

    // Issue numbers in storage order; unnumbered issues show NO_NUMBER.
    std::vector<int64_t> Numbers() const
    {
        std::vector<int64_t> numbers;
        for (unsigned i = 0; i < project->GetNumberOfIssues(); ++i)
            numbers.push_back(project->GetIssueByIndex(i)->GetIndex());
        return numbers;
    }

    // Every issue is found at its own position, by GUID and by client issue id.
    void ExpectIndicesConsistent() const
    {
        for (unsigned i = 0; i < project->GetNumberOfIssues(); ++i)
        {
            const KV_Issue* issue = project->GetIssueByIndex(i);
            EXPECT_EQ(i, project->GetIssueIndexByGuid(issue->GetGuid()));
            // Issues without a client issue id are not in that index.
            if (!issue->GetClientIssueId().empty())
            {
                unsigned long position = 0;
                EXPECT_EQ(1, project->FindIssueByClientIssueId(issue->GetClientIssueId(), position));
                EXPECT_EQ(i, position);
            }
        }
        // GuidOrder lists storage positions sorted by GUID. Comparing the 36 characters with a
        // strict less-than also proves that no GUID appears twice.
        const auto& order = project->GuidOrder();
        EXPECT_EQ(project->GetNumberOfIssues(), order.size());
        for (std::size_t k = 1; k < order.size(); ++k)
            EXPECT_LT(std::wcsncmp(project->GetIssueByIndex(order[k - 1])->GetGuidBuffer(),
                                   project->GetIssueByIndex(order[k])->GetGuidBuffer(), 36),
                      0);
    }

    test_support::TestManager manager;
    std::unique_ptr<ScriptedProject> project;
};

TEST_F(KV_ProjectIssues, OfflineIssuesAreNumberedFromOne)
{
    Open(KV_OperatingMode::OfflineFile);
    KV_Issue* first = project->CreateIssue();
    KV_Issue* second = project->CreateIssue();
    EXPECT_EQ(1, first->GetIndex());
    EXPECT_EQ(2, second->GetIndex());
    EXPECT_EQ(2, project->GetMaxIssueIndex());
    EXPECT_EQ(second, project->GetIssueByIndex(1));

    // Removing the issue with number 2 lowers the maximum to 1, so the next new issue gets 2
    // again.
    project->RemoveIssueByIndex(1);
    EXPECT_EQ(1, project->GetMaxIssueIndex());
    EXPECT_EQ(2, project->CreateIssue()->GetIndex());
    EXPECT_TRUE(project->IsIssueIndexUsed(2));
    EXPECT_FALSE(project->IsIssueIndexUsed(3));
}

TEST_F(KV_ProjectIssues, LargestNumberSurvivesRemovalOfOtherIssues)
{
    Open(KV_OperatingMode::OfflineFile);
    KV_Issue* a = project->CreateIssue();
    KV_Issue* b = project->CreateIssue();
    project->CreateIssue();
    a->SetIndex(4);
    b->SetIndex(5);
    // Numbers 4 and 5 are forced onto the first two issues; the third keeps its 3.
    ASSERT_EQ((std::vector<int64_t>{4, 5, 3}), Numbers());
    // The removed issue had the largest number; the last issue (3) does not have the
    // largest remaining one (4), which the next new issue must not take.
    project->RemoveIssueByIndex(1);
    EXPECT_EQ(4, project->GetMaxIssueIndex());
    // The remaining numbers are 4 and 3, so the new issue gets 5: one above the largest, not one
    // above the last.
    EXPECT_EQ(5, project->CreateIssue()->GetIndex());

    // An issue of an archive being read has no number yet and must not count.
    project->CreateFileIssue(L"");
    // Storage now holds numbers 4, 3, 5 and the unnumbered file issue. Removing 5 must give a
    // maximum of 4 taken from the numbered issues alone.
    project->RemoveIssueByIndex(2);
    EXPECT_EQ(4, project->GetMaxIssueIndex());
    EXPECT_EQ(5, project->CreateIssue()->GetIndex());
    EXPECT_EQ((std::vector<int64_t>{4, 3, KV_Issue::NO_NUMBER, 5}), Numbers());

    // Recomputes the maximum from the issues: 5.
    project->SetMaxIssueIndex();
    EXPECT_EQ(5, project->GetMaxIssueIndex());
    // CheckAndSetMaxIndex only raises the maximum: 3 leaves 5, while 9 sets 9.
    project->CheckAndSetMaxIndex(3);
    EXPECT_EQ(5, project->GetMaxIssueIndex());
    project->CheckAndSetMaxIndex(9);
    EXPECT_EQ(9, project->GetMaxIssueIndex());
}

TEST_F(KV_ProjectIssues, NumberingByOperatingMode)
{
    struct Case
    {
        KV_OperatingMode mode;
        bool numbered;
    };
    // Only file and BCF import/export projects number new issues; CSV import and server projects
    // leave them unnumbered.
    const Case cases[] = {{KV_OperatingMode::OfflineFile, true},
                          {KV_OperatingMode::BcfImportExport, true},
                          {KV_OperatingMode::CsvImport, false},
                          {KV_OperatingMode::Online, false}};
    for (const Case& c : cases)
    {
        // Failure messages carry the mode's numeric value.
        SCOPED_TRACE(static_cast<int>(c.mode));
        Open(c.mode);
        // Spaces around the GUID are trimmed before it is stored.
        KV_Issue* issue = project->CreateIssue(L"  " + Guid(1) + L" ");
        EXPECT_EQ(c.numbered ? 1 : KV_Issue::NO_NUMBER, issue->GetIndex());
        EXPECT_EQ(Guid(1), issue->GetGuid());
        EXPECT_FALSE(issue->IsImportIssue());
    }
}

TEST_F(KV_ProjectIssues, ImportExportAndFileIssues)
{
    Open(KV_OperatingMode::BcfImportExport);
    // In a BCF import/export project, import issues are numbered too, and an export issue takes
    // the next number.
    KV_Issue* imported = project->CreateImportIssue();
    EXPECT_TRUE(imported->IsImportIssue());
    EXPECT_EQ(1, imported->GetIndex());
    KV_Issue* exported = project->CreateExportIssue(Guid(7));
    EXPECT_EQ(2, exported->GetIndex());
    // An export issue does not use local storage.
    EXPECT_FALSE(exported->IsLocalStorageEnabled());
    // Archive issues are refused outside a file project.
    EXPECT_EQ(KV_ErrorCode::OperationDenied, CodeOf([&] { project->CreateFileIssue(Guid(8)); }));

    Open(KV_OperatingMode::CsvImport);
    KV_Issue* csv = project->CreateImportIssue();
    EXPECT_TRUE(csv->IsImportIssue());
    // A CSV import issue gets no number.
    EXPECT_FALSE(csv->HasIndex());
    EXPECT_EQ(KV_ErrorCode::OperationDenied, CodeOf([&] { project->CreateExportIssue(Guid(7)); }));

    // The archive reader's issues are appended only.
    Open(KV_OperatingMode::OfflineFile);
    // Appended with the trimmed GUID, but neither numbered nor entered in the GUID index, so
    // HasIssue misses it until AddIssueIndex enters position 0.
    KV_Issue* file = project->CreateFileIssue(L" " + Guid(3) + L" ");
    EXPECT_EQ(Guid(3), file->GetGuid());
    EXPECT_EQ(1u, project->GetNumberOfIssues());
    EXPECT_FALSE(file->HasIndex());
    EXPECT_FALSE(project->HasIssue(Guid(3)));
    // An empty GUID is replaced by a generated one; a malformed one is refused.
    EXPECT_FALSE(project->CreateFileIssue(L"")->GetGuid().empty());
    EXPECT_EQ(KV_ErrorCode::InvalidGuid, CodeOf([&] { project->CreateFileIssue(L"not a guid"); }));
    EXPECT_TRUE(project->AddIssueIndex(0));
    // Entering the same position a second time returns false.
    EXPECT_FALSE(project->AddIssueIndex(0));
    EXPECT_TRUE(project->HasIssue(Guid(3)));
}

TEST_F(KV_ProjectIssues, CreationChecksInOrder)
{
    Open(KV_OperatingMode::OfflineFile);
    std::wstring message;
    // The mode comes first, before the right and the active flag.
    project->DropRight(KV_Operation::ProjectCreateIssue);
    EXPECT_EQ(KV_ErrorCode::OperationDenied, CodeOf([&] { project->CreateExportIssue(Guid(1)); }, &message));
    EXPECT_TRUE(Contains(message, L"It is only allowed to create an export issue on a BCF import/export project."));
    EXPECT_EQ(KV_ErrorCode::OperationDenied, CodeOf([&] { project->CreateImportIssue(); }, &message));
    EXPECT_TRUE(Contains(message, L"It is only allowed to create an import issue on a BCF/CSV import/export project."));
    // A plain create fails on the right before the invalid GUID is examined.
    EXPECT_EQ(KV_ErrorCode::OperationDenied, CodeOf([&] { project->CreateIssue(L"not a guid"); }, &message));
    EXPECT_TRUE(Contains(message, ERROR_MSG_OperationDenied));

    Open(KV_OperatingMode::OfflineFile);
    project->CreateIssue(Guid(1));
    // With rights back, an invalid GUID is refused before duplicates are checked, and a duplicate
    // is found whatever its case.
    EXPECT_EQ(KV_ErrorCode::InvalidGuid, CodeOf([&] { project->CreateIssue(L"{not a guid}"); }));
    EXPECT_EQ(KV_ErrorCode::GuidAlreadyPresent, CodeOf([&] { project->CreateIssue(Guid(1)); }));
    EXPECT_EQ(KV_ErrorCode::GuidAlreadyPresent, CodeOf([&] { project->CreateIssue(ToUpperGuid(Guid(1))); }));
    EXPECT_EQ(1u, project->GetNumberOfIssues());

    // A listed project that is not the active copy creates nothing.
    ScriptedProject listed(&manager, KV_OperatingMode::OfflineFile, L"AC");
    listed.SetActiveUser(AUTHOR);
    // On a project that is not active, the GUID is still checked first: a bad GUID gives
    // InvalidGuid, a valid one NotActiveProject.
    EXPECT_EQ(KV_ErrorCode::InvalidGuid, CodeOf([&] { listed.CreateIssue(L"bad"); }));
    EXPECT_EQ(KV_ErrorCode::NotActiveProject, CodeOf([&] { listed.CreateIssue(Guid(2)); }));
    EXPECT_EQ(KV_ErrorCode::NotActiveProject, CodeOf([&] { listed.CreateIssue(); }));
    EXPECT_EQ(KV_ErrorCode::NotActiveProject, CodeOf([&] { listed.CreateFileIssue(L""); }));
    EXPECT_EQ(0u, listed.GetNumberOfIssues());
}

TEST_F(KV_ProjectIssues, DuplicateGuidIsDiscarded)
{
    Open(KV_OperatingMode::OfflineFile);
    KV_Issue* original = project->CreateIssue(Guid(5));
    project->CreateIssue(Guid(9));
    // AddIssue with a GUID already held keeps the original: the count, the issue found and the
    // maximum number stay as they were.
    project->AddIssue(new TestIssue(project.get(), Guid(5), false));
    EXPECT_EQ(2u, project->GetNumberOfIssues());
    EXPECT_EQ(original, project->GetIssueByGuid(Guid(5)));
    EXPECT_EQ(2, project->GetMaxIssueIndex());
    ExpectIndicesConsistent();
}

// An issue as a topic merge builds it, with a client issue id unless empty.
KV_Issue* ServerIssue(KV_Project* owner, const std::wstring& guid, const std::wstring& clientId)
{
    // Builds the topic JSON that the issue constructor reads; GUIDs from Guid and the client ids
    // used here need no escaping.
    std::wstring json = L"{\"guid\":\"" + guid + L"\"";
    if (!clientId.empty())
        json += L",\"client_issue_id\":\"" + clientId + L"\"";
    json += L"}";
    WDocument topic;
    topic.Parse(json.c_str());
    return new KV_Issue(owner, guid, topic);
}

TEST_F(KV_ProjectIssues, EnteringABatchEqualsEnteringOneByOne)
{
    Open(KV_OperatingMode::Online);
    rapidjson::Document data;
    data.Parse(R"({"project_id":"p-2","name":"Batch project"})");
    ScriptedProject batchProject(&manager, data, L"AC");
    batchProject.SetActiveUser(AUTHOR);

    // Issues both projects hold already, then a batch with GUIDs and client ids
    // repeated within it and against the held ones, in no particular order.
    for (KV_Project* owner : {static_cast<KV_Project*>(project.get()), static_cast<KV_Project*>(&batchProject)})
        for (int n : {4, 17, 30})
            owner->AddIssue(ServerIssue(owner, Guid(n), n == 17 ? L"c-3" : L""));
    // The fixed seed makes the run repeatable.
    std::mt19937 random(11);
    std::vector<KV_Issue*> batch;
    for (int i = 0; i < 200; ++i)
    {
        // 60 GUIDs and 24 client ids (0 means none) spread over 200 issues make repeats frequent,
        // both within the batch and against the held issues.
        const std::wstring guid = Guid(static_cast<int>(random() % 60));
        const unsigned client = random() % 25;
        const std::wstring clientId = client == 0 ? L"" : L"c-" + std::to_wstring(client);
        // The fixture project takes the issues one at a time, while the same sequence is collected
        // for the batch.
        project->AddIssue(ServerIssue(project.get(), guid, clientId));
        batch.push_back(ServerIssue(&batchProject, guid, clientId));
    }
    // AddIssues consumes the vector, which must be left empty.
    batchProject.AddIssues(batch);
    EXPECT_TRUE(batch.empty());

    // The same storage order and the same GUID order.
    ASSERT_EQ(project->GetNumberOfIssues(), batchProject.GetNumberOfIssues());
    for (unsigned i = 0; i < project->GetNumberOfIssues(); ++i)
        EXPECT_EQ(project->GetIssueByIndex(i)->GetGuid(), batchProject.GetIssueByIndex(i)->GetGuid()) << i;
    EXPECT_EQ(project->GuidOrder(), batchProject.GuidOrder());
    for (unsigned client = 1; client < 25; ++client)
    {
        const std::wstring id = L"c-" + std::to_wstring(client);
        unsigned long single = 0;
        unsigned long batched = 0;
        // The same result code and the same position for client ids c-1 to c-24.
        EXPECT_EQ(project->FindIssueByClientIssueId(id, single), batchProject.FindIssueByClientIssueId(id, batched))
            << client;
        EXPECT_EQ(single, batched) << client;
    }
    // Guid(17) was the second held issue and is still at position 1.
    EXPECT_EQ(project->GetIssueByIndex(1), project->GetIssueByGuid(Guid(17))) << "held issues keep their place";
}

TEST_F(KV_ProjectIssues, GuidLookups)
{
    Open(KV_OperatingMode::OfflineFile);
    project->CreateIssue(Guid(1));
    project->CreateIssue(Guid(3));
    const std::wstring upper = ToUpperGuid(Guid(3));

    // GetIssueByGuid matches case exactly, while HasIssue, GetIssueIndexByGuid and
    // FetchIssueByGuid ignore case.
    EXPECT_EQ(KV_ErrorCode::NotFound, CodeOf([&] { project->GetIssueByGuid(upper); }));
    EXPECT_TRUE(project->HasIssue(upper));
    EXPECT_EQ(1u, project->GetIssueIndexByGuid(upper));
    EXPECT_EQ(project->GetIssueByIndex(1), project->FetchIssueByGuid(upper));
    EXPECT_EQ(KV_ErrorCode::NotFound, CodeOf([&] { project->FetchIssueByGuid(Guid(2)); }));
    EXPECT_EQ(KV_ErrorCode::NotFound, CodeOf([&] { project->GetIssueIndexByGuid(Guid(2)); }));

    unsigned position = 99;
    // FindIssueInternal also matches exactly; a miss still writes the position, 0 here.
    EXPECT_FALSE(project->FindIssueInternal(upper, position));
    EXPECT_EQ(0u, position);
    EXPECT_TRUE(project->FindIssueInternal(Guid(3), position));
    EXPECT_EQ(1u, position);
    // A miss gives the place where the GUID would go.
    EXPECT_FALSE(project->FindIssueOrderIndexInternal(Guid(2).c_str(), position));
    // Guid(2) falls between Guid(1) and Guid(3), so its place is 1; Guid(4) comes after both, so
    // its place is 2.
    EXPECT_EQ(1u, position);
    EXPECT_FALSE(project->FindIssueOrderIndexInternal(Guid(4).c_str(), position));
    EXPECT_EQ(2u, position);

    unsigned issuePosition = 9, itemPosition = 9;
    // With no comments or viewpoints, the finders return false and write 0 to both positions.
    EXPECT_FALSE(project->FindCommentInternal(Guid(3), issuePosition, itemPosition));
    EXPECT_EQ(0u, issuePosition + itemPosition);
    EXPECT_FALSE(project->FindViewPointInternal(Guid(3), issuePosition, itemPosition));
}

TEST_F(KV_ProjectIssues, CommentsAndViewPointsAreFoundAcrossIssues)
{
    Open(KV_OperatingMode::OfflineFile);
    project->CreateIssue();
    KV_Issue* second = project->CreateIssue();
    second->CreateComment();
    KV_Comment* comment = second->CreateComment();
    KV_ViewPoint* viewPoint = second->CreateViewPoint();

    unsigned issuePosition = 9, itemPosition = 9;
    // The second of two comments on the second issue gives issue position 1 and item position 1;
    // the only viewpoint is at item position 0.
    EXPECT_TRUE(project->FindCommentInternal(comment->GetGuid(), issuePosition, itemPosition));
    EXPECT_EQ(1u, issuePosition);
    EXPECT_EQ(1u, itemPosition);
    EXPECT_TRUE(project->FindViewPointInternal(viewPoint->GetGuid(), issuePosition, itemPosition));
    EXPECT_EQ(1u, issuePosition);
    EXPECT_EQ(0u, itemPosition);
}

TEST_F(KV_ProjectIssues, RemovalShiftsBothIndices)
{
    Open(KV_OperatingMode::Online);
    // Created in the order 3, 1, 2, so storage order and GUID order differ.
    for (int n : {3, 1, 2})
    {
        KV_Issue* issue = project->CreateIssue(Guid(n));
        issue->SetClientIssueId(L"CID-" + std::to_wstring(n));
    }
    // Removing position 0, Guid(3), moves the others down one in storage and in both indices.
    project->RemoveIssueByIndex(0);
    ASSERT_EQ(2u, project->GetNumberOfIssues());
    EXPECT_EQ(0u, project->GetIssueIndexByGuid(Guid(1)));
    EXPECT_EQ(1u, project->GetIssueIndexByGuid(Guid(2)));
    EXPECT_FALSE(project->HasIssue(Guid(3)));
    unsigned long position = 0;
    // Client issue ids match without regard to case, and the removed issue's id is gone.
    EXPECT_EQ(1, project->FindIssueByClientIssueId(L"cid-2", position));
    EXPECT_EQ(1u, position);
    EXPECT_EQ(0, project->FindIssueByClientIssueId(L"cid-3", position));
    ExpectIndicesConsistent();
}

TEST_F(KV_ProjectIssues, IndicesStayConsistentThroughManyChanges)
{
    Open(KV_OperatingMode::OfflineFile);
    std::mt19937 random(7);
    for (int round = 0; round < 200; ++round)
    {
        // With a fixed seed, about a third of the rounds remove a random issue and the rest create
        // one.
        if (project->GetNumberOfIssues() > 0 && random() % 3 == 0)
            project->RemoveIssueByIndex(static_cast<unsigned>(random() % project->GetNumberOfIssues()));
        else
            project->CreateIssue();
    }
    ExpectIndicesConsistent();
    std::vector<int64_t> numbers = Numbers();
    ASSERT_FALSE(numbers.empty());
    // The maximum equals the largest number held; sorting and then adjacent_find shows that no
    // number repeats.
    EXPECT_EQ(*std::max_element(numbers.begin(), numbers.end()), project->GetMaxIssueIndex());
    std::sort(numbers.begin(), numbers.end());
    EXPECT_EQ(numbers.end(), std::adjacent_find(numbers.begin(), numbers.end()));
}

TEST_F(KV_ProjectIssues, ChangedClientIssueIdIsFoundUnderTheNewIdOnly)
{
    Open(KV_OperatingMode::Online);
    std::vector<KV_Issue*> issues;
    for (int n = 1; n <= 4; ++n)
    {
        issues.push_back(project->CreateIssue(Guid(n)));
        issues.back()->SetClientIssueId(L"m-" + std::to_wstring(n));
    }
    // Moving ids across the others' would leave the sorted index out of order if the old entry stayed.
    issues[0]->SetClientIssueId(L"z-1");
    issues[3]->SetClientIssueId(L"a-4");
    unsigned long position = 0;
    // The old ids are no longer found.
    EXPECT_EQ(0, project->FindIssueByClientIssueId(L"m-1", position));
    EXPECT_EQ(0, project->FindIssueByClientIssueId(L"m-4", position));
    ExpectIndicesConsistent();
}

TEST_F(KV_ProjectIssues, ClientIssueIds)
{
    Open(KV_OperatingMode::Online);
    KV_Issue* first = project->CreateIssue(Guid(1));
    KV_Issue* second = project->CreateIssue(Guid(2));
    project->CreateIssue(Guid(3))->SetClientIssueId(L"A-1");
    first->SetClientIssueId(L"B-2");
    second->SetClientIssueId(L"b-2"); // the same id again: only the first is listed
    // An id the project knows but that no visible issue holds.
    project->AddInvisibleClientIssueId(L"hidden-9");

    unsigned long position = 0;
    // FindIssueByClientIssueId returns 1 with the storage position for a visible issue, ignoring
    // case; it returns 2 for an invisible id and 0 for an unknown one, and both of those set
    // position to ULONG_MAX.
    EXPECT_EQ(1, project->FindIssueByClientIssueId(L"B-2", position));
    EXPECT_EQ(0u, position);
    EXPECT_EQ(1, project->FindIssueByClientIssueId(L"a-1", position));
    EXPECT_EQ(2u, position);
    EXPECT_EQ(2, project->FindIssueByClientIssueId(L"HIDDEN-9", position));
    EXPECT_EQ(ULONG_MAX, position);
    EXPECT_EQ(0, project->FindIssueByClientIssueId(L"c-3", position));
    EXPECT_EQ(ULONG_MAX, position);

    unsigned place = 99;
    // On a miss, the internal search gives the place in the sorted id index: "a-0" goes before
    // "a-1" (0), and "c" goes after "b-2" (2).
    EXPECT_FALSE(project->FindIssueIndexForClientIssueIdInternal(L"a-0", place));
    EXPECT_EQ(0u, place);
    EXPECT_FALSE(project->FindIssueIndexForClientIssueIdInternal(L"c", place));
    EXPECT_EQ(2u, place);
    // This form gives the storage position on a hit (2) and matches the text as given: the
    // lower-case form is found, but the upper-case form as set is not.
    EXPECT_TRUE(project->FindIssueIndexForClientIssueId(L"a-1", place));
    EXPECT_EQ(2u, place);
    EXPECT_FALSE(project->FindIssueIndexForClientIssueId(L"A-1", place));
    EXPECT_TRUE(project->AddIssueIndexForClientIssueIds(1));
}

TEST_F(KV_ProjectIssues, PositionListsFollowARemoval)
{
    struct Case
    {
        std::vector<uint32_t> before;
        unsigned removed;
        std::vector<uint32_t> after;
    };
    // Trace of the first case: position 2 is dropped, and the larger positions 3 and 5 become 2
    // and 4. A removed position not in the list, 9, changes nothing.
    const Case cases[] = {
        {{3, 0, 5, 2}, 2, {2, 0, 4}},
        {{3, 0, 5, 2}, 9, {3, 0, 5, 2}},
        {{0}, 0, {}},
        {{}, 0, {}},
    };
    Open(KV_OperatingMode::OfflineFile);
    for (const Case& c : cases)
    {
        std::vector<uint32_t> list = c.before;
        project->UpdateOrderedIndices(list, c.removed);
        EXPECT_EQ(c.after, list);

        std::vector<unsigned> array(c.before.begin(), c.before.end());
        unsigned count = static_cast<unsigned>(array.size());
        // ReworkIndices does the same on a raw array and writes the shortened length back through
        // count.
        project->ReworkIndices(count, array.data(), c.removed);
        EXPECT_EQ(c.after, std::vector<uint32_t>(array.begin(), array.begin() + count));
    }
}

TEST_F(KV_ProjectIssues, ResortAfterAGuidChange)
{
    Open(KV_OperatingMode::OfflineFile);
    for (int n : {2, 4, 6})
        project->CreateIssue(Guid(n));
    // The GUID-order position must be found before the GUID changes, because the order entry is
    // located by the old GUID.
    unsigned orderPosition = 0;
    ASSERT_TRUE(project->FindIssueOrderIndexInternal(Guid(2).c_str(), orderPosition));
    project->GetIssueByIndex(0)->SetGuid(Guid(9));
    // ResortIssue moves that entry to the new GUID's place, so the issue is found under Guid(9)
    // and no longer under Guid(2).
    project->ResortIssue(orderPosition);
    EXPECT_EQ(0u, project->GetIssueIndexByGuid(Guid(9)));
    EXPECT_FALSE(project->HasIssue(Guid(2)));
    ExpectIndicesConsistent();

    // A GUID another issue holds is refused, and the index still lists every issue.
    TestIssue* clash = Add(Guid(1));
    ASSERT_TRUE(project->FindIssueOrderIndexInternal(Guid(1).c_str(), orderPosition));
    // ForceGuid gives the new issue a GUID that another issue holds; ResortIssue refuses it but
    // keeps all four issues in the order.
    clash->ForceGuid(Guid(4));
    EXPECT_EQ(KV_ErrorCode::GuidAlreadyPresent, CodeOf([&] { project->ResortIssue(orderPosition); }));
    EXPECT_EQ(4u, project->GuidOrder().size());
    // Four order entries make position 4 out of range.
    EXPECT_EQ(KV_ErrorCode::OutOfRange, CodeOf([&] { project->ResortIssue(4); }));
}

TEST_F(KV_ProjectIssues, RemovalRules)
{
    Open(KV_OperatingMode::Online);
    TestIssue* published = Add();
    TestIssue* publishing = Add();
    TestIssue* locked = Add();
    published->SetPublished(true);
    publishing->SetPublishing(true);
    locked->Deny(KV_Operation::IssueRemove);

    // Published and locked issues cannot be removed. CanRemoveIssueByIndex allows the issue being
    // published, which only RemoveIssueByIndex refuses.
    EXPECT_FALSE(project->CanRemoveIssueByIndex(0));
    EXPECT_TRUE(project->CanRemoveIssueByIndex(1));
    EXPECT_FALSE(project->CanRemoveIssueByIndex(2));
    // Positions past the end throw from both calls.
    EXPECT_EQ(KV_ErrorCode::OutOfRange, CodeOf([&] { project->CanRemoveIssueByIndex(3); }));
    EXPECT_EQ(KV_ErrorCode::OutOfRange, CodeOf([&] { project->RemoveIssueByIndex(3); }));

    std::wstring message;
    EXPECT_EQ(KV_ErrorCode::OperationDenied, CodeOf([&] { project->RemoveIssueByIndex(0); }, &message));
    EXPECT_TRUE(Contains(message, ERROR_MSG_OperationDeniedPublishedIssue));
    EXPECT_EQ(KV_ErrorCode::OperationDenied, CodeOf([&] { project->RemoveIssueByIndex(2); }, &message));
    EXPECT_TRUE(Contains(message, ERROR_MSG_OperationDenied));
    // An issue the worker thread is still sending stays.
    EXPECT_EQ(KV_ErrorCode::OperationDenied, CodeOf([&] { project->RemoveIssueByIndex(1); }, &message));
    EXPECT_TRUE(Contains(message, ERROR_MSG_PublishActive));
    EXPECT_EQ(3u, project->GetNumberOfIssues());

    publishing->SetPublishing(false);
    project->RemoveIssueByIndex(1);
    EXPECT_EQ(2u, project->GetNumberOfIssues());
    // Removing position 1 shifts the locked issue into that position.
    EXPECT_EQ(locked, project->GetIssueByIndex(1));

    std::vector<KV_Issue*> loose{new TestIssue(project.get(), L"", false), new TestIssue(project.get(), L"", false)};
    // ClearIssues empties the vector it is given and leaves the project's issues as they were.
    project->ClearIssues(loose);
    EXPECT_TRUE(loose.empty());
    EXPECT_EQ(2u, project->GetNumberOfIssues());
}

TEST_F(KV_ProjectIssues, ProjectMessages)
{
    Open(KV_OperatingMode::OfflineFile);
    EXPECT_FALSE(project->HasActiveError());
    EXPECT_EQ(NONE, project->GetActiveErrorIndex());
    // With no message, GetActiveError throws NotSet.
    EXPECT_EQ(KV_ErrorCode::NotSet, CodeOf([&] { project->GetActiveError(); }));
    EXPECT_FALSE(project->HasError());

    // One info message, then two errors; deactivating the info message does not change the active
    // error.
    project->AddMessage(L"first");
    project->AddError(MessageConnectionProblem, ERROR_MSG_ConnectionProblem);
    project->AddError(MessageAccessDenied, ERROR_MSG_Authentication);
    project->GetMessageByIndex(0)->Deactivate();
    EXPECT_EQ(MessageInfo, project->GetMessageByIndex(0)->GetCode());
    // The active error is the last active error message: 2, then 1 once message 2 is deactivated.
    EXPECT_EQ(2u, project->GetActiveErrorIndex());
    EXPECT_EQ(MessageAccessDenied, project->GetActiveError()->GetCode());
    project->GetMessageByIndex(2)->Deactivate();
    EXPECT_EQ(1u, project->GetActiveErrorIndex());
    EXPECT_EQ(KV_ErrorCode::OutOfRange, CodeOf([&] { project->GetMessageByIndex(3); }));

    // ClearErrors keeps all three messages but deactivates the errors.
    project->ClearErrors();
    EXPECT_EQ(3u, project->GetNumberOfMessages());
    EXPECT_FALSE(project->HasActiveError());
}

TEST_F(KV_ProjectIssues, PublishingNeedsAServerProject)
{
    Open(KV_OperatingMode::OfflineFile);
    project->CreateIssue()->SetTitle(L"Changed");
    std::wstring message;
    // A file project refuses publishing even when all issues are included.
    EXPECT_EQ(KV_ErrorCode::OperationDenied, CodeOf([&] { project->Publish(true); }, &message));
    EXPECT_TRUE(Contains(message, ERROR_MSG_OperationDenied));
}

TEST_F(KV_ProjectIssues, PublishingWithNothingToSend)
{
    Open(KV_OperatingMode::Online);
    project->CreateIssue()->IncludeInPublish(true); // marked, but without changes
    project->AddError(MessageGeneralError, L"old");
    // A marked issue without changes is not sent. The run succeeds with phase 2 and zero counts,
    // and the old project error is cleared.
    EXPECT_TRUE(project->Publish());
    EXPECT_TRUE(project->sent.empty());
    EXPECT_EQ((Progress{2, 0, 0, 0}), ProgressOf(*project));
    EXPECT_FALSE(project->HasActiveError());
}

TEST_F(KV_ProjectIssues, UnsendableIssuesStopAtTheFirstConnectionProblem)
{
    // The plain project: no connection here can send an issue.
    manager.SetMode(KV_OperatingMode::Online);
    rapidjson::Document document;
    document.Parse(R"({"project_id":"p-1","name":"Server project"})");
    KV_Project plain(&manager, document, L"AC");
    plain.SetActiveUser(AUTHOR);
    plain.SetActive();
    for (int i = 0; i < 3; ++i)
    {
        KV_Issue* issue = plain.CreateIssue();
        issue->SetTitle(L"Changed " + std::to_wstring(i));
        issue->IncludeInPublish(true);
    }
    // The first issue fails with a connection problem and the other two receive the same error, so
    // errors counts all three and the project holds one message.
    EXPECT_FALSE(plain.Publish());
    ASSERT_EQ(1u, plain.GetNumberOfMessages());
    EXPECT_EQ(MessageConnectionProblem, plain.GetActiveError()->GetCode());
    EXPECT_EQ(ERROR_MSG_ConnectionProblem, plain.GetActiveError()->GetText());
    for (unsigned i = 0; i < 3; ++i)
    {
        KV_Issue* issue = plain.GetIssueByIndex(i);
        ASSERT_TRUE(issue->HasActiveError());
        EXPECT_EQ(MessageConnectionProblem, issue->GetActiveError()->GetCode());
        EXPECT_TRUE(issue->HasChanges()); // nothing was sent, nothing is lost
    }
    Progress progress{};
    plain.GetProgress(progress.phase, progress.step, progress.total, progress.errors);
    EXPECT_EQ((Progress{2, 3, 3, 3}), progress);
}

TEST_F(KV_ProjectIssues, PublishingGoesOnAfterIssueErrorsAndStopsOnAccessDenied)
{
    Open(KV_OperatingMode::Online);
    std::vector<KV_Issue*> issues;
    for (int i = 0; i < 6; ++i)
    {
        KV_Issue* issue = project->CreateIssue();
        issue->SetTitle(L"Changed " + std::to_wstring(i));
        // Issue 2 is changed but not marked, so only Publish(true) sends it.
        issue->IncludeInPublish(i != 2);
        issues.push_back(issue);
    }
    project->CreateIssue()->IncludeInPublish(true); // no changes: never sent
    project->outcomes[issues[0]] = KV_ErrorCode::IssueModified;  // newer data on the server: go on
    project->outcomes[issues[3]] = KV_ErrorCode::Authentication; // access denied: stop
    issues[1]->AddError(MessageIssueModified, L"from before");

    EXPECT_FALSE(project->Publish());
    // Trace: issue 0 fails on newer server data and the run goes on; issue 1 succeeds; issue 2 is
    // skipped; issue 3 is denied access and the run stops.
    EXPECT_EQ((std::vector<const KV_Issue*>{issues[0], issues[1], issues[3]}), project->sent);
    EXPECT_EQ(MessageIssueModified, issues[0]->GetActiveError()->GetCode());
    EXPECT_FALSE(issues[1]->HasActiveError());
    EXPECT_FALSE(issues[2]->HasActiveError());
    EXPECT_EQ(MessageAccessDenied, issues[3]->GetActiveError()->GetCode());
    // Issues 4 and 5 are not sent but receive the access-denied error.
    EXPECT_EQ(MessageAccessDenied, issues[4]->GetActiveError()->GetCode());
    EXPECT_EQ(ERROR_MSG_Authentication, issues[5]->GetActiveError()->GetText());
    ASSERT_EQ(1u, project->GetNumberOfMessages());
    EXPECT_EQ(MessageAccessDenied, project->GetActiveError()->GetCode());
    // Five marked changed issues make step and total 5; the errors are issues 0, 3, 4 and 5.
    EXPECT_EQ((Progress{2, 5, 5, 4}), ProgressOf(*project));

    // All: the unmarked changed issue too.
    project->sent.clear();
    project->outcomes.clear();
    // The six changed issues are sent, the unchanged seventh is not, and no error remains.
    EXPECT_TRUE(project->Publish(true));
    EXPECT_EQ(6u, project->sent.size());
    EXPECT_FALSE(project->HasActiveError());
    EXPECT_EQ((Progress{2, 6, 6, 0}), ProgressOf(*project));
}

TEST_F(KV_ProjectIssues, PublishingEndsWhenAnIssueRefuses)
{
    // The plain project's sending asks the issue first: one that is already being
    // published ends the whole run.
    manager.SetMode(KV_OperatingMode::Online);
    rapidjson::Document document;
    document.Parse(R"({"project_id":"p-1","name":"Server project"})");
    KV_Project plain(&manager, document, L"AC");
    plain.SetActiveUser(AUTHOR);
    plain.SetActive();
    auto* busy = new TestIssue(&plain, L"", false);
    plain.AddIssue(busy);
    plain.CreateIssue()->SetTitle(L"Changed too");
    busy->SetTitle(L"Changed");
    busy->SetPublishing(true);
    std::wstring message;
    // The busy issue at position 0 ends the run with PublishActive before the second issue is
    // sent.
    EXPECT_EQ(KV_ErrorCode::OperationDenied, CodeOf([&] { plain.Publish(true); }, &message));
    EXPECT_TRUE(Contains(message, ERROR_MSG_PublishActive));
    Progress progress{};
    plain.GetProgress(progress.phase, progress.step, progress.total, progress.errors);
    // Phase 1, step 1 of a total of 2: the run ended on the first issue.
    EXPECT_EQ((Progress{1, 1, 2, 0}), progress);
    EXPECT_FALSE(plain.GetIssueByIndex(1)->HasActiveError());
    busy->SetPublishing(false);

    Open(KV_OperatingMode::Online);
    project->CreateIssue()->SetTitle(L"Changed");
    project->DropRight(KV_Operation::ProjectPublish);
    // Without the publish right, Publish(true) is refused and nothing is sent.
    EXPECT_EQ(KV_ErrorCode::OperationDenied, CodeOf([&] { project->Publish(true); }));
    EXPECT_TRUE(project->sent.empty());
}

TEST_F(KV_ProjectIssues, ProjectPublish)
{
    Open(KV_OperatingMode::Online);
    KV_Issue* issue = project->CreateIssue();
    issue->SetTitle(L"Changed");
    // With true, PublishProject returns false and sends nothing; with false, it sends the changed
    // issue.
    EXPECT_FALSE(project->PublishProject(true));
    EXPECT_TRUE(project->sent.empty());
    EXPECT_TRUE(project->PublishProject(false));
    EXPECT_EQ(1u, project->sent.size());
}

// The offline work of a user from the first call on: a file project, its active copy,
// issues created, numbered, edited, removed, with their messages and publish state.
TEST(KV_ProjectIssuesFlow, OfflineFileProjectFromTheProjectManager)
{
    // A new process-wide manager, deleted through DeleteInstance at the end of the test.
    KV_ProjectManager* manager = test_support::FreshProcessWideManager();
    manager->SetActiveUser(L"Local User", L"", L"secret", L"local@example.com", L"");
    // CreateFileProject returns the listing position, and selecting it makes an active copy
    // separate from the listed project.
    const unsigned listed = manager->CreateFileProject();
    manager->SelectProjectByIndex(listed);
    auto* project = dynamic_cast<KV_Project*>(manager->GetActiveProject());
    ASSERT_NE(nullptr, project);
    ASSERT_NE(manager->GetProjectByIndex(listed), project);

    KV_Issue* first = project->CreateIssue();
    KV_Issue* second = project->CreateIssue();
    KV_Issue* third = project->CreateIssue();
    EXPECT_EQ((std::vector<int64_t>{1, 2, 3}),
              (std::vector<int64_t>{first->GetIndex(), second->GetIndex(), third->GetIndex()}));
    // Issues go into the active copy only; the listed project stays empty.
    EXPECT_EQ(0u, manager->GetProjectByIndex(listed)->GetNumberOfIssues());

    // Spaces around the title are trimmed and inner runs collapse to one.
    second->SetTitle(L"  Door   too narrow ");
    second->SetStatus(1);
    EXPECT_EQ(L"Door too narrow", second->GetTitle());
    EXPECT_TRUE(second->HasChanges());
    // The modifier is the active user set above.
    EXPECT_EQ(L"local@example.com", second->GetModifier()->GetEmail());
    // A file project numbers and saves but neither publishes nor knows client issue ids.
    EXPECT_TRUE(second->IsOperationAllowed(KV_Operation::IssueSave, nullptr));
    EXPECT_EQ(KV_ErrorCode::OperationDenied, CodeOf([&] { second->SetClientIssueId(L"x"); }));
    EXPECT_EQ(KV_ErrorCode::OperationDenied, CodeOf([&] { second->TryOperationAllowed(KV_Operation::IssuePublish); }));

    second->AddError(MessageIssueDataError, ERROR_MSG_ProcessingIssueData);
    EXPECT_TRUE(second->HasActiveError());
    second->ClearErrors();
    EXPECT_FALSE(second->HasActiveError());
    EXPECT_FALSE(second->IsPublishActive());
    // With no publish running, waiting returns within the bounded time.
    test_support::ReturnsInTime([&] { second->WaitForPublishToFinish(); });

    // Removing number 3, the largest, lowers the maximum to 2, and the next issue takes 3 again.
    project->RemoveIssueByIndex(2);
    EXPECT_EQ(2, project->GetMaxIssueIndex());
    EXPECT_EQ(3, project->CreateIssue()->GetIndex());
    EXPECT_EQ(1u, project->GetIssueIndexByGuid(second->GetGuid()));

    KV_ProjectManager::DeleteInstance();
}

} // namespace

} // namespace test_KV_ProjectIssues
