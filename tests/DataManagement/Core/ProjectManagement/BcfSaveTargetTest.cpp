// Where a save writes: a folder, however it is spelled, is refused; a link
// stays and the file it leads to is replaced; names as long as a folder takes
// are saved; a file size limit fails the save with the reason and ends
// nothing.

#include "BcfArchiveTestSupport.h"

#include <random>
#include <set>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include "KV_SnapShot.h"
#include "KV_ViewPoint.h"
#include "support/AsUser.h"
#include "support/EnvironmentGuard.h"
#include "support/ExpectCode.h"
#include "support/FileSizeLimit.h"
#include "support/ScopedUmask.h"
#include "support/Spawn.h"
#include "support/TestFifo.h"
#include "support/TestFiles.h"

namespace test_BcfSaveTarget {

using namespace bcf_archive_test;

namespace {

const std::string kTopic = "0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d";
const std::string kViewPoint = "1a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d";

// Everything below the folder, by relative path: a file's content (hashed),
// a folder's mark, a link's target, another kind's type. Links are not followed.
std::map<std::string, std::string> Tree(const fs::path& folder)
{
    std::map<std::string, std::string> tree;
    for (fs::recursive_directory_iterator it(folder), end; it != end; ++it)
    {
        const std::string relative = it->path().string().substr(folder.string().size() + 1);
        const fs::file_status status = it->symlink_status();
        if (fs::is_symlink(status))
            tree[relative] = "-> " + fs::read_symlink(it->path()).string();
        else if (fs::is_directory(status))
            tree[relative] = "folder";
        else if (fs::is_regular_file(status))
            tree[relative] = "file " + std::to_string(std::hash<std::string>()(test_support::ReadText(it->path())));
        else
            tree[relative] = "special " + std::to_string(static_cast<int>(status.type()));
    }
    return tree;
}

std::string Refusal(int error) { return "cannot replace the archive: " + std::string(std::strerror(error)); }

uid_t OtherUser() { return ::geteuid() == 65534 ? 65533 : 65534; }

class BcfSaveTargetTest : public ArchiveTest
{
protected:
    void SetUp() override
    {
        ArchiveTest::SetUp();
        project->CreateIssue()->SetTitle(L"Door too narrow");
    }

