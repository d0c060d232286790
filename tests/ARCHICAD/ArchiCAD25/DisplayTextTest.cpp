// Outside texts in the palette, the issue editor, the publish-problem alerts
// and the filter dialog: characters above U+FFFF
// arrive whole, control and direction characters are shown harmless, and
// what is stored and saved keeps every text as it came.
#include "DlgMain.h"
#include "DlgTopic.h"
#include "HostDriver.h"
#include "IssueFilterView.h"
#include "KV_Comment.h"
#include "KV_Issue.h"
#include "KV_MessageCode.h"
#include "KV_Project.h"
#include "KV_User.h"
#include "Main.h"
#include "Project.h"
#include "SaveIssueFilterDialog.h"

#include "support/LocalDate.h"
#include "support/LoopbackBcfServer.h"
#include "support/OnlinePaletteFixture.h"
#include "support/PaletteFixture.h"
#include "support/ParseJson.h"
#include "support/PopUpItems.h"
#include "support/TestArchives.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

namespace test_DisplayText {

namespace {

using namespace DlgMainItems;
using Korvalith_internal::KV_Issue;
using Korvalith_internal::KV_Project;

// Guid of the archive's one topic: written into the Topic element and used as the folder name of
// its markup.bcf entry.
const char* const topicGuid = "5ebfd2af-b3de-4a1b-8084-284e38889e57";
// The dates the rows show: of 2024-05-06T07:08:09Z (created), 2024-05-06T08:00:00Z (the comment) and
// 2024-05-07T07:08:09Z (the server topic's modification), in the process's time zone.
const std::string created = test_support::LocalDate(1714979289);
const std::string commented = test_support::LocalDate(1714982400);
const std::string modified = test_support::LocalDate(1715065689);

// Reads columns 1 to columns of one row of a tabbed list as UTF-8, so rows compare with plain
// string vectors.
std::vector<std::string> Cells(short dialog, short list, short row, short columns)
{
    std::vector<std::string> cells;
    for (short column = 1; column <= columns; ++column)
        cells.push_back(DGListGetTabItemText(dialog, list, row, column).ToUtf8());
    return cells;
}

// The chosen and the marked entries of the pop-ups, as PopUpEntries shows them; a multi-choice list's header
// is left out.
std::vector<std::string> ChosenEntries(short dialog, std::initializer_list<short> popups)
{
    // Keeps entries marked '+' or '*'; a '*' entry whose first 20 characters are "*Select or
    // deselect " is the header and is skipped.
    std::vector<std::string> chosen;
    for (short popup : popups)
        for (const std::string& entry : test_support::PopUpEntries(dialog, popup))
            if (entry[0] == '+' || (entry[0] == '*' && entry.compare(0, 20, "*Select or deselect ") != 0))
                chosen.push_back(entry);
    return chosen;
}

// A topic's markup whose texts are given as they are to be written.
struct TopicTexts
{
    // Each field is pasted unchanged between its tags; commentAuthor and comment fill the single
    // Comment element.
    std::string type;
    std::string title;
    std::string priority;
    std::string label;
    std::string creator;
    std::string assignee;
    std::string stage;
    std::string description;
    std::string commentAuthor;
    std::string comment;
};

// Builds one Topic with fixed status Active, index 1 and creation date, then one Comment with a
// fixed guid and date. The line layout matters, because the save test looks for each line after
// the declaration in the saved archive.
std::string Markup(const TopicTexts& t)
{
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Markup>\n\t<Topic Guid=\"") + topicGuid
           + "\" TopicType=\"" + t.type + "\" TopicStatus=\"Active\">\n\t\t<Title>" + t.title
           + "</Title>\n\t\t<Priority>" + t.priority + "</Priority>\n\t\t<Index>1</Index>\n\t\t<Labels>" + t.label
           + "</Labels>\n\t\t<CreationDate>2024-05-06T07:08:09+00:00</CreationDate>\n\t\t<CreationAuthor>" + t.creator
           + "</CreationAuthor>\n\t\t<AssignedTo>" + t.assignee + "</AssignedTo>\n\t\t<Stage>" + t.stage
           + "</Stage>\n\t\t<Description>" + t.description
           + "</Description>\n\t</Topic>\n\t<Comment Guid=\"c6d524b8-3704-424e-be84-1307811e5898\">\n"
             "\t\t<Date>2024-05-06T08:00:00+00:00</Date>\n\t\t<Author>"
           + t.commentAuthor + "</Author>\n\t\t<Comment>" + t.comment + "</Comment>\n\t</Comment>\n</Markup>\n";
}

// Written as bcf.version next to the markup in each test archive.
const char* const versionFile = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                "<Version VersionId=\"2.1\"><DetailedVersion>2.1</DetailedVersion></Version>\n";

// The palette with an archive of one topic opened through item 2, its row selected.
class ArchiveTexts : public test_support::PaletteFixture
{
protected:
    // Opening must yield DlgMain's dialog; otherwise no test here has a palette to drive.
    void SetUp() override
    {
        PaletteFixture::SetUp();
        ASSERT_EQ(Open(), DlgMain::DialogId);
    }
    void TearDown() override
    {
        // Discards the opened project before the base teardown, so no archive stays loaded into
        // the next test.
        Main::GetProjectManager()->Discard();
        PaletteFixture::TearDown();
    }

