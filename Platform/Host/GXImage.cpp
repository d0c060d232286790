/*
 * Decodes and encodes pictures with FreeImage, and holds each bitmap and memory stream in a
 * unique_ptr with a deleter so every early return frees it. Decode detects the format from the
 * bytes and accepts only PNG, JPEG, TIFF and BMP; Encode chooses the format from a MIME type.
 * GX::Image keeps its decoded picture re-encoded as PNG, so Crop decodes that PNG again. The Host
 * functions convert and draw pictures through the same pair.
 */
#include "GXImage.h"

#include <FreeImage.h>

#include <cstring>
#include <memory>

namespace {

struct BitmapDeleter
{
    void operator()(FIBITMAP* bitmap) const { FreeImage_Unload(bitmap); }
};
using Bitmap = std::unique_ptr<FIBITMAP, BitmapDeleter>;

struct MemoryDeleter
{
    void operator()(FIMEMORY* memory) const { FreeImage_CloseMemory(memory); }
};
using Memory = std::unique_ptr<FIMEMORY, MemoryDeleter>;

bool Supported(FREE_IMAGE_FORMAT format)
{
    return format == FIF_PNG || format == FIF_JPEG || format == FIF_TIFF || format == FIF_BMP;
}

Bitmap Decode(const std::vector<unsigned char>& bytes)
{
    if (bytes.empty())
        return nullptr;
    // FreeImage_OpenMemory takes a non-const pointer; this stream only reads the caller's bytes.
    Memory memory(FreeImage_OpenMemory(const_cast<BYTE*>(bytes.data()), static_cast<DWORD>(bytes.size())));
    if (!memory)
        return nullptr;
    // The format is judged by content, not by any name, so PNG bytes labelled as JPEG still decode
    // as PNG.
    const FREE_IMAGE_FORMAT format = FreeImage_GetFileTypeFromMemory(memory.get(), static_cast<int>(bytes.size()));
    if (!Supported(format))
        return nullptr;
    // Loading can still fail on a corrupt body, which gives an empty Bitmap.
    return Bitmap(FreeImage_LoadFromMemory(format, memory.get(), 0));
}

bool Encode(FIBITMAP* bitmap, const std::string& mimeType, std::vector<unsigned char>& output)
{
    FREE_IMAGE_FORMAT format = FIF_UNKNOWN;
    int flags = 0;
    if (mimeType == "image/png") {
        format = FIF_PNG;
    } else if (mimeType == "image/tiff") {
        format = FIF_TIFF;
        flags = TIFF_NONE;
    } else if (mimeType == "image/jpeg") {
        format = FIF_JPEG;
        flags = JPEG_QUALITYGOOD;
    } else if (mimeType == "image/x-bmp" || mimeType == "image/bmp") {
        format = FIF_BMP;
    } else {
        return false;
    }
    Bitmap converted;
    FIBITMAP* source = bitmap;
    // JPEG output needs 24-bit pixels, so other depths are converted first; a failed conversion
    // leaves source null, and Encode returns false.
    if (format == FIF_JPEG && FreeImage_GetBPP(bitmap) != 24) {
        converted.reset(FreeImage_ConvertTo24Bits(bitmap));
        source = converted.get();
    }
    if (source == nullptr)
        return false;
    Memory memory(FreeImage_OpenMemory(nullptr, 0));
    if (!memory || !FreeImage_SaveToMemory(format, source, memory.get(), flags))
        return false;
    BYTE* data = nullptr;
    DWORD size = 0;
    // AcquireMemory points into the stream's own buffer, so the bytes are copied out before the
    // stream is closed on return.
    if (!FreeImage_AcquireMemory(memory.get(), &data, &size) || size == 0)
        return false;
    output.assign(data, data + size);
    return true;
}

} // namespace

