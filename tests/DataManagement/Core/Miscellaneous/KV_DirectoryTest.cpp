/*
 * Checks KV_Directory's wide-path calls in a fresh temporary folder for each test: ExistsW is true
 * only for folders, and CreateW makes missing parents, accepts a folder that already exists, and
 * throws the system's error text when it fails.
 */
#include "KV_Directory.h"

#include "StringConversions.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <system_error>

namespace test_KV_Directory {

namespace fs = boost::filesystem;
using VARZO::StringConversions;

namespace {

class KV_DirectoryTest : public ::testing::Test
{
protected:
    std::wstring WidePath(const std::string& name) const { return StringConversions::StringToWstring(folder + "/" + name); }

    test_support::TempFolder temp{"kvdir"};
    const std::string folder = temp.Path();
};

} // namespace

TEST_F(KV_DirectoryTest, ExistsOnlyForFolders)
{
    fs::create_directory(folder + "/dir");
    std::ofstream(folder + "/file") << "x";
    // A link to a folder counts as a folder, so ExistsW follows links. A regular file, a missing
    // name and an empty path all give false.
    fs::create_symlink(folder + "/dir", folder + "/dir-link");
    struct Case
    {
        std::wstring path;
        bool exists;
    } cases[] = {
        {WidePath("dir"), true}, {WidePath("dir-link"), true}, {WidePath("file"), false},
        {WidePath("missing"), false}, {L"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KV_Directory::ExistsW(c.path), c.exists) << StringConversions::WstringToString(c.path);
}

TEST_F(KV_DirectoryTest, CreatesWithParentsAndReportsTheSystemError)
{
    const std::wstring deep = WidePath("\u00e9t\u00e9/b/c");
    ASSERT_NO_THROW(KV_Directory::CreateW(deep));
    EXPECT_TRUE(fs::is_directory(folder + "/\xc3\xa9t\xc3\xa9/b/c"));
    // A second CreateW on an existing folder must not throw.
    EXPECT_NO_THROW(KV_Directory::CreateW(deep));
    EXPECT_TRUE(KV_Directory::ExistsW(deep));

    std::ofstream(folder + "/file") << "x";
    try {
        // A regular file stands where a parent folder should be, so creating fails.
        KV_Directory::CreateW(WidePath("file/sub"));
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& error) {
        // The message is exactly the generic text for ENOTDIR, with no added path or prefix.
        EXPECT_EQ(std::string(error.what()), std::generic_category().message(ENOTDIR));
    }
}

} // namespace test_KV_Directory
