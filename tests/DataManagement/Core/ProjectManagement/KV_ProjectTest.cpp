/*
 * Tests for KV_Project, built either in a given mode through a test manager or straight from one
 * object of a project-list JSON answer. ProjectProbe reads the project's private lists, fields,
 * author and default indices so the tests can check them. The tests cover system defaults, field
 * wiring and the deep copy and assignment rules. They also cover local storage folders, which need
 * SetActive before InitializeLocalStorage, and how the manager creates projects. Folder tests rely
 * on XDG_CACHE_HOME and call the manager's folder remover Wait so background deletions finish
 * before anything is checked.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

#include <boost/filesystem.hpp>
#include <rapidjson/document.h>

#include "support/BoundedWait.h"
#include "support/EnvironmentGuard.h"
#include "support/ExpectCode.h"
#include "support/LoopbackBcfServer.h"
#include "support/ParseJson.h"
#include "support/ProjectProbe.h"
#include "support/TestBcfApi.h"
#include "support/TempFolder.h"
#include "support/TestManager.h"
#include "Conversions.h"
#include "KV_Area.h"
#include "KV_BcfApi.h"
#include "KV_Enumeration.h"
#include "KV_Exception.h"
#include "KV_Field.h"
#include "KV_Helper.h"
#include "KV_FieldId.h"
#include "KV_FolderRemover.h"
#include "KV_Issue.h"
#include "KV_LogBuffer.h"
#include "KV_Milestone.h"
#include "KV_Project.h"
#include "KV_Task.h"
#include "KV_TaskManager.h"
#include "KV_ProjectManager.h"
#include "KV_SpecificationSet.h"
#include "KV_User.h"
#include "StringConversions.h"

namespace test_KV_Project {

using namespace Korvalith_internal;
namespace fs = boost::filesystem;

namespace {

using test_support::CodeOf;
using test_support::Parse;
using test_support::TestBcfApi;
using test_support::TestManager;
using Probe = test_support::ProjectProbe;

// The largest 32-bit unsigned value. The expectations use it where no entry carries the default
// flag, as the value of the Undecided milestone and the undefined area, and as the default option
// index of fields that have no default.
const unsigned NONE = 4294967295u;

// Keeps the list's order, so comparing two results checks both content and order; an empty list
// gives an empty vector.
std::vector<std::wstring> LabelsOf(const KV_Project::EnumList& list)
{
    std::vector<std::wstring> labels;
    for (const KV_Enumeration* entry : list)
        labels.push_back(entry->GetLabel());
    return labels;
}

// Reads the field map through the probe and keeps the ids of fields that report enabled; a
// std::set makes comparisons independent of the map's order.
std::set<KV_FieldId> EnabledFields(const KV_Project& project)
{
    std::set<KV_FieldId> enabled;
    for (const auto& field : Probe::Fields(project))
        if (field.second->IsEnabled())
            enabled.insert(field.first);
    return enabled;
}

// Narrows wide text to the byte string that boost paths and log text are built from here.
std::string Utf8(const std::wstring& text)
{
    return VARZO::StringConversions::WstringToString(text);
}

// A manager with an active user and one project of the given mode.
struct ModeProject
{
    // The user is set first because a manager refuses to create a project without an active user
    // (Authentication, as the manager test below shows).
    explicit ModeProject(KV_OperatingMode mode)
    {
        manager.SetActiveUser(L"user@example.com", L"");
        project = manager.GetProjectByIndex(manager.CreateProject(mode));
    }
    TestManager manager;
    // Points into the manager's project list, so it is only valid while this struct's manager
    // lives.
    KV_Project* project = nullptr;
};

} // namespace

TEST(KV_ProjectTest, DefaultConstructorCannotMakeAProject)
{
    // CodeOf runs the lambda and returns the KV_ErrorCode of the exception it throws; default
    // construction throws General.
    EXPECT_EQ(KV_ErrorCode::General, CodeOf([] { KV_Project project; }));
}

TEST(KV_ProjectTest, OfflineFileProjectHasTheSystemDefaults)
{
    ModeProject offline(KV_OperatingMode::OfflineFile);
    const KV_Project& project = *offline.project;

    // Each case names a probe list member, the labels expected in order, and the one index whose
    // entry carries the default flag, or NONE if no entry does.
    struct ListCase
    {
        const char* name;
        Probe::EnumList KV_Project::*list;
        std::vector<std::wstring> labels;
        unsigned markedDefault;
    };
    const ListCase cases[] = {
        {"statuses", Probe::Statuses(), {L"Active", L"Resolved", L"Closed"}, 0},
        {"types", Probe::Types(), {L"Issue", L"Fault", L"Clash", L"Request", L"Inquiry", L"Remark"}, 0},
        {"labels",
         Probe::Labels(),
         {L"Architecture", L"Structure", L"Mechanical", L"Electrical", L"Specifications", L"Technology"},
         NONE},
        {"priorities", Probe::Priorities(), {L"Critical", L"Major", L"Normal", L"Minor", L"On hold"}, 2},
        {"projection types", Probe::Projections(), {L"None", L"Orthogonal", L"Perspective", L"Drawing"}, NONE},
        {"visibilities", Probe::Visibilities(), {L"All"}, 0},
        {"favourites sets", Probe::Favorites(), {}, NONE},
    };
    // For every entry the value equals its position, the string value equals its label, it is
    // active, and only markedDefault is flagged. For example, in priorities only index 2,
    // "Normal", is the default.
    for (const ListCase& c : cases)
    {
        const auto& list = Probe::List(project, c.list);
        EXPECT_EQ(c.labels, LabelsOf(list)) << c.name;
        for (unsigned i = 0; i < list.size(); ++i)
        {
            EXPECT_EQ(i, list[i]->GetValue()) << c.name << " " << i;
            EXPECT_EQ(c.labels[i], list[i]->GetStringValue()) << c.name << " " << i;
            EXPECT_TRUE(list[i]->IsActive()) << c.name << " " << i;
            EXPECT_EQ(i == c.markedDefault, list[i]->IsDefault()) << c.name << " " << i;
        }
    }
    // The project's stored default indices are separate from the entries' flags: for projection
    // types the index is 0 while no entry carries the flag.
    EXPECT_EQ(0u, Probe::DefaultStatus(project));
    EXPECT_EQ(0u, Probe::DefaultType(project));
    EXPECT_EQ(2u, Probe::DefaultPriority(project));
    EXPECT_EQ(0u, Probe::DefaultVisibility(project));
    EXPECT_EQ(0u, Probe::DefaultProjection(project));

    // Milestones and areas each start with one placeholder entry whose value is NONE, outside the
    // 0-based positions used by the other lists.
    const auto& milestones = Probe::List(project, Probe::Milestones());
    ASSERT_EQ(1u, milestones.size());
    auto* undecided = dynamic_cast<KV_Milestone*>(milestones[0]);
    ASSERT_NE(nullptr, undecided);
    EXPECT_EQ(L"Undecided", undecided->GetLabel());
    EXPECT_EQ(NONE, undecided->GetValue());
    EXPECT_EQ(0u, undecided->GetEpochMicroSecCompletionDate());
    const auto& areas = Probe::List(project, Probe::Areas());
    ASSERT_EQ(1u, areas.size());
    auto* undefined = dynamic_cast<KV_Area*>(areas[0]);
    ASSERT_NE(nullptr, undefined);
    EXPECT_EQ(L"__Undefined__", undefined->GetLabel());
    EXPECT_EQ(NONE, undefined->GetValue());
    EXPECT_EQ(nullptr, undefined->GetResponsibleUser());

    EXPECT_TRUE(Probe::UnassignedAllowed(project));
    // A new file project gets a generated lower-case 36-character GUID; GetGuid returns a
    // reference to the very same string, which the address comparison checks.
    EXPECT_TRUE(Conversions::IsValidGuid(project.GetId()));
    EXPECT_EQ(36u, project.GetId().size());
    EXPECT_EQ(ToLower(project.GetId()), project.GetId());
    EXPECT_EQ(&project.GetId(), &project.GetGuid());
    EXPECT_TRUE(project.IsLocalProject());
    EXPECT_EQ(KV_OperatingMode::OfflineFile, project.GetOperatingMode());
    EXPECT_EQ(L"AC", project.GetClientId());
    EXPECT_EQ(1500u, project.GetMaxImageHeight());
    EXPECT_EQ(300u, project.GetMaxThumbnailWidth());
}

TEST(KV_ProjectTest, FieldsAreWiredToTheProjectsLists)
{
    ModeProject offline(KV_OperatingMode::OfflineFile);
    const KV_Project& project = *offline.project;
    const auto& fields = Probe::Fields(project);
    // An offline file project holds 16 fields keyed by KV_FieldId, whether enabled or not.
    ASSERT_EQ(16u, fields.size());

    struct FieldCase
    {
        KV_FieldId id;
        // A pointer to the EnumList member that should back the field's options.
        Probe::EnumList KV_Project::*list; // null: none or the field's own
        unsigned defaultIndex;
    };
    const FieldCase cases[] = {
        {KV_FieldId::AssignedTo, Probe::Users(), NONE},       {KV_FieldId::TopicStatus, Probe::Statuses(), 0},
        {KV_FieldId::TopicType, Probe::Types(), 0},           {KV_FieldId::Stage, Probe::Milestones(), NONE},
        {KV_FieldId::Area, Probe::Areas(), NONE},             {KV_FieldId::Priority, Probe::Priorities(), 2},
        {KV_FieldId::Visibility, Probe::Visibilities(), 0},   {KV_FieldId::Labels, Probe::Labels(), NONE},
        {KV_FieldId::CustomSelect1, nullptr, NONE},           {KV_FieldId::Title, nullptr, NONE},
    };
    for (const FieldCase& c : cases)
    {
        const KV_Field* field = fields.at(c.id);
        EXPECT_EQ(c.defaultIndex, field->GetDefaultOptionIndex()) << static_cast<unsigned>(c.id);
        // A field tied to a list has exactly the list's size in options, and its first option is
        // the same pointer as the list's first entry, so the field reads the project's list rather
        // than a copy.
        if (c.list != nullptr)
        {
            const auto& list = Probe::List(project, c.list);
            ASSERT_EQ(list.size(), field->GetNumberOfOptions()) << static_cast<unsigned>(c.id);
            if (!list.empty())
            {
                EXPECT_EQ(list[0], field->GetOptionByIndex(0)) << "the option list is the project's own list";
            }
        }
        else
        {
            EXPECT_EQ(0u, field->GetNumberOfOptions());
        }
    }
    // The custom selects own their options while Labels uses the project's list; the deep copy
    // test relies on this by adding an option to CustomSelect1 and finding it in the copies.
    EXPECT_TRUE(fields.at(KV_FieldId::CustomSelect1)->OwnsOptions());
    EXPECT_TRUE(fields.at(KV_FieldId::CustomSelect2)->OwnsOptions());
    EXPECT_FALSE(fields.at(KV_FieldId::Labels)->OwnsOptions());
}

TEST(KV_ProjectTest, ModeDecidesValueListsAndEnabledFields)
{
    using F = KV_FieldId;
    struct ModeCase
    {
        KV_OperatingMode mode;
        std::set<KV_FieldId> enabled;
        bool filledLists;
    };
    // OfflineFile enables nine fields and fills every value list; CsvImport enables fifteen fields
    // but leaves the lists empty; BcfImportExport enables none.
    const ModeCase cases[] = {
        {KV_OperatingMode::OfflineFile,
         {F::AssignedTo, F::Title, F::TopicStatus, F::TopicType, F::Stage, F::Priority, F::DueDate, F::Description,
          F::Labels},
         true},
        {KV_OperatingMode::CsvImport,
         {F::AssignedTo, F::Title, F::TopicStatus, F::TopicType, F::Stage, F::Area, F::Priority, F::DueDate,
          F::Description, F::CustomSelect1, F::CustomSelect2, F::CustomText1, F::CustomText2, F::Labels,
          F::Approvers},
         false},
        {KV_OperatingMode::BcfImportExport, {}, false},
    };
    for (const ModeCase& c : cases)
    {
        ModeProject made(c.mode);
        const KV_Project& project = *made.project;
        EXPECT_EQ(c.enabled, EnabledFields(project)) << static_cast<int>(c.mode);
        // Every value list is filled or empty together with the mode, and UnassignedAllowed
        // follows the same flag.
        for (auto list : {Probe::Statuses(), Probe::Types(), Probe::Labels(), Probe::Priorities(),
                          Probe::Visibilities(), Probe::Projections(), Probe::Areas(), Probe::Milestones()})
            EXPECT_EQ(c.filledLists, !Probe::List(project, list).empty()) << static_cast<int>(c.mode);
        EXPECT_EQ(c.filledLists, Probe::UnassignedAllowed(project));
        EXPECT_TRUE(project.IsLocalProject());
    }
}

TEST(KV_ProjectTest, ServerProjectReadsItsProjectListObject)
{
    TestManager manager;
    {
        // From an empty object: the id is empty, image limits fall back to 1500 and thumbnails to
        // 300, the mode is Online, and lists and enabled fields stay empty until extensions
        // arrive.
        auto bare = Parse("{}");
        KV_Project project(&manager, bare, L"AC");
        EXPECT_EQ(L"", project.GetId());
        EXPECT_EQ(&project.GetId(), &project.GetGuid());
        EXPECT_EQ(1500u, project.GetMaxImageHeight());
        EXPECT_EQ(1500u, project.GetMaxImageWidth());
        EXPECT_EQ(300u, project.GetMaxThumbnailHeight());
        EXPECT_EQ(300u, project.GetMaxThumbnailWidth());
        EXPECT_EQ(KV_OperatingMode::Online, project.GetOperatingMode());
        EXPECT_FALSE(project.IsLocalProject());
        EXPECT_TRUE(EnabledFields(project).empty()) << "fields come with the extensions";
        EXPECT_TRUE(Probe::List(project, Probe::Statuses()).empty());
        EXPECT_FALSE(Probe::UnassignedAllowed(project));
        EXPECT_FALSE(Probe::AuthorizationsMerged(project));
    }
    {
        // Numeric limits are read as given, but max_thumbnail_width arrives as the string "60" and
        // so leaves the default of 300. The owner matches no user of the project, and the
        // authorization object is merged.
        auto full = Parse(R"({"project_id":"p-17","name":"Tower","description":"Block A",
            "start_date":"2024-01-02T03:04:05Z","end_date":"not a date","owner":"nobody@example.com",
            "extended_data":"{\"x\":1}","max_image_height":800,"max_image_width":600,
            "max_thumbnail_height":80,"max_thumbnail_width":"60",
            "authorization":{"project_actions":["update"]}})");
        KV_Project project(&manager, full, L"AC");
        EXPECT_EQ(L"p-17", project.GetId());
        EXPECT_EQ(L"Tower", project.GetTitle());
        EXPECT_EQ(L"Block A", project.GetDescription());
        EXPECT_EQ(L"{\"x\":1}", project.GetExtendedData());
        EXPECT_EQ(800u, project.GetMaxImageHeight());
        EXPECT_EQ(600u, project.GetMaxImageWidth());
        EXPECT_EQ(80u, project.GetMaxThumbnailHeight());
        EXPECT_EQ(300u, project.GetMaxThumbnailWidth()) << "a limit given as text is not a number";
        // The start date is formatted with the manager's timestamp format when it is read, so
        // setting the format after construction still changes GetStartDate.
        manager.SetTimestampFormat(3, L"");
        EXPECT_EQ(L"2024-01-02 3:04:05", project.GetStartDate());
        EXPECT_EQ(nullptr, Probe::Responsible(project)) << "an unknown owner leaves no responsible user";
        EXPECT_TRUE(Probe::AuthorizationsMerged(project));
        // Data read from the server does not count as a local change.
        EXPECT_FALSE(project.HasChanges());
    }
}

// A manager whose active project is the test's own.
class ManagerWithActiveProject : public TestManager
{
public:
    using TestManager::TestManager;
    // Reports the test's project as the active one directly, without going through SetActive.
    KV_IProject* GetActiveProject() const override { return active; }
    KV_Project* active = nullptr;
};

// The project hands out the IDS sets (KV_SpecificationSet) its connection reads for the
// active project; without a connection there are none.
TEST(KV_ProjectTest, SpecificationSetsComeFromTheConnection)
{
    test_support::LoopbackBcfServer data(test_support::LoopbackBcfServer::Shape::Extended);
    ManagerWithActiveProject manager(KV_OperatingMode::Online);
    auto json = Parse(R"({"project_id":"p-1","name":"Tower"})");
    KV_Project project(&manager, json, L"AC");
    manager.active = &project;
    // Before the manager has a service, the project has no connection to ask, so the list is
    // empty.
    EXPECT_TRUE(project.GetSpecificationSets().empty());

    auto* api = new KV_BcfApi(&manager, L"token");
    manager.SetService(api);
    ASSERT_TRUE(data.Connect(*api));
    // The answer is registered for the path ending in the active project's id "p-1", after the
    // connection is made; the project's request goes through the api set on the manager.
    data.AnswerAbsolute("/api/specifications/v1/p-1", {200,
                                                       R"([{"id":1,"title":"Fire","specifications":[]},)"
                                                       R"({"id":2,"title":"Acoustics","specifications":[]}])",
                                                       "application/json", 0});
    const std::vector<KV_SpecificationSet> sets = project.GetSpecificationSets();
    ASSERT_EQ(2u, sets.size());
    EXPECT_EQ(L"Fire", sets[0].title);
    EXPECT_EQ(L"Acoustics", sets[1].title);
    // The project hands back the same sets the api holds, compared by value.
    EXPECT_EQ(api->GetSpecificationSets(), sets);
}

TEST(KV_ProjectTest, DeepCopyIsIndependentOfItsSource)
{
    ModeProject offline(KV_OperatingMode::OfflineFile);
    // The source is a copy of the manager's project so that it can be destroyed on its own further
    // down.
    auto source = std::make_unique<KV_Project>(*offline.project);
    // The owner user is created first so that the owner emails in the basic data and the area
    // below resolve to this user object.
    KV_User* owner = source->CheckAndCreateUser(L"owner@example.com", false);
    ASSERT_NE(nullptr, owner);
    auto basic = Parse(R"({"owner":"owner@example.com"})");
    source->MergeBasicData(basic, false);
    ASSERT_EQ(owner, Probe::Responsible(*source));
    auto areas = Parse(R"({"values":[{"internal_id":5,"value":"north","label":"North","owner":"owner@example.com"}]})");
    source->MergeAreas(areas, "values");
    ASSERT_EQ(owner, dynamic_cast<KV_Area*>(Probe::List(*source, Probe::Areas()).back())->GetResponsibleUser());
    KV_Field* custom = Probe::Fields(*source).at(KV_FieldId::CustomSelect1);
    custom->AddOption(L"Steel", true);

    // Two copies of one source let the test check that copies share nothing with the source or
    // with each other.
    auto first = std::make_unique<KV_Project>(*source);
    auto second = std::make_unique<KV_Project>(*source);

    const auto lists = {Probe::Statuses(), Probe::Types(),      Probe::Labels(), Probe::Priorities(),
                        Probe::Visibilities(), Probe::Projections(), Probe::Areas(), Probe::Milestones(),
                        Probe::Users()};
    // Collects the address of every entry and field of the source; a copy passes only if none of
    // its objects is among them.
    std::set<const void*> sourceObjects;
    for (auto list : lists)
        for (const KV_Enumeration* entry : Probe::List(*source, list))
            sourceObjects.insert(entry);
    for (const auto& field : Probe::Fields(*source))
        sourceObjects.insert(field.second);
    for (const KV_Project* copy : {first.get(), second.get()})
    {
        for (auto list : lists)
        {
            EXPECT_EQ(LabelsOf(Probe::List(*source, list)), LabelsOf(Probe::List(*copy, list)));
            for (const KV_Enumeration* entry : Probe::List(*copy, list))
                EXPECT_EQ(0u, sourceObjects.count(entry)) << "a copy shares no entry with its source";
        }
        for (const auto& field : Probe::Fields(*copy))
            EXPECT_EQ(0u, sourceObjects.count(field.second));
        EXPECT_EQ(source->GetId(), copy->GetId());
        EXPECT_EQ(EnabledFields(*source), EnabledFields(*copy));
    }
    // Each copy has its own first status entry, so copies do not share with each other either.
    EXPECT_NE(Probe::List(*first, Probe::Statuses())[0], Probe::List(*second, Probe::Statuses())[0]);

    // The author's guid is saved now because the source is destroyed next.
    const std::wstring authorGuid = Probe::Author(*source)->GetGuid();
    // After this reset, any pointer a copy still holds into the source would dangle; the loop
    // below reads through every such link.
    source.reset();

    // Everything the copy points at is its own (ASan reports any use of the deleted source).
    for (KV_Project* copy : {first.get(), second.get()})
    {
        const auto& users = Probe::List(*copy, Probe::Users());
        // Checks that a user is a member of this copy's own user list by pointer, so author,
        // responsible user and area owner must point at the copy's entries, not at entries that
        // are only equal.
        auto belongs = [&](const KV_User* user) {
            return std::find(users.begin(), users.end(), static_cast<const KV_Enumeration*>(user)) != users.end();
        };
        KV_User* author = Probe::Author(*copy);
        ASSERT_NE(nullptr, author);
        EXPECT_TRUE(belongs(author));
        EXPECT_EQ(authorGuid, author->GetGuid());
        EXPECT_EQ(L"user@example.com", author->GetEmail());
        KV_User* responsible = Probe::Responsible(*copy);
        ASSERT_NE(nullptr, responsible);
        EXPECT_TRUE(belongs(responsible));
        EXPECT_EQ(L"owner@example.com", responsible->GetEmail());
        auto* north = dynamic_cast<KV_Area*>(Probe::List(*copy, Probe::Areas()).back());
        ASSERT_NE(nullptr, north);
        EXPECT_TRUE(belongs(north->GetResponsibleUser()));
        const KV_Field* copiedCustom = Probe::Fields(*copy).at(KV_FieldId::CustomSelect1);
        ASSERT_EQ(1u, copiedCustom->GetNumberOfOptions());
        EXPECT_EQ(L"Steel", copiedCustom->GetOptionByIndex(0)->GetLabel());
        // The Stage field's first option is the copy's own placeholder milestone, so the fields
        // are rewired to the copy's lists.
        EXPECT_EQ(Probe::List(*copy, Probe::Milestones())[0],
                  Probe::Fields(*copy).at(KV_FieldId::Stage)->GetOptionByIndex(0));
    }
}

TEST(KV_ProjectTest, CopyFailsWithoutAuthorAndAreasLoseUnknownResponsibleUsers)
{
    TestManager manager;
    auto bare = Parse(R"({"project_id":"p-1"})");
    // A project built from list JSON has no author until extensions are merged, and copying it
    // throws NotSet.
    KV_Project listed(&manager, bare, L"AC");
    EXPECT_EQ(KV_ErrorCode::NotSet, CodeOf([&] { KV_Project copy(listed); }))
        << "a source without author cannot be copied";

    ModeProject offline(KV_OperatingMode::OfflineFile);
    KV_Project& other = *offline.project;
    // The other project has a user "stranger" who owns the South area; the listed project has no
    // such user.
    other.CheckAndCreateUser(L"stranger@example.com", false);
    auto areas = Parse(R"({"values":[{"value":"south","label":"South","owner":"stranger@example.com"}]})");
    other.MergeAreas(areas, "values");
    ASSERT_NE(nullptr, dynamic_cast<KV_Area*>(Probe::List(other, Probe::Areas()).back())->GetResponsibleUser());

    // CopyAreas takes the whole source list, so the result holds the other project's placeholder
    // and South. South's responsible user becomes null because the listed project has no matching
    // user.
    listed.CopyAreas(Probe::List(other, Probe::Areas()));
    const auto& copied = Probe::List(listed, Probe::Areas());
    ASSERT_EQ(2u, copied.size());
    EXPECT_EQ(L"South", copied[1]->GetLabel());
    EXPECT_EQ(nullptr, dynamic_cast<KV_Area*>(copied[1])->GetResponsibleUser());
}

TEST(KV_ProjectTest, AssignmentRefreshesAListedProjectButNotOneWithIssues)
{
    TestManager manager;
    // The test api gives the server text and the signed-in email; MergeExtensions uses that email
    // to pick the author among the answer's users.
    manager.SetService(new TestBcfApi(&manager, false, L"srv.example.com", L"me@example.com"));
    auto targetJson = Parse(R"({"project_id":"p-1","name":"Old","max_image_height":700})");
    auto sourceJson = Parse(R"({"project_id":"p-1","name":"New","max_image_height":900})");
    KV_Project target(&manager, targetJson, L"AC");
    KV_Project source(&manager, sourceJson, L"XX");
    // Two users, two topic types, one status and the action lists, enough for the merge to give
    // the source an author.
    std::string answer = R"({"user_id_type":["me@example.com","you@example.com"],"topic_type":["Issue","Clash"],
        "topic_status":["Open"],"topic_actions":["update"],"comment_actions":["update"]})";
    source.MergeExtensions(answer.data(), false);
    ASSERT_NE(nullptr, Probe::Author(source));

    // Assignment takes the title, lists and users from the source and builds the author as the
    // target's own object with the same email. It keeps the target's image limits and client id.
    target = source;
    EXPECT_EQ(L"New", target.GetTitle());
    EXPECT_EQ(LabelsOf(Probe::List(source, Probe::Types())), LabelsOf(Probe::List(target, Probe::Types())));
    EXPECT_EQ(2u, Probe::List(target, Probe::Users()).size());
    EXPECT_EQ(L"me@example.com", Probe::Author(target)->GetEmail());
    EXPECT_NE(Probe::Author(source), Probe::Author(target));
    EXPECT_EQ(700u, target.GetMaxImageHeight()) << "image limits stay";
    EXPECT_EQ(L"AC", target.GetClientId()) << "the client id stays";

    // Assigning a project to itself leaves its lists in place.
    target = target;
    EXPECT_EQ(2u, Probe::List(target, Probe::Users()).size()) << "self-assignment keeps everything";

    ModeProject offline(KV_OperatingMode::OfflineFile);
    KV_Project withIssue(*offline.project);
    // The probe puts an issue straight into the project's issue list.
    Probe::AddIssue(withIssue, new KV_Issue(&withIssue, L"", false));
    const std::wstring title = withIssue.GetTitle();
    const auto statuses = LabelsOf(Probe::List(withIssue, Probe::Statuses()));
    // Assigning onto a project that holds issues throws OperationDenied and leaves its lists and
    // issues as they were.
    EXPECT_EQ(KV_ErrorCode::OperationDenied, CodeOf([&] { withIssue = source; }));
    EXPECT_EQ(statuses, LabelsOf(Probe::List(withIssue, Probe::Statuses())));
    EXPECT_EQ(1u, withIssue.GetNumberOfIssues());
}

TEST(KV_ProjectTest, ProjectListWithRepeatedIdKeepsOneProjectWithTheLaterData)
{
    TestManager manager;
    // Project id "a" appears twice: there is one project, it keeps the first position, and it
    // takes the later object's name. The string entry is passed over, so two projects remain.
    std::string list = R"([{"project_id":"a","name":"First"},{"project_id":"b","name":"Other"},
        {"project_id":"a","name":"Second"},"not an object"])";
    manager.MergeProjects(list.data(), false);
    ASSERT_EQ(2u, manager.GetNumberOfProjects());
    EXPECT_EQ(L"Second", manager.GetProjectByIndex(0)->GetTitle());
    EXPECT_EQ(L"Other", manager.GetProjectByIndex(1)->GetTitle());
}

TEST(KV_ProjectTest, ActiveLocalProjectStoresInItsOwnFolderAndRemovesIt)
{
    ModeProject offline(KV_OperatingMode::OfflineFile);
    // The storage root is the product's folder below XDG_CACHE_HOME, as the expectation on the
    // next lines spells out.
    const fs::path root = Utf8(offline.manager.GetLocalStorageFolder());
    ASSERT_FALSE(root.empty());
    EXPECT_EQ(fs::path(std::getenv("XDG_CACHE_HOME")) / "VARZO" / "Topiqa", root);

    auto active = std::make_unique<KV_Project>(*offline.project);
    // Storage can only be set up for the active project; before SetActive the call throws
    // NotActiveProject.
    EXPECT_EQ(KV_ErrorCode::NotActiveProject, CodeOf([&] { active->InitializeLocalStorage(); }))
        << "only the active project";
    active->SetActive();
    active->InitializeLocalStorage();
    ASSERT_TRUE(active->IsLocalStorageEnabled());
    const fs::path folder = Utf8(active->GetLocalStoragePath());
    // An offline project's folder is root/local/<id>.
    EXPECT_EQ(root / "local" / Utf8(active->GetId()), folder);
    ASSERT_TRUE(fs::is_directory(folder));
    // Each level from the root's parent down to the project folder has permission bits 0700.
    for (const fs::path& made : {root.parent_path(), root, root / "local", folder})
    {
        struct stat info;
        ASSERT_EQ(0, ::stat(made.c_str(), &info));
        EXPECT_EQ(0700u, info.st_mode & 0777) << made << " is for its owner only";
    }

    active.reset();
    // Destroying the active offline project takes its folder away at once.
    EXPECT_FALSE(fs::exists(folder));
    // Waiting lets any deletion the remover still runs finish before the local folder is checked.
    offline.manager.GetFolderRemover().Wait();
    EXPECT_TRUE(fs::is_empty(root / "local")) << "nothing left aside";
}

// Where local storage cannot be set up, the log names the folder and why (a
// load then refuses as before): a name of the path taken by a file or a link,
// at the manager's start or at the project's.
TEST(KV_ProjectTest, LocalStorageThatCannotBeSetUpIsLoggedWithItsFolderAndCause)
{
    // Each case plants a file or a directory link where the storage code needs a directory, and
    // names the folder the log line must mention.
    const struct
    {
        const char* label;
        const char* taken; // below the caches folder; "<id>" stands for the project's id
        bool link;
        const char* logged; // the folder the log names, the same way
    } cases[] = {
        {"the storage root's parent a file", "VARZO", false, "VARZO"},
        {"the local projects' folder a file", "VARZO/Topiqa/local", false, "VARZO/Topiqa/local"},
        {"the work folder a link", "VARZO/Topiqa/local/<id>", true, "VARZO/Topiqa/local/<id>"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        // Each case gets a fresh cache folder set as XDG_CACHE_HOME through the guard, so the
        // manager built below resolves its root inside it.
        test_support::TempFolder cache;
        EnvironmentGuard environment;
        environment.Set("XDG_CACHE_HOME", cache.Path().c_str());
        const std::wstring id = Conversions::CreateGuid();
        // Maps a case path to one below the cache, replacing "<id>" with this case's generated id,
        // so the link case names local/<guid>.
        const auto below = [&](std::string path) {
            const std::size_t at = path.find("<id>");
            if (at != std::string::npos)
                path.replace(at, 4, Utf8(id));
            return cache / path;
        };
        const fs::path taken = below(c.taken);
        fs::create_directories(taken.parent_path());
        // The link case makes the work folder a directory link pointing back at the cache; the
        // other cases put a plain file where a directory must go.
        if (c.link)
            fs::create_directory_symlink(cache.Path(), taken);
        else
            std::ofstream(taken.string()) << "a file";
        // The log is cleared so that the search below only sees lines from this case.
        KV_LogBuffer::GetInstance()->Clear();

        ModeProject offline(KV_OperatingMode::OfflineFile);
        // The id is set before copying, so the copy's work folder name matches the planted path.
        offline.project->SetId(id);
        KV_Project active(*offline.project);
        active.SetActive();
        active.InitializeLocalStorage();

        EXPECT_FALSE(active.IsLocalStorageEnabled());
        const std::string log = KV_LogBuffer::GetInstance()->ToStringProduction();
        // Every case, including the link, expects the prefix, the full folder path and the
        // strerror text for ENOTDIR in the log.
        EXPECT_NE(log.find("Local storage not possible: " + below(c.logged).string() + " " + std::strerror(ENOTDIR)),
                  std::string::npos)
            << log;
        // TextOf returns the message of the exception that Load throws.
        EXPECT_EQ(L"Local storage is not possible.", test_support::TextOf([&] { active.Load(L"any.bcf"); }));
    }
}

// A manager starting up deletes what an earlier run left aside in the storage
// root and its local projects' folder, but never a project's folder: an id
// that reads like a name left aside is encoded in its folder's name.
TEST(KV_ProjectTest, StartUpDeletesWhatAnEarlierRunLeftAsideButNoProjectFolder)
{
    ModeProject offline(KV_OperatingMode::OfflineFile);
    const fs::path root = Utf8(offline.manager.GetLocalStorageFolder());
    const std::wstring guid = Conversions::CreateGuid();
    // The id begins with "deleting+", which looks like a name left aside for deletion; the folder
    // name it gets must not be recognized by IsAsideName.
    offline.project->SetId(L"deleting+" + guid);
    KV_Project active(*offline.project);
    active.SetActive();
    active.InitializeLocalStorage();
    const fs::path folder = Utf8(active.GetLocalStoragePath());
    ASSERT_TRUE(fs::is_directory(folder));
    EXPECT_FALSE(KV_FolderRemover::IsAsideName(folder.filename().string())) << folder;
    // This manager's own start-up sweep is done first: a deletion it ran meanwhile
    // would hold a folder planted below, which the next start then rightly passes over.
    offline.manager.GetFolderRemover().Wait();
    // One left-aside folder with content in the root and one in root/local, each under a fresh
    // guid.
    const std::vector<fs::path> left = {root / ("deleting+" + Utf8(Conversions::CreateGuid())),
                                        root / "local" / ("deleting+" + Utf8(Conversions::CreateGuid()))};
    for (const fs::path& aside : left)
    {
        fs::create_directories(aside / "topic");
        std::ofstream((aside / "topic" / "markup.bcf").string()) << "<Markup/>";
    }

    // A second manager starts a sweep on construction; Wait blocks until it ends, after which only
    // the project folder may remain.
    TestManager next;
    next.GetFolderRemover().Wait();
    for (const fs::path& aside : left)
        EXPECT_FALSE(fs::exists(aside)) << aside;
    EXPECT_TRUE(fs::is_directory(folder));
}

TEST(KV_ProjectTest, ServerProjectKeepsItsFolderBelowTheServersDomain)
{
    TestManager manager;
    manager.SetActiveUser(L"me@example.com", L"");
    // The server text includes a port and a path; the expected folder shows the colon turned into
    // an underscore and the path part dropped.
    manager.SetService(new TestBcfApi(&manager, false, L"srv.example.com:8443/bcf", L"me@example.com"));
    auto json = Parse(R"({"project_id":"0b1c"})");
    KV_Project listed(&manager, json, L"AC");
    // Even empty action lists complete the extensions, which gives the project the author it needs
    // to be copied.
    std::string answer = R"({"topic_actions":[],"comment_actions":[]})";
    listed.MergeExtensions(answer.data(), false);

    auto active = std::make_unique<KV_Project>(listed);
    active->SetActive();
    active->InitializeLocalStorage();
    const fs::path folder = Utf8(active->GetLocalStoragePath());
    EXPECT_EQ(fs::path(Utf8(manager.GetLocalStorageFolder())) / "srv.example.com_8443" / "0b1c", folder);
    active.reset();
    // Unlike an offline project's folder, the server project's folder stays after the project is
    // destroyed.
    EXPECT_TRUE(fs::is_directory(folder)) << "a server project's cache outlives the project";
}

TEST(KV_ProjectTest, ServerTextsBecomeOneFolderNameInsideTheStorageRoot)
{
    struct Case
    {
        std::wstring server;
        std::wstring id;
    };
    // Ids and server texts with separators, dot names, a backslash, an embedded NUL kept by the
    // length-6 constructor, percent-encoded dots, and a server whose host part is a dot name.
    const Case cases[] = {
        {L"srv", L"../../escape"},
        {L"srv", L"a/b"},
        {L"srv", L".."},
        {L"srv", L"."},
        {L"srv", L"x\\y"},
        {L"srv", std::wstring(L"nul\0id", 6)},
        {L"srv", L"%2E%2E"},
        {L"https://../escape:1/x", L"p"},
        {L"https://./", L"p"},
    };
    std::set<fs::path> folders;
    for (const Case& c : cases)
    {
        // A separate manager per case, so each case sets its own server text through its own api.
        TestManager manager;
        manager.SetActiveUser(L"me@example.com", L"");
        manager.SetService(new TestBcfApi(&manager, false, c.server, L"me@example.com"));
        const fs::path root = Utf8(manager.GetLocalStorageFolder());
        auto json = Parse("{}");
        KV_Project listed(&manager, json, L"AC");
        // Server ids arrive through the project list, file ids through SetId; both end up here.
        listed.SetId(c.id);
        ASSERT_EQ(c.id, listed.GetId());
        std::string answer = R"({"topic_actions":[],"comment_actions":[]})";
        listed.MergeExtensions(answer.data(), false);
        KV_Project active(listed);
        active.SetActive();
        active.InitializeLocalStorage();
        ASSERT_TRUE(active.IsLocalStorageEnabled()) << Utf8(c.id);

        const fs::path folder = Utf8(active.GetLocalStoragePath());
        // The folder sits exactly two levels below the root, server folder then project folder,
        // and neither level may be ".", ".." or empty.
        EXPECT_EQ(root, folder.parent_path().parent_path()) << folder;
        EXPECT_TRUE(fs::is_directory(folder)) << folder;
        for (const fs::path& name : {folder.filename(), folder.parent_path().filename()})
            EXPECT_TRUE(name != "." && name != ".." && !name.empty()) << folder;
        folders.insert(folder);
        // No "escape" folder appears beside or inside the root.
        EXPECT_FALSE(fs::exists(root.parent_path() / "escape"));
        EXPECT_FALSE(fs::exists(root / "escape"));
    }
    // Nine cases give nine distinct folders.
    EXPECT_EQ(sizeof(cases) / sizeof(cases[0]), folders.size()) << "different texts never share a folder";
}

TEST(KV_ProjectTest, ExtendedDataIsGuardedAndTracked)
{
    ModeProject offline(KV_OperatingMode::OfflineFile);
    KV_Project& project = *offline.project;
    // Setting the text it already has is accepted without any check.
    project.SetExtendedData(L"");
    EXPECT_FALSE(project.HasChanges()) << "the current text checks no right and marks nothing";
    EXPECT_EQ(KV_ErrorCode::OperationDenied, CodeOf([&] { project.SetExtendedData(L"x"); })) << "503 needs online mode";
    EXPECT_EQ(L"", project.GetExtendedData());
    EXPECT_FALSE(project.HasChanges());

    TestManager manager;
    // In online mode a local edit is accepted and marks the project changed.
    manager.SetMode(KV_OperatingMode::Online);
    auto json = Parse(R"({"project_id":"p","extended_data":"server"})");
    KV_Project online(&manager, json, L"AC");
    online.SetExtendedData(L"local");
    EXPECT_EQ(L"local", online.GetExtendedData());
    EXPECT_TRUE(online.HasChanges());
    auto again = Parse(R"({"extended_data":"newer"})");
    // The merge carries a newer server value for extended_data.
    online.MergeBasicData(again, false);
    EXPECT_EQ(L"local", online.GetExtendedData()) << "a server merge never overwrites a local change";
}

TEST(KV_ProjectTest, IdIsFixedOnline)
{
    ModeProject offline(KV_OperatingMode::OfflineFile);
    // In offline file mode SetId replaces the id, and GetGuid returns the same text.
    offline.project->SetId(L"from-file");
    EXPECT_EQ(L"from-file", offline.project->GetGuid());

    TestManager manager;
    manager.SetMode(KV_OperatingMode::Online);
    auto json = Parse(R"({"project_id":"p"})");
    KV_Project online(&manager, json, L"AC");
    // Online SetId throws NotAllowedInMode and the id stays the server's.
    EXPECT_EQ(KV_ErrorCode::NotAllowedInMode, CodeOf([&] { online.SetId(L"q"); }));
    EXPECT_EQ(L"p", online.GetId());
}

TEST(KV_ProjectTest, ClearDataEmptiesTheProjectButKeepsItsIdentity)
{
    ModeProject offline(KV_OperatingMode::OfflineFile);
    KV_Project project(*offline.project);
    // An issue is added so that ClearData is shown to drop issues too.
    Probe::AddIssue(project, new KV_Issue(&project, L"", false));
    const std::wstring id = project.GetId();
    // ClearData empties issues, every value list, users, fields, author and last sync time; it
    // keeps the id and the stored default indices.
    project.ClearData();

    EXPECT_EQ(0u, project.GetNumberOfIssues());
    for (auto list : {Probe::Statuses(), Probe::Types(), Probe::Labels(), Probe::Priorities(), Probe::Visibilities(),
                      Probe::Projections(), Probe::Areas(), Probe::Milestones(), Probe::Favorites(), Probe::Users()})
        EXPECT_TRUE(Probe::List(project, list).empty());
    EXPECT_TRUE(Probe::Fields(project).empty());
    EXPECT_EQ(nullptr, Probe::Author(project));
    EXPECT_EQ(0u, Probe::LastSync(project));
    EXPECT_EQ(id, project.GetId());
    EXPECT_EQ(2u, Probe::DefaultPriority(project)) << "default indices keep their values";
}

TEST(KV_ProjectTest, ManagerMakesProjectsOnlyFromModeZeroWithAUser)
{
    // The manager is built from a token, a version text and a client tag; the full token joins
    // fixed groups, the version and the token.
    KV_ProjectManager manager(L"token", L"7.0.5", L"");
    EXPECT_EQ(L"01.04.01.40_00.00.00.00_OSX64_token", manager.GetFullClientToken());
    // With no project, asking for the active one throws NotSet.
    EXPECT_EQ(KV_ErrorCode::NotSet, CodeOf([&] { manager.GetActiveProject(); }));

    // Without an active user, creation throws Authentication after the offline mode is already
    // set; a second call is then refused with OperationDenied until Discard clears the mode.
    EXPECT_EQ(KV_ErrorCode::Authentication, CodeOf([&] { manager.CreateFileProject(); })) << "no active user";
    EXPECT_TRUE(manager.IsOfflineMode()) << "the mode stays until Discard";
    EXPECT_EQ(0u, manager.GetNumberOfProjects());
    EXPECT_EQ(KV_ErrorCode::OperationDenied, CodeOf([&] { manager.CreateFileProject(); }));

    manager.Discard();
    // Spaces around the email are trimmed.
    manager.SetActiveUser(L"  me@example.com ", L"secret");
    EXPECT_EQ(L"me@example.com", manager.GetActiveUser());
    const unsigned index = manager.CreateCsvImportProject();
    EXPECT_TRUE(manager.IsCsvImportMode());
    // With an empty client tag, the project's client id is the token.
    EXPECT_EQ(L"token", manager.GetProjectByIndex(index)->GetClientId()) << "an empty client tag becomes the token";
    EXPECT_EQ(L"me@example.com", Probe::Author(*manager.GetProjectByIndex(index))->GetEmail());
    // Only index 0 exists, so index 1 throws OutOfRange.
    EXPECT_EQ(KV_ErrorCode::OutOfRange, CodeOf([&] { manager.GetProjectByIndex(1); }));

    // With a four-part version and a client tag, each version part appears as two digits; the
    // first manager's token shows zeros in that place.
    KV_ProjectManager versioned(L"token", L"7.0.5.0", L"AC");
    EXPECT_EQ(L"01.04.01.40_07.00.05.00_OSX64_token", versioned.GetFullClientToken());
}

TEST(KV_ProjectTest, TeardownJoinsTheTaskThread)
{
    // Counts its runs and its deletion.
    struct Flag : KV_Task
    {
        // Holds references to the test's atomic counters, so it can count from the worker thread
        // and from its destructor.
        Flag(std::atomic<int>& runCount, std::atomic<int>& deletionCount)
            : KV_Task(0), runs(runCount), deletions(deletionCount)
        {
        }
        ~Flag() override { ++deletions; }
        void Execute() override { ++runs; }
        std::atomic<int>& runs;
        std::atomic<int>& deletions;
    };
    ModeProject offline(KV_OperatingMode::OfflineFile);
    auto active = std::make_unique<KV_Project>(*offline.project);
    active->SetActive();
    std::atomic<int> runs{0};
    std::atomic<int> deletions{0};
    // The task manager takes the task and runs it on its worker after Start; Eventually waits a
    // bounded time for the run count to rise.
    active->GetTaskManager()->AddTask(new Flag(runs, deletions), false);
    active->GetTaskManager()->Start();
    ASSERT_TRUE(test_support::Eventually([&] { return runs > 0; })) << "the worker never ran the task";
    // The second task is added just before teardown and may or may not run before the worker
    // stops.
    active->GetTaskManager()->AddTask(new Flag(runs, deletions), false);
    active.reset(); // stops the worker before anything it may touch goes
    // Both tasks went with the project, whether the second ran or not.
    EXPECT_EQ(2, deletions.load());
}

} // namespace test_KV_Project
