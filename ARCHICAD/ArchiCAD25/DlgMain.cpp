/*
 * Runs the issue palette. A single callback, DlgMain_CB, receives every dialog manager message
 * with the DlgMain instance as user data and routes each one to the palette's handlers. Clicks go
 * through two tables: one of member operations, and one of free functions that need the item, the
 * message or calls outside the palette. OnInit builds the palette from resources and saved
 * settings; OnClose writes the size and column widths back before the project check decides
 * whether the palette closes and its data is discarded. Layout and selection state lives in
 * theAddOnState, reached through the reference aliases, so other code sees the same values.
 */
#include "DlgMain.h"

#include "CData.h"
#include "DlgNewVersion.h"
#include "DroppedException.h"
#include "FileSystem.h"
#include "KV_Comment.h"
#include "KV_Exception.h"
#include "KV_Issue.h"
#include "KV_Project.h"
#include "KV_ProjectManager.h"
#include "KV_ViewPoint.h"
#include "Main.h"
#include "TypeConv.h"
#include "View.h"
#include "WebSite.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <cstdlib>

using Korvalith_internal::KV_Comment;
using Korvalith_internal::KV_Issue;
using Korvalith_internal::KV_Operation;
using Korvalith_internal::KV_Project;
using Korvalith_internal::KV_ProjectManager;
using Korvalith_internal::KV_VersionCheckStatus;
using Korvalith_internal::KV_ViewPoint;

// References into theAddOnState: the palette pointer, list indexes, layout sizes and hotkey ids
// used here are the same values other parts of the add-on read and write.
DlgMain*& dlgMain = theAddOnState.palette.dlgMain;
int& iIssueIndex = theAddOnState.palette.iIssueIndex;
int& iCommentIndex = theAddOnState.palette.iCommentIndex;
int& iProjectIndex = theAddOnState.palette.iProjectIndex;
int& iCheckedForUpdates = theAddOnState.palette.iCheckedForUpdates;
bool& bDialogMinimumState = theAddOnState.layout.bDialogMinimumState;
short& shVerticalDialogSize = theAddOnState.layout.shVerticalDialogSize;
short& shVerticalGrowOutside = theAddOnState.layout.shVerticalGrowOutside;
short& shVerticalGrowInside = theAddOnState.layout.shVerticalGrowInside;
short& shMinHeight = theAddOnState.layout.shMinHeight;
short& shMiddleHeight = theAddOnState.layout.shMiddleHeight;
short& shInitialDialogWidth = theAddOnState.layout.shInitialDialogWidth;
short& shInitialDialogHeight = theAddOnState.layout.shInitialDialogHeight;
short& shKey_Enter = theAddOnState.layout.shKey_Enter;
short& shKey_Return = theAddOnState.layout.shKey_Return;
bool& bFilterOnText = theAddOnState.palette.bFilterOnText;
int& iIssueIdxOnClick = theAddOnState.palette.iIssueIdxOnClick;
int& iIssueIdxOnChange = theAddOnState.palette.iIssueIdxOnChange;

namespace {

// Minimised and middle client heights. OnInit copies them into shMinHeight and shMiddleHeight,
// which OnClose uses to classify the saved size.
const short frameMinHeight = 62;
const short frameMiddleHeight = 254;
// Close classes leave this much room above the minimised and middle heights.
const short frameClassMargin = 5;
// How many times CheckForUpdates asks the project manager before it stops asking.
const int frameUpdatePolls = 10;
// Hotkey codes registered in OnInit. The ids returned for the first two are kept in shKey_Enter
// and shKey_Return so DlgMain_CB can recognise them.
const short frameKeyEnter = -3;
const short frameKeyReturn = -4;
const short frameKeyLetterC = 99;
// Modeless registration: every palette message but the ones the palette does not need.
const std::int32_t frameRegisterFlags = 0x1F7;
// The column chooser's icon of the host's own resources.
const GSResModule frameHostIcons = -4;
const short frameChooserIcon = 20;
// Used both as the image size and as the item size of the snapshot list.
const short frameSnapshotWidth = 240;
const short frameSnapshotHeight = 144;
const short frameNoFavoritesIcon = 32362;

// Item captions that TranslateCaptions sets in one loop.
const struct
{
    short item;
    const char* key;
} frameCaptions[] = {
    {DlgMainItems::AssigneeLabel, "GUI_LBL_ISSUE_ASSIGN"},
    {DlgMainItems::DescriptionLabel, "GUI_LBL_ISSUE_DESCRIPTION"},
    {DlgMainItems::CloseIssueButton, "GUI_CLOSE"},
    {DlgMainItems::ReactivateButton, "GUI_REACTIVATE"},
    {DlgMainItems::ResolveButton, "GUI_RESOLVE"},
    {DlgMainItems::ResolveCloseButton, "GUI_RESOLVE_CLOSE"},
    {DlgMainItems::ReopenButton, "GUI_REOPEN"},
    {DlgMainItems::QuickCommentLabel, "GUI_LBL_QUICK_COMMENT"},
};

// The favourites filter pop-up's entries from DlgMainFavoritesFilter::NoFilter on; an empty key is the separator.
const struct
{
    const char* key;
    short icon;
} frameFavoritesFilter[] = {
    {"GUI_MENU_NO_FAVORITES_FILTER", frameNoFavoritesIcon},
    {"GUI_MENU_SHOW_RED_FAVORITES", 32350},
    {"GUI_MENU_SHOW_YELLOW_FAVORITES", 32351},
    {"GUI_MENU_SHOW_GREEN_FAVORITES", 32352},
    {"", 0},
    {"GUI_RESET", 0},
};

// True when the list has no rows; used to blank the list tooltips.
bool FrameListEmpty(short dialId, short list) { return DGListGetItemCount(dialId, list) == 0; }

// An information alert with only the message and an OK button.
void FrameInform(const GS::UniString& text)
{
    Main::ShowMessage(GS::UniString(), text, GS::UniString(), Main::TEXT_OK, GS::UniString(), GS::UniString(),
                      DG_INFORMATION);
}

// The creator's GUID equals the GUID of the active project's user at CurrentUserIndex.
bool FrameIsCurrentUser(const Korvalith_internal::KV_User* creator)
{
    KV_Project* project = Main::GetActiveProject();
    // No creator, no active project or a negative CurrentUserIndex each answer false without
    // comparing.
    if (creator == nullptr || project == nullptr || CurrentUserIndex < 0)
        return false;
    const Korvalith_internal::KV_User* user = project->GetUserByIndex(static_cast<unsigned>(CurrentUserIndex));
    return user != nullptr && user->GetGuid() == creator->GetGuid();
}

} // namespace

