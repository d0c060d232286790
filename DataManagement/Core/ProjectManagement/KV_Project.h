#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include <rapidjson/document.h>

#include "AddOnIssueSelectionFilter.h"
#include "JsonHelper.h"
#include "KV_ControllableData.h"
#include "KV_EnumerationIndex.h"
#include "KV_FieldId.h"
#include "KV_FeatureId.h"
#include "KV_FolderLock.h"
#include "KV_IProject.h"
#include "KV_MessageCode.h"
#include "KV_OperatingMode.h"
#include "KV_Operation.h"
#include "KV_ServerOperationStatus.h"
#include "KV_TimeStamp.h"
#include "KV_Value.h"

namespace Korvalith_internal {


class KV_Area;
class KV_Avatar;
class KV_Enumeration;
class KV_Field;
class KV_Issue;
class KV_Message;
class KV_Milestone;
class KV_ProjectManager;
class KV_SpecificationSet;
class KV_TaskManager;
class KV_User;
// The BCF exchange defines the versions; the project only names them.
enum KV_BcfVersion : int;

// The four counters of the project's publish or refresh run, as GetProgress gives them.
struct KV_ProjectProgress
{
    unsigned phase = 0;
    unsigned step = 0;
    unsigned total = 0;
    unsigned errors = 0;
};

inline bool operator==(const KV_ProjectProgress& a, const KV_ProjectProgress& b)
{
    return a.phase == b.phase && a.step == b.step && a.total == b.total && a.errors == b.errors;
}

inline bool operator!=(const KV_ProjectProgress& a, const KV_ProjectProgress& b) { return !(a == b); }

// One issue project: a BCF file project, an import/export project or a project of a BCF server.
// Listed projects are templates; the active project is a deep copy that loads issues,
// owns a local storage folder and runs background tasks.
class KV_Project : public KV_ControllableData, public KV_IProject
{
public:
    using EnumList = std::vector<KV_Enumeration*>;
    using FieldMap = std::map<KV_FieldId, KV_Field*>;

    // Exists only to fail: a project needs a manager and a mode.
    KV_Project();
    // A file, import or export project.
    KV_Project(KV_ProjectManager* manager, KV_OperatingMode mode, const std::wstring& clientId);
    // A project of the server's project list (one UTF-8 JSON object).
    KV_Project(KV_ProjectManager* manager, const rapidjson::Value& project, const std::wstring& clientId);
    // Deep copy: the copy shares no user, entry or field with the source.
    KV_Project(const KV_Project& source);
    // Refreshes a listed project from a newly built one; refused when this project holds issues.
    KV_Project& operator=(const KV_Project& source);
    ~KV_Project() override;

    // --- construction helpers
    void Initialize();
    void CopyInternalData(const KV_Project& source, bool fromCopy);
    void CopyMilestones(const EnumList& source);
    void CopyAreas(const EnumList& source);
    void CopyEnums(const EnumList& source, EnumList& target);
    void CopyFields(const FieldMap& source);
    void ClearData();
    static void InitializeFilter(AddOnIssueSelectionFilter& filter);

    // --- state and local storage
    void SetActive();
    bool IsActive() const;
    bool IsLocalProject() const;
    void InitializeLocalStorage();
    void ClearLocalStorage();
    bool IsLocalStorageEnabled() const;
    std::wstring GetLocalStoragePath() const;
    KV_TaskManager* GetTaskManager() const;

    // --- identity and basic data
    const std::wstring& GetTitle() const;
    const std::wstring& GetDescription() const;
    const std::wstring& GetId() const;
    const std::wstring& GetGuid() const override;
    const std::wstring& GetClientId() const;
    void SetId(const std::wstring& id);
    std::wstring GetStartDate() const;
    std::wstring GetEndDate() const;
    std::wstring GetExtendedData() const;
    void SetExtendedData(const std::wstring& text);
    std::wstring GetExtensionSchema() const;
    void SetExtensionSchema(const std::wstring& schema);
    KV_OperatingMode GetOperatingMode() const override;
    uint64_t GetMaxImageHeight() const;
    uint64_t GetMaxImageWidth() const;
    uint64_t GetMaxThumbnailHeight() const;
    uint64_t GetMaxThumbnailWidth() const;
    bool HasError() const;

