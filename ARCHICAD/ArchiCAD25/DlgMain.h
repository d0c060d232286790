#pragma once

#include "ACAPIModel.h"
#include "ACUIPalette.h"
#include "CData.h"
#include "DG.h"
#include "IssueColumnHeaders.h"
#include "IssueItem.h"
#include "Project.h"
#include "TopicData.h"
#include "UniString.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace Korvalith_internal {
class KV_Comment;
class KV_Issue;
class KV_Project;
class KV_SnapShot;
class KV_ViewPoint;
} // namespace Korvalith_internal

class DlgTopic;

// The main palette's items, numbered as in the resource file.
namespace DlgMainItems {
enum Item : short
{
    NewProjectButton = 1,
    OpenBcfButton = 2,
    RecentFilesPopup = 3,
    SaveBcfButton = 4,
    OpenProjectButton = 5,
    RecentProjectsPopup = 6,
    PublishButton = 7,
    NewVersionButton = 8,
    FavoritesRedButton = 9,
    FavoritesYellowButton = 10,
    FavoritesGreenButton = 11,
    SettingsButton = 12,
    TextFilterEdit = 13,
    ToolbarMover = 14,
    MinimizeButton = 15,
    RestoreButton = 16,
    ToolbarGrower = 17,
    OnlineIcon = 18,
    ProjectNameText = 19,
    FilterInfoText = 20,
    FilterDialogButton = 21,
    FavoritesFilterPopup = 22,
    IssueList = 23,
    SnapshotView = 24,
    AssigneeLabel = 25,
    QuickAssigneePopup = 26,
    IssueTitleText = 27,
    DescriptionLabel = 28,
    DescriptionText = 29,
    CloseIssueButton = 30,
    ReactivateButton = 31,
    ResolveButton = 32,
    ResolveCloseButton = 33,
    ReopenButton = 34,
    StatusText = 35,
    MiddleSeparator = 36,
    ZoomToButton = 37,
    ViewpointInfoButton = 38,
    BoundingBoxButton = 39,
    QuickZoomOnButton = 40,
    QuickZoomOffButton = 41,
    ZoomMessagesButton = 42,
    EditIssueButton = 43,
    AddIssueButton = 44,
    DeleteIssueButton = 45,
    CommentsTab = 46,
    SummaryTab = 47,
    CommentList = 48,
    SummaryList = 49,
    WebSiteButton = 50,
    EditCommentButton = 51,
    AddCommentButton = 52,
    DeleteCommentButton = 53,
    SendWithViewpointButton = 54,
    SendWithoutViewpointButton = 55,
    QuickCommentEdit = 56,
    QuickCommentLabel = 57
};
} // namespace DlgMainItems

// The statuses the palette's status buttons set and show: the first three of the project's status list.
namespace DlgMainStatus {
enum Status : unsigned
{
    Active = 0,
    Resolved = 1,
    Closed = 2,
    // The number of statuses the palette names; any higher one shows no name.
    Named = 3
};
} // namespace DlgMainStatus

// What Main::ShowMessage returns: the 1-based button the user pressed.
namespace DlgMainAnswer {
enum Answer : short
{
    FirstButton = 1,
    SecondButton = 2,
    ThirdButton = 3
};
} // namespace DlgMainAnswer

// The entries of the favourites filter pop-up (item 22).
namespace DlgMainFavoritesFilter {
enum Entry : short
{
    NoFilter = 1,
    RedSet = 2,
    YellowSet = 3,
    GreenSet = 4,
    Separator = 5,
    Reset = 6
};
} // namespace DlgMainFavoritesFilter

// The add-on's dockable main palette (resource 32500), driven by DlgMain_CB.
// Its operations are spread over sources by concern: DlgMain.cpp (construction,
// dispatch, item handlers, update poll, close and reset), DlgMainLayout.cpp
// (resizing, minimising, docking, tabs), DlgMainControls.cpp (enable rules,
// status buttons), DlgMainIssueList.cpp (rows, filtering, sorting), and one
// file for each of the other concerns below.
class DlgMain : public VarzoLib::ACUI::Palette
{
public:
    static constexpr short DialogId = 32500;

