// The palette's middle section for the selected issue: comment rows, title,
// description, status, summary rows and the snapshot shown.
#include "DlgMain.h"
#include "HostDriver.h"
#include "KV_Comment.h"
#include "KV_Issue.h"
#include "KV_Project.h"
#include "KV_ProjectManager.h"
#include "KV_SnapShot.h"
#include "KV_User.h"
#include "KV_ViewPoint.h"
#include "Main.h"

#include "support/LocalDate.h"
#include "support/PaletteFixture.h"
#include "support/TestPictures.h"

#include <gtest/gtest.h>

#include <ctime>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace test_DlgMainSelectedIssue {

namespace {

using namespace Korvalith_internal;
using namespace DlgMainItems;

// Base creation time of the comments; tests add 86400 seconds for the next day or multiples of 60
// for later minutes of the same day, and compare the date column through LocalDate rather than a
// fixed text.
const std::uint64_t may6 = 1714979289; // 2024-05-06 07:08:09 UTC

// Fixture that opens the palette on a file project for a given login and adds one named user, who
// is credited as the modifier of every comment AddComment creates. TearDown discards the project
// before the base fixture closes the palette.
class SelectedIssue : public test_support::PaletteFixture
{
protected:
    void SetUp() override
    {
        PaletteFixture::SetUp();
        ASSERT_EQ(Open(), DlgMain::DialogId);
        project = test_support::OpenFileProject(L"me@example.com");
        ASSERT_NE(project, nullptr);
        // The user is added and then given a full name, and only after that are the project users
        // fetched again; the many-authors test follows the same order after adding its own
        // authors.
        project->AddUser(annGuid, L"", L"", L"ann@example.com", L"");
        project->GetUserByGuid(annGuid)->SetFullName(L"Ann Archer");
        Main::GetProjectUsers();
    }
    void TearDown() override
    {
        // Discards whichever project is current, including one that a test reopened, before the
        // base class tears the palette down.
        Main::GetProjectManager()->Discard();
        PaletteFixture::TearDown();
    }

    KV_Issue* AddIssue(const std::wstring& title)
    {
        KV_Issue* issue = project->CreateIssue();
        issue->SetTitle(title);
        return issue;
    }
    // The comment's modifier is the fixed user unless the caller sets another one afterwards; the
    // comment list shows the modifier's name in lower case ("ann archer").
    KV_Comment* AddComment(KV_Issue* issue, const std::wstring& text, std::uint64_t created)
    {
        KV_Comment* comment = issue->CreateComment();
        comment->SetText(text);
        comment->SetEpochCreatedOn(created);
        comment->SetModifier(project->GetUserByGuid(annGuid));
        return comment;
    }
    // Attaches a small PNG snapshot to the given viewpoint, so the snapshot view has a picture to
    // count when that viewpoint is shown.
    static void AddSnapshot(KV_Issue* issue, KV_ViewPoint* viewpoint)
    {
        const std::vector<unsigned char> png = test_pictures::SmallPng();
        issue->CreateSnapShot(viewpoint)->SetImage(png.data(), static_cast<unsigned>(png.size()));
    }

    // Each row of a list as its tab texts joined by "|", user data after "#" for the comment list.
    std::vector<std::string> Rows(short list, short columns) const
    {
        std::vector<std::string> rows;
        for (short row = 1; row <= DGListGetItemCount(palette, list); ++row)
        {
            std::string text;
            for (short column = 1; column <= columns; ++column)
                text += (column > 1 ? "|" : "") + DGListGetTabItemText(palette, list, row, column).ToUtf8();
            // In the comment list, the user data is the comment's index in creation order, so "#0"
            // is the first comment added; this lets tests check the sort order apart from the
            // texts.
            if (list == CommentList)
                text += "#" + std::to_string(DGListGetItemUserData(palette, list, row));
            rows.push_back(text);
        }
        return rows;
    }
    std::string Text(short item) const { return DGGetItemText(palette, item).ToUtf8(); }
    // The value column of the summary row labelled with the key's text; "<none>" when no row has it.
    std::string SummaryValue(const char* key) const
    {
        // The label is matched together with its "|" separator, so a label that is only the start
        // of a longer label cannot match that longer row.
        const std::string label = Main::GetText(key).ToUtf8();
        for (const std::string& row : Rows(SummaryList, 2))
            if (row.compare(0, label.size() + 1, label + "|") == 0)
                return row.substr(label.size() + 1);
        return "<none>";
    }
    void Select(short row)
    {
        DGListSelectItem(palette, IssueList, row);
        dlgMain->UpdateIssueInfo();
    }

