#pragma once

// Whole files as text, written with their folders; the names in a folder.
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include <boost/filesystem.hpp>

namespace test_support {

// Writes the file, making its folders first.
inline void WriteText(const boost::filesystem::path& path, const std::string& text)
{
    boost::filesystem::create_directories(path.parent_path());
    std::ofstream(path.string(), std::ios::binary) << text;
}

// The file's bytes; empty when it cannot be read.
inline std::string ReadText(const boost::filesystem::path& path)
{
    std::ifstream file(path.string(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The names of the folder's entries (links not followed).
inline std::set<std::string> Names(const boost::filesystem::path& folder)
{
    std::set<std::string> names;
    for (boost::filesystem::directory_iterator entry(folder), end; entry != end; ++entry)
        names.insert(entry->path().filename().string());
    return names;
}

} // namespace test_support
