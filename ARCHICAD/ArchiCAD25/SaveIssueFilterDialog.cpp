#include "SaveIssueFilterDialog.h"

#include "ACAPI.h"

SaveIssueFilterDialog::SaveIssueFilterDialog()
    : DG::ModalDialog(ACAPI_GetOwnResModule(), DialogId, ACAPI_GetOwnResModule()), okButton(*this, OkButtonId),
      cancelButton(*this, CancelButtonId), nameLabel(*this, NameLabelId), nameEdit(*this, NameEditId)
{
    okButton.Attach(*this);
    cancelButton.Attach(*this);
    nameEdit.Attach(*this);
}

SaveIssueFilterDialog::~SaveIssueFilterDialog() = default;

GS::UniString SaveIssueFilterDialog::GetSaveFilterName() const { return name; }

void SaveIssueFilterDialog::ButtonClicked(const DG::ButtonClickEvent& event)
{
    if (event.GetSource() == &okButton)
    {
        // OK starts enabled; a blank name is never accepted, so nothing is saved without a name.
        if (!GetSaveFilterName().IsEmpty())
            PostCloseRequest(Accept);
    }
    else if (event.GetSource() == &cancelButton)
    {
        PostCloseRequest(Cancel);
    }
}

void SaveIssueFilterDialog::TextEditChanged(const DG::TextEditChangeEvent& event)
{
    if (event.GetSource() != &nameEdit)
        return;
    // Kept here: the item's text is gone once the dialog has closed.
    name = nameEdit.GetText();
    name.Trim();
    okButton.SetStatus(!name.IsEmpty());
}
