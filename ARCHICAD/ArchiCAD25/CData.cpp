/*
 * Loads and saves the add-on's per-user settings as key=value lines in one file under the user's
 * preferences folder, keeping every value in theAddOnState.settings through the file-local
 * reference aliases below. GetSettings reads once per process: ReadLines splits the file, the
 * lines become IniField pairs in colIniValues, SearchPref looks each key up with a default, and
 * values outside their allowed sets are reset. SaveSettings goes the other way: AddToPrefs builds
 * colPrefs, the text gets a "[settings]" header and replaces the old file. A file not read whole
 * sets bSetAside, so the next save moves it aside first.
 */
#include "CData.h"

#include "AddOnState.h"

#include "CFile.h"
#include "Encryption.h"
#include "FileSystem.h"
#include "KV_File.h"
#include "KV_Log.h"
#include "KV_SaveTarget.h"
#include "TypeConv.h"

#include <boost/filesystem.hpp>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using IniField = AddOnState::Settings::IniField;

// SettingsFile joins this name to SettingsFolder, so the path read and the path saved both derive
// from it.
const char* const settingsFileName = "Topiqa2-0.ini";
const char* const defaultViewSetting = AddOnState::Settings::defaultViewSetting;
// Limit of the recent files list: Load_MRUs looks up only slots 1 to 10, and KeptRecentFiles stops
// adding at this count.
const std::size_t maxRecentFiles = 10;

// Forwarders to the settings in the add-on's state.
GS::UniString& m_sLanguage = theAddOnState.settings.m_sLanguage;
GS::UniString& m_sViewSetting = theAddOnState.settings.m_sViewSetting;
GS::UniString& m_sLinkObjects = theAddOnState.settings.m_sLinkObjects;
GS::UniString& m_sMinimizedState = theAddOnState.settings.m_sMinimizedState;
GS::UniString& m_sLoginName = theAddOnState.settings.m_sLoginName;
GS::UniString& m_sLoginName_OFFLINE = theAddOnState.settings.m_sLoginName_OFFLINE;
GS::UniString& m_sService = theAddOnState.settings.m_sService;
GS::UniString& m_sProxyPort = theAddOnState.settings.m_sProxyPort;
GS::UniString& m_sProxyLoginName = theAddOnState.settings.m_sProxyLoginName;
GS::UniString& m_sProxyPassword = theAddOnState.settings.m_sProxyPassword;
GS::UniString& m_sProxyService = theAddOnState.settings.m_sProxyService;
bool& m_bProxyEnabled = theAddOnState.settings.m_bProxyEnabled;
GS::UniString& m_sMainDialogWidth = theAddOnState.settings.m_sMainDialogWidth;
GS::UniString& m_sMainDialogHeight = theAddOnState.settings.m_sMainDialogHeight;
GS::UniString& m_sLastStartedVersion = theAddOnState.settings.m_sLastStartedVersion;
GS::UniString& m_sLastDirectoryUsed = theAddOnState.settings.m_sLastDirectoryUsed;
GS::Array<GS::UniString>& m_MRUs = theAddOnState.settings.m_MRUs;
GS::Array<CData::ConnectInfo>& m_MRUs_Connect = theAddOnState.settings.m_MRUs_Connect;
GS::Array<CData::ProjectInfo>& m_MRUs_Project = theAddOnState.settings.m_MRUs_Project;
GS::Array<short>& m_CommentHeaders = theAddOnState.settings.m_CommentHeaders;
GS::Array<IniField>& colIniValues = theAddOnState.settings.colIniValues;
GS::Array<GS::UniString>& colPrefs = theAddOnState.settings.colPrefs;
// Makes GetSettings a no-op after its first run, until Forget replaces the settings object.
bool& bLoaded = theAddOnState.settings.bLoaded;
// Set by ReportReadProblem; cleared at the start of GetSettings and in SaveSettings once the file
// has been moved aside.
bool& bSetAside = theAddOnState.settings.bSetAside;
GS::UniString& sReadProblem = theAddOnState.settings.sReadProblem;
GS::UniString& sSetAsideAs = theAddOnState.settings.sSetAsideAs;
// Cache of the last scrambled password, plain text here and hex form below, so that Scramble
// returns the same hex for an unchanged password instead of encrypting it again.
GS::UniString& sScrambledFor = theAddOnState.settings.sScrambledFor;
std::string& sScrambled = theAddOnState.settings.sScrambled;

