/*
 * Tests the GS string and container types. UniString stores UTF-16 code units built from UTF-8 and
 * converts back, while Utf8ToUtf16 and Utf16ToUtf8 put U+FFFD in place of each malformed piece and
 * report it. UniString's search, trim, case and replace operations are checked on one sample line.
 * Short tests then cover HashTable order and overwrite rules, Guid parsing, printing and
 * generation, and Array editing. The UTF-8 round trip is a parameterized suite over a table of
 * Utf8Case rows, named by row index.
 */
#include "Array.h"
#include "Guid.h"
#include "HashTable.h"
#include "UniString.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace test_UniString {

namespace {

// One row: the UTF-8 bytes given to UniString and the UTF-16 units it must hold.
struct Utf8Case
{
    const char* utf8;
    std::u16string units;
};

// Case names come from the row number: the default printer dumps the object's
// bytes, pointers included, which differ between discovery and run.
void PrintTo(const Utf8Case& c, std::ostream* os)
{
    // Prints each byte in hex with a trailing blank, so "é" gives "c3 a9 " and the empty row
    // prints nothing. The cast through unsigned char keeps bytes above 0x7f from sign-extending to
    // "ffffffc3".
    for (const char* p = c.utf8; *p != '\0'; ++p)
        *os << std::hex << (static_cast<unsigned>(static_cast<unsigned char>(*p))) << ' ';
}

class UniStringUtf8 : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(UniStringUtf8, HoldsUtf16UnitsAndGivesUtf8Back)
{
    const GS::UniString text(GetParam().utf8);
    EXPECT_EQ(text.ToU16(), GetParam().units);
    // With CC_Default the bytes come back identical to the input.
    EXPECT_STREQ(text.ToCStr(GS::CC_Default).Get(), GetParam().utf8);
}

INSTANTIATE_TEST_SUITE_P(Table, UniStringUtf8,
                         ::testing::Values(Utf8Case{"", u""}, Utf8Case{"abc", u"abc"},
                                           Utf8Case{"\xC3\xA9t\xC3\xA9", u"\u00e9t\u00e9"},
                                           Utf8Case{"\xE6\x97\xA5", u"\u65e5"},
                                           // Outside the 16-bit range: a surrogate pair.
                                           Utf8Case{"\xF0\x9F\x98\x80", std::u16string{0xD83D, 0xDE00}}),
                         [](const ::testing::TestParamInfo<Utf8Case>& row) { return "Row" + std::to_string(row.index); });

TEST(UniString, MalformedUtf8IsReportedAndReplaced)
{
    const struct
    {
        std::string bytes;
        std::u16string units;
    } cases[] = {
        {"a\xFF" "b", u"a\uFFFDb"},
        {"\xC3", u"\uFFFD"},              // cut short
        {"\xC0\xAF", u"\uFFFD\uFFFD"},    // overlong
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"}, // a surrogate written as UTF-8
    };
    for (const auto& c : cases) {
        // Starts true, so the check sees the function clear it.
        bool valid = true;
        EXPECT_EQ(GS::Utf8ToUtf16(c.bytes, &valid), c.units) << c.bytes;
        EXPECT_FALSE(valid) << c.bytes;
    }
    // A high surrogate with no low one after it becomes the UTF-8 form of U+FFFD; the following
    // 'x' is kept.
    EXPECT_EQ(GS::Utf16ToUtf8(std::u16string{0xD800, u'x'}), "\xEF\xBF\xBDx");
}

TEST(UniString, SearchTrimCaseAndReplace)
{
    GS::UniString text(" \tKey=Value=More\r\n");
    // Removes the blank and tab at the front and the CR and LF at the end.
    text.Trim();
    EXPECT_EQ(text, GS::UniString("Key=Value=More"));
    EXPECT_EQ(text.FindFirst(u'='), 3u);
    // Searching from index 4 skips the '=' at 3 in "Key=Value=More" and finds the next one at 9.
    EXPECT_EQ(text.FindFirst("=", 4), 9u);
    EXPECT_EQ(text.FindFirst("missing"), GS::UniString::MaxUIndex);
    // The arguments are start and length: from 4, five units give "Value".
    EXPECT_EQ(text.GetSubstring(4, 5), GS::UniString("Value"));
    EXPECT_TRUE(text.BeginsWith("Key"));
    EXPECT_FALSE(GS::UniString("Ke").BeginsWith("Key"));
    EXPECT_TRUE(text.EndsWith("More"));
    // Lowering reaches beyond ASCII: É becomes é.
    EXPECT_EQ(GS::UniString("ABC\u00c9").ToLowerCase(), GS::UniString("abc\u00e9"));
    // The second argument true makes the comparison ignore case.
    EXPECT_TRUE(GS::UniString("Readme.TXT").IsEqual("readme.txt", true));
    EXPECT_FALSE(GS::UniString("Readme.TXT").IsEqual("readme.txt", false));
    GS::UniString replaced("a{0}b{0}");
    // Returns the number of replacements made, here both "{0}".
    EXPECT_EQ(replaced.ReplaceAll("{0}", "xy"), 2u);
    EXPECT_EQ(replaced, GS::UniString("axybxy"));
}

TEST(HashTable, KeepsInsertionOrderAndFirstAdd)
{
    GS::HashTable<GS::UniString, int> table;
    EXPECT_TRUE(table.Add("zeta", 1));
    EXPECT_TRUE(table.Add("alpha", 2));
    // Add refuses an existing key and keeps its old value 1; Put overwrites alpha without moving
    // it, so iteration follows first insertion.
    EXPECT_FALSE(table.Add("zeta", 3));
    table.Put("alpha", 4);
    table.Put("mid", 5);
    std::string order;
    for (const auto& pair : table)
        order += pair.first.ToUtf8() + "=" + std::to_string(pair.second) + ";";
    EXPECT_EQ(order, "zeta=1;alpha=4;mid=5;");
    int value = 0;
    EXPECT_FALSE(table.Get("none", &value));
    EXPECT_TRUE(table.Delete("zeta"));
    // Deleting zeta leaves alpha and mid.
    EXPECT_EQ(table.GetSize(), 2u);
}

TEST(Guid, ParsesPrintsAndGenerates)
{
    const GS::Guid parsed(GS::UniString("{0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9}"));
    // Braces and lower case are accepted on input; output is upper case without braces.
    EXPECT_EQ(parsed.ToUniString(), GS::UniString("0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9"));
    // Text that does not parse gives the null Guid.
    EXPECT_TRUE(GS::Guid(GS::UniString("not a guid")).IsNull());
    const GS::Guid first = GS::Guid::Generate();
    EXPECT_FALSE(first.IsNull());
    EXPECT_NE(first, GS::Guid::Generate());
}

TEST(Array, PushInsertDeleteContains)
{
    GS::Array<int> numbers{1, 3};
    // Insert(index, value) turns {1,3} into {1,2,3}; Push then gives {1,2,3,4}, and Delete(0)
    // leaves {2,3,4}.
    numbers.Insert(1, 2);
    numbers.Push(4);
    numbers.Delete(0);
    EXPECT_EQ(numbers, (GS::Array<int>{2, 3, 4}));
    EXPECT_TRUE(numbers.Contains(3));
    EXPECT_FALSE(numbers.Contains(1));
}

} // namespace

} // namespace test_UniString
