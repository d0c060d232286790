#pragma once

#include "DG.h"
#include "Guid.h"

namespace VarzoLib {
namespace ACUI {

// Names the add-on's one palette to the dialog manager for docking.
extern const GS::Guid m_paletteGuid;

// Holds the add-on's dockable palette (or runs its resource modally); the
// main palette derives from it.
class Palette
{
public:
    Palette() = default;

    // Stores the resource, the static callback and its user data; always true.
    bool Initialize(short resourceId, DGDialCallBack callback, DGUserData userData);
    // Creates and shows the dockable palette above the other modeless windows; always true.
    bool ShowModeless();
    // Runs the resource as a modal dialog and keeps its result as the dialog id; always true.
    bool Show();
    bool IsModeless() const { return m_modeless; }
    void SetTopMost();
    short GetModelessPageId() const { return m_dialogId; }
    short GetDialogID() const { return m_dialogId; }
    bool IsDocked() const;

protected:
    DGUserData m_userData = 0;
    bool m_modeless = false;
    short m_resourceId = 0;
    DGDialCallBack m_callback = nullptr;
    short m_dialogId = 0;
};

} // namespace ACUI
} // namespace VarzoLib
