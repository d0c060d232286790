// Reading a topic's markup file ("markup.bcf") into an issue.
#include "ControllerXMLTree.h"
#include "ControllerXMLTreeHelpers.h"

#include <cstdint>
#include <exception>
#include <mutex>
#include <set>
#include <string>

#include <boost/filesystem.hpp>
#include <pugixml.hpp>

#include "ControllerXMLTreeFolderParts.h"
#include "Conversions.h"
#include "FileHandler.h"
#include "KV_BimSnippet.h"
#include "KV_Comment.h"
#include "KV_Enumeration.h"
#include "KV_Exception.h"
#include "KV_Helper.h"
#include "KV_IfcFile.h"
#include "KV_Issue.h"
#include "KV_Project.h"
#include "KV_TimeStamp.h"
#include "KV_User.h"
#include "KV_ViewPoint.h"
#include "LoadIssuesHelper.h"
#include "StringConversions.h"
#include "KV_ErrorMessages.h"

namespace Korvalith_internal {

using namespace bcf_xml;

namespace {

// Value of the "Undefined" entries the reader registers in the value lists.
constexpr unsigned MARKUP_UNDEFINED_VALUE = 4294967295u;
// Label for the entries that ReadIssue registers with MARKUP_UNDEFINED_VALUE in each value list.
// ReadTopic falls back to the indexes of those entries when the file gives no priority, status or
// type.
const std::wstring UNDEFINED_LABEL = L"Undefined";
// Stands in for a creation date that the file leaves out.
const std::wstring FALLBACK_DATE = L"2001-01-01 00:00:00 +00:00";

// A date that held bytes that are not UTF-8 is no date: left out, as a
// missing one is (the report has its line).
std::wstring DateText(const std::wstring& text)
{
    // A single U+FFFD anywhere empties the whole text, so a date with one bad character is never
    // half-parsed. The callers then take their fallback as for a missing date: a comment's dates,
    // FALLBACK_DATE, or the SetDate catch below.
    return text.find(L'\uFFFD') == std::wstring::npos ? text : std::wstring();
}

// ------------------------------------------------------------------ header

bool ReadHeader(const pugi::xml_node& markup, KV_Issue* issue, const TopicTexts& texts,
                LoadIssuesHelper::Report& report)
{
    // No Header element counts as success with nothing read, since the header is optional.
    const pugi::xml_node header = markup.child("Header");
    if (!header)
        return true;
    try
    {
        // The first "File" and every element after it, whatever its name.
        for (pugi::xml_node file = header.child("File"); file; file = file.next_sibling())
        {
            // Sibling comments, text and processing instructions are skipped. Every element
            // sibling after the first File makes one reference, whatever its name.
            if (file.type() != pugi::node_element)
                continue;
            // The reference is created before its fields are read. A throw partway through leaves
            // it half filled on the issue and ends the whole header through the outer catch.
            KV_IfcFile* reference = issue->CreateIfcFile();
            reference->SetProjectIfcGlobalId(AttributeText(file, "IfcProject", texts), true);
            reference->SetSpatialStructureElementIfcGlobalId(AttributeText(file, "IfcSpatialStructureElement", texts));
            // A missing isExternal attribute counts as external, so such a reference is never
            // checked against the archive below. BIM snippets and document references default the
            // other way.
            reference->SetExternal(file.attribute("isExternal").as_bool(true));
            const std::wstring name = ChildText(file, "Filename", texts);
            if (!name.empty())
                reference->SetName(name);
            if (const pugi::xml_node date = file.child("Date"))
            {
                // The element is present here. A text DateText emptied still goes to SetDate, and
                // the catch handles any text SetDate rejects.
                const std::wstring text = DateText(ElementText(date, texts));
                try
                {
                    reference->SetDate(text);
                }
                catch (const KV_Exception&)
                {
                    // A rejected date is reported with its text and replaced by the current time,
                    // so the reference always ends up with some date.
                    report.Append(L" Invalid DateTime " + text + L" replaced with now.");
                    reference->SetEpochDate(KV_TimeStamp::GetEpochNow());
                }
            }
            const std::wstring link = ChildText(file, "Reference", texts);
            if (!link.empty())
                reference->SetReference(link);
            // The file a save carries: the reference, else the name.
            const std::wstring internal = link.empty() ? name : link;
            // Only internal references are looked up in the issue's folder. A missing file adds a
            // line to the report, and the reference created above stays on the issue here.
            if (!reference->IsExternal() && IsMissingFromArchive(internal, issue->GetLocalStoragePath()))
                report.Append(L" Header file '" + internal + L"': reference dropped, no such file in the archive.");
        }
        return true;
    }
    catch (const std::exception& e)
    {
        // Any std::exception from a setter ends header reading with false. References already
        // created stay on the issue, and ReadMarkup still runs the other readers.
        report.Append(ToWide(e.what()));
    }
    return false;
}

// ------------------------------------------------------------------ viewpoints

bool ReadViewPoints(const pugi::xml_node& markup, KV_Issue* issue, ControllerXMLTreePartSource& parts,
                    const TopicTexts& texts, LoadIssuesHelper::Report& report)
{
    try
    {
        // The absence of a Viewpoints element alone decides the 1.x layout, whatever version the
        // issue already has.
        if (!markup.child("Viewpoints"))
        {
            // A 1.x topic: one viewpoint file of a fixed name.
            if (issue->GetBcfVersion() == KV_BcfVersion_Unknown)
                issue->SetBcfVersion(KV_BcfVersion_1_0);
            // The single 1.x viewpoint has no GUID and no snapshot name, and its success is the
            // whole result.
            return ReadViewPointPart(issue, std::wstring(), L"viewpoint.bcfv", std::wstring(), parts, report);
        }

        if (issue->GetBcfVersion() == KV_BcfVersion_Unknown)
            issue->SetBcfVersion(KV_BcfVersion_2_0);
        // Each file serves one entry: entries sharing a file would each be
        // parsed again and each get a copy of it when the topic is written.
        std::set<std::wstring> usedFiles;
        for (const pugi::xml_node& entry : markup.children("Viewpoints"))
        {
            const std::wstring guid = AttributeText(entry, "Guid", texts);
            const std::wstring file = ChildText(entry, "Viewpoint", texts);
            // An entry needs both a GUID and a file. A missing one is reported with whichever of
            // the two is known, and the entry is skipped.
            if (guid.empty() || file.empty())
            {
                report.Append(guid.empty() ? L" Viewpoint entry '" + file + L"' dropped, it has no GUID."
                                           : L" Viewpoint '" + guid + L"' dropped, it names no file.");
                continue;
            }
            // Viewpoint files and snapshots share one set. An entry whose viewpoint file was an
            // earlier entry's snapshot is skipped as well: if entry A has snapshot s.png, a later
            // entry whose Viewpoint names s.png is skipped.
            if (usedFiles.count(file) != 0)
            {
                report.Append(L" Viewpoint guid '" + guid + L"' ignored: its file '" + file +
                              L"' belongs to an earlier viewpoint.");
                continue;
            }
            std::wstring snapshot = ChildText(entry, "Snapshot", texts);
            // Only the snapshot is dropped on a clash. The viewpoint itself is still read.
            if (!snapshot.empty() && usedFiles.count(snapshot) != 0)
            {
                report.Append(L" Viewpoint guid '" + guid + L"' read without its snapshot: '" + snapshot +
                              L"' belongs to an earlier viewpoint.");
                snapshot.clear();
            }
            // The GUID names the viewpoint's files when the topic is written
            // again: it must be one, and only once per topic.
            std::wstring prepared = guid;
            unsigned index = 0;
            // PrepareGuid rewrites prepared in place. Duplicates below are compared in that
            // prepared form, so two spellings of one GUID count as the same.
            if (!KV_Helper::PrepareGuid(prepared))
            {
                report.Append(L" Viewpoint guid '" + guid + L"' ignored: not a valid GUID.");
                continue;
            }
            // FindViewPointInternal sees viewpoints read earlier in this loop, so the first of two
            // equal GUIDs wins.
            if (issue->FindViewPointInternal(prepared, index))
            {
                report.Append(L" Viewpoint guid '" + guid + L"' ignored: used twice.");
                continue;
            }
            // Files are marked used only after every check has passed, so a skipped entry never
            // blocks its files for later entries.
            usedFiles.insert(file);
            if (!snapshot.empty())
                usedFiles.insert(snapshot);
            // Unlike the skipped entries, a viewpoint part that fails to read ends the whole list
            // with false. Viewpoints read before it stay on the issue.
            if (!ReadViewPointPart(issue, prepared, file, snapshot, parts, report))
                return false;
        }
        return true;
    }
    catch (const std::exception& e)
    {
        report.Append(ToWide(e.what()));
    }
    return false;
}

// ------------------------------------------------------------------ comments

KV_Comment* CreateCommentWithGuid(KV_Issue* issue, const std::wstring& guid, unsigned userIndex,
                                  LoadIssuesHelper::Report& report)
{
    try
    {
        // The first try keeps the file's GUID, which only an invalid or repeated GUID makes fail.
        return issue->CreateComment(guid, userIndex);
    }
    catch (const KV_Exception& e)
    {
        // Any other KV_Exception gives up on this comment with a null result, and ReadComments
        // skips it. Exceptions of other types reach ReadComments' catch.
        if (e.GetErrorCode() != KV_ErrorCode::InvalidGuid && e.GetErrorCode() != KV_ErrorCode::GuidAlreadyPresent)
        {
            report.Append(L" Failed to create comment with guid '" + guid + L"'.");
            return nullptr;
        }
    }
    // The report line is built in two parts around CreateGuid, so it reads 'from old' 'to new' for
    // the replaced GUID.
    report.Append(L" Modified comment guid from '" + guid + L"'");
    const std::wstring fresh = Conversions::CreateGuid();
    report.Append(L" to '" + fresh + L"'.");
    try
    {
        // The fresh GUID is tried once. If that fails too, the comment is lost and reported.
        return issue->CreateComment(fresh, userIndex);
    }
    catch (const KV_Exception&)
    {
        report.Append(L" Failed to create comment.");
    }
    return nullptr;
}

// Runs after ReadViewPoints, so comment viewpoint references can resolve against viewpoints
// already on the issue.
bool ReadComments(const pugi::xml_node& markup, KV_Issue* issue, const TopicTexts& texts,
                  LoadIssuesHelper::Report& report)
{
    try
    {
        KV_Project* project = issue->GetProject();
        for (const pugi::xml_node& element : markup.children("Comment"))
        {
            const std::wstring guid = AttributeText(element, "Guid", texts);
            const std::wstring verbalStatus = ChildText(element, "VerbalStatus", texts);
            const std::wstring status = ChildText(element, "Status", texts);
            const std::wstring date = DateText(ChildText(element, "Date", texts));
            const std::wstring authorText = ChildText(element, "Author", texts);
            const std::wstring text = ChildText(element, "Comment", texts);
            const std::wstring viewPointGuid = AttributeText(element.child("Viewpoint"), "Guid", texts);
            const std::wstring modifiedDate = DateText(ChildText(element, "ModifiedDate", texts));
            const std::wstring modifiedAuthor = ChildText(element, "ModifiedAuthor", texts);

            // The author is looked up or created by name. The comment stores the author's index in
            // the project's user list, found through the user's GUID.
            KV_User* author = project->CheckAndCreateUser(authorText, false);
            const unsigned userIndex = project->GetUserIndexByInternalGuid(author->GetGuid());
            KV_Comment* comment = CreateCommentWithGuid(issue, guid, userIndex, report);
            // A comment that could not be created is skipped. The rest of the comments are still
            // read.
            if (comment == nullptr)
                continue;

            comment->SetVerbalStatus(verbalStatus);
            comment->SetStatus(status);
            comment->SetCreatedOn(date);
            comment->SetText(text);
            if (!viewPointGuid.empty())
            {
                try
                {
                    // A reference that resolves to no viewpoint of the issue throws. Only the
                    // reference is lost, and the report line names both GUIDs.
                    comment->SetViewPointGuid(viewPointGuid);
                }
                catch (const KV_Exception&)
                {
                    // A viewpoint the topic does not have, or no GUID at all: the
                    // reference is dropped, the comment kept.
                    report.Append(L" Comment '" + comment->GetGuid() + L"': viewpoint reference '" + viewPointGuid +
                                  L"' dropped, no viewpoint of the topic.");
                }
            }
            // With no ModifiedDate or ModifiedAuthor, the comment counts as modified when and by
            // whom it was created.
            comment->SetModifiedOn(modifiedDate.empty() ? date : modifiedDate);
            comment->SetModifier(modifiedAuthor.empty() ? author : project->CheckAndCreateUser(modifiedAuthor, false));
        }
        return true;
    }
    catch (const std::exception& e)
    {
        report.Append(ToWide(e.what()));
    }
    return false;
}

// ------------------------------------------------------------------ topic

// Elements of one of two names: the first name when the topic has any.
pugi::xml_object_range<pugi::xml_named_node_iterator> EitherChildren(const pugi::xml_node& topic, const char* first,
                                                                     const char* second)
{
    // If any element of the first name exists, only those are listed, and elements of the second
    // name are ignored. A topic with one DocumentReferences and two DocumentReference elements
    // yields one reference.
    return topic.child(first) ? topic.children(first) : topic.children(second);
}

void ReadTopicLists(const pugi::xml_node& topic, KV_Issue* issue, const TopicTexts& texts,
                    LoadIssuesHelper::Report& report)
{
    for (const pugi::xml_node& element : topic.children("BimSnippet"))
    {
        const bool external = element.attribute("isExternal").as_bool(false);
        const std::wstring reference = ChildText(element, "Reference", texts);
        // A snippet inside the archive may only name a file inside it.
        if (!external && ArchivePath(reference, L"topic").empty())
        {
            report.Append(L" BIM snippet '" + reference + L"' ignored: not a file inside the archive.");
            continue;
        }
        // A well-formed internal name whose file is absent is only reported. The snippet is still
        // created below.
        if (!external && IsMissingFromArchive(reference, issue->GetLocalStoragePath()))
            report.Append(L" BIM snippet '" + reference + L"': reference dropped, no such file in the archive.");
        KV_BimSnippet* snippet = issue->CreateBimSnippet();
        snippet->SetAttributeSnippetType(AttributeText(element, "SnippetType", texts));
        snippet->SetAttributeIsExternal(external);
        snippet->SetElementReference(reference);
        snippet->SetElementReferenceSchema(ChildText(element, "ReferenceSchema", texts));
    }
    for (const pugi::xml_node& element : EitherChildren(topic, "DocumentReferences", "DocumentReference"))
    {
        KV_DocumentReference* reference = issue->CreateDocumentReference();
        reference->guid = AttributeText(element, "Guid", texts);
        reference->isExternal = element.attribute("isExternal").as_bool(false);
        reference->referencedDocument = ChildText(element, "ReferencedDocument", texts);
        reference->description = ChildText(element, "Description", texts);
        // archiveName comes from the raw element text, not the decoded text in referencedDocument.
        // The archive check below prefers it and falls back to the decoded name when it is empty.
        if (!reference->isExternal)
            reference->archiveName = ArchiveNameOf(element.child("ReferencedDocument").text().get());
        const std::wstring& file =
            reference->archiveName.empty() ? reference->referencedDocument : reference->archiveName;
        if (!reference->isExternal && !file.empty() && IsMissingFromArchive(file, issue->GetLocalStoragePath()))
            report.Append(L" Document '" + reference->referencedDocument
                          + L"': reference dropped, no such file in the archive.");
    }
    for (const pugi::xml_node& element : EitherChildren(topic, "RelatedTopics", "RelatedTopic"))
        issue->CreateRelatedIssue()->guid = AttributeText(element, "Guid", texts);
}

// "a@b.c, d@e.f" or "Name; more" name one user: the first.
std::wstring FirstUserOf(std::wstring text)
{
    // The text is cut at the first comma, then at the first semicolon, with no trimming. For
    // example, "x;y, z" gives "x" and "a , b" gives "a " with its space.
    const std::wstring::size_type comma = text.find(L',');
    if (comma != std::wstring::npos)
        text.erase(comma);
    const std::wstring::size_type semicolon = text.find(L';');
    if (semicolon != std::wstring::npos)
        text.erase(semicolon);
    return text;
}

bool ReadTopic(const pugi::xml_node& markup, KV_Issue* issue, const TopicTexts& texts, LoadIssuesHelper::Report& report)
{
    const pugi::xml_node topic = markup.child("Topic");
    // A markup without a Topic element fails with no report line of its own. ReadMarkup then
    // reports the parse as failed.
    if (!topic)
        return false;
    try
    {
        KV_Project* project = issue->GetProject();
        const std::wstring guid = AttributeText(topic, "Guid", texts);
        // SetGuid throws on a GUID it rejects, which ends the topic through the catch below with
        // nothing after it read.
        issue->SetGuid(guid);
        std::wstring typeText = AttributeText(topic, "TopicType", texts);
        std::wstring statusText = AttributeText(topic, "TopicStatus", texts);

        const std::wstring link = ChildText(topic, "ReferenceLink", texts);
        if (!link.empty())
            issue->AddReferenceLink(link);
        const std::wstring title = ChildText(topic, "Title", texts);
        if (!title.empty())
            issue->SetTitle(title);
        else
            report.Append(L" Topic '" + guid + L"' has no title.");
        const std::wstring priorityText = ChildText(topic, "Priority", texts);
        // Index text that is not a number reads as 0. A missing Index leaves NO_NUMBER, and
        // ExecutePostParseMergeLogic(KV_Project*) later numbers such topics after the largest
        // number, or renumbers all of them from 1 on a clash.
        if (const pugi::xml_node index = topic.child("Index"))
            issue->ForceSetIndex(index.text().as_llong(0));
        else
            issue->ForceSetIndex(KV_Issue::NO_NUMBER);
        for (const pugi::xml_node& element : topic.children("Labels"))
        {
            const std::wstring label = ElementText(element, texts);
            if (!label.empty())
                issue->AddLabel(project->AddIssueLabel(project->GetNumberOfIssueLabels() - 1, label, true));
        }

        const std::wstring creationDate = DateText(ChildText(topic, "CreationDate", texts));
        const std::wstring creationAuthor = ChildText(topic, "CreationAuthor", texts);
        const std::wstring modifiedDate = DateText(ChildText(topic, "ModifiedDate", texts));
        const std::wstring modifiedAuthor = ChildText(topic, "ModifiedAuthor", texts);
        const std::wstring dueDate = DateText(ChildText(topic, "DueDate", texts));
        const std::wstring assignedTo = ChildText(topic, "AssignedTo", texts);
        const std::wstring stage = ChildText(topic, "Stage", texts);
        const std::wstring description = ChildText(topic, "Description", texts);

        // Import issues leave out BIM snippets, document references and related topics.
        if (!issue->IsImportIssue())
            ReadTopicLists(topic, issue, texts, report);

        // An empty priority takes the index of the Undefined entry that ReadIssue registered.
        issue->SetPriority(!priorityText.empty() ? project->AddIssuePriority(project->GetNumberOfIssuePriorities() - 1,
                                                                             priorityText, true)
                                                 : project->GetIssuePriorityIndex(MARKUP_UNDEFINED_VALUE));

        unsigned newest = 0;
        unsigned oldest = 0;
        // The comments were read above from this same file, so the fallbacks below draw on the
        // file's own comments.
        const bool hasNewest = issue->FindNewestCommentInternal(newest);
        const bool hasOldest = issue->FindOldestCommentInternal(oldest);
        const KV_Comment* newestComment = hasNewest ? issue->GetCommentByIndexInternal(newest) : nullptr;
        const KV_Comment* oldestComment = hasOldest ? issue->GetCommentByIndexInternal(oldest) : nullptr;

        // With no TopicStatus, the newest comment's verbal status stands in. For example, a newest
        // comment with VerbalStatus "Open" gives the topic status "Open". With neither, the status
        // is Undefined.
        if (statusText.empty() && newestComment != nullptr)
            statusText = newestComment->GetVerbalStatus();
        issue->SetStatus(!statusText.empty()
                             ? project->AddIssueStatus(project->GetNumberOfIssueStatuses() - 1, statusText, true)
                             : project->GetIssueStatusIndex(MARKUP_UNDEFINED_VALUE));
        // The type falls back the same way, on the newest comment's Status.
        if (typeText.empty() && newestComment != nullptr)
            typeText = newestComment->GetStatus();
        issue->SetType(!typeText.empty() ? project->AddIssueType(project->GetNumberOfIssueTypes() - 1, typeText, true)
                                         : project->GetIssueTypeIndex(MARKUP_UNDEFINED_VALUE));

        // With no CreationAuthor, the oldest comment's creator stands in. With no comments either,
        // the creator is left as it is.
        if (!creationAuthor.empty())
            issue->SetCreator(project->CheckAndCreateUser(creationAuthor, false));
        else if (oldestComment != nullptr)
            issue->SetCreator(oldestComment->GetCreator());
        if (!dueDate.empty())
            issue->SetDeadlineInternal(dueDate);
        if (!assignedTo.empty())
            issue->SetOwner(project->CheckAndCreateUser(FirstUserOf(assignedTo), false));
        if (!stage.empty())
            issue->SetMilestone(project->AddMilestone(project->GetNumberOfMilestones(), stage, true));

        // The creation date is the file's text, else the oldest comment's, else FALLBACK_DATE. The
        // topic always gets one.
        if (!creationDate.empty())
            issue->SetCreatedOn(creationDate);
        else if (oldestComment != nullptr)
            issue->SetEpochCreatedOn(oldestComment->GetEpochCreatedOn());
        else
            issue->SetCreatedOn(FALLBACK_DATE);

        // Runs after the comments and the title are set, so it compares the final title with the
        // last comment's text.
        ControllerXMLTree::CheckAndCorrectIssueTitleForSolibri(issue);
        if (!description.empty())
            issue->SetDescription(description);

        // The modifier and modified date fall back on the newest comment's creator and creation
        // time, mirroring the creator and creation date above.
        if (!modifiedAuthor.empty())
            issue->SetModifier(project->CheckAndCreateUser(modifiedAuthor, false));
        else if (newestComment != nullptr)
            issue->SetModifier(newestComment->GetCreator());
        if (!modifiedDate.empty())
            issue->SetModifiedOn(modifiedDate);
        else if (newestComment != nullptr)
            issue->SetEpochModifiedOn(newestComment->GetEpochCreatedOn());
        else
            issue->SetEpochModifiedOn(0); // never modified: the writer leaves date and author out
        return true;
    }
    catch (const std::exception& e)
    {
        // Fields set before the throw stay on the issue. The false result makes ReadMarkup report
        // the parse as failed.
        report.Append(ToWide(e.what()));
    }
    return false;
}

// For example, Shortened(text, 20, 17) turns a 25-character text into its first 17 characters plus
// "...", 20 in all. A text of 20 characters is returned unchanged.
std::wstring Shortened(const std::wstring& text, std::wstring::size_type longest, std::wstring::size_type kept)
{
    return text.size() > longest ? text.substr(0, kept) + L"..." : text;
}

} // namespace

// ------------------------------------------------------------------ public operations

bool ControllerXMLTree::LoadIssueFromFile(KV_Issue* issue)
{
    // The shared recursive lock is held for the read and for publishing the report, so load
    // messages are published one whole report at a time.
    std::lock_guard<std::recursive_mutex> lock(LoadIssuesHelper::Mutex());
    LoadIssuesHelper::Report report;
    const bool result = LoadIssueFromFile(issue, report);
    report.PublishMessage();
    return result;
}

bool ControllerXMLTree::LoadIssueFromFile(KV_Issue* issue, LoadIssuesHelper::Report& report)
{
    // Parts are read from the issue's unpacked folder. A null issue gets an empty path, and
    // ReadIssue reports it as missing.
    ControllerXMLTreeFolderParts parts(issue != nullptr ? issue->GetLocalStoragePath() : std::wstring());
    return bcf_xml::ReadIssue(issue, parts, report);
}

bool bcf_xml::ReadIssue(KV_Issue* issue, ControllerXMLTreePartSource& parts, LoadIssuesHelper::Report& report)
{
    const std::wstring folder = issue != nullptr ? issue->GetLocalStoragePath() : std::wstring();
    // Every line the readers append follows this folder heading in the same message.
    report.StartMessage(folder + L":");
    // The folder must exist on disk before anything is registered or parsed.
    if (issue == nullptr || folder.empty() ||
        !FileHandler::Directory_CheckIfExists(boost::filesystem::path(ToUtf8(folder))))
    {
        report.Append(L" Unpacked issue missing");
        return false;
    }
    try
    {
        // The Undefined entries are registered in six value lists before parsing. ReadTopic's
        // fallbacks look up their indexes, so a failure here stops the read before the markup is
        // touched.
        KV_Project* project = issue->GetProject();
        project->AddIssuePriority(MARKUP_UNDEFINED_VALUE, UNDEFINED_LABEL, true);
        project->AddIssueLabel(MARKUP_UNDEFINED_VALUE, UNDEFINED_LABEL, true);
        project->AddIssueStatus(MARKUP_UNDEFINED_VALUE, UNDEFINED_LABEL, true);
        project->AddIssueType(MARKUP_UNDEFINED_VALUE, UNDEFINED_LABEL, true);
        project->AddIssueVisibility(MARKUP_UNDEFINED_VALUE, UNDEFINED_LABEL, true);
        project->AddProjectionType(MARKUP_UNDEFINED_VALUE, UNDEFINED_LABEL, true);
    }
    catch (const std::exception& e)
    {
        report.Append(ToWide(e.what()));
        return false;
    }
    // Only ReadMarkup's result decides success from here on.
    return ReadMarkup(issue, parts, report);
}

bool ControllerXMLTree::ParseXmlMarkup(KV_Issue* issue)
{
    std::lock_guard<std::recursive_mutex> lock(LoadIssuesHelper::Mutex());
    // This report is created with parseMsg, unlike LoadIssueFromFile's default report, and it is
    // held under the same lock.
    LoadIssuesHelper::Report report(LoadIssuesHelper::parseMsg);
    const bool result = ParseXmlMarkup(issue, report);
    report.PublishMessage();
    return result;
}

bool ControllerXMLTree::ParseXmlMarkup(KV_Issue* issue, LoadIssuesHelper::Report& report)
{
    ControllerXMLTreeFolderParts parts(issue != nullptr ? issue->GetLocalStoragePath() : std::wstring());
    return bcf_xml::ReadMarkup(issue, parts, report);
}

bool bcf_xml::ReadMarkup(KV_Issue* issue, ControllerXMLTreePartSource& parts, LoadIssuesHelper::Report& report)
{
    bool result = false;
    {
        // The locale scope covers only parsing. It ends before the final report line is appended.
        LoadIssuesHelper::CLocaleScope locale;
        try
        {
            // A null issue throws so that it takes the same catch path as any other failure and
            // yields false.
            if (issue == nullptr)
                throw KV_Exception(KV_ErrorCode::InvalidIssue, L"Invalid issue", 0);
            pugi::xml_document document;
            pugi::xml_parse_result loaded;
            // The part must both load and parse. A missing or refused part leaves result false
            // with no exception.
            if (parts.Load(L"markup.bcf", document, loaded, report) == PartLoad::Loaded && loaded)
            {
                const pugi::xml_node markup = document.child("Markup");
                // A document without a Markup root counts as parsed, with nothing read into the
                // issue.
                result = true;
                if (markup)
                {
                    // Viewpoints before the comments that point at them, comments
                    // before the topic that falls back on them.
                    // Texts are named by the topic's folder, as the report's lines are.
                    const TopicTexts texts{issue->GetGuid(), L"markup.bcf", report};
                    // Each reader runs even when an earlier one failed, so every section adds its
                    // own report lines. The result is true only when all four succeed.
                    const bool header = ReadHeader(markup, issue, texts, report);
                    const bool viewPoints = ReadViewPoints(markup, issue, parts, texts, report);
                    const bool comments = ReadComments(markup, issue, texts, report);
                    const bool topic = ReadTopic(markup, issue, texts, report);
                    result = header && viewPoints && comments && topic;
                }
            }
            // A topic just read counts as unchanged.
            issue->ResetChangedFlag();
        }
        catch (const std::exception& e)
        {
            report.Append(ToWide(e.what()));
            result = false;
        }
    }
    // Every read ends with exactly one completion or failure line in the report.
    report.Append(result ? L" XML Parsing completed." : L" XML Parsing failed.");
    return result;
}

void ControllerXMLTree::CheckAndCorrectIssueTitleForSolibri(KV_Issue* issue)
{
    if (issue == nullptr)
        return;
    const unsigned count = issue->GetNumberOfComments();
    // With no comments, there is no text to compare and the title stays as it is.
    if (count == 0)
        return;
    // The last comment's text is shortened to at most 20 characters, 17 plus "...". Only a title
    // equal to that is replaced, by the oldest comment's text cut to 70 characters, plus "..."
    // when it is longer.
    const std::wstring last = Shortened(issue->GetCommentByIndex(count - 1)->GetText(), 20, 17);
    if (issue->GetTitle() == last)
        issue->SetTitle(Shortened(issue->FindOldestCommentText(), 70, 70));
}

} // namespace Korvalith_internal
