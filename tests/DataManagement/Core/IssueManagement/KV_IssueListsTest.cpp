/*
 * Tests of the list-valued parts of an issue: labels, favourites sets, users to notify, approvers,
 * reference links, and the IFC files, BIM snippets, document references and related issues it
 * creates. Each test builds a fresh ListsWorld, whose project supplies the lookup tables and team
 * members, and reads the issue's protected changed and updated marks through ListIssue. Local
 * edits are checked for range and permission errors, for the changed mark they set, and for
 * whether they advance the modification stamp. The Modify* calls play the server merge and must
 * set only updated marks. ResetChangedFlag and ResetUpdatedFlag between steps keep each step's
 * marks apart from those of the steps before.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <rapidjson/document.h>

#include "IssueTestSupport.h"
#include "KV_BimSnippet.h"
#include "KV_ErrorMessages.h"
#include "KV_IfcFile.h"
#include "KV_Message.h"

namespace test_KV_IssueLists {

using namespace issue_test;

namespace {

// GUIDs of the three extra members; the editor's is written in lower case, so an upper-case
// spelling of it passed to ModifyApprovers still finds the editor.
const wchar_t* const EDITOR_GUID = L"1111aaaa-1111-1111-1111-111111111111";
const wchar_t* const VIEWER_GUID = L"22222222-2222-2222-2222-222222222222";
const wchar_t* const LEFT_GUID = L"33333333-3333-3333-3333-333333333333";

// Reaches the state that the server merge would set.
class ListIssue : public TestIssue
{
public:
    using TestIssue::TestIssue;

    // While this is true, AddFavoritesSet behaves as during a server merge and leaves the
    // favourites mark unset.
    void SetFavoritesMerging(bool merging) { m_favoritesMerging = merging; }
    // Records an approval as the server would report it, with an empty GUID; an approver added
    // later for the same user starts with this approved flag.
    void AddServerApproval(KV_User* user, bool approved) { m_serverApprovals.push_back(KV_Approver{user, approved, {}}); }
    const std::vector<KV_Approver>& ServerApprovals() const { return m_serverApprovals; }
    // The issue's own updated flag, set by the Modify* calls next to the per-list updated marks.
    bool OwnUpdatedFlag() const { return m_updated; }

    // Every changed mark of the lists, in a fixed order.
    std::vector<bool> ChangedMarks() const
    {
        // The order is fixed so a test can compare all nine marks in one vector. Creating one
        // owned record of each kind gives {false, false, false, false, false, true, true, true,
        // true}, because only the last four lists are touched.
        return {m_labelsChanged,        m_favoritesSetsChanged,      m_notifiedUsersChanged,
                m_approversChanged,     m_referenceLinksChanged,     m_ifcFilesChanged,
                m_bimSnippetsChanged,   m_documentReferencesChanged, m_relatedIssuesChanged};
    }
    // Changed marks record local edits; the updated marks below record lists replaced by the
    // server's version.
    bool LabelsChanged() const { return m_labelsChanged; }
    bool FavoritesChanged() const { return m_favoritesSetsChanged; }
    bool NotifiedUsersChanged() const { return m_notifiedUsersChanged; }
    bool LabelsUpdated() const { return m_labelsUpdated; }
    bool FavoritesUpdated() const { return m_favoritesSetsUpdated; }
    bool ReferenceLinksUpdated() const { return m_referenceLinksUpdated; }
    bool ApproversUpdated() const { return m_approversUpdated; }
};

// An online project (every list may be edited there) with three labels and
// three favourites sets, the middle one of each inactive, and four team
// members besides the author: an editor, a viewer and one who left.
struct ListsWorld : IssueWorld
{
    // Online mode, so favourites, users to notify and approvers may be edited; the offline test at
    // the end shows those refused.
    ListsWorld() : IssueWorld(KV_OperatingMode::Online)
    {
        project->AddIssueStatus(0, L"Active", true);
        project->AddIssueStatus(1, L"Resolved", true);
        project->AddIssueStatus(2, L"Closed", true);
        // Label 1 and favourites set 1 are inactive, so adding them fails with ValueNotAllowed,
        // while index 3 lies past each three-entry list and fails with OutOfRange.
        project->AddIssueLabel(0, L"Architecture", true);
        project->AddIssueLabel(1, L"Structure", false);
        project->AddIssueLabel(2, L"Mechanical", true);
        project->AddFavoritesSet(0, L"Mine", true);
        project->AddFavoritesSet(1, L"Old", false);
        project->AddFavoritesSet(2, L"Team", true);
        // Enables the approvers field on the project that the approver tests run against.
        project->GetModifiableFieldById(KV_FieldId::Approvers)->SetEnabled();
        editor = project->AddMember(EDITOR_GUID, L"editor@example.com");
        viewer = project->AddMember(VIEWER_GUID, L"viewer@example.com");
        // The viewer role makes AddApprover refuse this member with NotAllowedApprover.
        SetRole(viewer, "Viewer");
        left = project->AddMember(LEFT_GUID, L"left@example.com");
        // A deleted member is refused as approver but still accepted as a user to notify.
        left->SetDeleted(true);

        // Created with an empty GUID and registered with the project; the typed pointer is kept so
        // tests reach ListIssue's accessors.
        issue = new ListIssue(project.get(), L"", false);
        project->AddIssue(issue);
    }

    // Builds {"role":"<role>"} and merges it as extended team-member data, which is how the role
    // reaches the user. The role is spliced in unescaped, so it must not contain quotes or
    // backslashes.
    static void SetRole(KV_User* user, const char* role)
    {
        rapidjson::Document member;
        member.Parse((std::string(R"({"role":")") + role + "\"}").c_str());
        user->MergeTeamMemberExtended(member, 0);
    }

    // Modification time in epoch microseconds; tests take it before an edit and compare with
    // EXPECT_GT for an edit that stamps and with EXPECT_EQ for one that does not.
    std::uint64_t Stamp() const { return issue->GetEpochMicroSecModifiedOn(); }

    KV_User* editor = nullptr;
    KV_User* viewer = nullptr;
    KV_User* left = nullptr;
    ListIssue* issue = nullptr;
};

// Copies the label indices in their stored order, so a whole list can be checked with one
// EXPECT_EQ; the two helpers below do the same for favourites sets and links.
std::vector<unsigned> Labels(const KV_Issue& issue)
{
    std::vector<unsigned> labels;
    for (unsigned i = 0; i < issue.GetNumberOfLabels(); ++i)
        labels.push_back(issue.GetLabelByIndex(i));
    return labels;
}

std::vector<unsigned> FavoritesSets(const KV_Issue& issue)
{
    std::vector<unsigned> sets;
    for (unsigned i = 0; i < issue.GetNumberOfFavoritesSets(); ++i)
        sets.push_back(issue.GetFavoritesSetByIndex(i));
    return sets;
}

std::vector<std::wstring> Links(const KV_Issue& issue)
{
    std::vector<std::wstring> links;
    for (unsigned i = 0; i < issue.GetNumberOfReferenceLinks(); ++i)
        links.push_back(issue.GetReferenceLinkByIndex(i));
    return links;
}

// ---------------------------------------------------------------- labels

TEST(KV_IssueLists, AddLabelChecksRangeDuplicatesAndActivity)
{
    ListsWorld world;
    ListIssue& issue = *world.issue;

    // Index 3 is one past the three labels, so it is OutOfRange; index 1 exists but is inactive.
    // Neither refusal leaves a mark.
    ExpectCode(
        KV_ErrorCode::OutOfRange, [&] { issue.AddLabel(3); }, L"Index out of range");
    ExpectCode(
        KV_ErrorCode::ValueNotAllowed, [&] { issue.AddLabel(1); }, L"Not allowed to use the value");
    EXPECT_FALSE(issue.HasChanges());

    std::uint64_t stamp = world.Stamp();
    // Labels keep the order they were added in, not index order: adding 2 then 0 gives {2, 0}, and
    // the texts follow that order.
    issue.AddLabel(2);
    issue.AddLabel(0);
    EXPECT_EQ((std::vector<unsigned>{2, 0}), Labels(issue));
    EXPECT_TRUE(issue.LabelsChanged());
    EXPECT_GT(world.Stamp(), stamp);
    EXPECT_EQ((std::vector<std::wstring>{L"Mechanical", L"Architecture"}), issue.GetAllLabelTexts());

    // A label already present is taken as given, even once the project has
    // made it inactive: no mark, no stamp.
    issue.ResetChangedFlag();
    world.project->GetIssueLabelByIndex(2)->SetIsActive(false);
    stamp = world.Stamp();
    issue.AddLabel(2);
    EXPECT_FALSE(issue.HasChanges());
    EXPECT_EQ(stamp, world.Stamp());
    // Only two labels are still held, so index 2 is past the end, which shows the repeated add
    // appended nothing.
    ExpectCode(KV_ErrorCode::OutOfRange, [&] { issue.GetLabelByIndex(2); });
}

TEST(KV_IssueLists, RemovingLabels)
{
    ListsWorld world;
    ListIssue& issue = *world.issue;
    issue.AddLabel(0);
    issue.AddLabel(2);
    issue.ResetChangedFlag();

    // By value: a label the issue does not have changes nothing; one beyond
    // the project's list is an error.
    issue.RemoveLabel(1);
    EXPECT_FALSE(issue.HasChanges());
    // RemoveLabel(3) is past the project's three labels; RemoveLabelByIndex(2) is past the issue's
    // two entries.
    ExpectCode(KV_ErrorCode::OutOfRange, [&] { issue.RemoveLabel(3); });
    ExpectCode(KV_ErrorCode::OutOfRange, [&] { issue.RemoveLabelByIndex(2); });

    issue.RemoveLabel(0);
    EXPECT_EQ((std::vector<unsigned>{2}), Labels(issue));
    EXPECT_TRUE(issue.LabelsChanged());

    issue.ResetChangedFlag();
    // Removes the one remaining label, 2.
    issue.RemoveLabelByIndex(0);
    EXPECT_TRUE(issue.LabelsChanged());

    // Emptying an empty list still counts as an edit.
    issue.ResetChangedFlag();
    const std::uint64_t stamp = world.Stamp();
    issue.RemoveAllLabels();
    EXPECT_TRUE(issue.LabelsChanged());
    EXPECT_GT(world.Stamp(), stamp);
}

// Adding a label or favourites set clears the publish error about it, but
// only when that error is the newest active message.
TEST(KV_IssueLists, AddingClearsTheMatchingPublishError)
{
    // newest is the code of the last error added, favourites picks the list that is added to, and
    // cleared is the expected outcome. Only a label error followed by a label, or a favourites
    // error followed by a favourites set, clears; an unrelated newest code or the other list's
    // code does not.
    struct Case
    {
        KV_MessageCode newest;
        bool favourites;
        bool cleared;
    };
    const Case cases[] = {
        {MessageIssueLabelUnavailable, false, true},
        {MessageIssueTypeUnavailable, false, false},
        {MessageFavoritesSetUnavailable, true, true},
        {MessageIssueLabelUnavailable, true, false},
    };
    for (const Case& c : cases)
    {
        ListsWorld world;
        ListIssue& issue = *world.issue;
        // An older general error comes first, so the matching error is never the only message on
        // the issue.
        issue.AddError(MessageGeneralError, L"older");
        issue.AddError(c.newest, L"newest");
        if (c.favourites)
            issue.AddFavoritesSet(0);
        else
            issue.AddLabel(0);
        // When cleared, no active error remains; otherwise the message at index 0 is still active.
        EXPECT_EQ(!c.cleared, issue.HasActiveError()) << c.newest << " " << c.favourites;
        EXPECT_EQ(!c.cleared, issue.GetMessageByIndex(0)->IsActive());
    }
}

// ---------------------------------------------------------------- favourites sets and users to notify

TEST(KV_IssueLists, FavoritesSetsFollowTheMergeFlagAndStampNothing)
{
    ListsWorld world;
    ListIssue& issue = *world.issue;

    // The same range and activity checks as for labels: set 3 does not exist and set 1 is
    // inactive.
    ExpectCode(KV_ErrorCode::OutOfRange, [&] { issue.AddFavoritesSet(3); });
    ExpectCode(KV_ErrorCode::ValueNotAllowed, [&] { issue.AddFavoritesSet(1); });
    issue.AddFavoritesSet(0);
    EXPECT_TRUE(issue.FavoritesChanged());

    // While the merge replaces the sets an addition is no local change, a
    // removal by position is.
    issue.ResetChangedFlag();
    issue.SetFavoritesMerging(true);
    issue.AddFavoritesSet(2);
    EXPECT_FALSE(issue.FavoritesChanged());
    // A removal by position during the merge sets the favourites mark.
    issue.RemoveFavoritesSetByIndex(1);
    EXPECT_TRUE(issue.FavoritesChanged());
    // Removing all sets during the merge leaves the mark unset, like the addition.
    issue.RemoveAllFavoritesSets();
    EXPECT_FALSE(issue.FavoritesChanged());
    issue.SetFavoritesMerging(false);

    // By value only the favourites list counts, whatever the labels hold.
    issue.AddLabel(2);
    issue.AddFavoritesSet(0);
    issue.ResetChangedFlag();
    // Label 2 is on the issue, but a removal by value looks only at the favourites list, where 2
    // is absent, so nothing changes.
    issue.RemoveFavoritesSet(2);
    EXPECT_FALSE(issue.FavoritesChanged());
    issue.RemoveFavoritesSet(0);
    EXPECT_TRUE(FavoritesSets(issue).empty());
    EXPECT_EQ((std::vector<unsigned>{2}), Labels(issue));
    ExpectCode(KV_ErrorCode::OutOfRange, [&] { issue.RemoveFavoritesSet(3); });
    // The favourites list is empty now, so index 0 is already past its end.
    ExpectCode(KV_ErrorCode::OutOfRange, [&] { issue.RemoveFavoritesSetByIndex(0); });
}

TEST(KV_IssueLists, FavoritesAndUsersToNotifyLeaveTheModificationStamp)
{
    ListsWorld world;
    ListIssue& issue = *world.issue;
    // Favourites and users to notify leave the modification stamp alone but still mark the issue,
    // so HasChanges is true while the stamp is unchanged.
    const std::uint64_t stamp = world.Stamp();
    issue.AddFavoritesSet(0);
    issue.RemoveFavoritesSetByIndex(0);
    issue.AddNotifiedUser(world.editor);
    issue.RemoveAllNotifiedUsers();
    EXPECT_EQ(stamp, world.Stamp());
    EXPECT_TRUE(issue.HasChanges());
}

TEST(KV_IssueLists, UsersToNotify)
{
    ListsWorld world;
    ListIssue& issue = *world.issue;

    // A null user is refused with NoUser and its own message text.
    ExpectCode(
        KV_ErrorCode::NoUser, [&] { issue.AddNotifiedUser(nullptr); }, L"User pointer may not be NULL");
    // A user who left the project may still be told.
    issue.AddNotifiedUser(world.left);
    // Adding by project index resolves to the same user object; the editor comes second and so
    // sits at index 1.
    issue.AddNotifiedUserByIndex(world.project->GetUserIndexByGuid(EDITOR_GUID));
    // Duplicates are found by user, whether the first add was by pointer or by index.
    ExpectCode(
        KV_ErrorCode::UserInCollection, [&] { issue.AddNotifiedUser(world.editor); }, ERROR_MSG_UserInCollection);
    // GetNumberOfUsers is one past the last valid user index.
    ExpectCode(KV_ErrorCode::OutOfRange, [&] { issue.AddNotifiedUserByIndex(world.project->GetNumberOfUsers()); });
    ASSERT_EQ(2u, issue.GetNumberOfNotifiedUsers());
    EXPECT_EQ(world.editor, issue.GetNotifiedUserByIndex(1));
    EXPECT_TRUE(issue.NotifiedUsersChanged());

    issue.ResetChangedFlag();
    // A failed removal leaves the mark unset.
    ExpectCode(KV_ErrorCode::OutOfRange, [&] { issue.RemoveNotifiedUserByIndex(2); });
    EXPECT_FALSE(issue.NotifiedUsersChanged());
    // Removing index 0, the departed member, moves the editor to the front.
    issue.RemoveNotifiedUserByIndex(0);
    EXPECT_EQ(world.editor, issue.GetNotifiedUserByIndex(0));
    EXPECT_TRUE(issue.NotifiedUsersChanged());
}

// ---------------------------------------------------------------- approvers

TEST(KV_IssueLists, AddApproverRefusesWhoMayNotApprove)
{
    ListsWorld world;
    ListIssue& issue = *world.issue;

    // A null user, a viewer and a deleted member are each refused, and none of the refusals marks
    // the issue.
    ExpectCode(KV_ErrorCode::NoUser, [&] { issue.AddApprover(nullptr); });
    ExpectCode(
        KV_ErrorCode::NotAllowedApprover, [&] { issue.AddApprover(world.viewer); },
        L"User is not allowed to become approver");
    ExpectCode(KV_ErrorCode::NotAllowedApprover, [&] { issue.AddApprover(world.left); });
    EXPECT_FALSE(issue.HasChanges());

    const std::uint64_t stamp = world.Stamp();
    // Unlike favourites and users to notify, adding an approver advances the stamp.
    issue.AddApprover(world.editor);
    ExpectCode(
        KV_ErrorCode::UserInCollection, [&] { issue.AddApprover(world.editor); }, ERROR_MSG_UserInCollection);
    ASSERT_EQ(1u, issue.GetNumberOfApprovers());
    // An entry made from a local user starts unapproved and without a GUID.
    const KV_Approver entry = issue.GetApproverByIndex(0);
    EXPECT_EQ(world.editor, entry.user);
    EXPECT_FALSE(entry.approved);
    EXPECT_TRUE(entry.guid.empty());
    EXPECT_GT(world.Stamp(), stamp);

    issue.RemoveApproverByIndex(0);
    EXPECT_EQ(0u, issue.GetNumberOfApprovers());
    // The list is empty, so index 0 is out of range.
    ExpectCode(KV_ErrorCode::OutOfRange, [&] { issue.RemoveApproverByIndex(0); });
}

TEST(KV_IssueLists, NewApproverCarriesKnownApprovals)
{
    ListsWorld world;
    ListIssue& issue = *world.issue;

    // The server reported the editor's approval.
    issue.AddServerApproval(world.editor, true);
    // The server already reported the editor's approval, so the editor's new entry starts
    // approved.
    issue.AddApproverByIndex(world.project->GetUserIndexByGuid(EDITOR_GUID));
    EXPECT_TRUE(issue.GetApproverByIndex(0).approved);

    // The author approved before he was listed: his entry starts approved.
    issue.SetStatus(1);
    // The call raises AuthorNotApprover, yet the approval is still recorded, as the next entry
    // shows.
    ExpectCode(KV_ErrorCode::AuthorNotApprover, [&] { issue.Approve(true); });
    issue.AddApprover(world.Author());
    EXPECT_TRUE(issue.GetApproverByIndex(1).approved);
    EXPECT_TRUE(issue.HasAuthorApproved());

    issue.RemoveAllApprovers();
    EXPECT_EQ(0u, issue.GetNumberOfApprovers());
}

// ---------------------------------------------------------------- reference links

TEST(KV_IssueLists, ReferenceLinksCompareWithCase)
{
    ListsWorld world;
    ListIssue& issue = *world.issue;
    // Links are compared with case: "a" and "A" are both kept, and the second "a" is dropped
    // without an error.
    issue.AddReferenceLink(L"https://example.com/a");
    issue.AddReferenceLink(L"https://example.com/A");
    issue.AddReferenceLink(L"https://example.com/a");
    EXPECT_EQ((std::vector<std::wstring>{L"https://example.com/a", L"https://example.com/A"}), Links(issue));

    issue.ResetChangedFlag();
    // Only the case of the scheme differs, so no link matches and nothing changes.
    issue.RemoveReferenceLink(L"HTTPS://example.com/a");
    EXPECT_FALSE(issue.HasChanges());
    issue.RemoveReferenceLink(L"https://example.com/A");
    EXPECT_EQ((std::vector<std::wstring>{L"https://example.com/a"}), Links(issue));
    EXPECT_TRUE(issue.HasChanges());
    // Only one link is left, so index 1 is out of range.
    ExpectCode(KV_ErrorCode::OutOfRange, [&] { issue.RemoveReferenceLinkByIndex(1); });
    issue.RemoveReferenceLinkByIndex(0);
    // Removing all links from an empty list is allowed.
    issue.RemoveAllReferenceLinks();
    EXPECT_EQ(0u, issue.GetNumberOfReferenceLinks());
}

// ---------------------------------------------------------------- owned records

TEST(KV_IssueLists, OwnedRecordsAreCreatedAndRemovedByTheIssue)
{
    ListsWorld world;
    ListIssue& issue = *world.issue;

    // Each Create* call returns the new record, which the issue then hands out by index.
    KV_IfcFile* file = issue.CreateIfcFile();
    // The second file is named so that its move to the front can be checked after the first is
    // removed.
    issue.CreateIfcFile()->SetName(L"second.ifc");
    KV_BimSnippet* snippet = issue.CreateBimSnippet();
    KV_DocumentReference* document = issue.CreateDocumentReference();
    KV_RelatedIssue* related = issue.CreateRelatedIssue();
    EXPECT_EQ(file, issue.GetIfcFileByIndex(0));
    EXPECT_EQ(snippet, issue.GetBimSnippetByIndex(0));
    EXPECT_EQ(document, issue.GetDocumentReferenceByIndex(0));
    EXPECT_EQ(related, issue.GetRelatedIssueByIndex(0));
    // A new document reference and related issue start with empty GUIDs, and the reference is
    // internal with no description.
    EXPECT_TRUE(document->guid.empty() && !document->isExternal && document->description.empty());
    EXPECT_TRUE(related->guid.empty());
    EXPECT_EQ((std::vector<bool>{false, false, false, false, false, true, true, true, true}), issue.ChangedMarks());

    // Pairs each by-index remover with its counter, so the same checks run for all four record
    // kinds.
    struct Removal
    {
        const char* name;
        std::function<void(unsigned)> remove;
        std::function<unsigned()> count;
    };
    const Removal removals[] = {
        {"file", [&](unsigned i) { issue.RemoveIfcFileByIndex(i); }, [&] { return issue.GetNumberOfIfcFiles(); }},
        {"snippet", [&](unsigned i) { issue.RemoveBimSnippetByIndex(i); }, [&] { return issue.GetNumberOfBimSnippets(); }},
        {"document", [&](unsigned i) { issue.RemoveDocumentReferenceByIndex(i); },
         [&] { return issue.GetNumberOfDocumentReferences(); }},
        {"related", [&](unsigned i) { issue.RemoveRelatedIssueByIndex(i); }, [&] { return issue.GetNumberOfRelatedIssues(); }},
    };
    for (const Removal& removal : removals)
    {
        issue.ResetChangedFlag();
        const unsigned before = removal.count();
        // The current count is the first invalid index; the refusal leaves no mark.
        ExpectCode(KV_ErrorCode::OutOfRange, [&] { removal.remove(before); });
        EXPECT_FALSE(issue.HasChanges()) << removal.name;
        const std::uint64_t stamp = world.Stamp();
        // Files had two records and drop to one; the other kinds had one each and drop to zero.
        removal.remove(0);
        EXPECT_EQ(before - 1, removal.count()) << removal.name;
        EXPECT_TRUE(issue.HasChanges()) << removal.name;
        // Removing an owned record advances the issue's stamp.
        EXPECT_GT(world.Stamp(), stamp) << removal.name;
    }
    // The second file reference moved to the front.
    ASSERT_EQ(1u, issue.GetNumberOfIfcFiles());
    EXPECT_EQ(L"second.ifc", issue.GetIfcFileByIndex(0)->GetName());
    issue.RemoveAllIfcFiles();
    EXPECT_EQ(0u, issue.GetNumberOfIfcFiles());
    ExpectCode(KV_ErrorCode::OutOfRange, [&] { issue.GetIfcFileByIndex(0); });
}

TEST(KV_IssueLists, FileReferenceEditsShowAsChangesOfTheIssue)
{
    ListsWorld world;
    ListIssue& issue = *world.issue;
    KV_IfcFile* file = issue.CreateIfcFile();
    issue.ResetChangedFlag();
    EXPECT_FALSE(issue.HasChanges());

    // The file reference keeps its change to itself (no stamp), but the
    // issue asks it.
    const std::uint64_t stamp = world.Stamp();
    file->SetReference(L"models/a.ifc");
    EXPECT_EQ(stamp, world.Stamp());
    // The issue's HasChanges includes the changes its file references hold.
    EXPECT_TRUE(file->HasChanges());
    EXPECT_TRUE(issue.HasChanges());
    // Resetting the issue's flag also resets the file's own.
    issue.ResetChangedFlag();
    EXPECT_FALSE(file->HasChanges());
    EXPECT_FALSE(issue.HasChanges());

    // Clearing the data frees the records; the issue is usable again after.
    issue.CreateBimSnippet();
    issue.CreateDocumentReference();
    issue.ClearData(false);
    issue.InitializeBasic();
    // The three lists are empty and no mark survives the clear.
    EXPECT_EQ(0u, issue.GetNumberOfIfcFiles());
    EXPECT_EQ(0u, issue.GetNumberOfBimSnippets());
    EXPECT_EQ(0u, issue.GetNumberOfDocumentReferences());
    EXPECT_FALSE(issue.HasChanges());
}

// ---------------------------------------------------------------- while a publish runs

// Every edit is refused while the issue is being published, the removals of
// BIM snippets, document references and related topics included: the
// publish, when it ends, clears the marks and would lose them.
TEST(KV_IssueLists, EveryEditIsRefusedWhilePublishing)
{
    ListsWorld world;
    ListIssue& issue = *world.issue;
    // One entry in every list, so every removal below has something to remove and a wrongly
    // accepted edit would show in the counts at the end.
    issue.AddLabel(0);
    issue.AddFavoritesSet(0);
    issue.AddNotifiedUser(world.editor);
    issue.AddApprover(world.editor);
    issue.AddReferenceLink(L"link");
    issue.CreateIfcFile();
    issue.CreateBimSnippet();
    issue.CreateDocumentReference();
    issue.CreateRelatedIssue();
    issue.ResetChangedFlag();
    issue.SetPublishing(true);
    const std::uint64_t stamp = world.Stamp();

    struct Edit
    {
        const char* name;
        std::function<void()> call;
    };
    // Includes adding a label already present, which is otherwise a silent no-op; it too is
    // refused during a publish.
    const Edit edits[] = {
        {"AddLabel", [&] { issue.AddLabel(2); }},
        {"AddLabel present", [&] { issue.AddLabel(0); }},
        {"RemoveLabelByIndex", [&] { issue.RemoveLabelByIndex(0); }},
        {"RemoveLabel", [&] { issue.RemoveLabel(0); }},
        {"RemoveAllLabels", [&] { issue.RemoveAllLabels(); }},
        {"AddFavoritesSet", [&] { issue.AddFavoritesSet(2); }},
        {"RemoveFavoritesSetByIndex", [&] { issue.RemoveFavoritesSetByIndex(0); }},
        {"RemoveFavoritesSet", [&] { issue.RemoveFavoritesSet(0); }},
        {"RemoveAllFavoritesSets", [&] { issue.RemoveAllFavoritesSets(); }},
        {"AddNotifiedUser", [&] { issue.AddNotifiedUser(world.left); }},
        {"RemoveNotifiedUserByIndex", [&] { issue.RemoveNotifiedUserByIndex(0); }},
        {"RemoveAllNotifiedUsers", [&] { issue.RemoveAllNotifiedUsers(); }},
        {"AddApprover", [&] { issue.AddApprover(world.Author()); }},
        {"RemoveApproverByIndex", [&] { issue.RemoveApproverByIndex(0); }},
        {"RemoveAllApprovers", [&] { issue.RemoveAllApprovers(); }},
        {"AddReferenceLink", [&] { issue.AddReferenceLink(L"other"); }},
        {"RemoveReferenceLinkByIndex", [&] { issue.RemoveReferenceLinkByIndex(0); }},
        {"RemoveReferenceLink", [&] { issue.RemoveReferenceLink(L"link"); }},
        {"RemoveAllReferenceLinks", [&] { issue.RemoveAllReferenceLinks(); }},
        {"CreateIfcFile", [&] { issue.CreateIfcFile(); }},
        {"RemoveIfcFileByIndex", [&] { issue.RemoveIfcFileByIndex(0); }},
        {"RemoveAllIfcFiles", [&] { issue.RemoveAllIfcFiles(); }},
        {"CreateBimSnippet", [&] { issue.CreateBimSnippet(); }},
        {"RemoveBimSnippetByIndex", [&] { issue.RemoveBimSnippetByIndex(0); }},
        {"CreateDocumentReference", [&] { issue.CreateDocumentReference(); }},
        {"RemoveDocumentReferenceByIndex", [&] { issue.RemoveDocumentReferenceByIndex(0); }},
        {"CreateRelatedIssue", [&] { issue.CreateRelatedIssue(); }},
        {"RemoveRelatedIssueByIndex", [&] { issue.RemoveRelatedIssueByIndex(0); }},
    };
    for (const Edit& edit : edits)
    {
        SCOPED_TRACE(edit.name);
        // Every call must raise OperationDenied with the publish-active message.
        ExpectCode(KV_ErrorCode::OperationDenied, edit.call, ERROR_MSG_PublishActive);
    }

    // No mark, no stamp and still one entry in every list: none of the refused calls changed
    // anything.
    EXPECT_FALSE(issue.HasChanges());
    EXPECT_EQ(stamp, world.Stamp());
    EXPECT_EQ(1u, issue.GetNumberOfLabels());
    EXPECT_EQ(1u, issue.GetNumberOfFavoritesSets());
    EXPECT_EQ(1u, issue.GetNumberOfNotifiedUsers());
    EXPECT_EQ(1u, issue.GetNumberOfApprovers());
    EXPECT_EQ(1u, issue.GetNumberOfReferenceLinks());
    EXPECT_EQ(1u, issue.GetNumberOfIfcFiles());
    EXPECT_EQ(1u, issue.GetNumberOfBimSnippets());
    EXPECT_EQ(1u, issue.GetNumberOfDocumentReferences());
    EXPECT_EQ(1u, issue.GetNumberOfRelatedIssues());

    // Once the publish ends, a snippet removal succeeds again.
    issue.SetPublishing(false);
    issue.RemoveBimSnippetByIndex(0);
    EXPECT_EQ(0u, issue.GetNumberOfBimSnippets());
}

// Lists the user may not edit in an offline file project.
TEST(KV_IssueLists, OfflineProjectsRefuseServerOnlyLists)
{
    // Offline file mode, with an issue made through IssueWorld rather than ListsWorld.
    IssueWorld world(KV_OperatingMode::OfflineFile);
    KV_Issue* issue = world.NewIssue();
    // Set 0 is active, so the refusal comes from the operating mode and not from range or
    // activity.
    world.project->AddFavoritesSet(0, L"Mine", true);
    ExpectCode(
        KV_ErrorCode::OperationDenied, [&] { issue->AddFavoritesSet(0); }, ERROR_MSG_OperationDenied);
    ExpectCode(
        KV_ErrorCode::OperationDenied, [&] { issue->AddNotifiedUser(world.Author()); }, ERROR_MSG_OperationDenied);
    ExpectCode(
        KV_ErrorCode::OperationDenied, [&] { issue->AddApprover(world.Author()); }, ERROR_MSG_OperationDenied);
    // Labels and references are the file's own.
    issue->AddLabel(0);
    issue->AddReferenceLink(L"link");
    // The label was accepted in offline mode.
    EXPECT_EQ(1u, issue->GetNumberOfLabels());
}

// ---------------------------------------------------------------- the server's version of a list

TEST(KV_IssueLists, ModifyLabelsAndFavoritesIgnoreOrder)
{
    // current is set first through the Modify* calls, and server is applied second; replaced says
    // whether the server's list is taken.
    struct Case
    {
        std::vector<unsigned> current;
        std::vector<unsigned> server;
        bool replaced;
    };
    // Lists are compared as multisets: {5, 3} and {3, 5} hold the same values and are kept, while
    // {3, 5} and {3, 3} differ and are replaced. Indices 3 and 5 lie past the project's three
    // labels, yet Modify* takes them.
    const Case cases[] = {
        {{5, 3}, {3, 5}, false},
        {{}, {}, false},
        {{3}, {3, 5}, true},
        {{3, 5}, {3}, true},
        {{3, 5}, {}, true},
        // Duplicates count: the server's [3, 3] is no [3, 5].
        {{3, 5}, {3, 3}, true},
        {{3, 3}, {3, 3}, false},
    };
    for (const Case& c : cases)
    {
        ListsWorld world;
        ListIssue& issue = *world.issue;
        issue.ModifyLabels(c.current);
        issue.ModifyFavoritesSets(c.current);
        // Clears the updated marks that setting current left.
        issue.ResetUpdatedFlag();
        const std::uint64_t stamp = world.Stamp();

        issue.ModifyLabels(c.server);
        issue.ModifyFavoritesSets(c.server);
        // When nothing is replaced, the issue keeps its own order, so {5, 3} stays {5, 3}.
        const std::vector<unsigned>& expected = c.replaced ? c.server : c.current;
        EXPECT_EQ(expected, Labels(issue));
        EXPECT_EQ(expected, FavoritesSets(issue));
        EXPECT_EQ(c.replaced, issue.LabelsUpdated());
        EXPECT_EQ(c.replaced, issue.FavoritesUpdated());
        EXPECT_EQ(c.replaced, issue.HasUpdates());
        // A server replacement sets only updated marks: no changed mark and no stamp.
        EXPECT_FALSE(issue.HasChanges());
        EXPECT_EQ(stamp, world.Stamp());
    }
}

TEST(KV_IssueLists, ModifyReferenceLinksIgnoresCase)
{
    ListsWorld world;
    ListIssue& issue = *world.issue;
    issue.ModifyReferenceLinks({L"https://Example.com/A", L"b"});
    EXPECT_TRUE(issue.ReferenceLinksUpdated());
    // A replaced list also sets the issue's own updated flag.
    EXPECT_TRUE(issue.OwnUpdatedFlag());
    issue.ResetUpdatedFlag();

    // The same links, ignoring case and order, are no update; the stored spelling and order stay.
    issue.ModifyReferenceLinks({L"B", L"https://example.com/a"});
    EXPECT_FALSE(issue.HasUpdates());
    EXPECT_EQ((std::vector<std::wstring>{L"https://Example.com/A", L"b"}), Links(issue));

    // A different set of links replaces the list as the server sent it.
    issue.ModifyReferenceLinks({L"C"});
    EXPECT_EQ((std::vector<std::wstring>{L"C"}), Links(issue));
    EXPECT_TRUE(issue.ReferenceLinksUpdated());
    EXPECT_FALSE(issue.HasChanges());
}

TEST(KV_IssueLists, ModifyApproversRebuildsBothLists)
{
    ListsWorld world;
    ListIssue& issue = *world.issue;
    const std::wstring authorGuid = world.Author()->GetGuid();
    const std::uint64_t stamp = world.Stamp();

    // A user the project does not know is left out; GUIDs are lower-cased.
    issue.ModifyApprovers({KV_Approver{nullptr, true, L"1111AAAA-1111-1111-1111-111111111111"},
                           KV_Approver{nullptr, false, L"99999999-9999-9999-9999-999999999999"},
                           KV_Approver{nullptr, false, authorGuid}});
    // The unknown user is left out of both the server approvals and the approver list.
    ASSERT_EQ(2u, issue.ServerApprovals().size());
    ASSERT_EQ(2u, issue.GetNumberOfApprovers());
    EXPECT_EQ(world.editor, issue.GetApproverByIndex(0).user);
    EXPECT_TRUE(issue.GetApproverByIndex(0).approved);
    EXPECT_EQ(world.Author(), issue.GetApproverByIndex(1).user);
    // Stored entries hold the user and not the server's GUID.
    EXPECT_TRUE(issue.GetApproverByIndex(1).guid.empty());
    EXPECT_TRUE(issue.ApproversUpdated());
    EXPECT_TRUE(issue.OwnUpdatedFlag());
    // Server approvers set updated marks only, with no changed mark and no stamp.
    EXPECT_FALSE(issue.HasChanges());
    EXPECT_EQ(stamp, world.Stamp());

    // The same approvals in another order change nothing.
    issue.ResetUpdatedFlag();
    // Same users and flags in another order, with the editor now in lower case, so nothing is
    // replaced.
    issue.ModifyApprovers({KV_Approver{nullptr, false, authorGuid}, KV_Approver{nullptr, true, EDITOR_GUID}});
    EXPECT_FALSE(issue.HasUpdates());

    // A changed flag replaces the approver list.
    issue.ModifyApprovers({KV_Approver{nullptr, true, authorGuid}, KV_Approver{nullptr, true, EDITOR_GUID}});
    EXPECT_TRUE(issue.ApproversUpdated());
    EXPECT_TRUE(issue.HasAuthorApproved());
    EXPECT_TRUE(issue.IsApprovalComplete());

    // A local list that drifted from the server's is brought back even when
    // the server's own list did not change.
    issue.RemoveApproverByIndex(0);
    issue.ResetUpdatedFlag();
    // The local list lost the editor, but the server's list is as before; the list is rebuilt from
    // it and marked updated.
    issue.ModifyApprovers({KV_Approver{nullptr, true, authorGuid}, KV_Approver{nullptr, true, EDITOR_GUID}});
    EXPECT_EQ(2u, issue.GetNumberOfApprovers());
    EXPECT_TRUE(issue.ApproversUpdated());
}

} // namespace

} // namespace test_KV_IssueLists
