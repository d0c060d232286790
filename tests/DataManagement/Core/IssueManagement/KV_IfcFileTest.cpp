/*
 * Exercises an issue's IFC file reference through a fixture that creates an offline-file issue,
 * adds it to the project, asks it for a file and then clears the issue's changed flag, so each
 * test sees only its own edits. The tests cover several behaviours. Names and references have
 * their blanks collapsed and trimmed, and an equal value marks nothing. The two global ids are
 * checked strictly or tolerantly. The date is stamped at creation and parsed from text. Every
 * setter is refused while the owning issue publishes, whatever rights the issue has, and a file
 * without an owner refuses nothing.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "IssueTestSupport.h"
#include "KV_ErrorMessages.h"
#include "KV_IfcFile.h"

namespace test_KV_IfcFile {

using namespace issue_test;

namespace {

// Two distinct well-formed global ids: the invalid inputs are derived from the first, and the
// second shows that a valid value replaces the stored one.
const wchar_t* const GLOBAL_ID = L"2O2Fr$t4X7Zf8NOew3FLOH";
const wchar_t* const OTHER_GLOBAL_ID = L"0uA7jqZ_X8H9w$gk3Ks1Ff";

struct FileWorld : IssueWorld
{
    FileWorld() : IssueWorld(KV_OperatingMode::OfflineFile)
    {
        // The issue is added to the project before the file is created, so the file has an owning
        // issue whose publishing state its setters can consult.
        issue = new TestIssue(project.get(), L"", false);
        project->AddIssue(issue);
        file = issue->CreateIfcFile();
        // Resetting after the file exists lets each test read HasChanges as the result of its own
        // calls only.
        issue->ResetChangedFlag();
    }

    TestIssue* issue = nullptr;
    KV_IfcFile* file = nullptr;
};

TEST(KV_IfcFile, TextsAreNormalisedAndEqualValuesLeftAlone)
{
    FileWorld world;
    KV_IfcFile& file = *world.file;
    EXPECT_EQ(L"", file.GetName());
    EXPECT_FALSE(file.IsExternal());

    // Runs of spaces, tabs and newlines become one space and both ends are trimmed, giving "Model
    // A.ifc" and "models/ a.ifc".
    file.SetName(L"  Model \t  A.ifc ");
    file.SetReference(L"\tmodels/  a.ifc\n");
    EXPECT_EQ(L"Model A.ifc", file.GetName());
    EXPECT_EQ(L"models/ a.ifc", file.GetReference());
    EXPECT_TRUE(file.HasChanges());

    // Equal after normalising: no right is checked, nothing is marked, so it
    // passes even while the issue publishes.
    world.issue->ResetChangedFlag();
    world.issue->SetPublishing(true);
    file.SetName(L"Model A.ifc  ");
    file.SetReference(L"models/ a.ifc");
    // False and an empty project id match the file's current values, so these calls count as equal
    // too.
    file.SetExternal(false);
    file.SetProjectIfcGlobalId(L"");
    EXPECT_FALSE(file.HasChanges());
    world.issue->SetPublishing(false);
}

TEST(KV_IfcFile, GlobalIdsAreValidated)
{
    using Setter = std::function<void(KV_IfcFile&, const std::wstring&, bool)>;
    using Getter = std::function<std::wstring(const KV_IfcFile&)>;
    // Pairs each setter, which takes a tolerant flag, with its getter so the same checks run for
    // the project id and the spatial structure element id.
    struct Cell
    {
        const char* name;
        Setter set;
        Getter get;
    };
    const Cell cells[] = {
        {"project", [](KV_IfcFile& f, const std::wstring& t, bool tolerant) { f.SetProjectIfcGlobalId(t, tolerant); },
         [](const KV_IfcFile& f) { return f.GetProjectIfcGlobalId(); }},
        {"spatial",
         [](KV_IfcFile& f, const std::wstring& t, bool tolerant) { f.SetSpatialStructureElementIfcGlobalId(t, tolerant); },
         [](const KV_IfcFile& f) { return f.GetSpatialStructureElementIfcGlobalId(); }},
    };
    for (const Cell& cell : cells)
    {
        SCOPED_TRACE(cell.name);
        // A fresh world for each cell keeps the id stored by the first cell out of the second.
        FileWorld world;
        KV_IfcFile& file = *world.file;

        // Surrounding blanks are dropped before the check.
        cell.set(file, std::wstring(L"  ") + GLOBAL_ID + L" ", false);
        EXPECT_EQ(GLOBAL_ID, cell.get(file));
        EXPECT_TRUE(file.HasChanges());

        // Invalid forms: the first 21 characters, one character appended, and a hyphen or a space
        // in place of one character.
        const std::wstring invalid[] = {std::wstring(GLOBAL_ID).substr(0, 21), std::wstring(GLOBAL_ID) + L"A",
                                        L"2O2Fr-t4X7Zf8NOew3FLOH", L"2O2Fr t4X7Zf8NOew3FLOH"};
        for (const std::wstring& text : invalid)
        {
            // Strict mode throws InvalidIfcGuid. Tolerant mode then returns without throwing, but
            // the earlier valid id stays stored.
            ExpectCode(
                KV_ErrorCode::InvalidIfcGuid, [&] { cell.set(file, text, false); },
                L"The ifcGuid does not have a valid format");
            cell.set(file, text, true);
            EXPECT_EQ(GLOBAL_ID, cell.get(file));
        }

        cell.set(file, OTHER_GLOBAL_ID, false);
        EXPECT_EQ(OTHER_GLOBAL_ID, cell.get(file));
        // Text made only of blanks trims to empty and clears the id instead of being rejected.
        cell.set(file, L"   ", false);
        EXPECT_EQ(L"", cell.get(file));
    }
    // The one-argument forms are the strict ones.
    FileWorld world;
    ExpectCode(KV_ErrorCode::InvalidIfcGuid, [&] { world.file->SetProjectIfcGlobalId(L"short"); });
    ExpectCode(KV_ErrorCode::InvalidIfcGuid, [&] { world.file->SetSpatialStructureElementIfcGlobalId(L"short"); });
}

TEST(KV_IfcFile, DateStartsAtCreation)
{
    FileWorld world;
    KV_IfcFile& file = *world.file;
    // The date is stamped when the file is created, so it lies within a minute before this clock
    // reading, and the stamping is not a change.
    const std::uint64_t now = KV_TimeStamp::GetEpochNow();
    EXPECT_LE(file.GetEpochDate(), now);
    EXPECT_GE(file.GetEpochDate() + 60, now);
    EXPECT_FALSE(file.HasChanges());

    file.SetEpochDate(0);
    EXPECT_EQ(0u, file.GetEpochDate());
    EXPECT_TRUE(file.HasChanges());

    // The +02:00 offset is removed, so 05:06:07 at +02:00 is stored as 03:06:07 UTC, which is
    // epoch 1614827167.
    file.SetDate(L"2021-03-04T05:06:07+02:00");
    EXPECT_EQ(L"2021-03-04T03:06:07+00:00", file.GetISODate());
    EXPECT_EQ(1614827167u, file.GetEpochDate());
    // An empty text leaves the date untouched, and an unparsable one throws UnsupportedTimeFormat
    // and also leaves it untouched.
    file.SetDate(L"");
    EXPECT_EQ(1614827167u, file.GetEpochDate());
    ExpectCode(KV_ErrorCode::UnsupportedTimeFormat, [&] { file.SetDate(L"yesterday"); });
    EXPECT_EQ(1614827167u, file.GetEpochDate());
    EXPECT_FALSE(file.GetDate().empty());
}

TEST(KV_IfcFile, EveryChangeIsRefusedWhileTheIssuePublishes)
{
    FileWorld world;
    KV_IfcFile& file = *world.file;
    world.issue->SetPublishing(true);
    // The rights query still answers true while publishing, yet each setter below throws, so the
    // setters check the publishing state on their own.
    EXPECT_TRUE(file.IsOperationAllowed(KV_Operation::FileReferenceEdit, nullptr));
    EXPECT_TRUE(file.IsOperationAllowed(KV_Operation::IssueRemove, nullptr));

    struct Edit
    {
        const char* name;
        std::function<void()> call;
    };
    // There is one entry per setter, and each must throw OperationDenied with the publish-active
    // message.
    const Edit edits[] = {
        {"name", [&] { file.SetName(L"a.ifc"); }},
        {"reference", [&] { file.SetReference(L"a"); }},
        {"date", [&] { file.SetEpochDate(0); }},
        {"date text", [&] { file.SetDate(L"2021-03-04T05:06:07Z"); }},
        {"project", [&] { file.SetProjectIfcGlobalId(GLOBAL_ID); }},
        {"spatial", [&] { file.SetSpatialStructureElementIfcGlobalId(GLOBAL_ID); }},
        {"external", [&] { file.SetExternal(true); }},
    };
    for (const Edit& edit : edits)
    {
        SCOPED_TRACE(edit.name);
        ExpectCode(KV_ErrorCode::OperationDenied, edit.call, ERROR_MSG_PublishActive);
    }
    // The refused calls left neither a change nor a value behind.
    EXPECT_FALSE(file.HasChanges());
    EXPECT_EQ(L"", file.GetName());

    // Once publishing ends, the same kind of setter succeeds.
    world.issue->SetPublishing(false);
    file.SetExternal(true);
    EXPECT_TRUE(file.IsExternal());
}

// The issue's rights do not matter: a file reference needs only an issue
// that is not publishing, and one without issue refuses nothing.
TEST(KV_IfcFile, RightsOfTheIssueAreNotConsulted)
{
    FileWorld world;
    // DenyAll makes the issue's own setters refuse, as SetTitle shows, yet the file's setters
    // still succeed and their changes show on the issue.
    world.issue->DenyAll();
    ExpectCode(
        KV_ErrorCode::OperationDenied, [&] { world.issue->SetTitle(L"refused"); }, ERROR_MSG_OperationDenied);
    world.file->SetName(L"allowed.ifc");
    world.file->SetExternal(true);
    EXPECT_EQ(L"allowed.ifc", world.file->GetName());
    EXPECT_TRUE(world.issue->HasChanges());

    // A default-constructed file has no owner, so no publishing state applies and its setters
    // succeed.
    KV_IfcFile standalone;
    standalone.SetName(L"free.ifc");
    EXPECT_EQ(L"free.ifc", standalone.GetName());
    EXPECT_TRUE(standalone.HasChanges());
    EXPECT_EQ(nullptr, standalone.GetOwner());
}

} // namespace

} // namespace test_KV_IfcFile
