#pragma once

#include <rapidjson/document.h>

#include "KV_ControllableData.h"
#include "KV_Value.h"

namespace Korvalith_internal {

// A tracked 2D position: a corner of a viewpoint's drawing viewport. Both
// coordinates are cells guarded by operation 410, which the point itself
// always allows; the owner checks the user's rights before it changes it.
class KV_2DPoint : public KV_ControllableData
{
public:
    KV_2DPoint();
    KV_2DPoint(double x, double y);
    // Owned points start with the notify-owner flag off; the owner decides.
    explicit KV_2DPoint(KV_ControllableData* owner);
    KV_2DPoint(KV_ControllableData* owner, double x, double y);
    // Coordinates of the other point, no marks.
    KV_2DPoint(KV_ControllableData* owner, const KV_2DPoint& other);
    // A free copy of the coordinates: own cells, no owner, no marks.
    KV_2DPoint(const KV_2DPoint& other);
    // Takes the coordinates only; owner, notify flag and marks stay.
    KV_2DPoint& operator=(const KV_2DPoint& other);
    ~KV_2DPoint() override;

    // The point answers the walks over its own cells and guards with its
    // own operation: it keeps no cell list and no operation set.
    bool HasChanges() const override;
    bool HasUpdates() const override;
    void ResetChangedFlag() override;
    void ResetUpdatedFlag() override;
    bool IsOperationAllowed(KV_Operation operation, const KV_User* user) const override;

    double GetX() const;
    double GetY() const;

    // Local change, axis by axis; an equal coordinate is left unmarked.
    void Set(const KV_2DPoint& other);
    // Server merge without force: a locally changed axis keeps its value.
    void Merge(const KV_2DPoint& other);
    // Server merge of a point object {"x":..,"y":..}; a missing or
    // non-numeric member leaves its axis alone.
    void Merge(const rapidjson::GenericValue<rapidjson::UTF32<wchar_t>>& value, bool force);
    // {"x":..,"y":..} allocated from the document's allocator.
    rapidjson::Value GetAsJsonObject(rapidjson::Document::AllocatorType& allocator) const;

private:
    void Bind();

    KV_Value<double> m_x;
    KV_Value<double> m_y;
};

} // namespace Korvalith_internal