// Linear search of colIniValues. The default is assigned first, so value is set on both outcomes;
// the first field with the key wins, so a repeated key later in the file is ignored. True only
// when the key was present, even with an empty value.
bool SearchPref(const GS::UniString& key, GS::UniString& value, const GS::UniString& defaultValue)
{
    value = defaultValue;
    for (const IniField& field : colIniValues)
        if (field.key == key) {
            value = field.value;
            return true;
        }
    return false;
}

bool SearchPref(const GS::UniString& key, int number, GS::UniString& value, const GS::UniString& defaultValue)
{
    // A numbered key is the key with the decimal number appended, e.g. "MRU" with 3 looks up
    // "MRU3".
    return SearchPref(key + GS::UniString(std::to_string(number)), value, defaultValue);
}

std::int32_t AsInteger(const GS::UniString& text)
{
    // atoi reads a leading number and gives 0 when there is none, e.g. "12px" gives 12 and "abc"
    // gives 0.
    return static_cast<std::int32_t>(std::atoi(text.ToUtf8().c_str()));
}

void AddToPrefs(const GS::UniString& key, const GS::UniString& value)
{
    // Lines stay in call order, which is the order SaveSettings writes them in.
    colPrefs.Push(key + "=" + value);
}

void AddToPrefs(const GS::UniString& key, int number, const GS::UniString& value)
{
    AddToPrefs(key + GS::UniString(std::to_string(number)), value);
}

void AddToPrefs(const GS::UniString& key, int number, std::int32_t value)
{
    // Written in decimal, e.g. -1 as "-1", which AsInteger reads back to the same value.
    AddToPrefs(key, number, GS::UniString(std::to_string(value)));
}

GS::UniString Flag(bool value)
{
    // Loaders compare only against "1", so any other stored text reads back as false.
    return value ? "1" : "0";
}

IO::Location SettingsFolder(bool* known)
{
    // The folder path is built whether or not the preferences location was found, so callers must
    // check known before using it.
    IO::Location folder;
    *known = IO::fileSystem.GetSpecialLocation(IO::FileSystem::UserPreferences, &folder) == IO::NoError;
    folder.AppendToLocal(IO::Name("Varzo"));
    folder.AppendToLocal(IO::Name("Topiqa"));
    return folder;
}

std::string SettingsFile()
{
    bool known = false;
    IO::Location file = SettingsFolder(&known);
    file.AppendToLocal(IO::Name(settingsFileName));
    // Empty when the preferences folder is unknown, so callers never get a path under an unknown
    // folder.
    return known ? file.ToUtf8Path() : std::string();
}

// The file to read: a link at the settings path to a regular file is read
// through; saving replaces the link by a file of our own.
std::string SettingsFileToRead()
{
    std::string path = SettingsFile();
    // lstat looks at the path itself and stat at its target, so a link is followed only when it
    // ends at a regular file; any other link keeps the link path, which ReadSmallFile then judges.
    struct stat info;
    if (lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode) && stat(path.c_str(), &info) == 0 &&
        S_ISREG(info.st_mode)) {
        // realpath resolves the whole link chain into a malloc'ed buffer, hence the free; if it
        // fails, the link path is read as it is.
        char* target = realpath(path.c_str(), nullptr);
        if (target != nullptr) {
            path = target;
            std::free(target);
        }
    }
    return path;
}

void ReportReadProblem(const std::string& reason)
{
    // Several problems in one read each overwrite sReadProblem, so only the last reason stays,
    // though every one is logged.
    bSetAside = true;
    sReadProblem = GS::UniString("The settings file " + SettingsFile() + " was not read whole: " + reason
                                 + ". It is kept aside when the settings are next saved.");
    KV_Log::Write(sReadProblem.ToUtf8());
}

