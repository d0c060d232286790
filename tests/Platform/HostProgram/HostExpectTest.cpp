/*
 * Tests HostProgram::Expect, which checks one expect step against the simulated host's dialogs
 * and, when it fails, fills error with what was expected and what was found. Each test starts from
 * Host::Driver::Reset with the step resources loaded and palette 200 open, its list holding two
 * rows and two header items, the second with arrow type 2. The second argument is the modal dialog
 * a step runs in, 0 at the top level where steps name their dialog. Scripts registered with
 * Host::Driver::ScriptModal run one per opening of their dialog by DGModalDialog.
 */
#include "HostExpect.h"

#include "StepResources.h"

#include "DG.h"
#include "HostDriver.h"
#include "support/HostResources.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace test_HostExpect {

namespace {

using host_steps::stepResources;

// Dialog callback that ignores every message.
short Quiet(short, short, short, DGUserData, DGMessageData) { return 0; }

class HostExpect : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Host::Driver::Reset();
        ASSERT_TRUE(test_support::LoadHostResources(stepResources,
                                                    std::string(std::getenv("HOME")) + "/expect-resources.json"));
        // Returns the id of the palette it created, 200 from the resources.
        ASSERT_EQ(DGCreateDockablePalette(1, 200, 1, Quiet, 0), 200);
        for (const char* row : {"first", "second"})
        {
            DGListInsertItem(200, 2, DG_LIST_BOTTOM);
            // Each row is inserted at the bottom, so the current count is its 1-based index and
            // the texts land in rows 1 and 2.
            DGListSetItemText(200, 2, DGListGetItemCount(200, 2), row);
        }
        DGListSetHeaderItemText(200, 2, 1, "Nr");
        DGListSetHeaderItemText(200, 2, 2, "Title");
        // The arrow shows in the expected header text as a trailing "v" on "Title".
        DGListSetHeaderItemArrowType(200, 2, 2, 2);
    }
    void TearDown() override { DGModelessClose(200); }
};

struct ExpectCase
{
    // A step is the text after the word "expect".
    const char* step;
    // Empty when the step holds.
    const char* error;
};

TEST_F(HostExpect, StepsHoldOrSayWhatWasExpectedAndFound)
{
    std::string error;
    // Before any alert, an alert step fails with "found no alert".
    EXPECT_FALSE(HostProgram::Expect("alert Disk", 0, error));
    EXPECT_EQ(error, "expected an alert holding \"Disk\", found no alert");
    // Later alert steps match against this alert's message and buttons; "again" holds through "Try
    // again", while the title is not searched.
    DGAlert(DG_ERROR, "Title", "Disk full\nnothing saved", "Try again", "Ok");

    const ExpectCase cases[] = {
        {"text 200 1 Caption text", ""},
        {"text 200 1 Caption", "expected \"Caption\" in dialog 200 item 1, found \"Caption text\""},
        {"text 200 2", ""},
        {"rows 200 2 2", ""},
        {"rows 200 2 3", "expected 3 rows in dialog 200 item 2, found 2"},
        {"rows 200 1 0", ""},
        {"header 200 2 Nr | Titlev", ""},
        {"header 200 2 Nr | Title", "expected header \"Nr | Title\" in dialog 200 item 2, found \"Nr | Titlev\""},
        {"header 200 1", ""},
        {"open 200", ""},
        {"open 300", "expected dialog 300 open, found open: 200"},
        {"text 300 1 x", "expected dialog 300 open, found open: 200"},
        {"alert Disk full", ""},
        {"alert again", ""},
        {"alert Title", "expected an alert holding \"Title\", found \"Disk full\nnothing saved\" \"Try again\""},
        // Malformed steps are errors, never passes.
        {"text 200", "expect text needs a dialog and an item"},
        {"rows 200 x 2", "expect rows needs a dialog and an item"},
        {"rows 200 2 many", "expect rows needs a row count"},
        {"open 99999", "expect open needs a dialog"},
        {"alert", "expect alert needs a text"},
        {"seen 200", "expect needs text, rows, header, open, shown or alert"},
        {"", "expect needs text, rows, header, open, shown or alert"},
        {"shown", "expect shown needs a dialog"},
    };
    for (const ExpectCase& c : cases)
    {
        error.clear();
        // The step must hold exactly when the case's error is empty.
        EXPECT_EQ(HostProgram::Expect(c.step, 0, error), *c.error == '\0') << c.step;
        EXPECT_EQ(error, c.error) << c.step;
    }
}

// A modal script counts as shown once its dialog opened and ran it.
TEST_F(HostExpect, ShownHoldsOnceEveryScriptOfTheDialogRan)
{
    std::string error;
    // With no script registered for dialog 100, shown holds at once.
    EXPECT_TRUE(HostProgram::Expect("shown 100", 0, error)) << error;
    Host::Driver::ScriptModal(100, {[](short id) { Host::Driver::Click(id, 1); }});
    Host::Driver::ScriptModal(100, {[](short id) { Host::Driver::Click(id, 1); }});
    EXPECT_FALSE(HostProgram::Expect("shown 100", 0, error));
    EXPECT_EQ(error, "expected dialog 100 shown, 2 of its modal scripts still wait");
    // The first opening runs one script; the other still waits.
    DGModalDialog(1, 100, 1, Quiet, 0);
    error.clear();
    EXPECT_FALSE(HostProgram::Expect("shown 100", 0, error));
    EXPECT_EQ(error, "expected dialog 100 shown, 1 of its modal scripts still wait");
    DGModalDialog(1, 100, 1, Quiet, 0);
    error.clear();
    // The second opening ran the last script, so shown now holds.
    EXPECT_TRUE(HostProgram::Expect("shown 100", 0, error)) << error;
}

TEST_F(HostExpect, InAModalStepTextAndRowsNameNoDialog)
{
    std::vector<std::string> errors;
    Host::Driver::ScriptModal(
        100, {[&](short id) {
            // Here text and rows name only an item, while open still names a dialog.
            for (const char* step : {"text 2 start", "text 2 other ", "rows 2 0", "open 200", "rows"})
            {
                std::string error;
                // The modal dialog's id makes the steps refer to it.
                HostProgram::Expect(step, id, error);
                errors.push_back(error);
            }
        }});
    // Opening the dialog runs the script, so errors is filled before the check.
    DGModalDialog(1, 100, 1, Quiet, 0);
    // The blanks before a step's ';' are no part of its text.
    EXPECT_EQ(errors, (std::vector<std::string>{"", "expected \"other\" in dialog 100 item 2, found \"start\"", "", "",
                                                "expect rows needs an item"}));
}

} // namespace

} // namespace test_HostExpect
