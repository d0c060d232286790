/*
 * Case mapping, trimming, console output, dotted-version parsing and comparison, and folder
 * set-up. The case and white-space helpers use the global locale's ctype<wchar_t> facet, but first
 * test for plain ASCII so that common texts never build a locale. The copying forms wrap the
 * in-place ones. Folder set-up creates the folder when needed and then hands over to the
 * permission step, which adds the owner's bits and reads them back to decide the result.
 */
#include "KV_HelperFunctions.h"

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <exception>
#include <iostream>
#include <locale>

#include <boost/filesystem.hpp>

#include "StringConversions.h"

namespace Korvalith_internal {

namespace {

const std::ctype<wchar_t>& CaseTable(const std::locale& locale)
{
    return std::use_facet<std::ctype<wchar_t>>(locale);
}

// ASCII other than capitals: no locale lowers it, so GUIDs and e-mail
// addresses as servers send them skip the locale's table.
bool IsLowerAscii(wchar_t c) { return c >= 0 && c < 0x80 && !(c >= L'A' && c <= L'Z'); }

// Printable ASCII other than the blank: no locale counts it as space.
bool IsVisibleAscii(wchar_t c) { return c > L' ' && c < 0x7f; }

std::int32_t ParseVersionPart(const std::wstring& part)
{
    // Parsing stops at the first non-digit and text without leading digits gives 0, so "4.5"
    // yields 4 and "x" yields 0.
    return static_cast<std::int32_t>(std::wcstol(part.c_str(), nullptr, 10));
}

// Only the owner gets access: the folders hold a user's own cached data.
constexpr boost::filesystem::perms ownerAccess =
    boost::filesystem::owner_read | boost::filesystem::owner_write | boost::filesystem::owner_exe;

} // namespace

std::wstring ToLower(const std::wstring& text)
{
    std::wstring result(text);
    ToLowerInPlace(result);
    return result;
}

std::wstring ToUpper(const std::wstring& text)
{
    std::wstring result(text);
    if (!result.empty()) {
        const std::locale global;
        CaseTable(global).toupper(&result[0], &result[0] + result.size());
    }
    return result;
}

void ToLowerInPlace(std::wstring& text)
{
    // An empty text passes all_of as well, so the facet is never asked to map an empty range.
    if (std::all_of(text.begin(), text.end(), IsLowerAscii))
        return;
    const std::locale global;
    CaseTable(global).tolower(&text[0], &text[0] + text.size());
}

std::wstring Trim(const std::wstring& text)
{
    std::wstring result(text);
    TrimInPlace(result);
    return result;
}

void TrimInPlace(std::wstring& text)
{
    // When both ends are visible ASCII nothing can be trimmed, so no locale is built; an empty
    // text also returns here.
    if (text.empty() || (IsVisibleAscii(text.front()) && IsVisibleAscii(text.back())))
        return;
    const std::locale global;
    const auto& table = CaseTable(global);
    std::size_t end = text.size();
    while (end > 0 && table.is(std::ctype_base::space, text[end - 1]))
        --end;
    std::size_t begin = 0;
    while (begin < end && table.is(std::ctype_base::space, text[begin]))
        ++begin;
    // Trailing space is erased first so that begin still indexes the same character; for "  ab
    // \t", end drops from 6 to 4, begin rises to 2, and the two erasures leave "ab".
    text.erase(end);
    text.erase(0, begin);
}

void Output(const wchar_t* text)
{
    if (text == nullptr)
        return;
    // fwide with 0 only queries the stream's orientation and never sets it.
    if (std::fwide(stdout, 0) > 0)
        std::wcout << text;
    else
        std::cout << VARZO::StringConversions::WstringToString(text);
}

bool GetVersionDetails(const std::wstring& text, VersionInfo& info)
{
    try {
        const std::size_t first = text.find(L'.');
        if (first == std::wstring::npos)
            return false;
        const std::size_t second = text.find(L'.', first + 1);
        if (second == std::wstring::npos)
            return false;
        const std::size_t third = text.find(L'.', second + 1);
        if (third == std::wstring::npos)
            return false;
        VersionInfo parsed;
        parsed.major = ParseVersionPart(text.substr(0, first));
        parsed.minor = ParseVersionPart(text.substr(first + 1, second - first - 1));
        parsed.build = ParseVersionPart(text.substr(second + 1, third - second - 1));
        parsed.revision = ParseVersionPart(text.substr(third + 1));
        info = parsed;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

int CheckVersion(const VersionInfo& first, const VersionInfo& second)
{
    const std::int32_t a[] = {first.major, first.minor, first.build, first.revision};
    const std::int32_t b[] = {second.major, second.minor, second.build, second.revision};
    for (int i = 0; i < 4; ++i) {
        if (a[i] < b[i])
            return VersionLower;
        if (a[i] > b[i])
            return VersionHigher;
    }
    return VersionEqual;
}

bool EnsureFolderExistsWithReadWritePermissionsForAll(const std::wstring& folder)
{
    const std::string narrow = VARZO::StringConversions::WstringToString(folder);
    if (narrow.empty())
        return false;
    const boost::filesystem::path path(narrow);
    boost::system::error_code error;
    // The error_code form of status reports a missing path instead of throwing; create_directory
    // makes one level only.
    if (!boost::filesystem::is_directory(boost::filesystem::status(path, error))) {
        error.clear();
        boost::filesystem::create_directory(path, error);
        if (error)
            return false;
    }
    return EnsureFolderHasReadWritePermissionsForAll(folder);
}

bool EnsureFolderHasReadWritePermissionsForAll(const std::wstring& folder)
{
    const std::string narrow = VARZO::StringConversions::WstringToString(folder);
    if (narrow.empty())
        return false;
    const boost::filesystem::path path(narrow);
    boost::system::error_code ignored;
    // add_perms keeps the bits already set; a failure here is ignored because the read-back below
    // decides the result.
    boost::filesystem::permissions(path, ownerAccess | boost::filesystem::add_perms, ignored);
    const boost::filesystem::file_status status = boost::filesystem::status(path);
    if (status.type() == boost::filesystem::file_not_found)
        return false;
    // All three owner bits must be present, so read and write without search still gives false.
    return (status.permissions() & ownerAccess) == ownerAccess;
}

} // namespace Korvalith_internal
