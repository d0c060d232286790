/*
 * Checks the conflict dialog for an issue whose publish met newer data on the server. The tests
 * cover the dialog's items, how confirming depends on choosing an action, which alert each active
 * error raises, what the web button opens, and what keeping or discarding does against a loopback
 * BCF server. The fixture loads a language where every key reads "t:" plus the key, and it swaps
 * in a recording process runner. ConflictOnServer builds a real conflict: it connects an API to
 * the server's sample data, changes topic1 locally, makes the server refuse that topic with a
 * conflict answer and publishes. Each case then alters the server's answers before the dialog is
 * shown.
 */
#include "DlgResolveConflict.h"

#include "KV_BcfApi.h"
#include "KV_Message.h"
#include "ProcessRunner.h"
#include "StringConversions.h"

#include "support/AddOnBundle.h"
#include "support/DialogResource.h"
#include "support/LogCapture.h"
#include "support/LoopbackBcfServer.h"
#include "support/PublishWorld.h"
#include "support/TestIssue.h"

#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace test_DlgResolveConflict {

namespace {

using namespace DlgResolveConflictItems;
using Korvalith_internal::KV_MessageCode;
using test_support::LoopbackBcfServer;

const short dialog = DlgResolveConflict::DialogId;
const wchar_t* const issueGuid = L"0a1b2c3d-0000-4000-8000-000000000001";

// Every key the dialog and its messages use, shown as "t:" and the key.
std::string KeyTexts()
{
    std::string texts;
    for (const char* key :
         {"GUI_OK", "GUI_CANCEL", "GUI_CONFLICT", "GUI_ISSUE_CHANGED", "GUI_CHOOSE_ACTION", "GUI_SAVE_CHANGES",
          "GUI_DISCARD_RELOAD_CHANGES", "GUI_VIEW_IN_KV", "GUI_PUBLISH", "TEXT_RESOLVE_OK",
          "TEXT_RELOAD_ERROR_SINGLE_ISSUE", "TEXT_RELOAD_ERROR_SINGLE_ISSUE_CONN", "TEXT_PUBLISH_ERROR_SINGLE_ISSUE",
          "TEXT_PUBLISH_ERROR_SINGLE_ISSUE_MODIFIED", "TEXT_PUBLISH_ERROR_SINGLE_ISSUE_CONN",
          "TEXT_PROJECT_PUBLISH_ERROR_EDIT_RIGHTS_REVOKED", "TEXT_VIEW_IN_KV_TOOLTIP"})
        texts += std::string(key) + ",t:" + key + "\n";
    // The internal error text keeps its {0} placeholder, so the expected alert shows what was
    // filled in, such as "(OSC)".
    return texts + "TEXT_ERROR_INTERNAL,t:TEXT_ERROR_INTERNAL {0}\n";
}

class ConflictDialog : public test_support::AddOnBundle
{
protected:
    void SetUp() override
    {
        AddOnBundle::SetUp();
        Language("en", KeyTexts());
        Main::LoadTexts();
        // Every expected text below depends on this table, so the test stops here if it did not
        // load.
        ASSERT_TRUE(Main::bTextsLoaded);
        Host::ProcessRunner::Replace(&runner);
    }
    void TearDown() override
    {
        Host::ProcessRunner::Replace(nullptr);
        AddOnBundle::TearDown();
    }

    // An issue of an online project, marked for the next publish.
    test_support::TestIssue* NewIssue(test_support::PublishWorld& world)
    {
        // As in ConflictOnServer, the project owns the issue once AddIssue has taken it.
        auto* issue = new test_support::TestIssue(world.project.get(), issueGuid, false);
        world.project->AddIssue(issue);
        // The issue is marked for publish so the tests can check that cancelling leaves the mark
        // set.
        issue->IncludeInPublish(true);
        return issue;
    }

