// Pictures a load leaves in its archive: written to the unpack folder only
// when something reads them, copied into a saved archive as they are stored.

#include "BcfArchiveTestSupport.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <thread>

#include "KV_ArchiveFiles.h"
#include "KV_Issue.h"
#include "KV_SnapShot.h"
#include "KV_ViewPoint.h"
#include "support/TestPictures.h"
#include "Zip_UnzipTestSupport.h"

namespace test_BcfKeptPictures {

using namespace bcf_archive_test;

namespace {

const std::string kTopic = "0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d";
const std::string kViewPoint = "1a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d";

// The archive with its pictures compressed by that method.
bool WriteArchiveWith(const std::string& path, const Entries& entries, zip_int32_t pictureMethod)
{
    return WriteArchive(path, entries, [pictureMethod](const std::string& name) {
        const bool picture = name.size() > 4 && name.compare(name.size() - 4, 4, ".png") == 0;
        return picture ? pictureMethod : ZIP_CM_DEFLATE;
    });
}

Entries OneTopic(const std::string& folder, const std::string& picture)
{
    return {{"bcf.version", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Version VersionId=\"2.1\"/>"},
            {folder + "/markup.bcf",
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Markup><Topic Guid=\"" + kTopic
                 + "\"><Title>Kept</Title></Topic><Viewpoints Guid=\"" + kViewPoint
                 + "\"><Viewpoint>viewpoint.bcfv</Viewpoint><Snapshot>snapshot.png</Snapshot></Viewpoints></Markup>"},
            {folder + "/viewpoint.bcfv", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<VisualizationInfo Guid=\""
                                             + kViewPoint + "\"><Components/></VisualizationInfo>"},
            {folder + "/snapshot.png", picture}};
}

class BcfKeptPicturesTest : public KeptPicturesArchiveTest
{
protected:
    void LoadWith(const Entries& entries, zip_int32_t method)
    {
        ASSERT_TRUE(WriteArchiveWith(Path("in.bcf"), entries, method));
        Reopen();
        ASSERT_EQ(KV_ErrorCode::None, CodeOf([&] { project->Load(W(Path("in.bcf"))); }));
        ASSERT_EQ(1u, project->GetNumberOfIssues());
    }
    fs::path PictureFile() const { return fs::path(N(project->GetLocalStoragePath())) / kTopic / "snapshot.png"; }
};

// The picture is written only when asked for, with the archive's bytes;
// stored or deflated, in a folder renamed to lower case or not.
TEST_F(BcfKeptPicturesTest, APictureIsWrittenWhenFirstAskedForWithTheArchivedBytes)
{
    const struct
    {
        const char* name;
        zip_int32_t method;
        std::string folder;
    } cases[] = {{"stored", ZIP_CM_STORE, kTopic},
                 {"deflated", ZIP_CM_DEFLATE, kTopic},
                 {"upper-case folder", ZIP_CM_STORE, "0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D"}};
    const std::string picture = Picture(8, 4);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        LoadWith(OneTopic(c.folder, picture), c.method);
        EXPECT_FALSE(fs::exists(PictureFile()));
        ASSERT_TRUE(SnapShot()->IsFileBased());
        // Its size and presence are known without writing it.
        EXPECT_EQ(picture.size(), SnapShot()->GetImageSize());
        EXPECT_TRUE(SnapShot()->IsImageCached());
        EXPECT_FALSE(fs::exists(PictureFile()));

        EXPECT_EQ(picture, Image());
        EXPECT_EQ(picture, xml_test::ReadText(PictureFile().string()));
    }
}

// A save copies every picture it did not change as the archive stores it
// (asked for before or not), and writes a changed one anew; nothing is
// written into the unpack folder for it.
TEST_F(BcfKeptPicturesTest, ASaveCopiesUnchangedPicturesAsStoredAndWritesChangedOnes)
{
    const std::string original = Picture(8, 4);
    const std::string set = Picture(6, 3);
    const std::string entry = kTopic + "/snapshot.png";
    const struct
    {
        const char* name;
        zip_int32_t method;
        bool askedFirst;
    } cases[] = {{"stored, never asked", ZIP_CM_STORE, false},
                 {"deflated, never asked", ZIP_CM_DEFLATE, false},
                 {"deflated, asked before", ZIP_CM_DEFLATE, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        LoadWith(OneTopic(kTopic, original), c.method);
        if (c.askedFirst)
        {
            EXPECT_EQ(original, Image());
        }
        const Entries saved = Save(KV_BcfVersion_2_1, "kept.bcf");
        EXPECT_EQ(original, saved.at(entry));
        const Stored loaded = StoredEntry(Path("in.bcf"), entry);
        EXPECT_FALSE(loaded.raw.empty());
        EXPECT_TRUE(loaded == StoredEntry(Path("kept.bcf"), entry));
        EXPECT_EQ(c.askedFirst, fs::exists(PictureFile()));
        ExpectValid21(saved);

        SnapShot()->SetImage(reinterpret_cast<const unsigned char*>(set.data()), static_cast<unsigned>(set.size()));
        EXPECT_EQ(set, Save(KV_BcfVersion_2_1, "set.bcf").at(entry));
        EXPECT_FALSE(StoredEntry(Path("set.bcf"), entry) == loaded);
    }
}

// An archive whose directories disagree on where its entries lie, or whose
// picture no longer matches its checksum, is refused at the load whether its
// pictures stay in it or are unpacked: nothing is loaded that a save could
// not write. The report names the damaged picture.
TEST_F(BcfKeptPicturesTest, AnArchiveWithADamagedPictureIsRefusedAtTheLoadKeptOrUnpacked)
{
    ASSERT_TRUE(WriteArchiveWith(Path("clean.bcf"), OneTopic(kTopic, Picture(40, 30)), ZIP_CM_DEFLATE));
    const std::string clean = xml_test::ReadText(Path("clean.bcf"));
    const std::string picture = kTopic + "/snapshot.png";
    std::size_t directoryAt = 0;
    std::size_t endAt = 0;
    // The picture's checksum, in its central and local headers: its head still reads, its whole no longer checks.
    std::vector<std::size_t> pictureCrcs;
    for (const zip_test::CentralHeader& header : zip_test::CentralHeaders(clean, directoryAt, endAt))
        if (clean.compare(header.at + 46, picture.size(), picture) == 0)
            pictureCrcs = {header.at + 16, header.localOffset + 14};
    ASSERT_EQ(2u, pictureCrcs.size());

    const struct
    {
        const char* name;
        std::function<void(std::string&)> edit;
        std::vector<std::string> reported;
    } cases[] = {{"a second directory swaps two entries' places",
                  zip_test::AppendSwappedDirectory,
                  {"the archive has central directories that disagree"}},
                 {"the picture's checksum does not match its bytes",
                  [&](std::string& bytes) {
                      for (std::size_t at : pictureCrcs)
                          bytes[at] ^= 0x21;
                  },
                  {"entry \"" + picture + "\"", "is damaged"}}};
    const struct
    {
        const char* name;
        std::uint64_t keepFrom;
    } sizes[] = {{"pictures kept", 0}, {"pictures unpacked", KV_ArchiveFiles::kKeepFrom}};
    for (const auto& size : sizes)
    {
        KV_ArchiveFiles::Shared().SetKeepFrom(size.keepFrom);
        for (const auto& c : cases)
        {
            SCOPED_TRACE(std::string(size.name) + ", " + c.name);
            std::string bytes = clean;
            c.edit(bytes);
            xml_test::WriteText(Path("in.bcf"), bytes);
            Reopen();
            EXPECT_EQ(KV_ErrorCode::FileRead, CodeOf([&] { project->Load(W(Path("in.bcf"))); }));
            EXPECT_EQ(0u, project->GetNumberOfIssues());
            EXPECT_EQ(0u, KV_ArchiveFiles::Shared().UnwrittenCount());
            const std::string report = N(project->GetParseReport());
            for (const std::string& part : c.reported)
                EXPECT_NE(std::string::npos, report.find(part)) << report;
        }
    }
}

} // namespace

} // namespace test_BcfKeptPictures
