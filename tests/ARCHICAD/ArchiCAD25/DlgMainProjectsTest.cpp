#include "CData.h"
#include "DlgMain.h"
#include "HostDriver.h"
#include "KV_BcfVersion.h"
#include "KV_Issue.h"
#include "KV_Project.h"
#include "KV_ProjectManager.h"
#include "Main.h"
#include "Project.h"

#include "support/PaletteFixture.h"
#include "support/PopUpItems.h"
#include "support/TestArchives.h"
#include "support/TestManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace DlgMainItems;
using test_support::PopUpEntries;

const std::string sampleArchive = std::string(TOPIQA_EXAMPLES_DIR) + "/sample.bcf";

// The palette with its empty offline project, opening and saving archives through the host's file dialogs.
class PaletteProjects : public test_support::PaletteFixture
{
protected:
    void SetUp() override
    {
        PaletteFixture::SetUp();
        ASSERT_EQ(Open(), DlgMain::DialogId);
    }

    // Opens the archive through item 2, the file dialog answered with it.
    void OpenThroughDialog(const std::string& path)
    {
        Host::Driver::QueueFileAnswer(path);
        Host::Driver::Click(palette, OpenBcfButton);
    }
    static std::string LastAlert()
    {
        return Host::Driver::Alerts().empty() ? std::string() : Host::Driver::Alerts().back().largeText.ToUtf8();
    }
    static std::vector<std::string> RecentFiles()
    {
        std::vector<std::string> files;
        for (const GS::UniString& file : CData::GetMRUs())
            files.push_back(file.ToUtf8());
        return files;
    }
    static unsigned Issues() { return Main::GetActiveProject()->GetNumberOfIssues(); }
    static std::string CurrentFile()
    {
        GS::UniString path;
        Project::locCurrentFileName.ToPath(&path);
        return path.ToUtf8();
    }
};

TEST_F(PaletteProjects, NewPaletteShowsTheEmptyOfflineProjectAndEmptyRecentLists)
{
    EXPECT_EQ(iProjectIndex, 0);
    EXPECT_EQ(Project::usProjectFile.ToUtf8(), "Offline project");
    EXPECT_NE(DumpLine(ProjectNameText).find("\"Offline\""), std::string::npos) << DumpLine(ProjectNameText);
    EXPECT_NE(DumpLine(OnlineIcon).find("image 32363"), std::string::npos) << DumpLine(OnlineIcon);
    EXPECT_EQ(PopUpEntries(palette, RecentFilesPopup), std::vector<std::string>({"*Recent BCF files"}));
    EXPECT_FALSE(Enabled(RecentFilesPopup));
    EXPECT_EQ(PopUpEntries(palette, RecentProjectsPopup),
              std::vector<std::string>({"*Recent projects", "", "Clear menu"}));
    EXPECT_FALSE(Enabled(RecentProjectsPopup));
    // No stored offline name: the user is "MyName".
    EXPECT_EQ(Main::GetProjectManager()->GetActiveUser(), L"MyName");
}

TEST_F(PaletteProjects, OpeningThroughTheDialogMarksEveryIssueAndRemembersFileAndFolder)
{
    OpenThroughDialog(sampleArchive);
    ASSERT_EQ(iProjectIndex, 0) << LastAlert();
    ASSERT_EQ(Issues(), 3u);
    EXPECT_EQ(DGListGetItemCount(palette, IssueList), 3);
    EXPECT_EQ(Project::GetNumberOfIssuesTo_Publish_Save(), 3);
    EXPECT_EQ(CurrentFile(), sampleArchive);
    EXPECT_EQ(CData::GetLastDirectoryUsed().ToUtf8(), std::string(TOPIQA_EXAMPLES_DIR));
    EXPECT_EQ(RecentFiles(), std::vector<std::string>({sampleArchive}));
    const std::vector<std::string> entries = PopUpEntries(palette, RecentFilesPopup);
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[1], " " + DlgMain::GetShortPathName(GS::UniString(sampleArchive), 75).ToUtf8());
    EXPECT_EQ(entries[3], "Clear menu");
    EXPECT_TRUE(Enabled(RecentFilesPopup));
    EXPECT_TRUE(Host::Driver::Alerts().empty()) << LastAlert();

    // Cancelling the dialog keeps the project.
    Host::Driver::QueueFileCancel();
    Host::Driver::Click(palette, OpenBcfButton);
    EXPECT_EQ(Issues(), 3u);
}

