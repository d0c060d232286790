/*
 * Runs the add-on's entry points and Main helpers against a recording host driver, using a bundle
 * folder made for each test that holds language files and a JSON resource file. Paths are built
 * from HOME, XDG_CONFIG_HOME and XDG_DATA_HOME, so the test environment must set all three. Before
 * each test the fixture resets the driver, the loaded-texts flag and the cached settings. After
 * it, the fixture releases the palette, the project manager and the add-on state. Tests write
 * language files and a chosen language, call entry points or menu commands through the driver, and
 * check the recorded alerts, menu registrations and settings written back.
 */
#include "AddOnMain.h"
#include "AddOnState.h"
#include "CData.h"
#include "HostDriver.h"
#include "Main.h"
#include "ProcessRunner.h"

#include "support/EnvironmentGuard.h"

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include <cstdlib>
#include <fstream>
#include <map>

namespace test_AddOnMain {

namespace {

namespace fs = boost::filesystem;

// Language file content as key,value lines. TEXT_CLIENTVERSION_NOT_VALID holds {0} twice, so a
// test can see which placeholder a substitution fills. TIP_KEY and the bare DialogHelpAnchor- key
// back the tooltip cases.
const char* const english = "GUI_OK,Ok\nGUI_YES,Yes\nGUI_NO,No\nGUI_CANCEL,Cancel\n"
                            "TEXT_CLIENTVERSION_NOT_VALID,Runs in {0} only; {0} it is.\n"
                            "TIP_KEY,A tip\nDialogHelpAnchor-,The whole anchor\n";

// Dialog 32500 gives the 420x640 size and grow type 1 that DialogSizeComesFromTheResource reads
// back. Its five buttons cover a prefixed anchor with a known text, an anchor that is itself a
// text key, an anchor without the prefix, and two prefixed keys that have no text.
const char* const resources = R"({
  "strings": {"32000": ["Topiqa", "Issues"]},
  "dialogs": {"32500": {"title": "Palette", "width": 420, "height": 640, "grow": 1, "items": [
    {"kind": "button", "rect": [0, 0, 10, 10], "anchor": "DialogHelpAnchor-TIP_KEY"},
    {"kind": "button", "rect": [0, 0, 10, 10], "anchor": "DialogHelpAnchor-"},
    {"kind": "button", "rect": [0, 0, 10, 10], "anchor": "NO_TOOLTIP"},
    {"kind": "button", "rect": [0, 0, 10, 10], "anchor": "DialogHelpAnchor-NO_TOOLTIP"},
    {"kind": "button", "rect": [0, 0, 10, 10], "anchor": "DialogHelpAnchor-MISSING"}]}}
})";

// XDG_CONFIG_HOME must be set, because a null getenv result cannot build a std::string.
std::string SettingsFile()
{
    return std::string(std::getenv("XDG_CONFIG_HOME")) + "/Varzo/Topiqa/Topiqa2-0.ini";
}

// The file the 'custom' language choice reads its texts from, under XDG_DATA_HOME, which must
// likewise be set.
std::string CustomLanguageFile()
{
    return std::string(std::getenv("XDG_DATA_HOME")) + "/Varzo/ArchiCAD25/custom_languages/custom.txt";
}

