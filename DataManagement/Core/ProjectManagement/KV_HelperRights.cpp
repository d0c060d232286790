#include "KV_Helper.h"

#include <vector>

#include "KV_ErrorMessages.h"
#include "KV_HelperFunctions.h"

namespace Korvalith_internal {

namespace {

using Op = KV_Operation;

// Inserts the collected operations in one step; members already present stay.
void Grant(std::set<KV_Operation>& operations, const std::vector<KV_Operation>& granted)
{
    operations.insert(granted.begin(), granted.end());
}

void AppendRange(std::vector<KV_Operation>& target, Op first, Op last)
{
    for (std::int32_t value = static_cast<std::int32_t>(first); value <= static_cast<std::int32_t>(last); ++value)
        target.push_back(static_cast<KV_Operation>(value));
}

} // namespace

bool KV_Helper::HasOperationRight(const std::set<KV_Operation>& operations, KV_Operation operation)
{
    if (operations.empty())
        return false;
    return operations.find(operation) != operations.end();
}

void KV_Helper::AddBcfApiIssueAuthorizations(std::set<KV_Operation>& operations, const std::wstring& action,
                                             KV_TeamMemberRole role)
{
    const std::wstring name = ToLower(action);
    std::vector<KV_Operation> granted;

    if (name == CONST_UPDATE)
    {
        // Identity, creation data, comments, viewpoints, references and removal
        // come from their own actions, never from "update".
        if (role == KV_TeamMemberRole::ProjectLeader || role == KV_TeamMemberRole::Editor)
        {
            granted = {Op::IssueSetStatus, Op::IssueSetTitle, Op::IssueSetDescription};
            AppendRange(granted, Op::IssueSetModifier, Op::IssueSetDefaultViewPoint);
            granted.insert(granted.end(), {Op::IssueAddLabel, Op::IssueRemoveLabel, Op::IssueAddApprover,
                                           Op::IssueRemoveApprover});
            AppendRange(granted, Op::IssueEdit, Op::IssueActivate);
            granted.insert(granted.end(), {Op::IssueSave, Op::IssueAddFavorite, Op::IssueRemoveFavorite});
        }
        // A reviewer takes part in notification, approval and publishing only.
        if (role == KV_TeamMemberRole::ProjectLeader || role == KV_TeamMemberRole::Editor ||
            role == KV_TeamMemberRole::Reviewer)
        {
            granted.insert(granted.end(), {Op::IssueAddNotifiedUser, Op::IssueRemoveNotifiedUser, Op::IssueApprove,
                                           Op::IssueReject, Op::IssuePublish});
        }
    }
    else if (name == CONST_UPDATE_BIM_SNIPPET)
        granted = {Op::IssueCreateBimSnippet, Op::IssueRemoveBimSnippet};
    else if (name == CONST_UPDATE_RELATED_TOPICS)
        granted = {Op::IssueCreateRelatedIssue, Op::IssueRemoveRelatedIssue};
    else if (name == CONST_UPDATE_DOCUMENT_REFERENCES)
        granted = {Op::IssueCreateDocumentReference, Op::IssueRemoveDocumentReference, Op::IssueAddReferenceLink,
                   Op::IssueRemoveReferenceLink};
    else if (name == CONST_UPDATE_FILES)
        granted = {Op::IssueCreateFileReference, Op::IssueRemoveFileReference};
    else if (name == CONST_CREATE_COMMENT)
        granted = {Op::IssueCreateComment};
    else if (name == CONST_CREATE_VIEWPOINT)
        granted = {Op::IssueCreateViewPoint, Op::IssueRemoveViewPoint, Op::IssueCreateSnapShot,
                   Op::IssueClearViewPoint};
    else if (name == CONST_DELETE)
        granted = {Op::IssueRemove};

    Grant(operations, granted);
}

void KV_Helper::AddBcfApiCommentAuthorizations(std::set<KV_Operation>& operations, const std::wstring& action)
{
    const std::wstring name = ToLower(action);
    std::vector<KV_Operation> granted;

    if (name == CONST_UPDATE)
        AppendRange(granted, Op::CommentSetText, Op::CommentSetExtendedData);
    else if (name == CONST_DELETE)
        granted = {Op::CommentRemove};

    Grant(operations, granted);
}

} // namespace Korvalith_internal
