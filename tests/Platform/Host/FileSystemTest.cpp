/*
 * Checks the host file-system layer through GoogleTest cases that build paths, create and delete
 * real folders under the HOME directory, walk a folder tree, and compute digests through a
 * channel. The folder and tree tests write into HOME, so they depend on that variable and on files
 * left from earlier runs. Recorder logs each callback in order, so the tree test can compare the
 * whole walk against one expected list. The last test links three pieces: a string written to an
 * MD5Channel, the same bytes written by hand, and the digest read back as a Guid.
 */
#include "FileSystem.h"
#include "Folder.h"
#include "Guid.h"
#include "MD5Channel.h"
#include "TreeEnumerator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace test_FileSystem {

namespace {

// Tree walker that records each file and folder it is given; its return values steer the walk.
class Recorder : public IO::TreeEnumerator
{
public:
    std::vector<std::string> seen;

protected:
    bool FileFound(const IO::Name& name) override
    {
        seen.push_back("file " + name.ToString().ToUtf8());
        // Returning false does not end the walk, since the tree test still records b.txt after
        // a.txt.
        return false;
    }
    bool FolderFound(const IO::Name& name) override
    {
        seen.push_back("folder " + name.ToString().ToUtf8());
        // The walk enters a folder only when this returns true, so "skipped" is reported but its
        // hidden.txt never is.
        return name.ToString() != "skipped";
    }
};

std::string Home()
{
    return std::getenv("HOME");
}

TEST(Location, AppendsNamesAndRefusesEscapes)
{
    IO::Location location(GS::UniString("/tmp/base/"));
    EXPECT_EQ(location.AppendToLocal(IO::Name("sub")), IO::NoError);
    GS::UniString path;
    ASSERT_EQ(location.ToPath(&path), IO::NoError);
    EXPECT_EQ(path, GS::UniString("/tmp/base/sub"));
    IO::Name last;
    location.GetLastLocalName(&last);
    EXPECT_EQ(last.ToString(), GS::UniString("sub"));
    // Each name that is empty, a dot form or holds a slash is refused. The location then stays
    // unusable, so ToPath fails as well.
    for (const char* bad : {"..", ".", "a/b", ""}) {
        IO::Location escaping(GS::UniString("/tmp/base"));
        EXPECT_NE(escaping.AppendToLocal(IO::Name(bad)), IO::NoError) << bad;
        EXPECT_NE(escaping.ToPath(&path), IO::NoError) << bad;
    }
}

TEST(FileSystem, SpecialFoldersFollowTheEnvironment)
{
    const struct
    {
        int id;
        std::string expected;
    } cases[] = {
        {IO::FileSystem::UserPreferences, std::getenv("XDG_CONFIG_HOME")},
        {IO::FileSystem::UserLibrary, std::getenv("XDG_DATA_HOME")},
        {IO::FileSystem::UserHome, Home()},
    };
    for (const auto& c : cases) {
        IO::Location location;
        // Each expected path is the environment variable itself. The test therefore passes only
        // where XDG_CONFIG_HOME and XDG_DATA_HOME are set.
        ASSERT_EQ(IO::fileSystem.GetSpecialLocation(c.id, &location), IO::NoError) << c.id;
        EXPECT_EQ(location.ToUtf8Path(), c.expected) << c.id;
    }
    IO::Location unknown;
    EXPECT_NE(IO::fileSystem.GetSpecialLocation(1234, &unknown), IO::NoError);
}

TEST(FileSystem, CreatesCopiesAndDeletesFolders)
{
    IO::Location root(GS::UniString(Home() + "/fs-test"));
    IO::Location deep(root);
    deep.AppendToLocal(IO::Name("a"));
    deep.AppendToLocal(IO::Name("b"));
    // CreateFolder makes one level only, so it fails while a is missing. CreateFolderTree then
    // builds both levels, and a repeated CreateFolder on the existing folder succeeds.
    EXPECT_NE(IO::fileSystem.CreateFolder(deep), IO::NoError);
    ASSERT_EQ(IO::fileSystem.CreateFolderTree(deep), IO::NoError);
    EXPECT_EQ(IO::fileSystem.CreateFolder(deep), IO::NoError);
    std::ofstream(deep.ToUtf8Path() + "/x.txt") << "x";
    IO::Location copy(GS::UniString(Home() + "/fs-copy"));
    ASSERT_EQ(IO::fileSystem.Copy(root, copy), IO::NoError);
    // Copy is recursive: the file two levels down appears under fs-copy.
    EXPECT_TRUE(IO::fileSystem.Contains(IO::Location(GS::UniString(Home() + "/fs-copy/a/b/x.txt"))));
    EXPECT_EQ(IO::fileSystem.Delete(root), IO::NoError);
    EXPECT_FALSE(IO::fileSystem.Contains(root));
}

TEST(TreeEnumerator, ReportsFilesThenEntersFoldersItIsToldTo)
{
    const std::string base = Home() + "/tree";
    for (const char* folder : {"/tree/sub", "/tree/skipped"})
        IO::fileSystem.CreateFolderTree(IO::Location(GS::UniString(Home() + folder)));
    for (const char* file : {"/b.txt", "/a.txt", "/sub/inner.txt", "/skipped/hidden.txt"})
        std::ofstream(base + file) << "x";
    Recorder recorder;
    ASSERT_EQ(recorder.Do(IO::Folder(IO::Location(GS::UniString(base)))), IO::NoError);
    // The expected order shows that files come first and sorted by name (a before b), then folders
    // sorted by name, and only then the contents of the folders that were entered.
    EXPECT_EQ(recorder.seen, (std::vector<std::string>{"file a.txt", "file b.txt", "folder skipped", "folder sub",
                                                       "file inner.txt"}));
    Recorder none;
    EXPECT_NE(none.Do(IO::Folder(IO::Location(GS::UniString(base + "/missing")))), IO::NoError);
}

TEST(MD5Channel, DigestsWhatIsWritten)
{
    IO::MD5Channel channel;
    // The bytes are written in two pieces, but the digest must match the fixed value for all three
    // bytes taken as one stream.
    channel.WriteBin("ab", 2);
    channel.WriteBin("c", 1);
    const auto digest = channel.Finish();
    const std::array<std::uint8_t, 16> abc = {0x90, 0x01, 0x50, 0x98, 0x3c, 0xd2, 0x4f, 0xb0,
                                              0xd6, 0x96, 0x3f, 0x7d, 0x28, 0xe1, 0x7f, 0x72};
    EXPECT_EQ(digest, abc);
}

} // namespace

namespace {

TEST(Channels, TextDigestReadBackAsAGuid)
{
    IO::MD5Channel channel;
    channel.SetOutputProtocol(GS::Protocol_Windows);
    ASSERT_EQ(GS::UniString("A").Write(channel), 0);
    const auto digest = channel.Finish();
    // The digest of the count 1 and the unit 'A', both little-endian.
    IO::MD5Channel same;
    const unsigned char bytes[] = {1, 0, 0, 0, 'A', 0};
    same.WriteBin(bytes, sizeof bytes);
    EXPECT_EQ(digest, same.Finish());

    GS::MemoryIChannel32 input(digest.data(), digest.size());
    GS::Guid guid;
    ASSERT_EQ(guid.Read(input), 0);
    EXPECT_TRUE(std::equal(digest.begin(), digest.end(), guid.bytes.begin()));
    // The first read took all 16 bytes, so a second read finds the input empty and fails.
    EXPECT_NE(guid.Read(input), 0);
}

} // namespace

} // namespace test_FileSystem
