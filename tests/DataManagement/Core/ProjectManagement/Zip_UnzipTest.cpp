/*
 * Tests Zip_Unzip's packing and unpacking calls (Zip, Unzip, Read, Write and Deflate) against real
 * archives in a temporary folder. MakeArchive uses libzip directly to build archives with any
 * entry names, methods or symbolic links, and Tree takes a snapshot of a folder's files so that
 * results can be compared as maps. Each test packs or builds an archive, runs the call under test,
 * then checks what it returned, the error text, the files left on disk and the entries read back
 * with libzip. Failing cases also check that nothing was written, either into the target folder or
 * over an older archive.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <boost/filesystem.hpp>
#include <zip.h>

#include "support/TempFolder.h"
#include "support/TestFiles.h"
#include "Zip_Unzip.h"

namespace fs = boost::filesystem;

namespace {

// Widens each char of the narrow path string into one wchar_t without decoding it, so a multi-byte
// name such as the "ü name.bcfv" below becomes one wide character per byte.
std::wstring W(const fs::path& path) { return std::wstring(path.string().begin(), path.string().end()); }

using test_support::ReadText;
using test_support::WriteText;

// Every regular file below the folder by its relative name, with its content.
std::map<std::string, std::string> Tree(const fs::path& root)
{
    // Keys are paths relative to root, so two snapshots of different folders compare equal when
    // they hold the same files. Folders, including empty ones, never appear as keys, so tests
    // check them separately with is_directory.
    std::map<std::string, std::string> files;
    for (fs::recursive_directory_iterator it(root), end; it != end; ++it)
        if (fs::is_regular_file(it->path()))
            files[fs::relative(it->path(), root).string()] = ReadText(it->path());
    return files;
}

// One entry for MakeArchive: for a symbolic link, content is the link's target. The store flag
// picks ZIP_CM_STORE over deflate, so the bytes appear unchanged in the archive file.
struct RawEntry
{
    std::string name;
    std::string content;
    bool symlink = false;
    bool store = false;
};

// Writes an archive with exactly these entry names, however hostile.
void MakeArchive(const fs::path& path, const std::vector<RawEntry>& entries)
{
    // ZIP_TRUNCATE replaces any archive left at the path by an earlier case, so each call starts
    // from an empty archive.
    int code = 0;
    zip_t* archive = zip_open(path.string().c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    ASSERT_NE(archive, nullptr);
    for (const RawEntry& entry : entries)
    {
        // With freep 0, libzip does not take ownership and reads the bytes straight from
        // entry.content. The entries vector must therefore outlive zip_close below, which is where
        // the sources are read.
        zip_source_t* source = zip_source_buffer(archive, entry.content.data(), entry.content.size(), 0);
        ASSERT_NE(source, nullptr);
        // ZIP_FL_ENC_RAW stores the name bytes as given, so names like "../evil.txt" or
        // "C:evil.txt" reach the archive unchanged.
        const zip_int64_t index = zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_ENC_RAW);
        ASSERT_GE(index, 0) << entry.name;
        ASSERT_EQ(zip_set_file_compression(archive, index, entry.store ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0), 0);
        if (entry.symlink)
        {
            // For ZIP_OPSYS_UNIX the upper 16 bits of the external attributes hold the file mode,
            // so S_IFLNK | 0777 marks the entry as a symbolic link.
            ASSERT_EQ(zip_file_set_external_attributes(archive, index, 0, ZIP_OPSYS_UNIX,
                                                       static_cast<zip_uint32_t>(S_IFLNK | 0777) << 16),
                      0);
        }
    }
    // Closing writes the archive; a nonzero result means nothing usable was written.
    ASSERT_EQ(zip_close(archive), 0);
}

class Zip_UnzipTest : public ::testing::Test
{
protected:
    void SetUp() override { fs::create_directories(root / "out"); }

    test_support::TempFolder temp{"zip-unzip"};
    // Declared after temp, so it is initialised from the already constructed TempFolder.
    const fs::path root = temp.Path();
};

TEST_F(Zip_UnzipTest, PacksAndUnpacksAFolderTree)
{
    const fs::path source = root / "source";
    // A fixed seed gives the same incompressible bytes on every run.
    std::mt19937 random(7);
    std::string picture(300000, '\0');
    for (char& c : picture)
        c = static_cast<char>(random());
    WriteText(source / "bcf.version", "<Version VersionId=\"2.1\"/>");
    // A dot file at the top level must be left out of the archive, while the one below the top is
    // kept.
    WriteText(source / ".hidden", "left out at the top");
    WriteText(source / "topic" / ".kept", "kept below the top");
    WriteText(source / "topic" / "markup.bcf", std::string(5000, 'x'));
    WriteText(source / "topic" / "snapshot.PNG", picture);
    WriteText(source / "topic" / "photo.jpeg", picture.substr(0, 1000));
    WriteText(source / "topic" / "ü name.bcfv", "wide name");
    fs::create_directories(source / "empty");
    // Enough data for several unpacking threads.
    for (int i = 0; i < 24; ++i)
        WriteText(source / ("big" + std::to_string(i)) / "data.bin", std::string(1 << 20, static_cast<char>('a' + i)));

    const fs::path archivePath = root / "project.bcf";
    std::wstring error;
    // The error text is narrowed char by char only to show it in the failure message.
    ASSERT_TRUE(Zip_Unzip::Zip(W(archivePath), W(source), error)) << std::string(error.begin(), error.end());

    int code = 0;
    zip_t* archive = zip_open(archivePath.string().c_str(), ZIP_RDONLY, &code);
    ASSERT_NE(archive, nullptr);
    std::map<std::string, zip_uint16_t> methods;
    // Collects each entry's name and compression method exactly as libzip reports it.
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i)
    {
        zip_stat_t stat;
        ASSERT_EQ(zip_stat_index(archive, i, 0, &stat), 0);
        methods[stat.name] = stat.comp_method;
    }
    zip_close(archive);
    EXPECT_EQ(methods.count(".hidden"), 0u);
    EXPECT_EQ(methods.count("topic/.kept"), 1u);
    // An empty folder must be packed as its own directory entry with a trailing slash.
    EXPECT_EQ(methods.count("empty/"), 1u);
    // Pictures keep their bytes, in deflate's stored blocks; unpacking below checks their checksums.
    EXPECT_EQ(methods.at("topic/snapshot.PNG"), ZIP_CM_DEFLATE);
    EXPECT_EQ(methods.at("topic/photo.jpeg"), ZIP_CM_DEFLATE);
    EXPECT_EQ(methods.at("topic/markup.bcf"), ZIP_CM_DEFLATE);
    // Every separator inside the archive must be a forward slash.
    for (const auto& entry : methods)
        EXPECT_EQ(entry.first.find('\\'), std::string::npos) << entry.first;

    const fs::path target = root / "out";
    ASSERT_TRUE(Zip_Unzip::Unzip(W(archivePath), W(target), error)) << std::string(error.begin(), error.end());
    // The expected tree is the source minus the top-level hidden file; Tree skips folders, so the
    // empty folder is checked on the next lines.
    std::map<std::string, std::string> expected = Tree(source);
    expected.erase(".hidden");
    EXPECT_EQ(Tree(target), expected);
    EXPECT_TRUE(fs::is_directory(target / "empty"));
}

TEST_F(Zip_UnzipTest, RefusesHostileArchivesAndWritesNothing)
{
    struct Case
    {
        const char* label;
        std::vector<RawEntry> entries;
        // Fields in brace order are maxEntries, maxTotalSize and maxMemorySize, as the
        // initialisers below use them.
        Zip_Unzip::Limits limits;
    };
    // A default-constructed Limits supplies the values each case leaves unchanged.
    const Zip_Unzip::Limits defaults;
    const std::vector<Case> cases = {
        {"parent folder", {{"ok.txt", "fine"}, {"../evil.txt", "x"}}, defaults},
        {"parent inside the name", {{"a/b/../../../evil.txt", "x"}}, defaults},
        {"absolute name", {{"/tmp/evil.txt", "x"}}, defaults},
        {"drive name", {{"C:/evil.txt", "x"}}, defaults},
        {"drive-relative name", {{"C:evil.txt", "x"}}, defaults},
        {"backslash climb", {{"..\\evil.txt", "x"}}, defaults},
        {"backslash climb inside", {{"topic\\..\\..\\evil.txt", "x"}}, defaults},
        {"backslash root", {{"\\evil.txt", "x"}}, defaults},
        {"symbolic link", {{"ok.txt", "fine"}, {"link", "/etc/passwd", true}}, defaults},
        {"too many entries", {{"1", ""}, {"2", ""}, {"3", ""}}, {2, defaults.maxTotalSize}},
        {"too large", {{"1", std::string(60, 'a')}, {"2", std::string(60, 'b')}}, {defaults.maxEntries, 100}},
        {"too large for memory", {{"1", std::string(60, 'a')}, {"2", std::string(60, 'b')}},
         {defaults.maxEntries, defaults.maxTotalSize, 100}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        const fs::path archivePath = root / "hostile.zip";
        // Each case overwrites the same archive path and unpacks into a freshly emptied folder.
        MakeArchive(archivePath, c.entries);
        const fs::path target = root / "out" / "unpack";
        fs::remove_all(target);
        fs::create_directories(target);
        std::wstring error;
        // Only the last case lowers maxMemorySize. Unzip writes to disk, so it must succeed there,
        // with an empty error and a non-empty target, while every other case must fail and write
        // nothing.
        const bool memoryOnly = c.limits.maxMemorySize < defaults.maxMemorySize;
        EXPECT_EQ(memoryOnly, Zip_Unzip::Unzip(W(archivePath), W(target), error, c.limits));
        EXPECT_EQ(memoryOnly, error.empty());
        EXPECT_EQ(memoryOnly, !fs::is_empty(target));
        fs::remove_all(target);
        fs::create_directories(target);
        // Reading into memory checks the same, whichever entries it keeps.
        for (const bool keepAll : {true, false})
        {
            // With nothing kept in memory the memory limit cannot be reached, so the memory-only
            // case skips keepAll false.
            if (memoryOnly && !keepAll)
                continue;
            std::vector<Zip_Unzip::MemoryEntry> entries;
            error.clear();
            EXPECT_FALSE(Zip_Unzip::Read(W(archivePath), W(target), [keepAll](const std::string&) { return keepAll; },
                                         entries, error, c.limits));
            EXPECT_FALSE(error.empty());
            EXPECT_TRUE(entries.empty());
            EXPECT_TRUE(fs::is_empty(target));
        }
        // None of the climbing names may have created a file outside the target.
        EXPECT_FALSE(fs::exists(root / "evil.txt"));
        EXPECT_FALSE(fs::exists(root / "out" / "evil.txt"));
        EXPECT_FALSE(fs::exists("/tmp/evil.txt"));
    }
    // The limits themselves are allowed.
    MakeArchive(root / "edge.zip", {{"1", std::string(50, 'a')}, {"2", std::string(50, 'b')}});
    std::wstring error;
    // Two entries of 50 bytes, so 100 bytes in all, exactly meet limits {2, 100}, which shows both
    // limits are inclusive.
    EXPECT_TRUE(Zip_Unzip::Unzip(W(root / "edge.zip"), W(root / "out" / "edge"), error, {2, 100}));
}

TEST_F(Zip_UnzipTest, RefusesBrokenArchives)
{
    // Small archives are unpacked on one thread, large ones by several: both must refuse.
    for (const std::size_t filler : {std::size_t(0), std::size_t(40) << 20})
    {
        SCOPED_TRACE(filler);
        std::vector<RawEntry> entries = {{"topic/markup.bcf", std::string(200000, 'm')},
                                         {"topic/snapshot.png", "stored picture bytes 0123456789", false, true},
                                         {"bcf.version", "v"}};
        if (filler > 0)
            entries.push_back({"filler.bin", std::string(filler, 'f')});
        MakeArchive(root / "good.zip", entries);
        const std::string good = ReadText(root / "good.zip");
        std::wstring error;
        // The undamaged archive must unpack, so each failure below comes only from the change made
        // to it.
        ASSERT_TRUE(Zip_Unzip::Unzip(W(root / "good.zip"), W(root / "out" / "good"), error));
        EXPECT_EQ(std::string(200000, 'm'), ReadText(root / "out" / "good" / "topic" / "markup.bcf"));

        // A field of the markup's central directory record changed.
        const auto patched = [&good](std::size_t offset, std::uint32_t value) {
            std::string copy = good;
            std::size_t count = 0;
            for (std::size_t at = 0; (at = copy.find("PK\x01\x02", at)) != std::string::npos; at += 4)
            {
                if (copy.compare(at + 46, 16, "topic/markup.bcf") != 0)
                    continue;
                std::memcpy(&copy[at + offset], &value, 4);
                ++count;
            }
            EXPECT_EQ(count, 1u);
            return copy;
        };
        // Stored bytes that no longer match their checksum.
        std::string damaged = good;
        // The picture is stored, so its bytes appear literally in the file. The first match is its
        // local data, and changing 's' to 'S' leaves the recorded CRC-32 wrong.
        const std::size_t picture = damaged.find("stored picture bytes");
        ASSERT_NE(picture, std::string::npos);
        damaged[picture] = 'S';

        const std::vector<std::pair<const char*, std::string>> cases = {
            {"truncated", good.substr(0, good.size() / 2)},
            {"cut before its directory", good.substr(0, good.size() - 30)},
            {"not a zip file", "just some text that is no archive at all"},
            {"empty file", ""},
            // An entry that unpacks to more than it declares (a zip bomb's trick).
            {"size larger than declared", patched(24, 100)},
            {"deflated checksum mismatch", patched(16, 0x12345678)},
            {"stored checksum mismatch", damaged},
        };
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.first);
            WriteText(root / "broken.bcf", c.second);
            const fs::path target = root / "out" / "unpack";
            fs::remove_all(target);
            EXPECT_FALSE(Zip_Unzip::Unzip(W(root / "broken.bcf"), W(target), error));
            EXPECT_FALSE(error.empty());
            // A failed Unzip may or may not have created the target, but it must leave no files in
            // it.
            EXPECT_TRUE(!fs::exists(target) || fs::is_empty(target));
            std::vector<Zip_Unzip::MemoryEntry> kept;
            error.clear();
            fs::remove_all(target);
            // Keeps every entry except the filler in memory, so both the in-memory and the on-disk
            // paths meet the damage.
            EXPECT_FALSE(Zip_Unzip::Read(W(root / "broken.bcf"), W(target),
                                         [](const std::string& name) { return name != "filler.bin"; }, kept, error));
            EXPECT_FALSE(error.empty());
            EXPECT_TRUE(kept.empty());
            EXPECT_TRUE(!fs::exists(target) || fs::is_empty(target));
        }
    }
    std::wstring error;
    // A missing archive must also fail.
    EXPECT_FALSE(Zip_Unzip::Unzip(W(root / "missing.bcf"), W(root / "out"), error));
}

TEST_F(Zip_UnzipTest, FailedPackingLeavesTheOldArchive)
{
    const fs::path source = root / "source";
    for (int i = 0; i < 40; ++i)
        WriteText(source / ("t" + std::to_string(i)) / "markup.bcf", std::string(100000, static_cast<char>('a' + i % 26)));
    const fs::path archivePath = root / "project.bcf";
    WriteText(archivePath, "the user's old archive");

    std::wstring error;
    int calls = 0;
    // The progress callback returns false once the reported fraction reaches 0.5, which must
    // cancel packing with an error.
    EXPECT_FALSE(Zip_Unzip::Zip(W(archivePath), W(source), error, [&calls](double fraction) {
        ++calls;
        return fraction < 0.5;
    }));
    EXPECT_GT(calls, 0);
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(ReadText(archivePath), "the user's old archive");
    // A source folder that does not exist must fail too, again leaving the old archive in place.
    EXPECT_FALSE(Zip_Unzip::Zip(W(archivePath), W(root / "no such folder"), error));
    EXPECT_EQ(ReadText(archivePath), "the user's old archive");
    // No temporary file stays behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(root), fs::directory_iterator()), 3);

    // A complete packing replaces it, keeping its permissions.
    ASSERT_EQ(chmod(archivePath.string().c_str(), 0640), 0);
    ASSERT_TRUE(Zip_Unzip::Zip(W(archivePath), W(source), error));
    EXPECT_EQ(fs::status(archivePath).permissions(), fs::owner_read | fs::owner_write | fs::group_read);
    ASSERT_TRUE(Zip_Unzip::Unzip(W(archivePath), W(root / "out"), error));
    // The source has no hidden files, so the whole tree must come back.
    EXPECT_EQ(Tree(root / "out"), Tree(source));
}

TEST_F(Zip_UnzipTest, EmptyFolderGivesAnEmptyArchive)
{
    fs::create_directories(root / "source");
    // The only file is a top-level hidden file, which is left out, so the archive has no entries
    // and unpacking creates nothing.
    WriteText(root / "source" / ".only-hidden", "x");
    std::wstring error;
    ASSERT_TRUE(Zip_Unzip::Zip(W(root / "empty.bcf"), W(root / "source"), error));
    ASSERT_TRUE(Zip_Unzip::Unzip(W(root / "empty.bcf"), W(root / "out"), error));
    EXPECT_TRUE(fs::is_empty(root / "out"));
}

TEST_F(Zip_UnzipTest, ReadsPartsIntoMemoryAndTheRestToDisk)
{
    // Large enough for several inflating threads.
    std::vector<RawEntry> entries = {{"bcf.version", "<Version/>"},
                                     {"topic/markup.bcf", std::string(3 << 20, 'm')},
                                     {"topic/snapshot.png", "picture bytes", false, true},
                                     {"empty/", ""},
                                     {"topic/viewpoint.bcfv", "second"}};
    for (int i = 0; i < 8; ++i)
        entries.push_back({"t" + std::to_string(i) + "/markup.bcf", std::string(1 << 20, static_cast<char>('a' + i))});
    MakeArchive(root / "mixed.bcf", entries);

    std::vector<Zip_Unzip::MemoryEntry> read;
    std::wstring error;
    // Names shorter than four characters, or not ending in .png, go to memory; the picture goes to
    // disk.
    const auto isXml = [](const std::string& name) { return name.size() < 4 || name.substr(name.size() - 4) != ".png"; };
    ASSERT_TRUE(Zip_Unzip::Read(W(root / "mixed.bcf"), W(root / "out" / "read"), isXml, read, error))
        << std::string(error.begin(), error.end());
    std::map<std::string, std::string> inMemory;
    std::vector<std::string> order;
    for (const Zip_Unzip::MemoryEntry& entry : read)
    {
        inMemory[entry.name] = entry.data;
        order.push_back(entry.name);
    }
    // Entries read into memory come back in archive order, so the first is bcf.version.
    EXPECT_EQ(order.front(), "bcf.version") << "archive order";
    EXPECT_EQ(inMemory.at("topic/markup.bcf"), std::string(3 << 20, 'm'));
    EXPECT_EQ(inMemory.at("topic/viewpoint.bcfv"), "second");
    // 'a' + 7 is 'h', the fill byte of t7.
    EXPECT_EQ(inMemory.at("t7/markup.bcf"), std::string(1 << 20, 'h'));
    EXPECT_EQ(inMemory.count("topic/snapshot.png"), 0u);
    EXPECT_EQ(Tree(root / "out" / "read"), (std::map<std::string, std::string>{{"topic/snapshot.png", "picture bytes"}}));
    // Folders are created on disk even when the files in them, as in t3, go only to memory.
    // Directory entries such as "empty/" must not appear in memory, or the union below would not
    // match.
    EXPECT_TRUE(fs::is_directory(root / "out" / "read" / "empty"));
    EXPECT_TRUE(fs::is_directory(root / "out" / "read" / "t3"));

    // Together the two hold what Unzip writes.
    ASSERT_TRUE(Zip_Unzip::Unzip(W(root / "mixed.bcf"), W(root / "out" / "unzip"), error));
    std::map<std::string, std::string> both = Tree(root / "out" / "read");
    // map::insert keeps existing keys, and disk and memory hold different names here, so this is
    // their plain union.
    both.insert(inMemory.begin(), inMemory.end());
    EXPECT_EQ(both, Tree(root / "out" / "unzip"));
}

TEST_F(Zip_UnzipTest, ReadPlacesEachFileOnDiskInMemoryBothOrNowhere)
{
    using P = Zip_Unzip::Placement;
    const std::map<std::string, P> placements = {
        {"disk.txt", P::Disk}, {"t/memory.bcfv", P::Memory}, {"t/both.bcf", P::MemoryAndDisk}, {"t/skip.png", P::Skip}};
    // at throws for an unknown name; every archive entry below is a key of placements.
    const auto place = [&](const std::string& name) { return placements.at(name); };
    std::vector<RawEntry> entries;
    // The archive's entries follow the map's sorted order: disk.txt, t/both.bcf, t/memory.bcfv,
    // t/skip.png.
    for (const auto& placement : placements)
        entries.push_back({placement.first, "content of " + placement.first});
    MakeArchive(root / "placed.bcf", entries);

    std::vector<Zip_Unzip::MemoryEntry> read;
    std::wstring error;
    ASSERT_TRUE(Zip_Unzip::Read(W(root / "placed.bcf"), W(root / "out" / "placed"), place, read, error));
    std::map<std::string, std::string> inMemory;
    for (const Zip_Unzip::MemoryEntry& entry : read)
        inMemory[entry.name] = entry.data;
    EXPECT_EQ(inMemory, (std::map<std::string, std::string>{{"t/both.bcf", "content of t/both.bcf"},
                                                            {"t/memory.bcfv", "content of t/memory.bcfv"}}));
    EXPECT_EQ(Tree(root / "out" / "placed"), (std::map<std::string, std::string>{
                                                 {"disk.txt", "content of disk.txt"},
                                                 {"t/both.bcf", "content of t/both.bcf"}}));

    // A file read nowhere is still checked: its name refuses the archive.
    MakeArchive(root / "climbing.bcf", {{"t/both.bcf", "b"}, {"../skip.png", "x"}});
    const auto skipPictures = [](const std::string& name) {
        return name.size() > 4 && name.compare(name.size() - 4, 4, ".png") == 0 ? P::Skip : P::MemoryAndDisk;
    };
    // read still holds the two entries from the call above, so this also checks that a failed Read
    // leaves the vector empty. The skipped entry "../skip.png" is still checked, and the earlier
    // t/both.bcf must not be written.
    EXPECT_FALSE(Zip_Unzip::Read(W(root / "climbing.bcf"), W(root / "out" / "climbing"), skipPictures, read, error));
    EXPECT_TRUE(read.empty());
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(fs::exists(root / "out" / "climbing" / "t" / "both.bcf"));
}

TEST_F(Zip_UnzipTest, WritesPartsFromMemoryFilesAndAnotherArchive)
{
    std::mt19937 random(3);
    std::string picture(200000, '\0');
    for (char& c : picture)
        c = static_cast<char>(random());
    // The picture is stored in the source archive, so a copy of it must keep method STORE and the
    // same compressed size.
    MakeArchive(root / "source.bcf", {{"old/snapshot.png", picture, false, true},
                                      {"old/markup.bcf", std::string(100000, 'k')}});
    WriteText(root / "disk" / "viewpoint.bcfv", std::string(70000, 'v'));
    WriteText(root / "disk" / "photo.jpg", picture.substr(0, 5000));

    std::vector<Zip_Unzip::Part> parts(7);
    parts[0].name = "bcf.version";
    parts[0].data = "<Version/>";
    // A name with a trailing slash and no data becomes a folder entry, written with STORE as
    // methods[1] expects.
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
        // An archive that cannot be opened gives an empty list, which the size assertion below
        // then catches.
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
    const std::vector<zip_uint16_t> methods = {ZIP_CM_DEFLATE, ZIP_CM_STORE, ZIP_CM_DEFLATE, ZIP_CM_DEFLATE,
                                               ZIP_CM_DEFLATE, ZIP_CM_STORE, ZIP_CM_DEFLATE};
    // Index 0 is skipped, so the method of bcf.version is not checked.
    for (std::size_t i = 1; i < parts.size(); ++i)
        EXPECT_EQ(written[i].second.comp_method, methods[i]) << parts[i].name;
    // The 5000-byte photo stays DEFLATE, with a compressed size just over 5000 bytes: 5000 <
    // comp_size < 5016, the header overhead of its stored blocks.
    EXPECT_EQ(written[4].second.size, 5000u);
    EXPECT_GT(written[4].second.comp_size, 5000u);
    EXPECT_LT(written[4].second.comp_size, 5000u + 16u);
    // Copies from another archive keep the source's compressed size, and for the deflated one its
    // CRC-32 as well.
    EXPECT_EQ(written[5].second.comp_size, source[0].second.comp_size);
    EXPECT_EQ(written[6].second.comp_size, source[1].second.comp_size);
    EXPECT_EQ(written[6].second.crc, source[1].second.crc);

    ASSERT_TRUE(Zip_Unzip::Unzip(W(root / "written.bcf"), W(root / "out"), error));
    EXPECT_EQ(Tree(root / "out"), (std::map<std::string, std::string>{
                                      {"bcf.version", "<Version/>"},
                                      {"topic/markup.bcf", std::string(90000, 'x')},
                                      {"topic/viewpoint.bcfv", std::string(70000, 'v')},
                                      {"topic/photo.jpg", picture.substr(0, 5000)},
                                      {"topic/snapshot.png", picture},
                                      {"topic/copied.bcf", std::string(100000, 'k')}}));

    // A name that would climb out, or a missing source, writes nothing.
    WriteText(root / "kept.bcf", "the old archive");
    for (const auto& change : std::vector<std::pair<std::string, std::string>>{
             {"../evil.bcf", ""}, {"/abs.bcf", ""}, {"topic/snapshot.png", "missing.png"}})
    {
        // Each variant changes only part 5: a climbing name, an absolute name, or a source entry
        // the source archive does not hold.
        std::vector<Zip_Unzip::Part> bad = parts;
        bad[5].name = change.first;
        if (!change.second.empty())
            bad[5].sourceEntry = change.second;
        EXPECT_FALSE(Zip_Unzip::Write(W(root / "kept.bcf"), bad, error)) << change.first;
        EXPECT_FALSE(error.empty());
        // A failed Write must leave the existing archive byte for byte as it was.
        EXPECT_EQ(ReadText(root / "kept.bcf"), "the old archive");
    }
}

// Entries compressed ahead into an archive in memory are copied as they are.
TEST_F(Zip_UnzipTest, CopiesEntriesOfAnArchiveHeldInMemory)
{
    // Shared so that both parts can refer to the same packed archive held in memory.
    auto packed = std::make_shared<std::string>();
    std::wstring error;
    // Deflate packs the named contents into an archive held in the string, with entries "1" and
    // "2".
    ASSERT_TRUE(Zip_Unzip::Deflate({{"1", std::string(50000, 'a')}, {"2", "<Markup/>"}}, *packed, error));
    std::vector<Zip_Unzip::Part> parts(3);
    parts[0].name = "topic/";
    parts[1].name = "topic/markup.bcf";
    parts[1].sourceBytes = packed;
    parts[1].sourceEntry = "2";
    parts[2].name = "topic/viewpoint.bcfv";
    parts[2].sourceBytes = packed;
    parts[2].sourceEntry = "1";
    ASSERT_TRUE(Zip_Unzip::Write(W(root / "written.bcf"), parts, error)) << std::string(error.begin(), error.end());
    ASSERT_TRUE(Zip_Unzip::Unzip(W(root / "written.bcf"), W(root / "out"), error));
    EXPECT_EQ(Tree(root / "out"), (std::map<std::string, std::string>{{"topic/markup.bcf", "<Markup/>"},
                                                                      {"topic/viewpoint.bcfv", std::string(50000, 'a')}}));
    int code = 0;
    zip_t* archive = zip_open((root / "written.bcf").string().c_str(), ZIP_RDONLY, &code);
    ASSERT_NE(archive, nullptr);
    zip_stat_t stat;
    ASSERT_EQ(zip_stat(archive, "topic/viewpoint.bcfv", 0, &stat), 0);
    EXPECT_EQ(stat.comp_method, ZIP_CM_DEFLATE);
    // 50000 equal bytes deflate to under 1000, showing the entry was copied still compressed.
    EXPECT_LT(stat.comp_size, 1000u);
    zip_close(archive);

    // An entry the archive does not hold writes nothing.
    WriteText(root / "kept.bcf", "the old archive");
    // The packed archive holds only "1" and "2", so entry "3" cannot be found.
    parts[2].sourceEntry = "3";
    EXPECT_FALSE(Zip_Unzip::Write(W(root / "kept.bcf"), parts, error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(ReadText(root / "kept.bcf"), "the old archive");
}

} // namespace
