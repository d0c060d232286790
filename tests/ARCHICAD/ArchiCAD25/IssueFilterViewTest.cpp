/*
 * Drives the issue filter dialog through scripted modal steps and checks both what the user sees
 * and what Show hands back. Each fixture test first makes a test manager the process-wide one. It
 * then opens either the loopback server's project or a file project, and Run scripts the steps,
 * passes a Filter's fields to Show by reference and copies the edited strings back. Popups are
 * found and chosen by their displayed text, so assertions use the "t:"-prefixed captions loaded
 * from the English table. Show's answer also depends on the global favourites index, which SetUp
 * and TearDown reset. Saved filters outlive a run, so a later run in the same test finds them.
 */
#include "IssueFilterView.h"

#include "KV_BcfApi.h"
#include "KV_Field.h"
#include "KV_Project.h"
#include "KV_ProjectManager.h"
#include "KV_TimeStamp.h"
#include "SaveIssueFilterDialog.h"
#include "StringConversions.h"
#include "support/AddOnBundle.h"
#include "support/DialogResource.h"
#include "support/LoopbackBcfServer.h"
#include "support/TestCa.h"
#include "support/TestManager.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <tuple>
#include <vector>

namespace test_IssueFilterView {

namespace {

using namespace IssueFilterViewItems;
using Korvalith_internal::KV_Project;
using Korvalith_internal::KV_ProjectManager;
using test_support::LoopbackBcfServer;

// Every popup helper below addresses this dialog id, not the id a step receives, so they only work
// while the filter dialog is the one open.
const short dialog = IssueFilterView::DialogId;
const short nameDialog = SaveIssueFilterDialog::DialogId;

// SetUp loads these captions, each prefixed with "t:", which is how the assertions tell a loaded
// text apart. For example, a popup's "all" entry reads "t:all".
const char* const english = "GUI_ALL,t:all\nGUI_UNASSIGNED,t:unassigned\nGUI_ISSUE_FILTER,t:GUI_ISSUE_FILTER\n"
                            "GUI_LBL_CUSTOM_ONE,t:custom one\nGUI_LBL_CUSTOM_TWO,t:custom two\nGUI_OK,t:GUI_OK\n";

// The palette's filter values in the order Show takes them.
struct Filter
{
    bool hide = false;
    bool toApprove = false;
    // Defaults: active and resolved are on, every other flag is off. A default Filter is one of
    // the round-trip cases that OK must return unchanged.
    bool active = true;
    bool resolved = true;
    bool closed = false;
    // -1 is what choosing a popup's "t:all" entry gives back, as the edit test shows for milestone
    // and label.
    int milestone = -1;
    int label = -1;
    int area = -1;
    int type = -1;
    int custom1 = -1;
    int custom2 = -1;
    // Choosing "t:all" for the assignee gives back an empty string. "t:unassigned" selects the
    // unassigned entry.
    std::string assignedTo;
    std::string createdBy;
    int priority = -1;
    // Days since the epoch, with 0 for no deadline. The date item holds seconds, so 19000 shows as
    // 19000 * 86400.
    int deadline = 0;

