// Model-object base and attribute cells: rights checks, change and update
// marks, notification up the owner chain, recursive resets.
#include <gtest/gtest.h>

#include <functional>

#include <string>

#include "support/ExpectCode.h"
#include "KV_ControllableData.h"
#include "KV_Exception.h"
#include "KV_ErrorMessages.h"
#include "KV_ProjectManager.h"
#include "KV_Value.h"
#include "StringConversions.h"

namespace test_KV_ControllableData {

using namespace Korvalith_internal;

namespace {

// Every cell in Node checks its changes against this one operation, so allowing or refusing it
// governs both cells.
constexpr KV_Operation kTitleOp = KV_Operation::IssueSetTitle;

// A tracked object with one text cell, one silent cell (notify-owner clear)
// and counters for the notifications it receives.
class Node : public KV_ControllableData
{
public:
    // With a null owner the node is a root. notifyOwner decides whether the change and update
    // notices the node receives are passed on to its owner node. Both cells start as "a" and 0.
    explicit Node(KV_ControllableData* owner = nullptr, bool notifyOwner = false)
        : KV_ControllableData(owner), text(this, L"a"), silent(this, 0)
    {
        Init(notifyOwner);
    }
    // Builds a root bound to a project manager instead of an owner node; it never passes notices
    // on.
    explicit Node(KV_ProjectManager* manager) : KV_ControllableData(manager), text(this, L"a"), silent(this, 0)
    {
        Init(false);
    }

    // The child list is what HasChanges, HasUpdates and the resets walk. It is filled separately
    // from the owner pointer, so the tests always set both.
    void AddChild(Node& child) { m_childNodes.push_back(&child); }
    // The allowed set starts empty, so any Set to a different value is refused until its operation
    // is allowed here.
    void Allow(KV_Operation operation) { m_allowedOperations.insert(operation); }
    // Reads only the node's own mark, whereas HasChanges and HasUpdates also scan the cells and
    // child nodes.
    bool OwnChanged() const { return m_changed; }
    bool OwnUpdated() const { return m_updated; }

    // Counts the notice, then lets the base class set the own mark and pass the notice on to the
    // owner when this node is set to notify it.
    void NotifyChildNodeChanged() override
    {
        ++changeCalls;
        KV_ControllableData::NotifyChildNodeChanged();
    }
    void NotifyChildNodeUpdated() override
    {
        ++updateCalls;
        KV_ControllableData::NotifyChildNodeUpdated();
    }

