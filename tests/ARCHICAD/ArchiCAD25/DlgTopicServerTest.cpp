// The issue editor on a server project of the loopback BCF server: mandatory
// fields, areas with responsible users, a milestone with a deadline, approvers.
#include "DlgTopic.h"

#include "HostDriver.h"
#include "KV_BcfApi.h"
#include "KV_Issue.h"
#include "KV_MessageCode.h"
#include "KV_Project.h"
#include "KV_ProjectManager.h"
#include "Main.h"

#include "support/LocalDate.h"
#include "support/AddOnBundle.h"
#include "support/PopUpItems.h"
#include "support/LoopbackBcfServer.h"
#include "support/LoopbackSignIn.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <ctime>
#include <functional>
#include <string>
#include <vector>

namespace test_DlgTopicServer {

namespace {

using namespace DlgTopicItems;
using namespace Korvalith_internal;
using test_support::LoopbackBcfServer;

const short editorDialog = DlgTopic::DialogId;

// A topic assigned to the lead, with its status, further members and actions.
std::string Topic(const std::string& status, const std::string& extra,
                  const std::string& actions = R"("update","createComment")")
{
    // Builds the JSON of the single test topic, assigned to the lead user. `extra` is spliced in
    // just before "authorization", so it must be empty or end in a comma to keep the JSON valid,
    // as in R"("area":"South",)". `actions` becomes the body of the topic_actions array; the
    // default grants update and createComment.
    return R"({"guid":")" + std::string(LoopbackBcfServer::topic1) + R"(","topic_type":"Issue","topic_status":")"
           + status
           + R"(","title":"Wall clash","index":1,"creation_date":"2024-05-06T07:08:09Z","creation_author":"user-1",)"
             R"("modified_date":"2024-05-07T07:08:09Z","assigned_to":"lead@example.com",)"
           + extra + R"("authorization":{"topic_actions":[)" + actions + "]}}";
}

std::string Extensions(const std::string& mandatory)
{
    // A field counts as mandatory only if ",index," occurs in `mandatory`, so the list must start
    // and end with a comma. For example, flag("1") against ",13," finds no ",1," and yields
    // "false", and "," alone marks no field mandatory.
    const auto flag = [&mandatory](const std::string& index) {
        return mandatory.find("," + index + ",") != std::string::npos ? "true" : "false";
    };
    // Project extensions with three team members and a value list per field index. Only fields 1,
    // 4, 5, 6, 9, 13 and 15 take their mandatory flag from the argument; the others never have
    // one. Field 5's only value carries an end_date, and field 6's second value carries an owner,
    // which the tests read as that area's responsible user.
    return std::string(R"({
  "team_members": [
    {"internal_id": 11, "email": "user-1", "name": "Loopback User", "role": "Editor"},
    {"internal_id": 12, "email": "lead@example.com", "name": "Lea Lead", "role": "Project leader"},
    {"internal_id": 13, "email": "viewer@example.com", "name": "Vic Viewer", "role": "Viewer"}],
  "project_actions": ["update", "createTopic"],
  "topic_actions": ["update", "createComment"],
  "comment_actions": ["update"],
  "fields": [
    {"index": 1, "mandatory": )")
           + flag("1") + R"(, "values": []},
    {"index": 3, "values": [
      {"internal_id": 1, "value": "Active", "label": "Active"},
      {"internal_id": 2, "value": "Resolved", "label": "Resolved"},
      {"internal_id": 3, "value": "Closed", "label": "Closed"}]},
    {"index": 4, "mandatory": )"
           + flag("4") + R"(, "values": [
      {"internal_id": 1, "value": "Issue", "label": "Issue"},
      {"internal_id": 2, "value": "Clash", "label": "Clash"}]},
    {"index": 5, "mandatory": )"
           + flag("5") + R"(, "values": [
      {"internal_id": 1, "value": "Design", "label": "Design", "end_date": "2030-01-02T00:00:00Z"}]},
    {"index": 6, "mandatory": )"
           + flag("6") + R"(, "values": [
      {"internal_id": 1, "value": "North", "label": "North"},
      {"internal_id": 2, "value": "South", "label": "South", "owner": "lead@example.com"}]},
    {"index": 7, "values": [{"internal_id": 1, "value": "High", "label": "High"}]},
    {"index": 8, "values": [{"internal_id": 1, "value": "All", "label": "All"}]},
    {"index": 9, "mandatory": )"
           + flag("9") + R"(},
    {"index": 13, "label": "Drawing", "mandatory": )"
           + flag("13") + R"(},
    {"index": 15, "mandatory": )"
           + flag("15") + R"(, "values": [
      {"internal_id": 1, "value": "Structure", "label": "Structure"}]},
    {"index": 16}]
})";
}

