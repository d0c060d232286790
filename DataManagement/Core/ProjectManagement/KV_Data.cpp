/*
 * Implements the cell's flags and its link to the owning node. The owner pointer may be null, and
 * then marks reach nobody and every operation check passes.
 */
#include "KV_Data.h"

#include "KV_ControllableData.h"

namespace Korvalith_internal {

KV_Data::KV_Data(KV_ControllableData* owner) : m_owner(owner)
{
}

void KV_Data::MarkChanged(bool changed)
{
    m_changed = changed;
    if (!changed || !m_owner)
        return;
    // NoteChange goes first and does not depend on m_notifyOwner, so the owners' change summary
    // counts this cell even when the owner itself is not told.
    m_owner->NoteChange();
    if (m_notifyOwner)
        m_owner->NotifyChildNodeChanged();
}

void KV_Data::MarkUpdated(bool updated)
{
    m_updated = updated;
    if (updated && m_owner && m_notifyOwner)
        m_owner->NotifyChildNodeUpdated();
}

void KV_Data::SetNotifyOwner(bool notifyOwner)
{
    m_notifyOwner = notifyOwner;
}

bool KV_Data::GetNotifyOwner() const
{
    return m_notifyOwner;
}

void KV_Data::SetParameters(KV_ControllableData* owner, bool notifyOwner, KV_Operation operation)
{
    m_owner = owner;
    m_notifyOwner = notifyOwner;
    m_operation = operation;
}

// Keeps the owner set by the constructor or an earlier call.
void KV_Data::SetParameters(bool notifyOwner, KV_Operation operation)
{
    m_notifyOwner = notifyOwner;
    m_operation = operation;
}

KV_ControllableData* KV_Data::GetOwner() const
{
    return m_owner;
}

KV_Operation KV_Data::GetOperation() const
{
    return m_operation;
}

void KV_Data::TryOperationAllowed(KV_Operation operation) const
{
    if (m_owner)
        m_owner->TryOperationAllowed(operation);
}

} // namespace Korvalith_internal
