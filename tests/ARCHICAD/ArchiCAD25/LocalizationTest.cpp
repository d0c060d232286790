/*
 * Exercises the localization layer: the line format that LoadTextsWorker reads into a TextTable,
 * how LoadTexts lays a chosen language over a fallback in the process-wide table, placeholder
 * filling and UTF-8 handling in the GetText functions, which files may load at all, and the
 * logging of missing keys by the add-on's own lookups. The Localization fixture gives each test a
 * folder under HOME named after the test. The process-wide table and language are never cleared,
 * so tests assert only on keys with their own prefix and set a known language first. MissingKeys
 * collects the keys the log reports as missing.
 */
#include "CFile.h"
#include "KV_Log.h"
#include "Localization.h"
#include "Main.h"
#include "StringConversions.h"

#include "support/AddOnBundle.h"
#include "support/TestFifo.h"

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace test_Localization {

namespace {

namespace L = VARZO::Localization;

// Each test writes its own language files; keys carry the test's prefix,
// since the process-wide table is never emptied.
class Localization : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // HOME must be set. The test name keeps each test's files apart, and create_directories
        // also succeeds when a folder left by an earlier run is still there.
        folder = std::string(std::getenv("HOME")) + "/lang-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name();
        boost::filesystem::create_directories(folder);
    }
    void Write(const std::string& code, const std::string& content)
    {
        // Binary mode keeps the "\r" and "\f" of the cases byte for byte, with no newline
        // translation.
        std::ofstream(folder + "/" + code + ".txt", std::ios::binary) << content;
    }
    // Each byte is widened to one wchar_t, which gives the right path only while the HOME path is
    // ASCII.
    std::wstring Folder() const { return std::wstring(folder.begin(), folder.end()); }

    std::string folder;
};

TEST_F(Localization, LineFormatTable)
{
    // Rules the rows pin: leading blanks of a key are dropped but a blank before the comma stays
    // in the key; the text is trimmed of spaces, tabs and "\r" on both ends but keeps a trailing
    // "\f"; "\\n" becomes a line feed; only the first comma splits; placeholders are stored
    // unchanged.
    const struct
    {
        std::string line;
        std::string key;
        std::string text;
    } cases[] = {
        {"F_GUI_OK , Ok", "F_GUI_OK ", "Ok"},
        {"  F_TRIM,\t spaced text \r", "F_TRIM", "spaced text"},
        {"F_LINES,one\\ntwo", "F_LINES", "one\ntwo"},
        {"F_COMMA,a,b", "F_COMMA", "a,b"},
        {"F_PLACE,{1} and {0}", "F_PLACE", "{1} and {0}"},
        {"\xEF\xBB\xBF" "F_BOM,marked", "\xEF\xBB\xBF" "F_BOM", "marked"},
        {"F_FEED,x\f", "F_FEED", "x\f"},
    };
    std::string content;
    for (const auto& c : cases)
        content += c.line + "\n";
    // The last line has no line feed and must still be read.
    content += "F_LAST,no line feed";
    Write("xx", content);
    L::TextTable table;
    EXPECT_TRUE(L::LoadTextsWorker(Folder() + L"/xx.txt", table));
    for (const auto& c : cases) {
        ASSERT_EQ(table.count(c.key), 1u) << c.line;
        EXPECT_EQ(table[c.key], c.text) << c.line;
    }
    EXPECT_EQ(table["F_LAST"], "no line feed");
    // The three leading bytes stay part of the key, so the bare key is absent.
    EXPECT_EQ(table.count("F_BOM"), 0u);
}

TEST_F(Localization, CommentsAndFaults)
{
    Write("xx", "// C_LINE,skipped\n"
                "/* a note\n"
                "C_KEY1,inside the block\n"
                "not the end */\n"
                "C_KEY0,still inside\n"
                "*/ end\n"
                "C_KEY2,after the block\n"
                "/* one line */ C_SAME,skipped\n"
                "C_KEY3,after the one-line comment\n"
                "x\n"
                "C_DUP,first\n"
                "C_DUP,second\n");
    L::TextTable table;
    EXPECT_TRUE(L::LoadTextsWorker(Folder() + L"/xx.txt", table));
    EXPECT_EQ(table.size(), 3u);
    EXPECT_EQ(table["C_KEY2"], "after the block");
    EXPECT_EQ(table["C_KEY3"], "after the one-line comment");
    // A repeated key takes the later text.
    EXPECT_EQ(table["C_DUP"], "second");

    Write("yy", "C_GOOD,kept\nword without comma\nC_AFTER,kept too\n");
    L::TextTable faulty;
    // A line of words without a comma fails the load, but reading goes on, so both good lines are
    // kept.
    EXPECT_FALSE(L::LoadTextsWorker(Folder() + L"/yy.txt", faulty));
    EXPECT_EQ(faulty.size(), 2u);
    EXPECT_FALSE(L::LoadTextsWorker(Folder() + L"/missing.txt", faulty));
}