// A bundle of the test's own: language files and a resource file.
class AddOnShell : public ::testing::Test
{
protected:
    // With LC_ALL and LC_MESSAGES unset and LANG=C, the system language comes out empty (see
    // SystemLanguageFromTheEnvironment in CDataTest), so a test's language comes only from the
    // files it writes.
    void SetUp() override
    {
        environment.Set("LC_ALL", nullptr);
        environment.Set("LC_MESSAGES", nullptr);
        environment.Set("LANG", "C");
        // The folder is named after the running test and rebuilt empty each time.
        // LanguageCheckTable and HostVersionDecidesThePalette call SetUp again for every case, so
        // no case sees the files of the one before.
        bundle = std::string(std::getenv("HOME")) + "/bundle-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(bundle);
        fs::create_directories(bundle + "/Contents/Resources/languages");
        std::ofstream(bundle + "/Contents/Resources/Topiqa.rsrc.json") << resources;
        fs::remove(SettingsFile());
        fs::remove(CustomLanguageFile());
        // When SetUp is called by hand inside a test body, a failed ASSERT leaves only SetUp and
        // the case still runs; the error text says why the folder was refused.
        Host::Driver::Reset();
        std::string error;
        ASSERT_TRUE(Host::Driver::SetBundleFolder(bundle, &error)) << error;
        // Clearing the flag and the cached settings makes the next LoadTexts or settings read
        // start again from the files.
        Main::bTextsLoaded = false;
        CData::Forget();
        // The help command opens a web page: recorded, never launched.
        Host::ProcessRunner::Replace(&runner);
    }
    void TearDown() override
    {
        // The recording runner is a member destroyed along with the fixture, so it is unhooked
        // first.
        Host::ProcessRunner::Replace(nullptr);
        // A palette the menu opened, and the project manager it made, go with the test.
        Main::ReleaseTopiqa();
        Main::ReleaseProjectManager();
        Main::bTextsLoaded = false;
        CData::Forget();
        AddOnState::Reset();
    }

    // The code becomes the file name unchanged. LanguageCheckTable relies on this with an
    // upper-case EN file.
    void Language(const std::string& code, const std::string& content = english)
    {
        std::ofstream(bundle + "/Contents/Resources/languages/" + code + ".txt") << content;
    }
    // Writes a settings file holding only a [settings] section and one Language line, creating the
    // folder first.
    void Choose(const std::string& code)
    {
        fs::create_directories(fs::path(SettingsFile()).parent_path());
        std::ofstream(SettingsFile()) << "[settings]\nLanguage=" << code << "\n";
    }
    // The large text of every alert the driver recorded, in order, as UTF-8.
    std::vector<std::string> AlertTexts() const
    {
        std::vector<std::string> texts;
        for (const Host::AlertRecord& alert : Host::Driver::Alerts())
            texts.push_back(alert.largeText.ToUtf8());
        return texts;
    }

    std::string bundle;
    EnvironmentGuard environment;
    Host::RecordingRunner runner;
};

TEST_F(AddOnShell, EntryPointsRegisterInTheirOrderForTheHostOnly)
{
    API_EnvirParams other;
    other.serverInfo.serverApplication = 2;
    // Any server application other than ArchiCAD is expected to get DontRegister; ArchiCAD gets
    // Normal, and the add-on name is filled in.
    EXPECT_EQ(CheckEnvironment(&other), APIAddon_DontRegister);
    API_EnvirParams host;
    host.serverInfo.serverApplication = APIAppl_ArchiCADID;
    EXPECT_EQ(CheckEnvironment(&host), APIAddon_Normal);
    EXPECT_EQ(host.addOnName, GS::UniString("Topiqa"));

    EXPECT_EQ(RegisterInterface(), NoError);
    EXPECT_EQ(Initialize(), NoError);
    std::vector<std::pair<short, int>> registered;
    for (const Host::MenuRegistration& r : Host::Driver::MenuRegistrations())
        registered.emplace_back(r.menuResId, r.flags);
    // Menus are expected to register as 32504, 32505, 32500, with flag value 2 only on 32500,
    // while handlers install starting with 32500.
    EXPECT_EQ(registered, (std::vector<std::pair<short, int>>{{32504, 0}, {32505, 0}, {32500, 2}}));
    EXPECT_EQ(Host::Driver::MenuHandlerOrder(), (std::vector<short>{32500, 32504, 32505}));

    // A refused menu registration or a refused handler install must not fail its entry point: both
    // still return NoError, and FreeData follows normally.
    Host::Driver::FailNextCall(APIERR_GENERAL, "ACAPI_Register_Menu");
    EXPECT_EQ(RegisterInterface(), NoError);
    Host::Driver::FailNextCall(APIERR_REFUSEDCMD, "ACAPI_Install_MenuHandler");
    EXPECT_EQ(Initialize(), NoError);
    EXPECT_EQ(FreeData(), NoError);
}

