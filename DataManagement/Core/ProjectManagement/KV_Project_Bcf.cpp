// Loading and saving a project as a BCF archive.
#include "KV_Project.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include <boost/filesystem.hpp>
#include <pugixml.hpp>

#include "ArchiveWriter.h"
#include "ControllerXMLTree.h"
#include "ControllerXMLTreeFolderParts.h"
#include "ControllerXMLTreeHelpers.h"
#include "ControllerXMLTreeTopicParts.h"
#include "Conversions.h"
#include "FileHandler.h"
#include "KV_ArchiveFiles.h"
#include "KV_ErrorMessages.h"
#include "KV_Exception.h"
#include "KV_HelperFunctions.h"
#include "KV_Issue.h"
#include "KV_ProjectManager.h"
#include "KV_ViewPoint.h"
#include "KV_WorkPool.h"
#include "LoadIssuesHelper.h"
#include "StringConversions.h"
#include "Zip_Unzip.h"

namespace fs = boost::filesystem;

namespace Korvalith_internal {

namespace {

fs::path ToPath(const std::wstring& path) { return fs::path(VARZO::StringConversions::WstringToString(path)); }
std::wstring ToWide(const fs::path& path) { return VARZO::StringConversions::StringToWstring(path.string()); }

void RefuseUnlessActive(bool active)
{
    if (!active)
        throw KV_Exception(KV_ErrorCode::NotActiveProject, ERROR_MSG_NotActiveProject, 0);
}

bool IsInside(const fs::path& path, const fs::path& folder)
{
    auto part = path.begin();
    for (auto own = folder.begin(); own != folder.end(); ++own, ++part)
        if (part == path.end() || *part != *own)
            return false;
    return part != path.end();
}

// Topic parts to parse ahead on other threads, and how far ahead. Parsing is
// a small part of reading a topic, and the archive is unpacked by threads of
// its own meanwhile: on a busy machine more threads cost more than they gain.
constexpr unsigned kMaxParseWorkers = 2;
constexpr std::size_t kTopicsAhead = 64;

// "folder/name": a file directly inside a folder at the archive's top.
bool SplitTopicFile(const std::string& name, std::string& folder, std::string& file)
{
    const std::size_t slash = name.find('/');
    if (slash == std::string::npos || slash == 0 || name.find('/', slash + 1) != std::string::npos)
        return false;
    folder = name.substr(0, slash);
    file = name.substr(slash + 1);
    return true;
}

bool EndsWith(const std::string& text, const std::string& end)
{
    return text.size() > end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Where a file of the archive goes: the markups and visualization files of
// the topic folders are parsed from memory. Only the markups also go to disk,
// where the unpacked archive has always held them; nothing reads the
// visualization files from there later. The topics' pictures stay in the
// archive until something reads them (see KV_ArchiveFiles).
Zip_Unzip::Placement PlaceEntry(const std::string& name)
{
    std::string folder;
    std::string file;
    if (!SplitTopicFile(name, folder, file) ||
        !Conversions::IsValidGuid(VARZO::StringConversions::StringToWstring(folder)))
        return Zip_Unzip::Placement::Disk;
    if (file == "markup.bcf")
        return Zip_Unzip::Placement::MemoryAndDisk;
    if (Zip_Unzip::IsPicture(file))
        return Zip_Unzip::Placement::Keep;
    // Visualization files, the bulk of the text, are held as stored until
    // their topic is read, and checked only where they are inflated then
    // (see ControllerXMLTreeTopicParts::CheckUnread).
    return EndsWith(file, ".bcfv") ? Zip_Unzip::Placement::MemoryDeflatedUnchecked : Zip_Unzip::Placement::Disk;
}

// The files inside the archive that a markup names as a header file, a BIM
// snippet or a document (relative to the archive's top): saving copies them
// from the unpack folder.
std::vector<std::string> ReferencedFiles(const std::string& folder, const std::string& markup)
{
    std::vector<std::string> files;
    // Most markups name no such file and are not parsed twice.
    if (markup.find("Reference") == std::string::npos && markup.find("Filename") == std::string::npos)
        return files;
    pugi::xml_document document;
    if (!document.load_buffer(markup.data(), markup.size()))
        return files;
    const std::wstring topicFolder = VARZO::StringConversions::StringToWstring(folder);
    auto add = [&](const pugi::xml_node& node) {
        const char* reference = node.text().get();
        std::wstring name = bcf_xml::ArchiveNameOf(reference);
        if (name.empty())
            name = VARZO::StringConversions::StringToWstring(reference);
        const std::wstring path = bcf_xml::ArchivePath(name, topicFolder);
        if (!path.empty())
            files.push_back(VARZO::StringConversions::WstringToString(path));
    };
    const pugi::xml_node root = document.child("Markup");
    for (const pugi::xml_node& file : root.child("Header").children())
    {
        add(file.child("Filename"));
        add(file.child("Reference"));
    }
    const pugi::xml_node topic = root.child("Topic");
    for (const pugi::xml_node& snippet : topic.children("BimSnippet"))
        add(snippet.child("Reference"));
    for (const char* name : {"DocumentReference", "DocumentReferences"})
        for (const pugi::xml_node& reference : topic.children(name))
            add(reference.child("ReferencedDocument"));
    return files;
}

bool WriteWhole(const fs::path& target, const std::string& bytes)
{
    const int descriptor = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (descriptor < 0)
        return false;
    bool written = true;
    for (std::size_t done = 0; written && done < bytes.size();)
    {
        const ssize_t wrote = ::write(descriptor, bytes.data() + done, bytes.size() - done);
        if (wrote < 0 && errno == EINTR)
            continue;
        written = wrote > 0;
        if (written)
            done += static_cast<std::size_t>(wrote);
    }
    return ::close(descriptor) == 0 && written;
}

// The file an entry read into memory holds (inflated and checked when it is
// held deflated); false with the reason when it is damaged.
bool Inflated(const Zip_Unzip::MemoryEntry& entry, std::string& text, std::wstring& why)
{
    if (!entry.deflated)
    {
        text = entry.data;
        return true;
    }
    text.assign(static_cast<std::size_t>(entry.size), '\0');
    return Zip_Unzip::Inflate(entry.name, entry.data, entry.crc, entry.size, reinterpret_cast<unsigned char*>(&text[0]),
                              why);
}

// Groups the parts read into memory by topic folder, in the order of the
// folder names (the order the topics are read in). A held visualization
// file that a markup names as another kind of file is put on disk as well,
// where saving looks for it; false when that fails.
bool HoldTopics(std::vector<Zip_Unzip::MemoryEntry>& entries, const fs::path& unpackFolder,
                std::vector<ControllerXMLTreeTopicParts::Topic>& topics, std::wstring& reason)
{
    std::map<std::string, std::size_t> held;
    for (std::size_t i = 0; i < entries.size(); ++i)
        held[entries[i].name] = i;
    std::set<std::string> written;
    for (const Zip_Unzip::MemoryEntry& entry : entries)
    {
        std::string folder;
        std::string file;
        if (!SplitTopicFile(entry.name, folder, file) || file != "markup.bcf")
            continue;
        for (const std::string& referenced : ReferencedFiles(folder, entry.data))
        {
            const auto found = held.find(referenced);
            if (found == held.end() || EndsWith(referenced, "/markup.bcf") || !written.insert(referenced).second)
                continue;
            std::string text;
            if (!Inflated(entries[found->second], text, reason))
                return false;
            if (!WriteWhole(unpackFolder / referenced, text))
            {
                reason = L"cannot write \"" + VARZO::StringConversions::StringToWstring(referenced) + L"\"";
                return false;
            }
        }
    }

    std::map<std::string, std::vector<ControllerXMLTreeTopicParts::Part>> byFolder;
    for (Zip_Unzip::MemoryEntry& entry : entries)
    {
        std::string folder;
        ControllerXMLTreeTopicParts::Part part;
        if (!SplitTopicFile(entry.name, folder, part.name))
            continue;
        part.bytes = std::move(entry.data);
        part.deflated = entry.deflated;
        part.crc = entry.crc;
        part.size = entry.size;
        byFolder[folder].push_back(std::move(part));
    }
    std::vector<Zip_Unzip::MemoryEntry>().swap(entries);
    topics.reserve(byFolder.size());
    for (auto& folder : byFolder)
        topics.push_back(ControllerXMLTreeTopicParts::Topic{folder.first, std::move(folder.second)});
    return true;
}

// The one folder that holds every entry of an unpacked archive, ignoring the
// entries an archiver of the Mac adds; empty when there is none such.
std::wstring SoleFolder(const fs::path& unpackFolder)
{
    std::wstring sole;
    boost::system::error_code error;
    for (fs::directory_iterator entry(unpackFolder, error), end; !error && entry != end; entry.increment(error))
    {
        const std::string name = entry->path().filename().string();
        if (name == "__MACOSX" || name == ".DS_Store")
            continue;
        if (!sole.empty() || !fs::is_directory(entry->symlink_status()))
            return std::wstring();
        sole = ToWide(entry->path().filename());
    }
    return sole;
}

// Copies the project's extension schema file from the unpacked archive, when there is one.
void CopyExtensionSchema(const std::wstring& schema, const std::wstring& localStorage, ControllerXMLTreeSink& output,
                         LoadIssuesHelper::Report& report)
{
    if (schema.empty() || localStorage.empty())
        return;
    if (!ControllerXMLTree::IsBareFileName(schema))
    {
        report.Append(L" Extension schema \"" + schema + L"\" is no file name: not copied.");
        return;
    }
    // A missing file, or one of the archive's own names, is not copied; that is not fatal.
    if (!output.Exists(schema))
        output.CopyFile(ToWide(ToPath(localStorage) / ToPath(schema)), schema);
}

// Topics are written by several threads unless writing one may ask a server
// for something (a viewpoint's components, a picture): a connection is not
// shared between threads. Nor when two topics would write one folder: the
// later one's files replace the earlier one's, in issue order.
bool WritesTopicsInParallel(const KV_ProjectManager* manager, const std::vector<KV_Issue*>& issues)
{
    if (manager != nullptr && manager->IsOnlineMode())
        return false;
    std::set<std::wstring> folders;
    for (const KV_Issue* issue : issues)
    {
        if (!Conversions::IsValidGuid(issue->GetGuid()) || !folders.insert(ToLower(issue->GetGuid())).second)
            return false;
        for (unsigned index = 0; index < issue->GetNumberOfViewPoints(); ++index)
            if (issue->GetViewPointByIndex(index)->GetInstantiationType() == KV_InstantiationType::Server)
                return false;
    }
    return true;
}

// Beside the archive writer's own workers, which compress what these write.
constexpr unsigned kMaxTopicWriters = 4;

// Writes the first count issues into the archive, each with a report
// of its own; written[i] tells whether issue i was. After a failure no later
// issue is started (those already started may still be written).
void WriteTopics(const std::vector<KV_Issue*>& issues, std::size_t count, ArchiveWriter& output, KV_BcfVersion version,
                 bool parallel, std::vector<LoadIssuesHelper::Report>& reports, std::vector<char>& written)
{
    reports.assign(count, LoadIssuesHelper::Report());
    written.assign(count, 0);
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> firstFailure{count};
    const auto work = [&]() {
        for (std::size_t i = next++; i < count && i < firstFailure.load(); i = next++)
        {
            bool done = false;
            try
            {
                ArchiveWriter::Ranked sink(output, i);
                done = bcf_xml::WriteIssue(sink, *issues[i], std::wstring(), version, reports[i]);
            }
            catch (...)
            {
                done = false; // the writers report their own exceptions; this one only fails the save
            }
            written[i] = done ? 1 : 0;
            for (std::size_t failed = firstFailure.load(); !done && i < failed;)
                firstFailure.compare_exchange_weak(failed, i);
        }
    };
    unsigned threads = parallel ? std::min(KV_WorkPool::Shared().Size(), kMaxTopicWriters) : 1u;
    threads = static_cast<unsigned>(std::min<std::size_t>(threads, std::max<std::size_t>(count, 1)));
    KV_WorkPool::RunShared(threads, work);
}

// ------------------------------------------------------------------ loading, step by step

// An archive being loaded: its unpack folder, the files still being unpacked
// there on other threads, and the report every reader writes into.
struct ArchiveLoad
{
    fs::path unpackFolder;
    LoadIssuesHelper::Report& report;
    std::unique_ptr<Zip_Unzip::Unpacking> unpacking;
};

// The archive could not be unpacked: the report holds only why. Nothing of a
// refused archive may turn into topics later.
[[noreturn]] void RefuseUnpacked(ArchiveLoad& load, const std::wstring& why)
{
    load.unpacking.reset();
    KV_ArchiveFiles::Shared().ForgetUnder(load.unpackFolder.string());
    FileHandler::Directory_Clear(load.unpackFolder);
    load.report = LoadIssuesHelper::Report();
    load.report.AddLine(L"Could not unzip the file");
    load.report.AddLine(why);
    throw KV_Exception(KV_ErrorCode::FileRead, L"Cannot unzip file", 0);
}

// A refused archive leaves nothing behind that could turn into topics later.
[[noreturn]] void RefuseArchive(ArchiveLoad& load, const std::wstring& line, const std::wstring& text)
{
    load.unpacking.reset();
    KV_ArchiveFiles::Shared().ForgetUnder(load.unpackFolder.string());
    FileHandler::Directory_Clear(load.unpackFolder);
    load.report.AddLine(line);
    throw KV_Exception(KV_ErrorCode::FileRead, text, 0);
}

// Throws for an archive path that names no file with an extension, a missing
// unpack folder, or an archive inside the unpack folder (emptied before unpacking).
void CheckLoadPaths(const std::wstring& path, const fs::path& archive, const fs::path& unpackFolder)
{
    boost::system::error_code error;
    const fs::path extension = archive.extension();
    if (path.empty() || !fs::is_regular_file(archive, error) || extension.empty() || extension == ".")
        throw KV_Exception(KV_ErrorCode::FileRead, L"The given file path is invalid", 0);
    if (!fs::is_directory(unpackFolder, error))
        throw KV_Exception(KV_ErrorCode::FileRead, L"The given unpack directory doesn't exist", 0);
    if (IsInside(fs::weakly_canonical(archive, error), fs::weakly_canonical(unpackFolder, error)))
        throw KV_Exception(KV_ErrorCode::FileRead, L"The given file path is invalid", 0);
}

// Empties the unpack folder and unpacks the archive: the topic folders'
// parts into topics, the files for the disk (pictures, markups, other files)
// on other threads while the topics are read. Returns once the files at the
// archive's top are written.
void Unpack(ArchiveLoad& load, const fs::path& archive, std::vector<ControllerXMLTreeTopicParts::Topic>& topics)
{
    std::wstring reason;
    std::vector<Zip_Unzip::MemoryEntry> entries;
    KV_ArchiveFiles::Shared().ForgetUnder(load.unpackFolder.string());
    if (!FileHandler::Directory_Clear(load.unpackFolder))
        RefuseUnpacked(load, L"the unpack folder cannot be emptied");
    Zip_Unzip::Limits limits;
    limits.minKeptSize = KV_ArchiveFiles::Shared().KeepFrom();
    // What stays in the archive is what was loaded, whatever another program does to the file.
    limits.copyKept = KV_ArchiveFiles::Shared().CopyArchives();
    if (!Zip_Unzip::Read(ToWide(archive), ToWide(load.unpackFolder), PlaceEntry, entries, reason, load.unpacking,
                         limits))
        RefuseUnpacked(load, reason);
    // The pictures left in the archive: their paths in the unpack folder stand for them.
    std::vector<Zip_Unzip::KeptEntry> kept;
    if (const std::shared_ptr<KV_ArchiveFiles::Source> source = load.unpacking->Kept(kept))
        for (const Zip_Unzip::KeptEntry& entry : kept)
            KV_ArchiveFiles::Shared().Keep((load.unpackFolder / entry.name).string(),
                                           KV_ArchiveFiles::Kept{source, entry.name, entry.size});
    if (!HoldTopics(entries, load.unpackFolder, topics, reason))
        RefuseUnpacked(load, reason);
    if (!load.unpacking->WaitForTop())
    {
        load.unpacking->Finish(reason);
        RefuseUnpacked(load, reason);
    }
}

// The archive's version from "bcf.version"; refuses a part that cannot be
// read and a version that cannot: another version's markup nests what this
// one keeps apart, and read as one of ours its comments and viewpoints would
// be lost without a word.
KV_BcfVersion ReadArchiveVersion(ArchiveLoad& load)
{
    std::wstring versionId;
    std::wstring detailedVersion;
    const bool versioned =
        ControllerXMLTree::ParseXmlVersion(ToWide(load.unpackFolder), versionId, detailedVersion, load.report);
    const KV_BcfVersion version = ControllerXMLTree::GetVersion(versionId);
    if (load.report.RefusedParts() != 0)
        RefuseArchive(load, L"bcf.version:" + load.report.Message(), L"The archive holds a part that cannot be read");
    if (versioned && version == KV_BcfVersion_Unknown)
        RefuseArchive(load,
                      L"The archive is of BCF version \"" + versionId
                          + L"\", which cannot be read (only 1.0, 1.1, 2.0, 2.1)",
                      L"The BCF version of the archive is not supported");
    return version;
}

// The folders at the archive's top in a stable order, whatever the file
// system lists first; false when they cannot be listed. Refuses an archive
// with neither a version file nor a topic folder.
bool ListTopicFolders(ArchiveLoad& load, std::vector<std::wstring>& folders)
{
    if (!FileHandler::Directory_GetSubDirectories(load.unpackFolder, &folders))
        return false;
    std::sort(folders.begin(), folders.end());
    boost::system::error_code error;
    if (!fs::exists(fs::symlink_status(load.unpackFolder / "bcf.version", error))
        && std::none_of(folders.begin(), folders.end(),
                        [](const std::wstring& name) { return Conversions::IsValidGuid(name); }))
    {
        const std::wstring folder = SoleFolder(load.unpackFolder);
        RefuseArchive(
            load,
            L"No topic was found in the archive"
                + (folder.empty() ? std::wstring() : L": every entry lies inside the folder \"" + folder + L"\""),
            L"No topic was found in the archive");
    }
    return true;
}

// The topic folder's name as an issue folder: its lower-case GUID. Archives of
// other tools often use upper case, which a case-sensitive file system keeps
// apart; such a folder is renamed. False, with a report line, when another
// folder holds the same topic or the rename fails.
bool LowerCaseFolder(ArchiveLoad& load, const std::wstring& name, const std::vector<std::wstring>& folders,
                     std::wstring& lower)
{
    lower = ToLower(name);
    if (lower == name)
        return true;
    if (std::find(folders.begin(), folders.end(), lower) != folders.end())
    {
        load.report.AddLine(name + L": another folder holds the same topic; skipped");
        return false;
    }
    boost::system::error_code error;
    fs::rename(load.unpackFolder / ToPath(name), load.unpackFolder / ToPath(lower), error);
    if (error)
    {
        load.report.AddLine(L"Could not create issue");
        return false;
    }
    KV_ArchiveFiles::Shared().MoveFolder((load.unpackFolder / ToPath(name)).string(),
                                         (load.unpackFolder / ToPath(lower)).string());
    return true;
}

// Reads one topic into a new issue of the project, from the parts held in
// memory and the topic folder on disk for the rest. An issue that cannot be
// read stays, marked with an error.
void ReadTopic(KV_Project& project, ArchiveLoad& load, ControllerXMLTreeTopicParts& held, std::size_t position,
               const std::wstring& folder, KV_BcfVersion version)
{
    KV_Issue* issue = nullptr;
    try
    {
        issue = project.CreateFileIssue(folder);
    }
    catch (const KV_Exception&)
    {
        load.report.AddLine(L"Could not create issue");
        return;
    }
    try
    {
        ControllerXMLTree::ExecutePreParseMergeLogic(issue);
        issue->SetBcfVersion(version);
        ControllerXMLTreeFolderParts onDisk(issue->GetLocalStoragePath());
        const bool read = bcf_xml::ReadIssue(issue, held.Open(position, &onDisk), load.report);
        held.Close();
        issue->ResetChangedFlag();
        issue->ResetUpdatedFlag();
        if (!read)
            throw KV_Exception(KV_ErrorCode::FileRead, L"Could not load issue from file", 0);
        ControllerXMLTree::ExecutePostParseMergeLogic(issue);
    }
    catch (const std::exception&)
    {
        held.Close();
        issue->AddError(MessageIssueDataError, ERROR_MSG_IssueRead);
    }
    load.report.AddLine(load.report.Message());
}

// Reads the topic folders into the project in folder order, so the result is
// the same every time, while other threads parse the topics' parts ahead and
// unpack the rest; each topic waits for its folder. A damaged file or a full
// disk refuses the archive as a whole, without the issues read.
void ReadTopics(KV_Project& project, ArchiveLoad& load, std::vector<ControllerXMLTreeTopicParts::Topic> topics,
                const std::vector<std::wstring>& folders, KV_BcfVersion version)
{
    const unsigned threads = KV_WorkPool::Shared().Size();
    const unsigned workers = std::max(1u, std::min(kMaxParseWorkers, threads > 1 ? threads - 1 : 1));
    ControllerXMLTreeTopicParts held(std::move(topics), workers, kTopicsAhead);
    const unsigned issuesBefore = project.GetNumberOfIssues();
    for (const std::wstring& name : folders)
    {
        if (!Conversions::IsValidGuid(name))
            continue;
        if (!load.unpacking->WaitForFolder(ToPath(name).string()))
            break;
        const std::size_t position = held.Find(ToPath(name).string());
        std::wstring lower;
        if (LowerCaseFolder(load, name, folders, lower))
            ReadTopic(project, load, held, position, lower, version);
    }
    held.CheckUnread();
    std::wstring reason;
    const bool finished = load.unpacking->Finish(reason);
    std::wstring damage;
    if (!finished || held.Damaged(damage))
    {
        while (project.GetNumberOfIssues() > issuesBefore)
            project.RemoveIssue(project.GetNumberOfIssues() - 1);
        RefuseUnpacked(load, damage.empty() ? reason : damage);
    }
}

} // namespace

void KV_Project::Load(const std::wstring& path)
{
    std::lock_guard<std::recursive_mutex> lock(LoadIssuesHelper::Mutex());
    if (m_operatingMode != KV_OperatingMode::OfflineFile)
        throw KV_Exception(KV_ErrorCode::OperationDenied, L"It is only allowed to load a file on an offline project.",
                           0);
    RefuseUnlessActive(m_active);
    // An empty folder would be made absolute to the working directory and emptied.
    if (!m_localStorageEnabled || m_localStoragePath.empty())
        throw KV_Exception(KV_ErrorCode::FileRead, L"Local storage is not possible.", 0);

    const fs::path unpackFolder = fs::absolute(ToPath(m_localStoragePath));
    const fs::path archive = fs::absolute(ToPath(path));
    // Every reader reports into this one; what it holds is published when
    // the load ends, however it ends.
    LoadIssuesHelper::Report report;
    struct Publisher
    {
        LoadIssuesHelper::Report& published;
        ~Publisher() { published.Publish(); }
    } publisher{report};
    CheckLoadPaths(path, archive, unpackFolder);

    ArchiveLoad load{unpackFolder, report, nullptr};
    std::vector<ControllerXMLTreeTopicParts::Topic> topics;
    Unpack(load, archive, topics);
    const KV_BcfVersion version = ReadArchiveVersion(load);
    std::vector<std::wstring> folders;
    if (!ListTopicFolders(load, folders))
    {
        std::wstring reason;
        if (!load.unpacking->Finish(reason))
            RefuseUnpacked(load, reason);
        return;
    }

    report.StartMessage(std::wstring());
    ControllerXMLTree::ParseXmlProject(ToWide(unpackFolder), this, report);
    if (report.RefusedParts() != 0)
        RefuseArchive(load, L"project.bcfp:" + report.Message(), L"The archive holds a part that cannot be read");
    if (!m_extensionSchema.empty() && !ControllerXMLTree::IsBareFileName(m_extensionSchema))
        report.AddLine(L"Extension schema \"" + m_extensionSchema + L"\" is no file name of the archive: ignored");
    if (m_title.empty())
    {
        SetTitle(path);
        m_generatedTitle = true;
    }

    ReadTopics(*this, load, std::move(topics), folders, version);
    try
    {
        ControllerXMLTree::ExecutePostParseMergeLogic(this);
    }
    catch (const KV_Exception&)
    {
        AddError(MessageIssueDataError, ERROR_MSG_IssueDataConsistency);
    }
}

namespace {

// What the user is told of a save that could not write its archive: the file and the cause.
std::wstring SaveFailure(const fs::path& target, const std::wstring& cause)
{
    return ERROR_MSG_CreatingZipFile + L" \"" + ToWide(target) + L"\": " + cause;
}

} // namespace

std::wstring KV_Project::ArchivePath(const std::wstring& path, KV_BcfVersion version)
{
    fs::path target = fs::absolute(ToPath(path));
    // A path ending in a folder ("dir/", ".", "..") names no file to give an
    // extension: it stays as it is, and the save refuses it as a folder.
    const std::wstring::size_type slash = path.rfind(L'/');
    const std::wstring name = path.substr(slash == std::wstring::npos ? 0 : slash + 1);
    if (name.empty() || name == L"." || name == L"..")
        return ToWide(target);
    const fs::path extension = ToPath(path).extension();
    if (extension.empty() || extension == ".")
        target += version == KV_BcfVersion_2_1 ? ".bcf" : ".bcfzip";
    return ToWide(target);
}

void KV_Project::Save(const std::wstring& path, KV_BcfVersion version)
{
    std::lock_guard<std::recursive_mutex> lock(LoadIssuesHelper::Mutex());
    TryOperationAllowed(KV_Operation::ProjectSave);
    RefuseUnlessActive(m_active);

    const fs::path target = ToPath(ArchivePath(path, version));

    // The writers append to the topic message, published when the save ends.
    LoadIssuesHelper::Report report(LoadIssuesHelper::parseMsg);
    struct Publisher
    {
        const LoadIssuesHelper::Report& published;
        ~Publisher() { published.PublishMessage(); }
    } publisher{report};

    std::vector<KV_Issue*> written;
    try
    {
        // The writers' files stay in memory, named as inside the archive
        // (the empty folder is its top), and the archive is packed from there.
        ArchiveWriter output;
        const KV_BcfVersion v = version;
        if (ControllerXMLTree::HasFeature(ControllerXMLTree::VersionFileFeature, v)
            && !bcf_xml::WriteVersion(output, std::wstring(), v, report))
            throw KV_Exception(KV_ErrorCode::FileWrite, L"Error while saving version XML file", 0);
        if (ControllerXMLTree::HasFeature(ControllerXMLTree::ProjectFileFeature, v))
        {
            if (!bcf_xml::WriteProject(output, std::wstring(), v, this, report))
                throw KV_Exception(KV_ErrorCode::FileWrite, L"Error while saving project XML file", 0);
            CopyExtensionSchema(m_extensionSchema, GetLocalStoragePath(), output, report);
        }
        // Checked first, in order: the issues before one refused are written, as one after the other would.
        std::size_t allowed = m_issues.size();
        std::exception_ptr refused;
        for (std::size_t i = 0; i < m_issues.size() && !refused; ++i)
        {
            try
            {
                m_issues[i]->TryOperationAllowed(KV_Operation::IssueSave);
            }
            catch (...)
            {
                refused = std::current_exception();
                allowed = i;
            }
        }
        std::vector<LoadIssuesHelper::Report> reports;
        std::vector<char> topicWritten;
        WriteTopics(m_issues, allowed, output, v, WritesTopicsInParallel(GetProjectManager(), m_issues), reports,
                    topicWritten);
        // The reports in issue order, up to the first failure: the text of a save done one issue after the other.
        for (std::size_t i = 0; i < allowed; ++i)
        {
            report.Append(reports[i].Message());
            if (!topicWritten[i])
                throw KV_Exception(KV_ErrorCode::FileWrite, L"Error while saving issue XML file", 0);
            written.push_back(m_issues[i]);
        }
        if (refused)
            std::rethrow_exception(refused);
        std::wstring zipError;
        if (!output.Write(ToWide(target), zipError))
        {
            report.Append(L" Writing the archive: " + zipError);
            throw KV_Exception(KV_ErrorCode::FileWrite, SaveFailure(target, zipError), 0);
        }
    }
    catch (const fs::filesystem_error& e)
    {
        throw KV_Exception(KV_ErrorCode::FileWrite,
                           SaveFailure(target, VARZO::StringConversions::StringToWstring(e.what())), 0);
    }
    catch (const KV_Exception& e)
    {
        if (e.GetErrorCode() == KV_ErrorCode::FileWrite)
            throw;
        throw KV_Exception(KV_ErrorCode::FileWrite, ERROR_MSG_ModelIntegrityProblem, 0);
    }

    // Only a complete archive makes the issues unchanged; after a failure they still
    // count as unsaved.
    const KV_ProjectManager* manager = GetProjectManager();
    if (manager != nullptr && manager->IsOfflineMode())
        for (KV_Issue* issue : written)
            issue->ResetChangedFlag();
}

void KV_Project::LoadIssueFromFile(KV_Issue* issue) const
{
    std::lock_guard<std::recursive_mutex> lock(LoadIssuesHelper::Mutex());
    if (issue == nullptr)
        throw KV_Exception(KV_ErrorCode::InvalidIssue, L"Invalid issue", 0);
    if (m_operatingMode != KV_OperatingMode::OfflineFile && m_operatingMode != KV_OperatingMode::BcfImportExport)
        throw KV_Exception(KV_ErrorCode::OperationDenied,
                           L"It is only allowed to load a single issue on an offline or BCF import/export project.", 0);
    RefuseUnlessActive(m_active);
    const bool read = ControllerXMLTree::LoadIssueFromFile(issue);
    issue->ResetChangedFlag();
    issue->ResetUpdatedFlag();
    if (!read)
        throw KV_Exception(KV_ErrorCode::FileRead, L"Could not load issue from file", 0);
}

KV_Issue* KV_Project::ImportIssueFromFile(const std::wstring& folder)
{
    std::lock_guard<std::recursive_mutex> lock(LoadIssuesHelper::Mutex());
    RefuseUnlessActive(m_active);
    if (m_users.empty())
        throw KV_Exception(KV_ErrorCode::Authentication, L"No user information is set", 0);
    std::unique_ptr<KV_Issue> created(new KV_Issue(this, std::wstring(), true));
    m_issues.push_back(created.get());
    KV_Issue* issue = created.release();
    try
    {
        ControllerXMLTree::ExecutePreParseImportLogic(issue);
        issue->SetLocalStoragePath(folder);
        LoadIssueFromFile(issue);
        ControllerXMLTree::ExecutePostParseImportLogic(issue);
    }
    catch (const KV_Exception&)
    {
        issue->AddError(MessageIssueDataError, ERROR_MSG_IssueRead);
        throw;
    }
    return issue;
}

bool KV_Project::WriteBCFRootFiles(const std::wstring& folder, KV_BcfVersion version) const
{
    std::lock_guard<std::recursive_mutex> lock(LoadIssuesHelper::Mutex());
    RefuseUnlessActive(m_active);
    bool result = true;
    if (ControllerXMLTree::HasFeature(ControllerXMLTree::VersionFileFeature, version))
        result = ControllerXMLTree::GenerateXmlVersion(folder, version);
    if (ControllerXMLTree::HasFeature(ControllerXMLTree::ProjectFileFeature, version))
        result = ControllerXMLTree::GenerateXmlProject(folder, version, this) && result;
    return result;
}

bool KV_Project::Unzip(const std::wstring& zipFile, const std::wstring& folder)
{
    return Zip_Unzip::Unzip(zipFile, folder);
}

bool KV_Project::Zip(const std::wstring& zipFile, const std::wstring& folder)
{
    return Zip_Unzip::Zip(zipFile, folder);
}

std::wstring KV_Project::GetParseReport() const
{
    std::lock_guard<std::recursive_mutex> lock(LoadIssuesHelper::Mutex());
    return LoadIssuesHelper::parseReport;
}

std::wstring KV_Project::GetParseMessage() const
{
    std::lock_guard<std::recursive_mutex> lock(LoadIssuesHelper::Mutex());
    return LoadIssuesHelper::parseMsg;
}

} // namespace Korvalith_internal
