/*
 * Fills the information dialog at init with the add-on's fixed version, the client version, the
 * data library's interface version, and the server's service and database versions read from the
 * project manager. It then waits for OK or Cancel. Show returns the closing button, which
 * OnMessage records.
 */
#include "DlgInfo.h"

#include "ACUIControls.h"
#include "KV_ProjectManager.h"
#include "Main.h"
#include "TypeConv.h"

using VarzoLib::ACUI::Controls;

namespace {

// Shown together with the client version in the version line.
const char* const addOnVersion = "7.0";

// The server reports "Not connected" without a connection; the language has its own text for it.
GS::UniString ServerText(const std::wstring& text)
{
    const GS::UniString shown = TypeConv::Wstring2UniString(text);
    // Any other server text is shown as it came.
    if (shown.IsEqual("not connected", true))
        return Main::GetText("TEXT_NOT_CONNECTED");
    return shown;
}

} // namespace

short DlgInfo::Show()
{
    m_dialog.Initialize(DialogId, *this, "DlgInfo::OnMessage");
    m_dialog.Show();
    return m_result;
}

// A failed opening shows what was filled before: the shared callback answers 0.
short DlgInfo::OnMessage(VarzoLib::ACUI::DialogMessage message)
{
    switch (message.message)
    {
    case DG_MSG_INIT:
        // The message's dialog id is kept before OnInit runs; OnInit then sets the fixed id.
        m_dialogId = message.dialId;
        OnInit();
        return 0;
    case DG_MSG_CLICK:
        if (message.item == DlgInfoItems::OkButton || message.item == DlgInfoItems::CancelButton)
        {
            // Recorded so Show can return it; answering with the item number ends the dialog. Any
            // other ending leaves the default DG_CANCEL.
            m_result = message.item;
            return message.item;
        }
        return 0;
    case DG_MSG_ITEMHELP:
        // Answers 1 when a tooltip text was set.
        return Main::SetTooltip(message.dialId, message.item, message.data) ? 1 : 0;
    default:
        return 0;
    }
}

void DlgInfo::OnInit()
{
    m_dialogId = DialogId;
    Main::SetDialogsizeFromGRC(m_dialogId);
    DGSetDialogTitle(m_dialogId, Main::GetText("INFO_DIALOGNAME"));
    Main::TranslateCaption(m_dialogId, "GUI_OK", DlgInfoItems::OkButton);
    Main::TranslateCaption(m_dialogId, "GUI_CANCEL", DlgInfoItems::CancelButton);
    Main::TranslateCaption(m_dialogId, "INFO_GRP_INFO", DlgInfoItems::InfoGroupText);
    Main::TranslateCaption(m_dialogId, "INFO_LBL_API", DlgInfoItems::ApiLabel);
    Main::TranslateCaption(m_dialogId, "INFO_LBL_WS", DlgInfoItems::ServiceLabel);
    Main::TranslateCaption(m_dialogId, "INFO_LBL_DB", DlgInfoItems::DatabaseLabel);
    Controls::SetText(
        m_dialogId, DlgInfoItems::VersionText,
        Main::GetText2("INFO_VERSION_BUILD", addOnVersion, TypeConv::Wstring2UniString(Main::CLIENT_VERSION)));
    // Whichever of this dialog and the palette opens first creates the manager.
    Korvalith_internal::KV_ProjectManager* manager = Main::GetProjectManager();
    // The manager's wide strings are converted before display; the service and database texts also
    // go through ServerText.
    Controls::SetText(m_dialogId, DlgInfoItems::ApiVersionText,
                      TypeConv::Wstring2UniString(manager->GetAPIVersionString()));
    Controls::SetText(m_dialogId, DlgInfoItems::ServiceVersionText, ServerText(manager->GetWSVersionString()));
    Controls::SetText(m_dialogId, DlgInfoItems::DatabaseVersionText, ServerText(manager->GetDBVersionString()));
    Controls::SetText(m_dialogId, DlgInfoItems::CopyrightText, Main::GetCopyRightString());
}
