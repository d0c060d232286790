#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <boost/filesystem.hpp>

#include "KV_SaveTarget.h"
#include "support/AsUser.h"
#include "support/ScopedHook.h"
#include "support/ScopedUmask.h"
#include "support/TempFolder.h"
#include "support/TestAcl.h"
#include "support/TestFiles.h"

namespace test_KV_SaveTarget {

using Korvalith_internal::KV_SaveTarget;
namespace fs = boost::filesystem;

namespace {

// A user id other than this process's.
uid_t OtherUser() { return ::geteuid() == 65534 ? 65533 : 65534; }
// A group this process is not in, for a team's files.
constexpr gid_t kTeam = 5104;

using test_support::AclEntry;
// A file's ACL that shares it with user 5102 alone: u::rw-,u:5102:rw-,g::---,m::rw-,o::---.
const std::vector<AclEntry> kSharedWith5102 = {{AclEntry::UserObj, 6},
                                               {AclEntry::User, 6, 5102},
                                               {AclEntry::GroupObj, 0},
                                               {AclEntry::Mask, 6},
                                               {AclEntry::Other, 0}};
// A team folder's default ACL: what is made there is shared with user 5102 and the team.
const std::vector<AclEntry> kTeamDefault = {{AclEntry::UserObj, 7},  {AclEntry::User, 6, 5102},
                                            {AclEntry::GroupObj, 5}, {AclEntry::Group, 7, kTeam},
                                            {AclEntry::Mask, 7},     {AclEntry::Other, 4}};

// Temporary files made unnamed where the file system can (the start), or
// named as where it cannot.
class TemporaryKind
{
public:
    explicit TemporaryKind(bool unnamed) : m_unnamed(unnamed), m_hook(&KV_SaveTarget::SetUnnamedTemporaries, unnamed) {}
    std::string Label() const { return m_unnamed ? "unnamed temporary" : "named temporary"; }

private:
    bool m_unnamed;
    test_support::ScopedHook<bool> m_hook;
};

// The permission bits and the access ACL of a file.
std::string Access(const std::string& path)
{
    struct stat info;
    if (::lstat(path.c_str(), &info) != 0)
        return "!" + std::string(std::strerror(errno));
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
    const std::string acl = test_support::AclText(path);
    return acl.empty() ? mode : std::string(mode) + " " + acl;
}

// The folder, made anew and empty.
fs::path EmptyFolder(const fs::path& folder)
{
    fs::remove_all(folder);
    fs::create_directory(folder);
    return folder;
}

// Whether the folder's file system keeps POSIX ACLs.
bool HasAcls(const std::string& folder)
{
    const std::string probe = folder + "/acl-probe";
    test_support::WriteText(probe, "");
    const bool kept = test_support::SetAcl(probe, kSharedWith5102);
    ::unlink(probe.c_str());
    return kept;
}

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
        const fs::path folder = EmptyFolder(temp / "shared");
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
    for (const bool unnamed : {true, false})
        for (const bool commit : {true, false})
        {
            const TemporaryKind kind(unnamed);
            SCOPED_TRACE(kind.Label() + (commit ? ", renamed over the target" : ", discarded"));
            KV_SaveTarget target;
            ASSERT_TRUE(target.Open((temp / "out" / "out.bcf").string()));
            const int written = target.MakeTemporary();
            ASSERT_GE(written, 0) << std::strerror(errno);
            EXPECT_EQ(unnamed ? 1u : 2u, test_support::Names(temp / "out").size());
            // Unnamed, it has no name to plant a file under: one like it stands in.
            const std::string name =
                unnamed ? ".out.bcf.planted" : fs::path(target.TemporaryPath()).filename().string();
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
    const TemporaryKind named(false);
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

// How this process may open path: "r" to read, "w" to write, both or none.
std::string Openable(const std::string& path)
{
    std::string how;
    for (const int flags : {O_RDONLY, O_WRONLY})
    {
        const int got = ::open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (got >= 0)
            how += flags == O_RDONLY ? "r" : "w";
        ::close(got);
    }
    return how;
}

// What another user could open of a save under way: each name in the folder
// but the target's, and the saving process's descriptor, to read or to write.
std::string OpenedByAnother(uid_t uid, const std::vector<gid_t>& groups, const fs::path& folder,
                            const std::string& target, int descriptor)
{
    const std::string unnamed = "/proc/" + std::to_string(::getpid()) + "/fd/" + std::to_string(descriptor);
    return test_support::AsUser(uid, uid, groups, [&] {
        std::vector<std::string> paths = {unnamed};
        for (const std::string& name : test_support::Names(folder))
            if (name != target)
                paths.push_back((folder / name).string());
        std::string opened;
        for (const std::string& path : paths)
            if (const std::string how = Openable(path); !how.empty())
                opened += path + " (" + how + ") ";
        return opened;
    });
}

// Someone who might open a save's file.
struct Opener
{
    std::string who;
    uid_t uid;
    std::vector<gid_t> groups;
};

// What each opener may open path for: "<who> r", "<who> w".
std::set<std::string> Opens(const std::vector<Opener>& openers, const std::string& path)
{
    std::set<std::string> opened;
    for (const Opener& opener : openers)
    {
        const std::string how =
            test_support::AsUser(opener.uid, opener.uid, opener.groups, [&] { return Openable(path); });
        if (how.rfind('!', 0) == 0)
            opened.insert(opener.who + " " + how);
        else
            for (const char right : how)
                opened.insert(opener.who + " " + right);
    }
    return opened;
}

std::string Listed(const std::set<std::string>& items)
{
    std::string text;
    for (const std::string& item : items)
        text += (text.empty() ? "" : ", ") + item;
    return "{" + text + "}";
}

// Tests that act as other users where root runs them work in a folder others
// may enter; where they cannot reach it (a temporary folder inside a private
// one), the test skips saying why rather than pass with nothing shown.
class KV_SaveTargetAsUsers : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(0, ::chmod(temp.Path().c_str(), 0755));
        const std::string unreachable =
            ::geteuid() == 0 ? test_support::Unreachable(OtherUser(), temp.Path()) : std::string();
        if (!unreachable.empty())
            GTEST_SKIP() << unreachable;
    }

