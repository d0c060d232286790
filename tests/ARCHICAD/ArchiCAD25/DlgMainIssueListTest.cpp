// The palette's issue list on the stand-in host: which issues are admitted,
// how the rows are sorted, what each row shows, the row limit, and the
// filter line each rebuild writes.
#include "AddOnState.h"
#include "DlgMain.h"
#include "HostDriver.h"
#include "KV_Comment.h"
#include "KV_Issue.h"
#include "KV_Project.h"
#include "KV_ProjectManager.h"
#include "KV_User.h"
#include "Main.h"
#include "TypeConv.h"

#include "support/AddOnBundle.h"
#include "support/EnvironmentGuard.h"
#include "support/LoopbackBcfServer.h"
#include "support/LoopbackSignIn.h"
#include "support/OnlinePaletteFixture.h"
#include "support/TempFolder.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace test_DlgMainIssueList {

namespace {

using namespace Korvalith_internal;

const short palette = DlgMain::DialogId;
const short issueList = DlgMainItems::IssueList;

const char* const listTexts = "GUI_UNASSIGNED,Nobody\nSTATUS_ACTIVE,Active\nSTATUS_RESOLVED,Resolved\n"
                              "STATUS_CLOSED,Closed\nGUI_COLUMN_NR,Nr\nGUI_COLUMN_TITLE,Title\n";

// Filter settings and the rows they list: numbers in row order, "*" on the selected row.
struct ListCase
{
    const char* name;
    std::function<void()> set;
    const char* rows;
};

// One issue of the fixture project; an empty creator leaves the issue without one.
struct IssueSpec
{
    std::int64_t number;
    const wchar_t* title;
    unsigned status = 0;
    const wchar_t* owner = L"";
    const wchar_t* creator = L"ann@example.com";
    unsigned visibility = 0;
    unsigned milestone = 0;
    unsigned area = 0;
    unsigned type = 0;
    int label = -1;
    unsigned priority = 0;
    std::uint64_t due = 0;
    int favorite = -1;
    const wchar_t* comment = L"";
    bool changed = false;
};

// The palette filter as a new recent project has it, offline, no text filter.
void ResetFilter()
{
    Main::bShowActive = Main::bShowResolved = true;
    Main::bShowClosed = Main::bHideInvisibleForAll = Main::bShowToApprove = false;
    Main::iFilterMilestoneIndex = Main::iFilterLabelIndex = Main::iFilterAreaIndex = -1;
    Main::iFilterTypeIndex = Main::iFilterCustom1Index = Main::iFilterCustom2Index = -1;
    Main::iFilterPriorityIndex = Main::iFilterFavoriteIndex = -1;
    Main::iFilterDeadline = 0;
    Main::usFilterAssignedToEmail = Main::usFilterCreatedByEmail = GS::UniString();
    Main::bOnlineMode = false;
    bFilterOnText = false;
    Main::GetPublishIssueProblems().clear();
}

// Column 1 (the number) of every row, joined by blanks; a "*" marks the selected row.
std::string Numbers()
{
    std::string numbers;
    const short selected = DGListGetSelected(palette, issueList, 0);
    for (short row = 1; row <= DGListGetItemCount(palette, issueList); ++row)
        numbers += (row > 1 ? " " : "") + std::string(row == selected ? "*" : "")
                   + DGListGetTabItemText(palette, issueList, row, 1).ToUtf8();
    return numbers;
}

// Rebuilds the list for each case from the reset filter (online when asked) and compares the numbers.
void ExpectRows(DlgMain& dialog, const std::vector<ListCase>& cases, bool online)
{
    for (const ListCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        ResetFilter();
        Main::bOnlineMode = online;
        dialog.GetHeaders().SetSortedUp(true);
        DGSetItemText(palette, DlgMainItems::TextFilterEdit, GS::UniString());
        c.set();
        dialog.LoadIssueList(false);
        EXPECT_EQ(Numbers(), c.rows);
        EXPECT_FALSE(dialog.TooManyIssues());
        // Only a rebuild from the Enter key keeps the text filter.
        EXPECT_EQ(DGGetItemText(palette, DlgMainItems::TextFilterEdit).IsEmpty(), !bFilterOnText);
    }
}

// A file project with two users and a handful of value-list entries, the
// palette open on the stand-in with the default columns, and the palette
// filter statics put back after each test. The layout file goes to a
// temporary settings folder.
class IssueList : public ::testing::Test
{
protected:
    void SetUp() override
    {
        test_support::RefuseLeftoverProjectManager();
        environment.Set("XDG_CONFIG_HOME", (folder.Path() + "/config").c_str());
        environment.Set("LC_ALL", nullptr);
        environment.Set("LANG", "C");
        const std::string resources =
            test_support::ReadFile(test_support::BundleDir() + "/Contents/Resources/Topiqa.rsrc.json");
        ASSERT_NO_FATAL_FAILURE(test_support::LoadBundleTexts(folder.Path() + "/bundle", listTexts, resources));
        ResetFilter();

        // The palette opens on its own empty project, which the test's project replaces.
        dialog = std::make_unique<DlgMain>();
        dialog->ShowModeless(1);
        manager = Main::GetProjectManager();
        project = test_support::OpenFileProject(L"me@example.com");
        ASSERT_NE(project, nullptr);
        // At least two entries per value list: indices 0 and 1 exist.
        for (unsigned i = 0; i < 2; ++i)
        {
            const std::wstring name = L"entry " + std::to_wstring(i);
            if (project->GetNumberOfMilestones() < 2)
                project->AddMilestone(100 + i, name, true);
            if (project->GetNumberOfAreas() < 2)
                project->AddArea(100 + i, name, true);
            if (project->GetNumberOfIssueTypes() < 2)
                project->AddIssueType(100 + i, name, true);
            if (project->GetNumberOfIssueLabels() < 2)
                project->AddIssueLabel(100 + i, name, true);
            if (project->GetNumberOfIssuePriorities() < 2)
                project->AddIssuePriority(100 + i, name, true);
            if (project->GetNumberOfIssueVisibilities() < 2)
                project->AddIssueVisibility(100 + i, name, true);
        }
        for (unsigned set = project->GetNumberOfFavoritesSets(); set < 3; ++set)
            project->AddFavoritesSet(set, L"set " + std::to_wstring(set), true);
        AddMember(L"5f0d6f4e-0000-4000-8000-000000000001", L"Ann Archer", L"ann@example.com");
        AddMember(L"5f0d6f4e-0000-4000-8000-000000000002", L"Bob Builder", L"bob@example.com");

        dialog->GetHeaders().Initialize(nullptr, L"me@example.com", palette, issueList);
    }

