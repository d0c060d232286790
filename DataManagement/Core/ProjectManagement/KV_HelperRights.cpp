/*
 * Turns single BCF API action names from a topic's or a comment's authorization lists into
 * operation rights. IssueGrants and CommentGrants map one action to a KV_OperationSet, matching
 * the name case-insensitively through ActionName. The public overloads merge that set into either
 * a std::set or a KV_OperationSet, so an action seen twice adds nothing new. The membership tests
 * then answer whether a merged set allows an operation.
 */
#include "KV_Helper.h"

#include <locale>
#include <optional>

#include "KV_ErrorMessages.h"
#include "KV_HelperFunctions.h"

namespace Korvalith_internal {

namespace {

using Op = KV_Operation;

// Whether action, lower-cased through the global locale's case table, equals
// name (lower case already). No copy is made: merges call this per topic.
class ActionName
{
public:
    // Only a reference is stored, so the action text must outlive the ActionName.
    explicit ActionName(const std::wstring& action) : m_action(action) {}

    bool Is(const std::wstring& name) const
    {
        // A length mismatch returns before any character is lowered, so the locale stays unbuilt.
        if (m_action.size() != name.size())
            return false;
        for (std::size_t i = 0; i < name.size(); ++i)
        {
            const wchar_t c = m_action[i];
            // A lower-case ASCII letter or digit is its own lower case in every locale.
            const bool plain = (c >= L'a' && c <= L'z') || (c >= L'0' && c <= L'9');
            // For "Update", the 'U' is not plain and goes through the table to 'u'; the other
            // letters compare directly.
            if ((plain ? c : Table().tolower(c)) != name[i])
                return false;
        }
        return true;
    }

private:
    const std::ctype<wchar_t>& Table() const
    {
        // The locale and its facet are built on first need only; m_locale keeps the locale alive
        // so that the facet reference stays valid for later calls.
        if (m_table == nullptr)
        {
            m_locale.emplace();
            m_table = &std::use_facet<std::ctype<wchar_t>>(*m_locale);
        }
        return *m_table;
    }

    const std::wstring& m_action;
    mutable std::optional<std::locale> m_locale;
    mutable const std::ctype<wchar_t>* m_table = nullptr;
};

KV_OperationSet IssueGrants(const std::wstring& action, KV_TeamMemberRole role)
{
    const ActionName name(action);
    KV_OperationSet granted;
    // Branches are tried in order and the first match wins; an unknown action grants nothing.
    if (name.Is(CONST_UPDATE))
    {
        // Identity, creation data, comments, viewpoints, references and removal
        // come from their own actions, never from "update".
        if (role == KV_TeamMemberRole::ProjectLeader || role == KV_TeamMemberRole::Editor)
        {
            granted = {Op::IssueSetStatus, Op::IssueSetTitle, Op::IssueSetDescription};
            // InsertRange works on underlying values, so which operations this grants follows the
            // declaration order of KV_Operation between these two enumerators.
            granted.InsertRange(static_cast<std::int32_t>(Op::IssueSetModifier),
                                static_cast<std::int32_t>(Op::IssueSetDefaultViewPoint));
            granted |= {Op::IssueAddLabel, Op::IssueRemoveLabel, Op::IssueAddApprover, Op::IssueRemoveApprover};
            granted.InsertRange(static_cast<std::int32_t>(Op::IssueEdit), static_cast<std::int32_t>(Op::IssueActivate));
            granted |= {Op::IssueSave, Op::IssueAddFavorite, Op::IssueRemoveFavorite};
        }
        // A reviewer takes part in notification, approval and publishing only.
        if (role == KV_TeamMemberRole::ProjectLeader || role == KV_TeamMemberRole::Editor ||
            role == KV_TeamMemberRole::Reviewer)
        {
            // Under update a ProjectLeader or Editor gets both groups, a Reviewer only this one,
            // and any other role nothing.
            granted |= {Op::IssueAddNotifiedUser, Op::IssueRemoveNotifiedUser, Op::IssueApprove, Op::IssueReject,
                        Op::IssuePublish};
        }
    }
    else if (name.Is(CONST_UPDATE_BIM_SNIPPET))
        granted = {Op::IssueCreateBimSnippet, Op::IssueRemoveBimSnippet};
    else if (name.Is(CONST_UPDATE_RELATED_TOPICS))
        granted = {Op::IssueCreateRelatedIssue, Op::IssueRemoveRelatedIssue};
    else if (name.Is(CONST_UPDATE_DOCUMENT_REFERENCES))
        granted = {Op::IssueCreateDocumentReference, Op::IssueRemoveDocumentReference, Op::IssueAddReferenceLink,
                   Op::IssueRemoveReferenceLink};
    else if (name.Is(CONST_UPDATE_FILES))
        granted = {Op::IssueCreateFileReference, Op::IssueRemoveFileReference};
    else if (name.Is(CONST_CREATE_COMMENT))
        granted = {Op::IssueCreateComment};
    else if (name.Is(CONST_CREATE_VIEWPOINT))
        granted = {Op::IssueCreateViewPoint, Op::IssueRemoveViewPoint, Op::IssueCreateSnapShot,
                   Op::IssueClearViewPoint};
    else if (name.Is(CONST_DELETE))
        granted = {Op::IssueRemove};
    return granted;
}

KV_OperationSet CommentGrants(const std::wstring& action)
{
    const ActionName name(action);
    KV_OperationSet granted;
    if (name.Is(CONST_UPDATE))
        granted.InsertRange(static_cast<std::int32_t>(Op::CommentSetText),
                            static_cast<std::int32_t>(Op::CommentSetExtendedData));
    else if (name.Is(CONST_DELETE))
        granted = {Op::CommentRemove};
    return granted;
}

} // namespace

bool KV_Helper::HasOperationRight(const std::set<KV_Operation>& operations, KV_Operation operation)
{
    if (operations.empty())
        return false;
    return operations.find(operation) != operations.end();
}

bool KV_Helper::HasOperationRight(const KV_OperationSet& operations, KV_Operation operation)
{
    return operations.contains(operation);
}

void KV_Helper::AddBcfApiIssueAuthorizations(std::set<KV_Operation>& operations, const std::wstring& action,
                                             KV_TeamMemberRole role)
{
    const KV_OperationSet granted = IssueGrants(action, role);
    // A std::set ignores operations it already holds.
    operations.insert(granted.begin(), granted.end());
}

void KV_Helper::AddBcfApiIssueAuthorizations(KV_OperationSet& operations, const std::wstring& action,
                                             KV_TeamMemberRole role)
{
    // The KV_OperationSet forms merge with |= and grant the same operations as the std::set forms.
    operations |= IssueGrants(action, role);
}

void KV_Helper::AddBcfApiCommentAuthorizations(std::set<KV_Operation>& operations, const std::wstring& action)
{
    const KV_OperationSet granted = CommentGrants(action);
    operations.insert(granted.begin(), granted.end());
}

void KV_Helper::AddBcfApiCommentAuthorizations(KV_OperationSet& operations, const std::wstring& action)
{
    operations |= CommentGrants(action);
}

} // namespace Korvalith_internal
