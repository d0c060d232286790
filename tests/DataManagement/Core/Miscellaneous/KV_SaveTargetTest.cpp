#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <boost/filesystem.hpp>

#include "KV_SaveTarget.h"
#include "support/TempFolder.h"
#include "support/TestFiles.h"

namespace test_KV_SaveTarget {

using Korvalith_internal::KV_SaveTarget;
namespace fs = boost::filesystem;

namespace {

std::string Refusal(int error) { return "cannot replace the archive: " + std::string(std::strerror(error)); }

// A user id other than this process's.
uid_t OtherUser() { return ::geteuid() == 65534 ? 65533 : 65534; }

// What a save to path would replace: the file, or "!" and the reason.
std::string Resolved(const std::string& path)
{
    std::string file;
    std::string why;
    return KV_SaveTarget::Resolve(path, file, why) ? file : "!" + why;
}

// Paths that end in a folder, folders, and links at the path's end: the file a
// link leads to is meant (where it would be, for a dangling one), a link to a
// folder is a folder, and a loop ends where the kernel stops following.
TEST(KV_SaveTarget, FollowsLinksToTheFileAndRefusesFolders)
{
    test_support::TempFolder temp;
    const std::string work = temp.Path();
    test_support::WriteText(temp / "old.bcf", "old");
    test_support::WriteText(temp / "other" / "theirs.bcf", "theirs");
    fs::create_directories(temp / "dir" / "sub");
    fs::create_symlink(work + "/old.bcf", temp / "to-file.bcf");
    fs::create_symlink("other/theirs.bcf", temp / "relative.bcf");
    fs::create_symlink("to-file.bcf", temp / "to-link.bcf");
    fs::create_symlink("dir", temp / "to-folder.bcf");
    fs::create_symlink("other/new.bcf", temp / "dangling.bcf");
    fs::create_symlink("missing/new.bcf", temp / "dangling-nowhere.bcf");
    fs::create_symlink("dir/", temp / "to-folder-slash.bcf");
    fs::create_symlink("loop-b.bcf", temp / "loop-a.bcf");
    fs::create_symlink("loop-a.bcf", temp / "loop-b.bcf");
    fs::create_symlink(work + "/old.bcf", temp / "dir" / "up.bcf");

    const struct
    {
        std::string path;
        std::string expected;
    } cases[] = {
        {work + "/new.bcf", work + "/new.bcf"},
        {work + "/old.bcf", work + "/old.bcf"},
        {work + "/dir/sub/../new.bcf", work + "/dir/sub/../new.bcf"},
        {work + "/dir", "!" + Refusal(EISDIR)},
        {work + "/dir/", "!" + Refusal(EISDIR)},
        {work + "/dir/.", "!" + Refusal(EISDIR)},
        {work + "/dir/sub/..", "!" + Refusal(EISDIR)},
        {work + "/.", "!" + Refusal(EISDIR)},
        {"/", "!" + Refusal(EISDIR)},
        {"", "!" + Refusal(EISDIR)},
        {".", "!" + Refusal(EISDIR)},
        {"..", "!" + Refusal(EISDIR)},
        {work + "/to-file.bcf", work + "/old.bcf"},
        {work + "/relative.bcf", work + "/other/theirs.bcf"},
        {work + "/to-link.bcf", work + "/old.bcf"},
        {work + "/dir/up.bcf", work + "/old.bcf"},
        {work + "/to-folder.bcf", "!" + Refusal(EISDIR)},
        {work + "/to-folder-slash.bcf", "!" + Refusal(EISDIR)},
        {work + "/dangling.bcf", work + "/other/new.bcf"},
        // Where no folder is, making the file beside it fails.
        {work + "/dangling-nowhere.bcf", work + "/missing/new.bcf"},
        {work + "/loop-a.bcf", "!" + Refusal(ELOOP)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, Resolved(c.path)) << c.path;

    // A relative path is taken from the working folder.
    EXPECT_EQ(fs::current_path().string() + "/new.bcf", Resolved("new.bcf"));
}

// A link in a sticky world-writable folder (as /tmp) is followed only as the
// kernel follows it there: ours, or the folder owner's; another user's link
// could lead a save over a file of ours.
TEST(KV_SaveTarget, FollowsAnotherUsersLinkOnlyWhereTheKernelWould)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can make another user's link";
    test_support::TempFolder temp;
    const fs::path target = temp / "mine.bcf";
    test_support::WriteText(target, "mine");
    const struct
    {
        const char* label;
        mode_t folderMode;
        bool folderOthers;
        bool linkOthers;
        bool followed;
    } cases[] = {
        {"another user's link, sticky world-writable folder", 01777, false, true, false},
        {"our link there", 01777, false, false, true},
        {"the folder owner's link there", 01777, true, true, true},
        {"another user's link, folder not world-writable", 01755, false, true, true},
        {"another user's link, folder not sticky", 0777, false, true, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        const fs::path folder = temp / "shared";
        fs::remove_all(folder);
        fs::create_directory(folder);
        const fs::path link = folder / "planted.bcf";
        fs::create_symlink(target, link);
        ASSERT_EQ(0, ::chmod(folder.c_str(), c.folderMode));
        ASSERT_EQ(0, c.folderOthers ? ::chown(folder.c_str(), OtherUser(), OtherUser()) : 0);
        ASSERT_EQ(0, c.linkOthers ? ::lchown(link.c_str(), OtherUser(), OtherUser()) : 0);
        EXPECT_EQ(c.followed ? target.string() : "!" + Refusal(EACCES), Resolved(link.string()));
    }
}

// The temporary name fits the folder's longest name whatever the target's
// length, begins with the target's name as far as it fits, and never ends
// within a character.
TEST(KV_SaveTarget, TemporaryNamesFitTheFolder)
{
    test_support::TempFolder temp;
    const long longest = ::pathconf(temp.Path().c_str(), _PC_NAME_MAX);
    ASSERT_GT(longest, 16);
    for (long size = longest - 8; size <= longest; ++size)
    {
        SCOPED_TRACE(size);
        const std::string name(static_cast<std::size_t>(size), 'n');
        std::string pattern = temp.Path() + "/" + KV_SaveTarget::TemporaryName(temp.Path(), name, ".XXXXXX");
        const int made = ::mkstemp(pattern.data());
        EXPECT_GE(made, 0) << std::strerror(errno);
        if (made >= 0)
            ::close(made);
        const std::string temporary = fs::path(pattern).filename().string();
        EXPECT_EQ(std::min<std::size_t>(name.size() + 8, static_cast<std::size_t>(longest)), temporary.size());
        EXPECT_EQ("." + name.substr(0, temporary.size() - 8), temporary.substr(0, temporary.size() - 7));
    }
    EXPECT_EQ(".short.bcf.tmp", KV_SaveTarget::TemporaryName(temp.Path(), "short.bcf", ".tmp"));
    // "é" is two bytes; a cut within it would leave half a character.
    std::string accented(static_cast<std::size_t>(longest) - 9, 'a');
    accented += "\xc3\xa9.bcf";
    EXPECT_EQ("." + accented.substr(0, accented.size() - 6) + ".XXXXXX",
              KV_SaveTarget::TemporaryName(temp.Path(), accented, ".XXXXXX"));
}

} // namespace

} // namespace test_KV_SaveTarget
