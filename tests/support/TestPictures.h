#pragma once

// Pictures made in memory for tests and benchmarks (no binary fixtures).
#include <FreeImage.h>
#include <zlib.h>

#include <cstdint>
#include <string>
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

// A valid black PNG (one bit a pixel, grey) of any size, made row by row:
// 20000 x 20000 pixels are about 50 kB of file and never more than a row in
// memory here.
inline std::vector<unsigned char> BlackPng(std::uint32_t width, std::uint32_t height)
{
    std::vector<unsigned char> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    auto chunk = [&png](const char* type, const std::vector<unsigned char>& data) {
        const std::uint32_t size = static_cast<std::uint32_t>(data.size());
        for (int shift = 24; shift >= 0; shift -= 8)
            png.push_back(static_cast<unsigned char>(size >> shift));
        std::vector<unsigned char> body(type, type + 4);
        body.insert(body.end(), data.begin(), data.end());
        png.insert(png.end(), body.begin(), body.end());
        const uLong crc = crc32(0L, body.data(), static_cast<uInt>(body.size()));
        for (int shift = 24; shift >= 0; shift -= 8)
            png.push_back(static_cast<unsigned char>(crc >> shift));
    };
    std::vector<unsigned char> header;
    for (std::uint32_t value : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8)
            header.push_back(static_cast<unsigned char>(value >> shift));
    header.insert(header.end(), {1, 0, 0, 0, 0}); // bit depth 1, grey, deflate, no filter, no interlace
    chunk("IHDR", header);

    // Each row: filter byte 0 and width / 8 bytes of zero.
    const std::vector<unsigned char> row(1 + (width + 7) / 8, 0);
    std::vector<unsigned char> compressed;
    std::vector<unsigned char> out(64 * 1024);
    z_stream stream{};
    deflateInit(&stream, Z_BEST_COMPRESSION);
    for (std::uint32_t y = 0; y < height; ++y)
    {
        stream.next_in = const_cast<Bytef*>(row.data());
        stream.avail_in = static_cast<uInt>(row.size());
        const int flush = y + 1 == height ? Z_FINISH : Z_NO_FLUSH;
        do
        {
            stream.next_out = out.data();
            stream.avail_out = static_cast<uInt>(out.size());
            deflate(&stream, flush);
            compressed.insert(compressed.end(), out.data(), out.data() + (out.size() - stream.avail_out));
        } while (stream.avail_out == 0);
    }
    deflateEnd(&stream);
    chunk("IDAT", compressed);
    chunk("IEND", {});
    return png;
}

} // namespace test_pictures