// Fixture that reaches the loopback BCF server through the real API client. Tests call Connect or
// ConnectSample first, then Open to script and run the editor. `manager`, `project` and `issue`
// stay null until a connect succeeds.
class ServerEditor : public test_support::AddOnBundle
{
protected:
    void SetUp() override
    {
        AddOnBundle::SetUp();
        // LoadShippedEnglish may fail fatally; ASSERT_NO_FATAL_FAILURE stops SetUp here instead of
        // running on without texts.
        ASSERT_NO_FATAL_FAILURE(LoadShippedEnglish());
        Main::strUNZIP_FOLDER = GS::UniString(work.Path());
        // Lets the client accept the loopback server before any connection is made in
        // ConnectFirstProject.
        test_support::TrustLoopbackServer(environment);
        // From here on, every service the manager creates is a KV_BcfApi built with the owner and
        // token it is handed, so connecting talks to the loopback server over HTTP.
        KV_ProjectManager::SetServiceFactory([](KV_ProjectManager* owner, const std::wstring& token) {
            return static_cast<KV_IBcfService*>(new KV_BcfApi(owner, token));
        });
        // The sample data is installed before any test runs; ConnectWith registers its own answers
        // for the extensions and topic paths after this.
        server.InstallSampleData();
    }
    void TearDown() override
    {
        // Online mode is a process-wide flag set by ConnectSample; it is cleared so later tests
        // start offline.
        Main::bOnlineMode = false;
        // Null when the test never connected, for instance after a fatal failure in SetUp.
        if (manager != nullptr)
            manager->Discard();
        // Clears the factory so later fixtures do not build BcfApi services against a server that
        // no longer exists.
        KV_ProjectManager::SetServiceFactory(nullptr);
        AddOnBundle::TearDown();
    }

    // Connects with these mandatory field ids (",1,4," ...) and this topic; the issue of the project.
    void Connect(const std::string& mandatory, const std::string& topic) { ConnectWith(Extensions(mandatory), topic); }
    // Connects with these extensions and this topic.
    void ConnectWith(const std::string& extensions, const std::string& topic)
    {
        // All three paths are answered before connecting so the project loads these extensions and
        // this topic: the topic list wraps the topic in a one-element array, and the single-topic
        // path answers by its guid.
        server.Answer("/projects/p-1/extensions", extensions);
        server.Answer("/projects/p-1/topics", "[" + topic + "]");
        server.Answer(std::string("/projects/p-1/topics/") + LoopbackBcfServer::topic1, topic);
        ConnectSample();
    }
    // Connects to the server's sample project as it is; its first issue.
    void ConnectSample()
    {
        // ASSERT_NE only returns from this helper, which is why callers wrap Connect in
        // ASSERT_NO_FATAL_FAILURE to stop the test itself.
        manager = Main::GetProjectManager();
        test_support::ConnectFirstProject(*manager, server);
        project = dynamic_cast<KV_Project*>(manager->GetActiveProject());
        ASSERT_NE(project, nullptr);
        // Online mode and the current user are set before GetProjectUsers so the users are read as
        // the server's team, with user-1 as the one working.
        Main::bOnlineMode = true;
        strCurrentUserEmail = L"user-1";
        Main::GetProjectUsers();
        // Null when the project has no issues; Open dereferences `issue` in every mode but
        // NewIssue.
        issue = project->GetNumberOfIssues() > 0 ? project->GetIssueByIndex(0) : nullptr;
    }

