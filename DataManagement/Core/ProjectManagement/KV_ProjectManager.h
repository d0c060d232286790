#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <rapidjson/document.h>

#include "KV_ActiveUserInfo.h"
#include "KV_ConnectMode.h"
#include "KV_FeatureId.h"
#include "KV_IAdminService.h"
#include "KV_IBcfConnection.h"
#include "KV_IProjectManager.h"
#include "KV_OperatingMode.h"
#include "KV_Operation.h"
#include "KV_TimeStampFormat.h"

namespace Korvalith_internal {

class KV_IBcfDataService;
class KV_IBcfService;
class KV_Feature;
class KV_FolderRemover;

// Where a step-by-step connection stands.
enum class KV_ConnectPhase : std::int16_t
{
    Idle = 0,
    SetupConnection = 1,
    WaitingForResponse = 2,
    ReadyForFinalization = 3,
    Connected = 4
};

// Where the add-on update check stands.
enum class KV_VersionCheckStatus : std::uint32_t
{
    NotStarted = 0,
    // Also after a check ended by a KV_Exception.
    Checking = 1,
    NoNewerVersion = 2,
    NewerVersionAvailable = 3
};
class KV_IProject;
class KV_Project;
class KV_SnapShot;

// The process-wide root object of the data library: the listed projects and the active
// project (a private copy of a listed one), the operating mode, the active user, the REST
// client, the server's features, the time-stamp display format and the local storage root.
class KV_ProjectManager : public KV_IProjectManager, public KV_TimeStampFormat
{
public:
    // The first call creates the process-wide instance; later calls ignore the arguments.
    static KV_ProjectManager* GetInstance(const std::wstring& productToken, const std::wstring& versionText,
                                          const std::wstring& clientTag);
    // The instance; before it exists KV_Exception code General.
    static KV_ProjectManager* GetInstance();
    // Deletes the process-wide instance, if there is one; the next GetInstance with
    // arguments makes a new one. Every pointer to the old one must be dropped before.
    static void DeleteInstance();
    // A separate manager, not the process-wide one.
    static KV_ProjectManager* CreateInstance(const std::wstring& productToken, const std::wstring& versionText,
                                             const std::wstring& clientTag);
    static KV_ProjectManager* CreateInstance();

    KV_ProjectManager(const std::wstring& productToken, const std::wstring& versionText,
                      const std::wstring& clientTag);
    KV_ProjectManager();
    ~KV_ProjectManager() override;

    KV_ProjectManager(const KV_ProjectManager&) = delete;
    KV_ProjectManager& operator=(const KV_ProjectManager&) = delete;

    // --- life
    void ClearData();
    void RemoveActiveProject();
    void Discard();

    // --- modes and projects
    unsigned CreateFileProject();
    unsigned CreateBcfImportExportProject();
    unsigned CreateCsvImportProject();
    unsigned CreateProject(KV_OperatingMode mode);
    bool IsOnlineMode() const;
    bool IsOfflineMode() const;
    bool IsBcfImportExportMode() const;
    bool IsCsvImportMode() const;
    unsigned GetNumberOfProjects() const;
    KV_Project* GetProjectByIndex(unsigned index) const;
    // The active project becomes a fresh copy of the listed project at the index; the
    // previous copy is deleted first, so every pointer into it must be dropped before.
    void SelectProjectByIndex(unsigned index);
    void SelectProjectByIndexAsync(unsigned index);
    KV_IProject* GetActiveProject() const override;

    // --- active user and settings
    void SetActiveUser(const std::wstring& identifier, const std::wstring& password) override;
    void SetActiveUser(const std::wstring& first, const std::wstring& second, const std::wstring& third,
                       const std::wstring& fourth, const std::wstring& fifth);
    std::wstring GetActiveUser() const;
    KV_ActiveUserInfo* GetActiveUserInfo() const override;
    // Time stamps bound to the manager ask it; it allows everything.
    void TryOperationAllowed(KV_Operation operation) const;
    void SetIssueSelectionFilter(bool assignedOnly, bool active, bool resolved, bool closed);
    const bool* GetIssueSelectionFilter() const;
    // Display mode 0 to 9 of KV_TimeStamp and the pattern of modes 6 and 7.
    // A mode of 10 or more throws KV_Exception code OutOfRange and stores nothing; the
    // pattern is stored with its white space normalised.
    void SetTimestampFormat(unsigned int mode, const std::wstring& pattern);
    unsigned int GetTimestampFormatMode() const override;
    std::wstring GetTimestampFormatString() const override;
    bool IsLocalStorageEnabled() const;
    std::wstring GetLocalStorageFolder() const;
    // The folder of the local storage root that holds the local projects' folders.
    static constexpr const char* LOCAL_PROJECTS_FOLDER = "local";
    // Where the records of saves under way are kept ('+' is in no server's folder name).
    static constexpr const char* SAVE_RECORDS_FOLDER = "saving+";
    // Deletes the folders of projects that are gone without making the caller
    // wait; what is left when the manager goes, the next manager deletes.
    KV_FolderRemover& GetFolderRemover() const;
    std::wstring GetAPIVersionString() const override;
    // The connected server's service version; "Not connected" when not online.
    std::wstring GetWSVersionString() const;
    // The connected server's database version; "Not specified" when not online or unknown.
    std::wstring GetDBVersionString() const;
    std::wstring GetFullClientToken() const;

