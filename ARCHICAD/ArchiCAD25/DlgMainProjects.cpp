/*
 * Opens projects into the palette and keeps the two recent lists and their pop-ups. A project can
 * be a new offline one, a BCF file, a server project chosen in the connect dialog, or one from a
 * recent list. Project state lives in Main's static current-project record and palette filter
 * fields, and the helpers here copy between those and a CData::ProjectInfo recent entry. Offline
 * opens go through CreateOfflineProject and server opens through LoadProject, each starting with
 * ClearAll and ending with the caption, headers and issue list refreshed. Recent lists are re-read
 * with CData::GetSettings and written back with SaveSettings on each change.
 */
#include "DlgMain.h"

#include "CData.h"
#include "DialogUtils.h"
#include "DlgConnect.h"
#include "DroppedException.h"
#include "FileSystem.h"
#include "HostCalls.h"
#include "KV_Exception.h"
#include "KV_Issue.h"
#include "KV_Project.h"
#include "KV_ProjectManager.h"
#include "Main.h"
#include "TypeConv.h"
#include "ZipHandler.h"

#include <cstdio>
#include <cwchar>

// Opening projects (new, BCF file, server project, recent project), the two
// recent lists and their pop-ups, and the project caption.

using Korvalith_internal::KV_Exception;
using Korvalith_internal::KV_Issue;
using Korvalith_internal::KV_Project;
using Korvalith_internal::KV_ProjectManager;

