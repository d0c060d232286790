/*
 * Drives DG dialogs built from a resource description through scripted user actions, and checks
 * the order in which observers hear about them. SetUp resets Host::Driver and loads dialog 100,
 * which holds an OK button, a Cancel button, an edit field and a list. ScriptModal queues actions
 * that run in order once the modal dialog with that id is shown, and Invoke reports whether the
 * dialog closed by accepting. The list test also reads Dump and the low-level DGList calls while
 * the dialog is open. The last test checks that GS::HashTable iterates over command descriptors in
 * insertion order.
 */
#include "HashTable.h"
#include "HostDriver.h"
#include "ObjectDialogs.h"
#include "support/HostResources.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace test_ObjectDialogs {

namespace {

// Item numbers follow list order: 1 is OK, 2 is Cancel, 3 is the edit field and 4 is the list, and
// the constructors below bind to these numbers.
const char* const resources = R"({"dialogs": {"100": {"title": "Name", "width": 200, "height": 100, "items": [
  {"kind": "button", "rect": [10, 70, 90, 90], "text": "OK"},
  {"kind": "button", "rect": [100, 70, 190, 90], "text": "Cancel"},
  {"kind": "edit", "rect": [10, 10, 190, 30], "text": ""},
  {"kind": "list", "rect": [10, 35, 190, 65], "text": ""}]}}})";

// A name dialog as the add-on builds them: OK only with a name, a list of choices.
class NameDialog : public DG::ModalDialog,
                   public DG::PanelObserver,
                   public DG::ButtonItemObserver,
                   public DG::TextEditBaseObserver,
                   public DG::ListBoxObserver
{
public:
    // Dialog 100 from the resources; each item object binds to its resource number, and the dialog
    // observes all of them.
    NameDialog() : DG::ModalDialog(1, 100, 1), ok(*this, 1), cancel(*this, 2), name(*this, 3), choices(*this, 4)
    {
        // The cast picks the PanelObserver base, because this class is also several item
        // observers.
        Attach(static_cast<DG::PanelObserver&>(*this));
        ok.Attach(*this);
        cancel.Attach(*this);
        name.Attach(*this);
        choices.Attach(*this);
    }

    std::vector<std::string> events;

private:
    void PanelOpened(const DG::PanelOpenEvent&) override
    {
        // OK starts disabled, so clicking it before a name is typed closes nothing.
        ok.Disable();
        for (const char* text : {"first", "second"}) {
            choices.AppendItem();
            // Rows are 1-based: after each AppendItem, the count is the new row's number.
            choices.SetTabItemText(choices.GetItemCount(), 1, text);
        }
        events.push_back("opened");
    }
    void PanelClosed(const DG::PanelCloseEvent& event) override
    {
        events.push_back("closed " + std::to_string(event.response));
    }
    void ButtonClicked(const DG::ButtonClickEvent& event) override
    {
        // OK accepts and every other button cancels; PanelClosed receives the response as 1 or 2.
        PostCloseRequest(event.GetSource() == &ok ? Accept : Cancel);
    }
    void TextEditChanged(const DG::TextEditChangeEvent& event) override
    {
        // Whitespace alone counts as no name, so "  " keeps OK off.
        ok.SetStatus(!event.GetSource()->GetText().Trimmed().IsEmpty());
        events.push_back(std::string("ok ") + (ok.IsEnabled() ? "on" : "off"));
    }
    void ListBoxSelectionChanged(const DG::ListBoxSelectionEvent& event) override
    {
        events.push_back("picked " + choices.GetTabItemText(event.GetListItem(), 1).ToUtf8());
    }
    void ListBoxClicked(const DG::ListBoxClickEvent& event) override
    {
        events.push_back("clicked " + std::to_string(event.GetListItem()));
    }

    DG::Button ok;
    DG::Button cancel;
    DG::TextEdit name;
    DG::SingleSelListBox choices;
};

class ObjectDialogs : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Host::Driver::Reset();
        ASSERT_TRUE(test_support::LoadHostResources(resources, std::string(std::getenv("HOME")) + "/objects.json"));
    }
};

TEST_F(ObjectDialogs, ObserversSeeTheUsersActionsInOrder)
{
    // Steps: blank text turns OK off, the click on the disabled OK yields no event, row 2 is
    // picked and then clicked, a real name turns OK on, and the last OK click accepts.
    Host::Driver::ScriptModal(100, {[](short id) { Host::Driver::SetText(id, 3, "  "); },
                                    [](short id) { Host::Driver::Click(id, 1); },
                                    [](short id) { Host::Driver::Pick(id, 4, 2); },
                                    [](short id) { Host::Driver::Click(id, 4); },
                                    [](short id) { Host::Driver::SetText(id, 3, "Filter"); },
                                    [](short id) { Host::Driver::Click(id, 1); }});
    NameDialog dialog;
    EXPECT_TRUE(dialog.Invoke());
    EXPECT_EQ(dialog.events, (std::vector<std::string>{"opened", "ok off", "picked second", "clicked 2", "ok on",
                                                       "closed 1"}));
}

