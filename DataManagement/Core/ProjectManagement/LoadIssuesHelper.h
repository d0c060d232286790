#pragma once

#include <clocale>
#include <functional>
#include <locale.h>
#include <mutex>
#include <string>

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

    // Runs one writing step. An exception out of it becomes the topic message
    // "Writing <what> exception: ..." (or ": unknown exception") and false.
    static bool GuardedWrite(const wchar_t* what, const std::function<bool()>& step);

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
