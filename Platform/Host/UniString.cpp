/*
 * Implements the host's UTF-16 string type. Hand-written UTF-8/UTF-16 conversions feed the
 * constructors, ToCStr and ToUtf8, while every other operation works directly on the stored units.
 * Lengths and positions therefore count UTF-16 units, and a surrogate pair counts as two.
 * Malformed input never throws; it becomes U+FFFD. Case folding covers only ASCII and Latin-1
 * letters, and Write streams the units to a channel in the byte order its protocol names.
 */
#include "UniString.h"

#include "Channels.h"

#include <algorithm>

namespace GS {

namespace {

const char32_t replacement = 0xFFFD;

// Only these six ASCII blanks are trimmed; other spaces such as U+00A0 are kept.
bool IsTrimmed(char16_t unit)
{
    return unit == u' ' || unit == u'\t' || unit == u'\n' || unit == u'\r' || unit == u'\v' || unit == u'\f';
}

char16_t LowerUnit(char16_t unit)
{
    // Latin-1 capitals 0xC0–0xDE sit 32 below their small letters, so 0xC9 (É) becomes 0xE9 (é).
    // 0xD7 (×) is excluded because it is not a letter.
    if ((unit >= u'A' && unit <= u'Z') || (unit >= 0xC0 && unit <= 0xDE && unit != 0xD7))
        return static_cast<char16_t>(unit + 32);
    return unit;
}

char16_t UpperUnit(char16_t unit)
{
    // This mirrors LowerUnit, with 0xF7 (÷) excluded. 0xDF and 0xFF have no partner under this
    // rule and stay as they are.
    if ((unit >= u'a' && unit <= u'z') || (unit >= 0xE0 && unit <= 0xFE && unit != 0xF7))
        return static_cast<char16_t>(unit - 32);
    return unit;
}

void AppendCodePoint(std::u16string& out, char32_t cp)
{
    // A code point above 0xFFFF becomes a surrogate pair. For example, U+1F600 leaves 0xF600 after
    // subtracting 0x10000, which gives 0xD83D (0xD800 + 0x3D) and 0xDE00 (0xDC00 + 0x200).
    if (cp < 0x10000) {
        out.push_back(static_cast<char16_t>(cp));
    } else {
        cp -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    }
}

} // namespace

std::u16string Utf8ToUtf16(const std::string& text, bool* valid)
{
    std::u16string out;
    bool ok = true;
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        int extra = 0;
        char32_t cp = 0;
        char32_t minimum = 0;
        if (lead < 0x80) {
            cp = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            extra = 1;
            cp = lead & 0x1F;
            minimum = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            extra = 2;
            cp = lead & 0x0F;
            minimum = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            extra = 3;
            cp = lead & 0x07;
            minimum = 0x10000;
        } else {
            // A byte that starts no sequence (a lone continuation byte 0x80–0xBF, or 0xF8–0xFF)
            // gives one U+FFFD, and the scan moves on by one byte.
            ok = false;
            out.push_back(static_cast<char16_t>(replacement));
            ++i;
            continue;
        }
        // All continuation bytes must lie inside the text, so a sequence cut off at the end fails.
        bool good = i + static_cast<std::size_t>(extra) < text.size();
        // Each continuation byte adds six bits. For "\xC3\xA9", cp starts at 0x03 and becomes
        // (0x03 << 6) | 0x29 = 0xE9.
        for (int k = 1; good && k <= extra; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                good = false;
            else
                cp = (cp << 6) | (next & 0x3F);
        }
        // Overlong forms, values above U+10FFFF and surrogate code points are rejected. For
        // example, "\xC0\x80" decodes to 0, which is below its minimum of 0x80.
        if (good && extra > 0 && (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)))
            good = false;
        if (!good) {
            ok = false;
            out.push_back(static_cast<char16_t>(replacement));
            // Only the lead byte is skipped, so each of its continuation bytes then gives its own
            // U+FFFD. "\xC0\x80" therefore becomes two replacement units.
            ++i;
            continue;
        }
        AppendCodePoint(out, cp);
        i += extra + 1;
    }
    if (valid != nullptr)
        *valid = ok;
    return out;
}

std::string Utf16ToUtf8(const std::u16string& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t cp = text[i];
        // A high unit followed by a low unit recombines: 0xD83D, 0xDE00 gives 0x10000 + (0x3D <<
        // 10) + 0x200 = U+1F600.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            // An unpaired surrogate, high or low, becomes U+FFFD, written as three bytes.
            cp = replacement;
        }
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

// The CharCode is ignored and bytes are always read as UTF-8. A null pointer gives an empty
// string.
UniString::UniString(const char* text, CharCode)
    : units(text != nullptr ? Utf8ToUtf16(text) : std::u16string())
{
}

// A std::string may hold zero bytes, so it is cut at the first zero to match the const char* form.
// When there is none, find gives npos and the whole text is kept.
UniString::UniString(const std::string& text, CharCode)
    : units(Utf8ToUtf16(text.substr(0, text.find('\0'))))
{
}

UniString::UniString(const char16_t* text) : units(text != nullptr ? text : u"") {}

