#pragma once

#include "ACAPIModel.h"
#include "Array.h"
#include "CData.h"
#include "KV_User.h"
#include "UniString.h"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

class DlgMain;

namespace Korvalith_internal {
class KV_Project;
} // namespace Korvalith_internal

// Everything the add-on keeps for the whole process, in one place: what a
// session of the palette leaves behind must not reach the next one (a module
// loaded again, the next test). The old names (Main::bShowActive, dlgMain,
// CData's settings, ...) are references bound to these members, so callers
// stay as they were. Each member starts with the value it had as a global.
class AddOnState
{
public:
    // Language texts of the add-on (Main).
    struct Texts
    {
        bool bTextsLoaded = false;
        GS::UniString usCurrentLanguage;
        GS::UniString TEXT_OK;
        GS::UniString TEXT_YES;
        GS::UniString TEXT_NO;
        GS::UniString TEXT_CANCEL;
        GS::UniString strUNZIP_FOLDER;
        // Keys asked for but missing since the texts were last loaded (locked in Main.cpp).
        std::set<std::string> missingKeys;
    };

    // The issue-list filter the palette shows (Main).
    struct Filter
    {
        bool bShowActive = false;
        bool bShowResolved = false;
        bool bShowClosed = false;
        bool bHideInvisibleForAll = false;
        bool bShowToApprove = false;
        std::int32_t iFilterMilestoneIndex = 0;
        std::int32_t iFilterLabelIndex = 0;
        std::int32_t iFilterAreaIndex = 0;
        std::int32_t iFilterTypeIndex = 0;
        std::int32_t iFilterCustom1Index = 0;
        std::int32_t iFilterCustom2Index = 0;
        std::int32_t iFilterPriorityIndex = 0;
        GS::UniString usFilterAssignedToEmail;
        GS::UniString usFilterCreatedByEmail;
        std::int32_t iFilterDeadline = 0;
        std::int32_t iFilterFavoriteIndex = 0;
        bool bOnlineMode = false;
    };

    // The current project's record for the recent-project list (Main).
    struct CurrentProject
    {
        GS::UniString piCurrent_usService;
        GS::UniString piCurrent_usUsername;
        GS::UniString piCurrent_usProjectName;
        GS::UniString piCurrent_usProjectGuid;
        GS::UniString piCurrent_usRefreshToken;
        bool piCurrent_bShowActive = false;
        bool piCurrent_bShowResolved = false;
        bool piCurrent_bShowClosed = false;
        bool piCurrent_bHideInvisibleForAll = false;
        bool piCurrent_bShowToApprove = false;
        std::int32_t piCurrent_iMilestoneFilterIndex = 0;
        std::int32_t piCurrent_iLabelFilterIndex = 0;
        std::int32_t piCurrent_iAreaFilterIndex = 0;
        std::int32_t piCurrent_iTypeFilterIndex = 0;
        std::int32_t piCurrent_iCustom1FilterIndex = 0;
        std::int32_t piCurrent_iCustom2FilterIndex = 0;
        GS::UniString piCurrent_usAssignedToFilterEmail;
        GS::UniString piCurrent_usCreatedByFilterEmail;
        std::int32_t piCurrent_iPriorityFilterIndex = 0;
        std::int32_t piCurrent_iFavoritesFilterIndex = 0;
        std::int32_t piCurrent_iDeadlineFilter = 0;
        GS::UniString m_sCurrentProjectGuid;
        GS::UniString m_sCurrentSpace;
        GS::UniString m_sCurrentRefreshToken;
        bool bSaveToProjectMRU = false;
    };

    // The issue editor, zooming and pictures (Main).
    struct Editor
    {
        bool bSaveSelectedObjects = false;
        bool useQuickZoom = false;
        bool bRememberMe = false;
        GS::Array<API_Guid> IFCelemsZoomedTo;
        GS::Array<GS::UniString> vIfcGuids;
        std::int32_t tPngFileTime = 0;
        GS::UniString sLastPictureLoaded;
    };

