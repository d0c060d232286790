#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <rapidjson/document.h>

#include "KV_3DPoint.h"
#include "KV_ControllableData.h"
#include "JsonHelper.h"
#include "KV_FieldId.h"
#include "KV_IssuePublishType.h"
#include "KV_MessageCode.h"
#include "KV_Operation.h"
#include "KV_PositionIndex.h"
#include "KV_TimeStamp.h"
#include "KV_UserPtr.h"
#include "KV_Value.h"

namespace Korvalith_internal {

class KV_BimSnippet;
class KV_Comment;
class KV_IfcFile;
class KV_Message;
class KV_OperationStatus;
class KV_Project;
class KV_SnapShot;
class KV_TopicRecord;
class KV_User;
class KV_ViewPoint;

// BCF version a topic was read from: 0 unknown, 1 = 1.0, 2 = 1.1, 3 = 2.0, 4 = 2.1.
enum KV_BcfVersion : int;

// An approver of an issue and whether he approved. Records stored by the
// issue carry the user; records handed in by the server merge carry the GUID.
struct KV_Approver
{
    KV_User* user = nullptr; // not owned
    bool approved = false;
    std::wstring guid;
};

// A document a topic refers to.
struct KV_DocumentReference
{
    std::wstring guid;
    bool isExternal = false;
    std::wstring referencedDocument;
    std::wstring description;
    // The file's name in the archive it was read from, where the reference
    // was not UTF-8 (and so reads with U+FFFD); empty when it is the reference.
    std::wstring archiveName;
};

// A topic this topic refers to, by GUID.
struct KV_RelatedIssue
{
    std::wstring guid;
};

// One BCF topic of a project: its property cells with their guarding
// operations, its owned lists and its per-issue state. The project owns and
// deletes its issues.
//
// Getters and setters run on the thread that owns the model; the data-merge,
// comments and publish locks guard the merges and the publish state that
// worker threads touch.
class KV_Issue : public KV_ControllableData
{
public:
    // Value of an enumeration index that is not set.
    static constexpr unsigned NO_INDEX = 4294967295u;
    // Topic number of an issue that has none.
    static constexpr std::int64_t NO_NUMBER = 9223372036854775807LL;
    static constexpr int MAX_TITLE_LENGTH = 250;
    static constexpr int MAX_DESCRIPTION_LENGTH = 3000;
    static constexpr int MAX_CUSTOM_TEXT_LENGTH = 1024;

    // An empty or malformed GUID gives the issue a new one. Throws code NotSet when
    // the project has no author.
    KV_Issue(KV_Project* project, const std::wstring& guid, bool import);
    ~KV_Issue() override;

    // An issue built from a server topic (a wide JSON object): published, its
    // values forced. Code InvalidGuid when the GUID is not valid; nothing is built then.
    KV_Issue(KV_Project* project, const std::wstring& guid, const WValue& topic);
    KV_Issue(KV_Project* project, const std::wstring& guid, const KV_TopicRecord& topic);

    KV_Issue(const KV_Issue&) = delete;
    KV_Issue& operator=(const KV_Issue&) = delete;

    // --- life cycle
    // Cells, defaults and rights; with local storage also the storage folder.
    void Initialize(bool withLocalStorage);
    // Binds and registers the cells, merges the defaults and clears all marks.
    void InitializeBasic();
    // Frees owned children and empties the lists; cell values, location, allowed
    // statuses, storage settings and flags stay. Messages go only when asked.
    void ClearData(bool withMessages);
    KV_Project* GetProject() const;
    bool IsImportIssue() const;
    void SetBcfVersion(KV_BcfVersion version);
    KV_BcfVersion GetBcfVersion() const;
    // The topic exists on the server.
    bool IsPublished() const;

    // --- change tracking
    // Every local change below the issue is noted as it happens, so a clean
    // issue answers without a walk; a noted one is confirmed by the walk once,
    // since a partial reset (a published comment or viewpoint) clears marks
    // without telling the issue.
    bool HasChanges() const override;
    // The full walk over cells, lists and children that HasChanges answers for.
    bool ScanForChanges() const;
    void NoteChange() override;
    bool HasUpdates() const override;
    void ResetChangedFlag() override;
    void ResetUpdatedFlag() override;
    // A local change of a cell or child refreshes modifier and modification time;
    // neither the issue's own flag nor the project is touched.
    void NotifyChildNodeChanged() override;
    // Merges stamp nothing.
    void NotifyChildNodeUpdated() override;
    void Modified();

    // --- GUID
    const std::wstring& GetGuid() const;
    const wchar_t* GetGuidBuffer() const;
    // Trimmed and lower-cased. Code InvalidGuid when invalid, GuidAlreadyPresent when another issue of
    // the project has it. Neither the storage folder nor the project's index moves.
    void SetGuid(const std::wstring& guid);

    // --- topic number
    std::int64_t GetIndex() const;
    bool HasIndex() const;
    // Code NotAllowedInMode online, IndexConflict when another issue has the number.
    void SetIndex(std::int64_t index);
    // As SetIndex without the in-use check.
    void ForceSetIndex(std::int64_t index);

    // --- title and description
    std::wstring GetTitle() const;
    // The title in place, for readers that only look (filters); valid until the title changes.
    const std::wstring& GetTitleRef() const;
    std::wstring GetDescription() const;
    // White space normalised; code ValueNotClearable when a title would be cleared; cut to 250.
    void SetTitle(const std::wstring& title);
    // Cut to 3000, otherwise kept as given.
    void SetDescription(const std::wstring& description);
    // A longer text becomes its first maximum - 3 characters, white space
    // normalised, followed by "...".
    std::wstring TruncateInput(const std::wstring& text, int maximum);
    bool ValidateMaxInputLength(const std::wstring& text, int maximum) const;

