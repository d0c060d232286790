/*
 * Google Test suites that drive the main palette through a simulated host and check how it handles
 * projects. PaletteProjects opens the palette over an empty offline project and covers archive
 * files: opening and saving them through file dialogs, the recent-files and recent-projects lists,
 * and the question asked before unsaved changes are dropped. OnlineProjects adds a loopback BCF
 * server and identity provider and covers reopening recent online projects, loading failures, sort
 * arrows and publishing. Host::Driver holds queues of answers that are used up in order by the
 * next file dialog or alert, and it records every alert. Main and CData globals carry the current
 * project and the recent lists between calls, so tests reset what they set. The plain tests at the
 * end check helpers that need no palette: issue-level problem codes, archive extensions, shortened
 * paths and shortened service names.
 */
#include "CData.h"
#include "DlgMain.h"
#include "HostDriver.h"
#include "Conversions.h"
#include "KV_BcfVersion.h"
#include "KV_FolderRemover.h"
#include "KV_Issue.h"
#include "KV_Project.h"
#include "KV_ProjectManager.h"
#include "Main.h"
#include "Project.h"
#include "StringConversions.h"

#include "support/LoopbackBcfServer.h"
#include "support/LoopbackSignIn.h"
#include "support/PaletteFixture.h"
#include "support/PopUpItems.h"
#include "support/ProjectProbe.h"
#include "support/TestArchives.h"
#include "support/TestManager.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace test_DlgMainProjects {

namespace {

using namespace DlgMainItems;
using test_support::PopUpEntries;

// Built from ExamplesDir when the file is first loaded; the tests below rely on this archive
// holding exactly three issues.
const std::string sampleArchive = test_support::ExamplesDir() + "/sample.bcf";

// The palette with its empty offline project, opening and saving archives through the host's file dialogs.
class PaletteProjects : public test_support::PaletteFixture
{
protected:
    // Runs the base SetUp first, then asserts that the palette opened with its dialog id; a fatal
    // failure here means the test body is not run.
    void SetUp() override
    {
        PaletteFixture::SetUp();
        ASSERT_EQ(Open(), DlgMain::DialogId);
    }

