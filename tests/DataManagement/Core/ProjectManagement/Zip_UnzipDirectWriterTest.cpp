/*
 * Tests Zip_Unzip::Write on saves that mix parts copied from a kept load, files on disk, in-memory
 * data and pre-deflated blobs. LoadKept reads an archive keeping every entry, finishes the
 * unpacking and keeps the archive that CopiedPart parts point to. Stats then inspects each result
 * through libzip with consistency checks, and Unzip, Tree and ExpectEveryReaderTakes read it back.
 * The damage cases edit raw bytes of a clean archive and expect the load or the save to fail with
 * a named reason while an earlier target stays untouched. Along runs the same parts once straight
 * into the file and once through libzip.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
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

// Narrows each wide character to one char, which is enough to search error texts for plain ASCII
// words.
std::string Text(const std::wstring& text) { return std::string(text.begin(), text.end()); }

// A fixed seed gives the same bytes on every run, and random bytes do not compress, so entry sizes
// stay close to their content.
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
    // Held alongside the archive because the kept entries come from this unpacking, so the two are
    // kept together.
    std::unique_ptr<Zip_Unzip::Unpacking> unpacking;
    std::shared_ptr<Zip_Unzip::KeptArchive> archive;
};

// ASSERTs inside a void helper only end the helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE
// to stop the test as well.
void LoadKept(const fs::path& path, const fs::path& folder, KeptLoad& load)
{
    std::vector<Zip_Unzip::MemoryEntry> memory;
    std::wstring error;
    // The placement callback answers Keep for every name, so no entry is unpacked into the folder
    // or into memory.
    ASSERT_TRUE(Zip_Unzip::Read(
        W(path), W(folder), [](const std::string&) { return Zip_Unzip::Placement::Keep; }, memory, error,
        load.unpacking))
        << Text(error);
    ASSERT_TRUE(load.unpacking->Finish(error)) << Text(error);
    std::vector<Zip_Unzip::KeptEntry> kept;
    // Kept returns a base pointer. The cast yields null when it is not a KeptArchive, which the
    // next assertion catches.
    load.archive = std::dynamic_pointer_cast<Zip_Unzip::KeptArchive>(load.unpacking->Kept(kept));
    ASSERT_NE(nullptr, load.archive);
}

// Builds a part that copies an entry from the kept archive under a new name, with no data or file
// of its own.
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
    // ZIP_CHECKCONS makes libzip check the archive's consistency on open. On failure the failure
    // is recorded and an empty map is returned.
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
    // 3 MiB of random bytes, so the copy spans more than one worker piece.
    const std::string picture = RandomBytes(3u << 20, 1); // larger than a worker's piece
    const std::string text(200000, 't');
    MakeArchive(root / "loaded.bcf",
                {{"t/snapshot.png", picture, false, true}, {"t/markup.bcf", text}, {"t/empty.png", "", false, true}});
    KeptLoad load;
    ASSERT_NO_FATAL_FAILURE(LoadKept(root / "loaded.bcf", root / "out", load));
    WriteText(root / "disk" / "photo.jpg", picture.substr(0, 70000));

    // Six parts cover every kind: a directory, three copies from the kept load, a file on disk,
    // and in-memory data under a non-ASCII name.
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
    // Equal method, compressed size, checksum and time show that each copied entry was written as
    // it was, without being recompressed.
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
    // The directory part yields no file, so five files come back, each with its original content.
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
        // The picture is stored, so its raw bytes appear in the file, and its first 64 bytes
        // locate it.
        const std::size_t at = all.find(picture.substr(0, 64));
        ASSERT_NE(std::string::npos, at);
        file.seekp(static_cast<std::streamoff>(at + picture.size() - 10));
        // Inverts the byte 10 before the picture's end, so the size stays the same but the
        // checksum no longer matches.
        file.put(static_cast<char>(~picture[picture.size() - 10]));
    }
    // Putting back the former access and change times means that only checking the bytes can
    // reveal the damage.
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
    // One deflated blob is shared by all the small parts, so 70000 entries cost a single
    // compression.
    const std::shared_ptr<const Zip_Unzip::Deflated> small = Zip_Unzip::DeflateWhole("<Markup/>");
    ASSERT_NE(nullptr, small);
    const std::string picture = RandomBytes(100000, 2);
    // 70000 entries is more than the 65535 the classic end record can count, so the end needs
    // Zip64 records.
    std::vector<Zip_Unzip::Part> parts(70000);
    for (std::size_t i = 0; i < parts.size(); ++i)
    {
        parts[i].name = "t" + std::to_string(i) + ".bcf";
        parts[i].sourceDeflated = small;
    }
    // The last part drops the shared blob and takes raw data, so the copy below also covers a
    // large entry past the Zip64 boundary.
    parts.back().name = "last.png";
    parts.back().sourceDeflated = nullptr;
    parts.back().data = picture;
    std::wstring error;
    ASSERT_TRUE(Zip_Unzip::Write(W(root / "many.bcf"), parts, error)) << Text(error);
    const auto stats = Stats(root / "many.bcf");
    ASSERT_EQ(parts.size(), stats.size());
    // Entry t65536 lies past the 16-bit count, and it still carries the shared blob's checksum.
    EXPECT_EQ(small->crc, stats.at("t65536.bcf").crc);
    ExpectEveryReaderTakes(root / "many.bcf");

    KeptLoad load;
    // Loading the Zip64 archive again and copying its first and last entries shows that both are
    // found through the Zip64 records.
    ASSERT_NO_FATAL_FAILURE(LoadKept(root / "many.bcf", root / "out", load));
    const std::vector<Zip_Unzip::Part> copied = {CopiedPart("first.bcf", load, "t0.bcf"),
                                                 CopiedPart("picture.png", load, "last.png")};
    ASSERT_TRUE(Zip_Unzip::Write(W(root / "copied.bcf"), copied, error)) << Text(error);
    ASSERT_TRUE(Zip_Unzip::Unzip(W(root / "copied.bcf"), W(root / "unpacked"), error)) << Text(error);
    EXPECT_EQ(Tree(root / "unpacked"),
              (std::map<std::string, std::string>{{"first.bcf", "<Markup/>"}, {"picture.png", picture}}));
}

// The ways a save writes: straight into the file, or through libzip (which
// a part copied from an archive file asks for).
struct WritePath
{
    const char* name;
    bool throughLibzip;
};
// The direct path and the libzip path; each table-driven test below runs once per path.
const WritePath kWritePaths[] = {{"direct", false}, {"libzip", true}};

// The parts plus, for the libzip path, one copied from a small archive file.
std::vector<Zip_Unzip::Part> Along(std::vector<Zip_Unzip::Part> parts, const WritePath& path, const fs::path& root)
{
    // The direct path takes the parts as given. The libzip path adds a part copied from an archive
    // file, which makes the save go through libzip.
    if (!path.throughLibzip)
        return parts;
    // other.bcf is made only once per fixture folder, and later calls reuse it.
    if (!fs::exists(root / "other.bcf"))
        MakeArchive(root / "other.bcf", {{"note.txt", "other"}});
    Zip_Unzip::Part part;
    part.name = "other/note.txt";
    part.sourceArchive = W(root / "other.bcf");
    part.sourceEntry = "note.txt";
    parts.push_back(part);
    return parts;
}

// A kept entry is copied only once its local header matches it and its bytes
// (deflated ones inflated) match its checksum; a load refuses an archive
// whose end records lead to directories that disagree. An entry that fails
// fails the save with its name, and the target stays.
TEST_F(Zip_UnzipDirectWriterTest, KeptEntriesAreCheckedWhereTheyLieAndAFailureNamesTheEntry)
{
    const std::string one = RandomBytes(300000, 3);
    const std::string two = RandomBytes(200000, 4);
    MakeArchive(root / "clean.bcf", {{"t/one.png", one}, {"t/two.png", two}, {"t/markup.bcf", std::string(5000, 'm')}});
    const std::string clean = ReadText(root / "clean.bcf");
    std::size_t directoryAt = 0;
    std::size_t endAt = 0;
    const std::vector<CentralHeader> headers = CentralHeaders(clean, directoryAt, endAt);
    ASSERT_EQ(3u, headers.size());
    const std::size_t oneLocal = headers[0].localOffset;
    // A ZIP local header is 30 fixed bytes, followed by the name (length at +26) and the extra
    // field (length at +28). The sum is where the first entry's data starts.
    const std::size_t oneData = oneLocal + 30 + Field16(clean, oneLocal + 26) + Field16(clean, oneLocal + 28);
    struct Case
    {
        const char* name;
        std::function<void(std::string&)> edit;
        // A null refusal means the load must succeed, and a null failure means the save must
        // succeed.
        const char* refusal; // of the load; null when it loads
        const char* failure; // of the save; null when it saves
    };
    const std::vector<Case> cases = {
        {"untouched", [](std::string&) {}, nullptr, nullptr},
        {"a second directory swaps the pictures' places", [](std::string& bytes) { AppendSwappedDirectory(bytes); },
         "directories that disagree", nullptr},
        {"the directory swaps the pictures' places",
         [&](std::string& bytes) { SwapLocalOffsets(bytes, headers[0].at, headers[1].at); }, nullptr,
         "names another entry"},
        {"a picture's deflated bytes are damaged", [&](std::string& bytes) { bytes[oneData + one.size() / 2] ^= 0x55; },
         nullptr, "damaged"},
        {"a local header gives other sizes",
         [&](std::string& bytes) { SetField32(bytes, oneLocal + 18, Field32(bytes, oneLocal + 18) + 1); }, nullptr,
         "gives other sizes"},
        {"a local header gives another method", [&](std::string& bytes) { bytes[oneLocal + 8] = 0; }, nullptr,
         "gives another method"},
    };
    // Every damage case runs on both write paths, so each check applies whether or not the save
    // goes through libzip.
    for (const Case& hostile : cases)
        for (const WritePath& path : kWritePaths)
        {
            SCOPED_TRACE(std::string(hostile.name) + ", " + path.name);
            std::string bytes = clean;
            hostile.edit(bytes);
            const fs::path loaded = root / "loaded.bcf";
            WriteText(loaded, bytes);
            // A fresh output folder keeps one case's unpacking from affecting the next.
            fs::remove_all(root / "out");
            fs::create_directories(root / "out");
            std::vector<Zip_Unzip::MemoryEntry> memory;
            std::unique_ptr<Zip_Unzip::Unpacking> unpacking;
            std::wstring error;
            const bool read = Zip_Unzip::Read(
                W(loaded), W(root / "out"), [](const std::string&) { return Zip_Unzip::Placement::Keep; }, memory,
                error, unpacking);
            // Cases refused at load end here, once the error text names the reason. They never
            // reach the save.
            if (hostile.refusal != nullptr)
            {
                EXPECT_FALSE(read);
                EXPECT_NE(std::string::npos, Text(error).find(hostile.refusal)) << Text(error);
                continue;
            }
            ASSERT_TRUE(read) << Text(error);
            ASSERT_TRUE(unpacking->Finish(error)) << Text(error);
            std::vector<Zip_Unzip::KeptEntry> kept;
            // The unpacking moves into the KeptLoad first, so it stays alive while the kept
            // archive is used.
            KeptLoad load{std::move(unpacking), nullptr};
            load.archive = std::dynamic_pointer_cast<Zip_Unzip::KeptArchive>(load.unpacking->Kept(kept));
            ASSERT_NE(nullptr, load.archive);
            const std::vector<Zip_Unzip::Part> parts =
                Along({CopiedPart("a/one.png", load, "t/one.png"), CopiedPart("a/two.png", load, "t/two.png"),
                       CopiedPart("a/markup.bcf", load, "t/markup.bcf")},
                      path, root);
            const fs::path target = root / "saved.bcf";
            // The target already holds known text, so a failed save can be shown to leave it as it
            // was.
            WriteText(target, "the earlier archive");
            const bool written = Zip_Unzip::Write(W(target), parts, error);
            if (hostile.failure == nullptr)
            {
                ASSERT_TRUE(written) << Text(error);
                ExpectEveryReaderTakes(target);
                ASSERT_TRUE(Zip_Unzip::Unzip(W(target), W(root / "unpacked"), error)) << Text(error);
                EXPECT_EQ(one, ReadText(root / "unpacked" / "a" / "one.png"));
                fs::remove_all(root / "unpacked");
                continue;
            }
            EXPECT_FALSE(written);
            EXPECT_NE(std::string::npos, Text(error).find(hostile.failure)) << Text(error);
            EXPECT_NE(std::string::npos, Text(error).find("\"t/")) << Text(error); // the entry, by name
            EXPECT_EQ("the earlier archive", ReadText(target));
        }
}

// An entry a loaded archive holds compressed neither stored nor deflated
// (bzip2) is written deflated, so readers that take only those read it.
TEST_F(Zip_UnzipDirectWriterTest, AnEntryCompressedAnotherWayIsWrittenDeflated)
{
    // bzip2 support depends on how libzip was built, so the test is skipped where it cannot
    // compress that way.
    if (!zip_compression_method_supported(ZIP_CM_BZIP2, 1))
        GTEST_SKIP() << "libzip here writes no bzip2";
    const std::string picture = RandomBytes(150000, 5);
    const std::string text(40000, 'b');
    {
        int code = 0;
        // The archive is built with libzip directly, because only libzip can set bzip2 on each
        // entry.
        zip_t* archive = zip_open((root / "bzip2.bcf").string().c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
        ASSERT_NE(nullptr, archive);
        for (const auto& entry :
             std::vector<std::pair<std::string, const std::string*>>{{"t/shot.png", &picture}, {"t/markup.bcf", &text}})
        {
            const zip_int64_t index =
                zip_file_add(archive, entry.first.c_str(),
                             zip_source_buffer(archive, entry.second->data(), entry.second->size(), 0), 0);
            ASSERT_GE(index, 0);
            ASSERT_EQ(0, zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_BZIP2, 0));
        }
        ASSERT_EQ(0, zip_close(archive));
    }
    // This confirms that the source really holds bzip2, so the deflate seen after saving comes
    // from the rewrite.
    ASSERT_EQ(ZIP_CM_BZIP2, Stats(root / "bzip2.bcf").at("t/shot.png").comp_method);
    KeptLoad load;
    ASSERT_NO_FATAL_FAILURE(LoadKept(root / "bzip2.bcf", root / "out", load));
    for (const WritePath& path : kWritePaths)
    {
        SCOPED_TRACE(path.name);
        const std::vector<Zip_Unzip::Part> parts =
            Along({CopiedPart("a/shot.png", load, "t/shot.png"), CopiedPart("a/markup.bcf", load, "t/markup.bcf")},
                  path, root);
        std::wstring error;
        ASSERT_TRUE(Zip_Unzip::Write(W(root / "saved.bcf"), parts, error)) << Text(error);
        const auto saved = Stats(root / "saved.bcf");
        for (const char* name : {"a/shot.png", "a/markup.bcf"})
            EXPECT_EQ(ZIP_CM_DEFLATE, saved.at(name).comp_method) << name;
        ASSERT_TRUE(Zip_Unzip::Unzip(W(root / "saved.bcf"), W(root / "unpacked"), error)) << Text(error);
        EXPECT_EQ(picture, ReadText(root / "unpacked" / "a" / "shot.png"));
        EXPECT_EQ(text, ReadText(root / "unpacked" / "a" / "markup.bcf"));
        fs::remove_all(root / "unpacked");
        ExpectEveryReaderTakes(root / "saved.bcf");
    }
}

// Names beyond ASCII carry the UTF-8 flag: Python's zipfile, which decodes
// names by it (else as code page 437), reads them back as written.
TEST_F(Zip_UnzipDirectWriterTest, NonAsciiNamesReadBackInPython)
{
    // Non-ASCII names in three scripts, each in a separate folder.
    const std::vector<std::string> names = {"a/ü.bcf", "b/Ansicht – Süd.png", "c/図面.bcfv"};
    for (const WritePath& path : kWritePaths)
    {
        SCOPED_TRACE(path.name);
        std::vector<Zip_Unzip::Part> parts;
        for (const std::string& name : names)
        {
            parts.emplace_back();
            parts.back().name = name;
            parts.back().data = "content of " + name;
        }
        std::wstring error;
        ASSERT_TRUE(Zip_Unzip::Write(W(root / "names.bcf"), Along(parts, path, root), error)) << Text(error);
        // The script exits with 0 only when every expected name is among those zipfile reads. The
        // names are passed as hex, so the command line's encoding cannot change them.
        std::vector<std::string> command = {"python3", "-c",
                                            "import sys, zipfile; names = zipfile.ZipFile(sys.argv[1]).namelist(); "
                                            "sys.exit(any(bytes.fromhex(n).decode('utf-8') not in names "
                                            "for n in sys.argv[2:]))",
                                            (root / "names.bcf").string()};
        for (const std::string& name : names)
        {
            // Each byte becomes two hex digits, high nibble first: 'a' (0x61) gives "61", and each
            // byte of ü's UTF-8 form does the same.
            static const char digits[] = "0123456789abcdef";
            std::string hex;
            for (unsigned char c : name)
                hex += std::string{digits[c >> 4], digits[c & 15]};
            command.push_back(hex);
        }
        bool installed = false;
        // installed reports whether python3 could be run at all, which is checked before the
        // result is trusted.
        const bool found = ReaderAccepts(command, installed);
        if (!installed)
            GTEST_SKIP() << "no python3 here";
        EXPECT_TRUE(found);
    }
}

} // namespace

} // namespace test_Zip_UnzipDirectWriter
