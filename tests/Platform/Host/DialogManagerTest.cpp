/*
 * Exercises the DG dialog manager functions through Host::Driver, using the resource JSON that
 * SetUp writes and loads. It defines modal dialog 100 with two buttons, an edit, a password and a
 * list; palette 200; dialog 300 for the dumps; and dialog 400 for radio groups. One Callback
 * answers every dialog, logging each message and its data into globals that SetUp empties, and its
 * answers decide when a dialog closes. ScriptModal queues steps that run in turn while
 * DGModalDialog holds that dialog open. Dump and DumpHtml render the open dialogs as text for
 * exact comparison.
 */
#include "DG.h"
#include "FileDialog.h"
#include "HostDriver.h"
#include "support/HostResources.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace test_DialogManager {

namespace {

// Items are numbered from 1 in array order, so in dialog 100 OK is item 1, Nothing 2, the edit 3,
// the password 4 and the list 5. A rect is left, top, right, bottom: [10,160,90,185] dumps as is,
// and [0,0,100,20] renders as left 0, top 0, width 100, height 20. Radio items with the same group
// number exclude each other.
const char* const testResources = R"({
  "strings": {"32000": ["Name", "Description"]},
  "menus": {"300": ["Test command"]},
  "dialogs": {
    "100": {"title": "Modal", "width": 300, "height": 200, "grow": 1, "items": [
      {"kind": "button", "rect": [10, 160, 90, 185], "text": "OK"},
      {"kind": "button", "rect": [100, 160, 180, 185], "text": "Nothing"},
      {"kind": "edit", "rect": [10, 10, 290, 30], "text": "start"},
      {"kind": "password", "rect": [10, 40, 290, 60], "text": ""},
      {"kind": "list", "rect": [10, 70, 290, 150], "text": "", "anchor": "DialogHelpAnchor-LIST"}]},
    "200": {"kind": "palette", "title": "Palette", "width": 100, "height": 50, "items": [
      {"kind": "text", "rect": [0, 0, 100, 20], "text": "Caption"}]},
    "300": {"title": "Dumps", "width": 320, "height": 240, "items": [
      {"kind": "popup", "rect": [0, 0, 100, 20]},
      {"kind": "checkbox", "rect": [0, 30, 100, 50], "text": "Check"},
      {"kind": "list", "rect": [0, 60, 300, 200]},
      {"kind": "icon", "rect": [0, 210, 20, 230]}]},
    "400": {"title": "Choices", "width": 200, "height": 100, "items": [
      {"kind": "radio", "rect": [0, 0, 100, 20], "text": "Keep", "group": 1},
      {"kind": "radio", "rect": [0, 20, 100, 40], "text": "Discard", "group": 1},
      {"kind": "radio", "rect": [0, 40, 100, 60], "text": "Alone", "group": 2},
      {"kind": "checkbox", "rect": [0, 60, 100, 80], "text": "Check"}]}
  }
})";

// A received message reduced to its kind and item. It is comparable, so whole sequences can be
// matched with == and counted with std::count.
struct Message
{
    short message;
    short item;
    bool operator==(const Message& other) const { return message == other.message && item == other.item; }
};

// received and receivedData grow together, so index i of one belongs to index i of the other;
// FocusMessages and the hot-key check rely on this.
std::vector<Message> received;
std::vector<DGMessageData> receivedData;
// The records of the list-header messages and of clicks on list rows, as the dialog saw them.
std::vector<std::vector<short>> listRecords;
// The answer to a click on the close box (palettes) and on Cancel, item 2 (modal dialogs).
bool keepOpen = false;

short Callback(short message, short, short item, DGUserData, DGMessageData data)
{
    received.push_back({message, item});
    // For item help the data is a pointer to a tool-tip record (cast below), so 0 is stored in
    // place of the address.
    receivedData.push_back(message == DG_MSG_ITEMHELP ? 0 : data);
    // Header messages from DG_MSG_LISTHEADERCLICK through DG_MSG_LISTHEADERBUTTONCLICK, and clicks
    // with non-zero data, carry a DGListMsgData record. A click with data 0 has none, so no record
    // is read for it.
    if ((message >= DG_MSG_LISTHEADERCLICK && message <= DG_MSG_LISTHEADERBUTTONCLICK)
        || (message == DG_MSG_CLICK && data != 0))
    {
        const auto* record = reinterpret_cast<const DGListMsgData*>(data);
        // Stored as message, headerItem, newPos, resizePhase, xPos, the order the expected rows in
        // the header test use.
        listRecords.push_back({message, record->headerItem, record->newPos, record->resizePhase, record->xPos});
    }
    // A non-zero answer rejects the character, so typing "axbx" appends only "ab".
    if (message == DG_MSG_FILTERCHAR)
        return data == u'x' ? 1 : 0;
    // A palette closes only when the close-box click is answered with DG_CLOSEBOX itself; 0 keeps
    // it open.
    if (message == DG_MSG_CLICK && item == DG_CLOSEBOX)
        return keepOpen ? 0 : DG_CLOSEBOX;
    if (message == DG_MSG_CLICK && item == DG_CANCEL)
        return keepOpen ? 0 : DG_CANCEL;
    // Item 1, the OK button, ends a modal dialog with DG_OK.
    if (message == DG_MSG_CLICK && item == 1)
        return DG_OK;
    // Answering with the item number closes a modal dialog with that number; the first test gets 3
    // this way.
    if (message == DG_MSG_DOUBLECLICK)
        return item;
    if (message == DG_MSG_ITEMHELP && data != 0)
    {
        DGToolTipData* tip = reinterpret_cast<DGToolTipData*>(data);
        // Row 0 means no row, so the text is "tip 5" for item 5 and "tip 5 row 2" when the list
        // reports row 2.
        tip->tooltipText = "tip " + std::to_string(item) + (tip->row != 0 ? " row " + std::to_string(tip->row) : "");
    }
    return 0;
}

class DialogManager : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Host::Driver::Reset();
        received.clear();
        receivedData.clear();
        listRecords.clear();
        keepOpen = false;
        // The resources are written to a file under HOME and loaded. Every test depends on the
        // dialogs above, so a failed load stops the test.
        ASSERT_TRUE(
            test_support::LoadHostResources(testResources, std::string(std::getenv("HOME")) + "/resources.json"));
    }
};

