/*
 * Runs the active project's pending work through static members. Publish sends the marked issues
 * online, and Save writes a BCF file offline. CheckProjectChanged asks the user before the project
 * goes and calls one of them depending on the answer. Model failures arrive as KV_Exception and
 * become alerts. RefreshTelling reports a failed refresh without changing the caller's result.
 * After a failed publish, ScanFailedPublish updates Main's set of problem issues and picks the
 * alert text. Save also updates the shared file location and display name that the save dialog and
 * the caption use.
 */
#include "Project.h"

#include "DialogUtils.h"
#include "DroppedException.h"
#include "KV_Exception.h"
#include "KV_Issue.h"
#include "KV_Message.h"
#include "KV_MessageCode.h"
#include "KV_Project.h"
#include "KV_ProjectManager.h"
#include "Main.h"
#include "TypeConv.h"
#include "ZipHandler.h"

#include <cstdint>

using Korvalith_internal::KV_Exception;
using Korvalith_internal::KV_Issue;
using Korvalith_internal::KV_MessageCode;
using Korvalith_internal::KV_Project;

// Passed to the save-file query as the current file and replaced after each successful save.
IO::Location Project::locCurrentFileName;
// Set together with locCurrentFileName from its last local name.
GS::UniString Project::usProjectFile;

