/*
 * An abstract interface offering the active project, the active user's info, setting a user's
 * credentials, the API version text and the uniform-login flag; the protected constructor lets
 * only derived classes create one.
 */
#pragma once

#include <string>

namespace Korvalith_internal {

class KV_IProject;
struct KV_ActiveUserInfo;

// How the REST client sees the project manager.
class KV_IProjectManager
{
public:
    virtual ~KV_IProjectManager() = default;

    virtual KV_IProject* GetActiveProject() const = 0;
    virtual void SetActiveUser(const std::wstring& identifier, const std::wstring& password) = 0;
    virtual std::wstring GetAPIVersionString() const = 0;
    virtual KV_ActiveUserInfo* GetActiveUserInfo() const = 0;
    virtual bool IsUniformLoginEnabled() = 0;

protected:
    KV_IProjectManager() = default;
};

} // namespace Korvalith_internal
