/*
 * Checks the saved-filter XML format in both directions. It covers the exact text the writer
 * produces, which texts the reader accepts or rejects, how stored rule values override defaults,
 * and whether names and values survive a write followed by a read. It also checks how the model
 * looks up filters by exact name or GUID. Every read goes through Load, which hands the reader a
 * callback that fills each rule set with the test project's defaults, so stored rules only
 * overwrite values the callback already set. Save wraps the writer and records a failed write as a
 * test failure without stopping the test.
 */
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Core/Common/IssueFilterConstants.h"
#include "Core/Common/IssueFilterException.h"
#include "Core/IssueFilter/IssueFilterModel.h"
#include "Core/IssueFilter/IssueFilterRulesInitializer.h"
#include "Core/IssueFilter/IssueFilterXml.h"
#include "support/FilterWorld.h"

namespace test_IssueFilterXml {

using namespace Korvalith::IssueFilter;
using namespace filter_test;

namespace {

class IssueFilterXmlTest : public ::testing::Test
{
protected:
    // Reads the text into a new model; the filters start from the project's defaults.
    bool Load(const std::wstring& text, std::shared_ptr<IssueFilterModel>& model) const
    {
        // Each call builds a new model and replaces the caller's pointer even when reading fails,
        // so a test can count what a failed read left behind and no case sees another's filters.
        model = std::make_shared<IssueFilterModel>();
        std::wistringstream in(text);
        // The callback receives each filter's rule set. Stored values land on top of what it set,
        // which is why an absent Milestone rule still reads "All" in the test further down.
        return IssueFilterXml().Deserialize(in, model, [this](const std::shared_ptr<SelectedIssueFilterRules>& rules) {
            IssueFilterRulesInitializer::InitializeFilterDefaults(world.project.get(), rules, ALL_VALUE);
        });
    }

    static std::wstring Save(const std::shared_ptr<IssueFilterModel>& model)
    {
        std::wostringstream out;
        // EXPECT rather than ASSERT, because gtest's ASSERT macros can only be used in functions
        // returning void; the text is returned either way.
        EXPECT_TRUE(IssueFilterXml().Serialize(model, out));
        return out.str();
    }

