/*
 * Declares the library's error codes with their fixed numbers, the English message texts raised
 * with them, and wide or narrow string constants for synchronisation object kinds, grant types,
 * authorization actions and placeholder labels. A thrower pairs a code with a text; KV_Exception
 * prints the code through ErrorNumber and converts the wide text to a narrow message. The message
 * texts and placeholder labels sit in Korvalith_internal, while the synchronisation kinds, grant
 * types, actions and the null option label are declared at global scope.
 */
#pragma once

// Fixed English texts shared by the library's units. They are never
// translated: the user interface picks its own language texts by error code.
// Inline definitions give one shared object per constant, initialised before
// any later static initialiser of a unit that includes this header.

#include <iosfwd>
#include <string>

// Error codes of KV_Exception, beside the texts raised with them. The values
// are stable: servers, files and the user interface's texts depend on them.
enum class KV_ErrorCode : int
{
    None = 0, // no error: an empty exception or a request that succeeded
    // Numbers are assigned by hand, not by position: 16, 26, 27, 41, 44, 45, 56, 58 and 79 are
    // unassigned, so a code's number can only be read from its initialiser, never counted.
    NoSupportedApiVersion = 1,
    ConnectionProblem = 2,
    Authentication = 3,
    // KV_Field::AddOption raises this for a field that neither owns nor was given an option list.
    GeneralServerError = 4,
    // KV_Exception's index-and-count constructor and KV_Field::GetOptionByIndex raise this code.
    OutOfRange = 5,
    // NotSet and InvalidJsonType are the two codes whose messages KV_Exception::MakeExceptionMsg
    // builds without appending them to the log buffer.
    NotSet = 6,
    // KV_Field::GetOptionIndex raises this when no option matches the text or numeric value asked
    // for.
    NotFound = 7,
    FileRead = 8,
    FileWrite = 9,
    UserNotActive = 10,
    UserNotAssignable = 11,
    NoActiveUser = 12,
    NotActiveProject = 13,
    // KV_Helper::PrepareGuid reports a malformed guid by returning false, not by raising this
    // code.
    InvalidGuid = 14,
    NotAllowedInMode = 15,
    // This is 17, not 16, because 16 is one of the skipped numbers.
    ValueNotClearable = 17,
    StatusChangeNotAllowed = 18,
    NoUser = 19,
    OperationDenied = 20,
    GuidAlreadyPresent = 21,
    UnsupportedTimeFormat = 22,
    NotTeamMember = 23,
    TimeStampNotSet = 24,
    General = 25,
    IssueModified = 28,
    InvalidToken = 29,
    EditRightRevoked = 30,
    AssignRightRevoked = 31,
    ChangeVisibilityNotAllowed = 32,
    ValueNotAllowed = 33,
    // Codes 34 to 38 pair with the ERROR_MSG_ValueMadeUnavailableIssue* texts for type, label,
    // visibility, area and milestone; codes 75 and 76 do the same for the two custom selects.
    IssueTypeUnavailable = 34,
    IssueLabelUnavailable = 35,
    IssueVisibilityUnavailable = 36,
    IssueAreaUnavailable = 37,
    IssueMilestoneUnavailable = 38,
    ProjectNotActive = 39,
    ClosingRightRevoked = 40,
    TooManyLines = 42,
    TooManyClippingPlanes = 43,
    OutOfMemory = 46,
    NotAllowedApprover = 47,
    IndexConflict = 48,
    InvalidIfcGuid = 49,
    InvalidIssue = 50,
    AuthorNotApprover = 51,
    UserInCollection = 52,
    ValueExists = 53,
    ColorSetsNotCreated = 54,
    TooManyAnnotations = 55,
    TooManyDimensions = 57,
    InvalidImageType = 59,
    NoServer = 60,
    InvalidServer = 61,
    Unrecognized = 62,
    EditSmartViewSetNotAllowed = 63,
    EditClashRuleSetNotAllowed = 64,
    // SyncObjectModified and SyncObjectRemoved pair with the ERROR_MSG_SynchronizationObject*
    // texts, whose names spell the word out.
    SyncObjectModified = 65,
    SyncObjectRemoved = 66,
    PropertyAlreadySet = 67,
    ModifyClientIssueIdNotAllowed = 68,
    ClientIssueIdNotUnique = 69,
    WrongConnectPhase = 70,
    LoginFlowNotSupported = 71,
    // Not logged when raised, like NotSet.
    InvalidJsonType = 72,
    ServerDataUnknown = 73,
    JsonParse = 74,
    CustomSelect1Unavailable = 75,
    CustomSelect2Unavailable = 76,
    Forbidden = 77,
    // ServerError (78) is a separate code from GeneralServerError (4), each with its own text.
    ServerError = 78,
    // The fifteen Mandatory* codes run 80 to 94 in the order of KV_FieldId 1 to 15, so each equals
    // 79 plus that field's number: Area is field 6 and code 85, Labels field 15 and code 94. The
    // ERROR_MSG_ValueNullNotAllowedOnMandatoryField* texts follow the same order.
    MandatoryOwner = 80,
    MandatoryTitle = 81,
    MandatoryStatus = 82,
    MandatoryType = 83,
    MandatoryMilestone = 84,
    MandatoryArea = 85,
    MandatoryPriority = 86,
    MandatoryVisibility = 87,
    MandatoryDeadline = 88,
    MandatoryDescription = 89,
    MandatoryCustomSelect1 = 90,
    MandatoryCustomSelect2 = 91,
    MandatoryCustomText1 = 92,
    MandatoryCustomText2 = 93,
    MandatoryLabels = 94,
    DataNotRetrieved = 95,
    LoginClosed = 96,
};

