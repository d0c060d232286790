#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "StringConversions.h"

namespace test_StringConversions {

using VARZO::StringConversions;

namespace {

struct DecodeCase
{
    const char* name;
    std::string bytes;
    std::wstring expected; // empty: the input is rejected as a whole
};

TEST(StringConversionsTest, DecodesWellFormedAndRejectsMalformedUtf8Whole)
{
    const DecodeCase cases[] = {
        {"empty", "", L""},
        {"mixed widths", "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", L"a\u00E9\u20AC\U0001F600"},
        {"byte order mark kept", "\xEF\xBB\xBFx", L"\uFEFFx"},
        {"ASCII runs between wider characters",
         "ab\xC3\xA9"
         "cd\xE2\x82\xAC"
         "ef",
         L"ab\u00E9cd\u20ACef"},
        {"boundaries", "\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF\xF0\x90\x80\x80\xF4\x8F\xBF\xBF",
         L"\x7F\x80\x7FF\x800\xFFFF\U00010000\U0010FFFF"},
        {"cut three-byte sequence", "ab\xE2\x82", L""},
        {"byte FF",
         "ab\xFF"
         "cd",
         L""},
        {"overlong two-byte", "\xC0\xAF", L""},
        {"overlong three-byte", "\xE0\x80\xAF", L""},
        {"overlong four-byte", "\xF0\x80\x80\xAF", L""},
        {"stray continuation", "a\x80", L""},
        {"missing continuation", "\xC3(", L""},
        {"encoded surrogate", "\xED\xA0\x80", L""},
        {"above U+10FFFF", "\xF4\x90\x80\x80", L""},
        {"lead byte F5", "\xF5\x80\x80\x80", L""},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(StringConversions::StringToWstring(c.bytes), c.expected) << c.name;
        // Into a text that held something: replaced whole, or emptied when rejected.
        std::wstring into = L"left over";
        EXPECT_EQ(StringConversions::StringToWstring(c.bytes.data(), c.bytes.size(), into),
                  !c.expected.empty() || c.bytes.empty())
            << c.name;
        EXPECT_EQ(into, c.expected) << c.name;
    }
}

TEST(StringConversionsTest, EmbeddedZeroKeptByStringCutByPointer)
{
    const std::string bytes("a\0b", 3);
    EXPECT_EQ(StringConversions::StringToWstring(bytes), std::wstring(L"a\0b", 3));
    const char* pointer = bytes.c_str();
    EXPECT_EQ(StringConversions::StringToWstring(pointer), L"a");
    EXPECT_EQ(pointer, bytes.c_str());
    const char* none = nullptr;
    EXPECT_EQ(StringConversions::StringToWstring(none), L"");
}

TEST(StringConversionsTest, EncodesAndRejectsUnencodableCharacters)
{
    const std::wstring text = L"a\u00E9\u07FF\u0800\uFFFF\U00010000\U0010FFFF";
    const std::string bytes = StringConversions::WstringToString(text);
    EXPECT_EQ(bytes, "a\xC3\xA9\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF\xF0\x90\x80\x80\xF4\x8F\xBF\xBF");
    EXPECT_EQ(StringConversions::StringToWstring(bytes), text);
    EXPECT_EQ(StringConversions::ToString(text), bytes);
    EXPECT_EQ(StringConversions::WstringToString(std::wstring(L"a\0b", 3)), std::string("a\0b", 3));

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
    EXPECT_EQ(big.size(), 59u);
    EXPECT_EQ(big, std::string(full).substr(0, 59));

    EXPECT_EQ(StringConversions::ToString(std::string("\xFF raw")), "\xFF raw");
}

TEST(StringConversionsTest, ThreadsConvertIndependently)
{
    const std::wstring text = L"Gr\u00FC\u00DFe \U0001F600 \u20AC";
    const std::string bytes = StringConversions::WstringToString(text);
    std::vector<std::thread> threads;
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
