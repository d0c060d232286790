#pragma once

#include <functional>
#include <memory>
#include <string>

namespace Korvalith_internal {

class KV_TaskGetAvailableVersionInfo;

// The maker's admin web service as the model sees it: the add-on update
// check asks it for the newest add-on version.
class KV_IAdminService
{
public:
    virtual ~KV_IAdminService() = default;

    // One call of the service; on success the answer text goes to the task's
    // SetAvailableVersionInfo. Failures leave the task's answer as it is.
    virtual void GetAvailableVersionInfo(KV_TaskGetAvailableVersionInfo* task) = 0;

protected:
    KV_IAdminService() = default;
    KV_IAdminService(const KV_IAdminService&) = default;
    KV_IAdminService& operator=(const KV_IAdminService&) = default;
};

// Makes the service client for one check from the full client token.
using KV_AdminServiceFactory = std::function<std::unique_ptr<KV_IAdminService>(const std::wstring& token)>;

} // namespace Korvalith_internal
