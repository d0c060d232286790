// Crafted archives, generated small with the read caps made small: none may
// crash, hang or destroy an earlier output, and every archive saved from
// them validates.
#include "BcfArchiveTestSupport.h"

#include <string>
#include <vector>

#include "ControllerXMLTree.h"
#include "KV_Issue.h"
#include "support/TestPictures.h"

namespace test_BcfHostileArchive {

namespace {

using namespace bcf_archive_test;

// Every crafted markup is given this one topic GUID, so each case that loads yields a single
// issue, which the loop below relies on when it reads issue 0.
const std::string kTopic = "0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d";
// A minimal version file declaring 2.1. The case over the size cap appends a long XML comment to
// this to push the part past the byte limit without changing what it declares.
const std::string kVersion21 =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Version VersionId=\"2.1\"><DetailedVersion>2.1</DetailedVersion></Version>";
// A viewpoint file with an empty component list: small enough to pass both read caps, so only the
// markup's references decide the outcome.
const std::string kVisinfo =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<VisualizationInfo><Components/></VisualizationInfo>";

// The GUID of the n-th viewpoint entry.
std::string ViewPointGuid(unsigned n)
{
    // Adding n to 100000000000 gives a 12-digit number for any small n, so the suffix is
    // zero-padded without formatting. For example, n = 7 gives "100000000007", and the GUID ends
    // "-100000000007".
    const std::string digits = std::to_string(100000000000u + n);
    return "5b6c7d8e-9f0a-4b1c-8d2e-" + digits.substr(digits.size() - 12);
}

// An empty snapshot name leaves out the Snapshot element entirely rather than writing an empty
// one.
std::string ViewPointEntry(unsigned n, const std::string& file, const std::string& snapshot)
{
    return "<Viewpoints Guid=\"" + ViewPointGuid(n) + "\"><Viewpoint>" + file + "</Viewpoint>" +
           (snapshot.empty() ? "" : "<Snapshot>" + snapshot + "</Snapshot>") + "</Viewpoints>";
}

// The topic GUID is always kTopic. The first argument is raw XML placed inside the Topic after
// CreationAuthor, and the second is placed after the Topic, where viewpoint entries go.
std::string Markup(const std::string& topic, const std::string& rest)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Markup><Topic Guid=\"" + kTopic +
           "\"><Title>T</Title><CreationDate>2020-01-02T03:04:05Z</CreationDate>"
           "<CreationAuthor>a@example.com</CreationAuthor>" +
           topic + "</Topic>" + rest + "</Markup>";
}

// Builds padding that adds elements rather than bytes. For example, 500 copies of "<Labels/>"
// exceed the 400-element cap while staying far below the 16 KiB byte cap.
std::string Repeated(const std::string& text, unsigned times)
{
    std::string all;
    for (unsigned i = 0; i < times; ++i)
        all += text;
    return all;
}

// Counts archive entries whose name ends with the given suffix. The length check comes first so
// that the compare offset cannot wrap around on names shorter than the suffix.
std::size_t CountEndingIn(const Entries& entries, const std::string& end)
{
    std::size_t count = 0;
    for (const auto& entry : entries)
        if (entry.first.size() >= end.size() && entry.first.compare(entry.first.size() - end.size(), end.size(), end) == 0)
            ++count;
    return count;
}

// Tightens the process-wide read limits for each test and restores them afterwards, so the small
// caps never reach other tests.
class BcfHostileArchiveTest : public ArchiveTest
{
protected:
    void SetUp() override
    {
        ArchiveTest::SetUp();
        // The current limits are saved before they are changed, so TearDown can put back exactly
        // what was in force.
        defaults = ControllerXMLTree::GetReadLimits();
        ControllerXMLTree::ReadLimits small;
        // With 16 * 1024 = 16384 bytes, a 20000-character description or comment is certain to go
        // over the cap.
        small.maxPartBytes = 16 * 1024;
        small.maxPartElements = 400;
        ControllerXMLTree::SetReadLimits(small);
    }
    void TearDown() override
    {
        // Restored before the base teardown, so the limits are reset even though the base class
        // tears down the project afterwards.
        ControllerXMLTree::SetReadLimits(defaults);
        ArchiveTest::TearDown();
    }

