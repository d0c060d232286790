/*
 * Keeps a straight segment as two 3D points that the line owns and lists as its child nodes, so
 * their changes and merges reach the line. Every constructor ends in Register, which turns on
 * owner notification for both points and stores their addresses in m_childNodes. Copying and
 * assignment take only the coordinates. Merging reads the server object's start_point member first
 * and then end_point.
 */
#include "KV_Line.h"

#include "KV_Exception.h"

namespace Korvalith_internal {

KV_Line::KV_Line() : KV_Line(nullptr) {}

// The points are built with this line as their owner; Register runs after both exist because it
// stores their addresses.
KV_Line::KV_Line(KV_ControllableData* owner) : KV_ControllableData(owner), m_startPoint(this), m_endPoint(this)
{
    Register();
}

KV_Line::KV_Line(KV_ControllableData* owner, const KV_3DPoint& start, const KV_3DPoint& end)
    : KV_ControllableData(owner), m_startPoint(this, start), m_endPoint(this, end)
{
    Register();
}

KV_Line::KV_Line(const KV_3DPoint& start, const KV_3DPoint& end) : KV_Line(nullptr, start, end) {}

// Delegating to the three-argument constructor gives the copy its own points, registered to the
// copy rather than to the other line.
KV_Line::KV_Line(const KV_Line& other) : KV_Line(other.GetOwner(), other.m_startPoint, other.m_endPoint) {}

KV_Line& KV_Line::operator=(const KV_Line& other)
{
    if (this != &other)
    {
        m_startPoint = other.m_startPoint;
        m_endPoint = other.m_endPoint;
    }
    return *this;
}

KV_Line::~KV_Line() = default;

void KV_Line::Register()
{
    m_startPoint.SetNotifyOwner(true);
    m_endPoint.SetNotifyOwner(true);
    m_childNodes.assign({&m_startPoint, &m_endPoint});
}

const KV_3DPoint& KV_Line::GetStartPoint() const { return m_startPoint; }
const KV_3DPoint& KV_Line::GetEndPoint() const { return m_endPoint; }

void KV_Line::Set(const KV_3DPoint& start, const KV_3DPoint& end)
{
    m_startPoint.Set(start);
    m_endPoint.Set(end);
}

void KV_Line::Merge(const WValue& value, bool force)
{
    if (!value.IsObject())
        return;
    try
    {
        m_startPoint.Merge(JsonHelper::GetObjectMember(value, L"start_point"), force);
        m_endPoint.Merge(JsonHelper::GetObjectMember(value, L"end_point"), force);
    }
    catch (const KV_Exception&)
    {
        // A missing or ill-typed point stops the merge; what merged stays.
    }
}

bool KV_Line::IsConnected(const KV_Line* other) const
{
    // Only this line's end point is compared, so order matters: a.IsConnected(b) accepts b's start
    // or end meeting a's end, but b's end meeting a's start does not count.
    return m_endPoint.IsSamePoint(&other->m_startPoint) || m_endPoint.IsSamePoint(&other->m_endPoint);
}

} // namespace Korvalith_internal
