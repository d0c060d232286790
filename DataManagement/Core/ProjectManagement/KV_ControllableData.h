#pragma once

#include <atomic>
#include <initializer_list>
#include <memory>
#include <type_traits>
#include <vector>

#include "KV_AllowedOperations.h"
#include "KV_Operation.h"
#include "KV_PointerList.h"
#include "KV_TimeStampFormat.h"

namespace Korvalith_internal {

class KV_Data;
class KV_ProjectManager;
class KV_User;

// Base of every tracked model object. It places the object in the ownership
// tree (an owner, or at the root the project manager), holds the operations
// the active user may perform on it, and tracks local changes and server
// updates over the object's cells and child nodes.
//
// The derived class registers its cells (after SetParameters on each) in
// m_cells and its sub-objects in m_childNodes while it initialises itself,
// and fills m_allowedOperations. The lists do not own what they point to.
// A node with a fixed handful of cells (a point) may instead answer the
// walks itself over them, and so keep no list at all.
class KV_ControllableData
{
public:
    KV_ControllableData();
    // A root node (the project). Its project manager also gives the time
    // stamps below it their display format; the manager's class must be
    // complete where a root is made.
    template <class Manager, std::enable_if_t<std::is_base_of_v<KV_TimeStampFormat, Manager>, int> = 0>
    explicit KV_ControllableData(Manager* projectManager)
        : KV_ControllableData(static_cast<KV_ProjectManager*>(projectManager), projectManager)
    {
    }
    // A node owned by another node.
    explicit KV_ControllableData(KV_ControllableData* owner);
    virtual ~KV_ControllableData();

    virtual bool HasChanges() const;
    virtual bool HasUpdates() const;
    // Called by a cell or child node of this node when it changed locally.
    virtual void NotifyChildNodeChanged();
    // Called by a cell or child node of this node when a merge updated it.
    virtual void NotifyChildNodeUpdated();
    // Tells the owners above that something at or below this node changed
    // locally, whether or not it notifies its owner. Every local change mark
    // comes here; a node that keeps a summary of its subtree's changes (the
    // issue) stops the walk.
    virtual void NoteChange();
    // The base answers from the allowed-operation set; the user is not used.
    virtual bool IsOperationAllowed(KV_Operation operation, const KV_User* user) const;
    // Throws KV_Exception code OperationDenied when the operation is not allowed.
    virtual void TryOperationAllowed(KV_Operation operation) const;
    // Set this node's own flag only: nobody is told, cells and children stay.
    virtual void MarkChanged(bool changed);
    virtual void MarkUpdated(bool updated);
    // Clear the flag on this node, its cells and its whole subtree, silently.
    virtual void ResetChangedFlag();
    virtual void ResetUpdatedFlag();

    void SetNotifyOwner(bool notifyOwner);
    bool GetNotifyOwner() const;
    KV_ControllableData* GetOwner() const;
    // The first project manager found walking up the owner chain, or null.
    KV_ProjectManager* GetProjectManager() const;
    // The display format of that project manager, or null.
    const KV_TimeStampFormat* GetTimestampFormat() const;

private:
    KV_ControllableData(KV_ProjectManager* projectManager, const KV_TimeStampFormat* timestampFormat);

    // Only a root has these: kept apart so that the many other nodes pay one pointer.
    struct RootLinks
    {
        KV_ProjectManager* projectManager;
        const KV_TimeStampFormat* timestampFormat;
    };
    std::unique_ptr<const RootLinks> m_root;

protected:
    // The walks' steps over a fixed list of cells, for nodes that register none.
    static bool AnyCellChanged(std::initializer_list<const KV_Data*> cells);
    static bool AnyCellUpdated(std::initializer_list<const KV_Data*> cells);
    static void ClearCellMarks(std::initializer_list<KV_Data*> cells, bool changed);

    KV_PointerList<KV_Data> m_cells;
    KV_PointerList<KV_ControllableData> m_childNodes;
    KV_AllowedOperations m_allowedOperations;
    KV_ControllableData* m_owner = nullptr;
    bool m_notifyOwner = false;
    // Read and reset from the project's worker thread (thumbnail merges, publishing)
    // while the user-interface thread asks for changes.
    std::atomic<bool> m_changed{false};
    std::atomic<bool> m_updated{false};
};

} // namespace Korvalith_internal
