#include "KV_TimeStamp.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cwctype>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <stdexcept>

#include <boost/date_time/c_local_time_adjustor.hpp>
#include <boost/date_time/gregorian/gregorian.hpp>
#include <boost/date_time/posix_time/posix_time.hpp>
#include <boost/regex.hpp>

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

[[noreturn]] void ThrowUnsupported()
{
    throw KV_Exception(KV_ErrorCode::UnsupportedTimeFormat, UNSUPPORTED_FORMAT, 0);
}

pt::ptime EpochStart()
{
    return pt::ptime(gr::date(1970, 1, 1));
}

bool IsNotADateTime(std::uint64_t value)
{
    return value == static_cast<std::uint64_t>(NOT_A_DATE_TIME) ||
           value + static_cast<std::uint64_t>(Korvalith_internal::EPOCH_TIMESTAMP) ==
               static_cast<std::uint64_t>(NOT_A_DATE_TIME);
}

// Days from 1970-01-01 to a proleptic Gregorian date.
std::int64_t DaysFromCivil(std::int64_t year, unsigned month, unsigned day)
{
    year -= month <= 2 ? 1 : 0;
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const unsigned yearOfEra = static_cast<unsigned>(year - era * 400);
    const unsigned dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + static_cast<std::int64_t>(dayOfEra) - 719468;
}

unsigned DaysInMonth(int year, int month)
{
    static const unsigned days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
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
    unsigned long long magnitude =
        value < 0 ? 0 - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
    do
    {
        *--first = static_cast<wchar_t>(L'0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    const std::size_t digitCount = static_cast<std::size_t>(std::end(digits) - first);
    const wchar_t sign = value < 0 ? L'-' : plus ? L'+' : space ? L' ' : L'\0';
    const std::size_t length = digitCount + (sign != L'\0' ? 1 : 0);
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
        if (i + 1 < n && pattern[i + 1] == L'%')
        {
            result.push_back(L'%');
            i += 2;
            continue;
        }
        std::size_t j = i + 1;
        bool leftAlign = false, zeroPad = false, plus = false, space = false;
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
        for (; j < n && pattern[j] >= L'0' && pattern[j] <= L'9' && width < 1000; ++j)
            width = width * 10 + (pattern[j] - L'0');
        while (j < n && (pattern[j] == L'l' || pattern[j] == L'h'))
            ++j;
        if (j < n && (pattern[j] == L'd' || pattern[j] == L'i'))
        {
            if (next != numbers.end())
                AppendInteger(result, *next++, leftAlign, zeroPad, plus, space, width);
            i = j + 1;
            continue;
        }
        result.append(pattern, i, j - i);
        i = j;
    }
    return result;
}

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
    std::int64_t units = 0;
    for (std::size_t k = 0; k < 7; ++k)
        units = units * 10 + (k < digits.size() ? digits[k] - L'0' : 0);
    return units / 10 + (units % 10 != 0 ? 1 : 0);
}

std::uint64_t ToStoredValue(const pt::ptime& time)
{
    return static_cast<std::uint64_t>((time - EpochStart()).total_microseconds());
}

bool IsAsciiDigit(wchar_t c)
{
    return c >= L'0' && c <= L'9';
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
    if (m_projectManager)
        return m_projectManager;
    return m_owner ? m_owner->GetProjectManager() : nullptr;
}

pt::ptime KV_TimeStamp::ToTime(bool local) const
{
    const pt::ptime time = EpochMicroSecToPosixTime(m_value);
    if (time.is_not_a_date_time())
        throw KV_Exception(KV_ErrorCode::TimeStampNotSet, L"Timestamp not set", 0);
    if (!local)
        return time;
    return boost::date_time::c_local_adjustor<pt::ptime>::utc_to_local(time);
}

const KV_TimeStampFormat* KV_TimeStamp::GetTimestampFormat() const
{
    return m_owner ? m_owner->GetTimestampFormat() : nullptr;
}

std::wstring KV_TimeStamp::GetValue() const
{
    const KV_TimeStampFormat* format = GetTimestampFormat();
    return GetValue(format ? format->GetTimestampFormatMode() : 1u);
}

std::wstring KV_TimeStamp::GetValue(unsigned int mode) const
{
    const KV_TimeStampFormat* format = GetTimestampFormat();
    switch (mode)
    {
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
        return L"***";
    }
}

