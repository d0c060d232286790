#pragma once

#include <cstdint>
#include <vector>

// Reference count around the image library's initialisation: the library is
// loaded and initialised when a picture is first looked at, and released when
// the last user goes. Every InitializeImageLib needs one matching
// DeInitializeImageLib.
void InitializeImageLib();
void DeInitializeImageLib();

// The current number of users (for diagnostics).
int GetImageLibUserCount();

// The most pixels a picture may have to be decoded: 64 megapixels, 256 MB as
// 32-bit pixels. A small file can claim far more (an all-black PNG of 20000 x
// 20000 pixels is 1 MB): the size is checked from the header first.
inline constexpr std::uint64_t MAX_PICTURE_PIXELS = 64u * 1000u * 1000u;

// True when a picture of width x height pixels is within MAX_PICTURE_PIXELS.
inline bool IsWithinPictureBudget(std::uint64_t width, std::uint64_t height)
{
    return width * height <= MAX_PICTURE_PIXELS;
}

// A picture in another format than PNG as PNG bytes, in place; false (bytes
// unchanged) when they are no picture or one above the pixel budget, read from
// the header before the pixels are decoded.
bool ConvertPictureToPng(std::vector<unsigned char>& bytes);

namespace Korvalith_internal {
using ::ConvertPictureToPng;
using ::DeInitializeImageLib;
using ::GetImageLibUserCount;
using ::InitializeImageLib;
using ::IsWithinPictureBudget;
using ::MAX_PICTURE_PIXELS;
}
