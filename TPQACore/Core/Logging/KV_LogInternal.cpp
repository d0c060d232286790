/*
 * Keeps a log file path and an optional callback behind one mutex, and turns text into log
 * records. Write stamps the text with the local time, passes the record to the callback and
 * appends it to the file. Error, FuncOpen and FuncClose append to the file only, with no timestamp
 * and no callback. Each append reopens the file, so a SetPath call applies from the next record
 * on.
 */
#include "KV_LogInternal.h"

#include "StringConversions.h"

#include <cstdio>
#include <ctime>

namespace Korvalith::Logging {

using VARZO::StringConversions;

KV_LogInternal& KV_LogInternal::Instance()
{
    static KV_LogInternal* instance = new KV_LogInternal();
    return *instance;
}

std::wstring KV_LogInternal::GetPath() const
{
    std::lock_guard<std::mutex> lock(settingsMutex);
    return path;
}

void KV_LogInternal::SetPath(const std::wstring& newPath)
{
    std::lock_guard<std::mutex> lock(settingsMutex);
    path = newPath;
}

void KV_LogInternal::SetLogCallback(std::function<void(std::wstring)> newCallback)
{
    std::lock_guard<std::mutex> lock(settingsMutex);
    callback = std::move(newCallback);
}

void KV_LogInternal::AppendToFile(const std::string& text) const
{
    // The path is copied through GetPath, so the lock is held only for that copy. An empty path
    // turns file output off.
    const std::string file = StringConversions::WstringToString(GetPath());
    if (file.empty())
        return;
    if (std::FILE* stream = std::fopen(file.c_str(), "a"))
    {
        std::fwrite(text.data(), 1, text.size(), stream);
        std::fclose(stream);
    }
}

void KV_LogInternal::Write(const std::string& text)
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // localtime_r fills the caller's own tm, so concurrent writers do not share the static buffer
    // that localtime uses.
    localtime_r(&now, &local);
    char when[128] = {};
    std::strftime(when, sizeof when, "%a, %Y-%m-%d %H:%M:%S", &local);
    const std::string record = std::string("[") + when + "] " + text;

    // The callback is copied under the lock and called outside it. A callback that logs again, or
    // calls SetLogCallback, would otherwise deadlock on the non-recursive mutex.
    std::function<void(std::wstring)> notify;
    {
        std::lock_guard<std::mutex> lock(settingsMutex);
        notify = callback;
    }
    if (notify)
        notify(StringConversions::StringToWstring(record));

    // The line feed is added only for the file.
    AppendToFile(record + "\n");
}

void KV_LogInternal::Error(const std::string& text, int code)
{
    AppendToFile("ERROR " + std::to_string(code) + ": " + text + "\n");
}

void KV_LogInternal::FuncOpen(const std::string& name)
{
    AppendToFile("open api call " + name + "()\n");
}

void KV_LogInternal::FuncClose()
{
    AppendToFile("close api call \n");
}

} // namespace Korvalith::Logging