    // Opens the archive through item 2, the file dialog answered with it.
    void OpenThroughDialog(const std::string& path)
    {
        // The answer must be queued before the click, because the click opens the file dialog and
        // that dialog uses up the oldest queued answer at once.
        Host::Driver::QueueFileAnswer(path);
        Host::Driver::Click(palette, OpenBcfButton);
    }
    static std::string LastAlert()
    {
        // Gives the text of the newest alert, or an empty string when none was raised, so it can
        // be streamed into any assertion message.
        return Host::Driver::Alerts().empty() ? std::string() : Host::Driver::Alerts().back().largeText.ToUtf8();
    }
    static std::vector<std::string> RecentFiles()
    {
        std::vector<std::string> files;
        // Keeps the stored order, newest first, converting each entry to UTF-8 so it compares with
        // std::string.
        for (const GS::UniString& file : CData::GetMRUs())
            files.push_back(file.ToUtf8());
        return files;
    }
    static unsigned Issues() { return Main::GetActiveProject()->GetNumberOfIssues(); }
    // The items that act on the project or its selected issue.
    static std::vector<short> ProjectItems()
    {
        // These four items need a project, so they are all enabled after a good open and all
        // disabled once no project is left; online, only the Save button stays disabled.
        return {SaveBcfButton, EditIssueButton, AddIssueButton, AddCommentButton};
    }
    // The issue list's sort arrows as header item and direction ("3^", "2v"), blank-separated.
    std::string SortArrows() const
    {
        std::string arrows;
        // Header items are numbered from 1. Arrow type 0 adds nothing, 1 adds "^" and any other
        // value adds "v"; for example, only header 2 sorted descending gives "2v".
        for (short header = 1; header <= DGListGetHeaderItemCount(palette, IssueList); ++header)
        {
            const short arrow = DGListGetHeaderItemArrowType(palette, IssueList, header);
            if (arrow != 0)
                arrows += (arrows.empty() ? "" : " ") + std::to_string(header) + (arrow == 1 ? "^" : "v");
        }
        return arrows;
    }
    static std::string CurrentFile()
    {
        GS::UniString path;
        // The location is written into path; with no current file the result is an empty string.
        Project::locCurrentFileName.ToPath(&path);
        return path.ToUtf8();
    }
};

TEST_F(PaletteProjects, NewPaletteShowsTheEmptyOfflineProjectAndEmptyRecentLists)
{
    // Slot 0 holds the offline project; the failure tests below expect -1 when no project is left.
    EXPECT_EQ(iProjectIndex, 0);
    EXPECT_EQ(Project::usProjectFile.ToUtf8(), "Offline project");
    EXPECT_NE(DumpLine(ProjectNameText).find("\"Offline\""), std::string::npos) << DumpLine(ProjectNameText);
    // Checks only the icon's image resource; the online test expects a different resource after it
    // connects.
    EXPECT_NE(DumpLine(OnlineIcon).find("image 32363"), std::string::npos) << DumpLine(OnlineIcon);
    // With nothing remembered, the files list holds only its title and the control is disabled;
    // the projects list still shows an empty separator and Clear menu.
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
    // The sample has three issues, and every issue read from a file counts as one to publish or
    // save.
    OpenThroughDialog(sampleArchive);
    ASSERT_EQ(iProjectIndex, 0) << LastAlert();
    ASSERT_EQ(Issues(), 3u);
    EXPECT_EQ(DGListGetItemCount(palette, IssueList), 3);
    EXPECT_EQ(Project::GetNumberOfIssuesTo_Publish_Save(), 3);
    EXPECT_EQ(CurrentFile(), sampleArchive);
    // The last folder used is the archive's folder, which the next file dialog starts from.
    EXPECT_EQ(CData::GetLastDirectoryUsed().ToUtf8(), test_support::ExamplesDir());
    EXPECT_EQ(RecentFiles(), std::vector<std::string>({sampleArchive}));
    const std::vector<std::string> entries = PopUpEntries(palette, RecentFilesPopup);
    ASSERT_EQ(entries.size(), 4u);
    // Four entries: the title, the file, a separator and Clear menu. The file entry is a leading
    // blank plus the path shortened to at most 75 characters.
    EXPECT_EQ(entries[1], " " + DlgMain::GetShortPathName(GS::UniString(sampleArchive), 75).ToUtf8());
    EXPECT_EQ(entries[3], "Clear menu");
    EXPECT_TRUE(Enabled(RecentFilesPopup));
    EXPECT_TRUE(Host::Driver::Alerts().empty()) << LastAlert();

    // Cancelling the dialog keeps the project.
    Host::Driver::QueueFileCancel();
    // With the cancel queued, this click returns without replacing or emptying the open project.
    Host::Driver::Click(palette, OpenBcfButton);
    EXPECT_EQ(Issues(), 3u);
}

TEST_F(PaletteProjects, UnreadableTopicsAreLeftOutAndCounted)
{
    std::vector<std::pair<std::string, std::string>> entries;
    // Copies the sample's own entries so that its three readable topics stay in the new archive.
    for (const auto& entry : test_support::ArchiveEntries(sampleArchive))
        entries.push_back(entry);
    // Three more markup files, each cut off inside the Topic element, so none of them can be
    // parsed.
    for (const char* guid : {"0aa1c2d3-0000-4000-8000-000000000001", "0aa1c2d3-0000-4000-8000-000000000002",
                             "0aa1c2d3-0000-4000-8000-000000000003"})
        entries.emplace_back(std::string(guid) + "/markup.bcf", "<Markup><Topic");
    // home is the fixture's scratch folder; files made there do not touch the examples.
    const std::string archive = (home / "broken.bcf").string();
    ASSERT_NO_FATAL_FAILURE(test_support::MakeArchive(archive, entries));

    OpenThroughDialog(archive);
    EXPECT_EQ(Issues(), 3u);
    // The count and the word are joined by a UTF-8 no-break space, so the expected text has to
    // carry those two bytes.
    EXPECT_EQ(LastAlert(), "3\xc2\xa0issues could not be read and were left out.");
}

// Opening another archive takes the open project's folder out of its place at
// once and deletes it on the work pool. What an unload leaves aside stays for
// the next start.
TEST_F(PaletteProjects, AReplacedProjectsFolderGoesAtOnceAndIsDeletedLater)
{
    namespace fs = boost::filesystem;
    // Each call reads the active project again, so after the second open it gives the new
    // project's folder.
    const auto storage = [] {
        return fs::path(VARZO::StringConversions::WstringToString(Main::GetActiveProject()->GetLocalStoragePath()));
    };
    // Lists only the entries of a folder whose names the folder remover treats as set aside for
    // deletion.
    const auto leftAside = [](const fs::path& folder) {
        std::vector<std::string> names;
        for (fs::directory_iterator entry(folder), end; entry != end; ++entry)
            if (Korvalith_internal::KV_FolderRemover::IsAsideName(entry->path().filename().string()))
                names.push_back(entry->path().filename().string());
        return names;
    };
    OpenThroughDialog(sampleArchive);
    ASSERT_EQ(Issues(), 3u) << LastAlert();
    const fs::path first = storage();
    ASSERT_TRUE(fs::exists(first / "project.bcfp"));
    // The folder that holds each project's storage, which is also where set-aside folders are
    // placed.
    const fs::path local = first.parent_path();

    OpenThroughDialog(sampleArchive);
    ASSERT_EQ(Issues(), 3u) << LastAlert();
    // The first project's folder must be gone as soon as the second open returns, before any
    // background deletion finishes.
    EXPECT_FALSE(fs::exists(first));
    const fs::path second = storage();
    // Waits for the remover's work pool so the check below cannot race with a deletion still
    // running.
    Main::GetProjectManager()->GetFolderRemover().Wait();
    EXPECT_TRUE(leftAside(local).empty());
    EXPECT_TRUE(fs::exists(second / "project.bcfp"));

    // A folder with the "deleting+" prefix and a fresh GUID, plus a subfolder, stands for one that
    // a killed process left behind.
    const fs::path planted =
        local
        / ("deleting+" + VARZO::StringConversions::WstringToString(Korvalith_internal::Conversions::CreateGuid()));
    fs::create_directories(planted / "topic");
    // As the add-on's unload does; whatever deletion is still pending is handed over,
    // and what is left aside is the next start's to delete (the library's start-up tests).
    Main::ReleaseTopiqa();
    // Releasing in this order hands any pending deletion over; the second project's folder must no
    // longer exist afterwards.
    Main::ReleaseProjectManager();
    EXPECT_FALSE(fs::exists(second));
    // A new remover, as at the next start, clears what was left in the storage parent; Wait makes
    // the following listing final.
    Korvalith_internal::KV_FolderRemover nextStart;
    nextStart.RemoveLeftAside(local.string());
    nextStart.Wait();
    EXPECT_EQ(leftAside(local), std::vector<std::string>()) << local;
    EXPECT_TRUE(Host::Driver::Alerts().empty()) << LastAlert();
}

TEST_F(PaletteProjects, AnArchiveThatCannotBeReadLeavesNoProjectNothingToActOnAndTheRecentFilesAsTheyWere)
{
    OpenThroughDialog(sampleArchive);
    ASSERT_EQ(Issues(), 3u);
    // All four project items start enabled, so the checks after the failed open prove they were
    // turned off.
    for (const short item : ProjectItems())
        EXPECT_TRUE(Enabled(item)) << item;

    // A plain text file with the archive extension, which the reader cannot open as an archive.
    const std::string archive = (home / "not-an-archive.bcf").string();
    test_support::WriteFile(archive, "plain text");
    OpenThroughDialog(archive);
    EXPECT_EQ(LastAlert(), "The file could not be opened as a BCF file.");
    // The failed open drops the previous project as well: no active slot and no projects left in
    // the manager.
    EXPECT_EQ(iProjectIndex, -1);
    EXPECT_EQ(Main::GetProjectManager()->GetNumberOfProjects(), 0u);
    // The failed file is not remembered, and the earlier entry stays.
    EXPECT_EQ(RecentFiles(), std::vector<std::string>({sampleArchive}));
    for (const short item : ProjectItems())
        EXPECT_FALSE(Enabled(item)) << item;
}

// A file dialog may answer with a relative path: it names the same recent file as the absolute one.
TEST_F(PaletteProjects, RecentFilesHoldOneAbsoluteNormalisedEntryPerFile)
{
    // The relative form depends on the working directory, so it is worked out from that directory.
    const boost::filesystem::path here = boost::filesystem::current_path();
    const std::string relative = boost::filesystem::path(sampleArchive).lexically_relative(here).string();
    // Preconditions: the relative path is not empty and does not start with a slash, so it really
    // differs from the absolute one.
    ASSERT_FALSE(relative.empty());
    ASSERT_NE(relative.front(), '/');
    OpenThroughDialog(relative);
    ASSERT_EQ(Issues(), 3u) << LastAlert();
    // Opening the same archive by its absolute path must not add a second entry.
    OpenThroughDialog(sampleArchive);
    EXPECT_EQ(RecentFiles(), std::vector<std::string>({sampleArchive}));

    // Saved through a path with "." and "..": listed in its plain form, before the archive.
    boost::filesystem::create_directories(home / "sub");
    // "sub" was created above so that this path can be resolved; its "." and ".." collapse to
    // home/saved.bcf.
    Host::Driver::QueueFileAnswer((home / "sub" / "." / ".." / "saved.bcf").string());
    // Save returns 0 on success; the tests below expect 1 on cancel or on a failed write.
    ASSERT_EQ(Project::Save(), 0) << LastAlert();
    // The newly saved file goes first and the opened archive moves down one place.
    EXPECT_EQ(RecentFiles(), std::vector<std::string>({(home / "saved.bcf").string(), sampleArchive}));
}

// Writes a BCF 2.1 archive of that many minimal active topics.
void MakeTopicsArchive(const std::string& path, int topics)
{
    // Each topic is a GUID folder holding markup.bcf, next to one bcf.version entry that declares
    // version 2.1.
    std::vector<std::pair<std::string, std::string>> entries;
    entries.emplace_back("bcf.version", R"(<?xml version="1.0" encoding="UTF-8"?><Version VersionId="2.1"/>)");
    for (int topic = 0; topic < topics; ++topic)
    {
        char guid[40];
        // The index fills the first group as eight hex digits, so topic 10 gives
        // "0000000a-0000-4000-8000-000000000000"; the 40-byte buffer holds those 36 characters and
        // the terminator.
        std::snprintf(guid, sizeof guid, "%08x-0000-4000-8000-000000000000", static_cast<unsigned>(topic));
        entries.emplace_back(std::string(guid) + "/markup.bcf",
                             std::string(R"(<Markup><Topic Guid=")") + guid
                                 + R"(" TopicType="Issue" TopicStatus="Active"><Title>T</Title>)"
                                   R"(<CreationDate>2024-01-01T00:00:00Z</CreationDate>)"
                                   R"(<CreationAuthor>a@example.com</CreationAuthor></Topic></Markup>)");
    }
    // An ASSERT inside a void helper only returns from the helper, so callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE.
    ASSERT_NO_FATAL_FAILURE(test_support::MakeArchive(path, entries));
}