namespace {

// PutFirst trims the recent project list to this many entries; the recent file list is not trimmed
// here.
const std::size_t projectsMaxRecent = 10;
// Length limit passed to GetShortPathName for each recent file shown in the pop-up.
const short projectsMaxShownPath = 75;
// Image ids SetProjectInfo puts on the online icon item for the offline and online states.
const short projectsOfflineIcon = 32363;
const short projectsOnlineIcon = 32364;
// The recent pop-ups: a heading entry, the recent entries, then a separator and the clear entry.
const short projectsHeadingEntry = 1;
// Pop-up position 2 maps to index 0 of the shown list, position 3 to index 1, and so on.
const short projectsFirstRecentEntry = 2;
// Heading, separator and clear entry; the project pop-up is enabled only when it has more items
// than these.
const short projectsFixedEntries = 3;
// Our hosted service's addresses end so; the pop-up shows them without it.
const char* const projectsServiceSuffix = ".korvalith.com";

std::wstring ProjectsWide(const GS::UniString& text) { return TypeConv::UniString2Wstring(text); }

// Exact, case-sensitive match on GUID and service; user name, filter and token are ignored.
bool SameProject(const CData::ProjectInfo& a, const CData::ProjectInfo& b)
{
    return a.sProjectGuid == b.sProjectGuid && a.sService == b.sService;
}

// Puts item first, drops later entries the same as it, and keeps at most the limit.
template <typename T, typename Same>
void PutFirst(GS::Array<T>& list, const T& item, Same same)
{
    // After inserting, duplicates are scanned from index 1, and the index advances only when
    // nothing was deleted, since a deletion shifts the next entry into its place.
    list.Insert(0, item);
    for (std::size_t index = 1; index < list.GetSize();)
    {
        if (same(list[index], item))
            list.Delete(index);
        else
            ++index;
    }
    // Drops from the end, so with eleven distinct entries after the insert the oldest one is lost.
    while (list.GetSize() > projectsMaxRecent)
        list.Delete(list.GetSize() - 1);
}

// The filter fields of the entry from the current project record, show to approve from the palette filter.
void TakeRecordFilter(CData::ProjectInfo& entry)
{
    entry.bShowActive = Main::piCurrent_bShowActive;
    entry.bShowResolved = Main::piCurrent_bShowResolved;
    entry.bShowClosed = Main::piCurrent_bShowClosed;
    entry.bHideInvisibleForAll = Main::piCurrent_bHideInvisibleForAll;
    // The to-approve flag comes from the palette filter while every other field comes from the
    // current record.
    entry.bShowToApprove = Main::bShowToApprove;
    entry.iAreaIndex = Main::piCurrent_iAreaFilterIndex;
    entry.iMilestoneIndex = Main::piCurrent_iMilestoneFilterIndex;
    entry.iLabelIndex = Main::piCurrent_iLabelFilterIndex;
    entry.iTypeIndex = Main::piCurrent_iTypeFilterIndex;
    entry.iCustom1Index = Main::piCurrent_iCustom1FilterIndex;
    entry.iCustom2Index = Main::piCurrent_iCustom2FilterIndex;
    entry.sAssignedTo = Main::piCurrent_usAssignedToFilterEmail;
    entry.sCreatedBy = Main::piCurrent_usCreatedByFilterEmail;
    entry.iPriorityIndex = Main::piCurrent_iPriorityFilterIndex;
    entry.iFavoritesIndex = Main::piCurrent_iFavoritesFilterIndex;
    entry.iDeadline = Main::piCurrent_iDeadlineFilter;
}

// The current project record describes the entry; its refresh token is left to the connection.
void FillRecordFrom(const CData::ProjectInfo& entry)
{
    Main::piCurrent_usService = entry.sService;
    Main::piCurrent_usUsername = entry.sUserName;
    Main::piCurrent_usProjectName = entry.sProjectName;
    Main::piCurrent_usProjectGuid = entry.sProjectGuid;
    // Cleared so the record never pairs the chosen service with a token from the previously open
    // one.
    Main::piCurrent_usRefreshToken.Clear();
    Main::piCurrent_bShowActive = entry.bShowActive;
    Main::piCurrent_bShowResolved = entry.bShowResolved;
    Main::piCurrent_bShowClosed = entry.bShowClosed;
    Main::piCurrent_bHideInvisibleForAll = entry.bHideInvisibleForAll;
    Main::piCurrent_bShowToApprove = entry.bShowToApprove;
    Main::piCurrent_iAreaFilterIndex = entry.iAreaIndex;
    Main::piCurrent_iMilestoneFilterIndex = entry.iMilestoneIndex;
    Main::piCurrent_iLabelFilterIndex = entry.iLabelIndex;
    Main::piCurrent_iTypeFilterIndex = entry.iTypeIndex;
    Main::piCurrent_iCustom1FilterIndex = entry.iCustom1Index;
    Main::piCurrent_iCustom2FilterIndex = entry.iCustom2Index;
    Main::piCurrent_usAssignedToFilterEmail = entry.sAssignedTo;
    Main::piCurrent_usCreatedByFilterEmail = entry.sCreatedBy;
    Main::piCurrent_iPriorityFilterIndex = entry.iPriorityIndex;
    Main::piCurrent_iFavoritesFilterIndex = entry.iFavoritesIndex;
    Main::piCurrent_iDeadlineFilter = entry.iDeadline;
}

// The palette filter takes the entry's filter fields.
void TakeEntryFilter(const CData::ProjectInfo& entry)
{
    Main::bShowActive = entry.bShowActive;
    Main::bShowResolved = entry.bShowResolved;
    Main::bShowClosed = entry.bShowClosed;
    Main::bHideInvisibleForAll = entry.bHideInvisibleForAll;
    Main::bShowToApprove = entry.bShowToApprove;
    Main::iFilterAreaIndex = entry.iAreaIndex;
    Main::iFilterMilestoneIndex = entry.iMilestoneIndex;
    Main::iFilterLabelIndex = entry.iLabelIndex;
    Main::iFilterTypeIndex = entry.iTypeIndex;
    Main::iFilterCustom1Index = entry.iCustom1Index;
    Main::iFilterCustom2Index = entry.iCustom2Index;
    Main::usFilterAssignedToEmail = entry.sAssignedTo;
    Main::usFilterCreatedByEmail = entry.sCreatedBy;
    Main::iFilterPriorityIndex = entry.iPriorityIndex;
    Main::iFilterFavoriteIndex = entry.iFavoritesIndex;
    Main::iFilterDeadline = entry.iDeadline;
}

// The value filters of the palette back into the entry, after they were checked against the project.
void TakeCheckedFilter(CData::ProjectInfo& entry)
{
    // Only the value filters are copied back; the show flags of the entry stay as they were.
    entry.iAreaIndex = Main::iFilterAreaIndex;
    entry.iMilestoneIndex = Main::iFilterMilestoneIndex;
    entry.iLabelIndex = Main::iFilterLabelIndex;
    entry.iTypeIndex = Main::iFilterTypeIndex;
    entry.iCustom1Index = Main::iFilterCustom1Index;
    entry.iCustom2Index = Main::iFilterCustom2Index;
    entry.sAssignedTo = Main::usFilterAssignedToEmail;
    entry.sCreatedBy = Main::usFilterCreatedByEmail;
    entry.iPriorityIndex = Main::iFilterPriorityIndex;
    entry.iFavoritesIndex = Main::iFilterFavoriteIndex;
    entry.iDeadline = Main::iFilterDeadline;
}

// The count directly followed by the text, as "%u%ls" writes it.
GS::UniString CountedText(unsigned count, const GS::UniString& text)
{
    // The buffer holds the decimal digits of a 32-bit unsigned with room to spare; for 3 and a
    // text starting with a space the result is "3" followed by that text.
    char digits[16];
    std::snprintf(digits, sizeof digits, "%u", count);
    return GS::UniString(digits) + text;
}

std::size_t LastSlash(const GS::UniString& text)
{
    // Scans from the end, so "a/b/c" gives 3; only forward slashes count, and a text without one
    // gives MaxUIndex.
    for (std::size_t index = text.GetLength(); index > 0; --index)
        if (text[index - 1] == u'/')
            return index - 1;
    return GS::UniString::MaxUIndex;
}

void EmptyPopUp(short dialog, short item)
{
    // Deletes from the bottom until the item count reaches zero.
    while (DGPopUpGetItemCount(dialog, item) > 0)
        DGPopUpDeleteItem(dialog, item, DG_POPUP_BOTTOM);
}

void AppendPopUpText(short dialog, short item, const GS::UniString& text)
{
    DGPopUpInsertItem(dialog, item, DG_POPUP_BOTTOM);
    // The new item is the last one, so with 1-based pop-up positions its position equals the item
    // count.
    DGPopUpSetItemText(dialog, item, DGPopUpGetItemCount(dialog, item), text);
}

// The recent projects the pop-up shows, in its order.
std::vector<CData::ProjectInfo> ShownRecentProjects()
{
    std::vector<CData::ProjectInfo> shown;
    // Entries whose service is blank after trimming are skipped; RecentProjectAt uses this same
    // list, so pop-up positions and entries stay aligned.
    for (const CData::ProjectInfo& entry : CData::GetMRUs_Project())
        if (!entry.sService.Trimmed().IsEmpty())
            shown.push_back(entry);
    return shown;
}

} // namespace