    // --- change tracking
    bool HasChanges() const override;
    void NotifyChildNodeChanged() override;
    // A server merge never marks the project updated.
    void NotifyChildNodeUpdated() override;
    void ResetChangedFlag() override;
    void ResetUpdatedFlag() override;

    // --- rights (defined with the users and rights)
    bool IsOperationAllowed(KV_Operation operation, const KV_User* user) const override;
    void TryOperationAllowed(KV_Operation operation) const override;

    // --- issues (the issue collection)
    unsigned GetNumberOfIssues() const override;
    KV_Issue* GetIssueByIndex(unsigned index) const override;

    // --- author and avatars (defined with the users and rights)
    KV_User* GetAuthor() const override;
    KV_Avatar GetUserAvatar(const std::wstring& user) const override;

    // --- server data
    void MergeBasicData(char* text, bool unused);
    void MergeBasicData(const rapidjson::Value& value, bool unused);
    bool FeatureIsActive(KV_FeatureId id) const;

    // --- reload, refresh and the topic merge (KV_Project_Refresh.cpp)
    // Only the active project of an online manager (codes NotActiveProject, OperationDenied). The
    // asynchronous forms queue one task on the project's worker and are
    // ignored while one is pending; the synchronous forms wait for it first.
    void Refresh();
    void RefreshAsync();
    void Reload();
    void ReloadAsync();
    void RefreshInternal(bool asynchronous);
    void ReloadInternal(bool asynchronous);
    bool IsRefreshActive() const;
    bool IsReloadActive() const;
    void WaitForRefreshToFinish() const;
    void WaitForReloadToFinish() const;
    // One refresh on the calling thread: first-time categories in full, then
    // the wanted ones modified since the last synchronisation.
    void ExecuteRefresh();
    // The asynchronous refresh ended or was discarded: clears the busy flag
    // and wakes every waiter.
    void FinishAsyncRefresh();
    // The server's topic array (UTF-8): known topics merge into issues without
    // local changes, new ones become issues. Never throws.
    void MergeIssues(char* text, bool unused);
    // What one worker of a topic merge hands back.
    struct MergeShare
    {
        std::vector<KV_Issue*> added; // new issues, in list order
        // Topics naming held issues, left for MergeHeld: (issue position, topic index), in list order.
        std::vector<std::pair<unsigned, uint32_t>> held;
        unsigned failures = 0; // topics that could not be merged
    };
    // Enters the topics' value texts into the project's lists in list order,
    // for the topics a merge on one thread enters them for: the workers then
    // only find entries, and every index is that merge's.
    void EnterTopicValues(const char* text, const std::vector<size_t>& topics, bool projectEmpty);
    // Merges the topics from begin up to end. With namings (one count per
    // held issue), a topic naming a held issue is counted there and left in
    // the share's held list.
    void IssueWorker(uint32_t begin, uint32_t end, const char* text, const std::vector<size_t>& topics,
                     MergeShare& share, bool projectEmpty, std::atomic<uint32_t>* namings);
    // Merges the share's held topics whose issue several topics name (named),
    // or only the one; failures are counted in the share.
    void MergeHeld(const char* text, const std::vector<size_t>& topics, MergeShare& share,
                   const std::atomic<uint32_t>* namings, bool named);
    // Workers of the extended API's topic merge; 0 means one per thread of the work pool.
    void SetMergeWorkerCount(unsigned count);
    unsigned GetMergeWorkerCount() const;
    // Taken only while the project has no synchronisation time.
    void SetSyncTimestamp(int64_t microseconds);
    uint64_t GetSyncTimestamp() const;
    const AddOnIssueSelectionFilter& GetRetrievedCategories() const;

