/*
 * Checks the view over one component record held by a viewpoint. Setting a colour keeps at most
 * eight characters, zero-fills the rest of the field and marks the viewpoint changed, but its
 * coloured count stays the same. The visible and selected setters write only the record and do not
 * mark the viewpoint. A view with no record throws NotSet on every access until Reference binds
 * it, even to a record that has no viewpoint.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "IssueTestSupport.h"
#include "KV_Component.h"
#include "KV_ViewPoint.h"

namespace test_KV_Component {

using namespace Korvalith_internal;
using issue_test::ExpectCode;

namespace {

// Builds an offline-file issue and a local viewpoint holding one component. It clears the changed
// flag and then looks the component up as a view.
struct ComponentWorld
{
    ComponentWorld() : world(KV_OperatingMode::OfflineFile)
    {
        issue = world.NewIssue();
        viewPoint = std::make_unique<KV_ViewPoint>(issue, L"", KV_InstantiationType::Local);
        viewPoint->CreateComponentInternal(L"2O2Fr$t4X7Zf8NOew3FLOH", L"FF0000", true, true);
        // Without this reset, creating the component would already show as a change, and
        // HasChanges would prove nothing.
        viewPoint->ResetChangedFlag();
        view = viewPoint->FindComponent(L"2O2Fr$t4X7Zf8NOew3FLOH");
    }
    ~ComponentWorld() { viewPoint.reset(); }

    issue_test::IssueWorld world;
    KV_Issue* issue = nullptr;
    std::unique_ptr<KV_ViewPoint> viewPoint;
    // Taken from the viewpoint's FindComponent, so it is only used while viewPoint is alive.
    KV_Component* view = nullptr;
};

TEST(KV_ComponentTest, SetColorStoresEightCharactersAndMarksTheViewPoint)
{
    struct Case
    {
        std::wstring given;
        std::wstring stored;
    } cases[] = {
        {L"0123456789", L"01234567"},
        {L"00FF", L"00FF"},
        {L"", L""},
        {L"\u00e9\U0001F600AB", L"??AB"}, // records hold ASCII
    };
    for (const Case& c : cases)
    {
        // A fresh world per case, so HasChanges starts false each time.
        ComponentWorld w;
        w.view->SetColor(c.given);
        EXPECT_EQ(c.stored, w.view->GetColor());
        // The rest of the field is zero-filled, the terminator included.
        const std::string field(w.view->GetReference()->color, KV_Component::component::COLOR_LENGTH + 1);
        // Checks all COLOR_LENGTH + 1 bytes after the stored text are zero. For example, "00FF"
        // leaves field.size() - 4 zero bytes.
        EXPECT_EQ(std::string(field.size() - c.stored.size(), '\0'), field.substr(c.stored.size()));
        EXPECT_TRUE(w.viewPoint->HasChanges());
        // The store keeps no count for changes made through the view.
        EXPECT_EQ(1, w.viewPoint->GetNumberOfColoredComponents());
    }
}

// The selected count stays at 1 from creation even after deselecting, because these setters touch
// only the record.
TEST(KV_ComponentTest, FlagSettersWriteTheRecordOnly)
{
    ComponentWorld w;
    w.view->SetVisible(false);
    w.view->SetSelected(false);
    EXPECT_FALSE(w.view->IsVisible());
    EXPECT_FALSE(w.view->IsSelected());
    // Index 0 reads the viewpoint's own storage, showing the view writes through rather than
    // keeping a copy.
    EXPECT_FALSE(w.viewPoint->GetInternalComponent(0)->visible);
    EXPECT_FALSE(w.viewPoint->HasChanges());
    EXPECT_EQ(1, w.viewPoint->GetNumberOfSelectedComponents());
    EXPECT_EQ(L"2O2Fr$t4X7Zf8NOew3FLOH", w.view->GetIfcGlobalId());
    EXPECT_EQ(w.viewPoint.get(), w.view->GetViewPoint());
}

// A default-built view has no record, so every getter and setter throws NotSet.
TEST(KV_ComponentTest, UnboundViewRefusesEveryAccess)
{
    KV_Component view;
    EXPECT_EQ(nullptr, view.GetReference());
    ExpectCode(KV_ErrorCode::NotSet, [&] { view.GetIfcGlobalId(); });
    ExpectCode(KV_ErrorCode::NotSet, [&] { view.GetColor(); });
    ExpectCode(KV_ErrorCode::NotSet, [&] { view.SetColor(L"AA"); });
    ExpectCode(KV_ErrorCode::NotSet, [&] { view.IsVisible(); });
    ExpectCode(KV_ErrorCode::NotSet, [&] { view.SetSelected(true); });

    // A free record, no viewpoint to mark.
    KV_Component::component record{};
    // Once bound, the accessors work. With no viewpoint behind the record, SetColor has nothing to
    // mark and does not throw.
    view.Reference(&record);
    view.SetColor(L"ABC");
    view.SetVisible(true);
    EXPECT_EQ(L"ABC", view.GetColor());
    EXPECT_TRUE(record.visible);
}

} // namespace

} // namespace test_KV_Component
