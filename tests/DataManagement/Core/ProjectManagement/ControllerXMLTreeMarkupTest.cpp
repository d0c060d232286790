#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "BcfArchiveTestSupport.h"
#include "ControllerXMLTreeHelpers.h"
#include "ControllerXMLTreeTestSupport.h"
#include "ControllerXMLTreeTopicParts.h"
#include "KV_BimSnippet.h"
#include "KV_Comment.h"
#include "KV_ErrorMessages.h"
#include "KV_IfcFile.h"
#include "KV_TimeStamp.h"
#include "KV_User.h"
#include "KV_ViewPoint.h"

namespace test_ControllerXMLTreeMarkup {

using namespace Korvalith_internal;
using xml_test::BcfWorld;
using xml_test::Narrow;
using xml_test::Wide;

namespace {

// Fixed GUIDs in canonical form, so expected report lines and the links between comments,
// viewpoints and documents can be built from the same strings the markup holds.
const std::string VP1 = "11111111-1111-4111-8111-111111111111";
const std::string VP2 = "22222222-2222-4222-8222-222222222222";
const std::string VP3 = "33333333-3333-4333-8333-333333333333";
const std::string C1 = "c1c1c1c1-0000-4000-8000-000000000001";
const std::string C2 = "c2c2c2c2-0000-4000-8000-000000000002";
const std::string DOC = "d0d0d0d0-0000-4000-8000-000000000003";
const std::string RELATED = "e0e0e0e0-0000-4000-8000-000000000004";

// Replaces every occurrence of from. Each search resumes at at + to.size(), just past the inserted
// text, so Replace("TOPIC-TOPIC", "TOPIC", "x") gives "x-x".
std::string Replace(std::string text, const std::string& from, const std::string& to)
{
    // Resuming past the inserted text, rather than at at, keeps a replacement that itself contains
    // from from being matched again and looping without end.
    for (std::string::size_type at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// Fixture that builds topics inside one BcfWorld; its static helpers only assemble markup strings,
// and Topic() puts them on disk next to the issue that will read them.
class MarkupTest : public ::testing::Test
{
protected:
    // A topic folder whose markup holds these children of "Markup" ("TOPIC"
    // stands for the topic's GUID), beside the given files.
    KV_Issue* Topic(const std::string& children, const std::map<std::string, std::string>& files = {},
                    bool import = false)
    {
        // Both branches leave the issue registered in world.project, so GetIssueByIndex and the
        // project's user and label lists see it.
        KV_Issue* issue = nullptr;
        // The import branch builds the KV_Issue by hand and adds it to the project instead of
        // using FileIssue; AnImportSkipsSnippetsDocumentsAndRelatedTopics relies on this to get
        // the import behaviour of the reader.
        if (import)
        {
            issue = new KV_Issue(world.project.get(), L"", true);
            world.project->AddIssue(issue);
        }
        else
        {
            issue = world.FileIssue(L"");
        }
        // The folder is derived from the issue, so the issue has to exist before the markup is
        // written; swapping in the issue's own GUID for "TOPIC" makes the Topic element name the
        // issue being loaded.
        const std::string folder = BcfWorld::TopicFolder(issue);
        xml_test::WriteText(folder + "/markup.bcf",
                            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Markup>" +
                                Replace(children, "TOPIC", Narrow(issue->GetGuid())) + "</Markup>");
        // Extra files go into the same folder under names relative to it, e.g. {"viewpoint.bcfv",
        // VISUALIZATION} becomes <folder>/viewpoint.bcfv.
        for (const auto& file : files)
            xml_test::WriteText(folder + "/" + file.first, file.second);
        return issue;
    }

    // Guid is the literal placeholder "TOPIC"; it only becomes a real GUID when the string passes
    // through Topic() or an explicit Replace, as GivenPartsTheReaderReadsThemAndNotTheDisk does.
    static std::string TopicElement(const std::string& attributes, const std::string& children)
    {
        return "<Topic Guid=\"TOPIC\" " + attributes + ">" + children + "</Topic>";
    }

    static std::string Comment(const std::string& guid, const std::string& children)
    {
        return "<Comment Guid=\"" + guid + "\">" + children + "</Comment>";
    }

    // The Snapshot child is added only for a non-empty snapshot, so Viewpoints(VP2, "a.bcfv")
    // produces a Viewpoints entry with a Viewpoint file and nothing else.
    static std::string Viewpoints(const std::string& guid, const std::string& file, const std::string& snapshot = "")
    {
        return "<Viewpoints Guid=\"" + guid + "\"><Viewpoint>" + file + "</Viewpoint>" +
               (snapshot.empty() ? "" : "<Snapshot>" + snapshot + "</Snapshot>") + "</Viewpoints>";
    }

    // Returns only the reader's success flag; the details go to LoadIssuesHelper::parseMsg, which
    // the tests inspect afterwards.
    static bool Load(KV_Issue* issue) { return ControllerXMLTree::LoadIssueFromFile(issue); }

    std::wstring Label(unsigned index) { return world.project->GetIssueStatusLabelByIndex(index); }

    BcfWorld world;
};

// Smallest viewpoint content the tests accept; it gives a viewpoint file without any camera or
// component data.
const std::string VISUALIZATION = "<VisualizationInfo/>";

// ---------------------------------------------------------------- a complete topic

TEST_F(MarkupTest, ACompleteTopicIsReadWithEverythingItHolds)
{
    // One topic that holds every kind of section at once: a header file, topic fields, a BIM
    // snippet, a document, a related topic, two comments and two viewpoints, one of them with a
    // snapshot. Every file it names is also written.
    KV_Issue* issue = Topic(
        R"(<Header><File IfcProject="0M6o7Znnv7hxsbWgeu7oQq" isExternal="false"><Filename>Model.ifc</Filename>
             <Date>2014-10-27T16:27:27Z</Date><Reference>../Model.ifc</Reference></File></Header>)" +
            TopicElement(
                R"(TopicType="Issue" TopicStatus="Open")",
                R"(<ReferenceLink>https://example.com/1</ReferenceLink><ReferenceLink>https://example.com/2</ReferenceLink>
                   <Title>Wall too thin</Title><Priority>High</Priority><Index>7</Index>
                   <Labels>Structure</Labels><Labels>Architecture</Labels><Labels></Labels>
                   <CreationDate>2020-03-01T10:00:00Z</CreationDate><CreationAuthor>creator@example.com</CreationAuthor>
                   <ModifiedDate>2020-03-02T11:00:00+01:00</ModifiedDate><ModifiedAuthor>modifier@example.com</ModifiedAuthor>
                   <DueDate>2020-04-01T00:00:00Z</DueDate><AssignedTo>assignee@example.com, other@example.com</AssignedTo>
                   <Stage>Design</Stage><Description>Check the wall.</Description>
                   <BimSnippet SnippetType="JSON"><Reference>snippet.json</Reference><ReferenceSchema>http://json-schema.org</ReferenceSchema></BimSnippet>
                   <DocumentReference Guid=")" +
                    DOC +
                    R"(" isExternal="true"><ReferencedDocument>http://example.com/doc.pdf</ReferencedDocument><Description>Spec</Description></DocumentReference>
                   <RelatedTopic Guid=")" +
                    RELATED + R"("/>)") +
            Comment(C1, "<Date>2020-03-01T10:05:00Z</Date><Author>creator@example.com</Author><Comment>First</Comment>"
                        "<Viewpoint Guid=\"" +
                            VP1 + "\"/>") +
            Comment(C2, "<Date>2020-03-02T10:05:00Z</Date><Author>modifier@example.com</Author><Comment>Second</Comment>"
                        "<ModifiedDate>2020-03-03T10:05:00Z</ModifiedDate><ModifiedAuthor>creator@example.com</ModifiedAuthor>") +
            Viewpoints(VP1, "viewpoint.bcfv", "snapshot.png") + Viewpoints(VP2, VP2 + "_viewpoint.bcfv"),
        {{"viewpoint.bcfv", VISUALIZATION}, {VP2 + "_viewpoint.bcfv", VISUALIZATION}, {"snapshot.png", "picture"},
         {"snippet.json", "{}"}});
    // The header reference "../Model.ifc" climbs out of the topic folder to the archive root,
    // which is the storage path, so the file is written there for the reference to resolve.
    xml_test::WriteText(world.storage.Path() + "/Model.ifc", "ISO-10303-21;");

    // The report is streamed with the assertion, so a failed read shows why it failed.
    ASSERT_TRUE(Load(issue)) << Narrow(LoadIssuesHelper::parseMsg);
    KV_Project* project = world.project.get();
    // On success the report is the topic folder followed by a fixed ending, with no other lines,
    // because every file named here exists.
    EXPECT_EQ(Wide(BcfWorld::TopicFolder(issue)) + L": XML Parsing completed.", LoadIssuesHelper::parseMsg);
    // The version was not set before the read, and the reader settles on 2.0 for this markup;
    // compare the 1.x case, where status and type come from the comments instead.
    EXPECT_EQ(KV_BcfVersion_2_0, issue->GetBcfVersion());
    // Reading a topic does not count as an edit, so the issue starts without pending changes.
    EXPECT_FALSE(issue->HasChanges());

    EXPECT_EQ(L"Wall too thin", issue->GetTitle());
    EXPECT_EQ(L"Check the wall.", issue->GetDescription());
    EXPECT_EQ(7, issue->GetIndex());
    // Two ReferenceLink elements are in the file, but the issue keeps a single link, the first
    // one.
    ASSERT_EQ(1u, issue->GetNumberOfReferenceLinks());
    EXPECT_EQ(L"https://example.com/1", issue->GetReferenceLinkByIndex(0));
    // The empty third Labels element is dropped, so only two label texts remain, in file order.
    EXPECT_EQ((std::vector<std::wstring>{L"Structure", L"Architecture"}), issue->GetAllLabelTexts());
    EXPECT_EQ(L"High", project->GetIssuePriorityLabelByIndex(issue->GetPriority()));
    EXPECT_EQ(L"Issue", project->GetIssueTypeLabelByIndex(issue->GetType()));
    EXPECT_EQ(L"Open", project->GetIssueStatusLabelByIndex(issue->GetStatus()));
    EXPECT_EQ(L"Design", project->GetMilestoneLabelByIndex(issue->GetMilestone()));
    // The three epochs follow the file's UTC times. The modified time 11:00+01:00 is 10:00 UTC,
    // exactly one day (86400 s) after the creation epoch 1583056800.
    EXPECT_EQ(1583056800u, issue->GetEpochCreatedOn());
    EXPECT_EQ(1583143200u, issue->GetEpochModifiedOn());
    EXPECT_EQ(1585699200u, issue->GetEpochDeadline());
    EXPECT_EQ(L"creator@example.com", issue->GetCreator()->GetIdentifier());
    EXPECT_EQ(L"modifier@example.com", issue->GetModifier()->GetIdentifier());
    // AssignedTo holds a comma-separated list, and only its first entry becomes the owner.
    EXPECT_EQ(L"assignee@example.com", issue->GetOwner()->GetIdentifier());

    ASSERT_EQ(1u, issue->GetNumberOfIfcFiles());
    const KV_IfcFile* file = issue->GetIfcFileByIndex(0);
    EXPECT_EQ(L"Model.ifc", file->GetName());
    // The header file's Date is turned into an epoch in the same way as the topic dates.
    EXPECT_EQ(1414427247u, file->GetEpochDate());
    EXPECT_EQ(L"../Model.ifc", file->GetReference());
    EXPECT_EQ(L"0M6o7Znnv7hxsbWgeu7oQq", file->GetProjectIfcGlobalId());
    EXPECT_FALSE(file->IsExternal());

    ASSERT_EQ(1u, issue->GetNumberOfBimSnippets());
    EXPECT_EQ(L"snippet.json", issue->GetBimSnippetByIndex(0)->GetElementReference());
    EXPECT_EQ(L"JSON", issue->GetBimSnippetByIndex(0)->GetAttributeSnippetType());
    ASSERT_EQ(1u, issue->GetNumberOfDocumentReferences());
    EXPECT_EQ(Wide(DOC), issue->GetDocumentReferenceByIndex(0)->guid);
    EXPECT_TRUE(issue->GetDocumentReferenceByIndex(0)->isExternal);
    EXPECT_EQ(L"Spec", issue->GetDocumentReferenceByIndex(0)->description);
    ASSERT_EQ(1u, issue->GetNumberOfRelatedIssues());
    EXPECT_EQ(Wide(RELATED), issue->GetRelatedIssueByIndex(0)->guid);

    // Both Viewpoints entries survive because their files exist; the second names its file with
    // the VP2 GUID as prefix.
    ASSERT_EQ(2u, issue->GetNumberOfViewPoints());
    ASSERT_EQ(2u, issue->GetNumberOfComments());
    const KV_Comment* first = issue->GetCommentByIndex(0);
    EXPECT_EQ(Wide(C1), first->GetGuid());
    EXPECT_EQ(L"First", first->GetText());
    EXPECT_EQ(Wide(VP1), first->GetViewPointGuid());
    // The first comment has no ModifiedDate, so its modified epoch equals its created epoch,
    // 1583057100, which is 300 s after the topic's creation.
    EXPECT_EQ(1583057100u, first->GetEpochCreatedOn());
    EXPECT_EQ(1583057100u, first->GetEpochModifiedOn());
    const KV_Comment* second = issue->GetCommentByIndex(1);
    // Creator and modifier of a comment come from Author and ModifiedAuthor separately, so the
    // second comment has a different user in each.
    EXPECT_EQ(L"modifier@example.com", second->GetCreator()->GetIdentifier());
    EXPECT_EQ(L"creator@example.com", second->GetModifier()->GetIdentifier());
    // With ModifiedDate present, the comment's modified epoch comes from it (1583229900), not from
    // its Date.
    EXPECT_EQ(1583229900u, second->GetEpochModifiedOn());
}

// ---------------------------------------------------------------- the sections one by one

TEST_F(MarkupTest, DocumentsWithoutATopicOrWithoutMarkup)
{
    // Each case names what the markup file holds; an empty content leaves the file unwritten, and
    // result is what Load has to return.
    struct
    {
        const char* name;
        std::string content; // empty: no markup file
        bool result;
    } cases[] = {
        {"another root", "<Other/>", true},
        {"no topic", "<Markup><Comment/></Markup>", false},
        {"no file", "", false},
        {"broken XML", "<Markup><Topic>", false},
    };
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.name);
        // A fresh issue per case, so a failed read cannot leave a title or comments behind for the
        // next case.
        KV_Issue* issue = world.FileIssue(L"");
        if (!test.content.empty())
            xml_test::WriteText(BcfWorld::TopicFolder(issue) + "/markup.bcf", test.content);
        EXPECT_EQ(test.result, Load(issue));
        // The report always ends in one of two fixed phrases. A root other than Markup still
        // counts as completed, while a Markup without Topic, a missing file and broken XML fail.
        const std::wstring ending = test.result ? L" XML Parsing completed." : L" XML Parsing failed.";
        EXPECT_TRUE(xml_test::Contains(LoadIssuesHelper::parseMsg, ending)) << Narrow(LoadIssuesHelper::parseMsg);
        EXPECT_TRUE(issue->GetTitle().empty());
    }