namespace {

// The alert's answer: the number of the button chosen, in the order given.
const short firstButton = 1;
// In CheckProjectChanged the buttons are Yes, Cancel (or empty) and No, so this is Cancel; the No
// answer falls to the default case.
const short secondButton = 2;

// Connection failures get their own alert texts, separate from every other failure.
bool IsConnectionProblem(const KV_Exception& error) { return error.GetErrorCode() == KV_ErrorCode::ConnectionProblem; }

// The text the library gave a failed save (its message is "KV_Exception: <number> (<text>)"); empty when none.
std::wstring SaveFailureText(const KV_Exception& error)
{
    // For example, "KV_Exception: 7 (no access)" has " (" at 15 and size 27, so substr(17, 9)
    // gives "no access"; an empty message yields npos, so back() is never reached.
    const std::wstring message = error.GetErrorMsg();
    const std::size_t open = message.find(L" (");
    if (open == std::wstring::npos || message.back() != L')')
        return std::wstring();
    // The length drops the opening " (" and the closing ")", and the first " (" is used, so
    // brackets inside the text stay part of it.
    return message.substr(open + 2, message.size() - open - 3);
}

// The problems an issue carries of its own (its rights, its values, its mandatory fields), as
// opposed to the connection's or the server's: a failed publish that shows only these is the issues' to fix.
constexpr KV_MessageCode issueLevelCodes[] = {
    Korvalith_internal::MessageIssueModified,
    Korvalith_internal::MessageEditRightRevoked,
    Korvalith_internal::MessageAssignRightRevoked,
    Korvalith_internal::MessageChangeVisibilityNotAllowed,
    Korvalith_internal::MessageIssueTypeUnavailable,
    Korvalith_internal::MessageIssueLabelUnavailable,
    Korvalith_internal::MessageIssueVisibilityUnavailable,
    Korvalith_internal::MessageIssueAreaUnavailable,
    Korvalith_internal::MessageIssueMilestoneUnavailable,
    Korvalith_internal::MessageClosingRightRevoked,
    Korvalith_internal::MessageFavoritesSetUnavailable,
    Korvalith_internal::MessageCustomSelect1Unavailable,
    Korvalith_internal::MessageCustomSelect2Unavailable,
    Korvalith_internal::MessageMandatoryOwnerNotSet,
    Korvalith_internal::MessageMandatoryTypeNotSet,
    Korvalith_internal::MessageMandatoryMilestoneNotSet,
    Korvalith_internal::MessageMandatoryAreaNotSet,
    Korvalith_internal::MessageMandatoryPriorityNotSet,
    Korvalith_internal::MessageMandatoryVisibilityNotSet,
    Korvalith_internal::MessageMandatoryDeadlineNotSet,
    Korvalith_internal::MessageMandatoryCustomSelect1NotSet,
    Korvalith_internal::MessageMandatoryCustomSelect2NotSet,
    Korvalith_internal::MessageMandatoryCustomText1NotSet,
    Korvalith_internal::MessageMandatoryCustomText2NotSet,
    Korvalith_internal::MessageMandatoryLabelsNotSet,
};

// The set as one bit per code.
constexpr std::uint64_t IssueLevelMask()
{
    // Each code sets the bit of its own number, so every code must be below 64; the static_assert
    // below fixes the value, and changing the list breaks the build until the value is updated.
    std::uint64_t mask = 0;
    for (KV_MessageCode code : issueLevelCodes)
        mask |= std::uint64_t{1} << code;
    return mask;
}
// The set the publish has always told issue problems by.
static_assert(IssueLevelMask() == 0xfbf2cdfe10ULL, "the issue-level problems changed");

// A refresh whose failure is told but does not change the caller's result.
void RefreshTelling(KV_Project* project)
{
    try
    {
        // Only KV_Exception is told and swallowed here; any other exception type reaches the
        // caller.
        project->Refresh();
    }
    catch (const KV_Exception& error)
    {
        DialogUtils::AlertText(
            Main::GetText(IsConnectionProblem(error) ? "TEXT_REFRESH_ERROR_CONN" : "TEXT_REFRESH_ERROR"));
    }
}

// The alert key of a project-level publish failure; empty for other codes.
const char* ProjectPublishErrorKey(KV_MessageCode code)
{
    // Only these four codes end a publish with their own alert; any other code goes on to the
    // progress check.
    switch (code)
    {
    case Korvalith_internal::MessageConnectionProblem:
        return "TEXT_PROJECT_PUBLISH_ERROR_CONN";
    case Korvalith_internal::MessageAccessDenied:
        return "TEXT_PROJECT_PUBLISH_ERROR_ACCESS_DENIED";
    case Korvalith_internal::MessageEditRightRevoked:
        return "TEXT_PROJECT_PUBLISH_ERROR_EDIT_RIGHTS_REVOKED";
    case Korvalith_internal::MessageProjectNotActive:
        return "TEXT_PROJECT_PUBLISH_ERROR_INACTIVE";
    default:
        return "";
    }
}

// What the scan of the issues after a failed publish found.
struct PublishScan
{
    // Some issue marked for publishing is deleted; in that case no alert is shown.
    bool deleted = false;
    // An issue's active error was not issue-level, so the failure is shown as a connection
    // problem.
    bool outside = false;
};

// Adds the GUID of each marked, changed issue that has an active error to Main's problem set and
// removes those without one. Unmarked, deleted and unchanged issues keep their entries. The walk
// stops at the first error that is not issue-level, so the issues after it are left as they were.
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

// A linear search over the code list, comparing the int against each enumerator.
bool Project::IsIssueLevelProblem(int code)
{
    for (KV_MessageCode member : issueLevelCodes)
        if (member == code)
            return true;
    return false;
}

bool Project::Publish()
{
    try
    {
        KV_Project* project = Main::GetActiveProject();
        // With nothing marked, the call only refreshes and reloads, and returns true even when the
        // refresh fails.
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
            const char* key = ProjectPublishErrorKey(project->GetActiveError()->GetCode());
            // An empty key means the code is not project-level, so the failed progress decides
            // what happens next.
            if (key[0] != '\0')
            {
                DialogUtils::AlertText(Main::GetText(key));
                // Returns before reloading the issue list.
                return false;
            }
        }
        if (project->GetProgress().errors != 0)
        {
            // A project with no issues gives an empty scan, which leads to the "modified" alert.
            const PublishScan scan = project->GetNumberOfIssues() == 0 ? PublishScan() : ScanFailedPublish(project);
            // A deleted marked issue suppresses the alert, but the list is still reloaded.
            if (!scan.deleted)
                DialogUtils::AlertText(Main::GetText(scan.outside ? "TEXT_PROJECT_PUBLISH_ERROR_CONN"
                                                                  : "TEXT_PROJECT_PUBLISH_ERROR_MODIFIED"));
            Main::LoadIssueList();
            return false;
        }
        // On success every marked issue is unmarked, so the next count of issues to publish starts
        // again from zero.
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
        // Also catches failures from the early refresh path, because RefreshTelling handles only
        // the exceptions raised by the refresh itself.
        DialogUtils::AlertText(
            Main::GetText(IsConnectionProblem(error) ? "TEXT_PROJECT_PUBLISH_ERROR_CONN" : "TEXT_ERROR_PUBLISH"));
        return false;
    }
}

