#pragma once

#include <string>

#include "KV_Task.h"

namespace Korvalith_internal {

class KV_ProjectManager;

// The add-on update check: asks the admin service for the newest version and
// leaves the outcome on the project manager as a status (2 no newer version
// known, 3 newer version available; 1 when a KV_Exception ended it) and the
// download location. Runs on a thread of its own, never queued.
class KV_TaskGetAvailableVersionInfo : public KV_Task
{
public:
    KV_TaskGetAvailableVersionInfo(KV_TaskPriority priority, const std::wstring& fullClientToken,
                                   KV_ProjectManager* manager);

    void Execute() override;

    // The service's answer text.
    void SetAvailableVersionInfo(const std::wstring& answer);
    const std::wstring& GetAvailableVersionInfo() const { return m_answer; }
    const std::wstring& GetToken() const { return m_token; }

private:
    std::wstring m_token;
    KV_ProjectManager* m_manager; // not owned
    std::wstring m_answer;
};

} // namespace Korvalith_internal
