// The loaded archive changed by another program after the load: a save still
// writes the pictures that were loaded. A save that fails says which file
// and why, and keeps the edits for a save elsewhere.

#include "BcfArchiveTestSupport.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "KV_ArchiveFiles.h"
#include "KV_Issue.h"
#include "KV_PrivateCopy.h"
#include "Zip_UnzipInternal.h"
#include "Zip_UnzipTestSupport.h"
#include "support/BoundedWait.h"
#include "support/ExpectCode.h"
#include "support/FileSizeLimit.h"
#include "support/ScopedHook.h"
#include "support/TestFifo.h"
#include "support/TestPictures.h"

namespace test_BcfLoadedArchiveChanged {

using namespace bcf_archive_test;
using Korvalith_internal::KV_PrivateCopy;

namespace {

const std::string kStored = "0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d";
const std::string kDeflated = "2a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d";

// A topic with a snapshot, its markup and viewpoint.
void AddTopic(Entries& entries, const std::string& topic, const std::string& picture)
{
    const std::string viewPoint = "9" + topic.substr(1);
    entries[topic + "/markup.bcf"] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Markup><Topic Guid=\"" + topic
                                     + "\"><Title>Loaded</Title></Topic><Viewpoints Guid=\"" + viewPoint
                                     + "\"><Viewpoint>viewpoint.bcfv</Viewpoint><Snapshot>snapshot.png</Snapshot>"
                                       "</Viewpoints></Markup>";
    entries[topic + "/viewpoint.bcfv"] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<VisualizationInfo Guid=\""
                                         + viewPoint + "\"><Components/></VisualizationInfo>";
    entries[topic + "/snapshot.png"] = picture;
}

// The archive with one stored and one deflated picture.
bool WriteTwoPictures(const std::string& path, const std::string& stored, const std::string& deflated)
{
    Entries entries{{"bcf.version", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Version VersionId=\"2.1\"/>"}};
    AddTopic(entries, kStored, stored);
    AddTopic(entries, kDeflated, deflated);
    return WriteArchive(path, entries, [](const std::string& name) {
        return name == kStored + "/snapshot.png" ? ZIP_CM_STORE : ZIP_CM_DEFLATE;
    });
}

// Writes over the middle of each entry's stored bytes in place and puts the
// modification time back, as a copy keeping times over the same layout does.
void ChangeBytesKeepingSizeAndTime(const std::string& path, const std::vector<std::string>& names)
{
    struct stat before;
    ASSERT_EQ(0, ::stat(path.c_str(), &before));
    std::string content = xml_test::ReadText(path);
    for (const std::string& name : names)
    {
        const std::string raw = StoredEntry(path, name).raw;
        ASSERT_GT(raw.size(), 16u) << name;
        const std::size_t at = content.find(raw);
        ASSERT_NE(std::string::npos, at) << name;
        for (std::size_t i = raw.size() / 2; i < raw.size() / 2 + 8; ++i)
            content[at + i] = static_cast<char>(~content[at + i]);
    }
    const int descriptor = ::open(path.c_str(), O_WRONLY);
    ASSERT_GE(descriptor, 0);
    ASSERT_EQ(static_cast<ssize_t>(content.size()), ::pwrite(descriptor, content.data(), content.size(), 0));
    const struct timespec times[2] = {{0, UTIME_OMIT}, before.st_mtim};
    ASSERT_EQ(0, ::futimens(descriptor, times));
    ::close(descriptor);
    struct stat after;
    ASSERT_EQ(0, ::stat(path.c_str(), &after));
    ASSERT_EQ(before.st_size, after.st_size);
    ASSERT_EQ(before.st_mtim.tv_nsec, after.st_mtim.tv_nsec);
}

// Files this process holds open below the folder (a file without a name counts).
std::size_t OpenFilesBelow(const std::string& folder)
{
    std::size_t count = 0;
    for (fs::directory_iterator it("/proc/self/fd"), end; it != end; ++it)
    {
        boost::system::error_code error;
        const fs::path target = fs::read_symlink(it->path(), error);
        count += !error && target.string().compare(0, folder.size() + 1, folder + "/") == 0 ? 1 : 0;
    }
    return count;
}

// Holds each private copy of an archive as its bytes are about to be
// copied, until released or stopped; a change of the archive runs there
// first when given.
class HeldCopy
{
public:
    explicit HeldCopy(std::function<void()> change = {}, bool hold = true) : m_state(std::make_shared<State>())
    {
        m_state->change = std::move(change);
        m_state->holding = hold;
        const std::shared_ptr<State> state = m_state;
        KV_PrivateCopy::SetHold([state](const std::atomic<bool>& stop) {
            if (state->change)
                state->change();
            std::unique_lock<std::mutex> lock(state->mutex);
            ++state->started;
            // The stop is a flag without a wake-up: looked at every millisecond.
            while (state->holding && !stop)
                state->released.wait_for(lock, std::chrono::milliseconds(1));
            state->stopped = stop.load();
            ++state->ended;
        });
    }
    ~HeldCopy()
    {
        Release();
        KV_PrivateCopy::SetHold({});
    }
    void Release()
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        m_state->holding = false;
        m_state->released.notify_all();
    }
    // Copies held so far, and those that went on (stopped or let go).
    unsigned Started() const
    {
        return Read([](const State& state) { return state.started; });
    }
    unsigned Ended() const
    {
        return Read([](const State& state) { return state.ended; });
    }
    bool Stopped() const
    {
        return Read([](const State& state) { return state.stopped ? 1u : 0u; }) != 0;
    }

private:
    struct State
    {
        std::function<void()> change;
        std::mutex mutex;
        std::condition_variable released;
        bool holding = true;
        unsigned started = 0;
        unsigned ended = 0;
        bool stopped = false;
    };
    unsigned Read(const std::function<unsigned(const State&)>& field) const
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        return field(*m_state);
    }
    std::shared_ptr<State> m_state;
};

