#pragma once

#include "ACAPIModel.h"
#include "AddOnState.h"
#include "Array.h"
#include "DG.h"
#include "KV_IBcfConnection.h"
#include "KV_User.h"
#include "Location.h"
#include "UniString.h"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace Korvalith::IssueFilter {
class IssueFilterValues;
} // namespace Korvalith::IssueFilter

namespace Korvalith_internal {
class KV_Issue;
class KV_Project;
class KV_ProjectManager;
struct KV_Approver;
} // namespace Korvalith_internal

// Add-on-wide services and state of the user interface: language texts,
// alerts, captions and tool tips, language folders, the work folder, the shell
// and web pages, the issue-list filter and its summary, the user cache,
// favourites and the proxy.
class Main
{
public:
    Main() = delete;

    static bool& bTextsLoaded;
    static GS::UniString& usCurrentLanguage;
    static GS::UniString& TEXT_OK;
    static GS::UniString& TEXT_YES;
    static GS::UniString& TEXT_NO;
    static GS::UniString& TEXT_CANCEL;
    static GS::UniString& strUNZIP_FOLDER;

    // Loads the chosen language completed from English, once; alerts when loading fails.
    static void LoadTexts();
    // The language text of a key; empty before the texts are loaded or for a missing key,
    // which is logged the first time it is asked for after each load.
    static GS::UniString GetText(const GS::UniString& key);
    static std::wstring GetTextw(const GS::UniString& key);
    // The text with the first {0} (and {1}) replaced by the arguments.
    static GS::UniString GetText1(const GS::UniString& key, const GS::UniString& a0);
    static GS::UniString GetText2(const GS::UniString& key, const GS::UniString& a0, const GS::UniString& a1);
    static void TranslateCaption(short dialog, const GS::UniString& key, short item);
    // Sets the tool tip of the item from its help anchor's language text; false when there is none.
    static bool SetTooltip(short dialog, short item, DGMessageData& record);
    // False when the record address is 0, else sets its text.
    static bool SetTooltip(DGMessageData& record, const GS::UniString& text);
    static void SetDialogsizeFromGRC(short dialog);
    // An alert with the palette made inactive around it; an empty title is the add-on's name.
    static short ShowMessage(GS::UniString title, const GS::UniString& largeText, const GS::UniString& smallText,
                             const GS::UniString& button1, const GS::UniString& button2, const GS::UniString& button3,
                             short alertType);
    // Opens a new main palette as dlgMain; its dialog id, or 0 when it could not be made. The object of a
    // closed palette is freed here; while the last one is still open it stays and its id is returned.
    static short ShowTopiqa(short mode);
    // Frees the palette object; its window is closed first when still open.
    static void ReleaseTopiqa();
    // Forwarders to dlgMain, which must exist.
    static void ClearAll(bool discard);
    static void LoadIssueList();
    static void UpdateMRUs();
    static void SetDialogCaption();
    static void ShowInfo();
    // The settings dialog, as the palette's settings button opens it.
    static void ShowSettings();
    static void ShowHelp();

    static GS::UniString GetLanguagesPath(bool withLanguages);
    static GS::UniString GetLanguagePath(bool withLanguages);
    static IO::Location GetCustomLanguagePath();
    static void GetInstalledLanguages(GS::Array<GS::UniString>& codes);
    static void GetInstalledLanguagesAndCustom(GS::Array<GS::UniString>& codes);
    static GS::UniString ToLongLanguageName(const GS::UniString& code);

    static GS::UniString GetCurrentPicturePath();
    static void CreateUnzipFolder();
    static void CreateGUID(std::string& text);

    // --- shell and web pages
    // The add-on's product token, version text and client tag: every part that
    // creates the project manager passes these.
    static const wchar_t* const PRODUCT_TOKEN;
    static const wchar_t* const CLIENT_VERSION;
    static const wchar_t* const CLIENT_TAG;
    // The process-wide project manager, created with the three values above at the first call.
    static Korvalith_internal::KV_ProjectManager* GetProjectManager();
    // Deletes the process-wide project manager when GetProjectManager made it; the add-on's unload does this,
    // since the module's memory goes with it.
    static void ReleaseProjectManager();
    // The hosted issue service's server (host name, optionally ":port"); the
    // setting TOPIQA_ISSUE_SERVER replaces it.
    static GS::UniString GetIssueServiceAddress();
    static void ShowHelpOnlineOffline();
    // Opens an http(s) address or an existing file (by its absolute path) with
    // the desktop's opener, never through a shell; true when it ended with status 0.
    // Anything else, or a non-empty argument text, is refused with false.
    static bool ShellOpen(const GS::UniString& target, const std::wstring& arguments);
    // Opens the address, with "http://" put in front unless it starts with "http://" or "https://".
    static void StartUrl(const std::wstring& url);
    static GS::UniString GetCopyRightString();

