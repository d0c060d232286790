/*
 * Checks the dialog wrapper layer against a scripted host driver. Each test starts from a reset
 * driver, writes the JSON resources below into a temporary folder and opens the palette modelessly
 * with a callback that appends every message and its user data to a shared vector. The tests call
 * Palette, Dialog, Controls and ImageControls, then read the outcome back through the DG calls and
 * driver queries such as ItemPicture, ZPosition and Dump. Modal dialogs run through the steps
 * given to ScriptModal, each called with the dialog's id. Picture tests write files into the
 * fixture's folder and check the size of the image an item shows.
 */
#include "ACUI.h"
#include "GXImage.h"
#include "HostDriver.h"
#include "KV_SnapShot.h"
#include "KV_ViewPoint.h"
#include "support/HostResources.h"

#include "support/IssueWorld.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"
#include "support/TestFifo.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <stdexcept>
#include <vector>

namespace test_ACUI {

namespace {

using namespace VarzoLib::ACUI;
using Korvalith_internal::KV_OperatingMode;
using Korvalith_internal::KV_SnapShot;
using Bytes = std::vector<unsigned char>;

// Resource ids of the two dialogs described in the JSON below.
const short palette = 32500;
const short modal = 32700;
// Item numbers count the palette's items from 1 in the order the JSON lists them: the button is 1,
// the pop-up 2, the list view 3, the picture 4 and the plain list 5.
const short popup = 2;
const short listView = 3;
const short picture = 4;

// A palette with a pop-up, a 200 x 100 list view and a picture item, and a modal dialog.
const char* const resources = R"({
  "dialogs": {
    "32500": {"kind": "palette", "title": "Palette", "width": 300, "height": 200, "items": [
      {"kind": "button", "rect": [0, 0, 10, 10]},
      {"kind": "popup", "rect": [0, 0, 100, 20]},
      {"kind": "listview", "rect": [0, 20, 200, 120]},
      {"kind": "picture", "rect": [0, 120, 50, 170]},
      {"kind": "list", "rect": [0, 170, 100, 200]}]},
    "32700": {"title": "Modal", "width": 100, "height": 100, "items": [
      {"kind": "button", "rect": [0, 0, 10, 10]}]}}
})";

// Shared by all tests because the callback is a plain function; SetUp clears it, and tests clear
// it again when only what follows a step should count.
std::vector<std::pair<short, DGUserData>> received;

// Answers 0 to every message; the tests judge only which messages arrived and with what user data.
short RecordingCallback(short message, short, short, DGUserData userData, DGMessageData)
{
    received.emplace_back(message, userData);
    return 0;
}

// Pop-up items are numbered from 1, and a separator takes a number too, so its empty text is part
// of the result.
std::vector<std::string> PopupTexts()
{
    std::vector<std::string> texts;
    for (short number = 1; number <= DGPopUpGetItemCount(palette, popup); ++number)
        texts.push_back(DGPopUpGetItemText(palette, popup, number).ToUtf8());
    return texts;
}

// Row 0 reads a plain item's picture; list view rows count from 1. The driver's bytes are decoded
// so width and height can be checked.
GX::Image Shown(short item, short row = 0)
{
    return GX::Image(Host::Driver::ItemPicture(palette, item, row));
}

class UIKit : public ::testing::Test
{
protected:
    // The driver is reset before anything else so that no dialog or picture from an earlier test
    // remains; an ASSERT failing here stops the test before its body runs.
    void SetUp() override
    {
        Host::Driver::Reset();
        received.clear();
        ASSERT_TRUE(test_support::LoadHostResources(resources, folder.Path() + "/resources.json"));
        // User data 77 is what the first test expects to come back with the palette's INIT
        // message.
        ASSERT_TRUE(holder.Initialize(palette, RecordingCallback, 77));
        ASSERT_TRUE(holder.ShowModeless());
    }
    // Resets again so that a dialog left open by a failing test does not reach the next one.
    void TearDown() override { Host::Driver::Reset(); }

    // Writes the bytes unchanged in binary mode; an empty vector gives an empty file, which one
    // test relies on. The write itself is not checked.
    std::string WriteFile(const std::string& name, const Bytes& bytes)
    {
        const std::string path = folder.Path() + "/" + name;
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
        return path;
    }

    // Declared before the holder, so the holder is destroyed first and the palette is gone before
    // the folder with its resources is removed.
    test_support::TempFolder folder;
    Palette holder;
};

} // namespace