    void TearDown() override
    {
        ResetFilter();
        Host::Driver::Reset();
        dialog.reset();
        manager->Discard();
        Main::ReleaseProjectManager();
        Main::bTextsLoaded = false;
        CData::Forget();
        // The list's texts ("Nobody" for unassigned) must not reach the next test.
        AddOnState::Reset();
    }

    void AddMember(const std::wstring& guid, const std::wstring& name, const std::wstring& email)
    {
        project->AddUser(guid, L"", L"", email, L"");
        project->GetUserByGuid(guid)->SetFullName(name);
    }

    KV_User* UserByEmail(const std::wstring& email)
    {
        for (unsigned i = 0; i < project->GetNumberOfUsers(); ++i)
            if (KV_User* user = project->GetUserByIndex(i); user != nullptr && user->GetEmail() == email)
                return user;
        return nullptr;
    }

    // The author sets every value, then hands the issue to its creator.
    KV_Issue* Add(const IssueSpec& spec)
    {
        KV_Issue* issue = project->CreateIssue();
        issue->SetIndex(spec.number);
        issue->SetTitle(spec.title);
        const bool authored = *spec.creator != 0;
        if (authored)
            issue->SetCreator(project->GetAuthor());
        if (spec.status != issue->GetStatus())
            issue->SetStatus(spec.status);
        if (*spec.owner != 0)
            issue->SetOwner(UserByEmail(spec.owner));
        // A new issue takes the lists' defaults; only other values are set.
        const auto set = [](unsigned value, unsigned current, const std::function<void(unsigned)>& setter) {
            if (value != current)
                setter(value);
        };
        set(spec.visibility, issue->GetVisibility(), [issue](unsigned v) { issue->SetVisibility(v); });
        set(spec.milestone, issue->GetMilestone(), [issue](unsigned v) { issue->SetMilestone(v); });
        set(spec.area, issue->GetArea(), [issue](unsigned v) { issue->SetArea(v); });
        set(spec.type, issue->GetType(), [issue](unsigned v) { issue->SetType(v); });
        set(spec.priority, issue->GetPriority(), [issue](unsigned v) { issue->SetPriority(v); });
        if (spec.label >= 0)
            issue->AddLabel(static_cast<unsigned>(spec.label));
        // The exact second, as a server's merge sets it: the editor's rule would move it to 10:00 local time.
        if (spec.due != 0)
            issue->SetEpochDeadlineInternal(spec.due);
        if (spec.favorite >= 0)
            issue->AddFavoritesSet(static_cast<unsigned>(spec.favorite));
        if (*spec.comment != 0)
            issue->CreateComment()->SetText(spec.comment);
        if (spec.changed)
            issue->SetTitle(std::wstring(spec.title) + L"!");
        if (authored)
            issue->SetCreator(UserByEmail(spec.creator));
        if (!spec.changed)
            issue->ResetChangedFlag();
        return issue;
    }

