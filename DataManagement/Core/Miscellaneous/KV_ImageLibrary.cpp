#include "KV_ImageLibrary.h"

#include <FreeImage.h>

#include <mutex>

namespace {
std::mutex countMutex;
int nrImageLibUsers = 0;
}

void InitializeImageLib()
{
    std::lock_guard<std::mutex> lock(countMutex);
    if (nrImageLibUsers == 0)
        FreeImage_Initialise(FALSE);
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
