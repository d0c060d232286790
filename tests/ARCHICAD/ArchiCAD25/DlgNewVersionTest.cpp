/*
 * Drives the new-version dialog through scripted modal steps after a loopback admin service has
 * announced a newer version, then checks what the dialog shows and which pages it opens. SetUp
 * loads a test language, points the web service settings at the loopback service, swaps in a test
 * manager process-wide and replaces the process runner with a recording one. TearDown undoes these
 * steps in reverse. Announce has to run before the dialog is shown so that the manager reports a
 * newer version, and Opened reads back the arguments of every recorded run.
 */
#include "DlgNewVersion.h"

#include "KV_RestConstants.h"
#include "KV_WebService.h"
#include "ProcessRunner.h"
#include "support/AddOnBundle.h"
#include "support/DialogResource.h"
#include "support/LoopbackSoapService.h"
#include "support/TestCa.h"
#include "support/TestManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace test_DlgNewVersion {

namespace {

using namespace DlgNewVersionItems;
using Korvalith_internal::KV_ProjectManager;
using Korvalith_internal::KV_VersionCheckStatus;

const short dialog = DlgNewVersion::DialogId;
const char* const opener = "/usr/bin/xdg-open";
const char* const releaseHistory = "https://www.korvalith.com/Support/Support/Release-history#tpqa";

// Each line is a key, a comma, then its text; the announcement keeps its {0} placeholder, which
// the expected dialog text shows filled in, while the button keys read "t:" plus the key so each
// item can be told apart.
const char* const english = "TEXT_TOPIQA_DOWNLOAD_NEW_VERSION,New {0} ready\nGUI_MOREINFO,t:GUI_MOREINFO\n"
                            "GUI_INSTALL,t:GUI_INSTALL\nGUI_CLOSE,t:GUI_CLOSE\n";

// The update check of a process-wide manager against a loopback admin service; pages go to a recording runner.
class NewVersionDialog : public test_support::AddOnBundle
{
protected:
    void SetUp() override
    {
        AddOnBundle::SetUp();
        Language("en", english);
        Main::LoadTexts();
        environment.Set(Korvalith_internal::SETTING_CA_BUNDLE, test_support::TestCa::Get().CaCertificatePath().c_str());
        environment.Set(Korvalith_internal::KV_WebService::SETTING_URL, service.Root().c_str());
        environment.Set(Korvalith_internal::KV_WebService::SETTING_DEV_URL, nullptr);
        // The manager that was process-wide before is kept so TearDown can put it back; otherwise
        // later tests would reach this fixture's manager after it is destroyed.
        previous = test_support::TestManager::SwapProcessWide(&manager);
        Host::ProcessRunner::Replace(&runner);
    }
    void TearDown() override
    {
        // Restored in the reverse order of SetUp, before the bundle itself is torn down.
        Host::ProcessRunner::Replace(nullptr);
        test_support::TestManager::SwapProcessWide(previous);
        AddOnBundle::TearDown();
    }

    // The admin service announces a newer version with this download address.
    void Announce(const std::string& location)
    {
        // An empty location sends no Location element, which is the case where the dialog disables
        // Install.
        service.SetResult("<Version>9.0.0.0</Version>"
                          + (location.empty() ? std::string() : "<Location>" + location + "</Location>"));
        // Main's manager is the test manager after SetUp, so the status this check sets can be
        // read straight from the member.
        Main::GetProjectManager()->StartGetAvailableAddOnVersion();
        ASSERT_EQ(manager.GetVersionCheckStatus(), KV_VersionCheckStatus::NewerVersionAvailable);
    }

    // Flattens the arguments of all recorded runs into one list in run order, and fails the
    // expectation for any run whose program is not the opener.
    std::vector<std::string> Opened() const
    {
        std::vector<std::string> addresses;
        for (const auto& run : runner.runs)
        {
            EXPECT_EQ(run.program, opener);
            addresses.insert(addresses.end(), run.arguments.begin(), run.arguments.end());
        }
        return addresses;
    }

    test_support::LoopbackSoapService service;
    test_support::TestManager manager;
    KV_ProjectManager* previous = nullptr;
    Host::RecordingRunner runner;
};

TEST(NewVersionDialogItems, NamedInResourceOrderWithTheirKinds)
{
    test_support::ExpectNamedItems(
        dialog,
        {{InstallButton, "button"}, {CloseButton, "button"}, {AnnouncementText, "text"}, {MoreInfoButton, "button"}});
}

TEST_F(NewVersionDialog, InstallAndMoreInformationOpenTheirPagesAndKeepTheDialogOpen)
{
    const struct
    {
        const char* location;
        const char* opened;
    } cases[] = {
        {"https://downloads.example/topiqa-9.zip", "https://downloads.example/topiqa-9.zip"},
        {"downloads.example/topiqa-9.zip", "http://downloads.example/topiqa-9.zip"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.location);
        // Cleared so that each case sees only its own two page opens.
        runner.runs.clear();
        Announce(c.location);
        std::vector<std::string> shown;
        short closedWith = 0;
        // One step runs per modal turn: read the title and item texts, click Install, click More
        // information, then close. A Click result of 0 means the dialog stayed open, while closing
        // returns the item that closed it.
        Host::Driver::ScriptModal(dialog,
                                  {[&shown](short dialId) {
                                       shown.push_back(DGGetDialogTitle(dialId).ToUtf8());
                                       // Items are numbered from 1 in resource order, which gives
                                       // Install, Close, the announcement text and More
                                       // information.
                                       for (short item = 1; item <= DGGetItemCount(dialId); ++item)
                                           shown.push_back(DGGetItemText(dialId, item).ToUtf8());
                                       EXPECT_TRUE(DGIsItemEnabled(dialId, InstallButton));
                                   },
                                   [](short dialId) { EXPECT_EQ(Host::Driver::Click(dialId, InstallButton), 0); },
                                   [](short dialId) { EXPECT_EQ(Host::Driver::Click(dialId, MoreInfoButton), 0); },
                                   [&closedWith](short dialId) {
                                       EXPECT_TRUE(DGIsDialogOpen(dialId));
                                       closedWith = Host::Driver::Click(dialId, CloseButton);
                                   }});
        DlgNewVersion().Show();

        EXPECT_EQ(closedWith, CloseButton);
        EXPECT_TRUE(Host::Driver::OpenDialogs().empty());
        EXPECT_EQ(shown, (std::vector<std::string>{"Korvalith Topiqa", "t:GUI_INSTALL", "t:GUI_CLOSE",
                                                   "New Korvalith Topiqa ready", "t:GUI_MOREINFO"}));
        // Install opens the download location and More information opens the release history, in
        // click order.
        EXPECT_EQ(Opened(), (std::vector<std::string>{c.opened, releaseHistory}));
    }
}

TEST_F(NewVersionDialog, WithoutADownloadAddressInstallIsDisabled)
{
    Announce("");
    Host::Driver::ScriptModal(dialog, {[](short dialId) {
                                           EXPECT_FALSE(DGIsItemEnabled(dialId, InstallButton));
                                           EXPECT_TRUE(DGIsItemEnabled(dialId, MoreInfoButton));
                                       },
                                       [](short dialId) { Host::Driver::Click(dialId, CloseButton); }});
    DlgNewVersion().Show();
    // With Install disabled, closing the dialog starts no run at all.
    EXPECT_TRUE(runner.runs.empty());
}

} // namespace

} // namespace test_DlgNewVersion
