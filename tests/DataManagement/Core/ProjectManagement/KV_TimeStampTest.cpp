// Time stamps: parsing of server and BCF texts, display modes, local changes
// against merges, and creation times.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <cwchar>
#include <functional>
#include <stdexcept>
#include <string>

#include "support/ExpectCode.h"
#include "support/ScopedTimeZone.h"
#include "support/TestOwner.h"
#include "KV_ControllableData.h"
#include "KV_Exception.h"
#include "KV_ProjectManager.h"
#include "KV_TimeStamp.h"

namespace test_KV_TimeStamp {

using namespace Korvalith_internal;

namespace {

using Owner = test_support::TestOwner;
using test_support::CodeOf;

// Stamps count microseconds since 1970-01-01T00:00:00Z, which Parse maps to 0. Every constant here
// is in microseconds, and kWithMicros is the same second plus 123456 µs.
constexpr std::uint64_t k20230517 = 1684310649000000ULL;            // 2023-05-17T08:04:09Z
constexpr std::uint64_t kWithMicros = k20230517 + 123456;           // .123456
constexpr std::uint64_t kSecond = 1000000ULL;
constexpr std::uint64_t kMinute = 60 * kSecond;
constexpr std::uint64_t kHour = 60 * kMinute;

// Builds a stamp bound to IssueSetDueDate, the operation its owner must allow for local changes.
// It also clears the updated flag that a nonzero value raises on construction, so each test starts
// from a cell with no pending flag.
KV_TimeStamp StampOf(std::uint64_t value, KV_ControllableData* owner = nullptr)
{
    KV_TimeStamp stamp(owner, value);
    stamp.SetParameters(true, KV_Operation::IssueSetDueDate);
    stamp.MarkUpdated(false);
    return stamp;
}

} // namespace

TEST(KV_TimeStampTest, ParseAcceptsServerAndFileForms)
{
    struct Row
    {
        const wchar_t* text;
        std::uint64_t expected;
    };
    // Offsets are subtracted to reach UTC, so 08:04:09 at -05:30 is 13:34:09Z, 5 h 30 min after
    // k20230517. A missing seconds field reads as zero, making 08:04: nine seconds earlier. Hour
    // 24 rolls to the next midnight, and minute 75 carries into the hour, so 10:75 is 11:15. A
    // fraction is cut to seven digits and then rounded up to whole microseconds: .0000001 still
    // gives 1 µs, and both .1234567 and .12345671 give 123457.
    const Row rows[] = {
        {L"2023-05-17T08:04:09Z", k20230517},
        {L"2023-05-17T10:04:09+02:00", k20230517},
        {L"2023-05-17 08:04:09", k20230517},
        {L"2023-5-17T8:4:9Z", k20230517},
        {L"  2023-05-17T08:04:09Z \t", k20230517},
        {L"2023-05-17T08:04:09 -05:30", k20230517 + 5 * kHour + 30 * kMinute},
        {L"2023-05-17T08:04:09.000+00:00", k20230517},
        {L"2023-05-17T08:04:", k20230517 - 9 * kSecond},
        {L"2023-05-17  T 8:04:09Z", k20230517},
        {L"2023-05-17T08:04:09 Z", k20230517},
        {L"2024-02-29T00:00:00Z", 1709164800000000ULL},
        {L"2023-05-17T24:00:00Z", 1684368000000000ULL},
        {L"2023-05-17T10:75:00Z", 1684322100000000ULL}, // 11:15:00
        {L"2001-01-01 00:00:00 +00:00", 978307200000000ULL},
        {L"1970-01-01T00:00:00Z", 0},
        // Fractions: seven digits of 100 ns, rounded up to microseconds.
        {L"2023-05-17T08:04:09.1234567Z", k20230517 + 123457},
        {L"2023-05-17T08:04:09.12345671Z", k20230517 + 123457},
        {L"2023-05-17T08:04:09.5Z", k20230517 + 500000},
        {L"2023-05-17T08:04:09.0000001Z", k20230517 + 1},
        {L"2023-05-17T08:04:09.Z", k20230517},
        {L"2023-05-17T08:04:09.123456+02:00", kWithMicros - 2 * kHour},
        // The basic offset form of the BCF API.
        {L"2023-05-17T10:04:09+0200", k20230517},
        {L"2023-05-17T02:34:09-0530", k20230517},
        {L"2023-05-17T08:04:09.123456+0200", kWithMicros - 2 * kHour},
    };
    // The wide text is narrowed by copying each wchar_t into a char, which is enough to name a
    // failing ASCII row in the trace.
    for (const Row& row : rows)
    {
        SCOPED_TRACE(std::string(row.text, row.text + std::wcslen(row.text)));
        EXPECT_EQ(KV_TimeStamp::Parse(row.text), row.expected);
    }
}

// Each text must fail with UnsupportedTimeFormat as reported by CodeOf, not with any other error.
// Here even impossible dates such as 30 February, and years before 1400, count as format errors,
// unlike ParseGeneric below, which raises range errors for them.
TEST(KV_TimeStampTest, ParseRefusesEverythingElse)
{
    const wchar_t* texts[] = {
        L"",
        L"2023-05-17",
        L"2023-05-17T08:04",
        L"2023-05-17t08:04:09Z",
        L"2023-05-17T08:04:09z",
        L"2023-05-17T08:04:09+02",
        L"2023-05-17T08:04:09+020",
        L"2023-05-17T08:04:09+02000",
        L"2023-05-17T08:04:09+0260",
        L"2023-05-17T08:04:09+0200x",
        L"2023-05-17TT08:04:09Z",
        L"2023-02-30T00:00:00Z",
        L"1399-12-31T00:00:00Z",
        L"2023-05-17T08:04:09 UTC",
        L"2023-05-17T08:004:09Z",
        L"2023-05-17T08:04:009Z",
        L"2023-05- 08:04:09Z",
        L"2023-13-01T00:00:00Z",
        L"2023-00-01T00:00:00Z",
        L"23-05-17T08:04:09Z",
        L"20230-05-17T08:04:09Z",
        L"2023/05/17T08:04:09Z",
        L"2023-05-17T08:04:09Zx",
        L"2023-05-17T08:04:09+02:00x",
        L"2023-05-17T08:04:09+:30",
        L"2023-05-17T08:04:09+02:",
        L"2023-05-17T08:04:09+1234567890:00", // an absurd offset is refused, not overflowed
        L"2023-05-17X08:04:09Z",
        L"2023-05-17T08:04:09.5.5Z",
        L"２０２３-05-17T08:04:09Z", // only ASCII digits
    };
    for (const wchar_t* text : texts)
    {
        SCOPED_TRACE(testing::PrintToString(std::wstring(text)));
        EXPECT_EQ(CodeOf([&] { KV_TimeStamp::Parse(text); }), KV_ErrorCode::UnsupportedTimeFormat);
    }
}

// With the zone pinned to UTC, a stamp one second before 1970 reads back only through the UTC
// modes 1 and 9. The local modes 0 and 2 and GetLocalInfo raise std::out_of_range.
TEST(KV_TimeStampTest, TimesBefore1970ReadBackInUtcOnly)
{
    test_support::ScopedTimeZone zone("UTC0");
    KV_TimeStamp stamp(nullptr, 1);
    stamp.Merge(L"1969-12-31T23:59:59Z", false);
    // A negative time wraps in the unsigned value: -1 s becomes 2^64 minus 1,000,000.
    EXPECT_EQ(stamp.GetEpochMicroSec(), 18446744073708551616ULL);
    EXPECT_EQ(stamp.GetValue(1), L"1969-12-31T23:59:59+00:00");
    EXPECT_EQ(stamp.GetValue(9), L"1969-12-31T23:59:59.000000Z");
    // GetEpoch divides that wrapped unsigned value, so it returns 18446744073708 rather than -1.
    EXPECT_EQ(stamp.GetEpoch(), 18446744073708ULL);
    EXPECT_THROW(stamp.GetValue(0), std::out_of_range);
    EXPECT_THROW(stamp.GetValue(2), std::out_of_range);
    EXPECT_THROW(stamp.GetLocalInfo(), std::out_of_range);

    // Year 1400, the earliest the parser accepts, still formats in mode 3 with an unpadded hour.
    EXPECT_EQ(KV_TimeStamp(nullptr, KV_TimeStamp::Parse(L"1400-01-01T00:00:00Z")).GetValue(3), L"1400-01-01 0:00:00");
    // Beyond the date library's range: a clear range error, never garbage.
    EXPECT_THROW(KV_TimeStamp(nullptr, KV_TimeStamp::Parse(L"9999-12-31T23:59:59.9999999Z")).GetValue(1),
                 std::out_of_range);
    // Raw values at and past 2^63 - 1 cannot be formatted and raise out_of_range instead of
    // producing text.
    EXPECT_THROW(KV_TimeStamp(nullptr, 0x7fffffffffffffffULL).GetValue(1), std::out_of_range);
    EXPECT_THROW(KV_TimeStamp(nullptr, 0x8000000000000000ULL).GetValue(9), std::out_of_range);
}

// Modes 0 to 5 alternate, with even modes local and odd modes UTC: 0 and 1 are ISO with an offset,
// 2 and 3 year-first with an unpadded hour, and 4 and 5 month-first. Modes 8 and 9 keep
// microseconds, and an unknown mode such as 10 yields "***". POSIX zone strings count west as
// positive, so XST-2 is +02:00 and 08:04:09Z shows as 10:04:09.
TEST(KV_TimeStampTest, DisplayModes)
{
    const KV_TimeStamp stamp(nullptr, kWithMicros);
    struct Row
    {
        const char* zone;
        unsigned mode;
        const wchar_t* expected;
    };
    const Row rows[] = {
        {"XST-2", 0, L"2023-05-17T10:04:09+02:00"},
        {"XST-2", 1, L"2023-05-17T08:04:09+00:00"},
        {"XST-2", 2, L"2023-05-17 10:04:09"},
        {"XST-2", 3, L"2023-05-17 8:04:09"},
        {"XST-2", 4, L"05-17-2023 10:04:09"},
        {"XST-2", 5, L"05-17-2023 8:04:09"},
        {"XST-2", 6, L"2023-05-17T10:04:09+02:00"}, // no project manager: the ISO pattern
        {"XST-2", 7, L"2023-05-17T08:04:09+00:00"}, // no project manager: mode 1
        {"XST-2", 8, L"2023-05-17T08:04:09.123456+00:00"},
        {"XST-2", 9, L"2023-05-17T08:04:09.123456Z"},
        {"XST-2", 10, L"***"},
        {"XST+5:30", 0, L"2023-05-17T02:34:09-05:30"},
        {"XST+5:30", 2, L"2023-05-17 2:34:09"},
        {"UTC0", 0, L"2023-05-17T08:04:09+00:00"},
        // Daylight saving is the C library's: Central Europe is at +02:00 in May.
        {"CET-1CEST,M3.5.0,M10.5.0/3", 0, L"2023-05-17T10:04:09+02:00"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(std::string(row.zone) + " mode " + std::to_string(row.mode));
        // The zone is set for each row before the call, because the local modes read the process
        // zone when they format.
        test_support::ScopedTimeZone zone(row.zone);
        EXPECT_EQ(stamp.GetValue(row.mode), row.expected);
    }
}

// FormatYMDHMS hands year, month, day, hour, minute and second, in that order, to the pattern's
// integer conversions, keeping width and flags: %5d gives "    5", %-3d gives "17 " and %+d gives
// "+8". %% becomes %, %s stays literal, and the two conversions past the sixth value print
// nothing.
TEST(KV_TimeStampTest, UserPatterns)
{
    const KV_TimeStamp stamp(nullptr, kWithMicros);
    struct Row
    {
        const wchar_t* pattern;
        const wchar_t* expected;
    };
    // Placeholders match only in upper case and may repeat. They are filled as two-digit fields,
    // or four for the year, and %TZ% gives the offset. Any other text is copied unchanged, and the
    // expected results carry the stamp's UTC fields.
    const Row rows[] = {
        {L"%DAY%.%MONTH%.%YEAR% %HOUR%:%MIN%", L"17.05.2023 08:04"},
        {L"%YEAR%/%YEAR% %SEC%%TZ%", L"2023/2023 09+00:00"},
        {L"%year% %Day%", L"%year% %Day%"},
        {L"no placeholders", L"no placeholders"},
        {L"%s %n %YEAR", L"%s %n %YEAR"}, // printf conversions are plain text here
        {L"", L""},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::PrintToString(std::wstring(row.pattern)));
        EXPECT_EQ(stamp.FormatUserSpecified(row.pattern, false), row.expected);
    }

    // The numeric routines take only integer conversions from a pattern.
    EXPECT_EQ(stamp.FormatYMDHMS(L"%d|%5d|%-3d|%+d|%%|%s|%d|%d|%d|%d", false), L"2023|    5|17 |+8|%|%s|4|9||");
}

// The default mode follows the owner chain. With no owner, or with an owner that has no project
// manager, the stamp prints the ISO form; once the root owner has a manager, the manager's default
// mode applies.
TEST(KV_TimeStampTest, DefaultModeComesFromTheProjectManager)
{
    test_support::ScopedTimeZone zone("UTC0");
    KV_TimeStamp free(nullptr, kWithMicros);
    EXPECT_EQ(free.GetValue(), L"2023-05-17T08:04:09+00:00");
    EXPECT_EQ(free.GetProjectManager(), nullptr);

    Owner orphan;
    KV_TimeStamp noManager(&orphan, kWithMicros);
    EXPECT_EQ(noManager.GetValue(), L"2023-05-17T08:04:09+00:00");

    KV_ProjectManager manager;
    Owner root(&manager);
    KV_TimeStamp cell(&root, kWithMicros);
    EXPECT_EQ(cell.GetProjectManager(), &manager);
    EXPECT_EQ(cell.GetValue(), L"2023-05-17 8:04:09"); // the manager's default mode 2, local

    // A pattern stored in the manager for mode 7 is trimmed and its inner runs of blanks collapse
    // to one, so "  %HOUR%h   %MIN% " prints "08h 04". An explicit mode 6 now prints the same
    // pattern.
    manager.SetTimestampFormat(7, L"  %HOUR%h   %MIN% ");
    EXPECT_EQ(cell.GetValue(), L"08h 04");
    EXPECT_EQ(cell.GetValue(6), L"08h 04");
    // Setting mode 9 with an empty pattern makes the default the plain mode-9 text, microseconds
    // included.
    manager.SetTimestampFormat(9, L"");
    EXPECT_EQ(cell.GetValue(), L"2023-05-17T08:04:09.123456Z");
}

TEST(KV_TimeStampTest, NotADateTime)
{
    // Both the marker and the marker less a fixed shift mean no date-time. For both, HasValue is
    // false and local and UTC modes alike fail with TimeStampNotSet, while 0 and the value just
    // below the marker are ordinary times.
    const std::uint64_t marker = 9223372036854775806ULL;
    const std::uint64_t shiftedMarker = marker - 210866803200000000ULL;
    for (std::uint64_t value : {marker, shiftedMarker})
    {
        const KV_TimeStamp stamp(nullptr, value);
        EXPECT_FALSE(stamp.HasValue());
        EXPECT_EQ(CodeOf([&] { stamp.GetValue(1); }), KV_ErrorCode::TimeStampNotSet);
        EXPECT_EQ(CodeOf([&] { stamp.GetValue(0); }), KV_ErrorCode::TimeStampNotSet);
    }
    EXPECT_TRUE(KV_TimeStamp(nullptr, 0).HasValue());
    EXPECT_TRUE(KV_TimeStamp(nullptr, marker - 1).HasValue());
}

TEST(KV_TimeStampTest, ConstructionAndReading)
{
    Owner owner;
    // Constructing with 0 leaves the updated flag clear, while any other value sets it. The
    // owner's update count still stays 0, so the owner is not told at construction.
    const KV_TimeStamp zero(&owner, 0);
    EXPECT_EQ(zero.GetEpochMicroSec(), 0u);
    EXPECT_FALSE(zero.HasUpdated());
    const KV_TimeStamp five(&owner, 5);
    EXPECT_EQ(five.GetEpochMicroSec(), 5u);
    EXPECT_TRUE(five.HasUpdated());
    EXPECT_EQ(owner.updates, 0); // cells are bound to notify later
    EXPECT_EQ(five.GetOwner(), &owner);

    // GetEpoch truncates: 1999999 µs is 1.999999 s and reads as 1.
    EXPECT_EQ(KV_TimeStamp(nullptr, 1999999).GetEpoch(), 1u);

    // The default constructor takes the current time. Reading the clock before and after brackets
    // it, with one second of allowance above, and a fresh stamp carries neither flag.
    const std::uint64_t before = KV_TimeStamp::GetEpochNow();
    const KV_TimeStamp now;
    const std::uint64_t after = KV_TimeStamp::GetEpochNow();
    EXPECT_GE(now.GetEpoch(), before);
    EXPECT_LE(now.GetEpoch(), after + 1);
    EXPECT_FALSE(now.HasChanged());
    EXPECT_FALSE(now.HasUpdated());
}

TEST(KV_TimeStampTest, LocalChangesAreCheckedAndMarkedChanged)
{
    Owner owner;
    KV_TimeStamp stamp = StampOf(k20230517, &owner);

    // Nothing to do: no rights are checked (the owner allows nothing).
    stamp.Set(L"");
    stamp.Set(L"2023-05-17T10:04:09+02:00");
    stamp.SetEpoch(k20230517 / kSecond);
    stamp.SetEpochMicroSec(k20230517);
    stamp.SetWithGenericParser(L"2023-05-17 08:04:09Z");
    EXPECT_FALSE(stamp.HasChanged());

    // A different value is refused and leaves the cell as it was.
    EXPECT_EQ(CodeOf([&] { stamp.Set(L"2023-05-18T08:04:09Z"); }), KV_ErrorCode::OperationDenied);
    EXPECT_EQ(CodeOf([&] { stamp.SetEpoch(1); }), KV_ErrorCode::OperationDenied);
    EXPECT_EQ(stamp.GetEpochMicroSec(), k20230517);
    EXPECT_FALSE(stamp.HasChanged());

    // Unparsable text: the parser's error, nothing changed.
    owner.Allow(KV_Operation::IssueSetDueDate);
    EXPECT_EQ(CodeOf([&] { stamp.Set(L"tomorrow"); }), KV_ErrorCode::UnsupportedTimeFormat);
    EXPECT_EQ(stamp.GetEpochMicroSec(), k20230517);

    // A real local change marks the cell changed but not updated, and notifies the owner once per
    // change. Together with the three setters below, this brings the owner's count to 4.
    stamp.Set(L"2023-05-18T08:04:09Z");
    EXPECT_EQ(stamp.GetEpochMicroSec(), k20230517 + 24 * kHour);
    EXPECT_TRUE(stamp.HasChanged());
    EXPECT_FALSE(stamp.HasUpdated());
    EXPECT_EQ(owner.changes, 1);

    stamp.SetEpoch(1);
    EXPECT_EQ(stamp.GetEpochMicroSec(), kSecond);
    stamp.SetEpochMicroSec(7);
    EXPECT_EQ(stamp.GetEpochMicroSec(), 7u);
    stamp.SetWithGenericParser(L"2023-05-17T08:04:09Z");
    EXPECT_EQ(stamp.GetEpochMicroSec(), k20230517);
    EXPECT_EQ(owner.changes, 4);

    // Without an owner every change is accepted.
    KV_TimeStamp free = StampOf(0);
    free.SetEpochMicroSec(3);
    EXPECT_EQ(free.GetEpochMicroSec(), 3u);
}

TEST(KV_TimeStampTest, MergesReplaceEvenLocalChanges)
{
    Owner owner;
    owner.Allow(KV_Operation::IssueSetDueDate);
    KV_TimeStamp stamp = StampOf(k20230517, &owner);
    stamp.SetEpochMicroSec(1);
    ASSERT_TRUE(stamp.HasChanged());

    // The server's value replaces the local change, yet the changed flag stays set. The updated
    // flag is raised and the owner is notified once.
    stamp.Merge(L"2023-05-17T08:04:09Z", false); // unlike value cells, the server value wins
    EXPECT_EQ(stamp.GetEpochMicroSec(), k20230517);
    EXPECT_TRUE(stamp.HasUpdated());
    EXPECT_TRUE(stamp.HasChanged());
    EXPECT_EQ(owner.updates, 1);

    // An equal value or an empty text leaves the value, the flags and the owner's count as they
    // were.
    stamp.MergeEpochMicroSec(k20230517, false); // equal: nothing
    stamp.Merge(L"", false);                     // empty: nothing
    EXPECT_EQ(owner.updates, 1);

    stamp.MarkUpdated(false);
    // A forced merge, with second argument true, stores the value but raises no flag and sends no
    // notice. MergeEpoch takes seconds, so 2 becomes 2,000,000 µs.
    stamp.MergeEpoch(2, true); // forced: stored, not marked
    EXPECT_EQ(stamp.GetEpochMicroSec(), 2 * kSecond);
    stamp.MergeEpochMicroSec(5, true);
    EXPECT_EQ(stamp.GetEpochMicroSec(), 5u);
    EXPECT_FALSE(stamp.HasUpdated());
    EXPECT_EQ(owner.updates, 1);

    // Forced or not, unparsable text still throws, and the stored 5 stays.
    EXPECT_EQ(CodeOf([&] { stamp.Merge(L"2023-05-17T08:04:09+02", true); }), KV_ErrorCode::UnsupportedTimeFormat);
    EXPECT_EQ(stamp.GetEpochMicroSec(), 5u);

    // Merges check no right.
    Owner refusing;
    KV_TimeStamp guarded = StampOf(0, &refusing);
    guarded.MergeEpoch(9, false);
    EXPECT_EQ(guarded.GetEpochMicroSec(), 9 * kSecond);
}

TEST(KV_TimeStampTest, LocalInfoComparesLocalDates)
{
    test_support::ScopedTimeZone zone("XST-14"); // far from UTC: local and UTC dates differ for part of the day
    const std::uint64_t now = KV_TimeStamp::GetEpochNow() * kSecond;
    const std::uint64_t day = 24 * kHour;
    // A stamp one day ahead yields 0, while both one day back and the current second yield 2.
    EXPECT_EQ(KV_TimeStamp(nullptr, now + day).GetLocalInfo(), 0u);
    EXPECT_EQ(KV_TimeStamp(nullptr, now - day).GetLocalInfo(), 2u);
    EXPECT_EQ(KV_TimeStamp(nullptr, now).GetLocalInfo(), 2u); // due today counts as due
}

// ParseGeneric is looser than Parse in some shapes and stricter in others. Each accepted text is
// checked through mode 8, UTC with microseconds.
TEST(KV_TimeStampTest, GenericParser)
{
    struct Row
    {
        const wchar_t* text;
        const wchar_t* expectedUtc; // mode 8
    };
    // At -00:30, 08:04:09 becomes 08:34:09Z. Hour 29 rolls to 05:04:09 the next day, and +29:59
    // moves back to 02:05:09 the day before. In 0912Z the '1' opens the fraction 2, giving .2. In
    // +5-01:00 the '+' opens the fraction 5 ahead of the -01:00 zone, and +0200 becomes the
    // fraction .02 with no zone. Texts without a zone read as UTC in these rows.
    const Row rows[] = {
        {L"2023-05-17 08:04:09.5+02:00", L"2023-05-17T06:04:09.500000+00:00"},
        {L"2023-05-17T08:04:09,25Z", L"2023-05-17T08:04:09.250000+00:00"},
        {L"2023-05-17 8:4:5.5Z", L"2023-05-17T08:04:00.000000+00:00"},
        {L"2023-05-17T08:04:09-00:30", L"2023-05-17T08:34:09.000000+00:00"},
        {L"2023-05-17T08:04:09-05:30", L"2023-05-17T13:34:09.000000+00:00"},
        {L" 2023-05-17 08:04:09 ", L"2023-05-17T08:04:09.000000+00:00"},
        {L"2023-05-17T08:04:09.1234567", L"2023-05-17T08:04:09.123457+00:00"},
        // One-digit fields where the shape allows them, blanks around the 'T'
        // and before the zone, hours past 23 rolling into the next day.
        {L"2023-5-7T8:04:09Z", L"2023-05-07T08:04:09.000000+00:00"},
        {L"2023-05-17 \tT\n08:04:09Z", L"2023-05-17T08:04:09.000000+00:00"},
        {L"2023-05-17\t08:04:09 +2:00", L"2023-05-17T06:04:09.000000+00:00"},
        {L"2023-05-17 08:04:09 Z", L"2023-05-17T08:04:09.000000+00:00"},
        {L"2023-05-17 29:04:09Z", L"2023-05-18T05:04:09.000000+00:00"},
        {L"2023-05-17T08:04:09+29:59", L"2023-05-16T02:05:09.000000+00:00"},
        {L"2023-05-17 08:4:09.5Z", L"2023-05-17T08:04:09.500000+00:00"},
        // Any one character separates the fraction; seconds the split cannot
        // read count as zero.
        {L"2023-05-17 08:04:0912Z", L"2023-05-17T08:04:09.200000+00:00"},
        {L"2023-05-17 08:04:091Z", L"2023-05-17T08:04:00.000000+00:00"},
        {L"2023-05-17T08:04:09 5", L"2023-05-17T08:04:09.500000+00:00"},
        {L"2023-05-17T08:04:09+5-01:00", L"2023-05-17T09:04:09.500000+00:00"},
        {L"2023-05-17T08:04:09+0200", L"2023-05-17T08:04:09.020000+00:00"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::PrintToString(std::wstring(row.text)));
        EXPECT_EQ(KV_TimeStamp(nullptr, KV_TimeStamp::ParseGeneric(row.text)).GetValue(8), row.expectedUtc);
    }
    // Refusals include shapes Parse accepts: a one-digit minute after 'T', one-digit seconds and a
    // bare dot before Z. Hour 30, zone hour 30 and zone minute 60 are refused too. Month 20 and
    // day 40 are format errors here, while month 19 and day 00 below raise range errors.
    for (const wchar_t* text : {L"2023-05-17",
                                L"2023-05-17T08:04",
                                L"17.05.2023 08:04:09",
                                L"",
                                L"23-05-17 08:04:09",
                                L"2023-20-01 08:04:09",
                                L"2023-05-40 08:04:09",
                                L"2023-05-1708:04:09",
                                L"2023-05-17TT08:04:09",
                                L"2023-05-17 30:04:09Z",
                                L"2023-05-17T08:4:09Z",
                                L"2023-05-17 08:04:60Z",
                                L"2023-05-17 08:04:9",
                                L"2023-05-17 08:04:09.Z",
                                L"2023-05-17 08:04:09.5x",
                                L"2023-05-17T08:04:09+30:00",
                                L"2023-05-17T08:04:09-05:60",
                                L"2023-05-17T08:04:09ZZ",
                                L"2023-05-17T08:04:09z",
                                L"2023-05-17 \u06608:04:09"})
    {
        SCOPED_TRACE(testing::PrintToString(std::wstring(text)));
        EXPECT_EQ(CodeOf([&] { KV_TimeStamp::ParseGeneric(text); }), KV_ErrorCode::UnsupportedTimeFormat);
    }
    // Impossible dates of the right shape raise the date library's range error.
    for (const wchar_t* text : {L"2023-19-01 08:04:09", L"2023-04-31 08:04:09", L"2023-00-10 08:04:09",
                                L"2023-05-00T08:04:09Z", L"1399-12-31 08:04:09", L"2023-02-29 08:04:09.5"})
        EXPECT_THROW(KV_TimeStamp::ParseGeneric(text), std::out_of_range) << testing::PrintToString(std::wstring(text));
}

// Date-only texts map to signed epoch seconds at midnight UTC. Fields may come day-first or
// year-first with any mix of '.', '/' and '-' between them, so 7/5/2023 is 7 May and 31.12.1969 is
// -86400.
TEST(KV_TimeStampTest, DateTextToEpochSeconds)
{
    struct Row
    {
        const char* text;
        std::int64_t expected;
    };
    const Row rows[] = {
        {"17.05.2023", 1684281600},
        {"2023/05/17", 1684281600},
        {"17-05/2023", 1684281600},
        {" 2023-5-7 ", 1683417600},
        {"1.1.1970", 0},
        {"31.12.1969", -86400},
        {"7/5/2023", 1683417600},
        {"2023.05.17", 1684281600},
        {"2024-2-29", 1709164800},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(KV_TimeStamp::ParseGenericFormatToEpoch(row.text), row.expected);
    }
    // Two-digit years, blank or underscore separators, doubled separators, three-digit fields,
    // times and trailing text are format errors.
    for (const char* text : {"2023-05", "2023-05-17T00:00:00Z", "", "123.05.2023", "17.05.23", "17 05 2023",
                             "17_05_2023", "2023-005-17", "17.05.2023x", "17..05.2023", "20230517"})
        EXPECT_EQ(CodeOf([&] { KV_TimeStamp::ParseGenericFormatToEpoch(text); }), KV_ErrorCode::UnsupportedTimeFormat)
            << text;
    // Dates of the right shape that do not exist, day 0 and year 1399 included, raise
    // std::out_of_range instead.
    for (const char* text : {"31.04.2023", "0.5.2023", "17.13.2023", "2023-02-29", "1.1.1399"})
        EXPECT_THROW(KV_TimeStamp::ParseGenericFormatToEpoch(text), std::out_of_range) << text;
}

} // namespace test_KV_TimeStamp
