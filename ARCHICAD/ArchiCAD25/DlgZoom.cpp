/*
 * Runs the modal zoom dialog for one snapshot. Show stores the snapshot and starts the dialog
 * holder, which routes the host's messages to OnMessage. The init message runs OnInit, which fills
 * the picture and title and resets the click state. A double click sets m_doubleClicked, and Show
 * hands that flag back to the caller once the dialog closes.
 */
#include "DlgZoom.h"

#include "ACUIImageControls.h"
#include "Main.h"
#include "TI.h"

#include <cstdint>
#include <cstdlib>

namespace {

// The host's close request; the dialog lets it pass.
const short closeRequestMessage = 2;
// Resize kinds from this one on are the host's own, not the user's.
const int firstHostResizeKind = DG_RSZ_HOST;

} // namespace

bool DlgZoom::Show(Korvalith_internal::KV_SnapShot* snapshot, bool& doubleClicked)
{
    m_snapshot = snapshot;
    m_dialog.Initialize(DialogId, *this, "DlgZoom::OnMessage");
    m_dialog.Show();
    doubleClicked = m_doubleClicked;
    return true;
}

short DlgZoom::OnMessage(VarzoLib::ACUI::DialogMessage message)
{
    const short item = message.item;
    switch (message.message)
    {
    case DG_MSG_INIT:
        // Only this dialog's own init message runs OnInit.
        if (message.dialId == DialogId)
            OnInit();
        return 0;
    case closeRequestMessage:
        return 0;
    case DG_MSG_CLOSE:
        return item;
    case DG_MSG_CLICK:
        if (item == DlgZoomItems::CloseButton || item == DlgZoomItems::CancelButton)
            return item;
        // A click on the picture leaves without going to the viewpoint.
        DGAbortModalDialog(message.dialId);
        return 0;
    case DG_MSG_DOUBLECLICK:
        m_doubleClicked = true;
        return item;
    case DG_MSG_RESIZE:
        // The low 16 bits of the data hold the resize kind; only resizes made by the user recentre
        // the picture.
        if (static_cast<std::uint16_t>(message.data) < firstHostResizeKind)
            OnResize(item);
        return 0;
    case DG_MSG_ITEMHELP:
        return Main::SetTooltip(message.dialId, item, message.data) ? 1 : 0;
    default:
        return 0;
    }
}

void DlgZoom::OnInit()
{
    // Set first, because SetPicture and TranslateCaptions both address the dialog through it.
    m_dialogId = DialogId;
    SetPicture();
    TranslateCaptions();
    m_centring = true;
    m_doubleClicked = false;
    m_lastClickTime = -1;
}

void DlgZoom::SetPicture()
{
    // Without an image the picture item stays empty.
    VarzoLib::ACUI::ImageControls::SetPictureControlFromSnapshot(m_dialogId, DlgZoomItems::Picture, m_snapshot);
}

void DlgZoom::TranslateCaptions() { DGSetDialogTitle(m_dialogId, Main::GetText("ZOOM_DIALOGNAME")); }

void DlgZoom::OnResize(short)
{
    if (!m_centring)
        return;
    short width = 0;
    short height = 0;
    DGGetDialogClientSize(m_dialogId, VarzoLib::ACUI::ClientAreaSize, &width, &height);
    // DGMoveItem takes offsets: a client width of 400 and a picture from left 10 to right 210 give
    // dx = (400 - 200) / 2 - 10 = 90.
    const DG_Rect rect = DGGetItemRect(m_dialogId, DlgZoomItems::Picture);
    // Integer division truncates toward zero, also for a picture larger than the client area.
    const int dx = (width - rect.right + rect.left) / 2 - rect.left;
    // The same centring, reached through the bottom edge: height 300, top 10 and bottom 110 give
    // (300 + 100) / 2 - 110 = 90.
    const int dy = (height - rect.top + rect.bottom) / 2 - rect.bottom;
    DGMoveItem(m_dialogId, DlgZoomItems::Picture, static_cast<short>(dx), static_cast<short>(dy));
}

bool DlgZoom::IsDoubleClick(short item)
{
    if (item != DlgZoomItems::Picture)
        return false;
    GSTimeRecord now;
    TIGetTimeRecord(TIGetTime(), &now, TI_CURRENT_TIME);
    // The time 10:00:01.250 gives 360000 + 10 + 2 = 360012; two clicks less than 5 tenths apart
    // count as a double.
    const int time = now.hour * 36000 + now.minute * 600 + now.second * 10 + now.milliSecond / 100;
    const bool isDouble = std::abs(time - m_lastClickTime) < 5;
    if (isDouble)
        m_doubleClicked = true;
    m_lastClickTime = time;
    return isDouble;
}

void DlgZoom::OnDoubleClick(short) { m_doubleClicked = true; }

void DlgZoom::OnClick(short) { DGAbortModalDialog(m_dialogId); }

void DlgZoom::OnClose() {}

short DlgZoom::OnTooltip(short item, DGMessageData help) { return Main::SetTooltip(m_dialogId, item, help) ? 1 : 0; }
