/*
 * Tests the filter dialog's controller end to end against the process-wide project manager and the
 * real saved-filter folder. Each test opens a file project with a fixed GUID and two areas, then
 * wires a presenter, a recording callback and a controller, which Open recreates to simulate a new
 * dialog opening. Saved filters go to one XML file per user and project. The tests follow saving,
 * selecting, overwriting and deleting through that file, and check the refresh flags and analytics
 * events the presenter emits. Unreadable, oversized, FIFO and unwritable files must fail with
 * specific error codes while leaving existing data in place.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <boost/filesystem.hpp>

#include <sys/stat.h>

#include "Core/Common/IssueFilterConstants.h"
#include "Core/Common/IssueFilterException.h"
#include "Core/DataManager/Globals.h"
#include "Core/DataManager/PersistentStorage.h"
#include "Core/IssueFilter/IssueFilterController.h"
#include "Core/Logging/KV_Log.h"
#include "KV_File.h"
#include "KV_Issue.h"
#include "KV_Project.h"
#include "KV_ProjectManager.h"
#include "KV_UserDataFolder.h"
#include "StringConversions.h"
#include "support/FileSizeLimit.h"
#include "support/TestFifo.h"
#include "support/TestManager.h"
#include "support/TestPaths.h"

namespace test_IssueFilterController {

namespace fs = boost::filesystem;
using namespace Korvalith::IssueFilter;
using Korvalith_internal::KV_Project;
using Korvalith_internal::KV_ProjectManager;

namespace {

// PersistentStorage's own tests show this GUID passes SafeNameComponent unchanged, so it appears
// verbatim in the file name.
const std::wstring PROJECT_GUID = L"3f2a9c1e-0b7d-4e8a-9f10-2c3d4e5f6a7b";

// Keeps every refresh flag set and analytics event in the order they arrive.
class RecordingCallback : public IssueFilterCallback
{
public:
    void Run(RefreshIssueFilterPanelEventArgs flags) override { runs.push_back(flags); }
    void TrackAnalyticsEvent(TrackIssueFilterAnalyticsEventArgs args) override { events.push_back(args.event); }
    void Clear()
    {
        runs.clear();
        events.clear();
    }

    std::vector<RefreshIssueFilterPanelEventArgs> runs;
    std::vector<IssueFilterAnalyticsEvent> events;
};

// Reads the file in binary mode so its bytes compare exactly.
std::string Read(const fs::path& file)
{
    std::ifstream in(file.string(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Turns a call's outcome into one number: 0 if it returns, the IssueFilterException code, or -1
// for any other std::exception.
int CodeOf(const std::function<void()>& call)
{
    try
    {
        call();
    }
    catch (const IssueFilterException& e)
    {
        return e.GetErrorCode();
    }
    catch (const std::exception&)
    {
        return -1;
    }
    return 0;
}

// A file project of the process-wide manager as the dialog finds it, and one
// dialog opening: presenter, recording callback and controller.
class IssueFilterControllerTest : public ::testing::Test
{
protected:
    // The active user's email names the per-user folder, and the GUID set here names the
    // saved-filter file. Open comes last, so the controller sees a fully set up project.
    void SetUp() override
    {
        manager = test_support::FreshProcessWideManager();
        manager->SetActiveUser(L"me@example.com", L"");
        manager->SelectProjectByIndex(manager->CreateFileProject());
        project = dynamic_cast<KV_Project*>(manager->GetActiveProject());
        project->SetId(PROJECT_GUID);
        project->AddArea(1, L"North", true);
        project->AddArea(2, L"South", true);
        Open();
    }
    // The global current project is cleared before the manager instance is deleted. Then all
    // saved-filter folders are removed, so no test sees another test's files.
    void TearDown() override
    {
        Globals::SetCurrentProject(nullptr);
        KV_ProjectManager::DeleteInstance();
        fs::remove_all(Root());
    }

    // A new dialog opening (new presenter, callback and controller).
    void Open()
    {
        // "Alle" and "Niemand" are the texts shown for the All and Unassigned entries, which the
        // tests use as translated forms.
        presenter = std::make_shared<IssueFilterPresenter>(L"Alle", L"Niemand");
        callback = std::make_unique<RecordingCallback>();
        controller = std::make_shared<IssueFilterController>(presenter, "token", "7.0.5.0", "AC");
        // The callback is attached after the controller is built, so only calls made from here on
        // are recorded.
        presenter->SetEventCallback(callback.get());
    }

    static fs::path Root() { return fs::path(PersistentStorage::GetVarzoDataFolder()) / "SavedFilters"; }
    // The file of this user and project, as the controller names it.
    static fs::path File()
    {
        return fs::path(PersistentStorage::GetVarzoUserDataFolder(L"SavedFilters", L"me@example.com") +
                        L"SavedFilter." + PROJECT_GUID + L".xml");
    }
    // Dropdown 2 holds the areas; this returns the id of the entry with the given text.
    unsigned Area(const std::wstring& text) const { return presenter->GetDropdownItemByValue(2, text).id; }

    KV_ProjectManager* manager = nullptr;
    KV_Project* project = nullptr;
    std::shared_ptr<IssueFilterPresenter> presenter;
    std::unique_ptr<RecordingCallback> callback;
    std::shared_ptr<IssueFilterController> controller;
};

} // namespace

TEST_F(IssueFilterControllerTest, WithoutAFileTheDefaultsShowAndNothingIsWritten)
{
    controller->InitializeView(0);
    // The first run (0x1) refreshes the saved-filter list and the second (0xFFFFFFFE) refreshes
    // the whole view.
    EXPECT_EQ((std::vector<RefreshIssueFilterPanelEventArgs>{0x1, 0xFFFFFFFE}), callback->runs);
    EXPECT_EQ(0u, presenter->GetAvailableSavedFilterCount());
    EXPECT_EQ(NULL_GUID, presenter->GetSelectedSavedFilterGuid());
    EXPECT_FALSE(presenter->IsDeleteButtonEnabled());
    EXPECT_FALSE(fs::exists(File()));
    EXPECT_EQ(File().wstring(), controller->GetSavedFilterFileName());

    // The filter core's log lies in the user data folder under its UTC start time.
    bool found = false;
    for (const fs::directory_entry& entry : fs::directory_iterator(KV_GetUserDataFolder(L"AC")))
    {
        const std::string name = entry.path().filename().string();
        // The log name ends in "_log.txt" and contains no ':', so the time in it is written
        // without colons. The file must contain the startup line.
        if (name.size() > 8 && name.substr(name.size() - 8) == "_log.txt" && name.find(':') == std::string::npos &&
            Read(entry.path()).find("] Logging started.\n") != std::string::npos)
            found = true;
    }
    EXPECT_TRUE(found);
}

TEST_F(IssueFilterControllerTest, SaveSelectOverwriteAndDelete)
{
    controller->InitializeView(0);
    presenter->SetDropdownSelectedId(2, Area(L"South"));
    callback->Clear();

    // The second argument allows overwriting. A first save raises FilterSaved and then
    // FilterSelected, and refreshes the list and then the view.
    controller->SaveFilterProject(L"Mine", true);
    ASSERT_TRUE(fs::exists(File()));
    EXPECT_EQ((std::vector<IssueFilterAnalyticsEvent>{FilterSaved, FilterSelected}), callback->events);
    EXPECT_EQ((std::vector<RefreshIssueFilterPanelEventArgs>{0x1, 0xFFFFFFFE}), callback->runs);
    ASSERT_EQ(1u, presenter->GetAvailableSavedFilterCount());
    const std::wstring guid = presenter->GetAvailableSavedFilterGuidAt(0);
    EXPECT_EQ(guid, presenter->GetSelectedSavedFilterGuid());
    EXPECT_TRUE(presenter->IsDeleteButtonEnabled());
    EXPECT_EQ(L"South", presenter->GetDropdownSelectedValue(2));

    // Overwriting keeps the GUID and the list; without overwrite nothing happens.
    presenter->SetDropdownSelectedId(2, Area(L"North"));
    callback->Clear();
    // Without overwrite, an existing name leaves everything unchanged and emits nothing.
    controller->SaveFilterProject(L"Mine", false);
    EXPECT_TRUE(callback->runs.empty() && callback->events.empty());
    controller->SaveFilterProject(L"Mine", true);
    // Overwriting refreshes only the view, since the list of names is unchanged.
    EXPECT_EQ(std::vector<RefreshIssueFilterPanelEventArgs>{0xFFFFFFFE}, callback->runs);
    EXPECT_EQ(guid, presenter->GetSelectedSavedFilterGuid());
    controller->SaveFilterProject(L"mine", true);
    ASSERT_EQ(2u, presenter->GetAvailableSavedFilterCount()) << "names differ in letter case";

    // A new opening reads both back.
    Open();
    controller->InitializeView(0);
    ASSERT_EQ(2u, presenter->GetAvailableSavedFilterCount());
    // Names sort by character code, so "Mine" comes before "mine".
    EXPECT_EQ(L"Mine", presenter->GetAvailableSavedFilterNameAt(0));
    controller->SelectFilterForProject(guid);
    EXPECT_EQ(L"North", presenter->GetDropdownSelectedValue(2));
    EXPECT_EQ(std::vector<IssueFilterAnalyticsEvent>{FilterSelected}, callback->events);

    controller->DeleteProjectFilter(guid);
    EXPECT_EQ(1u, presenter->GetAvailableSavedFilterCount());
    EXPECT_EQ(NULL_GUID, presenter->GetSelectedSavedFilterGuid());
    // The deleted GUID no longer appears as a quoted attribute anywhere in the file.
    EXPECT_EQ(std::string::npos, Read(File()).find("\"" + std::string(guid.begin(), guid.end()) + "\""));
    // Deleting the same GUID again gives 1000. Selecting it gives 1002.
    EXPECT_EQ(1000, CodeOf([&] { controller->DeleteProjectFilter(guid); }));
    EXPECT_EQ(1002, CodeOf([&] { controller->SelectFilterForProject(guid); }));
}

TEST_F(IssueFilterControllerTest, AnUnreadableFileIsMovedAsideAndSurvivesTheNextSave)
{
    fs::create_directories(File().parent_path());
    // Writes XML cut off mid-element, so parsing fails.
    fs::ofstream(File()) << "<SavedFilters><SavedFilter guid=\"x\"><Name>kept";
    // Loading fails with 1001 and renames the file with the suffix ".unreadable", leaving no file
    // at the original path.
    EXPECT_EQ(1001, CodeOf([&] { controller->InitializeView(0); }));
    const fs::path aside = File().string() + ".unreadable";
    ASSERT_TRUE(fs::exists(aside));
    EXPECT_FALSE(fs::exists(File()));

    Open();
    controller->InitializeView(0);
    controller->SaveFilterProject(L"New", true);
    // A later save writes a fresh file and leaves the moved-aside copy untouched.
    EXPECT_EQ("<SavedFilters><SavedFilter guid=\"x\"><Name>kept", Read(aside));
    EXPECT_NE(std::string::npos, Read(File()).find("<Name>New</Name>"));

    // A second unreadable file finds a name of its own.
    fs::ofstream(File()) << "not xml";
    Open();
    EXPECT_EQ(1001, CodeOf([&] { controller->InitializeView(0); }));
    // The first name beside the file is taken, so the second unreadable file gets "-1" appended.
    EXPECT_EQ("not xml", Read(File().string() + ".unreadable-1"));
}

// A FIFO or a file beyond the size limit at the saved-filter path neither
// blocks the dialog nor is read: it is kept aside whole, and the load fails as
// for any file that cannot be read back. A file at the limit reads.
TEST_F(IssueFilterControllerTest, OnlySmallRegularFilesAreRead)
{
    controller->InitializeView(0);
    controller->SaveFilterProject(L"Mine", true);
    const std::string file = File().string();
    const std::string good = Read(file);
    // Both size cases are built around this limit: padding with spaces makes the file one byte
    // over it or exactly at it.
    const std::size_t cap = KV_File::MaxSmallFileBytes;
    const struct
    {
        const char* name;
        std::function<void()> make;
        bool read;
    } cases[] = {
        {"a FIFO", [&] { ASSERT_EQ(0, mkfifo(file.c_str(), 0600)); }, false},
        {"one byte over the limit", [&] { fs::ofstream(File()) << good << std::string(cap + 1 - good.size(), ' '); },
         false},
        {"at the limit", [&] { fs::ofstream(File()) << good << std::string(cap - good.size(), ' '); }, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Empties the folder so each case starts with only the file it makes.
        for (fs::directory_iterator it(File().parent_path()), end; it != end; ++it)
            fs::remove(it->path());
        c.make();
        struct stat before;
        // Records the inode before loading, to prove afterwards that the file was renamed rather
        // than copied.
        ASSERT_EQ(0, ::lstat(file.c_str(), &before));

        Open();
        test_support::TestFifo fifo(file);
        int code = -2;
        EXPECT_TRUE(
            test_support::ReturnsWithoutBlocking(fifo, [&] { code = CodeOf([&] { controller->InitializeView(0); }); }));
        if (c.read)
        {
            EXPECT_EQ(0, code);
            EXPECT_EQ(1u, presenter->GetAvailableSavedFilterCount());
            continue;
        }
        EXPECT_EQ(1001, code);
        struct stat aside;
        ASSERT_EQ(0, ::lstat((file + ".unreadable").c_str(), &aside));
        // The same inode under the ".unreadable" name shows the FIFO or oversized file was moved
        // whole.
        EXPECT_EQ(before.st_ino, aside.st_ino);
        // symlink_status also counts a dangling link at the path as present.
        EXPECT_FALSE(fs::exists(fs::symlink_status(File())));
    }
}

TEST_F(IssueFilterControllerTest, AnUnreadableFileThatCannotBeMovedBlocksSaving)
{
    // The longest name the file itself may have, so that no name beside it fits.
    project->SetId(std::wstring(239, L'a'));
    controller->InitializeView(0);
    const fs::path file(controller->GetSavedFilterFileName());
    ASSERT_EQ(255u, file.filename().string().size());
    fs::create_directories(file.parent_path());
    fs::ofstream(file) << "unreadable";

    EXPECT_EQ(1001, CodeOf([&] { controller->InitializeView(0); }));
    // Since the bad file cannot be moved aside, the save fails with 1101 rather than overwriting
    // it, and the log records why.
    EXPECT_EQ(1101, CodeOf([&] { controller->SaveFilterProject(L"Mine", true); }));
    EXPECT_NE(std::string::npos, Read(fs::path(Korvalith::Logging::KV_Log::GetPath()))
                                     .find("SaveSettings: the unreadable saved-filter file could not be moved aside"));
    // The unreadable file survives as it was, and no other file was created beside it.
    EXPECT_EQ("unreadable", Read(file));
    EXPECT_EQ(1, std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator()));
}

TEST_F(IssueFilterControllerTest, AFailedSaveRaises1101AndKeepsTheOldFile)
{
    controller->InitializeView(0);
    controller->SaveFilterProject(L"Mine", true);
    const std::string before = Read(File());
    const std::wstring selected = presenter->GetSelectedSavedFilterGuid();
    presenter->SetDropdownSelectedId(2, Area(L"North"));
    callback->Clear();
    {
        // Writes beyond a few bytes fail, as on a full disk.
        const test_support::FileSizeLimit limit(16);
        EXPECT_EQ(1101, CodeOf([&] { controller->SaveFilterProject(L"Other", true); }));
        EXPECT_TRUE(callback->events.empty());
        EXPECT_TRUE(callback->runs.empty());
        EXPECT_EQ(1101, CodeOf([&] { controller->DeleteProjectFilter(selected); }));
    }
    // The old file is unchanged, and no leftover file named after it plus a suffix remains.
    EXPECT_EQ(before, Read(File()));
    // Nothing beside it: the temporary files went.
    for (fs::directory_iterator it(File().parent_path()), end; it != end; ++it)
        EXPECT_EQ(std::string::npos, it->path().filename().string().find(File().filename().string() + "."))
            << it->path();

    // A folder where the file itself goes.
    fs::remove(File());
    // Puts a directory at the file's path, so the save must fail with 1101 and the directory must
    // stay.
    fs::create_directories(File());
    EXPECT_EQ(1101, CodeOf([&] { controller->SaveFilterProject(L"Third", true); }));
    EXPECT_TRUE(fs::is_directory(File()));
}

TEST_F(IssueFilterControllerTest, AProjectIdNeverLeavesTheUsersFolder)
{
    project->SetId(L"../../x");
    controller->InitializeView(0);
    controller->SaveFilterProject(L"Mine", true);
    const fs::path folder(PersistentStorage::GetVarzoUserDataFolder(L"SavedFilters", L"me@example.com"));
    const fs::path file(controller->GetSavedFilterFileName());
    // The id is encoded to "..%2F..%2Fx", so the file stays in the user's folder, which then holds
    // exactly one entry.
    EXPECT_EQ(folder.string() + "SavedFilter...%2F..%2Fx.xml", file.string());
    EXPECT_TRUE(fs::is_regular_file(file));
    EXPECT_EQ(1, std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

TEST_F(IssueFilterControllerTest, AfterAFailedOpeningNothingReachesTheOldProject)
{
    controller->InitializeView(0);
    // After Discard no project is listed. InitializeView then throws something other than an
    // IssueFilterException, and the other calls refuse with 1000 or another error.
    manager->Discard();
    EXPECT_EQ(-1, CodeOf([&] { controller->InitializeView(0); })) << "no project listed";
    EXPECT_EQ(1000, CodeOf([&] { controller->SaveFilterProject(L"Mine", true); }));
    EXPECT_EQ(1000, CodeOf([&] { controller->DeleteProjectFilter(NULL_GUID); }));
    EXPECT_EQ(1000, CodeOf([&] { controller->SelectFilterForProject(NULL_GUID); }));
    EXPECT_NE(0, CodeOf([&] { controller->ResetProjectFilterToDefaults(); }));
}

TEST_F(IssueFilterControllerTest, FlatRecordsGoBothWays)
{
    controller->InitializeView(0);
    presenter->SetDropdownSelectedId(2, Area(L"South"));
    presenter->SetCheckBoxChecked(2, true);
    const std::shared_ptr<IssueFilterValues> values = controller->GetSelectedIssueFilterValues();
    // The flat record holds the selected area's dropdown id as its index. A type left at All reads
    // as -1, and check box 2 maps to ShowClosed.
    EXPECT_EQ(static_cast<int>(Area(L"South")), values->GetAreaIndex());
    EXPECT_EQ(-1, values->GetTypeIndex());
    EXPECT_TRUE(values->IsShowClosed());

    values->SetAreaIndex(static_cast<int>(Area(L"North")));
    callback->Clear();
    // Applying a record changes the controls without emitting a refresh run.
    controller->SelectFilterForFilterValues(values);
    EXPECT_TRUE(callback->runs.empty());
    EXPECT_EQ(Area(L"North"), presenter->GetDropdownSelectedId(2));
    EXPECT_TRUE(presenter->IsCheckBoxChecked(2));

    std::vector<unsigned> indices;
    IssueFilterController::FilterIssues(0, values, indices);
    // The project here has no issues, so nothing matches.
    EXPECT_TRUE(indices.empty());
    // ThrowException raises code 1005.
    EXPECT_EQ(1005, CodeOf([&] { controller->ThrowException(); }));
}

TEST_F(IssueFilterControllerTest, FiltersAnOfficialArchiveByItsOwnValues)
{
    project->Load(VARZO::StringConversions::StringToWstring(test_support::SharedDir()
                                                            + "/bcf/testcases/2.1/Markup/MaximumInformation/"
                                                              "MaximumInformation.bcf"));
    ASSERT_EQ(2u, project->GetNumberOfIssues());
    unsigned maximum = 0;
    // Finds the index of the issue titled "Maximum Content", whose position in the archive is not
    // fixed.
    while (project->GetIssueByIndex(maximum)->GetTitle() != L"Maximum Content")
        ++maximum;

    controller->InitializeView(0);
    const RuleValue assignee = presenter->GetDropdownItemByValue(7, L"linhard@iabi.eu");
    // An id below this bound shows the address was found, rather than falling back to All.
    ASSERT_LT(assignee.id, 0xFFFFFFF0u) << "the archive's assignee is offered";
    presenter->SetDropdownSelectedId(7, assignee.id);
    presenter->SetDeadlineInDaysSinceEpoch(17076); // 2016-10-02, the topic's due day
    // Dropdown 12 is the deadline operator. Equal makes the deadline match only the given day.
    presenter->SetDropdownSelectedId(12, Equal);
    std::vector<unsigned> indices;
    IssueFilterController::FilterIssues(0, controller->GetSelectedIssueFilterValues(), indices);
    EXPECT_EQ(std::vector<unsigned>{maximum}, indices);

    auto values = controller->GetSelectedIssueFilterValues();
    // 17075 is one day earlier than the due day, so Equal no longer matches.
    values->SetDeadline(17075);
    indices.clear();
    IssueFilterController::FilterIssues(0, values, indices);
    EXPECT_TRUE(indices.empty()) << "the day before matches nothing";
}

} // namespace test_IssueFilterController
