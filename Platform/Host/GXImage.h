#pragma once

#include "BM.h"

#include <cstdint>
#include <string>
#include <vector>

namespace GX {

// A decoded picture, kept as PNG bytes with its size.
class Image
{
public:
    Image() = default;
    // Decodes PNG, JPEG, TIFF or BMP bytes, by content; an empty image when they are none of these.
    explicit Image(const std::vector<unsigned char>& bytes);
    // From a memory handle holding picture bytes.
    explicit Image(GSHandle handle);

    bool IsEmpty() const { return png.empty(); }
    std::uint32_t GetWidth() const { return width; }
    std::uint32_t GetHeight() const { return height; }
    const std::vector<unsigned char>& GetPNG() const { return png; }
    // The part inside the rectangle (pixels, right and bottom exclusive); outside the source is transparent.
    Image Crop(int left, int top, int right, int bottom) const;

private:
    std::vector<unsigned char> png;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

} // namespace GX

namespace Host {

// Decodes picture bytes by content (PNG, JPEG, TIFF, BMP) and encodes them as
// the MIME type ("image/png", "image/tiff", "image/jpeg", "image/x-bmp"). False
// for an undecodable input or an unknown output type.
bool ConvertPicture(const std::vector<unsigned char>& input, const std::string& outputMimeType,
                    std::vector<unsigned char>& output);
// A picture of the given size drawn from a seed, encoded as the MIME type; the same seed gives the same bytes.
std::vector<unsigned char> DrawPicture(std::uint32_t width, std::uint32_t height, std::uint32_t seed,
                                       const std::string& mimeType);

} // namespace Host