TEST_F(PaletteProjects, UnreadableTopicsAreLeftOutAndCounted)
{
    std::vector<std::pair<std::string, std::string>> entries;
    for (const auto& entry : test_support::ArchiveEntries(sampleArchive))
        entries.push_back(entry);
    for (const char* guid : {"0aa1c2d3-0000-4000-8000-000000000001", "0aa1c2d3-0000-4000-8000-000000000002",
                             "0aa1c2d3-0000-4000-8000-000000000003"})
        entries.emplace_back(std::string(guid) + "/markup.bcf", "<Markup><Topic");
    const std::string archive = (home / "broken.bcf").string();
    ASSERT_NO_FATAL_FAILURE(test_support::MakeArchive(archive, entries));

    OpenThroughDialog(archive);
    EXPECT_EQ(Issues(), 3u);
    EXPECT_EQ(LastAlert(), "3\xc2\xa0issues could not be read and were left out.");
}

TEST_F(PaletteProjects, AnArchiveThatCannotBeReadLeavesNoProjectAndTheRecentFilesAsTheyWere)
{
    const std::string archive = (home / "not-an-archive.bcf").string();
    test_support::WriteFile(archive, "plain text");
    OpenThroughDialog(archive);
    EXPECT_EQ(LastAlert(), "The file could not be opened as a BCF file.");
    EXPECT_EQ(iProjectIndex, -1);
    EXPECT_EQ(Main::GetProjectManager()->GetNumberOfProjects(), 0u);
    EXPECT_TRUE(RecentFiles().empty());
}

TEST_F(PaletteProjects, RecentFilesKeepTenNewestFirstOneEntryPerPathInAnyCase)
{
    const auto remember = [](const std::string& path) {
        Project::locCurrentFileName = IO::Location(GS::UniString(path));
        dlgMain->UpdateMRUs();
    };
    for (int i = 1; i <= 11; ++i)
        remember("/data/file" + std::to_string(i) + ".bcf");
    std::vector<std::string> files = RecentFiles();
    ASSERT_EQ(files.size(), 10u);
    EXPECT_EQ(files.front(), "/data/file11.bcf");
    EXPECT_EQ(files.back(), "/data/file2.bcf");

    remember("/DATA/File5.BCF");
    files = RecentFiles();
    ASSERT_EQ(files.size(), 10u);
    EXPECT_EQ(files.front(), "/DATA/File5.BCF");
    EXPECT_EQ(std::count(files.begin(), files.end(), "/data/file5.bcf"), 0);

    // A file that is gone is told and stays listed; the last entry clears the list.
    test_support::PickPopUpText(palette, RecentFilesPopup, " /DATA/File5.BCF");
    EXPECT_EQ(LastAlert(), "The file was moved or deleted.");
    EXPECT_EQ(RecentFiles().size(), 10u);
    test_support::PickPopUpText(palette, RecentFilesPopup, "Clear menu");
    EXPECT_TRUE(RecentFiles().empty());
    EXPECT_EQ(PopUpEntries(palette, RecentFilesPopup), std::vector<std::string>({"*Recent BCF files"}));
}

TEST_F(PaletteProjects, ARecentFileOpensFromThePopUp)
{
    OpenThroughDialog(sampleArchive);
    Host::Driver::Click(palette, NewProjectButton);
    ASSERT_EQ(Issues(), 0u);
    EXPECT_TRUE(CurrentFile().empty());
    test_support::PickPopUpText(palette, RecentFilesPopup,
                                " " + DlgMain::GetShortPathName(GS::UniString(sampleArchive), 75).ToUtf8());
    EXPECT_EQ(Issues(), 3u);
    EXPECT_EQ(DGPopUpGetSelected(palette, RecentFilesPopup), 1);
}

// The version file's VersionId of a saved archive; "none" without one.
std::string SavedVersion(const std::string& archive)
{
    const auto entries = test_support::ArchiveEntries(archive);
    const auto version = entries.find("bcf.version");
    if (version == entries.end())
        return "none";
    const std::string::size_type at = version->second.find("VersionId=\"");
    return at == std::string::npos ? "?" : version->second.substr(at + 11, 3);
}

