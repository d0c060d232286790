#pragma once

#include <clocale>
#include <functional>
#include <locale.h>
#include <mutex>
#include <string>
#include <utility>

namespace Korvalith_internal {

// The two process-wide texts of the BCF readers and writers: the topic message
// (what the last topic or root file read or written reported) and the read
// report of the last archive load (one line per topic).
class LoadIssuesHelper
{
public:
    LoadIssuesHelper() = default;
    ~LoadIssuesHelper() = default;

    static std::wstring parseMsg;
    static std::wstring parseReport;

    // Held by every archive load, save and single-topic import for its whole
    // run, and by every reader and writer of a root file, so that two of them
    // never interleave their texts. Recursive: a load calls the readers.
    static std::recursive_mutex& Mutex();

    // What one archive load or save, or one read or write of a part,
    // reports. The readers and writers are handed one and append to it; it
    // is published to the two texts above once, at the end.
    class Report
    {
    public:
        Report() = default;
        explicit Report(std::wstring message) : m_message(std::move(message)) {}

        // The topic message: what the topic or root file being read or
        // written reports.
        void StartMessage(const std::wstring& text) { m_message = text; }
        void Append(const std::wstring& text) { m_message += text; }
        const std::wstring& Message() const { return m_message; }

        // The read report: one line each (a line feed is added).
        void AddLine(const std::wstring& line) { m_lines += line + L"\n"; }
        const std::wstring& Lines() const { return m_lines; }

        // Parts refused while reading (not regular files, over a read cap).
        void RefusePart() { ++m_refusedParts; }
        unsigned RefusedParts() const { return m_refusedParts; }

        // Publishes the topic message; Publish the read report as well,
        // handing both over (a load's report holds a line per topic: copied,
        // it would raise the load's peak), which leaves this report empty.
        void PublishMessage() const { parseMsg = m_message; }
        void Publish()
        {
            parseMsg = std::move(m_message);
            parseReport = std::move(m_lines);
            m_message.clear();
            m_lines.clear();
        }

    private:
        std::wstring m_message;
        std::wstring m_lines;
        unsigned m_refusedParts = 0;
    };

    // Runs one writing step. An exception out of it appends "Writing <what>
    // exception: ..." (or ": unknown exception") to the topic message and
    // gives false.
    static bool GuardedWrite(Report& report, const wchar_t* what, const std::function<bool()>& step);

    // Switches the calling thread (only) to the "C" locale for numbers in
    // files, and back when it goes out of scope.
    class CLocaleScope
    {
    public:
        CLocaleScope();
        ~CLocaleScope();
        CLocaleScope(const CLocaleScope&) = delete;
        CLocaleScope& operator=(const CLocaleScope&) = delete;

    private:
        locale_t m_cLocale = static_cast<locale_t>(0);
        locale_t m_previous = static_cast<locale_t>(0);
    };
};

} // namespace Korvalith_internal
