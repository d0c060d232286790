/*
 * Exercises the host's model through the ACAPI calls an add-on makes, and checks each answer
 * against state set or read through Host::Driver. Each fixture calls Reset first, so tests share
 * no elements, selection, windows, clock or call log. HostModel then adds three elements whose
 * types, 3D visibility, IFC ids and boxes differ, so list filters and lookups give distinct
 * counts. ModelFile loads models from JSON files and checks what LoadModel accepts, what it
 * refuses with a reason, and what DumpModel writes back. The Time tests call Reset themselves,
 * because they use no fixture.
 */
#include "ACAPI.h"
#include "HostDriver.h"
#include "TI.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

namespace test_HostModel {

namespace {

// Holds every message OnPaletteMessage receives, in order; SetUp clears it because it outlives
// each test.
std::vector<API_PaletteMessageID> paletteMessages;

// Palette callback handed to ACAPI_RegisterModelessWindow; it only records the message and reports
// success.
GSErrCode OnPaletteMessage(std::int32_t, API_PaletteMessageID message, std::intptr_t)
{
    paletteMessages.push_back(message);
    return NoError;
}

class HostModel : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Reset comes first so that elements from an earlier test never add to the counts below.
        Host::Driver::Reset();
        paletteMessages.clear();
        // Three elements: 0 is a wall shown in 3D whose external IFC id equals its own, 1 is a
        // wall hidden from 3D with a distinct external id, and 2 is a slab shown in 3D with a
        // distinct external id.
        for (int i = 0; i < 3; ++i) {
            Host::ModelElement element;
            element.guid = GS::Guid::Generate();
            element.type = i == 2 ? API_SlabID : API_WallID;
            element.ifcId = GS::Guid::Generate();
            element.externalIfcId = i == 0 ? element.ifcId : GS::Guid::Generate();
            element.shownIn3D = i != 1;
            // Entries 3 to 5 of the box get i + 1, so element 2's bounds reach 3.0, which the
            // CalcBounds check reads as zMax.
            element.box[3] = element.box[4] = element.box[5] = i + 1.0;
            Host::Driver::AddElement(element);
        }
    }
    // Indexes the driver's list in insertion order, so Element(2) is the slab added last.
    const Host::ModelElement& Element(int i) const { return Host::Driver::Elements()[i]; }
};

TEST_F(HostModel, ElementListsAndIfcLookups)
{
    const struct
    {
        API_ElemTypeID type;
        std::int32_t filter;
        std::size_t count;
    } cases[] = {{API_ZombieElemID, 0, 3}, {API_WallID, 0, 2}, {API_ZombieElemID, APIFilt_In3D, 2},
                 {API_WallID, APIFilt_In3D, 1}, {API_DoorID, 0, 0}};
    // From SetUp, all types unfiltered give 3 and walls give 2; the 3D filter drops element 1,
    // which leaves 2 of all types and 1 wall; there are no doors.
    for (const auto& c : cases) {
        GS::Array<API_Guid> list;
        ASSERT_EQ(ACAPI_Element_GetElemList(c.type, &list, c.filter), NoError);
        EXPECT_EQ(list.GetSize(), c.count) << c.type << " " << c.filter;
    }
    GS::Array<API_Guid> byIfc;
    // Element 1's external id differs from its own IFC id, so the lookup with false finds nothing
    // and the lookup with true finds element 1 alone; the flag chooses which of the two ids is
    // matched.
    ASSERT_EQ(ACAPI_Element_GetElemListByIFCIdentifier(Element(1).externalIfcId, false, &byIfc), NoError);
    EXPECT_TRUE(byIfc.IsEmpty());
    ASSERT_EQ(ACAPI_Element_GetElemListByIFCIdentifier(Element(1).externalIfcId, true, &byIfc), NoError);
    EXPECT_EQ(byIfc, GS::Array<API_Guid>{Element(1).guid});

    API_Guid ifcId;
    API_Guid external;
    ASSERT_EQ(ACAPI_Element_GetIFCIdentifier(Element(2).guid, ifcId, external), NoError);
    EXPECT_EQ(ifcId, Element(2).ifcId);
    // A guid that is in no element is refused with APIERR_BADID instead of returning empty ids.
    EXPECT_EQ(ACAPI_Element_GetIFCIdentifier(GS::Guid::Generate(), ifcId, external), APIERR_BADID);

    API_Element record;
    record.header.guid = Element(2).guid;
    // Only the header guid is filled in; Get fills in the rest, including the slab type.
    ASSERT_EQ(ACAPI_Element_Get(&record), NoError);
    EXPECT_EQ(record.header.typeID, API_SlabID);
    API_Box3D box;
    ASSERT_EQ(ACAPI_Database(APIDb_CalcBoundsID, &record.header, &box), NoError);
    EXPECT_EQ(box.zMax, 3.0);
}

