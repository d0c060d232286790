#pragma once

#include <cstdint>
#include <functional>
#include <string>

// Packs and unpacks BCF archives (zip containers) in process. Unpacking
// refuses archives that would write outside the target folder, carry
// symbolic links or unpack to more than the limits allow; packing replaces
// an existing archive only once the new one is complete.
class Zip_Unzip
{
public:
    Zip_Unzip() = default;
    ~Zip_Unzip() = default;

    // What an archive may unpack to at most.
    struct Limits
    {
        std::uint64_t maxEntries = 100000;
        std::uint64_t maxTotalSize = std::uint64_t(8) << 30; // 8 GiB
    };

    // Called while the archive is written with the fraction done (0 to 1);
    // answering false cancels the packing.
    using Progress = std::function<bool(double)>;

    // Packs everything in the folder (entry names relative to it, "/"
    // separators, sub-folders recursively; names at the top that begin with a
    // dot are left out, as is anything that is neither a file nor a folder)
    // into the zip file. PNG and JPEG pictures are stored as they are, the rest
    // is deflated. The archive is written beside the target under a temporary
    // name and renamed over it when complete; on failure the target is untouched.
    static bool Zip(const std::wstring& zipFile, const std::wstring& folder);
    static bool Zip(const std::wstring& zipFile, const std::wstring& folder, std::wstring& error,
                    const Progress& progress = Progress());

    // Extracts the archive into the folder (created when missing). A refused
    // or broken archive gives false with the reason in error; what it had
    // already written is removed again when the folder was empty before.
    static bool Unzip(const std::wstring& zipFile, const std::wstring& folder);
    static bool Unzip(const std::wstring& zipFile, const std::wstring& folder, std::wstring& error);
    static bool Unzip(const std::wstring& zipFile, const std::wstring& folder, std::wstring& error,
                      const Limits& limits);
};