    // --- users
    bool HasOwner() const;
    // Code NotSet "Owner not set" without an assignee.
    KV_User* GetOwner() const;
    unsigned GetOwnerIndex() const;
    // Code NoUser null, UserNotActive deleted, UserNotAssignable not assignable (the current assignee, and the
    // creator of an unpublished issue, are always accepted).
    void SetOwner(KV_User* user);
    void SetOwnerByIndex(unsigned index);
    // Nothing happens without an assignee.
    void RemoveOwner();
    KV_User* GetCreator() const;
    unsigned GetCreatorIndex() const;
    void SetCreator(KV_User* user);
    void SetCreatorByIndex(unsigned index);
    KV_User* GetModifier() const;
    unsigned GetModifierIndex() const;
    // Checks operation 7; stamps nothing.
    void SetModifier(KV_User* user);
    void SetModifierByIndex(unsigned index);

    // --- enumeration indexes into the project's lists (NO_INDEX when unset)
    unsigned GetPriority() const;
    unsigned GetStatus() const;
    unsigned GetType() const;
    unsigned GetVisibility() const;
    unsigned GetArea() const;
    unsigned GetMilestone() const;
    // Code OutOfRange out of range, ValueNotAllowed for another inactive value; the current value
    // always passes.
    void SetPriority(unsigned index);
    // Online also the status-transition rule (code StatusChangeNotAllowed).
    void SetStatus(unsigned index);
    void SetType(unsigned index);
    // Only the creator (code OperationDenied).
    void SetVisibility(unsigned index);
    void SetArea(unsigned index);
    void SetMilestone(unsigned index);

    // --- other properties
    std::wstring GetExtendedData() const;
    void SetExtendedData(const std::wstring& data);
    bool HasIssueLocation() const;
    // Code NotSet without a location.
    KV_3DPoint GetIssueLocation() const;
    void SetIssueLocation(const KV_3DPoint& location);
    std::wstring GetClientIssueId() const;
    const wchar_t* GetClientIssueIdBuffer() const;
    // Lower-cased; code PropertyAlreadySet once the issue is published.
    void SetClientIssueId(const std::wstring& id);
    bool HasCustomSelectField(KV_FieldId id) const;
    bool HasCustomTextField(KV_FieldId id) const;
    // Code OutOfRange for a field the issue has no cell for.
    unsigned GetCustomSelectFieldValueById(KV_FieldId id) const;
    std::wstring GetCustomTextFieldValueById(KV_FieldId id) const;
    void SetCustomSelectFieldValueById(KV_FieldId id, unsigned value);
    // Cut to 1024 characters.
    void SetCustomTextFieldValueById(KV_FieldId id, const std::wstring& text);

    // --- dates (seconds and microseconds since 1970 UTC; 0 = no due date)
    std::wstring GetCreatedOn() const;
    std::wstring GetISOCreatedOn() const;
    std::uint64_t GetEpochCreatedOn() const;
    std::uint64_t GetEpochMicroSecCreatedOn() const;
    void SetCreatedOn(const std::wstring& text);
    void SetEpochCreatedOn(std::uint64_t seconds);
    std::wstring GetModifiedOn() const;
    std::wstring GetISOModifiedOn() const;
    std::uint64_t GetEpochModifiedOn() const;
    std::uint64_t GetEpochMicroSecModifiedOn() const;
    // Check operation 8 first.
    void SetModifiedOn(const std::wstring& text);
    void SetEpochModifiedOn(std::uint64_t seconds);
    std::wstring GetDeadline() const;
    std::wstring GetISODeadline() const;
    std::uint64_t GetEpochDeadline() const;
    std::uint64_t GetEpochMicroSecDeadline() const;
    // File and server projects move a due date to 10:00 local time of its day.
    void SetEpochDeadline(std::uint64_t seconds);
    // An empty text means now.
    void SetDeadline(const std::wstring& text);
    // As given, without moving the time of day.
    void SetDeadlineInternal(const std::wstring& text);
    void SetEpochDeadlineInternal(std::uint64_t seconds);
    // 0 no date, 1 due on a later day, 3 due today or earlier. Without a due
    // date the milestone's completion date counts.
    unsigned GetDeadlineStatus() const;

    // --- local storage (the issue's snapshot cache folder)
    void InitializeLocalStorage();
    std::wstring GetLocalStoragePath();
    // Only in BCF import/export operation (code OperationDenied); a missing folder switches
    // local storage off.
    void SetLocalStoragePath(const std::wstring& path);
    // Moves the folder to the current GUID; a failed move keeps the old folder.
    void RenameLocalStorage();
    bool IsLocalStorageEnabled() const;
    void DisableLocalStorage();

    // --- messages and publish state
    // Publish state: set while a publish of the issue is queued or running; every guarded
    // change is refused meanwhile.
    void WaitForPublishToFinish() const;
    bool IsPublishActive() const;
    // Marks the issue for the project's next publish; no check, no change mark.
    void IncludeInPublish(bool include);
    bool IsIncludedInPublish() const;

