// The palette's issue and comment actions on the sample archive opened
// through item 2, with the issue editor scripted through the stand-in.
#include "DlgMain.h"
#include "DlgTopic.h"
#include "HostDriver.h"
#include "KV_Comment.h"
#include "KV_Field.h"
#include "KV_Issue.h"
#include "KV_Project.h"
#include "KV_ProjectManager.h"
#include "KV_SnapShot.h"
#include "KV_User.h"
#include "KV_Log.h"
#include "KV_ViewPoint.h"
#include "Main.h"

#include "support/OnlinePaletteFixture.h"
#include "support/PaletteFixture.h"
#include "support/PopUpItems.h"
#include "support/PublishWorld.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace test_DlgMainActions {

namespace {

using namespace DlgMainItems;
using Korvalith_internal::KV_Comment;
using Korvalith_internal::KV_Issue;
using Korvalith_internal::KV_Project;

// Drives the issue palette through the host driver against a sample BCF archive, then checks what
// each issue or comment action leaves in the project, the issue list and the recorded alerts. The
// PaletteActions fixture loads a model, opens the palette and the archive, and forces offline
// mode. Its helpers pick a row by issue index, queue one scripted run of the issue editor and read
// back alert texts. Each editor script is queued before the palette button that opens the editor
// is clicked. OnlineActions reconnects to a loopback server with edited extensions, so that the
// assignee and membership rules can change from test to test.
const short editorId = DlgTopic::DialogId;

// Every test starts with the sample's three issues listed and offline mode off; project is the
// active project that the archive opened into.
class PaletteActions : public test_support::PaletteFixture
{
protected:
    void SetUp() override
    {
        PaletteFixture::SetUp();
        std::string error;
        ASSERT_TRUE(Host::Driver::LoadModel(test_support::ExamplesDir() + "/model.json", &error)) << error;
        ASSERT_TRUE(Host::Driver::BringToFront("3d"));
        ASSERT_EQ(Open(), DlgMain::DialogId);
        // The file dialog's answer is queued before the open button is clicked, so the dialog
        // raised by the click receives the sample archive.
        Host::Driver::QueueFileAnswer(test_support::ExamplesDir() + "/sample.bcf");
        Host::Driver::Click(palette, OpenBcfButton);
        project = Main::GetActiveProject();
        // Both the project and the list must show the sample's three issues, because later tests
        // count from this baseline.
        ASSERT_EQ(project->GetNumberOfIssues(), 3u);
        ASSERT_EQ(DGListGetItemCount(palette, IssueList), 3);
        Main::bOnlineMode = false;
    }
    void TearDown() override
    {
        // Online mode and the publish-problem set are process-wide, so they are cleared here to
        // keep one test's changes out of the next.
        Main::bOnlineMode = false;
        Main::GetPublishIssueProblems().clear();
        PaletteFixture::TearDown();
        // The project manager is released only after the fixture's own teardown has run.
        Main::ReleaseProjectManager();
    }

    // Selects the row of the issue index; its issue.
    KV_Issue* Select(int index)
    {
        // Rows are 1-based and carry the issue index as user data, and row order need not follow
        // issue order, so every row is searched. When no row matches, a non-fatal failure is
        // recorded and null is returned, which is why callers assert the result.
        for (short row = 1; row <= DGListGetItemCount(palette, IssueList); ++row)
            if (static_cast<int>(DGListGetItemUserData(palette, IssueList, row)) == index)
            {
                Host::Driver::Pick(palette, IssueList, row);
                return project->GetIssueByIndex(static_cast<unsigned>(index));
            }
        ADD_FAILURE() << "no row for issue " << index;
        return nullptr;
    }
    // The editor's next run: the steps, then a click on the closing item.
    static void ScriptEditor(std::function<void(short)> steps, short close)
    {
        // The lambda holds copies of steps and the closing item, so the script stays valid after
        // this call returns. It runs the steps on the editor's dialog first and clicks the closing
        // item last, so edits are in place before OK, Cancel or Resolve is pressed.
        Host::Driver::ScriptModal(editorId, {[steps, close](short dialog) {
                                      steps(dialog);
                                      Host::Driver::Click(dialog, close);
                                  }});
    }
    std::vector<std::string> AlertTexts() const
    {
        // Collects the large text of each recorded alert as UTF-8, in the order the driver lists
        // them, so back() is the latest alert.
        std::vector<std::string> texts;
        for (const Host::AlertRecord& alert : Host::Driver::Alerts())
            texts.push_back(alert.largeText.ToUtf8());
        return texts;
    }

