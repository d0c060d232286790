/*
 * Builds milestones as value-list entries whose start and completion dates are timestamp cells
 * bound to the owning project, and merges them from server JSON. Every constructor binds both
 * cells to the project through its controllable-data base. Merge accepts either a bare name string
 * or an object carrying identity, an end date and an active flag.
 */
#include "KV_Milestone.h"

#include "JsonHelper.h"
#include "KV_HelperFunctions.h"
#include "KV_Project.h"

namespace Korvalith_internal {

namespace {

// An implicit upcast to the cells' owner type; a null project gives a null owner.
KV_ControllableData* AsOwner(KV_Project* project)
{
    return project;
}

} // namespace

KV_Milestone::KV_Milestone(KV_Project* project)
    : m_startDate(AsOwner(project), 0), m_completionDate(AsOwner(project), 0)
{
    m_value = 0;
}

KV_Milestone::KV_Milestone(KV_Project* project, const std::wstring& label, unsigned value, bool active)
    : KV_Enumeration(label, value, active), m_startDate(AsOwner(project), 0), m_completionDate(AsOwner(project), 0)
{
}

KV_Milestone::KV_Milestone(KV_Project* project, const std::wstring& label, const std::wstring& stringValue,
                           bool active)
    : KV_Enumeration(label, stringValue, active), m_startDate(AsOwner(project), 0),
      m_completionDate(AsOwner(project), 0)
{
}

// Copying the epoch in microseconds keeps each date exact while the new cells belong to the other
// project.
KV_Milestone::KV_Milestone(KV_Project* project, const KV_Milestone& other)
    : KV_Enumeration(other), m_startDate(AsOwner(project), other.m_startDate.GetEpochMicroSec()),
      m_completionDate(AsOwner(project), other.m_completionDate.GetEpochMicroSec())
{
}

KV_Milestone::~KV_Milestone() = default;

std::uint64_t KV_Milestone::GetEpochMicroSecStartDate() const
{
    return m_startDate.GetEpochMicroSec();
}

std::uint64_t KV_Milestone::GetEpochMicroSecCompletionDate() const
{
    return m_completionDate.GetEpochMicroSec();
}

std::uint64_t KV_Milestone::GetEpochStartDate() const
{
    return m_startDate.GetEpoch();
}

std::uint64_t KV_Milestone::GetEpochCompletionDate() const
{
    return m_completionDate.GetEpoch();
}

std::wstring KV_Milestone::GetCompletionDate() const
{
    return m_completionDate.GetValue();
}

void KV_Milestone::Merge(const rapidjson::Value& value)
{
    // The change is noted before the value is inspected, so even a JSON value that is neither a
    // string nor an object counts as a change.
    NoteChange();
    // The numeric value is dropped first; a milestone merged from a bare name keeps no number.
    m_value = NO_VALUE;
    if (value.IsString())
    {
        std::wstring text;
        JsonHelper::GetAsString(value, text);
        // Only the label is trimmed; the string value below takes the untrimmed text.
        m_label = Trim(text);
        // A plain name is all the server knows the stage by: it is the value
        // a topic names and a publish sends.
        if (m_stringValue.empty())
            m_stringValue = text;
        return;
    }
    if (!value.IsObject())
        return;
    MergeIdentity(value);
    std::wstring endDate;
    // An absent or empty "end_date" is skipped, so the existing completion date survives.
    if (JsonHelper::GetAsString(value, "end_date", endDate) && !endDate.empty())
        JsonHelper::MergeAsTimeStamp(value, "end_date", m_completionDate);
    JsonHelper::GetAsBool(value, "is_active", m_active);
}

} // namespace Korvalith_internal