    // Messages for the user. The list is locked: the project's worker thread adds to it
    // while the user interface reads it. Messages stay for the issue's life; clearing
    // only deactivates them. The active error is the last active message.
    void AddError(KV_MessageCode code, const std::wstring& text);
    void AddMessage(const std::wstring& text);
    unsigned GetNumberOfMessages() const;
    // Code OutOfRange past the end.
    KV_Message* GetMessageByIndex(unsigned index) const;
    // 4294967295 when no message is active.
    unsigned GetActiveErrorIndex() const;
    // Code NotSet "No active error" when none is active.
    KV_Message* GetActiveError() const;
    bool HasActiveError() const;
    void ClearErrors() const;
    // The message a failed publish request leaves, by its error code; false only for
    // success (None). Codes without a message of their own give a general error.
    static bool PublishErrorCodeToIssueMessage(KV_ErrorCode errorCode, KV_MessageCode& code, std::wstring& text);
    // Adds that message; false when there is none to add.
    bool AddPublishError(KV_ErrorCode errorCode);
    // The server reported the topic deleted (a 404 on its comments). Setting
    // the flag changes nothing else.
    bool IsDeleted() const;
    void SetDeleted();

protected:
    // Publishing sets the flag when it queues and clears it when it ends; clearing wakes
    // every waiter.
    void SetPublishActive(bool active);

public:
    // --- publishing (KV_Issue_Publish.cpp)
    // Checks operation 78 (code OperationDenied, also while a publish is active) and queues the
    // publish task on the project's worker, starting the worker when it is idle.
    void PublishAsync(bool discardViewPointCollections);
    // Publishes and waits; afterwards, unless a message is active, viewpoints of more
    // than 10000 components drop them to load again on demand.
    void Publish();
    // The task body on the project's worker thread; no exception leaves it.
    void Publish(bool discardViewPointCollections);
    // The topic document decides: own flag, cells, links, labels, snippets,
    // document references, related topics, approvers.
    bool HasChangedHotProperties() const;
    // Favourites, notified users, or an approval to send.
    bool HasChangedColdProperties() const;
    bool HasChangedProperties() const;
    bool AreFavoritesSetsChanged() const { return m_favoritesSetsChanged; }
    bool AreNotifiedUsersChanged() const { return m_notifiedUsersChanged; }
    // The decision waiting to be sent: 0 none, 1 approve, 2 reject.
    std::int32_t GetApprovalStatusToPublish() const { return m_approvalStatus; }
    bool HasDefaultViewPointGuidChanged() const;
    void ResetHasDefaultViewPointGuidChanged();
    // The body of one topic request; JSON null without a project or for another
    // type. Code OperationDenied for an empty default viewpoint GUID (type 1).
    rapidjson::Document GetBcfApiJsonDocumentToPublish(KV_IssuePublishType type, bool extendedApi) const;
    void SetBcfApiJsonDocumentToPublishHotProperties(rapidjson::Value& document, rapidjson::Document::AllocatorType& allocator,
                                                     bool extendedApi) const;
    void SetBcfApiJsonDocumentToPublishHotPropertyDefaultViewPointGuid(rapidjson::Value& document,
                                                                       rapidjson::Document::AllocatorType& allocator) const;
    void SetBcfApiJsonDocumentToPublishColdPropertyFavorites(rapidjson::Value& document,
                                                             rapidjson::Document::AllocatorType& allocator) const;
    void SetBcfApiJsonDocumentToPublishColdPropertyApprovalStatus(rapidjson::Value& document,
                                                                  rapidjson::Document::AllocatorType& allocator) const;
    void SetBcfApiJsonDocumentToPublishColdPropertyNotifiedUsers(rapidjson::Value& document,
                                                                 rapidjson::Document::AllocatorType& allocator) const;
    // Member writers: a valid index writes the option's string value (null when empty);
    // an area or milestone the server holds none of is written as null.
    void AddFieldEnumString(rapidjson::Value& object, KV_FieldId id, unsigned index,
                            rapidjson::Document::AllocatorType& allocator) const;
    void AddMilestoneEnumString(rapidjson::Value& object, KV_FieldId id, unsigned index,
                                rapidjson::Document::AllocatorType& allocator) const;
    void AddAreaEnumString(rapidjson::Value& object, KV_FieldId id, unsigned index,
                           rapidjson::Document::AllocatorType& allocator) const;
    void AddCustomTextField(KV_FieldId id, rapidjson::Value& object, rapidjson::Document::AllocatorType& allocator) const;
    void AddCustomSelectField(KV_FieldId id, rapidjson::Value& object,
                              rapidjson::Document::AllocatorType& allocator) const;
    rapidjson::Value GetCustomFieldKeyAsJsonObject(KV_FieldId id, rapidjson::Document::AllocatorType& allocator) const;
    rapidjson::Value GetCustomTextFieldAsJsonObject(KV_FieldId id, rapidjson::Document::AllocatorType& allocator) const;
    rapidjson::Value GetCustomSelectFieldAsJsonObject(KV_FieldId id,
                                                      rapidjson::Document::AllocatorType& allocator) const;
    // The server's answer to a topic request: a new GUID (valid ones only) re-keys the
    // issue, then number, dates, retrieval time and approvals. Failures become
    // message 3; nothing is thrown.
    void MergePublishedIssueBasicData(const WValue& answer, bool force);
    // Records the outcome of one topic request: 404 marks the topic deleted, newer
    // server data sets the conflict with the server's time, a failure adds its message.
    void SetPublishStatus(const KV_OperationStatus& status, std::int64_t serverModifiedOn);
    // What the server confirmed keeps no change mark, so a failed run later resends
    // only the rest. A confirmed topic request also means the topic exists.
    void ResetPublishedChanges(KV_IssuePublishType type);
    // oldGuid: the viewpoint's GUID before the server gave it its own; a default
    // viewpoint GUID that named it follows.
    void ResetPublishedViewPoint(KV_ViewPoint* viewPoint, const std::wstring& oldGuid);
    // The publish task's own thread may choose the default viewpoint while every
    // other change waits for the publish to end.
    bool IsPublishingThread() const;
    void ResetPublishedComment(KV_Comment* comment);
    // Set once the whole run succeeded, or once the server created the topic.
    void MarkPublished();
    bool HasConflict() const;
    std::uint64_t GetConflictServerTime() const;
    // Code OperationDenied without a conflict; else the next publish sends the server's time.
    void OverwriteServerChanges();
    // (reported, resolved) from the server; (-1, 0) when unreadable.
    std::pair<std::int32_t, std::int32_t> GetConflictStatus() const;
    // The topic's address in the server's web application, from the server's first
    // address template.
    std::wstring GetKorvalithUrl() const;
    bool HandleGetConflictStatusResponse(const KV_OperationStatus& status, const std::string& answer,
                                         std::string& out) const;
    // Drops the loaded collections of every viewpoint.
    void Discard();

public:
    // --- rights and status rules
    // Fill the rights set for the project's mode (custom fields 20-23 only online with the
    // extended API and for CSV import); adding never empties the set first.
    void InitializeAuthorizations();
    void AddIssueAuthorizationsBasic();
    void AddIssueAuthorizationsWithCustomFields();
    // Status indexes a published online issue may be moved to.
    void AddAllAllowedStatuses();
    // Every active status of the project, instead of what was there.
    void AddDefaultAllowedStatuses();
    // The rights set plus the gates of operating mode, project fields, approvals and
    // status transitions. The user is not consulted; pass null.
    bool IsOperationAllowed(KV_Operation operation, const KV_User* user) const override;
    // For operation 0 also the transition to the target status (online: code OutOfRange for a
    // target beyond the status list). Pass the target as unsigned (0u), not as 0.
    bool IsOperationAllowed(KV_Operation operation, unsigned target) const;
    // Code OperationDenied when not allowed, or while a publish of the issue is active.
    void TryOperationAllowed(KV_Operation operation) const override;
    bool IsCloseAllowed() const;
    // Whether the user may see the issue under its visibility; code NoUser for null.
    bool CanUserAccessThisIssue(KV_User* user) const;
    bool IsPropertyLocked(unsigned property) const;
    // The author's decision: code OperationDenied unless resolved (status 1), AuthorNotApprover when the author is
    // no approver (the decision stays recorded).
    void Approve(bool approve);
    bool SetAuthorApproval(bool approved);
    bool IsAuthorApprover() const;
    bool HasAuthorApproved() const;
    bool HaveToApprove();
    // Every approval the server reported is given (true for none).
    bool IsApprovalComplete();
    // 1 approve, 2 reject; 0 with nothing decided (1 when the author's entry is approved).
    std::int32_t GetApprovalStatus() const;

