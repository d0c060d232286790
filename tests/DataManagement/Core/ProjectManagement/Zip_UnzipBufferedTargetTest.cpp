#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include <boost/filesystem.hpp>
#include <zip.h>

#include "support/TestArchives.h"
#include "Zip_UnzipBufferedTarget.h"
#include "Zip_UnzipTestSupport.h"

namespace test_Zip_UnzipBufferedTarget {

namespace {

namespace fs = boost::filesystem;
using namespace zip_test;
using Zip_UnzipBufferedTargetTest = ZipFolderTest;

// Writes the entries (name, content; stored, so the bytes are many) as an
// archive through a BufferedTarget over the descriptor; false when libzip
// could not close it.
bool WriteThroughTarget(int descriptor, const std::map<std::string, std::string>& entries)
{
    zip_unzip::BufferedTarget target(descriptor);
    zip_error_t error;
    zip_error_init(&error);
    zip_t* archive = zip_unzip::OpenOnSource(target.Source(&error), ZIP_TRUNCATE, &error);
    zip_error_fini(&error);
    if (archive == nullptr)
        return false;
    for (const auto& entry : entries)
    {
        zip_source_t* source = zip_source_buffer(archive, entry.second.data(), entry.second.size(), 0);
        const zip_int64_t index = source == nullptr ? -1 : zip_file_add(archive, entry.first.c_str(), source, 0);
        if (index < 0 || zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0) != 0)
        {
            zip_discard(archive);
            return false;
        }
    }
    if (zip_close(archive) != 0)
    {
        zip_discard(archive);
        return false;
    }
    return true;
}

// Many buffers' worth of entries, whose headers libzip writes again after
// their bytes, reach the file in place.
TEST_F(Zip_UnzipBufferedTargetTest, WritesTheArchiveThroughItsBuffers)
{
    std::mt19937 random(5);
    std::map<std::string, std::string> entries;
    for (int i = 0; i < 12; ++i)
    {
        std::string bytes(700000 + i * 1000, '\0');
        for (char& c : bytes)
            c = static_cast<char>(random());
        entries["e" + std::to_string(i)] = std::move(bytes);
    }
    entries["small"] = "x";
    const fs::path path = root / "target.zip";
    const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(descriptor, 0);
    const bool written = WriteThroughTarget(descriptor, entries);
    EXPECT_EQ(0, ::close(descriptor));
    ASSERT_TRUE(written);
    EXPECT_EQ(entries, test_support::ArchiveEntries(path));
}

// A file that cannot be written fails the archive rather than losing bytes.
TEST_F(Zip_UnzipBufferedTargetTest, AFailedWriteFailsTheArchive)
{
    WriteText(root / "read-only.zip", "");
    const int descriptor = ::open((root / "read-only.zip").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(descriptor, 0);
    EXPECT_FALSE(WriteThroughTarget(descriptor, {{"a", std::string(3u << 20, 'a')}}));
    ::close(descriptor);
}

} // namespace

} // namespace test_Zip_UnzipBufferedTarget
