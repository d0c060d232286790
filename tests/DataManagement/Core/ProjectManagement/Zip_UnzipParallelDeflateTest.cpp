/*
 * These tests check two ways of packing entries ahead of writing an archive. Zip_Unzip::Deflate
 * packs named contents into an archive held in a string. A Write part then names that string,
 * shared through sourceBytes, and an entry in it through sourceEntry. Write copies that entry
 * still deflated and fails, leaving any existing file alone, when the entry is absent.
 * ParallelDeflate::Run deflates the wanted PackEntries, taken from memory or from files, into
 * archives in memory. Afterwards Find gives the archive and index of each wanted entry.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <boost/filesystem.hpp>
#include <zip.h>

#include "Zip_Unzip.h"
#include "Zip_UnzipParallelDeflate.h"
#include "Zip_UnzipTestSupport.h"

namespace test_Zip_UnzipParallelDeflate {

namespace {

namespace fs = boost::filesystem;
using namespace zip_test;
using Zip_UnzipParallelDeflateTest = ZipFolderTest;

// Entries compressed ahead into an archive in memory are copied as they are.
TEST_F(Zip_UnzipParallelDeflateTest, CopiesEntriesOfAnArchiveHeldInMemory)
{
    // Shared, because each part that copies from the packed archive holds the same string.
    auto packed = std::make_shared<std::string>();
    std::wstring error;
    ASSERT_TRUE(Zip_Unzip::Deflate({{"1", std::string(50000, 'a')}, {"2", "<Markup/>"}}, *packed, error));
    std::vector<Zip_Unzip::Part> parts(3);
    // A folder entry with no source of its own.
    parts[0].name = "topic/";
    parts[1].name = "topic/markup.bcf";
    parts[1].sourceBytes = packed;
    parts[1].sourceEntry = "2";
    parts[2].name = "topic/viewpoint.bcfv";
    parts[2].sourceBytes = packed;
    parts[2].sourceEntry = "1";
    ASSERT_TRUE(Zip_Unzip::Write(W(root / "written.bcf"), parts, error)) << std::string(error.begin(), error.end());
    ASSERT_TRUE(Zip_Unzip::Unzip(W(root / "written.bcf"), W(root / "out"), error));
    EXPECT_EQ(Tree(root / "out"),
              (std::map<std::string, std::string>{{"topic/markup.bcf", "<Markup/>"},
                                                  {"topic/viewpoint.bcfv", std::string(50000, 'a')}}));
    int code = 0;
    zip_t* archive = zip_open((root / "written.bcf").string().c_str(), ZIP_RDONLY, &code);
    ASSERT_NE(archive, nullptr);
    zip_stat_t stat;
    ASSERT_EQ(zip_stat(archive, "topic/viewpoint.bcfv", 0, &stat), 0);
    EXPECT_EQ(stat.comp_method, ZIP_CM_DEFLATE);
    // 50000 repeated bytes stay far under 1000 once deflated, so the entry reached the written
    // archive compressed.
    EXPECT_LT(stat.comp_size, 1000u);
    zip_close(archive);

    // An entry the archive does not hold writes nothing.
    WriteText(root / "kept.bcf", "the old archive");
    // The packed archive holds only entries "1" and "2".
    parts[2].sourceEntry = "3";
    EXPECT_FALSE(Zip_Unzip::Write(W(root / "kept.bcf"), parts, error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(ReadText(root / "kept.bcf"), "the old archive");
}

// Each wanted part lands, deflated, in one of the workers' archives in
// memory, whose entry holds its bytes; parts not wanted are not packed.
TEST_F(Zip_UnzipParallelDeflateTest, PacksEachWantedPartIntoAnArchiveInMemory)
{
    // More than one batch of content, from memory and from files.
    std::vector<std::string> texts;
    std::vector<zip_unzip::PackEntry> entries(40);
    // The index appended to each text keeps every text distinct, even where two texts share their
    // repeated letter.
    for (std::size_t i = 0; i < entries.size(); ++i)
        texts.push_back(std::string(200000, static_cast<char>('a' + i % 26)) + std::to_string(i));
    // Pointers into texts are taken only after the first loop has filled it. A push_back after
    // this point could reallocate and leave every data pointer dangling.
    for (std::size_t i = 0; i < entries.size(); ++i)
    {
        entries[i].name = "t/" + std::to_string(i);
        if (i % 2 == 0)
        {
            entries[i].data = &texts[i];
        }
        else
        {
            WriteText(root / std::to_string(i), texts[i]);
            entries[i].path = (root / std::to_string(i)).string();
        }
    }
    // Every entry but the last is wanted; the last must then not be found.
    std::vector<std::size_t> wanted;
    for (std::size_t i = 0; i + 1 < entries.size(); ++i)
        wanted.push_back(i);

    zip_unzip::ParallelDeflate deflate;
    std::string why;
    ASSERT_TRUE(deflate.Run(entries, wanted, why)) << why;
    for (std::size_t i : wanted)
    {
        zip_t* archive = nullptr;
        zip_uint64_t index = 0;
        ASSERT_TRUE(deflate.Find(i, archive, index)) << i;
        zip_stat_t stat;
        ASSERT_EQ(0, zip_stat_index(archive, index, 0, &stat));
        EXPECT_EQ(ZIP_CM_DEFLATE, stat.comp_method);
        // Sized from the entry's uncompressed size, so one zip_fread must return all of it.
        std::string content(stat.size, '\0');
        zip_file_t* file = zip_fopen_index(archive, index, 0);
        ASSERT_NE(nullptr, file);
        EXPECT_EQ(static_cast<zip_int64_t>(content.size()), zip_fread(file, &content[0], content.size()));
        zip_fclose(file);
        EXPECT_EQ(texts[i], content) << i;
    }
    zip_t* archive = nullptr;
    zip_uint64_t index = 0;
    EXPECT_FALSE(deflate.Find(entries.size() - 1, archive, index));

    // A file that cannot be read fails the run with its name.
    entries[1].path = (root / "missing").string();
    // A new ParallelDeflate runs the failing case, so nothing from the first run's archives
    // carries over.
    zip_unzip::ParallelDeflate failing;
    EXPECT_FALSE(failing.Run(entries, wanted, why));
    EXPECT_NE(std::string::npos, why.find("cannot read \"t/1\"")) << why;
}

} // namespace

} // namespace test_Zip_UnzipParallelDeflate
