/*
 * Loads pictures from files or snapshots into the host's picture items and list views. The bytes
 * are copied into a memory handle (HandleOf) and passed through the host's MIME conversion
 * (Convert). The result is then shown whole in a picture item (ShowInPicture), or cropped to the
 * list view's proportions on the list's bottom item (LoadIntoLastItem with CenteredCrop). Every
 * path frees both the input and the output handle before it returns, on success and on a failed
 * conversion alike. List-view callers insert the item before loading, because the picture always
 * goes to the bottom item.
 */
#include "ACUIImageControls.h"

#include "DroppedException.h"
#include "BM.h"
#include "KV_File.h"
#include "KV_SnapShot.h"
#include "Location.h"

#include <string>
#include <vector>

using Korvalith_internal::KV_SnapShot;

namespace VarzoLib {
namespace ACUI {

namespace {

// The host's list-view picture kind.
const short listViewImageKind = 1;

// A new handle holding the bytes; null when memory is short.
GSHandle HandleOf(const std::vector<char>& bytes)
{
    // The handle's size is the byte count. An empty vector gives a zero-size handle and the copy
    // is skipped.
    GSHandle handle = BMAllocateHandle(static_cast<GSSize>(bytes.size()), 0, 0);
    if (handle != nullptr && !bytes.empty())
        std::copy(bytes.begin(), bytes.end(), *handle);
    return handle;
}

// Converts the handle's picture between the types; the output handle, null on failure.
GSHandle Convert(GSHandle input, const GS::UniString& fromType, const GS::UniString& toType)
{
    API_MimePicture record;
    record.inputHandle = input;
    record.inputMimeType = fromType;
    record.outputMimeType = toType;
    record.option = -1;
    if (ImageControls::ConvertMimePicture(record) != NoError) {
        BMKillHandle(&record.outputHandle);
        return nullptr;
    }
    return record.outputHandle;
}

// The whole regular file (the user may name a FIFO or device: see
// KV_File::OpenForReading); empty when it cannot be read.
std::vector<char> ReadFile(const GS::UniString& path)
{
    const IO::Location location(path);
    // An invalid path gives an empty result, and callers read empty as failure, so a zero-byte
    // file fails the same way.
    if (!location.IsValid())
        return {};
    // Opens relative to the current directory and follows symbolic links.
    const KV_File::ReadableFile file = KV_File::OpenForReading(AT_FDCWD, location.ToUtf8Path(), KV_File::Links::Follow);
    std::string bytes;
    if (!file || !KV_File::ReadToEnd(file.Descriptor(), bytes))
        return {};
    return std::vector<char>(bytes.begin(), bytes.end());
}

// Shows the converted picture, cropped to the view's proportions, in the view's last item.
void LoadIntoLastItem(short dialog, short listView, GSHandle picture)
{
    try {
        const GX::Image image(picture);
        const short viewWidth = DGListViewGetClientWidth(dialog, listView);
        const short viewHeight = DGListViewGetClientHeight(dialog, listView);
        // Zero or negative sizes return before CenteredCrop, which would otherwise divide by them.
        if (viewWidth <= 0 || viewHeight <= 0 || image.GetWidth() == 0 || image.GetHeight() == 0)
            return;
        const ImageControls::CropRect crop =
            ImageControls::CenteredCrop(viewWidth, viewHeight, image.GetWidth(), image.GetHeight());
        // DG_LIST_BOTTOM targets the last item, so the caller must have inserted that item before
        // calling.
        DGListViewSetItemImage(dialog, listView, DG_LIST_BOTTOM, listViewImageKind,
                               ImageControls::CropGXImage(image, crop));
    } catch (...) {
        // A picture that cannot be shown leaves the item without one.
        LogDroppedException("ImageControls::LoadIntoLastItem");
    }
}

// Shows the file's or snapshot's bytes in a picture item after converting them to themselves.
bool ShowInPicture(short dialog, short picture, const std::vector<char>& bytes, const GS::UniString& mimeType)
{
    // A failure at either step frees what was allocated so far and returns false, leaving the
    // picture item unchanged.
    GSHandle input = HandleOf(bytes);
    if (input == nullptr)
        return false;
    GSHandle output = Convert(input, mimeType, mimeType);
    if (output == nullptr) {
        BMKillHandle(&input);
        return false;
    }
    // Both handles are freed only after the picture has been set from the output.
    DGSetItemPicture(dialog, picture, GX::Image(output));
    BMKillHandle(&input);
    BMKillHandle(&output);
    return true;
}

} // namespace

bool ImageControls::AddPictureToListView(short dialog, short listView, const GS::UniString& path,
                                         const GS::UniString&)
{
    // An unreadable or empty file returns false before the list view is touched, so its items
    // stay.
    const std::vector<char> bytes = ReadFile(path);
    if (bytes.empty())
        return false;
    GSHandle input = HandleOf(bytes);
    if (input == nullptr)
        return false;
    // Every file goes in as TIFF: the conversion reads the real type from the bytes.
    GSHandle output = Convert(input, "image/tiff", "image/png");
    if (output == nullptr) {
        BMKillHandle(&input);
        return false;
    }
    // The old items are removed only after the conversion has succeeded, so a file that cannot be
    // converted leaves the list as it was.
    RemoveAllItemsListView(dialog, listView);
    DGListViewInsertItem(dialog, listView, DG_LIST_BOTTOM);
    DGListViewSetItemText(dialog, listView, DG_LIST_BOTTOM, GS::UniString());
    LoadIntoLastItem(dialog, listView, output);
    BMKillHandle(&input);
    BMKillHandle(&output);
    return true;
}

bool ImageControls::AddSnapshotToListView(short dialog, short listView, KV_SnapShot* snapshot,
                                          const GS::UniString& caption)
{
    // The item and its caption are added before any check, so a null snapshot also leaves a
    // captioned item without a picture.
    DGListViewInsertItem(dialog, listView, DG_LIST_BOTTOM);
    DGListViewSetItemText(dialog, listView, DG_LIST_BOTTOM, caption);
    if (snapshot == nullptr)
        return false;
    std::vector<char> bytes;
    // The thumbnail is preferred. A thumbnail whose reported size is 0 falls through to the full
    // image, and if neither has bytes the function returns false.
    if (snapshot->HasThumbnail() && snapshot->GetThumbnailSize() > 0) {
        bytes.resize(snapshot->GetThumbnailSize());
        snapshot->GetThumbnail(bytes.data(), static_cast<unsigned>(bytes.size()));
    } else if (snapshot->HasImage() && snapshot->GetImageSize() > 0) {
        bytes.resize(snapshot->GetImageSize());
        snapshot->GetImage(bytes.data(), static_cast<unsigned>(bytes.size()));
    } else {
        return false;
    }
    GSHandle input = HandleOf(bytes);
    if (input == nullptr)
        return false;
    GSHandle output = Convert(input, "image/png", "image/png");
    if (output == nullptr) {
        BMKillHandle(&input);
        return false;
    }
    LoadIntoLastItem(dialog, listView, output);
    BMKillHandle(&input);
    BMKillHandle(&output);
    return true;
}

void ImageControls::RemoveAllItemsListView(short dialog, short listView)
{
    DGListViewDeleteItem(dialog, listView, 0);
}

void ImageControls::RemoveItemListView(short dialog, short listView, short number)
{
    DGListViewDeleteItem(dialog, listView, number);
}

void ImageControls::SetSelectedItemListView(short dialog, short listView, short number)
{
    DGListViewSelectItem(dialog, listView, number);
}

short ImageControls::GetSelectedItemListView(short dialog, short listView)
{
    return DGListViewGetSelected(dialog, listView);
}

short ImageControls::GetSelectedItemListBox(short dialog, short list)
{
    return DGListGetSelected(dialog, list, 0);
}

std::int32_t ImageControls::GetLong(short dialog, short item)
{
    return DGGetItemValLong(dialog, item);
}

void ImageControls::SetImageSizeListView(short dialog, short listView, short width, short height, short lines)
{
    DGListViewSetImageSize(dialog, listView, width, height);
    // Pads the item around the image, with 14 per text line. A 100 x 80 image with 2 lines gives
    // an item of 110 x 118 (80 + 28 + 10).
    DGListViewSetItemSize(dialog, listView, static_cast<short>(width + 10),
                          static_cast<short>(height + 14 * lines + 10));
}

bool ImageControls::SetPictureControlFromSnapshot(short dialog, short picture, KV_SnapShot* snapshot)
{
    if (snapshot == nullptr)
        return false;
    // Only the full image is used, never the thumbnail; a size of 0 returns false.
    const unsigned size = snapshot->GetImageSize();
    if (size == 0)
        return false;
    std::vector<char> bytes(size);
    snapshot->GetImage(bytes.data(), size);
    return ShowInPicture(dialog, picture, bytes, "image/png");
}

bool ImageControls::SetPictureToPicture(short dialog, short picture, const GS::UniString& path)
{
    // The type is checked first, so a path with an unsupported ending is never read.
    const GS::UniString mimeType = MimeTypeOfPath(path);
    if (mimeType.IsEmpty())
        return false;
    const std::vector<char> bytes = ReadFile(path);
    if (bytes.empty())
        return false;
    return ShowInPicture(dialog, picture, bytes, mimeType);
}

GX::Image ImageControls::CropGXImage(const GX::Image& image, const CropRect& rectangle)
{
    return image.Crop(rectangle.left, rectangle.top, rectangle.right, rectangle.bottom);
}

ImageControls::CropRect ImageControls::CenteredCrop(double viewWidth, double viewHeight, double imageWidth,
                                                    double imageHeight)
{
    // When the view is relatively wider than the image, the crop spans the image's full width,
    // otherwise its full height. View 200 x 100 with image 400 x 400: the ratio 2 / 1 is above 1,
    // so scale = 400 / 200 = 2. The crop is then 400 x 200 with left 0, top 100, right 400, bottom
    // 300.
    const double scale =
        (viewWidth / viewHeight) / (imageWidth / imageHeight) > 1.0 ? imageWidth / viewWidth : imageHeight / viewHeight;
    CropRect crop;
    // The casts truncate toward zero, so an odd leftover margin loses half a pixel.
    crop.left = static_cast<int>((imageWidth - viewWidth * scale) * 0.5);
    crop.top = static_cast<int>((imageHeight - viewHeight * scale) * 0.5);
    crop.right = crop.left + static_cast<int>(viewWidth * scale);
    crop.bottom = crop.top + static_cast<int>(viewHeight * scale);
    return crop;
}

GS::UniString ImageControls::MimeTypeOfPath(const GS::UniString& path)
{
    // Only the last three characters count, so "photo.jpeg" ends in "peg" and gets no type.
    if (path.GetLength() < 3)
        return GS::UniString();
    const GS::UniString ending = path.GetSuffix(3);
    if (ending == "bmp")
        return "image/x-bmp";
    if (ending == "jpg")
        return "image/jpeg";
    if (ending == "png")
        return "image/png";
    return GS::UniString();
}

GSErrCode ImageControls::ConvertMimePicture(API_MimePicture& record)
{
    return ACAPI_Goodies(APIAny_ConvertMimePictureID, &record);
}

} // namespace ACUI
} // namespace VarzoLib