    // The dump line of one row of the issue list: texts, icons and colours.
    static std::string RowDump(short row)
    {
        std::istringstream dump(Host::Driver::Dump());
        std::string line;
        bool inList = false;
        const std::string wanted = " " + std::to_string(row) + " \"";
        while (std::getline(dump, line))
        {
            if (line.rfind("  " + std::to_string(issueList) + " ", 0) == 0)
                inList = true;
            else if (inList && line.rfind("    ", 0) != 0)
                inList = false;
            else if (inList && (line.rfind("    -" + wanted, 0) == 0 || line.rfind("    *" + wanted, 0) == 0))
                return line;
        }
        return std::string();
    }

    EnvironmentGuard environment;
    test_support::TempFolder folder;
    KV_ProjectManager* manager = nullptr;
    KV_Project* project = nullptr;
    std::unique_ptr<DlgMain> dialog;
};

const std::int32_t day = 20000;
const std::uint64_t limit = static_cast<std::uint64_t>(day) * 86400;

TEST_F(IssueList, AdmitsAndSortsByThePaletteFilter)
{
    // Number 7 has no creator, 9 is due exactly at the limit, 10 due a second earlier,
    // 11 has no due date and a milestone without one.
    const std::vector<IssueSpec> issues = {
        {1, L"Wall clash", 0, L"ann@example.com", L"ann@example.com", 0, 1, 0, 1, 0, 1, 0, -1, L"see the beam"},
        {2, L"Door width", 1, L"bob@example.com", L"bob@example.com", 0, 0, 0, 0, 1},
        {3, L"Roof drain", 2, L"", L"ann@example.com", 0, 0, 0, 0, -1, 0, 0, -1, L"wall too"},
        {12, L"Stair 12", 0, L"", L"bob@example.com", 0, 1, 0, 1, 0},
        {5, L"Changed one", 2, L"", L"ann@example.com", 0, 0, 0, 0, -1, 0, 0, -1, L"", true},
        {7, L"No creator", 0, L"", L""},
        {9, L"Due at limit", 0, L"", L"ann@example.com", 0, 0, 0, 0, -1, 0, limit},
        {10, L"Due before 12", 0, L"", L"ann@example.com", 0, 0, 0, 0, -1, 0, limit - 1},
        {11, L"Milestone", 0, L"", L"ann@example.com", 0, 1},
        {123456789012345LL, L"Order 99999999999999999999", 0, L"", L"ann@example.com"},
    };
    for (const IssueSpec& spec : issues)
    {
        SCOPED_TRACE(spec.number);
        ASSERT_NO_THROW(Add(spec));
    }

    const std::vector<ListCase> cases = {
        {"default statuses", [] {}, "*5 1 2 7 9 10 11 12 123456789012345"},
        {"all statuses off lists all", [] { Main::bShowActive = Main::bShowResolved = false; },
         "*5 1 2 3 7 9 10 11 12 123456789012345"},
        {"closed only", [] { Main::bShowActive = Main::bShowResolved = false, Main::bShowClosed = true; }, "*5 3"},
        {"descending keeps changed first", [this] { dialog->GetHeaders().SetSortedUp(false); },
         "*5 123456789012345 12 11 10 9 7 2 1"},
        {"server filters ignored offline", [] { Main::iFilterAreaIndex = 1; }, "*5 1 2 7 9 10 11 12 123456789012345"},
        {"milestone", [] { Main::bOnlineMode = true, Main::iFilterMilestoneIndex = 1; }, "*5 1 11 12"},
        {"label", [] { Main::bOnlineMode = true, Main::iFilterLabelIndex = 1; }, "*5 2"},
        {"area (a file project has none)", [] { Main::bOnlineMode = true, Main::iFilterAreaIndex = 1; }, "*5"},
        {"type", [] { Main::bOnlineMode = true, Main::iFilterTypeIndex = 1; }, "*5 1 12"},
        {"priority", [] { Main::bOnlineMode = true, Main::iFilterPriorityIndex = 1; }, "*5 1"},
        {"assigned to", [] { Main::bOnlineMode = true, Main::usFilterAssignedToEmail = "bob@example.com"; }, "*5 2"},
        {"unassigned", [] { Main::bOnlineMode = true, Main::usFilterAssignedToEmail = "Nobody"; },
         "*5 7 9 10 11 12 123456789012345"},
        {"created by skips the issue without creator only",
         [] { Main::bOnlineMode = true, Main::usFilterCreatedByEmail = "bob@example.com"; }, "*5 2 12"},
        {"deadline strictly earlier", [] { Main::iFilterDeadline = day; }, "*5 10"},
        // A file project has no favourites: the favourites filter lists the changed issue only.
        {"favourites override the status flags", [] { Main::bShowActive = false, Main::iFilterFavoriteIndex = 0; },
         "*5"},
        {"text in titles and comments",
         [] { bFilterOnText = true, DGSetItemText(palette, DlgMainItems::TextFilterEdit, "WALL"); }, "*5 1"},
        {"title only", [] { bFilterOnText = true, DGSetItemText(palette, DlgMainItems::TextFilterEdit, "/i  wall"); },
         "*5 1"},
        {"title only, no match",
         [] { bFilterOnText = true, DGSetItemText(palette, DlgMainItems::TextFilterEdit, "/i beam"); }, "*5"},
        {"number jump and text match",
         [] { bFilterOnText = true, DGSetItemText(palette, DlgMainItems::TextFilterEdit, "12"); }, "5 10 *12"},
        {"title-only number jump",
         [] { bFilterOnText = true, DGSetItemText(palette, DlgMainItems::TextFilterEdit, "/i 12"); }, "5 10 *12"},
        {"a changed issue is never the jump target",
         [] { bFilterOnText = true, DGSetItemText(palette, DlgMainItems::TextFilterEdit, "5"); }, "*5"},
        {"64-bit number jump",
         [] { bFilterOnText = true, DGSetItemText(palette, DlgMainItems::TextFilterEdit, "123456789012345"); },
         "5 *123456789012345"},
        {"too long for 64 bits: text search only",
         [] { bFilterOnText = true, DGSetItemText(palette, DlgMainItems::TextFilterEdit, "99999999999999999999"); },
         "*5 123456789012345"},
    };
    ExpectRows(*dialog, cases, false);

    // A re-sort reuses the rows and keeps the jump target selected.
    ResetFilter();
    bFilterOnText = true;
    DGSetItemText(palette, DlgMainItems::TextFilterEdit, "12");
    dialog->LoadIssueList(false);
    bFilterOnText = false;
    dialog->GetHeaders().SetSortedUp(false);
    project->GetIssueByIndex(0)->SetTitle(L"not looked at by a re-sort");
    dialog->LoadIssueList(true);
    EXPECT_EQ(Numbers(), "5 *12 10");
}

TEST_F(IssueList, RowsShowTextsIconsAndColours)
{
    Main::bShowClosed = true;
    Add({4, L"Closed", 2});
    Add({3, L"Resolved", 1});
    KV_Issue* changed = Add({2, L"Mine", 0, L"", L"ann@example.com", 0, 0, 0, 0, -1, 0, 0, -1, L"", true});
    KV_Issue* unnumbered = Add({1, L"No number"});
    unnumbered->SetIndex(KV_Issue::NO_NUMBER);
    unnumbered->ResetChangedFlag();
    ASSERT_FALSE(unnumbered->HasIndex());
    dialog->LoadIssueList(false);

    // Default columns: Nr, Modified, Title, Assigned, Status, Creator, Favorites, Action.
    ASSERT_EQ(DGListGetItemCount(palette, issueList), 4);
    EXPECT_EQ(DGListGetTabItemText(palette, issueList, 1, 3).ToUtf8(), "Mine!");
    EXPECT_NE(RowDump(1).find("icon 8:32317"), std::string::npos) << RowDump(1);
    EXPECT_NE(RowDump(1).find("color 19456,19200,19200 background 65535,65535,65535"), std::string::npos);
    EXPECT_EQ(DGListGetTabItemText(palette, issueList, 2, 1).ToUtf8(), ""); // no number sorts like 0
    EXPECT_EQ(DGListGetTabItemText(palette, issueList, 2, 4).ToUtf8(), "Nobody");
    EXPECT_EQ(DGListGetTabItemText(palette, issueList, 2, 6),
              TypeConv::Wstring2UniString(UserByEmail(L"ann@example.com")->GetName()));
    EXPECT_NE(RowDump(2).find("background 62720,62720,62720"), std::string::npos);
    // Resolved without approvers: the approval is complete.
    EXPECT_NE(RowDump(3).find("color 0,50432,58624"), std::string::npos) << RowDump(3);
    EXPECT_EQ(DGListGetTabItemText(palette, issueList, 3, 5).ToUtf8(), "Resolved");
    EXPECT_NE(RowDump(4).find("color 27648,27648,27648"), std::string::npos) << RowDump(4);
    EXPECT_EQ(static_cast<int>(DGListGetItemUserData(palette, issueList, 4)), 0);

    // A marked issue on a file project, then one whose publish left a problem.
    changed->IncludeInPublish(true);
    dialog->LoadIssueList(false);
    EXPECT_NE(RowDump(1).find("icon 8:32360"), std::string::npos) << RowDump(1);
    // A publish problem of a listed code shows only while the shell keeps the issue's GUID.
    changed->AddError(static_cast<KV_MessageCode>(4), L"refused");
    dialog->LoadIssueList(false);
    EXPECT_NE(RowDump(1).find("icon 8:32360"), std::string::npos) << RowDump(1);
    Main::GetPublishIssueProblems().insert(changed->GetGuid());
    dialog->LoadIssueList(false);
    EXPECT_NE(RowDump(1).find("icon 8:32315"), std::string::npos) << RowDump(1);
}

TEST_F(IssueList, ActionColumnFirstGivesAnEmptyFirstCell)
{
    Add({1, L"Only"});
    IssueColumnHeaders& headers = dialog->GetHeaders();
    headers.Reorder(7, 0);
    ASSERT_EQ(headers.GetVisibleHeaderPosition(IssueColumnHeaders::ColumnAction), 0);
    headers.SetSortedHeaderIndex(2); // the number, now second
    GS::UniString row;
    GS::UniString sort;
    dialog->GetIssueDisplayStrings(project->GetIssueByIndex(0), row, sort);
    EXPECT_TRUE(row.BeginsWith("\t1\t")) << row.ToUtf8();
    EXPECT_TRUE(sort.BeginsWith("\tP00000000001\t")) << sort.ToUtf8();
    EXPECT_EQ(dialog->GetSortString(sort).ToUtf8(), "P00000000001");
    headers.SetSortedHeaderIndex(0);
    EXPECT_TRUE(dialog->GetSortString(sort).IsEmpty());
    headers.SetSortedHeaderIndex(40);
    EXPECT_TRUE(dialog->GetSortString(sort).IsEmpty());
}

TEST_F(IssueList, KeepsTheFirstRowsUpToTheLimit)
{
    const int count = DlgMain::MaxIssueRows + 1;
    for (int i = 0; i < count; ++i)
    {
        KV_Issue* issue = project->CreateIssue();
        issue->SetTitle(L"Issue");
        issue->ResetChangedFlag();
    }
    dialog->GetHeaders().SetSortedUp(false);
    dialog->LoadIssueList(false);
    EXPECT_TRUE(dialog->TooManyIssues());
    ASSERT_EQ(DGListGetItemCount(palette, issueList), DlgMain::MaxIssueRows);
    // Descending by number: the lowest number is the one left out.
    EXPECT_EQ(DGListGetTabItemText(palette, issueList, 1, 1).ToUtf8(), std::to_string(count));
    EXPECT_EQ(DGListGetTabItemText(palette, issueList, DlgMain::MaxIssueRows, 1).ToUtf8(), "2");
}

TEST_F(IssueList, LongListsAreCollectedAsInOnePass)
{
    // Enough issues to be collected in shares; 501 and 951 are changed.
    const int count = 1000;
    for (int i = 0; i < count; ++i)
    {
        KV_Issue* issue = project->CreateIssue();
        issue->SetIndex(i + 1);
        issue->SetTitle(i % 250 == 0 ? L"Leak" : L"Issue");
        issue->SetCreator(project->GetAuthor());
        if (i != 500 && i != 950)
            issue->ResetChangedFlag();
    }
    std::string all = "*501 951";
    std::string issues;
    for (int number = 1; number <= count; ++number)
        if (number != 501 && number != 951)
        {
            all += " " + std::to_string(number);
            if (number % 250 != 1)
                issues += " " + std::to_string(number);
        }
    // By title (501 is a changed "Leak"), rows of the same title stay in number order both ways.
    const std::string titleUp = "*951 501" + issues + " 1 251 751";
    const std::string titleDown = "*501 951 1 251 751" + issues;
    const short title = static_cast<short>(
        dialog->GetHeaders().GetVisibleHeaderPosition(IssueColumnHeaders::Id(KV_FieldId::Title)) + 1);

    const std::vector<ListCase> cases = {
        {"all", [] {}, all.c_str()},
        {"text", [] { bFilterOnText = true, DGSetItemText(palette, DlgMainItems::TextFilterEdit, "leak"); },
         "*501 951 1 251 751"},
        {"jump into a late share",
         [] { bFilterOnText = true, DGSetItemText(palette, DlgMainItems::TextFilterEdit, "900"); }, "501 951 *900"},
        {"by title", [this, title] { dialog->GetHeaders().SetSortedHeaderIndex(title); }, titleUp.c_str()},
        {"by title, descending",
         [this, title] {
             dialog->GetHeaders().SetSortedHeaderIndex(title);
             dialog->GetHeaders().SetSortedUp(false);
         },
         titleDown.c_str()},
    };
    ExpectRows(*dialog, cases, false);

    // A re-sort of the kept rows, by title, then by number again.
    ResetFilter();
    dialog->GetHeaders().SetSortedHeaderIndex(title);
    dialog->GetHeaders().SetSortedUp(false);
    dialog->LoadIssueList(true);
    EXPECT_EQ(Numbers(), titleDown);
    dialog->GetHeaders().SetSortedHeaderIndex(1);
    dialog->GetHeaders().SetSortedUp(true);
    dialog->LoadIssueList(true);
    EXPECT_EQ(Numbers(), all);
}

// The extensions of an extended server project: the signed-in user and the
// further team members given, the three favourites sets, the three statuses
// and the further fields given (each list text starts with a comma).
std::string ServerExtensions(const std::string& moreMembers, const std::string& moreFields)
{
    return R"({"team_members": [{"internal_id": 11, "email": "user-1", "name": "Loopback User", "role": "Editor"})"
           + moreMembers + R"(],
      "project_actions": ["update", "createTopic"], "topic_actions": ["update"],
      "favorites": [{"internal_id": 1, "value": "Red", "label": "Red"},
                    {"internal_id": 2, "value": "Yellow", "label": "Yellow"},
                    {"internal_id": 3, "value": "Green", "label": "Green"}],
      "fields": [{"index": 3, "values": [{"internal_id": 1, "value": "Active", "label": "Active"},
                                         {"internal_id": 2, "value": "Resolved", "label": "Resolved"},
                                         {"internal_id": 3, "value": "Closed", "label": "Closed"}]})"
           + moreFields + "]}";
}

// Three topics of a server project: active in the red set and assigned,
// resolved without assignee, closed in the green set.
std::string ServerTopic(const std::string& guid, int index, const std::string& status, const std::string& rest)
{
    return R"({"guid":")" + guid + R"(","topic_type":"Issue","topic_status":")" + status + R"(","title":"Topic )"
           + std::to_string(index) + R"(","index":)" + std::to_string(index)
           + R"(,"creation_date":"2024-05-06T07:08:09Z","creation_author":"user-1",)"
             R"("modified_date":"2024-05-07T07:08:09Z")"
           + rest + "}";
}