// The number of a code as servers, files and logs carry it.
constexpr int ErrorNumber(KV_ErrorCode code) { return static_cast<int>(code); }

// Writes the code's number, as the log does.
std::ostream& operator<<(std::ostream& out, KV_ErrorCode code);

namespace Korvalith_internal {
// Message texts (kept exactly as the library has always written them).
inline const std::wstring ERROR_MSG_ConnectionProblem = L"Connection problem";
// Many texts share a name with a code, such as this one with IssueModified (28); raised together,
// KV_Exception's message reads 'KV_Exception: 28 (Issue modified after retrieval)'.
inline const std::wstring ERROR_MSG_IssueModified = L"Issue modified after retrieval";
inline const std::wstring ERROR_MSG_GeneralServerError = L"General error on server";
inline const std::wstring ERROR_MSG_ModelIntegrityProblem = L"Model integrity problem";
inline const std::wstring ERROR_MSG_IssueRetrieve = L"Issue could not be retrieved";
inline const std::wstring ERROR_MSG_IssueMerge = L"Issue failed to merge";
// The text for Authentication is 'Access denied', not a wording of the code's name; the expired
// and invalid-string variants are separate texts further down.
inline const std::wstring ERROR_MSG_Authentication = L"Access denied";
inline const std::wstring ERROR_MSG_IssueRead = L"Issue could not be read";
inline const std::wstring ERROR_MSG_CreatingZipFile = L"Error while creating the Zip file";
// NotActiveProject (13) and ProjectNotActive (39) are distinct codes with distinct texts, here and
// at ERROR_MSG_ProjectNotActive.
inline const std::wstring ERROR_MSG_NotActiveProject = L"This operation can only be performed on the active project";
inline const std::wstring ERROR_MSG_InvalidToken = L"Invalid token";
inline const std::wstring ERROR_MSG_EditRightRevoked = L"User is no longer allowed to modify this issue";
inline const std::wstring ERROR_MSG_AssignRightRevoked = L"Issue can no longer be assigned to the specified user";
inline const std::wstring ERROR_MSG_ChangeVisibilityNotAllowed = L"User is not allowed to change visibility";
inline const std::wstring ERROR_MSG_ValueMadeUnavailableIssueType = L"This value is no longer valid for issue type";
inline const std::wstring ERROR_MSG_ValueMadeUnavailableIssueLabel = L"This value is no longer valid for issue label";
inline const std::wstring ERROR_MSG_ValueMadeUnavailableIssueVisiblity = L"This value is no longer valid for issue visibility";
inline const std::wstring ERROR_MSG_ValueMadeUnavailableIssueArea = L"This value is no longer valid for issue area";
inline const std::wstring ERROR_MSG_ValueMadeUnavailableIssueMilestone = L"This value is no longer valid for issue milestone";
inline const std::wstring ERROR_MSG_ValueMadeUnavailableFavoritesSet = L"This value is no longer valid for favorites set";
inline const std::wstring ERROR_MSG_ProjectNotActive = L"The project is not longer active";
inline const std::wstring ERROR_MSG_ClosingRightRevoked = L"User is no longer allowed to close this issue";
inline const std::wstring ERROR_MSG_OperationDenied = L"The author does not have the rights to perform this operation";
inline const std::wstring ERROR_MSG_OperationDeniedPublishedIssue = L"This operation can not be performed on published issues";
inline const std::wstring ERROR_MSG_OperationDeniedPublishedComment = L"This operation can not be performed on published comments";
inline const std::wstring ERROR_MSG_PublishActive = L"Publish is active";
inline const std::wstring ERROR_MSG_StatusNotResolved = L"The issue status is not 'resolved";
inline const std::wstring ERROR_MSG_AuthorNotApprover = L"The author is not an approver";
inline const std::wstring ERROR_MSG_UserInCollection = L"The user is already in present in the collection";
inline const std::wstring ERROR_MSG_IssueDataConsistency = L"Issue data is inconsistent";
inline const std::wstring ERROR_MSG_InvalidGuid = L"The guid does not have a valid format";
inline const std::wstring ERROR_MSG_InvalidIssueGuid = L"The issue guid does not have a valid format";
inline const std::wstring ERROR_MSG_InvalidCommentGuid = L"The comment guid does not have a valid format";
inline const std::wstring ERROR_MSG_InvalidViewPointGuid = L"The viewpoint guid does not have a valid format";
inline const std::wstring ERROR_MSG_IssueLocationNotSpecified = L"The issue location is not specified";
inline const std::wstring ERROR_MSG_InvalidImageType = L"Invalid file type";
inline const std::wstring ERROR_MSG_NoServer = L"No server";
inline const std::wstring ERROR_MSG_InvalidServer = L"Invalid server";
inline const std::wstring ERROR_MSG_Unrecognized = L"Unrecognized";
inline const std::wstring ERROR_MSG_PublishFailed = L"Publish failed";
inline const std::wstring ERROR_MSG_EditSmartViewSetNotAllowed = L"Edit SmartViewSet not allowed";
inline const std::wstring ERROR_MSG_EditClashRuleSetNotAllowed = L"Edit ClashRuleSet not allowed";
inline const std::wstring ERROR_MSG_SynchronizationObjectModified = L"SynchronizationObject modified";
inline const std::wstring ERROR_MSG_SynchronizationObjectRemoved = L"SynchronizationObject removed";
inline const std::wstring ERROR_MSG_NotAllowedModifyProperty = L"Not allowed to modify property once it is set";
inline const std::wstring ERROR_MSG_ModifyClientIssueIdNotAllowed = L"Not allowed to modify client issue id";
inline const std::wstring ERROR_MSG_ClientIssueIdNotUnique = L"Client issue id not unique";
inline const std::wstring ERROR_MSG_FieldIdInvalid = L"The fieldId refers to undefined field";
inline const std::wstring ERROR_MSG_FeatureIdInvalid = L"The featureId refers to undefined feature";
inline const std::wstring ERROR_MSG_UserMismatch = L"The user on the service does not match the Korvalith user";
// The text for code JsonParse (74), whose name orders its words differently.
inline const std::wstring ERROR_MSG_ParsingJson = L"Error parsing json data";
inline const std::wstring ERROR_MSG_ValueMadeUnavailableCustomSelect1 = L"This value is no longer valid for custom select 1";
inline const std::wstring ERROR_MSG_ValueMadeUnavailableCustomSelect2 = L"This value is no longer valid for custom select 2";
inline const std::wstring ERROR_MSG_Forbidden = L"Forbidden";
inline const std::wstring ERROR_MSG_ServerError = L"Error occurred on server";
// Ends in ': ', so text appended to it follows directly after the colon and space; the per-field
// texts below are complete on their own.
inline const std::wstring ERROR_MSG_MandatoryFieldNotSet = L"Mandatory field not set: ";
inline const std::wstring ERROR_MSG_ValueNullNotAllowedOnMandatoryFieldOwner = L"Mandatory field owner not set";
inline const std::wstring ERROR_MSG_ValueNullNotAllowedOnMandatoryFieldTitle = L"Mandatory field title not set";
inline const std::wstring ERROR_MSG_ValueNullNotAllowedOnMandatoryFieldStatus = L"Mandatory field status not set";
inline const std::wstring ERROR_MSG_ValueNullNotAllowedOnMandatoryFieldType = L"Mandatory field type not set";
inline const std::wstring ERROR_MSG_ValueNullNotAllowedOnMandatoryFieldMilestone = L"Mandatory field milestone not set";
inline const std::wstring ERROR_MSG_ValueNullNotAllowedOnMandatoryFieldArea = L"Mandatory field area not set";
inline const std::wstring ERROR_MSG_ValueNullNotAllowedOnMandatoryFieldPriority = L"Mandatory field priority not set";
inline const std::wstring ERROR_MSG_ValueNullNotAllowedOnMandatoryFieldVisibility = L"Mandatory field visibility not set";
inline const std::wstring ERROR_MSG_ValueNullNotAllowedOnMandatoryFieldDeadline = L"Mandatory field deadline not set";
inline const std::wstring ERROR_MSG_ValueNullNotAllowedOnMandatoryFieldDescription = L"Mandatory field description not set";
inline const std::wstring ERROR_MSG_ValueNullNotAllowedOnMandatoryFieldCustomSelect1 = L"Mandatory field custom select 1 not set";
inline const std::wstring ERROR_MSG_ValueNullNotAllowedOnMandatoryFieldCustomSelect2 = L"Mandatory field custom select 2 not set";
inline const std::wstring ERROR_MSG_ValueNullNotAllowedOnMandatoryFieldCustomText1 = L"Mandatory field custom text 1 not set";
inline const std::wstring ERROR_MSG_ValueNullNotAllowedOnMandatoryFieldCustomText2 = L"Mandatory field custom text 2 not set";
inline const std::wstring ERROR_MSG_ValueNullNotAllowedOnMandatoryFieldLabels = L"Mandatory field labels not set";
// Also ends in ': ' and reads as complete only with text appended.
inline const std::wstring ERROR_MSG_PrefixPublish = L"Publish error: ";
inline const std::wstring ERROR_MSG_ProcessingIssueData = L"Error processing issue data";
inline const std::wstring ERROR_MSG_ProcessingCommentData = L"Error processing comment data";
inline const std::wstring ERROR_MSG_ColorSetsNotCreated = L"ColorSets were not created";
// Expiry and a malformed authentication string have texts of their own but no code of their own,
// so the code raised with them is chosen separately.
inline const std::wstring ERROR_MSG_AuthenticationExpired = L"User authentication expired";
inline const std::wstring ERROR_MSG_AuthenticationString = L"Invalid authentication string";
inline const std::wstring ERROR_MSG_StatusUndefined = L"Undefined status error";
inline const std::wstring ERROR_MSG_;

// Labels and placeholder texts.
inline const std::wstring LABEL_UNDEFINED = L"__Undefined__";
// Unlike LABEL_UNDEFINED, which is wrapped in double underscores, these three are readable English
// placeholders.
inline const std::wstring LABEL_UNDECIDED = L"Undecided";
inline const std::wstring TEXT_NOT_CONNECTED = L"Not connected";
inline const std::wstring TEXT_NOT_SPECIFIED = L"Not specified";

} // namespace Korvalith_internal

