/*
 * Checks JsonHelper's getters, mergers, builders and parsers on RapidJSON documents in two
 * flavours: the narrow rapidjson::Document and the wide WDocument, which is parsed from UTF-8
 * text. Table-driven cases read each member through every getter, with outputs preset to a marker
 * so that a refusal can be shown to leave them unchanged. The throwing overloads are checked
 * through the error code they raise. Later tests cover time and token answers, values built for
 * request bodies, and serialization. They also cover the nesting and encoding checks made by Parse
 * and SplitArray, including that no read goes past a text's terminating NUL.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "support/ExpectCode.h"
#include "JsonHelper.h"
#include "KV_Exception.h"
#include "KV_RequestData.h"
#include "KV_TokenData.h"
#include "StringConversions.h"

namespace test_JsonHelper {

using namespace Korvalith_internal;

namespace {

// A parse error fails the calling test and prints the text, but the document is returned either
// way.
rapidjson::Document ParseUtf8(const std::string& text)
{
    rapidjson::Document document;
    document.Parse(text.c_str(), text.size());
    EXPECT_FALSE(document.HasParseError()) << text;
    return document;
}

// Parses UTF-8 source into the wide document, so strings are turned into wide characters while
// parsing.
WDocument ParseWide(const std::string& text)
{
    WDocument document;
    document.Parse<rapidjson::kParseDefaultFlags, rapidjson::UTF8<>>(text.c_str());
    EXPECT_FALSE(document.HasParseError()) << text;
    return document;
}

std::wstring Wide(const std::string& text)
{
    return VARZO::StringConversions::StringToWstring(text);
}

// Members span a small integer, a fraction, an integral double, an exponent, 2^32 + 1, a negative,
// the largest signed and the largest unsigned 64-bit values, and three values that are not
// numbers.
const std::string NUMBERS = R"({
    "one": 1, "fraction": 1.5, "five": 5.0, "exponent": 1e2, "big": 4294967297, "minus": -1,
    "max": 9223372036854775807, "above": 18446744073709551615, "digits": "5", "flag": true, "nothing": null
})";

// For each member, this records whether each getter accepts it and what value it writes; for a
// refused getter, the value field is unused.
struct NumberCase
{
    const char* name;
    bool intOk;
    int intValue;
    bool unsignedOk;
    unsigned unsignedValue;
    bool longOk;
    long longValue;
    bool unsignedLongOk;
    unsigned long unsignedLongValue;
    bool doubleOk;
    double doubleValue;
};

constexpr unsigned long ULONG_ALL = std::numeric_limits<unsigned long>::max();
constexpr long LONG_TOP = std::numeric_limits<long>::max();

// Narrower types take the low bits: 4294967297 is 2^32 + 1, so int and unsigned read 1, and -1
// reads as all ones in unsigned types. The signed 64-bit maximum has its low 32 bits all set, so
// int reads -1. Numbers written as doubles, even 5.0 or 1e2, are refused by every integer getter.
// 18446744073709551615 lies beyond signed 64 bits, so only the double getter takes it. The long
// columns here take long as 64 bits.
const NumberCase NUMBER_CASES[] = {
    {"one", true, 1, true, 1u, true, 1, true, 1ul, true, 1.0},
    {"fraction", false, 0, false, 0u, false, 0, false, 0ul, true, 1.5},
    {"five", false, 0, false, 0u, false, 0, false, 0ul, true, 5.0},
    {"exponent", false, 0, false, 0u, false, 0, false, 0ul, true, 100.0},
    {"big", true, 1, true, 1u, true, 4294967297L, true, 4294967297ul, true, 4294967297.0},
    {"minus", true, -1, true, 0xFFFFFFFFu, true, -1, true, ULONG_ALL, true, -1.0},
    {"max", true, -1, true, 0xFFFFFFFFu, true, LONG_TOP, true, 9223372036854775807ul, true, 9223372036854775807.0},
    {"above", false, 0, false, 0u, false, 0, false, 0ul, true, 18446744073709551615.0},
    {"digits", false, 0, false, 0u, false, 0, false, 0ul, false, 0.0},
    {"flag", false, 0, false, 0u, false, 0, false, 0ul, false, 0.0},
    {"nothing", false, 0, false, 0u, false, 0, false, 0ul, false, 0.0},
    {"missing", false, 0, false, 0u, false, 0, false, 0ul, false, 0.0},
};

// Runs every number getter of one flavour over the table; a refused member
// must leave the output as it was.
template <typename Value, typename Name>
void CheckNumberGetters(const Value& document, Name (*name)(const char*))
{
    for (const NumberCase& c : NUMBER_CASES) {
        SCOPED_TRACE(c.name);
        const Name key = name(c.name);
        // Every output starts at 42, so a refused call is seen to leave its output untouched.
        int i = 42;
        unsigned u = 42;
        long l = 42;
        unsigned long ul = 42;
        long long ll = 42;
        double d = 42.0;
        EXPECT_EQ(c.intOk, JsonHelper::GetAsInteger(document, key, i));
        EXPECT_EQ(c.intOk ? c.intValue : 42, i);
        EXPECT_EQ(c.unsignedOk, JsonHelper::GetAsUnsignedInteger(document, key, u));
        EXPECT_EQ(c.unsignedOk ? c.unsignedValue : 42u, u);
        EXPECT_EQ(c.longOk, JsonHelper::GetAsLong(document, key, l));
        EXPECT_EQ(c.longOk ? c.longValue : 42, l);
        // GetAsLongLong is checked against the long columns, since both are 64-bit here.
        EXPECT_EQ(c.longOk, JsonHelper::GetAsLongLong(document, key, ll));
        EXPECT_EQ(c.longOk ? c.longValue : 42, ll);
        EXPECT_EQ(c.unsignedLongOk, JsonHelper::GetAsUnsignedLong(document, key, ul));
        EXPECT_EQ(c.unsignedLongOk ? c.unsignedLongValue : 42ul, ul);
        EXPECT_EQ(c.doubleOk, JsonHelper::GetAsDouble(document, key, d));
        EXPECT_DOUBLE_EQ(c.doubleOk ? c.doubleValue : 42.0, d);
    }
}

// The name converters are passed as function pointers, so the key type follows the document
// flavour inside the template.
std::string NarrowName(const char* text)
{
    return text;
}

std::wstring WideName(const char* text)
{
    return Wide(text);
}

} // namespace

TEST(JsonHelperTest, NumberGettersAcceptOnlyIntegersWithinSigned64BitsInBothFlavours)
{
    CheckNumberGetters(ParseUtf8(NUMBERS), &NarrowName);
    CheckNumberGetters(ParseWide(NUMBERS), &WideName);
}

TEST(JsonHelperTest, BooleansAreOnlyTrueAndFalse)
{
    const auto document = ParseUtf8(R"({"yes": true, "no": false, "one": 1, "text": "true", "nothing": null})");
    const struct
    {
        const char* name;
        bool ok;
        bool value;
    } cases[] = {{"yes", true, true}, {"no", true, false}, {"one", false, true}, {"text", false, true},
                 {"nothing", false, true}, {"missing", false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // flag starts true, and a refusal must leave it so; the number 1, the text true and null
        // are all refused.
        bool flag = true;
        EXPECT_EQ(c.ok, JsonHelper::GetAsBool(document, c.name, flag));
        EXPECT_EQ(c.value, flag);
    }
}

TEST(JsonHelperTest, StringsAreReadUpToTheFirstNulAndConvertedWhole)
{
    const std::string text = "{\"cut\": \"ab\\u0000cd\", \"smile\": \"x\\ud83d\\ude00y\", \"twice\": \"first\","
                             " \"twice\": \"second\", \"number\": 5, \"nothing\": null}";
    const auto utf8 = ParseUtf8(text);
    const auto wide = ParseWide(text);

    std::string narrow;
    EXPECT_TRUE(JsonHelper::GetAsString(utf8, "cut", narrow));
    EXPECT_EQ("ab", narrow);
    std::wstring out;
    EXPECT_TRUE(JsonHelper::GetAsString(utf8, "cut", out));
    EXPECT_EQ(L"ab", out);
    EXPECT_TRUE(JsonHelper::GetAsString(wide, L"cut", out));
    EXPECT_EQ(L"ab", out);

    // A character beyond the 16-bit range stays one wide character.
    EXPECT_TRUE(JsonHelper::GetAsString(utf8, "smile", out));
    // wchar_t holds the whole code point 0x1F600 here, so the escaped surrogate pair becomes one
    // character.
    EXPECT_EQ(std::wstring(L"x") + wchar_t(0x1F600) + L"y", out);
    EXPECT_TRUE(JsonHelper::GetAsString(wide, L"smile", out));
    EXPECT_EQ(std::wstring(L"x") + wchar_t(0x1F600) + L"y", out);

    // With a duplicated name, the first occurrence is read.
    EXPECT_TRUE(JsonHelper::GetAsString(utf8, "twice", narrow));
    EXPECT_EQ("first", narrow);
    EXPECT_TRUE(JsonHelper::GetAsString(wide, L"twice", out));
    EXPECT_EQ(L"first", out);

    out = L"kept";
    EXPECT_FALSE(JsonHelper::GetAsString(utf8, "number", out));
    EXPECT_FALSE(JsonHelper::GetAsString(utf8, "nothing", out));
    // Names are matched case-sensitively, so Number is missing and out stays kept.
    EXPECT_FALSE(JsonHelper::GetAsString(wide, L"Number", out));
    EXPECT_EQ(L"kept", out);

    // The value itself as a string.
    EXPECT_TRUE(JsonHelper::GetAsString(utf8["twice"], out));
    EXPECT_EQ(L"first", out);
    // The number member is refused when passed as a value too.
    EXPECT_FALSE(JsonHelper::GetAsString(wide[L"number"], out));
}

TEST(JsonHelperTest, InvalidUtf8ReadsAsAnEmptyWideText)
{
    rapidjson::Document document;
    // RapidJSON's default flags do not validate UTF-8, so the bad byte pair parses. Only the
    // conversion to wide text fails, giving an empty string while the call still reports success.
    document.Parse("{\"bad\": \"\xC3\x28\"}");
    ASSERT_TRUE(document.IsObject());
    std::wstring out = L"kept";
    EXPECT_TRUE(JsonHelper::GetAsString(document, "bad", out));
    EXPECT_EQ(L"", out);
}

TEST(JsonHelperTest, ValuesThatAreNoObjectsHaveNoMembers)
{
    // An array holding an object, a string, a number and null: none is an object, so every lookup
    // fails quietly, without throwing, and leaves its output alone.
    for (const char* text : {R"([{"a": 1}])", R"("a")", "1", "null"}) {
        SCOPED_TRACE(text);
        const auto utf8 = ParseUtf8(text);
        const auto wide = ParseWide(text);
        std::string s = "kept";
        bool flag = false;
        EXPECT_FALSE(JsonHelper::HasMember(utf8, "a"));
        EXPECT_FALSE(JsonHelper::HasMember(wide, L"a"));
        EXPECT_FALSE(JsonHelper::GetAsString(utf8, "a", s));
        EXPECT_FALSE(JsonHelper::GetAsBool(wide, L"a", flag));
        EXPECT_EQ("kept", s);
        rapidjson::Value::ConstMemberIterator member;
        EXPECT_FALSE(JsonHelper::GetObjectMember(utf8, "a", member));
        EXPECT_FALSE(JsonHelper::GetArrayMember(utf8, "a", member));
    }
}

TEST(JsonHelperTest, ObjectAndArrayMembersThrowOnMissingOrWrongType)
{
    const std::string text = R"({"object": {"x": 1}, "array": [1], "nothing": null, "number": 3})";
    const auto utf8 = ParseUtf8(text);
    const auto wide = ParseWide(text);
    EXPECT_TRUE(JsonHelper::HasMember(utf8, "nothing"));
    EXPECT_TRUE(JsonHelper::HasMember(wide, L"nothing"));

    const struct
    {
        const char* name;
        KV_ErrorCode objectCode; // None: returned
        KV_ErrorCode arrayCode;
    } cases[] = {{"object", KV_ErrorCode::None, KV_ErrorCode::InvalidJsonType},
                 {"array", KV_ErrorCode::InvalidJsonType, KV_ErrorCode::None},
                 {"nothing", KV_ErrorCode::InvalidJsonType, KV_ErrorCode::InvalidJsonType},
                 {"number", KV_ErrorCode::InvalidJsonType, KV_ErrorCode::InvalidJsonType},
                 {"missing", KV_ErrorCode::NotFound, KV_ErrorCode::NotFound}};

    // Runs the call and returns the code it threw, or None if nothing was thrown. These errors
    // must carry no HTTP status.
    auto codeOf = [](const std::function<void()>& call) {
        const test_support::Thrown thrown = test_support::ThrownBy(call);
        EXPECT_EQ(0, thrown.httpStatus);
        return thrown.code;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring wideName = Wide(c.name);
        EXPECT_EQ(c.objectCode, codeOf([&] { JsonHelper::GetObjectMember(utf8, c.name); }));
        EXPECT_EQ(c.objectCode, codeOf([&] { JsonHelper::GetObjectMember(wide, wideName); }));
        EXPECT_EQ(c.arrayCode, codeOf([&] { JsonHelper::GetArrayMember(utf8, c.name); }));
        EXPECT_EQ(c.arrayCode, codeOf([&] { JsonHelper::GetArrayMember(wide, wideName); }));

        // The non-throwing overloads report through their return value. The iterator equals
        // MemberEnd only when the name is missing; a member of the wrong type is still pointed at.
        rapidjson::Value::ConstMemberIterator member;
        EXPECT_EQ(c.objectCode == KV_ErrorCode::None, JsonHelper::GetObjectMember(utf8, c.name, member));
        EXPECT_EQ(c.objectCode == KV_ErrorCode::NotFound, member == utf8.MemberEnd());
        WValue::ConstMemberIterator wideMember;
        EXPECT_EQ(c.arrayCode == KV_ErrorCode::None, JsonHelper::GetArrayMember(wide, wideName, wideMember));
    }
    // The value itself not being an object is a type error, not a missing member.
    EXPECT_EQ(KV_ErrorCode::InvalidJsonType, codeOf([&] { JsonHelper::GetObjectMember(utf8["array"], "x"); }));
    // On success, the throwing overload returns the member's value itself.
    EXPECT_EQ(1, JsonHelper::GetObjectMember(utf8, "object")["x"].GetInt());
}

TEST(JsonHelperTest, EpochMicroSecondsFromIntegersAndTimeTexts)
{
    // 10:04:09 at +02:00 is 08:04:09 UTC, which is 1684310649 seconds after the epoch, so the
    // integer and both texts give the same microseconds.
    const auto document = ParseUtf8(R"({"micro": 1684310649000000, "text": "2023-05-17T10:04:09+02:00",
        "empty": "", "digits": "5", "fraction": 1.5, "flag": true})");
    const auto wide = ParseWide(R"({"micro": -1, "text": "2023-05-17T08:04:09Z"})");

    unsigned long long out = 7;
    EXPECT_TRUE(JsonHelper::GetAsEpochMicroSec(document, "micro", out));
    EXPECT_EQ(1684310649000000ull, out);
    EXPECT_TRUE(JsonHelper::GetAsEpochMicroSec(document, "text", out));
    EXPECT_EQ(1684310649000000ull, out);
    EXPECT_TRUE(JsonHelper::GetAsEpochMicroSec(wide, L"text", out));
    EXPECT_EQ(1684310649000000ull, out);
    // -1 is accepted and wraps to the largest unsigned long long.
    EXPECT_TRUE(JsonHelper::GetAsEpochMicroSec(wide, L"micro", out));
    EXPECT_EQ(std::numeric_limits<unsigned long long>::max(), out);

    // An empty text gives the current time.
    const auto before = KV_TimeStamp::GetEpochNow();
    EXPECT_TRUE(JsonHelper::GetAsEpochMicroSec(document, "empty", out));
    const auto after = KV_TimeStamp::GetEpochNow();
    // before and after are whole seconds, so the microseconds are divided down before comparing.
    EXPECT_GE(out / 1000000, before);
    EXPECT_LE(out / 1000000, after);

    // out is reset to 7 so that each refusal, and the thrown error below, can be shown to leave it
    // unchanged.
    out = 7;
    EXPECT_FALSE(JsonHelper::GetAsEpochMicroSec(document, "fraction", out));
    EXPECT_FALSE(JsonHelper::GetAsEpochMicroSec(document, "flag", out));
    EXPECT_FALSE(JsonHelper::GetAsEpochMicroSec(document, "missing", out));
    EXPECT_EQ(7u, out);

    // A text the parser refuses reaches the caller.
    EXPECT_EQ(KV_ErrorCode::UnsupportedTimeFormat,
              test_support::CodeOf([&] { JsonHelper::GetAsEpochMicroSec(document, "digits", out); }));
    EXPECT_EQ(7u, out);
}

TEST(JsonHelperTest, TimeStampGetterAndMergerSwallowParseErrors)
{
    const auto document = ParseUtf8(R"({"good": "2023-05-17T08:04:09Z", "bad": "17.05.2023", "number": 5})");
    const auto wide = ParseWide(R"({"good": "2023-05-17T08:04:09Z", "bad": "17.05.2023"})");

    // The stamp starts at 1 microsecond, and the refused reads must leave it there.
    KV_TimeStamp stamp(nullptr, 1);
    EXPECT_FALSE(JsonHelper::GetAsTimeStamp(document, "bad", stamp));
    EXPECT_FALSE(JsonHelper::GetAsTimeStamp(document, "number", stamp));
    EXPECT_FALSE(JsonHelper::MergeAsTimeStamp(document, "bad", stamp));
    EXPECT_FALSE(JsonHelper::MergeAsTimeStamp(wide, L"bad", stamp));
    EXPECT_EQ(1u, stamp.GetEpochMicroSec());

    EXPECT_TRUE(JsonHelper::GetAsTimeStamp(document, "good", stamp));
    EXPECT_EQ(1684310649000000ull, stamp.GetEpochMicroSec());
    // A successful get marks the stamp changed.
    EXPECT_TRUE(stamp.HasChanged());

    KV_TimeStamp merged(nullptr, 1);
    // The updated flag is cleared first, so the check afterwards shows the merge set it.
    merged.MarkUpdated(false);
    EXPECT_TRUE(JsonHelper::MergeAsTimeStamp(wide, L"good", merged));
    EXPECT_EQ(1684310649000000ull, merged.GetEpochMicroSec());
    EXPECT_TRUE(merged.HasUpdated());
}

TEST(JsonHelperTest, MergersKeepLocalChangesAndMarkMergedCellsUpdated)
{
    const auto document = ParseUtf8(R"({"text": "server", "number": 9, "flag": true, "fraction": 9.5})");
    const auto wide = ParseWide(R"({"text": "server", "number": 9, "flag": true})");

    KV_Value<std::wstring> local(nullptr, L"old");
    // Set makes a local change, so the merge must keep the local text over the server's and not
    // mark the cell updated.
    local.Set(L"local");
    EXPECT_TRUE(JsonHelper::MergeAsString(document, "text", local));
    EXPECT_EQ(L"local", local.GetValue());
    EXPECT_FALSE(local.HasUpdated());

    KV_Value<std::wstring> text(nullptr, L"old");
    EXPECT_TRUE(JsonHelper::MergeAsString(wide, L"text", text));
    EXPECT_EQ(L"server", text.GetValue());
    EXPECT_TRUE(text.HasUpdated());
    // A number is not merged into a string value.
    EXPECT_FALSE(JsonHelper::MergeAsString(document, "number", text));

    KV_Value<long> number(nullptr, 1);
    // 9.5 is not merged into a long, and the old value 1 stays.
    EXPECT_FALSE(JsonHelper::MergeAsLong(document, "fraction", number));
    EXPECT_EQ(1, number.GetValue());
    EXPECT_TRUE(JsonHelper::MergeAsLong(wide, L"number", number));
    EXPECT_EQ(9, number.GetValue());

    KV_Value<unsigned long> count(nullptr, 1);
    EXPECT_TRUE(JsonHelper::MergeAsUnsignedLong(document, "number", count));
    EXPECT_EQ(9u, count.GetValue());

    KV_Value<bool> flag(nullptr, false);
    // A number is not merged into a bool, and the cell is not marked updated.
    EXPECT_FALSE(JsonHelper::MergeAsBool(document, "number", flag));
    EXPECT_FALSE(flag.HasUpdated());
    EXPECT_TRUE(JsonHelper::MergeAsBool(wide, L"flag", flag));
    EXPECT_TRUE(flag.GetValue());
}

TEST(JsonHelperTest, TokenAnswersOfBothEndpoints)
{
    // OAuth2 token endpoint: lifetime in seconds from now, in whole seconds.
    {
        KV_TokenData token;
        const auto before = KV_TimeStamp::GetEpochNow();
        ASSERT_TRUE(JsonHelper::GetAsToken(
            ParseUtf8(R"({"access_token": "a", "refresh_token": "r", "token_type": "Bearer", "expires_in": 3600})"),
            token));
        const auto after = KV_TimeStamp::GetEpochNow();
        EXPECT_EQ("a", token.GetAccessToken());
        EXPECT_EQ("r", token.GetRefreshToken());
        EXPECT_EQ("Bearer", token.GetTokenType());
        // expires_in is added to the current whole second, so the expiry has no sub-second part.
        EXPECT_EQ(0u, token.GetExpiry().GetEpochMicroSec() % 1000000);
        EXPECT_GE(token.GetExpiry().GetEpoch(), before + 3600);
        EXPECT_LE(token.GetExpiry().GetEpoch(), after + 3600);
    }
    // Session service: its own names; a wrongly typed OAuth2 name falls back.
    {
        KV_TokenData token;
        // access_token is a number and expires_in a text, both the wrong type, so AccessToken and
        // ExpiresAt are used instead. 2030-01-01T00:00:00Z is 1893456000 seconds after the epoch.
        ASSERT_TRUE(JsonHelper::GetAsToken(ParseUtf8(R"({"access_token": 5, "AccessToken": "A", "TokenType": "T",
            "expires_in": "3600", "ExpiresAt": "2030-01-01T00:00:00Z"})"),
                                           token));
        EXPECT_EQ("A", token.GetAccessToken());
        // The answer has no refresh token, so the fresh token's refresh token stays empty.
        EXPECT_EQ("", token.GetRefreshToken());
        EXPECT_EQ("T", token.GetTokenType());
        EXPECT_EQ(1893456000u, token.GetExpiry().GetEpoch());
    }
    // Without an expiry, or not an object: what is missing stays.
    {
        KV_TokenData token;
        token.SetRefreshToken("old");
        token.GetExpiry().SetEpoch(1000);
        ASSERT_TRUE(JsonHelper::GetAsToken(ParseUtf8(R"({"access_token": "a", "token_type": "t"})"), token));
        EXPECT_EQ("a", token.GetAccessToken());
        EXPECT_EQ("old", token.GetRefreshToken());
        EXPECT_EQ(1000u, token.GetExpiry().GetEpoch());

        // An array answer is refused, and the token keeps its earlier access token.
        EXPECT_FALSE(JsonHelper::GetAsToken(ParseUtf8(R"([{"access_token": "x"}])"), token));
        EXPECT_EQ("a", token.GetAccessToken());
    }
}

TEST(JsonHelperTest, RequestBodyValues)
{
    rapidjson::Document document(rapidjson::kObjectType);
    auto& allocator = document.GetAllocator();

    // Empty texts, narrow or wide, become JSON null, while a single space is kept as text.
    EXPECT_TRUE(JsonHelper::GetAsJsonNullableString(std::wstring(), allocator).IsNull());
    EXPECT_TRUE(JsonHelper::GetAsJsonNullableString(std::string(), allocator).IsNull());
    EXPECT_STREQ(" ", JsonHelper::GetAsJsonNullableString(std::wstring(L" "), allocator).GetString());
    // A wide text that is no valid Unicode is written as empty, or as null.
    const std::wstring lone(1, wchar_t(0xD800));
    EXPECT_STREQ("", JsonHelper::GetAsJsonString(lone, allocator).GetString());
    EXPECT_TRUE(JsonHelper::GetAsJsonNullableString(lone, allocator).IsNull());
    EXPECT_STREQ("\xC3\xA4\xF0\x9F\x98\x80",
                 JsonHelper::GetAsJsonString(std::wstring(L"\u00E4") + wchar_t(0x1F600), allocator).GetString());

    // Strings are copies: the source may go away.
    {
        std::string source = "copied";
        document.AddMember("s", JsonHelper::GetAsJsonString(source, allocator), allocator);
        source.assign("changed");
    }
    // The member still reads copied after the source changed, so the builder copied the text into
    // the allocator.
    EXPECT_STREQ("copied", document["s"].GetString());

    // The embedded NUL cuts the second element to b, length 1. The empty text stays an empty
    // string, not null.
    const auto array = JsonHelper::GetAsJsonStringArray({L"a", std::wstring(L"b\0c", 3), L""}, allocator);
    ASSERT_TRUE(array.IsArray());
    ASSERT_EQ(3u, array.Size());
    EXPECT_STREQ("a", array[0].GetString());
    EXPECT_EQ(1u, array[1].GetStringLength());
    EXPECT_STREQ("", array[2].GetString());

    EXPECT_EQ(-5, JsonHelper::GetAsJsonInteger(-5).GetInt());
    // 4000000000 exceeds the int range, so it needs the unsigned builder.
    EXPECT_EQ(4000000000u, JsonHelper::GetAsJsonUnsignedInteger(4000000000u).GetUint());
    EXPECT_EQ(-9000000000L, JsonHelper::GetAsJsonLong(-9000000000L).GetInt64());
    EXPECT_TRUE(JsonHelper::GetAsJsonDouble(2.0).IsDouble());
    EXPECT_TRUE(JsonHelper::GetAsJsonBoolean(true).GetBool());
    EXPECT_TRUE(JsonHelper::GetBooleanAsWValue(false).IsFalse());
}

TEST(JsonHelperTest, SerializeWritesCompactWideJson)
{
    WDocument document(rapidjson::kObjectType);
    auto& allocator = document.GetAllocator();
    WValue list(rapidjson::kArrayType);
    list.PushBack(1, allocator).PushBack(JsonHelper::GetBooleanAsWValue(true), allocator);
    list.PushBack(JsonHelper::GetStringAsWValue(std::wstring(L"\u00E4") + wchar_t(0x1F600), allocator), allocator);
    document.AddMember(L"a", list, allocator);
    document.AddMember(L"b", WValue(), allocator);

    // The output is compact, with no spaces or line breaks, and the non-ASCII characters are
    // written as themselves rather than as escapes.
    EXPECT_EQ(std::wstring(L"{\"a\":[1,true,\"\u00E4") + wchar_t(0x1F600) + L"\"],\"b\":null}",
              JsonHelper::Serialize(document));

    // No partial text for a value JSON cannot carry.
    WValue broken(std::nan(""));
    // RapidJSON's writer refuses NaN under its default flags, and the whole result is then empty.
    EXPECT_EQ(L"", JsonHelper::Serialize(broken));
}

TEST(JsonHelperTest, InitJsonDocAcceptsOnlyObjectResponses)
{
    const struct
    {
        const char* body;
        bool object;
    } cases[] = {{R"({"a": 1})", true}, {"[1, 2]", false}, {"{\"a\": ", false}, {"not json", false}, {"\"x\"", false}};

    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        KV_RequestData request;
        // Add is given the byte count explicitly, without the terminating NUL.
        ASSERT_TRUE(request.Add(c.body, static_cast<unsigned>(std::string(c.body).size())));
        // A document that held an object before must not pass after a failed parse.
        rapidjson::Document document;
        document.Parse(R"({"old": true})");
        EXPECT_EQ(c.object, JsonHelper::InitJsonDoc(document, request));
    }

    // Without a response the document is left alone.
    KV_RequestData empty;
    rapidjson::Document document;
    document.Parse(R"({"old": true})");
    EXPECT_FALSE(JsonHelper::InitJsonDoc(document, empty));
    EXPECT_TRUE(document.HasMember("old"));
}

// Deep nesting is a parse error in every flavour, never a stack overflow;
// brackets inside strings do not count.
TEST(JsonHelperTest, ParseRefusesNestingBeyondTheLimit)
{
    // Depth counts open brackets: exactly MAX_NESTING levels parse, and one more is refused, in
    // every flavour.
    const size_t limit = JsonHelper::MAX_NESTING;
    const auto nested = [](size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    const std::string manyBrackets(100000, '[');
    const struct
    {
        std::string text;
        bool parses;
        bool tooDeep;
    } cases[] = {
        {nested(limit), true, false},
        {nested(limit + 1), false, true},
        {nested(150000), false, true},
        {std::string(150000, '{'), false, true},
        {"[\"" + manyBrackets + "\"]", true, false},
        {"[\"\\\"" + manyBrackets + "\"]", true, false},
        // The escaped backslash ends the string: the brackets after it count.
        {"[\"\\\\\"" + manyBrackets + "]", false, true},
        {"", false, false},
    };
    // Inside a string, brackets are text: 100000 of them parse, and an escaped quote does not end
    // the string. The empty text fails to parse without counting as too deep.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text.substr(0, 12) + " (" + std::to_string(c.text.size()) + ")");
        rapidjson::Document narrow;
        EXPECT_EQ(JsonHelper::Parse(narrow, c.text.c_str()), c.parses);
        EXPECT_EQ(narrow.HasParseError(), !c.parses);
        WDocument fromUtf8;
        EXPECT_EQ(JsonHelper::Parse(fromUtf8, c.text.c_str()), c.parses);
        WDocument wide;
        // Widened byte by byte, which keeps the text exact because every case text is ASCII.
        EXPECT_EQ(JsonHelper::Parse(wide, std::wstring(c.text.begin(), c.text.end()).c_str()), c.parses);
        EXPECT_EQ(wide.HasParseError(), !c.parses);
        EXPECT_EQ(JsonHelper::IsNestingWithinLimit(c.text.data(), c.text.size()), !c.tooDeep);
    }

    // Only the given length counts.
    const std::string deep = nested(limit + 1);
    // Only the first limit bytes, all opening brackets, are scanned, which stays within the limit;
    // one byte more reaches depth limit + 1.
    EXPECT_TRUE(JsonHelper::IsNestingWithinLimit(deep.data(), limit));
    EXPECT_FALSE(JsonHelper::IsNestingWithinLimit(deep.data(), limit + 1));

    rapidjson::Document none;
    EXPECT_FALSE(JsonHelper::Parse(none, static_cast<const char*>(nullptr)));
    WDocument invalidUtf8;
    // The wide document refuses invalid UTF-8 in its source, unlike the unvalidated narrow parse
    // shown earlier.
    EXPECT_FALSE(JsonHelper::Parse(invalidUtf8, "[\"\xff\"]"));
}

// A list is checked whole before any element is read; each element is then
// parsed from its offset alone.
TEST(JsonHelperTest, SplitArrayChecksTheWholeListAndFindsEachObject)
{
    const size_t other = JsonHelper::NOT_AN_OBJECT;
    const auto nested = [](size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    const struct
    {
        std::string text;
        bool accepted;
        std::vector<size_t> elements;
    } cases[] = {
        {"[]", true, {}},
        {R"( [ {"a":1} ,{"b":[{}]}])", true, {3, 12}},
        {R"([1,"x",null,[{}],{},true])", true, {other, other, other, other, 17, other}},
        // The whole text counts: a fault after good elements refuses them too.
        {R"([{"a":1},{"b":)", false, {}},
        {R"([{"a":1}] [])", false, {}},
        {"[{\"a\":1},{\"b\":\"\xff\"}]", false, {}},
        // Encodings as the parser checks them.
        {"[\"\xc3\xa9\xf0\x9f\x98\x80\"]", true, {other}},
        {"[\"\xc0\x80\"]", false, {}},
        {"[\"\xed\xa0\x80\"]", false, {}},
        {"[\"\xe2\x82\"]", false, {}},
        {R"({"a":[]})", false, {}},
        {"\"text\"", false, {}},
        {"", false, {}},
        {"[" + nested(JsonHelper::MAX_NESTING) + "]", false, {}},
        {"[" + nested(JsonHelper::MAX_NESTING - 1) + "]", true, {other}},
    };
    // The last two cases show that the list's own bracket counts as a level: MAX_NESTING - 1 inner
    // levels fit, but MAX_NESTING do not.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text.substr(0, 30));
        // The list starts with 99 so the test can see SplitArray clear it, on refusal too.
        std::vector<size_t> elements{99};
        EXPECT_EQ(JsonHelper::SplitArray(c.text.c_str(), elements), c.accepted);
        EXPECT_EQ(elements, c.elements);
        WDocument whole;
        // Each case must give the same verdict as parsing the whole text as an array, so
        // SplitArray agrees with the parser.
        EXPECT_EQ(JsonHelper::Parse(whole, c.text.c_str()) && whole.IsArray(), c.accepted);
    }
    std::vector<size_t> none;
    EXPECT_FALSE(JsonHelper::SplitArray(nullptr, none));

    // One element holds an escaped é and a raw euro sign; both must decode correctly once the
    // element is parsed from its offset.
    const std::string list = "[{\"t\":\"caf\\u00e9 \xe2\x82\xac\"},{\"t\":\"two\"}]";
    std::vector<size_t> elements;
    ASSERT_TRUE(JsonHelper::SplitArray(list.c_str(), elements));
    ASSERT_EQ(2u, elements.size());
    WDocument first;
    // ParseFirstValue reads the object at the offset and ignores the rest of the list after it.
    ASSERT_TRUE(JsonHelper::ParseFirstValue(first, list.c_str() + elements[0]));
    std::wstring text;
    EXPECT_TRUE(JsonHelper::GetAsString(first, L"t", text));
    EXPECT_EQ(L"caf\u00e9 \u20ac", text);
    WDocument second;
    ASSERT_TRUE(JsonHelper::ParseFirstValue(second, list.c_str() + elements[1]));
    EXPECT_TRUE(JsonHelper::GetAsString(second, L"t", text));
    EXPECT_EQ(L"two", text);
}

// A text whose last character is cut off by its end is refused without a
// read past the NUL: each text sits in a block exactly its size, so a memory
// checker sees such a read.
TEST(JsonHelperTest, SplitArrayReadsNothingPastTheEndOfTheText)
{
    for (const std::string& text : {std::string("[1]\xe2"), std::string("[]\xf0"), std::string("[\"\xf0\x9f")})
    {
        SCOPED_TRACE(text.substr(0, 3));
        std::unique_ptr<char[]> exact(new char[text.size() + 1]);
        std::memcpy(exact.get(), text.c_str(), text.size() + 1);
        std::vector<size_t> elements;
        EXPECT_FALSE(JsonHelper::SplitArray(exact.get(), elements));
        // A refusal leaves no offsets behind.
        EXPECT_TRUE(elements.empty());
    }
}

// The parsers refuse a text that ends inside a string with a cut-off
// character without reading past its NUL, each text in a block exactly its
// size as above.
TEST(JsonHelperTest, ParseAndParseFirstValueReadNothingPastTheEndOfTheText)
{
    for (const std::string& text : {std::string("[\"\xf0"), std::string("[\"\xf0\x9f"), std::string("{\"a\":\"\xe2"),
                                    std::string("[\"\xf0]"), std::string("\"\xe2\x82")})
    {
        SCOPED_TRACE(text.substr(0, 4));
        std::unique_ptr<char[]> exact(new char[text.size() + 1]);
        std::memcpy(exact.get(), text.c_str(), text.size() + 1);
        WDocument whole;
        EXPECT_FALSE(JsonHelper::Parse(whole, exact.get()));
        WDocument first;
        // ParseFirstValue must refuse too, even though it stops after the first value.
        EXPECT_FALSE(JsonHelper::ParseFirstValue(first, exact.get()));
        rapidjson::Document narrow;
        EXPECT_FALSE(JsonHelper::Parse(narrow, exact.get()));
    }
}

} // namespace test_JsonHelper
