// Version and project files of a BCF archive, the version texts and the
// feature table of the archive versions.
#include "ControllerXMLTree.h"
#include "ControllerXMLTreeHelpers.h"

#include <cstdint>
#include <exception>

#include <boost/filesystem/path.hpp>
#include <pugixml.hpp>

#include "ControllerXMLTreeDiskSink.h"
#include "KV_Exception.h"
#include "KV_Project.h"
#include "LoadIssuesHelper.h"
#include "StringConversions.h"

namespace Korvalith_internal {

// The four version texts are compared exactly by GetVersion and returned by GetVersionString, so a
// text such as " 2.1" or "2.10" maps to KV_BcfVersion_Unknown.
const std::wstring ControllerXMLTree::bcfVersionString_1_0 = L"1.0";
const std::wstring ControllerXMLTree::bcfVersionString_1_1 = L"1.1";
const std::wstring ControllerXMLTree::bcfVersionString_2_0 = L"2.0";
const std::wstring ControllerXMLTree::bcfVersionString_2_1 = L"2.1";

namespace {

const char* const kVersionFile = "bcf.version";
const char* const kProjectFile = "project.bcfp";
const char* const kSchemaInstance = "http://www.w3.org/2001/XMLSchema-instance";

// Converts the folder to UTF-8 and joins the name with boost's path operator, which adds a
// separator only when the folder lacks one.
std::string FileIn(const std::wstring& folder, const char* name)
{
    return (boost::filesystem::path(bcf_xml::ToUtf8(folder)) / name).string();
}

// The wide form is what LoadPart and the sinks take, so the UTF-8 path is converted back.
std::wstring WideFileIn(const std::wstring& folder, const char* name)
{
    return bcf_xml::ToWide(FileIn(folder, name).c_str());
}


// The leading space keeps this outcome apart from whatever the report already holds.
void AppendParseOutcome(bool result, LoadIssuesHelper::Report& report)
{
    report.Append(result ? L" XML Parsing completed." : L" XML Parsing failed.");
}

// Every document of this file is saved through the given sink with a tab as the indent text and
// pugi's default format flags.
bool SaveDocument(ControllerXMLTreeSink& sink, pugi::xml_document& document, const std::wstring& file)
{
    return sink.SaveDocument(document, file, "\t", pugi::format_default);
}

// Feature sets of the table, one bit per feature number.
constexpr std::uint64_t Bits(std::initializer_list<int> features)
{
    // Each feature number sets its own bit; Bits({0, 2}) gives 1 | 4 = 5. A number outside 0..63
    // would shift past the width, which stops a constant evaluation from compiling.
    std::uint64_t bits = 0;
    for (int feature : features)
        bits |= std::uint64_t(1) << feature;
    return bits;
}

// Feature groups by version range; HasFeature ORs together those whose range contains the version,
// using the enum numbers 1 to 4 that GetVersionString maps to 1.0, 1.1, 2.0 and 2.1.
constexpr std::uint64_t kAlways = Bits({4, 5, 6, 8, 9, 11, 12, 14, 15, 33, 38, 39, 40, 46, 51, 52, 53, 54, 55, 56, 60});
constexpr std::uint64_t kFrom11 = Bits({24});
constexpr std::uint64_t kFrom20 =
    Bits({0, 1, 2, 3, 7, 10, 13, 16, 17, 18, 19, 20, 21, 22, 26, 34, 35, 42, 44, 45, 47, 48, 50});
constexpr std::uint64_t kFrom21 = Bits({23, 25, 28, 30, 32, 49, 58, 59, 61, 62});
constexpr std::uint64_t kOnly20 = Bits({27, 29, 31, 43, 63});
constexpr std::uint64_t kBelow20 = Bits({36, 37});
constexpr std::uint64_t kBelow21 = Bits({41});
constexpr std::uint64_t kBelow5 = Bits({57});

} // namespace

// Builds the set of features for the version and tests one bit. For example, feature 24 at version
// 2 (1.1): kAlways | kFrom11 | kBelow20 | kBelow21 | kBelow5 holds bit 24, so the result is true;
// at version 1 it is false. Feature 27 is true only at version 3.
bool ControllerXMLTree::HasFeature(KV_BcfFeature feature, KV_BcfVersion version)
{
    const int number = static_cast<int>(feature);
    // Numbers outside 0..63 are answered false before the shift, which would otherwise be
    // undefined.
    if (number < 0 || number > 63)
        return false;
    const std::uint64_t bit = std::uint64_t(1) << number;
    const int v = static_cast<int>(version);
    std::uint64_t features = kAlways;
    if (v >= 2)
        features |= kFrom11;
    if (v >= 3)
        features |= kFrom20;
    if (v >= 4)
        features |= kFrom21;
    if (v == 3)
        features |= kOnly20;
    if (v < 3)
        features |= kBelow20;
    if (v < 4)
        features |= kBelow21;
    if (v < 5)
        features |= kBelow5;
    return (features & bit) != 0;
}

// An exact, case-sensitive match against the four texts; anything else, including an empty text,
// gives Unknown.
KV_BcfVersion ControllerXMLTree::GetVersion(const std::wstring& text)
{
    if (text == bcfVersionString_1_0)
        return KV_BcfVersion_1_0;
    if (text == bcfVersionString_1_1)
        return KV_BcfVersion_1_1;
    if (text == bcfVersionString_2_0)
        return KV_BcfVersion_2_0;
    if (text == bcfVersionString_2_1)
        return KV_BcfVersion_2_1;
    return KV_BcfVersion_Unknown;
}

// Only the enum numbers 1 to 4 have a text; any other version yields an empty string, which
// WriteVersion then writes as an empty VersionId.
std::wstring ControllerXMLTree::GetVersionString(KV_BcfVersion version)
{
    switch (static_cast<int>(version))
    {
    case 1:
        return bcfVersionString_1_0;
    case 2:
        return bcfVersionString_1_1;
    case 3:
        return bcfVersionString_2_0;
    case 4:
        return bcfVersionString_2_1;
    default:
        return std::wstring();
    }
}

// Holds the shared recursive mutex for the whole parse, so a thread that already holds it can call
// in without deadlock, then publishes the report once the parse is done.
bool ControllerXMLTree::ParseXmlVersion(const std::wstring& folder, std::wstring& versionId,
                                        std::wstring& detailedVersion)
{
    std::lock_guard<std::recursive_mutex> lock(LoadIssuesHelper::Mutex());
    LoadIssuesHelper::Report report(LoadIssuesHelper::parseMsg);
    const bool result = ParseXmlVersion(folder, versionId, detailedVersion, report);
    report.PublishMessage();
    return result;
}

bool ControllerXMLTree::ParseXmlVersion(const std::wstring& folder, std::wstring& versionId,
                                        std::wstring& detailedVersion, LoadIssuesHelper::Report& report)
{
    bool result = false;
    {
        // The inner braces end the locale scope before the outcome text is appended.
        LoadIssuesHelper::CLocaleScope cLocale;
        try
        {
            pugi::xml_document document;
            pugi::xml_parse_result loaded;
            // Only a part that is both Loaded and parsed without error is read; a missing or
            // refused file leaves the result false.
            if (bcf_xml::LoadPart(WideFileIn(folder, kVersionFile), document, loaded, report) ==
                    bcf_xml::PartLoad::Loaded &&
                loaded)
            {
                const pugi::xml_node version = document.child("Version");
                if (version)
                {
                    // Success depends only on VersionId; DetailedVersion is optional and can be
                    // filled even when the result stays false.
                    const pugi::xml_attribute id = version.attribute("VersionId");
                    if (id)
                    {
                        versionId = bcf_xml::ToWide(id.value());
                        result = true;
                    }
                    const pugi::xml_node detailed = version.child("DetailedVersion");
                    if (detailed)
                        detailedVersion = bcf_xml::ToWide(detailed.text().get());
                }
            }
        }
        catch (const std::exception& e)
        {
            // Any standard exception thrown while loading or reading ends the parse as failed,
            // with its text kept in the report.
            report.Append(bcf_xml::ToWide(e.what()));
            result = false;
        }
    }
    AppendParseOutcome(result, report);
    return result;
}

// Uses the same lock-and-publish wrapper as the parse methods, writing through a disk sink.
bool ControllerXMLTree::GenerateXmlVersion(const std::wstring& folder, KV_BcfVersion version)
{
    std::lock_guard<std::recursive_mutex> lock(LoadIssuesHelper::Mutex());
    LoadIssuesHelper::Report report(LoadIssuesHelper::parseMsg);
    const bool result = GenerateXmlVersion(folder, version, report);
    report.PublishMessage();
    return result;
}

bool ControllerXMLTree::GenerateXmlVersion(const std::wstring& folder, KV_BcfVersion version,
                                           LoadIssuesHelper::Report& report)
{
    ControllerXMLTreeDiskSink disk;
    return bcf_xml::WriteVersion(disk, folder, version, report);
}

// Builds bcf.version and hands it to any sink, so the same code can serve the disk writer and
// other sinks; GuardedWrite turns failures into a report entry under the given label.
bool bcf_xml::WriteVersion(ControllerXMLTreeSink& sink, const std::wstring& folder, KV_BcfVersion version,
                           LoadIssuesHelper::Report& report)
{
    LoadIssuesHelper::CLocaleScope cLocale;
    return LoadIssuesHelper::GuardedWrite(report, L"version info", [&]() -> bool {
        // For an unknown version this text is empty.
        const std::string text = bcf_xml::ToUtf8(ControllerXMLTree::GetVersionString(version));
        pugi::xml_document document;
        bcf_xml::AddDeclaration(document);
        pugi::xml_node root = document.append_child("Version");
        root.append_attribute("VersionId") = text.c_str();
        root.append_attribute("xsi:noNamespaceSchemaLocation") = "version.xsd";
        root.append_attribute("xmlns:xsi") = kSchemaInstance;
        // The detailed version is the version text followed by a fixed suffix.
        root.append_child("DetailedVersion").text() = (text + " VARZO BV").c_str();
        return SaveDocument(sink, document, WideFileIn(folder, kVersionFile));
    });
}

// Same wrapper pattern: the lock, a report for this call, then publishing after the delegate
// returns.
bool ControllerXMLTree::ParseXmlProject(const std::wstring& folder, KV_Project* project)
{
    std::lock_guard<std::recursive_mutex> lock(LoadIssuesHelper::Mutex());
    LoadIssuesHelper::Report report(LoadIssuesHelper::parseMsg);
    const bool result = ParseXmlProject(folder, project, report);
    report.PublishMessage();
    return result;
}

bool ControllerXMLTree::ParseXmlProject(const std::wstring& folder, KV_Project* project,
                                        LoadIssuesHelper::Report& report)
{
    bool result = false;
    {
        LoadIssuesHelper::CLocaleScope cLocale;
        try
        {
            pugi::xml_document document;
            pugi::xml_parse_result loaded;
            // A refused part fails the parse. A missing or unparseable project file counts as
            // success, because the archive may have none.
            const bcf_xml::PartLoad part =
                bcf_xml::LoadPart(WideFileIn(folder, kProjectFile), document, loaded, report);
            if (part == bcf_xml::PartLoad::Refused)
            {
                result = false;
            }
            else if (part == bcf_xml::PartLoad::Missing || !loaded)
            {
                result = true; // an archive without a project file
            }
            else if (const pugi::xml_node extension = document.child("ProjectExtension"))
            {
                // True results come from a ProjectId, an ExtensionSchema, or the absence of both
                // children. A Project holding only a Name, with no schema, leaves the result
                // false. So does a root other than ProjectExtension.
                const pugi::xml_node projectNode = extension.child("Project");
                const pugi::xml_node schema = extension.child("ExtensionSchema");
                if (projectNode)
                {
                    const pugi::xml_node name = projectNode.child("Name");
                    // An empty Name leaves the current title as it is. A null project lets the
                    // file be checked without storing anything.
                    if (name && *name.text().get() != '\0' && project != nullptr)
                        project->SetTitle(bcf_xml::ToWide(name.text().get()));
                    const pugi::xml_attribute id = projectNode.attribute("ProjectId");
                    if (id)
                    {
                        if (project != nullptr)
                            project->SetId(bcf_xml::ToWide(id.value()));
                        result = true;
                    }
                }
                if (schema)
                {
                    if (project != nullptr)
                        project->SetExtensionSchema(bcf_xml::ToWide(schema.text().get()));
                    result = true;
                }
                // An empty ProjectExtension is valid and counts as success.
                if (!projectNode && !schema)
                    result = true;
            }
        }
        catch (const std::exception& e)
        {
            report.Append(bcf_xml::ToWide(e.what()));
            result = false;
        }
    }
    AppendParseOutcome(result, report);
    return result;
}

bool ControllerXMLTree::GenerateXmlProject(const std::wstring& folder, KV_BcfVersion version,
                                           const KV_Project* project)
{
    std::lock_guard<std::recursive_mutex> lock(LoadIssuesHelper::Mutex());
    LoadIssuesHelper::Report report(LoadIssuesHelper::parseMsg);
    const bool result = GenerateXmlProject(folder, version, project, report);
    report.PublishMessage();
    return result;
}

bool ControllerXMLTree::GenerateXmlProject(const std::wstring& folder, KV_BcfVersion version,
                                           const KV_Project* project, LoadIssuesHelper::Report& report)
{
    ControllerXMLTreeDiskSink disk;
    return bcf_xml::WriteProject(disk, folder, version, project, report);
}

bool bcf_xml::WriteProject(ControllerXMLTreeSink& sink, const std::wstring& folder, KV_BcfVersion version,
                           const KV_Project* project, LoadIssuesHelper::Report& report)
{
    LoadIssuesHelper::CLocaleScope cLocale;
    return LoadIssuesHelper::GuardedWrite(report, L"version info", [&]() -> bool {
        // No file is written when there is no project, or when title, id and schema are all empty;
        // this counts as success.
        if (project == nullptr)
            return true;
        const std::wstring title = project->GetUserSpecifiedTitle();
        const std::wstring id = project->GetId();
        const std::wstring schema = project->GetExtensionSchema();
        if (title.empty() && id.empty() && schema.empty())
            return true;

        pugi::xml_document document;
        bcf_xml::AddDeclaration(document);
        pugi::xml_node root = document.append_child("ProjectExtension");
        // Versions 1.0 and 1.1 get only an empty ProjectExtension root. For 2.x, Project is
        // written when there is a title or an id, with ProjectId always set even if empty.
        // ExtensionSchema is always written, empty when there is no schema.
        if (static_cast<int>(version) > KV_BcfVersion_1_1)
        {
            if (!title.empty() || !id.empty())
            {
                pugi::xml_node projectNode = root.append_child("Project");
                projectNode.append_attribute("ProjectId") = bcf_xml::ToUtf8(id).c_str();
                if (!title.empty())
                    projectNode.append_child("Name").text() = bcf_xml::ToUtf8(title).c_str();
            }
            pugi::xml_node schemaNode = root.append_child("ExtensionSchema");
            if (!schema.empty())
                schemaNode.text() = bcf_xml::ToUtf8(schema).c_str();
        }
        return SaveDocument(sink, document, WideFileIn(folder, kProjectFile));
    });
}

} // namespace Korvalith_internal