void DlgMain::Do_NewProject()
{
    // The current file location is cleared only when the project was created, not when the user
    // declined to drop changes.
    if (!CreateOfflineProject(GS::UniString(), false))
        return;
    Project::locCurrentFileName = IO::Location();
}

bool DlgMain::CreateOfflineProject(GS::UniString path, bool skipPrompt)
{
    // Returns false only when the unsaved-changes prompt is declined; a failure inside the try
    // still returns true after clearing and alerting.
    if (!skipPrompt && !Project::CheckProjectChanged(true))
        return false;
    try
    {
        ClearAll(true);
        Main::bOnlineMode = false;
        Main::ResetFilters(false);

        CData::GetSettings();
        GS::UniString user = CData::GetLoginName_OFFLINE();
        // An empty offline login name falls back to a fixed name, so the user identifier is never
        // empty.
        if (user.IsEmpty())
            user = "MyName";
        strCurrentUserEmail = ProjectsWide(user);
        KV_ProjectManager* manager = Main::GetProjectManager();
        // The offline user has no password: the model keeps only the identifier.
        manager->SetActiveUser(strCurrentUserEmail, std::wstring(), std::wstring(), strCurrentUserEmail,
                               std::wstring());
        Main::GetPublishIssueProblems().clear();

        const unsigned index = manager->CreateFileProject();
        manager->SelectProjectByIndex(index);
        iProjectIndex = static_cast<int>(index);
        Main::CreateUnzipFolder();

        GS::UniString title;
        if (!path.IsEmpty())
        {
            KV_Project* project = Main::GetActiveProject();
            project->Load(ProjectsWide(path));
            unsigned removed = 0;
            // The index advances only when the issue is kept, because removing one shifts the
            // later issues down.
            for (unsigned issue = 0; issue < project->GetNumberOfIssues();)
            {
                KV_Issue* item = project->GetIssueByIndex(issue);
                if (item != nullptr && item->HasActiveError())
                {
                    project->RemoveIssueByIndex(issue);
                    ++removed;
                }
                else
                    ++issue;
            }
            // The singular or plural message is chosen by the count, and the count is written in
            // front of it.
            if (removed > 0)
                DialogUtils::AlertText(CountedText(
                    removed,
                    Main::GetText(removed == 1 ? "TEXT_OPEN_FILE_ISSUE_FAILED" : "TEXT_OPEN_FILE_ISSUES_FAILED")));
            title = TypeConv::Wstring2UniString(project->GetTitle());
        }
        else
            title = Main::GetText("GUI_LBL_OFFLINE_PROJECT");

        Main::GetProjectUsers();
        Project::usProjectFile = title;
        SetProjectInfo();
    }
    catch (...)
    {
        LogDroppedException("CreateOfflineProject");
        ClearAll(true);
        DialogUtils::Alert(path.IsEmpty() ? "TEXT_ERROR_CREATING_OFFLINE_PROJECT" : "TEXT_OPEN_FILE_INVALID");
    }
    // Runs after success and failure alike, so the palette always ends in offline mode with
    // null-project headers and the modified column caption.
    Main::bOnlineMode = false;
    SetFilterInfo();
    EnableDisableControls();
    m_headers.Initialize(nullptr, strCurrentUserEmail, m_shDlgId, DlgMainItems::IssueList);
    ShowSortArrow();
    CaptionActionColumn("GUI_COLUMN_MODIFIED");
    return true;
}