    test_support::TempFolder temp;
};

// No one else may open the temporary file while it is written, whatever the
// file ends with: as root over a private file, or in a team's setgid folder
// under umask 002, where the saved file is the team's. Its permissions come
// only when it is complete, and the saved file has exactly those.
TEST_F(KV_SaveTargetAsUsers, NoOneElseMayOpenTheTemporaryFile)
{
    const bool root = ::geteuid() == 0;
    const struct
    {
        const char* label;
        mode_t folderMode;
        mode_t mask;
        mode_t old; // 0: a new file
        mode_t saved;
    } cases[] = {
        {"over a private file", 0755, 022, 0600, 0600},
        {"over the user's own file in a team folder", 02775, 002, 0644, 0644},
        {"a new file in a team folder", 02775, 002, 0, 0664},
    };
    for (const bool unnamed : {true, false})
        for (const auto& c : cases)
        {
            const TemporaryKind kind(unnamed);
            SCOPED_TRACE(kind.Label() + ", " + c.label);
            const fs::path folder = EmptyFolder(temp / "folder");
            ASSERT_EQ(0, root ? ::chown(folder.c_str(), ::geteuid(), kTeam) : 0);
            ASSERT_EQ(0, ::chmod(folder.c_str(), c.folderMode));
            if (c.old != 0)
            {
                test_support::WriteText(folder / "secret.bcf", "old");
                ASSERT_EQ(0, ::chmod((folder / "secret.bcf").c_str(), c.old));
            }
            const test_support::ScopedUmask mask(c.mask);
            KV_SaveTarget target;
            ASSERT_TRUE(target.Open((folder / "secret.bcf").string()));
            const int written = target.MakeTemporary();
            ASSERT_GE(written, 0) << std::strerror(errno);
            ASSERT_EQ(3, ::write(written, "new", 3));

            struct stat info;
            ASSERT_EQ(0, ::fstat(written, &info));
            if (unnamed)
                EXPECT_EQ(c.old != 0 ? 1u : 0u, test_support::Names(folder).size()) << "it has no name";
            else
                EXPECT_EQ(0u, info.st_mode & 077) << std::oct << info.st_mode;
            if (root)
            {
                EXPECT_EQ("", OpenedByAnother(OtherUser(), {kTeam}, folder, "secret.bcf", written));
            }
            ASSERT_TRUE(target.Commit()) << std::strerror(errno);
            EXPECT_EQ("new", test_support::ReadText(folder / "secret.bcf"));
            ASSERT_EQ(0, ::stat((folder / "secret.bcf").c_str(), &info));
            EXPECT_EQ(c.saved, info.st_mode & 07777) << std::oct << info.st_mode;
            EXPECT_EQ(std::set<std::string>{"secret.bcf"}, test_support::Names(folder));
        }
}

// A new file gets what open(0666) gives a new file in its folder, the umask
// or the folder's default ACL, whichever way its temporary was made.
TEST(KV_SaveTarget, ANewFileGetsWhatOpenGivesOne)
{
    test_support::TempFolder temp;
    const bool acls = HasAcls(temp.Path());
    const struct
    {
        const char* label;
        mode_t mask;
        bool defaultAcl;
    } cases[] = {
        {"umask 077", 077, false},
        {"umask 022", 022, false},
        {"umask 002", 002, false},
        {"a default ACL, umask 077", 077, true},
    };
    for (const bool unnamed : {true, false})
        for (const auto& c : cases)
        {
            const TemporaryKind kind(unnamed);
            SCOPED_TRACE(kind.Label() + ", " + c.label);
            if (c.defaultAcl && !acls)
                continue;
            const fs::path folder = EmptyFolder(temp / "folder");
            ASSERT_TRUE(!c.defaultAcl || test_support::SetAcl(folder.string(), kTeamDefault, true));
            const test_support::ScopedUmask mask(c.mask);
            const int probe = ::open((folder / "probe").c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            ASSERT_GE(probe, 0);
            ::close(probe);
            KV_SaveTarget target;
            ASSERT_TRUE(target.Replace((folder / "new.bcf").string(), "new", 3)) << std::strerror(errno);
            EXPECT_EQ(Access((folder / "probe").string()), Access((folder / "new.bcf").string()));
            EXPECT_EQ(c.defaultAcl,
                      test_support::AclText((folder / "new.bcf").string()).find("u:5102:rw-") != std::string::npos);
        }
}

// A replaced file is never wider than it was: its access ACL is kept (and
// a default ACL of its folder adds nothing), and it takes its permissions
// from the last look before the rename, a chmod during the save included.
TEST(KV_SaveTarget, AReplacedFileKeepsItsAclAndTheModeOfTheLastLook)
{
    test_support::TempFolder temp;
    if (!HasAcls(temp.Path()))
        GTEST_SKIP() << "the file system keeps no ACLs";
    const struct
    {
        const char* label;
        bool acl;           // the old file shares with user 5102
        bool folderDefault; // the folder's default ACL shares with user 5102
        mode_t old;
        mode_t during; // 0: no chmod during the save
        std::string saved;
    } cases[] = {
        {"an ACL for one more user", true, false, 0, 0, "0660 u::rw-,u:5102:rw-,g::---,m::rw-,o::---"},
        {"no ACL, the folder's default ACL", false, true, 0640, 0, "0640"},
        {"chmod 600 during the save", false, false, 0644, 0600, "0600"},
        {"chmod 640 during the save", false, false, 0600, 0640, "0640"},
    };
    for (const bool unnamed : {true, false})
        for (const auto& c : cases)
        {
            const TemporaryKind kind(unnamed);
            SCOPED_TRACE(kind.Label() + ", " + c.label);
            const fs::path folder = EmptyFolder(temp / "folder");
            const std::string file = (folder / "out.bcf").string();
            test_support::WriteText(file, "old");
            ASSERT_TRUE(c.acl ? test_support::SetAcl(file, kSharedWith5102) : ::chmod(file.c_str(), c.old) == 0);
            ASSERT_TRUE(!c.folderDefault || test_support::SetAcl(folder.string(), kSharedWith5102, true));
            const test_support::ScopedUmask mask(022);
            KV_SaveTarget target;
            ASSERT_TRUE(target.Open(file));
            const int written = target.MakeTemporary();
            ASSERT_GE(written, 0) << std::strerror(errno);
            ASSERT_EQ(3, ::write(written, "new", 3));
            ASSERT_EQ(0, c.during != 0 ? ::chmod(file.c_str(), c.during) : 0);
            ASSERT_TRUE(target.Commit()) << std::strerror(errno);
            EXPECT_EQ("new", test_support::ReadText(file));
            EXPECT_EQ(c.saved, Access(file));
        }
}

// Where the old file's group cannot be given (its owner is not in it), the
// group gets what everyone else gets, in the mode and in the ACL: the group
// the file ends with may hold people the old one did not.
TEST_F(KV_SaveTargetAsUsers, AGroupNotGivenGetsWhatOthersGet)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can give a file a group its owner is not in";
    const bool acls = HasAcls(temp.Path());
    const uid_t owner = OtherUser();
    const struct
    {
        const char* label;
        mode_t old;
        std::vector<AclEntry> acl;
        std::string saved;
    } cases[] = {
        {"0640", 0640, {}, "0600"},
        {"0754", 0754, {}, "0744"},
        {"an ACL",
         0,
         {{AclEntry::UserObj, 6},
          {AclEntry::User, 4, 5102},
          {AclEntry::GroupObj, 4},
          {AclEntry::Mask, 4},
          {AclEntry::Other, 0}},
         "0640 u::rw-,u:5102:r--,g::---,m::r--,o::---"},
    };
    for (const bool unnamed : {true, false})
        for (const auto& c : cases)
        {
            const TemporaryKind kind(unnamed);
            SCOPED_TRACE(kind.Label() + ", " + c.label);
            if (!c.acl.empty() && !acls)
                continue;
            const fs::path folder = EmptyFolder(temp / "folder");
            const std::string file = (folder / "out.bcf").string();
            test_support::WriteText(file, "old");
            ASSERT_EQ(0, ::chown(folder.c_str(), owner, owner));
            ASSERT_EQ(0, ::chown(file.c_str(), owner, kTeam));
            ASSERT_TRUE(c.acl.empty() ? ::chmod(file.c_str(), c.old) == 0 : test_support::SetAcl(file, c.acl));
            EXPECT_EQ("saved", test_support::AsUser(owner, owner, {}, [&] {
                          const test_support::ScopedUmask mask(022);
                          KV_SaveTarget target;
                          return target.Replace(file, "new", 3) ? std::string("saved") : target.Reason(errno);
                      }));
            EXPECT_EQ("new", test_support::ReadText(file));
            EXPECT_EQ(c.saved, Access(file));
            struct stat info;
            ASSERT_EQ(0, ::stat(file.c_str(), &info));
            EXPECT_EQ(owner, info.st_gid);
        }
}

// Where the file system has no unnamed files, the temporary file has a name
// from the start, and no step that gives it its permissions lets in anyone
// whom neither its owner-only start nor its end lets in: not a team mate in
// the folder's group while the mode holds an ACL's mask, not the old file's
// owner with more than the old file gave. Over a file with an ACL, one without
// in a folder with a default ACL, another user's read-only file, and new files.
TEST_F(KV_SaveTargetAsUsers, NoPermissionStepOpensTheNamedTemporaryToAnyoneNew)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can look as other users";
    const bool acls = HasAcls(temp.Path());
    const uid_t owner = OtherUser();
    const std::vector<Opener> openers = {
        {"owner", owner, {kTeam}}, {"5102", 5102, {}}, {"mate", 5105, {kTeam}}, {"stranger", 5106, {}}};
    const struct
    {
        const char* label;
        mode_t folderMode;
        bool folderDefault; // the folder's default ACL shares with 5102 and the team
        mode_t mask;
        mode_t old; // 0: a new file
        bool acl;   // the old file shares with 5102 through an ACL
    } cases[] = {
        {"an ACL for one more user, a team folder", 03775, false, 002, 0660, true},
        {"no ACL, a team folder with a default ACL", 03775, true, 002, 0640, false},
        {"another user's read-only file", 0755, false, 022, 0444, false},
        {"a new file, a team folder with a default ACL", 03775, true, 002, 0, false},
        {"a new file, a team folder", 03775, false, 002, 0, false},
    };
    const TemporaryKind named(false);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        if ((c.acl || c.folderDefault) && !acls)
            continue;
        const fs::path folder = EmptyFolder(temp / "folder");
        const std::string file = (folder / "out.bcf").string();
        ASSERT_EQ(0, ::chown(folder.c_str(), 0, kTeam));
        ASSERT_EQ(0, ::chmod(folder.c_str(), c.folderMode));
        ASSERT_TRUE(!c.folderDefault || test_support::SetAcl(folder.string(), kTeamDefault, true));
        if (c.old != 0)
        {
            test_support::WriteText(file, "old");
            ASSERT_EQ(0, ::chown(file.c_str(), owner, kTeam));
            ASSERT_EQ(0, ::chmod(file.c_str(), c.old));
            ASSERT_TRUE(!c.acl || test_support::SetAcl(file, kSharedWith5102));
        }
        const test_support::ScopedUmask mask(c.mask);
        KV_SaveTarget target;
        std::vector<std::set<std::string>> steps;
        const auto lookAtEachStep = [&](KV_SaveTarget::Stage stage) {
            if (stage == KV_SaveTarget::Stage::PermissionsChanged)
                steps.push_back(Opens(openers, target.TemporaryPath()));
        };
        const test_support::ScopedHook<KV_SaveTarget::StageHook> look(&KV_SaveTarget::SetStageHook, lookAtEachStep);
        ASSERT_TRUE(target.Open(file));
        const int written = target.MakeTemporary();
        ASSERT_GE(written, 0) << std::strerror(errno);
        ASSERT_EQ(3, ::write(written, "new", 3));
        steps.push_back(Opens(openers, target.TemporaryPath()));
        ASSERT_TRUE(target.Commit()) << std::strerror(errno);
        const std::set<std::string> end = Opens(openers, file);
        EXPECT_EQ("new", test_support::ReadText(file));
        EXPECT_GT(steps.size(), 1u);
        EXPECT_TRUE(steps.front().empty()) << Listed(steps.front());
        for (std::size_t step = 0; step < steps.size(); ++step)
            EXPECT_TRUE(std::includes(end.begin(), end.end(), steps[step].begin(), steps[step].end()))
                << "step " << step << " lets in " << Listed(steps[step]) << ", the end only " << Listed(end);
    }
}

