#include "KV_MemoryFile.h"

#include <cstdlib>
#include <cstring>
#include <limits>

namespace Korvalith_internal {

KV_MemoryFile::KV_MemoryFile(unsigned char** block, unsigned long size) : m_block(block), m_size(size) {}

KV_MemoryFile::~KV_MemoryFile()
{
    // The grown block stays with the caller's pointer variable; only our view
    // of it is dropped.
    if (m_capacity != 0)
    {
        m_block = nullptr;
        m_size = 0;
        m_capacity = 0;
    }
}

unsigned long KV_MemoryFile::Read(void* destination, unsigned long size, unsigned long count)
{
    const std::uint64_t position = static_cast<std::uint64_t>(m_position);
    const std::uint64_t available = m_size - position;
    // A product that does not fit 64 bits asks for more than there is anyway.
    std::uint64_t n = 0;
    if (size != 0 && count > std::numeric_limits<std::uint64_t>::max() / size)
        n = available;
    else
        n = static_cast<std::uint64_t>(size) * count;
    if (n > available)
        n = available;
    if (n == 0 || m_block == nullptr || *m_block == nullptr)
        return 0;
    std::memcpy(destination, *m_block + position, static_cast<std::size_t>(n));
    m_position += static_cast<std::int64_t>(n);
    return static_cast<unsigned long>(n);
}

unsigned long KV_MemoryFile::Write(const void* source, unsigned long size, unsigned long count)
{
    if (m_block == nullptr)
        return 0;
    if (size != 0 && count > std::numeric_limits<std::uint64_t>::max() / size)
        return 0;
    const std::uint64_t n = static_cast<std::uint64_t>(size) * count;
    const std::uint64_t position = static_cast<std::uint64_t>(m_position);
    if (n > std::numeric_limits<std::uint64_t>::max() - position - GROWTH_STEP)
        return 0;
    const std::uint64_t end = position + n;
    if (end > m_capacity)
    {
        const std::uint64_t capacity = (end / GROWTH_STEP) * GROWTH_STEP + GROWTH_STEP;
        void* grown = std::realloc(*m_block, static_cast<std::size_t>(capacity));
        if (grown == nullptr)
            return 0;
        *m_block = static_cast<unsigned char*>(grown);
        m_capacity = capacity;
    }
    if (n != 0)
        std::memcpy(*m_block + position, source, static_cast<std::size_t>(n));
    m_position = static_cast<std::int64_t>(end);
    // The data ends where this write ended: encoding a new picture into a
    // buffer that held a longer one must not leave the old tail behind.
    m_size = end;
    return static_cast<unsigned long>(n);
}

int KV_MemoryFile::Seek(long offset, int origin)
{
    std::int64_t base = 0;
    switch (origin)
    {
    case 0:
        base = 0;
        break;
    case 1:
        base = m_position;
        break;
    case 2:
        base = static_cast<std::int64_t>(m_size);
        break;
    default:
        return 0;
    }
    // Saturate instead of overflowing on extreme offsets; the clamp follows.
    std::int64_t target = 0;
    if (__builtin_add_overflow(base, static_cast<std::int64_t>(offset), &target))
        target = offset < 0 ? 0 : static_cast<std::int64_t>(m_size);
    if (target < 0)
        target = 0;
    if (static_cast<std::uint64_t>(target) > m_size)
        target = static_cast<std::int64_t>(m_size);
    m_position = target;
    return 0;
}

long KV_MemoryFile::Tell() const { return static_cast<long>(m_position); }

unsigned char* KV_MemoryFile::GetData() const { return m_block != nullptr ? *m_block : nullptr; }

unsigned long KV_MemoryFile::GetSize() const { return static_cast<unsigned long>(m_size); }

} // namespace Korvalith_internal
