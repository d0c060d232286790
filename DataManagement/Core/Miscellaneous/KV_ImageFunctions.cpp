#include "KV_ImageFunctions.h"

#include "KV_ErrorMessages.h"
#include "KV_Exception.h"
#include "KV_Log.h"
#include "StringConversions.h"

#include <dlfcn.h>

#include <cstdarg>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

namespace Korvalith_internal {

namespace {

std::mutex loadMutex;
// Loaded once and kept for the process: bitmaps may outlive any user count.
std::unique_ptr<KV_ImageFunctions> loaded;
bool initialised = false;

[[noreturn]] void ThrowMissing(const char* file, const std::string& reason)
{
    throw KV_Exception(
        KV_ErrorCode::General,
        VARZO::StringConversions::StringToWstring(std::string("The picture library ") + file
                                                  + " could not be loaded (install Debian's libfreeimage3): " + reason),
        0);
}

template <typename Function>
void Resolve(void* handle, const char* file, const char* name, Function& function)
{
    function = reinterpret_cast<Function>(dlsym(handle, name));
    if (function == nullptr)
        ThrowMissing(file, std::string("no function ") + name);
}

void DLL_CALLCONV LogImageMessage(FREE_IMAGE_FORMAT format, const char* message)
{
    const char* name = loaded != nullptr ? loaded->GetFormatFromFIF(format) : nullptr;
    KV_Log::Write(std::string("image library (") + (name != nullptr ? name : "?") + "): " + (message ? message : ""));
}

void LogTiffMessage(const char* module, const char* format, va_list arguments)
{
    char text[512];
    std::vsnprintf(text, sizeof text, format, arguments);
    KV_Log::Write(std::string("image library (libtiff ") + (module != nullptr ? module : "?") + "): " + text);
}

// The image library's messages (and those of the libtiff it reads TIFF and
// Exif data with) go to our log, never to the terminal.
void RouteMessagesToLog(const KV_ImageFunctions& functions)
{
    functions.SetOutputMessage(LogImageMessage);
    if (functions.SetTiffErrorHandler != nullptr)
        functions.SetTiffErrorHandler(LogTiffMessage);
    if (functions.SetTiffWarningHandler != nullptr)
        functions.SetTiffWarningHandler(LogTiffMessage);
}

} // namespace

KV_ImageFunctions KV_ImageFunctions::Load(const char* file)
{
    void* handle = dlopen(file, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
    {
        const char* reason = dlerror();
        ThrowMissing(file, reason != nullptr ? reason : "not found");
    }
    KV_ImageFunctions f;
    try
    {
        Resolve(handle, file, "FreeImage_Initialise", f.Initialise);
        Resolve(handle, file, "FreeImage_DeInitialise", f.DeInitialise);
        Resolve(handle, file, "FreeImage_SetOutputMessage", f.SetOutputMessage);
        Resolve(handle, file, "FreeImage_GetFormatFromFIF", f.GetFormatFromFIF);
        Resolve(handle, file, "FreeImage_GetFileTypeFromHandle", f.GetFileTypeFromHandle);
        Resolve(handle, file, "FreeImage_GetFileTypeFromMemory", f.GetFileTypeFromMemory);
        Resolve(handle, file, "FreeImage_FIFSupportsNoPixels", f.FIFSupportsNoPixels);
        Resolve(handle, file, "FreeImage_LoadFromHandle", f.LoadFromHandle);
        Resolve(handle, file, "FreeImage_LoadFromMemory", f.LoadFromMemory);
        Resolve(handle, file, "FreeImage_SaveToHandle", f.SaveToHandle);
        Resolve(handle, file, "FreeImage_SaveToMemory", f.SaveToMemory);
        Resolve(handle, file, "FreeImage_OpenMemory", f.OpenMemory);
        Resolve(handle, file, "FreeImage_SeekMemory", f.SeekMemory);
        Resolve(handle, file, "FreeImage_AcquireMemory", f.AcquireMemory);
        Resolve(handle, file, "FreeImage_CloseMemory", f.CloseMemory);
        Resolve(handle, file, "FreeImage_Allocate", f.Allocate);
        Resolve(handle, file, "FreeImage_Unload", f.Unload);
        Resolve(handle, file, "FreeImage_HasPixels", f.HasPixels);
        Resolve(handle, file, "FreeImage_GetWidth", f.GetWidth);
        Resolve(handle, file, "FreeImage_GetHeight", f.GetHeight);
        Resolve(handle, file, "FreeImage_GetScanLine", f.GetScanLine);
        Resolve(handle, file, "FreeImage_Rescale", f.Rescale);
    }
    catch (...)
    {
        dlclose(handle);
        throw;
    }
    // Searched in the library's own dependencies.
    f.SetTiffErrorHandler = reinterpret_cast<decltype(f.SetTiffErrorHandler)>(dlsym(handle, "TIFFSetErrorHandler"));
    f.SetTiffWarningHandler =
        reinterpret_cast<decltype(f.SetTiffWarningHandler)>(dlsym(handle, "TIFFSetWarningHandler"));
    return f;
}

const KV_ImageFunctions& KV_ImageFunctions::Get()
{
    std::lock_guard<std::mutex> lock(loadMutex);
    if (loaded == nullptr)
        loaded = std::make_unique<KV_ImageFunctions>(Load(LIBRARY_FILE));
    if (!initialised)
    {
        loaded->Initialise(FALSE);
        RouteMessagesToLog(*loaded);
        initialised = true;
    }
    return *loaded;
}

void KV_ImageFunctions::RouteMessagesIfLoaded()
{
    void* present = dlopen(LIBRARY_FILE, RTLD_NOW | RTLD_NOLOAD);
    if (present == nullptr)
        return;
    dlclose(present);
    Get();
}

void KV_ImageFunctions::Release()
{
    std::lock_guard<std::mutex> lock(loadMutex);
    if (loaded != nullptr && initialised)
        loaded->DeInitialise();
    initialised = false;
}

} // namespace Korvalith_internal
