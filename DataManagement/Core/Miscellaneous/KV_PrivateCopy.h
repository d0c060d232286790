#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

namespace Korvalith_internal {

// A copy of an open file that only this process can reach: a file without a
// name in a folder of ours, which goes when its descriptor is closed. Shared
// blocks (a reflink) where the file system has them, else copied in the kernel.
class KV_PrivateCopy
{
public:
    // How the bytes were had; Reserved: not yet, but the room for them is taken (see Begin).
    enum class Way
    {
        Reflink,
        Copied,
        Reserved
    };

    // A descriptor (read and write, close-on-exec) of a copy of the first size
    // bytes of source in folder; -1 with the reason (naming the folder) when it
    // cannot be made, for example for want of disk space.
    static int Make(int source, std::uint64_t size, const std::string& folder, std::string& why, Way* way = nullptr);

    // Make up to the copying of the bytes, which takes long: a copy sharing the
    // source's blocks or, where the file system cannot take room ahead, copied
    // already; else (way Reserved) a file with room for size bytes, which Fill
    // copies into later, so that a want of space shows here. -1 with the reason.
    static int Begin(int source, std::uint64_t size, const std::string& folder, std::string& why, Way& way);
    // Copies the first size bytes of source into a copy Begin reserved; false
    // with the reason (naming the folder) when it fails or stop was set.
    static bool Fill(int source, int copy, std::uint64_t size, const std::string& folder, std::string& why,
                     const std::atomic<bool>& stop);

    // Runs on the copying thread as Fill begins (tests hold the copy there,
    // until stop is set or they let it go). Process-wide; an empty one is
    // none, as at the start. Returns the one before.
    using Hold = std::function<void(const std::atomic<bool>& stop)>;
    static Hold SetHold(Hold hold);
};

} // namespace Korvalith_internal
