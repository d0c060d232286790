/*
 * Checks how a dimension merges JSON, guards its setters and writes itself back out. Merge reads
 * members in table order and stops at the first required member that is missing, so later members
 * keep their defaults. An unforced merge flags updates and leaves locally changed members alone. A
 * forced merge overwrites and flags none. Setters check a right taken from the viewpoint when the
 * dimension is built, throwing OperationDenied without it. Written gives the exact serialized text
 * for comparison.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "support/ParseJson.h"
#include "IssueTestSupport.h"
#include "JsonHelper.h"
#include "KV_Dimension.h"
#include "KV_ViewPoint.h"

namespace test_KV_Dimension {

using namespace Korvalith_internal;
using issue_test::ExpectCode;

namespace {

using test_support::Parse;

using ViewPointWorld = issue_test::ViewPointWorld<>;

// The value uses the temporary document's allocator, so it is written to a string before the
// document goes out of scope.
std::string Written(const KV_Dimension& dimension)
{
    rapidjson::Document document;
    rapidjson::Value value = dimension.GetAsJsonObject(document.GetAllocator());
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    value.Accept(writer);
    return buffer.GetString();
}

// Every member is present. Each vector gives only one coordinate, so the others stay 0, as the
// written form's 0.0 entries show.
const wchar_t* const FULL_DIMENSION =
    LR"({"first_point":{"x":1},"first_normal":{"z":1},"first_vector":{"y":1},"first_type":2,
        "second_point":{"x":5},"second_normal":{"z":-1},"second_vector":{"y":-1},"second_type":3,
        "is_point_to_point":true,"up_vector":{"z":1},"dir_to_camera_vector":{"x":-1},"color":"ff00ff00",
        "line_width":0.25,"text_height":12.5,"first_point_symbol":4,"second_point_symbol":5,
        "endpoint_symbol_height":0.75,"extended_data":"ext"})";

// Covers both merge modes on the same full input.
TEST(KV_DimensionTest, MergeTakesEveryMemberOfTheTable)
{
    ViewPointWorld world;
    KV_Dimension dimension(world.viewPoint.get());
    dimension.Merge(Parse(FULL_DIMENSION), false);
    EXPECT_EQ(1.0, dimension.GetFirstPoint().GetX());
    EXPECT_EQ(1.0, dimension.GetFirstNormal().GetZ());
    EXPECT_EQ(1.0, dimension.GetFirstVector().GetY());
    EXPECT_EQ(2u, dimension.GetFirstType());
    EXPECT_EQ(5.0, dimension.GetSecondPoint().GetX());
    EXPECT_EQ(-1.0, dimension.GetSecondNormal().GetZ());
    EXPECT_EQ(-1.0, dimension.GetSecondVector().GetY());
    EXPECT_EQ(3u, dimension.GetSecondType());
    EXPECT_TRUE(dimension.GetIsPointToPoint());
    EXPECT_EQ(1.0, dimension.GetUpVector().GetZ());
    EXPECT_EQ(-1.0, dimension.GetDirToCameraVector().GetX());
    EXPECT_EQ(L"ff00ff00", dimension.GetColor());
    EXPECT_EQ(0.25, dimension.GetLineWidth());
    EXPECT_EQ(12.5, dimension.GetTextHeight());
    EXPECT_EQ(4u, dimension.GetFirstPointSymbol());
    EXPECT_EQ(5u, dimension.GetSecondPointSymbol());
    EXPECT_EQ(0.75, dimension.GetEndPointSymbolHeight());
    EXPECT_EQ(L"ext", dimension.GetExtendedData());
    // The unforced merge counts as updates from outside, not as local changes.
    EXPECT_TRUE(dimension.HasUpdates());
    EXPECT_FALSE(dimension.HasChanges());

    KV_Dimension forced(world.viewPoint.get());
    // A forced merge takes the same values but records no updates.
    forced.Merge(Parse(FULL_DIMENSION), true);
    EXPECT_EQ(L"ext", forced.GetExtendedData());
    EXPECT_FALSE(forced.HasUpdates());
}

// Here up_vector is missing while everything before it is present. An empty object such as
// first_normal still counts as present.
TEST(KV_DimensionTest, MergeStopsAtAMissingRequiredPoint)
{
    ViewPointWorld world;
    KV_Dimension dimension(world.viewPoint.get());
    dimension.Merge(Parse(LR"({"first_point":{"x":1},"first_normal":{},"first_vector":{},"first_type":2,
                               "second_point":{"x":5},"second_normal":{},"second_vector":{},"second_type":3,
                               "is_point_to_point":true,"dir_to_camera_vector":{"x":-1},"color":"c",
                               "text_height":9})"),
                     false);
    EXPECT_EQ(1.0, dimension.GetFirstPoint().GetX());
    EXPECT_EQ(3u, dimension.GetSecondType());
    EXPECT_TRUE(dimension.GetIsPointToPoint());
    // Members after the stop point are never read. So dir_to_camera x stays 0, color stays empty
    // and text_height stays at its default 1.0, not 9.
    EXPECT_EQ(0.0, dimension.GetDirToCameraVector().GetX());
    EXPECT_EQ(L"", dimension.GetColor());
    EXPECT_EQ(1.0, dimension.GetTextHeight());

    // A local change wins over an unforced merge.
    KV_Dimension local(world.viewPoint.get());
    // Setting this locally marks only extended_data as changed, so the unforced merge below keeps
    // "mine" but still takes text_height 12.5.
    local.SetExtendedData(L"mine");
    local.Merge(Parse(FULL_DIMENSION), false);
    EXPECT_EQ(L"mine", local.GetExtendedData());
    EXPECT_EQ(12.5, local.GetTextHeight());
}

TEST(KV_DimensionTest, SettersAskForTheRightTheViewPointHadAtConstruction)
{
    // The false argument gives a viewpoint without the right. Because the dimension reads the
    // right at construction, every guarded setter below is refused.
    ViewPointWorld denied(false);
    KV_Dimension locked(denied.viewPoint.get());
    const KV_3DPoint zero;
    // Asked even when nothing would change.
    const std::function<void()> guarded[] = {
        [&] { locked.SetFirstPoint(zero, zero, zero, 0); },
        [&] { locked.SetSecondPoint(zero, zero, zero, 0); },
        [&] { locked.SetAdditionalParameters(false, zero, zero, L"", 1.0, 1.0, 0, 0, 1.0); },
        // Asked only for a value that differs.
        [&] { locked.SetExtendedData(L"data"); },
    };
    // Each call must throw OperationDenied with the standard denial message.
    for (const auto& call : guarded)
        ExpectCode(KV_ErrorCode::OperationDenied, call, ERROR_MSG_OperationDenied);
    // An empty value equals the current one, so no right is asked for, nothing throws and no
    // change is recorded.
    locked.SetExtendedData(L"");
    EXPECT_FALSE(locked.HasChanges());

    ViewPointWorld world;
    KV_Dimension* dimension = world.viewPoint->CreateDimension();
    // Clears the flag set by CreateDimension, so the final HasChanges check reflects only the two
    // setters.
    world.viewPoint->ResetChangedFlag();
    dimension->SetSecondPoint(KV_3DPoint(2, 0, 0), KV_3DPoint(0, 0, 1), KV_3DPoint(0, 1, 0), 7);
    dimension->SetAdditionalParameters(true, KV_3DPoint(0, 0, 1), KV_3DPoint(0, -1, 0), L"c", 0.5, 3.0, 1, 2, 0.25);
    EXPECT_EQ(2.0, dimension->GetSecondPoint().GetX());
    EXPECT_EQ(7u, dimension->GetSecondType());
    EXPECT_EQ(-1.0, dimension->GetDirToCameraVector().GetY());
    EXPECT_EQ(2u, dimension->GetSecondPointSymbol());
    EXPECT_EQ(0.25, dimension->GetEndPointSymbolHeight());
    // A permitted setter on a dimension created by the viewpoint marks the viewpoint itself as
    // changed.
    EXPECT_TRUE(world.viewPoint->HasChanges());
}

TEST(KV_DimensionTest, WrittenFormFollowsTheTableOrder)
{
    ViewPointWorld world;
    KV_Dimension dimension(world.viewPoint.get());
    dimension.Merge(Parse(FULL_DIMENSION), true);
    // Every vector is written with all three coordinates as doubles (1 becomes 1.0), while the
    // type and symbol members stay integers. Keys come in table order.
    EXPECT_EQ("{\"first_point\":{\"x\":1.0,\"y\":0.0,\"z\":0.0},\"first_normal\":{\"x\":0.0,\"y\":0.0,\"z\":1.0},"
              "\"first_vector\":{\"x\":0.0,\"y\":1.0,\"z\":0.0},\"first_type\":2,"
              "\"second_point\":{\"x\":5.0,\"y\":0.0,\"z\":0.0},\"second_normal\":{\"x\":0.0,\"y\":0.0,\"z\":-1.0},"
              "\"second_vector\":{\"x\":0.0,\"y\":-1.0,\"z\":0.0},\"second_type\":3,\"is_point_to_point\":true,"
              "\"up_vector\":{\"x\":0.0,\"y\":0.0,\"z\":1.0},\"dir_to_camera_vector\":{\"x\":-1.0,\"y\":0.0,\"z\":0.0},"
              "\"color\":\"ff00ff00\",\"line_width\":0.25,\"text_height\":12.5,\"first_point_symbol\":4,"
              "\"second_point_symbol\":5,\"endpoint_symbol_height\":0.75,\"extended_data\":\"ext\"}",
              Written(dimension));
}

} // namespace

} // namespace test_KV_Dimension
