#pragma once

#include "ACAPIModel.h"
#include "ACUIPalette.h"
#include "DG.h"
#include "IssueColumnHeaders.h"
#include "IssueItem.h"
#include "UniString.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace Korvalith_internal {
class KV_Comment;
class KV_Issue;
class KV_Project;
class KV_ViewPoint;
} // namespace Korvalith_internal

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

// The add-on's dockable main palette (resource 32500), driven by DlgMain_CB.
// Its operations are spread over sources by concern: DlgMain.cpp (construction,
// dispatch, item handlers, update poll, close and reset), DlgMainLayout.cpp
// (resizing, minimising, docking, tabs), DlgMainControls.cpp (enable rules,
// status buttons), DlgMainIssueList.cpp (rows, filtering, sorting), and later
// files for the other concerns (DlgMainPending.cpp holds their inert bodies).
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

    // --- operations of later concerns the frame calls; inert until their
    // features arrive (DlgMainPending.cpp)
    // selected issue
    // Find the current issue / comment anew from the list selections; true when found.
    bool GetCurrentIssue();
    bool GetCurrentComment();
    void GetIssueIndex();
    void UpdateIssueInfo();
    void UpdateSelectedIssue();
    void GetCommentIndex();
    void LoadComment();
    void ClearLists();
    void ClearMiddleSectionFields();
    void AddPropertyRowToSummaryList(short& rowCount, GS::UniString text, short& slot, bool translate);
    void AddCustomPropertyRowToSummaryList(short& rowCount, GS::UniString key, Korvalith_internal::KV_Project* project,
                                           Korvalith_internal::KV_FieldId fieldId, short& slot);
    void SetTabDataCommentList();
    void SetTabDataSummaryList();
    // projects and recent lists
    void Do_NewProject();
    void Do_OpenBCF(GS::UniString path, bool skipPrompt);
    void Do_OpenProject();
    void OpenProjectFromMRU();
    // The choice in the recent-file pop-up (item 3).
    void OpenFileFromMRU();
    void Load_MRUs();
    void Load_MRUsProject();
    void UpdateMRUs();
    void SetProjectInfo();
    void ShortService(GS::UniString& service);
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
    // viewpoints
    void Do_ZoomTo();
    void ZoomTo(Korvalith_internal::KV_ViewPoint* viewpoint);
    void ZoomToCurrentViewpoint();
    // header events and the publish-problem column
    void OnHeaderClick(short item, DGMessageData msgData);
    void OnHeaderDrag(short item, DGMessageData msgData);
    void OnHeaderResize(short item, DGMessageData msgData);
    void OnHeaderButtonClick(short item);
    short GetClickedColumnNumber(DGMessageData msgData);
    void Handle_Changed_Click();
    // favourites and the filter state
    void ToggleFavoritesSet(int set);
    bool GetSetResetFavoritesText(int set, GS::UniString& text);
    void SetCurrentFavoritesFilter(int entry);
    void SetFilterInfo();
    void ApplyIssueFilter(bool hideInvisibleForAll, bool showActive, bool showResolved, bool showClosed,
                          bool showToApprove, int milestone, int label, int area, int type, int custom1, int custom2,
                          GS::UniString assignedToEmail, GS::UniString createdByEmail, int priority, int deadline);
    // The issue filter dialog on the palette's filter state; applies what the user confirms.
    void RunIssueFilterDialog();
    // The new-version dialog, modal.
    void RunNewVersionDialog();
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
    short m_shCommentTabs[3] = {-1, -1, -1};
    short m_shSummaryTabs[2] = {-1, -1};
    short m_shSummaryRows[20] = {};
};

// Publishing and saving the shown project; the project text of the palette.
// Inert until publishing arrives (DlgMainPending.cpp).
class Project
{
public:
    Project() = delete;
    static GS::UniString usProjectFile;
    static bool Publish();
    static int Save();
    // True when the caller may close or replace the project.
    static bool CheckProjectChanged(bool allowCancel);
};

// The palette's static callback: dispatches to the object in userData and drops every exception (then 0).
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
extern DlgMain* dlgMain;
// Model index of the issue in list 23's selected row; -1 none.
extern int iIssueIndex;
// Index within the current issue of the comment in list 48's selected row; -1 none.
extern int iCommentIndex;
// Index of the shown project in the project manager's list; -1 none.
extern int iProjectIndex;
extern int iCheckedForUpdates;
extern bool bDialogMinimumState;
extern short shVerticalDialogSize;
extern short shVerticalGrowOutside;
extern short shVerticalGrowInside;
extern short shMinHeight;
extern short shMiddleHeight;
extern short shInitialDialogWidth;
extern short shInitialDialogHeight;
extern short shKey_Enter;
extern short shKey_Return;
// True only while the Enter key in item 13 rebuilds the list.
extern bool bFilterOnText;
// The model index last handled by the click and by the change handling of list 23; -1 none.
extern int iIssueIdxOnClick;
extern int iIssueIdxOnChange;
// A row whose number equals the all-digit filter text was added in this rebuild.
extern bool bJumpToIssue;
extern std::uint32_t uiIssueIdxToJumpTo;
