/*
 * Shows a viewpoint's contents in a modal dialog. OnMessage passes the dialog manager's messages
 * to OnInit, OnClick, OnChange, OnGrow and OnTooltip. OnInit sets up the six list columns and
 * builds the summary; for camera viewpoints, building the summary also fills the component list
 * and the visible, selected and coloured counts that the summary text reads. The check button
 * looks up each row's GlobalId in the host model, marks the row found or not found, and records
 * GlobalId and element pairs in m_foundGlobalIds and m_foundElements. Picking a row then selects
 * the elements paired with its GlobalId.
 */
#include "DlgIFCinfo.h"

#include "DroppedException.h"
#include "HostCalls.h"
#include "KV_Component.h"
#include "KV_ViewPoint.h"
#include "Main.h"
#include "TypeConv.h"
#include "View.h"

#include <cstdint>
#include <cstdio>
#include <string>

using Korvalith_internal::KV_Component;
using Korvalith_internal::KV_ViewPoint;

namespace {

// Flags passed through TabColumn to the list's tab fields. Every column gets truncateEnd; only the
// three mark columns get centred.
const short truncateEnd = 0x1000;
const short centred = 0x100;
// Shown in the visible or selected cell when the flag is set; otherwise the cell stays empty.
const char* const checkMark = "\u2714";
// Row colours set by CheckComponentPresence: notFoundColour for rows the model lacks, foundColour
// for rows it holds.
const DG_Color notFoundColour{65535, 0, 0};
const DG_Color foundColour{0, 0, 0};

// Tab field numbers of the component list. They are 1-based as the list calls take them, and their
// order matches columnDefinitions and the cells LoadComponentList writes.
enum Column : short
{
    GlobalIdColumn = 1,
    GuidColumn,
    VisibleColumn,
    SelectedColumn,
    ColourColumn,
    TypeColumn
};

// Where a column sits in the list's coordinates, its justification, and the text key of its
// header.
struct ColumnDefinition
{
    short begin;
    short end;
    short justification;
    const char* header;
};

// One entry per m_columns slot, each beginning where the one before ends: 0 to 180, 180 to 430,
// and so on up to 725.
const ColumnDefinition columnDefinitions[] = {
    {0, 180, 0, "GUI_COLUMN_IFC_GUID"},        {180, 430, 0, "GUI_COLUMN_BATID"},
    {430, 485, centred, "GUI_COLUMN_VISIBLE"}, {485, 560, centred, "GUI_COLUMN_SELECTED"},
    {560, 615, centred, "GUI_COLUMN_COLOR"},   {615, 725, 0, "GUI_COLUMN_IFC_TYPE"}};

// Prints one number with the given format into a 32-byte buffer; snprintf cuts off longer output
// instead of writing past the buffer.
GS::UniString Format(const char* format, long long value)
{
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    return GS::UniString(text);
}

// ", N text" with the singular key for exactly one, as the summary's later parts read.
GS::UniString CountPart(unsigned count, const char* singular, const char* plural)
{
    // A count of exactly 1 takes the singular key and any other count, 0 included, takes the
    // plural: 2 clipping planes reads ", 2 " followed by the plural text.
    return Format(", %lld", count) + " " + Main::GetText(count == 1 ? singular : plural);
}

} // namespace

void DlgIFCinfo::Show(KV_ViewPoint* viewpoint)
{
    // Stored before the dialog opens, because OnInit builds the summary from it.
    m_viewpoint = viewpoint;
    m_dialog.Initialize(DialogId, *this, "DlgIFCinfo::OnMessage");
    m_dialog.Show();
}

