/*
 * Drives the issue editor dialog against an offline file project, with each test scripting clicks
 * and typing inside the modal loop and reading back the topic data Show leaves behind. The
 * TopicEditor fixture creates the project, adds two members next to the active user, creates one
 * issue owned by user index 1, and points the work picture into a temporary folder. External
 * programs go to a recording runner. Open must script the steps before Show, since Show runs them
 * from inside its modal loop. The tests cover OK and status rules per mode, text limits, snapshot
 * sources, component options kept in settings, the starting viewpoint, the deadline, and the
 * resource's item names.
 */
#include "DlgTopic.h"

#include "ACUIControls.h"
#include "CData.h"
#include "DialogUtils.h"
#include "HostDriver.h"
#include "KV_Comment.h"
#include "KV_Field.h"
#include "KV_FieldId.h"
#include "KV_Issue.h"
#include "KV_Milestone.h"
#include "KV_Project.h"
#include "KV_ProjectManager.h"
#include "Main.h"
#include "ProcessRunner.h"
#include "TypeConv.h"

#include "support/AddOnBundle.h"
#include "support/DialogResource.h"
#include "support/PopUpItems.h"
#include "support/TempFolder.h"
#include "support/TestFifo.h"
#include "support/TestPictures.h"

#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include <sys/time.h>

#include <functional>
#include <string>
#include <vector>

namespace test_DlgTopic {

namespace {

using namespace DlgTopicItems;
using namespace Korvalith_internal;

// Every helper and DG call targets this dialog id, so none needs it as an argument.
const short dialog = DlgTopic::DialogId;

std::string Text(short item) { return DGGetItemText(dialog, item).ToUtf8(); }

std::vector<std::string> Entries(short item) { return test_support::PopUpEntries(dialog, item); }

void PickText(short item, const std::string& text) { test_support::PickPopUpText(dialog, item, text); }

// The width is the only thing that varies, so pictures written with different widths (8 and 6
// below) have different bytes and can be told apart.
void WritePng(const std::string& path, int width)
{
    const std::vector<unsigned char> png = test_pictures::SmallPng(width, 4);
    test_support::WriteFile(path, std::string(png.begin(), png.end()));
}

bool Enabled(short item) { return DGIsItemEnabled(dialog, item); }
bool Visible(short item) { return DGIsItemVisible(dialog, item); }

void SetFileTime(const std::string& path, long seconds)
{
    // utimes takes the access and then the modification time; both are set to `seconds`, so the
    // editor's file-time check sees exactly that value.
    const struct timeval times[2] = {{seconds, 0}, {seconds, 0}};
    // A fatal failure here only leaves this helper, so the test then goes on.
    ASSERT_EQ(utimes(path.c_str(), times), 0);
}

// A file project with known value lists and three users, the shipped
// resources and English texts, the work folder in a temporary folder.
class TopicEditor : public test_support::AddOnBundle
{
protected:
    void SetUp() override
    {
        AddOnBundle::SetUp();
        ASSERT_NO_FATAL_FAILURE(LoadShippedEnglish());
        Main::strUNZIP_FOLDER = GS::UniString(work.Path());
        // Offline, the assignee is a free text edit and the area list stays empty.
        Main::bOnlineMode = false;
        // The first editor in the component-options test expects the checkbox unchecked, which
        // this start value gives.
        Main::bSaveSelectedObjects = false;
        // Launches of external programs, such as the snapshot editor, are recorded in
        // `runner.runs` instead of being started.
        Host::ProcessRunner::Replace(&runner);

        manager = Main::GetProjectManager();
        // Drops the projects left by earlier tests before a new file project is created and
        // selected.
        manager->Discard();
        manager->SetActiveUser(L"me@example.com", L"");
        manager->SelectProjectByIndex(manager->CreateFileProject());
        project = dynamic_cast<KV_Project*>(manager->GetActiveProject());
        ASSERT_NE(project, nullptr);
        AddMember(L"5f0d6f4e-0000-4000-8000-000000000001", L"Ann Archer", L"ann@example.com");
        AddMember(L"5f0d6f4e-0000-4000-8000-000000000002", L"Bob Builder", L"bob@example.com");
        strCurrentUserEmail = L"me@example.com";
        Main::GetProjectUsers();
        // The active user is the project's author; `me` is the assignee Open hands in for a new
        // issue.
        me = static_cast<std::int32_t>(project->GetAuthorIndex());
        issue = project->CreateIssue();
        issue->SetTitle(L"Crack in the wall");
        issue->SetDescription(L"North side");
        // Open hands in 1 as the assignee for every mode but NewIssue, matching this owner.
        issue->SetOwnerByIndex(1);
        picture = work.Path() + "/snapshot.png";
    }
    void TearDown() override
    {
        // Restores the process runner before the bundle tears down, so no later test records into
        // this fixture's runner.
        Host::ProcessRunner::Replace(nullptr);
        Main::bOnlineMode = false;
        manager->Discard();
        AddOnBundle::TearDown();
    }

    void AddMember(const std::wstring& guid, const std::wstring& name, const std::wstring& email)
    {
        // The user is created with only a guid and an email, and is then looked up by guid to get
        // its display name.
        project->AddUser(guid, L"", L"", email, L"");
        project->GetUserByGuid(guid)->SetFullName(name);
    }

