// The active project's IDS specification sets.
#include "KV_BcfApi.h"

#include <nlohmann/json.hpp>

#include "JsonHelper.h"
#include "KV_ErrorMessages.h"
#include "KV_Exception.h"
#include "KV_IdsApiExecutor.h"
#include "KV_LogBuffer.h"

namespace Korvalith_internal {

// An empty answer yields an empty list without logging. Any std::exception, a parse or deserialize
// failure included, is logged to the production log and also yields an empty list.
std::vector<KV_SpecificationSet> KV_BcfApi::GetSpecificationSets()
{
    std::vector<KV_SpecificationSet> sets;
    try
    {
        const std::shared_ptr<KV_RequestData> request = KV_IdsApiExecutor().GetIDSSpecifications(*this);
        if (!request->HasData())
            return sets;
        const char* text = reinterpret_cast<const char*>(request->GetBuffer());
        // Nesting is checked on the raw bytes before nlohmann parses them, so deep input becomes a
        // JsonParse error that the catch below logs.
        if (!JsonHelper::IsNestingWithinLimit(text, request->GetContentSize()))
            throw KV_Exception(KV_ErrorCode::JsonParse, ERROR_MSG_ParsingJson, 0);
        Deserialize(nlohmann::json::parse(text, text + request->GetContentSize()), sets);
        return sets;
    }
    catch (const std::exception& e)
    {
        // Callers never see a part of the sets.
        KV_LogBuffer::GetInstance()->AppendLineProduction(std::vector<std::string>{"GetSpecificationSets", e.what()});
        return std::vector<KV_SpecificationSet>();
    }
}

} // namespace Korvalith_internal