std::wstring KV_TimeStamp::FormatUserSpecified(const std::wstring& pattern, bool local) const
{
    const pt::ptime utc = ToTime(false);
    const pt::ptime time = local ? boost::date_time::c_local_adjustor<pt::ptime>::utc_to_local(utc) : utc;
    const long offset = local ? static_cast<long>((time - utc).total_seconds()) : 0;
    const long absolute = offset < 0 ? -offset : offset;
    const std::wstring zone = (offset >= 0 ? L"+" : L"-") + FormatNumbers(L"%02ld:%02ld", {absolute / 3600, absolute % 3600 / 60});

    const gr::date date = time.date();
    const pt::time_duration day = time.time_of_day();
    std::wstring text = pattern;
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
    return FormatNumbers(pattern, {date.year(), date.month(), date.day(), day.hours(), day.minutes(), day.seconds()});
}

std::wstring KV_TimeStamp::FormatMDYHMS(const std::wstring& pattern, bool local) const
{
    const pt::ptime time = ToTime(local);
    const gr::date date = time.date();
    const pt::time_duration day = time.time_of_day();
    return FormatNumbers(pattern, {date.month(), date.day(), date.year(), day.hours(), day.minutes(), day.seconds()});
}

std::wstring KV_TimeStamp::FormatYMDHMSSubs(const std::wstring& pattern, bool local) const
{
    const pt::ptime time = ToTime(local);
    const gr::date date = time.date();
    const pt::time_duration day = time.time_of_day();
    return FormatNumbers(pattern, {date.year(), date.month(), date.day(), day.hours(), day.minutes(), day.seconds(),
                                   day.fractional_seconds()});
}

unsigned int KV_TimeStamp::GetLocalInfo() const
{
    using Adjustor = boost::date_time::c_local_adjustor<pt::ptime>;
    const gr::date today = Adjustor::utc_to_local(pt::microsec_clock::universal_time()).date();
    const gr::date date = ToTime(true).date();
    // A deadline that falls today already counts as due.
    return date > today ? 0u : 2u;
}