TEST_F(HostModel, SelectionRoundTripAndAnInjectedFailure)
{
    // The third guid belongs to no element, so the selection keeps the two known ones in the order
    // given, which is why selected[1] is the slab.
    GS::Array<API_Neig> items{API_Neig{0, Element(0).guid}, API_Neig{0, Element(2).guid},
                              API_Neig{0, GS::Guid::Generate()}};
    ASSERT_EQ(ACAPI_Element_Select(items, true), NoError);
    API_SelectionInfo info;
    GS::Array<API_Neig> selected;
    ASSERT_EQ(ACAPI_Selection_Get(&info, &selected, false), NoError);
    EXPECT_EQ(info.sel_nElem, 2);
    ASSERT_EQ(selected.GetSize(), 2u);
    EXPECT_EQ(Neig_To_ElemID(selected[1].neigID), API_SlabID);

    // The injected failure hits only the next call of the named function: it leaves the selection
    // as it was, and the repeated call then succeeds and clears it.
    Host::Driver::FailNextCall(APIERR_GENERAL, "ACAPI_Element_DeselectAll");
    EXPECT_EQ(ACAPI_Element_DeselectAll(), APIERR_GENERAL);
    EXPECT_EQ(Host::Driver::Selection().size(), 2u);
    EXPECT_EQ(ACAPI_Element_DeselectAll(), NoError);
    EXPECT_TRUE(Host::Driver::Selection().empty());
}

