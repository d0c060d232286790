/*
 * Checks VARZO::StringConversions on UTF-8 to wide text and back, code page 437 entry names,
 * number formatting and use from several threads at once. Decoding has three forms, tested side by
 * side over one table. The strict form returns empty text for ill-formed input. A second form
 * fills an output string and reports success. The replacing form puts one U+FFFD for each maximal
 * ill-formed subpart and returns how many it put. Encoding refuses the whole text when any
 * character in it cannot be written as UTF-8.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "StringConversions.h"

namespace test_StringConversions {

using VARZO::StringConversions;

namespace {

// One input checked against every decoding form; the strict forms' expected text is derived from
// the two fields after the bytes.
struct DecodeCase
{
    const char* name;
    std::string bytes;
    std::wstring replaced;    // the replacing form's text
    std::size_t replacements; // 0: well-formed, the strict forms give the same text; else they reject it whole
};

TEST(StringConversionsTest, DecodesWellFormedUtf8AndRejectsOrReplacesMalformed)
{
    const wchar_t* const R = L"\uFFFD";
    // The boundaries row holds the lowest and highest code point of each UTF-8 length. For the
    // overlong, surrogate and out-of-range rows each byte is its own subpart, so n bytes give n
    // replacements. A cut sequence gives one, so F1 80 80, then E1 80, then C2 give three.
    const DecodeCase cases[] = {
        {"empty", "", L"", 0},
        {"mixed widths", "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", L"a\u00E9\u20AC\U0001F600", 0},
        {"byte order mark kept", "\xEF\xBB\xBFx", L"\uFEFFx", 0},
        {"ASCII runs between wider characters",
         "ab\xC3\xA9"
         "cd\xE2\x82\xAC"
         "ef",
         L"ab\u00E9cd\u20ACef", 0},
        {"boundaries", "\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF\xF0\x90\x80\x80\xF4\x8F\xBF\xBF",
         L"\x7F\x80\x7FF\x800\xFFFF\U00010000\U0010FFFF", 0},
        // Ill-formed: one U+FFFD per maximal subpart, the rest kept.
        {"cut three-byte sequence", "ab\xE2\x82", std::wstring(L"ab") + R, 1},
        {"cut sequence before ASCII",
         "\xE2\x82"
         "A\xC3\xA9",
         std::wstring(R) + L"A\u00E9", 1},
        {"cut four-byte sequence at the end", "x\xF0\x9F", std::wstring(L"x") + R, 1},
        {"byte FF",
         "ab\xFF"
         "cd",
         std::wstring(L"ab") + R + L"cd", 1},
        {"Latin-1 byte", "caf\xE9!", std::wstring(L"caf") + R + L"!", 1},
        {"overlong two-byte", "\xC0\xAF", std::wstring(R) + R, 2},
        {"overlong three-byte", "\xE0\x80\xAF", std::wstring(R) + R + R, 3},
        {"overlong four-byte", "\xF0\x80\x80\xAF", std::wstring(R) + R + R + R, 4},
        {"stray continuation", "a\x80", std::wstring(L"a") + R, 1},
        {"missing continuation", "\xC3(", std::wstring(R) + L"(", 1},
        {"encoded surrogate", "\xED\xA0\x80", std::wstring(R) + R + R, 3},
        {"above U+10FFFF", "\xF4\x90\x80\x80", std::wstring(R) + R + R + R, 4},
        {"lead byte F5", "\xF5\x80\x80\x80", std::wstring(R) + R + R + R, 4},
        {"cut sequences back to back", "\xF1\x80\x80\xE1\x80\xC2", std::wstring(R) + R + R, 3},
        {"well-formed after a cut one", "\xF0\x9F\xF0\x9F\x98\x80", std::wstring(R) + L"\U0001F600", 1},
    };
    for (const auto& c : cases)
    {
        // Strict forms give the replacing form's text only when no replacement is expected;
        // otherwise they must give empty text.
        const std::wstring strict = c.replacements == 0 ? c.replaced : std::wstring();
        EXPECT_EQ(StringConversions::StringToWstring(c.bytes), strict) << c.name;
        // Into a text that held something: replaced whole, or emptied when rejected.
        std::wstring into = L"left over";
        // The returned bool tells whether the input was well-formed: true for the empty row, false
        // for the Latin-1 byte.
        EXPECT_EQ(StringConversions::StringToWstring(c.bytes.data(), c.bytes.size(), into), c.replacements == 0)
            << c.name;
        EXPECT_EQ(into, strict) << c.name;
        std::wstring replaced = L"left over";
        // The count of U+FFFD put in is returned: 3 for the encoded surrogate, 1 for the cut
        // three-byte sequence.
        EXPECT_EQ(StringConversions::StringToWstringReplacing(c.bytes.data(), c.bytes.size(), replaced), c.replacements)
            << c.name;
        EXPECT_EQ(replaced, c.replaced) << c.name;
        // What the replacing form gives is well-formed: written and read again unchanged.
        EXPECT_EQ(StringConversions::StringToWstring(StringConversions::WstringToString(replaced)), c.replaced)
            << c.name;
    }
}

// As zip tools read entry names that are not UTF-8: ASCII as it is, the
// upper half and the control characters as code page 437's glyphs.
TEST(StringConversionsTest, ReadsCodePage437AsZipToolsDo)
{
    // ASCII bytes, space and underscore included, pass through unchanged; only the upper-half byte
    // is mapped.
    EXPECT_EQ(L"Notiz_Gr\u00FCn A", StringConversions::Cp437ToWstring("Notiz_Gr\x81n A"));
    // Control bytes and upper-half bytes become glyphs, not control codes or Latin-1 characters.
    EXPECT_EQ(L"\u263A\u2302\u00C7\u03B1\u00DF\u00A0", StringConversions::Cp437ToWstring("\x01\x7F\x80\xE0\xE1\xFF"));
    EXPECT_EQ(L"", StringConversions::Cp437ToWstring(""));
}

TEST(StringConversionsTest, EmbeddedZeroKeptByStringCutByPointer)
{
    const std::string bytes("a\0b", 3);
    // The std::string form converts every byte, so the zero and what follows it are kept.
    EXPECT_EQ(StringConversions::StringToWstring(bytes), std::wstring(L"a\0b", 3));
    const char* pointer = bytes.c_str();
    // The const char* form stops at the first zero byte.
    EXPECT_EQ(StringConversions::StringToWstring(pointer), L"a");
    // The caller's pointer is left where it was.
    EXPECT_EQ(pointer, bytes.c_str());
    const char* none = nullptr;
    // A null pointer gives empty text.
    EXPECT_EQ(StringConversions::StringToWstring(none), L"");
}

TEST(StringConversionsTest, EncodesAndRejectsUnencodableCharacters)
{
    const std::wstring text = L"a\u00E9\u07FF\u0800\uFFFF\U00010000\U0010FFFF";
    const std::string bytes = StringConversions::WstringToString(text);
    // Characters at the limits of each length, one to four bytes, must read back unchanged below.
    EXPECT_EQ(bytes, "a\xC3\xA9\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF\xF0\x90\x80\x80\xF4\x8F\xBF\xBF");
    EXPECT_EQ(StringConversions::StringToWstring(bytes), text);
    EXPECT_EQ(StringConversions::ToString(text), bytes);
    EXPECT_EQ(StringConversions::WstringToString(std::wstring(L"a\0b", 3)), std::string("a\0b", 3));

    // Surrogate halves and values past U+10FFFF cannot be encoded; one such character empties the
    // whole result, the leading ok included.
    for (const wchar_t bad : {wchar_t(0xD800), wchar_t(0xDFFF), wchar_t(0x110000)})
        EXPECT_EQ(StringConversions::WstringToString(std::wstring(L"ok") + bad), "") << std::hex << static_cast<int>(bad);
}

TEST(StringConversionsTest, FormatsNumbersWithThirteenDecimalsCutAt59)
{
    EXPECT_EQ(StringConversions::ToString(0.5), "0.5000000000000");
    EXPECT_EQ(StringConversions::ToString(-2.25), "-2.2500000000000");
    EXPECT_EQ(StringConversions::ToWString(0.5), L"0.5000000000000");

    char full[128];
    std::snprintf(full, sizeof full, "%.13f", 1e60);
    const std::string big = StringConversions::ToString(1e60);
    // 1e60 has 61 integer digits, so "%.13f" gives 61 + 1 + 13 = 75 characters; the result is the
    // first 59, which are integer digits only.
    EXPECT_EQ(big.size(), 59u);
    EXPECT_EQ(big, std::string(full).substr(0, 59));

    // The std::string overload passes bytes through, even ones that are not UTF-8.
    EXPECT_EQ(StringConversions::ToString(std::string("\xFF raw")), "\xFF raw");
}

TEST(StringConversionsTest, ThreadsConvertIndependently)
{
    const std::wstring text = L"Gr\u00FC\u00DFe \U0001F600 \u20AC";
    const std::string bytes = StringConversions::WstringToString(text);
    std::vector<std::thread> threads;
    // Each thread writes only its own element, so the counts need no locking.
    std::vector<int> failures(8, 0);
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 2000; ++i) {
                if (StringConversions::StringToWstring(bytes) != text
                    || StringConversions::WstringToString(text) != bytes
                    || !StringConversions::StringToWstring(std::string("\xC0\xAF")).empty())
                    ++failures[t];
            }
        });
    for (auto& thread : threads)
        thread.join();
    for (int t = 0; t < 8; ++t)
        EXPECT_EQ(failures[t], 0) << "thread " << t;
}

} // namespace

} // namespace test_StringConversions
