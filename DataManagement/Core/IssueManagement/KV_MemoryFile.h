#pragma once

#include <cstdint>

namespace Korvalith_internal {

// A file-like view of a byte block in memory, the stream the image library
// reads pictures from and encodes them into.
//
// The block belongs to the caller: the memory file holds the address of the
// caller's pointer variable, so that growing the block (with realloc) updates
// that variable. It never frees the block; the block must come from malloc or
// realloc (or be null), and its owner releases it with free.
class KV_MemoryFile
{
public:
    KV_MemoryFile(unsigned char** block, unsigned long size);
    ~KV_MemoryFile();

    KV_MemoryFile(const KV_MemoryFile&) = delete;
    KV_MemoryFile& operator=(const KV_MemoryFile&) = delete;

    // Copies up to size * count bytes from the position; answers the number of
    // bytes (not elements) copied, 0 at the end.
    unsigned long Read(void* destination, unsigned long size, unsigned long count);
    // Writes size * count bytes at the position, growing the block in steps of
    // 81920 bytes. The data then ends where this write ended. Answers the
    // number of bytes written, or 0 (nothing changed) when the block cannot grow.
    unsigned long Write(const void* source, unsigned long size, unsigned long count);
    // Origin 0 from the start, 1 from the position, 2 from the end; the result
    // is clamped to 0 ... size. Another origin leaves the position. Always 0.
    int Seek(long offset, int origin);
    long Tell() const;

    unsigned char* GetData() const;
    unsigned long GetSize() const;

    static constexpr std::uint64_t GROWTH_STEP = 81920;

private:
    std::int64_t m_position = 0;
    unsigned char** m_block;
    std::uint64_t m_size;
    std::uint64_t m_capacity = 0;
};

} // namespace Korvalith_internal