TEST_F(PaletteProjects, AnArchiveWithMoreIssuesThanTheListShowsIsToldAndOpens)
{
    const std::string archive = (home / "many.bcf").string();
    // One topic more than the list can show.
    ASSERT_NO_FATAL_FAILURE(MakeTopicsArchive(archive, DlgMain::MaxIssueRows + 1));
    OpenThroughDialog(archive);
    EXPECT_EQ(LastAlert(), "The list shows only part of the issues. Narrow the filter to see the others.");
    // Exactly one alert: the notice about the cut list, with no read error added.
    EXPECT_EQ(Host::Driver::Alerts().size(), 1u);
    ASSERT_EQ(iProjectIndex, 0);
    EXPECT_EQ(Issues(), static_cast<unsigned>(DlgMain::MaxIssueRows + 1));
    // The project keeps every issue while the list is capped at MaxIssueRows rows.
    EXPECT_EQ(DGListGetItemCount(palette, IssueList), DlgMain::MaxIssueRows);
    EXPECT_EQ(RecentFiles(), std::vector<std::string>({archive}));
}

TEST_F(PaletteProjects, RecentFilesKeepTenNewestFirstOneEntryPerPathInAnyCase)
{
    // Sets the current file and calls UpdateMRUs directly, so no archive has to exist or be
    // opened.
    const auto remember = [](const std::string& path) {
        Project::locCurrentFileName = IO::Location(GS::UniString(path));
        dlgMain->UpdateMRUs();
    };
    // Eleven paths with a cap of ten: file1, the oldest, is dropped, file11 comes first and file2
    // last.
    for (int i = 1; i <= 11; ++i)
        remember("/data/file" + std::to_string(i) + ".bcf");
    std::vector<std::string> files = RecentFiles();
    ASSERT_EQ(files.size(), 10u);
    EXPECT_EQ(files.front(), "/data/file11.bcf");
    EXPECT_EQ(files.back(), "/data/file2.bcf");

    // This differs from file5 only in case. It replaces that entry instead of adding one, keeps
    // the new spelling, moves to the front, and the list stays at ten.
    remember("/DATA/File5.BCF");
    files = RecentFiles();
    ASSERT_EQ(files.size(), 10u);
    EXPECT_EQ(files.front(), "/DATA/File5.BCF");
    EXPECT_EQ(std::count(files.begin(), files.end(), "/data/file5.bcf"), 0);

    // A file that is gone is told and stays listed; the last entry clears the list.
    test_support::PickPopUpText(palette, RecentFilesPopup, " /DATA/File5.BCF");
    // The pick goes through the pop-up exactly as the user would. The path does not exist, so the
    // file is reported as gone.
    EXPECT_EQ(LastAlert(), "The file was moved or deleted.");
    EXPECT_EQ(RecentFiles().size(), 10u);
    // Picking the last entry empties the stored list, not just the pop-up.
    test_support::PickPopUpText(palette, RecentFilesPopup, "Clear menu");
    EXPECT_TRUE(RecentFiles().empty());
    EXPECT_EQ(PopUpEntries(palette, RecentFilesPopup), std::vector<std::string>({"*Recent BCF files"}));
}

TEST_F(PaletteProjects, RecentProjectsKeepTenOnePerGuidAndService)
{
    // Ten entries fill the list exactly: g-0 is first and g-9 last, and each carries a refresh
    // token for s.example.
    GS::Array<CData::ProjectInfo> projects;
    for (int i = 0; i < 10; ++i)
    {
        CData::ProjectInfo entry;
        entry.sService = "s.example";
        entry.sProjectGuid = GS::UniString("g-" + std::to_string(i));
        entry.sProjectName = "P";
        entry.sRefreshToken = "t-s";
        projects.Push(entry);
    }
    CData::SetMRUs_Project(projects);
    // Set only for the calls below and cleared after the loop, so later tests see the default.
    Main::bSaveToProjectMRU = true;
    // The cases run in order on one list. g-5 moves to the front and g-9 stays last. The new g-10
    // pushes g-9 out, leaving g-8 last. g-10 on t.example is a new entry and pushes g-8 out,
    // leaving g-7 last.
    const struct
    {
        const char* service;
        const char* guid;
        std::size_t size;
        const char* last;
        bool keepsToken;
    } cases[] = {
        // A new project pushes the oldest out; the same GUID and service (any case of the service) stays one entry.
        {"S.Example", "g-5", 10, "g-9", true},
        {"s.example", "g-10", 10, "g-8", true},
        // The same GUID on another service is another entry; that service has no token stored, so none is kept.
        {"t.example", "g-10", 10, "g-7", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.guid);
        // These globals describe the project just connected, which AddToProjectMRUs records at the
        // front of the list.
        Main::piCurrent_usService = c.service;
        Main::piCurrent_usProjectGuid = c.guid;
        Main::piCurrent_usRefreshToken = "fresh";
        Main::piCurrent_iMilestoneFilterIndex = 2;
        dlgMain->AddToProjectMRUs();
        const GS::Array<CData::ProjectInfo> stored = CData::GetMRUs_Project();
        ASSERT_EQ(stored.GetSize(), c.size);
        // The service is stored lower-cased, so "S.Example" and "s.example" name the same entry.
        EXPECT_EQ(stored[0].sService.ToUtf8(), GS::UniString(c.service).ToLowerCase().ToUtf8());
        EXPECT_EQ(stored[0].sProjectGuid.ToUtf8(), c.guid);
        EXPECT_EQ(stored[0].iMilestoneIndex, 2);
        EXPECT_EQ(stored[0].sRefreshToken.IsEmpty(), !c.keepsToken);
        EXPECT_EQ(stored[c.size - 1].sProjectGuid.ToUtf8(), c.last);
        std::size_t same = 0;
        for (const CData::ProjectInfo& entry : stored)
            same += entry.sProjectGuid == stored[0].sProjectGuid && entry.sService == stored[0].sService ? 1 : 0;
        EXPECT_EQ(same, 1u);
    }
    // Resets every global the loop set, so the reload and any later test start from defaults.
    Main::bSaveToProjectMRU = false;
    Main::piCurrent_usService = Main::piCurrent_usProjectGuid = Main::piCurrent_usRefreshToken = GS::UniString();
    Main::piCurrent_iMilestoneFilterIndex = -1;
    dlgMain->Load_MRUsProject();
    // Thirteen entries: the title, ten projects, a separator and Clear menu.
    EXPECT_EQ(PopUpEntries(palette, RecentProjectsPopup).size(), 13u);
    // An entry reads as a blank, the service, " - " and the project name. No name was set here, so
    // the newest entry ends with the separator.
    EXPECT_EQ(PopUpEntries(palette, RecentProjectsPopup)[1], " t.example - ");
}

