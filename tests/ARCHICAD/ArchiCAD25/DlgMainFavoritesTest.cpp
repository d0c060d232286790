// The palette on a server project of the loopback BCF server: favourites of
// the selected issue, the filter state and its recent-project record, and the
// summary rows only a server project shows.
#include "CData.h"
#include "DlgMain.h"
#include "HostDriver.h"
#include "IssueFilterView.h"
#include "KV_Issue.h"
#include "KV_Project.h"
#include "KV_ProjectManager.h"
#include "KV_User.h"
#include "Main.h"

#include "support/LocalDate.h"
#include "support/LoopbackBcfServer.h"
#include "support/OnlinePaletteFixture.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

namespace test_DlgMainFavorites {

namespace {

using namespace Korvalith_internal;
using namespace DlgMainItems;
using test_support::LoopbackBcfServer;

// Runs the palette against a loopback BCF server whose extensions and topics are served as JSON
// text. It then checks favourite sets, filter arguments, stored recent-project records, alerts on
// failed refreshes and selections, and the summary list. The OnlinePalette fixture serves the
// extensions and one topic before connecting, sets the global filter and project state in Main,
// and seeds two recent-project records. The records share a project guid but name different
// services; only the loopback one is expected to change. The served extensions make Yellow an
// inactive favourite set and Build an inactive milestone, and the refusal and reset tests depend
// on this.
const char* const serverExtensions = R"({
  "team_members": [{"internal_id": 11, "email": "user-1", "name": "Loopback User", "role": "Editor"},
                   {"internal_id": 12, "email": "lead@example.com", "name": "Lea Lead", "role": "Editor"}],
  "project_actions": ["update", "createTopic"], "topic_actions": ["update"],
  "favorites": [{"internal_id": 1, "value": "Red", "label": "Red"},
                {"internal_id": 2, "value": "Yellow", "label": "Yellow", "is_active": false},
                {"internal_id": 3, "value": "Green", "label": "Green"}],
  "fields": [{"index": 3, "values": [{"internal_id": 1, "value": "Active", "label": "Active"},
                                     {"internal_id": 2, "value": "Resolved", "label": "Resolved"},
                                     {"internal_id": 3, "value": "Closed", "label": "Closed"}]},
             {"index": 4, "values": [{"internal_id": 1, "value": "Issue", "label": "Issue"}]},
             {"index": 5, "values": [
               {"internal_id": 1, "value": "Design", "label": "Design", "end_date": "2030-01-02T00:00:00Z"},
               {"internal_id": 2, "value": "Build", "label": "Build", "is_active": false}]},
             {"index": 6, "values": [{"internal_id": 1, "value": "North", "label": "North"}]},
             {"index": 7, "values": [{"internal_id": 1, "value": "High", "label": "High"}]},
             {"index": 8, "values": [{"internal_id": 1, "value": "All", "label": "All"}]},
             {"index": 11, "values": [{"internal_id": 1, "value": "A", "label": "A"}]},
             {"index": 13, "label": "Drawing"}]})";

// Builds one topic object with fixed type, status, stage, area, priority, dates and creation
// author, plus title "Topic N" and index N. rest is pasted just before the closing brace, so a
// non-empty rest must begin with a comma. ServerTopic(guid, 2, "") gives title "Topic 2" and index
// 2.
std::string ServerTopic(const char* guid, int index, const std::string& rest)
{
    return std::string(R"({"guid":")") + guid + R"(","topic_type":"Issue","topic_status":"Active","title":"Topic )"
           + std::to_string(index) + R"(","index":)" + std::to_string(index)
           + R"(,"stage":"Design","area":"North","priority":"High","creation_date":"2024-05-06T07:08:09Z","creation_author":"user-1",)"
             R"("modified_date":"2024-05-07T07:08:09Z")"
           + rest + "}";
}

// The milestone's end, 2030-01-02T00:00:00Z.
const std::time_t designEnd = 1893542400;

