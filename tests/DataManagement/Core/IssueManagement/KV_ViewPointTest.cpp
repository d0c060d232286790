/*
 * Tests KV_ViewPoint on its own in an offline file project. ViewWorld gives one issue, and each
 * test makes its viewpoints through NewViewPoint as unique_ptr objects. The tables SETTER_CASES
 * and POINT_CASES list value setters and point or bitmap setters once. They are then reused to
 * check change tracking, the issue's create-viewpoint right and the publishing lock, so a setter
 * added to a table is covered by every one of those tests. Further tests cover GUID normalisation
 * at construction, copies, hint conversion, operation rights and the snapshot link.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>

#include "IssueTestSupport.h"
#include "KV_2DPoint.h"
#include "KV_3DPoint.h"
#include "KV_Component.h"
#include "KV_ErrorMessages.h"
#include "KV_SnapShot.h"
#include "KV_ViewPoint.h"

namespace test_KV_ViewPoint {

using namespace Korvalith_internal;
using issue_test::ExpectCode;

namespace {

// A file project with one issue; viewpoints are made by the tests and must be
// deleted before the world.
struct ViewWorld : issue_test::IssueWorld
{
    // The base is built with the static Mode before NewIssue runs, so the issue belongs to an
    // already-constructed offline file project.
    ViewWorld() : IssueWorld(Mode), issue(NewIssue()) {}

    // An empty GUID asks the constructor to generate one, and Local is the default instantiation
    // type. Callers get sole ownership and must drop the viewpoint before the world.
    std::unique_ptr<KV_ViewPoint> NewViewPoint(const std::wstring& guid = L"",
                                               KV_InstantiationType type = KV_InstantiationType::Local)
    {
        return std::make_unique<KV_ViewPoint>(issue, guid, type);
    }

    static constexpr KV_OperatingMode Mode = KV_OperatingMode::OfflineFile;
    issue_test::TestIssue* issue = nullptr;
};

// Accepts only the 36-character 8-4-4-4-12 layout with dashes at indexes 8, 13, 18 and 23 and
// lower-case hex elsewhere. For example, "0a1b2c3d-0000-4000-8000-00000000abcd" passes, but with
// "ABCD" at the end it fails at index 32.
bool IsLowerCaseGuid(const std::wstring& guid)
{
    if (guid.size() != 36)
        return false;
    for (std::size_t i = 0; i < guid.size(); ++i)
    {
        const wchar_t c = guid[i];
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? c != L'-' : !((c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f')))
            return false;
    }
    return true;
}

// EXPECT_DOUBLE_EQ tolerates a difference of a few units in the last place, so computed
// coordinates still compare equal.
void ExpectPoint(const KV_3DPoint& point, double x, double y, double z)
{
    EXPECT_DOUBLE_EQ(x, point.GetX());
    EXPECT_DOUBLE_EQ(y, point.GetY());
    EXPECT_DOUBLE_EQ(z, point.GetZ());
}

// One value-cell setter: applying the stored value marks nothing, applying
// another value marks a change and shows through the getter.
struct SetterCase
{
    // Labels the case in SCOPED_TRACE output so a failure shows which setter broke.
    const char* name;
    // Writes the value a fresh viewpoint already holds, for example 0, 0.0, false or empty text.
    // For the client, "   " collapses to empty text and so also matches.
    std::function<void(KV_ViewPoint&)> setStored;
    // Writes a value that differs from the fresh one, so it must either mark a change or be
    // refused.
    std::function<void(KV_ViewPoint&)> setOther;
    // Reports whether the getter returns the value written by setOther, which lets the rights
    // tests confirm that a refused write left nothing behind.
    std::function<bool(KV_ViewPoint&)> showsOther;
};

const SetterCase SETTER_CASES[] = {
    {"projection type", [](KV_ViewPoint& v) { v.SetProjectionType(0); },
     [](KV_ViewPoint& v) { v.SetProjectionType(2); }, [](KV_ViewPoint& v) { return v.GetProjectionType() == 2; }},
    {"view-to-world scale", [](KV_ViewPoint& v) { v.SetOrthogonalCameraViewToWorldScale(0.0); },
     [](KV_ViewPoint& v) { v.SetOrthogonalCameraViewToWorldScale(1.5); },
     [](KV_ViewPoint& v) { return v.GetOrthogonalCameraViewToWorldScale() == 1.5; }},
    {"field of view", [](KV_ViewPoint& v) { v.SetPerspectiveCameraFieldOfView(0.0); },
     [](KV_ViewPoint& v) { v.SetPerspectiveCameraFieldOfView(60.0); },
     [](KV_ViewPoint& v) { return v.GetPerspectiveCameraFieldOfView() == 60.0; }},
    {"client", [](KV_ViewPoint& v) { v.SetDrawingViewportClient(L"   "); },
     [](KV_ViewPoint& v) { v.SetDrawingViewportClient(L"ARCHICAD"); },
     [](KV_ViewPoint& v) { return v.GetDrawingViewportClient() == L"ARCHICAD"; }},
    {"view type", [](KV_ViewPoint& v) { v.SetDrawingViewportViewType(0); },
     [](KV_ViewPoint& v) { v.SetDrawingViewportViewType(4); },
     [](KV_ViewPoint& v) { return v.GetDrawingViewportViewType() == 4; }},
    {"view story", [](KV_ViewPoint& v) { v.SetDrawingViewportViewStory(0); },
     [](KV_ViewPoint& v) { v.SetDrawingViewportViewStory(-2); },
     [](KV_ViewPoint& v) { return v.GetDrawingViewportViewStory() == -2; }},
    {"view id 1", [](KV_ViewPoint& v) { v.SetDrawingViewportViewID1(0); },
     [](KV_ViewPoint& v) { v.SetDrawingViewportViewID1(11); },
     [](KV_ViewPoint& v) { return v.GetDrawingViewportViewID1() == 11; }},
    {"view id 2", [](KV_ViewPoint& v) { v.SetDrawingViewportViewID2(0); },
     [](KV_ViewPoint& v) { v.SetDrawingViewportViewID2(12); },
     [](KV_ViewPoint& v) { return v.GetDrawingViewportViewID2() == 12; }},
    {"hint", [](KV_ViewPoint& v) { v.SetViewSetupHint(KV_ViewSetupHint::OpeningsVisible, false); },
     [](KV_ViewPoint& v) { v.SetViewSetupHint(KV_ViewSetupHint::OpeningsVisible, true); },
     [](KV_ViewPoint& v) { return v.GetViewSetupHint(KV_ViewSetupHint::OpeningsVisible); }},
    {"extended data", [](KV_ViewPoint& v) { v.SetExtendedData(L""); },
     [](KV_ViewPoint& v) { v.SetExtendedData(L"{\"a\":1}"); },
     [](KV_ViewPoint& v) { return v.GetExtendedData() == L"{\"a\":1}"; }},
    {"BCF file name", [](KV_ViewPoint& v) { v.SetBcfFileName(L""); },
     [](KV_ViewPoint& v) { v.SetBcfFileName(L"viewpoint.bcfv"); },
     [](KV_ViewPoint& v) { return v.GetBcfFileName() == L"viewpoint.bcfv"; }},
};

// Point and bitmap setters never ask the viewpoint's rights.
struct PointCase
{
    const char* name;
    // Each point setter is expected to store its value and mark a change, even when the issue's
    // rights or publishing refuse value changes.
    std::function<void(KV_ViewPoint&)> set;
    // Checks one coordinate or property of what set wrote; the bitmap reference and issue location
    // cases also check their Has flags.
    std::function<bool(KV_ViewPoint&)> shows;
};

const PointCase POINT_CASES[] = {
    {"orthogonal direction", [](KV_ViewPoint& v) { v.SetOrthogonalCameraDirection(KV_3DPoint(0, 0, -1)); },
     [](KV_ViewPoint& v) { return v.GetOrthogonalCameraDirection().GetZ() == -1; }},
    {"orthogonal view point", [](KV_ViewPoint& v) { v.SetOrthogonalCameraViewPoint(KV_3DPoint(1, 2, 3)); },
     [](KV_ViewPoint& v) { return v.GetOrthogonalCameraViewPoint().GetY() == 2; }},
    {"perspective up vector", [](KV_ViewPoint& v) { v.SetPerspectiveCameraUpVector(KV_3DPoint(0, 1, 0)); },
     [](KV_ViewPoint& v) { return v.GetPerspectiveCameraUpVector().GetY() == 1; }},
    {"bitmap center", [](KV_ViewPoint& v) { v.SetBitmapCenterLocation(KV_3DPoint(5, 0, 0)); },
     [](KV_ViewPoint& v) { return v.GetBitmapCenterLocation().GetX() == 5; }},
    {"bitmap reference", [](KV_ViewPoint& v) { v.SetBitmapReference(L"text.png"); },
     [](KV_ViewPoint& v) { return v.HasBitmap() && v.GetBitmapReference() == L"text.png"; }},
    {"bitmap format", [](KV_ViewPoint& v) { v.SetBitmapFormat(L"JPG"); },
     [](KV_ViewPoint& v) { return v.GetBitmapFormat() == L"JPG"; }},
    {"bitmap height", [](KV_ViewPoint& v) { v.SetBitmapHeight(2.5); },
     [](KV_ViewPoint& v) { return v.GetBitmapHeight() == 2.5; }},
    {"viewport left top", [](KV_ViewPoint& v) { v.SetDrawingViewportViewLeftTop(KV_2DPoint(-4, 9)); },
     [](KV_ViewPoint& v) { return v.GetDrawingViewportViewLeftTop().GetY() == 9; }},
    {"issue location", [](KV_ViewPoint& v) { v.SetIssueLocation(KV_3DPoint(7, 7, 7)); },
     [](KV_ViewPoint& v) { return v.HasIssueLocation() && v.GetIssueLocation().GetX() == 7; }},
};

} // namespace

TEST(KV_ViewPoint, ConstructionNormalisesOrMakesTheGuidAndStartsClean)
{
    ViewWorld world;

    // A fresh viewpoint is expected to generate a lower-case GUID, start unimported, unpublished
    // and unchanged, and reach the world's issue and project.
    auto fresh = world.NewViewPoint();
    EXPECT_TRUE(IsLowerCaseGuid(fresh->GetGuid())) << fresh->GetGuid().c_str();
    EXPECT_FALSE(fresh->IsGuidImported());
    EXPECT_FALSE(fresh->IsPublished());
    EXPECT_FALSE(fresh->HasChanges());
    EXPECT_FALSE(fresh->HasUpdates());
    EXPECT_EQ(world.issue, fresh->GetIssue());
    EXPECT_EQ(world.project.get(), fresh->GetProject());
    // Two generated GUIDs must differ. The temporary viewpoint is destroyed at the end of this
    // statement.
    EXPECT_NE(fresh->GetGuid(), world.NewViewPoint()->GetGuid());

    // Surrounding blanks and the tab are trimmed and the hex is lower-cased. A GUID that was given
    // counts as imported and is not a change.
    auto given = world.NewViewPoint(L"  0A1B2C3D-0000-4000-8000-00000000ABCD \t");
    EXPECT_EQ(L"0a1b2c3d-0000-4000-8000-00000000abcd", given->GetGuid());
    EXPECT_TRUE(given->IsGuidImported());
    EXPECT_FALSE(given->HasChanges());
    EXPECT_FALSE(given->HasUpdates());

    // Only the Server instantiation type counts as already published; a viewpoint read from a BCF
    // file does not.
    auto server = world.NewViewPoint(L"", KV_InstantiationType::Server);
    EXPECT_TRUE(server->IsPublished());
    EXPECT_FALSE(world.NewViewPoint(L"", KV_InstantiationType::BcfFile)->IsPublished());

    // A long string and a short string both raise InvalidGuid, so neither length nor trimming
    // makes a non-GUID acceptable.
    ExpectCode(
        KV_ErrorCode::InvalidGuid, [&] { world.NewViewPoint(L"not a guid at all, but long enough to be checked"); },
        ERROR_MSG_InvalidGuid);
    ExpectCode(
        KV_ErrorCode::InvalidGuid, [&] { world.NewViewPoint(L"1234"); }, ERROR_MSG_InvalidGuid);
}

TEST(KV_ViewPoint, ValueSettersMarkOnlyRealChanges)
{
    ViewWorld world;
    // Each setter gets a fresh viewpoint, so no change flag carries over from the previous case.
    for (const SetterCase& test : SETTER_CASES)
    {
        SCOPED_TRACE(test.name);
        auto viewpoint = world.NewViewPoint();
        test.setStored(*viewpoint);
        EXPECT_FALSE(viewpoint->HasChanges());
        test.setOther(*viewpoint);
        EXPECT_TRUE(test.showsOther(*viewpoint));
        EXPECT_TRUE(viewpoint->HasChanges());
        // A local setter marks a change but never an update; updates are a separate flag.
        EXPECT_FALSE(viewpoint->HasUpdates());
        viewpoint->ResetChangedFlag();
        EXPECT_FALSE(viewpoint->HasChanges());
        // After the reset this writes the value already stored, so it is no change and must leave
        // the flag clear.
        test.setOther(*viewpoint);
        EXPECT_FALSE(viewpoint->HasChanges());
    }
}

TEST(KV_ViewPoint, NotANumberIsNeverStored)
{
    ViewWorld world;
    auto viewpoint = world.NewViewPoint();
    // NaN inputs are dropped: both values stay at 0.0 and the change flag stays clear.
    viewpoint->SetOrthogonalCameraViewToWorldScale(std::numeric_limits<double>::quiet_NaN());
    viewpoint->SetPerspectiveCameraFieldOfView(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(0.0, viewpoint->GetOrthogonalCameraViewToWorldScale());
    EXPECT_EQ(0.0, viewpoint->GetPerspectiveCameraFieldOfView());
    EXPECT_FALSE(viewpoint->HasChanges());
}

TEST(KV_ViewPoint, DrawingViewportTextsAreStoredWithSingleBlanks)
{
    ViewWorld world;
    auto viewpoint = world.NewViewPoint();
    // Leading and trailing blanks are trimmed and inner runs collapse to one space, giving "Ground
    // floor plan".
    viewpoint->SetDrawingViewportViewName(L"  Ground  floor   plan ");
    EXPECT_EQ(L"Ground floor plan", viewpoint->GetDrawingViewportViewName());
    viewpoint->ResetChangedFlag();
    // A tab, a newline and extra spaces collapse to the same stored text, so this write is no
    // change.
    viewpoint->SetDrawingViewportViewName(L"Ground\t floor\n plan  ");
    EXPECT_FALSE(viewpoint->HasChanges());
    // The client text is trimmed the same way, which is why "   " in SETTER_CASES matches the
    // empty default.
    viewpoint->SetDrawingViewportClient(L" ARCHICAD\t");
    EXPECT_EQ(L"ARCHICAD", viewpoint->GetDrawingViewportClient());
}

TEST(KV_ViewPoint, PointSettersStoreTheirPointAndMarkAChange)
{
    ViewWorld world;
    for (const PointCase& test : POINT_CASES)
    {
        SCOPED_TRACE(test.name);
        auto viewpoint = world.NewViewPoint();
        test.set(*viewpoint);
        EXPECT_TRUE(test.shows(*viewpoint));
        EXPECT_TRUE(viewpoint->HasChanges());
        viewpoint->ResetChangedFlag();
        EXPECT_FALSE(viewpoint->HasChanges());
    }
}

TEST(KV_ViewPoint, HintsRefuseUnknownValues)
{
    ViewWorld world;
    auto viewpoint = world.NewViewPoint();
    EXPECT_FALSE(viewpoint->GetViewSetupHint(KV_ViewSetupHint::SpaceBoundariesVisible));
    // The value 3 names no hint, and both the setter and the getter raise OutOfRange for it
    // without touching the change flag.
    const auto unknown = static_cast<KV_ViewSetupHint>(3);
    ExpectCode(
        KV_ErrorCode::OutOfRange, [&] { viewpoint->SetViewSetupHint(unknown, true); },
        L"viewSetupHint parameter does not translate to a valid subset");
    ExpectCode(KV_ErrorCode::OutOfRange, [&] { viewpoint->GetViewSetupHint(unknown); });
    EXPECT_FALSE(viewpoint->HasChanges());

    // Setting one hint leaves the others at false, so each hint is stored on its own.
    viewpoint->SetViewSetupHint(KV_ViewSetupHint::SpacesVisible, true);
    EXPECT_TRUE(viewpoint->GetViewSetupHint(KV_ViewSetupHint::SpacesVisible));
    EXPECT_FALSE(viewpoint->GetViewSetupHint(KV_ViewSetupHint::OpeningsVisible));

    const struct
    {
        unsigned in;
        KV_ViewSetupHint out;
    } conversions[] = {{0, KV_ViewSetupHint::SpacesVisible},
                       {1, KV_ViewSetupHint::SpaceBoundariesVisible},
                       {2, KV_ViewSetupHint::OpeningsVisible},
                       {3, KV_ViewSetupHint::SpacesVisible},
                       {4294967295u, KV_ViewSetupHint::SpacesVisible}};
    for (const auto& conversion : conversions)
    {
        EXPECT_EQ(conversion.out, KV_ViewPoint::Convert(conversion.in)) << conversion.in;
        EXPECT_EQ(conversion.out, KV_ViewPoint::Convert(static_cast<KV_ViewSetupHint>(conversion.in)));
    }
}

TEST(KV_ViewPoint, IssueLocationMustBeSetBeforeItIsRead)
{
    ViewWorld world;
    auto viewpoint = world.NewViewPoint();
    EXPECT_FALSE(viewpoint->HasIssueLocation());
    // Reading before any set raises NotSet with ERROR_MSG_IssueLocationNotSpecified rather than
    // returning a default point.
    ExpectCode(
        KV_ErrorCode::NotSet, [&] { viewpoint->GetIssueLocation(); }, ERROR_MSG_IssueLocationNotSpecified);

    // The origin equals the stored point, yet the location counts as set.
    viewpoint->SetIssueLocation(KV_3DPoint(0, 0, 0));
    EXPECT_TRUE(viewpoint->HasIssueLocation());
    ExpectPoint(viewpoint->GetIssueLocation(), 0, 0, 0);
}

TEST(KV_ViewPoint, WithoutTheIssuesRightOnlyPointsCanChange)
{
    ViewWorld world;
    // The right is withdrawn before the viewpoint is made, which matters because rights are taken
    // at construction.
    world.issue->Deny(KV_Operation::IssueCreateViewPoint);
    auto viewpoint = world.NewViewPoint();

    for (const SetterCase& test : SETTER_CASES)
    {
        SCOPED_TRACE(test.name);
        // Each differing value is refused with OperationDenied, and showsOther confirms that
        // nothing was stored.
        ExpectCode(
            KV_ErrorCode::OperationDenied, [&] { test.setOther(*viewpoint); }, ERROR_MSG_OperationDenied);
        EXPECT_FALSE(test.showsOther(*viewpoint));
        test.setStored(*viewpoint); // an equal value is no change and needs no right
    }
    EXPECT_FALSE(viewpoint->HasChanges());

    for (const PointCase& test : POINT_CASES)
    {
        SCOPED_TRACE(test.name);
        // Point and bitmap setters succeed on the same denied viewpoint.
        test.set(*viewpoint);
        EXPECT_TRUE(test.shows(*viewpoint));
    }
}

TEST(KV_ViewPoint, RightsAreTakenWhenTheViewpointIsMade)
{
    ViewWorld world;
    auto before = world.NewViewPoint();
    // Denying the right after construction does not affect this viewpoint, which still accepts a
    // new projection type.
    world.issue->Deny(KV_Operation::IssueCreateViewPoint);
    before->SetProjectionType(1);
    EXPECT_EQ(1u, before->GetProjectionType());
}

TEST(KV_ViewPoint, PublishingIssueRefusesValueChangesButNotPoints)
{
    ViewWorld world;
    auto viewpoint = world.NewViewPoint();
    // While the issue publishes, every value setter fails with ERROR_MSG_PublishActive. Point
    // setters still work, and edits resume once publishing is switched off.
    world.issue->SetPublishing(true);
    for (const SetterCase& test : SETTER_CASES)
    {
        SCOPED_TRACE(test.name);
        ExpectCode(
            KV_ErrorCode::OperationDenied, [&] { test.setOther(*viewpoint); }, ERROR_MSG_PublishActive);
    }
    viewpoint->SetOrthogonalCameraDirection(KV_3DPoint(1, 0, 0));
    ExpectPoint(viewpoint->GetOrthogonalCameraDirection(), 1, 0, 0);

    world.issue->SetPublishing(false);
    viewpoint->SetProjectionType(3);
    EXPECT_EQ(3u, viewpoint->GetProjectionType());
}

TEST(KV_ViewPoint, PartOperationsAreCheckedAsViewpointEdits)
{
    ViewWorld world;
    auto allowed = world.NewViewPoint();
    world.issue->Deny(KV_Operation::IssueCreateViewPoint);
    auto denied = world.NewViewPoint();

    // Each of these operations is allowed or denied together with the viewpoint's create right,
    // using ERROR_MSG_OperationDenied.
    const KV_Operation asViewpoint[] = {KV_Operation::ViewPointEdit,   KV_Operation::Point2DEdit,
                                        KV_Operation::Point3DEdit,     KV_Operation::ViewPointReserved430,
                                        KV_Operation::ClippingPlaneEdit, KV_Operation::AnnotationEdit,
                                        KV_Operation::DimensionEdit};
    for (KV_Operation operation : asViewpoint)
    {
        SCOPED_TRACE(static_cast<int>(operation));
        EXPECT_NO_THROW(allowed->TryOperationAllowed(operation));
        ExpectCode(
            KV_ErrorCode::OperationDenied, [&] { denied->TryOperationAllowed(operation); }, ERROR_MSG_OperationDenied);
    }
    // File references and snapshots are not viewpoint edits.
    ExpectCode(KV_ErrorCode::OperationDenied, [&] { allowed->TryOperationAllowed(KV_Operation::FileReferenceEdit); });
    ExpectCode(KV_ErrorCode::OperationDenied, [&] { allowed->TryOperationAllowed(KV_Operation::SnapShotEdit); });
    // The modification stamp passes even on the denied viewpoint, while file reference and
    // snapshot edits are refused even on the allowed one.
    EXPECT_NO_THROW(denied->TryOperationAllowed(KV_Operation::ModificationStamp));
}

TEST(KV_ViewPoint, CopyIsIndependentOfItsSource)
{
    ViewWorld world;
    auto source = world.NewViewPoint(L"0a1b2c3d-0000-4000-8000-00000000abcd");
    source->SetProjectionType(1);
    source->SetOrthogonalCameraViewPoint(KV_3DPoint(1, 2, 3));
    source->SetOrthogonalCameraDirection(KV_3DPoint(0, 0, -1));
    source->SetPerspectiveCameraFieldOfView(45.0);
    source->SetDrawingViewportViewName(L"Level 1");
    source->SetDrawingViewportViewRightBottom(KV_2DPoint(10, -10));
    source->SetViewSetupHint(KV_ViewSetupHint::SpaceBoundariesVisible, true);
    source->SetIssueLocation(KV_3DPoint(4, 5, 6));
    source->SetExtendedData(L"x");
    source->SetBitmapReference(L"text.png");
    source->SetBitmapHeight(2.5);
    // The GlobalIds are created in descending order, and the copy is expected to iterate them
    // ascending, starting at "1xxx...".
    for (const wchar_t* id : {L"3zzzzzzzzzzzzzzzzzzzzz", L"2yyyyyyyyyyyyyyyyyyyyy", L"1xxxxxxxxxxxxxxxxxxxxx"})
        source->CreateComponent(id, L"FF0000", true, true);
    source->ResetChangedFlag();

    // The copy gets a newly generated GUID yet reports it as imported, is Local and unpublished,
    // and keeps the source's issue.
    auto copy = std::make_unique<KV_ViewPoint>(*source);
    EXPECT_TRUE(IsLowerCaseGuid(copy->GetGuid()));
    EXPECT_NE(source->GetGuid(), copy->GetGuid());
    EXPECT_TRUE(copy->IsGuidImported());
    EXPECT_FALSE(copy->IsPublished());
    EXPECT_EQ(KV_InstantiationType::Local, copy->GetInstantiationType());
    EXPECT_EQ(world.issue, copy->GetIssue());

    // A change of the source does not show in the copy, nor the reverse.
    source->SetProjectionType(2);
    EXPECT_FALSE(copy->HasChanges());
    // The source is destroyed before the copy is read, so every check below proves the copy holds
    // its own data rather than references into the source.
    source.reset();

    EXPECT_EQ(1u, copy->GetProjectionType());
    ExpectPoint(copy->GetOrthogonalCameraViewPoint(), 1, 2, 3);
    ExpectPoint(copy->GetOrthogonalCameraDirection(), 0, 0, -1);
    EXPECT_EQ(45.0, copy->GetPerspectiveCameraFieldOfView());
    EXPECT_EQ(L"Level 1", copy->GetDrawingViewportViewName());
    EXPECT_EQ(-10.0, copy->GetDrawingViewportViewRightBottom().GetY());
    EXPECT_TRUE(copy->GetViewSetupHint(KV_ViewSetupHint::SpaceBoundariesVisible));
    ExpectPoint(copy->GetIssueLocation(), 4, 5, 6);
    EXPECT_EQ(L"x", copy->GetExtendedData());
    EXPECT_EQ(L"text.png", copy->GetBitmapReference());
    EXPECT_EQ(2.5, copy->GetBitmapHeight());
    ASSERT_EQ(3u, copy->GetNumberOfComponents());
    copy->MoveComponentIteratorToFirst();
    EXPECT_EQ(L"1xxxxxxxxxxxxxxxxxxxxx", copy->GetComponent()->GetIfcGlobalId());
    ASSERT_TRUE(copy->MoveComponentIteratorToNext());
    EXPECT_EQ(L"2yyyyyyyyyyyyyyyyyyyyy", copy->GetComponent()->GetIfcGlobalId());
    EXPECT_EQ(L"FF0000", copy->GetComponent()->GetColor());
    // All three components were created with the colour "FF0000", so all three count as coloured.
    EXPECT_EQ(3, copy->GetNumberOfColoredComponents());

    // The copy tracks its own cells and points after the source is gone.
    EXPECT_FALSE(copy->HasChanges());
    copy->SetProjectionType(3);
    EXPECT_TRUE(copy->HasChanges());
    copy->ResetChangedFlag();
    // Point and hint changes on the copy mark its own flag, and ResetChangedFlag clears them
    // together with the cell change.
    copy->SetOrthogonalCameraUpVector(KV_3DPoint(0, 1, 0));
    copy->SetViewSetupHint(KV_ViewSetupHint::OpeningsVisible, true);
    EXPECT_TRUE(copy->HasChanges());
    copy->ResetChangedFlag();
    EXPECT_FALSE(copy->HasChanges());
    EXPECT_EQ(3u, copy->GetProjectionType());
}

TEST(KV_ViewPoint, DiscardCollectionsLeavesCellsAndMarks)
{
    ViewWorld world;
    auto viewpoint = world.NewViewPoint();
    viewpoint->SetProjectionType(2);
    viewpoint->ResetChangedFlag();
    // Discarding the collections empties the components but keeps cell values such as the
    // projection type and leaves the change flag clear.
    viewpoint->DiscardCollections();
    EXPECT_FALSE(viewpoint->HasChanges());
    EXPECT_EQ(2u, viewpoint->GetProjectionType());
    EXPECT_EQ(0u, viewpoint->GetNumberOfComponents());
}

TEST(KV_ViewPoint, SnapshotIsTheIssuesAndCountsAsAChange)
{
    ViewWorld world;
    auto loose = world.NewViewPoint();
    EXPECT_FALSE(loose->HasSnapShot());
    // A viewpoint made directly has no snapshot, and reading it raises NotSet with the text
    // "SnapShot not set".
    ExpectCode(
        KV_ErrorCode::NotSet, [&] { loose->GetSnapShot(); }, L"SnapShot not set");

    // A viewpoint created through the issue gets a snapshot carrying its own GUID, and the
    // issue-level reset clears both flags.
    KV_ViewPoint* viewpoint = world.issue->CreateViewPoint();
    ASSERT_TRUE(viewpoint->HasSnapShot());
    KV_SnapShot* snapshot = viewpoint->GetSnapShot();
    EXPECT_EQ(viewpoint->GetGuid(), snapshot->GetViewPointGuid());
    world.issue->ResetChangedFlag();
    EXPECT_FALSE(viewpoint->HasChanges());

    snapshot->MarkChanged(true);
    EXPECT_TRUE(viewpoint->HasChanges());
    // The viewpoint's reset does not clear the snapshot's flag, so the viewpoint still reports a
    // change through its snapshot.
    viewpoint->ResetChangedFlag();
    EXPECT_TRUE(snapshot->HasChanges());
    EXPECT_TRUE(viewpoint->HasChanges());

    // Marking the viewpoint as default is expected to write its GUID into the issue's default
    // viewpoint GUID.
    viewpoint->MarkAsDefaultViewPoint();
    EXPECT_EQ(viewpoint->GetGuid(), world.issue->GetDefaultViewPointGuid());
}

} // namespace test_KV_ViewPoint
