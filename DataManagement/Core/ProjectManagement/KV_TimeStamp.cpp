/*
 * Holds a point in time as a microsecond count since 1970 UTC and turns it into text and back.
 * Three parsers feed the setters: Parse reads the strict server form, ParseGeneric tries a table
 * of looser forms through MatchGenericTime, and ParseGenericFormatToEpoch reads date-only texts as
 * whole seconds. For display, the count goes to the date library's time type through
 * EpochMicroSecToPosixTime, optionally to local time, and then fills either placeholder patterns
 * through ReplaceAll or printf-like patterns through FormatNumbers. Local setters pass a rights
 * check and mark the cell changed, while merges skip the check and mark it updated; the owner
 * chain supplies the display format and project manager.
 */
#include "KV_TimeStamp.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cwctype>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <locale>
#include <stdexcept>

#include <boost/date_time/c_local_time_adjustor.hpp>
#include <boost/date_time/gregorian/gregorian.hpp>
#include <boost/date_time/posix_time/posix_time.hpp>

#include "KV_ControllableData.h"
#include "KV_CreationClock.h"
#include "KV_Exception.h"
#include "KV_HelperFunctions.h"
#include "KV_TimeStampFormat.h"
#include "KV_ErrorMessages.h"

namespace pt = boost::posix_time;
namespace gr = boost::gregorian;