TEST_F(UIKit, PaletteIsTheDockableTopModelessWindow)
{
    EXPECT_TRUE(holder.IsModeless());
    EXPECT_EQ(holder.GetDialogID(), palette);
    EXPECT_EQ(holder.GetModelessPageId(), palette);
    EXPECT_TRUE(DGIsModelessDialog(palette));
    ASSERT_FALSE(received.empty());
    // The user data given to Initialize in SetUp comes back with the first message, which is INIT.
    EXPECT_EQ(received.front(), std::make_pair(static_cast<short>(DG_MSG_INIT), DGUserData(77)));
    EXPECT_FALSE(holder.IsDocked());
    Host::Driver::SetDocked(palette, true);
    EXPECT_TRUE(holder.IsDocked());
    EXPECT_TRUE(Host::Driver::DockKindRefused(palette, 2));
    EXPECT_FALSE(Host::Driver::DockKindRefused(palette, 1));
    EXPECT_EQ(Host::Driver::ZPosition(palette), 0);
    // Before this call the driver reports 0 as the palette's z position, afterwards the lowest
    // short value.
    holder.SetTopMost();
    EXPECT_EQ(Host::Driver::ZPosition(palette), -32768);
}

TEST_F(UIKit, ModalHoldersRunToTheEndAndKeepTheResult)
{
    Dialog dialog;
    ASSERT_TRUE(dialog.Initialize(modal, RecordingCallback, 5));
    // Cleared after Initialize, yet INIT is still the first of the two messages, so the modal's
    // INIT arrives during Show.
    received.clear();
    EXPECT_TRUE(dialog.Show());
    EXPECT_FALSE(DGIsDialogOpen(modal));
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0], std::make_pair(static_cast<short>(DG_MSG_INIT), DGUserData(5)));
    EXPECT_EQ(received[1].first, DG_MSG_CLOSE);

    // A Palette initialized on a modal dialog shows it modally: it is not modeless afterwards, and
    // GetDialogID answers with the DG_OK the script ended it with rather than with the dialog's
    // id.
    Palette asDialog;
    asDialog.Initialize(modal, RecordingCallback, 6);
    Host::Driver::ScriptModal(modal, {[](short id) { DGEndDialog(id, DG_OK); }});
    EXPECT_TRUE(asDialog.Show());
    EXPECT_FALSE(asDialog.IsModeless());
    EXPECT_EQ(asDialog.GetDialogID(), DG_OK);
}

// A dialog object behind the shared callback: records what reaches it; its button's handler fails.
class RefusingOwner
{
public:
    // Message and item number of each call, in the order they arrived.
    std::vector<std::pair<short, short>> seen;

private:
    // Lets the wrapper reach the private handler.
    friend class VarzoLib::ACUI::Dialog;
    short OnMessage(DialogMessage message)
    {
        seen.emplace_back(message.message, message.item);
        // Only a click throws, so the test can check that INIT still gets through and that the
        // exception goes no further than the shared callback.
        if (message.message == DG_MSG_CLICK)
            throw std::runtime_error("step refused");
        return 0;
    }
};

TEST_F(UIKit, SharedCallbackHandsMessagesOnAndLogsTheExceptionItStops)
{
    test_support::LogCapture log;
    RefusingOwner owner;
    Dialog dialog;
    // The name passed here is the one that must appear in the log line checked at the end of the
    // test.
    ASSERT_TRUE(dialog.Initialize(modal, owner, "RefusingOwner::OnMessage"));
    // The failed click answers 0: the dialog stays open until the script ends it.
    Host::Driver::ScriptModal(modal, {[](short id) { Host::Driver::Click(id, 1); },
                                      [](short id) {
                                          EXPECT_TRUE(DGIsDialogOpen(id));
                                          DGEndDialog(id, DG_CANCEL);
                                      }});
    // Show still returns true though the handler threw during the click.
    EXPECT_TRUE(dialog.Show());

    ASSERT_GE(owner.seen.size(), 2u);
    EXPECT_EQ(owner.seen[0], std::make_pair(static_cast<short>(DG_MSG_INIT), short(0)));
    EXPECT_EQ(owner.seen[1], std::make_pair(static_cast<short>(DG_MSG_CLICK), short(1)));
    // The logged line carries both the handler's name from Initialize and the exception's message.
    EXPECT_TRUE(log.Contains("dropped exception in RefusingOwner::OnMessage: step refused")) << log.Content();
}