    // --- lists and file references
    // Labels and favourites sets hold indexes into the project's value lists;
    // notified users and approvers point to users of the project. Getters test
    // no right; by-index getters and removals throw code OutOfRange past the end. Edits
    // check their operation (code OperationDenied) before anything changes.
    unsigned GetNumberOfLabels() const;
    unsigned GetLabelByIndex(unsigned index) const;
    // The project's texts of the issue's labels, empty ones left out.
    std::vector<std::wstring> GetAllLabelTexts() const;
    // A label already present is no error; an inactive one is refused (code ValueNotAllowed).
    void AddLabel(unsigned labelIndex);
    void RemoveLabelByIndex(unsigned index);
    // A label the issue does not have changes nothing.
    void RemoveLabel(unsigned labelIndex);
    void RemoveAllLabels();

    // Favourites and users to notify do not stamp the issue modified.
    unsigned GetNumberOfFavoritesSets() const;
    unsigned GetFavoritesSetByIndex(unsigned index) const;
    void AddFavoritesSet(unsigned setIndex);
    void RemoveFavoritesSetByIndex(unsigned index);
    void RemoveFavoritesSet(unsigned setIndex);
    void RemoveAllFavoritesSets();

    unsigned GetNumberOfNotifiedUsers() const;
    KV_User* GetNotifiedUserByIndex(unsigned index) const;
    // Code NoUser for null, UserInCollection when the user is already in the list.
    void AddNotifiedUser(KV_User* user);
    void AddNotifiedUserByIndex(unsigned userIndex);
    void RemoveNotifiedUserByIndex(unsigned index);
    void RemoveAllNotifiedUsers();

    unsigned GetNumberOfApprovers() const;
    KV_Approver GetApproverByIndex(unsigned index) const;
    // Code NoUser for null, NotAllowedApprover for a user who may not approve, UserInCollection for one already
    // listed. The approval the server last reported, and the author's own
    // decision, carry over into the new entry.
    void AddApprover(KV_User* user);
    void AddApproverByIndex(unsigned userIndex);
    void RemoveApproverByIndex(unsigned index);
    void RemoveAllApprovers();

    // Links compare with case.
    unsigned GetNumberOfReferenceLinks() const;
    std::wstring GetReferenceLinkByIndex(unsigned index) const;
    void AddReferenceLink(const std::wstring& link);
    void RemoveReferenceLinkByIndex(unsigned index);
    void RemoveReferenceLink(const std::wstring& link);
    void RemoveAllReferenceLinks();

    // Owned records: the pointers stay the issue's; the caller fills a new
    // record through the pointer it gets.
    unsigned GetNumberOfIfcFiles() const;
    KV_IfcFile* GetIfcFileByIndex(unsigned index) const;
    KV_IfcFile* CreateIfcFile();
    void RemoveIfcFileByIndex(unsigned index);
    void RemoveAllIfcFiles();
    unsigned GetNumberOfBimSnippets() const;
    KV_BimSnippet* GetBimSnippetByIndex(unsigned index) const;
    KV_BimSnippet* CreateBimSnippet();
    void RemoveBimSnippetByIndex(unsigned index);
    unsigned GetNumberOfDocumentReferences() const;
    KV_DocumentReference* GetDocumentReferenceByIndex(unsigned index) const;
    KV_DocumentReference* CreateDocumentReference();
    void RemoveDocumentReferenceByIndex(unsigned index);
    unsigned GetNumberOfRelatedIssues() const;
    KV_RelatedIssue* GetRelatedIssueByIndex(unsigned index) const;
    KV_RelatedIssue* CreateRelatedIssue();
    void RemoveRelatedIssueByIndex(unsigned index);

