#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/filesystem.hpp>

#include "support/EnvironmentGuard.h"
#include "support/KilledSave.h"
#include "support/Spawn.h"
#include "support/TempFolder.h"
#include "support/TestArchives.h"
#include "support/TestFiles.h"
#include "support/TestManager.h"
#include "support/TestPaths.h"
#include "Conversions.h"
#include "KV_FolderRemover.h"
#include "KV_Project.h"
#include "StringConversions.h"

namespace test_KV_ProjectManagerLeftovers {

using namespace Korvalith_internal;
namespace fs = boost::filesystem;
using test_support::TestManager;

namespace {

std::string Utf8(const std::wstring& text) { return VARZO::StringConversions::WstringToString(text); }

// The names in local storage's work folders' folder that a run left: folders
// moved aside and work folders. Empty when there is no such folder.
std::vector<std::string> LeftInLocal(const fs::path& cache)
{
    std::vector<std::string> left;
    const fs::path local = cache / "VARZO" / "Topiqa" / "local";
    boost::system::error_code error;
    for (fs::directory_iterator entry(local, error), end; !error && entry != end; entry.increment(error))
        left.push_back(entry->path().filename().string());
    return left;
}

} // namespace

// A manager starting up removes the work folder of a run that ended without
// closing and the temporary file of a save that was killed, and keeps the work
// folder of a project in use and every file no record names.
TEST(KV_ProjectManagerLeftoversTest, StartUpRemovesWhatEndedRunsLeftAndKeepsWhatIsInUse)
{
    test_support::TempFolder work;
    TestManager first;
    first.SetActiveUser(L"user@example.com", L"");
    KV_Project active(*first.GetProjectByIndex(first.CreateProject(KV_OperatingMode::OfflineFile)));
    active.SetActive();
    active.InitializeLocalStorage();
    const fs::path inUse = Utf8(active.GetLocalStoragePath());
    ASSERT_TRUE(fs::is_directory(inUse));
    const fs::path ended = fs::path(Utf8(first.GetLocalStorageFolder())) / "local" / Utf8(Conversions::CreateGuid());
    fs::create_directories(ended / "topic");
    test_support::WriteText(ended / "topic" / "markup.bcf", "<Markup/>");
    const fs::path killed = work / ".project.bcf.a1b2c3";
    const fs::path lookalike = work / ".project.bcf.d4e5f6";
    test_support::WriteText(killed, "a part of an archive");
    test_support::WriteText(lookalike, "a part of an archive");
    test_support::RecordInAKilledProcess(killed);

    TestManager next;
    next.GetFolderRemover().Wait();

    EXPECT_FALSE(fs::exists(ended));
    EXPECT_FALSE(fs::exists(killed));
    EXPECT_TRUE(fs::is_directory(inUse));
    EXPECT_TRUE(fs::exists(lookalike));
}

// With local/ a link to a folder of the user's, the start sweeps nothing
// there: neither folders named like work folders nor like folders moved aside.
TEST(KV_ProjectManagerLeftoversTest, StartUpSweepsNoLinkedFolder)
{
    test_support::TempFolder cache;
    EnvironmentGuard environment;
    environment.Set("XDG_CACHE_HOME", cache.Path().c_str());
    const fs::path theirs = cache / "theirs";
    const std::string guid = Utf8(Conversions::CreateGuid());
    const std::string aside = "deleting+" + Utf8(Conversions::CreateGuid());
    test_support::WriteText(theirs / guid / "keep.txt", "keep");
    test_support::WriteText(theirs / aside / "keep.txt", "keep");
    fs::create_directories(cache / "VARZO" / "Topiqa");
    fs::create_directory_symlink(theirs, cache / "VARZO" / "Topiqa" / "local");

    TestManager next;
    next.GetFolderRemover().Wait();

    EXPECT_EQ(test_support::Names(theirs), std::set<std::string>({guid, aside}));
    EXPECT_EQ(test_support::ReadText(theirs / guid / "keep.txt"), "keep");
    EXPECT_EQ(test_support::ReadText(theirs / aside / "keep.txt"), "keep");
}

// The main job, a process that loads an archive and ends normally, leaves no
// work folder and nothing moved aside in the caches folder, run after run
// (its work folder's deletion ran at its end: a race that one run may miss).
TEST(KV_ProjectManagerLeftoversTest, ANormalEndLeavesNothingBehind)
{
    std::string program;
    try
    {
        program = test_support::BuiltProgram("topiqa_bcf");
    }
    catch (const std::runtime_error& e)
    {
        GTEST_SKIP() << e.what();
    }
    test_support::TempFolder work;
    // The shipped sample with many more files to unpack, so the deletion takes a while.
    std::vector<std::pair<std::string, std::string>> entries;
    for (const auto& entry : test_support::ArchiveEntries(test_support::ExamplesDir() + "/sample.bcf"))
        entries.push_back(entry);
    ASSERT_FALSE(entries.empty());
    for (int file = 0; file < 4000; ++file)
        entries.emplace_back("documents/" + std::to_string(file % 20) + "/" + std::to_string(file) + ".txt",
                             std::string(512, 'd'));
    test_support::MakeArchive(work / "large.bcf", entries);
    EnvironmentGuard environment;
    environment.Set("XDG_CACHE_HOME", (work / "cache").c_str());
    const int quiet = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(quiet, 0);

    for (int run = 0; run < 8; ++run)
    {
        const pid_t child = test_support::Spawn({program, (work / "large.bcf").string(), (work / "out.bcf").string()},
                                                -1, quiet, quiet);
        ASSERT_GT(child, 0);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "run " << run;
        EXPECT_EQ(LeftInLocal(work / "cache"), std::vector<std::string>()) << "run " << run;
    }
    ::close(quiet);
}

} // namespace test_KV_ProjectManagerLeftovers