TEST_F(HostModel, ViewRequestsRoundTrip)
{
    API_3DProjectionInfo projection;
    // Read, change three fields and write back, so the write carries every other field as the
    // driver already held it.
    ASSERT_EQ(ACAPI_Environment(APIEnv_Get3DProjectionSetsID, &projection), NoError);
    projection.persp.camX = 12.5;
    projection.isPersp = false;
    projection.tranmat[0][3] = 4.0;
    ASSERT_EQ(ACAPI_Environment(APIEnv_Change3DProjectionSetsID, &projection), NoError);
    EXPECT_EQ(Host::Driver::Projection().persp.camX, 12.5);
    EXPECT_FALSE(Host::Driver::Projection().isPersp);

    API_3DCutPlanesInfo planes;
    planes.isCutPlanes = true;
    planes.planes.Push(API_3DCutPlane{0, 0, 1, 2.5});
    ASSERT_EQ(ACAPI_Environment(APIEnv_Change3DCuttingPlanesID, &planes), NoError);
    API_3DCutPlanesInfo back;
    ASSERT_EQ(ACAPI_Environment(APIEnv_Get3DCuttingPlanesID, &back), NoError);
    EXPECT_EQ(back.planes.GetSize(), 1u);
    EXPECT_EQ(back.planes[0].pd, 2.5);

    API_WindowInfo window;
    window.typeID = APIWind_FloorPlanID;
    window.name = "Ground floor";
    // Changing to a floor plan window keeps the given name, which GetCurrentWindowID then reports.
    ASSERT_EQ(ACAPI_Automate(APIDo_ChangeWindowID, &window), NoError);
    API_WindowInfo front;
    ASSERT_EQ(ACAPI_Database(APIDb_GetCurrentWindowID, &front), NoError);
    EXPECT_EQ(front.name, GS::UniString("Ground floor"));
    // A view window opens only on a view database of its kind, under the database's name.
    const GS::Guid section = GS::Guid::Generate();
    // A database of type 2 with its name; the last two numbers are the ids that
    // APIDb_GetOwnerDatabaseIdsID returns.
    Host::Driver::AddDatabase(Host::ModelDatabase{section, 2, "Section A", 1, 1});
    API_WindowInfo view;
    // Type 10 does not match the database's type 2, so the change is refused; with type 2 the
    // window opens and takes the database's name, because view.name is never set.
    view.typeID = 10;
    view.databaseUnId.elemSetId = section;
    EXPECT_EQ(ACAPI_Automate(APIDo_ChangeWindowID, &view), APIERR_BADPARS);
    view.typeID = 2;
    ASSERT_EQ(ACAPI_Automate(APIDo_ChangeWindowID, &view), NoError);
    ASSERT_EQ(ACAPI_Database(APIDb_GetCurrentWindowID, &front), NoError);
    EXPECT_EQ(front.name, GS::UniString("Section A"));
    // SetZoom given only a box still stores it; it is read back here as yMax 4.
    API_Box zoom{1, 2, 3, 4};
    ASSERT_EQ(ACAPI_Database(APIDb_SetZoomID, &zoom), NoError);
    EXPECT_EQ(Host::Driver::Zoom().yMax, 4.0);

    API_StoryInfo stories;
    // lastStory 2 bounds the active story: 3 lies past it and is refused, while 1 lies inside and
    // is accepted.
    stories.lastStory = 2;
    stories.stories.Push(API_StoryType{0, 0.0, "Ground"});
    Host::Driver::SetStories(stories);
    API_StoryInfo change;
    change.actStory = 3;
    EXPECT_EQ(ACAPI_Environment(APIEnv_ChangeStorySettingsID, &change), APIERR_BADPARS);
    change.actStory = 1;
    ASSERT_EQ(ACAPI_Environment(APIEnv_ChangeStorySettingsID, &change), NoError);
    ASSERT_EQ(ACAPI_Environment(APIEnv_GetStorySettingsID, &stories), NoError);
    EXPECT_EQ(stories.actStory, 1);
    // A null result pointer is refused with APIERR_BADPARS.
    EXPECT_EQ(ACAPI_Database(APIDb_GetCurrentWindowID, nullptr), APIERR_BADPARS);
}

TEST_F(HostModel, GeoLocationFailsWithoutOneAndTheOriginStands)
{
    // Without a geo location the request fails, yet the location origin passed here is still
    // returned.
    Host::Driver::SetGeoLocation(false, API_GeoReferenceData(), API_Coord{5.0, 6.0});
    API_GeoReferenceData reference;
    EXPECT_NE(ACAPI_Environment(APIEnv_GetGeoLocationID, &reference), NoError);
    API_Coord origin;
    ASSERT_EQ(ACAPI_Database(APIDb_GetLocOrigoID, &origin), NoError);
    EXPECT_EQ(origin.y, 6.0);
    API_GeoReferenceData located;
    located.eastings = 100.0;
    // Once a location is set, the reference data comes back with the stored eastings.
    Host::Driver::SetGeoLocation(true, located, API_Coord());
    ASSERT_EQ(ACAPI_Environment(APIEnv_GetGeoLocationID, &reference), NoError);
    EXPECT_EQ(reference.eastings, 100.0);
}