    // Seeding the report shows that a null issue replaces the text instead of appending to it;
    // with no folder to name, the message starts with ": ".
    LoadIssuesHelper::parseMsg = L"earlier text";
    EXPECT_FALSE(ControllerXMLTree::LoadIssueFromFile(nullptr));
    EXPECT_EQ(L": Unpacked issue missing", LoadIssuesHelper::parseMsg);
}

// Each case builds its own topic and checks one outcome. In the title case the file's title equals
// the newest comment cut short with "...", so the title is rebuilt from the oldest comment, cut to
// 70 characters plus "...".
TEST_F(MarkupTest, TopicValuesAndTheirFallbacks)
{
    // Each case reads one topic and looks at one outcome.
    struct
    {
        const char* name;
        std::string markup;
        // A std::function lets some checks capture this to reach world.project and others capture
        // nothing.
        std::function<void(KV_Issue*)> check;
    } cases[] = {
        {"no Index: no number", TopicElement("", "<Title>T</Title>"),
         [](KV_Issue* issue) { EXPECT_FALSE(issue->HasIndex()); }},
        {"a non-numeric Index is 0", TopicElement("", "<Title>T</Title><Index>abc</Index>"),
         [](KV_Issue* issue) { EXPECT_EQ(0, issue->GetIndex()); }},
        {"two assignees: the first", TopicElement("", "<AssignedTo>a@example.com,b@example.com</AssignedTo>"),
         [](KV_Issue* issue) { EXPECT_EQ(L"a@example.com", issue->GetOwner()->GetIdentifier()); }},
        {"a name and more", TopicElement("", "<AssignedTo>Jane Doe; team</AssignedTo>"),
         [this](KV_Issue* issue) {
             // With a semicolon, the text before it is taken as a single user name;
             // CheckAndCreateUser returns the user the reader already created for it, so the two
             // pointers compare equal.
             EXPECT_EQ(world.project->CheckAndCreateUser(L"Jane Doe", false), issue->GetOwner());
         }},
        {"an assignee list starting with a comma: the first user",
         TopicElement("", "<AssignedTo>,b@example.com</AssignedTo>"),
         [this](KV_Issue* issue) { EXPECT_EQ(world.project->GetUserByIndex(0), issue->GetOwner()); }},
        {"no dates and no comments: created 2001-01-01, never modified", TopicElement("", "<Title>T</Title>"),
         [](KV_Issue* issue) {
             // Without CreationDate and without comments, the creation epoch falls back to the
             // fixed value 978307200, not to now, and the modified epoch stays 0.
             EXPECT_EQ(978307200u, issue->GetEpochCreatedOn());
             EXPECT_EQ(0u, issue->GetEpochModifiedOn());
         }},
        {"1.x: type and status from the newest comment, dates and users from the comments",
         TopicElement("", "<Title>T</Title>") +
             Comment(C1, "<VerbalStatus>Closed</VerbalStatus><Status>Info</Status><Date>2020-03-01T10:05:00Z</Date>"
                         "<Author>old@example.com</Author><Comment>a</Comment>") +
             Comment(C2, "<VerbalStatus>Open</VerbalStatus><Status>Error</Status><Date>2020-03-02T10:05:00Z</Date>"
                         "<Author>new@example.com</Author><Comment>b</Comment>"),
         [this](KV_Issue* issue) {
             // Status comes from VerbalStatus and type from Status of the newest comment: "Open"
             // and "Error" from C2 override C1's "Closed" and "Info".
             EXPECT_EQ(L"Open", Label(issue->GetStatus()));
             EXPECT_EQ(L"Error", world.project->GetIssueTypeLabelByIndex(issue->GetType()));
             // Creation comes from the oldest comment (1583057100) and modification from the
             // newest (1583143500, one day later); creator and modifier follow the same two
             // comments.
             EXPECT_EQ(1583057100u, issue->GetEpochCreatedOn());
             EXPECT_EQ(1583143500u, issue->GetEpochModifiedOn());
             EXPECT_EQ(L"old@example.com", issue->GetCreator()->GetIdentifier());
             EXPECT_EQ(L"new@example.com", issue->GetModifier()->GetIdentifier());
             // Status data in comments marks the topic as version 1.0.
             EXPECT_EQ(KV_BcfVersion_1_0, issue->GetBcfVersion());
         }},
        {"no type, status or comments: Undefined", TopicElement("", "<Title>T</Title>"),
         [this](KV_Issue* issue) {
             // With nothing to read, status, type and priority all fall back to the label
             // "Undefined" in the project's lists.
             EXPECT_EQ(L"Undefined", Label(issue->GetStatus()));
             EXPECT_EQ(L"Undefined", world.project->GetIssueTypeLabelByIndex(issue->GetType()));
             EXPECT_EQ(L"Undefined", world.project->GetIssuePriorityLabelByIndex(issue->GetPriority()));
         }},
        {"a title that is the last comment shortened becomes the oldest comment",
         TopicElement("", "<Title>A rather long com...</Title>") +
             Comment(C1, "<Date>2020-03-01T10:05:00Z</Date><Comment>" + std::string(80, 'x') + "</Comment>") +
             Comment(C2, "<Date>2020-03-02T10:05:00Z</Date><Comment>A rather long comment text</Comment>"),
         [](KV_Issue* issue) { EXPECT_EQ(std::wstring(70, L'x') + L"...", issue->GetTitle()); }},
        {"a title that is not the last comment stays",
         TopicElement("", "<Title>Own title</Title>") + Comment(C1, "<Comment>Something else</Comment>"),
         [](KV_Issue* issue) { EXPECT_EQ(L"Own title", issue->GetTitle()); }},
        {"DocumentReferences win over DocumentReference",
         TopicElement("", "<DocumentReference><ReferencedDocument>a</ReferencedDocument></DocumentReference>"
                          "<DocumentReferences><ReferencedDocument>b</ReferencedDocument></DocumentReferences>"),
         [](KV_Issue* issue) {
             // When both the singular and the plural element are present, only the entry from
             // DocumentReferences is kept.
             ASSERT_EQ(1u, issue->GetNumberOfDocumentReferences());
             EXPECT_EQ(L"b", issue->GetDocumentReferenceByIndex(0)->referencedDocument);
         }},
        {"an internal BIM snippet outside the topic folder is ignored",
         TopicElement("", "<BimSnippet SnippetType=\"IFC\"><Reference>../../x.ifc</Reference></BimSnippet>"
                          "<BimSnippet SnippetType=\"IFC\" isExternal=\"true\"><Reference>http://x/y.ifc</Reference></BimSnippet>"),
         [](KV_Issue* issue) {
             // The internal snippet's reference "../../x.ifc" would leave the archive, so it is
             // dropped with an "ignored" line; the external one is a link and is kept unchecked.
             ASSERT_EQ(1u, issue->GetNumberOfBimSnippets());
             EXPECT_TRUE(issue->GetBimSnippetByIndex(0)->GetAttributeIsExternal());
             EXPECT_TRUE(xml_test::Contains(LoadIssuesHelper::parseMsg, L"ignored"));
         }},
        {"a file reference date that cannot be read becomes now",
         "<Header><File><Filename>a.ifc</Filename><Date>yesterday</Date></File></Header>" +
             TopicElement("", "<Title>T</Title>"),
         [](KV_Issue* issue) {
             // Unlike the topic's CreationDate, which fails the read, an unreadable header date
             // becomes the current time; 60 s of slack covers the time between the read and the
             // check.
             EXPECT_GE(issue->GetIfcFileByIndex(0)->GetEpochDate() + 60, KV_TimeStamp::GetEpochNow());
             EXPECT_TRUE(xml_test::Contains(LoadIssuesHelper::parseMsg, L" Invalid DateTime yesterday replaced with now."));
         }},
    };
    // All cases share one world, so users created by earlier cases stay in the project; each case
    // still gets its own issue.
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.name);
        KV_Issue* issue = Topic(test.markup);
        // An assertion here ends the whole test, since later checks would read an issue that was
        // not loaded.
        ASSERT_TRUE(Load(issue)) << Narrow(LoadIssuesHelper::parseMsg);
        test.check(issue);
    }
}

