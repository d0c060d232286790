/*
 * Tests of KV_Annotation inside a local viewpoint. They cover how normals are scaled and derived,
 * which setters check the edit right fixed when the annotation is built, and how JSON is merged
 * and written. They also cover KV_ViewPoint::ConvertLines, which turns lines into annotations that
 * share a normal per run. Every test builds a ViewPointWorld over a LinesViewPoint, so lines can
 * be added even where the viewpoint may not edit. Cases are written as Vec triples, turned into
 * points by P and checked by ExpectPoint.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "support/ParseJson.h"
#include "IssueTestSupport.h"
#include "JsonHelper.h"
#include "KV_Annotation.h"
#include "KV_Line.h"
#include "KV_ViewPoint.h"

namespace test_KV_Annotation {

using namespace Korvalith_internal;
using issue_test::ExpectCode;

namespace {

using test_support::Parse;

// Lines go in directly, as the server merge and the file reader fill them,
// so that a viewpoint without the right to edit can hold lines too.
class LinesViewPoint : public KV_ViewPoint
{
public:
    using KV_ViewPoint::KV_ViewPoint;
    void AddLine(const KV_3DPoint& start, const KV_3DPoint& end) { m_lines.push_back(new KV_Line(this, start, end)); }
};

using ViewPointWorld = issue_test::ViewPointWorld<LinesViewPoint>;

// A plain coordinate triple, so case tables can be written as brace lists.
struct Vec
{
    double x, y, z;
};

KV_3DPoint P(const Vec& v) { return KV_3DPoint(v.x, v.y, v.z); }

// Compares each coordinate to within 1e-12, so normals found by division, such as 0.6 and 0.8,
// still match. The context string names the failing case.
void ExpectPoint(const Vec& expected, const KV_3DPoint& point, const std::string& context = "")
{
    EXPECT_NEAR(expected.x, point.GetX(), 1e-12) << context;
    EXPECT_NEAR(expected.y, point.GetY(), 1e-12) << context;
    EXPECT_NEAR(expected.z, point.GetZ(), 1e-12) << context;
}

// Writes the annotation's JSON object as a compact string for exact comparison.
std::string Written(const KV_Annotation& annotation)
{
    rapidjson::Document document;
    rapidjson::Value value = annotation.GetAsJsonObject(document.GetAllocator());
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    value.Accept(writer);
    return buffer.GetString();
}

// SetNormal scales to length one: (3,4,0) has length 5 and becomes (0.6,0.8,0). A zero vector, and
// one as short as 1e-12, cannot be scaled, and both give (0,0,1) instead.
TEST(KV_AnnotationTest, NormalsAreScaledToLengthOne)
{
    ViewPointWorld world;
    struct Case
    {
        Vec normal;
        Vec expected;
    } cases[] = {
        {{0, 0, 2}, {0, 0, 1}},
        {{3, 4, 0}, {0.6, 0.8, 0}},
        {{0, 0, 0}, {0, 0, 1}},
        {{1e-12, 0, 0}, {0, 0, 1}},
    };
    for (const Case& c : cases)
    {
        KV_Annotation annotation(world.viewPoint.get());
        const KV_3DPoint normal = P(c.normal);
        annotation.SetNormal(&normal);
        ExpectPoint(c.expected, annotation.GetNormal());
    }
}

// CreateNormal turns the direction from origin to width point a quarter turn about z: +x gives +y
// and +y gives -x. A vertical width has no such turn, so +z gives +x and -z gives -x. Coinciding
// points give (0,0,1).
TEST(KV_AnnotationTest, NormalFromTheWidthDirection)
{
    ViewPointWorld world;
    struct Case
    {
        Vec origin;
        Vec widthPoint;
        Vec expected;
    } cases[] = {
        {{0, 0, 0}, {2, 0, 0}, {0, 1, 0}},
        {{1, 1, 1}, {1, 3, 1}, {-1, 0, 0}},
        {{0, 0, 0}, {0, 0, 3}, {1, 0, 0}},  // vertical width direction
        {{0, 0, 0}, {0, 0, -3}, {-1, 0, 0}},
        {{5, 5, 5}, {5, 5, 5}, {0, 0, 1}},  // no width direction
    };
    for (const Case& c : cases)
    {
        // The annotation starts with a zero normal and with its height point on the origin, so
        // only the width direction can drive the result.
        KV_Annotation annotation(world.viewPoint.get(), KV_3DPoint(), P(c.origin), P(c.widthPoint), P(c.origin), 0,
                                 1.0, L"");
        annotation.CreateNormal();
        ExpectPoint(c.expected, annotation.GetNormal());
    }
}

// When the two width directions span a plane, CreateNormal(&other) takes the cross product and
// returns true: x then y gives +z, and y then x gives -z. When the directions are parallel, or the
// other has none, it returns false and only scales the existing normal. So (0,2,0) becomes
// (0,1,0), and a zero normal becomes (0,0,1).
TEST(KV_AnnotationTest, NormalFromTwoWidthDirections)
{
    ViewPointWorld world;
    KV_ViewPoint* viewPoint = world.viewPoint.get();
    const KV_3DPoint origin(0, 0, 0);
    struct Case
    {
        Vec normal;
        Vec width;
        Vec otherWidth;
        bool taken;
        Vec expected;
    } cases[] = {
        {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}, true, {0, 0, 1}},
        {{0, 0, 1}, {0, 1, 0}, {1, 0, 0}, true, {0, 0, -1}},
        {{0, 2, 0}, {1, 0, 0}, {-3, 0, 0}, false, {0, 1, 0}}, // parallel: the normal keeps its direction
        {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, false, {0, 0, 1}},  // parallel with a zero normal
        {{1, 0, 0}, {1, 0, 0}, {0, 0, 0}, false, {1, 0, 0}},  // the other has no width direction
    };
    for (const Case& c : cases)
    {
        KV_Annotation annotation(viewPoint, P(c.normal), origin, P(c.width), origin, 0, 1.0, L"");
        const KV_Annotation other(viewPoint, KV_3DPoint(), origin, P(c.otherWidth), origin, 0, 1.0, L"");
        EXPECT_EQ(c.taken, annotation.CreateNormal(&other));
        ExpectPoint(c.expected, annotation.GetNormal());
    }
}

// Both annotations here come from a viewpoint that may not edit. Set, SetNormal and assignment
// throw OperationDenied even for equal values. The line, text and extended-data setters throw only
// for a differing value, so repeating their defaults succeeds and marks nothing. CreateNormal
// needs no right.
TEST(KV_AnnotationTest, SettersAskForTheRightTheViewPointHadAtConstruction)
{
    ViewPointWorld denied(false);
    KV_Annotation annotation(denied.viewPoint.get());
    KV_Annotation other(denied.viewPoint.get());
    const KV_3DPoint zero;
    // These ask even when nothing would change.
    const std::function<void()> guarded[] = {
        [&] { annotation.Set(zero, zero, zero, zero, 0, 1.0, L""); },
        [&] { annotation.SetNormal(&zero); },
        [&] { annotation = other; },
        // These ask only for a value that differs.
        [&] { annotation.SetLineParameters(0, 0, 1); },
        [&] { annotation.SetTextParameters(L"text", 1.0); },
        [&] { annotation.SetExtendedData(L"data"); },
    };
    for (const auto& call : guarded)
        ExpectCode(KV_ErrorCode::OperationDenied, call, ERROR_MSG_OperationDenied);
    annotation.SetLineParameters(0, 0, 0);
    annotation.SetTextParameters(L"", 1.0);
    annotation.SetExtendedData(L"");
    EXPECT_FALSE(annotation.HasChanges());
    annotation.CreateNormal();
    EXPECT_EQ(1.0, annotation.GetNormal().GetZ()) << "geometry alone needs no right";

    // In an editable viewpoint the same setters store their values and mark the annotation
    // changed.
    ViewPointWorld world;
    KV_Annotation editable(world.viewPoint.get());
    editable.Set(KV_3DPoint(0, 0, 1), KV_3DPoint(1, 0, 0), KV_3DPoint(2, 0, 0), KV_3DPoint(1, 1, 0), 4, 2.5, L"c");
    editable.SetLineParameters(1, 2, 3);
    editable.SetTextParameters(L"text", 0.5);
    editable.SetExtendedData(L"data");
    EXPECT_TRUE(editable.HasChanges());
    EXPECT_EQ(4u, editable.GetType());
    EXPECT_EQ(3u, editable.GetLineEndPointSymbol());
    EXPECT_EQ(0.5, editable.GetCharacterWidth());

    // Assignment takes the seven geometry and style members only.
    KV_Annotation target(world.viewPoint.get());
    // After assignment the target has the width point x 2.0, the line width 2.5 and the colour. It
    // keeps its own line type 0 and its empty text.
    target = editable;
    EXPECT_EQ(2.0, target.GetWidthPoint().GetX());
    EXPECT_EQ(2.5, target.GetLineWidth());
    EXPECT_EQ(L"c", target.GetColor());
    EXPECT_EQ(0u, target.GetLineType());
    EXPECT_EQ(L"", target.GetText());
}

// A full merge fills every member and marks an update, not a change. In the partial JSON
// width_point is missing. The origin read before it is kept, but height_point and type after it
// stay at their defaults.
TEST(KV_AnnotationTest, MergeNeedsTheFourPointsBeforeTheRest)
{
    ViewPointWorld world;
    const wchar_t* const full =
        LR"({"normal":{"z":1},"origin":{"x":1},"width_point":{"x":2},"height_point":{"y":3},"type":4,
            "line_width":2.5,"color":"ff0000ff","line_type":1,"line_startpoint_symbol":2,"line_endpoint_symbol":3,
            "char_width":0.5,"text":"note","extended_data":"ext"})";
    KV_Annotation annotation(world.viewPoint.get());
    annotation.Merge(Parse(full), false);
    ExpectPoint({1, 0, 0}, annotation.GetOrigin());
    ExpectPoint({0, 3, 0}, annotation.GetHeightPoint());
    EXPECT_EQ(4u, annotation.GetType());
    EXPECT_EQ(2.5, annotation.GetLineWidth());
    EXPECT_EQ(L"ff0000ff", annotation.GetColor());
    EXPECT_EQ(2u, annotation.GetLineStartPointSymbol());
    EXPECT_EQ(0.5, annotation.GetCharacterWidth());
    EXPECT_EQ(L"note", annotation.GetText());
    EXPECT_EQ(L"ext", annotation.GetExtendedData());
    EXPECT_TRUE(annotation.HasUpdates());
    EXPECT_FALSE(annotation.HasChanges());

    KV_Annotation partial(world.viewPoint.get());
    partial.Merge(Parse(LR"({"normal":{"z":1},"origin":{"x":1},"height_point":{"y":3},"type":4})"), false);
    EXPECT_EQ(1.0, partial.GetOrigin().GetX()) << "points before the missing one stay merged";
    EXPECT_EQ(0.0, partial.GetHeightPoint().GetY());
    EXPECT_EQ(0u, partial.GetType());

    // Ill-typed optional members are skipped; a local change wins unless forced.
    KV_Annotation local(world.viewPoint.get());
    // The local text change makes the unforced merge below keep "mine". It still takes the colour
    // "c" and skips the string line_width, which stays 1.0. The empty point objects count as
    // present.
    local.SetTextParameters(L"mine", 1.0);
    local.Merge(Parse(LR"({"normal":{},"origin":{},"width_point":{},"height_point":{},"type":-1,
                           "line_width":"wide","text":"theirs","color":"c"})"),
                false);
    EXPECT_EQ(L"mine", local.GetText());
    EXPECT_EQ(L"c", local.GetColor());
    EXPECT_EQ(1.0, local.GetLineWidth());
    // Forced, the server text replaces the local one.
    local.Merge(Parse(LR"({"normal":{},"origin":{},"width_point":{},"height_point":{},"text":"theirs"})"), true);
    EXPECT_EQ(L"theirs", local.GetText());

    KV_Annotation untouched(world.viewPoint.get());
    // A JSON array is not an object, so the merge changes nothing and marks no update.
    untouched.Merge(Parse(L"[1]"), false);
    EXPECT_FALSE(untouched.HasUpdates());
}

// The written order puts origin before normal and height_point before width_point, followed by the
// style members. Text is written as UTF-8, and extended_data appears even when it is empty.
TEST(KV_AnnotationTest, WrittenFormListsEveryMemberInOrder)
{
    ViewPointWorld world;
    KV_Annotation annotation(world.viewPoint.get(), KV_3DPoint(0, 0, 1), KV_3DPoint(1, 2, 3), KV_3DPoint(4, 5, 6),
                             KV_3DPoint(7, 8, 9), 2, 0.5, L"ffff0000");
    annotation.SetTextParameters(L"\u00e9t\u00e9", 2.0);
    annotation.SetLineParameters(1, 2, 3);
    EXPECT_EQ("{\"origin\":{\"x\":1.0,\"y\":2.0,\"z\":3.0},\"normal\":{\"x\":0.0,\"y\":0.0,\"z\":1.0},"
              "\"height_point\":{\"x\":7.0,\"y\":8.0,\"z\":9.0},\"width_point\":{\"x\":4.0,\"y\":5.0,\"z\":6.0},"
              "\"type\":2,\"line_width\":0.5,\"color\":\"ffff0000\",\"line_type\":1,\"line_startpoint_symbol\":2,"
              "\"line_endpoint_symbol\":3,\"char_width\":2.0,\"text\":\"\xc3\xa9t\xc3\xa9\",\"extended_data\":\"\"}",
              Written(annotation));
}

// ConvertLines: each row is a polyline set and the normals it must produce.
struct ConvertCase
{
    const char* name;
    // Each pair is one line's start and end. normals holds one expected normal per line, in line
    // order.
    std::vector<std::pair<Vec, Vec>> lines;
    std::vector<Vec> normals;
};

// Lines that share an end point form a run whose segments share one normal. In the bent run, +x
// followed by +y gives (0,0,-1) for all three lines. Reversing the second segment to -y flips it
// to (0,0,1). A lone or collinear +x segment gets (0,1,0), and a +z segment leaving the plane gets
// (1,0,0).
const ConvertCase CONVERT_CASES[] = {
    {"a bent run: the first segment takes the plane of the second",
     {{{0, 0, 0}, {1, 0, 0}}, {{1, 0, 0}, {1, 1, 0}}, {{1, 1, 0}, {0, 1, 0}}},
     {{0, 0, -1}, {0, 0, -1}, {0, 0, -1}}},
    {"two runs of one segment each",
     {{{0, 0, 0}, {1, 0, 0}}, {{5, 5, 5}, {6, 5, 5}}},
     {{0, 1, 0}, {0, 1, 0}}},
    {"a collinear run finds no plane",
     {{{0, 0, 0}, {1, 0, 0}}, {{1, 0, 0}, {2, 0, 0}}},
     {{0, 1, 0}, {0, 1, 0}}},
    {"a segment parallel to its predecessor takes the run's plane",
     {{{0, 0, 0}, {1, 0, 0}}, {{1, 0, 0}, {1, 1, 0}}, {{1, 1, 0}, {1, 2, 0}}},
     {{0, 0, -1}, {0, 0, -1}, {0, 0, -1}}},
    {"a segment leaving the plane opens a run of its own",
     {{{0, 0, 0}, {1, 0, 0}}, {{1, 0, 0}, {1, 1, 0}}, {{1, 1, 0}, {1, 1, 1}}},
     {{0, 0, -1}, {0, 0, -1}, {1, 0, 0}}},
    {"a reversed segment still continues the run",
     {{{0, 0, 0}, {1, 0, 0}}, {{1, 1, 0}, {1, 0, 0}}},
     {{0, 0, 1}, {0, 0, 1}}},
    {"no lines", {}, {}},
};

// Each case runs in a fresh world. Every line becomes one annotation of type 1, with origin and
// height point at the line's start, width point at its end, line width -3.0 and the colour shown.
// The lines themselves are kept.
TEST(KV_AnnotationTest, ConvertLinesSharesTheNormalOfEachRun)
{
    for (const ConvertCase& c : CONVERT_CASES)
    {
        SCOPED_TRACE(c.name);
        ViewPointWorld world;
        LinesViewPoint& viewPoint = *world.viewPoint;
        for (const auto& line : c.lines)
            viewPoint.CreateLine(P(line.first), P(line.second));
        // CreateLine marks the viewpoint. Clearing the mark here lets the final checks show that
        // ConvertLines leaves none.
        viewPoint.ResetChangedFlag();

        viewPoint.ConvertLines();

        ASSERT_EQ(c.normals.size(), viewPoint.GetNumberOfAnnotations());
        EXPECT_EQ(c.lines.size(), viewPoint.GetNumberOfLines());
        for (unsigned i = 0; i < c.normals.size(); ++i)
        {
            const KV_Annotation* annotation = viewPoint.GetAnnotationByIndex(i);
            ExpectPoint(c.normals[i], annotation->GetNormal(), "annotation " + std::to_string(i));
            ExpectPoint(c.lines[i].first, annotation->GetOrigin());
            ExpectPoint(c.lines[i].second, annotation->GetWidthPoint());
            ExpectPoint(c.lines[i].first, annotation->GetHeightPoint());
            EXPECT_EQ(1u, annotation->GetType());
            EXPECT_EQ(-3.0, annotation->GetLineWidth());
            EXPECT_EQ(L"ffff0000", annotation->GetColor());
        }
        EXPECT_FALSE(viewPoint.HasChanges());
        EXPECT_FALSE(viewPoint.HasUpdates());
    }
}

// With MaxNumberOfAnnotations already present, the line's annotation is still appended as one
// more. The changed and updated marks of the existing annotations are cleared. Here those are a
// local extended-data edit on the first and a server merge on the second, and the edited value
// stays.
TEST(KV_AnnotationTest, ConvertLinesAppendsBeyondTheLimitAndClearsEveryMark)
{
    ViewPointWorld world;
    LinesViewPoint& viewPoint = *world.viewPoint;
    for (unsigned i = 0; i < KV_ViewPoint::MaxNumberOfAnnotations; ++i)
        viewPoint.CreateAnnotation();
    viewPoint.GetAnnotationByIndex(0)->SetExtendedData(L"local");
    viewPoint.GetAnnotationByIndex(1)->Merge(
        Parse(LR"({"normal":{},"origin":{},"width_point":{},"height_point":{},"text":"server"})"), false);
    viewPoint.CreateLine(KV_3DPoint(0, 0, 0), KV_3DPoint(1, 0, 0));

    viewPoint.ConvertLines();

    EXPECT_EQ(KV_ViewPoint::MaxNumberOfAnnotations + 1, viewPoint.GetNumberOfAnnotations());
    EXPECT_EQ(L"local", viewPoint.GetAnnotationByIndex(0)->GetExtendedData());
    for (unsigned i = 0; i < 2; ++i)
    {
        EXPECT_FALSE(viewPoint.GetAnnotationByIndex(i)->HasChanges());
        EXPECT_FALSE(viewPoint.GetAnnotationByIndex(i)->HasUpdates());
    }
    ExpectPoint({0, 1, 0}, viewPoint.GetAnnotationByIndex(KV_ViewPoint::MaxNumberOfAnnotations)->GetNormal());
}

// Without the edit right, the bent run throws OperationDenied once its normal has to be shared.
// One annotation is left, with its normal still at (0,0,1).
TEST(KV_AnnotationTest, ConvertLinesStopsWhenANormalCannotBeShared)
{
    ViewPointWorld denied(false);
    LinesViewPoint& viewPoint = *denied.viewPoint;
    viewPoint.AddLine(KV_3DPoint(0, 0, 0), KV_3DPoint(1, 0, 0));
    viewPoint.AddLine(KV_3DPoint(1, 0, 0), KV_3DPoint(1, 1, 0));
    viewPoint.AddLine(KV_3DPoint(1, 1, 0), KV_3DPoint(0, 1, 0));

    ExpectCode(
        KV_ErrorCode::OperationDenied, [&] { viewPoint.ConvertLines(); }, ERROR_MSG_OperationDenied);
    ASSERT_EQ(1u, viewPoint.GetNumberOfAnnotations());
    ExpectPoint({0, 0, 1}, viewPoint.GetAnnotationByIndex(0)->GetNormal());

    // Runs that need no sharing convert without the right.
    LinesViewPoint& again = viewPoint;
    // DeleteDrawingElements removes both the lines and the annotation left by the failed
    // conversion, which is why two annotations are expected below rather than three.
    again.DeleteDrawingElements();
    again.AddLine(KV_3DPoint(0, 0, 0), KV_3DPoint(1, 0, 0));
    again.AddLine(KV_3DPoint(5, 5, 5), KV_3DPoint(6, 5, 5));
    again.ConvertLines();
    EXPECT_EQ(2u, again.GetNumberOfAnnotations());
}

} // namespace

} // namespace test_KV_Annotation
