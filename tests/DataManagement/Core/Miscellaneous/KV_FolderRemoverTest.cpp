#include <gtest/gtest.h>

#include <future>
#include <set>
#include <string>

#include <boost/filesystem.hpp>

#include "Conversions.h"
#include "KV_FolderRemover.h"
#include "KV_LogBuffer.h"
#include "KV_WorkPool.h"
#include "StringConversions.h"
#include "TempFolder.h"
#include "TestFiles.h"

namespace test_KV_FolderRemover {

using namespace Korvalith_internal;
namespace fs = boost::filesystem;

namespace {

std::set<std::string> Names(const fs::path& folder)
{
    std::set<std::string> names;
    for (fs::directory_iterator entry(folder), end; entry != end; ++entry)
        names.insert(entry->path().filename().string());
    return names;
}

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
// a path) is deleted before Remove returns, and the log says why.
TEST(KV_FolderRemoverTest, AFolderThatCannotBeMovedIsDeletedInPlace)
{
    test_support::TempFolder work;
    // A parent long enough that its folder "p" fits a path and a name moved aside does not.
    fs::path parent(work.Path());
    while (parent.string().size() < 3850)
        parent /= std::string(200, 'd');
    parent /= std::string(4060 - parent.string().size() - 1, 'e');
    ASSERT_EQ(parent.string().size(), 4060u);
    MakeProjectFolder(parent / "p", work / "outside");
    KV_LogBuffer::GetInstance()->Clear();

    KV_FolderRemover remover;
    remover.Remove((parent / "p").string());

    EXPECT_TRUE(Names(parent).empty());
    EXPECT_EQ(test_support::ReadText(work / "outside" / "keep.txt"), "keep");
    EXPECT_NE(KV_LogBuffer::GetInstance()->ToStringProduction().find("cannot be moved aside, deleted in place"),
              std::string::npos)
        << KV_LogBuffer::GetInstance()->ToStringProduction();
}

} // namespace test_KV_FolderRemover
