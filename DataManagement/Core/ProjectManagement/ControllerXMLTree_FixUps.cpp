// Repairs around the reading of topics written by other tools: dates in the
// future, dangling comment viewpoints, unknown statuses, missing or repeated
// topic numbers. A repaired topic still counts as unchanged.
#include "ControllerXMLTree.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "KV_IBcfDataService.h"
#include "KV_Comment.h"
#include "KV_ErrorMessages.h"
#include "KV_Exception.h"
#include "KV_Field.h"
#include "KV_FieldId.h"
#include "KV_Issue.h"
#include "KV_Project.h"
#include "KV_ProjectManager.h"
#include "KV_TimeStamp.h"
#include "KV_User.h"
#include "KV_ViewPoint.h"

namespace Korvalith_internal {

namespace {

constexpr unsigned UNDEFINED_VALUE = 4294967295u;

// The repairs set cells that the issue and the project keep to themselves
// (time stamps without their notifications, silent merges, the issue list
// itself); these views name them.
struct IssueInternals : KV_Issue
{
    using KV_Issue::m_area;
    using KV_Issue::m_commentsToLoad;
    using KV_Issue::m_createdOn;
    using KV_Issue::m_customSelectFields;
    using KV_Issue::m_milestone;
    using KV_Issue::m_modifiedOn;
    using KV_Issue::m_priority;
    using KV_Issue::m_status;
    using KV_Issue::m_type;
    using KV_Issue::m_visibility;
};

struct ProjectInternals : KV_Project
{
    using KV_Project::m_areas;
    using KV_Project::m_issueOrderByClientIssueId;
    using KV_Project::m_issues;
    using KV_Project::m_orderedIssueIndices;
};

// Who changed a topic last, and when, as read from its file.
struct ModificationStamp
{
    KV_User* modifier;
    std::uint64_t modifiedOn;
};

ModificationStamp TakeStamp(const KV_Issue* issue) { return {issue->GetModifier(), issue->GetEpochModifiedOn()}; }

void RestoreStamp(KV_Issue* issue, const ModificationStamp& stamp)
{
    issue->SetModifier(stamp.modifier);
    issue->TryOperationAllowed(KV_Operation::IssueSetModifiedDate);
    (issue->*(&IssueInternals::m_modifiedOn)).SetEpoch(stamp.modifiedOn);
}

// Unless the user changed the cell, it takes the index, marked updated.
void MergeUndefined(KV_Value<unsigned>& cell, unsigned index) { cell.Merge(index, false); }

bool CommentsToLoad(KV_Issue* issue) { return issue->*(&IssueInternals::m_commentsToLoad); }

} // namespace

void ControllerXMLTree::ExecutePreParseMergeLogic(KV_Issue*) {}

void ControllerXMLTree::ExecutePostParseCommonLogic(KV_Issue* issue)
{
    const ModificationStamp stamp = TakeStamp(issue);
    const std::uint64_t now = KV_TimeStamp::GetEpochNow();

    if (issue->GetEpochCreatedOn() > now)
        (issue->*(&IssueInternals::m_createdOn)).SetEpoch(now);
    const std::uint64_t modifiedOn = std::min(stamp.modifiedOn, now);

    KV_ProjectManager* manager = issue->GetProjectManager();
    if (issue->IsPublished() && CommentsToLoad(issue) && manager != nullptr && manager->IsOnlineMode() &&
        manager->GetService() != nullptr)
        manager->GetService()->ReloadIssue(issue, false, true);

    const unsigned count = issue->GetNumberOfComments();
    unsigned oldest = 0;
    std::uint64_t oldestTime = 0;
    for (unsigned index = 0; index < count; ++index)
    {
        KV_Comment* comment = issue->GetCommentByIndex(index);
        KV_User* modifier = comment->GetModifier();
        const std::uint64_t commentModifiedOn = comment->GetEpochModifiedOn();
        const std::uint64_t createdOn = comment->GetEpochCreatedOn();
        if (index == 0 || createdOn < oldestTime)
        {
            oldest = index;
            oldestTime = createdOn;
        }
        if (createdOn > now)
            comment->SetEpochCreatedOn(now);
        unsigned position = 0;
        const std::wstring viewPointGuid = comment->GetViewPointGuid();
        if (!viewPointGuid.empty() && !issue->FindViewPoint(viewPointGuid, position))
            comment->RemoveViewPoint();
        comment->SetModifier(modifier);
        comment->SetEpochModifiedOn(std::min(commentModifiedOn, now));
    }

    // BCF 1 links a topic's single viewpoint to no comment: the oldest gets it.
    if (issue->GetBcfVersion() < KV_BcfVersion_2_0 && issue->GetNumberOfViewPoints() != 0 && count != 0)
    {
        KV_Comment* comment = issue->GetCommentByIndex(oldest);
        if (comment->GetViewPointGuid().empty())
        {
            KV_User* modifier = comment->GetModifier();
            const std::uint64_t commentModifiedOn = comment->GetEpochModifiedOn();
            comment->SetViewPoint(issue->GetViewPointByIndex(0));
            comment->SetModifier(modifier);
            comment->SetEpochModifiedOn(commentModifiedOn);
        }
    }

    RestoreStamp(issue, {stamp.modifier, modifiedOn});
    issue->ResetChangedFlag();
    issue->ResetUpdatedFlag();
}

void ControllerXMLTree::ExecutePostParseMergeLogic(KV_Issue* issue)
{
    const ModificationStamp stamp = TakeStamp(issue);
    ExecutePostParseCommonLogic(issue);
    KV_Project* project = issue->GetProject();
    // A file project keeps three statuses; any other (or none) becomes the default.
    if (issue->GetStatus() < 3)
    {
        project->CleanupEnums();
        return;
    }
    issue->SetStatus(project->GetDefaultIssueStatusIndex());
    project->CleanupEnums();
    RestoreStamp(issue, stamp);
    issue->ResetChangedFlag();
    issue->ResetUpdatedFlag();
}

void ControllerXMLTree::ExecutePreParseImportLogic(KV_Issue* issue)
{
    KV_Project* project = issue->GetProject();
    MergeUndefined(issue->*(&IssueInternals::m_status), project->AddIssueStatus(UNDEFINED_VALUE, LABEL_UNDEFINED, true));
    MergeUndefined(issue->*(&IssueInternals::m_type), project->AddIssueType(UNDEFINED_VALUE, LABEL_UNDEFINED, true));
    MergeUndefined(issue->*(&IssueInternals::m_priority),
                   project->AddIssuePriority(UNDEFINED_VALUE, LABEL_UNDEFINED, true));
    MergeUndefined(issue->*(&IssueInternals::m_visibility),
                   project->AddIssueVisibility(UNDEFINED_VALUE, LABEL_UNDEFINED, true));
    MergeUndefined(issue->*(&IssueInternals::m_milestone), project->AddMilestone(UNDEFINED_VALUE, LABEL_UNDEFINED, true));
    MergeUndefined(issue->*(&IssueInternals::m_area), project->AddArea(UNDEFINED_VALUE, LABEL_UNDEFINED, true));

    if (project->GetOperatingMode() == KV_OperatingMode::CsvImport)
    {
        auto& fields = issue->*(&IssueInternals::m_customSelectFields);
        for (KV_FieldId id : {KV_FieldId::CustomSelect1, KV_FieldId::CustomSelect2})
        {
            const auto cell = fields.find(id);
            if (cell != fields.end())
                MergeUndefined(cell->second, project->GetModifiableFieldById(id)->AddOption(LABEL_UNDEFINED, true));
        }
    }

    project->AddProjectionType(UNDEFINED_VALUE, LABEL_UNDEFINED, true);
    project->AddProjectionType(1, L"Orthogonal", true);
    project->AddProjectionType(2, L"Perspective", true);
    project->AddProjectionType(3, L"Drawing", true);
}

void ControllerXMLTree::ExecutePostParseImportLogic(KV_Issue* issue) { ExecutePostParseCommonLogic(issue); }

void ControllerXMLTree::ExecutePostParseMergeLogic(KV_Project* project)
{
    std::vector<KV_Issue*>& issues = project->*(&ProjectInternals::m_issues);

    // An undefined area that no topic uses goes; the topics' indexes above it
    // move down silently, as they were read.
    if (project->GetNumberOfAreas() >= 2)
    {
        for (unsigned area = 0; area < project->GetNumberOfAreas(); ++area)
        {
            if (project->GetAreaValueByIndex(area) != UNDEFINED_VALUE)
                continue;
            if (!project->IsAreaInUse(area))
            {
                try
                {
                    project->RemoveEnumByIndex(project->*(&ProjectInternals::m_areas), area);
                    for (KV_Issue* issue : issues)
                    {
                        const unsigned index = issue->GetArea();
                        if (index != KV_Issue::NO_INDEX && index > area)
                            (issue->*(&IssueInternals::m_area)).Merge(index - 1, true);
                    }
                }
                catch (const KV_Exception&)
                {
                }
            }
            break;
        }
    }

    // Ascending by number, equal numbers in list order, unnumbered ones last.
    std::vector<KV_Issue*> sorted = issues;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const KV_Issue* left, const KV_Issue* right) { return left->GetIndex() < right->GetIndex(); });
    bool renumber = false;
    for (std::size_t position = 1; position < sorted.size(); ++position)
        if (sorted[position]->HasIndex() && sorted[position]->GetIndex() == sorted[position - 1]->GetIndex())
            renumber = true;

    // The list is rebuilt in that order together with its indexes; an issue
    // whose GUID another one has already is dropped.
    issues.clear();
    (project->*(&ProjectInternals::m_orderedIssueIndices)).clear();
    (project->*(&ProjectInternals::m_issueOrderByClientIssueId)).clear();
    for (std::size_t position = 0; position < sorted.size(); ++position)
    {
        try
        {
            project->AddIssue(sorted[position]);
        }
        catch (...)
        {
            // Nothing may get lost: the rest goes back unindexed.
            issues.insert(issues.end(), sorted.begin() + static_cast<std::ptrdiff_t>(position) + 1, sorted.end());
            throw;
        }
    }

    for (KV_Issue* issue : issues)
    {
        if (issue->HasIndex())
            continue;
        // Past the largest number there is none left to give: number all anew.
        if (project->GetMaxIssueIndex() >= KV_Issue::NO_NUMBER - 1)
        {
            renumber = true;
            break;
        }
        const ModificationStamp stamp = TakeStamp(issue);
        issue->SetIndex(project->GetMaxIssueIndex() + 1);
        RestoreStamp(issue, stamp);
    }

    if (renumber)
    {
        std::int64_t number = 0;
        for (KV_Issue* issue : issues)
        {
            const ModificationStamp stamp = TakeStamp(issue);
            issue->ForceSetIndex(++number);
            RestoreStamp(issue, stamp);
        }
        project->SetMaxIssueIndex();
    }

    for (KV_Issue* issue : issues)
        issue->ResetChangedFlag();
}

} // namespace Korvalith_internal