void DlgMain::CaptionActionColumn(const GS::UniString& key)
{
    // A negative position means the action column is hidden and the caption is left alone; header
    // items are 1-based, hence the +1.
    const short position = m_headers.GetVisibleHeaderPosition(IssueColumnHeaders::ColumnAction);
    if (position >= 0)
        DGListSetHeaderItemText(m_shDlgId, DlgMainItems::IssueList, static_cast<short>(position + 1),
                                Main::GetText(key));
}

void DlgMain::Do_OpenBCF(GS::UniString path, bool skipPrompt)
{
    try
    {
        // An empty path asks the user for a file, and the open stops if none is chosen.
        if (path.IsEmpty() && !ZipHandler::GetBcfFileToLoad(path))
            return;
        // The folder part before the last slash is saved as the last used directory: "C:/x/y.bcf"
        // stores "C:/x".
        const std::size_t slash = LastSlash(path);
        if (slash != GS::UniString::MaxUIndex)
        {
            CData::GetSettings();
            CData::SetLastDirectoryUsed(path.GetPrefix(slash));
            CData::SaveSettings();
        }
        if (!CreateOfflineProject(path, skipPrompt))
            return;

        // Without a project (the open failed and was told) this throws and ends here.
        KV_Project* project = Main::GetActiveProject();
        if (project == nullptr)
            return;
        try
        {
            // Every loaded issue is marked for publishing; a failure here is logged and the open
            // still goes on.
            for (unsigned index = 0; index < project->GetNumberOfIssues(); ++index)
                if (KV_Issue* issue = project->GetIssueByIndex(index))
                    issue->IncludeInPublish(true);
        }
        catch (...)
        {
            // Unmarked issues are only left out of the next save's count.
            LogDroppedException("Do_OpenBCF/mark");
        }
        LoadIssueList(false);
        // The file location must be set before UpdateMRUs, which reads it to add the recent entry.
        Project::locCurrentFileName = IO::Location(path);
        UpdateMRUs();
        if (m_bTooManyIssues)
            DialogUtils::Alert("TEXT_TOO_MANY_ISSUES_FOR_LIST");
    }
    catch (...)
    {
        // Failures were told where they happened.
        LogDroppedException("Do_OpenBCF");
    }
}

void DlgMain::OpenFileFromMRU()
{
    try
    {
        CData::GetSettings();
        const GS::Array<GS::UniString> files = CData::GetMRUs();
        const short chosen = DGPopUpGetSelected(m_shDlgId, DlgMainItems::RecentFilesPopup);
        // The last item is the clear entry only when files exist; with no files the pop-up holds
        // just the heading, so this test cannot match it.
        if (!files.IsEmpty() && chosen == DGPopUpGetItemCount(m_shDlgId, DlgMainItems::RecentFilesPopup))
        {
            CData::Clear_MRUs();
            CData::SaveSettings();
            Load_MRUs();
        }
        else if (chosen >= projectsFirstRecentEntry
                 && static_cast<std::size_t>(chosen - projectsFirstRecentEntry) < files.GetSize())
        {
            const GS::UniString path = files[static_cast<std::size_t>(chosen - projectsFirstRecentEntry)].Trimmed();
            // The pop-up is put back on its heading so it acts as a menu rather than showing the
            // chosen file.
            DGPopUpSelectItem(m_shDlgId, DlgMainItems::RecentFilesPopup, projectsHeadingEntry);
            if (!path.IsEmpty())
            {
                // A recent file that no longer exists is reported instead of opened.
                if (IO::fileSystem.Contains(IO::Location(path)))
                    Do_OpenBCF(path, false);
                else
                    DialogUtils::Alert("TEXT_OPEN_FILE_MOVED_OR_DELETED");
            }
        }
    }
    catch (...)
    {
        // The list stays as it is.
        LogDroppedException("OpenFileFromMRU");
    }
    EnableDisableControls();
}