TEST_F(PaletteProjects, SavingWritesTheFiltersVersionAndMovesTheFileIdentityToTheWrittenFile)
{
    OpenThroughDialog(sampleArchive);
    ASSERT_EQ(Issues(), 3u);
    const std::string out = (home / "out").string();
    boost::filesystem::create_directories(out);
    const struct
    {
        unsigned filter;
        const char* chosen;
        const char* written;
        const char* version;
    } cases[] = {{0, "plain", "plain.bcf", "2.1"},
                 {1, "zipped", "zipped.bcfzip", "2.0"},
                 // BCF 1.0 archives have no version file.
                 {2, "old.bcfzip", "old.bcfzip", "none"},
                 {0, "named.bcf", "named.bcf", "2.1"}};
    std::string previous = sampleArchive;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.chosen);
        Host::Driver::QueueFileAnswer(out + "/" + c.chosen, c.filter);
        Host::Driver::Click(palette, SaveBcfButton);
        const Host::FileDialogRecord& dialog = Host::Driver::FileDialogs().back();
        // The dialog proposes the file opened or saved last, in its folder.
        const std::string::size_type slash = previous.rfind('/');
        EXPECT_EQ(dialog.folder, previous.substr(0, slash));
        EXPECT_EQ(dialog.proposedName.ToUtf8(), previous.substr(slash + 1));

        const std::string written = out + "/" + c.written;
        EXPECT_EQ(SavedVersion(written), c.version);
        EXPECT_EQ(CurrentFile(), written);
        EXPECT_EQ(Project::usProjectFile.ToUtf8(), c.written);
        EXPECT_EQ(RecentFiles().front(), written);
        EXPECT_EQ(CData::GetLastDirectoryUsed().ToUtf8(), out);
        previous = written;
    }
    EXPECT_TRUE(Host::Driver::Alerts().empty()) << LastAlert();

    // Cancel keeps everything; a target that cannot be written is told and keeps the file identity.
    Host::Driver::QueueFileCancel();
    EXPECT_EQ(Project::Save(), 1);
    EXPECT_TRUE(Host::Driver::Alerts().empty()) << LastAlert();
    Host::Driver::QueueFileAnswer((home / "missing-folder" / "x.bcf").string(), 0);
    EXPECT_EQ(Project::Save(), 1);
    EXPECT_EQ(LastAlert(), "The file could not be saved.");
    EXPECT_EQ(CurrentFile(), previous);

    // Three topics read back from the last archive.
    OpenThroughDialog(previous);
    EXPECT_EQ(Issues(), 3u);
}

