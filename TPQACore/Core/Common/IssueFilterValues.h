/*
 * Declares the value object that carries one complete filter setting: the search text, the status
 * checkboxes, the dropdown indices and the e-mail choices. Every member is reached through a
 * getter and setter pair. Fields start from in-class defaults, with no constructor logic.
 */
#pragma once

#include <string>

#include "IssueFilterTypes.h"

namespace Korvalith::IssueFilter {

// One complete filter setting as the issue predicates read it. The defaults are
// no usable filter: callers fill every field (-1 indices mean "any").
class IssueFilterValues
{
public:
    unsigned GetFavoriteSet() const;
    void SetFavoriteSet(unsigned value);
    // Returns by value, so each call copies the string.
    std::wstring GetSearchText() const;
    void SetSearchText(const std::wstring& value);
    bool IsSearchComments() const;
    void SetSearchComments(bool value);
    bool IsShowActive() const;
    void SetShowActive(bool value);
    bool IsShowResolved() const;
    void SetShowResolved(bool value);
    bool IsShowClosed() const;
    void SetShowClosed(bool value);
    bool IsShowToApprove() const;
    void SetShowToApprove(bool value);
    bool IsHideInvisibleForAll() const;
    void SetHideInvisibleForAll(bool value);
    // The index getters and setters pass plain ints through unchanged.
    int GetAreaIndex() const;
    void SetAreaIndex(int value);
    int GetMilestoneIndex() const;
    void SetMilestoneIndex(int value);
    int GetLabelIndex() const;
    void SetLabelIndex(int value);
    int GetTypeIndex() const;
    void SetTypeIndex(int value);
    int GetCustom1Index() const;
    void SetCustom1Index(int value);
    int GetCustom2Index() const;
    void SetCustom2Index(int value);
    int GetPriorityIndex() const;
    void SetPriorityIndex(int value);
    OperatorType GetPriorityOperator() const;
    void SetPriorityOperator(OperatorType value);
    unsigned GetDeadline() const;
    void SetDeadline(unsigned value);
    OperatorType GetDeadlineOperator() const;
    void SetDeadlineOperator(OperatorType value);
    std::wstring GetApprovalEmail() const;
    void SetApprovalEmail(const std::wstring& value);
    std::wstring GetAssignedToEmail() const;
    void SetAssignedToEmail(const std::wstring& value);
    std::wstring GetCreatedByEmail() const;
    void SetCreatedByEmail(const std::wstring& value);

private:
    // Defaults to all bits set; that stays until the setter is called.
    unsigned favoriteSet = 0xFFFFFFFFu;
    std::wstring searchText;
    // All the checkbox flags start false, so a default object shows neither active, resolved nor
    // closed issues.
    bool searchComments = false;
    bool showActive = false;
    bool showResolved = false;
    bool showClosed = false;
    bool showToApprove = false;
    bool hideInvisibleForAll = false;
    // Index defaults are 0, not -1, so a caller that skips a setter selects index 0 rather than
    // "any".
    int areaIndex = 0;
    int milestoneIndex = 0;
    int labelIndex = 0;
    int typeIndex = 0;
    int custom1Index = 0;
    int custom2Index = 0;
    int priorityIndex = 0;
    // The two operator defaults differ: priority starts at Equal and the deadline at
    // LessThanOrEqual.
    OperatorType priorityOperator = Equal;
    // Starts at 0.
    unsigned deadline = 0;
    OperatorType deadlineOperator = LessThanOrEqual;
    std::wstring approvalEmail;
    std::wstring assignedToEmail;
    std::wstring createdByEmail;
};

} // namespace Korvalith::IssueFilter
