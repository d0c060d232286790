#pragma once

#include <cstdint>
#include <string>

namespace Korvalith_internal {

// A copy of an open file that only this process can reach: a file without a
// name in a folder of ours, which goes when its descriptor is closed. Shared
// blocks (a reflink) where the file system has them, else copied in the kernel.
class KV_PrivateCopy
{
public:
    // How the bytes were had.
    enum class Way
    {
        Reflink,
        Copied
    };

    // A descriptor (read and write, close-on-exec) of a copy of the first size
    // bytes of source in folder; -1 with the reason (naming the folder) when it
    // cannot be made, for example for want of disk space.
    static int Make(int source, std::uint64_t size, const std::string& folder, std::string& why, Way* way = nullptr);
};

} // namespace Korvalith_internal
