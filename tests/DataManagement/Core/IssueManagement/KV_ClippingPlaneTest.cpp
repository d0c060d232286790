/*
 * Tests of KV_ClippingPlane in a local viewpoint. Set checks the edit right the viewpoint had when
 * the plane was built, while assignment copies without that check. Merge reads location before
 * direction. The viewpoint creates, indexes and removes its planes, and each test uses an editable
 * or a denied ViewPointWorld.
 */
#include <gtest/gtest.h>

#include <memory>

#include "support/ParseJson.h"
#include "IssueTestSupport.h"
#include "JsonHelper.h"
#include "KV_ClippingPlane.h"
#include "KV_ViewPoint.h"

namespace test_KV_ClippingPlane {

using namespace Korvalith_internal;
using issue_test::ExpectCode;

namespace {

using test_support::Parse;

using ViewPointWorld = issue_test::ViewPointWorld<>;

// Building a plane with values sets no mark, and Set with equal values marks nothing. On the
// denied viewpoint Set throws even for unchanged values, and it leaves the direction and the marks
// as they were. Assignment then succeeds and marks the plane changed.
TEST(KV_ClippingPlaneTest, SetNeedsTheRightTheViewPointHadAtConstruction)
{
    ViewPointWorld editable;
    KV_ClippingPlane plane(editable.viewPoint.get(), KV_3DPoint(0, 0, 1), KV_3DPoint(0, 0, 5));
    EXPECT_FALSE(plane.HasChanges());
    plane.Set(KV_3DPoint(0, 0, 1), KV_3DPoint(0, 0, 5));
    EXPECT_FALSE(plane.HasChanges());
    plane.Set(KV_3DPoint(0, 1, 0), KV_3DPoint(0, 0, 5));
    EXPECT_EQ(1.0, plane.GetDirection().GetY());
    EXPECT_TRUE(plane.HasChanges());

    ViewPointWorld denied(false);
    KV_ClippingPlane locked(denied.viewPoint.get(), KV_3DPoint(0, 0, 1), KV_3DPoint(0, 0, 5));
    ExpectCode(
        KV_ErrorCode::OperationDenied, [&] { locked.Set(KV_3DPoint(0, 0, 1), KV_3DPoint(0, 0, 5)); },
        ERROR_MSG_OperationDenied);
    ExpectCode(
        KV_ErrorCode::OperationDenied, [&] { locked.Set(KV_3DPoint(1, 0, 0), KV_3DPoint()); },
        ERROR_MSG_OperationDenied);
    EXPECT_EQ(1.0, locked.GetDirection().GetZ());
    EXPECT_FALSE(locked.HasChanges());

    // Assignment copies the points without asking for the right.
    locked = plane;
    EXPECT_EQ(1.0, locked.GetDirection().GetY());
    EXPECT_EQ(0.0, locked.GetDirection().GetZ());
    EXPECT_TRUE(locked.HasChanges());
}

// Merge reads direction only after a location was read. Without a location nothing is taken, and a
// non-object direction is skipped, so z stays 1. A non-object document changes nothing. An
// unforced merge never marks a change, and a forced one marks no update.
TEST(KV_ClippingPlaneTest, MergeTakesTheLocationFirst)
{
    ViewPointWorld world;
    struct Case
    {
        const wchar_t* json;
        double locationZ;
        double directionZ;
    } cases[] = {
        {LR"({"location":{"z":3},"direction":{"z":-1}})", 3, -1},
        {LR"({"location":{"z":3}})", 3, 1},
        {LR"({"location":{"z":3},"direction":"up"})", 3, 1},
        {LR"({"direction":{"z":-1}})", 0, 1},
        {LR"("plane")", 0, 1},
    };
    for (const auto& c : cases)
    {
        KV_ClippingPlane plane(world.viewPoint.get(), KV_3DPoint(0, 0, 1), KV_3DPoint());
        plane.Merge(Parse(c.json), false);
        EXPECT_EQ(c.locationZ, plane.GetLocation().GetZ()) << c.json;
        EXPECT_EQ(c.directionZ, plane.GetDirection().GetZ()) << c.json;
        EXPECT_FALSE(plane.HasChanges());
    }

    KV_ClippingPlane plane(world.viewPoint.get());
    plane.Merge(Parse(LR"({"location":{"x":1},"direction":{"x":1}})"), true);
    EXPECT_EQ(1.0, plane.GetLocation().GetX());
    EXPECT_FALSE(plane.HasUpdates()) << "a forced merge marks nothing";
    // The unforced merge moves x from 1 to 2 and so marks an update.
    plane.Merge(Parse(LR"({"location":{"x":2},"direction":{"x":1}})"), false);
    EXPECT_TRUE(plane.HasUpdates());
}

// Planes get the viewpoint as owner and are indexed in creation order, so index 3 of three throws
// OutOfRange. Removing index 0 once per plane empties the list, since each removal shifts the rest
// down, and marks the viewpoint changed.
TEST(KV_ClippingPlaneTest, ViewPointClearsItsPlanesOneByOne)
{
    ViewPointWorld world;
    KV_ViewPoint& viewPoint = *world.viewPoint;
    for (int i = 0; i < 3; ++i)
        viewPoint.CreateClippingPlane(KV_3DPoint(0, 0, 1), KV_3DPoint(0, 0, i));
    KV_ClippingPlane* last = viewPoint.GetClippingPlaneByIndex(2);
    EXPECT_EQ(2.0, last->GetLocation().GetZ());
    EXPECT_EQ(&viewPoint, last->GetOwner());
    ExpectCode(
        KV_ErrorCode::OutOfRange, [&] { viewPoint.GetClippingPlaneByIndex(3); }, L"Index out of range");

    viewPoint.ResetChangedFlag();
    const unsigned count = viewPoint.GetNumberOfClippingPlanes();
    for (unsigned i = 0; i < count; ++i)
        viewPoint.RemoveClippingPlaneByIndex(0);
    EXPECT_EQ(0u, viewPoint.GetNumberOfClippingPlanes());
    EXPECT_TRUE(viewPoint.HasChanges());
}

} // namespace

} // namespace test_KV_ClippingPlane
