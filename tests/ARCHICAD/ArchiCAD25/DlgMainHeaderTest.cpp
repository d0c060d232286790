// The issue list's header on the stand-in host: sorting by header clicks,
// dragging and resizing columns, the column chooser, and the column a row
// click hits.
#include "DlgMain.h"
#include "DlgMultiSelectCheckBoxPopup.h"
#include "HostDriver.h"
#include "KV_Issue.h"
#include "KV_Project.h"

#include "support/AddOnBundle.h"
#include "support/PaletteFixture.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace test_DlgMainHeader {

namespace {

using namespace DlgMainItems;
const short chooser = DlgMultiSelectCheckBoxPopup::DialogId;

// A file project with three issues whose titles sort against their numbers,
// shown in the palette with the default columns; the issue "B" is selected.
class ListHeader : public test_support::PaletteFixture
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(PaletteFixture::SetUp());
        ASSERT_EQ(Open(), DlgMain::DialogId);
        project = test_support::OpenFileProject(L"me@example.com");
        ASSERT_NE(project, nullptr);
        int number = 1;
        for (const wchar_t* title : {L"B", L"C", L"A"})
        {
            Korvalith_internal::KV_Issue* issue = project->CreateIssue();
            issue->SetIndex(number++);
            issue->SetTitle(title);
            issue->ResetChangedFlag();
        }
        Reopen();
    }
    void TearDown() override
    {
        Main::GetProjectManager()->Discard();
        PaletteFixture::TearDown();
    }

    // The default columns, sorted up by the number without an arrow, issue "B" selected.
    void Reopen()
    {
        for (short header = 1; header <= DGListGetHeaderItemCount(palette, IssueList); ++header)
            DGListSetHeaderItemArrowType(palette, IssueList, header, 0);
        dlgMain->GetHeaders().Initialize(project, L"", palette, IssueList);
        dlgMain->LoadIssueList(false);
        SelectTitle("B");
    }
    void SelectTitle(const std::string& title)
    {
        for (short row = 1; row <= DGListGetItemCount(palette, IssueList); ++row)
            if (Title(row) == title)
                DGListSelectItem(palette, IssueList, row);
    }
    short Column(const char* caption) const
    {
        for (short header = 1; header <= DGListGetHeaderItemCount(palette, IssueList); ++header)
            if (DGListGetHeaderItemText(palette, IssueList, header).ToUtf8() == caption)
                return header;
        return 0;
    }
    std::string Title(short row) const
    {
        return DGListGetTabItemText(palette, IssueList, row, Column("Title")).ToUtf8();
    }
    std::string Headers() const { return Host::Driver::HeaderText(palette, IssueList); }
    // The titles in row order, "*" on the selected row.
    std::string Rows() const
    {
        std::string out;
        const short selected = DGListGetSelected(palette, IssueList, 0);
        for (short row = 1; row <= DGListGetItemCount(palette, IssueList); ++row)
            out += (row > 1 ? " " : "") + std::string(row == selected ? "*" : "") + Title(row);
        return out;
    }

    Korvalith_internal::KV_Project* project = nullptr;
};

// Header clicks one after the other: the sorted column reverses, another one takes the arrow and the direction.
TEST_F(ListHeader, ClickSortsByTheColumnOrReversesIt)
{
    struct Case
    {
        const char* caption;
        const char* headers;
        const char* rows;
    };
    const std::vector<Case> cases = {
        {"Title", "Nr | Modified | Title^ | Assigned to | Status | Created by | Favourites | Publish", "A B *C"},
        {"Title", "Nr | Modified | Titlev | Assigned to | Status | Created by | Favourites | Publish", "*C B A"},
        {"Nr", "Nrv | Modified | Title | Assigned to | Status | Created by | Favourites | Publish", "A *C B"},
        {"Nr", "Nr^ | Modified | Title | Assigned to | Status | Created by | Favourites | Publish", "B *C A"},
    };
    SelectTitle("C");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.caption) + " -> " + c.headers);
        ASSERT_TRUE(Host::Driver::ClickHeader(palette, IssueList, Column(c.caption)));
        EXPECT_EQ(Headers(), c.headers);
        EXPECT_EQ(Rows(), c.rows);
    }
}