namespace GX {

Image::Image(const std::vector<unsigned char>& bytes)
{
    Bitmap bitmap = Decode(bytes);
    // Width and height are set only after the PNG encode succeeds, so a failed image stays empty
    // with size 0 by 0.
    if (bitmap && Encode(bitmap.get(), "image/png", png)) {
        width = FreeImage_GetWidth(bitmap.get());
        height = FreeImage_GetHeight(bitmap.get());
    }
}

Image::Image(GSHandle handle)
    : Image(handle != nullptr && *handle != nullptr
                ? std::vector<unsigned char>(*handle, *handle + BMGetHandleSize(handle))
                : std::vector<unsigned char>())
{
}

Image Image::Crop(int left, int top, int right, int bottom) const
{
    Image result;
    Bitmap source = Decode(png);
    // An empty source or a rectangle with no area gives an empty image.
    if (!source || right <= left || bottom <= top)
        return result;
    // At 32 bits every pixel takes 4 bytes, which the 4*x offsets rely on; canvas pixels that are
    // not copied keep their initial contents.
    Bitmap full(FreeImage_ConvertTo32Bits(source.get()));
    Bitmap canvas(FreeImage_Allocate(right - left, bottom - top, 32));
    if (!full || !canvas)
        return result;
    // Rows run bottom-up in memory; copy the overlapping pixels one row at a time.
    for (int y = top; y < bottom; ++y) {
        // Pixels outside the source are skipped: cropping (-2,-2,3,3) from a 4x4 image copies
        // source columns and rows 0 to 2 into canvas positions 2 to 4.
        if (y < 0 || y >= static_cast<int>(height))
            continue;
        const BYTE* from = FreeImage_GetScanLine(full.get(), static_cast<int>(height) - 1 - y);
        BYTE* to = FreeImage_GetScanLine(canvas.get(), bottom - 1 - y);
        for (int x = left; x < right; ++x)
            if (x >= 0 && x < static_cast<int>(width))
                std::memcpy(to + 4 * (x - left), from + 4 * x, 4);
    }
    if (Encode(canvas.get(), "image/png", result.png)) {
        result.width = static_cast<std::uint32_t>(right - left);
        result.height = static_cast<std::uint32_t>(bottom - top);
    }
    return result;
}

} // namespace GX

namespace Host {

bool ConvertPicture(const std::vector<unsigned char>& input, const std::string& outputMimeType,
                    std::vector<unsigned char>& output)
{
    Bitmap bitmap = Decode(input);
    return bitmap && Encode(bitmap.get(), outputMimeType, output);
}

std::vector<unsigned char> DrawPicture(std::uint32_t width, std::uint32_t height, std::uint32_t seed,
                                       const std::string& mimeType)
{
    std::vector<unsigned char> bytes;
    Bitmap bitmap(FreeImage_Allocate(static_cast<int>(width), static_cast<int>(height), 24));
    if (!bitmap)
        return bytes;
    for (std::uint32_t y = 0; y < height; ++y) {
        BYTE* line = FreeImage_GetScanLine(bitmap.get(), static_cast<int>(y));
        for (std::uint32_t x = 0; x < width; ++x) {
            // Red rises from 0 to 255 across the width and green rises up the scan lines; a width
            // of 3 gives red values 0, 127 and 255. Each divisor is at least 1, so a 1-pixel
            // picture does not divide by zero. Blue depends only on the seed, cut to one byte.
            line[3 * x + FI_RGBA_RED] = static_cast<BYTE>((x * 255) / (width > 1 ? width - 1 : 1));
            line[3 * x + FI_RGBA_GREEN] = static_cast<BYTE>((y * 255) / (height > 1 ? height - 1 : 1));
            line[3 * x + FI_RGBA_BLUE] = static_cast<BYTE>(seed * 37);
        }
    }
    // An unknown MIME type or a failed encode returns empty bytes.
    Encode(bitmap.get(), mimeType, bytes);
    return bytes;
}

} // namespace Host
