#include "KV_Enumeration.h"

#include "JsonHelper.h"

namespace Korvalith_internal {

KV_Enumeration::KV_Enumeration() = default;

KV_Enumeration::KV_Enumeration(const std::wstring& label, unsigned value, bool active)
    : m_label(label), m_value(value), m_stringValue(label), m_active(active)
{
}

KV_Enumeration::KV_Enumeration(const std::wstring& label, const std::wstring& stringValue, bool active)
    : m_label(label), m_value(NO_VALUE), m_stringValue(stringValue), m_active(active)
{
}

KV_Enumeration::~KV_Enumeration() = default;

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
}

void KV_Enumeration::SetValue(const std::wstring& stringValue)
{
    m_stringValue = stringValue;
}

void KV_Enumeration::SetLabel(const std::wstring& label)
{
    m_label = label;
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
    JsonHelper::GetAsUnsignedInteger(value, "internal_id", m_value);
    JsonHelper::GetAsString(value, "value", m_stringValue);
    if (!JsonHelper::GetAsString(value, "label", m_label))
        m_label = m_stringValue;
}

void KV_Enumeration::Merge(const rapidjson::Value& value)
{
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