TEST_F(UIKit, PopupsSelectByTextAndClearFromTheEnd)
{
    Controls::ClearCombobox(palette, popup);
    EXPECT_TRUE(PopupTexts().empty());
    Controls::AddComboboxText(palette, popup, "Alpha");
    Controls::AddComboboxSeparator(palette, popup);
    Controls::AddComboboxText(palette, popup, "Beta");
    // Three, not two: the separator holds item 2, which is why selecting Beta gives index 3 below.
    EXPECT_EQ(DGPopUpGetItemCount(palette, popup), 3);

    const struct
    {
        bool add;
        const char* text;
        std::int32_t selected;
        std::size_t count;
    } cases[] = {
        {true, "Beta", 3, 3},   // present: selected, not added
        {false, "Gamma", 3, 3}, // absent and not to add: nothing changes
        {true, "", 2, 3},       // never added; the separator's empty text matches
        {true, "Gamma", 4, 4},  // absent: appended and selected
        {true, "Alpha", 1, 4},
    };
    for (const auto& c : cases) {
        Controls::SetComboboxText(palette, popup, c.add, c.text);
        EXPECT_EQ(Controls::GetComboboxSelectedIndex(palette, popup), c.selected) << c.text;
        EXPECT_EQ(PopupTexts().size(), c.count) << c.text;
    }
    // This overload has no flag, yet Delta, absent so far, ends up selected while Gamma stays item
    // 4, so Delta was appended after it.
    Controls::SetComboboxText(palette, popup, "Delta");
    EXPECT_EQ(Controls::GetComboboxSelectedText(palette, popup), GS::UniString("Delta"));
    EXPECT_EQ(Controls::GetComboboxText(palette, popup, 4), GS::UniString("Gamma"));

    Controls::ClearCombobox(palette, popup);
    EXPECT_TRUE(PopupTexts().empty());
}

TEST_F(UIKit, ItemsTakeTextsValuesAndStates)
{
    // Item 1 is the palette's button.
    Controls::SetText(palette, 1, "Caption");
    EXPECT_EQ(Controls::GetText(palette, 1), GS::UniString("Caption"));
    // The value set as a long reads back as the same number through GetDouble.
    Controls::SetLong(palette, 1, 42);
    EXPECT_EQ(Controls::GetLong(palette, 1), 42);
    EXPECT_DOUBLE_EQ(Controls::GetDouble(palette, 1), 42.0);
    Controls::SetSelected(palette, 1);
    EXPECT_EQ(Controls::GetLong(palette, 1), 1);
    Controls::Disable(palette, 1);
    EXPECT_FALSE(DGIsItemEnabled(palette, 1));
    Controls::Enable(palette, 1);
    EXPECT_TRUE(DGIsItemEnabled(palette, 1));
    // Item 5 is the plain list; the row inserted at the bottom of the empty list is row 1, and
    // only column 2 of it gets text, so column 1 reads back empty.
    const short list = 5;
    DGListInsertItem(palette, list, DG_LIST_BOTTOM);
    Controls::SetListboxText(palette, list, 1, 2, "Cell");
    EXPECT_EQ(Controls::GetListboxText(palette, list, 1, 2), GS::UniString("Cell"));
    EXPECT_TRUE(Controls::GetListboxText(palette, list, 1, 1).IsEmpty());
}

TEST_F(UIKit, CropKeepsTheLargestCentredPartWithTheViewsProportions)
{
    const struct
    {
        double viewWidth, viewHeight, imageWidth, imageHeight;
        int left, top, right, bottom;
    } cases[] = {
        {200, 100, 400, 100, 100, 0, 300, 100}, // twice as wide: full height, middle half of the width
        {200, 100, 200, 200, 0, 50, 200, 150},  // square image in a wide view: full width
        {200, 100, 600, 300, 0, 0, 600, 300},   // same proportions: everything
        {100, 100, 7, 4, 1, 0, 5, 4},           // truncation of (7 - 4) / 2 and of 4
        {30, 70, 10, 10, 2, 0, 6, 10},          // tall view: full height, s = h / H
    };
    // First row: the image's 4 : 1 is wider than the view's 2 : 1, so the full height 100 is kept,
    // the width becomes 100 x 2 = 200 and starts at (400 - 200) / 2 = 100. Last row: the width is
    // 10 x 30 / 70, about 4.29, and the expected 2 and 6 are the offset 2.86 truncated and that
    // offset plus the truncated width.
    for (const auto& c : cases) {
        const ImageControls::CropRect crop = ImageControls::CenteredCrop(c.viewWidth, c.viewHeight, c.imageWidth,
                                                                         c.imageHeight);
        EXPECT_EQ(crop.left, c.left) << c.imageWidth << "x" << c.imageHeight;
        EXPECT_EQ(crop.top, c.top) << c.imageWidth << "x" << c.imageHeight;
        EXPECT_EQ(crop.right, c.right) << c.imageWidth << "x" << c.imageHeight;
        EXPECT_EQ(crop.bottom, c.bottom) << c.imageWidth << "x" << c.imageHeight;
    }
}

