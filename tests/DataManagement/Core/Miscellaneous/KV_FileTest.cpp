#include "KV_File.h"

#include "StringConversions.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include <algorithm>
#include <cstdlib>
#include <fstream>

namespace test_KV_File {

namespace fs = boost::filesystem;
using VARZO::StringConversions;

namespace {

class KV_FileTest : public ::testing::Test
{
protected:
    std::string Path(const std::string& name) const { return folder + "/" + name; }
    std::wstring WidePath(const std::string& name) const { return StringConversions::StringToWstring(Path(name)); }
    void Put(const std::string& name) const { std::ofstream(Path(name)) << "x"; }

    test_support::TempFolder temp{"kvfile"};
    const std::string folder = temp.Path();
};

} // namespace

TEST_F(KV_FileTest, DeleteRemovesFilesAndEmptyFoldersOnly)
{
    Put("file");
    fs::create_directory(Path("empty"));
    fs::create_directory(Path("full"));
    Put("full/inside");
    for (const char* name : {"file", "empty", "full", "missing"})
        KV_File::Delete(WidePath(name));
    KV_File::Delete(L"");
    EXPECT_FALSE(fs::exists(Path("file")));
    EXPECT_FALSE(fs::exists(Path("empty")));
    EXPECT_TRUE(fs::exists(Path("full/inside")));
}

TEST_F(KV_FileTest, ModificationTimeInEpochSecondsOrThrows)
{
    Put("dated");
    fs::last_write_time(Path("dated"), 1000000000);
    EXPECT_EQ(KV_File::FileModificationTimeAsEpoch(WidePath("dated")), 1000000000);
    EXPECT_THROW(KV_File::FileModificationTimeAsEpoch(WidePath("missing")), fs::filesystem_error);
}

TEST_F(KV_FileTest, ListsMatchingEntriesBelowFolderRelativeToIt)
{
    fs::create_directories(Path("logs/sub/deeper"));
    fs::create_directories(Path("logs/folder.txt"));
    fs::create_directories(Path("outside"));
    for (const char* name : {"logs/a.txt", "logs/b.TXT", "logs/c.txt.bak", "logs/.txt", "logs/plain", "logs/sub/d.txt",
                             "logs/sub/deeper/e.txt", "logs/folder.txt/f.txt", "logs/bad\xff.txt", "outside/x.txt"})
        Put(name);
    fs::create_symlink(Path("outside"), Path("logs/link"));

    const std::vector<std::wstring> expected{L".txt", L"a.txt", L"folder.txt", L"folder.txt/f.txt", L"sub/d.txt", L"sub/deeper/e.txt"};
    for (const std::string& root : {Path("logs"), Path("logs/")}) {
        std::vector<std::wstring> found = KV_File::GetListOfFilesWithExt(StringConversions::StringToWstring(root), L".txt");
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, expected) << root;
    }
    EXPECT_EQ(KV_File::GetListOfFilesWithExt(WidePath("logs"), L".TXT"), std::vector<std::wstring>{L"b.TXT"});
    EXPECT_TRUE(KV_File::GetListOfFilesWithExt(WidePath("missing"), L".txt").empty());
    EXPECT_TRUE(KV_File::GetListOfFilesWithExt(WidePath("logs/a.txt"), L".txt").empty());
}

} // namespace test_KV_File
