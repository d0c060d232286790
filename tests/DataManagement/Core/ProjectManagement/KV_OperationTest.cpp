/*
 * Pins the numeric values of KV_Operation and KV_TeamMemberRole and checks the helpers that work
 * on sets of operations. KV_Helper::HasOperationRight is tested as plain membership.
 * AddBcfApiIssueAuthorizations and AddBcfApiCommentAuthorizations are tested as translations of an
 * action name, and for issues a role, into operations that are only ever added to the caller's
 * set; the name matches regardless of case but otherwise exactly. KV_OperationSet is checked to
 * act like an ordered std::set over the span -2 to 509. The small helpers build expected sets from
 * raw numbers and turn sets back into number lists, so a failed comparison prints numbers.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cwchar>
#include <initializer_list>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "KV_Helper.h"
#include "KV_Operation.h"

namespace test_KV_Operation {

using namespace Korvalith_internal;

namespace {

using Op = KV_Operation;
using Role = KV_TeamMemberRole;

// Casts each number to KV_Operation without checking that an enumerator has that value; the set
// orders by value and drops duplicates, so Ops({1, 1, 0}) holds 0 and 1.
std::set<KV_Operation> Ops(std::initializer_list<int> values)
{
    std::set<KV_Operation> result;
    for (int value : values)
        result.insert(static_cast<KV_Operation>(value));
    return result;
}

// Includes both ends: Range(7, 24) holds the 18 operations 7 to 24, and first greater than last
// gives an empty set.
std::set<KV_Operation> Range(int first, int last)
{
    std::set<KV_Operation> result;
    for (int value = first; value <= last; ++value)
        result.insert(static_cast<KV_Operation>(value));
    return result;
}

// Merges the parts; an operation found in several parts appears once.
std::set<KV_Operation> Union(std::initializer_list<std::set<KV_Operation>> parts)
{
    std::set<KV_Operation> result;
    for (const auto& part : parts)
        result.insert(part.begin(), part.end());
    return result;
}

// The numbers come out ascending because a std::set iterates in order, so two sets are equal
// exactly when their vectors are, and gtest prints the vectors on failure.
std::vector<int> Numbers(const std::set<KV_Operation>& operations)
{
    std::vector<int> result;
    for (KV_Operation op : operations)
        result.push_back(static_cast<int>(op));
    return result;
}

} // namespace

// The numbers are compared with server-derived sets and stored role tables.
TEST(KV_OperationTest, NumbersAreFixed)
{
    // Signed is required because ModificationStamp and Undefined are negative; four bytes keeps
    // the values inside the std::int32_t compared below.
    static_assert(sizeof(KV_Operation) == 4 && std::is_signed<std::underlying_type_t<KV_Operation>>::value, "");
    static_assert(sizeof(KV_TeamMemberRole) == 4, "");

    // Each enumerator beside its fixed number; the issue setters end at 24 and the issue actions
    // start at 50, so a shift in either block shows here as a mismatched row.
    const struct { KV_Operation op; int value; } table[] = {
        {Op::ModificationStamp, -2}, {Op::Undefined, -1},
        {Op::IssueSetStatus, 0}, {Op::IssueSetTitle, 1}, {Op::IssueSetDescription, 2}, {Op::IssueSetGuid, 3},
        {Op::IssueSetIndex, 4}, {Op::IssueSetCreator, 5}, {Op::IssueSetCreationDate, 6},
        {Op::IssueSetModifier, 7}, {Op::IssueSetModifiedDate, 8}, {Op::IssueSetAssignee, 9},
        {Op::IssueSetPriority, 10}, {Op::IssueSetType, 11}, {Op::IssueSetVisibility, 12}, {Op::IssueSetArea, 13},
        {Op::IssueSetMilestone, 14}, {Op::IssueSetDueDate, 15}, {Op::IssueReserved16, 16},
        {Op::IssueSetExtendedData, 17}, {Op::IssueSetLocation, 18}, {Op::IssueSetClientIssueId, 19},
        {Op::IssueSetCustomSelect1, 20}, {Op::IssueSetCustomSelect2, 21}, {Op::IssueSetCustomText1, 22},
        {Op::IssueSetCustomText2, 23}, {Op::IssueSetDefaultViewPoint, 24},
        {Op::IssueAddLabel, 50}, {Op::IssueRemoveLabel, 51}, {Op::IssueAddNotifiedUser, 52},
        {Op::IssueRemoveNotifiedUser, 53}, {Op::IssueAddApprover, 54}, {Op::IssueRemoveApprover, 55},
        {Op::IssueCreateComment, 56}, {Op::IssueCreateViewPoint, 57}, {Op::IssueRemoveViewPoint, 58},
        {Op::IssueCreateSnapShot, 59}, {Op::IssueClearViewPoint, 60}, {Op::IssueCreateFileReference, 61},
        {Op::IssueRemoveFileReference, 62}, {Op::IssueAddReferenceLink, 63}, {Op::IssueRemoveReferenceLink, 64},
        {Op::IssueCreateBimSnippet, 65}, {Op::IssueRemoveBimSnippet, 66}, {Op::IssueCreateDocumentReference, 67},
        {Op::IssueRemoveDocumentReference, 68}, {Op::IssueCreateRelatedIssue, 69},
        {Op::IssueRemoveRelatedIssue, 70}, {Op::IssueEdit, 71}, {Op::IssueResolve, 72}, {Op::IssueClose, 73},
        {Op::IssueReopen, 74}, {Op::IssueActivate, 75}, {Op::IssueApprove, 76}, {Op::IssueReject, 77},
        {Op::IssuePublish, 78}, {Op::IssueSave, 79}, {Op::IssueAddFavorite, 80}, {Op::IssueRemoveFavorite, 81},
        {Op::IssueRemove, 82},
        {Op::CommentSetText, 200}, {Op::CommentSetGuid, 201}, {Op::CommentSetViewPoint, 202},
        {Op::CommentSetCreator, 203}, {Op::CommentSetCreationDate, 204}, {Op::CommentSetModifier, 205},
        {Op::CommentSetModifiedDate, 206}, {Op::CommentEdit, 207}, {Op::CommentSetExtendedData, 208},
        {Op::CommentRemove, 209},
        {Op::ViewPointEdit, 300}, {Op::SnapShotEdit, 400}, {Op::Point2DEdit, 410}, {Op::Point3DEdit, 420},
        {Op::ViewPointReserved430, 430}, {Op::ClippingPlaneEdit, 440}, {Op::FileReferenceEdit, 450},
        {Op::AnnotationEdit, 460}, {Op::DimensionEdit, 470},
        {Op::ProjectCreateIssue, 500}, {Op::ProjectPublish, 501}, {Op::ProjectSave, 502},
        {Op::ProjectSetExtendedData, 503}, {Op::ProjectCreateExtensionObject1, 504},
        {Op::ProjectCreateExtensionObject2, 505}, {Op::ProjectCreateExtensionObject3, 506},
        {Op::ProjectCreateExtensionObject4, 507},
    };
    for (const auto& row : table)
        EXPECT_EQ(static_cast<std::int32_t>(row.op), row.value);

    // Roles run 0 to 3 in this order; the issue-authorization test below also feeds 4 and -1 to
    // show out-of-range roles grant nothing.
    const struct { KV_TeamMemberRole role; int value; } roles[] = {
        {Role::ProjectLeader, 0}, {Role::Editor, 1}, {Role::Reviewer, 2}, {Role::Viewer, 3}};
    for (const auto& row : roles)
        EXPECT_EQ(static_cast<std::int32_t>(row.role), row.value);
}

TEST(KV_OperationTest, HasOperationRightIsMembershipAndEmptyAllowsNothing)
{
    // An empty set denies every operation, including ModificationStamp and Undefined.
    const std::set<KV_Operation> empty;
    for (KV_Operation op : {Op::ModificationStamp, Op::Undefined, Op::IssueSetStatus, Op::CommentRemove})
        EXPECT_FALSE(KV_Helper::HasOperationRight(empty, op)) << static_cast<int>(op);

    // Holds ModificationStamp (-2), IssueSetTitle (1) and CommentSetText (200); the checks on 0
    // and -1 show that neighbours and Undefined are not members.
    const std::set<KV_Operation> some = Ops({-2, 1, 200});
    EXPECT_TRUE(KV_Helper::HasOperationRight(some, Op::ModificationStamp));
    EXPECT_TRUE(KV_Helper::HasOperationRight(some, Op::IssueSetTitle));
    EXPECT_TRUE(KV_Helper::HasOperationRight(some, Op::CommentSetText));
    EXPECT_FALSE(KV_Helper::HasOperationRight(some, Op::IssueSetStatus));
    EXPECT_FALSE(KV_Helper::HasOperationRight(some, Op::Undefined));
}

TEST(KV_OperationTest, IssueActionsTranslateByRole)
{
    // Reviewers may change notified users (52, 53) and approve, reject and publish (76 to 78).
    const std::set<KV_Operation> reviewerUpdate = Ops({52, 53, 76, 77, 78});
    // Editors get status, title and description (0 to 2), the setters 7 to 24, labels and
    // approvers (50, 51, 54, 55), edit through activate (71 to 75), save and favourites (79 to
    // 81), plus all a reviewer gets; the GUID, index, creator and creation date setters (3 to 6)
    // are left out.
    const std::set<KV_Operation> editorUpdate =
        Union({Ops({0, 1, 2}), Range(7, 24), Ops({50, 51, 54, 55}), Range(71, 75), Ops({79, 80, 81}), reviewerUpdate});

    // Project leaders get the same as editors for "update", while viewers and the role numbers 4
    // and -1 get nothing; the other issue actions grant the same whatever the role.
    const struct
    {
        const wchar_t* action;
        KV_TeamMemberRole role;
        std::set<KV_Operation> expected;
    } table[] = {
        {L"update", Role::ProjectLeader, editorUpdate},
        {L"update", Role::Editor, editorUpdate},
        {L"UpDaTe", Role::Editor, editorUpdate},
        {L"UPDATE", Role::ProjectLeader, editorUpdate},
        {L"update", Role::Reviewer, reviewerUpdate},
        {L"update", Role::Viewer, {}},
        {L"update", static_cast<KV_TeamMemberRole>(4), {}},
        {L"update", static_cast<KV_TeamMemberRole>(-1), {}},
        {L"updatebimsnippet", Role::Viewer, Ops({65, 66})},
        {L"updaterelatedtopics", Role::Viewer, Ops({69, 70})},
        {L"updatedocumentreferences", Role::Viewer, Ops({63, 64, 67, 68})},
        {L"UpdateFiles", Role::Editor, Ops({61, 62})},
        {L"createcomment", Role::Viewer, Ops({56})},
        {L"createViewpoint", Role::Viewer, Ops({57, 58, 59, 60})},
        {L"delete", Role::Viewer, Ops({82})},
        // Project-level and unknown names grant nothing on an issue; the
        // comparison is exact after lower-casing, so padding does not match.
        {L"createtopic", Role::ProjectLeader, {}},
        {L"createdocument", Role::ProjectLeader, {}},
        {L"createzoomobject", Role::ProjectLeader, {}},
        {L"", Role::ProjectLeader, {}},
        {L" update", Role::Editor, {}},
        {L"update ", Role::Editor, {}},
        {L"updates", Role::Editor, {}},
    };
    for (const auto& row : table)
    {
        std::set<KV_Operation> operations;
        // Each row starts from an empty set, so the expected set is exactly what this one call
        // adds.
        KV_Helper::AddBcfApiIssueAuthorizations(operations, row.action, row.role);
        // The action is narrowed one wide character at a time for the message, which is enough for
        // these ASCII names.
        EXPECT_EQ(Numbers(operations), Numbers(row.expected))
            << "action \"" << std::string(row.action, row.action + std::wcslen(row.action)) << "\" role "
            << static_cast<int>(row.role);
    }

    // "update" never grants identity or creation data, the collection actions or removal.
    std::set<KV_Operation> leader;
    KV_Helper::AddBcfApiIssueAuthorizations(leader, L"update", Role::ProjectLeader);
    // 3 to 6 are the GUID, index, creator and creation date setters; 56, 60, 65, 70 and 82 belong
    // to createcomment, createViewpoint, updatebimsnippet, updaterelatedtopics and delete.
    for (int value : {3, 4, 5, 6, 56, 60, 65, 70, 82})
        EXPECT_FALSE(KV_Helper::HasOperationRight(leader, static_cast<KV_Operation>(value))) << value;
}

TEST(KV_OperationTest, AuthorizationsOnlyAddToTheSet)
{
    // A topic's action list accumulates entry by entry; earlier grants stay.
    std::set<KV_Operation> operations = Ops({-2, 56});
    // A reviewer's update adds 52, 53 and 76 to 78 to the -2 and 56 already there.
    KV_Helper::AddBcfApiIssueAuthorizations(operations, L"update", Role::Reviewer);
    // A viewer's update adds nothing and removes nothing.
    KV_Helper::AddBcfApiIssueAuthorizations(operations, L"update", Role::Viewer);
    KV_Helper::AddBcfApiIssueAuthorizations(operations, L"delete", Role::Viewer);
    // The second delete adds 82 again, which the set ignores.
    KV_Helper::AddBcfApiIssueAuthorizations(operations, L"delete", Role::Viewer);
    EXPECT_EQ(Numbers(operations), Numbers(Ops({-2, 52, 53, 56, 76, 77, 78, 82})));

    std::set<KV_Operation> comment = Ops({-2, 209});
    // Adds 200 to 208; with 209 already present the set ends up holding 200 to 209.
    KV_Helper::AddBcfApiCommentAuthorizations(comment, L"update");
    // An unknown action adds nothing.
    KV_Helper::AddBcfApiCommentAuthorizations(comment, L"bogus");
    EXPECT_EQ(Numbers(comment), Numbers(Union({Ops({-2}), Range(200, 209)})));
}

TEST(KV_OperationTest, CommentActionsTranslate)
{
    // "update" grants every comment setter and edit (200 to 208) but not CommentRemove (209),
    // which only "delete" grants; issue-level action names grant nothing on a comment.
    const struct
    {
        const wchar_t* action;
        std::set<KV_Operation> expected;
    } table[] = {
        {L"update", Range(200, 208)},
        {L"UPDATE", Range(200, 208)},
        {L"delete", Ops({209})},
        {L"Delete", Ops({209})},
        {L"createcomment", {}},
        {L"createviewpoint", {}},
        {L"updatefiles", {}},
        {L"", {}},
    };
    for (const auto& row : table)
    {
        std::set<KV_Operation> operations;
        KV_Helper::AddBcfApiCommentAuthorizations(operations, row.action);
        EXPECT_EQ(Numbers(operations), Numbers(row.expected))
            << std::string(row.action, row.action + std::wcslen(row.action));
    }
}

TEST(KV_OperationTest, OperationSetHoldsTheEnumerationsSpanInAscendingOrder)
{
    // Members across word boundaries, both ends of the span included.
    const std::vector<int> members = {-2, -1, 0, 61, 62, 63, 64, 82, 200, 209, 300, 470, 507, 509};
    KV_OperationSet set;
    EXPECT_TRUE(set.empty());
    // Inserting from the largest down shows that iteration order does not follow insertion order;
    // insert returns true only when the operation was not yet a member.
    for (auto it = members.rbegin(); it != members.rend(); ++it)
        EXPECT_TRUE(set.insert(static_cast<Op>(*it))) << *it;
    // IssueSetStatus is 0, inserted above, so this insert returns false.
    EXPECT_FALSE(set.insert(Op::IssueSetStatus)) << "already a member";
    std::vector<int> seen;
    // Iteration yields members in ascending numeric order, matching the ascending list.
    for (KV_Operation op : set)
        seen.push_back(static_cast<int>(op));
    EXPECT_EQ(members, seen);
    EXPECT_EQ(members.size(), set.size());

    // Numbers outside the span are never members.
    for (int outside : {-3, 510, 100000})
    {
        // -3 is one below the span and 510 one above; the span holds the 512 values -2 to 509,
        // including 508 and 509, which no enumerator names.
        EXPECT_FALSE(set.insert(static_cast<Op>(outside))) << outside;
        EXPECT_EQ(0u, set.count(static_cast<Op>(outside))) << outside;
        EXPECT_EQ(set.end(), set.find(static_cast<Op>(outside))) << outside;
    }

    // erase returns how many members it removed: 1 for a member, 0 once it is gone.
    EXPECT_EQ(1u, set.erase(Op::ProjectCreateExtensionObject4));
    EXPECT_EQ(0u, set.erase(Op::ProjectCreateExtensionObject4));
    EXPECT_EQ(0u, set.count(Op::ProjectCreateExtensionObject4));
    EXPECT_EQ(Op::CommentRemove, *set.find(Op::CommentRemove));
    // HasOperationRight also takes a KV_OperationSet, with the same empty-denies-all result as for
    // a std::set.
    EXPECT_FALSE(KV_Helper::HasOperationRight(KV_OperationSet(), Op::ModificationStamp));
    EXPECT_TRUE(KV_Helper::HasOperationRight(set, Op::ModificationStamp));

    // Copies compare equal until one of them changes.
    KV_OperationSet copy = set;
    EXPECT_EQ(set, copy);
    copy.erase(Op::Undefined);
    EXPECT_NE(set, copy);
    // |= merges the other set in: Undefined comes back and ProjectCreateIssue (500) is added.
    copy |= KV_OperationSet{Op::Undefined, Op::ProjectCreateIssue};
    EXPECT_EQ(1u, copy.count(Op::ProjectCreateIssue));
    copy.clear();
    EXPECT_TRUE(copy.empty());
    // A cleared set has begin equal to end, as an empty one does.
    EXPECT_EQ(copy.begin(), copy.end());

    // The helpers add to the set, as they do to a std::set.
    KV_OperationSet topic{Op::ModificationStamp, Op::IssueCreateComment};
    // A viewer's "Delete" adds 82 and the comment action "DELETE" adds 209; both match regardless
    // of case.
    KV_Helper::AddBcfApiIssueAuthorizations(topic, L"Delete", Role::Viewer);
    KV_Helper::AddBcfApiCommentAuthorizations(topic, L"DELETE");
    // Copied into a std::set so Numbers can list the members.
    EXPECT_EQ((std::vector<int>{-2, 56, 82, 209}), Numbers(std::set<KV_Operation>(topic.begin(), topic.end())));
}

} // namespace test_KV_Operation
