/*
 * Drives the issue-filter dialog for one user and project. InitializeView picks the project, reads
 * the saved-filter XML file into an IssueFilterModel and gives the presenter the labels, the
 * filter list and a default filter. Later calls read the presenter's controls into a filter or
 * rule set, change the model and rewrite the whole file through SaveSettings, which creates the
 * folders level by level and replaces the file whole. The current project is kept in Globals, and
 * both the file name and the default rules read it there, so InitializeView must run before the
 * other calls. If a load fails and the unreadable file cannot be moved, saveBlocked is set and
 * every later save of that view is refused.
 */
#include "IssueFilterController.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <sstream>

#include <fcntl.h>
#include <unistd.h>

#include "Core/Common/IssueFilterConstants.h"
#include "Core/Common/IssueFilterException.h"
#include "Core/DataManager/Globals.h"
#include "Core/DataManager/PersistentStorage.h"
#include "Core/Logging/KV_Log.h"
#include "IssueFilterRulesInitializer.h"
#include "IssueFilterXml.h"
#include "IssueFiltering.h"
#include "KV_Directory.h"
#include "KV_Field.h"
#include "KV_File.h"
#include "KV_Project.h"
#include "KV_ProjectManager.h"
#include "KV_SaveTarget.h"
#include "KV_UserDataFolder.h"
#include "StringConversions.h"

