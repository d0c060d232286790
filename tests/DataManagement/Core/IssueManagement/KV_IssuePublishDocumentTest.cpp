/*
 * Checks the JSON documents that an issue, its comments and its viewpoints produce for publishing,
 * by writing each with rapidjson's compact writer and comparing the exact text, so member order
 * and number formatting both matter. PublishWorld supplies a project in standard or extended mode,
 * and NewIssue adds a TestIssue with a fixed guid and allows every operation so rights never
 * decide an outcome. Topic documents are checked row by row in a parameterized suite, then for
 * topics merged from the server, for the favorites, notified users, approval and default viewpoint
 * documents, for comments, and for viewpoint components, cameras, geometry and snapshots.
 */
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "support/ExpectCode.h"
#include "support/PublishWorld.h"
#include "support/TestIssue.h"
#include "support/TestPictures.h"
#include "KV_Comment.h"
#include "KV_Issue.h"
#include "KV_SnapShot.h"
#include "KV_ViewPoint.h"
#include "StringConversions.h"

namespace test_KV_IssuePublishDocument {

namespace {
using namespace Korvalith_internal;
using test_support::PublishWorld;

// Fixed guid that every expected topic document starts with (see HEAD).
const wchar_t* const GUID = L"0a1b2c3d-0000-4000-8000-000000000001";
// The retrieved_on text that the extended documents of these locally built issues carry.
const std::string NEVER_RETRIEVED = "1970-01-01T00:00:00.000000+00:00";

// Writes the value with no whitespace, so the expected strings spell out every member in order,
// with doubles such as 2 written as 2.0.
std::string Compact(const rapidjson::Value& value)
{
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    value.Accept(writer);
    return buffer.GetString();
}

std::string TopicDocument(const KV_Issue* issue, bool extended)
{
    // IssueData selects the topic document; the other publish types are checked in ColdDocuments.
    return Compact(issue->GetBcfApiJsonDocumentToPublish(KV_IssuePublishType::IssueData, extended));
}

// A new server issue: type 0 "Issue", status 0 "Active", priority 1 (empty value),
// milestone 0 "m1" are the project's defaults.
struct TopicCase
{
    // Used both as the printed row label and as the generated test name.
    const char* name;
    bool extended;
    // Applied to a freshly added issue before its document is built; an empty lambda leaves the
    // defaults.
    std::function<void(PublishWorld&, test_support::TestIssue*)> change;
    // The whole compact document, compared character for character.
    std::string expected;
};

// Lets gtest print a row by its name instead of dumping the struct's bytes.
void PrintTo(const TopicCase& c, std::ostream* os) { *os << c.name; }

test_support::TestIssue* NewIssue(PublishWorld& world)
{
    auto* issue = new test_support::TestIssue(world.project.get(), GUID, false);
    // The test keeps only this raw pointer; the issue is registered with the project so that
    // project lookups find it.
    world.project->AddIssue(issue);
    // Rights are not under test here.
    for (int operation = 0; operation <= 82; ++operation)
        issue->Allow(static_cast<KV_Operation>(operation));
    return issue;
}

class TopicDocumentTest : public ::testing::TestWithParam<TopicCase>
{
};

TEST_P(TopicDocumentTest, MembersInOrder)
{
    const TopicCase& c = GetParam();
    // A new world per row, so the standard or extended mode matches what the row expects.
    PublishWorld world(c.extended);
    test_support::TestIssue* issue = NewIssue(world);
    c.change(world, issue);
    EXPECT_EQ(c.expected, TopicDocument(issue, c.extended));
}

// Members every topic document opens with, taken from the project defaults; it ends in a comma so
// each row continues straight on with "title".
const std::string HEAD = R"({"guid":"0a1b2c3d-0000-4000-8000-000000000001","topic_type":"Issue","topic_status":"Active",)";

// The last argument turns each row's name into its test name, so a failure points at the row.
INSTANTIATE_TEST_SUITE_P(
    Documents, TopicDocumentTest,
    ::testing::Values(
        TopicCase{"StandardAssigneeNoDueDate", false,
                  [](PublishWorld& w, test_support::TestIssue* i) {
                      i->SetTitle(L"Crack");
                      // Setting an owner is what puts "assigned_to" into the standard document;
                      // the other rows set none and have no such member.
                      i->SetOwner(w.User(L"lead@example.com"));
                  },
                  HEAD + R"("title":"Crack","priority":"High","index":9223372036854775807,)"
                         R"("assigned_to":"lead@example.com","stage":"Undefined","description":""})"},
        TopicCase{"InvalidIndexesLeaveMembersOut", false,
                  [](PublishWorld&, test_support::TestIssue* i) {
                      // With no milestone index the standard document leaves "stage" out, unlike
                      // the first row where it reads "Undefined".
                      i->MergeMilestone(KV_Issue::NO_INDEX);
                  },
                  HEAD + R"("title":"","priority":"High","index":9223372036854775807,"description":""})"},
        TopicCase{"LabelsOnlyWhenChangedDueDateLocal", false,
                  [](PublishWorld&, test_support::TestIssue* i) {
                      i->SetPriority(0);
                      // Labels are added 1 then 0 but appear as "MEP","Structure"; the member is
                      // present only because labels were changed.
                      i->AddLabel(1);
                      i->AddLabel(0);
                      i->SetDescription(L"Wall \"B\"\n");
                      // The expected due_date is built the same way: 1700000000 seconds times
                      // 1000000 gives 1.7e15 microseconds, formatted through GetValue(0) so the
                      // text does not depend on the machine.
                      i->SetEpochDeadlineInternal(1700000000);
                  },
                  HEAD + R"("title":"","priority":"High","index":9223372036854775807,"labels":["MEP","Structure"],)"
                         R"("stage":"Undefined","description":"Wall \"B\"\n","due_date":")" +
                      VARZO::StringConversions::WstringToString(
                          KV_TimeStamp(nullptr, 1700000000ull * 1000000).GetValue(0)) +
                      "\"}"},
        TopicCase{"ExtendedEndsWithRetrievedOn", true, [](PublishWorld&, test_support::TestIssue*) {},
                  HEAD + R"("title":"","priority":null,"index":9223372036854775807,"stage":"m1","description":"",)"
                         R"("area":"north","visibility":"all","approvals":[],"extended_data":"","retrieved_on":")" +
                      NEVER_RETRIEVED + "\"}"},
        TopicCase{"ExtendedEveryMember", true,
                  [](PublishWorld& w, test_support::TestIssue* i) {
                      // Asking for a custom field is what makes the client send them.
                      w.project->GetFieldById(KV_FieldId::CustomSelect1);
                      // Select values are sent as entry text, after the text fields: "13" and "14"
                      // first, then "11" and "12".
                      i->SetCustomSelectFieldValueById(KV_FieldId::CustomSelect1, 1);
                      i->SetCustomSelectFieldValueById(KV_FieldId::CustomSelect2, 0);
                      i->SetCustomTextFieldValueById(KV_FieldId::CustomText2, L"ref");
                      i->SetExtendedData(L"x");
                      // The expected client_issue_id is lower case ("ac-7"), and client_id is
                      // "AC", the same text the project is created with in the messages tests.
                      i->SetClientIssueId(L"AC-7");
                      i->SetIssueLocation(KV_3DPoint(1.5, 2, -3));
                      i->AddApproverEntry(w.User(L"lead@example.com"), true);
                      // An approver entry with no user does not show up in "approvals".
                      i->AddApproverEntry(nullptr, true);
                  },
                  HEAD + R"("title":"","priority":null,"index":9223372036854775807,"stage":"m1","description":"",)"
                         R"("area":"north","customfields":{"13":"","14":"ref","11":"Architecture","12":"Electrical"},)"
                         R"("visibility":"all","approvals":[{"user":"lead@example.com","approved":true}],)"
                         R"("extended_data":"x","client_id":"AC","client_issue_id":"ac-7",)"
                         R"("issue_location":{"x":1.5,"y":2.0,"z":-3.0},"retrieved_on":")" +
                      NEVER_RETRIEVED + "\"}"},
        TopicCase{"CustomSelectOfValueZeroLeftOut", true,
                  [](PublishWorld& w, test_support::TestIssue* i) {
                      w.project->GetFieldById(KV_FieldId::CustomText1);
                      // A select value of 0 leaves "11" out, while "12" still shows its default
                      // "Electrical".
                      i->SetCustomSelectFieldValueById(KV_FieldId::CustomSelect1, 0);
                      i->SetCustomTextFieldValueById(KV_FieldId::CustomText1, L"n");
                  },
                  HEAD + R"("title":"","priority":null,"index":9223372036854775807,"stage":"m1","description":"",)"
                         R"("area":"north","customfields":{"13":"n","14":"","12":"Electrical"},)"
                         R"("visibility":"all","approvals":[],"extended_data":"","retrieved_on":")" +
                      NEVER_RETRIEVED + "\"}"}),
    [](const ::testing::TestParamInfo<TopicCase>& row) { return std::string(row.param.name); });