TEST_F(HostModel, RequestsWithoutParametersAndUnknownCodes)
{
    // Only these take no first parameter; every other known code refuses a missing one.
    for (const std::int32_t code : {APIDo_RedrawID, APIDo_RebuildID, APIDo_ShowAllIn3DID, APIDo_ShowSelectionIn3DID,
                                    APIDo_ZoomID, APIIo_CloseProcessWindowID})
        EXPECT_EQ(ACAPI_Automate(code), NoError) << code;
    // These codes are sent through ACAPI_Environment although they belong to other entry points;
    // each is still checked by its code and refused without a parameter.
    for (const std::int32_t code : {APIEnv_ApplicationID, APIDb_GetZoomID, APIDo_SaveID, APIIo_SetMenuItemFlagsID,
                                    APIAny_ConvertMimePictureID, APIIo_SetCuttingPlanesVisibilityID})
        EXPECT_EQ(ACAPI_Environment(code, nullptr), APIERR_BADPARS) << code;

    bool shown = true;
    // With a parameter, the visibility request succeeds and its value is stored.
    EXPECT_EQ(ACAPI_Interface(APIIo_SetCuttingPlanesVisibilityID, &shown), NoError);
    EXPECT_TRUE(Host::Driver::CutPlanesShown());
    API_MenuItemRef item{32500, 1};
    // The menu item request is refused even though a parameter is given for this item.
    EXPECT_EQ(ACAPI_Interface(APIIo_SetMenuItemFlagsID, &item), APIERR_BADPARS);
    // A code the host has no handler for gives APIERR_BADID, not APIERR_BADPARS.
    EXPECT_EQ(ACAPI_Environment(ACAPI_Code("XXXX"), &shown), APIERR_BADID);
}

TEST_F(HostModel, ZoomRequestsTakeTheirTransformationAndRectangle)
{
    API_Box box{1, 2, 3, 4};
    API_Tranmat tranmat;
    tranmat.tmx[3] = 9;
    API_Rect rect{0, 0, 100, 50};
    // SetZoom accepts a transformation as an optional second parameter.
    EXPECT_EQ(ACAPI_Database(APIDb_SetZoomID, &box, &tranmat), NoError);
    API_Box read;
    // GetZoom fills both outputs: the stored box, and a transformation whose tmx[3] is 0, which
    // overwrites the 9 sent above.
    EXPECT_EQ(ACAPI_Database(APIDb_GetZoomID, &read, &tranmat), NoError);
    EXPECT_EQ(read.xMax, 3);
    EXPECT_EQ(tranmat.tmx[3], 0);
    box.xMax = 7;
    // The zoom request takes a box, a rectangle and a transformation, and stores the box as the
    // current zoom.
    EXPECT_EQ(ACAPI_Automate(APIDo_ZoomID, &box, &rect, &tranmat), NoError);
    EXPECT_EQ(Host::Driver::Zoom().xMax, 7);
}

TEST_F(HostModel, ProgressWindowAndModelessWindowsAreRecorded)
{
    GS::UniString title("Looking up components");
    short phases = 1;
    std::int32_t maximum = 40;
    GS::UniString text("Components");
    // The progress window records its maximum and each text it is given; closing it clears only
    // the open flag, so both stay readable afterwards.
    ASSERT_EQ(ACAPI_Interface(APIIo_InitProcessWindowID, &title, &phases), NoError);
    ASSERT_EQ(ACAPI_Interface(APIIo_SetProcessValueID, &text, &maximum), NoError);
    EXPECT_TRUE(Host::Driver::Progress().open);
    ASSERT_EQ(ACAPI_Interface(APIIo_CloseProcessWindowID), NoError);
    EXPECT_FALSE(Host::Driver::Progress().open);
    EXPECT_EQ(Host::Driver::Progress().maximum, 40);
    EXPECT_EQ(Host::Driver::Progress().texts, std::vector<GS::UniString>{"Components"});
    // Registering adds the id to the modeless list; PaletteMessage reaches the callback only for a
    // registered id and returns false otherwise, so the callback sees exactly one message.
    ASSERT_EQ(ACAPI_RegisterModelessWindow(32500, OnPaletteMessage, 0x1F7, APINULLGuid), NoError);
    EXPECT_EQ(Host::Driver::ModelessWindows(), std::vector<short>{32500});
    EXPECT_TRUE(Host::Driver::PaletteMessage(32500, APIPalMsg_ClosePalette));
    EXPECT_FALSE(Host::Driver::PaletteMessage(32501, APIPalMsg_ClosePalette));
    EXPECT_EQ(paletteMessages, std::vector<API_PaletteMessageID>{APIPalMsg_ClosePalette});
}

