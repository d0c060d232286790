#pragma once

#include <rapidjson/document.h>

#include "KV_ControllableData.h"
#include "KV_Value.h"

namespace Korvalith_internal {

// A tracked position or vector (camera, issue location, line ends, plane
// location and direction, annotation and dimension points). Each coordinate
// is a cell of its own, so a local change and a server merge are told apart
// per axis. The point allows its own guarding operation (420 unless copied
// from a point with another one): rights are checked by the objects that own
// points, before they change them.
class KV_3DPoint : public KV_ControllableData
{
public:
    // Free points: the values callers build to pass to setters.
    KV_3DPoint();
    KV_3DPoint(double x, double y, double z);
    // Owned points start with the notify-owner flag off; the owner decides.
    explicit KV_3DPoint(KV_ControllableData* owner);
    KV_3DPoint(KV_ControllableData* owner, double x, double y, double z);
    // Coordinates and guarding operation of the other point, no marks.
    KV_3DPoint(KV_ControllableData* owner, const KV_3DPoint& other);
    // A free copy of the coordinates and the guarding operation: the copy has
    // its own cells, no owner and no marks.
    KV_3DPoint(const KV_3DPoint& other);
    // Takes the coordinates and guarding operation only; owner, notify flag
    // and marks of this point stay.
    KV_3DPoint& operator=(const KV_3DPoint& other);
    ~KV_3DPoint() override;

    // The point answers the walks over its own cells and guards with its
    // own operation: it keeps no cell list and no operation set.
    bool HasChanges() const override;
    bool HasUpdates() const override;
    void ResetChangedFlag() override;
    void ResetUpdatedFlag() override;
    bool IsOperationAllowed(KV_Operation operation, const KV_User* user) const override;

    double GetX() const;
    double GetY() const;
    double GetZ() const;
    KV_Operation GetGuardingOperation() const;

    // Local change, axis by axis; an equal coordinate is left unmarked.
    void Set(const KV_3DPoint& other);
    // Server merge of another point. Forced: stored silently. Otherwise a
    // locally changed axis keeps its value and a different one is marked updated.
    void Merge(const KV_3DPoint& other, bool force);
    // Server merge of a point object {"x":..,"y":..,"z":..}; a missing or
    // non-numeric member leaves its axis alone.
    void Merge(const rapidjson::GenericValue<rapidjson::UTF32<wchar_t>>& value, bool force);
    // {"x":..,"y":..,"z":..} allocated from the document's allocator.
    rapidjson::Value GetAsJsonObject(rapidjson::Document::AllocatorType& allocator) const;

    // Equal within 1e-5 per axis (absolute, strict).
    bool IsSamePoint(const KV_3DPoint* other) const;
    // Equal or opposite within the same tolerance; lengths are not normalised.
    bool IsSameVectorAbs(const KV_3DPoint* other) const;

private:
    void Bind(KV_Operation operation);

    KV_Value<double> m_x;
    KV_Value<double> m_y;
    KV_Value<double> m_z;
    KV_Operation m_operation = KV_Operation::Point3DEdit;
};

} // namespace Korvalith_internal
