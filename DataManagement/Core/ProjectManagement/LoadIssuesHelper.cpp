/*
 * Defines the shared message texts, the recursive mutex that serialises BCF reads and writes, the
 * per-thread switch to the "C" locale, and the exception guard around writing steps.
 */
#include "LoadIssuesHelper.h"

#include <exception>

#include "StringConversions.h"

namespace Korvalith_internal {

std::wstring LoadIssuesHelper::parseMsg;
std::wstring LoadIssuesHelper::parseReport;

std::recursive_mutex& LoadIssuesHelper::Mutex()
{
    // A function-local static is built on first use, and C++ makes that initialisation
    // thread-safe.
    static std::recursive_mutex mutex;
    return mutex;
}

LoadIssuesHelper::CLocaleScope::CLocaleScope()
{
    m_cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    // If newlocale fails, the thread keeps its locale and the destructor does nothing.
    if (m_cLocale != static_cast<locale_t>(0))
        m_previous = uselocale(m_cLocale);
}

LoadIssuesHelper::CLocaleScope::~CLocaleScope()
{
    if (m_cLocale == static_cast<locale_t>(0))
        return;
    // The old locale is restored before the "C" one is freed, so the thread never keeps using a
    // freed locale.
    if (m_previous != static_cast<locale_t>(0))
        uselocale(m_previous);
    freelocale(m_cLocale);
}

bool LoadIssuesHelper::GuardedWrite(Report& report, const wchar_t* what, const std::function<bool()>& step)
{
    try
    {
        return step();
    }
    catch (const std::exception& e)
    {
        report.Append(L"Writing " + std::wstring(what) + L" exception: " +
                      VARZO::StringConversions::StringToWstring(std::string(e.what())));
    }
    catch (...)
    {
        report.Append(L"Writing " + std::wstring(what) + L": unknown exception");
    }
    // Reached only after an exception.
    return false;
}

} // namespace Korvalith_internal
