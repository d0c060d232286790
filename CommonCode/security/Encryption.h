#pragma once

#include <cstdint>
#include <string>

// Reversible text scrambler with an appended keyed checksum, and a
// hexadecimal codec. It keeps a stored password from standing in plain text
// in a settings file; it is obfuscation, not encryption: anyone holding the
// program can undo it. One object serves one thread at a time.
class Encryption
{
public:
    // Scrambled form: text bytes and six checksum digits, each XOR-ed with a
    // 5-bit mask, then the unmasked seed character. Cut at a zero byte.
    std::string Crypt(const std::string& text);
    // The plain text, or an empty text when the input is too short, damaged
    // or its checksum does not match.
    std::string Decrypt(const std::string& text);

    // Upper-case hexadecimal, high half-byte first.
    std::string CharString2HexString(const std::string& bytes) const;
    // Empty for an odd length. Only 0-9 and A-F are digits: a pair whose first
    // character is no digit gives 0; when only the second is none, the value
    // of the first digit alone.
    std::string HexString2CharString(const std::string& hex) const;

    void Char2Hex(unsigned char byte, char* out) const;
    void Char2WHex(unsigned char byte, wchar_t* out) const;
    void Hex2Char(const char* hex, unsigned char& out) const;
    void WHex2Char(const wchar_t* hex, unsigned char& out) const;
    void CharStr2HexStr(const unsigned char* bytes, char* out, int count) const;
    void CharStr2WHexStr(const unsigned char* bytes, wchar_t* out, int count) const;
    void HexStr2CharStr(const char* hex, unsigned char* out, int count) const;
    void WHexStr2CharStr(const wchar_t* hex, unsigned char* out, int count) const;

    // The seed character that Crypt uses for a given time in seconds: drawn
    // from a private copy of the C library's generator seeded with that time,
    // so that the program's shared generator is left alone.
    static unsigned char SeedCharacter(std::uint32_t seconds);

    // Key of the checksum: start of the running value, multiplier, addend.
    struct Key
    {
        std::uint16_t start;
        std::uint16_t multiplier;
        std::uint16_t addend;
    };
    // The key in use: the setting TOPIQA_SCRAMBLER_KEY (twelve hexadecimal
    // digits: start, multiplier, addend) when it is valid, else the default.
    static Key CurrentKey();
    // False, and the key unchanged, for anything but twelve hexadecimal digits.
    static bool ParseKey(const char* text, Key& key);

private:
    void ResetKey();
    std::uint64_t KeyedChecksum(const std::string& text);

    std::uint16_t runningValue = 0;
    std::uint16_t multiplier = 0;
    std::uint16_t addend = 0;
    std::uint64_t checksum = 0;
};
