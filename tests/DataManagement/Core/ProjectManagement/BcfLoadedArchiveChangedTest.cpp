// The loaded archive changed by another program after the load: a save still
// writes the pictures that were loaded. A save that fails says which file
// and why, and keeps the edits for a save elsewhere.

#include "BcfArchiveTestSupport.h"

#include <algorithm>
#include <csignal>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "KV_ArchiveFiles.h"
#include "KV_Issue.h"
#include "Zip_UnzipTestSupport.h"
#include "support/ExpectCode.h"
#include "support/TestPictures.h"

namespace test_BcfLoadedArchiveChanged {

using namespace bcf_archive_test;

namespace {

const std::string kStored = "0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d";
const std::string kDeflated = "2a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d";

std::string Picture(int width, int height)
{
    const std::vector<unsigned char> bytes = test_pictures::SmallPng(width, height);
    return std::string(bytes.begin(), bytes.end());
}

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

class BcfLoadedArchiveChangedTest : public KeptPicturesArchiveTest
{
protected:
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

// Files may grow to that many bytes while it lives, as when the disk is nearly full.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_before);
        m_signal = std::signal(SIGXFSZ, SIG_IGN);
        const struct rlimit limit = {bytes, m_before.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_before);
        std::signal(SIGXFSZ, m_signal);
    }

private:
    struct rlimit m_before
    {
    };
    void (*m_signal)(int) = SIG_DFL;
};

// No room for the copy: the pictures are unpacked instead, and a save still
// has them once the file is gone.
TEST_F(BcfLoadedArchiveChangedTest, WithoutRoomForTheCopyThePicturesAreUnpacked)
{
    ASSERT_TRUE(WriteTwoPictures(Path("in.bcf"), stored, deflated));
    const std::uintmax_t size = fs::file_size(Path("in.bcf"));
    ASSERT_GT(size, 4 * std::max(stored.size(), deflated.size()));
    {
        const FileSizeLimit limit(size / 2);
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