    // Writes a two-entry archive under home, queues its path as the next file-dialog answer and
    // clicks the open button, which uses that answer. The list must then hold exactly one row,
    // which is picked so the detail items show that topic.
    void OpenArchive(const std::string& markup)
    {
        const std::string archive = (home / "texts.bcf").string();
        ASSERT_NO_FATAL_FAILURE(test_support::MakeArchive(
            archive, {{"bcf.version", versionFile}, {std::string(topicGuid) + "/markup.bcf", markup}}));
        Host::Driver::QueueFileAnswer(archive);
        Host::Driver::Click(palette, OpenBcfButton);
        ASSERT_EQ(DGListGetItemCount(palette, IssueList), 1);
        Host::Driver::Pick(palette, IssueList, 1);
        // Kept for checks on what is stored, as opposed to what is shown.
        project = Main::GetActiveProject();
        issue = project->GetIssueByIndex(0);
    }

    std::vector<std::string> Row(short list, short row, short columns) const
    {
        return Cells(palette, list, row, columns);
    }
    // The summary's value rows from the title on: title, description, assignee, status, creator, type,
    // milestone, deadline, priority.
    std::vector<std::string> Summary() const
    {
        // Column 2 from row 3 to the last row; rows 1 and 2 are left out, so the result starts at
        // the title.
        std::vector<std::string> values;
        for (short row = 3; row <= DGListGetItemCount(palette, SummaryList); ++row)
            values.push_back(DGListGetTabItemText(palette, SummaryList, row, 2).ToUtf8());
        return values;
    }
    std::string Text(short item) const { return DGGetItemText(palette, item).ToUtf8(); }
    // The entry of a pop-up whose user data is the project's user with the e-mail; 0 when none.
    static short EntryOfUser(short dialog, short popup, const std::wstring& email)
    {
        // Looks through the active project's users, so only pop-ups whose user data indexes that
        // list fit.
        KV_Project* active = Main::GetActiveProject();
        for (short position = 1; position <= DGPopUpGetItemCount(dialog, popup); ++position)
        {
            // User data is read as a signed 16-bit index; negative values name no user and are
            // skipped.
            const auto user = static_cast<std::int16_t>(DGPopUpGetItemUserData(dialog, popup, position));
            if (user >= 0 && active->GetUserByIndex(static_cast<unsigned>(user))->GetEmail() == email)
                return position;
        }
        return 0;
    }
    // The editor's title, description, assignee and labels texts, then the chosen type, priority, labels and
    // assignee entries. The edit fields hold the texts themselves, the other items show them.
    static std::vector<std::string> EditorTexts(short dialog)
    {
        // Edit-field texts first, in a fixed order, then the ChosenEntries of the four pop-ups, so
        // the result compares with one flat vector.
        std::vector<std::string> texts;
        for (short item : {DlgTopicItems::TitleEdit, DlgTopicItems::DescriptionEdit, DlgTopicItems::AssigneeEdit,
                           DlgTopicItems::LabelsSummary})
            texts.push_back(DGGetItemText(dialog, item).ToUtf8());
        for (const std::string& entry : ChosenEntries(dialog, {DlgTopicItems::TypeList, DlgTopicItems::PriorityList,
                                                               DlgTopicItems::LabelsList, DlgTopicItems::AssigneeList}))
            texts.push_back(entry);
        return texts;
    }
    // Runs the editor on the selected issue: the steps, then a click on the closing item.
    void Edit(std::function<void(short)> steps, short close)
    {
        // Registered before the click, because the click opens DlgTopic modally and the driver
        // runs the script inside it; the closing click ends that modal run.
        Host::Driver::ScriptModal(DlgTopic::DialogId, {[steps, close](short dialog) {
                                      steps(dialog);
                                      Host::Driver::Click(dialog, close);
                                  }});
        Host::Driver::Click(palette, EditIssueButton);
    }

