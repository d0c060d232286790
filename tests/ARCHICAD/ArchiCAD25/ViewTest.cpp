/*
 * Runs View's functions against Host::Driver, which holds the front window, projection,
 * geo-location, stories, databases, model elements, selection, cut planes, window picture and
 * file-dialog answers, and records each call in Calls(). The ViewHost fixture loads the message
 * texts, points the work folder under HOME, clears the geo-location and gives each test an issue
 * to hang viewpoints on; TearDown resets the loaded texts, CData and AddOnState. The tests cover
 * whether a view can be set, camera conversion in both directions with and without a
 * geo-reference, 2D view data, GlobalId lookups, component lists and counts, selection queries,
 * bounding-box cut planes, PNG and snapshot saving and the picture file dialog. Expected messages
 * come from the texts below, and picture sizes are checked by decoding the written files with
 * GX::Image.
 */
#include "AddOnState.h"
#include "CData.h"
#include "Clippingplanes.h"
#include "GXImage.h"
#include "HostDriver.h"
#include "KV_SnapShot.h"
#include "KV_ViewPoint.h"
#include "Main.h"
#include "TypeConv.h"
#include "View.h"

#include "support/AddOnBundle.h"
#include "support/EnvironmentGuard.h"
#include "support/IssueWorld.h"
#include "support/TestFifo.h"

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include <cmath>
#include <fstream>
#include <iterator>
#include <memory>

namespace test_View {

namespace {

namespace fs = boost::filesystem;
using Korvalith_internal::KV_OperatingMode;
using Korvalith_internal::KV_ViewPoint;
using Vector = View::Vector;

// One "KEY,value" pair per line; the tests compare messages against these values, so the palette
// and editor variants of each error can be told apart.
const char* const viewTexts =
    "GUI_OK,Ok\nTEXT_NEW_ISSUE_ERROR2,palette parallel\nTEXT_NEW_ISSUE_ERROR4,editor parallel\n"
    "TEXT_NEW_TOPIC_ERROR1,palette no view\nTEXT_NEW_VIEWPOINT_ERROR,editor no view\n"
    "TEXT_ZOOM_TO_ISSUE,Zoom\nTEXT_SORTING_ELEMENTS,Sorting\n";

std::vector<unsigned char> ReadViewBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened yields an empty vector, since both iterators are then at the
    // end.
    return std::vector<unsigned char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void ExpectNear(const Vector& got, const Vector& want, const std::string& what)
{
    // Each axis gets its own 1e-9 tolerance, and the label names the failing vector.
    EXPECT_NEAR(got.x, want.x, 1e-9) << what;
    EXPECT_NEAR(got.y, want.y, 1e-9) << what;
    EXPECT_NEAR(got.z, want.z, 1e-9) << what;
}

// The stand-in host with the view texts loaded and an issue to hang viewpoints on.
class ViewHost : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Set through the guard, which puts the variable back afterwards.
        environment.Set("LANG", "C");
        home = std::getenv("HOME");
        ASSERT_NO_FATAL_FAILURE(test_support::LoadBundleTexts(home + "/view-bundle", viewTexts));
        // Picture saving writes under this folder; the failed-save test checks that it exists.
        Main::strUNZIP_FOLDER = GS::UniString(home + "/work");
        // No geo-location and a zero offset, so a test starts with host and BCF coordinates equal
        // unless it sets its own.
        Host::Driver::SetGeoLocation(false, API_GeoReferenceData(), API_Coord());
    }
    void TearDown() override
    {
        // Cleared so the next test's SetUp loads its texts again.
        Main::bTextsLoaded = false;
        CData::Forget();
        AddOnState::Reset();
    }

    // The six box values are the lower x, y, z and then the upper x, y, z, as the bounding-box
    // test shows. Each call makes a new random element GUID, so elements can share their IFC ids.
    static API_Guid AddElement(std::int32_t type, const API_Guid& ifcId, const API_Guid& externalIfcId,
                               std::initializer_list<double> box = {0, 0, 0, 1, 1, 1})
    {
        Host::ModelElement element;
        element.guid = GS::Guid::Generate();
        element.type = type;
        element.ifcId = ifcId;
        element.externalIfcId = externalIfcId;
        std::copy(box.begin(), box.end(), element.box);
        Host::Driver::AddElement(element);
        return element.guid;
    }
    static void Select(const API_Guid& element)
    {
        GS::Array<API_Guid> elements{element};
        View::SelectElements(elements);
    }
    KV_ViewPoint* NewViewPoint() { return issue->CreateViewPoint(); }

