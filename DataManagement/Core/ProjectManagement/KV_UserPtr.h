#pragma once

#include <string>

#include "KV_Data.h"

namespace Korvalith_internal {

class KV_ControllableData;
class KV_Project;
class KV_User;

// Attribute cell that refers to a user of the owner's project (an issue's
// assignee, creator and modifier, a comment's authors). GUIDs and e-mail
// addresses are compared in lower case.
class KV_UserPtr : public KV_Data
{
public:
    KV_UserPtr(KV_ControllableData* owner, KV_Project* project, KV_User* user);

    KV_User* GetValue() const;
    KV_Project* GetProject() const;

    // Local change by user GUID: checked against the owner's rights; an empty
    // GUID or the current user's changes nothing; an unknown GUID throws
    // KV_Exception code NotFound and leaves the cell as it was.
    void Set(const std::wstring& guid);
    // Server merge by GUID. Forced: stored silently. Otherwise a local change
    // wins, and an empty or equal GUID changes nothing.
    void Merge(const std::wstring& guid, bool force);
    // Server merge by e-mail; an address no project user has clears the cell.
    void MergeOnEmail(const std::wstring& email);
    // Local clear, checked against the owner's rights.
    void SetClear();
    // Clear as a local change (true) or as a server update (false).
    void Clear(bool local);
    // Server clear; it also clears a locally set user.
    void MergeOnClear();

private:
    KV_User* FindByGuid(const std::wstring& loweredGuid) const;
    std::wstring CurrentGuid() const;

    KV_User* m_value = nullptr;       // not owned
    KV_Project* m_project = nullptr;  // not owned
};

} // namespace Korvalith_internal
