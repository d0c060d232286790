/*
 * Implements the tracking base: a node reports local changes and server updates as the OR of its
 * own flag, its registered cells and, recursively, its child nodes. Marks travel upward: a cell or
 * child calls NotifyChildNodeChanged or NotifyChildNodeUpdated on its owner, which sets its own
 * flag and passes the call on only when m_notifyOwner is set, while NoteChange climbs the owner
 * chain regardless. Resets travel downward through the same lists. The project manager and
 * time-stamp format live only on the root and are found by walking m_owner upward.
 */
#include "KV_ControllableData.h"

#include "KV_Data.h"
#include "KV_ErrorMessages.h"
#include "KV_Exception.h"
#include "KV_Helper.h"

namespace Korvalith_internal {

KV_ControllableData::KV_ControllableData() = default;

// With a null manager no RootLinks is made, and both upward look-ups then return null for this
// node and for everything below it.
KV_ControllableData::KV_ControllableData(KV_ProjectManager* projectManager, const KV_TimeStampFormat* timestampFormat)
    : m_root(projectManager ? new RootLinks{projectManager, timestampFormat} : nullptr)
{
}

KV_ControllableData::KV_ControllableData(KV_ControllableData* owner) : m_owner(owner)
{
}

KV_ControllableData::~KV_ControllableData() = default;

bool KV_ControllableData::HasChanges() const
{
    // The walk stops at the first set flag found, so a changed node skips its cells and children.
    if (m_changed)
        return true;
    for (const KV_Data* cell : m_cells)
        if (cell->HasChanged())
            return true;
    for (const KV_ControllableData* child : m_childNodes)
        if (child->HasChanges())
            return true;
    return false;
}

bool KV_ControllableData::HasUpdates() const
{
    if (m_updated)
        return true;
    for (const KV_Data* cell : m_cells)
        if (cell->HasUpdated())
            return true;
    for (const KV_ControllableData* child : m_childNodes)
        if (child->HasUpdates())
            return true;
    return false;
}

void KV_ControllableData::NotifyChildNodeChanged()
{
    m_changed = true;
    // NoteChange runs before the notify check, so the owners' change summary hears of the change
    // even when m_notifyOwner is false.
    NoteChange();
    if (m_owner && m_notifyOwner)
        m_owner->NotifyChildNodeChanged();
}

void KV_ControllableData::NoteChange()
{
    if (m_owner)
        m_owner->NoteChange();
}

void KV_ControllableData::NotifyChildNodeUpdated()
{
    m_updated = true;
    if (m_owner && m_notifyOwner)
        m_owner->NotifyChildNodeUpdated();
}

bool KV_ControllableData::IsOperationAllowed(KV_Operation operation, const KV_User* /*user*/) const
{
    return KV_Helper::HasOperationRight(m_allowedOperations, operation);
}

void KV_ControllableData::TryOperationAllowed(KV_Operation operation) const
{
    if (!IsOperationAllowed(operation, nullptr))
        throw KV_Exception(KV_ErrorCode::OperationDenied, ERROR_MSG_OperationDenied, 0);
}

void KV_ControllableData::MarkChanged(bool changed)
{
    m_changed = changed;
    // Clearing reaches nobody; only setting the flag feeds the owners' change summary.
    if (changed)
        NoteChange();
}

void KV_ControllableData::MarkUpdated(bool updated)
{
    m_updated = updated;
}

void KV_ControllableData::ResetChangedFlag()
{
    m_changed = false;
    for (KV_Data* cell : m_cells)
        cell->MarkChanged(false);
    for (KV_ControllableData* child : m_childNodes)
        child->ResetChangedFlag();
}

void KV_ControllableData::ResetUpdatedFlag()
{
    m_updated = false;
    for (KV_Data* cell : m_cells)
        cell->MarkUpdated(false);
    for (KV_ControllableData* child : m_childNodes)
        child->ResetUpdatedFlag();
}

bool KV_ControllableData::AnyCellChanged(std::initializer_list<const KV_Data*> cells)
{
    for (const KV_Data* cell : cells)
        if (cell->HasChanged())
            return true;
    return false;
}

bool KV_ControllableData::AnyCellUpdated(std::initializer_list<const KV_Data*> cells)
{
    for (const KV_Data* cell : cells)
        if (cell->HasUpdated())
            return true;
    return false;
}

void KV_ControllableData::ClearCellMarks(std::initializer_list<KV_Data*> cells, bool changed)
{
    for (KV_Data* cell : cells)
    {
        if (changed)
            cell->MarkChanged(false);
        else
            cell->MarkUpdated(false);
    }
}

void KV_ControllableData::SetNotifyOwner(bool notifyOwner)
{
    m_notifyOwner = notifyOwner;
}

bool KV_ControllableData::GetNotifyOwner() const
{
    return m_notifyOwner;
}

KV_ControllableData* KV_ControllableData::GetOwner() const
{
    return m_owner;
}

KV_ProjectManager* KV_ControllableData::GetProjectManager() const
{
    // The walk starts at this node itself: a root answers from its own links, and any other node
    // answers from the nearest ancestor that has them.
    for (const KV_ControllableData* node = this; node; node = node->m_owner)
        if (node->m_root)
            return node->m_root->projectManager;
    return nullptr;
}

const KV_TimeStampFormat* KV_ControllableData::GetTimestampFormat() const
{
    for (const KV_ControllableData* node = this; node; node = node->m_owner)
        if (node->m_root)
            return node->m_root->timestampFormat;
    return nullptr;
}

} // namespace Korvalith_internal
