#pragma once

#include <cstdint>

#include <rapidjson/document.h>

namespace Korvalith_internal {

enum class KV_FeatureLimitType : int32_t
{
    NotMerged = 0,   // nothing merged from the server
    WithoutLimit = 1, // the server sent no limit; the limit is then 1
    WithLimit = 2     // the server sent a limit
};

// One switch of the server account.
class KV_Feature
{
public:
    KV_Feature() = default;
    explicit KV_Feature(bool active);

    bool IsActive() const;
    unsigned GetLimit() const;
    KV_FeatureLimitType GetLimitType() const;

    // Merges one feature object of the server.
    void Merge(const rapidjson::Value& json);
    // Turns the feature on with the other's limit.
    void Merge(const KV_Feature& other);

private:
    bool m_active = false;
    unsigned m_limit = 4294967295u;
    KV_FeatureLimitType m_limitType = KV_FeatureLimitType::NotMerged;
};

} // namespace Korvalith_internal
