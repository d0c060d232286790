/*
 * Keeps an issue's plain lists (labels, favourites sets, users to notify, approvers and reference
 * links) and its owned records (IFC files, BIM snippets, document references and related issues).
 * Local edits first pass TryOperationAllowed, then change the list and raise a changed mark,
 * either through NotifyChildCollectionChanged or directly with NoteChange. The Modify methods take
 * the server's version instead: they compare by content regardless of order and, only when there
 * is a difference, replace the list and raise its updated mark. Labels and favourites sets hold
 * project list positions that are checked against the project's counts. Records are created with
 * new, owned by their vectors and deleted on removal.
 */
#include "KV_Issue.h"

#include <algorithm>
#include <utility>

#include "KV_BimSnippet.h"
#include "KV_ErrorMessages.h"
#include "KV_Exception.h"
#include "KV_HelperFunctions.h"
#include "KV_IfcFile.h"
#include "KV_Project.h"
#include "KV_User.h"

namespace Korvalith_internal {

namespace {

[[noreturn]] void ThrowListIndexOutOfRange() { throw KV_Exception(KV_ErrorCode::OutOfRange, L"Index out of range", 0); }

template <class List>
void CheckIndex(const List& list, unsigned index)
{
    if (index >= list.size())
        ThrowListIndexOutOfRange();
}

template <class List>
unsigned CountOf(const List& list)
{
    return static_cast<unsigned>(list.size());
}

void CheckUser(const KV_User* user)
{
    if (user == nullptr)
        throw KV_Exception(KV_ErrorCode::NoUser, L"User pointer may not be NULL", 0);
}

// Both lists hold the same elements, whatever their order. Duplicates count:
// [3, 3] and [3, 5] differ.
template <class Key>
bool SameElements(std::vector<Key> left, std::vector<Key> right)
{
    // The parameters are taken by value so the sort works on copies and the callers' lists keep
    // their order.
    if (left.size() != right.size())
        return false;
    std::sort(left.begin(), left.end());
    std::sort(right.begin(), right.end());
    return left == right;
}

using ApprovalKey = std::pair<std::wstring, bool>;

// Approvals compare by their user's GUID and their flag.
std::vector<ApprovalKey> KeysOfStored(const std::vector<KV_Approver>& approvers)
{
    std::vector<ApprovalKey> keys;
    keys.reserve(approvers.size());
    for (const KV_Approver& approver : approvers)
        keys.emplace_back(approver.user != nullptr ? approver.user->GetGuid() : std::wstring(), approver.approved);
    return keys;
}

template <class T>
void DestroyAt(std::vector<T*>& list, unsigned index)
{
    // The element is taken out of the list before it is deleted, so the vector never holds a
    // deleted pointer.
    T* element = list[index];
    list.erase(list.begin() + index);
    delete element;
}

template <class T>
void DestroyAll(std::vector<T*>& list)
{
    for (T* element : list)
        delete element;
    list.clear();
}

} // namespace

// ---------------------------------------------------------------- shared steps

void KV_Issue::NotifyChildCollectionChanged(bool& changed)
{
    // The caller's mark is set, then the issue records a change and runs Modified. This happens on
    // every edit that reaches it, even one that leaves the list as it was, such as clearing an
    // empty list.
    changed = true;
    NoteChange();
    Modified();
}

bool KV_Issue::FavoritesSetsCollectionChanged(bool changed)
{
    // While m_favoritesMerging is set, the mark is forced to false, even if it was true before,
    // and no change is noted. The return value tells the caller whether the mark was set.
    m_favoritesSetsChanged = changed && !m_favoritesMerging;
    if (m_favoritesSetsChanged)
        NoteChange();
    return m_favoritesSetsChanged;
}

// ---------------------------------------------------------------- labels

unsigned KV_Issue::GetNumberOfLabels() const { return CountOf(m_labels); }

unsigned KV_Issue::GetLabelByIndex(unsigned index) const
{
    CheckIndex(m_labels, index);
    return m_labels[index];
}

std::vector<std::wstring> KV_Issue::GetAllLabelTexts() const
{
    std::vector<std::wstring> texts;
    // Without a project there is no text for any index, so the result is empty.
    if (m_project == nullptr)
        return texts;
    const unsigned count = m_project->GetNumberOfIssueLabels();
    for (unsigned label : m_labels)
    {
        // A label the project has dropped since has no text to give.
        if (label >= count)
            continue;
        std::wstring text = m_project->GetIssueLabelLabelByIndex(label);
        if (!text.empty())
            texts.push_back(std::move(text));
    }
    return texts;
}

void KV_Issue::AddLabel(unsigned labelIndex)
{
    TryOperationAllowed(KV_Operation::IssueAddLabel);
    // The checks run in this order: a position beyond the project's labels throws; a label already
    // listed returns quietly, even if it has since been made inactive; and only a new inactive
    // label throws ValueNotAllowed.
    if (labelIndex >= m_project->GetNumberOfIssueLabels())
        ThrowListIndexOutOfRange();
    if (std::find(m_labels.begin(), m_labels.end(), labelIndex) != m_labels.end())
        return;
    if (!m_project->GetIssueLabelActiveByIndex(labelIndex))
        throw KV_Exception(KV_ErrorCode::ValueNotAllowed, L"Not allowed to use the value", 0);
    m_labels.push_back(labelIndex);
    NotifyChildCollectionChanged(m_labelsChanged);
    ClearMessagesWithActiveCode(MessageIssueLabelUnavailable);
}

void KV_Issue::RemoveLabelByIndex(unsigned index)
{
    TryOperationAllowed(KV_Operation::IssueRemoveLabel);
    // index is a position in m_labels, not a project label: with m_labels [4, 7],
    // RemoveLabelByIndex(1) removes 7.
    CheckIndex(m_labels, index);
    m_labels.erase(m_labels.begin() + index);
    NotifyChildCollectionChanged(m_labelsChanged);
}

void KV_Issue::RemoveLabel(unsigned labelIndex)
{
    TryOperationAllowed(KV_Operation::IssueRemoveLabel);
    if (labelIndex >= m_project->GetNumberOfIssueLabels())
        ThrowListIndexOutOfRange();
    // The argument is a project label position. With m_labels [4, 7], RemoveLabel(7) removes the
    // second entry and RemoveLabel(1) does nothing, provided the project has that many labels. A
    // label that is not listed is not an error.
    auto found = std::find(m_labels.begin(), m_labels.end(), labelIndex);
    if (found == m_labels.end())
        return;
    m_labels.erase(found);
    NotifyChildCollectionChanged(m_labelsChanged);
}

void KV_Issue::RemoveAllLabels()
{
    TryOperationAllowed(KV_Operation::IssueRemoveLabel);
    m_labels.clear();
    NotifyChildCollectionChanged(m_labelsChanged);
}

// ---------------------------------------------------------------- favourites sets

unsigned KV_Issue::GetNumberOfFavoritesSets() const { return CountOf(m_favoritesSets); }

unsigned KV_Issue::GetFavoritesSetByIndex(unsigned index) const
{
    CheckIndex(m_favoritesSets, index);
    return m_favoritesSets[index];
}

void KV_Issue::AddFavoritesSet(unsigned setIndex)
{
    TryOperationAllowed(KV_Operation::IssueAddFavorite);
    if (setIndex >= m_project->GetNumberOfFavoritesSets())
        ThrowListIndexOutOfRange();
    if (std::find(m_favoritesSets.begin(), m_favoritesSets.end(), setIndex) != m_favoritesSets.end())
        return;
    if (!m_project->GetFavoritesSetActiveByIndex(setIndex))
        throw KV_Exception(KV_ErrorCode::ValueNotAllowed, L"Not allowed to use the value", 0);
    m_favoritesSets.push_back(setIndex);
    // The addition is kept even when a merge in progress suppresses the mark.
    FavoritesSetsCollectionChanged(true);
    ClearMessagesWithActiveCode(MessageFavoritesSetUnavailable);
}

void KV_Issue::RemoveFavoritesSetByIndex(unsigned index)
{
    TryOperationAllowed(KV_Operation::IssueRemoveFavorite);
    CheckIndex(m_favoritesSets, index);
    m_favoritesSets.erase(m_favoritesSets.begin() + index);
    // The mark is set directly rather than through FavoritesSetsCollectionChanged, so it is raised
    // even while m_favoritesMerging is set. Modified is not called.
    m_favoritesSetsChanged = true;
    NoteChange();
}

void KV_Issue::RemoveFavoritesSet(unsigned setIndex)
{
    TryOperationAllowed(KV_Operation::IssueRemoveFavorite);
    if (setIndex >= m_project->GetNumberOfFavoritesSets())
        ThrowListIndexOutOfRange();
    auto found = std::find(m_favoritesSets.begin(), m_favoritesSets.end(), setIndex);
    if (found == m_favoritesSets.end())
        return;
    m_favoritesSets.erase(found);
    m_favoritesSetsChanged = true;
    NoteChange();
}

void KV_Issue::RemoveAllFavoritesSets()
{
    TryOperationAllowed(KV_Operation::IssueRemoveFavorite);
    m_favoritesSets.clear();
    FavoritesSetsCollectionChanged(true);
}

// ---------------------------------------------------------------- users to notify

unsigned KV_Issue::GetNumberOfNotifiedUsers() const { return CountOf(m_notifiedUsers); }

KV_User* KV_Issue::GetNotifiedUserByIndex(unsigned index) const
{
    CheckIndex(m_notifiedUsers, index);
    return m_notifiedUsers[index];
}

void KV_Issue::AddNotifiedUser(KV_User* user)
{
    TryOperationAllowed(KV_Operation::IssueAddNotifiedUser);
    CheckUser(user);
    // Duplicates are found by GUID, not by pointer, and they throw, unlike labels and links, which
    // return quietly.
    for (const KV_User* listed : m_notifiedUsers)
        if (listed->GetGuid() == user->GetGuid())
            throw KV_Exception(KV_ErrorCode::UserInCollection, ERROR_MSG_UserInCollection, 0);
    m_notifiedUsers.push_back(user);
    m_notifiedUsersChanged = true;
    NoteChange();
}

// Whatever GetUserByIndex returns goes through the same null check and duplicate check.
void KV_Issue::AddNotifiedUserByIndex(unsigned userIndex) { AddNotifiedUser(m_project->GetUserByIndex(userIndex)); }

void KV_Issue::RemoveNotifiedUserByIndex(unsigned index)
{
    TryOperationAllowed(KV_Operation::IssueRemoveNotifiedUser);
    CheckIndex(m_notifiedUsers, index);
    m_notifiedUsers.erase(m_notifiedUsers.begin() + index);
    m_notifiedUsersChanged = true;
    NoteChange();
}

void KV_Issue::RemoveAllNotifiedUsers()
{
    TryOperationAllowed(KV_Operation::IssueRemoveNotifiedUser);
    m_notifiedUsers.clear();
    m_notifiedUsersChanged = true;
    NoteChange();
}

// ---------------------------------------------------------------- approvers

unsigned KV_Issue::GetNumberOfApprovers() const { return CountOf(m_approvers); }

KV_Approver KV_Issue::GetApproverByIndex(unsigned index) const
{
    CheckIndex(m_approvers, index);
    return m_approvers[index];
}

void KV_Issue::AddApprover(KV_User* user)
{
    TryOperationAllowed(KV_Operation::IssueAddApprover);
    CheckUser(user);
    // The checks run in order: permission, null user, approver eligibility, then a duplicate GUID.
    // Listed entries with a null user are passed over in the duplicate check.
    if (!user->CanBecomeApprover())
        throw KV_Exception(KV_ErrorCode::NotAllowedApprover, L"User is not allowed to become approver", 0);
    const std::wstring& guid = user->GetGuid();
    for (const KV_Approver& listed : m_approvers)
        if (listed.user != nullptr && listed.user->GetGuid() == guid)
            throw KV_Exception(KV_ErrorCode::UserInCollection, ERROR_MSG_UserInCollection, 0);

    KV_Approver entry{user, false, std::wstring()};
    // A new approver starts unapproved unless the last server list holds an approval for the same
    // GUID, in which case that flag is copied.
    for (const KV_Approver& approval : m_serverApprovals)
    {
        if (approval.user != nullptr && approval.user->GetGuid() == guid)
        {
            entry.approved = approval.approved;
            break;
        }
    }
    // The author's own decision, taken before he was listed, stands.
    const KV_User* author = m_project->GetAuthor();
    if (author != nullptr && guid == author->GetGuid())
    {
        // m_approvalStatus 1 forces approved, 2 forces not approved, and any other value leaves
        // the flag taken from the server list.
        if (m_approvalStatus == 1)
            entry.approved = true;
        else if (m_approvalStatus == 2)
            entry.approved = false;
    }
    m_approvers.push_back(entry);
    NotifyChildCollectionChanged(m_approversChanged);
}

void KV_Issue::AddApproverByIndex(unsigned userIndex) { AddApprover(m_project->GetUserByIndex(userIndex)); }

void KV_Issue::RemoveApproverByIndex(unsigned index)
{
    TryOperationAllowed(KV_Operation::IssueRemoveApprover);
    CheckIndex(m_approvers, index);
    m_approvers.erase(m_approvers.begin() + index);
    NotifyChildCollectionChanged(m_approversChanged);
}

void KV_Issue::RemoveAllApprovers()
{
    TryOperationAllowed(KV_Operation::IssueRemoveApprover);
    m_approvers.clear();
    NotifyChildCollectionChanged(m_approversChanged);
}

// ---------------------------------------------------------------- reference links

unsigned KV_Issue::GetNumberOfReferenceLinks() const { return CountOf(m_referenceLinks); }

std::wstring KV_Issue::GetReferenceLinkByIndex(unsigned index) const
{
    CheckIndex(m_referenceLinks, index);
    return m_referenceLinks[index];
}

void KV_Issue::AddReferenceLink(const std::wstring& link)
{
    TryOperationAllowed(KV_Operation::IssueAddReferenceLink);
    // The duplicate check here is exact and case-sensitive, while ModifyReferenceLinks compares
    // lowercased texts.
    if (std::find(m_referenceLinks.begin(), m_referenceLinks.end(), link) != m_referenceLinks.end())
        return;
    m_referenceLinks.push_back(link);
    NotifyChildCollectionChanged(m_referenceLinksChanged);
}

void KV_Issue::RemoveReferenceLinkByIndex(unsigned index)
{
    TryOperationAllowed(KV_Operation::IssueRemoveReferenceLink);
    CheckIndex(m_referenceLinks, index);
    m_referenceLinks.erase(m_referenceLinks.begin() + index);
    NotifyChildCollectionChanged(m_referenceLinksChanged);
}

void KV_Issue::RemoveReferenceLink(const std::wstring& link)
{
    TryOperationAllowed(KV_Operation::IssueRemoveReferenceLink);
    auto found = std::find(m_referenceLinks.begin(), m_referenceLinks.end(), link);
    if (found == m_referenceLinks.end())
        return;
    m_referenceLinks.erase(found);
    NotifyChildCollectionChanged(m_referenceLinksChanged);
}

void KV_Issue::RemoveAllReferenceLinks()
{
    TryOperationAllowed(KV_Operation::IssueRemoveReferenceLink);
    m_referenceLinks.clear();
    NotifyChildCollectionChanged(m_referenceLinksChanged);
}

// ---------------------------------------------------------------- owned records
//
// Removals check with TryOperationAllowed like every other edit: while a
// publish runs it refuses them, so that the publish, clearing the marks when
// it ends, cannot lose a removal made meanwhile.

unsigned KV_Issue::GetNumberOfIfcFiles() const { return CountOf(m_ifcFiles); }

KV_IfcFile* KV_Issue::GetIfcFileByIndex(unsigned index) const
{
    CheckIndex(m_ifcFiles, index);
    return m_ifcFiles[index];
}

KV_IfcFile* KV_Issue::CreateIfcFile()
{
    TryOperationAllowed(KV_Operation::IssueCreateFileReference);
    // The issue keeps ownership. The returned pointer stays valid until RemoveIfcFileByIndex,
    // RemoveAllIfcFiles or DeleteIfcFiles deletes the file.
    auto* file = new KV_IfcFile(this);
    m_ifcFiles.push_back(file);
    NotifyChildCollectionChanged(m_ifcFilesChanged);
    return file;
}

void KV_Issue::RemoveIfcFileByIndex(unsigned index)
{
    TryOperationAllowed(KV_Operation::IssueRemoveFileReference);
    CheckIndex(m_ifcFiles, index);
    DestroyAt(m_ifcFiles, index);
    NotifyChildCollectionChanged(m_ifcFilesChanged);
}

void KV_Issue::RemoveAllIfcFiles()
{
    TryOperationAllowed(KV_Operation::IssueRemoveFileReference);
    DestroyAll(m_ifcFiles);
    NotifyChildCollectionChanged(m_ifcFilesChanged);
}

unsigned KV_Issue::GetNumberOfBimSnippets() const { return CountOf(m_bimSnippets); }

KV_BimSnippet* KV_Issue::GetBimSnippetByIndex(unsigned index) const
{
    CheckIndex(m_bimSnippets, index);
    return m_bimSnippets[index];
}

KV_BimSnippet* KV_Issue::CreateBimSnippet()
{
    TryOperationAllowed(KV_Operation::IssueCreateBimSnippet);
    auto* snippet = new KV_BimSnippet();
    m_bimSnippets.push_back(snippet);
    NotifyChildCollectionChanged(m_bimSnippetsChanged);
    return snippet;
}

void KV_Issue::RemoveBimSnippetByIndex(unsigned index)
{
    TryOperationAllowed(KV_Operation::IssueRemoveBimSnippet);
    CheckIndex(m_bimSnippets, index);
    DestroyAt(m_bimSnippets, index);
    NotifyChildCollectionChanged(m_bimSnippetsChanged);
}

unsigned KV_Issue::GetNumberOfDocumentReferences() const { return CountOf(m_documentReferences); }

KV_DocumentReference* KV_Issue::GetDocumentReferenceByIndex(unsigned index) const
{
    CheckIndex(m_documentReferences, index);
    return m_documentReferences[index];
}

KV_DocumentReference* KV_Issue::CreateDocumentReference()
{
    TryOperationAllowed(KV_Operation::IssueCreateDocumentReference);
    auto* reference = new KV_DocumentReference();
    m_documentReferences.push_back(reference);
    NotifyChildCollectionChanged(m_documentReferencesChanged);
    return reference;
}

void KV_Issue::RemoveDocumentReferenceByIndex(unsigned index)
{
    TryOperationAllowed(KV_Operation::IssueRemoveDocumentReference);
    CheckIndex(m_documentReferences, index);
    DestroyAt(m_documentReferences, index);
    NotifyChildCollectionChanged(m_documentReferencesChanged);
}

unsigned KV_Issue::GetNumberOfRelatedIssues() const { return CountOf(m_relatedIssues); }

KV_RelatedIssue* KV_Issue::GetRelatedIssueByIndex(unsigned index) const
{
    CheckIndex(m_relatedIssues, index);
    return m_relatedIssues[index];
}

KV_RelatedIssue* KV_Issue::CreateRelatedIssue()
{
    TryOperationAllowed(KV_Operation::IssueCreateRelatedIssue);
    auto* related = new KV_RelatedIssue();
    m_relatedIssues.push_back(related);
    NotifyChildCollectionChanged(m_relatedIssuesChanged);
    return related;
}

void KV_Issue::RemoveRelatedIssueByIndex(unsigned index)
{
    TryOperationAllowed(KV_Operation::IssueRemoveRelatedIssue);
    CheckIndex(m_relatedIssues, index);
    DestroyAt(m_relatedIssues, index);
    NotifyChildCollectionChanged(m_relatedIssuesChanged);
}

// Unlike the Remove methods, these delete without a permission check and raise no mark.
void KV_Issue::DeleteIfcFiles() { DestroyAll(m_ifcFiles); }

void KV_Issue::DeleteBimSnippets() { DestroyAll(m_bimSnippets); }

bool KV_Issue::IfcFilesHaveChanges() const
{
    return std::any_of(m_ifcFiles.begin(), m_ifcFiles.end(), [](const KV_IfcFile* file) { return file->HasChanges(); });
}

bool KV_Issue::IfcFilesHaveUpdates() const
{
    return std::any_of(m_ifcFiles.begin(), m_ifcFiles.end(), [](const KV_IfcFile* file) { return file->HasUpdates(); });
}

void KV_Issue::ResetIfcFileFlags(bool changed)
{
    for (KV_IfcFile* file : m_ifcFiles)
    {
        if (changed)
            file->ResetChangedFlag();
        else
            file->ResetUpdatedFlag();
    }
}

// ---------------------------------------------------------------- server versions of the lists

void KV_Issue::ModifyLabels(const std::vector<unsigned>& labels)
{
    // Order alone is no difference: server [7, 4] against local [4, 7] keeps the local list and
    // raises nothing. Only the updated mark is set here, without MarkUpdated, unlike
    // ModifyReferenceLinks and ModifyApprovers.
    if (SameElements(labels, m_labels))
        return;
    m_labels = labels;
    m_labelsUpdated = true;
}

void KV_Issue::ModifyFavoritesSets(const std::vector<unsigned>& sets)
{
    if (SameElements(sets, m_favoritesSets))
        return;
    m_favoritesSets = sets;
    m_favoritesSetsUpdated = true;
}

void KV_Issue::ModifyReferenceLinks(const std::vector<std::wstring>& links)
{
    std::vector<std::wstring> given;
    std::vector<std::wstring> current;
    // Case is ignored only for the comparison: server ["A"] against local ["a"] keeps the local
    // text. On a real difference, the server's links are stored in their own case.
    for (const std::wstring& link : links)
        given.push_back(ToLower(link));
    for (const std::wstring& link : m_referenceLinks)
        current.push_back(ToLower(link));
    if (SameElements(std::move(given), std::move(current)))
        return;
    m_referenceLinks = links;
    m_referenceLinksUpdated = true;
    MarkUpdated(true);
}

void KV_Issue::ModifyApprovers(const std::vector<KV_Approver>& approvals)
{
    std::vector<ApprovalKey> given;
    given.reserve(approvals.size());
    // Server GUIDs are lowered, while stored approvals give their user's GUID as the user holds
    // it.
    for (const KV_Approver& approval : approvals)
        given.emplace_back(ToLower(approval.guid), approval.approved);

    // m_serverApprovals is rebuilt only when the server's list differs from the last one it
    // received. GUIDs the project cannot find are dropped from it.
    if (!SameElements(given, KeysOfStored(m_serverApprovals)))
    {
        std::vector<KV_Approver> rebuilt;
        for (const ApprovalKey& key : given)
        {
            unsigned index = 0;
            if (m_project->FindUserByGuidInternal(key.first, index))
                rebuilt.push_back(KV_Approver{m_project->GetUserByIndex(index), key.second, std::wstring()});
        }
        m_serverApprovals = std::move(rebuilt);
    }

    // The working list then follows the server's list whenever they differ, so local approver
    // edits are replaced by the server's version at that point.
    if (SameElements(KeysOfStored(m_approvers), KeysOfStored(m_serverApprovals)))
        return;
    m_approvers = m_serverApprovals;
    m_approversUpdated = true;
    MarkUpdated(true);
}

} // namespace Korvalith_internal