    // Binds references to all fifteen fields, so equality compares every one of them. A new field
    // must be added here and to PrintTo, or comparisons and failure messages skip it.
    auto Tie() const
    {
        return std::tie(hide, toApprove, active, resolved, closed, milestone, label, area, type, custom1, custom2,
                        assignedTo, createdBy, priority, deadline);
    }
    bool operator==(const Filter& other) const { return Tie() == other.Tie(); }
};

// Found by gtest through argument-dependent lookup, so failing EXPECT_EQ on a Filter and
// PrintToString in traces print every field instead of raw bytes.
void PrintTo(const Filter& f, std::ostream* out)
{
    *out << "{hide " << f.hide << ", to approve " << f.toApprove << ", active " << f.active << ", resolved "
         << f.resolved << ", closed " << f.closed << ", milestone " << f.milestone << ", label " << f.label << ", area "
         << f.area << ", type " << f.type << ", custom " << f.custom1 << "/" << f.custom2 << ", assigned to '"
         << f.assignedTo << "', created by '" << f.createdBy << "', priority " << f.priority << ", deadline "
         << f.deadline << "}";
}

// The chosen entry's text of a popup.
std::string Chosen(short item) { return DGPopUpGetItemText(dialog, item, DGPopUpGetSelected(dialog, item)).ToUtf8(); }

std::vector<std::string> Entries(short item)
{
    std::vector<std::string> texts;
    // Popup positions run from 1 to the item count inclusive.
    for (short position = 1; position <= DGPopUpGetItemCount(dialog, item); ++position)
        texts.push_back(DGPopUpGetItemText(dialog, item, position).ToUtf8());
    return texts;
}

// The user chooses the popup entry with the text.
void Choose(short item, const std::string& text)
{
    // The first entry whose text matches wins. A missing text records a non-fatal failure and
    // leaves the popup as it was, so the rest of the step still runs.
    for (short position = 1; position <= DGPopUpGetItemCount(dialog, item); ++position)
        if (DGPopUpGetItemText(dialog, item, position).ToUtf8() == text)
        {
            // Picks through the driver so the dialog reacts as to a user. The to-approve test
            // relies on that reaction happening inside Choose.
            Host::Driver::Pick(dialog, item, position);
            return;
        }
    ADD_FAILURE() << "no entry '" << text << "' in popup " << item;
}

// A manager of the test as the process-wide one, with the active user set.
class FilterDialog : public test_support::AddOnBundle
{
protected:
    void SetUp() override
    {
        // The base bundle is set up first, then texts are loaded before any dialog reads them,
        // then the manager is swapped in.
        AddOnBundle::SetUp();
        Language("en", english);
        Main::LoadTexts();
        // The previous process-wide manager is kept so TearDown can put it back.
        previous = test_support::TestManager::SwapProcessWide(&manager);
        // The favourites index is global to the process, so it is reset here to stop one test's
        // value deciding another test's Show answer.
        Main::iFilterFavoriteIndex = -1;
    }
    void TearDown() override
    {
        // TearDown undoes SetUp in reverse order, and the test manager is discarded while it is
        // still the process-wide one.
        Main::iFilterFavoriteIndex = -1;
        manager.Discard();
        test_support::TestManager::SwapProcessWide(previous);
        AddOnBundle::TearDown();
    }

    // The loopback server's project, listed and active.
    void ConnectServerProject()
    {
        // Points login at the test certificate authority's files and the loopback host, so Connect
        // below talks to the local server.
        environment.Set("TOPIQA_CLIENT_SECRET", "loopback-secret");
        environment.Set("TOPIQA_CA_BUNDLE", test_support::TestCa::Get().CaCertificatePath().c_str());
        environment.Set("TOPIQA_LOGIN_TRUSTED_CERT", test_support::TestCa::Get().ServerCertificatePath().c_str());
        environment.Set("TOPIQA_LOGIN_TRUSTED_HOST", "127.0.0.1");
        // Makes the manager build real BCF API clients with the given token instead of a test
        // double, so the dialog reads the server's value lists.
        KV_ProjectManager::SetServiceFactory([](KV_ProjectManager* owner, const std::wstring& token) {
            return static_cast<Korvalith_internal::KV_IBcfService*>(new Korvalith_internal::KV_BcfApi(owner, token));
        });
        // Sample data must be in place before Connect lists projects, and the assertion expects
        // exactly one.
        server.InstallSampleData();
        manager.SetActiveUser(L"user-1", L"");
        manager.Connect(server.ServerText(),
                        VARZO::StringConversions::StringToWstring(server.Identity().AddRefreshToken()), false);
        ASSERT_EQ(manager.GetNumberOfProjects(), 1u);
        // Index 0 is the only project, and Run's projectIndex of 0 refers to it.
        manager.SelectProjectByIndex(0);
    }