DlgMain::DlgMain()
{
    // The shared unzip folder is the work folder. When the location lookup fails the path is empty
    // and no folder is created; otherwise missing parent folders are created too.
    Main::strUNZIP_FOLDER = WorkFolderPath();
    if (!Main::strUNZIP_FOLDER.IsEmpty())
        IO::fileSystem.CreateFolderTree(IO::Location(Main::strUNZIP_FOLDER));
    strCurrentUserEmail.clear();
}

GS::UniString DlgMain::WorkFolderPath()
{
    IO::Location location;
    if (IO::fileSystem.GetSpecialLocation(IO::FileSystem::UserPreferences, &location) != NoError)
        return GS::UniString();
    // Three levels appended under the user preferences folder, in this order.
    for (const char* name : {"Varzo", "Topiqa", "ArchiCAD25"})
        location.AppendToLocal(IO::Name(name));
    GS::UniString path;
    location.ToPath(&path);
    return path;
}

bool DlgMain::ShowModeless(short)
{
    // The instance goes to the dialog manager as user data, and DlgMain_CB casts it back for every
    // message. The short argument is not used.
    Initialize(DialogId, DlgMain_CB, reinterpret_cast<DGUserData>(this));
    VarzoLib::ACUI::Palette::ShowModeless();
    SetTopMost();
    return true;
}

bool DlgMain::Show()
{
    Initialize(DialogId, DlgMain_CB, reinterpret_cast<DGUserData>(this));
    VarzoLib::ACUI::Palette::Show();
    // One update poll right after showing; later polls come with DG_MSG_NULL messages in
    // DlgMain_CB.
    CheckForUpdates();
    return true;
}

short DlgMain::GetFocusId() const
{
    short dialId = 0;
    short item = 0;
    // -1 when the focus cannot be read, is in another dialog, or is on no item.
    if (!DGGetKeyboardFocus(&dialId, &item) || dialId != m_shDlgId || item == 0)
        return -1;
    return item;
}