// Two comments share the GUID C1. The first links to VP2, which no Viewpoints entry of the topic
// declares, and the second has neither Author nor Date.
TEST_F(MarkupTest, CommentsWithRepeatedGuidsMissingAuthorsAndUnknownViewpoints)
{
    KV_Issue* issue = Topic(TopicElement("", "<Title>T</Title>") +
                            Comment(C1, "<Date>2020-03-01T10:05:00Z</Date><Author>a@example.com</Author>"
                                        "<Comment>one</Comment><Viewpoint Guid=\"" +
                                            VP2 + "\"/>") +
                            Comment(C1, "<Comment>two</Comment>"));
    ASSERT_TRUE(Load(issue)) << Narrow(LoadIssuesHelper::parseMsg);
    ASSERT_EQ(2u, issue->GetNumberOfComments());
    const KV_Comment* first = issue->GetCommentByIndex(0);
    const KV_Comment* second = issue->GetCommentByIndex(1);
    // The link to an undeclared viewpoint is removed rather than kept dangling.
    EXPECT_FALSE(first->HasViewPoint());
    // The repeated GUID is replaced with a new one, and the report names both the old and the new
    // value.
    EXPECT_NE(first->GetGuid(), second->GetGuid());
    EXPECT_TRUE(xml_test::Contains(LoadIssuesHelper::parseMsg, L" Modified comment guid from '" + Wide(C1) +
                                                                   L"' to '" + second->GetGuid() + L"'."));
    // A comment without Author falls back to the project's first user, and one without Date still
    // gets a nonzero creation epoch.
    EXPECT_EQ(world.project->GetUserByIndex(0), second->GetCreator());
    EXPECT_NE(0u, second->GetEpochCreatedOn());
}

