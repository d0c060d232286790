/*
 * Tests importing a custom language file: a chosen text file of "key,text" lines is compared with
 * the English table and copied over the custom language file, or refused with an alert. A refused
 * file gets a "Not a language file" alert; an imported file whose keys differ from English gets a
 * review alert that lists missing and unknown keys. The fixture loads an English table made of the
 * import's own message keys plus K1 to K7, so each review count can be traced from the case text.
 * Parse reads the review alert back into title, groups and foot, and Within checks shown keys
 * against the candidates, because their order follows a hash map.
 */
#include "CFile.h"
#include "DlgSettings.h"
#include "FileDialog.h"

#include "support/AddOnBundle.h"
#include "support/TestFifo.h"

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace test_DlgSettingsCustomLanguage {

namespace {

namespace fs = boost::filesystem;
using test_support::ReadFile;
using test_support::WriteFile;

// The texts the import reads for its own messages: "Import language" is expected as the file
// dialog title and filter text, "Not a language file" as the refusal alert, and "Review" as the
// review title.
const std::string uiKeys = "GUI_OK,Ok\n"
                           "IMPORT_CUSTOM_LANGUAGE_TITLE,Import language\n"
                           "SETTINGS_IMPORT_LANGUAGE_INVALID_FILE,Not a language file\n"
                           "SETTINGS_IMPORT_LANGUAGE_REVIEW_KEYS_TITLE,Review\n"
                           "SETTINGS_IMPORT_LANGUAGE_REVIEW_KEYS_MISSING,missing\n"
                           "SETTINGS_IMPORT_LANGUAGE_REVIEW_KEYS_NOT_FOUND,unknown\n"
                           "SETTINGS_IMPORT_LANGUAGE_REVIEW_KEYS_FOOT_NOTE,Compared with\n";
// Seven plain keys, more than the five a review group is expected to show, so a file lacking all
// of them gives a group with "..." after five keys.
const std::string sevenKeys = "K1,a\nK2,b\nK3,c\nK4,d\nK5,e\nK6,f\nK7,g\n";
// The "same keys" case imports exactly this text and expects no review, so the leading "//" line
// counts as no key.
const std::string english = "// English\n" + uiKeys + sevenKeys;
// All fourteen keys of english; the empty-file case draws its five shown missing keys from these.
const std::set<std::string> allEnglishKeys = {"GUI_OK",
                                              "IMPORT_CUSTOM_LANGUAGE_TITLE",
                                              "SETTINGS_IMPORT_LANGUAGE_INVALID_FILE",
                                              "SETTINGS_IMPORT_LANGUAGE_REVIEW_KEYS_TITLE",
                                              "SETTINGS_IMPORT_LANGUAGE_REVIEW_KEYS_MISSING",
                                              "SETTINGS_IMPORT_LANGUAGE_REVIEW_KEYS_NOT_FOUND",
                                              "SETTINGS_IMPORT_LANGUAGE_REVIEW_KEYS_FOOT_NOTE",
                                              "K1", "K2", "K3", "K4", "K5", "K6", "K7"};
// What the custom file holds before each import; reading it back afterwards shows whether the
// import replaced it.
const std::string oldCustom = "OLD,the earlier custom language\n";

// One group of the review message: its head line, the keys it lists (their
// order is that of a hash map) and whether "..." follows them.
struct Group
{
    std::string head;
    std::set<std::string> keys;
    bool more = false;
};

// The review alert as Parse reads it; wellFormed is true only for a title, a blank line, groups
// each closed by a blank line, and exactly one foot line.
struct Review
{
    std::string title;
    std::vector<Group> groups;
    std::string foot;
    bool wellFormed = false;
};

Review Parse(const std::string& text)
{
    std::vector<std::string> lines;
    std::stringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    Review review;
    // A text without a title, a blank second line and at least one more line returns with
    // wellFormed still false.
    if (lines.size() < 3 || !lines[1].empty())
        return review;
    review.title = lines[0];
    std::size_t at = 2;
    // Runs only while two or more lines remain, so the last line is always left for the foot.
    while (at + 1 < lines.size()) {
        Group group;
        group.head = lines[at++];
        // A key line is "-" followed by at least one character; a lone "-" ends the list and is
        // then taken as the group's missing blank line.
        for (; at < lines.size() && lines[at].size() > 1 && lines[at][0] == '-'; ++at)
            group.keys.insert(lines[at].substr(1));
        if (at < lines.size() && lines[at] == "...") {
            group.more = true;
            ++at;
        }
        // A group not closed by a blank line returns early with wellFormed false.
        if (at >= lines.size() || !lines[at].empty())
            return review;
        ++at;
        review.groups.push_back(group);
    }
    review.foot = at < lines.size() ? lines[at] : std::string();
    // Any line after the foot leaves the review not well formed.
    review.wellFormed = at + 1 == lines.size();
    return review;
}

// True when every key of part is also in whole; an empty part gives true.
bool Within(const std::set<std::string>& part, const std::set<std::string>& whole)
{
    for (const std::string& key : part)
        if (whole.count(key) == 0)
            return false;
    return true;
}

class CustomLanguageImport : public test_support::AddOnBundle
{
protected:
    // Each test starts with english installed as "en" and loaded, so every alert text comes from
    // the fixture table; the assertion stops the test if loading failed.
    void SetUp() override
    {
        AddOnBundle::SetUp();
        Language("en", english);
        Main::LoadTexts();
        ASSERT_TRUE(Main::bTextsLoaded);
    }
    // Lists the custom language folder, or nothing when it doesn't exist; tests expect only
    // "custom.txt", so any temporary file left by a failed copy or rename shows up.
    std::vector<std::string> CustomFolderEntries() const
    {
        std::vector<std::string> names;
        if (fs::is_directory(CustomLanguageFolder()))
            for (const fs::directory_entry& entry : fs::directory_iterator(CustomLanguageFolder()))
                names.push_back(entry.path().filename().string());
        return names;
    }
};

// GetSomeKeys writes each key as "-key" up to the limit, adds "..." when keys remain, and always
// ends with a blank line: seven keys with limit 5 give five lines, "..." and the blank line; limit
// 0 gives only "...".
TEST_F(CustomLanguageImport, KeyListsStopAtTheLimit)
{
    const struct
    {
        GS::Array<std::string> keys;
        std::size_t limit;
        std::string expected;
    } cases[] = {
        {{}, 5, "\n"},
        {{"A", "B"}, 5, "-A\n-B\n\n"},
        {{"A", "B", "C", "D", "E"}, 5, "-A\n-B\n-C\n-D\n-E\n\n"},
        {{"A", "B", "C", "D", "E", "F", "G"}, 5, "-A\n-B\n-C\n-D\n-E\n...\n\n"},
        {{"A", "B"}, 0, "...\n\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DlgSettings::GetSomeKeys(c.keys, c.limit).ToUtf8(), c.expected) << c.keys.GetSize();

    // Keys are compared without their texts: y is in both tables despite different texts, so only
    // x and z are reported, and a table compared with itself reports nothing.
    const VARZO::Localization::TextTable a = {{"x", "1"}, {"y", "2"}, {"z", "3"}};
    const VARZO::Localization::TextTable b = {{"y", "other text"}, {"w", "4"}};
    const GS::Array<std::string> onlyInA = DlgSettings::KeysNotFoundInComparedLanguage(a, b);
    EXPECT_EQ(std::set<std::string>(onlyInA.begin(), onlyInA.end()), (std::set<std::string>{"x", "z"}));
    EXPECT_TRUE(DlgSettings::KeysNotFoundInComparedLanguage(b, b).IsEmpty());
}

// Each import through the scripted file dialog, over an earlier custom language.
TEST_F(CustomLanguageImport, ImportTable)
{
    // Which alert, if any, an import adds.
    enum class Shown
    {
        Nothing,
        Invalid,
        Review
    };
    // The review cases give missing before unknown ("lacks two, one extra"); the empty file lacks
    // all fourteen English keys; for "copy fails" and "rename fails" the named file system call
    // fails, the import returns false, the old custom file stays and no alert appears.
    const struct
    {
        const char* name;
        bool cancel;
        std::string chosen;
        const char* failingCall;
        bool imported;
        Shown shown;
        std::vector<Group> groups; // key sets hold the candidates; the count shown is checked apart
        // How many keys each group must list: "lacks seven" and "empty file" show 5 of their
        // candidates, followed by "...".
        std::vector<std::size_t> shownCounts;
    } cases[] = {
        {"cancelled", true, "", nullptr, false, Shown::Nothing, {}, {}},
        {"same keys", false, english, nullptr, true, Shown::Nothing, {}, {}},
        {"same keys, other texts and comments", false, "/* note\nstill a note\n*/\n" + uiKeys + "K1,x\nK2,x\nK3,x\nK4,x\nK5,x\nK6,x\nK7,x\n",
         nullptr, true, Shown::Nothing, {}, {}},
        {"lacks seven", false, uiKeys, nullptr, true, Shown::Review,
         {{"7 missing", {"K1", "K2", "K3", "K4", "K5", "K6", "K7"}, true}}, {5}},
        {"two extra", false, english + "X1,x\nX2,y\n", nullptr, true, Shown::Review,
         {{"2 unknown", {"X1", "X2"}, false}}, {2}},
        {"lacks two, one extra", false, uiKeys + "K1,a\nK2,b\nK3,c\nK4,d\nK5,e\nX1,x\n", nullptr, true, Shown::Review,
         {{"2 missing", {"K6", "K7"}, false}, {"1 unknown", {"X1"}, false}}, {2, 1}},
        {"empty file", false, "", nullptr, true, Shown::Review, {{"14 missing", allEnglishKeys, true}}, {5}},
        {"line without a comma", false, english + "no comma here\n", nullptr, false, Shown::Invalid, {}, {}},
        {"copy fails", false, english + "X1,x\n", "IO::FileSystem::Copy", false, Shown::Nothing, {}, {}},
        {"rename fails", false, english + "X1,x\n", "IO::FileSystem::Move", false, Shown::Nothing, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Rewritten every round so each case starts from the same custom file.
        WriteFile(CustomLanguageFile(), oldCustom);
        const std::string chosen = Path("chosen.txt");
        WriteFile(chosen, c.chosen);
        // The answer is queued before the call; ImportCustomLanguage without a location opens the
        // file dialog, which takes it.
        if (c.cancel)
            Host::Driver::QueueFileCancel();
        else
            Host::Driver::QueueFileAnswer(chosen);
        // Makes the next call of the named function fail with IO::Error, to check that a failure
        // while writing the custom file keeps the old one.
        if (c.failingCall != nullptr)
            Host::Driver::FailNextCall(IO::Error, c.failingCall);
        // Alerts add up over the cases, so only those shown after this count are checked.
        const std::size_t alertsBefore = Host::Driver::Alerts().size();

        EXPECT_EQ(DlgSettings::ImportCustomLanguage(), c.imported);

        // A file dialog is recorded even when cancelled, so these checks hold for every case.
        const Host::FileDialogRecord& dialog = Host::Driver::FileDialogs().back();
        EXPECT_EQ(dialog.type, DG::FileDialog::OpenFile);
        EXPECT_EQ(dialog.title, GS::UniString("Import language"));
        EXPECT_EQ(dialog.extensions, std::vector<std::string>{"txt"});
        EXPECT_EQ(dialog.filterTexts, std::vector<GS::UniString>{"Import language(*.txt)"});
        // The custom file holds the chosen text exactly when the import reported success.
        EXPECT_EQ(ReadFile(CustomLanguageFile()), c.imported ? c.chosen : oldCustom);
        EXPECT_EQ(CustomFolderEntries(), std::vector<std::string>{"custom.txt"}) << "no part file stays behind";

        const std::vector<std::string> alerts = AlertTexts();
        const std::vector<std::string> added(alerts.begin() + static_cast<std::ptrdiff_t>(alertsBefore), alerts.end());
        switch (c.shown) {
        case Shown::Nothing:
            EXPECT_TRUE(added.empty());
            break;
        case Shown::Invalid:
            EXPECT_EQ(added, std::vector<std::string>{"Not a language file"});
            break;
        case Shown::Review: {
            // A review case must add exactly one alert; the assertion stops this case before its
            // parts are read.
            ASSERT_EQ(added.size(), 1u);
            const Host::AlertRecord& alert = Host::Driver::Alerts().back();
            EXPECT_EQ(alert.title, GS::UniString("Korvalith Topiqa"));
            EXPECT_EQ(alert.type, DG_INFORMATION);
            EXPECT_EQ(alert.buttons, std::vector<GS::UniString>{"Ok"});
            const Review review = Parse(added[0]);
            ASSERT_TRUE(review.wellFormed) << added[0];
            EXPECT_EQ(review.title, "Review");
            // The foot is the foot note text followed by the reference language name from the
            // table's first line.
            EXPECT_EQ(review.foot, "Compared with English");
            ASSERT_EQ(review.groups.size(), c.groups.size()) << added[0];
            for (std::size_t g = 0; g < c.groups.size(); ++g) {
                EXPECT_EQ(review.groups[g].head, c.groups[g].head);
                EXPECT_EQ(review.groups[g].more, c.groups[g].more);
                EXPECT_EQ(review.groups[g].keys.size(), c.shownCounts[g]);
                // Keys come in hash map order, so the test checks each group's count and that
                // every shown key is a candidate.
                EXPECT_TRUE(Within(review.groups[g].keys, c.groups[g].keys)) << added[0];
            }
            break;
        }
        }
    }
}

// Imports given a location skip the file dialog; the second import replaces the first file's
// content whole, and an empty location imports nothing.
TEST_F(CustomLanguageImport, SecondImportReplacesTheFirstAndNoEnglishFileImportsNothing)
{
    const std::string first = Path("first.txt");
    const std::string second = Path("second.txt");
    WriteFile(first, english + "FIRST,1\n");
    WriteFile(second, english + "SECOND,2\n");
    EXPECT_TRUE(DlgSettings::ImportCustomLanguage(IO::Location(GS::UniString(first))));
    EXPECT_TRUE(DlgSettings::ImportCustomLanguage(IO::Location(GS::UniString(second))));
    EXPECT_EQ(ReadFile(CustomLanguageFile()), english + "SECOND,2\n");
    EXPECT_FALSE(DlgSettings::ImportCustomLanguage(IO::Location()));

    // The texts stay loaded; only the reference file is gone.
    fs::remove(bundle + "/Contents/Resources/languages/en.txt");
    // After the English reference file is removed, an import returns false, adds no alert and
    // keeps the second file's content.
    const std::size_t alerts = Host::Driver::Alerts().size();
    EXPECT_FALSE(DlgSettings::ImportCustomLanguage(IO::Location(GS::UniString(first))));
    EXPECT_EQ(Host::Driver::Alerts().size(), alerts);
    EXPECT_EQ(ReadFile(CustomLanguageFile()), english + "SECOND,2\n");
}

// The chosen file is checked before it is copied: no FIFO (which would hang
// the import), no link, nothing over the size limit. It is refused as no
// language file, and the custom language stays.
TEST_F(CustomLanguageImport, OnlyAUsersOwnSmallRegularFileIsImported)
{
    const std::string chosen = Path("chosen.txt");
    // English followed by a line of MaxSmallFileBytes slashes, so the file is longer than that
    // limit while its first lines are valid.
    const std::string large = english + std::string(GsLib::GsIO::CFile::MaxSmallFileBytes, '/') + "\n";
    const struct
    {
        const char* name;
        std::function<void()> make;
    } cases[] = {
        {"a FIFO", [&] { mkfifo(chosen.c_str(), 0600); }},
        {"a link to a language file",
         [&] {
             WriteFile(Path("real.txt"), english);
             fs::create_symlink(Path("real.txt"), chosen);
         }},
        {"a link to a FIFO",
         [&] {
             mkfifo(Path("fifo").c_str(), 0600);
             fs::create_symlink(Path("fifo"), chosen);
         }},
        {"over the size limit", [&] { WriteFile(chosen, large); }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        WriteFile(CustomLanguageFile(), oldCustom);
        // Leftovers from the previous case are removed first, since mkfifo and create_symlink fail
        // when the path already exists.
        fs::remove(chosen);
        fs::remove(Path("fifo"));
        c.make();
        const std::size_t alertsBefore = Host::Driver::Alerts().size();
        // Watches the FIFO at the link's target "fifo" when chosen is a link, otherwise at chosen
        // itself.
        test_support::TestFifo fifo(fs::is_symlink(chosen) ? Path("fifo") : chosen);
        // Starts true, so the false check fails if the import call never returned a value.
        bool imported = true;
        EXPECT_TRUE(test_support::ReturnsWithoutBlocking(
            fifo, [&] { imported = DlgSettings::ImportCustomLanguage(IO::Location(GS::UniString(chosen))); }));
        EXPECT_FALSE(imported);
        EXPECT_EQ(ReadFile(CustomLanguageFile()), oldCustom);
        // Nothing but the custom file stays in the folder, so no partial copy remains after a
        // refusal.
        EXPECT_EQ(CustomFolderEntries(), std::vector<std::string>{"custom.txt"});
        const std::vector<std::string> alerts = AlertTexts();
        EXPECT_EQ(std::vector<std::string>(alerts.begin() + static_cast<std::ptrdiff_t>(alertsBefore), alerts.end()),
                  std::vector<std::string>{"Not a language file"});
    }
}

} // namespace

} // namespace test_DlgSettingsCustomLanguage