TEST_F(DialogManager, ScriptedModalDialogGetsMessagesAndClosesWithTheClickAnswer)
{
    // With keepOpen set, the click on item 2 (Cancel) is answered 0 and the dialog stays open. The
    // click on item 1 then closes it with DG_OK, so the fifth step never runs.
    keepOpen = true;
    Host::Driver::ScriptModal(100, {[](short id) { Host::Driver::SetText(id, 3, "typed"); },
                                    [](short id) { Host::Driver::Click(id, 2); },
                                    [](short id) { EXPECT_EQ(DGGetItemText(id, 3), GS::UniString("typed")); },
                                    [](short id) { Host::Driver::Click(id, 1); },
                                    [](short id) { Host::Driver::Click(id, 2); }});
    EXPECT_EQ(DGModalDialog(1, 100, 1, Callback, 0), DG_OK);
    EXPECT_EQ(received, (std::vector<Message>{{DG_MSG_INIT, 0},
                                              {DG_MSG_CHANGE, 3},
                                              {DG_MSG_CLICK, 2},
                                              {DG_MSG_CLICK, 1},
                                              {DG_MSG_CLOSE, 0}}));
    EXPECT_FALSE(DGIsDialogOpen(100));

    received.clear();
    // The step left over from the first script does not run here. No click is received, and the
    // run ends at once with DG_CANCEL.
    EXPECT_EQ(DGModalDialog(1, 100, 1, Callback, 0), DG_CANCEL);
    EXPECT_EQ(received, (std::vector<Message>{{DG_MSG_INIT, 0}, {DG_MSG_CLOSE, 0}}));
    // An id with no dialog resource, 999, returns 0.
    EXPECT_EQ(DGModalDialog(1, 999, 1, Callback, 0), 0);

    // A non-zero answer to a double click closes the dialog too.
    Host::Driver::ScriptModal(100, {[](short id) { Host::Driver::PostMessage(id, DG_MSG_DOUBLECLICK, 3); },
                                    [](short id) { Host::Driver::Click(id, 1); }});
    EXPECT_EQ(DGModalDialog(1, 100, 1, Callback, 0), 3);
}

TEST_F(DialogManager, PaletteTakesIdleMessagesAndDumpsAsStableText)
{
    // A second create of an open palette returns 0 instead of its id.
    ASSERT_EQ(DGCreateDockablePalette(1, 200, 1, Callback, 0), 200);
    EXPECT_EQ(DGCreateDockablePalette(1, 200, 1, Callback, 0), 0);
    DGSetModelessDialogStatus(200, DG_ST_INACTIVE);
    Host::Driver::SetDocked(200, true);
    // After the first Idle the last message is still INIT. NULL messages arrive on Idle only after
    // DGEnableMessage turns them on.
    Host::Driver::Idle();
    EXPECT_EQ(received.back(), (Message{DG_MSG_INIT, 0}));
    DGEnableMessage(200, 0, DG_MSG_NULL, 0);
    Host::Driver::Idle();
    EXPECT_EQ(received.back(), (Message{DG_MSG_NULL, 0}));
    EXPECT_TRUE(DGIsDockablePaletteDocked(200));
    // The status and the docked flag set above show on the dialog line, and each item line is
    // indented beneath it.
    EXPECT_EQ(Host::Driver::Dump(), "dialog 200 palette \"Palette\" size 100x50 status 2 docked\n"
                                    "  1 text [0,0,100,20] \"Caption\"\n");
    EXPECT_NE(Host::Driver::DumpHtml().find("left:0px;top:0px;width:100px;height:20px"), std::string::npos);
    DGModelessClose(200);
    EXPECT_EQ(received.back(), (Message{DG_MSG_CLOSE, 0}));
    // Closing sends DG_MSG_CLOSE and removes the palette from the open dialogs.
    EXPECT_TRUE(Host::Driver::OpenDialogs().empty());
}

TEST_F(DialogManager, ListsToolTipsAndMaskedPasswordsReadBack)
{
    std::string dump;
    GS::UniString tip;
    // Rows are added at the bottom and named through the new count. Inserting at 1 pushes the
    // others down, so deleting row 3 removes "second". Pick then selects "third", now row 3, which
    // the dump marks with *.
    Host::Driver::ScriptModal(100, {[&](short id) {
        for (const char* row : {"first", "second", "third"}) {
            DGListInsertItem(id, 5, DG_LIST_BOTTOM);
            DGListSetItemText(id, 5, DGListGetItemCount(id, 5), row);
        }
        DGListInsertItem(id, 5, 1);
        DGListSetItemText(id, 5, 1, "zero");
        DGListDeleteItem(id, 5, 3);
        Host::Driver::Pick(id, 5, 3);
        Host::Driver::SetText(id, 4, "secret");
        DGDisableItem(id, 2);
        tip = Host::Driver::ToolTip(id, 5);
        dump = Host::Driver::Dump();
    }});
    DGModalDialog(1, 100, 1, Callback, 0);
    EXPECT_EQ(tip, GS::UniString("tip 5"));
    // The password dumps as eight asterisks for the six-character "secret".
    EXPECT_EQ(dump, "dialog 100 modal \"Modal\" size 300x200\n"
                    "  1 button [10,160,90,185] \"OK\"\n"
                    "  2 button [100,160,180,185] \"Nothing\" disabled\n"
                    "  3 edit [10,10,290,30] \"start\"\n"
                    "  4 password [10,40,290,60] \"********\"\n"
                    "  5 list [10,70,290,150] \"\"\n"
                    "    - 1 \"zero\"\n"
                    "    - 2 \"first\"\n"
                    "    * 3 \"third\"\n");
    // The anchor and the client size are read from the resource after the dialog has closed.
    EXPECT_EQ(DGGetItemAnchorString(1, 100, 5), GS::UniString("DialogHelpAnchor-LIST"));
    short width = 0;
    short height = 0;
    EXPECT_TRUE(DGGetDialogResourceClientSize(1, 100, 2, &width, &height));
    EXPECT_EQ(width, 300);
    EXPECT_EQ(height, 200);
}