// Reads the file's lines; a line that is not valid UTF-8 reads as empty.
// False when there is no file or it was refused (see CFile::ReadSmallFile);
// a file we cannot fully read is reported and set aside before the next save.
bool ReadLines(const std::string& path, GS::Array<GS::UniString>& lines)
{
    std::string content;
    std::string problem;
    // Missing leaves the defaults and sets nothing aside; Refused is reported and so set aside on
    // the next save; only Read goes on to parsing.
    switch (GsLib::GsIO::CFile::ReadSmallFile(path, GsLib::GsIO::CFile::Origin::UsersOwn, content, &problem))
    {
    case GsLib::GsIO::CFile::ReadResult::Missing:
        return false;
    case GsLib::GsIO::CFile::ReadResult::Refused:
        ReportReadProblem(problem);
        return false;
    case GsLib::GsIO::CFile::ReadResult::Read:
        break;
    }
    std::size_t start = 0;
    // Splits on '\n' alone; a trailing newline adds no empty line because the loop ends once start
    // reaches the size, e.g. "a\n\nb\n" gives "a", "", "b".
    while (start < content.size())
    {
        std::size_t end = content.find('\n', start);
        if (end == std::string::npos)
            end = content.size();
        bool valid = true;
        std::u16string units = GS::Utf8ToUtf16(content.substr(start, end - start), &valid);
        // A bad line still yields an entry, empty, and each one is reported, so the whole file
        // gets set aside on the next save.
        if (!valid) {
            ReportReadProblem("it holds text that is not UTF-8");
            units.clear();
        }
        lines.Push(GS::UniString(units));
        start = end + 1;
    }
    return true;
}

// When HexString2CharString yields no bytes the password is empty. A non-empty result fills the
// cache, so an unchanged password is saved back as the same hex text.
GS::UniString Unscramble(const GS::UniString& hex)
{
    Encryption scrambler;
    const std::string bytes = scrambler.HexString2CharString(hex.ToUtf8());
    if (bytes.empty())
        return GS::UniString();
    const GS::UniString plain = TypeConv::Ansi2String(scrambler.Decrypt(bytes));
    if (!plain.IsEmpty()) {
        sScrambledFor = plain;
        sScrambled = hex.ToUtf8();
    }
    return plain;
}

std::string Scramble(const GS::UniString& plain)
{
    // The cache is reused only for the same password; a changed one is encrypted again and
    // replaces the cache.
    if (plain == sScrambledFor && !sScrambled.empty())
        return sScrambled;
    Encryption scrambler;
    sScrambledFor = plain;
    sScrambled = scrambler.CharString2HexString(scrambler.Crypt(TypeConv::String2Ansi(plain)));
    return sScrambled;
}

// The recent files in their kept form: the first entry of each file, empty ones left out, at most the limit.
GS::Array<GS::UniString> KeptRecentFiles(const GS::Array<GS::UniString>& files)
{
    GS::Array<GS::UniString> kept;
    for (const GS::UniString& file : files)
    {
        const GS::UniString path = CData::RecentFilePath(file);
        // An empty path counts as already kept and is skipped; any other is compared with those
        // kept so far in any letter case, so of "/a/B" and "/a/b" only the first stays.
        bool known = path.IsEmpty();
        for (std::size_t i = 0; !known && i < kept.GetSize(); ++i)
            known = kept[i].IsEqual(path, true);
        // Files past the tenth distinct one are dropped, so the entries first in the list, the
        // newest, win.
        if (!known && kept.GetSize() < maxRecentFiles)
            kept.Push(path);
    }
    return kept;
}

void Load_MRUs()
{
    GS::Array<GS::UniString> files;
    // A missing slot is skipped rather than ending the loop, so MRU1 and MRU3 without MRU2 still
    // both load.
    for (int i = 1; i <= static_cast<int>(maxRecentFiles); ++i)
    {
        GS::UniString value;
        if (SearchPref("MRU", i, value, ""))
            files.Push(value);
    }
    // A list stored before the paths were kept absolute may name one file twice.
    m_MRUs = KeptRecentFiles(files);
}

void Load_MRUsConnect()
{
    m_MRUs_Connect.Clear();
    // Five service slots; missing or empty values are skipped, and the kept ones are renumbered
    // from 1 on the next save.
    for (int i = 1; i <= 5; ++i) {
        GS::UniString value;
        if (SearchPref("MRU_SERVICE", i, value, "") && !value.IsEmpty())
            m_MRUs_Connect.Push(CData::ConnectInfo{value});
    }
}