TEST_F(AddOnShell, LanguageCheckTable)
{
    const std::string reinstall = "Could not load language files.\nPlease reinstall the Topiqa.";
    // Each case gives the bundle's language files, the chosen language, whether the custom file
    // exists, the expected result, the single alert expected (empty means none) and the Language
    // line the settings file must hold afterwards (empty means not checked). For example, files
    // {en} with de chosen return true, alert about 'Deutsch' and rewrite the settings to
    // Language=en; with no usable English file the result is false and the reinstall alert shows.
    const struct
    {
        std::vector<std::string> files;
        std::string chosen;
        bool customFile;
        bool result;
        std::string alert;
        std::string languageAfter;
    } cases[] = {
        {{"de", "en"}, "de", false, true, "", "de"},
        {{"en"}, "de", false, true, "Could not load language file for 'Deutsch'.\nSwitching to English.", "en"},
        {{"en"}, "custom", false, true, "Could not load language file for 'Browse...'.\nSwitching to English.", "en"},
        {{"en"}, "custom", true, true, "", "custom"},
        {{}, "en", false, false, reinstall, ""},
        {{"EN", "de"}, "de", false, false, reinstall, ""},
    };
    for (const auto& c : cases) {
        SetUp();
        for (const std::string& code : c.files)
            Language(code);
        Choose(c.chosen);
        if (c.customFile) {
            fs::create_directories(fs::path(CustomLanguageFile()).parent_path());
            std::ofstream(CustomLanguageFile()) << english;
        }
        EXPECT_EQ(CheckLanguages(), c.result) << c.chosen;
        EXPECT_EQ(AlertTexts(), c.alert.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.alert})
            << c.chosen;
        // Every alert from this check is expected to carry the add-on's title, a single Ok button
        // and the information type.
        if (!c.alert.empty()) {
            EXPECT_EQ(Host::Driver::Alerts()[0].title, GS::UniString("Korvalith Topiqa"));
            EXPECT_EQ(Host::Driver::Alerts()[0].buttons, std::vector<GS::UniString>{"Ok"});
            EXPECT_EQ(Host::Driver::Alerts()[0].type, DG_INFORMATION);
        }
        // The whole settings file is read, so the Language line can be found wherever the save put
        // it.
        std::ifstream settings(SettingsFile());
        std::string content((std::istreambuf_iterator<char>(settings)), std::istreambuf_iterator<char>());
        if (!c.languageAfter.empty()) {
            EXPECT_NE(content.find("Language=" + c.languageAfter + "\n"), std::string::npos) << c.chosen;
        }
    }
}

TEST_F(AddOnShell, HostVersionDecidesThePalette)
{
    // Registration runs once before the loop as well; each case then calls SetUp again and
    // registers on a fresh driver.
    Language("en");
    RegisterInterface();
    Initialize();
    const struct
    {
        short version;
        bool started;
    } cases[] = {{24, false}, {25, true}, {26, false}};
    for (const auto& c : cases) {
        SetUp();
        Language("en");
        RegisterInterface();
        Initialize();
        Host::Driver::SetApplication(APIAppl_ArchiCADID, c.version);
        EXPECT_EQ(Host::Driver::MenuCommand(32500), NoError);
        // The menu command returns NoError either way. Whether the palette started shows in
        // ProjectEvent(APINotify_Quit), which is expected to report true only then.
        EXPECT_EQ(Host::Driver::ProjectEvent(APINotify_Quit), c.started) << c.version;
        // Filling only the first {0} with 25 leaves the second one as written, which gives this
        // exact alert text.
        EXPECT_EQ(AlertTexts(), c.started ? std::vector<std::string>{}
                                          : std::vector<std::string>{"Runs in 25 only; {0} it is."})
            << c.version;
        // Information and help run whatever the version.
        EXPECT_EQ(Host::Driver::MenuCommand(32504), NoError);
        EXPECT_EQ(Host::Driver::MenuCommand(32505), NoError);
        // Every case ends with texts loaded, since the menu commands load them on demand.
        EXPECT_TRUE(Main::bTextsLoaded);
    }
}

