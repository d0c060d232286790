#include "KV_File.h"

#include "StringConversions.h"

#include <boost/filesystem.hpp>

using VARZO::StringConversions;
namespace fs = boost::filesystem;

namespace {

std::string ExtensionOf(const std::string& name)
{
    if (name == "." || name == "..")
        return std::string();
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot);
}

} // namespace

void KV_File::Delete(const std::wstring& path)
{
    const std::string file = StringConversions::WstringToString(path);
    if (file.empty())
        return;
    boost::system::error_code ignored;
    fs::remove(fs::path(file), ignored);
}

std::time_t KV_File::FileModificationTimeAsEpoch(const std::wstring& path)
{
    return fs::last_write_time(fs::path(StringConversions::WstringToString(path)));
}

std::vector<std::wstring> KV_File::GetListOfFilesWithExt(const std::wstring& folder, const std::wstring& extension)
{
    std::vector<std::wstring> found;
    const std::string wanted = StringConversions::WstringToString(extension);
    const fs::path root(StringConversions::WstringToString(folder));
    if ((wanted.empty() && !extension.empty()) || root.empty() || !fs::is_directory(fs::status(root)))
        return found;

    const std::string prefix = root.string();
    for (fs::recursive_directory_iterator entry(root), end; entry != end; ++entry) {
        const fs::path& path = entry->path();
        if (ExtensionOf(path.filename().string()) != wanted)
            continue;
        // Entries are built as root / name...; what follows the root is the relative path.
        std::string relative = path.string().substr(prefix.size());
        relative.erase(0, relative.find_first_not_of('/'));
        std::wstring wide = StringConversions::StringToWstring(relative);
        if (!wide.empty())
            found.push_back(std::move(wide));
    }
    return found;
}
