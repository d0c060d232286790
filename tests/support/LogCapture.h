#pragma once

// Points the library's log at a file of its own for one test and reads it
// back; the previous log path returns at the end.
#include "KV_Log.h"
#include "TempFolder.h"

#include <fstream>
#include <sstream>
#include <string>

namespace test_support {

class LogCapture
{
public:
    LogCapture() : m_previous(KV_Log::GetPath()) { KV_Log::SetPath((m_folder / "log.txt").wstring()); }
    ~LogCapture() { KV_Log::SetPath(m_previous); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // Everything written since the capture began (or since Clear).
    std::string Content() const
    {
        std::ifstream in((m_folder / "log.txt").string(), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    bool Contains(const std::string& text) const { return Content().find(text) != std::string::npos; }
    void Clear() const
    {
        boost::system::error_code error;
        boost::filesystem::remove(m_folder / "log.txt", error);
    }

private:
    TempFolder m_folder{"topiqa-log"};
    std::wstring m_previous;
};

} // namespace test_support