    EnvironmentGuard environment;
    std::string home;
    test_support::IssueWorld world{KV_OperatingMode::OfflineFile};
    // Made as the fixture is built, before SetUp runs.
    test_support::TestIssue* issue = world.NewIssue();
};

TEST_F(ViewHost, OkToSetViewByWindowTypeAndAsker)
{
    // Types 1, 2, 3, 10, 11, 12 and 14 are allowed and 2D whatever the projection; type 4 is
    // allowed and not 2D only in perspective and gives the parallel message otherwise; types 5 and
    // 0 are refused with the no-view message.
    const struct
    {
        std::int32_t window;
        bool perspective;
        bool ok;
        bool is2D;
        const char* palette;
        const char* editor;
    } cases[] = {
        {1, true, true, true, "", ""},
        {2, true, true, true, "", ""},
        {3, true, true, true, "", ""},
        {10, true, true, true, "", ""},
        {11, true, true, true, "", ""},
        {12, true, true, true, "", ""},
        {14, true, true, true, "", ""},
        {4, true, true, false, "", ""},
        {4, false, false, false, "palette parallel", "editor parallel"},
        {5, true, false, false, "palette no view", "editor no view"},
        {0, true, false, false, "palette no view", "editor no view"},
    };
    for (const auto& c : cases)
        for (const bool fromEditor : {false, true})
        {
            API_WindowInfo window;
            window.typeID = c.window;
            Host::Driver::SetFrontWindow(window);
            API_3DProjectionInfo projection;
            projection.isPersp = c.perspective;
            Host::Driver::SetProjection(projection);
            // The stale message and the inverted 2D flag show that both outputs are written each
            // time, the message being emptied when the view is allowed.
            GS::UniString message("stale");
            bool is2D = !c.is2D;
            EXPECT_EQ(View::OkToSetView(message, is2D, fromEditor), c.ok) << c.window;
            EXPECT_EQ(is2D, c.is2D) << c.window;
            EXPECT_EQ(message.ToUtf8(), fromEditor ? c.editor : c.palette) << c.window << " " << fromEditor;
        }
}

TEST_F(ViewHost, CameraRoundTripsWithAndWithoutGeoReference)
{
    API_GeoReferenceData geo;
    geo.eastings = 100;
    geo.northings = -40;
    geo.orthogonalHeight = 7;
    geo.xAxisAbscissa = std::cos(0.5);
    geo.xAxisOrdinate = std::sin(0.5);
    const struct
    {
        bool located;
        double fieldOfView;
        double cone;
    } cases[] = {{false, 100, 120}, {false, 30, 39}, {true, 100, 120}, {true, 30, 39}};
    // A located and an unlocated host, each with two fields of view; the field read back is the
    // one in the table (100 gives 120, 30 gives 39), not the one given.
    for (const auto& c : cases)
    {
        // Rotated by 0.5 radians with an offset and the point (3, 4); the position must still come
        // back unchanged, so the conversion and its inverse cancel.
        Host::Driver::SetGeoLocation(c.located, geo, API_Coord{3, 4});
        Vector position(12, -5, 1.7);
        const Vector given = position;
        Vector direction(3, 4, -1);
        Vector up(0, 0, 1);
        double fieldOfView = c.fieldOfView;
        ASSERT_EQ(View::XML2Viewpoint(position, direction, up, true, fieldOfView, 0), NoError);
        Vector gotPosition, gotDirection, gotUp;
        bool perspective = false;
        double gotField = 0, scale = 1;
        View::GetProjectionSettingsFromView(gotPosition, gotDirection, gotUp, perspective, gotField, scale);
        EXPECT_TRUE(perspective);
        ExpectNear(gotPosition, given, "position");
        const double length = std::sqrt(26.0);
        // The direction comes back as a unit vector: (3, 4, -1) divided by its length, the square
        // root of 26.
        ExpectNear(gotDirection, Vector(3 / length, 4 / length, -1 / length), "direction");
        EXPECT_NEAR(gotField, c.cone, 1e-9);
        EXPECT_EQ(scale, 0);
        const API_PerspPars& host = Host::Driver::Projection().persp;
        // The host target lies 25 units from the camera, whatever the length of the given
        // direction.
        EXPECT_NEAR(std::hypot(host.targX - host.camX, host.targY - host.camY, host.targZ - host.camZ), 25, 1e-9);
    }
    // Without a geo-location and with a zero offset the host's coordinates are the BCF ones.
    Host::Driver::SetGeoLocation(false, geo, API_Coord());
    Vector position(1, 2, 3), direction(1, 0, 0), up(0, 0, 1);
    double fieldOfView = 50;
    View::XML2Viewpoint(position, direction, up, false, fieldOfView, 0);
    EXPECT_EQ(Host::Driver::Projection().persp.camX, 1);
    EXPECT_EQ(Host::Driver::Projection().persp.camY, 2);
    // Field of view 50 turns into a cone of 60, and the host projection is perspective even though
    // false was passed in the fourth argument.
    EXPECT_EQ(Host::Driver::Projection().persp.viewCone, 60);
    EXPECT_TRUE(Host::Driver::Projection().isPersp);
}

