#include "AddOnLoader.h"
#include "DlgMain.h"
#include "DlgSettings.h"
#include "HostDriver.h"
#include "HostScriptHooks.h"
#include "Main.h"

#include "support/EnvironmentGuard.h"

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

class BuiltModule : public ::testing::Test
{
protected:
    void SetUp() override
    {
        environment.Set("LC_ALL", nullptr);
        environment.Set("LC_MESSAGES", nullptr);
        environment.Set("LANG", "C");
        boost::filesystem::remove_all(std::string(std::getenv("XDG_CONFIG_HOME")) + "/Varzo");
        Host::Driver::Reset();
    }
    void TearDown() override { Host::Driver::Reset(); }

    EnvironmentGuard environment;
};

TEST_F(BuiltModule, RegistersForTheHostApplicationOnly)
{
    const struct
    {
        std::int32_t applicationId;
        bool registered;
        std::size_t menus;
    } cases[] = {{1, true, 3}, {2, false, 0}};
    for (const auto& c : cases) {
        Host::Driver::Reset();
        Host::Driver::SetApplication(c.applicationId, 25);
        Host::AddOnLoader loader;
        std::string error;
        ASSERT_TRUE(loader.Load(TOPIQA_BUNDLE_DIR, &error)) << error;
        EXPECT_EQ(loader.IsRegistered(), c.registered);
        EXPECT_EQ(Host::Driver::MenuRegistrations().size(), c.menus);
        loader.Unload();
        EXPECT_FALSE(loader.IsLoaded());
    }
}

TEST_F(BuiltModule, WrongHostVersionGetsTheTranslatedAlert)
{
    Host::Driver::SetApplication(1, 26);
    Host::AddOnLoader loader;
    std::string error;
    ASSERT_TRUE(loader.Load(TOPIQA_BUNDLE_DIR, &error)) << error;
    EXPECT_EQ(Host::Driver::MenuCommand(32500), NoError);
    ASSERT_EQ(Host::Driver::Alerts().size(), 1u);
    EXPECT_EQ(Host::Driver::Alerts()[0].largeText, GS::UniString("This version of Topiqa runs in Archicad 25 only."));
    EXPECT_FALSE(Host::Driver::ProjectEvent(APINotify_Quit));
}

TEST_F(BuiltModule, ThePalettesSettingsButtonOpensTheModulesOwnSettingsDialog)
{
    environment.Set("TOPIQA_ADMIN_SERVICE_URL", nullptr);
    Host::AddOnLoader loader;
    std::string error;
    ASSERT_TRUE(loader.Load(TOPIQA_BUNDLE_DIR, &error)) << error;
    auto* settingsFile = loader.Find<decltype(HostScript_SettingsFilePath)>("HostScript_SettingsFilePath");
    ASSERT_NE(settingsFile, nullptr);
    const std::string file = std::string(std::getenv("XDG_CONFIG_HOME")) + "/Varzo/Topiqa/Topiqa2-0.ini";
    EXPECT_EQ(settingsFile(), file);

    // The module loads its own texts; this binary's linked copy of the add-on stays untouched.
    Main::bTextsLoaded = false;
    ASSERT_EQ(Host::Driver::MenuCommand(32500), NoError);
    ASSERT_EQ(Host::Driver::OpenDialogs(), std::vector<short>{DlgMain::DialogId});
    std::string label;
    Host::Driver::ScriptModal(
        DlgSettings::DialogId,
        {[&label](short dialId) { label = DGGetItemText(dialId, DlgSettingsItems::EmailLabel).ToUtf8(); },
         [](short dialId) { Host::Driver::SetText(dialId, DlgSettingsItems::EmailEdit, "me@example.com"); },
         [](short dialId) { Host::Driver::Click(dialId, DlgSettingsItems::OkButton); }});
    Host::Driver::Click(DlgMain::DialogId, DlgMainItems::SettingsButton);
    EXPECT_EQ(label, "E-mail for offline projects");
    EXPECT_FALSE(Main::bTextsLoaded);
    EXPECT_EQ(Host::Driver::OpenDialogs(), std::vector<short>{DlgMain::DialogId});
    std::ifstream in(file);
    const std::string saved((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(saved.find("LoginNameOffline=me@example.com"), std::string::npos) << saved;

    // Unloading closes the palette before the module's code goes.
    loader.Unload();
    EXPECT_TRUE(Host::Driver::OpenDialogs().empty());
}

TEST_F(BuiltModule, MissingBundleIsReported)
{
    Host::AddOnLoader loader;
    std::string error;
    EXPECT_FALSE(loader.Load(std::string(TOPIQA_BUNDLE_DIR) + "/missing.bundle", &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(loader.IsLoaded());
}

} // namespace