class BcfLoadedArchiveChangedTest : public KeptPicturesArchiveTest
{
protected:
    // Where the file system shares blocks, the copy is had before the load
    // goes on: nothing to hold.
    bool CopiesShareBlocks()
    {
        test_support::WriteText(Path("probe"), std::string(4096, 'p'));
        const int source = ::open(Path("probe").c_str(), O_RDONLY | O_CLOEXEC);
        std::string why;
        KV_PrivateCopy::Way way = KV_PrivateCopy::Way::Copied;
        const int copy = KV_PrivateCopy::Begin(source, 4096, work.Path(), why, way);
        ::close(copy);
        ::close(source);
        return way == KV_PrivateCopy::Way::Reflink;
    }

    // Loads the archive and edits both topics' titles.
    void LoadAndEdit()
    {
        ASSERT_TRUE(WriteTwoPictures(Path("in.bcf"), stored, deflated));
        Reopen();
        ASSERT_EQ(KV_ErrorCode::None, CodeOf([&] { project->Load(W(Path("in.bcf"))); }));
        ASSERT_EQ(2u, project->GetNumberOfIssues());
        ASSERT_EQ(2u, KV_ArchiveFiles::Shared().UnwrittenCount());
        for (unsigned i = 0; i < 2; ++i)
            project->GetIssueByIndex(i)->SetTitle(L"Edited");
    }

    // The saved archive holds the edits and the loaded pictures; other readers take it when asked.
    void ExpectSavedWhole(const std::string& name, bool otherReaders = true)
    {
        const Entries saved = ReadArchive(Path(name));
        ASSERT_EQ(1u, saved.count(kStored + "/snapshot.png"));
        ASSERT_EQ(1u, saved.count(kDeflated + "/snapshot.png"));
        EXPECT_EQ(stored, saved.at(kStored + "/snapshot.png"));
        EXPECT_EQ(deflated, saved.at(kDeflated + "/snapshot.png"));
        for (const std::string& topic : {kStored, kDeflated})
            EXPECT_NE(std::string::npos, saved.at(topic + "/markup.bcf").find("<Title>Edited</Title>")) << topic;
        if (otherReaders)
            zip_test::ExpectEveryReaderTakes(Path(name));
    }

    const std::string stored = Picture(8, 4);
    const std::string deflated = Picture(6, 5);
};