TEST_F(IssueList, AdmitsServerTopicsByTheServerFilters)
{
    test_support::TrustLoopbackServer(environment);
    test_support::LoopbackBcfServer server(test_support::LoopbackBcfServer::Shape::Extended);
    server.InstallSampleData();
    server.Answer("/projects/p-1/extensions", ServerExtensions("", ""));
    server.Answer("/projects/p-1/topics",
                  "["
                      + ServerTopic("0b6c7e0a-1c2d-4e5f-8a9b-0c1d2e3f4a51", 1, "Active",
                                    R"(,"assigned_to":"user-1","favorites":["Red"])")
                      + "," + ServerTopic("0b6c7e0a-1c2d-4e5f-8a9b-0c1d2e3f4a52", 2, "Resolved", "") + ","
                      + ServerTopic("0b6c7e0a-1c2d-4e5f-8a9b-0c1d2e3f4a53", 3, "Closed", R"(,"favorites":["Green"])")
                      + "]");
    test_support::ConnectFirstProject(*manager, server);
    ASSERT_EQ(manager->GetActiveProject()->GetNumberOfIssues(), 3u);

    const std::vector<ListCase> cases = {
        {"active and resolved", [] {}, "*1 2"},
        {"the green set, closed or not", [] { Main::iFilterFavoriteIndex = 2; }, "*3"},
        {"assigned to the user", [] { Main::usFilterAssignedToEmail = "user-1"; }, "*1"},
        {"without assignee", [] { Main::usFilterAssignedToEmail = "Nobody"; }, "*2"},
    };
    ExpectRows(*dialog, cases, true);
    // The red set's icon in the favourites column of an online row.
    ResetFilter();
    Main::bOnlineMode = true;
    dialog->LoadIssueList(false);
    EXPECT_NE(RowDump(1).find("icon 7:32350"), std::string::npos) << RowDump(1);
    manager->Discard();
}

