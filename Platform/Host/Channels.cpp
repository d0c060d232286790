/*
 * Writes 32-bit numbers in the channel protocol's byte order and reads bytes from a borrowed
 * memory block.
 */
#include "Channels.h"

#include <cstring>

namespace GS {

int OChannel::Write(std::uint32_t value)
{
    unsigned char bytes[4];
    for (int i = 0; i < 4; ++i) {
        // Under Mac the highest byte goes first: 0x01020304 gives 01 02 03 04, under any other
        // protocol 04 03 02 01.
        const int shift = protocol == Protocol_Mac ? 8 * (3 - i) : 8 * i;
        bytes[i] = static_cast<unsigned char>((value >> shift) & 0xFF);
    }
    return WriteBin(bytes, sizeof bytes);
}

int MemoryIChannel32::ReadBin(void* data, std::size_t size)
{
    // A short read copies nothing and leaves the position unchanged.
    if (size > left)
        return -1;
    std::memcpy(data, bytes, size);
    bytes += size;
    left -= size;
    return 0;
}

} // namespace GS