// Drags with the title column sorted: the arrow stays on it wherever it goes, and the rows stay sorted by it.
TEST_F(ListHeader, DragMovesColumnsBehindTheNumberAndKeepsTheSortedColumn)
{
    struct Case
    {
        const char* name;
        short from;
        short to;
        const char* headers;
    };
    const std::vector<Case> cases = {
        {"the number column stays", 1, 4,
         "Nr | Modified | Title^ | Assigned to | Status | Created by | Favourites | Publish"},
        {"far left is second", 5, 1,
         "Nr | Status | Modified | Title^ | Assigned to | Created by | Favourites | Publish"},
        {"across it to the right", 2, 5,
         "Nr | Title^ | Assigned to | Status | Modified | Created by | Favourites | Publish"},
        {"across it to the left", 6, 2,
         "Nr | Created by | Modified | Title^ | Assigned to | Status | Favourites | Publish"},
        {"the sorted column itself", 3, 6,
         "Nr | Modified | Assigned to | Status | Created by | Title^ | Favourites | Publish"},
        {"right of it", 5, 7, "Nr | Modified | Title^ | Assigned to | Created by | Favourites | Status | Publish"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Reopen();
        ASSERT_TRUE(Host::Driver::ClickHeader(palette, IssueList, Column("Title")));
        SelectTitle("C");
        ASSERT_TRUE(Host::Driver::DragHeader(palette, IssueList, c.from, c.to));
        EXPECT_EQ(Headers(), c.headers);
        EXPECT_EQ(Rows(), "A B *C");
    }
}

// Only phase 2 of a resize reaches the model, which keeps the width for the next opening of the project.
TEST_F(ListHeader, ResizeAtTheEndTakesTheWidthIntoTheLayout)
{
    dlgMain->GetHeaders().Initialize(project, L"me@example.com", palette, IssueList);
    const auto titleWidth = [] {
        IssueColumnHeaders& headers = dlgMain->GetHeaders();
        return headers.GetOrderedHeaders()[static_cast<std::size_t>(headers.GetHeaderIndexFromVisibleIndex(2))]
            ->GetWidth();
    };
    short begin = 0;
    short end = 0;
    ASSERT_TRUE(DGListGetTabFieldData(palette, IssueList, 3, &begin, &end));
    ASSERT_NE(end - begin, 123);

    DGListMsgData moving;
    moving.headerItem = 3;
    moving.resizePhase = 1;
    Host::Driver::PostMessage(palette, DG_MSG_LISTHEADERRESIZE, IssueList, reinterpret_cast<DGMessageData>(&moving));
    Host::Driver::PostMessage(palette, DG_MSG_LISTHEADERRESIZE, IssueList, 0);
    EXPECT_EQ(titleWidth(), end - begin);

    ASSERT_TRUE(Host::Driver::ResizeHeader(palette, IssueList, 3, static_cast<short>(begin + 123)));
    EXPECT_EQ(titleWidth(), 123);
    dlgMain->GetHeaders().Destroy();
    dlgMain->GetHeaders().Initialize(project, L"me@example.com", palette, IssueList);
    EXPECT_EQ(titleWidth(), 123);
}

// Header messages without data, for another list, or dropping a column past the last one change nothing.
TEST_F(ListHeader, MessagesWithoutDataForOtherListsOrPastTheEndDoNothing)
{
    ASSERT_TRUE(Host::Driver::ClickHeader(palette, IssueList, 3));
    DGListMsgData record;
    record.headerItem = 3;
    record.newPos = 5;
    record.resizePhase = 2;
    for (const short message : {DG_MSG_LISTHEADERCLICK, DG_MSG_LISTHEADERDRAG, DG_MSG_LISTHEADERRESIZE})
    {
        Host::Driver::PostMessage(palette, message, IssueList, 0);
        Host::Driver::PostMessage(palette, message, CommentList, reinterpret_cast<DGMessageData>(&record));
    }
    Host::Driver::PostMessage(palette, DG_MSG_LISTHEADERBUTTONCLICK, CommentList, 0);
    DGListMsgData pastTheEnd;
    pastTheEnd.headerItem = 2;
    pastTheEnd.newPos = 9;
    Host::Driver::PostMessage(palette, DG_MSG_LISTHEADERDRAG, IssueList, reinterpret_cast<DGMessageData>(&pastTheEnd));
    EXPECT_EQ(Headers(), "Nr | Modified | Title^ | Assigned to | Status | Created by | Favourites | Publish");
    EXPECT_EQ(Rows(), "A *B C");
    EXPECT_TRUE(Host::Driver::OpenDialogs() == std::vector<short>{DlgMain::DialogId});
}

// A row click belongs to the header item whose tab holds its x strictly inside.
TEST_F(ListHeader, ClickedColumnIsTheTabHoldingTheClick)
{
    short end1 = 0;
    short end2 = 0;
    short last = 0;
    short unused = 0;
    ASSERT_TRUE(DGListGetTabFieldData(palette, IssueList, 1, &unused, &end1));
    ASSERT_TRUE(DGListGetTabFieldData(palette, IssueList, 2, &unused, &end2));
    ASSERT_TRUE(DGListGetTabFieldData(palette, IssueList, 8, &unused, &last));
    const std::vector<std::pair<short, short>> cases = {{0, 0},
                                                        {1, 1},
                                                        {static_cast<short>(end1 - 1), 1},
                                                        {end1, 0},
                                                        {static_cast<short>(end1 + 1), 2},
                                                        {static_cast<short>(end2 - 1), 2},
                                                        {static_cast<short>(last - 1), 8},
                                                        {last, 0},
                                                        {-5, 0}};
    for (const auto& c : cases)
    {
        DGListMsgData record;
        record.xPos = c.first;
        EXPECT_EQ(dlgMain->GetClickedColumnNumber(reinterpret_cast<DGMessageData>(&record)), c.second)
            << "x " << c.first;
    }
    EXPECT_EQ(dlgMain->GetClickedColumnNumber(0), 0);
}

// The chooser offers every column but the number, title and action in model order, checked when shown and
// greyed when the file project has no such field; one separator, then the two commands.
TEST_F(ListHeader, ChooserListsTheOfferedColumnsThenTheCommands)
{
    std::string shown;
    Host::Driver::ScriptModal(chooser, {[&shown](short) {
                                  const std::string dump = Host::Driver::Dump();
                                  shown = dump.substr(dump.find("dialog 32761"));
                              }});
    ASSERT_TRUE(Host::Driver::ClickHeaderButton(palette, IssueList));
    // Widest text: 24 units of 7 scaled and rounded up by the rule, 183; the list adds 18 + 15, the dialog 18 + 17.
    EXPECT_EQ(shown, "dialog 32761 modal \"\" size 218x290\n"
                     "  1 list [1,1,217,289] \"\"\n"
                     "    - 1 \" | Modified\" icon 1:32365\n"
                     "    - 2 \" | Assigned to\" icon 1:32365\n"
                     "    - 3 \" | Area\" icon 1:32366 disabled\n"
                     "    - 4 \" | Status\" icon 1:32365\n"
                     "    - 5 \" | Created by\" icon 1:32365\n"
                     "    - 6 \" | Favourites\" icon 1:32365\n"
                     "    - 7 \" | Type\" icon 1:32366\n"
                     "    - 8 \" | Label\" icon 1:32366\n"
                     "    - 9 \" | Milestone\" icon 1:32366\n"
                     "    - 10 \" | Deadline\" icon 1:32366\n"
                     "    - 11 \" | Priority\" icon 1:32366\n"
                     "    - 12 \" | Visibility\" icon 1:32366 disabled\n"
                     "    - 13 \" | Approvers\" icon 1:32366 disabled\n"
                     "    - 14 \" | Custom field 1\" icon 1:32366 disabled\n"
                     "    - 15 \" | Custom field 2\" icon 1:32366 disabled\n"
                     "    - 16 \"---\"\n"
                     "    - 17 \" | Reset to default columns\"\n"
                     "    - 18 \" | Fit column widths\"\n");
}

// The chooser shows its texts as every dialog does: control and direction
// characters of a language file (which may be the user's own) neither garble
// nor reorder a row.
TEST_F(ListHeader, ChooserShowsItsTextsHarmless)
{
    const std::string shipped = test_support::BundleDir() + "/Contents/Resources";
    std::string texts = test_support::ReadFile(shipped + "/languages/en.txt");
    const std::string line = "GUI_LBL_CUSTOM_ONE,Custom field 1";
    ASSERT_NE(texts.find(line), std::string::npos);
    texts.replace(texts.find(line), line.size(), "GUI_LBL_CUSTOM_ONE,Custom\u202E field\x07 1");
    // The palette stays open: only the texts are those of another bundle.
    const std::string bundle = (home / "bundle").string();
    test_support::WriteFile(bundle + "/Contents/Resources/languages/en.txt", texts);
    test_support::WriteFile(bundle + "/Contents/Resources/Topiqa.rsrc.json",
                            test_support::ReadFile(shipped + "/Topiqa.rsrc.json"));
    std::string error;
    ASSERT_TRUE(Host::Driver::SetBundleFolder(bundle, &error)) << error;
    Main::bTextsLoaded = false;
    Main::LoadTexts();
    Reopen();
    std::string shown;
    Host::Driver::ScriptModal(chooser, {[&shown](short) { shown = Host::Driver::Dump(); }});
    ASSERT_TRUE(Host::Driver::ClickHeaderButton(palette, IssueList));
    EXPECT_NE(shown.find("- 14 \" | Custom field\uFFFD 1\""), std::string::npos) << shown;
}

// Chooser runs: check marks toggle at offsets 2 to 17 only, and count only when the popup closes without a
// command; every run redraws the list and selects the issue again.
TEST_F(ListHeader, ChooserTogglesApplyOnlyWhenClosedWithoutACommand)
{
    const short modified = 1, area = 3, creator = 5, type = 7, label = 8, milestone = 9, deadline = 10;
    const short separator = 16, reset = 17, resize = 18;
    const auto click = [](short row, short x) { return [row, x](short id) { Host::Driver::ClickRow(id, 1, row, x); }; };
    const auto stillOpen = [](short id) { EXPECT_TRUE(DGIsDialogOpen(id)); };
    const char* const defaults = "Nr | Modified | Title | Assigned to | Status | Created by | Favourites | Publish";
    struct Case
    {
        const char* name;
        std::vector<Host::ModalStep> steps;
        const char* headers;
    };
    const std::vector<Case> cases = {
        {"closed unchanged", {}, defaults},
        {"check areas toggle, text and edges do not",
         {click(creator, 2), click(modified, 17), click(type, 18), click(label, 40), click(milestone, 1),
          click(deadline, 10)},
         "Nr | Title | Assigned to | Status | Favourites | Deadline | Publish"},
        {"toggled twice", {click(creator, 5), click(creator, 5)}, defaults},
        {"toggles then reset", {click(creator, 5), click(type, 5), click(reset, 40), click(deadline, 5)}, defaults},
        {"toggles then resize", {click(creator, 5), click(resize, 5)}, defaults},
        {"separator and greyed rows", {click(separator, 5), click(area, 5), stillOpen}, defaults},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Reopen();
        SelectTitle("C");
        Host::Driver::ScriptModal(chooser, c.steps);
        ASSERT_TRUE(Host::Driver::ClickHeaderButton(palette, IssueList));
        EXPECT_FALSE(DGIsDialogOpen(chooser));
        EXPECT_EQ(Headers(), c.headers);
        EXPECT_EQ(Rows(), "B *C A");
    }
}

// Hiding or showing columns keeps the sort on its column, wherever that now stands; hiding the sorted column
// hands the sort to the number column.
TEST_F(ListHeader, ChooserKeepsTheSortOnItsColumn)
{
    const short modified = 1, assigned = 2, type = 7, reset = 17;
    const auto click = [](short row) { return [row](short id) { Host::Driver::ClickRow(id, 1, row, 5); }; };
    struct Case
    {
        const char* name;
        std::vector<Host::ModalStep> steps;
        const char* headers;
        const char* rows;
    };
    const std::vector<Case> cases = {
        {"a column left of it hidden",
         {click(modified)},
         "Nr | Titlev | Assigned to | Status | Created by | Favourites | Publish",
         "*C B A"},
        {"a column left of it shown again",
         {click(modified)},
         "Nr | Modified | Titlev | Assigned to | Status | Created by | Favourites | Publish",
         "*C B A"},
        {"a column right of it hidden",
         {click(assigned), click(type)},
         "Nr | Modified | Titlev | Status | Created by | Favourites | Type | Publish",
         "*C B A"},
        {"reset",
         {click(reset)},
         "Nr | Modified | Titlev | Assigned to | Status | Created by | Favourites | Publish",
         "*C B A"},
    };
    ASSERT_TRUE(Host::Driver::ClickHeader(palette, IssueList, Column("Title")));
    ASSERT_TRUE(Host::Driver::ClickHeader(palette, IssueList, Column("Title")));
    SelectTitle("C");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Host::Driver::ScriptModal(chooser, c.steps);
        ASSERT_TRUE(Host::Driver::ClickHeaderButton(palette, IssueList));
        EXPECT_EQ(Headers(), c.headers);
        EXPECT_EQ(Rows(), c.rows);
    }
    // The sorted column itself hidden: the number column sorts, in the same direction.
    ASSERT_TRUE(Host::Driver::ClickHeader(palette, IssueList, Column("Created by")));
    Host::Driver::ScriptModal(chooser, {click(5)});
    ASSERT_TRUE(Host::Driver::ClickHeaderButton(palette, IssueList));
    EXPECT_EQ(Headers(), "Nrv | Modified | Title | Assigned to | Status | Favourites | Publish");
    EXPECT_EQ(Rows(), "A *C B");
}