void Load_MRUsProject()
{
    m_MRUs_Project.Clear();
    // A slot counts only when its service is non-empty; its other fields fall back to their
    // defaults one by one.
    for (int i = 1; i <= 10; ++i) {
        CData::ProjectInfo info;
        SearchPref("MRU_PROJECT_SERVICE", i, info.sService, "");
        if (info.sService.IsEmpty())
            continue;
        GS::UniString text;
        // Both helpers reuse text and i. Flags are true only for "1"; numbers go through
        // AsInteger, so a missing key gives the default but malformed text gives 0.
        auto flag = [&](const char* key) {
            SearchPref(key, i, text, "0");
            return text == "1";
        };
        auto number = [&](const char* key, const char* defaultValue) {
            SearchPref(key, i, text, defaultValue);
            return AsInteger(text);
        };
        SearchPref("MRU_PROJECT_USERNAME", i, info.sUserName, "");
        SearchPref("MRU_PROJECT_PROJECTNAME", i, info.sProjectName, "");
        SearchPref("MRU_PROJECT_PROJECTGUID", i, info.sProjectGuid, "");
        SearchPref("MRU_PROJECT_REFRESHTOKEN", i, info.sRefreshToken, "");
        info.bShowActive = flag("MRU_PROJECT_SHOW_ACTIVE");
        info.bShowResolved = flag("MRU_PROJECT_SHOW_RESOLVED");
        info.bShowClosed = flag("MRU_PROJECT_SHOW_CLOSED");
        info.bHideInvisibleForAll = flag("MRU_PROJECT_HIDE_INVISIBLE_FOR_ALL");
        info.bShowToApprove = flag("MRU_PROJECT_SHOW_TO_APPROVE");
        info.iAreaIndex = number("MRU_PROJECT_AREA_INDEX", "-1");
        info.iMilestoneIndex = number("MRU_PROJECT_MILESTONE_INDEX", "-1");
        info.iLabelIndex = number("MRU_PROJECT_LABEL_INDEX", "-1");
        info.iTypeIndex = number("MRU_PROJECT_TYPE_INDEX", "-1");
        info.iCustom1Index = number("MRU_PROJECT_CUSTOM1_INDEX", "-1");
        info.iCustom2Index = number("MRU_PROJECT_CUSTOM2_INDEX", "-1");
        SearchPref("MRU_PROJECT_ASSIGNED_TO", i, info.sAssignedTo, "");
        SearchPref("MRU_PROJECT_CREATED_BY", i, info.sCreatedBy, "");
        info.iPriorityIndex = number("MRU_PROJECT_PRIORITY_INDEX", "-1");
        info.iFavoritesIndex = number("MRU_PROJECT_FAVORITES_INDEX", "-1");
        info.iDeadline = number("MRU_PROJECT_DEADLINE", "0");
        // Favorites must lie in -1..2; anything else, e.g. 5, becomes -1.
        if (info.iFavoritesIndex < -1 || info.iFavoritesIndex > 2)
            info.iFavoritesIndex = -1;
        m_MRUs_Project.Push(info);
    }
}

void Load_CommentHeaders()
{
    m_CommentHeaders.Clear();
    for (int i = 1; i <= 4; ++i) {
        GS::UniString value;
        if (SearchPref("CommentHeader", i, value, "") && !value.IsEmpty()) {
            std::int32_t width = AsInteger(value);
            // Clamped to 15..2000 so that the cast to short cannot overflow: "5" gives 15, "9999"
            // gives 2000, and text without a number gives 0 and so 15.
            width = width < 15 ? 15 : (width > 2000 ? 2000 : width);
            m_CommentHeaders.Push(static_cast<short>(width));
        }
    }
}