TEST_F(PaletteProjects, ARecentFileOpensFromThePopUp)
{
    OpenThroughDialog(sampleArchive);
    // A new project drops the opened issues and the current file, so the pick below must really
    // reopen the archive.
    Host::Driver::Click(palette, NewProjectButton);
    ASSERT_EQ(Issues(), 0u);
    EXPECT_TRUE(CurrentFile().empty());
    // The entry text is built the same way the palette builds it, with a leading blank and a path
    // shortened to at most 75 characters.
    test_support::PickPopUpText(palette, RecentFilesPopup,
                                " " + DlgMain::GetShortPathName(GS::UniString(sampleArchive), 75).ToUtf8());
    EXPECT_EQ(Issues(), 3u);
    // Index 1 is the file's entry, just below the title at index 0.
    EXPECT_EQ(DGPopUpGetSelected(palette, RecentFilesPopup), 1);
}

// The version file's VersionId of a saved archive; "none" without one.
std::string SavedVersion(const std::string& archive)
{
    // Reads the saved archive's entries; a BCF 1.0 archive has no bcf.version entry and gives
    // "none".
    const auto entries = test_support::ArchiveEntries(archive);
    const auto version = entries.find("bcf.version");
    if (version == entries.end())
        return "none";
    const std::string::size_type at = version->second.find("VersionId=\"");
    // "VersionId=\"" is 11 characters long, and the three characters after it are the version,
    // e.g. "2.1"; a version file without the attribute gives "?".
    return at == std::string::npos ? "?" : version->second.substr(at + 11, 3);
}

TEST_F(PaletteProjects, SavingWritesTheFiltersVersionAndMovesTheFileIdentityToTheWrittenFile)
{
    OpenThroughDialog(sampleArchive);
    ASSERT_EQ(Issues(), 3u);
    const std::string out = (home / "out").string();
    boost::filesystem::create_directories(out);
    // The filter index picked in the dialog sets the version and the extension: 0 writes 2.1 as
    // .bcf and 1 writes 2.0 as .bcfzip. A name that already has an extension, like "old.bcfzip" or
    // "named.bcf", keeps it.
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
    // Each case checks that the dialog proposes the file written by the case before it, starting
    // from the opened archive.
    std::string previous = sampleArchive;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.chosen);
        // The second argument is the filter index the simulated dialog reports as chosen.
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
        // The shown project name becomes the written file's name, extension included.
        EXPECT_EQ(Project::usProjectFile.ToUtf8(), c.written);
        EXPECT_EQ(RecentFiles().front(), written);
        EXPECT_EQ(CData::GetLastDirectoryUsed().ToUtf8(), out);
        previous = written;
    }
    EXPECT_TRUE(Host::Driver::Alerts().empty()) << LastAlert();

    // Cancel keeps everything; a target that cannot be written is told and keeps the file identity.
    Host::Driver::QueueFileCancel();
    // A cancelled save returns 1 and raises no alert.
    EXPECT_EQ(Project::Save(), 1);
    EXPECT_TRUE(Host::Driver::Alerts().empty()) << LastAlert();
    // The folder does not exist, so the write fails.
    Host::Driver::QueueFileAnswer((home / "missing-folder" / "x.bcf").string(), 0);
    EXPECT_EQ(Project::Save(), 1);
    // The alert names the file and the cause.
    EXPECT_EQ(LastAlert().rfind("The file could not be saved.\n\n", 0), 0u) << LastAlert();
    EXPECT_NE(LastAlert().find((home / "missing-folder" / "x.bcf").string()), std::string::npos) << LastAlert();
    EXPECT_NE(LastAlert().find("No such file or directory"), std::string::npos) << LastAlert();
    // A failed write leaves the current file at the last file written successfully.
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

    // One changed title is enough to make the question appear in every case below.
    Main::GetActiveProject()->GetIssueByIndex(1)->SetTitle(L"Changed here");
    // Answers are codes, not button positions: 1 is Yes, 2 Cancel and 3 No, even when only Yes and
    // No are shown. A result of true means the caller may go on.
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
        // Queued before the call, because the question is asked inside CheckProjectChanged.
        Host::Driver::QueueAlertAnswer(c.answer);
        // Only Yes opens the save dialog.
        if (c.saveChosen)
            Host::Driver::QueueFileAnswer((home / "kept.bcf").string());
        else if (c.answer == 1)
            Host::Driver::QueueFileCancel();
        // Counted so that exactly one new alert, the question, can be checked.
        const std::size_t before = Host::Driver::Alerts().size();
        EXPECT_EQ(Project::CheckProjectChanged(c.allowCancel), c.result);
        ASSERT_EQ(Host::Driver::Alerts().size(), before + 1);
        const Host::AlertRecord& question = Host::Driver::Alerts()[before];
        EXPECT_EQ(question.largeText.ToUtf8(), "Save the changes to a BCF file?");
        std::vector<std::string> buttons;
        for (const GS::UniString& button : question.buttons)
            buttons.push_back(button.ToUtf8());
        EXPECT_EQ(buttons, c.buttons);
        // Whatever the answer, asking never drops or reloads the project.
        EXPECT_EQ(Issues(), 3u);
    }
    // Only the "Yes, saved" case wrote this file.
    EXPECT_TRUE(boost::filesystem::exists(home / "kept.bcf"));
}