TEST_F(DialogManager, TabListsHeadersGeometryAndHotKeysReadBack)
{
    std::string dump;
    bool pressed = false;
    Host::Driver::ScriptModal(100, {[&](short id) {
        DGListSetTabFieldCount(id, 5, 2);
        DGListSetTabFieldData(id, 5, 2, 100, 280, 1, 0, false, true);
        DGListSetHeaderItemText(id, 5, 1, "Title");
        DGListSetHeaderItemText(id, 5, 2, "Status");
        DGListSetHeaderItemArrowType(id, 5, 2, 2);
        DGListInsertItem(id, 5, DG_LIST_BOTTOM);
        DGListSetTabItemText(id, 5, 1, 1, "Leak");
        DGListSetTabItemText(id, 5, 1, 2, "Open");
        DGPopUpInsertSeparator(id, 5, DG_LIST_BOTTOM);
        DGBeginMoveGrowItems(id);
        // Moves item 1 by -5, 2 and grows it by 10, 0, so [10,160,90,185] becomes [5,162,95,187].
        // The right edge takes both the move and the growth: 90 - 5 + 10 = 95.
        DGMoveGrowItem(id, 1, -5, 2, 10, 0);
        DGEndMoveGrowItems(id);
        DGSetItemVisible(id, 3, false);
        // Hot keys get ids in registration order, 1 then 2. Pressing the second reports true, and
        // pressing a key never registered reports false.
        EXPECT_EQ(DGRegisterHotKey(id, -3, 0), 1);
        EXPECT_EQ(DGRegisterHotKey(id, -4, 0), 2);
        pressed = Host::Driver::PressHotKey(id, -4, 0) && !Host::Driver::PressHotKey(id, 99, 0);
        dump = Host::Driver::Dump();
        short begin = 0;
        short end = 0;
        EXPECT_TRUE(DGListGetTabFieldData(id, 5, 2, &begin, &end));
        EXPECT_EQ(end, 280);
        EXPECT_EQ(DGListGetTabItemText(id, 5, 1, 2), GS::UniString("Open"));
        // A row text with tabs fills the tab fields, empty ones too.
        DGListInsertItem(id, 5, DG_LIST_BOTTOM);
        // The row text's tabs fill fields 1 to 3, the middle one empty, although only two tab
        // fields are set.
        DGListSetItemText(id, 5, DG_LIST_BOTTOM, "Crack\t\tü");
        const short last = DGListGetItemCount(id, 5);
        EXPECT_EQ(DGListGetTabItemText(id, 5, last, 1), GS::UniString("Crack"));
        EXPECT_EQ(DGListGetTabItemText(id, 5, last, 2), GS::UniString());
        EXPECT_EQ(DGListGetTabItemText(id, 5, last, 3), GS::UniString("ü"));
        EXPECT_EQ(DGGetItemRect(id, 1).right, 95);
        // Fewer tab fields leave fewer header items.
        DGListSetTabFieldCount(id, 5, 1);
        EXPECT_EQ(DGListGetHeaderItemCount(id, 5), 1);
        DGListSetTabFieldCount(id, 5, 2);
        EXPECT_EQ(DGListGetHeaderItemCount(id, 5), 1);
    }});
    DGModalDialog(1, 100, 1, Callback, 0);
    EXPECT_TRUE(pressed);
    // The hot key's id travels in the data.
    const auto hotKey = std::find(received.begin(), received.end(), Message{DG_MSG_HOTKEY, 0});
    ASSERT_NE(hotKey, received.end());
    // The pressed key was registered second, so its id in the message data is 2.
    EXPECT_EQ(receivedData[hotKey - received.begin()], 2);
    EXPECT_NE(dump.find("  1 button [5,162,95,187] \"OK\"\n"), std::string::npos) << dump;
    EXPECT_NE(dump.find("  3 edit [10,10,290,30] \"start\" hidden\n"), std::string::npos) << dump;
    // The header dump marks arrow type 2 with v after its text. The row joins its cells with " |
    // ", and the separator inserted into the list shows as "---".
    EXPECT_NE(dump.find("    header \"Title\" \"Status\"v\n    - 1 \"Leak | Open\"\n    - 2 \"---\"\n"),
              std::string::npos)
        << dump;
}

TEST_F(DialogManager, TypedCharactersPassTheFilter)
{
    GS::UniString typed;
    Host::Driver::ScriptModal(100, {[&](short id) {
                                  // The callback rejects both x characters. Four filter messages
                                  // arrive, but the edit, which starts as "start", changes only
                                  // once, to "startab".
                                  Host::Driver::Type(id, 3, "axbx");
                                  typed = DGGetItemText(id, 3);
                              }});
    DGModalDialog(1, 100, 1, Callback, 0);
    EXPECT_EQ(typed, GS::UniString("startab"));
    EXPECT_EQ(std::count(received.begin(), received.end(), Message{DG_MSG_CHANGE, 3}), 1);
    EXPECT_EQ(std::count(received.begin(), received.end(), Message{DG_MSG_FILTERCHAR, 3}), 4);
}

// A palette's close box is a click on item -1 and closes only on the answer -1; a modal
// dialog's close box is its Cancel button, refused when Cancel answers 0.
TEST_F(DialogManager, CloseBoxClosesAPaletteOnItsAnswerAndIsAModalDialogsCancel)
{
    ASSERT_EQ(DGCreateDockablePalette(1, 200, 1, Callback, 0), 200);
    keepOpen = true;
    // RequestClose on a palette arrives as a click on DG_CLOSEBOX; answered 0, it leaves the
    // palette open.
    Host::Driver::RequestClose(200);
    EXPECT_TRUE(DGIsDialogOpen(200));
    EXPECT_EQ(received.back(), (Message{DG_MSG_CLICK, DG_CLOSEBOX}));
    keepOpen = false;
    Host::Driver::RequestClose(200);
    EXPECT_FALSE(DGIsDialogOpen(200));
    EXPECT_EQ(std::vector<Message>(received.end() - 2, received.end()),
              (std::vector<Message>{{DG_MSG_CLICK, DG_CLOSEBOX}, {DG_MSG_CLOSE, 0}}));

    received.clear();
    bool openAfterRefusal = false;
    keepOpen = true;
    // On a modal dialog the same request arrives as a click on DG_CANCEL. It is refused first and
    // accepted on the second step, so the run ends with DG_CANCEL and the click on item 1 never
    // happens.
    Host::Driver::ScriptModal(100, {[](short id) { Host::Driver::RequestClose(id); },
                                    [&](short id) {
                                        openAfterRefusal = DGIsDialogOpen(id);
                                        keepOpen = false;
                                        Host::Driver::RequestClose(id);
                                    },
                                    [](short id) { Host::Driver::Click(id, 1); }});
    EXPECT_EQ(DGModalDialog(1, 100, 1, Callback, 0), DG_CANCEL);
    EXPECT_TRUE(openAfterRefusal);
    EXPECT_EQ(received,
              (std::vector<Message>{
                  {DG_MSG_INIT, 0}, {DG_MSG_CLICK, DG_CANCEL}, {DG_MSG_CLICK, DG_CANCEL}, {DG_MSG_CLOSE, 0}}));
}

// Focus messages (item, data) the callback received, in order.
std::vector<std::pair<short, DGMessageData>> FocusMessages()
{
    // Pairs each focus message with its data from the parallel receivedData. The data is 1 when
    // the item gains focus and 0 when it loses it, as the expected lists show.
    std::vector<std::pair<short, DGMessageData>> focus;
    for (std::size_t i = 0; i < received.size(); ++i)
        if (received[i].message == DG_MSG_FOCUS)
            focus.emplace_back(received[i].item, receivedData[i]);
    return focus;
}

