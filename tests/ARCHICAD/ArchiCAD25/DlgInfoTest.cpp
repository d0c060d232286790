/*
 * Tests the information dialog opened through Main::ShowInfo. A project manager built by the test
 * can be made the process-wide one; its service reports given service and database versions. The
 * fixture saves the process-wide manager and empties the slot in SetUp. TearDown puts the saved
 * manager back and deletes whatever the test or the dialog left in the slot. The table test shows
 * how operating mode and reported strings become the version texts; other tests check the item
 * table and that either button closes the dialog.
 */
#include "DlgInfo.h"

#include "support/AddOnBundle.h"
#include "support/DialogResource.h"
#include "support/NullBcfService.h"
#include "support/TestManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace test_DlgInfo {

namespace {

using namespace DlgInfoItems;
using Korvalith_internal::KV_OperatingMode;
using Korvalith_internal::KV_ProjectManager;

const short dialog = DlgInfo::DialogId;

// Every text except the version format maps to "t:" plus its key, so each expected item text shows
// which key that item uses.
const char* const english = "GUI_OK,t:GUI_OK\nGUI_CANCEL,t:GUI_CANCEL\nINFO_DIALOGNAME,t:INFO_DIALOGNAME\n"
                            "INFO_GRP_INFO,t:INFO_GRP_INFO\nINFO_LBL_API,t:INFO_LBL_API\nINFO_LBL_WS,t:INFO_LBL_WS\n"
                            "INFO_LBL_DB,t:INFO_LBL_DB\nINFO_VERSION_BUILD,Version {0} build {1}\n"
                            "TEXT_NOT_CONNECTED,t:TEXT_NOT_CONNECTED\n";

// A connection that reports the server versions the test gives it.
class VersionedApi : public test_support::NullBcfService
{
public:
    // Returns the given strings unchanged; deciding whether to show them is left to the dialog.
    VersionedApi(const std::wstring& service, const std::wstring& database) : m_service(service), m_database(database)
    {
    }
    std::wstring GetServiceInfo() const override { return m_service; }
    std::wstring GetDatabaseInfo() const override { return m_database; }

private:
    std::wstring m_service;
    std::wstring m_database;
};

// Makes a manager of the test the process-wide one, and puts the old one back.
class ProcessManager : public test_support::TestManager
{
public:
    // Returns the manager that was in the slot, so the caller can restore or delete it.
    static KV_ProjectManager* Swap(KV_ProjectManager* manager) { return SwapProcessWide(manager); }
};

class InfoDialog : public test_support::AddOnBundle
{
protected:
    void SetUp() override
    {
        AddOnBundle::SetUp();
        Language("en", english);
        // Empties the slot so the dialog finds no manager unless a case installs one.
        previous = ProcessManager::Swap(nullptr);
    }
    void TearDown() override
    {
        // The manager now in the slot may be one the dialog created or the test's own. Deleting it
        // only when it differs from managed avoids deleting the same object twice.
        KV_ProjectManager* made = ProcessManager::Swap(previous);
        if (made != nullptr && made != managed)
            delete made;
        delete managed;
        AddOnBundle::TearDown();
    }

    // The items the dialog shows, read while it is open; the button that closes it.
    std::vector<std::string> Show(short closeWith)
    {
        std::vector<std::string> shown;
        Host::Driver::ScriptModal(dialog, {[&shown](short dialId) {
                                               shown.push_back(DGGetDialogTitle(dialId).ToUtf8());
                                               for (short item = 1; item <= DGGetItemCount(dialId); ++item)
                                                   shown.push_back(DGGetItemText(dialId, item).ToUtf8());
                                           },
                                           [closeWith](short dialId) { Host::Driver::Click(dialId, closeWith); }});
        // Blocks until the scripted steps have closed the modal dialog.
        Main::ShowInfo();
        EXPECT_TRUE(Host::Driver::OpenDialogs().empty());
        return shown;
    }

