#pragma once

#include <memory>

namespace Korvalith_internal {

class KV_IBcfApi;
class KV_RequestData;

// Fetches the IDS specification sets of a connection's active project.
class KV_IdsApiExecutor
{
public:
    // The completed request, its body the JSON answer. KV_Exception 2 without
    // a connection, 95 "Data not retrieved" when the GET failed; the project
    // manager's own exception without an active project.
    std::shared_ptr<KV_RequestData> GetIDSSpecifications(KV_IBcfApi& api) const;
};

} // namespace Korvalith_internal