    DlgMain();

    // --- frame, items and dispatch
    // The work folder under the user's preferences, created here and emptied by ClearAll.
    static GS::UniString WorkFolderPath();
    // Shows the palette docked and on top; always true. The argument is unused.
    bool ShowModeless(short mode);
    // Runs the resource modally, then polls the update check once.
    bool Show();
    bool IsModeless() const { return VarzoLib::ACUI::Palette::IsModeless(); }
    short GetModelessPageId() const { return VarzoLib::ACUI::Palette::GetModelessPageId(); }
    // The focused item when the focus is in the palette, else -1.
    short GetFocusId() const;
    // Resets to the state without a project; discard also drops the project manager's data.
    void ClearAll(bool discard);
    // Re-applies every enable rule; never throws.
    void EnableDisableControls();
    void EnableDisableControl(short item, bool on);
    void ClearZoomMessage();
    void CheckForUpdates();
    // True when the issue has local changes; false for null.
    bool ShowIssueOnTop(Korvalith_internal::KV_Issue* issue) const;
    bool CurrentIssueIsMine();
    bool CurrentCommentIsMine();

    void OnInit();
    bool OnClose(bool closeBox);
    void OnClick(short item, DGMessageData msgData);
    // True when a click on the item does something (OnClick's table or one of its special cases).
    static bool HandlesClick(short item);
    void OnChange(short item);
    void OnDoubleClick(short item);
    void OnEnter_Pressed();
    void OnGrow(DGMessageData msgData);
    short OnTooltip(short item, DGMessageData& msgData);
    void TranslateCaptions();
    void SelectTab(short tab);
    void SetDialogMinMaxButtons();
    void Do_MinMaxDialog();
    void Grow(short horizontal, short vertical);
    void CheckPaletteDockedState();
    void CheckForUpdate();
    // Item 8: the new-version dialog, modal, on the download address the update check returned.
    void RunNewVersionDialog();
    void TryEnableDisableControls(bool listEmpty);
    void EnableDisableMiddleSection(Korvalith_internal::KV_Issue* issue);
    void ShowMiddleSectionButtonsForIssue(Korvalith_internal::KV_Issue* issue);
    void HideMiddleSectionButtons();
    void SetStatusLabel();
    GS::UniString GetCommentTooltip(DGMessageData msgData);
    GS::UniString GetUserRoleText(unsigned userIndex);
    // Item 38: the information dialog on the shown snapshot's viewpoint, after asking to load its components.
    void ShowViewpointInformation();

