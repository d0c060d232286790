/*
 * Stores one filter setting as plain fields with a getter and setter for each. No setter validates
 * or relates its value to any other field: indices, the favorites set and the deadline are stored
 * exactly as given. String getters return copies, so changing a returned text does not change the
 * stored one. A consumer reads the fields independently, so it is the caller's job to keep them
 * consistent.
 */
#include "IssueFilterValues.h"

namespace Korvalith::IssueFilter {

unsigned IssueFilterValues::GetFavoriteSet() const
{
    // Until SetFavoriteSet is called this returns the all-bits-set default from the header.
    return favoriteSet;
}

void IssueFilterValues::SetFavoriteSet(unsigned value)
{
    favoriteSet = value;
}

std::wstring IssueFilterValues::GetSearchText() const
{
    return searchText;
}

void IssueFilterValues::SetSearchText(const std::wstring& value)
{
    // Stored verbatim; no trimming or case folding happens here, so any normalization must be done
    // by the caller or the reader.
    searchText = value;
}

bool IssueFilterValues::IsSearchComments() const
{
    return searchComments;
}

void IssueFilterValues::SetSearchComments(bool value)
{
    searchComments = value;
}

bool IssueFilterValues::IsShowActive() const
{
    return showActive;
}

void IssueFilterValues::SetShowActive(bool value)
{
    showActive = value;
}

bool IssueFilterValues::IsShowResolved() const
{
    return showResolved;
}

void IssueFilterValues::SetShowResolved(bool value)
{
    showResolved = value;
}

bool IssueFilterValues::IsShowClosed() const
{
    return showClosed;
}

void IssueFilterValues::SetShowClosed(bool value)
{
    showClosed = value;
}

bool IssueFilterValues::IsShowToApprove() const
{
    return showToApprove;
}

void IssueFilterValues::SetShowToApprove(bool value)
{
    showToApprove = value;
}

bool IssueFilterValues::IsHideInvisibleForAll() const
{
    return hideInvisibleForAll;
}

void IssueFilterValues::SetHideInvisibleForAll(bool value)
{
    hideInvisibleForAll = value;
}

int IssueFilterValues::GetAreaIndex() const
{
    return areaIndex;
}

void IssueFilterValues::SetAreaIndex(int value)
{
    // Any int is accepted, including negative values; -1 is the "any" convention, and other values
    // are not range-checked against the project's lists.
    areaIndex = value;
}

int IssueFilterValues::GetMilestoneIndex() const
{
    return milestoneIndex;
}

void IssueFilterValues::SetMilestoneIndex(int value)
{
    milestoneIndex = value;
}

int IssueFilterValues::GetLabelIndex() const
{
    return labelIndex;
}

void IssueFilterValues::SetLabelIndex(int value)
{
    labelIndex = value;
}

int IssueFilterValues::GetTypeIndex() const
{
    return typeIndex;
}

void IssueFilterValues::SetTypeIndex(int value)
{
    typeIndex = value;
}

int IssueFilterValues::GetCustom1Index() const
{
    return custom1Index;
}

void IssueFilterValues::SetCustom1Index(int value)
{
    custom1Index = value;
}

int IssueFilterValues::GetCustom2Index() const
{
    return custom2Index;
}

void IssueFilterValues::SetCustom2Index(int value)
{
    custom2Index = value;
}

int IssueFilterValues::GetPriorityIndex() const
{
    return priorityIndex;
}

void IssueFilterValues::SetPriorityIndex(int value)
{
    // Paired with the priority operator; the index alone does not say whether the comparison is
    // equal, at most or at least.
    priorityIndex = value;
}

OperatorType IssueFilterValues::GetPriorityOperator() const
{
    return priorityOperator;
}

void IssueFilterValues::SetPriorityOperator(OperatorType value)
{
    // No check that the value is one of Equal, LessThanOrEqual or GreaterThanOrEqual.
    priorityOperator = value;
}

unsigned IssueFilterValues::GetDeadline() const
{
    return deadline;
}

void IssueFilterValues::SetDeadline(unsigned value)
{
    // Taken as a 32-bit unsigned value, matching the 32-bit deadlines the issue helpers produce.
    deadline = value;
}

OperatorType IssueFilterValues::GetDeadlineOperator() const
{
    return deadlineOperator;
}

void IssueFilterValues::SetDeadlineOperator(OperatorType value)
{
    deadlineOperator = value;
}

std::wstring IssueFilterValues::GetApprovalEmail() const
{
    return approvalEmail;
}

void IssueFilterValues::SetApprovalEmail(const std::wstring& value)
{
    // E-mail texts are stored as given; matching them against project users ignores case
    // elsewhere, so case is kept here only for display.
    approvalEmail = value;
}

std::wstring IssueFilterValues::GetAssignedToEmail() const
{
    return assignedToEmail;
}

void IssueFilterValues::SetAssignedToEmail(const std::wstring& value)
{
    assignedToEmail = value;
}

std::wstring IssueFilterValues::GetCreatedByEmail() const
{
    return createdByEmail;
}

void IssueFilterValues::SetCreatedByEmail(const std::wstring& value)
{
    createdByEmail = value;
}

} // namespace Korvalith::IssueFilter
