/*
 * Orders wide strings ignoring case: a shared run of leading underscores is skipped, then a
 * leading underscore sorts first, and anything else goes to the locale's collation of the
 * lowercased rest.
 */
#include "string_underscore_aware_less_case_insensitive.h"

#include <algorithm>
#include <stdexcept>

namespace Korvalith::IssueFilter {

// The stored locale keeps alive the facets these pointers refer to.
string_underscore_aware_less_case_insensitive::string_underscore_aware_less_case_insensitive(const std::locale& loc)
    : locale(loc), ctype(&std::use_facet<std::ctype<wchar_t>>(locale)),
      collate(&std::use_facet<std::collate<wchar_t>>(locale))
{
}

std::wstring string_underscore_aware_less_case_insensitive::str_tolower(std::wstring text) const
{
    // Lowercasing is done one character at a time through the locale's ctype facet.
    if (!text.empty())
        ctype->tolower(&text[0], &text[0] + text.size());
    return text;
}

int string_underscore_aware_less_case_insensitive::compare(const std::wstring& a, const std::wstring& b) const
{
    const std::size_t shorter = std::min(a.size(), b.size());
    std::size_t shared = 0;
    // For "__a" and "_b" one underscore is shared, which leaves "_a" and "b".
    while (shared < shorter && a[shared] == L'_' && b[shared] == L'_')
        ++shared;
    const std::wstring restA = str_tolower(a.substr(shared));
    const std::wstring restB = str_tolower(b.substr(shared));
    // An empty rest skips this rule; for "_a" against "b", the -1 branch is taken.
    if (!restA.empty() && !restB.empty())
    {
        if (restA[0] == L'_')
            return -1;
        if (restB[0] == L'_')
            return 1;
    }
    return collate->compare(restA.data(), restA.data() + restA.size(), restB.data(), restB.data() + restB.size());
}

bool string_underscore_aware_less_case_insensitive::operator()(const std::wstring& a, const std::wstring& b) const
{
    return compare(a, b) < 0;
}

std::locale string_underscore_aware_less_case_insensitive::EnvironmentLocale()
{
    try
    {
        return std::locale("");
    }
    catch (const std::runtime_error&)
    {
        // A LANG or LC_* naming a locale the system lacks.
        return std::locale::classic();
    }
}

} // namespace Korvalith::IssueFilter
