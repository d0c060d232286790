#pragma once

#include "JsonHelper.h"
#include "KV_3DPoint.h"
#include "KV_ControllableData.h"

namespace Korvalith_internal {

class KV_ViewPoint;

// A plane that cuts the model: a normal vector (direction) and a point on
// the plane (location). The plane takes its right to be edited (440) from
// its viewpoint once, when it is built; its points report to it, and the
// viewpoint asks its planes for changes.
class KV_ClippingPlane : public KV_ControllableData
{
public:
    explicit KV_ClippingPlane(KV_ViewPoint* viewpoint);
    KV_ClippingPlane(KV_ViewPoint* viewpoint, const KV_3DPoint& direction, const KV_3DPoint& location);
    // A plane always belongs to a viewpoint; copies are built through it.
    KV_ClippingPlane(const KV_ClippingPlane&) = delete;
    // Local change of both points from the other plane, without a rights check.
    KV_ClippingPlane& operator=(const KV_ClippingPlane& other);
    ~KV_ClippingPlane() override;

    const KV_3DPoint& GetDirection() const;
    const KV_3DPoint& GetLocation() const;

    // Throws KV_Exception 20 when the plane was built without the right.
    void Set(const KV_3DPoint& direction, const KV_3DPoint& location);
    // Server plane {"location":{..},"direction":{..}}, location first; a
    // missing or ill-typed member ends the merge there.
    void Merge(const WValue& value, bool force);

private:
    void Initialize(KV_ViewPoint* viewpoint);

    KV_3DPoint m_direction;
    KV_3DPoint m_location;
};

} // namespace Korvalith_internal