class OnlinePalette : public test_support::OnlinePaletteFixture
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(OnlinePaletteFixture::SetUp());
        // Extensions and topics are answered before connecting, so the project is built from them.
        // The topic is in Red and Yellow, approved by the lead, and not yet approved by user-1.
        server->Answer("/projects/p-1/extensions", serverExtensions);
        server->Answer("/projects/p-1/topics", "["
                                                   + ServerTopic(LoopbackBcfServer::topic1, 1,
                                                                 R"(,"favorites":["Red","Yellow"],)"
                                                                 R"("approvals":[{"user":"lead@example.com",)"
                                                                 R"("approved":true},{"user":"user-1"}])")
                                                   + "]");
        ASSERT_EQ(Open(), DlgMain::DialogId);
        manager = ConnectProject();
        ASSERT_EQ(manager->GetActiveProject()->GetNumberOfIssues(), 1u);
        // Filters and show flags are set explicitly, with active and resolved shown and the rest
        // off, so the single Active topic passes the list filter.
        Main::ResetFilters(false);
        Main::bShowActive = Main::bShowResolved = true;
        Main::bShowClosed = Main::bHideInvisibleForAll = Main::bShowToApprove = false;
        Main::bOnlineMode = true;
        iProjectIndex = 0;
        // The guid and space match the second seeded record, which the tests expect filter changes
        // to update.
        Main::m_sCurrentProjectGuid = "p-1";
        Main::m_sCurrentSpace = "loopback";
        Main::GetProjectUsers();
        CData::GetSettings();
        CData::ProjectInfo other;
        other.sProjectGuid = "p-1";
        other.sService = "elsewhere";
        CData::ProjectInfo record;
        record.sProjectGuid = "p-1";
        record.sService = "loopback";
        record.iFavoritesIndex = 1;
        // Index 0 differs from the loopback record only in its service. Record() reads index 1,
        // whose favourites index starts at 1.
        CData::SetMRUs_Project({other, record});
        dlgMain->GetHeaders().Initialize(Main::GetActiveProject(), L"user-1", palette, IssueList);
        dlgMain->LoadIssueList(false);
        // The list must come up with its issue selected; the row count is printed when it does
        // not.
        ASSERT_TRUE(dlgMain->GetCurrentIssue()) << DGListGetItemCount(palette, IssueList);
    }
    void TearDown() override
    {
        // Filter globals, online mode, project index and current ids are process-wide, so each one
        // is put back for later tests.
        Main::ResetFilters(false);
        Main::iFilterFavoriteIndex = -1;
        Main::bOnlineMode = false;
        iProjectIndex = -1;
        Main::m_sCurrentProjectGuid = Main::m_sCurrentSpace = GS::UniString();
        OnlinePaletteFixture::TearDown();
    }

    // The only served topic is issue 0 of the active project.
    KV_Issue* Issue() { return manager->GetActiveProject()->GetIssueByIndex(0); }
    // The sets the issue is in, as "RYG" letters.
    std::string Sets()
    {
        // Indexing the literal "RYG" by set number gives the letter, so sets 0, 1 and 2 appear as
        // R, Y and G, in set order.
        std::string sets;
        for (unsigned set = 0; set < 3; ++set)
            if (Main::IssueIsInFavoritesSet(Issue(), set))
                sets += "RYG"[set];
        return sets;
    }
    std::string Tooltip(short item)
    {
        GS::UniString text;
        short icon = 0;
        return dlgMain->GetSetResetFavoritesText(item - FavoritesRedButton, text, icon)
                   ? text.ToUtf8() + " " + std::to_string(icon)
                   : "<none>";
    }
    // Index 1 is the loopback record seeded in SetUp.
    static CData::ProjectInfo Record() { return CData::GetMRUs_Project()[1]; }
    std::string SummaryValue(const GS::UniString& label) const
    {
        for (short row = 1; row <= DGListGetItemCount(palette, SummaryList); ++row)
            if (DGListGetTabItemText(palette, SummaryList, row, 1) == label)
                return DGListGetTabItemText(palette, SummaryList, row, 2).ToUtf8();
        return "<none>";
    }

    KV_ProjectManager* manager = nullptr;
};

