/*
 * Routes every static logging call to one process-wide KV_LogInternal writer, created on first
 * use. The narrow, wide, pointer and string Write overloads all lead to Write(const std::string&):
 * wide text is converted to UTF-8 on the way, and null pointers count as empty. Trace prepends a
 * timestamp before writing, while Print bypasses the writer and goes to standard output.
 */
#include "KV_Log.h"

#include "KV_LogInternal.h"
#include "KV_LogLine.h"
#include "StringConversions.h"

#include <chrono>
#include <iostream>

namespace Korvalith::Logging {

using VARZO::StringConversions;

namespace {

// The filter core's own writer; never destroyed, as the library's.
::KV_LogInternal& Writer()
{
    // Initialisation of a function-local static is thread-safe, so concurrent first calls still
    // create a single writer.
    static ::KV_LogInternal* writer = new ::KV_LogInternal();
    return *writer;
}

} // namespace

std::wstring KV_Log::GetPath()
{
    return Writer().GetPath();
}

void KV_Log::SetPath(const std::wstring& path)
{
    Writer().SetPath(path);
}

void KV_Log::Write(const std::string& text)
{
    Writer().Write(text);
}

void KV_Log::Write(const char* text)
{
    // A null pointer logs an empty line instead of building a string from null.
    Write(std::string(text != nullptr ? text : ""));
}

void KV_Log::Write(const std::wstring& text)
{
    Write(StringConversions::WstringToString(text));
}

void KV_Log::Write(const wchar_t* text)
{
    Write(std::wstring(text != nullptr ? text : L""));
}

void KV_Log::Trace(const std::string& text)
{
    // The timestamp text is joined directly to the message, then written as one ordinary line.
    Write(KV_LogLine::FormatTimestamp(std::chrono::system_clock::now()) + text);
}

void KV_Log::Error(const std::string& text, int code)
{
    Writer().Error(text, code);
}

void KV_Log::FuncOpen(const std::string& name)
{
    Writer().FuncOpen(name);
}

void KV_Log::FuncClose()
{
    Writer().FuncClose();
}

void KV_Log::Print(const std::string& text)
{
    std::cout << text << std::endl;
}

void KV_Log::SetLogCallback(std::function<void(std::wstring)> callback)
{
    Writer().SetLogCallback(std::move(callback));
}

std::string KV_Log::WriteArbitrary(const std::wstring& value)
{
    return StringConversions::WstringToString(value);
}

std::string KV_Log::WriteArbitrary(const std::string& value)
{
    return value;
}

std::string KV_Log::WriteArbitrary(const char* value)
{
    return std::string(value != nullptr ? value : "");
}

} // namespace Korvalith::Logging
