/*
 * Translates the error code of a failed publish into the message code stored on a project or
 * issue. A block of mandatory-field refusals maps by a fixed offset, and the remaining single
 * cases map one to one in a switch. Any other code returns false and leaves the output untouched.
 */
#include "KV_MessageCode.h"

#include "KV_ErrorMessages.h"

namespace Korvalith_internal {

bool PublishErrorCodeToMessageCode(KV_ErrorCode errorCode, KV_MessageCode& messageCode)
{
    // Refusals of an empty mandatory field: MandatoryOwner to MandatoryLabels map in order.
    const int number = ErrorNumber(errorCode);
    // The range test assumes the error numbers from MandatoryOwner to MandatoryLabels are
    // consecutive, since every number between the two bounds is accepted.
    if (number >= ErrorNumber(KV_ErrorCode::MandatoryOwner) && number <= ErrorNumber(KV_ErrorCode::MandatoryLabels))
    {
        // Subtracting 55 lands on the mandatory message codes 25 to 39 only if MandatoryOwner's
        // error number is 80. With that, MandatoryLabels (number 94) becomes 39,
        // MessageMandatoryLabelsNotSet.
        messageCode = static_cast<KV_MessageCode>(number - 55);
        return true;
    }

    // Mandatory-field codes never reach the switch, because the range test above has already
    // returned for them.
    switch (errorCode)
    {
    case KV_ErrorCode::Authentication:
        messageCode = MessageAccessDenied;
        return true;
    case KV_ErrorCode::GeneralServerError:
        messageCode = MessageGeneralError;
        return true;
    case KV_ErrorCode::IssueModified:
        messageCode = MessageIssueModified;
        return true;
    case KV_ErrorCode::EditRightRevoked:
        messageCode = MessageEditRightRevoked;
        return true;
    case KV_ErrorCode::AssignRightRevoked:
        messageCode = MessageAssignRightRevoked;
        return true;
    case KV_ErrorCode::ChangeVisibilityNotAllowed:
        messageCode = MessageChangeVisibilityNotAllowed;
        return true;
    case KV_ErrorCode::IssueTypeUnavailable:
        messageCode = MessageIssueTypeUnavailable;
        return true;
    case KV_ErrorCode::IssueLabelUnavailable:
        messageCode = MessageIssueLabelUnavailable;
        return true;
    case KV_ErrorCode::IssueVisibilityUnavailable:
        messageCode = MessageIssueVisibilityUnavailable;
        return true;
    case KV_ErrorCode::IssueAreaUnavailable:
        messageCode = MessageIssueAreaUnavailable;
        return true;
    case KV_ErrorCode::IssueMilestoneUnavailable:
        messageCode = MessageIssueMilestoneUnavailable;
        return true;
    case KV_ErrorCode::ProjectNotActive:
        messageCode = MessageProjectNotActive;
        return true;
    case KV_ErrorCode::ClosingRightRevoked:
        messageCode = MessageClosingRightRevoked;
        return true;
    // Two different server failures share one user-facing message.
    case KV_ErrorCode::InvalidServer:
    case KV_ErrorCode::Unrecognized:
        messageCode = MessageServerProblem;
        return true;
    case KV_ErrorCode::ModifyClientIssueIdNotAllowed:
        messageCode = MessageModifyClientIssueIdNotAllowed;
        return true;
    case KV_ErrorCode::ClientIssueIdNotUnique:
        messageCode = MessageClientIssueIdNotUnique;
        return true;
    case KV_ErrorCode::CustomSelect1Unavailable:
        messageCode = MessageCustomSelect1Unavailable;
        return true;
    case KV_ErrorCode::CustomSelect2Unavailable:
        messageCode = MessageCustomSelect2Unavailable;
        return true;
    case KV_ErrorCode::Forbidden:
        messageCode = MessageForbidden;
        return true;
    // The output parameter is not written here, so the caller's value stays as it was.
    default: return false;
    }
}

} // namespace Korvalith_internal
