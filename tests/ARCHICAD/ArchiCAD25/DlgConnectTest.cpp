/*
 * Tests the BCF connect dialog in three ways: how a connection failure code becomes alert text,
 * how the dialog resource names its items, and modal runs of the dialog against a loopback BCF
 * server and its identity provider. Each run queues step callbacks in the host driver's modal
 * script and then shows the dialog. It then checks the one-line item state, the pop-up entries,
 * the recorded alerts, the stored recent services and the palette statics that OK writes. The
 * ConnectDialog fixture swaps in the test's own project manager and a recording process runner,
 * and restores the palette's statics afterwards. The login tests skip without a display.
 */
#include "DlgConnect.h"

#include "ACUIControls.h"
#include "CData.h"
#include "Core/Common/IssueFilterValues.h"
#include "IssueFilterView.h"
#include "KV_Project.h"
#include "LoginForm.h"
#include "ProcessRunner.h"
#include "support/AddOnBundle.h"
#include "support/DialogResource.h"
#include "support/LoopbackBcfServer.h"
#include "support/PaletteFixture.h"
#include "support/PopUpItems.h"
#include "support/ProjectProbe.h"
#include "support/TestCa.h"
#include "support/TestManager.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace test_DlgConnect {

namespace {

using DlgConnectFailure = test_support::AddOnBundle;

// The bundle gets a tiny text table, so each expected string shows how ConnectionFailureText
// assembles its result. It starts with the connect lead, with the service put in for {0}, then
// adds the reason's text. The joining characters depend on the code: code 2 adds nothing, code 73
// adds a full stop and a space. Codes without a reason fall back to the unknown text plus a full
// stop, and code 96 gives an empty string.
TEST_F(DlgConnectFailure, TextFollowsTheCode)
{
    test_support::LoadBundleTexts(bundle, "ERROR_KORVALITH_CONNECT,T<{0}>\n"
                                          "ERROR_KORVALITH_CONNECT_INTERFACE,interface\n"
                                          "ERROR_KORVALITH_CONNECT_GENERIC,generic\n"
                                          "ERROR_KORVALITH_AUTHENTICATION,authentication\n"
                                          "ERROR_KORVALITH_INVALID_TOKEN,token\n"
                                          "ERROR_KORVALITH_NO_SERVER,no server\n"
                                          "ERROR_KORVALITH_INVALID_SERVER,invalid server\n"
                                          "ERROR_KORVALITH_UNRECOGNIZED,unrecognized\n"
                                          "ERROR_KORVALITH_CLIENT_CONFIG,client config\n"
                                          "ERROR_DATAMODEL_UNKNOWN,unknown\n");
    // Each case pairs a failure code with the whole text expected for it. The loop streams the
    // code into a failing expectation, so the message names the case.
    const struct
    {
        int code;
        const char* text;
    } cases[] = {
        {1, "T<srv> interface"},
        {2, "T<srv>generic"},
        {3, "T<srv> authentication"},
        {29, "T<srv> token"},
        {60, "T<srv> no server"},
        {61, "T<srv> invalid server"},
        {62, "T<srv> unrecognized"},
        {73, "T<srv>. client config"},
        {96, ""},
        {0, "unknown."},
        {4, "unknown."},
        {-1, "unknown."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DlgConnect::ConnectionFailureText(c.code, GS::UniString("srv")).ToUtf8(), c.text) << c.code;
}

// Loads the shipped language files rather than a test table, so a reason key missing from either
// language shows up as a text no longer than the lead.
TEST_F(DlgConnectFailure, ShippedLanguagesHoldEveryText)
{
    for (const char* code : {"en", "de"})
    {
        SCOPED_TRACE(code);
        test_support::LoadBundleTexts(
            bundle,
            test_support::ReadFile(test_support::BundleDir() + "/Contents/Resources/languages/" + code + ".txt"));
        // The lead alone, with the service filled in, is the baseline. It must contain "srv",
        // which proves the {0} placeholder is replaced.
        const std::string lead = Main::GetText1("ERROR_KORVALITH_CONNECT", GS::UniString("srv")).ToUtf8();
        EXPECT_NE(lead.find("srv"), std::string::npos);
        // Each reason adds a text of its own to the lead.
        for (int failure : {1, 2, 3, 29, 60, 61, 62, 73})
        {
            const std::string text = DlgConnect::ConnectionFailureText(failure, GS::UniString("srv")).ToUtf8();
            // The margin of three leaves room for joining characters such as a full stop and a
            // space. Only a text that really appends the reason's own words passes.
            EXPECT_GT(text.size(), lead.size() + 3) << failure << ": " << text;
        }
        // Code 5 has no reason of its own and must still yield a nonempty fallback text.
        EXPECT_GT(DlgConnect::ConnectionFailureText(5, GS::UniString("srv")).ToUtf8().size(), 1u);
    }
}

using namespace DlgConnectItems;
using test_support::LoopbackBcfServer;

// Used both to queue modal scripts and to ask whether the dialog is still open after Show returns.
const short connectDialog = DlgConnect::DialogId;

// Compares each named item with the dialog resource, in resource order and with the kind the
// resource declares. The State strings below spell out item numbers, so renumbering the resource
// changes them too.
TEST(ConnectDialogItems, NamedInResourceOrderWithTheirKinds)
{
    test_support::ExpectNamedItems(connectDialog, {{ConnectButton, "button"},
                                                   {CancelButton, "button"},
                                                   {ServiceLabel, "text"},
                                                   {ServiceEdit, "edit"},
                                                   {RecentServicesPopup, "popup"},
                                                   {ProjectLabel, "text"},
                                                   {ProjectPopup, "popup"},
                                                   {FilterButton, "iconbutton"},
                                                   {FilterSummaryText, "text"},
                                                   {OkButton, "button"},
                                                   {CurrentUserText, "text"},
                                                   {SwitchUserText, "text"}});
}

// The connect dialog over the open palette, a manager of the test's own and
// the loopback BCF server with its identity provider as the hosted service.
class ConnectDialog : public test_support::PaletteFixture
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(PaletteFixture::SetUp());
        const test_support::TestCa& ca = test_support::TestCa::Get();
        environment.Set("TOPIQA_CA_BUNDLE", ca.CaCertificatePath().c_str());
        environment.Set("TOPIQA_LOGIN_TRUSTED_CERT", ca.ServerCertificatePath().c_str());
        environment.Set("TOPIQA_LOGIN_TRUSTED_HOST", "127.0.0.1");
        environment.Set("TOPIQA_CLIENT_SECRET", LoopbackBcfServer::ClientSecret());
        environment.Set("TOPIQA_ISSUE_SERVER", Service().c_str());
        server.InstallSampleData();
        // The returned manager is put back in TearDown, so later tests of the process get the
        // manager they had before.
        previous = test_support::TestManager::SwapProcessWide(&manager);
        Host::ProcessRunner::Replace(&runner);
        // TearDown writes this copy back, since clicking OK in the dialog replaces the palette's
        // filter values.
        paletteFilter = Main::GetFilterValues();
        ASSERT_NE(Open(), 0);
    }
    void TearDown() override
    {
        // The recording runner is a member, so it is unhooked before the fixture that owns it goes
        // away.
        Host::ProcessRunner::Replace(nullptr);
        // OK writes the palette's statics: later tests of this process start from what they were.
        Main::SetFilterValues(paletteFilter);
        Main::iFilterFavoriteIndex = -1;
        Main::bSaveToProjectMRU = false;
        // Clears every project record string that the dialog's OK fills. Without this, a later
        // test would start with this test's service, user and project.
        for (GS::UniString* record :
             {&Main::piCurrent_usService, &Main::piCurrent_usUsername, &Main::piCurrent_usProjectName,
              &Main::piCurrent_usProjectGuid, &Main::m_sCurrentProjectGuid, &Main::m_sCurrentSpace})
            *record = GS::UniString();
        // The palette closes on this test's manager, which then leaves before the fixture releases the process's own.
        Main::ReleaseTopiqa();
        manager.Discard();
        // Must follow Discard and ReleaseTopiqa, so the previous manager becomes process-wide
        // again only after the palette has let go of this test's manager.
        test_support::TestManager::SwapProcessWide(previous);
        PaletteFixture::TearDown();
    }

