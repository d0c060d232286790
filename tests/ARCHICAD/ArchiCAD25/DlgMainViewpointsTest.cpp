// Viewpoints in the palette on the stand-in model: capture from the front
// window, application to the model, the zoom notes and the palette items.
#include "CData.h"
#include "DlgIFCinfo.h"
#include "DlgMain.h"
#include "DlgZoom.h"
#include "HostDriver.h"
#include "KV_BcfApi.h"
#include "KV_ClippingPlane.h"
#include "KV_Component.h"
#include "KV_Issue.h"
#include "KV_Project.h"
#include "KV_SnapShot.h"
#include "KV_ViewPoint.h"
#include "KV_ProjectManager.h"
#include "Main.h"
#include "StringConversions.h"
#include "TypeConv.h"
#include "View.h"

#include "support/LoopbackBcfServer.h"
#include "support/PaletteFixture.h"
#include "support/TestCa.h"
#include "support/TestPictures.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace test_DlgMainViewpoints {

namespace {

using namespace DlgMainItems;
using Korvalith_internal::KV_2DPoint;
using Korvalith_internal::KV_3DPoint;
using Korvalith_internal::KV_Issue;
using Korvalith_internal::KV_Project;
using Korvalith_internal::KV_ViewPoint;

// Localized text for a key as UTF-8, so it can be compared with the AlertTexts entries and other
// std::string expectations.
std::string Text(const char* key) { return Main::GetText(key).ToUtf8(); }

// Collects the large text of every alert the host driver has recorded so far, oldest first. Tests
// that need only new alerts save the count beforehand and slice from it.
std::vector<std::string> AlertTexts()
{
    std::vector<std::string> texts;
    for (const Host::AlertRecord& alert : Host::Driver::Alerts())
        texts.push_back(alert.largeText.ToUtf8());
    return texts;
}

// A name the model does not hold fails the running test with that name in the message, yet the
// default guid is still returned so the caller goes on.
API_Guid Element(const std::string& name)
{
    GS::Guid guid;
    EXPECT_TRUE(Host::Driver::FindNamedElement(name, guid)) << name;
    return guid;
}

// The element's IFC global id as a wide string. Viewpoints key their components by this id, so
// Flags, Perspective and Connect all go through it.
std::wstring GlobalId(const std::string& name)
{
    GS::UniString id;
    View::GetIfcFromElement(Element(name), id);
    return TypeConv::UniString2Wstring(id);
}

// The line of the host's model dump that begins with start; empty when none does.
std::string Line(const std::string& start)
{
    // find matches the first occurrence anywhere in the dump, not only at a line start. The
    // substring ends before the next newline, or runs to the end when none follows. For a dump
    // "zoom: 1\nselection: roof\n" and start "selection:" the result is "selection: roof".
    const std::string dump = Host::Driver::DumpModel();
    const std::size_t at = dump.find(start);
    return at == std::string::npos ? std::string() : dump.substr(at, dump.find('\n', at) - at);
}

// True when the host was called with that name or request (its detail's start) since call number mark.
bool CalledSince(std::size_t mark, const std::string& detail)
{
    // rfind(detail, 0) == 0 is a prefix test, so "SAVE" also matches a longer detail that begins
    // with it. A mark equal to the call count checks nothing and gives false.
    const std::vector<Host::CallRecord>& calls = Host::Driver::Calls();
    for (std::size_t i = mark; i < calls.size(); ++i)
        if (calls[i].detail.rfind(detail, 0) == 0 || calls[i].name == detail)
            return true;
    return false;
}

// The palette on the shipped model with one issue (selected in the list) holding one viewpoint.
class PaletteViewpoints : public test_support::PaletteFixture
{
protected:
    // Order matters: the model is loaded before the palette opens, and the issue, viewpoint and
    // snapshot exist before LoadIssueList, which must then show exactly that one issue in row 1.
    // The viewpoint gets no projection here, so tests that apply it first call Perspective.
    void SetUp() override
    {
        PaletteFixture::SetUp();
        std::string error;
        ASSERT_TRUE(Host::Driver::LoadModel(test_support::ExamplesDir() + "/model.json", &error)) << error;
        ASSERT_EQ(Open(), DlgMain::DialogId);
        project = test_support::OpenFileProject(L"me@example.com");
        ASSERT_NE(project, nullptr);
        issue = project->CreateIssue();
        issue->SetTitle(L"Fixture");
        viewpoint = issue->CreateViewPoint();
        issue->CreateSnapShot(viewpoint);
        viewpoint->MarkAsDefaultViewPoint();
        dlgMain->LoadIssueList(false);
        ASSERT_EQ(DGListGetItemCount(palette, IssueList), 1);
        DGListSelectItem(palette, IssueList, 1);
        // Settings are read again and the save-selected option is cleared, so each test starts
        // from capture options it sets itself.
        CData::GetSettings();
        Main::bSaveSelectedObjects = false;
    }
    void TearDown() override
    {
        // These Main flags are globals that tests switch on; resetting them keeps one test's quick
        // zoom, online mode or save-selected option from reaching the next test.
        Main::bSaveSelectedObjects = false;
        Main::useQuickZoom = false;
        Main::bOnlineMode = false;
        PaletteFixture::TearDown();
        // The manager keeps this test's folders: the next test makes its own.
        Main::ReleaseProjectManager();
    }

    // Maps a label such as Perspective, Orthogonal or Drawing to its index in the project's list
    // of projection types. Label does the reverse for a viewpoint, so tests compare readable
    // labels.
    unsigned Projection(const wchar_t* label) const { return project->GetProjectionTypeIndex(std::wstring(label)); }
    std::wstring Label(KV_ViewPoint* vp) const
    {
        return project->GetProjectionTypeLabelByIndex(vp->GetProjectionType());
    }

