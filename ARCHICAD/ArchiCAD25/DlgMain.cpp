#include "DlgMain.h"

// Placeholder frame: construction, showing and initialisation only; the frame
// is filled in by its own change.

DlgMain* dlgMain = nullptr;
int iIssueIndex = -1;
int iCommentIndex = -1;
int iProjectIndex = -1;
int iCheckedForUpdates = 0;
bool bDialogMinimumState = false;
short shVerticalDialogSize = 0;
short shVerticalGrowOutside = 0;
short shVerticalGrowInside = 0;
short shMinHeight = 0;
short shMiddleHeight = 0;
short shInitialDialogWidth = 0;
short shInitialDialogHeight = 0;
short shKey_Enter = 0;
short shKey_Return = 0;
bool bFilterOnText = false;
int iIssueIdxOnClick = -1;
int iIssueIdxOnChange = -1;

DlgMain::DlgMain() = default;

bool DlgMain::ShowModeless(short)
{
    Initialize(DialogId, DlgMain_CB, reinterpret_cast<DGUserData>(this));
    VarzoLib::ACUI::Palette::ShowModeless();
    return true;
}

void DlgMain::OnInit()
{
    m_shDlgId = DialogId;
    m_szSeparator[0] = '\t';
    m_usSeparator = GS::UniString("\t");
}

short DlgMain_CB(short message, short, short, DGUserData userData, DGMessageData)
{
    auto* palette = reinterpret_cast<DlgMain*>(userData);
    try {
        if (palette != nullptr && message == DG_MSG_INIT)
            palette->OnInit();
    } catch (...) {
    }
    return 0;
}