void DlgMain::OnInit()
{
    m_shDlgId = DialogId;
    // The tab separator is kept both as a C string and as a UniString for building list rows.
    m_szSeparator[0] = '\t';
    m_szSeparator[1] = '\0';
    m_usSeparator = GS::UniString("\t");
    m_bListLoading = false;

    KV_ProjectManager* manager = Main::GetProjectManager();
    // Starts the version query whose status CheckForUpdate later reads through
    // GetVersionCheckStatus.
    manager->StartGetAvailableAddOnVersion();
    manager->SetTimestampFormat(6, L"%DAY%-%MONTH%-%YEAR%T%HOUR%:%MIN%:%SEC%.000000+00.00");

    // Set before the client minimum size below, which uses shMinHeight.
    shMinHeight = frameMinHeight;
    shMiddleHeight = frameMiddleHeight;
    // The palette starts with no project, no favourites filter and no online mode.
    iProjectIndex = -1;
    Main::iFilterFavoriteIndex = -1;
    Main::bOnlineMode = false;

    DGHideItem(m_shDlgId, DlgMainItems::NewVersionButton);
    // The new-version button stays hidden until a poll reports a newer version, and polling gets
    // its full count.
    iCheckedForUpdates = frameUpdatePolls;
    Main::useQuickZoom = false;
    DGHideItem(m_shDlgId, DlgMainItems::QuickZoomOnButton);

    Main::SetDialogsizeFromGRC(m_shDlgId);
    TranslateCaptions();

    // The resource's client size becomes the initial width and height; that width is also the
    // minimum width.
    DGGetDialogResourceClientSize(ACAPI_GetOwnResModule(), DialogId, 2, &shInitialDialogWidth, &shInitialDialogHeight);
    DGSetDialogGrowType(m_shDlgId, 3);
    DGSetDialogClientMinSize(m_shDlgId, shInitialDialogWidth, shMinHeight);

    ClearZoomMessage();
    SelectTab(0);

    shVerticalGrowOutside = 0;
    shVerticalGrowInside = 0;
    bDialogMinimumState = false;
    // The palette starts unminimised at the resource height, with no grow offsets recorded.
    shVerticalDialogSize = shInitialDialogHeight;
    SetDialogMinMaxButtons();
    EnableDisableControls();

    // An empty project file name means no file is open when the project info is first shown.
    Project::usProjectFile = GS::UniString();
    SetProjectInfo();
    Load_MRUs();
    Load_MRUsProject();

    DGListViewSetImageSize(m_shDlgId, DlgMainItems::SnapshotView, frameSnapshotWidth, frameSnapshotHeight);
    DGListViewSetItemSize(m_shDlgId, DlgMainItems::SnapshotView, frameSnapshotWidth, frameSnapshotHeight);
    ClearMiddleSectionFields();

    DGListSetHeaderFlags(m_shDlgId, DlgMainItems::IssueList,
                         DG_LIST_HEADER_CLICKABLE | DG_LIST_HEADER_DRAGGABLE | DG_LIST_HEADER_RESIZABLE);
    DGListSetHeaderButtonIcon(m_shDlgId, DlgMainItems::IssueList, frameHostIcons, frameChooserIcon);
    DGListEnableHeaderButton(m_shDlgId, DlgMainItems::IssueList);

    SetTabDataCommentList();
    SetTabDataSummaryList();

    shKey_Enter = DGRegisterHotKey(m_shDlgId, frameKeyEnter, 0);
    shKey_Return = DGRegisterHotKey(m_shDlgId, frameKeyReturn, 0);
    DGRegisterHotKey(m_shDlgId, frameKeyLetterC, 0);

    DGListSetHelpStyle(m_shDlgId, DlgMainItems::CommentList, 1);

    // Settings are read, the running version is recorded, and the settings are written back at
    // once.
    CData::GetSettings();
    CData::SetLastStartedVersion("4.0");
    CData::SaveSettings();
    // The first save keeps an unreadable settings file aside; the user hears of it once.
    const GS::UniString settingsAside = CData::TakeSetAsideName();
    if (!settingsAside.IsEmpty())
        FrameInform(Main::GetText1("TEXT_SETTINGS_FILE_SET_ASIDE", settingsAside));

    // atoi turns a missing or non-numeric saved size into 0, and the check below then keeps the
    // resource size.
    const short width = static_cast<short>(std::atoi(CData::GetMainDialogWidth().ToUtf8().c_str()));
    const short height = static_cast<short>(std::atoi(CData::GetMainDialogHeight().ToUtf8().c_str()));
    if (width > 0 && height > 0)
        DGSetDialogClientSize(m_shDlgId, width, height, 1, true);

    // The pop-up is emptied first so a repeated init does not stack entries.
    while (DGPopUpGetItemCount(m_shDlgId, DlgMainItems::FavoritesFilterPopup) > 0)
        DGPopUpDeleteItem(m_shDlgId, DlgMainItems::FavoritesFilterPopup, DG_POPUP_BOTTOM);
    short position = 0;
    for (const auto& entry : frameFavoritesFilter)
    {
        // position counts every entry, separators included, so each text and icon lands on its own
        // pop-up position; the reset entry sits at position 6, as OnChange expects.
        ++position;
        if (entry.key[0] == '\0')
        {
            DGPopUpInsertSeparator(m_shDlgId, DlgMainItems::FavoritesFilterPopup, DG_POPUP_BOTTOM);
            continue;
        }
        DGPopUpInsertItem(m_shDlgId, DlgMainItems::FavoritesFilterPopup, DG_POPUP_BOTTOM);
        DGPopUpSetItemText(m_shDlgId, DlgMainItems::FavoritesFilterPopup, position, Main::GetText(entry.key));
        if (entry.icon != 0)
            DGPopUpSetItemIcon(m_shDlgId, DlgMainItems::FavoritesFilterPopup, position, entry.icon);
    }

    // Init ends with the same operation the New Project button runs.
    Do_NewProject();
}

void DlgMain::TranslateCaptions()
{
    DGSetDialogTitle(m_shDlgId, Main::GetText("MAIN_DIALOGNAME"));
    Main::TranslateCaption(m_shDlgId, "GUI_COMMENTS", DlgMainItems::CommentsTab);
    Main::TranslateCaption(m_shDlgId, "PROP_SUMMARY", DlgMainItems::SummaryTab);
    // The fixed captions are set from their text keys in table order.
    for (const auto& caption : frameCaptions)
        DGSetItemText(m_shDlgId, caption.item, Main::GetText(caption.key));
}

