#pragma once

#include "HashTable.h"
#include "ObjectDialogs.h"
#include "UniString.h"

// The issue list's column chooser (resource 32761): one row per offered
// column with a check mark, a separator, then the command rows. Checks are
// toggled on the shared descriptors; a command row closes the popup and names
// its category in the reset flag.
class DlgMultiSelectCheckBoxPopup : public DG::ModalDialog, public DG::PanelObserver, public DG::ListBoxObserver
{
public:
    static constexpr short DialogId = 32761;
    static constexpr short CheckedIcon = 32365;
    static constexpr short UncheckedIcon = 32366;
    static constexpr short CheckColumnWidth = 18;
    // The host's text widths fall short of the drawn rows by this factor.
    static constexpr double TextWidthScale = 1.0590809628008753;

    using CommandTable = GS::HashTable<DG::Command, DG::CommandDescriptor*>;

    explicit DlgMultiSelectCheckBoxPopup(CommandTable commands);
    ~DlgMultiSelectCheckBoxPopup() override;

    const CommandTable& GetCommandTable() const { return m_commands; }
    // The category of the command row clicked; empty when none was.
    GS::UniString GetResetFlag() const { return m_resetFlag; }
    // Toggles the check of the column in the row.
    void ListBoxChecksSet(short row);

    void PanelOpened(const DG::PanelOpenEvent& event) override;
    void ListBoxClicked(const DG::ListBoxClickEvent& event) override;

private:
    // The descriptor of the row's command; null for a separator or an unknown value.
    DG::CommandDescriptor* RowDescriptor(short row) const;

    DG::SingleSelListBox m_list;
    GS::UniString m_resetFlag;
    DG::Icon m_checkedIcon;
    DG::Icon m_uncheckedIcon;
    CommandTable m_commands;
};
