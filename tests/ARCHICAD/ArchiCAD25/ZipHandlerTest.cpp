/*
 * Drives ZipHandler's save and open dialogs through a host driver that plays back queued answers
 * and records each dialog it was asked to show. Settings live in a temporary home folder. Each
 * test queues an answer or a cancel and calls GetBcfFileToSave or GetBcfFileToLoad. It then checks
 * the returned path and version, the recorded dialog, and the last-used folder as the settings
 * file holds it. In the save dialog, the chosen filter index picks the BCF version and the
 * extension added to a bare name, and a successful save stores the folder that the next open
 * dialog starts in.
 */
#include "ZipHandler.h"

#include "CData.h"
#include "FileDialog.h"
#include "HostDriver.h"

#include "support/EnvironmentGuard.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace test_ZipHandler {

namespace {

using namespace Korvalith_internal;

// Settings in a temporary home; the host's dialogs answered by the test.
class ZipHandlerDialogs : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The settings variables below are built from this path, so an empty one would put them at
        // the file system root.
        ASSERT_FALSE(home.Path().empty());
        // HOME and both XDG variables point inside the temporary folder, so any settings path
        // derived from them lies there too.
        environment.Set("HOME", home.Path().c_str());
        environment.Set("XDG_CONFIG_HOME", (home.Path() + "/config").c_str());
        environment.Set("XDG_DATA_HOME", (home.Path() + "/data").c_str());
        // Driver and settings state are reset for each test, so queued answers, dialog records and
        // cached settings from an earlier test don't carry over.
        Host::Driver::Reset();
        CData::Forget();
    }
    void TearDown() override { CData::Forget(); }

    // The folder used last as the settings file holds it.
    static std::string StoredFolder()
    {
        // Forgetting first makes GetSettings read the file again, so the result is what was saved
        // rather than what was cached.
        CData::Forget();
        CData::GetSettings();
        return CData::GetLastDirectoryUsed().ToUtf8();
    }
    static void StoreFolder(const std::string& folder)
    {
        // Settings are loaded before the folder is set so that saving writes everything else
        // unchanged; forgetting afterwards makes the code under test read the file.
        CData::GetSettings();
        CData::SetLastDirectoryUsed(GS::UniString(folder));
        ASSERT_TRUE(CData::SaveSettings());
        CData::Forget();
    }
    // back() needs at least one recorded dialog, so this is only called after a dialog has been
    // shown.
    static const Host::FileDialogRecord& LastDialog() { return Host::Driver::FileDialogs().back(); }

    test_support::TempFolder home;
    EnvironmentGuard environment;
};

// A name typed without an extension comes back with the filter's, so the
// path the palette keeps is the file the archive writer makes.
TEST_F(ZipHandlerDialogs, EachSaveFilterWritesItsVersion)
{
    // Filter 0 gives BCF 2.1 with .bcf, and filters 1 and 2 give 2.0 and 1.0 with .bcfzip. A name
    // already ending in .bcf keeps it whatever the filter, so only a bare name gets the filter's
    // extension: with filter 1, issues becomes issues.bcfzip.
    const struct
    {
        unsigned int filter;
        KV_BcfVersion version;
        const char* typed;
        const char* path;
    } cases[] = {
        {0, KV_BcfVersion_2_1, "issues.bcf", "issues.bcf"}, {1, KV_BcfVersion_2_0, "issues.bcf", "issues.bcf"},
        {2, KV_BcfVersion_1_0, "issues.bcf", "issues.bcf"}, {0, KV_BcfVersion_2_1, "issues", "issues.bcf"},
        {1, KV_BcfVersion_2_0, "issues", "issues.bcfzip"},  {2, KV_BcfVersion_1_0, "issues", "issues.bcfzip"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.filter) + " " + c.typed);
        // The second argument is the filter index the user is taken to have picked.
        Host::Driver::QueueFileAnswer(home.Path() + "/out/" + c.typed, c.filter);
        GS::UniString path;
        KV_BcfVersion version = KV_BcfVersion_Unknown;
        ASSERT_TRUE(ZipHandler::GetBcfFileToSave(path, IO::Location(), version));
        EXPECT_EQ(version, c.version);
        EXPECT_EQ(path.ToUtf8(), home.Path() + "/out/" + c.path);

        const Host::FileDialogRecord& dialog = LastDialog();
        EXPECT_EQ(dialog.type, DG::FileDialog::Save);
        // The three lists run in parallel by filter index, so the index the dialog returns selects
        // both the extension and the version.
        EXPECT_EQ(dialog.extensions, (std::vector<std::string>{"bcf", "bcfzip", "bcfzip"}));
        EXPECT_EQ(dialog.filterTexts,
                  (std::vector<GS::UniString>{"BCF 2.1 (*.bcf)", "BCFzip 2.0 (*.bcfzip)", "BCFzip 1.0 (*.bcfzip)"}));
        EXPECT_EQ(dialog.extensionOptions, (std::vector<int>{1, 1, 1}));
    }
}