// Reset brings back the default columns after the user hid some; Resize fits the widths to the list.
TEST_F(ListHeader, ChooserCommandsResetAndResize)
{
    Host::Driver::ScriptModal(chooser, {[](short id) { Host::Driver::ClickRow(id, 1, 2, 5); }});
    ASSERT_TRUE(Host::Driver::ClickHeaderButton(palette, IssueList));
    ASSERT_EQ(Headers(), "Nr | Modified | Title | Status | Created by | Favourites | Publish");
    Host::Driver::ScriptModal(chooser, {[](short id) { Host::Driver::ClickRow(id, 1, 17, 5); }});
    ASSERT_TRUE(Host::Driver::ClickHeaderButton(palette, IssueList));
    EXPECT_EQ(Headers(), "Nr | Modified | Title | Assigned to | Status | Created by | Favourites | Publish");

    // The default columns are wider than the list: Resize gives each its optimal width again.
    const auto lastWidth = [this] {
        short begin = 0;
        short end = 0;
        EXPECT_TRUE(DGListGetTabFieldData(palette, IssueList, 8, &begin, &end));
        return end - begin;
    };
    const int optimal = lastWidth();
    ASSERT_TRUE(Host::Driver::ResizeHeader(palette, IssueList, 8, 2000));
    Host::Driver::ScriptModal(chooser, {[](short id) { Host::Driver::ClickRow(id, 1, 18, 5); }});
    ASSERT_TRUE(Host::Driver::ClickHeaderButton(palette, IssueList));
    EXPECT_EQ(lastWidth(), optimal);
}

} // namespace

} // namespace test_DlgMainHeader