void AddMRUsProjectToPrefs()
{
    // Slots are renumbered from 1 in list order, so entries loaded from slots 2 and 5 are saved as
    // 1 and 2.
    int i = 0;
    for (CData::ProjectInfo& info : m_MRUs_Project) {
        ++i;
        // The same range check as on load, made on the stored entry itself because the loop takes
        // references.
        if (info.iFavoritesIndex < -1 || info.iFavoritesIndex > 2)
            info.iFavoritesIndex = -1;
        AddToPrefs("MRU_PROJECT_SERVICE", i, info.sService);
        AddToPrefs("MRU_PROJECT_USERNAME", i, info.sUserName);
        AddToPrefs("MRU_PROJECT_PROJECTNAME", i, info.sProjectName);
        AddToPrefs("MRU_PROJECT_PROJECTGUID", i, info.sProjectGuid);
        AddToPrefs("MRU_PROJECT_REFRESHTOKEN", i, info.sRefreshToken);
        AddToPrefs("MRU_PROJECT_SHOW_ACTIVE", i, Flag(info.bShowActive));
        AddToPrefs("MRU_PROJECT_SHOW_RESOLVED", i, Flag(info.bShowResolved));
        AddToPrefs("MRU_PROJECT_SHOW_CLOSED", i, Flag(info.bShowClosed));
        AddToPrefs("MRU_PROJECT_HIDE_INVISIBLE_FOR_ALL", i, Flag(info.bHideInvisibleForAll));
        AddToPrefs("MRU_PROJECT_SHOW_TO_APPROVE", i, Flag(info.bShowToApprove));
        AddToPrefs("MRU_PROJECT_AREA_INDEX", i, info.iAreaIndex);
        AddToPrefs("MRU_PROJECT_MILESTONE_INDEX", i, info.iMilestoneIndex);
        AddToPrefs("MRU_PROJECT_LABEL_INDEX", i, info.iLabelIndex);
        AddToPrefs("MRU_PROJECT_TYPE_INDEX", i, info.iTypeIndex);
        AddToPrefs("MRU_PROJECT_CUSTOM1_INDEX", i, info.iCustom1Index);
        AddToPrefs("MRU_PROJECT_CUSTOM2_INDEX", i, info.iCustom2Index);
        AddToPrefs("MRU_PROJECT_ASSIGNED_TO", i, info.sAssignedTo);
        AddToPrefs("MRU_PROJECT_CREATED_BY", i, info.sCreatedBy);
        AddToPrefs("MRU_PROJECT_PRIORITY_INDEX", i, info.iPriorityIndex);
        AddToPrefs("MRU_PROJECT_FAVORITES_INDEX", i, info.iFavoritesIndex);
        AddToPrefs("MRU_PROJECT_DEADLINE", i, info.iDeadline);
    }
}

// Moves an unreadable settings file out of the way so that saving loses nothing.
bool SetAside(const std::string& path)
{
    std::string aside;
    // MoveAside hands back the new name through aside; a success with an empty name records
    // nothing for TakeSetAsideName.
    if (!KV_File::MoveAside(path, aside))
    {
        KV_Log::Write("The unreadable settings file " + path + " cannot be moved aside: " + std::strerror(errno));
        return false;
    }
    if (!aside.empty())
    {
        KV_Log::Write("The unreadable settings file " + path + " is kept as " + aside);
        sSetAsideAs = GS::UniString(aside);
    }
    return true;
}

// Writes the content owner-only into a new file beside the target, then renames it over the target.
bool ReplaceOwnerOnly(const std::string& path, const std::string& content)
{
    // Owner-only mode and Links::Replace give what the header promises: an owner-only file, and a
    // link at the path replaced while its target is left alone.
    Korvalith_internal::KV_SaveTarget target(Korvalith_internal::KV_SaveTarget::Mode::OwnerOnly,
                                             Korvalith_internal::KV_SaveTarget::Links::Replace);
    return target.Replace(path, content.data(), content.size());
}

} // namespace