TEST_F(HostModel, ViewDatabasesAreListedNamedAndFoundByTheirIds)
{
    const GS::Guid section = GS::Guid::Generate();
    // Two section databases (type 2) and one worksheet (type 12); the last two numbers of each are
    // the ids used by GetOwnerDatabaseIds and GetDatabaseByIds.
    Host::Driver::AddDatabase(Host::ModelDatabase{GS::Guid::Generate(), 12, "Worksheet", 1, 2});
    Host::Driver::AddDatabase(Host::ModelDatabase{section, 2, "Section A", 7, 9});
    Host::Driver::AddDatabase(Host::ModelDatabase{GS::Guid::Generate(), 2, "Section B", 8, 9});
    const struct
    {
        std::int32_t code;
        std::size_t count;
    } lists[] = {{APIDb_GetSectionDatabasesID, 2}, {APIDb_GetWorksheetDatabasesID, 1},
                 {APIDb_GetDetailDatabasesID, 0}, {APIDb_GetElevationDatabasesID, 0},
                 {APIDb_GetInteriorElevationDatabasesID, 0}, {APIDb_GetDocumentFrom3DDatabasesID, 0}};
    // Each list comes back as a memory block of 16-byte guids, so its size is 16 times the count,
    // which is 0 for kinds that have none.
    for (const auto& list : lists) {
        GSPtr ids = nullptr;
        ASSERT_EQ(ACAPI_Database(list.code, &ids), NoError) << list.code;
        EXPECT_EQ(static_cast<std::size_t>(BMGetPtrSize(ids)), 16 * list.count) << list.code;
        if (list.code == APIDb_GetSectionDatabasesID) {
            API_WindowInfo info;
            // The first 16 bytes are the guid of the first section added, Section A.
            std::copy(ids, ids + 16, info.databaseUnId.elemSetId.bytes.begin());
            ASSERT_EQ(ACAPI_Database(APIDb_GetDatabaseInfoID, &info), NoError);
            EXPECT_EQ(info.name, GS::UniString("Section A"));
            EXPECT_EQ(info.typeID, 2);
        }
        // The caller owns the block, so it is freed on every round.
        BMKillPtr(&ids);
    }
    API_DatabaseUnId id;
    id.elemSetId = section;
    API_DatabaseIds numbers;
    // Section A was added with ids 7 and 9; the by-ids lookup maps them back to its guid, and an
    // unmatched first id of 99 gives APIERR_BADID.
    ASSERT_EQ(ACAPI_Database(APIDb_GetOwnerDatabaseIdsID, &id, &numbers), NoError);
    EXPECT_EQ(numbers.first, 7);
    API_DatabaseUnId back;
    ASSERT_EQ(ACAPI_Database(APIDb_GetDatabaseByIdsID, &numbers, &back), NoError);
    EXPECT_EQ(back.elemSetId, section);
    numbers.first = 99;
    EXPECT_EQ(ACAPI_Database(APIDb_GetDatabaseByIdsID, &numbers, &back), APIERR_BADID);
    API_WindowInfo unknown;
    // A default window info names no known database.
    EXPECT_EQ(ACAPI_Database(APIDb_GetDatabaseInfoID, &unknown), APIERR_BADID);
}

