// Mapping of server outcomes to the library's error codes and their texts.
#include "Conversions.h"

#include "KV_ErrorMessages.h"
#include "KV_OperationStatus.h"

#include <ostream>

namespace Korvalith_internal {

// Only the InvalidServer, Authentication and ServerError cases pass an HTTP code on in
// htmlErrorCode. Statuses 0 and 409 leave None, and None is what makes OperationStatusToErrorCode
// go on to read the server status.
void Conversions::CommStatusToErrorCode(long commStatus, KV_ErrorCode& errorCode, int& htmlErrorCode)
{
    // Both outputs are reset first because the 0, 409 and transfer-error cases only break and rely
    // on these values.
    errorCode = KV_ErrorCode::None;
    htmlErrorCode = 0;
    switch (commStatus)
    {
    case 0:
    case 409: // conflict: the server status in the body decides
        break;
    case 5:   // transfer errors: proxy or host not resolved, no connection
    case 6:
    case 7:
        errorCode = KV_ErrorCode::ConnectionProblem;
        break;
    case 301:
    case 403:
    case 404:
    case 405:
    case 501:
    case 503:
        errorCode = KV_ErrorCode::InvalidServer;
        // The received code is passed on unchanged, e.g. 404 yields InvalidServer with
        // htmlErrorCode 404.
        htmlErrorCode = static_cast<int>(commStatus);
        break;
    case 401:
        errorCode = KV_ErrorCode::Authentication;
        htmlErrorCode = 401;
        break;
    case 500:
        errorCode = KV_ErrorCode::ServerError;
        htmlErrorCode = 500;
        break;
    // Any status not listed, such as 400 or 502, gives Unrecognized while htmlErrorCode stays 0.
    default:
        errorCode = KV_ErrorCode::Unrecognized;
        break;
    }
}

// The communication status takes precedence: a 401 reply yields Authentication whatever the server
// status says. The server status is examined only when the transport gives None, and ServerOk then
// keeps None. Example: comm status 409 with server status 21 gives EditRightRevoked and
// htmlErrorCode 0.
void Conversions::OperationStatusToErrorCode(const KV_OperationStatus& status, KV_ErrorCode& errorCode,
                                             int& htmlErrorCode)
{
    errorCode = KV_ErrorCode::None;
    htmlErrorCode = 0;
    CommStatusToErrorCode(status.GetCommStatus(), errorCode, htmlErrorCode);
    if (errorCode == KV_ErrorCode::None)
    {
        const KV_ServerOperationStatus serverStatus = status.GetServerStatus();
        if (serverStatus != ServerOk)
            errorCode = ServerStatusToErrorCode(serverStatus);
    }
}

// Entry n - 2 of the table holds the code for status n, so it must keep exactly one entry per
// status from 2 to 57, in order. Statuses outside that range, including negative ones, fall back
// to GeneralServerError, as do the gaps at 3 to 17 and 31 to 33. Example: status 21 reads
// codes[19], which is EditRightRevoked.
KV_ErrorCode Conversions::ServerStatusToErrorCode(std::int16_t serverStatus)
{
    using C = KV_ErrorCode;
    // Error code of each server status from 2 to 57.
    // clang-format off
    static const KV_ErrorCode codes[56] = {
        C::Authentication, // 2
        C::GeneralServerError, C::GeneralServerError, C::GeneralServerError, C::GeneralServerError, // 3 .. 6
        C::GeneralServerError, C::GeneralServerError, C::GeneralServerError, C::GeneralServerError, // 7 .. 10
        C::GeneralServerError, C::GeneralServerError, C::GeneralServerError, C::GeneralServerError, // 11 .. 14
        C::GeneralServerError, C::GeneralServerError, C::GeneralServerError,                        // 15 .. 17
        C::InvalidToken, C::IssueModified, C::GeneralServerError,                                   // 18 .. 20
        C::EditRightRevoked, C::AssignRightRevoked, C::ChangeVisibilityNotAllowed,                  // 21 .. 23
        C::IssueTypeUnavailable, C::IssueLabelUnavailable, C::IssueVisibilityUnavailable,           // 24 .. 26
        C::IssueAreaUnavailable, C::IssueMilestoneUnavailable, C::ProjectNotActive,                 // 27 .. 29
        C::ClosingRightRevoked,                                                                     // 30
        C::GeneralServerError, C::GeneralServerError, C::GeneralServerError,                        // 31 .. 33
        C::EditSmartViewSetNotAllowed, C::EditClashRuleSetNotAllowed, C::SyncObjectModified,        // 34 .. 36
        C::SyncObjectRemoved, C::ModifyClientIssueIdNotAllowed, C::ClientIssueIdNotUnique,          // 37 .. 39
        C::CustomSelect1Unavailable, C::CustomSelect2Unavailable, C::Forbidden,                     // 40 .. 42
        C::MandatoryOwner, C::MandatoryTitle, C::MandatoryStatus, C::MandatoryType,                 // 43 .. 46
        C::MandatoryMilestone, C::MandatoryArea, C::MandatoryPriority, C::MandatoryVisibility,      // 47 .. 50
        C::MandatoryDeadline, C::MandatoryDescription, C::MandatoryCustomSelect1,                   // 51 .. 53
        C::MandatoryCustomSelect2, C::MandatoryCustomText1, C::MandatoryCustomText2,                // 54 .. 56
        C::MandatoryLabels,                                                                         // 57
    };
    // clang-format on
    if (serverStatus < 2 || serverStatus > 57)
        return C::GeneralServerError;
    // The range check above keeps the index within 0 to 55, the bounds of the table.
    return codes[serverStatus - 2];
}

// Each listed code returns its fixed message constant, and several constants are named differently
// from their codes, e.g. IssueTypeUnavailable returns ERROR_MSG_ValueMadeUnavailableIssueType.
// None is not listed, so it gets the empty text of the default.
std::wstring Conversions::ErrorCodeToErrorText(KV_ErrorCode errorCode)
{
    switch (errorCode)
    {
    case KV_ErrorCode::ConnectionProblem:
        return ERROR_MSG_ConnectionProblem;
    case KV_ErrorCode::Authentication:
        return ERROR_MSG_Authentication;
    case KV_ErrorCode::GeneralServerError:
        return ERROR_MSG_GeneralServerError;
    case KV_ErrorCode::IssueModified:
        return ERROR_MSG_IssueModified;
    case KV_ErrorCode::InvalidToken:
        return ERROR_MSG_InvalidToken;
    case KV_ErrorCode::EditRightRevoked:
        return ERROR_MSG_EditRightRevoked;
    case KV_ErrorCode::AssignRightRevoked:
        return ERROR_MSG_AssignRightRevoked;
    case KV_ErrorCode::ChangeVisibilityNotAllowed:
        return ERROR_MSG_ChangeVisibilityNotAllowed;
    case KV_ErrorCode::IssueTypeUnavailable:
        return ERROR_MSG_ValueMadeUnavailableIssueType;
    case KV_ErrorCode::IssueLabelUnavailable:
        return ERROR_MSG_ValueMadeUnavailableIssueLabel;
    case KV_ErrorCode::IssueVisibilityUnavailable:
        return ERROR_MSG_ValueMadeUnavailableIssueVisiblity;
    case KV_ErrorCode::IssueAreaUnavailable:
        return ERROR_MSG_ValueMadeUnavailableIssueArea;
    case KV_ErrorCode::IssueMilestoneUnavailable:
        return ERROR_MSG_ValueMadeUnavailableIssueMilestone;
    case KV_ErrorCode::ProjectNotActive:
        return ERROR_MSG_ProjectNotActive;
    case KV_ErrorCode::ClosingRightRevoked:
        return ERROR_MSG_ClosingRightRevoked;
    case KV_ErrorCode::InvalidServer:
        return ERROR_MSG_InvalidServer;
    case KV_ErrorCode::Unrecognized:
        return ERROR_MSG_Unrecognized;
    case KV_ErrorCode::EditSmartViewSetNotAllowed:
        return ERROR_MSG_EditSmartViewSetNotAllowed;
    case KV_ErrorCode::EditClashRuleSetNotAllowed:
        return ERROR_MSG_EditClashRuleSetNotAllowed;
    case KV_ErrorCode::SyncObjectModified:
        return ERROR_MSG_SynchronizationObjectModified;
    case KV_ErrorCode::SyncObjectRemoved:
        return ERROR_MSG_SynchronizationObjectRemoved;
    case KV_ErrorCode::ModifyClientIssueIdNotAllowed:
        return ERROR_MSG_ModifyClientIssueIdNotAllowed;
    case KV_ErrorCode::ClientIssueIdNotUnique:
        return ERROR_MSG_ClientIssueIdNotUnique;
    case KV_ErrorCode::CustomSelect1Unavailable:
        return ERROR_MSG_ValueMadeUnavailableCustomSelect1;
    case KV_ErrorCode::CustomSelect2Unavailable:
        return ERROR_MSG_ValueMadeUnavailableCustomSelect2;
    case KV_ErrorCode::Forbidden:
        return ERROR_MSG_Forbidden;
    case KV_ErrorCode::ServerError:
        return ERROR_MSG_ServerError;
    case KV_ErrorCode::MandatoryOwner:
        return ERROR_MSG_ValueNullNotAllowedOnMandatoryFieldOwner;
    case KV_ErrorCode::MandatoryTitle:
        return ERROR_MSG_ValueNullNotAllowedOnMandatoryFieldTitle;
    case KV_ErrorCode::MandatoryStatus:
        return ERROR_MSG_ValueNullNotAllowedOnMandatoryFieldStatus;
    case KV_ErrorCode::MandatoryType:
        return ERROR_MSG_ValueNullNotAllowedOnMandatoryFieldType;
    case KV_ErrorCode::MandatoryMilestone:
        return ERROR_MSG_ValueNullNotAllowedOnMandatoryFieldMilestone;
    case KV_ErrorCode::MandatoryArea:
        return ERROR_MSG_ValueNullNotAllowedOnMandatoryFieldArea;
    case KV_ErrorCode::MandatoryPriority:
        return ERROR_MSG_ValueNullNotAllowedOnMandatoryFieldPriority;
    case KV_ErrorCode::MandatoryVisibility:
        return ERROR_MSG_ValueNullNotAllowedOnMandatoryFieldVisibility;
    case KV_ErrorCode::MandatoryDeadline:
        return ERROR_MSG_ValueNullNotAllowedOnMandatoryFieldDeadline;
    case KV_ErrorCode::MandatoryDescription:
        return ERROR_MSG_ValueNullNotAllowedOnMandatoryFieldDescription;
    case KV_ErrorCode::MandatoryCustomSelect1:
        return ERROR_MSG_ValueNullNotAllowedOnMandatoryFieldCustomSelect1;
    case KV_ErrorCode::MandatoryCustomSelect2:
        return ERROR_MSG_ValueNullNotAllowedOnMandatoryFieldCustomSelect2;
    case KV_ErrorCode::MandatoryCustomText1:
        return ERROR_MSG_ValueNullNotAllowedOnMandatoryFieldCustomText1;
    case KV_ErrorCode::MandatoryCustomText2:
        return ERROR_MSG_ValueNullNotAllowedOnMandatoryFieldCustomText2;
    case KV_ErrorCode::MandatoryLabels:
        return ERROR_MSG_ValueNullNotAllowedOnMandatoryFieldLabels;
    default: return std::wstring();
    }
}

} // namespace Korvalith_internal

// Streams the number from ErrorNumber, not the message text. The operator is defined in the global
// namespace, where KV_ErrorCode is declared, so argument-dependent lookup finds it wherever a code
// is written to a stream.
std::ostream& operator<<(std::ostream& out, KV_ErrorCode code) { return out << ErrorNumber(code); }
