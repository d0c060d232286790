#pragma once

#include <cstdint>
#include <string>

#include "KV_ControllableData.h"
#include "KV_TimeStamp.h"
#include "KV_Value.h"

namespace Korvalith_internal {

class KV_Issue;

// A model file a topic refers to (a file entry of the markup header). Its six
// cells are guarded by operation 450, which needs nothing but that the issue
// is not being published; the user's rights are not consulted.
//
// Changes stay with the file reference: it never notifies its issue, which
// asks it for HasChanges and HasUpdates and resets it with its own marks.
// Created and destroyed only by its issue.
class KV_IfcFile : public KV_ControllableData
{
public:
    // Without an issue: nothing is refused.
    KV_IfcFile();
    explicit KV_IfcFile(KV_Issue* issue);
    ~KV_IfcFile() override;

    KV_IfcFile(const KV_IfcFile&) = delete;
    KV_IfcFile& operator=(const KV_IfcFile&) = delete;

    // Changes of the cells stay here.
    void NotifyChildNodeChanged() override;
    void NotifyChildNodeUpdated() override;
    // Every operation, for every user.
    bool IsOperationAllowed(KV_Operation operation, const KV_User* user) const override;
    // Code OperationDenied "Publish is active" while the issue is being published.
    void TryOperationAllowed(KV_Operation operation) const override;

    std::wstring GetName() const;
    // White space normalised.
    void SetName(const std::wstring& name);

    // In the project manager's display format.
    std::wstring GetDate() const;
    // ISO 8601 in UTC.
    std::wstring GetISODate() const;
    // Whole seconds since 1970.
    std::uint64_t GetEpochDate() const;
    // An empty text changes nothing; an unreadable one throws code UnsupportedTimeFormat.
    void SetDate(const std::wstring& text);
    void SetEpochDate(std::uint64_t seconds);

    std::wstring GetReference() const;
    // White space normalised.
    void SetReference(const std::wstring& reference);

    // The GlobalId setters normalise white space; an empty text clears the
    // value. A text that is no IFC GlobalId throws code InvalidIfcGuid, or with tolerant
    // set is ignored.
    std::wstring GetProjectIfcGlobalId() const;
    void SetProjectIfcGlobalId(const std::wstring& globalId);
    void SetProjectIfcGlobalId(const std::wstring& globalId, bool tolerant);
    std::wstring GetSpatialStructureElementIfcGlobalId() const;
    void SetSpatialStructureElementIfcGlobalId(const std::wstring& globalId);
    void SetSpatialStructureElementIfcGlobalId(const std::wstring& globalId, bool tolerant);

    bool IsExternal() const;
    void SetExternal(bool external);

private:
    void Bind();
    static void SetText(KV_Value<std::wstring>& cell, const std::wstring& text);
    static void SetGlobalId(KV_Value<std::wstring>& cell, const std::wstring& globalId, bool tolerant);

    KV_Value<std::wstring> m_name;
    KV_TimeStamp m_date;
    KV_Value<std::wstring> m_reference;
    KV_Value<std::wstring> m_projectGlobalId;
    KV_Value<std::wstring> m_spatialStructureElementGlobalId;
    KV_Value<bool> m_external;
    KV_Issue* m_issue = nullptr; // not owned
};

} // namespace Korvalith_internal