    // The server's version of a list, for the merge: no right is tested and
    // nothing is stamped. A list with the same elements in another order stays
    // as it is; otherwise it is replaced and marked updated.
    void ModifyLabels(const std::vector<unsigned>& labels);
    void ModifyFavoritesSets(const std::vector<unsigned>& sets);
    // Compared without regard to case.
    void ModifyReferenceLinks(const std::vector<std::wstring>& links);
    // Records by user GUID; users the project does not know are left out.
    void ModifyApprovers(const std::vector<KV_Approver>& approvals);

    // Sets the collection's changed mark and stamps the issue modified.
    void NotifyChildCollectionChanged(bool& changed);
    // Favourites changed := changed, unless the merge is replacing them.
    bool FavoritesSetsCollectionChanged(bool changed);

protected:
    // Used by ClearData and the change tracking of the issue.
    void DeleteIfcFiles();
    void DeleteBimSnippets();
    bool IfcFilesHaveChanges() const;
    bool IfcFilesHaveUpdates() const;
    // The changed (true) or updated (false) marks of every file reference.
    void ResetIfcFileFlags(bool changed);

public:
    // --- comments
    // Comments in list order (creation order locally, the server's order when
    // merged). Accessors of a published online topic whose comments were not
    // fetched yet fetch them first (EnsureCommentsLoaded); the Internal forms
    // never do. By-index access throws code OutOfRange past the end.
    // Fetches the comments whenever they are marked to be loaded.
    void GetComments();
    // Fetches them when the issue is published, marked to load and the manager
    // is online; server failures reach the caller and the mark stays.
    void EnsureCommentsLoaded();
    unsigned GetNumberOfComments();
    KV_Comment* GetCommentByIndex(unsigned index);
    KV_Comment* GetCommentByIndexInternal(unsigned index) const;
    // Exact GUID; index 0 when none matches.
    bool FindComment(const std::wstring& guid, unsigned& index);
    bool FindCommentInternal(const std::wstring& guid, unsigned& index) const;
    // Check operation 56. A given GUID is trimmed and lower-cased: code InvalidGuid when
    // invalid, 21 when a comment of this issue or the project has it; an empty
    // one gives a fresh GUID. The author is the project's current user, the
    // project user at userIndex (pass an unsigned) or user (never null).
    KV_Comment* CreateComment();
    KV_Comment* CreateComment(const std::wstring& guid);
    KV_Comment* CreateComment(const std::wstring& guid, unsigned userIndex);
    KV_Comment* CreateComment(const std::wstring& guid, KV_User* user);
    // Code GuidAlreadyPresent when a comment of this issue or of another issue of the project
    // has the (prepared) GUID.
    void CheckNewCommentGuid(const std::wstring& guid) const;
    // Called by a comment of this issue whose GUID changed: indexes the list anew.
    void ReindexComments();
private:
    // Indexes the comment at position; the project learns a GUID new to this issue.
    void IndexComment(const std::wstring& guid, unsigned position);

public:
    // Published comments are never removed; neither call marks a change.
    bool CanRemoveCommentByIndex(unsigned index) const;
    void RemoveCommentByIndex(unsigned index);
    // Time order: by creation time, then position. Found is false when the
    // newest time is 0 or the oldest the largest time; index is written only
    // when something is found.
    bool FindNewestComment(unsigned& index);
    bool FindNewestCommentInternal(unsigned& index) const;
    bool FindOldestComment(unsigned& index);
    bool FindOldestCommentInternal(unsigned& index) const;
    // The comment after index in time order.
    bool NextOldestComment(unsigned& index);
    bool NextOldestCommentInternal(unsigned& index) const;
    // The oldest comment's viewpoint (of those that have one) or null; the
    // oldest non-empty text or an empty one.
    KV_ViewPoint* FindOldestCommentViewPoint();
    std::wstring FindOldestCommentText() const;
    // The time of the topic data last retrieved from the server (0 before),
    // as text with microseconds (UTC); comment publishes send it back.
    std::wstring GetRetrievedOn() const;
    std::uint64_t GetEpochMicroSecRetrievedOn() const;
    // A viewpoint a server comment names: lower-cased, and unless the issue
    // has it already (or the GUID is empty), appended with its snapshot as a
    // stub whose parts load on first use. No rights check, no mark.
    void AddOnlineViewpoint(const std::wstring& guid);

protected:
    // The comments' part of clearing and of change tracking.
    void DeleteComments();
    bool CommentsHaveChanges() const;
    bool CommentsHaveUpdates() const;
    void ResetCommentFlags(bool changed);

public:
    // --- viewpoints and snapshots
    // Viewpoints and their snapshots, each list in creation order. Every
    // viewpoint has one snapshot, found by the viewpoint's GUID; GUIDs compare
    // as exact texts. By-index getters throw code OutOfRange past the end.
    unsigned GetNumberOfViewPoints() const;
    KV_ViewPoint* GetViewPointByIndex(unsigned index) const;
    // The GUID is lower-cased (not trimmed); index 0 when none matches.
    bool FindViewPoint(const std::wstring& guid, unsigned& index) const;
    // As FindViewPoint, the GUID taken as it is.
    bool FindViewPointInternal(const std::wstring& guid, unsigned& index) const;
    // Trimmed and lower-cased; code NotFound when the issue has no such viewpoint.
    KV_ViewPoint* GetViewPointByGuid(const std::wstring& guid) const;
    unsigned GetNumberOfSnapshots() const;
    KV_SnapShot* GetSnapShotByIndex(unsigned index) const;
    bool HasSnapShot() const;
    // From start on, the first snapshot of that viewpoint GUID (exact text);
    // index 0 when none.
    bool FindSnapShotInternal(const std::wstring& viewPointGuid, unsigned& index, unsigned start) const;
    // Called by a viewpoint of this issue whose GUID changed from oldGuid.
    void ViewPointGuidChanged(const KV_ViewPoint* viewPoint, const std::wstring& oldGuid);
private:
    void RebuildViewPointIndex() const;
    void RebuildSnapShotIndex() const;
    // Push and index; the caller has made room (reserve) so that nothing throws between.
    void AppendViewPoint(KV_ViewPoint* viewPoint);
    void AppendSnapShot(KV_SnapShot* snapShot);

public:
    // Check operation 57 first; each new viewpoint comes with its snapshot and
    // marks both lists changed. A given GUID is trimmed and lower-cased: code InvalidGuid
    // when invalid, 21 when this issue or another of the project has it.
    KV_ViewPoint* CreateViewPoint();
    KV_ViewPoint* CreateViewPoint(const std::wstring& guid);
    KV_ViewPoint* CreateViewPointWithSortedComponents();
    KV_ViewPoint* CreateViewPointWithSortedComponents(const std::wstring& guid);
    // A copy (new GUID, own snapshot) of this issue's viewpoint with that GUID,
    // its components loaded first. Code InvalidGuid invalid GUID, NotFound no such viewpoint.
    KV_ViewPoint* CreateDuplicateViewPoint(const std::wstring& guid);
    // For the BCF reader: as CreateViewPoint() without rights check or marks.
    KV_ViewPoint* AddSortedViewpoint();
    // The same under a valid GUID that the issue does not hold yet, as read
    // from a file: no GUID is drawn to be replaced at once (code InvalidGuid for an
    // invalid one). The GUID does not count as imported, as before.
    KV_ViewPoint* AddSortedViewpoint(const std::wstring& guid);
    // Check operation 59. Neither this nor ClearSnapshots keeps one snapshot
    // per viewpoint; no caller needs them.
    KV_SnapShot* CreateSnapShot(KV_ViewPoint* viewPoint);
    void ClearSnapshots();
    // Check operation 58; removes the viewpoint and its snapshot. No change
    // mark, the default GUID stays; an unknown GUID changes nothing.
    void RemoveViewPoint(const std::wstring& guid);

