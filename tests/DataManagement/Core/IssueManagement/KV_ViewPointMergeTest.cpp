/*
 * Tests how a viewpoint takes in server JSON. Each ViewPointMergeWorld builds an online project
 * whose fake BCF service is either standard or extended, adds one issue made from a topic that
 * names only a default viewpoint GUID, and keeps that stub viewpoint. Tests pass JSON text to the
 * merge methods and then read the result back through the viewpoint's getters, through Record for
 * component state, and through the issue for messages. Merged server data is expected not to count
 * as a local change. Content faults in the component documents are expected to surface as
 * JsonParse errors.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "support/ExpectCode.h"
#include "support/FakeBcfService.h"
#include "support/TestProject.h"
#include "JsonHelper.h"
#include "KV_Component.h"
#include "KV_Exception.h"
#include "KV_HelperFunctions.h"
#include "KV_Issue.h"
#include "KV_Message.h"
#include "KV_ViewPoint.h"
#include "StringConversions.h"

namespace test_KV_ViewPointMerge {

using namespace Korvalith_internal;
using test_support::FakeBcfService;
using test_support::ServiceManager;
using test_support::TestProject;

namespace {

const std::wstring ISSUE_GUID = L"0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d";
const std::wstring VIEWPOINT_GUID = L"4a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d";
const std::wstring NEW_GUID = L"5a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d";
// The three GlobalIds are 22-character texts that differ only in their last character, so each
// list in a document can name a distinct component.
const char* const GLOBAL_A = "0123456789abcdefABCD_A";
const char* const GLOBAL_B = "0123456789abcdefABCD_B";
const char* const GLOBAL_C = "0123456789abcdefABCD_C";

// JSON documents are assembled as narrow std::string text, so the wide GUID constants are
// converted before they are concatenated.
std::string Narrow(const std::wstring& text) { return VARZO::StringConversions::WstringToString(text); }

// A server topic whose default viewpoint is a stub, as a topic list leaves it.
struct ViewPointMergeWorld
{
    // The default is an extended server; passing false gives a standard BCF API server, which
    // changes how an absent default_visibility and absent hints are read.
    explicit ViewPointMergeWorld(bool extended = true)
    {
        service->extended = extended;
        manager->SetService(service);
        project->SetActiveUser(L"author@example.com");
        WDocument topic;
        // The text is built narrow and then widened because WDocument parses wide text; the topic
        // carries nothing but default_viewpoint_guid.
        topic.Parse(VARZO::StringConversions::StringToWstring(R"({"default_viewpoint_guid":")" +
                                                                  Narrow(VIEWPOINT_GUID) + R"("})")
                        .c_str());
        issue = new KV_Issue(project.get(), ISSUE_GUID, topic);
        project->AddIssue(issue);
        // The topic names a default viewpoint GUID, so the issue holds that one stub viewpoint at
        // index 0, and every merge in these tests targets it.
        viewPoint = issue->GetViewPointByIndex(0);
    }
    // The project is released first, while the manager whose pointer it was given still exists.
    ~ViewPointMergeWorld() { project.reset(); }

    // Tests that need a specific handler call it themselves; this helper always goes through the
    // combined basic-data merge.
    void Merge(const std::string& document)
    {
        // The merge takes a writable char buffer, so the document is copied and the address of its
        // first character is passed; std::string keeps the buffer null-terminated.
        std::string text = document;
        viewPoint->MergeBasicBcfData(&text[0], false);
    }

    // The record of a GlobalId, read without fetching anything.
    const KV_ComponentRecord* Record(const char* globalId) const
    {
        unsigned long position = 0;
        if (!viewPoint->FindComponentIndex(VARZO::StringConversions::StringToWstring(globalId), position))
            return nullptr;
        return viewPoint->GetInternalComponent(position);
    }

    FakeBcfService* service = new FakeBcfService(); // owned by the manager
    // Members initialise in declaration order, so manager must stay declared before project, whose
    // constructor receives manager.get().
    std::unique_ptr<ServiceManager> manager = std::make_unique<ServiceManager>(KV_OperatingMode::Online);
    std::unique_ptr<TestProject> project = std::make_unique<TestProject>(manager.get(), KV_OperatingMode::Online);
    KV_Issue* issue = nullptr;
    KV_ViewPoint* viewPoint = nullptr;
};

// Wraps a GlobalId as a component object of the form {"ifc_guid":"..."} so it can be placed in
// visibility, selection and colouring lists.
std::string Component(const char* globalId) { return std::string(R"({"ifc_guid":")") + globalId + R"("})"; }

} // namespace

TEST(ViewPointMerge, DrawingCameraAloneSetsProjectionThree)
{
    ViewPointMergeWorld world;
    // Only a 2D camera and a component count are sent, with no 3D camera, and the test expects
    // projection type 3 to be chosen from that alone.
    world.Merge(R"({"2d_camera":{"viewport_client":"AC","viewport_view_name":"Plan","viewport_view_type":2,
        "viewport_view_story":-1,"viewport_view_id1":7,"viewport_view_id2":8,
        "viewport_view_left_top":{"x":1,"y":2},"viewport_view_right_bottom":{"x":3,"y":4}},
        "component_count":5})");
    EXPECT_EQ(3u, world.viewPoint->GetProjectionType());
    EXPECT_EQ(L"Plan", world.viewPoint->GetDrawingViewportViewName());
    EXPECT_EQ(-1, world.viewPoint->GetDrawingViewportViewStory());
    EXPECT_EQ(3.0, world.viewPoint->GetDrawingViewportViewRightBottom().GetX());
    EXPECT_TRUE(world.viewPoint->HasLoadedOption(KV_ViewpointLoadingOption::ComponentCount));
    EXPECT_EQ(5u, world.viewPoint->GetNumberOfComponentsInSource());
    // Values that came from the server are not local edits, so the change flag must stay clear.
    EXPECT_FALSE(world.viewPoint->HasChanges());
}

TEST(ViewPointMerge, GuidFromTheServerIsTakenOnlyWhenValid)
{
    ViewPointMergeWorld world;
    // A value shaped like a relative path is rejected: the GUID stays as it was, and the issue
    // records one MessageIssueDataError.
    world.Merge(R"({"guid":"../../elsewhere"})");
    EXPECT_EQ(VIEWPOINT_GUID, world.viewPoint->GetGuid());
    ASSERT_EQ(1u, world.issue->GetNumberOfMessages());
    EXPECT_EQ(KV_MessageCode::MessageIssueDataError, world.issue->GetMessageByIndex(0)->GetCode());

    // An upper-case GUID arrives lower-cased; the issue's default and snapshot follow it.
    world.Merge(R"({"guid":")" + Narrow(ToUpper(NEW_GUID)) + R"("})");
    EXPECT_EQ(NEW_GUID, world.viewPoint->GetGuid());
    EXPECT_EQ(NEW_GUID, world.issue->GetDefaultViewPointGuid());
    unsigned index = 0;
    EXPECT_TRUE(world.issue->FindViewPoint(NEW_GUID, index));
    EXPECT_EQ(world.viewPoint, world.issue->GetViewPointByGuid(NEW_GUID));
    EXPECT_TRUE(world.viewPoint->HasSnapShot());
}

TEST(ViewPointMerge, MissingDefaultVisibilityDependsOnTheServer)
{
    struct Case
    {
        bool extended;
        const char* defaultVisibility; // member text, empty when absent
        bool exceptionsVisible;
    };
    // exceptionsVisible is the opposite of the effective default visibility. An explicit value
    // wins over the server kind in the last two rows, and an absent one depends on it.
    const Case cases[] = {
        {false, "", true},       // BCF API: absent means false, the exceptions are the visible ones
        {true, "", false},       // the extended server has always meant true
        {true, R"("default_visibility":false,)", true},
        {false, R"("default_visibility":true,)", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.extended ? "extended " : "standard ") + c.defaultVisibility);
        ViewPointMergeWorld world(c.extended);
        world.Merge(std::string(R"({"components":{"visibility":{)") + c.defaultVisibility + R"("exceptions":[)" +
                    Component(GLOBAL_A) + "," + Component(GLOBAL_B) + R"(],"view_setup_hints":{"spaces_visible":true}},
            "selection":[)" + Component(GLOBAL_A) + "," + Component(GLOBAL_C) + R"(],
            "coloring":[{"color":"FF00FF00AA","components":[)" + Component(GLOBAL_B) + "]}]}}");
        ASSERT_EQ(3u, world.viewPoint->GetNumberOfComponents());
        const KV_ComponentRecord* a = world.Record(GLOBAL_A);
        const KV_ComponentRecord* b = world.Record(GLOBAL_B);
        const KV_ComponentRecord* selectedOnly = world.Record(GLOBAL_C);
        ASSERT_TRUE(a && b && selectedOnly);
        EXPECT_EQ(c.exceptionsVisible, a->visible);
        EXPECT_TRUE(a->selected); // selection marks the record visibility added
        // The merged colour text is ten characters, and the stored colour is expected to be its
        // first eight, "FF00FF00".
        EXPECT_STREQ("FF00FF00", b->color);
        // Selection and colouring leave visibility alone.
        EXPECT_EQ(c.exceptionsVisible, b->visible);
        // C is in no visibility exception, yet it has a record only because it is selected, and it
        // is expected to be invisible in every row.
        EXPECT_FALSE(selectedOnly->visible);
        EXPECT_TRUE(world.viewPoint->GetViewSetupHint(KV_ViewSetupHint::SpacesVisible));
        EXPECT_FALSE(world.viewPoint->HasChanges());
    }
}

TEST(ViewPointMerge, ComponentsWithoutHintsStopBeforeSelection)
{
    ViewPointMergeWorld world;
    // The visibility object has no view_setup_hints. Only A's record is expected, so the selection
    // of C is not merged, yet the Components option is still marked loaded.
    world.Merge(std::string(R"({"components":{"visibility":{"exceptions":[)") + Component(GLOBAL_A) +
                R"(]},"selection":[)" + Component(GLOBAL_C) + "]}}");
    EXPECT_EQ(1u, world.viewPoint->GetNumberOfComponents());
    EXPECT_TRUE(world.viewPoint->HasLoadedOption(KV_ViewpointLoadingOption::Components));
    EXPECT_FALSE(world.viewPoint->GetViewSetupHint(KV_ViewSetupHint::SpacesVisible));
}

TEST(ViewPointMerge, LinesReplacedByAnArrayKeptWithoutOne)
{
    ViewPointMergeWorld world;
    // One line and one clipping plane are merged first. The drawn total adds lines and
    // annotations, and only requires it to be non-zero and then unchanged.
    world.Merge(R"({"lines":[{"start_point":{"x":0,"y":0,"z":0},"end_point":{"x":1,"y":0,"z":0}}],
        "clipping_planes":[{"location":{"x":0,"y":0,"z":0},"direction":{"x":0,"y":0,"z":1}}]})");
    EXPECT_EQ(1u, world.viewPoint->GetNumberOfClippingPlanes());
    const unsigned drawn = world.viewPoint->GetNumberOfLines() + world.viewPoint->GetNumberOfAnnotations();
    EXPECT_NE(0u, drawn);
    // A document without "lines" leaves the drawn elements alone, while an empty clipping_planes
    // array clears the planes.
    world.Merge(R"({"clipping_planes":[]})");
    EXPECT_EQ(0u, world.viewPoint->GetNumberOfClippingPlanes());
    EXPECT_EQ(drawn, world.viewPoint->GetNumberOfLines() + world.viewPoint->GetNumberOfAnnotations());
    // An explicit empty "lines" array replaces the lines with nothing.
    world.Merge(R"({"lines":[]})");
    EXPECT_EQ(0u, world.viewPoint->GetNumberOfLines());
}

TEST(ViewPointMerge, SeparateDocumentsOfAStandardServer)
{
    ViewPointMergeWorld world(false);
    // Takes a pointer to a KV_ViewPoint member so the same copy-then-call pattern serves
    // MergeVisibility, MergeSelected and MergeColored.
    auto merge = [&](void (KV_ViewPoint::*handler)(char*, bool), const std::string& document) {
        std::string text = document;
        (world.viewPoint->*handler)(&text[0], false);
    };
    merge(&KV_ViewPoint::MergeVisibility, std::string(R"({"visibility":{"default_visibility":false,"exceptions":[)") +
                                              Component(GLOBAL_A) + R"(],"view_setup_hints":{}}})");
    merge(&KV_ViewPoint::MergeSelected, std::string(R"({"selection":[)") + Component(GLOBAL_A) + "]}");
    merge(&KV_ViewPoint::MergeColored,
          std::string(R"({"coloring":[{"color":"00FF00","components":[)") + Component(GLOBAL_B) + "]}]}");
    // A is named in both visibility and selection, and B only in colouring, so the three separate
    // documents yield two records.
    EXPECT_EQ(2u, world.viewPoint->GetNumberOfComponents());
    EXPECT_FALSE(world.viewPoint->HasChanges());

    // The BCF API makes exceptions and hints optional: a standard server may leave them out.
    ViewPointMergeWorld bare(false);
    std::string text = R"({"visibility":{"default_visibility":true}})";
    EXPECT_NO_THROW(bare.viewPoint->MergeVisibility(&text[0], false));
    ViewPointMergeWorld extendedServer(true);
    text = R"({"visibility":{"default_visibility":true}})";
    // The same document without exceptions or hints is accepted from a standard server but raises
    // NotFound from an extended one.
    test_support::ExpectCode(KV_ErrorCode::NotFound,
                             [&] { extendedServer.viewPoint->MergeVisibility(&text[0], false); });
}

TEST(ViewPointMerge, ContentErrorsOfTheComponentDocumentsReachTheCallerAsParseErrors)
{
    using Handler = void (KV_ViewPoint::*)(char*, bool);
    // Each case pairs a handler, called through its member pointer, with a document whose
    // structure is wrong for it. Each is run on a fresh standard-server world.
    const struct
    {
        const char* name;
        Handler handler;
        std::string document;
    } cases[] = {
        {"visibility not an object", &KV_ViewPoint::MergeVisibility, "[]"},
        {"an exception not an object", &KV_ViewPoint::MergeVisibility,
         R"({"visibility":{"exceptions":[1,)" + Component(GLOBAL_A) + "]}}"},
        {"an exception not an object, hints given", &KV_ViewPoint::MergeVisibility,
         R"({"visibility":{"exceptions":[1],"view_setup_hints":{"spaces_visible":true}}})"},
        {"selection not an array", &KV_ViewPoint::MergeSelected, R"({"selection":{}})"},
        {"colouring not an object", &KV_ViewPoint::MergeColored, "[]"},
        {"a colour group without a colour", &KV_ViewPoint::MergeColored, R"({"coloring":[{"components":[]}]})"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ViewPointMergeWorld world(false);
        std::string text = c.document;
        test_support::ExpectCode(
            KV_ErrorCode::JsonParse, [&] { (world.viewPoint->*c.handler)(&text[0], false); }, ERROR_MSG_ParsingJson);
    }
    // What came before the fault stays: the well-formed exception is merged.
    ViewPointMergeWorld world(false);
    // This reruns the second case, whose exceptions list holds the bad element 1 followed by A,
    // and then checks that A's record exists after the failure.
    std::string text = cases[1].document;
    test_support::CodeOf([&] { world.viewPoint->MergeVisibility(&text[0], false); });
    EXPECT_NE(nullptr, world.Record(GLOBAL_A));
}

} // namespace test_KV_ViewPointMerge
