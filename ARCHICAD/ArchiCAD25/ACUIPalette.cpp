/*
 * Keeps a palette's resource, callback and user data. It then either creates the palette as a
 * dockable modeless window under one fixed GUID or runs it modally. The later calls (z-order,
 * docking state, the id getters) act on the dialog id stored by whichever of the two ran last.
 */
#include "ACUIPalette.h"

#include "ACAPI.h"

namespace VarzoLib {
namespace ACUI {

namespace {

// The dialog manager's top of the window order.
const short topPosition = -32768;
// The docking kind the palette refuses.
const short refusedDockKind = 2;

} // namespace

const GS::Guid m_paletteGuid(GS::UniString("{E42A9583-EFBE-4C64-A7A0-432D99C7BDEB}"));

bool Palette::Initialize(short resourceId, DGDialCallBack callback, DGUserData userData)
{
    m_resourceId = resourceId;
    m_callback = callback;
    m_userData = userData;
    return true;
}

bool Palette::ShowModeless()
{
    m_modeless = true;
    m_dialogId = DGCreateDockablePalette(ACAPI_GetOwnResModule(), m_resourceId, ACAPI_GetOwnResModule(), m_callback,
                                         m_userData, m_paletteGuid);
    // One docking kind is disabled right after creation. Event processing begins and the window is
    // shown only after that.
    DGDisablePaletteDock(m_paletteGuid, refusedDockKind);
    DGBeginProcessEvents(m_dialogId);
    DGShowModelessDialog(m_dialogId, topPosition);
    return true;
}

bool Palette::Show()
{
    m_modeless = false;
    // The modal run's result is stored as the dialog id, so after a modal Show the id getters
    // return that result rather than the id of an open window.
    m_dialogId = DGModalDialog(ACAPI_GetOwnResModule(), m_resourceId, ACAPI_GetOwnResModule(), m_callback, m_userData);
    return true;
}

void Palette::SetTopMost()
{
    DGSetDialogZPosition(m_dialogId, topPosition);
}

bool Palette::IsDocked() const
{
    return DGIsPaletteDocked(m_dialogId);
}

} // namespace ACUI
} // namespace VarzoLib