    // --- extensions merge
    void MergeExtensions(char* text, bool unused);
    void MergeEnumCollection(const rapidjson::Value& json, EnumList& list, const char* key, bool determineDefault,
                             unsigned& defaultIndex, const std::wstring& undefinedLabel);
    void DetermineDefaultForEnumCollection(EnumList& list, unsigned& defaultIndex, const std::wstring& lowerUndefined);
    void MergeKVEnumCollection(const rapidjson::Value& json, EnumList& list, const char* key, bool determineDefault,
                               unsigned& defaultIndex);
    void AddOrMergeEnumJson(EnumList& list, const rapidjson::Value& element);
    void MergeMilestones(const rapidjson::Value& json, const char* key);
    void MergeAreas(const rapidjson::Value& json, const char* key);
    void AddOrMergeMilestoneOnLabel(KV_Milestone* milestone);
    void AddOrMergeAreaOnLabel(KV_Area* area);
    void AddOrMergeMilestone(KV_Milestone* milestone);
    void AddOrMergeArea(KV_Area* area);
    void MergeFields(const rapidjson::Value& json);
    void MergeField(const rapidjson::Value& field);
    bool FindEnumByLabel(const EnumList& list, const std::wstring& label, unsigned& index) const;
    bool FindEnum(const EnumList& list, unsigned value, unsigned& index) const;
    bool FindEnum(const EnumList& list, const std::wstring& stringValue, unsigned& index) const;

    // --- value lists
    // Every by-index getter throws KV_Exception code OutOfRange for an index at or beyond the count.
    unsigned GetNumberOfIssueStatuses() const;
    std::wstring GetIssueStatusLabelByIndex(unsigned index) const;
    unsigned GetIssueStatusValueByIndex(unsigned index) const;
    bool GetIssueStatusActiveByIndex(unsigned index) const;

    unsigned GetNumberOfIssuePriorities() const;
    KV_Enumeration* GetIssuePriorityByIndex(unsigned index) const;
    std::wstring GetIssuePriorityLabelByIndex(unsigned index) const;
    unsigned GetIssuePriorityValueByIndex(unsigned index) const;
    bool GetIssuePriorityActiveByIndex(unsigned index) const;

    unsigned GetNumberOfIssueLabels() const;
    KV_Enumeration* GetIssueLabelByIndex(unsigned index) const;
    std::wstring GetIssueLabelLabelByIndex(unsigned index) const;
    unsigned GetIssueLabelValueByIndex(unsigned index) const;
    bool GetIssueLabelActiveByIndex(unsigned index) const;

    unsigned GetNumberOfIssueTypes() const;
    KV_Enumeration* GetIssueTypeByIndex(unsigned index) const;
    std::wstring GetIssueTypeLabelByIndex(unsigned index) const;
    unsigned GetIssueTypeValueByIndex(unsigned index) const;
    bool GetIssueTypeActiveByIndex(unsigned index) const;

    unsigned GetNumberOfIssueVisibilities() const;
    KV_Enumeration* GetIssueVisibilityByIndex(unsigned index) const;
    std::wstring GetIssueVisibilityLabelByIndex(unsigned index) const;
    unsigned GetIssueVisibilityValueByIndex(unsigned index) const;
    std::wstring GetIssueVisibilityStringValueByIndex(unsigned index) const;
    bool GetIssueVisibilityActiveByIndex(unsigned index) const;

    unsigned GetNumberOfProjectionTypes() const;
    std::wstring GetProjectionTypeLabelByIndex(unsigned index) const;
    unsigned GetProjectionTypeValueByIndex(unsigned index) const;

    unsigned GetNumberOfFavoritesSets() const;
    KV_Enumeration* GetFavoritesSetByIndex(unsigned index) const;
    std::wstring GetFavoritesSetLabelByIndex(unsigned index) const;
    unsigned GetFavoritesSetValueByIndex(unsigned index) const;
    bool GetFavoritesSetActiveByIndex(unsigned index) const;

    unsigned GetNumberOfAreas() const;
    KV_Area* GetAreaByIndex(unsigned index) const;
    std::wstring GetAreaLabelByIndex(unsigned index) const;
    unsigned GetAreaValueByIndex(unsigned index) const;
    std::wstring GetAreaStringValueByIndex(unsigned index) const;
    bool GetAreaActiveByIndex(unsigned index) const;
    // Code NotSet when the area has no responsible user.
    KV_User* GetAreaResponsibleUserByIndex(unsigned index) const;
    unsigned GetAreaResponsibleUserIndexByIndex(unsigned index) const;
    bool HasAreaResponsibleUserByIndex(unsigned index) const;