    // Scripts `step` as the body of the modal loop, then runs Show and returns its result. For an
    // existing issue it hands in the issue's type, area and owner index; otherwise it passes
    // zeros, -2 as the owner and a null issue.
    bool Open(DlgTopic& editor, IssueCreationStatus mode, std::function<void()> step, std::int32_t comment = -1)
    {
        // The script must be in place before Show, because Show runs the modal loop and calls the
        // step from inside it. The item argument of the callback is ignored.
        Host::Driver::ScriptModal(editorDialog, {[step](short) { step(); }});
        const bool given = mode != NewIssue;
        return editor.Show(given ? issue->GetType() : 0, 0, given ? issue->GetArea() : 0, 0,
                           given && issue->HasOwner() ? static_cast<std::int32_t>(issue->GetOwnerIndex()) : -2, 0,
                           Main::GetCurrentPicturePath(), mode, given ? issue : nullptr, comment, 0);
    }

    LoopbackBcfServer server{LoopbackBcfServer::Shape::Extended};
    test_support::TempFolder work;
    KV_ProjectManager* manager = nullptr;
    KV_Project* project = nullptr;
    KV_Issue* issue = nullptr;
};

std::vector<std::string> Entries(short item) { return test_support::PopUpEntries(editorDialog, item); }

void PickText(short item, const std::string& text) { test_support::PickPopUpText(editorDialog, item, text); }

bool OkEnabled() { return DGIsItemEnabled(editorDialog, OkButton); }

// The milestone's end, 2030-01-02T00:00:00Z.
const std::time_t designEnd = 1893542400;

// A new issue with every mandatory field: OK stays off until the last one is filled.
TEST_F(ServerEditor, NewIssueWaitsForEveryMandatoryField)
{
    ASSERT_NO_FATAL_FAILURE(Connect(",1,4,6,9,13,15,", Topic("Active", "")));
    DlgTopic editor;
    const bool saved = Open(editor, NewIssue, [&] {
        EXPECT_TRUE(DGIsItemVisible(editorDialog, TypeMark));
        EXPECT_FALSE(DGIsItemVisible(editorDialog, PriorityMark));
        // The milestone's end_date fills the deadline text even though no deadline of its own is
        // set. LocalDate formats it in local time, so the expectation holds in any time zone.
        EXPECT_EQ(DGGetItemText(editorDialog, MilestoneDeadlineText).ToUtf8(),
                  test_support::LocalDate(designEnd, "%Y-%m-%d"));
        // In these entry lists a leading * marks the selected entry and + a marked one, so a lone
        // "*" is the selected blank entry. Users are sorted by name.
        EXPECT_EQ(Entries(AssigneeList), (std::vector<std::string>{"*", "Lea Lead", "Loopback User", "Vic Viewer"}));
        // Area 0 is never offered.
        EXPECT_EQ(Entries(AreaList), (std::vector<std::string>{"*", "South"}));
        // Each step runs while OK must still be off and is followed by the type entries it should
        // leave. Once a value is chosen, the mandatory type list drops its blank entry for good:
        // after "Clash" the list is {"Issue", "*Clash"}.
        const struct
        {
            const char* step;
            std::function<void()> act;
            std::vector<std::string> typeEntries;
        } steps[] = {
            {"title", [] { Host::Driver::SetText(editorDialog, TitleEdit, "Leak"); }, {"*", "Issue", "Clash"}},
            {"type", [] { PickText(TypeList, "Clash"); }, {"Issue", "*Clash"}},
            {"type again", [] { PickText(TypeList, "Issue"); }, {"*Issue", "Clash"}},
            // The area's responsible user becomes the assignee.
            {"area", [] { PickText(AreaList, "South"); }, {"*Issue", "Clash"}},
            {"label", [] { PickText(LabelsList, "Structure"); }, {"*Issue", "Clash"}},
        };
        for (const auto& step : steps)
        {
            SCOPED_TRACE(step.step);
            // Checked before each action, so OK stays off through the label step as well; the
            // check after the last step follows the loop.
            EXPECT_FALSE(OkEnabled());
            step.act();
            EXPECT_EQ(Entries(TypeList), step.typeEntries);
        }
        // After the area is picked, the area list loses its blank entry. The assignee list gains a
        // blank first entry and selects the area's responsible user.
        EXPECT_EQ(Entries(AreaList), (std::vector<std::string>{"*South"}));
        EXPECT_EQ(Entries(AssigneeList), (std::vector<std::string>{"", "*Lea Lead", "Loopback User", "Vic Viewer"}));
        EXPECT_EQ(DGGetItemText(editorDialog, LabelsSummary).ToUtf8(), "Structure");
        EXPECT_EQ(Entries(LabelsList), (std::vector<std::string>{"*Select or deselect labels", "+Structure"}));
        EXPECT_FALSE(OkEnabled()); // the custom text
        // Blanks do not fill this mandatory text, unlike the offline title in the file-project
        // tests, where blanks count.
        Host::Driver::SetText(editorDialog, Custom3Edit, "   ");
        EXPECT_FALSE(OkEnabled());
        Host::Driver::SetText(editorDialog, Custom3Edit, "A-101");
        // The milestone's deadline stands for the mandatory deadline.
        EXPECT_TRUE(OkEnabled());
        Host::Driver::Click(editorDialog, OkButton);
    });
    ASSERT_TRUE(saved);
    const TopicData& data = editor.GetTopicData();
    // Area index 1 is the second value of field 6, the one with an owner. The assignee handed on
    // is that area's responsible user, and no deadline of the issue's own is stored.
    EXPECT_EQ(data.GetSelectedUserIndex(), static_cast<std::int32_t>(project->GetAreaResponsibleUserIndexByIndex(1)));
    EXPECT_EQ(data.GetIssueArea(), 1u);
    EXPECT_EQ(data.GetNewDeadline(), 0);
    EXPECT_EQ(data.GetCustomField3(), L"A-101");
}

