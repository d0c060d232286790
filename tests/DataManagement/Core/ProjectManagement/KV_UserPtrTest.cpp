/*
 * Tests KV_UserPtr, a cell holding a pointer to one of its project's users, set by GUID or, in
 * merges, by email address. Local changes are checked against the owner's right for the cell's
 * operation and mark the cell changed. Server merges mark it updated and yield to a local change
 * unless forced, while a server clear empties it anyway. Each test starts from the fixture's
 * project of two users and a permissive owner.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "support/ExpectCode.h"
#include "support/TestOwner.h"
#include "KV_ControllableData.h"
#include "KV_Exception.h"
#include "KV_Project.h"
#include "KV_User.h"
#include "KV_UserPtr.h"

namespace test_KV_UserPtr {

using namespace Korvalith_internal;

namespace {

using Owner = test_support::TestOwner;
using test_support::CodeOf;

const wchar_t* const GUID_A = L"3f2504e0-4f89-11d3-9a0c-0305e82c3301";
const wchar_t* const GUID_B = L"6ba7b810-9dad-11d1-80b4-00c04fd430c8";

// The project holds Ann and Bob. The owner allows IssueSetAssignee, the operation the cell is
// bound to, so local sets on the fixture cell pass.
class KV_UserPtrTest : public ::testing::Test
{
protected:
    KV_UserPtrTest()
    {
        project.AddUser(GUID_A, L"A", L"Ann", L"ann@x.com", L"");
        project.AddUser(GUID_B, L"B", L"Bob", L"bob@x.com", L"");
        ann = project.GetUserByGuid(GUID_A);
        bob = project.GetUserByGuid(GUID_B);
        owner.Allow(KV_Operation::ModificationStamp);
        owner.Allow(KV_Operation::IssueSetAssignee);
        cell.SetParameters(true, KV_Operation::IssueSetAssignee);
    }

    KV_Project project{nullptr, KV_OperatingMode::OfflineFile, L"AC"};
    Owner owner;
    KV_UserPtr cell{&owner, &project, nullptr};
    KV_User* ann = nullptr;
    KV_User* bob = nullptr;
};

} // namespace

// GUID lookup ignores letter case. An unknown GUID fails with NotFound and leaves the cell empty
// and unmarked.
TEST_F(KV_UserPtrTest, SetLooksUpTheGuidAndMarksTheOwner)
{
    EXPECT_EQ(&project, cell.GetProject());
    cell.Set(L"");
    EXPECT_FALSE(cell.HasChanged());

    EXPECT_EQ(KV_ErrorCode::NotFound, CodeOf([&] { cell.Set(L"00000000-0000-0000-0000-000000000000"); }));
    EXPECT_EQ(nullptr, cell.GetValue());
    EXPECT_FALSE(cell.HasChanged());

    cell.Set(L"3F2504E0-4F89-11D3-9A0C-0305E82C3301");
    EXPECT_EQ(ann, cell.GetValue());
    EXPECT_TRUE(cell.HasChanged());
    EXPECT_TRUE(owner.HasChanges());

    // Once the flag is reset, naming the same user again in other case counts as no change.
    cell.MarkChanged(false);
    cell.Set(L"3f2504E0-4f89-11d3-9a0c-0305e82c3301");
    EXPECT_FALSE(cell.HasChanged()) << "same user in other case";
    cell.Set(L"");
    EXPECT_EQ(ann, cell.GetValue()) << "an empty GUID does not clear";
}

// This owner lacks IssueSetAssignee. Re-setting the current user still passes, but other users and
// both local clears are refused. Clear(false), a server clear, empties the cell and marks it
// updated rather than changed.
TEST_F(KV_UserPtrTest, LocalChangesNeedTheOwnersRight)
{
    Owner strict;
    strict.Allow(KV_Operation::ModificationStamp);
    KV_UserPtr guarded(&strict, &project, ann);
    guarded.SetParameters(true, KV_Operation::IssueSetAssignee);

    EXPECT_EQ(KV_ErrorCode::None, CodeOf([&] { guarded.Set(GUID_A); })) << "the current user needs no right";
    EXPECT_EQ(KV_ErrorCode::OperationDenied, CodeOf([&] { guarded.Set(GUID_B); }));
    EXPECT_EQ(KV_ErrorCode::OperationDenied, CodeOf([&] { guarded.SetClear(); }));
    EXPECT_EQ(KV_ErrorCode::OperationDenied, CodeOf([&] { guarded.Clear(true); }));
    EXPECT_EQ(ann, guarded.GetValue());

    guarded.Clear(false);
    EXPECT_EQ(nullptr, guarded.GetValue()) << "a server clear needs no right";
    EXPECT_TRUE(guarded.HasUpdated());
    EXPECT_FALSE(guarded.HasChanged());
}

// After the local Set, unforced merges by GUID or email keep Bob. A forced merge replaces him
// without touching the updated flag, and a forced empty GUID fails with NotFound.
TEST_F(KV_UserPtrTest, MergesRespectLocalChangesUnlessForced)
{
    cell.Merge(GUID_A, false);
    EXPECT_EQ(ann, cell.GetValue());
    EXPECT_TRUE(cell.HasUpdated());

    cell.Set(GUID_B);
    cell.Merge(GUID_A, false);
    cell.MergeOnEmail(L"ann@x.com");
    EXPECT_EQ(bob, cell.GetValue()) << "the local change wins";

    cell.MarkUpdated(false);
    cell.Merge(GUID_A, true);
    EXPECT_EQ(ann, cell.GetValue());
    EXPECT_FALSE(cell.HasUpdated()) << "a forced merge touches no flag";
    EXPECT_EQ(KV_ErrorCode::NotFound, CodeOf([&] { cell.Merge(L"", true); }));
    EXPECT_EQ(ann, cell.GetValue());

    cell.MergeOnClear();
    EXPECT_EQ(nullptr, cell.GetValue()) << "a server clear also clears a local user";
    EXPECT_TRUE(cell.HasUpdated());
}

// An unknown email empties the cell and marks it updated. An equal or empty email, and clears of
// an empty cell, change nothing.
TEST_F(KV_UserPtrTest, MergeOnEmailFindsUsersInAnyCase)
{
    cell.MergeOnEmail(L"BOB@X.COM");
    EXPECT_EQ(bob, cell.GetValue());
    EXPECT_TRUE(cell.HasUpdated());

    cell.MarkUpdated(false);
    cell.MergeOnEmail(L"bob@x.com");
    cell.MergeOnEmail(L"");
    EXPECT_FALSE(cell.HasUpdated());
    EXPECT_EQ(bob, cell.GetValue());

    cell.MergeOnEmail(L"stranger@x.com");
    EXPECT_EQ(nullptr, cell.GetValue());
    EXPECT_TRUE(cell.HasUpdated());

    cell.MarkUpdated(false);
    cell.MergeOnClear();
    cell.SetClear();
    cell.Clear(false);
    EXPECT_FALSE(cell.HasUpdated()) << "clearing an empty cell does nothing";
    EXPECT_FALSE(cell.HasChanged());
}

} // namespace test_KV_UserPtr