// A server project whose rules need more than the sample has: the signed-in
// user and a lead, milestones with and without an end date, a visibility that
// is not for all, and custom select fields 11 (two options) and 12 (three).
const std::string ruleExtensions =
    ServerExtensions(R"(,{"internal_id": 12, "email": "lead@example.com", "name": "Lea Lead", "role": "Editor"})",
                     R"(,{"index": 4, "values": [{"internal_id": 1, "value": "Issue", "label": "Issue"}]},
        {"index": 5, "values": [
          {"internal_id": 1, "value": "None", "label": "None", "end_date": "2024-01-01T00:00:00Z"},
          {"internal_id": 2, "value": "Early", "label": "Early", "end_date": "2024-01-01T00:00:00Z"},
          {"internal_id": 3, "value": "Late", "label": "Late", "end_date": "2030-01-01T00:00:00Z"},
          {"internal_id": 4, "value": "Open", "label": "Open"},
          {"internal_id": 5, "value": "Gone", "label": "Gone", "end_date": "2024-01-01T00:00:00Z"}]},
        {"index": 8, "values": [{"internal_id": 1, "value": "All", "label": "All"},
                                {"internal_id": 2, "value": "Team", "label": "Team"}]},
        {"index": 11, "values": [{"internal_id": 1, "value": "A", "label": "A"},
                                 {"internal_id": 2, "value": "B", "label": "B"}]},
        {"index": 12, "label": "Trade", "values": [{"internal_id": 1, "value": "X", "label": "X"},
                                                   {"internal_id": 2, "value": "Y", "label": "Y"},
                                                   {"internal_id": 3, "value": "Z", "label": "Z"}]})");

