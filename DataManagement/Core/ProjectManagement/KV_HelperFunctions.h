#pragma once

#include <cstdint>
#include <string>

namespace Korvalith_internal {

// Case mapping and white-space tests follow the process's global locale.
std::wstring ToLower(const std::wstring& text);
std::wstring ToUpper(const std::wstring& text);
void ToLowerInPlace(std::wstring& text);
std::wstring Trim(const std::wstring& text);
void TrimInPlace(std::wstring& text);

// Writes the text to standard output, without line end or flush. A stream
// that is still narrow (or unused) gets UTF-8 bytes: turning the process's
// stdout wide would silence every later narrow write of the host program.
void Output(const wchar_t* text);

// A dotted version text "major.minor.build.revision".
struct VersionInfo
{
    std::int32_t major = 0;
    std::int32_t minor = 0;
    std::int32_t build = 0;
    std::int32_t revision = 0;
};

// Results of CheckVersion.
enum : int
{
    VersionLower = 1,
    VersionEqual = 2,
    VersionHigher = 3
};

// Parses the four dotted parts; false (info unchanged) when fewer than three dots.
bool GetVersionDetails(const std::wstring& text, VersionInfo& info);
// 1 when first < second, 2 when equal, 3 when first > second.
int CheckVersion(const VersionInfo& first, const VersionInfo& second);

// Creates the folder (its parent must exist) when missing, then makes sure
// its owner may read, write and enter it. Other users are never given access.
bool EnsureFolderExistsWithReadWritePermissionsForAll(const std::wstring& folder);
// Adds the owner's read, write and search permission; true when present
// afterwards, false for a missing folder. Throws boost::filesystem's
// filesystem_error when the status cannot be read for another reason.
bool EnsureFolderHasReadWritePermissionsForAll(const std::wstring& folder);

} // namespace Korvalith_internal