short DlgIFCinfo::OnMessage(VarzoLib::ACUI::DialogMessage message)
{
    const short item = message.item;
    switch (message.message)
    {
    case DG_MSG_INIT:
        OnInit();
        return 0;
    // Close and Cancel answer with their own item number so the dialog manager ends the modal
    // dialog. Every other click answers 0 and the dialog stays open.
    case DG_MSG_CLICK:
        if (item == DlgIFCinfoItems::CloseButton || item == DlgIFCinfoItems::CancelButton)
            return item;
        OnClick(item);
        return 0;
    case DG_MSG_CHANGE:
        OnChange(item);
        return 0;
    case DG_MSG_GROW:
        OnGrow(message.data);
        return 0;
    case DG_MSG_ITEMHELP:
        // Answers 1 when a tooltip text was set, 0 otherwise.
        return OnTooltip(item, message.data);
    default:
        return 0;
    }
}

void DlgIFCinfo::OnInit()
{
    m_dialogId = DialogId;
    Main::SetDialogsizeFromGRC(m_dialogId);
    TranslateCaptions();

    // The list gets one tab field per m_columns slot before any field is described.
    DGListSetTabFieldCount(m_dialogId, DlgIFCinfoItems::ComponentList, static_cast<short>(m_columns.size()));
    for (std::size_t i = 0; i < m_columns.size(); ++i)
    {
        // Every init rebuilds m_columns from columnDefinitions, overwriting any values set earlier
        // through SetTab.
        const ColumnDefinition& definition = columnDefinitions[i];
        m_columns[i] = TabColumn{definition.begin, definition.end, definition.justification, truncateEnd, false, false};
        const TabColumn& column = m_columns[i];
        // Tab fields are 1-based, so slot i describes field i + 1, matching the Column enum.
        const short field = static_cast<short>(i + 1);
        DGListSetTabFieldData(m_dialogId, DlgIFCinfoItems::ComponentList, field, column.begin, column.end,
                              column.justification, column.truncation, column.separator, !column.disabled);
        DGListSetHeaderItemText(m_dialogId, DlgIFCinfoItems::ComponentList, field, Main::GetText(definition.header));
    }

    // Summary must run before the row count is read, because for camera viewpoints it fills the
    // list. An empty list here means no viewpoint, a viewpoint that is not a camera, or no
    // components, and the check button is then disabled.
    const GS::UniString summary = Summary();
    if (DGListGetItemCount(m_dialogId, DlgIFCinfoItems::ComponentList) == 0)
        DGDisableItem(m_dialogId, DlgIFCinfoItems::CheckButton);
    DGSetItemText(m_dialogId, DlgIFCinfoItems::SummaryText, summary);
    DGRegisterHotKey(m_dialogId, 'c', 0);
    m_opened = true;
}

GS::UniString DlgIFCinfo::Summary()
{
    // A null viewpoint leaves the list empty and shows only this text.
    if (m_viewpoint == nullptr)
        return Main::GetText("TEXT_VIEWPOINT_INFO_NO_VIEWPOINT");
    const unsigned type = m_viewpoint->GetProjectionType();
    // Projection types 1 and 2 are the camera cases and the only ones that load components.
    // Loading must come first because CountsText reads the counts that loading sets.
    if (type == 1 || type == 2)
    {
        LoadComponentList();
        return Main::GetText(type == 1 ? "TEXT_VIEWPOINT_INFO_ORTHO_CAM" : "TEXT_VIEWPOINT_INFO_PERSP_CAM") + ": "
               + CountsText();
    }
    // Any type other than 1, 2 and 3 gets the no-camera text; type 3 takes the 2D viewport
    // description built below.
    if (type != 3)
        return Main::GetText("TEXT_VIEWPOINT_INFO_NO_CAMERA");
    GS::UniString client = TypeConv::Wstring2UniString(m_viewpoint->GetDrawingViewportClient());
    // Upper-cased so the comparison below matches the client name however the source spelled it.
    client.SetToUpperCase();
    GS::UniString name = TypeConv::Wstring2UniString(m_viewpoint->GetDrawingViewportViewName());
    // An unnamed floor plan view from ARCHICAD is named by its story instead: story 2 gives the
    // story text, a space and 2.
    if (client == GS::UniString("ARCHICAD") && m_viewpoint->GetDrawingViewportViewType() == APIWind_FloorPlanID
        && name.IsEmpty())
        name = Main::GetText("TEXT_STORY") + " " + Format("%lld", m_viewpoint->GetDrawingViewportViewStory());
    return Main::GetText2("TEXT_VIEWPOINT_INFO_2D", client, name);
}

