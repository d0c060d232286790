// Writing one topic folder: viewpoint files, snapshots and the markup.
#include "ControllerXMLTree.h"
#include "ControllerXMLTreeHelpers.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cwctype>
#include <exception>
#include <functional>
#include <limits>
#include <map>
#include <set>
#include <vector>
#include <mutex>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/filesystem.hpp>
#include <pugixml.hpp>

#include "ControllerXMLTreeDiskSink.h"
#include "KV_ArchiveFiles.h"
#include "Conversions.h"
#include "KV_BimSnippet.h"
#include "KV_Comment.h"
#include "KV_Exception.h"
#include "KV_IfcFile.h"
#include "KV_ImageLibrary.h"
#include "KV_Issue.h"
#include "KV_Project.h"
#include "KV_SnapShot.h"
#include "KV_User.h"
#include "KV_ViewPoint.h"
#include "LoadIssuesHelper.h"
#include "StringConversions.h"

namespace Korvalith_internal {

using namespace bcf_xml;

namespace {

// Viewpoint GUID -> its file name.
using FileMap = std::map<std::wstring, std::wstring>;
// Texts of internal references whose files the output holds.
using CarriedFiles = std::set<std::wstring>;

constexpr unsigned WRITER_UNDEFINED_VALUE = 4294967295u;
const std::wstring VIEWPOINT_FILE = L"viewpoint.bcfv";
const std::wstring SNAPSHOT_STEM = L"snapshot";

bool IsTwoX(KV_BcfVersion version) { return version >= KV_BcfVersion_2_0; }
bool Is2_1(KV_BcfVersion version) { return version >= KV_BcfVersion_2_1; }

void AddText(pugi::xml_node parent, const char* name, const std::wstring& text)
{
    parent.append_child(name).text().set(ToUtf8(text).c_str());
}

void AddAttribute(pugi::xml_node node, const char* name, const std::wstring& text)
{
    node.append_attribute(name).set_value(ToUtf8(text).c_str());
}

// The label of the project's entry at an index. An index outside the list
// (an unset value) and the "Undefined" entry are no value and not written.
bool PriorityLabel(const KV_Project* project, unsigned index, std::wstring& label)
{
    if (index >= project->GetNumberOfIssuePriorities()
        || project->GetIssuePriorityValueByIndex(index) == WRITER_UNDEFINED_VALUE)
        return false;
    label = project->GetIssuePriorityLabelByIndex(index);
    return true;
}

bool TypeLabel(const KV_Project* project, unsigned index, std::wstring& label)
{
    if (index >= project->GetNumberOfIssueTypes() || project->GetIssueTypeValueByIndex(index) == WRITER_UNDEFINED_VALUE)
        return false;
    label = project->GetIssueTypeLabelByIndex(index);
    return true;
}

bool StatusLabel(const KV_Project* project, unsigned index, std::wstring& label)
{
    if (index >= project->GetNumberOfIssueStatuses()
        || project->GetIssueStatusValueByIndex(index) == WRITER_UNDEFINED_VALUE)
        return false;
    label = project->GetIssueStatusLabelByIndex(index);
    return true;
}

// ------------------------------------------------------------------ sections

// The file inside the archive that an internal header file names.
std::wstring InternalFileOf(const KV_IfcFile& file, KV_BcfVersion version)
{
    return IsTwoX(version) && !file.GetReference().empty() ? file.GetReference() : file.GetName();
}

bool WriteHeader(pugi::xml_node markup, const KV_Issue& issue, KV_BcfVersion version, const CarriedFiles& carried,
                 LoadIssuesHelper::Report& report)
{
    return LoadIssuesHelper::GuardedWrite(report, L"Markup header", [&]() -> bool {
        const unsigned count = issue.GetNumberOfIfcFiles();
        if (count == 0)
            return true;
        pugi::xml_node header = markup.append_child("Header");
        for (unsigned index = 0; index < count; ++index)
        {
            const KV_IfcFile* file = issue.GetIfcFileByIndex(index);
            pugi::xml_node node = header.append_child("File");
            // An internal file the output does not hold is not named.
            const std::wstring internal = file->IsExternal() ? std::wstring() : InternalFileOf(*file, version);
            const bool named = internal.empty() || carried.count(internal) != 0;
            if (!file->GetName().empty() && (named || internal != file->GetName()))
                AddText(node, "Filename", file->GetName());
            if (file->GetEpochDate() != 0)
                AddText(node, "Date", file->GetISODate());
            if (IsTwoX(version) && !file->GetReference().empty() && (named || internal != file->GetReference()))
                AddText(node, "Reference", file->GetReference());
            if (!file->GetProjectIfcGlobalId().empty())
                AddAttribute(node, "IfcProject", file->GetProjectIfcGlobalId());
            if (!file->GetSpatialStructureElementIfcGlobalId().empty())
                AddAttribute(node, "IfcSpatialStructureElement", file->GetSpatialStructureElementIfcGlobalId());
            if (!file->IsExternal())
                node.append_attribute("isExternal").set_value(false);
        }
        return true;
    });
}

void WriteTopicLists(pugi::xml_node topic, const KV_Issue& issue, KV_BcfVersion version, const CarriedFiles& carried)
{
    // The 2.0 and 2.1 schemas both allow one snippet per topic; one whose
    // internal file the output does not hold is left out (it needs a reference).
    const KV_BimSnippet* snippet = issue.GetNumberOfBimSnippets() != 0 ? issue.GetBimSnippetByIndex(0) : nullptr;
    if (snippet != nullptr &&
        (snippet->GetAttributeIsExternal() || carried.count(snippet->GetElementReference()) != 0))
    {
        pugi::xml_node node = topic.append_child("BimSnippet");
        AddText(node, "Reference", snippet->GetElementReference());
        AddText(node, "ReferenceSchema", snippet->GetElementReferenceSchema());
        AddAttribute(node, "SnippetType", snippet->GetAttributeSnippetType());
        if (snippet->GetAttributeIsExternal())
            node.append_attribute("isExternal").set_value(true);
    }

    const char* documentName = Is2_1(version) ? "DocumentReference" : "DocumentReferences";
    for (unsigned index = 0; index < issue.GetNumberOfDocumentReferences(); ++index)
    {
        const KV_DocumentReference* reference = issue.GetDocumentReferenceByIndex(index);
        pugi::xml_node node = topic.append_child(documentName);
        if (reference->isExternal || carried.count(reference->referencedDocument) != 0)
            AddText(node, "ReferencedDocument", reference->referencedDocument);
        if (!reference->description.empty())
            AddText(node, "Description", reference->description);
        // The 2.x schemas take a GUID only.
        if (Conversions::IsValidGuid(reference->guid))
            AddAttribute(node, "Guid", reference->guid);
        if (reference->isExternal)
            node.append_attribute("isExternal").set_value(true);
    }

    const char* relatedName = Is2_1(version) ? "RelatedTopic" : "RelatedTopics";
    for (unsigned index = 0; index < issue.GetNumberOfRelatedIssues(); ++index)
    {
        const KV_RelatedIssue* related = issue.GetRelatedIssueByIndex(index);
        // A related topic without a valid GUID says nothing the 2.x schemas allow.
        if (!Conversions::IsValidGuid(related->guid))
            continue;
        // Topics are written in lower case; the reference must name the same text.
        AddAttribute(topic.append_child(relatedName), "Guid", ToLower(related->guid));
    }
}

bool WriteTopic(pugi::xml_node markup, const KV_Issue& issue, KV_BcfVersion version, const CarriedFiles& carried,
                LoadIssuesHelper::Report& report)
{
    return LoadIssuesHelper::GuardedWrite(report, L"Markup issue", [&]() -> bool {
        const KV_Project* project = issue.GetProject();
        pugi::xml_node topic = markup.append_child("Topic");

        if (issue.GetNumberOfReferenceLinks() != 0 && !issue.GetReferenceLinkByIndex(0).empty())
            AddText(topic, "ReferenceLink", issue.GetReferenceLinkByIndex(0));
        AddText(topic, "Title", issue.GetTitle());

        std::wstring label;
        if (IsTwoX(version))
        {
            if (PriorityLabel(project, issue.GetPriority(), label))
                AddText(topic, "Priority", label);
            // The 2.1 schema's topic number is a 32-bit integer.
            const std::int64_t number = issue.GetIndex();
            if (issue.HasIndex() &&
                (!Is2_1(version) || (number >= std::numeric_limits<std::int32_t>::min() &&
                                     number <= std::numeric_limits<std::int32_t>::max())))
                topic.append_child("Index").text().set(static_cast<long long>(number));
            if (project->GetNumberOfIssueLabels() != 0)
            {
                for (unsigned index = 0; index < issue.GetNumberOfLabels(); ++index)
                {
                    const std::wstring text = project->GetIssueLabelLabelByIndex(issue.GetLabelByIndex(index));
                    if (!text.empty())
                        AddText(topic, "Labels", text);
                }
            }
            // Creation date and author are required by the 2.1 schema.
            if (issue.GetEpochCreatedOn() != 0 || Is2_1(version))
                AddText(topic, "CreationDate", issue.GetISOCreatedOn());
            const std::wstring creator = issue.GetCreator()->GetIdentifier();
            if (!creator.empty() || Is2_1(version))
                AddText(topic, "CreationAuthor", creator);
            // A topic never modified has neither date nor author of a modification.
            if (issue.GetEpochModifiedOn() != 0)
            {
                AddText(topic, "ModifiedDate", issue.GetISOModifiedOn());
                const std::wstring modifier = issue.GetModifier()->GetIdentifier();
                if (!modifier.empty())
                    AddText(topic, "ModifiedAuthor", modifier);
            }
            if (Is2_1(version) && issue.GetEpochDeadline() != 0)
                AddText(topic, "DueDate", issue.GetISODeadline());
        }
        if (version >= KV_BcfVersion_1_1 && issue.HasOwner() && !issue.GetOwner()->GetIdentifier().empty())
            AddText(topic, "AssignedTo", issue.GetOwner()->GetIdentifier());
        if (IsTwoX(version))
        {
            const unsigned milestone = issue.GetMilestone();
            if (Is2_1(version) && project->GetNumberOfMilestones() != 0 && milestone != 0 &&
                milestone < project->GetNumberOfMilestones() &&
                !project->GetMilestoneLabelByIndex(milestone).empty())
                AddText(topic, "Stage", project->GetMilestoneLabelByIndex(milestone));
            if (!issue.GetDescription().empty())
                AddText(topic, "Description", issue.GetDescription());
            WriteTopicLists(topic, issue, version, carried);
        }

        AddAttribute(topic, "Guid", issue.GetGuid());
        if (IsTwoX(version))
        {
            if (TypeLabel(project, issue.GetType(), label))
                AddAttribute(topic, "TopicType", label);
            if (StatusLabel(project, issue.GetStatus(), label))
                AddAttribute(topic, "TopicStatus", label);
        }
        return true;
    });
}

// The 1.x comment status: the only three types BCF 1 knows, else "Unknown".
std::wstring CommentStatus(const std::wstring& type)
{
    if (type == L"Error" || type == L"Info" || type == L"Warning")
        return type;
    return L"Unknown";
}

bool WriteComments(pugi::xml_node markup, KV_Issue& issue, KV_BcfVersion version, LoadIssuesHelper::Report& report)
{
    return LoadIssuesHelper::GuardedWrite(report, L"Markup comments", [&]() -> bool {
        const KV_Project* project = issue.GetProject();
        const unsigned count = issue.GetNumberOfComments();
        for (unsigned index = 0; index < count; ++index)
        {
            const KV_Comment* comment = issue.GetCommentByIndex(index);
            pugi::xml_node node = markup.append_child("Comment");
            if (IsTwoX(version))
            {
                // The 2.x schemas require the date.
                AddText(node, "Date", comment->GetISOCreatedOn());
                AddText(node, "Author", comment->GetCreator()->GetIdentifier());
                AddText(node, "Comment", comment->GetText());
                if (version == KV_BcfVersion_2_0)
                    AddAttribute(node.append_child("Topic"), "Guid", issue.GetGuid());
                // Only a viewpoint the topic folder can hold (see WriteTopicFolder).
                const std::wstring viewPointGuid = comment->HasViewPoint() ? comment->GetViewPoint()->GetGuid() : L"";
                if (Conversions::IsValidGuid(viewPointGuid))
                    AddAttribute(node.append_child("Viewpoint"), "Guid", viewPointGuid);
                if (comment->GetEpochModifiedOn() != 0)
                    AddText(node, "ModifiedDate", comment->GetISOModifiedOn());
                AddText(node, "ModifiedAuthor", comment->GetModifier()->GetIdentifier());
            }
            else
            {
                std::wstring label;
                if (StatusLabel(project, issue.GetStatus(), label))
                    AddText(node, "VerbalStatus", label);
                if (TypeLabel(project, issue.GetType(), label))
                    AddText(node, "Status", CommentStatus(label));
                if (comment->GetEpochModifiedOn() != 0)
                    AddText(node, "Date", comment->GetISOModifiedOn());
                AddText(node, "Author", comment->GetModifier()->GetIdentifier());
                AddText(node, "Comment", comment->GetText());
                AddAttribute(node.append_child("Topic"), "Guid", issue.GetGuid());
            }
            AddAttribute(node, "Guid", comment->GetGuid());
        }
        return true;
    });
}

bool WriteViewPoints(pugi::xml_node markup, KV_BcfVersion version, const FileMap& viewPointFiles,
                     const FileMap& snapShotFiles, LoadIssuesHelper::Report& report)
{
    if (!IsTwoX(version))
        return true;
    return LoadIssuesHelper::GuardedWrite(report, L"Markup viewpoints", [&]() -> bool {
        for (const auto& entry : viewPointFiles)
        {
            pugi::xml_node node = markup.append_child("Viewpoints");
            AddText(node, "Viewpoint", entry.second);
            const auto snapShot = snapShotFiles.find(entry.first);
            if (snapShot != snapShotFiles.end())
                AddText(node, "Snapshot", snapShot->second);
            AddAttribute(node, "Guid", entry.first);
        }
        return true;
    });
}

bool GenerateXmlMarkup(ControllerXMLTreeSink& sink, KV_Issue& issue, const std::wstring& topicFolder,
                       KV_BcfVersion version, const FileMap& viewPointFiles, const FileMap& snapShotFiles,
                       const CarriedFiles& carried, LoadIssuesHelper::Report& report)
{
    LoadIssuesHelper::CLocaleScope locale;
    return LoadIssuesHelper::GuardedWrite(report, L"Markup", [&]() -> bool {
        pugi::xml_document document;
        AddDeclaration(document);
        pugi::xml_node markup = document.append_child("Markup");
        if (!WriteHeader(markup, issue, version, carried, report) ||
            !WriteTopic(markup, issue, version, carried, report) || !WriteComments(markup, issue, version, report) ||
            !WriteViewPoints(markup, version, viewPointFiles, snapShotFiles, report))
            return false;
        return sink.SaveDocument(document, topicFolder + L"/markup.bcf", "\t", pugi::format_indent);
    });
}

// 1.x: the topic has one viewpoint, the one of the default snapshot or else
// the first.
KV_ViewPoint* ViewPointFor1x(KV_Issue& issue)
{
    const unsigned count = issue.GetNumberOfViewPoints();
    if (count == 0)
        return nullptr;
    if (issue.HasDefaultSnapShot())
    {
        const std::wstring wanted = ToLower(issue.GetDefaultSnapShot()->GetViewPointGuid());
        for (unsigned index = 0; index < count; ++index)
        {
            KV_ViewPoint* viewPoint = issue.GetViewPointByIndex(index);
            if (ToLower(viewPoint->GetGuid()) == wanted)
                return viewPoint;
        }
    }
    return issue.GetViewPointByIndex(0);
}

// A picture still the file it was read from (no new picture was set) is
// copied as it is, neither read into memory nor decoded: true when it was.
bool CopySnapShotFile(ControllerXMLTreeSink& sink, KV_SnapShot& snapShot, const std::wstring& topicFolder,
                      const std::wstring& stem, bool pngOnly, std::wstring& written)
{
    const std::string file = snapShot.GetPictureFile();
    if (file.empty())
        return false;
    // Only a regular file (a link or a folder goes the way of the bytes), or
    // one a load left in its archive; the signatures of PNG and JPEG lie at
    // its start.
    unsigned char head[64];
    std::size_t size = 0;
    std::string why;
    if (!KV_ArchiveFiles::Shared().ReadHead(file, head, sizeof(head), size, why))
    {
        // A picture its archive can no longer give is lost to this save: it fails, saying why.
        if (!why.empty())
            throw KV_Exception(KV_ErrorCode::FileRead, ToWide(why.c_str()), 0);
        return false;
    }
    const std::string type = KV_SnapShot::GetImageFileType(head, static_cast<unsigned>(size));
    if (type != "png" && (type != "jpg" || pngOnly))
        return false; // converted from its bytes
    const std::wstring name = stem + (type == "png" ? L".png" : L".jpg");
    if (!sink.CopyRegularFile(ToWide(file.c_str()), topicFolder + L"/" + name))
        return false;
    written = name;
    return true;
}

// Writes the snapshot of the viewpoint when it has a picture, named by the
// stem and an extension that follows the picture's content (PNG only where
// the name is fixed). True when there is none to write; the name written is
// empty then.
bool WriteSnapShotOf(ControllerXMLTreeSink& sink, KV_ViewPoint& viewPoint, const std::wstring& topicFolder,
                     const std::wstring& stem, bool pngOnly, std::wstring& written, LoadIssuesHelper::Report& report)
{
    written.clear();
    if (!viewPoint.HasSnapShot())
        return true;
    KV_SnapShot* snapShot = viewPoint.GetSnapShot();
    if (!snapShot->HasImage())
        return true;
    if (CopySnapShotFile(sink, *snapShot, topicFolder, stem, pngOnly, written))
        return true;
    const unsigned size = snapShot->GetImageSize();
    std::vector<unsigned char> bytes(size);
    if (size != 0)
        snapShot->GetImage(reinterpret_cast<char*>(bytes.data()), size);
    const std::string type = KV_SnapShot::GetImageFileType(bytes.data(), size);
    std::wstring extension = L".png";
    if (type == "jpg" && !pngOnly)
        extension = L".jpg";
    else if (type != "png" && !ConvertPictureToPng(bytes))
    {
        report.Append(L" Writing Snapshot: the picture of viewpoint '" + viewPoint.GetGuid() +
                      L"' is no picture the system reads; left out.");
        return true;
    }
    const std::wstring name = stem + extension;
    if (!sink.SaveBytes(topicFolder + L"/" + name, bytes.data(), bytes.size()))
        return false;
    written = name;
    return true;
}

// An internal file a topic refers to: the reference, and the file's name in
// the archive read when that is another (empty otherwise).
struct InternalReference
{
    std::wstring reference;
    std::wstring archiveName;
};

// The internal files the topic refers to: header files inside the archive,
// BIM snippets and document references that are no links.
std::vector<InternalReference> InternalReferences(const KV_Issue& issue, KV_BcfVersion version)
{
    std::vector<InternalReference> references;
    for (unsigned index = 0; index < issue.GetNumberOfIfcFiles(); ++index)
    {
        const KV_IfcFile* file = issue.GetIfcFileByIndex(index);
        if (!file->IsExternal() && !InternalFileOf(*file, version).empty())
            references.push_back({InternalFileOf(*file, version), std::wstring()});
    }
    if (!IsTwoX(version))
        return references;
    if (issue.GetNumberOfBimSnippets() != 0 && !issue.GetBimSnippetByIndex(0)->GetAttributeIsExternal())
        references.push_back({issue.GetBimSnippetByIndex(0)->GetElementReference(), std::wstring()});
    for (unsigned index = 0; index < issue.GetNumberOfDocumentReferences(); ++index)
    {
        const KV_DocumentReference* reference = issue.GetDocumentReferenceByIndex(index);
        if (!reference->isExternal && !reference->referencedDocument.empty())
            references.push_back({reference->referencedDocument, reference->archiveName});
    }
    return references;
}

// Copies each internal file the topic refers to from the archive it was read
// from into the same place of the output (below the folder); a file several
// topics share is copied once. References that would leave the archive or
// whose file is missing are reported and left out of the result.
CarriedFiles CarryInternalFiles(ControllerXMLTreeSink& sink, KV_Issue& issue, const std::wstring& folder,
                                KV_BcfVersion version, LoadIssuesHelper::Report& report)
{
    namespace fs = boost::filesystem;
    CarriedFiles carried;
    const fs::path sourceTopic(ToUtf8(issue.GetLocalStoragePath()));
    const std::wstring sourceTopicName = ToWide(sourceTopic.filename().string().c_str());
    for (const InternalReference& internal : InternalReferences(issue, version))
    {
        const std::wstring& reference = internal.reference;
        if (carried.count(reference) != 0)
            continue;
        const std::wstring source =
            ArchivePath(internal.archiveName.empty() ? reference : internal.archiveName, sourceTopicName);
        const std::wstring target = ArchivePath(reference, issue.GetGuid());
        if (source.empty() || target.empty() || sourceTopic.empty())
        {
            report.Append(L" Writing Markup: '" + reference + L"' is no file inside the archive; not named.");
            continue;
        }
        const fs::path from = sourceTopic.parent_path() / ToUtf8(source);
        const std::wstring to = folder + L"/" + target;
        if (!KV_ArchiveFiles::Shared().IsRegularFile(from.string()))
        {
            report.Append(L" Writing Markup: the file of '" + reference + L"' is missing; not named.");
            continue;
        }
        if (!sink.CarryFile(ToWide(from.string().c_str()), to))
        {
            report.Append(L" Writing Markup: the file of '" + reference + L"' could not be copied; not named.");
            continue;
        }
        carried.insert(reference);
    }
    return carried;
}

// Writing a viewpoint reads its components; those held packed (never asked
// for since the load) are put back packed as they were once written, so that
// a save leaves the memory as the load did.
bool WithComponents(KV_ViewPoint& viewPoint, const std::function<bool()>& write)
{
    bool written = false;
    viewPoint.ReadComponents([&] { written = write(); });
    return written;
}

bool WriteTopicFolder(ControllerXMLTreeSink& sink, KV_Issue& issue, const std::wstring& folder, KV_BcfVersion version,
                      LoadIssuesHelper::Report& report)
{
    const std::wstring topicFolder = folder + L"/" + issue.GetGuid();
    if (!sink.CreateFolder(topicFolder))
        return false;
    const CarriedFiles carried = CarryInternalFiles(sink, issue, folder, version, report);

    std::wstring written;
    if (!IsTwoX(version))
    {
        if (!GenerateXmlMarkup(sink, issue, topicFolder, version, FileMap(), FileMap(), carried, report))
            return false;
        KV_ViewPoint* viewPoint = ViewPointFor1x(issue);
        if (viewPoint == nullptr)
            return true;
        for (unsigned index = 0; index < issue.GetNumberOfViewPoints(); ++index)
            if (issue.GetViewPointByIndex(index) != viewPoint)
                report.Append(L" Writing Viewpoint: '" + issue.GetViewPointByIndex(index)->GetGuid()
                              + L"' left out, BCF " + ControllerXMLTree::GetVersionString(version)
                              + L" holds one viewpoint per topic.");
        // The 1.x picture has a fixed name.
        return WithComponents(*viewPoint, [&] {
            return WriteViewPoint(sink, *viewPoint, topicFolder, version, VIEWPOINT_FILE, report)
                   && WriteSnapShotOf(sink, *viewPoint, topicFolder, SNAPSHOT_STEM, true, written, report);
        });
    }

    // Every viewpoint is written, whether a comment uses it or not: a topic
    // from another tool may hold viewpoints that no comment names.
    const std::wstring defaultGuid = issue.GetDefaultViewPointGuid();
    FileMap viewPointFiles;
    FileMap snapShotFiles;
    for (unsigned index = 0; index < issue.GetNumberOfViewPoints(); ++index)
    {
        KV_ViewPoint* viewPoint = issue.GetViewPointByIndex(index);
        const std::wstring guid = viewPoint->GetGuid();
        // The GUID becomes part of file names: only a real one, once.
        if (!Conversions::IsValidGuid(guid) || viewPointFiles.count(guid) != 0)
        {
            report.Append(L"Writing Viewpoint: '" + guid + L"' left out, its GUID is not valid or used twice.");
            continue;
        }
        const std::wstring prefix = guid == defaultGuid ? std::wstring() : guid + L"_";
        if (!WithComponents(*viewPoint, [&] {
                return WriteViewPoint(sink, *viewPoint, topicFolder, version, prefix + VIEWPOINT_FILE, report)
                       && WriteSnapShotOf(sink, *viewPoint, topicFolder, prefix + SNAPSHOT_STEM, false, written,
                                          report);
            }))
            return false;
        if (!written.empty())
            snapShotFiles[guid] = written;
        viewPointFiles[guid] = prefix + VIEWPOINT_FILE;
    }
    return GenerateXmlMarkup(sink, issue, topicFolder, version, viewPointFiles, snapShotFiles, carried, report);
}

} // namespace

bool ControllerXMLTree::WriteIssueToFile(KV_Issue& issue, const std::wstring& folder, KV_BcfVersion version)
{
    std::lock_guard<std::recursive_mutex> lock(LoadIssuesHelper::Mutex());
    LoadIssuesHelper::Report report(LoadIssuesHelper::parseMsg);
    const bool result = WriteIssueToFile(issue, folder, version, report);
    report.PublishMessage();
    return result;
}

bool ControllerXMLTree::WriteIssueToFile(KV_Issue& issue, const std::wstring& folder, KV_BcfVersion version,
                                         LoadIssuesHelper::Report& report)
{
    ControllerXMLTreeDiskSink disk;
    return bcf_xml::WriteIssue(disk, issue, folder, version, report);
}

bool bcf_xml::WriteIssue(ControllerXMLTreeSink& sink, KV_Issue& issue, const std::wstring& folder,
                         KV_BcfVersion version, LoadIssuesHelper::Report& report)
{
    return LoadIssuesHelper::GuardedWrite(
        report, L"topic", [&]() -> bool { return WriteTopicFolder(sink, issue, folder, version, report); });
}

} // namespace Korvalith_internal
