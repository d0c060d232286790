#pragma once

// Shared by the tests of archives from other tools and of hostile archives:
// archives written by the test with libzip, an offline file project of the
// process-wide manager, and schema checks of every part of a saved archive.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <boost/filesystem.hpp>
#include <zip.h>

#include "ControllerXMLTreeTestSupport.h"
#include "KV_ArchiveFiles.h"
#include "KV_Exception.h"
#include "KV_Issue.h"
#include "KV_Project.h"
#include "KV_ProjectManager.h"
#include "KV_SnapShot.h"
#include "KV_ViewPoint.h"
#include "StringConversions.h"
#include "support/TestManager.h"
#include "support/TestPaths.h"
#include "support/TestPictures.h"

namespace bcf_archive_test {

using namespace Korvalith_internal;
namespace fs = boost::filesystem;

using Entries = std::map<std::string, std::string>;

inline std::wstring W(const std::string& text) { return xml_test::Wide(text); }
inline std::string N(const std::wstring& text) { return xml_test::Narrow(text); }

inline std::string ReferenceArchive(const std::string& relative, const std::string& version = "2.1")
{
    return test_support::SharedDir() + "/bcf/testcases/" + version + "/" + relative;
}

// Every entry of an archive by name; a name ending in "/" is a folder entry.
inline Entries ReadArchive(const std::string& path)
{
    Entries entries;
    int code = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &code);
    if (archive == nullptr)
        return entries;
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i)
    {
        zip_stat_t stat;
        zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &stat);
        std::string content(stat.size, '\0');
        zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
        if (file != nullptr)
        {
            zip_fread(file, content.data(), content.size());
            zip_fclose(file);
        }
        entries[stat.name] = content;
    }
    zip_close(archive);
    return entries;
}

// Compresses each entry by the method chosen for its name; libzip's default where none is chosen.
using MethodFor = std::function<zip_int32_t(const std::string& name)>;

inline bool WriteArchive(const std::string& path, const Entries& entries, const MethodFor& method = MethodFor())
{
    int code = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (archive == nullptr)
        return false;
    for (const auto& entry : entries)
    {
        if (!entry.first.empty() && entry.first.back() == '/')
        {
            zip_dir_add(archive, entry.first.c_str(), ZIP_FL_ENC_UTF_8);
            continue;
        }
        zip_source_t* source = zip_source_buffer(archive, entry.second.data(), entry.second.size(), 0);
        // A name that is not UTF-8 is stored as its bytes, as old zip tools do
        // (raw: libzip refuses code page 437 for bytes it takes for UTF-8).
        std::wstring wide;
        const bool utf8 = VARZO::StringConversions::StringToWstring(entry.first.data(), entry.first.size(), wide);
        const zip_int64_t index =
            zip_file_add(archive, entry.first.c_str(), source, utf8 ? ZIP_FL_ENC_UTF_8 : ZIP_FL_ENC_RAW);
        if (index < 0)
        {
            zip_source_free(source);
            zip_discard(archive);
            return false;
        }
        if (method)
            zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), method(entry.first), 0);
    }
    return zip_close(archive) == 0;
}

// An entry as it lies in an archive: compressed bytes, checksum and method.
struct Stored
{
    std::string raw;
    zip_uint32_t crc = 0;
    zip_uint16_t method = 0;
    bool operator==(const Stored& other) const
    {
        return raw == other.raw && crc == other.crc && method == other.method;
    }
};

// The entry as the archive stores it; empty raw bytes when it cannot be read whole.
inline Stored StoredEntry(const std::string& archivePath, const std::string& name)
{
    Stored stored;
    int code = 0;
    zip_t* archive = zip_open(archivePath.c_str(), ZIP_RDONLY, &code);
    if (archive == nullptr)
        return stored;
    zip_stat_t stat;
    const zip_int64_t index = zip_name_locate(archive, name.c_str(), 0);
    if (index >= 0 && zip_stat_index(archive, static_cast<zip_uint64_t>(index), 0, &stat) == 0)
    {
        stored.crc = stat.crc;
        stored.method = stat.comp_method;
        stored.raw.resize(stat.comp_size);
        zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(index), ZIP_FL_COMPRESSED);
        if (file == nullptr
            || zip_fread(file, &stored.raw[0], stored.raw.size()) != static_cast<zip_int64_t>(stored.raw.size()))
            stored.raw.clear();
        if (file != nullptr)
            zip_fclose(file);
    }
    zip_discard(archive);
    return stored;
}

