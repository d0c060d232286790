#include "DlgMain.h"

#include "KV_Field.h"
#include "KV_Project.h"
#include "KV_ProjectManager.h"
#include "Main.h"
#include "TypeConv.h"

#include <algorithm>

// Plain bodies of the selected-issue, filter-summary and enable-rule operations
// that the issue list calls; their own changes replace this file.

using namespace Korvalith_internal;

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
    KV_IProject* project = Main::GetProjectManager()->GetActiveProject();
    if (static_cast<unsigned>(iIssueIndex) >= project->GetNumberOfIssues())
        return false;
    m_pCurrentIssue = project->GetIssueByIndex(static_cast<unsigned>(iIssueIndex));
    return true;
}

void DlgMain::UpdateSelectedIssue() {}

void DlgMain::SetFilterInfo() {}

void DlgMain::EnableDisableControls() {}

void DlgMain::AddPropertyRowToSummaryList(short& rowCount, GS::UniString text, short& slot, bool translate)
{
    DGListInsertItem(m_shDlgId, DlgMainItems::SummaryList, DG_LIST_BOTTOM);
    DGListSetTabItemText(m_shDlgId, DlgMainItems::SummaryList, DG_LIST_BOTTOM, 1,
                         translate ? Main::GetText(text) : text);
    slot = ++rowCount;
}

void DlgMain::AddCustomPropertyRowToSummaryList(short& rowCount, GS::UniString key, KV_Project* project,
                                                KV_FieldId fieldId, short& slot)
{
    GS::UniString label;
    try
    {
        if (const KV_Field* field = project->GetFieldById(fieldId))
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
