/*
 * Scrambles short texts reversibly and converts bytes to and from hexadecimal. Crypt appends a
 * six-digit keyed checksum to the text, XORs every byte of both with a 5-bit mask taken from a
 * small seed-driven stream, and appends the seed. Decrypt reads the seed from the end, applies the
 * same XOR stream again, and accepts the text only when the recomputed checksum matches. The seed
 * comes from a private rand()-like generator seeded with the current second. The checksum key is
 * read from the environment on each checksum, so Crypt and Decrypt agree only under the same key.
 */
#include "Encryption.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

// Default key of the checksum. Settings written with one key are read back
// only with the same one; the setting TOPIQA_SCRAMBLER_KEY replaces it.
constexpr Encryption::Key defaultKey{0xB7E1, 0x6F2D, 0x3C6B};

// Mask for the first byte of each pair; the final & 0x1F keeps it in 0..31, so the XOR changes
// only the low five bits of a byte.
unsigned char EvenMask(unsigned char s)
{
    return static_cast<unsigned char>((29u * s + 71u) & 0xFF) & 0x1F;
}

unsigned char OddMask(unsigned char s)
{
    return static_cast<unsigned char>((53u * s + 17u) & 0xFF) & 0x1F;
}

// Seed for the next pair, kept to 8 bits, so the stream depends only on the starting seed byte and
// the position.
unsigned char NextSeed(unsigned char s)
{
    return static_cast<unsigned char>((141u * s + 89u) & 0xFF);
}

// XORs the first length bytes in place, two per seed step; applying it twice with the same seed
// restores the bytes, which is how Decrypt undoes Crypt. Example: length 5 masks bytes 0 and 1
// with the first seed, bytes 2 and 3 with the next, and byte 4 alone with the even mask of the
// third.
void ApplyMaskStream(std::string& region, std::size_t length, unsigned char seed)
{
    std::size_t i = 0;
    for (; i + 1 < length; i += 2) {
        region[i] = static_cast<char>(static_cast<unsigned char>(region[i]) ^ EvenMask(seed));
        region[i + 1] = static_cast<char>(static_cast<unsigned char>(region[i + 1]) ^ OddMask(seed));
        seed = NextSeed(seed);
    }
    // Odd length: the last byte has no partner and takes the even mask of the seed reached so far.
    if (i < length)
        region[i] = static_cast<char>(static_cast<unsigned char>(region[i]) ^ EvenMask(seed));
}

// The checksum as Crypt stores it: "%.6lX", first six characters.
std::string ChecksumText(std::uint64_t checksum)
{
    char buffer[32];
    // The .6 precision pads to at least six digits, so 0x1A3 becomes 0001A3; a seven-digit
    // checksum keeps only its first six digits after substr.
    std::snprintf(buffer, sizeof buffer, "%.6" PRIX64, checksum);
    return std::string(buffer).substr(0, 6);
}

// A private copy of the C library's rand() (additive feedback generator,
// degree 31, separation 3), so that stored scrambled texts keep their form
// without reseeding the generator the rest of the program shares.
class CLibraryRandom
{
public:
    // Seed 0 is treated as 1. The table is filled from the seed by a multiplicative step computed
    // in two parts, so no intermediate product leaves 32 bits. The first 310 outputs are then
    // discarded, and a given seed always yields the same sequence.
    explicit CLibraryRandom(std::uint32_t seed)
    {
        if (seed == 0)
            seed = 1;
        state[0] = static_cast<std::int32_t>(seed);
        std::int32_t word = static_cast<std::int32_t>(seed);
        for (int i = 1; i < degree; ++i) {
            const long hi = word / 127773;
            const long lo = word % 127773;
            word = static_cast<std::int32_t>(16807 * lo - 2836 * hi);
            if (word < 0)
                word += 2147483647;
            state[i] = word;
        }
        front = separation;
        rear = 0;
        for (int i = 0; i < degree * 10; ++i)
            Next();
    }

    // Adds the word at front to the word at rear with 32-bit wraparound and stores the sum back at
    // front. It advances both indices round the 31-word table and returns the sum without its
    // lowest bit, which is never negative.
    std::int32_t Next()
    {
        const std::uint32_t value = static_cast<std::uint32_t>(state[front]) + static_cast<std::uint32_t>(state[rear]);
        state[front] = static_cast<std::int32_t>(value);
        front = (front + 1) % degree;
        rear = (rear + 1) % degree;
        return static_cast<std::int32_t>(value >> 1);
    }

private:
    static constexpr int degree = 31;
    static constexpr int separation = 3;
    std::int32_t state[degree];
    int front;
    int rear;
};

