/*
 * Holds one issue viewpoint: its cameras, bitmap placement, drawing viewport, view hints, issue
 * location and extended data. Each value cell and each point is registered with the base, so edits
 * are checked against ViewPointEdit and their change and update marks are tracked. Every getter
 * calls LoadBasicData before it reads, which is why most getters are not const. The snapshot is
 * not held here: it is looked up through the issue by the current GUID. The copy constructor makes
 * a local viewpoint with a fresh GUID that takes over the source's values, flags, components and
 * geometry.
 */
#include "KV_ViewPoint.h"

#include "Conversions.h"
#include "KV_ErrorMessages.h"
#include "KV_Exception.h"
#include "KV_Helper.h"
#include "KV_Issue.h"
#include "KV_SnapShot.h"

namespace Korvalith_internal {

namespace {

// Doubles are stored only when strictly less or greater: a NaN never is.
void SetDouble(KV_Value<double>& cell, double value)
{
    const double stored = cell.GetValue();
    // An equal value returns before Set, so no change is marked. For example, stored 2.0 and value
    // 2.0 are neither less nor greater, so the cell is left as it is.
    if (!(value < stored || value > stored))
        return;
    cell.Set(value);
}

} // namespace

// Cells are first built with neutral values. They are bound to this object's rights and change
// tracking only in RegisterCellsAndPoints below.
KV_ViewPoint::KV_ViewPoint(KV_Issue* issue, const std::wstring& guid, KV_InstantiationType type, bool imported)
    : KV_ControllableData(issue),
      m_issue(issue),
      m_instantiationType(type),
      m_guid(this, L""),
      m_bcfFileName(this, L""),
      m_projectionType(this, 0u),
      m_orthogonalCameraViewToWorldScale(this, 0.0),
      m_perspectiveCameraFieldOfView(this, 0.0),
      m_bitmapSize(this, 0u),
      m_drawingViewportClient(this, L""),
      m_drawingViewportViewName(this, L""),
      m_drawingViewportViewType(this, 0u),
      m_drawingViewportViewStory(this, 0),
      m_drawingViewportViewID1(this, 0u),
      m_drawingViewportViewID2(this, 0u),
      m_hintSpacesVisible(this, false),
      m_hintSpaceBoundariesVisible(this, false),
      m_hintOpeningsVisible(this, false),
      m_extendedData(this, L""),
      m_orthogonalCameraDirection(this),
      m_orthogonalCameraUpVector(this),
      m_orthogonalCameraViewPoint(this),
      m_perspectiveCameraDirection(this),
      m_perspectiveCameraUpVector(this),
      m_perspectiveCameraViewPoint(this),
      m_bitmapCenterLocation(this),
      m_bitmapNormalLocation(this),
      m_bitmapUpVectorLocation(this),
      m_drawingViewportLeftTop(this),
      m_drawingViewportRightBottom(this),
      m_issueLocation(this)
{
    // The GUID is checked before anything is allocated: no viewpoint is made
    // for an invalid one.
    std::wstring prepared;
    // With an empty GUID a new one is generated, and the imported flag keeps its default. Only a
    // GUID the caller supplied can count as imported.
    if (!guid.empty())
    {
        prepared = guid;
        // If PrepareGuid rejects the GUID, the constructor throws before the component store is
        // created, so nothing needs to be freed.
        if (!KV_Helper::PrepareGuid(prepared))
            throw KV_Exception(KV_ErrorCode::InvalidGuid, ERROR_MSG_InvalidGuid, 0);
        m_guidImported = imported;
    }
    else
    {
        prepared = Conversions::CreateGuid();
    }

    // The cells must be registered before the GUID is merged and the flags are reset, so that
    // those steps act on bound cells.
    RegisterCellsAndPoints();
    InitializeAuthorizations();
    CreateComponentStore();
    // The GUID is merged with false here, and both flags are reset at the end, so a freshly built
    // viewpoint starts with no pending change or update.
    m_guid.Merge(prepared, false);
    // A viewpoint instantiated from the server is already known there, so it starts as published.
    // Local and copied viewpoints start unpublished.
    if (type == KV_InstantiationType::Server)
        m_published = true;

    ResetChangedFlag();
    ResetUpdatedFlag();
}

KV_ViewPoint::KV_ViewPoint(const KV_ViewPoint& source)
    : KV_ControllableData(source.m_issue),
      m_issue(source.m_issue),
      m_instantiationType(KV_InstantiationType::Local),
      m_guid(this, L""),
      m_bcfFileName(this, source.m_bcfFileName.GetValue()),
      m_projectionType(this, source.m_projectionType.GetValue()),
      m_orthogonalCameraViewToWorldScale(this, source.m_orthogonalCameraViewToWorldScale.GetValue()),
      m_perspectiveCameraFieldOfView(this, source.m_perspectiveCameraFieldOfView.GetValue()),
      m_bitmapSize(this, source.m_bitmapSize.GetValue()),
      m_drawingViewportClient(this, source.m_drawingViewportClient.GetValue()),
      m_drawingViewportViewName(this, source.m_drawingViewportViewName.GetValue()),
      m_drawingViewportViewType(this, source.m_drawingViewportViewType.GetValue()),
      m_drawingViewportViewStory(this, source.m_drawingViewportViewStory.GetValue()),
      m_drawingViewportViewID1(this, source.m_drawingViewportViewID1.GetValue()),
      m_drawingViewportViewID2(this, source.m_drawingViewportViewID2.GetValue()),
      m_hintSpacesVisible(source.m_hintSpacesVisible),
      m_hintSpaceBoundariesVisible(source.m_hintSpaceBoundariesVisible),
      m_hintOpeningsVisible(source.m_hintOpeningsVisible),
      m_extendedData(this, source.m_extendedData.GetValue()),
      m_orthogonalCameraDirection(this, source.m_orthogonalCameraDirection),
      m_orthogonalCameraUpVector(this, source.m_orthogonalCameraUpVector),
      m_orthogonalCameraViewPoint(this, source.m_orthogonalCameraViewPoint),
      m_perspectiveCameraDirection(this, source.m_perspectiveCameraDirection),
      m_perspectiveCameraUpVector(this, source.m_perspectiveCameraUpVector),
      m_perspectiveCameraViewPoint(this, source.m_perspectiveCameraViewPoint),
      m_bitmapCenterLocation(this, source.m_bitmapCenterLocation),
      m_bitmapNormalLocation(this, source.m_bitmapNormalLocation),
      m_bitmapUpVectorLocation(this, source.m_bitmapUpVectorLocation),
      m_drawingViewportLeftTop(this, source.m_drawingViewportLeftTop),
      m_drawingViewportRightBottom(this, source.m_drawingViewportRightBottom),
      m_issueLocation(this, source.m_issueLocation),
      m_componentsMerging(source.m_componentsMerging),
      m_componentsChanged(source.m_componentsChanged),
      m_componentsUpdated(source.m_componentsUpdated),
      m_bitmapFormat(source.m_bitmapFormat),
      m_bitmapReference(source.m_bitmapReference),
      m_bitmapHeight(source.m_bitmapHeight),
      m_bitmapChanged(source.m_bitmapChanged),
      m_bitmapUpdated(source.m_bitmapUpdated),
      m_hasIssueLocation(source.m_hasIssueLocation),
      m_guidImported(source.m_guidImported),
      m_componentCountKnown(source.m_componentCountKnown),
      m_serverComponentCount(source.m_serverComponentCount),
      m_requestedNumberOfComponents(source.m_requestedNumberOfComponents),
      m_requestedNumberSet(source.m_requestedNumberSet)
{
    // The base's own state is taken over; its cell and child lists name this
    // copy's members (registered below), never the source's, so the copy
    // outlives the source.
    m_allowedOperations = source.m_allowedOperations;
    // The source's change mark is carried over. NoteChange then passes the mark on to the issue
    // for this new object.
    m_changed = source.m_changed.load();
    // The copy's marks (and its own, once listed) must reach the issue.
    NoteChange();
    m_updated = source.m_updated.load();
    m_unlistedVisibility = source.m_unlistedVisibility;

    // The hint cells keep their flags (copied above); bind them to this copy.
    RegisterCellsAndPoints();
    // The new GUID goes in through Merge with true, unlike the false used by the other
    // constructor.
    m_guid.Merge(Conversions::CreateGuid(), true);

    // The store must exist before components are copied into it.
    CreateComponentStore();
    try
    {
        // Components are copied before geometry. If either copy throws, the catch block frees
        // whatever was built so far.
        CopyComponentsFrom(source);
        CopyGeometryFrom(source);
    }
    catch (...)
    {
        // The destructor does not run for a half-built object.
        DiscardCollections();
        DestroyComponentStore();
        throw;
    }
}

// The same cleanup as the failing copy path: collections first, then the store that holds the
// components.
KV_ViewPoint::~KV_ViewPoint()
{
    DiscardCollections();
    DestroyComponentStore();
}

// Both lists are cleared first, so a second call (from the copy constructor) replaces any entries
// taken over from the source instead of adding to them.
void KV_ViewPoint::RegisterCellsAndPoints()
{
    KV_Data* const cells[] = {&m_guid,
                              &m_bcfFileName,
                              &m_projectionType,
                              &m_orthogonalCameraViewToWorldScale,
                              &m_perspectiveCameraFieldOfView,
                              &m_bitmapSize,
                              &m_drawingViewportClient,
                              &m_drawingViewportViewName,
                              &m_drawingViewportViewType,
                              &m_drawingViewportViewStory,
                              &m_drawingViewportViewID1,
                              &m_drawingViewportViewID2,
                              &m_hintSpacesVisible,
                              &m_hintSpaceBoundariesVisible,
                              &m_hintOpeningsVisible,
                              &m_extendedData};
    m_cells.clear();
    for (KV_Data* cell : cells)
    {
        // Each cell is bound to this viewpoint with ViewPointEdit as the right its Set needs.
        // Without ViewPointEdit in the set, every cell setter is refused.
        cell->SetParameters(this, true, KV_Operation::ViewPointEdit);
        m_cells.push_back(cell);
    }

    KV_ControllableData* const points[] = {&m_orthogonalCameraDirection,  &m_orthogonalCameraUpVector,
                                           &m_orthogonalCameraViewPoint,  &m_perspectiveCameraDirection,
                                           &m_perspectiveCameraUpVector,  &m_perspectiveCameraViewPoint,
                                           &m_bitmapCenterLocation,       &m_bitmapNormalLocation,
                                           &m_bitmapUpVectorLocation,     &m_drawingViewportLeftTop,
                                           &m_drawingViewportRightBottom, &m_issueLocation};
    m_childNodes.clear();
    for (KV_ControllableData* point : points)
    {
        // Points report to their owner. The owner's NotifyChildNodeChanged and
        // NotifyChildNodeUpdated are empty, so the marks are read through m_childNodes.
        point->SetNotifyOwner(true);
        m_childNodes.push_back(point);
    }
}

void KV_ViewPoint::InitializeAuthorizations()
{
    // Taken once: later changes of the issue's rights do not reach the viewpoint.
    m_allowedOperations.insert(KV_Operation::ModificationStamp);
    // ModificationStamp is always granted. ViewPointEdit is granted only when the issue allowed
    // IssueCreateViewPoint at construction; with a null issue it is never granted.
    if (m_issue != nullptr && m_issue->IsOperationAllowed(KV_Operation::IssueCreateViewPoint, nullptr))
        m_allowedOperations.insert(KV_Operation::ViewPointEdit);
}

// --- identity and owner

std::wstring KV_ViewPoint::GetGuid() const { return m_guid.GetValue(); }

void KV_ViewPoint::SetGuid(const std::wstring& guid)
{
    std::wstring prepared = guid;
    // The return value of PrepareGuid is ignored here, so the prepared string is stored even when
    // it was not accepted as a GUID.
    KV_Helper::PrepareGuid(prepared);
    const std::wstring old = GetGuid();
    m_guid.Set(prepared);
    // The issue is told only when the stored GUID actually differs afterwards. It needs the old
    // GUID to find entries that were keyed by it, such as the snapshot.
    if (m_issue != nullptr && GetGuid() != old)
        m_issue->ViewPointGuidChanged(this, old);
}

bool KV_ViewPoint::IsGuidImported() const { return m_guidImported; }
std::wstring KV_ViewPoint::GetBcfFileName() const { return m_bcfFileName.GetValue(); }
void KV_ViewPoint::SetBcfFileName(const std::wstring& name) { m_bcfFileName.Set(name); }
bool KV_ViewPoint::IsPublished() const { return m_published; }
KV_InstantiationType KV_ViewPoint::GetInstantiationType() const { return m_instantiationType; }
void KV_ViewPoint::SetInstantiationType(KV_InstantiationType type) { m_instantiationType = type; }
KV_Issue* KV_ViewPoint::GetIssue() const { return m_issue; }
KV_Project* KV_ViewPoint::GetProject() const { return m_issue != nullptr ? m_issue->GetProject() : nullptr; }

void KV_ViewPoint::MarkAsDefaultViewPoint()
{
    // The choice is stored on the issue, by GUID, and not on the viewpoint itself.
    if (m_issue != nullptr)
        m_issue->SetDefaultViewPointGuid(GetGuid());
}

bool KV_ViewPoint::HasSnapShot() const
{
    unsigned index = 0;
    // Found by the current GUID, so after SetGuid the lookup follows the new value.
    return m_issue != nullptr && m_issue->FindSnapShotInternal(GetGuid(), index, 0);
}

KV_SnapShot* KV_ViewPoint::GetSnapShot() const
{
    unsigned index = 0;
    // Throws NotSet when there is no issue or the issue has no snapshot under this GUID.
    if (m_issue == nullptr || !m_issue->FindSnapShotInternal(GetGuid(), index, 0))
        throw KV_Exception(KV_ErrorCode::NotSet, L"SnapShot not set", 0);
    return m_issue->GetSnapShotByIndex(index);
}

// --- cameras

unsigned KV_ViewPoint::GetProjectionType()
{
    // Loads the basic data before the read, so a viewpoint that has not loaded yet does not return
    // default values.
    LoadBasicData();
    return m_projectionType.GetValue();
}

void KV_ViewPoint::SetProjectionType(unsigned type) { m_projectionType.Set(type); }

KV_3DPoint KV_ViewPoint::GetOrthogonalCameraViewPoint()
{
    LoadBasicData();
    return m_orthogonalCameraViewPoint;
}

KV_3DPoint KV_ViewPoint::GetOrthogonalCameraDirection()
{
    LoadBasicData();
    return m_orthogonalCameraDirection;
}

KV_3DPoint KV_ViewPoint::GetOrthogonalCameraUpVector()
{
    LoadBasicData();
    return m_orthogonalCameraUpVector;
}

void KV_ViewPoint::SetOrthogonalCameraViewPoint(const KV_3DPoint& point) { m_orthogonalCameraViewPoint.Set(point); }
void KV_ViewPoint::SetOrthogonalCameraDirection(const KV_3DPoint& direction)
{
    m_orthogonalCameraDirection.Set(direction);
}
void KV_ViewPoint::SetOrthogonalCameraUpVector(const KV_3DPoint& upVector) { m_orthogonalCameraUpVector.Set(upVector); }

double KV_ViewPoint::GetOrthogonalCameraViewToWorldScale()
{
    LoadBasicData();
    return m_orthogonalCameraViewToWorldScale.GetValue();
}

void KV_ViewPoint::SetOrthogonalCameraViewToWorldScale(double scale)
{
    SetDouble(m_orthogonalCameraViewToWorldScale, scale);
}

KV_3DPoint KV_ViewPoint::GetPerspectiveCameraViewPoint()
{
    LoadBasicData();
    return m_perspectiveCameraViewPoint;
}

KV_3DPoint KV_ViewPoint::GetPerspectiveCameraDirection()
{
    LoadBasicData();
    return m_perspectiveCameraDirection;
}

KV_3DPoint KV_ViewPoint::GetPerspectiveCameraUpVector()
{
    LoadBasicData();
    return m_perspectiveCameraUpVector;
}

void KV_ViewPoint::SetPerspectiveCameraViewPoint(const KV_3DPoint& point) { m_perspectiveCameraViewPoint.Set(point); }
void KV_ViewPoint::SetPerspectiveCameraDirection(const KV_3DPoint& direction)
{
    m_perspectiveCameraDirection.Set(direction);
}
void KV_ViewPoint::SetPerspectiveCameraUpVector(const KV_3DPoint& upVector)
{
    m_perspectiveCameraUpVector.Set(upVector);
}

double KV_ViewPoint::GetPerspectiveCameraFieldOfView()
{
    LoadBasicData();
    return m_perspectiveCameraFieldOfView.GetValue();
}

void KV_ViewPoint::SetPerspectiveCameraFieldOfView(double fieldOfView)
{
    SetDouble(m_perspectiveCameraFieldOfView, fieldOfView);
}

KV_3DPoint KV_ViewPoint::GetBitmapCenterLocation()
{
    LoadBasicData();
    return m_bitmapCenterLocation;
}

KV_3DPoint KV_ViewPoint::GetBitmapNormalLocation()
{
    LoadBasicData();
    return m_bitmapNormalLocation;
}

KV_3DPoint KV_ViewPoint::GetBitmapUpVectorLocation()
{
    LoadBasicData();
    return m_bitmapUpVectorLocation;
}

void KV_ViewPoint::SetBitmapCenterLocation(const KV_3DPoint& point) { m_bitmapCenterLocation.Set(point); }
void KV_ViewPoint::SetBitmapNormalLocation(const KV_3DPoint& point) { m_bitmapNormalLocation.Set(point); }
void KV_ViewPoint::SetBitmapUpVectorLocation(const KV_3DPoint& point) { m_bitmapUpVectorLocation.Set(point); }

void KV_ViewPoint::SetBitmapFormat(const std::wstring& format)
{
    if (format == m_bitmapFormat)
        return;
    m_bitmapFormat = format;
    // The bitmap fields are plain members, not registered cells. They keep their own change flag
    // and report to the owner through NoteChange directly.
    m_bitmapChanged = true;
    NoteChange();
}

void KV_ViewPoint::SetBitmapReference(const std::wstring& reference)
{
    if (reference == m_bitmapReference)
        return;
    m_bitmapReference = reference;
    m_bitmapChanged = true;
    NoteChange();
}

void KV_ViewPoint::SetBitmapHeight(double height)
{
    // Same equality rule as SetDouble: an equal height returns without marking a change.
    if (!(height < m_bitmapHeight || height > m_bitmapHeight))
        return;
    m_bitmapHeight = height;
    m_bitmapChanged = true;
    NoteChange();
}

// --- drawing viewport

std::wstring KV_ViewPoint::GetDrawingViewportClient()
{
    LoadBasicData();
    return m_drawingViewportClient.GetValue();
}

std::wstring KV_ViewPoint::GetDrawingViewportViewName()
{
    LoadBasicData();
    return m_drawingViewportViewName.GetValue();
}

void KV_ViewPoint::SetDrawingViewportClient(const std::wstring& client)
{
    // The client is stored in the form RemoveExcessWhiteSpace returns, not as the caller passed
    // it. Change detection compares that form.
    m_drawingViewportClient.Set(KV_Helper::RemoveExcessWhiteSpace(client));
}

void KV_ViewPoint::SetDrawingViewportViewName(const std::wstring& name)
{
    m_drawingViewportViewName.Set(KV_Helper::RemoveExcessWhiteSpace(name));
}

unsigned KV_ViewPoint::GetDrawingViewportViewType()
{
    LoadBasicData();
    return m_drawingViewportViewType.GetValue();
}

int KV_ViewPoint::GetDrawingViewportViewStory()
{
    LoadBasicData();
    return m_drawingViewportViewStory.GetValue();
}

unsigned KV_ViewPoint::GetDrawingViewportViewID1()
{
    LoadBasicData();
    return m_drawingViewportViewID1.GetValue();
}

unsigned KV_ViewPoint::GetDrawingViewportViewID2()
{
    LoadBasicData();
    return m_drawingViewportViewID2.GetValue();
}

void KV_ViewPoint::SetDrawingViewportViewType(unsigned type) { m_drawingViewportViewType.Set(type); }
void KV_ViewPoint::SetDrawingViewportViewStory(int story) { m_drawingViewportViewStory.Set(story); }
void KV_ViewPoint::SetDrawingViewportViewID1(unsigned id) { m_drawingViewportViewID1.Set(id); }
void KV_ViewPoint::SetDrawingViewportViewID2(unsigned id) { m_drawingViewportViewID2.Set(id); }

KV_2DPoint KV_ViewPoint::GetDrawingViewportViewLeftTop()
{
    LoadBasicData();
    return m_drawingViewportLeftTop;
}

KV_2DPoint KV_ViewPoint::GetDrawingViewportViewRightBottom()
{
    LoadBasicData();
    return m_drawingViewportRightBottom;
}

void KV_ViewPoint::SetDrawingViewportViewLeftTop(const KV_2DPoint& point) { m_drawingViewportLeftTop.Set(point); }
void KV_ViewPoint::SetDrawingViewportViewRightBottom(const KV_2DPoint& point)
{
    m_drawingViewportRightBottom.Set(point);
}

// --- hints, issue location, extended data

namespace {

KV_Value<bool>* HintCell(KV_ViewSetupHint hint, KV_Value<bool>& spaces, KV_Value<bool>& boundaries,
                         KV_Value<bool>& openings)
{
    // Maps the hint to its cell. A value outside the three listed cases falls out of the switch
    // and throws OutOfRange.
    switch (hint)
    {
    case KV_ViewSetupHint::SpacesVisible:
        return &spaces;
    case KV_ViewSetupHint::SpaceBoundariesVisible:
        return &boundaries;
    case KV_ViewSetupHint::OpeningsVisible:
        return &openings;
    }
    throw KV_Exception(KV_ErrorCode::OutOfRange, L"viewSetupHint parameter does not translate to a valid subset", 0);
}

} // namespace

bool KV_ViewPoint::GetViewSetupHint(KV_ViewSetupHint hint)
{
    LoadBasicData();
    return HintCell(hint, m_hintSpacesVisible, m_hintSpaceBoundariesVisible, m_hintOpeningsVisible)->GetValue();
}

void KV_ViewPoint::SetViewSetupHint(KV_ViewSetupHint hint, bool value)
{
    HintCell(hint, m_hintSpacesVisible, m_hintSpaceBoundariesVisible, m_hintOpeningsVisible)->Set(value);
}

// Goes through the unsigned overload, so any enum value other than 1 or 2 comes back as
// SpacesVisible.
KV_ViewSetupHint KV_ViewPoint::Convert(KV_ViewSetupHint hint) { return Convert(static_cast<unsigned>(hint)); }

KV_ViewSetupHint KV_ViewPoint::Convert(unsigned hint)
{
    // 1 gives SpaceBoundariesVisible and 2 gives OpeningsVisible. Every other number, such as 0 or
    // 7, gives SpacesVisible and raises no error.
    if (hint == 1)
        return KV_ViewSetupHint::SpaceBoundariesVisible;
    if (hint == 2)
        return KV_ViewSetupHint::OpeningsVisible;
    return KV_ViewSetupHint::SpacesVisible;
}

bool KV_ViewPoint::HasIssueLocation()
{
    LoadBasicData();
    return m_hasIssueLocation;
}

KV_3DPoint KV_ViewPoint::GetIssueLocation()
{
    LoadBasicData();
    // The presence flag, not the point's value, decides whether a location exists. A location at
    // the origin that was set still counts.
    if (!m_hasIssueLocation)
        throw KV_Exception(KV_ErrorCode::NotSet, ERROR_MSG_IssueLocationNotSpecified, 0);
    return m_issueLocation;
}

void KV_ViewPoint::SetIssueLocation(const KV_3DPoint& location)
{
    // The point's Set runs first. If it throws because edit rights are refused, the presence flag
    // stays unchanged.
    m_issueLocation.Set(location);
    m_hasIssueLocation = true;
}

std::wstring KV_ViewPoint::GetExtendedData() const { return m_extendedData.GetValue(); }
void KV_ViewPoint::SetExtendedData(const std::wstring& data) { m_extendedData.Set(data); }

// --- change tracking and rights

bool KV_ViewPoint::HasChanges() const
{
    // Own cells, components, geometry and bitmap are checked first. Then the snapshot found under
    // the current GUID is checked, so a changed picture alone makes the viewpoint count as
    // changed.
    if (KV_ControllableData::HasChanges() || m_componentsChanged || GeometryHasChanges() || m_bitmapChanged)
        return true;
    unsigned index = 0;
    // With no snapshot under this GUID, the answer depends only on the viewpoint's own marks.
    if (m_issue != nullptr && m_issue->FindSnapShotInternal(GetGuid(), index, 0))
        return m_issue->GetSnapShotByIndex(index)->HasChanges();
    return false;
}

bool KV_ViewPoint::HasUpdates() const
{
    if (KV_ControllableData::HasUpdates() || m_componentsUpdated || GeometryHasUpdates() || m_bitmapUpdated)
        return true;
    unsigned index = 0;
    // The same lookup as HasChanges, reading the snapshot's update marks instead.
    if (m_issue != nullptr && m_issue->FindSnapShotInternal(GetGuid(), index, 0))
        return m_issue->GetSnapShotByIndex(index)->HasUpdates();
    return false;
}

void KV_ViewPoint::ResetChangedFlag()
{
    // The snapshot keeps its own flag: the issue resets it.
    KV_ControllableData::ResetChangedFlag();
    m_componentsChanged = false;
    // true selects the change marks of the geometry; ResetUpdatedFlag passes false for the update
    // marks.
    ResetGeometryFlags(true);
    m_bitmapChanged = false;
}

void KV_ViewPoint::ResetUpdatedFlag()
{
    KV_ControllableData::ResetUpdatedFlag();
    m_componentsUpdated = false;
    ResetGeometryFlags(false);
    m_bitmapUpdated = false;
}

void KV_ViewPoint::MarkComponentsChanged()
{
    // Components are not cells, so their change is marked here and reported to the owner by hand.
    m_componentsChanged = true;
    NoteChange();
}

void KV_ViewPoint::NotifyChildNodeChanged() {}
void KV_ViewPoint::NotifyChildNodeUpdated() {}

void KV_ViewPoint::TryOperationAllowed(KV_Operation operation) const
{
    // Point, clipping plane, annotation and dimension edits all count as ViewPointEdit. For
    // example, Point3DEdit is refused whenever ViewPointEdit is missing from the set.
    switch (operation)
    {
    case KV_Operation::Point2DEdit:
    case KV_Operation::Point3DEdit:
    case KV_Operation::ViewPointReserved430:
    case KV_Operation::ClippingPlaneEdit:
    case KV_Operation::AnnotationEdit:
    case KV_Operation::DimensionEdit:
        operation = KV_Operation::ViewPointEdit;
        break;
    default:
        break;
    }
    // The set is checked first. Even an allowed operation is then refused while the issue is
    // publishing, with a separate message.
    if (!IsOperationAllowed(operation, nullptr))
        throw KV_Exception(KV_ErrorCode::OperationDenied, ERROR_MSG_OperationDenied, 0);
    if (m_issue != nullptr && m_issue->IsPublishActive())
        throw KV_Exception(KV_ErrorCode::OperationDenied, ERROR_MSG_PublishActive, 0);
}

void KV_ViewPoint::DiscardCollections()
{
    // Components are discarded before geometry. Called by the destructor and by the failing copy
    // path before the store is destroyed.
    DiscardComponents();
    DeleteGeometry();
}

} // namespace Korvalith_internal
