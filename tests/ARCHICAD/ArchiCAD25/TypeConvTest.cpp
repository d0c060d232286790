/*
 * Table-driven checks of TypeConv's text helpers: splitting on a separator, round trips between
 * wide strings and the host's UTF-16 strings, how broken surrogates are replaced, narrow
 * conversions, and DisplayText, which hides control and direction characters. The last test lists
 * files with CFile::GetFiles across a folder tree built under HOME. Each table row carries its
 * input and expected output, and SCOPED_TRACE or a streamed name marks the failing row.
 */
#include "CFile.h"
#include "TypeConv.h"

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include <cstdlib>
#include <fstream>

namespace test_TypeConv {

namespace {

TEST(TypeConv, SplitTable)
{
    // Leading and middle empty pieces are kept but a trailing one is dropped ("a;" gives one
    // part), and empty text gives none; a two-character separator is matched from the left, so
    // "a:::b" splits at the first "::" and leaves ":b".
    const struct
    {
        const char* text;
        const char* separator;
        std::vector<std::string> parts;
    } cases[] = {
        {"a;b;c", ";", {"a", "b", "c"}},
        {"a;;b", ";", {"a", "", "b"}},
        {";a", ";", {"", "a"}},
        {"a;", ";", {"a"}},
        {"", ";", {}},
        {"abc", ";", {"abc"}},
        {"a::xyz", "::", {"a", "xyz"}},
        {"a:::b", "::", {"a", ":b"}},
    };
    for (const auto& c : cases) {
        GS::Array<GS::UniString> parts;
        // The stale entry is absent from every expected list, so Split must clear the output
        // before filling it.
        parts.Push("stale");
        const int count = TypeConv::Split(c.text, c.separator, parts);
        std::vector<std::string> got;
        for (const GS::UniString& part : parts)
            got.push_back(part.ToUtf8());
        EXPECT_EQ(count, static_cast<int>(c.parts.size())) << c.text;
        EXPECT_EQ(got, c.parts) << c.text;
    }
}

TEST(TypeConv, WideTextsAndHostTextsKeepEveryCharacter)
{
    // The wide texts hold whole code points above U+FFFF, so wchar_t must be wider than 16 bits
    // for these initialisers to compile. Each such point becomes a surrogate pair: 0x1D400 minus
    // 0x10000 is 0xD400, giving 0xD800 + 0x35 = 0xD835 and 0xDC00 + 0 = 0xDC00.
    const struct
    {
        const char* name;
        std::wstring wide;
        std::u16string units;
    } cases[] = {
        {"plane 1 and 2",
         {L'a', 0x1D400, L'b', 0x1F4A9, 0x10000, 0x20000, 0x10FFFF},
         {u'a', 0xD835, 0xDC00, u'b', 0xD83D, 0xDCA9, 0xD800, 0xDC00, 0xD840, 0xDC00, 0xDBFF, 0xDFFF}},
        {"latin and CJK", L"Gr\u00fc\u00dfe \u65e5\u672c \uFFFD", u"Gr\u00fc\u00dfe \u65e5\u672c \uFFFD"},
        {"empty", L"", u""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TypeConv::Wstring2UniString(c.wide).ToU16(), c.units);
        EXPECT_EQ(TypeConv::UniString2Wstring(GS::UniString(c.units)), c.wide);
    }
}

TEST(TypeConv, BrokenCharactersBecomeTheReplacementCharacter)
{
    const wchar_t high = 0xD83D;
    const wchar_t low = 0xDE00;
    // Towards the host a pair already split into two wide characters passes through; a lone or
    // reversed half, or a value above 0x10FFFF, becomes U+FFFD; a zero is dropped; 0xD7FF, 0xE000
    // and 0xFFFF, just outside the surrogate range, stay.
    const struct
    {
        const char* name;
        std::wstring wide;
        std::u16string units;
    } toHost[] = {
        {"a pair given as two wide characters stays the pair", {L'x', high, low}, {u'x', 0xD83D, 0xDE00}},
        {"lone high", {high, L'x'}, {0xFFFD, u'x'}},
        {"lone low", {L'x', low}, {u'x', 0xFFFD}},
        {"reversed pair", {low, high}, {0xFFFD, 0xFFFD}},
        {"above U+10FFFF", {static_cast<wchar_t>(0x110000), L'x'}, {0xFFFD, u'x'}},
        {"zero left out", {L'a', L'\0', L'b'}, {u'a', u'b'}},
        {"the units beside the surrogates stay", {L'a', 0xD7FF, 0xE000, 0xFFFF}, {u'a', 0xD7FF, 0xE000, 0xFFFF}},
    };
    for (const auto& c : toHost)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TypeConv::Wstring2UniString(c.wide).ToU16(), c.units);
    }
    // Towards wide text a high half with no low after it becomes U+FFFD, so in the last row the
    // first high is replaced and the second pairs: (0x3D << 10) + 0x200 + 0x10000 = 0x1F600.
    const struct
    {
        const char* name;
        std::u16string units;
        std::wstring wide;
    } toWide[] = {
        {"lone high at the end", {u'x', 0xD83D}, {L'x', 0xFFFD}},
        {"lone high before a letter", {0xD83D, u'x'}, {0xFFFD, L'x'}},
        {"lone low", {0xDE00, u'x'}, {0xFFFD, L'x'}},
        {"two highs, then a low", {0xD83D, 0xD83D, 0xDE00}, {0xFFFD, 0x1F600}},
    };
    for (const auto& c : toWide)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TypeConv::UniString2Wstring(GS::UniString(c.units)), c.wide);
    }
}

