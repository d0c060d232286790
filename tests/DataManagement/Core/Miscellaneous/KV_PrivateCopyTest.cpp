/*
 * Tests KV_PrivateCopy, which copies the leading bytes of a source descriptor into a file in a
 * given folder without adding a name there. Make does this in one call and returns -1 with a
 * reason that names the folder when it fails. Begin returns a descriptor already at the full
 * length and reports through Way whether the blocks were only reserved. Only a Reserved copy then
 * needs Fill, which honours an atomic stop flag.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include <boost/filesystem.hpp>

#include "KV_PrivateCopy.h"
#include "support/TempFolder.h"
#include "support/TestFiles.h"

namespace test_KV_PrivateCopy {

using Korvalith_internal::KV_PrivateCopy;
namespace fs = boost::filesystem;

namespace {

// Reads with pread from offset 0 upward, so the descriptor's own position neither matters nor
// moves. It stops at the first zero or negative return, so an error ends it with what was read so
// far.
std::string ReadAll(int descriptor)
{
    std::string bytes;
    char buffer[4096];
    for (off_t at = 0;;)
    {
        const ssize_t got = ::pread(descriptor, buffer, sizeof buffer, at);
        if (got <= 0)
            return bytes;
        bytes.append(buffer, static_cast<std::size_t>(got));
        at += got;
    }
}

// The copy holds the bytes asked for and has no name in its folder; a folder
// that cannot hold it gives the reason with the folder's path.
TEST(KV_PrivateCopy, CopiesTheBytesWithoutANameOrSaysWhy)
{
    test_support::TempFolder temp;
    const fs::path folder = temp.Path();
    std::string content;
    // Appends "0,", "1,", … until there are at least 300000 bytes, far more than one 4096-byte
    // read in ReadAll.
    for (int i = 0; content.size() < 300000; ++i)
        content += std::to_string(i) + ",";
    test_support::WriteText(folder / "source.bcf", content);
    const int source = ::open((folder / "source.bcf").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(source, 0);

    const struct
    {
        const char* name;
        std::uint64_t size;
    } cases[] = {{"whole", content.size()}, {"the first part", 1000}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::string why;
        const int copy = KV_PrivateCopy::Make(source, c.size, folder.string(), why);
        ASSERT_GE(copy, 0) << why;
        EXPECT_EQ(content.substr(0, c.size), ReadAll(copy));
        // Only source.bcf may be listed, because the copy leaves no name in the folder.
        EXPECT_EQ(1, std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
        ::close(copy);
    }

    std::string why;
    // A folder that does not exist makes Make return -1, with a reason holding the folder's path
    // and the ENOENT text.
    EXPECT_EQ(-1, KV_PrivateCopy::Make(source, content.size(), (folder / "missing").string(), why));
    EXPECT_NE(std::string::npos, why.find((folder / "missing").string())) << why;
    EXPECT_NE(std::string::npos, why.find("No such file or directory")) << why;
    ::close(source);
}

// Begin takes the room first (or shares the blocks), so that a want of it
// shows before the bytes are copied; Fill copies them, and a stop ends it
// with the reason.
TEST(KV_PrivateCopy, BeginTakesTheRoomAndFillCopiesUnlessStopped)
{
    test_support::TempFolder temp;
    const fs::path folder = temp.Path();
    // 3u << 20 gives 3 MiB of 'b'.
    const std::string content(3u << 20, 'b');
    test_support::WriteText(folder / "source.bcf", content);
    const int source = ::open((folder / "source.bcf").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(source, 0);

    const struct
    {
        const char* name;
        bool stop;
    } cases[] = {{"let run", false}, {"stopped", true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::string why;
        KV_PrivateCopy::Way way = KV_PrivateCopy::Way::Copied;
        const int copy = KV_PrivateCopy::Begin(source, content.size(), folder.string(), why, way);
        ASSERT_GE(copy, 0) << why;
        // The size is checked straight after Begin, before any Fill, because the room is taken
        // first.
        EXPECT_EQ(static_cast<off_t>(content.size()), ::lseek(copy, 0, SEEK_END));
        if (way == KV_PrivateCopy::Way::Reserved)
        {
            const std::atomic<bool> stop{c.stop};
            EXPECT_EQ(!c.stop, KV_PrivateCopy::Fill(source, copy, content.size(), folder.string(), why, stop));
            if (c.stop)
            {
                EXPECT_NE(std::string::npos, why.find(folder.string())) << why;
            }
        }
        // After a stopped Fill the bytes are left unchecked; otherwise Fill or Begin has copied
        // them all.
        if (!c.stop || way != KV_PrivateCopy::Way::Reserved)
        {
            EXPECT_EQ(content, ReadAll(copy));
        }
        ::close(copy);
    }
    ::close(source);
}

} // namespace

} // namespace test_KV_PrivateCopy