// A topic from the server sends back the stage and area it had, or those the
// user picked since; one without them sends none (null) whatever entry the
// issue shows for none: "-" on a standard server, the first entry otherwise.
TEST(KV_IssuePublishDocumentTest, MergedTopicSendsOnlyTheStageAndAreaItHadOrThatWerePicked)
{
    struct Case
    {
        const char* name;
        bool extended;
        // Members after guid and title in the parsed topic, each starting with a comma.
        std::string members; // of the topic
        // Compact "stage" then "area" separated by a space, "<absent>" for a member the document
        // lacks.
        std::string sent;    // stage and area of the document, after a title change only
    };
    // Areas are members of the extended document only.
    const Case cases[] = {
        {"StandardNamed", false, R"(,"stage":"m1")", R"("m1" <absent>)"},
        {"StandardNone", false, "", "null <absent>"},
        {"StandardNull", false, R"(,"stage":null)", "null <absent>"},
        {"ExtendedNamed", true, R"(,"stage":"m1","area":"north")", R"("m1" "north")"},
        {"ExtendedNone", true, "", "null null"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        PublishWorld world(c.extended);
        // The milestone index returned here is picked later in the loop body; the new area is
        // never picked.
        const unsigned picked = world.project->AddMilestone(8, L"Phase 2", true);
        world.project->AddArea(10, L"South wing", true);
        WDocument topic;
        // Builds the server topic from the fixed guid, the title "Crack" and the row's members, as
        // wide text for WDocument.
        topic.Parse(
            VARZO::StringConversions::StringToWstring(
                std::string(R"({"guid":"0a1b2c3d-0000-4000-8000-000000000001","title":"Crack")") + c.members + "}")
                .c_str());
        // This constructor takes the parsed topic in place of the plain flag NewIssue passes.
        auto* issue = new test_support::TestIssue(world.project.get(), GUID, topic);
        world.project->AddIssue(issue);
        for (int operation = 0; operation <= 82; ++operation)
            issue->Allow(static_cast<KV_Operation>(operation));
        // Rebuilds the document on each call, so it reflects the issue's state at that moment.
        const auto stageAndArea = [&] {
            const rapidjson::Document document =
                issue->GetBcfApiJsonDocumentToPublish(KV_IssuePublishType::IssueData, c.extended);
            std::string text;
            for (const char* name : {"stage", "area"})
            {
                const auto member = document.FindMember(name);
                text +=
                    (text.empty() ? "" : " ") + (member == document.MemberEnd() ? "<absent>" : Compact(member->value));
            }
            return text;
        };

        // A title change alone makes a document to send; stage and area must come out as the
        // server had them.
        issue->SetTitle(L"Crack in wall");
        EXPECT_EQ(c.sent, stageAndArea());
        // After the publish is marked done, the same stage and area still go out.
        issue->ResetPublishedChanges(KV_IssuePublishType::IssueData);
        EXPECT_EQ(c.sent, stageAndArea()) << "what was sent is what the server holds";

        // A stage the user picks is sent, also after it was published.
        issue->SetMilestone(picked);
        const std::string pickedStage =
            std::string(R"("Phase 2")") + (c.extended ? c.sent.substr(c.sent.find(' ')) : " <absent>");
        EXPECT_EQ(pickedStage, stageAndArea());
        issue->ResetPublishedChanges(KV_IssuePublishType::IssueData);
        issue->SetTitle(L"Crack in wall B");
        // The picked stage is still sent after the reset, with only the title changed since.
        EXPECT_EQ(pickedStage, stageAndArea());
    }
}

TEST(KV_IssuePublishDocumentTest, ColdDocuments)
{
    PublishWorld world(true);
    test_support::TestIssue* issue = NewIssue(world);
    auto doc = [&](KV_IssuePublishType type) { return Compact(issue->GetBcfApiJsonDocumentToPublish(type, true)); };

    // With nothing set, favorites and notified users are empty arrays.
    EXPECT_EQ("[]", doc(KV_IssuePublishType::Favorites));
    EXPECT_EQ("[]", doc(KV_IssuePublishType::NotifiedUsers));
    // Publish type 5, outside the named types, yields a JSON null document.
    EXPECT_EQ("null", doc(static_cast<KV_IssuePublishType>(5)));
    EXPECT_EQ(R"({"retrieved_on":")" + NEVER_RETRIEVED + "\"}", doc(KV_IssuePublishType::Approval));
    // An unset default viewpoint is refused with OperationDenied and this exact message, instead
    // of producing a document.
    test_support::ExpectCode(
        KV_ErrorCode::OperationDenied, [&] { doc(KV_IssuePublishType::DefaultViewPoint); },
        L"It is not allowed to publish empty default viewpoint");

    issue->AddFavoritesSet(1);
    issue->AddFavoritesSet(0);
    issue->AddNotifiedUser(world.User(L"lead@example.com"));
    issue->AddNotifiedUser(world.User(L"me@example.com"));
    issue->SetDefaultViewPointGuid(L"5c3b0e1a-1111-4000-8000-000000000009");
    // Favorite sets added as 1 then 0 come out as "Later","Watch list".
    EXPECT_EQ(R"(["Later","Watch list"])", doc(KV_IssuePublishType::Favorites));
    EXPECT_EQ(R"(["lead@example.com","me@example.com"])", doc(KV_IssuePublishType::NotifiedUsers));
    EXPECT_EQ(R"("5c3b0e1a-1111-4000-8000-000000000009")", doc(KV_IssuePublishType::DefaultViewPoint));

    // Approval status 1 is sent as "approved":true and 2 as false, each followed by retrieved_on.
    for (const auto& row : std::vector<std::pair<std::int32_t, std::string>>{{1, "true"}, {2, "false"}})
    {
        issue->SetApprovalStatus(row.first);
        EXPECT_EQ(R"({"approved":)" + row.second + R"(,"retrieved_on":")" + NEVER_RETRIEVED + "\"}",
                  doc(KV_IssuePublishType::Approval));
    }
}