namespace {

using Korvalith_internal::KV_Exception;

// The date library's marker for a missing date-time.
constexpr std::int64_t NOT_A_DATE_TIME = std::numeric_limits<std::int64_t>::max() - 1;

// The range of the date library: 1400-01-01 to 9999-12-31, relative to 1970.
constexpr std::int64_t DAY_MICROSECONDS = 86400LL * 1000000LL;
constexpr std::int64_t FIRST_SUPPORTED = -208188 * DAY_MICROSECONDS;    // 1400-01-01
constexpr std::int64_t LAST_SUPPORTED = 2932897 * DAY_MICROSECONDS - 1; // 9999-12-31T23:59:59.999999

const wchar_t* const UNSUPPORTED_FORMAT = L"Timestamp does not have a supported format";

// Every parse failure raises this one exception code, whichever step rejected the text.
[[noreturn]] void ThrowUnsupported()
{
    throw KV_Exception(KV_ErrorCode::UnsupportedTimeFormat, UNSUPPORTED_FORMAT, 0);
}

pt::ptime EpochStart()
{
    return pt::ptime(gr::date(1970, 1, 1));
}

// Accepts the marker both as stored here and shifted by EPOCH_TIMESTAMP, that is counted from the
// date library's own origin; the unsigned addition wraps.
bool IsNotADateTime(std::uint64_t value)
{
    return value == static_cast<std::uint64_t>(NOT_A_DATE_TIME) ||
           value + static_cast<std::uint64_t>(Korvalith_internal::EPOCH_TIMESTAMP) ==
               static_cast<std::uint64_t>(NOT_A_DATE_TIME);
}

// Days from 1970-01-01 to a proleptic Gregorian date.
std::int64_t DaysFromCivil(std::int64_t year, unsigned month, unsigned day)
{
    // Counting years from March puts the leap day last, so January and February belong to the
    // previous year. Worked example: 1970-01-01 becomes year 1969, era 4, yearOfEra 369, dayOfYear
    // 306, dayOfEra 135080; 4 * 146097 + 135080 = 719468, and minus 719468 gives day 0.
    year -= month <= 2 ? 1 : 0;
    // Floor division for negative years, so each era covers 400 years of 146097 days.
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const unsigned yearOfEra = static_cast<unsigned>(year - era * 400);
    // Day within a March-based year: March gives 0, and January (month 1 maps to 10) gives (1530 +
    // 2) / 5 = 306.
    const unsigned dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + static_cast<std::int64_t>(dayOfEra) - 719468;
}

unsigned DaysInMonth(int year, int month)
{
    static const unsigned days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Gregorian leap rule: 2000 and 2024 are leap years, 1900 is not. month must be 1 to 12, which
    // Parse checks before calling.
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[month - 1];
}

// One integer as printf would write it with these flags and width, appended
// in place: display texts of whole lists are made here, one per row.
void AppendInteger(std::wstring& result, long long value, bool leftAlign, bool zeroPad, bool plus, bool space,
                   int width)
{
    wchar_t digits[24];
    wchar_t* first = std::end(digits);
    // The negation is done in unsigned arithmetic, so the most negative long long still yields its
    // magnitude; 24 slots hold all of its digits.
    unsigned long long magnitude =
        value < 0 ? 0 - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
    do
    {
        *--first = static_cast<wchar_t>(L'0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    const std::size_t digitCount = static_cast<std::size_t>(std::end(digits) - first);
    // A minus always wins, and '+' takes precedence over ' ', as in printf.
    const wchar_t sign = value < 0 ? L'-' : plus ? L'+' : space ? L' ' : L'\0';
    const std::size_t length = digitCount + (sign != L'\0' ? 1 : 0);
    // Example: -42 with width 5 and zeroPad gives length 3, fill 2 and "-0042"; with leftAlign
    // instead it gives "-42  "; with neither flag it gives "  -42".
    const std::size_t fill = static_cast<std::size_t>(width) > length ? static_cast<std::size_t>(width) - length : 0;
    if (fill != 0 && !leftAlign && !zeroPad)
        result.append(fill, L' ');
    if (sign != L'\0')
        result.push_back(sign);
    if (fill != 0 && !leftAlign && zeroPad)
        result.append(fill, L'0');
    result.append(first, digitCount);
    if (fill != 0 && leftAlign)
        result.append(fill, L' ');
}

// printf-style formatting of integers only: "%[flags][width][length]d|i" and
// "%%". Any other conversion is copied as it stands, so a pattern can never
// make the formatter read what it was not given.
std::wstring FormatNumbers(const std::wstring& pattern, std::initializer_list<long long> numbers)
{
    std::wstring result;
    result.reserve(pattern.size() + 8);
    // Numbers are consumed in order, one per %d or %i. A conversion with no number left writes
    // nothing, and surplus numbers are ignored.
    auto next = numbers.begin();
    const std::size_t n = pattern.size();
    std::size_t i = 0;
    while (i < n)
    {
        if (pattern[i] != L'%')
        {
            result.push_back(pattern[i++]);
            continue;
        }
        // A lone '%' at the end falls through and is copied by the generic path below.
        if (i + 1 < n && pattern[i + 1] == L'%')
        {
            result.push_back(L'%');
            i += 2;
            continue;
        }
        std::size_t j = i + 1;
        bool leftAlign = false, zeroPad = false, plus = false, space = false;
        // Flags may repeat and come in any order. A leading '0' is read as a flag, so "%02d" sets
        // zeroPad and takes width 2, while "%10d" takes width 10.
        for (; j < n; ++j)
        {
            const wchar_t c = pattern[j];
            if (c == L'-')
                leftAlign = true;
            else if (c == L'0')
                zeroPad = true;
            else if (c == L'+')
                plus = true;
            else if (c == L' ')
                space = true;
            else
                break;
        }
        int width = 0;
        // Width reading stops once the width reaches 1000. A digit left over then ends the
        // conversion unmatched, so "%12345d" copies "%1234" and then "5d" literally.
        for (; j < n && pattern[j] >= L'0' && pattern[j] <= L'9' && width < 1000; ++j)
            width = width * 10 + (pattern[j] - L'0');
        // Length modifiers are skipped, so "%02ld", as used for the zone offset, is read as
        // "%02d".
        while (j < n && (pattern[j] == L'l' || pattern[j] == L'h'))
            ++j;
        if (j < n && (pattern[j] == L'd' || pattern[j] == L'i'))
        {
            if (next != numbers.end())
                AppendInteger(result, *next++, leftAlign, zeroPad, plus, space, width);
            i = j + 1;
            continue;
        }
        // An unsupported conversion such as "%s": the '%' and anything read after it are copied,
        // and the next pass of the loop copies the letter itself.
        result.append(pattern, i, j - i);
        i = j;
    }
    return result;
}

// Searching resumes after the inserted value, so a value that contains the placeholder is not
// expanded again.
void ReplaceAll(std::wstring& text, const std::wstring& placeholder, const std::wstring& value)
{
    std::size_t position = 0;
    while ((position = text.find(placeholder, position)) != std::wstring::npos)
    {
        text.replace(position, placeholder.size(), value);
        position += value.size();
    }
}

// Microseconds of a fraction: the first seven digits as 100-nanosecond units,
// rounded up to whole microseconds.
std::int64_t FractionToMicroseconds(const std::wstring& digits)
{
    // Missing digits count as 0 and digits past the seventh are ignored. Example: "1234567" gives
    // 1234567 units, which is 123456 microseconds plus 1 for the remainder, 123457; "5" gives
    // 5000000 units, which is 500000. Callers pass only digits.
    std::int64_t units = 0;
    for (std::size_t k = 0; k < 7; ++k)
        units = units * 10 + (k < digits.size() ? digits[k] - L'0' : 0);
    return units / 10 + (units % 10 != 0 ? 1 : 0);
}

std::uint64_t ToStoredValue(const pt::ptime& time)
{
    // A time before 1970 gives a negative duration, which the cast wraps into the two's-complement
    // form of the stored value.
    return static_cast<std::uint64_t>((time - EpochStart()).total_microseconds());
}

bool IsAsciiDigit(wchar_t c)
{
    return c >= L'0' && c <= L'9';
}

template <typename Text>
bool AllAsciiDigits(const Text& text, std::size_t from, std::size_t to)
{
    // Compares with narrow '0' and '9', so one template serves both std::string and std::wstring.
    // An empty range counts as all digits.
    for (std::size_t k = from; k < to; ++k)
        if (text[k] < '0' || text[k] > '9')
            return false;
    return true;
}

// "[0-5]\\d" at text[at]: a second or minute of two digits.
bool IsTwoDigitSecond(const std::wstring& text, std::size_t at)
{
    return at + 1 < text.size() && text[at] >= L'0' && text[at] <= L'5' && IsAsciiDigit(text[at + 1]);
}

// The digits of a field from text[at] to the next character that is no
// digit: true when there are 1 to maxDigits of them and, with maxDigits
// digits, the first is at most maxFirst. The field does not run on into
// digits, so every field's extent is fixed by the text.
bool ReadField(const std::wstring& text, std::size_t& at, std::size_t minDigits, std::size_t maxDigits,
               wchar_t maxFirst, std::wstring& field)
{
    std::size_t end = at;
    while (end < text.size() && IsAsciiDigit(text[end]))
        ++end;
    const std::size_t count = end - at;
    // Example with maxDigits 2 and maxFirst '1', as for a month: "9" and "12" pass, "21" fails,
    // and "123" fails on length. A value within the bound, such as "19", passes here, and its
    // range is checked later when the date is built. On failure, at is left as it was.
    if (count < minDigits || count > maxDigits || (count == maxDigits && text[at] > maxFirst))
        return false;
    field.assign(text, at, count);
    at = end;
    return true;
}

bool Expect(const std::wstring& text, std::size_t& at, wchar_t c)
{
    if (at >= text.size() || text[at] != c)
        return false;
    ++at;
    return true;
}

// A date of three digit fields separated by '-', '.' or '/': the year of four
// digits first (yearFirst) or last, day and month of one or two digits.
bool SplitDate(const std::string& text, bool yearFirst, std::string& first, std::string& second, std::string& third)
{
    std::size_t at = 0;
    // Unlike ReadField, this has no bound on the first digit: any day or month of one or two
    // digits is accepted here, and it is checked only when the date is built.
    auto field = [&](std::size_t minDigits, std::size_t maxDigits, std::string& digits) {
        std::size_t end = at;
        while (end < text.size() && text[end] >= '0' && text[end] <= '9')
            ++end;
        if (end - at < minDigits || end - at > maxDigits)
            return false;
        digits.assign(text, at, end - at);
        at = end;
        return true;
    };
    auto separator = [&] {
        if (at >= text.size() || (text[at] != '-' && text[at] != '.' && text[at] != '/'))
            return false;
        ++at;
        return true;
    };
    // The whole text must be used up, and the two separators need not match, so "1-2/2024" is read
    // as day 1, month 2, year 2024. Day-first fails on a four-digit first field, which lets the
    // caller fall back to year-first.
    return field(yearFirst ? 4 : 1, yearFirst ? 4 : 2, first) && separator() && field(1, 2, second) && separator()
           && field(yearFirst ? 1 : 4, yearFirst ? 2 : 4, third) && at == text.size();
}

// The fields of a date-time text of the generic parser.
struct GenericTime
{
    std::wstring year, month, day, hour, minute, seconds;
    // Signed minutes east of UTC: "+05:30" gives 330 and "-01:00" gives -60. ParseGeneric
    // subtracts this from the reading to get UTC.
    std::int64_t offsetMinutes = 0;
};

// Reads text (trimmed) as one form of the generic parser: "YYYY-M-D", blanks
// (tSeparator: blanks, a 'T', blanks), "H:MM:", the seconds ("SS" or, with a
// fraction, "SS", any one character and digits), then, with a zone, blanks and
// "Z" or "+H:MM" / "-H:MM". Month, day and hour may have one digit (two digits
// begin with at most 1, 3 and 2); loose takes a one-digit minute and second.
bool MatchGenericTime(const std::wstring& text, const std::ctype<wchar_t>& table, bool tSeparator, bool fraction,
                      bool zone, bool loose, GenericTime& time)
{
    const std::size_t n = text.size();
    // Blanks are classified by the given ctype table, not by the C library.
    auto isSpace = [&](std::size_t k) { return k < n && table.is(std::ctype_base::space, text[k]); };
    std::size_t at = 0;
    if (!ReadField(text, at, 4, 4, L'9', time.year) || !Expect(text, at, L'-')
        || !ReadField(text, at, 1, 2, L'1', time.month) || !Expect(text, at, L'-')
        || !ReadField(text, at, 1, 2, L'3', time.day))
        return false;
    // Remembered so that the blank-separated forms can demand at least one blank.
    const std::size_t separator = at;
    while (isSpace(at))
        ++at;
    if (tSeparator)
    {
        if (!Expect(text, at, L'T'))
            return false;
        while (isSpace(at))
            ++at;
    }
    else if (at == separator)
    {
        return false;
    }
    // The hour's two-digit bound '2' lets 24 to 29 through; ParseGeneric adds such hours as a
    // duration, so they carry into the next day.
    if (!ReadField(text, at, 1, 2, L'2', time.hour) || !Expect(text, at, L':')
        || !ReadField(text, at, loose ? 1 : 2, 2, L'5', time.minute) || !Expect(text, at, L':'))
        return false;

    // Where the seconds end: at the zone's blanks, or at the end.
    std::size_t secondsEnd = n;
    if (zone)
    {
        std::size_t zoneStart = 0;
        // The zone is found from the end of the text rather than after the seconds, because
        // seconds with a fraction have no fixed length.
        if (n > 0 && text[n - 1] == L'Z')
        {
            zoneStart = n - 1;
            time.offsetMinutes = 0;
        }
        else
        {
            // "[+-]H:MM" or "[+-]HH:MM" (hours beginning with at most 2) at the end.
            if (n < 5 || !IsTwoDigitSecond(text, n - 2) || text[n - 3] != L':' || !IsAsciiDigit(text[n - 4]))
                return false;
            // Example "+05:30": the last two characters "30", the ':' and the '5' pass, and
            // text[n-5] is the digit '0', so the sign position moves one left to '+'. The hours
            // then come from "05" and the offset is 330 minutes. In a one-digit "+5:30", the sign
            // sits at n-5.
            std::size_t sign = n - 5;
            if (IsAsciiDigit(text[sign]))
            {
                if (text[sign] > L'2' || sign == 0)
                    return false;
                --sign;
            }
            if (text[sign] != L'+' && text[sign] != L'-')
                return false;
            const std::int64_t hours = std::stoll(text.substr(sign + 1, n - 3 - sign - 1));
            const std::int64_t rest = std::stoll(text.substr(n - 2));
            time.offsetMinutes = hours * 60 + rest;
            if (text[sign] == L'-')
                time.offsetMinutes = -time.offsetMinutes;
            zoneStart = sign;
        }
        secondsEnd = zoneStart;
        // Blanks between the seconds and the zone are dropped, so "09.5 +01:00" and "09.5+01:00"
        // both leave "09.5".
        while (secondsEnd > at && isSpace(secondsEnd - 1))
            --secondsEnd;
    }
    if (secondsEnd <= at)
        return false;
    const std::size_t length = secondsEnd - at;
    bool secondsMatch = false;
    // Without a fraction the seconds are exactly two digits. With one they are "SS", one character
    // of any kind and at least one digit, such as "09.5" or "09,123"; the one-digit loose form
    // applies only to the first table entry.
    if (!fraction)
        secondsMatch = length == 2 && IsTwoDigitSecond(text, at);
    else if (IsTwoDigitSecond(text, at) && length >= 4 && AllAsciiDigits(text, at + 3, secondsEnd))
        secondsMatch = true; // "SS", any one character, digits
    else if (loose && IsAsciiDigit(text[at]) && length >= 3 && AllAsciiDigits(text, at + 2, secondsEnd))
        secondsMatch = true; // "S", any one character, digits
    if (!secondsMatch)
        return false;
    time.seconds.assign(text, at, length);
    return true;
}

} // namespace

namespace Korvalith_internal {

KV_TimeStamp::KV_TimeStamp() : KV_Data(nullptr)
{
    Initialize();
}

KV_TimeStamp::KV_TimeStamp(KV_ControllableData* owner) : KV_Data(owner)
{
    Initialize();
}

// A zero count leaves m_value at its default 0 and leaves the cell unmarked.
KV_TimeStamp::KV_TimeStamp(KV_ControllableData* owner, std::uint64_t microseconds) : KV_Data(owner)
{
    if (microseconds != 0)
    {
        m_value = microseconds;
        MarkUpdated(true);
    }
}

void KV_TimeStamp::Initialize()
{
    m_value = static_cast<std::uint64_t>(KV_CreationClock::Process().Next());
}

std::uint64_t KV_TimeStamp::GetEpochMicroSec() const
{
    return m_value;
}

std::uint64_t KV_TimeStamp::GetEpoch() const
{
    return m_value / 1000000;
}

std::uint64_t KV_TimeStamp::GetEpochNow()
{
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(now).count());
}

bool KV_TimeStamp::HasValue() const
{
    return !IsNotADateTime(m_value);
}

KV_ProjectManager* KV_TimeStamp::GetProjectManager() const
{
    // A manager set on this cell takes precedence over the owner's; with neither, the result is
    // null.
    if (m_projectManager)
        return m_projectManager;
    return m_owner ? m_owner->GetProjectManager() : nullptr;
}

pt::ptime KV_TimeStamp::ToTime(bool local) const
{
    const pt::ptime time = EpochMicroSecToPosixTime(m_value);
    // The marker is reported as not set. Counts outside the supported range have already thrown
    // std::out_of_range in EpochMicroSecToPosixTime.
    if (time.is_not_a_date_time())
        throw KV_Exception(KV_ErrorCode::TimeStampNotSet, L"Timestamp not set", 0);
    if (!local)
        return time;
    // The conversion follows the C library's local-time rules for the process's time zone.
    return boost::date_time::c_local_adjustor<pt::ptime>::utc_to_local(time);
}

const KV_TimeStampFormat* KV_TimeStamp::GetTimestampFormat() const
{
    return m_owner ? m_owner->GetTimestampFormat() : nullptr;
}

std::wstring KV_TimeStamp::GetValue() const
{
    const KV_TimeStampFormat* format = GetTimestampFormat();
    // Mode 1, ISO UTC, applies when no format is handed down.
    return GetValue(format ? format->GetTimestampFormatMode() : 1u);
}

std::wstring KV_TimeStamp::GetValue(unsigned int mode) const
{
    const KV_TimeStampFormat* format = GetTimestampFormat();
    switch (mode)
    {
    // Mode 0 uses the placeholder pattern because only FormatUserSpecified can write the local
    // %TZ% offset.
    case 0:
        return FormatUserSpecified(TIMESTAMP_FORMAT_ISO_LOCAL, true);
    case 1:
        return FormatYMDHMS(TIMESTAMP_FORMAT_ISO_UTC, false);
    case 2:
        return FormatYMDHMS(TIMESTAMP_FORMAT_YMD, true);
    case 3:
        return FormatYMDHMS(TIMESTAMP_FORMAT_YMD, false);
    case 4:
        return FormatMDYHMS(TIMESTAMP_FORMAT_MDYHMS, true);
    case 5:
        return FormatMDYHMS(TIMESTAMP_FORMAT_MDYHMS, false);
    case 6:
        // Without a format, mode 6 falls back to the ISO local pattern and mode 7 to mode 1.
        return FormatUserSpecified(format ? format->GetTimestampFormatString() : TIMESTAMP_FORMAT_ISO_LOCAL, true);
    case 7:
        if (!format)
            return GetValue(1);
        return FormatUserSpecified(format->GetTimestampFormatString(), false);
    case 8:
        return FormatYMDHMSSubs(TIMESTAMP_FORMAT_ISO_UTC_SUBS, false);
    case 9:
        return FormatYMDHMSSubs(TIMESTAMP_FORMAT_ODATA_UTC_SUBS, false);
    default:
        // An unknown mode returns a fixed marker text instead of throwing.
        return L"***";
    }
}

std::wstring KV_TimeStamp::FormatUserSpecified(const std::wstring& pattern, bool local) const
{
    // UTC is read first so that the local offset can be measured as the difference between the two
    // readings.
    const pt::ptime utc = ToTime(false);
    const pt::ptime time = local ? boost::date_time::c_local_adjustor<pt::ptime>::utc_to_local(utc) : utc;
    const long offset = local ? static_cast<long>((time - utc).total_seconds()) : 0;
    const long absolute = offset < 0 ? -offset : offset;
    // Example: an offset of 19800 s gives 5 and 30, written "+05:30"; -18000 gives "-05:00"; UTC
    // gives "+00:00". Any seconds beyond whole minutes are dropped.
    const std::wstring zone = (offset >= 0 ? L"+" : L"-") + FormatNumbers(L"%02ld:%02ld", {absolute / 3600, absolute % 3600 / 60});

    const gr::date date = time.date();
    const pt::time_duration day = time.time_of_day();
    std::wstring text = pattern;
    // The inserted values hold no '%' and no letters, so none of them can take part in a later
    // placeholder match.
    ReplaceAll(text, L"%YEAR%", FormatNumbers(L"%4d", {static_cast<long long>(date.year())}));
    ReplaceAll(text, L"%MONTH%", FormatNumbers(L"%02d", {static_cast<long long>(date.month())}));
    ReplaceAll(text, L"%DAY%", FormatNumbers(L"%02d", {static_cast<long long>(date.day())}));
    ReplaceAll(text, L"%HOUR%", FormatNumbers(L"%02d", {static_cast<long long>(day.hours())}));
    ReplaceAll(text, L"%MIN%", FormatNumbers(L"%02d", {static_cast<long long>(day.minutes())}));
    ReplaceAll(text, L"%SEC%", FormatNumbers(L"%02d", {static_cast<long long>(day.seconds())}));
    ReplaceAll(text, L"%TZ%", zone);
    return text;
}

std::wstring KV_TimeStamp::FormatYMDHMS(const std::wstring& pattern, bool local) const
{
    const pt::ptime time = ToTime(local);
    const gr::date date = time.date();
    const pt::time_duration day = time.time_of_day();
    // Mode 3 on 2024-03-05 07:04:09 UTC writes "2024-03-05 7:04:09", since the hour's %d has no
    // width.
    return FormatNumbers(pattern, {date.year(), date.month(), date.day(), day.hours(), day.minutes(), day.seconds()});
}

std::wstring KV_TimeStamp::FormatMDYHMS(const std::wstring& pattern, bool local) const
{
    const pt::ptime time = ToTime(local);
    const gr::date date = time.date();
    const pt::time_duration day = time.time_of_day();
    // The numbers go in the pattern's order of month, day and year, for example "03-05-2024
    // 7:04:09".
    return FormatNumbers(pattern, {date.month(), date.day(), date.year(), day.hours(), day.minutes(), day.seconds()});
}

std::wstring KV_TimeStamp::FormatYMDHMSSubs(const std::wstring& pattern, bool local) const
{
    const pt::ptime time = ToTime(local);
    const gr::date date = time.date();
    const pt::time_duration day = time.time_of_day();
    // %06d pads the fraction to six digits, writing 5000 as "005000".
    return FormatNumbers(pattern, {date.year(), date.month(), date.day(), day.hours(), day.minutes(), day.seconds(),
                                   day.fractional_seconds()});
}

unsigned int KV_TimeStamp::GetLocalInfo() const
{
    using Adjustor = boost::date_time::c_local_adjustor<pt::ptime>;
    // Today is taken from the current UTC clock converted to local time, so both dates are
    // compared in the same zone.
    const gr::date today = Adjustor::utc_to_local(pt::microsec_clock::universal_time()).date();
    const gr::date date = ToTime(true).date();
    // A deadline that falls today already counts as due.
    return date > today ? 0u : 2u;
}

std::uint64_t KV_TimeStamp::Parse(const std::wstring& text)
{
    const std::wstring s = Trim(text);
    const std::size_t n = s.size();
    // Texts under six characters fail before any scanning.
    if (n < 6)
        ThrowUnsupported();

    std::size_t i = 0;
    auto digitAt = [&](std::size_t k) { return k < n && IsAsciiDigit(s[k]); };
    auto spaceAt = [&](std::size_t k) { return k < n && std::iswspace(static_cast<wint_t>(s[k])) != 0; };
    auto expect = [&](wchar_t c) {
        if (i >= n || s[i] != c)
            ThrowUnsupported();
        ++i;
    };
    // Reads up to maxDigits digits; returns how many were read.
    auto readNumber = [&](std::size_t maxDigits, std::int64_t& value) {
        std::size_t count = 0;
        value = 0;
        // Reading stops at maxDigits even when more digits follow; callers reject an overlong
        // field by the count or by the next expected character, as with a year of "20245-".
        while (count < maxDigits && digitAt(i))
        {
            value = value * 10 + (s[i] - L'0');
            ++i;
            ++count;
        }
        return count;
    };

    std::int64_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (readNumber(4, year) != 4)
        ThrowUnsupported();
    expect(L'-');
    if (readNumber(2, month) == 0)
        ThrowUnsupported();
    expect(L'-');
    if (readNumber(2, day) == 0)
        ThrowUnsupported();

    // Separator between date and time: blanks and at most one 'T'.
    if (!(spaceAt(i) || (i < n && s[i] == L'T')))
        ThrowUnsupported();
    // At least one blank or 'T' must follow the day: "2024-01-02T10", "2024-01-02 T 10" and
    // "2024-01-02  10" pass, and a second 'T' fails.
    int tCount = 0;
    while (spaceAt(i) || (i < n && s[i] == L'T'))
    {
        if (s[i] == L'T' && ++tCount > 1)
            ThrowUnsupported();
        ++i;
    }

    // Hour, minute and second take zero to two digits each, and an absent one reads as 0. Their
    // values are not range-checked and are summed as they stand below.
    readNumber(2, hour);
    expect(L':');
    readNumber(2, minute);
    expect(L':');
    readNumber(2, second);

    std::int64_t microseconds = 0;
    if (i < n && s[i] == L'.')
    {
        ++i;
        const std::size_t start = i;
        while (digitAt(i))
            ++i;
        // Digits past the seventh are consumed but ignored, and a '.' with no digits gives 0.
        microseconds = FractionToMicroseconds(s.substr(start, std::min<std::size_t>(i - start, 7)));
    }

    while (spaceAt(i))
        ++i;

    std::int64_t offsetMinutes = 0;
    if (i < n)
    {
        if (s[i] == L'Z')
        {
            // 'Z' must be the last character.
            if (i + 1 != n)
                ThrowUnsupported();
        }
        else if (s[i] == L'+' || s[i] == L'-')
        {
            const bool negative = s[i] == L'-';
            ++i;
            // Nine digits at most keep the arithmetic in range; real offsets have two.
            std::int64_t offsetHours = 0, offsetRest = 0;
            const std::size_t digits = readNumber(9, offsetHours);
            // A tenth digit is rejected rather than left for the next step.
            if (digits == 0 || digitAt(i))
                ThrowUnsupported();
            // Example "+0530": four digits reach the end, giving 5 hours and 30 minutes, 330
            // minutes in all. "+05:30" and "+5:30" take the other branch.
            if (digits == 4 && i == n)
            {
                // The basic form "+hhmm", which the BCF API allows as well.
                offsetRest = offsetHours % 100;
                offsetHours /= 100;
                if (offsetRest > 59)
                    ThrowUnsupported();
            }
            else
            {
                expect(L':');
                // The extended form must end the text; its minutes are not bounded by 59.
                if (readNumber(9, offsetRest) == 0 || i != n)
                    ThrowUnsupported();
            }
            offsetMinutes = offsetHours * 60 + offsetRest;
            if (negative)
                offsetMinutes = -offsetMinutes;
        }
        else
        {
            ThrowUnsupported();
        }
    }

    // Range and calendar checks come after scanning: 2024-02-29 passes, while 2023-02-29 and
    // 1399-12-31 fail. The year bounds keep the result inside the date library's range.
    if (year < 1400 || year > 9999 || month < 1 || month > 12 || day < 1 ||
        day > static_cast<std::int64_t>(DaysInMonth(static_cast<int>(year), static_cast<int>(month))))
        ThrowUnsupported();

    // Example "2024-01-02T10:00:00+02:00": offsetMinutes 120 subtracts 7200000000 microseconds,
    // giving 08:00 UTC. A time before 1970 gives a negative result, which the cast stores in two's
    // complement.
    const std::int64_t result = DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * DAY_MICROSECONDS +
                                ((hour * 60 + minute) * 60 + second) * 1000000 + microseconds - offsetMinutes * 60000000;
    return static_cast<std::uint64_t>(result);
}

std::uint64_t KV_TimeStamp::ParseGeneric(const std::wstring& text)
{
    // The forms, first match wins: date, blanks or a 'T' (blanks around it
    // allowed), time with or without a fraction, with or without a zone. Only
    // the first form takes a one-digit minute or second.
    struct Form
    {
        bool tSeparator;
        bool fraction;
        bool zone;
    };
    // Forms with a zone come first, so a trailing zone is read before a zone-less form can reject
    // the text. Each fraction form precedes its plain counterpart.
    static const Form forms[] = {{false, true, true}, {false, false, true}, {true, true, true},
                                 {true, false, true}, {false, true, false}, {false, false, false},
                                 {true, true, false}, {true, false, false}};

    const std::wstring s = Trim(text);
    // Blanks here follow the global C++ locale's classification, while Parse uses iswspace.
    const std::ctype<wchar_t>& table = std::use_facet<std::ctype<wchar_t>>(std::locale());
    for (std::size_t p = 0; p < sizeof(forms) / sizeof(forms[0]); ++p)
    {
        const Form& form = forms[p];
        GenericTime time;
        // Only the first entry, with blanks, a fraction and a zone, is loose.
        if (!MatchGenericTime(s, table, form.tSeparator, form.fraction, form.zone, p == 0, time))
            continue;

        std::int64_t seconds = 0, microseconds = 0;
        const std::wstring& secondsText = time.seconds;
        if (!form.fraction)
        {
            // The matcher allows exactly two digits here, so stoll always has a number to read.
            seconds = std::stoll(secondsText);
        }
        else if (IsTwoDigitSecond(secondsText, 0) && secondsText.size() >= 4
                 && AllAsciiDigits(secondsText, 3, secondsText.size()))
        {
            // Two digits, any one character, the fraction's digits; other texts
            // of the first form count as zero seconds.
            seconds = std::stoll(secondsText.substr(0, 2));
            // substr(3, 7) takes at most seven fraction digits.
            microseconds = FractionToMicroseconds(secondsText.substr(3, 7));
        }

        // An impossible date raises the date library's range error.
        const gr::date date(static_cast<unsigned short>(std::stoi(time.year)),
                            static_cast<unsigned short>(std::stoi(time.month)),
                            static_cast<unsigned short>(std::stoi(time.day)));
        // Example "2024-03-05 07:04:09.5 +01:00" matches the first form: seconds 9, 500000
        // microseconds and an offset of 60 minutes give 2024-03-05 06:04:09.5 UTC. Hours of 24 to
        // 29 carry into the next day through this addition.
        const pt::ptime result = pt::ptime(date) + pt::hours(std::stoll(time.hour))
                                 + pt::minutes(std::stoll(time.minute)) + pt::seconds(seconds)
                                 + pt::microseconds(microseconds) - pt::minutes(time.offsetMinutes);
        return ToStoredValue(result);
    }
    // Reached when no form matches. A date the library refuses throws its own range error instead.
    ThrowUnsupported();
}

std::int64_t KV_TimeStamp::ParseGenericFormatToEpoch(const std::string& text)
{
    std::size_t begin = 0, end = text.size();
    // Only ASCII whitespace is trimmed, using the C library's isspace on unsigned char.
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin])))
        ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1])))
        --end;
    const std::string s = text.substr(begin, end - begin);

    // "D.M.YYYY" first, then "YYYY.M.D"; day and month of one or two digits,
    // each separator '-', '.' or '/'.
    std::string first, second, third;
    int year = 0, month = 0, day = 0;
    // Day-first is tried first, so "01.02.2024" is 1 February. A four-digit first field fails this
    // and goes on to year-first.
    if (SplitDate(s, false, first, second, third))
    {
        day = std::stoi(first);
        month = std::stoi(second);
        year = std::stoi(third);
    }
    else if (SplitDate(s, true, first, second, third))
    {
        year = std::stoi(first);
        month = std::stoi(second);
        day = std::stoi(third);
    }
    else
    {
        ThrowUnsupported();
    }
    const gr::date date(static_cast<unsigned short>(year), static_cast<unsigned short>(month),
                        static_cast<unsigned short>(day));
    // The result is in seconds, not microseconds: "2.1.1970" gives 1 day, 86400. Dates before 1970
    // give negative results.
    return (date - gr::date(1970, 1, 1)).days() * 86400LL;
}