    unsigned GetNumberOfMilestones() const;
    KV_Milestone* GetMilestoneByIndex(unsigned index) const;
    std::wstring GetMilestoneLabelByIndex(unsigned index) const;
    unsigned GetMilestoneValueByIndex(unsigned index) const;
    std::wstring GetMilestoneStringValueByIndex(unsigned index) const;
    bool GetMilestoneActiveByIndex(unsigned index) const;
    std::wstring GetMilestoneDeadlineByIndex(unsigned index) const;
    uint64_t GetEpochMilestoneDeadlineByIndex(unsigned index) const;

    unsigned GetDefaultIssueStatusIndex() const;
    unsigned GetDefaultIssueTypeIndex() const;
    unsigned GetDefaultIssuePriorityIndex() const;
    unsigned GetDefaultIssueVisibilityIndex() const;
    unsigned GetDefaultProjectionTypeIndex() const;

    // Index lookups: labels without regard to case (code NotFound "Label not found"),
    // numbers exactly (code NotFound "Value not found"; areas and milestones code General).
    unsigned GetIssueStatusIndex(const std::wstring& label) const;
    unsigned GetIssuePriorityIndex(const std::wstring& label) const;
    unsigned GetIssueTypeIndex(const std::wstring& label) const;
    unsigned GetIssueVisibilityIndex(const std::wstring& label) const;
    unsigned GetProjectionTypeIndex(const std::wstring& label) const;
    unsigned GetIssueLabelIndex(const std::wstring& label) const;
    unsigned GetFavoritesSetIndex(const std::wstring& label) const;
    unsigned GetIssueStatusIndex(unsigned value) const;
    unsigned GetIssuePriorityIndex(unsigned value) const;
    unsigned GetIssueTypeIndex(unsigned value) const;
    unsigned GetIssueVisibilityIndex(unsigned value) const;
    unsigned GetProjectionTypeIndex(unsigned value) const;
    unsigned GetIssueLabelIndex(unsigned value) const;
    unsigned GetFavoritesSetIndex(unsigned value) const;
    unsigned GetAreaIndex(unsigned value) const;
    unsigned GetMilestoneIndex(unsigned value) const;
    // By string value, with case.
    unsigned GetMilestoneIndex(const std::wstring& stringValue) const;

    // Additions return the index of the entry found or added; they trim the text first.
    unsigned AddIssueStatus(unsigned value, const std::wstring& label, bool active);
    unsigned AddIssueType(unsigned value, const std::wstring& label, bool active);
    unsigned AddIssueLabel(unsigned value, const std::wstring& label, bool active);
    unsigned AddIssuePriority(unsigned value, const std::wstring& label, bool active);
    unsigned AddIssueVisibility(unsigned value, const std::wstring& label, bool active);
    unsigned AddIssueStatus(const std::wstring& text);
    unsigned AddIssueType(const std::wstring& text);
    unsigned AddIssueLabel(const std::wstring& text);
    unsigned AddIssuePriority(const std::wstring& text);
    unsigned AddIssueVisibility(const std::wstring& text);
    unsigned AddProjectionType(unsigned value, const std::wstring& label, bool active);
    unsigned AddFavoritesSet(unsigned value, const std::wstring& label, bool active);
    // Code ValueExists when a new label comes with a value another entry has.
    unsigned AddMilestone(unsigned value, const std::wstring& label, bool active);
    unsigned AddMilestone(unsigned value, const std::wstring& label);
    unsigned AddArea(unsigned value, const std::wstring& label, bool active);
    unsigned AddMilestone(const std::wstring& text);
    unsigned AddArea(const std::wstring& text);
    // Label match, else value match, else a new entry.
    unsigned RetrieveEnumIndexByLabel(EnumList& list, const std::wstring& label, unsigned value, bool active);
    // String-value match, else a new inactive entry.
    unsigned RetrieveEnumIndexByValue(EnumList& list, const std::wstring& text);

