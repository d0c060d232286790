// Mapping of server outcomes to the library's error codes and their texts.
#include "Conversions.h"

#include "KV_ErrorMessages.h"
#include "KV_OperationStatus.h"

namespace Korvalith_internal {

void Conversions::CommStatusToErrorCode(long commStatus, int& errorCode, int& htmlErrorCode)
{
    errorCode = 0;
    htmlErrorCode = 0;
    switch (commStatus)
    {
    case 0:
    case 409: // conflict: the server status in the body decides
        break;
    case 5:   // transfer errors: proxy or host not resolved, no connection
    case 6:
    case 7:
        errorCode = 2;
        break;
    case 301:
    case 403:
    case 404:
    case 405:
    case 501:
    case 503:
        errorCode = 61;
        htmlErrorCode = static_cast<int>(commStatus);
        break;
    case 401:
        errorCode = 3;
        htmlErrorCode = 401;
        break;
    case 500:
        errorCode = 78;
        htmlErrorCode = 500;
        break;
    default:
        errorCode = 62;
        break;
    }
}

void Conversions::OperationStatusToErrorCode(const KV_OperationStatus& status, int& errorCode, int& htmlErrorCode)
{
    errorCode = 0;
    htmlErrorCode = 0;
    CommStatusToErrorCode(status.GetCommStatus(), errorCode, htmlErrorCode);
    if (errorCode == 0)
    {
        const KV_ServerOperationStatus serverStatus = status.GetServerStatus();
        if (serverStatus != ServerOk)
            errorCode = ServerStatusToErrorCode(serverStatus);
    }
}

int Conversions::ServerStatusToErrorCode(std::int16_t serverStatus)
{
    // Error code of each server status from 2 to 57.
    static const int codes[56] = {
        3,                                      // 2
        4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, // 3 .. 17
        29, 28, 4,                              // 18 .. 20
        30, 31, 32, 34, 35, 36, 37, 38, 39, 40, // 21 .. 30
        4, 4, 4,                                // 31 .. 33
        63, 64, 65, 66, 68, 69, 75, 76, 77,     // 34 .. 42
        80, 81, 82, 83, 84, 85, 86, 87, 88, 89, 90, 91, 92, 93, 94 // 43 .. 57
    };
    if (serverStatus < 2 || serverStatus > 57)
        return 4;
    return codes[serverStatus - 2];
}

std::wstring Conversions::ErrorCodeToErrorText(int errorCode)
{
    switch (errorCode)
    {
    case 2: return ERROR_MSG_ConnectionProblem;
    case 3: return ERROR_MSG_Authentication;
    case 4: return ERROR_MSG_GeneralServerError;
    case 28: return ERROR_MSG_IssueModified;
    case 29: return ERROR_MSG_InvalidToken;
    case 30: return ERROR_MSG_EditRightRevoked;
    case 31: return ERROR_MSG_AssignRightRevoked;
    case 32: return ERROR_MSG_ChangeVisibilityNotAllowed;
    case 34: return ERROR_MSG_ValueMadeUnavailableIssueType;
    case 35: return ERROR_MSG_ValueMadeUnavailableIssueLabel;
    case 36: return ERROR_MSG_ValueMadeUnavailableIssueVisiblity;
    case 37: return ERROR_MSG_ValueMadeUnavailableIssueArea;
    case 38: return ERROR_MSG_ValueMadeUnavailableIssueMilestone;
    case 39: return ERROR_MSG_ProjectNotActive;
    case 40: return ERROR_MSG_ClosingRightRevoked;
    case 61: return ERROR_MSG_InvalidServer;
    case 62: return ERROR_MSG_Unrecognized;
    case 63: return ERROR_MSG_EditSmartViewSetNotAllowed;
    case 64: return ERROR_MSG_EditClashRuleSetNotAllowed;
    case 65: return ERROR_MSG_SynchronizationObjectModified;
    case 66: return ERROR_MSG_SynchronizationObjectRemoved;
    case 68: return ERROR_MSG_ModifyClientIssueIdNotAllowed;
    case 69: return ERROR_MSG_ClientIssueIdNotUnique;
    case 75: return ERROR_MSG_ValueMadeUnavailableCustomSelect1;
    case 76: return ERROR_MSG_ValueMadeUnavailableCustomSelect2;
    case 77: return ERROR_MSG_Forbidden;
    case 78: return ERROR_MSG_ServerError;
    case 80: return ERROR_MSG_ValueNullNotAllowedOnMandatoryFieldOwner;
    case 81: return ERROR_MSG_ValueNullNotAllowedOnMandatoryFieldTitle;
    case 82: return ERROR_MSG_ValueNullNotAllowedOnMandatoryFieldStatus;
    case 83: return ERROR_MSG_ValueNullNotAllowedOnMandatoryFieldType;
    case 84: return ERROR_MSG_ValueNullNotAllowedOnMandatoryFieldMilestone;
    case 85: return ERROR_MSG_ValueNullNotAllowedOnMandatoryFieldArea;
    case 86: return ERROR_MSG_ValueNullNotAllowedOnMandatoryFieldPriority;
    case 87: return ERROR_MSG_ValueNullNotAllowedOnMandatoryFieldVisibility;
    case 88: return ERROR_MSG_ValueNullNotAllowedOnMandatoryFieldDeadline;
    case 89: return ERROR_MSG_ValueNullNotAllowedOnMandatoryFieldDescription;
    case 90: return ERROR_MSG_ValueNullNotAllowedOnMandatoryFieldCustomSelect1;
    case 91: return ERROR_MSG_ValueNullNotAllowedOnMandatoryFieldCustomSelect2;
    case 92: return ERROR_MSG_ValueNullNotAllowedOnMandatoryFieldCustomText1;
    case 93: return ERROR_MSG_ValueNullNotAllowedOnMandatoryFieldCustomText2;
    case 94: return ERROR_MSG_ValueNullNotAllowedOnMandatoryFieldLabels;
    default: return std::wstring();
    }
}

} // namespace Korvalith_internal
