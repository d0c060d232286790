#pragma once

#include "ACUIDialog.h"
#include "DG.h"

// The information dialog's items, numbered as in the resource file.
namespace DlgInfoItems {
enum Item : short
{
    OkButton = 1,
    CancelButton,
    ButtonSeparator,
    InfoGroupText,
    VersionText,
    VersionSeparator,
    ApiLabel,
    ServiceLabel,
    DatabaseLabel,
    ApiVersionText,
    ServiceVersionText,
    DatabaseVersionText,
    CopyrightText
};
} // namespace DlgInfoItems

// The modal information dialog: the add-on's version and build, the data
// library's interface version and the connected server's versions.
class DlgInfo
{
public:
    static const short DialogId = 32555;

    DlgInfo() = default;

    // Runs the dialog to its end; the button that closed it (DG_OK or DG_CANCEL).
    short Show();

private:
    friend class VarzoLib::ACUI::Dialog;
    // The host's messages, through the dialog holder's shared callback.
    short OnMessage(VarzoLib::ACUI::DialogMessage message);
    void OnInit();

    VarzoLib::ACUI::Dialog m_dialog;
    short m_dialogId = 0;
    short m_result = DG_CANCEL;
};