    Host::RecordingRunner runner;
};

TEST(ConflictDialogItems, NamedInResourceOrderWithTheirKinds)
{
    test_support::ExpectNamedItems(dialog, {{OkButton, "button"},
                                            {CancelButton, "button"},
                                            {ChangedText, "text"},
                                            {ChooseText, "text"},
                                            {KeepRadio, "radio"},
                                            {DiscardRadio, "radio"},
                                            {WebAppButton, "button"}});
}

TEST_F(ConflictDialog, ConfirmWaitsForAChoiceAndNamesItAndCancellingChangesNothing)
{
    test_support::PublishWorld world(true);
    test_support::TestIssue* issue = NewIssue(world);
    const struct
    {
        short choice;
        std::string confirm;
    } cases[] = {{KeepRadio, "t:GUI_PUBLISH"}, {DiscardRadio, "t:TEXT_RESOLVE_OK"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.confirm);
        std::vector<std::string> seen;
        // Records the OK button's text with " on" or " off" for its enabled state.
        const auto read = [&seen](short id) {
            seen.push_back(DGGetItemText(id, OkButton).ToUtf8() + (DGIsItemEnabled(id, OkButton) ? " on" : " off"));
        };
        // The steps are: title and tooltip, OK before any choice, a click on the disabled OK that
        // must not close the dialog, OK again, the choice, OK now enabled with that choice's
        // label, and finally Cancel.
        Host::Driver::ScriptModal(dialog, {[&seen](short id) {
                                               seen.push_back(DGGetDialogTitle(id).ToUtf8());
                                               seen.push_back(Host::Driver::ToolTip(id, WebAppButton).ToUtf8());
                                           },
                                           read, [](short id) { Host::Driver::Click(id, OkButton); }, read,
                                           [&c](short id) { Host::Driver::Click(id, c.choice); }, read,
                                           [](short id) { Host::Driver::Click(id, CancelButton); }});
        DlgResolveConflict conflict;
        // Show returns false when the dialog is cancelled.
        EXPECT_FALSE(conflict.Show(issue, 4));
        EXPECT_EQ(seen, (std::vector<std::string>{"t:GUI_CONFLICT", "t:TEXT_VIEW_IN_KV_TOOLTIP", "t:GUI_OK off",
                                                  "t:GUI_OK off", c.confirm + " on"}));
        // Cancelling keeps the publish mark and raises no alert.
        EXPECT_TRUE(issue->IsIncludedInPublish());
        EXPECT_TRUE(Host::Driver::Alerts().empty());
    }
    // The window's close box cancels as well.
    Host::Driver::ScriptModal(dialog, {[](short id) { Host::Driver::Click(id, KeepRadio); },
                                       [](short id) { Host::Driver::RequestClose(id); }});
    DlgResolveConflict closed;
    EXPECT_FALSE(closed.Show(issue, 4));
    EXPECT_TRUE(Host::Driver::OpenDialogs().empty());
}

TEST_F(ConflictDialog, PublishErrorMessageFollowsTheIssuesActiveError)
{
    test_support::PublishWorld world(true);
    const std::set<int> modified = {4,  10, 11, 12, 13, 14, 15, 16, 18, 19, 22, 23,
                                    25, 28, 29, 30, 31, 32, 33, 35, 36, 37, 38, 39};
    test_support::TestIssue* issue = NewIssue(world);
    std::vector<std::string> expected;
    // Code -1 leaves the issue without any error; each code from 0 through 41 then becomes the
    // only active error in turn, and each pass expects one alert.
    for (int code = -1; code <= 41; ++code)
    {
        issue->ClearErrors();
        if (code >= 0)
            issue->AddError(static_cast<KV_MessageCode>(code), L"failed");
        CheckIssuePublishErrors(issue);
        // Codes in the modified set map to the modified text, 2 to the connection text, 9 to the
        // revoked edit rights text, and all others, including no error, to the generic text; for
        // example, code 3 yields t:TEXT_PUBLISH_ERROR_SINGLE_ISSUE.
        expected.push_back(modified.count(code) != 0 ? "t:TEXT_PUBLISH_ERROR_SINGLE_ISSUE_MODIFIED"
                           : code == 2               ? "t:TEXT_PUBLISH_ERROR_SINGLE_ISSUE_CONN"
                           : code == 9               ? "t:TEXT_PROJECT_PUBLISH_ERROR_EDIT_RIGHTS_REVOKED"
                                                     : "t:TEXT_PUBLISH_ERROR_SINGLE_ISSUE");
    }
    EXPECT_EQ(AlertTexts(), expected);
    // Only the first alert's form is checked: an information alert with a single OK button and no
    // small text.
    const Host::AlertRecord& alert = Host::Driver::Alerts().front();
    EXPECT_EQ(alert.type, DG_INFORMATION);
    EXPECT_EQ(alert.buttons, std::vector<GS::UniString>{GS::UniString("t:GUI_OK")});
    EXPECT_TRUE(alert.smallText.IsEmpty());
}

TEST_F(ConflictDialog, WebButtonOpensOnlyAWebAddressWithTheLanguageAndKeepsTheDialogOpen)
{
    const struct
    {
        const char* language;
        const char* address;
        bool published;
        std::vector<std::string> opened;
    } cases[] = {
        {"custom",
         "https://app.example.com/%PROJECT_GUID%/topics/%ISSUE_GUID%?view=1",
         true,
         {"https://app.example.com/p-1/topics/0a1b2c3d-0000-4000-8000-000000000001?view=1&lang=en"}},
        {"de",
         "http://app.example.com/t/%ISSUE_GUID%?x",
         true,
         {"http://app.example.com/t/0a1b2c3d-0000-4000-8000-000000000001?x&lang=de"}},
        {"en", "javascript:alert(1)//%ISSUE_GUID%", true, {}},
        {"en", "--help %ISSUE_GUID%", true, {}},
        {"en", "https://app.example.com/%ISSUE_GUID%", false, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.address);
        test_support::PublishWorld world(true);
        test_support::TestIssue* issue = NewIssue(world);
        issue->SetPublished(c.published);
        rapidjson::Document space;
        // The address is pasted into a JSON urls array as it stands, so it must contain no quote
        // or backslash, or the document would not parse.
        space.Parse((std::string(R"({"urls":[")") + c.address + "\"]}").c_str());
        world.manager->MergeUrls(space);
        // Main's current language is what supplies the lang value in the opened address.
        Main::usCurrentLanguage = c.language;
        runner.runs.clear();
        bool open = false;
        // This step runs after the web button click, so open records whether that click left the
        // dialog open.
        Host::Driver::ScriptModal(dialog, {[](short id) { Host::Driver::Click(id, WebAppButton); },
                                           [&open](short id) { open = DGIsDialogOpen(id); },
                                           [](short id) { Host::Driver::Click(id, CancelButton); }});
        DlgResolveConflict conflict;
        EXPECT_FALSE(conflict.Show(issue, 4));
        EXPECT_TRUE(open);
        std::vector<std::string> opened;
        // Arguments are collected whatever program ran, so an empty list means nothing was
        // started.
        for (const Host::RecordingRunner::Run_& run : runner.runs)
            opened.insert(opened.end(), run.arguments.begin(), run.arguments.end());
        EXPECT_EQ(opened, c.opened);
    }
}

// The loopback server's sample project with a connection to it, and its
// topic1 changed here; the publish of that change met newer data there.
struct ConflictOnServer
{
    // Members are built in declaration order, server data before world, and destroyed in reverse.
    ConflictOnServer() : data(LoopbackBcfServer::Shape::Extended), world(true)
    {
        data.InstallSampleData();
        auto* api = new Korvalith_internal::KV_BcfApi(world.manager.get(), L"token");
        connected = data.Connect(*api);
        world.manager->SetService(api);
        issue = new test_support::TestIssue(
            world.project.get(), VARZO::StringConversions::StringToWstring(LoopbackBcfServer::topic1), false);
        world.project->AddIssue(issue);
        // Allow is granted for every operation value from 0 through 82 before publishing.
        for (int operation = 0; operation <= 82; ++operation)
            issue->Allow(static_cast<Korvalith_internal::KV_Operation>(operation));
        issue->SetPublished(true);
        issue->SetTitle(L"Local title");
        issue->IncludeInPublish(true);
        // The conflict answer on topic1 makes the Publish below leave the MessageIssueModified
        // error that the tests assert on.
        data.RefuseTopic(LoopbackBcfServer::topic1, test_support::AnswerOf(test_support::Fault::Conflict409));
        issue->Publish();
    }

