#pragma once

#include "Array.h"
#include "KV_File.h"
#include "UniString.h"

#include <cstddef>
#include <string>

namespace GsLib {
namespace GsIO {

class CFile
{
public:
    CFile() = delete;
    // Replaces names by the file names found anywhere under the folder (names
    // only); leaves names as they were when the walk fails. Always 0.
    static int GetFiles(GS::Array<GS::UniString>& names, const GS::UniString& folder);

    // The data library's small-file reader (KV_File::ReadSmallFile), which the filter core shares.
    static constexpr std::size_t MaxSmallFileBytes = KV_File::MaxSmallFileBytes;
    using ReadResult = KV_File::ReadResult;
    using Origin = KV_File::Origin;
    static ReadResult ReadSmallFile(const std::string& path, Origin origin, std::string& content,
                                    std::string* problem = nullptr);
};

} // namespace GsIO
} // namespace GsLib
