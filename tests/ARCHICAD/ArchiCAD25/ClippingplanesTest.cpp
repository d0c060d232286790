/*
 * Checks how Clippingplanes moves 3D cutting planes between the host, played by the Host::Driver
 * test double, and a KV_ViewPoint. It covers reading host planes into the viewpoint, writing the
 * viewpoint's planes back, adding planes directly, and turning a box marquee into side and
 * story-level planes. Each test starts from a reset driver with geolocation off and a viewpoint on
 * a fresh issue of an offline-file world. Host planes are set through ACAPI_Environment, and
 * results are read from the viewpoint or from the driver's recorded cut planes, shown flag and
 * current database.
 */
#include "Clippingplanes.h"
#include "HostDriver.h"
#include "KV_ClippingPlane.h"
#include "KV_ViewPoint.h"
#include "Main.h"

#include "support/IssueWorld.h"

#include <gtest/gtest.h>

#include <cmath>

namespace test_Clippingplanes {

namespace {

using Korvalith_internal::KV_OperatingMode;
using Korvalith_internal::KV_ViewPoint;

// Expected viewpoint plane: direction (dx, dy, dz) then location (lx, ly, lz), in the order
// ExpectPlanes compares them.
struct Plane
{
    double dx, dy, dz, lx, ly, lz;
};

class ClippingPlanes : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Host::Driver::Reset();
        // With geolocation off, host coordinates reach the viewpoint without offset; the
        // round-trip test turns it on for itself.
        Host::Driver::SetGeoLocation(false, API_GeoReferenceData(), API_Coord());
        viewpoint = world.NewIssue()->CreateViewPoint();
    }
    // Reading the planes makes the process-wide project manager (for its plane limit).
    void TearDown() override { Main::ReleaseProjectManager(); }

    // Replaces the host's cutting planes with the given list, marked as active.
    static void SetHostPlanes(const std::vector<API_3DCutPlane>& planes)
    {
        API_3DCutPlanesInfo info;
        info.isCutPlanes = true;
        for (const API_3DCutPlane& plane : planes)
            info.planes.Push(plane);
        ACAPI_Environment(APIEnv_Change3DCuttingPlanesID, &info);
    }
    // Compares the viewpoint's planes with want in order; a count mismatch stops the check before
    // any index is read, and each of the six values must match within 1e-9.
    void ExpectPlanes(const std::vector<Plane>& want) const
    {
        ASSERT_EQ(viewpoint->GetNumberOfClippingPlanes(), want.size());
        for (unsigned i = 0; i < want.size(); ++i)
        {
            const auto* plane = viewpoint->GetClippingPlaneByIndex(i);
            const double got[6] = {plane->GetDirection().GetX(), plane->GetDirection().GetY(),
                                   plane->GetDirection().GetZ(), plane->GetLocation().GetX(),
                                   plane->GetLocation().GetY(),  plane->GetLocation().GetZ()};
            const double expected[6] = {want[i].dx, want[i].dy, want[i].dz, want[i].lx, want[i].ly, want[i].lz};
            for (int k = 0; k < 6; ++k)
                EXPECT_NEAR(got[k], expected[k], 1e-9) << "plane " << i << " value " << k;
        }
    }

    test_support::IssueWorld world{KV_OperatingMode::OfflineFile};
    KV_ViewPoint* viewpoint = nullptr;
};

TEST_F(ClippingPlanes, HostPlanesBecomeNormalisedViewpointPlanesUpToTen)
{
    // The normal (0, 0, 2) with distance 3 becomes direction (0, 0, 1) at (0, 0, 3); the zero
    // normal gives an all-zero plane rather than being dropped.
    SetHostPlanes({{0, 0, 2, 3}, {0, 0, 0, 5}});
    ASSERT_TRUE(Clippingplanes::GetClippingplanesFromAC(viewpoint));
    ExpectPlanes({{0, 0, 1, 0, 0, 3}, {0, 0, 0, 0, 0, 0}});

    Clippingplanes::ClearClippingplanes(viewpoint);
    // Twelve planes at x = 0 .. 11: only the first ten are kept, the last of them at x = 9.
    std::vector<API_3DCutPlane> twelve;
    for (int i = 0; i < 12; ++i)
        twelve.push_back({1, 0, 0, static_cast<double>(i)});
    SetHostPlanes(twelve);
    ASSERT_TRUE(Clippingplanes::GetClippingplanesFromAC(viewpoint));
    ASSERT_EQ(viewpoint->GetNumberOfClippingPlanes(), 10u);
    EXPECT_EQ(viewpoint->GetClippingPlaneByIndex(9)->GetLocation().GetX(), 9);

    Clippingplanes::ClearClippingplanes(viewpoint);
    EXPECT_EQ(viewpoint->GetNumberOfClippingPlanes(), 0u);
    // A default-constructed info replaces the planes, and reading then reports false.
    API_3DCutPlanesInfo off;
    ACAPI_Environment(APIEnv_Change3DCuttingPlanesID, &off);
    EXPECT_FALSE(Clippingplanes::GetClippingplanesFromAC(viewpoint));
}

