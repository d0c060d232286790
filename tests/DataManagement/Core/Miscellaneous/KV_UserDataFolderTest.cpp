/*
 * Tests where per-client user data folders are placed and created under the folder named by
 * XDG_DATA_HOME, and also the image library's user count and where its warnings go. The fixture
 * gives each test its own empty folder under the original XDG_DATA_HOME, points the variable at it
 * and puts the old value back afterwards.
 */
#include "KV_UserDataFolder.h"

#include "KV_ImageFunctions.h"
#include "KV_ImageLibrary.h"
#include "support/LogCapture.h"
#include "StringConversions.h"

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include <dlfcn.h>

#include <cstdarg>
#include <cstdlib>
#include <fstream>
#include <string>

namespace test_KV_UserDataFolder {

namespace fs = boost::filesystem;
using VARZO::StringConversions;

namespace {

// Points the user's Library folder elsewhere for one test.
class KV_UserDataFolderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        original = std::getenv("XDG_DATA_HOME");
        // Named after the running test, so no two tests share a folder; clearing it first drops
        // whatever an earlier run left there.
        library = original + "/library-" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(library);
        fs::create_directories(library);
        setenv("XDG_DATA_HOME", library.c_str(), 1);
    }
    void TearDown() override { setenv("XDG_DATA_HOME", original.c_str(), 1); }

    std::wstring Expected(const std::string& client) const
    {
        // Ends with exactly one slash; the narrow path is widened so it compares with the wide
        // string that is returned.
        return StringConversions::StringToWstring(library + "/Preferences/Varzo/DataModel/" + client + "/");
    }

    std::string original;
    std::string library;
};

} // namespace

TEST_F(KV_UserDataFolderTest, FolderLiesBelowLibraryAndEndsWithOneSlash)
{
    EXPECT_EQ(KV_GetUserDataFolder(L"AC"), Expected("AC"));
    // The internal function gives the same path, and the narrow expectation holds the name's UTF-8
    // encoding.
    EXPECT_EQ(Korvalith_internal::KV_GetUserDataFolder(L"\u00e9"), Expected("\xc3\xa9"));
    EXPECT_EQ(KV_GetUserDataFolder(L""), StringConversions::StringToWstring(library + "/Preferences/Varzo/DataModel/"));
    EXPECT_EQ(KV_GetUserDataFolder(L"AC/"), Expected("AC"));

    // A slash on the end of XDG_DATA_HOME is not doubled either.
    setenv("XDG_DATA_HOME", (library + "/").c_str(), 1);
    EXPECT_EQ(KV_GetUserDataFolder(L"AC"), Expected("AC"));
    // Asking for the folder does not create any part of it.
    EXPECT_FALSE(fs::exists(library + "/Preferences"));
}

TEST_F(KV_UserDataFolderTest, UnusableNamesGiveNoFolderRatherThanTheRoot)
{
    // A name that cannot be converted gives an empty string, not the DataModel folder itself.
    EXPECT_EQ(KV_GetUserDataFolder(std::wstring(1, static_cast<wchar_t>(0xD800))), L"");
    setenv("XDG_DATA_HOME", "/tmp/not-utf8-\xff", 1);
    EXPECT_EQ(KV_GetUserDataFolder(L"AC"), L"");
    EXPECT_FALSE(KV_CreateUserDataFolder(L"AC"));
}

TEST_F(KV_UserDataFolderTest, CreateMakesTheFolderOnceAndReportsFailure)
{
    EXPECT_TRUE(KV_CreateUserDataFolder(L"AC"));
    EXPECT_TRUE(fs::is_directory(library + "/Preferences/Varzo/DataModel/AC"));
    EXPECT_TRUE(KV_CreateUserDataFolder(L"AC"));

    std::ofstream(library + "/Preferences/Varzo/DataModel/blocked") << "x";
    // A plain file where a parent folder must go makes creation fail.
    EXPECT_FALSE(KV_CreateUserDataFolder(L"blocked/inner"));
}

TEST(KV_ImageLibrary, UsersAreCountedAndAnUnmatchedReleaseIsIgnored)
{
    ASSERT_EQ(GetImageLibUserCount(), 0);
    InitializeImageLib();
    InitializeImageLib();
    EXPECT_EQ(GetImageLibUserCount(), 2);
    DeInitializeImageLib();
    EXPECT_EQ(GetImageLibUserCount(), 1);
    DeInitializeImageLib();
    EXPECT_EQ(GetImageLibUserCount(), 0);
    // An unmatched release does not upset the next initialisation.
    DeInitializeImageLib();
    EXPECT_EQ(GetImageLibUserCount(), 0);
    InitializeImageLib();
    EXPECT_EQ(GetImageLibUserCount(), 1);
    DeInitializeImageLib();
}

TEST(KV_ImageLibrary, MessagesOfALibraryTheProcessHasGoToTheLogFromTheFirstUser)
{
    // This program has the library (and its libtiff) linked in, as the host
    // has: a warning goes to the log, not to the handler it had before.
    using WarningHandler = void (*)(const char*, const char*, va_list);
    // Looks up libtiff's functions in the process's global symbol scope; a null result means they
    // are not linked in, and the test stops.
    const auto setWarningHandler =
        reinterpret_cast<WarningHandler (*)(WarningHandler)>(dlsym(RTLD_DEFAULT, "TIFFSetWarningHandler"));
    const auto warn = reinterpret_cast<void (*)(const char*, const char*, ...)>(dlsym(RTLD_DEFAULT, "TIFFWarning"));
    ASSERT_NE(setWarningHandler, nullptr);
    ASSERT_NE(warn, nullptr);
    ASSERT_EQ(GetImageLibUserCount(), 0);
    Korvalith_internal::KV_ImageFunctions::Release(); // as before any picture was read
    // Static because the handler lambda may have no captures if it is to convert to a plain
    // function pointer; it is cleared because it keeps its contents between runs.
    static std::string leaked;
    leaked.clear();
    setWarningHandler([](const char*, const char* format, va_list) { leaked += format; });
    test_support::LogCapture log;
    InitializeImageLib();
    // Formats to "tag 7 is unknown" through whichever warning handler is installed now.
    warn("probe", "tag %d is unknown", 7);
    DeInitializeImageLib();
    EXPECT_EQ(leaked, "");
    EXPECT_TRUE(log.Contains("tag 7 is unknown")) << log.Content();
}

} // namespace test_KV_UserDataFolder
