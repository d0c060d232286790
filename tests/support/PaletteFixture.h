#pragma once

// The main palette in the stand-in host for one test: XDG folders of the
// test's own, the built bundle's resources and English texts, no update
// service, and the palette opened through Main::ShowTopiqa; at the end the
// palette is closed and its object freed, the project manager with it, and
// the add-on's state put back to its start.
#include "AddOnState.h"
#include "CData.h"
#include "DlgMain.h"
#include "HostDriver.h"
#include "Main.h"

#include "support/AddOnBundle.h"
#include "support/EnvironmentGuard.h"
#include "support/TempFolder.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include <sstream>
#include <string>

namespace test_support {

class PaletteFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RefuseLeftoverProjectManager();
        ASSERT_FALSE(home.Path().empty());
        for (const char* sub : {"config", "data", "cache"})
            boost::filesystem::create_directories(home / sub);
        environment.Set("XDG_CONFIG_HOME", (home / "config").c_str());
        environment.Set("XDG_DATA_HOME", (home / "data").c_str());
        environment.Set("XDG_CACHE_HOME", (home / "cache").c_str());
        environment.Set("LC_ALL", nullptr);
        environment.Set("LC_MESSAGES", nullptr);
        environment.Set("LANG", "C");
        environment.Set("TOPIQA_ADMIN_SERVICE_URL", nullptr);
        environment.Set("TOPIQA_ADMIN_SERVICE_DEV_URL", nullptr);
        ASSERT_NO_FATAL_FAILURE(UseBundle(test_support::BundleDir()));
    }
    void TearDown() override
    {
        Main::ReleaseTopiqa();
        // The manager's storage folder lies in this test's home, which goes now.
        Main::ReleaseProjectManager();
        AddOnState::Reset();
        Host::Driver::Reset();
    }

    // Opens the palette as the shell's menu command does; its dialog id.
    short Open()
    {
        palette = Main::ShowTopiqa(1);
        return palette;
    }

    std::string SettingsFile() const { return (home / "config" / "Varzo" / "Topiqa" / "Topiqa2-0.ini").string(); }
    std::string SettingsText() const { return ReadFile(SettingsFile()); }
    // The work folder the palette makes under the preferences folder.
    std::string WorkFolder() const { return (home / "config" / "Varzo" / "Topiqa" / "ArchiCAD25").string(); }

    DG_Rect Rect(short item) const { return DGGetItemRect(palette, item); }
    bool Visible(short item) const { return DGIsItemVisible(palette, item); }
    bool Enabled(short item) const { return DGIsItemEnabled(palette, item); }
    std::pair<short, short> ClientSize() const
    {
        short width = 0;
        short height = 0;
        DGGetDialogClientSize(palette, 2, &width, &height);
        return {width, height};
    }
    // The item's line of the host's text dump; empty when it is not there.
    std::string DumpLine(short item) const
    {
        std::istringstream dump(Host::Driver::Dump());
        const std::string start = "  " + std::to_string(item) + " ";
        for (std::string line; std::getline(dump, line);)
            if (line.compare(0, start.size(), start) == 0)
                return line;
        return std::string();
    }

    TempFolder home{"topiqa-palette"};
    EnvironmentGuard environment;
    short palette = 0;
};

} // namespace test_support
