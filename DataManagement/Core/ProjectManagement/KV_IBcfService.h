#pragma once

#include "KV_IBcfConnection.h"
#include "KV_IBcfDataService.h"

namespace Korvalith_internal {

// The server connection the project manager makes, owns and deletes: it drives
// the connection calls itself and hands the data calls to the model.
class KV_IBcfService : public KV_IBcfDataService, public KV_IBcfConnection
{
public:
    ~KV_IBcfService() override = default;

protected:
    KV_IBcfService() = default;
    KV_IBcfService(const KV_IBcfService&) = default;
    KV_IBcfService& operator=(const KV_IBcfService&) = default;
};

} // namespace Korvalith_internal