    // What a save to the path throws, its text; empty when it saves.
    std::wstring SaveTo(const std::string& path)
    {
        return test_support::TextOf([&] { project->Save(W(path), KV_BcfVersion_2_1); });
    }
    // A failed save's text: the archive path and the cause.
    static std::wstring Failure(const std::string& path, const std::string& cause)
    {
        return L"Error while creating the Zip file \"" + KV_Project::ArchivePath(W(path), KV_BcfVersion_2_1) + L"\": "
               + W(cause);
    }
    bool Saved() const { return !project->GetIssueByIndex(0)->HasChanges(); }
    // Whether the file is an archive the save wrote.
    bool IsSaved(const std::string& path) const
    {
        const Entries entries = ReadArchive(path);
        return entries.count("bcf.version") == 1 && entries.size() > 2;
    }
};

// A path that ends in a folder, a folder, or a link to one: refused before
// anything is written, nothing left in or beside the folder, the issue
// unsaved.
TEST_F(BcfSaveTargetTest, AFolderHoweverSpelledIsRefusedAsAFolderIs)
{
    fs::create_directories(Path("dir/sub"));
    fs::create_directories(Path("folder.bcf"));
    fs::create_symlink("dir", Path("to-folder.bcf"));
    const std::map<std::string, std::string> before = Tree(work.Path());
    for (const char* given : {"dir/", "dir/.", "dir/sub/..", ".", "dir/sub/../", "folder.bcf", "to-folder.bcf"})
    {
        SCOPED_TRACE(given);
        EXPECT_EQ(Failure(Path(given), Refusal(EISDIR)), SaveTo(Path(given)));
        EXPECT_EQ(before, Tree(work.Path()));
        EXPECT_FALSE(Saved());
    }
}

// A link stays a link: the file it leads to is replaced whole (its
// permissions kept), the temporary file written beside that file and gone
// after; a dangling link gets its file where it leads. A loop, or a dangling
// link into no folder, fails and leaves everything as it was.
TEST_F(BcfSaveTargetTest, ALinkStaysAndTheFileItLeadsToIsReplaced)
{
    const test_support::ScopedUmask mask(022);
    test_support::WriteText(Path("other/old.bcf"), "the user's old archive");
    ASSERT_EQ(0, ::chmod(Path("other/old.bcf").c_str(), 0640));
    fs::create_symlink(Path("other/old.bcf"), Path("to-file.bcf"));
    fs::create_symlink("to-file.bcf", Path("to-link.bcf"));
    fs::create_symlink("other/new.bcf", Path("dangling.bcf"));
    fs::create_symlink("missing/new.bcf", Path("nowhere.bcf"));
    fs::create_symlink("loop-b.bcf", Path("loop-a.bcf"));
    fs::create_symlink("loop-a.bcf", Path("loop-b.bcf"));
    const struct
    {
        std::string link;
        std::string written; // empty: the save fails
        std::string cause;
    } cases[] = {
        {"to-file.bcf", "other/old.bcf", ""},
        {"to-link.bcf", "other/old.bcf", ""},
        {"dangling.bcf", "other/new.bcf", ""},
        {"nowhere.bcf", "", "Cannot create a file beside the archive: No such file or directory"},
        {"loop-a.bcf", "", Refusal(ELOOP)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.link);
        project->GetIssueByIndex(0)->SetTitle(W(c.link));
        std::map<std::string, std::string> expected = Tree(work.Path());
        if (c.written.empty())
        {
            EXPECT_EQ(Failure(Path(c.link), c.cause), SaveTo(Path(c.link)));
            EXPECT_FALSE(Saved());
            EXPECT_EQ(expected, Tree(work.Path()));
            continue;
        }
        EXPECT_EQ(L"", SaveTo(Path(c.link)));
        EXPECT_TRUE(Saved());
        std::map<std::string, std::string> after = Tree(work.Path());
        EXPECT_TRUE(IsSaved(Path(c.written)));
        after.erase(c.written);
        expected.erase(c.written);
        EXPECT_EQ(expected, after) << "the links stay, nothing else is written";
        struct stat info;
        ASSERT_EQ(0, ::stat(Path(c.written).c_str(), &info));
        EXPECT_EQ(c.written == "other/old.bcf" ? 0640u : 0644u, info.st_mode & 07777);
    }
}

// A link another user put in a folder that others than its owner may write
// (as /tmp, or a team's group-writable folder, sticky or not) could lead a
// save over a file of ours: it is not followed. Our own link there is.
TEST_F(BcfSaveTargetTest, AnotherUsersLinkInASharedFolderIsNotFollowed)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can make another user's link";
    for (const mode_t shared : {01777, 0777, 02775, 0770})
    {
        SCOPED_TRACE(shared);
        fs::remove_all(Path("shared"));
        test_support::WriteText(Path("mine.bcf"), "the user's file");
        fs::create_directories(Path("shared"));
        ASSERT_EQ(0, ::chmod(Path("shared").c_str(), shared));
        fs::create_symlink(Path("mine.bcf"), Path("shared/planted.bcf"));
        ASSERT_EQ(0, ::lchown(Path("shared/planted.bcf").c_str(), OtherUser(), OtherUser()));

        EXPECT_EQ(Failure(Path("shared/planted.bcf"),
                          "cannot replace the archive: a link made by another user in a shared folder is not "
                          "followed: "
                              + Path("shared/planted.bcf")),
                  SaveTo(Path("shared/planted.bcf")));
        EXPECT_EQ("the user's file", test_support::ReadText(Path("mine.bcf")));
        EXPECT_TRUE(fs::is_symlink(Path("shared/planted.bcf")));
        EXPECT_EQ(std::set<std::string>{"planted.bcf"}, test_support::Names(Path("shared")));

        ASSERT_EQ(0, ::lchown(Path("shared/planted.bcf").c_str(), ::geteuid(), ::getegid()));
        EXPECT_EQ(L"", SaveTo(Path("shared/planted.bcf")));
        EXPECT_TRUE(IsSaved(Path("mine.bcf")));
    }
}

// A named pipe, a device or anything else that is no regular file, named or
// reached through a link, is refused before anything is written, says what
// it is and stays as it was; the save never waits for a reader.
TEST_F(BcfSaveTargetTest, WhatIsNoRegularFileIsRefusedAndLeftAsItIs)
{
    const test_support::TestFifo fifo(Path("pipe.bcf"));
    ASSERT_TRUE(fifo.Made());
    fs::create_symlink("pipe.bcf", Path("to-pipe.bcf"));
    // A node like the null device, where this process may make one.
    const bool device = ::mknod(Path("nul").c_str(), S_IFCHR | 0666, ::makedev(1, 3)) == 0;
    fs::create_symlink("nul", Path("to-device.bcf"));
    const struct
    {
        const char* given;
        const char* kind;
    } cases[] = {
        {"pipe.bcf", "a named pipe"},
        {"to-pipe.bcf", "a named pipe"},
        {"to-device.bcf", "a character device"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.given);
        if (!device && std::string(c.kind) == "a character device")
            continue;
        const std::map<std::string, std::string> before = Tree(work.Path());
        std::wstring said;
        EXPECT_TRUE(test_support::ReturnsWithoutBlocking(fifo, [&] { said = SaveTo(Path(c.given)); }));
        EXPECT_EQ(
            Failure(Path(c.given), "cannot replace the archive: it is " + std::string(c.kind) + ", not a regular file"),
            said);
        EXPECT_EQ(before, Tree(work.Path()));
        EXPECT_FALSE(Saved());
    }
    struct stat info;
    ASSERT_TRUE(!device || ::stat(Path("nul").c_str(), &info) == 0);
    EXPECT_TRUE(!device || (S_ISCHR(info.st_mode) && info.st_size == 0));
}

// A new archive gets the permissions open gives a new file (0666 less the
// umask); a replaced one keeps its permission bits but never a set-ID bit,
// and its owner where the save may give it.
TEST_F(BcfSaveTargetTest, ANewArchiveFollowsTheUmaskAndAReplacedOneHasNoSetIdBit)
{
    const struct
    {
        const char* label;
        mode_t mask;
        mode_t old; // 0: no file before
        bool othersFile;
        mode_t expected;
    } cases[] = {
        {"new, umask 077", 077, 0, false, 0600},
        {"new, umask 022", 022, 0, false, 0644},
        {"new, umask 002", 002, 0, false, 0664},
        {"replaced 0640 under umask 077", 077, 0640, false, 0640},
        {"replaced 0666 under umask 077", 077, 0666, false, 0666},
        {"replaced set-user-ID 4755", 022, 04755, false, 0755},
        {"replaced set-group-ID 2750", 022, 02750, false, 0750},
        {"another user's 4755", 022, 04755, true, 0755},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        if (c.othersFile && ::geteuid() != 0)
            continue; // only root can make another user's file
        fs::remove(Path("out.bcf"));
        if (c.old != 0)
        {
            test_support::WriteText(Path("out.bcf"), "old");
            ASSERT_EQ(0, c.othersFile ? ::chown(Path("out.bcf").c_str(), OtherUser(), OtherUser()) : 0);
            ASSERT_EQ(0, ::chmod(Path("out.bcf").c_str(), c.old));
        }
        project->GetIssueByIndex(0)->SetTitle(W(c.label));
        {
            const test_support::ScopedUmask mask(c.mask);
            EXPECT_EQ(L"", SaveTo(Path("out.bcf")));
        }
        EXPECT_TRUE(IsSaved(Path("out.bcf")));
        struct stat info;
        ASSERT_EQ(0, ::stat(Path("out.bcf").c_str(), &info));
        EXPECT_EQ(c.expected, info.st_mode & 07777);
        EXPECT_EQ(c.othersFile ? OtherUser() : ::geteuid(), info.st_uid);
    }
}

// Names up to the longest the folder takes are saved: the temporary name
// beside them is shortened to fit, and none is left.
TEST_F(BcfSaveTargetTest, NamesAsLongAsTheFolderTakesAreSaved)
{
    const long longest = ::pathconf(work.Path().c_str(), _PC_NAME_MAX);
    ASSERT_GT(longest, 16);
    for (long size = longest - 8; size <= longest; ++size)
    {
        SCOPED_TRACE(size);
        const std::string name = std::string(static_cast<std::size_t>(size) - 4, 'n') + ".bcf";
        EXPECT_EQ(L"", SaveTo(Path(name)));
        EXPECT_TRUE(IsSaved(Path(name)));
        EXPECT_EQ(std::set<std::string>{name}, test_support::Names(work.Path()));
        fs::remove(Path(name));
    }
}

// A name longer than the folder takes is said to be too long, and nothing is written.
TEST_F(BcfSaveTargetTest, ANameTooLongIsSaidToBe)
{
    const long longest = ::pathconf(work.Path().c_str(), _PC_NAME_MAX);
    ASSERT_GT(longest, 16);
    const std::string name = std::string(static_cast<std::size_t>(longest) - 3, 'n') + ".bcf";
    EXPECT_EQ(Failure(Path(name), "cannot create the archive: its name is too long: the folder takes at most "
                                      + std::to_string(longest) + " bytes"),
              SaveTo(Path(name)));
    EXPECT_TRUE(test_support::Names(work.Path()).empty());
    EXPECT_FALSE(Saved());
}

// Beyond a file size limit the save fails with the reason, the old archive
// stays as it was and the temporary file goes.
TEST_F(BcfSaveTargetTest, AFileSizeLimitFailsTheSaveWithTheReason)
{
    test_support::WriteText(Path("out.bcf"), "the user's old archive");
    {
        const test_support::FileSizeLimit limit(256);
        // Which part's write fails first depends on the writer: the cause ends with the system's text.
        const std::wstring failure = SaveTo(Path("out.bcf"));
        const std::wstring prefix = Failure(Path("out.bcf"), "");
        const std::wstring cause = W(std::strerror(EFBIG));
        EXPECT_EQ(0u, failure.find(prefix)) << N(failure);
        EXPECT_EQ(failure.size() - cause.size(), failure.rfind(cause)) << N(failure);
    }
    EXPECT_EQ("the user's old archive", test_support::ReadText(Path("out.bcf")));
    EXPECT_EQ(std::set<std::string>{"out.bcf"}, test_support::Names(work.Path()));
    EXPECT_FALSE(Saved());
}

// A picture left in the loaded archive whose name is as long as a folder
// takes is written out when read: its temporary name fits beside it.
TEST_F(KeptPicturesArchiveTest, AKeptPictureWithTheLongestNameIsWrittenWhenRead)
{
    const long longest = ::pathconf(work.Path().c_str(), _PC_NAME_MAX);
    ASSERT_GT(longest, 16);
    const std::string name = std::string(static_cast<std::size_t>(longest) - 4, 'p') + ".png";
    const std::string picture = Picture(8, 4);
    const Entries entries = {
        {"bcf.version", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Version VersionId=\"2.1\"/>"},
        {kTopic + "/markup.bcf", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Markup><Topic Guid=\"" + kTopic
                                     + "\"><Title>Kept</Title></Topic><Viewpoints Guid=\"" + kViewPoint
                                     + "\"><Viewpoint>viewpoint.bcfv</Viewpoint><Snapshot>" + name
                                     + "</Snapshot></Viewpoints></Markup>"},
        {kTopic + "/viewpoint.bcfv", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<VisualizationInfo Guid=\""
                                         + kViewPoint + "\"><Components/></VisualizationInfo>"},
        {kTopic + "/" + name, picture}};
    ASSERT_EQ(KV_ErrorCode::None, Load(entries));
    ASSERT_EQ(1u, project->GetNumberOfIssues());
    EXPECT_EQ(picture, Image());
    EXPECT_EQ(picture, test_support::ReadText(fs::path(N(project->GetLocalStoragePath())) / kTopic / name));
}

// Random bytes, which no compression shrinks.
std::string Noise(std::size_t size, unsigned seed)
{
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& byte : bytes)
        byte = static_cast<char>(random() & 0xff);
    return bytes;
}

