#include "ControllerXMLTreeSink.h"

#include <boost/filesystem.hpp>

#include "StringConversions.h"

namespace Korvalith_internal {

bool ControllerXMLTreeSink::CopyFile(const std::wstring& source, const std::wstring& target)
{
    return IsRegularFile(source) && CopyRegularFile(source, target);
}

bool ControllerXMLTreeSink::IsRegularFile(const std::wstring& path)
{
    namespace fs = boost::filesystem;
    boost::system::error_code error;
    const fs::path file(VARZO::StringConversions::WstringToString(path));
    return fs::is_regular_file(fs::symlink_status(file, error)) && !error;
}

} // namespace Korvalith_internal
