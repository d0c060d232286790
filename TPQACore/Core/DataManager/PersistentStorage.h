#pragma once

#include <string>

namespace Korvalith::IssueFilter {

// Where the saved-filter files lie.
class PersistentStorage
{
public:
    PersistentStorage() = delete;

    // The user's Library folder + "/Preferences/Varzo", no trailing separator;
    // empty when there is no Library folder.
    static std::wstring GetVarzoDataFolder();
    // Data folder / appId / SHA-1 hex of userId (as UTF-8, case kept) / ;
    // empty without a data folder.
    static std::wstring GetVarzoUserDataFolder(const std::wstring& appId, const std::wstring& userId);
    // True for an existing regular file only.
    static bool IsFileExistsW(const std::wstring& path);
    // 40 lower-case hex digits of the SHA-1 of the bytes.
    static std::string Sha1Hex(const std::string& bytes);
    // A single, safe file-name component: GUIDs stay as they are, other bytes
    // outside [A-Za-z0-9-_.~] are percent-encoded (one-to-one), "." and ".." too.
    static std::wstring SafeNameComponent(const std::wstring& text);
};

} // namespace Korvalith::IssueFilter
