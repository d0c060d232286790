#include "KV_ImageLibrary.h"

#include "KV_Log.h"

#include <FreeImage.h>
#include <tiffio.h>

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>

namespace {
std::mutex countMutex;
int nrImageLibUsers = 0;

void DLL_CALLCONV LogImageMessage(FREE_IMAGE_FORMAT format, const char* message)
{
    const char* name = FreeImage_GetFormatFromFIF(format);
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
void RouteMessagesToLog()
{
    FreeImage_SetOutputMessage(LogImageMessage);
    TIFFSetErrorHandler(LogTiffMessage);
    TIFFSetWarningHandler(LogTiffMessage);
}
} // namespace

void InitializeImageLib()
{
    std::lock_guard<std::mutex> lock(countMutex);
    if (nrImageLibUsers == 0)
    {
        FreeImage_Initialise(FALSE);
        RouteMessagesToLog();
    }
    ++nrImageLibUsers;
}

void DeInitializeImageLib()
{
    std::lock_guard<std::mutex> lock(countMutex);
    // An unmatched call must not drive the count below zero, or the next
    // user would never initialise the library.
    if (nrImageLibUsers == 0)
        return;
    if (--nrImageLibUsers == 0)
        FreeImage_DeInitialise();
}

int GetImageLibUserCount()
{
    std::lock_guard<std::mutex> lock(countMutex);
    return nrImageLibUsers;
}