    // Makes a project field mandatory (read while online).
    void Mandatory(KV_FieldId id)
    {
        rapidjson::Document json;
        json.Parse(R"({"mandatory": true})");
        project->GetModifiableFieldById(id)->Merge(json);
    }

    // Runs the editor with the steps; Show's result.
    bool Open(IssueCreationStatus mode, std::vector<std::function<void()>> steps, KV_Issue* given = nullptr,
              std::int32_t comment = -1)
    {
        // Each step becomes one modal callback, run in order by the driver; the item argument is
        // ignored.
        std::vector<Host::ModalStep> modal;
        for (auto& step : steps)
            modal.push_back([step](short) { step(); });
        Host::Driver::ScriptModal(dialog, modal);
        // Every mode but NewIssue needs an issue, so the fixture's issue is used when none is
        // given.
        if (given == nullptr && mode != NewIssue)
            given = issue;
        const std::int32_t assignee = mode == NewIssue ? me : 1;
        // Type, area and the other values are handed in as zeros, and the returned result is
        // Show's. The editor is the fixture's own, so GetTopicData afterwards reads this run.
        return editor.Show(0, 0, 0, 0, assignee, 0, GS::UniString(picture), mode, given, comment, 0);
    }

    test_support::TempFolder work;
    Host::RecordingRunner runner;
    KV_ProjectManager* manager = nullptr;
    KV_Project* project = nullptr;
    KV_Issue* issue = nullptr;
    std::int32_t me = 0;
    std::string picture;
    // Tests that open several editors in a loop use a local DlgTopic instead, so each case starts
    // from fresh topic data.
    DlgTopic editor;
};

TEST_F(TopicEditor, NewIssueOfflineStartsOnTheAuthorAndSavesTheForm)
{
    const bool saved = Open(NewIssue, {[&] {
                                EXPECT_EQ(DGGetDialogTitle(dialog).ToUtf8(), "New issue");
                                EXPECT_EQ(DGGetFocus(dialog), TitleEdit);
                                // A new issue starts assigned to the author, shown by name in the
                                // assignee edit.
                                EXPECT_EQ(Text(AssigneeEdit), Main::GetUserName(static_cast<short>(me)).ToUtf8());
                                EXPECT_FALSE(Enabled(OkButton)); // no title yet
                                EXPECT_FALSE(Enabled(AreaList));
                                EXPECT_TRUE(Visible(TitleMark));
                                EXPECT_FALSE(Visible(TypeMark));
                                EXPECT_EQ(Entries(AreaList).size(), 0u);
                                Host::Driver::SetText(dialog, TitleEdit, "  ");
                                EXPECT_TRUE(Enabled(OkButton)); // blanks are a title
                                // Offline the assignee is the text: a blank one is missing, an unknown name is no user.
                                Host::Driver::SetText(dialog, AssigneeEdit, "   ");
                                EXPECT_FALSE(Enabled(OkButton));
                                Host::Driver::SetText(dialog, AssigneeEdit, "Stranger");
                                EXPECT_TRUE(Enabled(OkButton));
                                Host::Driver::SetText(dialog, AssigneeEdit, Main::GetUserName(static_cast<short>(me)));
                                // A 260-character title is accepted by the edit box; the save
                                // below cuts it to 250.
                                Host::Driver::SetText(dialog, TitleEdit, std::string(260, 'x'));
                                PickText(LabelsList, "Structure");
                                EXPECT_EQ(Text(LabelsSummary), "Structure");
                                // After a pick the popup selects its header again, which is entry
                                // 1 of the 1-based popup.
                                EXPECT_EQ(DGPopUpGetSelected(dialog, LabelsList), 1);
                                // Picking the header entry must not toggle any label.
                                Host::Driver::Pick(dialog, LabelsList, 1);
                                EXPECT_EQ(Text(LabelsSummary), "Structure"); // the header toggles nothing
                                Host::Driver::Click(dialog, OkButton);
                            }});
    ASSERT_TRUE(saved);
    const TopicData& data = editor.GetTopicData();
    // The 260 characters typed come back as 250: the save cuts the title to that length.
    EXPECT_EQ(data.GetIssueTitle(), GS::UniString(std::string(250, 'x')));
    EXPECT_EQ(data.GetSelectedUserIndex(), me);
    ASSERT_EQ(data.GetNrOfSelectedLabels(), 1u);
    EXPECT_TRUE(data.GetSelectedLabelsChanged());
    EXPECT_EQ(data.GetNewStatus(), -1);
    // The milestone and visibility are also read back as the zeros handed in to Show.
    EXPECT_EQ(data.GetIssueArea(), 0u); // the empty offline list reads as the value handed in
    EXPECT_EQ(data.GetIssueMilestone(), 0u);
    EXPECT_EQ(data.GetIssueVisibility(), 0u);
    // A new issue starts with a viewpoint even before any picture is taken.
    EXPECT_TRUE(data.GetViewpointPresent());
    EXPECT_TRUE(data.GetIssueMilestoneText().IsEmpty());
}

TEST_F(TopicEditor, EachModeOpensWithItsCaptionFocusAndValues)
{
    // Comment 0 exists so EditComment has a comment to open, and its text is expected in the edit
    // box.
    KV_Comment* comment = issue->CreateComment();
    comment->SetText(L"First remark");
    const struct
    {
        IssueCreationStatus mode;
        std::int32_t comment;
        const char* caption;
        short focus;
        const char* commentText;
        bool issueFields;
        short width, height; // compacted without additional fields, or to the comment form
    } cases[] = {
        {EditIssue, -1, "Edit issue", CommentEdit, "", true, 760, 692 - 126},
        {AddComment, -1, "Add comment", CommentEdit, "", false, 760 - 150, 692 - 328},
        {EditComment, 0, "Edit comment", CommentEdit, "First remark", false, 760 - 150, 692 - 328},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.caption);
        DlgTopic run;
        Host::Driver::ScriptModal(dialog, {[&](short) {
                                      EXPECT_EQ(DGGetDialogTitle(dialog).ToUtf8(), c.caption);
                                      EXPECT_EQ(DGGetFocus(dialog), c.focus);
                                      EXPECT_EQ(DGGetMultiLineText(dialog, CommentEdit).ToUtf8(), c.commentText);
                                      EXPECT_EQ(Visible(TitleEdit), c.issueFields);
                                      EXPECT_EQ(Text(TitleEdit), "Crack in the wall");
                                      EXPECT_TRUE(Visible(OkButton));  // the issue takes comments
                                      // With nothing changed OK is off in every mode, though it is
                                      // visible because the issue takes comments.
                                      EXPECT_FALSE(Enabled(OkButton)); // nothing changed
                                      Host::Driver::Click(dialog, CancelButton);
                                  }});
        // Show returns false when the dialog is closed with Cancel.
        EXPECT_FALSE(run.Show(0, 0, 0, 0, 1, 0, GS::UniString(picture), c.mode, issue, c.comment, 0));
        // The comment index handed in is kept in the topic data: -1 for no comment, 0 for the
        // first.
        EXPECT_EQ(run.GetTopicData().GetEditedCommentIndex(), c.comment);
    }
}

// Offline an edited comment needs no assignee: the hidden assignee text used to keep OK off for good.
TEST_F(TopicEditor, EditedCommentIsSavableOffline)
{
    issue->CreateComment()->SetText(L"Old");
    ASSERT_TRUE(Open(EditComment, {[&] {
                         EXPECT_FALSE(Enabled(OkButton));
                         // Type appends at the end of the existing text, so "Old" plus "er"
                         // becomes "Older".
                         Host::Driver::Type(dialog, CommentEdit, "er");
                         EXPECT_TRUE(Enabled(OkButton));
                         Host::Driver::Click(dialog, OkButton);
                     }},
                     issue, 0));
    EXPECT_EQ(editor.GetTopicData().GetComment().ToUtf8(), "Older");
    EXPECT_EQ(editor.GetTopicData().GetEditedCommentIndex(), 0);
}

// The issue's labels are marked in the sorted label list and named in its summary;
// an inactive label is listed only when the issue carries it.
TEST_F(TopicEditor, EditedIssueShowsItsLabelsMarked)
{
    // AddIssueLabel returns the label's index in the project. The project already has its own
    // labels, which appear in the list below.
    const unsigned roof = project->AddIssueLabel(1001, L"Roof", true);
    project->AddIssueLabel(1002, L"attic", true);
    const unsigned basement = project->AddIssueLabel(1003, L"Basement", true);
    // Cellar is inactive and the issue does not carry it, so it is not listed.
    project->AddIssueLabel(1004, L"Cellar", false);
    issue->AddLabel(roof);
    issue->AddLabel(basement);
    // Basement is made inactive after the issue took it, so it is still listed and marked.
    project->GetIssueLabelByIndex(basement)->SetIsActive(false);
    Open(EditIssue, {[&] {
             // Sorting ignores case: "attic" comes between "Architecture" and "Basement".
             EXPECT_EQ(Entries(LabelsList),
                       (std::vector<std::string>{"*Select or deselect labels", "Architecture", "attic", "+Basement",
                                                 "Electrical", "Mechanical", "+Roof", "Specifications", "Structure",
                                                 "Technology"}));
             EXPECT_EQ(Text(LabelsSummary), "Basement, Roof");
             Host::Driver::Click(dialog, CancelButton);
         }});
}

TEST_F(TopicEditor, OkNeedsAChangeThatStaysAndStatusButtonsOnlyACompleteForm)
{
    // A change undone disables OK again; removing the viewpoint is a change.
    Open(EditIssue, {[&] {
             EXPECT_EQ(Text(AssigneeEdit), "ann archer");
             EXPECT_FALSE(Enabled(OkButton));
             Host::Driver::SetText(dialog, TitleEdit, "Crack");
             EXPECT_TRUE(Enabled(OkButton));
             // Restoring the original title turns OK off again: OK compares the form with the
             // issue, not with the last edit.
             Host::Driver::SetText(dialog, TitleEdit, "Crack in the wall");
             EXPECT_FALSE(Enabled(OkButton));
             Host::Driver::Click(dialog, RemoveViewpointButton);
             EXPECT_TRUE(Enabled(OkButton));
             Host::Driver::Click(dialog, CancelButton);
         }});
    // The deletion is still flagged after Cancel, so callers must use Show's result to decide
    // whether to apply the data.
    EXPECT_TRUE(editor.GetTopicData().GetViewpointDeleted());

    // A status button on an unchanged, complete form saves it with the new status.
    DlgTopic run;
    short closedWith = 0;
    Host::Driver::ScriptModal(dialog, {[&](short) {
                                  EXPECT_TRUE(Visible(ResolveButton));
                                  EXPECT_TRUE(Visible(ResolveCloseButton));
                                  EXPECT_FALSE(Visible(ReactivateButton));
                                  EXPECT_FALSE(Visible(ApproveButton));
                                  EXPECT_FALSE(Enabled(OkButton));
                                  // Right to left: Save, Resolve and close, Resolve, Cancel.
                                  const DG_Rect ok = DGGetItemRect(dialog, OkButton);
                                  const DG_Rect both = DGGetItemRect(dialog, ResolveCloseButton);
                                  const DG_Rect resolve = DGGetItemRect(dialog, ResolveButton);
                                  const DG_Rect cancel = DGGetItemRect(dialog, CancelButton);
                                  // OK is flush with the lower block's right edge plus one, and
                                  // each button further left ends 10 pixels before the next one
                                  // starts.
                                  EXPECT_EQ(ok.right, DGGetItemRect(dialog, LowerBlock).right + 1);
                                  EXPECT_EQ(both.right, ok.left - 10);
                                  EXPECT_EQ(resolve.right, both.left - 10);
                                  EXPECT_EQ(cancel.right, resolve.left - 10);
                                  Host::Driver::SetText(dialog, TitleEdit, "");
                                  // Status buttons need a complete form, so an empty title
                                  // disables Resolve even though OK would also be off.
                                  EXPECT_FALSE(Enabled(ResolveButton));
                                  Host::Driver::SetText(dialog, TitleEdit, "Crack in the wall");
                                  closedWith = Host::Driver::Click(dialog, ResolveButton);
                              }});
    // Closing with a status button counts as saving, so Show returns true.
    EXPECT_TRUE(run.Show(0, 0, 0, 0, 1, 0, GS::UniString(picture), EditIssue, issue, -1, 0));
    EXPECT_EQ(closedWith, ResolveButton);
    EXPECT_EQ(run.GetTopicData().GetNewStatus(), 1);
    // The assignee handed in (1) is passed on unchanged, along with the restored title.
    EXPECT_EQ(run.GetTopicData().GetSelectedUserIndex(), 1);
    EXPECT_EQ(run.GetTopicData().GetIssueTitle().ToUtf8(), "Crack in the wall");
}

TEST_F(TopicEditor, AddCommentNeedsTextOrANewPicture)
{
    std::vector<unsigned char> png;
    Open(AddComment, {[&] {
             EXPECT_FALSE(Enabled(OkButton));
             Host::Driver::Type(dialog, CommentEdit, "x");
             EXPECT_TRUE(Enabled(OkButton));
             Host::Driver::SetText(dialog, CommentEdit, "");
             EXPECT_FALSE(Enabled(OkButton));
             // The first grab is queued to fail, as if cancelled, and leaves OK off. The second
             // succeeds and alone makes the comment complete.
             Host::Driver::QueueScreenGrab(false);
             Host::Driver::Click(dialog, ScreenGrabButton);
             EXPECT_FALSE(Enabled(OkButton)); // cancelled
             Host::Driver::QueueScreenGrab(true);
             Host::Driver::Click(dialog, ScreenGrabButton);
             EXPECT_TRUE(Enabled(OkButton)); // a snapshot alone
             // The picture is read while the dialog is open; the check after Show proves the grab
             // put one into the snapshot view.
             png = Host::Driver::ItemPicture(dialog, SnapshotView, 1);
             Host::Driver::Click(dialog, OkButton);
         }});
    EXPECT_FALSE(png.empty());
    EXPECT_TRUE(editor.GetTopicData().GetSnapshotReplaced());
    EXPECT_TRUE(editor.GetTopicData().GetSnapshotChanged());
}

TEST_F(TopicEditor, TypingStopsAtEachTextsLimit)
{
    const struct
    {
        short item;
        std::size_t limit;
    } cases[] = {
        {DescriptionEdit, 3000}, {Custom3Edit, 1024}, {Custom4Edit, 1024}, {CommentEdit, 4000}, {TitleEdit, 0}};
    Open(NewIssue, {[&] {
             for (const auto& c : cases)
             {
                 SCOPED_TRACE(c.item);
                 // The custom texts are disabled and hidden in this project, so they are switched
                 // on for typing to reach them.
                 DGEnableItem(dialog, c.item); // the custom texts are off in this project
                 DGShowItem(dialog, c.item);
                 // Starting one short of the limit shows the cut: for example, 2999 characters
                 // plus "bc" leave 3000. The title starts at 300 and reaches 302.
                 const std::size_t start = c.limit == 0 ? 300 : c.limit - 1;
                 DGSetItemText(dialog, c.item, GS::UniString(std::string(start, 'a')));
                 Host::Driver::Type(dialog, c.item, "bc");
                 EXPECT_EQ(DGGetItemText(dialog, c.item).GetLength(), c.limit == 0 ? 302 : c.limit);
             }
             Host::Driver::Click(dialog, CancelButton);
         }});
}

// A cut never splits a surrogate pair.
TEST_F(TopicEditor, TitleIsCutBeforeASplitSurrogatePair)
{
    // 249 letters plus one emoji, which takes two UTF-16 units, make 251 units. Cutting at 250
    // would leave half a pair, so the emoji goes entirely and 249 remain.
    std::u16string title(249, u'a');
    title += u"\U0001F600";
    Open(NewIssue, {[&] {
             Host::Driver::SetText(dialog, TitleEdit, GS::UniString(title));
             Host::Driver::Click(dialog, OkButton);
         }});
    EXPECT_EQ(editor.GetTopicData().GetIssueTitle().GetLength(), 249u);
}

TEST_F(TopicEditor, ExternalEditIsPickedUpOnceAtTheNextIdleMessage)
{
    WritePng(picture, 8);
    // The file time is set before opening; the editor records it in Main::tPngFileTime when it
    // opens.
    SetFileTime(picture, 1000000);
    Open(NewIssue, {[&] {
             EXPECT_EQ(Main::tPngFileTime, 1000000);
             // Edit runs one external program with the work picture's path as its only argument.
             Host::Driver::Click(dialog, EditSnapshotButton);
             ASSERT_EQ(runner.runs.size(), 1u);
             EXPECT_EQ(runner.runs[0].arguments, std::vector<std::string>{picture});
             // An idle message with an unchanged file time picks nothing up.
             Host::Driver::Idle(); // the same time
             EXPECT_FALSE(editor.GetTopicData().GetSnapshotReplaced());
             // A file time 5 seconds later is picked up at the next idle message, and the stored
             // time moves to it.
             SetFileTime(picture, 1000005);
             Host::Driver::Idle();
             EXPECT_TRUE(editor.GetTopicData().GetSnapshotReplaced());
             EXPECT_EQ(Main::tPngFileTime, 1000005);
             // Watching has stopped: a later save waits for the next external edit.
             editor.GetTopicData().SetSnapshotReplaced(false);
             SetFileTime(picture, 1000010);
             // A further change of the file time is ignored, because watching stopped after the
             // first pickup.
             Host::Driver::Idle();
             EXPECT_FALSE(editor.GetTopicData().GetSnapshotReplaced());
             Host::Driver::Click(dialog, CancelButton);
         }});
}

// An image file that cannot be copied or read changes nothing: the work file, the picture shown
// and the snapshot flags stay, so the issue keeps the snapshot it had. A FIFO chosen never blocks.
TEST_F(TopicEditor, UnreadableImageFileKeepsTheSnapshot)
{
    WritePng(picture, 8);
    // Holds the bytes of the work picture so each failed choice can be checked not to have touched
    // it.
    const std::string kept = test_support::ReadFile(picture);
    const std::string folder = work.Path() + "/folder.png";
    boost::filesystem::create_directories(folder);
    const std::string text = work.Path() + "/.png";
    test_support::WriteFile(text, "not a picture");
    const std::string empty = work.Path() + "/empty.png";
    test_support::WriteFile(empty, "");
    // A FIFO that is opened for reading would block until a writer comes; ReturnsWithoutBlocking
    // checks the click returns all the same.
    const test_support::TestFifo fifo(work.Path() + "/fifo.png");
    ASSERT_TRUE(fifo.Made());
    const std::string other = work.Path() + "/other.png";
    WritePng(other, 6);
    const bool saved =
        Open(NewIssue, {[&] {
                 const std::vector<unsigned char> shown = Host::Driver::ItemPicture(dialog, SnapshotView, 1);
                 ASSERT_FALSE(shown.empty());
                 // The choices are a folder, a file that is no picture, an empty file and the
                 // FIFO; each must raise exactly one reading error.
                 for (const std::string& choice : {folder, text, empty, fifo.Path()})
                 {
                     SCOPED_TRACE(choice);
                     const std::size_t alerts = Host::Driver::Alerts().size();
                     Host::Driver::QueueFileAnswer(choice);
                     EXPECT_TRUE(test_support::ReturnsWithoutBlocking(
                         fifo, [&] { Host::Driver::Click(dialog, ImageFileButton); }));
                     ASSERT_EQ(Host::Driver::Alerts().size(), alerts + 1);
                     EXPECT_EQ(AlertTexts().back(), Main::GetText("TEXT_ERROR_READING_SNAPSHOT").ToUtf8());
                     EXPECT_EQ(test_support::ReadFile(picture), kept);
                     EXPECT_EQ(Host::Driver::ItemPicture(dialog, SnapshotView, 1), shown);
                     EXPECT_FALSE(editor.GetTopicData().GetSnapshotReplaced());
                     EXPECT_FALSE(editor.GetTopicData().GetSnapshotChanged());
                     // No ".new" file is left next to the work picture after a failed choice.
                     EXPECT_FALSE(boost::filesystem::exists(picture + ".new"));
                 }
                 Host::Driver::SetText(dialog, TitleEdit, "Crack");
                 Host::Driver::Click(dialog, OkButton);
             }});
    ASSERT_TRUE(saved);
    // The snapshot present at the start stays present, and none counts as replaced.
    EXPECT_TRUE(editor.GetTopicData().GetSnapshotPresent()); // the picture it started with
    EXPECT_FALSE(editor.GetTopicData().GetSnapshotReplaced());

    // A picture replaces the work file and the one shown.
    Open(NewIssue, {[&] {
             const std::vector<unsigned char> shown = Host::Driver::ItemPicture(dialog, SnapshotView, 1);
             Host::Driver::QueueFileAnswer(other);
             Host::Driver::Click(dialog, ImageFileButton);
             // A readable picture replaces the one shown and the work file, and the stored file
             // time becomes that of the work file.
             EXPECT_NE(Host::Driver::ItemPicture(dialog, SnapshotView, 1), shown);
             EXPECT_TRUE(editor.GetTopicData().GetSnapshotReplaced());
             EXPECT_EQ(test_support::ReadFile(picture), test_support::ReadFile(other));
             EXPECT_EQ(Main::tPngFileTime, DialogUtils::FileTime(GS::UniString(picture)));
             Host::Driver::Click(dialog, CancelButton);
         }});
    // The ".new" file is also gone after a successful replacement.
    EXPECT_FALSE(boost::filesystem::exists(picture + ".new"));
}

TEST_F(TopicEditor, ComponentOptionsNeedA3DViewAndAViewpointOfTheirOwn)
{
    // A perspective projection is set so that the 3D window does not trigger the
    // parallel-projection question.
    API_3DProjectionInfo perspective = Host::Driver::Projection();
    perspective.isPersp = true;
    Host::Driver::SetProjection(perspective);
    KV_Comment* comment = issue->CreateComment();
    comment->SetText(L"With a view");
    // The comment's viewpoint gets a snapshot, so AddComment starts on an older viewpoint.
    issue->CreateSnapShot(comment->CreateViewPointWithSortedComponents());
    const struct
    {
        const char* name;
        std::int32_t window;
        IssueCreationStatus mode;
        bool enabled;
    } cases[] = {{"3D, new viewpoint", APIWind_3DModelID, NewIssue, true},
                 {"2D", APIWind_FloorPlanID, NewIssue, false},
                 {"older viewpoint", APIWind_3DModelID, AddComment, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The front window decides whether a new viewpoint can take component options.
        Host::Driver::SetFrontWindow(API_WindowInfo{c.window, 0, API_DatabaseUnId(), GS::UniString("w")});
        DlgTopic run;
        Host::Driver::ScriptModal(dialog, {[&](short) {
                                      EXPECT_EQ(Enabled(ComponentList), c.enabled);
                                      EXPECT_EQ(Enabled(SaveSelectedCheck), c.enabled);
                                      Host::Driver::Click(dialog, CancelButton);
                                  }});
        // Only NewIssue opens without an issue; the other cases start on the comment's older
        // viewpoint.
        run.Show(0, 0, 0, 0, me, 0, GS::UniString(picture), c.mode, c.mode == NewIssue ? nullptr : issue, -1, 0);
    }
    // The viewpoint without a picture leaves the work file as it was.
    test_support::WriteFile(picture, "before");
    Open(EditComment, {[&] { Host::Driver::Click(dialog, CancelButton); }}, issue, 0);
    EXPECT_EQ(test_support::ReadFile(picture), "before");
    EXPECT_TRUE(editor.GetTopicData().GetSnapshotPresent());
    // Edit mode still reports a snapshot present and the older comment's viewpoint guid, without
    // touching the work file.
    EXPECT_FALSE(editor.GetTopicData().GetViewpointGuidOfOlderComment().empty());
}

// The camera takes the front window's picture as a new viewpoint. A window that gives no
// viewpoint asks first; only a 3D window is checked for a polygon marquee, which is then only
// reported; a picture that cannot be saved changes nothing.
TEST_F(TopicEditor, CameraAsksReportsAndRefuses)
{
    // The same marquee stays set in every case; the alerts below show it reported only in 3D
    // windows.
    Host::Driver::SetMarquee(2, API_Marquee(), 2); // a polygon marquee on the floor plan
    const std::string polygon = Main::GetText("TEXT_POLYGON_MARQUEE_NOT_SUPPORTED").ToUtf8();
    const std::string noViewpoint = Main::GetText("TEXT_NEW_VIEWPOINT_ERROR").ToUtf8();
    const std::string parallel = Main::GetText("TEXT_NEW_ISSUE_ERROR4").ToUtf8();
    const std::string failed = Main::GetText("TEXT_ERROR_CREATING_SNAPSHOT1").ToUtf8();
    // A window kind that gives no viewpoint.
    const std::int32_t otherWindow = 6;
    const struct
    {
        const char* name;
        std::int32_t window;
        bool perspective;
        // 1 goes on and 2 cancels, as the case names show.
        short answer; // to the question, 0 when none is asked
        bool saveFails;
        std::vector<std::string> alerts;
        bool taken;
    } cases[] = {
        {"3D perspective", APIWind_3DModelID, true, 0, false, {polygon}, true},
        {"3D parallel, go on", APIWind_3DModelID, false, 1, false, {parallel, polygon}, true},
        {"3D parallel, cancel", APIWind_3DModelID, false, 2, false, {parallel}, false},
        {"floor plan", APIWind_FloorPlanID, true, 0, false, {}, true},
        {"other window, go on", otherWindow, true, 1, false, {noViewpoint}, true},
        {"other window, cancel", otherWindow, true, 2, false, {noViewpoint}, false},
        {"picture not saved", APIWind_3DModelID, true, 0, true, {polygon, failed}, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The work picture is removed, so whether it exists after the run shows whether a picture
        // was saved.
        boost::filesystem::remove(picture);
        API_3DProjectionInfo projection = Host::Driver::Projection();
        projection.isPersp = c.perspective;
        Host::Driver::SetProjection(projection);
        Host::Driver::SetFrontWindow(API_WindowInfo{c.window, 0, API_DatabaseUnId(), GS::UniString("w")});
        // The answer is queued before Show, so the question raised by the camera click finds it
        // waiting.
        if (c.answer != 0)
            Host::Driver::QueueAlertAnswer(c.answer);
        std::size_t alertsBefore = 0;
        DlgTopic run;
        Host::Driver::ScriptModal(dialog, {[&](short) {
                                      // Alerts are counted inside the step, so anything raised
                                      // while opening is not compared.
                                      alertsBefore = Host::Driver::Alerts().size();
                                      if (c.saveFails)
                                          Host::Driver::FailNextCall(APIERR_GENERAL, "SAVE");
                                      Host::Driver::Click(dialog, CameraButton);
                                      EXPECT_EQ(Host::Driver::ItemPicture(dialog, SnapshotView, 1).empty(), !c.taken);
                                      EXPECT_EQ(Enabled(OkButton), c.taken);
                                      Host::Driver::Click(dialog, CancelButton);
                                  }});
        run.Show(0, 0, 0, 0, 1, 0, GS::UniString(picture), AddComment, issue, -1, 0);
        const std::vector<std::string> texts = AlertTexts();
        // Alerts are compared in the order raised, for example the parallel-projection question
        // before the polygon report.
        EXPECT_EQ(std::vector<std::string>(texts.begin() + static_cast<std::ptrdiff_t>(alertsBefore), texts.end()),
                  c.alerts);
        const TopicData& data = run.GetTopicData();
        // Viewpoint and snapshot are all present and changed together when a picture was taken,
        // and none of them otherwise.
        EXPECT_EQ(data.GetViewpointPresent(), c.taken);
        EXPECT_EQ(data.GetViewpointChanged(), c.taken);
        EXPECT_EQ(data.GetSnapshotPresent(), c.taken);
        EXPECT_EQ(data.GetSnapshotChanged(), c.taken);
        EXPECT_EQ(boost::filesystem::exists(picture), c.taken);
    }
}

// OK saves the component option chosen for the viewpoint and the option to store the selection;
// the next editor starts on them.
TEST_F(TopicEditor, OkSavesTheComponentOptionsForTheNextEditor)
{
    API_3DProjectionInfo perspective = Host::Driver::Projection();
    perspective.isPersp = true;
    Host::Driver::SetProjection(perspective);
    Host::Driver::SetFrontWindow(API_WindowInfo{APIWind_3DModelID, 0, API_DatabaseUnId(), GS::UniString("w")});
    const struct
    {
        const char* option;
        const char* stored;
        bool saveSelected;
    } cases[] = {{"TEXT_COMPONENT_OPTION_SELECTED", "2", true},
                 {"TEXT_COMPONENT_OPTION_NONE", "3", false},
                 {"TEXT_COMPONENT_OPTION_VISIBLE", "1", true}};
    std::string previous;
    bool previousSaveSelected = false;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.option);
        // Options are picked by their translated text, as shown in the combo box.
        const std::string text = Main::GetText(c.option).ToUtf8();
        DlgTopic run;
        Host::Driver::ScriptModal(
            dialog, {[&](short) {
                // The first run has no previous choice; each later run must start on the option
                // the run before saved.
                if (!previous.empty())
                {
                    EXPECT_EQ(VarzoLib::ACUI::Controls::GetComboboxSelectedText(dialog, ComponentList).ToUtf8(),
                              previous);
                }
                // The checkbox must start as the run before left it; the first run starts
                // unchecked as set in SetUp.
                EXPECT_EQ(DGGetItemValLong(dialog, SaveSelectedCheck) == 1, previousSaveSelected);
                Host::Driver::SetText(dialog, TitleEdit, "Duct");
                PickText(ComponentList, text);
                // Clicking toggles the checkbox, so it is clicked only when its state differs from
                // the case's.
                if ((DGGetItemValLong(dialog, SaveSelectedCheck) == 1) != c.saveSelected)
                    Host::Driver::Click(dialog, SaveSelectedCheck);
                Host::Driver::Click(dialog, OkButton);
            }});
        ASSERT_TRUE(run.Show(0, 0, 0, 0, me, 0, GS::UniString(picture), NewIssue, nullptr, -1, 0));
        EXPECT_EQ(Main::bSaveSelectedObjects, c.saveSelected);
        // Forgetting and reading the settings again proves the option was written to the settings
        // file, not only kept in memory. Each option is stored under its own code, "1" to "3".
        CData::Forget(); // read back from the file
        CData::GetSettings();
        EXPECT_EQ(CData::GetLinkObjects().ToUtf8(), c.stored);
        previous = text;
        previousSaveSelected = c.saveSelected;
    }
}

// A new comment starts on the viewpoint of the newest comment that has one; of two as
// old, the later one's. Comments are stored in no time order.
TEST_F(TopicEditor, NewCommentStartsOnTheNewestCommentsViewpoint)
{
    const struct
    {
        std::uint64_t created;
        bool viewpoint;
    } comments[] = {{200, true}, {300, true}, {100, true}, {300, true}, {400, false}, {250, true}};
    std::vector<KV_Comment*> made;
    for (const auto& c : comments)
    {
        KV_Comment* comment = issue->CreateComment();
        comment->SetEpochCreatedOn(1714979289 + c.created);
        if (c.viewpoint)
            comment->CreateViewPointWithSortedComponents();
        made.push_back(comment);
    }
    for (const IssueCreationStatus mode : {AddComment, EditIssue})
    {
        SCOPED_TRACE(mode);
        DlgTopic run;
        // The editor is cancelled at once; the starting viewpoint is fixed when Show opens.
        Host::Driver::ScriptModal(dialog, {[](short) { Host::Driver::Click(dialog, CancelButton); }});
        run.Show(0, 0, 0, 0, me, 0, GS::UniString(picture), mode, issue, -1, 0);
        // Both modes that start on an older comment pick the same viewpoint.
        EXPECT_EQ(run.GetTopicData().GetViewpointGuidOfOlderComment(), made[3]->GetViewPointGuid());
    }
}

TEST_F(TopicEditor, DeadlineFocusSetsTodayAndLeavingTheDateStoresIt)
{
    ASSERT_TRUE(Open(EditIssue, {[&] {
                         // Without a deadline the text shows two blanks and the date field is
                         // hidden.
                         EXPECT_EQ(Text(MilestoneDeadlineText), "  ");
                         EXPECT_TRUE(Visible(MilestoneDeadlineText));
                         EXPECT_FALSE(Visible(DeadlineDate));
                         // Focusing the deadline text shows the date field, set to now.
                         Host::Driver::Focus(dialog, MilestoneDeadlineText);
                         EXPECT_TRUE(Visible(DeadlineDate));
                         EXPECT_EQ(DGGetItemValLong(dialog, DeadlineDate), DlgTopic::GetEpochNow());
                         // 20000 whole days (86400 seconds each) plus 5 seconds. The stored
                         // deadline is 86400 × 20000: the 5 seconds are dropped when the date is
                         // left.
                         Host::Driver::SetValue(dialog, DeadlineDate, 86400.0 * 20000 + 5);
                         Host::Driver::Focus(dialog, TitleEdit);
                         // Leaving the date stores it, which enables Clear and, as a change, OK.
                         EXPECT_TRUE(Enabled(ClearDeadlineButton));
                         EXPECT_TRUE(Enabled(OkButton));
                         Host::Driver::Click(dialog, OkButton);
                     }}));
    EXPECT_EQ(editor.GetTopicData().GetNewDeadline(), 86400 * 20000);
}

TEST(TopicEditorResource, NamesEveryItemOfTheDialog)
{
    // Each item id is paired with the kind of control it must be in the dialog's resource.
    test_support::ExpectNamedItems(dialog, {{OkButton, "button"},
                                            {CancelButton, "button"},
                                            {IssueBlock, "static"},
                                            {TitleLabel, "text"},
                                            {TitleMark, "text"},
                                            {TitleEdit, "edit"},
                                            {DescriptionLabel, "text"},
                                            {DescriptionEdit, "edit"},
                                            {LabelsLabel, "text"},
                                            {LabelsMark, "text"},
                                            {LabelsSummary, "text"},
                                            {LabelsList, "popup"},
                                            {AssigneeLabel, "text"},
                                            {AssigneeMark, "text"},
                                            {AssigneeEdit, "edit"},
                                            {AssigneeList, "popup"},
                                            {MilestoneLabel, "text"},
                                            {MilestoneMark, "text"},
                                            {MilestoneList, "popup"},
                                            {TypeLabel, "text"},
                                            {TypeMark, "text"},
                                            {TypeList, "popup"},
                                            {AreaLabel, "text"},
                                            {AreaMark, "text"},
                                            {AreaList, "popup"},
                                            {DeadlineLabel, "text"},
                                            {DeadlineMark, "text"},
                                            {DeadlineDate, "intedit"},
                                            {MilestoneDeadlineText, "text"},
                                            {ClearDeadlineButton, "button"},
                                            {PriorityLabel, "text"},
                                            {PriorityMark, "text"},
                                            {PriorityList, "popup"},
                                            {AdditionalBlock, "static"},
                                            {Custom1Label, "text"},
                                            {Custom1Mark, "text"},
                                            {Custom1List, "popup"},
                                            {Custom3Label, "text"},
                                            {Custom3Mark, "text"},
                                            {Custom3Edit, "edit"},
                                            {Custom2Label, "text"},
                                            {Custom2Mark, "text"},
                                            {Custom2List, "popup"},
                                            {Custom4Label, "text"},
                                            {Custom4Mark, "text"},
                                            {Custom4Edit, "edit"},
                                            {VisibilityLabel, "text"},
                                            {VisibilityList, "popup"},
                                            {ApproversLabel, "text"},
                                            {ApproversSummary, "text"},
                                            {ApproversList, "popup"},
                                            {LowerBlock, "static"},
                                            {CommentLabel, "text"},
                                            {CommentEdit, "edit"},
                                            {CommentText, "text"},
                                            {NotifyLabel, "text"},
                                            {NotifySummary, "text"},
                                            {NotifyList, "popup"},
                                            {SnapshotView, "listview"},
                                            {CameraButton, "iconbutton"},
                                            {ImageFileButton, "iconbutton"},
                                            {ScreenGrabButton, "iconbutton"},
                                            {EditSnapshotButton, "iconbutton"},
                                            {RemoveViewpointButton, "iconbutton"},
                                            {ComponentLabel, "text"},
                                            {ComponentList, "popup"},
                                            {SaveSelectedCheck, "checkbox"},
                                            {HelpButton, "button"},
                                            {RequiredMark, "text"},
                                            {RequiredText, "text"},
                                            {FavoritesIcon, "icon"},
                                            {StatusText, "text"},
                                            {CloseButton, "button"},
                                            {ResolveCloseButton, "button"},
                                            {ResolveButton, "button"},
                                            {ReactivateButton, "button"},
                                            {ReopenButton, "button"},
                                            {ApproveButton, "button"},
                                            {RejectButton, "button"}});
}

} // namespace

} // namespace test_DlgTopic
