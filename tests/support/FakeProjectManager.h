/*
 * Stands in for the project manager a connection talks to: it has no active project, a fixed API
 * version text and a uniform-login switch set at construction, and it records the last active user
 * for the test to read.
 */
#pragma once

#include <mutex>
#include <string>

#include "KV_ActiveUserInfo.h"
#include "KV_IProjectManager.h"

namespace test_support {

// The project manager as a connection sees it, recording the active user.
class FakeProjectManager : public Korvalith_internal::KV_IProjectManager
{
public:
    explicit FakeProjectManager(bool uniformLogin = false) : uniform(uniformLogin) {}

    Korvalith_internal::KV_IProject* GetActiveProject() const override { return nullptr; }
    void SetActiveUser(const std::wstring& identifier, const std::wstring&) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        info.set = true;
        info.identifier = identifier;
    }
    std::wstring GetAPIVersionString() const override { return L"7.0.5.0"; }
    Korvalith_internal::KV_ActiveUserInfo* GetActiveUserInfo() const override { return &info; }
    bool IsUniformLoginEnabled() override { return uniform; }

private:
    bool uniform;
    mutable std::mutex mutex;
    // Mutable so the const GetActiveUserInfo can hand out a writable pointer; SetActiveUser marks
    // it set and stores only the identifier.
    mutable Korvalith_internal::KV_ActiveUserInfo info;
};

} // namespace test_support
