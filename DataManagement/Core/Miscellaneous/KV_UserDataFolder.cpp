/*
 * Builds the per-user data folder path from the platform library folder and the client name,
 * converting the name to narrow text and the result back to wide text. It also creates that folder
 * on demand. Creation relies on the path ending in exactly one slash and on an empty result
 * meaning failure; with an empty client the path ends at "DataModel/".
 */
#include "KV_UserDataFolder.h"

#include "KV_Directory.h"
#include "StringConversions.h"
#include "SystemFolders.h"

#include <stdexcept>

using VARZO::StringConversions;

std::wstring KV_GetUserDataFolder(const std::wstring& client)
{
    const std::string library = Platform::UserLibraryFolder();
    const std::string name = StringConversions::WstringToString(client);
    // An empty name from a non-empty client means the conversion failed, so no path is built.
    if (library.empty() || (name.empty() && !client.empty()))
        return std::wstring();

    std::string folder = library;
    // The library path is known to be non-empty here, so reading its last character is valid.
    if (folder.back() != '/')
        folder += '/';
    folder += "Preferences/Varzo/DataModel/" + name;
    // Appended as one path component: no trailing separators of its own.
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();

    const std::wstring wide = StringConversions::StringToWstring(folder);
    if (wide.empty())
        return std::wstring();
    return wide + L"/";
}

bool KV_CreateUserDataFolder(const std::wstring& client)
{
    const std::wstring folder = KV_GetUserDataFolder(client);
    if (folder.empty())
        return false;
    if (KV_Directory::ExistsW(folder))
        return true;
    try {
        KV_Directory::CreateW(folder);
        return true;
    } catch (const std::runtime_error&) {
    }
    // Second try: the parent first, then the folder itself.
    try {
        // The folder ends in "/", so dropping it lets rfind find the parent's slash; for
        // ".../DataModel/App/" the parent created is ".../DataModel/".
        const std::wstring withoutSlash = folder.substr(0, folder.size() - 1);
        const size_t slash = withoutSlash.rfind(L'/');
        if (slash != std::wstring::npos)
            KV_Directory::CreateW(withoutSlash.substr(0, slash + 1));
        KV_Directory::CreateW(folder);
        return true;
    } catch (const std::runtime_error&) {
        return false;
    }
}
