#pragma once

#include "Array.h"
#include "UniString.h"

#include <string>
#include <vector>

// Unit-by-unit conversions between the host's texts, wide strings and narrow
// strings; not Unicode-aware transcoders.
class TypeConv
{
public:
    TypeConv() = delete;

    // One UTF-16 unit per wide character (its low 16 bits); characters whose low 16 bits are 0 are left out.
    static GS::UniString Wstring2UniString(const std::wstring& text);
    // One wide character per UTF-16 unit; surrogate pairs stay two characters.
    static std::wstring UniString2Wstring(const GS::UniString& text);
    // The host's C-string form in its default character code.
    static std::string String2Ansi(const GS::UniString& text);
    // The bytes up to the first zero, in the host's default character code.
    static GS::UniString Ansi2String(const std::string& text);
    // One byte per character: its low 8 bits.
    static std::string Wstring2AnsiString(const std::wstring& text);
    // One character per byte, bytes read as unsigned.
    static std::wstring AnsiString2Wstring(const std::string& text);
    static std::string Integer2AnsiString(int number);
    // Splits at every occurrence of a non-empty separator; empty parts are kept
    // except a trailing one. Returns the number of parts.
    static int Split(const GS::UniString& text, const GS::UniString& separator, GS::Array<GS::UniString>& parts);
    static GS::Array<GS::UniString> AnsiVector2UniStringArray(const std::vector<std::string>& texts);
};