    // Fixed guid of the one named user; AddComment looks the user up by it.
    const std::wstring annGuid = L"5f0d6f4e-0000-4000-8000-000000000001";
    KV_Project* project = nullptr;
};

TEST_F(SelectedIssue, ShowsCommentsNewestFirstWithTitleDescriptionAndStatus)
{
    // The issue has three comments; two share a creation time, and one is a day later.
    KV_Issue* issue = AddIssue(L"Wall clash");
    issue->SetIndex(7);
    issue->SetDescription(L"Beam hits the wall");
    AddComment(issue, L"first\r\nline", may6);
    AddComment(issue, L"", may6 + 86400);
    AddComment(issue, L"a\nb", may6); // as old as comment 0: stands above it
    dlgMain->LoadIssueList(false);

    const std::string day = test_support::LocalDate(may6);
    const std::string nextDay = test_support::LocalDate(may6 + 86400);
    // The newest comment comes first, and between the two with equal times the one added later
    // (#2) comes first. An empty text shows as "(no comment)", and both "\r\n" and "\n" show as a
    // single space.
    EXPECT_EQ(Rows(CommentList, 3),
              (std::vector<std::string>{nextDay + "|(no comment)|ann archer#1", day + "|a b|ann archer#2",
                                        day + "|first line|ann archer#0"}));
    // The title carries the issue's index and ". " in front, and the status line has two spaces
    // after its label.
    EXPECT_EQ(Text(IssueTitleText), "7. Wall clash");
    EXPECT_EQ(Text(DescriptionText), "Beam hits the wall");
    EXPECT_EQ(Text(StatusText), "Status:  Active");
    // After a load no comment is selected: iCommentIndex is -1 and delete is disabled. The issue
    // has no viewpoint, so the snapshot view is empty.
    EXPECT_FALSE(Enabled(DeleteCommentButton));
    EXPECT_EQ(iCommentIndex, -1);
    EXPECT_EQ(DGListViewGetItemCount(palette, SnapshotView), 0);
}

// Many comments, each by an author of its own, at seven distinct times: newest
// first, the later of two as old ones above, every author's name found.
TEST_F(SelectedIssue, ManyCommentsByManyAuthorsKeepTheirOrder)
{
    // Comment i is created at may6 plus (i*3 % 7) minutes. Over each run of seven consecutive i
    // this covers all seven minutes 0..6; for example i=1 gives 3, i=2 gives 6 and i=3 gives 2.
    // Author i gets a guid ending in its number padded to 12 digits.
    const unsigned count = 700;
    KV_Issue* issue = AddIssue(L"Busy topic");
    for (unsigned i = 0; i < count; ++i)
    {
        const std::wstring number = std::to_wstring(i);
        const std::wstring guid = L"6a000000-0000-4000-8000-" + std::wstring(12 - number.size(), L'0') + number;
        project->AddUser(guid, L"", L"", L"author" + number + L"@example.com", L"");
        project->GetUserByGuid(guid)->SetFullName(L"author " + number);
        KV_Comment* comment = AddComment(issue, L"c" + number, may6 + (i * 3 % 7) * 60);
        comment->SetModifier(project->GetUserByGuid(guid));
    }
    Main::GetProjectUsers();
    dlgMain->LoadIssueList(false);

    // The expected order goes from the newest minute (step 6) down to 0; within one minute it goes
    // from the highest i down, because later additions stand above earlier ones at equal times.
    // The user data equals i.
    std::vector<std::string> expected;
    for (int step = 6; step >= 0; --step)
        for (int i = static_cast<int>(count) - 1; i >= 0; --i)
            if (static_cast<int>(i * 3 % 7) == step)
                expected.push_back(test_support::LocalDate(static_cast<std::time_t>(may6 + step * 60)) + "|c"
                                   + std::to_string(i) + "|author " + std::to_string(i) + "#" + std::to_string(i));
    EXPECT_EQ(Rows(CommentList, 3), expected);
}

TEST_F(SelectedIssue, TitleCarriesTheNumberOnlyWhenThereIsOne)
{
    // 5000000000 does not fit in 32 bits, so that case checks that the whole 64-bit number is
    // printed. Forcing the index to the int64 maximum makes HasIndex false, and the title then
    // shows no number.
    const struct
    {
        bool numbered;
        std::int64_t number;
        const char* title;
    } cases[] = {{true, 12, "12. Door"}, {true, 5000000000LL, "5000000000. Door"}, {false, 0, "Door"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.title);
        // A fresh file project for each case, so the issue just added is the one the loaded list
        // shows.
        project = test_support::OpenFileProject(L"me@example.com");
        KV_Issue* issue = AddIssue(L"Door");
        if (c.numbered)
            issue->SetIndex(c.number);
        else
            issue->ForceSetIndex(std::numeric_limits<std::int64_t>::max());
        ASSERT_EQ(issue->HasIndex(), c.numbered);
        dlgMain->LoadIssueList(false);
        EXPECT_EQ(Text(IssueTitleText), c.title);
    }
}

TEST_F(SelectedIssue, OfflineSummaryLeavesOutTheServerRowsAndShowsNoEmptyDeadline)
{
    KV_Issue* issue = AddIssue(L"Wall clash");
    issue->SetIndex(3);
    issue->SetDescription(L"Beam");
    dlgMain->LoadIssueList(false);

    EXPECT_EQ(Rows(SummaryList, 1).size(), 11u);
    EXPECT_EQ(SummaryValue("GUI_COLUMN_TITLE"), "Wall clash");
    EXPECT_EQ(SummaryValue("GUI_LBL_ISSUE_DESCRIPTION"), "Beam");
    EXPECT_EQ(SummaryValue("GUI_COLUMN_STATUS"), "Active");
    EXPECT_EQ(SummaryValue("GUI_LBL_ISSUE_DEADLINE"), "");
    EXPECT_EQ(SummaryValue("GUI_LBL_ISSUE_AREA"), "<none>");
    EXPECT_EQ(SummaryValue("GUI_COLUMN_FAVORITES"), "<none>");
}

TEST_F(SelectedIssue, SnapshotOfTheIssueThenOfTheSelectedComment)
{
    KV_Issue* issue = AddIssue(L"Wall clash");
    KV_ViewPoint* viewpoint = issue->CreateViewPoint();
    AddSnapshot(issue, viewpoint);
    issue->SetDefaultViewPointGuid(viewpoint->GetGuid());
    AddComment(issue, L"without", may6);
    KV_Comment* with = AddComment(issue, L"with", may6 + 60);
    KV_ViewPoint* commentView = issue->CreateViewPoint();
    AddSnapshot(issue, commentView);
    with->SetViewPoint(commentView);
    dlgMain->LoadIssueList(false);
    // At first the snapshot view shows the picture of the issue's default viewpoint.
    EXPECT_EQ(DGListViewGetItemCount(palette, SnapshotView), 1);

    const struct
    {
        short row;
        int pictures;
    } cases[] = {{2, 0}, {1, 1}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.row);
        Host::Driver::ClickRow(palette, CommentList, c.row, 10);
        EXPECT_EQ(DGListViewGetItemCount(palette, SnapshotView), c.pictures);
        ASSERT_TRUE(dlgMain->GetCurrentComment());
        EXPECT_EQ(dlgMain->CurrentComment()->GetText(), c.row == 1 ? L"with" : L"without");
    }
}

