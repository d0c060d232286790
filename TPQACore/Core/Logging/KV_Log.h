#pragma once

#include <cstdio>
#include <functional>
#include <string>

namespace Korvalith::Logging {

// Static front of the filter core's log writer. Nothing here throws for a file
// or conversion problem: a line that cannot be written is dropped.
class KV_Log
{
public:
    KV_Log() = delete;

    // Longest formatted line, in bytes, without its terminator.
    static constexpr std::size_t FORMAT_LIMIT = 1023;

    static std::wstring GetPath();
    static void SetPath(const std::wstring& path);

    static void Write(const std::string& text);
    static void Write(const char* text);
    static void Write(const std::wstring& text);
    static void Write(const wchar_t* text);

    // printf rules into a per-thread buffer; longer output is cut to FORMAT_LIMIT.
    template <class First, class... Rest>
    static void Write(const char* format, First first, Rest... rest)
    {
        thread_local char buffer[FORMAT_LIMIT + 1];
        std::snprintf(buffer, sizeof buffer, format, first, rest...);
        Write(static_cast<const char*>(buffer));
    }

    // A line beginning with the local time "%F %T.mmm%z : ".
    static void Trace(const std::string& text);
    static void Error(const std::string& text, int code);
    static void FuncOpen(const std::string& name);
    static void FuncClose();
    // To standard output only.
    static void Print(const std::string& text);
    static void SetLogCallback(std::function<void(std::wstring)> callback);

    // UTF-8 form of a value; writes nothing.
    static std::string WriteArbitrary(const std::wstring& value);
    static std::string WriteArbitrary(const std::string& value);
    static std::string WriteArbitrary(const char* value);
};

} // namespace Korvalith::Logging
