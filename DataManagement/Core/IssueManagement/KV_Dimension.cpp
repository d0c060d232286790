/*
 * Keeps a dimension of a viewpoint as eight 3D points (two end points with their normals and
 * vectors, an up vector and a direction to the camera) and ten value cells, each owned by the
 * dimension and reporting to it. Both constructors build the members and then call Initialize,
 * which lists the points and cells for the base class and fixes the rights from the viewpoint
 * once. The setters check DimensionEdit before writing. Merge reads the server object in a fixed
 * member order, and GetAsJsonObject writes the same eighteen keys back, so a written object can be
 * merged again.
 */
#include "KV_Dimension.h"

#include "KV_CellMerge.h"
#include "KV_Exception.h"
#include "KV_ViewPoint.h"

namespace Korvalith_internal {

namespace {

// Throws KV_Exception 7 or 72 when the member is missing or not an object.
void MergePoint(const WValue& value, const wchar_t* name, KV_3DPoint& point, bool force)
{
    // The look-up runs before the point is touched, so when it throws for a missing member the
    // point keeps its values.
    point.Merge(JsonHelper::GetObjectMember(value, name), force);
}

} // namespace

// Defaults: types and symbols 0, not point-to-point, no colour, line width, text height and end
// point symbol height 1.0, and no extended data; the points start from KV_3DPoint's own default.
KV_Dimension::KV_Dimension(KV_ViewPoint* viewpoint)
    : KV_ControllableData(viewpoint),
      m_firstPoint(this),
      m_firstNormal(this),
      m_firstVector(this),
      m_firstType(this, 0u),
      m_secondPoint(this),
      m_secondNormal(this),
      m_secondVector(this),
      m_secondType(this, 0u),
      m_isPointToPoint(this, false),
      m_upVector(this),
      m_dirToCameraVector(this),
      m_color(this, std::wstring()),
      m_lineWidth(this, 1.0),
      m_textHeight(this, 1.0),
      m_firstPointSymbol(this, 0u),
      m_secondPointSymbol(this, 0u),
      m_endPointSymbolHeight(this, 1.0),
      m_extendedData(this, std::wstring())
{
    Initialize(viewpoint);
}

// Values are read from other through its getters and the points are copied from its points, but
// the rights come from Initialize with the new viewpoint, not from other: a copy made for a
// viewpoint that denies ViewPointEdit gets no DimensionEdit even if other had it.
KV_Dimension::KV_Dimension(KV_ViewPoint* viewpoint, const KV_Dimension& other)
    : KV_ControllableData(viewpoint),
      m_firstPoint(this, other.m_firstPoint),
      m_firstNormal(this, other.m_firstNormal),
      m_firstVector(this, other.m_firstVector),
      m_firstType(this, other.GetFirstType()),
      m_secondPoint(this, other.m_secondPoint),
      m_secondNormal(this, other.m_secondNormal),
      m_secondVector(this, other.m_secondVector),
      m_secondType(this, other.GetSecondType()),
      m_isPointToPoint(this, other.GetIsPointToPoint()),
      m_upVector(this, other.m_upVector),
      m_dirToCameraVector(this, other.m_dirToCameraVector),
      m_color(this, other.GetColor()),
      m_lineWidth(this, other.GetLineWidth()),
      m_textHeight(this, other.GetTextHeight()),
      m_firstPointSymbol(this, other.GetFirstPointSymbol()),
      m_secondPointSymbol(this, other.GetSecondPointSymbol()),
      m_endPointSymbolHeight(this, other.GetEndPointSymbolHeight()),
      m_extendedData(this, other.GetExtendedData())
{
    Initialize(viewpoint);
}

// Called once from each constructor; it appends, so a second call would list each point and cell
// twice.
void KV_Dimension::Initialize(KV_ViewPoint* viewpoint)
{
    // The eight points become child nodes that notify the dimension when they change.
    for (KV_3DPoint* point : {&m_firstPoint, &m_firstNormal, &m_firstVector, &m_secondPoint, &m_secondNormal,
                              &m_secondVector, &m_upVector, &m_dirToCameraVector})
    {
        point->SetNotifyOwner(true);
        m_childNodes.push_back(point);
    }
    for (KV_Data* cell : std::initializer_list<KV_Data*>{&m_firstType, &m_secondType, &m_isPointToPoint, &m_color,
                                                        &m_lineWidth, &m_textHeight, &m_firstPointSymbol,
                                                        &m_secondPointSymbol, &m_endPointSymbolHeight,
                                                        &m_extendedData})
    {
        // Each cell is owned by the dimension and needs DimensionEdit to change.
        cell->SetParameters(this, true, KV_Operation::DimensionEdit);
        m_cells.push_back(cell);
    }
    // ModificationStamp is always granted here; DimensionEdit only when a viewpoint is given and
    // it allows ViewPointEdit for no particular user (nullptr), so a dimension built without a
    // viewpoint gets no DimensionEdit here.
    m_allowedOperations.insert(KV_Operation::ModificationStamp);
    if (viewpoint && viewpoint->IsOperationAllowed(KV_Operation::ViewPointEdit, nullptr))
        m_allowedOperations.insert(KV_Operation::DimensionEdit);
}

KV_Dimension::~KV_Dimension() = default;

// Points are returned by reference to the stored member, cell values by copy.
const KV_3DPoint& KV_Dimension::GetFirstPoint() const { return m_firstPoint; }
const KV_3DPoint& KV_Dimension::GetFirstNormal() const { return m_firstNormal; }
const KV_3DPoint& KV_Dimension::GetFirstVector() const { return m_firstVector; }
unsigned KV_Dimension::GetFirstType() const { return m_firstType.GetValue(); }
const KV_3DPoint& KV_Dimension::GetSecondPoint() const { return m_secondPoint; }
const KV_3DPoint& KV_Dimension::GetSecondNormal() const { return m_secondNormal; }
const KV_3DPoint& KV_Dimension::GetSecondVector() const { return m_secondVector; }
unsigned KV_Dimension::GetSecondType() const { return m_secondType.GetValue(); }
bool KV_Dimension::GetIsPointToPoint() const { return m_isPointToPoint.GetValue(); }
const KV_3DPoint& KV_Dimension::GetUpVector() const { return m_upVector; }
const KV_3DPoint& KV_Dimension::GetDirToCameraVector() const { return m_dirToCameraVector; }
std::wstring KV_Dimension::GetColor() const { return m_color.GetValue(); }
double KV_Dimension::GetLineWidth() const { return m_lineWidth.GetValue(); }
double KV_Dimension::GetTextHeight() const { return m_textHeight.GetValue(); }
unsigned KV_Dimension::GetFirstPointSymbol() const { return m_firstPointSymbol.GetValue(); }
unsigned KV_Dimension::GetSecondPointSymbol() const { return m_secondPointSymbol.GetValue(); }
double KV_Dimension::GetEndPointSymbolHeight() const { return m_endPointSymbolHeight.GetValue(); }
std::wstring KV_Dimension::GetExtendedData() const { return m_extendedData.GetValue(); }

void KV_Dimension::SetFirstPoint(const KV_3DPoint& point, const KV_3DPoint& normal, const KV_3DPoint& vector,
                                 unsigned type)
{
    // The right is checked before any write, so a refused edit throws with all four members
    // unchanged.
    TryOperationAllowed(KV_Operation::DimensionEdit);
    m_firstPoint.Set(point);
    m_firstNormal.Set(normal);
    m_firstVector.Set(vector);
    m_firstType.Set(type);
}

void KV_Dimension::SetSecondPoint(const KV_3DPoint& point, const KV_3DPoint& normal, const KV_3DPoint& vector,
                                  unsigned type)
{
    TryOperationAllowed(KV_Operation::DimensionEdit);
    m_secondPoint.Set(point);
    m_secondNormal.Set(normal);
    m_secondVector.Set(vector);
    m_secondType.Set(type);
}

void KV_Dimension::SetAdditionalParameters(bool pointToPoint, const KV_3DPoint& upVector,
                                           const KV_3DPoint& dirToCamera, const std::wstring& color,
                                           double lineWidth, double textHeight, unsigned firstPointSymbol,
                                           unsigned secondPointSymbol, double endPointSymbolHeight)
{
    // Same order as the point setters: the check first, then nine writes.
    TryOperationAllowed(KV_Operation::DimensionEdit);
    m_isPointToPoint.Set(pointToPoint);
    m_upVector.Set(upVector);
    m_dirToCameraVector.Set(dirToCamera);
    m_color.Set(color);
    m_lineWidth.Set(lineWidth);
    m_textHeight.Set(textHeight);
    m_firstPointSymbol.Set(firstPointSymbol);
    m_secondPointSymbol.Set(secondPointSymbol);
    m_endPointSymbolHeight.Set(endPointSymbolHeight);
}

void KV_Dimension::SetExtendedData(const std::wstring& data)
{
    // No explicit check here; the right is left to the cell, which Initialize bound to
    // DimensionEdit.
    m_extendedData.Set(data);
}

void KV_Dimension::Merge(const WValue& value, bool force)
{
    // A value that is not an object is ignored without error.
    if (!value.IsObject())
        return;
    // The eleven members in the try are merged in order. An exception from any of them stops at
    // that member, keeps what merged before it and skips everything after it, including the seven
    // members below. For example, with first_point and first_normal present but first_vector
    // missing, the first two merge, and first_type through extended_data keep their values.
    try
    {
        MergePoint(value, L"first_point", m_firstPoint, force);
        MergePoint(value, L"first_normal", m_firstNormal, force);
        MergePoint(value, L"first_vector", m_firstVector, force);
        MergeCell(value, L"first_type", m_firstType, force);
        MergePoint(value, L"second_point", m_secondPoint, force);
        MergePoint(value, L"second_normal", m_secondNormal, force);
        MergePoint(value, L"second_vector", m_secondVector, force);
        MergeCell(value, L"second_type", m_secondType, force);
        MergeCell(value, L"is_point_to_point", m_isPointToPoint, force);
        MergePoint(value, L"up_vector", m_upVector, force);
        MergePoint(value, L"dir_to_camera_vector", m_dirToCameraVector, force);
    }
    catch (const KV_Exception&)
    {
        // A missing or ill-typed point ends the merge; what merged stays.
        return;
    }
    // These calls are outside the try, so an exception from any of them reaches the caller.
    MergeCell(value, L"color", m_color, force);
    MergeCell(value, L"line_width", m_lineWidth, force);
    MergeCell(value, L"text_height", m_textHeight, force);
    MergeCell(value, L"first_point_symbol", m_firstPointSymbol, force);
    MergeCell(value, L"second_point_symbol", m_secondPointSymbol, force);
    MergeCell(value, L"endpoint_symbol_height", m_endPointSymbolHeight, force);
    MergeCell(value, L"extended_data", m_extendedData, force);
}

rapidjson::Value KV_Dimension::GetAsJsonObject(JsonAllocator& allocator) const
{
    // Every member is written, whatever its value, under the same key Merge reads, including
    // endpoint_symbol_height.
    rapidjson::Value object(rapidjson::kObjectType);
    object.AddMember("first_point", m_firstPoint.GetAsJsonObject(allocator), allocator);
    object.AddMember("first_normal", m_firstNormal.GetAsJsonObject(allocator), allocator);
    object.AddMember("first_vector", m_firstVector.GetAsJsonObject(allocator), allocator);
    object.AddMember("first_type", JsonHelper::GetAsJsonUnsignedInteger(GetFirstType()), allocator);
    object.AddMember("second_point", m_secondPoint.GetAsJsonObject(allocator), allocator);
    object.AddMember("second_normal", m_secondNormal.GetAsJsonObject(allocator), allocator);
    object.AddMember("second_vector", m_secondVector.GetAsJsonObject(allocator), allocator);
    object.AddMember("second_type", JsonHelper::GetAsJsonUnsignedInteger(GetSecondType()), allocator);
    object.AddMember("is_point_to_point", JsonHelper::GetAsJsonBoolean(GetIsPointToPoint()), allocator);
    object.AddMember("up_vector", m_upVector.GetAsJsonObject(allocator), allocator);
    object.AddMember("dir_to_camera_vector", m_dirToCameraVector.GetAsJsonObject(allocator), allocator);
    object.AddMember("color", JsonHelper::GetAsJsonString(GetColor(), allocator), allocator);
    object.AddMember("line_width", JsonHelper::GetAsJsonDouble(GetLineWidth()), allocator);
    object.AddMember("text_height", JsonHelper::GetAsJsonDouble(GetTextHeight()), allocator);
    object.AddMember("first_point_symbol", JsonHelper::GetAsJsonUnsignedInteger(GetFirstPointSymbol()), allocator);
    object.AddMember("second_point_symbol", JsonHelper::GetAsJsonUnsignedInteger(GetSecondPointSymbol()),
                     allocator);
    object.AddMember("endpoint_symbol_height", JsonHelper::GetAsJsonDouble(GetEndPointSymbolHeight()), allocator);
    object.AddMember("extended_data", JsonHelper::GetAsJsonString(GetExtendedData(), allocator), allocator);
    return object;
}

} // namespace Korvalith_internal
