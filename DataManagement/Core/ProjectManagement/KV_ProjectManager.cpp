/*
 * Creates, owns and tears down the projects of one client session, and keeps the state they share:
 * operating mode, active user, issue filter, timestamp format, server features, the local storage
 * folder and the log. Projects enter through the Create*Project calls or MergeProjects. Selecting
 * one puts a separate copy in m_activeProject, and all later work goes to that copy. Construction
 * sets up image handling, the client token, local storage and the log, in that order. The
 * destructor clears the projects before it finishes folder removal. A process-wide instance comes
 * from GetInstance, while CreateInstance makes instances that stand apart from it.
 */
#include "KV_ProjectManager.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "Conversions.h"
#include "JsonConversions.h"
#include "JsonHelper.h"
#include "KV_Directory.h"
#include "KV_ErrorMessages.h"
#include "KV_Exception.h"
#include "KV_Feature.h"
#include "KV_File.h"
#include "KV_FolderRemover.h"
#include "KV_TemporaryFileRecord.h"
#include "KV_Helper.h"
#include "KV_IBcfService.h"
#include "KV_ImageLibrary.h"
#include "KV_Issue.h"
#include "KV_Log.h"
#include "KV_LogBuffer.h"
#include "KV_OwnerOnlyFolder.h"
#include "KV_Project.h"
#include "KV_TimeStamp.h"
#include "KV_UserDataFolder.h"
#include "StringConversions.h"
#include "SystemFolders.h"

