#include "KV_MessageCode.h"

namespace Korvalith_internal {

bool PublishErrorCodeToMessageCode(int errorCode, KV_MessageCode& messageCode)
{
    // Refusals of an empty mandatory field: error codes 80 to 94 map in order.
    if (errorCode >= 80 && errorCode <= 94)
    {
        messageCode = static_cast<KV_MessageCode>(errorCode - 55);
        return true;
    }

    switch (errorCode)
    {
    case 3: messageCode = MessageAccessDenied; return true;
    case 4: messageCode = MessageGeneralError; return true;
    case 28: messageCode = MessageIssueModified; return true;
    case 30: messageCode = MessageEditRightRevoked; return true;
    case 31: messageCode = MessageAssignRightRevoked; return true;
    case 32: messageCode = MessageChangeVisibilityNotAllowed; return true;
    case 34: messageCode = MessageIssueTypeUnavailable; return true;
    case 35: messageCode = MessageIssueLabelUnavailable; return true;
    case 36: messageCode = MessageIssueVisibilityUnavailable; return true;
    case 37: messageCode = MessageIssueAreaUnavailable; return true;
    case 38: messageCode = MessageIssueMilestoneUnavailable; return true;
    case 39: messageCode = MessageProjectNotActive; return true;
    case 40: messageCode = MessageClosingRightRevoked; return true;
    case 61:
    case 62: messageCode = MessageServerProblem; return true;
    case 68: messageCode = MessageModifyClientIssueIdNotAllowed; return true;
    case 69: messageCode = MessageClientIssueIdNotUnique; return true;
    case 75: messageCode = MessageCustomSelect1Unavailable; return true;
    case 76: messageCode = MessageCustomSelect2Unavailable; return true;
    case 77: messageCode = MessageForbidden; return true;
    default: return false;
    }
}

} // namespace Korvalith_internal
