#include "TypeConv.h"

#include <utility>

GS::UniString TypeConv::Wstring2UniString(const std::wstring& text)
{
    std::u16string units;
    units.reserve(text.size());
    for (const wchar_t c : text) {
        const auto unit = static_cast<char16_t>(static_cast<std::uint32_t>(c) & 0xFFFF);
        if (unit != 0)
            units.push_back(unit);
    }
    return GS::UniString(std::move(units));
}

std::wstring TypeConv::UniString2Wstring(const GS::UniString& text)
{
    std::wstring wide;
    wide.reserve(text.GetLength());
    for (const char16_t unit : text.ToU16())
        wide.push_back(static_cast<wchar_t>(unit));
    return wide;
}

std::string TypeConv::String2Ansi(const GS::UniString& text)
{
    return std::string(text.ToCStr(GS::CC_Default).Get());
}

GS::UniString TypeConv::Ansi2String(const std::string& text)
{
    return GS::UniString(text.c_str(), GS::CC_Default);
}

std::string TypeConv::Wstring2AnsiString(const std::wstring& text)
{
    std::string narrow;
    narrow.reserve(text.size());
    for (const wchar_t c : text)
        narrow.push_back(static_cast<char>(static_cast<std::uint32_t>(c) & 0xFF));
    return narrow;
}

std::wstring TypeConv::AnsiString2Wstring(const std::string& text)
{
    std::wstring wide;
    wide.reserve(text.size());
    for (const char c : text)
        wide.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
    return wide;
}

std::string TypeConv::Integer2AnsiString(int number)
{
    return std::to_string(number);
}

int TypeConv::Split(const GS::UniString& text, const GS::UniString& separator, GS::Array<GS::UniString>& parts)
{
    parts.Clear();
    if (separator.IsEmpty())
        return 0;
    std::size_t start = 0;
    std::size_t found = 0;
    while ((found = text.FindFirst(separator, start)) != GS::UniString::MaxUIndex) {
        parts.Push(text.GetSubstring(start, found - start));
        start = found + separator.GetLength();
    }
    if (start < text.GetLength())
        parts.Push(text.GetSubstring(start, text.GetLength() - start));
    return static_cast<int>(parts.GetSize());
}

GS::Array<GS::UniString> TypeConv::AnsiVector2UniStringArray(const std::vector<std::string>& texts)
{
    GS::Array<GS::UniString> result;
    for (const std::string& text : texts)
        result.Push(Ansi2String(text));
    return result;
}
