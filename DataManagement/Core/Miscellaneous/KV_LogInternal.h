#pragma once

#include <functional>
#include <mutex>
#include <string>

// A log writer: the log file's path and an optional callback. Every write
// opens the file for appending and closes it. The data library's log is
// Instance(); the filter core keeps a writer of its own, so its lines never mix
// with the library's.
class KV_LogInternal
{
public:
    KV_LogInternal() = default;
    KV_LogInternal(const KV_LogInternal&) = delete;
    KV_LogInternal& operator=(const KV_LogInternal&) = delete;

    // The data library's writer. Created on first use; never destroyed, so
    // logging from other objects' destructors at process exit stays safe.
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
    void AppendToFile(const std::string& text) const;

    // Guards only the two members below; writes themselves are not serialised.
    mutable std::mutex settingsMutex;
    std::wstring path;
    std::function<void(std::wstring)> callback;
};
