// The active project's IDS specification sets.
#include "KV_BcfApi.h"

#include <nlohmann/json.hpp>

#include "KV_IdsApiExecutor.h"
#include "KV_LogBuffer.h"

namespace Korvalith_internal {

std::vector<KV_SpecificationSet> KV_BcfApi::GetSpecificationSets()
{
    std::vector<KV_SpecificationSet> sets;
    try
    {
        const std::shared_ptr<KV_RequestData> request = KV_IdsApiExecutor().GetIDSSpecifications(*this);
        if (!request->HasData())
            return sets;
        const char* text = reinterpret_cast<const char*>(request->GetBuffer());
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
