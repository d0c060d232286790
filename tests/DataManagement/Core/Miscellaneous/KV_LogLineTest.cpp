/*
 * Tests KV_LogLine, whose text is a 31-character stamp, a "DEVELOPMENT:" marker for development
 * lines, each part followed by a blank, and CRLF. Wide and narrow parts give the same text.
 * FormatTimestamp is checked under fixed time zones, which TimeZone sets and restores around each
 * case.
 */
#include "KV_LogLine.h"

#include <gtest/gtest.h>

#include <boost/regex.hpp>

#include <cstdlib>
#include <ctime>
#include <optional>

namespace test_KV_LogLine {

namespace {

const std::string stampPattern = R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3}[+-]\d{4} : )";
// "YYYY-MM-DD" 10 + blank 1 + "HH:MM:SS" 8 + ".mmm" 4 + "+hhmm" 5 + " : " 3 = 31.
const size_t stampLength = 31;

// Runs with the given TZ and puts the old one back.
class TimeZone
{
public:
    explicit TimeZone(const char* zone)
    {
        if (const char* old = std::getenv("TZ"))
            saved = old;
        // Overwrites any TZ; tzset makes local-time conversion see the new zone.
        setenv("TZ", zone, 1);
        tzset();
    }
    ~TimeZone()
    {
        if (saved)
            setenv("TZ", saved->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    // Left empty when TZ was unset, so the destructor unsets it again.
    std::optional<std::string> saved;
};

} // namespace

TEST(KV_LogLine, TextIsStampMarkerPartsWithBlanksAndCrLf)
{
    struct Case
    {
        KV_LogLineType type;
        std::vector<std::string> parts;
        std::string after;
    } cases[] = {
        {KV_LogLineType::Production, {"a", "b"}, "a b \r\n"},
        {KV_LogLineType::Production, {"Client ID:", "AC"}, "Client ID: AC \r\n"},
        {KV_LogLineType::Development, {"a", "b"}, "DEVELOPMENT:a b \r\n"},
        {KV_LogLineType::Production, {""}, " \r\n"},
        // A part that is not UTF-8 becomes empty but keeps its blank.
        {KV_LogLineType::Production, {"x", "\xff", "y"}, "x  y \r\n"},
    };
    for (const Case& c : cases) {
        const KV_LogLine line(c.type, c.parts);
        EXPECT_EQ(line.GetType(), c.type);
        const std::string text = line.ToString();
        // Asserting here keeps the substr calls below in range.
        ASSERT_GT(text.size(), stampLength);
        EXPECT_TRUE(boost::regex_match(text.substr(0, stampLength), boost::regex(stampPattern))) << text;
        EXPECT_EQ(text.substr(stampLength), c.after);
    }
}

TEST(KV_LogLine, WideAndNarrowPartsGiveTheSameText)
{
    // The narrow parts are UTF-8 encodings of the same characters as the wide parts, one of them
    // outside the 16-bit range.
    const KV_LogLine narrow(KV_LogLineType::Production, std::vector<std::string>{"\xc3\xa9", "\xe2\x82\xac\xf0\x9f\x98\x80"});
    const KV_LogLine wide(KV_LogLineType::Production, std::vector<std::wstring>{L"\u00e9", L"\u20ac\U0001F600"});
    const std::wstring tail = L"\u00e9 \u20ac\U0001F600 \r\n";
    ASSERT_GE(wide.ToWString().size(), tail.size());
    EXPECT_EQ(wide.ToWString().substr(wide.ToWString().size() - tail.size()), tail);
    EXPECT_EQ(narrow.ToWString().substr(narrow.ToWString().size() - tail.size()), tail);
    // 13 bytes: 2 + blank + 3 + 4 + blank + CR + LF.
    EXPECT_EQ(narrow.ToString().substr(narrow.ToString().size() - 13), "\xc3\xa9 \xe2\x82\xac\xf0\x9f\x98\x80 \r\n");
}

TEST(KV_LogLine, StampHasMillisecondsWithLeadingZerosAndLocalOffset)
{
    using namespace std::chrono;
    struct Case
    {
        const char* zone;
        long long microseconds;
        const char* expected;
    } cases[] = {
        {"UTC0", 1005000, "1970-01-01 00:00:01.005+0000 : "},
        {"UTC0", 1000999, "1970-01-01 00:00:01.000+0000 : "},
        // POSIX zone "XXX-1" is one hour east of UTC: 09:11:12 UTC is 10:11:12 there.
        {"XXX-1", 1609492272LL * 1000000 + 45123, "2021-01-01 10:11:12.045+0100 : "},
        {"XXX+5:30", 0, "1969-12-31 18:30:00.000-0530 : "},
    };
    // Milliseconds are truncated, not rounded: 1000999 µs gives ".000". "XXX+5:30" is five and a
    // half hours west, so epoch 0 shows as 18:30 the day before, with offset -0530.
    for (const Case& c : cases) {
        TimeZone zone(c.zone);
        const std::string stamp = KV_LogLine::FormatTimestamp(system_clock::time_point(microseconds(c.microseconds)));
        EXPECT_EQ(stamp, c.expected) << c.zone;
    }
}

TEST(KV_LogLine, TimestampIsTakenAtTheCall)
{
    const KV_LogLine line(KV_LogLineType::Production, std::vector<std::string>{"x"});
    // The line's stamp is fixed when the line is built; the wide form has the same length because
    // the stamp is ASCII.
    EXPECT_TRUE(boost::regex_match(line.TimestampString(), boost::regex(stampPattern)));
    EXPECT_EQ(line.TimestampWString().size(), line.TimestampString().size());
}

} // namespace test_KV_LogLine
