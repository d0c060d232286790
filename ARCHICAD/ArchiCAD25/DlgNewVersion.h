#pragma once

#include "ACUIDialog.h"
#include "DG.h"

// The new-version dialog's items, numbered as in the resource file.
namespace DlgNewVersionItems {
enum Item : short
{
    InstallButton = 1,
    CloseButton,
    AnnouncementText,
    MoreInfoButton
};
} // namespace DlgNewVersionItems

// The modal dialog the palette's new-version button opens: install the newer
// add-on from the address the update check returned, or read the release history.
class DlgNewVersion
{
public:
    static const short DialogId = 32610;

    DlgNewVersion() = default;
    ~DlgNewVersion() = default;

    // Runs the dialog until its close button.
    void Show();
    // The item's tool tip from the resource's help anchor.
    short OnTooltip(short item, DGMessageData msgData) const;

private:
    friend class VarzoLib::ACUI::Dialog;
    // The host's messages, through the dialog holder's shared callback.
    short OnMessage(VarzoLib::ACUI::DialogMessage message);
    void OnInit();
    void TranslateCaptions() const;
    void OnClick(short item) const;

    VarzoLib::ACUI::Dialog m_dialog;
    short m_dialogId = 0;
};