TEST_F(OnlinePalette, ToggleChangesOnlyItsSetAndARefusedOneKeepsTheOthers)
{
    // The served topic starts in Red and Yellow, and all three buttons are usable while online
    // with the issue selected.
    ASSERT_EQ(Sets(), "RY");
    for (short item : {FavoritesRedButton, FavoritesYellowButton, FavoritesGreenButton})
        EXPECT_TRUE(Enabled(item)) << item;
    EXPECT_EQ(Tooltip(FavoritesRedButton), "Remove from the red favourites 32357");
    EXPECT_EQ(Tooltip(FavoritesGreenButton), "Add to the green favourites 32352");

    // The yellow set is no longer offered: adding green must not lose it.
    Host::Driver::Click(palette, FavoritesGreenButton);
    EXPECT_EQ(Sets(), "RYG");
    EXPECT_TRUE(Issue()->IsIncludedInPublish());
    EXPECT_EQ(Tooltip(FavoritesGreenButton), "Remove from the green favourites 32359");
    // Each click changes only its own set: removing red leaves yellow and green.
    Host::Driver::Click(palette, FavoritesRedButton);
    EXPECT_EQ(Sets(), "YG");
    // Removing yellow works; adding it back is refused and changes nothing else.
    Host::Driver::Click(palette, FavoritesYellowButton);
    EXPECT_EQ(Sets(), "G");
    Host::Driver::Click(palette, FavoritesYellowButton);
    EXPECT_EQ(Sets(), "G");
    EXPECT_EQ(Tooltip(FavoritesYellowButton), "Add to the yellow favourites 32351");
    // 99 lies past the three sets, so no text is produced.
    EXPECT_EQ(Tooltip(99), "<none>");
}

TEST_F(OnlinePalette, WithoutAnIssueOrOfflineTheButtonsAreOffAndPlain)
{
    // One case is online with no row selected, the other offline with the row selected. Either way
    // the buttons are disabled, but offline the red tooltip still follows the issue's sets.
    const struct
    {
        bool online;
        short row;
        const char* redTip;
    } cases[] = {{true, 0, "<none>"}, {false, 1, "Remove from the red favourites 32357"}};
    for (const auto& c : cases)
    {
        Main::bOnlineMode = c.online;
        DGListSelectItem(palette, IssueList, c.row);
        // The buttons are refreshed after the mode and the selection change, before they are
        // checked.
        dlgMain->UpdateFavoritesButtons();
        for (short item : {FavoritesRedButton, FavoritesYellowButton, FavoritesGreenButton})
            EXPECT_FALSE(Enabled(item)) << item << " online " << c.online;
        EXPECT_EQ(Tooltip(FavoritesRedButton), c.redTip);
    }
}

TEST_F(OnlinePalette, FavouritesFilterPopupSetsTheIndexAndItsRecord)
{
    // Pop-up entries map to favourite indexes by subtracting 2: entry 3 gives set 1, and entry 1
    // gives -1, meaning no favourites filter.
    const struct
    {
        short entry;
        int index;
    } cases[] = {{3, 1}, {4, 2}, {2, 0}, {1, -1}};
    for (const auto& c : cases)
    {
        DGPopUpSelectItem(palette, FavoritesFilterPopup, c.entry);
        Host::Driver::PostMessage(palette, DG_MSG_CHANGE, FavoritesFilterPopup);
        EXPECT_EQ(Main::iFilterFavoriteIndex, c.index) << c.entry;
        EXPECT_EQ(Record().iFavoritesIndex, c.index) << c.entry;
        // The other service's record keeps -1 each time.
        EXPECT_EQ(CData::GetMRUs_Project()[0].iFavoritesIndex, -1) << c.entry;
    }
    // Red set, the only issue is in it.
    Host::Driver::PostMessage(palette, DG_MSG_CHANGE, FavoritesFilterPopup);
    EXPECT_EQ(DGListGetItemCount(palette, IssueList), 1);
}