// Replaces the first occurrence of a text in an entry; the entry must hold it.
inline void Edit(Entries& entries, const std::string& name, const std::string& from, const std::string& to)
{
    ASSERT_EQ(1u, entries.count(name)) << name;
    const std::string::size_type at = entries[name].find(from);
    ASSERT_NE(std::string::npos, at) << name << ": " << from;
    entries[name].replace(at, from.size(), to);
}

inline KV_ErrorCode CodeOf(const std::function<void()>& action)
{
    try
    {
        action();
    }
    catch (const KV_Exception& e)
    {
        return e.GetErrorCode();
    }
    return KV_ErrorCode::None;
}

// Each XML part of a saved archive against its schema of the set ("2.1", "relaxed-2.0").
inline void ExpectValid(const Entries& entries, const std::string& set)
{
    const std::map<std::string, std::string> schemas = {
        {"markup.bcf", "markup.xsd"}, {".bcfv", "visinfo.xsd"}, {"bcf.version", "version.xsd"},
        {"project.bcfp", "project.xsd"}};
    xml_test::TempFolder folder;
    for (const auto& entry : entries)
    {
        for (const auto& schema : schemas)
        {
            const std::string& name = entry.first;
            if (name.size() < schema.first.size() ||
                name.compare(name.size() - schema.first.size(), std::string::npos, schema.first) != 0)
                continue;
            const std::string file = folder.Path() + "/part.xml";
            xml_test::WriteText(file, entry.second);
            SCOPED_TRACE(name);
            EXPECT_EQ("", test_support::Xmllint(test_support::BcfSchema(set, schema.second), {file}));
        }
    }
}

inline void ExpectValid21(const Entries& entries) { ExpectValid(entries, "2.1"); }

// An offline file project of the process-wide manager, as the user interface
// opens one, and a working folder of the test.
class ArchiveTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        manager = test_support::FreshProcessWideManager();
        manager->SetActiveUser(L"Local User", L"", L"secret", L"local@example.com", L"");
        listed = manager->CreateFileProject();
        Reopen();
    }
    void TearDown() override { KV_ProjectManager::DeleteInstance(); }

    // A fresh active copy of the file project; the previous one is gone.
    KV_Project* Reopen()
    {
        manager->SelectProjectByIndex(listed);
        project = dynamic_cast<KV_Project*>(manager->GetActiveProject());
        EXPECT_NE(project, nullptr);
        return project;
    }

    std::string Path(const std::string& name) const { return work.Path() + "/" + name; }

    // Writes the entries as an archive of the working folder and loads it into
    // a fresh project; the exception code, 0 on success.
    KV_ErrorCode Load(const Entries& entries, const std::string& name = "in.bcf")
    {
        EXPECT_TRUE(WriteArchive(Path(name), entries));
        Reopen();
        return CodeOf([&] { project->Load(W(Path(name))); });
    }

    // Saves the project and gives the entries of the saved archive.
    Entries Save(KV_BcfVersion version, const std::string& name = "out.bcf")
    {
        EXPECT_EQ(KV_ErrorCode::None, CodeOf([&] { project->Save(W(Path(name)), version); }));
        return ReadArchive(Path(name));
    }

    KV_ProjectManager* manager = nullptr;
    unsigned listed = 0;
    KV_Project* project = nullptr;
    xml_test::TempFolder work;
};

// A small PNG file's bytes.
inline std::string Picture(int width, int height)
{
    const std::vector<unsigned char> bytes = test_pictures::SmallPng(width, height);
    return std::string(bytes.begin(), bytes.end());
}

// The same, with every picture left in the loaded archive, however small.
class KeptPicturesArchiveTest : public ArchiveTest
{
protected:
    void SetUp() override
    {
        ArchiveTest::SetUp();
        KV_ArchiveFiles::Shared().SetKeepFrom(0);
    }
    void TearDown() override
    {
        ArchiveTest::TearDown();
        KV_ArchiveFiles::Shared().Reset();
    }

    // The first topic's first snapshot, and its picture as the project reads it.
    KV_SnapShot* SnapShot() const { return project->GetIssueByIndex(0)->GetViewPointByIndex(0)->GetSnapShot(); }
    std::string Image() const
    {
        KV_SnapShot* snapShot = SnapShot();
        std::string bytes(snapShot->GetImageSize(), '\0');
        snapShot->GetImage(&bytes[0], static_cast<unsigned>(bytes.size()));
        return bytes;
    }
};

} // namespace bcf_archive_test
