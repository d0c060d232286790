/*
 * Puts a Header holding the size in front of each block's bytes, so the size can be read back from
 * the pointer alone. A handle is a separately allocated cell holding such a pointer. The Kill
 * functions step back to the header, free it and null the caller's variable. Every pointer given
 * to these functions must come from Allocate here.
 */
#include "BM.h"

#include <cstdlib>
#include <cstring>

namespace {

// Each block carries its size in front of the bytes handed out.
struct Header
{
    GSSize size;
    // Two 8-byte fields, so the data starts 16 bytes into the block.
    GSSize padding;
};

GSPtr Allocate(GSSize size, bool clear)
{
    // A zero size is accepted and gives a non-null block of size 0.
    if (size < 0)
        return nullptr;
    void* block = clear ? std::calloc(1, sizeof(Header) + static_cast<std::size_t>(size))
                        : std::malloc(sizeof(Header) + static_cast<std::size_t>(size));
    if (block == nullptr)
        return nullptr;
    static_cast<Header*>(block)->size = size;
    return static_cast<char*>(block) + sizeof(Header);
}

Header* HeaderOf(GSPtr ptr)
{
    return reinterpret_cast<Header*>(ptr - sizeof(Header));
}

} // namespace

GSPtr BMAllocatePtr(GSSize size, int flags, int)
{
    return Allocate(size, (flags & ALLOCATE_CLEAR) != 0);
}

void BMKillPtr(GSPtr* ptr)
{
    if (ptr == nullptr || *ptr == nullptr)
        return;
    std::free(HeaderOf(*ptr));
    *ptr = nullptr;
}

GSSize BMGetPtrSize(GSPtr ptr)
{
    // A null pointer has size 0.
    return ptr != nullptr ? HeaderOf(ptr)->size : 0;
}

GSHandle BMAllocateHandle(GSSize size, int flags, int reserved)
{
    GSPtr data = BMAllocatePtr(size, flags, reserved);
    if (data == nullptr)
        return nullptr;
    auto* handle = static_cast<GSHandle>(std::malloc(sizeof(GSPtr)));
    // If the cell cannot be allocated, the data block is freed so nothing leaks.
    if (handle == nullptr) {
        BMKillPtr(&data);
        return nullptr;
    }
    *handle = data;
    return handle;
}

void BMKillHandle(GSHandle* handle)
{
    if (handle == nullptr || *handle == nullptr)
        return;
    // Frees the data block and nulls the cell, then frees the cell itself.
    BMKillPtr(*handle);
    std::free(*handle);
    *handle = nullptr;
}

GSSize BMGetHandleSize(GSHandle handle)
{
    return handle != nullptr ? BMGetPtrSize(*handle) : 0;
}

int BMReallocHandle(GSHandle handle, GSSize newSize, int, int)
{
    if (handle == nullptr || newSize < 0)
        return -1;
    // A fresh cleared block is always taken, so grown bytes are zero: 10 bytes grown to 16 keep 10
    // and add 6 zeros, and shrinking to 4 keeps the first 4. On failure the handle is untouched.
    GSPtr fresh = Allocate(newSize, true);
    if (fresh == nullptr)
        return -1;
    const GSSize kept = BMGetPtrSize(*handle) < newSize ? BMGetPtrSize(*handle) : newSize;
    if (kept > 0)
        std::memcpy(fresh, *handle, static_cast<std::size_t>(kept));
    // Frees the old data and nulls the cell before it receives the new block.
    BMKillPtr(handle);
    *handle = fresh;
    return 0;
}

void BNFillMemory(void* destination, GSSize size, unsigned char value)
{
    // A null destination or a size of zero or less writes nothing.
    if (destination != nullptr && size > 0)
        std::memset(destination, value, static_cast<std::size_t>(size));
}

void BNZeroMemory(void* destination, GSSize size)
{
    BNFillMemory(destination, size, 0);
}