    static void Select(const std::vector<std::string>& names)
    {
        // Replaces the host selection with the named elements; an unknown name fails the test
        // through Element.
        std::vector<GS::Guid> guids;
        for (const std::string& name : names)
            guids.push_back(Element(name));
        Host::Driver::SetSelection(guids);
    }
    // Flags of the element's component: "s" selected, "v" visible; "-" when it is not stored.
    static std::string Flags(KV_ViewPoint* vp, const std::wstring& globalId)
    {
        // ContainsComponent is checked first so FindComponent is only called for a stored id. A
        // stored component that is neither selected nor visible gives "", which differs from "-".
        if (!vp->ContainsComponent(globalId))
            return "-";
        Korvalith_internal::KV_Component* component = vp->FindComponent(globalId);
        return std::string(component->IsSelected() ? "s" : "") + (component->IsVisible() ? "v" : "");
    }
    // Components by element name: { name, selected, visible, colour }.
    struct Part
    {
        std::string name;
        bool selected;
        bool visible;
        const wchar_t* colour = L"";
    };
    // Reconfigures the fixture's own viewpoint rather than making a new one, with a fixed camera
    // at (20, -30, 10). The orthogonal form uses scale 12 and the perspective form a field of view
    // of 45. Components are added on top of any already stored, so callers that reuse the
    // viewpoint remove them first.
    KV_ViewPoint* Perspective(const std::vector<Part>& parts, bool orthogonal = false)
    {
        viewpoint->SetProjectionType(Projection(orthogonal ? L"Orthogonal" : L"Perspective"));
        const KV_3DPoint at(20, -30, 10), direction(-0.5, 0.8, -0.2), up(0, 0, 1);
        if (orthogonal)
        {
            viewpoint->SetOrthogonalCameraViewPoint(at);
            viewpoint->SetOrthogonalCameraDirection(direction);
            viewpoint->SetOrthogonalCameraUpVector(up);
            viewpoint->SetOrthogonalCameraViewToWorldScale(12);
        }
        else
        {
            viewpoint->SetPerspectiveCameraViewPoint(at);
            viewpoint->SetPerspectiveCameraDirection(direction);
            viewpoint->SetPerspectiveCameraUpVector(up);
            viewpoint->SetPerspectiveCameraFieldOfView(45);
        }
        // The maximum is set before the components are created, and FinalizeComponentAddition
        // closes the addition after them.
        viewpoint->SetMaxNumberOfComponents(100);
        // A name starting with "missing" gets an id that no model element has, so applying the
        // viewpoint reports components as not found.
        for (const Part& part : parts)
            viewpoint->CreateComponent(part.name.rfind("missing", 0) == 0 ? L"3Ab$NoSuchElementX0000"
                                                                          : GlobalId(part.name),
                                       part.colour, part.selected, part.visible);
        viewpoint->FinalizeComponentAddition();
        return viewpoint;
    }
    // True when the host was called with that name or request (its detail's start) since the mark.
    bool Called(const std::string& detail) const { return CalledSince(mark, detail); }
    // Later Called checks look only at host calls made after this count.
    void Mark() { mark = Host::Driver::Calls().size(); }
    // Moves the host camera away, so that an application shows in its x.
    static void MoveCamera()
    {
        // Putting the camera x at 99 before an application lets CameraMoved see any camera change.
        // Perspective's own camera sits at x 20, not 99.
        API_3DProjectionInfo start = Host::Driver::Projection();
        start.isPersp = true;
        start.persp.camX = 99;
        Host::Driver::SetProjection(start);
    }
    static bool CameraMoved() { return Host::Driver::Projection().persp.camX != 99; }

    // Set in SetUp. Project, issue and viewpoint are the objects behind the palette's single issue
    // row.
    KV_Project* project = nullptr;
    KV_Issue* issue = nullptr;
    KV_ViewPoint* viewpoint = nullptr;
    // Host call count saved by Mark; it is 0 until Mark is first called.
    std::size_t mark = 0;
};

// The component option and the save-selected option decide what is stored and how; no question below 10000.
TEST_F(PaletteViewpoints, CaptureStoresComponentsByOption)
{
    // Both elements are selected once for all cases; each case changes only the link option and
    // the save-selected flag.
    Select({"wall-south", "column-c1"});
    // Reading a row: {"2", true, "sv", "-"} means that with option 2 and saving selected,
    // wall-south and column-c1 are stored as selected and visible while no other element is
    // stored. With option 3 and no saving, nothing is stored at all.
    const struct
    {
        const char* link;
        bool saveSelected;
        const char* selectedFlags;
        const char* otherShownFlags;
    } cases[] = {{"1", false, "v", "v"}, {"1", true, "sv", "v"}, {"2", false, "v", "-"},
                 {"2", true, "sv", "-"}, {"3", false, "-", "-"}, {"3", true, "s", "-"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.link) + (c.saveSelected ? " saving selected" : ""));
        CData::SetLinkObjects(c.link);
        Main::bSaveSelectedObjects = c.saveSelected;
        // A fresh viewpoint per case keeps components from earlier cases out of the check.
        KV_ViewPoint* vp = issue->CreateViewPoint();
        dlgMain->SetView(vp, true, false);
        EXPECT_TRUE(Host::Driver::Alerts().empty());
        for (const Host::ModelElement& element : Host::Driver::Elements())
        {
            const bool selected = element.name == "wall-south" || element.name == "column-c1";
            // Elements not shown in 3D are expected never to be stored, whatever the case.
            const std::string want = selected ? c.selectedFlags : element.shownIn3D ? c.otherShownFlags : "-";
            EXPECT_EQ(Flags(vp, GlobalId(element.name)), want) << element.name;
        }
    }
}

