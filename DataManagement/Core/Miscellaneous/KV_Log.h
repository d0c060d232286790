#pragma once

#include <functional>
#include <string>

// Static front of the process-wide log writer (KV_LogInternal), with the
// text conversions. Nothing here throws for a file or conversion problem:
// a record that cannot be written is dropped.
class KV_Log
{
public:
    KV_Log() = delete;

    static std::wstring GetPath();
    static void SetPath(const std::wstring& path);

    static void Write(const std::string& text);
    static void Write(const std::wstring& text);
    static void Write(const char* text);
    static void Write(const wchar_t* text);

    // A record whose text begins with the line time stamp.
    static void Trace(const std::string& text);
    static void Error(const std::string& text, int code);
    static void FuncOpen(const std::string& name);
    static void FuncClose();

    // To standard output only.
    static void Print(const std::string& text);

    static void SetLogCallback(std::function<void(std::wstring)> callback);

    // UTF-8 form of a value; writes nothing.
    static std::string WriteArbitrary(std::wstring value);
    static std::string WriteArbitrary(std::string value);
    static std::string WriteArbitrary(const char* value);
};