GS::UniString DlgIFCinfo::CountsText()
{
    // The source's total, not the number of rows in the list, so it can be larger when loading
    // stopped on an exception.
    const unsigned components = static_cast<unsigned>(m_viewpoint->GetNumberOfComponentsInSource());
    // Joins the counts left by the last LoadComponentList in a fixed order; only the component,
    // clipping plane and line parts switch between singular and plural texts.
    return Format("%lld", components) + " "
           + Main::GetText(components == 1 ? "TEXT_COMPONENT_LC_S" : "TEXT_COMPONENT_LC_P")
           + Format(", %lld", m_visibleCount) + " " + Main::GetText("TEXT_VISIBLE_LC")
           + Format(", %lld", m_selectedCount) + " " + Main::GetText("TEXT_SELECTED_LC")
           + Format(", %lld", m_colouredCount) + " " + Main::GetText("TEXT_COLORED_LC")
           + CountPart(m_viewpoint->GetNumberOfClippingPlanes(), "TEXT_CLIPPING_PLANE_LC_S", "TEXT_CLIPPING_PLANE_LC_P")
           + CountPart(m_viewpoint->GetNumberOfLines(), "TEXT_LINE_LC_S", "TEXT_LINE_LC_P");
}

void DlgIFCinfo::TranslateCaptions()
{
    DGSetDialogTitle(m_dialogId, Main::GetText("GUI_VIEWPOINT_INFO"));
    Main::TranslateCaption(m_dialogId, "GUI_CLOSE", DlgIFCinfoItems::CloseButton);
    Main::TranslateCaption(m_dialogId, "GUI_CANCEL", DlgIFCinfoItems::CancelButton);
    Main::TranslateCaption(m_dialogId, "GUI_LBL_IFC_GUID_COPY", DlgIFCinfoItems::GlobalIdLabel);
    Main::TranslateCaption(m_dialogId, "GUI_LBL_BATID_COPY", DlgIFCinfoItems::GuidLabel);
    Main::TranslateCaption(m_dialogId, "GUI_CHECK_COMPONENTS", DlgIFCinfoItems::CheckButton);
}

void DlgIFCinfo::LoadComponentList()
{
    // Counts restart at zero and the list is emptied on every load, so a reload never adds to
    // earlier rows or totals.
    m_visibleCount = m_selectedCount = m_colouredCount = 0;
    DGListDeleteAll(m_dialogId, DlgIFCinfoItems::ComponentList);
    // The do-while below visits a component before testing, so a missing viewpoint or an empty
    // source must return here.
    if (m_viewpoint == nullptr || m_viewpoint->GetNumberOfComponentsInSource() == 0)
        return;
    const GS::UniString tab("\t");
    const GS::UniString notChecked = Main::GetText("TEXT_NOT_CHECKED");
    try
    {
        m_viewpoint->MoveComponentIteratorToFirst();
        do
        {
            const KV_Component* component = m_viewpoint->GetComponent();
            const GS::UniString colour = TypeConv::Wstring2UniString(component->GetColor());
            // Cells in column order: GlobalId, an empty GUID cell for the presence check to fill,
            // the visible mark, the selected mark, the colour text, and the not-checked note in
            // the type column.
            const GS::UniString row = TypeConv::Wstring2UniString(component->GetIfcGlobalId()) + tab + tab
                                      + (component->IsVisible() ? checkMark : "") + tab
                                      + (component->IsSelected() ? checkMark : "") + tab + colour + tab + notChecked;
            // The row is inserted at the bottom, and its text is then set on that same bottom row.
            DGListInsertItem(m_dialogId, DlgIFCinfoItems::ComponentList, DG_LIST_BOTTOM);
            DGListSetItemText(m_dialogId, DlgIFCinfoItems::ComponentList, DG_LIST_BOTTOM, row);
            m_visibleCount += component->IsVisible() ? 1 : 0;
            m_selectedCount += component->IsSelected() ? 1 : 0;
            // A component counts as coloured when its colour text is not empty.
            m_colouredCount += colour.IsEmpty() ? 0 : 1;
        } while (m_viewpoint->MoveComponentIteratorToNext());
    }
    catch (...)
    {
        // The rows added so far stay.
        LogDroppedException("DlgIFCinfo::LoadComponentList");
    }
}

