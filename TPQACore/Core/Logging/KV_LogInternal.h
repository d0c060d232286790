#pragma once

#include <functional>
#include <mutex>
#include <string>

namespace Korvalith::Logging {

// The filter core's own process-wide log writer: a path and a callback of its
// own, so its lines never mix with the data library's log.
class KV_LogInternal
{
public:
    // Created on first use and never destroyed (safe from static destructors).
    static KV_LogInternal& Instance();

    std::wstring GetPath() const;
    void SetPath(const std::wstring& path);

    // "[" local "%a, %Y-%m-%d %H:%M:%S" "] ", the text and a line feed; the
    // callback gets the line without its line feed. Unwritable files drop it.
    void Write(const std::string& text);
    // "ERROR <code>: <text>\n".
    void Error(const std::string& text, int code);
    // "open api call <name>()\n".
    void FuncOpen(const std::string& name);
    // "close api call \n".
    void FuncClose();
    // An empty callable switches the callback off.
    void SetLogCallback(std::function<void(std::wstring)> callback);

private:
    KV_LogInternal() = default;

    void AppendToFile(const std::string& text) const;

    // Guards the path and callback only; writes are not serialised.
    mutable std::mutex settingsMutex;
    std::wstring path;
    std::function<void(std::wstring)> callback;
};

} // namespace Korvalith::Logging