// Kinds of synchronisation objects.
inline const std::wstring SYNC_OBJECT_TYPE_PROJECTSTRUCTURE = L"ProjectStructure";
// These kinds and every constant after them are declared outside Korvalith_internal, so they are
// used without that qualifier.
inline const std::wstring SYNC_OBJECT_TYPE_SMARTVIEWSET = L"SmartViewSet";
inline const std::wstring SYNC_OBJECT_TYPE_CLASHRULESET = L"ClashRuleSet";
inline const std::wstring SYNC_OBJECT_TYPE_SMARTPROPERTYSET = L"SmartPropertySet";

// Grant and authentication types as a server's configuration names them (UTF-8).
inline const std::string OAUTH_AUTH_TYPE_AUTH_CODE_GRANT = "authorization_code_grant";
// Narrow std::string values, unlike the wide texts elsewhere, so they compare with UTF-8 text
// without a conversion.
inline const std::string OAUTH_AUTH_TYPE_IMPLICIT_GRANT = "implicit_grant";
inline const std::string OAUTH_AUTH_TYPE_RESOURCE_OWNER_CREDENTIALS_GRANT = "resource_owner_password_credentials_grant";
inline const std::string OAUTH_AUTH_TYPE_KORVALITH_CREDENTIALS_GRANT = "korvalith_credentials_grant";
inline const std::string AUTH_TYPE_BASIC_AUTH = "basic_auth";