TEST_F(ViewHost, VerticalViewsKeepTheirUpAndACameraOnItsTargetLooksAlongX)
{
    const struct
    {
        Vector up;
        double roll;
    } cases[] = {{Vector(0, 1, 0), -90}, {Vector(1, 0, 0), -180}};
    for (const bool located : {false, true})
        for (const auto& c : cases)
        {
            API_GeoReferenceData geo;
            geo.xAxisAbscissa = 0;
            geo.xAxisOrdinate = 1;
            Host::Driver::SetGeoLocation(located, geo, API_Coord());
            Vector position(5, 5, 20), direction(0, 0, -2), up = c.up;
            double fieldOfView = 40;
            View::XML2Viewpoint(position, direction, up, true, fieldOfView, 0);
            EXPECT_NEAR(Host::Driver::Projection().persp.rollAngle, c.roll, 1e-9);
            Vector gotPosition, gotDirection, gotUp;
            bool perspective = false;
            double field = 0, scale = 0;
            View::GetProjectionSettingsFromView(gotPosition, gotDirection, gotUp, perspective, field, scale);
            ExpectNear(gotDirection, Vector(0, 0, -1), "vertical direction");
            ExpectNear(gotUp, c.up, "vertical up");
        }
    // Camera and target coincide, so there is no direction to take; the result falls back to +X
    // with +Z up.
    API_3DProjectionInfo onTarget;
    onTarget.persp.camX = onTarget.persp.targX = 2;
    onTarget.persp.camZ = onTarget.persp.targZ = 1;
    Host::Driver::SetProjection(onTarget);
    Vector position, direction, up;
    bool perspective = false;
    double field = 0, scale = 0;
    View::GetProjectionSettingsFromView(position, direction, up, perspective, field, scale);
    ExpectNear(direction, Vector(1, 0, 0), "on target");
    ExpectNear(up, Vector(0, 0, 1), "on target up");
}

TEST_F(ViewHost, TwoDimensionalViewsGiveNameKindStoryIdsAndZoomBox)
{
    API_StoryInfo stories;
    stories.firstStory = 0;
    stories.lastStory = 1;
    stories.actStory = 1;
    stories.stories = {API_StoryType{0, 0.0, "Ground"}, API_StoryType{1, 3.0, "First"}};
    Host::Driver::SetStories(stories);
    Host::ModelDatabase plan;
    plan.id = GS::Guid::Generate();
    plan.type = APIWind_FloorPlanID;
    Host::Driver::AddDatabase(plan);
    Host::ModelDatabase section;
    section.id = GS::Guid::Generate();
    section.type = 2;
    section.name = "Section A";
    section.firstId = 11;
    section.secondId = 12;
    Host::Driver::AddDatabase(section);
    API_Box box{-1, -2, 30, 40};
    ACAPI_Database(APIDb_SetZoomID, &box);

    GS::UniString name("given");
    int type = -1, story = -1, first = -1, second = -1;
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    Host::Driver::SetFrontWindow(API_WindowInfo{APIWind_3DModelID, 0, API_DatabaseUnId(), "3D"});
    // From the 3D window the call fails and leaves the name as given, but it still sets first to 0
    // from -1.
    EXPECT_FALSE(View::GetProjectionSettingsFromView2D(name, type, story, first, second, x1, y1, x2, y2));
    EXPECT_EQ(name, GS::UniString("given"));
    EXPECT_EQ(first, 0);

    Host::Driver::SetFrontWindow(API_WindowInfo{APIWind_FloorPlanID, 0, API_DatabaseUnId{plan.id}, ""});
    ASSERT_TRUE(View::GetProjectionSettingsFromView2D(name, type, story, first, second, x1, y1, x2, y2));
    // A floor plan is named by the current story's index and name, here story 1, "First"; the zoom
    // box comes back as x1 = -1 and y2 = 40.
    EXPECT_EQ(name, GS::UniString("1. First"));
    EXPECT_EQ(type, APIWind_FloorPlanID);
    EXPECT_EQ(story, 1);
    EXPECT_EQ(x1, -1);
    EXPECT_EQ(y2, 40);

    Host::Driver::SetFrontWindow(API_WindowInfo{2, 0, API_DatabaseUnId{section.id}, ""});
    ASSERT_TRUE(View::GetProjectionSettingsFromView2D(name, type, story, first, second, x1, y1, x2, y2));
    // A section takes its name and both ids from its database record.
    EXPECT_EQ(name, GS::UniString("Section A"));
    EXPECT_EQ(type, 2);
    EXPECT_EQ(first, 11);
    EXPECT_EQ(second, 12);
}