TEST_F(PaletteProjects, TheCloseBoxAsksFirst)
{
    OpenThroughDialog(sampleArchive);
    Main::GetActiveProject()->GetIssueByIndex(0)->SetTitle(L"Changed here");
    // Checks whether the palette is still among the dialogs the host reports as open.
    const auto isOpen = [] {
        const std::vector<short> open = Host::Driver::OpenDialogs();
        return std::find(open.begin(), open.end(), DlgMain::DialogId) != open.end();
    };
    // Cancel: the close request is refused and the palette stays open with its issues.
    Host::Driver::QueueAlertAnswer(2);
    Host::Driver::RequestClose(palette);
    EXPECT_EQ(LastAlert(), "Save the changes to a BCF file?");
    EXPECT_TRUE(isOpen());
    EXPECT_EQ(Issues(), 3u);
    // No: the changes are dropped and the palette closes.
    Host::Driver::QueueAlertAnswer(3);
    Host::Driver::RequestClose(palette);
    EXPECT_FALSE(isOpen());
}

// A manager whose active project cannot be read: something went wrong inside.
class BrokenManager : public test_support::TestManager
{
public:
    // Every path that asks for the active project throws, so any question about changes fails
    // inside.
    Korvalith_internal::KV_IProject* GetActiveProject() const override { throw std::runtime_error("broken"); }
};

// A model that keeps failing must not lock the user in: after the failure is told, the user decides.
TEST_F(PaletteProjects, AFailureWhileAskingLetsTheUserDecideWhetherTheChangesMayGo)
{
    // A user and one file project are set up, so the manager is not empty when its active project
    // throws.
    BrokenManager broken;
    broken.SetActiveUser(L"me@example.com", L"");
    broken.CreateFileProject();
    // Keeps the manager that was installed, so it can be put back at 537.
    Korvalith_internal::KV_ProjectManager* previous = test_support::TestManager::SwapProcessWide(&broken);
    const auto isOpen = [] {
        const std::vector<short> open = Host::Driver::OpenDialogs();
        return std::find(open.begin(), open.end(), DlgMain::DialogId) != open.end();
    };
    // Answer 2 (No) must give false and answer 1 (Yes) true.
    const struct
    {
        short answer;
        bool goOn;
    } cases[] = {{2, false}, {1, true}};
    std::vector<std::vector<std::string>> told;
    std::vector<bool> results;
    for (const auto& c : cases)
    {
        // The failure's alert, then the question.
        Host::Driver::QueueAlertAnswer(1);
        // Two answers per call: the first closes the internal-error alert, the second answers the
        // question that follows it.
        Host::Driver::QueueAlertAnswer(c.answer);
        const std::size_t before = Host::Driver::Alerts().size();
        // Results and alert texts are only collected here and checked after the previous manager
        // is back, so no assertion returns early with the broken manager still installed.
        results.push_back(Project::CheckProjectChanged(true));
        told.emplace_back();
        for (std::size_t at = before; at < Host::Driver::Alerts().size(); ++at)
            told.back().push_back(Host::Driver::Alerts()[at].largeText.ToUtf8());
    }
    // Read before the swap back, while the broken manager is still the one in use.
    const std::size_t projects = broken.GetNumberOfProjects();
    // The close box: No keeps the palette, Yes closes it.
    Host::Driver::QueueAlertAnswer(1);
    Host::Driver::QueueAlertAnswer(2);
    Host::Driver::RequestClose(palette);
    const bool openAfterNo = isOpen();
    Host::Driver::QueueAlertAnswer(1);
    Host::Driver::QueueAlertAnswer(1);
    Host::Driver::RequestClose(palette);
    const bool openAfterYes = isOpen();
    // Restores the real manager before any assertion runs.
    test_support::TestManager::SwapProcessWide(previous);

    for (std::size_t at = 0; at < results.size(); ++at)
    {
        EXPECT_EQ(results[at], cases[at].goOn) << cases[at].answer;
        EXPECT_EQ(told[at], std::vector<std::string>(
                                {"An internal error occurred (PCC).", "Go on and lose the unsaved changes?"}))
            << cases[at].answer;
    }
    std::vector<std::string> buttons;
    for (const GS::UniString& button : Host::Driver::Alerts().back().buttons)
        buttons.push_back(button.ToUtf8());
    EXPECT_EQ(buttons, std::vector<std::string>({"Yes", "No"}));
    // Asking neither added nor removed a project.
    EXPECT_EQ(projects, 1u);
    EXPECT_TRUE(openAfterNo);
    EXPECT_FALSE(openAfterYes);

    // Without any project there is nothing to keep.
    Main::GetProjectManager()->Discard();
    // With no project there is nothing to ask about, so the call returns true without an alert.
    EXPECT_TRUE(Project::CheckProjectChanged(true));
}

// The palette against the loopback data server and identity provider, with recent projects the test stores.
class OnlineProjects : public PaletteProjects
{
protected:
    using Server = test_support::LoopbackBcfServer;

    void SetUp() override
    {
        // The loopback server is trusted and loaded with sample data before the base SetUp opens
        // the palette.
        test_support::TrustLoopbackServer(environment);
        server.InstallSampleData();
        PaletteProjects::SetUp();
    }
    void TearDown() override
    {
        // Clears every Main global these tests set, and switches online mode off, before the base
        // TearDown runs.
        Main::bSaveToProjectMRU = false;
        Main::piCurrent_usService = Main::piCurrent_usUsername = Main::piCurrent_usProjectName = GS::UniString();
        Main::piCurrent_usProjectGuid = Main::piCurrent_usRefreshToken = GS::UniString();
        Main::GetPublishIssueProblems().clear();
        Main::bOnlineMode = false;
        PaletteProjects::TearDown();
    }

    // The server's host and port, which recent entries use as their service.
    GS::UniString Service() const { return GS::UniString(server.Server().Authority()); }
    // Every entry gets the same user name; the token decides whether the connection can be
    // restored without signing in.
    CData::ProjectInfo Entry(const GS::UniString& service, const char* guid, const char* name,
                             const std::string& token) const
    {
        CData::ProjectInfo entry;
        entry.sService = service;
        entry.sUserName = "user-1";
        entry.sProjectGuid = guid;
        entry.sProjectName = name;
        entry.sRefreshToken = GS::UniString(token);
        return entry;
    }
    void StoreRecent(const GS::Array<CData::ProjectInfo>& projects)
    {
        CData::SetMRUs_Project(projects);
        // Saved to disk as well, because some tests drop CData's memory and read the settings
        // back.
        ASSERT_TRUE(CData::SaveSettings());
        dlgMain->Load_MRUsProject();
    }
    // Reopens the recent project of this server through pop-up 6.
    void Reopen(const char* name)
    {
        // Matches the pop-up's entry format: a blank, the service, " - " and the project name.
        test_support::PickPopUpText(palette, RecentProjectsPopup, " " + Service().ToUtf8() + " - " + name);
    }
    // The server's project open, its issues read from the server.
    void OpenTower()
    {
        // A new refresh token from the identity provider lets the reopen connect without a sign-in
        // dialog.
        StoreRecent({Entry(Service(), "p-1", "Tower", server.Identity().AddRefreshToken())});
        Reopen("Tower");
        ASSERT_EQ(iProjectIndex, 0) << LastAlert();
    }
    // Changes the issue and marks it for publishing.
    static void Change(const char* guid)
    {
        Korvalith_internal::KV_Project* project = Main::GetActiveProject();
        for (unsigned index = 0; index < project->GetNumberOfIssues(); ++index)
        {
            Korvalith_internal::KV_Issue* issue = project->GetIssueByIndex(index);
            // The narrow GUID is widened one character at a time, which matches ASCII GUIDs such
            // as the server's.
            if (issue->GetGuid() == std::wstring(guid, guid + std::strlen(guid)))
            {
                // The index goes into the new title, so each changed issue gets its own title.
                issue->SetTitle(L"Changed " + std::to_wstring(index));
                // Marked issues are the ones counted by GetNumberOfIssuesTo_Publish_Save and sent
                // by Publish.
                issue->IncludeInPublish(true);
            }
        }
    }