TEST_F(AddOnShell, RefusedLanguagesOpenNothing)
{
    // No language file is written, so the language check is refused for every command.
    RegisterInterface();
    Initialize();
    for (const short command : {32500, 32504, 32505})
        EXPECT_EQ(Host::Driver::MenuCommand(command), NoError);
    // Each of the three commands still returns NoError but shows one alert, and texts never load.
    EXPECT_EQ(Host::Driver::Alerts().size(), 3u);
    EXPECT_FALSE(Main::bTextsLoaded);
    // A refused language check must stop a command before it makes any ACAPI_Environment call.
    for (const Host::CallRecord& call : Host::Driver::Calls())
        EXPECT_NE(call.name, "ACAPI_Environment");
    EXPECT_FALSE(Host::Driver::ProjectEvent(APINotify_Quit));
}

TEST_F(AddOnShell, TextsAreEmptyUntilLoaded)
{
    Language("en");
    // Before LoadTexts, any key reads as an empty string rather than failing.
    EXPECT_TRUE(Main::GetText("GUI_OK").IsEmpty());
    Main::LoadTexts();
    ASSERT_TRUE(Main::bTextsLoaded);
    // No language was chosen and the system language is empty, and the test expects LoadTexts to
    // end with en.
    EXPECT_EQ(Main::usCurrentLanguage, GS::UniString("en"));
    EXPECT_EQ(Main::TEXT_CANCEL, GS::UniString("Cancel"));
    // GetText1 fills only the first {0}: X goes into the first slot and the second {0} stays.
    EXPECT_EQ(Main::GetText1("TEXT_CLIENTVERSION_NOT_VALID", "X"), GS::UniString("Runs in X only; {0} it is."));
    // GetText2 first puts {1} in place of the first {0}, then Y in place of {1}, so Y lands where
    // {0} was.
    EXPECT_EQ(Main::GetText2("TEXT_CLIENTVERSION_NOT_VALID", "{1}", "Y"), GS::UniString("Runs in Y only; {0} it is."));
    // An unknown key reads as empty, the same as before loading.
    EXPECT_TRUE(Main::GetText("NOT_A_KEY").IsEmpty());
}

TEST_F(AddOnShell, FailedLoadAlertsAndTriesAgain)
{
    Choose("de");
    Main::LoadTexts();
    // The chosen de has no file, so loading fails, alerts with the long name 'Deutsch' and leaves
    // the flag false, which lets a later call try again.
    EXPECT_FALSE(Main::bTextsLoaded);
    EXPECT_EQ(AlertTexts(), std::vector<std::string>{"Could not load language 'Deutsch'."});
    Language("en");
    Main::LoadTexts();
    EXPECT_TRUE(Main::bTextsLoaded);
    // Once en.txt exists, the retry loads, yet the current language is expected to stay the chosen
    // de.
    EXPECT_EQ(Main::usCurrentLanguage, GS::UniString("de"));
}

TEST_F(AddOnShell, ToolTipsComeFromHelpAnchors)
{
    Language("en");
    Main::LoadTexts();
    ASSERT_EQ(DGCreateDockablePalette(1, 32500, 1, nullptr, 0), 32500);
    const struct
    {
        short item;
        const char* tip;
    } cases[] = {{1, "A tip"}, {2, "The whole anchor"}, {3, nullptr}, {4, nullptr}, {5, nullptr}};
    for (const auto& c : cases) {
        DGToolTipData record;
        // The tooltip record's address is passed as the message data, and SetTooltip writes the
        // text into that record.
        DGMessageData address = reinterpret_cast<DGMessageData>(&record);
        EXPECT_EQ(Main::SetTooltip(32500, c.item, address), c.tip != nullptr) << c.item;
        EXPECT_EQ(record.tooltipText, GS::UniString(c.tip != nullptr ? c.tip : "")) << c.item;
    }
    DGMessageData none = 0;
    // Null message data gives false, with nothing to write into.
    EXPECT_FALSE(Main::SetTooltip(32500, 1, none));
}