TEST_F(PaletteProjects, AskingBeforeTheOfflineProjectGoes)
{
    OpenThroughDialog(sampleArchive);
    ASSERT_EQ(Issues(), 3u);
    // Unchanged issues: nothing to ask.
    EXPECT_TRUE(Project::CheckProjectChanged(true));
    EXPECT_TRUE(Host::Driver::Alerts().empty()) << LastAlert();

    Main::GetActiveProject()->GetIssueByIndex(1)->SetTitle(L"Changed here");
    const struct
    {
        const char* name;
        bool allowCancel;
        short answer;
        bool saveChosen;
        bool result;
        std::vector<std::string> buttons;
    } cases[] = {
        {"Yes, save dialog cancelled", true, 1, false, false, {"Yes", "Cancel", "No"}},
        {"Cancel", true, 2, false, false, {"Yes", "Cancel", "No"}},
        {"No", true, 3, false, true, {"Yes", "Cancel", "No"}},
        {"No without Cancel", false, 3, false, true, {"Yes", "No"}},
        {"Yes, saved", false, 1, true, true, {"Yes", "No"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Host::Driver::QueueAlertAnswer(c.answer);
        // Only Yes opens the save dialog.
        if (c.saveChosen)
            Host::Driver::QueueFileAnswer((home / "kept.bcf").string());
        else if (c.answer == 1)
            Host::Driver::QueueFileCancel();
        const std::size_t before = Host::Driver::Alerts().size();
        EXPECT_EQ(Project::CheckProjectChanged(c.allowCancel), c.result);
        ASSERT_EQ(Host::Driver::Alerts().size(), before + 1);
        const Host::AlertRecord& question = Host::Driver::Alerts()[before];
        EXPECT_EQ(question.largeText.ToUtf8(), "Save the changes to a BCF file?");
        std::vector<std::string> buttons;
        for (const GS::UniString& button : question.buttons)
            buttons.push_back(button.ToUtf8());
        EXPECT_EQ(buttons, c.buttons);
        EXPECT_EQ(Issues(), 3u);
    }
    EXPECT_TRUE(boost::filesystem::exists(home / "kept.bcf"));
}

// A manager whose active project cannot be read: something went wrong inside.
class BrokenManager : public test_support::TestManager
{
public:
    Korvalith_internal::KV_IProject* GetActiveProject() const override { throw std::runtime_error("broken"); }
};

TEST_F(PaletteProjects, AFailureWhileAskingKeepsTheProject)
{
    BrokenManager broken;
    broken.SetActiveUser(L"me@example.com", L"");
    broken.CreateFileProject();
    Korvalith_internal::KV_ProjectManager* previous = test_support::TestManager::SwapProcessWide(&broken);
    const bool result = Project::CheckProjectChanged(true);
    test_support::TestManager::SwapProcessWide(previous);
    EXPECT_FALSE(result);
    EXPECT_EQ(LastAlert(), "An internal error occurred (PCC).");
    EXPECT_EQ(broken.GetNumberOfProjects(), 1u);

    // Without any project there is nothing to keep.
    Main::GetProjectManager()->Discard();
    EXPECT_TRUE(Project::CheckProjectChanged(true));
}

TEST(PaletteSavePath, TheWriterAddsTheVersionsExtensionOnlyWhenThereIsNone)
{
    using namespace Korvalith_internal;
    const struct
    {
        const wchar_t* path;
        KV_BcfVersion version;
        const wchar_t* written;
    } cases[] = {{L"/d/issues", KV_BcfVersion_2_1, L"/d/issues.bcf"},
                 {L"/d/issues", KV_BcfVersion_2_0, L"/d/issues.bcfzip"},
                 {L"/d/issues.", KV_BcfVersion_1_0, L"/d/issues..bcfzip"},
                 {L"/d/issues.zip", KV_BcfVersion_2_1, L"/d/issues.zip"}};
    for (const auto& c : cases)
        EXPECT_EQ(KV_Project::ArchivePath(c.path, c.version), c.written);
}

TEST(PaletteShortPath, KeepsAsManyLeadingFoldersAsFit)
{
    const std::string example =
        "/Users/someone/Documents/Projects/2021/Client North/Building A/Phase 2/issues-for-review.bcf";
    const std::string folders74 = "/projects/client/" + std::string(47, 'x') + "/issue.bcf";
    const std::string folders75 = "/projects/client/" + std::string(48, 'x') + "/issue.bcf";
    const struct
    {
        std::string path;
        short maximum;
        std::string shown;
    } cases[] = {
        {"", 75, ""},
        {example, 75, "/Users/someone/Documents/Projects/2021/.../issues-for-review.bcf"},
        {folders74, 75, folders74},
        {folders75, 75, "/projects/client/.../issue.bcf"},
        {std::string(80, 'x'), 75, std::string(80, 'x')},
        // The file name alone is too long: cut to the maximum with "...".
        {"/a/" + std::string(90, 'n'), 20, "/a/.../" + std::string(10, 'n') + "..."},
    };
    for (const auto& c : cases)
    {
        const GS::UniString shown = DlgMain::GetShortPathName(GS::UniString(c.path), c.maximum);
        EXPECT_EQ(shown.ToUtf8(), c.shown) << c.path;
        EXPECT_LE(shown.GetLength(), c.path.size()) << c.path;
    }
    EXPECT_EQ(DlgMain::GetShortPathName(GS::UniString(example), 75).GetLength(), 64u);
}

TEST(PaletteShortService, CutsOnlyOurDomainAtTheEnd)
{
    const struct
    {
        const char* service;
        const char* shown;
    } cases[] = {{"bcf.korvalith.com", "bcf"},
                 {".korvalith.com", ".korvalith.com"},
                 {"bcf.korvalith.com.example", "bcf.korvalith.com.example"},
                 {"bcf.KORVALITH.com", "bcf.KORVALITH.com"},
                 {"127.0.0.1:8443", "127.0.0.1:8443"}};
    for (const auto& c : cases)
    {
        GS::UniString service(c.service);
        DlgMain::ShortService(service);
        EXPECT_EQ(service.ToUtf8(), c.shown) << c.service;
    }
}

} // namespace
