/*
 * Tests the writing side of Zip_Unzip: Zip packs a folder, and Write packs parts given as memory,
 * disk files, entries of another archive or buffers deflated ahead. Each test inspects the result
 * with libzip, and most also unpack it with Zip_Unzip::Unzip and compare trees through Tree. All
 * tests run in ZipFolderTest's temporary root, which starts with an empty "out" folder. Progress
 * callbacks either abort a save or change the file system in the middle of one. Failed saves must
 * keep the old target and leave no temporary file; the FIFO cases must also return without
 * blocking.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <boost/filesystem.hpp>
#include <zip.h>

#include "KV_SaveTarget.h"
#include "Zip_Unzip.h"
#include "Zip_UnzipTestSupport.h"
#include "support/ScopedHook.h"
#include "support/TestFifo.h"

namespace test_Zip_UnzipWriting {

namespace {

namespace fs = boost::filesystem;
using namespace zip_test;
using Zip_UnzipWritingTest = ZipFolderTest;

TEST_F(Zip_UnzipWritingTest, PacksAndUnpacksAFolderTree)
{
    const fs::path source = root / "source";
    // The fixed seed makes the picture the same on every run, and random bytes give deflate
    // nothing to shrink.
    std::mt19937 random(7);
    std::string picture(300000, '\0');
    for (char& c : picture)
        c = static_cast<char>(random());
    WriteText(source / "bcf.version", "<Version VersionId=\"2.1\"/>");
    WriteText(source / ".hidden", "left out at the top");
    WriteText(source / "topic" / ".kept", "kept below the top");
    WriteText(source / "topic" / "markup.bcf", std::string(5000, 'x'));
    WriteText(source / "topic" / "snapshot.PNG", picture);
    WriteText(source / "topic" / "photo.jpeg", picture.substr(0, 1000));
    // A name beyond ASCII; Tree compares it by its narrow bytes on both sides.
    WriteText(source / "topic" / "ü name.bcfv", "wide name");
    // A folder with no files must still become an "empty/" entry and be recreated on unpacking,
    // checked at 375 and 388.
    fs::create_directories(source / "empty");
    // Enough data for several unpacking threads.
    for (int i = 0; i < 24; ++i)
        WriteText(source / ("big" + std::to_string(i)) / "data.bin", std::string(1 << 20, static_cast<char>('a' + i)));

    const fs::path archivePath = root / "project.bcf";
    std::wstring error;
    // The wide error is narrowed char by char only to print it when the assertion fails.
    ASSERT_TRUE(Zip_Unzip::Zip(W(archivePath), W(source), error)) << std::string(error.begin(), error.end());

    int code = 0;
    zip_t* archive = zip_open(archivePath.string().c_str(), ZIP_RDONLY, &code);
    ASSERT_NE(archive, nullptr);
    // Maps each entry name to its compression method; the checks below look names up with count
    // and at.
    std::map<std::string, zip_uint16_t> methods;
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i)
    {
        zip_stat_t stat;
        ASSERT_EQ(zip_stat_index(archive, i, 0, &stat), 0);
        methods[stat.name] = stat.comp_method;
    }
    zip_close(archive);
    EXPECT_EQ(methods.count(".hidden"), 0u);
    EXPECT_EQ(methods.count("topic/.kept"), 1u);
    EXPECT_EQ(methods.count("empty/"), 1u);
    // Pictures keep their bytes, in deflate's stored blocks; unpacking below checks their checksums.
    EXPECT_EQ(methods.at("topic/snapshot.PNG"), ZIP_CM_DEFLATE);
    EXPECT_EQ(methods.at("topic/photo.jpeg"), ZIP_CM_DEFLATE);
    EXPECT_EQ(methods.at("topic/markup.bcf"), ZIP_CM_DEFLATE);
    for (const auto& entry : methods)
        EXPECT_EQ(entry.first.find('\\'), std::string::npos) << entry.first;

    const fs::path target = root / "out";
    ASSERT_TRUE(Zip_Unzip::Unzip(W(archivePath), W(target), error)) << std::string(error.begin(), error.end());
    // Tree lists regular files only, so the empty folder is checked on its own below.
    std::map<std::string, std::string> expected = Tree(source);
    expected.erase(".hidden");
    EXPECT_EQ(Tree(target), expected);
    EXPECT_TRUE(fs::is_directory(target / "empty"));
}

// Forty 100000-byte files give the save enough work to report progress several times before it is
// stopped halfway.
TEST_F(Zip_UnzipWritingTest, FailedPackingLeavesTheOldArchive)
{
    const fs::path source = root / "source";
    for (int i = 0; i < 40; ++i)
        WriteText(source / ("t" + std::to_string(i)) / "markup.bcf",
                  std::string(100000, static_cast<char>('a' + i % 26)));
    const fs::path archivePath = root / "project.bcf";
    WriteText(archivePath, "the user's old archive");

    std::wstring error;
    int calls = 0;
    // The callback returns false on the first report at or past half. Zip must then fail with an
    // error and keep the old bytes.
    EXPECT_FALSE(Zip_Unzip::Zip(W(archivePath), W(source), error, [&calls](double fraction) {
        ++calls;
        return fraction < 0.5;
    }));
    EXPECT_GT(calls, 0);
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(ReadText(archivePath), "the user's old archive");
    // A missing source folder must also fail without touching the archive.
    EXPECT_FALSE(Zip_Unzip::Zip(W(archivePath), W(root / "no such folder"), error));
    // The three expected entries below are "source", "project.bcf" and "out". Any temporary left
    // by either failure would raise the count.
    EXPECT_EQ(ReadText(archivePath), "the user's old archive");
    // No temporary file stays behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(root), fs::directory_iterator()), 3);

    // A complete packing replaces it, keeping its permissions.
    ASSERT_EQ(chmod(archivePath.string().c_str(), 0640), 0);
    // The chmod to 0640 (owner read and write, group read) must survive the replacement, as the
    // next line checks.
    ASSERT_TRUE(Zip_Unzip::Zip(W(archivePath), W(source), error));
    EXPECT_EQ(fs::status(archivePath).permissions(), fs::owner_read | fs::owner_write | fs::group_read);
    ASSERT_TRUE(Zip_Unzip::Unzip(W(archivePath), W(root / "out"), error));
    // This source has no top-level dot files, so the whole tree comes back.
    EXPECT_EQ(Tree(root / "out"), Tree(source));
}

// The output folder moved while the archive is written, or swapped for a link
// to another folder that holds a file of the temporary file's name: the
// archive goes where the folder now is, and nothing of the other folder is
// touched.
TEST_F(Zip_UnzipWritingTest, AFolderMovedDuringTheSaveGetsTheArchiveWhereItIs)
{
    const fs::path source = root / "source";
    WriteText(source / "bcf.version", "<Version VersionId=\"2.1\"/>");
    WriteText(source / "topic" / "markup.bcf", std::string(200000, 'm'));
    // Four runs: named and unnamed temporaries, each with the folder either moved or swapped for a
    // link.
    for (const bool unnamed : {true, false})
        for (const bool swapped : {false, true})
        {
            SCOPED_TRACE(std::string(unnamed ? "unnamed temporary, " : "named temporary, ")
                         + (swapped ? "swapped for a link" : "moved"));
            // Selects unnamed or named temporaries through KV_SaveTarget's hook for this run.
            const test_support::ScopedHook<bool> kind(&Korvalith_internal::KV_SaveTarget::SetUnnamedTemporaries,
                                                      unnamed);
            // Clears what the previous run left, including the link that replaced "out".
            fs::remove_all(root / "out");
            fs::remove_all(root / "moved");
            fs::remove_all(root / "other");
            WriteText(root / "out" / "out.bcf", "old");
            // The file a save that followed the link by path would overwrite.
            WriteText(root / "other" / "out.bcf", "the other folder's");
            std::string temporary;
            bool moved = false;
            std::wstring error;
            // Only the first progress report changes anything; later reports let the save go on.
            const bool saved = Zip_Unzip::Zip(W(root / "out" / "out.bcf"), W(source), error, [&](double) {
                if (moved)
                    return true;
                moved = true;
                // A named temporary shows up in "out" with the prefix ".out.bcf."; rfind at
                // position 0 is a prefix test.
                for (fs::directory_iterator it(root / "out"), end; it != end; ++it)
                    if (it->path().filename().string().rfind(".out.bcf.", 0) == 0)
                        temporary = it->path().filename().string();
                // Unnamed, it has no name to plant a file under: one like it stands in.
                if (unnamed)
                {
                    // An unnamed temporary must not show up in the listing at all.
                    EXPECT_EQ("", temporary);
                    temporary = ".out.bcf.planted";
                }
                fs::rename(root / "out", root / "moved");
                if (swapped)
                {
                    // The link is relative to root, so "out" now resolves to "other". A file with
                    // the temporary's name waits there for a save that reopens by path.
                    fs::create_symlink("other", root / "out");
                    WriteText(root / "other" / temporary, "planted");
                }
                return true;
            });
            // Proves the callback ran and has a name to check below.
            ASSERT_FALSE(temporary.empty());
            EXPECT_TRUE(saved) << std::string(error.begin(), error.end());
            int code = 0;
            zip_t* archive = zip_open((root / "moved" / "out.bcf").string().c_str(), ZIP_RDONLY, &code);
            EXPECT_NE(archive, nullptr);
            if (archive != nullptr)
            {
                // Three entries: bcf.version, the topic folder and its markup.bcf.
                EXPECT_EQ(zip_get_num_entries(archive, 0), 3);
                zip_close(archive);
            }
            // The moved folder holds only the new archive, with no temporary left in it.
            EXPECT_EQ(std::set<std::string>{"out.bcf"}, test_support::Names(root / "moved"));
            EXPECT_EQ("the other folder's", ReadText(root / "other" / "out.bcf"));
            // When swapped, the planted file must keep its text. When not swapped, both sides are
            // empty strings and the check always passes.
            EXPECT_EQ(swapped ? "planted" : "", swapped ? ReadText(root / "other" / temporary) : "");
        }
}

TEST_F(Zip_UnzipWritingTest, EmptyFolderGivesAnEmptyArchive)
{
    fs::create_directories(root / "source");
    // The only file is a top-level dot file, which is left out, so the archive has no entries.
    WriteText(root / "source" / ".only-hidden", "x");
    std::wstring error;
    ASSERT_TRUE(Zip_Unzip::Zip(W(root / "empty.bcf"), W(root / "source"), error));
    ASSERT_TRUE(Zip_Unzip::Unzip(W(root / "empty.bcf"), W(root / "out"), error));
    EXPECT_TRUE(fs::is_empty(root / "out"));
}

TEST_F(Zip_UnzipWritingTest, WritesPartsFromMemoryFilesAndAnotherArchive)
{
    std::mt19937 random(3);
    std::string picture(200000, '\0');
    for (char& c : picture)
        c = static_cast<char>(random());
    // The picture is stored (store set) and the markup deflated, so the copied parts can prove
    // they keep their source's method.
    MakeArchive(root / "source.bcf",
                {{"old/snapshot.png", picture, false, true}, {"old/markup.bcf", std::string(100000, 'k')}});
    WriteText(root / "disk" / "viewpoint.bcfv", std::string(70000, 'v'));
    WriteText(root / "disk" / "photo.jpg", picture.substr(0, 5000));

    // Parts 0 and 2 come from memory. Part 1, a name with a trailing slash and no data, is a
    // folder. Parts 3 and 4 come from disk, and parts 5 and 6 from source.bcf.
    std::vector<Zip_Unzip::Part> parts(7);
    parts[0].name = "bcf.version";
    parts[0].data = "<Version/>";
    parts[1].name = "topic/";
    parts[2].name = "topic/markup.bcf";
    parts[2].data = std::string(90000, 'x');
    parts[3].name = "topic/viewpoint.bcfv";
    parts[3].file = W(root / "disk" / "viewpoint.bcfv");
    parts[4].name = "topic/photo.jpg";
    parts[4].file = W(root / "disk" / "photo.jpg");
    parts[5].name = "topic/snapshot.png";
    parts[5].sourceArchive = W(root / "source.bcf");
    parts[5].sourceEntry = "old/snapshot.png";
    parts[6].name = "topic/copied.bcf";
    parts[6].sourceArchive = W(root / "source.bcf");
    parts[6].sourceEntry = "old/markup.bcf";
    std::wstring error;
    ASSERT_TRUE(Zip_Unzip::Write(W(root / "written.bcf"), parts, error)) << std::string(error.begin(), error.end());

    // Names and order as given; copies keep the source's method and compressed bytes. A
    // picture is not compressed: its bytes are wrapped in stored blocks (a few bytes each).
    const auto stats = [](const fs::path& path) {
        std::vector<std::pair<std::string, zip_stat_t>> result;
        int code = 0;
        zip_t* archive = zip_open(path.string().c_str(), ZIP_RDONLY, &code);
        for (zip_int64_t i = 0; archive != nullptr && i < zip_get_num_entries(archive, 0); ++i)
        {
            zip_stat_t stat;
            zip_stat_index(archive, i, 0, &stat);
            result.emplace_back(stat.name, stat);
        }
        if (archive != nullptr)
            zip_close(archive);
        return result;
    };
    const auto written = stats(root / "written.bcf");
    const auto source = stats(root / "source.bcf");
    ASSERT_EQ(written.size(), parts.size());
    for (std::size_t i = 0; i < parts.size(); ++i)
        EXPECT_EQ(written[i].first, parts[i].name);
    // The folder and the stored picture copied from source.bcf are ZIP_CM_STORE; everything else
    // is deflated.
    const std::vector<zip_uint16_t> methods = {ZIP_CM_DEFLATE, ZIP_CM_STORE, ZIP_CM_DEFLATE, ZIP_CM_DEFLATE,
                                               ZIP_CM_DEFLATE, ZIP_CM_STORE, ZIP_CM_DEFLATE};
    // The loop starts at 1, so the method of bcf.version is not checked.
    for (std::size_t i = 1; i < parts.size(); ++i)
        EXPECT_EQ(written[i].second.comp_method, methods[i]) << parts[i].name;
    EXPECT_EQ(written[4].second.size, 5000u);
    // 5000 bytes fit one deflate stored block, whose few header bytes keep comp_size just above
    // 5000 and under 5016.
    EXPECT_GT(written[4].second.comp_size, 5000u);
    EXPECT_LT(written[4].second.comp_size, 5000u + 16u);
    // source[0] and source[1] are old/snapshot.png and old/markup.bcf, in the order MakeArchive
    // added them.
    EXPECT_EQ(written[5].second.comp_size, source[0].second.comp_size);
    EXPECT_EQ(written[6].second.comp_size, source[1].second.comp_size);
    EXPECT_EQ(written[6].second.crc, source[1].second.crc);

    ASSERT_TRUE(Zip_Unzip::Unzip(W(root / "written.bcf"), W(root / "out"), error));
    EXPECT_EQ(Tree(root / "out"), (std::map<std::string, std::string>{{"bcf.version", "<Version/>"},
                                                                      {"topic/markup.bcf", std::string(90000, 'x')},
                                                                      {"topic/viewpoint.bcfv", std::string(70000, 'v')},
                                                                      {"topic/photo.jpg", picture.substr(0, 5000)},
                                                                      {"topic/snapshot.png", picture},
                                                                      {"topic/copied.bcf", std::string(100000, 'k')}}));

    // A name that would climb out, or a missing source, writes nothing.
    WriteText(root / "kept.bcf", "the old archive");
    // Part 5 gets a relative escape, an absolute name, or a source entry that does not exist. Each
    // must fail, set an error and keep kept.bcf.
    for (const auto& change : std::vector<std::pair<std::string, std::string>>{
             {"../evil.bcf", ""}, {"/abs.bcf", ""}, {"topic/snapshot.png", "missing.png"}})
    {
        // Each variant starts from a fresh copy, so changes do not pile up.
        std::vector<Zip_Unzip::Part> bad = parts;
        bad[5].name = change.first;
        if (!change.second.empty())
            bad[5].sourceEntry = change.second;
        EXPECT_FALSE(Zip_Unzip::Write(W(root / "kept.bcf"), bad, error)) << change.first;
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(ReadText(root / "kept.bcf"), "the old archive");
    }
}

// A FIFO named as a file to pack or as the archive an entry is copied from
// fails the save, without blocking and saying why; the target stays as it was.
TEST_F(Zip_UnzipWritingTest, AFifoToReadFromFailsTheSaveWithoutBlocking)
{
    const test_support::TestFifo fifo((root / "fifo").string());
    ASSERT_TRUE(fifo.Made());
    WriteText(root / "kept.bcf", "the old archive");
    // Each case points part 1 at the FIFO in a different way and gives the error text expected at
    // its start.
    const struct
    {
        const char* name;
        std::function<void(Zip_Unzip::Part& entry)> source;
        std::string error; // what it begins with
    } cases[] = {
        // Deflated ahead: that step says what the system said.
        {"a file", [&](Zip_Unzip::Part& entry) { entry.file = W(root / "fifo"); },
         "cannot read \"topic/markup.bcf\": "},
        {"a picture",
         [&](Zip_Unzip::Part& entry) {
             entry.name = "topic/snapshot.png";
             entry.file = W(root / "fifo");
         },
         "cannot read \"topic/snapshot.png\": it is not a regular file"},
        {"an archive",
         [&](Zip_Unzip::Part& entry) {
             entry.sourceArchive = W(root / "fifo");
             entry.sourceEntry = "markup.bcf";
         },
         "cannot find \"markup.bcf\" in \"" + (root / "fifo").string() + "\": it is not a regular file"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Part 0 is a plain memory part, so the failure can only come from part 1.
        std::vector<Zip_Unzip::Part> entries(2);
        entries[0].name = "bcf.version";
        entries[0].data = "<Version/>";
        entries[1].name = "topic/markup.bcf";
        c.source(entries[1]);
        std::wstring error;
        bool written = true;
        // Write runs inside ReturnsWithoutBlocking with the FIFO, and the helper must report
        // success.
        EXPECT_TRUE(test_support::ReturnsWithoutBlocking(
            fifo, [&] { written = Zip_Unzip::Write(W(root / "kept.bcf"), entries, error); }));
        EXPECT_FALSE(written);
        // rfind at position 0 checks that the error begins with the case's expected text.
        EXPECT_EQ(0u, std::string(error.begin(), error.end()).rfind(c.error, 0))
            << std::string(error.begin(), error.end());
        EXPECT_EQ(ReadText(root / "kept.bcf"), "the old archive");
        // No temporary file stays behind: the target, the FIFO and "out".
        EXPECT_EQ(std::distance(fs::directory_iterator(root), fs::directory_iterator()), 3);
    }
}

// A picture too large to read whole is streamed from the file opened when it
// was added: a FIFO renamed over its path before the archive is written
// neither blocks the save nor changes what is packed.
TEST_F(Zip_UnzipWritingTest, ALargePictureIsReadFromTheFileItOpened)
{
    const fs::path picture = root / "large.png";
    WriteText(picture, "\x89PNG");
    // 64 MiB plus 5 bytes (67108869), mostly zeros after the PNG signature.
    ASSERT_EQ(0, ::truncate(picture.string().c_str(), (64 << 20) + 5)); // sparse, beyond reading whole
    // Read before the swap; the packed size and checksum are compared against these bytes.
    const std::string bytes = ReadText(picture);
    const test_support::TestFifo fifo((root / "fifo").string());
    ASSERT_TRUE(fifo.Made());
    const test_support::TestFifo atPicture(picture.string()); // releases a reader of the FIFO renamed there
    std::vector<Zip_Unzip::Part> entries(1);
    entries[0].name = "topic/snapshot.png";
    entries[0].file = W(picture);
    bool renamed = false;
    // renamed turns true only when rename succeeds, so later reports retry a failed rename.
    const Zip_Unzip::Progress swap = [&](double) {
        if (!renamed)
            renamed = ::rename(fifo.Path().c_str(), picture.string().c_str()) == 0;
        return true;
    };
    std::wstring error;
    bool written = false;
    ASSERT_TRUE(test_support::ReturnsWithoutBlocking(
        atPicture, [&] { written = Zip_Unzip::Write(W(root / "large.bcf"), entries, error, swap); }));
    // The rename happened during the save, yet Write must succeed without reading the FIFO.
    ASSERT_TRUE(written) << std::string(error.begin(), error.end());
    EXPECT_TRUE(renamed);

    int code = 0;
    // ZIP_CHECKCONS makes libzip check the archive's consistency as it opens.
    zip_t* archive = zip_open((root / "large.bcf").string().c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    ASSERT_NE(nullptr, archive) << code;
    zip_stat_t stat;
    ASSERT_EQ(0, zip_stat(archive, "topic/snapshot.png", 0, &stat));
    EXPECT_EQ(bytes.size(), stat.size);
    // The checksum matches the sparse file read before the swap, so the FIFO's content was never
    // packed.
    EXPECT_EQ(crc32_z(crc32_z(0, Z_NULL, 0), reinterpret_cast<const Bytef*>(bytes.data()), bytes.size()), stat.crc);
    zip_close(archive);
}

// Parts deflated ahead are packed as they are (their bytes, checksum and
// sizes), and every reader takes them: libzip (which checks the checksum),
// the unpacker, and, where installed, unzip and Python's zipfile.
TEST_F(Zip_UnzipWritingTest, PacksPartsDeflatedAheadAsTheyAre)
{
    std::mt19937 random(5);
    std::string mixed;
    // Repeated tag text mixed with random numbers, grown to at least 3 MiB.
    while (mixed.size() < (3u << 20)) // beyond the room a thread keeps for compressing
        mixed += random() % 2 == 0 ? std::string("<Component IfcGuid=\"") : std::to_string(random());
    // The cases are empty text, a short text, the long mix, and a picture name, which is deflated
    // here too (checked at 699).
    const std::map<std::string, std::string> texts = {
        {"empty.bcf", ""}, {"short.bcf", "<Markup/>"}, {"t/viewpoint.bcfv", mixed}, {"t/snapshot.png", "not read"}};
    std::vector<Zip_Unzip::Part> parts;
    std::map<std::string, std::shared_ptr<const Zip_Unzip::Deflated>> deflated;
    for (const auto& text : texts)
    {
        deflated[text.first] = Zip_Unzip::DeflateWhole(text.second);
        ASSERT_NE(nullptr, deflated[text.first]);
        // DeflateWhole reports the uncompressed length in size.
        EXPECT_EQ(text.second.size(), deflated[text.first]->size);
        parts.emplace_back();
        parts.back().name = text.first;
        parts.back().sourceDeflated = deflated[text.first];
    }
    std::wstring error;
    ASSERT_TRUE(Zip_Unzip::Write(W(root / "ahead.bcf"), parts, error)) << std::string(error.begin(), error.end());

    int code = 0;
    zip_t* archive = zip_open((root / "ahead.bcf").string().c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    ASSERT_NE(nullptr, archive) << code;
    for (const auto& text : texts)
    {
        SCOPED_TRACE(text.first);
        zip_stat_t stat;
        ASSERT_EQ(0, zip_stat(archive, text.first.c_str(), 0, &stat));
        EXPECT_EQ(ZIP_CM_DEFLATE, stat.comp_method);
        // comp_size equal to the buffer's length shows the bytes were packed without deflating
        // them again.
        EXPECT_EQ(deflated[text.first]->bytes.size(), stat.comp_size);
        EXPECT_EQ(deflated[text.first]->crc, stat.crc);
        std::string content(stat.size, '\0');
        zip_file_t* file = zip_fopen(archive, text.first.c_str(), 0);
        ASSERT_NE(nullptr, file);
        EXPECT_EQ(static_cast<zip_int64_t>(content.size()), zip_fread(file, &content[0], content.size()));
        char after = 0;
        EXPECT_EQ(0, zip_fread(file, &after, 1)); // the end, checksum checked
        zip_fclose(file);
        EXPECT_EQ(text.second, content);
    }
    zip_close(archive);
    ASSERT_TRUE(Zip_Unzip::Unzip(W(root / "ahead.bcf"), W(root / "out"), error));
    // The whole map equals the unpacked tree, so the folder "t" was created for its entries.
    EXPECT_EQ(texts, Tree(root / "out"));

    // Outside readers, where present, must take the deflated-ahead entries as well.
    ExpectEveryReaderTakes(root / "ahead.bcf");
}

} // namespace

} // namespace test_Zip_UnzipWriting
