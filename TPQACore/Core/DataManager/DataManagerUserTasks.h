#pragma once

#include <string>

namespace Korvalith_internal {
class KV_Project;
} // namespace Korvalith_internal

namespace Korvalith::IssueFilter {

// Between a project user's e-mail and the user's list position.
class DataManagerUserTasks
{
public:
    DataManagerUserTasks() = delete;

    // Ignores letter case (global locale); index 0xFFFFFFFF and false when nobody matches.
    static bool GetUserIndexByEmail(const Korvalith_internal::KV_Project* project, const std::wstring& email,
                                    unsigned& index);
    // False (email unchanged) beyond the list or when reading fails; else whether it is non-empty.
    static bool GetUserEmailByIndex(const Korvalith_internal::KV_Project* project, unsigned index,
                                    std::wstring& email);
};

} // namespace Korvalith::IssueFilter
