/*
 * Implements a clipping plane built from two owned points, a direction and a location. Both
 * constructors end in Initialize, which makes the points notify the plane and lists them as child
 * nodes. It also grants ClippingPlaneEdit only if the viewpoint allows ViewPointEdit at that
 * moment. Set checks that right, assignment copies the points without any check, and Merge takes
 * the server members.
 */
#include "KV_ClippingPlane.h"

#include "KV_Exception.h"
#include "KV_ViewPoint.h"

namespace Korvalith_internal {

KV_ClippingPlane::KV_ClippingPlane(KV_ViewPoint* viewpoint)
    : KV_ControllableData(viewpoint), m_direction(this), m_location(this)
{
    Initialize(viewpoint);
}

KV_ClippingPlane::KV_ClippingPlane(KV_ViewPoint* viewpoint, const KV_3DPoint& direction, const KV_3DPoint& location)
    : KV_ControllableData(viewpoint), m_direction(this, direction), m_location(this, location)
{
    Initialize(viewpoint);
}

KV_ClippingPlane::~KV_ClippingPlane() = default;

void KV_ClippingPlane::Initialize(KV_ViewPoint* viewpoint)
{
    m_direction.SetNotifyOwner(true);
    m_location.SetNotifyOwner(true);
    m_childNodes.assign({&m_direction, &m_location});
    m_allowedOperations.insert(KV_Operation::ModificationStamp);
    // With a null viewpoint, or without the viewpoint's right, only ModificationStamp is granted,
    // so every later Set throws.
    if (viewpoint && viewpoint->IsOperationAllowed(KV_Operation::ViewPointEdit, nullptr))
        m_allowedOperations.insert(KV_Operation::ClippingPlaneEdit);
}

KV_ClippingPlane& KV_ClippingPlane::operator=(const KV_ClippingPlane& other)
{
    if (this != &other)
    {
        m_direction.Set(other.m_direction);
        m_location.Set(other.m_location);
    }
    return *this;
}

const KV_3DPoint& KV_ClippingPlane::GetDirection() const { return m_direction; }
const KV_3DPoint& KV_ClippingPlane::GetLocation() const { return m_location; }

void KV_ClippingPlane::Set(const KV_3DPoint& direction, const KV_3DPoint& location)
{
    TryOperationAllowed(KV_Operation::ClippingPlaneEdit);
    m_direction.Set(direction);
    m_location.Set(location);
}

void KV_ClippingPlane::Merge(const WValue& value, bool force)
{
    if (!value.IsObject())
        return;
    try
    {
        // The location is merged before the direction, so a missing direction still leaves the new
        // location stored.
        m_location.Merge(JsonHelper::GetObjectMember(value, L"location"), force);
        m_direction.Merge(JsonHelper::GetObjectMember(value, L"direction"), force);
    }
    catch (const KV_Exception&)
    {
        // A missing or ill-typed point stops the merge; what merged stays.
    }
}

} // namespace Korvalith_internal
