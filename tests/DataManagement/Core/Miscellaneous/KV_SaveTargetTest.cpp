#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <boost/filesystem.hpp>

#include "KV_SaveTarget.h"
#include "support/TempFolder.h"
#include "support/TestFiles.h"

namespace test_KV_SaveTarget {

using Korvalith_internal::KV_SaveTarget;
namespace fs = boost::filesystem;

namespace {

// A user id other than this process's.
uid_t OtherUser() { return ::geteuid() == 65534 ? 65533 : 65534; }

// Why Open refused, as "!target: <system text>" or "!folder: ...", with what the path names when no regular file.
std::string Refusal(const KV_SaveTarget& target)
{
    std::string why = target.Refused() == KV_SaveTarget::Refusal::Folder ? "!folder: " : "!target: ";
    why += std::strerror(target.Error());
    return target.Describe().empty() ? why : why + " (" + target.Describe() + ")";
}

// What a save to path would replace: the file, or the refusal.
std::string Resolved(const std::string& path, KV_SaveTarget::Links links = KV_SaveTarget::Links::Follow)
{
    KV_SaveTarget target(KV_SaveTarget::Mode::LikeOpen, links);
    return target.Open(path) ? target.Path() : Refusal(target);
}

std::string Target(int error) { return "!target: " + std::string(std::strerror(error)); }
std::string Folder(int error) { return "!folder: " + std::string(std::strerror(error)); }

// A socket bound at path, kept while the object lives.
class BoundSocket
{
public:
    explicit BoundSocket(const std::string& path) : m_fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        if (path.size() < sizeof address.sun_path)
            std::memcpy(address.sun_path, path.c_str(), path.size());
        m_bound = m_fd >= 0 && ::bind(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    }
    ~BoundSocket() { ::close(m_fd); }
    bool Bound() const { return m_bound; }

private:
    int m_fd;
    bool m_bound = false;
};

// Paths that end in a folder, folders, anything else that is no regular file,
// and links on the way or at the end: the file a link leads to is meant
// (where it would be, for a dangling one), a link to a folder is a folder, and
// a loop ends where the kernel stops following.
TEST(KV_SaveTarget, FindsTheRegularFileThroughLinksAndRefusesAnythingElse)
{
    test_support::TempFolder temp;
    const std::string work = temp.Path();
    test_support::WriteText(temp / "old.bcf", "old");
    test_support::WriteText(temp / "other" / "theirs.bcf", "theirs");
    fs::create_directories(temp / "dir" / "sub");
    ASSERT_EQ(0, ::mkfifo((temp / "pipe.bcf").c_str(), 0600));
    // Where the folder's path is short enough for a socket's.
    const BoundSocket socket(work + "/socket");
    fs::create_symlink(work + "/old.bcf", temp / "to-file.bcf");
    fs::create_symlink("other/theirs.bcf", temp / "relative.bcf");
    fs::create_symlink("to-file.bcf", temp / "to-link.bcf");
    fs::create_symlink("dir", temp / "to-folder.bcf");
    fs::create_symlink("other", temp / "to-other");
    fs::create_symlink("other/new.bcf", temp / "dangling.bcf");
    fs::create_symlink("missing/new.bcf", temp / "dangling-nowhere.bcf");
    fs::create_symlink("dir/", temp / "to-folder-slash.bcf");
    fs::create_symlink("loop-b.bcf", temp / "loop-a.bcf");
    fs::create_symlink("loop-a.bcf", temp / "loop-b.bcf");
    fs::create_symlink(work + "/old.bcf", temp / "dir" / "up.bcf");
    fs::create_symlink("pipe.bcf", temp / "to-pipe.bcf");
    fs::create_symlink("/dev/null", temp / "to-null.bcf");
    fs::create_symlink("socket", temp / "to-socket.bcf");

    const struct
    {
        std::string path;
        std::string expected;
    } cases[] = {
        {work + "/new.bcf", work + "/new.bcf"},
        {work + "/old.bcf", work + "/old.bcf"},
        {work + "/dir/sub/../new.bcf", work + "/dir/sub/../new.bcf"},
        {work + "//dir/./new.bcf", work + "/dir/new.bcf"},
        {work + "/dir", Target(EISDIR)},
        {work + "/dir/", Target(EISDIR)},
        {work + "/dir/.", Target(EISDIR)},
        {work + "/dir/sub/..", Target(EISDIR)},
        {work + "/.", Target(EISDIR)},
        {"/", Target(EISDIR)},
        {"", Target(EISDIR)},
        {".", Target(EISDIR)},
        {"..", Target(EISDIR)},
        {work + "/to-file.bcf", work + "/old.bcf"},
        {work + "/relative.bcf", work + "/other/theirs.bcf"},
        {work + "/to-link.bcf", work + "/old.bcf"},
        {work + "/dir/up.bcf", work + "/old.bcf"},
        {work + "/to-other/theirs.bcf", work + "/other/theirs.bcf"},
        {work + "/to-folder.bcf", Target(EISDIR)},
        {work + "/to-folder-slash.bcf", Target(EISDIR)},
        {work + "/dangling.bcf", work + "/other/new.bcf"},
        {work + "/dangling-nowhere.bcf", Folder(ENOENT)},
        {work + "/missing/new.bcf", Folder(ENOENT)},
        {work + "/old.bcf/new.bcf", Folder(ENOTDIR)},
        {work + "/loop-a.bcf", Target(ELOOP)},
        {work + "/pipe.bcf", Target(EINVAL) + " (a named pipe)"},
        {work + "/to-pipe.bcf", Target(EINVAL) + " (a named pipe)"},
        {work + "/to-null.bcf", Target(EINVAL) + " (a character device)"},
        {work + "/to-socket.bcf", socket.Bound() ? Target(EINVAL) + " (a socket)" : Folder(ENOENT)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, Resolved(c.path)) << c.path;

    // A relative path is taken from the working folder.
    EXPECT_EQ(fs::current_path().string() + "/new.bcf", Resolved("new.bcf"));
    // A file of ours is never a link: one at the end is replaced itself, one on the way is followed.
    EXPECT_EQ(work + "/to-pipe.bcf", Resolved(work + "/to-pipe.bcf", KV_SaveTarget::Links::Replace));
    EXPECT_EQ(work + "/other/theirs.bcf", Resolved(work + "/to-other/theirs.bcf", KV_SaveTarget::Links::Replace));
}

// A link in a folder that others than its owner may write (sticky or not,
// group- or world-writable) is followed only when it is ours or the folder
// owner's: anyone else's could lead a save over a file of ours. So is a link
// on the way to the file.
TEST(KV_SaveTarget, FollowsAnotherUsersLinkOnlyWhereNoOtherUserMayWrite)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can make another user's link";
    test_support::TempFolder temp;
    const fs::path target = temp / "mine" / "mine.bcf";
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
        {"another user's link, world-writable folder", 0777, false, true, false},
        {"another user's link, a team's group-writable folder", 02775, false, true, false},
        {"another user's link, group-writable folder", 0770, false, true, false},
        {"our link in a shared folder", 02775, false, false, true},
        {"the folder owner's link in a shared folder", 01777, true, true, true},
        {"another user's link, a folder only its owner writes", 0755, false, true, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        const fs::path folder = temp / "shared";
        fs::remove_all(folder);
        fs::create_directory(folder);
        fs::create_symlink(target, folder / "planted.bcf");
        fs::create_symlink(target.parent_path(), folder / "planted-folder");
        ASSERT_EQ(0, ::chmod(folder.c_str(), c.folderMode));
        ASSERT_EQ(0, c.folderOthers ? ::chown(folder.c_str(), OtherUser(), OtherUser()) : 0);
        for (const char* link : {"planted.bcf", "planted-folder"})
            ASSERT_EQ(0, c.linkOthers ? ::lchown((folder / link).c_str(), OtherUser(), OtherUser()) : 0);
        EXPECT_EQ(c.followed ? target.string() : Target(EACCES), Resolved((folder / "planted.bcf").string()));
        EXPECT_EQ(c.followed ? target.string() : Target(EACCES),
                  Resolved((folder / "planted-folder" / "mine.bcf").string()));
    }
}

// A save goes where the folder went, moved or swapped for a link meanwhile;
// its temporary file is made and removed there, never by its path.
TEST(KV_SaveTarget, EverythingGoesThroughTheFolderFoundAtTheStart)
{
    test_support::TempFolder temp;
    test_support::WriteText(temp / "out" / "out.bcf", "old");
    test_support::WriteText(temp / "other" / "out.bcf", "the other folder's");
    for (const bool commit : {true, false})
    {
        SCOPED_TRACE(commit ? "renamed over the target" : "discarded");
        KV_SaveTarget target;
        ASSERT_TRUE(target.Open((temp / "out" / "out.bcf").string()));
        const int written = target.MakeTemporary();
        ASSERT_GE(written, 0) << std::strerror(errno);
        const std::string name = fs::path(target.TemporaryPath()).filename().string();
        EXPECT_EQ(0u, name.rfind(".out.bcf.", 0)) << name;
        ASSERT_EQ(3, ::write(written, "new", 3));
        fs::rename(temp / "out", temp / "moved");
        fs::create_symlink("other", temp / "out");
        test_support::WriteText(temp / "other" / name, "a file of the temporary's name");

        if (commit)
            EXPECT_TRUE(target.Commit()) << std::strerror(errno);
        else
            target.Discard();
        EXPECT_EQ(commit ? "new" : "old", test_support::ReadText(temp / "moved" / "out.bcf"));
        EXPECT_EQ(std::set<std::string>{"out.bcf"}, test_support::Names(temp / "moved"));
        EXPECT_EQ("the other folder's", test_support::ReadText(temp / "other" / "out.bcf"));
        EXPECT_EQ("a file of the temporary's name", test_support::ReadText(temp / "other" / name));
        fs::remove(temp / "out");
        fs::remove(temp / "other" / name);
        fs::rename(temp / "moved", temp / "out");
        test_support::WriteText(temp / "out" / "out.bcf", "old");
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
        KV_SaveTarget target;
        ASSERT_TRUE(target.Open(temp.Path() + "/" + name));
        EXPECT_GE(target.MakeTemporary(), 0) << std::strerror(errno);
        const std::string temporary = fs::path(target.TemporaryPath()).filename().string();
        EXPECT_EQ(std::min<std::size_t>(name.size() + 8, static_cast<std::size_t>(longest)), temporary.size());
        EXPECT_EQ("." + name.substr(0, temporary.size() - 8), temporary.substr(0, temporary.size() - 7));
    }
    EXPECT_EQ(".short.bcf.tmp", KV_SaveTarget::TemporaryName(temp.Path(), "short.bcf", ".tmp"));
    // "é" is two bytes; a cut within it would leave half a character.
    std::string accented(static_cast<std::size_t>(longest) - 9, 'a');
    accented += "\xc3\xa9.bcf";
    EXPECT_EQ("." + accented.substr(0, accented.size() - 6) + ".XXXXXX",
              KV_SaveTarget::TemporaryName(temp.Path(), accented, ".XXXXXX"));
    EXPECT_TRUE(test_support::Names(temp.Path()).empty());
}

} // namespace

} // namespace test_KV_SaveTarget
