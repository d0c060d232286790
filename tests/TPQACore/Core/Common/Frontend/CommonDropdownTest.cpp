/*
 * Tests the dropdown model and the text ordering used to sort dropdown texts. The dropdown tests
 * cover moving the zero id to the front, creating values at either end, and lookups by id and
 * text. The ordering tests cover underscore-led texts, case-insensitive comparison, and sorting
 * under locales taken from the environment. Dropdown builds a dropdown from a list of ids that all
 * share one filter rule, and Ids reads the ids back in their current order. ScopedLang swaps the
 * locale variables for one scope and restores them afterwards.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <locale>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "Core/Common/Frontend/CommonCheckBox.h"
#include "Core/Common/Frontend/CommonDropdown.h"
#include "Core/Common/Frontend/string_underscore_aware_less_case_insensitive.h"
#include "Core/Common/IssueFilterRule.h"

namespace test_CommonDropdown {

using namespace Korvalith::IssueFilter;

namespace {

// Returns the ids in display order, so a test can compare a whole sequence at once.
std::vector<unsigned> Ids(const CommonDropdown& dropdown)
{
    std::vector<unsigned> ids;
    for (const auto& value : dropdown.GetDropdownValues())
        ids.push_back(value->GetId());
    return ids;
}

// Judging by the test below, the third argument of CreateDropdownValue selects the value and the
// fourth puts it at the front. Passing both false appends unselected values in the given order.
CommonDropdown Dropdown(const std::vector<unsigned>& ids)
{
    CommonDropdown dropdown(1);
    auto rule = std::make_shared<IssueFilterRule>(Area, String, Equal);
    for (unsigned id : ids)
        dropdown.CreateDropdownValue(rule, id, false, false);
    return dropdown;
}

// Sets LANG (and clears LC_ALL) for one scope.
class ScopedLang
{
public:
    explicit ScopedLang(const char* lang)
    {
        // LC_ALL and the LC_* variables take precedence over LANG in POSIX locale lookup, so all
        // four are saved and unset. Otherwise the LANG set below could be silently ignored.
        for (const char* name : {"LANG", "LC_ALL", "LC_COLLATE", "LC_CTYPE"})
        {
            const char* old = std::getenv(name);
            saved.push_back({name, old != nullptr, old != nullptr ? old : ""});
            unsetenv(name);
        }
        setenv("LANG", lang, 1);
    }
    // Puts back each saved value, or unsets a variable that was unset before, so later tests see
    // the original environment.
    ~ScopedLang()
    {
        for (const Saved& s : saved)
        {
            if (s.set)
                setenv(s.name, s.value.c_str(), 1);
            else
                unsetenv(s.name);
        }
    }

private:
    struct Saved
    {
        // Points into the literal list in the constructor, so it stays valid for the whole
        // program.
        const char* name;
        bool set;
        std::string value;
    };
    std::vector<Saved> saved;
};

} // namespace

TEST(CommonDropdownTest, ZeroIdMovesToTheFrontOnce)
{
    // Each pair is the input ids and the expected order. Only the first 0 moves: {3, 0, 5, 0}
    // becomes {0, 3, 5, 0}. A list already led by 0, a list without 0, and an empty list stay as
    // they are.
    const std::vector<std::pair<std::vector<unsigned>, std::vector<unsigned>>> cases = {
        {{3, 0, 5, 0}, {0, 3, 5, 0}}, {{0, 2}, {0, 2}}, {{1, 2}, {1, 2}}, {{}, {}}};
    for (const auto& c : cases)
    {
        CommonDropdown dropdown = Dropdown(c.first);
        dropdown.MoveZeroIdItemToFront();
        EXPECT_EQ(c.second, Ids(dropdown));
    }
}

TEST(CommonDropdownTest, ValuesAreCreatedAtEitherEndAndFoundById)
{
    CommonDropdown front = Dropdown({1, 2});
    auto rule = front.GetDropdownValues().front()->GetFilterRule();
    front.CreateDropdownValue(rule, 9, false, true);
    EXPECT_EQ((std::vector<unsigned>{9, 1, 2}), Ids(front));
    CommonDropdown back = Dropdown({1, 2});
    // CreateDropdownValue returns a handle that is dereferenced to reach the new value. Passing
    // true as the third argument makes that value selected.
    EXPECT_EQ(9u, (*back.CreateDropdownValue(rule, 9, true, false))->GetId());
    EXPECT_EQ((std::vector<unsigned>{1, 2, 9}), Ids(back));
    EXPECT_TRUE(back.GetDropdownValue(9)->IsSelected());

    // An unknown id gives end() from FindValueById, while GetDropdownValue throws instead.
    EXPECT_TRUE(back.FindValueById(7) == back.GetDropdownValues().end());
    try
    {
        back.GetDropdownValue(7);
        ADD_FAILURE() << "no exception";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ("no such dropdown value", e.what());
    }
    std::shared_ptr<CommonDropdownValue> out;
    // A miss returns false and leaves the out parameter empty.
    EXPECT_FALSE(back.GetDropdownValueByText(L"anything", out));
    EXPECT_FALSE(out);

    CommonCheckBox box(rule, 3, true);
    EXPECT_EQ(rule, box.GetFilterRule()) << "copies share the rule";
}

TEST(CommonDropdownTest, UnderscoresFirstThenCaseInsensitiveCollation)
{
    // Uses the classic locale so the results do not depend on the machine's environment.
    const string_underscore_aware_less_case_insensitive order(std::locale::classic());
    struct Case
    {
        std::wstring a;
        std::wstring b;
        int sign;
    };
    // Texts that start with an underscore sort before all others ("_z" < "a", "9" > "_a"). Letter
    // case is ignored ("Beam" equals "beam"), and the empty text comes first.
    const Case cases[] = {
        {L"_z", L"a", -1},      {L"a", L"_z", 1},      {L"9", L"_a", 1},     {L"__b", L"_a", -1},
        {L"_b", L"_a", 1},      {L"_Apple", L"_apple", 0}, {L"Beam", L"beam", 0}, {L"", L"_", -1},
        {L"apple", L"Banana", -1}, {L"__", L"_", 1},
    };
    for (const Case& c : cases)
    {
        const int result = order.compare(c.a, c.b);
        // Reduces the comparison result to -1, 0 or 1 so it can be checked against the expected
        // sign.
        EXPECT_EQ(c.sign, (result > 0) - (result < 0)) << std::string(c.a.begin(), c.a.end()) << " vs "
                                                        << std::string(c.b.begin(), c.b.end());
    }
    EXPECT_EQ(L"mixed case", order.str_tolower(L"MiXeD CaSe"));
}

TEST(CommonDropdownTest, EnvironmentOrderWorksUnderCUtf8AndAMissingLocale)
{
    // The expected order is the same for an installed locale and for a name that cannot be loaded,
    // so EnvironmentLocale must still yield a working ordering.
    for (const char* lang : {"C.UTF-8", "xx_NOWHERE.UTF-8"})
    {
        SCOPED_TRACE(lang);
        const ScopedLang scoped(lang);
        const string_underscore_aware_less_case_insensitive order(
            string_underscore_aware_less_case_insensitive::EnvironmentLocale());
        std::vector<std::wstring> texts = {L"b", L"_c", L"A", L"B2", L"a1"};
        std::sort(texts.begin(), texts.end(), order);
        // "_c" comes first because of its underscore. The rest follow case-insensitively: "A",
        // "a1", "b", "B2".
        EXPECT_EQ((std::vector<std::wstring>{L"_c", L"A", L"a1", L"b", L"B2"}), texts);
    }
}

} // namespace test_CommonDropdown
