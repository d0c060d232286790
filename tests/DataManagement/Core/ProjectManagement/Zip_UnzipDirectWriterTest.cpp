#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>

#include <boost/filesystem.hpp>
#include <zip.h>

#include "Zip_UnzipInternal.h"
#include "Zip_UnzipTestSupport.h"

namespace test_Zip_UnzipDirectWriter {

namespace {

namespace fs = boost::filesystem;
using namespace zip_test;
using Zip_UnzipDirectWriterTest = ZipFolderTest;

std::string Text(const std::wstring& text) { return std::string(text.begin(), text.end()); }

std::string RandomBytes(std::size_t size, unsigned seed)
{
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = static_cast<char>(random());
    return bytes;
}

// The archive read as a load reads it, every file left in it (Keep).
struct KeptLoad
{
    std::unique_ptr<Zip_Unzip::Unpacking> unpacking;
    std::shared_ptr<Zip_Unzip::KeptArchive> archive;
};

void LoadKept(const fs::path& path, const fs::path& folder, KeptLoad& load)
{
    std::vector<Zip_Unzip::MemoryEntry> memory;
    std::wstring error;
    ASSERT_TRUE(Zip_Unzip::Read(
        W(path), W(folder), [](const std::string&) { return Zip_Unzip::Placement::Keep; }, memory, error,
        load.unpacking))
        << Text(error);
    ASSERT_TRUE(load.unpacking->Finish(error)) << Text(error);
    std::vector<Zip_Unzip::KeptEntry> kept;
    load.archive = std::dynamic_pointer_cast<Zip_Unzip::KeptArchive>(load.unpacking->Kept(kept));
    ASSERT_NE(nullptr, load.archive);
}

Zip_Unzip::Part CopiedPart(const std::string& name, const KeptLoad& load, const std::string& entry)
{
    Zip_Unzip::Part part;
    part.name = name;
    part.sourceKept = load.archive;
    part.sourceEntry = entry;
    return part;
}

// Each entry's method, sizes and checksum by name, as libzip reads them (checking the archive's consistency).
std::map<std::string, zip_stat_t> Stats(const fs::path& path)
{
    std::map<std::string, zip_stat_t> stats;
    int code = 0;
    zip_t* archive = zip_open(path.string().c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    EXPECT_NE(nullptr, archive) << code;
    for (zip_int64_t i = 0; archive != nullptr && i < zip_get_num_entries(archive, 0); ++i)
    {
        zip_stat_t stat;
        zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &stat);
        stats[stat.name] = stat;
    }
    if (archive != nullptr)
        zip_close(archive);
    return stats;
}

// Entries of a loaded archive are copied as they lie there, stored or
// deflated, beside parts of every other kind; a stored one whose bytes no
// longer match its checksum fails the archive, and the target stays.
TEST_F(Zip_UnzipDirectWriterTest, CopiesKeptEntriesAsStoredAndRefusesDamagedOnes)
{
    const std::string picture = RandomBytes(3u << 20, 1); // larger than a worker's piece
    const std::string text(200000, 't');
    MakeArchive(root / "loaded.bcf",
                {{"t/snapshot.png", picture, false, true}, {"t/markup.bcf", text}, {"t/empty.png", "", false, true}});
    KeptLoad load;
    ASSERT_NO_FATAL_FAILURE(LoadKept(root / "loaded.bcf", root / "out", load));
    WriteText(root / "disk" / "photo.jpg", picture.substr(0, 70000));

    std::vector<Zip_Unzip::Part> parts(6);
    parts[0].name = "a/";
    parts[1] = CopiedPart("a/snapshot.png", load, "t/snapshot.png");
    parts[2] = CopiedPart("a/markup.bcf", load, "t/markup.bcf");
    parts[3] = CopiedPart("a/empty.png", load, "t/empty.png");
    parts[4].name = "a/photo.jpg";
    parts[4].file = W(root / "disk" / "photo.jpg");
    parts[5].name = "a/ü.bcf";
    parts[5].data = "wide name";
    std::wstring error;
    ASSERT_TRUE(Zip_Unzip::Write(W(root / "saved.bcf"), parts, error)) << Text(error);

    const auto loaded = Stats(root / "loaded.bcf");
    const auto saved = Stats(root / "saved.bcf");
    ASSERT_EQ(parts.size(), saved.size());
    const std::vector<std::pair<std::string, std::string>> copies = {
        {"a/snapshot.png", "t/snapshot.png"}, {"a/markup.bcf", "t/markup.bcf"}, {"a/empty.png", "t/empty.png"}};
    for (const auto& copy : copies)
    {
        SCOPED_TRACE(copy.first);
        const zip_stat_t& one = saved.at(copy.first);
        const zip_stat_t& other = loaded.at(copy.second);
        EXPECT_EQ(other.comp_method, one.comp_method);
        EXPECT_EQ(other.comp_size, one.comp_size);
        EXPECT_EQ(other.crc, one.crc);
        EXPECT_EQ(other.mtime, one.mtime);
    }
    EXPECT_EQ(ZIP_CM_DEFLATE, saved.at("a/photo.jpg").comp_method); // in stored blocks
    ASSERT_TRUE(Zip_Unzip::Unzip(W(root / "saved.bcf"), W(root / "unpacked"), error)) << Text(error);
    EXPECT_EQ(Tree(root / "unpacked"), (std::map<std::string, std::string>{{"a/snapshot.png", picture},
                                                                           {"a/markup.bcf", text},
                                                                           {"a/empty.png", ""},
                                                                           {"a/photo.jpg", picture.substr(0, 70000)},
                                                                           {"a/ü.bcf", "wide name"}}));
    ExpectEveryReaderTakes(root / "saved.bcf");

    // One byte of the stored picture changed in place, size and time kept as they were.
    const std::string written = ReadText(root / "saved.bcf");
    struct stat before;
    ASSERT_EQ(0, ::stat((root / "loaded.bcf").string().c_str(), &before));
    {
        std::fstream file((root / "loaded.bcf").string(), std::ios::in | std::ios::out | std::ios::binary);
        const std::string all((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        const std::size_t at = all.find(picture.substr(0, 64));
        ASSERT_NE(std::string::npos, at);
        file.seekp(static_cast<std::streamoff>(at + picture.size() - 10));
        file.put(static_cast<char>(~picture[picture.size() - 10]));
    }
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(0, ::utimensat(AT_FDCWD, (root / "loaded.bcf").string().c_str(), times, 0));
    EXPECT_FALSE(Zip_Unzip::Write(W(root / "saved.bcf"), parts, error));
    EXPECT_NE(std::string::npos, Text(error).find("damaged")) << Text(error);
    EXPECT_EQ(written, ReadText(root / "saved.bcf"));
}

// Beyond 65535 entries the archive ends with Zip64 records, which every
// reader takes; its entries, kept by a load, are found again for copying.
TEST_F(Zip_UnzipDirectWriterTest, ManyEntriesEndWithZip64RecordsAndCopyOnward)
{
    const std::shared_ptr<const Zip_Unzip::Deflated> small = Zip_Unzip::DeflateWhole("<Markup/>");
    ASSERT_NE(nullptr, small);
    const std::string picture = RandomBytes(100000, 2);
    std::vector<Zip_Unzip::Part> parts(70000);
    for (std::size_t i = 0; i < parts.size(); ++i)
    {
        parts[i].name = "t" + std::to_string(i) + ".bcf";
        parts[i].sourceDeflated = small;
    }
    parts.back().name = "last.png";
    parts.back().sourceDeflated = nullptr;
    parts.back().data = picture;
    std::wstring error;
    ASSERT_TRUE(Zip_Unzip::Write(W(root / "many.bcf"), parts, error)) << Text(error);
    const auto stats = Stats(root / "many.bcf");
    ASSERT_EQ(parts.size(), stats.size());
    EXPECT_EQ(small->crc, stats.at("t65536.bcf").crc);
    ExpectEveryReaderTakes(root / "many.bcf");

    KeptLoad load;
    ASSERT_NO_FATAL_FAILURE(LoadKept(root / "many.bcf", root / "out", load));
    const std::vector<Zip_Unzip::Part> copied = {CopiedPart("first.bcf", load, "t0.bcf"),
                                                 CopiedPart("picture.png", load, "last.png")};
    ASSERT_TRUE(Zip_Unzip::Write(W(root / "copied.bcf"), copied, error)) << Text(error);
    ASSERT_TRUE(Zip_Unzip::Unzip(W(root / "copied.bcf"), W(root / "unpacked"), error)) << Text(error);
    EXPECT_EQ(Tree(root / "unpacked"),
              (std::map<std::string, std::string>{{"first.bcf", "<Markup/>"}, {"picture.png", picture}}));
}

} // namespace

} // namespace test_Zip_UnzipDirectWriter
