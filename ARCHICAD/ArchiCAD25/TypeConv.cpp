/*
 * Converts between three text forms and filters text for display. The host's GS::UniString holds
 * UTF-16, wide strings hold one code point per element, and narrow strings hold bytes. All
 * routines share one surrogate test. A high surrogate directly followed by a low one is kept or
 * combined; any other surrogate becomes U+FFFD. The display filter first scans for the first unit
 * it would change and copies only from there, so text that needs nothing is left untouched. Narrow
 * conversions either go through the host's default character code or map bytes and characters one
 * to one.
 */
#include "TypeConv.h"

#include <algorithm>

#include <cstdint>
#include <utility>

namespace {

// Wide texts hold whole characters: one wide character each, up to U+10FFFF.
static_assert(sizeof(wchar_t) >= 4, "a wide character must hold every Unicode character");

// Stands in for lone surrogates, code points above U+10FFFF and characters a dialog item must not
// show.
const char16_t replacementCharacter = 0xFFFD;
// What DisplayUnit gives for a unit that an item leaves out.
const char16_t leftOut = 0;

// High surrogates open a pair (D800-DBFF); low surrogates close one (DC00-DFFF).
bool IsHighSurrogate(std::uint32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(std::uint32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// The unit a dialog item shows for a unit that is no surrogate, or leftOut.
char16_t DisplayUnit(char16_t unit, bool multiLine)
{
    // Printable ASCII is returned first, as the common case.
    if (unit >= 0x20 && unit < 0x7F)
        return unit;
    // The tab is kept in every item; CR and LF only in a multi-line one. A '\n' in a single-line
    // item shows as U+FFFD. NUL also becomes U+FFFD, so it never collides with leftOut.
    if (unit < 0x20)
        return unit == u'\t' || (multiLine && (unit == u'\r' || unit == u'\n')) ? unit : replacementCharacter;
    // DEL (0x7F fails the first test) and C1 land here. NEL 0x85 becomes a line feed in multi-line
    // items.
    if (unit <= 0x9F)
        return multiLine && unit == 0x85 ? u'\n' : replacementCharacter;
    if (unit == 0x2028 || unit == 0x2029)
        return multiLine ? u'\n' : replacementCharacter;
    // Embeddings, overrides and their end; isolates and their end.
    if ((unit >= 0x202A && unit <= 0x202E) || (unit >= 0x2066 && unit <= 0x2069))
        return leftOut;
    // Everything else passes unchanged, including surrogates; callers test surrogates before they
    // call this.
    return unit;
}

// Whether the unit at the position is the first of a surrogate pair.
bool StartsPair(const std::u16string& units, std::size_t at)
{
    // The high-surrogate test reads units[at] first, so at must be inside the string; the second
    // index is bounds-checked before use.
    return IsHighSurrogate(units[at]) && at + 1 < units.size() && IsLowSurrogate(units[at + 1]);
}

// Whether an item shows the unit at the position as it is (a pair's second unit counts with the first).
bool ShownAsItIs(const std::u16string& units, std::size_t at, bool multiLine)
{
    const char16_t unit = units[at];
    // D83D DE00 is shown as it is: the high unit passes because a low follows, and the low passes
    // because a high precedes it.
    if (IsHighSurrogate(unit))
        return StartsPair(units, at);
    if (IsLowSurrogate(unit))
        return at > 0 && IsHighSurrogate(units[at - 1]);
    return DisplayUnit(unit, multiLine) == unit;
}

} // namespace

GS::UniString TypeConv::Wstring2UniString(const std::wstring& text)
{
    // Most texts are one unit per character throughout: those are copied in one go.
    if (std::all_of(text.begin(), text.end(), [](wchar_t c) {
            const auto code = static_cast<std::uint32_t>(c);
            return code != 0 && code < 0xD800;
        }))
        return GS::UniString(std::u16string(text.begin(), text.end()));
    std::u16string units;
    units.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        const auto c = static_cast<std::uint32_t>(text[i]);
        // Zero characters are dropped here; the fast path does not take them.
        if (c == 0)
            continue;
        if (c <= 0xFFFF && !IsHighSurrogate(c) && !IsLowSurrogate(c))
        {
            units.push_back(static_cast<char16_t>(c));
        }
        else if (c >= 0x10000 && c <= 0x10FFFF)
        {
            // U+1F600 minus 0x10000 is 0xF600. Its top ten bits 0x3D give D83D, and its low ten
            // bits 0x200 give DE00.
            units.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
            units.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        }
        else if (IsHighSurrogate(c) && i + 1 < text.size() && IsLowSurrogate(static_cast<std::uint32_t>(text[i + 1])))
        {
            // A pair already split into two wide characters is copied as it stands; ++i consumes
            // the low half.
            units.push_back(static_cast<char16_t>(c));
            units.push_back(static_cast<char16_t>(text[++i]));
        }
        else
        {
            // Reached by lone surrogates and by values above U+10FFFF.
            units.push_back(replacementCharacter);
        }
    }
    return GS::UniString(std::move(units));
}

std::wstring TypeConv::UniString2Wstring(const GS::UniString& text)
{
    const std::u16string& units = text.ToU16();
    std::wstring wide;
    wide.reserve(units.size());
    for (std::size_t i = 0; i < units.size(); ++i)
    {
        const char16_t unit = units[i];
        if (StartsPair(units, i))
        {
            // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, the reverse of
            // Wstring2UniString.
            wide.push_back(static_cast<wchar_t>(0x10000 + ((unit - 0xD800) << 10) + (units[i + 1] - 0xDC00)));
            ++i;
        }
        else
        {
            // Other units, NUL included, are widened unchanged.
            wide.push_back(IsHighSurrogate(unit) || IsLowSurrogate(unit) ? static_cast<wchar_t>(replacementCharacter)
                                                                         : static_cast<wchar_t>(unit));
        }
    }
    return wide;
}

GS::UniString TypeConv::DisplayText(const GS::UniString& text, bool multiLine)
{
    // Works on a copy so the caller's text keeps its own form for storing and publishing.
    GS::UniString shown = text;
    MakeDisplayText(shown, multiLine);
    return shown;
}

void TypeConv::MakeDisplayText(GS::UniString& text, bool multiLine)
{
    const std::u16string& units = text.ToU16();
    // Most texts are printable ASCII throughout: those are looked at once and left as they are.
    std::size_t first = 0;
    // The ASCII test saves the call for most units. A high surrogate is accepted only with its low
    // partner, and that partner is then accepted too, so first never lands inside a pair.
    while (first < units.size()
           && ((units[first] >= 0x20 && units[first] < 0x7F) || ShownAsItIs(units, first, multiLine)))
        ++first;
    // Nothing to change: no copy is made and text is not assigned.
    if (first == units.size())
        return;
    // The accepted prefix is copied once; filtering starts at the first unit needing a change.
    std::u16string shown(units, 0, first);
    shown.reserve(units.size());
    for (std::size_t i = first; i < units.size(); ++i)
    {
        const char16_t unit = units[i];
        if (StartsPair(units, i))
        {
            shown.push_back(unit);
            shown.push_back(units[++i]);
        }
        else if (IsHighSurrogate(unit) || IsLowSurrogate(unit))
        {
            shown.push_back(replacementCharacter);
        }
        else if (const char16_t display = DisplayUnit(unit, multiLine); display != leftOut)
        {
            shown.push_back(display);
        }
    }
    text = GS::UniString(std::move(shown));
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
    // parts is cleared even when the separator is empty, so that case yields no parts, even for
    // non-empty text.
    parts.Clear();
    if (separator.IsEmpty())
        return 0;
    std::size_t start = 0;
    std::size_t found = 0;
    // "a,,b," split at "," finds positions 1, 2 and 4, giving "a", "" and "b". start then equals
    // the length 5, so no trailing part is added and 3 is returned.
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
