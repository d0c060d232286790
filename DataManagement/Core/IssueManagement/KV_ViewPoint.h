#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "KV_2DPoint.h"
#include "KV_3DPoint.h"
#include "JsonHelper.h"
#include "KV_ControllableData.h"
#include "KV_Value.h"
#include "KV_ViewpointLoadingOption.h"

namespace Korvalith_internal {

class KV_Annotation;
class KV_ClippingPlane;
class KV_Component;
class KV_ComponentStore;
struct KV_ComponentCounts;
class KV_Dimension;
class KV_Issue;
class KV_Line;
class KV_Project;
class KV_SnapShot;

// How a viewpoint came to be. Only Server changes behaviour: its parts are
// fetched from the server the first time a getter needs them.
enum class KV_InstantiationType : std::uint16_t
{
    Local = 0,   // created locally, and every copy
    Server = 1,  // a server topic's viewpoint, known by its GUID alone at first
    BcfFile = 2, // read from a BCF visualization file
};

// BCF's view-setup hints. Other values may reach the hint accessors and are
// refused there.
enum class KV_ViewSetupHint : std::uint32_t
{
    SpacesVisible = 0,
    SpaceBoundariesVisible = 1,
    OpeningsVisible = 2,
};

// One BCF viewpoint of an issue: cameras, drawing viewport, hints, issue
// location, extended data, and the collections of components and markup
// geometry. The issue creates, duplicates and deletes it; its snapshot is held
// by the issue and found by the viewpoint's GUID.
//
// A viewpoint has no lock of its own; it is used on the thread that owns the
// model and by the project's worker thread while its issue is published.
class KV_ViewPoint : public KV_ControllableData
{
public:
    // A viewpoint of issue; an empty guid makes a new one. Throws code InvalidGuid for
    // a GUID that is not valid. A given GUID counts as imported unless
    // imported is false.
    KV_ViewPoint(KV_Issue* issue, const std::wstring& guid, KV_InstantiationType type, bool imported = true);
    // A copy for the same issue with a new GUID, of type Local and not
    // published. The copy owns and tracks its own cells, points, components
    // and markup geometry: it stays valid when the source is deleted.
    KV_ViewPoint(const KV_ViewPoint& source);
    KV_ViewPoint& operator=(const KV_ViewPoint&) = delete;
    ~KV_ViewPoint() override;

    // --- identity and owner
    std::wstring GetGuid() const;
    // Trimmed and lower-cased; stored when different.
    void SetGuid(const std::wstring& guid);
    bool IsGuidImported() const;
    std::wstring GetBcfFileName() const;
    void SetBcfFileName(const std::wstring& name);
    bool IsPublished() const;
    // The server holds the viewpoint; set by publishing.
    void SetPublished(bool published);
    // The body that creates the viewpoint on the server; withExtensions adds the
    // extended members. Failures (a snapshot without readable image) propagate.
    rapidjson::Document GetBcfApiJsonDocumentToPublish(bool withExtensions);
    KV_InstantiationType GetInstantiationType() const;
    // No check, no mark.
    void SetInstantiationType(KV_InstantiationType type);
    KV_Issue* GetIssue() const;
    KV_Project* GetProject() const;
    void MarkAsDefaultViewPoint();
    bool HasSnapShot() const;
    // Code NotSet "SnapShot not set" when the issue holds none for this GUID.
    KV_SnapShot* GetSnapShot() const;

