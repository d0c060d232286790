#pragma once

#include <string>

#include "KV_FeatureId.h"
#include "KV_FieldId.h"

namespace Korvalith_internal {

// Conversions between field and feature numbers and their JSON texts.
class JsonConversions
{
public:
    JsonConversions() = delete;

    // The number itself when it names a field (1 to 16), else None.
    static KV_FieldId ConvertFieldId(unsigned number);

    // The topic member that carries the field; empty for the custom fields
    // and for numbers that name no field.
    static std::string ConvertFieldId(KV_FieldId field);

    // The feature of a server feature text (exact match), else Unknown.
    static KV_FeatureId ConvertFeatureId(const std::wstring& text);
};

} // namespace Korvalith_internal