// The sample project offers no areas, milestones or priorities: lists that offer nothing wait
// for no choice, so the title alone decides, for a new issue and an edit.
TEST_F(ServerEditor, EmptyListsOfTheSampleProjectWaitForNoChoice)
{
    ASSERT_NO_FATAL_FAILURE(ConnectSample());
    DlgTopic created;
    ASSERT_TRUE(Open(created, NewIssue, [&] {
        // With nothing to offer, these lists hold no entries at all, not even a blank one.
        for (short list : {AreaList, MilestoneList, PriorityList})
            EXPECT_TRUE(Entries(list).empty()) << list;
        EXPECT_FALSE(OkEnabled());
        Host::Driver::SetText(editorDialog, TitleEdit, "Leak");
        EXPECT_TRUE(OkEnabled());
        Host::Driver::Click(editorDialog, OkButton);
    }));
    EXPECT_EQ(created.GetTopicData().GetIssueTitle().ToUtf8(), "Leak");

    DlgTopic edited;
    short closedWith = 0;
    ASSERT_TRUE(Open(edited, EditIssue, [&] {
        // In edit mode OK needs a change, yet Resolve is enabled on the unchanged issue.
        EXPECT_FALSE(OkEnabled()); // nothing changed yet
        EXPECT_TRUE(DGIsItemEnabled(editorDialog, ResolveButton));
        Host::Driver::SetText(editorDialog, TitleEdit, "Wall clash at B");
        EXPECT_TRUE(OkEnabled());
        // Click returns the item that closed the modal dialog.
        closedWith = Host::Driver::Click(editorDialog, ResolveButton);
    }));
    EXPECT_EQ(closedWith, ResolveButton);
    // A status of 1 follows Resolve; a plain save leaves -1, meaning no status change.
    EXPECT_EQ(edited.GetTopicData().GetNewStatus(), 1);
    EXPECT_EQ(edited.GetTopicData().GetIssueTitle().ToUtf8(), "Wall clash at B");
}

