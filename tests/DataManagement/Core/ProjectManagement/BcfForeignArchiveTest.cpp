// Archives as other tools write them: made from the reference archives or
// written here, loaded, saved again and read back.
#include "BcfArchiveTestSupport.h"

#include <functional>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "KV_Comment.h"
#include "KV_Component.h"
#include "KV_Issue.h"
#include "KV_SnapShot.h"
#include "KV_ViewPoint.h"
#include "support/TestPictures.h"

namespace test_BcfForeignArchive {

namespace {

using namespace bcf_archive_test;

// Topic GUID used as the folder name of every hand-written archive and as the Guid of the topic
// that Markup builds.
const std::string kTopic = "0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d";
// Viewpoint GUID shared by the markup's Viewpoints element and by any comment that points at that
// viewpoint, so the two references match.
const std::string kViewPoint = "5b6c7d8e-9f0a-4b1c-8d2e-3f4a5b6c7d8e";
// Content of a bcf.version entry declaring 2.1; the cases with no version file simply leave it
// out.
const std::string kVersion21 =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Version VersionId=\"2.1\"><DetailedVersion>2.1</DetailedVersion></Version>";

// A 2.1 markup; topic holds what goes inside "Topic" after its title, rest what follows it.
std::string Markup(const std::string& title, const std::string& topic = "", const std::string& rest = "")
{
    // An empty title leaves out the Title element entirely, not just its text; the untitled-topic
    // case depends on this.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Markup><Topic Guid=\"" + kTopic +
           "\" TopicType=\"Issue\" TopicStatus=\"Open\">" + (title.empty() ? "" : "<Title>" + title + "</Title>") +
           "<CreationDate>2020-01-02T03:04:05+00:00</CreationDate><CreationAuthor>a@example.com</CreationAuthor>" +
           topic + "</Topic>" + rest + "</Markup>";
}

// Name of the first entry, in the map's sorted name order, whose name ends with the given text; an
// empty string when none does.
std::string EntryEndingIn(const Entries& entries, const std::string& end)
{
    // An entry shorter than the suffix is skipped before compare, which would otherwise read past
    // the name's start.
    for (const auto& entry : entries)
        if (entry.first.size() >= end.size() && entry.first.compare(entry.first.size() - end.size(), end.size(), end) == 0)
            return entry.first;
    // Callers that index the map with this result and find no match get a new empty entry under
    // the empty name instead of an error.
    return std::string();
}

// No extra setup: each test uses ArchiveTest's fresh file project and working folder.
class BcfForeignArchiveTest : public ArchiveTest
{
};

// Selected and coloured components keep their visibility and the rest of the
// model keeps its own, through 2.1 and 2.0.
TEST_F(BcfForeignArchiveTest, SelectedAndColouredExceptionsKeepTheDefaultVisibility)
{
    // IfcGuid of the one wall that the reference viewpoints list; it is used as written, never
    // decoded.
    const std::string wall = "1E8YkwPMfB$h99jtn_uAjI";
    // Selection element naming the wall; in the cases it goes before the Visibility element.
    const std::string selected = "<Selection><Component IfcGuid=\"" + wall + "\"/></Selection>";
    // Coloring element naming the wall; in the cases it goes after the Visibility element.
    const std::string coloured = "<Coloring><Color Color=\"FF00FF00\"><Component IfcGuid=\"" + wall +
                                 "\"/></Color></Coloring>";
    // Builds a Visibility element with the given default; when exception is true the wall is its
    // only exception, so it is shown opposite to the default.
    auto visibility = [&](bool defaultVisible, bool exception) {
        return std::string("<Visibility DefaultVisibility=\"") + (defaultVisible ? "true" : "false") + "\">" +
               (exception ? "<Exceptions><Component IfcGuid=\"" + wall + "\"/></Exceptions>" : "") + "</Visibility>";
    };
    // One reference viewpoint whose Visibility element is replaced by the given components, with
    // the default and the wall state expected after loading.
    struct Case
    {
        const char* label;
        const char* archive;
        std::string components; // what the "Visibility" element becomes
        bool defaultVisible;
        bool wallVisible;
    };
    // Expected wall state is the default flipped when the wall is an exception: false plus an
    // exception gives visible, true plus an exception gives hidden, and the last case (true with
    // no exception) keeps the selected wall visible.
    const std::vector<Case> cases = {
        {"single visible wall, selected", "Visualization/Single visible wall/case.bcf",
         selected + visibility(false, true), false, true},
        {"single visible wall, coloured", "Visualization/Single visible wall/case.bcf",
         visibility(false, true) + coloured, false, true},
        {"single invisible wall, selected", "Visualization/single invisible wall/case.bcf",
         selected + visibility(true, true), true, false},
        {"single invisible wall, coloured", "Visualization/single invisible wall/case.bcf",
         visibility(true, true) + coloured, true, false},
        {"a selection alone", "Visualization/single invisible wall/case.bcf", selected + visibility(true, false), true,
         true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        // The reference archive's entries are copied into memory, so editing them never touches
        // the shared file.
        Entries entries = ReadArchive(ReferenceArchive(c.archive));
        const std::string file = EntryEndingIn(entries, ".bcfv");
        std::string& text = entries[file];
        // from and to mark the first Visibility element in the first .bcfv entry; the assert stops
        // the case if either tag is missing.
        const std::string::size_type from = text.find("<Visibility");
        const std::string::size_type to = text.find("</Visibility>");
        ASSERT_TRUE(from != std::string::npos && to != std::string::npos);
        // The length counts from the opening tag through the closing tag, e.g. from 10 and to 50
        // replace 50 + 13 - 10 = 53 characters, so the whole element is swapped for the case's
        // components.
        text.replace(from, to + std::string("</Visibility>").size() - from, c.components);

        // Looks the wall up in the first viewpoint of the only topic and gives its visible flag;
        // it is called after each load because each load makes a new active project.
        auto wallVisible = [&]() {
            EXPECT_EQ(1u, project->GetNumberOfIssues());
            KV_ViewPoint* viewPoint = project->GetIssueByIndex(0)->GetViewPointByIndex(0);
            unsigned long position = 0;
            EXPECT_TRUE(viewPoint->FindComponentIndex(W(wall), position));
            return viewPoint->GetInternalComponent(position)->visible;
        };
        // Load writes the edited entries as in.bcf in the working folder and reopens the project
        // before reading.
        ASSERT_EQ(KV_ErrorCode::None, Load(entries));
        EXPECT_EQ(c.wallVisible, wallVisible());

        // Saved as 2.1 and checked against the schema, then the written default is checked as text
        // before loading the save again.
        const Entries saved = Save(KV_BcfVersion_2_1);
        ExpectValid21(saved);
        const std::string written = saved.at(EntryEndingIn(saved, ".bcfv"));
        EXPECT_NE(std::string::npos, written.find(std::string("DefaultVisibility=\"") +
                                                  (c.defaultVisible ? "true" : "false") + "\""))
            << written;
        // A different archive name keeps the saved file apart from in.bcf, which Load would
        // otherwise overwrite.
        ASSERT_EQ(KV_ErrorCode::None, Load(saved, "saved21.bcf"));
        EXPECT_EQ(c.wallVisible, wallVisible());

        // The source is loaded again because loading the 2.1 save replaced the project; the 2.0
        // round trip must start from the same state.
        ASSERT_EQ(KV_ErrorCode::None, Load(entries));
        // Saved as 2.0 under out.bcfzip, read back, and that save is loaded as a third archive.
        ASSERT_EQ(KV_ErrorCode::None, Load(Save(KV_BcfVersion_2_0, "out.bcfzip"), "saved20.bcf"));
        EXPECT_EQ(c.wallVisible, wallVisible());
    }
}

// A 2.0 viewpoint that hides walls and lists a coloured opening visible keeps both.
TEST_F(BcfForeignArchiveTest, OlderFormKeepsAColouredOpeningListedVisible)
{
    // 2.0 viewpoint form with a Visible attribute on each component, with no default or exception
    // list; the opening also has a colour.
    const std::string visinfo =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<VisualizationInfo><Components>"
        "<Component IfcGuid=\"0wall00000000000000001\" Visible=\"false\"/>"
        "<Component IfcGuid=\"0opening00000000000001\" Visible=\"true\" Color=\"FF0000\"/>"
        "</Components></VisualizationInfo>";
    // The viewpoint entry is named relative to the topic folder, where the visinfo entry lies.
    const std::string markup = Markup("Opening", "", "<Viewpoints Guid=\"" + kViewPoint +
                                                         "\"><Viewpoint>viewpoint.bcfv</Viewpoint></Viewpoints>");
    const Entries entries = {{kTopic + "/markup.bcf", markup}, {kTopic + "/viewpoint.bcfv", visinfo}};
    // Each loop starts from the source archive, so neither version's round trip sees the other's
    // save.
    for (KV_BcfVersion version : {KV_BcfVersion_2_0, KV_BcfVersion_2_1})
    {
        SCOPED_TRACE(version);
        ASSERT_EQ(KV_ErrorCode::None, Load(entries));
        // The source is loaded, saved in this version as out.bcf, and the save is loaded again as
        // again.bcf before anything is checked.
        ASSERT_EQ(KV_ErrorCode::None, Load(Save(version), "again.bcf"));
        KV_ViewPoint* viewPoint = project->GetIssueByIndex(0)->GetViewPointByIndex(0);
        // Exactly the two listed components must come back; neither may be dropped or turned into
        // a default.
        ASSERT_EQ(2u, viewPoint->GetNumberOfComponents());
        unsigned long position = 0;
        ASSERT_TRUE(viewPoint->FindComponentIndex(L"0wall00000000000000001", position));
        EXPECT_FALSE(viewPoint->GetInternalComponent(position)->visible);
        ASSERT_TRUE(viewPoint->FindComponentIndex(L"0opening00000000000001", position));
        EXPECT_TRUE(viewPoint->GetInternalComponent(position)->visible);
    }
}

// Archives that hold no topic this system can read are refused whole; one
// with a version file and no topic is an empty BCF.
TEST_F(BcfForeignArchiveTest, ArchivesWithoutReadableTopicsAreRefused)
{
    // Version file declaring 3.0; the report must quote it in double quotes.
    const std::string version30 =
        "<?xml version=\"1.0\"?>\n<Version VersionId=\"3.0\"><DetailedVersion>3.0</DetailedVersion></Version>";
    // The archive's entries with the expected load code, topic count, texts the parse report must
    // hold and one text it must lack.
    struct Case
    {
        const char* label;
        Entries entries;
        KV_ErrorCode code;
        unsigned issues;
        std::vector<std::wstring> reportHolds;
        std::wstring reportLacks;
    };
    // A topic folder nested inside one top folder is not found; the report names that folder in
    // double quotes.
    const std::vector<Case> cases = {
        {"a version the system does not read",
         {{"bcf.version", version30}, {kTopic + "/markup.bcf", Markup("T")}},
         KV_ErrorCode::FileRead,
         0,
         {L"\"3.0\""},
         L"XML Parsing"},
        {"everything inside one folder",
         {{"name.bcf/bcf.version", kVersion21},
          {"name.bcf/" + kTopic + "/markup.bcf", Markup("T")},
          {"__MACOSX/._name.bcf", "x"}},
         KV_ErrorCode::FileRead,
         0,
         {L"No topic was found", L"\"name.bcf\""},
         L""},
        {"only entries of an archiver",
         {{".DS_Store", "x"}, {"__MACOSX/._x", "x"}},
         KV_ErrorCode::FileRead,
         0,
         {L"No topic was found"},
         L"inside the folder"},
        {"a version file and no topic", {{"bcf.version", kVersion21}}, KV_ErrorCode::None, 0, {}, L"No topic"},
        {"a topic and no version file",
         {{kTopic + "/markup.bcf", Markup("T")}},
         KV_ErrorCode::None,
         1,
         {},
         L"No topic"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        // Load reopens the project first, so the topic count below belongs to this case only.
        EXPECT_EQ(c.code, Load(c.entries));
        EXPECT_EQ(c.issues, project->GetNumberOfIssues());
        const std::wstring report = project->GetParseReport();
        for (const std::wstring& part : c.reportHolds)
            EXPECT_TRUE(xml_test::Contains(report, part)) << N(report);
        // An empty reportLacks means the case checks nothing the report must lack.
        if (!c.reportLacks.empty())
        {
            EXPECT_FALSE(xml_test::Contains(report, c.reportLacks)) << N(report);
        }
        if (c.code != KV_ErrorCode::None)
        {
            // A refused archive leaves the project's local storage folder empty, with no partly
            // unpacked topic.
            EXPECT_TRUE(fs::is_empty(N(project->GetLocalStoragePath())));
        }
    }
}

// Files the markup names inside the archive travel into the output at the
// same place; a reference whose file is missing or outside is not named.
TEST_F(BcfForeignArchiveTest, InternalFilesTravelAndMissingOnesAreNotNamed)
{
    // One reference archive, the entries removed from it before loading, and what the 2.1 save
    // must carry, must not name and must report.
    struct Case
    {
        const char* label;
        const char* archive;
        std::vector<std::string> dropped;      // entries taken out of the source
        std::vector<std::string> carried;      // entries the output holds byte for byte
        std::vector<std::string> notNamed;     // texts the output markup lacks
        std::wstring message;                  // part of the save's message
    };
    const std::vector<Case> cases = {
        {"a document at the archive's top", "Markup/PDFFile/PDFFile.bcf", {}, {"Requirements.pdf"}, {}, L""},
        {"an internal snippet", "Markup/InternalBIMSnippet/InternalBIMSnippet.bcf", {},
         {"857dd755-c5a8-4474-903f-f865e510f627/JsonElement.json"}, {}, L""},
        {"a model file of the header and a snippet", "Markup/MaximumInformation/MaximumInformation.bcf", {},
         {"IfcPile_01.ifc", "7ddc3ef0-0ab7-43f1-918a-45e38b42369c/JsonElement.json"}, {}, L""},
        {"a missing document", "Markup/PDFFile/PDFFile.bcf", {"Requirements.pdf"}, {}, {"Requirements.pdf"},
         L"is missing"},
        {"a missing snippet", "Markup/InternalBIMSnippet/InternalBIMSnippet.bcf",
         {"857dd755-c5a8-4474-903f-f865e510f627/JsonElement.json"}, {}, {"JsonElement.json", "BimSnippet"},
         L"is missing"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        // The reference entries are copied so each case can drop its own entries without affecting
        // the other cases.
        Entries source = ReadArchive(ReferenceArchive(c.archive));
        for (const std::string& name : c.dropped)
            source.erase(name);
        ASSERT_EQ(KV_ErrorCode::None, Load(source));
        const Entries saved = Save(KV_BcfVersion_2_1);
        ExpectValid21(saved);
        for (const std::string& name : c.carried)
        {
            ASSERT_EQ(1u, saved.count(name)) << name;
            // A carried file must come out under the same entry name, byte for byte the file that
            // was loaded.
            EXPECT_EQ(source.at(name), saved.at(name)) << name;
        }
        // All markup.bcf texts of the save are joined, so a name left in any topic fails the
        // check.
        std::string markups;
        for (const auto& entry : saved)
            if (EntryEndingIn({entry}, "markup.bcf") == entry.first)
                markups += entry.second;
        for (const std::string& text : c.notNamed)
            EXPECT_EQ(std::string::npos, markups.find(text)) << text;
        EXPECT_TRUE(xml_test::Contains(project->GetParseMessage(), c.message)) << N(project->GetParseMessage());
    }
}

// A viewpoint's bitmap keeps its placement and its picture through 2.0 and
// 2.1, wherever the reference is taken from; one without a picture is
// reported and left out, as are bitmaps beyond the one kept.
TEST_F(BcfForeignArchiveTest, BitmapsTravelWithTheirPictures)
{
    // Topic folder of the 2.0 reference Bitmap archive.
    const std::string topic = "3f6ac03e-de8e-4c5e-b3f0-c7bf5f87fe51";
    // Picture entry of that archive, kept whole so its bytes can be compared with the save.
    const std::string picture = topic + "/bitmaps-d1514fd3-290b-4830-b1fa-5bb780ce9e94-0.png";
    // The 2.0 reference is read once and copied for each case.
    const Entries official = ReadArchive(ReferenceArchive("Visualization/Bitmap/Bitmap.bcfzip", "2.0"));
    ASSERT_EQ(1u, official.count(picture));
    const std::string visinfo = topic + "/viewpoint.bcfv";
    struct Case
    {
        const char* label;
        std::function<void(Entries&)> edit;
        bool kept;
        std::wstring line; // part of the read report
    };
    // An edit of the source archive, whether the bitmap must survive, and a line the read report
    // must contain.
    const std::vector<Case> cases = {
        {"the official case, taken from the archive's top", [](Entries&) {}, true, L""},
        {"a reference in the topic folder",
         [&](Entries& entries) { Edit(entries, visinfo, "<Reference>" + topic + "/", "<Reference>"); }, true, L""},
        {"a second bitmap",
         [&](Entries& entries) {
             const std::string& text = entries[visinfo];
             // Copies the whole Bitmaps element: 10 is the length of "</Bitmaps>", so the closing
             // tag is included.
             const std::string bitmap =
                 text.substr(text.find("<Bitmaps>"), text.find("</Bitmaps>") + 10 - text.find("<Bitmaps>"));
             // The copy is added as a second Bitmaps element at the end; only one is kept and the
             // report counts the other.
             Edit(entries, visinfo, "</VisualizationInfo>", bitmap + "</VisualizationInfo>");
         },
         true, L"1 more bitmaps left out"},
        {"a picture the archive lacks", [&](Entries& entries) { entries.erase(picture); }, false,
         L"bitmap '" + W(picture) + L"' dropped, no such file in the archive."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        // Each case edits a fresh copy of the official entries.
        Entries source = official;
        c.edit(source);
        ASSERT_EQ(KV_ErrorCode::None, Load(source));
        EXPECT_TRUE(xml_test::Contains(project->GetParseReport(), c.line)) << N(project->GetParseReport());
        KV_ViewPoint* viewPoint = project->GetIssueByIndex(0)->GetViewPointByIndex(0);
        // The viewpoint holds a bitmap only when its picture was found; without it the save must
        // write no bitmap element.
        ASSERT_EQ(c.kept, viewPoint->HasBitmap());
        for (KV_BcfVersion version : {KV_BcfVersion_2_0, KV_BcfVersion_2_1})
        {
            SCOPED_TRACE(version);
            const Entries saved = Save(version, "out.bcfzip");
            // 2.0 saves are checked against the relaxed 2.0 schema set, 2.1 saves against the 2.1
            // set.
            ExpectValid(saved, version == KV_BcfVersion_2_1 ? "2.1" : "relaxed-2.0");
            pugi::xml_document document;
            ASSERT_TRUE(document.load_string(saved.at(visinfo).c_str()));
            // 2.1 writes the element as Bitmap and 2.0 as Bitmaps; an empty node means no bitmap
            // was written.
            const pugi::xml_node bitmap =
                document.child("VisualizationInfo").child(version == KV_BcfVersion_2_1 ? "Bitmap" : "Bitmaps");
            ASSERT_EQ(c.kept, !bitmap.empty()) << saved.at(visinfo);
            if (!c.kept)
                continue;
            // The format, height, normal, up and location must come through in both versions with
            // their double values unchanged.
            EXPECT_STREQ("PNG", bitmap.child_value("Bitmap"));
            EXPECT_DOUBLE_EQ(1666.1814563907683, bitmap.child("Height").text().as_double());
            EXPECT_DOUBLE_EQ(-0.9999999999999999, bitmap.child("Normal").child("X").text().as_double());
            EXPECT_DOUBLE_EQ(1.0, bitmap.child("Up").child("Z").text().as_double());
            EXPECT_DOUBLE_EQ(10.064999999983305, bitmap.child("Location").child("X").text().as_double());
            // The reference names the picture in the topic folder, byte for byte the one read.
            const std::string written = topic + "/" + bitmap.child_value("Reference");
            // Whatever Reference text was written, the picture must exist in the topic folder
            // under that name.
            ASSERT_EQ(1u, saved.count(written)) << written;
            EXPECT_EQ(official.at(picture), saved.at(written));
        }
    }
}

// A document reference that leaves the archive is never followed nor named.
TEST_F(BcfForeignArchiveTest, ReferencesLeavingTheArchiveAreNotFollowed)
{
    // Markup text for the inside of Topic: a document reference that climbs two folders up from
    // the topic folder, out of the archive.
    const std::string topic = "<DocumentReference><ReferencedDocument>../../secret.pdf</ReferencedDocument>"
                              "<Description>outside</Description></DocumentReference>";
    // A real file in the working folder next to in.bcf, so following the reference out of the
    // archive would find something to carry.
    xml_test::WriteText(work.Path() + "/secret.pdf", "not to be carried");
    ASSERT_EQ(KV_ErrorCode::None, Load({{"bcf.version", kVersion21}, {kTopic + "/markup.bcf", Markup("T", topic)}}));
    const Entries saved = Save(KV_BcfVersion_2_1);
    ExpectValid21(saved);
    // The reference is dropped from the markup, and no saved entry name contains the file name.
    EXPECT_EQ(std::string::npos, saved.at(kTopic + "/markup.bcf").find("secret.pdf"));
    for (const auto& entry : saved)
        EXPECT_EQ(std::string::npos, entry.first.find("secret"));
}

// A picture is written under the extension of its content; where only a PNG
// name is allowed it is converted.
TEST_F(BcfForeignArchiveTest, SnapshotNamesFollowThePictureContent)
{
    // One 16 by 8 bitmap with 24 bits per pixel is encoded as JPEG and as BMP; the bitmap is freed
    // once both byte strings exist.
    FIBITMAP* bitmap = FreeImage_Allocate(16, 8, 24);
    const std::vector<unsigned char> jpeg = test_pictures::Encode(bitmap, FIF_JPEG);
    const std::vector<unsigned char> bmp = test_pictures::Encode(bitmap, FIF_BMP);
    FreeImage_Unload(bitmap);
    // The same BMP claiming 20000 x 20000 pixels in its header: never decoded.
    std::vector<unsigned char> hugeBmp = bmp;
    // Writes 20000 as four little-endian bytes at offsets 18 and 22: 20000 is 0x4E20, so the bytes
    // are 0x20, 0x4E, 0, 0.
    for (size_t field : {18u, 22u})
        for (size_t i = 0; i < 4; ++i)
            hugeBmp[field + i] = static_cast<unsigned char>(20000u >> (8 * i));
    const std::string visinfo =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<VisualizationInfo><Components/></VisualizationInfo>";
    // The snapshot is always stored as snapshot.png, whatever its content, so the save must choose
    // the name.
    const std::string viewPoints = "<Viewpoints Guid=\"" + kViewPoint +
                                   "\"><Viewpoint>viewpoint.bcfv</Viewpoint><Snapshot>snapshot.png</Snapshot>"
                                   "</Viewpoints>";
    // The comment GUID is the viewpoint GUID with its last character swapped for f, so it is
    // distinct; the comment points at the viewpoint.
    const std::string markup = Markup("Picture", "",
                                      "<Comment Guid=\"" + kViewPoint.substr(0, 35) + "f\"><Date>2020-01-02T03:04:05Z"
                                      "</Date><Author>a@example.com</Author><Comment>c</Comment><Viewpoint Guid=\"" +
                                          kViewPoint + "\"/></Comment>" + viewPoints);
    // Picture bytes, the version to save in, the entry name expected in the topic folder and the
    // first bytes that entry must start with.
    struct Case
    {
        const char* label;
        std::vector<unsigned char> picture;
        KV_BcfVersion version;
        std::string written;   // entry of the topic folder; empty: none
        std::string signature; // first bytes of its content
    };
    const std::string png = "\x89PNG";
    // JPEG keeps its extension in 2.1 and 2.0 but becomes PNG in 1.1; BMP is always converted; the
    // oversized BMP writes no snapshot.
    const std::vector<Case> cases = {
        {"a JPEG in 2.1", jpeg, KV_BcfVersion_2_1, "snapshot.jpg", "\xFF\xD8\xFF"},
        {"a JPEG in 2.0", jpeg, KV_BcfVersion_2_0, "snapshot.jpg", "\xFF\xD8\xFF"},
        {"a JPEG in 1.1", jpeg, KV_BcfVersion_1_1, "snapshot.png", png},
        {"a BMP in 2.1", bmp, KV_BcfVersion_2_1, "snapshot.png", png},
        {"a BMP above the pixel budget", hugeBmp, KV_BcfVersion_2_1, "", ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        // Guards against an encoder that produced nothing, which would make the case test an empty
        // file.
        ASSERT_FALSE(c.picture.empty());
        ASSERT_EQ(KV_ErrorCode::None,
                  Load({{"bcf.version", kVersion21},
                        {kTopic + "/markup.bcf", markup},
                        {kTopic + "/viewpoint.bcfv", visinfo},
                        {kTopic + "/snapshot.png", std::string(c.picture.begin(), c.picture.end())}}));
        const Entries saved = Save(c.version, "out.bcfzip");
        // No snapshot expected: no saved entry name may contain /snapshot. in any form.
        if (c.written.empty())
        {
            for (const auto& entry : saved)
                EXPECT_EQ(std::string::npos, entry.first.find("/snapshot.")) << entry.first;
            continue;
        }
        const std::string name = kTopic + "/" + c.written;
        ASSERT_EQ(1u, saved.count(name));
        // Position 0 means the entry starts with the signature, i.e. its content matches the
        // chosen extension.
        EXPECT_EQ(0u, saved.at(name).find(c.signature));
        // Only 2.0 and later markups are checked for naming the written file; 1.1 saves skip this
        // check.
        if (c.version >= KV_BcfVersion_2_0)
        {
            EXPECT_NE(std::string::npos, saved.at(kTopic + "/markup.bcf").find(">" + c.written + "<"));
        }
        // After a rename the old PNG name must not also remain in the save.
        if (c.written != "snapshot.png")
        {
            EXPECT_EQ(0u, saved.count(kTopic + "/snapshot.png"));
        }
    }
}

// Faults of single topics are reported and the rest of the topic is read.
TEST_F(BcfForeignArchiveTest, TopicFaultsAreReportedAndTheRestIsRead)
{
    // A comment whose viewpoint reference is not a GUID; Markup puts it after the topic.
    const std::string comment = "<Comment Guid=\"9f8e7d6c-5b4a-4321-8fed-cba987654321\"><Date>2019-05-06T07:08:09Z</Date>"
                                "<Author>b@example.com</Author><Comment>text</Comment>"
                                "<Viewpoint Guid=\"not-a-guid\"/></Comment>";
    // A malformed viewpoint GUID drops the reference only.
    ASSERT_EQ(KV_ErrorCode::None, Load({{"bcf.version", kVersion21}, {kTopic + "/markup.bcf", Markup("Kept")}}));
    // The status label of a topic without the faulty comment serves as the baseline the faulty
    // topic must match.
    const std::wstring status = project->GetIssueStatusLabelByIndex(project->GetIssueByIndex(0)->GetStatus());
    ASSERT_EQ(KV_ErrorCode::None,
              Load({{"bcf.version", kVersion21}, {kTopic + "/markup.bcf", Markup("Kept", "", comment)}}));
    KV_Issue* issue = project->GetIssueByIndex(0);
    EXPECT_FALSE(issue->HasActiveError());
    EXPECT_EQ(L"Kept", issue->GetTitle());
    EXPECT_EQ(status, project->GetIssueStatusLabelByIndex(issue->GetStatus()));
    ASSERT_EQ(1u, issue->GetNumberOfComments());
    EXPECT_FALSE(issue->GetCommentByIndex(0)->HasViewPoint());
    // Only the first 19 characters, date and time to the second, are compared, so the check holds
    // however the stored offset is written.
    EXPECT_EQ(L"2019-05-06T07:08:09Z", issue->GetCommentByIndex(0)->GetISOCreatedOn().substr(0, 19) + L"Z");
    EXPECT_TRUE(xml_test::Contains(project->GetParseReport(), L"not-a-guid")) << N(project->GetParseReport());

    // A topic without a title is named in the report and loads.
    ASSERT_EQ(KV_ErrorCode::None, Load({{"bcf.version", kVersion21}, {kTopic + "/markup.bcf", Markup("")}}));
    // The untitled topic still loads as one issue; the report names its GUID followed by a quote.
    EXPECT_EQ(1u, project->GetNumberOfIssues());
    EXPECT_TRUE(xml_test::Contains(project->GetParseReport(), W(kTopic) + L"' has no title"))
        << N(project->GetParseReport());
}

// A topic that was never modified is written without a modification.
TEST_F(BcfForeignArchiveTest, TopicWithoutModificationIsWrittenWithoutOne)
{
    // Markup gives no ModifiedDate or ModifiedAuthor, so neither may appear in either save.
    ASSERT_EQ(KV_ErrorCode::None, Load({{"bcf.version", kVersion21}, {kTopic + "/markup.bcf", Markup("Untouched")}}));
    for (KV_BcfVersion version : {KV_BcfVersion_2_0, KV_BcfVersion_2_1})
    {
        const Entries saved = Save(version);
        const std::string& markup = saved.at(kTopic + "/markup.bcf");
        EXPECT_EQ(std::string::npos, markup.find("ModifiedDate")) << markup;
        EXPECT_EQ(std::string::npos, markup.find("ModifiedAuthor")) << markup;
        if (version == KV_BcfVersion_2_1)
            ExpectValid21(saved);
    }
    // A topic that carries both modification fields must keep them.
    ASSERT_EQ(KV_ErrorCode::None,
              Load({{"bcf.version", kVersion21},
                    {kTopic + "/markup.bcf", Markup("Touched", "<ModifiedDate>2021-01-01T00:00:00Z</ModifiedDate>"
                                                               "<ModifiedAuthor>m@example.com</ModifiedAuthor>")}}));
    const std::string markup = Save(KV_BcfVersion_2_1).at(kTopic + "/markup.bcf");
    // The date is matched without its zone, allowing any offset form to follow the time.
    EXPECT_NE(std::string::npos, markup.find("<ModifiedDate>2021-01-01T00:00:00"));
    EXPECT_NE(std::string::npos, markup.find("<ModifiedAuthor>m@example.com<"));
}

} // namespace

} // namespace test_BcfForeignArchive