    // --- cameras (getters of a server viewpoint load basic data first)
    unsigned GetProjectionType();
    void SetProjectionType(unsigned type);
    KV_3DPoint GetOrthogonalCameraViewPoint();
    KV_3DPoint GetOrthogonalCameraDirection();
    KV_3DPoint GetOrthogonalCameraUpVector();
    void SetOrthogonalCameraViewPoint(const KV_3DPoint& point);
    void SetOrthogonalCameraDirection(const KV_3DPoint& direction);
    void SetOrthogonalCameraUpVector(const KV_3DPoint& upVector);
    double GetOrthogonalCameraViewToWorldScale();
    void SetOrthogonalCameraViewToWorldScale(double scale);
    KV_3DPoint GetPerspectiveCameraViewPoint();
    KV_3DPoint GetPerspectiveCameraDirection();
    KV_3DPoint GetPerspectiveCameraUpVector();
    void SetPerspectiveCameraViewPoint(const KV_3DPoint& point);
    void SetPerspectiveCameraDirection(const KV_3DPoint& direction);
    void SetPerspectiveCameraUpVector(const KV_3DPoint& upVector);
    double GetPerspectiveCameraFieldOfView();
    void SetPerspectiveCameraFieldOfView(double fieldOfView);
    KV_3DPoint GetBitmapCenterLocation();
    KV_3DPoint GetBitmapNormalLocation();
    KV_3DPoint GetBitmapUpVectorLocation();
    void SetBitmapCenterLocation(const KV_3DPoint& point);
    void SetBitmapNormalLocation(const KV_3DPoint& point);
    void SetBitmapUpVectorLocation(const KV_3DPoint& point);
    // The one bitmap the viewpoint keeps (a BCF 2.x file may list several):
    // its format ("PNG" or "JPG"), the reference to its picture file as read
    // and its height; the points above place it. No bitmap while the
    // reference is empty. A change marks the bitmap changed, never refused.
    bool HasBitmap() const { return !m_bitmapReference.empty(); }
    const std::wstring& GetBitmapFormat() const { return m_bitmapFormat; }
    const std::wstring& GetBitmapReference() const { return m_bitmapReference; }
    double GetBitmapHeight() const { return m_bitmapHeight; }
    void SetBitmapFormat(const std::wstring& format);
    void SetBitmapReference(const std::wstring& reference);
    void SetBitmapHeight(double height);

    // --- drawing viewport (getters of a server viewpoint load basic data first)
    std::wstring GetDrawingViewportClient();
    std::wstring GetDrawingViewportViewName();
    // White space runs become one blank, ends trimmed, before comparing.
    void SetDrawingViewportClient(const std::wstring& client);
    void SetDrawingViewportViewName(const std::wstring& name);
    unsigned GetDrawingViewportViewType();
    int GetDrawingViewportViewStory();
    unsigned GetDrawingViewportViewID1();
    unsigned GetDrawingViewportViewID2();
    void SetDrawingViewportViewType(unsigned type);
    void SetDrawingViewportViewStory(int story);
    void SetDrawingViewportViewID1(unsigned id);
    void SetDrawingViewportViewID2(unsigned id);
    KV_2DPoint GetDrawingViewportViewLeftTop();
    KV_2DPoint GetDrawingViewportViewRightBottom();
    void SetDrawingViewportViewLeftTop(const KV_2DPoint& point);
    void SetDrawingViewportViewRightBottom(const KV_2DPoint& point);

    // --- hints, issue location, extended data
    // Code OutOfRange for a hint other than the three known ones.
    bool GetViewSetupHint(KV_ViewSetupHint hint);
    void SetViewSetupHint(KV_ViewSetupHint hint, bool value);
    // 1 and 2 map to themselves, anything else to 0.
    static KV_ViewSetupHint Convert(KV_ViewSetupHint hint);
    static KV_ViewSetupHint Convert(unsigned hint);
    bool HasIssueLocation();
    // Code NotSet when no issue location is set.
    KV_3DPoint GetIssueLocation();
    // Sets the has-location flag even when the point is unchanged.
    void SetIssueLocation(const KV_3DPoint& location);
    std::wstring GetExtendedData() const;
    void SetExtendedData(const std::wstring& data);

    // --- change tracking and rights
    bool HasChanges() const override;
    bool HasUpdates() const override;
    void ResetChangedFlag() override;
    void ResetUpdatedFlag() override;
    // The viewpoint's state is polled, never pushed: nothing is recorded.
    void NotifyChildNodeChanged() override;
    void NotifyChildNodeUpdated() override;
    // The point, plane, annotation and dimension operations count as 300;
    // refused while the issue publishes.
    void TryOperationAllowed(KV_Operation operation) const override;

    // Drops the components, then deletes clipping planes, annotations,
    // dimensions and lines. No rights check, no change mark.
    void DiscardCollections();

    // --- loading on demand (only a Server viewpoint loads anything)
    // The flags ask for clipping planes, drawing elements (annotations,
    // dimensions, lines) and components. Server failures are swallowed.
    void LoadWithOptions(bool clippingPlanes, bool drawingElements, bool components);
    void InstantiateBasic();
    void InstantiateComponents();
    void InstantiateDrawingElements();
    // A server viewpoint: the server's count; otherwise the number held.
    unsigned long GetNumberOfComponentsInSource();
    // Code IndexConflict when n (not 0) differs from the count in source of a server
    // viewpoint; 0 means retrieve none.
    void SetNumberOfComponentsToRetrieve(unsigned long n);
    bool IsSetNumberOfComponentsToRetrieve() const;
    // The pending list (the parts the next request asks for) and the loaded list.
    void ClearLoadingOptions();
    void AddLoadingOption(KV_ViewpointLoadingOption option);
    void AddLoadedOption(KV_ViewpointLoadingOption option);
    bool HasLoadingOption(KV_ViewpointLoadingOption option) const;
    bool HasLoadedOption(KV_ViewpointLoadingOption option) const;
    bool HasLoadingOption(std::vector<KV_ViewpointLoadingOption> options, KV_ViewpointLoadingOption option) const;
    void RemoveLoadedOption(KV_ViewpointLoadingOption option);

