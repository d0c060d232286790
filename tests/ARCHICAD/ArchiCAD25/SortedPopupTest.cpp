// Sorted pop-ups filled in one pass: the entries stand exactly where adding
// them one at a time put them, including the odd places that rule gives.
#include "AddOnState.h"
#include "SortedPopup.h"

#include "DG.h"
#include "HostDriver.h"

#include "support/AddOnBundle.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace test_SortedPopup {

namespace {

const short dialog = 32500;
const short popup = 1;

struct Entry
{
    std::string text;
    std::uint32_t data;
    bool operator==(const Entry& other) const { return text == other.text && data == other.data; }
};

std::ostream& operator<<(std::ostream& out, const Entry& entry) { return out << entry.text << "#" << entry.data; }

// Adding one at a time, as the pop-ups were filled before: before the first entry
// after the fixed ones whose lower-case text is greater, user data 0 always last.
std::vector<Entry> OneByOne(std::vector<Entry> list, std::size_t fixed, const std::vector<Entry>& added)
{
    // Worked example: the list holds {All#0} with one fixed entry. Adding beta#7 finds nothing
    // greater and goes to the end. Adding Alpha#3 finds that "alpha" < "beta" and goes to index 1.
    for (const Entry& entry : added)
    {
        // The position defaults to the end. Entries with user data 0 never search, so they go last
        // at the time they are added.
        std::size_t position = list.size();
        if (entry.data != 0)
            for (std::size_t at = fixed; at < list.size(); ++at)
                if (GS::UniString(entry.text.c_str()).ToLowerCase()
                    < GS::UniString(list[at].text.c_str()).ToLowerCase())
                {
                    position = at;
                    break;
                }
        // Later entries can still be placed before an earlier user-data-0 entry, because that
        // entry takes part in their comparisons like any other.
        list.insert(list.begin() + static_cast<std::ptrdiff_t>(position), entry);
    }
    return list;
}

class SortedPopupFill : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Writes a bundle with a text table and a one-pop-up palette into the temp folder and
        // loads it. ASSERT_NO_FATAL_FAILURE ends SetUp if loading asserted.
        ASSERT_NO_FATAL_FAILURE(test_support::LoadBundleTexts(
            folder.Path() + "/bundle", "GUI_OK,Ok\n",
            R"({"dialogs": {"32500": {"kind": "palette", "title": "P", "width": 10, "height": 10,
                "items": [{"kind": "popup", "rect": [0, 0, 10, 10]}]}}})"));
        // Creating the palette must return its own id before any pop-up call can work.
        ASSERT_EQ(DGCreateDockablePalette(0, dialog, 0, nullptr, 0), dialog);
    }
    void TearDown() override
    {
        Host::Driver::Reset();
        AddOnState::Reset();
    }

    static void Fill(const std::vector<Entry>& entries)
    {
        for (const Entry& entry : entries)
        {
            // Positions start at 1, so appending means inserting at count + 1.
            const short position = static_cast<short>(DGPopUpGetItemCount(dialog, popup) + 1);
            DGPopUpInsertItem(dialog, popup, position);
            DGPopUpSetItemText(dialog, popup, position, entry.text.c_str());
            DGPopUpSetItemUserData(dialog, popup, position, static_cast<DGUserData>(entry.data));
        }
    }
    static std::vector<Entry> Entries()
    {
        std::vector<Entry> entries;
        for (int position = 1; position <= DGPopUpGetItemCount(dialog, popup); ++position)
            entries.push_back(
                Entry{DGPopUpGetItemText(dialog, popup, static_cast<short>(position)).ToUtf8(),
                      static_cast<std::uint32_t>(DGPopUpGetItemUserData(dialog, popup, static_cast<short>(position)))});
        return entries;
    }
    // Deleting at position 0 empties the pop-up before each case.
    static void Clear() { DGPopUpDeleteItem(dialog, popup, 0); }

    test_support::TempFolder folder;
};

