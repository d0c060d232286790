#pragma once

// A bundle folder of the test's own for the add-on's dialogs: the shipped
// resource file, language files the test writes, and a fresh stand-in host,
// settings file and custom language folder.
#include "AddOnState.h"
#include "CData.h"
#include "HostDriver.h"
#include "KV_Project.h"
#include "KV_ProjectManager.h"
#include "Main.h"

#include "support/EnvironmentGuard.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace test_support {

inline std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

inline void WriteFile(const std::string& path, const std::string& content)
{
    boost::filesystem::create_directories(boost::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

// Points a fresh stand-in host at the bundle and loads its texts as the add-on's, settings forgotten.
inline void UseBundle(const std::string& bundle)
{
    Host::Driver::Reset();
    std::string error;
    ASSERT_TRUE(Host::Driver::SetBundleFolder(bundle, &error)) << error;
    CData::Forget();
    Main::bTextsLoaded = false;
    Main::LoadTexts();
    ASSERT_TRUE(Main::bTextsLoaded);
}

// The add-on's project manager emptied, then a new file project of the user
// made and selected; null when the active project is no file project.
inline Korvalith_internal::KV_Project* OpenFileProject(const std::wstring& user)
{
    Korvalith_internal::KV_ProjectManager* manager = Main::GetProjectManager();
    manager->Discard();
    manager->SetActiveUser(user, L"");
    manager->SelectProjectByIndex(manager->CreateFileProject());
    return dynamic_cast<Korvalith_internal::KV_Project*>(manager->GetActiveProject());
}

// Points the stand-in host at a bundle of the test's own holding these texts
// (and this resource file, when one is given) and loads them as the add-on's.
inline void LoadBundleTexts(const std::string& bundle, const std::string& texts, const std::string& resources = "")
{
    WriteFile(bundle + "/Contents/Resources/languages/en.txt", texts);
    if (!resources.empty())
        WriteFile(bundle + "/Contents/Resources/Topiqa.rsrc.json", resources);
    UseBundle(bundle);
}

class AddOnBundle : public ::testing::Test
{
protected:
    void SetUp() override
    {
        environment.Set("LC_ALL", nullptr);
        environment.Set("LC_MESSAGES", nullptr);
        environment.Set("LANG", "C");
        bundle = std::string(std::getenv("HOME")) + "/bundle-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name();
        boost::filesystem::remove_all(bundle);
        boost::filesystem::create_directories(bundle + "/Contents/Resources/languages");
        boost::filesystem::copy_file(test_support::BundleDir() + "/Contents/Resources/Topiqa.rsrc.json",
                                     bundle + "/Contents/Resources/Topiqa.rsrc.json");
        boost::filesystem::remove(SettingsFile());
        boost::filesystem::remove_all(CustomLanguageFolder());
        Host::Driver::Reset();
        std::string error;
        ASSERT_TRUE(Host::Driver::SetBundleFolder(bundle, &error)) << error;
        Main::bTextsLoaded = false;
        Main::usCurrentLanguage = GS::UniString();
        CData::Forget();
    }
    void TearDown() override
    {
        // The next test starts a session of its own: a new manager, the add-on's state at its start.
        Main::ReleaseTopiqa();
        Main::ReleaseProjectManager();
        AddOnState::Reset();
        Host::Driver::Reset();
    }

    void Language(const std::string& code, const std::string& content)
    {
        WriteFile(bundle + "/Contents/Resources/languages/" + code + ".txt", content);
    }
    // The shipped English texts, loaded as the add-on's.
    void LoadShippedEnglish()
    {
        Language("en", ReadFile(test_support::BundleDir() + "/Contents/Resources/languages/en.txt"));
        Main::LoadTexts();
        ASSERT_TRUE(Main::bTextsLoaded);
    }
    static std::string SettingsFile()
    {
        return std::string(std::getenv("XDG_CONFIG_HOME")) + "/Varzo/Topiqa/Topiqa2-0.ini";
    }
    static std::string CustomLanguageFolder()
    {
        return std::string(std::getenv("XDG_DATA_HOME")) + "/Varzo/ArchiCAD25/custom_languages";
    }
    static std::string CustomLanguageFile() { return CustomLanguageFolder() + "/custom.txt"; }
    std::string Path(const std::string& name) const { return bundle + "/" + name; }

    std::vector<std::string> AlertTexts() const
    {
        std::vector<std::string> texts;
        for (const Host::AlertRecord& alert : Host::Driver::Alerts())
            texts.push_back(alert.largeText.ToUtf8());
        return texts;
    }

    std::string bundle;
    EnvironmentGuard environment;
};

} // namespace test_support
