#pragma once

#include "ACUIDialog.h"
#include "DG.h"

namespace Korvalith_internal {
class KV_SnapShot;
} // namespace Korvalith_internal

// The snapshot zoom dialog's items, numbered as in the resource file.
namespace DlgZoomItems {
enum Item : short
{
    CloseButton = 1,
    CancelButton,
    Picture
};
} // namespace DlgZoomItems

// The modal dialog that shows a snapshot enlarged, centred while the user
// resizes it; a double click asks the caller to go to the viewpoint.
class DlgZoom
{
public:
    static const short DialogId = 32540;

    DlgZoom() = default;
    ~DlgZoom() = default;

    // Shows the snapshot (not owned) until the dialog closes; doubleClicked tells whether it closed by a
    // double click. Always true.
    bool Show(Korvalith_internal::KV_SnapShot* snapshot, bool& doubleClicked);

    void OnInit();
    // Puts the snapshot into the picture item again.
    void SetPicture();
    void TranslateCaptions();
    // Moves the picture to the middle of the client area while centring is on.
    void OnResize(short item);
    // True when a click on the picture follows the previous one within half a second.
    bool IsDoubleClick(short item);
    void OnDoubleClick(short item);
    // Closes the dialog without a result.
    void OnClick(short item);
    void OnClose();
    short OnTooltip(short item, DGMessageData help);

private:
    friend class VarzoLib::ACUI::Dialog;
    // The host's messages, through the dialog holder's shared callback.
    short OnMessage(VarzoLib::ACUI::DialogMessage message);

    VarzoLib::ACUI::Dialog m_dialog;
    short m_dialogId = 0;
    bool m_centring = false;
    bool m_doubleClicked = false;
    // Tenths of a second since midnight.
    int m_lastClickTime = 0;
    Korvalith_internal::KV_SnapShot* m_snapshot = nullptr;
};
