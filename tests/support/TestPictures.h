#pragma once

// Pictures made in memory for tests and benchmarks (no binary fixtures).
#include <FreeImage.h>

#include <vector>

namespace test_pictures {

// The encoded bytes of the bitmap; empty when FreeImage cannot encode it.
inline std::vector<unsigned char> Encode(FIBITMAP* bitmap, FREE_IMAGE_FORMAT format)
{
    FIMEMORY* memory = FreeImage_OpenMemory();
    std::vector<unsigned char> bytes;
    if (FreeImage_SaveToMemory(format, bitmap, memory, 0)) {
        BYTE* data = nullptr;
        DWORD size = 0;
        FreeImage_AcquireMemory(memory, &data, &size);
        bytes.assign(data, data + size);
    }
    FreeImage_CloseMemory(memory);
    return bytes;
}

// A black PNG of the given size: enough for a snapshot to have a thumbnail.
inline std::vector<unsigned char> SmallPng(int width = 8, int height = 4)
{
    FIBITMAP* bitmap = FreeImage_Allocate(width, height, 24);
    std::vector<unsigned char> bytes = Encode(bitmap, FIF_PNG);
    FreeImage_Unload(bitmap);
    return bytes;
}

} // namespace test_pictures