    // --- issue list: rows, filtering, sorting
    // Rebuilds list 23; keepRows only re-keys, re-sorts and re-inserts m_vIssueItems.
    void LoadIssueList(bool keepRows);
    // Appends the issue's row when it passes the filter; true when a row was added.
    bool AddItemToIssueList(Korvalith_internal::KV_Issue* issue, int index, short, unsigned custom1Options,
                            unsigned custom2Options, bool hasChanges, bool);
    // Appends the display and sort texts of every shown column; both start empty.
    void GetIssueDisplayStrings(Korvalith_internal::KV_Issue* issue, GS::UniString& rowText,
                                GS::UniString& sortTexts);
    // The sorted column's part of the tab-joined sort texts; empty when absent.
    GS::UniString GetSortString(const GS::UniString& sortTexts);
    void SetListItemText(short list, short row, const GS::UniString& text);
    void SetIssueIconAndColor(int index, short row);
    // SetIssueIconAndColor with the change state already known.
    void DrawIssueRow(int index, bool changed, short row);
    void UpdateFavoritesIcon(Korvalith_internal::KV_Issue* issue, short row);
    void SetListBackgroundColors(short list);
    void InitializeIssueSummary(Korvalith_internal::KV_Project* project);
    void AppendTexts(const GS::UniString& display, const GS::UniString& sort, GS::UniString& rowText,
                     GS::UniString& sortTexts, bool notFirst);
    void AppendText(const GS::UniString& text, GS::UniString& rowText, GS::UniString& sortTexts, bool notFirst);
    void AppendTabulator(GS::UniString& rowText, GS::UniString& sortTexts);
    static void AppendCell(const GS::UniString& cell, GS::UniString& texts);
    GS::UniString GetAssignedTo(Korvalith_internal::KV_Issue* issue);
    std::wstring GetAuthor(Korvalith_internal::KV_Issue* issue);
    std::wstring GetArea(Korvalith_internal::KV_Issue* issue);
    std::wstring GetType(Korvalith_internal::KV_Issue* issue);
    std::wstring GetMilestone(Korvalith_internal::KV_Issue* issue);
    std::wstring GetPriority(Korvalith_internal::KV_Issue* issue);
    std::wstring GetVisiblefor(Korvalith_internal::KV_Issue* issue);
    std::wstring GetDeadline(Korvalith_internal::KV_Issue* issue);
    std::wstring GetLabel(Korvalith_internal::KV_Issue* issue);
    std::wstring GetApproveal(Korvalith_internal::KV_Issue* issue);
    std::wstring GetCustomselect(Korvalith_internal::KV_Issue* issue, Korvalith_internal::KV_FieldId fieldId);
    GS::UniString GetIssueNumberAsText(Korvalith_internal::KV_Issue* issue);
    GS::UniString GetModifiedAsText(Korvalith_internal::KV_Issue* issue);
    GS::UniString GetLabels(Korvalith_internal::KV_Project* project, Korvalith_internal::KV_Issue* issue);
    GS::UniString GetApprovers(Korvalith_internal::KV_Issue* issue);
    bool ComponentExistsInIssue(Korvalith_internal::KV_Issue* issue, std::wstring ifcGlobalId);
    void SetTab(short& tabCount, short width, short justification, short& newCount);
    void SetHeaderText(short list, short& headerItem, GS::UniString key);
    // Rows were dropped at the row limit by the last rebuild.
    bool TooManyIssues() const { return m_bTooManyIssues; }
    // The most rows list 23 takes.
    static constexpr int MaxIssueRows = 32500;

    // --- column model
    IssueColumnHeaders& GetHeaders() { return m_headers; }