    // Set by OpenArchive; null until an archive has been opened.
    KV_Project* project = nullptr;
    KV_Issue* issue = nullptr;
};

// U+1D400, U+1F4A9, U+1F600 and U+10000 (whose low 16 bits are zero) in every text the archive gives.
const TopicTexts wideTexts{"𝐀 Clash",          "💩 Wall clash",     "𝐀 High",   "𝐀 Structure",
                           "ann😀@example.com", "bob𝐀@example.com", "𝐀 Design", "Beam 𐀀 hits the wall",
                           "ann😀@example.com", "See 😀 here"};

TEST_F(ArchiveTexts, CharactersAboveU_FFFFShowWholeAndACommentSavesEveryOtherTextUnchanged)
{
    const std::string markup = Markup(wideTexts);
    ASSERT_NO_FATAL_FAILURE(OpenArchive(markup));
    // Issue row columns: index, creation date, title, assignee, status, creator, each with its
    // four-byte characters whole.
    EXPECT_EQ(Row(IssueList, 1, 6), (std::vector<std::string>{"1", created, "💩 Wall clash", "bob𝐀@example.com",
                                                              "Active", "ann😀@example.com"}));
    EXPECT_EQ(Text(IssueTitleText), "1. 💩 Wall clash");
    EXPECT_EQ(Text(DescriptionText), "Beam 𐀀 hits the wall");
    EXPECT_EQ(Row(CommentList, 1, 3), (std::vector<std::string>{commented, "See 😀 here", "ann😀@example.com"}));
    EXPECT_EQ(Summary(), (std::vector<std::string>{"💩 Wall clash", "Beam 𐀀 hits the wall", "bob𝐀@example.com", "Active",
                                                   "ann😀@example.com", "𝐀 Clash", "𝐀 Design", "", "𝐀 High"}));
    // The current assignee carries the '*' mark.
    EXPECT_EQ(test_support::PopUpEntries(palette, QuickAssigneePopup),
              (std::vector<std::string>{"Unassigned", "ann😀@example.com", "*bob𝐀@example.com", "MyName"}));

    std::vector<std::string> editor;
    bool unchangedSavable = true;
    Edit(
        [&](short d) {
            editor = EditorTexts(d);
            // Read before any change: OK has to start disabled, and only the comment typed next
            // makes the edit savable.
            unchangedSavable = DGIsItemEnabled(d, DlgTopicItems::OkButton);
            Host::Driver::SetText(d, DlgTopicItems::CommentEdit, "Checked");
        },
        DlgTopicItems::OkButton);
    EXPECT_EQ(editor,
              (std::vector<std::string>{"💩 Wall clash", "Beam 𐀀 hits the wall", "bob𝐀@example.com", "𝐀 Structure",
                                        "*𝐀 Clash", "*𝐀 High", "+𝐀 Structure", "*bob𝐀@example.com"}));
    EXPECT_FALSE(unchangedSavable);
    // The archive's comment plus the one just added.
    ASSERT_EQ(issue->GetNumberOfComments(), 2u);

    const std::string saved = (home / "saved.bcf").string();
    // The queued answer names the target for the save button's file dialog.
    Host::Driver::QueueFileAnswer(saved, 0);
    Host::Driver::Click(palette, SaveBcfButton);
    // The saved archive's markup entry, looked up under the same topic folder.
    const std::string written = test_support::ArchiveEntries(saved)[std::string(topicGuid) + "/markup.bcf"];
    ASSERT_NE(written.find("<Comment>Checked</Comment>"), std::string::npos) << written;
    // Every line the archive came with is written again as it was.
    std::istringstream lines(markup);
    std::string line;
    std::getline(lines, line); // the declaration
    // Each line is searched with its trailing newline, so it must end a line of the saved text;
    // the order of lines is not checked.
    while (std::getline(lines, line))
        EXPECT_NE(written.find(line + "\n"), std::string::npos) << line;
}

// Bell, escape, C1 controls, direction overrides and isolates, and line and paragraph separators.
const TopicTexts controlTexts{"T\x07ype",
                              "invoice\u202Efdp.exe \x07\x1B[31m",
                              "P\u2066q\u2069",
                              "L\u202Dx",
                              "ann\x07@example.com",
                              "bob\u202E@example.com",
                              "S\u2028t",
                              "a\u2028b\u0085c\nd\u202E!",
                              "ann\x1B@example.com",
                              "x\x1B[31my\u009Bz\u2029w"};

TEST_F(ArchiveTexts, ControlAndDirectionCharactersShowHarmlessWhileTheIssueKeepsThem)
{
    ASSERT_NO_FATAL_FAILURE(OpenArchive(Markup(controlTexts)));
    // Displayed title: the right-to-left override is dropped and the bell and escape each become
    // U+FFFD, while "[31m" stays as plain text.
    const std::string title = "invoicefdp.exe \uFFFD\uFFFD[31m";
    // The override in the assignee vanishes; the bell in the creator becomes U+FFFD.
    EXPECT_EQ(Row(IssueList, 1, 6),
              (std::vector<std::string>{"1", created, title, "bob@example.com", "Active", "ann\uFFFD@example.com"}));
    EXPECT_EQ(Text(IssueTitleText), "1. " + title);
    // The description item has lines of its own.
    EXPECT_EQ(Text(DescriptionText), "a\nb\nc\nd!");
    // In the one-line cell the escape, the C1 control U+009B and the paragraph separator each
    // become U+FFFD.
    EXPECT_EQ(Row(CommentList, 1, 3),
              (std::vector<std::string>{commented, "x\uFFFD[31my\uFFFDz\uFFFDw", "ann\uFFFD@example.com"}));
    // In the summary the description's breaks (U+2028, U+0085 and the newline) become U+FFFD too,
    // unlike in the description item; the isolates around q vanish.
    EXPECT_EQ(Summary(), (std::vector<std::string>{title, "a\uFFFDb\uFFFDc\uFFFDd!", "bob@example.com", "Active",
                                                   "ann\uFFFD@example.com", "T\uFFFDype", "S\uFFFDt", "", "Pq"}));

    std::vector<std::string> editor;
    bool unchangedSavable = true;
    std::string pickedName;
    Edit(
        [&](short d) {
            editor = EditorTexts(d);
            // As in the archive test, OK has to start disabled.
            unchangedSavable = DGIsItemEnabled(d, DlgTopicItems::OkButton);
            // Two members show alike; the one picked is the one assigned.
            Host::Driver::Pick(d, DlgTopicItems::AssigneeList,
                               EntryOfUser(d, DlgTopicItems::AssigneeList, L"ann\x1B@example.com"));
            // The assignee edit then holds the picked member's raw e-mail, escape included, which
            // equals the comment author's text.
            pickedName = DGGetItemText(d, DlgTopicItems::AssigneeEdit).ToUtf8();
        },
        DlgTopicItems::OkButton);
    // Edit fields keep title, description and assignee raw; the labels summary and the pop-ups
    // show cleaned texts.
    EXPECT_EQ(editor, (std::vector<std::string>{controlTexts.title, controlTexts.description, controlTexts.assignee,
                                                "Lx", "*T\uFFFDype", "*Pq", "+Lx", "*bob@example.com"}));
    EXPECT_FALSE(unchangedSavable);
    EXPECT_EQ(pickedName, controlTexts.commentAuthor);
    // Picking members by their user data must not add users, checked after the palette pick below.
    const unsigned users = project->GetNumberOfUsers();
    ASSERT_TRUE(issue->HasOwner());
    EXPECT_EQ(issue->GetOwner()->GetEmail(), L"ann\x1B@example.com");

    // The palette's pop-up, likewise.
    Host::Driver::Pick(palette, QuickAssigneePopup, EntryOfUser(palette, QuickAssigneePopup, L"ann\x07@example.com"));
    ASSERT_TRUE(issue->HasOwner());
    EXPECT_EQ(issue->GetOwner()->GetEmail(), L"ann\x07@example.com");
    EXPECT_EQ(project->GetNumberOfUsers(), users);

    // What the issue stores keeps every control and direction character as the archive gave it.
    EXPECT_EQ(issue->GetTitle(), L"invoice\u202Efdp.exe \x07\x1B[31m");
    EXPECT_EQ(issue->GetDescription(), L"a\u2028b\u0085c\nd\u202E!");
    EXPECT_EQ(issue->GetCommentByIndex(0)->GetText(), L"x\x1B[31my\u009Bz\u2029w");
    EXPECT_EQ(project->GetIssueLabelLabelByIndex(issue->GetLabelByIndex(0)), L"L\u202Dx");
}

// A tab in an outside text stays inside its cell: the row's other columns keep their texts.
TEST_F(ArchiveTexts, ATabInsideATextStaysInItsCell)
{
    // Tabs in the title, the creator and the comment.
    TopicTexts tabbed{"Clash",           "Wall\tclash", "High", "Structure",       "ann\t@example.com",
                      "bob@example.com", "Design",      "Beam", "ann@example.com", "See\there"};
    ASSERT_NO_FATAL_FAILURE(OpenArchive(Markup(tabbed)));
    // Each tab shows as a space, so the row still splits into six cells in their places.
    EXPECT_EQ(Row(IssueList, 1, 6),
              (std::vector<std::string>{"1", created, "Wall clash", "bob@example.com", "Active", "ann @example.com"}));
    EXPECT_EQ(Row(CommentList, 1, 3), (std::vector<std::string>{commented, "See here", "ann@example.com"}));
    // The stored comment keeps its tab.
    EXPECT_EQ(issue->GetCommentByIndex(0)->GetText(), L"See\there");
}

// Every text of the server's project: the 4-byte characters come as UTF-8 or as an escaped surrogate pair.
const char* const serverExtensions = R"({
  "team_members": [
    {"internal_id": 11, "email": "user-1", "name": "Loopback User", "role": "Project leader"},
    {"internal_id": 12, "email": "lead@example.com", "name": "Lea 😀\u0007", "role": "Project leader"}],
  "project_actions": ["update", "createTopic"],
  "topic_actions": ["update", "createComment"],
  "comment_actions": ["update"],
  "fields": [
    {"index": 3, "values": [{"internal_id": 1, "value": "Active", "label": "Active"}]},
    {"index": 4, "values": [{"internal_id": 1, "value": "Issue", "label": "𝐀 Issue\u202E"}]},
    {"index": 5, "values": [{"internal_id": 1, "value": "Design", "label": "𝐀 Design\u0085"}]},
    {"index": 6, "values": [{"internal_id": 1, "value": "North", "label": "𝐀 North\u2066"}]},
    {"index": 7, "values": [{"internal_id": 1, "value": "High", "label": "𝐀 High\u009B"}]},
    {"index": 8, "values": [{"internal_id": 1, "value": "All", "label": "𝐀 All\u2028"}]},
    {"index": 11, "label": "𝐀 Discipline\u0007", "values": [{"internal_id": 1, "value": "arch", "label": "𝐀 Arch\u001B"}]},
    {"index": 13, "label": "𝐀 Note"},
    {"index": 15, "values": [{"internal_id": 1, "value": "Structure", "label": "𝐀 Structure\u202D"}]},
    {"index": 16}]
})";

