#include "DlgZoom.h"

#include "GXImage.h"
#include "KV_SnapShot.h"
#include "KV_ViewPoint.h"

#include "support/AddOnBundle.h"
#include "support/DialogResource.h"
#include "support/IssueWorld.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace test_DlgZoom {

namespace {

using namespace DlgZoomItems;
using Korvalith_internal::KV_OperatingMode;
using Korvalith_internal::KV_SnapShot;

const short zoomDialog = DlgZoom::DialogId;

class ZoomDialog : public test_support::AddOnBundle
{
protected:
    void SetUp() override
    {
        AddOnBundle::SetUp();
        Language("en", "ZOOM_DIALOGNAME,Snapshot zoom\n");
        Main::LoadTexts();
        const std::vector<unsigned char> png = Host::DrawPicture(200, 100, 3, "image/png");
        withImage = issue->CreateViewPoint()->GetSnapShot();
        withImage->MergeImage(png.data(), png.size());
        withoutImage = issue->CreateViewPoint()->GetSnapShot();
    }

    // Opens the dialog on the snapshot, runs the steps in it, and tells whether it closed by a double click.
    bool Show(DlgZoom& dialog, KV_SnapShot* snapshot, std::vector<Host::ModalStep> steps)
    {
        Host::Driver::ScriptModal(zoomDialog, std::move(steps));
        bool doubleClicked = true;
        EXPECT_TRUE(dialog.Show(snapshot, doubleClicked));
        EXPECT_TRUE(Host::Driver::OpenDialogs().empty());
        return doubleClicked;
    }

    test_support::IssueWorld world{KV_OperatingMode::OfflineFile};
    test_support::TestIssue* issue = world.NewIssue();
    KV_SnapShot* withImage = nullptr;
    KV_SnapShot* withoutImage = nullptr;
};

TEST(ZoomDialogItems, NamedInResourceOrderWithTheirKinds)
{
    test_support::ExpectNamedItems(zoomDialog,
                                   {{CloseButton, "button"}, {CancelButton, "button"}, {Picture, "picture"}});
}

// Only the host's double click sets the flag; the buttons and a click on the picture close without it. The same
// dialog object opened again starts with the flag off.
TEST_F(ZoomDialog, OnlyADoubleClickClosesWithTheFlag)
{
    const struct
    {
        const char* name;
        std::function<void(short)> close;
        bool doubleClicked;
    } cases[] = {
        {"double click on the picture",
         [](short id) { EXPECT_EQ(Host::Driver::PostMessage(id, DG_MSG_DOUBLECLICK, Picture), Picture); }, true},
        {"close button", [](short id) { Host::Driver::Click(id, CloseButton); }, false},
        {"double click again", [](short id) { Host::Driver::PostMessage(id, DG_MSG_DOUBLECLICK, Picture); }, true},
        {"cancel button", [](short id) { Host::Driver::Click(id, CancelButton); }, false},
        {"single click on the picture", [](short id) { EXPECT_EQ(Host::Driver::Click(id, Picture), 0); }, false},
    };
    DlgZoom dialog;
    for (const auto& c : cases)
    {
        // A step after the closing one would only run while the dialog stayed open.
        bool stayedOpen = false;
        EXPECT_EQ(Show(dialog, withImage, {c.close, [&stayedOpen](short) { stayedOpen = true; }}), c.doubleClicked)
            << c.name;
        EXPECT_FALSE(stayedOpen) << c.name;
    }
}

TEST_F(ZoomDialog, ShowsTheImageOrAnEmptyPictureUnderItsTitle)
{
    DlgZoom dialog;
    std::vector<unsigned char> shown;
    GS::UniString title;
    Show(dialog, withImage, {[&](short id) {
             shown = Host::Driver::ItemPicture(id, Picture);
             title = DGGetDialogTitle(id);
         }});
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(GX::Image(shown).GetWidth(), 200u);
    EXPECT_EQ(title, GS::UniString("Snapshot zoom"));
    Show(dialog, withoutImage, {[&](short id) { shown = Host::Driver::ItemPicture(id, Picture); }});
    EXPECT_TRUE(shown.empty());
}

// The picture (620 x 428 at 10, 10) goes to the middle of the client area on a user's resize, halves truncated
// toward zero, to negative offsets when the client is smaller; a resize by the host leaves it.
TEST_F(ZoomDialog, UserResizesCentreThePicture)
{
    const struct
    {
        short width, height, kind;
        short left, top;
    } cases[] = {
        {800, 600, DG_RSZ_USER, 90, 86},
        {801, 601, 0, 90, 86},
        {301, 201, 2, -159, -114},
        {700, 500, DG_RSZ_HOST, -159, -114},
    };
    DlgZoom dialog;
    std::vector<DG_Rect> rects;
    Show(dialog, withImage, {[&](short id) {
             for (const auto& c : cases)
             {
                 Host::Driver::Grow(id, c.width, c.height, c.kind);
                 rects.push_back(DGGetItemRect(id, Picture));
             }
         }});
    ASSERT_EQ(rects.size(), std::size(cases));
    for (std::size_t i = 0; i < rects.size(); ++i)
    {
        EXPECT_EQ(rects[i].left, cases[i].left) << i;
        EXPECT_EQ(rects[i].top, cases[i].top) << i;
        EXPECT_EQ(rects[i].right - rects[i].left, 620) << i;
        EXPECT_EQ(rects[i].bottom - rects[i].top, 428) << i;
    }
}

// Clicks on the picture within less than half a second (in tenths) make a double click; other items never do.
TEST_F(ZoomDialog, DoubleClickTimingOnTheSetClock)
{
    const GSTime second = 1700000000;
    const struct
    {
        short item;
        GSTime seconds;
        unsigned short milliseconds;
        bool isDouble;
    } clicks[] = {
        {Picture, second, 100, false},
        {Picture, second, 500, true},
        {Picture, second + 1, 0, false},
        {Picture, second + 1, 499, true},
        // Another item's click neither counts nor moves the last click time.
        {CloseButton, second + 1, 500, false},
        {Picture, second + 1, 900, false},
    };
    DlgZoom dialog;
    for (const auto& c : clicks)
    {
        Host::Driver::SetClock(c.seconds, c.milliseconds);
        EXPECT_EQ(dialog.IsDoubleClick(c.item), c.isDouble) << c.seconds - second << "." << c.milliseconds;
    }
}

} // namespace

} // namespace test_DlgZoom
