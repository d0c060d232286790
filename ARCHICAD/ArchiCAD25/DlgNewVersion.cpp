/*
 * Runs a modal dialog announcing a newer add-on, through a dialog holder that forwards the host's
 * messages to OnMessage. OnInit sizes the dialog and fills its captions from text keys. It also
 * disables Install when the project manager gives no download address. OnClick opens that address
 * or the release-history page on the web site, and only Close ends the dialog.
 */
#include "DlgNewVersion.h"

#include "ACUIControls.h"
#include "KV_ProjectManager.h"
#include "Main.h"
#include "WebSite.h"

using VarzoLib::ACUI::Controls;

namespace {

// Used as the dialog title and filled into the announcement text.
const char* const productName = "Korvalith Topiqa";
const char* const releaseHistoryPage = "Support/Support/Release-history#tpqa";

// Asked again on each call rather than cached, both at init and on Install.
std::wstring DownloadAddress() { return Main::GetProjectManager()->GetAddOnDownloadUrl(); }

} // namespace

void DlgNewVersion::Show()
{
    m_dialog.Initialize(DialogId, *this, "DlgNewVersion::OnMessage");
    m_dialog.Show();
}

short DlgNewVersion::OnTooltip(short item, DGMessageData msgData) const
{
    // Answers 1 when the host was given a tool tip, 0 when none was set.
    return Main::SetTooltip(m_dialogId, item, msgData) ? 1 : 0;
}

short DlgNewVersion::OnMessage(VarzoLib::ACUI::DialogMessage message)
{
    switch (message.message)
    {
    case DG_MSG_INIT:
        OnInit();
        return 0;
    case DG_MSG_CLICK:
        // A non-zero answer ends the modal loop with that item's number.
        if (message.item == DlgNewVersionItems::CloseButton)
            return DlgNewVersionItems::CloseButton;
        // Install and more information leave the dialog open.
        OnClick(message.item);
        return 0;
    case DG_MSG_ITEMHELP:
        return OnTooltip(message.item, message.data);
    default:
        return 0;
    }
}

void DlgNewVersion::OnInit()
{
    m_dialogId = DialogId;
    Main::SetDialogsizeFromGRC(m_dialogId);
    TranslateCaptions();
    if (DownloadAddress().empty())
        DGDisableItem(m_dialogId, DlgNewVersionItems::InstallButton);
}

void DlgNewVersion::TranslateCaptions() const
{
    DGSetDialogTitle(m_dialogId, productName);
    Controls::SetText(m_dialogId, DlgNewVersionItems::AnnouncementText,
                      Main::GetText1("TEXT_TOPIQA_DOWNLOAD_NEW_VERSION", productName));
    Main::TranslateCaption(m_dialogId, "GUI_MOREINFO", DlgNewVersionItems::MoreInfoButton);
    Main::TranslateCaption(m_dialogId, "GUI_INSTALL", DlgNewVersionItems::InstallButton);
    Main::TranslateCaption(m_dialogId, "GUI_CLOSE", DlgNewVersionItems::CloseButton);
}

void DlgNewVersion::OnClick(short item) const
{
    if (item == DlgNewVersionItems::InstallButton)
    {
        const std::wstring address = DownloadAddress();
        // Checked again here, because the address is fetched anew on every call.
        if (!address.empty())
            Main::StartUrl(address);
    }
    else if (item == DlgNewVersionItems::MoreInfoButton)
    {
        // The page path is appended to the site address as it stands.
        Main::ShellOpen(GS::UniString(WebSite::Address) + releaseHistoryPage, std::wstring());
    }
}