    KV_Value<std::wstring> text;
    KV_Value<long> silent;
    int changeCalls = 0;
    int updateCalls = 0;

private:
    // text is set to notify its owner and silent is not, and both are checked against kTitleOp.
    // Pushing the cells into m_cells lets the node's scans and resets reach them.
    void Init(bool notifyOwner)
    {
        text.SetParameters(true, kTitleOp);
        silent.SetParameters(false, kTitleOp);
        m_cells.push_back(&text);
        m_cells.push_back(&silent);
        SetNotifyOwner(notifyOwner);
    }
};

// Expects the call to fail with OperationDenied and the standard denial message.
void ExpectDenied(const std::function<void()>& action)
{
    test_support::ExpectCode(KV_ErrorCode::OperationDenied, action, ERROR_MSG_OperationDenied);
}

} // namespace

TEST(KV_ControllableDataTest, SetChecksRightsOnlyForADifferentValue)
{
    Node node; // empty allowed set: everything refused

    // Setting the value a cell already holds skips the rights check, so even a node with no rights
    // accepts it.
    node.text.Set(L"a"); // the value it holds: no check, no mark
    EXPECT_FALSE(node.text.HasChanged());
    EXPECT_FALSE(node.HasChanges());

    // A refused Set leaves the value, the marks and the notice count as they were.
    ExpectDenied([&] { node.text.Set(L"b"); });
    EXPECT_EQ(node.text.GetValue(), L"a");
    EXPECT_FALSE(node.text.HasChanged());
    EXPECT_EQ(node.changeCalls, 0);

    node.Allow(kTitleOp);
    // Once the operation is allowed, the cell takes the value, marks itself changed but not
    // updated, and notifies its node once. That notice sets the node's own change mark.
    node.text.Set(L"b");
    EXPECT_EQ(node.text.GetValue(), L"b");
    EXPECT_TRUE(node.text.HasChanged());
    EXPECT_FALSE(node.text.HasUpdated());
    EXPECT_EQ(node.changeCalls, 1);
    EXPECT_TRUE(node.OwnChanged());
}

TEST(KV_ControllableDataTest, RightsAreTheNodesOwnSet)
{
    Node node;
    EXPECT_FALSE(node.IsOperationAllowed(KV_Operation::ModificationStamp, nullptr));
    node.Allow(KV_Operation::IssueSetDescription);
    EXPECT_TRUE(node.IsOperationAllowed(KV_Operation::IssueSetDescription, nullptr));
    EXPECT_FALSE(node.IsOperationAllowed(kTitleOp, nullptr));
    EXPECT_NO_THROW(node.TryOperationAllowed(KV_Operation::IssueSetDescription));
    ExpectDenied([&] { node.TryOperationAllowed(kTitleOp); });

    // A cell without owner accepts every change.
    KV_Value<int> free(nullptr, 1);
    // With no owner there is no rights set to consult, so the change goes through.
    free.SetParameters(true, kTitleOp);
    free.Set(2);
    EXPECT_EQ(free.GetValue(), 2);
    EXPECT_TRUE(free.HasChanged());
}

// An unforced merge of a different value takes it, marks the cell updated and notifies once; an
// equal value does nothing. A forced merge takes the value silently, with no update mark. An
// unforced merge does not overwrite a local change but a forced one does, and no merge touches the
// changed mark.
TEST(KV_ControllableDataTest, MergeRules)
{
    struct Row
    {
        const char* name;
        bool locallyChanged;
        const wchar_t* merged;
        bool force;
        const wchar_t* value;
        bool updated;
        int updateCalls;
    };
    const Row rows[] = {
        {"unforced different", false, L"m", false, L"m", true, 1},
        {"unforced equal", false, L"a", false, L"a", false, 0},
        {"forced different", false, L"m", true, L"m", false, 0},
        {"unforced into local change", true, L"m", false, L"b", false, 0},
        {"forced into local change", true, L"m", true, L"m", false, 0},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        // A fresh node for each row keeps marks and counters from carrying over between rows.
        Node node;
        node.Allow(kTitleOp);
        if (row.locallyChanged)
            node.text.Set(L"b");
        node.text.Merge(row.merged, row.force);
        EXPECT_EQ(node.text.GetValue(), row.value);
        EXPECT_EQ(node.text.HasUpdated(), row.updated);
        EXPECT_EQ(node.text.HasChanged(), row.locallyChanged);
        EXPECT_EQ(node.updateCalls, row.updateCalls);
    }

    // An equal unforced merge leaves an earlier update mark as it was.
    Node node;
    // This node allows nothing, yet the merges go through because Merge does no rights check. The
    // second, equal merge sends no second notice.
    node.text.Merge(L"m", false);
    node.text.Merge(L"m", false);
    EXPECT_TRUE(node.text.HasUpdated());
    EXPECT_EQ(node.updateCalls, 1);
}

// The silent cell's mark counts in its node's scan and, through the child list, in the parent's
// scan. Even so, neither node's own mark is set and no notice is sent.
TEST(KV_ControllableDataTest, SilentCellCountsButDoesNotNotify)
{
    Node parent;
    Node child(&parent, true);
    parent.AddChild(child);
    child.Allow(kTitleOp);

    child.silent.Set(5);
    EXPECT_TRUE(child.HasChanges());
    EXPECT_FALSE(child.OwnChanged());
    EXPECT_EQ(child.changeCalls, 0);
    EXPECT_TRUE(parent.HasChanges()); // through its child node
    EXPECT_FALSE(parent.OwnChanged());
    EXPECT_EQ(parent.changeCalls, 0);

    // The merge is forced, so no update mark is left behind.
    child.silent.Merge(6, true);
    EXPECT_FALSE(child.HasUpdates());
    // Clearing the change mark left by the Set above has to come first: an unforced merge into a
    // locally changed cell keeps the local value.
    child.ResetChangedFlag();
    child.silent.Merge(7, false);
    EXPECT_TRUE(child.HasUpdates());
    EXPECT_TRUE(parent.HasUpdates());
    EXPECT_FALSE(child.OwnUpdated());
    EXPECT_EQ(child.updateCalls, 0);
}

TEST(KV_ControllableDataTest, NotificationsStopAtTheFirstNodeThatDoesNotPassThemOn)
{
    // grand <- (notify off) parent <- (notify on) child
    Node grand;
    Node parent(&grand, false);
    Node child(&parent, true);
    grand.AddChild(parent);
    parent.AddChild(child);
    child.Allow(kTitleOp);

    // The child notifies parent because the child passes notices on. parent counts the notice and
    // marks itself but goes no further, since its own notify switch is off.
    child.text.Set(L"x");
    EXPECT_TRUE(child.OwnChanged());
    EXPECT_TRUE(parent.OwnChanged());
    EXPECT_EQ(parent.changeCalls, 1);
    EXPECT_FALSE(grand.OwnChanged());
    EXPECT_EQ(grand.changeCalls, 0);
    EXPECT_TRUE(grand.HasChanges()); // it still sees the change when it scans

    // Forced merges leave no update mark, so no notice is sent.
    child.text.Merge(L"y", true); // forced: nobody hears of it
    EXPECT_EQ(parent.updateCalls, 0);
    // Without this reset, the unforced merge below would be ignored in favour of the local "x".
    child.ResetChangedFlag();
    child.text.Merge(L"z", false);
    EXPECT_TRUE(parent.OwnUpdated());
    EXPECT_FALSE(grand.OwnUpdated());

    // A node's own marks touch nothing else.
    Node lone;
    // MarkChanged sets or clears only the node's own mark; its cells keep theirs.
    lone.MarkChanged(true);
    EXPECT_TRUE(lone.HasChanges());
    EXPECT_FALSE(lone.text.HasChanged());
    lone.MarkChanged(false);
    EXPECT_FALSE(lone.HasChanges());
}

TEST(KV_ControllableDataTest, ResetsClearTheWholeSubtreeSilently)
{
    Node root;
    Node child(&root, true);
    Node grandChild(&child, true);
    root.AddChild(child);
    child.AddChild(grandChild);
    for (Node* node : {&root, &child, &grandChild})
        node->Allow(kTitleOp);

    // The marks are spread over the tree: a change and an update two levels down, and an update at
    // the root.
    grandChild.text.Set(L"c");
    grandChild.silent.Merge(3, false);
    root.text.Merge(L"u", false);
    ASSERT_TRUE(root.HasChanges());
    ASSERT_TRUE(root.HasUpdates());
    // These are the totals before the resets; comparing them afterwards shows that resetting sends
    // no notices.
    const int changeCalls = root.changeCalls + child.changeCalls + grandChild.changeCalls;
    const int updateCalls = root.updateCalls + child.updateCalls + grandChild.updateCalls;

    // ResetChangedFlag clears the change marks on the node, its cells and every node in its child
    // list, recursively. It leaves update marks alone.
    root.ResetChangedFlag();
    EXPECT_FALSE(root.HasChanges());
    EXPECT_FALSE(child.OwnChanged());
    EXPECT_FALSE(grandChild.text.HasChanged());
    EXPECT_TRUE(root.HasUpdates()); // updates are reset separately

    // ResetUpdatedFlag does the same for update marks, and the values themselves are kept.
    root.ResetUpdatedFlag();
    EXPECT_FALSE(root.HasUpdates());
    EXPECT_FALSE(grandChild.silent.HasUpdated());
    EXPECT_EQ(grandChild.text.GetValue(), L"c"); // values stay
    EXPECT_EQ(root.changeCalls + child.changeCalls + grandChild.changeCalls, changeCalls);
    EXPECT_EQ(root.updateCalls + child.updateCalls + grandChild.updateCalls, updateCalls);
}

TEST(KV_ControllableDataTest, ProjectManagerIsFoundAtTheRoot)
{
    // GetProjectManager climbs the owner chain to the root and returns the manager that root was
    // built with, whatever the notify switches say.
    KV_ProjectManager manager;
    Node root(&manager);
    Node child(&root, false);
    Node grandChild(&child, false);
    EXPECT_EQ(grandChild.GetProjectManager(), &manager);
    EXPECT_EQ(root.GetProjectManager(), &manager);
    EXPECT_EQ(grandChild.GetOwner(), &child);
    EXPECT_EQ(grandChild.text.GetOwner(), &grandChild);

    // A root built without a manager gives every node below it a null manager.
    Node orphanRoot;
    Node orphan(&orphanRoot, false);
    EXPECT_EQ(orphan.GetProjectManager(), nullptr);
}

} // namespace test_KV_ControllableData