    // The server's host and port: the text the service field starts with, the service that recent
    // entries store, and the service the palette records.
    std::string Service() const { return server.Server().Authority(); }

    // Runs the dialog through the steps, which must close it; Show's answer.
    int Run(std::vector<Host::ModalStep> steps)
    {
        // The steps must be queued before Show, because Show blocks in the modal loop and each
        // step receives the dialog id. The expectation after Show checks that the steps actually
        // closed the dialog.
        Host::Driver::ScriptModal(connectDialog, std::move(steps));
        const int index = dialog.Show();
        EXPECT_FALSE(DGIsDialogOpen(connectDialog));
        return index;
    }

    // The items' states as one line: enabled (+) or not (-), hidden (h), caption of item 1, text and colour
    // of item 11, colour of item 12 ("black" when none was set).
    static std::string State(short dialId)
    {
        // Each listed item adds its number, "+" or "-" for enabled, an "h" when hidden, and a
        // space. For example, "9+h " means the filter summary is enabled but hidden. The caption
        // of item 1, the text of item 11 and both user text colours follow.
        std::string state;
        for (short item :
             {ConnectButton, ServiceEdit, RecentServicesPopup, ProjectPopup, FilterButton, FilterSummaryText, OkButton})
            state += std::to_string(item) + (DGIsItemEnabled(dialId, item) ? "+" : "-")
                     + (DGIsItemVisible(dialId, item) ? "" : "h") + " ";
        return state + "'" + DGGetItemText(dialId, ConnectButton).ToUtf8() + "' '"
               + DGGetItemText(dialId, CurrentUserText).ToUtf8() + "' " + Color(dialId, CurrentUserText) + " "
               + Color(dialId, SwitchUserText);
    }
    // The text colour the host shows for the item of the connect dialog.
    static std::string Color(short dialId, short item)
    {
        // Reads the host's text dump line by line. A line starting "dialog <id> " enters the
        // wanted dialog's section, and any other "dialog " line leaves it. Inside the section, the
        // first line starting with the item number is the item.
        std::istringstream dump(Host::Driver::Dump());
        bool inDialog = false;
        // The two leading spaces and the trailing space keep item 1 from matching the lines of
        // items 10 to 12.
        const std::string start = "  " + std::to_string(item) + " ";
        for (std::string line; std::getline(dump, line);)
        {
            if (line.rfind("dialog ", 0) == 0)
                inDialog = line.rfind("dialog " + std::to_string(dialId) + " ", 0) == 0;
            else if (inDialog && line.rfind(start, 0) == 0)
            {
                const size_t at = line.find(" color ");
                // Adding 7 skips " color ", and the value runs to the next space. When no space
                // follows, find gives npos and substr stops at the end of the line. A line without
                // " color " means no colour was set, so "black" is returned.
                return at == std::string::npos ? "black" : line.substr(at + 7, line.find(' ', at + 7) - at - 7);
            }
        }
        // An item that never appears in the dump gives "missing", so a wrong dialog or item id
        // fails the comparison instead of reading as black.
        return "missing";
    }
    static std::string Field(short dialId) { return DGGetItemText(dialId, ServiceEdit).ToUtf8(); }
    // Calls CData::GetSettings before reading the connect MRUs, as SetRecentServices does before
    // writing them. It lists each stored service in stored order.
    std::vector<std::string> RecentServices() const
    {
        CData::GetSettings();
        std::vector<std::string> services;
        for (const CData::ConnectInfo& entry : CData::GetMRUs_Connect())
            services.push_back(entry.sService.ToUtf8());
        return services;
    }
    // Stores the strings unchanged and saves them, so tests can plant blank, padded or upper-case
    // entries the way the dialog itself would never store them.
    static void SetRecentServices(const std::vector<std::string>& services)
    {
        CData::GetSettings();
        GS::Array<CData::ConnectInfo> entries;
        for (const std::string& service : services)
            entries.Push(CData::ConnectInfo{GS::UniString(service)});
        CData::SetMRUs_Connect(entries);
        CData::SaveSettings();
    }
    // The host's alert list keeps growing across runs within a test, so callers compare counts
    // taken before a run and read the last text.
    std::vector<std::string> Alerts() const
    {
        std::vector<std::string> texts;
        for (const auto& alert : Host::Driver::Alerts())
            texts.push_back(alert.largeText.ToUtf8());
        return texts;
    }

