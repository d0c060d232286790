// Outside texts in the palette and the issue editor: characters above U+FFFF
// arrive whole, and what is saved keeps every text as it came.
#include "DlgMain.h"
#include "DlgTopic.h"
#include "HostDriver.h"
#include "KV_Issue.h"
#include "KV_Project.h"
#include "Main.h"

#include "support/PaletteFixture.h"
#include "support/PopUpItems.h"
#include "support/TestArchives.h"

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace DlgMainItems;
using Korvalith_internal::KV_Issue;
using Korvalith_internal::KV_Project;

const char* const topicGuid = "5ebfd2af-b3de-4a1b-8084-284e38889e57";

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

const char* const versionFile = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                "<Version VersionId=\"2.1\"><DetailedVersion>2.1</DetailedVersion></Version>\n";

// The palette with an archive of one topic opened through item 2, its row selected.
class ArchiveTexts : public test_support::PaletteFixture
{
protected:
    void SetUp() override
    {
        PaletteFixture::SetUp();
        ASSERT_EQ(Open(), DlgMain::DialogId);
    }
    void TearDown() override
    {
        Main::GetProjectManager()->Discard();
        PaletteFixture::TearDown();
    }

    void OpenArchive(const std::string& markup)
    {
        const std::string archive = (home / "texts.bcf").string();
        ASSERT_NO_FATAL_FAILURE(test_support::MakeArchive(
            archive, {{"bcf.version", versionFile}, {std::string(topicGuid) + "/markup.bcf", markup}}));
        Host::Driver::QueueFileAnswer(archive);
        Host::Driver::Click(palette, OpenBcfButton);
        ASSERT_EQ(DGListGetItemCount(palette, IssueList), 1);
        Host::Driver::Pick(palette, IssueList, 1);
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
        std::vector<std::string> values;
        for (short row = 3; row <= DGListGetItemCount(palette, SummaryList); ++row)
            values.push_back(DGListGetTabItemText(palette, SummaryList, row, 2).ToUtf8());
        return values;
    }
    std::string Text(short item) const { return DGGetItemText(palette, item).ToUtf8(); }
    // The editor's title, description, assignee and labels texts, then the chosen type, priority, labels and
    // assignee entries. The edit fields hold the texts themselves, the other items show them.
    static std::vector<std::string> EditorTexts(short dialog)
    {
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
        Host::Driver::ScriptModal(DlgTopic::DialogId, {[steps, close](short dialog) {
                                      steps(dialog);
                                      Host::Driver::Click(dialog, close);
                                  }});
        Host::Driver::Click(palette, EditIssueButton);
    }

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
    EXPECT_EQ(Row(IssueList, 1, 6), (std::vector<std::string>{"1", "06-05-2024", "💩 Wall clash", "bob𝐀@example.com",
                                                              "Active", "ann😀@example.com"}));
    EXPECT_EQ(Text(IssueTitleText), "1. 💩 Wall clash");
    EXPECT_EQ(Text(DescriptionText), "Beam 𐀀 hits the wall");
    EXPECT_EQ(Row(CommentList, 1, 3), (std::vector<std::string>{"06-05-2024", "See 😀 here", "ann😀@example.com"}));
    EXPECT_EQ(Summary(), (std::vector<std::string>{"💩 Wall clash", "Beam 𐀀 hits the wall", "bob𝐀@example.com", "Active",
                                                   "ann😀@example.com", "𝐀 Clash", "𝐀 Design", "", "𝐀 High"}));
    EXPECT_EQ(test_support::PopUpEntries(palette, QuickAssigneePopup),
              (std::vector<std::string>{"Unassigned", "ann😀@example.com", "*bob𝐀@example.com", "MyName"}));

    std::vector<std::string> editor;
    bool unchangedSavable = true;
    Edit(
        [&](short d) {
            editor = EditorTexts(d);
            unchangedSavable = DGIsItemEnabled(d, DlgTopicItems::OkButton);
            Host::Driver::SetText(d, DlgTopicItems::CommentEdit, "Checked");
        },
        DlgTopicItems::OkButton);
    EXPECT_EQ(editor,
              (std::vector<std::string>{"💩 Wall clash", "Beam 𐀀 hits the wall", "bob𝐀@example.com", "𝐀 Structure",
                                        "*𝐀 Clash", "*𝐀 High", "+𝐀 Structure", "*bob𝐀@example.com"}));
    EXPECT_FALSE(unchangedSavable);
    ASSERT_EQ(issue->GetNumberOfComments(), 2u);

    const std::string saved = (home / "saved.bcf").string();
    Host::Driver::QueueFileAnswer(saved, 0);
    Host::Driver::Click(palette, SaveBcfButton);
    const std::string written = test_support::ArchiveEntries(saved)[std::string(topicGuid) + "/markup.bcf"];
    ASSERT_NE(written.find("<Comment>Checked</Comment>"), std::string::npos) << written;
    // Every line the archive came with is written again as it was.
    std::istringstream lines(markup);
    std::string line;
    std::getline(lines, line); // the declaration
    while (std::getline(lines, line))
        EXPECT_NE(written.find(line + "\n"), std::string::npos) << line;
}

} // namespace