// 10000 stores silently, 10001 and 25000 ask (the No button named), 25001 alerts and keeps what was there.
TEST_F(PaletteViewpoints, CaptureAsksAboveTenThousandAndStoresNoneAboveTwentyFiveThousand)
{
    // Adds 25001 walls so that selections of up to 25001 extra elements can be made. Bytes 0 to 3
    // of both ids carry i, low byte first, so every element differs: for i = 300 (0x12C), bytes 0
    // and 1 are 0x2C and 0x01.
    std::vector<GS::Guid> many;
    for (std::uint32_t i = 0; i < 25001; ++i)
    {
        Host::ModelElement element;
        element.type = API_WallID;
        for (int b = 0; b < 4; ++b)
        {
            element.guid.bytes[b] = static_cast<std::uint8_t>(i >> (8 * b));
            element.ifcId.bytes[b] = static_cast<std::uint8_t>(i >> (8 * b));
        }
        element.guid.bytes[15] = 0xA1;
        element.ifcId.bytes[15] = 0xB2;
        Host::Driver::AddElement(element);
        many.push_back(element.guid);
    }
    // Option 2 stores only the selected elements, so the stored count equals the selection size
    // whenever the capture goes ahead.
    CData::SetLinkObjects("2");
    // The answer is the button number. The question offers Yes then No: 1 stores all 10001, while
    // 2 keeps the single earlier component. At 25001 no question comes, only the too-many alert,
    // and the earlier component stays.
    const struct
    {
        std::size_t selected;
        short answer; // 0: no question expected
        bool tooMany;
        unsigned long stored; // 1: the earlier component stays
    } cases[] = {{10000, 0, false, 10000},
                 {10001, 1, false, 10001},
                 {10001, 2, false, 1},
                 {25000, 1, false, 25000},
                 {25001, 0, true, 1}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.selected) + " answered " + std::to_string(c.answer));
        Host::Driver::SetSelection(std::vector<GS::Guid>(many.begin(), many.begin() + c.selected));
        KV_ViewPoint* vp = issue->CreateViewPoint();
        // The one preloaded component makes a refused capture visible, since the count then stays
        // 1 instead of changing.
        vp->SetMaxNumberOfComponents(1);
        vp->CreateComponent(L"0000000000000000000001", L"", false, true);
        vp->FinalizeComponentAddition();
        const std::size_t alertsBefore = Host::Driver::Alerts().size();
        if (c.answer != 0)
            Host::Driver::QueueAlertAnswer(c.answer);
        dlgMain->SetView(vp, true, false);
        const std::vector<std::string> all = AlertTexts();
        // Only alerts raised by this case's capture are compared.
        const std::vector<std::string> alerts(all.begin() + static_cast<long>(alertsBefore), all.end());
        if (c.answer != 0)
        {
            ASSERT_EQ(alerts.size(), 1u);
            // The question's text carries the No button's label.
            EXPECT_EQ(alerts[0], Main::GetText1("TEXT_ALL_ELEMENTS_TO_VIEWPOINT", Main::TEXT_NO).ToUtf8());
            EXPECT_EQ(Host::Driver::Alerts().back().buttons,
                      (std::vector<GS::UniString>{Main::TEXT_YES, Main::TEXT_NO}));
        }
        else if (c.tooMany)
            EXPECT_EQ(alerts, std::vector<std::string>{Text("TEXT_TOO_MANY_ELEMENTS_TO_VIEWPOINT")});
        else
            EXPECT_TRUE(alerts.empty());
        EXPECT_EQ(vp->GetNumberOfComponents(), c.stored);
    }

    // A 2D capture asks nothing, stores no component and leaves the planes.
    Host::Driver::SetSelection(std::vector<GS::Guid>(many.begin(), many.begin() + 25001));
    ASSERT_TRUE(Host::Driver::BringToFront("plan", 1));
    // A plane added before the capture shows that the 2D capture leaves existing planes in place.
    viewpoint->CreateClippingPlane(KV_3DPoint(0, 0, 1), KV_3DPoint(0, 0, 2));
    const std::size_t alertsBefore = Host::Driver::Alerts().size();
    dlgMain->SetView(viewpoint, false, false);
    EXPECT_EQ(Host::Driver::Alerts().size(), alertsBefore);
    EXPECT_EQ(viewpoint->GetNumberOfComponents(), 0u);
    EXPECT_EQ(viewpoint->GetNumberOfClippingPlanes(), 1u);
    EXPECT_EQ(Label(viewpoint), L"Drawing");
    EXPECT_EQ(viewpoint->GetDrawingViewportClient(), L"ARCHICAD");
    EXPECT_EQ(viewpoint->GetDrawingViewportViewType(), 1u);
    EXPECT_EQ(viewpoint->GetDrawingViewportViewStory(), 1);
    // The drawing box is taken from the host zoom: left-top from xMin and yMin, right-bottom from
    // xMax and yMax.
    const API_Box& zoom = Host::Driver::Zoom();
    EXPECT_EQ(viewpoint->GetDrawingViewportViewLeftTop().GetX(), zoom.xMin);
    EXPECT_EQ(viewpoint->GetDrawingViewportViewLeftTop().GetY(), zoom.yMin);
    EXPECT_EQ(viewpoint->GetDrawingViewportViewRightBottom().GetX(), zoom.xMax);
    EXPECT_EQ(viewpoint->GetDrawingViewportViewRightBottom().GetY(), zoom.yMax);
}

