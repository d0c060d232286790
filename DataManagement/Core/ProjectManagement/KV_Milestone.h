#pragma once

#include <cstdint>

#include "KV_Enumeration.h"
#include "KV_TimeStamp.h"

namespace Korvalith_internal {

class KV_Project;

// A project milestone (the server's stage): a value-list entry with a start
// and a completion date. The completion date is the milestone's deadline.
// Both dates are cells owned by the milestone's project, so they are shown in
// the project manager's display format.
class KV_Milestone : public KV_Enumeration
{
public:
    // Value 0, both dates 0.
    explicit KV_Milestone(KV_Project* project);
    KV_Milestone(KV_Project* project, const std::wstring& label, unsigned value, bool active);
    KV_Milestone(KV_Project* project, const std::wstring& label, const std::wstring& stringValue, bool active);
    // Copy into another project: new date cells owned by that project.
    KV_Milestone(KV_Project* project, const KV_Milestone& other);
    KV_Milestone(const KV_Milestone&) = default;
    KV_Milestone& operator=(const KV_Milestone&) = default;
    ~KV_Milestone() override;

    std::uint64_t GetEpochMicroSecStartDate() const;
    std::uint64_t GetEpochMicroSecCompletionDate() const;
    std::uint64_t GetEpochStartDate() const;
    std::uint64_t GetEpochCompletionDate() const;
    // The completion date as text in the current display mode.
    std::wstring GetCompletionDate() const;

    // As the plain entry merge, but a plain string is trimmed into the label and
    // becomes the string value only where there is none yet, "end_date" merges
    // into the completion date, and neither the start date nor the default flag
    // is read.
    void Merge(const rapidjson::Value& value);

private:
    KV_TimeStamp m_startDate;
    KV_TimeStamp m_completionDate;
};

} // namespace Korvalith_internal