// In a sticky folder the kernel lets only a file's owner, the folder's owner
// or a process with CAP_FOWNER rename over a file: a team mate's
// group-writable file there is refused before anything is written, saying
// why, and so is a team mate's file that takes a new file's name during its
// save. The user's own file there, a sticky folder of the user's, and root
// are saved.
TEST_F(KV_SaveTargetAsUsers, AnotherUsersFileInAStickyFolderIsRefusedSayingWhy)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can make a team mate's file";
    const uid_t user = OtherUser();
    const uid_t mate = user == 65533 ? 65532 : 65533;
    const auto othersFile = [](const std::string& file) {
        return "refused: " + file + " belongs to another user, and in this folder only a file's owner may replace it";
    };
    const struct
    {
        const char* label;
        uid_t fileOwner;
        bool usersFolder;
        bool asRoot;
        bool replaced;
    } cases[] = {
        {"a team mate's file", mate, false, false, false},
        {"the user's own file", user, false, false, true},
        {"a team mate's file in the user's sticky folder", mate, true, false, true},
        {"root over a team mate's file", mate, false, true, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        const fs::path folder = EmptyFolder(temp / "team");
        const std::string file = (folder / "out.bcf").string();
        ASSERT_EQ(0, ::chown(folder.c_str(), c.usersFolder ? user : 0, kTeam));
        ASSERT_EQ(0, ::chmod(folder.c_str(), 03775));
        test_support::WriteText(file, "old");
        ASSERT_EQ(0, ::chown(file.c_str(), c.fileOwner, kTeam));
        ASSERT_EQ(0, ::chmod(file.c_str(), 0664));
        const auto save = [&] {
            KV_SaveTarget target;
            return target.Replace(file, "new", 3) ? std::string("replaced") : "refused: " + target.Reason(errno);
        };
        EXPECT_EQ(c.replaced ? "replaced" : othersFile(file),
                  c.asRoot ? save() : test_support::AsUser(user, user, {kTeam}, save));
        EXPECT_EQ(c.replaced ? "new" : "old", test_support::ReadText(file));
        EXPECT_EQ(std::set<std::string>{"out.bcf"}, test_support::Names(folder));
    }

    // A new file's name taken meanwhile by a team mate's file (linked in: the
    // user may link a file he may read and write).
    const fs::path folder = EmptyFolder(temp / "team");
    const std::string file = (folder / "new.bcf").string();
    ASSERT_EQ(0, ::chown(folder.c_str(), 0, kTeam));
    ASSERT_EQ(0, ::chmod(folder.c_str(), 03775));
    const fs::path theirs = EmptyFolder(temp / "theirs") / "theirs.bcf";
    ASSERT_EQ(0, ::chmod(theirs.parent_path().c_str(), 0755));
    test_support::WriteText(theirs, "the team mate's");
    ASSERT_EQ(0, ::chown(theirs.c_str(), mate, kTeam));
    ASSERT_EQ(0, ::chmod(theirs.c_str(), 0664));
    for (const bool unnamed : {true, false})
    {
        const TemporaryKind kind(unnamed);
        SCOPED_TRACE(kind.Label() + ", a new file's name taken during the save");
        EXPECT_EQ(othersFile(file), test_support::AsUser(user, user, {kTeam}, [&] {
                      KV_SaveTarget target;
                      if (!target.Open(file) || target.MakeTemporary() < 0)
                          return std::string("not begun");
                      if (::link(theirs.c_str(), file.c_str()) != 0)
                          return "no link: " + std::string(std::strerror(errno));
                      return target.Commit() ? std::string("replaced") : "refused: " + target.Reason(errno);
                  }));
        EXPECT_EQ("the team mate's", test_support::ReadText(file));
        EXPECT_EQ(std::set<std::string>{"new.bcf"}, test_support::Names(folder));
        ASSERT_EQ(0, ::unlink(file.c_str()));
    }
}