// The one server topic. Its title carries a JSON-escaped surrogate pair and a direction override,
// its description a line separator and a raw four-byte character, and custom field 13 an escape
// sequence.
std::string ServerTopic()
{
    return R"({"guid":")" + std::string(test_support::LoopbackBcfServer::topic1)
           + R"(","topic_type":"Issue","topic_status":"Active","title":"\ud83d\udca9 invoice\u202efdp.exe",)"
             R"("description":"a\u2028b 𐀀","index":1,"creation_date":"2024-05-06T07:08:09Z",)"
             R"("creation_author":"lead@example.com","modified_date":"2024-05-07T07:08:09Z",)"
             R"("assigned_to":"lead@example.com","stage":"Design","area":"North","priority":"High",)"
             R"("visibility":"All","labels":["Structure"],"customfields":{"11":"arch","13":"n😀\u001b[0m"},)"
             R"("authorization":{"topic_actions":["update","createComment"]}})";
}

class ServerTexts : public test_support::OnlinePaletteFixture
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(OnlinePaletteFixture::SetUp());
        ASSERT_EQ(Open(), DlgMain::DialogId);
        ListEveryActiveTopic();
        // Every endpoint gets its canned answer before ConnectProject runs.
        const std::string topicPath = std::string("/projects/p-1/topics/") + test_support::LoopbackBcfServer::topic1;
        server->Answer("/projects/p-1/extensions", serverExtensions);
        server->Answer("/projects/p-1/topics", "[" + ServerTopic() + "]");
        server->Answer(topicPath, ServerTopic());
        server->Answer(topicPath + "/comments",
                       R"([{"guid":"3b6c7e0a-1c2d-4e5f-8a9b-0c1d2e3f4a5e","date":"2024-05-06T08:00:00Z",)"
                       R"("author":"lead@example.com","comment":"See \ud83d\ude00\u009b here","topic_guid":")"
                           + std::string(test_support::LoopbackBcfServer::topic1) + R"("}])");
        // The connected project must be a KV_Project; the next assertion checks the cast.
        project = dynamic_cast<KV_Project*>(ConnectProject()->GetActiveProject());
        ASSERT_NE(project, nullptr);
        // Matches team member 11, the first of the two members.
        strCurrentUserEmail = L"user-1";
        Main::GetProjectUsers();
        // Headers are set up for this project before the list loads; then the single row is
        // picked, as in the archive fixture.
        dlgMain->GetHeaders().Initialize(project, L"", palette, IssueList);
        dlgMain->LoadIssueList(false);
        ASSERT_EQ(DGListGetItemCount(palette, IssueList), 1);
        Host::Driver::Pick(palette, IssueList, 1);
        issue = project->GetIssueByIndex(0);
    }

    KV_Project* project = nullptr;
    KV_Issue* issue = nullptr;
};