// The main job, topiqa_bcf, run in a folder of its own with its cache and
// data folders there (skipped where it is not built).
class BcfSaveTargetMainJob : public ::testing::Test
{
protected:
    void SetUp() override
    {
        try
        {
            program = test_support::BuiltProgram("topiqa_bcf");
        }
        catch (const std::runtime_error& e)
        {
            GTEST_SKIP() << e.what();
        }
        environment.Set("XDG_CACHE_HOME", (folder + "/cache").c_str());
        environment.Set("XDG_DATA_HOME", (folder + "/data").c_str());
    }

    std::string program;
    xml_test::TempFolder work;
    const std::string folder = work.Path();
    EnvironmentGuard environment;
};

// The main job under "ulimit -f" below the archive's size: its load goes on
// without the private copy (pictures unpacked, each below the limit), its
// save fails saying why, and it ends with a failure code of its own, not by
// SIGXFSZ; no target and no temporary file are left.
TEST_F(BcfSaveTargetMainJob, UnderAFileSizeLimitTheLoadGoesOnAndTheSaveSaysWhy)
{
    // Pictures enough to be kept in the archive and copied (KV_ArchiveFiles::kKeepFrom).
    constexpr std::size_t kPictures = 4;
    const std::size_t pictureSize = KV_ArchiveFiles::kKeepFrom / kPictures + 4096;
    Entries entries{{"bcf.version", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Version VersionId=\"2.1\"/>"}};
    for (std::size_t i = 0; i < kPictures; ++i)
    {
        const std::string topic = std::to_string(i) + kTopic.substr(1);
        entries[topic + "/markup.bcf"] =
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Markup><Topic Guid=\"" + topic
            + "\"><Title>Large</Title></Topic><Viewpoints Guid=\"" + kViewPoint
            + "\"><Viewpoint>viewpoint.bcfv</Viewpoint><Snapshot>snapshot.png</Snapshot></Viewpoints></Markup>";
        entries[topic + "/viewpoint.bcfv"] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<VisualizationInfo Guid=\""
                                             + kViewPoint + "\"><Components/></VisualizationInfo>";
        entries[topic + "/snapshot.png"] = Picture(8, 4) + Noise(pictureSize, static_cast<unsigned>(i));
    }
    ASSERT_TRUE(WriteArchive(folder + "/large.bcf", entries, [](const std::string&) { return ZIP_CM_STORE; }));
    const std::string output = folder + "/out.txt";
    const std::string errors = folder + "/errors.txt";
    const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int err = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(out, 0);
    ASSERT_GE(err, 0);

    const pid_t child = test_support::SpawnWithFileSizeLimit({program, folder + "/large.bcf", folder + "/saved.bcf"},
                                                             -1, out, err, 2 * pictureSize);
    ::close(out);
    ::close(err);
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(child, ::waitpid(child, &status, 0));
    ASSERT_FALSE(WIFSIGNALED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << test_support::ReadText(errors);
    EXPECT_NE(std::string::npos, test_support::ReadText(output).find("Topics: 4\n"));
    const std::string failure = "Error while creating the Zip file \"" + folder + "/saved.bcf\": ";
    const std::string said = test_support::ReadText(errors);
    const std::size_t at = said.find(failure);
    ASSERT_NE(std::string::npos, at) << said;
    EXPECT_NE(std::string::npos, said.substr(at, said.find('\n', at) - at).find(std::strerror(EFBIG))) << said;
    EXPECT_EQ((std::set<std::string>{"cache", "data", "errors.txt", "large.bcf", "out.txt"}),
              test_support::Names(folder));
    // The log says why there is no copy.
    std::string logged;
    for (fs::recursive_directory_iterator it(folder + "/data"), end; it != end; ++it)
        if (fs::is_regular_file(it->status()))
            logged += test_support::ReadText(it->path());
    EXPECT_NE(std::string::npos, logged.find(std::string(std::strerror(EFBIG)) + "; its pictures are unpacked"))
        << logged;
}

// The main job says which file it saved: a name given without an extension
// gets one, and the line names the file that is there. A file the user may
// not write is not replaced, nor a team mate's file in a sticky team folder,
// which the kernel lets only its owner replace: the job says so before it
// writes anything and ends with a failure code.
TEST_F(BcfSaveTargetMainJob, SaysTheFileItSavedAndRefusesOneTheUserMayNotWrite)
{
    ASSERT_EQ(0, ::chmod(folder.c_str(), 0755));
    const Entries entries{{"bcf.version", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Version VersionId=\"2.1\"/>"},
                          {kTopic + "/markup.bcf", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Markup><Topic Guid=\""
                                                       + kTopic + "\"><Title>Door</Title></Topic></Markup>"}};
    ASSERT_TRUE(WriteArchive(folder + "/in.bcf", entries));
    ASSERT_EQ(0, ::chmod((folder + "/in.bcf").c_str(), 0644));
    // Run as another user where root runs the test: root may write any file.
    const bool root = ::geteuid() == 0;
    const uid_t user = root ? OtherUser() : ::geteuid();
    const gid_t team = 5104;
    for (const char* made : {"out", "cache", "data"})
    {
        ASSERT_EQ(0, ::mkdir((folder + "/" + made).c_str(), 0700));
        ASSERT_EQ(0, root ? ::chown((folder + "/" + made).c_str(), user, user) : 0);
    }
    if (root)
    {
        // The user runs a copy in the test's folder: the build may lie in a
        // folder only its owner may enter. It links only system libraries.
        const std::string copy = folder + "/bin/topiqa_bcf";
        ASSERT_EQ(0, ::mkdir((folder + "/bin").c_str(), 0755));
        fs::copy_file(program, copy);
        ASSERT_EQ(0, ::chmod((folder + "/bin").c_str(), 0755));
        ASSERT_EQ(0, ::chmod(copy.c_str(), 0755));
        const std::string why = test_support::Unreachable(user, copy, X_OK);
        if (!why.empty())
            GTEST_SKIP() << why;
        program = copy;
    }
    // What the job prints, and its exit code, for a save to output.
    const auto run = [&](const std::string& output, const std::vector<gid_t>& groups = {}) {
        const auto job = [&] {
            std::string said;
            int exitCode = -1;
            if (!test_support::RunCapturing({program, folder + "/in.bcf", output}, said, exitCode) || exitCode < 0)
                return std::string("!ended");
            return said + "exit " + std::to_string(exitCode);
        };
        return root ? test_support::AsUser(user, user, groups, job) : job();
    };

    std::string said = run(folder + "/out/noext");
    EXPECT_NE(std::string::npos, said.find("Saved as BCF 2.1: " + folder + "/out/noext.bcf\nexit 0")) << said;
    EXPECT_EQ(1u, ReadArchive(folder + "/out/noext.bcf").count("bcf.version"));

    test_support::WriteText(folder + "/out/read-only.bcf", "the user's read-only archive");
    ASSERT_EQ(0, root ? ::chown((folder + "/out/read-only.bcf").c_str(), user, user) : 0);
    ASSERT_EQ(0, ::chmod((folder + "/out/read-only.bcf").c_str(), 0444));
    said = run(folder + "/out/read-only.bcf");
    EXPECT_NE(std::string::npos,
              said.find(": cannot replace the archive: you may not write " + folder + "/out/read-only.bcf)\n"))
        << said;
    EXPECT_EQ("exit 1", said.substr(said.size() - 6)) << said;
    EXPECT_EQ("the user's read-only archive", test_support::ReadText(folder + "/out/read-only.bcf"));
    EXPECT_EQ((std::set<std::string>{"noext.bcf", "read-only.bcf"}), test_support::Names(folder + "/out"));

    if (!root)
        return; // only root can make a team mate's file
    const std::string theirs = folder + "/team/theirs.bcf";
    ASSERT_EQ(0, ::mkdir((folder + "/team").c_str(), 0700));
    ASSERT_EQ(0, ::chown((folder + "/team").c_str(), 0, team));
    ASSERT_EQ(0, ::chmod((folder + "/team").c_str(), 03775));
    test_support::WriteText(theirs, "a team mate's archive");
    ASSERT_EQ(0, ::chown(theirs.c_str(), OtherUser() - 1, team));
    ASSERT_EQ(0, ::chmod(theirs.c_str(), 0664));
    said = run(theirs, {team});
    EXPECT_NE(std::string::npos, said.find(": cannot replace the archive: " + theirs
                                           + " belongs to another user, and in this folder only a file's owner may "
                                             "replace it)\n"))
        << said;
    EXPECT_EQ("exit 1", said.substr(said.size() - 6)) << said;
    EXPECT_EQ("a team mate's archive", test_support::ReadText(theirs));
    EXPECT_EQ(std::set<std::string>{"theirs.bcf"}, test_support::Names(folder + "/team"));
}

} // namespace

} // namespace test_BcfSaveTarget
