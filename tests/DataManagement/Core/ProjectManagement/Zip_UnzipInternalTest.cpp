// Our own reading of an archive's central directory against libzip's: the
// end records it takes and the names it reads.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "Zip_UnzipInternal.h"
#include "Zip_UnzipTestSupport.h"
#include "support/TestFifo.h"

namespace test_Zip_UnzipInternal {

namespace {

using namespace zip_test;
using zip_unzip::LayoutEntry;
using zip_unzip::LayoutReading;
using Zip_UnzipInternalTest = ZipFolderTest;

// Overwrites size bytes of bytes at offset at with value, encoded by Put as it encodes the record
// fields. The string keeps its length only while the field fits inside it; the cases below patch
// fields well inside their records.
void Set(std::string& bytes, std::size_t at, std::uint64_t value, int size)
{
    std::string field;
    Put(field, value, size);
    bytes.replace(at, field.size(), field);
}

// True exactly when libzip, through OpenInMemory, accepts the bytes as an archive. Each test uses
// this to fix what libzip makes of the same bytes our reader gets.
bool LibzipOpens(const std::string& bytes)
{
    const zip_unzip::ZipHandle archive(zip_unzip::OpenInMemory(bytes));
    return archive != nullptr;
}

// zip_unzip::ReadLayout works on a descriptor rather than a string, so the bytes go to a file
// first. The descriptor is closed only if open succeeded; a failed open still passes -1 on to the
// reader.
LayoutReading ReadLayout(const fs::path& path, const std::string& bytes, std::vector<LayoutEntry>& entries)
{
    WriteText(path, bytes);
    const int descriptor = ::open(path.string().c_str(), O_RDONLY | O_CLOEXEC);
    const LayoutReading reading = zip_unzip::ReadLayout(descriptor, entries);
    if (descriptor >= 0)
        ::close(descriptor);
    return reading;
}

// The archive's comment holds a second end record, leading to a directory
// that puts an entry elsewhere. Where libzip refuses that record (as it
// refuses it in an archive of its own), the directory read is the real one;
// where libzip may take it, the reading is never the real one alone.
// A file to pack is read whole when it is a regular file (a link followed);
// anything else at its path fails the read without blocking, errno saying why.
TEST_F(Zip_UnzipInternalTest, FilesAreReadWholeOnlyWhenRegular)
{
    // One FIFO serves as a path the reader must refuse and as what ReturnsWithoutBlocking is
    // given. A reader that opened it and waited for a writer would hang instead of returning.
    const test_support::TestFifo fifo((root / "fifo").string());
    ASSERT_TRUE(fifo.Made());
    WriteText(root / "file", "packed");
    fs::create_symlink(root / "file", root / "link");
    const struct
    {
        const char* name;
        bool read;
        int error;
    } cases[] = {{"file", true, 0},
                 {"link", true, 0},
                 {"fifo", false, EINVAL},
                 {"out", false, EINVAL},
                 {"missing", false, ENOENT}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::string content;
        // Starts as the opposite of the expected result, so the check fails if the lambda never
        // stores a result.
        bool read = !c.read;
        // Cleared so that an errno left over from the setup above cannot pass for the reader's
        // own.
        errno = 0;
        int error = 0;
        EXPECT_TRUE(test_support::ReturnsWithoutBlocking(fifo, [&] {
            read = zip_unzip::ReadFileWhole((root / c.name).string(), content);
            // Taken at once, inside the lambda, before anything else that runs can change errno.
            error = errno;
        }));
        EXPECT_EQ(c.read, read);
        if (c.read)
            EXPECT_EQ("packed", content);
        else
            EXPECT_EQ(c.error, error);
    }
}

TEST_F(Zip_UnzipInternalTest, EndRecordsAreTakenWhereLibzipTakesThem)
{
    const std::vector<Member> members = {{"a.txt", "first", ""}, {"b.txt", "second", ""}};
    std::vector<std::uint64_t> offsets;
    std::string prefix = LocalHeaders(members, offsets);
    // The decoy directory names a.txt where the real one does, but b.txt at the local entry
    // appended next ("SECOND"). A reader that followed the decoy would report a different offset
    // for b.txt.
    std::vector<std::uint64_t> decoyOffsets = {offsets[0], prefix.size()};
    prefix += LocalBytes({"b.txt", "SECOND", ""});
    const std::string directory = Directory(members, offsets);
    const std::uint64_t directoryAt = prefix.size();
    prefix += directory;
    const std::string decoy = Directory(members, decoyOffsets);
    const std::uint64_t decoyAt = prefix.size();
    prefix += decoy;
    // The Zip64 end record is appended here, after the decoy directory, so a locator can point at
    // this offset.
    const std::uint64_t zip64At = prefix.size();

    // The decoy's Zip64 record (used by the cases with a locator) and its end record.
    struct Decoy
    {
        std::string zip64 = Zip64EndRecord(2, 0, 0);
        std::string record;
    };
    // A plain end record naming the decoy directory. In it, the cases patch the disk (4),
    // directory disk (6), entries on this disk (8), directory size (12) and comment length (20).
    // For example, a comment length of 500 exceeds the bytes after the record.
    const std::string plain = EndRecord(2, decoy.size(), decoyAt, "");
    // The 0xffff and 0xffffffff fields send a reader to the Zip64 record that the locator names at
    // zip64At.
    const std::string zip64 = Zip64Locator(zip64At) + EndRecord(0xffff, 0xffffffff, 0xffffffff, "");
    const std::size_t disks = 4; // the locator's disk field, read by libzip as two of 16 bits
    const struct
    {
        const char* name;
        std::function<void(Decoy&)> make;
        bool libzipTakes;
    } cases[] = {{"a record libzip takes", [&](Decoy& d) { d.record = plain; }, true},
                 {"another disk", [&](Decoy& d) { Set(d.record = plain, 4, 1, 2); }, false},
                 {"the directory on another disk", [&](Decoy& d) { Set(d.record = plain, 6, 1, 2); }, false},
                 {"entries on the disk other than in all", [&](Decoy& d) { Set(d.record = plain, 8, 1, 2); }, false},
                 {"a comment longer than the file", [&](Decoy& d) { Set(d.record = plain, 20, 500, 2); }, false},
                 {"a directory running past the record",
                  [&](Decoy& d) { Set(d.record = plain, 12, decoy.size() + 200, 4); }, false},
                 {"a Zip64 record libzip takes", [&](Decoy& d) { d.record = zip64; }, true},
                 {"a Zip64 locator naming another disk", [&](Decoy& d) { Set(d.record = zip64, disks, 1, 4); }, false},
                 {"a Zip64 locator naming its record's disk, another",
                  [&](Decoy& d) {
                      // Sets the low half of the locator's disk field to 0xffff; the next line
                      // sets the Zip64 record's own disk number (offset 16) to 1, so the two
                      // disagree.
                      Set(d.record = zip64, disks, 0xffff, 2);
                      Set(d.zip64, 16, 1, 4);
                  },
                  false},
                 {"a Zip64 locator naming its record's disk, this one",
                  [&](Decoy& d) { Set(d.record = zip64, disks, 0xffff, 2); }, true},
                 {"a Zip64 record with entries on the disk other than in all",
                  [&](Decoy& d) {
                      d.record = zip64;
                      // Offset 24 is the Zip64 record's count of entries on this disk. Setting it
                      // to 1 while the total stays 2 makes the counts disagree.
                      Set(d.zip64, 24, 1, 8);
                  },
                  false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Decoy d;
        c.make(d);
        // Every case points the Zip64 record at the decoy directory: its size at offset 40 and its
        // offset at 48.
        Set(d.zip64, 40, decoy.size(), 8);
        Set(d.zip64, 48, decoyAt, 8);
        const std::string body = prefix + d.zip64;
        // Confirms each case's premise. With the decoy record placed last, libzip opens the bytes
        // exactly when libzipTakes says it does.
        EXPECT_EQ(c.libzipTakes, LibzipOpens(body + d.record));

        // The real end record now comes last, and the decoy record is its comment, so libzip opens
        // the result either way.
        const std::string bytes = body + EndRecord(2, directory.size(), directoryAt, d.record);
        ASSERT_TRUE(LibzipOpens(bytes));
        std::vector<LayoutEntry> entries;
        const LayoutReading reading = ReadLayout(root / "decoy.zip", bytes, entries);
        if (c.libzipTakes)
        {
            // Wherever libzip could take the decoy, the two directories disagree, so our reader
            // must not report a plain Read.
            EXPECT_NE(LayoutReading::Read, reading);
            continue;
        }
        EXPECT_EQ(LayoutReading::Read, reading);
        if (reading != LayoutReading::Read)
            continue;
        ASSERT_EQ(2u, entries.size());
        // b.txt must sit at its real offset, not at the decoy's "SECOND" entry.
        EXPECT_EQ(offsets[1], entries[1].offset);
    }
}

// An end record libzip looks at is looked at, however far from the file's end
// (libzip allows bytes after the comment).
TEST_F(Zip_UnzipInternalTest, EndRecordsAreLookedForWhereLibzipLooks)
{
    const std::string archive = Archive({{"a.txt", "first", ""}, {"b.txt", "second", ""}});
    // 65536 trailing bytes still let libzip open the archive, and 65537 do not. These sizes sit on
    // both sides of that edge.
    for (const std::size_t after : {std::size_t(0), std::size_t(65535), std::size_t(65536), std::size_t(65537)})
    {
        SCOPED_TRACE(after);
        const std::string bytes = archive + std::string(after, 'x');
        std::vector<LayoutEntry> entries;
        const LayoutReading reading = ReadLayout(root / "tail.zip", bytes, entries);
        EXPECT_EQ(after <= 65536, LibzipOpens(bytes));
        EXPECT_EQ(LibzipOpens(bytes), reading == LayoutReading::Read);
        // A refused archive leaves entries empty.
        EXPECT_EQ(reading == LayoutReading::Read ? 2u : 0u, entries.size());
    }
}

// An entry's name reads as libzip reads it, Unicode Path field or not.
TEST_F(Zip_UnzipInternalTest, NamesReadAsLibzipReadsThem)
{
    const std::string grun = "Notiz_Gr\xc3\xbcn.txt";
    const std::string ascii = "Notiz_Gruen.txt";
    const std::string cp437 = "Notiz_Gr\x81n.txt";
    // Byte 4 of the Unicode Path field is its version, after the two-byte id and two-byte length.
    // The copy changes it to 2.
    std::string version2 = UnicodePath(ascii, grun);
    version2[4] = 2;
    const struct
    {
        const char* name;
        std::string stored;
        std::string extra;
        std::string read;
    } cases[] = {
        {"no field", cp437, "", cp437},
        {"a field over an ASCII name", ascii, UnicodePath(ascii, grun), grun},
        {"a field over a name in code page 437", cp437, UnicodePath(cp437, grun), grun},
        {"a field after another one", ascii, std::string("\x0a\x00\x02\x00\x00\x00", 6) + UnicodePath(ascii, grun),
         grun},
        {"a field with the checksum of another name", ascii, UnicodePath(cp437, grun), ascii},
        {"a field of another version", ascii, version2, ascii},
        {"a field naming nothing", ascii, UnicodePath(ascii, ""), ascii},
        {"a field naming in code page 437", ascii, UnicodePath(ascii, cp437), ascii},
        {"a field naming with an overlong sequence, which libzip takes", ascii, UnicodePath(ascii, "x\xc0\xafy"),
         "x\xc0\xafy"},
        {"a second field after one that does not count", ascii, UnicodePath(cp437, grun) + UnicodePath(ascii, "z"),
         ascii},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string bytes = Archive({{c.stored, "content", c.extra}});
        std::vector<LayoutEntry> entries;
        ASSERT_EQ(LayoutReading::Read, ReadLayout(root / "names.zip", bytes, entries));
        ASSERT_EQ(1u, entries.size());
        EXPECT_EQ(c.stored, entries[0].name);
        EXPECT_EQ(c.read, entries[0].nameAsRead);
        const zip_unzip::ZipHandle archive(zip_unzip::OpenInMemory(bytes));
        ASSERT_NE(nullptr, archive);
        // Each expected read name is checked against libzip's raw name for entry 0, so the table
        // cannot drift from what libzip does.
        EXPECT_STREQ(c.read.c_str(), zip_get_name(archive.get(), 0, ZIP_FL_ENC_RAW));
    }
}

} // namespace

} // namespace test_Zip_UnzipInternal
