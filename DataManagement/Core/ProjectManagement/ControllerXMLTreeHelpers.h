#pragma once

// Text and file helpers shared by the BCF readers and writers (one copy for
// all of them); not part of the library's interface.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "KV_BcfVersion.h"
#include "KV_ComponentStore.h"
#include "KV_HelperFunctions.h"
#include "LoadIssuesHelper.h"

namespace Korvalith_internal {

class ControllerXMLTreePartSource;
class ControllerXMLTreeSink;
class KV_Issue;
class KV_Project;
class KV_ViewPoint;

namespace bcf_xml {

std::string ToUtf8(const std::wstring& text);
std::wstring ToWide(const char* text);

// The text of an attribute or a child element; empty when missing.
std::wstring AttributeText(const pugi::xml_node& node, const char* name);
std::wstring ChildText(const pugi::xml_node& node, const char* name);

// Where a topic's texts are read, for the read report.
struct TopicTexts
{
    std::wstring topic;               // the topic's GUID
    std::wstring part;                // the file read, such as "markup.bcf"
    LoadIssuesHelper::Report& report; // gets the lines
};

// A topic's texts, kept when they are not UTF-8: each maximal ill-formed
// subpart becomes U+FFFD, and the read report gets a line naming the topic,
// the part and the element (or attribute). Empty when missing.
std::wstring AttributeText(const pugi::xml_node& node, const char* name, const TopicTexts& texts);
std::wstring ChildText(const pugi::xml_node& node, const char* name, const TopicTexts& texts);
std::wstring ElementText(const pugi::xml_node& element, const TopicTexts& texts);

// Puts the XML declaration (version "1.0", encoding "UTF-8") in front of a new document.
void AddDeclaration(pugi::xml_document& document);

// Outcome of loading one XML part of an unpacked archive.
enum class PartLoad
{
    Loaded,  // parsed; the parse result may still report an error
    Missing, // no file of that name
    Refused  // not a regular file, or over a read cap: a report line says which
};

// Why a part of that size and these bytes is over a read cap; empty when it is not.
std::wstring ReadCapRefusal(const char* bytes, std::size_t size, std::uint64_t maxBytes, std::uint64_t maxElements);

// The components of a visualization part in the 2.1 form, read ahead of
// the loading thread together with the part's document.
struct PreparedComponents
{
    std::unique_ptr<KV_ComponentStore> store; // none when nothing was read ahead, or when packed
    std::vector<std::uint8_t> packed;         // the store packed ahead, when it can be
    unsigned long refusedIds = 0;             // GlobalIds the store could not hold
};

// Loads one XML part file within the read caps (ControllerXMLTree::ReadLimits).
// A part that is not a regular file (a folder, a link, a device) is never
// opened: reading one would ask for an unbounded buffer.
// A refused part is counted in the report, with a line saying why.
PartLoad LoadPart(const std::wstring& path, pugi::xml_document& document, pugi::xml_parse_result& result,
                  LoadIssuesHelper::Report& report);
// Refuses the part of that file name: counts it in the report, adds the line
// saying why and marks the result as unread.
PartLoad RefusePart(const std::wstring& name, const std::wstring& why, pugi::xml_parse_result& result,
                    LoadIssuesHelper::Report& report);

// The "Components" node of a "VisualizationInfo" node in the 2.1 form (it
// holds a selection, colouring or visibility list); an empty node otherwise.
pugi::xml_node ComponentsSince2_1(const pugi::xml_node& visualizationInfo);
// Fills an empty store, bound to no viewpoint, from such a node, within the
// reader's caps; refused counts the GlobalIds the store could not hold.
// Touches nothing but the store, so it may run on any thread.
void FillComponentsSince2_1(const pugi::xml_node& components, KV_ComponentStore& store, unsigned long& refused);

// Where a file that a topic refers to lies, relative to the archive's top:
// the reference is taken relative to the topic folder (named topicFolder);
// '/' and '\' both separate. Empty when the reference is absolute, names no
// file, or would leave the archive.
std::wstring ArchivePath(const std::wstring& reference, const std::wstring& topicFolder);

// The path of the regular file that a reference of the topic (its folder's
// path given) names inside the unpacked archive; empty when there is none.
// rootRelative takes the reference from the archive's top, as some tools
// write bitmap references.
std::wstring ArchiveFile(const std::wstring& reference, const std::wstring& topicFolderPath, bool rootRelative = false);
// Whether the unpacked archive surely lacks the file a reference of the topic
// names inside it. A topic is read once the archive's top and the topic
// folders up to its own (by name) are unpacked: a file of a later folder is
// not judged, nor a reference that names no file inside the archive.
bool IsMissingFromArchive(const std::wstring& reference, const std::wstring& topicFolderPath);
// The name an unpacked archive gives the file that a reference of these
// bytes names, when they are not UTF-8: the unpack reads such an entry name
// as code page 437, as zip tools do, also one libzip passes through as UTF-8
// on its lead and continuation bytes alone. Empty for UTF-8, which names the
// file as it reads.
std::wstring ArchiveNameOf(const char* reference);

// Whether a number read from a file can be written back: inf and nan cannot.
bool IsFiniteNumber(double value);

// The readers and writers over an explicit source or sink; the path
// functions of ControllerXMLTree are these over the disk. Results and reports
// as there.
bool ReadIssue(KV_Issue* issue, ControllerXMLTreePartSource& parts, LoadIssuesHelper::Report& report);
bool ReadMarkup(KV_Issue* issue, ControllerXMLTreePartSource& parts, LoadIssuesHelper::Report& report);
bool ReadViewPointPart(KV_Issue* issue, const std::wstring& guid, const std::wstring& fileName,
                       const std::wstring& snapshotName, ControllerXMLTreePartSource& parts,
                       LoadIssuesHelper::Report& report);
bool WriteVersion(ControllerXMLTreeSink& sink, const std::wstring& folder, KV_BcfVersion version,
                  LoadIssuesHelper::Report& report);
bool WriteProject(ControllerXMLTreeSink& sink, const std::wstring& folder, KV_BcfVersion version,
                  const KV_Project* project, LoadIssuesHelper::Report& report);
bool WriteViewPoint(ControllerXMLTreeSink& sink, KV_ViewPoint& viewPoint, const std::wstring& folder,
                    KV_BcfVersion version, const std::wstring& fileName, LoadIssuesHelper::Report& report);
bool WriteIssue(ControllerXMLTreeSink& sink, KV_Issue& issue, const std::wstring& folder, KV_BcfVersion version,
                LoadIssuesHelper::Report& report);

} // namespace bcf_xml
} // namespace Korvalith_internal
