/*
 * Checks how KV_Project::MergeExtensions folds a server's extensions answer into the project's
 * value lists, fields, defaults, team and author. It covers two formats: the extended one, whose
 * value lists sit inside "fields", and the standard BCF API one, with one member per list.
 * ServerProject builds a listed project on a FakeBcfService whose extended flag picks the format
 * and whose user identifier picks the author. Probe reaches the project's lists through member
 * pointers, and Snapshot captures everything a merge writes, so repeated or unusable merges can be
 * shown to change nothing. Later tests call MergeEnumCollection, MergeKVEnumCollection and the
 * lookups directly.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include <rapidjson/document.h>

#include "support/ProjectProbe.h"
#include "support/FakeBcfService.h"
#include "support/TestManager.h"
#include "KV_Area.h"
#include "KV_BcfApi.h"
#include "KV_Enumeration.h"
#include "KV_Field.h"
#include "KV_FieldId.h"
#include "KV_LogBuffer.h"
#include "KV_Milestone.h"
#include "KV_Project.h"
#include "KV_ProjectManager.h"
#include "KV_User.h"

namespace test_KV_ProjectExtensions {

using namespace Korvalith_internal;

namespace {

const unsigned NONE = 4294967295u;

// The extensions answer of a server with the product's extended API: the value lists
// come inside the field descriptions.
const char* const EXTENDED_ANSWER = R"({
  "team_members": [
    {"internal_id": 11, "email": "lead@example.com", "name": "Lead", "role": "Project leader"},
    {"internal_id": 12, "email": "me@example.com", "name": "Me", "role": "Editor"}],
  "project_actions": ["update", "createTopic"],
  "topic_actions": ["update", "createComment"],
  "comment_actions": ["update"],
  "favorites": [{"internal_id": 1, "value": "fav-a", "label": "Watch list", "is_active": true}],
  "fields": [
    {"index": 1, "values": [{"internal_id": 0, "value": "", "label": "Nobody"},
                            {"internal_id": 11, "value": "lead@example.com"}]},
    {"index": 3, "mandatory": true, "values": [
      {"internal_id": 1, "value": "Active", "label": "Active"},
      {"internal_id": 2, "value": "Resolved", "label": "Resolved", "is_default": true},
      {"internal_id": 3, "value": "Closed", "label": "Closed"}]},
    {"index": 4, "values": [
      {"internal_id": 1, "value": "Issue", "label": "Issue"},
      {"internal_id": 2, "value": "Clash", "label": "Clash"}]},
    {"index": 5, "values": [
      {"internal_id": 7, "value": "m1", "label": "Phase 1", "end_date": "2024-05-01T00:00:00Z"}]},
    {"index": 6, "values": [
      {"internal_id": 9, "value": "north", "label": "North wing", "owner": "lead@example.com"}]},
    {"index": 7, "values": [
      {"internal_id": 1, "value": "High", "label": "High"},
      {"internal_id": 2, "value": "Low", "label": "Low", "is_default": true}]},
    {"index": 8, "is_disabled": true, "values": [{"internal_id": 0, "value": "all", "label": "All"}]},
    {"index": 11, "label": "Discipline", "values": [{"internal_id": 1, "value": "arch", "label": "Architecture"}]},
    {"index": 15, "values": ["Structure", "MEP"]},
    {"index": 99, "label": "unknown field"}]
})";

// The same project on a standard BCF API server: each value list is a member of its own.
const char* const STANDARD_ANSWER = R"({
  "user_id_type": ["lead@example.com", "me@example.com"],
  "project_actions": ["update", "createTopic"],
  "topic_actions": ["update", "createComment"],
  "comment_actions": ["update"],
  "topic_type": ["Issue", "Clash"],
  "topic_status": ["Active", "Resolved", "Closed"],
  "topic_label": ["Structure", "MEP"],
  "priority": ["High", "Low"],
  "stage": ["Design", "Build"]
})";

using Probe = test_support::ProjectProbe;

using Entry = std::tuple<std::wstring, unsigned, std::wstring, bool, bool>;

// Flattens each entry to label, numeric value, string value, active flag and default flag, so that
// two lists compare by content; Snapshot keeps the entry pointers separately.
std::vector<Entry> EntriesOf(const KV_Project::EnumList& list)
{
    std::vector<Entry> entries;
    for (const KV_Enumeration* e : list)
        entries.emplace_back(e->GetLabel(), e->GetValue(), e->GetStringValue(), e->IsActive(), e->IsDefault());
    return entries;
}

std::vector<std::wstring> LabelsOf(const KV_Project::EnumList& list)
{
    std::vector<std::wstring> labels;
    for (const KV_Enumeration* e : list)
        labels.push_back(e->GetLabel());
    return labels;
}

std::vector<bool> ActiveFlagsOf(const KV_Project::EnumList& list)
{
    std::vector<bool> flags;
    for (const KV_Enumeration* e : list)
        flags.push_back(e->IsActive());
    return flags;
}

// The nine lists Snapshot compares. The team list is not among them, so the idempotence test
// counts users on its own.
const std::vector<KV_Project::EnumList KV_Project::*> ALL_LISTS = {
    Probe::Statuses(), Probe::Types(),      Probe::Labels(), Probe::Priorities(), Probe::Visibilities(),
    Probe::Projections(), Probe::Areas(), Probe::Milestones(), Probe::Favorites()};

// Everything a merge may write into the value lists, the defaults and the fields.
struct Snapshot
{
    std::vector<std::vector<Entry>> lists;
    // Entry addresses per list. A merge that replaced entries with equal new objects would match
    // on content but fail here, so equality proves entries are updated in place.
    std::vector<std::vector<const KV_Enumeration*>> identities;
    // One default position per defaulted list; the tests below read position 1 as the type list.
    std::vector<unsigned> defaults;
    // Per field, in the field map's order: enabled, mandatory, custom, label, option count and
    // default option index.
    std::vector<std::tuple<bool, bool, bool, std::wstring, unsigned, unsigned>> fields;
    // In the extended answer this follows from a value 0 in the assignee field's list, as the
    // second test shows.
    bool unassignedAllowed;

    explicit Snapshot(KV_Project& project)
    {
        for (auto list : ALL_LISTS)
        {
            lists.push_back(EntriesOf(Probe::List(project, list)));
            // List is called twice, for begin and end; both calls return a reference to the same
            // member, so the range is valid.
            identities.emplace_back(Probe::List(project, list).begin(), Probe::List(project, list).end());
        }
        defaults = Probe::Defaults(project);
        for (const auto& f : Probe::Fields(project))
            fields.emplace_back(f.second->IsEnabled(), f.second->IsMandatory(), f.second->IsCustom(),
                                f.second->GetLabel(), f.second->GetNumberOfOptions(),
                                f.second->GetDefaultOptionIndex());
        unassignedAllowed = Probe::UnassignedAllowed(project);
    }
    bool operator==(const Snapshot& o) const
    {
        return lists == o.lists && identities == o.identities && defaults == o.defaults && fields == o.fields &&
               unassignedAllowed == o.unassignedAllowed;
    }
};

// A listed server project, as the project list makes it.
struct ServerProject
{
    explicit ServerProject(bool extended)
    {
        // extended chooses which answer format the merge expects. userIdentifier is the identity
        // whose user becomes the project's author after a merge.
        auto* service = new test_support::FakeBcfService();
        service->extended = extended;
        service->userIdentifier = L"me@example.com";
        manager.SetService(service);
        rapidjson::Document json;
        json.Parse(R"({"project_id":"p-1","name":"Tower"})");
        project = std::make_unique<KV_Project>(&manager, json, L"AC");
    }
    void Merge(const std::string& answer)
    {
        // MergeExtensions takes a writable buffer, so the constant answer is copied into a string
        // whose data() is non-const; every call here passes false as the second argument.
        std::string text = answer;
        project->MergeExtensions(text.data(), false);
    }
    KV_Project::EnumList& List(KV_Project::EnumList KV_Project::*list) { return Probe::List(*project, list); }

    // Declared before project so that, with members destroyed in reverse order, the project goes
    // before the manager it was built with.
    test_support::TestManager manager;
    std::unique_ptr<KV_Project> project;
};

} // namespace

TEST(KV_ProjectExtensionsTest, ExtendedAnswerFillsListsFieldsTeamAndAuthor)
{
    ServerProject server(true);
    server.Merge(EXTENDED_ANSWER);
    KV_Project& project = *server.project;

    // Status labels come from field index 3 in answer order; the type and label lists likewise
    // come from fields 4 and 15.
    EXPECT_EQ((std::vector<std::wstring>{L"Active", L"Resolved", L"Closed"}), LabelsOf(server.List(Probe::Statuses())));
    EXPECT_EQ((std::vector<std::wstring>{L"Issue", L"Clash"}), LabelsOf(server.List(Probe::Types())));
    // Field 15 lists bare strings, so each string serves as its own label.
    EXPECT_EQ((std::vector<std::wstring>{L"Structure", L"MEP"}), LabelsOf(server.List(Probe::Labels())));
    // The visibility list is filled although its field, index 8, is disabled.
    EXPECT_EQ((std::vector<std::wstring>{L"All"}), LabelsOf(server.List(Probe::Visibilities())));
    EXPECT_EQ((std::vector<std::wstring>{L"Watch list"}), LabelsOf(server.List(Probe::Favorites())));
    // No member names projections; the merge supplies these four fixed entries itself.
    EXPECT_EQ((std::vector<std::wstring>{L"None", L"Orthogonal", L"Perspective", L"Drawing"}),
              LabelsOf(server.List(Probe::Projections())));
    // Status 1 and priority 1 are marked default; the first active type is the type default.
    EXPECT_EQ((std::vector<unsigned>{1, 0, 1, 0, 0}), Probe::Defaults(project));

    ASSERT_EQ(1u, server.List(Probe::Milestones()).size());
    auto* phase = dynamic_cast<KV_Milestone*>(server.List(Probe::Milestones())[0]);
    ASSERT_NE(nullptr, phase);
    EXPECT_EQ(L"Phase 1", phase->GetLabel());
    EXPECT_EQ(7u, phase->GetValue());
    // The milestone's end_date arrives converted to epoch seconds.
    EXPECT_EQ(1714521600u, phase->GetEpochCompletionDate());
    ASSERT_EQ(1u, server.List(Probe::Areas()).size());
    auto* wing = dynamic_cast<KV_Area*>(server.List(Probe::Areas())[0]);
    ASSERT_NE(nullptr, wing);
    // The area's owner text is resolved to the team member with that e-mail rather than kept as a
    // string.
    ASSERT_NE(nullptr, wing->GetResponsibleUser());
    EXPECT_EQ(L"lead@example.com", wing->GetResponsibleUser()->GetEmail());

    const auto& fields = Probe::Fields(project);
    EXPECT_TRUE(fields.at(KV_FieldId::TopicStatus)->IsMandatory());
    EXPECT_FALSE(fields.at(KV_FieldId::Visibility)->IsEnabled());
    // Index 11 is described with its own label and becomes the custom select field, with one
    // option from its one value.
    EXPECT_TRUE(fields.at(KV_FieldId::CustomSelect1)->IsCustom());
    EXPECT_EQ(L"Discipline", fields.at(KV_FieldId::CustomSelect1)->GetLabel());
    EXPECT_EQ(1u, fields.at(KV_FieldId::CustomSelect1)->GetNumberOfOptions());
    EXPECT_FALSE(fields.at(KV_FieldId::CustomText1)->IsEnabled()) << "a field the answer does not describe";
    EXPECT_TRUE(Probe::UnassignedAllowed(project)) << "the assignee field offers value 0";

    // Two team members give two users; the author is the one whose e-mail equals the service's
    // user identifier.
    ASSERT_EQ(2u, server.List(Probe::Users()).size());
    ASSERT_NE(nullptr, Probe::Author(project));
    EXPECT_EQ(L"me@example.com", Probe::Author(project)->GetEmail());
}

TEST(KV_ProjectExtensionsTest, AssigneeFieldWithoutValuesKeepsTheLaterFields)
{
    std::string answer = EXTENDED_ANSWER;
    const std::string assignee = R"({"index": 1, "values": [{"internal_id": 0, "value": "", "label": "Nobody"},
                            {"internal_id": 11, "value": "lead@example.com"}]},)";
    // The search text must equal the assignee field in EXTENDED_ANSWER character for character,
    // including its line break and indentation. If the literal drifts, the ASSERT stops the test
    // instead of merging the unchanged answer.
    const std::size_t at = answer.find(assignee);
    ASSERT_NE(std::string::npos, at);
    // The replacement keeps the trailing comma, so the array stays valid JSON and only the values
    // list disappears.
    answer.replace(at, assignee.size(), R"({"index": 1, "label": "Assigned to"},)");
    ServerProject server(true);
    server.Merge(answer);
    KV_Project& project = *server.project;

    const auto& fields = Probe::Fields(project);
    EXPECT_FALSE(Probe::UnassignedAllowed(project)) << "no value list offers no value 0";
    // Fields after the value-less assignee field are still applied, so a missing values list does
    // not end the field loop.
    EXPECT_TRUE(fields.at(KV_FieldId::TopicStatus)->IsMandatory());
    EXPECT_FALSE(fields.at(KV_FieldId::Visibility)->IsEnabled());
    EXPECT_EQ(L"Discipline", fields.at(KV_FieldId::CustomSelect1)->GetLabel());
    EXPECT_EQ(1u, fields.at(KV_FieldId::CustomSelect1)->GetNumberOfOptions());
}

TEST(KV_ProjectExtensionsTest, MergingTheSameAnswerAgainChangesNothing)
{
    // Both formats go through the same three merges.
    for (bool extended : {true, false})
    {
        ServerProject server(extended);
        const std::string answer = extended ? EXTENDED_ANSWER : STANDARD_ANSWER;
        server.Merge(answer);
        // Taken after the first merge. The next two merges of the same text must leave content,
        // entry addresses, defaults, fields and the unassigned flag equal.
        const Snapshot first(*server.project);
        const size_t users = server.List(Probe::Users()).size();
        server.Merge(answer);
        server.Merge(answer);
        EXPECT_TRUE(first == Snapshot(*server.project)) << (extended ? "extended" : "standard");
        // The team is compared by count because Snapshot leaves it out; repeated merges add no
        // users.
        EXPECT_EQ(users, server.List(Probe::Users()).size());
        // The four fixed projections are not appended again by later merges.
        EXPECT_EQ((std::vector<std::wstring>{L"None", L"Orthogonal", L"Perspective", L"Drawing"}),
                  LabelsOf(server.List(Probe::Projections())));
    }
}

TEST(KV_ProjectExtensionsTest, StandardAnswerFillsListsWithPlaceholders)
{
    ServerProject server(false);
    server.Merge(STANDARD_ANSWER);
    KV_Project& project = *server.project;

    EXPECT_EQ((std::vector<std::wstring>{L"Issue", L"Clash"}), LabelsOf(server.List(Probe::Types())));
    // The standard answer has no visibility member, so the list gets a single entry "all" with
    // value 0.
    EXPECT_EQ((std::vector<std::wstring>{L"all"}), LabelsOf(server.List(Probe::Visibilities())));
    EXPECT_EQ(0u, server.List(Probe::Visibilities())[0]->GetValue());
    // Stage names follow an "Undefined" placeholder, which stays inactive while real stages exist.
    EXPECT_EQ((std::vector<std::wstring>{L"Undefined", L"Design", L"Build"}),
              LabelsOf(server.List(Probe::Milestones())));
    EXPECT_EQ((std::vector<bool>{false, true, true}), ActiveFlagsOf(server.List(Probe::Milestones())));
    // A plain stage name is its value: topics name it and publishing sends it.
    for (const KV_Enumeration* milestone : server.List(Probe::Milestones()))
        EXPECT_EQ(milestone->GetLabel(), milestone->GetStringValue());
    // Without an area member, the area list holds only an active "Undefined" placeholder.
    EXPECT_EQ((std::vector<std::wstring>{L"Undefined"}), LabelsOf(server.List(Probe::Areas())));
    EXPECT_TRUE(server.List(Probe::Areas())[0]->IsActive());
    // No standard member marks a default, so all five default positions are 0.
    EXPECT_EQ((std::vector<unsigned>{0, 0, 0, 0, 0}), Probe::Defaults(project));
    // Without an assignee field description, unassigned topics are allowed.
    EXPECT_TRUE(Probe::UnassignedAllowed(project));
    // Every entry here, placeholder or stage, must be a KV_Milestone or a KV_Area rather than a
    // bare KV_Enumeration; the conditional accepts either subclass in either list.
    for (auto list : {Probe::Milestones(), Probe::Areas()})
        for (KV_Enumeration* entry : server.List(list))
            EXPECT_NE(nullptr, dynamic_cast<KV_Milestone*>(entry) ? static_cast<void*>(entry)
                                                                   : dynamic_cast<KV_Area*>(entry));
    ASSERT_NE(nullptr, Probe::Author(project));
    EXPECT_EQ(L"me@example.com", Probe::Author(project)->GetEmail());
}

TEST(KV_ProjectExtensionsTest, EntriesTheServerStopsSendingStayInactive)
{
    ServerProject server(false);
    server.Merge(STANDARD_ANSWER);
    // Entry addresses before the next merge, used below to show that matching entries remain the
    // same objects.
    const std::vector<const KV_Enumeration*> types(server.List(Probe::Types()).begin(),
                                                   server.List(Probe::Types()).end());

    // Issue is missing, Clash stays and Remark is new. stage keeps only Build, and the lists with
    // no member in this answer are left alone.
    server.Merge(R"({"topic_actions":[],"comment_actions":[],"topic_type":["Clash","Remark"],"stage":["Build"]})");
    auto& after = server.List(Probe::Types());
    EXPECT_EQ((std::vector<std::wstring>{L"Issue", L"Clash", L"Remark"}), LabelsOf(after));
    // The missing Issue is kept but deactivated, and Remark is appended at the end.
    EXPECT_EQ((std::vector<bool>{false, true, true}), ActiveFlagsOf(after));
    EXPECT_EQ(types[0], after[0]) << "entries are updated in place";
    EXPECT_EQ(types[1], after[1]);
    EXPECT_EQ(1u, Probe::Defaults(*server.project)[1]) << "the default is the first active type";
    // Of Undefined, Design and Build, only Build stays active.
    EXPECT_EQ((std::vector<bool>{false, false, true}), ActiveFlagsOf(server.List(Probe::Milestones())));
    EXPECT_EQ((std::vector<bool>{true, true, true}), ActiveFlagsOf(server.List(Probe::Statuses())))
        << "a list whose member is missing keeps its entries as they were";

    // An empty member deactivates every held entry instead of adding a placeholder, and the type
    // default falls back to 0.
    server.Merge(R"({"topic_actions":[],"comment_actions":[],"topic_type":[]})");
    EXPECT_EQ((std::vector<bool>{false, false, false}), ActiveFlagsOf(server.List(Probe::Types())));
    EXPECT_EQ(0u, Probe::Defaults(*server.project)[1]);

    // Extended: an answer without "favorites" leaves the favourites sets alone.
    ServerProject extended(true);
    extended.Merge(EXTENDED_ANSWER);
    const auto favourites = EntriesOf(extended.List(Probe::Favorites()));
    // "fields" is present but empty, and "favorites" is absent.
    extended.Merge(R"({"topic_actions":[],"comment_actions":[],"fields":[]})");
    EXPECT_EQ(favourites, EntriesOf(extended.List(Probe::Favorites())));
}

TEST(KV_ProjectExtensionsTest, EmptyListGetsAnUndefinedDefault)
{
    ServerProject server(false);
    // On a fresh project, an empty list gets one placeholder: label "Undefined", string value
    // "undefined", active, with default position 0.
    server.Merge(R"({"topic_actions":[],"comment_actions":[],"topic_type":[]})");
    auto& types = server.List(Probe::Types());
    ASSERT_EQ(1u, types.size());
    EXPECT_EQ(L"Undefined", types[0]->GetLabel());
    EXPECT_EQ(L"undefined", types[0]->GetStringValue());
    EXPECT_TRUE(types[0]->IsActive());
    EXPECT_EQ(0u, Probe::Defaults(*server.project)[1]);

    // The placeholder is not in this answer either, yet, unlike the dropped entries in the
    // previous test, it ends up active.
    server.Merge(R"({"topic_actions":[],"comment_actions":[],"topic_type":[]})");
    ASSERT_EQ(1u, types.size());
    EXPECT_TRUE(types[0]->IsActive()) << "a lone placeholder is made active again";
}

TEST(KV_ProjectExtensionsTest, ValueListMergeRules)
{
    ServerProject server(false);
    KV_Project& project = *server.project;

    // Two entries with one string value: the second updates the first.
    Probe::EnumList list;
    // Sentinel that shows whether the merge writes the default position.
    unsigned defaultIndex = 9;
    rapidjson::Document twice;
    // "Issue" comes first as a bare string and again as an object. The object updates the first
    // entry's label to "Problem" and marks it default, so the list holds Problem and Fault and the
    // default becomes 0.
    twice.Parse(R"({"k":["Issue",{"value":"Issue","label":"Problem","is_default":true},"Fault"]})");
    project.MergeEnumCollection(twice, list, "k", true, defaultIndex, L"Undefined");
    EXPECT_EQ((std::vector<std::wstring>{L"Problem", L"Fault"}), LabelsOf(list));
    EXPECT_TRUE(list[0]->IsDefault());
    EXPECT_EQ(0u, defaultIndex);

    // Entries without a value are numbered above the largest value.
    for (KV_Enumeration* e : list)
        delete e;
    // Values 3, none (string value "b") and 7.
    list = {new KV_Enumeration(L"a", 3u, true), new KV_Enumeration(L"b", L"b", true),
            new KV_Enumeration(L"c", 7u, true)};
    rapidjson::Document one;
    one.Parse(R"({"k":["d"]})");
    project.MergeEnumCollection(one, list, "k", false, defaultIndex, L"Undefined");
    std::vector<unsigned> values;
    for (const KV_Enumeration* e : list)
        values.push_back(e->GetValue());
    // Trace: b has no number and gets 8, one above the largest value (7); the new d then gets 9,
    // while a and c keep 3 and 7.
    EXPECT_EQ((std::vector<unsigned>{3, 8, 7, 9}), values);
    for (KV_Enumeration* e : list)
        delete e;

    // Milestones and areas match labels without regard to case.
    server.Merge(R"({"topic_actions":[],"comment_actions":[],"stage":["Design"]})");
    const size_t count = server.List(Probe::Milestones()).size();
    // The same stage in another case adds no entry; the held entry takes the new label.
    server.Merge(R"({"topic_actions":[],"comment_actions":[],"stage":["DESIGN"]})");
    EXPECT_EQ(count, server.List(Probe::Milestones()).size());
    EXPECT_EQ(L"DESIGN", server.List(Probe::Milestones()).back()->GetLabel());

    // Lookups: labels without case, string values exactly, first match wins.
    unsigned index = 77;
    const auto& milestones = server.List(Probe::Milestones());
    EXPECT_TRUE(project.FindEnumByLabel(milestones, L"design", index));
    // The stage is the last milestone, after the "Undefined" placeholder.
    EXPECT_EQ(count - 1, index);
    // String values match exactly. The milestone placeholder's string value is "Undefined", unlike
    // the lower-case one of the type placeholder in the previous test.
    EXPECT_FALSE(project.FindEnum(milestones, std::wstring(L"undefined"), index));
    EXPECT_TRUE(project.FindEnum(milestones, std::wstring(L"Undefined"), index));
    EXPECT_EQ(0u, index);
    // The numeric overload finds value 0, the placeholder at position 0.
    EXPECT_TRUE(project.FindEnum(milestones, 0u, index));
    index = 77;
    // A miss leaves index at 77.
    EXPECT_FALSE(project.FindEnum(Probe::EnumList(), 0u, index));
    EXPECT_EQ(77u, index);
}

TEST(KV_ProjectExtensionsTest, EntryByEntryMergeMatchesValueOrStringValue)
{
    ServerProject server(true);
    KV_Project& project = *server.project;
    Probe::EnumList list;
    unsigned defaultIndex = 5;
    rapidjson::Document first;
    first.Parse(R"({"k":[{"internal_id":1,"value":"a","label":"A"},{"internal_id":2,"value":"b","label":"B"}]})");
    // No entry is marked default, so defaultIndex keeps its 5.
    project.MergeKVEnumCollection(first, list, "k", true, defaultIndex);
    EXPECT_EQ(5u, defaultIndex) << "unchanged when no entry is default";
    const KV_Enumeration* a = list[0];

    rapidjson::Document second;
    // internal_id 1 matches the first entry by value even though its string value changes.
    // internal_id 3 matches nothing by value, but matches the second entry by its string value
    // "b".
    second.Parse(R"({"k":[{"internal_id":1,"value":"a2","label":"A2","is_default":true},
                          {"internal_id":3,"value":"b","label":"B2"}]})");
    project.MergeKVEnumCollection(second, list, "k", true, defaultIndex);
    // Both incoming entries matched, so nothing is appended and the first entry stays the same
    // object.
    ASSERT_EQ(2u, list.size());
    EXPECT_EQ(a, list[0]);
    EXPECT_EQ(L"a2", list[0]->GetStringValue()) << "matched by value, every field taken over";
    EXPECT_EQ(3u, list[1]->GetValue()) << "matched by string value";
    EXPECT_EQ(0u, defaultIndex);
    for (KV_Enumeration* e : list)
        delete e;
}

TEST(KV_ProjectExtensionsTest, UnusableAnswersChangeNothing)
{
    ServerProject server(false);
    server.Merge(STANDARD_ANSWER);
    const Snapshot before(*server.project);
    // Cleared so that the search below sees only what these merges log.
    KV_LogBuffer::GetInstance()->Clear();

    // Text that is not JSON, a JSON array instead of an object, and a null pointer: none of them
    // alters the snapshot.
    server.Merge("this is not JSON");
    server.Merge("[1,2,3]");
    server.project->MergeExtensions(nullptr, false);
    EXPECT_TRUE(before == Snapshot(*server.project));
    EXPECT_NE(std::wstring::npos, KV_LogBuffer::GetInstance()->ToWStringProduction().find(L"Error parsing json data"));

    // Without "topic_actions" and without author the issue rights end the merge early.
    ServerProject fresh(false);
    fresh.Merge(R"({"topic_type":["Issue"]})");
    // Even the projections, which need no member, stay empty, so the merge stopped before filling
    // any list.
    EXPECT_TRUE(fresh.List(Probe::Types()).empty());
    EXPECT_TRUE(fresh.List(Probe::Projections()).empty());
    EXPECT_EQ(nullptr, Probe::Author(*fresh.project));
}

} // namespace test_KV_ProjectExtensions
