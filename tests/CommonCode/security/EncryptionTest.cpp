/*
 * Checks Encryption's scrambling of short texts such as passwords, the hexadecimal form they are
 * stored in, and how the scrambling key is chosen. Crypt adds seven characters. The last of them
 * is a seed character derived from the current time through the C library generator, and the
 * generator's own sequence is left undisturbed. Decrypt returns empty text when the input is
 * short, altered or scrambled with another key. The key comes from TOPIQA_SCRAMBLER_KEY when that
 * variable holds twelve hexadecimal digits, and from a built-in key otherwise.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string>

#include "Encryption.h"

namespace test_Encryption {

namespace {

TEST(EncryptionTest, ScrambledTextReadsBack)
{
    const std::string texts[] = {
        "", "a", "ab", "password", "P@ss w0rd!~{}", "p\xC3\xA4ss\xE2\x82\xAC", std::string(300, 'k'),
    };
    for (const auto& text : texts) {
        Encryption writer;
        const std::string scrambled = writer.Crypt(text);
        // Seven extra characters at every length: 8 for a one-letter text, 307 for the 300-letter
        // one.
        ASSERT_EQ(scrambled.size(), text.size() + 7) << text;
        if (text.size() >= 4) {
            // Texts shorter than four characters could turn up by chance, so only longer ones are
            // checked.
            EXPECT_EQ(scrambled.find(text), std::string::npos) << text;
        }
        // No scrambled byte is below 32, so no control character or zero enters the stored text.
        for (const char c : scrambled)
            EXPECT_GE(static_cast<unsigned char>(c), 32u) << text;

        // Stored as hexadecimal in the settings and read back by another object.
        const std::string stored = writer.CharString2HexString(scrambled);
        EXPECT_EQ(stored.size(), 2 * (text.size() + 7));
        // A separate object reads it, so nothing needed for decoding may stay in the writer.
        Encryption reader;
        EXPECT_EQ(reader.Decrypt(reader.HexString2CharString(stored)), text) << text;
    }
}

TEST(EncryptionTest, VeryLongTextReadsBack)
{
    // The checksum of such a text needs more than the six stored digits.
    const std::string text(400000, '\x7E');
    Encryption encryption;
    EXPECT_EQ(encryption.Decrypt(encryption.Crypt(text)), text);
}

TEST(EncryptionTest, DamagedOrShortInputGivesEmptyText)
{
    Encryption encryption;
    const std::string scrambled = encryption.Crypt("password");
    // Seven characters is the length of a scrambled empty text, yet these are not one, so the
    // result is empty.
    EXPECT_EQ(encryption.Decrypt(scrambled.substr(0, 7)), "");
    EXPECT_EQ(encryption.Decrypt(""), "");

    std::string flipped = scrambled;
    flipped[0] = static_cast<char>(flipped[0] ^ 0x01);
    // Flipping one bit, zeroing a byte and dropping the first character each give empty text, the
    // same result as a scrambled empty text.
    EXPECT_EQ(encryption.Decrypt(flipped), "");

    std::string zeroed = scrambled;
    zeroed[3] = '\0';
    EXPECT_EQ(encryption.Decrypt(zeroed), "");

    EXPECT_EQ(encryption.Decrypt(scrambled.substr(1)), "");
    // The undamaged text still reads back, so each failure above comes from its damage.
    EXPECT_EQ(encryption.Decrypt(scrambled), "password");
}

TEST(EncryptionTest, StoredFormStaysReadable)
{
    // Written by an earlier build; settings files keep such texts.
    Encryption encryption;
    // A fixed input keeps the format and the default key from changing unnoticed.
    EXPECT_EQ(encryption.Decrypt(encryption.HexString2CharString("613768677566315B7F6374212C2E39453E27")), "s3cret Pass");
}

TEST(EncryptionTest, SeedCharacterMatchesTheCLibraryGenerator)
{
    const std::uint32_t seeds[] = {0u, 1u, 42u, 1700000000u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu,
                                   static_cast<std::uint32_t>(std::time(nullptr))};
    for (const std::uint32_t seed : seeds) {
        // The expected value is computed by seeding the C generator here, so SeedCharacter must
        // match this sequence.
        std::srand(seed);
        const int value = std::rand();
        // Bits 8 to 14 of the first value, with bit 5 set: a middle byte of 0xC1 becomes 0x41,
        // then 0x61.
        const auto expected = static_cast<unsigned char>((((value >> 8) & 0xFF) & 0x7F) | 0x20);
        EXPECT_EQ(Encryption::SeedCharacter(seed), expected) << seed;
        const unsigned char seedCharacter = Encryption::SeedCharacter(seed);
        // Setting bit 5 in a seven-bit value leaves 32 to 63 or 96 to 127, never a control
        // character.
        EXPECT_TRUE((seedCharacter >= 32 && seedCharacter <= 63) || (seedCharacter >= 96 && seedCharacter <= 127));
    }
}

TEST(EncryptionTest, CryptUsesTheTimeButLeavesTheSharedGeneratorAlone)
{
    std::srand(12345);
    const int first = std::rand();
    std::srand(12345);
    std::string a;
    std::string b;
    std::time_t before;
    std::time_t after;
    // Repeated until the clock doesn't change during the two calls, so both use the same second as
    // before.
    do {
        before = std::time(nullptr);
        Encryption encryption;
        a = encryption.Crypt("same text");
        b = encryption.Crypt("same text");
        after = std::time(nullptr);
    } while (before != after);
    // Crypt leaves the C generator where it was: the next value after srand(12345) is still the
    // first one.
    EXPECT_EQ(std::rand(), first);
    // The same text scrambled within one second gives the same result.
    EXPECT_EQ(a, b);
    EXPECT_EQ(static_cast<unsigned char>(a.back()), Encryption::SeedCharacter(static_cast<std::uint32_t>(before)));
}

TEST(EncryptionTest, HexadecimalCodec)
{
    Encryption codec;
    EXPECT_EQ(codec.CharString2HexString(std::string("\x00\x7F\xA5\xFF", 4)), "007FA5FF");
    EXPECT_EQ(codec.HexString2CharString("007FA5FF"), std::string("\x00\x7F\xA5\xFF", 4));
    // An odd number of digits gives empty text.
    EXPECT_EQ(codec.HexString2CharString("ABC"), "");
    EXPECT_EQ(codec.HexString2CharString("ffaa"), std::string(2, '\0'));

    // Digits are read up to the first character that is not 0-9 or A-F, and the value so far
    // becomes the byte. So Fz gives 0x0F, zF and ff give 0, 1f gives 1, and a lone 7 gives 7.
    const struct
    {
        const char* pair;
        unsigned char byte;
    } pairs[] = {{"00", 0x00}, {"FF", 0xFF}, {"A5", 0xA5}, {"9C", 0x9C}, {"ff", 0x00},
                 {"zF", 0x00}, {"Fz", 0x0F}, {"1f", 0x01}, {"7", 0x07}};
    for (const auto& p : pairs) {
        // The start value 0xEE shows that every case writes the byte, including those that give
        // zero.
        unsigned char narrow = 0xEE;
        codec.Hex2Char(p.pair, narrow);
        EXPECT_EQ(narrow, p.byte) << p.pair;
        std::wstring wide(p.pair, p.pair + std::char_traits<char>::length(p.pair));
        unsigned char fromWide = 0xEE;
        codec.WHex2Char(wide.c_str(), fromWide);
        EXPECT_EQ(fromWide, p.byte) << p.pair;
    }

    const unsigned char bytes[] = {0x01, 0xAB, 0xF0};
    // Six digits for three bytes, plus the terminating zero.
    char text[7];
    wchar_t wideText[7];
    codec.CharStr2HexStr(bytes, text, 3);
    codec.CharStr2WHexStr(bytes, wideText, 3);
    EXPECT_STREQ(text, "01ABF0");
    EXPECT_EQ(std::wstring(wideText), L"01ABF0");
    unsigned char back[3] = {};
    unsigned char wideBack[3] = {};
    codec.HexStr2CharStr(text, back, 3);
    codec.WHexStr2CharStr(wideText, wideBack, 3);
    EXPECT_EQ(std::string(back, back + 3), std::string(bytes, bytes + 3));
    EXPECT_EQ(std::string(wideBack, wideBack + 3), std::string(bytes, bytes + 3));

    // Two digits plus the terminating zero.
    char one[3];
    wchar_t wideOne[3];
    codec.Char2Hex(0x0E, one);
    codec.Char2WHex(0xE0, wideOne);
    EXPECT_STREQ(one, "0E");
    EXPECT_EQ(std::wstring(wideOne), L"E0");
}

TEST(EncryptionTest, KeyComesFromTheSettingWhenValid)
{
    // Read before the variable is set, so the fallback can be compared against it.
    const Encryption::Key builtIn = Encryption::CurrentKey();
    Encryption writer;
    const std::string withDefault = writer.Crypt("secret");

    // Twelve digits split into three 16-bit values; the last field shows that lowercase digits are
    // accepted.
    setenv("TOPIQA_SCRAMBLER_KEY", "0102A3B4c5d6", 1);
    const Encryption::Key key = Encryption::CurrentKey();
    EXPECT_EQ(key.start, 0x0102);
    EXPECT_EQ(key.multiplier, 0xA3B4);
    EXPECT_EQ(key.addend, 0xC5D6);
    Encryption other;
    EXPECT_EQ(other.Decrypt(other.Crypt("secret")), "secret");
    // Text scrambled with the built-in key reads as empty under another key.
    EXPECT_EQ(other.Decrypt(withDefault), "") << "a different key must not read the text";

    // An empty value, eleven or thirteen digits, or a non-hex character all fall back to the
    // built-in key.
    for (const char* invalid : {"", "0102A3B4C5D", "0102A3B4C5D6F", "0102A3B4C5DG"}) {
        setenv("TOPIQA_SCRAMBLER_KEY", invalid, 1);
        const Encryption::Key fallback = Encryption::CurrentKey();
        EXPECT_EQ(fallback.start, builtIn.start) << invalid;
        EXPECT_EQ(fallback.multiplier, builtIn.multiplier) << invalid;
        EXPECT_EQ(fallback.addend, builtIn.addend) << invalid;
    }
    unsetenv("TOPIQA_SCRAMBLER_KEY");
    // Once the variable is unset, the built-in key reads the first text again.
    EXPECT_EQ(writer.Decrypt(withDefault), "secret");
}

} // namespace

} // namespace test_Encryption
