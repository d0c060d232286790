/*
 * Builds the per-user folder paths and the file-name texts used for stored data. It also tests
 * whether a file exists. A user folder path is the data folder, the application id, then the
 * lowercase hex SHA-1 of the user id in UTF-8. File-name parts are percent-encoded so that any
 * text becomes one path component.
 */
#include "PersistentStorage.h"

#include <cstdio>

#include <openssl/sha.h>
#include <sys/stat.h>

#include "StringConversions.h"
#include "SystemFolders.h"

namespace Korvalith::IssueFilter {

using VARZO::StringConversions;

std::wstring PersistentStorage::GetVarzoDataFolder()
{
    const std::string library = Platform::UserLibraryFolder();
    // An unknown library folder yields an empty path, which the user-folder helper passes on.
    if (library.empty())
        return L"";
    return StringConversions::StringToWstring(library + "/Preferences/Varzo");
}

std::wstring PersistentStorage::GetVarzoUserDataFolder(const std::wstring& appId, const std::wstring& userId)
{
    const std::wstring data = GetVarzoDataFolder();
    if (data.empty())
        return L"";
    // Hashing gives a fixed 40-character folder name whatever the user id contains. Example path
    // shape: <data>/<appId>/<40 hex digits>/, always with a trailing slash.
    const std::string digest = Sha1Hex(StringConversions::WstringToString(userId));
    return data + L"/" + appId + L"/" + StringConversions::StringToWstring(digest) + L"/";
}

bool PersistentStorage::IsFileExistsW(const std::wstring& path)
{
    const std::string file = StringConversions::WstringToString(path);
    struct stat info;
    // An empty conversion counts as absent. stat must succeed and the entry must be a regular
    // file, so a directory at the path gives false.
    return !file.empty() && ::stat(file.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::string PersistentStorage::Sha1Hex(const std::string& bytes)
{
    unsigned char digest[SHA_DIGEST_LENGTH];
    SHA1(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
    std::string hex;
    // Holds two hex digits plus the terminating null that snprintf writes.
    char pair[3];
    for (unsigned char byte : digest)
    {
        // Lowercase digits, two for each of the 20 digest bytes.
        std::snprintf(pair, sizeof pair, "%02x", byte);
        hex += pair;
    }
    return hex;
}

std::wstring PersistentStorage::SafeNameComponent(const std::wstring& text)
{
    static const wchar_t* const hex = L"0123456789ABCDEF";
    std::wstring result;
    const std::string utf8 = StringConversions::WstringToString(text);
    // An empty UTF-8 result for non-empty input is taken to mean the conversion failed.
    if (utf8.empty() && !text.empty())
    {
        // Not representable as UTF-8: encode the code points instead.
        for (wchar_t c : text)
        {
            wchar_t buffer[16];
            // Each wide character becomes "%u" plus 8 uppercase hex digits, for example 0xD800
            // gives "%u0000D800".
            std::swprintf(buffer, 16, L"%%u%08X", static_cast<unsigned>(c));
            result += buffer;
        }
        return result;
    }
    for (unsigned char c : utf8)
    {
        // Only letters, digits and "-_.~" pass through; every other UTF-8 byte is percent-encoded.
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '_' || c == '.' || c == '~';
        if (plain)
        {
            result += static_cast<wchar_t>(c);
        }
        else
        {
            result += L'%';
            // Uppercase digits: a space (0x20) becomes "%20", and "é" (C3 A9) becomes "%C3%A9".
            result += hex[c >> 4];
            result += hex[c & 0x0F];
        }
    }
    // "." and ".." would name the current or parent folder, so they are encoded as "%2E" and
    // "%2E%2E". Longer dot runs are left as they are.
    if (result == L"." || result == L"..")
        result = result == L"." ? L"%2E" : L"%2E%2E";
    return result;
}

} // namespace Korvalith::IssueFilter
