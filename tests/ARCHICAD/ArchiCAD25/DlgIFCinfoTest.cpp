/*
 * Tests the viewpoint information dialog by scripting it. Each test builds viewpoints on a fresh
 * issue in an offline issue world and queues modal steps that read or drive the dialog's items. It
 * then opens the dialog, which runs those steps and a final click on the close button. The fixture
 * loads the English text table before each test, so summaries compare against readable strings.
 * The checks cover the item table, the summary line per camera kind, the presence check that fills
 * and colours rows, a sample archive against an example model, and how items move when the dialog
 * grows.
 */
#include "DlgIFCinfo.h"

#include "KV_Project.h"
#include "KV_ProjectManager.h"
#include "KV_ViewPoint.h"
#include "Main.h"
#include "StringConversions.h"
#include "TypeConv.h"
#include "View.h"

#include "support/AddOnBundle.h"
#include "support/DialogResource.h"
#include "support/IssueWorld.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace test_DlgIFCinfo {

namespace {

using namespace DlgIFCinfoItems;
using Korvalith_internal::KV_3DPoint;
using Korvalith_internal::KV_OperatingMode;
using Korvalith_internal::KV_ProjectManager;
using Korvalith_internal::KV_ViewPoint;

const short infoDialog = DlgIFCinfo::DialogId;

// Newline-separated key,text pairs. The expected summaries are assembled from these, e.g. a count
// of one takes the singular "component" or "plane" and any other count the plural. The 2D text
// fills {0} and {1}.
const char* const infoTexts =
    "TEXT_VIEWPOINT_INFO_NO_VIEWPOINT,No viewpoint\nTEXT_VIEWPOINT_INFO_NO_CAMERA,No camera\n"
    "TEXT_VIEWPOINT_INFO_ORTHO_CAM,Parallel\nTEXT_VIEWPOINT_INFO_PERSP_CAM,Perspective\n"
    "TEXT_VIEWPOINT_INFO_2D,2D {0} [{1}]\nTEXT_STORY,Story\nTEXT_COMPONENT_LC_S,component\n"
    "TEXT_COMPONENT_LC_P,components\nTEXT_VISIBLE_LC,visible\nTEXT_SELECTED_LC,selected\nTEXT_COLORED_LC,coloured\n"
    "TEXT_CLIPPING_PLANE_LC_S,plane\nTEXT_CLIPPING_PLANE_LC_P,planes\nTEXT_LINE_LC_S,line\nTEXT_LINE_LC_P,lines\n"
    "TEXT_NOT_CHECKED,unchecked\nTEXT_COMPONENT_NOT_FOUND,missing\nGUI_VIEWPOINT_INFO,Info\n"
    "TEXT_ZOOM_TO_ISSUE,Zoom\nTEXT_SORTING_ELEMENTS,Sorting\n";

// A component of a viewpoint built by the test.
struct Component
{
    std::wstring globalId;
    const wchar_t* colour;
    bool selected;
    bool visible;
};

// The world and issue members are rebuilt for every test object, so viewpoints made in one test
// never reach another.
class ViewpointInfoDialog : public test_support::AddOnBundle
{
protected:
    void SetUp() override
    {
        AddOnBundle::SetUp();
        Language("en", infoTexts);
        Main::LoadTexts();
    }

    // Planes are stacked along z at heights 0 to planes-1, and lines fan out from the origin, so
    // the requested counts show up in the summary. In the cases below, projection 2 shows as
    // Perspective, 1 as Parallel, 0 as No camera, and 3 is used for drawings.
    KV_ViewPoint* Viewpoint(unsigned projection, const std::vector<Component>& components, unsigned planes = 0,
                            unsigned lines = 0)
    {
        KV_ViewPoint* viewpoint = issue->CreateViewPoint();
        viewpoint->SetProjectionType(projection);
        viewpoint->SetMaxNumberOfComponents(100);
        for (const Component& c : components)
            viewpoint->CreateComponent(c.globalId, c.colour, c.selected, c.visible);
        for (unsigned i = 0; i < planes; ++i)
            viewpoint->CreateClippingPlane(KV_3DPoint(0, 0, 1), KV_3DPoint(0, 0, i));
        for (unsigned i = 0; i < lines; ++i)
            viewpoint->CreateLine(KV_3DPoint(0, 0, 0), KV_3DPoint(1, i, 0));
        return viewpoint;
    }