void DlgIFCinfo::CheckComponentPresence()
{
    if (m_viewpoint == nullptr)
        return;
    // Type cells are blanked first so no row shows an earlier result while the model is searched.
    const short rows = DGListGetItemCount(m_dialogId, DlgIFCinfoItems::ComponentList);
    for (short row = 1; row <= rows; ++row)
        DGListSetTabItemText(m_dialogId, DlgIFCinfoItems::ComponentList, row, TypeColumn, GS::UniString());

    // The current database is noted before the search so it can be made current again afterwards.
    API_WindowInfo database;
    GetCurrentDatabase(&database);
    GS::Array<API_Guid> selected, visible, hidden, coloured;
    try
    {
        // Fills m_foundGlobalIds and m_foundElements as parallel arrays that SelectComponent reads
        // later. The four local arrays are not used after this call.
        View::GetComponentsFromDataModel(m_viewpoint, selected, visible, hidden, coloured, m_foundGlobalIds,
                                         m_foundElements);
    }
    catch (...)
    {
        // The rows are looked up with what was found.
        LogDroppedException("DlgIFCinfo::CheckComponentPresence");
    }
    // Reached whether or not the search threw, so the process window is always closed.
    CloseProcessWindow();

    const GS::UniString notFound = Main::GetText("TEXT_COMPONENT_NOT_FOUND");
    // Each row is decided by its own GlobalId lookup in the model, not by the found arrays.
    for (short row = 1; row <= rows; ++row)
    {
        const GS::UniString globalId =
            DGListGetTabItemText(m_dialogId, DlgIFCinfoItems::ComponentList, row, GlobalIdColumn);
        API_Element element;
        if (View::GetElementByIFCGuid(globalId, element))
        {
            DGListSetTabItemText(m_dialogId, DlgIFCinfoItems::ComponentList, row, TypeColumn,
                                 ElemID_To_Name(element.header.typeID));
            DGListSetItemColor(m_dialogId, DlgIFCinfoItems::ComponentList, row, foundColour);
            API_Guid guid;
            // The GUID cell stays empty when no API GUID is found for the GlobalId.
            DGListSetTabItemText(m_dialogId, DlgIFCinfoItems::ComponentList, row, GuidColumn,
                                 View::GetApiGuidByIFCGuid(globalId, guid) ? View::GetGSguid(guid) : GS::UniString());
        }
        else
        {
            // A row the model lacks gets the not-found text, the not-found colour and an empty
            // GUID cell, which clears any GUID from an earlier check.
            DGListSetTabItemText(m_dialogId, DlgIFCinfoItems::ComponentList, row, TypeColumn, notFound);
            DGListSetItemColor(m_dialogId, DlgIFCinfoItems::ComponentList, row, notFoundColour);
            DGListSetTabItemText(m_dialogId, DlgIFCinfoItems::ComponentList, row, GuidColumn, GS::UniString());
        }
    }
    // Refreshes the text fields so a picked row shows the GUID just found.
    UpdateGuidInfo();
    // The 3D model window is never made current again here; any other noted database is.
    if (database.typeID != APIWind_3DModelID)
        ChangeCurrentDatabase(&database);
}

void DlgIFCinfo::OnChange(short item)
{
    if (item != DlgIFCinfoItems::ComponentList)
        return;
    // The text fields follow the new pick before the selection changes.
    UpdateGuidInfo();
    const short row = DGListGetSelected(m_dialogId, DlgIFCinfoItems::ComponentList, 0);
    // Rows are 1-based; with no row picked, an empty id is passed instead.
    SelectComponent(row > 0 ? DGListGetTabItemText(m_dialogId, DlgIFCinfoItems::ComponentList, row, GlobalIdColumn)
                            : GS::UniString());
}

