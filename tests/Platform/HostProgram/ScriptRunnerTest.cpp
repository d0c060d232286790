#include "ScriptRunner.h"

#include "StepResources.h"

#include "DG.h"
#include "HostDriver.h"
#include "support/HostResources.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace test_ScriptRunner {

namespace {

using host_steps::stepResources;

short Quiet(short, short, short, DGUserData, DGMessageData) { return 0; }

// A click on the palette's item 1 opens the modal dialog, as the add-on's buttons do.
short OpensModal(short message, short, short item, DGUserData, DGMessageData)
{
    if (message == DG_MSG_CLICK && item == 1)
        DGModalDialog(1, 100, 1, Quiet, 0);
    return 0;
}

class ScriptRunner : public ::testing::Test
{
protected:
    void SetUp() override { OpenPalette(); }
    void TearDown() override { Host::Driver::Reset(); }

    // A fresh host with the palette open, its list holding one row.
    static void OpenPalette()
    {
        Host::Driver::Reset();
        ASSERT_TRUE(test_support::LoadHostResources(stepResources,
                                                    std::string(std::getenv("HOME")) + "/script-resources.json"));
        ASSERT_EQ(DGCreateDockablePalette(1, 200, 1, OpensModal, 0), 200);
        DGListInsertItem(200, 2, DG_LIST_BOTTOM);
    }

    // Runs the lines up to the first that fails, then the end-of-script check; the error, empty when all held.
    static std::string RunScript(HostProgram::ScriptRunner& steps, const std::string& script)
    {
        std::istringstream lines(script);
        std::string line;
        std::string error;
        for (int number = 1; std::getline(lines, line); ++number)
            if (!steps.Run(line, number, error))
                return error;
        return steps.Finish(error) ? std::string() : error;
    }