void DlgMain::Do_OpenProject()
{
    DlgConnect connect;
    // A non-negative result is the chosen project's index; otherwise, if no project is loaded yet,
    // a new offline one is created.
    const int index = connect.Show();
    if (index >= 0)
        LoadProject(index);
    else if (iProjectIndex < 0)
        Do_NewProject();
    Load_MRUsProject();
    DGSetFocus(m_shDlgId, DlgMainItems::IssueList);
}

void DlgMain::LoadProject(int index)
{
    // The palette is cleared even when the index is negative; then only the process window is
    // closed.
    ClearAll(false);
    if (index >= 0)
    {
        iProjectIndex = index;
        try
        {
            Main::ApplyProxySettings();
            // With saving to the recent list on, the record is put first; otherwise only an
            // existing entry's filter is refreshed.
            if (Main::bSaveToProjectMRU)
                AddToProjectMRUs();
            else
                UpdateMRUsProjectFilter();

            GS::UniString title = Main::GetText("TEXT_LOADING_ISSUES");
            short phases = 1;
            // A process window with one phase is opened here and closed at the end of the method
            // whether the load succeeded or not.
            ACAPI_Interface(APIIo_InitProcessWindowID, &title, &phases);
            GS::UniString phase = Main::GetText("TEXT_SORTING_ELEMENTS");
            std::int32_t maximum = 1;
            ACAPI_Interface(APIIo_SetProcessValueID, &phase, &maximum);

            Main::GetPublishIssueProblems().clear();
            KV_ProjectManager* manager = Main::GetProjectManager();
            manager->SelectProjectByIndex(static_cast<unsigned>(index));
            Main::bOnlineMode = true;
            CData::GetSettings();
            strCurrentUserEmail = ProjectsWide(CData::GetLoginName());

            // The project at the index supplies the headers, the title and the view-only check.
            KV_Project* listed = manager->GetProjectByIndex(static_cast<unsigned>(index));
            m_headers.Initialize(listed, strCurrentUserEmail, m_shDlgId, DlgMainItems::IssueList);
            ShowSortArrow();

            Main::GetProjectUsers();
            LoadIssueList(false);
            if (m_bTooManyIssues)
                DialogUtils::Alert("TEXT_TOO_MANY_ISSUES_FOR_LIST");
            Project::usProjectFile = TypeConv::Wstring2UniString(listed->GetTitle());
            SetProjectInfo();
            // The connect dialog's view-only mark; rights of the loaded project do not make it read-only.
            if (DlgConnect::IsViewOnly(*listed))
                DialogUtils::Alert("TEXT_PROJECT_IS_READONLY");
            CaptionActionColumn("GUI_COLUMN_ACTION");
        }
        catch (...)
        {
            LogDroppedException("LoadProject");
            ClearAll(true);
            DialogUtils::Alert("TEXT_ERROR_OPENING_ONLINE_PROJECT");
        }
    }
    CloseProcessWindow();
}

