// The issue list's action column on the stand-in host: a click explains why
// the last publish of a changed issue failed, opens the conflict dialog, or
// moves the issue into or out of the next publish.
#include "DlgMain.h"
#include "DlgResolveConflict.h"
#include "HostDriver.h"
#include "KV_Issue.h"
#include "KV_Message.h"
#include "KV_MessageCode.h"
#include "KV_Project.h"
#include "KV_ProjectManager.h"
#include "StringConversions.h"

#include "support/AddOnBundle.h"
#include "support/LoopbackBcfServer.h"
#include "support/OnlinePaletteFixture.h"
#include "support/PublishWorld.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace test_DlgMainPublishProblems {

namespace {

using namespace DlgMainItems;
using Korvalith_internal::KV_FieldId;
using Korvalith_internal::KV_Issue;
using Korvalith_internal::KV_MessageCode;
using test_support::LoopbackBcfServer;

// The palette on the loopback server's project (the value lists, team and custom fields of the publish
// tests), online, its two topics listed.
class ActionColumn : public test_support::OnlinePaletteFixture
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(OnlinePaletteFixture::SetUp());
        ASSERT_EQ(Open(), DlgMain::DialogId);
        ListEveryActiveTopic();
        ASSERT_NO_FATAL_FAILURE(Connect(test_support::PUBLISH_EXTENSIONS));
    }
    // (Re)connects to the project described by the extensions; issue is its first topic.
    void Connect(const char* extensions)
    {
        server->Answer("/projects/p-1/extensions", extensions);
        project = dynamic_cast<Korvalith_internal::KV_Project*>(ConnectProject()->GetActiveProject());
        ASSERT_NE(project, nullptr);
        ASSERT_EQ(project->GetNumberOfIssues(), 2u);
        dlgMain->GetHeaders().Initialize(project, L"", palette, IssueList);
        issue = Topic(LoopbackBcfServer::topic1);
        ASSERT_NE(issue, nullptr);
    }
    KV_Issue* Topic(const char* guid) const
    {
        for (unsigned i = 0; i < project->GetNumberOfIssues(); ++i)
            if (project->GetIssueByIndex(i)->GetGuid() == VARZO::StringConversions::StringToWstring(guid))
                return project->GetIssueByIndex(i);
        return nullptr;
    }

    // Rebuilds the list, then clicks the issue's row in the action column; false when the click was refused.
    bool ClickAction()
    {
        dlgMain->LoadIssueList(false);
        const short column = static_cast<short>(
            dlgMain->GetHeaders().GetVisibleHeaderPosition(IssueColumnHeaders::ColumnAction) + 1);
        short begin = 0;
        short end = 0;
        if (!DGListGetTabFieldData(palette, IssueList, column, &begin, &end))
            return false;
        for (short row = 1; row <= DGListGetItemCount(palette, IssueList); ++row)
            if (project->GetIssueByIndex(static_cast<unsigned>(DGListGetItemUserData(palette, IssueList, row)))
                == issue)
                return Host::Driver::ClickRow(palette, IssueList, row, static_cast<short>(begin + 2));
        return false;
    }

    // What one click on the action column of the issue did: "toggle", "conflict", "nothing" or the alert's text. The
    // conflict dialog is answered (Cancel) only where one is expected; elsewhere it would close unanswered.
    std::string Outcome(const std::string& expected)
    {
        const std::size_t alerts = Host::Driver::Alerts().size();
        const bool included = issue->IsIncludedInPublish();
        bool conflict = false;
        if (expected == "conflict")
            Host::Driver::ScriptModal(DlgResolveConflict::DialogId, {[&conflict](short id) {
                                          conflict = true;
                                          Host::Driver::Click(id, DlgResolveConflictItems::CancelButton);
                                      }});
        if (!ClickAction())
            return "refused";
        std::string outcome = "nothing";
        if (Host::Driver::Alerts().size() > alerts)
            outcome = Host::Driver::Alerts().back().largeText.ToUtf8();
        if (issue->IsIncludedInPublish() != included)
            outcome = outcome == "nothing" ? "toggle" : outcome + " and toggle";
        if (conflict)
            outcome = outcome == "nothing" ? "conflict" : outcome + " and conflict";
        return outcome;
    }

    Korvalith_internal::KV_Project* project = nullptr;
    KV_Issue* issue = nullptr;
};

std::string Text(const char* key, const char* first = "", const char* second = "")
{
    return Main::GetText2(key, first, second).ToUtf8();
}

