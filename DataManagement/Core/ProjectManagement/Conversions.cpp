/*
 * Converts identifiers and bytes to text forms: random GUIDs, whole-text checks for GUIDs, IFC
 * GlobalIds and XML tag names, the 22-character IFC compression of a GUID and its inverse, and
 * padded Base64. GuidToIfcGuid and IfcGuidToGuid pair the digit values from GetValue16 and
 * GetValue64 with the alphabet tables at the top. The tables and the digit functions must
 * therefore keep the same order.
 */
#include "Conversions.h"

#include <algorithm>
#include <cctype>
#include <locale>

#include <uuid/uuid.h>

#include "KV_HelperFunctions.h"
#include "StringConversions.h"

namespace Korvalith_internal {

namespace {

// Index n holds the character for the 6-bit value n; GetValue64 maps each character back to its
// index, e.g. 'A' to 10 and '$' to 63.
const wchar_t valueToIfcBase64[] = L"0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz_$";
const wchar_t valueToBase16[] = L"0123456789ABCDEF";
// The standard Base64 order, which differs from the IFC alphabet above.
const wchar_t valueToBase64[] = L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

bool IsAsciiLetter(wchar_t c) { return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z'); }

// The tag-name characters we accept, ASCII only: a letter, '_' or ':' first,
// then those, digits, '.' and '-'.
bool IsTagNameStart(wchar_t c) { return IsAsciiLetter(c) || c == L'_' || c == L':'; }

bool IsTagNameCharacter(wchar_t c) { return IsTagNameStart(c) || (c >= L'0' && c <= L'9') || c == L'.' || c == L'-'; }

} // namespace

int GetValue16(wchar_t c)
{
    if (c >= L'0' && c <= L'9')
        return c - L'0';
    if (c >= L'a' && c <= L'f')
        return c - L'a' + 10;
    if (c >= L'A' && c <= L'F')
        return c - L'A' + 10;
    return 0;
}

int GetValue64(wchar_t c)
{
    if (c >= L'0' && c <= L'9')
        return c - L'0';
    if (c >= L'A' && c <= L'Z')
        return c - L'A' + 10;
    if (c >= L'a' && c <= L'z')
        return c - L'a' + 36;
    if (c == L'_')
        return 62;
    if (c == L'$')
        return 63;
    return 0;
}

std::wstring Conversions::CreateGuid()
{
    uuid_t uuid;
    uuid_generate_random(uuid);
    // 36 characters of the 8-4-4-4-12 form plus the terminating zero written by uuid_unparse.
    char text[37];
    uuid_unparse(uuid, text);
    std::string guid(text);
    // Lower-casing here fixes the case of the result whatever case uuid_unparse produced.
    const std::locale global;
    for (char& c : guid)
        c = std::tolower(c, global);
    return VARZO::StringConversions::StringToWstring(guid);
}

// "8-4-4-4-12" hexadecimal digits as a plain check: every server topic,
// comment and viewpoint GUID passes through it.
bool Conversions::IsValidGuid(const std::wstring& guid)
{
    if (guid.size() != 36)
        return false;
    for (std::size_t i = 0; i < guid.size(); ++i)
    {
        const wchar_t c = guid[i];
        // Indices 8, 13, 18 and 23 are where the dashes fall; every other position takes a
        // hexadecimal digit of either case.
        if (i == 8 || i == 13 || i == 18 || i == 23)
        {
            if (c != L'-')
                return false;
            continue;
        }
        const bool hex = (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f') || (c >= L'A' && c <= L'F');
        if (!hex)
            return false;
    }
    return true;
}

namespace {

// A character of the IFC base-64 alphabet, "[a-zA-Z0-9_$]".
template <typename Char>
bool IsIfcGuidCharacter(Char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '$';
}

} // namespace

// "[a-zA-Z0-9_$]{22}" as a plain check: the writers call it for every component.
bool Conversions::IsValidIfcGuid(const std::wstring& ifcGuid)
{
    if (ifcGuid.size() != 22)
        return false;
    for (const wchar_t c : ifcGuid)
        if (!IsIfcGuidCharacter(c))
            return false;
    return true;
}

bool Conversions::IsValidIfcGuid(const char* ifcGuid)
{
    if (ifcGuid == nullptr)
        return false;
    std::size_t i = 0;
    // The loop stops at a 23rd character without reading further, so a longer text fails; exactly
    // 22 characters followed by the terminator pass.
    for (; ifcGuid[i] != '\0'; ++i)
        if (i == 22 || !IsIfcGuidCharacter(ifcGuid[i]))
            return false;
    return i == 22;
}

bool Conversions::IsValidXmlTagName(const std::wstring& name)
{
    if (name.empty() || !IsTagNameStart(name[0]) || !std::all_of(name.begin() + 1, name.end(), IsTagNameCharacter))
        return false;
    // Names starting with "xml" in any case are rejected; substr also copes with names shorter
    // than three characters.
    return ToLower(name.substr(0, 3)) != L"xml";
}

std::wstring Conversions::GuidToIfcGuid(const std::wstring& guid)
{
    std::wstring result;
    if (guid.empty())
        return result;
    unsigned value = 0;
    int digits = 0;
    int groupSize = 2;  // the first group carries 8 bits, every later one 12
    for (const wchar_t c : guid) {
        if (c == L'-')
            continue;
        value = (value << 4) | static_cast<unsigned>(GetValue16(c));
        // Example: the first digits "3f" give 63, pushed as '0' and '$'; 32 digits make one
        // 2-digit group and ten 3-digit groups, so 22 characters.
        if (++digits == groupSize) {
            result.push_back(valueToIfcBase64[(value >> 6) & 63]);
            result.push_back(valueToIfcBase64[value & 63]);
            value = 0;
            digits = 0;
            groupSize = 3;
        }
    }
    return result;
}

std::wstring Conversions::IfcGuidToGuid(const std::wstring& ifcGuid)
{
    std::wstring digits;
    // Each pair of characters gives a 12-bit value written as three hexadecimal digits, so 22
    // characters give 33 digits; an odd last character is ignored.
    for (std::size_t i = 0; i + 1 < ifcGuid.size(); i += 2) {
        const unsigned value = 64u * static_cast<unsigned>(GetValue64(ifcGuid[i]))
                             + static_cast<unsigned>(GetValue64(ifcGuid[i + 1]));
        digits.push_back(valueToBase16[(value >> 8) & 15]);
        digits.push_back(valueToBase16[(value >> 4) & 15]);
        digits.push_back(valueToBase16[value & 15]);
    }
    // The first group carried only 8 bits, so its leading digit is dropped: "0$" gives 63, "03F",
    // then "3F".
    digits.erase(0, 1);
    // std::wstring::insert throws std::out_of_range when the text is too short.
    for (const std::size_t position : {8, 13, 18, 23})
        digits.insert(position, 1, L'-');
    return digits;
}

std::wstring Conversions::ConvertToBase64(const unsigned char* data, std::uint64_t size)
{
    std::wstring result;
    if (size == 0 || data == nullptr)
        return result;
    // Four characters per started block of three bytes, e.g. 4 bytes reserve 8.
    result.reserve(static_cast<std::size_t>((size + 2) / 3 * 4));
    std::uint64_t i = 0;
    for (; i + 3 <= size; i += 3) {
        const std::uint32_t v = (std::uint32_t(data[i]) << 16) | (std::uint32_t(data[i + 1]) << 8) | data[i + 2];
        result.push_back(valueToBase64[(v >> 18) & 63]);
        result.push_back(valueToBase64[(v >> 12) & 63]);
        result.push_back(valueToBase64[(v >> 6) & 63]);
        result.push_back(valueToBase64[v & 63]);
    }
    const std::uint64_t rest = size - i;
    // Example: a single leftover byte 0xFF gives v = 0xFF0000 and the text "/w==".
    if (rest == 1) {
        const std::uint32_t v = std::uint32_t(data[i]) << 16;
        result.push_back(valueToBase64[(v >> 18) & 63]);
        result.push_back(valueToBase64[(v >> 12) & 63]);
        result.append(L"==");
    } else if (rest == 2) {
        const std::uint32_t v = (std::uint32_t(data[i]) << 16) | (std::uint32_t(data[i + 1]) << 8);
        result.push_back(valueToBase64[(v >> 18) & 63]);
        result.push_back(valueToBase64[(v >> 12) & 63]);
        result.push_back(valueToBase64[(v >> 6) & 63]);
        result.push_back(L'=');
    }
    return result;
}

} // namespace Korvalith_internal
