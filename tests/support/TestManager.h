#pragma once

// A project manager whose operating mode and server connection the test chooses.
#include "KV_IBcfService.h"
#include "KV_ProjectManager.h"

namespace test_support {

// The process-wide manager made afresh, as the add-on makes it: one an earlier
// test left, with its settings and projects, is deleted first.
inline Korvalith_internal::KV_ProjectManager* FreshProcessWideManager()
{
    Korvalith_internal::KV_ProjectManager::DeleteInstance();
    return Korvalith_internal::KV_ProjectManager::GetInstance(L"token", L"7.0.5.0", L"AC");
}

class TestManager : public Korvalith_internal::KV_ProjectManager
{
public:
    explicit TestManager(Korvalith_internal::KV_OperatingMode mode = Korvalith_internal::KV_OperatingMode::NotSet)
        : KV_ProjectManager(L"token", L"7.0.5.0", L"AC")
    {
        m_operatingMode = mode;
    }

    void SetMode(Korvalith_internal::KV_OperatingMode mode) { m_operatingMode = mode; }

    // Makes the manager (not owned; null for none) the process-wide one; returns the one it replaces.
    static Korvalith_internal::KV_ProjectManager* SwapProcessWide(Korvalith_internal::KV_ProjectManager* manager)
    {
        Korvalith_internal::KV_ProjectManager* old = m_pInstance;
        m_pInstance = manager;
        return old;
    }

    // The manager owns the service from now on; the one it had is deleted.
    void SetService(Korvalith_internal::KV_IBcfService* service)
    {
        if (service == m_restClient)
            return;
        delete m_restClient;
        m_restClient = service;
    }
};

} // namespace test_support