void KV_TimeStamp::SetInternal(std::uint64_t microseconds)
{
    // An equal value returns before the rights check, so it needs no rights and marks nothing.
    if (microseconds == m_value)
        return;
    // If TryOperationAllowed throws, m_value is left as it was.
    TryOperationAllowed(m_operation);
    m_value = microseconds;
    MarkChanged(true);
}

void KV_TimeStamp::MergeInternal(std::uint64_t microseconds, bool force)
{
    // A forced merge stores even a different value without marking it.
    if (force)
    {
        m_value = microseconds;
        return;
    }
    if (microseconds == m_value)
        return;
    m_value = microseconds;
    MarkUpdated(true);
}

void KV_TimeStamp::Set(const std::wstring& text)
{
    if (text.empty())
        return;
    // Parse runs before SetInternal, so a text it rejects throws without touching the cell.
    SetInternal(Parse(text));
}

void KV_TimeStamp::SetWithGenericParser(const std::wstring& text)
{
    if (text.empty())
        return;
    SetInternal(ParseGeneric(text));
}

void KV_TimeStamp::SetEpoch(std::uint64_t seconds)
{
    // Whole seconds are scaled to microseconds, the stored unit.
    SetInternal(seconds * 1000000u);
}

void KV_TimeStamp::SetEpochMicroSec(std::uint64_t microseconds)
{
    SetInternal(microseconds);
}