std::uint64_t KV_TimeStamp::Parse(const std::wstring& text)
{
    const std::wstring s = Trim(text);
    const std::size_t n = s.size();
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
    int tCount = 0;
    while (spaceAt(i) || (i < n && s[i] == L'T'))
    {
        if (s[i] == L'T' && ++tCount > 1)
            ThrowUnsupported();
        ++i;
    }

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
        microseconds = FractionToMicroseconds(s.substr(start, std::min<std::size_t>(i - start, 7)));
    }

    while (spaceAt(i))
        ++i;

    std::int64_t offsetMinutes = 0;
    if (i < n)
    {
        if (s[i] == L'Z')
        {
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
            if (digits == 0 || digitAt(i))
                ThrowUnsupported();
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

    if (year < 1400 || year > 9999 || month < 1 || month > 12 || day < 1 ||
        day > static_cast<std::int64_t>(DaysInMonth(static_cast<int>(year), static_cast<int>(month))))
        ThrowUnsupported();

    const std::int64_t result = DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * DAY_MICROSECONDS +
                                ((hour * 60 + minute) * 60 + second) * 1000000 + microseconds - offsetMinutes * 60000000;
    return static_cast<std::uint64_t>(result);
}

std::uint64_t KV_TimeStamp::ParseGeneric(const std::wstring& text)
{
    static const boost::wregex patterns[] = {
        boost::wregex(L"((\\d{4})-([01]?\\d)-([0-3]?\\d)[[:space:]]+([0-2]?\\d):([0-5]?\\d):([0-5]?\\d.\\d+)[[:space:]]*(([+-][0-2]?\\d):([0-5]\\d)|Z))"),
        boost::wregex(L"((\\d{4})-([01]?\\d)-([0-3]?\\d)[[:space:]]+([0-2]?\\d):([0-5]\\d):([0-5]\\d)[[:space:]]*(([+-][0-2]?\\d):([0-5]\\d)|Z))"),
        boost::wregex(L"((\\d{4})-([01]?\\d)-([0-3]?\\d)[[:space:]]*T[[:space:]]*([0-2]?\\d):([0-5]\\d):([0-5]\\d.\\d+)[[:space:]]*(([+-][0-2]?\\d):([0-5]\\d)|Z))"),
        boost::wregex(L"((\\d{4})-([01]?\\d)-([0-3]?\\d)[[:space:]]*T[[:space:]]*([0-2]?\\d):([0-5]\\d):([0-5]\\d)[[:space:]]*(([+-][0-2]?\\d):([0-5]\\d)|Z))"),
        boost::wregex(L"((\\d{4})-([01]?\\d)-([0-3]?\\d)[[:space:]]+([0-2]?\\d):([0-5]\\d):([0-5]\\d.\\d+))"),
        boost::wregex(L"((\\d{4})-([01]?\\d)-([0-3]?\\d)[[:space:]]+([0-2]?\\d):([0-5]\\d):([0-5]\\d))"),
        boost::wregex(L"((\\d{4})-([01]?\\d)-([0-3]?\\d)[[:space:]]*T[[:space:]]*([0-2]?\\d):([0-5]\\d):([0-5]\\d.\\d+))"),
        boost::wregex(L"((\\d{4})-([01]?\\d)-([0-3]?\\d)[[:space:]]*T[[:space:]]*([0-2]?\\d):([0-5]\\d):([0-5]\\d))"),
    };
    static const boost::wregex secondsWithFraction(L"([0-5]\\d).(\\d+)");

    const std::wstring s = Trim(text);
    boost::wsmatch match;
    for (std::size_t p = 0; p < sizeof(patterns) / sizeof(patterns[0]); ++p)
    {
        if (!boost::regex_match(s, match, patterns[p]))
            continue;

        const bool withZone = p < 4;
        const bool withFraction = p % 2 == 0;

        std::int64_t offsetMinutes = 0;
        if (withZone && match[8].str() != L"Z")
        {
            const std::wstring hours = match[9].str();
            const std::int64_t rest = std::stoll(match[10].str());
            offsetMinutes = std::stoll(hours) * 60 + (hours[0] == L'-' ? -rest : rest);
        }

        std::int64_t seconds = 0, microseconds = 0;
        if (withFraction)
        {
            const std::wstring secondsText = match[7].str();
            boost::wsmatch split;
            if (boost::regex_match(secondsText, split, secondsWithFraction))
            {
                seconds = std::stoll(split[1].str());
                microseconds = FractionToMicroseconds(split[2].str().substr(0, 7));
            }
        }
        else
        {
            seconds = std::stoll(match[7].str());
        }

        // An impossible date raises the date library's range error.
        const gr::date date(static_cast<unsigned short>(std::stoi(match[2].str())),
                            static_cast<unsigned short>(std::stoi(match[3].str())),
                            static_cast<unsigned short>(std::stoi(match[4].str())));
        const pt::ptime time = pt::ptime(date) + pt::hours(std::stoll(match[5].str())) +
                               pt::minutes(std::stoll(match[6].str())) + pt::seconds(seconds) +
                               pt::microseconds(microseconds) - pt::minutes(offsetMinutes);
        return ToStoredValue(time);
    }
    ThrowUnsupported();
}

std::int64_t KV_TimeStamp::ParseGenericFormatToEpoch(const std::string& text)
{
    static const boost::regex pattern_DD_MM_YYYY("(\\d{1,2})[-.\\/](\\d{1,2})[-.\\/](\\d{4})");
    static const boost::regex pattern_YYYY_MM_DD("(\\d{4})[-.\\/](\\d{1,2})[-.\\/](\\d{1,2})");

    std::size_t begin = 0, end = text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin])))
        ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1])))
        --end;
    const std::string s = text.substr(begin, end - begin);

    boost::smatch match;
    int year = 0, month = 0, day = 0;
    if (boost::regex_match(s, match, pattern_DD_MM_YYYY))
    {
        day = std::stoi(match[1].str());
        month = std::stoi(match[2].str());
        year = std::stoi(match[3].str());
    }
    else if (boost::regex_match(s, match, pattern_YYYY_MM_DD))
    {
        year = std::stoi(match[1].str());
        month = std::stoi(match[2].str());
        day = std::stoi(match[3].str());
    }
    else
    {
        ThrowUnsupported();
    }
    const gr::date date(static_cast<unsigned short>(year), static_cast<unsigned short>(month),
                        static_cast<unsigned short>(day));
    return (date - gr::date(1970, 1, 1)).days() * 86400LL;
}

void KV_TimeStamp::SetInternal(std::uint64_t microseconds)
{
    if (microseconds == m_value)
        return;
    TryOperationAllowed(m_operation);
    m_value = microseconds;
    MarkChanged(true);
}

void KV_TimeStamp::MergeInternal(std::uint64_t microseconds, bool force)
{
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
    if (IsNotADateTime(microseconds))
        return pt::ptime(pt::not_a_date_time);
    const std::int64_t value = static_cast<std::int64_t>(microseconds);
    if (value < FIRST_SUPPORTED || value > LAST_SUPPORTED)
        throw std::out_of_range("Time stamp outside the supported date range");
    return EpochStart() + pt::microseconds(value);
}

std::int64_t EpochMicroSecToEpoch(std::int64_t microseconds)
{
    return microseconds / 1000000;
}

std::int64_t PosixTimeToEpochMicroSec(const pt::ptime& time)
{
    return (time - EpochStart()).total_microseconds();
}

std::int64_t PosixTimeToEpoch(const pt::ptime& time)
{
    return (time - EpochStart()).total_seconds();
}

long MakeLocal(pt::ptime& time)
{
    const pt::ptime local = boost::date_time::c_local_adjustor<pt::ptime>::utc_to_local(time);
    const long offset = static_cast<long>((local - time).total_seconds());
    time = local;
    return offset;
}