// One topic of that project; rest adds due date, approvals and favourites.
struct RuleTopic
{
    int number;
    const char* status;
    const char* visibility;
    const char* stage;
    const char* custom11;
    const char* custom12;
    std::string rest;
};

std::string TopicJson(const RuleTopic& topic)
{
    char guid[40];
    std::snprintf(guid, sizeof guid, "0b6c7e0a-1c2d-4e5f-8a9b-0c1d2e3f%04d", topic.number);
    return ServerTopic(guid, topic.number, topic.status,
                       std::string(R"(,"visibility":")") + topic.visibility + R"(","stage":")" + topic.stage
                           + R"(","customfields":{"11":")" + topic.custom11 + R"(","12":")" + topic.custom12 + "\"}"
                           + topic.rest);
}

const char* const mineToApprove = R"(,"approvals":[{"user":"user-1","approved":false}])";

// The palette through Main::ShowTopiqa on that project, with the shipped texts.
// Topic 5's milestone is dropped from the project after loading, so looking
// up its end date fails.
class ServerIssueList : public test_support::OnlinePaletteFixture
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(OnlinePaletteFixture::SetUp());
        ResetFilter();
        const std::vector<RuleTopic> topics = {
            {1, "Active", "All", "None", "A", "X", R"(,"due_date":"2024-01-01T00:00:00Z","favorites":["Red"])"},
            {2, "Active", "Team", "Early", "B", "Y", R"(,"favorites":["Red"])"},
            {3, "Resolved", "All", "Late", "A", "Z", mineToApprove},
            {4, "Resolved", "Team", "Open", "B", "X", R"(,"approvals":[{"user":"user-1","approved":true}])"},
            {5, "Resolved", "All", "Gone", "A", "Y", R"(,"approvals":[{"user":"lead@example.com"}])"},
            {6, "Closed", "All", "None", "B", "Z", mineToApprove},
            // Beyond 2^32 seconds: the comparison in 32 bits wraps it to 1973.
            {7, "Active", "All", "None", "A", "X", R"(,"due_date":"2110-01-01T00:00:00Z")"},
            {8, "Active", "All", "None", "B", "Y", R"(,"due_date":"2030-01-01T00:00:00Z")"},
            {9, "Active", "All", "None", "A", "Z", ""},
        };
        std::string list;
        for (const RuleTopic& topic : topics)
            list += (list.empty() ? "[" : ",") + TopicJson(topic);
        server->Answer("/projects/p-1/extensions", ruleExtensions);
        server->Answer("/projects/p-1/topics", list + "]");
        ASSERT_EQ(Open(), DlgMain::DialogId);
        ConnectProject();
        project = dynamic_cast<KV_Project*>(Main::GetProjectManager()->GetActiveProject());
        ASSERT_NE(project, nullptr);
        ASSERT_EQ(project->GetNumberOfIssues(), topics.size());
        ASSERT_EQ(project->GetNumberOfMilestones(), 5u);
        project->RemoveMilestoneByIndex(4);
    }
    void TearDown() override
    {
        ResetFilter();
        OnlinePaletteFixture::TearDown();
    }

    KV_Project* project = nullptr;
};