// A user's file is replaced only where this process may write it itself, as
// cp would: not the user's own read-only file, nor a team mate's that only
// its owner may write. Refused before anything is written, and again when a
// chmod takes the right away during the save. Root may; a file of ours
// (settings, filters) keeps its own rules.
TEST_F(KV_SaveTargetAsUsers, AUsersFileThisProcessMayNotWriteIsNotReplaced)
{
    const bool root = ::geteuid() == 0;
    const bool acls = HasAcls(temp.Path());
    // The saving user: another one when root runs the test.
    const uid_t user = root ? OtherUser() : ::geteuid();
    const uid_t mate = user == 65533 ? 65532 : 65533;
    const struct
    {
        const char* label;
        uid_t owner;
        mode_t mode;
        bool teamMember; // the folder is the team's (02775) and the user in it
        bool acl;        // an ACL lets the user write
        bool asRoot;
        KV_SaveTarget::Links links;
        bool replaced;
    } cases[] = {
        {"the user's own 0444 file", user, 0444, false, false, false, KV_SaveTarget::Links::Follow, false},
        {"a team mate's 0644 file", mate, 0644, true, false, false, KV_SaveTarget::Links::Follow, false},
        {"a team mate's 0664 file", mate, 0664, true, false, false, KV_SaveTarget::Links::Follow, true},
        {"a 0644 file with an ACL for the user", mate, 0644, true, true, false, KV_SaveTarget::Links::Follow, true},
        {"root over a 0444 file", user, 0444, false, false, true, KV_SaveTarget::Links::Follow, true},
        {"a file of ours, 0444", user, 0444, false, false, false, KV_SaveTarget::Links::Replace, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        if ((!root && (c.owner != user || c.teamMember || c.asRoot)) || (c.acl && !acls))
            continue;
        const fs::path folder = EmptyFolder(temp / "folder");
        const std::string file = (folder / "out.bcf").string();
        test_support::WriteText(file, "old");
        if (root)
        {
            ASSERT_EQ(0, ::chown(folder.c_str(), user, c.teamMember ? kTeam : user));
            ASSERT_EQ(0, ::chown(file.c_str(), c.owner, c.teamMember ? kTeam : user));
        }
        ASSERT_EQ(0, ::chmod(folder.c_str(), c.teamMember ? 02775 : 0755));
        ASSERT_EQ(0, ::chmod(file.c_str(), c.mode));
        const std::vector<AclEntry> letsUserWrite = {{AclEntry::UserObj, 6},
                                                     {AclEntry::User, 6, user},
                                                     {AclEntry::GroupObj, 4},
                                                     {AclEntry::Mask, 6},
                                                     {AclEntry::Other, 4}};
        ASSERT_TRUE(!c.acl || test_support::SetAcl(file, letsUserWrite));
        const auto save = [&] {
            KV_SaveTarget target(KV_SaveTarget::Mode::LikeOpen, c.links);
            if (!target.Open(file))
                return "refused: " + target.Reason(target.Error());
            return target.Replace(file, "new", 3) ? std::string("replaced") : "refused: " + target.Reason(errno);
        };
        const std::string said = root && !c.asRoot ? test_support::AsUser(
                                     user, user, c.teamMember ? std::vector<gid_t>{kTeam} : std::vector<gid_t>{}, save)
                                                   : save();
        EXPECT_EQ(c.replaced ? "replaced" : "refused: you may not write " + file, said);
        EXPECT_EQ(c.replaced ? "new" : "old", test_support::ReadText(file));
        EXPECT_EQ(std::set<std::string>{"out.bcf"}, test_support::Names(folder));
    }

    // The right taken away between the start of the save and its end.
    fs::remove_all(temp / "folder");
    test_support::WriteText(temp / "folder" / "out.bcf", "old");
    const std::string file = (temp / "folder" / "out.bcf").string();
    const std::string said = [&] {
        const auto save = [&] {
            KV_SaveTarget target;
            if (!target.Open(file) || target.MakeTemporary() < 0)
                return std::string("not begun");
            if (::chmod(file.c_str(), 0444) != 0)
                return std::string("no chmod");
            return target.Commit() ? std::string("replaced") : target.Reason(errno);
        };
        if (!root)
            return save();
        if (::chown((temp / "folder").c_str(), user, user) != 0 || ::chown(file.c_str(), user, user) != 0)
            return std::string("no chown");
        return test_support::AsUser(user, user, {}, save);
    }();
    EXPECT_EQ("you may not write " + file, said);
    EXPECT_EQ("old", test_support::ReadText(file));
    EXPECT_EQ(std::set<std::string>{"out.bcf"}, test_support::Names(temp / "folder"));
}

// What a save refuses is said as it is: a name longer than the folder takes,
// a link put in the target's place during the save.
TEST(KV_SaveTarget, RefusalsSayWhatTheyAre)
{
    test_support::TempFolder temp;
    const long longest = ::pathconf(temp.Path().c_str(), _PC_NAME_MAX);
    ASSERT_GT(longest, 16);
    const std::string tooLong(static_cast<std::size_t>(longest) + 1, 'n');
    const std::string limit = std::to_string(longest) + " bytes";
    for (const auto& c : std::vector<std::pair<std::string, std::string>>{
             {tooLong, "its name is too long: the folder takes at most " + limit},
             {tooLong + "/new.bcf", "the name of a folder on its way is too long: the folder takes at most " + limit}})
    {
        KV_SaveTarget target;
        EXPECT_FALSE(target.Open(temp.Path() + "/" + c.first));
        EXPECT_EQ(KV_SaveTarget::Refusal::Target, target.Refused());
        EXPECT_EQ(ENAMETOOLONG, target.Error());
        EXPECT_EQ(c.second, target.Reason(target.Error()));
    }

    test_support::WriteText(temp / "out.bcf", "old");
    test_support::WriteText(temp / "other.bcf", "other");
    for (const bool unnamed : {true, false})
    {
        const TemporaryKind kind(unnamed);
        SCOPED_TRACE(kind.Label());
        KV_SaveTarget target;
        ASSERT_TRUE(target.Open((temp / "out.bcf").string()));
        ASSERT_GE(target.MakeTemporary(), 0);
        fs::rename(temp / "out.bcf", temp / "kept.bcf");
        fs::create_symlink("other.bcf", temp / "out.bcf");
        EXPECT_FALSE(target.Commit());
        EXPECT_EQ("it is a symbolic link, not a regular file", target.Reason(errno));
        EXPECT_EQ("other", test_support::ReadText(temp / "other.bcf"));
        EXPECT_TRUE(fs::is_symlink(temp / "out.bcf"));
        EXPECT_EQ((std::set<std::string>{"kept.bcf", "other.bcf", "out.bcf"}), test_support::Names(temp.Path()));
        fs::remove(temp / "out.bcf");
        fs::rename(temp / "kept.bcf", temp / "out.bcf");
    }
}

} // namespace

} // namespace test_KV_SaveTarget