// Mandatory lists with nothing to offer hold only the blank entry: that counts as chosen too.
TEST_F(ServerEditor, MandatoryListsOfferingOnlyTheBlankEntryWaitForNoChoice)
{
    // Every field of these lists mandatory, without values; the one user not assignable.
    std::string fields;
    // Each entry begins with a comma, so the string can be appended after field 3 inside the
    // fields array.
    for (const char* index : {"1", "4", "5", "6", "7", "11", "12"})
        fields += std::string(R"(,{"index": )") + index + R"(, "mandatory": true, "values": []})";
    // The only team member is not assignable, so the assignee list has nothing to offer but its
    // blank entry.
    const std::string extensions = R"({
  "team_members": [{"internal_id": 11, "email": "user-1", "name": "Loopback User", "role": "Editor",
                    "is_assignable": false}],
  "project_actions": ["update", "createTopic"],
  "topic_actions": ["update", "createComment"],
  "comment_actions": ["update"],
  "fields": [{"index": 3, "values": [{"internal_id": 1, "value": "Active", "label": "Active"},
                                     {"internal_id": 2, "value": "Resolved", "label": "Resolved"}]})"
                                   + fields + "]}";
    // The topic has no type, area or assignee, so none of the lists starts on a value.
    const std::string topic = R"({"guid":")" + std::string(LoopbackBcfServer::topic1)
                              + R"(","topic_status":"Active","title":"Wall clash","index":1,)"
                                R"("creation_date":"2024-05-06T07:08:09Z","creation_author":"user-1",)"
                                R"("modified_date":"2024-05-07T07:08:09Z",)"
                                R"("authorization":{"topic_actions":["update","createComment"]}})";
    ASSERT_NO_FATAL_FAILURE(ConnectWith(extensions, topic));
    const short lists[] = {AssigneeList, TypeList, AreaList, MilestoneList, PriorityList, Custom1List, Custom2List};
    DlgTopic created;
    ASSERT_TRUE(Open(created, NewIssue, [&] {
        for (short list : lists)
        {
            // These lists stay enabled and visible even though they offer nothing to choose.
            EXPECT_TRUE(DGIsItemEnabled(editorDialog, list) && DGIsItemVisible(editorDialog, list)) << list;
            EXPECT_EQ(Entries(list), std::vector<std::string>{"*"}) << list;
        }
        EXPECT_FALSE(OkEnabled());
        Host::Driver::SetText(editorDialog, TitleEdit, "Leak");
        EXPECT_TRUE(OkEnabled());
        Host::Driver::Click(editorDialog, OkButton);
    }));

    DlgTopic edited;
    ASSERT_TRUE(Open(edited, EditIssue, [&] {
        EXPECT_TRUE(DGIsItemEnabled(editorDialog, ResolveButton));
        Host::Driver::SetText(editorDialog, TitleEdit, "Wall clash at B");
        // In edit mode the same lists do not hold OK back once the title changes.
        EXPECT_TRUE(OkEnabled());
        Host::Driver::Click(editorDialog, OkButton);
    }));
}

// OK hands on the users of the entries chosen in the notify and approver lists, whatever their
// places in the lists sorted by name; picking an entry again takes it back.
TEST_F(ServerEditor, OkHandsOnTheChosenNotifiedUsersAndApprovers)
{
    // "," marks no field mandatory, so only the title and the picks decide what OK hands on.
    ASSERT_NO_FATAL_FAILURE(Connect(",", Topic("Active", "")));
    using Names = std::vector<std::string>;
    const struct
    {
        const char* name;
        Names notifyPicks;
        Names approverPicks;
        // Both name lists are in the order of the lists sorted by name, not the order of picking.
        Names notified; // in list order
        Names approvers;
    } cases[] = {
        {"none", {}, {}, {}, {}},
        {"one each", {"Vic Viewer"}, {"Loopback User"}, {"Vic Viewer"}, {"Loopback User"}},
        {"several, one taken back",
         {"Vic Viewer", "Loopback User", "Lea Lead", "Vic Viewer"},
         {"Loopback User", "Lea Lead"},
         {"Lea Lead", "Loopback User"},
         {"Lea Lead", "Loopback User"}},
    };
    // Turns the user indices handed on by TopicData into display names, so cases can be written by
    // name.
    const auto namesOf = [](const std::uint32_t* users, std::uint32_t count) {
        Names names;
        for (std::uint32_t i = 0; i < count; ++i)
            names.push_back(Main::GetUserName(static_cast<short>(users[i])).ToUtf8());
        return names;
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        DlgTopic editor;
        ASSERT_TRUE(Open(editor, EditIssue, [&] {
            for (const std::string& name : c.notifyPicks)
                PickText(NotifyList, name);
            for (const std::string& name : c.approverPicks)
                PickText(ApproversList, name);
            // Changing the title enables OK even in the "none" case, where no pick is made.
            Host::Driver::SetText(editorDialog, TitleEdit, "Wall clash at B");
            Host::Driver::Click(editorDialog, OkButton);
        }));
        const TopicData& data = editor.GetTopicData();
        EXPECT_EQ(namesOf(data.GetSelectedNotifiers(), data.GetNrOfSelectedNotifiers()), c.notified);
        EXPECT_EQ(namesOf(data.GetSelectedApprovers(), data.GetNrOfSelectedApprovers()), c.approvers);
    }
}

