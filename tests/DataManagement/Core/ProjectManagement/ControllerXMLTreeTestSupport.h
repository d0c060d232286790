#pragma once

// Shared by the tests of the BCF topic reader and writers: an offline file
// project with local storage in a temporary folder, over the shared file,
// archive, schema and model helpers.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <boost/filesystem.hpp>
#include <pugixml.hpp>

#include "support/TempFolder.h"
#include "support/TestArchives.h"
#include "support/TestFiles.h"
#include "support/TestPictures.h"
#include "support/Xmllint.h"
#include "ControllerXMLTree.h"
#include "DataManagement/Core/IssueManagement/IssueTestSupport.h"
#include "KV_Issue.h"
#include "KV_Project.h"
#include "LoadIssuesHelper.h"
#include "StringConversions.h"

namespace xml_test {

using namespace Korvalith_internal;

inline std::string Narrow(const std::wstring& text) { return VARZO::StringConversions::WstringToString(text); }
inline std::wstring Wide(const std::string& text) { return VARZO::StringConversions::StringToWstring(text); }

using test_support::ReadText;
using test_support::TempFolder;
using test_support::WriteText;

inline bool Exists(const std::string& path) { return boost::filesystem::exists(path); }

// An offline file project, active, with its local storage in a temporary
// folder; topic folders lie below it, named by the topic GUID.
struct BcfWorld
{
    BcfWorld()
        : manager(new issue_test::TestManager(KV_OperatingMode::OfflineFile)),
          project(new issue_test::TestProject(manager.get(), KV_OperatingMode::OfflineFile))
    {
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

// Expects xmllint to find the file valid against the BCF 2.1 schema of this name.
#define EXPECT_VALID(file, schema) EXPECT_EQ("", test_support::Xmllint(test_support::Bcf21Schema(schema), {file}))

// Unpacks a reference archive into a folder.
inline bool Unzip(const std::string& archive, const std::string& folder)
{
    return test_support::UnpackArchive(archive, folder);
}

// A small PNG picture.
inline std::vector<unsigned char> SmallPng() { return test_pictures::SmallPng(); }

inline bool Contains(const std::wstring& text, const std::wstring& part) { return text.find(part) != std::wstring::npos; }

} // namespace xml_test