// Every code of the issue's active error, set through the model: the message of its key with the issue's labels,
// the conflict dialog, nothing, or the publish mark toggled.
TEST_F(ActionColumn, EachErrorCodeExplainsOpensTheConflictOrToggles)
{
    issue->SetTitle(L"Local title");
    issue->SetArea(0);
    issue->SetMilestone(0);
    issue->SetVisibility(0);
    issue->SetType(1);
    issue->SetCustomSelectFieldValueById(KV_FieldId::CustomSelect1, 1);
    issue->SetCustomSelectFieldValueById(KV_FieldId::CustomSelect2, 0);
    for (unsigned i = 0; i < project->GetNumberOfUsers(); ++i)
        if (project->GetUserByIndex(i)->GetEmail() == L"lead@example.com")
            issue->SetOwner(project->GetUserByIndex(i));
    ASSERT_TRUE(issue->HasChanges());

    const std::string assign = Text("TEXT_PUBLISH_ERROR_ASSIGN", "Lead");
    const std::string type = Text("TEXT_PUBLISH_ERROR_ISSUE_TYPE", "Clash");
    const std::string labels = Text("TEXT_PUBLISH_ERROR_ISSUE_LABELS");
    const std::string area = Text("TEXT_PUBLISH_ERROR_ISSUE_AREA", "North wing");
    const std::string milestone = Text("TEXT_PUBLISH_ERROR_ISSUE_MILESTONE", "Phase 1");
    const std::string select1 = Text("TEXT_PUBLISH_ERROR_NOT_VALID_ANYMORE", "Discipline", "Architecture");
    const std::string select2 = Text("TEXT_PUBLISH_ERROR_NOT_VALID_ANYMORE", "Trade", "Electrical");
    const std::string empty = Main::GetText("GUI_EMPTY_TEXT").ToUtf8();
    const std::map<int, std::string> explained = {
        {4, "conflict"},
        {9, Text("TEXT_PROJECT_PUBLISH_ERROR_EDIT_RIGHTS_REVOKED")},
        {10, assign},
        {11, "nothing"},
        {12, type},
        {13, labels},
        {14, Text("TEXT_PUBLISH_ERROR_ISSUE_VISIBILITY", "All")},
        {15, area},
        {16, milestone},
        {17, Text("TEXT_PROJECT_PUBLISH_ERROR_INACTIVE")},
        {18, Text("TEXT_PUBLISH_ERROR_ISSUE_CLOSE_RIGHTS")},
        {22, select1},
        {23, select2},
        {25, assign},
        {28, type},
        {29, milestone},
        {30, area},
        {33, Text("TEXT_PUBLISH_ERROR_NOT_VALID_ANYMORE", Main::GetText("GUI_LBL_ISSUE_DEADLINE").ToUtf8().c_str())},
        {35, select1},
        {36, select2},
        {37, Text("TEXT_PUBLISH_ERROR_NOT_VALID_ANYMORE", "Note", empty.c_str())},
        {38, Text("TEXT_PUBLISH_ERROR_NOT_VALID_ANYMORE", "Ref", empty.c_str())},
        {39, labels},
    };
    for (int code = 0; code <= 41; ++code)
    {
        issue->ClearErrors();
        if (code > 0)
            issue->AddError(static_cast<KV_MessageCode>(code), L"refused");
        const auto found = explained.find(code);
        const std::string expected = found != explained.end() ? found->second : "toggle";
        EXPECT_EQ(Outcome(expected), expected) << "code " << code;
    }
    const Host::AlertRecord& alert = Host::Driver::Alerts().back();
    EXPECT_EQ(alert.type, DG_INFORMATION);
    EXPECT_TRUE(alert.smallText.IsEmpty());
    EXPECT_EQ(alert.buttons, std::vector<GS::UniString>{Main::GetText("GUI_OK")});
    // The deadline's second placeholder is empty, the custom texts' is the empty-text word.
    EXPECT_NE(empty, "");
}

