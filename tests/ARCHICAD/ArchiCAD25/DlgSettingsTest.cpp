/*
 * Tests the settings dialog by scripted user steps: each Step either acts on a dialog item or
 * checks one, and Open runs them inside the modal dialog that Main::ShowSettings opens after the
 * test resets stored data, texts and the current language. The fixture installs languages whose
 * texts read "t:" plus their key, so every label and message is checked by its key. ActionTable
 * checks each case's added alerts, saved fields and current language afterwards. Other tests cover
 * the masked and scrambled password, the model's lookup tables and the proxy connection test
 * against loopback servers.
 */
#include "DlgSettings.h"
#include "DlgSettingsModel.h"

#include "support/AddOnBundle.h"
#include "support/DialogResource.h"
#include "support/EnvironmentGuard.h"

#include "LoopbackIdentityProvider.h"
#include "LoopbackServer.h"
#include "TestCa.h"

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace test_DlgSettings {

namespace {

namespace fs = boost::filesystem;
using namespace DlgSettingsItems;
using test_support::ReadFile;
using test_support::WriteFile;

// The dialog every step and check addresses.
const short dialog = DlgSettings::DialogId;

// Every text the dialog looks up reads "t:" and its key.
std::string FixtureEnglish()
{
    // Holds every key the dialog and the language import read, so each label and alert text shows
    // as its own key.
    const char* const keys[] = {
        "GUI_OK", "GUI_CANCEL", "SETTINGS_DIALOGNAME", "STNG_EMAIL", "STNG_EMAIL_NOTE", "SETTINGS_LBL_VIEWSETTING",
        "SETTING_VIEW_FROM_ACTIVE_VIEW", "SETTING_VIEW_SHADED_VIEW", "SETTING_VIEW_HDDEN_LINE", "SETTING_VIEW_WIREFRAME",
        "STNG_PROXY_SERVER", "STNG_ENABLE_PROXY_SERVER", "STNG_PROXY_NOTE", "STNG_ADDRESS", "STNG_PORT",
        "STNG_USERNAME", "STNG_PASSWORD", "STNG_TEST", "STNG_LANGUAGE", "SETTINGS_LBL_LANGUAGES",
        "TEXT_CONNECT_CONNECTING", "TEXT_CONNECT_TEXT_OK", "ERROR_KORVALITH_CONNECT_GENERIC_JOIN",
        "TEXT_LANGUAGE_HAS_CHANGED_HOST", "IMPORT_CUSTOM_LANGUAGE_TITLE", "SETTINGS_IMPORT_LANGUAGE_INVALID_FILE",
        "SETTINGS_IMPORT_LANGUAGE_REVIEW_KEYS_TITLE", "SETTINGS_IMPORT_LANGUAGE_REVIEW_KEYS_MISSING",
        "SETTINGS_IMPORT_LANGUAGE_REVIEW_KEYS_NOT_FOUND", "SETTINGS_IMPORT_LANGUAGE_REVIEW_KEYS_FOOT_NOTE",
        "SETTINGS_IMPORT_LANGUAGE_CUSTOM_NAME"};
    std::string content;
    for (const char* key : keys)
        content += std::string(key) + ",t:" + key + "\n";
    return content;
}

// Stored values with padding and a port that is no number, so the tests can check trimming and the
// fallback to 0; "Hidden line" is view row 3, and "fr" makes French the current language.
const std::string storedSettings = "[settings]\n"
                                   "ViewSetting=Hidden line\n"
                                   "Language=fr\n"
                                   "LoginNameOffline= me@example.com \n"
                                   "ProxyPort=abc\n"
                                   "ProxyLoginName= bob \n"
                                   "ProxyService= proxy.local \n"
                                   "ProxyEnabled=0\n";

// Splits each line at its first '=', so a value may itself hold '='; lines without one, such as
// "[settings]", are skipped, and a repeated key keeps its last value.
std::map<std::string, std::string> Fields(const std::string& content)
{
    std::map<std::string, std::string> fields;
    std::stringstream in(content);
    for (std::string line; std::getline(in, line);) {
        const std::size_t equals = line.find('=');
        if (equals != std::string::npos)
            fields[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return fields;
}

// One thing the user does in the dialog, or one thing the test reads back.
struct Step
{
    enum Kind
    {
        Click,
        Text,
        Value,
        Pick,
        ExpectText,
        ExpectValue,
        ExpectEnabled,
        ExpectDisabled,
        ExpectRows,
        ExpectToolTip
    };
    // value holds the number for Value and ExpectValue and the row for Pick; text holds the typed
    // text, the expected text or tooltip, or the joined rows.
    Kind kind;
    short item;
    std::string text;
    double value;
};

Step Click(short item) { return {Step::Click, item, "", 0}; }
Step Text(short item, const std::string& text) { return {Step::Text, item, text, 0}; }
Step Value(short item, double value) { return {Step::Value, item, "", value}; }
// The row travels in value and is cast back to short in Perform.
Step Pick(short item, short row) { return {Step::Pick, item, "", static_cast<double>(row)}; }
Step ExpectText(short item, const std::string& text) { return {Step::ExpectText, item, text, 0}; }
Step ExpectValue(short item, double value) { return {Step::ExpectValue, item, "", value}; }
Step ExpectEnabled(short item) { return {Step::ExpectEnabled, item, "", 0}; }
Step ExpectDisabled(short item) { return {Step::ExpectDisabled, item, "", 0}; }
Step ExpectToolTip(short item, const std::string& tip) { return {Step::ExpectToolTip, item, tip, 0}; }
// Row texts joined by "|".
Step ExpectRows(short item, const std::string& rows) { return {Step::ExpectRows, item, rows, 0}; }

// Actions go through the scripted driver, checks read the live dialog items; every failed check
// names its item.
void Perform(const Step& step, short dialId)
{
    switch (step.kind) {
    case Step::Click:
        Host::Driver::Click(dialId, step.item);
        break;
    case Step::Text:
        Host::Driver::SetText(dialId, step.item, GS::UniString(step.text));
        break;
    case Step::Value:
        Host::Driver::SetValue(dialId, step.item, step.value);
        break;
    case Step::Pick:
        Host::Driver::Pick(dialId, step.item, static_cast<short>(step.value));
        break;
    case Step::ExpectText:
        EXPECT_EQ(DGGetItemText(dialId, step.item).ToUtf8(), step.text) << "item " << step.item;
        break;
    case Step::ExpectValue:
        EXPECT_EQ(DGGetItemValDouble(dialId, step.item), step.value) << "item " << step.item;
        break;
    case Step::ExpectEnabled:
        EXPECT_TRUE(DGIsItemEnabled(dialId, step.item)) << "item " << step.item;
        break;
    case Step::ExpectDisabled:
        EXPECT_FALSE(DGIsItemEnabled(dialId, step.item)) << "item " << step.item;
        break;
    case Step::ExpectRows: {
        std::string rows;
        // Rows are numbered from 1; two rows "A" and "B" give "A|B".
        for (short row = 1; row <= DGPopUpGetItemCount(dialId, step.item); ++row)
            rows += (row == 1 ? "" : "|") + DGPopUpGetItemText(dialId, step.item, row).ToUtf8();
        EXPECT_EQ(rows, step.text) << "item " << step.item;
        break;
    }
    case Step::ExpectToolTip:
        EXPECT_EQ(Host::Driver::ToolTip(dialId, step.item).ToUtf8(), step.text) << "item " << step.item;
        break;
    }
}

class SettingsDialog : public test_support::AddOnBundle
{
protected:
    void SetUp() override
    {
        AddOnBundle::SetUp();
        Language("en", FixtureEnglish());
        // German holds only GUI_OK, yet it still appears as a row in the language popup.
        Language("de", "GUI_OK,Gut\n");
        // The text table outlives a test: the chosen language brings every text the test reads.
        Language("fr", FixtureEnglish());
        validCustom = Path("valid.txt");
        // The valid custom file holds every fixture key, so importing it shows no review; "custom
        // with a valid file" expects only the language changed message.
        WriteFile(validCustom, FixtureEnglish());
        invalidCustom = Path("invalid.txt");
        // A line without a comma makes the import refuse the file as no language file.
        WriteFile(invalidCustom, "no comma in this line\n");
    }

    // Opens the dialog through Main with fresh texts and settings, runs the steps in it.
    void Open(const std::string& settings, const std::vector<Step>& steps)
    {
        // Each step becomes a closure holding its own copy of the step, run with the open dialog's
        // id.
        std::vector<Host::ModalStep> modal;
        for (const Step& step : steps)
            modal.push_back([step](short dialId) { Perform(step, dialId); });
        Open(settings, modal);
    }
    void Open(const std::string& settings, const std::vector<Host::ModalStep>& modal)
    {
        // The settings file is written first; then cached data, loaded texts and the current
        // language are reset so ShowSettings reads them again, and the modal script must be queued
        // before ShowSettings opens the dialog.
        WriteFile(SettingsFile(), settings);
        CData::Forget();
        Main::bTextsLoaded = false;
        Main::usCurrentLanguage = GS::UniString();
        Host::Driver::ScriptModal(dialog, modal);
        Main::ShowSettings();
    }

    std::string validCustom;
    std::string invalidCustom;
};

TEST(SettingsDialogItems, NamedInResourceOrderWithTheirKinds)
{
    // Each named item constant must match the resource item's kind in the listed order.
    test_support::ExpectNamedItems(dialog, {{OkButton, "button"},
                                            {CancelButton, "button"},
                                            {ButtonSeparator, "separator"},
                                            {EmailLabel, "text"},
                                            {EmailEdit, "edit"},
                                            {EmailNoteText, "text"},
                                            {ViewLabel, "text"},
                                            {ViewPopup, "popup"},
                                            {ProxyLabel, "text"},
                                            {ProxyCheck, "checkbox"},
                                            {ProxyNoteText, "text"},
                                            {ProxyAddressLabel, "text"},
                                            {ProxyAddressEdit, "edit"},
                                            {ProxyPortLabel, "text"},
                                            {ProxyPortEdit, "intedit"},
                                            {ProxyUserLabel, "text"},
                                            {ProxyUserEdit, "edit"},
                                            {ProxyPasswordLabel, "text"},
                                            {ProxyPasswordEdit, "password"},
                                            {TestButton, "button"},
                                            {TestStateText, "text"},
                                            {LanguageLabel, "text"},
                                            {LanguageNoteText, "text"},
                                            {LanguagePopup, "popup"}});
}

TEST_F(SettingsDialog, ActionTable)
{
    // The alert shown whenever a pick actually changes the language.
    const std::string changed = "t:TEXT_LANGUAGE_HAS_CHANGED_HOST";
    // Rows 1 to 4 are Deutsch, English, Français and custom: picking row 2 changes the language at
    // once, so Cancel still ends in "en"; picking custom with the file dialog cancelled stores
    // "custom" on OK but keeps "fr"; the last case picks custom, English and custom again, one
    // message each.
    const struct
    {
        const char* name;
        std::vector<std::string> fileAnswers; // "cancel" or a path
        std::vector<Step> steps;
        std::vector<std::string> alerts;
        // Fields the saved file must hold; empty: the file stays byte-identical.
        std::map<std::string, std::string> saved;
        // Main::usCurrentLanguage after the dialog closes; the custom file must exist exactly when
        // this is "custom".
        std::string languageAfter;
    } cases[] = {
        {"opening shows the stored values; Cancel writes nothing",
         {},
         {ExpectText(EmailLabel, "t:STNG_EMAIL"),
          ExpectText(EmailEdit, "me@example.com"),
          ExpectValue(ViewPopup, 3),
          ExpectRows(ViewPopup, "t:SETTING_VIEW_FROM_ACTIVE_VIEW|t:SETTING_VIEW_SHADED_VIEW|t:SETTING_VIEW_HDDEN_LINE|"
                                "t:SETTING_VIEW_WIREFRAME"),
          ExpectValue(ProxyCheck, 0),
          ExpectText(ProxyAddressEdit, "proxy.local"),
          ExpectValue(ProxyPortEdit, 0),
          ExpectText(ProxyUserEdit, "bob"),
          ExpectText(TestStateText, ""),
          ExpectText(LanguageNoteText, "t:SETTINGS_LBL_LANGUAGES"),
          ExpectRows(LanguagePopup, "Deutsch|English|Fran\u00e7ais|t:SETTINGS_IMPORT_LANGUAGE_CUSTOM_NAME"),
          ExpectValue(LanguagePopup, 3),
          ExpectDisabled(ProxyAddressLabel),
          ExpectDisabled(ProxyAddressEdit),
          ExpectDisabled(ProxyPortEdit),
          ExpectDisabled(ProxyPasswordEdit),
          ExpectDisabled(TestButton),
          ExpectDisabled(TestStateText),
          ExpectEnabled(ProxyCheck),
          ExpectEnabled(LanguagePopup),
          ExpectToolTip(EmailEdit, "t:STNG_EMAIL_NOTE"),
          ExpectToolTip(EmailLabel, ""),
          Click(CancelButton)},
         {},
         {},
         "fr"},
        {"OK stores trimmed values and a port that is no number as 0",
         {},
         {Text(EmailEdit, "  new@example.com "), Pick(ViewPopup, 2), Text(ProxyUserEdit, "disabled, so not taken"),
          Click(OkButton)},
         {},
         {{"LoginNameOffline", "new@example.com"},
          {"ViewSetting", "Shaded view"},
          {"ProxyPort", "0"},
          {"ProxyLoginName", "bob"},
          {"ProxyService", "proxy.local"},
          {"ProxyEnabled", "0"},
          {"Language", "fr"}},
         "fr"},
        {"the proxy box enables the proxy items; OK stores it with the port",
         {},
         {Value(ProxyCheck, 1), ExpectEnabled(ProxyAddressLabel), ExpectEnabled(ProxyAddressEdit),
          ExpectEnabled(ProxyPortEdit), ExpectEnabled(TestButton), Value(ProxyPortEdit, 3128), Value(ProxyCheck, 0),
          ExpectDisabled(ProxyAddressEdit), ExpectDisabled(TestButton), Value(ProxyCheck, 1), Click(OkButton)},
         {},
         {{"ProxyEnabled", "1"}, {"ProxyPort", "3128"}},
         "fr"},
        {"the current language again shows no message",
         {},
         {Pick(LanguagePopup, 3), Click(OkButton)},
         {},
         {{"Language", "fr"}},
         "fr"},
        {"a new language shows one message; Cancel leaves the file",
         {},
         {Pick(LanguagePopup, 2), Click(CancelButton)},
         {changed},
         {},
         "en"},
        {"a new language is stored on OK",
         {},
         {Pick(LanguagePopup, 1), Click(OkButton)},
         {changed},
         {{"Language", "de"}},
         "de"},
        {"custom with the file dialog cancelled shows nothing; OK stores custom",
         {"cancel"},
         {Pick(LanguagePopup, 4), ExpectValue(LanguagePopup, 4), Click(OkButton)},
         {},
         {{"Language", "custom"}},
         "fr"},
        {"custom with a valid file",
         {"valid"},
         {Pick(LanguagePopup, 4), Click(OkButton)},
         {changed},
         {{"Language", "custom"}},
         "custom"},
        {"custom with an invalid file",
         {"invalid"},
         {Pick(LanguagePopup, 4), Click(CancelButton)},
         {"t:SETTINGS_IMPORT_LANGUAGE_INVALID_FILE"},
         {},
         "fr"},
        {"a second import after a changed language",
         {"valid", "valid"},
         {Pick(LanguagePopup, 4), Pick(LanguagePopup, 2), Pick(LanguagePopup, 4), Click(OkButton)},
         {changed, changed, changed},
         {{"Language", "custom"}},
         "custom"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The custom folder is removed each round, so the custom file's presence reflects this
        // case alone.
        fs::remove_all(CustomLanguageFolder());
        // Answers are queued in order, one for each file dialog a custom pick opens.
        for (const std::string& answer : c.fileAnswers) {
            if (answer == "cancel")
                Host::Driver::QueueFileCancel();
            else
                Host::Driver::QueueFileAnswer(answer == "valid" ? validCustom : invalidCustom);
        }
        const std::size_t alertsBefore = Host::Driver::Alerts().size();

        Open(storedSettings, c.steps);

        // The last step must have closed the dialog.
        EXPECT_TRUE(Host::Driver::OpenDialogs().empty());
        const std::vector<std::string> alerts = AlertTexts();
        EXPECT_EQ(std::vector<std::string>(alerts.begin() + static_cast<std::ptrdiff_t>(alertsBefore), alerts.end()),
                  c.alerts);
        const std::string file = ReadFile(SettingsFile());
        // An empty saved map means the file must stay byte-identical, as on Cancel.
        if (c.saved.empty()) {
            EXPECT_EQ(file, storedSettings);
        } else {
            const std::map<std::string, std::string> fields = Fields(file);
            for (const auto& field : c.saved) {
                const auto found = fields.find(field.first);
                ASSERT_NE(found, fields.end()) << field.first;
                EXPECT_EQ(found->second, field.second) << field.first;
            }
        }
        EXPECT_EQ(Main::usCurrentLanguage.ToUtf8(), c.languageAfter);
        EXPECT_EQ(fs::exists(CustomLanguageFile()), c.languageAfter == "custom");
    }
}

TEST_F(SettingsDialog, PasswordIsMaskedAndStoredScrambled)
{
    std::string dump;
    // The dump is taken while the dialog is open, after the password is typed and before OK.
    Open(storedSettings,
         std::vector<Host::ModalStep>{[](short dialId) { Perform(Value(ProxyCheck, 1), dialId); },
                                      [](short dialId) { Perform(Text(ProxyPasswordEdit, "  pa ss word "), dialId); },
                                      [&dump](short) { dump = Host::Driver::Dump() + Host::Driver::DumpHtml(); },
                                      [](short dialId) { Perform(Click(OkButton), dialId); }});
    // The dumps of the open dialog never show the password.
    EXPECT_EQ(dump.find("pa ss"), std::string::npos);
    // The password item must still appear in the dump with its kind.
    EXPECT_NE(dump.find(std::to_string(ProxyPasswordEdit) + " password"), std::string::npos) << dump;

    const std::string file = ReadFile(SettingsFile());
    // The saved file holds a non-empty ProxyPassword field, yet never the typed text.
    EXPECT_EQ(file.find("pa ss"), std::string::npos) << file;
    EXPECT_NE(Fields(file)["ProxyPassword"], "");
    // Forgetting the cached data makes GetSettings read the file again, which must give the
    // password back trimmed.
    CData::Forget();
    CData::GetSettings();
    EXPECT_EQ(CData::GetProxyPassword(), GS::UniString("pa ss word"));

    // Opening again shows it in the masked item only.
    Open(file, {ExpectText(ProxyPasswordEdit, "pa ss word"), Click(CancelButton)});
    EXPECT_EQ(ReadFile(SettingsFile()), file);
}

TEST_F(SettingsDialog, PopUpTablesAndPort)
{
    // From en, ja, xx, de and custom, the test expects xx dropped and the entries ordered de, en,
    // ja with custom last; an empty list still yields one entry.
    const GS::Array<GS::UniString> installed = {"en", "ja", "xx", "de", "custom"};
    std::string entries;
    for (const DlgSettingsModel::LanguageEntry& entry : DlgSettingsModel::LanguageEntries(installed))
        entries += entry.code.ToUtf8() + "=" + std::to_string(entry.number) + " ";
    EXPECT_EQ(entries, "de=2 en=1 ja=7 custom=8 ");
    EXPECT_EQ(DlgSettingsModel::LanguageEntries({}).GetSize(), 1u);

    // Numbers 1 to 8 map to their codes; 0 and 9 are out of range and fall back to "en".
    const std::pair<std::int32_t, const char*> codes[] = {{1, "en"}, {2, "de"}, {3, "es"}, {4, "fr"}, {5, "nl"},
                                                          {6, "pt"}, {7, "ja"}, {8, "custom"}, {0, "en"}, {9, "en"}};
    for (const auto& code : codes)
        EXPECT_EQ(DlgSettingsModel::LanguageCode(code.first).ToUtf8(), code.second) << code.first;

    // Port trims spaces, reads leading digits ("12abc" gives 12), accepts a sign, gives 0 for no
    // number or empty text, and clamps to the int32 range.
    const std::pair<const char*, std::int32_t> ports[] = {
        {"8080", 8080}, {" 3128 ", 3128}, {"12abc", 12}, {"abc", 0}, {"", 0}, {"-5", -5}, {"+7", 7},
        {"99999999999", 2147483647}, {"-99999999999", -2147483647 - 1}};
    for (const auto& port : ports)
        EXPECT_EQ(DlgSettingsModel::Port(port.first), port.second) << port.first;

    // View names match case-sensitively: "wireframe" and "" both fall back to row 1, so only rows
    // above 1 are checked back through ViewSetting.
    const std::pair<const char*, short> views[] = {
        {"From active view", 1}, {"Shaded view", 2}, {"Hidden line", 3}, {"Wireframe", 4}, {"wireframe", 1}, {"", 1}};
    for (const auto& view : views) {
        EXPECT_EQ(DlgSettingsModel::ViewEntry(view.first), view.second) << view.first;
        if (view.second > 1) {
            EXPECT_EQ(DlgSettingsModel::ViewSetting(view.second), GS::UniString(view.first));
        }
    }
}

// The proxy test reaches the hosted issue service's address only through the proxy.
class SettingsProxyTest : public SettingsDialog
{
protected:
    // The issue server setting points at a closed port, and the proxy redirects connections for
    // that port to the loopback server, so only a request sent through the proxy reaches it.
    void SetUp() override
    {
        SettingsDialog::SetUp();
        test_support::TestCa::Trust();
        environment.Set("TOPIQA_ISSUE_SERVER", ("127.0.0.1:" + std::to_string(hidden.Port())).c_str());
        proxy.Redirect(hidden.Port(), server.Port());
    }
    // Runs the test with the proxy port; what the message said and what the test state showed meanwhile.
    std::pair<std::string, std::string> TestWith(int proxyPort)
    {
        std::string during;
        // Every logged event overwrites during with the test state text, so it holds the text
        // shown at the latest event before the dialog closes.
        Host::Driver::SetEventLog(
            [&during](const std::string&) { during = DGGetItemText(dialog, TestStateText).ToUtf8(); });
        const std::size_t before = Host::Driver::Alerts().size();
        // Enables the proxy, enters a padded address, the port and an empty user, runs Test,
        // expects the state text cleared afterwards, then cancels.
        Open(storedSettings,
             {Value(ProxyCheck, 1), Text(ProxyAddressEdit, " 127.0.0.1 "), Value(ProxyPortEdit, proxyPort),
              Text(ProxyUserEdit, ""), Click(TestButton), ExpectText(TestStateText, ""), Click(CancelButton)});
        Host::Driver::SetEventLog(nullptr);
        // Cancel leaves the settings file unchanged, and the test must add exactly one alert.
        EXPECT_EQ(ReadFile(SettingsFile()), storedSettings);
        EXPECT_EQ(Host::Driver::Alerts().size(), before + 1);
        return {AlertTexts().back(), during};
    }

    test_support::LoopbackServer server;
    test_support::LoopbackIdentityProvider idp{server, "unused", "unused"};
    test_support::ClosedPort hidden;
    test_support::LoopbackProxy proxy;
};

TEST_F(SettingsProxyTest, ThroughTheProxyTheServerAnswers)
{
    const auto result = TestWith(proxy.Port());
    EXPECT_EQ(result.first, "t:TEXT_CONNECT_TEXT_OK");
    EXPECT_EQ(result.second, "t:TEXT_CONNECT_CONNECTING");
    // The proxy saw at least one connection and the server received the versions request.
    EXPECT_GE(proxy.ConnectCount(), 1);
    EXPECT_FALSE(server.Requests("GET", "/bcf/versions").empty());
}

TEST_F(SettingsProxyTest, ClosedProxyOrNoUsableVersionFails)
{
    // With a closed proxy, no request reaches the server.
    test_support::ClosedPort closedProxy;
    EXPECT_EQ(TestWith(closedProxy.Port()).first, "t:ERROR_KORVALITH_CONNECT_GENERIC_JOIN");
    EXPECT_TRUE(server.Requests().empty());

    // When the server lists only version "0.9", the test fails with the same message.
    idp.SetVersions(R"({"versions":[{"version_id":"0.9"}]})");
    EXPECT_EQ(TestWith(proxy.Port()).first, "t:ERROR_KORVALITH_CONNECT_GENERIC_JOIN");
}

} // namespace

} // namespace test_DlgSettings
