/*
 * Tests of the main palette on the host driver: its resource items and which of them handle
 * clicks; its state when it opens; the idle-time update check and the new-version dialog; and how
 * its size is stored in the settings file and restored from it. Further tests grow, minimise,
 * restore and dock the palette and check where the items then stand. They also cover hot keys and
 * focus, tooltips, the settings and web-site buttons, and the enable rules of an empty file
 * project. The last tests follow the palette's life through the palette message, the menu command,
 * quit and unload, and through the shell's forwarders. Each test opens the palette through the
 * PaletteFixture helpers and reads back rectangles, visibility, enable state and the settings
 * text.
 */
#include "AddOnMain.h"
#include "DlgMain.h"
#include "DlgNewVersion.h"
#include "DlgSettings.h"
#include "KV_Project.h"
#include "KV_ProjectManager.h"
#include "KV_RestConstants.h"
#include "LoopbackSoapService.h"
#include "ProcessRunner.h"
#include "TestCa.h"
#include "WebSite.h"

#include "support/DialogResource.h"
#include "support/PaletteFixture.h"

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include <string>
#include <utility>
#include <vector>

namespace test_DlgMain {

namespace {

using namespace DlgMainItems;
using Korvalith_internal::KV_VersionCheckStatus;

// Adds nothing to PaletteFixture; every helper the tests call comes from it.
class Palette : public test_support::PaletteFixture
{
};

// Every button and tab of the palette, and its two clickable lists, does something on a click; nothing else does.
TEST_F(Palette, EveryClickableItemHasAHandler)
{
    // The kinds are listed in resource order starting at index 0, while item ids start at 1, so
    // entry at has the item id at+1.
    const std::vector<std::string> kinds = test_support::ResourceItemKinds(DlgMain::DialogId);
    ASSERT_FALSE(kinds.empty());
    for (std::size_t at = 0; at < kinds.size(); ++at)
    {
        const short item = static_cast<short>(at + 1);
        // Popups, edits, texts, icons, separators and the snapshot list view must all report no
        // click handler; only buttons, icon buttons, tabs and the two lists report one.
        const bool clickable = kinds[at] == "button" || kinds[at] == "iconbutton" || kinds[at] == "tab"
                               || item == IssueList || item == CommentList;
        EXPECT_EQ(DlgMain::HandlesClick(item), clickable) << "item " << item << " (" << kinds[at] << ")";
    }
}

TEST_F(Palette, ResourceNamesEveryItem)
{
    // Pairs each named item id with the kind of item the resource must have at that id.
    test_support::ExpectNamedItems(DlgMain::DialogId, {{NewProjectButton, "iconbutton"},
                                                       {OpenBcfButton, "iconbutton"},
                                                       {RecentFilesPopup, "popup"},
                                                       {SaveBcfButton, "iconbutton"},
                                                       {OpenProjectButton, "iconbutton"},
                                                       {RecentProjectsPopup, "popup"},
                                                       {PublishButton, "iconbutton"},
                                                       {NewVersionButton, "button"},
                                                       {FavoritesRedButton, "iconbutton"},
                                                       {FavoritesYellowButton, "iconbutton"},
                                                       {FavoritesGreenButton, "iconbutton"},
                                                       {SettingsButton, "iconbutton"},
                                                       {TextFilterEdit, "edit"},
                                                       {ToolbarMover, "static"},
                                                       {MinimizeButton, "iconbutton"},
                                                       {RestoreButton, "iconbutton"},
                                                       {ToolbarGrower, "separator"},
                                                       {OnlineIcon, "icon"},
                                                       {ProjectNameText, "text"},
                                                       {FilterInfoText, "text"},
                                                       {FilterDialogButton, "iconbutton"},
                                                       {FavoritesFilterPopup, "popup"},
                                                       {IssueList, "list"},
                                                       {SnapshotView, "listview"},
                                                       {AssigneeLabel, "text"},
                                                       {QuickAssigneePopup, "popup"},
                                                       {IssueTitleText, "text"},
                                                       {DescriptionLabel, "text"},
                                                       {DescriptionText, "text"},
                                                       {CloseIssueButton, "button"},
                                                       {ReactivateButton, "button"},
                                                       {ResolveButton, "button"},
                                                       {ResolveCloseButton, "button"},
                                                       {ReopenButton, "button"},
                                                       {StatusText, "text"},
                                                       {MiddleSeparator, "separator"},
                                                       {ZoomToButton, "iconbutton"},
                                                       {ViewpointInfoButton, "iconbutton"},
                                                       {BoundingBoxButton, "iconbutton"},
                                                       {QuickZoomOnButton, "iconbutton"},
                                                       {QuickZoomOffButton, "iconbutton"},
                                                       {ZoomMessagesButton, "iconbutton"},
                                                       {EditIssueButton, "iconbutton"},
                                                       {AddIssueButton, "iconbutton"},
                                                       {DeleteIssueButton, "iconbutton"},
                                                       {CommentsTab, "tab"},
                                                       {SummaryTab, "tab"},
                                                       {CommentList, "list"},
                                                       {SummaryList, "list"},
                                                       {WebSiteButton, "iconbutton"},
                                                       {EditCommentButton, "iconbutton"},
                                                       {AddCommentButton, "iconbutton"},
                                                       {DeleteCommentButton, "iconbutton"},
                                                       {SendWithViewpointButton, "iconbutton"},
                                                       {SendWithoutViewpointButton, "iconbutton"},
                                                       {QuickCommentEdit, "edit"},
                                                       {QuickCommentLabel, "text"}});
}

TEST_F(Palette, OpensDockedOnTopWithItsInitialState)
{
    ASSERT_EQ(Open(), DlgMain::DialogId);
    EXPECT_EQ(Host::Driver::ZPosition(palette), -32768);
    EXPECT_EQ(Host::Driver::ModelessWindows(), std::vector<short>{DlgMain::DialogId});
    EXPECT_EQ(DGGetDialogTitle(palette), GS::UniString("Topiqa"));
    EXPECT_EQ(DGGetItemText(palette, CommentsTab), GS::UniString("Comments"));
    EXPECT_EQ(DGGetItemText(palette, QuickCommentLabel), GS::UniString("Quick comment"));
    EXPECT_EQ(DGGetItemText(palette, ResolveCloseButton), GS::UniString("Resolve and close"));
    // Defaults on opening: the new-version button stays hidden until an update check announces a
    // newer version, quick zoom is off so only its off button shows, and the comments tab is
    // active.
    for (const auto& shown : std::vector<std::pair<short, bool>>{{NewVersionButton, false},
                                                                 {QuickZoomOnButton, false},
                                                                 {QuickZoomOffButton, true},
                                                                 {ZoomMessagesButton, false},
                                                                 {MinimizeButton, true},
                                                                 {RestoreButton, false},
                                                                 {CommentList, true},
                                                                 {SummaryList, false}})
        EXPECT_EQ(Visible(shown.first), shown.second) << shown.first;
    EXPECT_FALSE(Main::useQuickZoom);
    // The update check starts with a budget of 10 idle polls.
    EXPECT_EQ(iCheckedForUpdates, 10);
    EXPECT_EQ(DGListGetHeaderFlags(palette, IssueList), 7);
    EXPECT_TRUE(DGListIsHeaderButtonEnabled(palette, IssueList));
    EXPECT_EQ(DGListGetHelpStyle(palette, CommentList), 1);
    // The summary tab stands 3 pixels lower than the active comments tab.
    EXPECT_EQ(Rect(SummaryTab).bottom, Rect(CommentsTab).bottom - 3);

    std::vector<std::string> entries;
    for (short at = 1; at <= DGPopUpGetItemCount(palette, FavoritesFilterPopup); ++at)
        entries.push_back(DGPopUpGetItemText(palette, FavoritesFilterPopup, at).ToUtf8());
    // The empty entry stands between the three favourite filters and "Reset".
    EXPECT_EQ(entries, (std::vector<std::string>{"All issues", "Red favourites", "Yellow favourites",
                                                 "Green favourites", "", "Reset"}));

    // The work folder exists while the palette is open; closing deletes it.
    EXPECT_TRUE(boost::filesystem::is_directory(WorkFolder()));
    EXPECT_EQ(Main::strUNZIP_FOLDER, GS::UniString(WorkFolder()));
    EXPECT_NE(SettingsText().find("LastStartedVersion=4.0"), std::string::npos);
}

// 3 and 2 come from the admin service; 1 (a check that never ends) is set: then 10 polls.
TEST_F(Palette, IdleMessagesPollTheUpdateCheck)
{
    // The add-on talks to a loopback SOAP service, with the test CA set as its certificate bundle.
    test_support::LoopbackSoapService service;
    environment.Set(Korvalith_internal::SETTING_CA_BUNDLE, test_support::TestCa::Get().CaCertificatePath().c_str());
    environment.Set("TOPIQA_ADMIN_SERVICE_URL", service.Root().c_str());
    const struct
    {
        const char* answer;
        bool checking;
        int pollsLeftAfterOne;
        bool newVersionShown;
    } cases[] = {{"<Version>9.0.0.0</Version>", false, 0, true},
                 {"<Version>7.0.5.0</Version>", false, 0, false},
                 {"<Version>7.0.5.0</Version>", true, 9, false}};
    for (const auto& c : cases)
    {
        service.SetResult(c.answer);
        ASSERT_EQ(Open(), DlgMain::DialogId);
        if (c.checking)
            Main::GetProjectManager()->SetVersionCheckStatus(KV_VersionCheckStatus::Checking);
        EXPECT_EQ(iCheckedForUpdates, 10) << c.answer;
        Host::Driver::Idle();
        EXPECT_EQ(iCheckedForUpdates, c.pollsLeftAfterOne) << c.answer;
        EXPECT_EQ(Visible(NewVersionButton), c.newVersionShown) << c.answer;
        // Twelve more idles are more than the 9 polls left, so the counter must stop at 0 and not
        // go below it.
        for (int idle = 0; idle < 12; ++idle)
            Host::Driver::Idle();
        EXPECT_EQ(iCheckedForUpdates, 0) << c.answer;
        EXPECT_EQ(Visible(NewVersionButton), c.newVersionShown) << c.answer;
        Host::Driver::RequestClose(palette);
    }
    // One request for each time the palette is opened: three cases, three calls.
    EXPECT_EQ(service.Calls().size(), 3u);
}

// Item 8, shown once the update check announced a newer version, runs the new-version dialog on its download
// address: install hands the address to the opener and the dialog stays until closed.
TEST_F(Palette, NewVersionButtonRunsTheDialogOnTheAnnouncedAddress)
{
    test_support::LoopbackSoapService service;
    // This answer carries a download location as well as the newer version.
    service.SetResult("<Version>9.0.0.0</Version><Location>https://downloads.example/topiqa-9.zip</Location>");
    environment.Set(Korvalith_internal::SETTING_CA_BUNDLE, test_support::TestCa::Get().CaCertificatePath().c_str());
    environment.Set("TOPIQA_ADMIN_SERVICE_URL", service.Root().c_str());
    // The recording runner stands in for the process opener, so install records its arguments
    // instead of launching anything; it is unset again right after the click.
    Host::RecordingRunner runner;
    Host::ProcessRunner::Replace(&runner);
    ASSERT_EQ(Open(), DlgMain::DialogId);
    Host::Driver::Idle();
    ASSERT_TRUE(Visible(NewVersionButton));

    bool installEnabled = false;
    Host::Driver::ScriptModal(DlgNewVersion::DialogId,
                              {[&](short d) {
                                   installEnabled = DGIsItemEnabled(d, DlgNewVersionItems::InstallButton);
                                   // Install returns 0, which means it does not end the modal
                                   // dialog; the second scripted step closes it with CloseButton,
                                   // whose id Click returns.
                                   EXPECT_EQ(Host::Driver::Click(d, DlgNewVersionItems::InstallButton), 0);
                                   EXPECT_TRUE(DGIsDialogOpen(d));
                               },
                               [](short d) {
                                   EXPECT_EQ(Host::Driver::Click(d, DlgNewVersionItems::CloseButton),
                                             DlgNewVersionItems::CloseButton);
                               }});
    Host::Driver::Click(palette, NewVersionButton);
    Host::ProcessRunner::Replace(nullptr);

    EXPECT_TRUE(installEnabled);
    EXPECT_FALSE(DGIsDialogOpen(DlgNewVersion::DialogId));
    ASSERT_EQ(runner.runs.size(), 1u);
    // Exactly one run, whose only argument is the announced download address.
    EXPECT_EQ(runner.runs[0].arguments, std::vector<std::string>{"https://downloads.example/topiqa-9.zip"});
}

// The height class stored on close: "2" below 67, "1" below 259, else "0"; minimised, the height from before.
TEST_F(Palette, CloseBoxStoresTheHeightClassAndSize)
{
    const struct
    {
        short height;
        bool minimise;
        const char* state;
        const char* storedHeight;
    } cases[] = {{66, false, "2", "66"},   {67, false, "1", "67"},  {258, false, "1", "258"},
                 {259, false, "0", "259"}, {700, true, "2", "700"}, {900, false, "0", "900"}};
    for (const auto& c : cases)
    {
        ASSERT_EQ(Open(), DlgMain::DialogId);
        Host::Driver::Grow(palette, 600, c.height);
        if (c.minimise)
        {
            Host::Driver::Click(palette, MinimizeButton);
            EXPECT_EQ(ClientSize(), std::make_pair(short(600), short(62)));
        }
        Host::Driver::RequestClose(palette);
        EXPECT_FALSE(DGIsDialogOpen(palette)) << c.height;
        const std::string settings = SettingsText();
        // Each key is searched together with its "\n", so that for example "Dialogheight=66"
        // cannot match a stored "Dialogheight=660".
        EXPECT_NE(settings.find(std::string("Minimized=") + c.state + "\n"), std::string::npos) << c.height;
        EXPECT_NE(settings.find("Dialogwidth=600\n"), std::string::npos) << c.height;
        EXPECT_NE(settings.find(std::string("Dialogheight=") + c.storedHeight + "\n"), std::string::npos)
            << c.height << settings;
        // Closing clears the palette, which deletes its work folder.
        EXPECT_FALSE(boost::filesystem::exists(WorkFolder())) << c.height;
    }
}

TEST_F(Palette, OpensAtTheStoredSizeOnlyWhenBothAreNumbersAboveZero)
{
    const struct
    {
        const char* width;
        const char* height;
        std::pair<short, short> size;
    } cases[] = {
        {"640", "820", {640, 820}}, {"0", "820", {560, 760}}, {"640", "high", {560, 760}}, {"", "", {560, 760}}};
    for (const auto& c : cases)
    {
        test_support::WriteFile(SettingsFile(), std::string("[settings]\nLanguage=en\nDialogwidth=") + c.width
                                                    + "\nDialogheight=" + c.height + "\n");
        // Forget clears the settings already read, so Open reads the file written just before it.
        CData::Forget();
        ASSERT_EQ(Open(), DlgMain::DialogId);
        EXPECT_EQ(ClientSize(), c.size) << c.width << "x" << c.height;
        // The items follow the stored size as they follow the user's resizing.
        EXPECT_EQ(Rect(IssueList).right, 556 + c.size.first - 560) << c.width;
        EXPECT_EQ(Rect(QuickCommentLabel).top, 694 + c.size.second - 760) << c.width;
        // Releases the palette so the next case opens it again from the settings.
        Main::ReleaseTopiqa();
    }
}

// Below its initial height the palette keeps its items in place and holds the growth back.
TEST_F(Palette, GrowingHoldsVerticalGrowthBackBelowTheInitialHeight)
{
    ASSERT_EQ(Open(), DlgMain::DialogId);
    const struct
    {
        short width;
        short height;
        short down;
    } steps[] = {{560, 800, 40}, {560, 700, 0}, {560, 650, 0}, {560, 780, 20}, {560, 760, 0}};
    for (const auto& step : steps)
    {
        Host::Driver::Grow(palette, step.width, step.height);
        EXPECT_EQ(Rect(IssueList).bottom, 300 + step.down) << step.height;
        EXPECT_EQ(Rect(QuickCommentLabel).top, 694 + step.down) << step.height;
        EXPECT_EQ(Rect(SnapshotView).top, 328 + step.down) << step.height;
        EXPECT_EQ(Rect(IssueList).top, 66) << step.height;
    }

    // Widening: the toolbar's right part moves, the texts share what is left.
    Host::Driver::Grow(palette, 660, 760);
    EXPECT_EQ(Rect(MinimizeButton).left, 630);
    EXPECT_EQ(Rect(DeleteIssueButton).left, 630);
    EXPECT_EQ(Rect(SnapshotView).left, 406);
    EXPECT_EQ(Rect(ToolbarGrower).right, 656);
    EXPECT_EQ(Rect(CommentList).right, 656);
    EXPECT_EQ(Rect(NewProjectButton).left, 4);
    // At width 660 this is (615 - 154 - 24) / 2 = 437 / 2 = 218 pixels, with the integer division
    // dropping the half; the two texts get equal widths with 20 pixels between them.
    const short shared = (660 - 45 + (502 - 656) - 16 - 8) / 2;
    EXPECT_EQ(Rect(ProjectNameText).right - Rect(ProjectNameText).left, shared);
    EXPECT_EQ(Rect(FilterInfoText).left, Rect(ProjectNameText).right + 20);
    EXPECT_EQ(Rect(FilterInfoText).right - Rect(FilterInfoText).left, shared);
    EXPECT_LT(Rect(FilterInfoText).right, Rect(FilterDialogButton).left);
}

TEST_F(Palette, MinimiseRestoreTabsAndQuickZoomButtons)
{
    ASSERT_EQ(Open(), DlgMain::DialogId);
    Host::Driver::Grow(palette, 560, 800);
    Host::Driver::Click(palette, MinimizeButton);
    // A minimised palette's client area is 62 high. Its items keep their places (the quick-comment
    // label's top stays at 694) and come back with the restored height of 800, where the label's
    // top is 734 (694+40).
    EXPECT_EQ(ClientSize(), std::make_pair(short(560), short(62)));
    EXPECT_TRUE(bDialogMinimumState);
    EXPECT_TRUE(Visible(RestoreButton));
    EXPECT_FALSE(Visible(MinimizeButton));
    EXPECT_EQ(Rect(QuickCommentLabel).top, 694);
    Host::Driver::Click(palette, RestoreButton);
    EXPECT_EQ(ClientSize(), std::make_pair(short(560), short(800)));
    EXPECT_FALSE(bDialogMinimumState);
    EXPECT_TRUE(Visible(MinimizeButton));
    EXPECT_EQ(Rect(QuickCommentLabel).top, 734);

    const short commentsHeight = Rect(CommentsTab).bottom;
    // The active tab stands 3 pixels taller. Clicking the summary tab while it is already active
    // changes neither tab.
    Host::Driver::Click(palette, SummaryTab);
    EXPECT_FALSE(Visible(CommentList));
    EXPECT_TRUE(Visible(SummaryList));
    EXPECT_EQ(Rect(SummaryTab).bottom, commentsHeight);
    EXPECT_EQ(Rect(CommentsTab).bottom, commentsHeight - 3);
    Host::Driver::Click(palette, SummaryTab);
    EXPECT_EQ(Rect(CommentsTab).bottom, commentsHeight - 3);
    Host::Driver::Click(palette, CommentsTab);
    EXPECT_TRUE(Visible(CommentList));
    EXPECT_EQ(Rect(CommentsTab).bottom, commentsHeight);

    // The off button turns quick zoom on and shows the on button; the on button turns it off
    // again.
    Host::Driver::Click(palette, QuickZoomOffButton);
    EXPECT_TRUE(Main::useQuickZoom);
    EXPECT_TRUE(Visible(QuickZoomOnButton));
    EXPECT_FALSE(Visible(QuickZoomOffButton));
    Host::Driver::Click(palette, QuickZoomOnButton);
    EXPECT_FALSE(Main::useQuickZoom);
    EXPECT_TRUE(Visible(QuickZoomOffButton));
}

TEST_F(Palette, DockedPaletteDisablesMinimiseAndRestoreAtTheNextIdle)
{
    ASSERT_EQ(Open(), DlgMain::DialogId);
    // The docked state takes effect only at the next idle. The sequence true, false, true checks
    // both directions of the change.
    for (const bool docked : {true, false, true})
    {
        Host::Driver::SetDocked(palette, docked);
        Host::Driver::Idle();
        EXPECT_EQ(Enabled(MinimizeButton), !docked);
        EXPECT_EQ(Enabled(RestoreButton), !docked);
    }
}

// Enter and Return count only with the focus on an item of the palette.
TEST_F(Palette, EnterAndReturnAreHotKeysOfThePalettesFocusedItem)
{
    ASSERT_EQ(Open(), DlgMain::DialogId);
    // The palette accepts the keys -3, -4 and 99 and refuses -5.
    for (const short key : {-3, -4, 99})
        EXPECT_TRUE(Host::Driver::PressHotKey(palette, key, 0)) << key;
    EXPECT_FALSE(Host::Driver::PressHotKey(palette, -5, 0));
    // Without a selected issue the quick comment is disabled; enabled here to take the focus.
    DGEnableItem(palette, QuickCommentEdit);

    const struct
    {
        short dialog;
        short item;
        short focus;
    } cases[] = {{DlgMain::DialogId, TextFilterEdit, TextFilterEdit},
                 {DlgMain::DialogId, QuickCommentEdit, QuickCommentEdit},
                 {DlgMain::DialogId, 0, -1},
                 {0, 0, -1}};
    for (const auto& c : cases)
    {
        // The quick comment takes the focus only while enabled; the empty project has no issue to comment.
        DGEnableItem(palette, QuickCommentEdit);
        Host::Driver::Focus(c.dialog, c.item);
        EXPECT_EQ(dlgMain->GetFocusId(), c.focus) << c.dialog << " " << c.item;
        // Enter with an empty quick comment or outside the palette leaves everything as it is.
        EXPECT_TRUE(Host::Driver::PressHotKey(palette, -3, 0));
        short dialId = 0;
        short item = 0;
        DGGetKeyboardFocus(&dialId, &item);
        // Pressing the key leaves the keyboard focus exactly where it was put.
        EXPECT_EQ(std::make_pair(dialId, item), std::make_pair(c.dialog, c.item));
    }
}

TEST_F(Palette, ToolTipsOfTheEmptyPalette)
{
    ASSERT_EQ(Open(), DlgMain::DialogId);
    const struct
    {
        short item;
        short row;
        const char* tip;
    } cases[] = {{IssueList, 0, ""},
                 {CommentList, 1, ""},
                 {SnapshotView, 0, ""},
                 {DescriptionText, 0, ""},
                 {FilterInfoText, 0, "All issues"},
                 {ProjectNameText, 0, "Offline project"},
                 {EditIssueButton, 0, "Edit issue"},
                 {WebSiteButton, 0, "\xc2\xa9 2016-2021 Varzo B.V."},
                 {NewProjectButton, 0, "New BCF file"},
                 {QuickCommentEdit, 0, "Type a comment and press Enter"},
                 {QuickCommentLabel, 0, ""}};
    for (const auto& c : cases)
        EXPECT_EQ(Host::Driver::ToolTip(palette, c.item, c.row).ToUtf8(), c.tip) << c.item;
}

TEST_F(Palette, SettingsButtonOpensTheSettingsDialog)
{
    ASSERT_EQ(Open(), DlgMain::DialogId);
    std::vector<short> open;
    // The scripted steps run in order: the first records which dialogs are open, the second types
    // the login, and the third confirms with OK.
    Host::Driver::ScriptModal(
        DlgSettings::DialogId,
        {[&open](short) { open = Host::Driver::OpenDialogs(); },
         [](short dialId) { Host::Driver::SetText(dialId, DlgSettingsItems::EmailEdit, "me@example.com"); },
         [](short dialId) { Host::Driver::Click(dialId, DlgSettingsItems::OkButton); }});
    Host::Driver::Click(palette, SettingsButton);
    EXPECT_EQ(open, (std::vector<short>{DlgMain::DialogId, DlgSettings::DialogId}));
    EXPECT_EQ(Host::Driver::OpenDialogs(), std::vector<short>{DlgMain::DialogId});
    // Confirming writes the typed login to the settings file as the offline login name.
    EXPECT_NE(SettingsText().find("LoginNameOffline=me@example.com"), std::string::npos);
}

// The web-site button opens the address the help page lies below, through the opener.
TEST_F(Palette, WebSiteButtonOpensTheMakersSite)
{
    ASSERT_EQ(Open(), DlgMain::DialogId);
    Host::RecordingRunner runner;
    Host::ProcessRunner::Replace(&runner);
    Host::Driver::Click(palette, WebSiteButton);
    // ShowHelp is called directly so its address can be compared with the address of the button.
    Main::ShowHelp();
    Host::ProcessRunner::Replace(nullptr);
    ASSERT_EQ(runner.runs.size(), 2u);
    EXPECT_EQ(runner.runs[0].arguments, std::vector<std::string>{WebSite::Address});
    ASSERT_EQ(runner.runs[1].arguments.size(), 1u);
    // rfind with position 0 is a prefix test: the help address must begin with the site address.
    EXPECT_EQ(runner.runs[1].arguments[0].rfind(WebSite::Address, 0), 0u) << runner.runs[1].arguments[0];
}

TEST_F(Palette, EnableRulesOfAFileProjectWithoutIssues)
{
    ASSERT_EQ(Open(), DlgMain::DialogId);
    // The palette starts with its empty offline project.
    Korvalith_internal::KV_ProjectManager* manager = Main::GetProjectManager();
    // The palette starts on its empty offline project, at index 0.
    ASSERT_EQ(iProjectIndex, 0);
    for (const bool online : {false, true})
    {
        Main::bOnlineMode = online;
        dlgMain->EnableDisableControls();
        // Filtering, favourites and publishing follow the online mode, while every control that
        // needs a selected issue or comment stays disabled either way.
        EXPECT_EQ(Enabled(FilterDialogButton), online);
        EXPECT_EQ(Enabled(FavoritesFilterPopup), online);
        EXPECT_EQ(Enabled(PublishButton), online);
        for (const short off : {DeleteIssueButton, ZoomToButton, ViewpointInfoButton, EditIssueButton, CommentList,
                                AddCommentButton, EditCommentButton, SendWithViewpointButton,
                                SendWithoutViewpointButton, QuickCommentEdit, QuickAssigneePopup})
            EXPECT_FALSE(Enabled(off)) << off << " online " << online;
        // Adding an issue and saving the file stay enabled with no issue, both online and offline.
        EXPECT_TRUE(Enabled(AddIssueButton));
        EXPECT_TRUE(Enabled(SaveBcfButton));
        EXPECT_NE(DumpLine(PublishButton).find("image 32333"), std::string::npos) << DumpLine(PublishButton);
        // Offline the status buttons are hidden; online, without an issue, they stay as they were.
        EXPECT_FALSE(Visible(ResolveButton));
    }
    // Resets the global mode, the project and its index that the loop and the palette left behind.
    Main::bOnlineMode = false;
    manager->Discard();
    iProjectIndex = -1;
}

TEST_F(Palette, ClosingThroughTheHostsPaletteMessage)
{
    ASSERT_EQ(Open(), DlgMain::DialogId);
    // A palette message of 2 is handled but leaves the palette open; only the close message closes
    // it, and the close stores the default height of 760.
    EXPECT_TRUE(Host::Driver::PaletteMessage(DlgMain::DialogId, 2));
    EXPECT_TRUE(DGIsDialogOpen(palette));
    EXPECT_TRUE(Host::Driver::PaletteMessage(DlgMain::DialogId, APIPalMsg_ClosePalette));
    EXPECT_FALSE(DGIsDialogOpen(palette));
    EXPECT_NE(SettingsText().find("Dialogheight=760\n"), std::string::npos);
}

// The menu opens one palette; another choice leaves it; quit closes it, unload frees it.
TEST_F(Palette, MenuOpensOnePaletteQuitAndUnloadCloseIt)
{
    // The add-on is initialised as the host loads it, without the fixture's Open, so the palette
    // id is set here for the helpers.
    ASSERT_EQ(Initialize(), NoError);
    palette = DlgMain::DialogId;
    ASSERT_EQ(Host::Driver::MenuCommand(32500), NoError);
    ASSERT_EQ(Host::Driver::OpenDialogs(), std::vector<short>{DlgMain::DialogId});
    DlgMain* first = dlgMain;
    Host::Driver::Grow(DlgMain::DialogId, 600, 700);
    // The same menu command while the palette is open keeps the same DlgMain and its grown size:
    // the issue list's right edge is 556+40=596 at width 600.
    ASSERT_EQ(Host::Driver::MenuCommand(32500), NoError);
    EXPECT_EQ(Host::Driver::OpenDialogs(), std::vector<short>{DlgMain::DialogId});
    EXPECT_EQ(dlgMain, first);
    EXPECT_EQ(Rect(IssueList).right, 596);

    // Quit closes the palette and the editor; the menu command then opens both again.
    EXPECT_TRUE(Host::Driver::ProjectEvent(APINotify_Quit));
    EXPECT_TRUE(Host::Driver::OpenDialogs().empty());
    EXPECT_FALSE(IsEditorOpen());
    ASSERT_EQ(Host::Driver::MenuCommand(32500), NoError);
    EXPECT_EQ(Host::Driver::OpenDialogs(), std::vector<short>{DlgMain::DialogId});
    EXPECT_TRUE(IsEditorOpen());

    // FreeData closes the palette and sets dlgMain to null.
    EXPECT_EQ(FreeData(), NoError);
    EXPECT_TRUE(Host::Driver::OpenDialogs().empty());
    EXPECT_EQ(dlgMain, nullptr);
}

// The forwarders reach the palette the shell created last and do nothing without one.
TEST_F(Palette, ShellForwardersReachThePalette)
{
    // With no palette open the forwarders must return without effect.
    Main::ClearAll(true);
    Main::LoadIssueList();
    Main::UpdateMRUs();
    Main::SetDialogCaption();
    ASSERT_EQ(Open(), DlgMain::DialogId);
    DGSetItemText(palette, TextFilterEdit, "wall");
    // ClearAll(false) empties the text filter, disables the issue controls and deletes the work
    // folder.
    Main::ClearAll(false);
    EXPECT_EQ(DGGetItemText(palette, TextFilterEdit), GS::UniString());
    EXPECT_FALSE(Enabled(DeleteIssueButton));
    EXPECT_FALSE(boost::filesystem::exists(WorkFolder()));
}

} // namespace

} // namespace test_DlgMain
