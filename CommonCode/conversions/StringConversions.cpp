/*
 * Converts between UTF-8 bytes and wide strings that hold one UTF-32 unit per character, reads
 * code page 437 bytes through a fixed table, and formats doubles. Every UTF-8 entry point goes
 * through the per-thread Utf8Converter. The strict forms pass no replacement counter, so the first
 * ill-formed sequence makes Decode fail and the caller gives an empty text. The replacing form
 * passes a counter and always gets a full result. Decode copies ASCII runs directly and hands each
 * other lead byte to Sequence, which checks one multi-byte sequence; Encode fails as a whole on a
 * surrogate or a value above U+10FFFF.
 */
#include "StringConversions.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace VARZO {

namespace {

// UTF-8 <-> UTF-32 codec. The decoder takes only well-formed sequences: no
// stray continuation bytes, overlong forms, surrogates, values above
// U+10FFFF or cut-off sequences. Strict, it refuses a text holding one;
// replacing, it puts U+FFFD for each maximal subpart of an ill-formed
// sequence (the longest start of a well-formed one, else one byte), as
// Unicode recommends. Keeps a byte-order mark as U+FEFF.
class Utf8Converter
{
public:
    // False at the first ill-formed sequence when replacements is null;
    // else counts each U+FFFD put in for one there.
    bool Decode(const char* data, std::size_t size, std::wstring& out, std::size_t* replacements) const
    {
        out.clear();
        // A UTF-8 text never holds more characters than bytes, so reserving size bytes' worth
        // avoids any regrowth.
        out.reserve(size);
        const auto* bytes = reinterpret_cast<const unsigned char*>(data);
        std::size_t i = 0;
        while (i < size) {
            const unsigned char lead = bytes[i];
            if (lead < 0x80) {
                // Most texts are plain ASCII: a run is appended at once.
                std::size_t run = i + 1;
                while (run < size && bytes[run] < 0x80)
                    ++run;
                // Each byte widens to one wchar_t of the same value.
                out.append(bytes + i, bytes + run);
                i = run;
                continue;
            }
            std::size_t length = 0;
            char32_t value = 0;
            std::size_t taken = 1;
            // For E2 82 AC, lead E2 gives length 3 and value 2; then 0x82 and 0xAC shift in,
            // giving 0x82 and then 0x20AC.
            if (Sequence(bytes + i, size - i, length, value, taken))
            {
                out.push_back(static_cast<wchar_t>(value));
                i += length;
                continue;
            }
            // In strict mode out may already hold a partial text; each caller discards it.
            if (replacements == nullptr)
                return false;
            out.push_back(static_cast<wchar_t>(0xFFFD));
            ++*replacements;
            // Sequence sets taken to at least 1 on every failure, so the loop always moves
            // forward.
            i += taken;
        }
        return true;
    }