using FocusList = std::vector<std::pair<short, DGMessageData>>;

TEST_F(DialogManager, KeyboardFocusMovesBetweenItemsDialogsAndOutOfThem)
{
    ASSERT_EQ(DGCreateDockablePalette(1, 200, 1, Callback, 0), 200);
    short dialId = -1;
    short item = -1;
    // Moving focus from item 1 of the palette to nowhere sends {1,1} then {1,0}. The palette still
    // reports item 1 as its focus, though no dialog holds the keyboard.
    Host::Driver::Focus(200, 1);
    EXPECT_TRUE(DGGetKeyboardFocus(&dialId, &item));
    EXPECT_EQ(std::make_pair(dialId, item), std::make_pair(short(200), short(1)));
    Host::Driver::Focus(0, 0);
    EXPECT_FALSE(DGGetKeyboardFocus(&dialId, &item));
    EXPECT_EQ(std::make_pair(dialId, item), std::make_pair(short(0), short(0)));
    EXPECT_EQ(DGGetFocus(200), 1);
    // Focusing the palette with item 0 sends no message. A disabled item cannot take focus, so
    // DGGetFocus then reports 0 and no third message appears.
    Host::Driver::Focus(200, 0);
    EXPECT_TRUE(DGGetKeyboardFocus(&dialId, &item));
    EXPECT_EQ(std::make_pair(dialId, item), std::make_pair(short(200), short(0)));
    DGDisableItem(200, 1);
    Host::Driver::Focus(200, 1);
    EXPECT_EQ(DGGetFocus(200), 0);
    EXPECT_EQ(FocusMessages(), (FocusList{{1, 1}, {1, 0}}));

    received.clear();
    receivedData.clear();
    short modalHolder = 0;
    Host::Driver::ScriptModal(100, {[&](short id) {
                                  // While the modal dialog runs it holds the keyboard focus.
                                  // Moving from item 3 to 5 sends a loss for 3 and a gain for 5,
                                  // and DGSetFocus called by the dialog itself adds no message.
                                  DGGetKeyboardFocus(&modalHolder, nullptr);
                                  Host::Driver::Focus(id, 3);
                                  Host::Driver::Focus(id, 5);
                                  DGSetFocus(id, 3);
                              }});
    DGModalDialog(1, 100, 1, Callback, 0);
    EXPECT_EQ(modalHolder, 100);
    EXPECT_EQ(FocusMessages(), (FocusList{{3, 1}, {3, 0}, {5, 1}}));
    // Once the modal dialog has closed, the keyboard focus is back with the palette.
    DGGetKeyboardFocus(&dialId, nullptr);
    EXPECT_EQ(dialId, 200);
}

// A size set by the dialog itself reaches it as a grow message too, as the user's resizing does.
TEST_F(DialogManager, SettingTheClientSizeSendsTheGrowMessage)
{
    ASSERT_EQ(DGCreateDockablePalette(1, 200, 1, Callback, 0), 200);
    DGSetDialogClientMinSize(200, 80, 40);
    DGSetDialogClientSize(200, 100, 50, 0, false);
    const struct
    {
        short width, height, dh, dv;
        bool sent;
    } cases[] = {{120, 30, 20, -10, true}, {120, 40, 0, 0, false}, {90, 70, -30, 30, true}};
    for (const auto& c : cases)
    {
        received.clear();
        receivedData.clear();
        DGSetDialogClientSize(200, c.width, c.height, 1, true);
        if (!c.sent)
        {
            EXPECT_TRUE(received.empty()) << c.width;
            continue;
        }
        ASSERT_EQ(received, (std::vector<Message>{{DG_MSG_GROW, 0}})) << c.width;
        // The grow message packs the width change in the low 16 bits and the height change in the
        // high 16 bits, each read back as a signed short.
        EXPECT_EQ(static_cast<short>(receivedData[0] & 0xFFFF), c.dh) << c.width;
        EXPECT_EQ(static_cast<short>((receivedData[0] >> 16) & 0xFFFF), c.dv) << c.width;
    }
}

// The size keeps to the grow type and the minimum; the grow message packs both changes as signed 16-bit values,
// and the resize message that follows carries the resize kind.
TEST_F(DialogManager, GrowingKeepsToGrowTypeAndMinimumAndReportsBothChanges)
{
    struct Case
    {
        short grow, width, height, newWidth, newHeight;
    };
    // Each case starts from 100x50 with the 80x40 minimum. As the rows show, type 1 lets only the
    // width follow, 2 only the height, 3 both and 0 neither. A size below the minimum is raised to
    // it, so 50x10 becomes 80x40, and an unchanged size sends no message.
    const Case cases[] = {{3, 120, 30, 120, 40},  {1, 90, 70, 90, 50}, {2, 70, 70, 100, 70},
                          {0, 200, 200, 100, 50}, {3, 50, 10, 80, 40}, {3, 100, 50, 100, 50}};
    ASSERT_EQ(DGCreateDockablePalette(1, 200, 1, Callback, 0), 200);
    DGSetDialogClientMinSize(200, 80, 40);
    for (const Case& c : cases)
    {
        DGSetDialogClientSize(200, 100, 50, 0, false);
        DGSetDialogGrowType(200, c.grow);
        received.clear();
        receivedData.clear();
        listRecords.clear();
        const bool changed = Host::Driver::Grow(200, c.width, c.height);
        short width = 0;
        short height = 0;
        DGGetDialogClientSize(200, 2, &width, &height);
        EXPECT_EQ(std::make_pair(width, height), std::make_pair(c.newWidth, c.newHeight)) << c.grow;
        // Grow reports true exactly when the final size differs from 100x50.
        EXPECT_EQ(changed, c.newWidth != 100 || c.newHeight != 50) << c.grow;
        if (!changed)
        {
            EXPECT_TRUE(received.empty()) << c.grow;
            continue;
        }
        ASSERT_EQ(received, (std::vector<Message>{{DG_MSG_GROW, 0}, {DG_MSG_RESIZE, 0}})) << c.grow;
        EXPECT_EQ(static_cast<short>(receivedData[0] & 0xFFFF), c.newWidth - 100) << c.grow;
        EXPECT_EQ(static_cast<short>((receivedData[0] >> 16) & 0xFFFF), c.newHeight - 50) << c.grow;
        // With no kind named, the driver's resize is reported as DG_RSZ_USER.
        EXPECT_EQ(receivedData[1], DG_RSZ_USER) << c.grow;
    }
    // The resize kind the caller names travels in the resize message's data.
    received.clear();
    receivedData.clear();
    ASSERT_TRUE(Host::Driver::Grow(200, 150, 90, DG_RSZ_HOST));
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(receivedData[1], DG_RSZ_HOST);
}