TEST_F(UIKit, MimeTypeComesFromTheLastThreeCharactersExactly)
{
    const struct
    {
        const char* path;
        const char* type;
    } cases[] = {{"/a/b.png", "image/png"}, {"/a/b.jpg", "image/jpeg"}, {"/a/b.bmp", "image/x-bmp"},
                 {"xpng", "image/png"},     {"/a/b.PNG", ""},           {"/a/b.jpeg", ""},
                 {"/a/b.tif", ""},          {"pn", ""}};
    // The check is case-sensitive and looks at nothing but the last three characters: "xpng"
    // passes with no dot, ".PNG" and ".jpeg" give no type, and "pn", shorter than three, gives
    // none.
    for (const auto& c : cases)
        EXPECT_EQ(ImageControls::MimeTypeOfPath(c.path), GS::UniString(c.type)) << c.path;
}

TEST_F(UIKit, PictureFileReplacesTheListViewCroppedToIt)
{
    for (int i = 0; i < 5; ++i)
        DGListViewInsertItem(palette, listView, DG_LIST_BOTTOM);
    // A JPEG under a name of its own: the content decides.
    const std::string path = WriteFile("wide.tif", Host::DrawPicture(400, 100, 1, "image/jpeg"));
    // The five rows give way to a single row. The 400 x 100 picture cut to the view's 2 : 1 is its
    // middle 200 x 100, the list view's own size.
    ASSERT_TRUE(ImageControls::AddPictureToListView(palette, listView, path, "unused"));
    ASSERT_EQ(DGListViewGetItemCount(palette, listView), 1);
    const GX::Image shown = Shown(listView, 1);
    EXPECT_EQ(shown.GetWidth(), 200u);
    EXPECT_EQ(shown.GetHeight(), 100u);

    const std::string empty = WriteFile("empty.png", {});
    const std::string text = WriteFile("text.png", {'n', 'o', 't'});
    // A missing, an empty and a non-picture file each make the call fail and leave the one row
    // already there.
    for (const std::string& bad : {folder.Path() + "/missing.png", empty, text}) {
        EXPECT_FALSE(ImageControls::AddPictureToListView(palette, listView, bad)) << bad;
        EXPECT_EQ(DGListViewGetItemCount(palette, listView), 1) << bad;
    }
}

TEST_F(UIKit, PictureFilesShowByTheirEnding)
{
    const std::string png = WriteFile("shot.png", Host::DrawPicture(30, 20, 2, "image/png"));
    ASSERT_TRUE(ImageControls::SetPictureToPicture(palette, picture, png));
    EXPECT_EQ(Shown(picture).GetWidth(), 30u);
    const std::string bmp = WriteFile("shot.bmp", Host::DrawPicture(12, 8, 3, "image/x-bmp"));
    ASSERT_TRUE(ImageControls::SetPictureToPicture(palette, picture, bmp));
    EXPECT_EQ(Shown(picture).GetWidth(), 12u);
    // Unknown endings, missing and broken files leave the picture as it was.
    const std::string tiff = WriteFile("shot.tif", Host::DrawPicture(40, 40, 4, "image/tiff"));
    const std::string broken = WriteFile("broken.jpg", {'x'});
    for (const std::string& bad : {tiff, broken, folder.Path() + "/missing.png"})
        EXPECT_FALSE(ImageControls::SetPictureToPicture(palette, picture, bad)) << bad;
    // The width is still 12 from the BMP, so none of the failed calls replaced the shown picture.
    EXPECT_EQ(Shown(picture).GetWidth(), 12u);
}

