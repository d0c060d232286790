#include "KV_ImageLibrary.h"

#include "KV_ImageFunctions.h"
#include "KV_Log.h"

#include <cstdio>
#include <mutex>
#include <stdexcept>
#include <string>

using Korvalith_internal::KV_ImageFunctions;

namespace {
std::mutex countMutex;
int nrImageLibUsers = 0;
} // namespace

void InitializeImageLib()
{
    std::lock_guard<std::mutex> lock(countMutex);
    if (++nrImageLibUsers != 1)
        return;
    // A library the process already has speaks from the start (the host's own
    // picture reads); one we load later is routed when it is loaded.
    try
    {
        KV_ImageFunctions::RouteMessagesIfLoaded();
    }
    catch (const std::exception& error)
    {
        KV_Log::Write(std::string("picture library messages not routed to the log: ") + error.what());
    }
}

void DeInitializeImageLib()
{
    std::lock_guard<std::mutex> lock(countMutex);
    // An unmatched call must not drive the count below zero, or the next
    // user would never initialise the library.
    if (nrImageLibUsers == 0)
        return;
    if (--nrImageLibUsers == 0)
        KV_ImageFunctions::Release();
}

int GetImageLibUserCount()
{
    std::lock_guard<std::mutex> lock(countMutex);
    return nrImageLibUsers;
}

bool ConvertPictureToPng(std::vector<unsigned char>& bytes)
{
    const KV_ImageFunctions& image = KV_ImageFunctions::Get();
    FIMEMORY* source = image.OpenMemory(bytes.data(), static_cast<DWORD>(bytes.size()));
    if (source == nullptr)
        return false;
    bool converted = false;
    const FREE_IMAGE_FORMAT format = image.GetFileTypeFromMemory(source, 0);
    // A format the library cannot size from its header would be decoded whole.
    FIBITMAP* header = format == FIF_UNKNOWN || !image.FIFSupportsNoPixels(format)
                           ? nullptr
                           : image.LoadFromMemory(format, source, FIF_LOAD_NOPIXELS);
    const bool withinBudget =
        header != nullptr && IsWithinPictureBudget(image.GetWidth(header), image.GetHeight(header));
    if (header != nullptr)
        image.Unload(header);
    image.SeekMemory(source, 0, SEEK_SET);
    FIBITMAP* bitmap = withinBudget ? image.LoadFromMemory(format, source, 0) : nullptr;
    if (bitmap != nullptr)
    {
        FIMEMORY* target = image.OpenMemory(nullptr, 0);
        BYTE* data = nullptr;
        DWORD size = 0;
        if (target != nullptr && image.SaveToMemory(FIF_PNG, bitmap, target, 0)
            && image.AcquireMemory(target, &data, &size) && size != 0)
        {
            bytes.assign(data, data + size);
            converted = true;
        }
        if (target != nullptr)
            image.CloseMemory(target);
        image.Unload(bitmap);
    }
    image.CloseMemory(source);
    return converted;
}