    // The extended sample data, which the tests below use for projects p-1 and their topics.
    Server server{Server::Shape::Extended};
};

TEST_F(OnlineProjects, ReopeningARecentProjectAfterAConnectOkKeepsEachServicesTokenWithItsEntry)
{
    const std::string token = server.Identity().AddRefreshToken();
    // An earlier OK of the connect dialog left the record of a project on another server.
    Main::bSaveToProjectMRU = true;
    Main::piCurrent_usService = "other.example.com";
    Main::piCurrent_usProjectGuid = "g-9";
    Main::piCurrent_usProjectName = "Elsewhere";
    StoreRecent(
        {Entry("other.example.com", "g-9", "Elsewhere", "other-token"), Entry(Service(), "p-1", "Tower", token)});
    EXPECT_TRUE(Enabled(RecentProjectsPopup));

    Reopen("Tower");
    ASSERT_EQ(iProjectIndex, 0) << LastAlert();
    EXPECT_TRUE(Main::bOnlineMode);
    EXPECT_EQ(Project::usProjectFile.ToUtf8(), "Tower");
    EXPECT_NE(DumpLine(ProjectNameText).find("\"Tower\""), std::string::npos) << DumpLine(ProjectNameText);
    EXPECT_NE(DumpLine(OnlineIcon).find("image 32364"), std::string::npos) << DumpLine(OnlineIcon);
    // The Tower project's sample topics give two rows.
    EXPECT_EQ(DGListGetItemCount(palette, IssueList), 2);
    EXPECT_EQ(Main::m_sCurrentProjectGuid.ToUtf8(), "p-1");
    EXPECT_EQ(DGPopUpGetSelected(palette, RecentProjectsPopup), 1);

    // The reopened project moves to the front and the other server's entry follows it.
    const GS::Array<CData::ProjectInfo> stored = CData::GetMRUs_Project();
    ASSERT_EQ(stored.GetSize(), 2u);
    EXPECT_EQ(stored[0].sProjectGuid.ToUtf8(), "p-1");
    EXPECT_EQ(stored[0].sService, Service());
    // The stored token may be one the provider issued while the project was reopened, so any
    // issued token is accepted.
    std::vector<std::string> issued = server.Identity().RefreshTokens();
    issued.push_back(token);
    // Compared without printing: tokens stay out of the test output.
    EXPECT_TRUE(std::find(issued.begin(), issued.end(), stored[0].sRefreshToken.ToUtf8()) != issued.end());
    // The other server's entry keeps its own token.
    EXPECT_EQ(stored[1].sProjectGuid.ToUtf8(), "g-9");
    EXPECT_EQ(stored[1].sRefreshToken.ToUtf8(), "other-token");
}

// A stored filter naming what the project no longer offers is corrected on reopening, and the entry keeps it.
TEST_F(OnlineProjects, ReopeningResetsAStoredFilterTheProjectNoLongerOffersAndSavesIt)
{
    CData::ProjectInfo entry = Entry(Service(), "p-1", "Tower", server.Identity().AddRefreshToken());
    // A milestone index and an assignee that the project does not offer; bShowClosed is valid and
    // has to survive.
    entry.iMilestoneIndex = 99;
    entry.sAssignedTo = "nobody@example.com";
    entry.bShowClosed = true;
    StoreRecent({entry});
    Reopen("Tower");
    ASSERT_EQ(iProjectIndex, 0) << LastAlert();
    // Both stale filters are reset while the project opens.
    EXPECT_EQ(Main::iFilterMilestoneIndex, -1);
    EXPECT_TRUE(Main::usFilterAssignedToEmail.IsEmpty());
    // Dropping CData's memory and reading the settings again proves that the corrected filters
    // were written to disk.
    CData::Forget();
    CData::GetSettings();
    ASSERT_EQ(CData::GetMRUs_Project().GetSize(), 1u);
    const CData::ProjectInfo stored = CData::GetMRUs_Project()[0];
    EXPECT_EQ(stored.iMilestoneIndex, -1);
    EXPECT_TRUE(stored.sAssignedTo.IsEmpty());
    EXPECT_TRUE(stored.bShowClosed);
}

// A project that fails to load after the connection is told and leaves no project and nothing to act on.
TEST_F(OnlineProjects, AProjectThatFailsToLoadLeavesNoProjectAndNothingToActOn)
{
    // This connection succeeds; only the second reopen below fails.
    OpenTower();
    // Online there is nothing to save to a file.
    for (const short item : ProjectItems())
        EXPECT_EQ(Enabled(item), item != SaveBcfButton) << item;
    // From now on the topics request answers 500, so the next load fails after connecting.
    server.Answer("/projects/p-1/topics", test_support::CannedAnswer{500, "{}"});
    StoreRecent({Entry(Service(), "p-1", "Tower", server.Identity().AddRefreshToken())});
    Reopen("Tower");
    // The failed load leaves no active project, no project name and no list rows.
    EXPECT_EQ(LastAlert(), "The project could not be opened.");
    EXPECT_EQ(iProjectIndex, -1);
    EXPECT_TRUE(Project::usProjectFile.IsEmpty());
    EXPECT_EQ(DGListGetItemCount(palette, IssueList), 0);
    for (const short item : ProjectItems())
        EXPECT_FALSE(Enabled(item)) << item;
}