TEST_F(SelectedIssue, CurrentCommentIsNullOnceTheCommentIsGone)
{
    KV_Issue* issue = AddIssue(L"Wall clash");
    AddComment(issue, L"only", may6);
    dlgMain->LoadIssueList(false);
    DGListSelectItem(palette, CommentList, 1);
    ASSERT_TRUE(dlgMain->GetCurrentComment());
    ASSERT_NE(dlgMain->CurrentComment(), nullptr);

    // Removing the only comment without reloading the list is enough: GetCurrentComment reports
    // false and CurrentComment returns null.
    issue->RemoveCommentByIndex(0);
    EXPECT_FALSE(dlgMain->GetCurrentComment());
    EXPECT_EQ(dlgMain->CurrentComment(), nullptr);
}

TEST_F(SelectedIssue, SelectingWhileTheListIsRebuiltOrWithoutARowChangesNothing)
{
    AddComment(AddIssue(L"First"), L"one", may6);
    AddIssue(L"Second");
    dlgMain->LoadIssueList(false);
    ASSERT_EQ(DGListGetItemCount(palette, CommentList), 1);
    // No row selected: the middle section keeps what it showed, the comments go.
    DGListSelectItem(palette, IssueList, 0);
    dlgMain->UpdateIssueInfo();
    EXPECT_FALSE(Text(IssueTitleText).empty());
    EXPECT_EQ(DGListGetItemCount(palette, CommentList), 0);
    // SelectIssue finds the row by the issue's index.
    dlgMain->SelectIssue(1);
    EXPECT_EQ(Text(IssueTitleText), "2. Second");
    EXPECT_EQ(iIssueIndex, 1);
}

TEST_F(SelectedIssue, ColumnsOfTheCommentAndSummaryLists)
{
    // The width of each tab is its end minus its begin.
    const auto widths = [this](short list, short count) {
        std::vector<short> result;
        for (short tab = 1; tab <= count; ++tab)
        {
            short begin = 0;
            short end = 0;
            DGListGetTabFieldData(palette, list, tab, &begin, &end);
            result.push_back(static_cast<short>(end - begin));
        }
        return result;
    };
    EXPECT_EQ(widths(CommentList, 3), (std::vector<short>{65, 284, 115}));
    EXPECT_EQ(widths(SummaryList, 2), (std::vector<short>{150, 333}));
    EXPECT_EQ(DGListGetHeaderItemText(palette, CommentList, 2).ToUtf8(), "Comment");
    EXPECT_EQ(DGListGetHeaderItemText(palette, SummaryList, 1).ToUtf8(), "Property");

    // The three widths the palette stores on closing come back at the next start.
    DGListSetTabFieldData(palette, CommentList, 1, 0, 80, 0, 4096, false, true);
    DGListSetTabFieldData(palette, CommentList, 2, 80, 380, 0, 4096, false, true);
    DGListSetTabFieldData(palette, CommentList, 3, 380, 500, 0, 4096, false, true);
    Host::Driver::RequestClose(palette);
    ASSERT_FALSE(DGIsDialogOpen(palette));
    ASSERT_EQ(Open(), DlgMain::DialogId);
    EXPECT_EQ(widths(CommentList, 3), (std::vector<short>{80, 300, 120}));
}

} // namespace

} // namespace test_DlgMainSelectedIssue