// The camera by projection, the snapshot from the saved view, and marquee planes before cutting planes, ten in all.
TEST_F(PaletteViewpoints, CaptureTakesCameraSnapshotAndTenPlanesMarqueeFirst)
{
    // Option 3 with save-selected off stores no components, so only the camera and the snapshot
    // are checked here.
    CData::SetLinkObjects("3");
    for (const bool perspective : {true, false})
    {
        SCOPED_TRACE(perspective ? "perspective" : "parallel");
        API_3DProjectionInfo projection = Host::Driver::Projection();
        projection.isPersp = perspective;
        Host::Driver::SetProjection(projection);
        // The expected camera values are read from the view after the projection switch, through
        // the same View call, so the checks hold for whatever camera the model has.
        View::Vector position, direction, up;
        bool isPerspective = false;
        double fieldOfView = 0, scale = 0;
        View::GetProjectionSettingsFromView(position, direction, up, isPerspective, fieldOfView, scale);
        KV_ViewPoint* vp = issue->CreateViewPoint();
        // The capture writes its image into the snapshot created here. With true as the third
        // SetView argument, a "SAVE" call and a filled image are expected.
        issue->CreateSnapShot(vp);
        dlgMain->SetView(vp, true, true);
        EXPECT_TRUE(Called("SAVE"));
        EXPECT_TRUE(vp->GetSnapShot()->HasImage());
        if (perspective)
        {
            EXPECT_EQ(Label(vp), L"Perspective");
            EXPECT_DOUBLE_EQ(vp->GetPerspectiveCameraFieldOfView(), fieldOfView);
            EXPECT_DOUBLE_EQ(vp->GetPerspectiveCameraViewPoint().GetX(), position.x);
        }
        else
        {
            EXPECT_EQ(Label(vp), L"Orthogonal");
            EXPECT_DOUBLE_EQ(vp->GetOrthogonalCameraViewToWorldScale(), scale);
            EXPECT_DOUBLE_EQ(vp->GetOrthogonalCameraDirection().GetY(), direction.y);
        }
    }

    // Six marquee planes and six cutting planes offer twelve, but only ten are stored. Indices 0
    // to 5 must be the marquee's planes, and 6 to 9 four of the cutting planes, whose (1, 1, 0)
    // normals put both x and y above 0.5.
    API_Marquee marquee;
    marquee.x1 = 10;
    marquee.y1 = 5;
    Host::Driver::SetMarquee(3, marquee, 2);
    API_3DCutPlanesInfo cuts;
    cuts.isCutPlanes = true;
    for (int i = 0; i < 6; ++i)
        cuts.planes.Push(API_3DCutPlane{1, 1, 0, static_cast<double>(i)});
    ACAPI_Environment(APIEnv_Change3DCuttingPlanesID, &cuts);
    // The capture below runs with the 3D window in front, after both plane sources are set on the
    // host.
    ASSERT_TRUE(Host::Driver::BringToFront("3d"));
    dlgMain->SetView(viewpoint, true, false);
    ASSERT_EQ(viewpoint->GetNumberOfClippingPlanes(), 10u);
    for (unsigned i = 0; i < 10; ++i)
    {
        const KV_3DPoint& d = viewpoint->GetClippingPlaneByIndex(i)->GetDirection();
        const bool diagonal = std::fabs(d.GetX()) > 0.5 && std::fabs(d.GetY()) > 0.5;
        EXPECT_EQ(diagonal, i >= 6) << i;
    }
}

// Notes go in by number, equal numbers in the order added; item 42 shows them and a new application clears them.
TEST_F(PaletteViewpoints, ZoomMessagesKeepNumberOrder)
{
    // Numbers decide the order, and ties keep the order added. "one a" and "one b" (both 1) come
    // before "four" (4) even though "four" was added first; the notes are joined by a blank line.
    dlgMain->AddZoomMessage("four", 4);
    dlgMain->AddZoomMessage("one a", 1);
    dlgMain->AddZoomMessage("one b", 1);
    EXPECT_TRUE(Visible(ZoomMessagesButton));
    EXPECT_EQ(dlgMain->GetZoomMessageText().ToUtf8(), "one a\n\none b\n\nfour");
    // Clicking the notes button shows the same joined text as an alert.
    Host::Driver::Click(palette, ZoomMessagesButton);
    EXPECT_EQ(AlertTexts().back(), "one a\n\none b\n\nfour");
    // Perspective gives the fixture viewpoint a camera, so ZoomTo applies it instead of refusing,
    // and that application clears the notes and hides the button.
    Perspective({});
    dlgMain->ZoomTo(nullptr);
    EXPECT_FALSE(Visible(ZoomMessagesButton));
    EXPECT_EQ(dlgMain->GetZoomMessageText().ToUtf8(), "");
}

// The 3D application: camera, component notes, visibility, selection; an orthogonal camera ends with its note.
TEST_F(PaletteViewpoints, ApplicationShowsSelectsAndNotes)
{
    // The expected notes are built from the localized texts, so the checks do not depend on the
    // language.
    const std::string notAll = Text("COMPONENTS_NOT_ALL_FOUND"), none = Text("COMPONENTS_NONE_FOUND"),
                      ortho = Text("TEXT_SWITCH_ORTHO_TO_PERS");
    const struct
    {
        const char* name;
        std::vector<Part> parts;
        bool orthogonal;
        // The count selected for 'SS3D' (visible, then selected and coloured again); "" when it is not called.
        const char* shownBeforeSelectionIn3D;
        const char* selection;
        std::string notes;
    } cases[] = {
        {"selected and visible",
         {{"wall-south", true, true}, {"column-c1", false, true}},
         false,
         "3",
         "selection: wall-south",
         ""},
        {"exceptions only", {{"slab-ground", false, false}}, false, "11", "selection:", ""},
        {"coloured too",
         {{"roof", false, true}, {"beam-level2", false, true, L"#ff0000"}},
         false,
         "3",
         "selection:",
         ""},
        {"one missing",
         {{"roof", false, true}, {"missing", false, true}},
         true,
         "1",
         "selection:",
         notAll + "\n\n" + ortho},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Perspective adds to whatever the viewpoint holds, so the previous case's components are
        // removed first.
        viewpoint->RemoveAllComponents();
        Perspective(c.parts, c.orthogonal);
        // The selection is emptied so that the "selection:" line afterwards shows only what the
        // application selected.
        Host::Driver::SetSelection({});
        MoveCamera();
        Mark();
        // A click selects the issue row and the double click applies its viewpoint, the same path
        // a user takes through the palette.
        Host::Driver::Click(palette, IssueList);
        Host::Driver::PostMessage(palette, DG_MSG_DOUBLECLICK, IssueList);
        EXPECT_TRUE(AlertTexts().empty());
        EXPECT_TRUE(CameraMoved());
        std::string selectedForShow;
        const std::vector<Host::CallRecord>& calls = Host::Driver::Calls();
        // For each 'SS3D' call after the mark, walks back to the nearest earlier
        // ACAPI_Element_Select and keeps its detail; once one is found, later calls change
        // nothing. With calls ..., ACAPI_Element_Select "3", 'SS3D' the result is "3"; without any
        // 'SS3D' it stays "".
        for (std::size_t i = mark + 1; i < calls.size(); ++i)
            if (calls[i].detail == "SS3D")
                for (std::size_t j = i; j-- > 0 && selectedForShow.empty();)
                    if (calls[j].name == "ACAPI_Element_Select")
                        selectedForShow = calls[j].detail;
        EXPECT_EQ(selectedForShow, c.shownBeforeSelectionIn3D);
        EXPECT_EQ(Line("selection:"), c.selection);
        EXPECT_EQ(dlgMain->GetZoomMessageText().ToUtf8(), c.notes);
    }

    // None found: the question; No stops before the camera, Yes shows the whole model with the note.
    viewpoint->RemoveAllComponents();
    // A viewpoint whose only component is absent from the model makes ZoomTo ask before doing
    // anything.
    Perspective({{"missing", false, true}});
    MoveCamera();
    // Answer 2 refuses, so the camera stays. Answer 1 then shows the whole model ('SA3D', no
    // 'SS3D') and leaves the none-found note.
    Host::Driver::QueueAlertAnswer(2);
    dlgMain->ZoomTo(nullptr);
    EXPECT_EQ(AlertTexts(), std::vector<std::string>{Text("TEXT_COMPONENTS_NOT_FOUND")});
    EXPECT_FALSE(CameraMoved());
    Host::Driver::QueueAlertAnswer(1);
    Mark();
    dlgMain->ZoomTo(nullptr);
    EXPECT_TRUE(CameraMoved());
    EXPECT_TRUE(Called("SA3D"));
    EXPECT_FALSE(Called("SS3D"));
    EXPECT_EQ(dlgMain->GetZoomMessageText().ToUtf8(), none);
}

