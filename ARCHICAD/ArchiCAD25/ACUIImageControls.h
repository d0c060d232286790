#pragma once

#include "ACAPI.h"
#include "DG.h"
#include "GXImage.h"
#include "UniString.h"

#include <cstdint>

namespace Korvalith_internal {
class KV_SnapShot;
} // namespace Korvalith_internal

namespace VarzoLib {
namespace ACUI {

// Pictures of image files and snapshots in picture items and list views.
// Failures return false and leave the item as it was.
class ImageControls
{
public:
    // A rectangle of pixels; right and bottom are exclusive.
    struct CropRect
    {
        int top = 0;
        int left = 0;
        int bottom = 0;
        int right = 0;
    };

    ImageControls() = delete;

    // Replaces the list view's items by one showing the image file, cropped to the view's proportions.
    static bool AddPictureToListView(short dialog, short listView, const GS::UniString& path,
                                     const GS::UniString& caption = GS::UniString());
    // Appends an item with the caption showing the snapshot's thumbnail, else its image;
    // false (the item stays, without a picture) when it has neither.
    static bool AddSnapshotToListView(short dialog, short listView, Korvalith_internal::KV_SnapShot* snapshot,
                                      const GS::UniString& caption);
    static void RemoveAllItemsListView(short dialog, short listView);
    static void RemoveItemListView(short dialog, short listView, short number);
    static void SetSelectedItemListView(short dialog, short listView, short number);
    static short GetSelectedItemListView(short dialog, short listView);
    static short GetSelectedItemListBox(short dialog, short list);
    static std::int32_t GetLong(short dialog, short item);
    static void SetImageSizeListView(short dialog, short listView, short width, short height, short lines);
    // Shows the snapshot's full image, uncropped; false without an image.
    static bool SetPictureControlFromSnapshot(short dialog, short picture, Korvalith_internal::KV_SnapShot* snapshot);
    // Shows a .bmp, .jpg or .png file (by the path's last three characters) in a picture item.
    static bool SetPictureToPicture(short dialog, short picture, const GS::UniString& path);
    static GX::Image CropGXImage(const GX::Image& image, const CropRect& rectangle);
    // The largest centred part of a w x h image with the proportions of a W x H view.
    static CropRect CenteredCrop(double viewWidth, double viewHeight, double imageWidth, double imageHeight);
    // The MIME type a path's last three characters name; empty for any other ending.
    static GS::UniString MimeTypeOfPath(const GS::UniString& path);
    // The host's picture conversion; its error code.
    static GSErrCode ConvertMimePicture(API_MimePicture& record);
};

} // namespace ACUI
} // namespace VarzoLib