    // --- components: these three are declared here because the viewpoint's
    // own code calls them; they are defined with the component store
    // (KV_ViewPoint_Components.cpp). Both removals empty the store and zero its
    // counters; DiscardComponents also clears the requested-number flag.
    void DeleteComponents();
    void DiscardComponents();
    unsigned long GetNumberOfComponents() const;

    // --- components
    // (DeleteComponents, DiscardComponents, GetNumberOfComponents and the
    // protected store helpers below are declared already.)
    // Records are KV_Component::component (KV_Component.h); it is named here
    // as "struct KV_ComponentRecord" so this header needs no include for it.

    // Capture (the view capture): rights-checked with operation 300.
    // The maximum is capped at 25000 (10000 when never set).
    void SetMaxNumberOfComponents(unsigned long n);
    unsigned long GetMaxNumberOfComponents() const;
    // Empties the store and marks the components changed; the capture budget
    // stays as it is.
    void RemoveAllComponents();
    // Adds one component within the capture budget: at the maximum, coloured
    // and selected components take precedence over merely visible ones.
    // Returns the cursor view (the new record, the held record of a
    // duplicate, or unchanged when the component was dropped or its GlobalId
    // has a character outside ASCII).
    KV_Component* CreateComponent(const std::wstring& ifcGuid, const std::wstring& colour, bool selected,
                                  bool visible);
    // Shrinks the store to the components held.
    void FinalizeComponentAddition();
    // Takes over a store filled apart (by a reader on another thread) in
    // place of the one held, and marks the components changed when it holds
    // any, as filling it here would have. What it holds is kept packed, in
    // memory of this thread, until the components are first asked for; the
    // counts are answered without unpacking.
    void AdoptComponentStore(std::unique_ptr<KV_ComponentStore> store);
    // The same for a store packed apart (KV_ComponentStore::Pack); an empty
    // form changes nothing.
    void AdoptPackedComponents(std::vector<std::uint8_t> packed);
    // Whether the components are held packed (not asked for since the read).
    bool HoldsComponentsPacked() const;
    // Runs read, which changes no component, with the components at hand:
    // components held packed are unpacked for it and their packed form is
    // put back afterwards (not packed anew), so the memory stays as it was.
    void ReadComponents(const std::function<void()>& read);

    // Bulk filling (BCF reader, server merge): no rights check. Room grows in
    // steps of 20000; code OutOfMemory when memory runs out.
    void StartComponentAddition(unsigned long n);
    void AllocateAdditionalComponentMemory(unsigned long n);
    // Exactly n entries (never fewer than held); 0 empties the store.
    void AllocateComponentMemory(unsigned long n);
    // False for a GlobalId already held, or one with a character outside
    // ASCII (not stored). Marks changed unless merging. The narrow form
    // takes UTF-8 and saves the readers a conversion.
    bool CreateComponentInternal(const wchar_t* ifcGuid, const wchar_t* colour, bool selected, bool visible);
    bool CreateComponentInternal(const char* ifcGuid, const char* colour, bool selected, bool visible);
    // A whole record; the category counters are not changed.
    bool CreateComponentInternal(struct KV_ComponentRecord* record);
    // Act on the record the last refused addition collided with.
    void SetDuplicateComponentSelected();
    void SetDuplicateComponentVisible();
    void SetDuplicateComponentColor(const std::wstring& colour);
    void SetDuplicateComponentColor(const char* colour);
    // Adds copies of other's components; duplicates are dropped.
    void MergeComponents(KV_ViewPoint* other);
    // Keeps only the selected and coloured components.
    void DeleteVisibleOnlyComponents();

    // Look-up; a server viewpoint fetches its components first. The cursor
    // moves throw code NotSet on an empty store, FindComponent code NotFound.
    KV_Component* FindComponent(const std::wstring& ifcGuid);
    bool ContainsComponent(const std::wstring& ifcGuid);
    void MoveComponentIteratorToFirst();
    bool MoveComponentIteratorToNext();
    bool AtLastComponent();
    bool MoveComponentIteratorToIfcGuid(const std::wstring& ifcGuid);
    // Code OutOfRange for a position at or past the count.
    void MoveComponentIteratorToIndex(unsigned long position);