    // A file project with a few value lists and two users.
    void OpenFileProject()
    {
        // The file project gets two areas and two users besides the active one. The area popup
        // later lists them after the all and undefined entries.
        manager.SetActiveUser(L"me@example.com", L"");
        manager.SelectProjectByIndex(manager.CreateFileProject());
        KV_Project* project = dynamic_cast<KV_Project*>(manager.GetActiveProject());
        ASSERT_NE(project, nullptr);
        project->AddArea(1, L"North", true);
        project->AddArea(2, L"South", true);
        project->AddUser(L"00000000-0000-4000-8000-000000000001", L"", L"", L"ann@example.com", L"");
        project->AddUser(L"00000000-0000-4000-8000-000000000002", L"", L"", L"bob@example.com", L"");
    }

    // Runs the dialog on the filter with the steps; Show's answer.
    bool Run(int projectIndex, bool online, Filter& f, std::vector<Host::ModalStep> steps)
    {
        // Steps must be scripted before Show because Show runs the dialog modally. When the steps
        // run out without a close, the host ends the dialog, which counts as not OK.
        Host::Driver::ScriptModal(dialog, std::move(steps));
        // Show edits the two texts through UniString references, so they are converted here and
        // converted back after it returns.
        GS::UniString assignedTo(f.assignedTo.c_str());
        GS::UniString createdBy(f.createdBy.c_str());
        IssueFilterView view;
        const bool changed =
            view.Show(projectIndex, online, f.hide, f.toApprove, f.active, f.resolved, f.closed, f.milestone, f.label,
                      f.area, f.type, f.custom1, f.custom2, assignedTo, createdBy, f.priority, f.deadline);
        f.assignedTo = assignedTo.ToUtf8();
        f.createdBy = createdBy.ToUtf8();
        // Every run, including one that opened the name dialog, must leave no dialog open.
        EXPECT_TRUE(Host::Driver::OpenDialogs().empty());
        return changed;
    }

    // Gives nullptr when the active project is not a KV_Project.
    KV_Project* Active() { return dynamic_cast<KV_Project*>(manager.GetActiveProject()); }
    // The position of the label in one of the active project's value lists.
    int IndexOf(const std::wstring& label, unsigned (KV_Project::*count)() const,
                std::wstring (KV_Project::*labelAt)(unsigned) const)
    {
        KV_Project* project = Active();
        // The member-function pointers let one loop serve every value list. The result is the
        // 0-based position that the Filter's index fields use.
        for (unsigned i = 0; i < (project->*count)(); ++i)
            if ((project->*labelAt)(i) == label)
                return static_cast<int>(i);
        // On a miss this gives -1, the same value as the all entry, so the added failure is what
        // reveals the mistake.
        ADD_FAILURE() << "no such value";
        return -1;
    }
    int Type(const std::wstring& label)
    {
        return IndexOf(label, &KV_Project::GetNumberOfIssueTypes, &KV_Project::GetIssueTypeLabelByIndex);
    }
    int Priority(const std::wstring& label)
    {
        return IndexOf(label, &KV_Project::GetNumberOfIssuePriorities, &KV_Project::GetIssuePriorityLabelByIndex);
    }
    int Milestone(const std::wstring& label)
    {
        return IndexOf(label, &KV_Project::GetNumberOfMilestones, &KV_Project::GetMilestoneLabelByIndex);
    }
    int Label(const std::wstring& label)
    {
        return IndexOf(label, &KV_Project::GetNumberOfIssueLabels, &KV_Project::GetIssueLabelLabelByIndex);
    }
    int Area(const std::wstring& label)
    {
        return IndexOf(label, &KV_Project::GetNumberOfAreas, &KV_Project::GetAreaLabelByIndex);
    }