TEST_F(OnlineProjects, AProjectWithMoreIssuesThanTheListShowsIsToldAndOpens)
{
    std::string topics = "[";
    // Runs to MaxIssueRows inclusive, which makes one topic more than the list shows; a comma goes
    // before every topic except the first.
    for (int topic = 0; topic <= DlgMain::MaxIssueRows; ++topic)
    {
        char guid[40];
        std::snprintf(guid, sizeof guid, "%08x-0000-4000-8000-000000000000", static_cast<unsigned>(topic));
        topics += std::string(topic > 0 ? "," : "") + R"({"guid":")" + guid
                  + R"(","topic_type":"Issue","topic_status":"Active","title":"T","creation_author":"user-1",)"
                    R"("creation_date":"2024-05-06T07:08:09Z"})";
    }
    // Overrides the sample topics for the Tower project before it is opened.
    server.Answer("/projects/p-1/topics", topics + "]");
    OpenTower();
    // Told once, after the list was filled (whose first issue the server does not give in detail).
    const std::string tooMany = "The list shows only part of the issues. Narrow the filter to see the others.";
    EXPECT_EQ(LastAlert(), tooMany);
    // Counts this notice among all alerts to make sure it was raised exactly once.
    EXPECT_EQ(std::count_if(Host::Driver::Alerts().begin(), Host::Driver::Alerts().end(),
                            [&](const Host::AlertRecord& alert) { return alert.largeText.ToUtf8() == tooMany; }),
              1);
    EXPECT_EQ(Main::GetActiveProject()->GetNumberOfIssues(), static_cast<unsigned>(DlgMain::MaxIssueRows + 1));
    EXPECT_EQ(DGListGetItemCount(palette, IssueList), DlgMain::MaxIssueRows);
    EXPECT_EQ(Project::usProjectFile.ToUtf8(), "Tower");
}

// One arrow, on the sorted column in its stored direction, whatever the project before showed.
TEST_F(OnlineProjects, OneSortArrowOnTheSortedColumnInItsStoredDirection)
{
    // A second project whose id is a GUID: its column layout is kept between openings.
    const std::string vault = "5a0c9e4e-2f1b-4c3d-8e7f-0a1b2c3d4e5f";
    // The same project description serves the project listing and the request for the single
    // project.
    const std::string project = R"({"project_id":")" + vault + R"(","name":"Vault","client_id":"c-1"})";
    // Tower and the vault are both listed, so reopening either one finds its project.
    server.Answer("/projects", R"([{"project_id":"p-1","name":"Tower","client_id":"c-1"},)" + project + "]");
    server.Answer("/projects/" + vault, project);
    server.Answer("/projects/" + vault + "/extensions",
                  R"({"team_members": [], "project_actions": [], "topic_actions": [], "fields": []})");
    server.Answer("/projects/" + vault + "/topics", "[]");
    // Expects the vault in slot 1; the ASSERT only leaves the lambda, so each call is wrapped in
    // ASSERT_NO_FATAL_FAILURE.
    const auto openVault = [&] {
        StoreRecent({Entry(Service(), vault.c_str(), "Vault", server.Identity().AddRefreshToken())});
        Reopen("Vault");
        ASSERT_EQ(iProjectIndex, 1) << LastAlert();
    };

    // A newly opened archive sorts by column 1 ascending.
    OpenThroughDialog(sampleArchive);
    EXPECT_EQ(SortArrows(), "1^");
    // Clicking header 3 moves the single arrow there.
    ASSERT_TRUE(Host::Driver::ClickHeader(palette, IssueList, 3));
    EXPECT_EQ(SortArrows(), "3^");
    // The file project's arrow goes with it.
    ASSERT_NO_FATAL_FAILURE(openVault());
    // The vault opens with its own default, column 1 ascending, and not the file project's arrow.
    EXPECT_EQ(SortArrows(), "1^");
    // The first click sorts column 2 ascending and the second click turns it to descending.
    ASSERT_TRUE(Host::Driver::ClickHeader(palette, IssueList, 2));
    ASSERT_TRUE(Host::Driver::ClickHeader(palette, IssueList, 2));
    EXPECT_EQ(SortArrows(), "2v");
    // Reopened, the project sorts as it was left, and so does the file project.
    ASSERT_NO_FATAL_FAILURE(openVault());
    // The vault's sort comes back from the stored layout, and the archive's from its own.
    EXPECT_EQ(SortArrows(), "2v");
    OpenThroughDialog(sampleArchive);
    EXPECT_EQ(SortArrows(), "3^");
}

TEST_F(OnlineProjects, ARecentProjectTheServerNoLongerListsLeavesNoProject)
{
    StoreRecent({Entry(Service(), "p-gone", "Gone", server.Identity().AddRefreshToken())});
    Reopen("Gone");
    // The alert names both the missing project and the service.
    EXPECT_EQ(LastAlert(), "The project Gone is no longer available on " + Service().ToUtf8() + ".");
    EXPECT_EQ(iProjectIndex, -1);
    EXPECT_TRUE(Project::usProjectFile.IsEmpty());

    // A server that cannot be reached is told with the connect dialog's text.
    const GS::UniString closed("127.0.0.1:1");
    // Port 1 on the loopback address has nothing listening, so the connection fails and
    // TryToConnectToMRU returns -2.
    EXPECT_EQ(dlgMain->TryToConnectToMRU(Entry(closed, "p-1", "Tower", "")), -2);
    EXPECT_NE(LastAlert().find("127.0.0.1:1"), std::string::npos) << LastAlert();
}

// The connect dialog's view-only mark on the listed project is told; the loaded project's own rights are not.
TEST_F(OnlineProjects, OnlyAViewOnlyProjectIsTold)
{
    // Extensions with no actions at all, so the loaded project's own rights are as limited as they
    // can be.
    server.Answer("/projects/p-1/extensions", R"({"team_members": [], "project_actions": [], "topic_actions": [],
                                               "fields": []})");
    OpenTower();
    EXPECT_TRUE(Host::Driver::Alerts().empty()) << LastAlert();
    // Only the mark on the listed project changes before LoadProject runs again, and that mark
    // alone raises the notice.
    test_support::ProjectProbe::MarkViewOnly(*Main::GetProjectManager()->GetProjectByIndex(0));
    dlgMain->LoadProject(0);
    EXPECT_EQ(LastAlert(), "You may only view this project.");
}

// One of two marked issues refused: with an issue-level code (changed on the server) or another one.
TEST_F(OnlineProjects, PublishingRefusedPerIssueKeepsBothMarkedAndListsTheProblem)
{
    // Conflict409 is an issue-level refusal and ServerError is not; each gets its own alert text.
    const struct
    {
        test_support::Fault fault;
        const char* alert;
    } cases[] = {{test_support::Fault::Conflict409, "Some issues could not be published. They are marked in the list."},
                 {test_support::Fault::ServerError, "Publishing failed: no connection to the server."}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(test_support::NameOf(c.fault));
        // Reopening asks about the last case's unpublished changes: No drops them.
        if (iProjectIndex >= 0 && Main::bOnlineMode)
            Host::Driver::QueueAlertAnswer(3);
        // From the second case on, reopening asks about the previous case's changes; the queued No
        // drops them.
        OpenTower();
        Change(Server::topic1);
        Change(Server::topic2);
        ASSERT_EQ(Project::GetNumberOfIssuesTo_Publish_Save(), 2);
        // Only the second marked topic is refused; the first one could be sent.
        server.RefuseTopic(Server::topic2, test_support::AnswerOf(c.fault));
        // The publish's own alert: refreshing the refused issue afterwards may tell more.
        const std::size_t before = Host::Driver::Alerts().size();
        // Publish returns false when any marked issue was not published.
        EXPECT_FALSE(Project::Publish());
        ASSERT_GT(Host::Driver::Alerts().size(), before);
        // Checks the alert at the index counted before Publish, because a refresh afterwards may
        // add more alerts.
        EXPECT_EQ(Host::Driver::Alerts()[before].largeText.ToUtf8(), c.alert);
        // Both issues stay marked, including the one the server accepted.
        EXPECT_EQ(Project::GetNumberOfIssuesTo_Publish_Save(), 2);
        // Only the refused topic's GUID is listed as a problem.
        EXPECT_EQ(
            std::vector<std::wstring>(Main::GetPublishIssueProblems().begin(), Main::GetPublishIssueProblems().end()),
            std::vector<std::wstring>({L"1b6c7e0a-1c2d-4e5f-8a9b-0c1d2e3f4a5c"}));
        // Clears the refusal so the next case starts with a server that accepts everything.
        server.RefuseTopic(Server::topic2, std::nullopt);
    }
}