    // --- operations of the other concerns, each in its own source
    // selected issue (DlgMainSelectedIssue.cpp)
    // Find the current issue / comment anew from the list selections; true when found.
    bool GetCurrentIssue();
    // Null and false when the selected comment is gone.
    bool GetCurrentComment();
    void GetIssueIndex();
    // The user data of a row of list 23 / 48; -1 for a row of 0 or less.
    int GetIssueIndex(short row);
    void GetCommentIndex();
    int GetCommentIndex(short row);
    // Selects the first row showing the issue and shows it; nothing when no row does.
    void SelectIssue(int index);
    void UpdateIssueInfo();
    void UpdateSelectedIssue();
    void LoadComment();
    // One snapshot in item 24; null shows nothing.
    void LoadPicture(Korvalith_internal::KV_SnapShot* snapshot);
    void LoadDefaultPicture();
    void UpdateIssueSummary(Korvalith_internal::KV_Issue* issue);
    void SetPropertyValueToSummaryList(short row, GS::UniString text);
    void SetPropertyCustomSelectValueToSummaryList(short row, Korvalith_internal::KV_Project* project,
                                                   Korvalith_internal::KV_Issue* issue,
                                                   Korvalith_internal::KV_FieldId fieldId);
    void SetPropertyCustomTextValueToSummaryList(short row, Korvalith_internal::KV_Issue* issue,
                                                 Korvalith_internal::KV_FieldId fieldId);
    void ClearLists();
    void ClearMiddleSectionFields();
    void ClearSummaryList();
    void ClearCommentList();
    void AddPropertyRowToSummaryList(short& rowCount, GS::UniString text, short& slot, bool translate);
    void AddCustomPropertyRowToSummaryList(short& rowCount, GS::UniString key, Korvalith_internal::KV_Project* project,
                                           Korvalith_internal::KV_FieldId fieldId, short& slot);
    void SetTabDataCommentList();
    void SetTabDataSummaryList();
    // A comment's text on one line: each line break becomes one blank.
    static std::wstring CommentRowText(const std::wstring& text);
    // The comment the last GetCurrentComment found; null when it found none.
    Korvalith_internal::KV_Comment* CurrentComment() const { return m_pCurrentComment; }
    // projects and recent lists (DlgMainProjects.cpp)
    void Do_NewProject();
    // An empty path asks with the open dialog.
    void Do_OpenBCF(GS::UniString path, bool skipPrompt);
    // The offline project, empty or read from the archive; false when the user cancelled the save prompt.
    bool CreateOfflineProject(GS::UniString path, bool skipPrompt);
    void Do_OpenProject();
    void LoadProject(int index);
    void OpenProjectFromMRU();
    // The project's index; -1 connected but not listed; -2 the connection failed (told).
    int TryToConnectToMRU(CData::ProjectInfo entry);
    // The choice in the recent-file pop-up (item 3).
    void OpenFileFromMRU();
    void Load_MRUs();
    void Load_MRUsProject();
    void UpdateMRUs();
    void AddToProjectMRUs();
    void UpdateMRUsProjectFilter();
    // Puts the chosen recent project first, found again by GUID and service.
    void UpdateMRUsProject(const CData::ProjectInfo& chosen);
    static GS::UniString GetRefreshTokenFromProjectMRUs(const GS::UniString& service);
    void SetProjectInfo();
    static void ShortService(GS::UniString& service);
    static GS::UniString GetShortPathName(GS::UniString path, short maximum);
    // The recent project that item 6's entry at this position shows; false for other items.
    bool RecentProjectAt(short position, CData::ProjectInfo& entry) const;
    // The visible action column's header gets the key's text.
    void CaptionActionColumn(const GS::UniString& key);
    // issue and comment actions
    void Do_AddIssue();
    void ChangeIssue();
    void DeleteCurrentIssue();
    void Do_AddComment();
    void ChangeComment();
    void DeleteCurrentComment();
    void SetIssueStatus(unsigned status);
    void SendQuickCommendText();
    // The viewpoint flag of the quick comment's edit state (items 54 and 55).
    void SetQuickCommentViewpoint(bool withViewpoint);
    // The quick assignee chosen in pop-up 26.
    void ChangeQuickAssignee();
    // Item 56's text, cut to 4000 UTF-16 units without splitting a surrogate pair.
    GS::UniString GetQuickCommentText();
    // Applies the editor's edit state to the issue; each step is guarded on its own.
    void SetIssueProperties(DlgTopic& editor, Korvalith_internal::KV_Issue* issue, bool newIssue);
    // Sets or clears the assignee; offline a typed unknown name becomes a new team member.
    void SetOwnerProperty(int userIndex, Korvalith_internal::KV_Project* project, Korvalith_internal::KV_Issue* issue,
                          const GS::UniString& assigneeText);
    // The user index of the quick-assignee choice; -1 when none matches.
    int RefreshAssignedToPopUp();
    // A new comment with the edit state's text, viewpoint and snapshot; a failure ends it, logged.
    void AddCommentAndViewpointToIssue(TopicData& data, Korvalith_internal::KV_Issue* issue);
    void SetCommentProperties(DlgTopic& editor, Korvalith_internal::KV_Issue* issue);
    void ReplaceCommentAndViewpointOfIssue(DlgTopic& editor, Korvalith_internal::KV_Comment* comment,
                                           const GS::UniString& text);
    // Online: the notified users rebuilt from the edit state on every apply.
    void UpdateNotifiedUsers(DlgTopic& editor, Korvalith_internal::KV_Issue* issue);
    // Online: the approvers rebuilt only when the chosen set differs.
    void UpdateApprovers(DlgTopic& editor, Korvalith_internal::KV_Issue* issue);
    // viewpoints (DlgMainViewpoints.cpp)
    // One note collected while a viewpoint is applied; lower numbers are shown first.
    struct ZoomMessage
    {
        GS::UniString text;
        int number = 0;
    };
    // Item 37: the shown (else the default) snapshot enlarged; a double click there applies the default viewpoint.
    void Do_ZoomTo();
    // Brings the model to the viewpoint of the current issue (null: its default viewpoint).
    void ZoomTo(Korvalith_internal::KV_ViewPoint* viewpoint);
    // Applies the viewpoint whose snapshot the palette shows.
    void ZoomToCurrentViewpoint();
    // Fills the viewpoint from the front window: camera or 2D view, planes, components, optionally a snapshot.
    void SetView(Korvalith_internal::KV_ViewPoint* viewpoint, bool is3D, bool withSnapshot);
    // Inserts the note before the first one with a greater number and shows item 42.
    void AddZoomMessage(const GS::UniString& text, int number);
    // The view database of that window type with exactly that name; false for other types or no match.
    bool SearchDatabase(std::int32_t type, const GS::UniString& name, API_DatabaseUnId& id);
    // header events and the publish-problem column (DlgMainHeader.cpp, DlgMainPublishProblems.cpp)
    // Each handles list 23 only; the data points at a DGListMsgData (null: nothing happens).
    void OnHeaderClick(short item, DGMessageData msgData);
    void OnHeaderDrag(short item, DGMessageData msgData);
    // Takes the new width of phase 2 into the column model without redrawing.
    void OnHeaderResize(short item, DGMessageData msgData);
    // The column chooser; toggles apply only when it closes without a command.
    void OnHeaderButtonClick(short item);
    // A header click: reverses the sorted column or sorts by the other one, keeping the direction.
    void RefreshArrowInIssueList(short headerItem);
    // The sort arrow moves from one header item to another.
    void RefreshArrowInIssueListAfterDrag(short from, short to);
    // One arrow, on the column model's sorted header item in its direction; the other header items lose theirs.
    void ShowSortArrow();
    // Rows rebuilt in the model's column order, the current issue selected again.
    void ReloadIssueListKeepingSelection();
    // The header item (from 1) whose tab holds the row click's x strictly inside; 0 when none.
    short GetClickedColumnNumber(DGMessageData msgData);
    // A click on the action column of a changed issue of a server project: explains the last publish
    // failure, opens the conflict dialog, or toggles the issue's publish mark.
    void Handle_Changed_Click();
    // favourites and the filter state (DlgMainFavorites.cpp)
    void ToggleFavoritesSet(int set);
    void UpdateFavoritesButtons();
    // Tooltip and icon of toggle button 0..2; false, both untouched, without a selected issue.
    bool GetSetResetFavoritesText(int set, GS::UniString& text, short& icon);
    // Resets the filter values the project at the index does not offer; false when one was reset.
    bool FiltersValid(int projectIndex);
    void SetCurrentFavoritesFilter(int entry);
    void SetFilterInfo();
    void ApplyIssueFilter(bool hideInvisibleForAll, bool showActive, bool showResolved, bool showClosed,
                          bool showToApprove, int milestone, int label, int area, int type, int custom1, int custom2,
                          GS::UniString assignedToEmail, GS::UniString createdByEmail, int priority, int deadline);
    // The issue filter dialog on the palette's filter state; applies what the user confirms.
    void RunIssueFilterDialog();
    // The viewpoint information dialog on the viewpoint (null: none).
    void RunViewpointInfoDialog(Korvalith_internal::KV_ViewPoint* viewpoint);
    // True when the user must be asked before all components of the viewpoint are loaded.
    bool AskComponentRetrieveQuestion(Korvalith_internal::KV_ViewPoint* viewpoint);
    // The notes collected while a viewpoint was applied, joined by blank lines; empty when none.
    GS::UniString GetZoomMessageText() const;

private:
    short m_shDlgId = 0;
    char m_szSeparator[8] = {};
    GS::UniString m_usSeparator;
    std::vector<IssueItem> m_vIssueItems;
    // Rebuild step: the rows of every admitted issue into m_vIssueItems, and the
    // jump target. Shares of a long list go to the work pool, which also keys and
    // sorts them: true when the rows come keyed and sorted, false in index order.
    bool CollectIssueRows(Korvalith_internal::KV_Project* project, unsigned custom1Options, unsigned custom2Options);
    GS::UniString m_usFilterInfo;
    GS::UniString m_usMinimizedState;
    std::wstring m_wsShownViewpointGuid;
    Korvalith_internal::KV_Issue* m_pCurrentIssue = nullptr;
    Korvalith_internal::KV_Comment* m_pCurrentComment = nullptr;
    bool m_bListLoading = false;
    bool m_bTooManyIssues = false;
    IssueColumnHeaders m_headers;
    GS::UniString m_usQuickAssignee;
    // The quick comment's edit state, reused by every quick comment.
    TopicData m_topicData;
    short m_shCommentTabs[3] = {-1, -1, -1};
    short m_shSummaryTabs[2] = {-1, -1};
    short m_shSummaryRows[20] = {};
    // The list SetTab works on.
    short m_shTabList = 0;
    void FillCommentList(Korvalith_internal::KV_Issue* issue);
    void ShowSnapshot(Korvalith_internal::KV_SnapShot* snapshot);
    GS::UniString GetSummaryDeadline(Korvalith_internal::KV_Project* project, Korvalith_internal::KV_Issue* issue);
    void SetUpTabs(short list, const short* widths, short* tabs, const char* const* keys, short count);
    // SetIssueProperties' comment step: a new issue's first comment, a new comment, or the edited one.
    void ApplyEditedComment(DlgTopic& editor, Korvalith_internal::KV_Issue* issue, bool newIssue);
    GS::Array<ZoomMessage> m_zoomMessages;
};