TEST_F(MarkupTest, ViewpointReferencesMustNameFilesAndGuidsOfTheirTopic)
{
    // Six Viewpoints entries, of which only the first is valid: a repeated GUID, a GUID with path
    // characters, a file outside the topic folder, an empty file name and an entry without GUID.
    KV_Issue* issue = Topic(TopicElement("", "<Title>T</Title>") + Viewpoints(VP1, "viewpoint.bcfv") +
                                Viewpoints(VP1, "again.bcfv") + Viewpoints("../../evil", "evil.bcfv") +
                                Viewpoints(VP2, "../outside.bcfv") + Viewpoints(VP2, "") +
                                "<Viewpoints><Viewpoint>noguid.bcfv</Viewpoint></Viewpoints>",
                            {{"viewpoint.bcfv", VISUALIZATION},
                             {"again.bcfv", VISUALIZATION},
                             {"evil.bcfv", VISUALIZATION},
                             {"noguid.bcfv", VISUALIZATION}});
    // The file named by "../outside.bcfv" does exist, so dropping it shows the rejection is for
    // leaving the topic folder, not for a missing file.
    xml_test::WriteText(world.storage.Path() + "/outside.bcfv", VISUALIZATION);
    ASSERT_TRUE(Load(issue)) << Narrow(LoadIssuesHelper::parseMsg);
    ASSERT_EQ(1u, issue->GetNumberOfViewPoints());
    EXPECT_EQ(Wide(VP1), issue->GetViewPointByIndex(0)->GetGuid());
    EXPECT_EQ(L"viewpoint.bcfv", issue->GetViewPointByIndex(0)->GetBcfFileName());
    // Each kind of rejection writes its own line, and these three fragments must each appear in
    // the report.
    for (const wchar_t* line : {L"used twice", L"not a valid GUID", L"'../outside.bcfv' ignored"})
        EXPECT_TRUE(xml_test::Contains(LoadIssuesHelper::parseMsg, line)) << Narrow(line);
}

// What names a file the archive lacks is named in the report, each on its own;
// what names a file it holds, or a link, is not.
TEST_F(MarkupTest, ReferencesToFilesTheArchiveLacksAreReported)
{
    // "%s" is a placeholder that documentOf fills through Replace, giving one DocumentReference
    // element per name.
    const std::string document =
        R"(<DocumentReference><ReferencedDocument>%s</ReferencedDocument></DocumentReference>)";
    auto documentOf = [&](const std::string& name) { return Replace(document, "%s", name); };
    // Lost.ifc is missing, Kept.ifc is present and Elsewhere.ifc lacks isExternal="false", so only
    // Lost.ifc is reported among the header files. The all-zero folder sorts before any topic GUID
    // and the all-f folder after it, so only the earlier one can be checked.
    KV_Issue* issue = Topic(
        R"(<Header><File isExternal="false"><Filename>Lost.ifc</Filename></File>
                   <File isExternal="false"><Filename>Kept.ifc</Filename></File>
                   <File><Filename>Elsewhere.ifc</Filename></File></Header>)"
            + TopicElement("", "<Title>T</Title><BimSnippet SnippetType='JSON'><Reference>lost.json</Reference>"
                               "<ReferenceSchema>s</ReferenceSchema></BimSnippet>"
                                   + documentOf("../Lost.pdf") + documentOf("kept.pdf") +
                                   // Folders are unpacked in name order: one after the topic's is not there yet.
                                   documentOf("../00000000-0000-4000-8000-000000000000/earlier.pdf")
                                   + documentOf("../ffffffff-ffff-4fff-bfff-ffffffffffff/later.pdf")
                                   + "<DocumentReference isExternal='true'><ReferencedDocument>http://example.com/x.pdf"
                                     "</ReferencedDocument></DocumentReference>")
            + Viewpoints(VP1, "viewpoint.bcfv") + Viewpoints(VP2, "absent.bcfv") + "<Viewpoints Guid='" + VP3
            + "'><Snapshot>snapshot.png</Snapshot></Viewpoints>"
            + "<Viewpoints><Viewpoint>noguid.bcfv</Viewpoint></Viewpoints>",
        {{"viewpoint.bcfv", VISUALIZATION}, {"kept.pdf", "%PDF"}, {"Kept.ifc", "ISO-10303-21;"}});
    // Only VP1 has both a GUID and an existing file, so it is the one viewpoint left.
    ASSERT_TRUE(Load(issue)) << Narrow(LoadIssuesHelper::parseMsg);
    ASSERT_EQ(1u, issue->GetNumberOfViewPoints());
    // A reference into the live static report, so it needs no copy and stays valid while the
    // checks run.
    const std::wstring& report = LoadIssuesHelper::parseMsg;
    for (const std::wstring& line : std::vector<std::wstring>{
             L" Header file 'Lost.ifc': reference dropped, no such file in the archive.",
             L" BIM snippet 'lost.json': reference dropped, no such file in the archive.",
             L" Document '../Lost.pdf': reference dropped, no such file in the archive.",
             L" Document '../00000000-0000-4000-8000-000000000000/earlier.pdf': reference dropped",
             L" Viewpoint '" + Wide(VP2) + L"' dropped, no file 'absent.bcfv' in the archive.",
             L" Viewpoint '" + Wide(VP3) + L"' dropped, it names no file.",
             L" Viewpoint entry 'noguid.bcfv' dropped, it has no GUID."})
        EXPECT_TRUE(xml_test::Contains(report, line)) << Narrow(line) << "\n" << Narrow(report);
    // Present files, links, entries without isExternal="false" and folders not yet unpacked must
    // not show up anywhere in the report.
    for (const wchar_t* named : {L"Kept.ifc", L"Elsewhere.ifc", L"kept.pdf", L"x.pdf", L"later.pdf"})
        EXPECT_FALSE(xml_test::Contains(report, named)) << Narrow(named);
}

// A reader given a topic's parts reads those, never the files of the topic
// folder: the disk holds another markup and a viewpoint the parts lack.
TEST_F(MarkupTest, GivenPartsTheReaderReadsThemAndNotTheDisk)
{
    // The disk holds a markup titled "On disk" and both viewpoint files, including other.bcfv.
    KV_Issue* issue = Topic(TopicElement("", "<Title>On disk</Title>") + Viewpoints(VP1, "viewpoint.bcfv"),
                            {{"viewpoint.bcfv", VISUALIZATION}, {"other.bcfv", VISUALIZATION}});
    // One in-memory topic with its folder name and two parts; the names of the parts play the role
    // of file names in the folder.
    std::vector<ControllerXMLTreeTopicParts::Topic> topics(1);
    topics[0].folder = "t";
    topics[0].parts.resize(2);
    topics[0].parts[0].name = "markup.bcf";
    // The in-memory markup is titled differently and also names other.bcfv under VP2, a file that
    // exists on disk but not among the parts.
    topics[0].parts[0].bytes =
        "<Markup>" + Replace(TopicElement("", "<Title>In memory</Title>"), "TOPIC", Narrow(issue->GetGuid()))
        + Viewpoints(VP1, "viewpoint.bcfv") + Viewpoints(VP2, "other.bcfv") + "</Markup>";
    topics[0].parts[1].name = "viewpoint.bcfv";
    topics[0].parts[1].bytes = VISUALIZATION;
    // The topics are moved into the holder, which owns them from here on.
    ControllerXMLTreeTopicParts held(std::move(topics), 1, 1);
    // This path reports into its own Report object, read through Message(), not through the static
    // parseMsg.
    LoadIssuesHelper::Report report;
    EXPECT_TRUE(bcf_xml::ReadIssue(issue, held.Open(0, nullptr), report)) << Narrow(report.Message());
    // The title comes from the parts, and VP2 is dropped because other.bcfv is not among them,
    // though it is on disk.
    EXPECT_EQ(L"In memory", issue->GetTitle());
    ASSERT_EQ(1u, issue->GetNumberOfViewPoints());
    EXPECT_EQ(Wide(VP1), issue->GetViewPointByIndex(0)->GetGuid());
}

