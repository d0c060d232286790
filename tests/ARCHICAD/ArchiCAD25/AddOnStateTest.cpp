/*
 * Checks that AddOnState::Reset returns the add-on's global state to its start values across every
 * group: texts, filter, current project, editor, users, settings, palette and layout. Each Sample
 * pairs a change with a check that the member reads its start value. The test resets, proves every
 * sample starts at its start value and that its change moves it, then resets once more and expects
 * every sample back at its start. The language sample loads a table from a temporary folder's
 * en.txt, so its check also covers the table and the path.
 */
#include "AddOnState.h"

#include "CData.h"
#include "DlgMain.h"
#include "Localization.h"
#include "Main.h"
#include "Project.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace test_AddOnState {

namespace {

// One member of the add-on's state: how a session changes it and whether it is at its start value.
struct Sample
{
    const char* name;
    // Runs once, right after atStart has been seen true. Its effect must make atStart false.
    std::function<void()> change;
    std::function<bool()> atStart;
};

// A few members of every group, reached through the names the add-on uses; the language
// table is filled from the folder's en.txt.
std::vector<Sample> Samples(const test_support::TempFolder& languages)
{
    // Each name begins with its group, so a failure names the part of the state that Reset missed.
    // Start values are not all empty: the palette indexes start at -1, the proxy port at "80" and
    // the view setting at "From active view". The language lambda holds languages by reference, so
    // the folder must outlive the returned vector.
    return {
        {"texts: Main::bTextsLoaded", [] { Main::bTextsLoaded = true; }, [] { return !Main::bTextsLoaded; }},
        {"texts: Main::TEXT_OK", [] { Main::TEXT_OK = "Okay"; }, [] { return Main::TEXT_OK.IsEmpty(); }},
        {"texts: language table and folder",
         [&languages] { VARZO::Localization::LoadTexts(L"en", languages.WidePath()); },
         [] {
             // At start, STATE_SAMPLE is not known and the path is the relative languages/ folder.
             // Loading from the temporary folder changes at least one of the two.
             return !VARZO::Localization::HasText("STATE_SAMPLE") && VARZO::Localization::GetPath() == L"languages/";
         }},
        {"filter: Main::bShowActive", [] { Main::bShowActive = true; }, [] { return !Main::bShowActive; }},
        {"filter: Main::iFilterLabelIndex", [] { Main::iFilterLabelIndex = 7; },
         [] { return Main::iFilterLabelIndex == 0; }},
        {"filter: Main::usFilterAssignedToEmail", [] { Main::usFilterAssignedToEmail = "a@example.org"; },
         [] { return Main::usFilterAssignedToEmail.IsEmpty(); }},
        {"filter: Main::bOnlineMode", [] { Main::bOnlineMode = true; }, [] { return !Main::bOnlineMode; }},
        {"current project: Main::piCurrent_usProjectGuid", [] { Main::piCurrent_usProjectGuid = "p-1"; },
         [] { return Main::piCurrent_usProjectGuid.IsEmpty(); }},
        {"current project: Main::m_sCurrentRefreshToken", [] { Main::m_sCurrentRefreshToken = "r-1"; },
         [] { return Main::m_sCurrentRefreshToken.IsEmpty(); }},
        {"current project: Main::piCurrent_iDeadlineFilter", [] { Main::piCurrent_iDeadlineFilter = 3; },
         [] { return Main::piCurrent_iDeadlineFilter == 0; }},
        {"editor: Main::vIfcGuids", [] { Main::vIfcGuids.Push("0123456789abcdefghijkl"); },
         [] { return Main::vIfcGuids.IsEmpty(); }},
        {"editor: Main::sLastPictureLoaded", [] { Main::sLastPictureLoaded = "/tmp/x.png"; },
         [] { return Main::sLastPictureLoaded.IsEmpty(); }},
        {"editor: Project::usProjectFile", [] { Project::usProjectFile = "issues.bcfzip"; },
         [] { return Project::usProjectFile.IsEmpty(); }},
        {"users: CurrentUserIndex", [] { CurrentUserIndex = 4; }, [] { return CurrentUserIndex == 0; }},
        {"users: strCurrentUserEmail", [] { strCurrentUserEmail = L"a@example.org"; },
         [] { return strCurrentUserEmail.empty(); }},
        {"settings: language", [] { CData::SetLanguage("de"); }, [] { return CData::GetLanguage().IsEmpty(); }},
        {"settings: proxy port", [] { CData::SetProxyPort("8080"); }, [] { return CData::GetProxyPort() == "80"; }},
        {"settings: view setting", [] { CData::SetViewSetting("Wireframe"); },
         [] { return CData::GetViewSetting() == "From active view"; }},
        {"settings: recent projects",
         [] {
             // A single default ProjectInfo is enough to make the recent-projects list non-empty.
             GS::Array<CData::ProjectInfo> recent;
             recent.Push(CData::ProjectInfo());
             CData::SetMRUs_Project(recent);
         },
         [] { return CData::GetMRUs_Project().IsEmpty(); }},
        {"palette: iIssueIndex", [] { iIssueIndex = 5; }, [] { return iIssueIndex == -1; }},
        {"palette: iIssueIdxOnChange", [] { iIssueIdxOnChange = 2; }, [] { return iIssueIdxOnChange == -1; }},
        {"palette: bJumpToIssue", [] { bJumpToIssue = true; }, [] { return !bJumpToIssue; }},
        {"palette: uiIssueIdxToJumpTo", [] { uiIssueIdxToJumpTo = 9; }, [] { return uiIssueIdxToJumpTo == 0; }},
        {"palette: publish problems", [] { Main::GetPublishIssueProblems().insert(L"refused"); },
         [] { return Main::GetPublishIssueProblems().empty(); }},
        {"layout: shMinHeight", [] { shMinHeight = 62; }, [] { return shMinHeight == 0; }},
        {"layout: bDialogMinimumState", [] { bDialogMinimumState = true; }, [] { return !bDialogMinimumState; }},
    };
}

// Every sample changed, then Reset: each one reads its start value again.
TEST(AddOnStateReset, PutsEveryGroupBackToItsStart)
{
    test_support::TempFolder languages("topiqa-state");
    // The one key the language sample looks for; its value does not matter.
    std::ofstream(languages.Path() + "/en.txt") << "STATE_SAMPLE,sample\n";
    // The state is global, so a first Reset clears whatever earlier tests in the same process left
    // behind.
    AddOnState::Reset();
    const std::vector<Sample> samples = Samples(languages);
    for (const Sample& sample : samples)
    {
        // ASSERT stops at the first sample that is not at its start or not moved by its change.
        // Otherwise the final check could pass without having proved anything.
        ASSERT_TRUE(sample.atStart()) << sample.name << " is not at its start before the test";
        sample.change();
        ASSERT_FALSE(sample.atStart()) << sample.name << " was not changed";
    }
    AddOnState::Reset();
    // EXPECT reports every member Reset missed, not only the first.
    for (const Sample& sample : samples)
        EXPECT_TRUE(sample.atStart()) << sample.name;
}

} // namespace

} // namespace test_AddOnState