// The row under the pointer reaches the dialog only when the list has tool tips per row and the row exists.
TEST_F(DialogManager, ListToolTipsNameTheRowUnderThePointerWithTheHelpStyle)
{
    struct Case
    {
        short style, row;
        const char* tip;
    };
    // Style 0 never names a row. With style 1, rows 2 and 3 are named, while row 4, past the three
    // inserted rows, and row 0 are not.
    const Case cases[] = {
        {0, 2, "tip 5"}, {1, 2, "tip 5 row 2"}, {1, 3, "tip 5 row 3"}, {1, 4, "tip 5"}, {1, 0, "tip 5"}};
    std::vector<std::string> tips;
    Host::Driver::ScriptModal(100, {[&](short id) {
                                  for (int i = 0; i < 3; ++i)
                                      DGListInsertItem(id, 5, DG_LIST_BOTTOM);
                                  for (const Case& c : cases)
                                  {
                                      DGListSetHelpStyle(id, 5, c.style);
                                      tips.push_back(Host::Driver::ToolTip(id, 5, c.row).ToUtf8());
                                  }
                              }});
    DGModalDialog(1, 100, 1, Callback, 0);
    ASSERT_EQ(tips.size(), std::size(cases));
    for (std::size_t i = 0; i < tips.size(); ++i)
        EXPECT_EQ(tips[i], cases[i].tip) << "style " << cases[i].style << " row " << cases[i].row;
}

TEST_F(DialogManager, ListHeaderButtonTakesClicksOnlyWhileEnabledAndReachable)
{
    std::vector<bool> clicks;
    Host::Driver::ScriptModal(
        100, {[&](short id) {
            DGListSetHeaderFlags(id, 5, DG_LIST_HEADER_CLICKABLE | DG_LIST_HEADER_DRAGGABLE | DG_LIST_HEADER_RESIZABLE);
            EXPECT_EQ(DGListGetHeaderFlags(id, 5), 7);
            // Clicks reach the button only once it is enabled. They are refused while the list is
            // hidden and again once the button is disabled, so one click message arrives in all.
            DGListSetHeaderButtonIcon(id, 5, -4, 20);
            clicks.push_back(Host::Driver::ClickHeaderButton(id, 5));
            DGListEnableHeaderButton(id, 5);
            clicks.push_back(Host::Driver::ClickHeaderButton(id, 5));
            DGHideItem(id, 5);
            clicks.push_back(Host::Driver::ClickHeaderButton(id, 5));
            DGShowItem(id, 5);
            DGListDisableHeaderButton(id, 5);
            clicks.push_back(Host::Driver::ClickHeaderButton(id, 5));
        }});
    DGModalDialog(1, 100, 1, Callback, 0);
    EXPECT_EQ(clicks, (std::vector<bool>{false, true, false, false}));
    EXPECT_EQ(std::count(received.begin(), received.end(), Message{DG_MSG_LISTHEADERBUTTONCLICK, 5}), 1);
}

TEST_F(DialogManager, ListHeaderActionsAndRowClicksCarryTheirRecordWhereTheListAllowsThem)
{
    std::vector<bool> taken;
    std::vector<short> fields;
    Host::Driver::ScriptModal(
        100, {[&](short id) {
            // Three fields, each 50 wide: 0-50, 50-100 and 100-150. Row 2's status is then set to
            // false.
            DGListSetTabFieldCount(id, 5, 3);
            for (short field = 1; field <= 3; ++field)
            {
                DGListSetTabFieldData(id, 5, field, static_cast<short>(50 * (field - 1)),
                                      static_cast<short>(50 * field), 0, 0, false, true);
                DGListSetHeaderItemText(id, 5, field, "column");
            }
            DGListInsertItem(id, 5, DG_LIST_BOTTOM);
            DGListInsertItem(id, 5, DG_LIST_BOTTOM);
            DGListSetItemStatus(id, 5, 2, false);
            // Nothing before the header lets the user act; then only what it lets.
            taken.push_back(Host::Driver::ClickHeader(id, 5, 1));
            DGListSetHeaderFlags(id, 5, DG_LIST_HEADER_CLICKABLE);
            taken.push_back(Host::Driver::DragHeader(id, 5, 3, 1));
            DGListSetHeaderFlags(id, 5, DG_LIST_HEADER_CLICKABLE | DG_LIST_HEADER_DRAGGABLE | DG_LIST_HEADER_RESIZABLE);
            taken.push_back(Host::Driver::ClickHeader(id, 5, 2));
            taken.push_back(Host::Driver::ClickHeader(id, 5, 4));
            taken.push_back(Host::Driver::DragHeader(id, 5, 3, 1));
            taken.push_back(Host::Driver::DragHeader(id, 5, 3, 4));
            taken.push_back(Host::Driver::ResizeHeader(id, 5, 2, 80));
            taken.push_back(Host::Driver::ResizeHeader(id, 5, 2, 50));
            taken.push_back(Host::Driver::ClickRow(id, 5, 1, 37));
            taken.push_back(Host::Driver::ClickRow(id, 5, 1, 12));
            taken.push_back(Host::Driver::ClickRow(id, 5, 2, 12));
            for (short field = 1; field <= 3; ++field)
            {
                short begin = 0;
                short end = 0;
                DGListGetTabFieldData(id, 5, field, &begin, &end);
                fields.insert(fields.end(), {begin, end});
            }
        }});
    DGModalDialog(1, 100, 1, Callback, 0);
    // In order: no header flags yet, a drag while only clickable, a click on field 2, and a click
    // on field 4, which does not exist. Then a drag from 3 to 1, a drag to position 4, a resize of
    // field 2 to 80, and a resize to 50, its own start. Last come two clicks on row 1 at x 37 and
    // 12, and one on row 2.
    EXPECT_EQ(taken, (std::vector<bool>{false, false, true, false, true, false, true, false, true, true, false}));
    // The resized field ends at the new edge and the one right of it moves along.
    EXPECT_EQ(fields, (std::vector<short>{0, 50, 50, 80, 80, 130}));
    // Exactly the five taken actions leave a record: header 2's click, the drag of 3 to position
    // 1, the resize of 2 with resizePhase 2, and the two row clicks with their x positions.
    EXPECT_EQ(listRecords, (std::vector<std::vector<short>>{{DG_MSG_LISTHEADERCLICK, 2, 0, 0, 0},
                                                            {DG_MSG_LISTHEADERDRAG, 3, 1, 0, 0},
                                                            {DG_MSG_LISTHEADERRESIZE, 2, 0, 2, 0},
                                                            {DG_MSG_CLICK, 0, 0, 0, 37},
                                                            {DG_MSG_CLICK, 0, 0, 0, 12}}));
    // The first click on a row selects it; the second finds it selected.
    EXPECT_EQ(std::count(received.begin(), received.end(), Message{DG_MSG_CHANGE, 5}), 1);
}

