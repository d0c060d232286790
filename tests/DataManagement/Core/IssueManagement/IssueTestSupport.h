#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include <rapidjson/document.h>

#include "KV_Enumeration.h"
#include "KV_Exception.h"
#include "KV_Field.h"
#include "KV_HelperFunctions.h"
#include "KV_Issue.h"
#include "KV_Project.h"
#include "KV_ProjectManager.h"
#include "KV_User.h"
#include "KV_ViewPoint.h"
#include "StringConversions.h"

namespace issue_test {

using namespace Korvalith_internal;

// A project manager whose operating mode the test chooses.
class TestManager : public KV_ProjectManager
{
public:
    void SetMode(KV_OperatingMode mode) { m_operatingMode = mode; }
};

// A project whose value lists, fields and storage the test arranges.
class TestProject : public KV_Project
{
public:
    TestProject(KV_ProjectManager* manager, KV_OperatingMode mode) : KV_Project(manager, mode, L"AC") {}

    void SetStatusActive(unsigned index, bool active) { m_issueStatuses.at(index)->SetIsActive(active); }
    void SetAreaActive(unsigned index, bool active) { m_areas.at(index)->SetIsActive(active); }

    void RemoveField(KV_FieldId id)
    {
        auto found = m_fields.find(id);
        if (found == m_fields.end())
            return;
        delete found->second;
        m_fields.erase(found);
    }

    void SetStorage(bool enabled, const std::wstring& path)
    {
        m_localStorageEnabled = enabled;
        m_localStoragePath = path;
    }

    void SetOperatingMode(KV_OperatingMode mode) { m_operatingMode = mode; }
    // As the archive reader does: appended without numbering and without the GUID index.
    void AppendUnindexed(KV_Issue* issue) { m_issues.push_back(issue); }

    // A team member; the GUID must be valid.
    KV_User* AddMember(const std::wstring& guid, const std::wstring& email, bool assignable = true)
    {
        AddUser(guid, L"Last", L"First", email, L"FL");
        KV_User* user = GetUserByGuid(guid);
        if (!assignable)
        {
            rapidjson::Document member;
            member.Parse(R"({"is_assignable": false})");
            user->MergeTeamMemberExtended(member, 0);
        }
        return user;
    }
};

// Reaches the issue's state that only later stages (merge, publish) change.
class TestIssue : public KV_Issue
{
public:
    using KV_Issue::KV_Issue;

    void SetPublished(bool published) { m_published = published; }
    void SetServerStatus(unsigned status) { m_serverStatus = status; }
    std::int32_t ApprovalStatus() const { return m_approvalStatus; }
    void SetApprovalStatus(std::int32_t status) { m_approvalStatus = status; }
    void AddApproverEntry(KV_User* user, bool approved) { m_approvers.push_back(KV_Approver{user, approved, {}}); }
    const std::vector<KV_Approver>& Approvers() const { return m_approvers; }
    void MarkLabelsChanged() { m_labelsChanged = true; }
    void AddDocumentReference() { m_documentReferences.push_back(new KV_DocumentReference()); }
    std::size_t NumberOfDocumentReferences() const { return m_documentReferences.size(); }
    std::size_t NumberOfRegisteredCells() const { return m_cells.size(); }
    std::size_t NumberOfChildNodes() const { return m_childNodes.size(); }
    const KV_TimeStamp& ModifiedOnCell() const { return m_modifiedOn; }
    const KV_Value<std::wstring>& TitleCell() const { return m_title; }
    const std::set<unsigned>& AllowedStatuses() const { return m_allowedStatuses; }
    void MergeTitle(const std::wstring& title) { m_title.Merge(title, false); }
    void MergeMilestone(unsigned index) { m_milestone.Merge(index, true); }
    void SetAllowedStatuses(const std::set<unsigned>& statuses) { m_allowedStatuses = statuses; }
};

inline const wchar_t* const AUTHOR_EMAIL = L"author@example.com";

// One manager, one project with an author, issues made on demand. The mode is
// both the manager's and the project's.
struct IssueWorld
{
    explicit IssueWorld(KV_OperatingMode mode)
        : manager(new TestManager()), project(new TestProject(manager.get(), mode))
    {
        manager->SetMode(mode);
        project->SetActiveUser(AUTHOR_EMAIL);
    }
    ~IssueWorld() { project.reset(); }

    // Owned by the project, deleted with it.
    TestIssue* NewIssue(const std::wstring& guid = L"")
    {
        auto* issue = new TestIssue(project.get(), guid, false);
        project->AddIssue(issue);
        return issue;
    }

    KV_User* Author() const { return project->GetAuthor(); }

    std::unique_ptr<TestManager> manager;
    std::unique_ptr<TestProject> project;
};

// Expects a KV_Exception with this code (and, when given, this text).
inline void ExpectCode(int code, const std::function<void()>& call, const std::wstring& text = L"")
{
    try
    {
        call();
        ADD_FAILURE() << "no exception, expected code " << code;
    }
    catch (const KV_Exception& e)
    {
        EXPECT_EQ(code, e.GetErrorCode()) << e.what();
        if (!text.empty())
        {
            EXPECT_NE(std::string::npos, std::string(e.what()).find(VARZO::StringConversions::WstringToString(text)))
                << e.what();
        }
    }
}

// An issue whose right to edit viewpoints and publish state the test sets.
class ViewPointEditIssue : public TestIssue
{
public:
    using TestIssue::TestIssue;
    void AllowViewPointEdit(bool allow)
    {
        if (allow)
            m_allowedOperations.insert(KV_Operation::IssueCreateViewPoint);
        else
            m_allowedOperations.erase(KV_Operation::IssueCreateViewPoint);
    }
    void SetPublishing(bool active) { SetPublishActive(active); }
};

// A local viewpoint of an issue; editable unless asked otherwise.
template <class ViewPoint = KV_ViewPoint>
struct ViewPointWorld
{
    explicit ViewPointWorld(bool editable = true) : world(KV_OperatingMode::OfflineFile)
    {
        issue = new ViewPointEditIssue(world.project.get(), L"", false);
        world.project->AddIssue(issue);
        issue->AllowViewPointEdit(editable);
        viewPoint.reset(new ViewPoint(issue, L"", KV_InstantiationType::Local));
    }
    ~ViewPointWorld() { viewPoint.reset(); }

    IssueWorld world;
    ViewPointEditIssue* issue = nullptr;
    std::unique_ptr<ViewPoint> viewPoint;
};

} // namespace issue_test
