/*
 * Tests ControllerXMLTree::WriteIssueToFile: each test builds a topic in an offline file project,
 * writes it for one or more BCF versions below a temporary output folder, and checks the written
 * files with pugixml and, where a schema applies, with xmllint. The fixture's Write gives each
 * version its own folder, so repeated writes of one version land in the same place. One test reads
 * a written 2.1 topic back with LoadIssueFromFile into a second project and compares field by
 * field. Others check what each version leaves out, how GUIDs are normalised and that an
 * impossible target folder fails the write.
 */
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "ControllerXMLTreeTestSupport.h"
#include "KV_BimSnippet.h"
#include "KV_Comment.h"
#include "KV_IfcFile.h"
#include "KV_SnapShot.h"
#include "KV_User.h"
#include "KV_ViewPoint.h"

namespace test_ControllerXMLTreeTopicWriter {

using namespace Korvalith_internal;
using xml_test::BcfWorld;
using xml_test::Narrow;
using xml_test::Wide;

namespace {

// Listed in this order; sorted by GUID they come as B, C, A.
const std::wstring VP_A = L"aaaaaaaa-aaaa-4aaa-8aaa-aaaaaaaaaaaa";
const std::wstring VP_B = L"11111111-1111-4111-8111-111111111111";
const std::wstring VP_C = L"55555555-5555-4555-8555-555555555555";
// GUIDs of the document reference and the related topic; the read-back test looks for both
// unchanged.
const std::wstring DOC = L"d0d0d0d0-0000-4000-8000-000000000003";
const std::wstring RELATED = L"e0e0e0e0-0000-4000-8000-000000000004";

// Counts only direct children with this name; an empty node or no such child gives zero.
std::size_t Count(const pugi::xml_node& node, const char* name)
{
    const auto children = node.children(name);
    return static_cast<std::size_t>(std::distance(children.begin(), children.end()));
}

// Each test gets a fresh BcfWorld, whose storage holds the topics made locally, and a separate
// output folder that receives the written copies.
class TopicWriterTest : public ::testing::Test
{
protected:
    // A topic with a value in every field the markup holds, three viewpoints
    // (B the default and used by a comment, A and C used by none, only C with
    // a picture) and two comments.
    KV_Issue* CompleteTopic()
    {
        KV_Project* project = world.project.get();
        KV_Issue* issue = world.LocalIssue();
        issue->SetTitle(L"Wall too thin");
        issue->SetDescription(L"Check the wall.");
        issue->SetPriority(project->AddIssuePriority(10, L"High", true));
        issue->SetType(project->AddIssueType(10, L"Error", true));
        // Status 0 comes back as the label "Active" after reading, and is the VerbalStatus that
        // 1.x comments are expected to carry.
        issue->SetStatus(0);
        issue->AddLabel(project->AddIssueLabel(10, L"Structure", true));
        issue->SetMilestone(project->AddMilestone(10, L"Design", true));
        issue->SetOwner(project->CheckAndCreateUser(L"assignee@example.com", false));
        // The read-back test expects this exact epoch value back from GetEpochDeadline; only 2.1
        // writes it, as DueDate.
        issue->SetEpochDeadlineInternal(1585699200);
        // WhatEachVersionWrites expects this link in the ReferenceLink element for every version.
        issue->AddReferenceLink(L"https://example.com/1");

        // One internal IFC file; its epoch date and the external flag set false are both checked
        // after reading back.
        KV_IfcFile* file = issue->CreateIfcFile();
        file->SetName(L"Model.ifc");
        file->SetEpochDate(1414427247);
        file->SetReference(L"../Model.ifc");
        file->SetProjectIfcGlobalId(L"0M6o7Znnv7hxsbWgeu7oQq");
        file->SetExternal(false);
        // Two snippets are made, but the read-back expects one, first.json, and 2.x markup is
        // expected to hold one BimSnippet.
        for (const wchar_t* reference : {L"first.json", L"second.json"})
        {
            KV_BimSnippet* snippet = issue->CreateBimSnippet();
            snippet->SetAttributeSnippetType(L"JSON");
            snippet->SetElementReference(reference);
            snippet->SetElementReferenceSchema(L"http://json-schema.org");
        }
        // The internal files referred to, where a read archive holds them.
        const std::string folder = Narrow(issue->GetLocalStoragePath());
        xml_test::WriteText(folder + "/first.json", "{}");
        // Model.ifc sits one level above the topic folder, matching the relative reference
        // "../Model.ifc"; second.json gets no file.
        xml_test::WriteText(folder + "/../Model.ifc", "ISO-10303-21;");
        KV_DocumentReference* document = issue->CreateDocumentReference();
        document->guid = DOC;
        document->isExternal = true;
        document->referencedDocument = L"http://example.com/doc.pdf";
        document->description = L"Spec";
        issue->CreateRelatedIssue()->guid = RELATED;

        // Created in the order A, B, C; each component GUID is 22 copies of the viewpoint GUID's
        // first character, so A's file names 22 'a', B's 22 '1' and C's 22 '5'.
        for (const std::wstring& guid : {VP_A, VP_B, VP_C})
        {
            KV_ViewPoint* viewPoint = issue->CreateViewPoint(guid);
            viewPoint->SetProjectionType(project->GetProjectionTypeIndex(L"Perspective"));
            viewPoint->SetPerspectiveCameraFieldOfView(50);
            // One component each, to tell the files apart.
            viewPoint->CreateComponentInternal(std::wstring(22, guid[0]).c_str(), L"", true, true);
        }
        const std::vector<unsigned char> png = xml_test::SmallPng();
        // Only C gets a picture, so only C should produce a snapshot file and a Snapshot entry.
        issue->GetViewPointByGuid(VP_C)->GetSnapShot()->SetImage(png.data(), static_cast<unsigned>(png.size()));

        // The first comment uses B, the second no viewpoint; the 2.x Viewpoint checks on comments
        // look only at the first.
        KV_Comment* first = issue->CreateComment();
        first->SetText(L"First");
        first->SetViewPoint(issue->GetViewPointByGuid(VP_B));
        issue->CreateComment()->SetText(L"Second");
        issue->SetDefaultViewPointGuid(VP_B);
        return issue;
    }