void DlgMain::OpenProjectFromMRU()
{
    CData::GetSettings();
    const short chosen = DGPopUpGetSelected(m_shDlgId, DlgMainItems::RecentProjectsPopup);
    CData::ProjectInfo entry;
    // The project pop-up always ends with the clear entry, so the last position always means
    // clear.
    if (chosen == DGPopUpGetItemCount(m_shDlgId, DlgMainItems::RecentProjectsPopup))
    {
        CData::Clear_MRUsProject();
        CData::SaveSettings();
        Load_MRUsProject();
    }
    else if (RecentProjectAt(chosen, entry) && !entry.sService.IsEmpty() && !entry.sProjectName.IsEmpty()
             && !entry.sProjectGuid.IsEmpty() && Project::CheckProjectChanged(true))
    {
        // An unchanged copy of the chosen entry, used afterwards to find and move its stored entry
        // to the front.
        const CData::ProjectInfo stored = entry;
        ClearAll(true);
        Main::ResetFilters(true);
        // The record describes the chosen entry, so a refresh token is only ever stored with its own service.
        FillRecordFrom(entry);
        // The result is -1 when the project is not on the server, -2 when the connection failed
        // (already reported), or the project's index.
        const int index = TryToConnectToMRU(entry);
        if (index == -1)
            DialogUtils::AlertText(
                Main::GetText2("ERROR_TEXT_COULD_NOT_OPEN_PROJECT", entry.sProjectName, entry.sService));
        else if (index >= 0)
        {
            CData::SetLoginName(entry.sUserName);
            CData::SetService(entry.sService);
            TakeEntryFilter(entry);
            // When the project no longer offers some filter values, the corrected filter is
            // written back to every stored entry of the same project.
            if (!FiltersValid(index))
            {
                // What the project no longer offers was reset: the stored entry keeps the corrected filter.
                TakeCheckedFilter(entry);
                Main::UpdateCurrentProjectInfo();
                GS::Array<CData::ProjectInfo> projects = CData::GetMRUs_Project();
                for (CData::ProjectInfo& recent : projects)
                    if (SameProject(recent, entry))
                        recent = entry;
                CData::SetMRUs_Project(projects);
                CData::SaveSettings();
            }
            entry.sRefreshToken = TypeConv::Wstring2UniString(Main::GetProjectManager()->GetRefreshToken());
            // The assignee filter counts as "assigned to me" only when it is set and equals the
            // connected user.
            const bool assignedToMe = !entry.sAssignedTo.IsEmpty()
                                      && ProjectsWide(entry.sAssignedTo) == Main::GetProjectManager()->GetActiveUser();
            Main::SetIssueSelectionFilter(assignedToMe, entry.bShowActive, entry.bShowResolved, entry.bShowClosed,
                                          entry.bShowToApprove);
            CData::SaveSettings();
            // Favorites indexes -1 to 2 select the pop-up items RedSet-1 to RedSet+2; any other
            // value leaves the pop-up as it is.
            if (entry.iFavoritesIndex >= -1 && entry.iFavoritesIndex <= 2)
                DGPopUpSelectItem(m_shDlgId, DlgMainItems::FavoritesFilterPopup,
                                  static_cast<short>(entry.iFavoritesIndex + DlgMainFavoritesFilter::RedSet));
            LoadProject(index);
            // The current GUID, service and token are set after LoadProject has run.
            Main::m_sCurrentProjectGuid = entry.sProjectGuid;
            Main::m_sCurrentSpace = entry.sService;
            Main::m_sCurrentRefreshToken = entry.sRefreshToken;
            // Moves the project's stored entry to the front of the list, then the pop-up is
            // rebuilt.
            UpdateMRUsProject(stored);
            Load_MRUsProject();
        }
    }
    // The pop-up returns to its heading after every choice, including clear and failed opens.
    DGPopUpSelectItem(m_shDlgId, DlgMainItems::RecentProjectsPopup, projectsHeadingEntry);
}

int DlgMain::TryToConnectToMRU(CData::ProjectInfo entry)
{
    KV_ProjectManager* manager = Main::GetProjectManager();
    // The manager's previous projects are discarded before connecting, so indexes refer only to
    // this connection.
    manager->Discard();
    try
    {
        Main::ApplyProxySettings();
        manager->Connect(ProjectsWide(entry.sService.ToLowerCase()), ProjectsWide(entry.sRefreshToken), false);
        int result = -1;
        const std::wstring guid = ProjectsWide(entry.sProjectGuid);
        // Linear search by GUID; the first match wins and -1 remains when there is none.
        for (unsigned index = 0; index < manager->GetNumberOfProjects(); ++index)
            if (manager->GetProjectByIndex(index)->GetId() == guid)
            {
                result = static_cast<int>(index);
                break;
            }
        // The connection's refresh token goes into the current record, so a later AddToProjectMRUs
        // can store it.
        Main::piCurrent_usRefreshToken = TypeConv::Wstring2UniString(manager->GetRefreshToken());
        return result;
    }
    catch (const KV_Exception& error)
    {
        const GS::UniString text =
            DlgConnect::ConnectionFailureText(static_cast<int>(error.GetErrorCode()), entry.sService);
        if (!text.IsEmpty())
            DialogUtils::AlertText(text);
        return -2;
    }
}

bool DlgMain::RecentProjectAt(short position, CData::ProjectInfo& entry) const
{
    const std::vector<CData::ProjectInfo> shown = ShownRecentProjects();
    // Position 2 gives shown[0]; the heading, the separator, the clear entry or anything past the
    // list gives false and leaves the entry untouched.
    if (position < projectsFirstRecentEntry
        || static_cast<std::size_t>(position - projectsFirstRecentEntry) >= shown.size())
        return false;
    entry = shown[static_cast<std::size_t>(position - projectsFirstRecentEntry)];
    return true;
}

