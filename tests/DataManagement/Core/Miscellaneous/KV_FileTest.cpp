/*
 * Checks KV_File in a fresh temporary folder for each test: deleting entries, reading modification
 * times, listing files by extension, and opening a path for reading. Opening goes through
 * OpenForReading, which returns a ReadableFile. It carries the Opening result, errno, descriptor
 * and stat data, keeps a descriptor only when the result is Opened, and gives it up through
 * Release. The table-driven opening test rebuilds the folder for every case, so no case sees what
 * an earlier one left.
 */
#include "KV_File.h"

#include "StringConversions.h"
#include "support/TempFolder.h"
#include "support/TestFifo.h"

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace test_KV_File {

namespace fs = boost::filesystem;
using VARZO::StringConversions;

namespace {

class KV_FileTest : public ::testing::Test
{
protected:
    std::string Path(const std::string& name) const { return folder + "/" + name; }
    std::wstring WidePath(const std::string& name) const { return StringConversions::StringToWstring(Path(name)); }
    // Writes exactly one byte, "x". The size and content checks later in the file rely on that.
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
    // An empty path must not throw either.
    KV_File::Delete(L"");
    EXPECT_FALSE(fs::exists(Path("file")));
    EXPECT_FALSE(fs::exists(Path("empty")));
    // Delete leaves a non-empty folder and its content in place.
    EXPECT_TRUE(fs::exists(Path("full/inside")));
}

TEST_F(KV_FileTest, ModificationTimeInEpochSecondsOrThrows)
{
    Put("dated");
    // The time is set to a known epoch second so that it can be compared exactly.
    fs::last_write_time(Path("dated"), 1000000000);
    EXPECT_EQ(KV_File::FileModificationTimeAsEpoch(WidePath("dated")), 1000000000);
    // A missing file throws boost's filesystem_error rather than returning a value.
    EXPECT_THROW(KV_File::FileModificationTimeAsEpoch(WidePath("missing")), fs::filesystem_error);
}

TEST_F(KV_FileTest, ListsMatchingEntriesBelowFolderRelativeToIt)
{
    fs::create_directories(Path("logs/sub/deeper"));
    // A folder whose name ends in the extension is listed itself and is also descended into.
    fs::create_directories(Path("logs/folder.txt"));
    fs::create_directories(Path("outside"));
    for (const char* name : {"logs/a.txt", "logs/b.TXT", "logs/c.txt.bak", "logs/.txt", "logs/plain", "logs/sub/d.txt",
                             "logs/sub/deeper/e.txt", "logs/folder.txt/f.txt", "logs/bad\xff.txt", "outside/x.txt"})
        Put(name);
    // The link leads outside. outside/x.txt is missing from the expected list, so the walk does
    // not go through links.
    fs::create_symlink(Path("outside"), Path("logs/link"));

    // Results are relative to the root. The suffix match is case-sensitive, and a name equal to
    // the extension matches. c.txt.bak and plain do not match.
    const std::vector<std::wstring> expected{L".txt", L"a.txt", L"folder.txt", L"folder.txt/f.txt", L"sub/d.txt", L"sub/deeper/e.txt"};
    // The same list comes back whether or not the root ends in a slash.
    for (const std::string& root : {Path("logs"), Path("logs/")}) {
        std::vector<std::wstring> found = KV_File::GetListOfFilesWithExt(StringConversions::StringToWstring(root), L".txt");
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, expected) << root;
    }
    EXPECT_EQ(KV_File::GetListOfFilesWithExt(WidePath("logs"), L".TXT"), std::vector<std::wstring>{L"b.TXT"});
    EXPECT_TRUE(KV_File::GetListOfFilesWithExt(WidePath("missing"), L".txt").empty());
    // A missing root or a file given as the root yields an empty list, not an exception.
    EXPECT_TRUE(KV_File::GetListOfFilesWithExt(WidePath("logs/a.txt"), L".txt").empty());
}

// What is at the path decides, checked on what was opened: only a regular
// file (and with Owner::User only the user's) is opened, for blocking reads;
// a FIFO, device or socket is refused without blocking.
TEST_F(KV_FileTest, OpenForReadingOpensOnlyRegularFilesWithoutBlocking)
{
    using Links = KV_File::Links;
    using Owner = KV_File::Owner;
    using Opening = KV_File::Opening;
    const std::string at = Path("at");
    const auto link = [at](const std::string& target) { fs::create_symlink(target, at); };
    const auto file = [this] { Put("at"); };
    const auto linked = [this, link] {
        Put("file");
        link(Path("file"));
    };
    // Hands the file to another user id. Only root can do that, so the cases using it are marked
    // rootOnly.
    const auto givenAway = [this, at] {
        Put("at");
        ASSERT_EQ(0, ::chown(at.c_str(), 65534, 65534));
    };
    // Binding leaves a socket file at the path even after the listener is closed.
    const auto socket = [at] {
        const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ASSERT_GE(listener, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // sun_path has a fixed size. A longer path would overflow the strcpy below.
        ASSERT_LT(at.size(), sizeof address.sun_path);
        std::strcpy(address.sun_path, at.c_str());
        EXPECT_EQ(0, ::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address));
        ::close(listener);
    };
    const struct
    {
        const char* name;
        std::function<void()> make; // at "at"; a FIFO is at "fifo" always
        Links links;
        Owner owner;
        Opening expected;
        // Set for cases that are skipped unless the test runs as root.
        bool rootOnly;
    } cases[] = {
        {"a regular file", file, Links::Refuse, Owner::User, Opening::Opened, false},
        {"a link to a file, followed", linked, Links::Follow, Owner::User, Opening::Opened, false},
        {"a link to a file, refused", linked, Links::Refuse, Owner::Anyone, Opening::Link, false},
        {"a link to nothing, followed", [&] { link(Path("none")); }, Links::Follow, Owner::Anyone, Opening::Missing,
         false},
        {"a link to nothing, refused", [&] { link(Path("none")); }, Links::Refuse, Owner::Anyone, Opening::Link, false},
        {"a FIFO", [&] { link(Path("fifo")); }, Links::Follow, Owner::Anyone, Opening::NotRegular, false},
        {"a device", [&] { link("/dev/null"); }, Links::Follow, Owner::Anyone, Opening::NotRegular, false},
        {"a folder", [at] { fs::create_directory(at); }, Links::Follow, Owner::Anyone, Opening::NotRegular, false},
        {"a socket", socket, Links::Follow, Owner::Anyone, Opening::NotRegular, false},
        {"nothing", [] {}, Links::Follow, Owner::Anyone, Opening::Missing, false},
        {"another user's file, for the user", givenAway, Links::Follow, Owner::User, Opening::OtherOwner, true},
        {"another user's file, for anyone", givenAway, Links::Follow, Owner::Anyone, Opening::Opened, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        if (c.rootOnly && ::geteuid() != 0)
            continue; // only root gives a file away
        // Clears the folder so that each case starts with only the FIFO and what make creates at
        // "at".
        fs::remove_all(folder);
        fs::create_directory(folder);
        const test_support::TestFifo fifo(Path("fifo"));
        ASSERT_TRUE(fifo.Made());
        c.make();
        KV_File::ReadableFile opened;
        // The whole open must return, not wait on the FIFO or any other entry.
        ASSERT_TRUE(test_support::ReturnsWithoutBlocking(
            fifo, [&] { opened = KV_File::OpenForReading(AT_FDCWD, at, c.links, c.owner); }));
        EXPECT_EQ(c.expected, opened.Result());
        // The ReadableFile is true exactly when the result is Opened.
        EXPECT_EQ(c.expected == Opening::Opened, static_cast<bool>(opened));
        if (!opened)
        {
            EXPECT_EQ(-1, opened.Descriptor());
            // ENOENT appears only for Missing, which includes a followed link that leads nowhere.
            EXPECT_EQ(c.expected == Opening::Missing, opened.Error() == ENOENT);
            continue;
        }
        // Reads block as usual from here on; a child process gets no descriptor.
        EXPECT_EQ(0, ::fcntl(opened.Descriptor(), F_GETFL) & O_NONBLOCK);
        EXPECT_NE(0, ::fcntl(opened.Descriptor(), F_GETFD) & FD_CLOEXEC);
        // Info is the stat of what was opened, and the size 1 comes from Put.
        EXPECT_TRUE(S_ISREG(opened.Info().st_mode));
        EXPECT_EQ(1, opened.Info().st_size);
        std::string content;
        ASSERT_TRUE(KV_File::ReadToEnd(opened.Descriptor(), content));
        EXPECT_EQ("x", content);
    }
}

// A path relative to a folder's descriptor is opened from that folder; the
// descriptor is closed with the file unless handed over.
TEST_F(KV_FileTest, OpenForReadingFromAFolderKeepsOrHandsOverTheDescriptor)
{
    Put("file");
    // Serves as the folder descriptor that relative paths are resolved against.
    const int root = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(root, 0);
    int handed = -1;
    {
        // Called without an Owner, so the default one applies.
        KV_File::ReadableFile file = KV_File::OpenForReading(root, "file", KV_File::Links::Refuse);
        ASSERT_TRUE(file);
        // An empty relative name gives Missing rather than opening the folder itself.
        EXPECT_EQ(KV_File::Opening::Missing, KV_File::OpenForReading(root, "", KV_File::Links::Refuse).Result());
        // After Release the ReadableFile holds -1, so leaving the scope does not close the
        // handed-over descriptor.
        handed = file.Release();
        EXPECT_EQ(-1, file.Descriptor());
    }
    ::close(root);
    char byte = 0;
    // The descriptor still reads even though both the folder descriptor and the ReadableFile are
    // gone.
    EXPECT_EQ(1, ::read(handed, &byte, 1)); // still open
    EXPECT_EQ('x', byte);
    ::close(handed);
}

} // namespace test_KV_File