TEST_F(OnlinePalette, ApplyIssueFilterStoresItsArgumentsInTheirOrder)
{
    // A favourites index is set first, to show that ApplyIssueFilter resets the global to -1 while
    // the stored record keeps its 1.
    Main::iFilterFavoriteIndex = 2;
    // The arguments are five flags, six indexes (milestone, label, area, type, custom 1 and custom
    // 2), the assignee and creator emails, then priority and deadline, stored in the places the
    // checks list.
    dlgMain->ApplyIssueFilter(true, false, true, true, false, 1, 2, 3, 4, 5, 6, "lead@example.com", "user-1", 7, 8);
    EXPECT_TRUE(Main::bHideInvisibleForAll);
    EXPECT_FALSE(Main::bShowActive);
    EXPECT_TRUE(Main::bShowResolved);
    EXPECT_TRUE(Main::bShowClosed);
    EXPECT_FALSE(Main::bShowToApprove);
    EXPECT_EQ((std::vector<int>{Main::iFilterMilestoneIndex, Main::iFilterLabelIndex, Main::iFilterAreaIndex,
                                Main::iFilterTypeIndex, Main::iFilterCustom1Index, Main::iFilterCustom2Index,
                                Main::iFilterPriorityIndex, Main::iFilterDeadline, Main::iFilterFavoriteIndex}),
              (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, -1}));
    EXPECT_EQ(Main::usFilterAssignedToEmail, GS::UniString("lead@example.com"));
    EXPECT_EQ(Main::usFilterCreatedByEmail, GS::UniString("user-1"));
    // With the favourites filter at -1, the pop-up shows entry 1, following the mapping tested
    // above.
    EXPECT_EQ(DGGetItemValLong(palette, FavoritesFilterPopup), 1);
    EXPECT_TRUE(Host::Driver::Alerts().empty());

    // The record of this project and server, read back from the file; its favourites index stays.
    CData::Forget();
    CData::GetSettings();
    const CData::ProjectInfo record = Record();
    EXPECT_TRUE(record.bHideInvisibleForAll && !record.bShowActive && record.bShowResolved && record.bShowClosed);
    EXPECT_EQ((std::vector<int>{record.iMilestoneIndex, record.iLabelIndex, record.iAreaIndex, record.iTypeIndex,
                                record.iCustom1Index, record.iCustom2Index, record.iPriorityIndex, record.iDeadline,
                                record.iFavoritesIndex}),
              (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 1}));
    EXPECT_EQ(record.sAssignedTo, GS::UniString("lead@example.com"));
    // Only the loopback record took the values; the other record keeps milestone -1.
    EXPECT_EQ(CData::GetMRUs_Project()[0].iMilestoneIndex, -1);
}

TEST_F(OnlinePalette, FilterDialogButtonAppliesTheDialogsValuesInApplyOrder)
{
    // The dialog hands the to-approve flag second, ApplyIssueFilter takes it fifth.
    Host::Driver::ScriptModal(IssueFilterView::DialogId, {[](short dialId) {
                                  using namespace IssueFilterViewItems;
                                  // Only hide, active and closed are set. Resolved and to-approve
                                  // stay as SetUp left them, true and false.
                                  Host::Driver::SetValue(dialId, HideNotVisibleForAllCheck, 1);
                                  Host::Driver::SetValue(dialId, ActiveCheck, 0);
                                  Host::Driver::SetValue(dialId, ClosedCheck, 1);
                                  Host::Driver::Click(dialId, OkButton);
                              }});
    Main::iFilterFavoriteIndex = 0;
    Host::Driver::Click(palette, FilterDialogButton);
    const std::vector<bool> expected = {true, false, true, true, false};
    EXPECT_EQ((std::vector<bool>{Main::bHideInvisibleForAll, Main::bShowActive, Main::bShowResolved, Main::bShowClosed,
                                 Main::bShowToApprove}),
              expected);
    // Applying through the dialog also clears the favourites filter, which was set to 0
    // beforehand.
    EXPECT_EQ(Main::iFilterFavoriteIndex, -1);
    const CData::ProjectInfo record = Record();
    EXPECT_EQ((std::vector<bool>{record.bHideInvisibleForAll, record.bShowActive, record.bShowResolved,
                                 record.bShowClosed, record.bShowToApprove}),
              expected);
}

