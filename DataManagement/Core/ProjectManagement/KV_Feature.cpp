/*
 * Fills a KV_Feature from a server feature object or from another feature.
 */
#include "KV_Feature.h"

#include "JsonHelper.h"

namespace Korvalith_internal {

KV_Feature::KV_Feature(bool active) : m_active(active) {}

bool KV_Feature::IsActive() const { return m_active; }
unsigned KV_Feature::GetLimit() const { return m_limit; }
KV_FeatureLimitType KV_Feature::GetLimitType() const { return m_limitType; }

void KV_Feature::Merge(const rapidjson::Value& json)
{
    if (!json.IsObject())
        return;
    m_limitType = KV_FeatureLimitType::NotMerged;
    JsonHelper::GetAsBool(json, "is_enabled", m_active);
    unsigned limit = 0;
    // When the limit is read the type becomes WithLimit; otherwise the limit is 1 and the type
    // WithoutLimit, so a merged object never keeps NotMerged.
    if (JsonHelper::GetAsUnsignedInteger(json, "limit", limit))
    {
        m_limit = limit;
        m_limitType = KV_FeatureLimitType::WithLimit;
    }
    else
    {
        m_limit = 1;
        m_limitType = KV_FeatureLimitType::WithoutLimit;
    }
}

void KV_Feature::Merge(const KV_Feature& other)
{
    // Activates whether or not the other feature is active.
    m_active = true;
    m_limitType = other.m_limitType;
    m_limit = other.m_limit;
}

} // namespace Korvalith_internal
