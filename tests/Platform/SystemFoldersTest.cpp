/*
 * Tests the Platform folder helpers. UserLibraryFolder and CachesFolder use XDG_DATA_HOME and
 * XDG_CACHE_HOME when these hold an absolute path, with trailing slashes removed. Otherwise they
 * fall back to .local/share and .cache under HOME, or under the home folder from the user database
 * when HOME is unset. CreateDirectoryWithIntermediates makes a folder together with any missing
 * parents. It returns 0 on success or when the folder already exists, and an errno value
 * otherwise.
 */
#include "SystemFolders.h"
#include "support/EnvironmentGuard.h"

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

namespace test_SystemFolders {

namespace {

std::string TempHome()
{
    return std::getenv("HOME");
}

} // namespace

TEST(SystemFolders, TestProcessRunsInTemporaryHome)
{
    // The test process runs with XDG_DATA_HOME set to a test folder, which the helpers must report
    // unchanged.
    const char* data = std::getenv("XDG_DATA_HOME");
    ASSERT_NE(data, nullptr);
    EXPECT_NE(std::string(data).find("topiqa-test-"), std::string::npos);
    EXPECT_EQ(Platform::UserLibraryFolder(), data);
    EXPECT_EQ(Platform::CachesFolder(), std::getenv("XDG_CACHE_HOME"));
}

TEST(SystemFolders, FallsBackToHomeWhenVariableIsUnusable)
{
    const std::string home = TempHome();
    struct Case
    {
        const char* dataHome;
        const char* cacheHome;
        std::string library;
        std::string caches;
    } cases[] = {
        {nullptr, nullptr, home + "/.local/share", home + "/.cache"},
        {"", "", home + "/.local/share", home + "/.cache"},
        {"relative/data", "relative/cache", home + "/.local/share", home + "/.cache"},
        {"/srv/data//", "/srv/cache/", "/srv/data", "/srv/cache"},
    };
    for (const Case& c : cases) {
        EnvironmentGuard guard;
        // A null value leaves the variable unset, which the failure label shows as "(unset)".
        guard.Set("XDG_DATA_HOME", c.dataHome);
        guard.Set("XDG_CACHE_HOME", c.cacheHome);
        EXPECT_EQ(Platform::UserLibraryFolder(), c.library) << (c.dataHome ? c.dataHome : "(unset)");
        EXPECT_EQ(Platform::CachesFolder(), c.caches) << (c.cacheHome ? c.cacheHome : "(unset)");
    }
}

TEST(SystemFolders, WithoutHomeVariableUsesUserDatabase)
{
    EnvironmentGuard guard;
    guard.Set("XDG_DATA_HOME", nullptr);
    guard.Set("HOME", nullptr);
    const std::string library = Platform::UserLibraryFolder();
    ASSERT_FALSE(library.empty());
    EXPECT_EQ(library.front(), '/');
    // The last 13 characters are exactly "/.local/share".
    EXPECT_EQ(library.substr(library.size() - 13), "/.local/share");
}

TEST(SystemFolders, CreatesMissingParentsAndAcceptsExistingFolders)
{
    const std::string base = TempHome() + "/create";
    // Doubled and trailing slashes in the path are accepted.
    const std::string deep = base + "/a//b/c/";
    EXPECT_EQ(Platform::CreateDirectoryWithIntermediates(deep), 0);
    EXPECT_TRUE(boost::filesystem::is_directory(base + "/a/b/c"));
    // A folder that already exists counts as success.
    EXPECT_EQ(Platform::CreateDirectoryWithIntermediates(base + "/a/b/c"), 0);

    std::ofstream(base + "/file") << "x";
    EXPECT_EQ(Platform::CreateDirectoryWithIntermediates(base + "/file"), ENOTDIR);
    // ENOTDIR both when the path itself is a file and when a file sits among its parents.
    EXPECT_EQ(Platform::CreateDirectoryWithIntermediates(base + "/file/sub"), ENOTDIR);
    // An empty path fails with a nonzero code.
    EXPECT_NE(Platform::CreateDirectoryWithIntermediates(""), 0);
}

} // namespace test_SystemFolders