TEST_F(OnlineProjects, PublishingEverythingUnmarksAndNothingMarkedRefreshes)
{
    OpenTower();
    const std::size_t before = Host::Driver::Alerts().size();
    // With nothing marked, Publish only refreshes and returns true.
    EXPECT_TRUE(Project::Publish());
    Change(Server::topic1);
    // Publishing the one change removes its mark, so nothing is left to publish or save and no
    // alert appears.
    EXPECT_TRUE(Project::Publish());
    EXPECT_EQ(Project::GetNumberOfIssuesTo_Publish_Save(), 0);
    EXPECT_EQ(Host::Driver::Alerts().size(), before) << LastAlert();
    // Nothing is left unpublished, so no question is asked.
    EXPECT_TRUE(Project::CheckProjectChanged(true));

    // A refresh that fails is told and the result stays true.
    server.Answer("/projects/p-1/topics", test_support::CannedAnswer{500, "{}"});
    // The refresh is told as failed, but Publish still returns true.
    EXPECT_TRUE(Project::Publish());
    EXPECT_EQ(LastAlert(), "The project could not be refreshed.");
    // With the server stopped, the alert also names the lost connection.
    server.Server().Stop();
    EXPECT_TRUE(Project::Publish());
    EXPECT_EQ(LastAlert(), "The project could not be refreshed: there is no connection to the server.");
}

TEST_F(OnlineProjects, ProjectLevelRefusalIsToldWithItsText)
{
    OpenTower();
    Change(Server::topic1);
    // The whole project is refused, and the alert takes its text from the refusal.
    server.RefuseProject(test_support::AnswerOf(test_support::Fault::Unauthorised));
    EXPECT_FALSE(Project::Publish());
    EXPECT_EQ(LastAlert(), "Publishing failed: access to the project was denied.");
    // The changed issue stays marked for the next publish.
    EXPECT_EQ(Project::GetNumberOfIssuesTo_Publish_Save(), 1);
}

TEST(PublishProblemCodes, OnlyTheIssueLevelSetBelowForty)
{
    // The issue-level codes; every other code from -1 to 64 must be rejected.
    const std::vector<int> inSet = {4,  9,  10, 11, 12, 13, 14, 15, 16, 18, 19, 22, 23,
                                    25, 28, 29, 30, 31, 32, 33, 35, 36, 37, 38, 39};
    // The range covers negative values, each code in the set, the gaps between them and values
    // from 40 upwards.
    for (int code = -1; code <= 64; ++code)
        EXPECT_EQ(Project::IsIssueLevelProblem(code), std::count(inSet.begin(), inSet.end(), code) == 1) << code;
}

TEST(PaletteSavePath, TheWriterAddsTheVersionsExtensionOnlyWhenThereIsNone)
{
    using namespace Korvalith_internal;
    // 2.1 adds ".bcf", and 2.0 and 1.0 add ".bcfzip", only when the name has no extension. A name
    // ending in a dot counts as having none, so "issues." becomes "issues..bcfzip".
    const struct
    {
        const wchar_t* path;
        KV_BcfVersion version;
        const wchar_t* written;
    } cases[] = {{L"/d/issues", KV_BcfVersion_2_1, L"/d/issues.bcf"},
                 {L"/d/issues", KV_BcfVersion_2_0, L"/d/issues.bcfzip"},
                 {L"/d/issues.", KV_BcfVersion_1_0, L"/d/issues..bcfzip"},
                 {L"/d/issues.zip", KV_BcfVersion_2_1, L"/d/issues.zip"},
                 // A path ending in a folder gets none: the save refuses it as a folder.
                 {L"/d/out/", KV_BcfVersion_2_1, L"/d/out/"},
                 {L"/d/.", KV_BcfVersion_2_0, L"/d/."},
                 {L"/d/sub/..", KV_BcfVersion_2_1, L"/d/sub/.."}};
    // ArchivePath only works on the text of the path; none of these paths has to exist.
    for (const auto& c : cases)
        EXPECT_EQ(KV_Project::ArchivePath(c.path, c.version), c.written);
}

TEST(PaletteShortPath, KeepsAsManyLeadingFoldersAsFit)
{
    // Shortened at 75, this gives 64 characters: the leading folders that fit, then "/...", then
    // "/issues-for-review.bcf".
    const std::string example =
        "/Users/someone/Documents/Projects/2021/Client North/Building A/Phase 2/issues-for-review.bcf";
    // "/projects/client/" is 17 characters, plus 47 x and "/issue.bcf" (10 characters), gives 74,
    // below the maximum, so the path is shown as it is.
    const std::string folders74 = "/projects/client/" + std::string(47, 'x') + "/issue.bcf";
    // With 48 x the path is 75 characters. That equals the maximum and is shortened, so a path is
    // only kept when it is shorter than the maximum.
    const std::string folders75 = "/projects/client/" + std::string(48, 'x') + "/issue.bcf";
    // An 80-character path without a slash has no folder to drop and is kept whole. In the last
    // case, "/a/.../" (7) plus 10 n plus "..." (3) makes exactly 20.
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
        // The shortened text is never longer than the path it came from.
        EXPECT_LE(shown.GetLength(), c.path.size()) << c.path;
    }
    EXPECT_EQ(DlgMain::GetShortPathName(GS::UniString(example), 75).GetLength(), 64u);
}

TEST(PaletteShortService, CutsOnlyOurDomainAtTheEnd)
{
    // Only the exact lower-case domain suffix is cut, and only when it ends the name and has a
    // label before it. A bare suffix, a longer name, a different case or an address and port stay
    // as they are.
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
        // ShortService changes the string passed in rather than returning a new one.
        DlgMain::ShortService(service);
        EXPECT_EQ(service.ToUtf8(), c.shown) << c.service;
    }
}

} // namespace

} // namespace test_DlgMainProjects