    // Whether a comment refers to the viewpoint (exact GUID); being the
    // default viewpoint does not count. IsViewPointInUse lower-cases first.
    bool IsViewPointUsedByCommentInternal(const std::wstring& guid) const;
    bool IsViewPointInUse(const std::wstring& guid) const;

    // The default viewpoint: the picture shown for the issue.
    std::wstring GetDefaultViewPointGuid() const;
    // A guarded write (operation 24) of a different GUID; the changed-default
    // flag is set in every case.
    void SetDefaultViewPointGuid(const std::wstring& guid);
    // Keeps a default a comment uses; otherwise the oldest comment's viewpoint
    // with a thumbnail, else a viewpoint no comment uses with a thumbnail
    // ("viewpoint.bcfv" preferred). Writes only a different GUID (operation 24).
    // Silently: the choice is derived from data read (a server merge, a first
    // read) and is no local change of the issue.
    void DetermineDefaultViewPoint(bool silently = false);
    // Chooses first when no default is set; code NotSet when none is found.
    KV_ViewPoint* GetDefaultViewPoint();
    KV_ViewPoint* GetDefaultViewPointInternal();
    bool HasDefaultViewPoint();
    // Code NotSet "Issue has no default snapshot" for every failure on the way.
    KV_SnapShot* GetDefaultSnapShot();
    bool HasDefaultSnapShot();

protected:
    // Appends a viewpoint (an empty GUID makes a new one) with its snapshot.
    KV_ViewPoint* AppendViewPointWithSnapShot(const std::wstring& guid, bool markChanged, bool imported = true);
    // Code InvalidGuid / GuidAlreadyPresent for a GUID a new viewpoint cannot take; returns it prepared.
    std::wstring PrepareNewViewPointGuid(const std::wstring& guid) const;
    // Builds the stub of the default viewpoint kept as a GUID, if any; every
    // look at the viewpoint and snapshot lists comes here first.
    void OpenPendingViewPoint() const;
    // Whether the issue has a viewpoint of that prepared GUID, built or kept
    // as a GUID; builds nothing.
    bool HoldsViewPoint(const std::wstring& guid) const;
    // Held while a default viewpoint is kept as a GUID (unlocked otherwise):
    // the lists are then read as they are, without building it.
    std::unique_lock<std::recursive_mutex> ListsAsTheyAre() const;
    // Guards the default viewpoints kept as GUIDs, of every issue: each is
    // built once at most. Recursive: building one looks at the lists again.
    static std::recursive_mutex& PendingViewPointMutex();
    // The priority of fetching the thumbnail of a server topic's default viewpoint.
    static constexpr std::int16_t THUMBNAIL_CACHE_PRIORITY = 3;
    // Queues the caching of the thumbnail of the default viewpoint kept as a
    // GUID on the project's task manager, in place of one queued before.
    void QueuePendingViewPointThumbnail();
    // Removes that task, waiting for it when it runs.
    void RemovePendingViewPointThumbnail() const;
    // Under PendingViewPointMutex, as the stub of the default viewpoint kept as
    // a GUID is built: its snapshot takes that task over, keeping its place in
    // the queue; false when there is none to take.
    bool HandPendingViewPointThumbnailTo(KV_SnapShot* snapShot) const;

public:
    // The default viewpoint kept as a GUID, not built; empty when there is none.
    std::wstring GetPendingViewPointGuid() const;

protected:
    // Used by ClearData and the change tracking of the issue.
    void DeleteViewPointsAndSnapShots();
    bool ViewPointsHaveChanges() const;
    bool ViewPointsHaveUpdates() const;
    // The changed (true) or updated (false) marks of every viewpoint and snapshot.
    void ResetViewPointFlags(bool changed);

public:

