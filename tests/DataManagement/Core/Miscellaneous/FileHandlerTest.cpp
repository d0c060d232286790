/*
 * Exercises FileHandler inside a fresh temporary folder for each test. It covers the UTF-8 reader
 * that cuts a file into wide-string pieces, the text and binary writers, the binary reader, and
 * the existence, folder and listing helpers. Each test builds files, links, pipes or folders with
 * Boost.Filesystem and POSIX calls, then runs a FileHandler call. It then checks the returned
 * flag, the folder's exact entries and file modes. Outputs are seeded with stale or sentinel
 * values, so a test can see whether a failing call cleared them or left them alone.
 */
#include "FileHandler.h"

#include "StringConversions.h"
#include "support/TempFolder.h"
#include "support/TestFiles.h"
#include "support/TestFifo.h"

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace test_FileHandler {

namespace fs = boost::filesystem;
using VARZO::StringConversions;

namespace {

// Every test works in its own temporary folder; the wide forms of its paths are what the
// FileHandler calls take.
class FileHandlerTest : public ::testing::Test
{
protected:
    std::string Path(const std::string& name) const { return folder + "/" + name; }
    std::wstring WidePath(const std::string& name) const { return StringConversions::StringToWstring(Path(name)); }

    static void Put(const std::string& path, const std::string& bytes) { test_support::WriteText(path, bytes); }
    static std::string Get(const std::string& path) { return test_support::ReadText(path); }
    std::vector<std::string> Entries() const
    {
        std::vector<std::string> names;
        for (fs::directory_iterator it(folder), end; it != end; ++it)
            names.push_back(it->path().filename().string());
        // Sorting makes comparisons against an expected list independent of the order in which the
        // directory iterator returns entries.
        std::sort(names.begin(), names.end());
        return names;
    }

    // Writes the bytes to in.txt and reads them back. The list starts with a stale element, so
    // every caller also checks that the reader replaces its output rather than appending to it.
    std::vector<std::wstring> Read(const std::string& bytes)
    {
        Put(Path("in.txt"), bytes);
        std::vector<std::wstring> lines{L"stale"};
        EXPECT_TRUE(FileHandler::ReadUTF8File(WidePath("in.txt").c_str(), lines));
        return lines;
    }

    // temp must stay declared before folder, because members are built in declaration order and
    // folder's initializer reads temp.Path().
    test_support::TempFolder temp{"files"};
    const std::string folder = temp.Path();
};

// Measures each piece in UTF-8 bytes, because the reader's piece limit is counted in bytes, not
// wide characters.
std::vector<size_t> ByteLengths(const std::vector<std::wstring>& lines)
{
    std::vector<size_t> lengths;
    for (const std::wstring& line : lines)
        lengths.push_back(StringConversions::WstringToString(line).size());
    return lengths;
}

} // namespace

TEST_F(FileHandlerTest, ReadSplitsAfterLineFeedsAndAtPieceLimit)
{
    // Pieces end after each line feed and otherwise hold at most 999 bytes. For example, 2500 x's
    // become 999 + 999 + 502, and 998 x's plus a line feed fill exactly one 999-byte piece. With
    // 998 x's, a following two- or three-byte character would end at byte 1000 or 1001, so it
    // starts the next piece.
    const std::string x998(998, 'x');
    struct Case
    {
        std::string bytes;
        std::vector<size_t> pieces;
    } cases[] = {
        {"a\nb", {2, 1}},
        {"a\r\n\nb\n", {3, 1, 2}},
        {std::string(2500, 'x'), {999, 999, 502}},
        {std::string(999, 'x') + "\n", {999, 1}},
        {std::string(998, 'x') + "\n", {999}},
        {"", {}},
        // A character cut by the limit moves whole into the next piece.
        {x998 + "\xe2\x82\xac" "y", {998, 4}},
        {std::string(997, 'x') + "\xf0\x9f\x98\x80", {997, 4}},
        {std::string(996, 'x') + "\xf0\x9f\x98\x80" "z", {996, 5}},
        {x998 + "\xc3\xa9", {998, 2}},
    };
    // Joining the pieces must give back the whole text, so no byte is dropped or doubled at a cut.
    for (const Case& c : cases) {
        const std::vector<std::wstring> lines = Read(c.bytes);
        EXPECT_EQ(ByteLengths(lines), c.pieces) << c.bytes.size() << " bytes";
        std::wstring joined;
        for (const std::wstring& line : lines)
            joined += line;
        EXPECT_EQ(joined, StringConversions::StringToWstring(c.bytes));
    }
    // The line feed stays at the end of its piece rather than being stripped.
    EXPECT_EQ(Read("a\nb"), (std::vector<std::wstring>{L"a\n", L"b"}));
}

TEST_F(FileHandlerTest, MalformedPieceReadsAsEmptyElement)
{
    // The piece holding the lone 0xFF byte and its line feed is not valid UTF-8, so it becomes an
    // empty string while its neighbours read normally.
    EXPECT_EQ(Read("ok\n\xff\nok"), (std::vector<std::wstring>{L"ok\n", L"", L"ok"}));
    // An incomplete character at the end of the file cannot be carried anywhere.
    EXPECT_EQ(ByteLengths(Read(std::string(998, 'x') + "\xe2\x82")), (std::vector<size_t>{998, 0}));
}

TEST_F(FileHandlerTest, ReadMissingFileFailsWithEmptyList)
{
    std::vector<std::wstring> lines{L"stale"};
    EXPECT_FALSE(FileHandler::ReadUTF8File(WidePath("missing.txt").c_str(), lines));
    // A failed read still empties the list.
    EXPECT_TRUE(lines.empty());
}

TEST_F(FileHandlerTest, WritingWhatWasReadGivesTheSameFile)
{
    // Mixes CRLF, an empty line, multibyte characters and a 3000-byte line that the reader must
    // cut, so the writer must join the pieces back without adding separators.
    const std::string original = "first line\r\n\n\xc3\xa9t\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80\n" + std::string(3000, 'w') + "\nlast";
    Put(Path("original.txt"), original);
    std::vector<std::wstring> lines;
    ASSERT_TRUE(FileHandler::ReadUTF8File(WidePath("original.txt").c_str(), lines));
    ASSERT_TRUE(FileHandler::WriteUTF8File(WidePath("copy.txt").c_str(), lines));
    EXPECT_EQ(Get(Path("copy.txt")), original);
}

TEST_F(FileHandlerTest, WriteIntoMissingFolderFailsAndCreatesNothing)
{
    std::vector<std::wstring> lines{L"text"};
    EXPECT_FALSE(FileHandler::WriteUTF8File(WidePath("missing/out.txt").c_str(), lines));
    const unsigned char bytes[] = {1, 2, 3};
    EXPECT_FALSE(FileHandler::WriteBinaryFile(WidePath("missing/out.bin"), bytes, sizeof bytes));
    // Neither writer creates the missing parent, and no stray file is left in the test folder.
    EXPECT_FALSE(fs::exists(Path("missing")));
    EXPECT_TRUE(Entries().empty());

    // A folder in the file's place is left alone.
    fs::create_directory(Path("taken"));
    EXPECT_FALSE(FileHandler::WriteUTF8File(WidePath("taken").c_str(), lines));
    EXPECT_TRUE(fs::is_directory(Path("taken")));
}

TEST_F(FileHandlerTest, ReplacingKeepsPermissionsAndLinksAndLeavesNoTemporaryFile)
{
    Put(Path("settings.ini"), "old content that is longer");
    // A mode other than the default, so the later check shows that replacing the file keeps its
    // old mode.
    chmod(Path("settings.ini").c_str(), 0640);
    std::vector<std::wstring> lines{L"new ", L"content"};
    // The new content is shorter than the old, so leftover bytes would show if the file were
    // overwritten in place.
    ASSERT_TRUE(FileHandler::WriteUTF8File(WidePath("settings.ini").c_str(), lines));
    EXPECT_EQ(Get(Path("settings.ini")), "new content");
    struct stat info;
    ASSERT_EQ(stat(Path("settings.ini").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);

    fs::create_symlink("settings.ini", Path("link.ini"));
    const unsigned char bytes[] = {'v', 'i', 'a'};
    // Writing through the link changes the target's content and leaves the link itself a link.
    ASSERT_TRUE(FileHandler::WriteBinaryFile(WidePath("link.ini"), bytes, sizeof bytes));
    EXPECT_TRUE(fs::is_symlink(Path("link.ini")));
    EXPECT_EQ(Get(Path("settings.ini")), "via");

    // Only these two names remain, so neither write leaves a temporary file behind.
    EXPECT_EQ(Entries(), (std::vector<std::string>{"link.ini", "settings.ini"}));

    // A set-ID bit would give whoever runs the new content the file's owner's rights.
    chmod(Path("settings.ini").c_str(), 06755);
    ASSERT_TRUE(FileHandler::WriteBinaryFile(WidePath("settings.ini"), bytes, sizeof bytes));
    ASSERT_EQ(stat(Path("settings.ini").c_str(), &info), 0);
    // The set-user-ID and set-group-ID bits are gone, while the permission bits 0755 stay.
    EXPECT_EQ(info.st_mode & 07777, 0755u);
}

// A named pipe or a device at the path, or behind a link there, is neither
// written into nor replaced, and the write never waits for a reader.
TEST_F(FileHandlerTest, WritingLeavesWhatIsNoRegularFileAndNeverWaits)
{
    const test_support::TestFifo fifo(Path("pipe"));
    ASSERT_TRUE(fifo.Made());
    fs::create_symlink("pipe", Path("to-pipe"));
    // Making a character device usually needs privileges. If mknod fails, the device case is
    // skipped and the later device checks pass trivially.
    const bool device = mknod(Path("nul").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
    // The snapshot lets each write attempt be shown to add, remove or replace nothing.
    const std::vector<std::string> before = Entries();
    std::vector<std::wstring> lines{L"text"};
    const unsigned char bytes[] = {1, 2, 3};
    for (const char* name : {"pipe", "to-pipe", "nul"})
    {
        SCOPED_TRACE(name);
        if (!device && std::string(name) == "nul")
            continue;
        bool text = true;
        bool binary = true;
        // Both writers run inside the guard, which must see them return on their own; opening a
        // pipe for writing with no reader would otherwise wait.
        EXPECT_TRUE(test_support::ReturnsWithoutBlocking(fifo, [&] {
            text = FileHandler::WriteUTF8File(WidePath(name).c_str(), lines);
            binary = FileHandler::WriteBinaryFile(WidePath(name), bytes, sizeof bytes);
        }));
        EXPECT_FALSE(text);
        EXPECT_FALSE(binary);
        EXPECT_EQ(before, Entries());
    }
    struct stat info;
    // lstat, not stat, so the check is on the pipe node itself, which must still be a pipe and not
    // a regular file put in its place.
    ASSERT_EQ(lstat(Path("pipe").c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    ASSERT_TRUE(!device || lstat(Path("nul").c_str(), &info) == 0);
    EXPECT_TRUE(!device || S_ISCHR(info.st_mode));
}

TEST_F(FileHandlerTest, FailedWriteLeavesTheOldFileIntact)
{
    Put(Path("keep.txt"), "precious");
    // Writes beyond this size fail (with the signal ignored) as on a full disk.
    struct rlimit old;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    struct rlimit small = old;
    // 4096 bytes is below the 10000 bytes of both writes, so each write fails partway through.
    small.rlim_cur = 4096;
    // With SIGXFSZ ignored, going past the file size limit makes the write call fail with an error
    // instead of ending the process.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);

    std::vector<std::wstring> lines{std::wstring(10000, L'z')};
    const bool textWritten = FileHandler::WriteUTF8File(WidePath("keep.txt").c_str(), lines);
    const std::vector<unsigned char> bytes(10000, 'b');
    const bool binaryWritten = FileHandler::WriteBinaryFile(WidePath("keep.txt"), bytes.data(), bytes.size());

    // Restored before the checks, so the rest of this test and later tests run without the small
    // limit.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(textWritten);
    EXPECT_FALSE(binaryWritten);
    EXPECT_EQ(Get(Path("keep.txt")), "precious");
    // Only the old file remains, so a failed write leaves no temporary file.
    EXPECT_EQ(Entries(), std::vector<std::string>{"keep.txt"});
}

TEST_F(FileHandlerTest, BinaryRoundTripAndFailures)
{
    const unsigned char bytes[] = {0, 1, 0xff, 0, 'x'};
    ASSERT_TRUE(FileHandler::WriteBinaryFile(WidePath("data.bin"), bytes, sizeof bytes));
    unsigned char* data = nullptr;
    unsigned long size = 0;
    ASSERT_TRUE(FileHandler::ReadBinaryFile(WidePath("data.bin"), &data, &size));
    ASSERT_EQ(size, sizeof bytes);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data), size), std::string(reinterpret_cast<const char*>(bytes), sizeof bytes));
    // The reader puts a NUL after the data, one byte past size.
    EXPECT_EQ(data[size], 0);
    // Freed with std::free, so the reader's buffer must come from the malloc family.
    std::free(data);

    ASSERT_TRUE(FileHandler::WriteBinaryFile(WidePath("empty.bin"), nullptr, 0));
    data = nullptr;
    ASSERT_TRUE(FileHandler::ReadBinaryFile(WidePath("empty.bin"), &data, &size));
    EXPECT_EQ(size, 0u);
    // An empty file still yields a non-null buffer that the caller must free.
    EXPECT_NE(data, nullptr);
    std::free(data);

    // Not readable as a file: the outputs stay as they were.
    unsigned char sentinel = 7;
    // The empty name gives the test folder's own path plus a slash, so both a missing file and a
    // folder are refused.
    for (const char* name : {"missing.bin", ""}) {
        data = &sentinel;
        size = 99;
        EXPECT_FALSE(FileHandler::ReadBinaryFile(WidePath(name), &data, &size)) << name;
        EXPECT_EQ(data, &sentinel);
        EXPECT_EQ(size, 99u);
    }
    // A null buffer with a nonzero size is refused, while null with size 0 above writes an empty
    // file.
    EXPECT_FALSE(FileHandler::WriteBinaryFile(WidePath("null.bin"), nullptr, 3));
}

// A FIFO, a link to one or a folder where a file was named is refused by
// either reader, without blocking; the binary reader's outputs stay as they were.
TEST_F(FileHandlerTest, ReadersRefuseWhatIsNoRegularFileWithoutBlocking)
{
    const test_support::TestFifo fifo(Path("fifo"));
    ASSERT_TRUE(fifo.Made());
    fs::create_symlink(Path("fifo"), Path("link"));
    fs::create_directory(Path("folder"));
    // Each reader is wrapped so that the same loop checks its own output rule: the text reader
    // must empty its list, and the binary reader must leave its pointer and size untouched.
    const struct
    {
        const char* name;
        std::function<bool(const std::wstring& path)> read;
    } readers[] = {
        {"ReadUTF8File",
         [](const std::wstring& path) {
             std::vector<std::wstring> lines{L"stale"};
             const bool read = FileHandler::ReadUTF8File(path.c_str(), lines);
             EXPECT_TRUE(lines.empty());
             return read;
         }},
        {"ReadBinaryFile",
         [](const std::wstring& path) {
             unsigned char sentinel = 7;
             unsigned char* data = &sentinel;
             unsigned long size = 99;
             const bool read = FileHandler::ReadBinaryFile(path, &data, &size);
             EXPECT_EQ(data, &sentinel);
             EXPECT_EQ(size, 99u);
             return read;
         }},
    };
    for (const auto& reader : readers)
        for (const char* name : {"fifo", "link", "folder"})
        {
            SCOPED_TRACE(std::string(reader.name) + " of " + name);
            bool read = true;
            EXPECT_TRUE(test_support::ReturnsWithoutBlocking(fifo, [&] { read = reader.read(WidePath(name)); }));
            EXPECT_FALSE(read);
        }
}

TEST_F(FileHandlerTest, ExistenceChecksFollowLinks)
{
    Put(Path("file"), "x");
    fs::create_directory(Path("dir"));
    fs::create_symlink(Path("file"), Path("file-link"));
    fs::create_symlink(Path("dir"), Path("dir-link"));
    // A link to a name that does not exist, which neither check may count.
    fs::create_symlink(Path("gone"), Path("dangling"));
    struct Case
    {
        std::string name;
        bool isFile;
        bool isDir;
    } cases[] = {
        {"file", true, false}, {"dir", false, true}, {"file-link", true, false},
        {"dir-link", false, true}, {"dangling", false, false}, {"missing", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FileHandler::File_CheckIfExists(Path(c.name)), c.isFile) << c.name;
        EXPECT_EQ(FileHandler::Directory_CheckIfExists(Path(c.name)), c.isDir) << c.name;
    }
}

TEST_F(FileHandlerTest, CreateRemoveAndClearFolders)
{
    // Wide paths become UTF-8 whatever the process locale is.
    const fs::path wide(StringConversions::StringToWstring(folder) + L"/\u00e9t\u00e9");
    EXPECT_TRUE(FileHandler::Directory_Create(wide));
    EXPECT_TRUE(fs::is_directory(folder + "/\xc3\xa9t\xc3\xa9"));
    // A second create of an existing folder fails, and a missing parent is not made, so one call
    // creates one level only.
    EXPECT_FALSE(FileHandler::Directory_Create(wide));
    EXPECT_FALSE(FileHandler::Directory_Create(Path("no/parent")));

    fs::create_directories(Path("tree/a/b"));
    Put(Path("tree/a/b/f"), "x");
    Put(Path("tree/g"), "x");
    fs::create_directory(Path("target"));
    Put(Path("target/kept"), "x");
    // tree/link points outside tree, so clearing tree must remove the link without following it
    // into target.
    fs::create_symlink(Path("target"), Path("tree/link"));

    // Clearing a regular file or a missing path fails.
    EXPECT_FALSE(FileHandler::Directory_Clear(Path("tree/g")));
    EXPECT_FALSE(FileHandler::Directory_Clear(Path("missing")));
    EXPECT_TRUE(FileHandler::Directory_Clear(Path("tree")));
    EXPECT_TRUE(fs::is_directory(Path("tree")));
    EXPECT_TRUE(fs::is_empty(Path("tree")));
    EXPECT_TRUE(fs::exists(Path("target/kept")));

    fs::create_symlink(Path("target"), Path("link"));
    Put(Path("file"), "x");
    EXPECT_FALSE(FileHandler::Directory_Remove(Path("missing")));
    // Removing a link to a folder removes only the link, as the check that target/kept still
    // exists shows.
    EXPECT_TRUE(FileHandler::Directory_Remove(Path("link")));
    // Directory_Remove also removes a plain file.
    EXPECT_TRUE(FileHandler::Directory_Remove(Path("file")));
    EXPECT_TRUE(fs::exists(Path("target/kept")));
    // A folder that still holds a file is removed together with its contents.
    EXPECT_TRUE(FileHandler::Directory_Remove(Path("target")));
    EXPECT_TRUE(FileHandler::Directory_Remove(wide));
    // Of everything made here, only the cleared tree folder remains.
    EXPECT_EQ(Entries(), std::vector<std::string>{"tree"});
}

TEST_F(FileHandlerTest, ListingsAppendFoldersOrFilesByTheirTarget)
{
    fs::create_directory(Path("sub"));
    Put(Path("sub/deep"), "x");
    Put(Path("one"), "x");
    Put(Path("\xc3\xa9t\xc3\xa9"), "x");
    Put(Path("bad\xff"), "x");
    fs::create_symlink(Path("sub"), Path("sub-link"));
    fs::create_symlink(Path("one"), Path("one-link"));
    fs::create_symlink(Path("gone"), Path("dangling"));

    // Listings append, so the earlier kept entry must stay first and only the appended part is
    // sorted.
    std::vector<std::wstring> folders{L"kept"};
    ASSERT_TRUE(FileHandler::Directory_GetSubDirectories(folder, &folders));
    std::sort(folders.begin() + 1, folders.end());
    // A link to a folder counts as a folder.
    EXPECT_EQ(folders, (std::vector<std::wstring>{L"kept", L"sub", L"sub-link"}));

    std::vector<std::wstring> files;
    ASSERT_TRUE(FileHandler::Directory_GetAllFileNames(folder, &files));
    // Files and links to files are listed. The dangling link, the folders and sub/deep are not, so
    // the listing is one level deep.
    std::sort(files.begin(), files.end());
    // A name that is not UTF-8 cannot be handed out as text and is left out.
    EXPECT_EQ(files, (std::vector<std::wstring>{L"one", L"one-link", L"\u00e9t\u00e9"}));

    // Listing a file or a missing folder fails and appends nothing, so the list keeps its three
    // names.
    EXPECT_FALSE(FileHandler::Directory_GetAllFileNames(Path("one"), &files));
    EXPECT_FALSE(FileHandler::Directory_GetSubDirectories(Path("missing"), &files));
    EXPECT_EQ(files.size(), 3u);
}

} // namespace test_FileHandler