    LoopbackBcfServer data;
    test_support::PublishWorld world;
    test_support::TestIssue* issue = nullptr; // owned by the project
    bool connected = false;
};

TEST_F(ConflictDialog, ChoicesPublishOrReloadAndReportWhatFailed)
{
    const std::string topicPath = std::string("/projects/p-1/topics/") + LoopbackBcfServer::topic1;
    // An empty answer lifts the refusal, so the next publish of topic1 is taken.
    const auto accept = [](ConflictOnServer& server) { server.data.RefuseTopic(LoopbackBcfServer::topic1, {}); };
    const struct
    {
        const char* name;
        short choice;
        std::function<void(ConflictOnServer&)> fault;
        std::vector<std::string> alerts;
        bool stillMarked;
        std::string title;
    } cases[] = {
        {"kept and published", KeepRadio, accept, {}, false, "Wall clash"},
        {"kept, the reload fails",
         KeepRadio,
         [&](ConflictOnServer& server) {
             accept(server);
             server.data.Answer(topicPath, test_support::AnswerOf(test_support::Fault::ServerError));
         },
         {"t:TEXT_RELOAD_ERROR_SINGLE_ISSUE"},
         true,
         "Local title"},
        {"kept, changed on the server again",
         KeepRadio,
         [](ConflictOnServer&) {},
         {"t:TEXT_PUBLISH_ERROR_SINGLE_ISSUE_MODIFIED"},
         true,
         "Local title"},
        // The conflict was settled before: reported, and the publish still goes out.
        {"kept, nothing to overwrite",
         KeepRadio,
         [&](ConflictOnServer& server) {
             accept(server);
             server.issue->OverwriteServerChanges();
             server.issue->Publish();
             server.issue->SetTitle(L"Changed again");
         },
         {"t:TEXT_ERROR_INTERNAL (OSC)"},
         false,
         "Wall clash"},
        {"discarded", DiscardRadio, [](ConflictOnServer&) {}, {}, true, "Wall clash"},
        {"discarded, the server gone",
         DiscardRadio,
         [](ConflictOnServer& server) { server.data.Server().Stop(); },
         {"t:TEXT_RELOAD_ERROR_SINGLE_ISSUE_CONN"},
         true,
         "Local title"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ConflictOnServer server;
        ASSERT_TRUE(server.connected);
        ASSERT_TRUE(server.issue->HasActiveError());
        ASSERT_EQ(server.issue->GetActiveError()->GetCode(), KV_MessageCode::MessageIssueModified);
        c.fault(server);
        // Requests made while building the conflict are dropped so PublishRequests counts only
        // what the dialog sends.
        server.data.Server().ClearRequests();
        // Driver state is reset between cases, which is why the bundle folder is set again before
        // the dialog is scripted.
        Host::Driver::Reset();
        std::string error;
        ASSERT_TRUE(Host::Driver::SetBundleFolder(bundle, &error)) << error;
        Host::Driver::ScriptModal(dialog, {[&c](short id) { Host::Driver::Click(id, c.choice); },
                                           [](short id) { Host::Driver::Click(id, OkButton); }});

        DlgResolveConflict conflict;
        // Show returns true once OK confirms a choice, whether or not the follow-up succeeds.
        EXPECT_TRUE(conflict.Show(server.issue, 4));

        EXPECT_TRUE(Host::Driver::OpenDialogs().empty());
        EXPECT_EQ(AlertTexts(), c.alerts);
        EXPECT_EQ(server.issue->IsIncludedInPublish(), c.stillMarked);
        EXPECT_EQ(VARZO::StringConversions::WstringToString(server.issue->GetTitle()), c.title);
        // Keeping always tries the publish; discarding never publishes.
        EXPECT_EQ(server.data.PublishRequests().size(), c.choice == KeepRadio ? 1u : 0u);
    }
}

// The model refuses to overwrite a conflict that is settled already: the dialog goes on, and the log keeps
// what it dropped.
TEST_F(ConflictDialog, ARefusedOverwriteLeavesItsTraceInTheLog)
{
    ConflictOnServer server;
    ASSERT_TRUE(server.connected);
    // Lifting the refusal, then overwriting and publishing, settles the conflict before the dialog
    // opens, as in the "kept, nothing to overwrite" case.
    server.data.RefuseTopic(LoopbackBcfServer::topic1, {});
    server.issue->OverwriteServerChanges();
    server.issue->Publish();
    server.issue->SetTitle(L"Changed again");
    Host::Driver::Reset();
    std::string error;
    ASSERT_TRUE(Host::Driver::SetBundleFolder(bundle, &error)) << error;
    Host::Driver::ScriptModal(dialog, {[](short id) { Host::Driver::Click(id, KeepRadio); },
                                       [](short id) { Host::Driver::Click(id, OkButton); }});
    // The capture is created after setup and just before Show.
    test_support::LogCapture log;

    DlgResolveConflict conflict;
    EXPECT_TRUE(conflict.Show(server.issue, 4));

    EXPECT_EQ(AlertTexts(), std::vector<std::string>({"t:TEXT_ERROR_INTERNAL (OSC)"}));
    // The alert alone is the same as in the earlier case, so the log line is the only trace that
    // this overwrite was refused.
    EXPECT_TRUE(log.Contains("dropped exception in DlgResolveConflict::OverwriteChanges")) << log.Content();
}

} // namespace

} // namespace test_DlgResolveConflict
