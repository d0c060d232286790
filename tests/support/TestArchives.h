#pragma once

// Zip archives made and read in memory with libzip, independent of the system's own packing.
#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <boost/filesystem.hpp>
#include <zip.h>

#include "support/TestFiles.h"

namespace test_support {

// Writes an archive holding these entries (name, content) under their names as given.
inline void MakeArchive(const boost::filesystem::path& path,
                        const std::vector<std::pair<std::string, std::string>>& entries)
{
    int code = 0;
    zip_t* archive = zip_open(path.string().c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    ASSERT_NE(archive, nullptr);
    for (const auto& entry : entries)
    {
        zip_source_t* source = zip_source_buffer(archive, entry.second.data(), entry.second.size(), 0);
        ASSERT_GE(zip_file_add(archive, entry.first.c_str(), source, ZIP_FL_ENC_RAW), 0) << entry.first;
    }
    ASSERT_EQ(zip_close(archive), 0);
}

// Every entry of an archive by name; empty when it cannot be opened.
inline std::map<std::string, std::string> ArchiveEntries(const boost::filesystem::path& path)
{
    std::map<std::string, std::string> entries;
    int code = 0;
    zip_t* archive = zip_open(path.string().c_str(), ZIP_RDONLY, &code);
    if (archive == nullptr)
        return entries;
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i)
    {
        zip_stat_t stat;
        if (zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &stat) != 0)
            continue;
        std::string content(stat.size, '\0');
        zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
        if (file != nullptr)
        {
            const zip_int64_t read = zip_fread(file, content.data(), content.size());
            content.resize(read < 0 ? 0 : static_cast<std::size_t>(read));
            zip_fclose(file);
        }
        entries[stat.name] = content;
    }
    zip_close(archive);
    return entries;
}

// Unpacks a trusted reference archive into a folder; false when it cannot be opened.
inline bool UnpackArchive(const boost::filesystem::path& archive, const boost::filesystem::path& folder)
{
    int code = 0;
    zip_t* zip = zip_open(archive.string().c_str(), ZIP_RDONLY, &code);
    if (zip == nullptr)
        return false;
    zip_close(zip);
    for (const auto& entry : ArchiveEntries(archive))
    {
        if (!entry.first.empty() && entry.first.back() == '/')
            boost::filesystem::create_directories(folder / entry.first);
        else
            WriteText(folder / entry.first, entry.second);
    }
    return true;
}

// The test name of a reference case by its folder below the test cases:
// "2.1/Markup/PDFFile" is named v2_1_Markup_PDFFile.
inline std::string ReferenceCaseName(const std::string& folder)
{
    std::string name = "v" + folder;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}

} // namespace test_support