TEST_F(ServerTexts, ShowWholeAndHarmlessAndAnEditPublishesTheOtherTextsUnchanged)
{
    const std::string lea = "Lea 😀\uFFFD";
    // The date column shows the server's modification date here.
    EXPECT_EQ(Cells(palette, IssueList, 1, 6),
              (std::vector<std::string>{"1", modified, "💩 invoicefdp.exe", lea, "Active", lea}));
    EXPECT_EQ(DGGetItemText(palette, IssueTitleText).ToUtf8(), "1. 💩 invoicefdp.exe");
    // The description item turns the line separator into a line break and keeps the four-byte
    // character whole.
    EXPECT_EQ(DGGetItemText(palette, DescriptionText).ToUtf8(), "a\nb 𐀀");
    // The comment's escaped surrogate pair arrives whole and its U+009B becomes U+FFFD.
    EXPECT_EQ(Cells(palette, CommentList, 1, 3), (std::vector<std::string>{commented, "See 😀\uFFFD here", lea}));
    std::vector<std::string> summary;
    // Each summary row as caption|value.
    for (short row = 1; row <= DGListGetItemCount(palette, SummaryList); ++row)
        summary.push_back(Cells(palette, SummaryList, row, 2)[0] + "|" + Cells(palette, SummaryList, row, 2)[1]);
    // Direction overrides and isolates in server labels vanish, while U+0085, U+2028, U+009B, the
    // bell and the escape become U+FFFD; custom fields with no caption from the server show a
    // default one.
    EXPECT_EQ(summary, (std::vector<std::string>{"Nr|1",
                                                 "Modified|" + modified,
                                                 "Title|💩 invoicefdp.exe",
                                                 "Description|a\uFFFDb 𐀀",
                                                 "Assigned to|" + lea,
                                                 "Area|𝐀 North",
                                                 "Status|Active",
                                                 "Created by|" + lea,
                                                 "Favourites|",
                                                 "Type|𝐀 Issue",
                                                 "Labels|𝐀 Structure",
                                                 "Milestone|𝐀 Design\uFFFD",
                                                 "Deadline|",
                                                 "Priority|𝐀 High\uFFFD",
                                                 "Visibility|𝐀 All\uFFFD",
                                                 "Approvers|",
                                                 "𝐀 Discipline\uFFFD|𝐀 Arch\uFFFD",
                                                 "Custom field 2|",
                                                 "𝐀 Note|n😀\uFFFD[0m",
                                                 "Custom field 4|"}));
    // Only the two team members, the assignee marked; this list has no unassigned entry.
    EXPECT_EQ(test_support::PopUpEntries(palette, QuickAssigneePopup),
              (std::vector<std::string>{"*" + lea, "Loopback User"}));

    std::vector<std::string> texts;
    std::vector<std::string> chosen;
    std::vector<std::string> members;
    // One script does every check inside the editor, then renames the title and confirms, so the
    // later checks see what OK stored.
    Host::Driver::ScriptModal(DlgTopic::DialogId, {[&](short d) {
                                  // The edit fields hold the texts themselves, the other items show them.
                                  for (short item : {DlgTopicItems::TitleEdit, DlgTopicItems::DescriptionEdit,
                                                     DlgTopicItems::Custom3Edit, DlgTopicItems::AssigneeEdit,
                                                     DlgTopicItems::Custom1Label, DlgTopicItems::Custom3Label,
                                                     DlgTopicItems::LabelsSummary})
                                      texts.push_back(DGGetItemText(d, item).ToUtf8());
                                  chosen = ChosenEntries(d, {DlgTopicItems::MilestoneList, DlgTopicItems::TypeList,
                                                             DlgTopicItems::AreaList, DlgTopicItems::PriorityList,
                                                             DlgTopicItems::Custom1List, DlgTopicItems::VisibilityList,
                                                             DlgTopicItems::LabelsList, DlgTopicItems::AssigneeList});
                                  // The second entry of the approvers and notify pop-ups, both
                                  // expected to show Lea's displayed name.
                                  for (short item : {DlgTopicItems::ApproversList, DlgTopicItems::NotifyList})
                                      members.push_back(test_support::PopUpEntries(d, item).at(1));
                                  Host::Driver::SetText(d, DlgTopicItems::TitleEdit, "💩 renamed");
                                  Host::Driver::Click(d, DlgTopicItems::OkButton);
                              }});
    Host::Driver::Click(palette, EditIssueButton);
    // The edit fields keep the override, the line separator, the escape and the bell; Custom1Label
    // and the labels summary show cleaned captions.
    EXPECT_EQ(texts, (std::vector<std::string>{"💩 invoice\u202Efdp.exe", "a\u2028b 𐀀", "n😀\x1B[0m", "Lea 😀\x07",
                                               "𝐀 Discipline\uFFFD", "𝐀 Note", "𝐀 Structure"}));
    EXPECT_EQ(chosen, (std::vector<std::string>{"*𝐀 Design\uFFFD", "*𝐀 Issue", "*𝐀 North", "*𝐀 High\uFFFD",
                                                "*𝐀 Arch\uFFFD", "*𝐀 All\uFFFD", "+𝐀 Structure", "*" + lea}));
    EXPECT_EQ(members, (std::vector<std::string>{lea, lea}));
    // Only the title changed; the description is still the server's text, its four-byte character
    // whole.
    EXPECT_EQ(issue->GetTitle(), L"\U0001F4A9 renamed");
    EXPECT_EQ(issue->GetDescription(), L"a\u2028b \U00010000");

    // Cleared first, so the loop below sees only the publish's requests and keeps the last PUT
    // body.
    server->Server().ClearRequests();
    ASSERT_TRUE(Project::Publish());
    std::string body;
    for (const test_support::RecordedRequest& request : server->Server().Requests())
        if (request.method == "PUT")
            body = request.body;
    const rapidjson::Document topic = test_support::Parse(body);
    ASSERT_TRUE(topic.IsObject()) << body;
    // The new title goes out, while description and custom field 13 go out exactly as received,
    // separator and escape included.
    EXPECT_STREQ(topic["title"].GetString(), "💩 renamed");
    EXPECT_STREQ(topic["description"].GetString(), "a\u2028b 𐀀");
    EXPECT_STREQ(topic["customfields"]["13"].GetString(), "n😀\x1B[0m");
}