// Each case hits a different failure; the read returns false and the report gets both the specific
// message and the fixed failure ending.
TEST_F(MarkupTest, FailuresEndTheirSectionAndTheReadFails)
{
    struct
    {
        const char* name;
        std::string markup;
        std::wstring message;
    } cases[] = {
        {"a creation date the parser does not know", TopicElement("", "<CreationDate>yesterday</CreationDate>"),
         L"KV_Exception: 22"},
        {"a topic GUID that is none", "<Topic Guid=\"nonsense\"><Title>T</Title></Topic>", L"KV_Exception: 14"},
        {"a broken viewpoint file", TopicElement("", "") + Viewpoints(VP1, "viewpoint.bcfv"),
         L" XML parsed with errors: "},
    };
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.name);
        // The broken viewpoint file is written for every case, but only the third markup names it,
        // so the first two fail for their own reason.
        KV_Issue* issue = Topic(test.markup, {{"viewpoint.bcfv", "<VisualizationInfo attribute=>"}});
        EXPECT_FALSE(Load(issue));
        // The first two messages carry an exception code number, the third a parser error line.
        EXPECT_TRUE(xml_test::Contains(LoadIssuesHelper::parseMsg, test.message)) << Narrow(LoadIssuesHelper::parseMsg);
        EXPECT_TRUE(xml_test::Contains(LoadIssuesHelper::parseMsg, L" XML Parsing failed."));
    }
}

// The topic is made through the import branch of Topic(), and it names a snippet, a document and a
// related topic.
TEST_F(MarkupTest, AnImportSkipsSnippetsDocumentsAndRelatedTopics)
{
    KV_Issue* issue = Topic(TopicElement("", "<Title>T</Title>"
                                             "<BimSnippet SnippetType=\"IFC\"><Reference>a.ifc</Reference></BimSnippet>"
                                             "<DocumentReference><ReferencedDocument>d</ReferencedDocument></DocumentReference>"
                                             "<RelatedTopic Guid=\"" +
                                                 RELATED + "\"/>"),
                            {}, true);
    // The title is read as usual while the three lists stay empty, so only those sections are
    // skipped.
    ASSERT_TRUE(Load(issue)) << Narrow(LoadIssuesHelper::parseMsg);
    EXPECT_EQ(L"T", issue->GetTitle());
    EXPECT_EQ(0u, issue->GetNumberOfBimSnippets());
    EXPECT_EQ(0u, issue->GetNumberOfDocumentReferences());
    EXPECT_EQ(0u, issue->GetNumberOfRelatedIssues());
}

// A version set before the read is not replaced by the reader's own choice.
TEST_F(MarkupTest, AKnownVersionStays)
{
    KV_Issue* issue = Topic(TopicElement("", "<Title>T</Title>"));
    issue->SetBcfVersion(KV_BcfVersion_2_1);
    ASSERT_TRUE(Load(issue));
    EXPECT_EQ(KV_BcfVersion_2_1, issue->GetBcfVersion());
}

// ---------------------------------------------------------------- repairs after reading

class FixUpTest : public MarkupTest
{
protected:
    // NONE is the marker for an issue without a number; PAST is a fixed epoch used to show that
    // the repairs leave modified times alone.
    static constexpr std::int64_t NONE = KV_Issue::NO_NUMBER;
    static constexpr std::uint64_t PAST = 1583056800;
};

// Each case gives the numbers before the repair, the listing positions in sorted order, the
// numbers after and the project's highest number.
TEST_F(FixUpTest, TopicsAreSortedAndNumbered)
{
    struct
    {
        // Trace of the first case {5, NONE, 2, NONE}: the issue numbered 2 moves first, then 5,
        // then the two without number in listing order, renumbered 6 and 7, so the highest is 7.
        std::vector<std::int64_t> numbers;
        std::vector<std::size_t> order; // positions in the listing, as sorted
        std::vector<std::int64_t> result;
        // In the second case the duplicate 2 becomes 3, pushing the following 3 to 4; in the last,
        // a value one below NONE is renumbered like an unnumbered one, giving 1 and 2.
        std::int64_t highest;
    } cases[] = {
        {{5, NONE, 2, NONE}, {2, 0, 1, 3}, {2, 5, 6, 7}, 7},
        {{1, 2, 2, 3}, {0, 1, 2, 3}, {1, 2, 3, 4}, 4},
        {{1, 1}, {0, 1}, {1, 2}, 2},
        {{NONE - 1, NONE}, {0, 1}, {1, 2}, 2},
    };
    for (const auto& test : cases)
    {
        // A fresh world per case, so numbers and the highest index do not carry over from earlier
        // cases.
        BcfWorld numbering;
        std::vector<KV_Issue*> issues;
        for (std::int64_t number : test.numbers)
        {
            KV_Issue* issue = numbering.FileIssue(L"");
            // ForceSetIndex accepts any value, including NONE and values near it.
            issue->ForceSetIndex(number);
            // With the modified time set to PAST, the check below shows that renumbering does not
            // touch it.
            issue->SetEpochModifiedOn(PAST);
            issues.push_back(issue);
        }
        // The project overload sorts and renumbers all its issues at once.
        ControllerXMLTree::ExecutePostParseMergeLogic(numbering.project.get());
        ASSERT_EQ(issues.size(), numbering.project->GetNumberOfIssues());
        for (std::size_t position = 0; position < issues.size(); ++position)
        {
            KV_Issue* issue = numbering.project->GetIssueByIndex(static_cast<unsigned>(position));
            EXPECT_EQ(issues[test.order[position]], issue);
            EXPECT_EQ(test.result[position], issue->GetIndex());
            EXPECT_EQ(PAST, issue->GetEpochModifiedOn());
            EXPECT_FALSE(issue->HasChanges());
            // After the sort the GUID lookup still finds every issue, so the lookup follows the
            // new order.
            EXPECT_EQ(issue, numbering.project->GetIssueByGuid(issue->GetGuid()));
        }
        EXPECT_EQ(test.highest, numbering.project->GetMaxIssueIndex());
    }
}

TEST_F(FixUpTest, DatesInTheFutureBecomeNow)
{
    // 100000 s ahead is far enough that a clamped time cannot equal it.
    const std::uint64_t future = KV_TimeStamp::GetEpochNow() + 100000;
    KV_Issue* issue = world.FileIssue(L"");
    KV_Comment* comment = issue->CreateComment();
    comment->SetEpochCreatedOn(future);
    comment->SetEpochModifiedOn(future);
    issue->SetEpochCreatedOn(future);
    issue->SetEpochModifiedOn(future);
    // Taken before the repair, so every clamped value must fall between this and the time read
    // after it.
    const std::uint64_t before = KV_TimeStamp::GetEpochNow();

    ControllerXMLTree::ExecutePostParseMergeLogic(issue);
    for (std::uint64_t time : {issue->GetEpochCreatedOn(), issue->GetEpochModifiedOn(), comment->GetEpochCreatedOn(),
                               comment->GetEpochModifiedOn()})
    {
        EXPECT_GE(time, before);
        EXPECT_LE(time, KV_TimeStamp::GetEpochNow());
    }
    // Clamping dates is a repair, not an edit, so no pending change remains.
    EXPECT_FALSE(issue->HasChanges());
}

