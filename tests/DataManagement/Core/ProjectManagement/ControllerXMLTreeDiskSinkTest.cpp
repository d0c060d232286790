#include <gtest/gtest.h>

#include <string>

#include <boost/filesystem.hpp>
#include <pugixml.hpp>

#include "ControllerXMLTreeDiskSink.h"
#include "StringConversions.h"
#include "support/TempFolder.h"
#include "support/TestFiles.h"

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

} // namespace

} // namespace test_ControllerXMLTreeDiskSink
