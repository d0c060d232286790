#pragma once

#include <locale>
#include <string>

namespace Korvalith::IssueFilter {

// Dropdown text order: more leading underscores first, then the locale's
// collation of the lower-cased rest.
class string_underscore_aware_less_case_insensitive
{
public:
    explicit string_underscore_aware_less_case_insensitive(const std::locale& locale);

    // Negative when a sorts before b, 0 when equal, positive after.
    int compare(const std::wstring& a, const std::wstring& b) const;
    // Each character lower-cased under the held locale.
    std::wstring str_tolower(std::wstring text) const;
    bool operator()(const std::wstring& a, const std::wstring& b) const;

    // The user's environment locale; the classic one when it cannot be made.
    static std::locale EnvironmentLocale();

private:
    std::locale locale;
    const std::ctype<wchar_t>* ctype;
    const std::collate<wchar_t>* collate;
};

} // namespace Korvalith::IssueFilter
