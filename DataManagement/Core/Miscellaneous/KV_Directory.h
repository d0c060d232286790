#pragma once

#include <string>

// Static folder operations. Paths go to the system as UTF-8.
class KV_Directory
{
public:
    KV_Directory() = delete;

    // True when the path (symbolic links followed) is a folder.
    static bool ExistsW(const std::wstring& path);

    // Creates the folder and any missing parents; an existing folder is
    // success. Throws std::runtime_error with the system's description of the
    // failure.
    static void CreateW(const std::wstring& path);
};
