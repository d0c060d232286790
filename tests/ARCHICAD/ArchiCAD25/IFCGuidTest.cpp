/*
 * Tests the IFC GlobalId conversions: 22-character base-64 text to a GUID record and back, to
 * braced hex text, and through a 20-character base-85 form. The helpers turn each conversion path
 * into a string and replace a null return with a marker. The edge-case table can then compare one
 * string per path and input. Further tests compare the results with the library's own compression,
 * require too-small buffers to stay untouched, and bound the first number of a record at 36 bits.
 */
#include "IFCGuid.h"

#include "Conversions.h"
#include "StringConversions.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace test_IFCGuid {

namespace {

// The 39 bytes hold the 38 characters of a braced GUID plus the terminator; a buffer of 38 is
// refused.
std::string Hex(const char* globalId)
{
    char buffer[39];
    return String64_To_HexaGuidString(globalId, buffer, sizeof buffer) != nullptr ? buffer : "<null>";
}

// The text is decoded into a record and then encoded again. Decoding signals failure with 0, and
// 23 bytes hold the 22 characters plus the terminator.
std::string Back(const char* globalId)
{
    GuidRecord guid;
    if (getGuidFromString64(globalId, &guid) == 0)
        return "<fail>";
    char buffer[23];
    return getString64FromGuid(&guid, buffer, sizeof buffer) != nullptr ? buffer : "<null>";
}

// The text goes out to base 85 and back. The length check confirms that the 20-character form
// fills the 21-byte buffer.
std::string Via85(const char* globalId)
{
    char text85[21];
    if (String64_To_String85(globalId, text85, sizeof text85) == nullptr)
        return "<null 85>";
    EXPECT_EQ(std::strlen(text85), 20u) << globalId;
    char buffer[23];
    return String85_To_String64(text85, buffer, sizeof buffer) != nullptr ? buffer : "<null 64>";
}

TEST(IFCGuid, EdgeCaseTable)
{
    const std::string fail = "<fail>";
    // Each row gives the expected result of every path. Texts of 21 or 23 characters, the empty
    // text, and texts containing a blank, a minus or a plus fail on every path. The third row's
    // hex value comes from Hex itself, so that row only requires the three paths to agree.
    const struct
    {
        const char* globalId;
        std::string back;
        std::string hex;
        std::string via85;
    } cases[] = {
        {"0000000000000000000000", "0000000000000000000000", "{00000000-0000-0000-0000-000000000000}",
         "0000000000000000000000"},
        {"3$$$$$$$$$$$$$$$$$$$$$", "3$$$$$$$$$$$$$$$$$$$$$", "{FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF}",
         "3$$$$$$$$$$$$$$$$$$$$$"},
        {"1x2y3z4_5$6a7B8c9D0eFg", "1x2y3z4_5$6a7B8c9D0eFg", Hex("1x2y3z4_5$6a7B8c9D0eFg"), "1x2y3z4_5$6a7B8c9D0eFg"},
        {"000000000000000000000", fail, "<null>", "<null 85>"},
        {"00000000000000000000000", fail, "<null>", "<null 85>"},
        {"000000000 000000000000", fail, "<null>", "<null 85>"},
        {"000000000-000000000000", fail, "<null>", "<null 85>"},
        {"000000000+000000000000", fail, "<null>", "<null 85>"},
        {"", fail, "<null>", "<null 85>"},
        // Beyond "3" the first number leaves 32 bits: kept by the compressed form, cut by the braced text.
        {"4000000000000000000001", "4000000000000000000001", "{00000000-0000-0000-0000-000000000001}",
         "4000000000000000000001"},
        {"5000000000000000000000", "5000000000000000000000", "{40000000-0000-0000-0000-000000000000}", "<null 85>"},
        {"$$$$$$$$$$$$$$$$$$$$$$", "$$$$$$$$$$$$$$$$$$$$$$", "{FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF}", "<null 85>"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(Back(c.globalId), c.back) << c.globalId;
        EXPECT_EQ(Hex(c.globalId), c.hex) << c.globalId;
        EXPECT_EQ(Via85(c.globalId), c.via85) << c.globalId;
    }
    // Lower and upper case letters are different digits.
    EXPECT_NE(Hex("000000000000000000000a"), Hex("000000000000000000000A"));
}

TEST(IFCGuid, AgreesWithTheLibraryCompression)
{
    // Each GUID compressed by Conversions::GuidToIfcGuid must expand back to the same braced text
    // and survive the base-85 round trip.
    for (const wchar_t* text : {L"00000000-0000-0000-0000-000000000000", L"0123ABCD-4567-89EF-FEDC-BA9876543210",
                                L"FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFE", L"7C0D5E9A-1B2C-4D3E-8F40-5162738495A6"})
    {
        const std::string globalId =
            VARZO::StringConversions::WstringToString(Korvalith_internal::Conversions::GuidToIfcGuid(text));
        std::string braced = "{" + VARZO::StringConversions::WstringToString(text) + "}";
        EXPECT_EQ(Hex(globalId.c_str()), braced);
        EXPECT_EQ(Via85(globalId.c_str()), globalId);
    }
}

TEST(IFCGuid, CapacitiesBelowTheNeedLeaveTheBufferAlone)
{
    GuidRecord guid;
    char buffer[64];
    std::strcpy(buffer, "untouched");
    // Each call receives one byte less than its result needs and must return null without writing.
    // With exactly enough room, each call succeeds.
    EXPECT_EQ(getString64FromGuid(&guid, buffer, 22), nullptr);
    EXPECT_STREQ(buffer, "untouched");
    EXPECT_EQ(String64_To_HexaGuidString("0000000000000000000000", buffer, 38), nullptr);
    EXPECT_STREQ(buffer, "untouched");
    EXPECT_EQ(String64_To_String85("0000000000000000000000", buffer, 20), nullptr);
    EXPECT_STREQ(buffer, "untouched");
    EXPECT_EQ(String85_To_String64("00000000000000000000", buffer, 22), nullptr);
    EXPECT_STREQ(buffer, "untouched");
    EXPECT_NE(getString64FromGuid(&guid, buffer, 23), nullptr);
    EXPECT_NE(String64_To_HexaGuidString("0000000000000000000000", buffer, 39), nullptr);
    EXPECT_NE(String64_To_String85("0000000000000000000000", buffer, 21), nullptr);
    EXPECT_NE(String85_To_String64("00000000000000000000", buffer, 23), nullptr);
    // Enough room is not sufficient: a 19-character text, and a 20-character text containing a
    // double quote, are both refused.
    EXPECT_EQ(String85_To_String64("0000000000000000000", buffer, 23), nullptr);
    EXPECT_EQ(String85_To_String64("0000000000000000000\"", buffer, 23), nullptr);
}

TEST(IFCGuid, AFirstNumberOfThirtySixBitsHasNoGlobalId)
{
    GuidRecord guid;
    // A first number of 2 to the 36th has no 22-character form. Encoding it returns null and
    // leaves an empty string, while one less encodes as six '$' digits.
    guid.Data1 = 1ULL << 36;
    char buffer[23] = "stale";
    EXPECT_EQ(getString64FromGuid(&guid, buffer, sizeof buffer), nullptr);
    EXPECT_STREQ(buffer, "");
    guid.Data1 = (1ULL << 36) - 1;
    EXPECT_STREQ(getString64FromGuid(&guid, buffer, sizeof buffer), "$$$$$$0000000000000000");
}

} // namespace

} // namespace test_IFCGuid