// Only upper-case letters count; a to f give -1 like any other character.
int DigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Combines two digit values: -1 for high gives 0, and -1 for low gives the high digit alone, so
// "A" followed by "x" gives 10.
unsigned char PairValue(int high, int low)
{
    if (high < 0)
        return 0;
    if (low < 0)
        return static_cast<unsigned char>(high);
    return static_cast<unsigned char>(high * 16 + low);
}

int WideDigitValue(wchar_t c)
{
    if (c >= L'0' && c <= L'9')
        return c - L'0';
    if (c >= L'A' && c <= L'F')
        return c - L'A' + 10;
    return -1;
}

const char hexDigits[] = "0123456789ABCDEF";

} // namespace

// Uses bits 8 to 14 of the first output and forces bit 5 on, so the character lies in 32..127 and
// is never zero; the seed byte itself therefore never triggers Crypt's cut at a zero byte.
unsigned char Encryption::SeedCharacter(std::uint32_t seconds)
{
    CLibraryRandom generator(seconds);
    const std::int32_t value = generator.Next();
    return static_cast<unsigned char>((((value >> 8) & 0xFF) & ~0x80) | 0x20);
}

// Reads the key again on each call, so a changed TOPIQA_SCRAMBLER_KEY takes effect with the next
// checksum.
void Encryption::ResetKey()
{
    const Key key = CurrentKey();
    runningValue = key.start;
    multiplier = key.multiplier;
    addend = key.addend;
    checksum = 0;
}

// Each byte is XORed with the high byte of the 16-bit running value and the result is added to the
// sum. The running value then advances as (running + mixed) * multiplier + addend modulo 65536.
// The sum grows by at most 255 a byte, so it fits six hex digits for texts up to 65793 bytes;
// counting stops at the first zero byte.
std::uint64_t Encryption::KeyedChecksum(const std::string& text)
{
    ResetKey();
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte == 0)
            break;
        const auto mixed = static_cast<unsigned char>(byte ^ (runningValue >> 8));
        runningValue = static_cast<std::uint16_t>((runningValue + mixed) * multiplier + addend);
        checksum += mixed;
    }
    return checksum;
}

std::string Encryption::Crypt(const std::string& text)
{
    // The seed depends on the second at which Crypt runs, so the same text scrambles differently
    // at different times, while Decrypt needs only the trailing seed.
    const unsigned char seed = SeedCharacter(static_cast<std::uint32_t>(std::time(nullptr)));
    std::string result = text + ChecksumText(KeyedChecksum(text));
    // Masks the text and the checksum digits together; the seed appended afterwards stays
    // unmasked, so Decrypt can read it.
    ApplyMaskStream(result, result.size(), seed);
    result.push_back(static_cast<char>(seed));
    // A masked byte becomes zero only when it equalled its mask; from there on the result, seed
    // included, is dropped.
    const std::size_t zero = result.find('\0');
    if (zero != std::string::npos)
        result.erase(zero);
    return result;
}

std::string Encryption::Decrypt(const std::string& text)
{
    // Seven characters are six checksum digits and the seed with no text; Crypt of an empty text
    // gives exactly that, and the empty answer is the same.
    if (text.size() <= 7)
        return std::string();
    const auto seed = static_cast<unsigned char>(text.back());
    std::string region = text.substr(0, text.size() - 1);
    ApplyMaskStream(region, region.size(), seed);
    // Taken before the zero cut, so a cut inside the text or checksum shows up as a region shorter
    // than expected.
    const std::size_t plainLength = region.size() - 6;
    const std::size_t zero = region.find('\0');
    if (zero != std::string::npos)
        region.erase(zero);
    if (region.size() < plainLength)
        return std::string();
    const std::string plain = region.substr(0, plainLength);
    const std::string storedText = region.substr(plainLength);
    // strtoull stops at the first character that is no hex digit and uses only the digits before
    // it.
    const unsigned long long stored = std::strtoull(storedText.c_str(), nullptr, 16);
    // Compare in the form Crypt stored, so that a checksum wider than six
    // digits (very long texts) still reads back.
    const std::string expectedText = ChecksumText(KeyedChecksum(plain));
    const unsigned long long expected = std::strtoull(expectedText.c_str(), nullptr, 16);
    if (stored != expected)
        return std::string();
    return plain;
}

