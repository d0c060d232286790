/*
 * Holds the edit state of one issue as a plain record. The editor dialogs fill it through setters
 * and read it back through getters; nothing is checked on the way in. Texts, option indices, user
 * indices and change flags sit beside three owned index arrays. Each array has a count, which can
 * be set directly or raised one at a time. It also has a private length, fixed from that count at
 * the moment the array is handed over. Moves are defaulted, so a moved-from record keeps its
 * counts and lengths while its arrays become null.
 */
#pragma once

#include "UniString.h"

#include <cstdint>
#include <memory>
#include <string>

// The edit state of one run of the issue editor (and of the palette's quick
// comment): plain values, option indices into the project's value lists and
// user indices; it checks nothing. Unchanged values are in-band: -1 for the
// new status, the new approval and the edited comment, 0 for the deadline.
class TopicData
{
public:
    // A fresh record has empty texts, zero indices and null arrays. The edited comment, status and
    // approval stay at -1.
    TopicData() = default;
    ~TopicData() = default;
    // Copies own copies of the three arrays, so a copy never shares or frees another's.
    TopicData(const TopicData& other);
    // Declared with the copy constructor because the unique_ptr members would otherwise make the
    // record move-only.
    TopicData& operator=(const TopicData& other);
    // Moving hands the arrays over and copies every count and length, so the source's counts no
    // longer describe its null arrays.
    TopicData(TopicData&&) noexcept = default;
    TopicData& operator=(TopicData&&) noexcept = default;

    // Text getters return by value, so a later setter call never changes a text the caller already
    // holds.
    GS::UniString GetIssueTitle() const { return m_issueTitle; }
    void SetIssueTitle(const GS::UniString& text) { m_issueTitle = text; }
    GS::UniString GetDescription() const { return m_description; }
    void SetDescription(const GS::UniString& text) { m_description = text; }
    GS::UniString GetComment() const { return m_comment; }
    void SetComment(const GS::UniString& text) { m_comment = text; }

    std::uint32_t GetIssueType() const { return m_issueType; }
    void SetIssueType(std::uint32_t index) { m_issueType = index; }
    std::uint32_t GetIssuePriority() const { return m_issuePriority; }
    void SetIssuePriority(std::uint32_t index) { m_issuePriority = index; }
    std::uint32_t GetIssueArea() const { return m_issueArea; }
    void SetIssueArea(std::uint32_t index) { m_issueArea = index; }
    std::uint32_t GetIssueVisibility() const { return m_issueVisibility; }
    void SetIssueVisibility(std::uint32_t index) { m_issueVisibility = index; }
    std::int32_t GetSelectedUserIndex() const { return m_selectedUserIndex; }
    void SetSelectedUserIndex(std::int32_t index) { m_selectedUserIndex = index; }
    std::int32_t GetEditedCommentIndex() const { return m_editedCommentIndex; }
    void SetEditedCommentIndex(std::int32_t index) { m_editedCommentIndex = index; }

    // The label count is separate from the label array: setting or raising it after
    // SetSelectedLabels leaves the recorded length as it was.
    std::uint32_t GetNrOfSelectedLabels() const { return m_nrOfSelectedLabels; }
    void SetNrOfSelectedLabels(std::uint32_t count) { m_nrOfSelectedLabels = count; }
    void IncrementNrOfSelectedLabels() { ++m_nrOfSelectedLabels; }
    bool GetSelectedLabelsChanged() const { return m_selectedLabelsChanged; }
    void SetSelectedLabelsChanged(bool changed) { m_selectedLabelsChanged = changed; }

    std::int32_t GetNewDeadline() const { return m_newDeadline; }
    void SetNewDeadline(std::int32_t seconds) { m_newDeadline = seconds; }
    std::uint32_t GetCustomField1() const { return m_customField1; }
    void SetCustomField1(std::uint32_t index) { m_customField1 = index; }
    std::uint32_t GetCustomField2() const { return m_customField2; }
    void SetCustomField2(std::uint32_t index) { m_customField2 = index; }
    // Stored as GS::UniString but returned as std::wstring, so this setter and getter use
    // different text types; the same holds for field 4.
    std::wstring GetCustomField3() const;
    // Takes the text by value and moves it in, so a caller passing a temporary avoids a second
    // copy.
    void SetCustomField3(GS::UniString text) { m_customField3 = std::move(text); }
    std::wstring GetCustomField4() const;
    void SetCustomField4(GS::UniString text) { m_customField4 = std::move(text); }
    std::uint32_t GetIssueMilestone() const { return m_issueMilestone; }
    void SetIssueMilestone(std::uint32_t index) { m_issueMilestone = index; }
    GS::UniString GetIssueMilestoneText() const { return m_issueMilestoneText; }
    void SetIssueMilestoneText(GS::UniString text) { m_issueMilestoneText = std::move(text); }

    std::wstring GetViewpointGuidOfOlderComment() const { return m_viewpointGuidOfOlderComment; }
    void SetViewpointGuidOfOlderComment(const std::wstring& guid) { m_viewpointGuidOfOlderComment = guid; }
    // The six viewpoint and snapshot flags are independent: no setter touches another flag, so
    // callers keep them consistent themselves.
    bool GetViewpointPresent() const { return m_viewpointPresent; }
    void SetViewpointPresent(bool value) { m_viewpointPresent = value; }
    bool GetViewpointChanged() const { return m_viewpointChanged; }
    void SetViewpointChanged(bool value) { m_viewpointChanged = value; }
    bool GetViewpointDeleted() const { return m_viewpointDeleted; }
    void SetViewpointDeleted(bool value) { m_viewpointDeleted = value; }
    bool GetSnapshotPresent() const { return m_snapshotPresent; }
    void SetSnapshotPresent(bool value) { m_snapshotPresent = value; }
    bool GetSnapshotReplaced() const { return m_snapshotReplaced; }
    void SetSnapshotReplaced(bool value) { m_snapshotReplaced = value; }
    bool GetSnapshotChanged() const { return m_snapshotChanged; }
    void SetSnapshotChanged(bool value) { m_snapshotChanged = value; }