    // A filter that sets every value of the server project.
    Filter Rich()
    {
        // Area, custom1 and custom2 stay at -1 and resolved stays on. The popup check below
        // therefore expects the area to show "t:all".
        Filter f;
        f.hide = true;
        f.toApprove = true;
        f.active = false;
        f.closed = true;
        f.milestone = Milestone(L"Design");
        f.label = Label(L"Structure");
        f.type = Type(L"Clash");
        f.assignedTo = "lead@example.com";
        f.createdBy = "user-1";
        f.priority = Priority(L"Low");
        // 19000 days, shown by the date item as 19000 * 86400 seconds.
        f.deadline = 19000;
        return f;
    }

    // Declared before the manager, so it is built first and destroyed after it.
    LoopbackBcfServer server{LoopbackBcfServer::Shape::Standard};
    test_support::TestManager manager;
    // Holds whatever manager SetUp displaced, for TearDown to restore.
    KV_ProjectManager* previous = nullptr;
};

TEST(IssueFilterDialogItems, NamedInResourceOrderWithTheirKinds)
{
    // The list follows the resource order, so an item added or moved in the resource makes this
    // check fail for every item after it.
    test_support::ExpectNamedItems(dialog, {{OkButton, "button"},
                                            {CancelButton, "button"},
                                            {ShowInListText, "text"},
                                            {TypeLabel, "text"},
                                            {TypePopup, "popup"},
                                            {AssignedToLabel, "text"},
                                            {AssignedToPopup, "popup"},
                                            {AreaLabel, "text"},
                                            {AreaPopup, "popup"},
                                            {DeadlineLabel, "text"},
                                            {DeadlineDate, "dateedit"},
                                            {NoDeadlineText, "static"},
                                            {ClearDeadlineButton, "button"},
                                            {MilestoneLabel, "text"},
                                            {MilestonePopup, "popup"},
                                            {CreatedByLabel, "text"},
                                            {CreatedByPopup, "popup"},
                                            {LabelLabel, "text"},
                                            {LabelPopup, "popup"},
                                            {Custom1Label, "text"},
                                            {Custom1Popup, "popup"},
                                            {PriorityLabel, "text"},
                                            {PriorityPopup, "popup"},
                                            {Custom2Label, "text"},
                                            {Custom2Popup, "popup"},
                                            {ActiveCheck, "checkbox"},
                                            {ResolvedCheck, "checkbox"},
                                            {ClosedCheck, "checkbox"},
                                            {HideNotVisibleForAllCheck, "checkbox"},
                                            {ToApproveCheck, "checkbox"},
                                            {ResetButton, "button"},
                                            {FocusParking, "static"},
                                            {SavedFiltersLabel, "text"},
                                            {SavedFiltersPopup, "popup"},
                                            {DeleteButton, "button"},
                                            {SaveButton, "button"}});
    // The name dialog used by Save is checked the same way.
    test_support::ExpectNamedItems(nameDialog, {{SaveIssueFilterDialog::OkButtonId, "button"},
                                                {SaveIssueFilterDialog::CancelButtonId, "button"},
                                                {SaveIssueFilterDialog::NameLabelId, "text"},
                                                {SaveIssueFilterDialog::NameEditId, "edit"}});
}

// Three ways to end the dialog other than OK. Each must return false and leave every argument as
// passed, even after edits.
TEST_F(FilterDialog, EveryWayOutButOkKeepsEveryArgument)
{
    ConnectServerProject();
    const struct
    {
        const char* name;
        Host::ModalStep close;
    } cases[] = {
        {"cancel button", [](short dialId) { EXPECT_EQ(Host::Driver::Click(dialId, CancelButton), CancelButton); }},
        {"close box", [](short dialId) { Host::Driver::RequestClose(dialId); }},
        {"ended by the host without a click", [](short) {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Rich is rebuilt for each case from the active project's lists.
        const Filter before = Rich();
        Filter f = before;
        const bool changed = Run(0, true, f,
                                 {[](short) {
                                      // Each edit differs from Rich: type Clash to Remark,
                                      // assignee to all, active from off to on, and the deadline
                                      // cleared. A leak of any one of them would change f.
                                      Choose(TypePopup, "Remark");
                                      Choose(AssignedToPopup, "t:all");
                                      Host::Driver::SetValue(dialog, ActiveCheck, 1);
                                      Host::Driver::Click(dialog, ClearDeadlineButton);
                                  },
                                  c.close});
        EXPECT_FALSE(changed);
        EXPECT_EQ(f, before);
    }
}

// OK with no edits returns true only when the favourites index is set. Either way, every field
// comes back as it went in.
TEST_F(FilterDialog, OkWithoutAChangeIsTrueOnlyWhileTheFavouritesFilterIsSet)
{
    ConnectServerProject();
    Filter withoutAssignee;
    // Covers the unassigned entry and the project's undefined area, which are the two values
    // outside the ordinary lists.
    withoutAssignee.assignedTo = "t:unassigned";
    withoutAssignee.area = Area(L"Undefined");
    for (const Filter& before : {Filter(), Rich(), withoutAssignee})
    {
        for (const int favourites : {-1, 1})
        {
            SCOPED_TRACE(::testing::PrintToString(before) + " favourites " + std::to_string(favourites));
            Main::iFilterFavoriteIndex = favourites;
            Filter f = before;
            // With favourites at -1 the expected answer is false, and with 1 it is true.
            EXPECT_EQ(Run(0, true, f, {[](short dialId) { Host::Driver::Click(dialId, OkButton); }}), favourites != -1);
            EXPECT_EQ(f, before);
        }
    }
}

TEST_F(FilterDialog, ShowsTheFilterAndReturnsTheEditsInItsArgumentOrder)
{
    ConnectServerProject();
    std::vector<std::string> shown;
    Filter f = Rich();
    // The first step only records what the dialog shows; the second step edits and presses OK.
    const bool changed =
        Run(0, true, f,
            {[&shown](short) {
                 // This popup order matches the first seven entries of the expected list below.
                 for (const short popup : {TypePopup, AssignedToPopup, AreaPopup, MilestonePopup, CreatedByPopup,
                                           LabelPopup, PriorityPopup})
                     shown.push_back(Chosen(popup));
                 // Relies on the five checkboxes having consecutive ids from ActiveCheck to
                 // ToApproveCheck. Rich gives active 0 and the other four 1.
                 for (short box = ActiveCheck; box <= ToApproveCheck; ++box)
                     shown.push_back(std::to_string(DGGetItemValLong(dialog, box)));
                 // The date item holds seconds, so Rich's 19000 days reads back as 19000 * 86400.
                 shown.push_back(std::to_string(DGGetItemValLong(dialog, DeadlineDate)));
             },
             [](short dialId) {
                 Choose(TypePopup, "Issue");
                 Choose(AssignedToPopup, "user-1");
                 Choose(AreaPopup, "Undefined");
                 Choose(MilestonePopup, "t:all");
                 Choose(CreatedByPopup, "lead@example.com");
                 Choose(LabelPopup, "t:all");
                 Choose(PriorityPopup, "High");
                 for (const short box : {ActiveCheck, ResolvedCheck, ClosedCheck, HideNotVisibleForAllCheck})
                     Host::Driver::SetValue(dialId, box, 1 - DGGetItemValLong(dialId, box));
                 // One hour past day 20000 still comes back as 20000 days, since the seconds are
                 // cut to whole days.
                 Host::Driver::SetValue(dialId, DeadlineDate, 20000 * 86400 + 3600);
                 Host::Driver::Click(dialId, OkButton);
             }});
    EXPECT_EQ(shown, (std::vector<std::string>{"Clash", "lead@example.com", "t:all", "Design", "user-1", "Structure",
                                               "Low", "0", "1", "1", "1", "1", std::to_string(19000 * 86400)}));
    EXPECT_TRUE(changed);
    // Starts from a default Filter because milestone and label were set to all (-1), and the
    // custom fields were never touched.
    Filter expected;
    expected.hide = false;
    expected.toApprove = true;
    expected.active = true;
    expected.resolved = false;
    expected.closed = false;
    expected.area = Area(L"Undefined");
    expected.type = Type(L"Issue");
    expected.assignedTo = "user-1";
    expected.createdBy = "lead@example.com";
    expected.priority = Priority(L"High");
    expected.deadline = 20000;
    EXPECT_EQ(f, expected);
}

// Switching the assignee to all clears and disables to approve at once, and the returned filter
// carries both changes.
TEST_F(FilterDialog, AssignedToAllUnchecksAndDisablesToApprove)
{
    ConnectServerProject();
    Filter f;
    f.assignedTo = "user-1";
    f.toApprove = true;
    EXPECT_TRUE(Run(0, true, f, {[](short dialId) {
                        EXPECT_EQ(DGGetItemValLong(dialId, ToApproveCheck), 1);
                        EXPECT_TRUE(DGIsItemEnabled(dialId, ToApproveCheck));
                        Choose(AssignedToPopup, "t:all");
                        EXPECT_EQ(DGGetItemValLong(dialId, ToApproveCheck), 0);
                        EXPECT_FALSE(DGIsItemEnabled(dialId, ToApproveCheck));
                        Host::Driver::Click(dialId, OkButton);
                    }}));
    EXPECT_FALSE(f.toApprove);
    EXPECT_EQ(f.assignedTo, "");
}

TEST_F(FilterDialog, DeadlineSetByClickingIntoItAndClearedByItsButton)
{
    ConnectServerProject();
    // Today as whole days: the epoch seconds divided by 86400.
    const int today = static_cast<int>(Korvalith_internal::KV_TimeStamp::GetEpochNow() / 86400);
    // Whether the date (not the blank text) shows and the clear button is enabled, and the date's value.
    const auto state = [](short dialId) {
        return std::make_tuple(DGIsItemVisible(dialId, DeadlineDate), DGIsItemVisible(dialId, NoDeadlineText),
                               DGIsItemEnabled(dialId, ClearDeadlineButton), DGGetItemValLong(dialId, DeadlineDate));
    };
    Filter f;
    f.deadline = 19000;
    const bool changed = Run(0, true, f, {[&](short dialId) {
                                 EXPECT_EQ(state(dialId), std::make_tuple(true, false, true, 19000 * 86400));
                                 Host::Driver::Click(dialId, ClearDeadlineButton);
                                 EXPECT_EQ(state(dialId), std::make_tuple(false, true, false, 0));
                                 // Clearing moves focus to the parking item, so the hidden date
                                 // item is not left holding focus.
                                 EXPECT_EQ(DGGetFocus(dialId), FocusParking);
                                 // Focusing the blank text brings the date back set to today.
                                 Host::Driver::Focus(dialId, NoDeadlineText);
                                 EXPECT_EQ(state(dialId), std::make_tuple(true, false, true, today * 86400));
                                 // Cleared again before OK, so the run turns 19000 into 0 and
                                 // answers true.
                                 Host::Driver::Click(dialId, ClearDeadlineButton);
                                 Host::Driver::Click(dialId, OkButton);
                             }});
    EXPECT_TRUE(changed);
    EXPECT_EQ(f.deadline, 0);

    f.deadline = 0;
    // Starting from no deadline, focusing the blank text and pressing OK returns today's day
    // number.
    EXPECT_TRUE(Run(0, true, f, {[](short dialId) {
                        Host::Driver::Focus(dialId, NoDeadlineText);
                        Host::Driver::Click(dialId, OkButton);
                    }}));
    EXPECT_EQ(f.deadline, today);
}

// The custom popups are enabled only for a custom field that is enabled on a server project. On a
// file project both stay disabled even with the field enabled.
TEST_F(FilterDialog, CustomSelectsOnlyForAnEnabledFieldOfAServerProject)
{
    const auto enabled = [](short dialId) {
        return std::vector<bool>{DGIsItemEnabled(dialId, Custom1Label), DGIsItemEnabled(dialId, Custom1Popup),
                                 DGIsItemEnabled(dialId, Custom2Label), DGIsItemEnabled(dialId, Custom2Popup)};
    };
    std::vector<bool> shown;
    ConnectServerProject();
    // Only the first custom field is enabled, so only its label and popup are expected enabled.
    Active()->GetModifiableFieldById(Korvalith_internal::KV_FieldId::CustomSelect1)->SetEnabled();
    Filter f;
    // The step does not close the dialog; the host ends it once the step is done.
    Run(0, true, f, {[&](short dialId) { shown = enabled(dialId); }});
    EXPECT_EQ(shown, (std::vector<bool>{true, true, false, false}));
    // On the server project the first custom field's caption is empty, unlike the loaded caption
    // that the file project shows below.
    EXPECT_EQ(DGGetItemText(dialog, Custom1Label).ToUtf8(), "");

    // A file project: the deadline starts empty, whatever the palette held, and comes back as none.
    manager.Discard();
    OpenFileProject();
    Active()->GetModifiableFieldById(Korvalith_internal::KV_FieldId::CustomSelect1)->SetEnabled();
    // A deadline on a file project is not shown: the blank text is visible, and OK returns 0.
    f.deadline = 19000;
    std::string custom1Caption;
    const bool changed =
        Run(0, false, f, {[&](short dialId) {
                shown = enabled(dialId);
                custom1Caption = DGGetItemText(dialId, Custom1Label).ToUtf8();
                EXPECT_TRUE(DGIsItemVisible(dialId, NoDeadlineText));
                // The file project's area popup puts all and an undefined entry ahead of the two
                // areas OpenFileProject added.
                EXPECT_EQ(Entries(AreaPopup), (std::vector<std::string>{"t:all", "__Undefined__", "North", "South"}));
                Choose(AreaPopup, "South");
                Choose(CreatedByPopup, "bob@example.com");
                Host::Driver::Click(dialId, OkButton);
            }});
    EXPECT_EQ(shown, (std::vector<bool>{false, false, false, false}));
    // The caption comes from the loaded text table, hence the "t:" prefix.
    EXPECT_EQ(custom1Caption, "t:custom one");
    EXPECT_TRUE(changed);
    EXPECT_EQ(f.deadline, 0);
    EXPECT_EQ(f.area, Area(L"South"));
    EXPECT_EQ(f.createdBy, "bob@example.com");
}

TEST_F(FilterDialog, SavedFiltersAreSavedReplacedSelectedAndDeleted)
{
    ConnectServerProject();
    // The name dialog's steps must be scripted before Save is clicked, because Save opens that
    // dialog modally.
    const auto saveAs = [](const std::string& name) {
        Host::Driver::ScriptModal(nameDialog, {[name](short dialId) {
                                      Host::Driver::Type(dialId, SaveIssueFilterDialog::NameEditId, name.c_str());
                                      Host::Driver::Click(dialId, SaveIssueFilterDialog::OkButtonId);
                                  }});
        Host::Driver::Click(dialog, SaveButton);
    };
    Filter f;
    // Deleting resets to the project's defaults, the values the run started with.
    EXPECT_FALSE(Run(0, true, f,
                     {[&](short) {
                          // A single empty entry stands for no saved filter being chosen.
                          EXPECT_EQ(Entries(SavedFiltersPopup), std::vector<std::string>{""});
                          Choose(TypePopup, "Clash");
                          saveAs("Mine");
                          EXPECT_EQ(Entries(SavedFiltersPopup), (std::vector<std::string>{"", "Mine"}));
                          EXPECT_EQ(Chosen(SavedFiltersPopup), "Mine");
                          EXPECT_TRUE(DGIsItemEnabled(dialog, DeleteButton));
                          EXPECT_EQ(DGPopUpGetItemUserData(dialog, SavedFiltersPopup, 1), 0x7FFFFFFFFFFFFFFF);
                      },
                      [&](short) {
                          // A change leaves the saved filter; saving under its name (blanks around it) replaces its
                          // values.
                          Choose(TypePopup, "Remark");
                          // Any edit unselects the saved filter, showing the empty entry again.
                          EXPECT_EQ(Chosen(SavedFiltersPopup), "");
                          // The surrounding blanks are dropped, so this replaces Mine's values
                          // instead of adding a second entry.
                          saveAs("  Mine ");
                          EXPECT_EQ(Entries(SavedFiltersPopup), (std::vector<std::string>{"", "Mine"}));
                          EXPECT_EQ(Chosen(SavedFiltersPopup), "Mine");
                      },
                      [&](short) {
                          // With the empty entry chosen there is nothing to delete, so Delete is
                          // disabled.
                          Choose(SavedFiltersPopup, "");
                          EXPECT_FALSE(DGIsItemEnabled(dialog, DeleteButton));
                          Choose(TypePopup, "Issue");
                          Choose(SavedFiltersPopup, "Mine");
                          // Choosing Mine restores its saved type, Remark, over the unsaved Issue
                          // edit.
                          EXPECT_EQ(Chosen(TypePopup), "Remark");
                      },
                      [&](short) {
                          // Blank names are refused: OK with the empty name and OK after typing blanks.
                          Host::Driver::ScriptModal(
                              nameDialog, {[](short dialId) {
                                               EXPECT_TRUE(DGIsItemEnabled(dialId, SaveIssueFilterDialog::OkButtonId));
                                               // An empty name is refused without closing: the next
                                               // step still finds the dialog open.
                                               Host::Driver::Click(dialId, SaveIssueFilterDialog::OkButtonId);
                                           },
                                           [](short dialId) {
                                               EXPECT_TRUE(DGIsDialogOpen(dialId));
                                               Host::Driver::Type(dialId, SaveIssueFilterDialog::NameEditId, "   ");
                                               // Blanks alone keep OK disabled, while any visible
                                               // character enables it.
                                               EXPECT_FALSE(DGIsItemEnabled(dialId, SaveIssueFilterDialog::OkButtonId));
                                               Host::Driver::Type(dialId, SaveIssueFilterDialog::NameEditId, "x");
                                               EXPECT_TRUE(DGIsItemEnabled(dialId, SaveIssueFilterDialog::OkButtonId));
                                               Host::Driver::Click(dialId, SaveIssueFilterDialog::CancelButtonId);
                                           }});
                          Host::Driver::Click(dialog, SaveButton);
                          // Cancel closes the name dialog without touching the list.
                          EXPECT_FALSE(DGIsDialogOpen(nameDialog));
                          EXPECT_EQ(Entries(SavedFiltersPopup), (std::vector<std::string>{"", "Mine"}));
                      },
                      [&](short) {
                          Choose(AreaPopup, "Undefined");
                          // Other is saved with the undefined area and with the type Remark, which
                          // came from loading Mine.
                          saveAs("Other");
                          EXPECT_EQ(Entries(SavedFiltersPopup), (std::vector<std::string>{"", "Mine", "Other"}));
                          Choose(SavedFiltersPopup, "Mine");
                          // Deleting the chosen entry removes it and falls back to the empty
                          // entry.
                          Host::Driver::Click(dialog, DeleteButton);
                          EXPECT_EQ(Entries(SavedFiltersPopup), (std::vector<std::string>{"", "Other"}));
                          EXPECT_EQ(Chosen(SavedFiltersPopup), "");
                          Host::Driver::Click(dialog, OkButton);
                      }}));

    // The next opening finds the saved filter in the user's file.
    Run(0, true, f, {[](short dialId) {
            // A fresh run reads the saved filters back, and choosing Other restores its area.
            // Cancel keeps f as passed.
            EXPECT_EQ(Entries(SavedFiltersPopup), (std::vector<std::string>{"", "Other"}));
            Choose(SavedFiltersPopup, "Other");
            EXPECT_EQ(Chosen(AreaPopup), "Undefined");
            Host::Driver::Click(dialId, CancelButton);
        }});
}
} // namespace

} // namespace test_IssueFilterView