    // Look-up without fetching. Found: the position in GlobalId order; not
    // found: where it would be inserted.
    bool FindComponentIndex(const std::wstring& ifcGuid, unsigned long& position) const;
    bool FindComponentIndex(const wchar_t* ifcGuid, unsigned long& position) const;
    bool FindComponentIndex(const char* ifcGuid, unsigned long& position) const;
    // The cursor view; code NotSet when empty.
    KV_Component* GetComponent();
    // The record at the cursor, or at a position in GlobalId order (code NotSet
    // when empty, 5 past the end).
    struct KV_ComponentRecord* GetInternalComponent() const;
    struct KV_ComponentRecord* GetInternalComponent(unsigned long position) const;
    bool HasSelectedComponents() const;
    bool HasColoredComponents() const;
    bool HasVisibleSpecialComponents() const;
    // Visible components that are neither selected nor coloured.
    bool HasVisibleComponents() const;
    bool HasHiddenComponents() const;
    // The visibility a read file gave every component it did not list: -1
    // unknown, else 0 or 1. Writing needs it when every listed component is
    // selected or coloured, whose own flags cannot tell it.
    int GetUnlistedVisibility() const { return m_unlistedVisibility; }
    void SetUnlistedVisibility(bool visible) { m_unlistedVisibility = visible ? 1 : 0; }
    long GetNumberOfSelectedComponents() const;
    long GetNumberOfColoredComponents() const;

    // Colour sets: coloured components grouped by colour text, sets in colour
    // order, members in GlobalId order. The queries throw code ColorSetsNotCreated while no set
    // exists (emptying the store drops the sets) and 5 past the end.
    void CreateColorSets();
    unsigned long GetNumberOfColorSets() const;
    unsigned long GetNumberOfComponentsByColorSetIndex(unsigned long set) const;
    std::wstring GetColorByColorSetIndex(unsigned long set) const;
    // The cursor view refers to the member's record; the cursor stays.
    KV_Component* ReferenceComponentByColorSetAndComponentIndex(unsigned long set, unsigned long member);
    bool FindColorIndex(const wchar_t* colour, unsigned long& set) const;
    void AllocateAdditionalColorSetMemory(unsigned long n);
    void DiscardColorSets();

    // --- markup geometry
    // Limits of the creation operations; merges and copies are not bound by them.
    static constexpr unsigned MaxNumberOfLines = 500;
    static constexpr unsigned MaxNumberOfClippingPlanes = 10;
    static constexpr unsigned MaxNumberOfAnnotations = 10000;
    static constexpr unsigned MaxNumberOfDimensions = 10000;

    // Lines. Counts and getters of a server viewpoint load the drawing
    // elements first. Create and remove check operation 300; creating a line
    // beyond the limit deletes all lines and throws code TooManyLines.
    unsigned GetNumberOfLines();
    // A copy: editing it leaves the viewpoint's line alone. Code OutOfRange past the end.
    KV_Line GetLineByIndex(unsigned index);
    KV_Line* CreateLine();
    KV_Line* CreateLine(const KV_3DPoint& start, const KV_3DPoint& end);
    void RemoveLineByIndex(unsigned index);
    // No rights check, no mark.
    void DeleteLines();

    // Clipping planes. Counts and getters of a server viewpoint load the
    // basic data with the planes first. Creating beyond the limit throws
    // code TooManyClippingPlanes and keeps the planes.
    unsigned GetNumberOfClippingPlanes();
    // Owned by the viewpoint. Code OutOfRange past the end.
    KV_ClippingPlane* GetClippingPlaneByIndex(unsigned index);
    KV_ClippingPlane* CreateClippingPlane();
    KV_ClippingPlane* CreateClippingPlane(const KV_3DPoint& direction, const KV_3DPoint& location);
    void RemoveClippingPlaneByIndex(unsigned index);
    // No rights check, no mark.
    void DeleteClippingPlanes();
    void DiscardClippingPlanes();