// A resolved issue that the user may approve: approve and reject instead of reactivate.
TEST_F(ServerEditor, ResolvedIssueOffersApprovalToItsApprover)
{
    // The topic is resolved. The lead user has approved and the current user (user-1) is an
    // approver who has not, so the current user may still approve or reject.
    ASSERT_NO_FATAL_FAILURE(
        Connect(",", Topic("Resolved", R"("approvals":[{"user":"lead@example.com","approved":true},)"
                                       R"({"user":"user-1","approved":false}],)")));
    DlgTopic editor;
    short closedWith = 0;
    const bool saved = Open(editor, EditIssue, [&] {
        EXPECT_TRUE(DGIsItemVisible(editorDialog, ApproveButton));
        EXPECT_TRUE(DGIsItemVisible(editorDialog, RejectButton));
        EXPECT_FALSE(DGIsItemVisible(editorDialog, ReactivateButton));
        EXPECT_TRUE(DGIsItemVisible(editorDialog, CloseButton));
        // An approver who has approved is followed by a check mark in the summary.
        EXPECT_EQ(DGGetItemText(editorDialog, ApproversSummary).ToUtf8(), "Lea Lead\u2714, Loopback User");
        EXPECT_EQ(Entries(ApproversList),
                  (std::vector<std::string>{"*Select or deselect approvers", "+Lea Lead", "+Loopback User"}));
        // OK is off with nothing changed, while Approve is enabled on the same unchanged form.
        EXPECT_FALSE(OkEnabled());
        EXPECT_TRUE(DGIsItemEnabled(editorDialog, ApproveButton));
        closedWith = Host::Driver::Click(editorDialog, RejectButton);
    });
    EXPECT_TRUE(saved);
    EXPECT_EQ(closedWith, RejectButton);
    // Reject hands on an approval status of 2 and leaves the issue's status unchanged (-1). Both
    // approvers are still passed on.
    EXPECT_EQ(editor.GetTopicData().GetNewApprovedStatus(), 2);
    EXPECT_EQ(editor.GetTopicData().GetNewStatus(), -1);
    ASSERT_EQ(editor.GetTopicData().GetNrOfSelectedApprovers(), 2u);
}

// The issue's recipients are marked in the sorted recipient list and named in its summary.
TEST_F(ServerEditor, EditedIssueShowsItsRecipientsMarked)
{
    ASSERT_NO_FATAL_FAILURE(Connect(",", Topic("Active", "")));
    // Recipients are added to the issue before the editor opens, so they must come out marked in
    // the list and named in the summary.
    issue->AddNotifiedUser(project->GetUserByEmail(L"viewer@example.com"));
    issue->AddNotifiedUser(project->GetUserByEmail(L"lead@example.com"));
    DlgTopic editor;
    Open(editor, EditIssue, [&] {
        EXPECT_EQ(Entries(NotifyList), (std::vector<std::string>{"*Select or deselect recipients", "+Lea Lead",
                                                                 "Loopback User", "+Vic Viewer"}));
        EXPECT_EQ(DGGetItemText(editorDialog, NotifySummary).ToUtf8(), "Lea Lead, Vic Viewer");
        Host::Driver::Click(editorDialog, CancelButton);
    });
}

// A value the server no longer takes is reported once when the editor opens:
// an area is left out, a type stays listed and chosen.
TEST_F(ServerEditor, NoLongerValidValueIsReportedOnce)
{
    // Each case pairs an error code put on the issue with the list it concerns, the entries that
    // list must show and the single alert it must raise.
    const struct
    {
        KV_MessageCode code;
        short list;
        std::vector<std::string> entries;
        const char* alert;
    } cases[] = {
        {KV_MessageCode(15), AreaList, {"*North"}, "Area \"South\" is no longer valid on the server."},
        {KV_MessageCode(12), TypeList, {"*Issue", "Clash"}, "Type \"Issue\" is no longer valid on the server."}};
    ASSERT_NO_FATAL_FAILURE(Connect(",", Topic("Active", R"("area":"South",)")));
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.alert);
        // The error is attached before opening, so the editor reports it while it fills its lists.
        issue->AddError(c.code, L"gone");
        // Alerts are counted before opening because the alert list keeps growing across cases.
        const std::size_t alertsBefore = Host::Driver::Alerts().size();
        DlgTopic editor;
        Open(editor, EditIssue, [&] {
            EXPECT_EQ(Entries(c.list), c.entries);
            // Picking a type refills the lists; the count check below proves this raises no second
            // alert.
            PickText(TypeList, "Clash"); // a refill reports nothing again
            Host::Driver::Click(editorDialog, CancelButton);
        });
        ASSERT_EQ(Host::Driver::Alerts().size(), alertsBefore + 1);
        EXPECT_EQ(Host::Driver::Alerts().back().largeText.ToUtf8(), c.alert);
        // Clears the error so the next case opens with only its own error.
        issue->ClearErrors();
    }
}