void DlgMain::Load_MRUs()
{
    CData::GetSettings();
    const GS::Array<GS::UniString> files = CData::GetMRUs();
    const short popup = DlgMainItems::RecentFilesPopup;
    EmptyPopUp(m_shDlgId, popup);
    AppendPopUpText(m_shDlgId, popup, Main::GetText("GUI_OPEN_BCF_FILE_MRU"));
    // Each file is shown indented by a space and shortened to the path limit, in stored order.
    for (const GS::UniString& file : files)
        AppendPopUpText(m_shDlgId, popup, GS::UniString(" ") + GetShortPathName(file, projectsMaxShownPath));
    // Separator and clear entry are added only for a non-empty list, which OpenFileFromMRU's clear
    // test relies on.
    if (!files.IsEmpty())
    {
        DGPopUpInsertSeparator(m_shDlgId, popup, DG_POPUP_BOTTOM);
        AppendPopUpText(m_shDlgId, popup, Main::GetText("GUI_CLEAR_MENU"));
    }
    DGPopUpSelectItem(m_shDlgId, popup, projectsHeadingEntry);
    // Enabled only when something follows the heading.
    EnableDisableControl(popup, DGPopUpGetItemCount(m_shDlgId, popup) > projectsHeadingEntry);
}

void DlgMain::Load_MRUsProject()
{
    CData::GetSettings();
    const short popup = DlgMainItems::RecentProjectsPopup;
    EmptyPopUp(m_shDlgId, popup);
    AppendPopUpText(m_shDlgId, popup, Main::GetText("GUI_SELECT_TO_JOIN"));
    for (const CData::ProjectInfo& entry : ShownRecentProjects())
    {
        // Shown as " service - name", with the service trimmed, lowercased and stripped of the
        // hosted suffix.
        GS::UniString service = entry.sService.Trimmed().ToLowerCase();
        ShortService(service);
        AppendPopUpText(m_shDlgId, popup, GS::UniString(" ") + service + " - " + entry.sProjectName);
    }
    DGPopUpInsertSeparator(m_shDlgId, popup, DG_POPUP_BOTTOM);
    AppendPopUpText(m_shDlgId, popup, Main::GetText("GUI_CLEAR_MENU"));
    DGPopUpSelectItem(m_shDlgId, popup, projectsHeadingEntry);
    EnableDisableControl(popup, DGPopUpGetItemCount(m_shDlgId, popup) > projectsFixedEntries);
}

void DlgMain::UpdateMRUs()
{
    CData::GetSettings();
    GS::UniString path;
    Project::locCurrentFileName.ToPath(&path);
    // Nothing is recorded when no file is open or its location has no path.
    if (Project::locCurrentFileName.IsEmpty() || path.IsEmpty())
        return;
    // The list keeps the first entry of a file: the new one, in its kept form.
    GS::Array<GS::UniString> files = CData::GetMRUs();
    // Inserted at the front in the form CData::RecentFilePath gives it; this method does not trim
    // the list.
    files.Insert(0, CData::RecentFilePath(path));
    CData::SetMRUs(files);
    CData::SaveSettings();
    Load_MRUs();
}

void DlgMain::AddToProjectMRUs()
{
    // Does nothing unless saving to the recent project list is switched on.
    if (!Main::bSaveToProjectMRU)
        return;
    CData::GetSettings();
    CData::ProjectInfo entry;
    entry.sService = Main::piCurrent_usService.ToLowerCase();
    entry.sUserName = Main::piCurrent_usUsername;
    entry.sProjectName = Main::piCurrent_usProjectName;
    entry.sProjectGuid = Main::piCurrent_usProjectGuid;
    entry.sRefreshToken = Main::piCurrent_usRefreshToken;
    TakeRecordFilter(entry);
    // The token is kept only when the list already holds a token for the same service; otherwise
    // the entry is stored without one.
    if (GetRefreshTokenFromProjectMRUs(entry.sService).IsEmpty())
        entry.sRefreshToken.Clear();
    GS::Array<CData::ProjectInfo> projects = CData::GetMRUs_Project();
    PutFirst(projects, entry, SameProject);
    CData::SetMRUs_Project(projects);
    CData::SaveSettings();
}