TEST_F(SortedPopupFill, EntriesStandWhereAddingThemOneByOnePutThem)
{
    // Trace of "user data 0 goes last": m gives {m}. Then a#0 goes to the end: {m,a}. Then b < m
    // puts it at 0: {b,m,a}. Then z is not less than m or a: {b,m,a,z}.
    const struct
    {
        const char* name;
        std::vector<Entry> there;
        short fixed;
        std::vector<Entry> added;
        std::vector<Entry> expected;
    } cases[] = {
        {"letter case is ignored, equal texts keep their order",
         {{"All", 0}},
         1,
         {{"beta", 7}, {"Alpha", 3}, {"alpha", 4}, {"Delta", 5}},
         {{"All", 0}, {"Alpha", 3}, {"alpha", 4}, {"beta", 7}, {"Delta", 5}}},
        {"user data 0 goes last, and later entries pass it",
         {},
         0,
         {{"m", 1}, {"a", 0}, {"b", 2}, {"z", 3}},
         {{"b", 2}, {"m", 1}, {"a", 0}, {"z", 3}}},
        {"a pop-up shorter than its fixed part takes the first entry as fixed",
         {},
         1,
         {{"z", 1}, {"b", 2}, {"a", 3}},
         {{"z", 1}, {"a", 3}, {"b", 2}}},
        {"unsorted entries already there are passed until a greater one",
         {{"Header", 0}, {"q", 9}, {"c", 8}},
         1,
         {{"d", 1}, {"r", 2}, {"e", 3}},
         {{"Header", 0}, {"d", 1}, {"e", 3}, {"q", 9}, {"c", 8}, {"r", 2}}},
        {"no fixed part", {{"b", 1}}, 0, {{"a", 2}}, {{"a", 2}, {"b", 1}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Clear();
        Fill(c.there);
        SortedPopup sorted(dialog, popup, c.fixed);
        for (const Entry& entry : c.added)
            sorted.Add(entry.text.c_str(), entry.data);
        // Returns false because no entry asked to be selected.
        EXPECT_FALSE(sorted.Insert());
        EXPECT_EQ(Entries(), c.expected);
        // Checked against both the hand-written list and the reference model.
        EXPECT_EQ(Entries(), OneByOne(c.there, static_cast<std::size_t>(c.fixed), c.added));
    }
}

// Many entries of few distinct texts (ties, letter case, user data 0, entries
// already there): the same order as one at a time, as a second check of the cases above.
TEST_F(SortedPopupFill, ManyEntriesMatchAddingOneByOne)
{
    // Includes an empty text and two texts written as UTF-8 byte escapes.
    const char* const texts[] = {"a", "A", "ab", "Ab", "b", "B", "ba", "", "\xc3\xa9t\xc3\xa9", "\xc3\x89T\xc3\x89"};
    // A fixed seed makes each run draw the same entries, so a failure repeats.
    std::mt19937 generator(20240506);
    for (short fixed = 0; fixed <= 2; ++fixed)
    {
        SCOPED_TRACE(fixed);
        const auto make = [&](std::size_t count) {
            std::vector<Entry> entries;
            // About one entry in eight gets user data 0; the others get 1 to 1000.
            for (std::size_t i = 0; i < count; ++i)
                entries.push_back(Entry{texts[generator() % 10],
                                        static_cast<std::uint32_t>(generator() % 8 == 0 ? 0 : 1 + generator() % 1000)});
            return entries;
        };
        // Zero to three entries are already in the pop-up before the fill.
        const std::vector<Entry> there = make(static_cast<std::size_t>(generator() % 4));
        const std::vector<Entry> added = make(2000);
        Clear();
        Fill(there);
        SortedPopup sorted(dialog, popup, fixed);
        for (const Entry& entry : added)
            sorted.Add(entry.text.c_str(), entry.data);
        sorted.Insert();
        EXPECT_EQ(Entries(), OneByOne(there, static_cast<std::size_t>(fixed), added));
    }
}

TEST_F(SortedPopupFill, SelectsTheLastEntryAskedForWhereverItLands)
{
    Fill({{"Header", 0}});
    SortedPopup sorted(dialog, popup, 1);
    sorted.Add("Delta", 4, 4);
    sorted.Add("Beta", 2, -1);
    sorted.Add("Charlie", 3, 3);
    // After sorting, Alpha lands at position 2, right after the fixed header, and that is where
    // the selection is found.
    sorted.Add("Alpha", 1, 1);
    sorted.Add("Echo", 5, 9);
    // Returns true here because a selection was set.
    EXPECT_TRUE(sorted.Insert());
    EXPECT_EQ(DGPopUpGetSelected(dialog, popup), 2);
    EXPECT_EQ(DGPopUpGetItemText(dialog, popup, 2).ToUtf8(), "Alpha");

    // Nothing asked for: the pop-up keeps its choice.
    SortedPopup more(dialog, popup, 1);
    more.Add("Zulu", 6);
    EXPECT_FALSE(more.Insert());
    EXPECT_EQ(DGPopUpGetSelected(dialog, popup), 2);
    // An empty SortedPopup inserts nothing and returns false.
    EXPECT_FALSE(SortedPopup(dialog, popup, 1).Insert());
}

// Positions are shorts: entries beyond the last position one can reach are left out.
TEST_F(SortedPopupFill, KeepsWithinTheReachOfAShort)
{
    Fill({{"Header", 0}});
    SortedPopup sorted(dialog, popup, 1);
    // 40000 entries are more than short positions can reach. All labels have five digits, so text
    // order matches numeric order.
    for (std::uint32_t i = 0; i < 40000; ++i)
        sorted.Add(("Label " + std::to_string(10000 + i)).c_str(), i + 1);
    sorted.Insert();
    // The count is capped at MaxEntries, and the header counts toward it.
    ASSERT_EQ(DGPopUpGetItemCount(dialog, popup), SortedPopup::MaxEntries);
    EXPECT_EQ(DGPopUpGetItemText(dialog, popup, 2).ToUtf8(), "Label 10000");
    // MaxEntries - 1 added entries fit after the header and the smallest are kept, so the last one
    // is 10000 + MaxEntries - 2. For example, with a cap of 32767 that is "Label 42765".
    EXPECT_EQ(DGPopUpGetItemText(dialog, popup, SortedPopup::MaxEntries).ToUtf8(),
              "Label " + std::to_string(10000 + SortedPopup::MaxEntries - 2));
}

} // namespace

} // namespace test_SortedPopup