    // Annotations and dimensions: as the lines, but creating beyond the limit
    // throws code TooManyAnnotations or TooManyDimensions and keeps the list.
    unsigned GetNumberOfAnnotations();
    unsigned GetNumberOfDimensions();
    KV_Annotation* GetAnnotationByIndex(unsigned index);
    KV_Dimension* GetDimensionByIndex(unsigned index);
    KV_Annotation* CreateAnnotation();
    KV_Annotation* CreateAnnotation(const KV_3DPoint& normal, const KV_3DPoint& origin, const KV_3DPoint& widthPoint,
                                    const KV_3DPoint& heightPoint, unsigned type, double lineWidth,
                                    const std::wstring& color);
    KV_Dimension* CreateDimension();
    void RemoveAnnotationByIndex(unsigned index);
    void RemoveDimensionByIndex(unsigned index);
    // No rights check, no mark.
    void DeleteAnnotations();
    void DeleteDimensions();
    // Annotations, dimensions, then lines. No rights check, no mark.
    void DeleteDrawingElements();
    void DiscardDrawingElements();

    // Appends one annotation per line; runs of connected lines share the
    // normal of the plane they lie in. Clears the marks of all annotations.
    // Throws code OperationDenied (keeping the annotations made so far) when the
    // viewpoint may not be edited and a normal has to be shared.
    void ConvertLines();

    // --- server data (defined in KV_ViewPoint_Merge.cpp)
    // A whole viewpoint document (UTF-8); every part that fails is skipped,
    // nothing is thrown. A text that is not an object changes nothing.
    void MergeBasicBcfData(char* json, bool force);
    // The parts, each given the document root; code NotFound for a missing member,
    // 72 for a wrong type.
    void MergeOrthogonalCamera(const WValue& document, bool force);
    void MergePerspectiveCamera(const WValue& document, bool force);
    void Merge2DCamera(const WValue& document, bool force);
    void MergeIssueLocation(const WValue& document, bool force);
    void MergeLines(const WValue& document, bool force);
    void MergeClippingPlanes(const WValue& document, bool force);
    void MergeAnnotations(const WValue& document, bool force);
    void MergeDimensions(const WValue& document, bool force);
    // As the parts, every exception swallowed.
    void TryMergeOrthogonalCamera(const WValue& document, bool force);
    void TryMergePerspectiveCamera(const WValue& document, bool force);
    void TryMerge2DCamera(const WValue& document, bool force);
    void TryMergeLines(const WValue& document, bool force);
    void TryMergeClippingPlanes(const WValue& document, bool force);
    void TryMergeAnnotations(const WValue& document, bool force);
    void TryMergeDimensions(const WValue& document, bool force);
    // Component parts from an object holding "visibility", "selection" or
    // "coloring"; content errors throw code JsonParse.
    void MergeVisibility(const WValue& components);
    void MergeSelected(const WValue& components);
    void MergeColored(const WValue& components);
    // The separate documents of a standard server (UTF-8); failures reach the caller.
    void MergeVisibility(char* json, bool force);
    void MergeSelected(char* json, bool force);
    void MergeColored(char* json, bool force);
    // A copy of the bytes unless changed locally or equal.
    void MergeBitmap(unsigned char* bytes, unsigned size);

protected:
    // Binds every value cell (operation 300, notify on), registers the cells
    // and child points with the base and switches the points to notify.
    void RegisterCellsAndPoints();
    // The rights set of a new viewpoint: -2, and 300 when the issue allows 57.
    void InitializeAuthorizations();
    // Basic data on a Server viewpoint.
    void LoadBasicData();
    // Builds the pending list (basic data and component count, then the parts
    // asked for) and hands it to the server connection; failures are dropped.
    void FetchParts(bool clippingPlanes, bool drawingElements, const KV_ViewpointLoadingOption* componentOption);
    // The count in source from what is stored, without loading: the server's
    // count when one was received, otherwise the number held.
    std::uint64_t FindNumberOfComponentsInSource();

    // Defined with the component store (KV_ViewPoint_Components.cpp):
    // allocates the empty store (both constructors), frees it (destructor),
    // and takes the records, index, counters and maximum of another viewpoint
    // (copy constructor; fresh capture budget, no colour sets).
    void CreateComponentStore();
    void DestroyComponentStore();
    void CopyComponentsFrom(const KV_ViewPoint& source);
    // The store, unpacked or made first when needed.
    KV_ComponentStore& Store() const;
    // The count and the category counters, without unpacking.
    KV_ComponentCounts Counts() const;
    void MarkComponentsChanged();