    // --- server data (merges write cells without a rights check and mark them
    // updated; a failure becomes message 3 on the issue, never an exception)
    // A topic object; not an object changes nothing. A different valid server
    // GUID re-sorts the project's index; an invalid one is refused (message 3).
    void MergeIssueBasicData(const WValue& topic, bool force);
    void MergeIssueBasicData(const KV_TopicRecord& topic, bool force);
    // The server's answer text (UTF-8) for one topic.
    void MergeIssueBasicData(char* text, bool force);
    // Enters the topic's value texts into the project's lists as merging it
    // into the issue that holds guid would, in the same order and stopping
    // where that merge stops; a merge that follows finds every entry.
    static void EnterTopicValues(KV_Project& project, const KV_TopicRecord& topic, const std::wstring& guid);
    void MergeAuthorizations(const WValue& topic);
    void MergeAuthorizationActions(const KV_TopicRecord& topic);
    void MergeAuthorizationStatuses(const KV_TopicRecord& topic);
    void MergeLabels(const KV_TopicRecord& topic);
    void MergeFavoriteSets(const KV_TopicRecord& topic);
    void MergeApprovals(const WValue& topic);
    void MergeApprovals(const KV_TopicRecord& topic);
    void MergeCustomFields(const KV_TopicRecord& topic, bool force);
    // The default viewpoint GUID (unforced). A viewpoint the issue does not
    // hold yet is kept as its GUID: the stub viewpoint and snapshot are built
    // when the issue's viewpoints are first looked at.
    void MergeDefaultViewpoint(const std::wstring& guid);
    // Stores the text as the default viewpoint GUID: no check, no mark.
    void MergeDefaultViewPointGuid(const std::wstring& guid);
    // A stub viewpoint and its snapshot unless one has exactly this GUID.
    void AddOnlineViewpointInternal(const std::wstring& guid);
    // The server's comment array (UTF-8); known comments merge, new ones are
    // appended. Clears the comments-to-load mark when all merged.
    void MergeComments(char* text, bool force);
    // Reads the topic and its comments again; failures become messages.
    void Refresh();
    // Drops the issue's data and reads it again from the server.
    void Reload();

private:
    // Steps of the topic document: the members every BCF API server takes, then
    // those of the extended API.
    void AddStandardTopicMembers(rapidjson::Value& document, rapidjson::Document::AllocatorType& allocator) const;
    void AddExtendedTopicMembers(rapidjson::Value& document, rapidjson::Document::AllocatorType& allocator) const;
    void AddCustomFieldsMember(rapidjson::Value& document, rapidjson::Document::AllocatorType& allocator) const;
    // The approvers that are users, each with its decision.
    void AddApprovalsMember(rapidjson::Value& document, rapidjson::Document::AllocatorType& allocator) const;
    // Client id and client issue id, only for an issue that has the latter.
    void AddClientIssueIdMembers(rapidjson::Value& document, rapidjson::Document::AllocatorType& allocator) const;

    // Steps of MergeIssueBasicData, in its order; a KV_Exception ends the merge.
    // The authorization object, or the project's defaults without one.
    void MergeTopicAuthorization(const KV_TopicRecord& topic);
    // Takes a different, valid server GUID unless the local one changed (force aside).
    void MergeTopicGuid(const KV_TopicRecord& topic, bool force);
    void MergeTopicTextsAndDates(const KV_TopicRecord& topic, bool force);
    void MergeTopicAssigneeAndValueLists(const KV_TopicRecord& topic);
    // Without a value: "-" from a standard server, the list's value 0 from an extended one;
    // the issue then notes that the server holds none.
    void MergeTopicArea(const KV_TopicRecord& topic, bool extended, bool force);
    void MergeTopicMilestone(const KV_TopicRecord& topic, bool extended, bool force);
    // Extended data, location, retrieval time, client issue id and default viewpoint.
    void MergeTopicClientData(const KV_TopicRecord& topic, bool force);

protected:
    // Deadline rule: 10:00 local time of the given day, in file and server projects.
    std::uint64_t ApplyDeadlineRule(std::uint64_t seconds) const;
    std::wstring StorageFolderForGuid() const;
    // Deactivates every message when the active one carries this code.
    void ClearMessagesWithActiveCode(KV_MessageCode code);
    KV_User* UserOrThrow(const KV_UserPtr& cell, const wchar_t* notSetText) const;

    KV_Project* m_project;

    // Property cells, in the order they are registered.
    KV_Value<std::wstring> m_title;
    KV_Value<std::wstring> m_description;
    KV_Value<std::wstring> m_guid;
    KV_Value<std::int64_t> m_index;
    KV_UserPtr m_creator;
    KV_TimeStamp m_createdOn;
    KV_UserPtr m_modifier;
    KV_TimeStamp m_modifiedOn;
    KV_UserPtr m_assignee;
    KV_Value<unsigned int> m_priority;
    KV_Value<unsigned int> m_status;
    KV_Value<unsigned int> m_type;
    KV_Value<unsigned int> m_visibility;
    KV_Value<unsigned int> m_area;
    KV_Value<unsigned int> m_milestone;
    KV_TimeStamp m_deadline;
    KV_Value<std::wstring> m_defaultViewPointGuid;
    KV_Value<std::wstring> m_extendedData;
    KV_Value<std::wstring> m_clientIssueId;
    // One cell per custom field the project has enabled (11, 12 selects; 13, 14 texts).
    std::map<KV_FieldId, KV_Value<unsigned int>> m_customSelectFields;
    std::map<KV_FieldId, KV_Value<std::wstring>> m_customTextFields;

    // Issue location: a child node that notifies the issue.
    KV_3DPoint m_location;
    bool m_hasLocation = false;

