#include "FileDialog.h"

#include "HostState.h"

#include <map>

namespace FTM {

namespace {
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

FileTypeManager::FileTypeManager(const char*) {}

TypeID FileTypeManager::AddType(const FileType& type, GroupID group)
{
    const TypeID id = static_cast<TypeID>(Types().size()) + 1;
    Types().emplace(id, type);
    TypeGroups()[id] = group;
    return id;
}

TypeID FileTypeManager::SearchForType(const FileType& type, GroupID group) const
{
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

bool FileDialog::Invoke()
{
    Host::State& state = Host::Get();
    Host::FileDialogRecord record;
    record.type = type_;
    record.title = title_;
    for (const FTM::TypeID id : filters)
        if (const FTM::FileType* fileType = FTM::FileTypeManager::Find(id))
            record.extensions.push_back(fileType->extension);
    record.filterTexts = filterTexts;
    if (!state.fileAnswers.empty()) {
        record.chosen = state.fileAnswers.front().first;
        record.path = state.fileAnswers.front().second;
        state.fileAnswers.pop_front();
    }
    state.fileDialogs.push_back(record);
    Host::Log("file dialog " + std::to_string(type_) + " \"" + title_.ToUtf8() + "\" -> " +
              (record.chosen ? record.path : std::string("cancel")));
    if (!record.chosen)
        return false;
    selected = IO::Location(GS::UniString(record.path));
    return true;
}

} // namespace DG