    bool Encode(const std::wstring& text, std::string& out) const
    {
        out.clear();
        out.reserve(text.size());
        for (const wchar_t ch : text) {
            const auto value = static_cast<std::uint32_t>(ch);
            if (value < 0x80) {
                out.push_back(static_cast<char>(value));
            } else if (value < 0x800) {
                // Two-byte form: 0xE9 gives C3 A9, its upper bits after the marker C0 and its low
                // six bits after 0x80.
                out.push_back(static_cast<char>(0xC0 | (value >> 6)));
                out.push_back(static_cast<char>(0x80 | (value & 0x3F)));
            } else if (value < 0x10000) {
                // Surrogate code points have no UTF-8 form, so the whole conversion fails.
                if (value >= 0xD800 && value <= 0xDFFF)
                    return false;
                out.push_back(static_cast<char>(0xE0 | (value >> 12)));
                out.push_back(static_cast<char>(0x80 | ((value >> 6) & 0x3F)));
                out.push_back(static_cast<char>(0x80 | (value & 0x3F)));
            } else if (value <= 0x10FFFF) {
                out.push_back(static_cast<char>(0xF0 | (value >> 18)));
                out.push_back(static_cast<char>(0x80 | ((value >> 12) & 0x3F)));
                out.push_back(static_cast<char>(0x80 | ((value >> 6) & 0x3F)));
                out.push_back(static_cast<char>(0x80 | (value & 0x3F)));
            } else {
                return false;
            }
        }
        return true;
    }

private:
    // The sequence at bytes (lead byte 0x80 or above, size bytes left):
    // true with its length and value when well-formed; else false with taken,
    // the length of its maximal subpart (at least 1).
    static bool Sequence(const unsigned char* bytes, std::size_t size, std::size_t& length, char32_t& value,
                         std::size_t& taken)
    {
        const unsigned char lead = bytes[0];
        // The second byte's range rules out overlong forms, surrogates and
        // values above U+10FFFF; later bytes are any continuation byte.
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        // C0 and C1 could only start overlong two-byte forms, and 80 to BF and F5 to FF never
        // start a sequence, so all of these fall to the else branch with taken 1.
        if (lead >= 0xC2 && lead <= 0xDF)
        {
            length = 2;
            value = lead & 0x1F;
        }
        else if (lead >= 0xE0 && lead <= 0xEF)
        {
            length = 3;
            value = lead & 0x0F;
            // E0 with a second byte below A0 would encode a value under U+0800; ED with A0 or
            // above would give a surrogate, D800 to DFFF.
            if (lead == 0xE0)
                low = 0xA0;
            else if (lead == 0xED)
                high = 0x9F;
        }
        else if (lead >= 0xF0 && lead <= 0xF4)
        {
            length = 4;
            value = lead & 0x07;
            // F0 with a second byte below 90 would encode a value under U+10000; F4 with one above
            // 8F would go beyond U+10FFFF.
            if (lead == 0xF0)
                low = 0x90;
            else if (lead == 0xF4)
                high = 0x8F;
        }
        else
        {
            taken = 1;
            return false;
        }
        for (std::size_t k = 1; k < length; ++k)
        {
            // Running out of bytes counts as a cut-off sequence, and taken = k keeps the lead and
            // the valid continuation bytes together: F0 9F 98 at the end of input stops at k == 3,
            // so taken is 3 and one U+FFFD is put in.
            if (k == size || bytes[k] < low || bytes[k] > high)
            {
                taken = k;
                return false;
            }
            value = (value << 6) | (bytes[k] & 0x3F);
            // Only the second byte has a narrowed range.
            low = 0x80;
            high = 0xBF;
        }
        return true;
    }
};

// Decode stores each code point, up to 0x10FFFF, as a single wchar_t; a 2-byte wchar_t could not
// hold that, so such builds stop here.
static_assert(sizeof(wchar_t) == 4, "wide strings hold UTF-32");

const Utf8Converter& Converter()
{
    // Created on the thread's first conversion, destroyed when the thread ends.
    thread_local const Utf8Converter converter;
    return converter;
}

std::wstring Decode(const char* data, std::size_t size)
{
    std::wstring result;
    if (!Converter().Decode(data, size, result, nullptr))
        return std::wstring();
    return result;
}

} // namespace

std::wstring StringConversions::StringToWstring(const std::string& text)
{
    return Decode(text.data(), text.size());
}

std::wstring StringConversions::StringToWstring(const char* const& text)
{
    // std::strlen needs a valid pointer, so null is handled first.
    if (text == nullptr)
        return std::wstring();
    return Decode(text, std::strlen(text));
}

bool StringConversions::StringToWstring(const char* data, std::size_t size, std::wstring& out)
{
    if (Converter().Decode(data, size, out, nullptr))
        return true;
    // Decode may have filled out before it failed; clearing it leaves out empty rather than
    // holding a partial text.
    out.clear();
    return false;
}

std::size_t StringConversions::StringToWstringReplacing(const char* data, std::size_t size, std::wstring& out)
{
    std::size_t replacements = 0;
    // Decode only returns false when it is given no counter, so its result is not needed here.
    Converter().Decode(data, size, out, &replacements);
    return replacements;
}

std::wstring StringConversions::Cp437ToWstring(const std::string& text)
{
    // clang-format off
    static const char16_t table[256] = {
        0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
        0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
        0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027, 0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
        0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037, 0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,
        0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047, 0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,
        0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057, 0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,
        0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067, 0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,
        0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077, 0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,
        0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
        0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
        0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
        0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
        0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
        0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
        0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
        0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
    };
    // clang-format on
    std::wstring wide;
    wide.reserve(text.size());
    for (const char byte : text)
        wide += static_cast<wchar_t>(table[static_cast<unsigned char>(byte)]);
    return wide;
}

std::string StringConversions::WstringToString(const std::wstring& text)
{
    std::string result;
    // Encode stops at the first code point it cannot write, so a failure gives an empty string,
    // never a prefix.
    if (!Converter().Encode(text, result))
        return std::string();
    return result;
}

std::string StringConversions::ToString(const std::string& text)
{
    return text;
}

std::string StringConversions::ToString(const std::wstring& text)
{
    return WstringToString(text);
}

std::string StringConversions::ToString(double value)
{
    char buffer[60];
    // snprintf cuts the text to fit the buffer and always ends it with a zero byte; 1.5 gives
    // 1.5000000000000.
    std::snprintf(buffer, sizeof buffer, "%.13f", value);
    return buffer;
}

std::wstring StringConversions::ToWString(double value)
{
    // The formatted sign, digits and separator are read as UTF-8 and widened.
    return StringToWstring(ToString(value));
}

} // namespace VARZO
