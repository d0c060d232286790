#pragma once

#include "Array.h"
#include "UniString.h"

#include <string>
#include <vector>

// Conversions between the host's texts (UTF-16), wide strings (one character
// each) and narrow strings, and the form in which a dialog item shows a text.
class TypeConv
{
public:
    TypeConv() = delete;

    // Characters above U+FFFF become surrogate pairs; a surrogate pair given as two wide characters
    // stays that pair. A lone surrogate or a value above U+10FFFF becomes U+FFFD; zero characters are left out.
    static GS::UniString Wstring2UniString(const std::wstring& text);
    // A surrogate pair becomes its one character; a lone surrogate becomes U+FFFD.
    static std::wstring UniString2Wstring(const GS::UniString& text);
    // The text as a dialog item shows it; what is stored and published keeps the text itself. Control
    // characters (C0, DEL, C1), line and paragraph separators and lone surrogates show as U+FFFD, except the
    // tab and, in a multi-line item, the line breaks (NEL, U+2028 and U+2029 there become line feeds).
    // Direction embeddings, overrides and isolates are left out, so a text cannot show its characters in an
    // order other than their own.
    static GS::UniString DisplayText(const GS::UniString& text, bool multiLine = false);
    // The same in place; a text that needs no change is not copied.
    static void MakeDisplayText(GS::UniString& text, bool multiLine = false);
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
