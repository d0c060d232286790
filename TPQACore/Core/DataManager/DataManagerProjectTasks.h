#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "KV_FieldId.h"

namespace Korvalith_internal {
class KV_Project;
} // namespace Korvalith_internal

namespace Korvalith::IssueFilter {

// The entries of a project's value lists that a filter may offer. Each
// enumeration calls back with (index in the full list, text), in list order,
// and does nothing for a null project.
class DataManagerProjectTasks
{
public:
    using Callback = std::function<void(unsigned, const std::wstring&)>;

    DataManagerProjectTasks() = delete;

    // Active entries only.
    static void EnumerateIssueTypes(const Korvalith_internal::KV_Project* project, const Callback& callback);
    static void EnumerateAreas(const Korvalith_internal::KV_Project* project, const Callback& callback);
    static void EnumerateMilestones(const Korvalith_internal::KV_Project* project, const Callback& callback);
    static void EnumerateLabels(const Korvalith_internal::KV_Project* project, const Callback& callback);
    static void EnumeratePriorities(const Korvalith_internal::KV_Project* project, const Callback& callback);
    // Every user by name (else e-mail); "Anonymous" is skipped, the ids keep their gaps.
    static void EnumerateUsers(const Korvalith_internal::KV_Project* project, const Callback& callback);
    // Active options of custom select field 11 or 12 (option 0 always), empty labels
    // skipped; the project's error for a field it lacks passes on.
    static void EnumerateCustomField(const Korvalith_internal::KV_Project* project,
                                     Korvalith_internal::KV_FieldId fieldId, const Callback& callback);
    static void EnumerateCustomSelect1(const Korvalith_internal::KV_Project* project, const Callback& callback);
    static void EnumerateCustomSelect2(const Korvalith_internal::KV_Project* project, const Callback& callback);
    // The milestone's completion date in whole seconds (32 bits); 0 beyond the list.
    static std::uint32_t GetEpochMilestoneDeadlineByIndex(const Korvalith_internal::KV_Project* project,
                                                          unsigned index);
};

} // namespace Korvalith::IssueFilter