namespace Korvalith_internal {

// Set by the parameterised GetInstance and cleared by the destructor only when the instance being
// destroyed is this one.
KV_ProjectManager* KV_ProjectManager::m_pInstance = nullptr;

namespace {

// Seven days in seconds (7 × 24 × 3600). Log files last modified longer ago than this are deleted
// at start-up.
const std::uint64_t LOG_FILE_MAX_AGE_SECONDS = 604800;

// Pads to at least two digits: 7 gives "07", 40 gives "40", and 123 stays "123" because the width
// is a minimum, not a limit.
std::wstring TwoDigits(int number)
{
    wchar_t buffer[16];
    std::swprintf(buffer, 16, L"%02d", number);
    return buffer;
}

} // namespace

// ---------------------------------------------------------------- creation and life

KV_ProjectManager* KV_ProjectManager::GetInstance(const std::wstring& productToken, const std::wstring& versionText,
                                                  const std::wstring& clientTag)
{
    // Created on the first call. Later calls ignore their arguments and return the existing
    // instance.
    if (m_pInstance == nullptr)
        m_pInstance = new KV_ProjectManager(productToken, versionText, clientTag);
    return m_pInstance;
}

// Only fetches. The instance must already exist through the overload with arguments, otherwise
// this throws.
KV_ProjectManager* KV_ProjectManager::GetInstance()
{
    if (m_pInstance == nullptr)
        throw KV_Exception(KV_ErrorCode::General, L"ProjectManager must be instantiated by the GetInstance with parameters", 0);
    return m_pInstance;
}

// Leaves m_pInstance to the destructor, which resets it because the instance is this one. A later
// GetInstance with arguments then builds a fresh instance.
void KV_ProjectManager::DeleteInstance()
{
    // The destructor forgets the instance.
    delete m_pInstance;
}

// Each call returns a new instance that the caller owns. It is never stored in m_pInstance, so
// GetInstance cannot return it.
KV_ProjectManager* KV_ProjectManager::CreateInstance(const std::wstring& productToken,
                                                     const std::wstring& versionText, const std::wstring& clientTag)
{
    return new KV_ProjectManager(productToken, versionText, clientTag);
}

KV_ProjectManager* KV_ProjectManager::CreateInstance()
{
    return new KV_ProjectManager();
}

// The client tag falls back to the product token before Initialize runs, because Initialize uses
// m_clientTag to find the user data folder for log clean-up and the new log.
KV_ProjectManager::KV_ProjectManager(const std::wstring& productToken, const std::wstring& versionText,
                                     const std::wstring& clientTag)
    : m_clientTag(clientTag), m_versionText(versionText)
{
    InitializeImageLib();
    if (m_clientTag.empty())
        m_clientTag = productToken;
    ConstructFullToken(productToken);
    Initialize();
}

// Client tag, version text and full token stay empty here, so the log records empty values for
// them.
KV_ProjectManager::KV_ProjectManager()
{
    InitializeImageLib();
    Initialize();
}

// Teardown roughly mirrors construction: the projects are cleared first so their work folders are
// handed to the remover, the image library is released last, and the log is flushed before and
// after the folder work.
KV_ProjectManager::~KV_ProjectManager()
{
    KV_LogBuffer::GetInstance()->Flush();
    ClearData();
    // A normal end: the work folders just removed go now, not at the next start.
    if (m_folderRemover)
    {
        m_folderRemover->Finish();
        KV_LogBuffer::GetInstance()->Flush();
    }
    // Stops recording temporary files in the records folder that InitializeLocalStorage
    // registered. This is skipped when local storage never got a folder.
    if (!m_localStorageFolder.empty())
        KV_TemporaryFileRecord::ForgetFolder(VARZO::StringConversions::WstringToString(m_localStorageFolder) + "/"
                                             + SAVE_RECORDS_FOLDER);
    delete m_restClient;
    m_restClient = nullptr;
    if (m_pInstance == this)
        m_pInstance = nullptr;
    delete m_activeUserInfo;
    delete[] m_issueSelectionFilter;
    DeInitializeImageLib();
}

// Deletes the active copy and every listed project, and drops server URL templates, messages and
// features. User info, filters and the REST client are kept.
void KV_ProjectManager::ClearData()
{
    delete m_activeProject;
    m_activeProject = nullptr;
    for (KV_Project* project : m_projects)
        delete project;
    m_projects.clear();
    m_serverUrlTemplates.clear();
    m_serverMessages.clear();
    ClearFeatures();
}

void KV_ProjectManager::RemoveActiveProject()
{
    delete m_activeProject;
    m_activeProject = nullptr;
}

// Resets the mode to NotSet so a Create*Project call is accepted again. The REST client object
// stays and only its session is cleared.
void KV_ProjectManager::Discard()
{
    ClearData();
    m_operatingMode = KV_OperatingMode::NotSet;
    m_connectPhase = KV_ConnectPhase::Idle;
    if (m_restClient != nullptr)
        m_restClient->ClearSession();
    KV_LogBuffer::GetInstance()->Flush();
}

// ---------------------------------------------------------------- modes and projects

unsigned KV_ProjectManager::CreateFileProject()
{
    return CreateProject(KV_OperatingMode::OfflineFile);
}

// Turns local storage off before the project is made, so this mode works without the caches
// folder.
unsigned KV_ProjectManager::CreateBcfImportExportProject()
{
    m_localStorageEnabled = false;
    return CreateProject(KV_OperatingMode::BcfImportExport);
}

unsigned KV_ProjectManager::CreateCsvImportProject()
{
    return CreateProject(KV_OperatingMode::CsvImport);
}

// Projects can be created only while no mode is set. Once any mode is set, each later call throws
// until Discard resets it.
unsigned KV_ProjectManager::CreateProject(KV_OperatingMode mode)
{
    switch (m_operatingMode)
    {
    case KV_OperatingMode::NotSet: break;
    case KV_OperatingMode::OfflineFile:
        throw KV_Exception(KV_ErrorCode::OperationDenied, L"It is not allowed to create a project in offline mode", 0);
    case KV_OperatingMode::Online:
        throw KV_Exception(KV_ErrorCode::OperationDenied, L"It is not allowed to create a project in online mode", 0);
    case KV_OperatingMode::BcfImportExport:
        throw KV_Exception(KV_ErrorCode::OperationDenied, L"It is not allowed to create a project in BCF Import mode", 0);
    case KV_OperatingMode::CsvImport:
        throw KV_Exception(KV_ErrorCode::OperationDenied, L"It is not allowed to create a project in CSV Import mode", 0);
    }
    // The mode is stored before the user check. The unique_ptr frees the new project if that check
    // throws.
    m_operatingMode = mode;
    std::unique_ptr<KV_Project> project(new KV_Project(this, mode, m_clientTag));
    if (!m_activeUserInfo->set || m_activeUserInfo->identifier.empty())
        throw KV_Exception(KV_ErrorCode::Authentication, L"No valid user information present", 0);
    project->SetActiveUser(m_activeUserInfo->identifier);
    m_projects.push_back(project.release());
    // Returns the new project's position. With one project already listed the result is 1, which
    // is the index for GetProjectByIndex and SelectProjectByIndex.
    return static_cast<unsigned>(m_projects.size() - 1);
}

bool KV_ProjectManager::IsOnlineMode() const { return m_operatingMode == KV_OperatingMode::Online; }
bool KV_ProjectManager::IsOfflineMode() const { return m_operatingMode == KV_OperatingMode::OfflineFile; }
bool KV_ProjectManager::IsBcfImportExportMode() const { return m_operatingMode == KV_OperatingMode::BcfImportExport; }
bool KV_ProjectManager::IsCsvImportMode() const { return m_operatingMode == KV_OperatingMode::CsvImport; }

unsigned KV_ProjectManager::GetNumberOfProjects() const
{
    return static_cast<unsigned>(m_projects.size());
}

// Out-of-range indices throw an exception that carries the bad index and the current count.
KV_Project* KV_ProjectManager::GetProjectByIndex(unsigned index) const
{
    if (index >= m_projects.size())
        throw KV_Exception(index, static_cast<unsigned>(m_projects.size()));
    return m_projects[index];
}

void KV_ProjectManager::SelectProjectByIndex(unsigned index)
{
    SelectProjectByIndexInternal(index, false);
}

void KV_ProjectManager::SelectProjectByIndexAsync(unsigned index)
{
    SelectProjectByIndexInternal(index, true);
}

// Each selection drops the previous active copy, even when the same index is selected again.
void KV_ProjectManager::SelectProjectByIndexInternal(unsigned index, bool async)
{
    if (index >= m_projects.size())
        throw KV_Exception(KV_ErrorCode::OutOfRange, L"Index out of range", 0);
    RemoveActiveProject();
    // The listed project stays as it is: edits, refreshes and publishing work on the copy.
    m_activeProject = new KV_Project(*m_projects[index]);
    // Activation and local storage set-up run on the copy before the user check. The identifier is
    // set only once a user is known.
    m_activeProject->SetActive();
    m_activeProject->InitializeLocalStorage();
    if (!m_activeUserInfo->set)
        throw KV_Exception(KV_ErrorCode::NoActiveUser, L"User information not specified", 0);
    m_activeProject->SetActiveUser(m_activeUserInfo->identifier);
    // Online the copy is then filled from the server.
    if (m_operatingMode == KV_OperatingMode::Online)
    {
        if (async)
            m_activeProject->RefreshAsync();
        else
            m_activeProject->Refresh();
    }
}

KV_IProject* KV_ProjectManager::GetActiveProject() const
{
    if (m_activeProject == nullptr)
        throw KV_Exception(KV_ErrorCode::NotSet, L"No project selected", 0);
    return m_activeProject;
}

// ---------------------------------------------------------------- active user and settings

void KV_ProjectManager::SetActiveUser(const std::wstring& identifier, const std::wstring&)
{
    // The password is not kept.
    m_activeUserInfo->identifier = KV_Helper::RemoveExcessWhiteSpace(identifier);
    m_activeUserInfo->set = !m_activeUserInfo->identifier.empty();
}

// Forwards only the fourth argument as the identifier and the third as the ignored password,
// through the interface's two-argument overload. The other arguments have no effect.
void KV_ProjectManager::SetActiveUser(const std::wstring&, const std::wstring&, const std::wstring& third,
                                      const std::wstring& fourth, const std::wstring&)
{
    static_cast<KV_IProjectManager*>(this)->SetActiveUser(fourth, third);
}

// Every call is logged, with the identifier when one is set. Without a user the result is an empty
// string.
std::wstring KV_ProjectManager::GetActiveUser() const
{
    std::vector<std::wstring> parts{L"GetActiveUser:"};
    if (m_activeUserInfo->set)
        parts.push_back(m_activeUserInfo->identifier);
    KV_LogBuffer::GetInstance()->AppendLineProduction(parts);
    return m_activeUserInfo->set ? m_activeUserInfo->identifier : std::wstring();
}

KV_ActiveUserInfo* KV_ProjectManager::GetActiveUserInfo() const { return m_activeUserInfo; }

// Has no body, so every operation is accepted.
void KV_ProjectManager::TryOperationAllowed(KV_Operation) const {}

// The four flags are stored in this fixed order: assigned only, active, resolved, closed.
// Initialize sets them to false, true, true, true.
void KV_ProjectManager::SetIssueSelectionFilter(bool assignedOnly, bool active, bool resolved, bool closed)
{
    m_issueSelectionFilter[0] = assignedOnly;
    m_issueSelectionFilter[1] = active;
    m_issueSelectionFilter[2] = resolved;
    m_issueSelectionFilter[3] = closed;
}

const bool* KV_ProjectManager::GetIssueSelectionFilter() const { return m_issueSelectionFilter; }

// Modes 0 to 9 are accepted. The pattern is stored with whitespace trimmed.
void KV_ProjectManager::SetTimestampFormat(unsigned int mode, const std::wstring& pattern)
{
    if (mode > 9)
        throw KV_Exception(KV_ErrorCode::OutOfRange, L"Mode out of range", 0);
    m_timestampFormatMode = mode;
    m_timestampFormatPattern = KV_Helper::RemoveExcessWhiteSpace(pattern);
}

unsigned int KV_ProjectManager::GetTimestampFormatMode() const { return m_timestampFormatMode; }
std::wstring KV_ProjectManager::GetTimestampFormatString() const { return m_timestampFormatPattern; }
bool KV_ProjectManager::IsLocalStorageEnabled() const { return m_localStorageEnabled; }
std::wstring KV_ProjectManager::GetLocalStorageFolder() const { return m_localStorageFolder; }
// Dereferences without a check. The remover exists from Initialize until the instance is
// destroyed.
KV_FolderRemover& KV_ProjectManager::GetFolderRemover() const { return *m_folderRemover; }
std::wstring KV_ProjectManager::GetAPIVersionString() const { return L"1.4.1.40"; }
std::wstring KV_ProjectManager::GetFullClientToken() const { return m_fullClientToken; }

// ---------------------------------------------------------------- viewpoint limits

unsigned KV_ProjectManager::GetNumberOfComponentsInViewpointWarnLimit() const { return 10000; }
unsigned KV_ProjectManager::GetNumberOfComponentsInViewpointUpperLimit() const { return 25000; }
unsigned KV_ProjectManager::GetMaxNumberOfLinesInViewpoint() const { return 500; }
unsigned KV_ProjectManager::GetMaxNumberOfClippingPlanesInViewpoint() const { return 10; }
unsigned KV_ProjectManager::GetMaxNumberOfAnnotationsInViewpoint() const { return 10000; }
unsigned KV_ProjectManager::GetMaxNumberOfDimensionsInViewpoint() const { return 10000; }

// ---------------------------------------------------------------- snapshot memory cache

void KV_ProjectManager::SnapShotAccessed(KV_SnapShot* snapshot, const SnapShotUnloader& unload)
{
    std::lock_guard<std::mutex> guard(*m_snapShotLock);
    auto known = std::find(m_loadedSnapShots.begin(), m_loadedSnapShots.end(), snapshot);
    const bool isNew = known == m_loadedSnapShots.end();
    // A snapshot that is already known only moves to the back. Only a newly seen snapshot can
    // cause older ones to be unloaded.
    if (!isNew)
        m_loadedSnapShots.erase(known);
    m_loadedSnapShots.push_back(snapshot);
    if (!isNew)
        return;
    // The loop stops at the first snapshot that refuses to unload, so the list can grow past two
    // while old snapshots are in use.
    while (m_loadedSnapShots.size() > 2)
    {
        // A snapshot in use keeps its pictures, and so does every newer one.
        if (!unload(m_loadedSnapShots.front()))
            break;
        m_loadedSnapShots.erase(m_loadedSnapShots.begin());
        ++m_unloadedSnapShotCount;
    }
}

// Forgets a destroyed snapshot so the cache never unloads a dangling pointer. The unloaded count
// is not changed.
void KV_ProjectManager::SnapShotDestroyed(KV_SnapShot* snapshot)
{
    std::lock_guard<std::mutex> guard(*m_snapShotLock);
    auto found = std::find(m_loadedSnapShots.begin(), m_loadedSnapShots.end(), snapshot);
    if (found != m_loadedSnapShots.end())
        m_loadedSnapShots.erase(found);
}

unsigned KV_ProjectManager::GetNumberofUnloadedSnapShots() const
{
    std::lock_guard<std::mutex> guard(*m_snapShotLock);
    return m_unloadedSnapShotCount;
}

// ---------------------------------------------------------------- publishing

bool KV_ProjectManager::IsPublishActive() const
{
    if (m_activeProject == nullptr)
        return false;
    const unsigned count = m_activeProject->GetNumberOfIssues();
    for (unsigned index = 0; index < count; ++index)
        if (m_activeProject->GetIssueByIndex(index)->IsPublishActive())
            return true;
    return false;
}

// Waits on the issues one after another, so it returns only after every issue's publish has
// finished.
void KV_ProjectManager::WaitForPublishToFinish() const
{
    if (m_activeProject == nullptr)
        return;
    const unsigned count = m_activeProject->GetNumberOfIssues();
    for (unsigned index = 0; index < count; ++index)
        m_activeProject->GetIssueByIndex(index)->WaitForPublishToFinish();
}

// ---------------------------------------------------------------- server-wide data

KV_IBcfDataService* KV_ProjectManager::GetService() const { return m_restClient; }
bool KV_ProjectManager::IsUniformLoginEnabled() { return m_uniformLoginEnabled; }

// Existing features are replaced only when the JSON has a "features" array. When that member is
// absent, the current set stays as it is.
void KV_ProjectManager::MergeFeatures(const rapidjson::Value& value)
{
    rapidjson::Value::ConstMemberIterator member;
    if (!JsonHelper::GetArrayMember(value, "features", member))
        return;
    ClearFeatures();
    for (const rapidjson::Value& element : member->value.GetArray())
        MergeFeature(element);
}

// Elements that are not objects or have no "key" are skipped. A repeated key merges into the same
// feature object instead of creating a second one.
void KV_ProjectManager::MergeFeature(const rapidjson::Value& value)
{
    if (!value.IsObject())
        return;
    std::wstring key;
    if (!JsonHelper::GetAsString(value, "key", key))
        return;
    const KV_FeatureId id = JsonConversions::ConvertFeatureId(key);
    KV_Feature*& feature = m_features[id];
    if (feature == nullptr)
        feature = new KV_Feature();
    feature->Merge(value);
}

bool KV_ProjectManager::HasFeature(KV_FeatureId id) const
{
    return m_features.find(id) != m_features.end();
}

// Unlike HasFeature, a missing id throws, so callers test with HasFeature first.
KV_Feature* KV_ProjectManager::GetFeatureById(KV_FeatureId id) const
{
    auto found = m_features.find(id);
    if (found == m_features.end())
        throw KV_Exception(KV_ErrorCode::OutOfRange, ERROR_MSG_FeatureIdInvalid, 0);
    return found->second;
}

void KV_ProjectManager::ClearFeatures()
{
    for (auto& feature : m_features)
        delete feature.second;
    m_features.clear();
}

// Forces these two features on and replaces any server-supplied entry for the same id.
void KV_ProjectManager::AddFeatures()
{
    for (KV_FeatureId id : {KV_FeatureId::IssuesSetVisibility, KV_FeatureId::IssuesSetApprovalList})
    {
        KV_Feature*& feature = m_features[id];
        delete feature;
        feature = new KV_Feature(true);
    }
}

// Accepts a JSON array of project objects and silently ignores anything else. Projects with an
// error are skipped.
void KV_ProjectManager::MergeProjects(char* text, bool)
{
    if (text == nullptr)
        return;
    rapidjson::Document document;
    if (!JsonHelper::Parse(document, text) || !document.IsArray())
        return;
    for (const rapidjson::Value& element : document.GetArray())
    {
        if (!element.IsObject())
            continue;
        std::unique_ptr<KV_Project> project(new KV_Project(this, element, m_clientTag));
        if (project->HasError())
            continue;
        unsigned index = 0;
        // A project with an id already listed is overwritten in place, so the existing pointer and
        // index stay valid. Only new ids are appended.
        if (FindProjectInternal(project->GetId(), index))
            *m_projects[index] = *project;
        else
            m_projects.push_back(project.release());
    }
}

// Linear search that returns the first match. On a miss, index is left unchanged.
bool KV_ProjectManager::FindProjectInternal(const std::wstring& projectId, unsigned& index) const
{
    for (size_t i = 0; i < m_projects.size(); ++i)
    {
        if (m_projects[i]->GetId() == projectId)
        {
            index = static_cast<unsigned>(i);
            return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------- start-up

void KV_ProjectManager::ConstructFullToken(const std::wstring& productToken)
{
    VersionInfo version;
    if (!GetVersionDetails(m_versionText, version))
        version = VersionInfo();
    m_fullClientToken = TwoDigits(1) + L"." + TwoDigits(4) + L"." + TwoDigits(1) + L"." + TwoDigits(40) + L"_" +
                        TwoDigits(version.major) + L"." + TwoDigits(version.minor) + L"." + TwoDigits(version.build) +
                        L"." + TwoDigits(version.revision) + L"_" + L"OSX64_" + productToken;
}

void KV_ProjectManager::Initialize()
{
    // Each member is created only if missing, so another call reuses what exists. The issue
    // filter, however, is reset to its defaults on every call.
    if (m_issueSelectionFilter == nullptr)
        m_issueSelectionFilter = new bool[4];
    SetIssueSelectionFilter(false, true, true, true);
    // Kept when it exists: a snapshot may hold it.
    if (!m_snapShotLock)
        m_snapShotLock = std::make_unique<std::mutex>();
    if (!m_folderRemover)
        m_folderRemover = std::make_unique<KV_FolderRemover>();
    InitializeLocalStorage();
    if (m_activeUserInfo == nullptr)
        m_activeUserInfo = new KV_ActiveUserInfo();
    // Old logs are removed before the new log path is set. Both steps swallow std::exception, so
    // logging problems never stop construction.
    TryDeleteOldLogFiles();
    TryInitializeLog();
    KV_LogBuffer::GetInstance()->AppendLineProduction(std::vector<std::wstring>{L"Client ID:", m_clientTag});
    KV_LogBuffer::GetInstance()->AppendLineProduction(std::vector<std::wstring>{L"Version:", m_versionText});
}

// Each failure logs the path and cause and disables local storage instead of throwing.
void KV_ProjectManager::InitializeLocalStorage()
{
    // The per-user caches folder: a machine-wide cache would be shared by every user.
    std::string path = Platform::CachesFolder();
    const auto notPossible = [this, &path](const std::string& cause) {
        KV_LogBuffer::GetInstance()->AppendLineProduction(
            std::vector<std::string>{"Local storage not possible:", path, cause});
        m_localStorageEnabled = false;
    };
    if (path.empty())
    {
        notPossible("no caches folder");
        return;
    }
    if (const int error = Platform::CreateDirectoryWithIntermediates(path))
    {
        notPossible(std::strerror(error));
        return;
    }
    // The two levels are appended one at a time, and each must exist with owner-only access. errno
    // reports why EnsureOwnerOnlyFolder failed.
    for (const char* below : {"/VARZO", "/Topiqa"})
    {
        path += below;
        if (!EnsureOwnerOnlyFolder(path))
        {
            notPossible(std::strerror(errno));
            return;
        }
    }
    // When local storage was already disabled, no folder is recorded and no clean-up runs, even
    // though the folders were created.
    if (!m_localStorageEnabled)
        return;
    m_localStorageFolder = VARZO::StringConversions::StringToWstring(path);
    // Folders an earlier run moved aside and did not get to delete, the work
    // folders of runs that ended without closing (a GUID names each; one in
    // use is locked), and the temporary files of saves that were killed.
    m_folderRemover->RemoveLeftAside(path);
    m_folderRemover->RemoveLeftAside(path + "/" + LOCAL_PROJECTS_FOLDER);
    // Only entries whose names parse as GUIDs are candidates, so other items in the projects
    // folder are never removed here.
    m_folderRemover->RemoveUnused(path + "/" + LOCAL_PROJECTS_FOLDER, [](const std::string& name) {
        return Conversions::IsValidGuid(VARZO::StringConversions::StringToWstring(name));
    });
    const std::string records = path + "/" + SAVE_RECORDS_FOLDER;
    // If the records folder cannot be made owner-only, temporary-file recording is skipped but
    // local storage stays enabled.
    if (EnsureOwnerOnlyFolder(records))
    {
        KV_TemporaryFileRecord::SetFolder(records);
        KV_TemporaryFileRecord::RemoveLeftovers(records);
    }
}

void KV_ProjectManager::DeleteOldLogFiles() const
{
    const std::wstring folder = KV_GetUserDataFolder(m_clientTag);
    // Without a user data folder the clean-up would start at the file system's root.
    if (folder.empty() || !KV_Directory::ExistsW(folder))
        return;
    // Every ".txt" file in the folder is checked by age, not only files made by InitializeLog.
    const std::vector<std::wstring> files = KV_File::GetListOfFilesWithExt(folder, L".txt");
    if (files.empty())
        return;
    const std::uint64_t now = KV_TimeStamp::GetEpochNow();
    for (const std::wstring& entry : files)
    {
        const std::wstring path = folder + entry;
        const std::int64_t modified = static_cast<std::int64_t>(KV_File::FileModificationTimeAsEpoch(path));
        // The comparison is signed, so a cutoff before the epoch or a future-dated file cannot
        // wrap around. With now at 1000000 the cutoff is 395200: a file from 395199 is deleted and
        // one from 395200 is kept.
        if (modified < static_cast<std::int64_t>(now) - static_cast<std::int64_t>(LOG_FILE_MAX_AGE_SECONDS))
            KV_File::Delete(path);
    }
}

void KV_ProjectManager::InitializeLog() const
{
    KV_CreateUserDataFolder(m_clientTag);
    const std::wstring folder = KV_GetUserDataFolder(m_clientTag);
    // No folder: the log keeps its path rather than land in the working directory.
    if (folder.empty())
        return;
    // Colons in the timestamp become underscores so the text can be used in a file name, turning
    // "12:05" into "12_05".
    std::wstring name = KV_TimeStamp().GetValue(3);
    for (wchar_t& c : name)
        if (c == L':')
            c = L'_';
    KV_Log::SetPath(folder + name + L"_log.txt");
}

void KV_ProjectManager::TryDeleteOldLogFiles() const
{
    try
    {
        DeleteOldLogFiles();
    }
    catch (const std::exception&)
    {
    }
}

void KV_ProjectManager::TryInitializeLog() const
{
    try
    {
        InitializeLog();
    }
    catch (const std::exception&)
    {
    }
}

} // namespace Korvalith_internal