TEST_F(OnlinePalette, RefreshFailureIsReportedByItsCodeAndTheListStillRebuilt)
{
    // Two failures, in this order: a 500 answer while the server runs, then no server at all. The
    // reset comes last because the first case still needs the running server.
    const struct
    {
        bool serverGone;
        const char* key;
    } cases[] = {{false, "TEXT_REFRESH_ERROR"}, {true, "TEXT_REFRESH_ERROR_CONN"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.key);
        if (c.serverGone)
            server.reset();
        else
            server->Answer("/projects/p-1/topics", test_support::CannedAnswer{500, "{}"});
        // The first apply, with no milestone filter, must still list the one issue. The alert
        // count is taken after it, so only the second apply's alert is measured.
        dlgMain->ApplyIssueFilter(false, true, true, false, false, -1, -1, -1, -1, -1, -1, "", "", -1, 0);
        ASSERT_EQ(DGListGetItemCount(palette, IssueList), 1);
        const std::size_t before = Host::Driver::Alerts().size();
        // The second apply differs only in milestone 1. Its refresh fails with one alert, whose
        // text depends on the kind of failure.
        dlgMain->ApplyIssueFilter(false, true, true, false, false, 1, -1, -1, -1, -1, -1, "", "", -1, 0);
        ASSERT_EQ(Host::Driver::Alerts().size(), before + 1);
        EXPECT_EQ(Host::Driver::Alerts().back().largeText, Main::GetText(c.key));
        // The list is rebuilt from the issues the project holds, under the new filter: the issue is on no
        // milestone 1 (and showing it changed nothing, so it does not pass as a changed one).
        EXPECT_EQ(DGListGetItemCount(palette, IssueList), 0);
        EXPECT_EQ(Main::iFilterMilestoneIndex, 1);
        // Failed before the record was written.
        EXPECT_EQ(Record().iMilestoneIndex, -1);
    }
}

TEST_F(OnlinePalette, AnIssueTheServerNoLongerHasIsReportedWhenShown)
{
    // A second topic whose comments the server cannot find.
    server->Answer("/projects/p-1/topics", "[" + ServerTopic(LoopbackBcfServer::topic1, 1, "") + ","
                                               + ServerTopic("0b6c7e0a-1c2d-4e5f-8a9b-0c1d2e3f4a52", 2, "") + "]");
    Main::GetActiveProject()->Refresh();
    ASSERT_EQ(manager->GetActiveProject()->GetNumberOfIssues(), 2u);
    dlgMain->LoadIssueList(false);
    const std::size_t before = Host::Driver::Alerts().size();
    // Selecting the second topic raises the not-found alert and marks only that issue deleted;
    // issue 0 is untouched.
    dlgMain->SelectIssue(1);
    ASSERT_EQ(Host::Driver::Alerts().size(), before + 1);
    EXPECT_EQ(Host::Driver::Alerts().back().largeText, Main::GetText("ERROR_KORVALITH_ISSUE_COULD_NOT_BE_FOUND"));
    EXPECT_TRUE(manager->GetActiveProject()->GetIssueByIndex(1)->IsDeleted());
    EXPECT_FALSE(Issue()->IsDeleted());
}