// Whatever happens to the loaded archive's file, the save writes the
// pictures as they were loaded, with the edits.
TEST_F(BcfLoadedArchiveChangedTest, ASaveWritesTheLoadedPicturesWhateverBecameOfTheFile)
{
    const std::string in = Path("in.bcf");
    const struct
    {
        const char* name;
        std::function<void()> change;
    } cases[] = {
        {"rewritten in place, same size and time",
         [&] {
             ChangeBytesKeepingSizeAndTime(in, {kStored + "/snapshot.png", kDeflated + "/snapshot.png"});
         }},
        {"rewritten with a new time",
         [&] {
             ASSERT_TRUE(WriteTwoPictures(Path("other.bcf"), Picture(5, 5), Picture(7, 3)));
             const std::string other = xml_test::ReadText(Path("other.bcf"));
             const int descriptor = ::open(in.c_str(), O_WRONLY | O_TRUNC);
             ASSERT_GE(descriptor, 0);
             ASSERT_EQ(static_cast<ssize_t>(other.size()), ::write(descriptor, other.data(), other.size()));
             const struct timespec times[2] = {{0, UTIME_OMIT}, {1, 0}};
             ASSERT_EQ(0, ::futimens(descriptor, times));
             ::close(descriptor);
         }},
        {"truncated", [&] { ASSERT_EQ(0, ::truncate(in.c_str(), 100)); }},
        {"deleted", [&] { fs::remove(in); }},
        {"renamed", [&] { fs::rename(in, Path("moved.bcf")); }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        LoadAndEdit();
        c.change();
        EXPECT_EQ(L"", test_support::TextOf([&] { project->Save(W(Path("out.bcf")), KV_BcfVersion_2_1); }));
        ExpectSavedWhole("out.bcf");
        // A picture read after the change is the loaded one too.
        const std::string picture = N(project->GetLocalStoragePath()) + "/" + kDeflated + "/snapshot.png";
        std::string why;
        EXPECT_TRUE(KV_ArchiveFiles::Shared().Materialise(picture, why)) << why;
        EXPECT_EQ(deflated, xml_test::ReadText(picture));
        // A second save, over the loaded archive's path this time.
        EXPECT_EQ(L"", test_support::TextOf([&] { project->Save(W(in), KV_BcfVersion_2_1); }));
        ExpectSavedWhole("in.bcf", false);
    }
}

// The copy is made while the load goes on: a change of the file meanwhile
// refuses the load, leaving nothing loaded; a file only deleted or renamed
// gives the loaded pictures as before.
TEST_F(BcfLoadedArchiveChangedTest, AChangeWhileTheCopyIsMadeRefusesTheLoadOrKeepsTheLoadedPictures)
{
    if (CopiesShareBlocks())
        GTEST_SKIP() << "the file system shares blocks: the copy is made before the load goes on";
    const std::string in = Path("in.bcf");
    const std::string picture = kStored + "/snapshot.png";
    const struct
    {
        const char* name;
        std::function<void()> change;
        bool refused;
        std::string reason; // what the report says after "Could not unzip the file"
    } cases[] = {
        // The copy then holds bytes that no longer match the checksum the load read.
        {"a picture rewritten in place, same size and time", [&] { ChangeBytesKeepingSizeAndTime(in, {picture}); },
         true, "entry \"" + picture + "\" of the loaded archive is damaged: its checksum does not match"},
        {"rewritten with a new time",
         [&] {
             const int descriptor = ::open(in.c_str(), O_WRONLY);
             ASSERT_GE(descriptor, 0);
             ASSERT_EQ(1, ::pwrite(descriptor, "x", 1, 0));
             const struct timespec times[2] = {{0, UTIME_OMIT}, {1, 0}};
             ASSERT_EQ(0, ::futimens(descriptor, times));
             ::close(descriptor);
         },
         true, "the archive \"" + in + "\" changed on disk while it was loaded"},
        {"truncated", [&] { ASSERT_EQ(0, ::truncate(in.c_str(), 100)); }, true,
         "the archive \"" + in + "\" changed on disk while it was loaded"},
        {"deleted", [&] { fs::remove(in); }, false, ""},
        {"renamed", [&] { fs::rename(in, Path("moved.bcf")); }, false, ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(WriteTwoPictures(in, stored, deflated));
        Reopen();
        const HeldCopy held(c.change, false);
        const KV_ErrorCode code = CodeOf([&] { project->Load(W(in)); });
        EXPECT_EQ(1u, held.Ended());
        if (c.refused)
        {
            EXPECT_EQ(KV_ErrorCode::FileRead, code);
            EXPECT_EQ(0u, project->GetNumberOfIssues());
            EXPECT_EQ(0u, KV_ArchiveFiles::Shared().UnwrittenCount());
            EXPECT_EQ(L"Could not unzip the file\n" + W(c.reason) + L"\n", project->GetParseReport());
            continue;
        }
        ASSERT_EQ(KV_ErrorCode::None, code);
        ASSERT_EQ(2u, project->GetNumberOfIssues());
        for (unsigned i = 0; i < 2; ++i)
            project->GetIssueByIndex(i)->SetTitle(L"Edited");
        EXPECT_EQ(L"", test_support::TextOf([&] { project->Save(W(Path("out.bcf")), KV_BcfVersion_2_1); }));
        ExpectSavedWhole("out.bcf", false);
    }
}

// A load refused while its copy is made stops the copy and waits for it:
// nothing of it runs on, and its file is gone, when the load returns.
TEST_F(BcfLoadedArchiveChangedTest, ALoadRefusedWhileTheCopyIsMadeStopsIt)
{
    if (CopiesShareBlocks())
        GTEST_SKIP() << "the file system shares blocks: the copy is made before the load goes on";
    Entries entries{{"bcf.version", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Version VersionId=\"9.0\"/>"}};
    AddTopic(entries, kStored, stored);
    ASSERT_TRUE(WriteArchive(Path("in.bcf"), entries));
    Reopen();
    const HeldCopy held;
    EXPECT_EQ(KV_ErrorCode::FileRead, CodeOf([&] { project->Load(W(Path("in.bcf"))); }));
    EXPECT_EQ(1u, held.Started());
    EXPECT_EQ(1u, held.Ended());
    EXPECT_TRUE(held.Stopped());
    EXPECT_EQ(0u, OpenFilesBelow(N(project->GetLocalStoragePath())));
}

// A save that starts while the copy is made waits for it, and reads the
// loaded entries from it: from then on the file the load opened is no matter.
TEST_F(BcfLoadedArchiveChangedTest, ASaveStartedWhileTheCopyIsMadeWaitsForIt)
{
    ASSERT_TRUE(WriteTwoPictures(Path("in.bcf"), stored, deflated));
    HeldCopy held;
    Zip_Unzip::Limits limits;
    limits.copyKept = true;
    std::vector<Zip_Unzip::MemoryEntry> memory;
    std::unique_ptr<Zip_Unzip::Unpacking> unpacking;
    std::wstring error;
    const auto place = [](const std::string& name) {
        return Zip_Unzip::IsPicture(name) ? Zip_Unzip::Placement::Keep : Zip_Unzip::Placement::Memory;
    };
    ASSERT_TRUE(Zip_Unzip::Read(W(Path("in.bcf")), W(Path("unpacked")), place, memory, error, unpacking, limits))
        << N(error);
    std::vector<Zip_Unzip::KeptEntry> kept;
    const auto archive = std::dynamic_pointer_cast<Zip_Unzip::KeptArchive>(unpacking->Kept(kept));
    ASSERT_NE(nullptr, archive);
    ASSERT_EQ(2u, kept.size());
    std::vector<Zip_Unzip::Part> parts;
    for (const Zip_Unzip::KeptEntry& entry : kept)
    {
        Zip_Unzip::Part part;
        part.name = entry.name;
        part.sourceKept = archive;
        part.sourceEntry = entry.name;
        parts.push_back(part);
    }
    const auto expectLoaded = [&](const std::string& name) {
        const Entries saved = ReadArchive(Path(name));
        EXPECT_EQ(stored, saved.at(kStored + "/snapshot.png"));
        EXPECT_EQ(deflated, saved.at(kDeflated + "/snapshot.png"));
    };
    // Either the save starts to wait for the copy, or it ends without waiting: the gate opens at the first.
    test_support::Gate waitingOrDone;
    std::atomic<bool> waiting{false};
    std::atomic<bool> done{false};
    const test_support::ScopedHook<zip_unzip::ReadHooks> hooks(&zip_unzip::SetReadHooks, {{}, [&] {
                                                                                              waiting = true;
                                                                                              waitingOrDone.Open();
                                                                                          }});
    bool written = false;
    std::wstring saveError;
    test_support::BoundedThread save([&] {
        written = Zip_Unzip::Write(W(Path("first.bcf")), parts, saveError);
        done = true;
        waitingOrDone.Open();
    });
    ASSERT_TRUE(waitingOrDone.Wait());
    // The copy is held until released below: a save that waits for it cannot have ended.
    EXPECT_TRUE(waiting);
    EXPECT_FALSE(done);
    EXPECT_EQ(0u, held.Ended());
    held.Release();
    save.Join();
    ASSERT_TRUE(written) << N(saveError);
    expectLoaded("first.bcf");
    ASSERT_EQ(0, ::truncate(Path("in.bcf").c_str(), 100));
    ASSERT_TRUE(Zip_Unzip::Write(W(Path("second.bcf")), parts, error)) << N(error);
    expectLoaded("second.bcf");
    EXPECT_TRUE(unpacking->Finish(error)) << N(error);
}

// The archive's name swapped for a FIFO after the load checked the path:
// the load opens it without blocking, sees it is no file, and says so.
TEST_F(BcfLoadedArchiveChangedTest, AFifoPutAtTheArchivesPathFailsTheLoadWithoutBlocking)
{
    const std::string in = Path("in.bcf");
    ASSERT_TRUE(WriteTwoPictures(in, stored, deflated));
    const test_support::TestFifo fifo(Path("fifo"));
    ASSERT_TRUE(fifo.Made());
    unsigned opened = 0;
    const test_support::ScopedHook<zip_unzip::ReadHooks> hooks(
        &zip_unzip::SetReadHooks, {[&](const std::string& path) {
                                       ++opened;
                                       fs::remove(path);
                                       // The same FIFO under the archive's name: releasing it lets a blocked open go.
                                       EXPECT_EQ(0, ::link(fifo.Path().c_str(), path.c_str())) << std::strerror(errno);
                                   },
                                   {}});
    Reopen();
    KV_ErrorCode code = KV_ErrorCode::None;
    EXPECT_TRUE(test_support::ReturnsWithoutBlocking(fifo, [&] { code = CodeOf([&] { project->Load(W(in)); }); }));
    EXPECT_EQ(1u, opened);
    EXPECT_EQ(KV_ErrorCode::FileRead, code);
    EXPECT_EQ(0u, project->GetNumberOfIssues());
    EXPECT_EQ(L"Could not unzip the file\nthe archive is not a readable file: it is not a regular file\n",
              project->GetParseReport());
}

// A target that cannot be written: the save says which file and why, and
// the edits and pictures are all there for a save elsewhere.
TEST_F(BcfLoadedArchiveChangedTest, ASaveThatCannotWriteNamesTheFileAndKeepsTheEdits)
{
    LoadAndEdit();
    fs::remove(Path("in.bcf"));
    const std::string target = Path("missing/out.bcf");
    const std::wstring text = test_support::TextOf([&] { project->Save(W(target), KV_BcfVersion_2_1); });
    EXPECT_NE(std::wstring::npos, text.find(W(target))) << N(text);
    EXPECT_NE(std::wstring::npos, text.find(L"No such file or directory")) << N(text);
    EXPECT_TRUE(project->GetIssueByIndex(0)->HasChanges());

    EXPECT_EQ(L"", test_support::TextOf([&] { project->Save(W(Path("elsewhere.bcf")), KV_BcfVersion_2_1); }));
    ExpectSavedWhole("elsewhere.bcf");
}

// The loaded archive's private copy lives with the project's work folder:
// one per load, gone with the project.
TEST_F(BcfLoadedArchiveChangedTest, TheArchiveCopyGoesWithTheProject)
{
    LoadAndEdit();
    const std::string storage = N(project->GetLocalStoragePath());
    EXPECT_EQ(1u, OpenFilesBelow(storage));
    ASSERT_EQ(KV_ErrorCode::None, CodeOf([&] { project->Load(W(Path("in.bcf"))); }));
    EXPECT_EQ(1u, OpenFilesBelow(storage));
    Reopen();
    EXPECT_EQ(0u, KV_ArchiveFiles::Shared().UnwrittenCount());
    EXPECT_EQ(0u, OpenFilesBelow(storage));
}

// No room for the copy: the pictures are unpacked instead, and a save still
// has them once the file is gone.
TEST_F(BcfLoadedArchiveChangedTest, WithoutRoomForTheCopyThePicturesAreUnpacked)
{
    ASSERT_TRUE(WriteTwoPictures(Path("in.bcf"), stored, deflated));
    const std::uintmax_t size = fs::file_size(Path("in.bcf"));
    ASSERT_GT(size, 4 * std::max(stored.size(), deflated.size()));
    {
        const test_support::FileSizeLimit limit(size / 2);
        ASSERT_EQ(KV_ErrorCode::None, CodeOf([&] { project->Load(W(Path("in.bcf"))); }));
    }
    ASSERT_EQ(2u, project->GetNumberOfIssues());
    EXPECT_EQ(0u, KV_ArchiveFiles::Shared().UnwrittenCount());
    for (unsigned i = 0; i < 2; ++i)
        project->GetIssueByIndex(i)->SetTitle(L"Edited");
    ASSERT_EQ(0, ::truncate(Path("in.bcf").c_str(), 100));
    EXPECT_EQ(L"", test_support::TextOf([&] { project->Save(W(Path("out.bcf")), KV_BcfVersion_2_1); }));
    ExpectSavedWhole("out.bcf");
}

} // namespace

} // namespace test_BcfLoadedArchiveChanged
