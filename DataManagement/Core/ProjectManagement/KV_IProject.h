#pragma once

#include <string>

#include "KV_OperatingMode.h"

namespace Korvalith_internal {

class KV_User;
class KV_Issue;
class KV_Avatar;

// The view of a project that its users, the REST client and the user interface get.
class KV_IProject
{
public:
    virtual ~KV_IProject() = default;

    virtual KV_OperatingMode GetOperatingMode() const = 0;
    virtual const std::wstring& GetGuid() const = 0;
    virtual KV_User* GetAuthor() const = 0;
    virtual KV_Issue* GetIssueByIndex(unsigned index) const = 0;
    virtual unsigned GetNumberOfIssues() const = 0;
    virtual KV_Avatar GetUserAvatar(const std::wstring& user) const = 0;

protected:
    KV_IProject() = default;
    KV_IProject(const KV_IProject&) = default;
    KV_IProject& operator=(const KV_IProject&) = default;
};

} // namespace Korvalith_internal