TEST_F(HostModel, StyleWindowMarqueeAndCutPlaneVisibility)
{
    API_3DStyle style;
    ASSERT_EQ(ACAPI_Environment(APIEnv_Get3DStyleID, &style), NoError);
    style.mode = 1;
    ASSERT_EQ(ACAPI_Environment(APIEnv_Change3DStyleID, &style), NoError);
    EXPECT_EQ(Host::Driver::Style().mode, 1);
    API_3DWindowInfo window;
    ASSERT_EQ(ACAPI_Environment(APIEnv_Get3DWindowSetsID, &window), NoError);
    // The 3D window reports a positive width without any earlier setup.
    EXPECT_GT(window.hSize, 0);
    EXPECT_EQ(ACAPI_Automate(APIDo_ShowSelectionIn3DID), NoError);

    API_Marquee marquee;
    marquee.x1 = marquee.y1 = 4.0;
    // SetMarquee sets the marquee type that the selection reports as typeID, the marquee itself,
    // and the 3D image source that is read back as 2.
    Host::Driver::SetMarquee(3, marquee, 2);
    API_3DImageInfo image;
    ASSERT_EQ(ACAPI_Environment(APIEnv_Get3DImageSetsID, &image), NoError);
    EXPECT_EQ(image.source, 2);
    API_SelectionInfo selection;
    // The neig array may be null when only the selection info is wanted.
    ASSERT_EQ(ACAPI_Selection_Get(&selection, nullptr, true), NoError);
    EXPECT_EQ(selection.typeID, 3);
    EXPECT_EQ(selection.marquee.x1, 4.0);

    bool shown = true;
    ASSERT_EQ(ACAPI_Interface(APIIo_SetCuttingPlanesVisibilityID, &shown), NoError);
    EXPECT_TRUE(Host::Driver::CutPlanesShown());
}

TEST(Time, RecordsOfAKnownTime)
{
    Host::Driver::Reset();
    GSTimeRecord record;
    // 86400 * 365 is one full year of seconds, and 1970 is not a leap year; the extra 3661 seconds
    // are 1 hour, 1 minute and 1 second, which gives the fields checked below.
    TIGetTimeRecord(86400 * 365 + 3661, &record, TI_UTC_TIME);
    EXPECT_EQ(record.year, 1971);
    EXPECT_EQ(record.month, 1);
    EXPECT_EQ(record.day, 1);
    EXPECT_EQ(record.hour, 1);
    EXPECT_EQ(record.minute, 1);
    EXPECT_EQ(record.second, 1);
    EXPECT_EQ(record.milliSecond, 0);
    // After Reset the clock is the system's, so it reads far above the 31539661 used here.
    EXPECT_GT(TIGetTime(), 1600000000);
}

// The set clock gives its own second and, for that second only, its milliseconds; Reset gives the system's back.
TEST(Time, TheSetClockKeepsItsMilliseconds)
{
    Host::Driver::Reset();
    // Second 31539661 falls 3661 seconds into its day, so its record shows second 1, and only that
    // record gets the 499 milliseconds.
    Host::Driver::SetClock(86400 * 365 + 3661, 499);
    EXPECT_EQ(TIGetTime(), 86400 * 365 + 3661);
    GSTimeRecord record;
    TIGetTimeRecord(TIGetTime(), &record, TI_UTC_TIME);
    EXPECT_EQ(record.second, 1);
    EXPECT_EQ(record.milliSecond, 499);
    TIGetTimeRecord(TIGetTime() + 1, &record, TI_UTC_TIME);
    EXPECT_EQ(record.milliSecond, 0);
    Host::Driver::Reset();
    EXPECT_GT(TIGetTime(), 1600000000);
}

TEST(ElementNames, NamesOfTheKnownTypesAndUnknownForOthers)
{
    // ZombieElem and the out-of-range 99 both fall back to Unknown.
    const std::pair<API_ElemTypeID, const char*> cases[] = {{API_WallID, "Wall"},
                                                            {API_BeamID, "Beam"},
                                                            {API_DoorID, "Door"},
                                                            {API_CurtainWallID, "Curtain Wall"},
                                                            {API_MorphID, "Morph"},
                                                            {API_ZombieElemID, "Unknown"},
                                                            {static_cast<API_ElemTypeID>(99), "Unknown"}};
    for (const auto& c : cases)
        EXPECT_EQ(ElemID_To_Name(c.first).ToUtf8(), c.second) << c.first;
}