// The palette's static callback: dispatches to the object in userData; every exception is logged and dropped (then 0).
short DlgMain_CB(short message, short dialId, short item, DGUserData userData, DGMessageData msgData);
// On palette message 1 closes the modeless palette; every other message is ignored. Always 0.
GSErrCode DlgMainRegister_CB(std::int32_t referenceID, API_PaletteMessageID messageID, std::intptr_t param);

// Strict-weak orders of the issue rows: changed rows first both ways, then the sort key.
// By reference: a sort of many rows would copy three texts per comparison.
bool sortUp(const IssueItem& a, const IssueItem& b);
bool sortDown(const IssueItem& a, const IssueItem& b);
std::map<unsigned, std::wstring> GetCustomSelectFieldLabels(Korvalith_internal::KV_Project* project,
                                                            Korvalith_internal::KV_FieldId fieldId);
std::wstring GetCustomSelectFieldLabel(Korvalith_internal::KV_Project* project,
                                       Korvalith_internal::KV_FieldId fieldId, unsigned value);

// The palette the shell created last; null when none.
extern DlgMain*& dlgMain;
// Model index of the issue in list 23's selected row; -1 none.
extern int& iIssueIndex;
// Index within the current issue of the comment in list 48's selected row; -1 none.
extern int& iCommentIndex;
// Index of the shown project in the project manager's list; -1 none.
extern int& iProjectIndex;
extern int& iCheckedForUpdates;
extern bool& bDialogMinimumState;
extern short& shVerticalDialogSize;
extern short& shVerticalGrowOutside;
extern short& shVerticalGrowInside;
extern short& shMinHeight;
extern short& shMiddleHeight;
extern short& shInitialDialogWidth;
extern short& shInitialDialogHeight;
extern short& shKey_Enter;
extern short& shKey_Return;
// True only while the Enter key in item 13 rebuilds the list.
extern bool& bFilterOnText;
// The model index last handled by the click and by the change handling of list 23; -1 none.
extern int& iIssueIdxOnClick;
extern int& iIssueIdxOnChange;
// A row whose number equals the all-digit filter text was added in this rebuild.
extern bool& bJumpToIssue;
extern std::uint32_t& uiIssueIdxToJumpTo;