TEST_F(Localization, ChosenLanguageCompletedFromTheFallback)
{
    Write("en", "M_OK,Ok\nM_BOTH,English\n");
    Write("de", "M_BOTH,Deutsch\n");
    // Keys only in the fallback come from it, a key in both takes the chosen text, and an absent
    // key gives an empty text.
    EXPECT_TRUE(L::LoadTexts(L"de", Folder(), L"en", Folder()));
    EXPECT_EQ(L::GetLanguage(), L"de");
    EXPECT_EQ(L::GetPath(), Folder());
    EXPECT_EQ(L::GetTextW("M_OK"), L"Ok");
    EXPECT_EQ(L::GetTextW("M_BOTH"), L"Deutsch");
    EXPECT_EQ(L::GetTextW("M_MISSING"), L"");
}

TEST_F(Localization, ResultIsTheFallbacksWhenTheLanguagesDiffer)
{
    Write("en", "R_ONLY,English text\n");
    // The language is process-wide: start from a known one.
    ASSERT_TRUE(L::LoadTexts(L"en", Folder(), L"en", Folder()));
    EXPECT_TRUE(L::LoadTexts(L"fr", Folder(), L"en", Folder()));
    EXPECT_EQ(L::GetLanguage(), L"en"); // no French file: the language stays
    EXPECT_EQ(L::GetTextW("R_ONLY"), L"English text");

    // The fallback file now has a faulty line, and the chosen file is fine.
    Write("en", "R_BROKEN,English\nword\n");
    Write("nl", "R_DUTCH,Nederlands\n");
    EXPECT_FALSE(L::LoadTexts(L"nl", Folder(), L"en", Folder()));
    EXPECT_EQ(L::GetLanguage(), L"nl");
    // When the fallback fails, even its well-formed line is not found, and the failure is what
    // LoadTexts returns.
    EXPECT_EQ(L::GetTextW("R_BROKEN"), L"");
    EXPECT_FALSE(L::LoadTexts(L"en", Folder(), L"en", Folder()));
}

TEST_F(Localization, PlaceholdersAndInvalidUtf8)
{
    Write("en", "P_SWAP,{1} and {0}\nP_TWICE,{0}+{0}\nP_BAD,\xFF\xFE\nP_UTF,\xC3\xA9t\xC3\xA9 {0}\n");
    ASSERT_TRUE(L::LoadTexts(L"en", Folder(), L"en", Folder()));
    EXPECT_EQ(L::GetTextW("P_SWAP", 2, L"a", L"b"), L"b and a");
    // Only the first occurrence of a placeholder is filled.
    EXPECT_EQ(L::GetTextW("P_TWICE", 1, L"x"), L"x+{0}");
    // An argument is inserted unchanged: its own {1} is the one the second argument fills.
    EXPECT_EQ(L::GetTextW("P_SWAP", 2, L"{1}", L"z"), L"z and {1}");
    // GetTextA takes and returns UTF-8 bytes, so the accented text passes through unchanged.
    EXPECT_EQ(L::GetTextA("P_UTF", 1, "x"), "\xC3\xA9t\xC3\xA9 x");
    EXPECT_EQ(L::GetTextW("P_UTF", 0), L"\u00e9t\u00e9 {0}");
    // Text that is not valid UTF-8 has no wide form and comes back empty, while GetTextUTF8
    // returns the stored bytes.
    EXPECT_EQ(L::GetTextW("P_BAD"), L"");
    EXPECT_EQ(L::GetTextUTF8("P_BAD"), "\xFF\xFE");
}

TEST(LocalizationNames, LongLanguageNames)
{
    const struct
    {
        const wchar_t* code;
        const wchar_t* name;
    } cases[] = {{L"es", L"Espa\u00f1ol"}, {L"fr", L"Fran\u00e7ais"}, {L"de", L"Deutsch"},
                 {L"ja", L"\u65e5\u672c\u8a9e"}, {L"nl", L"Nederlands"}, {L"pt", L"Portugu\u00eas"},
                 {L"PT", L"English"}, {L"en", L"English"}, {L"xx", L"English"}};
    // The codes match case-sensitively: the upper-case "PT" and the unknown code both fall back to
    // English.
    for (const auto& c : cases)
        EXPECT_EQ(L::ToLongLanguageName(c.code), c.name) << c.code;
    // A slash is added only when the folder does not end in one.
    EXPECT_EQ(L::CombineFolderAndFileName(L"/a/", L"b.txt"), L"/a/b.txt");
    EXPECT_EQ(L::CombineFolderAndFileName(L"/a", L"b.txt"), L"/a/b.txt");
}

} // namespace

