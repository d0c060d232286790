/*
 * Tests BCF reading and writing through ControllerXMLTree and KV_Project: feature and version
 * tables, the bcf.version and project.bcfp root files, the per-thread C locale scope, and whole
 * archives. Archive tests derive from KV_ProjectBcfTest, which gives the process-wide manager one
 * offline file project; Reopen selects it again for a fresh active copy and Storage names its
 * unpack folder. Reference archives are loaded and checked against counts read from their own
 * markups, then saved in each of four versions, validated with xmllint and reloaded to compare
 * text summaries. Built archives are damaged or meet failing thread starts to check that loads and
 * saves refuse as a whole.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <clocale>
#include <cstdio>
#include <fstream>
#include <functional>
#include <locale.h>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <boost/filesystem.hpp>
#include <pugixml.hpp>

#include "support/BoundedWait.h"
#include "support/ExpectCode.h"
#include "support/IssueWorld.h"
#include "support/TempFolder.h"
#include "support/TestManager.h"
#include "support/TestPictures.h"
#include "support/TestArchives.h"
#include "support/TestFiles.h"
#include "support/WorkPoolFaults.h"
#include "support/Xmllint.h"

#include "ControllerXMLTree.h"
#include "KV_Comment.h"
#include "KV_Exception.h"
#include "KV_Issue.h"
#include "KV_Project.h"
#include "KV_ProjectManager.h"
#include "KV_SnapShot.h"
#include "KV_ViewPoint.h"
#include "KV_WorkPool.h"
#include "LoadIssuesHelper.h"
#include "StringConversions.h"
#include "Zip_Unzip.h"
#include "support/TestPaths.h"

namespace test_KV_ProjectBcf {

namespace {

using namespace Korvalith_internal;
namespace fs = boost::filesystem;

// Root of the shared BCF test data; reference archives are looked up below its testcases folder.
const fs::path kShared = test_support::SharedDir() + "/bcf";

// W and N convert between narrow and wide text through StringConversions; the path overload goes
// through path.string().
std::wstring W(const std::string& text) { return VARZO::StringConversions::StringToWstring(text); }
std::wstring W(const fs::path& path) { return W(path.string()); }
std::string N(const std::wstring& text) { return VARZO::StringConversions::WstringToString(text); }

using test_support::ArchiveEntries;
using test_support::Bcf21Schema;
using test_support::CodeOf;
using test_support::MakeArchive;
using test_support::TextOf;
using test_support::Xmllint;
using test_support::ReadText;
using test_support::WriteText;

// Builds a minimal markup.bcf for one Issue topic with a fixed status, creation date and author;
// extra is inserted after the Topic element inside Markup, for example a Viewpoints or Comment
// element.
std::string Markup(const std::string& guid, const std::string& title, const std::string& extra = "")
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Markup><Topic Guid=\"" + guid +
           "\" TopicType=\"Issue\" TopicStatus=\"Open\"><Title>" + title +
           "</Title><CreationDate>2020-01-02T03:04:05+00:00</CreationDate>"
           "<CreationAuthor>someone@example.com</CreationAuthor></Topic>" +
           extra + "</Markup>";
}

// Root bcf.version text declaring version 2.1, put into the archives the tests build.
const std::string kVersion21 =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Version VersionId=\"2.1\"><DetailedVersion>2.1</DetailedVersion></Version>";

// ------------------------------------------------------------------ versions and root files

TEST(KV_ProjectBcfRootFiles, FeatureTableAndVersionTexts)
{
    using F = ControllerXMLTree::KV_BcfFeature;
    // Expected HasFeature result of one raw feature number for each of the versions 0 to 4,
    // indexed by version.
    struct Row
    {
        int feature;
        std::vector<bool> byVersion; // versions 0 to 4
    };
    const std::vector<Row> rows = {
        {0, {false, false, false, true, true}},  {1, {false, false, false, true, true}},
        {4, {true, true, true, true, true}},     {24, {false, false, true, true, true}},
        {23, {false, false, false, false, true}}, {27, {false, false, false, true, false}},
        {36, {true, true, true, false, false}},  {41, {true, true, true, true, false}},
        {57, {true, true, true, true, true}},    {63, {false, false, false, true, false}},
        {3, {false, false, false, true, true}},  {62, {false, false, false, false, true}},
    };
    // Every row is checked at every version, so byVersion must hold five entries.
    for (const Row& row : rows)
        for (int v = 0; v <= 4; ++v)
            EXPECT_EQ(row.byVersion[v], ControllerXMLTree::HasFeature(static_cast<F>(row.feature),
                                                                       static_cast<KV_BcfVersion>(v)))
                << "feature " << row.feature << " version " << v;
    // Version 4 is the last with features: feature 57, true at 4, is false at 5.
    EXPECT_TRUE(ControllerXMLTree::HasFeature(static_cast<F>(57), static_cast<KV_BcfVersion>(4)));
    EXPECT_FALSE(ControllerXMLTree::HasFeature(static_cast<F>(57), static_cast<KV_BcfVersion>(5)));

    // GetVersion matches the text exactly: "2.1" gives 4, but a longer version, surrounding
    // spaces, a suffix, an empty text or an unknown number give 0.
    const std::vector<std::pair<std::wstring, int>> texts = {
        {L"1.0", 1}, {L"1.1", 2}, {L"2.0", 3}, {L"2.1", 4}, {L"2.1.0", 0}, {L"2.1 ", 0}, {L" 2.1", 0},
        {L"2.1 VARZO BV", 0}, {L"", 0}, {L"3.0", 0}};
    for (const auto& text : texts)
        EXPECT_EQ(text.second, ControllerXMLTree::GetVersion(text.first)) << N(text.first);
    // The version strings for 1 to 4 read back as the same numbers.
    for (int v = 1; v <= 4; ++v)
        EXPECT_EQ(v, ControllerXMLTree::GetVersion(ControllerXMLTree::GetVersionString(static_cast<KV_BcfVersion>(v))));
    // 0 and 5 have no version string.
    EXPECT_EQ(L"", ControllerXMLTree::GetVersionString(static_cast<KV_BcfVersion>(0)));
    EXPECT_EQ(L"", ControllerXMLTree::GetVersionString(static_cast<KV_BcfVersion>(5)));
}

// Gives each test its own temporary folder; folder is declared after temp, so temp exists when
// folder is initialised from it.
class KV_ProjectBcfFiles : public ::testing::Test
{
protected:
    test_support::TempFolder temp{"bcf-root"};
    const fs::path folder = temp.Path();
};

TEST_F(KV_ProjectBcfFiles, VersionFileReadAndWritten)
{
    // One bcf.version content with the expected result and the id and detailed texts afterwards;
    // "keep" means the output was left as the caller set it.
    struct Case
    {
        const char* content; // null: no file
        bool result;
        std::wstring id;
        std::wstring detailed;
    };
    // A VersionId attribute alone succeeds and leaves the detailed text; a DetailedVersion without
    // VersionId is still read but the call fails; a wrong root element, broken XML or no file fail
    // and change nothing.
    const std::vector<Case> cases = {
        {"<Version VersionId=\"2.1\"><DetailedVersion>2.1 x</DetailedVersion></Version>", true, L"2.1", L"2.1 x"},
        {"<Version VersionId=\"2.1.0\"/>", true, L"2.1.0", L"keep"},
        {"<Version><DetailedVersion>2.0</DetailedVersion></Version>", false, L"keep", L"2.0"},
        {"<Other VersionId=\"2.1\"/>", false, L"keep", L"keep"},
        {"<Version VersionId=", false, L"keep", L"keep"},
        {nullptr, false, L"keep", L"keep"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.content ? c.content : "no file");
        // Removing first means a case without content really has no file, whatever the earlier
        // case wrote.
        fs::remove(folder / "bcf.version");
        if (c.content)
            WriteText(folder / "bcf.version", c.content);
        std::wstring id = L"keep";
        std::wstring detailed = L"keep";
        // parseMsg is shared static text; clearing it keeps earlier cases' messages out of the
        // check.
        LoadIssuesHelper::parseMsg.clear();
        EXPECT_EQ(c.result, ControllerXMLTree::ParseXmlVersion(W(folder), id, detailed));
        EXPECT_EQ(c.id, id);
        EXPECT_EQ(c.detailed, detailed);
        const std::wstring tail = c.result ? L" XML Parsing completed." : L" XML Parsing failed.";
        // Only the end of the message is compared: it must end with the completed or failed phrase
        // that matches the result.
        EXPECT_EQ(tail, LoadIssuesHelper::parseMsg.substr(LoadIssuesHelper::parseMsg.size() - tail.size()));
    }

    // Writes bcf.version for 2.1 with the schema location, tab indentation and a fixed
    // detailed-version suffix.
    ASSERT_TRUE(ControllerXMLTree::GenerateXmlVersion(W(folder), KV_BcfVersion_2_1));
    EXPECT_EQ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<Version VersionId=\"2.1\" xsi:noNamespaceSchemaLocation=\"version.xsd\" "
              "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n"
              "\t<DetailedVersion>2.1 VARZO BV</DetailedVersion>\n</Version>\n",
              ReadText(folder / "bcf.version"));
    // Xmllint returns an empty text when every file is valid against the schema.
    EXPECT_EQ("", Xmllint(Bcf21Schema("version.xsd"), {(folder / "bcf.version").string()}));
    WriteText(folder / "other.xml", "<Other/>");
    // Shows the check reports something for an invalid file, so the empty result above means
    // valid.
    EXPECT_NE("", Xmllint(Bcf21Schema("version.xsd"), {(folder / "other.xml").string()})) << "the check itself works";
    std::wstring id;
    std::wstring detailed;
    EXPECT_TRUE(ControllerXMLTree::ParseXmlVersion(W(folder), id, detailed));
    EXPECT_EQ(L"2.1", id);
    EXPECT_EQ(L"2.1 VARZO BV", detailed);
    // An unknown number still writes the file, with empty texts.
    ASSERT_TRUE(ControllerXMLTree::GenerateXmlVersion(W(folder), static_cast<KV_BcfVersion>(9)));
    // The file written for version 9 reads back: VersionId is empty and the detailed text is just
    // the suffix with its leading space.
    EXPECT_TRUE(ControllerXMLTree::ParseXmlVersion(W(folder), id, detailed));
    EXPECT_EQ(L"", id);
    EXPECT_EQ(L" VARZO BV", detailed);
    // Fails when the target folder does not exist.
    EXPECT_FALSE(ControllerXMLTree::GenerateXmlVersion(W(folder / "missing"), KV_BcfVersion_2_1));
}

// A file project of a separate manager, active, for the root-file and refusal tests.
struct ProbeWorld : test_support::IssueWorld
{
    // Made active because Load refuses an inactive project, as the inactive case of LoadRefusals
    // shows.
    explicit ProbeWorld(KV_OperatingMode mode = KV_OperatingMode::OfflineFile) : IssueWorld(mode)
    {
        project->SetActive();
    }
};

TEST_F(KV_ProjectBcfFiles, ProjectFileReadAndWritten)
{
    struct Case
    {
        const char* content;
        bool result;
        std::wstring title;
        std::wstring id;
        std::wstring schema;
    };
    // A full file sets title, id and schema; a Name without ProjectId or schema fails though the
    // name is still taken; an empty Name with an empty ExtensionSchema succeeds, keeping the title
    // and clearing the schema; a bare ProjectExtension or no file succeed and change nothing; a
    // wrong root fails.
    const std::vector<Case> cases = {
        {"<ProjectExtension><Project ProjectId=\"p1\"><Name>Tower</Name></Project>"
         "<ExtensionSchema>extensions.xsd</ExtensionSchema></ProjectExtension>",
         true, L"Tower", L"p1", L"extensions.xsd"},
        {"<ProjectExtension><Project><Name>Tower</Name></Project></ProjectExtension>", false, L"Tower", L"old-id",
         L"old.xsd"},
        {"<ProjectExtension><Project><Name></Name></Project><ExtensionSchema/></ProjectExtension>", true, L"Old",
         L"old-id", L""},
        {"<ProjectExtension/>", true, L"Old", L"old-id", L"old.xsd"},
        {"<Project ProjectId=\"p1\"/>", false, L"Old", L"old-id", L"old.xsd"},
        {nullptr, true, L"Old", L"old-id", L"old.xsd"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.content ? c.content : "no file");
        // A fresh world per case, so values set by an earlier case cannot carry over.
        ProbeWorld world;
        world.project->SetTitle(L"Old");
        world.project->SetId(L"old-id");
        world.project->SetSchema(L"old.xsd");
        fs::remove(folder / "project.bcfp");
        if (c.content)
            WriteText(folder / "project.bcfp", c.content);
        LoadIssuesHelper::parseMsg.clear();
        EXPECT_EQ(c.result, ControllerXMLTree::ParseXmlProject(W(folder), world.project.get()));
        EXPECT_EQ(c.title, world.project->GetTitle());
        EXPECT_EQ(c.id, world.project->GetId());
        EXPECT_EQ(c.schema, world.project->GetExtensionSchema());
        // Here the phrase may appear anywhere in the message, not only at its end.
        EXPECT_NE(std::wstring::npos, LoadIssuesHelper::parseMsg.find(c.result ? L" XML Parsing completed."
                                                                                : L" XML Parsing failed."));
    }

    struct Written
    {
        int version;
        std::wstring title;
        std::wstring id;
        std::wstring schema;
        const char* body; // null: no file
    };
    // Version 4 writes Project with id and Name and an ExtensionSchema, without Name when the row
    // sets no title and with an empty ExtensionSchema element for an empty schema; version 3 with
    // only a schema writes just ExtensionSchema; version 2 writes an empty ProjectExtension even
    // with a title; with nothing set no file is written, yet the call succeeds.
    const std::vector<Written> written = {
        {4, L"Tower", L"p1", L"ext.xsd",
         "<ProjectExtension>\n\t<Project ProjectId=\"p1\">\n\t\t<Name>Tower</Name>\n\t</Project>\n"
         "\t<ExtensionSchema>ext.xsd</ExtensionSchema>\n</ProjectExtension>\n"},
        {3, L"", L"", L"ext.xsd", "<ProjectExtension>\n\t<ExtensionSchema>ext.xsd</ExtensionSchema>\n</ProjectExtension>\n"},
        {4, L"", L"p1", L"",
         "<ProjectExtension>\n\t<Project ProjectId=\"p1\" />\n\t<ExtensionSchema />\n</ProjectExtension>\n"},
        {2, L"Tower", L"", L"", "<ProjectExtension />\n"},
        {4, L"", L"", L"", nullptr},
    };
    for (const Written& w : written)
    {
        SCOPED_TRACE(w.body ? w.body : "nothing");
        ProbeWorld world;
        if (!w.title.empty())
            world.project->SetTitle(w.title);
        world.project->SetId(w.id);
        world.project->SetSchema(w.schema);
        fs::remove(folder / "project.bcfp");
        // ASSERT, because the checks below read what this call wrote.
        ASSERT_TRUE(ControllerXMLTree::GenerateXmlProject(W(folder), static_cast<KV_BcfVersion>(w.version),
                                                          world.project.get()));
        if (w.body == nullptr)
        {
            EXPECT_FALSE(fs::exists(folder / "project.bcfp"));
            continue;
        }
        EXPECT_EQ(std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n") + w.body,
                  ReadText(folder / "project.bcfp"));
        // Only version 4 output is checked against the 2.1 project schema.
        if (w.version == 4)
        {
            EXPECT_EQ("", Xmllint(Bcf21Schema("project.xsd"), {(folder / "project.bcfp").string()}));
        }
    }
}

TEST(KV_ProjectBcfRootFiles, NumberLocaleIsSetForTheCallingThreadOnly)
{
    // A locale object of its own, so its handle can be compared with what each thread has
    // installed.
    locale_t custom = newlocale(LC_ALL_MASK, "C.UTF-8", static_cast<locale_t>(0));
    ASSERT_NE(custom, static_cast<locale_t>(0));
    // Installs the custom locale for this thread only and remembers the previous one for the end.
    const locale_t before = uselocale(custom);
    test_support::Gate entered;
    test_support::Gate release;
    locale_t seenInside = static_cast<locale_t>(0);
    std::thread other([&] {
        // The scope switches the other thread's locale; uselocale with a null argument only
        // reports the current one.
        LoadIssuesHelper::CLocaleScope scope;
        seenInside = uselocale(static_cast<locale_t>(0));
        // entered tells the main thread the scope is active; release keeps it active until the
        // main thread has looked at its own locale.
        entered.Open();
        release.Wait();
    });
    // The wait's result is kept and checked only after join, so the thread is always released and
    // joined even if the wait gave up.
    const bool otherEntered = entered.Wait();
    // The other thread's switch leaves this thread's locale alone.
    EXPECT_EQ(custom, uselocale(static_cast<locale_t>(0)));
    release.Open();
    other.join();
    EXPECT_TRUE(otherEntered);
    // Inside the scope the other thread ran under a locale other than the custom one.
    EXPECT_NE(custom, seenInside);
    {
        // On this thread the scope switches the locale, and its end puts the custom one back.
        LoadIssuesHelper::CLocaleScope scope;
        EXPECT_NE(custom, uselocale(static_cast<locale_t>(0)));
    }
    EXPECT_EQ(custom, uselocale(static_cast<locale_t>(0)));
    // Restores the locale in use before the test first, because a locale must not be freed while a
    // thread still has it installed.
    uselocale(before);
    freelocale(custom);
}

// ------------------------------------------------------------------ archives

struct TopicExpectation
{
    // Numbers of comments and viewpoints one topic of an archive should load with.
    unsigned comments = 0;
    unsigned viewPoints = 0;
};

// What an official archive holds, read from the archive itself.
std::map<std::wstring, TopicExpectation> ExpectedTopics(const fs::path& archive)
{
    std::map<std::wstring, TopicExpectation> topics;
    const std::map<std::string, std::string> entries = ArchiveEntries(archive);
    for (const auto& entry : entries)
    {
        const std::string& name = entry.first;
        // Only top-level topic markups count: a name of 47 characters, a 36-character GUID
        // followed by "/markup.bcf".
        if (name.size() != 36 + 11 || name.compare(36, 11, "/markup.bcf") != 0)
            continue;
        const std::string guid = name.substr(0, 36);
        pugi::xml_document document;
        // Parses the markup from memory; a document that fails to parse has no Markup child and
        // counts nothing.
        document.load_buffer(entry.second.data(), entry.second.size());
        TopicExpectation expected;
        bool hasViewpoints = false;
        for (pugi::xml_node child : document.child("Markup").children())
        {
            if (std::string(child.name()) == "Comment")
                ++expected.comments;
            if (std::string(child.name()) == "Viewpoints")
            {
                ++expected.viewPoints;
                hasViewpoints = true;
            }
        }
        // A topic with no Viewpoints element but a viewpoint.bcfv file in its folder is expected
        // to load that file as its one viewpoint.
        if (!hasViewpoints && entries.count(guid + "/viewpoint.bcfv"))
            expected.viewPoints = 1;
        std::wstring lower = W(guid);
        // Keys are lower-cased because loaded issues report their GUIDs in lower case, as
        // LoadFindsTopicFoldersWhateverTheirCase shows.
        std::transform(lower.begin(), lower.end(), lower.begin(), ::towlower);
        topics[lower] = expected;
    }
    return topics;
}

// A reference archive as a test parameter; it prints as its case name (CaseName), so test
// names hold neither the shared folder's path nor a path object's bytes.
struct OfficialArchive
{
    fs::path file;
    std::string name;
};

// gtest calls this to print a parameter; PrintToStringParamName then uses the printed name as the
// test name.
void PrintTo(const OfficialArchive& archive, std::ostream* os) { *os << archive.name; }

// The test name of a reference archive: its folder below the test cases, e.g. v2_1_Markup_PDFFile.
std::string CaseName(const fs::path& archive)
{
    // The archive's folder relative to the testcases folder, in forward-slash form, handed to
    // ReferenceCaseName.
    return test_support::ReferenceCaseName(fs::relative(archive.parent_path(), kShared / "testcases").generic_string());
}

std::vector<OfficialArchive> OfficialArchives()
{
    // Collects every .bcf and .bcfzip file below the 2.0 and 2.1 folders.
    std::vector<fs::path> files;
    for (const char* version : {"2.0", "2.1"})
        for (fs::recursive_directory_iterator it(kShared / "testcases" / version), end; it != end; ++it)
            if (it->path().extension() == ".bcf" || it->path().extension() == ".bcfzip")
                files.push_back(it->path());
    // Sorted so the parameter order, and with it the test order, does not depend on directory
    // iteration order.
    std::sort(files.begin(), files.end());
    std::vector<OfficialArchive> archives;
    for (const fs::path& file : files)
        archives.push_back({file, CaseName(file)});
    return archives;
}

std::wstring Label(const std::function<unsigned()>& count, const std::function<std::wstring(unsigned)>& label,
                   unsigned index)
{
    // The count is a function so it is asked only when a label is needed; an index past the list,
    // such as a status the project has no label for, prints "-".
    return index < count() ? label(index) : L"-";
}

// The model of a project as text, issues in GUID order; the full form for 2.x archives.
std::wstring Summary(KV_Project* project, bool full)
{
    // Issues, and later viewpoints, are sorted by GUID, so two loads compare equal whatever order
    // the archive lists topics in.
    std::vector<KV_Issue*> issues;
    for (unsigned i = 0; i < project->GetNumberOfIssues(); ++i)
        issues.push_back(project->GetIssueByIndex(i));
    std::sort(issues.begin(), issues.end(),
              [](const KV_Issue* a, const KV_Issue* b) { return a->GetGuid() < b->GetGuid(); });
    std::wostringstream out;
    for (KV_Issue* issue : issues)
    {
        out << L"topic " << issue->GetGuid() << L" '" << issue->GetTitle() << L"' error "
            << issue->HasActiveError() << L"\n";
        // The full form adds index, status, type and priority labels, dates, description and
        // labels per topic, the viewpoint and date per comment, and per viewpoint its counts and
        // snapshot data; the short form keeps only topic lines and comment GUIDs and texts.
        if (full)
        {
            out << L"  index " << issue->GetIndex() << L" status "
                << Label([&] { return project->GetNumberOfIssueStatuses(); },
                         [&](unsigned i) { return project->GetIssueStatusLabelByIndex(i); }, issue->GetStatus())
                << L" type "
                << Label([&] { return project->GetNumberOfIssueTypes(); },
                         [&](unsigned i) { return project->GetIssueTypeLabelByIndex(i); }, issue->GetType())
                << L" priority "
                << Label([&] { return project->GetNumberOfIssuePriorities(); },
                         [&](unsigned i) { return project->GetIssuePriorityLabelByIndex(i); }, issue->GetPriority())
                << L" created " << issue->GetISOCreatedOn() << L" modified " << issue->GetISOModifiedOn()
                << L" description '" << issue->GetDescription() << L"'\n  labels";
            for (const std::wstring& label : issue->GetAllLabelTexts())
                out << L" " << label;
            out << L"\n";
        }
        for (unsigned i = 0; i < issue->GetNumberOfComments(); ++i)
        {
            KV_Comment* comment = issue->GetCommentByIndex(i);
            out << L"  comment " << comment->GetGuid() << L" '" << comment->GetText() << L"'";
            if (full)
                out << L" viewpoint " << comment->GetViewPointGuid() << L" created " << comment->GetISOCreatedOn();
            out << L"\n";
        }
        // The short form stops after the comments.
        if (!full)
            continue;
        std::vector<KV_ViewPoint*> viewPoints;
        for (unsigned i = 0; i < issue->GetNumberOfViewPoints(); ++i)
            viewPoints.push_back(issue->GetViewPointByIndex(i));
        std::sort(viewPoints.begin(), viewPoints.end(),
                  [](const KV_ViewPoint* a, const KV_ViewPoint* b) { return a->GetGuid() < b->GetGuid(); });
        for (KV_ViewPoint* viewPoint : viewPoints)
            out << L"  viewpoint " << viewPoint->GetGuid() << L" components " << viewPoint->GetNumberOfComponents()
                << L" selected " << viewPoint->GetNumberOfSelectedComponents() << L" coloured "
                << viewPoint->GetNumberOfColoredComponents() << L" planes " << viewPoint->GetNumberOfClippingPlanes()
                << L" lines " << viewPoint->GetNumberOfLines() << L" snapshot " << viewPoint->HasSnapShot()
                << L" bitmap " << viewPoint->GetBitmapFormat() << L" " << viewPoint->GetBitmapHeight() << L" "
                << viewPoint->GetBitmapCenterLocation().GetX() << L"\n";
    }
    return out.str();
}

// An offline file project of the process-wide manager, as the user interface opens one.
class KV_ProjectBcfTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A new process-wide manager for each test, with a local user set before the file project
        // is created.
        manager = test_support::FreshProcessWideManager();
        manager->SetActiveUser(L"Local User", L"", L"secret", L"local@example.com", L"");
        // CreateFileProject returns the project's index, which Reopen selects again.
        listed = manager->CreateFileProject();
        project = Reopen();
    }
    // Deletes the process-wide manager instance that SetUp obtained.
    void TearDown() override { KV_ProjectManager::DeleteInstance(); }

    // A fresh active copy of the file project; the previous one is gone.
    KV_Project* Reopen()
    {
        // Also updates the project member, so tests may keep using project after calling Reopen
        // without taking its result.
        manager->SelectProjectByIndex(listed);
        project = dynamic_cast<KV_Project*>(manager->GetActiveProject());
        EXPECT_NE(project, nullptr);
        return project;
    }

    // Follows the current project, so it must be called again after any Reopen.
    fs::path Storage() const { return fs::path(N(project->GetLocalStoragePath())); }

    // Loading the archive is refused as unpacked damaged, leaving no issue and
    // nothing on disk; the report names what was damaged.
    void ExpectRefusedAsDamaged(const fs::path& archive, const std::wstring& named)
    {
        // CodeOf and TextOf run the call and give the thrown error's code or text.
        EXPECT_EQ(L"Cannot unzip file", TextOf([&] { project->Load(W(archive)); }));
        EXPECT_EQ(0u, project->GetNumberOfIssues());
        // The report must start with the unzip line, at position 0; the name checked next may
        // appear anywhere.
        EXPECT_EQ(0u, project->GetParseReport().find(L"Could not unzip the file\n"));
        EXPECT_NE(std::wstring::npos, project->GetParseReport().find(named));
        // An empty storage folder shows that nothing unpacked before the damage was found was
        // kept.
        EXPECT_TRUE(fs::is_empty(Storage()));
    }

    KV_ProjectManager* manager = nullptr;
    unsigned listed = 0;
    KV_Project* project = nullptr;
    // temp is declared before work, so work can be initialised from it.
    test_support::TempFolder temp{"bcf-project"};
    const fs::path work = temp.Path();
};

TEST(KV_ProjectBcfReferenceArchives, AllAreFound)
{
    // The shared folder must hold exactly 52 reference archives; a different count means the
    // parameterised suites below run on another set.
    EXPECT_EQ(52u, OfficialArchives().size());
}

class KV_ProjectBcfReferenceLoad : public KV_ProjectBcfTest, public ::testing::WithParamInterface<OfficialArchive>
{
};

TEST_P(KV_ProjectBcfReferenceLoad, LoadsWithItsTopics)
{
    const fs::path& archive = GetParam().file;
    // ASSERT, because the counts below mean nothing for a failed load.
    ASSERT_EQ(KV_ErrorCode::None, CodeOf([&] { project->Load(W(archive)); }));
    const std::map<std::wstring, TopicExpectation> expected = ExpectedTopics(archive);
    EXPECT_EQ(expected.size(), project->GetNumberOfIssues());
    EXPECT_FALSE(project->HasActiveError());
    for (unsigned i = 0; i < project->GetNumberOfIssues(); ++i)
    {
        KV_Issue* issue = project->GetIssueByIndex(i);
        SCOPED_TRACE(N(issue->GetGuid()));
        // The GUID must be one of the expected topics, in the lower-case form the keys use.
        ASSERT_EQ(1u, expected.count(issue->GetGuid()));
        EXPECT_FALSE(issue->HasActiveError());
        // A freshly loaded issue has no unsaved changes.
        EXPECT_FALSE(issue->HasChanges());
        EXPECT_EQ(expected.at(issue->GetGuid()).comments, issue->GetNumberOfComments());
        EXPECT_EQ(expected.at(issue->GetGuid()).viewPoints, issue->GetNumberOfViewPoints());
    }
    // One report line per topic, each the topic message of its folder.
    const std::wstring report = project->GetParseReport();
    // Counts newline characters, which equals the number of report lines since each line ends in
    // one.
    EXPECT_EQ(expected.size(), static_cast<std::size_t>(std::count(report.begin(), report.end(), L'\n')));
    // No line may report a failed topic.
    EXPECT_EQ(std::wstring::npos, report.find(L"failed")) << N(report);
}

// One test per reference archive, named through PrintTo.
INSTANTIATE_TEST_SUITE_P(Reference, KV_ProjectBcfReferenceLoad, ::testing::ValuesIn(OfficialArchives()),
                         ::testing::PrintToStringParamName());

class KV_ProjectBcfReferenceSave : public KV_ProjectBcfTest,
                                   public ::testing::WithParamInterface<std::tuple<OfficialArchive, int>>
{
};

// Saved in a version and loaded again, the archive keeps what that version holds; 2.1 files are
// valid against the 2.1 schemas, 2.0 files against the relaxed 2.0 ones that the standard's own check uses.
TEST_P(KV_ProjectBcfReferenceSave, SurvivesSavingAndLoadingAgain)
{
    const fs::path& archive = std::get<0>(GetParam()).file;
    // Version 4 is 2.1, 3 is 2.0, 2 is 1.1 and 1 is 1.0, as GetVersion's table above gives.
    const int version = std::get<1>(GetParam());
    ASSERT_EQ(KV_ErrorCode::None, CodeOf([&] { project->Load(W(archive)); }));
    // Both summaries come from the first load and are compared with the load of the saved archive
    // at the end.
    const std::wstring full = Summary(project, true);
    const std::wstring basic = Summary(project, false);
    const std::wstring title = project->GetUserSpecifiedTitle();

    const fs::path saved = work / "saved";
    // The save is made from a second, fresh load rather than from the project the summaries read.
    Reopen();
    ASSERT_EQ(KV_ErrorCode::None, CodeOf([&] { project->Load(W(archive)); }));
    ASSERT_EQ(KV_ErrorCode::None, CodeOf([&] { project->Save(W(saved), static_cast<KV_BcfVersion>(version)); }));
    // Save adds the extension to a path without one: .bcf for version 4, .bcfzip for the others,
    // so version 3 gives saved.bcfzip.
    const fs::path file = saved.string() + (version == 4 ? ".bcf" : ".bcfzip");
    ASSERT_TRUE(fs::is_regular_file(file));

    if (version >= 3)
    {
        const fs::path unpacked = work / "unpacked";
        ASSERT_TRUE(Zip_Unzip::Unzip(W(file), W(unpacked)));
        // Root and markup files are known by name, visualization files by their .bcfv extension;
        // other files, such as pictures, are not checked.
        const std::map<std::string, std::string> schemaOf = {
            {"bcf.version", "version.xsd"}, {"project.bcfp", "project.xsd"}, {"markup.bcf", "markup.xsd"}};
        std::map<std::string, std::vector<std::string>> filesBySchema;
        for (fs::recursive_directory_iterator it(unpacked), end; it != end; ++it)
        {
            const auto known = schemaOf.find(it->path().filename().string());
            if (known != schemaOf.end())
                filesBySchema[known->second].push_back(it->path().string());
            else if (it->path().extension() == ".bcfv")
                filesBySchema["visinfo.xsd"].push_back(it->path().string());
        }
        // At least one markup must be found; the count is 0 or 1 since the map groups all markups
        // under one key.
        EXPECT_EQ(1u, filesBySchema.count("markup.xsd"));
        // One xmllint run per schema, each over every file of its kind.
        const std::string set = version == 4 ? "2.1" : "relaxed-2.0";
        // Each group is checked in one xmllint run, against the 2.1 schemas for version 4 and the
        // relaxed 2.0 ones for version 3.
        for (const auto& schema : filesBySchema)
        {
            EXPECT_EQ("", Xmllint(test_support::BcfSchema(set, schema.first), schema.second)) << schema.first;
        }
    }

    Reopen();
    ASSERT_EQ(KV_ErrorCode::None, CodeOf([&] { project->Load(W(file)); }));
    // 2.x saves must keep the full summary and the title from project.bcfp; older versions write
    // no root files, so only the short summary survives and the user title is empty.
    if (version >= 3)
    {
        EXPECT_EQ(full, Summary(project, true));
        EXPECT_EQ(title, project->GetUserSpecifiedTitle());
    }
    else
    {
        EXPECT_EQ(basic, Summary(project, false));
        EXPECT_EQ(L"", project->GetUserSpecifiedTitle());
    }
}

INSTANTIATE_TEST_SUITE_P(Reference, KV_ProjectBcfReferenceSave,
                         ::testing::Combine(::testing::ValuesIn(OfficialArchives()), ::testing::Values(4, 3, 2, 1)),
                         [](const ::testing::TestParamInfo<std::tuple<OfficialArchive, int>>& saved) {
                             // Names a test after the archive and the version, e.g. _as_2_1 for
                             // version 4; dots are replaced because gtest parameter names may hold
                             // only letters, digits and underscores.
                             const std::wstring version =
                                 ControllerXMLTree::GetVersionString(static_cast<KV_BcfVersion>(std::get<1>(saved.param)));
                             std::string suffix = "_as_" + N(version);
                             std::replace(suffix.begin(), suffix.end(), '.', '_');
                             return std::get<0>(saved.param).name + suffix;
                         });

TEST_F(KV_ProjectBcfTest, LoadFindsTopicFoldersWhateverTheirCase)
{
    const std::string upper = "0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D";
    const std::string lower = "0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d";
    const std::string broken1 = "11111111-2222-4333-8444-555555555555";
    const std::string broken2 = "22222222-2222-4333-8444-555555555555";
    const std::string twiceUpper = "5555AAAA-2222-4333-8444-555555555555";
    const std::string twiceLower = "5555aaaa-2222-4333-8444-555555555555";
    const fs::path archive = work / "mixed.bcf";
    // Only top-level folders named by a full 36-character GUID become topics: not-a-guid, the
    // 35-character name and the nested folder are skipped, leaving lower (from the upper-case
    // folder), the two broken ones and one of the twice folders.
    MakeArchive(archive, {
                             {"bcf.version", kVersion21},
                             {"readme.txt", "top-level file"},
                             {upper + "/markup.bcf", Markup(upper, "Upper-case folder")},
                             {"not-a-guid/markup.bcf", Markup(lower, "ignored")},
                             {"0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4/markup.bcf", Markup(lower, "short")},
                             {"nested/33333333-2222-4333-8444-555555555555/markup.bcf", Markup(lower, "nested")},
                             {broken1 + "/markup.bcf", "<Markup><Topic"},
                             {broken2 + "/markup.bcf", "no xml at all"},
                             {twiceUpper + "/markup.bcf", Markup(twiceUpper, "same topic, upper case")},
                             {twiceLower + "/markup.bcf", Markup(twiceLower, "same topic, lower case")},
                         });
    // Something an earlier load left in the folder never becomes a topic.
    WriteText(Storage() / "44444444-2222-4333-8444-555555555555" / "markup.bcf",
              Markup("44444444-2222-4333-8444-555555555555", "left over"));

    // The archive loads although two topics cannot be read; their errors stay on the issues.
    ASSERT_EQ(KV_ErrorCode::None, CodeOf([&] { project->Load(W(archive)); }));
    ASSERT_EQ(4u, project->GetNumberOfIssues());
    std::map<std::wstring, KV_Issue*> byGuid;
    for (unsigned i = 0; i < project->GetNumberOfIssues(); ++i)
        byGuid[project->GetIssueByIndex(i)->GetGuid()] = project->GetIssueByIndex(i);
    ASSERT_EQ(1u, byGuid.count(W(lower)));
    KV_Issue* found = byGuid.at(W(lower));
    // The upper-case folder's topic is stored under its lower-case GUID and keeps the title from
    // its file.
    EXPECT_EQ(L"Upper-case folder", found->GetTitle());
    EXPECT_FALSE(found->HasActiveError());
    // The issue's storage folder is named in lower case too, and its markup was unpacked there.
    EXPECT_EQ(W(Storage() / lower), found->GetLocalStoragePath());
    EXPECT_TRUE(fs::is_regular_file(Storage() / lower / "markup.bcf"));

    // Unreadable topics stay, each with its error and its line in the report.
    for (const std::string& guid : {broken1, broken2})
    {
        ASSERT_EQ(1u, byGuid.count(W(guid)));
        EXPECT_TRUE(byGuid.at(W(guid))->HasActiveError());
    }
    std::vector<std::wstring> lines;
    std::wistringstream report(project->GetParseReport());
    for (std::wstring line; std::getline(report, line);)
        lines.push_back(line);
    // Five lines: four read topics and one skip line for the upper-case twin.
    ASSERT_EQ(5u, lines.size());
    EXPECT_EQ(0u, lines[0].find(W(Storage() / lower) + L":"));
    EXPECT_EQ(0u, lines[1].find(W(Storage() / broken1) + L":"));
    EXPECT_EQ(0u, lines[2].find(W(Storage() / broken2) + L":"));
    // Of two folders that differ in case only, the lower-case one is read.
    EXPECT_EQ(W(twiceUpper) + L": another folder holds the same topic; skipped", lines[3]);
    // The skip line above names only the folder, not a storage path, and the lower-case twin is
    // read after it.
    EXPECT_EQ(0u, lines[4].find(W(Storage() / twiceLower) + L":"));
    EXPECT_EQ(L"same topic, lower case", byGuid.at(W(twiceLower))->GetTitle());
    // The report ends in a newline, so its last line is complete.
    EXPECT_EQ(L'\n', project->GetParseReport().back());
    // Load empties the storage folder first, so the leftover topic folder is gone.
    EXPECT_FALSE(fs::exists(Storage() / "44444444-2222-4333-8444-555555555555"));
}

// More topics than are parsed ahead at a time, listed in the archive against
// their folder order, some with a viewpoint file over the read cap: read in
// folder order with the same report every time. The unpack folder holds what
// later code reads from it (markups, pictures, a viewpoint file a markup
// names as a document), not the other viewpoint files.
TEST_F(KV_ProjectBcfTest, ManyTopicsAreReadFromMemoryInFolderOrder)
{
    const ControllerXMLTree::ReadLimits defaults = ControllerXMLTree::GetReadLimits();
    ControllerXMLTree::ReadLimits small = defaults;
    // Lowers the element cap to 40 so the 60-component viewpoints are refused while the
    // 3-component ones load.
    small.maxPartElements = 40;
    ControllerXMLTree::SetReadLimits(small);
    // Restores the default limits at scope end, also when an ASSERT returns early, so later tests
    // read with the defaults.
    struct Restore
    {
        ControllerXMLTree::ReadLimits limits;
        ~Restore() { ControllerXMLTree::SetReadLimits(limits); }
    } restore{defaults};

    // kind is the first character and number fills the last 12 digits, e.g. guid(5, 'a') is
    // a0000000-0000-4000-8000-000000000005; topics use 'a', viewpoints 'b', comments 'c' and the
    // extra visualization 'd'.
    auto guid = [](int number, char kind) {
        char text[37];
        std::snprintf(text, sizeof text, "%c0000000-0000-4000-8000-%012d", kind, number);
        return std::string(text);
    };
    // Each component's IfcGuid is 22 characters: 0, nineteen A's and a two-digit number from 10
    // up.
    auto visualization = [](const std::string& viewPoint, int components) {
        std::string xml = "<VisualizationInfo Guid=\"" + viewPoint + "\"><Components><Selection>";
        for (int i = 0; i < components; ++i)
            xml += "<Component IfcGuid=\"0" + std::string(19, 'A') + std::to_string(10 + i) + "\"/>";
        return xml + "</Selection></Components></VisualizationInfo>";
    };
    constexpr int kTopics = 150;
    std::vector<std::pair<std::string, std::string>> entries = {{"bcf.version", kVersion21}};
    // Topics are added from the highest number down, so the archive lists them against their
    // folder order.
    for (int t = kTopics - 1; t >= 0; --t)
    {
        const std::string topic = guid(t, 'a');
        const std::string viewPoint = guid(t, 'b');
        // Topic 5 names topic 6's other.bcfv as a referenced document, which makes that file one
        // later code reads.
        const std::string document =
            t == 5 ? "<DocumentReference><ReferencedDocument>../" + guid(6, 'a') +
                         "/other.bcfv</ReferencedDocument></DocumentReference>"
                   : "";
        const std::string markup =
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Markup><Topic Guid=\"" + topic + "\"><Title>T" +
            std::to_string(t) + "</Title><Index>" + std::to_string(t + 1) + "</Index>" + document +
            "</Topic><Comment Guid=\"" + guid(t, 'c') +
            "\"><Date>2020-01-03T00:00:00+00:00</Date><Author>a@example.com</Author><Comment>c</Comment>"
            "<Viewpoint Guid=\"" + viewPoint + "\"/></Comment><Viewpoints Guid=\"" + viewPoint +
            "\"><Viewpoint>viewpoint.bcfv</Viewpoint><Snapshot>snapshot.png</Snapshot></Viewpoints></Markup>";
        entries.push_back({topic + "/markup.bcf", markup});
        // Topics 3, 13, 23 and so on get 60 components, over the cap of 40.
        entries.push_back({topic + "/viewpoint.bcfv", visualization(viewPoint, t % 10 == 3 ? 60 : 3)});
        entries.push_back({topic + "/snapshot.png", "picture " + std::to_string(t)});
        if (t == 6)
            entries.push_back({topic + "/other.bcfv", visualization(guid(t, 'd'), 1)});
    }
    MakeArchive(work / "many.bcf", entries);

    std::wstring firstReport;
    // Two runs on fresh projects must give the same report, so the order of its lines does not
    // depend on timing.
    for (int run = 0; run < 2; ++run)
    {
        SCOPED_TRACE(run);
        Reopen();
        ASSERT_EQ(KV_ErrorCode::None, CodeOf([&] { project->Load(W(work / "many.bcf")); }));
        // Refused topics still become issues, each with an error.
        ASSERT_EQ(static_cast<unsigned>(kTopics), project->GetNumberOfIssues());
        std::vector<std::wstring> lines;
        std::wistringstream report(project->GetParseReport());
        for (std::wstring line; std::getline(report, line);)
            lines.push_back(line);
        ASSERT_EQ(static_cast<std::size_t>(kTopics), lines.size());
        for (int t = 0; t < kTopics; ++t)
        {
            SCOPED_TRACE(t);
            KV_Issue* issue = project->GetIssueByIndex(static_cast<unsigned>(t));
            EXPECT_EQ(W(guid(t, 'a')), issue->GetGuid());
            EXPECT_EQ(W("T" + std::to_string(t)), issue->GetTitle());
            // Line t belongs to topic t: issues and report lines follow folder order.
            EXPECT_EQ(0u, lines[t].find(W(Storage() / guid(t, 'a')) + L":"));
            const bool refused = t % 10 == 3;
            EXPECT_EQ(refused, lines[t].find(L"'viewpoint.bcfv' holds more than the 40 elements") != std::wstring::npos);
            EXPECT_EQ(refused, issue->HasActiveError());
            if (!refused)
            {
                // A loaded topic has its one viewpoint, named by its comment and as its default.
                ASSERT_EQ(1u, issue->GetNumberOfViewPoints());
                EXPECT_EQ(W(guid(t, 'b')), issue->GetCommentByIndex(0)->GetViewPointGuid());
                EXPECT_EQ(W(guid(t, 'b')), issue->GetDefaultViewPointGuid());
            }
            EXPECT_TRUE(fs::is_regular_file(Storage() / guid(t, 'a') / "markup.bcf"));
            EXPECT_TRUE(fs::is_regular_file(Storage() / guid(t, 'a') / "snapshot.png"));
            // Viewpoint files are read from memory and not left in the unpack folder.
            EXPECT_FALSE(fs::exists(Storage() / guid(t, 'a') / "viewpoint.bcfv"));
        }
        // other.bcfv is unpacked because a markup names it, and keeps its bytes.
        EXPECT_EQ(visualization(guid(6, 'd'), 1), ReadText(Storage() / guid(6, 'a') / "other.bcfv"));
        if (run == 0)
            firstReport = project->GetParseReport();
        else
            EXPECT_EQ(firstReport, project->GetParseReport());
    }
    ASSERT_EQ(KV_ErrorCode::None, CodeOf([&] { project->Save(W(work / "saved.bcf"), KV_BcfVersion_2_1); }));
    // The saved archive carries other.bcfv unchanged.
    EXPECT_EQ(visualization(guid(6, 'd'), 1), ArchiveEntries(work / "saved.bcf").at(guid(6, 'a') + "/other.bcfv"));
}

// Whichever thread start fails (the pool's, the archive file's writer or
// syncer), load and save end as without the failure or with a KV_Exception:
// never a raw std::system_error, never the end of the program. The archive is
// large enough to unpack, inflate, parse, write and pack on several threads.
TEST_F(KV_ProjectBcfTest, ThreadStartFailuresNeverEndLoadOrSave)
{
    std::vector<std::pair<std::string, std::string>> entries = {{"bcf.version", kVersion21}};
    const std::vector<unsigned char> png = test_pictures::SmallPng();
    // 24 topics, each with a markup naming its viewpoint and snapshot.
    for (int t = 0; t < 24; ++t)
    {
        char topic[37];
        std::snprintf(topic, sizeof topic, "a0000000-0000-4000-8000-%012d", t);
        const std::string folder = topic;
        entries.push_back({folder + "/markup.bcf",
                           Markup(folder, "T" + std::to_string(t),
                                  "<Viewpoints Guid=\"" + folder
                                      + "\"><Viewpoint>viewpoint.bcfv</Viewpoint><Snapshot>snapshot.png</Snapshot>"
                                        "</Viewpoints>")});
        // An empty visualization for each topic.
        entries.push_back({folder + "/viewpoint.bcfv", "<VisualizationInfo Guid=\"" + folder + "\"/>"});
        // Bytes after the picture's end make it large without making it slow to encode.
        entries.push_back({folder + "/snapshot.png",
                           std::string(png.begin(), png.end()) + std::string(700u << 10, static_cast<char>('a' + t))});
    }
    MakeArchive(work / "threads.bcf", entries);

    // One load and save on a pool of its own, so every run starts its threads anew.
    const auto run = [&](int failing, const fs::path& saved, int& starts) {
        // Starts reports the thread starts this object saw; the clean run with 0 must succeed.
        test_support::FailingThreadStarts failures(failing, failing);
        // A pool of four threads of its own, installed by Use for this scope, so each run starts
        // its threads again.
        KV_WorkPool pool(4);
        KV_WorkPool::Use use(pool);
        Reopen();
        // Only KV_Exception is caught; anything else escapes to EXPECT_NO_THROW and fails the
        // test.
        try
        {
            project->Load(W(work / "threads.bcf"));
            project->Save(W(saved), KV_BcfVersion_2_1);
        }
        catch (const KV_Exception&)
        {
            starts = failures.Starts();
            return false;
        }
        starts = failures.Starts();
        return true;
    };
    int starts = 0;
    ASSERT_TRUE(run(0, work / "clean.bcf", starts));
    // The pool's threads, which also write the archive (how many it starts depends on how busy they are).
    EXPECT_GT(starts, 0);
    const std::map<std::string, std::string> clean = ArchiveEntries(work / "clean.bcf");
    ASSERT_EQ(clean.size(), entries.size() + 25); // and a folder per topic, and the project file
    // Tries each of the first 40 thread starts as the failing one.
    for (int failing = 1; failing <= 40; ++failing)
    {
        SCOPED_TRACE(failing);
        const fs::path saved = work / ("saved-" + std::to_string(failing) + ".bcf");
        bool done = false;
        EXPECT_NO_THROW(done = run(failing, saved, starts));
        // A run that ended without an exception must have written the same archive as the clean
        // run.
        if (done)
        {
            EXPECT_EQ(24u, project->GetNumberOfIssues());
            EXPECT_TRUE(clean == ArchiveEntries(saved));
        }
    }
}

TEST_F(KV_ProjectBcfTest, TitleComesFromTheProjectFileOrThePath)
{
    const std::string guid = "0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d";
    const std::string named = "<ProjectExtension><Project ProjectId=\"p-7\"><Name>Tower</Name></Project>"
                              "<ExtensionSchema></ExtensionSchema></ProjectExtension>";
    // The same topic, once with a project file and once without.
    MakeArchive(work / "named.bcf", {{"bcf.version", kVersion21}, {"project.bcfp", named},
                                     {guid + "/markup.bcf", Markup(guid, "T")}});
    MakeArchive(work / "plain.bcf", {{"bcf.version", kVersion21}, {guid + "/markup.bcf", Markup(guid, "T")}});

    // With a project file, title, user-specified title and id come from it.
    project->Load(W(work / "named.bcf"));
    EXPECT_EQ(L"Tower", project->GetTitle());
    EXPECT_EQ(L"Tower", project->GetUserSpecifiedTitle());
    EXPECT_EQ(L"p-7", project->GetId());

    Reopen();
    // Relative to the current directory, to show the title is the path exactly as passed to Load.
    const fs::path relative = fs::relative(work / "plain.bcf");
    project->Load(W(relative));
    EXPECT_EQ(W(relative), project->GetTitle());
    // Without a project file the title is the path and the user-specified title stays empty.
    EXPECT_EQ(L"", project->GetUserSpecifiedTitle());
    EXPECT_EQ(1u, project->GetNumberOfIssues());
}

TEST_F(KV_ProjectBcfTest, RefusedArchivesNeverLoadAsAnEmptyProject)
{
    const std::string guid = "0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d";
    MakeArchive(work / "good.bcf", {{"bcf.version", kVersion21}, {guid + "/markup.bcf", Markup(guid, "T")}});
    const std::string good = ReadText(work / "good.bcf");
    // slip.bcf holds an entry whose name climbs out of the unpack folder.
    MakeArchive(work / "slip.bcf", {{guid + "/markup.bcf", Markup(guid, "T")}, {"../../escape.txt", "x"}});
    // truncated.bcf is a good archive with its last 10 bytes cut off.
    WriteText(work / "truncated.bcf", good.substr(0, good.size() - 10));

    for (const char* name : {"slip.bcf", "truncated.bcf"})
    {
        SCOPED_TRACE(name);
        Reopen();
        // A file from an earlier load must be removed even though the load is refused.
        WriteText(Storage() / "stale.txt", "from an earlier load");
        EXPECT_EQ(L"Cannot unzip file", TextOf([&] { project->Load(W(work / name)); }));
        EXPECT_EQ(0u, project->GetNumberOfIssues());
        EXPECT_EQ(0u, project->GetParseReport().find(L"Could not unzip the file\n"));
        // The unzip line is followed by more text naming the problem.
        EXPECT_GT(project->GetParseReport().size(), std::wstring(L"Could not unzip the file\n").size());
        EXPECT_TRUE(fs::is_empty(Storage()));
        // The escaping entry was written neither one nor two folders above storage.
        EXPECT_FALSE(fs::exists(Storage().parent_path() / "escape.txt"));
        EXPECT_FALSE(fs::exists(Storage().parent_path().parent_path() / "escape.txt"));
    }
}

// The pictures are unpacked while the topics are read: a damaged one, found
// after the topics before it were read, still refuses the whole archive.
TEST_F(KV_ProjectBcfTest, DamagedPictureFoundLateRefusesTheArchive)
{
    // A fixed seed keeps the bytes, and so the archive, the same each run.
    std::mt19937 random(5);
    std::string picture(64 * 1024, '\0');
    for (char& byte : picture)
        byte = static_cast<char>(random());
    std::vector<std::pair<std::string, std::string>> entries = {{"bcf.version", kVersion21}};
    for (const char* guid : {"0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c40", "0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c41",
                             "0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c42"})
    {
        entries.push_back({std::string(guid) + "/markup.bcf", Markup(guid, "T")});
        entries.push_back({std::string(guid) + "/snapshot.png", picture});
    }
    MakeArchive(work / "damaged.bcf", entries);
    // Random bytes are stored as they are: change some of the last picture's.
    std::string bytes = ReadText(work / "damaged.bcf");
    // rfind hits the last of the three identical pictures, so the damage lies after the first two
    // topics.
    const std::size_t last = bytes.rfind(picture.substr(30000, 64));
    ASSERT_NE(std::string::npos, last);
    // Flipping bits with XOR 0x55 changes the bytes without changing the size.
    bytes[last] = static_cast<char>(bytes[last] ^ 0x55);
    WriteText(work / "damaged.bcf", bytes);

    ExpectRefusedAsDamaged(work / "damaged.bcf", L"snapshot.png");
}

// Visualization files are checked where their topic is read: a damaged one
// refuses the whole archive, also when no topic reads it.
TEST_F(KV_ProjectBcfTest, DamagedVisualizationRefusesTheArchive)
{
    const std::string first = "0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c50";
    const std::string second = "0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c51";
    const std::string named = "<Viewpoints Guid=\"" + first + "\"><Viewpoint>viewpoint.bcfv</Viewpoint></Viewpoints>";
    const std::string visualization = "<VisualizationInfo Guid=\"" + first + "\"><Components/></VisualizationInfo>";
    // The entry to damage: one named by a markup, one in a read folder but named by none, or one
    // in an upper-case folder no topic is read from.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"named by its markup", first + "/viewpoint.bcfv"},
        {"named by no markup", second + "/unnamed.bcfv"},
        {"in a folder no topic is read from", "0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C50/viewpoint.bcfv"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.first);
        std::vector<std::pair<std::string, std::string>> entries = {
            {"bcf.version", kVersion21},
            {first + "/markup.bcf", Markup(first, "T", named)},
            {first + "/viewpoint.bcfv", visualization},
            {second + "/markup.bcf", Markup(second, "U")},
            {second + "/unnamed.bcfv", visualization},
            {"0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C50/viewpoint.bcfv", visualization}};
        MakeArchive(work / "damaged.bcf", entries);
        // The checksum the entry's headers give no longer matches its bytes.
        std::string bytes = ReadText(work / "damaged.bcf");
        unsigned patched = 0;
        // A ZIP names each entry twice: in its 46-byte central directory header, with the CRC at
        // offset 16, and in its 30-byte local header, with the CRC at offset 14; the name follows
        // the fixed part of each.
        for (const auto& header : {std::make_pair(std::string("PK\x01\x02"), std::size_t(46)),
                                   std::make_pair(std::string("PK\x03\x04"), std::size_t(30))})
        {
            const std::size_t crc = header.second == 46 ? 16 : 14;
            // Every header whose name starts with the damaged entry's name gets one CRC byte
            // flipped.
            for (std::size_t at = 0; (at = bytes.find(header.first, at)) != std::string::npos; at += 4)
                if (bytes.compare(at + header.second, c.second.size(), c.second) == 0)
                {
                    bytes[at + crc] = static_cast<char>(bytes[at + crc] ^ 0x55);
                    ++patched;
                }
        }
        // Exactly the two headers of that one entry were changed.
        ASSERT_EQ(2u, patched);
        WriteText(work / "damaged.bcf", bytes);

        ExpectRefusedAsDamaged(work / "damaged.bcf", L"is damaged");
    }
}

TEST_F(KV_ProjectBcfTest, LoadRefusals)
{
    const std::string guid = "0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d";
    MakeArchive(work / "good.bcf", {{guid + "/markup.bcf", Markup(guid, "T")}});
    // A valid archive without an extension, and a folder whose name ends in .bcf, both to be
    // refused as invalid paths.
    fs::copy_file(work / "good.bcf", work / "noextension");
    fs::create_directories(work / "folder.bcf");

    struct Case
    {
        const char* label;
        KV_OperatingMode mode;
        bool active;
        bool storage;
        std::string storagePath; // "<" keeps the project's own
        std::string file;
        KV_ErrorCode code;
        std::wstring text;
    };
    const std::wstring invalid = L"The given file path is invalid";
    // Each case refuses with its own code and text; none may remove the storage folder's file or
    // the archive.
    const std::vector<Case> cases = {
        {"online project", KV_OperatingMode::Online, true, true, "<", "good.bcf", KV_ErrorCode::OperationDenied,
         L"It is only allowed to load a file on an offline project."},
        {"inactive", KV_OperatingMode::OfflineFile, false, true, "<", "good.bcf", KV_ErrorCode::NotActiveProject,
         ERROR_MSG_NotActiveProject},
        {"no local storage", KV_OperatingMode::OfflineFile, true, false, "<", "good.bcf", KV_ErrorCode::FileRead,
         L"Local storage is not possible."},
        {"empty storage folder", KV_OperatingMode::OfflineFile, true, true, "", "good.bcf", KV_ErrorCode::FileRead,
         L"Local storage is not possible."},
        {"missing file", KV_OperatingMode::OfflineFile, true, true, "<", "missing.bcf", KV_ErrorCode::FileRead,
         invalid},
        {"no extension", KV_OperatingMode::OfflineFile, true, true, "<", "noextension", KV_ErrorCode::FileRead,
         invalid},
        {"a folder", KV_OperatingMode::OfflineFile, true, true, "<", "folder.bcf", KV_ErrorCode::FileRead, invalid},
        {"storage folder gone", KV_OperatingMode::OfflineFile, true, true, "gone", "good.bcf", KV_ErrorCode::FileRead,
         L"The given unpack directory doesn't exist"},
        // It would be deleted with the folder's content before it is read.
        {"archive inside the storage folder", KV_OperatingMode::OfflineFile, true, true, "<", "storage/keep.txt",
         KV_ErrorCode::FileRead, invalid},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        // A fresh world per case, so one case's mode, activity or storage does not carry into the
        // next.
        ProbeWorld world(KV_OperatingMode::OfflineFile);
        world.project->SetOperatingMode(c.mode);
        if (!c.active)
            world.project->SetInactive();
        const fs::path storage = work / "storage";
        fs::create_directories(storage);
        // keep.txt must survive every refused load, including the one where the archive given is
        // this very file.
        WriteText(storage / "keep.txt", "must survive a refused load");
        if (c.storagePath == "<")
            world.project->SetStorage(c.storage, W(storage));
        else
            world.project->SetStorage(c.storage, c.storagePath.empty() ? L"" : W(work / c.storagePath));
        // Load runs twice, once for the code and once for the text; both must be refused the same
        // way.
        EXPECT_EQ(c.code, CodeOf([&] { world.project->Load(W(work / c.file)); }));
        EXPECT_EQ(c.text, TextOf([&] { world.project->Load(W(work / c.file)); }));
        EXPECT_TRUE(fs::exists(storage / "keep.txt"));
        EXPECT_TRUE(fs::exists(work / "good.bcf"));
    }
}

TEST_F(KV_ProjectBcfTest, SaveNamesTheArchiveAndWritesTheRootFilesByVersion)
{
    project->SetTitle(L"Tower");
    KV_Issue* issue = project->CreateIssue();
    issue->SetTitle(L"Door too narrow");
    // A folder named like the target's stem belongs to the user and stays.
    WriteText(work / "out" / "mine.txt", "the user's file");

    struct Case
    {
        std::string path;
        int version;
        std::string file;
        bool rootFiles;
    };
    // Without an extension version 3 gets .bcfzip and version 4 .bcf; a given .zip is kept;
    // versions 1 and 2 (1.0, 1.1) write no root files.
    const std::vector<Case> cases = {
        {"out", 3, "out.bcfzip", true},   {"out", 4, "out.bcf", true},     {"other.zip", 4, "other.zip", true},
        {"v1.bcfzip", 1, "v1.bcfzip", false}, {"v2", 2, "v2.bcfzip", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.file);
        ASSERT_EQ(KV_ErrorCode::None,
                  CodeOf([&] { project->Save(W(work / c.path), static_cast<KV_BcfVersion>(c.version)); }));
        const std::map<std::string, std::string> entries = ArchiveEntries(work / c.file);
        // Root files are present exactly in the 2.x cases.
        EXPECT_EQ(c.rootFiles, entries.count("bcf.version") == 1);
        EXPECT_EQ(c.rootFiles, entries.count("project.bcfp") == 1);
        EXPECT_EQ(1u, entries.count(N(issue->GetGuid()) + "/markup.bcf"));
        // A successful save clears the issue's change state.
        EXPECT_FALSE(issue->HasChanges());
    }
    EXPECT_EQ("the user's file", ReadText(work / "out" / "mine.txt"));
    // The user's folder named like the target still holds only mine.txt: the saves left nothing in
    // it.
    EXPECT_EQ(1, std::distance(fs::directory_iterator(work / "out"), fs::directory_iterator()));
}

// An issue that cannot be saved: its publish is running until the issue goes.
class PublishingIssue : public test_support::TestIssue
{
public:
    using TestIssue::TestIssue;
    ~PublishingIssue() override { SetPublishing(false); }
};

TEST_F(KV_ProjectBcfTest, FailedSaveKeepsTheOldArchiveAndTheChanges)
{
    KV_Issue* first = project->CreateIssue();
    first->SetTitle(L"Written before the failure");
    auto* blocked = new PublishingIssue(project, L"", false);
    project->AddIssue(blocked);
    // While publishing, the issue cannot be saved, so the save below fails.
    blocked->SetPublishing(true);
    const fs::path target = work / "project.bcf";
    WriteText(target, "the user's old archive");

    EXPECT_EQ(L"Model integrity problem", TextOf([&] { project->Save(W(target), KV_BcfVersion_2_1); }));
    // The old archive is untouched and, as the next check shows, no temporary file is left beside
    // it.
    EXPECT_EQ("the user's old archive", ReadText(target));
    EXPECT_EQ(1, std::distance(fs::directory_iterator(work), fs::directory_iterator())) << "nothing left beside";
    // The issue written before the failure still counts as unsaved.
    EXPECT_TRUE(first->HasChanges()) << "nothing was saved";

    // A target folder that does not exist: nothing is written anywhere.
    EXPECT_EQ(KV_ErrorCode::FileWrite,
              CodeOf([&] { project->Save(W(work / "missing" / "project.bcf"), KV_BcfVersion_2_1); }));
    // The missing folder is not created.
    EXPECT_FALSE(fs::exists(work / "missing"));
}

// An issue naming a label the project no longer has: writing its markup fails.
class LabelGoneIssue : public test_support::TestIssue
{
public:
    using TestIssue::TestIssue;
    // 1000 is far past the one label the project has, so writing this issue's labels fails.
    void UseMissingLabel() { m_labels.push_back(1000); }
};

// Topics are written side by side; one failing late fails the save as it did
// one after the other: nothing replaced, the issues unsaved, and the topic
// message holds what the topics up to it reported, in issue order.
TEST_F(KV_ProjectBcfTest, TopicFailingAmongManyFailsTheSaveAndReportsInIssueOrder)
{
    project->AddIssueLabel(L"Structure");
    constexpr int kIssues = 24;
    constexpr int kFailing = 17;
    // The note each topic's outside document reference adds to the message.
    const auto noted = [](int i) {
        return L"Writing Markup: '../../outside-" + std::to_wstring(i) + L".pdf' is no file inside the archive";
    };
    for (int i = 0; i < kIssues; ++i)
    {
        if (i == kFailing)
        {
            auto* gone = new LabelGoneIssue(project, L"", false);
            project->AddIssue(gone);
            gone->UseMissingLabel();
            continue;
        }
        KV_Issue* issue = project->CreateIssue();
        issue->SetTitle(L"Topic " + std::to_wstring(i));
        // A reference outside the archive only adds a note; it does not fail the topic.
        issue->CreateDocumentReference()->referencedDocument = L"../../outside-" + std::to_wstring(i) + L".pdf";
    }
    const fs::path target = work / "project.bcf";
    WriteText(target, "the user's old archive");

    EXPECT_EQ(L"Error while saving issue XML file", TextOf([&] { project->Save(W(target), KV_BcfVersion_2_1); }));
    EXPECT_EQ("the user's old archive", ReadText(target));
    EXPECT_EQ(1, std::distance(fs::directory_iterator(work), fs::directory_iterator())) << "nothing left beside";
    EXPECT_TRUE(project->GetIssueByIndex(0)->HasChanges());

    const std::wstring message = project->GetParseMessage();
    std::size_t last = 0;
    // Notes of topics 0 to 16 must appear in issue order: each found no earlier than the previous
    // one.
    for (int i = 0; i < kFailing; ++i)
    {
        const std::size_t at = message.find(noted(i));
        ASSERT_NE(std::wstring::npos, at) << i;
        EXPECT_LT(last, at + 1) << i;
        last = at;
    }
    // The failing topic's exception text follows the last note.
    EXPECT_NE(std::wstring::npos, message.find(L"Writing Markup issue exception", last));
    // Topics after the failing one leave no note, even if they were written alongside it.
    for (int i = kFailing + 1; i < kIssues; ++i)
        EXPECT_EQ(std::wstring::npos, message.find(noted(i))) << i;

    // Without the failing issue the same topics are saved, each once.
    project->RemoveIssueByIndex(kFailing);
    // The remaining 23 topics save without error.
    ASSERT_EQ(KV_ErrorCode::None, CodeOf([&] { project->Save(W(target), KV_BcfVersion_2_1); }));
    int markups = 0;
    for (const auto& entry : ArchiveEntries(target))
        markups += entry.first.size() > 11 && entry.first.compare(entry.first.size() - 11, 11, "/markup.bcf") == 0;
    EXPECT_EQ(kIssues - 1, markups);
    EXPECT_FALSE(project->GetIssueByIndex(0)->HasChanges());
}

// A picture still the file it was read from is packed byte for byte; one set
// since then is written from memory, and the file read is left as it was.
TEST_F(KV_ProjectBcfTest, PicturesArePackedFromTheirFileUntilANewOneIsSet)
{
    const std::string topic = "0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d";
    const std::string viewPoint = "1a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d";
    // Two pictures of different sizes, so the saved bytes show which one was packed.
    const std::vector<unsigned char> read = test_pictures::SmallPng(8, 4);
    const std::vector<unsigned char> set = test_pictures::SmallPng(6, 3);
    const std::string original(read.begin(), read.end());
    MakeArchive(work / "in.bcf",
                {{"bcf.version", kVersion21},
                 {topic + "/markup.bcf",
                  Markup(topic, "Picture", "<Viewpoints Guid=\"" + viewPoint +
                                               "\"><Viewpoint>viewpoint.bcfv</Viewpoint>"
                                               "<Snapshot>snapshot.png</Snapshot></Viewpoints>")},
                 {topic + "/viewpoint.bcfv", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<VisualizationInfo Guid=\"" +
                                                 viewPoint + "\"><Components/></VisualizationInfo>"},
                 {topic + "/snapshot.png", original}});
    project->Load(W(work / "in.bcf"));
    ASSERT_EQ(1u, project->GetNumberOfIssues());
    project->Save(W(work / "kept.bcf"), KV_BcfVersion_2_1);
    // Unchanged since the load, the picture is packed as the same bytes.
    EXPECT_EQ(original, ArchiveEntries(work / "kept.bcf").at(topic + "/snapshot.png"));

    KV_SnapShot* snapShot = project->GetIssueByIndex(0)->GetViewPointByIndex(0)->GetSnapShot();
    // Setting an image makes the next save write the picture from memory.
    snapShot->SetImage(set.data(), static_cast<unsigned>(set.size()));
    project->Save(W(work / "set.bcf"), KV_BcfVersion_2_1);
    EXPECT_EQ(std::string(set.begin(), set.end()), ArchiveEntries(work / "set.bcf").at(topic + "/snapshot.png"));
    // The unpacked file the picture was read from is left as it was.
    EXPECT_EQ(original, ReadText(Storage() / topic / "snapshot.png"));
}

// A save reads the components of every viewpoint it writes: those not asked
// for since the load are packed again afterwards, in every version, and a
// later save writes them alike. Components asked for stay unpacked.
TEST_F(KV_ProjectBcfTest, ASaveLeavesTheComponentsPackedAsTheLoadDid)
{
    const std::string topic = "0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d";
    const std::string viewPoint = "1a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d";
    // An IfcGuid of 22 characters: 0, nineteen Q's and the number plus 10.
    const auto component = [](int number) {
        return "<Component IfcGuid=\"0" + std::string(19, 'Q') + std::to_string(10 + number) + "\"/>";
    };
    // Selection holds 1 and 2, the visibility exceptions 1 to 7 and the colouring 3: seven
    // distinct components in all.
    std::string components = "<Selection>" + component(1) + component(2)
                             + "</Selection>"
                               "<Visibility DefaultVisibility=\"false\"><Exceptions>";
    for (int i = 1; i < 8; ++i)
        components += component(i);
    components += "</Exceptions></Visibility><Coloring><Color Color=\"FF00FF\">" + component(3) + "</Color></Coloring>";
    MakeArchive(work / "in.bcf",
                {{"bcf.version", kVersion21},
                 {topic + "/markup.bcf",
                  Markup(topic, "Packed",
                         "<Viewpoints Guid=\"" + viewPoint + "\"><Viewpoint>viewpoint.bcfv</Viewpoint></Viewpoints>")},
                 {topic + "/viewpoint.bcfv", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<VisualizationInfo Guid=\""
                                                 + viewPoint + "\"><Components>" + components
                                                 + "</Components></VisualizationInfo>"}});
    project->Load(W(work / "in.bcf"));
    ASSERT_EQ(1u, project->GetNumberOfIssues());
    KV_ViewPoint* read = project->GetIssueByIndex(0)->GetViewPointByIndex(0);
    // Loaded components are held packed.
    ASSERT_TRUE(read->HoldsComponentsPacked());
    // No comment names the viewpoint: it is no default one.
    const std::string entry = topic + "/" + viewPoint + "_viewpoint.bcfv";

    project->Save(W(work / "first.bcf"), KV_BcfVersion_2_1);
    // A 2.1 save and a 1.0 save both leave them packed.
    EXPECT_TRUE(read->HoldsComponentsPacked());
    project->Save(W(work / "old.bcfzip"), KV_BcfVersion_1_0);
    EXPECT_TRUE(read->HoldsComponentsPacked());
    EXPECT_EQ(7u, read->GetNumberOfComponents());
    const std::string first = ArchiveEntries(work / "first.bcf").at(entry);
    // The colour survives the save.
    EXPECT_NE(std::string::npos, first.find("FF00FF"));
    project->Save(W(work / "second.bcf"), KV_BcfVersion_2_1);
    // A second save of the untouched viewpoint writes the same bytes.
    EXPECT_EQ(first, ArchiveEntries(work / "second.bcf").at(entry));

    // Asking for component 3 unpacks the components.
    EXPECT_TRUE(read->ContainsComponent(W("0" + std::string(19, 'Q') + "13")));
    EXPECT_FALSE(read->HoldsComponentsPacked());
    project->Save(W(work / "asked.bcf"), KV_BcfVersion_2_1);
    EXPECT_FALSE(read->HoldsComponentsPacked());
    // Unpacked components are written as the same bytes as packed ones.
    EXPECT_EQ(first, ArchiveEntries(work / "asked.bcf").at(entry));
}

TEST_F(KV_ProjectBcfTest, ExtensionSchemaTravelsOnlyUnderABareName)
{
    const std::string guid = "0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d";
    const auto archiveWith = [&](const std::string& schema) {
        MakeArchive(work / "in.bcf", {{"bcf.version", kVersion21},
                                      {"project.bcfp", "<ProjectExtension><ExtensionSchema>" + schema +
                                                           "</ExtensionSchema></ProjectExtension>"},
                                      {"extensions.xsd", "<schema/>"},
                                      {guid + "/markup.bcf", Markup(guid, "T")}});
    };
    // A bare file name present in the archive is carried into the saved archive.
    archiveWith("extensions.xsd");
    project->Load(W(work / "in.bcf"));
    project->Save(W(work / "out.bcf"), KV_BcfVersion_2_1);
    EXPECT_EQ("<schema/>", ArchiveEntries(work / "out.bcf")["extensions.xsd"]);

    // A schema file named in a project file of the same archive, missing: saved without it.
    for (const std::string& schema : {std::string("../extensions.xsd"), std::string("/etc/passwd"),
                                      guid + "/markup.bcf", std::string("absent.xsd")})
    {
        // A parent path, an absolute path, a topic file and a missing bare name are never copied.
        SCOPED_TRACE(schema);
        Reopen();
        archiveWith(schema);
        project->Load(W(work / "in.bcf"));
        EXPECT_EQ(W(schema), project->GetExtensionSchema()) << "the text itself is kept";
        // The three unsafe names must be reported as ignored; the missing one is not checked for
        // that.
        if (schema != "absent.xsd")
        {
            EXPECT_NE(std::wstring::npos, project->GetParseReport().find(L"ignored"));
        }
        ASSERT_EQ(KV_ErrorCode::None, CodeOf([&] { project->Save(W(work / "out.bcf"), KV_BcfVersion_2_1); }));
        const std::map<std::string, std::string> entries = ArchiveEntries(work / "out.bcf");
        EXPECT_EQ(0u, entries.count("extensions.xsd"));
        EXPECT_EQ(0u, entries.count("passwd"));
        EXPECT_EQ(0u, entries.count("absent.xsd"));
    }
}

TEST_F(KV_ProjectBcfTest, SingleTopicOperationsAndRootFiles)
{
    // A null issue is refused with InvalidIssue.
    EXPECT_EQ(KV_ErrorCode::InvalidIssue, CodeOf([&] { project->LoadIssueFromFile(nullptr); }));

    // Root files of the active project only.
    project->SetTitle(L"Tower");
    const fs::path root = work / "root";
    fs::create_directories(root);
    // 2.0 writes both root files into an existing folder.
    EXPECT_TRUE(project->WriteBCFRootFiles(W(root), KV_BcfVersion_2_0));
    EXPECT_TRUE(fs::exists(root / "bcf.version"));
    EXPECT_TRUE(fs::exists(root / "project.bcfp"));
    // 1.1 writes no root files, so even a missing folder succeeds, while 2.1 fails there.
    EXPECT_TRUE(project->WriteBCFRootFiles(W(work / "nowhere"), KV_BcfVersion_1_1));
    EXPECT_FALSE(project->WriteBCFRootFiles(W(work / "nowhere"), KV_BcfVersion_2_1));

    // Insert orders by modification time and does nothing else.
    KV_Issue* recent = project->CreateIssue();
    // Modified at epoch second 1000000000, before the issue just created, so Insert places it
    // first.
    auto* older = new KV_Issue(project, L"", false);
    older->SetEpochModifiedOn(1000000000);
    project->Insert(older);
    ASSERT_EQ(2u, project->GetNumberOfIssues());
    EXPECT_EQ(older, project->GetIssueByIndex(0));
    EXPECT_EQ(recent, project->GetIssueByIndex(1));
    // Insert gives the issue no index.
    EXPECT_FALSE(older->HasIndex());

    // A single topic folder into a BCF import/export project.
    const std::string guid = "0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d";
    WriteText(work / "topic" / "markup.bcf", Markup(guid, "Imported"));
    WriteText(work / "bad" / "markup.bcf", "<Markup>");
    // A manager of its own: an import/export project turns local storage off
    // for its manager's life, which must not reach the tests after this one.
    test_support::TestManager own;
    // A local user, as SetUp sets on the shared manager.
    own.SetActiveUser(L"Local User", L"", L"secret", L"local@example.com", L"");
    own.SelectProjectByIndex(own.CreateBcfImportExportProject());
    auto* import = dynamic_cast<KV_Project*>(own.GetActiveProject());
    ASSERT_NE(import, nullptr);
    KV_Issue* imported = nullptr;
    // Imports the topic folder's markup as a new issue.
    ASSERT_EQ(KV_ErrorCode::None, CodeOf([&] { imported = import->ImportIssueFromFile(W(work / "topic")); }));
    EXPECT_EQ(L"Imported", imported->GetTitle());
    EXPECT_EQ(1u, import->GetNumberOfIssues());
    // A broken markup fails with FileRead, yet its issue is added with an error.
    EXPECT_EQ(KV_ErrorCode::FileRead, CodeOf([&] { import->ImportIssueFromFile(W(work / "bad")); }));
    ASSERT_EQ(2u, import->GetNumberOfIssues());
    EXPECT_TRUE(import->GetIssueByIndex(1)->HasActiveError());
    // An import/export project refuses Load.
    EXPECT_EQ(KV_ErrorCode::OperationDenied, CodeOf([&] { import->Load(W(work / "x.bcf")); }));
}

} // namespace

} // namespace test_KV_ProjectBcf