    // Writes the topic below a folder of its own; the topic folder's path.
    std::string Write(KV_Issue* issue, KV_BcfVersion version)
    {
        // The folder name is std::to_string of the version enum's integer value, so each version
        // writes to its own folder.
        const std::string folder = output.Path() + "/" + std::to_string(version);
        boost::filesystem::create_directories(folder);
        // EXPECT rather than ASSERT so the path is still returned; the save report explains a
        // failure.
        EXPECT_TRUE(ControllerXMLTree::WriteIssueToFile(*issue, Wide(folder), version))
            << Narrow(LoadIssuesHelper::parseMsg);
        // WriteIssueToFile makes the topic folder below the target, named by the issue GUID.
        return folder + "/" + Narrow(issue->GetGuid());
    }

    // A missing Markup element yields an empty pugixml node, so the callers' checks fail instead
    // of crashing.
    static pugi::xml_node LoadMarkup(pugi::xml_document& document, const std::string& topicFolder)
    {
        EXPECT_EQ(pugi::status_ok, document.load_file((topicFolder + "/markup.bcf").c_str()).status);
        return document.child("Markup");
    }

    BcfWorld world;
    xml_test::TempFolder output;
};

TEST_F(TopicWriterTest, A21TopicFolderIsValidAndReadsBackAsItWas)
{
    KV_Issue* issue = CompleteTopic();
    const std::string topic = Write(issue, KV_BcfVersion_2_1);

    // Every viewpoint is written, used by a comment or not; the default one
    // without prefix; a snapshot only where there is a picture.
    const std::string b = Narrow(VP_B), c = Narrow(VP_C), a = Narrow(VP_A);
    // The default viewpoint B is written as viewpoint.bcfv without prefix; C and A get their GUID
    // as prefix, and all three must pass the visinfo schema.
    for (const std::string& name : {std::string("viewpoint.bcfv"), c + "_viewpoint.bcfv", a + "_viewpoint.bcfv"})
    {
        ASSERT_TRUE(xml_test::Exists(topic + "/" + name)) << name;
        EXPECT_VALID(topic + "/" + name, "visinfo.xsd");
    }
    EXPECT_TRUE(xml_test::Exists(topic + "/" + c + "_snapshot.png"));
    EXPECT_FALSE(xml_test::Exists(topic + "/snapshot.png"));
    EXPECT_FALSE(xml_test::Exists(topic + "/" + a + "_snapshot.png"));
    EXPECT_VALID(topic + "/markup.bcf", "markup.xsd");

    pugi::xml_document document;
    const pugi::xml_node markup = LoadMarkup(document, topic);
    std::vector<std::string> guids;
    for (const pugi::xml_node& entry : markup.children("Viewpoints"))
    {
        guids.push_back(entry.attribute("Guid").value());
        EXPECT_EQ(guids.back() == c, !entry.child("Snapshot").empty()) << guids.back();
    }
    // The entries come as B, C, A rather than in the creation order A, B, C.
    EXPECT_EQ((std::vector<std::string>{b, c, a}), guids);
    // The default viewpoint's entry points at the unprefixed file.
    EXPECT_STREQ("viewpoint.bcfv", markup.find_child_by_attribute("Viewpoints", "Guid", b.c_str()).child_value("Viewpoint"));

    // Read into another project.
    BcfWorld reader;
    // output/4 must be the folder Write named after KV_BcfVersion_2_1's integer value; topic
    // folders under the storage are found by GUID.
    reader.project->SetStorage(true, Wide(output.Path() + "/4"));
    // Given the written topic's GUID, this file issue's topic folder is the one Write just made.
    KV_Issue* reread = reader.FileIssue(issue->GetGuid());
    ASSERT_TRUE(ControllerXMLTree::LoadIssueFromFile(reread)) << Narrow(LoadIssuesHelper::parseMsg);
    KV_Project* project = reader.project.get();
    EXPECT_EQ(issue->GetTitle(), reread->GetTitle());
    EXPECT_EQ(issue->GetDescription(), reread->GetDescription());
    EXPECT_EQ(issue->GetIndex(), reread->GetIndex());
    EXPECT_EQ(std::vector<std::wstring>{L"Structure"}, reread->GetAllLabelTexts());
    EXPECT_EQ(L"High", project->GetIssuePriorityLabelByIndex(reread->GetPriority()));
    EXPECT_EQ(L"Error", project->GetIssueTypeLabelByIndex(reread->GetType()));
    // Status index 0 was written and comes back as the label "Active".
    EXPECT_EQ(L"Active", project->GetIssueStatusLabelByIndex(reread->GetStatus()));
    EXPECT_EQ(L"Design", project->GetMilestoneLabelByIndex(reread->GetMilestone()));
    EXPECT_EQ(issue->GetEpochCreatedOn(), reread->GetEpochCreatedOn());
    EXPECT_EQ(issue->GetEpochModifiedOn(), reread->GetEpochModifiedOn());
    EXPECT_EQ(1585699200u, reread->GetEpochDeadline());
    EXPECT_EQ(issue->GetCreator()->GetIdentifier(), reread->GetCreator()->GetIdentifier());
    EXPECT_EQ(L"assignee@example.com", reread->GetOwner()->GetIdentifier());
    ASSERT_EQ(1u, reread->GetNumberOfIfcFiles());
    EXPECT_EQ(1414427247u, reread->GetIfcFileByIndex(0)->GetEpochDate());
    EXPECT_FALSE(reread->GetIfcFileByIndex(0)->IsExternal());
    // The schema allows one snippet per topic.
    ASSERT_EQ(1u, reread->GetNumberOfBimSnippets());
    EXPECT_EQ(L"first.json", reread->GetBimSnippetByIndex(0)->GetElementReference());
    ASSERT_EQ(1u, reread->GetNumberOfDocumentReferences());
    EXPECT_EQ(DOC, reread->GetDocumentReferenceByIndex(0)->guid);
    EXPECT_TRUE(reread->GetDocumentReferenceByIndex(0)->isExternal);
    ASSERT_EQ(1u, reread->GetNumberOfRelatedIssues());
    EXPECT_EQ(RELATED, reread->GetRelatedIssueByIndex(0)->guid);
    ASSERT_EQ(2u, reread->GetNumberOfComments());
    EXPECT_EQ(issue->GetCommentByIndex(0)->GetGuid(), reread->GetCommentByIndex(0)->GetGuid());
    EXPECT_EQ(VP_B, reread->GetCommentByIndex(0)->GetViewPointGuid());
    EXPECT_EQ(L"Second", reread->GetCommentByIndex(1)->GetText());
    // All three viewpoints come back, including A and C that no comment uses.
    ASSERT_EQ(3u, reread->GetNumberOfViewPoints());
    EXPECT_TRUE(reread->GetViewPointByGuid(VP_C)->GetSnapShot()->HasImage());
}

TEST_F(TopicWriterTest, WhatEachVersionWrites)
{
    KV_Issue* issue = CompleteTopic();
    // One row per version: documents and related name the element spelling expected, or nullptr
    // when neither spelling may appear; commentStatus marks the 1.x comment form with VerbalStatus
    // and Status.
    struct
    {
        KV_BcfVersion version;
        bool assignedTo;
        bool dueDateAndStage;
        const char* documents;
        const char* related;
        bool commentTopic;
        std::size_t snippets;
        std::size_t viewpointEntries;
        bool commentStatus;
    } cases[] = {
        {KV_BcfVersion_1_0, false, false, nullptr, nullptr, true, 0, 0, true},
        {KV_BcfVersion_1_1, true, false, nullptr, nullptr, true, 0, 0, true},
        {KV_BcfVersion_2_0, true, false, "DocumentReferences", "RelatedTopics", true, 1, 3, false},
        {KV_BcfVersion_2_1, true, true, "DocumentReference", "RelatedTopic", false, 1, 3, false},
    };
    // The same topic is written once per version, each into its own folder.
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.version);
        pugi::xml_document document;
        const pugi::xml_node markup = LoadMarkup(document, Write(issue, test.version));
        const pugi::xml_node topic = markup.child("Topic");
        EXPECT_EQ(test.assignedTo, !topic.child("AssignedTo").empty());
        EXPECT_EQ(test.dueDateAndStage, !topic.child("DueDate").empty());
        EXPECT_EQ(test.dueDateAndStage, !topic.child("Stage").empty());
        // Both spellings are checked, so a version writing the wrong one fails as well as one
        // writing none.
        for (const char* name : {"DocumentReferences", "DocumentReference"})
            EXPECT_EQ(test.documents != nullptr && std::string(name) == test.documents, !topic.child(name).empty())
                << name;
        for (const char* name : {"RelatedTopics", "RelatedTopic"})
            EXPECT_EQ(test.related != nullptr && std::string(name) == test.related, !topic.child(name).empty()) << name;
        EXPECT_EQ(test.snippets, Count(topic, "BimSnippet"));
        EXPECT_EQ(test.viewpointEntries, Count(markup, "Viewpoints"));
        // TopicType is expected exactly in the 2.x rows, where comments carry no status.
        EXPECT_EQ(!test.commentStatus, !topic.attribute("TopicType").empty());
        ASSERT_EQ(2u, Count(markup, "Comment"));
        const pugi::xml_node comment = markup.child("Comment");
        // Each comment carries a Topic child in 1.0, 1.1 and 2.0, but not in 2.1.
        EXPECT_EQ(test.commentTopic, !comment.child("Topic").empty());
        EXPECT_EQ(test.commentStatus, !comment.child("VerbalStatus").empty());
        if (test.commentStatus)
        {
            // The comment's VerbalStatus is the topic status label and its Status the topic type
            // label, Active and Error here.
            EXPECT_STREQ("Active", comment.child_value("VerbalStatus"));
            EXPECT_STREQ("Error", comment.child_value("Status"));
        }
        // The first comment uses viewpoint B, so 2.x writes its Viewpoint reference; 1.x has none.
        EXPECT_EQ(!test.commentStatus, !comment.child("Viewpoint").empty());
        EXPECT_STREQ("https://example.com/1", topic.child_value("ReferenceLink"));
        EXPECT_STREQ("Wall too thin", topic.child_value("Title"));
    }
}