class ModelFile : public ::testing::Test
{
protected:
    void SetUp() override { Host::Driver::Reset(); }
    // Writes the text as a model file of the test and loads it.
    static bool Load(const std::string& text, std::string& error)
    {
        // The file is written into the HOME directory and truncated on every call, so each case is
        // read on its own.
        const std::string file = std::string(std::getenv("HOME")) + "/model.json";
        std::ofstream(file, std::ios::trunc) << text;
        return Host::Driver::LoadModel(file, &error);
    }
};

// The example model: its stories, views and elements, among them the components of the sample archive.
TEST_F(ModelFile, TheExampleModelHoldsTheSampleComponents)
{
    std::string error;
    ASSERT_TRUE(Host::Driver::LoadModel(test_support::ExamplesDir() + "/model.json", &error)) << error;
    EXPECT_EQ(Host::Driver::Elements().size(), 12u);
    API_StoryInfo stories;
    ASSERT_EQ(ACAPI_Environment(APIEnv_GetStorySettingsID, &stories), NoError);
    EXPECT_EQ(stories.firstStory, -1);
    EXPECT_EQ(stories.lastStory, 2);
    EXPECT_EQ(stories.actStory, 0);
    EXPECT_TRUE(Host::Driver::Projection().isPersp);
    // The sample's GlobalIds 0$9GJWJuaHqveC0mNeB3C1, 1hOSvn6df7F8_7GcBWlRGQ and 3EifQ0EfD5yvU1yCrzReWc.
    const std::pair<const char*, const char*> components[] = {{"3F2504E0-4F89-11D3-9A0C-0305E82C3301", "beam-level2"},
                                                              {"6B61CE71-1A7A-473C-8F87-4262E0BDB41A", "door-corridor"},
                                                              {"CEB29680-3A93-45F3-9781-F0CD7D6E8826", "stair-main"}};
    // Each component's IFC id finds exactly one element, and it is the element the file gives that
    // name to.
    for (const auto& c : components)
    {
        GS::Array<API_Guid> found;
        ASSERT_EQ(ACAPI_Element_GetElemListByIFCIdentifier(GS::Guid(GS::UniString(c.first)), false, &found), NoError);
        GS::Guid named;
        ASSERT_TRUE(Host::Driver::FindNamedElement(c.second, named));
        EXPECT_EQ(found, GS::Array<API_Guid>{named}) << c.second;
    }
    // A view is brought to the front by its name, after which its window type 2 shows as current.
    EXPECT_TRUE(Host::Driver::BringToFront("Section A-A"));
    API_WindowInfo window;
    ASSERT_EQ(ACAPI_Database(APIDb_GetCurrentWindowID, &window), NoError);
    EXPECT_EQ(window.typeID, 2);
}