TEST_F(ObjectDialogs, UnscriptedOrCancelledDialogIsNotAccepted)
{
    // With no script the modal returns at once, cancelled.
    NameDialog unscripted;
    EXPECT_FALSE(unscripted.Invoke());
    EXPECT_EQ(unscripted.GetResult(), DG_CANCEL);

    Host::Driver::ScriptModal(100, {[](short id) { Host::Driver::Click(id, 2); }});
    NameDialog cancelled;
    EXPECT_FALSE(cancelled.Invoke());
    EXPECT_EQ(cancelled.events.back(), "closed 2");
}

// A popup list as a chooser builds it: a check column and a text column, a separator, a disabled bold row.
class RowsDialog : public DG::ModalDialog, public DG::PanelObserver, public DG::ListBoxObserver
{
public:
    RowsDialog() : DG::ModalDialog(1, 100, 1), list(*this, 4)
    {
        Attach(static_cast<DG::PanelObserver&>(*this));
        list.Attach(*this);
    }

    DG::SingleSelListBox list;
    std::vector<std::pair<short, short>> clicks;
    bool drawingWhileFilled = true;
    double textWidth = 0;

private:
    void PanelOpened(const DG::PanelOpenEvent&) override
    {
        // Two tab fields: a check column from 0 to 22 and a text column from 22 to 120.
        list.SetTabFieldCount(2);
        list.SetTabFieldProperties(1, 0, 22, 0, 0, false, true);
        list.SetTabFieldProperties(2, 22, 120, 0, 0, false, true);
        // Drawing stays off while rows are added; the test reads that state as false here and as
        // true once the script runs.
        list.DisableDraw();
        for (const char* text : {"Title", "", "Status"})
        {
            if (*text == '\0')
            {
                // An empty string marks the separator, which still takes row 2, so Status becomes
                // row 3.
                list.AppendSeparator();
                continue;
            }
            list.AppendItem();
            list.SetTabItemText(list.GetItemCount(), 2, text);
        }
        list.SetItemFontStyle(3, 1);
        list.DisableItem(3);
        textWidth = list.GetItemFont().GetTextWidth("Title");
        list.SetItemHeight(18);
        // Three rows of 18 pixels make a 150 by 54 list; from its resource corner (10, 35), the
        // dump shows [10,35,160,89].
        list.SetSize(150, static_cast<short>(list.GetItemCount() * list.GetItemHeight()));
        drawingWhileFilled = DGListIsDrawEnabled(GetId(), 4);
        list.EnableDraw();
    }
    void ListBoxClicked(const DG::ListBoxClickEvent& event) override
    {
        clicks.emplace_back(event.GetListItem(), event.GetMouseOffsetX());
    }
};

TEST_F(ObjectDialogs, ListRowsTakeFieldsSeparatorsStylesAndStatusAndClicksKnowTheirOffset)
{
    std::vector<bool> taken;
    std::string dump;
    bool drawing = false;
    short begin = 0;
    short end = 0;
    Host::Driver::ScriptModal(100, {[&](short id) {
                                  // Row 1 and the separator take their clicks along with the x
                                  // offset; the disabled row 3 refuses its click, and the click is
                                  // not reported.
                                  taken = {Host::Driver::ClickRow(id, 4, 1, 5), Host::Driver::ClickRow(id, 4, 2, 30),
                                           Host::Driver::ClickRow(id, 4, 3, 5)};
                                  DGListGetTabFieldData(id, 4, 2, &begin, &end);
                                  drawing = DGListIsDrawEnabled(id, 4);
                                  dump = Host::Driver::Dump();
                              }});
    RowsDialog dialog;
    dialog.Invoke();
    EXPECT_EQ(taken, (std::vector<bool>{true, true, false}));
    EXPECT_EQ(dialog.clicks, (std::vector<std::pair<short, short>>{{1, 5}, {2, 30}}));
    EXPECT_EQ(std::make_pair(begin, end), std::make_pair(short{22}, short{120}));
    EXPECT_NE(dump.find("  4 list [10,35,160,89] \"\"\n    - 1 \" | Title\"\n    * 2 \"---\"\n"
                        "    - 3 \" | Status\" style 1 disabled\n"),
              std::string::npos)
        << dump;
    EXPECT_FALSE(dialog.drawingWhileFilled);
    EXPECT_TRUE(drawing);
    // The stand-in's text engine: 7 pixels a character.
    EXPECT_EQ(dialog.textWidth, 35.0);
}

TEST(Commands, DescriptorsInATableKeepTheirOrder)
{
    GS::HashTable<DG::Command, DG::CommandDescriptor*> table;
    // Both commands share the first number and differ by the second.
    DG::CommandDescriptor column(DG::Command(0xC693A554316D55, 3), "&Title", "", true);
    DG::CommandDescriptor reset(DG::Command(0xC693A554316D55, 1000), "Reset", "reset", true);
    table.Add(column.GetCommand(), &column);
    table.Add(reset.GetCommand(), &reset);
    // A key that is already present is refused, and the first descriptor stays under it.
    EXPECT_FALSE(table.Add(DG::Command(0xC693A554316D55, 3), &reset));
    column.Check();
    std::vector<std::string> texts;
    // Iteration follows insertion order, and GetCleanText drops the & from "&Title".
    for (const auto& entry : table)
        texts.push_back(entry.second->GetCleanText().ToUtf8() + (entry.second->IsChecked() ? "+" : "-"));
    EXPECT_EQ(texts, (std::vector<std::string>{"Title+", "Reset-"}));
}

} // namespace

} // namespace test_ObjectDialogs