TEST_F(ClippingPlanes, ReadingAndWritingBackGiveTheSameHostPlanes)
{
    // A georeference with an offset and a rotation of 0.7 rad, so reading has to transform the
    // coordinates.
    API_GeoReferenceData geo;
    geo.eastings = 250;
    geo.northings = -80;
    geo.orthogonalHeight = 12;
    geo.xAxisAbscissa = std::cos(0.7);
    geo.xAxisOrdinate = std::sin(0.7);
    Host::Driver::SetGeoLocation(true, geo, API_Coord());
    const std::vector<API_3DCutPlane> host = {{0.6, 0.8, 0, 4}, {0, 0, -1, -2.5}, {0.36, 0.48, 0.8, 10}};
    SetHostPlanes(host);
    ASSERT_TRUE(Clippingplanes::GetClippingplanesFromAC(viewpoint));
    // Without the transform, the first location's x would be 0.6 * 4.
    EXPECT_NE(viewpoint->GetClippingPlaneByIndex(0)->GetLocation().GetX(), 0.6 * 4);
    // Emptied first, so the planes checked below can only come from the write.
    SetHostPlanes({});
    ASSERT_TRUE(Clippingplanes::SetClippingplanesToAC(viewpoint));
    const API_3DCutPlanesInfo& written = Host::Driver::CutPlanes();
    ASSERT_EQ(written.planes.GetSize(), host.size());
    for (std::size_t i = 0; i < host.size(); ++i)
    {
        EXPECT_NEAR(written.planes[i].pa, host[i].pa, 1e-9) << i;
        EXPECT_NEAR(written.planes[i].pb, host[i].pb, 1e-9) << i;
        EXPECT_NEAR(written.planes[i].pc, host[i].pc, 1e-9) << i;
        EXPECT_NEAR(written.planes[i].pd, host[i].pd, 1e-9) << i;
    }
    // Writing also shows the cut planes and leaves the 3D model as the current database.
    EXPECT_TRUE(Host::Driver::CutPlanesShown());
    EXPECT_EQ(Host::Driver::CurrentDatabase().typeID, APIWind_3DModelID);
}

TEST_F(ClippingPlanes, ZeroDirectionsAndEmptyListsWriteEmptyShapes)
{
    // The first three values act as the point and the last three as the normal: (0, 3, 4)
    // normalises to (0, 0.6, 0.8) and pd = 0.6 * 2 + 0.8 * 3 = 3.6; a zero normal writes zeros.
    ASSERT_TRUE(Clippingplanes::AddClippingplanes({{1, 2, 3, 0, 0, 0}, {1, 2, 3, 0, 3, 4}}));
    const API_3DCutPlanesInfo& written = Host::Driver::CutPlanes();
    ASSERT_EQ(written.planes.GetSize(), 2u);
    EXPECT_EQ(written.planes[0].pa, 0);
    EXPECT_EQ(written.planes[0].pd, 0);
    EXPECT_NEAR(written.planes[1].pb, 0.6, 1e-12);
    EXPECT_NEAR(written.planes[1].pd, 0.6 * 2 + 0.8 * 3, 1e-12);
    EXPECT_TRUE(Host::Driver::CutPlanesShown());

    // With visibility off and a floor plan in front, writing the empty viewpoint still marks the
    // planes active with none in them, and leaves them hidden.
    bool hidden = false;
    ACAPI_Interface(APIIo_SetCuttingPlanesVisibilityID, &hidden);
    API_WindowInfo plan;
    plan.typeID = APIWind_FloorPlanID;
    Host::Driver::SetFrontWindow(plan);
    ASSERT_TRUE(Clippingplanes::SetClippingplanesToAC(viewpoint));
    EXPECT_TRUE(Host::Driver::CutPlanes().isCutPlanes);
    EXPECT_TRUE(Host::Driver::CutPlanes().planes.IsEmpty());
    EXPECT_FALSE(Host::Driver::CutPlanesShown());
    // A general failure of the next call named CC3D makes even an empty add report false.
    Host::Driver::FailNextCall(APIERR_GENERAL, "CC3D");
    EXPECT_FALSE(Clippingplanes::AddClippingplanes({}));
}

