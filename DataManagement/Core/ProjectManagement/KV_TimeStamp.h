#pragma once

#include <cstdint>
#include <string>

#include "KV_Data.h"

namespace boost {
namespace posix_time {
class ptime;
}
} // namespace boost

namespace Korvalith_internal {

class KV_ProjectManager;
class KV_TimeStampFormat;

// 1970-01-01T00:00:00 in microseconds since the start of the Julian day count
// (day 2440588), the date library's own time origin.
constexpr std::int64_t EPOCH_TIMESTAMP = 210866803200000000LL;
constexpr std::int64_t TICKS_PER_MICROSEC = 1;

// Display patterns. The local ISO form is a user pattern (placeholders); the
// others take the numbers printf-style.
inline const std::wstring TIMESTAMP_FORMAT_ISO_LOCAL = L"%YEAR%-%MONTH%-%DAY%T%HOUR%:%MIN%:%SEC%%TZ%";
inline const std::wstring TIMESTAMP_FORMAT_ISO_UTC = L"%4d-%02d-%02dT%02d:%02d:%02d+00:00";
inline const std::wstring TIMESTAMP_FORMAT_YMD = L"%4d-%02d-%02d %d:%02d:%02d";
inline const std::wstring TIMESTAMP_FORMAT_MDYHMS = L"%02d-%02d-%4d %d:%02d:%02d";
inline const std::wstring TIMESTAMP_FORMAT_ISO_UTC_SUBS = L"%4d-%02d-%02dT%02d:%02d:%02d.%06d+00:00";
inline const std::wstring TIMESTAMP_FORMAT_ODATA_UTC_SUBS = L"%4d-%02d-%02dT%02d:%02d:%02d.%06dZ";

// A point in time as microseconds since 1970-01-01 UTC, both a free value and
// an attribute cell of a model object. Times before 1970 (only parsing makes
// them) are kept as the two's complement of the negative count.
//
// Display modes of GetValue: 0 ISO local, 1 ISO UTC, 2 Y-M-D local, 3 Y-M-D UTC,
// 4 M-D-Y local, 5 M-D-Y UTC, 6 user pattern local, 7 user pattern UTC,
// 8 ISO UTC with microseconds, 9 OData UTC.
class KV_TimeStamp : public KV_Data
{
public:
    // The current time, distinct from earlier creations.
    KV_TimeStamp();
    explicit KV_TimeStamp(KV_ControllableData* owner);
    // The given value; no clock is read. A non-zero value marks the cell updated.
    KV_TimeStamp(KV_ControllableData* owner, std::uint64_t microseconds);

    // Replaces the value by a fresh creation time.
    void Initialize();

    std::uint64_t GetEpochMicroSec() const;
    // Whole seconds (truncated).
    std::uint64_t GetEpoch() const;
    // Current UTC wall-clock time in whole seconds since 1970.
    static std::uint64_t GetEpochNow();
    // False only for the date library's not-a-date-time marker.
    bool HasValue() const;

    // In the display mode of the owner chain's project manager, mode 1 without one.
    std::wstring GetValue() const;
    // Mode 0 to 9. Throws KV_Exception code TimeStampNotSet for a value that is not a date-time;
    // local modes fail with std::out_of_range for times before 1970.
    std::wstring GetValue(unsigned int mode) const;
    // Placeholders %YEAR% %MONTH% %DAY% %HOUR% %MIN% %SEC% %TZ%.
    std::wstring FormatUserSpecified(const std::wstring& pattern, bool local) const;
    // Numeric patterns: year, month, day, hour, minute, second (+ microseconds for Subs;
    // month, day, year first for MDYHMS).
    std::wstring FormatYMDHMS(const std::wstring& pattern, bool local) const;
    std::wstring FormatMDYHMS(const std::wstring& pattern, bool local) const;
    std::wstring FormatYMDHMSSubs(const std::wstring& pattern, bool local) const;

    // Compares local calendar dates with today: 0 later than today, 2 today or earlier.
    unsigned int GetLocalInfo() const;

    KV_ProjectManager* GetProjectManager() const;
    // The display format the owner chain hands down, or null.
    const KV_TimeStampFormat* GetTimestampFormat() const;

    // Microseconds of a server or BCF date-time text ("Z", "+02:00", no zone = UTC,
    // fractions). Throws KV_Exception code UnsupportedTimeFormat for any other text.
    static std::uint64_t Parse(const std::wstring& text);
    // A looser set of forms: blanks or a 'T' between date and time, one-digit
    // fields, any one character before the fraction.
    static std::uint64_t ParseGeneric(const std::wstring& text);
    // Whole seconds to 00:00 UTC of a date "D.M.YYYY" or "YYYY-M-D" ('-', '.', '/').
    static std::int64_t ParseGenericFormatToEpoch(const std::string& text);

    // Local changes: checked against the owner's rights, marked changed. An empty
    // text or an equal value changes nothing; a parse failure leaves the cell as it was.
    void Set(const std::wstring& text);
    void SetWithGenericParser(const std::wstring& text);
    void SetEpoch(std::uint64_t seconds);
    void SetEpochMicroSec(std::uint64_t microseconds);

    // Server merges: no rights check; forced merges store silently, others mark a
    // different value updated. A local change does not hold a merge back.
    void Merge(const std::wstring& text, bool force);
    void MergeEpoch(std::uint64_t seconds, bool force);
    void MergeEpochMicroSec(std::uint64_t microseconds, bool force);

private:
    void SetInternal(std::uint64_t microseconds);
    void MergeInternal(std::uint64_t microseconds, bool force);
    boost::posix_time::ptime ToTime(bool local) const;

    std::uint64_t m_value = 0;
    KV_ProjectManager* m_projectManager = nullptr;
};

} // namespace Korvalith_internal

// Conversions between the stored count and the date library's time type.
boost::posix_time::ptime EpochMicroSecToPosixTime(std::uint64_t microseconds);
std::int64_t EpochMicroSecToEpoch(std::int64_t microseconds);
std::int64_t PosixTimeToEpochMicroSec(const boost::posix_time::ptime& time);
std::int64_t PosixTimeToEpoch(const boost::posix_time::ptime& time);
// Turns a UTC time into local time; returns the local offset in whole seconds.
long MakeLocal(boost::posix_time::ptime& time);