TEST_F(ServerIssueList, ApprovalVisibilityDeadlineAndCustomSelectRules)
{
    const std::vector<ListCase> online = {
        {"active and resolved", [] {}, "*1 2 3 4 5 7 8 9"},
        {"issues I have to approve beyond the statuses",
         [] { Main::bShowResolved = false, Main::bShowToApprove = true; }, "*1 2 3 7 8 9"},
        {"issues I have to approve beyond the other filters",
         [] { Main::bShowToApprove = true, Main::iFilterCustom1Index = 1; }, "*2 3 4 8"},
        {"issues I have to approve beside the favourites",
         [] { Main::bShowToApprove = true, Main::iFilterFavoriteIndex = 0; }, "*1 2 3"},
        {"hide issues not visible for all", [] { Main::bHideInvisibleForAll = true; }, "*1 3 5 7 8 9"},
        {"the favourites filter does not hide them",
         [] { Main::bHideInvisibleForAll = true, Main::iFilterFavoriteIndex = 0; }, "*1 2"},
        // 1 is due before the limit; 2 through its milestone; 5's milestone cannot be looked up;
        // 7 wraps. 3's milestone ends later, 4's has no end, 8 is due later, 9 has milestone 0.
        {"deadline through the milestone", [] { Main::iFilterDeadline = day; }, "*1 2 5 7"},
        {"custom select 11", [] { Main::iFilterCustom1Index = 1; }, "*2 4 8"},
        {"custom select 12 with an index field 11 does not have", [] { Main::iFilterCustom2Index = 2; }, "*3 9"},
        {"both custom selects", [] { Main::iFilterCustom1Index = 0, Main::iFilterCustom2Index = 1; }, "*5"},
        {"an index beyond the options is ignored", [] { Main::iFilterCustom1Index = 2, Main::iFilterCustom2Index = 3; },
         "*1 2 3 4 5 7 8 9"},
    };
    ExpectRows(*dlgMain, online, true);

    // Without a server project only the deadline of these rules applies.
    const std::vector<ListCase> offline = {
        {"no approval rule", [] { Main::bShowResolved = false, Main::bShowToApprove = true; }, "*1 2 7 8 9"},
        {"no custom selects", [] { Main::iFilterCustom1Index = 1, Main::iFilterCustom2Index = 2; }, "*1 2 3 4 5 7 8 9"},
        {"the deadline still", [] { Main::iFilterDeadline = day; }, "*1 2 5 7"},
    };
    ExpectRows(*dlgMain, offline, false);
}

// The filter line above the list, as every rebuild writes it, in the shipped English texts.
TEST_F(ServerIssueList, FilterLineDescribesTheFilter)
{
    const struct
    {
        const char* name;
        std::function<void()> set;
        const char* line;
    } cases[] = {
        {"two statuses", [] {}, "Active, Resolved, Visible for you"},
        {"every status, for all, to approve",
         [] {
             Main::bShowActive = Main::bShowResolved = false, Main::bHideInvisibleForAll = Main::bShowToApprove = true;
         },
         "Visible for all, To approve"},
        {"custom selects", [] { Main::iFilterCustom1Index = 1, Main::iFilterCustom2Index = 2; },
         R"(Active, Resolved, Visible for you, Custom field 1: "B", Trade: "Z")"},
        {"yellow favourites", [] { Main::iFilterFavoriteIndex = 1; }, "Yellow favourites"},
        {"offline", [] { Main::bOnlineMode = false; }, "All issues"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ResetFilter();
        Main::bOnlineMode = true;
        c.set();
        dlgMain->LoadIssueList(false);
        EXPECT_EQ(DGGetItemText(palette, DlgMainItems::FilterInfoText).ToUtf8(), c.line);
    }
}

} // namespace

} // namespace test_DlgMainIssueList