TEST_F(FixUpTest, TheOldestCommentOfA1xTopicShowsItsViewpoint)
{
    // Both Unknown and 1.1 must sort below 2.0 for linked to be true for them only.
    for (KV_BcfVersion version : {KV_BcfVersion_Unknown, KV_BcfVersion_1_1, KV_BcfVersion_2_0})
    {
        KV_Issue* issue = world.FileIssue(L"");
        issue->SetBcfVersion(version);
        KV_ViewPoint* viewPoint = issue->AddSortedViewpoint();
        // The newer comment is created first, so "oldest" is chosen by creation epoch, not by
        // creation order.
        KV_Comment* newer = issue->CreateComment();
        KV_Comment* older = issue->CreateComment();
        newer->SetEpochCreatedOn(PAST + 10);
        older->SetEpochCreatedOn(PAST);
        older->SetEpochModifiedOn(PAST);

        ControllerXMLTree::ExecutePostParseMergeLogic(issue);
        const bool linked = version < KV_BcfVersion_2_0;
        // Only topics below 2.0 get the viewpoint attached to the oldest comment, and its modified
        // epoch stays at PAST.
        EXPECT_EQ(linked ? viewPoint->GetGuid() : L"", older->GetViewPointGuid()) << version;
        EXPECT_FALSE(newer->HasViewPoint());
        EXPECT_EQ(PAST, older->GetEpochModifiedOn());
    }
}

TEST_F(FixUpTest, AStatusTheFileProjectDoesNotKeepBecomesTheDefault)
{
    KV_Issue* issue = world.FileIssue(L"");
    const std::uint64_t future = KV_TimeStamp::GetEpochNow() + 100000;
    // "In review" is added under value 3 and set on the issue just before the repair.
    issue->SetStatus(world.project->AddIssueStatus(3, L"In review", true));
    issue->SetEpochModifiedOn(future);

    ControllerXMLTree::ExecutePostParseMergeLogic(issue);
    // The status falls back to the project's default, and the list keeps 3 entries afterwards.
    EXPECT_EQ(world.project->GetDefaultIssueStatusIndex(), issue->GetStatus());
    EXPECT_EQ(3u, world.project->GetNumberOfIssueStatuses());
    // What the file said, not clamped.
    EXPECT_EQ(future, issue->GetEpochModifiedOn());
    EXPECT_FALSE(issue->HasChanges());
}

TEST_F(FixUpTest, AnUndefinedAreaNoTopicUsesIsDropped)
{
    // A file project starts with an undefined area.
    KV_Project* project = world.project.get();
    // The two areas are added after the undefined one, so they sit at higher indexes that shift
    // down once it is removed.
    const unsigned zone = project->AddArea(5, L"Zone", true);
    const unsigned other = project->AddArea(6, L"Other", true);
    // Index 0 holds the undefined area, whose value is 4294967295.
    ASSERT_EQ(4294967295u, project->GetAreaValueByIndex(0));
    KV_Issue* issue = world.FileIssue(L"");
    KV_Issue* plain = world.FileIssue(L"");
    // The mode is switched around the call because areas can only be set in import mode;
    // afterwards it is always left at OfflineFile.
    auto setArea = [this](KV_Issue* target, unsigned area) {
        // Areas are set in import operation only.
        world.manager->SetMode(KV_OperatingMode::BcfImportExport);
        target->SetArea(area);
        world.manager->SetMode(KV_OperatingMode::OfflineFile);
    };
    setArea(issue, other);
    setArea(plain, zone);
    issue->SetEpochModifiedOn(PAST);
    const unsigned areas = project->GetNumberOfAreas();

    // No issue uses the undefined area, so it is removed; the area indexes of both issues shift
    // down but still point to the same labels.
    ControllerXMLTree::ExecutePostParseMergeLogic(project);
    EXPECT_EQ(areas - 1, project->GetNumberOfAreas());
    EXPECT_EQ(L"Other", project->GetAreaLabelByIndex(issue->GetArea()));
    EXPECT_EQ(L"Zone", project->GetAreaLabelByIndex(plain->GetArea()));
    // Moving the index down is no change of the topic.
    EXPECT_EQ(PAST, issue->GetEpochModifiedOn());

    // In use, it stays.
    setArea(issue, project->AddArea(4294967295u, LABEL_UNDEFINED, true));
    // Once an issue uses an undefined area again, the repair keeps it, and the area count returns
    // to what it was.
    ControllerXMLTree::ExecutePostParseMergeLogic(project);
    EXPECT_EQ(areas, project->GetNumberOfAreas());
    EXPECT_EQ(LABEL_UNDEFINED, project->GetAreaLabelByIndex(issue->GetArea()));
}

// Follows the full order: pre-parse logic, read, post-parse on the issue, then post-parse on the
// project.
TEST_F(FixUpTest, ATopicReadAndRepairedReportsNoChanges)
{
    KV_Issue* issue = Topic(TopicElement("TopicStatus=\"Waiting\"", "<Title>T</Title>") +
                            Comment(C1, "<Date>2020-03-01T10:05:00Z</Date><Comment>a</Comment>"));
    ControllerXMLTree::ExecutePreParseMergeLogic(issue);
    ASSERT_TRUE(Load(issue));
    ControllerXMLTree::ExecutePostParseMergeLogic(issue);
    ControllerXMLTree::ExecutePostParseMergeLogic(world.project.get());
    // The whole sequence still leaves no pending change; it ends with 3 statuses and the first
    // topic numbered 1.
    EXPECT_FALSE(issue->HasChanges());
    EXPECT_EQ(3u, world.project->GetNumberOfIssueStatuses());
    EXPECT_EQ(1, issue->GetIndex());
}

TEST_F(FixUpTest, AnImportedTopicStartsWithUndefinedEntries)
{
    issue_test::TestProject* project = world.project.get();
    KV_Issue* issue = new KV_Issue(project, L"", true);
    project->AddIssue(issue);
    // Before an import read, status, type, priority and area are set to the undefined entry
    // without marking a change.
    ControllerXMLTree::ExecutePreParseImportLogic(issue);
    EXPECT_EQ(LABEL_UNDEFINED, project->GetIssueStatusLabelByIndex(issue->GetStatus()));
    EXPECT_EQ(LABEL_UNDEFINED, project->GetIssueTypeLabelByIndex(issue->GetType()));
    EXPECT_EQ(LABEL_UNDEFINED, project->GetIssuePriorityLabelByIndex(issue->GetPriority()));
    EXPECT_EQ(LABEL_UNDEFINED, project->GetAreaLabelByIndex(issue->GetArea()));
    EXPECT_FALSE(issue->HasChanges());
    // The projection type labels must all exist after the pre-parse, so looking them up does not
    // throw.
    for (const wchar_t* label : {L"Orthogonal", L"Perspective", L"Drawing", LABEL_UNDEFINED.c_str()})
        EXPECT_NO_THROW(project->GetProjectionTypeIndex(label));

    // A cell the user changed keeps its value.
    KV_Issue* edited = new KV_Issue(project, L"", true);
    project->AddIssue(edited);
    const unsigned urgent = project->AddIssuePriority(7, L"Urgent", true);
    // A priority set before the pre-parse is kept, not reset to undefined.
    edited->SetPriority(urgent);
    ControllerXMLTree::ExecutePreParseImportLogic(edited);
    EXPECT_EQ(urgent, edited->GetPriority());
}

// ---------------------------------------------------------------- texts that are not UTF-8

class MarkupTextsTest : public bcf_archive_test::ArchiveTest
{
};

