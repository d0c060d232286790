/*
 * Tests the sorted component store behind a viewpoint. They cover adding components by GlobalId
 * and how texts are cut and narrowed, ordered walks and look-ups, cursor and iterator errors,
 * category counters, the capture budget, change marks, setters for refused duplicates, merging,
 * colour sets, trimming, copying, room reservation, and the packed and adopted forms. Each test
 * builds a StoreWorld, an offline project holding one test issue, and makes viewpoints on that
 * issue. Most tests are tables of cases, and each case runs in a fresh world so no state carries
 * over. Id makes GlobalIds whose text order matches their number order, so an expected order can
 * be written as numbers.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "IssueTestSupport.h"
#include "KV_Component.h"
#include "KV_ComponentIterator.h"
#include "KV_ComponentStore.h"
#include "KV_ErrorMessages.h"
#include "KV_ViewPoint.h"
#include "StringConversions.h"

namespace test_KV_ComponentStore {

using namespace Korvalith_internal;
using issue_test::ExpectCode;

namespace {

// Reaches the flag the server merge sets while it reads component documents.
class StoreViewPoint : public KV_ViewPoint
{
public:
    using KV_ViewPoint::KV_ViewPoint;
    // Sets the protected merge flag, so that the change-marks test can show that an addition made
    // during a merge does not mark the viewpoint as changed.
    void SetMerging(bool merging) { m_componentsMerging = merging; }
    // Exposes the protected change flag itself, which merge and adoption tests read where
    // HasChanges is not used.
    bool ComponentsChanged() const { return m_componentsChanged; }
};

// One offline project with a single test issue; every viewpoint a test makes through it shares
// that issue's rights and publish state.
struct StoreWorld
{
    StoreWorld() : world(KV_OperatingMode::OfflineFile)
    {
        // The issue is handed to the project right after creation; the raw pointer is kept so
        // cases can arrange rights and publishing on it.
        issue = new issue_test::TestIssue(world.project.get(), L"", false);
        world.project->AddIssue(issue);
    }

    // Each call gives a separate local viewpoint on the same issue, so a test can compare two
    // stores filled in different ways.
    std::unique_ptr<StoreViewPoint> NewViewPoint()
    {
        return std::make_unique<StoreViewPoint>(issue, L"", KV_InstantiationType::Local);
    }

    issue_test::IssueWorld world;
    issue_test::TestIssue* issue = nullptr;
};

// A valid 22-character GlobalId for a number; numbers order like their ids.
std::wstring Id(unsigned number)
{
    // The IFC alphabet in ascending character code.
    static const wchar_t digits[] = L"$0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz";
    // Unfilled leading places keep '$', the lowest character in the alphabet, so they act as zeros
    // and every id has the full 22 characters.
    std::wstring id(22, L'$');
    // Writes base-64 digits from the right. Id(65) sets place 21 to digits[1] = '0' and place 20
    // to digits[1] = '0', and leaves '$' in front. Because the digits ascend by character code and
    // all ids are the same length, text order matches numeric order.
    for (int i = 21; i >= 0 && number > 0; --i, number /= 64)
        id[static_cast<size_t>(i)] = digits[number % 64];
    return id;
}

// A record's text (ASCII) as the wide interface gives it.
std::wstring Wide(const char* text)
{
    // Widens byte by byte, which matches the stored text only because records hold ASCII.
    return std::wstring(text, text + std::strlen(text));
}

// Walks with the viewpoint's own cursor. The do-while reads the first record before any move, and
// MoveComponentIteratorToFirst throws NotSet on an empty store, so this helper is only called on
// non-empty stores.
std::vector<std::wstring> CursorWalk(KV_ViewPoint& viewPoint)
{
    std::vector<std::wstring> ids;
    viewPoint.MoveComponentIteratorToFirst();
    do
        ids.push_back(viewPoint.GetComponent()->GetIfcGlobalId());
    while (viewPoint.MoveComponentIteratorToNext());
    return ids;
}

// Walks with a separate KV_ComponentIterator. First also throws NotSet on an empty store, so the
// same precondition holds as for CursorWalk.
std::vector<std::wstring> IteratorWalk(KV_ViewPoint& viewPoint)
{
    std::vector<std::wstring> ids;
    KV_ComponentIterator iterator(&viewPoint);
    for (iterator.First(); !iterator.IsDone(); iterator.Next())
        ids.push_back(iterator.GetComponent()->GetIfcGlobalId());
    return ids;
}

// Expected state of a viewpoint: two counts, plus the three presence flags for the
// visible-special, visible-plain and hidden categories.
struct Counters
{
    long selected, colored;
    bool visibleSpecial, visiblePlain, hidden;
};

// Checks both counts, that each Has... query agrees with its count being above zero, and the three
// category flags; the label names the failing case.
void ExpectCounters(const KV_ViewPoint& viewPoint, const Counters& expected, const std::string& label)
{
    EXPECT_EQ(expected.selected, viewPoint.GetNumberOfSelectedComponents()) << label;
    EXPECT_EQ(expected.colored, viewPoint.GetNumberOfColoredComponents()) << label;
    EXPECT_EQ(expected.selected > 0, viewPoint.HasSelectedComponents()) << label;
    EXPECT_EQ(expected.colored > 0, viewPoint.HasColoredComponents()) << label;
    EXPECT_EQ(expected.visibleSpecial, viewPoint.HasVisibleSpecialComponents()) << label;
    EXPECT_EQ(expected.visiblePlain, viewPoint.HasVisibleComponents()) << label;
    EXPECT_EQ(expected.hidden, viewPoint.HasHiddenComponents()) << label;
}

TEST(KV_ComponentStoreTest, AddingCutsTextsRefusesDuplicatesAndKeepsCase)
{
    StoreWorld world;
    auto viewPoint = world.NewViewPoint();
    // Exactly 22 characters, so it is stored whole; the cases below vary case, length and the text
    // after the 22nd character.
    const std::wstring id = L"0123456789abcdefghijkl";
    struct Case
    {
        std::wstring guid;
        std::wstring colour;
        bool added;
    } cases[] = {
        {id, L"", true},
        {id, L"FF0000", false},                      // same GlobalId again
        {L"0123456789abcdefghijkL", L"", true},      // differs in case only
        {L"0123456789ABCDEFGHIJKLxyz", L"", true},   // 25 characters: the first 22 are kept
        {L"0123456789ABCDEFGHIJKLabc", L"", false},  // differs only after the 22nd
        {Id(7), L"0123456789", true},                // colour cut to 8
    };
    // CreateComponentInternal returns true only when it adds a new record. A refused call must
    // neither add a record nor change the held one.
    for (const Case& c : cases)
        EXPECT_EQ(c.added, viewPoint->CreateComponentInternal(c.guid.c_str(), c.colour.c_str(), false, true))
            << std::string(c.guid.begin(), c.guid.end());

    // Four of the six cases are added: the first, the case variant, the 25-character one, and
    // Id(7).
    EXPECT_EQ(4u, viewPoint->GetNumberOfComponents());
    // The colour "0123456789" keeps only its first 8 characters.
    EXPECT_EQ(L"01234567", viewPoint->FindComponent(Id(7))->GetColor());
    // The 25-character GlobalId was stored as its first 22 characters, and the look-up uses that
    // form.
    EXPECT_EQ(L"0123456789ABCDEFGHIJKL", viewPoint->FindComponent(L"0123456789ABCDEFGHIJKL")->GetIfcGlobalId());
    // A look-up with the long form finds what it was stored as.
    EXPECT_TRUE(viewPoint->ContainsComponent(L"0123456789ABCDEFGHIJKLxyz"));
    EXPECT_FALSE(viewPoint->FindComponent(id)->IsSelected());
    EXPECT_EQ(L"", viewPoint->FindComponent(id)->GetColor()); // the refused colour did not land
    // Differs from a stored id only in its last character, so it must not match.
    EXPECT_FALSE(viewPoint->ContainsComponent(L"0123456789ABCDEFGHIJKM"));
    // Only Id(7) carries a colour; the refused "FF0000" is not counted.
    EXPECT_EQ(1, viewPoint->GetNumberOfColoredComponents());
}

// Records hold ASCII. Wide and UTF-8 input narrow alike: a GlobalId with a
// character outside ASCII among its first 22 is refused, a colour keeps such
// characters as '?'.
TEST(KV_ComponentStoreTest, TextsOutsideAsciiNarrowAlikeFromWideAndUtf8)
{
    // Each case is added once as wide text and once as narrowed text, on two viewpoints in the
    // same world, and both stores must end up the same.
    const std::wstring ascii = L"0123456789ABCDEFGHIJKL";
    struct Case
    {
        const char* name;
        std::wstring guid;
        std::wstring colour;
        bool added;
        std::wstring storedColour;
    } cases[] = {
        {"plain ASCII", ascii, L"ff00AA", true, L"ff00AA"},
        {"outside ASCII after the 22nd character is cut off", ascii + L"\u00e9", L"", true, L""},
        {"outside ASCII as the 22nd character", ascii.substr(0, 21) + L"\u00e9", L"", false, L""},
        {"outside ASCII first", L"\u00e9" + ascii.substr(1), L"FF0000", false, L""},
        {"an empty GlobalId is kept as before", L"", L"", true, L""},
        {"colour: one '?' a character", ascii, L"F\u00e9F\U0001F600", true, L"F?F?"},
        {"colour: cut to 8 characters", ascii, L"\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9", true,
         L"????????"},
    };
    for (const Case& c : cases)
    {
        StoreWorld world;
        auto wide = world.NewViewPoint();
        auto narrow = world.NewViewPoint();
        // The narrow input is built by the project's own conversion, so both forms carry the same
        // characters.
        const std::string guid = VARZO::StringConversions::WstringToString(c.guid);
        const std::string colour = VARZO::StringConversions::WstringToString(c.colour);
        EXPECT_EQ(c.added, wide->CreateComponentInternal(c.guid.c_str(), c.colour.c_str(), false, true)) << c.name;
        EXPECT_EQ(c.added, narrow->CreateComponentInternal(guid.c_str(), colour.c_str(), false, true)) << c.name;
        for (KV_ViewPoint* viewPoint : {wide.get(), narrow.get()})
        {
            // A refused GlobalId leaves the store empty, so the checks below apply only to added
            // cases.
            ASSERT_EQ(c.added ? 1u : 0u, viewPoint->GetNumberOfComponents()) << c.name;
            if (!c.added)
                continue;
            // The look-up uses the GlobalId as given. For the 23-character case this also shows
            // that look-ups cut the key just as additions do.
            const KV_Component* view = viewPoint->FindComponent(c.guid);
            EXPECT_EQ(c.guid.substr(0, 22), view->GetIfcGlobalId()) << c.name;
            EXPECT_EQ(c.storedColour, view->GetColor()) << c.name;
            // A colour made only of '?' still counts as a colour; only an empty one does not.
            EXPECT_EQ(c.storedColour.empty() ? 0 : 1, viewPoint->GetNumberOfColoredComponents()) << c.name;
        }
    }
}

// A refused GlobalId takes nothing: no duplicate to act on, no room of the
// capture budget; a look-up with one finds nothing and places it by character code.
TEST(KV_ComponentStoreTest, RefusedGlobalIdsLeaveTheStoreAsItWas)
{
    // 21 'A's followed by a character outside ASCII in the 22nd place, so it is refused.
    const std::wstring outside = std::wstring(21, L'A') + L"\u00e9";
    StoreWorld world;
    auto viewPoint = world.NewViewPoint();
    // These two are stored at positions 0 and 1, because "AAA...z" sorts before "BBB...".
    viewPoint->CreateComponentInternal((std::wstring(21, L'A') + L"z").c_str(), L"", false, true);
    viewPoint->CreateComponentInternal(std::wstring(22, L'B').c_str(), L"", false, true);

    // The duplicate refusal comes first; the non-ASCII refusal after it becomes the last refusal.
    EXPECT_FALSE(viewPoint->CreateComponentInternal(std::wstring(22, L'B').c_str(), L"", false, true));
    EXPECT_FALSE(viewPoint->CreateComponentInternal(outside.c_str(), L"", false, true));
    // The last refusal left no held record behind, so both duplicate setters must leave the counts
    // at zero.
    viewPoint->SetDuplicateComponentColor(L"FF0000");
    viewPoint->SetDuplicateComponentSelected();
    EXPECT_EQ(0, viewPoint->GetNumberOfColoredComponents());
    EXPECT_EQ(0, viewPoint->GetNumberOfSelectedComponents());
    EXPECT_EQ(2u, viewPoint->GetNumberOfComponents());

    // A miss still writes the insertion point, and the narrow look-up below must report the same
    // place.
    unsigned long position = 0;
    EXPECT_FALSE(viewPoint->FindComponentIndex(outside, position));
    EXPECT_EQ(1u, position); // after "AAA...z": 'z' sorts before any character outside ASCII
    position = 0;
    EXPECT_FALSE(viewPoint->FindComponentIndex(VARZO::StringConversions::WstringToString(outside).c_str(), position));
    EXPECT_EQ(1u, position);
    EXPECT_FALSE(viewPoint->ContainsComponent(outside));

    // Capture: the refused special component does not count towards the maximum.
    auto captured = world.NewViewPoint();
    // A budget of one component, so any further plain capture would exceed it.
    captured->SetMaxNumberOfComponents(1);
    captured->CreateComponent(Id(1), L"", false, true);
    captured->ResetChangedFlag();
    // A selected capture, which would count as special if its GlobalId were accepted.
    const KV_Component* view = captured->CreateComponent(outside, L"", true, true);
    EXPECT_EQ(Id(1), view->GetIfcGlobalId()); // the view still names the last one added
    // The refused capture neither adds a record nor marks the viewpoint as changed.
    EXPECT_FALSE(captured->HasChanges());
    // Had the refused one counted, this special one would empty the store.
    captured->CreateComponent(Id(2), L"FF0000", false, true);
    // Both stay because the refused capture spent none of the budget.
    EXPECT_EQ((std::vector<std::wstring>{Id(1), Id(2)}), IteratorWalk(*captured));

    // Colour sets are found by the colour as given.
    captured->CreateComponentInternal(Id(3).c_str(), L"F\u00e9F", false, true);
    captured->CreateColorSets();
    // Starts at 9 so the test can see that the found index was written.
    unsigned long set = 9;
    // The colour is given as wide text with the non-ASCII character, narrowed the same way, and
    // finds the set stored as "F?F".
    EXPECT_TRUE(captured->FindColorIndex(L"F\u00e9F", set));
    EXPECT_EQ(L"F?F", captured->GetColorByColorSetIndex(set));
}

// Input in ascending, descending and random order, with duplicates and
// look-ups in between, always walks and finds in GlobalId order.
TEST(KV_ComponentStoreTest, WalksAndFindsInGlobalIdOrderWhateverTheInputOrder)
{
    // Each case maps an addition's index to a GlobalId number and gives how many additions it
    // makes.
    struct Case
    {
        const char* name;
        unsigned count;
        std::function<unsigned(unsigned)> number;
    } cases[] = {
        {"ascending", 3000, [](unsigned i) { return i * 3; }},
        {"descending small", 40, [](unsigned i) { return (40 - i) * 3; }},
        {"descending", 3000, [](unsigned i) { return (3000 - i) * 3; }},
        {"random with duplicates", 6000, [](unsigned i) { return (i * 2654435761u) % 4001u; }},
        {"ascending then a few out of order", 2000, [](unsigned i) { return i < 1990 ? i * 2 : (i - 1990) * 101 + 1; }},
    };
    for (const Case& c : cases)
    {
        StoreWorld world;
        auto viewPoint = world.NewViewPoint();
        // std::map keeps its keys in the same order the store must use, since Id ranks by
        // wide-string comparison.
        std::map<std::wstring, bool> expected; // GlobalId -> selected
        for (unsigned i = 0; i < c.count; ++i)
        {
            const std::wstring id = Id(c.number(i));
            const bool selected = i % 3 == 0;
            // emplace reports false for a repeated id, which is exactly when the store must refuse
            // the addition.
            const bool isNew = expected.emplace(id, selected).second;
            ASSERT_EQ(isNew, viewPoint->CreateComponentInternal(id.c_str(), L"", selected, true)) << c.name << " " << i;
            // Every 997th addition, starting with the first, checks a look-up part-way through,
            // when the store holds only part of the data.
            if (i % 997 == 0)
            {
                // Reads in between must see every addition so far.
                unsigned long position = 0;
                ASSERT_TRUE(viewPoint->FindComponentIndex(id, position)) << c.name;
                // The expected position is the id's rank among the ids added so far.
                ASSERT_EQ(static_cast<unsigned long>(std::distance(expected.begin(), expected.find(id))), position)
                    << c.name;
            }
        }

        std::vector<std::wstring> ids;
        for (const auto& entry : expected)
            ids.push_back(entry.first);
        ASSERT_EQ(ids.size(), viewPoint->GetNumberOfComponents()) << c.name;
        EXPECT_EQ(ids, CursorWalk(*viewPoint)) << c.name;
        EXPECT_EQ(ids, IteratorWalk(*viewPoint)) << c.name;
        long selected = 0;
        for (const auto& entry : expected)
            selected += entry.second ? 1 : 0;
        EXPECT_EQ(selected, viewPoint->GetNumberOfSelectedComponents()) << c.name;

        // Every stored id is found at its rank; an absent one reports where it would go.
        for (size_t rank = 0; rank < ids.size(); rank += 97)
        {
            unsigned long position = 0;
            EXPECT_TRUE(viewPoint->FindComponentIndex(ids[rank].c_str(), position));
            EXPECT_EQ(rank, position);
            // The record found by position holds the same narrow GlobalId.
            EXPECT_EQ(ids[rank], Wide(viewPoint->GetInternalComponent(position)->ifcGuid));
        }
        // Id(12006) lies beyond the largest number any case makes, which is 9000, so it is absent.
        // upper_bound then gives the count, and the 99 starting value shows the position was
        // written.
        unsigned long position = 99;
        EXPECT_FALSE(viewPoint->FindComponentIndex(Id(4002 * 3), position)) << c.name;
        EXPECT_EQ(static_cast<unsigned long>(std::upper_bound(ids.begin(), ids.end(), Id(4002 * 3)) - ids.begin()),
                  position)
            << c.name;
    }
}

TEST(KV_ComponentStoreTest, CursorMovesAndTheirErrors)
{
    StoreWorld world;
    auto viewPoint = world.NewViewPoint();

    // On an empty store, every cursor move or read throws NotSet with the "empty" message.
    for (const auto& move : std::vector<std::function<void()>>{
             [&] { viewPoint->MoveComponentIteratorToFirst(); },
             [&] { viewPoint->MoveComponentIteratorToNext(); },
             [&] { viewPoint->AtLastComponent(); },
             [&] { viewPoint->MoveComponentIteratorToIfcGuid(Id(1)); },
             [&] { viewPoint->MoveComponentIteratorToIndex(0); },
             [&] { viewPoint->GetComponent(); },
             [&] { viewPoint->GetInternalComponent(); },
             [&] { viewPoint->GetInternalComponent(0); },
         })
        ExpectCode(KV_ErrorCode::NotSet, move, L"Component collection is empty");
    // A look-up by GlobalId throws NotFound instead of NotSet.
    ExpectCode(
        KV_ErrorCode::NotFound, [&] { viewPoint->FindComponent(Id(1)); }, L"Component not found");
    // A miss on an empty store writes insertion point 0 over the 5.
    unsigned long position = 5;
    EXPECT_FALSE(viewPoint->FindComponentIndex(Id(1), position));
    EXPECT_EQ(0u, position);

    // Added out of order, so index 2 holds Id(30), the largest.
    for (unsigned n : {30u, 10u, 20u})
        viewPoint->CreateComponentInternal(Id(n).c_str(), L"", false, true);
    viewPoint->MoveComponentIteratorToIndex(2);
    EXPECT_TRUE(viewPoint->AtLastComponent());
    EXPECT_FALSE(viewPoint->MoveComponentIteratorToNext());
    EXPECT_EQ(Id(30), viewPoint->GetComponent()->GetIfcGlobalId());
    EXPECT_EQ(Id(30), Wide(viewPoint->GetInternalComponent()->ifcGuid));
    // An index equal to the count is already out of range.
    ExpectCode(
        KV_ErrorCode::OutOfRange, [&] { viewPoint->MoveComponentIteratorToIndex(3); }, L"Index out of range");
    ExpectCode(KV_ErrorCode::OutOfRange, [&] { viewPoint->GetInternalComponent(3); });

    // A failed search leaves the cursor; FindComponent re-points the view only.
    EXPECT_FALSE(viewPoint->MoveComponentIteratorToIfcGuid(Id(15)));
    EXPECT_TRUE(viewPoint->AtLastComponent());
    // After FindComponent, GetComponent names Id(10), yet AtLastComponent shows the cursor still
    // sits on the last record.
    EXPECT_EQ(Id(10), viewPoint->FindComponent(Id(10))->GetIfcGlobalId());
    EXPECT_EQ(Id(10), viewPoint->GetComponent()->GetIfcGlobalId());
    EXPECT_TRUE(viewPoint->AtLastComponent());
    // A successful search does move the cursor, and Next then continues from the new place.
    EXPECT_TRUE(viewPoint->MoveComponentIteratorToIfcGuid(Id(20)));
    EXPECT_FALSE(viewPoint->AtLastComponent());
    EXPECT_TRUE(viewPoint->MoveComponentIteratorToNext());
    EXPECT_EQ(Id(30), viewPoint->GetComponent()->GetIfcGlobalId());
}

TEST(KV_ComponentStoreTest, IteratorRunsOutQuietlyAndRefusesAnEmptyStore)
{
    StoreWorld world;
    auto viewPoint = world.NewViewPoint();
    KV_ComponentIterator iterator(viewPoint.get());
    // An iterator on an empty store throws on First and on GetComponent, but IsDone still answers
    // true.
    ExpectCode(KV_ErrorCode::NotSet, [&] { iterator.First(); });
    ExpectCode(KV_ErrorCode::NotSet, [&] { iterator.GetComponent(); });
    EXPECT_TRUE(iterator.IsDone());

    // Added in reverse, so First must land on Id(1).
    viewPoint->CreateComponentInternal(Id(2).c_str(), L"", false, true);
    viewPoint->CreateComponentInternal(Id(1).c_str(), L"", false, true);
    iterator.First();
    EXPECT_EQ(Id(1), iterator.GetComponent()->GetIfcGlobalId());
    // Next returns true when it reaches a record and false when it runs past the end. Further
    // calls stay false, and GetComponent keeps naming the last record.
    EXPECT_TRUE(iterator.Next());
    EXPECT_FALSE(iterator.Next());
    EXPECT_TRUE(iterator.IsDone());
    EXPECT_FALSE(iterator.Next());
    EXPECT_EQ(Id(2), iterator.GetComponent()->GetIfcGlobalId());
}

// A view handed out keeps naming its record when the store grows or is
// trimmed, and names none once the store is emptied.
TEST(KV_ComponentStoreTest, CursorViewSurvivesGrowthTrimAndEmptying)
{
    StoreWorld world;
    auto viewPoint = world.NewViewPoint();
    viewPoint->CreateComponentInternal(Id(5).c_str(), L"00FF00", false, true);
    viewPoint->MoveComponentIteratorToFirst();
    // A view taken from the cursor; the same record is also held by an iterator.
    KV_Component* view = viewPoint->GetComponent();
    KV_ComponentIterator iterator(viewPoint.get());
    iterator.First();

    // Ids 55001 through 100000 all sort after Id(5), so Id(5) stays at position 0 while the arrays
    // are replaced.
    for (unsigned i = 0; i < 45000; ++i) // two regrowths of the arrays
        viewPoint->CreateComponentInternal(Id(100000 - i).c_str(), L"", false, true);
    EXPECT_EQ(Id(5), view->GetIfcGlobalId());
    EXPECT_EQ(Id(5), iterator.GetComponent()->GetIfcGlobalId());

    // Id(5) carries a colour, so it counts as special and survives the trim. The 45000 plain
    // visible ones are dropped.
    viewPoint->DeleteVisibleOnlyComponents();
    EXPECT_EQ(1u, viewPoint->GetNumberOfComponents());
    EXPECT_EQ(L"00FF00", view->GetColor());

    // Once the store is emptied, both the view and the iterator throw NotSet instead of naming a
    // record.
    viewPoint->DeleteComponents();
    ExpectCode(KV_ErrorCode::NotSet, [&] { view->GetIfcGlobalId(); });
    ExpectCode(KV_ErrorCode::NotSet, [&] { iterator.GetComponent(); });
}

// Input taken from the store's own records while the addition grows the store.
TEST(KV_ComponentStoreTest, AddingFromItsOwnRecordsWhileGrowing)
{
    struct Case
    {
        const char* name;
        std::function<bool(KV_ViewPoint&)> add;
    } cases[] = {
        {"texts",
         [](KV_ViewPoint& vp) {
             // The GlobalId and colour pointers point into the store's own record at position 5.
             const KV_ComponentRecord* held = vp.GetInternalComponent(5);
             return vp.CreateComponentInternal(held->ifcGuid, held->color, true, true);
         }},
        {"whole record", [](KV_ViewPoint& vp) { return vp.CreateComponentInternal(vp.GetInternalComponent(5)); }},
    };
    for (const Case& c : cases)
    {
        StoreWorld world;
        auto viewPoint = world.NewViewPoint();
        // Position 5 holds Id(5), so both kinds of addition are duplicates.
        for (unsigned n = 0; n < 20000; ++n) // exactly one step of room
            viewPoint->CreateComponentInternal(Id(n).c_str(), L"", false, true);
        // The duplicate is refused. Even though its input lives inside the store, it adds nothing
        // and its selected flag lands nowhere.
        EXPECT_FALSE(c.add(*viewPoint)) << c.name;
        EXPECT_EQ(20000u, viewPoint->GetNumberOfComponents()) << c.name;
        EXPECT_FALSE(viewPoint->HasSelectedComponents()) << c.name;
    }
}

// The table shows the category rules. A record is special when it is selected or coloured.
// Visible-special counts visible special records, visible-plain counts visible plain ones, and
// hidden counts only plain hidden ones.
TEST(KV_ComponentStoreTest, CategoryCounters)
{
    struct Case
    {
        const char* name;
        const wchar_t* colour;
        bool selected, visible;
        Counters expected;
    } cases[] = {
        {"visible plain", L"", false, true, {0, 0, false, true, false}},
        {"hidden plain", L"", false, false, {0, 0, false, false, true}},
        {"hidden selected", L"", true, false, {1, 0, false, false, false}},
        {"visible selected", L"", true, true, {1, 0, true, false, false}},
        {"visible coloured", L"FF0000", false, true, {0, 1, true, false, false}},
        {"hidden coloured and selected", L"FF0000", true, false, {1, 1, false, false, false}},
    };
    for (const Case& c : cases)
    {
        StoreWorld world;
        auto viewPoint = world.NewViewPoint();
        // One component with the case's colour and flags.
        viewPoint->CreateComponentInternal(Id(1).c_str(), c.colour, c.selected, c.visible);
        ExpectCounters(*viewPoint, c.expected, c.name);
        // The duplicate is refused even though it is coloured and selected, so every counter stays
        // as before.
        viewPoint->CreateComponentInternal(Id(1).c_str(), L"AA", true, true); // refused: counts nothing
        ExpectCounters(*viewPoint, c.expected, c.name);
        // DeleteComponents resets every counter to zero.
        viewPoint->DeleteComponents();
        ExpectCounters(*viewPoint, {0, 0, false, false, false}, c.name);
    }
}

// The capture budget. Each step is one CreateComponent call; the table gives
// the components held afterwards (GlobalId number and visible flag).
TEST(KV_ComponentStoreTest, CaptureBudgetPrefersSpecialComponents)
{
    struct Step
    {
        unsigned number;
        const wchar_t* colour;
        bool selected;
        bool visible;
    };
    struct Held
    {
        unsigned number;
        bool visible;
    };
    struct Case
    {
        const char* name;
        // The capture budget, in components, for this case.
        unsigned long maximum;
        std::vector<Step> steps;
        std::vector<Held> held;
        Counters counters;
    } cases[] = {
        {"more selected than the maximum keeps none, and none after",
         3,
         {{1, L"", true, true}, {2, L"", true, true}, {3, L"", true, true}, {4, L"", true, true}, {5, L"", true, true},
          {6, L"", false, true}},
         {},
         {0, 0, false, false, false}},
        {"full with plain ones: the coloured one stays, hidden",
         3,
         {{1, L"", false, true}, {2, L"", false, true}, {3, L"FF0000", false, true}, {4, L"", false, true}},
         {{3, false}},
         {0, 1, true, false, false}},
        {"after the cut plain ones are dropped and selected ones come hidden",
         3,
         {{1, L"", false, true}, {2, L"", false, true}, {3, L"FF0000", false, true}, {4, L"", false, true},
          {5, L"", false, true}, {6, L"", true, true}},
         {{3, false}, {6, false}},
         {1, 1, true, false, false}},
        {"duplicates count nothing",
         3,
         {{1, L"", true, true}, {1, L"", true, true}, {2, L"", true, true}, {2, L"", false, true},
          {3, L"", true, true}},
         {{1, true}, {2, true}, {3, true}},
         {3, 0, true, false, false}},
        {"within the maximum everything is kept",
         10000,
         {{2, L"", false, false}, {1, L"", false, true}, {3, L"12", true, true}},
         {{1, true}, {2, false}, {3, true}},
         {1, 1, true, true, true}},
    };
    for (const Case& c : cases)
    {
        StoreWorld world;
        auto viewPoint = world.NewViewPoint();
        // Each case starts with a capture-side removal on an empty store before setting the
        // maximum.
        viewPoint->RemoveAllComponents();
        viewPoint->SetMaxNumberOfComponents(c.maximum);
        for (const Step& step : c.steps)
            viewPoint->CreateComponent(Id(step.number), step.colour, step.selected, step.visible);
        // Called once after the steps and before anything is read.
        viewPoint->FinalizeComponentAddition();

        ASSERT_EQ(c.held.size(), viewPoint->GetNumberOfComponents()) << c.name;
        for (size_t i = 0; i < c.held.size(); ++i)
        {
            // Records come back in GlobalId order, matching the order of the held table.
            const KV_ComponentRecord* record = viewPoint->GetInternalComponent(i);
            EXPECT_EQ(Id(c.held[i].number), Wide(record->ifcGuid)) << c.name;
            EXPECT_EQ(c.held[i].visible, record->visible) << c.name;
        }
        ExpectCounters(*viewPoint, c.counters, c.name);
    }
}

TEST(KV_ComponentStoreTest, CaptureReturnsTheViewOfWhatItTouched)
{
    StoreWorld world;
    auto viewPoint = world.NewViewPoint();
    // The default maximum is 10000. Asking for 30000 gives 25000, the highest value that can be
    // set.
    EXPECT_EQ(10000u, viewPoint->GetMaxNumberOfComponents());
    viewPoint->SetMaxNumberOfComponents(30000);
    EXPECT_EQ(25000u, viewPoint->GetMaxNumberOfComponents());

    KV_Component* view = viewPoint->CreateComponent(Id(1), L"", true, true);
    EXPECT_EQ(Id(1), view->GetIfcGlobalId());
    viewPoint->CreateComponent(Id(2), L"", false, true);
    // The duplicate is not changed by the later flags. The returned view is the held record, still
    // selected and with no colour.
    view = viewPoint->CreateComponent(Id(1), L"FF", false, false); // duplicate: the held record
    EXPECT_EQ(Id(1), view->GetIfcGlobalId());
    EXPECT_TRUE(view->IsSelected());
    EXPECT_EQ(L"", view->GetColor());
    EXPECT_EQ(0, viewPoint->GetNumberOfColoredComponents());
    // The two earlier additions marked the viewpoint as changed.
    EXPECT_TRUE(viewPoint->HasChanges());
}

TEST(KV_ComponentStoreTest, CaptureNeedsTheRightAndNoPublish)
{
    struct Case
    {
        const char* name;
        std::function<void(issue_test::TestIssue&)> arrange;
        // A reference to the expected message constant, compared with the thrown text.
        const std::wstring& text;
    } cases[] = {
        {"without the right", [](issue_test::TestIssue& issue) { issue.Deny(KV_Operation::IssueCreateViewPoint); },
         ERROR_MSG_OperationDenied},
        {"while publishing", [](issue_test::TestIssue& issue) { issue.SetPublishing(true); }, ERROR_MSG_PublishActive},
    };
    for (const Case& c : cases)
    {
        StoreWorld world;
        c.arrange(*world.issue); // the right is read when the viewpoint is made
        auto viewPoint = world.NewViewPoint();
        viewPoint->CreateComponentInternal(Id(1).c_str(), L"", false, true); // bulk filling is not checked
        viewPoint->ResetChangedFlag();
        // Both capture calls refuse with OperationDenied and the case's text. The store keeps its
        // one record and stays unchanged.
        ExpectCode(
            KV_ErrorCode::OperationDenied, [&] { viewPoint->CreateComponent(Id(2), L"", true, true); }, c.text);
        ExpectCode(
            KV_ErrorCode::OperationDenied, [&] { viewPoint->RemoveAllComponents(); }, c.text);
        EXPECT_EQ(1u, viewPoint->GetNumberOfComponents()) << c.name;
        EXPECT_FALSE(viewPoint->HasChanges()) << c.name;
        world.issue->SetPublishing(false);
    }
}

// After ResetChangedFlag, each action shows whether it marks the viewpoint as changed. Additions
// and RemoveAllComponents do. A merge-time addition, a refused duplicate, Delete, Discard, and the
// view's flag setters do not.
TEST(KV_ComponentStoreTest, ChangeMarks)
{
    struct Case
    {
        const char* name;
        std::function<void(StoreViewPoint&)> act;
        bool changed;
    } cases[] = {
        {"local addition", [](StoreViewPoint& vp) { vp.CreateComponentInternal(Id(9).c_str(), L"", false, true); },
         true},
        {"addition while merging",
         [](StoreViewPoint& vp) {
             vp.SetMerging(true);
             vp.CreateComponentInternal(Id(9).c_str(), L"", false, true);
         },
         false},
        {"refused duplicate", [](StoreViewPoint& vp) { vp.CreateComponentInternal(Id(1).c_str(), L"", true, true); },
         false},
        {"whole record",
         [](StoreViewPoint& vp) {
             // A zeroed record whose GlobalId is just "Z", which is new, so it is added and marks
             // the change.
             KV_Component::component record{};
             record.ifcGuid[0] = 'Z';
             vp.CreateComponentInternal(&record);
         },
         true},
        {"remove all", [](StoreViewPoint& vp) { vp.RemoveAllComponents(); }, true},
        {"delete", [](StoreViewPoint& vp) { vp.DeleteComponents(); }, false},
        {"discard", [](StoreViewPoint& vp) { vp.DiscardComponents(); }, false},
        {"flag setters of the view",
         [](StoreViewPoint& vp) {
             vp.FindComponent(Id(1))->SetVisible(false);
             vp.FindComponent(Id(1))->SetSelected(true);
         },
         false},
    };
    for (const Case& c : cases)
    {
        StoreWorld world;
        auto viewPoint = world.NewViewPoint();
        viewPoint->CreateComponentInternal(Id(1).c_str(), L"", false, true);
        viewPoint->ResetChangedFlag();
        c.act(*viewPoint);
        EXPECT_EQ(c.changed, viewPoint->HasChanges()) << c.name;
    }

    // A merge leaves a change recorded earlier in place.
    StoreWorld world;
    auto viewPoint = world.NewViewPoint();
    viewPoint->CreateComponentInternal(Id(1).c_str(), L"", false, true);
    viewPoint->SetMerging(true);
    viewPoint->CreateComponentInternal(Id(2).c_str(), L"", false, true);
    EXPECT_TRUE(viewPoint->ComponentsChanged());
}

TEST(KV_ComponentStoreTest, DuplicateSettersActOnTheLastRefusedRecord)
{
    StoreWorld world;
    auto viewPoint = world.NewViewPoint();
    // Before any refusal they touch nothing.
    viewPoint->CreateComponentInternal(Id(1).c_str(), L"", false, false);
    viewPoint->CreateComponentInternal(Id(2).c_str(), L"", false, false);
    viewPoint->SetDuplicateComponentSelected();
    viewPoint->SetDuplicateComponentColor(L"FF0000");
    EXPECT_FALSE(viewPoint->GetInternalComponent(0)->selected);
    EXPECT_EQ(0, viewPoint->GetNumberOfColoredComponents());

    // The numbers fall between 3 and 1002, scattered and with repeats, so Id(1) and Id(2) remain
    // the smallest.
    for (unsigned n = 0; n < 700; ++n) // beyond the small-store path
        viewPoint->CreateComponentInternal(Id((n * 7919u) % 1000u + 3).c_str(), L"", false, false);
    // Id(1) is refused, and this refusal makes it the record the setters act on.
    EXPECT_FALSE(viewPoint->CreateComponentInternal(Id(1).c_str(), L"AA", false, true));
    viewPoint->CreateComponentInternal(Id(0).c_str(), L"", false, false); // a later addition does not matter
    viewPoint->SetDuplicateComponentSelected();
    // Selecting twice still counts one selected record.
    viewPoint->SetDuplicateComponentSelected();
    viewPoint->SetDuplicateComponentVisible();
    // Cut to its first 8 characters, as additions cut colours.
    viewPoint->SetDuplicateComponentColor(L"123456789");
    viewPoint->SetDuplicateComponentColor(L"BBBBBB"); // keeps the first colour
    const KV_Component* view = viewPoint->FindComponent(Id(1));
    EXPECT_TRUE(view->IsSelected());
    EXPECT_TRUE(view->IsVisible());
    EXPECT_EQ(L"12345678", view->GetColor());
    EXPECT_EQ(1, viewPoint->GetNumberOfSelectedComponents());
    EXPECT_EQ(1, viewPoint->GetNumberOfColoredComponents());
    // Now selected, coloured and visible, so it counts as visible special.
    EXPECT_TRUE(viewPoint->HasVisibleSpecialComponents());

    // An empty colour leaves the record uncoloured but is counted.
    EXPECT_FALSE(viewPoint->CreateComponentInternal(Id(2).c_str(), L"", false, false));
    viewPoint->SetDuplicateComponentColor(L"");
    EXPECT_EQ(L"", viewPoint->FindComponent(Id(2))->GetColor());
    EXPECT_EQ(2, viewPoint->GetNumberOfColoredComponents());
}

TEST(KV_ComponentStoreTest, MergeAddsTheOthersNewComponents)
{
    StoreWorld world;
    auto target = world.NewViewPoint();
    auto other = world.NewViewPoint();
    // The target holds Id(2) selected and visible; the other store holds Id(1) coloured, Id(2)
    // selected and Id(3), all hidden.
    target->CreateComponentInternal(Id(2).c_str(), L"", true, true);
    for (unsigned n : {3u, 2u, 1u})
        other->CreateComponentInternal(Id(n).c_str(), n == 1 ? L"FF" : L"", n == 2, false);
    target->ResetChangedFlag();

    // The other's new components are inserted in GlobalId order. The target keeps its own record
    // for Id(2).
    target->MergeComponents(other.get());
    EXPECT_EQ((std::vector<std::wstring>{Id(1), Id(2), Id(3)}), IteratorWalk(*target));
    EXPECT_TRUE(target->FindComponent(Id(2))->IsVisible()); // the held one stays
    // The target's one selected plus the other's one selected give 2, even though both are Id(2).
    EXPECT_EQ(2, target->GetNumberOfSelectedComponents());  // the other's counts, as they stand
    EXPECT_EQ(1, target->GetNumberOfColoredComponents());
    EXPECT_TRUE(target->HasChanges());

    target->ResetChangedFlag();
    // Merging a viewpoint with itself, or with null, adds nothing and leaves the change flag
    // clear.
    target->MergeComponents(target.get());
    target->MergeComponents(nullptr);
    EXPECT_EQ(3u, target->GetNumberOfComponents());
    EXPECT_FALSE(target->HasChanges());
}

TEST(KV_ComponentStoreTest, ColorSetsGroupByColourInGlobalIdOrder)
{
    StoreWorld world;
    auto viewPoint = world.NewViewPoint();
    // Before CreateColorSets, set queries throw ColorSetsNotCreated.
    ExpectCode(
        KV_ErrorCode::ColorSetsNotCreated, [&] { viewPoint->GetColorByColorSetIndex(0); },
        ERROR_MSG_ColorSetsNotCreated);
    viewPoint->CreateComponentInternal(Id(3).c_str(), L"FF0000", false, true);
    viewPoint->CreateComponentInternal(Id(1).c_str(), L"FF0000", false, true);
    viewPoint->CreateComponentInternal(Id(2).c_str(), L"00FF00", false, true);
    // Uncoloured, so it belongs to no set.
    viewPoint->CreateComponentInternal(Id(4).c_str(), L"", true, true);
    viewPoint->CreateColorSets();

    struct Set
    {
        std::wstring colour;
        std::vector<unsigned> members;
    };
    // Checks the number of sets, then each set's colour and each member's GlobalId in order.
    const auto expectSets = [&](const std::vector<Set>& sets) {
        ASSERT_EQ(sets.size(), viewPoint->GetNumberOfColorSets());
        for (unsigned long s = 0; s < sets.size(); ++s)
        {
            EXPECT_EQ(sets[s].colour, viewPoint->GetColorByColorSetIndex(s));
            ASSERT_EQ(sets[s].members.size(), viewPoint->GetNumberOfComponentsByColorSetIndex(s));
            for (unsigned long m = 0; m < sets[s].members.size(); ++m)
                EXPECT_EQ(Id(sets[s].members[m]),
                          viewPoint->ReferenceComponentByColorSetAndComponentIndex(s, m)->GetIfcGlobalId());
        }
    };
    // Sets are ordered by colour text, "00FF00" before "FF0000", and members by GlobalId, so Id(1)
    // comes before Id(3).
    expectSets({{L"00FF00", {2}}, {L"FF0000", {1, 3}}});

    unsigned long set = 99;
    // A hit gives the set's index. A miss writes the insertion point: "0000FF" sorts before both
    // colours, so it gives 0.
    EXPECT_TRUE(viewPoint->FindColorIndex(L"FF0000", set));
    EXPECT_EQ(1u, set);
    EXPECT_FALSE(viewPoint->FindColorIndex(L"0000FF", set));
    EXPECT_EQ(0u, set);
    // Set index 2 equals the number of sets, and member 1 is past set 0's single member, so both
    // are out of range.
    ExpectCode(
        KV_ErrorCode::OutOfRange, [&] { viewPoint->GetColorByColorSetIndex(2); }, L"Index out of range");
    ExpectCode(KV_ErrorCode::OutOfRange, [&] { viewPoint->GetNumberOfComponentsByColorSetIndex(2); });
    ExpectCode(KV_ErrorCode::OutOfRange, [&] { viewPoint->ReferenceComponentByColorSetAndComponentIndex(0, 1); });

    // Without a change the sets are kept; a new coloured component rebuilds them.
    viewPoint->CreateColorSets();
    expectSets({{L"00FF00", {2}}, {L"FF0000", {1, 3}}});
    viewPoint->CreateComponentInternal(Id(0).c_str(), L"0000FF", false, true);
    // Adding a coloured component does not rebuild the sets until CreateColorSets is called again.
    expectSets({{L"00FF00", {2}}, {L"FF0000", {1, 3}}});
    viewPoint->CreateColorSets();
    // The new colour sorts first, so every earlier set moves up by one index.
    expectSets({{L"0000FF", {0}}, {L"00FF00", {2}}, {L"FF0000", {1, 3}}});
}

// Sets built before the store is emptied or trimmed are dropped with it: no
// query reads a record that is gone, and the next build starts afresh.
TEST(KV_ComponentStoreTest, ColorSetsDoNotOutliveTheRecords)
{
    struct Case
    {
        const char* name;
        std::function<void(KV_ViewPoint&)> empty;
    } cases[] = {
        {"remove all", [](KV_ViewPoint& vp) { vp.RemoveAllComponents(); }},
        {"delete", [](KV_ViewPoint& vp) { vp.DeleteComponents(); }},
        {"discard", [](KV_ViewPoint& vp) { vp.DiscardComponents(); }},
        {"allocate nothing", [](KV_ViewPoint& vp) { vp.AllocateComponentMemory(0); }},
        {"discard collections", [](KV_ViewPoint& vp) { vp.DiscardCollections(); }},
        {"keep only special ones", [](KV_ViewPoint& vp) { vp.DeleteVisibleOnlyComponents(); }},
    };
    for (const Case& c : cases)
    {
        StoreWorld world;
        auto viewPoint = world.NewViewPoint();
        // Every tenth of the 50 components is coloured, giving one set of five members.
        for (unsigned n = 0; n < 50; ++n)
            viewPoint->CreateComponentInternal(Id(n).c_str(), n % 10 == 0 ? L"FF0000" : L"", false, true);
        viewPoint->CreateColorSets();
        ASSERT_EQ(1u, viewPoint->GetNumberOfColorSets()) << c.name;

        c.empty(*viewPoint);
        // Every way of emptying or trimming the store drops the sets. This includes the trim that
        // keeps the coloured records.
        EXPECT_EQ(0u, viewPoint->GetNumberOfColorSets()) << c.name;
        // With no sets, the queries throw ColorSetsNotCreated. Member 4 would have been valid in
        // the old set.
        ExpectCode(KV_ErrorCode::ColorSetsNotCreated, [&] { viewPoint->GetNumberOfComponentsByColorSetIndex(0); });
        ExpectCode(KV_ErrorCode::ColorSetsNotCreated,
                   [&] { viewPoint->ReferenceComponentByColorSetAndComponentIndex(0, 4); });
        // With no sets, a miss leaves the index as it was (7). When sets exist, a miss writes the
        // insertion point.
        unsigned long set = 7;
        EXPECT_FALSE(viewPoint->FindColorIndex(L"FF0000", set)) << c.name;
        EXPECT_EQ(7u, set) << c.name;

        // The next build starts from the store as it now stands.
        viewPoint->CreateComponentInternal(Id(100).c_str(), L"00FF00", false, true);
        viewPoint->CreateColorSets();
        ASSERT_TRUE(viewPoint->FindColorIndex(L"00FF00", set)) << c.name;
        EXPECT_EQ(1u, viewPoint->GetNumberOfComponentsByColorSetIndex(set)) << c.name;
        EXPECT_EQ(Id(100), viewPoint->ReferenceComponentByColorSetAndComponentIndex(set, 0)->GetIfcGlobalId())
            << c.name;
    }
}

TEST(KV_ComponentStoreTest, DeleteVisibleOnlyKeepsSpecialOnesInOrder)
{
    StoreWorld world;
    auto viewPoint = world.NewViewPoint();
    // Added in descending order. Multiples of 7 are coloured, multiples of 5 are selected, and
    // even numbers are visible.
    for (unsigned n = 1000; n > 0; --n)
        viewPoint->CreateComponentInternal(Id(n).c_str(), n % 7 == 0 ? L"AA" : L"", n % 5 == 0, n % 2 == 0);
    viewPoint->ResetChangedFlag();
    viewPoint->DeleteVisibleOnlyComponents();

    // Special records are those divisible by 7 or 5: 142 + 200 − 28 = 314 records, kept in
    // ascending order.
    std::vector<std::wstring> expected;
    for (unsigned n = 1; n <= 1000; ++n)
        if (n % 7 == 0 || n % 5 == 0)
            expected.push_back(Id(n));
    EXPECT_EQ(expected, CursorWalk(*viewPoint));
    EXPECT_TRUE(viewPoint->HasChanges());
    // Only special records remain, so there are no visible plain ones. Hidden counts only plain
    // records, so it is also empty.
    EXPECT_FALSE(viewPoint->HasVisibleComponents());
    EXPECT_FALSE(viewPoint->HasHiddenComponents());
    EXPECT_EQ(200, viewPoint->GetNumberOfSelectedComponents());
    EXPECT_EQ(142, viewPoint->GetNumberOfColoredComponents());
    // Id(1) was dropped and can be added again; Id(5) was kept, so it is refused.
    EXPECT_TRUE(viewPoint->CreateComponentInternal(Id(1).c_str(), L"", false, true));
    EXPECT_FALSE(viewPoint->CreateComponentInternal(Id(5).c_str(), L"", false, true));
}

TEST(KV_ComponentStoreTest, CopyTakesTheComponentsButNotTheSetsOrBudget)
{
    StoreWorld world;
    // A maximum of 2 with three selected captures.
    auto source = world.NewViewPoint();
    source->SetMaxNumberOfComponents(2);
    source->CreateComponent(Id(1), L"", true, true);
    source->CreateComponent(Id(2), L"", true, true);
    source->CreateComponent(Id(3), L"", true, true); // over the maximum: the budget is spent
    // Even ids Id(2) to Id(1200), added in reverse. Every third is coloured (200 in all), and the
    // odd-numbered n are hidden.
    for (unsigned n = 600; n > 0; --n)
        source->CreateComponentInternal(Id(n * 2).c_str(), n % 3 == 0 ? L"CC" : L"", false, n % 2 == 0);
    source->CreateColorSets();
    const std::vector<std::wstring> ids = IteratorWalk(*source);

    // The source is destroyed right after copying, so every check below reads only the copy's own
    // data.
    auto copy = std::make_unique<KV_ViewPoint>(*source);
    source.reset();
    EXPECT_EQ(ids, CursorWalk(*copy));
    EXPECT_EQ(200, copy->GetNumberOfColoredComponents());
    EXPECT_TRUE(copy->HasHiddenComponents());
    // The copy takes no colour sets but keeps the maximum of 2.
    EXPECT_EQ(0u, copy->GetNumberOfColorSets());
    EXPECT_EQ(2u, copy->GetMaxNumberOfComponents());
    // A capture on the copy keeps its component, so the source's spent budget was not carried
    // over.
    copy->RemoveAllComponents();
    copy->CreateComponent(Id(1), L"", true, true);
    EXPECT_EQ(1u, copy->GetNumberOfComponents());
}

TEST(KV_ComponentStoreTest, RoomIsReservedExactlyAndNeverShrinksBelowTheRecords)
{
    // A bare store with no viewpoint. Each case below runs on this same store in turn, so every
    // row starts from the state the one before it left.
    KV_ComponentStore store(nullptr);
    const auto add = [&](unsigned from, unsigned to) {
        for (unsigned n = from; n < to; ++n)
            store.Add(Id(n).c_str(), L"", false, true);
    };
    struct Case
    {
        const char* name;
        std::function<void()> act;
        std::uint64_t capacity;
    } cases[] = {
        {"one", [&] { store.Reserve(1); }, 1},
        {"more", [&] { store.Reserve(19999); }, 19999},
        {"fits already", [&] { store.Reserve(300); }, 19999},
        {"fill three", [&] { add(0, 3); }, 19999},
        {"beyond", [&] { store.Reserve(19999); }, 20002},
        {"exact", [&] { store.Allocate(10); }, 10},
        {"below the count", [&] { store.Allocate(1); }, 3},
        {"unreserved additions make some room", [&] { add(3, 4); }, KV_ComponentStore::MIN_GROWTH},
        {"and then double it", [&] { add(4, 17); }, 2 * KV_ComponentStore::MIN_GROWTH},
        {"nothing", [&] { store.Allocate(0); }, 0},
        {"from nothing", [&] { add(0, 1); }, KV_ComponentStore::MIN_GROWTH},
        {"empty again", [&] { store.Allocate(0); }, 0},
    };
    for (const Case& c : cases)
    {
        c.act();
        EXPECT_EQ(c.capacity, store.GetCapacity()) << c.name;
    }
    EXPECT_EQ(0u, store.GetCount());
    // An impossible reservation throws OutOfMemory and leaves the empty store's room at 0.
    ExpectCode(KV_ErrorCode::OutOfMemory, [&] { store.Reserve(~std::uint64_t(0)); });
    EXPECT_EQ(0u, store.GetCapacity());
}

} // namespace

namespace {

// Every kind of record the packed form treats apart: GlobalIds of the IFC
// alphabet and others (short, other characters), no colour, shared colours
// and more colours than its table holds, each flag combination, in an order
// that is not the GlobalId order.
void FillMixed(KV_ComponentStore& store)
{
    // A maximum other than the default, so packing and adoption must carry it over.
    store.SetMaximum(777);
    for (unsigned n = 900; n > 0; --n)
    {
        // Multiples of 97 get short ids. Multiples of 89 get an Id with two extra characters, cut
        // back to 22 on storing. All others get Id(n * 7), in descending order.
        const std::wstring id = n % 97 == 0 ? L"short" + std::to_wstring(n) : n % 89 == 0 ? Id(n) + L"-x" : Id(n * 7);
        // Multiples of 5 share colours chosen by n % 40. Other multiples of 11 get a colour with
        // characters outside ASCII, which is narrowed with '?'.
        const std::wstring colour = n % 5 == 0 ? L"FF" + std::to_wstring(n % 40) : n % 11 == 0 ? L"\u00e9t\u00e9" : L"";
        store.Add(id.c_str(), colour.c_str(), n % 3 == 0, n % 2 == 0);
    }
    // Exactly 22 characters, but including characters outside the IFC alphabet.
    store.Add(L"0123456789abcdefghij-!", L"", false, false);
}

// Two stores count as the same when their records match byte for byte, position by position, and
// their counters and maximum are equal.
void ExpectSameStore(const KV_ComponentStore& expected, const KV_ComponentStore& actual)
{
    ASSERT_EQ(expected.GetCount(), actual.GetCount());
    for (std::uint64_t position = 0; position < expected.GetCount(); ++position)
        ASSERT_EQ(0, std::memcmp(expected.RecordAt(position), actual.RecordAt(position), sizeof(KV_ComponentRecord)))
            << position;
    EXPECT_EQ(expected.GetSelectedCount(), actual.GetSelectedCount());
    EXPECT_EQ(expected.GetColoredCount(), actual.GetColoredCount());
    EXPECT_EQ(expected.GetVisibleSpecialCount(), actual.GetVisibleSpecialCount());
    EXPECT_EQ(expected.GetVisiblePlainCount(), actual.GetVisiblePlainCount());
    EXPECT_EQ(expected.GetHiddenCount(), actual.GetHiddenCount());
    EXPECT_EQ(expected.GetMaximum(), actual.GetMaximum());
}

TEST(KV_ComponentStoreTest, PackedFormUnpacksAsTheCopyWould)
{
    KV_ComponentStore store(nullptr);
    FillMixed(store);
    const std::vector<std::uint8_t> packed = store.Pack();
    ASSERT_FALSE(packed.empty());
    // The packed form must take under half the space of the plain records plus one 64-bit value
    // for each.
    EXPECT_LT(packed.size(), store.GetCount() * (sizeof(KV_ComponentRecord) + sizeof(std::uint64_t)) / 2);

    // Count, selected and hidden are read straight from the packed bytes, without unpacking a
    // store.
    const KV_ComponentCounts counts = KV_ComponentStore::ReadPackedCounts(packed);
    EXPECT_EQ(store.GetCount(), counts.count);
    EXPECT_EQ(store.GetSelectedCount(), counts.selected);
    EXPECT_EQ(store.GetHiddenCount(), counts.hidden);

    const KV_ComponentStore copy(store, nullptr);
    const KV_ComponentStore unpacked(packed, nullptr);
    // Unpacking must give exactly what the copy constructor gives from the live store.
    ExpectSameStore(copy, unpacked);

    // Nothing to pack: the empty form, which unpacks to an empty store.
    const KV_ComponentStore empty(nullptr);
    // An empty store packs to an empty vector, and that vector unpacks to an empty store.
    EXPECT_TRUE(empty.Pack().empty());
    EXPECT_EQ(0u, KV_ComponentStore(empty.Pack(), nullptr).GetCount());
}

TEST(KV_ComponentStoreTest, AnAdoptedStoreAnswersAsItWouldUnpacked)
{
    StoreWorld world;
    auto kept = world.NewViewPoint();
    auto adopted = std::make_unique<KV_ComponentStore>(nullptr);
    FillMixed(*adopted);
    // The viewpoint takes ownership of the filled store through the moved unique_ptr, and adoption
    // marks it as changed.
    kept->AdoptComponentStore(std::move(adopted));
    EXPECT_TRUE(kept->ComponentsChanged());
    auto reference = world.NewViewPoint();
    KV_ComponentStore store(nullptr);
    FillMixed(store);
    // The reference is rebuilt record by record from a second identical fill, through the
    // whole-record addition.
    for (std::uint64_t position = 0; position < store.GetCount(); ++position)
        reference->CreateComponentInternal(const_cast<KV_ComponentRecord*>(store.RecordAt(position)));

    // Counts first (answered from the packed form), then a copy of the packed
    // viewpoint, then the walks that unpack it.
    auto copy = std::make_unique<KV_ViewPoint>(*kept);
    for (KV_ViewPoint* viewPoint : {static_cast<KV_ViewPoint*>(kept.get()), copy.get()})
    {
        EXPECT_EQ(store.GetCount(), viewPoint->GetNumberOfComponents());
        EXPECT_EQ(store.GetSelectedCount(), viewPoint->GetNumberOfSelectedComponents());
        EXPECT_EQ(store.GetColoredCount(), viewPoint->GetNumberOfColoredComponents());
        EXPECT_EQ(store.GetVisiblePlainCount() > 0, viewPoint->HasVisibleComponents());
        EXPECT_EQ(store.GetHiddenCount() > 0, viewPoint->HasHiddenComponents());
        // The maximum set by FillMixed survives adoption and copying.
        EXPECT_EQ(777u, viewPoint->GetMaxNumberOfComponents());
        EXPECT_EQ(IteratorWalk(*reference), IteratorWalk(*viewPoint));
    }

    // Emptied while still packed.
    auto emptied = std::make_unique<KV_ViewPoint>(*kept);
    // Emptied before any walk has unpacked it, and every query and the iterator must then see an
    // empty store.
    emptied->DeleteComponents();
    EXPECT_EQ(0u, emptied->GetNumberOfComponents());
    EXPECT_FALSE(emptied->HasHiddenComponents());
    KV_ComponentIterator iterator(emptied.get());
    ExpectCode(KV_ErrorCode::NotSet, [&] { iterator.First(); });
}

} // namespace

} // namespace test_KV_ComponentStore
