/*
 * Asks the user how to settle an issue whose publish met newer data on the server, and carries out
 * the choice. Show stores the issue and runs the dialog. OnChange enables OK once a radio button
 * is chosen and retitles it, and OK calls ChangeIssue. ChangeIssue either publishes the local
 * changes over the server's version and then reloads, or only reloads. Each failure is shown in an
 * information box whose text is picked from the issue's active error or from the thrown exception;
 * CheckIssuePublishErrors does the same for publish failures elsewhere.
 */
#include "DlgResolveConflict.h"

#include "ACUIControls.h"
#include "DroppedException.h"
#include "KV_ErrorMessages.h"
#include "KV_Exception.h"
#include "KV_Issue.h"
#include "KV_Message.h"
#include "Main.h"
#include "Project.h"
#include "TypeConv.h"

using Korvalith_internal::KV_Exception;
using Korvalith_internal::KV_Issue;
using Korvalith_internal::KV_Message;
using Korvalith_internal::KV_MessageCode;

namespace {

// The per-issue problems whose cause lies in what the issue holds or the server changed: the
// issue-level ones, but for a revoked edit right, which has a text of its own.
bool IsModifiedProblem(KV_MessageCode code)
{
    return code != KV_MessageCode::MessageEditRightRevoked && Project::IsIssueLevelProblem(static_cast<int>(code));
}

void ShowConflictMessage(const GS::UniString& text)
{
    // An information box with one OK button and no title or extra texts.
    Main::ShowMessage(GS::UniString(), text, GS::UniString(), Main::TEXT_OK, GS::UniString(), GS::UniString(),
                      DG_INFORMATION);
}

// The issue's reload reports a failed read as a message on the issue: a lost
// connection is a retrieval failure with the connection text.
bool ReloadLostConnection(const KV_Issue& issue)
{
    // Called only after HasActiveError returned true, so an active error is present to read.
    const KV_Message* error = issue.GetActiveError();
    return error->GetCode() == KV_MessageCode::MessageIssueRetrieveFailed
           && error->GetText() == Korvalith_internal::ERROR_MSG_ConnectionProblem;
}

} // namespace

void CheckIssuePublishErrors(KV_Issue* issue)
{
    // The generic text stays for a null issue, an issue with no active error, or a code that no
    // branch matches.
    const char* key = "TEXT_PUBLISH_ERROR_SINGLE_ISSUE";
    if (issue != nullptr && issue->HasActiveError())
    {
        const KV_MessageCode code = issue->GetActiveError()->GetCode();
        if (IsModifiedProblem(code))
            key = "TEXT_PUBLISH_ERROR_SINGLE_ISSUE_MODIFIED";
        else if (code == KV_MessageCode::MessageConnectionProblem)
            key = "TEXT_PUBLISH_ERROR_SINGLE_ISSUE_CONN";
        else if (code == KV_MessageCode::MessageEditRightRevoked)
            key = "TEXT_PROJECT_PUBLISH_ERROR_EDIT_RIGHTS_REVOKED";
    }
    ShowConflictMessage(Main::GetText(key));
}

bool DlgResolveConflict::Show(KV_Issue* issue, unsigned code)
{
    // The issue must be non-null and must outlive the dialog, since every action uses it.
    m_issue = issue;
    m_messageCode = code;
    // A dialog that never opens confirms nothing.
    m_cancelled = true;
    m_dialog.Initialize(DialogId, *this, "DlgResolveConflict::OnMessage");
    m_dialog.Show();
    // True once OK was pressed and ChangeIssue returned, whether or not the chosen action
    // succeeded.
    return !m_cancelled;
}

// A confirmation whose action failed throws: the shared callback answers 0 and the dialog stays open.
short DlgResolveConflict::OnMessage(VarzoLib::ACUI::DialogMessage message)
{
    const short item = message.item;
    switch (message.message)
    {
    case DG_MSG_INIT:
        OnInit();
        return 0;
    case DG_MSG_CLICK:
        // The web-app button leaves the dialog open; OK runs the chosen action before the dialog
        // closes.
        if (item == DlgResolveConflictItems::WebAppButton)
            ShowItemInWebApp();
        else if (item == DlgResolveConflictItems::CancelButton)
            return item;
        else if (item == DlgResolveConflictItems::OkButton)
        {
            ChangeIssue();
            return item;
        }
        return 0;
    case DG_MSG_CHANGE:
        OnChange(item);
        return 0;
    case DG_MSG_ITEMHELP:
        return Main::SetTooltip(message.dialId, item, message.data) ? 1 : 0;
    default:
        return 0;
    }
}

void DlgResolveConflict::OnInit()
{
    m_dialogId = DialogId;
    Main::SetDialogsizeFromGRC(m_dialogId);
    TranslateCaptions();
    // OK stays disabled until one of the two radio buttons changes, so ChangeIssue runs only after
    // a choice.
    DGDisableItem(m_dialogId, DlgResolveConflictItems::OkButton);
    m_cancelled = true;
}