// A topic's text holding bytes that are not UTF-8 is kept with U+FFFD for
// each invalid sequence, named in the read report once per element, and
// saved as UTF-8; a date that holds such bytes is left out.
TEST_F(MarkupTextsTest, TextsThatAreNotUtf8AreKeptReportedAndSavedAsUtf8)
{
    // The topic element names are the report's path names; each field below holds bytes that are
    // invalid UTF-8.
    const std::string topic = "0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d";
    const std::string markup =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Markup>"
        "<Topic Guid=\""
        + topic
        + "\" TopicType=\"Issue\" TopicStatus=\"Open\">"
          "<Title>Door \xC0\xAF wide</Title>"
          "<Labels>fine</Labels><Labels>lab\xE2\x82"
          "el</Labels>"
          "<CreationDate>2020-01-02T03:04:05+00:00</CreationDate><CreationAuthor>a@example.com</CreationAuthor>"
          "<ModifiedDate>2020-01-0\xC0"
          "3T03:04:05+00:00</ModifiedDate>"
          "<Description>Wall \xED\xA0\x80 thick, caf\xE9</Description>"
          "<BimSnippet SnippetType=\"IF\xC0\xAF"
          "C\" isExternal=\"true\"><Reference>https://example.com/s.ifc</Reference>"
          "<ReferenceSchema>https://example.com/ifc.xsd</ReferenceSchema></BimSnippet>"
          "<DocumentReference Guid=\"d0d0d0d0-0000-4000-8000-000000000003\" isExternal=\"true\">"
          "<ReferencedDocument>https://example.com/plan</ReferencedDocument>"
          "<Description>plan \xF0\x9F</Description></DocumentReference>"
          "</Topic>"
          "<Viewpoints Guid=\""
        + VP1
        + "\"><Viewpoint>viewpoint.bcfv</Viewpoint></Viewpoints>"
          "<Comment Guid=\"c1c1c1c1-0000-4000-8000-000000000001\"><Date>2019-05-06T07:08:09Z</Date>"
          "<Author>b@example.com</Author><Comment>na\xEFve \xC3\xA9t\xE9</Comment></Comment>"
          "</Markup>";
    // The archive holds a 2.1 version file, the markup and a viewpoint whose Client also has
    // invalid bytes, to check the viewpoint part is reported under its own file name.
    ASSERT_EQ(
        KV_ErrorCode::None,
        Load({{"bcf.version", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Version VersionId=\"2.1\"/>"},
              {topic + "/markup.bcf", markup},
              {topic + "/viewpoint.bcfv", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<VisualizationInfo Guid=\"" + VP1
                                              + "\"><DrawingViewport><Client>Rev\xC3"
                                                "it</Client>"
                                                "<ViewName>Plan</ViewName></DrawingViewport></VisualizationInfo>"}}));
    ASSERT_EQ(1u, project->GetNumberOfIssues());
    KV_Issue* issue = project->GetIssueByIndex(0);
    // Invalid text is repaired and reported, not treated as an error of the issue.
    EXPECT_FALSE(issue->HasActiveError());
    ASSERT_EQ(1u, issue->GetNumberOfComments());
    ASSERT_EQ(1u, issue->GetNumberOfDocumentReferences());
    ASSERT_EQ(1u, issue->GetNumberOfBimSnippets());
    ASSERT_EQ(1u, issue->GetNumberOfViewPoints());

    const KV_Comment* comment = issue->GetCommentByIndex(0);
    // Each row pairs a report element with the value read and the value expected; part defaults to
    // markup.bcf, and only the viewpoint row names another file.
    const struct
    {
        const wchar_t* element;
        // Each invalid sequence becomes one U+FFFD, so in the title's case two bytes give two
        // replacement characters.
        std::wstring read;
        std::wstring expected;
        const wchar_t* part = L"markup.bcf";
    } fields[] = {
        {L"Topic/BimSnippet/@SnippetType", issue->GetBimSnippetByIndex(0)->GetAttributeSnippetType(),
         L"IF\uFFFD\uFFFDC"},
        {L"Topic/Title", issue->GetTitle(), L"Door \uFFFD\uFFFD wide"},
        {L"Topic/Labels[2]", issue->GetAllLabelTexts().back(), L"lab\uFFFDel"},
        // Left out: the newest comment's date stands in, as for a missing one.
        {L"Topic/ModifiedDate", std::to_wstring(issue->GetEpochModifiedOn()),
         std::to_wstring(comment->GetEpochCreatedOn())},
        {L"Topic/Description", issue->GetDescription(), L"Wall \uFFFD\uFFFD\uFFFD thick, caf\uFFFD"},
        {L"Topic/DocumentReference/Description", issue->GetDocumentReferenceByIndex(0)->description, L"plan \uFFFD"},
        {L"Comment/Comment", comment->GetText(), L"na\uFFFDve \u00E9t\uFFFD"},
        {L"DrawingViewport/Client", issue->GetViewPointByIndex(0)->GetDrawingViewportClient(), L"Rev\uFFFDit",
         L"viewpoint.bcfv"},
    };
    // One report line is expected per field; the report order is not fixed, so both lists are
    // sorted before they are compared.
    std::vector<std::wstring> expectedLines;
    for (const auto& field : fields)
    {
        EXPECT_EQ(field.expected, field.read) << xml_test::Narrow(field.element);
        expectedLines.push_back(L"Topic '" + issue->GetGuid() + L"': " + field.element + L" in " + field.part
                                + L" is not UTF-8; each invalid sequence read as U+FFFD");
    }
    const std::wstring report = project->GetParseReport();
    // Only lines containing "not UTF-8" are kept, so the report's other lines do not disturb the
    // comparison.
    std::wistringstream lines(report);
    std::vector<std::wstring> textLines;
    for (std::wstring line; std::getline(lines, line);)
        if (line.find(L"not UTF-8") != std::wstring::npos)
            textLines.push_back(line);
    std::sort(expectedLines.begin(), expectedLines.end());
    std::sort(textLines.begin(), textLines.end());
    EXPECT_EQ(expectedLines, textLines) << xml_test::Narrow(report);
    // The valid first label is read as is, next to the repaired second label.
    EXPECT_EQ(L"fine", issue->GetAllLabelTexts().front());

    // Saved, the texts are UTF-8 and read back unchanged, with no line.
    const bcf_archive_test::Entries saved = Save(KV_BcfVersion_2_1);
    ASSERT_EQ(1u, saved.count(topic + "/markup.bcf"));
    const std::string& written = saved.at(topic + "/markup.bcf");
    // The check treats an empty widened result as text that is not UTF-8.
    EXPECT_FALSE(xml_test::Wide(written).empty()) << "not UTF-8: " << written;
    // U+FFFD is written as its three-byte UTF-8 form, twice in the title.
    EXPECT_NE(std::string::npos, written.find("Door \xEF\xBF\xBD\xEF\xBF\xBD wide"));
    // Reading the saved archive gives the same texts and no "not UTF-8" line, since the saved
    // bytes are valid.
    ASSERT_EQ(KV_ErrorCode::None, Load(saved, "again.bcf"));
    ASSERT_EQ(1u, project->GetNumberOfIssues());
    issue = project->GetIssueByIndex(0);
    // Indexes 1, 4 and 6 of fields are the title, the description and the comment text.
    EXPECT_EQ(fields[1].expected, issue->GetTitle());
    EXPECT_EQ(fields[4].expected, issue->GetDescription());
    EXPECT_EQ(fields[6].expected, issue->GetCommentByIndex(0)->GetText());
    EXPECT_EQ(std::wstring::npos, project->GetParseReport().find(L"not UTF-8"))
        << xml_test::Narrow(project->GetParseReport());
}