namespace Korvalith::IssueFilter {

using Korvalith_internal::KV_FieldId;
using Korvalith_internal::KV_Project;
using Logging::KV_Log;
using VARZO::StringConversions;

namespace {

// Every path and message passed to KV_File, KV_SaveTarget or the log goes through this narrowing
// conversion.
std::string Utf8(const std::wstring& text)
{
    return StringConversions::WstringToString(text);
}

// "2026-03-05 9_07_03" for the current UTC time.
std::wstring LogFileStamp()
{
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[64];
    std::snprintf(text, sizeof text, "%4d-%02d-%02d %d_%02d_%02d", utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday,
                  utc.tm_hour, utc.tm_min, utc.tm_sec);
    return StringConversions::StringToWstring(text);
}

// Logs under the SaveSettings tag, then throws. Because it is [[noreturn]], each call ends its
// caller, so the checks after such a call need no else branch.
[[noreturn]] void SaveFailed(const std::string& reason)
{
    KV_Log::Write("IssueFilterController::SaveSettings: %s", reason.c_str());
    throw IssueFilterException(FilterError::SaveFailed, reason);
}

[[noreturn]] void UnableToLoad()
{
    throw IssueFilterException(FilterError::LoadFailed,
                               "IssueFilterController::LoadSettings: Unable to load the saved filters");
}

// Creates the folder when missing; whether it exists afterwards.
bool EnsureFolder(const std::wstring& folder)
{
    // An existing folder is accepted without trying to create it.
    if (KV_Directory::ExistsW(folder))
        return true;
    try
    {
        KV_Directory::CreateW(folder);
    }
    catch (const std::runtime_error& e)
    {
        KV_Log::Write("IssueFilterController::SaveSettings: %s", e.what());
    }
    // Checked again rather than relying on CreateW. A folder made elsewhere between the two checks
    // still counts as success, and a create that fails without an exception still counts as
    // failure.
    return KV_Directory::ExistsW(folder);
}

// The whole text into a temporary file beside the target, then renamed over it,
// so the target is either the old file or the complete new one.
void ReplaceFile(const std::string& path, const std::string& content)
{
    Korvalith_internal::KV_SaveTarget target(Korvalith_internal::KV_SaveTarget::Mode::LikeOpen,
                                             Korvalith_internal::KV_SaveTarget::Links::Replace);
    // Each step throws through SaveFailed with its own reason, so a failing step skips every step
    // after it.
    if (!target.Open(path))
        SaveFailed("cannot replace '" + path + "': " + target.Reason(target.Error()));
    const int fd = target.MakeTemporary();
    if (fd < 0)
        SaveFailed("cannot create a file beside '" + path + "': " + std::strerror(errno));
    if (!KV_File::WriteAll(fd, content.data(), content.size()))
        SaveFailed("cannot write a file beside '" + path + "': " + std::strerror(errno));
    if (!target.Commit())
        SaveFailed("cannot replace '" + path + "': " + target.Reason(errno));
}

} // namespace

// The product token and version are accepted but not used; only the client tag chooses the log
// folder.
IssueFilterController::IssueFilterController(std::shared_ptr<IssueFilterPresenter> filterPresenter,
                                             std::string /*productToken*/, std::string /*version*/,
                                             std::string clientTag)
    : presenter(std::move(filterPresenter)), allText(ALL_VALUE)
{
    const std::wstring client = StringConversions::StringToWstring(clientTag);
    KV_CreateUserDataFolder(client);
    const std::wstring folder = KV_GetUserDataFolder(client);
    // Without a data folder the lines are dropped rather than written to the working directory.
    KV_Log::SetPath(folder.empty() ? std::wstring() : folder + LogFileStamp() + L"_log.txt");
    KV_Log::Write("Logging started.");
}

void IssueFilterController::InitializeView(int projectIndex)
{
    // Nothing from an earlier opening may outlive a failure here.
    Globals::SetCurrentProject(nullptr);
    // The saved-filter flag is cleared here, so a block set during an earlier opening does not
    // carry over to this project.
    model.reset();
    saveBlocked = false;

    KV_Project* project = nullptr;
    // GetActiveProject may throw. Any exception falls back to the listed project at projectIndex,
    // which is cast to unsigned, so a negative index wraps to a large value.
    try
    {
        project = Globals::GetActiveProject();
    }
    catch (...)
    {
        project = Globals::GetProjectByIndex(static_cast<unsigned>(projectIndex));
    }
    // Must be set before LoadSettings, because GetSavedFilterFileName reads this project's GUID
    // and the deserializer's defaults callback reads its rules.
    Globals::SetCurrentProject(project);
    // Read before loading, because the user folder in the file path is derived from this user.
    userEmail = Globals::GetProjectManager()->GetActiveUser();
    LoadSettings();

    // A missing custom field gives an empty label for its dropdown.
    const auto* field1 = project->GetFieldById(KV_FieldId::CustomSelect1);
    const auto* field2 = project->GetFieldById(KV_FieldId::CustomSelect2);
    presenter->SetCustomSelectLabels(field1 != nullptr ? field1->GetLabel() : L"",
                                     field2 != nullptr ? field2->GetLabel() : L"");
    // The saved-filter list is handed over first; the reset then selects a default filter and
    // redraws every control.
    PopulateAvailableProjectFilters();
    ResetProjectFilterToDefaults();
}

void IssueFilterController::UpdateView() const
{
    presenter->UpdateView();
}

std::wstring IssueFilterController::GetSavedFilterFileName() const
{
    // The user folder already ends with a separator, so the result has the shape <user
    // folder><prefix>.<encoded GUID>.xml.
    const std::wstring folder = PersistentStorage::GetVarzoUserDataFolder(SAVED_FILTERS_APP_ID, userEmail);
    if (folder.empty())
        return L"";
    const std::wstring guid = Globals::GetCurrentProject()->GetGuid();
    return folder + SAVED_FILTERS_FILENAME_PREFIX + L"." + PersistentStorage::SafeNameComponent(guid) + L".xml";
}

void IssueFilterController::LoadSettings()
{
    // Starts from a fresh empty model. A missing data folder, a missing file or a swallowed error
    // below then all leave no saved filters, not the previous project's.
    model = std::make_shared<IssueFilterModel>();
    const std::wstring path = GetSavedFilterFileName();
    if (path.empty())
        return;
    // Read as the add-on's own files are: a FIFO at the path never blocks, a huge file is not taken.
    std::string bytes;
    std::string problem;
    // UnableToLoad never returns, so the Refused case cannot run on into Read.
    switch (KV_File::ReadSmallFile(Utf8(path), KV_File::Origin::UsersOwn, bytes, &problem))
    {
    case KV_File::ReadResult::Missing:
        return;
    case KV_File::ReadResult::Refused:
        KV_Log::Write("IssueFilterController::LoadSettings: '%s' is not read: %s", Utf8(path).c_str(), problem.c_str());
        MoveAside(path);
        UnableToLoad();
    case KV_File::ReadResult::Read:
        break;
    }
    try
    {
        // The bytes are widened with the conversion that Utf8 reverses before they are parsed.
        std::wistringstream text(StringConversions::StringToWstring(bytes));
        // Parsed into a separate model, so a failed read never replaces model with a half-filled
        // one.
        auto loaded = std::make_shared<IssueFilterModel>();
        const bool ok = IssueFilterXml().Deserialize(
            text, loaded, [this](const std::shared_ptr<SelectedIssueFilterRules>& rules) { InitializeFilterDefaults(rules); });
        if (!ok)
        {
            // Moved aside before throwing, so the next save does not overwrite the unreadable
            // file.
            MoveAside(path);
            UnableToLoad();
        }
        model = loaded;
    }
    catch (const IssueFilterException&)
    {
        // The IssueFilterException from UnableToLoad passes through unchanged.
        throw;
    }
    catch (const std::exception& e)
    {
        // Any other exception is only logged. model stays the empty one from the start, and
        // InitializeView goes on.
        KV_Log::Write("IssueFilterController::LoadSettings: %s", e.what());
    }
}

void IssueFilterController::MoveAside(const std::wstring& path)
{
    const std::string file = Utf8(path);
    std::string aside;
    // On success, aside holds the new name, which may be empty; only a non-empty name is logged.
    if (KV_File::MoveAside(file, aside))
    {
        if (!aside.empty())
            KV_Log::Write("IssueFilterController::LoadSettings: unreadable file kept as '%s'", aside.c_str());
        return;
    }
    // The file is still at its path, so from now on every SaveSettings of this view throws instead
    // of overwriting it.
    saveBlocked = true;
    KV_Log::Write("IssueFilterController::LoadSettings: cannot move '%s' aside: %s", file.c_str(), std::strerror(errno));
}

void IssueFilterController::SaveSettings() const
{
    if (saveBlocked)
        SaveFailed("the unreadable saved-filter file could not be moved aside");
    const std::wstring dataFolder = PersistentStorage::GetVarzoDataFolder();
    if (dataFolder.empty())
        SaveFailed("no user data folder");
    // Each level is created in turn: first <data folder>/<app id>, then the per-user folder inside
    // it.
    const std::wstring filtersFolder = dataFolder + L"/" + SAVED_FILTERS_APP_ID;
    if (!EnsureFolder(filtersFolder))
        SaveFailed("Unable to create folder '" + Utf8(filtersFolder) + "'");
    const std::wstring userFolder = PersistentStorage::GetVarzoUserDataFolder(SAVED_FILTERS_APP_ID, userEmail);
    if (!EnsureFolder(userFolder))
        SaveFailed("Unable to create folder '" + Utf8(userFolder) + "'");

    try
    {
        std::wostringstream text;
        if (!IssueFilterXml().Serialize(model, text))
            SaveFailed("the saved filters could not be serialized");
        const std::wstring wide = text.str();
        const std::string utf8 = Utf8(wide);
        // Non-empty text that converts to nothing is refused instead of being written as an empty
        // file.
        if (utf8.empty() && !wide.empty())
            SaveFailed("the saved filters are not valid text");
        // The path is built again here. It uses the same app id and user, so it names a file
        // inside userFolder.
        ReplaceFile(Utf8(GetSavedFilterFileName()), utf8);
    }
    catch (const IssueFilterException&)
    {
        // The SaveFailed exceptions thrown inside the try pass through unchanged.
        throw;
    }
    catch (const std::exception& e)
    {
        // Any other exception becomes SaveFailed, so a save only ever throws IssueFilterException.
        SaveFailed(e.what());
    }
}

void IssueFilterController::PopulateAvailableProjectFilters() const
{
    // Rebuilt from the model each time, in the map's order; the presenter then sorts the entries
    // by name.
    std::vector<SavedFilterEntry> entries;
    for (const auto& entry : model->GetProjectIssueFilters())
        entries.emplace_back(entry.second->GetGuid(), entry.second->GetName());
    presenter->SetAvailableProjectFilters(entries);
}

void IssueFilterController::InitializeFilterDefaults(const std::shared_ptr<SelectedIssueFilterRules>& rules) const
{
    // Applied to every new filter and rule set and to each deserialized filter, with allText as
    // the text for "all".
    IssueFilterRulesInitializer::InitializeFilterDefaults(Globals::GetCurrentProject(), rules, allText);
}

void IssueFilterController::ResetProjectFilterToDefaults() const
{
    // A throwaway filter with an empty name and NULL_GUID, never stored in the model. Selecting it
    // leaves Delete disabled, because the selected GUID is NULL_GUID.
    auto filter = std::make_shared<ProjectIssueFilter>(L"", NULL_GUID);
    InitializeFilterDefaults(filter);
    presenter->SelectProjectFilter(filter);
}

void IssueFilterController::SelectFilterForProject(const std::wstring& guid) const
{
    if (!model)
        throw IssueFilterException(FilterError::NoFilterModel,
                                   "IssueFilterController::SelectFilterForProject: No filter model");
    // An unknown GUID throws from the model before the presenter changes anything.
    presenter->SelectProjectFilter(model->GetProjectIssueFilterByGuid(guid));
    // Only a real saved filter counts as a selection for analytics.
    if (!guid.empty() && guid != NULL_GUID)
        presenter->TrackAnalyticsEvent(FilterSelected);
}

void IssueFilterController::SaveFilterProject(const std::wstring& name, bool overwrite) const
{
    if (!model)
        throw IssueFilterException(FilterError::NoFilterModel,
                                   "IssueFilterController::SaveFilterProject: No filter model");
    const bool exists = model->HasProjectIssueFilterByName(name);
    // An existing name without overwrite does nothing: the model is unchanged and nothing is
    // saved.
    if (exists && !overwrite)
        return;
    std::shared_ptr<ProjectIssueFilter> filter;
    if (exists)
    {
        // If several filters share the name, the first one found in map order is overwritten.
        filter = model->GetProjectIssueFilterByName(name);
    }
    else
    {
        filter = model->CreateProjectIssueFilter(name);
        // The presenter writes only rules that the filter already has, so the defaults must be in
        // place before its controls are copied in.
        InitializeFilterDefaults(filter);
    }
    presenter->UpdateProjectFilter(filter);
    // If the write fails, SaveSettings throws and the analytics, the list refresh and the
    // selection below are skipped.
    SaveSettings();
    presenter->TrackAnalyticsEvent(FilterSaved);
    // An overwritten filter keeps its name and GUID, so the list needs no refresh.
    if (!exists)
        PopulateAvailableProjectFilters();
    // Selecting the filter again marks it in the list, enables Delete and also records a
    // FilterSelected event.
    SelectFilterForProject(filter->GetGuid());
}

void IssueFilterController::DeleteProjectFilter(const std::wstring& guid) const
{
    // An unknown GUID throws the same no-model error as a missing model.
    if (!model || !model->DeleteProjectIssueFilterByGuid(guid))
        throw IssueFilterException(FilterError::NoFilterModel,
                                   "IssueFilterController::DeleteProjectFilter: No filter model");
    SaveSettings();
    PopulateAvailableProjectFilters();
    // After a delete, the dialog falls back to the unnamed default filter.
    ResetProjectFilterToDefaults();
}

void IssueFilterController::SelectFilterForFilterValues(const std::shared_ptr<IssueFilterValues>& values) const
{
    auto rules = std::make_shared<SelectedIssueFilterRules>();
    InitializeFilterDefaults(rules);
    // Maps the ids of the All and Unassigned entries to the dialog's own texts, so the record's
    // values can be matched against them.
    const SelectedIssueFilterRules::SpecialTexts special = {
        {IssueFilterPresenter::ID_ALL, presenter->GetGuiStringAll()},
        {IssueFilterPresenter::ID_UNASSIGNED, presenter->GetGuiStringUnassigned()}};
    rules->ConvertFromFilterValues(Globals::GetCurrentProject(), values, special);
    presenter->SelectFilterValues(rules);
}

std::shared_ptr<IssueFilterValues> IssueFilterController::GetSelectedIssueFilterValues() const
{
    auto rules = std::make_shared<SelectedIssueFilterRules>();
    // Defaults first, because UpdateProjectFilter fills only the rules that are already present.
    InitializeFilterDefaults(rules);
    presenter->UpdateProjectFilter(rules);
    auto values = std::make_shared<IssueFilterValues>();
    rules->ConvertToFilterValues(Globals::GetCurrentProject(), values);
    return values;
}

void IssueFilterController::FilterIssues(int projectIndex, const std::shared_ptr<IssueFilterValues>& values,
                                         std::vector<unsigned>& issueIndices)
{
    KV_Project* project = nullptr;
    try
    {
        // Uses the same fallback from the active project to projectIndex as InitializeView, but
        // does not change the current project.
        project = Globals::GetActiveProject();
    }
    catch (...)
    {
        project = Globals::GetProjectByIndex(static_cast<unsigned>(projectIndex));
    }
    IssueFiltering::FilterIssues(project, values, issueIndices);
}

void IssueFilterController::ThrowException()
{
    throw IssueFilterException(FilterError::NoSuchValue, "Test exception! ");
}

} // namespace Korvalith::IssueFilter
