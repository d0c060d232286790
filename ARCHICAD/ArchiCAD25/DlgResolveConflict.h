#pragma once

#include "ACUIDialog.h"
#include "DG.h"

namespace Korvalith_internal {
class KV_Issue;
} // namespace Korvalith_internal

// The conflict dialog's items, numbered as in the resource file.
namespace DlgResolveConflictItems {
enum Item : short
{
    OkButton = 1,
    CancelButton,
    ChangedText,
    ChooseText,
    KeepRadio,
    DiscardRadio,
    WebAppButton
};
} // namespace DlgResolveConflictItems

// Tells the user in one message why the issue's last publish failed.
void CheckIssuePublishErrors(Korvalith_internal::KV_Issue* issue);

// The modal dialog for an issue whose publish met newer data on the server:
// keep the local changes and publish them over the server's version, or
// discard them and reload the issue; a third button shows it online.
class DlgResolveConflict
{
public:
    static const short DialogId = 32730;

    DlgResolveConflict() = default;

    // Runs the dialog for the issue (not owned); true when the user confirmed a choice.
    bool Show(Korvalith_internal::KV_Issue* issue, unsigned code);

private:
    friend class VarzoLib::ACUI::Dialog;
    // The host's messages, through the dialog holder's shared callback.
    short OnMessage(VarzoLib::ACUI::DialogMessage message);
    void OnInit();
    void TranslateCaptions();
    void OnChange(short item);
    void ChangeIssue();
    void OverwriteChanges();
    void DiscardChanges();
    // Reads the issue again; false after telling the user why that failed.
    bool ReloadIssue();
    void ShowItemInWebApp();

    VarzoLib::ACUI::Dialog m_dialog;
    short m_dialogId = 0;
    Korvalith_internal::KV_Issue* m_issue = nullptr;
    unsigned m_messageCode = 0;
    bool m_cancelled = false;
};
