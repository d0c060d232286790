#pragma once

#include <functional>
#include <mutex>
#include <string>

// The process-wide log writer behind KV_Log: the log file's path and an
// optional callback. Every write opens the file for appending and closes it.
class KV_LogInternal
{
public:
    // Created on first use; never destroyed, so logging from other objects'
    // destructors at process exit stays safe.
    static KV_LogInternal& Instance();

    std::wstring GetPath() const;
    void SetPath(const std::wstring& path);

    // One record: "[" local "%a, %Y-%m-%d %H:%M:%S" "] ", the text, a line feed.
    // The callback, when set, gets the record without its line feed.
    void Write(const std::string& text);
    // "ERROR <code>: <text>\n"; no record time, no callback.
    void Error(const std::string& text, int code);
    // "open api call <name>()\n"; no record time, no callback.
    void FuncOpen(const std::string& name);
    // "close api call \n"; no record time, no callback.
    void FuncClose();
    // An empty callable switches the callback off.
    void SetLogCallback(std::function<void(std::wstring)> callback);

private:
    KV_LogInternal() = default;

    void AppendToFile(const std::string& text) const;

    // Guards only the two members below; writes themselves are not serialised.
    mutable std::mutex settingsMutex;
    std::wstring path;
    std::function<void(std::wstring)> callback;
};
