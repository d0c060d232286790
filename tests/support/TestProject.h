/*
 * Subclass of KV_Project that exposes its protected members so a test can arrange a project
 * without going through loading or merging: the operating mode, active flag, schema, title,
 * rights, local storage, value lists, fields, issues, invisible client issue IDs and team members.
 * It inherits KV_Project's constructors and adds one that takes the manager and mode with the same
 * "AC" argument TestManager uses.
 */
#pragma once

// A project whose value lists, fields, rights, storage and state the test arranges.
#include <string>
#include <vector>

#include <rapidjson/document.h>

#include "KV_Field.h"
#include "KV_Issue.h"
#include "KV_Project.h"
#include "KV_User.h"

namespace test_support {

class TestProject : public Korvalith_internal::KV_Project
{
public:
    using KV_Project::KV_Project;
    using KV_Project::EnumList;

    TestProject(Korvalith_internal::KV_ProjectManager* manager, Korvalith_internal::KV_OperatingMode mode)
        : KV_Project(manager, mode, L"AC")
    {
    }

    void SetOperatingMode(Korvalith_internal::KV_OperatingMode mode) { m_operatingMode = mode; }
    void SetInactive() { m_active = false; }
    void SetSchema(const std::wstring& schema) { m_extensionSchema = schema; }
    void MarkTitleGenerated(bool generated) { m_generatedTitle = generated; }
    void SetTitleForTest(const std::wstring& title) { m_title = title; }
    void DropRight(Korvalith_internal::KV_Operation operation) { m_allowedOperations.erase(operation); }

    void SetStorage(bool enabled, const std::wstring& path)
    {
        m_localStorageEnabled = enabled;
        m_localStoragePath = path;
    }

    EnumList& Statuses() { return m_issueStatuses; }
    EnumList& Users() { return m_users; }
    EnumList& Areas() { return m_areas; }
    void SetStatusActive(unsigned index, bool active) { m_issueStatuses.at(index)->SetIsActive(active); }
    void SetAreaActive(unsigned index, bool active) { m_areas.at(index)->SetIsActive(active); }

    void RemoveField(Korvalith_internal::KV_FieldId id)
    {
        // An unknown id leaves the fields untouched.
        auto found = m_fields.find(id);
        if (found == m_fields.end())
            return;
        // The field is deleted before its entry is erased; the iterator remains valid until the
        // erase.
        delete found->second;
        m_fields.erase(found);
    }

    // As the archive reader does: appended without numbering and without the GUID index.
    void AppendUnindexed(Korvalith_internal::KV_Issue* issue) { m_issues.push_back(issue); }
    Korvalith_internal::KV_Issue* AddTestIssue()
    {
        // Pushed straight onto the list, as in AppendUnindexed, so the new issue also gets no
        // numbering and no GUID index entry.
        m_issues.push_back(new Korvalith_internal::KV_Issue(this, L"", false));
        return m_issues.back();
    }

    void AddInvisibleClientIssueId(const std::wstring& id)
    {
        m_invisibleClientIssueIds.push_back(id);
        // The order entry is the index of the ID just added: the first call pushes 0, the second
        // 1, so the order follows insertion.
        m_invisibleClientIssueIdOrder.push_back(m_invisibleClientIssueIds.size() - 1);
    }
    // Neither AppendUnindexed nor AddTestIssue adds to this order.
    const std::vector<uint32_t>& GuidOrder() const { return m_orderedIssueIndices; }

    // A team member; the GUID must be valid.
    Korvalith_internal::KV_User* AddMember(const std::wstring& guid, const std::wstring& email,
                                           bool assignable = true)
    {
        // Fixed placeholder names and initials; only the GUID and email vary.
        AddUser(guid, L"Last", L"First", email, L"FL");
        Korvalith_internal::KV_User* user = GetUserByGuid(guid);
        if (!assignable)
        {
            rapidjson::Document member;
            // A one-field object, so the merge changes only whether the member can be assigned.
            member.Parse(R"({"is_assignable": false})");
            user->MergeTeamMemberExtended(member, 0);
        }
        return user;
    }
};

} // namespace test_support
