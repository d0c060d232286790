#pragma once

#include <cstdint>
#include <string>

#include "KV_ConnectMode.h"

namespace Korvalith_internal {

class KV_IProjectManager;
class KV_OperationStatus;
class KV_RequestData;

// Details of one API version a server offers.
struct KV_BcfVersionInfo
{
    std::wstring buildVersion;
    std::wstring branch;
    std::wstring databaseVersion;
};

// Key of a call counter; counters exist for 0 to 10.
using KV_Method = uint16_t;

// How a connection is seen by those that only read through it.
class KV_IBcfApi
{
public:
    virtual ~KV_IBcfApi() = default;

    virtual bool IsConnectionValid() const = 0;
    virtual KV_IProjectManager* GetProjectManager() const = 0;
    // Sends the caller's GET and judges it into status; true whatever the
    // outcome, which the status and the record hold. Code ConnectionProblem without a connection.
    virtual bool ExecuteGetData(KV_RequestData& request, KV_OperationStatus& status, const std::string& label) = 0;
    // Address of a project's IDS specification sets.
    virtual std::string GetSpecificationsUrl(const std::string& projectId) const = 0;

protected:
    KV_IBcfApi() = default;
};

} // namespace Korvalith_internal