TEST_F(ViewHost, ElementsGiveTheirExternalIdElseTheHostIdElseTheirOwnGuid)
{
    const API_Guid hostId = GS::Guid::Generate();
    const API_Guid externalId = GS::Guid::Generate();
    // An element's GlobalId comes from its external IFC id if set, else from its host IFC id, and
    // an unknown element's GUID is converted directly.
    const API_Guid external = AddElement(API_WallID, hostId, externalId);
    const API_Guid internal = AddElement(API_WallID, hostId, APINULLGuid);
    const API_Guid unknown = GS::Guid::Generate();
    GS::UniString globalId;
    EXPECT_TRUE(View::GetIfcFromElement(external, globalId));
    EXPECT_EQ(globalId, View::GetIFCguid(externalId));
    EXPECT_TRUE(View::GetIfcFromElement(internal, globalId));
    EXPECT_EQ(globalId, View::GetIFCguid(hostId));
    EXPECT_TRUE(View::GetIfcFromElement(unknown, globalId));
    EXPECT_EQ(globalId, View::GetIFCguid(unknown));
    // A null GUID gives 22 zeros, the full length of a GlobalId.
    EXPECT_EQ(View::GetIFCguid(APINULLGuid), GS::UniString("0000000000000000000000"));

    API_Guid decoded;
    // Decoding a GlobalId gives back the GUID it was made from.
    ASSERT_TRUE(View::GetApiGuidByIFCGuid(View::GetIFCguid(externalId), decoded));
    EXPECT_EQ(decoded, externalId);
    API_Element element;
    ASSERT_TRUE(View::GetElementByIFCGuid(View::GetIFCguid(externalId), element));
    EXPECT_EQ(element.header.guid, external);
    ASSERT_TRUE(View::GetElementByGSGuid(View::GetGSguid(internal), element));
    EXPECT_EQ(element.header.guid, internal);
    // After these lookups the current database is the 3D model.
    EXPECT_EQ(Host::Driver::CurrentDatabase().typeID, APIWind_3DModelID);
}