    KV_Project* project = nullptr;
};

// The selected row is read before the add, so the test can show three things: cancelling the
// editor adds no issue, it leaves the selection alone, and it returns focus to the issue list.
TEST_F(PaletteActions, CancelledAddCreatesNothingAndFocusesTheList)
{
    Select(1);
    const short selected = DGListGetSelected(palette, IssueList, 0);
    ScriptEditor([](short) {}, DlgTopicItems::CancelButton);
    Host::Driver::Click(palette, AddIssueButton);
    EXPECT_EQ(project->GetNumberOfIssues(), 3u);
    EXPECT_EQ(DGListGetItemCount(palette, IssueList), 3);
    EXPECT_EQ(DGListGetSelected(palette, IssueList, 0), selected);
    EXPECT_EQ(dlgMain->GetFocusId(), IssueList);
}

TEST_F(PaletteActions, NewIssueGetsOneCommentWithViewpointAndSnapshot)
{
    // Only the title is typed, so the single comment with empty text, a viewpoint and a snapshot
    // image must come from the add itself.
    ScriptEditor([](short dialog) { Host::Driver::SetText(dialog, DlgTopicItems::TitleEdit, "Leaking roof"); },
                 DlgTopicItems::OkButton);
    Host::Driver::Click(palette, AddIssueButton);
    ASSERT_EQ(project->GetNumberOfIssues(), 4u);
    // The new issue takes the next index, 3, after the sample's 0 to 2, and the list row selected
    // afterwards must carry that index as its user data.
    KV_Issue* issue = project->GetIssueByIndex(3);
    EXPECT_EQ(issue->GetTitle(), L"Leaking roof");
    EXPECT_TRUE(issue->IsIncludedInPublish());
    ASSERT_EQ(issue->GetNumberOfComments(), 1u);
    KV_Comment* comment = issue->GetCommentByIndex(0);
    EXPECT_EQ(comment->GetText(), L"");
    ASSERT_TRUE(comment->HasViewPoint());
    EXPECT_TRUE(comment->GetViewPoint()->GetSnapShot()->HasImage());
    EXPECT_EQ(DGListGetItemCount(palette, IssueList), 4);
    const short row = DGListGetSelected(palette, IssueList, 0);
    ASSERT_GT(row, 0);
    EXPECT_EQ(DGListGetItemUserData(palette, IssueList, row), 3);
}

// Any confirmed edit takes the issue out of the publish-problem set; a camera press alone adds an empty comment.
TEST_F(PaletteActions, EditsAddCommentsOnlyForTextOrNewViewpoint)
{
    // Each case gives the editor steps, the number of comments the confirmed edit is expected to
    // add (0 or 1), and the text of the added comment.
    const struct
    {
        const char* name;
        std::function<void(short)> steps;
        unsigned comments;
        std::wstring text;
    } cases[] = {
        {"title only", [](short d) { Host::Driver::SetText(d, DlgTopicItems::TitleEdit, "Renamed"); }, 0, L""},
        {"comment text", [](short d) { Host::Driver::SetText(d, DlgTopicItems::CommentEdit, "See here"); }, 1,
         L"See here"},
        {"camera only", [](short d) { Host::Driver::Click(d, DlgTopicItems::CameraButton); }, 1, L""},
    };
    // All cases run in order on issue 0. The title set in the first case is still there at the
    // end, and each case counts from the comments the previous case left.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        KV_Issue* issue = Select(0);
        ASSERT_NE(issue, nullptr);
        const unsigned before = issue->GetNumberOfComments();
        const unsigned milestone = issue->GetMilestone();
        // The issue's guid is put into the publish-problem set before each edit, so that its
        // removal after OK can be checked.
        Main::GetPublishIssueProblems().insert(issue->GetGuid());
        ScriptEditor(c.steps, DlgTopicItems::OkButton);
        Host::Driver::Click(palette, EditIssueButton);
        EXPECT_EQ(Main::GetPublishIssueProblems().count(issue->GetGuid()), 0u);
        EXPECT_EQ(issue->GetMilestone(), milestone);
        ASSERT_EQ(issue->GetNumberOfComments(), before + c.comments);
        EXPECT_TRUE(issue->IsIncludedInPublish());
        if (c.comments == 1)
        {
            KV_Comment* added = issue->GetCommentByIndex(before);
            EXPECT_EQ(added->GetText(), c.text);
            // Only the camera case adds a comment with empty text, and that comment must carry the
            // new viewpoint.
            if (c.text.empty())
            {
                EXPECT_TRUE(added->HasViewPoint());
            }
        }
    }
    EXPECT_EQ(project->GetIssueByIndex(0)->GetTitle(), L"Renamed");
}