// A picture file the user names may be a FIFO: shown by neither, without blocking, and what was shown stays.
TEST_F(UIKit, PictureFilesThatAreFifosAreRefusedWithoutBlocking)
{
    DGListViewInsertItem(palette, listView, DG_LIST_BOTTOM);
    const test_support::TestFifo fifo(folder.Path() + "/fifo.png");
    ASSERT_TRUE(fifo.Made());
    const struct
    {
        const char* name;
        std::function<bool()> show;
    } cases[] = {
        {"the list view", [&] { return ImageControls::AddPictureToListView(palette, listView, fifo.Path()); }},
        {"the picture", [&] { return ImageControls::SetPictureToPicture(palette, picture, fifo.Path()); }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Starts true, so a call that never returns a value fails the check below as well.
        bool shown = true;
        EXPECT_TRUE(test_support::ReturnsWithoutBlocking(fifo, [&] { shown = c.show(); }));
        EXPECT_FALSE(shown);
        // The row added before the loop is still the only one after either call, including the one
        // aimed at the picture item.
        EXPECT_EQ(DGListViewGetItemCount(palette, listView), 1);
    }
}

TEST_F(UIKit, SnapshotsShowTheirThumbnailElseTheirImage)
{
    test_support::IssueWorld world(KV_OperatingMode::OfflineFile);
    auto* issue = world.NewIssue();
    const Bytes image = Host::DrawPicture(400, 100, 5, "image/png");
    const Bytes thumbnail = Host::DrawPicture(40, 40, 6, "image/png");

    // The data library serves the image where no thumbnail is held, so the
    // thumbnail branch covers snapshots with an image only as well.
    KV_SnapShot* both = issue->CreateViewPoint(L"6b0c2a10-0000-4000-8000-000000000001")->GetSnapShot();
    both->MergeThumbnail(thumbnail.data(), thumbnail.size());
    both->MergeImage(image.data(), image.size());
    KV_SnapShot* imageOnly = issue->CreateViewPoint(L"6b0c2a10-0000-4000-8000-000000000002")->GetSnapShot();
    imageOnly->MergeImage(image.data(), image.size());
    KV_SnapShot* neither = issue->CreateViewPoint(L"6b0c2a10-0000-4000-8000-000000000003")->GetSnapShot();
    ASSERT_TRUE(both->HasImage());
    ASSERT_FALSE(neither->HasThumbnail());

    EXPECT_TRUE(ImageControls::AddSnapshotToListView(palette, listView, both, "Both"));
    EXPECT_TRUE(ImageControls::AddSnapshotToListView(palette, listView, imageOnly, "Image"));
    // Fails for a snapshot with neither image nor thumbnail, yet still adds a row, which is why
    // the count below is 3 and row 3 has a caption and an empty picture.
    EXPECT_FALSE(ImageControls::AddSnapshotToListView(palette, listView, neither, "Neither"));
    ASSERT_EQ(DGListViewGetItemCount(palette, listView), 3);
    // The square thumbnail is cut to the view's 2 : 1, the wide image fills it.
    EXPECT_EQ(Shown(listView, 1).GetWidth(), 40u);
    EXPECT_EQ(Shown(listView, 1).GetHeight(), 20u);
    EXPECT_EQ(Shown(listView, 2).GetWidth(), 200u);
    EXPECT_TRUE(Host::Driver::ItemPicture(palette, listView, 3).empty());
    EXPECT_NE(Host::Driver::Dump().find("- 3 \"Neither\""), std::string::npos);

    EXPECT_TRUE(ImageControls::SetPictureControlFromSnapshot(palette, picture, imageOnly));
    // The picture item shows the image-only snapshot at its full 400 width, with no cut to a
    // view's proportions.
    EXPECT_EQ(Shown(picture).GetWidth(), 400u);
    EXPECT_FALSE(ImageControls::SetPictureControlFromSnapshot(palette, picture, neither));
    // The failed call for the empty snapshot leaves the earlier picture in place.
    EXPECT_EQ(Shown(picture).GetWidth(), 400u);

    // Removes every row, including the one whose picture stayed empty.
    ImageControls::RemoveAllItemsListView(palette, listView);
    EXPECT_EQ(DGListViewGetItemCount(palette, listView), 0);
}

} // namespace test_ACUI