    // Opens the dialog on the viewpoint, runs the steps while it is open, and closes it.
    static void Show(KV_ViewPoint* viewpoint, std::vector<Host::ModalStep> steps)
    {
        steps.push_back([](short id) { Host::Driver::Click(id, CloseButton); });
        // The steps must be queued before dialog.Show, because Show blocks until the modal loop
        // ends.
        Host::Driver::ScriptModal(infoDialog, std::move(steps));
        DlgIFCinfo dialog;
        dialog.Show(viewpoint);
        EXPECT_TRUE(Host::Driver::OpenDialogs().empty());
    }

    // Registers a host element with its own GUID and a separate IFC identifier. Several elements
    // may share one IFC identifier, as the presence test does with two walls.
    static API_Guid AddElement(std::int32_t type, const API_Guid& guid, const API_Guid& ifcId)
    {
        Host::ModelElement element;
        element.guid = guid;
        element.type = type;
        element.ifcId = ifcId;
        Host::Driver::AddElement(element);
        return element.guid;
    }

    // Rows and columns are counted from 1, matching the read loop below.
    static std::string Tab(short id, short row, short column)
    {
        return DGListGetTabItemText(id, ComponentList, row, column).ToUtf8();
    }

    test_support::IssueWorld world{KV_OperatingMode::OfflineFile};
    test_support::TestIssue* issue = world.NewIssue();
};

TEST(ViewpointInfoDialogItems, NamedInResourceOrderWithTheirKinds)
{
    test_support::ExpectNamedItems(infoDialog, {{CloseButton, "button"},
                                                {CancelButton, "button"},
                                                {SummaryText, "text"},
                                                {ComponentList, "list"},
                                                {GlobalIdLabel, "text"},
                                                {GlobalIdText, "edit"},
                                                {GuidLabel, "text"},
                                                {GuidText, "edit"},
                                                {CheckButton, "button"}});
}

// The summary by camera kind, its counts with singular and plural texts, and the 2D view's story text.
TEST_F(ViewpointInfoDialog, SummaryByCameraKindWithCountsAndStoryText)
{
    // Both ids are 22 characters long, the length of an IFC global id.
    const std::wstring a = L"0000000000000000000001", b = L"0000000000000000000002";
    struct Drawing
    {
        const wchar_t* client;
        unsigned type;
        const wchar_t* name;
        int story;
    };
    // Projection 3 plus drawing-viewport fields. The cases show that the client is upper-cased
    // ("ArchiCAD" becomes "ARCHICAD") and that a view name replaces "Story n". View type 2, or a
    // client other than ARCHICAD, leaves the brackets empty.
    const auto drawing = [this](const Drawing& d) {
        KV_ViewPoint* viewpoint = Viewpoint(3, {});
        viewpoint->SetDrawingViewportClient(d.client);
        viewpoint->SetDrawingViewportViewType(d.type);
        viewpoint->SetDrawingViewportViewName(d.name);
        viewpoint->SetDrawingViewportViewStory(d.story);
        return viewpoint;
    };
    const struct
    {
        KV_ViewPoint* viewpoint;
        std::string summary;
        short rows;
    } cases[] = {
        {nullptr, "No viewpoint", 0},
        {Viewpoint(2, {{a, L"", true, true}}, 0, 2),
         "Perspective: 1 component, 1 visible, 1 selected, 0 coloured, 0 planes, 2 lines", 1},
        {Viewpoint(1, {{a, L"FF0000", false, false}, {b, L"", false, true}}, 1, 1),
         "Parallel: 2 components, 1 visible, 0 selected, 1 coloured, 1 plane, 1 line", 2},
        {Viewpoint(2, {}), "Perspective: 0 components, 0 visible, 0 selected, 0 coloured, 0 planes, 0 lines", 0},
        {drawing({L"ArchiCAD", 1, L"", 3}), "2D ARCHICAD [Story 3]", 0},
        {drawing({L"ARCHICAD", 1, L"", -1}), "2D ARCHICAD [Story -1]", 0},
        {drawing({L"ARCHICAD", 1, L"Level 2", 3}), "2D ARCHICAD [Level 2]", 0},
        {drawing({L"ARCHICAD", 2, L"", 3}), "2D ARCHICAD []", 0},
        {drawing({L"Other", 1, L"", 3}), "2D OTHER []", 0},
        {Viewpoint(0, {{a, L"", true, true}}), "No camera", 0},
    };
    for (const auto& c : cases)
    {
        std::string summary;
        // rows starts at -1 so that a step which never ran fails the comparison, instead of
        // matching an expected 0.
        short rows = -1;
        bool checkEnabled = false;
        Show(c.viewpoint, {[&](short id) {
                 summary = DGGetItemText(id, SummaryText).ToUtf8();
                 rows = DGListGetItemCount(id, ComponentList);
                 checkEnabled = DGIsItemEnabled(id, CheckButton);
             }});
        EXPECT_EQ(summary, c.summary);
        EXPECT_EQ(rows, c.rows) << c.summary;
        EXPECT_EQ(checkEnabled, c.rows > 0) << c.summary;
    }
}

// A row's elements are found by IFC identifier, else by the decoded GUID; only the former can be selected. Missing
// components turn red; the floor plan stays the current database.
TEST_F(ViewpointInfoDialog, PresenceCheckMarksRowsAndPickingSelectsTheirElements)
{
    const API_Guid shared = GS::Guid::Generate();
    // Both walls share the IFC id `shared`, so picking that row selects both walls. The door's IFC
    // id is unrelated, so its row can match only through the IFC form of its own GUID.
    const API_Guid first = AddElement(API_WallID, GS::Guid::Generate(), shared);
    const API_Guid second = AddElement(API_WallID, GS::Guid::Generate(), shared);
    const API_Guid ownGuid = GS::Guid::Generate();
    AddElement(API_DoorID, ownGuid, GS::Guid::Generate());
    // missingId comes from a fresh GUID that no element carries.
    const GS::UniString sharedId = View::GetIFCguid(shared), ownId = View::GetIFCguid(ownGuid),
                        missingId = View::GetIFCguid(GS::Guid::Generate());
    KV_ViewPoint* viewpoint = Viewpoint(2, {{TypeConv::UniString2Wstring(sharedId), L"", true, true},
                                            {TypeConv::UniString2Wstring(ownId), L"00FF00", false, true},
                                            {TypeConv::UniString2Wstring(missingId), L"", false, false}});
    ASSERT_TRUE(Host::Driver::BringToFront("plan", 0));
    // The door starts selected; pickedBefore then shows that picking a row before the check leaves
    // the selection empty.
    Host::Driver::SetSelection({ownGuid});

    std::map<std::string, short> rowOf;
    std::vector<std::vector<std::string>> before, after;
    std::vector<GS::Guid> pickedBefore, pickedShared, pickedOwn;
    std::string globalIdShown, guidShown, dump;
    // Appends the six column texts of each row and maps the first column (the global id) to its
    // row number. That number is 1-based, hence the `- 1` when indexing before and after.
    const auto read = [&](short id, std::vector<std::vector<std::string>>& rows) {
        for (short row = 1; row <= DGListGetItemCount(id, ComponentList); ++row)
        {
            rows.push_back(
                {Tab(id, row, 1), Tab(id, row, 2), Tab(id, row, 3), Tab(id, row, 4), Tab(id, row, 5), Tab(id, row, 6)});
            rowOf[rows.back()[0]] = row;
        }
    };
    // The first step captures the rows as opened. The second picks a row, runs the check and
    // re-reads the rows, the id fields and the selections.
    Show(viewpoint, {[&](short id) { read(id, before); },
                     [&](short id) {
                         Host::Driver::Pick(id, ComponentList, rowOf[sharedId.ToUtf8()]);
                         pickedBefore = Host::Driver::Selection();
                         Host::Driver::Click(id, CheckButton);
                         read(id, after);
                         globalIdShown = DGGetItemText(id, GlobalIdText).ToUtf8();
                         guidShown = DGGetItemText(id, GuidText).ToUtf8();
                         Host::Driver::Pick(id, ComponentList, rowOf[sharedId.ToUtf8()]);
                         pickedShared = Host::Driver::Selection();
                         Host::Driver::Pick(id, ComponentList, rowOf[ownId.ToUtf8()]);
                         pickedOwn = Host::Driver::Selection();
                         dump = Host::Driver::Dump();
                     }});
    // U+2714 marks the boolean columns. Per the rows below, column 3 is visible and column 4 is
    // selected; column 5 holds the colour and column 6 the status before the check, then the
    // element type.
    const std::string check = "\u2714";
    ASSERT_EQ(before.size(), 3u);
    EXPECT_EQ(before[rowOf[ownId.ToUtf8()] - 1],
              (std::vector<std::string>{ownId.ToUtf8(), "", check, "", "00FF00", "unchecked"}));
    EXPECT_TRUE(pickedBefore.empty());

    ASSERT_EQ(after.size(), 3u);
    // The shared row shows the GUID decoded from its IFC id, not either wall's own GUID, and one
    // type, Wall, for both matches.
    EXPECT_EQ(after[rowOf[sharedId.ToUtf8()] - 1],
              (std::vector<std::string>{sharedId.ToUtf8(), shared.ToUniString().ToUtf8(), check, check, "", "Wall"}));
    EXPECT_EQ(after[rowOf[ownId.ToUtf8()] - 1],
              (std::vector<std::string>{ownId.ToUtf8(), ownGuid.ToUniString().ToUtf8(), check, "", "00FF00", "Door"}));
    EXPECT_EQ(after[rowOf[missingId.ToUtf8()] - 1],
              (std::vector<std::string>{missingId.ToUtf8(), "", "", "", "", "missing"}));
    // The check shows the row picked before it.
    EXPECT_EQ(globalIdShown, sharedId.ToUtf8());
    EXPECT_EQ(guidShown, shared.ToUniString().ToUtf8());
    // Both walls are selected, in the order they were added. The door, matched only by GUID,
    // cannot be selected, so pickedOwn stays empty.
    EXPECT_EQ(pickedShared, (std::vector<GS::Guid>{first, second}));
    EXPECT_TRUE(pickedOwn.empty());
    EXPECT_EQ(Host::Driver::CurrentDatabase().typeID, APIWind_FloorPlanID);

    // Only the missing component's row is red.
    const std::size_t red = dump.find("color 65535,0,0");
    ASSERT_NE(red, std::string::npos) << dump;
    EXPECT_EQ(dump.find("color 65535,0,0", red + 1), std::string::npos) << dump;
    // rfind returns npos when no newline precedes the match, and npos + 1 wraps to 0, the start of
    // the dump.
    const std::size_t lineStart = dump.rfind('\n', red) + 1;
    EXPECT_NE(dump.substr(lineStart, red - lineStart).find(missingId.ToUtf8()), std::string::npos) << dump;
}

// The sample archive's viewpoints hold perspective cameras, and the example model holds each one's component.
TEST_F(ViewpointInfoDialog, SampleViewpointsFindTheirComponentsInTheExampleModel)
{
    std::string error;
    // Fills the host with the example model's elements, so the check can find each sample
    // component.
    ASSERT_TRUE(Host::Driver::LoadModel(test_support::ExamplesDir() + "/model.json", &error)) << error;
    // The archive opens as the user interface opens one: into the active copy of a file project.
    KV_ProjectManager* manager = Main::GetProjectManager();
    manager->Discard();
    manager->SetActiveUser(L"Local User", L"", L"", L"local@example.com", L"");
    manager->SelectProjectByIndex(manager->CreateFileProject());
    auto* sample = dynamic_cast<Korvalith_internal::KV_Project*>(manager->GetActiveProject());
    ASSERT_NE(sample, nullptr);
    sample->Load(VARZO::StringConversions::StringToWstring(test_support::ExamplesDir() + "/sample.bcf"));
    // The sample holds three issues, each with exactly one viewpoint.
    ASSERT_EQ(sample->GetNumberOfIssues(), 3u);
    std::multiset<std::string> types;
    for (unsigned i = 0; i < sample->GetNumberOfIssues(); ++i)
    {
        Korvalith_internal::KV_Issue* sampleIssue = sample->GetIssueByIndex(i);
        ASSERT_EQ(sampleIssue->GetNumberOfViewPoints(), 1u);
        std::string summary, dump;
        Show(sampleIssue->GetViewPointByIndex(0), {[&](short id) {
                 summary = DGGetItemText(id, SummaryText).ToUtf8();
                 Host::Driver::Click(id, CheckButton);
                 // The type column of the only row after the check. A multiset keeps any repeated
                 // types in the comparison.
                 types.insert(Tab(id, 1, 6));
                 dump = Host::Driver::Dump();
             }});
        // rfind with start 0 matches only at the beginning, so this is a starts-with test.
        EXPECT_EQ(summary.rfind("Perspective: 1 component, ", 0), 0u) << summary;
        // No red line means the check found every component of this viewpoint.
        EXPECT_EQ(dump.find("color 65535,0,0"), std::string::npos) << dump;
    }
    EXPECT_EQ(types, (std::multiset<std::string>{"Beam", "Door", "Object"}));
    manager->Discard();
}

// Growing the dialog grows the list and moves the text fields down and the close and check buttons with the corner.
TEST_F(ViewpointInfoDialog, GrowingMovesAndGrowsTheItems)
{
    std::vector<DG_Rect> before, after;
    const auto rects = [](short id, std::vector<DG_Rect>& out) {
        // Reads items CloseButton to CheckButton in id order. Indexing with item - 1 below relies
        // on CloseButton being item 1 and the ids running consecutively.
        for (short item = CloseButton; item <= CheckButton; ++item)
            out.push_back(DGGetItemRect(id, item));
    };
    Show(nullptr,
         {[&](short id) { rects(id, before); },
          [&](short id) {
              short width = 0, height = 0;
              DGGetDialogClientSize(id, 2, &width, &height);
              // Grows the client area by 100 in width and 50 in height; those amounts are the
              // deltas in the table below.
              ASSERT_TRUE(Host::Driver::Grow(id, static_cast<short>(width + 100), static_cast<short>(height + 50)));
              rects(id, after);
          }});
    ASSERT_EQ(after.size(), 9u);
    // The close and check buttons follow the bottom-right corner, and the list takes the whole
    // growth. The id labels and fields shift down 50, while the cancel button and summary stay
    // put.
    const struct
    {
        short item, dx, dy, dw, dh;
    } moved[] = {{CloseButton, 100, 50, 0, 0},   {CancelButton, 0, 0, 0, 0},   {SummaryText, 0, 0, 0, 0},
                 {ComponentList, 0, 0, 100, 50}, {GlobalIdLabel, 0, 50, 0, 0}, {GlobalIdText, 0, 50, 0, 0},
                 {GuidLabel, 0, 50, 0, 0},       {GuidText, 0, 50, 0, 0},      {CheckButton, 100, 50, 0, 0}};
    for (const auto& m : moved)
    {
        const DG_Rect& b = before[m.item - 1];
        const DG_Rect& a = after[m.item - 1];
        EXPECT_EQ(a.left - b.left, m.dx) << m.item;
        EXPECT_EQ(a.top - b.top, m.dy) << m.item;
        EXPECT_EQ((a.right - a.left) - (b.right - b.left), m.dw) << m.item;
        EXPECT_EQ((a.bottom - a.top) - (b.bottom - b.top), m.dh) << m.item;
    }
}

} // namespace

} // namespace test_DlgIFCinfo