    // --- issue-list filter (read by the main palette)
    static bool& bShowActive;
    static bool& bShowResolved;
    static bool& bShowClosed;
    static bool& bHideInvisibleForAll;
    static bool& bShowToApprove;
    static std::int32_t& iFilterMilestoneIndex;
    static std::int32_t& iFilterLabelIndex;
    static std::int32_t& iFilterAreaIndex;
    static std::int32_t& iFilterTypeIndex;
    static std::int32_t& iFilterCustom1Index;
    static std::int32_t& iFilterCustom2Index;
    static std::int32_t& iFilterPriorityIndex;
    static GS::UniString& usFilterAssignedToEmail;
    static GS::UniString& usFilterCreatedByEmail;
    static std::int32_t& iFilterDeadline;
    static std::int32_t& iFilterFavoriteIndex;
    static bool& bOnlineMode;

    // --- the current project's record for the recent-project list
    static GS::UniString& piCurrent_usService;
    static GS::UniString& piCurrent_usUsername;
    static GS::UniString& piCurrent_usProjectName;
    static GS::UniString& piCurrent_usProjectGuid;
    static GS::UniString& piCurrent_usRefreshToken;
    static bool& piCurrent_bShowActive;
    static bool& piCurrent_bShowResolved;
    static bool& piCurrent_bShowClosed;
    static bool& piCurrent_bHideInvisibleForAll;
    static bool& piCurrent_bShowToApprove;
    static std::int32_t& piCurrent_iMilestoneFilterIndex;
    static std::int32_t& piCurrent_iLabelFilterIndex;
    static std::int32_t& piCurrent_iAreaFilterIndex;
    static std::int32_t& piCurrent_iTypeFilterIndex;
    static std::int32_t& piCurrent_iCustom1FilterIndex;
    static std::int32_t& piCurrent_iCustom2FilterIndex;
    static GS::UniString& piCurrent_usAssignedToFilterEmail;
    static GS::UniString& piCurrent_usCreatedByFilterEmail;
    static std::int32_t& piCurrent_iPriorityFilterIndex;
    static std::int32_t& piCurrent_iFavoritesFilterIndex;
    static std::int32_t& piCurrent_iDeadlineFilter;
    static GS::UniString& m_sCurrentProjectGuid;
    static GS::UniString& m_sCurrentSpace;
    static GS::UniString& m_sCurrentRefreshToken;
    static bool& bSaveToProjectMRU;

    // --- further state of the main palette and the issue editor
    static bool& bSaveSelectedObjects;
    static bool& useQuickZoom;
    static bool& bRememberMe;
    static GS::Array<API_Guid>& IFCelemsZoomedTo;
    static GS::Array<GS::UniString>& vIfcGuids;
    static std::int32_t& tPngFileTime;
    static GS::UniString& sLastPictureLoaded;

    // The project manager's active project; KV_Exception when there is none.
    static Korvalith_internal::KV_Project* GetActiveProject();

    // --- users
    // Refills the user cache from the active project (there must be one).
    static void GetProjectUsers();
    // "GUI_UNASSIGNED" for a negative index, else the cached user's name.
    static GS::UniString GetUserName(short index);
    static GS::UniString GetUsernameFromUserGUID(const std::wstring& guid);
    // The approver's user GUID: the issue keeps its approvers by their users, a server's
    // merge hands them in by GUID.
    static std::wstring ApproverGuid(const Korvalith_internal::KV_Approver& approver);
    // Empty when reading the user throws.
    static GS::UniString GetUserNameFromIndex(Korvalith_internal::KV_Project* project, unsigned index);
    // The name of the user with the e-mail, in any letter case; empty when none.
    static GS::UniString GetUserName(Korvalith_internal::KV_Project* project, const GS::UniString& email);
    static bool GetUserIndexByEmail(Korvalith_internal::KV_Project* project, GS::UniString email, unsigned& index);
    static bool UserNameIsValidEmail(const GS::UniString& text);