    // Removal renumbers nothing but the entries after it; the area and
    // milestone forms also move the issues' indices down.
    void RemoveEnumByIndex(EnumList& list, unsigned index);
    void RemoveAreaByIndex(unsigned index);
    void RemoveMilestoneByIndex(unsigned index);
    void RelinkArea(unsigned index);
    void RelinkMilestone(unsigned index);
    bool IsAreaInUse(unsigned index) const;
    bool IsMilestoneInUse(unsigned index) const;
    // Keeps only the statuses with values 0, 1 and 2.
    void CleanupEnums();
    void ClearEnumerationCollection(EnumList& list);
    void ClearEnumerationCollections();

    bool HasField(KV_FieldId id) const;
    // Both mark the custom fields as retrieved by the client for ids 11 to 14;
    // an unknown id throws code OutOfRange.
    const KV_Field* GetFieldById(KV_FieldId id);
    KV_Field* GetModifiableFieldById(KV_FieldId id);
    const KV_Field* GetFieldByIdInternal(KV_FieldId id) const;
    KV_Field* GetModifiableFieldByIdInternal(KV_FieldId id) const;
    void ClearFields();
    bool AreCustomFieldsRetrievedByClient() const;
    bool IsUnassignedIssueAllowed() const;

    // --- users and rights
    // GetAuthor, GetUserAvatar, IsOperationAllowed and TryOperationAllowed are declared
    // above with the other virtual overrides; they are defined in KV_Project_Users.cpp.
    unsigned GetNumberOfUsers() const;
    // Code OutOfRange for an index at or beyond the count.
    KV_User* GetUserByIndex(unsigned index) const;
    bool FindUserByGuidInternal(const std::wstring& guid, unsigned& index) const;
    // Code NotFound when no user has the GUID.
    KV_User* GetUserByGuid(const std::wstring& guid) const;
    // The first such user that is not deleted, else the last deleted one; code NotTeamMember when none.
    unsigned GetUserIndexByInternalGuid(const std::wstring& guid) const;
    unsigned GetUserIndexByGuid(const std::wstring& guid) const;
    // The lookups below give null when nobody matches.
    KV_User* GetUserByEmail(const std::wstring& email) const;
    KV_User* GetUserByUserName(const std::wstring& name) const;
    KV_User* GetUserByLastName(const std::wstring& name) const;
    KV_User* GetUserByDbId(int64_t id) const;
    // E-mail, name, last name or "first last", in lower case.
    KV_User* GetUserCombined(const std::wstring& text) const;
    KV_User* CheckAndCreateUser(const std::wstring& text, bool byLastName);
    unsigned CreateUser(const std::wstring& guid);
    void AddUser(const std::wstring& guid, const std::wstring& lastName, const std::wstring& firstName,
                 const std::wstring& email, const std::wstring& initials);
    KV_User* CheckAndAddUser(KV_User* user);
    // Replaces the users by copies that belong to this project.
    void CopyUsers(const EnumList& source);
    void ClearUsers();

    unsigned GetAuthorIndex() const;
    KV_User* SetAuthor(const std::wstring& email);
    bool HasResponsibleUser() const;
    KV_User* GetResponsibleUser() const;
    unsigned GetResponsibleUserIndex() const;

    void SetActiveUser(const std::wstring& email);
    void SetActiveUser(const std::wstring& unused1, const std::wstring& unused2, const std::wstring& email,
                       const std::wstring& unused4);

    // Team lists of the server; users that leave them stay, inactive.
    void MergeTeamMembers(const rapidjson::Value& document, const std::string& key, int64_t groupOffset);
    void AddOrMergeTeamMemberExtended(const rapidjson::Value& member, int64_t groupOffset);
    void MergeUsers(const rapidjson::Value& document, const std::string& key);
    void AddOrMergeTeamMemberBasic(const rapidjson::Value& element);

    bool IsReadOnly() const;
    void AddAllProjectAuthorizations();
    void AddDefaultBcfApiProjectAuthorizations(KV_TeamMemberRole role);
    void AddBcfApiProjectAuthorizations(const std::wstring& action, KV_TeamMemberRole role);
    void AdjustBcfApiProjectAuthorizationsForAuthor(KV_TeamMemberRole role);
    void MergeProjectAuthorizations(const rapidjson::Value& value, bool fromExtensions);
    void MergeIssueAuthorizations(const rapidjson::Value& document);
    void MergeCommentAuthorizations(const rapidjson::Value& document);
    // The project's own allowed operations, and those issues and comments
    // without rights of their own take over.
    const KV_OperationSet& GetProjectAuthorizations() const;
    const KV_OperationSet& GetIssueAuthorizations() const;
    const KV_OperationSet& GetCommentAuthorizations() const;