void DlgMain::UpdateMRUsProjectFilter()
{
    CData::GetSettings();
    GS::Array<CData::ProjectInfo> projects = CData::GetMRUs_Project();
    CData::ProjectInfo record;
    record.sProjectGuid = Main::piCurrent_usProjectGuid;
    record.sService = Main::piCurrent_usService;
    bool moved = false;
    // Matching entries get the current filter and move to the front; the list is saved only when
    // something matched.
    for (std::size_t index = 0; index < projects.GetSize(); ++index)
        if (SameProject(projects[index], record))
        {
            CData::ProjectInfo entry = projects[index];
            TakeRecordFilter(entry);
            projects.Delete(index);
            projects.Insert(0, entry);
            moved = true;
        }
    if (!moved)
        return;
    CData::SetMRUs_Project(projects);
    CData::SaveSettings();
}

void DlgMain::UpdateMRUsProject(const CData::ProjectInfo& chosen)
{
    CData::GetSettings();
    GS::Array<CData::ProjectInfo> projects = CData::GetMRUs_Project();
    // By GUID and service: the list may have changed since the entry was chosen.
    CData::ProjectInfo entry = chosen;
    // The stored entry, with any corrected filter, wins over the copy taken when the entry was
    // chosen; the chosen copy is used only if none matches.
    for (const CData::ProjectInfo& stored : projects)
        if (SameProject(stored, chosen))
        {
            entry = stored;
            break;
        }
    PutFirst(projects, entry, SameProject);
    CData::SetMRUs_Project(projects);
    CData::SaveSettings();
}

GS::UniString DlgMain::GetRefreshTokenFromProjectMRUs(const GS::UniString& service)
{
    CData::GetSettings();
    // The first entry, in list order, with exactly this service and a non-empty token supplies it;
    // otherwise an empty text is returned.
    for (const CData::ProjectInfo& entry : CData::GetMRUs_Project())
        if (entry.sService == service && !entry.sRefreshToken.IsEmpty())
            return entry.sRefreshToken;
    return GS::UniString();
}

void DlgMain::SetProjectInfo()
{
    GS::UniString caption = Project::usProjectFile;
    // Offline, a non-empty title is replaced by the offline label; online the title is shown as it
    // is, and an empty caption stays empty.
    if (!Main::bOnlineMode && !caption.IsEmpty())
        caption = Main::GetText("GUI_OFFLINE");
    DGSetItemText(m_shDlgId, DlgMainItems::ProjectNameText, caption);
    DGSetItemImage(m_shDlgId, DlgMainItems::OnlineIcon, Main::bOnlineMode ? projectsOnlineIcon : projectsOfflineIcon);
}

void DlgMain::ShortService(GS::UniString& service)
{
    const GS::UniString suffix(projectsServiceSuffix);
    // A service that is only the suffix is left as it is, so the shown name is never empty.
    if (service.GetLength() > suffix.GetLength() && service.EndsWith(suffix))
        service.DeleteLast(suffix.GetLength());
}

GS::UniString DlgMain::GetShortPathName(GS::UniString path, short maximum)
{
    try
    {
        // The path is returned unchanged when it is empty, already shorter than the limit, or has
        // no slash.
        const std::size_t limit = maximum > 0 ? static_cast<std::size_t>(maximum) : 0;
        const std::size_t last = LastSlash(path);
        if (path.IsEmpty() || path.GetLength() < limit || last == GS::UniString::MaxUIndex)
            return path;
        const GS::UniString tail = path.GetSubstring(last, path.GetLength() - last);
        // The head ends at the first slash from index 2 on: for "C:/a/b/file.bcf" it is "C:/", the
        // tail "/file.bcf", giving "C:/.../file.bcf".
        const std::size_t firstEnd = path.GetLength() > 2 ? path.FindFirst(u'/', 2) : GS::UniString::MaxUIndex;
        GS::UniString head = firstEnd == GS::UniString::MaxUIndex ? GS::UniString() : path.GetPrefix(firstEnd + 1);
        GS::UniString candidate = head + "..." + tail;
        // While under the limit the head grows one folder at a time, and the last candidate that
        // still fit is returned.
        if (candidate.GetLength() < limit)
        {
            GS::UniString result;
            while (candidate.GetLength() < limit)
            {
                result = candidate;
                const std::size_t next = path.FindFirst(u'/', head.GetLength());
                if (next == GS::UniString::MaxUIndex)
                    break;
                head = path.GetPrefix(next + 1);
                candidate = head + "..." + tail;
            }
            return result;
        }
        // If even the shortest candidate is too long, it is cut to limit - 3 and "..." is added:
        // limit 10 turns "C:/.../file.bcf" into "C:/.../...".
        if (limit < 3)
            return path;
        return candidate.GetPrefix(limit - 3) + "...";
    }
    catch (...)
    {
        // A path that cannot be shortened is shown whole.
        return path;
    }
}