    // --- filter
    static std::int32_t EpochRoundToDays(std::int32_t seconds);
    // Every flag becomes !value, every index -1, the e-mails empty, the deadline 0; favourites stay.
    static void ResetFilters(bool value);
    static void UpdateCurrentProjectInfo();
    static void AddFilterInfo(GS::UniString& summary, const GS::UniString& part);
    static void AddFilterInfo(GS::UniString& summary, const GS::UniString& label, const GS::UniString& value,
                              const GS::UniString& quote);
    static GS::UniString GetStatusString(Korvalith_internal::KV_Issue* issue);
    // The summary of the filter members over the active project.
    static GS::UniString GetGlobalFilterInfo();
    // The one-line summary of a filter; the favourites index comes from iFilterFavoriteIndex.
    static GS::UniString GenerateFilterDescription(Korvalith_internal::KV_Project* project, bool showActive,
                                                   bool showResolved, bool showClosed, bool hideInvisibleForAll,
                                                   bool showToApprove,
                                                   std::int32_t areaIndex, std::int32_t milestoneIndex,
                                                   std::int32_t labelIndex, std::int32_t typeIndex,
                                                   std::int32_t custom1Index, std::int32_t custom2Index,
                                                   const GS::UniString& assignedToEmail,
                                                   const GS::UniString& createdByEmail, std::int32_t priorityIndex,
                                                   std::int32_t deadlineDays, bool online);
    static void SetIssueSelectionFilter(bool assignedToMe, bool active, bool resolved, bool closed, bool toApprove);
    // The palette filter as the filter core's record; the fields the palette lacks (search, operators,
    // approver) keep the record's defaults, a negative deadline becomes none (0).
    static Korvalith::IssueFilter::IssueFilterValues GetFilterValues();
    // Makes the record the palette filter; the fields the palette lacks are not read.
    static void SetFilterValues(const Korvalith::IssueFilter::IssueFilterValues& values);

    // --- favourites
    static bool IssueIsInFavoritesSet(Korvalith_internal::KV_Issue* issue, unsigned set);
    // The icon of the sets the issue is in; -1 for none.
    static short GetFavoritesIcon(Korvalith_internal::KV_Issue* issue);
    static void SetFavoritesSet(Korvalith_internal::KV_Issue* issue, bool red, bool yellow, bool green);

    // --- proxy
    // The proxy of the settings; an empty host when it is not enabled. The port reads like atoi.
    struct ProxySettings
    {
        std::wstring host;
        unsigned port = 0;
        std::wstring user;
        std::wstring password;
    };
    static ProxySettings GetProxySettings();
    // Hands the proxy settings to the project manager before a connection.
    static void ApplyProxySettings();
    // Tests the hosted issue service through the given proxy; TestFailed on an exception.
    static Korvalith_internal::KV_TestConnectResult TestProxy(const std::wstring& address, unsigned port,
                                                              const std::wstring& user, const std::wstring& password);

    // --- pop-ups
    // Inserts sorted after the first startIndex fixed items; true when the new item was selected.
    // A loop adding many entries queues them in one SortedPopup instead.
    static bool AddItemToSortedPopup(short dialog, short popup, const GS::UniString& text, std::uint32_t userData,
                                     std::int32_t selectValue, short startIndex);
    static short GetSelectedUserdata(short dialog, short popup);
    // Selects every item whose user data is the value, so the last one stays selected.
    static bool SelectPulldownItem(short dialog, short popup, short value);
    static void AddTransparantIconsToPullDown(short dialog, short popup);

    static GS::UniString ReadStringFromRegistry(const GS::UniString& key);
    static void WriteStringToRegistry(const GS::UniString& key, const GS::UniString& value);
    static std::set<std::wstring>& GetPublishIssueProblems();
    // Forgets the index of the user cache, kept beside the add-on's state; part of AddOnState::Reset.
    static void ForgetCaches();
};

// The user cache of the active project and the signed-in user.
extern std::vector<Korvalith_internal::KV_User>& refCurrentUsers;
extern std::wstring& strCurrentUserEmail;
extern std::int32_t& CurrentUserIndex;
extern std::wstring& CurrentUserGUID;