// A document reference that is not UTF-8 names the file whose entry name has
// the same bytes (which the unpack reads as code page 437): the save carries
// that file under the reference as read, U+FFFD and all, with the report's one
// line for the text and none for a missing file.
TEST_F(MarkupTextsTest, ADocumentReferenceThatIsNotUtf8IsCarriedUnderItsReadName)
{
    // Same topic GUID as above; each row names a document by bytes that are not UTF-8.
    const std::string topic = "0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d";
    const struct
    {
        // The second row reaches a folder outside the topic through "../", so both layouts are
        // covered.
        const char* reference;      // as the markup holds it
        std::string entry;          // the file's entry, named with the same bytes
        const char* savedReference; // as the saved markup holds it
        std::string saved;          // where the saved archive holds the file
    } cases[] = {
        {"Notiz_Gr\x81n.pdf", topic + "/Notiz_Gr\x81n.pdf", "Notiz_Gr\xEF\xBF\xBDn.pdf",
         topic + "/Notiz_Gr\xEF\xBF\xBDn.pdf"},
        {"../Documents/Plan \xE9.txt", "Documents/Plan \xE9.txt", "../Documents/Plan \xEF\xBF\xBD.txt",
         "Documents/Plan \xEF\xBF\xBD.txt"},
    };
    for (const auto& row : cases)
    {
        SCOPED_TRACE(row.reference);
        const std::string markup = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Markup><Topic Guid=\"" + topic
                                   + "\" TopicType=\"Issue\" TopicStatus=\"Open\"><Title>Door</Title>"
                                     "<CreationDate>2020-01-02T03:04:05+00:00</CreationDate>"
                                     "<CreationAuthor>a@example.com</CreationAuthor>"
                                     "<DocumentReference Guid=\"d0d0d0d0-0000-4000-8000-000000000003\" "
                                     "isExternal=\"false\"><ReferencedDocument>"
                                   + row.reference + "</ReferencedDocument></DocumentReference></Topic></Markup>";
        // The file's entry is named with the same bytes as the reference, so the reference and the
        // file match once both are read the same way.
        ASSERT_EQ(KV_ErrorCode::None,
                  Load({{"bcf.version", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Version VersionId=\"2.1\"/>"},
                        {topic + "/markup.bcf", markup},
                        {row.entry, "the document"}}));
        ASSERT_EQ(1u, project->GetNumberOfIssues());
        const std::wstring report = project->GetParseReport();
        // The reference text is reported as not UTF-8, but there is no missing-file line, since
        // the unpacked name matches the reference as read.
        EXPECT_NE(std::wstring::npos,
                  report.find(L"Topic/DocumentReference/ReferencedDocument in markup.bcf is not UTF-8"))
            << Narrow(report);
        EXPECT_EQ(std::wstring::npos, report.find(L"reference dropped")) << Narrow(report);

        // The save writes the document under the reference as read, U+FFFD included.
        const bcf_archive_test::Entries saved = Save(KV_BcfVersion_2_1);
        ASSERT_EQ(1u, saved.count(row.saved));
        EXPECT_EQ("the document", saved.at(row.saved));
        const std::string& written = saved.at(topic + "/markup.bcf");
        EXPECT_NE(std::string::npos,
                  written.find(std::string("<ReferencedDocument>") + row.savedReference + "</ReferencedDocument>"))
            << written;

        // Read again, the reference and the file agree: no line.
        ASSERT_EQ(KV_ErrorCode::None, Load(saved, "again.bcf"));
        EXPECT_EQ(std::wstring::npos, project->GetParseReport().find(L"not UTF-8"));
        EXPECT_EQ(std::wstring::npos, project->GetParseReport().find(L"reference dropped"));
        ASSERT_EQ(1u, project->GetIssueByIndex(0)->GetNumberOfDocumentReferences());
    }
}

// A document named with bytes libzip takes for UTF-8 by their lead and
// continuation bytes alone, though they are not UTF-8, is carried as one
// libzip reads as code page 437: the unpack names both kinds of file as code
// page 437 reads them, and so does the reference. UTF-8 is the control
// that names its file as it reads.
TEST_F(MarkupTextsTest, ADocumentNamedWithBytesLibzipTakesForUtf8IsCarried)
{
    const std::string topic = "0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d";
    // The three-byte UTF-8 form of U+FFFD, used to build the expected names.
    const std::string fffd = "\xEF\xBF\xBD";
    const struct
    {
        const char* name;
        std::string bytes;       // in the document's name and its reference
        // Where this differs from bytes, libzip falls back to code page 437 for the entry's name.
        std::string libzipReads; // the name libzip gives the entry
        // Only the UTF-8 row keeps its bytes; in the others each invalid byte becomes one U+FFFD.
        std::string read;        // the reference as read and saved
    } cases[] = {
        {"a surrogate pair (CESU-8)", "\xED\xA0\xBD\xED\xB8\x80", "\xED\xA0\xBD\xED\xB8\x80",
         fffd + fffd + fffd + fffd + fffd + fffd},
        {"an overlong slash", "\xC0\xAF", "\xC0\xAF", fffd + fffd},
        {"a four-byte sequence above U+10FFFF", "\xF5\x80\x80\x80", "\xF5\x80\x80\x80", fffd + fffd + fffd + fffd},
        {"libzip's last four-byte lead", "\xF7\xBF\xBF\xBF", "\xF7\xBF\xBF\xBF", fffd + fffd + fffd + fffd},
        {"a lead libzip refuses", "\xF8\x80", "\xC2\xB0\xC3\x87", fffd + fffd},
        {"UTF-8", "\xC3\xBC", "\xC3\xBC", "\xC3\xBC"},
        {"a byte only code page 437 reads", "\x81", "\xC3\xBC", fffd},
    };
    for (const auto& row : cases)
    {
        SCOPED_TRACE(row.name);
        // The same name is used for the entry and for the reference.
        const std::string document = "Notiz_" + row.bytes + ".pdf";
        const bcf_archive_test::Entries entries = {
            {"bcf.version", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Version VersionId=\"2.1\"/>"},
            {topic + "/markup.bcf", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Markup><Topic Guid=\"" + topic
                                        + "\" TopicType=\"Issue\" TopicStatus=\"Open\"><Title>Door</Title>"
                                          "<CreationDate>2020-01-02T03:04:05+00:00</CreationDate>"
                                          "<CreationAuthor>a@example.com</CreationAuthor><DocumentReference Guid=\""
                                        + DOC + "\" isExternal=\"false\"><ReferencedDocument>" + document
                                        + "</ReferencedDocument></DocumentReference></Topic></Markup>"},
            {topic + "/" + document, "the document"}};

        // How libzip reads the entry's name.
        ASSERT_TRUE(bcf_archive_test::WriteArchive(Path("names.bcf"), entries));
        // The archive is first read with libzip directly, to record how it names the entry.
        int code = 0;
        zip_t* archive = zip_open(Path("names.bcf").c_str(), ZIP_RDONLY, &code);
        ASSERT_NE(nullptr, archive);
        std::string read;
        for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i)
        {
            // ZIP_FL_ENC_GUESS lets libzip decide between UTF-8 and code page 437 for the stored
            // name.
            const std::string name = zip_get_name(archive, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS);
            // topic.size() + 7 covers the topic GUID plus "/Notiz_", which is 7 characters long.
            if (name.compare(0, topic.size() + 7, topic + "/Notiz_") == 0)
                read = name;
        }
        // The archive was opened read-only, so it is closed without writing.
        zip_discard(archive);
        EXPECT_EQ(topic + "/Notiz_" + row.libzipReads + ".pdf", read);

        ASSERT_EQ(KV_ErrorCode::None, Load(entries));
        ASSERT_EQ(1u, project->GetNumberOfIssues());
        const std::wstring report = project->GetParseReport();
        // Only the UTF-8 row reads back unchanged, and only for it is no "not UTF-8" line
        // expected.
        const bool utf8 = row.read == row.bytes;
        EXPECT_EQ(!utf8, report.find(L"Topic/DocumentReference/ReferencedDocument in markup.bcf is not UTF-8")
                             != std::wstring::npos)
            << Narrow(report);
        EXPECT_EQ(std::wstring::npos, report.find(L"reference dropped")) << Narrow(report);

        const bcf_archive_test::Entries saved = Save(KV_BcfVersion_2_1);
        // The saved name follows the reference as read, so the file and the reference stay
        // matched.
        const std::string savedName = topic + "/Notiz_" + row.read + ".pdf";
        ASSERT_EQ(1u, saved.count(savedName)) << "missing " << savedName;
        EXPECT_EQ("the document", saved.at(savedName));
        const std::string& markup = saved.at(topic + "/markup.bcf");
        EXPECT_NE(std::string::npos, markup.find("<ReferencedDocument>Notiz_" + row.read + ".pdf</ReferencedDocument>"))
            << markup;

        // Read again, the reference and the file agree: no line.
        ASSERT_EQ(KV_ErrorCode::None, Load(saved, "again.bcf"));
        // Read again, the saved names are valid UTF-8, so neither line comes back and the
        // reference is kept.
        EXPECT_EQ(std::wstring::npos, project->GetParseReport().find(L"not UTF-8"));
        EXPECT_EQ(std::wstring::npos, project->GetParseReport().find(L"reference dropped"));
        ASSERT_EQ(1u, project->GetIssueByIndex(0)->GetNumberOfDocumentReferences());
    }
}

} // namespace

} // namespace test_ControllerXMLTreeMarkup
