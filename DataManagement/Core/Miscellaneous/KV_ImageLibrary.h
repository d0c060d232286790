#pragma once

#include <cstdint>

// Reference count around the image library's initialisation: the first user
// initialises it, the last one releases it. Every InitializeImageLib needs
// one matching DeInitializeImageLib.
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

namespace Korvalith_internal {
using ::DeInitializeImageLib;
using ::GetImageLibUserCount;
using ::InitializeImageLib;
using ::IsWithinPictureBudget;
using ::MAX_PICTURE_PIXELS;
}
