#pragma once

#include <FreeImage.h>

#include <cstdarg>

namespace Korvalith_internal {

// The picture library's functions we call, resolved from Debian's shared
// library when a picture is first looked at: a program that reads no picture
// starts without the library and the two dozen libraries it brings.
class KV_ImageFunctions
{
public:
    // The shared library the functions come from.
    static constexpr const char* LIBRARY_FILE = "libfreeimage.so.3";

    // The functions, loading and initialising the library on the first call.
    // Throws KV_Exception (General) naming the library when it cannot be loaded.
    static const KV_ImageFunctions& Get();
    // Hands back the library's initialisation when it was loaded (the last user
    // went); the next Get initialises it again.
    static void Release();
    // When the process has the library already (a host that reads pictures
    // itself), initialises it and routes its messages to our log; loads nothing.
    static void RouteMessagesIfLoaded();
    // Resolves every function from the shared library file; throws KV_Exception
    // (General) naming the file when it or one of the functions is missing.
    static KV_ImageFunctions Load(const char* file);

    decltype(&FreeImage_Initialise) Initialise = nullptr;
    decltype(&FreeImage_DeInitialise) DeInitialise = nullptr;
    decltype(&FreeImage_SetOutputMessage) SetOutputMessage = nullptr;
    decltype(&FreeImage_GetFormatFromFIF) GetFormatFromFIF = nullptr;
    decltype(&FreeImage_GetFileTypeFromHandle) GetFileTypeFromHandle = nullptr;
    decltype(&FreeImage_GetFileTypeFromMemory) GetFileTypeFromMemory = nullptr;
    decltype(&FreeImage_FIFSupportsNoPixels) FIFSupportsNoPixels = nullptr;
    decltype(&FreeImage_LoadFromHandle) LoadFromHandle = nullptr;
    decltype(&FreeImage_LoadFromMemory) LoadFromMemory = nullptr;
    decltype(&FreeImage_SaveToHandle) SaveToHandle = nullptr;
    decltype(&FreeImage_SaveToMemory) SaveToMemory = nullptr;
    decltype(&FreeImage_OpenMemory) OpenMemory = nullptr;
    decltype(&FreeImage_SeekMemory) SeekMemory = nullptr;
    decltype(&FreeImage_AcquireMemory) AcquireMemory = nullptr;
    decltype(&FreeImage_CloseMemory) CloseMemory = nullptr;
    decltype(&FreeImage_Allocate) Allocate = nullptr;
    decltype(&FreeImage_Unload) Unload = nullptr;
    decltype(&FreeImage_HasPixels) HasPixels = nullptr;
    decltype(&FreeImage_GetWidth) GetWidth = nullptr;
    decltype(&FreeImage_GetHeight) GetHeight = nullptr;
    decltype(&FreeImage_GetScanLine) GetScanLine = nullptr;
    decltype(&FreeImage_Rescale) Rescale = nullptr;

    // libtiff's message hooks (the library reads TIFF and Exif data with it);
    // null when the library came without libtiff.
    using TiffHandler = void (*)(const char* module, const char* format, va_list arguments);
    TiffHandler (*SetTiffErrorHandler)(TiffHandler) = nullptr;
    TiffHandler (*SetTiffWarningHandler)(TiffHandler) = nullptr;
};

} // namespace Korvalith_internal
