#pragma once

#include "Array.h"
#include "UniString.h"

#include <cstdint>

// The add-on's per-user settings and recent lists, read once per process from
// the settings file and written whole by SaveSettings. Setters change memory only.
class CData
{
public:
    struct ConnectInfo
    {
        GS::UniString sService;
        bool operator==(const ConnectInfo& other) const { return sService == other.sService; }
    };

    // A recent server project with the palette's filter state for it.
    struct ProjectInfo
    {
        GS::UniString sService;
        GS::UniString sUserName;
        GS::UniString sRefreshToken;
        GS::UniString sProjectName;
        GS::UniString sProjectGuid;
        bool bShowActive = true;
        bool bShowResolved = true;
        bool bShowClosed = false;
        bool bHideInvisibleForAll = false;
        bool bShowToApprove = false;
        std::int32_t iAreaIndex = -1;
        std::int32_t iMilestoneIndex = -1;
        std::int32_t iLabelIndex = -1;
        std::int32_t iTypeIndex = -1;
        std::int32_t iCustom1Index = -1;
        std::int32_t iCustom2Index = -1;
        GS::UniString sAssignedTo;
        GS::UniString sCreatedBy;
        std::int32_t iPriorityIndex = -1;
        std::int32_t iFavoritesIndex = -1;
        std::int32_t iDeadline = 0;
    };

    CData() = default;

    // Reads the settings file at the first call of the process; true in every case.
    // A file that is no regular file of the user's (a FIFO, a device, a link to
    // one), larger than CFile::MaxSmallFileBytes or not UTF-8 is not taken
    // (whole): the defaults apply, GetReadProblem says why, and the next save
    // keeps the file aside before writing a new one.
    static bool GetSettings();
    // Why the settings file was not read whole; empty when it was, or there is none.
    static GS::UniString GetReadProblem();
    // Writes the whole file: owner-only, replaced only by a complete new file (a link at its path is replaced,
    // its target left alone). False when it could not be written.
    static bool SaveSettings();
    // The path a save kept the unreadable settings file under, handed out once for telling the user; empty
    // when no save has set one aside since.
    static GS::UniString TakeSetAsideName();
    // Forgets what was read and set, as an unloaded add-on does; the next GetSettings reads the file again.
    static void Forget();
    // The settings file's path; empty when the preferences folder is unknown.
    static GS::UniString GetSettingsFilePath();
    // The language of the user's environment (LC_ALL, LC_MESSAGES, LANG); empty for none.
    static GS::UniString GetSystemLanguage();

    static GS::UniString GetLanguage();
    static void SetLanguage(const GS::UniString& value);
    static GS::UniString GetUrlLanguage();
    static GS::UniString GetLoginName();
    static void SetLoginName(const GS::UniString& value);
    static GS::UniString GetLoginName_OFFLINE();
    static void SetLoginName_OFFLINE(const GS::UniString& value);
    static GS::UniString GetService();
    static void SetService(const GS::UniString& value);
    static GS::UniString GetProxyPort();
    static void SetProxyPort(const GS::UniString& value);
    static GS::UniString GetProxyLoginName();
    static void SetProxyLoginName(const GS::UniString& value);
    static GS::UniString GetProxyPassword();
    static void SetProxyPassword(const GS::UniString& value);
    static GS::UniString GetProxyService();
    static void SetProxyService(const GS::UniString& value);
    static bool GetProxyEnabled();
    static void SetProxyEnabled(bool value);
    static GS::UniString GetViewSetting();
    static void SetViewSetting(const GS::UniString& value);
    static GS::UniString GetLinkObjects();
    static void SetLinkObjects(const GS::UniString& value);
    static GS::UniString GetMinimizedState();
    static void SetMinimizedState(const GS::UniString& value);
    static GS::UniString GetMainDialogWidth();
    static void SetMainDialogWidth(const GS::UniString& value);
    static GS::UniString GetMainDialogHeight();
    static void SetMainDialogHeight(const GS::UniString& value);
    static GS::UniString GetLastStartedVersion();
    static void SetLastStartedVersion(const GS::UniString& value);
    static GS::UniString GetLastDirectoryUsed();
    static void SetLastDirectoryUsed(const GS::UniString& value);

    // The recent files, newest first: kept as RecentFilePath, one entry per file (in any letter case), at most 10.
    static GS::Array<GS::UniString> GetMRUs();
    // Takes the list in that form; of entries naming the same file the first stays.
    static void SetMRUs(const GS::Array<GS::UniString>& value);
    // The form a recent file is kept in: absolute (from the working folder) and without ".", ".." or doubled "/".
    static GS::UniString RecentFilePath(const GS::UniString& path);
    static void Clear_MRUs();
    static GS::Array<ConnectInfo> GetMRUs_Connect();
    static void SetMRUs_Connect(const GS::Array<ConnectInfo>& value);
    static GS::Array<ProjectInfo> GetMRUs_Project();
    static void SetMRUs_Project(const GS::Array<ProjectInfo>& value);
    static void Clear_MRUsProject();
    static GS::Array<short> GetCommentHeaders();
    static void SetCommentHeaders(const GS::Array<short>& value);
};