void KV_TimeStamp::Merge(const std::wstring& text, bool force)
{
    if (text.empty())
        return;
    // An empty text skips even a forced merge.
    MergeInternal(Parse(text), force);
}

void KV_TimeStamp::MergeEpoch(std::uint64_t seconds, bool force)
{
    MergeInternal(seconds * 1000000u, force);
}

void KV_TimeStamp::MergeEpochMicroSec(std::uint64_t microseconds, bool force)
{
    MergeInternal(microseconds, force);
}

} // namespace Korvalith_internal

pt::ptime EpochMicroSecToPosixTime(std::uint64_t microseconds)
{
    // The marker maps to not_a_date_time, which ToTime turns into the TimeStampNotSet error.
    if (IsNotADateTime(microseconds))
        return pt::ptime(pt::not_a_date_time);
    // The unsigned count is read as signed, so pre-1970 values held in two's complement come out
    // negative and are range-checked as such.
    const std::int64_t value = static_cast<std::int64_t>(microseconds);
    if (value < FIRST_SUPPORTED || value > LAST_SUPPORTED)
        throw std::out_of_range("Time stamp outside the supported date range");
    return EpochStart() + pt::microseconds(value);
}

std::int64_t EpochMicroSecToEpoch(std::int64_t microseconds)
{
    // Integer division truncates toward zero: -1500000 gives -1, not -2.
    return microseconds / 1000000;
}

std::int64_t PosixTimeToEpochMicroSec(const pt::ptime& time)
{
    return (time - EpochStart()).total_microseconds();
}

std::int64_t PosixTimeToEpoch(const pt::ptime& time)
{
    // total_seconds drops any fraction of a second.
    return (time - EpochStart()).total_seconds();
}

long MakeLocal(pt::ptime& time)
{
    const pt::ptime local = boost::date_time::c_local_adjustor<pt::ptime>::utc_to_local(time);
    // Example: 10:00 UTC in a zone two hours east becomes 12:00, and 7200 is returned.
    const long offset = static_cast<long>((local - time).total_seconds());
    time = local;
    return offset;
}
