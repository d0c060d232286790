/*
 * Keeps a registry of file types shared by the whole process, and runs open and save dialogs
 * against answers queued in the host state instead of showing a window. FileTypeManager stores
 * each added type under a new id in two static maps. FileDialog later reads those maps through
 * Find to turn its filter ids into extension lists. Invoke builds a record of the dialog, takes
 * the front queued answer if there is one, appends the record to the host state and logs the
 * outcome; only a chosen answer sets the selected file and filter. Driver::QueueFileAnswerText
 * turns a line of text into such a queued answer.
 */
#include "FileDialog.h"

#include "HostDriver.h"
#include "HostState.h"

#include <algorithm>
#include <cctype>
#include <map>

namespace FTM {

namespace {
// Function-local statics exist from first use, whatever order other static objects are built in,
// and every manager instance shares them.
std::map<TypeID, FileType>& Types()
{
    static std::map<TypeID, FileType> types;
    return types;
}
std::map<TypeID, GroupID>& TypeGroups()
{
    static std::map<TypeID, GroupID> groups;
    return groups;
}
} // namespace

// The name is ignored; because all managers share one registry, a type added through any of them
// is visible to all.
FileTypeManager::FileTypeManager(const char*) {}

TypeID FileTypeManager::AddType(const FileType& type, GroupID group)
{
    // Ids count up from 1 because 0 is UnknownType; with three types registered the next id is 4.
    // Only AddType inserts into these maps and nothing removes entries, so size()+1 is always
    // unused.
    const TypeID id = static_cast<TypeID>(Types().size()) + 1;
    Types().emplace(id, type);
    TypeGroups()[id] = group;
    return id;
}

TypeID FileTypeManager::SearchForType(const FileType& type, GroupID group) const
{
    // std::map iterates in ascending id order, so among matching types the earliest registered
    // wins. Extensions must match as whole strings: "jpg;jpeg" does not match "jpg".
    for (const auto& entry : Types())
        if (entry.second.extension == type.extension && (group == RootGroup || TypeGroups()[entry.first] == group))
            return entry.first;
    return UnknownType;
}

const FileType* FileTypeManager::Find(TypeID id)
{
    const auto found = Types().find(id);
    return found != Types().end() ? &found->second : nullptr;
}

} // namespace FTM

namespace DG {

std::string FileDialog::WithFilterExtension(const std::string& path, unsigned int filter) const
{
    // Only a save dialog whose chosen filter exists and was added with AddExtension can change the
    // path; every other case returns the path as typed.
    if (type_ != Save || filter >= filters.size() || filterOptions[filter] != AddExtension)
        return path;
    const std::size_t slash = path.rfind('/');
    // The dot is searched for only after the last slash, so "/a.b/report" still gets an extension
    // while "/tmp/report.txt" does not.
    if (path.find('.', slash == std::string::npos ? 0 : slash + 1) != std::string::npos)
        return path;
    const FTM::FileType* fileType = FTM::FileTypeManager::Find(filters[filter]);
    // Only the first of the ";"-separated extensions is used: a type "jpg;jpeg" turns "/tmp/photo"
    // into "/tmp/photo.jpg". An unregistered id or an empty extension leaves the path alone.
    const std::string extension =
        fileType != nullptr ? fileType->extension.substr(0, fileType->extension.find(';')) : "";
    return extension.empty() ? path : path + "." + extension;
}

// The second argument is ignored; only the last name of the location is kept, as the proposed name
// for the next Invoke.
bool FileDialog::SelectFile(const IO::Location& file, bool)
{
    IO::Name name;
    if (file.IsEmpty() || !file.IsValid() || file.GetLastLocalName(&name) != IO::NoError)
        return false;
    fileName = name.ToString();
    return true;
}

bool FileDialog::Invoke()
{
    Host::State& state = Host::Get();
    Host::FileDialogRecord record;
    record.type = type_;
    record.title = title_;
    record.folder = folder_.ToUtf8Path();
    record.proposedName = fileName;
    for (const FTM::TypeID id : filters)
    {
        const FTM::FileType* fileType = FTM::FileTypeManager::Find(id);
        // An unregistered id still gets an empty slot, so extensions stays index-aligned with
        // filters, filterTexts and filterOptions.
        record.extensions.push_back(fileType != nullptr ? fileType->extension : std::string());
    }
    record.filterTexts = filterTexts;
    record.extensionOptions = filterOptions;
    std::string outcome = "cancel";
    // Each Invoke takes at most one queued answer, in queue order; with an empty queue the dialog
    // counts as cancelled.
    if (!state.fileAnswers.empty()) {
        const Host::FileAnswer answer = state.fileAnswers.front();
        state.fileAnswers.pop_front();
        // A user picks only among the filters shown.
        if (answer.chosen && answer.filter > 0 && answer.filter >= filters.size())
            outcome = "cancel (no filter " + std::to_string(answer.filter) + ")";
        else if (answer.chosen)
        {
            record.chosen = true;
            // The caller gets the recorded path, so an added extension reaches GetSelectedFile,
            // while the log shows the path as it was answered.
            record.path = WithFilterExtension(answer.path, answer.filter);
            record.filter = answer.filter;
            outcome = answer.path + (answer.filter > 0 ? " [filter " + std::to_string(answer.filter) + "]" : "");
        }
    }
    // Cancelled dialogs are recorded too, so the host state lists every dialog in the order it was
    // invoked.
    state.fileDialogs.push_back(record);
    Host::Log("file dialog " + std::to_string(type_) + " \"" + title_.ToUtf8() + "\" -> " + outcome);
    if (!record.chosen)
        return false;
    selected = IO::Location(GS::UniString(record.path));
    selectedFilter = record.filter;
    return true;
}

} // namespace DG

namespace Host {

bool Driver::QueueFileAnswerText(const std::string& text)
{
    if (text.empty())
        return false;
    // The exact word "cancel" queues a cancellation rather than a file of that name; an empty text
    // queues nothing and returns false.
    if (text == "cancel")
    {
        QueueFileCancel();
        return true;
    }
    const std::size_t blank = text.find_last_of(' ');
    const std::string last = blank == std::string::npos ? std::string() : text.substr(blank + 1);
    // Text ending in a space and one to five digits is split into a path and a filter number:
    // "/tmp/a b 2" queues "/tmp/a b" with filter 2. Five digits are at most 99999, which fits
    // unsigned int. The check blank > 0 keeps a text such as " 3" as a plain path.
    const bool numbered =
        !last.empty() && last.size() < 6
        && std::all_of(last.begin(), last.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
    if (numbered && blank > 0)
        QueueFileAnswer(text.substr(0, blank), static_cast<unsigned int>(std::stoul(last)));
    else
        QueueFileAnswer(text);
    return true;
}

} // namespace Host
