// The issue list's rules without the palette: filter texts and numbers, the
// number column's sort keys, and which issues each filter setting admits.
#include "IssueListRules.h"

#include "KV_Comment.h"
#include "KV_Enumeration.h"
#include "KV_Field.h"
#include "KV_Issue.h"
#include "KV_Milestone.h"
#include "KV_Project.h"

#include "support/IssueWorld.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace test_IssueListRules {

namespace {

using namespace Korvalith_internal;
using Filter = IssueListRules::Filter;

// Typed text is lowered, and a leading "/i" (either case) followed by optional blanks marks a
// title-only search and is removed.
TEST(IssueListRules, ParsesTheFilterText)
{
    struct Case
    {
        const char16_t* typed;
        const char16_t* text;
        bool titleOnly;
    };
    const Case cases[] = {
        {u"North WALL", u"north wall", false},
        {u"/i  Wall", u"wall", true},
        {u"/Iwall", u"wall", true}, // lower case first, so "/I" counts too
        {u"/i", u"", true},
        {u"a /i b", u"a /i b", false},
        {u"/ i x", u"/ i x", false},
        {u"\u00C4RGER", u"\u00E4rger", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(GS::UniString(c.typed).ToUtf8());
        GS::UniString text;
        // Starts from the opposite of the expected flag, so each case proves ParseText sets the
        // flag rather than leaving it alone.
        bool titleOnly = !c.titleOnly;
        IssueListRules::ParseText(GS::UniString(c.typed), text, titleOnly);
        EXPECT_EQ(text, GS::UniString(c.text));
        EXPECT_EQ(titleOnly, c.titleOnly);
    }
}

TEST(IssueListRules, ParsesIssueNumbers)
{
    struct Case
    {
        const char* text;
        bool parsed;
        std::int64_t number;
    };
    // Only plain ASCII digits of up to 64-bit size are accepted. Leading zeros are skipped before
    // the size limit applies.
    const Case cases[] = {
        {"12", true, 12},
        {"0", true, 0},
        {"007", true, 7},
        {"000000000000000000000000042", true, 42}, // zeros do not count towards the limit
        {"9223372036854775807", true, std::numeric_limits<std::int64_t>::max()},
        {"9223372036854775808", false, 0},  // one past 64 bits
        {"99999999999999999999", false, 0}, // twenty digits
        {"", false, 0},
        {"#12", false, 0},
        {"/i 12", false, 0}, // the title-only prefix is taken off before
        {"-5", false, 0},
        {"+5", false, 0},
        {" 5", false, 0},
        {"5 ", false, 0},
        {"1e3", false, 0},
        {"12.0", false, 0},
        {"\xD9\xA1\xD9\xA2", false, 0}, // Arabic-Indic digits are not digits here
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        // -1 is never a parsed value, so it shows that a refused text leaves the output untouched.
        std::int64_t number = -1;
        EXPECT_EQ(IssueListRules::ParseIssueNumber(GS::UniString(c.text), number), c.parsed);
        EXPECT_EQ(number, c.parsed ? c.number : -1) << "a refused text leaves the number alone";
    }
}

// Values a file project's rights refuse to set, merged as a server's list would.
class RulesIssue : public test_support::TestIssue
{
public:
    using TestIssue::TestIssue;

    void MergeVisibility(unsigned index) { m_visibility.Merge(index, true); }
    void MergeArea(unsigned index) { m_area.Merge(index, true); }
    void MergeFavoritesSet(unsigned set) { m_favoritesSets.push_back(set); }
    void MergeCustomSelect1(unsigned index) { m_customSelectFields.at(KV_FieldId::CustomSelect1).Merge(index, true); }
};

// The palette's world without the palette: an offline project with two
// entries in each value list (milestone 1 due after ten days), three
// favourites sets, two members besides the author, and issues made from specs.
class IssueListRulesWorld : public ::testing::Test
{
protected:
    // One issue; an empty creator leaves it without one.
    struct Spec
    {
        // Positional initialisation in the specs below depends on this field order.
        std::int64_t number;
        const wchar_t* title;
        unsigned status = 0;
        const wchar_t* owner = L"";
        const wchar_t* creator = L"ann@example.com";
        unsigned visibility = 0;
        unsigned milestone = 0;
        unsigned area = 0;
        unsigned type = 0;
        // -1 leaves the issue without a label.
        int label = -1;
        unsigned priority = 0;
        std::uint64_t due = 0;
        // -1 leaves the issue in no favourites set.
        int favorite = -1;
        const wchar_t* comment = L"";
        unsigned custom1 = 0;
        bool toApprove = false;
    };

    // The world is built before the project reference, since world is declared first, so the
    // reference binds to a live project.
    IssueListRulesWorld() : world(KV_OperatingMode::OfflineFile), project(*world.project)
    {
        // Status 2 is the one that the "closed only" case admits.
        for (unsigned i = 0; i < 3; ++i)
            project.AddIssueStatus(i, L"status " + std::to_wstring(i), true);
        for (unsigned i = 0; i < 2; ++i)
        {
            const std::wstring name = L"entry " + std::to_wstring(i);
            // The ids are 100 and 101, but filters and specs use the positions 0 and 1.
            project.AddMilestone(100 + i, name, true);
            project.AddArea(100 + i, name, true);
            project.AddIssueType(100 + i, name, true);
            project.AddIssueLabel(100 + i, name, true);
            project.AddIssuePriority(100 + i, name, true);
            project.AddIssueVisibility(100 + i, name, true);
        }
        for (unsigned set = 0; set < 3; ++set)
            project.AddFavoritesSet(set, L"set " + std::to_wstring(set), true);
        rapidjson::Document deadline;
        // Milestone 1 ends at day 10 of the epoch. A deadline filter of 10 days therefore leaves
        // its issue out, while 11 admits it.
        deadline.Parse(R"({"value":"entry 1","end_date":"1970-01-11T00:00:00Z"})");
        project.GetMilestoneByIndex(1)->Merge(deadline);
        // Issues made from now on track the first custom select.
        project.GetModifiableFieldById(KV_FieldId::CustomSelect1)->SetEnabled();
        project.AddMember(L"5f0d6f4e-0000-4000-8000-000000000001", L"ann@example.com");
        project.AddMember(L"5f0d6f4e-0000-4000-8000-000000000002", L"bob@example.com");
    }

    // Gives nullptr when no user has the email.
    KV_User* UserByEmail(const std::wstring& email)
    {
        for (unsigned i = 0; i < project.GetNumberOfUsers(); ++i)
            if (KV_User* user = project.GetUserByIndex(i); user != nullptr && user->GetEmail() == email)
                return user;
        return nullptr;
    }

    void Add(const Spec& spec)
    {
        RulesIssue* issue = world.NewIssue<RulesIssue>();
        issue->SetIndex(spec.number);
        issue->SetTitle(spec.title);
        // An empty owner leaves the issue unowned.
        if (*spec.owner != 0)
            issue->SetOwner(UserByEmail(spec.owner));
        // A new issue takes the lists' defaults; only other values are set.
        const auto set = [](unsigned value, unsigned current, const std::function<void(unsigned)>& setter) {
            // Calls the setter only when the value differs from the issue's current default.
            if (value != current)
                setter(value);
        };
        set(spec.status, issue->GetStatus(), [issue](unsigned v) { issue->SetStatus(v); });
        // Merged even for 0, so every issue carries a visibility entry.
        issue->MergeVisibility(spec.visibility);
        set(spec.milestone, issue->GetMilestone(), [issue](unsigned v) { issue->SetMilestone(v); });
        issue->MergeArea(spec.area);
        set(spec.type, issue->GetType(), [issue](unsigned v) { issue->SetType(v); });
        set(spec.priority, issue->GetPriority(), [issue](unsigned v) { issue->SetPriority(v); });
        if (spec.label >= 0)
            issue->AddLabel(static_cast<unsigned>(spec.label));
        // The exact second, as a server's merge sets it: the editor's rule would move it to 10:00 local time.
        if (spec.due != 0)
            issue->SetEpochDeadlineInternal(spec.due);
        if (spec.favorite >= 0)
            issue->MergeFavoritesSet(static_cast<unsigned>(spec.favorite));
        if (*spec.comment != 0)
            issue->CreateComment()->SetText(spec.comment);
        issue->MergeCustomSelect1(spec.custom1);
        // The approver is the project's author, which makes the issue one "to approve".
        if (spec.toApprove)
            issue->AddApproverEntry(project.GetAuthor(), false);
        // The author sets every value, then hands the issue to its creator.
        if (*spec.creator != 0)
            issue->SetCreator(UserByEmail(spec.creator));
    }

    // The numbers of the issues the filter admits, in the project's order.
    std::string Admitted(const Filter& filter)
    {
        // One rules object per filter, applied to every issue in turn.
        const IssueListRules rules(filter);
        std::string numbers;
        for (unsigned i = 0; i < project.GetNumberOfIssues(); ++i)
        {
            KV_Issue& issue = *project.GetIssueByIndex(i);
            if (rules.Admits(project, issue))
                numbers += (numbers.empty() ? "" : " ") + std::to_string(issue.GetIndex());
        }
        return numbers;
    }

    test_support::IssueWorld world;
    test_support::TestProject& project;
};

// Keys compare as strings in the same order as the numbers. For example, 1 becomes "P00000000001",
// 100000000000 becomes "Q00000000100000000000", -1 becomes "O09223372036854775807" and the
// smallest value becomes "O00000000000000000000".
TEST_F(IssueListRulesWorld, NumberKeysSortAsTheNumbers)
{
    // In the order the list shows them; an issue without a number sorts as 0.
    const std::int64_t numbers[] = {
        std::numeric_limits<std::int64_t>::min(),    -100, -1, 0, 1, 9, 10, 99999999999, 100000000000,
        std::numeric_limits<std::int64_t>::max() - 1};
    std::vector<GS::UniString> keys;
    for (const std::int64_t number : numbers)
    {
        test_support::TestIssue* issue = world.NewIssue();
        issue->ForceSetIndex(number);
        keys.push_back(IssueListRules::NumberSortKey(*issue));
    }
    for (std::size_t i = 1; i < keys.size(); ++i)
        EXPECT_LT(keys[i - 1], keys[i]) << numbers[i - 1] << " before " << numbers[i];

    test_support::TestIssue* unnumbered = world.NewIssue();
    unnumbered->ForceSetIndex(KV_Issue::NO_NUMBER);
    ASSERT_FALSE(unnumbered->HasIndex());
    // An unnumbered issue shares the key of 0.
    EXPECT_EQ(IssueListRules::NumberSortKey(*unnumbered), keys[3]);
    EXPECT_EQ(keys[4].ToUtf8(), "P00000000001");
    EXPECT_EQ(keys[7].ToUtf8(), "P99999999999");
    EXPECT_EQ(keys[8].ToUtf8(), "Q00000000100000000000");
    EXPECT_EQ(keys[2].ToUtf8(), "O09223372036854775807");
    EXPECT_EQ(keys[0].ToUtf8(), "O00000000000000000000");
}

TEST_F(IssueListRulesWorld, AdmitsByEachFilterSetting)
{
    // 20000 days in seconds. Issue 5 is due exactly then and is left out, while issue 6 is due one
    // second earlier and is admitted.
    const std::uint64_t limit = 20000ULL * 86400;
    // Columns follow Spec: number, title, status, owner, creator, visibility, milestone, area,
    // type, label, priority, due, favourite, comment, custom1, to approve. Issue 4 has no creator
    // and custom value 1, issue 3 is closed, and issues 2 and 7 have visibility 1.
    const std::vector<Spec> specs = {
        {1, L"Wall clash", 0, L"ann@example.com", L"ann@example.com", 0, 1, 0, 1, 0, 1, 0, -1, L"see the beam"},
        {2, L"Door width", 1, L"bob@example.com", L"bob@example.com", 1, 0, 1, 0, 1},
        {3, L"Roof drain", 2, L"", L"ann@example.com", 0, 0, 0, 0, -1, 0, 0, 2, L"WALL too"},
        {4, L"Stair", 0, L"", L"", 0, 0, 0, 0, -1, 0, 0, 0, L"", 1},
        {5, L"Due at the limit", 0, L"", L"ann@example.com", 0, 0, 0, 0, -1, 0, limit},
        {6, L"Due before it", 0, L"", L"ann@example.com", 0, 0, 0, 0, -1, 0, limit - 1},
        {7, L"Approve me", 1, L"", L"bob@example.com", 1, 0, 0, 0, -1, 0, 0, -1, L"", 0, true},
        {8, L"\u00C4rger \U0001F600 Caf\u00C9", 0},
    };
    for (const Spec& spec : specs)
    {
        SCOPED_TRACE(spec.number);
        // Each spec is added under its own trace, so a throw names the issue that caused it.
        ASSERT_NO_THROW(Add(spec));
    }

    struct Case
    {
        const char* name;
        std::function<void(Filter&)> set;
        const char* admitted;
    };
    // Milestone, label, area, type, priority, custom, assignee, creator and to approve only take
    // effect when online.
    const auto online = [](Filter& f) { f.online = true; };
    // Filters with typed text go through ParseText just as the palette's search does.
    const auto text = [](const char16_t* typed) {
        return [typed](Filter& f) { IssueListRules::ParseText(GS::UniString(typed), f.text, f.titleOnly); };
    };
    // Each case changes a default Filter, so its expected numbers differ from the first case only
    // by that setting.
    const std::vector<Case> cases = {
        {"active and resolved by default", [](Filter&) {}, "1 2 4 5 6 7 8"},
        {"all statuses off lists all", [](Filter& f) { f.showActive = f.showResolved = false; }, "1 2 3 4 5 6 7 8"},
        {"closed only", [](Filter& f) { f.showActive = f.showResolved = false, f.showClosed = true; }, "3"},
        {"hidden from all", [](Filter& f) { f.hideInvisibleForAll = true; }, "1 4 5 6 8"},
        {"to approve overrides the statuses online",
         [&](Filter& f) { online(f), f.showResolved = false, f.showToApprove = true; }, "1 4 5 6 7 8"},
        {"to approve is a server rule", [](Filter& f) { f.showResolved = false, f.showToApprove = true; }, "1 4 5 6 8"},
        {"server rules ignored offline", [](Filter& f) { f.milestone = f.label = f.area = f.type = f.priority = 1; },
         "1 2 4 5 6 7 8"},
        {"milestone", [&](Filter& f) { online(f), f.milestone = 1; }, "1"},
        {"label", [&](Filter& f) { online(f), f.label = 1; }, "2"},
        {"area", [&](Filter& f) { online(f), f.area = 1; }, "2"},
        {"type", [&](Filter& f) { online(f), f.type = 1; }, "1"},
        {"priority", [&](Filter& f) { online(f), f.priority = 1; }, "1"},
        {"custom select", [&](Filter& f) { online(f), f.custom1 = 1, f.custom1Options = 2; }, "4"},
        {"custom select beyond its options", [&](Filter& f) { online(f), f.custom1 = 1, f.custom1Options = 1; },
         "1 2 4 5 6 7 8"},
        {"assigned to", [&](Filter& f) { online(f), f.assignedToEmail = "bob@example.com"; }, "2"},
        {"unassigned", [&](Filter& f) { online(f), f.assignedToEmail = f.unassignedText = "Nobody"; }, "4 5 6 7 8"},
        {"assigned to someone unknown", [&](Filter& f) { online(f), f.assignedToEmail = "eve@example.com"; }, ""},
        {"created by skips the issue without creator",
         [&](Filter& f) { online(f), f.createdByEmail = "bob@example.com"; }, "2 7"},
        {"deadline strictly earlier, a due milestone without a date too", [](Filter& f) { f.deadlineDays = 20000; },
         "1 6"},
        {"a milestone due at the limit", [](Filter& f) { f.deadlineDays = 10; }, ""},
        {"a milestone due before the limit", [](Filter& f) { f.deadlineDays = 11; }, "1"},
        {"favourites alone decide", [](Filter& f) { f.showActive = false, f.favoriteSet = 2; }, "3"},
        {"a favourites set the project lacks", [](Filter& f) { f.favoriteSet = 5; }, ""},
        {"text in titles and comments", text(u"WALL"), "1"},
        {"text in a closed issue's comment", [&](Filter& f) { text(u"wall")(f), f.showClosed = true; }, "1 3"},
        {"text in the title only", [&](Filter& f) { text(u"/i beam")(f); }, ""},
        {"text in comments", text(u"beam"), "1"},
        {"Latin-1 letters fold", text(u"\u00C4RGER"), "8"},
        {"a character beyond 16 bits", text(u"\U0001F600 caf\u00E9"), "8"},
        {"half of a surrogate pair", text(u"\xD83D"), "8"},
        {"a number is text too", text(u"7"), ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Filter filter;
        c.set(filter);
        // Numbers are joined with single spaces in project order, and nothing is admitted as an
        // empty string.
        EXPECT_EQ(Admitted(filter), c.admitted);
    }
}

// A text names an issue only when it parses to exactly that issue's number: "012" names 12, while
// "1" and "12a" name nothing.
TEST_F(IssueListRulesWorld, NamesAnIssueByItsNumber)
{
    Add({12, L"Twelve"});
    Add({123456789012345LL, L"Long"});
    struct Case
    {
        const char16_t* text;
        const char* named;
    };
    const Case cases[] = {{u"12", "12"}, {u"012", "12"}, {u"123456789012345", "123456789012345"},
                          {u"1", ""},    {u"12a", ""},   {u"", ""}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(GS::UniString(c.text).ToUtf8());
        Filter filter;
        // Set directly rather than through ParseText, so the text is taken exactly as given.
        filter.text = c.text;
        const IssueListRules rules(filter);
        std::string named;
        for (unsigned i = 0; i < project.GetNumberOfIssues(); ++i)
            if (rules.IsNamedByNumber(*project.GetIssueByIndex(i)))
                named += std::to_string(project.GetIssueByIndex(i)->GetIndex());
        EXPECT_EQ(named, c.named);
    }
}

} // namespace

} // namespace test_IssueListRules