bool DlgMain::OnClose(bool closeBox)
{
    short width = 0;
    short height = 0;
    DGGetDialogClientSize(m_shDlgId, 2, &width, &height);
    // Example: with frameMinHeight 62, a height of 65 is below 67 and saves "2"; 200 is below 259
    // and saves "1"; 300 saves "0".
    if (height < shMinHeight + frameClassMargin)
        m_usMinimizedState = "2";
    else if (height < shMiddleHeight + frameClassMargin)
        m_usMinimizedState = "1";
    else
        m_usMinimizedState = "0";

    CData::GetSettings();
    CData::SetMinimizedState(m_usMinimizedState);
    CData::SetMainDialogWidth(TypeConv::Integer2AnsiString(width).c_str());
    // While in the minimum state, shVerticalDialogSize is saved instead of the current height.
    CData::SetMainDialogHeight(
        TypeConv::Integer2AnsiString(bDialogMinimumState ? shVerticalDialogSize : height).c_str());

    GS::Array<short> widths;
    const short headers = DGListGetHeaderItemCount(m_shDlgId, DlgMainItems::CommentList);
    // Widths of at most the first four comment columns, each computed as end minus begin.
    for (short header = 1; header <= 4 && header <= headers; ++header)
    {
        short begin = 0;
        short end = 0;
        DGListGetTabFieldData(m_shDlgId, DlgMainItems::CommentList, header, &begin, &end);
        widths.Push(static_cast<short>(end - begin));
    }
    CData::SetCommentHeaders(widths);
    CData::SaveSettings();

    // The settings are saved before this check, so they are kept even when the user cancels the
    // close.
    const bool goOn = Project::CheckProjectChanged(closeBox);
    // Only an agreed close clears the palette and discards the manager's data; the answer tells
    // the caller whether to close.
    if (goOn)
        ClearAll(true);
    return goOn;
}

void DlgMain::ClearAll(bool discard)
{
    m_headers.Destroy();
    // Deletes the unzip folder unless its path is empty; the lists, index, filter text and
    // controls below then return to the no-project state.
    if (!Main::strUNZIP_FOLDER.IsEmpty())
        IO::fileSystem.Delete(IO::Location(Main::strUNZIP_FOLDER));
    if (discard)
        Main::GetProjectManager()->Discard();
    iProjectIndex = -1;
    ClearLists();
    m_vIssueItems.clear();
    ClearZoomMessage();
    DGSetItemText(m_shDlgId, DlgMainItems::TextFilterEdit, GS::UniString());
    Project::usProjectFile = GS::UniString();
    DGDisableItem(m_shDlgId, DlgMainItems::DeleteIssueButton);
    DGDisableItem(m_shDlgId, DlgMainItems::DeleteCommentButton);
    SetProjectInfo();
    ClearMiddleSectionFields();
    EnableDisableControls();
}