// Quick zoom leaves components alone: camera, planes, style and the orthogonal note only.
TEST_F(PaletteViewpoints, QuickZoomAppliesCameraPlanesStyleAndNoteOnly)
{
    // An orthogonal viewpoint whose only component is absent, one plane, and the wireframe
    // setting. With quick zoom the component handling is skipped, so no not-found question or note
    // appears.
    Perspective({{"missing", true, true}}, true);
    viewpoint->CreateClippingPlane(KV_3DPoint(0, 0, 1), KV_3DPoint(0, 0, 2));
    CData::SetViewSetting("Wireframe");
    // Clicking the off button switches quick zoom on, as the assert checks.
    Host::Driver::Click(palette, QuickZoomOffButton);
    ASSERT_TRUE(Main::useQuickZoom);
    MoveCamera();
    Mark();
    dlgMain->ZoomTo(nullptr);
    EXPECT_TRUE(AlertTexts().empty());
    EXPECT_TRUE(CameraMoved());
    // Only the first 21 characters, "cutting planes: on sh", are compared.
    EXPECT_EQ(Line("cutting planes:").substr(0, 21), "cutting planes: on sh");
    // "style: 1" is the mode the wireframe setting produces, matching the Wireframe row of the
    // style test.
    EXPECT_EQ(Line("style:"), "style: 1");
    EXPECT_EQ(Line("selection:"), "selection:");
    EXPECT_FALSE(Called("SA3D"));
    EXPECT_FALSE(Called("SS3D"));
    EXPECT_EQ(dlgMain->GetZoomMessageText(), Main::GetText("TEXT_SWITCH_ORTHO_TO_PERS"));
}

// The 3D style from the settings: set and re-zoomed to the whole window only when it differs.
TEST_F(PaletteViewpoints, StyleIsSetOnlyWhenItDiffers)
{
    // Perspective gives the viewpoint a camera so that each ZoomTo applies it.
    Perspective({});
    // From active view and Shaded view leave mode 3 as it is, Hidden line turns 3 into 2, and
    // Wireframe turns 2 into 1. A 'CD3S' and a 'ZOOM' call are expected exactly when the mode
    // changes.
    const struct
    {
        const char* setting;
        short before;
        short after;
    } cases[] = {{"From active view", 3, 3}, {"Shaded view", 3, 3}, {"Hidden line", 3, 2}, {"Wireframe", 2, 1}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.setting);
        CData::SetViewSetting(c.setting);
        // The host style is set before each case, so every case starts from its own before value.
        API_3DStyle style;
        style.mode = c.before;
        ACAPI_Environment(APIEnv_Change3DStyleID, &style);
        Mark();
        dlgMain->ZoomTo(nullptr);
        EXPECT_EQ(Host::Driver::Style().mode, c.after);
        EXPECT_EQ(Called("CD3S"), c.before != c.after);
        EXPECT_EQ(Called("ZOOM"), c.before != c.after);
    }
}

// 2D viewpoints: the floor plan with its story and box, sections by ids or exact name, other clients refused.
TEST_F(PaletteViewpoints, DrawingViewpointsOpenTheirViewAndZoom)
{
    // These rows accept the client written in any case or left empty, while the view name must
    // match exactly: "section a-a" is refused with its name in the alert. Type 0 is refused as an
    // empty view, and another client is refused by name.
    const struct
    {
        const char* name;
        const wchar_t* client;
        unsigned type;
        const wchar_t* viewName;
        unsigned id1;
        int story;
        std::string front; // "" when an alert is expected
        std::string alert;
    } cases[] = {
        {"floor plan", L"ArchiCAD", 1, L"", 0, 2, "front window: 1 \"\" story 2", ""},
        {"section by ids", L"", 2, L"", 1, 0, "front window: 2 \"Section A-A\"", ""},
        {"section by name", L"archicad", 2, L"Section A-A", 0, 0, "front window: 2 \"Section A-A\"", ""},
        {"name in other case", L"ARCHICAD", 2, L"section a-a", 0, 0, "",
         Main::GetText1("TEXT_VIEWNAME_NOT_FOUND", "section a-a").ToUtf8()},
        {"no view", L"ARCHICAD", 0, L"", 0, 0, "", Text("TEXT_2D_EMPTY_VIEWNAME")},
        {"other client", L"Revit", 1, L"", 0, 0, "", Main::GetText1("TEXT_2D_CANT_ZOOM", "Revit").ToUtf8()},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case starts from the 3D window with the roof selected, so the front window, zoom
        // and empty selection lines show the application's own effect.
        ASSERT_TRUE(Host::Driver::BringToFront("3d"));
        Select({"roof"});
        viewpoint->SetProjectionType(Projection(L"Drawing"));
        viewpoint->SetDrawingViewportClient(c.client);
        viewpoint->SetDrawingViewportViewType(c.type);
        viewpoint->SetDrawingViewportViewName(c.viewName);
        viewpoint->SetDrawingViewportViewID1(c.id1);
        // The same value goes into both ids; the "section by ids" row uses 1 for both.
        viewpoint->SetDrawingViewportViewID2(c.id1);
        viewpoint->SetDrawingViewportViewStory(c.story);
        // The box (1, 2) to (7, 5) is expected back in the zoom line as "1.000 2.000 7.000 5.000".
        viewpoint->SetDrawingViewportViewLeftTop(KV_2DPoint(1, 2));
        viewpoint->SetDrawingViewportViewRightBottom(KV_2DPoint(7, 5));
        const std::size_t alertsBefore = Host::Driver::Alerts().size();
        dlgMain->ZoomTo(nullptr);
        if (c.front.empty())
        {
            ASSERT_EQ(Host::Driver::Alerts().size(), alertsBefore + 1);
            EXPECT_EQ(AlertTexts().back(), c.alert);
            // A refused case must add exactly one alert and is not checked further.
            continue;
        }
        EXPECT_EQ(Host::Driver::Alerts().size(), alertsBefore);
        EXPECT_EQ(Line("front window:"), c.front);
        EXPECT_EQ(Line("zoom:"), "zoom: 1.000 2.000 7.000 5.000");
        EXPECT_EQ(Line("selection:"), "selection:");
    }
}

