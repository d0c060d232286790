/*
 * Implements a cell that refers to a project user without owning it. Local edits (Set, SetClear,
 * Clear(true)) first check the owner's right for m_operation and then mark the cell changed.
 * Server merges mark it updated and, apart from forced merges and clears, give way to a local
 * change. Users are looked up through the project by lowered GUID or e-mail.
 */
#include "KV_UserPtr.h"

#include "KV_Exception.h"
#include "KV_HelperFunctions.h"
#include "KV_Project.h"
#include "KV_User.h"
#include "KV_ErrorMessages.h"

namespace Korvalith_internal {

KV_UserPtr::KV_UserPtr(KV_ControllableData* owner, KV_Project* project, KV_User* user)
    : KV_Data(owner), m_value(user), m_project(project)
{
}

KV_User* KV_UserPtr::GetValue() const
{
    return m_value;
}

KV_Project* KV_UserPtr::GetProject() const
{
    return m_project;
}

KV_User* KV_UserPtr::FindByGuid(const std::wstring& loweredGuid) const
{
    if (!m_project)
        throw KV_Exception(KV_ErrorCode::NotFound, L"This user is not known in the project.", 0);
    return m_project->GetUserByGuid(loweredGuid);
}

std::wstring KV_UserPtr::CurrentGuid() const
{
    return m_value ? m_value->GetGuid() : std::wstring();
}

void KV_UserPtr::Set(const std::wstring& guid)
{
    const std::wstring lowered = ToLower(guid);
    // Empty or unchanged GUIDs return before the rights check, so calls that change nothing need
    // no right.
    if (lowered.empty() || lowered == CurrentGuid())
        return;
    TryOperationAllowed(m_operation);
    m_value = FindByGuid(lowered);
    MarkChanged(true);
}

void KV_UserPtr::Merge(const std::wstring& guid, bool force)
{
    const std::wstring lowered = ToLower(guid);
    if (force)
    {
        // A forced merge skips the empty and equal checks and marks nothing.
        m_value = FindByGuid(lowered);
        return;
    }
    if (HasChanged() || lowered.empty() || lowered == CurrentGuid())
        return;
    m_value = FindByGuid(lowered);
    MarkUpdated(true);
}

void KV_UserPtr::MergeOnEmail(const std::wstring& email)
{
    if (HasChanged())
        return;
    const std::wstring lowered = ToLower(email);
    const std::wstring current = m_value ? m_value->GetLoweredEmail() : std::wstring();
    if (lowered.empty() || lowered == current)
        return;
    // Without a project the cell is cleared.
    m_value = m_project ? m_project->GetUserByEmail(lowered) : nullptr;
    MarkUpdated(true);
}

void KV_UserPtr::SetClear()
{
    if (!m_value)
        return;
    TryOperationAllowed(m_operation);
    m_value = nullptr;
    MarkChanged(true);
}

void KV_UserPtr::Clear(bool local)
{
    if (!m_value)
        return;
    if (local)
    {
        SetClear();
        return;
    }
    // Unlike Merge, a server clear does not yield to a local change.
    m_value = nullptr;
    MarkUpdated(true);
}

void KV_UserPtr::MergeOnClear()
{
    if (!m_value)
        return;
    // HasChanged is not consulted, so a locally set user is cleared too.
    m_value = nullptr;
    MarkUpdated(true);
}

} // namespace Korvalith_internal