TEST_F(PaletteActions, OfflineAssigneeByTypedNameUnassignedOrMember)
{
    KV_Issue* issue = Select(0);
    ASSERT_NE(issue, nullptr);
    // The user count is taken first: a typed unknown name adds one user, and the later steps must
    // not add more.
    const unsigned users = project->GetNumberOfUsers();

    // Offline, the typed text becomes a new user whose first name, email and initials are all that
    // text, as the following checks expect.
    ScriptEditor([](short d) { Host::Driver::SetText(d, DlgTopicItems::AssigneeEdit, "stranger"); },
                 DlgTopicItems::OkButton);
    Host::Driver::Click(palette, EditIssueButton);
    ASSERT_EQ(project->GetNumberOfUsers(), users + 1);
    ASSERT_TRUE(issue->HasOwner());
    EXPECT_EQ(issue->GetOwner()->GetFirstName(), L"stranger");
    EXPECT_EQ(issue->GetOwner()->GetEmail(), L"stranger");
    EXPECT_EQ(issue->GetOwner()->GetInitials(), L"stranger");

    // The localized unassigned label, typed as the assignee, clears the owner instead of creating
    // a user named after it.
    const GS::UniString unassigned = Main::GetText("GUI_UNASSIGNED");
    ScriptEditor([&](short d) { Host::Driver::SetText(d, DlgTopicItems::AssigneeEdit, unassigned); },
                 DlgTopicItems::OkButton);
    Host::Driver::Click(palette, EditIssueButton);
    EXPECT_FALSE(issue->HasOwner());
    EXPECT_EQ(project->GetNumberOfUsers(), users + 1);

    // The palette's pop-up: an existing member is assigned, nobody is added.
    test_support::PickPopUpText(palette, QuickAssigneePopup, "stranger");
    ASSERT_TRUE(issue->HasOwner());
    EXPECT_EQ(issue->GetOwner()->GetFirstName(), L"stranger");
    EXPECT_EQ(project->GetNumberOfUsers(), users + 1);
    EXPECT_TRUE(issue->IsIncludedInPublish());
}