void DlgResolveConflict::TranslateCaptions()
{
    using namespace DlgResolveConflictItems;
    DGSetDialogTitle(m_dialogId, Main::GetText("GUI_CONFLICT"));
    Main::TranslateCaption(m_dialogId, "GUI_OK", OkButton);
    Main::TranslateCaption(m_dialogId, "GUI_CANCEL", CancelButton);
    Main::TranslateCaption(m_dialogId, "GUI_ISSUE_CHANGED", ChangedText);
    Main::TranslateCaption(m_dialogId, "GUI_CHOOSE_ACTION", ChooseText);
    Main::TranslateCaption(m_dialogId, "GUI_SAVE_CHANGES", KeepRadio);
    Main::TranslateCaption(m_dialogId, "GUI_DISCARD_RELOAD_CHANGES", DiscardRadio);
    Main::TranslateCaption(m_dialogId, "GUI_VIEW_IN_KV", WebAppButton);
}

void DlgResolveConflict::OnChange(short item)
{
    // The OK caption names the action the choice will take.
    if (item == DlgResolveConflictItems::KeepRadio)
        Main::TranslateCaption(m_dialogId, "GUI_PUBLISH", DlgResolveConflictItems::OkButton);
    else if (item == DlgResolveConflictItems::DiscardRadio)
        Main::TranslateCaption(m_dialogId, "TEXT_RESOLVE_OK", DlgResolveConflictItems::OkButton);
    else
        return;
    DGEnableItem(m_dialogId, DlgResolveConflictItems::OkButton);
}

void DlgResolveConflict::ChangeIssue()
{
    // Anything but the keep button being on counts as discard, which is the only other radio
    // button that enables OK.
    if (DGGetItemValLong(m_dialogId, DlgResolveConflictItems::KeepRadio) == 1)
        OverwriteChanges();
    else
        DiscardChanges();
    // Reached even when the action already showed an error to the user.
    m_cancelled = false;
}

void DlgResolveConflict::OverwriteChanges()
{
    try
    {
        m_issue->OverwriteServerChanges();
    }
    catch (...)
    {
        // Reported, and the publish is still tried: it tells the user what the server says.
        LogDroppedException("DlgResolveConflict::OverwriteChanges");
        ShowConflictMessage(Main::GetText1("TEXT_ERROR_INTERNAL", "(OSC)"));
    }
    try
    {
        m_issue->Publish();
    }
    catch (...)
    {
        LogDroppedException("DlgResolveConflict::OverwriteChanges");
        CheckIssuePublishErrors(m_issue);
        return;
    }
    // A publish can also fail without throwing, by leaving an active error on the issue; both
    // paths are reported through CheckIssuePublishErrors.
    if (m_issue->HasActiveError())
    {
        CheckIssuePublishErrors(m_issue);
        return;
    }
    // The issue is reloaded only after a clean publish; if the reload fails, the issue stays
    // included in the next publish.
    if (!ReloadIssue())
        return;
    // With the publish and the reload both done, the issue is taken out of the publish set.
    m_issue->IncludeInPublish(false);
}

// Discarding is a reload alone; a failed reload is reported there and not passed on.
void DlgResolveConflict::DiscardChanges() { ReloadIssue(); }

bool DlgResolveConflict::ReloadIssue()
{
    // Stays null on success, or else names the message to show: a reload that leaves a
    // retrieval-failed error carrying the connection text picks the _CONN message.
    const char* key = nullptr;
    try
    {
        m_issue->Reload();
        if (m_issue->HasActiveError())
            key = ReloadLostConnection(*m_issue) ? "TEXT_RELOAD_ERROR_SINGLE_ISSUE_CONN"
                                                 : "TEXT_RELOAD_ERROR_SINGLE_ISSUE";
    }
    catch (const KV_Exception& error)
    {
        // Only KV_Exception is caught here; any other exception leaves ReloadIssue.
        key = error.GetErrorCode() == KV_ErrorCode::ConnectionProblem ? "TEXT_RELOAD_ERROR_SINGLE_ISSUE_CONN"
                                                                      : "TEXT_RELOAD_ERROR_SINGLE_ISSUE";
    }
    if (key == nullptr)
        return true;
    ShowConflictMessage(Main::GetText(key));
    return false;
}

void DlgResolveConflict::ShowItemInWebApp()
{
    try
    {
        GS::UniString language = Main::usCurrentLanguage;
        // "custom" is never sent to the web page; English is asked for instead.
        if (language == "custom")
            language = "en";
        // Only web addresses and existing files are opened, and never through a shell.
        Main::ShellOpen(TypeConv::Wstring2UniString(m_issue->GetKorvalithUrl()) + "&lang=" + language, std::wstring());
    }
    catch (...)
    {
        // No address, nothing to open.
        LogDroppedException("DlgResolveConflict::ShowItemInWebApp");
    }
}
