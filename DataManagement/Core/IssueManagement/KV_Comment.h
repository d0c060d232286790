#pragma once

#include <cstdint>
#include <string>

#include <rapidjson/document.h>

#include "JsonHelper.h"
#include "KV_ControllableData.h"
#include "KV_TimeStamp.h"
#include "KV_UserPtr.h"
#include "KV_Value.h"

namespace Korvalith_internal {

class KV_Issue;
class KV_Project;
class KV_User;
class KV_ViewPoint;

// One comment of a topic: a text by a user at a time, optionally pointing at
// one of the topic's viewpoints. The issue owns its comments; a comment does
// not notify the issue of its changes, the issue asks it.
//
// Edits run on the thread that owns the model; server merges run under the
// issue's comments lock.
class KV_Comment : public KV_ControllableData
{
public:
    // A new local comment by author (a user of the project). An empty or
    // malformed GUID leaves the comment the fresh GUID it makes itself.
    KV_Comment(KV_Issue* issue, const std::wstring& guid, KV_User* author);
    // A comment the server sent: published, filled from the JSON object.
    KV_Comment(KV_Issue* issue, const std::wstring& guid, const WValue& comment);
    ~KV_Comment() override;

    KV_Comment(const KV_Comment&) = delete;
    KV_Comment& operator=(const KV_Comment&) = delete;

    // Binds and registers the cells and copies the project's comment rights.
    void Initialize();
    // Allows -2 and every comment operation.
    void AddAllCommentAuthorizations();

    // --- server data
    // A value that is not an object changes nothing. Exceptions (an invalid
    // GUID, before anything changes; a time text that does not parse) reach
    // the caller.
    void Merge(const WValue& comment, bool force);
    // The server's answer to a publish (UTF-8); text that is not an object
    // changes nothing, a failure becomes message 3 on the issue.
    void Merge(const char* text);
    void MergeAuthorizations(const WValue& comment);
    void MergeAuthorizationActions(const WValue& authorization);
    // Points at the issue's viewpoint with exactly this GUID, if there is one.
    void MergeViewPointByGuid(const std::wstring& guid);
    // The body of a comment publish: "comment", "viewpoint_guid" and, with the
    // extended API, "extended_data" and "retrieved_on".
    rapidjson::Document GetBcfApiJsonDocumentToPublish(bool extendedApi) const;
    // The comment exists on the server.
    bool IsPublished() const;

    // --- identity and owner
    std::wstring GetGuid() const;
    // Code InvalidGuid invalid, GuidAlreadyPresent when another comment of the issue or project has it.
    void SetGuid(const std::wstring& guid);
    KV_Issue* GetIssue() const;
    KV_Project* GetProject() const;
    // The text is not empty or there is a viewpoint.
    bool HasContent() const;

    // --- text and extended data (no trimming, no length limit)
    std::wstring GetText() const;
    // The text in place, for readers that only look (filters); valid until the text changes.
    const std::wstring& GetTextRef() const;
    void SetText(const std::wstring& text);
    std::wstring GetExtendedData() const;
    void SetExtendedData(const std::wstring& data);

    // --- viewpoint (one of the issue's; not owned). Every change lets the
    // issue choose its default viewpoint again, whether or not it changed.
    bool HasViewPoint() const;
    KV_ViewPoint* GetViewPoint() const;
    std::wstring GetViewPointGuid() const;
    void SetViewPoint(KV_ViewPoint* viewPoint);
    // Code InvalidGuid invalid, NotFound when the issue has no viewpoint with it.
    void SetViewPointGuid(const std::wstring& guid);
    void RemoveViewPoint();
    // The issue deletes that viewpoint: drop the reference silently so it never dangles.
    void ForgetViewPoint(const KV_ViewPoint* viewPoint);
    KV_ViewPoint* CreateViewPointWithSortedComponents();
    KV_ViewPoint* CreateViewPointWithSortedComponents(const std::wstring& guid);
    // A copy of the comment's viewpoint becomes its viewpoint; code NotSet without one.
    KV_ViewPoint* CreateDuplicateViewPoint();

    // --- users (code NotSet when not set; NoUser null, UserNotActive deleted on set)
    KV_User* GetCreator() const;
    unsigned GetCreatorIndex() const;
    void SetCreator(KV_User* user);
    void SetCreatorByIndex(unsigned index);
    KV_User* GetModifier() const;
    unsigned GetModifierIndex() const;
    void SetModifier(KV_User* user);
    void SetModifierByIndex(unsigned index);

    // --- dates (seconds and microseconds since 1970 UTC)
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
    void SetModifiedOn(const std::wstring& text);
    void SetEpochModifiedOn(std::uint64_t seconds);

    // --- the two status texts of the BCF markup: plain, untracked
    std::wstring GetStatus() const;
    void SetStatus(const std::wstring& status);
    std::wstring GetVerbalStatus() const;
    void SetVerbalStatus(const std::wstring& status);

    // --- change tracking and rights
    // A local edit stamps modification time and modifier; the issue is not told.
    void NotifyChildNodeChanged() override;
    void NotifyChildNodeUpdated() override;
    // 200-208 and -2 from the rights set; 209 also needs an unpublished comment.
    bool IsOperationAllowed(KV_Operation operation, const KV_User* user) const override;
    // Code OperationDenied when not allowed, or while the issue publishes.
    void TryOperationAllowed(KV_Operation operation) const override;
    void ResetChangedFlag() override;
    void ResetUpdatedFlag() override;

protected:
    // Stores the viewpoint as a local edit when it differs, then lets the
    // issue choose its default viewpoint.
    void StoreViewPoint(KV_ViewPoint* viewPoint);
    KV_User* UserOrThrow(const KV_UserPtr& cell, const wchar_t* notSetText) const;
    static void CheckSettableUser(const KV_User* user);

    KV_Issue* m_issue;

    // Cells, in the order they are registered.
    KV_Value<std::wstring> m_guid;
    KV_Value<std::wstring> m_text;
    KV_Value<KV_ViewPoint*> m_viewPoint;
    KV_TimeStamp m_createdOn;
    KV_UserPtr m_creator;
    KV_TimeStamp m_modifiedOn;
    KV_UserPtr m_modifier;
    KV_Value<std::wstring> m_extendedData;

    bool m_published = false;
    std::wstring m_status;
    std::wstring m_verbalStatus;
};

} // namespace Korvalith_internal