TEST_F(ZipHandlerDialogs, SaveDialogOpensInTheLastFolderOrBesideTheStartFile)
{
    const std::string last = home.Path() + "/last";
    // An empty start location opens the dialog in the stored folder with no proposed name. A start
    // file opens it in that file's folder with its name proposed, and the stored folder is
    // ignored.
    const struct
    {
        const char* name;
        std::string start;
        std::string folder;
        const char* proposed;
    } cases[] = {
        {"new project", "", last, ""},
        {"opened from a file", home.Path() + "/projects/tower.bcfzip", home.Path() + "/projects", "tower.bcfzip"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The folder is stored again in each pass, so both cases begin from the same saved
        // settings.
        StoreFolder(last);
        // Cancelling is enough here, since only the folder and proposed name of the shown dialog
        // are checked.
        Host::Driver::QueueFileCancel();
        GS::UniString path;
        KV_BcfVersion version = KV_BcfVersion_Unknown;
        EXPECT_FALSE(ZipHandler::GetBcfFileToSave(path, IO::Location(GS::UniString(c.start)), version));
        EXPECT_EQ(LastDialog().folder, c.folder);
        EXPECT_EQ(LastDialog().proposedName, GS::UniString(c.proposed));
    }
}

TEST_F(ZipHandlerDialogs, CancelChangesNeitherPathNorVersionNorFolder)
{
    StoreFolder(home.Path() + "/last");
    // Both hold values no dialog would produce, so any write to them on cancel would show.
    GS::UniString path("unchanged");
    KV_BcfVersion version = KV_BcfVersion_1_1;

    Host::Driver::QueueFileCancel();
    EXPECT_FALSE(ZipHandler::GetBcfFileToSave(path, IO::Location(GS::UniString(home.Path() + "/p/a.bcf")), version));
    Host::Driver::QueueFileCancel();
    EXPECT_FALSE(ZipHandler::GetBcfFileToLoad(path));

    EXPECT_EQ(path, GS::UniString("unchanged"));
    EXPECT_EQ(version, KV_BcfVersion_1_1);
    EXPECT_EQ(StoredFolder(), home.Path() + "/last");
}

TEST_F(ZipHandlerDialogs, AfterASaveTheOpenDialogStartsInTheSavedFilesFolder)
{
    StoreFolder(home.Path() + "/last");
    const std::string saved = home.Path() + "/exchange/tower.bcfzip";
    Host::Driver::QueueFileAnswer(saved, 1);
    GS::UniString path;
    KV_BcfVersion version = KV_BcfVersion_Unknown;
    ASSERT_TRUE(ZipHandler::GetBcfFileToSave(path, IO::Location(), version));
    // A successful save stores the saved file's folder, without the file name.
    EXPECT_EQ(StoredFolder(), home.Path() + "/exchange");

    const std::string opened = home.Path() + "/elsewhere/other.bcf";
    // No filter index is given, since the open dialog offers a single combined filter.
    Host::Driver::QueueFileAnswer(opened);
    ASSERT_TRUE(ZipHandler::GetBcfFileToLoad(path));
    EXPECT_EQ(path.ToUtf8(), opened);
    const Host::FileDialogRecord& dialog = LastDialog();
    EXPECT_EQ(dialog.type, DG::FileDialog::OpenFile);
    EXPECT_EQ(dialog.folder, home.Path() + "/exchange");
    EXPECT_EQ(dialog.extensions, std::vector<std::string>{"bcf;bcfzip"});
    EXPECT_EQ(dialog.filterTexts, std::vector<GS::UniString>{"bcf | *.bcf;*.bcfzip"});
    // Opening leaves the stored folder to the palette.
    EXPECT_EQ(StoredFolder(), home.Path() + "/exchange");
}

} // namespace

} // namespace test_ZipHandler