namespace {

// Items whose click runs one of the palette's own operations.
const struct
{
    short item;
    void (DlgMain::*handler)();
} clickHandlers[] = {
    {DlgMainItems::NewProjectButton, &DlgMain::Do_NewProject},
    {DlgMainItems::OpenProjectButton, &DlgMain::Do_OpenProject},
    {DlgMainItems::NewVersionButton, &DlgMain::RunNewVersionDialog},
    {DlgMainItems::MinimizeButton, &DlgMain::Do_MinMaxDialog},
    {DlgMainItems::RestoreButton, &DlgMain::Do_MinMaxDialog},
    {DlgMainItems::FilterDialogButton, &DlgMain::RunIssueFilterDialog},
    {DlgMainItems::ZoomToButton, &DlgMain::Do_ZoomTo},
    {DlgMainItems::ViewpointInfoButton, &DlgMain::ShowViewpointInformation},
    {DlgMainItems::EditIssueButton, &DlgMain::ChangeIssue},
    {DlgMainItems::AddIssueButton, &DlgMain::Do_AddIssue},
    {DlgMainItems::DeleteIssueButton, &DlgMain::DeleteCurrentIssue},
    {DlgMainItems::EditCommentButton, &DlgMain::ChangeComment},
    {DlgMainItems::AddCommentButton, &DlgMain::Do_AddComment},
    {DlgMainItems::DeleteCommentButton, &DlgMain::DeleteCurrentComment},
};

// The favourites index is the item's offset from FavoritesRedButton, so the red button gives 0.
void ClickFavorites(DlgMain& palette, short item, DGMessageData)
{
    palette.ToggleFavoritesSet(item - DlgMainItems::FavoritesRedButton);
}

// The two buttons of a quick-zoom pair swap: the one clicked hides, the other shows.
void ClickQuickZoom(DlgMain&, short item, DGMessageData)
{
    // Clicking the off button turns quick zoom on, which shows the on button and hides the off
    // button. The items are addressed through DlgMain::DialogId.
    Main::useQuickZoom = item == DlgMainItems::QuickZoomOffButton;
    DGSetItemVisible(DlgMain::DialogId, DlgMainItems::QuickZoomOnButton, Main::useQuickZoom);
    DGSetItemVisible(DlgMain::DialogId, DlgMainItems::QuickZoomOffButton, !Main::useQuickZoom);
}

void ClickSend(DlgMain& palette, short item, DGMessageData)
{
    // The with-viewpoint button sets the flag true and the other button sets it false, before the
    // text is sent.
    palette.SetQuickCommentViewpoint(item == DlgMainItems::SendWithViewpointButton);
    palette.SendQuickCommendText();
}

// A row click on the action column of the current issue.
void ClickIssueList(DlgMain& palette, short, DGMessageData msgData)
{
    // Nothing happens without a current issue. Clicked columns are 1-based while visible header
    // positions are 0-based, so an action column at position 3 answers a click on column 4.
    if (palette.GetCurrentIssue()
        && palette.GetClickedColumnNumber(msgData)
               == palette.GetHeaders().GetVisibleHeaderPosition(IssueColumnHeaders::ColumnAction) + 1)
        palette.Handle_Changed_Click();
}

// One instance per status, so each table row holds a plain function pointer.
template <DlgMainStatus::Status Status>
void ClickStatus(DlgMain& palette, short, DGMessageData)
{
    palette.SetIssueStatus(Status);
}

// Items whose click needs the item, the message or a call outside the palette.
const struct
{
    short item;
    void (*handler)(DlgMain& palette, short item, DGMessageData msgData);
} clickSpecialCases[] = {
    {DlgMainItems::OpenBcfButton, [](DlgMain& p, short, DGMessageData) { p.Do_OpenBCF(GS::UniString(), false); }},
    {DlgMainItems::SaveBcfButton, [](DlgMain&, short, DGMessageData) { Project::Save(); }},
    {DlgMainItems::PublishButton,
     [](DlgMain& p, short, DGMessageData) {
         Project::Publish();
         p.EnableDisableControls();
     }},
    {DlgMainItems::FavoritesRedButton, ClickFavorites},
    {DlgMainItems::FavoritesYellowButton, ClickFavorites},
    {DlgMainItems::FavoritesGreenButton, ClickFavorites},
    {DlgMainItems::SettingsButton, [](DlgMain&, short, DGMessageData) { Main::ShowSettings(); }},
    {DlgMainItems::IssueList, ClickIssueList},
    {DlgMainItems::CloseIssueButton, ClickStatus<DlgMainStatus::Closed>},
    {DlgMainItems::ResolveCloseButton, ClickStatus<DlgMainStatus::Closed>},
    {DlgMainItems::ReactivateButton, ClickStatus<DlgMainStatus::Active>},
    {DlgMainItems::ReopenButton, ClickStatus<DlgMainStatus::Active>},
    {DlgMainItems::ResolveButton, ClickStatus<DlgMainStatus::Resolved>},
    {DlgMainItems::BoundingBoxButton, [](DlgMain&, short, DGMessageData) { View::CreateBoundingBox(); }},
    {DlgMainItems::QuickZoomOnButton, ClickQuickZoom},
    {DlgMainItems::QuickZoomOffButton, ClickQuickZoom},
    {DlgMainItems::ZoomMessagesButton,
     [](DlgMain& p, short, DGMessageData) {
         const GS::UniString text = p.GetZoomMessageText();
         if (!text.IsEmpty())
             FrameInform(text);
     }},
    {DlgMainItems::CommentsTab, [](DlgMain& p, short item, DGMessageData) { p.SelectTab(item); }},
    {DlgMainItems::SummaryTab, [](DlgMain& p, short item, DGMessageData) { p.SelectTab(item); }},
    {DlgMainItems::CommentList,
     [](DlgMain& p, short, DGMessageData) {
         p.GetCommentIndex();
         p.LoadComment();
     }},
    {DlgMainItems::WebSiteButton,
     [](DlgMain&, short, DGMessageData) { Main::ShellOpen(WebSite::Address, std::wstring()); }},
    {DlgMainItems::SendWithViewpointButton, ClickSend},
    {DlgMainItems::SendWithoutViewpointButton, ClickSend},
};

} // namespace

bool DlgMain::HandlesClick(short item)
{
    // True for an item in either table. The same tables drive OnClick, so adding a row updates
    // both answers.
    return std::any_of(std::begin(clickHandlers), std::end(clickHandlers),
                       [item](const auto& row) { return row.item == item; })
           || std::any_of(std::begin(clickSpecialCases), std::end(clickSpecialCases),
                          [item](const auto& row) { return row.item == item; });
}