TEST_F(ViewHost, ComponentLookupSortsElementsAndCountsEachComponentOnce)
{
    // Fixed GUIDs: the door's must not start with a zero byte, or its truncated copy would be itself.
    const API_Guid externalId = GS::Guid(GS::UniString("1b4e28ba-2fa1-41d2-883f-0016d3cca427"));
    const API_Guid hostId = GS::Guid(GS::UniString("2c5f39cb-30b2-42e3-994f-1127e4ddb538"));
    const API_Guid shared = GS::Guid(GS::UniString("3d604adc-41c3-43f4-aa50-2238f5eec649"));
    const API_Guid hidden = GS::Guid(GS::UniString("9e715bed-52d4-4405-bb61-3349a6ffd75a"));
    const API_Guid unknown = GS::Guid(GS::UniString("4f826cfe-63e5-4516-8c72-445ab7a0e86b"));
    const API_Guid wallId = GS::Guid(GS::UniString("5a937d0f-74f6-4627-9d83-556bc8b1f97c"));
    const API_Guid byExternal = AddElement(API_WallID, wallId, externalId);
    const API_Guid byHost = AddElement(API_SlabID, hostId, APINULLGuid);
    const API_Guid triple[3] = {AddElement(API_BeamID, shared, APINULLGuid),
                                AddElement(API_BeamID, shared, APINULLGuid),
                                AddElement(API_BeamID, shared, APINULLGuid)};
    const API_Guid hiddenElement = AddElement(API_DoorID, hidden, APINULLGuid);
    // A first digit above "3" names a GUID beyond 32 bits: the host GUID would be another element's.
    API_Guid truncated = hidden;
    // The door's first byte is zero, so its GUID fits in the lower bits.
    truncated.bytes[0] = 0;
    AddElement(API_DoorID, truncated, APINULLGuid);
    std::string beyond = View::GetIFCguid(truncated).ToUtf8();
    beyond[0] = '4';

    KV_ViewPoint* viewpoint = NewViewPoint();
    // Components can only be added once this maximum is set.
    viewpoint->SetMaxNumberOfComponents(100);
    const struct
    {
        GS::UniString globalId;
        const wchar_t* colour;
        bool selected;
        bool visible;
    } components[] = {
        {View::GetIFCguid(externalId), L"", false, true},    {View::GetIFCguid(hostId), L"", true, false},
        {View::GetIFCguid(shared), L"FF0000", false, false}, {View::GetIFCguid(hidden), L"", false, false},
        {View::GetIFCguid(unknown), L"", true, true},        {GS::UniString(beyond), L"", true, true},
        {GS::UniString("not a GlobalId"), L"", true, true},
    };
    for (const auto& c : components)
        viewpoint->CreateComponent(TypeConv::UniString2Wstring(c.globalId), c.colour, c.selected, c.visible);
    Select(byHost);

    GS::Array<API_Guid> selected, visible, hiddenList, coloured, all;
    GS::Array<GS::UniString> globalIds{"stale"};
    // Four components are found: external, host, shared and hidden. The shared id counts once
    // although three beams carry it, while all six matching elements go into all and globalIds in
    // the same order. The unknown id, the GlobalId beyond 32 bits and the malformed text match
    // nothing.
    EXPECT_EQ(View::GetComponentsFromDataModel(viewpoint, selected, visible, hiddenList, coloured, globalIds, all), 4);
    // The selection made before the call is cleared, and the progress window titled with the Zoom
    // text is closed again.
    EXPECT_TRUE(Host::Driver::Selection().empty());
    EXPECT_FALSE(Host::Driver::Progress().open);
    EXPECT_EQ(Host::Driver::Progress().title, GS::UniString("Zoom"));
    // A component goes to visible when visible and not selected, to selected when selected, to
    // coloured when it has a colour, and to hiddenList when neither visible nor selected.
    EXPECT_EQ(visible, (GS::Array<API_Guid>{byExternal}));
    EXPECT_EQ(selected, (GS::Array<API_Guid>{byHost}));
    EXPECT_EQ(coloured, (GS::Array<API_Guid>{triple[0], triple[1], triple[2]}));
    EXPECT_EQ(hiddenList, (GS::Array<API_Guid>{hiddenElement}));
    ASSERT_EQ(all.GetSize(), 6u);
    ASSERT_EQ(globalIds.GetSize(), 6u);
    for (std::size_t i = 0; i < all.GetSize(); ++i)
    {
        GS::UniString globalId;
        View::GetIfcFromElement(all[i], globalId);
        EXPECT_EQ(globalId, globalIds[i]) << i;
    }

    // No components: nothing counted and the selection stays.
    Select(byHost);
    KV_ViewPoint* empty = NewViewPoint();
    // Without components the call returns 0, leaves the selection as it was and clears the
    // GlobalIds.
    EXPECT_EQ(View::GetComponentsFromDataModel(empty, selected, visible, hiddenList, coloured, globalIds, all), 0);
    EXPECT_EQ(Host::Driver::Selection(), std::vector<GS::Guid>{byHost});
    EXPECT_TRUE(globalIds.IsEmpty());
    API_Guid unused;
    // The altered GlobalId does not decode, so it cannot be mistaken for the truncated door.
    EXPECT_FALSE(View::GetApiGuidByIFCGuid(GS::UniString(beyond), unused));
}

