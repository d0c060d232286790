// Every language key the add-on asks for is in every language file the bundle
// ships. The keys are collected from the code: the key-shaped string literals
// of the add-on's sources and the tooltip anchors of its resource file.
#include "Localization.h"

#include "support/AddOnBundle.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace test_LanguageKeys {

namespace {

namespace fs = boost::filesystem;

// Key-shaped literals that name no language text: settings-file entries,
// environment variables and the anchor of items without a tooltip.
bool NamesNoText(const std::string& literal)
{
    for (const char* prefix : {"MRU_", "LC_", "TOPIQA_", "XDG_"})
        if (literal.rfind(prefix, 0) == 0)
            return true;
    return literal == "NO_TOOLTIP";
}

// Upper-case words joined by underscores, in double quotes: the keys of the source text.
std::set<std::string> KeysInSource(const std::string& source)
{
    static const std::regex literal(R"re("([A-Z][A-Z0-9]*(?:_[A-Z0-9]+)+)")re");
    std::set<std::string> keys;
    for (std::sregex_iterator at(source.begin(), source.end(), literal), end; at != end; ++at)
        if (!NamesNoText((*at)[1]))
            keys.insert((*at)[1]);
    return keys;
}

std::set<std::string> KeysInSources(const fs::path& folder)
{
    std::set<std::string> keys;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder))
    {
        const std::string extension = entry.path().extension().string();
        if (extension != ".cpp" && extension != ".h")
            continue;
        const std::set<std::string> found = KeysInSource(test_support::ReadFile(entry.path().string()));
        keys.insert(found.begin(), found.end());
    }
    return keys;
}

// The keys the tooltips look up: each anchor without its prefix, but "NO_TOOLTIP".
std::set<std::string> KeysInAnchors(const std::string& resources)
{
    static const std::regex anchor(R"re("anchor"\s*:\s*"([^"]*)")re");
    const std::string prefix = "DialogHelpAnchor-";
    std::set<std::string> keys;
    for (std::sregex_iterator at(resources.begin(), resources.end(), anchor), end; at != end; ++at)
    {
        std::string key = (*at)[1];
        if (key.size() > prefix.size() && key.compare(0, prefix.size(), prefix) == 0)
            key.erase(0, prefix.size());
        if (key != "NO_TOOLTIP")
            keys.insert(key);
    }
    return keys;
}

} // namespace

TEST(LanguageKeys, CollectedFromTheFormsTheCodeUses)
{
    const std::string source = R"(
        Main::TranslateCaption(m_dialogId, "GUI_OK", OkButton);
        const Caption captions[] = {{1, "STNG_PORT"}, {2, "UI_TMR_EDITOR"}};
        Main::GetText(one ? "TEXT_COMPONENT_LC_S" : "TEXT_COMPONENT_LC_P");
        AddToPrefs("MRU_PROJECT_DEADLINE", i, info.iDeadline);
        std::getenv("LC_ALL"); std::getenv("TOPIQA_ISSUE_SERVER");
        if (anchor == "NO_TOOLTIP") {}
        viewpoint->SetDrawingViewportClient(L"ARCHICAD");
        GS::UniString("P00000000000"); GS::UniString("image/png"); "Gui_Mixed_Case";
    )";
    EXPECT_EQ(KeysInSource(source), (std::set<std::string>{"GUI_OK", "STNG_PORT", "TEXT_COMPONENT_LC_P",
                                                           "TEXT_COMPONENT_LC_S", "UI_TMR_EDITOR"}));
    const std::string resources = R"({"items": [{"anchor": "DialogHelpAnchor-GUI_SAVE"}, {"anchor": "NO_TOOLTIP"},
        {"anchor" : "DialogHelpAnchor-"}, {"anchor": "PLAIN_KEY"}]})";
    EXPECT_EQ(KeysInAnchors(resources), (std::set<std::string>{"DialogHelpAnchor-", "GUI_SAVE", "PLAIN_KEY"}));
}

TEST(LanguageKeys, EveryShippedLanguageHasEveryKeyTheAddOnAsksFor)
{
    const fs::path resources = fs::path(test_support::BundleDir()) / "Contents" / "Resources";
    std::set<std::string> keys = KeysInSources(test_support::AddOnSourceDir());
    const std::set<std::string> anchors =
        KeysInAnchors(test_support::ReadFile((resources / "Topiqa.rsrc.json").string()));
    // A scan that finds nothing proves nothing: known keys of each kind are among the finds.
    for (const char* known : {"GUI_OK", "TEXT_QUOTE", "GUI_FILTER_RED_FAVORITES", "TEXT_LIST_MESSAGE_TO_APPROVE"})
        ASSERT_EQ(keys.count(known), 1u) << known;
    ASSERT_EQ(anchors.count("GUI_SNAPSHOT"), 1u);
    keys.insert(anchors.begin(), anchors.end());

    std::set<std::string> languages;
    for (const fs::directory_entry& entry : fs::directory_iterator(resources / "languages"))
    {
        if (entry.path().extension() != ".txt")
            continue;
        const std::string name = entry.path().filename().string();
        languages.insert(name);
        VARZO::Localization::TextTable table;
        EXPECT_TRUE(VARZO::Localization::ParseTexts(test_support::ReadFile(entry.path().string()), table)) << name;
        std::ostringstream missing;
        for (const std::string& key : keys)
            if (table.count(key) == 0)
                missing << " " << key;
        EXPECT_EQ(missing.str(), "") << name << " lacks these keys";
    }
    for (const char* shipped : {"en.txt", "de.txt"})
        EXPECT_EQ(languages.count(shipped), 1u) << shipped;
}

} // namespace test_LanguageKeys