    // The state before any connection. Only Connect and the service field are enabled. The recent
    // pop-up is disabled because no recent service is stored. The project pop-up, the filter
    // button and OK are disabled, and the summary is hidden. Both user texts share one colour.
    static constexpr const char* unconnected = "1+ 4+ 5- 7- 8- 9+h 10- 'Connect to a BCF server' 'Current user:' "
                                               "26985,26985,26985 26985,26985,26985";

    LoopbackBcfServer server{LoopbackBcfServer::Shape::Extended};
    test_support::TestManager manager;
    Korvalith_internal::KV_ProjectManager* previous = nullptr;
    Korvalith::IssueFilter::IssueFilterValues paletteFilter;
    // Records any process launch the dialog asks for; every test here expects none.
    Host::RecordingRunner runner;
    DlgConnect dialog;
};

TEST_F(ConnectDialog, StartsUnconnectedOnTheHostedServiceAndCancelsWithoutAProject)
{
    std::string title;
    std::string start;
    std::string field;
    std::string emptied;
    short okAnswer = -1;
    // The first step records the opening state and probes keys and OK; the second empties the
    // field; the third cancels.
    const int index = Run({[&](short d) {
                               title = DGGetDialogTitle(d).ToUtf8();
                               start = State(d);
                               field = Field(d);
                               // Enter and Return are taken and ignored.
                               EXPECT_TRUE(Host::Driver::PressHotKey(d, -3, 0));
                               EXPECT_TRUE(Host::Driver::PressHotKey(d, -4, 0));
                               EXPECT_TRUE(DGIsDialogOpen(d));
                               // OK without a project does nothing, also when the message reaches the dialog.
                               okAnswer = Host::Driver::PostMessage(d, DG_MSG_CLICK, OkButton);
                           },
                           [&](short d) {
                               // Emptying the field must disable Connect, which the state's first
                               // three characters "1- " show.
                               Host::Driver::SetText(d, ServiceEdit, GS::UniString());
                               emptied = State(d);
                           },
                           [](short d) { EXPECT_EQ(Host::Driver::Click(d, CancelButton), CancelButton); }});
    // Cancelling gives -1 from Show, the answer the palette treats as no project chosen.
    EXPECT_EQ(index, -1);
    EXPECT_EQ(title, "Connect to a BCF server");
    EXPECT_EQ(start, unconnected);
    EXPECT_EQ(field, Service());
    EXPECT_EQ(okAnswer, 0);
    EXPECT_EQ(emptied.substr(0, 3), "1- ");
    // Nothing reached the identity provider, no recent service was stored, and nothing was
    // launched.
    EXPECT_TRUE(server.Identity().AuthorizeRequests().empty());
    EXPECT_TRUE(RecentServices().empty());
    EXPECT_TRUE(runner.runs.empty());
}