    // --- viewpoint limits
    unsigned GetNumberOfComponentsInViewpointWarnLimit() const;
    unsigned GetNumberOfComponentsInViewpointUpperLimit() const;
    unsigned GetMaxNumberOfLinesInViewpoint() const;
    unsigned GetMaxNumberOfClippingPlanesInViewpoint() const;
    unsigned GetMaxNumberOfAnnotationsInViewpoint() const;
    unsigned GetMaxNumberOfDimensionsInViewpoint() const;

    // --- snapshot memory cache: the two most recently accessed snapshots keep their
    // pictures in memory; older ones are unloaded unless they are in use.
    using SnapShotUnloader = std::function<bool(KV_SnapShot*)>;
    // A snapshot reports itself after bringing its picture into memory (after releasing
    // its own lock). A template so that this header needs no snapshot definition.
    template <class SnapShot>
    void SnapShotAccessed(SnapShot* snapshot)
    {
        SnapShotAccessed(snapshot, [](KV_SnapShot* entry) { return static_cast<SnapShot*>(entry)->Unload(); });
    }
    // The cache itself; unload frees an entry's pictures and answers false when the
    // snapshot is in use (it must only try the snapshot's lock, never wait for it).
    void SnapShotAccessed(KV_SnapShot* snapshot, const SnapShotUnloader& unload);
    void SnapShotDestroyed(KV_SnapShot* snapshot);
    unsigned GetNumberofUnloadedSnapShots() const;

    // --- publishing of the active project's issues
    // Whether one issue of the active project is being published; false without one.
    bool IsPublishActive() const;
    // Blocks until no issue of the active project is being published.
    void WaitForPublishToFinish() const;

    // --- server-wide data
    // What the model asks of the server; null without a connection.
    KV_IBcfDataService* GetService() const;
    bool IsUniformLoginEnabled() override;
    void MergeFeatures(const rapidjson::Value& value);
    void MergeFeature(const rapidjson::Value& value);
    bool HasFeature(KV_FeatureId id) const;
    KV_Feature* GetFeatureById(KV_FeatureId id) const;
    void ClearFeatures();
    // Switches on the visibility and approval-list features.
    void AddFeatures();
    // Builds one project per object of the server's project list (zero-terminated UTF-8).
    void MergeProjects(char* text, bool unused);
    bool FindProjectInternal(const std::wstring& projectId, unsigned& index) const;

    // --- connecting (KV_ProjectManager_Connection.cpp)
    // Makes the REST client of a set-up; the server layer registers it. Without
    // one every set-up fails as a connection that cannot be made (code ConnectionProblem).
    using ServiceFactory = std::function<KV_IBcfService*(KV_ProjectManager* manager, const std::wstring& fullClientToken)>;
    static void SetServiceFactory(ServiceFactory factory);
    // The whole connection in one call, ending with the project list; throws
    // KV_Exception on every failure. The refresh token serves only the
    // server it came from.
    void Connect(const std::wstring& server, const std::wstring& refreshToken, bool cookiesBypass);
    void Connect(const std::wstring& server, bool cookiesBypass);
    // The login flow (AuthorizationCode the browser login); phase Idle or Connected to SetupConnection.
    KV_LoginFlow ConnectSetupConnection(const std::wstring& server, bool cookiesBypass);
    bool ConnectStartAuthentication();
    bool ConnectIsInteractionPhaseDone();
    bool ConnectFinalize();
    void ConnectCancel();
    KV_ConnectPhase GetConnectPhase() const;
    void SetConnectData(const std::wstring& sessionId, KV_ConnectMode mode);
    void SetConnectData(const std::wstring& sessionId, KV_ConnectMode mode, int unused1, int unused2);
    std::wstring ConnectGetSessionId() const;
    bool IsAuthenticated() const;
    // Online: the server-wide data and the project list again.
    void Reload();
    void LoadDataModelData();

    // --- server-wide data
    void MergeSpaceData(char* text, bool unused);
    void MergeUrls(const rapidjson::Value& value);
    void MergeMessages(const rapidjson::Value& value);
    unsigned GetNumberOfKorvalithUrls() const;
    std::wstring GetKorvalithUrlByIndex(unsigned index) const;
    unsigned GetNumberOfMessages() const;
    std::wstring GetMessageByIndex(unsigned index) const;

