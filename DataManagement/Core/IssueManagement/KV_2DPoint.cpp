/*
 * Keeps a 2D position as two double cells, both bound to this point as owner and to its edit
 * operation. Every constructor funnels into the owner-and-coordinates one, which binds both cells.
 * Change and update marks are read and cleared across the point's own flag and both cells. Server
 * data enters through merges, either from another point or from a JSON object.
 */
#include "KV_2DPoint.h"

#include "JsonHelper.h"

namespace Korvalith_internal {

namespace {
// A member that is missing or not numeric leaves the cell untouched; force is passed straight to
// the cell's merge.
void MergeAxis(KV_Value<double>& cell, const WValue& value, const wchar_t* name, bool force)
{
    double number = 0.0;
    if (JsonHelper::GetAsDouble(value, name, number))
        cell.Merge(number, force);
}
} // namespace

KV_2DPoint::KV_2DPoint() : KV_2DPoint(nullptr, 0.0, 0.0) {}

KV_2DPoint::KV_2DPoint(double x, double y) : KV_2DPoint(nullptr, x, y) {}

KV_2DPoint::KV_2DPoint(KV_ControllableData* owner) : KV_2DPoint(owner, 0.0, 0.0) {}

KV_2DPoint::KV_2DPoint(KV_ControllableData* owner, double x, double y)
    : KV_ControllableData(owner), m_x(this, x), m_y(this, y)
{
    Bind();
}

KV_2DPoint::KV_2DPoint(KV_ControllableData* owner, const KV_2DPoint& other)
    : KV_2DPoint(owner, other.GetX(), other.GetY())
{
}

KV_2DPoint::KV_2DPoint(const KV_2DPoint& other) : KV_2DPoint(nullptr, other.GetX(), other.GetY()) {}

// Uses forced merges rather than rebuilding the cells, so the owner and the cells' binding stay as
// they are.
KV_2DPoint& KV_2DPoint::operator=(const KV_2DPoint& other)
{
    m_x.Merge(other.GetX(), true);
    m_y.Merge(other.GetY(), true);
    return *this;
}

KV_2DPoint::~KV_2DPoint() = default;

// True when the point's own flag or either cell carries the mark.
bool KV_2DPoint::HasChanges() const { return m_changed || AnyCellChanged({&m_x, &m_y}); }
bool KV_2DPoint::HasUpdates() const { return m_updated || AnyCellUpdated({&m_x, &m_y}); }

void KV_2DPoint::ResetChangedFlag()
{
    m_changed = false;
    // The flag argument selects the changed marks here and the updated marks in ResetUpdatedFlag.
    ClearCellMarks({&m_x, &m_y}, true);
}

void KV_2DPoint::ResetUpdatedFlag()
{
    m_updated = false;
    ClearCellMarks({&m_x, &m_y}, false);
}

bool KV_2DPoint::IsOperationAllowed(KV_Operation operation, const KV_User* user) const
{
    // Edits of the point itself always pass; any other operation falls back to the base class's
    // check.
    return operation == KV_Operation::Point2DEdit || KV_ControllableData::IsOperationAllowed(operation, user);
}

void KV_2DPoint::Bind()
{
    m_x.SetParameters(this, true, KV_Operation::Point2DEdit);
    m_y.SetParameters(this, true, KV_Operation::Point2DEdit);
}

double KV_2DPoint::GetX() const { return m_x.GetValue(); }
double KV_2DPoint::GetY() const { return m_y.GetValue(); }

void KV_2DPoint::Set(const KV_2DPoint& other)
{
    m_x.Set(other.GetX());
    m_y.Set(other.GetY());
}

void KV_2DPoint::Merge(const KV_2DPoint& other)
{
    m_x.Merge(other.GetX(), false);
    m_y.Merge(other.GetY(), false);
}

void KV_2DPoint::Merge(const WValue& value, bool force)
{
    MergeAxis(m_x, value, L"x", force);
    MergeAxis(m_y, value, L"y", force);
}

rapidjson::Value KV_2DPoint::GetAsJsonObject(rapidjson::Document::AllocatorType& allocator) const
{
    rapidjson::Value object(rapidjson::kObjectType);
    object.AddMember("x", JsonHelper::GetAsJsonDouble(GetX()), allocator);
    object.AddMember("y", JsonHelper::GetAsJsonDouble(GetY()), allocator);
    return object;
}

} // namespace Korvalith_internal
