/*
 * Tests the storage helpers: SHA-1 hex digests, where per-user data folders lie, how text is
 * encoded before it is used as a file name component, and the check for whether a regular file
 * exists.
 */
#include <gtest/gtest.h>

#include <string>

#include <boost/filesystem.hpp>

#include "Core/DataManager/PersistentStorage.h"

namespace test_PersistentStorage {

using namespace Korvalith::IssueFilter;

TEST(PersistentStorageTest, Sha1MatchesTheStandardVectors)
{
    // These are the well-known SHA-1 digests of "abc" and of the empty input.
    EXPECT_EQ("a9993e364706816aba3e25717850c26c9cd0d89d", PersistentStorage::Sha1Hex("abc"));
    EXPECT_EQ("da39a3ee5e6b4b0d3255bfef95601890afd80709", PersistentStorage::Sha1Hex(""));
}

TEST(PersistentStorageTest, UserFoldersLieInTheLibraryAndKeepLetterCase)
{
    const std::wstring data = PersistentStorage::GetVarzoDataFolder();
    ASSERT_FALSE(data.empty());
    // 18 is the length of "/Preferences/Varzo".
    EXPECT_EQ(L"/Preferences/Varzo", data.substr(data.size() - 18));
    const std::wstring lower = PersistentStorage::GetVarzoUserDataFolder(L"SavedFilters", L"me@example.com");
    const std::wstring upper = PersistentStorage::GetVarzoUserDataFolder(L"SavedFilters", L"Me@example.com");
    // Folders for emails that differ only in letter case must differ, so the email is not folded
    // to one case.
    EXPECT_NE(lower, upper);
    // 14 is the length of "/SavedFilters/". It is followed by 40 characters, the length of a
    // Sha1Hex result, and a closing slash.
    EXPECT_EQ(data + L"/SavedFilters/", lower.substr(0, data.size() + 14));
    EXPECT_EQ(data.size() + 14 + 40 + 1, lower.size());
    EXPECT_EQ(L'/', lower.back());
}

TEST(PersistentStorageTest, NameComponentsNeverLeaveTheirFolder)
{
    // '/' is always escaped. Dots are escaped only when the whole name is "." or "..". '%' itself
    // becomes "%25", so an encoded input cannot collide with a raw one. Non-ASCII characters
    // become their UTF-8 bytes.
    const std::pair<std::wstring, std::wstring> cases[] = {
        {L"3f2a9c1e-0b7d-4e8a-9f10-2c3d4e5f6a7b", L"3f2a9c1e-0b7d-4e8a-9f10-2c3d4e5f6a7b"},
        {L"../../x", L"..%2F..%2Fx"},
        {L"..", L"%2E%2E"},
        {L".", L"%2E"},
        {L"a%2Fb", L"a%252Fb"},
        {L"Zürich", L"Z%C3%BCrich"},
        {L"", L""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.second, PersistentStorage::SafeNameComponent(c.first));
}

// A directory and a missing path both report false.
TEST(PersistentStorageTest, OnlyRegularFilesExist)
{
    const boost::filesystem::path folder = boost::filesystem::temp_directory_path() /
                                           boost::filesystem::unique_path("filter-exists-%%%%-%%%%");
    boost::filesystem::create_directories(folder);
    boost::filesystem::ofstream(folder / "file") << "x";
    EXPECT_TRUE(PersistentStorage::IsFileExistsW((folder / "file").wstring()));
    EXPECT_FALSE(PersistentStorage::IsFileExistsW(folder.wstring()));
    EXPECT_FALSE(PersistentStorage::IsFileExistsW((folder / "missing").wstring()));
    boost::filesystem::remove_all(folder);
}

} // namespace test_PersistentStorage
