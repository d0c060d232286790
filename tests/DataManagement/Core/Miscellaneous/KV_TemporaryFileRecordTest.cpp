#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/filesystem.hpp>

#include "KV_SaveTarget.h"
#include "KV_TemporaryFileRecord.h"
#include "KilledSave.h"
#include "ScopedHook.h"
#include "StringConversions.h"
#include "TempFolder.h"
#include "TestFiles.h"
#include "TestMounts.h"
#include "Zip_Unzip.h"

namespace test_KV_TemporaryFileRecord {

using namespace Korvalith_internal;
namespace fs = boost::filesystem;

namespace {

using test_support::Names;

// Records go to the folder while it lives; the setting before comes back.
class RecordFolder
{
public:
    explicit RecordFolder(const fs::path& folder) : m_previous(KV_TemporaryFileRecord::Folder())
    {
        fs::create_directories(folder);
        KV_TemporaryFileRecord::SetFolder(folder.string());
    }
    ~RecordFolder() { KV_TemporaryFileRecord::SetFolder(m_previous); }
    RecordFolder(const RecordFolder&) = delete;
    RecordFolder& operator=(const RecordFolder&) = delete;

private:
    std::string m_previous;
};

} // namespace

// At the next start, of the temporary files a record names only those still
// recorded, unchanged and written by no process go, with their records;
// whatever took a file's place and whatever no record names stays.
TEST(KV_TemporaryFileRecordTest, ANextStartRemovesOnlyTheFilesOfKilledSaves)
{
    test_support::TempFolder work;
    const fs::path records = work / "records";
    const fs::path target = work / "target";
    fs::create_directories(target);
    test_support::WriteText(work / "outside.txt", "outside");
    RecordFolder use(records);

    enum class Then
    {
        Nothing,
        ReplacedByAFile,
        ReplacedByALink,
        Deleted
    };
    const struct
    {
        const char* name;
        bool recorded;
        Then then;
        bool removed;
    } cases[] = {
        {".killed.bcf.aaaaaa", true, Then::Nothing, true},
        {".replaced.bcf.bbbbbb", true, Then::ReplacedByAFile, false},
        {".linked.bcf.cccccc", true, Then::ReplacedByALink, false},
        {".renamed.bcf.dddddd", true, Then::Deleted, false},
        {".lookalike.bcf.eeeeee", false, Then::Nothing, false},
    };
    for (const auto& c : cases)
    {
        const fs::path file = target / c.name;
        test_support::WriteText(file, "a part of an archive");
        if (c.recorded)
            test_support::RecordInAKilledProcess(file);
        // Made beside and renamed over it: whatever takes its place is another file.
        if (c.then == Then::ReplacedByAFile)
            test_support::WriteText(target / "other", "other");
        if (c.then == Then::ReplacedByALink)
            fs::create_symlink(work / "outside.txt", target / "other");
        if (c.then == Then::ReplacedByAFile || c.then == Then::ReplacedByALink)
            fs::rename(target / "other", file);
        if (c.then == Then::Deleted)
            fs::remove(file);
    }
    // A save under way in this process: its file and record are locked.
    const fs::path written = target / ".written.bcf.ffffff";
    test_support::WriteText(written, "a part of an archive");
    const int descriptor = ::open(written.c_str(), O_RDWR);
    const int folder = ::open(target.c_str(), O_PATH | O_DIRECTORY);
    ASSERT_GE(descriptor, 0);
    ASSERT_GE(folder, 0);
    auto running = std::make_unique<KV_TemporaryFileRecord>(folder, written.string(), descriptor);
    ::close(descriptor);
    ::close(folder);
    ASSERT_EQ(Names(records).size(), 5u);

    KV_TemporaryFileRecord::RemoveLeftovers(records.string());

    for (const auto& c : cases)
        EXPECT_EQ(fs::exists(fs::symlink_status(target / c.name)), !c.removed && c.then != Then::Deleted) << c.name;
    EXPECT_EQ(test_support::ReadText(target / ".replaced.bcf.bbbbbb"), "other");
    EXPECT_TRUE(fs::is_symlink(target / ".linked.bcf.cccccc"));
    EXPECT_EQ(test_support::ReadText(work / "outside.txt"), "outside");
    EXPECT_TRUE(fs::exists(written));
    EXPECT_EQ(Names(records).size(), 1u) << "only the record of the save under way stays";

    running.reset();
    EXPECT_TRUE(Names(records).empty());
    KV_TemporaryFileRecord::RemoveLeftovers(records.string());
    EXPECT_TRUE(fs::exists(written)) << "the writer's to rename or delete";
}

// The record of a save killed on a volume that is away at the next start
// (its folder missing, or not mounted: its path leads to another folder, on
// another device or on the same one) stays; once the volume is back, the next
// start deletes the file and the record.
TEST(KV_TemporaryFileRecordTest, ARecordStaysWhileItsVolumeIsAway)
{
    test_support::TempFolder work;
    const fs::path records = work / "records";
    const fs::path volume = work / "volume";
    RecordFolder use(records);
    std::unique_ptr<test_support::TestMount> disk;
    std::unique_ptr<test_support::TestMount> mounted;
    const auto mount = [&](const fs::path& contents) {
        mounted = std::make_unique<test_support::TestMount>(test_support::TestMount::Bind(contents, volume));
        return mounted->Mounted();
    };
    const struct
    {
        const char* name;
        std::function<bool()> setUp; // false: not possible here
        std::function<void()> away;
        std::function<void()> back;
    } cases[] = {
        {"the folder renamed away", [&] { return fs::create_directories(volume); },
         [&] { fs::rename(volume, work / "away"); }, [&] { fs::rename(work / "away", volume); }},
        {"the volume not mounted",
         [&] {
             // A tmpfs kept mounted elsewhere stands for the volume's contents.
             disk = std::make_unique<test_support::TestMount>(test_support::TestMount::Tmpfs(work / "disk"));
             return disk->Mounted() && mount(work / "disk");
         },
         [&] { mounted->Unmount(); }, [&] { mount(work / "disk"); }},
        {"a folder of the same file system bind-mounted, not mounted", [&] { return mount(work / "same"); },
         [&] { mounted->Unmount(); }, [&] { mount(work / "same"); }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        if (!c.setUp())
            GTEST_SKIP() << test_support::mountingRefused;
        const fs::path file = volume / ".project.bcf.a1b2c3";
        test_support::WriteText(file, "a part of an archive");
        test_support::RecordInAKilledProcess(file);
        c.away();

        KV_TemporaryFileRecord::RemoveLeftovers(records.string());
        EXPECT_EQ(Names(records).size(), 1u) << "kept while the volume is away";

        c.back();
        ASSERT_TRUE(fs::exists(file));
        KV_TemporaryFileRecord::RemoveLeftovers(records.string());
        EXPECT_FALSE(fs::exists(file));
        EXPECT_TRUE(Names(records).empty());
        mounted.reset();
        disk.reset();
        fs::remove_all(volume);
    }
}

// In an overlay whose layers lie on two file systems, folders and files
// report devices of their own; the file of a save killed there goes all the
// same, and a record whose file has gone since is dropped.
TEST(KV_TemporaryFileRecordTest, AKilledSaveInAnOverlayOfTwoFileSystemsIsRemoved)
{
    test_support::TempFolder work;
    const fs::path records = work / "records";
    const fs::path merged = work / "merged";
    RecordFolder use(records);
    test_support::TestMount lower = test_support::TestMount::Tmpfs(work / "lower");
    if (!lower.Mounted())
        GTEST_SKIP() << test_support::mountingRefused;
    fs::create_directories(work / "lower" / "project");
    test_support::TestMount overlay =
        test_support::TestMount::Overlay(work / "lower", work / "upper", work / "overlay-work", merged);
    if (!overlay.Mounted())
        GTEST_SKIP() << test_support::overlayRefused;
    // Held open: an overlay numbers a folder anew once it leaves the cache.
    const int held = ::open((merged / "project").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    const fs::path killed = merged / "project" / ".project.bcf.a1b2c3";
    const fs::path gone = merged / "project" / ".project.bcf.d4e5f6";
    for (const fs::path& file : {killed, gone})
    {
        test_support::WriteText(file, "a part of an archive");
        test_support::RecordInAKilledProcess(file);
    }
    fs::remove(gone);
    struct stat folder;
    struct stat file;
    ASSERT_EQ(::stat((merged / "project").c_str(), &folder), 0);
    ASSERT_EQ(::stat(killed.c_str(), &file), 0);
    if (folder.st_dev == file.st_dev)
    {
        ::close(held);
        GTEST_SKIP() << "this overlay reports one device for folders and files";
    }

    KV_TemporaryFileRecord::RemoveLeftovers(records.string());
    ::close(held);

    EXPECT_TRUE(Names(merged / "project").empty());
    EXPECT_TRUE(Names(records).empty());
}

// A record in the older format (the file's device and inode, no folder) is
// still read: its file goes when it is still that file, and the record stays
// while its folder is missing or on another device than the file was.
TEST(KV_TemporaryFileRecordTest, ARecordOfTheOlderFormatIsStillRead)
{
    test_support::TempFolder work;
    const fs::path records = work / "records";
    const fs::path folder = work / "folder";
    fs::create_directories(records);
    enum class Then
    {
        Nothing,
        Deleted,
        FolderAway
    };
    const struct
    {
        Then then;
        const char* name;
    } cases[] = {
        {Then::Nothing, "the file left"},
        {Then::Deleted, "the file deleted since"},
        {Then::FolderAway, "its folder away"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Then then = c.then;
        const fs::path file = folder / ".project.bcf.a1b2c3";
        test_support::WriteText(file, "a part of an archive");
        struct stat info;
        ASSERT_EQ(::stat(file.c_str(), &info), 0);
        test_support::WriteText(records / "saving.a1b2c3",
                                std::to_string(info.st_dev) + " " + std::to_string(info.st_ino) + "\n" + file.string());
        if (then == Then::Deleted)
            fs::remove(file);
        if (then == Then::FolderAway)
            fs::rename(folder, work / "away");

        KV_TemporaryFileRecord::RemoveLeftovers(records.string());

        EXPECT_FALSE(fs::exists(file));
        EXPECT_EQ(Names(records).size(), then == Then::FolderAway ? 1u : 0u);
        if (then == Then::FolderAway)
        {
            fs::rename(work / "away", folder);
            KV_TemporaryFileRecord::RemoveLeftovers(records.string());
            EXPECT_FALSE(fs::exists(file));
            EXPECT_TRUE(Names(records).empty());
        }
    }
}

// Records are swept only in a real folder of this user's: a link in its place
// leads the sweep nowhere.
TEST(KV_TemporaryFileRecordTest, RecordsAreSweptOnlyInARealFolder)
{
    test_support::TempFolder work;
    const fs::path records = work / "records";
    const fs::path killed = work / ".project.bcf.a1b2c3";
    {
        RecordFolder use(records);
        test_support::WriteText(killed, "a part of an archive");
        test_support::RecordInAKilledProcess(killed);
    }
    fs::create_directory_symlink(records, work / "linked");

    KV_TemporaryFileRecord::RemoveLeftovers((work / "linked").string());

    EXPECT_TRUE(fs::exists(killed));
    EXPECT_EQ(Names(records).size(), 1u);
}

// A save keeps a record of its temporary file while it writes, and none once
// it has ended, replaced or cancelled.
TEST(KV_TemporaryFileRecordTest, ASaveIsRecordedWhileItWrites)
{
    test_support::TempFolder work;
    const fs::path records = work / "records";
    RecordFolder use(records);
    fs::create_directories(work / "pack" / "topic");
    test_support::WriteText(work / "pack" / "topic" / "markup.bcf", std::string(200000, 'm'));
    const std::wstring archive = VARZO::StringConversions::StringToWstring((work / "out.bcf").string());
    const std::wstring folder = VARZO::StringConversions::StringToWstring((work / "pack").string());

    for (const bool unnamed : {true, false})
        for (const bool complete : {true, false})
        {
            SCOPED_TRACE(unnamed ? "unnamed" : "named");
            // An unnamed temporary file goes with a killed process: there is nothing to record.
            const test_support::ScopedHook<bool> kind(&Korvalith_internal::KV_SaveTarget::SetUnnamedTemporaries,
                                                      unnamed);
            std::set<std::string> recorded;
            std::set<std::string> seen;
            std::wstring error;
            const bool saved = Zip_Unzip::Zip(archive, folder, error, [&](double) {
                for (const std::string& name : Names(records))
                {
                    const std::string text = test_support::ReadText(records / name);
                    recorded.insert(fs::path(text.substr(text.find('\n') + 1)).filename().string());
                }
                for (const std::string& name : Names(work.Path()))
                    if (name.rfind(".out.bcf.", 0) == 0)
                        seen.insert(name);
                return complete;
            });
            EXPECT_EQ(saved, complete) << error;
            if (unnamed)
            {
                EXPECT_TRUE(recorded.empty());
                EXPECT_TRUE(seen.empty()) << *seen.begin();
                continue;
            }
            ASSERT_EQ(recorded.size(), 1u);
            EXPECT_EQ(recorded, seen);
            EXPECT_EQ(recorded.begin()->rfind(".out.bcf.", 0), 0u) << *recorded.begin();
            EXPECT_TRUE(Names(records).empty());
            EXPECT_EQ(Names(work.Path()), std::set<std::string>({"records", "pack", "out.bcf"}));
        }
}

// A save killed after its file has a name and before the rename (an
// unnamed one linked in under its hidden name, a named one at its
// permissions) leaves the complete file beside the target; it was recorded
// before it had its name, so the next start removes it. The target stays.
TEST(KV_TemporaryFileRecordTest, ASaveKilledBeforeItsRenameLeavesNothingAfterTheNextStart)
{
    test_support::TempFolder work;
    const fs::path records = work / "records";
    const fs::path target = work / "out" / "out.bcf";
    test_support::WriteText(target, "old");
    RecordFolder use(records);
    const struct
    {
        bool unnamed;
        KV_SaveTarget::Stage killedAt;
    } cases[] = {
        {true, KV_SaveTarget::Stage::LinkedIn},
        {false, KV_SaveTarget::Stage::PermissionsChanged},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.unnamed ? "unnamed, killed once linked in" : "named, killed at its permissions");
        const test_support::ScopedHook<bool> kind(&KV_SaveTarget::SetUnnamedTemporaries, c.unnamed);
        const auto killAt = [&c](KV_SaveTarget::Stage stage) {
            if (stage == c.killedAt)
                ::raise(SIGKILL);
        };
        const test_support::ScopedHook<KV_SaveTarget::StageHook> kill(&KV_SaveTarget::SetStageHook, killAt);
        const pid_t child = ::fork();
        if (child == 0)
        {
            KV_SaveTarget save;
            save.Replace(target.string(), "new", 3);
            ::_exit(0);
        }
        ASSERT_GT(child, 0);
        int status = 0;
        ASSERT_EQ(child, ::waitpid(child, &status, 0));
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
        const std::set<std::string> left = Names(target.parent_path());
        ASSERT_EQ(2u, left.size());
        const std::string hidden = *left.begin();
        EXPECT_EQ(0u, hidden.rfind(".out.bcf.", 0)) << hidden;
        EXPECT_EQ("new", test_support::ReadText(target.parent_path() / hidden));
        EXPECT_EQ(1u, Names(records).size());

        KV_TemporaryFileRecord::RemoveLeftovers(records.string());

        EXPECT_EQ(std::set<std::string>{"out.bcf"}, Names(target.parent_path()));
        EXPECT_EQ("old", test_support::ReadText(target));
        EXPECT_TRUE(Names(records).empty());
    }
}

} // namespace test_KV_TemporaryFileRecord