    ControllerXMLTree::ReadLimits defaults;
};

TEST_F(BcfHostileArchiveTest, CraftedArchivesAreRefusedOrReadWithinBounds)
{
    const std::vector<unsigned char> png = test_pictures::SmallPng();
    // The PNG bytes are copied into a string so they can be stored as an archive entry's content.
    const std::string picture(png.begin(), png.end());
    // The trailing slash makes the zip entry a directory that bears the markup's name.
    const std::string markupDir = kTopic + "/markup.bcf/";
    const std::string oneViewPoint = ViewPointEntry(0, "viewpoint.bcfv", "snapshot.png");
    // Holds inf, nan, -inf and 1e999, which overflows a double, in the camera, a line and a
    // clipping plane. Loading must report these values and still keep the viewpoint and its
    // snapshot.
    const std::string camera =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<VisualizationInfo><Components/><PerspectiveCamera>"
        "<CameraViewPoint><X>inf</X><Y>0</Y><Z>0</Z></CameraViewPoint>"
        "<CameraDirection><X>1</X><Y>nan</Y><Z>0</Z></CameraDirection>"
        "<CameraUpVector><X>0</X><Y>0</Y><Z>1</Z></CameraUpVector><FieldOfView>1e999</FieldOfView>"
        "</PerspectiveCamera><Lines><Line><StartPoint><X>0</X><Y>0</Y><Z>-inf</Z></StartPoint>"
        "<EndPoint><X>1</X><Y>1</Y><Z>1</Z></EndPoint></Line></Lines><ClippingPlanes><ClippingPlane>"
        "<Location><X>0</X><Y>0</Y><Z>0</Z></Location><Direction><X>nan</X><Y>0</Y><Z>1</Z></Direction>"
        "</ClippingPlane></ClippingPlanes></VisualizationInfo>";

    // The expected outcome of one archive. The report text only has to appear somewhere in the
    // read report, and the file counts are checked only for topics that did not fail.
    struct Case
    {
        const char* label;
        Entries entries;
        KV_ErrorCode loadCode;
        bool topicFailed;
        std::wstring report; // part of the read report
        std::size_t viewPointFiles; // in the saved archive
        std::size_t pictures;       // snapshot files in the saved archive
    };
    // Only a version file over the cap refuses the whole load. Every other damage is confined to
    // the topic, which either carries an active error or keeps a reduced set of files.
    const std::vector<Case> cases = {
        {"a markup that is a folder",
         {{"bcf.version", kVersion21}, {markupDir, ""}},
         KV_ErrorCode::None,
         true,
         L"is not a regular file",
         0,
         0},
        {"a viewpoint file that is a folder",
         {{"bcf.version", kVersion21},
          {kTopic + "/markup.bcf", Markup("", oneViewPoint)},
          {kTopic + "/viewpoint.bcfv/", ""}},
         KV_ErrorCode::None,
         true,
         L"is not a regular file",
         0,
         0},
        {"a snapshot that is a folder",
         {{"bcf.version", kVersion21},
          {kTopic + "/markup.bcf", Markup("", oneViewPoint)},
          {kTopic + "/viewpoint.bcfv", kVisinfo},
          {kTopic + "/snapshot.png/", ""}},
         KV_ErrorCode::None,
         false,
         L"parsing failed",
         1,
         0},
        {"a markup over the size cap",
         {{"bcf.version", kVersion21},
          {kTopic + "/markup.bcf", Markup("<Description>" + std::string(20000, 'x') + "</Description>", "")}},
         KV_ErrorCode::None,
         true,
         L"bytes, more than",
         0,
         0},
        {"a markup over the element cap",
         {{"bcf.version", kVersion21}, {kTopic + "/markup.bcf", Markup(Repeated("<Labels/>", 500), "")}},
         KV_ErrorCode::None,
         true,
         L"elements a part may hold",
         0,
         0},
        {"a version file over the size cap",
         {{"bcf.version", kVersion21 + "<!--" + std::string(20000, 'x') + "-->"},
          {kTopic + "/markup.bcf", Markup("", "")}},
         KV_ErrorCode::FileRead,
         false,
         L"bytes, more than",
         0,
         0},
        {"one viewpoint file named by many entries",
         {{"bcf.version", kVersion21},
          {kTopic + "/markup.bcf", Markup("",
                                          [] {
                                              // Fifty viewpoint entries with distinct GUIDs that
                                              // all name the same viewpoint file and snapshot. The
                                              // saved archive keeps just one of each.
                                              std::string entries;
                                              for (unsigned n = 0; n < 50; ++n)
                                                  entries += ViewPointEntry(n, "viewpoint.bcfv", "snapshot.png");
                                              return entries;
                                          }())},
          {kTopic + "/viewpoint.bcfv", kVisinfo},
          {kTopic + "/snapshot.png", picture}},
         KV_ErrorCode::None,
         false,
         L"belongs to an earlier viewpoint",
         1,
         1},
        {"viewpoints sharing one snapshot",
         {{"bcf.version", kVersion21},
          {kTopic + "/markup.bcf",
           Markup("", ViewPointEntry(0, "a.bcfv", "snapshot.png") + ViewPointEntry(1, "b.bcfv", "snapshot.png"))},
          {kTopic + "/a.bcfv", kVisinfo},
          {kTopic + "/b.bcfv", kVisinfo},
          {kTopic + "/snapshot.png", picture}},
         KV_ErrorCode::None,
         false,
         L"belongs to an earlier viewpoint",
         2,
         1},
        {"numbers that are not finite",
         {{"bcf.version", kVersion21},
          {kTopic + "/markup.bcf", Markup("", oneViewPoint)},
          {kTopic + "/viewpoint.bcfv", camera},
          {kTopic + "/snapshot.png", picture}},
         KV_ErrorCode::None,
         false,
         L"not finite",
         1,
         1},
    };

    // Written before any case runs, so a save that fails can be checked for leaving this file
    // unchanged.
    xml_test::WriteText(Path("out.bcf"), "an earlier output");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        // Each case starts from a fresh load of its own entries, so no issue carries over from an
        // earlier case.
        ASSERT_EQ(c.loadCode, Load(c.entries));
        const std::wstring report = project->GetParseReport();
        EXPECT_TRUE(xml_test::Contains(report, c.report)) << N(report);
        // A refused load must leave no issue behind. There is nothing to save in that case, so the
        // save checks are skipped.
        if (c.loadCode != KV_ErrorCode::None)
        {
            EXPECT_EQ(0u, project->GetNumberOfIssues());
            continue;
        }
        ASSERT_EQ(1u, project->GetNumberOfIssues());
        // The topic's active error flag must agree with the case: damage to the markup or
        // viewpoint file fails the topic, while damage to the snapshot or to numbers does not.
        EXPECT_EQ(c.topicFailed, project->GetIssueByIndex(0)->HasActiveError());
        // A save either gives a valid archive or leaves the earlier one as it was.
        const std::string before = xml_test::ReadText(Path("out.bcf"));
        // A save may throw only for a failed topic. When it does, the earlier out.bcf must still
        // be byte-for-byte what it was before.
        if (CodeOf([&] { project->Save(W(Path("out.bcf")), KV_BcfVersion_2_1); }) != KV_ErrorCode::None)
        {
            EXPECT_TRUE(c.topicFailed);
            EXPECT_EQ(before, xml_test::ReadText(Path("out.bcf")));
            continue;
        }
        const Entries saved = ReadArchive(Path("out.bcf"));
        ExpectValid21(saved);
        // A failed topic's archive only has to validate, because how many of its files survive is
        // not fixed.
        if (c.topicFailed)
            continue;
        EXPECT_EQ(c.viewPointFiles, CountEndingIn(saved, ".bcfv"));
        // A snapshot may be saved as PNG or JPEG, so both extensions count toward the expected
        // number of pictures.
        EXPECT_EQ(c.pictures, CountEndingIn(saved, ".png") + CountEndingIn(saved, ".jpg"));
    }
}

} // namespace

} // namespace test_BcfHostileArchive