// A new comment is complete with a text or a snapshot of its own; the snapshot of the older comment it
// starts on is no change. A recipient is picked in each case, so that OK waits on that rule alone.
TEST_F(ServerEditor, AddCommentOkNeedsTextOrAChangedSnapshot)
{
    // The server's first comment has a viewpoint with a snapshot.
    ASSERT_NO_FATAL_FAILURE(Connect(",", Topic("Active", "", R"("update","createComment","createViewpoint")")));
    // Loads the comments from the server, so the editor can start a new comment on the first
    // comment's viewpoint.
    issue->GetComments();
    ASSERT_EQ(issue->GetNumberOfComments(), 2u);
    const struct
    {
        const char* name;
        bool text;
        bool newSnapshot;
        bool ok;
    } cases[] = {{"text only", true, false, true},
                 {"changed snapshot only", false, true, true},
                 {"neither", false, false, false},
                 {"both", true, true, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        DlgTopic editor;
        bool shownAtStart = false;
        Open(editor, AddComment, [&] {
            // Read inside the step, right after opening: the older comment's snapshot must be
            // present yet not count as changed.
            shownAtStart = editor.GetTopicData().GetSnapshotPresent() && !editor.GetTopicData().GetSnapshotChanged();
            // Picking a recipient in every case removes the recipient as a reason for OK to stay
            // off.
            PickText(NotifyList, "Vic Viewer");
            if (c.text)
                Host::Driver::Type(editorDialog, CommentEdit, "x");
            if (c.newSnapshot)
            {
                // The queued grab succeeds, so the click below yields a new snapshot.
                Host::Driver::QueueScreenGrab(true);
                Host::Driver::Click(editorDialog, ScreenGrabButton);
            }
            EXPECT_EQ(OkEnabled(), c.ok);
            Host::Driver::Click(editorDialog, CancelButton);
        });
        EXPECT_TRUE(shownAtStart);
    }
}

// Without the right to comment the editor only shows the issue.
TEST_F(ServerEditor, IssueWithoutCommentRightOpensViewOnly)
{
    // The topic grants update but not createComment, so every mode opens as a view only.
    ASSERT_NO_FATAL_FAILURE(Connect(",", Topic("Active", "", R"("update")")));
    const struct
    {
        IssueCreationStatus mode;
        std::int32_t comment;
        const char* caption;
        // An existing comment the user may edit stays in its edit box, and the recipient list
        // stays enabled.
        bool commentShown; // an existing comment the user may edit stays in its edit box
    } cases[] = {{EditIssue, -1, "Edit issue", false},
                 {AddComment, -1, "Add comment", false},
                 {EditComment, 0, "Edit comment", true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.caption);
        DlgTopic editor;
        Open(
            editor, c.mode,
            [&] {
                // OK is hidden and Cancel is relabelled Close, so the dialog can only be
                // dismissed.
                EXPECT_FALSE(DGIsItemVisible(editorDialog, OkButton));
                EXPECT_EQ(DGGetItemText(editorDialog, CancelButton).ToUtf8(), "Close");
                EXPECT_EQ(DGIsItemVisible(editorDialog, CommentEdit), c.commentShown);
                EXPECT_EQ(DGIsItemVisible(editorDialog, CommentText), !c.commentShown);
                EXPECT_EQ(DGIsItemEnabled(editorDialog, NotifyList), c.commentShown);
                EXPECT_EQ(DGGetDialogTitle(editorDialog).ToUtf8(), c.caption);
                Host::Driver::Click(editorDialog, CancelButton);
            },
            c.comment);
    }
}

} // namespace

} // namespace test_DlgTopicServer
