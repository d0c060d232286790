/*
 * Checks picture conversion, saving the front window as TIFF, image cropping, screen grabs and
 * memory blocks through host calls and GX::Image. Test pictures are blank 12 by 7 bitmaps at 24
 * bits, encoded by FreeImage in a chosen format and handed over in memory handles made by
 * ToHandle. Results are decoded back with GX::Image so their sizes can be compared. Each fixture
 * test starts from Host::Driver::Reset.
 */
#include "ACAPI.h"
#include "GXImage.h"
#include "HostDriver.h"
#include "ScreenGrab.h"

#include "support/TestPictures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

namespace test_Pictures {

namespace {

// Copies the bytes into a new handle of the same size; the copy is skipped for an empty vector,
// which leaves a zero-size handle.
GSHandle ToHandle(const std::vector<unsigned char>& bytes)
{
    GSHandle handle = BMAllocateHandle(static_cast<GSSize>(bytes.size()), 0, 0);
    if (!bytes.empty())
        std::memcpy(*handle, bytes.data(), bytes.size());
    return handle;
}

std::vector<unsigned char> ReadFile(const std::string& path)
{
    // A missing file yields an empty vector, which the screen grab test relies on.
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<unsigned char> Picture(FREE_IMAGE_FORMAT format)
{
    // 12 by 7 at 24 bits, so every decoded result can be checked against these sizes.
    FIBITMAP* bitmap = FreeImage_Allocate(12, 7, 24);
    std::vector<unsigned char> bytes = test_pictures::Encode(bitmap, format);
    FreeImage_Unload(bitmap);
    return bytes;
}

class Pictures : public ::testing::Test
{
protected:
    void SetUp() override { Host::Driver::Reset(); }
};

TEST_F(Pictures, ConversionDecodesByContentWhateverTypeIsDeclared)
{
    const struct
    {
        FREE_IMAGE_FORMAT format;
        const char* output;
    } cases[] = {{FIF_PNG, "image/png"},  {FIF_JPEG, "image/png"}, {FIF_TIFF, "image/png"},
                 {FIF_BMP, "image/png"},  {FIF_PNG, "image/tiff"}, {FIF_PNG, "image/jpeg"},
                 {FIF_PNG, "image/x-bmp"}};
    for (const auto& c : cases) {
        API_MimePicture picture;
        picture.inputHandle = ToHandle(Picture(c.format));
        // The declared type is always TIFF, yet PNG, JPEG and BMP inputs still convert, because
        // the data is decoded by its content.
        picture.inputMimeType = "image/tiff";
        picture.outputMimeType = c.output;
        ASSERT_EQ(ACAPI_Goodies(APIAny_ConvertMimePictureID, &picture), NoError) << c.format << c.output;
        const GX::Image image(picture.outputHandle);
        EXPECT_EQ(image.GetWidth(), 12u) << c.format << c.output;
        EXPECT_EQ(image.GetHeight(), 7u) << c.format << c.output;
        BMKillHandle(&picture.inputHandle);
        BMKillHandle(&picture.outputHandle);
    }
}

TEST_F(Pictures, GarbageAndUnknownTypesFail)
{
    // Empty input, plain text, and a PNG signature with no image after it; each must fail and
    // leave no output handle.
    const std::vector<std::vector<unsigned char>> inputs = {
        {}, {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'}, {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}};
    for (const auto& input : inputs) {
        API_MimePicture picture;
        picture.inputHandle = ToHandle(input);
        picture.outputMimeType = "image/png";
        EXPECT_NE(ACAPI_Goodies(APIAny_ConvertMimePictureID, &picture), NoError);
        EXPECT_EQ(picture.outputHandle, nullptr);
        BMKillHandle(&picture.inputHandle);
    }
    API_MimePicture unknown;
    unknown.inputHandle = ToHandle(test_pictures::SmallPng());
    unknown.outputMimeType = "image/gif";
    EXPECT_NE(ACAPI_Goodies(APIAny_ConvertMimePictureID, &unknown), NoError);
    BMKillHandle(&unknown.inputHandle);
    // Three stray bytes decode to an empty image.
    EXPECT_TRUE(GX::Image(std::vector<unsigned char>{1, 2, 3}).IsEmpty());
}

TEST_F(Pictures, SavedWindowIsADeterministicTiff)
{
    const std::string first = std::string(std::getenv("HOME")) + "/first.tif";
    const std::string second = std::string(std::getenv("HOME")) + "/second.tif";
    API_SavePars_Picture options;
    // Two saves of the same window must give identical bytes, and a TIFF file starts with II or
    // MM.
    for (const std::string& path : {first, second}) {
        IO::Location location(GS::UniString(path.c_str()));
        API_FileSavePars file{APIFType_TIFFFile, &location};
        ASSERT_EQ(ACAPI_Automate(APIDo_SaveID, &file, &options), NoError);
    }
    const std::vector<unsigned char> bytes = ReadFile(first);
    EXPECT_EQ(bytes, ReadFile(second));
    ASSERT_GE(bytes.size(), 4u);
    EXPECT_TRUE((bytes[0] == 'I' && bytes[1] == 'I') || (bytes[0] == 'M' && bytes[1] == 'M'));

    // Once a window picture is set, the save encodes that picture, so the TIFF is 12 wide; file
    // type 1 is refused.
    Host::Driver::SetWindowPicture(Picture(FIF_JPEG));
    IO::Location location(GS::UniString(first.c_str()));
    API_FileSavePars file{APIFType_TIFFFile, &location};
    ASSERT_EQ(ACAPI_Automate(APIDo_SaveID, &file, &options), NoError);
    EXPECT_EQ(GX::Image(ReadFile(first)).GetWidth(), 12u);
    file.fileTypeID = 1;
    EXPECT_EQ(ACAPI_Automate(APIDo_SaveID, &file, &options), APIERR_BADPARS);
}

TEST_F(Pictures, SaveRecordsItsPictureParametersAndFailsAloneByRequestCode)
{
    const std::string path = std::string(std::getenv("HOME")) + "/window.tif";
    IO::Location location(GS::UniString(path.c_str()));
    API_FileSavePars file{APIFType_TIFFFile, &location};
    API_SavePars_Picture options{2, true, true, false, true};
    // The failure is armed for the code CMPI, so the save and the redraw pass it by and only the
    // conversion fails.
    Host::Driver::FailNextCall(APIERR_GENERAL, "CMPI");
    ASSERT_EQ(ACAPI_Automate(APIDo_SaveID, &file, &options), NoError);
    ASSERT_EQ(ACAPI_Automate(APIDo_RedrawID), NoError);
    // The save's detail lists its options in field order: depth 2, dithered, 2D, no crop,
    // highlight.
    EXPECT_EQ(Host::Driver::Calls().at(0).detail, "SAVE depth 2 dithered 1 2D 1 crop 0 highlight 1");
    API_MimePicture picture;
    EXPECT_EQ(ACAPI_Goodies(APIAny_ConvertMimePictureID, &picture), APIERR_GENERAL);
    EXPECT_EQ(Host::Driver::Calls().back().detail, "CMPI");
}

TEST_F(Pictures, CropKeepsTheRectangle)
{
    const GX::Image image(Picture(FIF_PNG));
    const GX::Image part = image.Crop(2, 1, 10, 5);
    EXPECT_EQ(part.GetWidth(), 8u);
    EXPECT_EQ(part.GetHeight(), 4u);
    // A rectangle reaching past the image keeps its own width: -4 to 4 gives 8.
    const GX::Image outside = image.Crop(-4, -4, 4, 4);
    EXPECT_EQ(outside.GetWidth(), 8u);
    // Zero width (5 to 5) gives an empty image.
    EXPECT_TRUE(image.Crop(5, 5, 5, 9).IsEmpty());
}

TEST_F(Pictures, ScreenGrabWritesTheFrontWindowOrIsCancelled)
{
    const std::string path = std::string(std::getenv("HOME")) + "/grab.png";
    // The queued false cancels only the next grab, which writes nothing; the grab after it writes
    // a 320 by 240 image.
    Host::Driver::QueueScreenGrab(false);
    EXPECT_FALSE(Host::GrabScreen(path));
    EXPECT_TRUE(ReadFile(path).empty());
    EXPECT_TRUE(Host::GrabScreen(path));
    const GX::Image grabbed(ReadFile(path));
    EXPECT_EQ(grabbed.GetWidth(), 320u);
    EXPECT_EQ(grabbed.GetHeight(), 240u);
}

TEST(Memory, BlocksKnowTheirSize)
{
    GSPtr ptr = BMAllocatePtr(16, ALLOCATE_CLEAR, 0);
    ASSERT_NE(ptr, nullptr);
    EXPECT_EQ(BMGetPtrSize(ptr), 16);
    // ALLOCATE_CLEAR zeroes the block, checked here at its last byte.
    EXPECT_EQ(ptr[15], 0);
    BNFillMemory(ptr, 16, 0xAB);
    EXPECT_EQ(static_cast<unsigned char>(ptr[7]), 0xAB);
    BMKillPtr(&ptr);
    EXPECT_EQ(ptr, nullptr);
    // A negative size gives null.
    EXPECT_EQ(BMAllocatePtr(-1, 0, 0), nullptr);

    GSHandle handle = BMAllocateHandle(4, 0, 0);
    std::memcpy(*handle, "abcd", 4);
    // Growing the handle from 4 to 6 bytes keeps the first 4; 0 means success.
    ASSERT_EQ(BMReallocHandle(handle, 6, 0, 0), 0);
    EXPECT_EQ(BMGetHandleSize(handle), 6);
    EXPECT_EQ(std::string(*handle, 4), "abcd");
    BMKillHandle(&handle);
    EXPECT_EQ(handle, nullptr);
    // Killing a handle that is already null is allowed.
    BMKillHandle(&handle);
}

} // namespace

} // namespace test_Pictures
