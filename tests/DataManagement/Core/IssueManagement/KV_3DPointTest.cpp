/*
 * Tests of KV_3DPoint and KV_2DPoint. A local Set marks a change, a server Merge marks an update,
 * and a TestOwner counts both once SetNotifyOwner(true) is on. A local change keeps its values
 * against unforced merges. The tests also cover copies dropping their owner, the tolerance
 * comparisons and the JSON each point writes.
 */
#include <gtest/gtest.h>

#include <string>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "support/ParseJson.h"
#include "support/TestOwner.h"
#include "JsonHelper.h"
#include "KV_2DPoint.h"
#include "KV_3DPoint.h"

namespace test_KV_3DPoint {

using namespace Korvalith_internal;

namespace {

using Owner = test_support::TestOwner;
using test_support::Parse;

// Writes the point's JSON object as a compact string, so tests can compare the exact text.
template <class Point>
std::string Written(const Point& point)
{
    rapidjson::Document document;
    rapidjson::Value value = point.GetAsJsonObject(document.GetAllocator());
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    value.Accept(writer);
    return buffer.GetString();
}

// Only numeric members are taken: "y":"a" leaves y at 0.0. Each merge that lands adds one to
// owner.updates, and a merge never marks a change.
TEST(KV_3DPointTest, ServerMergeTakesOnlyNumericMembers)
{
    Owner owner;
    KV_3DPoint point(&owner);
    point.SetNotifyOwner(true);

    point.Merge(Parse(LR"({"x": 1.5})"), false);
    EXPECT_EQ(1.5, point.GetX());
    EXPECT_EQ(0.0, point.GetY());
    EXPECT_TRUE(point.HasUpdates());
    EXPECT_FALSE(point.HasChanges());
    EXPECT_EQ(1, owner.updates);

    point.Merge(Parse(LR"({"x": 1.5, "y": "a", "z": 2.5})"), false);
    EXPECT_EQ(1.5, point.GetX());
    EXPECT_EQ(0.0, point.GetY());
    EXPECT_EQ(2.5, point.GetZ());
    EXPECT_EQ(2, owner.updates);
}

// Setting equal values marks nothing. While y holds a local change, unforced merges take x but
// keep y at 5.0. Forced merges overwrite it and mark no update.
TEST(KV_3DPointTest, LocalChangeWinsOverAMergeUnlessForced)
{
    Owner owner;
    KV_3DPoint point(&owner, 1, 2, 3);
    point.SetNotifyOwner(true);

    point.Set(KV_3DPoint(1, 2, 3));
    EXPECT_FALSE(point.HasChanges());
    EXPECT_EQ(0, owner.changes);

    point.Set(KV_3DPoint(1, 5, 3));
    EXPECT_TRUE(point.HasChanges());
    EXPECT_EQ(1, owner.changes);

    point.Merge(Parse(LR"({"x": 9.0, "y": 9.0})"), false);
    EXPECT_EQ(9.0, point.GetX());
    EXPECT_EQ(5.0, point.GetY());
    point.Merge(KV_3DPoint(1, 8, 3), false);
    EXPECT_EQ(5.0, point.GetY());

    // The update mark is cleared here so the checks below show that a forced merge sets none.
    point.ResetUpdatedFlag();
    point.Merge(Parse(LR"({"y": 7.0})"), true);
    EXPECT_EQ(7.0, point.GetY());
    EXPECT_FALSE(point.HasUpdates());
    EXPECT_TRUE(point.HasChanges());

    point.Merge(KV_3DPoint(4, 4, 4), true);
    EXPECT_EQ(4.0, point.GetZ());
    EXPECT_FALSE(point.HasUpdates());
}

// The change is still marked on the point; only the owner is not told.
TEST(KV_3DPointTest, PointWithoutNotifyFlagKeepsItsOwnerOutOfIt)
{
    Owner owner;
    KV_3DPoint point(&owner);
    point.Set(KV_3DPoint(1, 1, 1));
    EXPECT_TRUE(point.HasChanges());
    EXPECT_EQ(0, owner.changes);
    EXPECT_EQ(&owner, point.GetOwner());
}

// A copy has no owner and no mark, and editing it leaves the source alone. The (owner, point) form
// takes the values under a new owner, unmarked, and a 3D point allows only Point3DEdit.
TEST(KV_3DPointTest, CopiesAreFreeValues)
{
    Owner owner;
    KV_3DPoint point(&owner, 1, 2, 3);
    point.SetNotifyOwner(true);
    point.Set(KV_3DPoint(1, 2, 4));

    KV_3DPoint copy(point);
    EXPECT_EQ(nullptr, copy.GetOwner());
    EXPECT_FALSE(copy.HasChanges());
    copy.Set(KV_3DPoint(0, 0, 0));
    EXPECT_EQ(4.0, point.GetZ());
    EXPECT_EQ(1, owner.changes);

    KV_3DPoint owned(&owner, point);
    EXPECT_EQ(4.0, owned.GetZ());
    EXPECT_FALSE(owned.HasChanges());
    EXPECT_EQ(KV_Operation::Point3DEdit, owned.GetGuardingOperation());
    EXPECT_TRUE(owned.IsOperationAllowed(KV_Operation::Point3DEdit, nullptr));
    EXPECT_FALSE(owned.IsOperationAllowed(KV_Operation::Point2DEdit, nullptr));
}

// Offsets of 0.000009 match and 0.00001 do not. IsSameVectorAbs also accepts the negated vector,
// so (0,0,1) matches (0,0,-1) as a vector but not as a point.
TEST(KV_3DPointTest, ToleranceComparisons)
{
    const KV_3DPoint origin;
    struct Case
    {
        KV_3DPoint a;
        KV_3DPoint b;
        bool samePoint;
        bool sameVector;
    } cases[] = {
        {KV_3DPoint(0, 0, 0), KV_3DPoint(0.000009, -0.000009, 0), true, true},
        {KV_3DPoint(0, 0, 0), KV_3DPoint(0.00001, 0, 0), false, false},
        {KV_3DPoint(0, 0, 1), KV_3DPoint(0, 0, -1), false, true},
        {KV_3DPoint(0, 0, 1), KV_3DPoint(0, 0, 2), false, false},
        {KV_3DPoint(1, -2, 3), KV_3DPoint(-1.000001, 2, -3), false, true},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.samePoint, c.a.IsSamePoint(&c.b));
        EXPECT_EQ(c.sameVector, c.a.IsSameVectorAbs(&c.b));
    }
}

// Whole numbers keep a .0 fraction, and the 2D form has no z.
TEST(KV_3DPointTest, WrittenForms)
{
    EXPECT_EQ(R"({"x":1.0,"y":2.0,"z":3.0})", Written(KV_3DPoint(1, 2, 3)));
    EXPECT_EQ(R"({"x":-0.5,"y":2.25})", Written(KV_2DPoint(-0.5, 2.25)));
}

// After the local change of y, an unforced merge takes only x. A forced JSON merge takes x and y,
// ignores z and counts no update. A boolean x is skipped.
TEST(KV_2DPointTest, SetAndMergeFollowTheSameRules)
{
    Owner owner;
    KV_2DPoint point(&owner, 1, 2);
    point.SetNotifyOwner(true);

    point.Set(KV_2DPoint(1, 3));
    EXPECT_EQ(1, owner.changes);
    point.Merge(KV_2DPoint(5, 5));
    EXPECT_EQ(5.0, point.GetX());
    EXPECT_EQ(3.0, point.GetY());
    EXPECT_EQ(1, owner.updates);

    point.Merge(Parse(LR"({"x": 6.5, "y": 7.5, "z": 1.0})"), true);
    EXPECT_EQ(6.5, point.GetX());
    EXPECT_EQ(7.5, point.GetY());
    EXPECT_EQ(1, owner.updates);

    point.Merge(Parse(LR"({"x": true})"), false);
    EXPECT_EQ(6.5, point.GetX());

    const KV_2DPoint copy(point);
    EXPECT_EQ(nullptr, copy.GetOwner());
    EXPECT_EQ(7.5, copy.GetY());
    EXPECT_TRUE(copy.IsOperationAllowed(KV_Operation::Point2DEdit, nullptr));
}

} // namespace

} // namespace test_KV_3DPoint
