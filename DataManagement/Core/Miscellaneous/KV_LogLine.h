#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

// Kind of a buffered log line; only production lines reach the log file.
enum class KV_LogLineType : std::int32_t
{
    Development = 0,
    Production = 1
};

// One log line, its whole text fixed when it is made: local time stamp,
// the development marker where it applies, each part followed by a blank, CR LF.
class KV_LogLine
{
public:
    // Parts are UTF-8; a part that is not well-formed becomes empty (its blank stays).
    KV_LogLine(KV_LogLineType type, const std::vector<std::string>& parts);
    KV_LogLine(KV_LogLineType type, const std::vector<std::wstring>& parts);

    KV_LogLineType GetType() const { return type; }

    std::string ToString() const;
    std::wstring ToWString() const { return text; }

    // The time-stamp prefix for the moment of the call:
    // "%F %T", ".", three-digit milliseconds, "%z", " : " (local time).
    std::string TimestampString() const;
    std::wstring TimestampWString() const;

    // The same prefix for a given moment.
    static std::string FormatTimestamp(std::chrono::system_clock::time_point moment);

private:
    void Compose(const std::vector<std::wstring>& parts);

    KV_LogLineType type;
    std::wstring text;
};