    // The title, or empty when the BCF reader made it up.
    std::wstring GetUserSpecifiedTitle() const;

    // --- issue collection
    // Issues are addressed by their position in the list (insertion order; a removal closes
    // the gap). Beside the list two sorted lists of positions are kept: by GUID and by client
    // issue id, both compared over the first 36 characters.

    // Takes ownership; an issue whose GUID the project already holds is deleted instead.
    void AddIssue(KV_Issue* issue);
    // AddIssue for each issue in order (the list is emptied), with the indices
    // merged once instead of per issue. On an exception every issue not yet
    // entered is deleted and nothing is entered.
    void AddIssues(std::vector<KV_Issue*>& issues);
    // Each needs the create right (500) and the active project; offline and BCF import/export
    // issues get the next issue number.
    KV_Issue* CreateIssue();
    KV_Issue* CreateIssue(const std::wstring& guid);
    KV_Issue* CreateImportIssue();
    KV_Issue* CreateExportIssue(const std::wstring& guid);
    // For the archive reader: appended only, neither indexed nor numbered.
    KV_Issue* CreateFileIssue(const std::wstring& guid);
    bool CanRemoveIssueByIndex(unsigned index) const;
    void RemoveIssueByIndex(unsigned index);
    // The removal without checks.
    void RemoveIssue(unsigned index);
    // Deletes the issues of the given list (not of the project) and empties it.
    void ClearIssues(std::vector<KV_Issue*>& issues);

    bool HasIssue(const std::wstring& guid) const;
    // Exactly as passed, no lower-casing; code NotFound when missing.
    KV_Issue* GetIssueByGuid(const std::wstring& guid) const;
    // Asks the server for an issue the project does not hold yet; code NotFound when still missing.
    KV_Issue* FetchIssueByGuid(const std::wstring& guid);
    unsigned GetIssueIndexByGuid(const std::wstring& guid) const;
    bool FindIssueInternal(const std::wstring& guid, unsigned& position) const;
    bool FindIssueIndex(const wchar_t* guid, unsigned& position) const;
    // Lower bound in the GUID index: the match, or where the GUID would be inserted.
    bool FindIssueOrderIndexInternal(const wchar_t* guid, unsigned& orderPosition) const;

    bool AddIssueIndex(unsigned position);
    // Moves an entry of the GUID index to its place after its issue's GUID changed;
    // code GuidAlreadyPresent when another issue already has the new GUID (the entry is kept).
    void ResortIssue(unsigned orderPosition);
    bool AddIssueIndexForClientIssueIds(unsigned position);
    // Takes the issue at that position out of the index by client issue id.
    void RemoveIssueIndexForClientIssueIds(unsigned position);
    void UpdateOrderedIndices(std::vector<uint32_t>& positions, unsigned removedPosition) const;
    void ReworkIndices(unsigned& count, unsigned* positions, unsigned removedPosition) const;

    void FetchIssuesForClientIssueIds(const std::vector<std::wstring>& ids);
    // 1 found (position set), 2 among the ids the user cannot see, 0 unknown.
    int FindIssueByClientIssueId(const std::wstring& id, unsigned long& position) const;
    bool FindIssueIndexForClientIssueId(const wchar_t* id, unsigned& position) const;
    bool FindIssueIndexForClientIssueIdInternal(const wchar_t* id, unsigned& orderPosition) const;
    bool FindIndexForInvisibleClientIssueIdInternal(const wchar_t* id, unsigned& orderPosition) const;

    int64_t GetMaxIssueIndex() const;
    void SetMaxIssueIndex();
    void CheckAndSetMaxIndex(int64_t number);
    // Called whenever an issue of this project takes a number, also from the server.
    void NoteIssueNumber(int64_t number);
    bool IsIssueIndexUsed(int64_t number) const;

