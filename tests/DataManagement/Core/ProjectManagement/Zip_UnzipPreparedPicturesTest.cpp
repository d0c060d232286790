/*
 * PreparedPictures supplies the libzip sources for picture entries. WritePictures follows the
 * order the packing needs: open the archive and call Add for each entry. Then call zip_file_add,
 * mark the entry deflated, and call Start only after every source is added. zip_close comes last.
 * The PreparedPictures object outlives zip_close, which reads its sources. The tests check that
 * pictures arrive whole in stored deflate blocks with their checksums. They also check that a
 * picture file removed before close makes zip_close fail and leaves no archive.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <ctime>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <boost/filesystem.hpp>
#include <zip.h>

#include "support/TestArchives.h"
#include "Zip_UnzipPreparedPictures.h"
#include "Zip_UnzipTestSupport.h"

namespace test_Zip_UnzipPreparedPictures {

namespace {

namespace fs = boost::filesystem;
using namespace zip_test;
using Zip_UnzipPreparedPicturesTest = ZipFolderTest;

// Writes the pictures through PreparedPictures into an archive at path, as
// the packing does; false when the archive could not be closed.
bool WritePictures(const fs::path& path, const std::vector<zip_unzip::PackEntry>& entries)
{
    int code = 0;
    zip_t* archive = zip_open(path.string().c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (archive == nullptr)
        return false;
    zip_unzip::PreparedPictures pictures; // outlives the archive's sources
    for (const zip_unzip::PackEntry& entry : entries)
    {
        // Entries held in memory give their size directly; file entries are measured on disk.
        const std::uint64_t size = entry.data != nullptr ? entry.data->size() : fs::file_size(entry.path);
        zip_source_t* source = pictures.Add(archive, entry, size, std::time(nullptr));
        // A null source is turned into a failed index, so one check below covers both failures.
        const zip_int64_t index = source == nullptr ? -1 : zip_file_add(archive, entry.name.c_str(), source, 0);
        if (index < 0 || zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 0) != 0)
        {
            // Dropping the archive rather than closing it keeps a partial archive from being
            // written.
            zip_discard(archive);
            return false;
        }
    }
    pictures.Start();
    if (zip_close(archive) != 0)
    {
        // libzip leaves the archive open when zip_close fails, so it still has to be discarded.
        zip_discard(archive);
        return false;
    }
    return true;
}

// Pictures keep their bytes, wrapped in deflate's stored blocks (a few bytes
// per 64 KB) with their checksums; more pictures than the window holds, from
// memory and from files, all arrive whole.
TEST_F(Zip_UnzipPreparedPicturesTest, WrapsPicturesInStoredBlocksWithTheirChecksums)
{
    // A fixed seed gives the same incompressible 1 MiB pictures on every run.
    std::mt19937 random(11);
    std::vector<std::string> bytes;
    std::vector<zip_unzip::PackEntry> entries(24);
    for (std::size_t i = 0; i < entries.size(); ++i)
    {
        std::string picture(1u << 20, '\0');
        for (char& c : picture)
            c = static_cast<char>(random());
        bytes.push_back(std::move(picture));
    }
    for (std::size_t i = 0; i < entries.size(); ++i)
    {
        entries[i].name = "p" + std::to_string(i) + ".png";
        // Every third picture comes from memory and the rest from files, so both kinds go through
        // Add.
        if (i % 3 == 0)
        {
            entries[i].data = &bytes[i];
        }
        else
        {
            WriteText(root / entries[i].name, bytes[i]);
            entries[i].path = (root / entries[i].name).string();
        }
    }
    ASSERT_TRUE(WritePictures(root / "pictures.zip", entries));

    const std::map<std::string, std::string> read = test_support::ArchiveEntries(root / "pictures.zip");
    int code = 0;
    // ZIP_CHECKCONS asks libzip to check the archive's consistency as it opens.
    zip_t* archive = zip_open((root / "pictures.zip").string().c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    ASSERT_NE(nullptr, archive);
    for (std::size_t i = 0; i < entries.size(); ++i)
    {
        EXPECT_EQ(bytes[i], read.at(entries[i].name)) << entries[i].name;
        zip_stat_t stat;
        ASSERT_EQ(0, zip_stat(archive, entries[i].name.c_str(), 0, &stat));
        EXPECT_EQ(ZIP_CM_DEFLATE, stat.comp_method);
        // Stored blocks only add headers, so the compressed size is above the raw one.
        EXPECT_GT(stat.comp_size, stat.size);
        // Allows five bytes for each block of up to 65535 bytes, plus 16. For 1048576 bytes that
        // is 17 blocks, so the size may reach 1048576 + 85 + 16 = 1048677.
        EXPECT_LE(stat.comp_size, stat.size + 5 * (stat.size / 65535 + 1) + 16);
    }
    zip_close(archive);
}

// A picture file that is gone when its turn comes fails the archive.
TEST_F(Zip_UnzipPreparedPicturesTest, AMissingPictureFailsTheArchive)
{
    const std::string kept = "picture bytes";
    std::vector<zip_unzip::PackEntry> entries(2);
    entries[0].name = "kept.png";
    entries[0].data = &kept;
    WriteText(root / "gone.png", "soon gone");
    entries[1].name = "gone.png";
    entries[1].path = (root / "gone.png").string();
    int code = 0;
    zip_t* archive = zip_open((root / "pictures.zip").string().c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    ASSERT_NE(nullptr, archive);
    {
        zip_unzip::PreparedPictures pictures;
        for (const zip_unzip::PackEntry& entry : entries)
        {
            zip_source_t* source = pictures.Add(archive, entry, 9, std::time(nullptr));
            ASSERT_NE(nullptr, source);
            const zip_int64_t index = zip_file_add(archive, entry.name.c_str(), source, 0);
            ASSERT_GE(index, 0);
            ASSERT_EQ(0, zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 0));
        }
        // The file is removed after its source is added but before Start and zip_close, so the
        // failure appears only while the archive is written.
        fs::remove(root / "gone.png");
        pictures.Start();
        EXPECT_NE(0, zip_close(archive));
        zip_discard(archive);
    }
    // A failed close leaves no archive file at the path.
    EXPECT_FALSE(fs::exists(root / "pictures.zip"));
}

} // namespace

} // namespace test_Zip_UnzipPreparedPictures
