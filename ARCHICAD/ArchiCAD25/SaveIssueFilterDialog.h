#pragma once

#include "ObjectDialogs.h"
#include "UniString.h"

// The small dialog that asks for the name a filter is saved under.
class SaveIssueFilterDialog : public DG::ModalDialog, public DG::ButtonItemObserver, public DG::TextEditBaseObserver
{
public:
    static const short DialogId = 32751;

    enum Items : short
    {
        OkButtonId = 1,
        CancelButtonId,
        NameLabelId,
        NameEditId
    };

    SaveIssueFilterDialog();
    ~SaveIssueFilterDialog() override;

    // The name without leading and trailing blanks.
    GS::UniString GetSaveFilterName() const;

    void ButtonClicked(const DG::ButtonClickEvent& event) override;
    void TextEditChanged(const DG::TextEditChangeEvent& event) override;

private:
    DG::Button okButton;
    DG::Button cancelButton;
    DG::Item nameLabel;
    DG::TextEdit nameEdit;
    GS::UniString name;
};
