/*
 * Tests the Conversions helpers with GoogleTest: creating and validating GUIDs, validating IFC
 * global ids and XML tag names, converting between hyphenated hex GUIDs and 22-character IFC ids,
 * the single-digit lookups GetValue16 and GetValue64, and padded Base64 encoding. Most tests walk
 * a local table of inputs and expected results and stream the input into the failure message, so a
 * failing row names itself. The round-trip tests push freshly created GUIDs through GuidToIfcGuid
 * and IfcGuidToGuid, so they also depend on CreateGuid.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <stdexcept>
#include <string>

#include "Conversions.h"
#include "KV_HelperFunctions.h"
#include "StringConversions.h"

namespace test_Conversions {

using Korvalith_internal::Conversions;

namespace {

// One row of a validity table: an input text and whether the checker under test must accept it.
struct CheckCase
{
    std::wstring text;
    bool valid;
};

TEST(ConversionsTest, CreateGuidGivesDistinctLowerCaseVersion4Guids)
{
    std::set<std::wstring> seen;
    for (int i = 0; i < 50; ++i) {
        const std::wstring guid = Conversions::CreateGuid();
        ASSERT_EQ(guid.size(), 36u);
        EXPECT_TRUE(Conversions::IsValidGuid(guid)) << guid;
        EXPECT_EQ(guid, Korvalith_internal::ToLower(guid));
        // Index 14 is the first digit of the third group in the 8-4-4-4-12 layout, which holds the
        // version number.
        EXPECT_EQ(guid[14], L'4');
        seen.insert(guid);
    }
    // The set drops duplicates, so a size below 50 means two created GUIDs were equal.
    EXPECT_EQ(seen.size(), 50u);
}

TEST(ConversionsTest, IsValidGuidNeedsTheWholeText)
{
    // Mixed-case hex passes, but braces, surrounding spaces, a digit too few or too many, missing
    // hyphens or a 'g' fail, so the whole text must match and not just a part of it.
    const CheckCase cases[] = {
        {L"3f2504e0-4f89-11d3-9a0c-0305e82c3301", true},
        {L"3F2504E0-4F89-11D3-9A0C-0305E82C3301", true},
        {L"3F2504e0-4f89-11D3-9a0C-0305e82C3301", true},
        {L"{3f2504e0-4f89-11d3-9a0c-0305e82c3301}", false},
        {L" 3f2504e0-4f89-11d3-9a0c-0305e82c3301 ", false},
        {L"3f2504e0-4f89-11d3-9a0c-0305e82c330", false},
        {L"3f2504e0-4f89-11d3-9a0c-0305e82c33011", false},
        {L"3f2504e04f8911d39a0c0305e82c3301", false},
        {L"3g2504e0-4f89-11d3-9a0c-0305e82c3301", false},
        {L"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Conversions::IsValidGuid(c.text), c.valid) << c.text;
}

TEST(ConversionsTest, IsValidIfcGuidChecksLengthAndAlphabet)
{
    // Each row expects the same answer from the wide check and from the narrow check on its UTF-8
    // form.
    const CheckCase cases[] = {
        {L"0$9GJWJuaHqveC0mNeB3C1", true},
        {L"zzzzzzzzzzzzzzzzzzzzz_", true},  // first character above '3' is still accepted
        {L"0$9GJWJuaHqveC0mNeB3C", false},
        {L"0$9GJWJuaHqveC0mNeB3C1x", false},
        {L"0$9GJWJuaHqveC0mNeB3C-", false},
        {L"0$9GJWJuaHqveC0mNeB3C+", false},
        {L"0$9GJWJuaHqveC0mNeB3C\u00e9", false}, // a letter, but not of the alphabet
        {L"0$9GJWJuaHqveC0mNeB3C\u0661", false}, // a digit, but not of the alphabet
        {L"0$9GJWJuaHqveC0mNeB3\u00e9", false},  // 21 characters in 22 bytes of UTF-8
        {L"", false},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(Conversions::IsValidIfcGuid(c.text), c.valid) << c.text;
        // The narrow form (stored component ids, UTF-8 here) accepts the same set.
        EXPECT_EQ(Conversions::IsValidIfcGuid(VARZO::StringConversions::WstringToString(c.text).c_str()), c.valid)
            << c.text;
    }
    EXPECT_FALSE(Conversions::IsValidIfcGuid(static_cast<const char*>(nullptr)));
}

TEST(ConversionsTest, IsValidXmlTagNameRejectsBadCharactersAndXmlPrefix)
{
    // Accepted names start with a letter, '_' or ':' and go on with letters, digits, '.', '-', '_'
    // or ':'; a leading 'xml' in any case fails, while 'xm' and 'x-ml' pass, and non-ASCII letters
    // such as é fail.
    const CheckCase cases[] = {
        {L"", false},         {L"1a", false},    {L"a b", false},     {L"xml", false}, {L"XMLfoo", false},
        {L"xmlns", false},    {L"XML:a", false}, {L"a\u00E9", false}, {L"xm", true},   {L"_x", true},
        {L":a.b-c", true},    {L"x-ml", true},   {L"Markup", true},   {L"_", true},    {L"Z9", true},
        {L"a:b_c-1.2", true}, {L"-a", false},    {L".a", false},      {L"9", false},   {L"`a", false},
        {L"a@", false},       {L"a[", false},    {L"a{", false},      {L"a/", false},  {L"a\n", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Conversions::IsValidXmlTagName(c.text), c.valid) << c.text;
}

TEST(ConversionsTest, GuidAndIfcGlobalIdConvertBothWays)
{
    struct Pair
    {
        std::wstring guid;
        std::wstring ifc;
    };
    // 128 bits fill 22 base-64 digits (132 bits), so the first digit holds only 2 bits: all ones
    // give '3' followed by 21 '$', the digit of value 63, and all zeros give 22 '0'.
    const Pair pairs[] = {
        {L"3F2504E0-4F89-11D3-9A0C-0305E82C3301", L"0$9GJWJuaHqveC0mNeB3C1"},
        {L"00000000-0000-0000-0000-000000000000", L"0000000000000000000000"},
        {L"FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF", L"3$$$$$$$$$$$$$$$$$$$$$"},
    };
    for (const auto& p : pairs) {
        EXPECT_EQ(Conversions::GuidToIfcGuid(p.guid), p.ifc);
        EXPECT_EQ(Conversions::GuidToIfcGuid(Korvalith_internal::ToLower(p.guid)), p.ifc);
        EXPECT_EQ(Conversions::IfcGuidToGuid(p.ifc), p.guid);
    }
    // Hyphens are optional on the way in.
    EXPECT_EQ(Conversions::GuidToIfcGuid(L"3f2504e04f8911d39a0c0305e82c3301"), L"0$9GJWJuaHqveC0mNeB3C1");

    for (int i = 0; i < 200; ++i) {
        const std::wstring guid = Conversions::CreateGuid();
        const std::wstring ifc = Conversions::GuidToIfcGuid(guid);
        ASSERT_TRUE(Conversions::IsValidIfcGuid(ifc)) << guid;
        EXPECT_LE(ifc[0], L'3');
        EXPECT_EQ(Conversions::IfcGuidToGuid(ifc), Korvalith_internal::ToUpper(guid));
    }
}

TEST(ConversionsTest, IfcConversionEdgesOfLength)
{
    EXPECT_EQ(Conversions::GuidToIfcGuid(L""), L"");
    // Texts under 14 characters throw std::out_of_range, while 14 characters already give a
    // 24-character result, so IfcGuidToGuid does not require the full 22.
    EXPECT_THROW(Conversions::IfcGuidToGuid(L""), std::out_of_range);
    EXPECT_THROW(Conversions::IfcGuidToGuid(L"0123456789ABC"), std::out_of_range);
    const std::wstring shortGuid = Conversions::IfcGuidToGuid(L"0123456789ABCD");
    EXPECT_EQ(shortGuid.size(), 24u);
    EXPECT_EQ(std::count(shortGuid.begin(), shortGuid.end(), L'-'), 4);
    EXPECT_EQ(shortGuid[8], L'-');
    EXPECT_EQ(shortGuid[23], L'-');
}

TEST(ConversionsTest, DigitValues)
{
    // Characters outside the digit set, such as 'g' and '-', give 0 rather than an error, so a
    // caller cannot tell them from '0' by value.
    const std::pair<wchar_t, int> hex[] = {{L'0', 0}, {L'9', 9}, {L'a', 10}, {L'F', 15}, {L'g', 0}, {L'-', 0}};
    for (const auto& h : hex)
        EXPECT_EQ(Korvalith_internal::GetValue16(h.first), h.second) << h.first;
    const std::pair<wchar_t, int> ifc[] = {{L'0', 0}, {L'A', 10}, {L'Z', 35}, {L'a', 36},
                                           {L'z', 61}, {L'_', 62}, {L'$', 63}, {L'-', 0}};
    for (const auto& h : ifc)
        EXPECT_EQ(Korvalith_internal::GetValue64(h.first), h.second) << h.first;
}

TEST(ConversionsTest, Base64WithPadding)
{
    // 'M' is 01001101; padded to 12 bits it splits into 010011 and 010000, values 19 and 16,
    // giving 'T' and 'Q' plus two '='. The last row holds a zero byte, so its length is passed
    // explicitly.
    const std::pair<std::string, std::wstring> cases[] = {
        {"", L""},
        {"M", L"TQ=="},
        {"Ma", L"TWE="},
        {"Man", L"TWFu"},
        {"foobar", L"Zm9vYmFy"},
        {std::string("\xFF\xFE\x00\xFB", 4), L"//4A+w=="},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Conversions::ConvertToBase64(reinterpret_cast<const unsigned char*>(c.first.data()), c.first.size()),
                  c.second)
            << c.first;
}

} // namespace

} // namespace test_Conversions
