#include "Project.h"

#include "DialogUtils.h"
#include "KV_Exception.h"
#include "KV_Issue.h"
#include "KV_Message.h"
#include "KV_Project.h"
#include "KV_ProjectManager.h"
#include "Main.h"
#include "TypeConv.h"
#include "ZipHandler.h"

#include <cstdint>

using Korvalith_internal::KV_Exception;
using Korvalith_internal::KV_Issue;
using Korvalith_internal::KV_Project;

IO::Location Project::locCurrentFileName;
GS::UniString Project::usProjectFile;

namespace {

int ErrorCodeOf(const KV_Exception& error) { return static_cast<int>(error.GetErrorCode()); }

// A refresh whose failure is told but does not change the caller's result.
void RefreshTelling(KV_Project* project)
{
    try
    {
        project->Refresh();
    }
    catch (const KV_Exception& error)
    {
        DialogUtils::AlertText(
            Main::GetText(ErrorCodeOf(error) == 2 ? "TEXT_REFRESH_ERROR_CONN" : "TEXT_REFRESH_ERROR"));
    }
}

// The alert key of a project-level publish failure; empty for other codes.
const char* ProjectPublishErrorKey(int code)
{
    switch (code)
    {
    case 2:
        return "TEXT_PROJECT_PUBLISH_ERROR_CONN";
    case 8:
        return "TEXT_PROJECT_PUBLISH_ERROR_ACCESS_DENIED";
    case 9:
        return "TEXT_PROJECT_PUBLISH_ERROR_EDIT_RIGHTS_REVOKED";
    case 17:
        return "TEXT_PROJECT_PUBLISH_ERROR_INACTIVE";
    default:
        return "";
    }
}

// What the scan of the issues after a failed publish found.
struct PublishScan
{
    bool deleted = false;
    bool outside = false;
};

PublishScan ScanFailedPublish(KV_Project* project)
{
    PublishScan scan;
    auto& problems = Main::GetPublishIssueProblems();
    const unsigned count = project->GetNumberOfIssues();
    for (unsigned index = 0; index < count; ++index)
    {
        KV_Issue* issue = project->GetIssueByIndex(index);
        if (issue == nullptr || !issue->IsIncludedInPublish())
            continue;
        if (issue->IsDeleted())
        {
            scan.deleted = true;
            continue;
        }
        if (!issue->HasChanges())
            continue;
        if (issue->HasActiveError())
        {
            problems.insert(issue->GetGuid());
            if (!Project::IsIssueLevelProblem(static_cast<int>(issue->GetActiveError()->GetCode())))
            {
                scan.outside = true;
                return scan;
            }
        }
        else
            problems.erase(issue->GetGuid());
    }
    return scan;
}

} // namespace

bool Project::IsIssueLevelProblem(int code)
{
    const std::uint64_t issueLevelCodes = 0xfbf2cdfe10ULL;
    return code >= 0 && code < 40 && ((issueLevelCodes >> code) & 1U) != 0;
}

bool Project::Publish()
{
    try
    {
        KV_Project* project = Main::GetActiveProject();
        if (GetNumberOfIssuesTo_Publish_Save() < 1)
        {
            RefreshTelling(project);
            Main::LoadIssueList();
            return true;
        }
        project->Publish();
        Main::GetProjectUsers();

        if (project->HasActiveError())
        {
            const char* key = ProjectPublishErrorKey(static_cast<int>(project->GetActiveError()->GetCode()));
            if (key[0] != '\0')
            {
                DialogUtils::AlertText(Main::GetText(key));
                return false;
            }
        }
        if (project->GetProgress().errors != 0)
        {
            const PublishScan scan = project->GetNumberOfIssues() == 0 ? PublishScan() : ScanFailedPublish(project);
            if (!scan.deleted)
                DialogUtils::AlertText(Main::GetText(scan.outside ? "TEXT_PROJECT_PUBLISH_ERROR_CONN"
                                                                  : "TEXT_PROJECT_PUBLISH_ERROR_MODIFIED"));
            Main::LoadIssueList();
            return false;
        }
        const unsigned count = project->GetNumberOfIssues();
        for (unsigned index = 0; index < count; ++index)
        {
            KV_Issue* issue = project->GetIssueByIndex(index);
            if (issue != nullptr && issue->IsIncludedInPublish())
                issue->IncludeInPublish(false);
        }
        RefreshTelling(project);
        Main::LoadIssueList();
        return true;
    }
    catch (const KV_Exception& error)
    {
        DialogUtils::AlertText(
            Main::GetText(ErrorCodeOf(error) == 2 ? "TEXT_PROJECT_PUBLISH_ERROR_CONN" : "TEXT_ERROR_PUBLISH"));
        return false;
    }
}