    KV_ProjectManager* previous = nullptr;
    ProcessManager* managed = nullptr;
};

TEST(InfoDialogItems, NamedInResourceOrderWithTheirKinds)
{
    test_support::ExpectNamedItems(dialog, {{OkButton, "button"},
                                            {CancelButton, "button"},
                                            {ButtonSeparator, "separator"},
                                            {InfoGroupText, "text"},
                                            {VersionText, "text"},
                                            {VersionSeparator, "separator"},
                                            {ApiLabel, "text"},
                                            {ServiceLabel, "text"},
                                            {DatabaseLabel, "text"},
                                            {ApiVersionText, "text"},
                                            {ServiceVersionText, "text"},
                                            {DatabaseVersionText, "text"},
                                            {CopyrightText, "text"}});
}

TEST_F(InfoDialog, ShownTable)
{
    // With managerFirst false the slot stays empty and the dialog creates a manager itself.
    // Offline mode shows the not-connected text whatever the service reports. Online mode shows
    // the reported strings, except that "not connected" in any letter case becomes the
    // not-connected text.
    const struct
    {
        const char* name;
        bool managerFirst;
        KV_OperatingMode mode;
        const wchar_t* service;
        const wchar_t* database;
        std::string shownService;
        std::string shownDatabase;
    } cases[] = {
        {"opened before the palette: the dialog makes the manager", false, KV_OperatingMode::NotSet, nullptr, nullptr,
         "t:TEXT_NOT_CONNECTED", "Not specified"},
        {"offline", true, KV_OperatingMode::OfflineFile, L"2.1 Extended", L"Db 9", "t:TEXT_NOT_CONNECTED",
         "Not specified"},
        {"online", true, KV_OperatingMode::Online, L"2.1 Extended (3.4.5, main)", L"Db 9", "2.1 Extended (3.4.5, main)",
         "Db 9"},
        {"online, not connected in capitals", true, KV_OperatingMode::Online, L"NOT CONNECTED", L"not Connected",
         "t:TEXT_NOT_CONNECTED", "t:TEXT_NOT_CONNECTED"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Empties the slot and frees the previous case's manager. When the dialog made that
        // manager, made differs from managed and is deleted here.
        KV_ProjectManager* made = ProcessManager::Swap(nullptr);
        if (made != managed)
            delete made;
        delete managed;
        managed = nullptr;
        if (c.managerFirst) {
            managed = new ProcessManager();
            managed->SetMode(c.mode);
            managed->SetService(new VersionedApi(c.service, c.database));
            ProcessManager::Swap(managed);
        }

        const std::vector<std::string> shown = Show(OkButton);

        // 14 entries: the title plus the dialog's 13 items.
        ASSERT_EQ(shown.size(), 14u);
        const std::vector<std::string> expected = {"t:INFO_DIALOGNAME", "t:GUI_OK", "t:GUI_CANCEL", "", "t:INFO_GRP_INFO",
                                                   "Version 7.0 build 7.0.5.0", "", "t:INFO_LBL_API", "t:INFO_LBL_WS",
                                                   "t:INFO_LBL_DB", "1.4.1.40", c.shownService, c.shownDatabase,
                                                   "\u00a9 2016-2021 Varzo B.V."};
        EXPECT_EQ(shown, expected);
        KV_ProjectManager* current = KV_ProjectManager::GetInstance();
        ASSERT_NE(current, nullptr);
        // A manager exists after every case; it is the test's own only when installed before the
        // dialog opened.
        EXPECT_EQ(current == managed, c.managerFirst);
    }
}

TEST_F(InfoDialog, EitherButtonCloses)
{
    for (const short button : {OkButton, CancelButton})
    {
        // Clicking a text item does not close the dialog, as the second step confirms; only the
        // third step's button does.
        Host::Driver::ScriptModal(dialog, {[](short dialId) { Host::Driver::Click(dialId, VersionText); },
                                           [](short dialId) { EXPECT_TRUE(DGIsDialogOpen(dialId)); },
                                           [button](short dialId) { Host::Driver::Click(dialId, button); }});
        DlgInfo info;
        Main::LoadTexts();
        // Show returns the id of the button that closed the dialog.
        EXPECT_EQ(info.Show(), button);
        EXPECT_TRUE(Host::Driver::OpenDialogs().empty());
    }
}

} // namespace

} // namespace test_DlgInfo