void DlgIFCinfo::UpdateGuidInfo()
{
    const short row = DGListGetSelected(m_dialogId, DlgIFCinfoItems::ComponentList, 0);
    // With no picked row, the fields keep their current text.
    if (row <= 0)
        return;
    DGSetItemText(m_dialogId, DlgIFCinfoItems::GlobalIdText,
                  DGListGetTabItemText(m_dialogId, DlgIFCinfoItems::ComponentList, row, GlobalIdColumn));
    DGSetItemText(m_dialogId, DlgIFCinfoItems::GuidText,
                  DGListGetTabItemText(m_dialogId, DlgIFCinfoItems::ComponentList, row, GuidColumn));
}

void DlgIFCinfo::SelectComponent(const GS::UniString& globalId)
{
    // Deselecting first makes the selection exactly the matched elements.
    DeselectAll();
    GS::Array<API_Guid> elements;
    // Walks up to the shorter array's length. One GlobalId can pair with several elements, and
    // before any presence check both arrays are empty, so nothing is selected.
    for (std::size_t i = 0; i < m_foundGlobalIds.GetSize() && i < m_foundElements.GetSize(); ++i)
        if (m_foundGlobalIds[i] == globalId)
            elements.Push(m_foundElements[i]);
    if (!elements.IsEmpty())
        View::SelectElements(elements);
    // Redrawn even when nothing was selected, so the cleared selection shows.
    RedrawWindow();
}

void DlgIFCinfo::OnGrow(DGMessageData data)
{
    // Each half goes through uint16_t to short so that a shrink reads as negative: data 0x0014FFF6
    // gives dx -10 and dy 20.
    const auto dx = static_cast<short>(static_cast<std::uint16_t>(data & 0xFFFF));
    const auto dy = static_cast<short>(static_cast<std::uint16_t>((data >> 16) & 0xFFFF));
    DGBeginMoveGrowItems(m_dialogId);
    // The list grows with the dialog in both directions while its top-left corner stays put.
    DGMoveGrowItem(m_dialogId, DlgIFCinfoItems::ComponentList, 0, 0, dx, dy);
    // The GlobalId and GUID fields below the list only move down by the height change.
    for (const short item : {DlgIFCinfoItems::GlobalIdLabel, DlgIFCinfoItems::GlobalIdText, DlgIFCinfoItems::GuidLabel,
                             DlgIFCinfoItems::GuidText})
        DGMoveItem(m_dialogId, item, 0, dy);
    // The buttons keep their distance from the bottom-right corner.
    for (const short item : {DlgIFCinfoItems::CloseButton, DlgIFCinfoItems::CheckButton})
        DGMoveItem(m_dialogId, item, dx, dy);
    DGEndMoveGrowItems(m_dialogId);
}

short DlgIFCinfo::OnTooltip(short item, DGMessageData help) { return Main::SetTooltip(m_dialogId, item, help) ? 1 : 0; }

void DlgIFCinfo::OnClick(short item)
{
    if (item == DlgIFCinfoItems::CheckButton)
        CheckComponentPresence();
}

void DlgIFCinfo::SetTab(short column, short width, short justification)
{
    // column is a 0-based slot, unlike the 1-based Column enum; values outside 0 to 5 change
    // nothing.
    if (column < 0 || static_cast<std::size_t>(column) >= m_columns.size())
        return;
    TabColumn& tab = m_columns[column];
    // Example: slot 1 with width 250 begins at slot 0's end, 180, and ends at 430; slot 0 always
    // begins at 0. Only m_columns changes, and separator and disabled keep their values.
    tab.begin = column == 0 ? 0 : m_columns[column - 1].end;
    tab.end = static_cast<short>(tab.begin + width);
    tab.justification = justification;
    tab.truncation = truncateEnd;
}