TEST_F(OnlinePalette, FiltersValidResetsWhatTheProjectNoLongerOffers)
{
    // FiltersValid returns false when it had to reset a filter. Only the filters the project no
    // longer offers are reset, and the rest keep their values.
    const GS::UniString unassigned = Main::GetText("GUI_UNASSIGNED");
    Main::iFilterMilestoneIndex = 1; // "Build", inactive
    Main::iFilterCustom1Index = 0;   // kept even when inactive
    Main::iFilterCustom2Index = 3;   // field 12 has no options
    Main::usFilterAssignedToEmail = unassigned;
    Main::usFilterCreatedByEmail = "gone@example.com";
    Main::iFilterTypeIndex = 0;
    Main::iFilterFavoriteIndex = 5;
    EXPECT_FALSE(dlgMain->FiltersValid(0));
    EXPECT_EQ(Main::iFilterMilestoneIndex, -1);
    EXPECT_EQ(Main::iFilterCustom1Index, 0);
    EXPECT_EQ(Main::iFilterCustom2Index, -1);
    EXPECT_EQ(Main::usFilterAssignedToEmail, unassigned);
    EXPECT_TRUE(Main::usFilterCreatedByEmail.IsEmpty());
    EXPECT_EQ(Main::iFilterTypeIndex, 0);
    EXPECT_EQ(Main::iFilterFavoriteIndex, 5);

    // With the creator given in different letter case, nothing is reset and the result is true, so
    // the email match is expected to ignore case.
    Main::iFilterFavoriteIndex = 2;
    Main::usFilterCreatedByEmail = "LEAD@example.com";
    EXPECT_TRUE(dlgMain->FiltersValid(0));
}

TEST_F(OnlinePalette, FilterInfoTextAndTooltip)
{
    // With no favourites filter, the global info text is still non-empty, and the same text
    // appears in the item and as its tooltip.
    Main::iFilterFavoriteIndex = -1;
    dlgMain->SetFilterInfo();
    const GS::UniString text = Main::GetGlobalFilterInfo();
    EXPECT_FALSE(text.IsEmpty());
    EXPECT_EQ(DGGetItemText(palette, FilterInfoText), text);
    EXPECT_EQ(Host::Driver::ToolTip(palette, FilterInfoText, 0), text);
    // The favourites buttons' tooltips follow the selected issue's sets.
    EXPECT_EQ(Host::Driver::ToolTip(palette, FavoritesRedButton, 0).ToUtf8(), "Remove from the red favourites");
}

TEST_F(OnlinePalette, SummaryShowsServerRowsAndTheMilestoneDeadline)
{
    // A server project shows 20 summary rows.
    EXPECT_EQ(DGListGetItemCount(palette, SummaryList), 20);
    // The deadline row shows the Design milestone's end date, formatted in local time as
    // day-month-year.
    EXPECT_EQ(SummaryValue(Main::GetText("GUI_LBL_ISSUE_DEADLINE")), test_support::LocalDate(designEnd, "%d-%m-%Y"));
    EXPECT_EQ(SummaryValue(Main::GetText("GUI_LBL_ISSUE_MILESTONE")), "Design");
    EXPECT_EQ(SummaryValue(Main::GetText("GUI_LBL_ISSUE_AREA")), "North");
    EXPECT_EQ(SummaryValue(Main::GetText("GUI_COLUMN_STATUS")), "Active");
    // The server's approvals, as the editor lists them.
    EXPECT_EQ(SummaryValue(Main::GetText("GUI_LBL_ISSUE_APPROVAL")), "Lea Lead\u2714, Loopback User");
    // Red and yellow: the icon of both sets in the value column.
    EXPECT_NE(Host::Driver::Dump().find("\"Favourites\" icon 2:32353"), std::string::npos);
    // A custom field without a label takes the key's text; one with a label shows it.
    EXPECT_NE(SummaryValue(Main::GetText("GUI_LBL_CUSTOM_ONE")), "<none>");
    EXPECT_NE(SummaryValue("Drawing"), "<none>");
    // The resolve button is visible because the palette is online.
    EXPECT_TRUE(Visible(ResolveButton));
}

} // namespace

} // namespace test_DlgMainFavorites