void DlgMain::OnClick(short item, DGMessageData msgData)
{
    // The member table is searched first; an item in neither table does nothing.
    for (const auto& row : clickHandlers)
        if (row.item == item)
        {
            (this->*row.handler)();
            return;
        }
    for (const auto& row : clickSpecialCases)
        if (row.item == item)
        {
            row.handler(*this, item, msgData);
            return;
        }
}

void DlgMain::ShowViewpointInformation()
{
    KV_ViewPoint* found = nullptr;
    // Only a current issue with a shown viewpoint is searched; otherwise found stays null.
    KV_Issue* issue = m_wsShownViewpointGuid.empty() ? nullptr : (GetCurrentIssue() ? m_pCurrentIssue : nullptr);
    if (issue != nullptr)
        for (unsigned index = 0; found == nullptr && index < issue->GetNumberOfViewPoints(); ++index)
        {
            KV_ViewPoint* viewpoint = issue->GetViewPointByIndex(index);
            // Matched by GUID against the viewpoint shown in the snapshot view; the first match
            // ends the loop.
            if (viewpoint != nullptr && viewpoint->GetGuid() == m_wsShownViewpointGuid)
                found = viewpoint;
        }
    // When the viewpoint asks the question, the user must confirm fetching every component, and
    // any answer but the first button returns without the dialog. Without the question the dialog
    // opens directly; with no viewpoint found it opens with null and shows its no-viewpoint text.
    if (found != nullptr && AskComponentRetrieveQuestion(found))
    {
        const unsigned long count = static_cast<unsigned long>(found->GetNumberOfComponentsInSource());
        char number[32];
        std::snprintf(number, sizeof number, "%lu", count);
        if (Main::ShowMessage(GS::UniString(), Main::GetText1("TEXT_DOWNLOAD_ALL_COMPONENTS", number), GS::UniString(),
                              Main::TEXT_YES, Main::TEXT_NO, GS::UniString(), DG_INFORMATION)
            != DlgMainAnswer::FirstButton)
            return;
        // Asks for every component in the source, the count the message named.
        found->SetNumberOfComponentsToRetrieve(count);
    }
    RunViewpointInfoDialog(found);
}

void DlgMain::OnChange(short item)
{
    switch (item)
    {
    case DlgMainItems::RecentFilesPopup:
        OpenFileFromMRU();
        break;
    case DlgMainItems::RecentProjectsPopup:
        OpenProjectFromMRU();
        break;
    case DlgMainItems::FavoritesFilterPopup:
    {
        const short entry = DGPopUpGetSelected(m_shDlgId, DlgMainItems::FavoritesFilterPopup);
        // Positions from NoFilter to GreenSet choose a favourites filter, and Reset clears the
        // issue filter with default arguments. The separator's position matches neither and does
        // nothing.
        if (entry >= DlgMainFavoritesFilter::NoFilter && entry <= DlgMainFavoritesFilter::GreenSet)
            SetCurrentFavoritesFilter(entry);
        else if (entry == DlgMainFavoritesFilter::Reset)
            ApplyIssueFilter(false, true, true, false, false, -1, -1, -1, -1, -1, -1, GS::UniString(), GS::UniString(),
                             -1, 0);
        break;
    }
    case DlgMainItems::IssueList:
        UpdateIssueInfo();
        break;
    case DlgMainItems::QuickAssigneePopup:
        ChangeQuickAssignee();
        break;
    case DlgMainItems::CommentList:
        LoadComment();
        break;
    default:
        break;
    }
    // Every change, of any item, ends with the controls re-enabled or disabled to match.
    EnableDisableControls();
}

void DlgMain::OnDoubleClick(short item)
{
    switch (item)
    {
    case DlgMainItems::IssueList:
        // A double-clicked issue zooms with no given viewpoint.
        ZoomTo(nullptr);
        break;
    case DlgMainItems::CommentList:
        // The comment index is read first, so LoadComment and the zoom use the double-clicked
        // comment.
        GetCommentIndex();
        LoadComment();
        ZoomToCurrentViewpoint();
        break;
    case DlgMainItems::SnapshotView:
        ZoomToCurrentViewpoint();
        break;
    default:
        break;
    }
}

void DlgMain::OnEnter_Pressed()
{
    // Enter acts on the focused item, and focus is given back to that item afterwards.
    switch (GetFocusId())
    {
    case DlgMainItems::TextFilterEdit:
        // bFilterOnText is true only during this reload and is reset right after it.
        bFilterOnText = true;
        LoadIssueList(false);
        DGSetFocus(m_shDlgId, DlgMainItems::TextFilterEdit);
        bFilterOnText = false;
        break;
    case DlgMainItems::IssueList:
        ChangeIssue();
        DGSetFocus(m_shDlgId, DlgMainItems::IssueList);
        break;
    case DlgMainItems::CommentList:
        ChangeComment();
        DGSetFocus(m_shDlgId, DlgMainItems::CommentList);
        break;
    case DlgMainItems::QuickCommentEdit:
        // An empty quick comment is not sent.
        if (!DGGetItemText(m_shDlgId, DlgMainItems::QuickCommentEdit).IsEmpty())
        {
            SendQuickCommendText();
            DGSetFocus(m_shDlgId, DlgMainItems::QuickCommentEdit);
        }
        break;
    default:
        break;
    }
}

