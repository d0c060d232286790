// Fixed texts and the mapping of request outcomes to error codes. The mappings are checked by
// number: the numbers are what servers, files and logs carry, and they never change.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "Conversions.h"
#include "KV_ErrorMessages.h"
#include "KV_OperationStatus.h"

namespace test_ErrorCodes {

using namespace Korvalith_internal;

namespace {

// Pairs the address of a wide-string constant with its expected text, so one table covers many
// constants without copying them.
struct WideConstant
{
    // Points at the constant itself, so the check reads the value the code exposes at run time.
    const std::wstring* value;
    const wchar_t* expected;
};

// Same as WideConstant, for the narrow std::string constants that name authentication types.
struct NarrowConstant
{
    const std::string* value;
    const char* expected;
};

} // namespace

// Checks every message constant against its exact text.
TEST(ErrorCodesTest, MessageTextsAreExact)
{
    // Each value is compared in full, so trailing spaces, such as the one in the texts ending in
    // ': ', and the empty ERROR_MSG_ are part of what is checked.
    const WideConstant table[] = {
        {&ERROR_MSG_ConnectionProblem, L"Connection problem"},
        {&ERROR_MSG_IssueModified, L"Issue modified after retrieval"},
        {&ERROR_MSG_GeneralServerError, L"General error on server"},
        {&ERROR_MSG_ModelIntegrityProblem, L"Model integrity problem"},
        {&ERROR_MSG_IssueRetrieve, L"Issue could not be retrieved"},
        {&ERROR_MSG_IssueMerge, L"Issue failed to merge"},
        {&ERROR_MSG_Authentication, L"Access denied"},
        {&ERROR_MSG_IssueRead, L"Issue could not be read"},
        {&ERROR_MSG_CreatingZipFile, L"Error while creating the Zip file"},
        {&ERROR_MSG_NotActiveProject, L"This operation can only be performed on the active project"},
        {&ERROR_MSG_InvalidToken, L"Invalid token"},
        {&ERROR_MSG_EditRightRevoked, L"User is no longer allowed to modify this issue"},
        {&ERROR_MSG_AssignRightRevoked, L"Issue can no longer be assigned to the specified user"},
        {&ERROR_MSG_ChangeVisibilityNotAllowed, L"User is not allowed to change visibility"},
        {&ERROR_MSG_ValueMadeUnavailableIssueType, L"This value is no longer valid for issue type"},
        {&ERROR_MSG_ValueMadeUnavailableIssueLabel, L"This value is no longer valid for issue label"},
        {&ERROR_MSG_ValueMadeUnavailableIssueVisiblity, L"This value is no longer valid for issue visibility"},
        {&ERROR_MSG_ValueMadeUnavailableIssueArea, L"This value is no longer valid for issue area"},
        {&ERROR_MSG_ValueMadeUnavailableIssueMilestone, L"This value is no longer valid for issue milestone"},
        {&ERROR_MSG_ValueMadeUnavailableFavoritesSet, L"This value is no longer valid for favorites set"},
        {&ERROR_MSG_ProjectNotActive, L"The project is not longer active"},
        {&ERROR_MSG_ClosingRightRevoked, L"User is no longer allowed to close this issue"},
        {&ERROR_MSG_OperationDenied, L"The author does not have the rights to perform this operation"},
        {&ERROR_MSG_OperationDeniedPublishedIssue, L"This operation can not be performed on published issues"},
        {&ERROR_MSG_OperationDeniedPublishedComment, L"This operation can not be performed on published comments"},
        {&ERROR_MSG_PublishActive, L"Publish is active"},
        {&ERROR_MSG_StatusNotResolved, L"The issue status is not 'resolved"},
        {&ERROR_MSG_AuthorNotApprover, L"The author is not an approver"},
        {&ERROR_MSG_UserInCollection, L"The user is already in present in the collection"},
        {&ERROR_MSG_IssueDataConsistency, L"Issue data is inconsistent"},
        {&ERROR_MSG_InvalidGuid, L"The guid does not have a valid format"},
        {&ERROR_MSG_InvalidIssueGuid, L"The issue guid does not have a valid format"},
        {&ERROR_MSG_InvalidCommentGuid, L"The comment guid does not have a valid format"},
        {&ERROR_MSG_InvalidViewPointGuid, L"The viewpoint guid does not have a valid format"},
        {&ERROR_MSG_IssueLocationNotSpecified, L"The issue location is not specified"},
        {&ERROR_MSG_InvalidImageType, L"Invalid file type"},
        {&ERROR_MSG_NoServer, L"No server"},
        {&ERROR_MSG_InvalidServer, L"Invalid server"},
        {&ERROR_MSG_Unrecognized, L"Unrecognized"},
        {&ERROR_MSG_PublishFailed, L"Publish failed"},
        {&ERROR_MSG_EditSmartViewSetNotAllowed, L"Edit SmartViewSet not allowed"},
        {&ERROR_MSG_EditClashRuleSetNotAllowed, L"Edit ClashRuleSet not allowed"},
        {&ERROR_MSG_SynchronizationObjectModified, L"SynchronizationObject modified"},
        {&ERROR_MSG_SynchronizationObjectRemoved, L"SynchronizationObject removed"},
        {&ERROR_MSG_NotAllowedModifyProperty, L"Not allowed to modify property once it is set"},
        {&ERROR_MSG_ModifyClientIssueIdNotAllowed, L"Not allowed to modify client issue id"},
        {&ERROR_MSG_ClientIssueIdNotUnique, L"Client issue id not unique"},
        {&ERROR_MSG_FieldIdInvalid, L"The fieldId refers to undefined field"},
        {&ERROR_MSG_FeatureIdInvalid, L"The featureId refers to undefined feature"},
        {&ERROR_MSG_UserMismatch, L"The user on the service does not match the Korvalith user"},
        {&ERROR_MSG_ParsingJson, L"Error parsing json data"},
        {&ERROR_MSG_ValueMadeUnavailableCustomSelect1, L"This value is no longer valid for custom select 1"},
        {&ERROR_MSG_ValueMadeUnavailableCustomSelect2, L"This value is no longer valid for custom select 2"},
        {&ERROR_MSG_Forbidden, L"Forbidden"},
        {&ERROR_MSG_ServerError, L"Error occurred on server"},
        {&ERROR_MSG_MandatoryFieldNotSet, L"Mandatory field not set: "},
        {&ERROR_MSG_ValueNullNotAllowedOnMandatoryFieldOwner, L"Mandatory field owner not set"},
        {&ERROR_MSG_ValueNullNotAllowedOnMandatoryFieldTitle, L"Mandatory field title not set"},
        {&ERROR_MSG_ValueNullNotAllowedOnMandatoryFieldStatus, L"Mandatory field status not set"},
        {&ERROR_MSG_ValueNullNotAllowedOnMandatoryFieldType, L"Mandatory field type not set"},
        {&ERROR_MSG_ValueNullNotAllowedOnMandatoryFieldMilestone, L"Mandatory field milestone not set"},
        {&ERROR_MSG_ValueNullNotAllowedOnMandatoryFieldArea, L"Mandatory field area not set"},
        {&ERROR_MSG_ValueNullNotAllowedOnMandatoryFieldPriority, L"Mandatory field priority not set"},
        {&ERROR_MSG_ValueNullNotAllowedOnMandatoryFieldVisibility, L"Mandatory field visibility not set"},
        {&ERROR_MSG_ValueNullNotAllowedOnMandatoryFieldDeadline, L"Mandatory field deadline not set"},
        {&ERROR_MSG_ValueNullNotAllowedOnMandatoryFieldDescription, L"Mandatory field description not set"},
        {&ERROR_MSG_ValueNullNotAllowedOnMandatoryFieldCustomSelect1, L"Mandatory field custom select 1 not set"},
        {&ERROR_MSG_ValueNullNotAllowedOnMandatoryFieldCustomSelect2, L"Mandatory field custom select 2 not set"},
        {&ERROR_MSG_ValueNullNotAllowedOnMandatoryFieldCustomText1, L"Mandatory field custom text 1 not set"},
        {&ERROR_MSG_ValueNullNotAllowedOnMandatoryFieldCustomText2, L"Mandatory field custom text 2 not set"},
        {&ERROR_MSG_ValueNullNotAllowedOnMandatoryFieldLabels, L"Mandatory field labels not set"},
        {&ERROR_MSG_PrefixPublish, L"Publish error: "},
        {&ERROR_MSG_ProcessingIssueData, L"Error processing issue data"},
        {&ERROR_MSG_ProcessingCommentData, L"Error processing comment data"},
        {&ERROR_MSG_ColorSetsNotCreated, L"ColorSets were not created"},
        {&ERROR_MSG_AuthenticationExpired, L"User authentication expired"},
        {&ERROR_MSG_AuthenticationString, L"Invalid authentication string"},
        {&ERROR_MSG_StatusUndefined, L"Undefined status error"},
        {&ERROR_MSG_, L""},
    };
    // operator== between std::wstring and a wchar_t pointer compares up to the pointer's
    // terminating null, so a constant with any extra or missing character fails.
    for (const WideConstant& row : table)
        EXPECT_EQ(*row.value, row.expected);
}

TEST(ErrorCodesTest, LabelsAndGlobalConstantsAreExact)
{
    // Names written with a leading :: are looked up in the global namespace rather than through
    // the using-directive for Korvalith_internal.
    const WideConstant wide[] = {
        {&LABEL_UNDEFINED, L"__Undefined__"},
        {&LABEL_UNDECIDED, L"Undecided"},
        {&TEXT_NOT_CONNECTED, L"Not connected"},
        {&TEXT_NOT_SPECIFIED, L"Not specified"},
        {&::SYNC_OBJECT_TYPE_PROJECTSTRUCTURE, L"ProjectStructure"},
        {&::SYNC_OBJECT_TYPE_SMARTVIEWSET, L"SmartViewSet"},
        {&::SYNC_OBJECT_TYPE_CLASHRULESET, L"ClashRuleSet"},
        {&::SYNC_OBJECT_TYPE_SMARTPROPERTYSET, L"SmartPropertySet"},
        {&::CONST_UPDATE, L"update"},
        {&::CONST_UPDATE_BIM_SNIPPET, L"updatebimsnippet"},
        {&::CONST_UPDATE_RELATED_TOPICS, L"updaterelatedtopics"},
        {&::CONST_UPDATE_DOCUMENT_REFERENCES, L"updatedocumentreferences"},
        {&::CONST_UPDATE_FILES, L"updatefiles"},
        {&::CONST_CREATE_COMMENT, L"createcomment"},
        {&::CONST_CREATE_VIEWPOINT, L"createviewpoint"},
        {&::CONST_CREATE_TOPIC, L"createtopic"},
        {&::CONST_CREATE_DOCUMENT, L"createdocument"},
        {&::CONST_DELETE, L"delete"},
        {&::CONST_CREATE_EXT_ZOOM_OBJECT, L"createzoomobject"},
        {&::OPTION_NULL_LABEL, L"-"},
    };
    for (const WideConstant& row : wide)
        EXPECT_EQ(*row.value, row.expected);

    // These constants are narrow strings, hence the separate row type.
    const NarrowConstant narrow[] = {
        {&::OAUTH_AUTH_TYPE_AUTH_CODE_GRANT, "authorization_code_grant"},
        {&::OAUTH_AUTH_TYPE_IMPLICIT_GRANT, "implicit_grant"},
        {&::OAUTH_AUTH_TYPE_RESOURCE_OWNER_CREDENTIALS_GRANT, "resource_owner_password_credentials_grant"},
        {&::OAUTH_AUTH_TYPE_KORVALITH_CREDENTIALS_GRANT, "korvalith_credentials_grant"},
        {&::AUTH_TYPE_BASIC_AUTH, "basic_auth"},
    };
    for (const NarrowConstant& row : narrow)
        EXPECT_EQ(*row.value, row.expected);
}

// CommStatusToErrorCode maps a transfer status to an error code and an HTTP code, both written
// through output parameters.
TEST(ErrorCodesTest, CommStatusMapsToErrorAndHttpCode)
{
    // comm is the transfer status, code the expected error number and http the expected HTTP code,
    // 0 where none is reported.
    struct Row { long comm; int code; int http; };
    // By the texts test below: 5 to 7 give 2 (Connection problem); the listed redirect and server
    // statuses give 61 (Invalid server) and echo the status as HTTP code; 401 gives 3 (Access
    // denied) and 500 gives 78, each with its HTTP code. 0 and 409 give 0; every other value,
    // including 200, 400 and 502, gives 62 (Unrecognized) with HTTP code 0. 4294967697 is 2^32 +
    // 401, and expecting 62 for it shows the whole value is compared, not only its low 32 bits.
    const Row table[] = {
        {0, 0, 0},     {409, 0, 0},
        {5, 2, 0},     {6, 2, 0},     {7, 2, 0},
        {301, 61, 301}, {403, 61, 403}, {404, 61, 404}, {405, 61, 405}, {501, 61, 501}, {503, 61, 503},
        {401, 3, 401}, {500, 78, 500},
        {400, 62, 0},  {-1, 62, 0},   {1, 62, 0},    {28, 62, 0},   {200, 62, 0},
        {302, 62, 0},  {502, 62, 0},  {4294967697L, 62, 0},
    };
    for (const Row& row : table)
    {
        // Both outputs start at -7, a value no row expects, so a call that leaves either output
        // untouched fails the checks instead of passing by chance.
        KV_ErrorCode code = static_cast<KV_ErrorCode>(-7);
        int http = -7;
        Conversions::CommStatusToErrorCode(row.comm, code, http);
        // ErrorNumber yields the enum's integer, which is what the table holds.
        EXPECT_EQ(ErrorNumber(code), row.code) << "comm status " << row.comm;
        EXPECT_EQ(http, row.http) << "comm status " << row.comm;
    }
}

// ServerStatusToErrorCode takes a 16-bit server status and returns the error code directly.
TEST(ErrorCodesTest, ServerStatusMapsToErrorCode)
{
    // Every status from 2 to 57, in order.
    const int mapped[56] = {
        3, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4,
        29, 28, 4, 30, 31, 32, 34, 35, 36, 37, 38, 39, 40,
        4, 4, 4, 63, 64, 65, 66, 68, 69, 75, 76, 77,
        80, 81, 82, 83, 84, 85, 86, 87, 88, 89, 90, 91, 92, 93, 94,
    };
    // mapped[status - 2] holds each expected code: status 2 gives 3, statuses 3 to 17 give 4,
    // status 18 gives 29, status 19 gives 28, and status 57, the last entry at index 55, gives 94.
    for (int status = 2; status <= 57; ++status)
        EXPECT_EQ(ErrorNumber(Conversions::ServerStatusToErrorCode(static_cast<std::int16_t>(status))),
                  mapped[status - 2])
            << "server status " << status;

    // Statuses outside 2 to 57, including both 16-bit extremes and 0, fall back to
    // GeneralServerError; 0 is not mapped to 0 here, unlike on the operation-status path tested at
    // the end.
    for (int status : {-32768, -2, -1, 0, 1, 58, 100, 32767})
        EXPECT_EQ(Conversions::ServerStatusToErrorCode(static_cast<std::int16_t>(status)),
                  KV_ErrorCode::GeneralServerError)
            << "server status " << status;

    // The named statuses convert without a cast.
    EXPECT_EQ(Conversions::ServerStatusToErrorCode(ServerIssueModified), KV_ErrorCode::IssueModified);
    EXPECT_EQ(Conversions::ServerStatusToErrorCode(ServerMandatoryLabelsNotSet), KV_ErrorCode::MandatoryLabels);
}

// ErrorCodeToErrorText returns the fixed message for codes that have one and an empty string for
// every other code.
TEST(ErrorCodesTest, ErrorCodeTextsCoverExactlyTheTextedCodes)
{
    // The texts equal ERROR_MSG_ constants checked above, so this map ties codes to those
    // constants by value: 2 is the connection text, 3 Access denied, and 80 to 94 the
    // mandatory-field texts.
    const std::map<int, std::wstring> texted = {
        {2, L"Connection problem"},
        {3, L"Access denied"},
        {4, L"General error on server"},
        {28, L"Issue modified after retrieval"},
        {29, L"Invalid token"},
        {30, L"User is no longer allowed to modify this issue"},
        {31, L"Issue can no longer be assigned to the specified user"},
        {32, L"User is not allowed to change visibility"},
        {34, L"This value is no longer valid for issue type"},
        {35, L"This value is no longer valid for issue label"},
        {36, L"This value is no longer valid for issue visibility"},
        {37, L"This value is no longer valid for issue area"},
        {38, L"This value is no longer valid for issue milestone"},
        {39, L"The project is not longer active"},
        {40, L"User is no longer allowed to close this issue"},
        {61, L"Invalid server"},
        {62, L"Unrecognized"},
        {63, L"Edit SmartViewSet not allowed"},
        {64, L"Edit ClashRuleSet not allowed"},
        {65, L"SynchronizationObject modified"},
        {66, L"SynchronizationObject removed"},
        {68, L"Not allowed to modify client issue id"},
        {69, L"Client issue id not unique"},
        {75, L"This value is no longer valid for custom select 1"},
        {76, L"This value is no longer valid for custom select 2"},
        {77, L"Forbidden"},
        {78, L"Error occurred on server"},
        {80, L"Mandatory field owner not set"},
        {81, L"Mandatory field title not set"},
        {82, L"Mandatory field status not set"},
        {83, L"Mandatory field type not set"},
        {84, L"Mandatory field milestone not set"},
        {85, L"Mandatory field area not set"},
        {86, L"Mandatory field priority not set"},
        {87, L"Mandatory field visibility not set"},
        {88, L"Mandatory field deadline not set"},
        {89, L"Mandatory field description not set"},
        {90, L"Mandatory field custom select 1 not set"},
        {91, L"Mandatory field custom select 2 not set"},
        {92, L"Mandatory field custom text 1 not set"},
        {93, L"Mandatory field custom text 2 not set"},
        {94, L"Mandatory field labels not set"},
    };
    // std::map keeps only the first of two equal keys in an initializer list, so this count
    // catches a duplicated code that would otherwise drop a row silently.
    ASSERT_EQ(texted.size(), 42u);
    // The range -2 to 500 covers codes with and without text, and values with no named enumerator
    // reached through static_cast, all of which must give the empty string unless listed.
    for (int code = -2; code <= 500; ++code)
    {
        const auto it = texted.find(code);
        EXPECT_EQ(Conversions::ErrorCodeToErrorText(static_cast<KV_ErrorCode>(code)),
                  it == texted.end() ? std::wstring() : it->second)
            << "code " << code;
    }
}

// OperationStatusToErrorCode reads both the transfer status and the server status from a
// KV_OperationStatus and writes the same two outputs as CommStatusToErrorCode.
TEST(ErrorCodesTest, OperationStatusUsesServerStatusOnlyAfterCleanTransfer)
{
    // server is the status the server reported, alongside the transfer status, expected code and
    // expected HTTP code.
    struct Row { long comm; int server; int code; int http; };
    // With transfer status 0 or 409 the server status decides: 0 gives 0, 1 and -1 give 4, and 2,
    // 26 and 57 give 3, 36 and 94 as in the server-status table. Any other transfer status gives
    // the same result as CommStatusToErrorCode alone, whatever the server status: 404 gives 61
    // with HTTP 404, 401 gives 3 with HTTP 401, and 6 gives 2.
    const Row table[] = {
        {0, -1, 4, 0},     // never set
        {0, 0, 0, 0},
        {0, 1, 4, 0},
        {0, 2, 3, 0},
        {0, 26, 36, 0},
        {0, 57, 94, 0},
        {409, 0, 0, 0},
        {409, 19, 28, 0},
        {400, 19, 62, 0},  // a transfer-stage code wins over the server status
        {400, 0, 62, 0},
        {404, 0, 61, 404},
        {401, 2, 3, 401},
        {500, 19, 78, 500},
        {6, -1, 2, 0},
        {-1, 0, 62, 0},
    };
    for (const Row& row : table)
    {
        // Each row builds a fresh status, so nothing from an earlier row carries over.
        KV_OperationStatus status;
        status.SetStatus(row.comm, row.server);
        // Same -7 sentinels as in the transfer-status test, so an unwritten output is caught.
        KV_ErrorCode code = static_cast<KV_ErrorCode>(-7);
        int http = -7;
        Conversions::OperationStatusToErrorCode(status, code, http);
        // Failure messages carry both inputs, since either one can decide the outcome.
        EXPECT_EQ(ErrorNumber(code), row.code) << "comm " << row.comm << ", server " << row.server;
        EXPECT_EQ(http, row.http) << "comm " << row.comm << ", server " << row.server;
    }
}

} // namespace test_ErrorCodes
