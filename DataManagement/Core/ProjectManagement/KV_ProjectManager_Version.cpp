/*
 * Fetches the available add-on version through a task run on its own thread, and keeps the version
 * check status, add-on download address, available version and version text, plus the factory that
 * makes admin services for a token.
 */
#include <thread>
#include <utility>

#include "KV_ProjectManager.h"
#include "KV_TaskGetAvailableVersionInfo.h"

namespace Korvalith_internal {

void KV_ProjectManager::StartGetAvailableAddOnVersion()
{
    KV_TaskGetAvailableVersionInfo task(0, m_fullClientToken, this);
    // The lambda holds the stack task by reference; join keeps the task alive until Execute
    // returns, so the call blocks the caller.
    std::thread checker([&task] { task.Execute(); });
    checker.join();
}

KV_VersionCheckStatus KV_ProjectManager::GetVersionCheckStatus() const { return m_versionCheckStatus; }

void KV_ProjectManager::SetVersionCheckStatus(KV_VersionCheckStatus status) { m_versionCheckStatus = status; }

std::wstring KV_ProjectManager::GetAddOnDownloadUrl() const
{
    return m_addOnDownloadUrl;
}

void KV_ProjectManager::SetAddOnDownloadUrl(const std::wstring& location)
{
    m_addOnDownloadUrl = location;
}

std::wstring KV_ProjectManager::GetAvailableAddOnVersion() const
{
    return m_availableAddOnVersion;
}

std::wstring KV_ProjectManager::GetVersionText() const
{
    return m_versionText;
}

void KV_ProjectManager::SetAdminServiceFactory(KV_AdminServiceFactory factory)
{
    m_adminServiceFactory = std::move(factory);
}

std::unique_ptr<KV_IAdminService> KV_ProjectManager::CreateAdminService(const std::wstring& token) const
{
    // With no factory set, no service is made and callers get nullptr.
    if (!m_adminServiceFactory)
        return nullptr;
    return m_adminServiceFactory(token);
}

} // namespace Korvalith_internal