    // The active project's users and the signed-in user (Main).
    struct Users
    {
        std::vector<Korvalith_internal::KV_User> refCurrentUsers;
        std::wstring strCurrentUserEmail;
        std::int32_t CurrentUserIndex = 0;
        std::wstring CurrentUserGUID;
    };

    // The settings file as read and as it will be written (CData).
    struct Settings
    {
        static constexpr const char* defaultViewSetting = "From active view";
        // A "key=value" line of the file.
        struct IniField
        {
            GS::UniString key;
            GS::UniString value;
        };
        GS::UniString m_sLanguage;
        GS::UniString m_sViewSetting{defaultViewSetting};
        GS::UniString m_sLinkObjects{"1"};
        GS::UniString m_sMinimizedState{"0"};
        GS::UniString m_sLoginName;
        GS::UniString m_sLoginName_OFFLINE;
        GS::UniString m_sService;
        GS::UniString m_sProxyPort{"80"};
        GS::UniString m_sProxyLoginName;
        GS::UniString m_sProxyPassword;
        GS::UniString m_sProxyService;
        bool m_bProxyEnabled = false;
        GS::UniString m_sMainDialogWidth;
        GS::UniString m_sMainDialogHeight;
        GS::UniString m_sLastStartedVersion;
        GS::UniString m_sLastDirectoryUsed;
        GS::Array<GS::UniString> m_MRUs;
        GS::Array<CData::ConnectInfo> m_MRUs_Connect;
        GS::Array<CData::ProjectInfo> m_MRUs_Project;
        GS::Array<short> m_CommentHeaders;

        GS::Array<IniField> colIniValues;
        GS::Array<GS::UniString> colPrefs;
        bool bLoaded = false;
        // The file held something we could not read: it is kept aside before the next save.
        bool bSetAside = false;
        // Why the file was not read (whole); empty when it was or there is none.
        GS::UniString sReadProblem;
        // Where the last save kept the unreadable file, until the user has been told.
        GS::UniString sSetAsideAs;
        // The scrambled form of the password last read or written: a scrambled text
        // differs at every scrambling, and an unchanged file must stay byte-identical.
        GS::UniString sScrambledFor;
        std::string sScrambled;
    };

    // The main palette (DlgMain, AddOnMain) and its issue list.
    struct Palette
    {
        // The palette the shell created last; null when none.
        DlgMain* dlgMain = nullptr;
        // The palette's dialog id as the menu command opened it; 0 when none.
        short m_shDialogID = 0;
        int iIssueIndex = -1;
        int iCommentIndex = -1;
        int iProjectIndex = -1;
        int iCheckedForUpdates = 0;
        bool bFilterOnText = false;
        int iIssueIdxOnClick = -1;
        int iIssueIdxOnChange = -1;
        bool bJumpToIssue = false;
        std::uint32_t uiIssueIdxToJumpTo = 0;
        // The tab last shown under the selected issue.
        short actTab = 0;
        // Problems of the last publish, by issue.
        std::set<std::wstring> publishIssueProblems;
        // The project the filter dialog reads from (IssueFilterView).
        Korvalith_internal::KV_Project* filterViewProject = nullptr;
    };

    // The palette's measured layout (DlgMain).
    struct Layout
    {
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
    };

    // The connection dialog's last result (DlgConnect).
    struct Connect
    {
        // True while the dialog shows a connection.
        bool isConnected = false;
        // The active user at the last OK.
        GS::UniString usUserNameT;
    };

    Texts texts;
    Filter filter;
    CurrentProject currentProject;
    Editor editor;
    Users users;
    Settings settings;
    Palette palette;
    Layout layout;
    Connect connect;

    // Puts every member back to its start value, and with them the state kept beside this object (the
    // language table, the users' index, the offline project's file, the database the clipping planes
    // left). Only while no palette is open and no worker of the add-on runs: after the module's unload
    // has released the palette and the project manager, and in a test's tear-down.
    static void Reset();
};

// The one state object. Made before main like any global, but the references
// bound to its members only take addresses, so the order of the globals'
// making does not matter; it is read and written only after main starts.
extern AddOnState theAddOnState;