// What stops an application: no viewpoint, an unusable projection, no shown viewpoint for the snapshot's double click.
TEST_F(PaletteViewpoints, ApplicationRefusals)
{
    // The cases run in order on shared state. The first two use the fixture viewpoint, which has
    // no projection set, and the last adds and selects another issue.
    const struct
    {
        const char* name;
        std::function<void()> act;
        const char* key;
    } cases[] = {
        {"undefined projection", [this] { dlgMain->ZoomTo(nullptr); }, "TEXT_WRONG_VIEW_DATA"},
        {"no shown viewpoint", [this] { Host::Driver::PostMessage(palette, DG_MSG_DOUBLECLICK, SnapshotView); },
         "TEXT_WRONG_VIEW_DATA"},
        {"no viewpoint",
         [this] {
             // An issue without any viewpoint. After the list is reloaded, its row is found by
             // user data, which holds the issue index; the new issue is the last one, at count
             // minus 1.
             KV_Issue* bare = project->CreateIssue();
             bare->SetTitle(L"Bare");
             dlgMain->LoadIssueList(false);
             const auto bareIndex = static_cast<DGUserData>(project->GetNumberOfIssues() - 1);
             for (short row = 1; row <= DGListGetItemCount(palette, IssueList); ++row)
                 if (DGListGetItemUserData(palette, IssueList, row) == bareIndex)
                     DGListSelectItem(palette, IssueList, row);
             dlgMain->ZoomTo(nullptr);
         },
         "TEXT_NO_VIEWPOINT"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::size_t alertsBefore = Host::Driver::Alerts().size();
        c.act();
        // Each refusal must raise exactly one alert, with the expected text.
        ASSERT_EQ(Host::Driver::Alerts().size(), alertsBefore + 1);
        EXPECT_EQ(AlertTexts().back(), Text(c.key));
    }
}

// Item 37 shows the snapshot enlarged; only a double click on it goes to the viewpoint.
TEST_F(PaletteViewpoints, ZoomButtonGoesToTheViewpointOnDoubleClick)
{
    // A camera and a small PNG give the zoom dialog a picture to show and the viewpoint somewhere
    // to go.
    Perspective({});
    const std::vector<unsigned char> png = test_pictures::SmallPng();
    viewpoint->GetSnapShot()->SetImage(png.data(), static_cast<unsigned>(png.size()));
    for (const bool doubleClick : {false, true})
    {
        SCOPED_TRACE(doubleClick ? "double click" : "close button");
        MoveCamera();
        // The scripted modal answers the zoom dialog either by double-clicking its picture or by
        // pressing its close button.
        Host::Driver::ScriptModal(DlgZoom::DialogId, {[doubleClick](short id) {
                                      if (doubleClick)
                                          Host::Driver::PostMessage(id, DG_MSG_DOUBLECLICK, DlgZoomItems::Picture);
                                      else
                                          Host::Driver::Click(id, DlgZoomItems::CloseButton);
                                  }});
        Host::Driver::Click(palette, ZoomToButton);
        // Either way the dialog is closed afterwards; only the double click moves the camera.
        EXPECT_EQ(Host::Driver::OpenDialogs(), std::vector<short>{DlgMain::DialogId});
        EXPECT_EQ(CameraMoved(), doubleClick);
    }
}

// The sample archive on the example model, as the shipped session runs it: a double click on an issue moves
// the camera and selects the issue's component.
TEST_F(PaletteViewpoints, SampleIssueDoubleClickFollowsItsViewpoint)
{
    // The sample archive adds its issues to the fixture issue, making four rows in all.
    project->Load(VARZO::StringConversions::StringToWstring(test_support::ExamplesDir() + "/sample.bcf"));
    dlgMain->LoadIssueList(false);
    ASSERT_EQ(DGListGetItemCount(palette, IssueList), 4);
    const std::string before = Line("camera:");
    for (short row = 1; row <= 4; ++row)
    {
        // User data 0 is issue index 0, the fixture issue, which is skipped.
        if (DGListGetItemUserData(palette, IssueList, row) == 0)
            continue; // the fixture issue
        SCOPED_TRACE(row);
        Host::Driver::SetSelection({});
        MoveCamera();
        DGListSelectItem(palette, IssueList, row);
        Host::Driver::PostMessage(palette, DG_MSG_DOUBLECLICK, IssueList);
        EXPECT_TRUE(CameraMoved());
        // "selection:" is ten characters long, so a first space at 10 means at least one element
        // name follows. An empty selection line has no space and gives npos.
        EXPECT_EQ(Line("selection:").find(' '), 10u) << Line("selection:");
        // No clipping planes in the viewpoint: the planes are taken (none) and hidden.
        EXPECT_EQ(Line("cutting planes:"), "cutting planes: on hidden");
    }
    EXPECT_TRUE(AlertTexts().empty());
}

// Item 38 opens the information dialog on the shown snapshot's viewpoint (the fixture's has no camera);
// without a selected issue the button is off and nothing opens.
TEST_F(PaletteViewpoints, InformationButtonOpensTheDialog)
{
    // The selected case runs first, while the fixture's issue is still selected. The other case
    // then clears the list selection and posts the change the palette reacts to.
    for (const bool selected : {true, false})
    {
        SCOPED_TRACE(selected);
        if (!selected)
        {
            DGListSelectItem(palette, IssueList, 0);
            Host::Driver::PostMessage(palette, DG_MSG_CHANGE, IssueList);
        }
        std::string summary;
        Host::Driver::ScriptModal(DlgIFCinfo::DialogId, {[&summary](short id) {
                                      summary = DGGetItemText(id, DlgIFCinfoItems::SummaryText).ToUtf8();
                                      Host::Driver::Click(id, DlgIFCinfoItems::CloseButton);
                                  }});
        Host::Driver::Click(palette, ViewpointInfoButton);
        // The summary stays empty when the dialog never opens, since only the scripted modal fills
        // it.
        EXPECT_EQ(summary, selected ? Text("TEXT_VIEWPOINT_INFO_NO_CAMERA") : std::string());
        EXPECT_EQ(Host::Driver::OpenDialogs(), std::vector<short>{DlgMain::DialogId});
    }
}

// A server viewpoint whose components load on demand: up to 25000 silently, above that only after the question.
class ServerViewpoints : public test_support::PaletteFixture
{
protected:
    using Server = test_support::LoopbackBcfServer;

    // Unlike the first fixture, the project comes from the loopback server. The test CA is
    // trusted, a client secret is set, and the manager's service factory builds a KV_BcfApi for
    // the token it is given.
    void SetUp() override
    {
        PaletteFixture::SetUp();
        std::string error;
        ASSERT_TRUE(Host::Driver::LoadModel(test_support::ExamplesDir() + "/model.json", &error)) << error;
        ASSERT_EQ(Open(), DlgMain::DialogId);
        test_support::TestCa::Trust();
        environment.Set("TOPIQA_CLIENT_SECRET", "loopback-secret");
        Korvalith_internal::KV_ProjectManager::SetServiceFactory([](Korvalith_internal::KV_ProjectManager* owner,
                                                                    const std::wstring& token) {
            return static_cast<Korvalith_internal::KV_IBcfService*>(new Korvalith_internal::KV_BcfApi(owner, token));
        });
        // The sample data is installed once here; Connect then overrides the viewpoint and topic
        // answers per case.
        server.InstallSampleData();
    }
    void TearDown() override
    {
        // The manager is discarded and the factory cleared so that later tests do not reach this
        // server.
        Main::bOnlineMode = false;
        Main::GetProjectManager()->Discard();
        Korvalith_internal::KV_ProjectManager::SetServiceFactory(nullptr);
        PaletteFixture::TearDown();
    }

    // Connects anew with the sample viewpoint holding this many selected components, the first two of them
    // model elements (wall-south, column-c1), the rest unknown to the model; topic1 selected in the list.
    KV_ViewPoint* Connect(unsigned count)
    {
        // Ids after the first two are 22 characters of zero-padded decimal: i = 7 gives 21 zeros
        // then 7, and i = 123 gives 19 zeros then 123, so none match a model element.
        std::string selection;
        for (unsigned i = 0; i < count; ++i)
        {
            const std::string number = std::to_string(i);
            const std::string id = i == 0   ? VARZO::StringConversions::WstringToString(GlobalId("wall-south"))
                                   : i == 1 ? VARZO::StringConversions::WstringToString(GlobalId("column-c1"))
                                            : std::string(22 - number.size(), '0') + number;
            selection += std::string(i == 0 ? "" : ",") + R"({"ifc_guid":")" + id + "\"}";
        }
        const std::string path =
            std::string("/projects/p-1/topics/") + Server::topic1 + "/viewpoints/" + Server::viewpoint1;
        // The viewpoint answer carries a perspective camera at (1, 2, 3) with field of view 60, a
        // component_count equal to count, and visibility that hides nothing.
        server.Answer(path, std::string(R"({"guid":")") + Server::viewpoint1
                                + R"(","perspective_camera":{"camera_view_point":{"x":1,"y":2,"z":3},)"
                                  R"("camera_direction":{"x":0,"y":1,"z":0},"camera_up_vector":{"x":0,"y":0,"z":1},)"
                                  R"("field_of_view":60},"component_count":)"
                                + std::to_string(count) + R"(,"components":{"selection":[)" + selection
                                + R"(],"coloring":[],"visibility":{"default_visibility":true,"exceptions":[],)"
                                  R"("view_setup_hints":{"spaces_visible":false,"space_boundaries_visible":false,)"
                                  R"("openings_visible":false}}}})");
        const std::string topic = std::string(R"({"guid":")") + Server::topic1
                                  + R"(","topic_type":"Issue","topic_status":"Active","title":"Wall clash","index":1,)"
                                    R"("creation_date":"2024-05-06T07:08:09Z","creation_author":"user-1",)"
                                    R"("modified_date":"2024-05-07T07:08:09Z","default_viewpoint_guid":")"
                                  + Server::viewpoint1 + "\"}";
        // The topic list and the single topic both name the viewpoint as the default.
        server.Answer("/projects/p-1/topics", "[" + topic + "]");
        server.Answer(std::string("/projects/p-1/topics/") + Server::topic1, topic);
        Korvalith_internal::KV_ProjectManager* manager = Main::GetProjectManager();
        // Discarding first makes each call start a new connection with the answers set above.
        manager->Discard();
        manager->SetActiveUser(L"user-1", L"");
        manager->Connect(server.ServerText(),
                         VARZO::StringConversions::StringToWstring(server.Identity().AddRefreshToken()), false);
        manager->SelectProjectByIndex(0);
        Main::bOnlineMode = true;
        // The palette's reset filter: active and resolved issues, no value filter.
        Main::bShowActive = Main::bShowResolved = true;
        Main::iFilterMilestoneIndex = Main::iFilterLabelIndex = Main::iFilterAreaIndex = -1;
        Main::iFilterTypeIndex = Main::iFilterCustom1Index = Main::iFilterCustom2Index = -1;
        Main::iFilterPriorityIndex = Main::iFilterFavoriteIndex = -1;
        Main::bHideInvisibleForAll = Main::bShowToApprove = false;
        Main::usFilterAssignedToEmail = Main::usFilterCreatedByEmail = GS::UniString();
        Main::iFilterDeadline = 0;
        // dynamic_cast yields nullptr when the active project is not a KV_Project; the test then
        // fails and Connect returns nullptr.
        auto* project = dynamic_cast<KV_Project*>(manager->GetActiveProject());
        EXPECT_NE(project, nullptr);
        if (project == nullptr)
            return nullptr;
        dlgMain->LoadIssueList(false);
        // Finds topic1's issue index, then selects the row whose user data equals it.
        for (unsigned i = 0; i < project->GetNumberOfIssues(); ++i)
            if (project->GetIssueByIndex(i)->GetGuid() == VARZO::StringConversions::StringToWstring(Server::topic1))
                for (short row = 1; row <= DGListGetItemCount(palette, IssueList); ++row)
                    if (DGListGetItemUserData(palette, IssueList, row) == static_cast<DGUserData>(i))
                        DGListSelectItem(palette, IssueList, row);
        EXPECT_TRUE(dlgMain->GetCurrentIssue());
        // The issue is read at iIssueIndex after the row selection. Its first viewpoint is
        // returned, or nullptr when it has none.
        KV_Issue* issue = project->GetIssueByIndex(static_cast<unsigned>(iIssueIndex));
        EXPECT_GT(issue->GetNumberOfViewPoints(), 0u);
        return issue->GetNumberOfViewPoints() > 0 ? issue->GetViewPointByIndex(0) : nullptr;
    }

    // Every test of this fixture runs against the extended server shape.
    Server server{Server::Shape::Extended};
};

