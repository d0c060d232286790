/*
 * Builds each log line's whole wide text once, at construction: narrow parts are widened first,
 * then Compose adds the local time stamp, the development marker where it applies, each part with
 * a blank, and CR LF. FormatTimestamp splits the moment into whole seconds and microseconds and
 * formats them with localtime_r and strftime.
 */
#include "KV_LogLine.h"

#include "StringConversions.h"

#include <cstdio>
#include <ctime>

using VARZO::StringConversions;

KV_LogLine::KV_LogLine(KV_LogLineType lineType, const std::vector<std::string>& parts)
    : type(lineType)
{
    std::vector<std::wstring> wide;
    wide.reserve(parts.size());
    for (const std::string& part : parts)
        wide.push_back(StringConversions::StringToWstring(part));
    Compose(wide);
}

KV_LogLine::KV_LogLine(KV_LogLineType lineType, const std::vector<std::wstring>& parts)
    : type(lineType)
{
    Compose(parts);
}

void KV_LogLine::Compose(const std::vector<std::wstring>& parts)
{
    text = TimestampWString();
    if (type == KV_LogLineType::Development)
        text += L"DEVELOPMENT:";
    for (const std::wstring& part : parts) {
        text += part;
        text += L' ';
    }
    text += L"\r\n";
}

std::string KV_LogLine::ToString() const
{
    return StringConversions::WstringToString(text);
}

std::string KV_LogLine::FormatTimestamp(std::chrono::system_clock::time_point moment)
{
    using namespace std::chrono;
    const auto sinceEpoch = duration_cast<microseconds>(moment.time_since_epoch()).count();
    std::time_t seconds = static_cast<std::time_t>(sinceEpoch / 1000000);
    long long micros = sinceEpoch % 1000000;
    // Before the epoch the remainder is negative: -1500000 µs gives seconds -1 and micros -500000,
    // which become seconds -2 and micros 500000, so the milliseconds stay between 0 and 999.
    if (micros < 0) {
        micros += 1000000;
        --seconds;
    }

    std::tm local{};
    localtime_r(&seconds, &local);

    char dateTime[64] = {};
    char offset[16] = {};
    std::strftime(dateTime, sizeof dateTime, "%F %T", &local);
    std::strftime(offset, sizeof offset, "%z", &local);

    char result[128] = {};
    // Milliseconds are cut, not rounded: 123987 µs prints as 123.
    std::snprintf(result, sizeof result, "%s.%03lld%s : ", dateTime, (micros / 1000) % 1000, offset);
    return result;
}

std::string KV_LogLine::TimestampString() const
{
    return FormatTimestamp(std::chrono::system_clock::now());
}

std::wstring KV_LogLine::TimestampWString() const
{
    return StringConversions::StringToWstring(TimestampString());
}
