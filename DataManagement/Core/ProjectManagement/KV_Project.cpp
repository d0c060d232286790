/*
 * Holds one project with its issues, users, value lists, fields, authorizations, task manager and
 * local storage folder, and builds it for offline files, CSV import or online data. Every
 * constructor runs Initialize to create the extended-data cell, role authorizations, fields and
 * synchronisation objects. A failing constructor releases everything through ReleaseOwnedData
 * before rethrowing. Copies go through CopyInternalData, which rebuilds users and value lists as
 * this project's own objects and rebinds author and responsible user by guid. Local storage must
 * be initialized on the active project and is removed on destruction for local projects.
 */
#include "KV_Project.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include <boost/filesystem.hpp>

#include "Conversions.h"
#include "JsonHelper.h"
#include "KV_Area.h"
#include "KV_ArchiveFiles.h"
#include "KV_Enumeration.h"
#include "KV_ErrorMessages.h"
#include "KV_Exception.h"
#include "KV_Feature.h"
#include "KV_Field.h"
#include "KV_FolderRemover.h"
#include "KV_Helper.h"
#include "KV_IBcfDataService.h"
#include "KV_Issue.h"
#include "KV_LogBuffer.h"
#include "KV_Message.h"
#include "KV_Milestone.h"
#include "KV_OwnerOnlyFolder.h"
#include "KV_ProjectManager.h"
#include "KV_SpecificationSet.h"
#include "KV_TaskManager.h"
#include "KV_User.h"
#include "StringConversions.h"