bool CData::GetSettings()
{
    // Later calls return at once, so values changed through the setters are never overwritten by
    // the file.
    if (bLoaded)
        return true;
    // Defaults come first, so a missing or refused file still leaves a full set of values.
    m_sLanguage = m_sLastStartedVersion = m_sLoginName_OFFLINE = m_sLoginName = m_sService = GS::UniString();
    m_sProxyLoginName = m_sProxyPassword = m_sProxyService = m_sLastDirectoryUsed = GS::UniString();
    m_sMinimizedState = "0";
    m_sViewSetting = defaultViewSetting;
    m_sProxyPort = "80";
    colIniValues.Clear();
    bSetAside = false;
    sReadProblem = GS::UniString();

    GS::Array<GS::UniString> lines;
    if (ReadLines(SettingsFileToRead(), lines))
    {
        // Each line is trimmed and split at its first '='; lines with no '=' or an empty key, such
        // as the "[settings]" header or "=x", are dropped. Later '=' stay in the value: "a=b=c"
        // gives key "a" and value "b=c".
        for (GS::UniString line : lines) {
            line.Trim();
            const std::size_t equals = line.FindFirst(u'=');
            if (equals != GS::UniString::MaxUIndex && equals > 0)
                colIniValues.Push(IniField{line.GetPrefix(equals), line.GetSubstring(equals + 1, line.GetLength())});
        }
        IO::Location home;
        GS::UniString homePath;
        // The user's home folder is the default for LastDirectoryUsed; when it cannot be found
        // that default is empty.
        if (IO::fileSystem.GetSpecialLocation(IO::FileSystem::UserHome, &home) == IO::NoError)
            home.ToPath(&homePath);
        GS::UniString text;
        SearchPref("LastStartedVersion", m_sLastStartedVersion, "");
        SearchPref("LastDirectoryUsed", m_sLastDirectoryUsed, homePath);
        SearchPref("ViewSetting", m_sViewSetting, defaultViewSetting);
        SearchPref("Language", m_sLanguage, "");
        SearchPref("LoginName", m_sLoginName, "");
        SearchPref("LoginNameOffline", m_sLoginName_OFFLINE, "");
        SearchPref("Service", m_sService, "");
        SearchPref("ProxyPort", m_sProxyPort, "80");
        SearchPref("ProxyLoginName", m_sProxyLoginName, "");
        SearchPref("ProxyPassword", text, "");
        // The stored password is hex text; it is copied because text is reused by the following
        // lookups, and it is decrypted after them.
        const GS::UniString scrambled = text;
        // When the file has no ProxyEnabled key, the flag follows whether Service holds more than
        // whitespace.
        if (SearchPref("ProxyEnabled", text, ""))
            m_bProxyEnabled = text == "1";
        else
            m_bProxyEnabled = !m_sService.Trimmed().IsEmpty();
        SearchPref("ProxyService", m_sProxyService, "");
        m_sProxyPassword = Unscramble(scrambled);
        SearchPref("LinkObjects", m_sLinkObjects, "1");
        SearchPref("Minimized", m_sMinimizedState, "0");
        SearchPref("Dialogwidth", m_sMainDialogWidth, "0");
        SearchPref("Dialogheight", m_sMainDialogHeight, "0");
        Load_MRUs();
        Load_MRUsConnect();
        Load_MRUsProject();
        Load_CommentHeaders();
    }
    // These checks run whether or not a file was read and keep each value in its allowed set, e.g.
    // LinkObjects "4" becomes "1" and Minimized "x" becomes "0".
    if (m_sViewSetting != "From active view" && m_sViewSetting != "Shaded view" && m_sViewSetting != "Hidden line" &&
        m_sViewSetting != "Wireframe")
        m_sViewSetting = defaultViewSetting;
    if (m_sLinkObjects != "2" && m_sLinkObjects != "3")
        m_sLinkObjects = "1";
    if (m_sMinimizedState != "1" && m_sMinimizedState != "2")
        m_sMinimizedState = "0";
    // An empty language takes the environment's code, which is then checked like a stored one:
    // LANG "de_DE.UTF-8" gives "de", an unlisted code gives "en".
    if (m_sLanguage.IsEmpty())
        m_sLanguage = GetSystemLanguage();
    bool known = false;
    for (const char* code : {"en", "de", "es", "fr", "nl", "pt", "ja", "custom"})
        known = known || m_sLanguage == code;
    if (!known)
        m_sLanguage = "en";
    bLoaded = true;
    return true;
}