    // Supplies the project whose defaults the initializer reads.
    FilterWorld world;
};

const wchar_t* const HEADER = L"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

// Wraps rule elements in a file holding one filter named "n", with no whitespace between elements.
std::wstring OneFilter(const std::wstring& rules, const std::wstring& guid = L"g1")
{
    return std::wstring(HEADER) + L"<SavedFilters><SavedFilter guid=\"" + guid + L"\"><Name>n</Name>" + rules +
           L"</SavedFilter></SavedFilters>";
}

// Arguments go in verbatim, so a test can pass odd casing, trailing blanks or already-escaped
// entities.
std::wstring Rule(const std::wstring& type, const std::wstring& valueType, const std::wstring& value)
{
    return L"<FilterRule><RuleType>" + type + L"</RuleType><ValueType>" + valueType + L"</ValueType><Value>" + value +
           L"</Value></FilterRule>";
}

} // namespace

TEST_F(IssueFilterXmlTest, WritesTabsLineFeedsAndEscapes)
{
    auto model = std::make_shared<IssueFilterModel>();
    // With no filters the root is written self-closing, still followed by a line feed.
    EXPECT_EQ(std::wstring(HEADER) + L"<SavedFilters />\n", Save(model));

    // The name holds an ampersand and angle brackets, which must come out as entities.
    auto& filter = model->CreateProjectIssueFilter(L"A & <B>", L"g1");
    filter->CreateFilterRule(Area, String, Equal);
    filter->CreateFilterRule(ClosedIssues, Boolean, Equal);
    // The layout is exact: one tab per nesting level and LF line ends. A new String rule has an
    // empty value and is written self-closed, while a new Boolean rule is written as false.
    EXPECT_EQ(std::wstring(HEADER) +
                  L"<SavedFilters>\n"
                  L"\t<SavedFilter guid=\"g1\">\n"
                  L"\t\t<Name>A &amp; &lt;B&gt;</Name>\n"
                  L"\t\t<FilterRules>\n"
                  L"\t\t\t<FilterRule>\n"
                  L"\t\t\t\t<RuleType>Area</RuleType>\n"
                  L"\t\t\t\t<ValueType>String</ValueType>\n"
                  L"\t\t\t\t<Value />\n"
                  L"\t\t\t</FilterRule>\n"
                  L"\t\t\t<FilterRule>\n"
                  L"\t\t\t\t<RuleType>ClosedIssues</RuleType>\n"
                  L"\t\t\t\t<ValueType>Boolean</ValueType>\n"
                  L"\t\t\t\t<Value>false</Value>\n"
                  L"\t\t\t</FilterRule>\n"
                  L"\t\t</FilterRules>\n"
                  L"\t</SavedFilter>\n"
                  L"</SavedFilters>\n",
              Save(model));
}

TEST_F(IssueFilterXmlTest, FileTextsLoadOrFailAsAWhole)
{
    struct Case
    {
        const char* name;
        std::wstring text;
        bool ok;
        std::size_t filters;
    };
    // The filter count is checked on failure too. A filter without FilterRules, or with a bad
    // rule, makes the read return false while that filter stays in the model, hence 1. Rule types
    // match only exactly, with no case folding or trimming. An unknown value type fails, but a
    // known type that does not suit the rule is accepted. Two filters with one GUID leave one.
    const std::vector<Case> cases = {
        {"empty file", L"", false, 0},
        {"declaration only", HEADER, false, 0},
        {"other root", std::wstring(HEADER) + L"<Filters/>", false, 0},
        {"not well-formed", std::wstring(HEADER) + L"<SavedFilters>", false, 0},
        {"no filters", std::wstring(HEADER) + L"<SavedFilters/>", true, 0},
        {"no rules", std::wstring(HEADER) + L"<SavedFilters><SavedFilter guid=\"g\"/></SavedFilters>", false, 1},
        {"empty rules", OneFilter(L"<FilterRules/>"), true, 1},
        {"rule type in other case", OneFilter(L"<FilterRules>" + Rule(L"area", L"String", L"x") + L"</FilterRules>"),
         false, 1},
        {"rule type with a blank", OneFilter(L"<FilterRules>" + Rule(L"Area ", L"String", L"x") + L"</FilterRules>"),
         false, 1},
        {"unknown value type", OneFilter(L"<FilterRules>" + Rule(L"Area", L"Text", L"x") + L"</FilterRules>"), false,
         1},
        {"wrong but known value type",
         OneFilter(L"<FilterRules>" + Rule(L"Area", L"Boolean", L"x") + L"</FilterRules>"), true, 1},
        {"comments and blanks", std::wstring(HEADER) +
                                    L"<SavedFilters>\n  <!-- kept by hand -->\n  <SavedFilter guid=\"a\"><Name>n</Name>"
                                    L"<FilterRules>\n</FilterRules></SavedFilter>\n</SavedFilters>\n",
         true, 1},
        {"same guid twice",
         std::wstring(HEADER) + L"<SavedFilters><SavedFilter guid=\"a\"><Name>first</Name><FilterRules/></SavedFilter>"
                                L"<SavedFilter guid=\"a\"><Name>second</Name><FilterRules/></SavedFilter></SavedFilters>",
         true, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::shared_ptr<IssueFilterModel> model;
        EXPECT_EQ(c.ok, Load(c.text, model));
        EXPECT_EQ(c.filters, model->GetProjectIssueFilters().size());
    }
}

TEST_F(IssueFilterXmlTest, StoredValuesReplaceDefaultsVerbatim)
{
    std::shared_ptr<IssueFilterModel> model;
    // "&amp;" in the file is decoded once, giving a single ampersand.
    ASSERT_TRUE(Load(OneFilter(L"<FilterRules>" + Rule(L"Area", L"String", L"Gone &amp; away") +
                               Rule(L"ClosedIssues", L"Boolean", L"true") + L"</FilterRules>"),
                     model));
    const auto& filter = model->GetProjectIssueFilterByGuid(L"g1");
    // Only two rules are stored, yet the filter holds 18: the rest come from the defaults
    // callback, so this count follows the initializer, not the file.
    EXPECT_EQ(18u, filter->GetFilterRules().size());
    EXPECT_EQ(L"Gone & away", filter->GetFilterValue(Area, std::wstring()));
    EXPECT_TRUE(filter->GetFilterValue(ClosedIssues, false));
    EXPECT_EQ(L"All", filter->GetFilterValue(Milestone, std::wstring())) << "absent rules keep their defaults";

    // A second read into the same pointer replaces the model. Of the two filters sharing GUID "a",
    // the later one wins.
    ASSERT_TRUE(Load(std::wstring(HEADER) + L"<SavedFilters><SavedFilter guid=\"a\"><Name>first</Name><FilterRules/>"
                                            L"</SavedFilter><SavedFilter guid=\"a\"><Name>second</Name><FilterRules/>"
                                            L"</SavedFilter></SavedFilters>",
                     model));
    EXPECT_EQ(L"second", model->GetProjectIssueFilterByGuid(L"a")->GetName());
}

TEST_F(IssueFilterXmlTest, NamesAndValuesSurviveARoundTrip)
{
    // Mixes XML special characters, a double quote, non-Latin script and a character outside the
    // Basic Multilingual Plane, which takes two wchar_t units where wchar_t is 16 bits.
    const std::wstring name = L"Zürich & <Büro> \"quoted\" 日本 \U0001F600";
    auto model = std::make_shared<IssueFilterModel>();
    // No GUID is given, so the model makes one; GetGuid below finds the loaded copy by it.
    auto& filter = model->CreateProjectIssueFilter(name);
    IssueFilterRulesInitializer::InitializeFilterDefaults(world.project.get(), filter, ALL_VALUE);
    filter->SetFilterValue(Area, std::wstring(L"Nord & <Süd>"));
    // Stored as a number, the deadline reads back as the text "19700", without a fractional part.
    filter->SetFilterValue(Deadline, 19700.0);
    // An empty name must survive the round trip as well and be found again by name.
    auto& second = model->CreateProjectIssueFilter(L"");
    IssueFilterRulesInitializer::InitializeFilterDefaults(world.project.get(), second, ALL_VALUE);

    std::shared_ptr<IssueFilterModel> loaded;
    ASSERT_TRUE(Load(Save(model), loaded));
    ASSERT_EQ(2u, loaded->GetProjectIssueFilters().size());
    const auto& back = loaded->GetProjectIssueFilterByGuid(filter->GetGuid());
    EXPECT_EQ(name, back->GetName());
    EXPECT_EQ(L"Nord & <Süd>", back->GetFilterValue(Area, std::wstring()));
    EXPECT_EQ(L"19700", back->GetFilterValue(Deadline, std::wstring()));
    EXPECT_TRUE(loaded->HasProjectIssueFilterByName(L""));
}

TEST_F(IssueFilterXmlTest, ModelFindsAndDeletesByExactNameOrGuid)
{
    IssueFilterModel model;
    const std::wstring guid = model.CreateProjectIssueFilter(L"Mine")->GetGuid();
    EXPECT_TRUE(model.HasProjectIssueFilterByName(L"Mine"));
    EXPECT_FALSE(model.HasProjectIssueFilterByName(L"mine"));
    EXPECT_FALSE(model.DeleteProjectIssueFilterByName(L"mine"));
    EXPECT_TRUE(model.HasProjectIssueFilterByGuid(guid));
    model.CreateProjectIssueFilter(L"Other", guid);
    EXPECT_EQ(L"Other", model.GetProjectIssueFilterByGuid(guid)->GetName()) << "the same GUID replaces";
    // Replacing by GUID also dropped the name "Mine", so this delete removes the only filter and
    // the GUID lookup after it finds nothing.
    EXPECT_TRUE(model.DeleteProjectIssueFilterByName(L"Other"));
    EXPECT_FALSE(model.DeleteProjectIssueFilterByGuid(guid));
    // Unary plus turns each capture-less lambda into a plain function pointer, giving the braced
    // list one element type to loop over.
    for (auto call : {+[](IssueFilterModel& m) { m.GetProjectIssueFilterByGuid(L"x"); },
                      +[](IssueFilterModel& m) { m.GetProjectIssueFilterByName(L"x"); }})
    {
        try
        {
            call(model);
            ADD_FAILURE() << "no exception";
        }
        catch (const IssueFilterException& e)
        {
            // Both lookups report a miss by throwing with the same code, 1002, rather than
            // returning null.
            EXPECT_EQ(1002, e.GetErrorCode());
        }
    }
}

} // namespace test_IssueFilterXml