// Clicks that change nothing: an issue without changes, a file project, a label the project cannot give for
// the issue; an issue without assignee is named as unknown.
TEST_F(ActionColumn, UnchangedOfflineAndUnreadableLabelsDoNothing)
{
    // Showing the issue (its comments and default viewpoint read from the server) is no change of it.
    dlgMain->LoadIssueList(false);
    EXPECT_FALSE(issue->HasChanges());
    issue->AddError(KV_MessageCode::MessageIssueLabelUnavailable, L"refused");
    EXPECT_EQ(Outcome("nothing"), "nothing");

    // No milestones, areas or options of the second custom select in this project.
    ASSERT_NO_FATAL_FAILURE(Connect(R"({
      "team_members": [{"internal_id": 11, "email": "user-1", "name": "Loopback User", "role": "Project leader"}],
      "project_actions": ["update", "createTopic", "updateTopic"],
      "topic_actions": ["update", "updateAssignedTo"],
      "fields": [{"index": 4, "values": [{"internal_id": 1, "value": "Issue", "label": "Issue"}]},
                 {"index": 11, "label": "Discipline", "values": [{"internal_id": 0, "value": "none", "label": "None"}]},
                 {"index": 13, "label": "Note"}]})"));
    issue->SetTitle(L"Local title");
    issue->RemoveOwner();
    const struct
    {
        int code;
        std::string outcome;
    } cases[] = {
        {25, Text("TEXT_PUBLISH_ERROR_ASSIGN_UNKNOWN")},
        {10, Text("TEXT_PUBLISH_ERROR_ASSIGN_UNKNOWN")},
        {37, Text("TEXT_PUBLISH_ERROR_NOT_VALID_ANYMORE", "Note", Main::GetText("GUI_EMPTY_TEXT").ToUtf8().c_str())},
        {15, "nothing"},
        {29, "nothing"},
        {23, "nothing"},
    };
    for (const auto& c : cases)
    {
        issue->ClearErrors();
        issue->AddError(static_cast<KV_MessageCode>(c.code), L"refused");
        EXPECT_EQ(Outcome(c.outcome), c.outcome) << "code " << c.code;
    }

    Main::bOnlineMode = false;
    for (const int code : {0, 4, 13})
    {
        issue->ClearErrors();
        if (code > 0)
            issue->AddError(static_cast<KV_MessageCode>(code), L"refused");
        EXPECT_EQ(Outcome("nothing"), "nothing") << "offline, code " << code;
    }
}

// Errors a real publish leaves when the server refuses the topic's change.
TEST_F(ActionColumn, RefusedPublishesOfTheTopic)
{
    // The server's status in a refusal's body counts with HTTP 409 only.
    const auto refusal = [](const std::string& message) {
        return test_support::CannedAnswer{409, R"({"message":")" + message + R"("})", "application/json", 0};
    };
    const struct
    {
        const char* name;
        test_support::CannedAnswer answer;
        std::string outcome;
    } cases[] = {
        {"area gone", refusal("Invalid Input Data: Issue area cannot be mapped in the database."),
         Text("TEXT_PUBLISH_ERROR_ISSUE_AREA", "North wing")},
        {"deadline missing",
         refusal("Invalid Input Data: field 'Deadline' is mandatory and therefore null is not a valid value."),
         Text("TEXT_PUBLISH_ERROR_NOT_VALID_ANYMORE", Main::GetText("GUI_LBL_ISSUE_DEADLINE").ToUtf8().c_str())},
        {"title missing",
         refusal("Invalid Input Data: field 'Title' is mandatory and therefore null is not a valid value."),
         "toggle"},
        {"newer on the server", test_support::AnswerOf(test_support::Fault::Conflict409), "conflict"},
    };
    issue->SetArea(0);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        issue->SetTitle(std::wstring(L"Local ") + VARZO::StringConversions::StringToWstring(c.name));
        server->RefuseTopic(LoopbackBcfServer::topic1, c.answer);
        issue->Publish();
        ASSERT_TRUE(issue->HasActiveError());
        ASSERT_TRUE(issue->HasChanges());

        EXPECT_EQ(Outcome(c.outcome), c.outcome);
    }
    // Discarding the change in the conflict dialog reloads the topic; the list is rebuilt with the server's title.
    using namespace DlgResolveConflictItems;
    Host::Driver::ScriptModal(DlgResolveConflict::DialogId, {[](short id) { Host::Driver::Click(id, DiscardRadio); },
                                                             [](short id) { Host::Driver::Click(id, OkButton); }});
    ASSERT_TRUE(ClickAction());
    EXPECT_FALSE(DGIsDialogOpen(DlgResolveConflict::DialogId));
    const short title = static_cast<short>(
        dlgMain->GetHeaders().GetVisibleHeaderPosition(IssueColumnHeaders::Id(KV_FieldId::Title)) + 1);
    EXPECT_EQ(DGListGetTabItemText(palette, IssueList, DGListGetSelected(palette, IssueList, 0), title).ToUtf8(),
              "Wall clash");
}

} // namespace

} // namespace test_DlgMainPublishProblems