TEST(KV_IssuePublishDocumentTest, CommentDocument)
{
    // The comment document is the same in both modes except for the extended tail.
    for (bool extended : {false, true})
    {
        PublishWorld world(extended);
        KV_Issue* issue = world.project->CreateIssue(GUID);
        KV_ViewPoint* viewPoint = issue->CreateViewPoint(L"5c3b0e1a-1111-4000-8000-000000000009");
        KV_Comment* comment = issue->CreateComment(L"7d000000-0000-4000-8000-000000000003");
        comment->SetText(L"See here");
        comment->SetViewPoint(viewPoint);
        const std::string tail = extended ? R"(,"extended_data":"","retrieved_on":")" + NEVER_RETRIEVED + "\"" : "";
        EXPECT_EQ(R"({"comment":"See here","viewpoint_guid":"5c3b0e1a-1111-4000-8000-000000000009")" + tail + "}",
                  Compact(comment->GetBcfApiJsonDocumentToPublish(extended)));
    }
}

} // namespace

namespace {

// A 22-character IFC GlobalId of the number; ids sort as their numbers do.
std::string Id(unsigned number)
{
    // Writes the number in base 64 from the right-hand end with this alphabet; unused leading
    // places stay '$', the zero digit. Id(65): 65 % 64 = 1 gives '0' at place 21, 65 / 64 = 1
    // gives '0' at place 20, so twenty '$' then "00".
    static const char digits[] = "$0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz";
    std::string id(22, '$');
    for (int i = 21; i >= 0 && number > 0; --i, number /= 64)
        id[static_cast<size_t>(i)] = digits[number % 64];
    return id;
}

std::string Refs(const std::vector<unsigned>& numbers)
{
    std::string text = "[";
    for (unsigned n : numbers)
        text += (text.size() > 1 ? "," : "") + std::string(R"({"ifc_guid":")") + Id(n) + "\"}";
    return text + "]";
}

struct Component
{
    unsigned number;
    // Colour text; an empty one keeps the component out of "coloring".
    const wchar_t* colour;
    bool selected;
    bool visible;
};

struct VisibilityCase
{
    const char* name;
    std::vector<Component> components;
    // The expected "components" member after "coloring" (none in these rows).
    bool defaultVisible;
    // Expected "selection" and, below, "exceptions" numbers, in the order they appear in the
    // document.
    std::vector<unsigned> selection;
    std::vector<unsigned> exceptions;
};

struct ViewPointWorld
{
    // Each instance builds its own world, test issue and viewpoint.
    explicit ViewPointWorld(bool extended) : world(extended)
    {
        issue = NewIssue(world);
        viewPoint = issue->CreateViewPoint(L"5c3b0e1a-1111-4000-8000-000000000009");
    }
    std::string Document(bool extended) { return Compact(viewPoint->GetBcfApiJsonDocumentToPublish(extended)); }
    void Add(const std::vector<Component>& components)
    {
        for (const Component& c : components)
            viewPoint->CreateComponent(VARZO::StringConversions::StringToWstring(Id(c.number)), c.colour, c.selected,
                                       c.visible);
        // Called once after all components are created, before any document is built.
        viewPoint->FinalizeComponentAddition();
        // Turns openings on, so HINTS expects "openings_visible":true in every component document.
        viewPoint->SetViewSetupHint(KV_ViewSetupHint::OpeningsVisible, true);
    }

