// The issue list's column model: the default columns in the host list, the
// layout file per user and project, reordering and fitting the widths.
#include "AddOnState.h"
#include "CFile.h"
#include "DlgMain.h"
#include "HostDriver.h"
#include "IssueColumnHeaders.h"
#include "KV_Project.h"
#include "KV_ProjectManager.h"
#include "Main.h"

#include "support/AddOnBundle.h"
#include "support/EnvironmentGuard.h"
#include "support/TempFolder.h"
#include "support/TestFifo.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include <rapidjson/document.h>

#include <sys/stat.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace test_IssueColumnHeaders {

namespace {

namespace fs = boost::filesystem;
using namespace Korvalith_internal;

const short palette = DlgMain::DialogId;
const short issueList = DlgMainItems::IssueList;
const char* const nullGuid = "00000000-0000-0000-0000-000000000000";

const char* const columnTexts = "GUI_COLUMN_NR,Nr\nGUI_COLUMN_MODIFIED,Modified\nGUI_COLUMN_TITLE,Title\n"
                                "GUI_COLUMN_ASSIGNED,Assigned\nGUI_COLUMN_STATUS,Status\n"
                                "GUI_LBL_ISSUE_CREATOR,Creator\nGUI_COLUMN_FAVORITES,Favorites\n"
                                "GUI_COLUMN_ACTION,Action\nGUI_LBL_ISSUE_AREA,Area\nGUI_LBL_ISSUE_TYPE,Type\n"
                                "TEXT_LAYOUT_FILE_SET_ASIDE,Kept as {0}.\n";

// The palette open on the stand-in (for its list 23) and a column model of
// the test's own; settings under a temporary folder.
class ColumnModel : public ::testing::Test
{
protected:
    void SetUp() override
    {
        test_support::RefuseLeftoverProjectManager();
        environment.Set("XDG_CONFIG_HOME", (folder.Path() + "/config").c_str());
        const std::string resources =
            test_support::ReadFile(test_support::BundleDir() + "/Contents/Resources/Topiqa.rsrc.json");
        ASSERT_NO_FATAL_FAILURE(test_support::LoadBundleTexts(folder.Path() + "/bundle", columnTexts, resources));
        dialog = std::make_unique<DlgMain>();
        dialog->ShowModeless(1);
    }
    void TearDown() override
    {
        Host::Driver::Reset();
        dialog.reset();
        // The palette made the manager and set its date format: the next test starts without it.
        Main::ReleaseProjectManager();
        Main::bTextsLoaded = false;
        CData::Forget();
        AddOnState::Reset();
    }

    // The header texts of list 23 in display order, joined by blanks.
    static std::string ShownHeaders()
    {
        std::string shown;
        for (short k = 1; DGListGetTabFieldData(palette, issueList, k, nullptr, nullptr); ++k)
            shown += (k > 1 ? " " : "") + DGListGetHeaderItemText(palette, issueList, k).ToUtf8();
        return shown;
    }

    // Every layout file under the settings folder, as paths below it.
    std::vector<std::string> LayoutFiles() const
    {
        std::vector<std::string> files;
        const fs::path root = folder.Path() + "/config/Varzo/Archicad";
        if (!fs::exists(root))
            return files;
        for (fs::recursive_directory_iterator it(root), end; it != end; ++it)
            if (fs::is_regular_file(it->path()))
                files.push_back(fs::relative(it->path(), root).string());
        std::sort(files.begin(), files.end());
        return files;
    }

    // Writes the user's layout of the file project with column Nr 50 pixels wide; the file.
    fs::path WriteLayout() const
    {
        IssueColumnHeaders writer;
        writer.Initialize(nullptr, L"me@example.com", palette, issueList);
        writer.SetHeaderWidth(0, 50);
        writer.Destroy();
        const std::vector<std::string> files = LayoutFiles();
        EXPECT_EQ(files.size(), 1u);
        return files.empty() ? fs::path() : fs::path(folder.Path()) / "config/Varzo/Archicad" / files.front();
    }