TEST_F(ViewHost, ViewpointNumbersCountEachComponentByItsFlags)
{
    KV_ViewPoint* viewpoint = NewViewPoint();
    int visible = -1, hidden = -1, selected = -1;
    // Before a maximum number of components is set, counting throws.
    EXPECT_THROW(View::GetViewpointNumbers(viewpoint, visible, hidden, selected), std::exception);
    viewpoint->SetMaxNumberOfComponents(10);
    const struct
    {
        const wchar_t* globalId;
        bool selected;
        bool visible;
    } components[] = {{L"0000000000000000000001", true, true},
                      {L"0000000000000000000002", true, false},
                      {L"0000000000000000000003", false, true},
                      {L"0000000000000000000004", false, false},
                      {L"0000000000000000000005", false, false}};
    for (const auto& c : components)
        viewpoint->CreateComponent(c.globalId, L"", c.selected, c.visible);
    ASSERT_TRUE(View::GetViewpointNumbers(viewpoint, visible, hidden, selected));
    EXPECT_EQ(visible, 2);
    EXPECT_EQ(selected, 2);
    // Hidden counts components neither visible nor selected, so the selected but invisible second
    // one is left out and the count is 2, not 3.
    EXPECT_EQ(hidden, 2);

    API_3DProjectionInfo projection;
    projection.persp = API_PerspPars{1, 2, 3, 4, 5, 6, 70, 8, 9, 10};
    Host::Driver::SetProjection(projection);
    Vector camera, target;
    double cone = 0, azimuth = 0, distance = 0, roll = 0;
    // Camera and target come from the first six projection values, cone from the seventh and roll
    // from the tenth.
    EXPECT_EQ(View::ReadViewSettings(camera, target, cone, azimuth, distance, roll), 0);
    ExpectNear(camera, Vector(1, 2, 3), "camera");
    ExpectNear(target, Vector(4, 5, 6), "target");
    EXPECT_EQ(cone, 70);
    EXPECT_EQ(roll, 10);
}

TEST_F(ViewHost, SelectionVisibleAndInvisibleGlobalIds)
{
    const API_Guid ids[3] = {GS::Guid::Generate(), GS::Guid::Generate(), GS::Guid::Generate()};
    const API_Guid wall = AddElement(API_WallID, ids[0], APINULLGuid);
    AddElement(API_SlabID, ids[1], APINULLGuid);
    Host::ModelElement hiddenSlab;
    hiddenSlab.guid = GS::Guid::Generate();
    hiddenSlab.type = API_SlabID;
    hiddenSlab.ifcId = ids[2];
    hiddenSlab.shownIn3D = false;
    Host::Driver::AddElement(hiddenSlab);
    Select(wall);
    GS::Array<GS::UniString> globalIds;
    EXPECT_TRUE(View::GetSelectedIfcElements(globalIds));
    EXPECT_EQ(globalIds, (GS::Array<GS::UniString>{View::GetIFCguid(ids[0])}));
    // Visible ids skip the list passed in and elements not shown in 3D, leaving only the slab; the
    // invisible list holds the hidden slab.
    EXPECT_TRUE(View::GetVisibleIfcElements(globalIds, GS::Array<GS::UniString>{View::GetIFCguid(ids[0])}));
    EXPECT_EQ(globalIds, (GS::Array<GS::UniString>{View::GetIFCguid(ids[1])}));
    EXPECT_TRUE(View::GetInvisibleIfcElements(globalIds, {}));
    EXPECT_EQ(globalIds, (GS::Array<GS::UniString>{View::GetIFCguid(ids[2])}));
    EXPECT_TRUE(View::DeselectAll());
    // Once nothing is selected the query returns false.
    EXPECT_FALSE(View::GetSelectedIfcElements(globalIds));
    EXPECT_EQ(View::Elem_To_NeigID(API_WallID), 1);
    // Types 28 and 46 have no counterpart and map to 0.
    EXPECT_EQ(View::Elem_To_NeigID(API_MorphID), 122);
    EXPECT_EQ(View::Elem_To_NeigID(static_cast<API_ElemTypeID>(28)), 0);
    EXPECT_EQ(View::Elem_To_NeigID(static_cast<API_ElemTypeID>(46)), 0);
    char destination[64];
    EXPECT_TRUE(ExtractMainGuid(destination, "{AB-CD}tail}"));
    // The copy runs up to and including the first closing brace; without a brace the call returns
    // false.
    EXPECT_STREQ(destination, "{AB-CD}");
    EXPECT_FALSE(ExtractMainGuid(destination, "no brace"));
}