TEST_F(ConnectDialog, RecentServicesFillThePopUpAndTheField)
{
    // The blank entry is left out of the pop-up. The first stored entry is marked with "*" and
    // fills the field, and the others get a leading space.
    SetRecentServices({"b.example", "  ", "c.example"});
    std::vector<std::string> entries;
    std::vector<std::string> fields;
    Run({[&](short d) {
             entries = test_support::PopUpEntries(d, RecentServicesPopup);
             EXPECT_TRUE(DGIsItemEnabled(d, RecentServicesPopup));
             fields.push_back(Field(d));
             // Positions count from 1 over the shown entries, so position 2 is c.example once the
             // blank is skipped.
             Host::Driver::Pick(d, RecentServicesPopup, 2);
             fields.push_back(Field(d));
         },
         [](short d) { Host::Driver::RequestClose(d); }});
    EXPECT_EQ(entries, (std::vector<std::string>{"* b.example", " c.example"}));
    EXPECT_EQ(fields, (std::vector<std::string>{"b.example", "c.example"}));
}

// Failures the server side produces before any login window shows, each on a server of its own.
TEST_F(ConnectDialog, FailuresWithoutALoginWindowLeaveTheDialogUnconnected)
{
    // Each case either breaks a fresh server or, with a null breakServer, uses a port nothing
    // listens on. It names the code whose failure text the alert must equal.
    const struct
    {
        const char* name;
        std::function<void(LoopbackBcfServer&)> breakServer; // null: a closed port
        int code;
    } cases[] = {
        {"closed port", nullptr, 2},
        {"no supported version",
         [](LoopbackBcfServer& s) { s.Identity().SetVersions(R"({"versions":[{"version_id":"0.9"}]})"); }, 1},
        {"sign-in address not https",
         [](LoopbackBcfServer& s) {
             s.Identity().SetAuthAnswer(R"({"oauth2_auth_url":"http://127.0.0.1:1/authorize",)"
                                        R"("supported_oauth2_flows":["authorization_code_grant"]})");
         },
         61},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Both are made anew for each case, so one case's broken answers never reach another. The
        // service is the closed port's address unless the case breaks the server.
        test_support::ClosedPort closed;
        LoopbackBcfServer broken(LoopbackBcfServer::Shape::Extended);
        std::string service = "127.0.0.1:" + std::to_string(closed.Port());
        if (c.breakServer)
        {
            c.breakServer(broken);
            service = broken.Server().Authority();
        }
        // Exactly one alert per failed attempt, counted from the size before this run.
        const std::size_t alertsBefore = Host::Driver::Alerts().size();
        std::string after;
        Run({[&](short d) {
                 Host::Driver::SetText(d, ServiceEdit, GS::UniString(service));
                 Host::Driver::Click(d, ConnectButton);
                 after = State(d);
             },
             [](short d) { Host::Driver::Click(d, CancelButton); }});
        // After the failure the dialog is back in the unconnected state, with Connect and the
        // field enabled again.
        EXPECT_EQ(after, unconnected);
        ASSERT_EQ(Host::Driver::Alerts().size(), alertsBefore + 1);
        EXPECT_EQ(Alerts().back(), DlgConnect::ConnectionFailureText(c.code, GS::UniString(service)).ToUtf8());
        // A failure before any login window stores no recent service.
        EXPECT_TRUE(RecentServices().empty());
    }
}