int Project::Save()
{
    try
    {
        GS::UniString path;
        Korvalith_internal::KV_BcfVersion version = Korvalith_internal::KV_BcfVersion_2_1;
        if (!ZipHandler::GetBcfFileToSave(path, locCurrentFileName, version))
            return 1;
        KV_Project* project = Main::GetActiveProject();
        if (project == nullptr)
            throw KV_Exception();
        const std::wstring wide = TypeConv::UniString2Wstring(path);
        project->Save(wide, version);

        // The writer may have added the extension: the file identity is what it wrote.
        locCurrentFileName = IO::Location(TypeConv::Wstring2UniString(KV_Project::ArchivePath(wide, version)));
        IO::Name name;
        locCurrentFileName.GetLastLocalName(&name);
        usProjectFile = name.ToString();
        Main::SetDialogCaption();
        Main::UpdateMRUs();
        Main::LoadIssueList();
        return 0;
    }
    catch (...)
    {
        DialogUtils::AlertText(Main::GetText("TEXT_ERROR_SAVING"));
        return 1;
    }
}

bool Project::CheckProjectChanged(bool allowCancel)
{
    try
    {
        Korvalith_internal::KV_ProjectManager* manager = Main::GetProjectManager();
        if (manager->GetNumberOfProjects() == 0)
            return true;
        // No active project: nothing to lose.
        KV_Project* project = GetActiveOrNull();
        if (project == nullptr || project->GetNumberOfIssues() == 0 || !HasIssuesToSave(project))
            return true;

        const bool online = manager->IsOnlineMode();
        GS::UniString question;
        if (online)
        {
            question = Main::GetText("TEXT_SAVE_CHANGES_ONLINE");
            if (HasIssuesWithChanges(project))
                question += GS::UniString("\n\n") + Main::GetText("TEXT_SAVE_CHANGES_LOST");
        }
        else
        {
            if (!HasIssuesWithChanges(project))
                return true;
            question = Main::GetText("TEXT_SAVE_CHANGES_OFFLINE");
        }
        const short answer = Main::ShowMessage(GS::UniString(), question, GS::UniString(), Main::TEXT_YES,
                                               allowCancel ? Main::TEXT_CANCEL : GS::UniString(), Main::TEXT_NO, -3);
        switch (answer)
        {
        case 1:
            return online ? Publish() : Save() == 0;
        case 2:
            return false;
        default:
            return true;
        }
    }
    catch (...)
    {
        // A model that keeps failing must not lock the user in: the user decides whether the changes may go.
        DialogUtils::AlertText(Main::GetText1("TEXT_ERROR_INTERNAL", "(PCC)"));
        return Main::ShowMessage(GS::UniString(), Main::GetText("TEXT_LOSE_UNSAVED_CHANGES"), GS::UniString(),
                                 Main::TEXT_YES, Main::TEXT_NO, GS::UniString(), DG_WARNING)
               == 1;
    }
}

KV_Project* Project::GetActiveOrNull()
{
    try
    {
        return Main::GetActiveProject();
    }
    catch (const KV_Exception& error)
    {
        if (error.GetErrorCode() != KV_ErrorCode::NotSet)
            throw;
        return nullptr;
    }
}

bool Project::HasIssuesToSave(KV_Project* project)
{
    try
    {
        const unsigned count = project->GetNumberOfIssues();
        if (!Main::GetProjectManager()->IsOnlineMode() && count > 0)
            return true;
        for (unsigned index = 0; index < count; ++index)
        {
            KV_Issue* issue = project->GetIssueByIndex(index);
            if (issue != nullptr && issue->IsIncludedInPublish() && issue->HasChanges())
                return true;
        }
        return false;
    }
    catch (...)
    {
        return true;
    }
}

bool Project::HasIssuesWithChanges(KV_Project* project)
{
    try
    {
        const unsigned count = project->GetNumberOfIssues();
        for (unsigned index = 0; index < count; ++index)
        {
            KV_Issue* issue = project->GetIssueByIndex(index);
            if (issue != nullptr && issue->HasChanges())
                return true;
        }
        return false;
    }
    catch (...)
    {
        return true;
    }
}

int Project::GetNumberOfIssuesTo_Publish_Save()
{
    int count = 0;
    try
    {
        KV_Project* project = Main::GetActiveProject();
        const unsigned issues = project->GetNumberOfIssues();
        for (unsigned index = 0; index < issues; ++index)
        {
            KV_Issue* issue = project->GetIssueByIndex(index);
            if (issue != nullptr && issue->IsIncludedInPublish())
                ++count;
        }
    }
    catch (...)
    {
        // The count so far.
    }
    return count;
}