short DlgMain::OnTooltip(short item, DGMessageData& msgData)
{
    switch (item)
    {
    case DlgMainItems::FavoritesRedButton:
    case DlgMainItems::FavoritesYellowButton:
    case DlgMainItems::FavoritesGreenButton:
    {
        GS::UniString text;
        short icon = 0;
        // A favourites button with no text answers 0 and shows no tooltip.
        if (!GetSetResetFavoritesText(item - DlgMainItems::FavoritesRedButton, text, icon))
            return 0;
        return Main::SetTooltip(msgData, text) ? 1 : 0;
    }
    case DlgMainItems::ProjectNameText:
    {
        // Offline, the tooltip is the project file alone.
        if (!Main::bOnlineMode)
            return Main::SetTooltip(msgData, Project::usProjectFile) ? 1 : 0;
        CData::GetSettings();
        GS::UniString service = CData::GetService();
        // Online, the tooltip joins the shortened service, the project file, the login name and,
        // when there is one, the user's role, separated by " - ".
        ShortService(service);
        GS::UniString text = service + " - " + Project::usProjectFile + " - " + CData::GetLoginName();
        const GS::UniString role = GetUserRoleText(static_cast<unsigned>(CurrentUserIndex));
        if (!role.IsEmpty())
            text += GS::UniString(" - ") + role;
        return Main::SetTooltip(msgData, text) ? 1 : 0;
    }
    case DlgMainItems::FilterInfoText:
        return Main::SetTooltip(msgData, m_usFilterInfo) ? 1 : 0;
    case DlgMainItems::IssueList:
        // An empty list answers with an empty tooltip; a filled one falls through to the generic
        // help at the end.
        if (FrameListEmpty(m_shDlgId, DlgMainItems::IssueList))
            return Main::SetTooltip(msgData, GS::UniString()) ? 1 : 0;
        break;
    case DlgMainItems::SnapshotView:
        if (m_wsShownViewpointGuid.empty())
            return Main::SetTooltip(msgData, GS::UniString()) ? 1 : 0;
        break;
    case DlgMainItems::DescriptionText:
    {
        KV_Issue* issue = GetCurrentIssue() ? m_pCurrentIssue : nullptr;
        if (issue == nullptr)
            return 0;
        return Main::SetTooltip(msgData, TypeConv::Wstring2UniString(issue->GetDescription())) ? 1 : 0;
    }
    case DlgMainItems::EditIssueButton:
    {
        KV_Issue* issue = GetCurrentIssue() ? m_pCurrentIssue : nullptr;
        // View-only means the issue allows neither editing nor adding comments; with no current
        // issue the edit text shows.
        const bool viewOnly = issue != nullptr && !issue->IsOperationAllowed(KV_Operation::IssueEdit, nullptr)
                              && !issue->IsOperationAllowed(KV_Operation::IssueCreateComment, nullptr);
        return Main::SetTooltip(msgData, Main::GetText(viewOnly ? "GUI_VIEW_ISSUE" : "GUI_EDIT_ISSUE")) ? 1 : 0;
    }
    case DlgMainItems::CommentList:
        return Main::SetTooltip(msgData, FrameListEmpty(m_shDlgId, DlgMainItems::CommentList)
                                             ? GS::UniString()
                                             : GetCommentTooltip(msgData))
                   ? 1
                   : 0;
    case DlgMainItems::WebSiteButton:
        return Main::SetTooltip(msgData, Main::GetCopyRightString()) ? 1 : 0;
    default:
        break;
    }
    // Items not handled above, and the fall-through cases, take their tooltip from
    // Main::SetTooltip by dialog and item.
    return Main::SetTooltip(m_shDlgId, item, msgData) ? 1 : 0;
}

GS::UniString DlgMain::GetCommentTooltip(DGMessageData msgData)
{
    // The message data carries the tooltip record, whose row is the comment under the pointer; a
    // missing record or row 0 gives no text.
    const auto* record = reinterpret_cast<const DGToolTipData*>(msgData);
    const short row = record != nullptr ? record->row : 0;
    if (row <= 0)
        return GS::UniString();
    // Also sets the shared iCommentIndex from the row's user data, so the hovered comment becomes
    // the index that other code reads.
    iCommentIndex = static_cast<int>(DGListGetItemUserData(m_shDlgId, DlgMainItems::CommentList, row));
    KV_Issue* issue = GetCurrentIssue() ? m_pCurrentIssue : nullptr;
    if (issue == nullptr || iCommentIndex < 0)
        return GS::UniString();
    KV_Comment* comment = issue->GetCommentByIndex(static_cast<unsigned>(iCommentIndex));
    return comment != nullptr ? TypeConv::Wstring2UniString(comment->GetText()) : GS::UniString();
}

