/*
 * Tests an issue's due date, creation and modification times, the deadline status it reports, and
 * the folder it uses for local storage. LocalTime builds expected values from the machine's local
 * clock and Local splits a stored time back into fields, so the due-date checks hold in any time
 * zone. The display test pins the zone with ScopedTimeZone instead. The storage tests share a
 * fixture that creates a folder under the HOME directory for the project's storage to point at
 * before issues are made.
 */
#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include <boost/filesystem.hpp>
#include <rapidjson/document.h>

#include "IssueTestSupport.h"
#include "KV_ErrorMessages.h"
#include "KV_Milestone.h"
#include "StringConversions.h"
#include "support/ScopedTimeZone.h"

namespace test_KV_IssueDates {

using namespace issue_test;
namespace fs = boost::filesystem;

namespace {

const std::wstring GUID_A = L"0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d";

// Seconds of a local clock time on the day that lies `days` from today.
std::uint64_t LocalTime(int days, int hour, int minute)
{
    // mktime normalises a day of month shifted past a month or year end. tm_isdst -1 lets it
    // decide daylight saving for the target day, so the wanted wall-clock time holds across a DST
    // change.
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    local.tm_mday += days;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = 0;
    local.tm_isdst = -1;
    return static_cast<std::uint64_t>(std::mktime(&local));
}

std::tm Local(std::uint64_t seconds)
{
    const std::time_t time = static_cast<std::time_t>(seconds);
    std::tm local{};
    localtime_r(&time, &local);
    return local;
}

TEST(KV_IssueDatesTest, DueDateMovesToTenOClockInFileAndServerProjects)
{
    // The due time is 23:30 three days ahead. File and server projects move it to 10:00 on the
    // same local day, and the import modes keep it.
    const std::uint64_t lateEvening = LocalTime(3, 23, 30);
    struct Case
    {
        KV_OperatingMode mode;
        bool moved;
    } cases[] = {
        {KV_OperatingMode::OfflineFile, true},
        {KV_OperatingMode::Online, true},
        {KV_OperatingMode::BcfImportExport, false},
        {KV_OperatingMode::CsvImport, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(static_cast<int>(c.mode));
        IssueWorld world(c.mode);
        TestIssue* issue = world.NewIssue();
        issue->SetEpochDeadline(lateEvening);
        if (c.moved)
        {
            EXPECT_EQ(LocalTime(3, 10, 0), issue->GetEpochDeadline());
            const std::tm stored = Local(issue->GetEpochDeadline());
            EXPECT_EQ(10, stored.tm_hour);
            EXPECT_EQ(0, stored.tm_min);
            EXPECT_EQ(Local(lateEvening).tm_mday, stored.tm_mday);
        }
        else
        {
            EXPECT_EQ(lateEvening, issue->GetEpochDeadline());
        }
        EXPECT_TRUE(issue->HasChanges());

        // Zero clears the deadline in each listed mode and is not moved to ten o'clock.
        issue->SetEpochDeadline(0);
        EXPECT_EQ(0u, issue->GetEpochDeadline());
        EXPECT_EQ(0u, issue->GetEpochMicroSecDeadline());
    }
}

TEST(KV_IssueDatesTest, DueDateFromText)
{
    IssueWorld world(KV_OperatingMode::OfflineFile);
    TestIssue* issue = world.NewIssue();

    // The internal setter stores the text's time as given, without moving it to ten o'clock.
    issue->SetDeadlineInternal(L"2030-05-17T18:45:12+00:00");
    EXPECT_EQ(L"2030-05-17T18:45:12+00:00", issue->GetISODeadline());

    // An empty text sets today at 10:00 local time rather than clearing the deadline. An
    // unparsable text throws and keeps the deadline.
    issue->SetDeadline(L"");
    EXPECT_EQ(LocalTime(0, 10, 0), issue->GetEpochDeadline());

    ExpectCode(KV_ErrorCode::UnsupportedTimeFormat, [&] { issue->SetDeadline(L"next tuesday"); });
    EXPECT_EQ(LocalTime(0, 10, 0), issue->GetEpochDeadline());
}

TEST(KV_IssueDatesTest, DeadlineStatus)
{
    IssueWorld world(KV_OperatingMode::OfflineFile);
    TestIssue* issue = world.NewIssue();
    // A due time after today gives 1, and any time today or earlier gives 3, even one minute past
    // midnight. The internal setter stores these times unchanged.
    struct Case
    {
        const char* name;
        std::uint64_t due;
        unsigned expected;
    } cases[] = {
        {"tomorrow", LocalTime(1, 0, 1), 1},
        {"today, early", LocalTime(0, 0, 1), 3},
        {"today, late", LocalTime(0, 23, 59), 3},
        {"yesterday", LocalTime(-1, 12, 0), 3},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        issue->SetEpochDeadlineInternal(c.due);
        EXPECT_EQ(c.expected, issue->GetDeadlineStatus());
    }

    // Without a due date the milestone decides: first one without completion date...
    issue->SetEpochDeadlineInternal(0);
    ASSERT_EQ(0u, issue->GetMilestone());
    EXPECT_EQ(0u, issue->GetDeadlineStatus());

    // ...then one completed next week.
    const unsigned index = world.project->AddMilestone(5, L"Handover", true);
    rapidjson::Document milestone;
    const std::string date = VARZO::StringConversions::WstringToString(
        KV_TimeStamp(nullptr, LocalTime(7, 12, 0) * 1000000ULL).GetValue(1));
    milestone.Parse(("{\"id\": 5, \"name\": \"Handover\", \"end_date\": \"" + date + "\"}").c_str());
    world.project->GetMilestoneByIndex(index)->Merge(milestone);
    ASSERT_GT(world.project->GetEpochMilestoneDeadlineByIndex(index), 0u);
    // Assigning the milestone makes the status follow its future end date, giving the same 1 as a
    // due date tomorrow.
    issue->MergeMilestone(index);
    EXPECT_EQ(1u, issue->GetDeadlineStatus());
}

TEST(KV_IssueDatesTest, CreationAndModificationTimes)
{
    IssueWorld world(KV_OperatingMode::OfflineFile);
    TestIssue* issue = world.NewIssue();

    // 1000000000 seconds is 1000000000000000 microseconds, which is 2001-09-09T01:46:40 UTC.
    issue->SetEpochCreatedOn(1000000000);
    EXPECT_EQ(1000000000u, issue->GetEpochCreatedOn());
    EXPECT_EQ(1000000000000000u, issue->GetEpochMicroSecCreatedOn());
    EXPECT_EQ(L"2001-09-09T01:46:40+00:00", issue->GetISOCreatedOn());

    // The markup reader sets the modification time after everything else.
    issue->SetModifiedOn(L"2001-01-01 00:00:00 +00:00");
    // 978307200 is 2001-01-01 00:00:00 UTC, and the space-separated text with an offset is
    // accepted.
    EXPECT_EQ(978307200u, issue->GetEpochModifiedOn());
    issue->SetEpochModifiedOn(978307201);
    EXPECT_EQ(L"2001-01-01T00:00:01+00:00", issue->GetISOModifiedOn());

    // The plain getters follow the manager's display format.
    world.manager->SetTimestampFormat(1, L"");
    // Under format 1 the plain getters give the same ISO text as the ISO getters.
    EXPECT_EQ(issue->GetISOModifiedOn(), issue->GetModifiedOn());
    EXPECT_EQ(issue->GetISOCreatedOn(), issue->GetCreatedOn());
}

TEST(KV_IssueDatesTest, DisplayedModificationTimeFollowsTimeFormatAndZone)
{
    // The zone is UTC for the whole test so the hours shown are fixed. The inner scope switches to
    // UTC+14 and restores UTC when it ends.
    const test_support::ScopedTimeZone utc("UTC0");
    IssueWorld world(KV_OperatingMode::OfflineFile);
    TestIssue* issue = world.NewIssue();
    issue->SetEpochModifiedOn(978307201);
    // Format 2 shows the date and time with an unpadded hour.
    world.manager->SetTimestampFormat(2, L"");
    EXPECT_EQ(L"2001-01-01 0:00:01", issue->GetModifiedOn());
    // Each change of what the text depends on shows in the next text.
    issue->SetEpochModifiedOn(978310801);
    EXPECT_EQ(L"2001-01-01 1:00:01", issue->GetModifiedOn());
    world.manager->SetTimestampFormat(1, L"");
    EXPECT_EQ(L"2001-01-01T01:00:01+00:00", issue->GetModifiedOn());
    // Format 6 takes a pattern with placeholders, so "%DAY% %HOUR%" gives "01 01" for 01:00:01 on
    // January 1.
    world.manager->SetTimestampFormat(6, L"%DAY% %HOUR%");
    EXPECT_EQ(L"01 01", issue->GetModifiedOn());
    world.manager->SetTimestampFormat(6, L"%HOUR%:%MIN%");
    EXPECT_EQ(L"01:00", issue->GetModifiedOn());
    {
        const test_support::ScopedTimeZone east("XST-14");
        // 01:00 UTC is 15:00 at UTC+14, and the text follows the zone change with no setter
        // called.
        EXPECT_EQ(L"15:00", issue->GetModifiedOn());
    }
    EXPECT_EQ(L"01:00", issue->GetModifiedOn());
}

TEST(KV_IssueDatesTest, ModificationTimeNeedsItsRight)
{
    // Server projects do not let the user set the modification time.
    IssueWorld world(KV_OperatingMode::Online);
    TestIssue* issue = world.NewIssue();
    const std::uint64_t before = issue->GetEpochMicroSecModifiedOn();
    // Both setters refuse, and the stored time stays as it was.
    ExpectCode(
        KV_ErrorCode::OperationDenied, [&] { issue->SetEpochModifiedOn(978307200); }, ERROR_MSG_OperationDenied);
    ExpectCode(KV_ErrorCode::OperationDenied, [&] { issue->SetModifiedOn(L"2001-01-01 00:00:00 +00:00"); });
    EXPECT_EQ(before, issue->GetEpochMicroSecModifiedOn());
}

class KV_IssueStorageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The root lies under the HOME directory, which must be set, and is created if missing.
        root = fs::path(std::getenv("HOME")) / "storage";
        fs::create_directories(root);
    }

