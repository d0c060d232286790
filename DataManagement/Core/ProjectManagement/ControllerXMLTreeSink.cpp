#include "ControllerXMLTreeSink.h"

#include "KV_ArchiveFiles.h"
#include "StringConversions.h"

namespace Korvalith_internal {

bool ControllerXMLTreeSink::CopyFile(const std::wstring& source, const std::wstring& target)
{
    return IsRegularFile(source) && CopyRegularFile(source, target);
}

bool ControllerXMLTreeSink::IsRegularFile(const std::wstring& path)
{
    // A file a load left in its archive counts as there.
    return KV_ArchiveFiles::Shared().IsRegularFile(VARZO::StringConversions::WstringToString(path));
}

} // namespace Korvalith_internal