void DlgMain::CheckForUpdates()
{
    // Each call spends one poll. Once the status is decided, CheckForUpdate sets the count to 0
    // and later calls do nothing.
    if (iCheckedForUpdates > 0)
    {
        --iCheckedForUpdates;
        CheckForUpdate();
    }
}

void DlgMain::CheckForUpdate()
{
    switch (Main::GetProjectManager()->GetVersionCheckStatus())
    {
    // A newer version shows the button and stops polling; no newer version only stops polling; any
    // other status leaves the count, so the next poll asks again.
    case KV_VersionCheckStatus::NewerVersionAvailable:
        DGShowItem(m_shDlgId, DlgMainItems::NewVersionButton);
        iCheckedForUpdates = 0;
        break;
    case KV_VersionCheckStatus::NoNewerVersion:
        iCheckedForUpdates = 0;
        break;
    default:
        break;
    }
}

void DlgMain::RunNewVersionDialog()
{
    DlgNewVersion dialog;
    dialog.Show();
}

// An issue is shown on top when it has changes; null never is.
bool DlgMain::ShowIssueOnTop(KV_Issue* issue) const { return issue != nullptr && issue->HasChanges(); }

bool DlgMain::CurrentIssueIsMine()
{
    KV_Issue* issue = GetCurrentIssue() ? m_pCurrentIssue : nullptr;
    // False without a current issue or when the creator is not the current user.
    return issue != nullptr && FrameIsCurrentUser(issue->GetCreator());
}

bool DlgMain::CurrentCommentIsMine()
{
    try
    {
        KV_Comment* comment = GetCurrentComment() ? m_pCurrentComment : nullptr;
        return comment != nullptr && FrameIsCurrentUser(comment->GetCreator());
    }
    catch (...)
    {
        // No current comment is the normal "not mine".
        return false;
    }
}

short DlgMain_CB(short message, short dialId, short item, DGUserData userData, DGMessageData msgData)
{
    // userData is the palette pointer passed to Initialize; without it every message answers 0.
    auto* palette = reinterpret_cast<DlgMain*>(userData);
    if (palette == nullptr)
        return 0;
    try {
        switch (message)
        {
        case DG_MSG_NULL:
            // DG_MSG_NULL messages check the docked state and spend one update poll.
            palette->CheckPaletteDockedState();
            palette->CheckForUpdates();
            break;
        case DG_MSG_INIT:
            // A modeless palette is registered with the host so the host's palette messages reach
            // DlgMainRegister_CB.
            if (palette->IsModeless())
                ACAPI_RegisterModelessWindow(dialId, DlgMainRegister_CB, frameRegisterFlags, APINULLGuid);
            // OnInit runs only for the palette's own dialog id.
            if (dialId == DlgMain::DialogId)
            {
                palette->OnInit();
                DGEnableMessage(DlgMain::DialogId, 0, 0, 0);
            }
            break;
        case DG_MSG_CLOSE:
            // Saves the settings and runs the project check with closeBox false.
            palette->OnClose(false);
            break;
        case DG_MSG_CLICK:
            // The close box closes only when OnClose agrees: DG_CLOSEBOX lets the palette close
            // and 0 keeps it open.
            if (item == DG_CLOSEBOX)
                return palette->OnClose(true) ? DG_CLOSEBOX : 0;
            palette->OnClick(item, msgData);
            break;
        case DG_MSG_DOUBLECLICK:
            palette->OnDoubleClick(item);
            break;
        case DG_MSG_CHANGE:
            palette->OnChange(item);
            break;
        case DG_MSG_HOTKEY:
            // msgData holds the hotkey id; only the ids saved for Enter and Return act.
            if (msgData == shKey_Enter || msgData == shKey_Return)
                palette->OnEnter_Pressed();
            break;
        case DG_MSG_GROW:
            palette->OnGrow(msgData);
            break;
        case DG_MSG_ITEMHELP:
            // Tooltips return their own answer; every other message answers 0.
            return palette->OnTooltip(item, msgData);
        case DG_MSG_LISTHEADERCLICK:
            palette->OnHeaderClick(item, msgData);
            break;
        case DG_MSG_LISTHEADERDRAG:
            palette->OnHeaderDrag(item, msgData);
            break;
        case DG_MSG_LISTHEADERRESIZE:
            palette->OnHeaderResize(item, msgData);
            break;
        case DG_MSG_LISTHEADERBUTTONCLICK:
            palette->OnHeaderButtonClick(item);
            break;
        default:
            break;
        }
    } catch (...) {
        // The host's dialog manager must never see an exception; the palette stays as the handler left it.
        LogDroppedException("DlgMain_CB");
    }
    return 0;
}

GSErrCode DlgMainRegister_CB(std::int32_t, API_PaletteMessageID messageID, std::intptr_t)
{
    // A host request to close the palette closes the modeless dialog; all other messages are
    // acknowledged with NoError.
    if (messageID == APIPalMsg_ClosePalette)
        DGModelessClose(DlgMain::DialogId);
    return NoError;
}
