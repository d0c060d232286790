#pragma once

#include <cstdint>
#include <set>

namespace Korvalith_internal {

// Every rights-guarded change of the model. The numbers are grouped by the
// object that checks them and are fixed: they are compared against the sets
// filled from the server's authorisation lists and the role defaults.
enum class KV_Operation : std::int32_t
{
    // Issues (topics)
    ModificationStamp = -2, // the automatic modifier / modified-date update
    Undefined = -1,         // a cell that was never bound; never allowed
    IssueSetStatus = 0,
    IssueSetTitle = 1,
    IssueSetDescription = 2,
    IssueSetGuid = 3,
    IssueSetIndex = 4,
    IssueSetCreator = 5,
    IssueSetCreationDate = 6,
    IssueSetModifier = 7,
    IssueSetModifiedDate = 8,
    IssueSetAssignee = 9,
    IssueSetPriority = 10,
    IssueSetType = 11,
    IssueSetVisibility = 12,
    IssueSetArea = 13,
    IssueSetMilestone = 14,
    IssueSetDueDate = 15,
    IssueReserved16 = 16,
    IssueSetExtendedData = 17,
    IssueSetLocation = 18,
    IssueSetClientIssueId = 19,
    IssueSetCustomSelect1 = 20,
    IssueSetCustomSelect2 = 21,
    IssueSetCustomText1 = 22,
    IssueSetCustomText2 = 23,
    IssueSetDefaultViewPoint = 24,
    IssueAddLabel = 50,
    IssueRemoveLabel = 51,
    IssueAddNotifiedUser = 52,
    IssueRemoveNotifiedUser = 53,
    IssueAddApprover = 54,
    IssueRemoveApprover = 55,
    IssueCreateComment = 56,
    IssueCreateViewPoint = 57,
    IssueRemoveViewPoint = 58,
    IssueCreateSnapShot = 59,
    IssueClearViewPoint = 60,
    IssueCreateFileReference = 61,
    IssueRemoveFileReference = 62,
    IssueAddReferenceLink = 63,
    IssueRemoveReferenceLink = 64,
    IssueCreateBimSnippet = 65,
    IssueRemoveBimSnippet = 66,
    IssueCreateDocumentReference = 67,
    IssueRemoveDocumentReference = 68,
    IssueCreateRelatedIssue = 69,
    IssueRemoveRelatedIssue = 70,
    IssueEdit = 71,
    IssueResolve = 72,
    IssueClose = 73,
    IssueReopen = 74,
    IssueActivate = 75,
    IssueApprove = 76,
    IssueReject = 77,
    IssuePublish = 78,
    IssueSave = 79,
    IssueAddFavorite = 80,
    IssueRemoveFavorite = 81,
    IssueRemove = 82,

    // Comments
    CommentSetText = 200,
    CommentSetGuid = 201,
    CommentSetViewPoint = 202,
    CommentSetCreator = 203,
    CommentSetCreationDate = 204,
    CommentSetModifier = 205,
    CommentSetModifiedDate = 206,
    CommentEdit = 207,
    CommentSetExtendedData = 208,
    CommentRemove = 209,

    // Viewpoints, their parts and file references
    ViewPointEdit = 300,
    SnapShotEdit = 400,
    Point2DEdit = 410,
    Point3DEdit = 420,
    ViewPointReserved430 = 430,
    ClippingPlaneEdit = 440,
    FileReferenceEdit = 450,
    AnnotationEdit = 460,
    DimensionEdit = 470,

    // Projects
    ProjectCreateIssue = 500,
    ProjectPublish = 501,
    ProjectSave = 502,
    ProjectSetExtendedData = 503,
    ProjectCreateExtensionObject1 = 504,
    ProjectCreateExtensionObject2 = 505,
    ProjectCreateExtensionObject3 = 506,
    ProjectCreateExtensionObject4 = 507,
};

// The allowed operations of one model object, ascending and without duplicates.
using KV_OperationSet = std::set<KV_Operation>;

// Team role of a project's user; the number is what the server and the role
// table work with, so values beyond Viewer may arrive and must be tolerated.
enum class KV_TeamMemberRole : std::int32_t
{
    ProjectLeader = 0,
    Editor = 1,
    Reviewer = 2,
    Viewer = 3,
};

} // namespace Korvalith_internal
