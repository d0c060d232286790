/*
 * Tests KV_Line's direction-sensitive connection check, its field-by-field JSON merge, its change
 * and update marks and its copy semantics, then drives the viewpoint's four element lists through
 * one table of callbacks. Each row of a table test gets a fresh line or a fresh ViewPointWorld, so
 * marks, counts and rights from one row never carry into the next. TestOwner records what an owner
 * would be told, Parse turns wide JSON text into the merge input, and ExpectCode checks both the
 * thrown error code and its message.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "support/ParseJson.h"
#include "support/TestOwner.h"
#include "IssueTestSupport.h"
#include "JsonHelper.h"
#include "KV_Annotation.h"
#include "KV_ClippingPlane.h"
#include "KV_Dimension.h"
#include "KV_Line.h"
#include "KV_ViewPoint.h"

namespace test_KV_Line {

using namespace Korvalith_internal;
using issue_test::ExpectCode;

namespace {

using Owner = test_support::TestOwner;
using test_support::Parse;

using ViewPointWorld = issue_test::ViewPointWorld<>;

// Expected values come first, so gtest's failure text labels them as expected; EXPECT_DOUBLE_EQ
// allows a few units in the last place rather than exact equality.
void ExpectPoint(const KV_3DPoint& point, double x, double y, double z)
{
    EXPECT_DOUBLE_EQ(x, point.GetX());
    EXPECT_DOUBLE_EQ(y, point.GetY());
    EXPECT_DOUBLE_EQ(z, point.GetZ());
}

TEST(KV_LineTest, ConnectionLooksOnlyAtThisLinesEnd)
{
    const KV_Line a(KV_3DPoint(0, 0, 0), KV_3DPoint(1, 0, 0));
    const KV_Line b(KV_3DPoint(1, 0, 0), KV_3DPoint(1, 1, 0));
    // c ends 1e-6 away from a's end and still counts as connected, while far starts 1e-5 away and
    // does not, so the tolerance lies between those two distances.
    const KV_Line c(KV_3DPoint(2, 0, 0), KV_3DPoint(1, 0, 0.000001));
    const KV_Line far(KV_3DPoint(1.00001, 0, 0), KV_3DPoint(3, 0, 0));
    struct Case
    {
        const KV_Line* from;
        const KV_Line* to;
        bool connected;
    } cases[] = {
        {&a, &b, true},    // end meets start
        {&a, &c, true},    // end meets end within the tolerance
        {&b, &a, false},   // b's start meets a, but only the end counts
        {&a, &far, false}, // 1e-5 apart is not within the tolerance
    };
    // Only from's end point is tested, against both ends of to: a→b matches b's start, a→c matches
    // c's end, and b→a fails because b's end (1,1,0) touches neither end of a.
    for (const Case& row : cases)
        EXPECT_EQ(row.connected, row.from->IsConnected(row.to));
}

TEST(KV_LineTest, MergeStopsAtTheFirstMissingOrIllTypedPoint)
{
    struct Case
    {
        const wchar_t* json;
        double startX;
        double endX;
    } cases[] = {
        {LR"({"start_point":{"x":1},"end_point":{"x":2}})", 1, 2},
        {LR"({"start_point":{"x":1}})", 1, 9},
        {LR"({"start_point":{"x":1},"end_point":[2]})", 1, 9},
        {LR"({"end_point":{"x":2}})", 8, 9},
        {LR"([{"start_point":{"x":1}}])", 8, 9},
    };
    for (const Case& c : cases)
    {
        // A fresh 8→9 line per row means an expected 8 or 9 is proof the merge left that point
        // alone.
        KV_Line line(KV_3DPoint(8, 0, 0), KV_3DPoint(9, 0, 0));
        // The merge stops at the first bad field and keeps what came before it. Row 2 sets start
        // to 1 and keeps end at 9. Row 3 does the same because end_point is an array. Row 4 leaves
        // both points untouched although end_point is valid, because start_point is missing. A
        // top-level array changes nothing.
        line.Merge(Parse(c.json), false);
        EXPECT_EQ(c.startX, line.GetStartPoint().GetX()) << c.json;
        EXPECT_EQ(c.endX, line.GetEndPoint().GetX()) << c.json;
    }
}

TEST(KV_LineTest, ChangesMarkTheLineButNotItsOwner)
{
    Owner owner;
    KV_Line line(&owner, KV_3DPoint(0, 0, 0), KV_3DPoint(1, 0, 0));
    EXPECT_FALSE(line.HasChanges());

    // Setting the points the line already has is no change.
    line.Set(KV_3DPoint(0, 0, 0), KV_3DPoint(1, 0, 0));
    EXPECT_FALSE(line.HasChanges());

    line.Set(KV_3DPoint(0, 0, 0), KV_3DPoint(2, 0, 0));
    EXPECT_TRUE(line.HasChanges());
    // A local Set marks changes only; updates are kept for merged data.
    EXPECT_FALSE(line.HasUpdates());

    // In an unforced merge the untouched start.y takes the incoming 5, but the locally changed
    // end.x keeps 2; the merge still marks the line as updated.
    line.Merge(Parse(LR"({"start_point":{"y":5},"end_point":{"x":7}})"), false);
    EXPECT_EQ(5.0, line.GetStartPoint().GetY());
    EXPECT_EQ(2.0, line.GetEndPoint().GetX()) << "a local change wins over an unforced merge";
    EXPECT_TRUE(line.HasUpdates());

    // Passing true forces the merge, so the incoming 7 replaces the local end.x this time.
    line.Merge(Parse(LR"({"start_point":{"z":4},"end_point":{"x":7}})"), true);
    EXPECT_EQ(7.0, line.GetEndPoint().GetX());
    // Neither Set nor Merge reached the owner: both counters are still zero after four marked
    // edits.
    EXPECT_EQ(0, owner.changes + owner.updates);
}

TEST(KV_LineTest, CopiesAreIndependent)
{
    // The source lives on the heap and is destroyed before the copy is read, so a copy that shared
    // the source's storage would read freed memory.
    auto source = std::make_unique<KV_Line>(KV_3DPoint(1, 2, 3), KV_3DPoint(4, 5, 6));
    KV_Line copy(*source);
    source.reset();
    ExpectPoint(copy.GetStartPoint(), 1, 2, 3);
    copy.Set(KV_3DPoint(0, 0, 0), KV_3DPoint(4, 5, 6));
    // The change mark belongs to the copy alone, because the Set happened after the copy was
    // taken.
    EXPECT_TRUE(copy.HasChanges());

    KV_Line other(KV_3DPoint(7, 7, 7), KV_3DPoint(8, 8, 8));
    other = copy;
    ExpectPoint(other.GetStartPoint(), 0, 0, 0);
    // Editing the assigned-to line leaves the line it was assigned from at (0,0,0).
    other.Set(KV_3DPoint(1, 1, 1), KV_3DPoint(1, 1, 1));
    ExpectPoint(copy.GetStartPoint(), 0, 0, 0);
}

TEST(KV_LineTest, ViewPointHandsOutCopies)
{
    ViewPointWorld world;
    KV_ViewPoint& viewPoint = *world.viewPoint;
    viewPoint.CreateLine(KV_3DPoint(0, 0, 0), KV_3DPoint(1, 0, 0));
    // Clearing the mark that CreateLine set lets the next checks see whether an edit to the copy
    // reaches the viewpoint.
    viewPoint.ResetChangedFlag();

    // GetLineByIndex returns a KV_Line by value, so the edit below changes only this local object.
    KV_Line copy = viewPoint.GetLineByIndex(0);
    copy.Set(KV_3DPoint(5, 5, 5), KV_3DPoint(6, 6, 6));
    ExpectPoint(viewPoint.GetLineByIndex(0).GetStartPoint(), 0, 0, 0);
    EXPECT_FALSE(viewPoint.HasChanges());
    // With one line, index 1 is already outside the list.
    ExpectCode(
        KV_ErrorCode::OutOfRange, [&] { viewPoint.GetLineByIndex(1); }, L"Index out of range");
}

// What the viewpoint's four element lists have in common, one row per list.
struct ElementList
{
    // Used with SCOPED_TRACE, so a failure names the list it came from.
    const char* name;
    // The count that creation can reach; one more create throws limitCode with limitText.
    unsigned limit;
    KV_ErrorCode limitCode;
    const wchar_t* limitText;
    // The count after the refused create. Lines are cleared to 0 (their message says so), while
    // the other lists keep their limit.
    unsigned countAfterLimit;
    // The callbacks let every table test run the same steps against each list's own Create, Remove
    // and count methods.
    std::function<void(KV_ViewPoint&)> create;
    std::function<void(KV_ViewPoint&, unsigned)> remove;
    std::function<unsigned(KV_ViewPoint&)> count;
};

// The clipping-plane row passes explicit points; the other rows use the defaults of their Create
// calls.
const ElementList ELEMENT_LISTS[] = {
    {"lines", 500, KV_ErrorCode::TooManyLines,
     L"The viewpoint already contains the allowed number of lines (500), collection cleared.", 0,
     [](KV_ViewPoint& v) { v.CreateLine(); }, [](KV_ViewPoint& v, unsigned i) { v.RemoveLineByIndex(i); },
     [](KV_ViewPoint& v) { return v.GetNumberOfLines(); }},
    {"clipping planes", 10, KV_ErrorCode::TooManyClippingPlanes,
     L"The viewpoint already contains the allowed number of clipping planes (10)", 10,
     [](KV_ViewPoint& v) { v.CreateClippingPlane(KV_3DPoint(0, 0, 1), KV_3DPoint(0, 0, 0)); },
     [](KV_ViewPoint& v, unsigned i) { v.RemoveClippingPlaneByIndex(i); },
     [](KV_ViewPoint& v) { return v.GetNumberOfClippingPlanes(); }},
    {"annotations", 10000, KV_ErrorCode::TooManyAnnotations,
     L"The viewpoint already contains the allowed number of annotations (10000)", 10000,
     [](KV_ViewPoint& v) { v.CreateAnnotation(); }, [](KV_ViewPoint& v, unsigned i) { v.RemoveAnnotationByIndex(i); },
     [](KV_ViewPoint& v) { return v.GetNumberOfAnnotations(); }},
    {"dimensions", 10000, KV_ErrorCode::TooManyDimensions,
     L"The viewpoint already contains the allowed number of dimensions (10000)", 10000,
     [](KV_ViewPoint& v) { v.CreateDimension(); }, [](KV_ViewPoint& v, unsigned i) { v.RemoveDimensionByIndex(i); },
     [](KV_ViewPoint& v) { return v.GetNumberOfDimensions(); }},
};

TEST(KV_ViewPointGeometryTest, CreationStopsAtTheListsLimit)
{
    for (const ElementList& list : ELEMENT_LISTS)
    {
        SCOPED_TRACE(list.name);
        ViewPointWorld world;
        KV_ViewPoint& viewPoint = *world.viewPoint;
        // The list is filled to the limit exactly, so the next create is the first one over the
        // limit.
        for (unsigned i = 0; i < list.limit; ++i)
            list.create(viewPoint);
        EXPECT_EQ(list.limit, list.count(viewPoint));
        EXPECT_TRUE(viewPoint.HasChanges());

        // The refused create still leaves the list with countAfterLimit elements, so the lines
        // list ends empty, not at 500.
        ExpectCode(list.limitCode, [&] { list.create(viewPoint); }, list.limitText);
        EXPECT_EQ(list.countAfterLimit, list.count(viewPoint));
    }
}

TEST(KV_ViewPointGeometryTest, ListChangesNeedTheViewPointRight)
{
    for (const ElementList& list : ELEMENT_LISTS)
    {
        SCOPED_TRACE(list.name);
        {
            // Built with false, this world refuses both create and remove with OperationDenied,
            // and the refusal leaves the list empty and the viewpoint unmarked.
            ViewPointWorld denied(false);
            ExpectCode(
                KV_ErrorCode::OperationDenied, [&] { list.create(*denied.viewPoint); }, ERROR_MSG_OperationDenied);
            ExpectCode(
                KV_ErrorCode::OperationDenied, [&] { list.remove(*denied.viewPoint, 0); }, ERROR_MSG_OperationDenied);
            EXPECT_EQ(0u, list.count(*denied.viewPoint));
            EXPECT_FALSE(denied.viewPoint->HasChanges());
        }
        ViewPointWorld world;
        KV_ViewPoint& viewPoint = *world.viewPoint;
        // With rights but an empty list, removing index 0 is out of range rather than denied.
        ExpectCode(
            KV_ErrorCode::OutOfRange, [&] { list.remove(viewPoint, 0); }, L"Index out of range");
        list.create(viewPoint);
        // While the issue publishes, create and remove are refused with their own message, even
        // though the viewpoint may otherwise be edited.
        world.issue->SetPublishing(true);
        ExpectCode(
            KV_ErrorCode::OperationDenied, [&] { list.create(viewPoint); }, ERROR_MSG_PublishActive);
        ExpectCode(
            KV_ErrorCode::OperationDenied, [&] { list.remove(viewPoint, 0); }, ERROR_MSG_PublishActive);
        world.issue->SetPublishing(false);
        // The refused create added nothing and the refused remove took nothing, so the one element
        // made before publishing is still the only one.
        EXPECT_EQ(1u, list.count(viewPoint));
    }
}

TEST(KV_ViewPointGeometryTest, AddingAndRemovingMarkTheList)
{
    for (const ElementList& list : ELEMENT_LISTS)
    {
        SCOPED_TRACE(list.name);
        ViewPointWorld world;
        KV_ViewPoint& viewPoint = *world.viewPoint;
        for (int i = 0; i < 3; ++i)
            list.create(viewPoint);
        viewPoint.ResetChangedFlag();
        EXPECT_FALSE(viewPoint.HasChanges());

        // Removing the middle of three elements marks the viewpoint, and the list shrinks to 2.
        list.remove(viewPoint, 1);
        EXPECT_EQ(2u, list.count(viewPoint));
        EXPECT_TRUE(viewPoint.HasChanges());
        viewPoint.ResetChangedFlag();
        // Removing from the front until the list is empty counts as a change, not as an update.
        while (list.count(viewPoint) > 0)
            list.remove(viewPoint, 0);
        EXPECT_TRUE(viewPoint.HasChanges());
        EXPECT_FALSE(viewPoint.HasUpdates());
    }
}

TEST(KV_ViewPointGeometryTest, RemovalKeepsTheOrderAndClearingMarksNothing)
{
    ViewPointWorld world;
    KV_ViewPoint& viewPoint = *world.viewPoint;
    for (int i = 0; i < 3; ++i)
    {
        viewPoint.CreateLine(KV_3DPoint(i, 0, 0), KV_3DPoint(i, 1, 0));
        viewPoint.CreateAnnotation()->SetExtendedData(std::to_wstring(i));
    }
    viewPoint.RemoveLineByIndex(1);
    viewPoint.RemoveAnnotationByIndex(0);
    EXPECT_EQ(2.0, viewPoint.GetLineByIndex(1).GetStartPoint().GetX());
    EXPECT_EQ(L"1", viewPoint.GetAnnotationByIndex(0)->GetExtendedData());

    viewPoint.ResetChangedFlag();
    viewPoint.CreateClippingPlane();
    viewPoint.CreateDimension();
    viewPoint.ResetChangedFlag();
    // Together these two calls empty all four lists, yet the viewpoint stays unmarked. Clearing is
    // not a change, unlike the removals in the test before.
    viewPoint.DeleteDrawingElements();
    viewPoint.DiscardClippingPlanes();
    EXPECT_EQ(0u, viewPoint.GetNumberOfLines() + viewPoint.GetNumberOfAnnotations() +
                      viewPoint.GetNumberOfDimensions() + viewPoint.GetNumberOfClippingPlanes());
    EXPECT_FALSE(viewPoint.HasChanges());
}

TEST(KV_ViewPointGeometryTest, ElementMarksReachTheViewPoint)
{
    ViewPointWorld world;
    KV_ViewPoint& viewPoint = *world.viewPoint;
    viewPoint.CreateLine();
    KV_ClippingPlane* plane = viewPoint.CreateClippingPlane();
    KV_Annotation* annotation = viewPoint.CreateAnnotation();
    KV_Dimension* dimension = viewPoint.CreateDimension();
    viewPoint.ResetChangedFlag();

    // Each edit touches one element returned by a Create call; the viewpoint must see it through
    // the element's mark.
    const std::function<void()> edits[] = {
        [&] { plane->Set(KV_3DPoint(0, 0, 1), KV_3DPoint()); },
        [&] { annotation->SetTextParameters(L"note", 1.0); },
        [&] { dimension->SetExtendedData(L"x"); },
    };
    for (const auto& edit : edits)
    {
        edit();
        EXPECT_TRUE(viewPoint.HasChanges());
        // Resetting the viewpoint also clears the marks of its elements, as the check after it
        // shows for all three.
        viewPoint.ResetChangedFlag();
        EXPECT_FALSE(viewPoint.HasChanges());
        EXPECT_FALSE(plane->HasChanges() || annotation->HasChanges() || dimension->HasChanges());
    }

    // A merge from server JSON is an update: it marks the viewpoint updated but not changed, and
    // ResetUpdatedFlag clears that mark.
    annotation->Merge(Parse(LR"({"normal":{},"origin":{},"width_point":{},"height_point":{},"text":"server"})"),
                      false);
    EXPECT_TRUE(viewPoint.HasUpdates());
    EXPECT_FALSE(viewPoint.HasChanges());
    viewPoint.ResetUpdatedFlag();
    EXPECT_FALSE(viewPoint.HasUpdates());
}

TEST(KV_ViewPointGeometryTest, CopyOwnsEveryElementOfItsOwn)
{
    ViewPointWorld world;
    // A local viewpoint on the heap, so it can be destroyed before the copy is read.
    auto source = std::make_unique<KV_ViewPoint>(world.issue, L"", KV_InstantiationType::Local);
    source->CreateLine(KV_3DPoint(1, 2, 3), KV_3DPoint(4, 5, 6));
    source->CreateClippingPlane(KV_3DPoint(0, 0, 1), KV_3DPoint(0, 0, 2));
    KV_Annotation* annotation = source->CreateAnnotation(KV_3DPoint(0, 0, 1), KV_3DPoint(1, 1, 1),
                                                         KV_3DPoint(2, 1, 1), KV_3DPoint(1, 2, 1), 3, 0.5, L"ff00ff00");
    annotation->SetTextParameters(L"note", 2.0);
    annotation->SetLineParameters(1, 2, 3);
    KV_Dimension* dimension = source->CreateDimension();
    dimension->SetFirstPoint(KV_3DPoint(1, 0, 0), KV_3DPoint(0, 0, 1), KV_3DPoint(0, 1, 0), 4);
    dimension->SetExtendedData(L"data");

    // The source is destroyed right after the copy is taken, so every element read below must
    // belong to the copy itself.
    auto copy = std::make_unique<KV_ViewPoint>(*source);
    source.reset();

    ASSERT_EQ(1u, copy->GetNumberOfLines());
    ExpectPoint(copy->GetLineByIndex(0).GetEndPoint(), 4, 5, 6);
    ASSERT_EQ(1u, copy->GetNumberOfClippingPlanes());
    ExpectPoint(copy->GetClippingPlaneByIndex(0)->GetLocation(), 0, 0, 2);
    const KV_Annotation* copied = copy->GetAnnotationByIndex(0);
    // The copied annotation points back at the new viewpoint, not at the destroyed source.
    EXPECT_EQ(copy.get(), copied->GetOwner());
    ExpectPoint(copied->GetWidthPoint(), 2, 1, 1);
    EXPECT_EQ(3u, copied->GetType());
    EXPECT_EQ(L"ff00ff00", copied->GetColor());
    EXPECT_EQ(L"note", copied->GetText());
    EXPECT_EQ(2u, copied->GetLineStartPointSymbol());
    const KV_Dimension* copiedDimension = copy->GetDimensionByIndex(0);
    EXPECT_EQ(4u, copiedDimension->GetFirstType());
    EXPECT_EQ(L"data", copiedDimension->GetExtendedData());
    EXPECT_TRUE(copy->HasChanges()) << "the lists' marks travel with the copy";

    // An element of the copy still accepts edits, and the new direction reads back.
    copy->GetClippingPlaneByIndex(0)->Set(KV_3DPoint(1, 0, 0), KV_3DPoint());
    ExpectPoint(copy->GetClippingPlaneByIndex(0)->GetDirection(), 1, 0, 0);
}

} // namespace

} // namespace test_KV_Line