bool CData::SaveSettings()
{
    // Rebuilt on every save so that lines from an earlier save are not repeated.
    colPrefs.Clear();
    bool known = false;
    const IO::Location folder = SettingsFolder(&known);
    if (!known)
        return false;
    // The folders are made level by level, preferences tree first, each step must succeed, and the
    // settings folder is then opened to its owner only.
    IO::Location varzo(folder);
    varzo.DeleteLastLocalName();
    IO::Location preferences(varzo);
    preferences.DeleteLastLocalName();
    if (IO::fileSystem.CreateFolderTree(preferences) != IO::NoError ||
        IO::fileSystem.CreateFolder(varzo) != IO::NoError || IO::fileSystem.CreateFolder(folder) != IO::NoError ||
        chmod(folder.ToUtf8Path().c_str(), S_IRWXU) != 0)
        return false;

    AddToPrefs("LastStartedVersion", m_sLastStartedVersion);
    AddToPrefs("LastDirectoryUsed", m_sLastDirectoryUsed);
    AddToPrefs("ViewSetting", m_sViewSetting);
    AddToPrefs("LinkObjects", m_sLinkObjects);
    AddToPrefs("Minimized", m_sMinimizedState);
    AddToPrefs("Language", m_sLanguage);
    AddToPrefs("LoginName", m_sLoginName);
    AddToPrefs("LoginNameOffline", m_sLoginName_OFFLINE);
    AddToPrefs("Service", m_sService);
    AddToPrefs("Dialogwidth", m_sMainDialogWidth);
    AddToPrefs("Dialogheight", m_sMainDialogHeight);
    AddToPrefs("ProxyPort", m_sProxyPort);
    AddToPrefs("ProxyLoginName", m_sProxyLoginName);
    // An empty password writes no line, so loading gets the empty default.
    if (!m_sProxyPassword.IsEmpty())
        AddToPrefs("ProxyPassword", GS::UniString(Scramble(m_sProxyPassword)));
    AddToPrefs("ProxyService", m_sProxyService);
    AddToPrefs("ProxyEnabled", Flag(m_bProxyEnabled));
    // Recent lists are numbered from 1, matching the slots the loaders look up.
    for (std::size_t i = 0; i < m_MRUs.GetSize(); ++i)
        AddToPrefs("MRU", static_cast<int>(i + 1), m_MRUs[i]);
    for (std::size_t i = 0; i < m_MRUs_Connect.GetSize(); ++i)
        AddToPrefs("MRU_SERVICE", static_cast<int>(i + 1), m_MRUs_Connect[i].sService);
    AddMRUsProjectToPrefs();
    // Widths are clamped only on load; values given to SetCommentHeaders are written as they are.
    for (std::size_t i = 0; i < m_CommentHeaders.GetSize(); ++i)
        AddToPrefs("CommentHeader", static_cast<int>(i + 1), static_cast<std::int32_t>(m_CommentHeaders[i]));

    std::string content = "[settings]\n";
    for (const GS::UniString& line : colPrefs)
        content += line.ToUtf8() + "\n";
    const std::string path = SettingsFile();
    // Moving aside comes before writing; if it fails the save stops, so the unread file is never
    // overwritten.
    if (bSetAside && !SetAside(path))
        return false;
    // Cleared before the write, so a failed write does not move the file aside again on the next
    // save.
    bSetAside = false;
    return ReplaceOwnerOnly(path, content);
}

// The settings object is assigned, not recreated, so the reference aliases at the top keep
// pointing at its members.
void CData::Forget() { theAddOnState.settings = AddOnState::Settings(); }

GS::UniString CData::GetReadProblem() { return sReadProblem; }

// The name is cleared as it is read, so a second call returns empty.
GS::UniString CData::TakeSetAsideName()
{
    const GS::UniString aside = sSetAsideAs;
    sSetAsideAs = GS::UniString();
    return aside;
}

GS::UniString CData::GetSettingsFilePath()
{
    return GS::UniString(SettingsFile());
}

GS::UniString CData::GetSystemLanguage()
{
    // The first variable that is set and non-empty decides; its value is cut at the first '_', '.'
    // or '@', e.g. "pt_BR.UTF-8" gives "pt", while "C.UTF-8" gives "C" and so empty.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value == nullptr || value[0] == '\0')
            continue;
        std::string code(value);
        code = code.substr(0, code.find_first_of("_.@"));
        if (code == "C" || code == "POSIX")
            return GS::UniString();
        return GS::UniString(code);
    }
    return GS::UniString();
}

