/*
 * Tests ArchiveWriter, which keeps saved documents, bytes, copies and folders in memory under
 * their names inside the archive and packs them into a zip file only when Write is called. Each
 * test saves through the writer, calls Write, then reads the archive back with libzip and compares
 * entries, names and compression methods. A later save to the same normalised name replaces an
 * earlier one, and a writer ended without Write leaves no file. Ranked views let several threads
 * write through one writer at once.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <boost/filesystem.hpp>
#include <pugixml.hpp>
#include <zip.h>

#include "ArchiveWriter.h"
#include "StringConversions.h"
#include "support/TempFolder.h"
#include "support/TestArchives.h"
#include "support/TestFiles.h"

namespace test_ArchiveWriter {

using namespace Korvalith_internal;
namespace fs = boost::filesystem;

namespace {

// Converts the path's narrow string to the wide form the writer's methods take.
std::wstring W(const fs::path& path) { return VARZO::StringConversions::StringToWstring(path.string()); }

// A document of one empty root element, so its saved text holds "<Name />" for that root name.
pugi::xml_document Document(const std::string& root)
{
    pugi::xml_document document;
    document.append_child(root.c_str());
    return document;
}

// Name and compression method of each entry, in archive order.
std::vector<std::pair<std::string, zip_uint16_t>> Listing(const fs::path& archive)
{
    std::vector<std::pair<std::string, zip_uint16_t>> listing;
    int code = 0;
    // If the open fails, zip stays null and the listing comes back empty; the error code is not
    // looked at.
    zip_t* zip = zip_open(archive.string().c_str(), ZIP_RDONLY, &code);
    for (zip_int64_t i = 0; zip != nullptr && i < zip_get_num_entries(zip, 0); ++i)
    {
        zip_stat_t stat;
        // An entry whose stat fails is left out of the listing.
        if (zip_stat_index(zip, static_cast<zip_uint64_t>(i), 0, &stat) == 0)
            listing.emplace_back(stat.name, stat.comp_method);
    }
    if (zip != nullptr)
        zip_close(zip);
    return listing;
}

// The files are kept by their names inside the archive; the last file of a
// name counts, and the archive lists the files as packing a folder would.
TEST(ArchiveWriter, KeepsTheFilesInMemoryAndPacksThemInFolderOrder)
{
    test_support::TempFolder temp{"archive-writer"};
    const fs::path root = temp.Path();
    test_support::WriteText(root / "picture.png", "png bytes");
    // Empty, so each name starts with a slash; the archive's entries show no leading slash.
    const std::wstring folder; // the archive's top
    {
        ArchiveWriter writer;
        EXPECT_TRUE(writer.CreateFolder(folder + L"/a"));
        EXPECT_TRUE(writer.CreateFolder(folder + L"/empty"));
        pugi::xml_document first = Document("First");
        pugi::xml_document second = Document("Second");
        EXPECT_TRUE(writer.SaveDocument(first, folder + L"/a/markup.bcf", "\t", pugi::format_indent));
        // "/a/./markup.bcf" names the same entry as the save above, so this document replaces the
        // first one.
        EXPECT_TRUE(writer.SaveDocument(second, folder + L"/a/./markup.bcf", "\t", pugi::format_indent));
        // Enough documents for several batches on several workers.
        for (int i = 0; i < 150; ++i)
        {
            pugi::xml_document many = Document("Part" + std::to_string(i));
            EXPECT_TRUE(writer.SaveDocument(many, folder + L"/many/" + std::to_wstring(i) + L".bcfv", "\t",
                                            pugi::format_indent));
        }
        EXPECT_TRUE(writer.SaveBytes(folder + L"/a.txt", reinterpret_cast<const unsigned char*>("t"), 1));
        // Reported as saved, yet no entry for it appears in the archive.
        EXPECT_TRUE(writer.SaveBytes(folder + L"/.hidden", reinterpret_cast<const unsigned char*>("h"), 1));
        EXPECT_TRUE(writer.CopyFile(W(root / "picture.png"), folder + L"/b/c/picture.png"));
        // A missing source fails and leaves no entry behind.
        EXPECT_FALSE(writer.CopyFile(W(root / "missing.png"), folder + L"/b/missing.png"));
        // Folder b/c exists because the copied file's path implies it, although it was never
        // created.
        EXPECT_TRUE(writer.Exists(folder + L"/b/c"));
        EXPECT_TRUE(writer.Exists(folder + L"/empty"));
        EXPECT_FALSE(writer.Exists(folder + L"/b/missing.png"));
        std::wstring error;
        // The error text is narrowed char by char, only for the failure message.
        ASSERT_TRUE(writer.Write(W(root / "out.bcf"), error)) << std::string(error.begin(), error.end());
    }
    const std::map<std::string, std::string> entries = test_support::ArchiveEntries(root / "out.bcf");
    EXPECT_NE(std::string::npos, entries.at("a/markup.bcf").find("<Second />"));
    EXPECT_EQ(std::string::npos, entries.at("a/markup.bcf").find("<First"));
    EXPECT_NE(std::string::npos, entries.at("many/149.bcfv").find("<Part149 />"));
    EXPECT_EQ("png bytes", entries.at("b/c/picture.png"));
    EXPECT_EQ(0u, entries.count(".hidden"));

    std::vector<std::string> names;
    std::map<std::string, zip_uint16_t> methods;
    for (const auto& entry : Listing(root / "out.bcf"))
    {
        // Keeps every name outside many/, plus the many/ folder entry itself.
        if (entry.first.compare(0, 5, "many/") != 0 || entry.first == "many/")
            names.push_back(entry.first);
        methods[entry.first] = entry.second;
    }
    // Folders carry a trailing slash and are followed by their contents: a/ and a/markup.bcf come
    // before a.txt, although a byte-wise sort would put a.txt first ('.' is 0x2E, '/' is 0x2F).
    EXPECT_EQ((std::vector<std::string>{"a/", "a/markup.bcf", "a.txt", "b/", "b/c/", "b/c/picture.png", "empty/",
                                        "many/"}),
              names);
    EXPECT_EQ(ZIP_CM_DEFLATE, methods.at("a/markup.bcf"));
    EXPECT_EQ(ZIP_CM_DEFLATE, methods.at("b/c/picture.png")); // its bytes in stored blocks
    // 150 files under many/ plus the 8 names above, so no other entry was packed, such as the
    // hidden file or the missing copy.
    EXPECT_EQ(150u + 8u, methods.size());
}

// A writer handed paths that name places on disk writes nothing there: every
// file, folder and copy lands in the archive under that path's names.
TEST(ArchiveWriter, WritesIntoTheArchiveAndNowhereElse)
{
    test_support::TempFolder temp{"archive-writer-only"};
    const fs::path root = temp.Path();
    test_support::WriteText(root / "picture.png", "png bytes");
    {
        ArchiveWriter writer;
        pugi::xml_document document = Document("Markup");
        EXPECT_TRUE(writer.SaveDocument(document, W(root / "t" / "markup.bcf"), "\t", pugi::format_indent));
        EXPECT_TRUE(writer.SaveBytes(W(root / "bytes.bin"), reinterpret_cast<const unsigned char*>("b"), 1));
        EXPECT_TRUE(writer.CopyFile(W(root / "picture.png"), W(root / "u" / "copy.png")));
        EXPECT_TRUE(writer.CarryFile(W(root / "picture.png"), W(root / "carried.png")));
        EXPECT_TRUE(writer.CreateFolder(W(root / "empty")));
        EXPECT_TRUE(writer.Exists(W(root / "t")));
        EXPECT_FALSE(writer.Exists(W(root / "picture.png"))); // on disk, not in the archive
        // No name at all is no file.
        EXPECT_FALSE(writer.SaveBytes(L"/./", reinterpret_cast<const unsigned char*>("x"), 1));

        std::wstring error;
        ASSERT_TRUE(writer.Write(W(root / "out.bcf"), error)) << std::string(error.begin(), error.end());
    }
    std::vector<std::string> onDisk;
    // Only the archive and the source picture are on disk, so no save wrote to the folder itself.
    for (fs::directory_iterator entry(root), end; entry != end; ++entry)
        onDisk.push_back(entry->path().filename().string());
    std::sort(onDisk.begin(), onDisk.end());
    EXPECT_EQ((std::vector<std::string>{"out.bcf", "picture.png"}), onDisk);

    // Entries are named by the absolute path without its leading root; for a root of /tmp/x the
    // prefix is tmp/x/.
    const std::string prefix = root.relative_path().generic_string() + "/";
    const std::map<std::string, std::string> entries = test_support::ArchiveEntries(root / "out.bcf");
    EXPECT_NE(std::string::npos, entries.at(prefix + "t/markup.bcf").find("<Markup />"));
    EXPECT_EQ("b", entries.at(prefix + "bytes.bin"));
    EXPECT_EQ("png bytes", entries.at(prefix + "u/copy.png"));
    EXPECT_EQ("png bytes", entries.at(prefix + "carried.png"));
    // The empty folder is stored as an entry of its own with a trailing slash.
    EXPECT_EQ(1u, entries.count(prefix + "empty/"));
}

// A save that fails on the way drops what its workers still pack.
TEST(ArchiveWriter, AWriterEndedBeforeWritingLeavesNothing)
{
    test_support::TempFolder temp{"archive-writer-dropped"};
    const fs::path root = temp.Path();
    {
        // The writer goes out of scope with 300 documents saved and Write never called.
        ArchiveWriter writer;
        for (int i = 0; i < 300; ++i)
        {
            pugi::xml_document document = Document("Part" + std::to_string(i));
            ASSERT_TRUE(writer.SaveDocument(document, std::to_wstring(i) + L".bcfv", "\t", pugi::format_indent));
        }
    }
    // No archive and no partial file was left in the folder.
    EXPECT_TRUE(fs::is_empty(root));
}

// Threads writing through ranked views of one writer write side by side. A file several of them
// carry to one name comes from the thread of the lowest order, whichever
// comes first; something written there is never replaced by a carried file.
TEST(ArchiveWriter, RankedThreadsShareTheWriterAndTheLowestOrderCarriesAFile)
{
    test_support::TempFolder temp{"archive-writer-threads"};
    const fs::path root = temp.Path();
    const std::wstring folder; // the archive's top
    constexpr int kThreads = 6;
    for (int order = 0; order < kThreads; ++order)
        test_support::WriteText(root / ("source" + std::to_string(order) + ".pdf"), "from " + std::to_string(order));
    {
        ArchiveWriter writer;
        const auto work = [&](int order) {
            // Each thread writes through its own ranked view; the order ranks its carried files
            // against those of other views.
            ArchiveWriter::Ranked sink(writer, static_cast<std::uint64_t>(order));
            const std::wstring source = W(root / ("source" + std::to_string(order) + ".pdf"));
            // Every thread carries its own source to shared.pdf; the archive keeps order 0's copy,
            // even though order 0 runs last.
            EXPECT_TRUE(sink.CarryFile(source, folder + L"/shared.pdf"));
            // written.txt already holds bytes saved through the writer, so none of these carried
            // copies replaces them.
            EXPECT_TRUE(sink.CarryFile(source, folder + L"/written.txt"));
            for (int i = 0; i < 40; ++i)
            {
                pugi::xml_document document = Document("T" + std::to_string(order) + "_" + std::to_string(i));
                EXPECT_TRUE(sink.SaveDocument(
                    document, folder + L"/t" + std::to_wstring(order) + L"/" + std::to_wstring(i) + L".bcfv", "\t",
                    pugi::format_indent));
            }
        };
        EXPECT_TRUE(writer.SaveBytes(folder + L"/written.txt", reinterpret_cast<const unsigned char*>("w"), 1));
        std::vector<std::thread> threads;
        // Started from the highest order down, and order 0 runs only after all have joined, so the
        // lowest order never comes first.
        for (int order = kThreads - 1; order >= 1; --order)
            threads.emplace_back(work, order);
        for (std::thread& thread : threads)
            thread.join();
        work(0); // last, on the writer's own thread
        // A missing source fails, and other.pdf never appears in the archive.
        EXPECT_FALSE(writer.CarryFile(W(root / "missing.pdf"), folder + L"/other.pdf"));

        std::wstring error;
        ASSERT_TRUE(writer.Write(W(root / "out.bcf"), error)) << std::string(error.begin(), error.end());
    }
    const std::map<std::string, std::string> entries = test_support::ArchiveEntries(root / "out.bcf");
    EXPECT_EQ("from 0", entries.at("shared.pdf"));
    EXPECT_EQ("w", entries.at("written.txt"));
    EXPECT_EQ(0u, entries.count("other.pdf"));
    // Each thread's 40 documents are all present, each with its own root element.
    for (int order = 0; order < kThreads; ++order)
        for (int i = 0; i < 40; ++i)
            EXPECT_NE(std::string::npos, entries.at("t" + std::to_string(order) + "/" + std::to_string(i) + ".bcfv")
                                             .find("<T" + std::to_string(order) + "_" + std::to_string(i) + " />"));
}

} // namespace

} // namespace test_ArchiveWriter