namespace {

TEST_F(Localization, AFolderInPlaceOfTheFileDoesNotLoad)
{
    boost::filesystem::create_directories(folder + "/en.txt");
    L::TextTable table;
    EXPECT_FALSE(L::LoadTextsWorker(Folder() + L"/en.txt", table));
}

// A FIFO is never waited on; a file over the size limit is not read; an
// installed file behind a link is.
TEST_F(Localization, OnlySmallRegularFilesLoad)
{
    const std::size_t cap = GsLib::GsIO::CFile::MaxSmallFileBytes;
    // The first line is 12 bytes, then cap - 13 slashes and a line feed, so the file is exactly
    // cap bytes; "over" is cap + 1. The slash line starts with "//" and is skipped as a comment.
    const std::string atCap = "SMALL_KEY,x\n" + std::string(cap - 13, '/') + "\n";
    Write("cap", atCap);
    Write("over", atCap + "/");
    boost::filesystem::create_symlink(folder + "/cap.txt", folder + "/linked.txt");
    test_support::TestFifo fifo(folder + "/fifo.txt");
    ASSERT_TRUE(fifo.Made());
    const struct
    {
        const wchar_t* name;
        bool loads;
    } cases[] = {{L"/cap.txt", true}, {L"/linked.txt", true}, {L"/over.txt", false}, {L"/fifo.txt", false}};
    for (const auto& c : cases)
    {
        L::TextTable table;
        // loaded starts as the opposite of the expected result, so a lambda that never ran cannot
        // pass.
        bool loaded = !c.loads;
        EXPECT_TRUE(
            test_support::ReturnsWithoutBlocking(fifo, [&] { loaded = L::LoadTextsWorker(Folder() + c.name, table); }));
        EXPECT_EQ(loaded, c.loads) << std::string(c.name, c.name + wcslen(c.name));
        EXPECT_EQ(table.count("SMALL_KEY"), c.loads ? 1u : 0u);
    }
}

} // namespace

namespace {

// The add-on's lookups with the log's records of missing keys collected.
class MissingKeys : public test_support::AddOnBundle
{
protected:
    void SetUp() override
    {
        // A failed bundle setup ends SetUp here instead of hooking the log.
        ASSERT_NO_FATAL_FAILURE(AddOnBundle::SetUp());
        KV_Log::SetLogCallback([this](std::wstring record) {
            const std::string text = VARZO::StringConversions::WstringToString(record);
            const std::string mark = "No language text for the key ";
            // The text after the mark is the key, so missing gets one entry per record in logging
            // order.
            const std::size_t at = text.find(mark);
            if (at != std::string::npos)
                missing.push_back(text.substr(at + mark.size()));
        });
    }
    void TearDown() override
    {
        // The hook is removed first, so no log record from the bundle's teardown reaches a lambda
        // that captures this fixture.
        KV_Log::SetLogCallback(nullptr);
        AddOnBundle::TearDown();
    }
    // Every form of lookup, twice, for absent keys and for present ones.
    static void LookUpAll()
    {
        // The second round shows that repeats are not logged again. K_EMPTY is present with an
        // empty text, and K_ONE checks that a present key still fills its placeholder.
        for (int round = 0; round < 2; ++round)
        {
            EXPECT_TRUE(Main::GetText("K_ABSENT").IsEmpty());
            EXPECT_TRUE(Main::GetTextw("K_ABSENT").empty());
            EXPECT_TRUE(Main::GetText1("K_ABSENT_ONE", "a").IsEmpty());
            EXPECT_TRUE(Main::GetText2("K_ABSENT_TWO", "a", "b").IsEmpty());
            EXPECT_TRUE(Main::GetText("K_EMPTY").IsEmpty());
            EXPECT_EQ(Main::GetText1("K_ONE", "a").ToUtf8(), "one a");
        }
    }

    std::vector<std::string> missing;
};

TEST_F(MissingKeys, EachIsLoggedOnceAfterEveryLoad)
{
    // Loading asks for the four button texts itself.
    Language("en", "GUI_OK,Ok\nGUI_YES,Yes\nGUI_NO,No\nGUI_CANCEL,Cancel\nK_EMPTY,\nK_ONE,one {0}\n");
    // Before the texts are loaded every text is empty and nothing is missing.
    EXPECT_TRUE(Main::GetText("K_ABSENT").IsEmpty());
    EXPECT_TRUE(missing.empty());

    Main::LoadTexts();
    ASSERT_TRUE(Main::bTextsLoaded);
    LookUpAll();
    const std::vector<std::string> once = {"K_ABSENT", "K_ABSENT_ONE", "K_ABSENT_TWO"};
    // Each absent key is logged once, in first-lookup order, even though both GetText and GetTextw
    // ask for K_ABSENT. K_EMPTY is not reported.
    EXPECT_EQ(missing, once);

    // Clearing the flag makes LoadTexts load again, and after that reload the same keys are logged
    // once more.
    Main::bTextsLoaded = false;
    Main::LoadTexts();
    ASSERT_TRUE(Main::bTextsLoaded);
    LookUpAll();
    EXPECT_EQ(missing, (std::vector<std::string>{"K_ABSENT", "K_ABSENT_ONE", "K_ABSENT_TWO", "K_ABSENT", "K_ABSENT_ONE",
                                                 "K_ABSENT_TWO"}));
}

} // namespace

} // namespace test_Localization
