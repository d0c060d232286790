/*
 * Implements a point whose three coordinates are separate tracked cells. Every constructor leads
 * to one owner-and-coordinates form. That form gives the cells this point as their owner and then
 * binds them to one guarding operation; copying and assignment carry that operation over. The
 * change and update queries and the resets walk the three cells together with the point's own
 * flags. Set makes local changes, and both Merge overloads take server values; the JSON overload
 * goes through a helper that skips missing axes. The comparisons allow a fixed absolute tolerance
 * on each axis.
 */
#include "KV_3DPoint.h"

#include <cmath>

#include "JsonHelper.h"

namespace Korvalith_internal {

namespace {
const double TOLERANCE = 1e-5;

// The test is strict: a difference of exactly 1e-5 counts as different, while 0.000009 counts as
// equal.
bool Within(double difference) { return std::fabs(difference) < TOLERANCE; }

void Merge3DAxis(KV_Value<double>& cell, const WValue& value, const wchar_t* name, bool force)
{
    double number = 0.0;
    // The cell is merged only when GetAsDouble succeeds, so a missing or non-numeric axis member
    // leaves the cell's value and marks as they were.
    if (JsonHelper::GetAsDouble(value, name, number))
        cell.Merge(number, force);
}
} // namespace

KV_3DPoint::KV_3DPoint() : KV_3DPoint(nullptr, 0.0, 0.0, 0.0) {}

KV_3DPoint::KV_3DPoint(double x, double y, double z) : KV_3DPoint(nullptr, x, y, z) {}

KV_3DPoint::KV_3DPoint(KV_ControllableData* owner) : KV_3DPoint(owner, 0.0, 0.0, 0.0) {}

KV_3DPoint::KV_3DPoint(KV_ControllableData* owner, double x, double y, double z)
    : KV_ControllableData(owner), m_x(this, x), m_y(this, y), m_z(this, z)
{
    // Binding runs after the member initialisers. It gives all three cells this point as owner and
    // the same guarding operation that IsOperationAllowed accepts.
    Bind(KV_Operation::Point3DEdit);
}

KV_3DPoint::KV_3DPoint(KV_ControllableData* owner, const KV_3DPoint& other)
    : KV_ControllableData(owner), m_x(this, other.GetX()), m_y(this, other.GetY()), m_z(this, other.GetZ())
{
    // The copy guards with the source's operation, so a point copied from one with another
    // operation keeps that operation.
    Bind(other.m_operation);
}

KV_3DPoint::KV_3DPoint(const KV_3DPoint& other) : KV_3DPoint(nullptr, other) {}

KV_3DPoint& KV_3DPoint::operator=(const KV_3DPoint& other)
{
    if (this == &other)
        return *this;
    // Forced merges store the other point's values silently, so assignment copies the coordinates
    // without leaving a local change behind.
    m_x.Merge(other.GetX(), true);
    m_y.Merge(other.GetY(), true);
    m_z.Merge(other.GetZ(), true);
    Bind(other.m_operation);
    return *this;
}

KV_3DPoint::~KV_3DPoint() = default;

// The three cells are listed here because the point keeps no cell list of its own.
bool KV_3DPoint::HasChanges() const { return m_changed || AnyCellChanged({&m_x, &m_y, &m_z}); }
bool KV_3DPoint::HasUpdates() const { return m_updated || AnyCellUpdated({&m_x, &m_y, &m_z}); }

void KV_3DPoint::ResetChangedFlag()
{
    m_changed = false;
    // The flag picks which cell mark is cleared: true here for changed marks, false in
    // ResetUpdatedFlag for updated ones.
    ClearCellMarks({&m_x, &m_y, &m_z}, true);
}

void KV_3DPoint::ResetUpdatedFlag()
{
    m_updated = false;
    ClearCellMarks({&m_x, &m_y, &m_z}, false);
}

bool KV_3DPoint::IsOperationAllowed(KV_Operation operation, const KV_User* user) const
{
    // The bound operation passes whatever the user is; any other operation falls to the base
    // class's rules.
    return operation == m_operation || KV_ControllableData::IsOperationAllowed(operation, user);
}

void KV_3DPoint::Bind(KV_Operation operation)
{
    m_operation = operation;
    m_x.SetParameters(this, true, operation);
    m_y.SetParameters(this, true, operation);
    m_z.SetParameters(this, true, operation);
}

double KV_3DPoint::GetX() const { return m_x.GetValue(); }
double KV_3DPoint::GetY() const { return m_y.GetValue(); }
double KV_3DPoint::GetZ() const { return m_z.GetValue(); }
KV_Operation KV_3DPoint::GetGuardingOperation() const { return m_operation; }

void KV_3DPoint::Set(const KV_3DPoint& other)
{
    m_x.Set(other.GetX());
    m_y.Set(other.GetY());
    m_z.Set(other.GetZ());
}

void KV_3DPoint::Merge(const KV_3DPoint& other, bool force)
{
    m_x.Merge(other.GetX(), force);
    m_y.Merge(other.GetY(), force);
    m_z.Merge(other.GetZ(), force);
}

void KV_3DPoint::Merge(const WValue& value, bool force)
{
    Merge3DAxis(m_x, value, L"x", force);
    Merge3DAxis(m_y, value, L"y", force);
    Merge3DAxis(m_z, value, L"z", force);
}

rapidjson::Value KV_3DPoint::GetAsJsonObject(rapidjson::Document::AllocatorType& allocator) const
{
    rapidjson::Value object(rapidjson::kObjectType);
    object.AddMember("x", JsonHelper::GetAsJsonDouble(GetX()), allocator);
    object.AddMember("y", JsonHelper::GetAsJsonDouble(GetY()), allocator);
    object.AddMember("z", JsonHelper::GetAsJsonDouble(GetZ()), allocator);
    return object;
}

bool KV_3DPoint::IsSamePoint(const KV_3DPoint* other) const
{
    // other must not be null. For example, (1, 2, 3) and (1.000004, 2, 3) are the same point, but
    // (1.00002, 2, 3) is not.
    return Within(GetX() - other->GetX()) && Within(GetY() - other->GetY()) && Within(GetZ() - other->GetZ());
}

bool KV_3DPoint::IsSameVectorAbs(const KV_3DPoint* other) const
{
    // The second clause tests opposite vectors through sums. (1, 0, 0) and (-1, 0, 0) match, but
    // (2, 0, 0) and (-1, 0, 0) do not, because lengths are compared as they stand.
    return IsSamePoint(other) ||
           (Within(GetX() + other->GetX()) && Within(GetY() + other->GetY()) && Within(GetZ() + other->GetZ()));
}

} // namespace Korvalith_internal