std::string Encryption::CharString2HexString(const std::string& bytes) const
{
    std::string result;
    result.reserve(bytes.size() * 2);
    // Each byte gives two characters, so 'Z' (0x5A) becomes "5A".
    for (const char c : bytes) {
        char pair[3];
        Char2Hex(static_cast<unsigned char>(c), pair);
        result.append(pair, 2);
    }
    return result;
}

std::string Encryption::HexString2CharString(const std::string& hex) const
{
    std::string result;
    // An odd length is rejected whole rather than decoding a trailing half pair.
    if (hex.size() % 2 != 0)
        return result;
    result.reserve(hex.size() / 2);
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        unsigned char byte = 0;
        Hex2Char(hex.c_str() + i, byte);
        result.push_back(static_cast<char>(byte));
    }
    return result;
}

// out must hold three characters: two digits and the terminator.
void Encryption::Char2Hex(unsigned char byte, char* out) const
{
    out[0] = hexDigits[byte >> 4];
    out[1] = hexDigits[byte & 15];
    out[2] = '\0';
}

void Encryption::Char2WHex(unsigned char byte, wchar_t* out) const
{
    out[0] = static_cast<wchar_t>(hexDigits[byte >> 4]);
    out[1] = static_cast<wchar_t>(hexDigits[byte & 15]);
    out[2] = L'\0';
}

void Encryption::Hex2Char(const char* hex, unsigned char& out) const
{
    const int high = DigitValue(hex[0]);
    out = high < 0 ? 0 : PairValue(high, DigitValue(hex[1]));
}

void Encryption::WHex2Char(const wchar_t* hex, unsigned char& out) const
{
    const int high = WideDigitValue(hex[0]);
    out = high < 0 ? 0 : PairValue(high, WideDigitValue(hex[1]));
}

// out must hold 2 * count + 1 characters; for count 0 or less only out[0] is written, as the
// terminator.
void Encryption::CharStr2HexStr(const unsigned char* bytes, char* out, int count) const
{
    for (int i = 0; i < count; ++i)
        Char2Hex(bytes[i], out + 2 * i);
    out[count > 0 ? 2 * count : 0] = '\0';
}

void Encryption::CharStr2WHexStr(const unsigned char* bytes, wchar_t* out, int count) const
{
    for (int i = 0; i < count; ++i)
        Char2WHex(bytes[i], out + 2 * i);
    out[count > 0 ? 2 * count : 0] = L'\0';
}

// Reads 2 * count characters and writes count bytes with no terminator; non-digits decode as
// Hex2Char describes.
void Encryption::HexStr2CharStr(const char* hex, unsigned char* out, int count) const
{
    for (int i = 0; i < count; ++i)
        Hex2Char(hex + 2 * i, out[i]);
}

void Encryption::WHexStr2CharStr(const wchar_t* hex, unsigned char* out, int count) const
{
    for (int i = 0; i < count; ++i)
        WHex2Char(hex + 2 * i, out[i]);
}

// Accepts exactly twelve hex digits in either case: the first four become start, the next four
// multiplier, the last four addend, so "000100020003" gives 1, 2, 3. A null pointer, as getenv
// gives for an unset variable, is rejected.
bool Encryption::ParseKey(const char* text, Key& key)
{
    if (!text || std::strlen(text) != 12 || std::strspn(text, "0123456789ABCDEFabcdef") != 12)
        return false;
    const std::uint64_t value = std::strtoull(text, nullptr, 16);
    key.start = static_cast<std::uint16_t>(value >> 32);
    key.multiplier = static_cast<std::uint16_t>(value >> 16);
    key.addend = static_cast<std::uint16_t>(value);
    return true;
}

// Starts from the default and lets ParseKey overwrite it, so an invalid setting leaves the default
// in place.
Encryption::Key Encryption::CurrentKey()
{
    Key key = defaultKey;
    ParseKey(std::getenv("TOPIQA_SCRAMBLER_KEY"), key);
    return key;
}
