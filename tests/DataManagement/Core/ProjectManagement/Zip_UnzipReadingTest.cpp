/*
 * These tests check reading archives through Zip_Unzip, either Unzip to a folder or Read with a
 * callback. The callback returns a bool or a Placement for each entry. The placement decides
 * whether the entry goes to disk, to memory, to both, to neither, or to memory still deflated.
 * Entries held deflated are later inflated with Inflate, which checks their checksum. Archives
 * come from MakeArchive, and folders are compared through Tree. Hostile names, links, exceeded
 * limits and broken bytes must fail the read with an error message. They must also leave the
 * output vector empty and the target folder empty. Results keep the archive's order, across
 * threads and batches.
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
#include "Zip_UnzipTestSupport.h"

namespace test_Zip_UnzipReading {

namespace {

namespace fs = boost::filesystem;
using namespace zip_test;
using Zip_UnzipReadingTest = ZipFolderTest;

TEST_F(Zip_UnzipReadingTest, RefusesHostileArchivesAndWritesNothing)
{
    struct Case
    {
        const char* label;
        std::vector<RawEntry> entries;
        // Built in the order maxEntries, maxTotalSize, maxMemorySize, as the cases' braces show.
        Zip_Unzip::Limits limits;
    };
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
        {"too large for memory",
         {{"1", std::string(60, 'a')}, {"2", std::string(60, 'b')}},
         {defaults.maxEntries, defaults.maxTotalSize, 100}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        const fs::path archivePath = root / "hostile.zip";
        MakeArchive(archivePath, c.entries);
        const fs::path target = root / "out" / "unpack";
        fs::remove_all(target);
        fs::create_directories(target);
        std::wstring error;
        // Only a lowered memory limit leaves Unzip able to succeed, since Unzip keeps nothing in
        // memory. Every other case must fail and write nothing.
        const bool memoryOnly = c.limits.maxMemorySize < defaults.maxMemorySize;
        EXPECT_EQ(memoryOnly, Zip_Unzip::Unzip(W(archivePath), W(target), error, c.limits));
        EXPECT_EQ(memoryOnly, error.empty());
        EXPECT_EQ(memoryOnly, !fs::is_empty(target));
        fs::remove_all(target);
        fs::create_directories(target);
        // Reading into memory checks the same, whichever entries it keeps.
        for (const bool keepAll : {true, false})
        {
            // With the memory limit lowered and nothing kept in memory, there would be no memory
            // use for the limit to refuse.
            if (memoryOnly && !keepAll)
                continue;
            std::vector<Zip_Unzip::MemoryEntry> entries;
            error.clear();
            // Read must refuse the same archives whichever entries it keeps, and leave both its
            // output and the folder empty.
            EXPECT_FALSE(Zip_Unzip::Read(
                W(archivePath), W(target), [keepAll](const std::string&) { return keepAll; }, entries, error,
                c.limits));
            EXPECT_FALSE(error.empty());
            EXPECT_TRUE(entries.empty());
            EXPECT_TRUE(fs::is_empty(target));
        }
        // No climbing name may have produced a file outside the target, nor in /tmp.
        EXPECT_FALSE(fs::exists(root / "evil.txt"));
        EXPECT_FALSE(fs::exists(root / "out" / "evil.txt"));
        EXPECT_FALSE(fs::exists("/tmp/evil.txt"));
    }
    // The limits themselves are allowed.
    MakeArchive(root / "edge.zip", {{"1", std::string(50, 'a')}, {"2", std::string(50, 'b')}});
    std::wstring error;
    // Two entries of 50 bytes meet both limits exactly, so the limits are inclusive.
    EXPECT_TRUE(Zip_Unzip::Unzip(W(root / "edge.zip"), W(root / "out" / "edge"), error, {2, 100}));
}

TEST_F(Zip_UnzipReadingTest, RefusesBrokenArchives)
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
        const std::size_t picture = damaged.find("stored picture bytes");
        ASSERT_NE(picture, std::string::npos);
        // Only the first byte of the stored picture changes, so the sizes still hold and only the
        // checksum can reveal the damage.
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
            // A failed unpack may leave the target folder absent or empty, but never with files in
            // it.
            EXPECT_TRUE(!fs::exists(target) || fs::is_empty(target));
            // Parts held deflated are checked as they are read, like the others.
            for (const Zip_Unzip::Placement inMemory :
                 {Zip_Unzip::Placement::Memory, Zip_Unzip::Placement::MemoryDeflated})
            {
                std::vector<Zip_Unzip::MemoryEntry> kept;
                error.clear();
                fs::remove_all(target);
                EXPECT_FALSE(Zip_Unzip::Read(
                    W(root / "broken.bcf"), W(target),
                    [inMemory](const std::string& name) {
                        // The filler stays on disk while every other entry takes the placement
                        // under test.
                        return name != "filler.bin" ? inMemory : Zip_Unzip::Placement::Disk;
                    },
                    kept, error));
                EXPECT_FALSE(error.empty());
                EXPECT_TRUE(kept.empty());
                EXPECT_TRUE(!fs::exists(target) || fs::is_empty(target));
            }
        }
        // A part placed unchecked is read as stored, damaged or not: inflating it finds the damage.
        WriteText(root / "broken.bcf", patched(16, 0x12345678));
        std::vector<Zip_Unzip::MemoryEntry> unchecked;
        fs::remove_all(root / "out" / "unchecked");
        ASSERT_TRUE(Zip_Unzip::Read(
            W(root / "broken.bcf"), W(root / "out" / "unchecked"),
            [](const std::string& name) {
                return name == "topic/markup.bcf" ? Zip_Unzip::Placement::MemoryDeflatedUnchecked
                                                  : Zip_Unzip::Placement::Disk;
            },
            unchecked, error));
        ASSERT_EQ(1u, unchecked.size());
        ASSERT_TRUE(unchecked[0].deflated);
        std::string text(static_cast<std::size_t>(unchecked[0].size), ' ');
        EXPECT_FALSE(Zip_Unzip::Inflate(unchecked[0].name, unchecked[0].data, unchecked[0].crc, unchecked[0].size,
                                        reinterpret_cast<unsigned char*>(&text[0]), error));
        EXPECT_NE(std::wstring::npos, error.find(L"topic/markup.bcf")) << std::string(error.begin(), error.end());
    }
    std::wstring error;
    // A missing archive fails as well.
    EXPECT_FALSE(Zip_Unzip::Unzip(W(root / "missing.bcf"), W(root / "out"), error));
}

TEST_F(Zip_UnzipReadingTest, ReadsPartsIntoMemoryAndTheRestToDisk)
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
    const auto isXml = [](const std::string& name) {
        // Names shorter than four characters cannot end in ".png" and are kept in memory.
        return name.size() < 4 || name.substr(name.size() - 4) != ".png";
    };
    ASSERT_TRUE(Zip_Unzip::Read(W(root / "mixed.bcf"), W(root / "out" / "read"), isXml, read, error))
        << std::string(error.begin(), error.end());
    std::map<std::string, std::string> inMemory;
    std::vector<std::string> order;
    for (const Zip_Unzip::MemoryEntry& entry : read)
    {
        inMemory[entry.name] = entry.data;
        order.push_back(entry.name);
    }
    EXPECT_EQ(order.front(), "bcf.version") << "archive order";
    EXPECT_EQ(inMemory.at("topic/markup.bcf"), std::string(3 << 20, 'm'));
    EXPECT_EQ(inMemory.at("topic/viewpoint.bcfv"), "second");
    // Entry t7 holds 'a' + 7, which is 'h', repeated over 1 MiB.
    EXPECT_EQ(inMemory.at("t7/markup.bcf"), std::string(1 << 20, 'h'));
    EXPECT_EQ(inMemory.count("topic/snapshot.png"), 0u);
    EXPECT_EQ(Tree(root / "out" / "read"),
              (std::map<std::string, std::string>{{"topic/snapshot.png", "picture bytes"}}));
    EXPECT_TRUE(fs::is_directory(root / "out" / "read" / "empty"));
    // t3 holds only an entry kept in memory, yet its folder is still made on disk, like the
    // explicit empty/ entry.
    EXPECT_TRUE(fs::is_directory(root / "out" / "read" / "t3"));

    // Together the two hold what Unzip writes.
    ASSERT_TRUE(Zip_Unzip::Unzip(W(root / "mixed.bcf"), W(root / "out" / "unzip"), error));
    // The disk files plus the memory entries must equal exactly what Unzip writes.
    std::map<std::string, std::string> both = Tree(root / "out" / "read");
    both.insert(inMemory.begin(), inMemory.end());
    EXPECT_EQ(both, Tree(root / "out" / "unzip"));
}

TEST_F(Zip_UnzipReadingTest, PartsWhoseRawBytesSpanSeveralBatchesAreReadWhole)
{
    // Text that hardly compresses: the parts' raw bytes (several megabytes,
    // some stored, one larger than the rest together) fill several batches.
    std::mt19937 random(7);
    const auto text = [&](std::size_t size) {
        std::string bytes(size, ' ');
        for (char& c : bytes)
            c = static_cast<char>('a' + random() % 26);
        return bytes;
    };
    std::vector<RawEntry> entries;
    for (int i = 0; i < 14; ++i)
        entries.push_back({"t" + std::to_string(i) + "/markup.bcf", text(700 << 10), false, i % 5 == 4});
    entries.push_back({"big/viewpoint.bcfv", text(9 << 20)});
    // An empty entry last checks that a zero-length part also survives the batching.
    entries.push_back({"t0/viewpoint.bcfv", ""});
    MakeArchive(root / "batches.bcf", entries);

    std::vector<Zip_Unzip::MemoryEntry> read;
    std::wstring error;
    ASSERT_TRUE(Zip_Unzip::Read(
        W(root / "batches.bcf"), W(root / "out" / "batches"), [](const std::string&) { return true; }, read, error));
    // Everything is kept, in archive order, so read[i] pairs with entries[i].
    ASSERT_EQ(read.size(), entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i)
    {
        EXPECT_EQ(read[i].name, entries[i].name);
        // Comparing with == inside EXPECT_TRUE keeps a failure from printing megabytes of text.
        EXPECT_TRUE(read[i].data == entries[i].content) << entries[i].name;
    }
}

TEST_F(Zip_UnzipReadingTest, ReadPlacesEachFileOnDiskInMemoryBothOrNowhere)
{
    using P = Zip_Unzip::Placement;
    const std::map<std::string, P> placements = {{"disk.txt", P::Disk},
                                                 {"t/memory.bcfv", P::Memory},
                                                 {"t/both.bcf", P::MemoryAndDisk},
                                                 {"t/skip.png", P::Skip},
                                                 {"t/deflated.bcfv", P::MemoryDeflated},
                                                 {"t/unchecked.bcfv", P::MemoryDeflatedUnchecked}};
    const auto place = [&](const std::string& name) { return placements.at(name); };
    std::vector<RawEntry> entries;
    for (const auto& placement : placements)
        entries.push_back({placement.first, "content of " + placement.first});
    MakeArchive(root / "placed.bcf", entries);

    std::vector<Zip_Unzip::MemoryEntry> read;
    std::wstring error;
    ASSERT_TRUE(Zip_Unzip::Read(W(root / "placed.bcf"), W(root / "out" / "placed"), place, read, error));
    std::map<std::string, std::string> inMemory;
    for (const Zip_Unzip::MemoryEntry& entry : read)
    {
        // Only the files placed so come deflated; inflating them gives the file.
        EXPECT_EQ(entry.deflated, entry.name == "t/deflated.bcfv" || entry.name == "t/unchecked.bcfv") << entry.name;
        std::string text = entry.data;
        if (entry.deflated)
        {
            // The buffer is sized to the declared uncompressed size, and Inflate writes into it.
            text.assign(static_cast<std::size_t>(entry.size), ' ');
            EXPECT_TRUE(Zip_Unzip::Inflate(entry.name, entry.data, entry.crc, entry.size,
                                           reinterpret_cast<unsigned char*>(&text[0]), error));
            // Bytes that no longer match the checksum.
            std::string damaged = text;
            // A checksum off by one must fail, and the error must name the entry.
            EXPECT_FALSE(Zip_Unzip::Inflate(entry.name, entry.data, entry.crc + 1, entry.size,
                                            reinterpret_cast<unsigned char*>(&damaged[0]), error));
            EXPECT_NE(std::wstring::npos, error.find(W(entry.name)));
        }
        inMemory[entry.name] = text;
    }
    EXPECT_EQ(inMemory, (std::map<std::string, std::string>{{"t/both.bcf", "content of t/both.bcf"},
                                                            {"t/deflated.bcfv", "content of t/deflated.bcfv"},
                                                            {"t/unchecked.bcfv", "content of t/unchecked.bcfv"},
                                                            {"t/memory.bcfv", "content of t/memory.bcfv"}}));
    // Only the Disk and MemoryAndDisk placements reach the folder; Skip reaches neither the folder
    // nor memory.
    EXPECT_EQ(Tree(root / "out" / "placed"),
              (std::map<std::string, std::string>{{"disk.txt", "content of disk.txt"},
                                                  {"t/both.bcf", "content of t/both.bcf"}}));

    // A file read nowhere is still checked: its name refuses the archive.
    MakeArchive(root / "climbing.bcf", {{"t/both.bcf", "b"}, {"../skip.png", "x"}});
    const auto skipPictures = [](const std::string& name) {
        // Names longer than four characters that end in ".png" are skipped, and everything else
        // goes to both memory and disk.
        return name.size() > 4 && name.compare(name.size() - 4, 4, ".png") == 0 ? P::Skip : P::MemoryAndDisk;
    };
    // read still holds the entries from the previous call, so its emptiness afterwards shows a
    // failed Read clears it.
    EXPECT_FALSE(Zip_Unzip::Read(W(root / "climbing.bcf"), W(root / "out" / "climbing"), skipPictures, read, error));
    EXPECT_TRUE(read.empty());
    EXPECT_FALSE(error.empty());
    // The valid entry before the climbing name is not written either.
    EXPECT_FALSE(fs::exists(root / "out" / "climbing" / "t" / "both.bcf"));
}

} // namespace

} // namespace test_Zip_UnzipReading