    PublishWorld world;
    test_support::TestIssue* issue = nullptr;
    KV_ViewPoint* viewPoint = nullptr;
};

// The view_setup_hints member every components document ends with, matching the hint set in Add.
const std::string HINTS = R"("view_setup_hints":{"spaces_visible":false,"space_boundaries_visible":false,)"
                          R"("openings_visible":true})";

TEST(KV_ViewPointPublishDocumentTest, DefaultVisibilityAndExceptions)
{
    // The exceptions are exactly the components whose visibility differs from
    // the default: a receiver then shows what this viewpoint shows.
    const std::vector<VisibilityCase> cases = {
        {"ten visible plain, two hidden",
         {{1, L"", false, true}, {2, L"", false, true}, {3, L"", false, true}, {4, L"", false, true},
          {5, L"", false, true}, {6, L"", false, true}, {7, L"", false, true}, {8, L"", false, true},
          {9, L"", false, true}, {10, L"", false, true}, {11, L"", false, false}, {12, L"", false, false}},
         false, {}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {"five hidden plain, one visible selected",
         {{1, L"", false, false}, {2, L"", false, false}, {3, L"", true, true}, {4, L"", false, false},
          {5, L"", false, false}, {6, L"", false, false}},
         true, {3}, {1, 2, 4, 5, 6}},
        {"only visible selected", {{1, L"", true, true}, {2, L"", true, true}}, false, {1, 2}, {1, 2}},
        {"a hidden selected one beside visible plain ones",
         {{1, L"", false, true}, {2, L"", true, false}}, false, {2}, {1}},
        {"only hidden selected", {{1, L"", true, false}}, true, {1}, {1}},
    };
    // Standard mode throughout, so no extended members follow the components.
    for (const VisibilityCase& c : cases)
    {
        ViewPointWorld w(false);
        w.Add(c.components);
        const std::string expected = R"({"lines":[],"clipping_planes":[],"components":{"selection":)" +
                                     Refs(c.selection) + R"(,"visibility":{"default_visibility":)" +
                                     (c.defaultVisible ? "true" : "false") + R"(,"exceptions":)" +
                                     Refs(c.exceptions) + "," + HINTS + "}}}";
        // The row name labels a failure, since all rows run in one test.
        EXPECT_EQ(expected, w.Document(false)) << c.name;
    }
}

TEST(KV_ViewPointPublishDocumentTest, ColoringComesFirstInColourSetOrder)
{
    ViewPointWorld w(false);
    // Components 1 and 3 share a colour and are grouped together; 4 has no colour, is hidden, and
    // is therefore the only exception.
    w.Add({{1, L"FF0000", false, true}, {2, L"00FF00", true, true}, {3, L"FF0000", false, true},
           {4, L"", false, false}});
    // The "00FF00" group comes before "FF0000" although red was added first, and coloring comes
    // before selection.
    const std::string expected =
        R"({"lines":[],"clipping_planes":[],"components":{"coloring":[{"color":"00FF00","components":)" + Refs({2}) +
        R"(},{"color":"FF0000","components":)" + Refs({1, 3}) + R"(}],"selection":)" + Refs({2}) +
        R"(,"visibility":{"default_visibility":true,"exceptions":)" + Refs({4}) + "," + HINTS + "}}}";
    EXPECT_EQ(expected, w.Document(false));
}

TEST(KV_ViewPointPublishDocumentTest, CamerasGeometrySnapshotAndExtensions)
{
    ViewPointWorld w(true);
    KV_ViewPoint* v = w.viewPoint;
    // Projection type 1 yields the orthogonal camera built from the four setters below.
    v->SetProjectionType(1);
    v->SetOrthogonalCameraViewPoint(KV_3DPoint(1, 2, 3));
    v->SetOrthogonalCameraDirection(KV_3DPoint(0, 0, -1));
    v->SetOrthogonalCameraUpVector(KV_3DPoint(0, 1, 0));
    v->SetOrthogonalCameraViewToWorldScale(2.5);
    const std::string camera = R"({"orthogonal_camera":{"camera_view_point":{"x":1.0,"y":2.0,"z":3.0},)"
                               R"("camera_direction":{"x":0.0,"y":0.0,"z":-1.0},)"
                               R"("camera_up_vector":{"x":0.0,"y":1.0,"z":0.0},"view_to_world_scale":2.5},)";
    EXPECT_EQ(camera + R"("lines":[],"clipping_planes":[]})", w.Document(false));
    // The extended document differs only by the trailing "extended_data" member.
    EXPECT_EQ(camera + R"("lines":[],"clipping_planes":[],"extended_data":""})", w.Document(true));

    v->CreateLine(KV_3DPoint(0, 0, 0), KV_3DPoint(1, 0, 0));
    v->CreateClippingPlane(KV_3DPoint(0, 0, 1), KV_3DPoint(0, 0, 5));
    const std::vector<unsigned char> png = test_pictures::SmallPng();
    // Putting an image on the issue's first snapshot makes the viewpoint document carry a
    // "snapshot" member after lines and clipping planes.
    w.issue->GetSnapShotByIndex(0)->SetImage(png.data(), static_cast<unsigned>(png.size()));
    const std::string document = w.Document(false);
    EXPECT_NE(std::string::npos,
              document.find(R"("lines":[{"start_point":{"x":0.0,"y":0.0,"z":0.0},"end_point":{"x":1.0,"y":0.0,"z":0.0}}],)"
                            R"("clipping_planes":[{"location":{"x":0.0,"y":0.0,"z":5.0},"direction":{"x":0.0,"y":0.0,"z":1.0}}],)"
                            R"("snapshot":{"snapshot_type":"png","snapshot_data":")"));
    // The viewpoint document carries no guid member.
    EXPECT_EQ(std::string::npos, document.find("\"guid\""));

    // A drawing has no camera member unless the extended API takes its 2D camera, last.
    v->SetProjectionType(3);
    // Standard mode leaves out every camera member for projection type 3.
    EXPECT_EQ(std::string::npos, w.Document(false).find("camera"));
    const std::string extended = w.Document(true);
    EXPECT_EQ(std::string::npos, extended.find("orthogonal_camera"));
    EXPECT_NE(std::string::npos, extended.find(R"(,"2d_camera":{"viewport_client":"","viewport_view_name":"",)"));
    // The character before the final '}' closes the 2d_camera object, so that member comes last.
    EXPECT_EQ('}', extended[extended.size() - 2]);
}

} // namespace

} // namespace test_KV_IssuePublishDocument
