// The viewpoint's markup geometry: lines, clipping planes, annotations and
// dimensions, their limits, change state and copies, and the conversion of
// connected lines into annotations.
#include "KV_ViewPoint.h"

#include <memory>
#include <string>

#include "KV_Annotation.h"
#include "KV_ClippingPlane.h"
#include "KV_Dimension.h"
#include "KV_Exception.h"
#include "KV_Line.h"
#include "KV_ErrorMessages.h"

namespace Korvalith_internal {

namespace {

// Shared by ElementAt and RemoveAt when an index is not below the list size.
const wchar_t* const INDEX_OUT_OF_RANGE = L"Index out of range";

// The limit's "%ld" replaced by the number.
std::wstring LimitText(const std::wstring& pattern, unsigned limit)
{
    // Only the first "%ld" is replaced, by the decimal limit; a pattern without it is returned
    // unchanged. With a limit of 8, "lines (%ld)" becomes "lines (8)".
    std::wstring text = pattern;
    const std::size_t at = text.find(L"%ld");
    if (at != std::wstring::npos)
        text.replace(at, 3, std::to_wstring(limit));
    return text;
}

template <class Element>
void DeleteAll(std::vector<Element*>& elements)
{
    // Frees every element and empties the list without setting any change flag or calling
    // NoteChange; callers that need a mark must set it themselves.
    for (Element* element : elements)
        delete element;
    elements.clear();
}

template <class Element>
Element* ElementAt(const std::vector<Element*>& elements, unsigned index)
{
    // Any index from the size upward throws, so an empty list throws even for index 0.
    if (index >= elements.size())
        throw KV_Exception(KV_ErrorCode::OutOfRange, INDEX_OUT_OF_RANGE, 0);
    return elements[index];
}

template <class Element>
void RemoveAt(KV_ControllableData& owner, std::vector<Element*>& elements, unsigned index, bool& changed)
{
    if (index >= elements.size())
        throw KV_Exception(KV_ErrorCode::OutOfRange, INDEX_OUT_OF_RANGE, 0);
    Element* element = elements[index];
    // Erasing shifts the later elements down one place: removing index 1 from [a, b, c] leaves [a,
    // c], and c's index becomes 1. The element is freed only after it has left the list.
    elements.erase(elements.begin() + index);
    delete element;
    // Both the list's own changed flag and the owner's NoteChange record the removal.
    changed = true;
    owner.NoteChange();
}

template <class Element>
bool AnyHasChanges(const std::vector<Element*>& elements)
{
    // Stops at the first element reporting changes; an empty list gives false.
    for (const Element* element : elements)
        if (element->HasChanges())
            return true;
    return false;
}

template <class Element>
bool AnyHasUpdates(const std::vector<Element*>& elements)
{
    for (const Element* element : elements)
        if (element->HasUpdates())
            return true;
    return false;
}

template <class Element>
void ResetAll(std::vector<Element*>& elements, bool changed)
{
    for (Element* element : elements)
    {
        // The changed argument selects which per-element flag is reset: true resets the changed
        // flag, false the updated flag.
        if (changed)
            element->ResetChangedFlag();
        else
            element->ResetUpdatedFlag();
    }
}

// Appends a new element, which the list owns from then on.
template <class Element>
Element* Append(KV_ControllableData& owner, std::vector<Element*>& elements, std::unique_ptr<Element> element,
                bool& changed)
{
    // push_back runs while the unique_ptr still owns the element, so if it throws, the element is
    // freed; release comes only after the list holds it.
    elements.push_back(element.get());
    changed = true;
    owner.NoteChange();
    return element.release();
}

} // namespace

// --- lines

unsigned KV_ViewPoint::GetNumberOfLines()
{
    // Lines, annotations and dimensions are fetched through InstantiateDrawingElements before use;
    // clipping planes use InstantiateBasic instead.
    InstantiateDrawingElements();
    return static_cast<unsigned>(m_lines.size());
}

KV_Line KV_ViewPoint::GetLineByIndex(unsigned index)
{
    InstantiateDrawingElements();
    // Returns a copy of the stored line, unlike the other getters, which return pointers into
    // their lists.
    return KV_Line(*ElementAt(m_lines, index));
}

KV_Line* KV_ViewPoint::CreateLine()
{
    return CreateLine(KV_3DPoint(), KV_3DPoint());
}

KV_Line* KV_ViewPoint::CreateLine(const KV_3DPoint& start, const KV_3DPoint& end)
{
    TryOperationAllowed(KV_Operation::ViewPointEdit);
    // On reaching the limit the whole line list is deleted before the throw, so the caller then
    // sees zero lines; that deletion does not set m_linesChanged.
    if (m_lines.size() >= MaxNumberOfLines)
    {
        DeleteLines();
        throw KV_Exception(
            KV_ErrorCode::TooManyLines,
            LimitText(L"The viewpoint already contains the allowed number of lines (%ld), collection cleared.",
                      MaxNumberOfLines),
            0);
    }
    // The new line is bound to this viewpoint and owned by m_lines from here on.
    return Append(*this, m_lines, std::make_unique<KV_Line>(this, start, end), m_linesChanged);
}

void KV_ViewPoint::RemoveLineByIndex(unsigned index)
{
    TryOperationAllowed(KV_Operation::ViewPointEdit);
    // An index at or past the end throws OutOfRange, and then nothing is removed.
    RemoveAt(*this, m_lines, index, m_linesChanged);
}

void KV_ViewPoint::DeleteLines()
{
    // No rights check and no change flag, unlike RemoveLineByIndex.
    DeleteAll(m_lines);
}

// --- clipping planes

unsigned KV_ViewPoint::GetNumberOfClippingPlanes()
{
    // Clipping planes need only InstantiateBasic, not the drawing elements.
    InstantiateBasic();
    return static_cast<unsigned>(m_clippingPlanes.size());
}

KV_ClippingPlane* KV_ViewPoint::GetClippingPlaneByIndex(unsigned index)
{
    InstantiateBasic();
    return ElementAt(m_clippingPlanes, index);
}

KV_ClippingPlane* KV_ViewPoint::CreateClippingPlane()
{
    return CreateClippingPlane(KV_3DPoint(), KV_3DPoint());
}

KV_ClippingPlane* KV_ViewPoint::CreateClippingPlane(const KV_3DPoint& direction, const KV_3DPoint& location)
{
    TryOperationAllowed(KV_Operation::ViewPointEdit);
    // Unlike the line limit, hitting this limit leaves the existing planes in place.
    if (m_clippingPlanes.size() >= MaxNumberOfClippingPlanes)
        throw KV_Exception(KV_ErrorCode::TooManyClippingPlanes,
                           LimitText(L"The viewpoint already contains the allowed number of clipping planes (%ld)",
                                     MaxNumberOfClippingPlanes),
                           0);
    return Append(*this, m_clippingPlanes, std::make_unique<KV_ClippingPlane>(this, direction, location),
                  m_clippingPlanesChanged);
}

void KV_ViewPoint::RemoveClippingPlaneByIndex(unsigned index)
{
    TryOperationAllowed(KV_Operation::ViewPointEdit);
    RemoveAt(*this, m_clippingPlanes, index, m_clippingPlanesChanged);
}

void KV_ViewPoint::DeleteClippingPlanes()
{
    DeleteAll(m_clippingPlanes);
}

void KV_ViewPoint::DiscardClippingPlanes()
{
    // Does the same as DeleteClippingPlanes.
    DeleteClippingPlanes();
}

// --- annotations and dimensions

unsigned KV_ViewPoint::GetNumberOfAnnotations()
{
    InstantiateDrawingElements();
    return static_cast<unsigned>(m_annotations.size());
}

unsigned KV_ViewPoint::GetNumberOfDimensions()
{
    InstantiateDrawingElements();
    return static_cast<unsigned>(m_dimensions.size());
}

KV_Annotation* KV_ViewPoint::GetAnnotationByIndex(unsigned index)
{
    InstantiateDrawingElements();
    return ElementAt(m_annotations, index);
}

KV_Dimension* KV_ViewPoint::GetDimensionByIndex(unsigned index)
{
    InstantiateDrawingElements();
    return ElementAt(m_dimensions, index);
}

KV_Annotation* KV_ViewPoint::CreateAnnotation()
{
    TryOperationAllowed(KV_Operation::ViewPointEdit);
    // Both annotation overloads check the same limit before creating anything.
    if (m_annotations.size() >= MaxNumberOfAnnotations)
        throw KV_Exception(KV_ErrorCode::TooManyAnnotations,
                           LimitText(L"The viewpoint already contains the allowed number of annotations (%ld)",
                                     MaxNumberOfAnnotations),
                           0);
    return Append(*this, m_annotations, std::make_unique<KV_Annotation>(this), m_annotationsChanged);
}

KV_Annotation* KV_ViewPoint::CreateAnnotation(const KV_3DPoint& normal, const KV_3DPoint& origin,
                                              const KV_3DPoint& widthPoint, const KV_3DPoint& heightPoint,
                                              unsigned type, double lineWidth, const std::wstring& color)
{
    TryOperationAllowed(KV_Operation::ViewPointEdit);
    if (m_annotations.size() >= MaxNumberOfAnnotations)
        throw KV_Exception(KV_ErrorCode::TooManyAnnotations,
                           LimitText(L"The viewpoint already contains the allowed number of annotations (%ld)",
                                     MaxNumberOfAnnotations),
                           0);
    return Append(
        *this, m_annotations,
        std::make_unique<KV_Annotation>(this, normal, origin, widthPoint, heightPoint, type, lineWidth, color),
        m_annotationsChanged);
}

KV_Dimension* KV_ViewPoint::CreateDimension()
{
    TryOperationAllowed(KV_Operation::ViewPointEdit);
    if (m_dimensions.size() >= MaxNumberOfDimensions)
        throw KV_Exception(
            KV_ErrorCode::TooManyDimensions,
            LimitText(L"The viewpoint already contains the allowed number of dimensions (%ld)", MaxNumberOfDimensions),
            0);
    return Append(*this, m_dimensions, std::make_unique<KV_Dimension>(this), m_dimensionsChanged);
}

void KV_ViewPoint::RemoveAnnotationByIndex(unsigned index)
{
    TryOperationAllowed(KV_Operation::ViewPointEdit);
    RemoveAt(*this, m_annotations, index, m_annotationsChanged);
}

void KV_ViewPoint::RemoveDimensionByIndex(unsigned index)
{
    TryOperationAllowed(KV_Operation::ViewPointEdit);
    RemoveAt(*this, m_dimensions, index, m_dimensionsChanged);
}

void KV_ViewPoint::DeleteAnnotations()
{
    DeleteAll(m_annotations);
}

void KV_ViewPoint::DeleteDimensions()
{
    DeleteAll(m_dimensions);
}

void KV_ViewPoint::DeleteDrawingElements()
{
    // Clipping planes are not among the drawing elements; DeleteGeometry removes those as well.
    DeleteAnnotations();
    DeleteDimensions();
    DeleteLines();
}

void KV_ViewPoint::DiscardDrawingElements()
{
    DeleteDrawingElements();
}

// --- lines into annotations

void KV_ViewPoint::ConvertLines()
{
    // Appends one annotation per line after the existing annotations, reserving room first; the
    // lines themselves stay in m_lines. Consecutive lines, where each previous line IsConnected to
    // the next, form a run, and the loop tries to give each run one shared plane normal.
    const std::size_t runOffset = m_annotations.size();
    m_annotations.reserve(runOffset + m_lines.size());

    std::size_t runStart = runOffset;
    bool runNormalKnown = false;
    const KV_Line* previous = nullptr;
    // Each new annotation starts with this up vector as a placeholder normal, until a run normal
    // or its own normal is set.
    const KV_3DPoint up(0.0, 0.0, 1.0);

    // A run in which no plane was found: each annotation gets the normal of
    // its own width direction.
    auto closeRun = [&]() {
        if (!runNormalKnown)
            for (std::size_t i = runStart; i < m_annotations.size(); ++i)
                m_annotations[i]->CreateNormal();
    };

    for (const KV_Line* line : m_lines)
    {
        // The origin and height point are the line's start and the width point is its end; type 1,
        // line width -3.0 and the default colour are fixed.
        auto annotation = std::make_unique<KV_Annotation>(this, up, line->GetStartPoint(), line->GetEndPoint(),
                                                          line->GetStartPoint(), 1u, -3.0, annotationDefaultColor);
        // The first line never ends a run; a later line ends one when the previous line is not
        // connected to it.
        bool runEnds = previous == nullptr ? false : !previous->IsConnected(line);
        if (previous != nullptr && !runEnds)
        {
            KV_Annotation* last = m_annotations.back();
            // CreateNormal(last) tries to derive a normal from this segment together with the
            // previous annotation. The first success in a run also puts that normal on the
            // previous annotation and fixes it for the run; a failure after that copies the run
            // normal.
            const bool taken = annotation->CreateNormal(last);
            if (taken && runNormalKnown)
            {
                // A segment leaving the run's plane opens a new run.
                runEnds = !last->GetNormal().IsSameVectorAbs(&annotation->GetNormal());
            }
            else if (taken)
            {
                last->SetNormal(&annotation->GetNormal());
                runNormalKnown = true;
            }
            else if (runNormalKnown)
            {
                annotation->SetNormal(&last->GetNormal());
            }
        }
        // Example: lines A, B and C, where A connects to B but B does not connect to C. B derives
        // a normal with A, so the run A-B is known; at C that run ends with nothing to fill, and C
        // starts a run that the final closeRun gives its own normal.
        if (runEnds)
        {
            closeRun();
            runStart = m_annotations.size();
            runNormalKnown = false;
        }
        m_annotations.push_back(annotation.release());
        previous = line;
    }
    // Closes the last run, which the loop never ends itself.
    closeRun();

    // Flags are reset on every annotation, including those that existed before the call, so the
    // converted annotations report no changes or updates of their own.
    for (KV_Annotation* annotation : m_annotations)
    {
        annotation->ResetChangedFlag();
        annotation->ResetUpdatedFlag();
    }
}

// --- helpers of the viewpoint's own life cycle

void KV_ViewPoint::DeleteGeometry()
{
    // Unlike DeleteDrawingElements, this also removes clipping planes; no change flags are set.
    DeleteClippingPlanes();
    DeleteAnnotations();
    DeleteDimensions();
    DeleteLines();
}

bool KV_ViewPoint::GeometryHasChanges() const
{
    // True if any list flag or any element reports changes; evaluation stops at the first true.
    return m_linesChanged || AnyHasChanges(m_lines) || m_clippingPlanesChanged || AnyHasChanges(m_clippingPlanes) ||
           m_annotationsChanged || AnyHasChanges(m_annotations) || m_dimensionsChanged ||
           AnyHasChanges(m_dimensions);
}

bool KV_ViewPoint::GeometryHasUpdates() const
{
    return m_linesUpdated || AnyHasUpdates(m_lines) || m_clippingPlanesUpdated || AnyHasUpdates(m_clippingPlanes) ||
           m_annotationsUpdated || AnyHasUpdates(m_annotations) || m_dimensionsUpdated ||
           AnyHasUpdates(m_dimensions);
}

// The conditional picks which list flag to clear; the same changed argument then selects the
// per-element flag in ResetAll.
void KV_ViewPoint::ResetGeometryFlags(bool changed)
{
    (changed ? m_linesChanged : m_linesUpdated) = false;
    (changed ? m_clippingPlanesChanged : m_clippingPlanesUpdated) = false;
    (changed ? m_annotationsChanged : m_annotationsUpdated) = false;
    (changed ? m_dimensionsChanged : m_dimensionsUpdated) = false;
    ResetAll(m_lines, changed);
    ResetAll(m_clippingPlanes, changed);
    ResetAll(m_annotations, changed);
    ResetAll(m_dimensions, changed);
}

void KV_ViewPoint::CopyGeometryFrom(const KV_ViewPoint& source)
{
    // Each element is rebuilt for this viewpoint, so it registers its own
    // points and cells and takes its right to be edited from this viewpoint.
    DeleteGeometry();
    // Lines and clipping planes are rebuilt from their points only; annotations and dimensions use
    // their copy constructors with this viewpoint as owner.
    m_lines.reserve(source.m_lines.size());
    for (const KV_Line* line : source.m_lines)
        m_lines.push_back(new KV_Line(this, line->GetStartPoint(), line->GetEndPoint()));
    m_clippingPlanes.reserve(source.m_clippingPlanes.size());
    for (const KV_ClippingPlane* plane : source.m_clippingPlanes)
        m_clippingPlanes.push_back(new KV_ClippingPlane(this, plane->GetDirection(), plane->GetLocation()));
    m_annotations.reserve(source.m_annotations.size());
    for (const KV_Annotation* annotation : source.m_annotations)
        m_annotations.push_back(new KV_Annotation(this, *annotation));
    m_dimensions.reserve(source.m_dimensions.size());
    for (const KV_Dimension* dimension : source.m_dimensions)
        m_dimensions.push_back(new KV_Dimension(this, *dimension));

    // The copy takes over the source's list flags, so it reports the same change and update state
    // even though every element is new.
    m_linesChanged = source.m_linesChanged;
    m_linesUpdated = source.m_linesUpdated;
    m_clippingPlanesChanged = source.m_clippingPlanesChanged;
    m_clippingPlanesUpdated = source.m_clippingPlanesUpdated;
    m_annotationsChanged = source.m_annotationsChanged;
    m_annotationsUpdated = source.m_annotationsUpdated;
    m_dimensionsChanged = source.m_dimensionsChanged;
    m_dimensionsUpdated = source.m_dimensionsUpdated;
}

} // namespace Korvalith_internal
