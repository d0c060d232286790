#pragma once

#include "ACAPI.h"
#include "ACUIDialog.h"
#include "Array.h"
#include "DG.h"
#include "UniString.h"

#include <array>

namespace Korvalith_internal {
class KV_ViewPoint;
} // namespace Korvalith_internal

// The viewpoint information dialog's items, numbered as in the resource file.
namespace DlgIFCinfoItems {
enum Item : short
{
    CloseButton = 1,
    CancelButton,
    SummaryText,
    ComponentList,
    GlobalIdLabel,
    GlobalIdText,
    GuidLabel,
    GuidText,
    CheckButton
};
} // namespace DlgIFCinfoItems

// The modal dialog that tells what a viewpoint holds, lists its components,
// checks which of them the host model holds and selects a picked row's elements.
class DlgIFCinfo
{
public:
    static const short DialogId = 32740;

    // One tab column of the component list.
    struct TabColumn
    {
        short begin = 0;
        short end = 0;
        short justification = 0;
        short truncation = 0;
        bool separator = false;
        bool disabled = false;
    };

    DlgIFCinfo() = default;
    ~DlgIFCinfo() = default;

    // Shows the viewpoint (not owned; may be null) until the dialog closes.
    void Show(Korvalith_internal::KV_ViewPoint* viewpoint);

    void OnInit();
    void TranslateCaptions();
    // Fills the list from the viewpoint's components and counts the visible, selected and coloured ones.
    void LoadComponentList();
    // Looks every row's component up in the host model; the database current before stays current.
    void CheckComponentPresence();
    void OnChange(short item);
    // The picked row's GlobalId and GUID into their text fields; nothing without a picked row.
    void UpdateGuidInfo();
    // Selects the elements the last presence check found under the GlobalId, and nothing else.
    void SelectComponent(const GS::UniString& globalId);
    // Width change in the low 16 bits, height change in the next 16.
    void OnGrow(DGMessageData data);
    short OnTooltip(short item, DGMessageData help);
    void OnClick(short item);
    // The column begins where the previous one ends.
    void SetTab(short column, short width, short justification);

private:
    friend class VarzoLib::ACUI::Dialog;
    // The host's messages, through the dialog holder's shared callback.
    short OnMessage(VarzoLib::ACUI::DialogMessage message);
    GS::UniString Summary();
    GS::UniString CountsText();

    VarzoLib::ACUI::Dialog m_dialog;
    short m_dialogId = 0;
    bool m_opened = false;
    Korvalith_internal::KV_ViewPoint* m_viewpoint = nullptr;
    std::array<TabColumn, 6> m_columns{};
    GS::Array<GS::UniString> m_foundGlobalIds;
    GS::Array<API_Guid> m_foundElements;
    int m_visibleCount = 0;
    int m_selectedCount = 0;
    int m_colouredCount = 0;
};
