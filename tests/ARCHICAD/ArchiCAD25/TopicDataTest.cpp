/*
 * Checks what a default TopicData holds and that copying, assigning and moving give each object
 * its own label, approver and notifier arrays instead of the pointers handed to the setters.
 */
#include "TopicData.h"

#include <gtest/gtest.h>

#include <utility>

namespace test_TopicData {

namespace {

TEST(TopicData, StartsWithTheUnchangedMarkers)
{
    // A default object holds -1 for the edited comment index and both new statuses, 0 for type,
    // user index, deadline and label count, and null for the three arrays; these are the values
    // that mean nothing was changed.
    const TopicData data;
    EXPECT_TRUE(data.GetIssueTitle().IsEmpty());
    EXPECT_TRUE(data.GetCustomField3().empty());
    EXPECT_TRUE(data.GetIssueMilestoneText().IsEmpty());
    EXPECT_EQ(data.GetIssueType(), 0u);
    EXPECT_EQ(data.GetSelectedUserIndex(), 0);
    EXPECT_EQ(data.GetEditedCommentIndex(), -1);
    EXPECT_EQ(data.GetNewStatus(), -1);
    EXPECT_EQ(data.GetNewApprovedStatus(), -1);
    EXPECT_EQ(data.GetNewDeadline(), 0);
    EXPECT_EQ(data.GetNrOfSelectedLabels(), 0u);
    EXPECT_EQ(data.GetSelectedLabels(), nullptr);
    EXPECT_EQ(data.GetSelectedApprovers(), nullptr);
    EXPECT_EQ(data.GetSelectedNotifiers(), nullptr);
    // All seven presence and change flags start false.
    const bool flags[] = {data.GetViewpointPresent(),     data.GetViewpointChanged(), data.GetViewpointDeleted(),
                          data.GetSnapshotPresent(),      data.GetSnapshotReplaced(), data.GetSnapshotChanged(),
                          data.GetSelectedLabelsChanged()};
    for (bool flag : flags)
        EXPECT_FALSE(flag);
    EXPECT_TRUE(data.GetViewpointGuidOfOlderComment().empty());
}

// The arrays as OK hands them over; copies and moves own their own arrays
// (the sanitizer build catches a double free or a read beyond an array).
TEST(TopicData, CopiesAndMovesNeverShareTheArrays)
{
    TopicData data;
    // The count is set before the array it describes, so a copy knows how many entries to take
    // over.
    data.SetNrOfSelectedLabels(2);
    data.SetSelectedLabels(new std::uint32_t[2]);
    data.SetSelectedLabelByIndex(4, 0);
    data.SetSelectedLabelByIndex(7, 1);
    data.IncrementNrOfSelectedApprovers();
    data.SetSelectedApprovers(new std::uint32_t[1]);
    data.SetSelectedApproversByIndex(3, 0);
    data.SetCustomField3(GS::UniString("custom"));

    TopicData copy(data);
    // ASSERT rather than EXPECT, so shared pointers stop the test before the reads below touch
    // them.
    ASSERT_NE(copy.GetSelectedLabels(), data.GetSelectedLabels());
    EXPECT_EQ(copy.GetSelectedLabels()[1], 7u);
    EXPECT_EQ(copy.GetSelectedApprovers()[0], 3u);
    EXPECT_EQ(copy.GetSelectedNotifiers(), nullptr);
    EXPECT_EQ(copy.GetCustomField3(), L"custom");

    TopicData assigned;
    // A zero-length array the assignment has to replace; the self-assignment after it must leave
    // the arrays readable.
    assigned.SetSelectedNotifiers(new std::uint32_t[0]);
    assigned = copy;
    assigned = assigned;
    EXPECT_EQ(assigned.GetSelectedLabels()[0], 4u);

    TopicData moved(std::move(copy));
    EXPECT_EQ(moved.GetSelectedLabels()[0], 4u);
    // A count raised after the hand-over does not make a copy read beyond the array.
    moved.IncrementNrOfSelectedLabels();
    const TopicData again(moved);
    // Two labels plus one increment gives 3, while only the two entries handed over are read.
    EXPECT_EQ(again.GetNrOfSelectedLabels(), 3u);
    EXPECT_EQ(again.GetSelectedLabels()[1], 7u);
}

} // namespace

} // namespace test_TopicData