    EnvironmentGuard environment;
    test_support::TempFolder folder;
    std::unique_ptr<DlgMain> dialog;
};

std::vector<int> Order(const IssueColumnHeaders& headers)
{
    std::vector<int> order;
    for (const IssueColumnHeaders::Header* header : headers.GetOrderedHeaders())
        order.push_back(header - headers.GetConstHeader(0));
    return order;
}

TEST_F(ColumnModel, FreshModelShowsTheDefaultColumns)
{
    IssueColumnHeaders headers;
    ASSERT_TRUE(headers.Initialize(nullptr, L"me@example.com", palette, issueList));
    EXPECT_EQ(ShownHeaders(), "Nr Modified Title Assigned Status Creator Favorites Action");
    EXPECT_EQ(headers.GetVisibleHeadersCount(), 8);
    EXPECT_EQ(headers.GetSortedHeaderIndex(), 1);
    EXPECT_TRUE(headers.GetSortedUp());

    // Tabs follow one another at the optimal widths (characters x 6).
    short begin = 0;
    short end = 0;
    ASSERT_TRUE(DGListGetTabFieldData(palette, issueList, 3, &begin, &end));
    EXPECT_EQ(begin, 36 + 66);
    EXPECT_EQ(end, 36 + 66 + 210);
    const IssueColumnHeaders::Header* title = headers.GetConstHeader(2);
    EXPECT_EQ(title->GetMinimalWidth(), 48);
    EXPECT_EQ(headers.GetConstHeader(5)->GetMinimalWidth(), 60); // status: not growable
    EXPECT_EQ(headers.GetConstHeader(7)->GetAlignedFlag(), 0x100);
    EXPECT_EQ(headers.GetConstHeader(6)->GetAlignedFlag(), 0);
    EXPECT_FALSE(headers.GetConstHeader(0)->GetDragable());

    // Nr, Title and Action are not offered and stay visible; the file project has no area.
    for (const int index : {0, 2, 17})
    {
        headers.GetHeader(index)->SetVisible(false);
        EXPECT_TRUE(headers.GetConstHeader(index)->IsVisible()) << index;
    }
    headers.GetHeader(4)->SetVisible(true);
    EXPECT_FALSE(headers.GetConstHeader(4)->IsVisible());
    headers.GetHeader(8)->SetVisible(true); // type
    EXPECT_EQ(headers.GetVisibleHeaderPosition(Korvalith_internal::KV_FieldId::TopicType), 7);
    EXPECT_EQ(headers.GetVisibleHeaderPosition(Korvalith_internal::KV_FieldId::Area), -1);
}

TEST_F(ColumnModel, ReorderMovesAmongTheShownColumns)
{
    IssueColumnHeaders headers;
    headers.Initialize(nullptr, L"me@example.com", palette, issueList);
    // Title (shown 2) behind Status (shown 4): hidden Area stays after Assigned.
    headers.Reorder(2, 4);
    EXPECT_EQ(Order(headers), (std::vector<int>{0, 1, 3, 4, 5, 2, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17}));
    headers.Reorder(7, 0);
    EXPECT_EQ(headers.GetVisibleHeaderPosition(IssueColumnHeaders::ColumnAction), 0);
    // Beyond the shown columns, or from a column that is not there: nothing changes.
    const std::vector<int> before = Order(headers);
    for (const auto& move : std::vector<std::pair<short, short>>{{1, 8}, {1, -1}, {8, 0}, {-1, 0}})
        headers.Reorder(move.first, move.second);
    EXPECT_EQ(Order(headers), before);
    EXPECT_EQ(headers.GetHeaderCount(), 18);
}

TEST_F(ColumnModel, ResizeFillsTheListWidth)
{
    IssueColumnHeaders headers;
    headers.Initialize(nullptr, L"me@example.com", palette, issueList);
    // The list (552 pixels) is narrower than the shown optimal widths (696): optimal widths.
    headers.GetHeader(2)->SetWidth(10);
    headers.Resize(palette);
    EXPECT_EQ(headers.GetConstHeader(2)->GetWidth(), 210);

    DGMoveGrowItem(palette, issueList, 0, 0, 449, 0); // 1001 pixels wide
    headers.Resize(palette);
    int shown = 0;
    for (const IssueColumnHeaders::Header* header : headers.GetOrderedHeaders())
        if (header->IsVisible())
            shown += header->GetWidth();
    EXPECT_EQ(shown, 1001);
    // factor (1001 - 696) / 414 + 1: growables truncated, the remainder to the title.
    const double factor = 305.0 / 414 + 1;
    EXPECT_EQ(headers.GetConstHeader(3)->GetWidth(), static_cast<short>(102 * factor));
    EXPECT_EQ(headers.GetConstHeader(5)->GetWidth(), 60);

    // Reset keeps the order and shows the default columns again.
    headers.Reorder(2, 4);
    headers.GetHeader(8)->SetVisible(true);
    const std::vector<int> order = Order(headers);
    headers.Reset(palette);
    EXPECT_EQ(Order(headers), order);
    EXPECT_FALSE(headers.GetConstHeader(8)->IsVisible());
    EXPECT_EQ(headers.GetVisibleHeadersCount(), 8);
}

TEST_F(ColumnModel, LayoutFileKeepsOrderWidthsAndSortPerUser)
{
    {
        IssueColumnHeaders headers;
        headers.Initialize(nullptr, L"me@example.com", palette, issueList);
        headers.Reorder(1, 3); // Modified two places on
        headers.SetHeaderWidth(0, 50);
        headers.SetSortedHeaderIndex(3);
        headers.SetSortedUp(false);
        headers.GetHeader(8)->SetVisible(true);
        headers.Destroy();
        // A second Destroy, the e-mail gone, writes nowhere.
        headers.Destroy();
    }
    ASSERT_EQ(LayoutFiles().size(), 1u);
    const fs::path file = fs::path(folder.Path()) / "config/Varzo/Archicad" / LayoutFiles().front();
    EXPECT_EQ(file.filename().string(), std::string(nullGuid) + ".xml");
    struct stat info;
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(file.parent_path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    IssueColumnHeaders again;
    again.Initialize(nullptr, L"me@example.com", palette, issueList);
    EXPECT_EQ(ShownHeaders(), "Nr Title Assigned Modified Status Creator Favorites Type Action");
    EXPECT_EQ(again.GetConstHeader(0)->GetWidth(), 50);
    EXPECT_EQ(again.GetSortedHeaderIndex(), 3);
    EXPECT_FALSE(again.GetSortedUp());

    // Another user of the same project starts from the defaults and keeps a file of its own.
    IssueColumnHeaders other;
    other.Initialize(nullptr, L"you@example.com", palette, issueList);
    EXPECT_EQ(ShownHeaders(), "Nr Modified Title Assigned Status Creator Favorites Action");
    other.Destroy();
    EXPECT_EQ(LayoutFiles().size(), 2u);
}

TEST_F(ColumnModel, UnusableLayoutsLeaveTheDefaults)
{
    const fs::path file = WriteLayout();
    ASSERT_FALSE(file.empty());
    const std::string good = test_support::ReadFile(file.string());
    const auto position = [](int index) {
        return "<OrderedHeader>\n        <Position>" + std::to_string(index) + "</Position>";
    };
    ASSERT_NE(good.find(position(17)), std::string::npos) << good;

    struct Case
    {
        const char* name;
        std::function<std::string(std::string)> edit;
        short width; // of column Nr after reading
        bool movedAside;
    };
    const auto replace = [](std::string text, const std::string& what, const std::string& with) {
        text.replace(text.find(what), what.size(), with);
        return text;
    };
    const std::vector<Case> cases = {
        {"a position beyond 17", [&](std::string t) { return replace(t, position(17), position(18)); }, 50, false},
        {"a negative position", [&](std::string t) { return replace(t, position(0), position(-1)); }, 50, false},
        {"a position twice", [&](std::string t) { return replace(t, position(1), position(0)); }, 50, false},
        {"not XML", [](std::string) { return std::string("<Settings><IssueColumnHeaders>"); }, 36, true},
        {"another document", [](std::string) { return std::string("<Other/>"); }, 36, true},
        {"a width that is no number",
         [&](std::string t) { return replace(t, "<width>50</width>", "<width>x</width>"); }, 36, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        for (const std::string& name : LayoutFiles())
            fs::remove(fs::path(folder.Path()) / "config/Varzo/Archicad" / name);
        const std::string content = c.edit(good);
        test_support::WriteFile(file.string(), content);
        IssueColumnHeaders reader;
        reader.Initialize(nullptr, L"me@example.com", palette, issueList);
        EXPECT_EQ(Order(reader), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17}));
        EXPECT_EQ(reader.GetConstHeader(0)->GetWidth(), c.width);
        // An unreadable file moves aside whole; the next write does not replace it.
        reader.Destroy();
        const fs::path aside = file.string() + ".unreadable";
        EXPECT_EQ(fs::exists(aside), c.movedAside);
        if (c.movedAside)
        {
            EXPECT_EQ(test_support::ReadFile(aside.string()), content);
        }
    }
}

TEST_F(ColumnModel, NoLayoutFileWithoutAValidGuidOrEmail)
{
    rapidjson::Document json;
    json.Parse(R"({"project_id":"../../p-1","name":"Tower"})");
    KV_Project project(Main::GetProjectManager(), json, L"c-1");
    ASSERT_FALSE(project.GetGuid().empty());
    for (const std::wstring& email : {std::wstring(L"me@example.com"), std::wstring()})
    {
        IssueColumnHeaders headers;
        headers.Initialize(email.empty() ? nullptr : &project, email, palette, issueList);
        EXPECT_TRUE(headers.GetPreferencesLocation().IsEmpty());
        headers.Destroy();
    }
    EXPECT_TRUE(LayoutFiles().empty());
}

// What is at the layout path and cannot be read neither blocks the palette nor
// is lost: it moves aside whole, the defaults stand, and the user is told its
// new name once.
TEST_F(ColumnModel, UnreadableLayoutFilesAreKeptAsideAndToldOnce)
{
    const std::string file = WriteLayout().string();
    ASSERT_FALSE(file.empty());
    const std::string good = test_support::ReadFile(file);
    const std::size_t cap = GsLib::GsIO::CFile::MaxSmallFileBytes;
    const std::string elsewhere = folder.Path() + "/elsewhere.xml";
    test_support::WriteFile(elsewhere, good);

    const struct
    {
        const char* name;
        std::function<void()> make;
        bool read;
    } cases[] = {
        {"a FIFO", [&] { ASSERT_EQ(mkfifo(file.c_str(), 0600), 0); }, false},
        {"one byte over the limit",
         [&] { test_support::WriteFile(file, good + std::string(cap + 1 - good.size(), ' ')); }, false},
        {"a link to a layout", [&] { fs::create_symlink(elsewhere, file); }, false},
        {"at the limit", [&] { test_support::WriteFile(file, good + std::string(cap - good.size(), ' ')); }, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        for (fs::directory_iterator it(fs::path(file).parent_path()), end; it != end; ++it)
            fs::remove(it->path());
        c.make();
        struct stat before;
        ASSERT_EQ(::lstat(file.c_str(), &before), 0);
        const std::size_t alerts = Host::Driver::Alerts().size();

        IssueColumnHeaders reader;
        test_support::TestFifo fifo(file);
        EXPECT_TRUE(test_support::ReturnsWithoutBlocking(
            fifo, [&] { reader.Initialize(nullptr, L"me@example.com", palette, issueList); }));
        EXPECT_EQ(reader.GetConstHeader(0)->GetWidth(), c.read ? 50 : 36);
        if (c.read)
        {
            EXPECT_EQ(Host::Driver::Alerts().size(), alerts);
            continue;
        }
        struct stat aside;
        ASSERT_EQ(::lstat((file + ".unreadable").c_str(), &aside), 0);
        EXPECT_EQ(aside.st_ino, before.st_ino);
        EXPECT_FALSE(fs::exists(fs::symlink_status(file)));
        ASSERT_EQ(Host::Driver::Alerts().size(), alerts + 1);
        EXPECT_EQ(Host::Driver::Alerts().back().largeText.ToUtf8(), "Kept as " + file + ".unreadable.");

        // Once: the next opening finds no file and says nothing.
        IssueColumnHeaders again;
        again.Initialize(nullptr, L"me@example.com", palette, issueList);
        EXPECT_EQ(Host::Driver::Alerts().size(), alerts + 1);
    }
    EXPECT_EQ(test_support::ReadFile(elsewhere), good);

    // A further unreadable file gets a name of its own, and the user hears that one.
    test_support::WriteFile(file + ".unreadable", "kept before");
    test_support::WriteFile(file, "not a layout");
    IssueColumnHeaders reader;
    reader.Initialize(nullptr, L"me@example.com", palette, issueList);
    EXPECT_EQ(test_support::ReadFile(file + ".unreadable"), "kept before");
    EXPECT_EQ(test_support::ReadFile(file + ".unreadable-1"), "not a layout");
    EXPECT_EQ(Host::Driver::Alerts().back().largeText.ToUtf8(), "Kept as " + file + ".unreadable-1.");
}

// With every name to keep it aside taken, an unreadable layout file stays as it is: the layout
// is not saved over it. Once a name is free, the next save moves it there first.
TEST_F(ColumnModel, UnreadableLayoutWithoutAFreeNameIsNotSavedOver)
{
    const std::string file = WriteLayout().string();
    ASSERT_FALSE(file.empty());
    for (int n = 0; n < 1000; ++n)
        test_support::WriteFile(file + ".unreadable" + (n == 0 ? std::string() : "-" + std::to_string(n)), "kept");
    test_support::WriteFile(file, "not a layout");

    IssueColumnHeaders reader;
    reader.Initialize(nullptr, L"me@example.com", palette, issueList);
    EXPECT_EQ(reader.GetConstHeader(0)->GetWidth(), 36);
    EXPECT_FALSE(reader.WriteToPreferences());
    EXPECT_EQ(test_support::ReadFile(file), "not a layout");

    fs::remove(file + ".unreadable-500");
    EXPECT_TRUE(reader.WriteToPreferences());
    EXPECT_EQ(test_support::ReadFile(file + ".unreadable-500"), "not a layout");
    ASSERT_FALSE(Host::Driver::Alerts().empty());
    EXPECT_EQ(Host::Driver::Alerts().back().largeText.ToUtf8(), "Kept as " + file + ".unreadable-500.");
    EXPECT_NE(test_support::ReadFile(file).find("<IssueColumnHeaders>"), std::string::npos);
    reader.Destroy();
}

} // namespace

} // namespace test_IssueColumnHeaders
