// Archives that stress the look-ups made while loading (many authors, labels,
// priorities, comments and viewpoints, shared GUIDs) load with the same result
// as small ones; and the indices behind those look-ups follow every add,
// removal and rename of the model. Speed is the benchmark's business.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <boost/filesystem.hpp>
#include <zip.h>

#include "KV_Comment.h"
#include "KV_Enumeration.h"
#include "KV_Exception.h"
#include "KV_Issue.h"
#include "KV_Project.h"
#include "KV_ProjectManager.h"
#include "KV_SnapShot.h"
#include "KV_User.h"
#include "KV_ViewPoint.h"
#include "StringConversions.h"
#include "support/TestManager.h"

namespace test_BcfLinearLoad {

namespace {

using namespace Korvalith_internal;
namespace fs = boost::filesystem;

std::wstring W(const std::string& text) { return VARZO::StringConversions::StringToWstring(text); }

// Large enough that a look-up which scans every earlier entry would show, yet every expected count
// below is worked out from this value.
constexpr int kMany = 2000;

// A GUID whose last twelve digits count.
std::string Guid(int number, char kind = 'a')
{
    // Holds 36 characters plus the terminator. The kind letter and seven zeros form the first
    // group, and %012d zero-pads the number. For example, Guid(42, 'c') gives
    // "c0000000-0000-4000-8000-000000000042".
    char text[37];
    std::snprintf(text, sizeof text, "%c0000000-0000-4000-8000-%012d", kind, number);
    return text;
}

const std::string kVersion21 = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                               "<Version VersionId=\"2.1\"><DetailedVersion>2.1</DetailedVersion></Version>";

// The topic's GUID comes from the first argument. topicExtra is raw XML placed after Title, such
// as labels or a priority, and rest follows the Topic inside Markup, such as comments and
// viewpoint entries.
std::string Markup(const std::string& topic, const std::string& topicExtra, const std::string& rest)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Markup><Topic Guid=\"" + topic +
           "\" TopicType=\"Issue\" TopicStatus=\"Open\"><Title>t</Title>" + topicExtra +
           "<CreationDate>2020-01-02T03:04:05+00:00</CreationDate>"
           "<CreationAuthor>someone@example.com</CreationAuthor></Topic>" +
           rest + "</Markup>";
}

// The viewpoint reference is left out when no GUID is given. When one is given, the comment points
// at that viewpoint by GUID.
std::string Comment(const std::string& guid, const std::string& author, const std::string& viewPoint = "")
{
    return "<Comment Guid=\"" + guid + "\"><Date>2020-01-03T00:00:00+00:00</Date><Author>" + author +
           "</Author><Comment>c</Comment>" + (viewPoint.empty() ? "" : "<Viewpoint Guid=\"" + viewPoint + "\"/>") +
           "</Comment>";
}

std::string ViewPointEntry(const std::string& guid, const std::string& file)
{
    return "<Viewpoints Guid=\"" + guid + "\"><Viewpoint>" + file + "</Viewpoint></Viewpoints>";
}

// One shared, minimal viewpoint file body, reused for every .bcfv entry in these archives.
const std::string kViewPointFile = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                   "<VisualizationInfo><Components/></VisualizationInfo>";

using Entries = std::vector<std::pair<std::string, std::string>>;

// ZIP_TRUNCATE replaces any earlier archive at the path. Each buffer source is not freed by
// libzip, and the entries are read only at zip_close, so the caller's strings must outlive this
// call.
void MakeArchive(const fs::path& path, const Entries& entries)
{
    int code = 0;
    zip_t* archive = zip_open(path.string().c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    ASSERT_NE(archive, nullptr);
    for (const auto& entry : entries)
    {
        zip_source_t* source = zip_source_buffer(archive, entry.second.data(), entry.second.size(), 0);
        // The names are flagged as UTF-8. A failed add is reported with the entry's name so that
        // the failing entry can be identified.
        ASSERT_GE(zip_file_add(archive, entry.first.c_str(), source, ZIP_FL_ENC_UTF_8), 0) << entry.first;
    }
    ASSERT_EQ(zip_close(archive), 0);
}

class BcfLinearLoadTest : public ::testing::Test
{
protected:
    // Each test gets a fresh process-wide manager with an active user and a selected file project,
    // along with its own uniquely named scratch folder.
    void SetUp() override
    {
        manager = test_support::FreshProcessWideManager();
        manager->SetActiveUser(L"Local User", L"", L"secret", L"local@example.com", L"");
        manager->SelectProjectByIndex(manager->CreateFileProject());
        // The active project is cast to the concrete class because the tests call look-ups that
        // only KV_Project offers, such as FindCommentInternal.
        project = dynamic_cast<KV_Project*>(manager->GetActiveProject());
        ASSERT_NE(project, nullptr);
        work = fs::temp_directory_path() / fs::unique_path("bcf-linear-%%%%-%%%%-%%%%");
        fs::create_directories(work);
    }
    void TearDown() override
    {
        // The manager instance is deleted before the folder is removed, so nothing still refers to
        // the scratch files when they go.
        KV_ProjectManager::DeleteInstance();
        fs::remove_all(work);
    }

    void Load(const Entries& entries)
    {
        // Every load in one test reuses this path. MakeArchive truncates the file, so only the
        // latest archive is read.
        const fs::path archive = work / "hostile.bcf";
        MakeArchive(archive, entries);
        project->Load(W(archive.string()));
    }

    // Finds the topic with a linear scan by GUID. A missing topic records a non-fatal failure and
    // returns nullptr, so callers must assert before using the result.
    KV_Issue* Topic(const std::string& guid)
    {
        for (unsigned i = 0; i < project->GetNumberOfIssues(); ++i)
            if (project->GetIssueByIndex(i)->GetGuid() == W(guid))
                return project->GetIssueByIndex(i);
        ADD_FAILURE() << "no topic " << guid;
        return nullptr;
    }

    KV_ProjectManager* manager = nullptr;
    KV_Project* project = nullptr;
    fs::path work;
};

TEST_F(BcfLinearLoadTest, ManyAuthorsBecomeOneUserEach)
{
    // Every author twice, the second time in other letter case and spacing.
    std::string comments;
    for (int i = 0; i < kMany; ++i)
        comments += Comment(Guid(i, 'c'), "author" + std::to_string(i) + "@example.com");
    // Repeats every 97th author with upper case and surrounding spaces, which is 21 authors (0,
    // 97, ..., 1940). These have to resolve to the users already made.
    for (int i = 0; i < kMany; i += 97)
        comments += Comment(Guid(i, 'd'), "  AUTHOR" + std::to_string(i) + "@Example.com ");
    Load({{"bcf.version", kVersion21}, {Guid(1) + "/markup.bcf", Markup(Guid(1), "", comments)}});

    KV_Issue* issue = Topic(Guid(1));
    ASSERT_NE(issue, nullptr);
    const unsigned count = issue->GetNumberOfComments();
    // 2000 first comments plus (2000 + 96) / 97 = 21 repeats gives 2021 comments.
    ASSERT_EQ(static_cast<unsigned>(kMany + (kMany + 96) / 97), count);
    std::set<KV_User*> authors;
    for (unsigned i = 0; i < count; ++i)
        authors.insert(issue->GetCommentByIndex(i)->GetCreator());
    // There are 2000 distinct creator pointers across 2021 comments, so each repeat was matched to
    // an existing user instead of creating a new one.
    EXPECT_EQ(static_cast<std::size_t>(kMany), authors.size());
    // All three numbers are multiples of 97 below 2000, so each of these authors has both a first
    // comment and a repeated one.
    for (int i : {0, 97, 1940})
    {
        KV_User* user = project->GetUserByEmail(W("Author" + std::to_string(i) + "@example.com"));
        ASSERT_NE(user, nullptr) << i;
        unsigned first = 0;
        unsigned repeated = 0;
        ASSERT_TRUE(issue->FindComment(W(Guid(i, 'c')), first));
        ASSERT_TRUE(issue->FindComment(W(Guid(i, 'd')), repeated));
        EXPECT_EQ(user, issue->GetCommentByIndex(first)->GetCreator()) << i;
        EXPECT_EQ(user, issue->GetCommentByIndex(repeated)->GetCreator()) << i;
    }
}

TEST_F(BcfLinearLoadTest, ManyLabelsAndPrioritiesKeepOneEntryPerText)
{
    std::string labels;
    for (int i = 0; i < kMany; ++i)
        labels += "<Labels>Label " + std::to_string(i) + "</Labels>";
    // Appends case variants of two existing labels. They must not add entries, so the count of
    // distinct label indices stays at 2000.
    labels += "<Labels>LABEL 7</Labels><Labels>label 1999</Labels>"; // the same labels again
    Entries entries = {{"bcf.version", kVersion21}, {Guid(0) + "/markup.bcf", Markup(Guid(0), labels, "")}};
    for (int i = 1; i <= kMany; ++i)
    {
        // Odd i gives "P" and even i gives "p", with number i / 2. So topics 2 and 3 get "p1" and
        // "P1", and topics 1000 and 1001 get "p500" and "P500".
        const std::string priority = "<Priority>" + std::string(i % 2 ? "P" : "p") + std::to_string(i / 2) + "</Priority>";
        entries.push_back({Guid(i) + "/markup.bcf", Markup(Guid(i), priority, "")});
    }
    Load(entries);

    KV_Issue* labelled = Topic(Guid(0));
    ASSERT_NE(labelled, nullptr);
    std::set<unsigned> distinct;
    for (unsigned i = 0; i < labelled->GetNumberOfLabels(); ++i)
        distinct.insert(labelled->GetLabelByIndex(i));
    EXPECT_EQ(static_cast<std::size_t>(kMany), distinct.size());
    // The entry keeps the spelling it was first read with, not the later "LABEL 7".
    EXPECT_EQ(L"Label 7", project->GetIssueLabelLabelByIndex(project->GetIssueLabelIndex(L"label 7")));
    EXPECT_EQ(project->GetIssueLabelIndex(L"Label 1999"), project->GetIssueLabelIndex(L"LABEL 1999"));

    // Priorities "P<n>" and "p<n>" are one entry: labels compare without case.
    for (int i : {2, 3, 1000, 1001})
        EXPECT_EQ(Topic(Guid(i))->GetPriority(), Topic(Guid(i + 1 - 2 * (i % 2)))->GetPriority()) << i;
    // Topic 2 has "p1" and topic 4 has "p2": different texts must stay different entries.
    EXPECT_NE(Topic(Guid(2))->GetPriority(), Topic(Guid(4))->GetPriority());
    EXPECT_EQ(project->GetIssuePriorityIndex(L"P500"), Topic(Guid(1000))->GetPriority());
}

TEST_F(BcfLinearLoadTest, SharedCommentGuidsGetFreshOnesExceptTheFirst)
{
    // One topic with many comments of one GUID; a second topic repeats it too.
    std::string shared;
    // All 2000 comments in the first topic share one GUID, and the second topic repeats that GUID
    // once more.
    for (int i = 0; i < kMany; ++i)
        shared += Comment(Guid(5, 'c'), "someone@example.com");
    Load({{"bcf.version", kVersion21},
          {Guid(1) + "/markup.bcf", Markup(Guid(1), "", shared)},
          {Guid(2) + "/markup.bcf", Markup(Guid(2), "", Comment(Guid(5, 'c'), "other@example.com") +
                                                            Comment(Guid(6, 'c'), "other@example.com"))}});

    std::set<std::wstring> guids;
    unsigned keptShared = 0;
    unsigned total = 0;
    for (const std::string& topic : {Guid(1), Guid(2)})
    {
        KV_Issue* issue = Topic(topic);
        ASSERT_NE(issue, nullptr);
        for (unsigned i = 0; i < issue->GetNumberOfComments(); ++i, ++total)
        {
            const std::wstring guid = issue->GetCommentByIndex(i)->GetGuid();
            guids.insert(guid);
            keptShared += guid == W(Guid(5, 'c')) ? 1 : 0;
            unsigned found = 0;
            // Every renamed comment must be found by its new GUID at its own position, which shows
            // the index was updated for each rename during the load.
            ASSERT_TRUE(issue->FindComment(guid, found));
            EXPECT_EQ(i, found);
        }
    }
    // 2000 comments in the first topic plus two in the second makes 2002. Every one keeps its
    // comment even where its GUID is replaced.
    EXPECT_EQ(static_cast<unsigned>(kMany + 2), total);
    EXPECT_EQ(total, guids.size()) << "every comment has a GUID of its own";
    // Exactly one comment across both topics keeps the shared GUID.
    EXPECT_EQ(1u, keptShared);
    unsigned issuePosition = 0;
    unsigned commentPosition = 0;
    // The project-wide look-up must place the unshared GUID in the second topic.
    ASSERT_TRUE(project->FindCommentInternal(W(Guid(6, 'c')), issuePosition, commentPosition));
    EXPECT_EQ(W(Guid(2)), project->GetIssueByIndex(issuePosition)->GetGuid());
}

TEST_F(BcfLinearLoadTest, ManyViewpointsOfOneTopicAndManyOneViewpointTopics)
{
    // One topic: many viewpoint entries, each with a file of its own (a file is
    // used once per topic), one GUID named twice, every fourth referenced by a comment.
    std::string rest;
    // Comments for every fourth viewpoint, written before the viewpoint entries that they
    // reference.
    for (int i = 0; i < kMany; i += 4)
        rest += Comment(Guid(i, 'c'), "someone@example.com", Guid(i, 'b'));
    for (int i = 0; i < kMany; ++i)
        rest += ViewPointEntry(Guid(i, 'b'), "v" + std::to_string(i) + ".bcfv");
    // A second entry with the GUID of entry 3 but a file of its own. It does not become a
    // viewpoint, so the topic holds 2000 viewpoints.
    rest += ViewPointEntry(Guid(3, 'b'), "again.bcfv");
    Entries entries = {{"bcf.version", kVersion21}, {Guid(0) + "/markup.bcf", Markup(Guid(0), "", rest)}};
    for (int i = 0; i < kMany; ++i)
        entries.push_back({Guid(0) + "/v" + std::to_string(i) + ".bcfv", kViewPointFile});
    entries.push_back({Guid(0) + "/again.bcfv", kViewPointFile});
    // And many topics of one viewpoint each.
    for (int t = 1; t <= kMany / 4; ++t)
    {
        entries.push_back({Guid(t) + "/markup.bcf",
                           Markup(Guid(t), "", ViewPointEntry(Guid(t, 'e'), "viewpoint.bcfv"))});
        entries.push_back({Guid(t) + "/viewpoint.bcfv", kViewPointFile});
    }
    Load(entries);

    KV_Issue* many = Topic(Guid(0));
    ASSERT_NE(many, nullptr);
    ASSERT_EQ(static_cast<unsigned>(kMany), many->GetNumberOfViewPoints());
    // All are multiples of 4 and so have a referencing comment. Each viewpoint must sit at the
    // position of its entry and have its snapshot tied to its GUID.
    for (int i : {0, 4, 1236, kMany - 4})
    {
        unsigned position = 0;
        ASSERT_TRUE(many->FindViewPoint(W(Guid(i, 'b')), position)) << i;
        EXPECT_EQ(static_cast<unsigned>(i), position);
        KV_ViewPoint* viewPoint = many->GetViewPointByIndex(position);
        EXPECT_EQ(viewPoint->GetGuid(), viewPoint->GetSnapShot()->GetViewPointGuid());
        unsigned comment = 0;
        ASSERT_TRUE(many->FindComment(W(Guid(i, 'c')), comment));
        EXPECT_EQ(viewPoint, many->GetCommentByIndex(comment)->GetViewPoint()) << i;
    }
    // One topic with many viewpoints plus 2000 / 4 = 500 topics with one viewpoint each gives 501
    // issues.
    EXPECT_EQ(static_cast<unsigned>(kMany / 4 + 1), project->GetNumberOfIssues());
    for (int t : {1, kMany / 4})
    {
        unsigned issuePosition = 0;
        unsigned viewPointPosition = 0;
        ASSERT_TRUE(project->FindViewPointInternal(W(Guid(t, 'e')), issuePosition, viewPointPosition)) << t;
        EXPECT_EQ(W(Guid(t)), project->GetIssueByIndex(issuePosition)->GetGuid());
        EXPECT_EQ(0u, viewPointPosition);
    }
}

// ------------------------------------------------------------------ the indices follow the model

TEST_F(BcfLinearLoadTest, CommentIndexFollowsCreateRemoveAndRename)
{
    KV_Issue* first = project->CreateFileIssue(W(Guid(1)));
    KV_Issue* second = project->CreateFileIssue(W(Guid(2)));
    for (int i = 0; i < 4; ++i)
        first->CreateComment(W(Guid(i, 'c')));

    // Removing c1 from c0..c3 shifts c2 and c3 down one place, so c3 is now at position 2.
    first->RemoveCommentByIndex(1); // positions behind it move up
    unsigned position = 0;
    EXPECT_FALSE(first->FindComment(W(Guid(1, 'c')), position));
    ASSERT_TRUE(first->FindComment(W(Guid(3, 'c')), position));
    EXPECT_EQ(2u, position);

    // Renaming c0 to c9 must drop the old GUID from the index and map the new one to the same
    // position.
    first->GetCommentByIndex(0)->SetGuid(W(Guid(9, 'c')));
    EXPECT_FALSE(first->FindComment(W(Guid(0, 'c')), position));
    ASSERT_TRUE(first->FindComment(W(Guid(9, 'c')), position));
    EXPECT_EQ(0u, position);

    // Project-wide: a GUID another issue holds is refused; one given up is free again.
    const auto code = [&](const std::string& guid) {
        try
        {
            second->CreateComment(W(guid));
        }
        catch (const KV_Exception& e)
        {
            return e.GetErrorCode();
        }
        return KV_ErrorCode::None;
    };
    EXPECT_EQ(KV_ErrorCode::GuidAlreadyPresent, code(Guid(9, 'c')));
    // This creation succeeds and gives c0 to the second issue. That is why the later attempt at c0
    // is refused, so the order of these checks matters.
    EXPECT_EQ(KV_ErrorCode::None, code(Guid(0, 'c'))) << "renamed away";
    EXPECT_EQ(KV_ErrorCode::None, code(Guid(1, 'c'))) << "removed";
    // c2 is still held by the first issue, so the project-wide check refuses it.
    EXPECT_EQ(KV_ErrorCode::GuidAlreadyPresent, code(Guid(2, 'c')));
    EXPECT_EQ(KV_ErrorCode::GuidAlreadyPresent, code(Guid(0, 'c'))) << "now held by the second issue";
}

TEST_F(BcfLinearLoadTest, ViewPointIndexFollowsRenameAndRemoval)
{
    KV_Issue* issue = project->CreateFileIssue(W(Guid(1)));
    // Creates viewpoints b0..b3 at positions 0..3.
    for (int i = 0; i < 4; ++i)
        issue->CreateViewPoint(W(Guid(i, 'b')));

    KV_ViewPoint* renamed = issue->GetViewPointByIndex(2);
    renamed->SetGuid(W(Guid(7, 'b')));
    unsigned position = 0;
    EXPECT_FALSE(issue->FindViewPoint(W(Guid(2, 'b')), position));
    ASSERT_TRUE(issue->FindViewPoint(W(Guid(7, 'b')), position));
    EXPECT_EQ(2u, position);
    // The snapshot reaches its viewpoint by GUID, so it must follow the rename.
    EXPECT_EQ(renamed, renamed->GetSnapShot()->GetViewPoint()) << "its snapshot is found by the new GUID";

    // Renamed to a GUID an earlier viewpoint has: the earlier one is found first.
    renamed->SetGuid(W(Guid(1, 'b')));
    ASSERT_TRUE(issue->FindViewPoint(W(Guid(1, 'b')), position));
    EXPECT_EQ(1u, position);
    // Renaming the later one away must leave the index pointing at the earlier one and not drop b1
    // entirely.
    renamed->SetGuid(W(Guid(8, 'b')));
    ASSERT_TRUE(issue->FindViewPoint(W(Guid(1, 'b')), position));
    EXPECT_EQ(1u, position);

    // Removing b1 at position 1 leaves b0, b8 and b3 at positions 0, 1 and 2.
    issue->RemoveViewPoint(W(Guid(1, 'b')));
    EXPECT_FALSE(issue->FindViewPoint(W(Guid(1, 'b')), position));
    ASSERT_TRUE(issue->FindViewPoint(W(Guid(8, 'b')), position));
    EXPECT_EQ(1u, position);
    ASSERT_TRUE(issue->FindViewPoint(W(Guid(3, 'b')), position));
    EXPECT_EQ(2u, position);
    EXPECT_EQ(issue->GetViewPointByIndex(2), issue->GetViewPointByIndex(2)->GetSnapShot()->GetViewPoint());
}

TEST_F(BcfLinearLoadTest, UserAndValueListLookupsFollowChangesOfTheirEntries)
{
    // Emails are matched after dropping surrounding spaces and ignoring case, so the padded
    // upper-case form returns the same user.
    KV_User* user = project->CheckAndCreateUser(L"first@example.com", false);
    EXPECT_EQ(user, project->CheckAndCreateUser(L"  FIRST@example.com ", false));
    user->SetEmail(L"moved@example.com");
    EXPECT_EQ(nullptr, project->GetUserByEmail(L"first@example.com"));
    EXPECT_EQ(user, project->GetUserByEmail(L"Moved@Example.com"));
    // After its email changes, the old address still resolves to the same user. Once the full name
    // is changed as well, the same call creates another user.
    EXPECT_EQ(user, project->CheckAndCreateUser(L"first@example.com", false)) << "the name stays";
    user->SetFullName(L"Renamed Person");
    KV_User* other = project->CheckAndCreateUser(L"first@example.com", false);
    EXPECT_NE(user, other);
    // Name look-up also ignores case and extra inner spaces.
    EXPECT_EQ(user, project->GetUserCombined(L"renamed  person"));

    const unsigned label = project->AddIssueLabel(KV_Enumeration::NO_VALUE, L"Structure", true);
    // A padded upper-case duplicate returns the existing index instead of adding one.
    EXPECT_EQ(label, project->AddIssueLabel(KV_Enumeration::NO_VALUE, L" STRUCTURE ", true));
    // After the rename, the old text is free again: adding "Structure" makes a new entry, and the
    // look-up finds that new one.
    project->GetIssueLabelByIndex(label)->SetLabel(L"Facade");
    EXPECT_EQ(label, project->GetIssueLabelIndex(L"facade"));
    const unsigned added = project->AddIssueLabel(KV_Enumeration::NO_VALUE, L"Structure", true);
    EXPECT_NE(label, added);
    EXPECT_EQ(added, project->GetIssueLabelIndex(L"structure"));

    // Removal moves the entries behind it up.
    const unsigned m1 = project->AddMilestone(101, L"M1", true);
    const unsigned m2 = project->AddMilestone(102, L"M2", true);
    project->RemoveMilestoneByIndex(m1);
    // Removing M1 shifts M2 down one place. Looking up the removed value throws rather than
    // returning a position.
    EXPECT_EQ(m2 - 1, project->GetMilestoneIndex(102u));
    EXPECT_THROW(project->GetMilestoneIndex(101u), KV_Exception);
}

} // namespace

} // namespace test_BcfLinearLoad
