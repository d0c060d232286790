/*
 * Tests how topic visualization files are read into viewpoints and written back out in each
 * supported version. A shared fixture drops XML into a fresh topic folder, parses it with
 * ParseXmlViewPoint, and pulls the single resulting viewpoint. Generated output is reloaded with
 * pugixml, and the 2.1 form is checked against the schema. Parameterised reference cases unzip
 * shared sample archives and check their documented components and visibility. Table-driven tests
 * cover component rules, limits, cameras, paths, snapshots and version-specific output.
 * LoadIssuesHelper::parseMsg is a shared report buffer, so tests that check it clear it before
 * parsing.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "ControllerXMLTreeTestSupport.h"
#include "KV_ClippingPlane.h"
#include "KV_Component.h"
#include "KV_Line.h"
#include "KV_SnapShot.h"
#include "KV_ViewPoint.h"
#include "support/TestPaths.h"

namespace test_ControllerXMLTreeVisualization {

using namespace Korvalith_internal;
using xml_test::BcfWorld;
using xml_test::Narrow;
using xml_test::Wide;

namespace {

// Four 22-character GlobalIds, each one digit repeated, so XML literals below can spell them out
// and compare them with these constants.
const wchar_t* const G1 = L"1111111111111111111111";
const wchar_t* const G2 = L"2222222222222222222222";
const wchar_t* const G3 = L"3333333333333333333333";
const wchar_t* const G4 = L"4444444444444444444444";
// Viewpoint guid passed to every fixture parse; the report lines checked below embed it, so the
// expected messages are built from it.
const std::wstring VP_GUID = L"0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d";

// One component the tests expect a viewpoint to hold after reading, with the flags and colour its
// record must carry.
struct ExpectedComponent
{
    std::wstring ifcGuid;
    bool selected;
    bool visible;
    std::wstring colour;
};

// Returns null when the viewpoint holds no component with this GlobalId; otherwise the record at
// the index FindComponentIndex reports.
const KV_ComponentRecord* FindRecord(KV_ViewPoint* viewPoint, const std::wstring& ifcGuid)
{
    // Output parameter filled by FindComponentIndex; it is read only when the lookup succeeds.
    unsigned long position = 0;
    if (!viewPoint->FindComponentIndex(ifcGuid, position))
        return nullptr;
    return viewPoint->GetInternalComponent(position);
}

// Checks each expected component in turn; components the viewpoint holds beyond this list are not
// looked at, so callers compare the total count separately.
void ExpectComponents(KV_ViewPoint* viewPoint, const std::vector<ExpectedComponent>& expected)
{
    for (const ExpectedComponent& component : expected)
    {
        const KV_ComponentRecord* record = FindRecord(viewPoint, component.ifcGuid);
        // ASSERT inside a void helper returns from this helper only, so a missing record stops the
        // check of the remaining expected components while the calling test goes on.
        ASSERT_NE(nullptr, record) << Narrow(component.ifcGuid);
        EXPECT_EQ(component.selected, record->selected) << Narrow(component.ifcGuid);
        EXPECT_EQ(component.visible, record->visible) << Narrow(component.ifcGuid);
        // The record stores its colour as narrow text, so the wide expectation is narrowed before
        // the comparison.
        EXPECT_EQ(Narrow(component.colour), record->color) << Narrow(component.ifcGuid);
    }
}

// The one viewpoint an issue got from reading a file.
KV_ViewPoint* OnlyViewPoint(KV_Issue* issue)
{
    // A count other than one records a failure but does not stop the test. With several viewpoints
    // the first is still returned, and null comes back only when there are none.
    EXPECT_EQ(1u, issue->GetNumberOfViewPoints());
    return issue->GetNumberOfViewPoints() == 0 ? nullptr : issue->GetViewPointByIndex(0);
}

// Fixture behind most tests: each call creates a new issue in its own BcfWorld, so cases in one
// test do not share files.
class VisualizationTest : public ::testing::Test
{
protected:
    // A topic folder holding one visualization file with this content.
    KV_Issue* IssueWithFile(const std::string& content, const std::string& name = "viewpoint.bcfv")
    {
        // A fresh issue per call, so each file lands in its own topic folder and never overwrites
        // an earlier case's file.
        KV_Issue* issue = world.FileIssue(L"");
        xml_test::WriteText(BcfWorld::TopicFolder(issue) + "/" + name, content);
        return issue;
    }

    // Reads a visualization file with these children of "VisualizationInfo".
    KV_ViewPoint* Read(const std::string& children)
    {
        // Wraps the given children in the root element so cases only spell out the part they test.
        KV_Issue* issue = IssueWithFile("<VisualizationInfo>" + children + "</VisualizationInfo>");
        // No snapshot name is passed, so only the visualization file itself is read; the report
        // buffer is printed if parsing fails.
        EXPECT_TRUE(ControllerXMLTree::ParseXmlViewPoint(issue, VP_GUID, L"viewpoint.bcfv", L""))
            << Narrow(LoadIssuesHelper::parseMsg);
        return OnlyViewPoint(issue);
    }

    // Writes the viewpoint and loads the written document.
    std::string Write(KV_ViewPoint* viewPoint, KV_BcfVersion version, pugi::xml_document& document)
    {
        // Output goes into the viewpoint's own topic folder, always as out.bcfv, so a second Write
        // of any viewpoint in that topic replaces the first file.
        const std::string folder = BcfWorld::TopicFolder(viewPoint->GetIssue());
        EXPECT_TRUE(ControllerXMLTree::GenerateXmlViewPoint(*viewPoint, Wide(folder), version, L"out.bcfv"))
            << Narrow(LoadIssuesHelper::parseMsg);
        const std::string path = folder + "/out.bcfv";
        // load_file replaces whatever the document held, so one document can be reused across
        // writes.
        EXPECT_EQ(pugi::status_ok, document.load_file(path.c_str()).status);
        return path;
    }

    // Writes the viewpoint as 2.1, checks the file against the schema and
    // reads it into a viewpoint of another topic.
    KV_ViewPoint* RoundTrip(KV_ViewPoint* viewPoint, pugi::xml_document& written)
    {
        // Only the 2.1 form is round-tripped, because that is the form checked against the schema
        // here.
        const std::string path = Write(viewPoint, KV_BcfVersion_2_1, written);
        EXPECT_VALID(path, "visinfo.xsd");
        // The written text is copied under the fixture's standard file name into a new topic, so
        // the reread viewpoint shares nothing with the original.
        KV_Issue* other = IssueWithFile(xml_test::ReadText(path));
        EXPECT_TRUE(ControllerXMLTree::ParseXmlViewPoint(other, VP_GUID, L"viewpoint.bcfv", L""));
        return OnlyViewPoint(other);
    }

    // Each call files a new issue and gives it one viewpoint, so writing tests start with an empty
    // viewpoint.
    KV_ViewPoint* NewViewPoint() { return world.FileIssue(L"")->AddSortedViewpoint(); }

    // Projection types are compared by the project's index for a label rather than by a fixed
    // number.
    unsigned ProjectionType(const wchar_t* label) { return world.project->GetProjectionTypeIndex(label); }

    BcfWorld world;
};

// ---------------------------------------------------------------- the reference cases

struct ReferenceCase
{
    // Folder of the case under the shared testcases directory; it also names the test instance
    // through PrintTo.
    const char* folder;
    const char* archive;
    const wchar_t* topic;
    const wchar_t* viewPoint;
    const wchar_t* file;
    const wchar_t* snapshot;
    std::vector<ExpectedComponent> components;
    // Number of components the viewpoint must hold right after reading the case.
    unsigned long held;
    std::vector<std::wstring> hidden; // named hidden by the case, held or not
    bool othersVisible;               // every component the file does not list
    // Expected value of the SpacesVisible view setup hint after reading.
    bool spacesVisible;
};

// Lets gtest print a case, and PrintToStringParamName uses that output to name each instance.
void PrintTo(const ReferenceCase& c, std::ostream* os) { *os << test_support::ReferenceCaseName(c.folder); }

// Each entry lists folder, archive, topic guid, viewpoint guid, visualization file, snapshot file,
// expected components, held count, hidden ids, default visibility and spaces flag, in field order.
std::vector<ReferenceCase> ReferenceCases()
{
    return {
        {"2.1/Visualization/All parts of curtain wall visible", "All parts of curtain walls visible.bcf",
         L"ee9a9498-698b-44ed-8ece-b3ae3b480a90", L"cfeed42b-17c2-4851-8b93-07dda9188d2f", L"viewpoint.bcfv",
         L"snapshot.png", {{L"2_hQ1Rixj6lgHTra$L72O4", false, true, L""}}, 1, {}, false, false},
        {"2.1/Visualization/All parts of decomposed object except one visible", "All parts except one visible.bcf",
         L"28942812-8783-4d92-9c54-8a8f31937975", L"1605cfd7-f798-4e4f-b6c3-18562ad6df13", L"viewpoint.bcfv",
         L"snapshot.png", {{L"32HeOfyn55zOiSkf6rlfHs", false, true, L""}}, 36, {L"14rw$C3xD3ZeUJL3YaqCEK"}, false,
         false},
        {"2.1/Visualization/Component Selection", "Component Selection.bcf", L"5ed97d64-f1be-487e-9f80-5ad19576f51a",
         L"817b50b5-f6b2-4e5d-8a37-b692d67cdd91", L"Viewpoint_817b50b5-f6b2-4e5d-8a37-b692d67cdd91.bcfv",
         L"Snapshot_817b50b5-f6b2-4e5d-8a37-b692d67cdd91.png",
         {{L"1GU8BMEqHBQxVAbwRD$4Jj", true, true, L""},
          {L"0AQJSsoeDDvwVqSNcwjy55", true, true, L""},
          {L"3DOu_tSXP6evQgY8Ml4CtC", true, true, L""}},
         3, {}, true, false},
        {"2.1/Visualization/One part of decomposed object visible", "One part visible.bcf", L"3146b55f-ac72-4490-bb06-60cc254b3d8e",
         L"e5c663c1-ad6f-4067-b861-65b7584e4cfa", L"viewpoint.bcfv", L"snapshot.png",
         {{L"32HeOfyn55zOiSkf6rlfHs", false, true, L""}}, 1, {}, false, false},
        {"2.1/Visualization/Single visible space", "case.bcf", L"a3befb7d-8395-4e52-bbca-382fc4198217",
         L"cd21c8ce-c0b8-4554-b623-2ae1d3798806", L"viewpoint.bcfv", L"snapshot.png",
         {{L"1bbI761TbBCOoIa5Kt6PXt", false, true, L""}}, 1, {}, false, false},
        {"2.1/Visualization/Single visible wall", "case.bcf", L"d029895e-2bdc-4f48-8bf4-8e540425f238",
         L"96604a56-c32d-49a9-9e81-70bc1c961568", L"viewpoint.bcfv", L"snapshot.png",
         {{L"1E8YkwPMfB$h99jtn_uAjI", false, true, L""}}, 1, {}, false, false},
        {"2.1/Visualization/all components and spaces visible", "case.bcf", L"2c02d25f-6cb7-4c14-8737-9c340699d351",
         L"20d8e1e0-7987-4baf-aaa1-e79246f4ca0b", L"viewpoint.bcfv", L"snapshot.png", {}, 0, {}, true, true},
        {"2.1/Visualization/single invisible wall", "case.bcf", L"e1fff3a6-db0f-48e8-a240-0e2f38b2fc21",
         L"194f2ccb-9526-4f41-bfe0-635397a79873", L"viewpoint.bcfv", L"snapshot.png",
         {{L"1E8YkwPMfB$h99jtn_uAjI", false, false, L""}}, 1, {L"1E8YkwPMfB$h99jtn_uAjI"}, true, false},
        // The older form: two selected walls, four hidden ones, the rest visible.
        {"2.0/Markup/MultipleFilesInHeader", "MultipleFilesInHeader.bcfzip", L"0656f0fb-d1d2-463d-bfb2-a31590c269fc",
         L"5823a9b9-594a-48c3-afab-230e1a1bd0b9", L"viewpoint.bcfv", L"snapshot.png",
         {{L"0VSwrt2fv2LwdJyikI8wPj", true, true, L""}, {L"32HeOfyn55zOiSkf6rlfHs", true, true, L""}},
         6,
         {L"3VFVgZuu9FQuS2Mqppb_Sx", L"1bbI761TbBCOoIa5Kt6PXt", L"1m5wAJelDFdhn6qBdOGjos", L"1E8YkwPMfB$h99jtn_uAjI"},
         true,
         false},
    };
}

// Combines the fixture with the case parameter; no members of its own.
class VisualizationReferenceTest : public VisualizationTest, public ::testing::WithParamInterface<ReferenceCase>
{
};

TEST_P(VisualizationReferenceTest, ShowsWhatItsDescriptionSaysAndKeepsItWhenWrittenAgain)
{
    const ReferenceCase& reference = GetParam();
    // Each case gets its own world, and the archive is unpacked into that world's storage rather
    // than the fixture's.
    BcfWorld caseWorld;
    const std::string archive =
        test_support::SharedDir() + "/bcf/testcases/" + reference.folder + "/" + reference.archive;
    ASSERT_TRUE(xml_test::Unzip(archive, caseWorld.storage.Path()));
    // The issue is filed under the archive's topic guid, so the parse finds the unzipped topic
    // folder.
    KV_Issue* issue = caseWorld.FileIssue(reference.topic);

    ASSERT_TRUE(ControllerXMLTree::ParseXmlViewPoint(issue, reference.viewPoint, reference.file, reference.snapshot))
        << Narrow(LoadIssuesHelper::parseMsg);
    KV_ViewPoint* viewPoint = OnlyViewPoint(issue);
    ASSERT_NE(nullptr, viewPoint);
    // The parsed viewpoint keeps the guid given to the parser.
    EXPECT_EQ(reference.viewPoint, viewPoint->GetGuid());
    EXPECT_EQ(reference.held, viewPoint->GetNumberOfComponents());
    ExpectComponents(viewPoint, reference.components);
    // Only this case lists a hidden part the viewpoint does not hold, so here every held component
    // must be visible, while the hidden one falls under the default.
    if (reference.folder == std::string("2.1/Visualization/All parts of decomposed object except one visible"))
    {
        // Every part the case lists is visible.
        for (unsigned long position = 0; position < reference.held; ++position)
            EXPECT_TRUE(viewPoint->GetInternalComponent(position)->visible);
    }
    EXPECT_EQ(reference.spacesVisible, viewPoint->GetViewSetupHint(KV_ViewSetupHint::SpacesVisible));
    EXPECT_EQ(reference.snapshot, viewPoint->GetSnapShot()->GetFileName());
    // The viewpoint should report a selection exactly when some expected component is selected.
    const bool anySelected = std::any_of(reference.components.begin(), reference.components.end(),
                                         [](const ExpectedComponent& component) { return component.selected; });
    EXPECT_EQ(anySelected, viewPoint->HasSelectedComponents());

    // Written as 2.1: valid, the same default for the components not
    // listed, and every listed component as it was.
    pugi::xml_document written;
    // Same path and name Write would use; written inline so failures stop the test through ASSERT.
    const std::string path = BcfWorld::TopicFolder(issue) + "/out.bcfv";
    ASSERT_TRUE(ControllerXMLTree::GenerateXmlViewPoint(*viewPoint, Wide(BcfWorld::TopicFolder(issue)),
                                                        KV_BcfVersion_2_1, L"out.bcfv"));
    EXPECT_VALID(path, "visinfo.xsd");
    ASSERT_EQ(pugi::status_ok, written.load_file(path.c_str()).status);
    const pugi::xml_node visibility = written.child("VisualizationInfo").child("Components").child("Visibility");
    // The written default must match the case's default for components the file does not list; a
    // missing attribute reads as false.
    EXPECT_EQ(reference.othersVisible, visibility.attribute("DefaultVisibility").as_bool(false));
    // Each id the case names as hidden must end up hidden. If the viewpoint holds it, its own flag
    // counts; otherwise the default does. For example, the 2.0 case holds its four hidden walls,
    // and the "except one" case falls back to a false default.
    for (const std::wstring& hidden : reference.hidden)
    {
        const KV_ComponentRecord* record = FindRecord(viewPoint, hidden);
        const bool listed = record != nullptr;
        EXPECT_FALSE(listed ? record->visible : reference.othersVisible) << Narrow(hidden);
    }

    // The written 2.1 text is read into a second topic of the same world to show nothing is lost
    // in one round.
    KV_Issue* again = caseWorld.FileIssue(L"");
    xml_test::WriteText(BcfWorld::TopicFolder(again) + "/viewpoint.bcfv", xml_test::ReadText(path));
    ASSERT_TRUE(ControllerXMLTree::ParseXmlViewPoint(again, reference.viewPoint, L"viewpoint.bcfv", L""));
    KV_ViewPoint* reread = OnlyViewPoint(again);
    ASSERT_NE(nullptr, reread);
    // Components are compared position by position, so the reread must keep both the count and the
    // order.
    ASSERT_EQ(viewPoint->GetNumberOfComponents(), reread->GetNumberOfComponents());
    for (unsigned long position = 0; position < viewPoint->GetNumberOfComponents(); ++position)
    {
        const KV_ComponentRecord* before = viewPoint->GetInternalComponent(position);
        const KV_ComponentRecord* after = reread->GetInternalComponent(position);
        EXPECT_STREQ(before->ifcGuid, after->ifcGuid);
        EXPECT_EQ(before->visible, after->visible);
        EXPECT_EQ(before->selected, after->selected);
    }
}

// One instance per reference case, named from its folder.
INSTANTIATE_TEST_SUITE_P(Reference, VisualizationReferenceTest, ::testing::ValuesIn(ReferenceCases()),
                         ::testing::PrintToStringParamName());

// ---------------------------------------------------------------- reading components

struct ComponentsCase
{
    const char* name;
    std::string components;
    std::vector<ExpectedComponent> expected;
    // Components the viewpoint must hold in total, so stray extra records are caught.
    unsigned long held;
};

TEST_F(VisualizationTest, ComponentsFollowTheDefaultVisibilityUnlessTheyAreExceptions)
{
    // Cases for the 2.1 layout (Selection, Visibility with Exceptions, Coloring) and the older
    // flat Component list. In "a missing DefaultVisibility is false", G1 as an exception becomes
    // visible and the selected G2 keeps the false default.
    const std::vector<ComponentsCase> cases = {
        {"selection keeps the default, exceptions differ from it",
         R"(<Selection><Component IfcGuid="1111111111111111111111"/></Selection>
            <Visibility DefaultVisibility="true"><Exceptions>
              <Component IfcGuid="2222222222222222222222"/><Component IfcGuid="3333333333333333333333"/>
            </Exceptions></Visibility>)",
         {{G1, true, true, L""}, {G2, false, false, L""}, {G3, false, false, L""}},
         3},
        {"without Visibility nothing is hidden",
         R"(<Selection><Component IfcGuid="1111111111111111111111"/></Selection>)", {{G1, true, true, L""}}, 1},
        {"a missing DefaultVisibility is false",
         R"(<Selection><Component IfcGuid="2222222222222222222222"/></Selection>
            <Visibility><Exceptions><Component IfcGuid="1111111111111111111111"/></Exceptions></Visibility>)",
         {{G1, false, true, L""}, {G2, true, false, L""}},
         2},
        {"a selected exception",
         R"(<Selection><Component IfcGuid="1111111111111111111111"/></Selection>
            <Visibility DefaultVisibility="true"><Exceptions><Component IfcGuid="1111111111111111111111"/></Exceptions></Visibility>)",
         {{G1, true, false, L""}},
         1},
        {"a colour named twice keeps its last group",
         R"(<Visibility DefaultVisibility="true"/><Coloring>
              <Color Color="FF0000"><Component IfcGuid="1111111111111111111111"/></Color>
              <Color Color="FF0000"><Component IfcGuid="2222222222222222222222"/></Color>
            </Coloring>)",
         {{G2, false, true, L"FF0000"}},
         1},
        {"a selected component gets its colour",
         R"(<Selection><Component IfcGuid="1111111111111111111111"/></Selection>
            <Visibility DefaultVisibility="false"/>
            <Coloring><Color Color="00FF00"><Component IfcGuid="1111111111111111111111"/></Color></Coloring>)",
         {{G1, true, false, L"00FF00"}},
         1},
        {"older form: hidden ones count only until a visible one turns up",
         R"(<Component IfcGuid="1111111111111111111111" Visible="false"/>
            <Component IfcGuid="2222222222222222222222" Visible="false"/>
            <Component IfcGuid="3333333333333333333333" Visible="false"/>
            <Component IfcGuid="4444444444444444444444"/>)",
         {{G4, false, true, L""}},
         1},
        {"older form: selection, colour and hidden components",
         R"(<Component IfcGuid="1111111111111111111111" Visible="false"/>
            <Component IfcGuid="2222222222222222222222" Selected="true"/>
            <Component IfcGuid="3333333333333333333333" Color="0000FF" Visible="false"/>)",
         {{G1, false, false, L""}, {G2, true, true, L""}, {G3, false, false, L"0000FF"}},
         3},
    };
    // SCOPED_TRACE tags any failure with the case name; each case reads into its own issue.
    for (const ComponentsCase& test : cases)
    {
        SCOPED_TRACE(test.name);
        KV_ViewPoint* viewPoint = Read("<Components>" + test.components + "</Components>");
        ASSERT_NE(nullptr, viewPoint);
        EXPECT_EQ(test.held, viewPoint->GetNumberOfComponents());
        ExpectComponents(viewPoint, test.expected);
        // Components read from a file mark the viewpoint as coming from a BCF file.
        EXPECT_EQ(KV_InstantiationType::BcfFile, viewPoint->GetInstantiationType());
    }
}

// A GlobalId with a character outside ASCII cannot be one: the store holds
// no such id, and the read report says how many were left out. A colour
// keeps such a character as '?' (no colour the 2.1 writer would take).
TEST_F(VisualizationTest, GlobalIdsOutsideAsciiAreLeftOutWithAReportLine)
{
    // The non-ASCII character uses more than one byte, so the string is 22 characters but longer
    // in bytes.
    const std::string outside = "111111111111111111111\xC3\xA9"; // 22 characters, the last one outside ASCII
    // Each pair holds a case and the left-out count its report line must give. The 2.1 form drops
    // three ids: one in Selection, one in Exceptions and one in Coloring. The older form drops
    // two, while G3 stays with its colour reduced to '?'.
    const std::vector<std::pair<ComponentsCase, int>> cases = {
        {{"2.1 form",
          "<Selection><Component IfcGuid=\"" + outside + "\"/><Component IfcGuid=\"1111111111111111111111\"/>"
          "</Selection><Visibility DefaultVisibility=\"true\"><Exceptions><Component IfcGuid=\"" + outside +
              "\"/></Exceptions></Visibility><Coloring><Color Color=\"00FF0\xC3\xA9\"><Component "
              "IfcGuid=\"2222222222222222222222\"/><Component IfcGuid=\"\xC3\xA9\"/></Color></Coloring>",
          {{G1, true, true, L""}, {G2, false, true, L"00FF0?"}},
          2},
         3},
        {{"older form",
          "<Component IfcGuid=\"" + outside + "\" Selected=\"true\"/><Component IfcGuid=\"" + outside +
              "\" Visible=\"false\"/><Component IfcGuid=\"3333333333333333333333\" Color=\"\xC3\xA9\"/>",
          {{G3, false, true, L"?"}},
          1},
         2},
    };
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.first.name);
        // The report buffer is shared, so it is cleared to check only this case's report line.
        LoadIssuesHelper::parseMsg.clear();
        KV_ViewPoint* viewPoint = Read("<Components>" + test.first.components + "</Components>");
        ASSERT_NE(nullptr, viewPoint);
        EXPECT_EQ(test.first.held, viewPoint->GetNumberOfComponents());
        ExpectComponents(viewPoint, test.first.expected);
        // The exact report line includes the viewpoint guid and the left-out count, e.g. 3 for the
        // 2.1 form.
        EXPECT_TRUE(xml_test::Contains(LoadIssuesHelper::parseMsg,
                                       L" Viewpoint '" + VP_GUID + L"': " + std::to_wstring(test.second) +
                                           L" component entries whose IFC GlobalId holds characters outside ASCII left out."))
            << Narrow(LoadIssuesHelper::parseMsg);
    }
}

// Builds one oversized list in each form, 10001 older-form selected components and 25001 ids in a
// 2.1 Selection. The test expects no components at all rather than a shortened list.
TEST_F(VisualizationTest, TooManySelectedComponentsLeaveTheViewpointWithoutComponents)
{
    std::string older;
    std::string since2_1 = "<Selection>";
    for (int index = 0; index < 25001; ++index)
    {
        // 22 digits plus the terminating null.
        char ifcGuid[23];
        // Zero-padded decimal index, e.g. 5 becomes 21 zeros followed by 5, so every id is
        // distinct and 22 characters long.
        std::snprintf(ifcGuid, sizeof(ifcGuid), "%022d", index);
        if (index < 10001)
            older += std::string("<Component Selected=\"true\" IfcGuid=\"") + ifcGuid + "\"/>";
        since2_1 += std::string("<Component IfcGuid=\"") + ifcGuid + "\"/>";
    }
    // A Visibility element is appended so the 2.1 list has both parts of its usual layout.
    since2_1 += "</Selection><Visibility DefaultVisibility=\"true\"/>";
    for (const std::string& components : {older, since2_1})
    {
        KV_ViewPoint* viewPoint = Read("<Components>" + components + "</Components>");
        ASSERT_NE(nullptr, viewPoint);
        EXPECT_EQ(0u, viewPoint->GetNumberOfComponents());
    }
}

// ---------------------------------------------------------------- cameras and geometry

std::string Point(const char* name, double x, double y, double z)
{
    // std::to_string writes six decimals, so 1 becomes 1.000000.
    return std::string("<") + name + "><X>" + std::to_string(x) + "</X><Y>" + std::to_string(y) + "</Y><Z>" +
           std::to_string(z) + "</Z></" + name + ">";
}

std::string Lines(int count)
{
    std::string lines = "<Lines>";
    // Line i runs from (i,0,0) to (i,1,0), so lines differ by their X coordinate.
    for (int index = 0; index < count; ++index)
        lines += "<Line>" + Point("StartPoint", index, 0, 0) + Point("EndPoint", index, 1, 0) + "</Line>";
    return lines + "</Lines>";
}

std::string ClippingPlanes(int count)
{
    std::string planes = "<ClippingPlanes>";
    // Plane i sits at (i,0,0) and faces +Z, so a kept plane's index can be read back from its X
    // location.
    for (int index = 0; index < count; ++index)
        planes += "<ClippingPlane>" + Point("Location", index, 0, 0) + Point("Direction", 0, 0, 1) + "</ClippingPlane>";
    return planes + "</ClippingPlanes>";
}

TEST_F(VisualizationTest, CamerasAreReadAndTheLastOneSetsTheProjection)
{
    // Both cameras are read and kept; the perspective one comes last and therefore sets the
    // projection type.
    KV_ViewPoint* viewPoint =
        Read("<OrthogonalCamera>" + Point("CameraViewPoint", 1, 2, 3) + Point("CameraDirection", 0, 0, -1) +
             Point("CameraUpVector", 0, 1, 0) + "<ViewToWorldScale>2.5</ViewToWorldScale></OrthogonalCamera>" +
             "<PerspectiveCamera>" + Point("CameraViewPoint", 4, 5, 6) + Point("CameraDirection", 1, 0, 0) +
             Point("CameraUpVector", 0, 0, 1) + "<FieldOfView>55</FieldOfView></PerspectiveCamera>");
    ASSERT_NE(nullptr, viewPoint);
    EXPECT_EQ(ProjectionType(L"Perspective"), viewPoint->GetProjectionType());
    EXPECT_DOUBLE_EQ(3, viewPoint->GetOrthogonalCameraViewPoint().GetZ());
    EXPECT_DOUBLE_EQ(2.5, viewPoint->GetOrthogonalCameraViewToWorldScale());
    EXPECT_DOUBLE_EQ(4, viewPoint->GetPerspectiveCameraViewPoint().GetX());
    EXPECT_DOUBLE_EQ(55, viewPoint->GetPerspectiveCameraFieldOfView());

    // A sheet camera after a drawing viewport takes over client, first id and corners.
    KV_ViewPoint* drawing = Read(
        "<DrawingViewport><Client>ArchiCAD</Client><ViewName>Plan</ViewName><ViewType>3</ViewType>"
        "<ViewStory>-1</ViewStory><ViewID1>7</ViewID1><ViewID2>8</ViewID2><ViewLeftTop><X>1.5</X><Y>2.5</Y></ViewLeftTop>"
        "<ViewRightBottom><X>3.5</X><Y>4.5</Y></ViewRightBottom></DrawingViewport>"
        "<SheetCamera><SheetID>42</SheetID><TopLeft><X>10</X><Y>20</Y></TopLeft></SheetCamera>");
    ASSERT_NE(nullptr, drawing);
    EXPECT_EQ(ProjectionType(L"Drawing"), drawing->GetProjectionType());
    EXPECT_EQ(L"Revit", drawing->GetDrawingViewportClient());
    EXPECT_EQ(L"Plan", drawing->GetDrawingViewportViewName());
    EXPECT_EQ(-1, drawing->GetDrawingViewportViewStory());
    EXPECT_EQ(42u, drawing->GetDrawingViewportViewID1());
    EXPECT_EQ(8u, drawing->GetDrawingViewportViewID2());
    EXPECT_DOUBLE_EQ(10, drawing->GetDrawingViewportViewLeftTop().GetX());
    EXPECT_DOUBLE_EQ(0, drawing->GetDrawingViewportViewRightBottom().GetY());
}

TEST_F(VisualizationTest, LinesAndClippingPlanesWithinTheirLimits)
{
    // Each case gives XML children and the expected counts of lines and planes after reading.
    struct
    {
        std::string children;
        unsigned lines;
        unsigned planes;
    } cases[] = {
        {Lines(500), 500, 0},
        {Lines(501), 0, 0},
        {ClippingPlanes(12), 0, 10},
    };
    for (const auto& test : cases)
    {
        KV_ViewPoint* viewPoint = Read(test.children);
        ASSERT_NE(nullptr, viewPoint);
        EXPECT_EQ(test.planes, viewPoint->GetNumberOfClippingPlanes());
        // Connected lines become annotations; the lines themselves stay.
        EXPECT_EQ(test.lines, viewPoint->GetNumberOfLines());
        if (test.planes != 0)
        {
            EXPECT_DOUBLE_EQ(9, viewPoint->GetClippingPlaneByIndex(9)->GetLocation().GetX());
            EXPECT_DOUBLE_EQ(1, viewPoint->GetClippingPlaneByIndex(9)->GetDirection().GetZ());
        }
    }
}

// ---------------------------------------------------------------- files and names

TEST_F(VisualizationTest, MissingBrokenAndMisnamedFiles)
{
    // Each case sets the file's content, the name passed to the parser, its return value, the
    // resulting viewpoint count and a text the report must contain.
    struct
    {
        const char* name;
        std::string content;
        std::wstring fileName;
        bool result;
        unsigned viewPoints;
        std::wstring message;
    } cases[] = {
        {"missing file", "", L"other.bcfv", true, 0, L""},
        {"broken XML", "<VisualizationInfo attribute=>", L"viewpoint.bcfv", false, 0, L" XML parsed with errors: "},
        {"an end tag that does not match", "<VisualizationInfo><Components></VisualizationInfo>", L"viewpoint.bcfv",
         true, 1, L" End tag mismatch, some data may be missing."},
        {"not a visualization file", "<Other/>", L"viewpoint.bcfv", true, 0, L""},
        {"a path out of the topic folder", "<VisualizationInfo/>", L"../viewpoint.bcfv", true, 0, L"ignored"},
        {"a sub-folder", "<VisualizationInfo/>", L"sub/viewpoint.bcfv", true, 0, L"ignored"},
        {"an absolute path", "<VisualizationInfo/>", L"/etc/passwd", true, 0, L"ignored"},
        {"the folder itself", "<VisualizationInfo/>", L"..", true, 0, L"ignored"},
    };
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.name);
        LoadIssuesHelper::parseMsg.clear();
        KV_Issue* issue = IssueWithFile(test.content);
        EXPECT_EQ(test.result, ControllerXMLTree::ParseXmlViewPoint(issue, VP_GUID, test.fileName, L""));
        EXPECT_EQ(test.viewPoints, issue->GetNumberOfViewPoints());
        EXPECT_TRUE(xml_test::Contains(LoadIssuesHelper::parseMsg, test.message)) << Narrow(LoadIssuesHelper::parseMsg);
    }
}

TEST_F(VisualizationTest, SnapshotsAreTakenOnlyFromFilesOfTheTopicFolder)
{
    // One topic and one visualization file serve every case; only the snapshot name changes.
    KV_Issue* issue = IssueWithFile("<VisualizationInfo/>");
    const std::string folder = BcfWorld::TopicFolder(issue);
    const std::vector<unsigned char> png = xml_test::SmallPng();
    // A real PNG is placed in the topic folder so the first case has a picture to load.
    xml_test::WriteText(folder + "/picture.png", std::string(png.begin(), png.end()));

    struct
    {
        std::wstring snapshot;
        std::wstring fileName;
        std::wstring message;
    } cases[] = {
        {L"picture.png", L"picture.png", L""},
        {L"missing.png", L"", L" Snapshot (" + VP_GUID + L") parsing failed."},
        {L"../picture.png", L"", L"ignored"},
    };
    for (const auto& test : cases)
    {
        LoadIssuesHelper::parseMsg.clear();
        // The previous case's viewpoint is removed first, so each parse leaves exactly one
        // viewpoint for OnlyViewPoint.
        issue->RemoveViewPoint(VP_GUID);
        ASSERT_TRUE(ControllerXMLTree::ParseXmlViewPoint(issue, VP_GUID, L"viewpoint.bcfv", test.snapshot));
        KV_ViewPoint* viewPoint = OnlyViewPoint(issue);
        ASSERT_NE(nullptr, viewPoint);
        EXPECT_EQ(test.fileName, viewPoint->GetSnapShot()->GetFileName()) << Narrow(test.snapshot);
        EXPECT_TRUE(xml_test::Contains(LoadIssuesHelper::parseMsg, test.message)) << Narrow(LoadIssuesHelper::parseMsg);
    }

    // A 1.x topic's picture has a fixed name.
    issue->RemoveViewPoint(VP_GUID);
    // The empty guid makes this the 1.x case; no file with the fixed picture name exists in the
    // folder, so a snapshot failure is reported.
    ASSERT_TRUE(ControllerXMLTree::ParseXmlViewPoint(issue, L"", L"viewpoint.bcfv", L""));
    EXPECT_TRUE(xml_test::Contains(LoadIssuesHelper::parseMsg, L" Snapshot parsing failed."));
}

// ---------------------------------------------------------------- writing

TEST_F(VisualizationTest, WrittenFormDependsOnTheVersion)
{
    // G1 is hidden and not selected, G2 is selected and visible; the drawing projection lets the
    // older forms write a DrawingViewport.
    KV_ViewPoint* viewPoint = NewViewPoint();
    viewPoint->CreateComponentInternal(G1, L"", false, false);
    viewPoint->CreateComponentInternal(G2, L"", true, true);
    viewPoint->SetProjectionType(ProjectionType(L"Drawing"));
    viewPoint->SetDrawingViewportViewName(L"Plan");

    // Per version: whether the root carries a Guid, whether a DrawingViewport is written, how many
    // flat Component children appear, and whether hidden G1 is listed with Visible="false".
    struct
    {
        KV_BcfVersion version;
        bool guid;
        bool drawing;
        int components;
        bool hiddenListed;
    } cases[] = {
        {KV_BcfVersion_1_0, false, true, 1, false},
        {KV_BcfVersion_1_1, false, true, 1, false},
        {KV_BcfVersion_2_0, false, false, 2, true},
        {KV_BcfVersion_2_1, true, false, 0, false},
    };
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.version);
        pugi::xml_document document;
        const std::string path = Write(viewPoint, test.version, document);
        const pugi::xml_node root = document.child("VisualizationInfo");
        EXPECT_EQ(test.guid, !root.attribute("Guid").empty());
        EXPECT_EQ(test.drawing, !root.child("DrawingViewport").empty());
        const auto listed = root.child("Components").children("Component");
        // Counts only Component elements directly under Components.
        EXPECT_EQ(test.components, std::distance(listed.begin(), listed.end()));
        const pugi::xml_node hidden = root.child("Components").find_child_by_attribute("IfcGuid", Narrow(G1).c_str());
        EXPECT_EQ(test.hiddenListed, !hidden.empty());
        if (test.hiddenListed)
        {
            EXPECT_STREQ("false", hidden.attribute("Visible").value());
        }
        if (test.version == KV_BcfVersion_2_1)
        {
            EXPECT_VALID(path, "visinfo.xsd");
        }
        if (test.version == KV_BcfVersion_1_0)
        {
            EXPECT_STREQ("Plan", root.child("DrawingViewport").child_value("ViewName"));
        }
    }

    // Without a component to list, the older forms have no "Components" at all:
    // their schemas refuse an empty one.
    viewPoint->DeleteComponents();
    for (KV_BcfVersion version : {KV_BcfVersion_1_0, KV_BcfVersion_1_1, KV_BcfVersion_2_0, KV_BcfVersion_2_1})
    {
        SCOPED_TRACE(version);
        pugi::xml_document document;
        const std::string path = Write(viewPoint, version, document);
        EXPECT_EQ(version == KV_BcfVersion_2_1, !document.child("VisualizationInfo").child("Components").empty());
        // The older forms are checked against the relaxed 2.0 schema set and 2.1 against its own;
        // 1.x output gets no schema check here.
        const std::string set = version == KV_BcfVersion_2_1 ? "2.1" : "relaxed-2.0";
        if (version >= KV_BcfVersion_2_0)
        {
            // The test treats an empty output from Xmllint as a file that passed its schema.
            EXPECT_EQ("", test_support::Xmllint(test_support::BcfSchema(set, "visinfo.xsd"), {path}));
        }
    }
}

TEST_F(VisualizationTest, CamerasLinesAndPlanesAreWrittenInSchemaOrder)
{
    KV_ViewPoint* viewPoint = NewViewPoint();
    // One perspective camera, one line and one plane, so the written root has exactly one child
    // per schema section besides Components.
    viewPoint->SetProjectionType(ProjectionType(L"Perspective"));
    viewPoint->SetPerspectiveCameraViewPoint(KV_3DPoint(1, 2, 3));
    viewPoint->SetPerspectiveCameraFieldOfView(90);
    viewPoint->CreateLine(KV_3DPoint(0, 0, 0), KV_3DPoint(1, 0, 0));
    // The second point is the location, as the checks below read 0.1 as Location X and 0.3 as
    // Location Z.
    viewPoint->CreateClippingPlane(KV_3DPoint(0, 0, 1), KV_3DPoint(0.1, 0.2, 0.3));

    pugi::xml_document document;
    const std::string path = Write(viewPoint, KV_BcfVersion_2_1, document);
    EXPECT_VALID(path, "visinfo.xsd");
    const pugi::xml_node root = document.child("VisualizationInfo");
    std::vector<std::string> order;
    // Collects the root's child names in document order to compare them with the schema sequence.
    for (const pugi::xml_node& child : root.children())
        order.push_back(child.name());
    EXPECT_EQ((std::vector<std::string>{"Components", "PerspectiveCamera", "Lines", "ClippingPlanes"}), order);
    // The 2.1 schema takes 45 to 60 degrees only; 2.0 keeps up to 90.
    EXPECT_DOUBLE_EQ(60, root.child("PerspectiveCamera").child("FieldOfView").text().as_double());
    // Coordinates are written with enough digits to read back the same double, so 0.1 appears as
    // 0.10000000000000001.
    EXPECT_STREQ("0.10000000000000001",
                 root.child("ClippingPlanes").child("ClippingPlane").child("Location").child_value("X"));

    // Rewrites out.bcfv in the same folder as the 2.0 form, and document now holds that version;
    // the read-back below uses this file.
    Write(viewPoint, KV_BcfVersion_2_0, document);
    EXPECT_DOUBLE_EQ(90, document.child("VisualizationInfo").child("PerspectiveCamera").child("FieldOfView").text().as_double());

    // Read back: the same camera, line and plane.
    KV_Issue* other = IssueWithFile(xml_test::ReadText(path));
    ASSERT_TRUE(ControllerXMLTree::ParseXmlViewPoint(other, VP_GUID, L"viewpoint.bcfv", L""));
    KV_ViewPoint* reread = OnlyViewPoint(other);
    ASSERT_NE(nullptr, reread);
    EXPECT_DOUBLE_EQ(2, reread->GetPerspectiveCameraViewPoint().GetY());
    EXPECT_EQ(1u, reread->GetNumberOfLines());
    ASSERT_EQ(1u, reread->GetNumberOfClippingPlanes());
    EXPECT_DOUBLE_EQ(0.3, reread->GetClippingPlaneByIndex(0)->GetLocation().GetZ());
}

TEST_F(VisualizationTest, EveryComponentKeepsItsVisibilityThroughA21File)
{
    // A component as created on the viewpoint before writing.
    struct Stored
    {
        const wchar_t* ifcGuid;
        const wchar_t* colour;
        bool selected;
        bool visible;
    };
    // Each case lists the stored components and the DefaultVisibility the 2.1 writer must choose
    // for them.
    struct
    {
        const char* name;
        std::vector<Stored> components;
        bool defaultVisible;
    } cases[] = {
        {"visible plain ones with selected and coloured ones",
         {{G1, L"", false, true}, {G2, L"", false, true}, {G3, L"", true, true}, {G4, L"00FF00", false, false}},
         false},
        {"hidden plain ones with selected ones",
         {{G1, L"", false, false}, {G2, L"", true, true}, {G3, L"", true, false}},
         true},
        {"selected visible ones only", {{G1, L"", true, true}, {G2, L"FF0000", false, true}}, true},
        {"selected hidden ones only", {{G1, L"", true, false}}, true},
        {"nothing", {}, true},
    };
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.name);
        // A new issue per case keeps the earlier cases' files and components out of the next one.
        KV_ViewPoint* viewPoint = NewViewPoint();
        for (const Stored& component : test.components)
            viewPoint->CreateComponentInternal(component.ifcGuid, component.colour, component.selected,
                                               component.visible);
        pugi::xml_document written;
        KV_ViewPoint* reread = RoundTrip(viewPoint, written);
        ASSERT_NE(nullptr, reread);
        EXPECT_EQ(test.defaultVisible, written.child("VisualizationInfo")
                                           .child("Components")
                                           .child("Visibility")
                                           .attribute("DefaultVisibility")
                                           .as_bool(false));
        // After the round trip every stored component must come back with the same selection,
        // visibility and colour.
        std::vector<ExpectedComponent> expected;
        for (const Stored& component : test.components)
            expected.push_back({component.ifcGuid, component.selected, component.visible, component.colour});
        ExpectComponents(reread, expected);
    }
}

TEST_F(VisualizationTest, ComponentsThe21SchemaCannotTakeAreLeftOutOrNormalised)
{
    KV_ViewPoint* viewPoint = NewViewPoint();
    // An id that is no GlobalId, a lower-case RGB colour and a colour name, each of which the 2.1
    // schema refuses as given.
    viewPoint->CreateComponentInternal(L"not a GlobalId", L"", true, true);
    viewPoint->CreateComponentInternal(G1, L"ff00aa", false, true);
    viewPoint->CreateComponentInternal(G2, L"red", false, true);
    pugi::xml_document written;
    KV_ViewPoint* reread = RoundTrip(viewPoint, written);
    ASSERT_NE(nullptr, reread);
    EXPECT_EQ(nullptr, FindRecord(reread, L"not a GlobalId"));
    // The colour the schema refuses is dropped; the component was visible
    // like every component not listed, and stays so.
    ExpectComponents(reread, {{G1, false, true, L"FF00AA"}});
    // G2 loses its refused colour; being plain and visible like the default, it is not listed and
    // is not held after reading.
    EXPECT_EQ(nullptr, FindRecord(reread, G2));
    // The writer reports how many components it dropped for a bad id and how many colours it
    // dropped.
    EXPECT_TRUE(xml_test::Contains(LoadIssuesHelper::parseMsg, L"Writing Viewpoint components: 1 without a valid"));
    EXPECT_TRUE(xml_test::Contains(LoadIssuesHelper::parseMsg, L"1 colours that are no RGB"));
}

TEST_F(VisualizationTest, SnapshotBytesAreWrittenOnlyWhenThereIsAPicture)
{
    KV_ViewPoint* viewPoint = NewViewPoint();
    const std::string folder = BcfWorld::TopicFolder(viewPoint->GetIssue());
    KV_SnapShot* snapShot = viewPoint->GetSnapShot();
    // With no image set, writing still succeeds but creates no file.
    EXPECT_TRUE(ControllerXMLTree::GenerateSnapshot(*snapShot, Wide(folder), L"empty.png"));
    EXPECT_FALSE(xml_test::Exists(folder + "/empty.png"));

    const std::vector<unsigned char> png = xml_test::SmallPng();
    // The image size is passed as unsigned, so the PNG must fit in that range.
    snapShot->SetImage(png.data(), static_cast<unsigned>(png.size()));
    ASSERT_TRUE(ControllerXMLTree::GenerateSnapshot(*snapShot, Wide(folder), L"snapshot.png"));
    // The image is fetched back from the snapshot and compared byte for byte with the written
    // file.
    std::vector<char> image(snapShot->GetImageSize());
    snapShot->GetImage(image.data(), static_cast<unsigned>(image.size()));
    EXPECT_EQ(std::string(image.begin(), image.end()), xml_test::ReadText(folder + "/snapshot.png"));
}

} // namespace

} // namespace test_ControllerXMLTreeVisualization