// A 1.x topic holds a single viewpoint.bcfv, taken from the default; case C has a picture and so a
// snapshot.png, case B has none.
TEST_F(TopicWriterTest, A1xTopicHasTheViewpointOfItsDefaultSnapshot)
{
    KV_Issue* issue = CompleteTopic();
    struct
    {
        std::wstring defaultGuid;
        std::string component;
        bool snapshot;
    } cases[] = {
        {VP_C, std::string(22, '5'), true},
        {VP_B, std::string(22, '1'), false},
    };
    for (const auto& test : cases)
    {
        issue->SetDefaultViewPointGuid(test.defaultGuid);
        // Cleared so the report checked below holds only this write.
        LoadIssuesHelper::parseMsg.clear();
        // Both cases write 1.1 into the same folder.
        const std::string topic = Write(issue, KV_BcfVersion_1_1);
        pugi::xml_document document;
        ASSERT_EQ(pugi::status_ok, document.load_file((topic + "/viewpoint.bcfv").c_str()).status);
        EXPECT_STREQ(test.component.c_str(),
                     document.child("VisualizationInfo").child("Components").child("Component").attribute("IfcGuid").value());
        EXPECT_EQ(test.snapshot, xml_test::Exists(topic + "/snapshot.png"));
        // The save report names the viewpoints the version cannot hold, and only those.
        for (const std::wstring& guid : {VP_A, VP_B, VP_C})
            EXPECT_EQ(guid != test.defaultGuid,
                      xml_test::Contains(LoadIssuesHelper::parseMsg, L"'" + guid + L"' left out"))
                << Narrow(LoadIssuesHelper::parseMsg);
        // Removed so the second case cannot find the first case's snapshot.png or viewpoint file.
        boost::filesystem::remove_all(topic);
    }
}