    bool FindCommentInternal(const std::wstring& guid, unsigned& issuePosition, unsigned& commentPosition) const;
    bool FindViewPointInternal(const std::wstring& guid, unsigned& issuePosition,
                               unsigned& viewPointPosition) const;
    // How many of the project's issues (listed or not) hold a comment of each
    // GUID, kept by the issues: a GUID no issue holds needs no search.
    void RetainCommentGuid(const std::wstring& guid);
    void ReleaseCommentGuid(const std::wstring& guid);
    bool IsCommentGuidRetained(const std::wstring& guid) const;

    // True when no issue reported an error.
    bool Publish();
    bool Publish(bool all);
    bool PublishProject(bool projectOnly);
    void FinalizePublish(KV_ServerOperationStatus status, const std::wstring& text, int64_t modifiedOn);
    // Phase (1 publishing, 2 published, 3 refreshing, 4 refreshed), step, total, errors.
    void SetProgress(unsigned phase, unsigned step, unsigned total, unsigned errors);
    void GetProgress(unsigned& phase, unsigned& step, unsigned& total, unsigned& errors) const;
    // The same four counters as one record.
    KV_ProjectProgress GetProgress() const;

    // The IDS specification sets the connection gives for the active project;
    // none without a connection.
    std::vector<KV_SpecificationSet> GetSpecificationSets() const;

    void AddError(KV_MessageCode code, const std::wstring& text);
    void AddMessage(const std::wstring& text);
    void ClearErrors() const;
    unsigned GetNumberOfMessages() const;
    KV_Message* GetMessageByIndex(unsigned index) const;
    bool HasActiveError() const;
    // Position of the last active message; 4294967295 when none.
    unsigned GetActiveErrorIndex() const;
    KV_Message* GetActiveError() const;

    void ExecutePreParseImportLogic();
    void ExecutePostParseImportLogic();
    void ExecutePostParseCommonLogic();

