#pragma once

// A bundle folder of the test's own for the add-on's dialogs: the shipped
// resource file, language files the test writes, and a fresh stand-in host,
// settings file and custom language folder.
#include "AddOnState.h"
#include "CData.h"
#include "HostDriver.h"
#include "KV_Exception.h"
#include "KV_Project.h"
#include "KV_ProjectManager.h"
#include "Main.h"

#include "support/EnvironmentGuard.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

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

// The latest test of this process that started without a process-wide project manager (or had a leftover
// one freed); null before the first.
inline const ::testing::TestInfo*& LastTestWithoutManager()
{
    static const ::testing::TestInfo* test = nullptr;
    return test;
}

// The tests this process ran before the running one, as "Suite.Name" in the order they started, from the
// given one on (all when null).
inline std::vector<std::string> TestsRunSince(const ::testing::TestInfo* first)
{
    // googletest shows a shuffled run's order of tests within a suite, not that of the suites: the start
    // times order them.
    std::vector<const ::testing::TestInfo*> run;
    const ::testing::UnitTest& unit = *::testing::UnitTest::GetInstance();
    const ::testing::TestInfo* running = unit.current_test_info();
    const ::testing::TimeInMillis from = first ? first->result()->start_timestamp() : 0;
    for (int s = 0; s < unit.total_test_suite_count(); ++s)
        for (int t = 0; t < unit.GetTestSuite(s)->total_test_count(); ++t)
        {
            const ::testing::TestInfo* info = unit.GetTestSuite(s)->GetTestInfo(t);
            const ::testing::TimeInMillis start = info->result()->start_timestamp();
            if (info != running && start != 0 && start >= from)
                run.push_back(info);
        }
    std::stable_sort(run.begin(), run.end(), [](const ::testing::TestInfo* a, const ::testing::TestInfo* b) {
        return a->result()->start_timestamp() < b->result()->start_timestamp();
    });
    std::vector<std::string> names;
    for (const ::testing::TestInfo* info : run)
        names.push_back(std::string(info->test_suite_name()) + "." + info->name());
    return names;
}

// The process-wide project manager; null when there is none.
inline Korvalith_internal::KV_ProjectManager* ProcessWideProjectManager()
{
    try
    {
        return Korvalith_internal::KV_ProjectManager::GetInstance();
    }
    catch (const Korvalith_internal::KV_Exception&)
    {
        return nullptr;
    }
}

// A test starts without a process-wide project manager: one left by an earlier test (whose fixture never
// called Main::ReleaseProjectManager) would carry that test's settings, such as the palette's date format,
// into this one. A leftover fails the test, naming the tests that may have left it, and is freed, so that
// the tests after this one start clean.
inline void RefuseLeftoverProjectManager()
{
    if (ProcessWideProjectManager() != nullptr)
    {
        std::string suspects;
        for (const std::string& earlier : TestsRunSince(LastTestWithoutManager()))
            suspects += "\n  " + earlier;
        ADD_FAILURE() << "A process-wide project manager is left over from an earlier test: its fixture's "
                         "tear-down must call Main::ReleaseProjectManager. The tests run before this one since "
                         "the last that started without a manager:"
                      << suspects;
        Main::ReleaseProjectManager();
        // One made through KV_ProjectManager::GetInstance, not through Main.
        Korvalith_internal::KV_ProjectManager::DeleteInstance();
    }
    LastTestWithoutManager() = ::testing::UnitTest::GetInstance()->current_test_info();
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
        RefuseLeftoverProjectManager();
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
