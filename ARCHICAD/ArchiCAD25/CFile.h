#pragma once

#include "Array.h"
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

    // The largest settings or language file read: no real one comes near it.
    static constexpr std::size_t MaxSmallFileBytes = 1024 * 1024;

    enum class ReadResult
    {
        Read,
        Missing,
        Refused
    };
    // Which files ReadSmallFile takes: the user's own (a link is refused, the
    // file must belong to the user) or installed ones (links followed, any owner).
    enum class Origin
    {
        UsersOwn,
        Installed
    };
    // Reads a whole small regular file into content. Opened without blocking
    // (a FIFO or device never hangs) and checked on the open file: a regular
    // file of at most MaxSmallFileBytes, and for the user's own files no link
    // and owned by the user. Missing when nothing is at the path; Refused
    // otherwise, with the reason in problem (when given).
    static ReadResult ReadSmallFile(const std::string& path, Origin origin, std::string& content,
                                    std::string* problem = nullptr);
};

} // namespace GsIO
} // namespace GsLib