TEST_F(AddOnShell, MessagesMakeThePaletteInactiveAroundThem)
{
    ASSERT_EQ(DGCreateDockablePalette(1, 32500, 1, nullptr, 0), 32500);
    short statusDuring = 0;
    // The event-log callback runs while the driver shows the alert, so it samples the palette's
    // status during the message.
    Host::Driver::SetEventLog([&](const std::string&) { statusDuring = DGGetModelessDialogStatus(32500); });
    // The queued answer 2 is what ShowMessage must return; once the message closes, the palette is
    // active again.
    Host::Driver::QueueAlertAnswer(2);
    EXPECT_EQ(Main::ShowMessage("", "Large", "", "Yes", "No", "", DG_INFORMATION), 2);
    Host::Driver::SetEventLog(nullptr);
    EXPECT_EQ(statusDuring, DG_ST_INACTIVE);
    EXPECT_EQ(DGGetModelessDialogStatus(32500), DG_ST_ACTIVE);
    EXPECT_EQ(Host::Driver::Alerts()[0].title, GS::UniString("Korvalith Topiqa"));
    // An empty title gets the add-on's title, while a given title is used as it stands.
    Main::ShowMessage("Own", "Large", "", "Ok", "", "", DG_INFORMATION);
    EXPECT_EQ(Host::Driver::Alerts()[1].title, GS::UniString("Own"));
}

TEST_F(AddOnShell, FoldersAndInstalledLanguages)
{
    // Only files ending in .txt, in any case, count as languages; readme.md does not.
    for (const char* file : {"en.txt", "De.TXT", "readme.md"})
        std::ofstream(bundle + "/Contents/Resources/languages/" + file) << "x";
    GS::Array<GS::UniString> codes{"kept"};
    Main::GetInstalledLanguagesAndCustom(codes);
    // Entries already in the array stay first, each .txt file adds its stem, and custom is
    // appended last.
    EXPECT_EQ(codes, (GS::Array<GS::UniString>{"kept", "De", "en", "custom"}));
    EXPECT_EQ(Main::GetLanguagesPath(false), GS::UniString(bundle + "/Contents/Resources"));
    Choose("custom");
    // With custom chosen, the language path is the custom file's folder under XDG_DATA_HOME rather
    // than the bundle.
    EXPECT_EQ(Main::GetLanguagePath(true),
              GS::UniString(fs::path(CustomLanguageFile()).parent_path().string()));
    // Called with the palette not open, it is only expected to return.
    Main::SetDialogsizeFromGRC(32500);
    Main::strUNZIP_FOLDER = GS::UniString(std::string(std::getenv("HOME")) + "/work");
    Main::CreateUnzipFolder();
    // A second call on a folder that already exists is expected to leave it in place.
    Main::CreateUnzipFolder();
    EXPECT_TRUE(fs::is_directory(Main::strUNZIP_FOLDER.ToUtf8()));
    EXPECT_EQ(Main::GetCurrentPicturePath(), Main::strUNZIP_FOLDER + "/snapshot.png");
    std::string guid;
    Main::CreateGUID(guid);
    // A GUID string in the 8-4-4-4-12 form is 36 characters long.
    EXPECT_EQ(guid.size(), 36u);
    EXPECT_EQ(Main::ToLongLanguageName("pt"), GS::UniString(u"Portugu\u00eas"));
}

TEST_F(AddOnShell, DialogSizeComesFromTheResource)
{
    ASSERT_EQ(DGCreateDockablePalette(1, 32500, 1, nullptr, 0), 32500);
    // A 100x100 size is set first, so the resource's 420x640 visibly replaces it.
    DGSetDialogClientSize(32500, 100, 100, 1, true);
    Main::SetDialogsizeFromGRC(32500);
    short width = 0;
    short height = 0;
    DGGetDialogClientSize(32500, 2, &width, &height);
    EXPECT_EQ(width, 420);
    EXPECT_EQ(height, 640);
    EXPECT_EQ(DGGetDialogGrowType(32500), 1);
    // After the resource size is applied, a later 10x10 request leaves the width at 420.
    DGSetDialogClientSize(32500, 10, 10, 1, true);
    DGGetDialogClientSize(32500, 2, &width, &height);
    EXPECT_EQ(width, 420);
}

} // namespace

} // namespace test_AddOnMain