// A malformed file is refused with its reason, and the model loaded before stays.
TEST_F(ModelFile, MalformedFilesAreRefusedAndTheModelStays)
{
    std::string error;
    // A valid model is loaded first, so the test can see that the later failures leave it in
    // place.
    ASSERT_TRUE(
        Load(R"({"elements": [{"name": "w", "type": "Wall", "guid": "8D116ECE-1738-47D9-BD9C-172411E20B8F"}]})", error))
        << error;
    const struct
    {
        const char* text;
        const char* reason;
    } cases[] = {
        {"[1, 2]", "not a JSON object"},
        {R"({"elements": [{"name": "w", "type": "Tower", "guid": "8D116ECE-1738-47D9-BD9C-172411E20B8F"}]})",
         "element w: unknown type Tower"},
        {R"({"elements": [{"name": "w", "type": "Wall", "guid": "nope"}]})", "element w: guid is not a GUID"},
        {R"({"elements": [{"name": "w", "type": "Wall"}]})", "element w needs a guid"},
        {R"({"elements": [{"name": "w", "type": "Wall", "guid": "8D116ECE-1738-47D9-BD9C-172411E20B8F",
             "box": [1, 2]}]})",
         "element w: box needs 6 numbers"},
        {R"({"stories": [{"index": 0, "level": 0, "name": "G"}], "activeStory": 4})", "activeStory is not one"},
        {R"({"stories": [{"index": 0, "name": "G"}]})", "a story needs an index, a level and a name"},
        {R"({"projection": {"camera": [0, 0]}})", "projection needs a camera and a target"},
        {R"({"projection": {"camera": [0, 0, 1], "target": [1, 1, 1], "viewCone": "wide"}})",
         "viewCone is not a number"},
        {R"({"views": [{"name": "S", "type": 2}]})", "a view needs an id, a type and a name"},
        {R"({"elements": {"name": "w"}})", "elements needs a list"},
    };
    for (const auto& c : cases)
    {
        EXPECT_FALSE(Load(c.text, error)) << c.text;
        // rfind(reason, 0) == 0 checks that the error starts with the reason, which leaves room
        // for more detail after it.
        EXPECT_EQ(error.rfind(c.reason, 0), 0u) << error;
    }
    // Still the one wall from the first load: none of the refused files changed the model.
    EXPECT_EQ(Host::Driver::Elements().size(), 1u);
    std::string missing;
    // A missing file fails when it is read, before any parsing.
    EXPECT_FALSE(Host::Driver::LoadModel(std::string(std::getenv("HOME")) + "/no-model.json", &missing));
    EXPECT_EQ(missing.rfind("cannot read", 0), 0u) << missing;
}

// The dump names the front window, camera, selection by element name, cutting planes, style and zoom.
TEST_F(ModelFile, DumpShowsWindowCameraSelectionPlanesStyleAndZoom)
{
    std::string error;
    // Two stories, a camera, a zoom and one door, but no views, so BringToFront finds no Section
    // below.
    ASSERT_TRUE(Load(R"({"stories": [{"index": 0, "level": 0, "name": "G"}, {"index": 1, "level": 3, "name": "F"}],
        "projection": {"camera": [1, 2, 3], "target": [4, 5, 6], "viewCone": 50},
        "zoom": [0, 0, 8, 6],
        "elements": [{"name": "door", "type": "Door", "guid": "8D116ECE-1738-47D9-BD9C-172411E20B8F"}]})",
                     error))
        << error;
    GS::Guid door;
    ASSERT_TRUE(Host::Driver::FindNamedElement("door", door));
    EXPECT_FALSE(Host::Driver::FindNamedElement("window", door));
    // The dump names selected elements by their model name, not by their guid.
    Host::Driver::SetSelection({door});
    API_3DCutPlanesInfo planes;
    planes.isCutPlanes = true;
    planes.planes.Push(API_3DCutPlane{0, 0, 1, 2.5});
    ASSERT_EQ(ACAPI_Environment(APIEnv_Change3DCuttingPlanesID, &planes), NoError);
    // Defaults appear where the file sets nothing: the front window is 3D window 4, the cutting
    // planes are on but hidden, style is 3 and roll is 0.
    EXPECT_EQ(Host::Driver::DumpModel(), "front window: 4 \"3D\"\n"
                                         "camera: perspective (1.000, 2.000, 3.000) to (4.000, 5.000, 6.000) cone "
                                         "50.000 roll 0.000\n"
                                         "selection: door\n"
                                         "cutting planes: on hidden [0.000 0.000 1.000 2.500]\n"
                                         "style: 3\n"
                                         "zoom: 0.000 0.000 8.000 6.000\n");
    // A floor plan takes a story index; the file has stories 0 and 1, so 2 is refused, and 1
    // brings up window 1 for that story.
    EXPECT_FALSE(Host::Driver::BringToFront("plan", 2));
    EXPECT_FALSE(Host::Driver::BringToFront("Section"));
    ASSERT_TRUE(Host::Driver::BringToFront("plan", 1));
    EXPECT_EQ(Host::Driver::DumpModel().rfind("front window: 1 \"Floor plan\" story 1\n", 0), 0u);
}

} // namespace

} // namespace test_HostModel