    std::wstring Wide(const fs::path& path) { return VARZO::StringConversions::StringToWstring(path.string()); }

    fs::path root;
};

TEST_F(KV_IssueStorageTest, IssueFolderIsTheProjectFolderPlusTheGuid)
{
    IssueWorld world(KV_OperatingMode::OfflineFile);
    // With project storage on, creating an issue makes a folder named after its guid under the
    // root.
    world.project->SetStorage(true, Wide(root));
    TestIssue* issue = world.NewIssue(GUID_A);

    const fs::path expected = root / VARZO::StringConversions::WstringToString(GUID_A);
    EXPECT_EQ(Wide(expected), issue->GetLocalStoragePath());
    EXPECT_TRUE(fs::is_directory(expected));
    EXPECT_TRUE(issue->IsLocalStorageEnabled());

    // Disabling keeps the path and only clears the enabled flag.
    issue->DisableLocalStorage();
    EXPECT_FALSE(issue->IsLocalStorageEnabled());
    EXPECT_EQ(Wide(expected), issue->GetLocalStoragePath());
}

TEST_F(KV_IssueStorageTest, FolderFollowsANewGuid)
{
    IssueWorld world(KV_OperatingMode::OfflineFile);
    world.project->SetStorage(true, Wide(root));
    TestIssue* issue = world.NewIssue(GUID_A);
    const std::wstring other = L"5a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d";

    // RenameLocalStorage after the guid change moves the folder to the new name and leaves none
    // under the old one.
    issue->SetGuid(other);
    issue->RenameLocalStorage();
    const fs::path moved = root / VARZO::StringConversions::WstringToString(other);
    EXPECT_EQ(Wide(moved), issue->GetLocalStoragePath());
    EXPECT_TRUE(fs::is_directory(moved));
    EXPECT_FALSE(fs::exists(root / VARZO::StringConversions::WstringToString(GUID_A)));

    // A failed move keeps the folder in use.
    fs::remove_all(moved);
    issue->SetGuid(GUID_A);
    issue->RenameLocalStorage();
    EXPECT_EQ(Wide(moved), issue->GetLocalStoragePath());
}

TEST_F(KV_IssueStorageTest, StorageSwitchesOffWhenTheFolderCannotBeMade)
{
    IssueWorld world(KV_OperatingMode::OfflineFile);
    // The parent folders do not exist, so the issue folder is not made, and storage switches off
    // with an empty path.
    world.project->SetStorage(true, Wide(root / "missing" / "deeper"));
    TestIssue* issue = world.NewIssue(GUID_A);
    EXPECT_FALSE(issue->IsLocalStorageEnabled());
    EXPECT_EQ(L"", issue->GetLocalStoragePath());

    // A project without storage leaves the issue's settings alone.
    world.project->SetStorage(false, L"");
    TestIssue* plain = world.NewIssue();
    EXPECT_TRUE(plain->IsLocalStorageEnabled());
    EXPECT_EQ(L"", plain->GetLocalStoragePath());
}

TEST_F(KV_IssueStorageTest, ImportIssueTakesTheTopicFolderAsGiven)
{
    IssueWorld world(KV_OperatingMode::BcfImportExport);
    TestIssue* issue = world.NewIssue(GUID_A);
    // The lower-case form of this path used below does not exist, so setting it switches storage
    // off and keeps the earlier path.
    const fs::path topic = root / "Unpacked" / "Topic-ABC";
    fs::create_directories(topic);

    issue->SetLocalStoragePath(Wide(topic));
    EXPECT_EQ(Wide(topic), issue->GetLocalStoragePath());
    EXPECT_TRUE(issue->IsLocalStorageEnabled());

    issue->SetLocalStoragePath(Wide(root / "unpacked" / "topic-abc"));
    EXPECT_FALSE(issue->IsLocalStorageEnabled());
    EXPECT_EQ(Wide(topic), issue->GetLocalStoragePath());

    // Outside BCF import mode the setter throws OperationDenied.
    world.manager->SetMode(KV_OperatingMode::OfflineFile);
    ExpectCode(
        KV_ErrorCode::OperationDenied, [&] { issue->SetLocalStoragePath(Wide(topic)); },
        L"It is only allowed to set the local storage path of an issue on a BCF import project.");
}

} // namespace

} // namespace test_KV_IssueDates
