// The project manager: creation and start-up (client token, local storage, log file and
// old-log clean-up), modes and project creation, project selection, the active user,
// the display settings and the snapshot memory cache.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <boost/filesystem.hpp>
#include <boost/regex.hpp>

#include "support/BoundedWait.h"
#include "support/ExpectCode.h"
#include "support/TestIssue.h"
#include "KV_Exception.h"
#include "KV_ImageLibrary.h"
#include "KV_Issue.h"
#include "KV_Log.h"
#include "KV_LogBuffer.h"
#include "KV_Project.h"
#include "KV_ProjectManager.h"
#include "KV_User.h"
#include "StringConversions.h"

namespace test_KV_ProjectManager {

using namespace Korvalith_internal;
namespace fs = boost::filesystem;
using VARZO::StringConversions;

namespace {

using test_support::Thrown;
using test_support::ThrownBy;

// Converts the manager's wide strings to narrow ones so they can be compared with boost paths and
// streamed into failure messages.
std::string Utf8(const std::wstring& text)
{
    return StringConversions::WstringToString(text);
}

std::string DataHome()
{
    // Reads XDG_DATA_HOME from the environment; the expected log and clean-up folders below are
    // all built from it.
    return std::getenv("XDG_DATA_HOME");
}

fs::path UserDataFolder(const std::string& client)
{
    // Builds the per-client folder under the data home that the manager's log file lands in and
    // that its start-up sweep of old text files covers, e.g. client "AC" gives <data
    // home>/Preferences/Varzo/DataModel/AC.
    return fs::path(DataHome()) / "Preferences" / "Varzo" / "DataModel" / client;
}

void WriteFileAged(const fs::path& path, std::time_t ageSeconds)
{
    fs::create_directories(path.parent_path());
    // Writes one byte so the file exists before its time can be set.
    std::ofstream(path.string()) << "x";
    // Backdates the modification time by ageSeconds, so the start-up sweep judges the file by that
    // age; 8 * 86400 makes it eight days old.
    fs::last_write_time(path, std::time(nullptr) - ageSeconds);
}

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv
{
public:
    // Records whether the variable existed before overwriting it, so the destructor can tell
    // whether to restore the old value or remove the variable.
    ScopedEnv(const char* name, const char* value) : m_name(name)
    {
        if (const char* old = std::getenv(name))
        {
            m_had = true;
            m_old = old;
        }
        setenv(name, value, 1);
    }
    // Undoes the constructor's change when the test scope ends, so later tests see the environment
    // as it was.
    ~ScopedEnv()
    {
        if (m_had)
            setenv(m_name, m_old.c_str(), 1);
        else
            unsetenv(m_name);
    }

private:
    // Keeps the caller's pointer rather than a copy, so the name must live as long as the guard;
    // the one use passes a string literal.
    const char* m_name;
    bool m_had = false;
    std::string m_old;
};

// A manager with an active user, ready to make projects.
struct UserManager
{
    // An active user is set up front because creating a project without one throws an
    // authentication error.
    UserManager() { manager.SetActiveUser(L"me@example.com", L"secret"); }
    // Built before the constructor body runs, so the active user is set on a manager that already
    // has its token, version and client tag.
    KV_ProjectManager manager{L"token", L"7.0.5.0", L"AC"};
};

} // namespace

// A default manager has mode 2 with an empty format string; setting a format trims it and
// collapses every run of spaces or tabs into one space.
TEST(KV_ProjectManagerTest, TimestampFormat)
{
    KV_ProjectManager manager;
    EXPECT_EQ(manager.GetTimestampFormatMode(), 2u);
    EXPECT_EQ(manager.GetTimestampFormatString(), L"");

    manager.SetTimestampFormat(6, L"  %DAY%.%MONTH%   %YEAR%\t%HOUR% ");
    EXPECT_EQ(manager.GetTimestampFormatMode(), 6u);
    EXPECT_EQ(manager.GetTimestampFormatString(), L"%DAY%.%MONTH% %YEAR% %HOUR%");

    // Mode 10 and the largest unsigned value are both refused, and the refusal leaves the earlier
    // mode and string untouched; mode 9 is accepted further down.
    for (unsigned mode : {10u, 4294967295u})
    {
        const Thrown refused = ThrownBy([&] { manager.SetTimestampFormat(mode, L"other"); });
        EXPECT_EQ(KV_ErrorCode::OutOfRange, refused.code) << "mode " << mode;
        EXPECT_EQ("KV_Exception: 5 (Mode out of range)", refused.what);
        EXPECT_EQ(manager.GetTimestampFormatMode(), 6u);
        EXPECT_EQ(manager.GetTimestampFormatString(), L"%DAY%.%MONTH% %YEAR% %HOUR%");
    }

    manager.SetTimestampFormat(9, L"");
    EXPECT_EQ(manager.GetTimestampFormatMode(), 9u);
    EXPECT_EQ(manager.GetTimestampFormatString(), L"");
}

TEST(KV_ProjectManagerTest, ProcessInstanceIsMadeOnceAndForgottenWhenDeleted)
{
    // Start without an instance, whatever ran before in this process.
    KV_ProjectManager::DeleteInstance();
    // Asking for the instance with no arguments when none exists is an error rather than creating
    // one with empty values.
    Thrown before = ThrownBy([] { KV_ProjectManager::GetInstance(); });
    EXPECT_EQ(KV_ErrorCode::General, before.code);
    EXPECT_EQ("KV_Exception: 25 (ProjectManager must be instantiated by the GetInstance with parameters)",
              before.what);

    KV_ProjectManager* first = KV_ProjectManager::GetInstance(L"token", L"7.0.5.0", L"AC");
    // Later calls with arguments return the same object and ignore their arguments, as the token
    // built from the first call shows.
    EXPECT_EQ(first, KV_ProjectManager::GetInstance(L"other", L"1.2.3.4", L"XY"));
    EXPECT_EQ(first, KV_ProjectManager::GetInstance());
    EXPECT_EQ(L"01.04.01.40_07.00.05.00_OSX64_token", first->GetFullClientToken()) << "later arguments are ignored";

    // CreateInstance gives an independent manager that is not registered as the process instance.
    KV_ProjectManager* separate = KV_ProjectManager::CreateInstance(L"token", L"7.0.5.0", L"AC");
    EXPECT_NE(first, separate);
    delete separate;
    EXPECT_EQ(first, KV_ProjectManager::GetInstance()) << "a separate manager never replaces the instance";

    // Deleting the instance directly, not through DeleteInstance, also clears the registered
    // pointer, as the next line checks.
    delete first;
    EXPECT_EQ(KV_ErrorCode::General, ThrownBy([] { KV_ProjectManager::GetInstance(); }).code);
}

TEST(KV_ProjectManagerTest, DeleteInstanceEndsTheInstanceAndItsPictureLibraryUse)
{
    KV_ProjectManager::DeleteInstance();
    // Takes a baseline count because other managers in the process may already use the picture
    // library; only the difference is checked.
    const int users = GetImageLibUserCount();
    KV_ProjectManager* first = KV_ProjectManager::GetInstance(L"token", L"7.0.5.0", L"AC");
    // Changes a setting so the test can later show that a new instance does not inherit it.
    first->SetTimestampFormat(9, L"");
    EXPECT_EQ(users + 1, GetImageLibUserCount());

    KV_ProjectManager::DeleteInstance();
    EXPECT_EQ(users, GetImageLibUserCount());
    EXPECT_EQ(KV_ErrorCode::General, ThrownBy([] { KV_ProjectManager::GetInstance(); }).code);
    // A second DeleteInstance with no instance left must not throw or change the library count.
    KV_ProjectManager::DeleteInstance(); // none left: nothing to do

    KV_ProjectManager* second = KV_ProjectManager::GetInstance(L"other", L"1.2.3.4", L"XY");
    EXPECT_EQ(L"01.04.01.40_01.02.03.04_OSX64_other", second->GetFullClientToken()) << "made with the new arguments";
    EXPECT_EQ(2u, second->GetTimestampFormatMode()) << "none of the old instance's settings";
    KV_ProjectManager::DeleteInstance();
    EXPECT_EQ(users, GetImageLibUserCount());
}

TEST(KV_ProjectManagerTest, FullClientTokenWritesEveryVersionNumberWithAtLeastTwoDigits)
{
    // Each case pairs a version string with the full token expected for it.
    const struct
    {
        const wchar_t* version;
        const wchar_t* token;
    } cases[] = {
        {L"7.0.5.0", L"01.04.01.40_07.00.05.00_OSX64_prod"},
        {L"7.0.5", L"01.04.01.40_00.00.00.00_OSX64_prod"},
        {L"123.4.56.7", L"01.04.01.40_123.04.56.07_OSX64_prod"},
        {L"", L"01.04.01.40_00.00.00.00_OSX64_prod"},
    };
    for (const auto& c : cases)
    {
        KV_ProjectManager manager(L"prod", c.version, L"AC");
        EXPECT_EQ(c.token, manager.GetFullClientToken()) << Utf8(c.version);
    }
    // A default-constructed manager has no product token and so an empty full token, while the API
    // version string is fixed.
    EXPECT_EQ(L"", KV_ProjectManager().GetFullClientToken());
    EXPECT_EQ(L"1.4.1.40", KV_ProjectManager().GetAPIVersionString());
}

TEST(KV_ProjectManagerTest, StartUpNamesTheLogFileByTheUniversalTimeInTheClientsFolder)
{
    KV_LogBuffer::GetInstance()->Clear();
    // The times taken just before and after construction bracket the moment the log file name was
    // made.
    const std::time_t before = std::time(nullptr);
    KV_ProjectManager manager(L"token", L"7.0.5.0", L"AC");
    const std::time_t after = std::time(nullptr);

    const fs::path log = Utf8(KV_Log::GetPath());
    EXPECT_EQ(UserDataFolder("AC"), log.parent_path());
    boost::smatch parts;
    const std::string name = log.filename().string();
    // The name is date, space, hour without a leading zero, then minutes and seconds as two
    // digits, all joined by underscores, e.g. "2024-03-05 7_04_09_log.txt".
    ASSERT_TRUE(boost::regex_match(name, parts, boost::regex(R"((\d{4})-(\d\d)-(\d\d) (0|[1-9]\d?)_(\d\d)_(\d\d)_log\.txt)")))
        << name;
    std::tm utc{};
    utc.tm_year = std::stoi(parts[1]) - 1900;
    utc.tm_mon = std::stoi(parts[2]) - 1;
    utc.tm_mday = std::stoi(parts[3]);
    utc.tm_hour = std::stoi(parts[4]);
    utc.tm_min = std::stoi(parts[5]);
    utc.tm_sec = std::stoi(parts[6]);
    // timegm reads the parts as universal time; if the name held local time, it would fall outside
    // the before/after window in any zone not at UTC.
    const std::time_t named = timegm(&utc);
    EXPECT_LE(before, named);
    EXPECT_GE(after, named);

    const std::string lines = KV_LogBuffer::GetInstance()->ToStringProduction();
    // Start-up log lines end with a space and a carriage return plus line feed, so the searches
    // include both.
    EXPECT_NE(std::string::npos, lines.find(" : Client ID: AC \r\n")) << lines;
    EXPECT_NE(std::string::npos, lines.find(" : Version: 7.0.5.0 \r\n")) << lines;
}

TEST(KV_ProjectManagerTest, EmptyClientTagTakesTheProductToken)
{
    KV_LogBuffer::GetInstance()->Clear();
    // An empty client tag makes the product token stand in for it: in the log folder, in the
    // logged client ID and in the client ID of projects made later.
    KV_ProjectManager manager(L"prod", L"7.0.5.0", L"");
    EXPECT_EQ(UserDataFolder("prod"), fs::path(Utf8(KV_Log::GetPath())).parent_path());
    EXPECT_NE(std::string::npos, KV_LogBuffer::GetInstance()->ToStringProduction().find("Client ID: prod \r\n"));
    manager.SetActiveUser(L"me@example.com", L"");
    EXPECT_EQ(L"prod", manager.GetProjectByIndex(manager.CreateFileProject())->GetClientId());
}

TEST(KV_ProjectManagerTest, StartUpDeletesOnlyWeekOldTextFilesBelowTheUserDataFolder)
{
    const fs::path folder = UserDataFolder("AC");
    // Eight and six days fall on either side of a one-week age limit, so the test shows where the
    // sweep's limit lies.
    const std::time_t eightDays = 8 * 86400;
    const std::time_t sixDays = 6 * 86400;
    WriteFileAged(folder / "old_log.txt", eightDays);
    // A file two folders down is swept too, so the sweep walks the whole tree below the client
    // folder.
    WriteFileAged(folder / "sub" / "deeper" / "old.txt", eightDays);
    WriteFileAged(folder / "sub" / "recent.txt", sixDays);
    WriteFileAged(folder / "sub" / "old.log", eightDays);
    WriteFileAged(folder.parent_path() / "other client.txt", eightDays);

    // The sweep runs inside the constructor, so the files can be checked as soon as it returns.
    KV_ProjectManager manager(L"token", L"7.0.5.0", L"AC");

    EXPECT_FALSE(fs::exists(folder / "old_log.txt"));
    EXPECT_FALSE(fs::exists(folder / "sub" / "deeper" / "old.txt"));
    EXPECT_TRUE(fs::exists(folder / "sub" / "recent.txt"));
    EXPECT_TRUE(fs::exists(folder / "sub" / "old.log")) << "only .txt files";
    EXPECT_TRUE(fs::exists(folder.parent_path() / "other client.txt")) << "only below the client's folder";
}

TEST(KV_ProjectManagerTest, LocalStorageRootIsAPrivateFolderInTheCachesFolder)
{
    {
        KV_ProjectManager manager(L"token", L"7.0.5.0", L"AC");
        ASSERT_TRUE(manager.IsLocalStorageEnabled());
        const fs::path root = Utf8(manager.GetLocalStorageFolder());
        EXPECT_EQ(fs::path(std::getenv("XDG_CACHE_HOME")) / "VARZO" / "Topiqa", root);
        // Both the VARZO folder and the Topiqa folder inside it are made with no read or write
        // bits for group or others.
        for (const fs::path& made : {root.parent_path(), root})
        {
            ASSERT_TRUE(fs::is_directory(made)) << made;
            EXPECT_EQ(fs::no_perms, fs::status(made).permissions() & (fs::group_write | fs::others_write |
                                                                      fs::group_read | fs::others_read))
                << made;
        }
    }
    // A regular file at the path given as XDG_CACHE_HOME keeps any folder from being made below
    // it.
    const std::string blocked = DataHome() + "/not a folder";
    std::ofstream(blocked) << "x";
    ScopedEnv cache("XDG_CACHE_HOME", blocked.c_str());
    KV_ProjectManager manager(L"token", L"7.0.5.0", L"AC");
    // The manager then turns local storage off and reports an empty folder instead of failing to
    // construct.
    EXPECT_FALSE(manager.IsLocalStorageEnabled());
    EXPECT_EQ(L"", manager.GetLocalStorageFolder());
}

TEST(KV_ProjectManagerTest, ProjectsAreMadeOnlyFromModeZeroAndEachModeRefusesWithItsOwnText)
{
    const struct
    {
        // Each row holds a way to create a project, the predicate for the mode it sets, and the
        // text that mode uses to refuse further creation.
        std::function<unsigned(KV_ProjectManager&)> create;
        std::function<bool(const KV_ProjectManager&)> inMode;
        const char* refusal;
    } modes[] = {
        {[](KV_ProjectManager& m) { return m.CreateFileProject(); },
         [](const KV_ProjectManager& m) { return m.IsOfflineMode(); },
         "It is not allowed to create a project in offline mode"},
        {[](KV_ProjectManager& m) { return m.CreateProject(KV_OperatingMode::Online); },
         [](const KV_ProjectManager& m) { return m.IsOnlineMode(); },
         "It is not allowed to create a project in online mode"},
        {[](KV_ProjectManager& m) { return m.CreateBcfImportExportProject(); },
         [](const KV_ProjectManager& m) { return m.IsBcfImportExportMode(); },
         "It is not allowed to create a project in BCF Import mode"},
        {[](KV_ProjectManager& m) { return m.CreateCsvImportProject(); },
         [](const KV_ProjectManager& m) { return m.IsCsvImportMode(); },
         "It is not allowed to create a project in CSV Import mode"},
    };
    UserManager user;
    KV_ProjectManager& manager = user.manager;
    for (const auto& mode : modes)
    {
        SCOPED_TRACE(mode.refusal);
        // In a fresh mode the first project gets index 0, and creating it sets the mode.
        EXPECT_EQ(0u, mode.create(manager));
        EXPECT_TRUE(mode.inMode(manager));
        KV_Project* first = manager.GetProjectByIndex(0);
        // Once a mode is set, every kind of creation is refused, the same kind included, and the
        // message is the current mode's text, not that of the attempted kind.
        for (const auto& other : modes)
        {
            const Thrown refused = ThrownBy([&] { other.create(manager); });
            EXPECT_EQ(KV_ErrorCode::OperationDenied, refused.code);
            EXPECT_EQ(std::string("KV_Exception: 20 (") + mode.refusal + ")", refused.what);
        }
        EXPECT_TRUE(mode.inMode(manager));
        ASSERT_EQ(1u, manager.GetNumberOfProjects());
        EXPECT_EQ(first, manager.GetProjectByIndex(0)) << "the first project stays";
        // Discard empties the project list and clears the mode, which is what lets the next row
        // start from mode 0.
        manager.Discard();
        EXPECT_EQ(0u, manager.GetNumberOfProjects());
        EXPECT_FALSE(manager.IsOfflineMode() || manager.IsOnlineMode() || manager.IsBcfImportExportMode() ||
                     manager.IsCsvImportMode());
    }
    // Checked once after the loop, so it reflects the state left by the last row and its Discard.
    EXPECT_FALSE(manager.IsLocalStorageEnabled()) << "an import or export project keeps no local files";
}

TEST(KV_ProjectManagerTest, ProjectWithoutUserFailsAndTheModeStaysUntilDiscard)
{
    KV_ProjectManager manager(L"token", L"7.0.5.0", L"AC");
    // A creation that fails for want of a user still switches the manager into offline mode, so
    // even after a user is set the next attempt is refused until Discard.
    const Thrown noUser = ThrownBy([&] { manager.CreateFileProject(); });
    EXPECT_EQ(KV_ErrorCode::Authentication, noUser.code);
    EXPECT_EQ("KV_Exception: 3 (No valid user information present)", noUser.what);
    EXPECT_TRUE(manager.IsOfflineMode());
    EXPECT_EQ(0u, manager.GetNumberOfProjects());

    manager.SetActiveUser(L"me@example.com", L"");
    EXPECT_EQ(KV_ErrorCode::OperationDenied, ThrownBy([&] { manager.CreateFileProject(); }).code);
    manager.Discard();
    EXPECT_EQ(0u, manager.CreateFileProject());
    // With one project, index 1 is out of range.
    EXPECT_EQ(KV_ErrorCode::OutOfRange, ThrownBy([&] { manager.GetProjectByIndex(1); }).code);
}

TEST(KV_ProjectManagerTest, ActiveUserIsTrimmedAndItsPasswordIsNotKept)
{
    KV_ProjectManager manager(L"token", L"7.0.5.0", L"AC");
    KV_LogBuffer::GetInstance()->Clear();
    EXPECT_EQ(L"", manager.GetActiveUser());
    // GetActiveUser writes its result to the log even when it is empty.
    EXPECT_NE(std::string::npos, KV_LogBuffer::GetInstance()->ToStringProduction().find(" : GetActiveUser: \r\n"));

    // The identifier is taken from the fourth argument, with its ends trimmed and inner space runs
    // collapsed; the password given never reaches the log.
    manager.SetActiveUser(L"unused", L"", L"password", L"  Jane   Doe ", L"");
    EXPECT_TRUE(manager.GetActiveUserInfo()->set);
    EXPECT_EQ(L"Jane Doe", manager.GetActiveUserInfo()->identifier);
    EXPECT_EQ(L"Jane Doe", manager.GetActiveUser());
    EXPECT_EQ(std::string::npos, KV_LogBuffer::GetInstance()->ToStringProduction().find("password"));

    // An identifier of only whitespace leaves no user set.
    manager.SetActiveUser(L" \t ", L"password");
    EXPECT_FALSE(manager.GetActiveUserInfo()->set);
    EXPECT_EQ(L"", manager.GetActiveUser());
}

TEST(KV_ProjectManagerTest, SelectionMakesAFreshPrivateCopyEachTime)
{
    UserManager user;
    KV_ProjectManager& manager = user.manager;
    // Before any selection there is no active project, and asking for one throws.
    EXPECT_EQ(KV_ErrorCode::NotSet, ThrownBy([&] { manager.GetActiveProject(); }).code);
    const unsigned index = manager.CreateFileProject();
    KV_Project* listed = manager.GetProjectByIndex(index);
    const unsigned statuses = listed->GetNumberOfIssueStatuses();

    // A failed selection by a bad index leaves no active project behind.
    const Thrown outOfRange = ThrownBy([&] { manager.SelectProjectByIndex(1); });
    EXPECT_EQ(KV_ErrorCode::OutOfRange, outOfRange.code);
    EXPECT_EQ("KV_Exception: 5 (Index out of range)", outOfRange.what);
    EXPECT_EQ(KV_ErrorCode::NotSet, ThrownBy([&] { manager.GetActiveProject(); }).code) << "nothing selected";

    // Selecting makes a copy of the listed project, marks only the copy active, creates its local
    // storage folder and sets its author from the active user.
    manager.SelectProjectByIndex(index);
    auto* active = dynamic_cast<KV_Project*>(manager.GetActiveProject());
    ASSERT_NE(nullptr, active);
    EXPECT_NE(listed, active);
    EXPECT_TRUE(active->IsActive());
    EXPECT_FALSE(listed->IsActive());
    EXPECT_TRUE(fs::is_directory(Utf8(active->GetLocalStoragePath())));
    ASSERT_NE(nullptr, active->GetAuthor());
    EXPECT_EQ(L"me@example.com", active->GetAuthor()->GetEmail());

    // A change on the active copy does not reach the listed project it was made from.
    active->AddIssueStatus(L"Local only");
    EXPECT_EQ(statuses + 1, active->GetNumberOfIssueStatuses());
    EXPECT_EQ(statuses, listed->GetNumberOfIssueStatuses()) << "the listed project is never changed";

    // Selecting again replaces the copy with a new one made from the listed project, so the added
    // status is lost; the test reads the new copy as soon as the call returns.
    manager.SelectProjectByIndexAsync(index);
    auto* again = dynamic_cast<KV_Project*>(manager.GetActiveProject());
    ASSERT_NE(nullptr, again);
    EXPECT_EQ(statuses, again->GetNumberOfIssueStatuses()) << "changes of the previous copy are gone";

    manager.RemoveActiveProject();
    EXPECT_EQ(KV_ErrorCode::NotSet, ThrownBy([&] { manager.GetActiveProject(); }).code);
}

TEST(KV_ProjectManagerTest, SelectionWithoutActiveUserFailsButKeepsTheCopy)
{
    UserManager user;
    KV_ProjectManager& manager = user.manager;
    const unsigned index = manager.CreateFileProject();
    // Empty identifier and password clear the active user while the project list stays.
    manager.SetActiveUser(L"", L"");
    const Thrown failure = ThrownBy([&] { manager.SelectProjectByIndex(index); });
    // The user check comes after the copy is made, so the call throws yet leaves an active copy
    // behind.
    EXPECT_EQ(KV_ErrorCode::NoActiveUser, failure.code);
    EXPECT_EQ("KV_Exception: 12 (User information not specified)", failure.what);
    auto* active = dynamic_cast<KV_Project*>(manager.GetActiveProject());
    ASSERT_NE(nullptr, active);
    EXPECT_TRUE(active->IsActive());
}

TEST(KV_ProjectManagerTest, DiscardDropsProjectsAndKeepsUserAndSettings)
{
    UserManager user;
    KV_ProjectManager& manager = user.manager;
    // The issue selection filter has four flags and starts as false, true, true, true.
    EXPECT_EQ(std::vector<bool>({false, true, true, true}),
              std::vector<bool>(manager.GetIssueSelectionFilter(), manager.GetIssueSelectionFilter() + 4));
    manager.SetIssueSelectionFilter(true, false, true, false);
    manager.SetTimestampFormat(6, L"%YEAR%");
    manager.SelectProjectByIndex(manager.CreateFileProject());

    // Discard drops the projects and the active copy but keeps the user, the timestamp format and
    // the filter, and indexing restarts at 0.
    manager.Discard();
    EXPECT_EQ(0u, manager.GetNumberOfProjects());
    EXPECT_EQ(KV_ErrorCode::NotSet, ThrownBy([&] { manager.GetActiveProject(); }).code);
    EXPECT_EQ(L"me@example.com", manager.GetActiveUser());
    EXPECT_EQ(6u, manager.GetTimestampFormatMode());
    EXPECT_EQ(L"%YEAR%", manager.GetTimestampFormatString());
    EXPECT_EQ(std::vector<bool>({true, false, true, false}),
              std::vector<bool>(manager.GetIssueSelectionFilter(), manager.GetIssueSelectionFilter() + 4));
    EXPECT_EQ(0u, manager.CreateFileProject()) << "mode 0 again";
}

TEST(KV_ProjectManagerTest, ViewpointLimits)
{
    const KV_ProjectManager manager;
    // These limits are fixed values that do not depend on how the manager was constructed.
    EXPECT_EQ(10000u, manager.GetNumberOfComponentsInViewpointWarnLimit());
    EXPECT_EQ(25000u, manager.GetNumberOfComponentsInViewpointUpperLimit());
    EXPECT_EQ(500u, manager.GetMaxNumberOfLinesInViewpoint());
    EXPECT_EQ(10u, manager.GetMaxNumberOfClippingPlanesInViewpoint());
    EXPECT_EQ(10000u, manager.GetMaxNumberOfAnnotationsInViewpoint());
    EXPECT_EQ(10000u, manager.GetMaxNumberOfDimensionsInViewpoint());
}

// The cache never looks into a snapshot: stand-in addresses do.
class KV_ProjectManagerSnapShotTest : public ::testing::Test
{
protected:
    // Maps a letter to the address of one int in slots, 'A' to slots[0] and 'C' to slots[2]; the
    // cache only compares and hands back these pointers.
    KV_SnapShot* Shot(char name) { return reinterpret_cast<KV_SnapShot*>(&slots[name - 'A']); }

