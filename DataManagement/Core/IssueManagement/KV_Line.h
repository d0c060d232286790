#pragma once

#include "JsonHelper.h"
#include "KV_3DPoint.h"
#include "KV_ControllableData.h"

namespace Korvalith_internal {

// A straight line segment drawn in the model. Its two points report their
// changes and merges to the line; the line itself tells nobody, the viewpoint
// asks its lines (HasChanges). A line needs no right of its own: the
// viewpoint checks its right before it creates or removes lines.
class KV_Line : public KV_ControllableData
{
public:
    KV_Line();
    explicit KV_Line(KV_ControllableData* owner);
    KV_Line(KV_ControllableData* owner, const KV_3DPoint& start, const KV_3DPoint& end);
    KV_Line(const KV_3DPoint& start, const KV_3DPoint& end);
    // An independent copy of the coordinates (same owner link, no marks):
    // what the viewpoint hands out, so that editing it leaves the original.
    KV_Line(const KV_Line& other);
    // Takes the coordinates only; owner and marks of this line stay.
    KV_Line& operator=(const KV_Line& other);
    ~KV_Line() override;

    const KV_3DPoint& GetStartPoint() const;
    const KV_3DPoint& GetEndPoint() const;

    // Local change of both points; no check of its own.
    void Set(const KV_3DPoint& start, const KV_3DPoint& end);
    // Server line {"start_point":{..},"end_point":{..}}. A missing or
    // ill-typed member ends the merge there, keeping what merged before it.
    void Merge(const WValue& value, bool force);

    // Whether a run ending with this line can go on with the other line:
    // this end point meets the other's start or end point (1e-5 per axis).
    bool IsConnected(const KV_Line* other) const;

private:
    void Register();

    KV_3DPoint m_startPoint;
    KV_3DPoint m_endPoint;
};

} // namespace Korvalith_internal