    Host::AddOnLoader loader;
    HostProgram::ScriptRunner runner{loader};
};

struct BadScript
{
    const char* script;
    const char* error;
};

// Every mistake ends the script with the line that holds it; the dialog script's own line when a step in it fails.
TEST_F(ScriptRunner, AMistakeEndsTheScriptNamingItsLine)
{
    const BadScript cases[] = {
        {"bogus 1", "line 1 (bogus 1): unknown operation bogus"},
        {"# a comment\n\nclick 200 3", "line 3 (click 200 3): click on item 3: dialog 200 has items 1 to 2"},
        {"text 200 0 x", "line 1 (text 200 0 x): text on item 0: dialog 200 has items 1 to 2"},
        {"pick 200 -4 1", "line 1 (pick 200 -4 1): pick on item -4: dialog 200 has items 1 to 2"},
        {"click 200", "line 1 (click 200): an item number is needed"},
        {"expect rows 200 2 3", "line 1 (expect rows 200 2 3): expected 3 rows in dialog 200 item 2, found 1"},
        {"dump --htm page.html", "line 1 (dump --htm page.html): dump takes --html FILE"},
        {"modal 100 bogus 1", "line 1 (modal 100 bogus 1): unknown dialog operation bogus"},
        // A dialog script that never ran: its dialog did not open, or opened fewer times than scripted.
        {"modal 100 click 1\nidle", "line 1 (modal 100 click 1): dialog 100 never opened to run this script"},
        {"modal 100 click 1\nclick 200 1\nmodal 100 text 2 x",
         "line 3 (modal 100 text 2 x): dialog 100 never opened to run this script"},
        // A step of a dialog script that fails names the line that opened the dialog and the script's line.
        {"modal 100 click 9\nclick 200 1",
         "line 2 (click 200 1), dialog 100's script of line 1 (click 9): click on item 9: dialog 100 has items 1 to 2"},
        {"modal 100 text 2 x ; expect text 2 y ; click 1\nclick 200 1",
         "line 2 (click 200 1), dialog 100's script of line 1 (expect text 2 y): expected \"y\" in dialog 100 item 2, "
         "found \"x\""},
        {"modal 100 header 2 resize 1\nclick 200 1",
         "line 2 (click 200 1), dialog 100's script of line 1 (header 2 resize 1): header steps: click HEADER, drag "
         "HEADER POSITION, resize HEADER END or button"},
        // On a dialog that is not open a click does nothing, as for the user: no mistake of the script.
        {"click 300 1", ""},
    };
    for (const BadScript& c : cases)
    {
        OpenPalette();
        HostProgram::ScriptRunner fresh(loader);
        EXPECT_EQ(RunScript(fresh, c.script), c.error) << c.script;
    }
}

// A line with words after those its step takes is a mistake of the script, at the top and in a dialog script;
// the step does not run. A text takes the rest of its line.
TEST_F(ScriptRunner, WordsAStepDoesNotTakeAreAMistakeOfTheirLine)
{
    const BadScript cases[] = {
        {"menu 32500 1 junk", "line 1 (menu 32500 1 junk): menu takes no more words: \"junk\""},
        {"close 200 junk", "line 1 (close 200 junk): close takes no more words: \"junk\""},
        {"idle now please", "line 1 (idle now please): idle takes no more words: \"now please\""},
        {"palette 200 1 junk", "line 1 (palette 200 1 junk): palette takes no more words: \"junk\""},
        {"click 200 1 junk", "line 1 (click 200 1 junk): click takes no more words: \"junk\""},
        {"value 200 1 2 junk", "line 1 (value 200 1 2 junk): value takes no more words: \"junk\""},
        {"pick 200 2 1 junk", "line 1 (pick 200 2 1 junk): pick takes no more words: \"junk\""},
        {"message 200 15 1 0 junk", "line 1 (message 200 15 1 0 junk): message takes no more words: \"junk\""},
        {"tooltip 200 1 0 junk", "line 1 (tooltip 200 1 0 junk): tooltip takes no more words: \"junk\""},
        {"focus 200 1 junk", "line 1 (focus 200 1 junk): focus takes no more words: \"junk\""},
        {"grow 200 10 10 junk", "line 1 (grow 200 10 10 junk): grow takes no more words: \"junk\""},
        {"dock 200 on junk", "line 1 (dock 200 on junk): dock takes no more words: \"junk\""},
        {"hotkey 200 65 0 junk", "line 1 (hotkey 200 65 0 junk): hotkey takes no more words: \"junk\""},
        {"unload junk", "line 1 (unload junk): unload takes no more words: \"junk\""},
        {"select none junk", "line 1 (select none junk): select none takes no more words: \"junk\""},
        {"dump --html a.html junk", "line 1 (dump --html a.html junk): dump --html FILE takes no more words: \"junk\""},
        {"expect open 200 junk", "line 1 (expect open 200 junk): expect open takes no more words: \"junk\""},
        {"expect shown 100 junk", "line 1 (expect shown 100 junk): expect shown takes no more words: \"junk\""},
        {"expect rows 200 2 1 junk", "line 1 (expect rows 200 2 1 junk): expect rows takes no more words: \"junk\""},
        {"row 200 2 1 4 junk", "line 1 (row 200 2 1 4 junk): row needs a dialog, an item, a row and an x"},
        {"modal 100 idle junk", "line 1 (modal 100 idle junk): idle takes no more words: \"junk\""},
        {"modal 100 click 1 junk\nclick 200 1",
         "line 2 (click 200 1), dialog 100's script of line 1 (click 1 junk): click takes no more words: \"junk\""},
        {"modal 100 expect open 100 junk ; click 1\nclick 200 1",
         "line 2 (click 200 1), dialog 100's script of line 1 (expect open 100 junk): expect open takes no more "
         "words: \"junk\""},
        // A text is the rest of the line, blanks and all; a step without extra words runs.
        {"text 200 1 two words\nexpect text 200 1 two words", ""},
        {"menu 32500 1\nidle\nexpect open 200", ""},
    };
    for (const BadScript& c : cases)
    {
        OpenPalette();
        HostProgram::ScriptRunner fresh(loader);
        EXPECT_EQ(RunScript(fresh, c.script), c.error) << c.script;
    }
    // The step with too many words did not run: the palette stays open.
    OpenPalette();
    HostProgram::ScriptRunner fresh(loader);
    EXPECT_NE(RunScript(fresh, "close 200 junk"), "");
    EXPECT_TRUE(DGIsDialogOpen(200));
}

TEST_F(ScriptRunner, CountsTheChecksThatHeldModalOnesIncluded)
{
    EXPECT_EQ(
        RunScript(
            runner,
            "expect text 200 1 Caption text\nmodal 100 expect text 2 start ; click 1\nclick 200 1\nexpect shown 100"),
        "");
    EXPECT_EQ(runner.Checks(), 3);
}

// With a pages folder the dumps go to numbered files named after the script, a relative HTML page beside them.
TEST_F(ScriptRunner, DumpsGoToPagesWhenAFolderIsSet)
{
    const std::string folder = std::getenv("HOME");
    runner.SetPagesFolder(folder, "steps");
    EXPECT_EQ(RunScript(runner, "dump\ndump model\ndump --html steps.html"), "");
    EXPECT_EQ(runner.Pages(), (std::vector<std::string>{folder + "/steps-01.txt", folder + "/steps-02-model.txt",
                                                        folder + "/steps-03.txt", folder + "/steps.html"}));
    std::ifstream page(folder + "/steps-01.txt");
    std::string first;
    std::getline(page, first);
    EXPECT_NE(first.find("dialog 200 palette"), std::string::npos) << first;
}

} // namespace

} // namespace test_ScriptRunner
