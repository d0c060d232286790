#pragma once

#include "KV_Operation.h"

namespace Korvalith_internal {

class KV_ControllableData;

// Base of every attribute cell of a tracked model object. A cell knows the
// object that owns it and the operation that guards it, and remembers whether
// its value was changed locally or updated by a server merge.
//
// The class has no virtual function: a cell is always a member of its owner
// and is destroyed as its own type.
class KV_Data
{
public:
    explicit KV_Data(KV_ControllableData* owner);

    // Inline: change checks walk every cell of every issue.
    bool HasChanged() const { return m_changed; }
    bool HasUpdated() const { return m_updated; }

    // Setting a flag to true tells the owner when notify-owner is set;
    // clearing a flag never notifies. A change mark also reaches the owners'
    // change summary (NoteChange) in every case.
    void MarkChanged(bool changed);
    void MarkUpdated(bool updated);

    void SetNotifyOwner(bool notifyOwner);
    bool GetNotifyOwner() const;

    void SetParameters(KV_ControllableData* owner, bool notifyOwner, KV_Operation operation);
    void SetParameters(bool notifyOwner, KV_Operation operation);

    KV_ControllableData* GetOwner() const;
    KV_Operation GetOperation() const;

    // Asks the owner; a cell without owner accepts every change. Not
    // virtual: no cell type refines it, and a table pointer would add eight
    // bytes to each of the thousands of cells of a large project.
    void TryOperationAllowed(KV_Operation operation) const;

protected:
    ~KV_Data() = default;

    KV_Operation m_operation = KV_Operation::Undefined;
    bool m_changed = false;
    bool m_updated = false;
    bool m_notifyOwner = false;
    KV_ControllableData* m_owner = nullptr;
};

} // namespace Korvalith_internal
