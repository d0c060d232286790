#pragma once

// Shared by the tests of the BCF topic reader and writers: an offline file
// project with local storage in a temporary folder, file helpers, schema
// validation with xmllint and unpacking of the reference archives.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <FreeImage.h>
#include <boost/filesystem.hpp>
#include <pugixml.hpp>
#include <zip.h>

#include "support/TestPictures.h"
#include "ControllerXMLTree.h"
#include "DataManagement/Core/IssueManagement/IssueTestSupport.h"
#include "KV_Issue.h"
#include "KV_Project.h"
#include "LoadIssuesHelper.h"
#include "StringConversions.h"

extern char** environ;

namespace xml_test {

using namespace Korvalith_internal;

inline std::string Narrow(const std::wstring& text) { return VARZO::StringConversions::WstringToString(text); }
inline std::wstring Wide(const std::string& text) { return VARZO::StringConversions::StringToWstring(text); }

// A fresh folder, removed with everything in it at the end.
class TempFolder
{
public:
    TempFolder()
    {
        std::string pattern = (boost::filesystem::temp_directory_path() / "topiqa-xml-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr)
            m_path = pattern;
    }
    ~TempFolder()
    {
        boost::system::error_code error;
        boost::filesystem::remove_all(m_path, error);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& Path() const { return m_path; }
    std::wstring WidePath() const { return Wide(m_path); }

private:
    std::string m_path;
};

inline void WriteText(const std::string& path, const std::string& text)
{
    boost::filesystem::create_directories(boost::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

inline std::string ReadText(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

inline bool Exists(const std::string& path) { return boost::filesystem::exists(path); }

// An offline file project, active, with its local storage in a temporary
// folder; topic folders lie below it, named by the topic GUID.
struct BcfWorld
{
    BcfWorld()
        : manager(new issue_test::TestManager()),
          project(new issue_test::TestProject(manager.get(), KV_OperatingMode::OfflineFile))
    {
        manager->SetMode(KV_OperatingMode::OfflineFile);
        project->SetActiveUser(issue_test::AUTHOR_EMAIL);
        project->SetStorage(true, storage.WidePath());
        project->SetActive();
        LoadIssuesHelper::parseMsg.clear();
    }
    ~BcfWorld() { project.reset(); }

    // An issue as the archive reader makes it, with its topic folder.
    KV_Issue* FileIssue(const std::wstring& guid)
    {
        KV_Issue* issue = project->CreateFileIssue(guid);
        issue->GetLocalStoragePath();
        return issue;
    }

    // A numbered issue made locally, as the user does.
    KV_Issue* LocalIssue() { return project->CreateIssue(); }

    static std::string TopicFolder(KV_Issue* issue) { return Narrow(issue->GetLocalStoragePath()); }

    TempFolder storage;
    std::unique_ptr<issue_test::TestManager> manager;
    std::unique_ptr<issue_test::TestProject> project;
};

// xmllint's verdict on a file against one of the reference schemas; its
// output is returned for the failure message.
inline bool Validates(const std::string& file, const std::string& schema, std::string& output)
{
    TempFolder logFolder;
    const std::string log = logFolder.Path() + "/xmllint.log";
    const std::string xsd = std::string(TOPIQA_SHARED_DIR) + "/bcf/xsd/2.1/" + schema;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    std::vector<std::string> arguments = {"xmllint", "--noout", "--schema", xsd, file};
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, "xmllint", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
    {
        output = "xmllint could not be started";
        return false;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    output = ReadText(log);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

#define EXPECT_VALID(file, schema)                                                                                   \
    do                                                                                                             \
    {                                                                                                              \
        std::string xmllintOutput;                                                                                 \
        EXPECT_TRUE(xml_test::Validates(file, schema, xmllintOutput)) << xmllintOutput;                            \
    } while (false)

// Unpacks a reference archive into a folder.
inline bool Unzip(const std::string& archive, const std::string& folder)
{
    int error = 0;
    zip_t* zip = zip_open(archive.c_str(), ZIP_RDONLY, &error);
    if (zip == nullptr)
        return false;
    const zip_int64_t count = zip_get_num_entries(zip, 0);
    for (zip_int64_t index = 0; index < count; ++index)
    {
        const std::string name = zip_get_name(zip, static_cast<zip_uint64_t>(index), 0);
        const std::string target = folder + "/" + name;
        if (!name.empty() && name.back() == '/')
        {
            boost::filesystem::create_directories(target);
            continue;
        }
        zip_file_t* entry = zip_fopen_index(zip, static_cast<zip_uint64_t>(index), 0);
        if (entry == nullptr)
            continue;
        std::string bytes;
        char buffer[8192];
        zip_int64_t read = 0;
        while ((read = zip_fread(entry, buffer, sizeof(buffer))) > 0)
            bytes.append(buffer, static_cast<std::size_t>(read));
        zip_fclose(entry);
        WriteText(target, bytes);
    }
    zip_close(zip);
    return true;
}

// A small PNG picture.
inline std::vector<unsigned char> SmallPng() { return test_pictures::SmallPng(); }

inline bool Contains(const std::wstring& text, const std::wstring& part) { return text.find(part) != std::wstring::npos; }

} // namespace xml_test
