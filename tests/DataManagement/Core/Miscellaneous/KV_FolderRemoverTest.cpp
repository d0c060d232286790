#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <future>
#include <memory>
#include <set>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/filesystem.hpp>

#include "BoundedWait.h"
#include "Conversions.h"
#include "KV_FolderLock.h"
#include "KV_FolderRemover.h"
#include "KV_LogBuffer.h"
#include "KV_WorkPool.h"
#include "StringConversions.h"
#include "TempFolder.h"
#include "ScopedHook.h"
#include "TestFiles.h"
#include "TestMounts.h"

namespace test_KV_FolderRemover {

using namespace Korvalith_internal;
namespace fs = boost::filesystem;

namespace {

using test_support::Names;

std::string AsideName() { return "deleting+" + VARZO::StringConversions::WstringToString(Conversions::CreateGuid()); }

// A project folder with nested folders and files, and links to a folder and a
// file outside it, which must outlive it.
void MakeProjectFolder(const fs::path& folder, const fs::path& outside)
{
    fs::create_directories(folder / "topic" / "empty");
    fs::create_directories(outside);
    test_support::WriteText(folder / "topic" / "markup.bcf", "<Markup/>");
    test_support::WriteText(folder / "project.bcfp", "<ProjectExtension/>");
    test_support::WriteText(outside / "keep.txt", "keep");
    fs::create_directory_symlink(outside, folder / "topic" / "folder-link");
    fs::create_symlink(outside / "keep.txt", folder / "file-link");
}

// A pool of one thread, kept busy until Release: what it is handed waits.
class BusyPool
{
public:
    BusyPool() : m_busy(m_pool)
    {
        m_busy.Run([this] { m_released.get_future().wait(); });
    }
    ~BusyPool() { Release(); }
    KV_WorkPool& Pool() { return m_pool; }
    void Release()
    {
        if (!m_done)
            m_released.set_value();
        m_done = true;
        m_busy.Wait();
    }

private:
    KV_WorkPool m_pool{1};
    std::promise<void> m_released;
    bool m_done = false;
    KV_WorkPool::Group m_busy;
};

// How many descriptors the process has open.
std::size_t OpenDescriptors()
{
    std::size_t count = 0;
    if (DIR* listing = ::opendir("/proc/self/fd"))
    {
        while (::readdir(listing) != nullptr)
            ++count;
        ::closedir(listing);
    }
    return count;
}

std::string Guid() { return VARZO::StringConversions::WstringToString(Conversions::CreateGuid()); }

bool IsGuid(const std::string& name)
{
    return Conversions::IsValidGuid(VARZO::StringConversions::StringToWstring(name));
}

// A process of its own that holds a folder in use, as a running Topiqa holds
// its work folder (a shared lock on it), until End.
class HoldingProcess
{
public:
    explicit HoldingProcess(const fs::path& folder)
    {
        const std::string path = folder.string();
        int ready[2];
        int release[2];
        if (::pipe(ready) != 0 || ::pipe(release) != 0)
            return;
        m_child = ::fork();
        if (m_child == 0)
        {
            // Only the parent's end of the release pipe: its closing ends the wait.
            ::close(release[1]);
            ::close(ready[0]);
            const int held = ::open(path.c_str(), O_RDONLY | O_DIRECTORY);
            const char holding = held >= 0 && ::flock(held, LOCK_SH) == 0 ? 1 : 0;
            char end = 0;
            if (::write(ready[1], &holding, 1) == 1)
                while (::read(release[0], &end, 1) < 0 && errno == EINTR)
                    ;
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(release[0]);
        m_release = release[1];
        char holding = 0;
        m_holding = m_child > 0 && ::read(ready[0], &holding, 1) == 1 && holding == 1;
        ::close(ready[0]);
    }
    ~HoldingProcess() { End(); }
    HoldingProcess(const HoldingProcess&) = delete;
    HoldingProcess& operator=(const HoldingProcess&) = delete;

    bool Holding() const { return m_holding; }
    void End()
    {
        if (m_release >= 0)
            ::close(m_release);
        m_release = -1;
        if (m_child > 0)
            ::waitpid(m_child, nullptr, 0);
        m_child = -1;
    }

private:
    pid_t m_child = -1;
    int m_release = -1;
    bool m_holding = false;
};

// A user id other than this process's, for a folder of another user.
uid_t OtherUser() { return ::geteuid() == 65534 ? 65533 : 65534; }

// The one folder moved aside in parent; empty when there is none or more.
fs::path OnlyAside(const fs::path& parent)
{
    fs::path found;
    unsigned count = 0;
    for (const std::string& name : Names(parent))
        if (KV_FolderRemover::IsAsideName(name))
        {
            found = parent / name;
            ++count;
        }
    return count == 1 ? found : fs::path();
}

std::string Log() { return KV_LogBuffer::GetInstance()->ToStringProduction(); }

} // namespace

// The folder is gone from its place at once, its name free again, while its
// deletion waits for the pool; then nothing of it is left, and what its links
// lead to is untouched.
TEST(KV_FolderRemoverTest, MovesAsideAtOnceAndDeletesOnThePool)
{
    test_support::TempFolder work;
    const fs::path parent = work / "local";
    MakeProjectFolder(parent / "project", work / "outside");
    BusyPool busy;
    KV_WorkPool::Use use(busy.Pool());
    KV_FolderRemover remover;

    remover.Remove((parent / "project").string() + "/");

    EXPECT_FALSE(fs::exists(fs::symlink_status(parent / "project")));
    const std::set<std::string> aside = Names(parent);
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_TRUE(KV_FolderRemover::IsAsideName(*aside.begin())) << *aside.begin();
    EXPECT_TRUE(fs::exists(parent / *aside.begin() / "topic" / "markup.bcf")) << "deleted on the pool, not here";
    ASSERT_TRUE(fs::create_directory(parent / "project"));

    busy.Release();
    remover.Wait();
    EXPECT_EQ(Names(parent), std::set<std::string>({"project"}));
    EXPECT_EQ(test_support::ReadText(work / "outside" / "keep.txt"), "keep");

    remover.Remove((parent / "missing").string());
    remover.Remove((parent / "project").string());
    remover.Wait();
    EXPECT_TRUE(Names(parent).empty());
}

// Stopping leaves the deletions not begun as they are, however busy the pool;
// a later run deletes what was left aside and nothing else: not a name that
// merely looks alike, not what a link of that name leads to.
TEST(KV_FolderRemoverTest, StopHandsOverWhatIsLeftAsideToALaterRun)
{
    test_support::TempFolder work;
    const fs::path parent = work / "local";
    MakeProjectFolder(parent / "first", work / "outside");
    MakeProjectFolder(parent / "second", work / "outside");
    fs::create_directories(parent / "kept");
    fs::create_directories(parent / "deleting+not-a-guid");
    const std::string lookalike = "x" + AsideName();
    fs::create_directories(parent / lookalike);
    {
        BusyPool busy;
        KV_WorkPool::Use use(busy.Pool());
        KV_FolderRemover remover;
        remover.Remove((parent / "first").string());
        remover.Remove((parent / "second").string());
        remover.Stop();
        std::set<std::string> left;
        for (const std::string& name : Names(parent))
            if (KV_FolderRemover::IsAsideName(name))
                left.insert(name);
        ASSERT_EQ(left.size(), 2u);
        for (const std::string& name : left)
            EXPECT_TRUE(fs::exists(parent / name / "topic" / "markup.bcf")) << name;
    }
    fs::create_directory_symlink(work / "outside", parent / AsideName());

    KV_FolderRemover later;
    later.RemoveLeftAside(parent.string());
    later.Wait();
    EXPECT_EQ(Names(parent), std::set<std::string>({"kept", "deleting+not-a-guid", lookalike}));
    EXPECT_EQ(test_support::ReadText(work / "outside" / "keep.txt"), "keep");
}

// A folder that cannot be renamed (here: the name it would get is too long for
// a path) is deleted before Remove returns, and the log says why; so is one
// handed over with its own lock, which is let go first.
TEST(KV_FolderRemoverTest, AFolderThatCannotBeMovedIsDeletedInPlace)
{
    test_support::TempFolder work;
    // A parent long enough that its folder "p" fits a path and a name moved aside does not.
    fs::path parent(work.Path());
    while (parent.string().size() < 3850)
        parent /= std::string(200, 'd');
    parent /= std::string(4060 - parent.string().size() - 1, 'e');
    ASSERT_EQ(parent.string().size(), 4060u);
    for (const bool locked : {false, true})
    {
        SCOPED_TRACE(locked ? "handed over with its lock" : "no lock");
        MakeProjectFolder(parent / "p", work / "outside");
        KV_LogBuffer::GetInstance()->Clear();
        KV_FolderLock held = locked ? KV_FolderLock((parent / "p").string()) : KV_FolderLock();
        ASSERT_EQ(held.Holds(), locked);

        KV_FolderRemover remover;
        remover.Remove((parent / "p").string(), std::move(held));

        EXPECT_TRUE(Names(parent).empty());
        EXPECT_EQ(test_support::ReadText(work / "outside" / "keep.txt"), "keep");
        EXPECT_NE(Log().find("cannot be moved aside, deleted in place"), std::string::npos) << Log();
    }
}

// A folder that another deletion holds (a run deleting it now) is passed
// over: two runs never delete one folder at once, and neither logs entries it
// could not delete. Once let go, it goes.
TEST(KV_FolderRemoverTest, ADeletionPassesOverAFolderAnotherDeletionHolds)
{
    test_support::TempFolder work;
    const fs::path parent = work / "local";
    const fs::path aside = parent / AsideName();
    MakeProjectFolder(aside, work / "outside");
    KV_LogBuffer::GetInstance()->Clear();
    const int deleting = ::open(aside.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(deleting, 0);
    ASSERT_EQ(::flock(deleting, LOCK_EX), 0);

    KV_FolderRemover later;
    later.RemoveLeftAside(parent.string());
    later.Wait();
    EXPECT_TRUE(fs::exists(aside / "topic" / "markup.bcf"));
    EXPECT_TRUE(fs::exists(aside / "project.bcfp"));

    ::close(deleting);
    later.RemoveLeftAside(parent.string());
    later.Wait();
    EXPECT_TRUE(Names(parent).empty());
    EXPECT_EQ(test_support::ReadText(work / "outside" / "keep.txt"), "keep");
    EXPECT_EQ(Log().find("not deleted"), std::string::npos) << Log();
}

// A run starting while another makes its work folder never takes that folder
// for one an ended run left, nor waits for it: its sweep leaves every folder
// to a later start, which removes the ended run's and keeps the one made.
TEST(KV_FolderRemoverTest, ASweepNeverTakesAWorkFolderBeingMade)
{
    test_support::TempFolder work;
    const fs::path parent = work / "local";
    const fs::path ended = parent / Guid();
    MakeProjectFolder(ended, work / "outside");
    const fs::path making = parent / Guid();
    KV_FolderRemover starting;
    std::unique_ptr<test_support::BoundedThread> sweep;
    bool sweptWhileMaking = false;
    struct stat made = {};
    // The other run's start comes between the making of the folder and its lock.
    const test_support::ScopedHook<KV_FolderLock::MadeHook> hook(
        &KV_FolderLock::SetMadeHook, [&](const std::string& path) {
            if (sweep)
                return;
            ::stat(path.c_str(), &made);
            sweep =
                std::make_unique<test_support::BoundedThread>([&] { starting.RemoveUnused(parent.string(), IsGuid); });
            sweptWhileMaking = sweep->Finished();
        });

    const KV_FolderLock held(making.string());
    ASSERT_TRUE(sweep);
    sweep->Join();
    starting.Wait();

    EXPECT_TRUE(sweptWhileMaking) << "the sweep waited for the run making its folder";
    EXPECT_TRUE(held.Holds());
    struct stat now = {};
    ASSERT_EQ(::stat(making.c_str(), &now), 0);
    EXPECT_EQ(now.st_ino, made.st_ino) << "the folder held is the one made, not made anew";
    EXPECT_EQ(Names(parent), std::set<std::string>({ended.filename().string(), making.filename().string()}));

    KV_FolderRemover later;
    later.RemoveUnused(parent.string(), IsGuid);
    later.Wait();
    EXPECT_EQ(Names(parent), std::set<std::string>({making.filename().string()}));
}

// A run holding local/ shared (one making its work folder, stopped there in a
// debugger, say) holds up no start: its sweep returns, leaves what ended runs
// left and says so; a later start, once the run has let go, removes it.
TEST(KV_FolderRemoverTest, ASweepNeverWaitsForARunHoldingItsFolder)
{
    test_support::TempFolder work;
    const fs::path parent = work / "local";
    const fs::path ended = parent / Guid();
    MakeProjectFolder(ended, work / "outside");
    HoldingProcess making(parent);
    ASSERT_TRUE(making.Holding());
    KV_LogBuffer::GetInstance()->Clear();

    KV_FolderRemover starting;
    test_support::BoundedThread sweep([&] { starting.RemoveUnused(parent.string(), IsGuid); });
    const bool returned = sweep.Finished();
    making.End();
    sweep.Join();
    starting.Wait();

    EXPECT_TRUE(returned) << "the sweep waited for the run holding local/";
    EXPECT_EQ(Names(parent), std::set<std::string>({ended.filename().string()}));
    EXPECT_NE(Log().find("left for a later start"), std::string::npos) << Log();

    KV_FolderRemover later;
    later.RemoveUnused(parent.string(), IsGuid);
    later.Wait();
    EXPECT_TRUE(Names(parent).empty());
    EXPECT_EQ(test_support::ReadText(work / "outside" / "keep.txt"), "keep");
}

// A folder an ended run left that cannot be moved aside is deleted where it
// lies only once the sweep has let go of local/: a run making its work folder
// meanwhile waits for no deletion, and one making that very folder does
// without it (logged) rather than wait for the deletion to end.
TEST(KV_FolderRemoverTest, ADeletionInPlaceHoldsUpNoRunMakingItsFolder)
{
    test_support::TempFolder work;
    const fs::path parent = work / "local";
    const fs::path ended = parent / Guid();
    MakeProjectFolder(ended, work / "outside");
    const test_support::ScopedHook<KV_FolderRemover::Rename> unmovable(&KV_FolderRemover::SetRename,
                                                                       [](int, const char*, const char*) {
                                                                           errno = EXDEV;
                                                                           return -1;
                                                                       });
    bool deleting = false;
    bool localFree = false;
    std::unique_ptr<test_support::BoundedThread> maker;
    bool makerReturned = false;
    bool makerHolds = true;
    int makerError = 0;
    // Runs inside the deletion, before it enters the folder's first subfolder.
    const test_support::ScopedHook<KV_FolderRemover::BeforeOpen> inside(
        &KV_FolderRemover::SetBeforeOpen, [&](int, const std::string&) {
            if (deleting)
                return;
            deleting = true;
            const int other = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            localFree = other >= 0 && ::flock(other, LOCK_SH | LOCK_NB) == 0;
            if (other >= 0)
                ::close(other);
            maker = std::make_unique<test_support::BoundedThread>([&] {
                const KV_FolderLock made(ended.string());
                makerHolds = made.Holds();
                makerError = made.Error();
            });
            makerReturned = maker->Finished();
        });
    KV_LogBuffer::GetInstance()->Clear();

    KV_FolderRemover remover;
    remover.RemoveUnused(parent.string(), IsGuid);
    remover.Wait();
    ASSERT_TRUE(maker);
    maker->Join();

    EXPECT_TRUE(deleting);
    EXPECT_TRUE(localFree) << "deleted while local/ was held exclusively";
    EXPECT_TRUE(makerReturned) << "the run making the folder waited for its deletion";
    EXPECT_FALSE(makerHolds);
    EXPECT_EQ(makerError, EBUSY);
    EXPECT_TRUE(Names(parent).empty());
    EXPECT_EQ(test_support::ReadText(work / "outside" / "keep.txt"), "keep");
    EXPECT_NE(Log().find("cannot be moved aside, deleted in place"), std::string::npos) << Log();
    EXPECT_NE(Log().find("Work folder not used, being deleted"), std::string::npos) << Log();
}

// Of the folders a run may leave, a later run removes those it names and no
// running process holds: never one held in use (by another process or by
// this one), nor a file, a link, another name or another user's folder.
TEST(KV_FolderRemoverTest, RemoveUnusedTakesOnlyOurFoldersThatNoProcessHolds)
{
    test_support::TempFolder work;
    const fs::path parent = work / "local";
    fs::create_directories(parent);
    fs::create_directories(work / "outside");
    test_support::WriteText(work / "outside" / "keep.txt", "keep");
    enum class Kind
    {
        EndedRun,
        HeldByAProcess,
        HeldHere,
        File,
        Link,
        OtherName,
        OtherUser
    };
    const struct
    {
        Kind kind;
        std::string name;
        bool removed;
    } cases[] = {
        {Kind::EndedRun, Guid(), true},   {Kind::HeldByAProcess, Guid(), false}, {Kind::HeldHere, Guid(), false},
        {Kind::File, Guid(), false},      {Kind::Link, Guid(), false},           {Kind::OtherName, "notes", false},
        {Kind::OtherUser, Guid(), false},
    };
    std::set<std::string> kept;
    std::unique_ptr<HoldingProcess> holder;
    KV_FolderLock heldHere;
    for (const auto& c : cases)
    {
        const fs::path path = parent / c.name;
        if (c.kind == Kind::File)
            test_support::WriteText(path, "file");
        else if (c.kind == Kind::Link)
            fs::create_directory_symlink(work / "outside", path);
        else
            MakeProjectFolder(path, work / "outside");
        if (c.kind == Kind::EndedRun)
        {
            // Held by a process that has ended since.
            HoldingProcess ended(path);
            ASSERT_TRUE(ended.Holding());
        }
        if (c.kind == Kind::HeldByAProcess)
        {
            holder = std::make_unique<HoldingProcess>(path);
            ASSERT_TRUE(holder->Holding());
        }
        if (c.kind == Kind::HeldHere)
        {
            heldHere = KV_FolderLock(path.string());
            ASSERT_TRUE(heldHere.Holds());
        }
        if (c.kind == Kind::OtherUser && ::lchown(path.c_str(), OtherUser(), OtherUser()) != 0)
        {
            fs::remove_all(path);
            continue;
        }
        if (!c.removed)
            kept.insert(c.name);
    }

    KV_FolderRemover remover;
    remover.RemoveUnused(parent.string(), IsGuid);
    remover.Wait();
    EXPECT_EQ(Names(parent), kept);
    EXPECT_EQ(test_support::ReadText(work / "outside" / "keep.txt"), "keep");

    holder->End();
    heldHere = KV_FolderLock();
    remover.RemoveUnused(parent.string(), IsGuid);
    remover.Wait();
    for (const auto& c : cases)
    {
        if (c.kind == Kind::HeldByAProcess || c.kind == Kind::HeldHere)
        {
            EXPECT_FALSE(fs::exists(parent / c.name)) << "no longer held";
        }
    }
}

// A file system mounted inside the folder is left whole, as "rm
// --one-file-system" leaves it; the rest of the folder goes.
TEST(KV_FolderRemoverTest, DeletionStaysOnTheFoldersDevice)
{
    test_support::TempFolder work;
    const fs::path parent = work / "local";
    MakeProjectFolder(parent / "project", work / "outside");
    test_support::TestMount mount = test_support::TestMount::Tmpfs(parent / "project" / "topic" / "mounted");
    if (!mount.Mounted())
        GTEST_SKIP() << test_support::mountingRefused;
    test_support::WriteText(parent / "project" / "topic" / "mounted" / "theirs.txt", "theirs");

    KV_FolderRemover remover;
    remover.Remove((parent / "project").string());
    remover.Wait();

    const std::set<std::string> aside = Names(parent);
    ASSERT_EQ(aside.size(), 1u);
    const fs::path moved = parent / *aside.begin();
    mount.MovedTo(moved / "topic" / "mounted");
    EXPECT_EQ(test_support::ReadText(moved / "topic" / "mounted" / "theirs.txt"), "theirs");
    EXPECT_EQ(Names(moved), std::set<std::string>({"topic"}));
    EXPECT_EQ(Names(moved / "topic"), std::set<std::string>({"mounted"}));
}

// The path of name in the folder open on descriptor, wherever it was moved.
fs::path Through(int folder, const std::string& name)
{
    return fs::path("/proc/self/fd") / std::to_string(folder) / name;
}

// A mount point of any kind in or at the work folder of an ended run is
// never entered nor emptied, on a kernel whose statx tells a mount's root and
// on one that cannot (before 5.8): a folder of the user's bind-mounted inside
// (on the same device), also one mounted while the walk runs, one away just
// while statx is asked, and one mounted right before the walk opens it; a
// work folder that is itself a mount point, which cannot be moved aside and
// is left (logged). The rest of the folder goes.
TEST(KV_FolderRemoverTest, SweepEntersNoMountPoint)
{
    enum class Mount
    {
        BindInside,
        BindDuringTheWalk,
        BindAwayWhileAsked,
        BindBeforeTheOpen,
        BindAtWorkFolder,
        TmpfsAtWorkFolder
    };
    const struct
    {
        Mount mount;
        const char* name;
    } cases[] = {
        {Mount::BindInside, "a folder of the user's bind-mounted inside"},
        {Mount::BindDuringTheWalk, "bind-mounted inside while the walk runs"},
        {Mount::BindAwayWhileAsked, "bind-mounted inside, away while statx is asked"},
        {Mount::BindBeforeTheOpen, "bind-mounted inside right before the walk opens it"},
        {Mount::BindAtWorkFolder, "the work folder a bind mount"},
        {Mount::TmpfsAtWorkFolder, "the work folder a tmpfs"},
    };
    for (const bool mountRootTold : {true, false})
        for (const auto& c : cases)
        {
            SCOPED_TRACE(std::string(c.name) + (mountRootTold ? "" : ", a kernel before 5.8"));
            test_support::TempFolder work;
            const fs::path local = work / "local";
            const std::string guid = Guid();
            const fs::path folder = local / guid;
            const fs::path theirs = work / "theirs";
            test_support::WriteText(theirs / "keep.txt", "keep");
            test_support::WriteText(folder / "topic" / "markup.bcf", "<Markup/>");
            fs::create_directories(folder / "topic" / "mounted");
            const bool inside = c.mount != Mount::BindAtWorkFolder && c.mount != Mount::TmpfsAtWorkFolder;
            const bool duringTheWalk = c.mount == Mount::BindDuringTheWalk || c.mount == Mount::BindBeforeTheOpen;
            std::unique_ptr<test_support::TestMount> mount;
            const auto bind = [&](const fs::path& at) {
                mount = std::make_unique<test_support::TestMount>(test_support::TestMount::Bind(theirs, at));
            };
            if (c.mount == Mount::TmpfsAtWorkFolder)
                mount = std::make_unique<test_support::TestMount>(test_support::TestMount::Tmpfs(folder));
            else if (!duringTheWalk)
                bind(inside ? folder / "topic" / "mounted" : folder);
            if (mount && !mount->Mounted())
                GTEST_SKIP() << test_support::mountingRefused;
            if (c.mount == Mount::TmpfsAtWorkFolder)
                test_support::WriteText(folder / "keep.txt", "keep");
            KV_LogBuffer::GetInstance()->Clear();
            // Deletions ask statx and open folders through these.
            const test_support::ScopedHook<KV_FolderRemover::Statx> statxSeam(
                &KV_FolderRemover::SetStatx,
                [&](int at, const char* name, int flags, unsigned mask, struct statx* about) {
                    const bool away = c.mount == Mount::BindAwayWhileAsked && std::string(name) == "mounted";
                    const bool unmounted = away && ::umount2(Through(at, name).c_str(), MNT_DETACH) == 0;
                    const int result = ::statx(at, name, flags, mask, about);
                    if (unmounted)
                        ::mount(theirs.c_str(), Through(at, name).c_str(), nullptr, MS_BIND, nullptr);
                    if (!mountRootTold)
                    {
                        about->stx_mask &= ~STATX_MNT_ID;
                        about->stx_attributes_mask &= ~static_cast<std::uint64_t>(STATX_ATTR_MOUNT_ROOT);
                        about->stx_attributes &= ~static_cast<std::uint64_t>(STATX_ATTR_MOUNT_ROOT);
                    }
                    return result;
                });
            const test_support::ScopedHook<KV_FolderRemover::BeforeOpen> openSeam(
                &KV_FolderRemover::SetBeforeOpen, [&](int at, const std::string& name) {
                    if (mount)
                        return;
                    if (c.mount == Mount::BindDuringTheWalk && name == "topic")
                        bind(Through(at, "topic/mounted"));
                    if (c.mount == Mount::BindBeforeTheOpen && name == "mounted")
                        bind(Through(at, "mounted"));
                });

            KV_FolderRemover remover;
            remover.RemoveUnused(local.string(), IsGuid);
            remover.Wait();

            const fs::path aside = OnlyAside(local);
            ASSERT_TRUE(mount && mount->Mounted()) << "mounted";
            if (inside && !aside.empty())
                mount->MovedTo(aside / "topic" / "mounted");
            const fs::path mounted = inside ? aside / "topic" / "mounted" : folder;
            EXPECT_EQ(test_support::ReadText(mounted / "keep.txt"), "keep");
            EXPECT_EQ(test_support::ReadText(theirs / "keep.txt"), "keep");
            if (inside)
            {
                ASSERT_FALSE(aside.empty()) << "moved aside";
                EXPECT_EQ(Names(aside / "topic"), std::set<std::string>({"mounted"}));
            }
            else
            {
                EXPECT_EQ(Names(local), std::set<std::string>({guid}));
                EXPECT_NE(Log().find("a mount point, left"), std::string::npos) << Log();
            }
        }
}

// A sweep goes only into a real folder of this user's: never through a link
// to a folder of the user's, nor into another user's folder; it says why.
TEST(KV_FolderRemoverTest, SweepsOnlyARealFolderOfOurOwn)
{
    enum class Parent
    {
        Link,
        OtherUsers
    };
    for (const Parent kind : {Parent::Link, Parent::OtherUsers})
    {
        SCOPED_TRACE(kind == Parent::Link ? "a link" : "another user's folder");
        test_support::TempFolder work;
        const fs::path target = work / "target";
        const std::string guid = Guid();
        const std::string aside = AsideName();
        test_support::WriteText(target / guid / "keep.txt", "keep");
        test_support::WriteText(target / aside / "keep.txt", "keep");
        fs::path parent = target;
        if (kind == Parent::Link)
        {
            parent = work / "local";
            fs::create_directory_symlink(target, parent);
        }
        else if (::chown(target.c_str(), OtherUser(), OtherUser()) != 0)
        {
            continue; // only root gives a folder away
        }
        KV_LogBuffer::GetInstance()->Clear();

        KV_FolderRemover remover;
        remover.RemoveLeftAside(parent.string());
        remover.RemoveUnused(parent.string(), IsGuid);
        remover.Wait();

        EXPECT_EQ(Names(target), std::set<std::string>({guid, aside}));
        EXPECT_EQ(test_support::ReadText(target / aside / "keep.txt"), "keep");
        EXPECT_NE(Log().find("not swept, no folder of ours"), std::string::npos) << Log();
    }
}

// A normal end waits for the queued deletions, however busy the pool, but no
// longer than its bound: what cannot be deleted in time stays aside for the
// next start, and the log says so.
TEST(KV_FolderRemoverTest, TheEndWaitsForDeletionsWithinItsBound)
{
    test_support::TempFolder work;
    const fs::path parent = work / "local";
    MakeProjectFolder(parent / "ended", work / "outside");
    MakeProjectFolder(parent / "late", work / "outside");
    BusyPool busy;
    KV_WorkPool::Use use(busy.Pool());
    {
        KV_FolderRemover remover;
        remover.Remove((parent / "ended").string());
    }
    EXPECT_EQ(Names(parent), std::set<std::string>({"late"}));

    KV_LogBuffer::GetInstance()->Clear();
    KV_FolderRemover remover;
    remover.Remove((parent / "late").string());
    remover.Finish(std::chrono::milliseconds(0));
    const fs::path aside = OnlyAside(parent);
    ASSERT_FALSE(aside.empty());
    EXPECT_TRUE(fs::exists(aside / "topic" / "markup.bcf"));
    EXPECT_NE(Log().find("left for a later run"), std::string::npos) << Log();
    EXPECT_EQ(test_support::ReadText(work / "outside" / "keep.txt"), "keep");
}

// A tree deeper than the folders the deletion keeps open at once goes whole,
// its links as links, and no descriptor stays open.
TEST(KV_FolderRemoverTest, DeletesADeepTreeWithoutKeepingItsFoldersOpen)
{
    test_support::TempFolder work;
    const fs::path outside = work / "outside";
    MakeProjectFolder(work / "deep", outside);
    fs::path level = work / "deep";
    for (int depth = 0; depth < 100; ++depth)
    {
        level /= "d";
        fs::create_directory(level);
        test_support::WriteText(level / "f.txt", "f");
        if (depth % 10 == 0)
            fs::create_directory_symlink(outside, level / "link");
        if (depth % 7 == 0)
            fs::create_directory(level / ("side" + std::to_string(depth)));
    }
    const std::size_t before = OpenDescriptors();

    KV_FolderRemover remover;
    remover.Remove((work / "deep").string());
    remover.Wait();

    EXPECT_EQ(Names(work.Path()), std::set<std::string>({"outside"}));
    EXPECT_EQ(test_support::ReadText(outside / "keep.txt"), "keep");
    EXPECT_EQ(OpenDescriptors(), before);
}

} // namespace test_KV_FolderRemover
