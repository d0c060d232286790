/*
 * Implements an annotation made of four owned points and nine value cells, wired up in an
 * Initialize step that every constructor ends with. That step makes the points notify the
 * annotation and lists them as child nodes, binds the cells to AnnotationEdit, and grants that
 * right only if the viewpoint allows ViewPointEdit at that moment. Set, SetNormal and assignment
 * check the right themselves; the line, text and extended-data setters leave it to the cells. The
 * normal helpers build vectors from free points and always finish with NormalizeNormal. Merge
 * reads the server object points first, and GetAsJsonObject writes back the same member names.
 */
#include "KV_Annotation.h"

#include "KV_CellMerge.h"
#include <cmath>

#include "KV_Exception.h"
#include "KV_ViewPoint.h"

namespace Korvalith_internal {

namespace {

// A normal no longer than this is treated as zero and replaced with (0, 0, 1).
const double NORMAL_MIN_LENGTH = 1e-11;

// b - a, as a free point.
KV_3DPoint Difference(const KV_3DPoint& a, const KV_3DPoint& b)
{
    return KV_3DPoint(b.GetX() - a.GetX(), b.GetY() - a.GetY(), b.GetZ() - a.GetZ());
}

KV_3DPoint Cross(const KV_3DPoint& a, const KV_3DPoint& b)
{
    // The cross product of a and b; for example, (1, 0, 0) with (0, 1, 0) gives (0, 0, 1).
    return KV_3DPoint(a.GetY() * b.GetZ() - a.GetZ() * b.GetY(), a.GetZ() * b.GetX() - a.GetX() * b.GetZ(),
                      a.GetX() * b.GetY() - a.GetY() * b.GetX());
}

} // namespace

KV_Annotation::KV_Annotation(KV_ViewPoint* viewpoint)
    : KV_ControllableData(viewpoint),
      m_normal(this),
      m_origin(this),
      m_widthPoint(this),
      m_heightPoint(this),
      m_type(this, 0u),
      m_lineWidth(this, 1.0),
      m_color(this, std::wstring()),
      m_lineType(this, 0u),
      m_lineStartPointSymbol(this, 0u),
      m_lineEndPointSymbol(this, 0u),
      m_text(this, std::wstring()),
      m_characterWidth(this, 1.0),
      m_extendedData(this, std::wstring())
{
    Initialize(viewpoint);
}

KV_Annotation::KV_Annotation(KV_ViewPoint* viewpoint, const KV_3DPoint& normal, const KV_3DPoint& origin,
                             const KV_3DPoint& widthPoint, const KV_3DPoint& heightPoint, unsigned type,
                             double lineWidth, const std::wstring& color)
    : KV_ControllableData(viewpoint),
      m_normal(this, normal),
      m_origin(this, origin),
      m_widthPoint(this, widthPoint),
      m_heightPoint(this, heightPoint),
      m_type(this, type),
      m_lineWidth(this, lineWidth),
      m_color(this, color),
      m_lineType(this, 0u),
      m_lineStartPointSymbol(this, 0u),
      m_lineEndPointSymbol(this, 0u),
      m_text(this, std::wstring()),
      m_characterWidth(this, 1.0),
      m_extendedData(this, std::wstring())
{
    Initialize(viewpoint);
}

KV_Annotation::KV_Annotation(KV_ViewPoint* viewpoint, const KV_Annotation& other)
    : KV_ControllableData(viewpoint),
      m_normal(this, other.m_normal),
      m_origin(this, other.m_origin),
      m_widthPoint(this, other.m_widthPoint),
      m_heightPoint(this, other.m_heightPoint),
      m_type(this, other.GetType()),
      m_lineWidth(this, other.GetLineWidth()),
      m_color(this, other.GetColor()),
      m_lineType(this, other.GetLineType()),
      m_lineStartPointSymbol(this, other.GetLineStartPointSymbol()),
      m_lineEndPointSymbol(this, other.GetLineEndPointSymbol()),
      m_text(this, other.GetText()),
      m_characterWidth(this, other.GetCharacterWidth()),
      m_extendedData(this, other.GetExtendedData())
{
    Initialize(viewpoint);
}

KV_Annotation::~KV_Annotation() = default;

void KV_Annotation::Initialize(KV_ViewPoint* viewpoint)
{
    for (KV_3DPoint* point : {&m_normal, &m_origin, &m_widthPoint, &m_heightPoint})
    {
        // Owned points start with notification off. Turning it on lets a change to any coordinate
        // reach this annotation.
        point->SetNotifyOwner(true);
        m_childNodes.push_back(point);
    }
    for (KV_Data* cell : std::initializer_list<KV_Data*>{&m_type, &m_lineWidth, &m_color, &m_lineType,
                                                        &m_lineStartPointSymbol, &m_lineEndPointSymbol, &m_text,
                                                        &m_characterWidth, &m_extendedData})
    {
        // Each of the nine cells is guarded by AnnotationEdit and owned by this annotation.
        cell->SetParameters(this, true, KV_Operation::AnnotationEdit);
        m_cells.push_back(cell);
    }
    // ModificationStamp is always granted. AnnotationEdit is granted only if the viewpoint allows
    // ViewPointEdit now; a null viewpoint gives no edit right, and the set is not revisited later.
    m_allowedOperations.insert(KV_Operation::ModificationStamp);
    if (viewpoint && viewpoint->IsOperationAllowed(KV_Operation::ViewPointEdit, nullptr))
        m_allowedOperations.insert(KV_Operation::AnnotationEdit);
}

KV_Annotation& KV_Annotation::operator=(const KV_Annotation& other)
{
    // Assignment goes through Set, so it throws without AnnotationEdit. Line type, the two
    // symbols, text, character width and extended data are not copied.
    if (this != &other)
        Set(other.m_normal, other.m_origin, other.m_widthPoint, other.m_heightPoint, other.GetType(),
            other.GetLineWidth(), other.GetColor());
    return *this;
}

const KV_3DPoint& KV_Annotation::GetNormal() const { return m_normal; }
const KV_3DPoint& KV_Annotation::GetOrigin() const { return m_origin; }
const KV_3DPoint& KV_Annotation::GetWidthPoint() const { return m_widthPoint; }
const KV_3DPoint& KV_Annotation::GetHeightPoint() const { return m_heightPoint; }
unsigned KV_Annotation::GetType() const { return m_type.GetValue(); }
double KV_Annotation::GetLineWidth() const { return m_lineWidth.GetValue(); }
std::wstring KV_Annotation::GetColor() const { return m_color.GetValue(); }
unsigned KV_Annotation::GetLineType() const { return m_lineType.GetValue(); }
unsigned KV_Annotation::GetLineStartPointSymbol() const { return m_lineStartPointSymbol.GetValue(); }
unsigned KV_Annotation::GetLineEndPointSymbol() const { return m_lineEndPointSymbol.GetValue(); }
std::wstring KV_Annotation::GetText() const { return m_text.GetValue(); }
double KV_Annotation::GetCharacterWidth() const { return m_characterWidth.GetValue(); }
std::wstring KV_Annotation::GetExtendedData() const { return m_extendedData.GetValue(); }

void KV_Annotation::Set(const KV_3DPoint& normal, const KV_3DPoint& origin, const KV_3DPoint& widthPoint,
                        const KV_3DPoint& heightPoint, unsigned type, double lineWidth, const std::wstring& color)
{
    // The check comes first, so a denied call throws before any point or cell changes.
    TryOperationAllowed(KV_Operation::AnnotationEdit);
    m_normal.Set(normal);
    m_origin.Set(origin);
    m_widthPoint.Set(widthPoint);
    m_heightPoint.Set(heightPoint);
    m_type.Set(type);
    m_lineWidth.Set(lineWidth);
    m_color.Set(color);
}

void KV_Annotation::SetNormal(const KV_3DPoint* normal)
{
    TryOperationAllowed(KV_Operation::AnnotationEdit);
    m_normal.Set(*normal);
    NormalizeNormal();
}

void KV_Annotation::NormalizeNormal()
{
    const double x = m_normal.GetX();
    const double y = m_normal.GetY();
    const double z = m_normal.GetZ();
    // For example, the normal (3, 0, 4) has length 5 and scale 0.2, so it becomes (0.6, 0, 0.8).
    const double length = std::sqrt(z * z + (y * y + x * x));
    if (length > NORMAL_MIN_LENGTH)
    {
        const double scale = 1.0 / length;
        // The new value is set through a free point, so only the axes that actually differ get
        // marked.
        m_normal.Set(KV_3DPoint(x * scale, y * scale, z * scale));
    }
    else
    {
        // For example, (0, 0, 0) or (1e-12, 0, 0) both become (0, 0, 1).
        m_normal.Set(KV_3DPoint(0.0, 0.0, 1.0));
    }
}

void KV_Annotation::CreateNormal()
{
    // A helper point above the origin spans, with the width direction, a
    // vertical plane whose normal is horizontal; for a vertical width
    // direction the helper lies beside the origin instead.
    KV_3DPoint helper(m_origin.GetX(), m_origin.GetY(), m_origin.GetZ() + 10.0);
    // For example, origin (0, 0, 0) and width point (0, 0, 5) differ in neither x nor y by 1e-5,
    // so the helper moves to (0, 10, 0). The cross product is then (50, 0, 0), which normalises to
    // (1, 0, 0).
    if (std::fabs(m_origin.GetX() - m_widthPoint.GetX()) < 1e-5 &&
        std::fabs(m_origin.GetY() - m_widthPoint.GetY()) < 1e-5)
        helper = KV_3DPoint(m_origin.GetX(), m_origin.GetY() + 10.0, m_origin.GetZ());
    // For example, origin (0, 0, 0) and width point (4, 0, 0) give a helper direction of (0, 0,
    // 10) and a width direction of (4, 0, 0). Their cross product is (0, 40, 0), which normalises
    // to (0, 1, 0).
    m_normal.Set(Cross(Difference(m_origin, helper), Difference(m_origin, m_widthPoint)));
    NormalizeNormal();
}

bool KV_Annotation::CreateNormal(const KV_Annotation* other)
{
    // For example, parallel widths such as (1, 0, 0) and (2, 0, 0) give a zero cross product.
    const KV_3DPoint cross = Cross(Difference(m_origin, m_widthPoint), Difference(other->m_origin, other->m_widthPoint));
    const KV_3DPoint zero;
    // The zero test uses the 1e-5 point tolerance, so short directions count as parallel. For
    // example, (0.001, 0, 0) and (0, 0.001, 0) give (0, 0, 1e-6), and the old normal is kept.
    const bool taken = !cross.IsSamePoint(&zero);
    if (taken)
        m_normal.Set(cross);
    // This runs even when the cross product is refused, so the kept normal is also unit length
    // afterwards.
    NormalizeNormal();
    return taken;
}

void KV_Annotation::SetLineParameters(unsigned lineType, unsigned startPointSymbol, unsigned endPointSymbol)
{
    // There is no check of its own. The cells are set in order, so if a later cell refuses, the
    // earlier ones keep their new values.
    m_lineType.Set(lineType);
    m_lineStartPointSymbol.Set(startPointSymbol);
    m_lineEndPointSymbol.Set(endPointSymbol);
}

void KV_Annotation::SetTextParameters(const std::wstring& text, double characterWidth)
{
    m_text.Set(text);
    m_characterWidth.Set(characterWidth);
}

void KV_Annotation::SetExtendedData(const std::wstring& data)
{
    m_extendedData.Set(data);
}

void KV_Annotation::Merge(const WValue& value, bool force)
{
    // A value that is not an object is ignored without notice.
    if (!value.IsObject())
        return;
    try
    {
        // GetObjectMember throws KV_Exception for a missing or ill-typed point. The points merge
        // in the order normal, origin, width, height, so for example a missing origin leaves the
        // normal already merged.
        m_normal.Merge(JsonHelper::GetObjectMember(value, L"normal"), force);
        m_origin.Merge(JsonHelper::GetObjectMember(value, L"origin"), force);
        m_widthPoint.Merge(JsonHelper::GetObjectMember(value, L"width_point"), force);
        m_heightPoint.Merge(JsonHelper::GetObjectMember(value, L"height_point"), force);
    }
    catch (const KV_Exception&)
    {
        // A missing or ill-typed point ends the merge; what merged stays.
        return;
    }
    // The scalar cells are reached only when all four points were present. Each MergeCell merges
    // only a member present with the cell's type.
    MergeCell(value, L"type", m_type, force);
    MergeCell(value, L"line_width", m_lineWidth, force);
    MergeCell(value, L"color", m_color, force);
    MergeCell(value, L"line_type", m_lineType, force);
    MergeCell(value, L"line_startpoint_symbol", m_lineStartPointSymbol, force);
    MergeCell(value, L"line_endpoint_symbol", m_lineEndPointSymbol, force);
    MergeCell(value, L"char_width", m_characterWidth, force);
    MergeCell(value, L"text", m_text, force);
    MergeCell(value, L"extended_data", m_extendedData, force);
}

rapidjson::Value KV_Annotation::GetAsJsonObject(JsonAllocator& allocator) const
{
    // The member names match the keys Merge reads, so an object written here can be merged back.
    rapidjson::Value object(rapidjson::kObjectType);
    object.AddMember("origin", m_origin.GetAsJsonObject(allocator), allocator);
    object.AddMember("normal", m_normal.GetAsJsonObject(allocator), allocator);
    object.AddMember("height_point", m_heightPoint.GetAsJsonObject(allocator), allocator);
    object.AddMember("width_point", m_widthPoint.GetAsJsonObject(allocator), allocator);
    object.AddMember("type", JsonHelper::GetAsJsonUnsignedInteger(GetType()), allocator);
    object.AddMember("line_width", JsonHelper::GetAsJsonDouble(GetLineWidth()), allocator);
    object.AddMember("color", JsonHelper::GetAsJsonString(GetColor(), allocator), allocator);
    object.AddMember("line_type", JsonHelper::GetAsJsonUnsignedInteger(GetLineType()), allocator);
    object.AddMember("line_startpoint_symbol", JsonHelper::GetAsJsonUnsignedInteger(GetLineStartPointSymbol()),
                     allocator);
    object.AddMember("line_endpoint_symbol", JsonHelper::GetAsJsonUnsignedInteger(GetLineEndPointSymbol()),
                     allocator);
    object.AddMember("char_width", JsonHelper::GetAsJsonDouble(GetCharacterWidth()), allocator);
    object.AddMember("text", JsonHelper::GetAsJsonString(GetText(), allocator), allocator);
    object.AddMember("extended_data", JsonHelper::GetAsJsonString(GetExtendedData(), allocator), allocator);
    return object;
}

} // namespace Korvalith_internal
