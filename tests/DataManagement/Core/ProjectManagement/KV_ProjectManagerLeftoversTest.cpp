#include <gtest/gtest.h>

#include <string>

#include <boost/filesystem.hpp>

#include "support/KilledSave.h"
#include "support/TempFolder.h"
#include "support/TestFiles.h"
#include "support/TestManager.h"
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

} // namespace test_KV_ProjectManagerLeftovers