UniString::UniString(std::u16string text) : units(std::move(text)) {}

CStr UniString::ToCStr(CharCode) const
{
    return CStr(Utf16ToUtf8(units));
}

std::string UniString::ToUtf8() const
{
    return Utf16ToUtf8(units);
}

UniString& UniString::Append(const UniString& other)
{
    units += other.units;
    return *this;
}

UniString& UniString::operator+=(char16_t unit)
{
    units.push_back(unit);
    return *this;
}

UniString operator+(const UniString& a, const UniString& b)
{
    UniString result(a);
    result.Append(b);
    return result;
}

bool UniString::IsEqual(const UniString& other, bool ignoreCase) const
{
    if (!ignoreCase)
        return units == other.units;
    if (units.size() != other.units.size())
        return false;
    for (std::size_t i = 0; i < units.size(); ++i)
        if (LowerUnit(units[i]) != LowerUnit(other.units[i]))
            return false;
    return true;
}

bool UniString::BeginsWith(const UniString& prefix) const
{
    // The length check makes a shorter string fail, since compare alone only compares the part
    // that exists.
    return units.compare(0, prefix.units.size(), prefix.units) == 0 && units.size() >= prefix.units.size();
}

bool UniString::EndsWith(const UniString& suffix) const
{
    // The length check comes first so that the start position cannot wrap below zero.
    return units.size() >= suffix.units.size() &&
           units.compare(units.size() - suffix.units.size(), suffix.units.size(), suffix.units) == 0;
}

std::size_t UniString::FindFirst(const UniString& part, std::size_t from) const
{
    const std::size_t at = units.find(part.units, from);
    return at == std::u16string::npos ? MaxUIndex : at;
}

std::size_t UniString::FindFirst(char16_t unit, std::size_t from) const
{
    const std::size_t at = units.find(unit, from);
    return at == std::u16string::npos ? MaxUIndex : at;
}

UniString UniString::GetSubstring(std::size_t from, std::size_t count) const
{
    // A start at or past the end gives an empty string rather than letting substr throw. A count
    // past the end is clamped by substr.
    if (from >= units.size())
        return UniString();
    return UniString(units.substr(from, count));
}

UniString UniString::GetSuffix(std::size_t count) const
{
    // A count larger than the length gives the whole string.
    count = std::min(count, units.size());
    return UniString(units.substr(units.size() - count));
}

void UniString::Delete(std::size_t from, std::size_t count)
{
    // A start past the end is ignored, and erase clamps the count.
    if (from < units.size())
        units.erase(from, count);
}

void UniString::DeleteLast(std::size_t count)
{
    // A count larger than the length empties the string.
    units.erase(units.size() - std::min(count, units.size()));
}

std::size_t UniString::ReplaceAll(const UniString& what, const UniString& with)
{
    // An empty pattern would match at every position, so it replaces nothing and returns 0.
    if (what.IsEmpty())
        return 0;
    std::size_t replaced = 0;
    std::size_t at = 0;
    while ((at = units.find(what.units, at)) != std::u16string::npos) {
        units.replace(at, what.units.size(), with.units);
        // The scan resumes after the inserted text, so it is never rescanned. Replacing "a" with
        // "aa" in "aa" gives "aaaa" and returns 2.
        at += with.units.size();
        ++replaced;
    }
    return replaced;
}

void UniString::Trim()
{
    std::size_t begin = 0;
    while (begin < units.size() && IsTrimmed(units[begin]))
        ++begin;
    std::size_t end = units.size();
    // The condition end > begin lets an all-blank string become empty without the two scans
    // crossing.
    while (end > begin && IsTrimmed(units[end - 1]))
        --end;
    units = units.substr(begin, end - begin);
}

UniString UniString::Trimmed() const
{
    UniString copy(*this);
    copy.Trim();
    return copy;
}

void UniString::SetToLowerCase()
{
    // Each unit is mapped alone, so letters outside ASCII and Latin-1 stay as they are.
    std::transform(units.begin(), units.end(), units.begin(), LowerUnit);
}

void UniString::SetToUpperCase()
{
    std::transform(units.begin(), units.end(), units.begin(), UpperUnit);
}

UniString UniString::ToLowerCase() const
{
    UniString copy(*this);
    copy.SetToLowerCase();
    return copy;
}

int UniString::Write(OChannel& channel) const
{
    // The unit count goes first as a 32-bit value. The first nonzero channel result stops the loop
    // and is returned.
    int result = channel.Write(static_cast<std::uint32_t>(units.size()));
    for (const char16_t unit : units) {
        if (result != 0)
            break;
        const std::uint16_t value = unit;
        // Protocol_Mac writes the high byte first and any other protocol the low byte first. Unit
        // 0x00E9 is written as 00 E9 on Mac and E9 00 otherwise.
        const unsigned char bytes[2] = {
            static_cast<unsigned char>(channel.GetOutputProtocol() == Protocol_Mac ? value >> 8 : value & 0xFF),
            static_cast<unsigned char>(channel.GetOutputProtocol() == Protocol_Mac ? value & 0xFF : value >> 8)};
        result = channel.WriteBin(bytes, 2);
    }
    return result;
}

} // namespace GS