TEST_F(ViewHost, BoundingBoxPutsSixPlanesOutsideTheSelectionOrKeepsThePlanes)
{
    const API_Guid flat = AddElement(API_SlabID, GS::Guid::Generate(), APINULLGuid, {0, 0, 2, 4, 4, 2});
    const API_Guid wall = AddElement(API_WallID, GS::Guid::Generate(), APINULLGuid, {1, 2, 0, 6, 2.3, 3});
    Clippingplanes::AddClippingplanes({{0, 0, 9, 0, 0, 1}});
    Select(flat);
    // A selection with no height (z from 2 to 2) makes no box and leaves the existing single plane
    // at 9.
    EXPECT_FALSE(View::CreateBoundingBox());
    ASSERT_EQ(Host::Driver::CutPlanes().planes.GetSize(), 1u);
    EXPECT_EQ(Host::Driver::CutPlanes().planes[0].pd, 9);

    View::DeselectAll();
    Select(wall);
    ASSERT_TRUE(View::CreateBoundingBox());
    const GS::Array<API_3DCutPlane>& planes = Host::Driver::CutPlanes().planes;
    ASSERT_EQ(planes.GetSize(), 6u);
    // Each plane lies 0.35 outside the wall's box: lower x 1 gives -x with -(1 - 0.35) = -0.65,
    // upper x 6 gives 6.35, and z from 0 to 3 gives 0.35 and 3.35.
    const double want[6][4] = {{-1, 0, 0, -0.65}, {0, -1, 0, -1.65}, {0, 0, -1, 0.35},
                               {1, 0, 0, 6.35},   {0, 1, 0, 2.65},   {0, 0, 1, 3.35}};
    for (std::size_t i = 0; i < 6; ++i)
    {
        EXPECT_EQ(planes[i].pa, want[i][0]) << i;
        EXPECT_EQ(planes[i].pb, want[i][1]) << i;
        EXPECT_EQ(planes[i].pc, want[i][2]) << i;
        EXPECT_NEAR(planes[i].pd, want[i][3], 1e-12) << i;
    }
    // The box is followed by a recorded SA3D call.
    EXPECT_EQ(Host::Driver::Calls().back().detail, "SA3D");
}

TEST_F(ViewHost, SavedViewIsAPngBesideTheGivenPath)
{
    const std::string base = home + "/view";
    Host::Driver::SetWindowPicture(Host::DrawPicture(40, 30, 3, "image/jpeg"));
    // The .tif extension is replaced, so only a .png is written beside the given path.
    ASSERT_TRUE(View::SaveViewAsPNG(GS::UniString(base + ".tif")));
    EXPECT_FALSE(fs::exists(base + ".tif"));
    const std::vector<unsigned char> png = ReadViewBytes(base + ".png");
    ASSERT_GE(png.size(), 8u);
    // The second byte of the PNG signature is 'P'; the width shows the 40-pixel JPEG window
    // picture was converted.
    EXPECT_EQ(png[1], 'P');
    EXPECT_EQ(GX::Image(png).GetWidth(), 40u);
    bool saveRecorded = false;
    for (const Host::CallRecord& call : Host::Driver::Calls())
        if (call.detail.rfind("SAVE", 0) == 0)
        {
            EXPECT_EQ(call.detail, "SAVE depth 2 dithered 1 2D 0 crop 0 highlight 1");
            saveRecorded = true;
        }
    EXPECT_TRUE(saveRecorded);

    API_WindowInfo plan;
    plan.typeID = APIWind_FloorPlanID;
    Host::Driver::SetFrontWindow(plan);
    // In a floor plan the save is made with 2D and crop on; the failing CMPI call makes the whole
    // save fail after the SAVE call, which stays third from last in Calls().
    Host::Driver::FailNextCall(APIERR_GENERAL, "CMPI");
    EXPECT_FALSE(View::SaveViewAsPNG(GS::UniString(base)));
    EXPECT_EQ(Host::Driver::Calls().at(Host::Driver::Calls().size() - 3).detail,
              "SAVE depth 2 dithered 1 2D 1 crop 1 highlight 1");
    Host::Driver::FailNextCall(APIERR_GENERAL, "SAVE");
    EXPECT_FALSE(View::SaveViewAsPNG(GS::UniString(base)));
    // The work folder set in SetUp exists after the failed saves.
    EXPECT_TRUE(fs::is_directory(home + "/work"));
}