TEST_F(PaletteActions, DeletingTheSecondOfThreeRenumbersTheKeptRows)
{
    // The third issue's title is kept so that it can be found at index 1 after the second issue is
    // deleted.
    const std::wstring third = project->GetIssueByIndex(2)->GetTitle();
    Select(1);
    // The confirmation alert's answer is queued before the click; answer 1 lets the deletion go
    // ahead.
    Host::Driver::QueueAlertAnswer(1);
    Host::Driver::Click(palette, DeleteIssueButton);
    ASSERT_EQ(project->GetNumberOfIssues(), 2u);
    EXPECT_EQ(project->GetIssueByIndex(1)->GetTitle(), third);
    ASSERT_EQ(DGListGetItemCount(palette, IssueList), 2);
    std::vector<int> indices;
    for (short row = 1; row <= 2; ++row)
        indices.push_back(static_cast<int>(DGListGetItemUserData(palette, IssueList, row)));
    // Rows may not follow index order, so the indices are sorted first. After index 1 of 0..2 is
    // deleted, the kept rows must carry 0 and 1, not 0 and 2.
    std::sort(indices.begin(), indices.end());
    EXPECT_EQ(indices, (std::vector<int>{0, 1}));

    // No selected row: the question is still asked, then the removal fails.
    DGListSelectItem(palette, IssueList, 0);
    Host::Driver::QueueAlertAnswer(1);
    Host::Driver::Click(palette, DeleteIssueButton);
    EXPECT_EQ(project->GetNumberOfIssues(), 2u);
    // The latest alert is the failure message raised after the confirmation was answered.
    EXPECT_EQ(AlertTexts().back(), "The issue could not be deleted.");
}

// A refused status: the editor's edit is dropped with a message; a status button's refusal is silent.
TEST_F(PaletteActions, RefusedStatusChangesNothing)
{
    KV_Issue* issue = Select(0);
    ASSERT_NE(issue, nullptr);
    const std::wstring title = issue->GetTitle();
    // Starting outside the publish set makes it visible whether each later action marks the issue
    // again.
    issue->IncludeInPublish(false);
    // Only "Active" and "Closed" stay usable: "Resolved" is refused from now on.
    char statuses[] = R"({"topic_status": ["Active", "Closed"]})";
    // The extensions are merged inside the editor's run, after the editor has opened. The Resolve
    // press therefore meets a status list without Resolved.
    ScriptEditor(
        [&](short d) {
            Host::Driver::SetText(d, DlgTopicItems::TitleEdit, "Not applied");
            project->MergeExtensions(statuses, false);
        },
        DlgTopicItems::ResolveButton);
    Host::Driver::Click(palette, EditIssueButton);
    // If the message text were empty, the next comparison could pass against nothing, so the
    // text's presence is asserted first.
    ASSERT_FALSE(Main::GetText("TEXT_STATUS_CHANGED_NOT_PUBLISHED").IsEmpty());
    EXPECT_EQ(AlertTexts(), std::vector<std::string>{Main::GetText("TEXT_STATUS_CHANGED_NOT_PUBLISHED").ToUtf8()});
    // The title typed in the same run is dropped too: the whole edit is discarded, the status
    // stays 0, and the issue stays outside the publish set.
    EXPECT_EQ(issue->GetTitle(), title);
    EXPECT_EQ(issue->GetStatus(), 0u);
    EXPECT_FALSE(issue->IsIncludedInPublish());

    // The status buttons show only online; the button's click message goes through the palette's callback.
    Host::Driver::PostMessage(palette, DG_MSG_CLICK, ResolveButton);
    // Still one alert: the refused status button adds no message and changes nothing.
    EXPECT_EQ(Host::Driver::Alerts().size(), 1u);
    EXPECT_EQ(issue->GetStatus(), 0u);
    EXPECT_FALSE(issue->IsIncludedInPublish());
    // A status still in use goes through and marks the issue.
    Host::Driver::PostMessage(palette, DG_MSG_CLICK, CloseIssueButton);
    EXPECT_EQ(issue->GetStatus(), 2u);
    EXPECT_TRUE(issue->IsIncludedInPublish());
}