// Authorization actions of the BCF API.
inline const std::wstring CONST_UPDATE = L"update";
// Each action text is lower case with words run together; std::wstring comparison is exact, so a
// text differing in case or with separators does not match.
inline const std::wstring CONST_UPDATE_BIM_SNIPPET = L"updatebimsnippet";
inline const std::wstring CONST_UPDATE_RELATED_TOPICS = L"updaterelatedtopics";
inline const std::wstring CONST_UPDATE_DOCUMENT_REFERENCES = L"updatedocumentreferences";
inline const std::wstring CONST_UPDATE_FILES = L"updatefiles";
inline const std::wstring CONST_CREATE_COMMENT = L"createcomment";
inline const std::wstring CONST_CREATE_VIEWPOINT = L"createviewpoint";
inline const std::wstring CONST_CREATE_TOPIC = L"createtopic";
inline const std::wstring CONST_CREATE_DOCUMENT = L"createdocument";
inline const std::wstring CONST_DELETE = L"delete";
// Its text is 'createzoomobject'; the EXT in the constant's name does not appear in it.
inline const std::wstring CONST_CREATE_EXT_ZOOM_OBJECT = L"createzoomobject";

// Label under which a missing area or milestone of server data is added.
inline const std::wstring OPTION_NULL_LABEL = L"-";
