#pragma once

#include "Array.h"
#include "UniString.h"

namespace GsLib {
namespace GsIO {

class CFile
{
public:
    CFile() = delete;
    // Replaces names by the file names found anywhere under the folder (names
    // only); leaves names as they were when the walk fails. Always 0.
    static int GetFiles(GS::Array<GS::UniString>& names, const GS::UniString& folder);
};

} // namespace GsIO
} // namespace GsLib
