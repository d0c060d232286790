/*
 * Keeps one value-list entry and bumps the shared counter of the list's look-up index whenever the
 * label, numeric value or string value may move, or the entry is reassigned or destroyed. The
 * active and default flags are not keys of the index, so their setters leave the counter alone.
 * Merge reads one server element into the entry, and MergeIdentity fills the three key fields.
 */
#include "KV_Enumeration.h"

#include "JsonHelper.h"

namespace Korvalith_internal {

void KV_Enumeration::SetWatch(const Watch& watch) const { m_watch = watch; }

void KV_Enumeration::NoteChange()
{
    // The watch is null until an index has listed the entry, so an unlisted entry has no index to
    // tell.
    if (m_watch)
        m_watch->fetch_add(1, std::memory_order_acq_rel);
}

KV_Enumeration::KV_Enumeration() = default;

KV_Enumeration::KV_Enumeration(const std::wstring& label, unsigned value, bool active)
    : m_label(label), m_value(value), m_stringValue(label), m_active(active)
{
}

KV_Enumeration::KV_Enumeration(const std::wstring& label, const std::wstring& stringValue, bool active)
    : m_label(label), m_value(NO_VALUE), m_stringValue(stringValue), m_active(active)
{
}

KV_Enumeration::KV_Enumeration(const KV_Enumeration& source)
    : m_label(source.m_label), m_value(source.m_value), m_stringValue(source.m_stringValue),
      m_active(source.m_active), m_default(source.m_default)
{
    // A copy is in no list yet: nobody watches it.
}

KV_Enumeration& KV_Enumeration::operator=(const KV_Enumeration& source)
{
    m_label = source.m_label;
    m_value = source.m_value;
    m_stringValue = source.m_stringValue;
    m_active = source.m_active;
    m_default = source.m_default;
    // The watch itself is not copied: the target keeps its own list's counter and tells that index
    // its keys moved.
    NoteChange();
    return *this;
}

KV_Enumeration::~KV_Enumeration() { NoteChange(); }

unsigned KV_Enumeration::GetValue() const
{
    return m_value;
}

std::wstring KV_Enumeration::GetStringValue() const
{
    return m_stringValue;
}

std::wstring KV_Enumeration::GetLabel() const
{
    return m_label;
}

bool KV_Enumeration::IsActive() const
{
    return m_active;
}

bool KV_Enumeration::IsDefault() const
{
    return m_default;
}

void KV_Enumeration::SetValue(unsigned value)
{
    m_value = value;
    NoteChange();
}

void KV_Enumeration::SetValue(const std::wstring& stringValue)
{
    m_stringValue = stringValue;
    NoteChange();
}

void KV_Enumeration::SetLabel(const std::wstring& label)
{
    m_label = label;
    NoteChange();
}

void KV_Enumeration::SetIsActive(bool active)
{
    m_active = active;
}

void KV_Enumeration::SetDefault(bool isDefault)
{
    m_default = isDefault;
}

void KV_Enumeration::MergeIdentity(const rapidjson::Value& value)
{
    // The counter is bumped before any field is read, so the index rebuilds on its next look-up
    // whatever this merge changes.
    NoteChange();
    JsonHelper::GetAsUnsignedInteger(value, "internal_id", m_value);
    JsonHelper::GetAsString(value, "value", m_stringValue);
    if (!JsonHelper::GetAsString(value, "label", m_label))
        m_label = m_stringValue;
}

void KV_Enumeration::Merge(const rapidjson::Value& value)
{
    // The value is reset before either branch, so a plain string or a non-object element leaves
    // NO_VALUE.
    m_value = NO_VALUE;
    if (value.IsString())
    {
        JsonHelper::GetAsString(value, m_label);
        m_stringValue = m_label;
        return;
    }
    if (!value.IsObject())
        return;
    MergeIdentity(value);
    JsonHelper::GetAsBool(value, "is_active", m_active);
    JsonHelper::GetAsBool(value, "is_default", m_default);
}

} // namespace Korvalith_internal