int Project::Save()
{
    try
    {
        GS::UniString path;
        // This is the default; the save-file query may change both the version and the path
        // through its reference arguments.
        Korvalith_internal::KV_BcfVersion version = Korvalith_internal::KV_BcfVersion_2_1;
        // A cancelled query returns NotSaved without any alert.
        if (!ZipHandler::GetBcfFileToSave(path, locCurrentFileName, version))
            return NotSaved;
        KV_Project* project = Main::GetActiveProject();
        // Turned into an exception so that the catch below reports it like any other save failure.
        if (project == nullptr)
            throw KV_Exception();
        const std::wstring wide = TypeConv::UniString2Wstring(path);
        project->Save(wide, version);

        // The writer may have added the extension: the file identity is what it wrote.
        locCurrentFileName = IO::Location(TypeConv::Wstring2UniString(KV_Project::ArchivePath(wide, version)));
        IO::Name name;
        // The display name is the last component of the path that was actually written.
        locCurrentFileName.GetLastLocalName(&name);
        usProjectFile = name.ToString();
        Main::SetDialogCaption();
        Main::UpdateMRUs();
        Main::LoadIssueList();
        return Saved;
    }
    catch (const KV_Exception& error)
    {
        // The library's text names the file and the cause.
        LogDroppedException("Project::Save");
        GS::UniString text = Main::GetText("TEXT_ERROR_SAVING");
        const std::wstring cause = SaveFailureText(error);
        // The library's cause is appended after a blank line only when its message has the
        // bracketed form.
        if (!cause.empty())
            text += GS::UniString("\n\n") + TypeConv::DisplayText(TypeConv::Wstring2UniString(cause), true);
        DialogUtils::AlertText(text);
        return NotSaved;
    }
    catch (...)
    {
        LogDroppedException("Project::Save");
        DialogUtils::AlertText(Main::GetText("TEXT_ERROR_SAVING"));
        return NotSaved;
    }
}

// Returns true when the project may go, either because nothing needs saving or the user says No;
// returns false on Cancel or when the chosen publish or save fails.
bool Project::CheckProjectChanged(bool allowCancel)
{
    try
    {
        Korvalith_internal::KV_ProjectManager* manager = Main::GetProjectManager();
        // With no projects loaded there is nothing to ask about.
        if (manager->GetNumberOfProjects() == 0)
            return true;
        // No active project: nothing to lose.
        KV_Project* project = GetActiveOrNull();
        if (project == nullptr || project->GetNumberOfIssues() == 0 || !HasIssuesToSave(project))
            return true;

        // Online, the question is about publishing and warns about changes that would be lost.
        // Offline, HasIssuesToSave is true for any issue, so the extra check skips the question
        // when nothing has changed.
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
        // Without allowCancel the middle button's text is empty.
        const short answer =
            Main::ShowMessage(GS::UniString(), question, GS::UniString(), Main::TEXT_YES,
                              allowCancel ? Main::TEXT_CANCEL : GS::UniString(), Main::TEXT_NO, DG_INFORMATION);
        switch (answer)
        {
        case firstButton:
            // Yes publishes when online and saves when offline; the project is kept only if that
            // fails.
            return online ? Publish() : Save() == Saved;
        case secondButton:
            return false;
        default:
            // No, or any other answer, lets the changes go.
            return true;
        }
    }
    catch (...)
    {
        // A model that keeps failing must not lock the user in: the user decides whether the changes may go.
        LogDroppedException("Project::CheckProjectChanged");
        DialogUtils::AlertText(Main::GetText1("TEXT_ERROR_INTERNAL", "(PCC)"));
        // Yes to losing the changes is the first button, the only answer that lets the project go.
        return Main::ShowMessage(GS::UniString(), Main::GetText("TEXT_LOSE_UNSAVED_CHANGES"), GS::UniString(),
                                 Main::TEXT_YES, Main::TEXT_NO, GS::UniString(), DG_WARNING)
               == firstButton;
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
        // Only the NotSet code means that no project is selected; every other error is rethrown.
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
        // Offline, any issue at all counts as work to save; online, only issues that are marked
        // and changed count.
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
        // Unknown counts as changed: nothing is lost without asking.
        LogDroppedException("Project::HasIssuesToSave");
        return true;
    }
}

bool Project::HasIssuesWithChanges(KV_Project* project)
{
    try
    {
        // Counts every issue's changes, whether or not it is marked for publishing.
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
        // Unknown counts as changed: nothing is lost without asking.
        LogDroppedException("Project::HasIssuesWithChanges");
        return true;
    }
}

int Project::GetNumberOfIssuesTo_Publish_Save()
{
    int count = 0;
    try
    {
        // No active project: nothing to publish or save.
        KV_Project* project = GetActiveOrNull();
        if (project == nullptr)
            return 0;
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
        LogDroppedException("Project::GetNumberOfIssuesTo_Publish_Save");
    }
    // After an exception this is the partial count reached, for example 3 if the fourth lookup
    // threw.
    return count;
}