// The palette's item 5: left before any connection the open project stays; a connection attempt dropped it, so
// a new empty project takes its place.
TEST_F(ConnectDialog, PaletteKeepsItsProjectOnlyWhenTheDialogDidNotConnect)
{
    // One closed port serves every case, giving an address that refuses connections.
    test_support::ClosedPort closed;
    const struct
    {
        const char* name;
        bool attempt;
        short rows;
    } cases[] = {{"cancelled at once", false, 3}, {"cancelled after a failed connection", true, 0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Opens the sample file offline, so the palette shows three issue rows that the dialog may
        // keep or drop.
        dlgMain->Do_OpenBCF(GS::UniString(test_support::ExamplesDir() + "/sample.bcf"), false);
        ASSERT_EQ(DGListGetItemCount(palette, DlgMainItems::IssueList), 3);
        // Queued before the palette button is clicked. The click opens the connect dialog modally
        // and the step runs inside it.
        Host::Driver::ScriptModal(
            connectDialog, {[&](short d) {
                if (c.attempt)
                {
                    Host::Driver::SetText(d, ServiceEdit, GS::UniString("127.0.0.1:" + std::to_string(closed.Port())));
                    Host::Driver::Click(d, ConnectButton);
                }
                Host::Driver::Click(d, CancelButton);
            }});
        Host::Driver::Click(palette, DlgMainItems::OpenProjectButton);
        EXPECT_FALSE(DGIsDialogOpen(connectDialog));
        // Three rows stay when the dialog is cancelled at once; none remain after a failed
        // connection.
        EXPECT_EQ(DGListGetItemCount(palette, DlgMainItems::IssueList), c.rows);
        // In both cases a project stays open: the index is not negative, the palette is offline,
        // and the name reads "Offline".
        EXPECT_GE(iProjectIndex, 0);
        EXPECT_FALSE(Main::bOnlineMode);
        EXPECT_EQ(DGGetItemText(palette, DlgMainItems::ProjectNameText).ToUtf8(), "Offline");
    }
}

// Connections through the login window, whose sign-in page submits itself; run under Xvfb.
class ConnectDialogLogin : public ConnectDialog
{
protected:
    // Both skip checks come before the base SetUp, which opens the palette and swaps the manager.
    void SetUp() override
    {
#ifdef TOPIQA_SANITIZER_BUILD
        GTEST_SKIP() << "WebKit and GTK are not built for sanitizers";
#endif
        if (!CanShowLoginForm())
            GTEST_SKIP() << "no display (run under xvfb-run)";
        ASSERT_NO_FATAL_FAILURE(ConnectDialog::SetUp());
    }

    // The user data of the project pop-up's entries, in order.
    static std::vector<long long> UserData(short d)
    {
        std::vector<long long> data;
        for (short position = 1; position <= DGPopUpGetItemCount(d, ProjectPopup); ++position)
            data.push_back(static_cast<long long>(DGPopUpGetItemUserData(d, ProjectPopup, position)));
        return data;
    }

    // The state once logged in. The field and the recent pop-up are disabled and the project
    // pop-up is enabled. Connect reads "Disconnect", the user's name shows, and the two user texts
    // take their own colours.
    static constexpr const char* connected =
        "1+ 4- 5- 7+ 8- 9+h 10- 'Disconnect' 'Current user: user-1' black 0,26214,52428";
};

TEST_F(ConnectDialogLogin, ListsSortedProjectsAndHandsTheChosenOneOver)
{
    // The names come in mixed order and case. The expected list puts "bridge" after "Tower", so
    // the sort compares by case as well as letters.
    server.Answer("/projects", R"([{"project_id":"p-1","name":"Tower"},{"project_id":"p-2","name":"Annex"},)"
                               R"({"project_id":"p-3","name":"bridge"}])");
    // A recent project for this service and p-1, whose filter values must reach the palette
    // statics when OK is clicked.
    CData::GetSettings();
    CData::ProjectInfo recent;
    recent.sService = GS::UniString(Service());
    recent.sProjectGuid = "p-1";
    recent.bShowClosed = true;
    recent.sAssignedTo = "user-1";
    recent.iDeadline = 86400 * 3;
    CData::SetMRUs_Project({recent});
    CData::SaveSettings();

    std::string afterConnect;
    std::vector<std::string> entries;
    std::vector<long long> userData;
    std::vector<std::string> marked;
    std::string chosen;
    std::string summary;
    bool filterDialogShown = false;
    short okAnswer = 0;
    // Queues the filter dialog's own script before the connect dialog runs, so the filter button's
    // modal is answered by Cancel.
    Host::Driver::ScriptModal(IssueFilterView::DialogId, {[&](short d) {
                                  filterDialogShown = true;
                                  Host::Driver::Click(d, IssueFilterViewItems::CancelButton);
                              }});
    const int index = Run({[&](short d) {
                               Host::Driver::Click(d, ConnectButton);
                               afterConnect = State(d);
                               entries = test_support::PopUpEntries(d, ProjectPopup);
                               userData = UserData(d);
                               // Index 2 is the third project in server order, "bridge". Reloading
                               // the list after marking it view only adds the suffix to that entry
                               // alone.
                               test_support::ProjectProbe::MarkViewOnly(*manager.GetProjectByIndex(2));
                               dialog.LoadProjectList(GS::UniString());
                               marked = test_support::PopUpEntries(d, ProjectPopup);
                           },
                           [&](short d) {
                               test_support::PickPopUpText(d, ProjectPopup, "Tower");
                               chosen = State(d);
                               summary = DGGetItemText(d, FilterSummaryText).ToUtf8();
                               Host::Driver::Click(d, FilterButton);
                           },
                           [&](short d) {
                               // The palette's favourites filter is not the dialog's to change.
                               Main::iFilterFavoriteIndex = 1;
                               okAnswer = Host::Driver::Click(d, OkButton);
                           }});

    EXPECT_EQ(afterConnect, connected);
    EXPECT_EQ(entries, (std::vector<std::string>{"*Select a project", "Annex", "Tower", "bridge"}));
    // The placeholder carries -1. Every other entry carries its index in the server's order: Annex
    // was second (1), Tower first (0) and bridge third (2).
    EXPECT_EQ(userData, (std::vector<long long>{-1, 1, 0, 2}));
    EXPECT_EQ(marked, (std::vector<std::string>{"*Select a project", "Annex", "Tower", "bridge (view only)"}));
    // Choosing a project enables the filter button, the summary and OK, and shows the summary.
    EXPECT_EQ(chosen, "1+ 4- 5- 7+ 8+ 9+ 10+ 'Disconnect' 'Current user: user-1' black 0,26214,52428");
    EXPECT_EQ(summary, dialog.GetFilterSummary().ToUtf8());
    EXPECT_FALSE(summary.empty());
    EXPECT_TRUE(filterDialogShown);
    EXPECT_EQ(okAnswer, OkButton);

    // The palette gets the chosen project's index and record, the recent entry's filter.
    EXPECT_EQ(index, 0);
    EXPECT_EQ(Main::piCurrent_usProjectGuid.ToUtf8(), "p-1");
    EXPECT_EQ(Main::piCurrent_usProjectName.ToUtf8(), "Tower");
    EXPECT_EQ(Main::piCurrent_usService.ToUtf8(), Service());
    EXPECT_EQ(Main::piCurrent_usUsername.ToUtf8(), "user-1");
    EXPECT_TRUE(Main::piCurrent_usRefreshToken.IsEmpty());
    EXPECT_EQ(Main::m_sCurrentSpace.ToUtf8(), Service());
    // bShowClosed comes from the recent entry.
    EXPECT_TRUE(Main::bShowClosed && Main::bShowActive && !Main::bShowToApprove);
    EXPECT_EQ(Main::usFilterAssignedToEmail.ToUtf8(), "user-1");
    EXPECT_EQ(Main::iFilterDeadline, 86400 * 3);
    EXPECT_EQ(Main::piCurrent_iDeadlineFilter, 86400 * 3);
    // Still 1 as the step set it, so OK leaves the favourite index alone.
    EXPECT_EQ(Main::iFilterFavoriteIndex, 1);
    EXPECT_TRUE(Main::bSaveToProjectMRU);
    EXPECT_EQ(DlgConnect::GetUserName().ToUtf8(), "user-1");
    CData::GetSettings();
    EXPECT_EQ(CData::GetLoginName().ToUtf8(), "user-1");
    EXPECT_EQ(CData::GetService().ToUtf8(), Service());
    EXPECT_EQ(RecentServices(), std::vector<std::string>{Service()});

    // One login, by code with an S256 challenge the provider checked.
    const auto logins = server.Identity().AuthorizeRequests();
    ASSERT_EQ(logins.size(), 1u);
    EXPECT_EQ(logins[0].at("code_challenge_method"), "S256");
    EXPECT_EQ(logins[0].count("prompt"), 0u);
    EXPECT_TRUE(server.Identity().Refusals().empty());
    EXPECT_EQ(server.Identity().TokenPosts(), 1);
    EXPECT_TRUE(runner.runs.empty());
}

// Project names from the server: characters above U+FFFF arrive whole, control and direction characters show
// harmless in the pop-up, and the project chosen by its shown name keeps its own name.
TEST_F(ConnectDialogLogin, ProjectNamesShowAsItemsShowOutsideTextsAndTheChosenOneKeepsItsName)
{
    // The JSON escapes give one character above U+FFFF as a surrogate pair. The second name holds
    // U+202E and U+0007.
    server.Answer("/projects", R"([{"project_id":"p-1","name":"\ud83d\ude00 Tower"},)"
                               R"({"project_id":"p-2","name":"invoice\u202efdp.exe\u0007"}])");
    std::vector<std::string> entries;
    const int index = Run({[&](short d) {
        Host::Driver::Click(d, ConnectButton);
        entries = test_support::PopUpEntries(d, ProjectPopup);
        // The shown name drops U+202E and replaces U+0007 with U+FFFD, and the entry is chosen by
        // that shown text.
        test_support::PickPopUpText(d, ProjectPopup, "invoicefdp.exe\uFFFD");
        Host::Driver::Click(d, OkButton);
    }});
    EXPECT_EQ(entries, (std::vector<std::string>{"*Select a project", "invoicefdp.exe\uFFFD", "😀 Tower"}));
    // Index 1 because p-2 came second from the server.
    EXPECT_EQ(index, 1);
    // The palette records the server's name with its original characters.
    EXPECT_EQ(Main::piCurrent_usProjectName.ToUtf8(), "invoice\u202Efdp.exe\x07");
}

// The palette's item 5 through the whole dialog: the chosen project is loaded online and joins the recent projects.
TEST_F(ConnectDialogLogin, PaletteLoadsTheChosenProject)
{
    // The first step connects and picks Tower; the second clicks OK.
    Host::Driver::ScriptModal(connectDialog, {[](short d) {
                                                  Host::Driver::Click(d, ConnectButton);
                                                  test_support::PickPopUpText(d, ProjectPopup, "Tower");
                                              },
                                              [](short d) { Host::Driver::Click(d, OkButton); }});
    // Clicking the palette button opens the dialog and runs the queued steps.
    Host::Driver::Click(palette, DlgMainItems::OpenProjectButton);

    EXPECT_FALSE(DGIsDialogOpen(connectDialog));
    EXPECT_TRUE(Main::bOnlineMode);
    EXPECT_EQ(iProjectIndex, 0);
    EXPECT_EQ(DGGetItemText(palette, DlgMainItems::ProjectNameText).ToUtf8(), "Tower");
    // The two rows come from the server's sample data.
    EXPECT_EQ(DGListGetItemCount(palette, DlgMainItems::IssueList), 2);
    // The recent projects pop-up gains the entry "<service> - Tower", followed by a blank
    // separator and "Clear menu".
    EXPECT_EQ(test_support::PopUpEntries(palette, DlgMainItems::RecentProjectsPopup),
              (std::vector<std::string>{"*Recent projects", " " + Service() + " - Tower", "", "Clear menu"}));
    EXPECT_EQ(DGGetFocus(palette), DlgMainItems::IssueList);
}

TEST_F(ConnectDialogLogin, SwitchUserLogsInAgainAndCancelKeepsTheConnection)
{
    std::vector<std::string> states;
    std::vector<std::string> projects;
    // A marker that must survive the cancel, proving the dialog wrote no project.
    Main::piCurrent_usProjectGuid = "before";
    const int index =
        Run({[&](short d) {
                 Host::Driver::Click(d, ConnectButton);
                 // Switching user logs in again. The second authorize request carries
                 // prompt=login.
                 Host::Driver::Click(d, SwitchUserText);
                 states.push_back(State(d));
                 // A field that no longer shows the connected service empties the project list.
                 DGSetItemText(d, ServiceEdit, GS::UniString(Service() + " "));
                 Host::Driver::PostMessage(d, DG_MSG_CHANGE, ServiceEdit);
                 // The first 23 characters run from item 1 through item 10. They are joined with
                 // the project pop-up's count, which must be 0 after the change.
                 states.push_back(State(d).substr(0, 23) + std::to_string(DGPopUpGetItemCount(d, ProjectPopup)));
                 DGSetItemText(d, ServiceEdit, GS::UniString(Service()));
                 // Connect now reads Disconnect, so this click disconnects. The third state is the
                 // unconnected one, except that the recent pop-up is enabled ("5+") because the
                 // first connection stored a service.
                 Host::Driver::Click(d, ConnectButton);
                 states.push_back(State(d));
                 projects = test_support::PopUpEntries(d, ProjectPopup);
             },
             [](short d) { Host::Driver::Click(d, CancelButton); }});
    EXPECT_EQ(index, -1);
    // Disconnected, with the recent service the connection added.
    EXPECT_EQ(states, (std::vector<std::string>{connected, "1+ 4- 5- 7- 8- 9+h 10- 0",
                                                "1+ 4+ 5+ 7- 8- 9+h 10- 'Connect to a BCF server' "
                                                "'Current user:' 26985,26985,26985 26985,26985,26985"}));
    EXPECT_TRUE(projects.empty());
    const auto logins = server.Identity().AuthorizeRequests();
    ASSERT_EQ(logins.size(), 2u);
    EXPECT_EQ(logins[0].count("prompt"), 0u);
    EXPECT_EQ(logins[1].at("prompt"), "login");
    // Disconnecting does not tell the manager; cancelling leaves it connected.
    EXPECT_EQ(manager.GetNumberOfProjects(), 1u);
    EXPECT_EQ(Main::piCurrent_usProjectGuid.ToUtf8(), "before");
}

// The recent services after connections: trimmed, lower-cased, deduplicated without regard to letter case,
// at most five; a refused login (code 3) still counts, a closed login window shows nothing.
TEST_F(ConnectDialogLogin, RecentServicesFollowEachConnection)
{
    // Keeps the colon, giving ":<port>", so the same port can be paired with other host spellings.
    const std::string port = Service().substr(Service().find(':'));
    const struct
    {
        const char* name;
        std::vector<std::string> before;
        std::string typed;
        std::function<void()> login;
        std::vector<std::string> after;
        int code; // -1: connected
    } cases[] = {
        {"sixth entry",
         {"a.example", "b.example", "c.example", "d.example", "e.example"},
         "  " + Service() + " ",
         [] {},
         {Service(), "a.example", "b.example", "c.example", "d.example"},
         -1},
        {"refused login, other case",
         {"a.example", "LOCALHOST" + port},
         " LocalHost" + port,
         [&] { server.Identity().SetAnswerState("forged"); },
         {"localhost" + port, "a.example"},
         3},
        {"login window closed",
         {"a.example"},
         Service(),
         [&] { server.Identity().SetDenyAccess(true); },
         {"a.example"},
         96},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The stored list is planted before each case, and the login behaviour is set before the
        // dialog runs.
        SetRecentServices(c.before);
        c.login();
        const std::size_t alertsBefore = Host::Driver::Alerts().size();
        std::string state;
        Run({[&](short d) {
                 Host::Driver::SetText(d, ServiceEdit, GS::UniString(c.typed));
                 Host::Driver::Click(d, ConnectButton);
                 state = State(d);
             },
             [](short d) { Host::Driver::Click(d, CancelButton); }});
        EXPECT_EQ(RecentServices(), c.after);
        // A connection disables the field ("4-"); a failure leaves it enabled ("4+").
        EXPECT_EQ(state.substr(0, 6), c.code < 0 ? "1+ 4- " : "1+ 4+ ");
        const std::string alert = DlgConnect::ConnectionFailureText(c.code, GS::UniString(c.typed).Trimmed()).ToUtf8();
        // A connection or an empty failure text (code 96) shows no alert; any other failure shows
        // one.
        EXPECT_EQ(Host::Driver::Alerts().size(), alertsBefore + (c.code < 0 || alert.empty() ? 0 : 1));
        if (!alert.empty() && c.code >= 0 && Host::Driver::Alerts().size() > alertsBefore)
        {
            EXPECT_EQ(Alerts().back(), alert);
        }
        // The server outlives the loop, so each case's login behaviour is reset for the next.
        server.Identity().SetAnswerState(std::string());
        server.Identity().SetDenyAccess(false);
    }
}

// A recent project's filter applies only under the exact service text of the connection, blanks included.
TEST_F(ConnectDialogLogin, RecentFilterNeedsTheExactServiceText)
{
    // A leading blank, so the stored service either matches the typed text exactly or only after
    // trimming.
    const std::string typed = " " + Service();
    const struct
    {
        std::string stored;
        bool filterTaken;
    } cases[] = {{typed, true}, {Service(), false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.stored);
        CData::GetSettings();
        CData::ProjectInfo recent;
        recent.sService = GS::UniString(c.stored);
        recent.sProjectGuid = "p-1";
        recent.bShowClosed = true;
        CData::SetMRUs_Project({recent});
        CData::SaveSettings();
        // Cleared first, so only the recent entry's filter can set it.
        Main::bShowClosed = false;
        const int index = Run({[&](short d) {
                                   Host::Driver::SetText(d, ServiceEdit, GS::UniString(typed));
                                   Host::Driver::Click(d, ConnectButton);
                                   test_support::PickPopUpText(d, ProjectPopup, "Tower");
                               },
                               [](short d) { Host::Driver::Click(d, OkButton); }});
        EXPECT_EQ(index, 0);
        EXPECT_EQ(Main::bShowClosed, c.filterTaken);
        // The palette records the trimmed service whether or not the filter was taken.
        EXPECT_EQ(Main::piCurrent_usService.ToUtf8(), Service());
    }
}

} // namespace

} // namespace test_DlgConnect