    void Access(char name)
    {
        // The callback is the cache's way to unload an entry; returning false refuses, and the
        // entry stays cached.
        manager.SnapShotAccessed(Shot(name), [this](KV_SnapShot* shot) {
            // Turns the pointer back into its letter by its offset in slots: slots + 2 gives 'C'.
            const char slot = static_cast<char>('A' + (reinterpret_cast<int*>(shot) - slots));
            if (inUse.count(slot) != 0)
                return false;
            // Records each unload in order so tests can compare the sequence as a string.
            unloaded.push_back(slot);
            return true;
        });
    }

    KV_ProjectManager manager;
    // Eight slots cover the letters 'A' to 'H' that the tests use.
    int slots[8] = {};
    std::set<char> inUse;
    std::string unloaded;
};

TEST_F(KV_ProjectManagerSnapShotTest, KeepsTheTwoMostRecentlyAccessed)
{
    Access('A');
    Access('B');
    Access('C');
    // The cache holds two entries: the third access unloads the oldest, A.
    EXPECT_EQ("A", unloaded);
    EXPECT_EQ(1u, manager.GetNumberofUnloadedSnapShots());

    Access('B');
    // Re-accessing B leaves the order C then B, so D pushes out C.
    EXPECT_EQ("A", unloaded) << "a known snapshot only moves to the newest end";
    Access('D');
    EXPECT_EQ("AC", unloaded) << "C had become the oldest";
    EXPECT_EQ(2u, manager.GetNumberofUnloadedSnapShots());
}

TEST_F(KV_ProjectManagerSnapShotTest, SnapshotInUseStaysAndIsUnloadedLater)
{
    Access('A');
    Access('B');
    inUse.insert('A');
    Access('C');
    // With A refusing to unload, nothing else is unloaded in its place; the cache grows to three
    // entries.
    EXPECT_EQ("", unloaded);
    EXPECT_EQ(0u, manager.GetNumberofUnloadedSnapShots());

    inUse.clear();
    Access('D');
    // Once nothing is in use, the next access unloads the two oldest, A then B, so only C and D
    // remain.
    EXPECT_EQ("AB", unloaded) << "three entries were kept; now down to two";
    EXPECT_EQ(2u, manager.GetNumberofUnloadedSnapShots());
}

TEST_F(KV_ProjectManagerSnapShotTest, DestroyedSnapshotIsNeverUnloaded)
{
    Access('A');
    Access('B');
    // A destroyed snapshot leaves the cache without the unload callback, and an unknown one is
    // ignored.
    manager.SnapShotDestroyed(Shot('A'));
    manager.SnapShotDestroyed(Shot('H')); // unknown: nothing happens
    Access('C');
    // After A left, B and C fit within two entries; D then unloads B, never A.
    EXPECT_EQ("", unloaded);
    Access('D');
    EXPECT_EQ("B", unloaded);
}

namespace {

using test_support::TestIssue;

} // namespace

TEST(ThreadedProjectManagerTest, PublishQueriesLookAtEveryIssueOfTheActiveProject)
{
    UserManager user;
    KV_ProjectManager& manager = user.manager;
    // Without an active project there are no issues to publish, and the wait returns at once.
    EXPECT_FALSE(manager.IsPublishActive()) << "no active project";
    test_support::ReturnsInTime([&] { manager.WaitForPublishToFinish(); }); // nothing to wait for

    manager.SelectProjectByIndex(manager.CreateFileProject());
    auto* project = dynamic_cast<KV_Project*>(manager.GetActiveProject());
    ASSERT_NE(nullptr, project);
    // The issues are created with new and handed to the project through AddIssue; the test does
    // not delete them.
    auto* first = new TestIssue(project, L"", false);
    auto* second = new TestIssue(project, L"", false);
    project->AddIssue(first);
    project->AddIssue(second);
    ASSERT_EQ(2u, project->GetNumberOfIssues());
    EXPECT_FALSE(manager.IsPublishActive());

    // A single publishing issue is enough to report publishing as active.
    second->SetPublishing(true);
    EXPECT_TRUE(manager.IsPublishActive());
    // Another thread clears the flag while the wait runs; the wait must return within the bound
    // once no issue is publishing.
    std::thread publisher([second] { second->SetPublishing(false); });
    test_support::ReturnsInTime([&] { manager.WaitForPublishToFinish(); });
    EXPECT_FALSE(manager.IsPublishActive());
    // Joined only after the checks so the thread is always finished before the issues it touches
    // go away with the manager.
    publisher.join();
}

} // namespace test_KV_ProjectManager