// A related topic read in upper case names the topic, which is written in lower
// case; GUIDs the 2.x schemas refuse and a comment without a date are not written
// as they stand, in 2.0 as in 2.1.
TEST_F(TopicWriterTest, RelatedTopicsAreWrittenAsTheirTopicIs)
{
    KV_Issue* issue = world.LocalIssue();
    issue->SetTitle(L"Related");
    // Upper-case input; the check below expects the lower-case form in the markup.
    issue->CreateRelatedIssue()->guid = L"5019D939-62A4-45E9-AC25-6BDC2AF9F6CF";
    // Not a GUID, so the check below expects only one related entry.
    issue->CreateRelatedIssue()->guid = L"not-a-guid";
    KV_DocumentReference* document = issue->CreateDocumentReference();
    document->guid = L"doc-1";
    document->isExternal = true;
    document->referencedDocument = L"http://example.com/doc.pdf";
    issue->CreateComment()->SetText(L"Undated");
    // A zero creation date; the written markup must still pass the schema.
    issue->GetCommentByIndex(0)->SetEpochCreatedOn(0);
    for (KV_BcfVersion version : {KV_BcfVersion_2_0, KV_BcfVersion_2_1})
    {
        SCOPED_TRACE(version);
        pugi::xml_document markupDocument;
        const std::string folder = Write(issue, version);
        const pugi::xml_node markup = LoadMarkup(markupDocument, folder);
        const pugi::xml_node topic = markup.child("Topic");
        // 2.1 names the element RelatedTopic, 2.0 RelatedTopics.
        const char* relatedName = version == KV_BcfVersion_2_1 ? "RelatedTopic" : "RelatedTopics";
        ASSERT_EQ(1u, Count(topic, relatedName));
        EXPECT_STREQ("5019d939-62a4-45e9-ac25-6bdc2af9f6cf", topic.child(relatedName).attribute("Guid").value());
        EXPECT_EQ(Narrow(issue->GetGuid()), topic.attribute("Guid").value());
        // 2.0 output is checked against a relaxed 2.0 markup schema rather than the strict one.
        EXPECT_EQ("", test_support::Xmllint(
                          test_support::BcfSchema(version == KV_BcfVersion_2_1 ? "2.1" : "relaxed-2.0", "markup.xsd"),
                          {folder + "/markup.bcf"}));
    }
}

