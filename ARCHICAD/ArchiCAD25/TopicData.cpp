/*
 * Provides deep copy operations for topic data, which owns three index arrays through unique_ptr.
 * The copy constructor copies each field and duplicates the approver, notifier and label arrays to
 * their stored lengths, while the selected counts are copied as they are. Assignment builds a
 * complete copy first and then moves it into place. The indexed setters write directly into those
 * arrays, and the custom-field getters convert the stored strings to wide strings.
 */
#include "TopicData.h"

#include "TypeConv.h"

#include <algorithm>

namespace {

// A copy of the first count entries of an array; null for none.
std::unique_ptr<std::uint32_t[]> CopyOfArray(const std::unique_ptr<std::uint32_t[]>& array, std::uint32_t count)
{
    // A null source gives a null copy whatever the count; a count of 0 with a non-null source
    // gives an empty allocation.
    if (!array)
        return nullptr;
    std::unique_ptr<std::uint32_t[]> copy(new std::uint32_t[count]);
    // The count must not exceed the source array's allocated size.
    std::copy(array.get(), array.get() + count, copy.get());
    return copy;
}

} // namespace

// The arrays are sized by the Length fields, not by the m_nrOfSelected counts, so the copy has the
// same capacity as the source.
TopicData::TopicData(const TopicData& other)
    : m_issueTitle(other.m_issueTitle), m_description(other.m_description), m_comment(other.m_comment),
      m_issueType(other.m_issueType), m_issuePriority(other.m_issuePriority), m_issueArea(other.m_issueArea),
      m_issueVisibility(other.m_issueVisibility), m_selectedUserIndex(other.m_selectedUserIndex),
      m_editedCommentIndex(other.m_editedCommentIndex), m_nrOfSelectedLabels(other.m_nrOfSelectedLabels),
      m_selectedLabelsChanged(other.m_selectedLabelsChanged), m_newDeadline(other.m_newDeadline),
      m_customField1(other.m_customField1), m_customField2(other.m_customField2), m_customField3(other.m_customField3),
      m_customField4(other.m_customField4), m_issueMilestone(other.m_issueMilestone),
      m_issueMilestoneText(other.m_issueMilestoneText),
      m_viewpointGuidOfOlderComment(other.m_viewpointGuidOfOlderComment), m_viewpointPresent(other.m_viewpointPresent),
      m_viewpointChanged(other.m_viewpointChanged), m_viewpointDeleted(other.m_viewpointDeleted),
      m_snapshotPresent(other.m_snapshotPresent), m_snapshotReplaced(other.m_snapshotReplaced),
      m_snapshotChanged(other.m_snapshotChanged), m_newApprovedStatus(other.m_newApprovedStatus),
      m_newStatus(other.m_newStatus),
      m_selectedApprovers(CopyOfArray(other.m_selectedApprovers, other.m_selectedApproversLength)),
      m_nrOfSelectedApprovers(other.m_nrOfSelectedApprovers),
      m_selectedNotifiers(CopyOfArray(other.m_selectedNotifiers, other.m_selectedNotifiersLength)),
      m_nrOfSelectedNotifiers(other.m_nrOfSelectedNotifiers),
      m_selectedLabels(CopyOfArray(other.m_selectedLabels, other.m_selectedLabelsLength)),
      m_selectedApproversLength(other.m_selectedApproversLength),
      m_selectedNotifiersLength(other.m_selectedNotifiersLength), m_selectedLabelsLength(other.m_selectedLabelsLength)
{
}

// Copying before changing anything means that a failure while allocating the arrays leaves this
// object unchanged; the self check avoids a needless copy.
TopicData& TopicData::operator=(const TopicData& other)
{
    if (this != &other)
    {
        TopicData copy(other);
        *this = std::move(copy);
    }
    return *this;
}

// Converts the stored string on every call and returns a new wide string each time.
std::wstring TopicData::GetCustomField3() const { return TypeConv::UniString2Wstring(m_customField3); }

std::wstring TopicData::GetCustomField4() const { return TypeConv::UniString2Wstring(m_customField4); }

void TopicData::SetSelectedApproversByIndex(std::uint32_t userIndex, std::int32_t position)
{
    // The array must exist and the position must be below m_selectedApproversLength; the caller
    // guarantees both.
    m_selectedApprovers[position] = userIndex;
}

void TopicData::SetSelectedNotifierByIndex(std::uint32_t userIndex, std::int32_t position)
{
    // The same conditions hold for the notifier array and its length.
    m_selectedNotifiers[position] = userIndex;
}

void TopicData::SetSelectedLabelByIndex(std::int32_t labelIndex, std::int32_t position)
{
    // The label index is stored in the unsigned array by conversion; the position must be within
    // m_selectedLabelsLength.
    m_selectedLabels[position] = static_cast<std::uint32_t>(labelIndex);
}
