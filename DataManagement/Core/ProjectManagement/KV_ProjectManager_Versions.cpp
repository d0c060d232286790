/*
 * Reports the service and database version texts from the REST client, falling back to fixed texts
 * when offline or with no client.
 */
#include "KV_ProjectManager.h"

#include "KV_ErrorMessages.h"
#include "KV_Exception.h"
#include "KV_IBcfService.h"

namespace Korvalith_internal {

std::wstring KV_ProjectManager::GetWSVersionString() const
{
    if (!IsOnlineMode() || m_restClient == nullptr)
        return TEXT_NOT_CONNECTED;
    return m_restClient->GetServiceInfo();
}

std::wstring KV_ProjectManager::GetDBVersionString() const
{
    if (!IsOnlineMode() || m_restClient == nullptr)
        return TEXT_NOT_SPECIFIED;
    // Only the database query's KV_Exception is caught here; errors from GetServiceInfo propagate
    // to the caller.
    try {
        return m_restClient->GetDatabaseInfo();
    } catch (const KV_Exception&) {
        return TEXT_NOT_SPECIFIED;
    }
}

} // namespace Korvalith_internal
