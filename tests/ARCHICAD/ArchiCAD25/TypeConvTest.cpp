#include "CFile.h"
#include "TypeConv.h"

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include <cstdlib>
#include <fstream>

namespace {

TEST(TypeConv, SplitTable)
{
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
        parts.Push("stale");
        const int count = TypeConv::Split(c.text, c.separator, parts);
        std::vector<std::string> got;
        for (const GS::UniString& part : parts)
            got.push_back(part.ToUtf8());
        EXPECT_EQ(count, static_cast<int>(c.parts.size())) << c.text;
        EXPECT_EQ(got, c.parts) << c.text;
    }
}

TEST(TypeConv, UnitByUnitConversions)
{
    // An emoji keeps its low 16 bits; a zero character disappears.
    const std::wstring wide{L'a', static_cast<wchar_t>(0x1F600), L'\0', L'b', static_cast<wchar_t>(0x20000)};
    EXPECT_EQ(TypeConv::Wstring2UniString(wide).ToU16(), (std::u16string{u'a', 0xF600, u'b'}));

    const GS::UniString pair(std::u16string{u'x', 0xD83D, 0xDE00});
    EXPECT_EQ(TypeConv::UniString2Wstring(pair), (std::wstring{L'x', 0xD83D, 0xDE00}));
    const GS::UniString bmp(u"Gr\u00fc\u00dfe \u65e5\u672c");
    EXPECT_EQ(TypeConv::Wstring2UniString(TypeConv::UniString2Wstring(bmp)), bmp);

    EXPECT_EQ(TypeConv::String2Ansi(bmp), "Gr\xC3\xBC\xC3\x9F" "e \xE6\x97\xA5\xE6\x9C\xAC");
    EXPECT_EQ(TypeConv::Ansi2String(std::string("ab\0cd", 5)), GS::UniString("ab"));
    EXPECT_EQ(TypeConv::Wstring2AnsiString(L"A\u0141"), "A\x41");
    EXPECT_EQ(TypeConv::AnsiString2Wstring("a\xE9"), (std::wstring{L'a', 0xE9}));
    EXPECT_EQ(TypeConv::Integer2AnsiString(-5), "-5");
    EXPECT_EQ(TypeConv::AnsiVector2UniStringArray({"x", "y"}), (GS::Array<GS::UniString>{"x", "y"}));
}

TEST(CFile, ListsFileNamesOfTheWholeTree)
{
    const std::string folder = std::string(std::getenv("HOME")) + "/listing";
    boost::filesystem::create_directories(folder + "/sub");
    for (const char* file : {"/en.txt", "/sub/inner.txt"})
        std::ofstream(folder + file) << "x";
    GS::Array<GS::UniString> names{"stale"};
    EXPECT_EQ(GsLib::GsIO::CFile::GetFiles(names, GS::UniString(folder)), 0);
    EXPECT_EQ(names, (GS::Array<GS::UniString>{"en.txt", "inner.txt"}));
    EXPECT_EQ(GsLib::GsIO::CFile::GetFiles(names, GS::UniString(folder + "/missing")), 0);
    EXPECT_EQ(names.GetSize(), 2u);
}

} // namespace