    // The server holds no area (milestone) for the topic: the entry the cell
    // shows for none is not sent until the user picks one.
    bool m_areaUnset = false;
    bool m_milestoneUnset = false;

    // Local changes noted below the issue, and the count at which the issue
    // was last found (or reset) clean: HasChanges walks only when they differ.
    // Counts, not a flag: a change noted while a walk runs is never lost.
    std::atomic<std::uint32_t> m_notedChanges{0};
    mutable std::atomic<std::uint32_t> m_cleanAtChange{0};

    // Other state, without change tracking of its own.
    unsigned m_serverStatus = NO_INDEX;
    std::uint64_t m_retrievedOn = 0;
    std::uint64_t m_conflictServerTime = 0;
    std::int32_t m_approvalStatus = 0;
    bool m_defaultViewPointGuidChanged = false;
    bool m_includedInPublish = false;
    // Read by the thumbnail task on the worker thread while a merge may set it.
    std::atomic<bool> m_published{false};
    bool m_conflict = false;
    bool m_commentsToLoad = false;
    bool m_deleted = false;
    int m_bcfVersion = 0;
    bool m_localStorageEnabled = true;
    std::wstring m_localStoragePath;
    bool m_localStorageInitialized = false;
    bool m_import;
    std::set<unsigned> m_allowedStatuses;

    // Publish state: the flag is read and written only under m_publishMutex;
    // m_publishCondition is signalled when a publish ends.
    bool m_publishActive = false;
    std::atomic<std::thread::id> m_publishThread{};
    mutable std::mutex m_publishMutex;
    mutable std::condition_variable m_publishCondition;
    // Taken while server JSON is merged into the issue and its comments.
    mutable std::recursive_mutex m_dataMutex;

    // The modification time as last displayed, with all its text depends on:
    // lists show it for every issue and would otherwise format it on each rebuild.
    struct DisplayedTime
    {
        bool known = false;
        std::uint64_t value = 0;
        unsigned mode = 0;
        std::wstring pattern;
        long zoneOffset = 0;
        int zoneDaylight = 0;
        const char* zoneNames[2] = {nullptr, nullptr};
        std::wstring text;
    };
    mutable DisplayedTime m_modifiedOnText;
    mutable std::mutex m_modifiedOnTextMutex;
    mutable std::recursive_mutex m_commentsMutex;

    // Messages (owned). Added on the project's worker thread while the user
    // interface reads them, hence the lock.
    std::vector<KV_Message*> m_messages;
    mutable std::mutex m_messagesMutex;

    // Owned collections, each with a changed and an updated flag.
    std::vector<KV_Comment*> m_comments;
    bool m_commentsChanged = false;
    bool m_commentsUpdated = false;
    std::vector<KV_ViewPoint*> m_viewPoints;
    bool m_viewPointsChanged = false;
    bool m_viewPointsUpdated = false;
    std::vector<KV_SnapShot*> m_snapShots; // one per viewpoint
    bool m_snapShotsChanged = false;
    bool m_snapShotsUpdated = false;
    // A server default viewpoint not built yet (see MergeDefaultViewpoint):
    // set by a merge, taken under the lock of OpenPendingViewPoint. Kept as
    // UTF-8: a GUID, so ASCII, in a quarter of the room of a wide text.
    mutable std::string m_pendingViewPoint;
    mutable std::atomic<bool> m_hasPendingViewPoint{false};
    mutable bool m_openingPendingViewPoint = false;
    // Its thumbnail task, by id (the task manager owns it; NO_TASK: none), under the same lock.
    static constexpr std::uint64_t NO_TASK = ~std::uint64_t(0);
    mutable std::uint64_t m_pendingThumbnailTask = NO_TASK;
    // Positions by GUID in the three lists above (snapshots by their viewpoint's
    // GUID), kept in step by every change of the lists and of the GUIDs.
    // A list changed behind their back (a derived class) is indexed anew on the next look-up.
    KV_PositionIndex m_commentIndex;
    mutable KV_PositionIndex m_viewPointIndex;
    mutable KV_PositionIndex m_snapShotIndex;
    std::vector<std::wstring> m_referenceLinks;
    bool m_referenceLinksChanged = false;
    bool m_referenceLinksUpdated = false;
    std::vector<unsigned> m_labels;
    bool m_labelsChanged = false;
    bool m_labelsUpdated = false;
    std::vector<KV_IfcFile*> m_ifcFiles;
    bool m_ifcFilesChanged = false;
    bool m_ifcFilesUpdated = false;
    std::vector<KV_User*> m_notifiedUsers; // project users, not owned
    bool m_notifiedUsersChanged = false;
    bool m_notifiedUsersUpdated = false;
    std::vector<KV_Approver> m_approvers;
    std::vector<KV_Approver> m_serverApprovals;
    bool m_approversChanged = false;
    bool m_approversUpdated = false;
    std::vector<KV_BimSnippet*> m_bimSnippets;
    bool m_bimSnippetsChanged = false;
    bool m_bimSnippetsUpdated = false;
    std::vector<KV_DocumentReference*> m_documentReferences;
    bool m_documentReferencesChanged = false;
    bool m_documentReferencesUpdated = false;
    std::vector<KV_RelatedIssue*> m_relatedIssues;
    bool m_relatedIssuesChanged = false;
    bool m_relatedIssuesUpdated = false;
    std::vector<unsigned> m_favoritesSets;
    bool m_favoritesSetsChanged = false;
    bool m_favoritesSetsUpdated = false;
    bool m_favoritesMerging = false;

    // Per-issue limits (wide characters).
    int m_maxTitleLength = MAX_TITLE_LENGTH;
    int m_maxDescriptionLength = MAX_DESCRIPTION_LENGTH;
    int m_maxCustomTextLength = MAX_CUSTOM_TEXT_LENGTH;
};

} // namespace Korvalith_internal
