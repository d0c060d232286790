#include <gtest/gtest.h>

#include <string>

#include <sys/stat.h>

#include <boost/filesystem.hpp>
#include <pugixml.hpp>

#include "ControllerXMLTreeDiskSink.h"
#include "StringConversions.h"
#include "support/TempFolder.h"
#include "support/TestFiles.h"
#include "support/TestFifo.h"

namespace test_ControllerXMLTreeDiskSink {

using namespace Korvalith_internal;
namespace fs = boost::filesystem;

namespace {

std::wstring W(const fs::path& path) { return VARZO::StringConversions::StringToWstring(path.string()); }

// The operations act on the paths as given; a file copied onto itself stays
// whole, and a folder cannot be made below a file.
TEST(ControllerXMLTreeDiskSink, WritesAtThePathsGiven)
{
    test_support::TempFolder temp{"disk-sink"};
    const fs::path root = temp.Path();
    test_support::WriteText(root / "picture.png", "png bytes");
    ControllerXMLTreeDiskSink disk;
    pugi::xml_document document;
    document.append_child("Markup");
    EXPECT_TRUE(disk.SaveDocument(document, W(root / "markup.bcf"), "\t", pugi::format_indent));
    EXPECT_NE(std::string::npos, test_support::ReadText(root / "markup.bcf").find("<Markup />"));
    EXPECT_TRUE(disk.SaveBytes(W(root / "bytes.bin"), reinterpret_cast<const unsigned char*>("b"), 1));
    EXPECT_EQ("b", test_support::ReadText(root / "bytes.bin"));
    EXPECT_TRUE(disk.CopyFile(W(root / "picture.png"), W(root / "t" / "copy.png")));
    EXPECT_EQ("png bytes", test_support::ReadText(root / "t" / "copy.png"));
    EXPECT_FALSE(disk.CopyFile(W(root / "missing.png"), W(root / "t" / "missing.png")));
    EXPECT_TRUE(disk.CopyFile(W(root / "picture.png"), W(root / "." / "picture.png")));
    EXPECT_EQ("png bytes", test_support::ReadText(root / "picture.png"));
    // Something there already is kept.
    EXPECT_TRUE(disk.CarryFile(W(root / "bytes.bin"), W(root / "t" / "copy.png")));
    EXPECT_EQ("png bytes", test_support::ReadText(root / "t" / "copy.png"));
    EXPECT_TRUE(disk.Exists(W(root / "t")));
    EXPECT_TRUE(disk.CreateFolder(W(root / "u")));
    EXPECT_TRUE(fs::is_directory(root / "u"));
    EXPECT_FALSE(disk.CreateFolder(W(root / "markup.bcf" / "below")));
}

// A copy reads the file it opened, without blocking: a FIFO or a link put
// where a regular file was found gives false, and the target stays as it was.
// A copy takes the source's permissions, as copy_file does.
TEST(ControllerXMLTreeDiskSink, CopiesOnlyARegularFileItOpened)
{
    test_support::TempFolder temp{"disk-sink"};
    const fs::path root = temp.Path();
    test_support::WriteText(root / "picture.png", "png bytes");
    ASSERT_EQ(0, ::chmod((root / "picture.png").c_str(), 0640));
    const test_support::TestFifo fifo((root / "fifo.png").string());
    ASSERT_TRUE(fifo.Made());
    fs::create_symlink(root / "picture.png", root / "link.png");
    test_support::WriteText(root / "copy.png", "kept");
    ControllerXMLTreeDiskSink disk;
    for (const char* name : {"fifo.png", "link.png"})
    {
        SCOPED_TRACE(name);
        bool copied = true;
        EXPECT_TRUE(test_support::ReturnsWithoutBlocking(
            fifo, [&] { copied = disk.CopyRegularFile(W(root / name), W(root / "copy.png")); }));
        EXPECT_FALSE(copied);
        EXPECT_EQ("kept", test_support::ReadText(root / "copy.png"));
    }
    EXPECT_TRUE(disk.CopyRegularFile(W(root / "picture.png"), W(root / "copy.png")));
    EXPECT_EQ("png bytes", test_support::ReadText(root / "copy.png"));
    EXPECT_EQ(fs::owner_read | fs::owner_write | fs::group_read, fs::status(root / "copy.png").permissions());
}

} // namespace

} // namespace test_ControllerXMLTreeDiskSink
