/*
 * Loads the built add-on bundle through Host::AddOnLoader into a simulated host driven by
 * Host::Driver, and checks what the module does on load. SetUp forces the C locale, removes the
 * module's settings folder and resets the driver, so each test starts with untranslated texts and
 * no stored settings. The tests cover registering for one application id only, the alert for the
 * wrong host version, the settings path the module exports, and the error reported for a missing
 * bundle.
 */
#include "AddOnLoader.h"
#include "HostDriver.h"
#include "HostScriptHooks.h"

#include "support/EnvironmentGuard.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include <cstdlib>
#include <string>
#include <vector>

namespace test_ModuleLoad {

namespace {

class BuiltModule : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // LC_ALL and LC_MESSAGES are unset because they would override LANG.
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
        // Reset for each case so menu registrations from the previous case don't count.
        Host::Driver::Reset();
        Host::Driver::SetApplication(c.applicationId, 25);
        Host::AddOnLoader loader;
        std::string error;
        ASSERT_TRUE(loader.Load(test_support::BundleDir(), &error)) << error;
        EXPECT_EQ(loader.IsRegistered(), c.registered);
        EXPECT_EQ(Host::Driver::MenuRegistrations().size(), c.menus);
        loader.Unload();
        EXPECT_FALSE(loader.IsLoaded());
    }
}

TEST_F(BuiltModule, WrongHostVersionGetsTheTranslatedAlert)
{
    // Host version 26 instead of 25: the module still loads.
    Host::Driver::SetApplication(1, 26);
    Host::AddOnLoader loader;
    std::string error;
    ASSERT_TRUE(loader.Load(test_support::BundleDir(), &error)) << error;
    EXPECT_EQ(Host::Driver::MenuCommand(32500), NoError);
    ASSERT_EQ(Host::Driver::Alerts().size(), 1u);
    EXPECT_EQ(Host::Driver::Alerts()[0].largeText, GS::UniString("This version of Topiqa runs in Archicad 25 only."));
    EXPECT_FALSE(Host::Driver::ProjectEvent(APINotify_Quit));
}

// The host program reads the settings file the module itself names.
TEST_F(BuiltModule, TheHostScriptFindsTheModulesOwnSettingsFile)
{
    Host::AddOnLoader loader;
    std::string error;
    ASSERT_TRUE(loader.Load(test_support::BundleDir(), &error)) << error;
    auto* settingsFile = loader.Find<decltype(HostScript_SettingsFilePath)>("HostScript_SettingsFilePath");
    ASSERT_NE(settingsFile, nullptr);
    EXPECT_EQ(settingsFile(), std::string(std::getenv("XDG_CONFIG_HOME")) + "/Varzo/Topiqa/Topiqa2-0.ini");
    loader.Unload();
    // After Unload, the exported symbol can no longer be found.
    EXPECT_EQ(loader.Find<decltype(HostScript_SettingsFilePath)>("HostScript_SettingsFilePath"), nullptr);
}

TEST_F(BuiltModule, MissingBundleIsReported)
{
    Host::AddOnLoader loader;
    std::string error;
    EXPECT_FALSE(loader.Load(test_support::BundleDir() + "/missing.bundle", &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(loader.IsLoaded());
}

} // namespace

} // namespace test_ModuleLoad