TEST_F(ClippingPlanes, BoxMarqueeGivesFourSidesAndTheStoryLevels)
{
    API_StoryInfo stories;
    stories.firstStory = -1;
    stories.lastStory = 1;
    // Story levels -3, 0 and 3.5; the marquee spans x 0..10 and y 0..5.
    stories.stories = {API_StoryType{-1, -3.0, "Cellar"}, API_StoryType{0, 0.0, "Ground"},
                       API_StoryType{1, 3.5, "First"}};
    API_Marquee marquee;
    marquee.x1 = 10;
    marquee.y1 = 5;
    API_WindowInfo model;
    model.typeID = APIWind_3DModelID;
    const struct
    {
        short story;
        std::vector<Plane> planes;
    } cases[] = {
        {0,
         {{0, 1, 0, 0, 5, 0},
          {0, -1, 0, 0, 0, 0},
          {1, 0, 0, 10, 0, 0},
          {-1, 0, 0, 0, 0, 0},
          {0, 0, 1, 0, 0, 3.5},
          {0, 0, -1, 0, 0, 0}}},
        // The topmost story has no level above it: its top plane is left out.
        {1, {{0, 1, 0, 0, 5, 0}, {0, -1, 0, 0, 0, 0}, {1, 0, 0, 10, 0, 0}, {-1, 0, 0, 0, 0, 0}, {0, 0, -1, 0, 0, 3.5}}},
    };
    // Story 0 gives sides at y = 5, y = 0, x = 10 and x = 0, a top at the next story's level 3.5
    // and a bottom at its own level 0; story 1 keeps the sides and has only a bottom at 3.5.
    for (const auto& c : cases)
    {
        stories.actStory = c.story;
        Host::Driver::SetStories(stories);
        Host::Driver::SetMarquee(3, marquee, 2);
        Host::Driver::SetFrontWindow(model);
        Clippingplanes::ClearClippingplanes(viewpoint);
        ASSERT_TRUE(Clippingplanes::GetClippingplanesFromACMarquee(viewpoint));
        ExpectPlanes(c.planes);
        EXPECT_EQ(Host::Driver::CurrentDatabase().typeID, APIWind_3DModelID);
    }

    // A rotated box over several stories: four sides along its own axes, no levels.
    marquee.angle = std::acos(-1.0) / 2;
    marquee.multiStory = true;
    Host::Driver::SetMarquee(4, marquee, 2);
    Clippingplanes::ClearClippingplanes(viewpoint);
    ASSERT_TRUE(Clippingplanes::GetClippingplanesFromACMarquee(viewpoint));
    // Turned by 90 degrees, the x extent of 10 runs along y and the y extent of 5 along -x, hence
    // sides at x = -5, x = 0, y = 10 and y = 0.
    ExpectPlanes({{-1, 0, 0, -5, 0, 0}, {1, 0, 0, 0, 0, 0}, {0, 1, 0, 0, 10, 0}, {0, -1, 0, 0, 0, 0}});

    Clippingplanes::ClearClippingplanes(viewpoint);
    // With these driver marquee arguments the read fails though PolygonMarqueeExists is true; with
    // the last argument 0 neither holds, the viewpoint stays empty and the 3D model stays current.
    Host::Driver::SetMarquee(2, marquee, 2);
    EXPECT_FALSE(Clippingplanes::GetClippingplanesFromACMarquee(viewpoint));
    EXPECT_TRUE(Clippingplanes::PolygonMarqueeExists());
    Host::Driver::SetMarquee(4, marquee, 0);
    EXPECT_FALSE(Clippingplanes::GetClippingplanesFromACMarquee(viewpoint));
    EXPECT_FALSE(Clippingplanes::PolygonMarqueeExists());
    EXPECT_EQ(viewpoint->GetNumberOfClippingPlanes(), 0u);
    EXPECT_EQ(Host::Driver::CurrentDatabase().typeID, APIWind_3DModelID);
}

} // namespace

} // namespace test_Clippingplanes