GS::UniString CData::GetLanguage() { return m_sLanguage; }
// Setters only trim or lower-case; the allowed-list check runs only inside GetSettings.
void CData::SetLanguage(const GS::UniString& value) { m_sLanguage = value.Trimmed().ToLowerCase(); }
// The "custom" language has no URL form of its own and maps to "en".
GS::UniString CData::GetUrlLanguage() { return m_sLanguage == "custom" ? GS::UniString("en") : m_sLanguage; }
GS::UniString CData::GetLoginName() { return m_sLoginName; }
void CData::SetLoginName(const GS::UniString& value) { m_sLoginName = value.Trimmed(); }
GS::UniString CData::GetLoginName_OFFLINE() { return m_sLoginName_OFFLINE; }
void CData::SetLoginName_OFFLINE(const GS::UniString& value) { m_sLoginName_OFFLINE = value.Trimmed(); }
GS::UniString CData::GetService() { return m_sService; }
void CData::SetService(const GS::UniString& value) { m_sService = value.Trimmed(); }
GS::UniString CData::GetProxyPort() { return m_sProxyPort; }
void CData::SetProxyPort(const GS::UniString& value) { m_sProxyPort = value.Trimmed(); }
GS::UniString CData::GetProxyLoginName() { return m_sProxyLoginName; }
void CData::SetProxyLoginName(const GS::UniString& value) { m_sProxyLoginName = value.Trimmed(); }
GS::UniString CData::GetProxyPassword() { return m_sProxyPassword; }
void CData::SetProxyPassword(const GS::UniString& value) { m_sProxyPassword = value.Trimmed(); }
GS::UniString CData::GetProxyService() { return m_sProxyService; }
void CData::SetProxyService(const GS::UniString& value) { m_sProxyService = value.Trimmed(); }
bool CData::GetProxyEnabled() { return m_bProxyEnabled; }
void CData::SetProxyEnabled(bool value) { m_bProxyEnabled = value; }
GS::UniString CData::GetViewSetting() { return m_sViewSetting; }
void CData::SetViewSetting(const GS::UniString& value) { m_sViewSetting = value; }
GS::UniString CData::GetLinkObjects() { return m_sLinkObjects; }
void CData::SetLinkObjects(const GS::UniString& value) { m_sLinkObjects = value; }
GS::UniString CData::GetMinimizedState() { return m_sMinimizedState; }
void CData::SetMinimizedState(const GS::UniString& value) { m_sMinimizedState = value; }
GS::UniString CData::GetMainDialogWidth() { return m_sMainDialogWidth; }
void CData::SetMainDialogWidth(const GS::UniString& value) { m_sMainDialogWidth = value; }
GS::UniString CData::GetMainDialogHeight() { return m_sMainDialogHeight; }
void CData::SetMainDialogHeight(const GS::UniString& value) { m_sMainDialogHeight = value; }
GS::UniString CData::GetLastStartedVersion() { return m_sLastStartedVersion; }
void CData::SetLastStartedVersion(const GS::UniString& value) { m_sLastStartedVersion = value; }
GS::UniString CData::GetLastDirectoryUsed() { return m_sLastDirectoryUsed; }
void CData::SetLastDirectoryUsed(const GS::UniString& value) { m_sLastDirectoryUsed = value; }
GS::Array<GS::UniString> CData::GetMRUs() { return m_MRUs; }
// Goes through KeptRecentFiles: paths made absolute, empties and repeats dropped, at most ten
// kept.
void CData::SetMRUs(const GS::Array<GS::UniString>& value) { m_MRUs = KeptRecentFiles(value); }

GS::UniString CData::RecentFilePath(const GS::UniString& path)
{
    if (path.Trimmed().IsEmpty())
        return GS::UniString();
    const std::string text = path.ToUtf8();
    boost::system::error_code error;
    // absolute joins a relative path to the current working folder; lexically_normal then removes
    // ".", ".." and doubled separators by text alone, e.g. "/a/./b/../c" gives "/a/c".
    const boost::filesystem::path absolute = boost::filesystem::absolute(text, error);
    // Without a working folder a relative path stays as it is.
    return GS::UniString(error ? text : absolute.lexically_normal().string());
}
void CData::Clear_MRUs() { m_MRUs.Clear(); }
GS::Array<CData::ConnectInfo> CData::GetMRUs_Connect() { return m_MRUs_Connect; }
void CData::SetMRUs_Connect(const GS::Array<ConnectInfo>& value) { m_MRUs_Connect = value; }
GS::Array<CData::ProjectInfo> CData::GetMRUs_Project() { return m_MRUs_Project; }
// Stored as given; the favorites range is enforced when saving.
void CData::SetMRUs_Project(const GS::Array<ProjectInfo>& value) { m_MRUs_Project = value; }
void CData::Clear_MRUsProject() { m_MRUs_Project.Clear(); }
GS::Array<short> CData::GetCommentHeaders() { return m_CommentHeaders; }
void CData::SetCommentHeaders(const GS::Array<short>& value) { m_CommentHeaders = value; }
