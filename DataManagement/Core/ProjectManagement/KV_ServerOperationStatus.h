/*
 * Lists the status codes a server reports for a single request, as a 16-bit enumeration running
 * without gaps from -1 to 57. Zero alone means success. The positive codes name distinct failures:
 * identification errors for each kind of object, revoked or withheld rights, unavailable issue
 * fields, concurrent changes to synchronized objects, and, from 43 up, mandatory issue fields left
 * empty. Code that switches on these values needs a default branch, because the stored 16 bits can
 * hold numbers with no name here.
 */
#pragma once

#include <cstdint>

namespace Korvalith_internal {

// The server's own verdict on one request. Stored in 16 bits; values outside
// the named ones may occur and read as undefined.
enum KV_ServerOperationStatus : std::int16_t
{
    // The only negative code, kept apart from success and from every failure code.
    ServerStatusUndefined = -1,
    // The only named value that reports plain success; every other name reports a refusal or a
    // failure.
    ServerOk = 0,
    ServerGeneralError = 1,
    ServerUserAuthenticationError = 2,
    ServerUserIdentificationError = 3,
    ServerProjectIdentificationError = 4,
    ServerMilestoneIdentificationError = 5,
    ServerAreaIdentificationError = 6,
    ServerIssueIdentificationError = 7,
    ServerIssueStatusIdentificationError = 8,
    ServerIssueTypeIdentificationError = 9,
    ServerViewPointIdentificationError = 10,
    ServerDocumentReferenceIdentificationError = 11,
    ServerUploadError = 12,
    ServerAccessRightsError = 13,
    ServerBcfServiceError = 14,
    ServerBadInputParametersError = 15,
    ServerDatabaseError = 16,
    ServerIssueParameterError = 17,
    ServerInvalidTokenError = 18,
    ServerIssueModified = 19,
    ServerPublishFlowError = 20,
    ServerEditRightRevoked = 21,
    ServerAssignRightRevoked = 22,
    ServerChangeVisibilityNotAllowed = 23,
    ServerIssueTypeUnavailable = 24,
    ServerIssueLabelUnavailable = 25,
    ServerIssueVisibilityUnavailable = 26,
    ServerIssueAreaUnavailable = 27,
    ServerIssueMilestoneUnavailable = 28,
    ServerProjectNotActive = 29,
    ServerClosingRightRevoked = 30,
    ServerAuthenticationExpired = 31,
    ServerInvalidAuthenticationString = 32,
    ServerFavoritesSetUnavailable = 33,
    ServerEditSmartViewSetNotAllowed = 34,
    ServerEditClashRuleSetNotAllowed = 35,
    ServerSynchronizationObjectModified = 36,
    ServerSynchronizationObjectRemoved = 37,
    ServerModifyClientIssueIdNotAllowed = 38,
    ServerClientIssueIdNotUnique = 39,
    ServerCustomSelect1Unavailable = 40,
    ServerCustomSelect2Unavailable = 41,
    ServerForbidden = 42,
    // Mandatory fields the server refused to leave empty (owner is the
    // server's assigned-to field).
    ServerMandatoryOwnerNotSet = 43,
    ServerMandatoryTitleNotSet = 44,
    ServerMandatoryStatusNotSet = 45,
    ServerMandatoryTypeNotSet = 46,
    ServerMandatoryMilestoneNotSet = 47,
    ServerMandatoryAreaNotSet = 48,
    ServerMandatoryPriorityNotSet = 49,
    ServerMandatoryVisibilityNotSet = 50,
    ServerMandatoryDeadlineNotSet = 51,
    ServerMandatoryDescriptionNotSet = 52,
    ServerMandatoryCustomSelect1NotSet = 53,
    ServerMandatoryCustomSelect2NotSet = 54,
    ServerMandatoryCustomText1NotSet = 55,
    ServerMandatoryCustomText2NotSet = 56,
    ServerMandatoryLabelsNotSet = 57
};

} // namespace Korvalith_internal
