#pragma once

#include "KV_Data.h"

namespace Korvalith_internal {

// An attribute cell holding one plain value. Used for bool, int, unsigned int,
// long, unsigned long, double, std::wstring and KV_ViewPoint*.
template <class T>
class KV_Value : public KV_Data
{
public:
    KV_Value(KV_ControllableData* owner, const T& initial) : KV_Data(owner), m_value(initial) {}

    const T& GetValue() const { return m_value; }

    // Local edit: an equal value changes nothing and checks no right; a
    // refused right leaves the value as it was.
    void Set(const T& value)
    {
        if (m_value == value)
            return;
        TryOperationAllowed(m_operation);
        m_value = value;
        MarkChanged(true);
    }

    // Server merge: forced merges store silently; otherwise a local change
    // wins, and a different value is stored and marked updated.
    void Merge(const T& value, bool force)
    {
        if (force)
        {
            m_value = value;
            return;
        }
        if (m_changed || m_value == value)
            return;
        m_value = value;
        MarkUpdated(true);
    }

private:
    T m_value;
};

} // namespace Korvalith_internal
