#pragma once

// In-memory projects for the issue filter core's tests and benchmarks: value
// lists, users and issues arranged directly, without the rights checks that
// guard user edits. The model stores user names and e-mails in lower case.
#include <cstdint>
#include <memory>
#include <string>

#include <rapidjson/document.h>

#include "KV_Comment.h"
#include "KV_Field.h"
#include "KV_Issue.h"
#include "KV_Milestone.h"
#include "KV_Project.h"
#include "KV_ProjectManager.h"
#include "KV_User.h"

namespace filter_test {

using namespace Korvalith_internal;

class FilterManager : public KV_ProjectManager
{
public:
    FilterManager() { m_operatingMode = KV_OperatingMode::OfflineFile; }
};

// An issue whose cells the fixture sets as a server merge would.
class FilterIssue : public KV_Issue
{
public:
    using KV_Issue::KV_Issue;

    FilterIssue& Number(std::int64_t number)
    {
        m_index.Merge(number, true);
        return *this;
    }
    FilterIssue& Title(const std::wstring& title)
    {
        m_title.Merge(title, true);
        return *this;
    }
    FilterIssue& Status(unsigned status)
    {
        m_status.Merge(status, true);
        return *this;
    }
    FilterIssue& Type(unsigned type)
    {
        m_type.Merge(type, true);
        return *this;
    }
    FilterIssue& Priority(unsigned priority)
    {
        m_priority.Merge(priority, true);
        return *this;
    }
    FilterIssue& Visibility(unsigned visibility)
    {
        m_visibility.Merge(visibility, true);
        return *this;
    }
    FilterIssue& Area(unsigned area)
    {
        m_area.Merge(area, true);
        return *this;
    }
    FilterIssue& Milestone(unsigned milestone)
    {
        m_milestone.Merge(milestone, true);
        return *this;
    }
    FilterIssue& Due(std::uint64_t seconds)
    {
        m_deadline.MergeEpoch(seconds, true);
        return *this;
    }
    FilterIssue& Custom(KV_FieldId field, unsigned value)
    {
        m_customSelectFields.at(field).Merge(value, true);
        return *this;
    }
    FilterIssue& Owner(const KV_User* user)
    {
        if (user == nullptr)
            m_assignee.MergeOnClear();
        else
            m_assignee.Merge(user->GetGuid(), true);
        return *this;
    }
    FilterIssue& Creator(const KV_User* user)
    {
        if (user == nullptr)
            m_creator.MergeOnClear();
        else
            m_creator.Merge(user->GetGuid(), true);
        return *this;
    }
    FilterIssue& Approver(KV_User* user, bool approved)
    {
        m_approvers.push_back(KV_Approver{user, approved, {}});
        return *this;
    }
    FilterIssue& LabelIndex(unsigned label)
    {
        m_labels.push_back(label);
        return *this;
    }
    FilterIssue& Favorite(unsigned set)
    {
        m_favoritesSets.push_back(set);
        return *this;
    }
    FilterIssue& Comment(const std::wstring& text)
    {
        CreateComment()->SetText(text);
        return *this;
    }
    FilterIssue& Deleted()
    {
        SetDeleted();
        return *this;
    }
};

// A project with a manager of its own; issues are appended in list order.
class FilterProject : public KV_Project
{
public:
    // The two custom select fields are switched on, so new issues carry them.
    explicit FilterProject(KV_ProjectManager* manager) : KV_Project(manager, KV_OperatingMode::OfflineFile, L"AC")
    {
        GetModifiableFieldById(KV_FieldId::CustomSelect1)->SetEnabled();
        GetModifiableFieldById(KV_FieldId::CustomSelect2)->SetEnabled();
    }

    FilterIssue& NewIssue()
    {
        auto* issue = new FilterIssue(this, L"", false);
        m_issues.push_back(issue);
        return *issue;
    }

    KV_User* NewUser(const std::wstring& name, const std::wstring& email)
    {
        const unsigned count = GetNumberOfUsers();
        wchar_t guid[40];
        std::swprintf(guid, 40, L"00000000-0000-4000-8000-%012x", count + 1);
        AddUser(guid, L"", L"", email, L"");
        KV_User* user = GetUserByIndex(count);
        user->SetFullName(name);
        return user;
    }

    void EmptyList(EnumList& list)
    {
        ClearEnumerationCollection(list);
    }
    void ClearValueLists()
    {
        EmptyList(m_issueTypes);
        EmptyList(m_areas);
        EmptyList(m_milestones);
        EmptyList(m_issueLabels);
        EmptyList(m_issuePriorities);
    }
    // A milestone completed at the given UTC time text ("2024-10-06T12:00:00Z").
    unsigned NewMilestone(const std::wstring& label, const char* endDate)
    {
        auto* milestone = new KV_Milestone(this, label, GetNumberOfMilestones() + 100, true);
        rapidjson::Document json;
        json.Parse((std::string(R"({"end_date": ")") + endDate + "\"}").c_str());
        milestone->Merge(json);
        m_milestones.push_back(milestone);
        return GetNumberOfMilestones() - 1;
    }
    void AddCustomOption(KV_FieldId field, const std::wstring& label, bool active)
    {
        GetModifiableFieldById(field)->AddOption(label, active);
    }
};

// One manager and one project whose active user is the author.
struct FilterWorld
{
    static constexpr const wchar_t* AUTHOR = L"author@example.com";

    FilterWorld() : manager(new FilterManager()), project(new FilterProject(manager.get()))
    {
        project->SetActiveUser(AUTHOR);
    }
    ~FilterWorld() { project.reset(); }

    std::unique_ptr<FilterManager> manager;
    std::unique_ptr<FilterProject> project;
};

} // namespace filter_test