// A step the model refuses is logged under its name; the apply's other steps still happen.
TEST_F(PaletteActions, RefusedStepIsLoggedAndTheRestApplies)
{
    // The log is redirected to a file under the fixture's home so the refused step's entry can be
    // read back. The earlier path is restored right after the click, before any check can stop the
    // test.
    const std::string log = (home / "refused-step.log").string();
    const std::wstring previousLog = KV_Log::GetPath();
    KV_Log::SetPath(std::wstring(log.begin(), log.end()));
    KV_Issue* issue = Select(0);
    ASSERT_NE(issue, nullptr);
    const unsigned type = issue->GetType();
    ScriptEditor(
        [&](short d) {
            Host::Driver::SetText(d, DlgTopicItems::TitleEdit, "Renamed");
            const short kept = DGPopUpGetSelected(d, DlgTopicItems::TypeList);
            ASSERT_GT(DGPopUpGetItemCount(d, DlgTopicItems::TypeList), 1);
            // Picks whichever of entries 1 and 2 is not the current type, for example entry 2 when
            // entry 1 is selected, so the pick is a real change.
            Host::Driver::Pick(d, DlgTopicItems::TypeList, kept == 1 ? 2 : 1);
            // Only the issue's own type stays usable: the type picked is refused from now on.
            std::string types =
                R"({"topic_type": [")" + DGPopUpGetItemText(d, DlgTopicItems::TypeList, kept).ToUtf8() + R"("]})";
            project->MergeExtensions(types.data(), false);
        },
        DlgTopicItems::OkButton);
    Host::Driver::Click(palette, EditIssueButton);
    KV_Log::SetPath(previousLog);

    // The type keeps its old value while the title from the same apply is kept, and the refusal is
    // logged under the step's name.
    EXPECT_EQ(issue->GetType(), type);
    EXPECT_EQ(issue->GetTitle(), L"Renamed");
    EXPECT_TRUE(issue->IsIncludedInPublish());
    // The log file is read whole, in binary, and its text is printed if the search fails.
    std::ifstream in(log, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("dropped exception in SetIssueProperties/type: "), std::string::npos) << text.str();
}

TEST_F(PaletteActions, QuickCommentIsCutWithoutSplittingAPair)
{
    // Two UTF-16 units that belong together as one pair.
    const GS::UniString pair(std::u16string{0xD83D, 0xDE00});
    // stored is the expected comment length in UTF-16 units. 4001 'a' are cut to 4000. 3999 'a'
    // plus the pair make 4001 units, and a cut at 4000 would split the pair, so both of its units
    // go and 3999 remain.
    const struct
    {
        const char* name;
        GS::UniString text;
        std::size_t stored;
    } cases[] = {
        {"plain", GS::UniString(std::string(4001, 'a')), 4000},
        {"pair across the limit", GS::UniString(std::string(3999, 'a')) + pair, 3999},
    };
    KV_Issue* issue = Select(0);
    ASSERT_NE(issue, nullptr);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const unsigned before = issue->GetNumberOfComments();
        Host::Driver::SetText(palette, QuickCommentEdit, c.text);
        // Sending without a viewpoint must add one comment with no viewpoint and empty the edit
        // field, for each length case.
        Host::Driver::Click(palette, SendWithoutViewpointButton);
        ASSERT_EQ(issue->GetNumberOfComments(), before + 1);
        KV_Comment* comment = issue->GetCommentByIndex(before);
        EXPECT_EQ(comment->GetText().size(), c.stored);
        EXPECT_FALSE(comment->HasViewPoint());
        EXPECT_TRUE(DGGetItemText(palette, QuickCommentEdit).IsEmpty());
        EXPECT_TRUE(issue->IsIncludedInPublish());
    }
}