    // --- proxy, tests and the REST client's accessors
    void SetProxy(const std::wstring& host, unsigned port, const std::wstring& user, const std::wstring& password,
                  bool forced);
    void SetProxy(const std::wstring& host, unsigned port, const std::wstring& user, const std::wstring& password);
    void ForceProxy(const std::wstring& host, unsigned port, const std::wstring& user, const std::wstring& password);
    void ClearProxy();
    std::wstring FindProxy(const std::wstring& server) const;
    // The server test through a client of its own; TestFailed when the test itself fails.
    KV_TestConnectResult TestConnection(const std::wstring& server);
    KV_TestConnectResult TestConnection(KV_IBcfConnection* client, const std::wstring& server);
    void ToggleUniformLogin();
    void ClearConnectionLog();
    std::wstring GetConnectionLog() const;
    std::wstring GetRefreshToken() const;
    KV_ConnectMode GetConnectedMode() const;
    uint32_t GetCallCount(uint16_t method) const;
    void ResetCallCount(uint16_t method);

    // --- start-up
    void ConstructFullToken(const std::wstring& productToken);
    void Initialize();
    void InitializeLocalStorage();
    void DeleteOldLogFiles() const;
    void InitializeLog() const;
    void TryDeleteOldLogFiles() const;
    void TryInitializeLog() const;

    // --- add-on update check
    // Runs one check on a thread of its own and returns when it has ended.
    void StartGetAvailableAddOnVersion();
    KV_VersionCheckStatus GetVersionCheckStatus() const;
    void SetVersionCheckStatus(KV_VersionCheckStatus status);
    std::wstring GetAddOnDownloadUrl() const;
    void SetAddOnDownloadUrl(const std::wstring& location);
    // No check fills it: stays empty.
    std::wstring GetAvailableAddOnVersion() const;
    std::wstring GetVersionText() const;
    // The admin service client of the checks; without one no call is made.
    void SetAdminServiceFactory(KV_AdminServiceFactory factory);
    std::unique_ptr<KV_IAdminService> CreateAdminService(const std::wstring& token) const;

protected:
    void SelectProjectByIndexInternal(unsigned index, bool async);

    static KV_ProjectManager* m_pInstance;

    KV_Project* m_activeProject = nullptr;
    std::vector<KV_Project*> m_projects;
    std::vector<std::wstring> m_serverUrlTemplates;
    std::vector<std::wstring> m_serverMessages;
    bool m_localStorageEnabled = true;
    std::uint32_t m_unloadedSnapShotCount = 0;
    KV_ActiveUserInfo* m_activeUserInfo = nullptr;
    KV_OperatingMode m_operatingMode = KV_OperatingMode::NotSet;
    std::uint32_t m_timestampFormatMode = 2;
    std::wstring m_timestampFormatPattern;
    std::wstring m_localStorageFolder;
    std::vector<KV_SnapShot*> m_loadedSnapShots; // not owned, oldest first
    std::wstring m_fullClientToken;
    std::wstring m_clientTag;
    KV_IBcfService* m_restClient = nullptr;
    std::wstring m_versionText;
    bool* m_issueSelectionFilter = nullptr;
    std::map<KV_FeatureId, KV_Feature*> m_features;
    bool m_uniformLoginEnabled = false;
    // Guards the loaded snapshots and the unloaded count: snapshots are read on the
    // user-interface thread and by thumbnail tasks on a project's worker thread.
    std::unique_ptr<std::mutex> m_snapShotLock;
    // The add-on update check's outcome; written by the checking thread while the
    // caller waits for it.
    KV_VersionCheckStatus m_versionCheckStatus = KV_VersionCheckStatus::NotStarted;
    std::wstring m_addOnDownloadUrl;
    std::wstring m_availableAddOnVersion;
    KV_AdminServiceFactory m_adminServiceFactory;
    // Connection state.
    KV_ConnectMode m_connectModeRequest = KV_ConnectMode::Automatic;
    KV_ConnectPhase m_connectPhase = KV_ConnectPhase::Idle;
    KV_LoginFlow m_loginFlow = KV_LoginFlow::Failed;
    // The stored refresh token and the normalised server it belongs to.
    std::wstring m_refreshToken;
    std::wstring m_refreshTokenServer;
    std::wstring m_connectServer;
    std::wstring m_sessionId;
    std::wstring m_proxyHost;
    unsigned m_proxyPort = 0;
    std::wstring m_proxyUser;
    std::wstring m_proxyPassword;
    bool m_proxyForced = false;
    std::wstring m_connectionLog;
    // Made before the local storage root, stopped when the manager goes.
    std::unique_ptr<KV_FolderRemover> m_folderRemover;
};

} // namespace Korvalith_internal
