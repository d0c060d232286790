#pragma once

#include "DG.h"

namespace VarzoLib {
namespace ACUI {

// Runs one of the add-on's dialog resources as a modal dialog; the dialog
// object keeps the holder as a member and reads the user's choice itself.
class Dialog
{
public:
    Dialog() = default;

    // Stores the resource, the static callback and its user data; always true.
    bool Initialize(short resourceId, DGDialCallBack callback, DGUserData userData);
    // Runs the dialog to its end; true once it has closed, whatever its result.
    bool Show();

private:
    short m_resourceId = 0;
    DGDialCallBack m_callback = nullptr;
    DGUserData m_userData = 0;
};

} // namespace ACUI
} // namespace VarzoLib