TEST_F(DialogManager, ClickingACheckBoxOrRadioButtonSetsItsValueAndSendsOnlyAChange)
{
    std::vector<std::vector<double>> values;
    // Reads the values of all four items as doubles after each step.
    const auto read = [&values](short id) {
        values.push_back({});
        for (short item = 1; item <= 4; ++item)
            values.back().push_back(DGGetItemValDouble(id, item));
    };
    const auto click = [](short item) { return [item](short id) { Host::Driver::Click(id, item); }; };
    // Steps, in order: click 1, 2 and 3; click 2 again, then 4; click 4 again; then a driver
    // SetValue of item 1. Each is followed by a read.
    Host::Driver::ScriptModal(400, {click(1), read, click(2), read, click(3), read, click(2), click(4), read, click(4),
                                    read, [](short id) { Host::Driver::SetValue(id, 1, 1); }, read});
    // SetValue also sends a change, the last CHANGE 1. The comparison below skips the first
    // message, INIT, and the last, CLOSE.
    DGModalDialog(1, 400, 1, Callback, 0);
    // Radio buttons of a group exclude one another; another group keeps its choice.
    EXPECT_EQ(values, (std::vector<std::vector<double>>{
                          {1, 0, 0, 0}, {0, 1, 0, 0}, {0, 1, 1, 0}, {0, 1, 1, 1}, {0, 1, 1, 0}, {1, 0, 1, 0}}));
    // A chosen radio button clicked again changes nothing; no click reaches the dialog.
    EXPECT_EQ(std::vector<Message>(received.begin() + 1, received.end() - 1),
              (std::vector<Message>{{DG_MSG_CHANGE, 1},
                                    {DG_MSG_CHANGE, 2},
                                    {DG_MSG_CHANGE, 3},
                                    {DG_MSG_CHANGE, 4},
                                    {DG_MSG_CHANGE, 4},
                                    {DG_MSG_CHANGE, 1}}));
}

// The line of the HTML dump that draws the item of the given kind.
std::string HtmlItem(const std::string& html, const std::string& kind)
{
    // Takes the first item div whose class begins with the given kind and returns it up to the end
    // of its line, or an empty string when there is none.
    const std::size_t at = html.find("<div class=\"item " + kind);
    return at == std::string::npos ? std::string() : html.substr(at, html.find('\n', at) - at);
}

TEST_F(DialogManager, DumpsShowIconsColoursStylesHeadersAndChoices)
{
    // Icon 7 has a picture file, icon 8 names a missing one.
    const std::string home = std::getenv("HOME");
    // Writes the three bytes "PNG" as icon 7's picture, which the HTML later embeds as a base64
    // data URI.
    std::ofstream(home + "/icon.png", std::ios::binary) << "PNG";
    const std::string file = home + "/icons.json";
    // Inserts the icons member right after the opening brace of the shared resources, so this file
    // holds the dialogs plus two icons.
    std::ofstream(file) << std::string(testResources)
                               .insert(1, "\"icons\": {\"7\": \"" + home + "/icon.png\", \"8\": \"missing.png\"},");
    std::string error;
    ASSERT_TRUE(Host::Driver::LoadResources(file, &error)) << error;

    std::string dump;
    std::string html;
    Host::Driver::ScriptModal(300, {[&](short id) {
                                  for (const char* text : {"One", "Two"})
                                  {
                                      DGPopUpInsertItem(id, 1, DG_POPUP_BOTTOM);
                                      DGPopUpSetItemText(id, 1, DG_POPUP_BOTTOM, text);
                                  }
                                  DGPopUpSetItemStyle(id, 1, 1, 1);
                                  DGPopUpSetItemIcon(id, 1, 2, 7);
                                  // The selected item 2 carries icon 7. The dump marks it with *,
                                  // and the HTML shows only its text with the picture, leaving out
                                  // "One".
                                  DGPopUpSelectItem(id, 1, 2);
                                  DGSetItemValLong(id, 2, 1);
                                  // 0xFFFF per channel appears as 65535 in the text dump and as ff
                                  // in the HTML colour.
                                  DGSetItemTextColor(id, 2, DG_Color{0xFFFF, 0, 0});
                                  DGListSetTabFieldCount(id, 3, 2);
                                  DGListSetTabFieldData(id, 3, 1, 0, 100, 0, 0, false, true);
                                  DGListSetTabFieldData(id, 3, 2, 100, 280, 0, 0, false, true);
                                  DGListSetHeaderItemText(id, 3, 1, "Title");
                                  DGListSetHeaderItemText(id, 3, 2, "Status");
                                  // Arrow type 1 is drawn as ^ in the text dump and as &#9650; in
                                  // the HTML, where type 2 gave v in the earlier test.
                                  DGListSetHeaderItemArrowType(id, 3, 2, 1);
                                  DGListSetHeaderFlags(id, 3, 7);
                                  DGListSetHeaderButtonIcon(id, 3, -4, 20);
                                  DGListEnableHeaderButton(id, 3);
                                  DGListSetHelpStyle(id, 3, 1);
                                  for (const char* title : {"Leak", "Gap"})
                                  {
                                      DGListInsertItem(id, 3, DG_LIST_BOTTOM);
                                      DGListSetTabItemText(id, 3, DG_LIST_BOTTOM, 1, title);
                                  }
                                  DGListSetTabItemText(id, 3, 1, 2, "Open");
                                  // Icon 8 names a missing file, so the HTML shows the number in a
                                  // span marked missing instead of a picture.
                                  DGListSetTabItemIcon(id, 3, 1, 1, 8);
                                  DGListSetItemColor(id, 3, 1, DG_Color{0xFFFF, 0, 0});
                                  DGListSetItemBackgroundColor(id, 3, 1, DG_Color{0, 0, 0xFFFF});
                                  DGSetItemImage(id, 4, 7);
                                  dump = Host::Driver::Dump();
                                  html = Host::Driver::DumpHtml();
                              }});
    DGModalDialog(1, 300, 1, Callback, 0);
    EXPECT_EQ(dump, "dialog 300 modal \"Dumps\" size 320x240\n"
                    "  1 popup [0,0,100,20] \"\"\n"
                    "    - 1 \"One\" style 1\n"
                    "    * 2 \"Two\" icon 7\n"
                    "  2 checkbox [0,30,100,50] \"Check\" value 1 color 65535,0,0\n"
                    "  3 list [0,60,300,200] \"\" help style 1\n"
                    "    header \"Title\" \"Status\"^ flags 7 button -4:20 enabled\n"
                    "    - 1 \"Leak | Open\" icon 1:8 color 65535,0,0 background 0,0,65535\n"
                    "    - 2 \"Gap\"\n"
                    "  4 icon [0,210,20,230] \"\" image 7\n");

    const std::string picture = "<img class=\"icon\" alt=\"7\" src=\"data:image/png;base64,UE5H\">";
    const std::string popup = HtmlItem(html, "popup");
    EXPECT_NE(popup.find(picture + "Two<span class=\"drop\">"), std::string::npos) << popup;
    EXPECT_EQ(popup.find("One"), std::string::npos) << popup;
    const std::string check = HtmlItem(html, "checkbox");
    EXPECT_NE(check.find("color:#ff0000"), std::string::npos) << check;
    EXPECT_NE(check.find("&#9745; Check"), std::string::npos) << check;
    const std::string list = HtmlItem(html, "list");
    // Field 2's span, left 100 and width 180, comes from its bounds of 100 to 280.
    for (const std::string part : {"<span class=\"cell tab\" style=\"left:100px;width:180px\">Status &#9650;</span>",
                                   "<span class=\"hbutton\" title=\"icon -4:20\">",
                                   "<div class=\"row\" style=\"color:#ff0000;background:#0000ff;\">",
                                   "<span class=\"cell tab\" style=\"left:0px;width:100px\"><span class=\"icon "
                                   "missing\" title=\"icon 8\">8</span>Leak</span>"})
        EXPECT_NE(list.find(part), std::string::npos) << part << "\n" << list;
    EXPECT_NE(HtmlItem(html, "icon").find(picture), std::string::npos) << html;
}