    // --- BCF archive
    // Reads a BCF archive into this active offline project: unpacks it into the local
    // storage folder (emptied first) and reads the root files and one topic per GUID-named
    // folder. A topic that cannot be read stays with an active error. Throws KV_Exception.
    void Load(const std::wstring& path);
    // Writes the project as a BCF archive of that version; a path without extension gets
    // ".bcf" (2.1) or ".bcfzip". An existing archive is replaced only by a complete one.
    void Save(const std::wstring& path, KV_BcfVersion version);
    // The absolute path Save writes for that path and version ("dir/", ".", "..": as they are, refused).
    static std::wstring ArchivePath(const std::wstring& path, KV_BcfVersion version);
    // Reads the issue's topic folder (its local storage folder) into it.
    void LoadIssueFromFile(KV_Issue* issue) const;
    // Reads one unpacked topic folder into a new issue of the project.
    KV_Issue* ImportIssueFromFile(const std::wstring& folder);
    // Inserts before the first issue modified at or after it; nothing else.
    void Insert(const KV_Issue* issue);
    void LoadCSV(const std::wstring& path);
    bool WriteBCFRootFiles(const std::wstring& folder, KV_BcfVersion version) const;
    static bool Unzip(const std::wstring& zipFile, const std::wstring& folder);
    static bool Zip(const std::wstring& zipFile, const std::wstring& folder);
    // Removes the folder with everything in it.
    void Cleanup(std::wstring folder);
    // Code NotAllowedInMode online; the title then counts as set by the user.
    void SetTitle(const std::wstring& title);
    // The read report of the last Load and the current topic message.
    std::wstring GetParseReport() const;
    std::wstring GetParseMessage() const;

protected:
    // Sends one issue during Publish. The issue's messages carry the outcome.
    virtual void PublishIssue(KV_Issue* issue);
    // Fetches and merges the value lists around a publish; a failure is ignored.
    void FetchExtensionsForPublish();

private:
    // Whether new issues are numbered in the project manager's mode.
    bool NumbersNewIssues(bool importIssue) const;
    // Enters a new issue and numbers it; on failure the issue is gone again.
    KV_Issue* EnterAndNumber(KV_Issue* issue, bool number);
    // The largest number a numbered issue of the list has, 0 for none.
    int64_t LargestIssueNumber() const;

public:
    // Guards additions to the value lists and users from several merge workers.
    mutable std::recursive_mutex dataMutex;

private:
    // Frees whatever the project owns; also used when a constructor fails half-way.
    void ReleaseOwnedData();
    // The list's look-up index (the caller holds the data lock).
    KV_EnumerationIndex& IndexOf(const EnumList& list) const;
    // One value of the list's entry at index, under the data lock; code OutOfRange past the end.
    template <class Result>
    Result ReadEntry(const EnumList& list, unsigned index, Result (KV_Enumeration::*get)() const) const;

protected:
    // Members in the order of the project's data model.
    std::vector<KV_Issue*> m_issues;
    std::unordered_map<std::wstring, unsigned> m_commentGuidHolders; // GUID -> issues holding it
    // Look-up indices of the value lists and the user list, by list; see KV_EnumerationIndex.
    mutable std::unordered_map<const EnumList*, KV_EnumerationIndex> m_listIndices;
    EnumList m_users;                       // each a KV_User
    KV_User* m_author = nullptr;            // one of m_users
    KV_User* m_responsibleUser = nullptr;   // one of m_users
    bool m_active = false;
    bool m_localProject = false;
    bool m_generatedTitle = false;
    KV_OperatingMode m_operatingMode = KV_OperatingMode::NotSet;
    EnumList m_issueLabels;
    EnumList m_issuePriorities;
    unsigned m_defaultPriorityIndex = 2;
    EnumList m_issueStatuses;
    unsigned m_defaultStatusIndex = 0;
    EnumList m_issueTypes;
    unsigned m_defaultTypeIndex = 0;
    EnumList m_issueVisibilities;
    unsigned m_defaultVisibilityIndex = 0;
    EnumList m_projectionTypes;
    unsigned m_defaultProjectionTypeIndex = 0;
    EnumList m_areas;                       // each a KV_Area
    EnumList m_milestones;                  // each a KV_Milestone
    EnumList m_favoritesSets;
    KV_OperationSet m_issueAuthorizations;
    KV_OperationSet m_commentAuthorizations;
    std::wstring m_title;
    std::wstring m_description;
    KV_TimeStamp m_startDate;
    KV_TimeStamp m_endDate;
    std::wstring m_id;
    std::wstring m_extensionSchema;
    KV_Value<std::wstring> m_extendedData;
    std::vector<std::wstring> m_invisibleClientIssueIds;
    FieldMap m_fields;
    int32_t m_teamMemberMergeValue = 100;
    uint64_t m_maxImageHeight = 1500;
    uint64_t m_maxImageWidth = 1500;
    uint64_t m_maxThumbnailHeight = 300;
    uint64_t m_maxThumbnailWidth = 300;
    uint32_t m_progressPhase = 0;
    uint32_t m_progressStep = 0;
    uint32_t m_progressTotal = 0;
    uint32_t m_progressErrors = 0;
    std::wstring m_localStoragePath;
    bool m_localStorageEnabled = false;
    // Holds the work folder in use, so that no other run removes it as a leftover.
    KV_FolderLock m_localStorageLock;
    std::vector<KV_Message*> m_messages;
    int64_t m_maxIssueIndex = 0;
    // No issue carries a number above this one (issues without number aside):
    // the next new number is known free without looking at every issue.
    // Atomic: issues merged in parallel note their numbers.
    std::atomic<int64_t> m_issueNumberCeiling{0};
    bool m_unassignedIssueAllowed = false;
    bool m_customFieldsRetrievedByClient = false;
    AddOnIssueSelectionFilter m_issueSelectionFilter;
    KV_TimeStamp m_lastSyncTime;
    bool m_hasError = false;
    bool m_projectAuthorizationsMerged = false;
    unsigned m_mergeWorkerCount = 0;
    uint32_t m_refreshSteps = 0;
    uint32_t m_refreshStep = 0;
    std::unique_ptr<std::mutex> m_reloadRefreshMutex;
    bool m_reloadRefreshBusy = false;
    std::unique_ptr<std::condition_variable> m_reloadRefreshCondition;
    std::vector<uint32_t> m_orderedIssueIndices;
    std::vector<uint32_t> m_issueOrderByClientIssueId;
    std::vector<uint64_t> m_invisibleClientIssueIdOrder;
    KV_TaskManager* m_taskManager = nullptr;
    std::wstring m_clientId;
};

} // namespace Korvalith_internal