    // Defined with the markup geometry (KV_ViewPoint_Geometry.cpp):
    // DeleteGeometry deletes clipping planes, annotations, dimensions and lines
    // in that order and empties the lists; the queries and the reset cover the
    // four list flags and every element; CopyGeometryFrom deep-copies the
    // source's elements and list flags into this viewpoint.
    void DeleteGeometry();
    bool GeometryHasChanges() const;
    bool GeometryHasUpdates() const;
    void ResetGeometryFlags(bool changed);
    void CopyGeometryFrom(const KV_ViewPoint& source);

    KV_Issue* m_issue;
    KV_InstantiationType m_instantiationType;

    // Value cells, in the order they are registered.
    KV_Value<std::wstring> m_guid;
    KV_Value<std::wstring> m_bcfFileName;
    KV_Value<unsigned> m_projectionType;
    KV_Value<double> m_orthogonalCameraViewToWorldScale;
    KV_Value<double> m_perspectiveCameraFieldOfView;
    KV_Value<unsigned> m_bitmapSize;
    KV_Value<std::wstring> m_drawingViewportClient;
    KV_Value<std::wstring> m_drawingViewportViewName;
    KV_Value<unsigned> m_drawingViewportViewType;
    KV_Value<int> m_drawingViewportViewStory;
    KV_Value<unsigned> m_drawingViewportViewID1;
    KV_Value<unsigned> m_drawingViewportViewID2;
    KV_Value<bool> m_hintSpacesVisible;
    KV_Value<bool> m_hintSpaceBoundariesVisible;
    KV_Value<bool> m_hintOpeningsVisible;
    KV_Value<std::wstring> m_extendedData;

    // Child points, in the order they are registered.
    KV_3DPoint m_orthogonalCameraDirection;
    KV_3DPoint m_orthogonalCameraUpVector;
    KV_3DPoint m_orthogonalCameraViewPoint;
    KV_3DPoint m_perspectiveCameraDirection;
    KV_3DPoint m_perspectiveCameraUpVector;
    KV_3DPoint m_perspectiveCameraViewPoint;
    KV_3DPoint m_bitmapCenterLocation;
    KV_3DPoint m_bitmapNormalLocation;
    KV_3DPoint m_bitmapUpVectorLocation;
    KV_2DPoint m_drawingViewportLeftTop;
    KV_2DPoint m_drawingViewportRightBottom;
    KV_3DPoint m_issueLocation;

    // Components: the store (owned; records, index, cursor, counters, capture
    // budget, colour sets) and the viewpoint's flags about them. The merge
    // sets the merging flag while it reads server component documents.
    // A viewpoint read from a file keeps its components packed until they
    // are first asked for (Store); the counts are answered from either form.
    // The store is made on first use.
    mutable KV_ComponentStore* m_componentStore = nullptr;
    mutable std::vector<std::uint8_t> m_packedComponents;
    bool m_componentsMerging = false;
    // Set only through MarkComponentsChanged, which tells the issue.
    bool m_componentsChanged = false;
    bool m_componentsUpdated = false;

    // Markup geometry: owned elements in order, each list with its flags.
    std::vector<KV_Line*> m_lines;
    bool m_linesChanged = false;
    bool m_linesUpdated = false;
    std::vector<KV_ClippingPlane*> m_clippingPlanes;
    bool m_clippingPlanesChanged = false;
    bool m_clippingPlanesUpdated = false;
    std::vector<KV_Annotation*> m_annotations;
    bool m_annotationsChanged = false;
    bool m_annotationsUpdated = false;
    std::vector<KV_Dimension*> m_dimensions;
    bool m_dimensionsChanged = false;
    bool m_dimensionsUpdated = false;

    // Bitmap bytes from the server merge.
    std::vector<unsigned char> m_bitmap;
    std::wstring m_bitmapFormat;
    std::wstring m_bitmapReference;
    double m_bitmapHeight = 0.0;
    bool m_bitmapChanged = false;
    bool m_bitmapUpdated = false;

    bool m_hasIssueLocation = false;
    // Read by the thumbnail task on the worker thread while a merge may set it.
    std::atomic<bool> m_published{false};
    bool m_guidImported = false;

    // Loading on demand.
    std::vector<KV_ViewpointLoadingOption> m_pendingOptions;
    std::vector<KV_ViewpointLoadingOption> m_loadedOptions;
    bool m_componentCountKnown = false;
    std::uint64_t m_serverComponentCount = 0;
    std::uint64_t m_requestedNumberOfComponents = 0;
    bool m_requestedNumberSet = false;
    // Set while a load runs: a nested load returns at once with what is stored.
    bool m_loading = false;
    int m_unlistedVisibility = -1;
};

} // namespace Korvalith_internal
