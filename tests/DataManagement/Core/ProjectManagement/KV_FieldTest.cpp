/*
 * Exercises KV_Field, a field description with an option list, and KV_Feature. A field keeps its
 * options in one of three places: nowhere (default constructor), its own list (custom with a null
 * list), or a list it is handed and does not delete. Merge from a JSON description sets the
 * switches and merges the "values" array into that list in place, while Merge from another field
 * copies switches and options. The feature cases read an enabled flag and a limit, and show a
 * project asking its manager whether a feature is active.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <rapidjson/document.h>

#include "support/ExpectCode.h"
#include "support/ParseJson.h"
#include "KV_Enumeration.h"
#include "KV_Exception.h"
#include "KV_Feature.h"
#include "KV_FeatureId.h"
#include "KV_Field.h"
#include "KV_OperatingMode.h"
#include "KV_Project.h"
#include "KV_ProjectManager.h"

namespace test_KV_Field {

using namespace Korvalith_internal;

namespace {

using test_support::Parse;

using test_support::CodeOf;

// A project-style option list the test owns.
struct OwnedList
{
    // Holds entries the test allocates and hands to a field by pointer. The field does not own
    // them, so the destructor deletes them.
    std::vector<KV_Enumeration*> entries;
    ~OwnedList()
    {
        for (KV_Enumeration* entry : entries)
            delete entry;
    }
};

// Collects the option labels in index order, so the whole list can be compared at once.
std::vector<std::wstring> Labels(const KV_Field& field)
{
    std::vector<std::wstring> labels;
    for (unsigned i = 0; i < field.GetNumberOfOptions(); ++i)
        labels.push_back(field.GetOptionByIndex(i)->GetLabel());
    return labels;
}

} // namespace

TEST(KV_FieldTest, NewFieldsStartDisabledWithoutDefault)
{
    KV_Field plain;
    KV_Field custom(true, nullptr);
    OwnedList list;
    KV_Field projectBacked(true, &list.entries);

    for (const KV_Field* field : {&plain, &custom, &projectBacked})
    {
        EXPECT_FALSE(field->IsEnabled());
        EXPECT_FALSE(field->IsMandatory());
        EXPECT_FALSE(field->IsCustom());
        EXPECT_EQ(0, field->GetType());
        // 4294967295 is the largest unsigned value, and here it means there is no default option.
        EXPECT_EQ(4294967295u, field->GetDefaultOptionIndex());
        EXPECT_EQ(0u, field->GetNumberOfOptions());
    }
    // Only a custom field built without a list owns its options.
    EXPECT_FALSE(plain.OwnsOptions());
    EXPECT_TRUE(custom.OwnsOptions());
    EXPECT_FALSE(projectBacked.OwnsOptions());
}

TEST(KV_FieldTest, DescriptionMergeSwitchesTheField)
{
    KV_Field field;
    auto described = Parse(R"({"label":"Cost centre","mandatory":true})");
    // Any object description enables the field unless is_disabled is true. Members that are
    // present set the label and the mandatory flag, and the merge also marks the field custom.
    field.Merge(described);
    EXPECT_TRUE(field.IsEnabled());
    EXPECT_TRUE(field.IsMandatory());
    EXPECT_TRUE(field.IsCustom());
    EXPECT_EQ(L"Cost centre", field.GetLabel());

    auto disabled = Parse(R"({"is_disabled":true,"label":""})");
    field.Merge(disabled);
    EXPECT_FALSE(field.IsEnabled());
    EXPECT_TRUE(field.IsCustom()) << "custom is never reset";
    EXPECT_TRUE(field.IsMandatory()) << "a missing member keeps its value";

    auto bare = Parse(R"({})");
    field.Merge(bare);
    EXPECT_TRUE(field.IsEnabled()) << "a description without is_disabled enables the field";

    // A description that is not an object is ignored.
    auto notObject = Parse(R"(["label"])");
    field.Merge(notObject);
    EXPECT_TRUE(field.IsEnabled());
}

TEST(KV_FieldTest, OptionMergeUpdatesInPlaceAndIsRepeatable)
{
    OwnedList list;
    list.entries.push_back(new KV_Enumeration(L"Old", L"old", true));
    KV_Field field(true, &list.entries);
    auto description = Parse(R"({"values":[
        {"internal_id":1,"value":"open","label":"Open","is_active":true},
        {"internal_id":2,"value":"done","label":"Done","is_active":true}]})");

    // Options are matched to list entries by string value. "Old" is not sent, so it stays at index
    // 0 but turns inactive, while "open" and "done" are appended in server order.
    field.Merge(description);
    ASSERT_EQ(3u, field.GetNumberOfOptions());
    const std::vector<KV_Enumeration*> first = list.entries;
    EXPECT_EQ((std::vector<std::wstring>{L"Old", L"Open", L"Done"}), Labels(field));
    EXPECT_FALSE(list.entries[0]->IsActive()) << "an option the server no longer sends stays, inactive";
    // Index 1 is the first active option, because the inactive "Old" at index 0 is skipped.
    EXPECT_EQ(1u, field.GetDefaultOptionIndex()) << "without a default option the first active one";

    field.Merge(description);
    // Identical pointers show that the entries were updated in place, not replaced.
    EXPECT_EQ(first, list.entries) << "a second merge keeps every option's identity and order";
    EXPECT_EQ(1u, field.GetDefaultOptionIndex());

    auto withDefault = Parse(R"({"values":[{"value":"done","label":"Finished","is_default":true}]})");
    // Only "done" is sent, so "open" turns inactive. The is_default on "done" makes index 2 the
    // default, and its new label replaces "Done".
    field.Merge(withDefault);
    EXPECT_EQ(2u, field.GetDefaultOptionIndex());
    EXPECT_EQ(L"Finished", list.entries[2]->GetLabel());
    EXPECT_FALSE(list.entries[1]->IsActive());
}

TEST(KV_FieldTest, OptionLookupsAndTheirErrors)
{
    KV_Field noList(true, nullptr);
    KV_Field plain;
    unsigned index = 7;
    // Without a list, FindOption fails and leaves the index argument untouched.
    EXPECT_FALSE(noList.FindOption(L"x", index));
    EXPECT_EQ(7u, index);
    EXPECT_EQ(KV_ErrorCode::NotFound, CodeOf([&] { noList.GetOptionIndex(5u); }));
    EXPECT_EQ(KV_ErrorCode::NotFound, CodeOf([&] { noList.GetOptionIndex(std::wstring(L"x")); }));
    EXPECT_EQ(KV_ErrorCode::OutOfRange, CodeOf([&] { noList.GetOptionByIndex(0); }));
    EXPECT_EQ(KV_ErrorCode::GeneralServerError, CodeOf([&] { plain.AddOption(L"x", true); }))
        << "a field that may not create a list has no container";

    OwnedList list;
    list.entries.push_back(new KV_Enumeration(L"A", 10u, true));
    list.entries.push_back(new KV_Enumeration(L"B", 20u, true));
    KV_Field field(true, &list.entries);
    // Lookup by number compares numeric values: 20 belongs to "B" and is found at index 1.
    EXPECT_EQ(1u, field.GetOptionIndex(20u));
    EXPECT_EQ(1u, field.GetOptionIndex(std::wstring(L"B")));
    EXPECT_EQ(KV_ErrorCode::NotFound, CodeOf([&] { field.GetOptionIndex(std::wstring(L"b")); }))
        << "string values are exact";

    // Index 2 equals the option count, so the call is ignored.
    field.SetDefaultOptionIndex(2);
    EXPECT_EQ(4294967295u, field.GetDefaultOptionIndex()) << "past the end changes nothing";
    EXPECT_FALSE(list.entries[0]->IsDefault());
    // A valid index also marks that entry as the default.
    field.SetDefaultOptionIndex(1);
    EXPECT_EQ(1u, field.GetDefaultOptionIndex());
    EXPECT_TRUE(list.entries[1]->IsDefault());
}

TEST(KV_FieldTest, AddOptionTrimsAndFindsExistingOptions)
{
    KV_Field field(true, nullptr);
    auto description = Parse(R"({"values":["Red","Green"]})");
    // A custom field without a list builds its own list from plain string values.
    field.Merge(description);
    ASSERT_EQ(2u, field.GetNumberOfOptions());

    // The text is trimmed to "Blue" for both label and string value. The numeric value is 2, the
    // same as the returned index.
    EXPECT_EQ(2u, field.AddOption(L"  Blue ", true));
    KV_Enumeration* added = field.GetOptionByIndex(2);
    EXPECT_EQ(L"Blue", added->GetLabel());
    EXPECT_EQ(L"Blue", added->GetStringValue());
    EXPECT_EQ(2u, added->GetValue());
    EXPECT_FALSE(added->IsDefault());

    // Texts that trim to an existing option's string value return that option's index and add
    // nothing.
    EXPECT_EQ(2u, field.AddOption(L"Blue", false));
    EXPECT_EQ(2u, field.AddOption(L" Blue  ", false));
    EXPECT_EQ(3u, field.GetNumberOfOptions());
    EXPECT_TRUE(added->IsActive());
}

// Only an object inside a "values" array with internal_id 0 counts as a null option. Plain
// strings, an empty or missing array, and an object in place of the array all give false.
TEST(KV_FieldTest, NullOptionTellsWhetherIssuesMayStayUnassigned)
{
    // The answer comes from the JSON passed in, since this field holds no options of its own.
    KV_Field field(false, nullptr);
    auto withNull = Parse(R"({"values":[{"internal_id":4,"value":"a"},{"internal_id":0,"value":"nobody"}]})");
    auto withoutNull = Parse(R"({"values":[{"internal_id":4,"value":"a"},"b"]})");
    auto empty = Parse(R"({"values":[]})");
    auto missing = Parse(R"({"label":"x"})");
    auto notAList = Parse(R"({"values":{"internal_id":0}})");
    EXPECT_TRUE(field.HasNullOption(withNull));
    EXPECT_FALSE(field.HasNullOption(withoutNull));
    EXPECT_FALSE(field.HasNullOption(empty));
    EXPECT_FALSE(field.HasNullOption(missing));
    EXPECT_FALSE(field.HasNullOption(notAList));
}

TEST(KV_FieldTest, FieldCopyTakesOverSwitchesAndOwnOptions)
{
    KV_Field source(true, nullptr);
    auto description = Parse(R"({"label":"Phase","mandatory":true,"values":[
        {"internal_id":3,"value":"p1","label":"One","is_default":true},"Two"]})");
    source.Merge(description);

    auto target = std::make_unique<KV_Field>(true, nullptr);
    // Merging from another field takes over its enabled, mandatory and custom switches.
    target->Merge(source);
    EXPECT_TRUE(target->IsEnabled());
    EXPECT_TRUE(target->IsMandatory());
    EXPECT_TRUE(target->IsCustom());
    EXPECT_EQ(L"", target->GetLabel()) << "the label is not taken over";
    EXPECT_EQ(4294967295u, target->GetDefaultOptionIndex()) << "nor the default index";
    ASSERT_EQ(2u, target->GetNumberOfOptions());
    // The options are deep copies placed in the target's own list, keeping numeric value, string
    // value and default mark.
    EXPECT_NE(source.GetOptionByIndex(0), target->GetOptionByIndex(0));
    EXPECT_EQ(3u, target->GetOptionByIndex(0)->GetValue());
    EXPECT_EQ(L"p1", target->GetOptionByIndex(0)->GetStringValue());
    EXPECT_TRUE(target->GetOptionByIndex(0)->IsDefault());

    // Merging again replaces the copies without leaking them (checked under ASan).
    target->Merge(source);
    // The count stays at two, because a second copy replaces the first set instead of adding to
    // it.
    EXPECT_EQ(2u, target->GetNumberOfOptions());
}

TEST(KV_FeatureTest, MergeReadsSwitchAndLimit)
{
    struct Case
    {
        const char* json;
        bool active;
        unsigned limit;
        KV_FeatureLimitType type;
    };
    // An object sets active from a boolean is_enabled and the limit from an integer; without a
    // limit, the limit is 1 and the type WithoutLimit. A string limit is ignored. A non-object
    // leaves the feature unmerged and inactive, with the largest unsigned limit.
    const Case cases[] = {
        {R"({"key":"X","is_enabled":true})", true, 1u, KV_FeatureLimitType::WithoutLimit},
        {R"({"key":"X","is_enabled":true,"limit":25})", true, 25u, KV_FeatureLimitType::WithLimit},
        {R"({"key":"X","limit":"25"})", false, 1u, KV_FeatureLimitType::WithoutLimit},
        {R"(["is_enabled"])", false, 4294967295u, KV_FeatureLimitType::NotMerged},
    };
    for (const Case& c : cases)
    {
        KV_Feature feature;
        auto document = Parse(c.json);
        feature.Merge(document);
        EXPECT_EQ(c.active, feature.IsActive()) << c.json;
        EXPECT_EQ(c.limit, feature.GetLimit()) << c.json;
        EXPECT_EQ(c.type, feature.GetLimitType()) << c.json;
    }

    // A limit alone makes the feature active. Copying by Merge takes over the active flag, the
    // limit and the limit type.
    KV_Feature limited;
    auto document = Parse(R"({"limit":3})");
    limited.Merge(document);
    KV_Feature copy;
    copy.Merge(limited);
    EXPECT_TRUE(copy.IsActive());
    EXPECT_EQ(3u, copy.GetLimit());
    EXPECT_EQ(KV_FeatureLimitType::WithLimit, copy.GetLimitType());
}

TEST(KV_FeatureTest, ProjectAsksTheManagerForFeatures)
{
    KV_ProjectManager manager(L"token", L"7.0.5.0", L"AC");
    manager.SetActiveUser(L"user@example.com", L"");
    // CreateFileProject returns the new project's index, which GetProjectByIndex turns into the
    // project.
    KV_Project* project = manager.GetProjectByIndex(manager.CreateFileProject());

    EXPECT_FALSE(project->FeatureIsActive(KV_FeatureId::IssuesCustomFields)) << "no feature held: false, no throw";

    auto space = Parse(R"({"features":[
        {"key":"ISSUES_CUSTOM_FIELDS","is_enabled":true},
        {"key":"ISSUES_MANDATORY_FIELDS","is_enabled":false}]})");
    // Features arrive as a "features" array keyed by text. A project looks them up through its
    // manager, and features that were not sent stay inactive.
    manager.MergeFeatures(space);
    EXPECT_TRUE(project->FeatureIsActive(KV_FeatureId::IssuesCustomFields));
    EXPECT_FALSE(project->FeatureIsActive(KV_FeatureId::IssuesMandatoryFields));
    EXPECT_FALSE(project->FeatureIsActive(KV_FeatureId::IdsEditor));

    // AddFeatures turns these two features on without any merge.
    manager.AddFeatures();
    EXPECT_TRUE(project->FeatureIsActive(KV_FeatureId::IssuesSetVisibility));
    EXPECT_TRUE(project->FeatureIsActive(KV_FeatureId::IssuesSetApprovalList));
}

} // namespace test_KV_Field