TEST_F(ViewHost, SnapshotsTakeTheSavedViewAGrabOrAChosenPicture)
{
    KV_ViewPoint* viewpoint = NewViewPoint();
    Korvalith_internal::KV_SnapShot* snapshot = viewpoint->GetSnapShot();
    const std::string path = home + "/snapshot.png";
    // The saved view goes both to the file and into the snapshot, and the written file is 320
    // pixels wide.
    ASSERT_TRUE(View::SaveViewAsPNGAndSnapshot(GS::UniString(path), snapshot));
    EXPECT_GT(snapshot->GetImageSize(), 0u);
    EXPECT_EQ(GX::Image(ReadViewBytes(path)).GetWidth(), 320u);

    // A picture the user chose is converted whatever its type.
    std::ofstream(home + "/chosen.png", std::ios::binary | std::ios::trunc).write("GIF89a junk", 11);
    // Bytes that start like a GIF but hold no picture are refused.
    EXPECT_FALSE(View::SaveSnapshot(GS::UniString(home + "/chosen.png"), snapshot));
    const std::vector<unsigned char> jpeg = Host::DrawPicture(16, 8, 1, "image/jpeg");
    std::ofstream(home + "/chosen.png", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(jpeg.data()), static_cast<std::streamsize>(jpeg.size()));
    // A real JPEG under a .png name is accepted and the file is rewritten as a decodable
    // 16-pixel-wide picture.
    ASSERT_TRUE(View::SaveSnapshot(GS::UniString(home + "/chosen.png"), snapshot));
    EXPECT_EQ(GX::Image(ReadViewBytes(home + "/chosen.png")).GetWidth(), 16u);

    Host::Driver::QueueScreenGrab(false);
    // A cancelled grab fails and writes no file.
    EXPECT_FALSE(View::GrabPasteToSnapshot(GS::UniString(home + "/grab.png")));
    EXPECT_FALSE(fs::exists(home + "/grab.png"));
    Host::Driver::QueueScreenGrab(true);
    EXPECT_TRUE(View::GrabPasteToSnapshot(GS::UniString(home + "/grab.png")));
    EXPECT_FALSE(GX::Image(ReadViewBytes(home + "/grab.png")).IsEmpty());
}

// The user may choose a FIFO for the snapshot: refused without blocking, the snapshot as it was.
TEST_F(ViewHost, AChosenPictureThatIsAFifoIsRefusedWithoutBlocking)
{
    Korvalith_internal::KV_SnapShot* snapshot = NewViewPoint()->GetSnapShot();
    // Removes a FIFO left at this path by an earlier run, so a new one can be made.
    fs::remove(home + "/chosen-fifo.png");
    const test_support::TestFifo fifo(home + "/chosen-fifo.png");
    ASSERT_TRUE(fifo.Made());
    bool saved = true;
    EXPECT_TRUE(test_support::ReturnsWithoutBlocking(
        fifo, [&] { saved = View::SaveSnapshot(GS::UniString(fifo.Path()), snapshot); }));
    EXPECT_FALSE(saved);
    // The refused snapshot still holds no image.
    EXPECT_EQ(0u, snapshot->GetImageSize());
    fs::remove(fifo.Path());
}

TEST_F(ViewHost, ChosenImageFilesAreAcceptedByExtension)
{
    const struct
    {
        const char* path;
        bool accepted;
    } cases[] = {{"/tmp/photo.JPEG", true}, {"/tmp/photo.webp", false}, {"/a.pn", false},
                 {"/tmp/photo", false},     {"/tmp/x.TIFF", true},      {nullptr, false}};
    for (const auto& c : cases)
    {
        if (c.path != nullptr)
            Host::Driver::QueueFileAnswer(c.path);
        else
            Host::Driver::QueueFileCancel();
        IO::Location location;
        EXPECT_EQ(View::GetPngFilename(location), c.accepted) << (c.path != nullptr ? c.path : "cancel");
    }
    const Host::FileDialogRecord& dialog = Host::Driver::FileDialogs().back();
    // The dialog offers a single filter entry listing all seven extensions, with the matching text
    // shown to the user.
    EXPECT_EQ(dialog.extensions, std::vector<std::string>{"png;jpg;jpeg;gif;bmp;tif;tiff"});
    EXPECT_EQ(dialog.filterTexts.at(0), GS::UniString("Image | *.png;*.jpg;*.jpeg;*.gif;*.bmp;*.tif;*.tiff"));
}

} // namespace

} // namespace test_View
