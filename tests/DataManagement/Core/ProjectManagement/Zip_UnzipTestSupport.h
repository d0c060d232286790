#pragma once

// Shared by the tests of the pieces of Zip_Unzip: hostile archives made with
// libzip or byte by byte, the files of a folder, and a fixture with a
// temporary folder.

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>

#include <boost/filesystem.hpp>
#include <zip.h>
#include <zlib.h>

#include "support/Spawn.h"
#include "support/TempFolder.h"
#include "support/TestFiles.h"

namespace zip_test {

namespace fs = boost::filesystem;

inline std::wstring W(const fs::path& path) { return std::wstring(path.string().begin(), path.string().end()); }

using test_support::ReadText;
using test_support::WriteText;

// Every regular file below the folder by its relative name, with its content.
inline std::map<std::string, std::string> Tree(const fs::path& root)
{
    std::map<std::string, std::string> files;
    for (fs::recursive_directory_iterator it(root), end; it != end; ++it)
        if (fs::is_regular_file(it->path()))
            files[fs::relative(it->path(), root).string()] = ReadText(it->path());
    return files;
}

struct RawEntry
{
    std::string name;
    std::string content;
    bool symlink = false;
    bool store = false;
};

// Writes an archive with exactly these entry names, however hostile.
inline void MakeArchive(const fs::path& path, const std::vector<RawEntry>& entries)
{
    int code = 0;
    zip_t* archive = zip_open(path.string().c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    ASSERT_NE(archive, nullptr);
    for (const RawEntry& entry : entries)
    {
        zip_source_t* source = zip_source_buffer(archive, entry.content.data(), entry.content.size(), 0);
        ASSERT_NE(source, nullptr);
        const zip_int64_t index = zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_ENC_RAW);
        ASSERT_GE(index, 0) << entry.name;
        ASSERT_EQ(zip_set_file_compression(archive, index, entry.store ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0), 0);
        if (entry.symlink)
        {
            ASSERT_EQ(zip_file_set_external_attributes(archive, index, 0, ZIP_OPSYS_UNIX,
                                                       static_cast<zip_uint32_t>(S_IFLNK | 0777) << 16),
                      0);
        }
    }
    ASSERT_EQ(zip_close(archive), 0);
}

// Other readers test the archive where installed: unzip and Python's zipfile.
inline void ExpectEveryReaderTakes(const fs::path& archive)
{
    const std::string path = archive.string();
    const std::vector<std::vector<std::string>> readers = {
        {"unzip", "-tqq", path},
        {"python3", "-c", "import sys, zipfile; sys.exit(zipfile.ZipFile(sys.argv[1]).testzip() is not None)", path}};
    for (const std::vector<std::string>& reader : readers)
    {
        const pid_t child = test_support::Spawn(reader, -1, -1, -1);
        if (child < 0)
            continue; // not installed here
        int status = 0;
        ASSERT_EQ(child, waitpid(child, &status, 0));
        if (WIFEXITED(status) && WEXITSTATUS(status) == 127)
            continue; // not installed here
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << reader[0] << " on " << path;
    }
}

// Whether a reader runs the command with exit 0; false also when it is not installed (exit 127).
inline bool ReaderAccepts(const std::vector<std::string>& command, bool& installed)
{
    installed = false;
    const pid_t child = test_support::Spawn(command, -1, -1, -1);
    if (child < 0)
        return false;
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return false;
    installed = WEXITSTATUS(status) != 127;
    return WEXITSTATUS(status) == 0;
}

// Where the central directory headers of an archive's bytes lie, as its
// last end record gives them (no Zip64), each with its local header offset.
struct CentralHeader
{
    std::size_t at = 0;
    std::uint32_t localOffset = 0;
};
inline std::uint32_t Field32(const std::string& bytes, std::size_t at)
{
    return static_cast<unsigned char>(bytes[at]) | (static_cast<unsigned char>(bytes[at + 1]) << 8)
           | (static_cast<unsigned char>(bytes[at + 2]) << 16)
           | (static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 3])) << 24);
}
inline std::uint32_t Field16(const std::string& bytes, std::size_t at) { return Field32(bytes, at) & 0xffff; }
inline void SetField32(std::string& bytes, std::size_t at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xff);
}
inline std::vector<CentralHeader> CentralHeaders(const std::string& bytes, std::size_t& directoryAt, std::size_t& endAt)
{
    endAt = bytes.rfind(std::string("PK\x05\x06", 4));
    directoryAt = Field32(bytes, endAt + 16);
    std::vector<CentralHeader> headers;
    for (std::size_t at = directoryAt; at < endAt && Field32(bytes, at) == 0x02014b50;)
    {
        headers.push_back(CentralHeader{at, Field32(bytes, at + 42)});
        at += 46 + Field16(bytes, at + 28) + Field16(bytes, at + 30) + Field16(bytes, at + 32);
    }
    return headers;
}

// Swaps where two central directory headers (at those places) say their entries lie.
inline void SwapLocalOffsets(std::string& bytes, std::size_t first, std::size_t second)
{
    const std::uint32_t offset = Field32(bytes, first + 42);
    SetField32(bytes, first + 42, Field32(bytes, second + 42));
    SetField32(bytes, second + 42, offset);
}

