/*
 * Subclass of KV_Issue that exposes its protected state so a test can set it directly: the publish
 * flags, the server status, the set of allowed operations, approvals, the labels-changed mark,
 * document references and merged cells. Nothing here runs the issue's own merge or publish logic
 * except NoteChange and the members' Merge calls.
 */
#pragma once

// An issue whose publish state, rights and merged state the test sets, as merges and publishing would.
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "KV_Issue.h"
#include "KV_User.h"

namespace test_support {

class TestIssue : public Korvalith_internal::KV_Issue
{
public:
    using KV_Issue::KV_Issue;

    void SetPublishing(bool active) { SetPublishActive(active); }
    void SetPublished(bool published) { m_published = published; }
    void SetServerStatus(unsigned status) { m_serverStatus = status; }
    // Rights are a set: allowing an operation twice keeps one entry, and denying one that is
    // absent does nothing.
    void Allow(Korvalith_internal::KV_Operation operation) { m_allowedOperations.insert(operation); }
    void Deny(Korvalith_internal::KV_Operation operation) { m_allowedOperations.erase(operation); }
    void DenyAll() { m_allowedOperations.clear(); }
    // Reads only set membership, with no other rule applied.
    bool HasRight(Korvalith_internal::KV_Operation operation) const { return m_allowedOperations.count(operation) > 0; }

    std::int32_t ApprovalStatus() const { return m_approvalStatus; }
    void SetApprovalStatus(std::int32_t status) { m_approvalStatus = status; }
    void AddApproverEntry(Korvalith_internal::KV_User* user, bool approved)
    {
        // Appended without checking for duplicates; the third member is left value-initialised.
        m_approvers.push_back(Korvalith_internal::KV_Approver{user, approved, {}});
    }
    const std::vector<Korvalith_internal::KV_Approver>& Approvers() const { return m_approvers; }
    // As a label edit would: the mark and the issue's change note.
    void MarkLabelsChanged()
    {
        m_labelsChanged = true;
        NoteChange();
    }
    // Each call adds a new default reference, so NumberOfDocumentReferences grows by exactly one.
    void AddDocumentReference() { m_documentReferences.push_back(new Korvalith_internal::KV_DocumentReference()); }
    std::size_t NumberOfDocumentReferences() const { return m_documentReferences.size(); }
    std::size_t NumberOfRegisteredCells() const { return m_cells.size(); }
    std::size_t NumberOfChildNodes() const { return m_childNodes.size(); }
    const Korvalith_internal::KV_TimeStamp& ModifiedOnCell() const { return m_modifiedOn; }
    const Korvalith_internal::KV_Value<std::wstring>& TitleCell() const { return m_title; }
    const std::set<unsigned>& AllowedStatuses() const { return m_allowedStatuses; }
    // Replaces the whole set rather than adding to it.
    void SetAllowedStatuses(const std::set<unsigned>& statuses) { m_allowedStatuses = statuses; }
    void MergeTitle(const std::wstring& title) { m_title.Merge(title, false); }
    void MergeMilestone(unsigned index) { m_milestone.Merge(index, true); }
    void ForceGuid(const std::wstring& guid) { m_guid.Merge(guid, true); }
    void ForceClientIssueId(const std::wstring& id) { m_clientIssueId.Merge(id, true); }
};

} // namespace test_support
