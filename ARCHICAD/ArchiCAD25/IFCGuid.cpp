/*
 * Converts GUID records between text forms: the 22-character base-64 IFC string, a 20-character
 * base-85 string and the braced hexadecimal form. Every conversion goes through a GuidRecord.
 * getGuidFromString64 and getString64FromGuid pack and unpack it as one 2-digit group and five
 * 4-digit groups, while the base-85 form splits it into four 5-digit groups. The digit helpers
 * read and write fixed-width groups, most significant digit first, and the byte helpers move
 * groups into Data4 in either byte order.
 */
#include "IFCGuid.h"

#include "Conversions.h"

#include <cstdio>
#include <cstring>

namespace {

// A digit's value is its index in this string, so '0' is 0 and 'a' is 36.
const char ifcGuidDigits64[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz_$";
const char ifcGuidDigits85[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz!#$%&^|*+,-./:;<=>?~`@_";
const std::uint64_t ifcGuidLimit85 = 4437053125ULL; // 85^5

// The value of a digit in the alphabet; -1 outside it (and for the NUL).
int DigitValue(const char* alphabet, char c)
{
    // strchr also finds the terminating NUL, which would otherwise read as a digit worth the
    // alphabet's length.
    if (c == '\0')
        return -1;
    const char* found = std::strchr(alphabet, c);
    return found != nullptr ? static_cast<int>(found - alphabet) : -1;
}

// Reads count digits, most significant first; false for a foreign character.
bool ReadDigits(const char* alphabet, std::uint64_t base, const char* text, int count, std::uint64_t& value)
{
    value = 0;
    for (int i = 0; i < count; ++i)
    {
        const int digit = DigitValue(alphabet, text[i]);
        if (digit < 0)
            return false;
        // Reading "1a" in base 64 gives 1 * 64 + 36 = 100.
        value = value * base + static_cast<std::uint64_t>(digit);
    }
    return true;
}

// Appends value as exactly count digits; false when it does not fit.
bool AppendDigits(const char* alphabet, std::uint64_t base, std::uint64_t value, int count, char* buffer)
{
    // Holds up to seven digits plus the NUL. strcat needs buffer to be NUL-terminated already,
    // which is why both callers empty it first.
    char digits[8];
    for (int i = count - 1; i >= 0; --i)
    {
        digits[i] = alphabet[value % base];
        value /= base;
    }
    // A value left over after count divisions means it needs more than count digits.
    if (value != 0)
        return false;
    digits[count] = '\0';
    std::strcat(buffer, digits);
    return true;
}

std::uint32_t Bytes24(const std::uint8_t* bytes)
{
    return (static_cast<std::uint32_t>(bytes[0]) << 16) | (static_cast<std::uint32_t>(bytes[1]) << 8) | bytes[2];
}

std::uint32_t LittleEndian32(const std::uint8_t* bytes)
{
    return static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8)
           | (static_cast<std::uint32_t>(bytes[2]) << 16) | (static_cast<std::uint32_t>(bytes[3]) << 24);
}

void PutBytes(std::uint64_t value, int count, std::uint8_t* bytes, bool bigEndian)
{
    for (int i = 0; i < count; ++i)
    {
        // Big-endian puts the top byte first: 0x123456 over three bytes gives 12 34 56, while
        // little-endian gives 56 34 12.
        const int shift = 8 * (bigEndian ? count - 1 - i : i);
        bytes[i] = static_cast<std::uint8_t>((value >> shift) & 0xFF);
    }
}

} // namespace

int getGuidFromString64(const char* string64, GuidRecord* guid)
{
    // The length and alphabet check is the library's GlobalId check.
    if (guid == nullptr || !Korvalith_internal::Conversions::IsValidIfcGuid(string64))
        return 0;
    std::uint64_t pieces[6];
    // The groups start at offsets 0, 2, 6, 10, 14 and 18: two digits, then five groups of four
    // digits of 24 bits each, ending at character 22.
    for (int i = 0; i < 6; ++i)
        if (!ReadDigits(ifcGuidDigits64, 64, string64 + (i == 0 ? 0 : 4 * i - 2), i == 0 ? 2 : 4, pieces[i]))
            return 0;
    // Data1 is the first piece placed above the second piece's 24 bits. The third piece splits
    // into Data2 and Data3's top byte, and the fourth into Data3's low byte and Data4[0..1].
    guid->Data1 = (pieces[0] << 24) + pieces[1];
    guid->Data2 = static_cast<std::uint16_t>(pieces[2] >> 8);
    guid->Data3 = static_cast<std::uint16_t>(((pieces[2] & 0xFF) << 8) | (pieces[3] >> 16));
    PutBytes(pieces[3] & 0xFFFF, 2, guid->Data4, true);
    PutBytes(pieces[4], 3, guid->Data4 + 2, true);
    PutBytes(pieces[5], 3, guid->Data4 + 5, true);
    return 1;
}

char* getString64FromGuid(const GuidRecord* guid, char* buffer, int capacity)
{
    // 23 is the 22 digits plus the NUL.
    if (guid == nullptr || buffer == nullptr || capacity < 23)
        return nullptr;
    const std::uint64_t numbers[6] = {guid->Data1 >> 24,
                                      guid->Data1 & 0xFFFFFF,
                                      (static_cast<std::uint64_t>(guid->Data2) << 8) | (guid->Data3 >> 8),
                                      (static_cast<std::uint64_t>(guid->Data3 & 0xFF) << 16)
                                          | (static_cast<std::uint64_t>(guid->Data4[0]) << 8) | guid->Data4[1],
                                      Bytes24(guid->Data4 + 2),
                                      Bytes24(guid->Data4 + 5)};
    buffer[0] = '\0';
    for (int i = 0; i < 6; ++i)
        if (!AppendDigits(ifcGuidDigits64, 64, numbers[i], i == 0 ? 2 : 4, buffer))
        {
            // A failure leaves an empty string rather than a partial one.
            buffer[0] = '\0';
            return nullptr;
        }
    return buffer;
}

char* String64_To_HexaGuidString(const char* string64, char* buffer, int capacity)
{
    GuidRecord guid;
    // 39 is the 38 characters of the braced form (32 hex digits, four dashes and two braces) plus
    // the NUL.
    if (getGuidFromString64(string64, &guid) == 0 || buffer == nullptr || capacity < 39)
        return nullptr;
    std::snprintf(buffer, static_cast<std::size_t>(capacity), "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  static_cast<unsigned>(guid.Data1 & 0xFFFFFFFF), guid.Data2, guid.Data3, guid.Data4[0], guid.Data4[1],
                  guid.Data4[2], guid.Data4[3], guid.Data4[4], guid.Data4[5], guid.Data4[6], guid.Data4[7]);
    return buffer;
}

char* String64_To_String85(const char* string64, char* buffer, int capacity)
{
    GuidRecord guid;
    if (getGuidFromString64(string64, &guid) == 0 || buffer == nullptr || capacity < 21)
        return nullptr;
    // Data4's halves are read little-endian here; String85_To_String64 writes them back the same
    // way, so a round trip keeps the bytes in place.
    const std::uint64_t groups[4] = {guid.Data1, (static_cast<std::uint64_t>(guid.Data2) << 16) | guid.Data3,
                                     LittleEndian32(guid.Data4), LittleEndian32(guid.Data4 + 4)};
    buffer[0] = '\0';
    for (const std::uint64_t group : groups)
        if (group >= ifcGuidLimit85 || !AppendDigits(ifcGuidDigits85, 85, group, 5, buffer))
        {
            buffer[0] = '\0';
            return nullptr;
        }
    return buffer;
}

char* String85_To_String64(const char* string85, char* buffer, int capacity)
{
    // The input must be exactly 20 characters, four 5-digit groups; the buffer and capacity checks
    // are left to getString64FromGuid.
    if (string85 == nullptr || std::strlen(string85) != 20)
        return nullptr;
    std::uint64_t groups[4];
    for (int i = 0; i < 4; ++i)
        if (!ReadDigits(ifcGuidDigits85, 85, string85 + 5 * i, 5, groups[i]))
            return nullptr;
    GuidRecord guid;
    guid.Data1 = groups[0];
    guid.Data2 = static_cast<std::uint16_t>((groups[1] >> 16) & 0xFFFF);
    guid.Data3 = static_cast<std::uint16_t>(groups[1] & 0xFFFF);
    PutBytes(groups[2], 4, guid.Data4, false);
    PutBytes(groups[3], 4, guid.Data4 + 4, false);
    return getString64FromGuid(&guid, buffer, capacity);
}