// The palette on the loopback server's project, online, its first topic selected.
class OnlineActions : public test_support::OnlinePaletteFixture
{
protected:
    void SetUp() override
    {
        // The base SetUp is wrapped so that a fatal failure inside it also stops this SetUp,
        // rather than opening the palette on a broken fixture.
        ASSERT_NO_FATAL_FAILURE(OnlinePaletteFixture::SetUp());
        ASSERT_EQ(Open(), DlgMain::DialogId);
        ListEveryActiveTopic();
    }
    // Connects with the assignee field mandatory or not, and members that can be assigned or not; the first
    // topic's row is selected.
    void Connect(bool mandatoryAssignee, bool assignable = true)
    {
        // The shared publish extensions are edited as text before they are served. The first edit
        // makes field index 1 mandatory; the loop makes every member unassignable.
        std::string extensions = test_support::PUBLISH_EXTENSIONS;
        if (mandatoryAssignee)
            extensions.replace(extensions.find(R"({"index": 1, )"), 13, R"({"index": 1, "mandatory": true, )");
        // Runs only when assignable is false. Each insert goes before a "role": key. Moving 40
        // characters on skips the 24 inserted ones and the 8 of the key, so the same key is not
        // found again.
        for (std::size_t at = 0; !assignable && (at = extensions.find(R"("role": )", at)) != std::string::npos;
             at += 40)
            extensions.insert(at, R"("is_assignable": false, )");
        // The edited extensions are answered before connecting, so the connected project is built
        // from them.
        server->Answer("/projects/p-1/extensions", extensions);
        project = dynamic_cast<KV_Project*>(ConnectProject()->GetActiveProject());
        ASSERT_NE(project, nullptr);
        // Confirms that the text edit reached the parsed assignee field.
        ASSERT_EQ(project->GetFieldById(Korvalith_internal::KV_FieldId::AssignedTo)->IsMandatory(), mandatoryAssignee);
        // Headers and list are rebuilt for the newly connected project before the first row is
        // picked. issue follows that row's user data, not the row number.
        dlgMain->GetHeaders().Initialize(project, L"", palette, IssueList);
        dlgMain->LoadIssueList(false);
        ASSERT_GT(DGListGetItemCount(palette, IssueList), 0);
        Host::Driver::Pick(palette, IssueList, 1);
        issue = project->GetIssueByIndex(static_cast<unsigned>(DGListGetItemUserData(palette, IssueList, 1)));
    }

    KV_Project* project = nullptr;
    KV_Issue* issue = nullptr;
};

// Pop-up 26 online: a chosen member is assigned, mandatory assignee or not; "unassigned" removes the assignee.
TEST_F(OnlineActions, QuickAssigneeAssignsTheChosenMember)
{
    // Each pass reconnects, so the mandatory pass starts from a freshly served project.
    for (const bool mandatory : {false, true})
    {
        SCOPED_TRACE(mandatory ? "mandatory" : "optional");
        ASSERT_NO_FATAL_FAILURE(Connect(mandatory));
        ASSERT_NE(issue, nullptr);
        test_support::PickPopUpText(palette, QuickAssigneePopup, "Me");
        ASSERT_TRUE(issue->HasOwner());
        EXPECT_EQ(issue->GetOwner()->GetEmail(), L"me@example.com");
        EXPECT_TRUE(issue->IsIncludedInPublish());
        // Unassigned is tried only when the assignee is optional.
        if (!mandatory)
        {
            test_support::PickPopUpText(palette, QuickAssigneePopup, "Unassigned");
            EXPECT_FALSE(issue->HasOwner());
        }
    }
}

TEST_F(OnlineActions, AddingWithoutAssignableMembersOpensNoEditor)
{
    ASSERT_NO_FATAL_FAILURE(Connect(false, false));
    const unsigned issues = project->GetNumberOfIssues();
    // The script records whether the editor opened and cancels it if it did, so nothing would be
    // added even then.
    bool editorShown = false;
    Host::Driver::ScriptModal(editorId, {[&editorShown](short dialog) {
                                  editorShown = true;
                                  Host::Driver::Click(dialog, DlgTopicItems::CancelButton);
                              }});
    Host::Driver::Click(palette, AddIssueButton);
    EXPECT_FALSE(editorShown);
    EXPECT_EQ(project->GetNumberOfIssues(), issues);
    ASSERT_EQ(Host::Driver::Alerts().size(), 1u);
    EXPECT_EQ(Host::Driver::Alerts()[0].largeText.ToUtf8(),
              "The project has no user to whom an issue can be assigned.");
}

} // namespace

} // namespace test_DlgMainActions