TEST(TypeConv, NarrowConversions)
{
    const GS::UniString bmp(u"Gr\u00fc\u00dfe \u65e5\u672c");
    EXPECT_EQ(TypeConv::String2Ansi(bmp), "Gr\xC3\xBC\xC3\x9F" "e \xE6\x97\xA5\xE6\x9C\xAC");
    EXPECT_EQ(TypeConv::String2Ansi(GS::UniString(u"\U0001F4A9")), "\xF0\x9F\x92\xA9");
    // An embedded zero ends the text, so only "ab" survives.
    EXPECT_EQ(TypeConv::Ansi2String(std::string("ab\0cd", 5)), GS::UniString("ab"));
    // Each wide character keeps only its low byte here: 0x0141 becomes 0x41.
    EXPECT_EQ(TypeConv::Wstring2AnsiString(L"A\u0141"), "A\x41");
    // Each narrow byte is widened as it stands, so 0xE9 stays 0xE9.
    EXPECT_EQ(TypeConv::AnsiString2Wstring("a\xE9"), (std::wstring{L'a', 0xE9}));
    EXPECT_EQ(TypeConv::Integer2AnsiString(-5), "-5");
    EXPECT_EQ(TypeConv::AnsiVector2UniStringArray({"x", "y"}), (GS::Array<GS::UniString>{"x", "y"}));
}

TEST(TypeConv, DisplayTextShowsControlsAndDropsDirectionChanges)
{
    // The single-line form turns every control except tab into U+FFFD, CR and LF included (so CRLF
    // gives two), as well as DEL and 0x80 to 0x9F, while 0xA0 stays. The multi-line form keeps CR
    // and LF, turns U+0085, U+2028 and U+2029 into LF and still replaces the vertical tab.
    // Embeddings, overrides and isolates vanish without a replacement, so a text of one U+202E
    // becomes empty, while the direction marks stay.
    const struct
    {
        const char* name;
        std::u16string text;
        std::u16string singleLine;
        std::u16string multiLine;
    } cases[] = {
        {"plain", u"Wall clash \u00e9\u65e5 \U0001F4A9", u"Wall clash \u00e9\u65e5 \U0001F4A9",
         u"Wall clash \u00e9\u65e5 \U0001F4A9"},
        {"tab kept", u"a\tb", u"a\tb", u"a\tb"},
        {"bell and escape", u"a\u0007b\u001B[31m", u"a\uFFFDb\uFFFD[31m", u"a\uFFFDb\uFFFD[31m"},
        {"zero, DEL and C1", std::u16string{u'a', 0, 0x7F, 0x80, 0x9B, 0x9F, 0xA0},
         u"a\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\u00A0", u"a\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\u00A0"},
        {"line breaks", u"a\r\nb\nc\rd", u"a\uFFFD\uFFFDb\uFFFDc\uFFFDd", u"a\r\nb\nc\rd"},
        {"other line breaks", u"a\u0085b\u2028c\u2029d\u000Be", u"a\uFFFDb\uFFFDc\uFFFDd\uFFFDe", u"a\nb\nc\nd\uFFFDe"},
        {"right-to-left override", u"invoice\u202Efdp.exe", u"invoicefdp.exe", u"invoicefdp.exe"},
        {"embeddings, overrides, isolates", u"\u202Aa\u202Bb\u202Cc\u202Dd\u2066e\u2067f\u2068g\u2069", u"abcdefg",
         u"abcdefg"},
        {"marks kept", u"a\u200Eb\u200Fc\u061C", u"a\u200Eb\u200Fc\u061C", u"a\u200Eb\u200Fc\u061C"},
        {"lone surrogates", std::u16string{0xDE00, u'a', 0xD83D}, u"\uFFFDa\uFFFD", u"\uFFFDa\uFFFD"},
        {"only a direction change", u"\u202E", u"", u""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const GS::UniString text(c.text);
        EXPECT_EQ(TypeConv::DisplayText(text).ToU16(), c.singleLine);
        EXPECT_EQ(TypeConv::DisplayText(text, true).ToU16(), c.multiLine);
        GS::UniString inPlace = text;
        // Changing the text in place must give the single-line form.
        TypeConv::MakeDisplayText(inPlace);
        EXPECT_EQ(inPlace.ToU16(), c.singleLine);
    }
}

TEST(CFile, ListsFileNamesOfTheWholeTree)
{
    const std::string folder = std::string(std::getenv("HOME")) + "/listing";
    boost::filesystem::create_directories(folder + "/sub");
    for (const char* file : {"/en.txt", "/sub/inner.txt"})
        std::ofstream(folder + file) << "x";
    GS::Array<GS::UniString> names{"stale"};
    // Files in the subfolder appear as bare names, the stale entry is gone and the result is 0.
    EXPECT_EQ(GsLib::GsIO::CFile::GetFiles(names, GS::UniString(folder)), 0);
    EXPECT_EQ(names, (GS::Array<GS::UniString>{"en.txt", "inner.txt"}));
    // A missing folder also yields 0 and leaves the list from the previous call untouched.
    EXPECT_EQ(GsLib::GsIO::CFile::GetFiles(names, GS::UniString(folder + "/missing")), 0);
    EXPECT_EQ(names.GetSize(), 2u);
}

} // namespace

} // namespace test_TypeConv