// The publish-problem alerts name the server's labels and members, and the filter dialog lists them, as the palette
// shows them.
TEST_F(ServerTexts, PublishProblemAlertsAndTheFilterDialogShowThemHarmless)
{
    using Korvalith_internal::KV_MessageCode;
    issue->SetTitle(L"Local title"); // a change: the action column explains the failed publish
    ASSERT_TRUE(issue->HasChanges());
    const std::string lea = "Lea 😀\uFFFD";
    // Formats a localized message with one or two arguments, the way the expected alert is built.
    const auto text = [](const char* key, const std::string& first, const std::string& second = "") {
        return Main::GetText2(key, GS::UniString(first.c_str()), GS::UniString(second.c_str())).ToUtf8();
    };
    // Each error code is paired with the alert it must produce, built from the displayed, cleaned
    // names.
    const struct
    {
        KV_MessageCode code;
        std::string alert;
    } alerts[] = {
        {KV_MessageCode::MessageIssueTypeUnavailable, text("TEXT_PUBLISH_ERROR_ISSUE_TYPE", "𝐀 Issue")},
        {KV_MessageCode::MessageIssueVisibilityUnavailable, text("TEXT_PUBLISH_ERROR_ISSUE_VISIBILITY", "𝐀 All\uFFFD")},
        {KV_MessageCode::MessageIssueAreaUnavailable, text("TEXT_PUBLISH_ERROR_ISSUE_AREA", "𝐀 North")},
        {KV_MessageCode::MessageIssueMilestoneUnavailable,
         text("TEXT_PUBLISH_ERROR_ISSUE_MILESTONE", "𝐀 Design\uFFFD")},
        {KV_MessageCode::MessageCustomSelect1Unavailable,
         text("TEXT_PUBLISH_ERROR_NOT_VALID_ANYMORE", "𝐀 Discipline\uFFFD", "𝐀 Arch\uFFFD")},
        {KV_MessageCode::MessageMandatoryCustomText1NotSet,
         text("TEXT_PUBLISH_ERROR_NOT_VALID_ANYMORE", "𝐀 Note", Main::GetText("GUI_EMPTY_TEXT").ToUtf8())},
        {KV_MessageCode::MessageAssignRightRevoked, text("TEXT_PUBLISH_ERROR_ASSIGN", lea)},
    };
    for (const auto& c : alerts)
    {
        SCOPED_TRACE(c.alert);
        // Errors are cleared per case, so each call reports only this case's code.
        issue->ClearErrors();
        issue->AddError(c.code, L"refused");
        const std::size_t before = Host::Driver::Alerts().size();
        // Each handler call must add exactly one alert whose large text equals the expected
        // message.
        dlgMain->Handle_Changed_Click();
        ASSERT_EQ(Host::Driver::Alerts().size(), before + 1);
        EXPECT_EQ(Host::Driver::Alerts().back().largeText.ToUtf8(), c.alert);
    }
    issue->ClearErrors();

    // The filter dialog: the custom select's caption, an entry of each list, and a saved filter's name.
    using namespace IssueFilterViewItems;
    // Filter pop-ups and an entry each has to list, in displayed form.
    const struct
    {
        short item;
        std::string entry;
    } entries[] = {{TypePopup, "𝐀 Issue"},
                   {AreaPopup, "𝐀 North"},
                   {MilestonePopup, "𝐀 Design\uFFFD"},
                   {LabelPopup, "𝐀 Structure"},
                   {PriorityPopup, "𝐀 High\uFFFD"},
                   {Custom1Popup, "𝐀 Arch\uFFFD"},
                   {AssignedToPopup, lea},
                   {CreatedByPopup, lea}};
    std::string caption;
    std::vector<std::vector<std::string>> listed;
    std::vector<std::string> savedFilters;
    // Registered before the filter view's script: the Save click inside the filter view opens this
    // dialog, which types a name with a bell and a right-to-left override and confirms.
    Host::Driver::ScriptModal(SaveIssueFilterDialog::DialogId, {[](short d) {
                                  Host::Driver::Type(d, SaveIssueFilterDialog::NameEditId, "Mine\x07\u202E!");
                                  Host::Driver::Click(d, SaveIssueFilterDialog::OkButtonId);
                              }});
    Host::Driver::ScriptModal(IssueFilterView::DialogId, {[&](short d) {
                                  caption = DGGetItemText(d, Custom1Label).ToUtf8();
                                  for (const auto& e : entries)
                                  {
                                      std::vector<std::string> shown;
                                      for (const std::string& entry : test_support::PopUpEntries(d, e.item))
                                          shown.push_back(entry[0] == '*' ? entry.substr(1) : entry);
                                      listed.push_back(shown);
                                  }
                                  Host::Driver::Click(d, SaveButton);
                                  savedFilters = test_support::PopUpEntries(d, SavedFiltersPopup);
                                  Host::Driver::Click(d, CancelButton);
                              }});
    int milestone = -1, label = -1, area = -1, type = -1, custom1 = -1, custom2 = -1, priority = -1, deadline = 0;
    bool hide = false, toApprove = false, active = true, resolved = true, closed = false;
    GS::UniString assignedTo;
    GS::UniString createdBy;
    // Show opens the filter view, whose script above runs while it is open.
    IssueFilterView view;
    view.Show(0, true, hide, toApprove, active, resolved, closed, milestone, label, area, type, custom1, custom2,
              assignedTo, createdBy, priority, deadline);
    EXPECT_EQ(caption, "𝐀 Discipline\uFFFD");
    ASSERT_EQ(listed.size(), std::size(entries));
    for (std::size_t i = 0; i < listed.size(); ++i)
        EXPECT_NE(std::find(listed[i].begin(), listed[i].end(), entries[i].entry), listed[i].end()) << entries[i].entry;
    // After a blank first entry, the saved filter's name shows the bell as U+FFFD and drops the
    // override, marked '*' as chosen.
    EXPECT_EQ(savedFilters, (std::vector<std::string>{"", "*Mine\uFFFD!"}));
}

} // namespace

} // namespace test_DisplayText