TEST_F(TopicWriterTest, UndefinedValuesAndEmptyListsAreLeftOut)
{
    KV_Project* project = world.project.get();
    KV_Issue* issue = world.LocalIssue();
    issue->SetTitle(L"Plain");
    // Priority, type and status are registered under the label "Undefined", and none of them may
    // appear in the markup.
    issue->SetPriority(project->AddIssuePriority(4294967295u, L"Undefined", true));
    issue->SetType(project->AddIssueType(4294967295u, L"Undefined", true));
    issue->SetStatus(project->AddIssueStatus(4294967295u, L"Undefined", true));
    // Milestone 0 must write no Stage.
    issue->SetMilestone(0);
    // A comment with no status of its own; neither Status nor VerbalStatus may appear in it.
    issue->CreateComment()->SetText(L"Note");

    for (KV_BcfVersion version : {KV_BcfVersion_1_0, KV_BcfVersion_2_1})
    {
        SCOPED_TRACE(version);
        const std::string topic = Write(issue, version);
        pugi::xml_document document;
        const pugi::xml_node markup = LoadMarkup(document, topic);
        // The topic has no IFC file, and no Header element is expected.
        EXPECT_TRUE(markup.child("Header").empty());
        const pugi::xml_node element = markup.child("Topic");
        for (const char* name : {"Priority", "Stage", "Labels", "BimSnippet", "ReferenceLink"})
            EXPECT_TRUE(element.child(name).empty()) << name;
        EXPECT_TRUE(element.attribute("TopicType").empty());
        EXPECT_TRUE(element.attribute("TopicStatus").empty());
        EXPECT_TRUE(markup.child("Comment").child("Status").empty());
        EXPECT_TRUE(markup.child("Comment").child("VerbalStatus").empty());
        // Only the 2.1 output is checked against the schema.
        if (version == KV_BcfVersion_2_1)
        {
            EXPECT_VALID(topic + "/markup.bcf", "markup.xsd");
        }
    }
}

TEST_F(TopicWriterTest, ATopicFolderThatCannotBeMadeFailsTheWrite)
{
    KV_Issue* issue = world.LocalIssue();
    // A plain file stands where the target folder should be, so the topic folder below it cannot
    // be made.
    const std::string blocker = output.Path() + "/file";
    xml_test::WriteText(blocker, "not a folder");
    EXPECT_FALSE(ControllerXMLTree::WriteIssueToFile(*issue, Wide(blocker), KV_BcfVersion_2_1));
    // A target below that file fails as well, here for version 1.0.
    EXPECT_FALSE(ControllerXMLTree::WriteIssueToFile(*issue, Wide(blocker + "/below"), KV_BcfVersion_1_0));
}

} // namespace

} // namespace test_ControllerXMLTreeTopicWriter