// Deleting row 0 empties a list, a pop-up and a list view alike.
TEST_F(DialogManager, DeletingRowZeroDeletesEveryRow)
{
    std::vector<short> counts;
    Host::Driver::ScriptModal(100, {[&](short id) {
                                  for (int i = 0; i < 3; ++i)
                                      DGListInsertItem(id, 5, DG_LIST_BOTTOM);
                                  DGListSelectItem(id, 5, 2);
                                  DGListDeleteItem(id, 5, 0);
                                  // The selection on row 2 goes with the rows, so the first
                                  // selected row reads 0.
                                  counts = {DGListGetItemCount(id, 5), DGListGetSelected(id, 5, 1)};
                                  DGPopUpInsertItem(id, 5, DG_POPUP_BOTTOM);
                                  DGPopUpDeleteItem(id, 5, 0);
                                  DGListViewInsertItem(id, 5, -1);
                                  DGListViewDeleteItem(id, 5, 0);
                                  counts.push_back(DGListGetItemCount(id, 5));
                              }});
    DGModalDialog(1, 100, 1, Callback, 0);
    EXPECT_EQ(counts, (std::vector<short>{0, 0, 0}));
}

// A refilled list reuses the room of its deleted rows' cells: a new row shows
// only what was set on it, whatever the old rows held.
TEST_F(DialogManager, RefilledRowsShowOnlyTheirOwnCells)
{
    std::string dump;
    std::vector<GS::UniString> cells;
    Host::Driver::ScriptModal(100, {[&](short id) {
                                  for (int row = 1; row <= 2; ++row)
                                  {
                                      DGListInsertItem(id, 5, DG_LIST_BOTTOM);
                                      for (short field = 1; field <= 3; ++field)
                                          DGListSetTabItemText(id, 5, DG_LIST_BOTTOM, field, "old text");
                                  }
                                  DGListDeleteItem(id, 5, 0);
                                  DGListInsertItem(id, 5, DG_LIST_BOTTOM);
                                  DGListSetTabItemText(id, 5, 1, 2, "Open");
                                  DGListInsertItem(id, 5, DG_LIST_BOTTOM);
                                  DGListSetTabItemText(id, 5, 2, 1, "Leak");
                                  for (short field = 1; field <= 3; ++field)
                                      cells.push_back(DGListGetTabItemText(id, 5, 1, field));
                                  dump = Host::Driver::Dump();
                              }});
    DGModalDialog(1, 100, 1, Callback, 0);
    EXPECT_EQ(cells, (std::vector<GS::UniString>{GS::UniString(), GS::UniString("Open"), GS::UniString()}));
    // The dump joins cells with " | " and drops trailing empty cells. Row 1 shows an empty first
    // cell before "Open", and row 2 shows only "Leak".
    EXPECT_NE(dump.find("    - 1 \" | Open\"\n    - 2 \"Leak\"\n"), std::string::npos) << dump;
}

TEST_F(DialogManager, AlertsTakeQueuedAnswersElseTheFirstButton)
{
    // The queued 2 answers the first alert only. Both alerts are recorded with their buttons and
    // texts.
    Host::Driver::QueueAlertAnswer(2);
    EXPECT_EQ(DGAlert(DG_WARNING, "T", "Large", "", "Yes", "No"), 2);
    EXPECT_EQ(DGAlert(DG_INFORMATION, "T", "Again", "small", "Ok"), 1);
    ASSERT_EQ(Host::Driver::Alerts().size(), 2u);
    EXPECT_EQ(Host::Driver::Alerts()[0].buttons, (std::vector<GS::UniString>{"Yes", "No"}));
    EXPECT_EQ(Host::Driver::Alerts()[1].smallText, GS::UniString("small"));
}