    std::int32_t GetNewApprovedStatus() const { return m_newApprovedStatus; }
    void SetNewApprovedStatus(std::int32_t status) { m_newApprovedStatus = status; }
    std::int32_t GetNewStatus() const { return m_newStatus; }
    void SetNewStatus(std::int32_t status) { m_newStatus = status; }

    // The arrays: null until handed over; readers loop by their counts only.
    // The setters take over an array made with new[] holding as many entries as
    // its count says at that moment; the record frees it.
    const std::uint32_t* GetSelectedApprovers() const { return m_selectedApprovers.get(); }
    // Set the count first. SetNrOfSelectedApprovers(3) followed by SetSelectedApprovers(new
    // std::uint32_t[3]) records length 3. The reverse order records whatever the count held
    // before, such as 0.
    void SetSelectedApprovers(std::uint32_t* array)
    {
        // reset releases any array held before with delete[], matching the new[] the setter
        // expects.
        m_selectedApprovers.reset(array);
        // A null array records length 0 whatever the count says.
        m_selectedApproversLength = array != nullptr ? m_nrOfSelectedApprovers : 0;
    }
    void SetSelectedApproversByIndex(std::uint32_t userIndex, std::int32_t position);
    std::uint32_t GetNrOfSelectedApprovers() const { return m_nrOfSelectedApprovers; }
    void SetNrOfSelectedApprovers(std::uint32_t count) { m_nrOfSelectedApprovers = count; }
    // Raising the count does not grow the array or change its recorded length.
    void IncrementNrOfSelectedApprovers() { ++m_nrOfSelectedApprovers; }

    const std::uint32_t* GetSelectedNotifiers() const { return m_selectedNotifiers.get(); }
    void SetSelectedNotifiers(std::uint32_t* array)
    {
        m_selectedNotifiers.reset(array);
        m_selectedNotifiersLength = array != nullptr ? m_nrOfSelectedNotifiers : 0;
    }
    void SetSelectedNotifierByIndex(std::uint32_t userIndex, std::int32_t position);
    std::uint32_t GetNrOfSelectedNotifiers() const { return m_nrOfSelectedNotifiers; }
    void SetNrOfSelectedNotifiers(std::uint32_t count) { m_nrOfSelectedNotifiers = count; }
    void IncrementNrOfSelectedNotifiers() { ++m_nrOfSelectedNotifiers; }

    const std::uint32_t* GetSelectedLabels() const { return m_selectedLabels.get(); }
    void SetSelectedLabels(std::uint32_t* array)
    {
        m_selectedLabels.reset(array);
        m_selectedLabelsLength = array != nullptr ? m_nrOfSelectedLabels : 0;
    }
    // The label index is signed, unlike the unsigned user index of the approver and notifier
    // setters.
    void SetSelectedLabelByIndex(std::int32_t labelIndex, std::int32_t position);

private:
    GS::UniString m_issueTitle;
    GS::UniString m_description;
    GS::UniString m_comment;
    std::uint32_t m_issueType = 0;
    std::uint32_t m_issuePriority = 0;
    std::uint32_t m_issueArea = 0;
    std::uint32_t m_issueVisibility = 0;
    std::int32_t m_selectedUserIndex = 0;
    // Starts at -1, so a record nobody edited marks no comment as changed.
    std::int32_t m_editedCommentIndex = -1;
    std::uint32_t m_nrOfSelectedLabels = 0;
    // Kept apart from the label count: a changed selection can still have the same number of
    // labels.
    bool m_selectedLabelsChanged = false;
    std::int32_t m_newDeadline = 0;
    std::uint32_t m_customField1 = 0;
    std::uint32_t m_customField2 = 0;
    GS::UniString m_customField3;
    GS::UniString m_customField4;
    std::uint32_t m_issueMilestone = 0;
    GS::UniString m_issueMilestoneText;
    std::wstring m_viewpointGuidOfOlderComment;
    bool m_viewpointPresent = false;
    bool m_viewpointChanged = false;
    bool m_viewpointDeleted = false;
    bool m_snapshotPresent = false;
    bool m_snapshotReplaced = false;
    bool m_snapshotChanged = false;
    std::int32_t m_newApprovedStatus = -1;
    std::int32_t m_newStatus = -1;
    // Owned as arrays, so they are freed with delete[] when the record is destroyed or the array
    // is replaced.
    std::unique_ptr<std::uint32_t[]> m_selectedApprovers;
    std::uint32_t m_nrOfSelectedApprovers = 0;
    std::unique_ptr<std::uint32_t[]> m_selectedNotifiers;
    std::uint32_t m_nrOfSelectedNotifiers = 0;
    std::unique_ptr<std::uint32_t[]> m_selectedLabels;
    // The lengths the arrays were handed over with, for copies.
    std::uint32_t m_selectedApproversLength = 0;
    std::uint32_t m_selectedNotifiersLength = 0;
    std::uint32_t m_selectedLabelsLength = 0;
};