// Appends a second central directory and end record in which the first two
// entries trade places: readers that take the first directory and readers
// that take the last find the entries in different places.
inline void AppendSwappedDirectory(std::string& bytes)
{
    std::size_t directoryAt = 0;
    std::size_t endAt = 0;
    const std::vector<CentralHeader> headers = CentralHeaders(bytes, directoryAt, endAt);
    ASSERT_GE(headers.size(), 2u);
    std::string directory = bytes.substr(directoryAt, endAt - directoryAt);
    SwapLocalOffsets(directory, headers[0].at - directoryAt, headers[1].at - directoryAt);
    std::string end = bytes.substr(endAt, 22);
    SetField32(end, 16, static_cast<std::uint32_t>(bytes.size()));
    bytes += directory + end;
}

// Archives byte by byte, their entries stored.

inline void Put(std::string& bytes, std::uint64_t value, int size)
{
    for (int i = 0; i < size; ++i)
        bytes += static_cast<char>((value >> (8 * i)) & 0xff);
}

inline std::uint32_t Crc(const std::string& bytes)
{
    return static_cast<std::uint32_t>(
        crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

// A stored entry: its name as written, its bytes and its central extra fields.
struct Member
{
    std::string name;
    std::string data;
    std::string extra;
};

inline std::string LocalBytes(const Member& member)
{
    std::string header = "PK\x03\x04";
    for (const std::uint64_t field : {20, 0, 0, 0, 0x21})
        Put(header, field, 2);
    Put(header, Crc(member.data), 4);
    Put(header, member.data.size(), 4);
    Put(header, member.data.size(), 4);
    Put(header, member.name.size(), 2);
    Put(header, 0, 2);
    return header + member.name + member.data;
}

inline std::string CentralBytes(const Member& member, std::uint64_t offset)
{
    std::string header = "PK\x01\x02";
    for (const std::uint64_t field : {20, 20, 0, 0, 0, 0x21})
        Put(header, field, 2);
    Put(header, Crc(member.data), 4);
    Put(header, member.data.size(), 4);
    Put(header, member.data.size(), 4);
    Put(header, member.name.size(), 2);
    Put(header, member.extra.size(), 2);
    Put(header, 0, 8); // comment length, disk, attributes
    Put(header, 0, 2);
    Put(header, offset, 4);
    return header + member.name + member.extra;
}

inline std::string EndRecord(std::uint64_t count, std::uint64_t size, std::uint64_t offset, const std::string& comment,
                             std::uint16_t disk = 0)
{
    std::string record = "PK\x05\x06";
    Put(record, disk, 2);
    Put(record, disk, 2);
    Put(record, count, 2);
    Put(record, count, 2);
    Put(record, size, 4);
    Put(record, offset, 4);
    Put(record, comment.size(), 2);
    return record + comment;
}

inline std::string Zip64EndRecord(std::uint64_t count, std::uint64_t size, std::uint64_t offset)
{
    std::string record = "PK\x06\x06";
    Put(record, 44, 8);
    Put(record, 45, 2);
    Put(record, 45, 2);
    Put(record, 0, 8); // disks
    Put(record, count, 8);
    Put(record, count, 8);
    Put(record, size, 8);
    Put(record, offset, 8);
    return record;
}

inline std::string Zip64Locator(std::uint64_t recordAt, std::uint32_t disk = 0)
{
    std::string locator = "PK\x06\x07";
    Put(locator, disk, 4);
    Put(locator, recordAt, 8);
    Put(locator, 1, 4);
    return locator;
}

// An Info-ZIP Unicode Path field naming an entry stored under another name.
inline std::string UnicodePath(const std::string& stored, const std::string& name)
{
    std::string field;
    Put(field, 0x7075, 2);
    Put(field, 5 + name.size(), 2);
    Put(field, 1, 1);
    Put(field, Crc(stored), 4);
    return field + name;
}

// The members' local headers one after the other; where each lies.
inline std::string LocalHeaders(const std::vector<Member>& members, std::vector<std::uint64_t>& offsets)
{
    std::string bytes;
    for (const Member& member : members)
    {
        offsets.push_back(bytes.size());
        bytes += LocalBytes(member);
    }
    return bytes;
}

inline std::string Directory(const std::vector<Member>& members, const std::vector<std::uint64_t>& offsets)
{
    std::string directory;
    for (std::size_t i = 0; i < members.size(); ++i)
        directory += CentralBytes(members[i], offsets[i]);
    return directory;
}

// A plain archive of the members.
inline std::string Archive(const std::vector<Member>& members)
{
    std::vector<std::uint64_t> offsets;
    std::string bytes = LocalHeaders(members, offsets);
    const std::string directory = Directory(members, offsets);
    const std::uint64_t directoryAt = bytes.size();
    return bytes + directory + EndRecord(members.size(), directory.size(), directoryAt, "");
}

// A temporary folder with an empty "out" folder in it.
class ZipFolderTest : public ::testing::Test
{
protected:
    void SetUp() override { fs::create_directories(root / "out"); }

    test_support::TempFolder temp{"zip-unzip"};
    const fs::path root = temp.Path();
};

} // namespace zip_test
