// How a load reads an archive's central directory beside libzip: a save
// copies kept pictures from where libzip found them, and names read as
// libzip reads them (Unicode Path fields) load and save.
#include "BcfArchiveTestSupport.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "Zip_UnzipTestSupport.h"

namespace test_BcfArchiveDirectory {

namespace {

using namespace bcf_archive_test;
using zip_test::Archive;
using zip_test::Crc;
using zip_test::Directory;
using zip_test::EndRecord;
using zip_test::LocalBytes;
using zip_test::LocalHeaders;
using zip_test::Member;
using zip_test::UnicodePath;
using zip_test::Zip64EndRecord;
using zip_test::Zip64Locator;

const std::string kTopic = "0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d";
const std::string kViewPoint = "1a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d";

// Sets the last four bytes so that the whole has that CRC-32.
void ForgeCrc(std::string& bytes, std::uint32_t wanted)
{
    std::uint32_t table[256];
    for (std::uint32_t n = 0; n < 256; ++n)
    {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) != 0 ? 0xedb88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    // Each step's table entry shows in the top byte of the register it leaves:
    // going back from the wanted register gives the four entries to pick.
    std::uint32_t reg = ~wanted;
    unsigned char picks[4];
    for (int i = 3; i >= 0; --i)
    {
        unsigned j = 0;
        while ((table[j] >> 24) != (reg >> 24))
            ++j;
        picks[i] = static_cast<unsigned char>(j);
        reg = (reg ^ table[j]) << 8;
    }
    std::uint32_t state = ~Crc(bytes.substr(0, bytes.size() - 4));
    for (int i = 0; i < 4; ++i)
    {
        bytes[bytes.size() - 4 + i] = static_cast<char>((state ^ picks[i]) & 0xff);
        state = (state >> 8) ^ table[picks[i]];
    }
}

// How the real end record is one that an older reading of ours could not read.
enum class Unread
{
    Zip64RecordBeforeDirectory,
    WrappedCount // more than 65,535 entries, counted modulo 65,536
};

// An archive of the members whose real end record leads to them; its comment
// holds a second end record, with disk fields that libzip refuses, leading to
// the same directory but for the picture, which lies at a hidden local header
// with other bytes of the same size and checksum.
std::string DecoyArchive(std::vector<Member> members, const std::string& picture, const std::string& hidden, Unread how)
{
    if (how == Unread::WrappedCount)
        members.insert(members.end(), 65536, Member{"pad/", "", ""});
    else // room for libzip's reading: the tail it reads must begin after the Zip64 record
        members.insert(members.begin(), Member{"padding.bin", std::string(70000, 'p'), ""});
    std::vector<std::uint64_t> offsets;
    std::string bytes = LocalHeaders(members, offsets);
    std::vector<std::uint64_t> decoyOffsets = offsets;
    for (std::size_t i = 0; i < members.size(); ++i)
        if (members[i].name == picture)
        {
            decoyOffsets[i] = bytes.size();
            bytes += LocalBytes({picture, hidden, ""});
        }
    const std::string directory = Directory(members, offsets);
    const std::string decoy = Directory(members, decoyOffsets);
    if (how == Unread::Zip64RecordBeforeDirectory)
    {
        const std::uint64_t recordAt = bytes.size();
        bytes += Zip64EndRecord(members.size(), directory.size(), recordAt + 56);
        const std::uint64_t directoryAt = bytes.size();
        bytes += directory;
        const std::uint64_t decoyAt = bytes.size();
        bytes += decoy + Zip64Locator(recordAt);
        return bytes
               + EndRecord(members.size(), directory.size(), directoryAt,
                           EndRecord(members.size(), decoy.size(), decoyAt, "", 1));
    }
    const std::uint64_t directoryAt = bytes.size();
    bytes += directory;
    const std::uint64_t decoyAt = bytes.size();
    bytes += decoy;
    const std::uint64_t decoyRecordAt = bytes.size();
    bytes += Zip64EndRecord(members.size(), decoy.size(), decoyAt);
    return bytes
           + EndRecord(members.size() % 65536, directory.size(), directoryAt,
                       Zip64Locator(decoyRecordAt, 1) + EndRecord(0xffff, 0xffffffff, 0xffffffff, ""));
}

// ------------------------------------------------------------ the project

// A topic whose viewpoint's snapshot is the entry stored as that name, read as snapshot.
std::vector<Member> OneTopic(const Member& picture, const std::string& snapshot)
{
    return {{"bcf.version", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Version VersionId=\"2.1\"/>", ""},
            {kTopic + "/markup.bcf",
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Markup><Topic Guid=\"" + kTopic
                 + "\"><Title>Directory</Title></Topic><Viewpoints Guid=\"" + kViewPoint
                 + "\"><Viewpoint>viewpoint.bcfv</Viewpoint><Snapshot>" + snapshot
                 + "</Snapshot></Viewpoints></Markup>",
             ""},
            {kTopic + "/viewpoint.bcfv",
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<VisualizationInfo Guid=\"" + kViewPoint
                 + "\"><Components/></VisualizationInfo>",
             ""},
            picture};
}

class BcfArchiveDirectoryTest : public KeptPicturesArchiveTest
{
protected:
    KV_ErrorCode LoadBytes(const std::string& bytes, const std::string& name = "in.bcf")
    {
        xml_test::WriteText(Path(name), bytes);
        Reopen();
        return CodeOf([&] { project->Load(W(Path(name))); });
    }
};

// Where libzip takes an end record that our own reading cannot read, and the
// comment holds a decoy that only our reading would take, a save writes the
// picture the load showed, not the decoy's.
TEST_F(BcfArchiveDirectoryTest, ASaveWritesThePicturesTheLoadReadWhateverEndRecordTheCommentHolds)
{
    const std::string picture = Picture(12, 6);
    std::string hidden = picture;
    hidden[hidden.size() / 2] ^= 0x5a;
    ForgeCrc(hidden, Crc(picture));
    ASSERT_EQ(Crc(picture), Crc(hidden));
    ASSERT_NE(picture, hidden);
    const std::string entry = kTopic + "/snapshot.png";
    const std::vector<Member> members = OneTopic({entry, picture, ""}, "snapshot.png");

    const struct
    {
        const char* name;
        Unread how;
    } cases[] = {{"a Zip64 record before the directory", Unread::Zip64RecordBeforeDirectory},
                 {"an entry count wrapped past 65,535", Unread::WrappedCount}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(KV_ErrorCode::None, LoadBytes(DecoyArchive(members, entry, hidden, c.how)));
        ASSERT_EQ(1u, project->GetNumberOfIssues());
        EXPECT_EQ(picture, Image());
        const Entries saved = Save(KV_BcfVersion_2_1);
        ASSERT_EQ(1u, saved.count(entry));
        EXPECT_EQ(picture, saved.at(entry));
        ExpectValid21(saved);
    }
}

// An entry libzip names from a Unicode Path field (over an ASCII name, or one
// in code page 437) loads, is found under that name, is saved and loads again.
TEST_F(BcfArchiveDirectoryTest, NamesFromUnicodePathFieldsLoadAndSave)
{
    const std::string picture = Picture(8, 4);
    const std::string name = "Notiz_Gr\xc3\xbcn.png";
    for (const std::string stored : {"Notiz_Gruen.png", "Notiz_Gr\x81n.png"})
    {
        SCOPED_TRACE(stored);
        const Member member{kTopic + "/" + stored, picture, UnicodePath(kTopic + "/" + stored, kTopic + "/" + name)};
        const KV_ErrorCode loaded = LoadBytes(Archive(OneTopic(member, name)));
        EXPECT_EQ(KV_ErrorCode::None, loaded) << N(project->GetParseReport());
        if (loaded != KV_ErrorCode::None)
            continue;
        ASSERT_EQ(1u, project->GetNumberOfIssues());
        EXPECT_EQ(picture, Image());

        // The save names snapshots itself.
        const Entries saved = Save(KV_BcfVersion_2_1);
        ASSERT_EQ(1u, saved.count(kTopic + "/snapshot.png"));
        EXPECT_EQ(picture, saved.at(kTopic + "/snapshot.png"));
        ASSERT_EQ(KV_ErrorCode::None, CodeOf([&] {
                      Reopen();
                      project->Load(W(Path("out.bcf")));
                  }));
        ASSERT_EQ(1u, project->GetNumberOfIssues());
        EXPECT_EQ(picture, Image());
    }
}

// A message naming an entry whose stored name is not UTF-8 shows it, each
// byte that is not read as U+FFFD.
TEST_F(BcfArchiveDirectoryTest, AMessageShowsANameThatIsNotUtf8)
{
    const std::string stored = kTopic + "/Notiz_Gr\x81n.png";
    std::string bytes = Archive(OneTopic({stored, Picture(8, 4), ""}, "Notiz_Gr\xc3\xbcn.png"));
    // The picture's local header gives another method: the load's check of it fails.
    std::size_t header = std::string::npos;
    for (std::size_t at = 0; (at = bytes.find("PK\x03\x04", at)) != std::string::npos; at += 4)
        if (bytes.compare(at + 30, stored.size(), stored) == 0)
            header = at;
    ASSERT_NE(std::string::npos, header);
    bytes[header + 8] = 8;
    EXPECT_EQ(KV_ErrorCode::FileRead, LoadBytes(bytes));
    const std::string report = N(project->GetParseReport());
    EXPECT_NE(std::string::npos, report.find("\"" + kTopic + "/Notiz_Gr\xef\xbf\xbdn.png\"")) << report;
}

} // namespace

} // namespace test_BcfArchiveDirectory
