#pragma once

#include <string>

namespace VARZO {

// Conversion between UTF-8 byte strings and wide (UTF-32) strings.
// Malformed input never throws: the strict forms give an empty result, never a
// partial one; the replacing form keeps the rest.
// Each thread uses its own converter, so no call takes a lock.
class StringConversions
{
public:
    StringConversions() = delete;

    // Converts the whole byte string, embedded zero bytes included.
    static std::wstring StringToWstring(const std::string& text);
    // Converts the bytes up to the first zero byte; a null pointer gives an empty text.
    static std::wstring StringToWstring(const char* const& text);
    // Converts size bytes into out, reusing its room; false, and out empty, when they are not UTF-8.
    static bool StringToWstring(const char* data, std::size_t size, std::wstring& out);
    // Converts size bytes into out, each maximal subpart of an ill-formed sequence replaced with U+FFFD
    // (C0 AF gives two, ED A0 80 three, E2 82 before ASCII one); gives how many were replaced.
    static std::size_t StringToWstringReplacing(const char* data, std::size_t size, std::wstring& out);

    // Reads bytes as code page 437, as zip tools read an entry name that is not UTF-8 (libzip's table:
    // the control characters as their glyphs).
    static std::wstring Cp437ToWstring(const std::string& text);

    static std::string WstringToString(const std::wstring& text);

    static std::string ToString(const std::string& text);
    static std::string ToString(const std::wstring& text);
    // "%.13f", at most 59 characters.
    static std::string ToString(double value);
    static std::wstring ToWString(double value);
};

} // namespace VARZO
