#include "DlgMain.h"

#include "KV_Field.h"
#include "KV_Project.h"
#include "KV_ProjectManager.h"
#include "Main.h"
#include "TypeConv.h"

#include <algorithm>

// Operations of the palette's later features that the frame already calls.
// They do nothing yet; each body moves to its feature's source when it arrives.

using Korvalith_internal::KV_Comment;
using Korvalith_internal::KV_Issue;
using Korvalith_internal::KV_ViewPoint;

GS::UniString Project::usProjectFile;

bool Project::Publish() { return true; }
int Project::Save() { return 1; }
bool Project::CheckProjectChanged(bool) { return true; }

void DlgMain::GetIssueIndex()
{
    const short row = DGListGetSelected(m_shDlgId, DlgMainItems::IssueList, 0);
    iIssueIndex = row > 0 ? static_cast<int>(DGListGetItemUserData(m_shDlgId, DlgMainItems::IssueList, row)) : -1;
}

bool DlgMain::GetCurrentIssue()
{
    GetIssueIndex();
    m_pCurrentIssue = nullptr;
    if (iIssueIndex < 0)
        return false;
    Korvalith_internal::KV_IProject* project = Main::GetProjectManager()->GetActiveProject();
    if (static_cast<unsigned>(iIssueIndex) >= project->GetNumberOfIssues())
        return false;
    m_pCurrentIssue = project->GetIssueByIndex(static_cast<unsigned>(iIssueIndex));
    return true;
}

bool DlgMain::GetCurrentComment()
{
    m_pCurrentComment = nullptr;
    return false;
}

void DlgMain::UpdateIssueInfo() {}
void DlgMain::UpdateSelectedIssue() {}
void DlgMain::GetCommentIndex() {}
void DlgMain::LoadComment() {}
void DlgMain::ClearLists()
{
    DGListViewDeleteItem(m_shDlgId, DlgMainItems::SnapshotView, 0);
    Main::sLastPictureLoaded = GS::UniString();
    for (const short list : {DlgMainItems::IssueList, DlgMainItems::CommentList, DlgMainItems::SummaryList})
        DGListDeleteItem(m_shDlgId, list, 0);
    std::fill(std::begin(m_shSummaryRows), std::end(m_shSummaryRows), static_cast<short>(-1));
}

void DlgMain::ClearMiddleSectionFields()
{
    DGSetItemText(m_shDlgId, DlgMainItems::IssueTitleText, Main::GetText("GUI_LBL_NO_ISSUE_SELECTED"));
    DGSetItemText(m_shDlgId, DlgMainItems::StatusText, GS::UniString());
    DGSetItemText(m_shDlgId, DlgMainItems::DescriptionText, GS::UniString());
}

void DlgMain::AddPropertyRowToSummaryList(short& rowCount, GS::UniString text, short& slot, bool translate)
{
    DGListInsertItem(m_shDlgId, DlgMainItems::SummaryList, DG_LIST_BOTTOM);
    DGListSetTabItemText(m_shDlgId, DlgMainItems::SummaryList, DG_LIST_BOTTOM, 1,
                         translate ? Main::GetText(text) : text);
    slot = ++rowCount;
}

void DlgMain::AddCustomPropertyRowToSummaryList(short& rowCount, GS::UniString key, Korvalith_internal::KV_Project* project,
                                                Korvalith_internal::KV_FieldId fieldId, short& slot)
{
    GS::UniString label;
    try
    {
        if (const Korvalith_internal::KV_Field* field = project->GetFieldById(fieldId))
            label = TypeConv::Wstring2UniString(field->GetLabel());
    }
    catch (...)
    {
        // A missing field shows the key's text.
    }
    if (label.IsEmpty())
        label = Main::GetText(key);
    AddPropertyRowToSummaryList(rowCount, label, slot, false);
}

void DlgMain::SetTabDataCommentList() {}
void DlgMain::SetTabDataSummaryList() {}

void DlgMain::Do_NewProject() {}
void DlgMain::Do_OpenBCF(GS::UniString, bool) {}
void DlgMain::Do_OpenProject() {}
void DlgMain::OpenProjectFromMRU() {}
void DlgMain::OpenFileFromMRU() {}
void DlgMain::Load_MRUs() {}
void DlgMain::Load_MRUsProject() {}
void DlgMain::UpdateMRUs() {}
void DlgMain::SetProjectInfo() {}
void DlgMain::ShortService(GS::UniString&) {}

void DlgMain::Do_AddIssue() {}
void DlgMain::ChangeIssue() {}
void DlgMain::DeleteCurrentIssue() {}
void DlgMain::Do_AddComment() {}
void DlgMain::ChangeComment() {}
void DlgMain::DeleteCurrentComment() {}
void DlgMain::SetIssueStatus(unsigned) {}
void DlgMain::SendQuickCommendText() {}
void DlgMain::SetQuickCommentViewpoint(bool) {}
void DlgMain::ChangeQuickAssignee() {}

void DlgMain::Do_ZoomTo() {}
void DlgMain::ZoomTo(KV_ViewPoint*) {}
void DlgMain::ZoomToCurrentViewpoint() {}

void DlgMain::ToggleFavoritesSet(int) {}
bool DlgMain::GetSetResetFavoritesText(int, GS::UniString&) { return false; }
void DlgMain::SetCurrentFavoritesFilter(int) {}
void DlgMain::SetFilterInfo() {}
void DlgMain::ApplyIssueFilter(bool, bool, bool, bool, bool, int, int, int, int, int, int, GS::UniString, GS::UniString,
                               int, int)
{
}
void DlgMain::RunIssueFilterDialog() {}
void DlgMain::RunNewVersionDialog() {}
void DlgMain::RunViewpointInfoDialog(KV_ViewPoint*) {}
bool DlgMain::AskComponentRetrieveQuestion(KV_ViewPoint*) { return false; }
GS::UniString DlgMain::GetZoomMessageText() const { return GS::UniString(); }
