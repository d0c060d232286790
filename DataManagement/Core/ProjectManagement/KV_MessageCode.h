#pragma once

#include <cstdint>

enum class KV_ErrorCode : int; // KV_ErrorMessages.h

namespace Korvalith_internal {

// Code of a message kept on a project or an issue; the user interface picks
// its language text by this number, so the values are fixed.
enum KV_MessageCode : std::int32_t
{
    MessageInfo = 0,
    MessageGeneralError = 1,
    MessageConnectionProblem = 2,
    MessageIssueDataError = 3,
    MessageIssueModified = 4,
    MessageServerProblem = 5,
    MessageIssueRetrieveFailed = 6,
    MessageIssueMergeFailed = 7,
    MessageAccessDenied = 8,
    MessageEditRightRevoked = 9,
    MessageAssignRightRevoked = 10,
    MessageChangeVisibilityNotAllowed = 11,
    MessageIssueTypeUnavailable = 12,
    MessageIssueLabelUnavailable = 13,
    MessageIssueVisibilityUnavailable = 14,
    MessageIssueAreaUnavailable = 15,
    MessageIssueMilestoneUnavailable = 16,
    MessageProjectNotActive = 17,
    MessageClosingRightRevoked = 18,
    MessageFavoritesSetUnavailable = 19,
    MessageModifyClientIssueIdNotAllowed = 20,
    MessageClientIssueIdNotUnique = 21,
    MessageCustomSelect1Unavailable = 22,
    MessageCustomSelect2Unavailable = 23,
    MessageForbidden = 24,
    MessageMandatoryOwnerNotSet = 25,
    MessageMandatoryTitleNotSet = 26,
    MessageMandatoryStatusNotSet = 27,
    MessageMandatoryTypeNotSet = 28,
    MessageMandatoryMilestoneNotSet = 29,
    MessageMandatoryAreaNotSet = 30,
    MessageMandatoryPriorityNotSet = 31,
    MessageMandatoryVisibilityNotSet = 32,
    MessageMandatoryDeadlineNotSet = 33,
    MessageMandatoryDescriptionNotSet = 34,
    MessageMandatoryCustomSelect1NotSet = 35,
    MessageMandatoryCustomSelect2NotSet = 36,
    MessageMandatoryCustomText1NotSet = 37,
    MessageMandatoryCustomText2NotSet = 38,
    MessageMandatoryLabelsNotSet = 39,
};

// The message that records a failed publish request with the given error code.
// Returns false for error codes that leave no message (success among them).
bool PublishErrorCodeToMessageCode(KV_ErrorCode errorCode, KV_MessageCode& messageCode);

} // namespace Korvalith_internal