TEST_F(DialogManager, FileDialogsTakeQueuedAnswersElseCancel)
{
    FTM::FileTypeManager manager("Topiqa");
    const FTM::TypeID bcf = manager.AddType(FTM::FileType("BCF file", "bcf"));
    // The bcf type is added without a group and the bcfzip type to the root group, where the
    // search finds it.
    const FTM::TypeID zip = manager.AddType(FTM::FileType(nullptr, "bcfzip", 0, 0, 0), FTM::RootGroup);
    EXPECT_EQ(manager.SearchForType(FTM::FileType(nullptr, "bcfzip", 0, 0, 0), FTM::RootGroup), zip);
    Host::Driver::QueueFileAnswer("/tmp/chosen.bcf");
    DG::FileDialog open(DG::FileDialog::OpenFile);
    open.AddFilter(bcf);
    open.SetFolder(IO::Location(GS::UniString("/tmp/start")));
    ASSERT_TRUE(open.Invoke());
    EXPECT_EQ(open.GetSelectedFile().ToUtf8Path(), "/tmp/chosen.bcf");
    // The chosen file keeps its path, and with one filter the reported index is 0.
    EXPECT_EQ(open.GetSelectedFilter(), 0u);

    // The user picks the second filter of a save dialog that proposed a file.
    Host::Driver::QueueFileAnswer("/tmp/out.bcfzip", 1);
    DG::FileDialog save(DG::FileDialog::Save);
    save.AddFilter(bcf, "BCF", DG::FileDialog::AddExtension);
    save.AddFilter(zip, "Zip", DG::FileDialog::AddExtension);
    // An empty location is not taken as a proposed file; "/tmp/start/old.bcf" is, and its name
    // reaches the dialog record.
    EXPECT_FALSE(save.SelectFile(IO::Location()));
    EXPECT_TRUE(save.SelectFile(IO::Location(GS::UniString("/tmp/start/old.bcf"))));
    ASSERT_TRUE(save.Invoke());
    EXPECT_EQ(save.GetSelectedFilter(), 1u);

    // A name typed without an extension gets the chosen filter's, where the filter asks for it.
    Host::Driver::QueueFileAnswer("/tmp/typed", 1);
    ASSERT_TRUE(save.Invoke());
    EXPECT_EQ(save.GetSelectedFile().ToUtf8Path(), "/tmp/typed.bcfzip");
    // The third filter has no AddExtension option, so a name typed under it stays as typed.
    save.AddFilter(zip, "Zip as typed");
    Host::Driver::QueueFileAnswer("/tmp/typed", 2);
    ASSERT_TRUE(save.Invoke());
    EXPECT_EQ(save.GetSelectedFile().ToUtf8Path(), "/tmp/typed");
    Host::Driver::QueueFileAnswer("/tmp/typed");
    open.AddFilter(bcf, "BCF", DG::FileDialog::AddExtension);
    ASSERT_TRUE(open.Invoke());
    EXPECT_EQ(open.GetSelectedFile().ToUtf8Path(), "/tmp/typed") << "an open dialog names existing files";

    // No answer, or a filter the dialog does not show: cancelled.
    DG::FileDialog unanswered(DG::FileDialog::Save);
    EXPECT_FALSE(unanswered.Invoke());
    Host::Driver::QueueFileAnswer("/tmp/x.bcf", 3);
    // The save dialog's three filters are indexes 0 to 2, so an answer naming filter 3 cancels.
    EXPECT_FALSE(save.Invoke());

    const std::vector<Host::FileDialogRecord>& dialogs = Host::Driver::FileDialogs();
    // Seven records, one per Invoke in order: open, three saves, open again, the unanswered save,
    // and the save with filter 3.
    ASSERT_EQ(dialogs.size(), 7u);
    EXPECT_EQ(dialogs[0].extensions, (std::vector<std::string>{"bcf"}));
    EXPECT_EQ(dialogs[0].folder, "/tmp/start");
    EXPECT_TRUE(dialogs[0].proposedName.IsEmpty());
    EXPECT_EQ(dialogs[1].type, 4);
    EXPECT_EQ(dialogs[1].extensions, (std::vector<std::string>{"bcf", "bcfzip"}));
    EXPECT_EQ(dialogs[1].filterTexts, (std::vector<GS::UniString>{"BCF", "Zip"}));
    EXPECT_EQ(dialogs[1].extensionOptions, (std::vector<int>{1, 1}));
    EXPECT_EQ(dialogs[1].proposedName, GS::UniString("old.bcf"));
    EXPECT_TRUE(dialogs[1].chosen);
    EXPECT_EQ(dialogs[1].filter, 1u);
    EXPECT_FALSE(dialogs[5].chosen);
    EXPECT_FALSE(dialogs[6].chosen);
}

TEST_F(DialogManager, ScriptFileAnswersNameThePathAndTheFilter)
{
    // The text is a path, optionally followed by a space and a filter index. Only a number after
    // the last space counts, so "/tmp/ends in 7 0" keeps the 7 in its path and takes filter 0, and
    // spaces inside a path are kept. "cancel" queues a cancelled answer, while an empty text
    // queues nothing, and the dialog cancels either way.
    struct Case
    {
        const char* text;
        bool queued;
        bool chosen;
        std::string path;
        unsigned int filter;
    } const cases[] = {
        {"/tmp/a.bcf", true, true, "/tmp/a.bcf", 0},
        {"/tmp/a.bcf 2", true, true, "/tmp/a.bcf", 2},
        {"/tmp/with blank/a.bcf", true, true, "/tmp/with blank/a.bcf", 0},
        {"/tmp/ends in 7 0", true, true, "/tmp/ends in 7", 0},
        {"cancel", true, false, "", 0},
        {"", false, false, "", 0},
    };
    FTM::FileTypeManager manager("Topiqa");
    const FTM::TypeID bcf = manager.AddType(FTM::FileType("BCF file", "bcf"));
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        ASSERT_EQ(Host::Driver::QueueFileAnswerText(c.text), c.queued);
        DG::FileDialog dialog(DG::FileDialog::OpenFile);
        // Three filters, so index 2 is a valid answer.
        for (int i = 0; i < 3; ++i)
            dialog.AddFilter(bcf);
        EXPECT_EQ(dialog.Invoke(), c.chosen);
        EXPECT_EQ(Host::Driver::FileDialogs().back().path, c.path);
        EXPECT_EQ(Host::Driver::FileDialogs().back().filter, c.filter);
    }
}

TEST_F(DialogManager, MalformedResourceFilesAreRefusedAndKeepTheLoadedOnes)
{
    // Each text breaks one rule: not JSON, an array root, a non-numeric dialog id, a dialog with
    // no width, and a rect of three numbers. The rest are a string entry that is not a list, a
    // string id of 99999, and a radio group given as a string.
    const char* const malformed[] = {
        "not json",
        "[]",
        R"({"dialogs": {"x": {"width": 1, "height": 1, "items": []}}})",
        R"({"dialogs": {"1": {"height": 1, "items": []}}})",
        R"({"dialogs": {"1": {"width": 1, "height": 1, "items": [{"kind": "button", "rect": [1, 2, 3]}]}}})",
        R"({"strings": {"1": "not a list"}})",
        R"({"strings": {"99999": ["too big an id"]}})",
        R"({"dialogs": {"1": {"width": 1, "height": 1, "items": [{"kind": "radio", "rect": [1, 2, 3, 4], "group": "a"}]}}})",
    };
    const std::string file = std::string(std::getenv("HOME")) + "/bad.json";
    for (const char* text : malformed) {
        // Truncated on each write, so no earlier text remains in the file.
        std::ofstream(file, std::ios::trunc) << text;
        std::string error;
        EXPECT_FALSE(Host::Driver::LoadResources(file, &error)) << text;
        EXPECT_FALSE(error.empty()) << text;
    }
    // Dialog 100 from SetUp still opens after every refusal, ending with DG_CANCEL as an
    // unscripted run does.
    EXPECT_EQ(DGModalDialog(1, 100, 1, Callback, 0), DG_CANCEL);
}

} // namespace

} // namespace test_DialogManager