// Up to the limit the components load with the camera; above it Yes loads them all, No loads none and shows the
// whole model, Cancel leaves the model alone. Loaded ones select the model elements among them.
TEST_F(ServerViewpoints, ComponentsLoadSilentlyUpToTheLimitAndAskAboveIt)
{
    const std::string notAll = Main::GetText("COMPONENTS_NOT_ALL_FOUND").ToUtf8();
    // Answers follow the button order Yes, Cancel, No. Answer 2 (Cancel) changes nothing and
    // leaves no retrieve choice, 3 (No) applies the camera with no components, and 1 (Yes) loads
    // all 25001. At 25000 no question is asked.
    const struct
    {
        unsigned count;
        short answer; // 0: no question expected
        bool applied;
        bool retrieveSet; // the answer stays on the viewpoint
        unsigned long held;
        const char* selection;
    } cases[] = {{25000, 0, true, true, 25000, "selection: column-c1 wall-south"},
                 {25001, 2, false, false, 0, "selection:"},
                 {25001, 3, true, true, 0, "selection:"},
                 {25001, 1, true, true, 25001, "selection: column-c1 wall-south"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.count) + " answered " + std::to_string(c.answer));
        KV_ViewPoint* vp = Connect(c.count);
        ASSERT_NE(vp, nullptr);
        // Same as MoveCamera but keeping the projection kind: camX 99 marks an unmoved camera.
        API_3DProjectionInfo start = Host::Driver::Projection();
        start.persp.camX = 99;
        Host::Driver::SetProjection(start);
        Host::Driver::SetSelection({});
        const std::size_t alertsBefore = Host::Driver::Alerts().size();
        const std::size_t mark = Host::Driver::Calls().size();
        // Requests are cleared so that only this application's component downloads are counted.
        server.Server().ClearRequests();
        if (c.answer != 0)
            Host::Driver::QueueAlertAnswer(c.answer);
        dlgMain->ZoomTo(nullptr);
        const std::vector<std::string> all = AlertTexts();
        const std::vector<std::string> alerts(all.begin() + static_cast<long>(alertsBefore), all.end());
        const std::string question =
            Main::GetText1("TEXT_DOWNLOAD_ALL_COMPONENTS1", std::to_string(c.count).c_str()).ToUtf8();
        EXPECT_EQ(alerts, c.answer != 0 ? std::vector<std::string>{question} : std::vector<std::string>{});
        if (c.answer != 0)
        {
            EXPECT_EQ(Host::Driver::Alerts()[alertsBefore].buttons,
                      (std::vector<GS::UniString>{Main::TEXT_YES, Main::TEXT_CANCEL, Main::TEXT_NO}));
        }
        EXPECT_EQ(Host::Driver::Projection().persp.camX != 99, c.applied);
        EXPECT_EQ(vp->IsSetNumberOfComponentsToRetrieve(), c.retrieveSet);
        EXPECT_EQ(vp->GetNumberOfComponents(), c.held);
        int componentRequests = 0;
        for (const test_support::RecordedRequest& request : server.DataRequests())
            componentRequests += Server::AsksForComponents(request.target);
        // One components request is expected when any are held, and none otherwise.
        EXPECT_EQ(componentRequests, c.held != 0 ? 1 : 0);
        // The viewpoint hides nothing: the whole model stays shown, its selection selected.
        EXPECT_EQ(Line("selection:"), c.selection);
        // 'SA3D' follows each application and 'SS3D' never does, matching a viewpoint that hides
        // nothing.
        EXPECT_EQ(CalledSince(mark, "SA3D"), c.applied);
        EXPECT_FALSE(CalledSince(mark, "SS3D"));
        // Only two of the loaded components are model elements, so any load leaves the
        // not-all-found note.
        EXPECT_EQ(dlgMain->GetZoomMessageText().ToUtf8(), c.held != 0 ? notAll : "");
    }
}

} // namespace

} // namespace test_DlgMainViewpoints