namespace Korvalith_internal {

namespace {

// The largest 32-bit unsigned value, given to the placeholder milestone and area entries.
const unsigned NO_VALUE = 4294967295u;

// Turns a text from outside (a server's project id, a host with port, an id read from a
// BCF file) into exactly one folder name: bytes other than letters, digits and "-_.~"
// are percent-encoded, and the names "." and ".." are encoded as well, so the result can
// neither climb out of nor reach beside the folder it is appended to. The mapping is
// one-to-one, so two different ids never share a folder. Empty stays empty.
std::string SafeFolderName(const std::wstring& text)
{
    const std::string utf8 = VARZO::StringConversions::WstringToString(text);
    // An empty conversion of non-empty text is treated as a failed conversion.
    if (utf8.empty() && !text.empty())
    {
        // Not representable as UTF-8: encode the code points instead.
        std::string encoded;
        for (wchar_t c : text)
        {
            char buffer[16];
            // Each wide character becomes "%u" plus eight hex digits; for example, code unit
            // 0xD800 becomes "%u0000D800".
            snprintf(buffer, sizeof(buffer), "%%u%08X", static_cast<unsigned>(c));
            encoded += buffer;
        }
        return encoded;
    }
    static const char* hex = "0123456789ABCDEF";
    std::string result;
    for (unsigned char c : utf8)
    {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '_' || c == '.' || c == '~';
        if (plain)
        {
            result += static_cast<char>(c);
        }
        else
        {
            result += '%';
            // Each byte is written as two upper-case hex digits. A space becomes "%20" and a slash
            // "%2F", so a slash can never split the name into folders.
            result += hex[c >> 4];
            result += hex[c & 0x0F];
        }
    }
    // A single or double dot passes the plain test above, so these two names are encoded
    // explicitly; "..." and "a.b" stay as they are.
    if (result == "." || result == "..")
        result = result == "." ? "%2E" : "%2E%2E";
    return result;
}

// Deletes every entry and then empties the list, so no freed pointer stays behind and a second
// call finds nothing to delete.
void DeleteEntries(KV_Project::EnumList& list)
{
    for (KV_Enumeration* entry : list)
        delete entry;
    list.clear();
}

} // namespace

// ---------------------------------------------------------------- construction

KV_Project::KV_Project()
    : KV_ControllableData(static_cast<KV_ProjectManager*>(nullptr)), m_extendedData(this, std::wstring()),
      m_lastSyncTime(this, 0)
{
    // A project cannot be default-constructed: construction always ends in this exception.
    throw KV_Exception(KV_ErrorCode::General, L"General error", 0);
}

KV_Project::KV_Project(KV_ProjectManager* manager, KV_OperatingMode mode, const std::wstring& clientId)
    : KV_ControllableData(manager), m_localProject(true), m_operatingMode(mode), m_extendedData(this, std::wstring()),
      m_lastSyncTime(this, 0), m_clientId(clientId)
{
    // A constructor that throws never runs the destructor, so the catch below frees whatever was
    // already allocated.
    try
    {
        if (mode == KV_OperatingMode::OfflineFile)
        {
            // The lists are emptied first so the defaults below are the only entries.
            ClearEnumerationCollections();
            AddIssueStatus(0, L"Active", true);
            AddIssueStatus(1, L"Resolved", true);
            AddIssueStatus(2, L"Closed", true);
            const wchar_t* types[] = {L"Issue", L"Fault", L"Clash", L"Request", L"Inquiry", L"Remark"};
            for (unsigned i = 0; i < 6; ++i)
                AddIssueType(i, types[i], true);
            const wchar_t* labels[] = {L"Architecture", L"Structure",      L"Mechanical",
                                       L"Electrical",   L"Specifications", L"Technology"};
            for (unsigned i = 0; i < 6; ++i)
                AddIssueLabel(i, labels[i], true);
            const wchar_t* priorities[] = {L"Critical", L"Major", L"Normal", L"Minor", L"On hold"};
            for (unsigned i = 0; i < 5; ++i)
                AddIssuePriority(i, priorities[i], true);
            const wchar_t* projections[] = {L"None", L"Orthogonal", L"Perspective", L"Drawing"};
            for (unsigned i = 0; i < 4; ++i)
                AddProjectionType(i, projections[i], true);
            AddIssueVisibility(0, L"All", true);
            m_defaultStatusIndex = 0;
            // Index 2 selects "Normal" in the priority list above.
            m_defaultPriorityIndex = 2;
            m_defaultTypeIndex = 0;
            m_defaultVisibilityIndex = 0;
            m_defaultProjectionTypeIndex = 0;
            // The placeholder milestone and area carry the no-value number rather than a list
            // position.
            AddMilestone(NO_VALUE, LABEL_UNDECIDED, true);
            AddArea(NO_VALUE, LABEL_UNDEFINED, true);
            m_unassignedIssueAllowed = true;
        }

        // Initialize reads the default indices set above when it creates the status, type,
        // priority and visibility fields, so it must run after them.
        Initialize();

        if (mode == KV_OperatingMode::CsvImport)
        {
            // Every field except Visibility is enabled for CSV import. This must follow
            // Initialize, which creates the fields.
            for (auto& field : m_fields)
                if (field.first != KV_FieldId::Visibility)
                    field.second->SetEnabled();
        }
        else if (mode == KV_OperatingMode::OfflineFile)
        {
            const KV_FieldId enabled[] = {KV_FieldId::AssignedTo, KV_FieldId::Title,       KV_FieldId::TopicStatus,
                                          KV_FieldId::TopicType,  KV_FieldId::Stage,       KV_FieldId::Priority,
                                          KV_FieldId::DueDate,    KV_FieldId::Description, KV_FieldId::Labels};
            for (KV_FieldId id : enabled)
                m_fields.at(id)->SetEnabled();
        }

        AddAllProjectAuthorizations();
        InitializeFilter(m_issueSelectionFilter);
        // Each new local project gets a fresh GUID as its id.
        m_id = Conversions::CreateGuid();
    }
    catch (...)
    {
        ReleaseOwnedData();
        throw;
    }
}

KV_Project::KV_Project(KV_ProjectManager* manager, const rapidjson::Value& project, const std::wstring& clientId)
    : KV_ControllableData(manager), m_localProject(false), m_operatingMode(KV_OperatingMode::Online),
      m_extendedData(this, std::wstring()), m_lastSyncTime(this, 0), m_clientId(clientId)
{
    try
    {
        Initialize();
        InitializeFilter(m_issueSelectionFilter);
        // The server data is merged only after Initialize, so the extended-data cell and
        // authorizations it writes into already exist.
        MergeBasicData(project, false);
    }
    catch (...)
    {
        ReleaseOwnedData();
        throw;
    }
}

// The last sync time is not copied; the new project starts at 0.
KV_Project::KV_Project(const KV_Project& source)
    : KV_ControllableData(source.GetProjectManager()), KV_IProject(), m_localProject(source.m_localProject),
      m_generatedTitle(source.m_generatedTitle), m_operatingMode(source.m_operatingMode),
      m_defaultPriorityIndex(source.m_defaultPriorityIndex), m_defaultStatusIndex(source.m_defaultStatusIndex),
      m_defaultTypeIndex(source.m_defaultTypeIndex), m_defaultVisibilityIndex(source.m_defaultVisibilityIndex),
      m_defaultProjectionTypeIndex(source.m_defaultProjectionTypeIndex),
      m_extendedData(this, source.m_extendedData.GetValue()), m_maxImageHeight(source.m_maxImageHeight),
      m_maxImageWidth(source.m_maxImageWidth), m_maxThumbnailHeight(source.m_maxThumbnailHeight),
      m_maxThumbnailWidth(source.m_maxThumbnailWidth), m_localStoragePath(source.m_localStoragePath),
      m_localStorageEnabled(source.m_localStorageEnabled), m_lastSyncTime(this, 0), m_hasError(source.m_hasError),
      m_projectAuthorizationsMerged(source.m_projectAuthorizationsMerged), m_clientId(source.m_clientId)
{
    try
    {
        Initialize();
        // Passing true skips the mode, storage and default-index copies in CopyInternalData, which
        // the initializer list above has already taken.
        CopyInternalData(source, true);
    }
    catch (...)
    {
        ReleaseOwnedData();
        throw;
    }
}

KV_Project& KV_Project::operator=(const KV_Project& source)
{
    // Only an empty project may be assigned to. This test runs before the self-check, so even
    // self-assignment of a project with issues throws.
    if (!m_issues.empty())
        throw KV_Exception(KV_ErrorCode::OperationDenied, L"This operation can only be performed on an empty project", 0);
    // Copying a project onto itself would free the users it is copying from.
    if (&source == this)
        return *this;
    CopyInternalData(source, false);
    return *this;
}

KV_Project::~KV_Project()
{
    // ClearData stops tasks and deletes issues, users, value lists and fields; ClearLocalStorage
    // removes a local project's folder; ReleaseOwnedData frees the rest, including the task
    // manager and messages.
    ClearData();
    ClearLocalStorage();
    ReleaseOwnedData();
}

void KV_Project::ReleaseOwnedData()
{
    // Safe to run twice and on a partly built project: everything is emptied as it goes.
    if (m_taskManager != nullptr)
        m_taskManager->Stop();
    for (KV_Issue* issue : m_issues)
        delete issue;
    m_issues.clear();
    DeleteEntries(m_users);
    // Author and responsible user point into the users just deleted.
    m_author = nullptr;
    m_responsibleUser = nullptr;
    DeleteEntries(m_issueLabels);
    DeleteEntries(m_issuePriorities);
    DeleteEntries(m_issueStatuses);
    DeleteEntries(m_issueTypes);
    DeleteEntries(m_issueVisibilities);
    DeleteEntries(m_projectionTypes);
    DeleteEntries(m_areas);
    DeleteEntries(m_milestones);
    DeleteEntries(m_favoritesSets);
    for (auto& field : m_fields)
        delete field.second;
    m_fields.clear();
    delete m_taskManager;
    m_taskManager = nullptr;
    m_reloadRefreshCondition.reset();
    m_reloadRefreshMutex.reset();
    for (KV_Message* message : m_messages)
        delete message;
    m_messages.clear();
}

// Can run on a project that already has fields. It replaces each field and creates the mutex,
// condition variable and task manager only where none exist.
void KV_Project::Initialize()
{
    m_extendedData.SetParameters(true, KV_Operation::ProjectSetExtendedData);
    m_cells.push_back(&m_extendedData);

    // The Editor role gets the default project rights plus update, topic creation and document
    // creation.
    AddDefaultBcfApiProjectAuthorizations(KV_TeamMemberRole::Editor);
    AddBcfApiProjectAuthorizations(CONST_UPDATE, KV_TeamMemberRole::Editor);
    AddBcfApiProjectAuthorizations(CONST_CREATE_TOPIC, KV_TeamMemberRole::Editor);
    AddBcfApiProjectAuthorizations(CONST_CREATE_DOCUMENT, KV_TeamMemberRole::Editor);

    struct FieldSetup
    {
        KV_FieldId id;
        bool hasOptions;
        // Points at the project's own list for the field's options; fields without a list get
        // nullptr.
        EnumList* options;
    };
    const FieldSetup setups[] = {
        {KV_FieldId::AssignedTo, false, &m_users},
        {KV_FieldId::Title, false, nullptr},
        {KV_FieldId::TopicStatus, true, &m_issueStatuses},
        {KV_FieldId::TopicType, true, &m_issueTypes},
        {KV_FieldId::Stage, true, &m_milestones},
        {KV_FieldId::Area, true, &m_areas},
        {KV_FieldId::Priority, true, &m_issuePriorities},
        {KV_FieldId::Visibility, true, &m_issueVisibilities},
        {KV_FieldId::DueDate, false, nullptr},
        {KV_FieldId::Description, false, nullptr},
        {KV_FieldId::CustomSelect1, true, nullptr},
        {KV_FieldId::CustomSelect2, true, nullptr},
        {KV_FieldId::CustomText1, false, nullptr},
        {KV_FieldId::CustomText2, false, nullptr},
        {KV_FieldId::Labels, true, &m_issueLabels},
        {KV_FieldId::Approvers, false, nullptr},
    };
    for (const FieldSetup& setup : setups)
    {
        auto* field = new KV_Field(setup.hasOptions, setup.options);
        auto found = m_fields.find(setup.id);
        if (found != m_fields.end())
        {
            delete found->second;
            found->second = field;
        }
        else
        {
            m_fields.emplace(setup.id, field);
        }
        // Four fields take their default option from the current default indices, so those must be
        // set before this runs.
        switch (setup.id)
        {
        case KV_FieldId::TopicStatus: field->SetDefaultOptionIndex(m_defaultStatusIndex); break;
        case KV_FieldId::TopicType: field->SetDefaultOptionIndex(m_defaultTypeIndex); break;
        case KV_FieldId::Priority: field->SetDefaultOptionIndex(m_defaultPriorityIndex); break;
        case KV_FieldId::Visibility: field->SetDefaultOptionIndex(m_defaultVisibilityIndex); break;
        default: break;
        }
    }

    if (!m_reloadRefreshMutex)
        m_reloadRefreshMutex = std::make_unique<std::mutex>();
    if (!m_reloadRefreshCondition)
        m_reloadRefreshCondition = std::make_unique<std::condition_variable>();
    if (m_taskManager == nullptr)
        m_taskManager = new KV_TaskManager();
}

void KV_Project::CopyInternalData(const KV_Project& source, bool fromCopy)
{
    // A copy needs the source's author (asked first, so that a failure changes nothing).
    // A listed project refreshed by assignment takes the source as it is: the projects of
    // a new project list have no author until their extensions are merged.
    const KV_User* sourceAuthor = fromCopy ? source.GetAuthor() : source.m_author;
    // The guid is copied out before CopyUsers replaces the user list, so it survives even when the
    // source's user objects are among those replaced.
    const std::wstring authorGuid = sourceAuthor != nullptr ? sourceAuthor->GetGuid() : std::wstring();

    m_id = source.m_id;
    m_title = source.m_title;
    m_description = source.m_description;
    // Dates merge only when the source has one, so an empty source date leaves this project's date
    // unchanged.
    if (source.m_startDate.HasValue())
        m_startDate.MergeEpoch(source.m_startDate.GetEpoch(), false);
    if (source.m_endDate.HasValue())
        m_endDate.MergeEpoch(source.m_endDate.GetEpoch(), false);

    CopyUsers(source.m_users);
    // The old users are gone: never keep a pointer to one.
    m_author = nullptr;
    m_responsibleUser = nullptr;
    if (sourceAuthor != nullptr)
        m_author = GetUserByGuid(authorGuid);
    if (source.m_responsibleUser != nullptr)
        m_responsibleUser = GetUserByGuid(source.m_responsibleUser->GetGuid());

    // Milestones and areas need their own copy functions because their dates must become cells of
    // this project; CopyEnums would make plain entries without dates.
    CopyMilestones(source.m_milestones);
    CopyAreas(source.m_areas);
    CopyEnums(source.m_issueStatuses, m_issueStatuses);
    CopyEnums(source.m_issueTypes, m_issueTypes);
    CopyEnums(source.m_issueLabels, m_issueLabels);
    CopyEnums(source.m_issuePriorities, m_issuePriorities);
    CopyEnums(source.m_issueVisibilities, m_issueVisibilities);
    CopyEnums(source.m_projectionTypes, m_projectionTypes);

    // Without this guard, copying onto the same object would assign the sets to themselves.
    if (&source != this)
    {
        m_allowedOperations = source.m_allowedOperations;
        m_issueAuthorizations = source.m_issueAuthorizations;
        m_commentAuthorizations = source.m_commentAuthorizations;
    }
    m_hasError = source.m_hasError;
    m_issueSelectionFilter = source.m_issueSelectionFilter;
    CopyEnums(source.m_favoritesSets, m_favoritesSets);

    // The copy constructor has already taken these members in its initializer list, so only
    // assignment copies them here.
    if (!fromCopy)
    {
        m_localProject = source.m_localProject;
        m_operatingMode = source.m_operatingMode;
        m_generatedTitle = source.m_generatedTitle;
        m_localStorageEnabled = source.m_localStorageEnabled;
        m_localStoragePath = source.m_localStoragePath;
        // An unforced merge: a local change of the text wins.
        m_extendedData.Merge(source.m_extendedData.GetValue(), false);
        m_defaultStatusIndex = source.m_defaultStatusIndex;
        m_defaultTypeIndex = source.m_defaultTypeIndex;
        m_defaultPriorityIndex = source.m_defaultPriorityIndex;
        m_defaultVisibilityIndex = source.m_defaultVisibilityIndex;
        m_defaultProjectionTypeIndex = source.m_defaultProjectionTypeIndex;
    }

    // Only fields present in both projects are merged; a field this project lacks is ignored.
    CopyFields(source.m_fields);
    m_unassignedIssueAllowed = source.m_unassignedIssueAllowed;
}

void KV_Project::CopyMilestones(const EnumList& source)
{
    DeleteEntries(m_milestones);
    for (const KV_Enumeration* entry : source)
    {
        // Entries that are not milestones are skipped.
        const auto* milestone = dynamic_cast<const KV_Milestone*>(entry);
        if (milestone != nullptr)
            m_milestones.push_back(new KV_Milestone(this, *milestone));
    }
}

void KV_Project::CopyAreas(const EnumList& source)
{
    DeleteEntries(m_areas);
    for (const KV_Enumeration* entry : source)
    {
        const auto* area = dynamic_cast<const KV_Area*>(entry);
        if (area != nullptr)
            m_areas.push_back(new KV_Area(this, *area));
    }
}

void KV_Project::CopyEnums(const EnumList& source, EnumList& target)
{
    // Without this check, clearing the target would delete the entries about to be copied.
    if (&source == &target)
        return;
    DeleteEntries(target);
    for (const KV_Enumeration* entry : source)
    {
        if (entry == nullptr)
            continue;
        auto* copy = new KV_Enumeration(entry->GetLabel(), entry->GetStringValue(), entry->IsActive());
        // The constructor takes the string value, so the numeric value and the default flag are
        // set afterwards.
        copy->SetValue(entry->GetValue());
        copy->SetDefault(entry->IsDefault());
        target.push_back(copy);
    }
}

void KV_Project::CopyFields(const FieldMap& source)
{
    for (const auto& pair : source)
    {
        auto found = m_fields.find(pair.first);
        if (found != m_fields.end() && pair.second != nullptr)
            found->second->Merge(*pair.second);
    }
}

void KV_Project::ClearData()
{
    // The task manager is stopped only for the active project; for any other it only has its tasks
    // cleared below.
    if (m_active && m_taskManager != nullptr)
        m_taskManager->Stop();
    for (KV_Issue* issue : m_issues)
        delete issue;
    m_issues.clear();
    DeleteEntries(m_users);
    m_author = nullptr;
    m_responsibleUser = nullptr;
    ClearEnumerationCollections();
    for (auto& field : m_fields)
        delete field.second;
    // No fields remain after this until Initialize builds them again.
    m_fields.clear();
    if (m_taskManager != nullptr)
        m_taskManager->ClearTasks();
    InitializeFilter(m_issueSelectionFilter);
    // A zero sync time marks the project as never synchronised.
    m_lastSyncTime.MergeEpoch(0, false);
    m_orderedIssueIndices.clear();
    m_issueOrderByClientIssueId.clear();
    m_invisibleClientIssueIdOrder.clear();
}

void KV_Project::InitializeFilter(AddOnIssueSelectionFilter& filter)
{
    // All six status filters are switched off and the date limit is reset to 0.
    filter.activeAssigned = false;
    filter.activeNotAssigned = false;
    filter.closedAssigned = false;
    filter.closedNotAssigned = false;
    filter.resolvedAssigned = false;
    filter.resolvedNotAssigned = false;
    filter.modifiedSince = 0;
}

// ---------------------------------------------------------------- state and local storage

void KV_Project::SetActive() { m_active = true; }
bool KV_Project::IsActive() const { return m_active; }
bool KV_Project::IsLocalProject() const { return m_localProject; }

// The folder path is the storage root, then the local-projects folder or the server's encoded host
// with port, then the encoded project id. Every folder up to the host level is made owner-only,
// and the id folder is locked.
void KV_Project::InitializeLocalStorage()
{
    // Precondition: only the active project can set up storage.
    if (!m_active)
        throw KV_Exception(KV_ErrorCode::NotActiveProject, L"This operation can only be performed on the active project", 0);
    KV_ProjectManager* manager = GetProjectManager();
    // Without a manager, or with storage off, the project's storage settings stay untouched.
    if (manager == nullptr || !manager->IsLocalStorageEnabled())
        return;

    std::string path;
    // The log says which folder and why; a load says only that it is not possible.
    const auto notPossible = [this, &path](const std::string& cause) {
        KV_LogBuffer::GetInstance()->AppendLineProduction(
            std::vector<std::string>{"Local storage not possible:", path, cause});
        m_localStorageEnabled = false;
        m_localStoragePath.clear();
        m_localStorageLock = KV_FolderLock();
    };
    try
    {
        path = VARZO::StringConversions::WstringToString(manager->GetLocalStorageFolder());
        if (path.empty())
        {
            // Without a root every relative folder would land in the working directory.
            notPossible("no storage root");
            return;
        }
        // Storage is marked enabled before the folders exist; every failure below resets it
        // through notPossible.
        m_localStorageEnabled = true;

        std::string folder;
        if (m_localProject)
        {
            folder = KV_ProjectManager::LOCAL_PROJECTS_FOLDER;
        }
        else if (KV_IBcfDataService* service = manager->GetService())
        {
            folder = SafeFolderName(service->GetDomainWithPort());
        }
        // With neither a local project nor a service, the id folder sits directly under the root.
        if (!folder.empty())
            path += "/" + folder;
        if (!EnsureOwnerOnlyFolder(path))
        {
            notPossible(std::strerror(errno));
            return;
        }
        const std::string idFolder = SafeFolderName(m_id);
        // An empty id takes no lock, and the path stays at the host or local-projects folder.
        if (!idFolder.empty())
        {
            path += "/" + idFolder;
            m_localStorageLock = KV_FolderLock(path);
            if (!m_localStorageLock.Holds())
            {
                notPossible(std::strerror(m_localStorageLock.Error()));
                return;
            }
        }
    }
    catch (const std::exception& e)
    {
        notPossible(e.what());
        return;
    }
    // The path is stored only on success, because every failure returns before this point.
    m_localStoragePath = VARZO::StringConversions::StringToWstring(path);
}

void KV_Project::ClearLocalStorage()
{
    // Only local projects delete their folder, and only when storage was enabled with a path.
    if (!m_localProject || !m_localStorageEnabled || m_localStoragePath.empty())
        return;
    const std::string path = VARZO::StringConversions::WstringToString(m_localStoragePath);
    KV_ArchiveFiles::Shared().ForgetUnder(path); // and the loaded archive's private copy goes
    // A large project's folder takes long to delete: it goes aside at once and
    // is deleted on the work pool.
    if (KV_ProjectManager* manager = GetProjectManager())
    {
        // The lock goes with it, let go once it is aside: its deletion holds it then.
        manager->GetFolderRemover().Remove(path, std::move(m_localStorageLock));
    }
    else
    {
        boost::system::error_code error;
        boost::filesystem::remove_all(boost::filesystem::path(path), error);
    }
    // The moved-from lock is reset to an empty lock; in the branch without a manager this also
    // releases the held lock after deletion.
    m_localStorageLock = KV_FolderLock();
}

bool KV_Project::IsLocalStorageEnabled() const { return m_localStorageEnabled; }

std::wstring KV_Project::GetLocalStoragePath() const
{
    // The path is reported only while storage is enabled.
    return m_localStorageEnabled ? m_localStoragePath : std::wstring();
}

KV_TaskManager* KV_Project::GetTaskManager() const { return m_taskManager; }

// ---------------------------------------------------------------- identity and basic data

const std::wstring& KV_Project::GetTitle() const { return m_title; }
const std::wstring& KV_Project::GetDescription() const { return m_description; }
const std::wstring& KV_Project::GetId() const { return m_id; }
const std::wstring& KV_Project::GetGuid() const { return m_id; }
const std::wstring& KV_Project::GetClientId() const { return m_clientId; }

void KV_Project::SetId(const std::wstring& id)
{
    KV_ProjectManager* manager = GetProjectManager();
    // Refused in online mode; a project without a manager may always change its id.
    if (manager != nullptr && manager->IsOnlineMode())
        throw KV_Exception(KV_ErrorCode::NotAllowedInMode, L"The id cannot be set in online mode", 0);
    m_id = id;
}

std::wstring KV_Project::GetStartDate() const
{
    KV_ProjectManager* manager = GetProjectManager();
    // The manager's display mode is used when there is one; otherwise the timestamp's own default
    // applies.
    return manager != nullptr ? m_startDate.GetValue(manager->GetTimestampFormatMode()) : m_startDate.GetValue();
}

std::wstring KV_Project::GetEndDate() const
{
    KV_ProjectManager* manager = GetProjectManager();
    return manager != nullptr ? m_endDate.GetValue(manager->GetTimestampFormatMode()) : m_endDate.GetValue();
}

std::wstring KV_Project::GetExtendedData() const { return m_extendedData.GetValue(); }

void KV_Project::SetExtendedData(const std::wstring& text)
{
    // The cell compares first, checks operation 503 and reports the change to the project.
    m_extendedData.Set(text);
}

std::wstring KV_Project::GetExtensionSchema() const { return m_extensionSchema; }
void KV_Project::SetExtensionSchema(const std::wstring& schema) { m_extensionSchema = schema; }
KV_OperatingMode KV_Project::GetOperatingMode() const { return m_operatingMode; }
uint64_t KV_Project::GetMaxImageHeight() const { return m_maxImageHeight; }
uint64_t KV_Project::GetMaxImageWidth() const { return m_maxImageWidth; }
uint64_t KV_Project::GetMaxThumbnailHeight() const { return m_maxThumbnailHeight; }
uint64_t KV_Project::GetMaxThumbnailWidth() const { return m_maxThumbnailWidth; }
bool KV_Project::HasError() const { return m_hasError; }

// ---------------------------------------------------------------- change tracking

bool KV_Project::HasChanges() const
{
    // The project counts as changed when its own cells changed or when any issue did.
    if (KV_ControllableData::HasChanges())
        return true;
    for (const KV_Issue* issue : m_issues)
        if (issue->HasChanges())
            return true;
    return false;
}

void KV_Project::NotifyChildNodeChanged() { KV_ControllableData::NotifyChildNodeChanged(); }
// Updates from child nodes are deliberately not passed on to the base class.
void KV_Project::NotifyChildNodeUpdated() {}
void KV_Project::ResetChangedFlag() { KV_ControllableData::ResetChangedFlag(); }
void KV_Project::ResetUpdatedFlag() { KV_ControllableData::ResetUpdatedFlag(); }

// ---------------------------------------------------------------- issues

unsigned KV_Project::GetNumberOfIssues() const { return static_cast<unsigned>(m_issues.size()); }

KV_Issue* KV_Project::GetIssueByIndex(unsigned index) const
{
    if (index >= m_issues.size())
        throw KV_Exception(index, static_cast<unsigned>(m_issues.size()));
    return m_issues[index];
}

// ---------------------------------------------------------------- server data

void KV_Project::MergeBasicData(char* text, bool)
{
    // A null text, a parse error or a non-object document is ignored without a message.
    if (text == nullptr)
        return;
    rapidjson::Document document;
    JsonHelper::Parse(document, text);
    if (document.HasParseError() || !document.IsObject())
        return;
    MergeBasicData(document, false);
}

void KV_Project::MergeBasicData(const rapidjson::Value& value, bool)
{
    // The team member merge value is set even when the value turns out not to be an object.
    m_teamMemberMergeValue = 100;
    if (!value.IsObject())
        return;
    JsonHelper::GetAsString(value, "project_id", m_id);
    JsonHelper::GetAsString(value, "name", m_title);
    JsonHelper::GetAsString(value, "description", m_description);
    // A date the parser refuses leaves the date as it was.
    JsonHelper::MergeAsTimeStamp(value, "start_date", m_startDate);
    JsonHelper::MergeAsTimeStamp(value, "end_date", m_endDate);
    std::wstring owner;
    if (JsonHelper::GetAsString(value, "owner", owner))
        m_responsibleUser = GetUserByEmail(owner);
    JsonHelper::MergeAsString(value, "extended_data", m_extendedData);
    // Each limit is written only when its key was read successfully, so one variable serves all
    // four.
    unsigned long limit = 0;
    if (JsonHelper::GetAsUnsignedLong(value, "max_image_height", limit))
        m_maxImageHeight = limit;
    if (JsonHelper::GetAsUnsignedLong(value, "max_image_width", limit))
        m_maxImageWidth = limit;
    if (JsonHelper::GetAsUnsignedLong(value, "max_thumbnail_height", limit))
        m_maxThumbnailHeight = limit;
    if (JsonHelper::GetAsUnsignedLong(value, "max_thumbnail_width", limit))
        m_maxThumbnailWidth = limit;
    // A missing or failing authorization block is ignored: any std::exception from fetching or
    // merging it is swallowed, and the project keeps the authorizations it had.
    try
    {
        const rapidjson::Value& authorization = JsonHelper::GetObjectMember(value, "authorization");
        MergeProjectAuthorizations(authorization, false);
    }
    catch (const std::exception&)
    {
    }
}

bool KV_Project::FeatureIsActive(KV_FeatureId id) const
{
    KV_ProjectManager* manager = GetProjectManager();
    // False when there is no manager or the manager does not know the feature.
    if (manager == nullptr || !manager->HasFeature(id))
        return false;
    return manager->GetFeatureById(id)->IsActive();
}

KV_ProjectProgress KV_Project::GetProgress() const
{
    KV_ProjectProgress progress;
    GetProgress(progress.phase, progress.step, progress.total, progress.errors);
    return progress;
}

std::vector<KV_SpecificationSet> KV_Project::GetSpecificationSets() const
{
    const KV_ProjectManager* manager = GetProjectManager();
    KV_IBcfDataService* service = manager != nullptr ? manager->GetService() : nullptr;
    if (service == nullptr)
        return {};
    return service->GetSpecificationSets();
}

void KV_Project::Insert(const KV_Issue* issue)
{
    const std::uint64_t modified = issue->GetEpochModifiedOn();
    // Keeps issues in ascending order of modification time. Each issue goes before the first one
    // with an equal or later time: with times 10, 20, 30, a new 20 lands at index 1.
    auto position = std::find_if(m_issues.begin(), m_issues.end(),
                                 [modified](const KV_Issue* other) { return other->GetEpochModifiedOn() >= modified; });
    m_issues.insert(position, const_cast<KV_Issue*>(issue));
}

void KV_Project::LoadCSV(const std::wstring&) {}

void KV_Project::Cleanup(std::wstring folder)
{
    if (folder.empty())
        return;
    const boost::filesystem::path path(VARZO::StringConversions::WstringToString(folder));
    boost::system::error_code error;
    // symlink_status does not follow links, so a symbolic link to a folder is not removed through
    // it.
    if (boost::filesystem::is_directory(boost::filesystem::symlink_status(path, error)))
        boost::filesystem::remove_all(path, error);
}

void KV_Project::SetTitle(const std::wstring& title)
{
    const KV_ProjectManager* manager = GetProjectManager();
    if (manager != nullptr && manager->IsOnlineMode())
        throw KV_Exception(KV_ErrorCode::NotAllowedInMode, L"The title cannot be set in online mode", 0);
    m_title = title;
    // A title set by hand is no longer a generated title.
    m_generatedTitle = false;
}

} // namespace Korvalith_internal
