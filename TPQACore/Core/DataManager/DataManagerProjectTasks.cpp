/*
 * Walks a project's value lists and reports the offerable entries to a callback as (index in the
 * full list, text). The five plain lists share one member-pointer walker that filters on the
 * active flag. Users and the two custom select fields have their own rules for skipping entries. A
 * caller building a dropdown must keep the reported index, not the position in its own list,
 * because skipped entries leave gaps.
 */
#include "DataManagerProjectTasks.h"

#include "KV_Enumeration.h"
#include "KV_Field.h"
#include "KV_Project.h"
#include "KV_User.h"

namespace Korvalith::IssueFilter {

using Korvalith_internal::KV_FieldId;
using Korvalith_internal::KV_Project;

namespace {

// Calls back for each active entry of one value list.
void EnumerateActive(const KV_Project* project, unsigned (KV_Project::*count)() const,
                     std::wstring (KV_Project::*label)(unsigned) const, bool (KV_Project::*active)(unsigned) const,
                     const DataManagerProjectTasks::Callback& callback)
{
    // The count, label and active accessors are passed as pointers to KV_Project members, so one
    // loop serves every list that has the same three accessors.
    if (project == nullptr)
        return;
    const unsigned total = (project->*count)();
    for (unsigned i = 0; i < total; ++i)
    {
        // The label is fetched only for active entries. Example: entries 0 and 2 active, 1
        // inactive gives callbacks (0, label0) and (2, label2).
        if ((project->*active)(i))
            callback(i, (project->*label)(i));
    }
}

} // namespace

void DataManagerProjectTasks::EnumerateIssueTypes(const KV_Project* project, const Callback& callback)
{
    EnumerateActive(project, &KV_Project::GetNumberOfIssueTypes, &KV_Project::GetIssueTypeLabelByIndex,
                    &KV_Project::GetIssueTypeActiveByIndex, callback);
}

void DataManagerProjectTasks::EnumerateAreas(const KV_Project* project, const Callback& callback)
{
    EnumerateActive(project, &KV_Project::GetNumberOfAreas, &KV_Project::GetAreaLabelByIndex,
                    &KV_Project::GetAreaActiveByIndex, callback);
}

void DataManagerProjectTasks::EnumerateMilestones(const KV_Project* project, const Callback& callback)
{
    EnumerateActive(project, &KV_Project::GetNumberOfMilestones, &KV_Project::GetMilestoneLabelByIndex,
                    &KV_Project::GetMilestoneActiveByIndex, callback);
}

void DataManagerProjectTasks::EnumerateLabels(const KV_Project* project, const Callback& callback)
{
    EnumerateActive(project, &KV_Project::GetNumberOfIssueLabels, &KV_Project::GetIssueLabelLabelByIndex,
                    &KV_Project::GetIssueLabelActiveByIndex, callback);
}

void DataManagerProjectTasks::EnumeratePriorities(const KV_Project* project, const Callback& callback)
{
    EnumerateActive(project, &KV_Project::GetNumberOfIssuePriorities, &KV_Project::GetIssuePriorityLabelByIndex,
                    &KV_Project::GetIssuePriorityActiveByIndex, callback);
}

void DataManagerProjectTasks::EnumerateUsers(const KV_Project* project, const Callback& callback)
{
    if (project == nullptr)
        return;
    const unsigned total = project->GetNumberOfUsers();
    for (unsigned i = 0; i < total; ++i)
    {
        const auto* user = project->GetUserByIndex(i);
        // A user with an empty name is shown by e-mail instead.
        std::wstring text = user->GetName();
        if (text.empty())
            text = user->GetEmail();
        // The comparison is exact and made after the e-mail fallback, so only a displayed text of
        // exactly "Anonymous" is skipped; its index is left as a gap.
        if (text != L"Anonymous")
            callback(i, text);
    }
}

void DataManagerProjectTasks::EnumerateCustomField(const KV_Project* project, KV_FieldId fieldId,
                                                   const Callback& callback)
{
    // Any other field id is silently ignored, as is a null project.
    if (project == nullptr || (fieldId != KV_FieldId::CustomSelect1 && fieldId != KV_FieldId::CustomSelect2))
        return;
    // Asking for a custom field marks the custom fields as used by this client.
    const auto* field = const_cast<KV_Project*>(project)->GetFieldById(fieldId);
    // A missing field yields no callbacks.
    if (field == nullptr)
        return;
    const unsigned total = field->GetNumberOfOptions();
    for (unsigned i = 0; i < total; ++i)
    {
        const auto* option = field->GetOptionByIndex(i);
        // Option 0 is offered even when inactive; every later option must be active.
        if (i != 0 && !option->IsActive())
            continue;
        const std::wstring label = option->GetLabel();
        // An option with an empty label is never offered, even option 0.
        if (!label.empty())
            callback(i, label);
    }
}

void DataManagerProjectTasks::EnumerateCustomSelect1(const KV_Project* project, const Callback& callback)
{
    EnumerateCustomField(project, KV_FieldId::CustomSelect1, callback);
}

void DataManagerProjectTasks::EnumerateCustomSelect2(const KV_Project* project, const Callback& callback)
{
    EnumerateCustomField(project, KV_FieldId::CustomSelect2, callback);
}

std::uint32_t DataManagerProjectTasks::GetEpochMilestoneDeadlineByIndex(const KV_Project* project, unsigned index)
{
    // Bounds are checked here, so a stale milestone index gives 0 instead of reaching the project.
    if (project == nullptr || index >= project->GetNumberOfMilestones())
        return 0;
    // Keeps only the low 32 bits, like the issue's own deadline.
    return static_cast<std::uint32_t>(project->GetEpochMilestoneDeadlineByIndex(index));
}

} // namespace Korvalith::IssueFilter
