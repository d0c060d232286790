// The image library first: the snapshot header then declares its glue too.
#include <FreeImage.h>

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>
#include <vector>

#include <boost/filesystem.hpp>

#include "support/BoundedWait.h"
#include "support/NullBcfService.h"
#include "support/TestFifo.h"
#include "support/TestPictures.h"
#include "IssueTestSupport.h"
#include "KV_BcfApi.h"
#include "KV_ImageLibrary.h"
#include "KV_MemoryFile.h"
#include "KV_SnapShot.h"
#include "KV_TaskManager.h"
#include "KV_ViewPoint.h"

namespace test_KV_SnapShot {

namespace {

using namespace issue_test;
namespace fs = boost::filesystem;
using Bytes = std::vector<unsigned char>;

// ---------------------------------------------------------------- pictures made here

Bytes Encode(FIBITMAP* bitmap, FREE_IMAGE_FORMAT format)
{
    // Fails the test where encoding produced nothing, instead of letting an empty picture reach
    // the code under test.
    Bytes bytes = test_pictures::Encode(bitmap, format);
    EXPECT_FALSE(bytes.empty());
    return bytes;
}

// A colour gradient, so that scaling and encoding have something to work on.
Bytes Picture(unsigned width, unsigned height, FREE_IMAGE_FORMAT format = FIF_PNG)
{
    // A 24-bit bitmap. FreeImage stores three bytes per pixel in each scan line, which is why x is
    // multiplied by 3 below.
    FIBITMAP* bitmap = FreeImage_Allocate(static_cast<int>(width), static_cast<int>(height), 24);
    for (unsigned y = 0; y < height; ++y)
    {
        BYTE* line = FreeImage_GetScanLine(bitmap, static_cast<int>(y));
        for (unsigned x = 0; x < width; ++x)
        {
            // x < width keeps x*255/width at 254 or less, and the third channel wraps through &
            // 0xFF, so each value fits a BYTE.
            line[3 * x + 0] = static_cast<BYTE>(x * 255 / width);
            line[3 * x + 1] = static_cast<BYTE>(y * 255 / height);
            line[3 * x + 2] = static_cast<BYTE>((x + y) & 0xFF);
        }
    }
    Bytes bytes = Encode(bitmap, format);
    // The encoded bytes are a separate vector, so the bitmap can be freed here.
    FreeImage_Unload(bitmap);
    return bytes;
}

// FIF_UNKNOWN and zero sizes are left in place when the bytes are no picture FreeImage can read.
struct Shape
{
    FREE_IMAGE_FORMAT format = FIF_UNKNOWN;
    unsigned width = 0;
    unsigned height = 0;
};

Shape ShapeOf(const Bytes& bytes)
{
    Shape shape;
    // FreeImage_OpenMemory takes a non-const pointer; the memory is only read here.
    FIMEMORY* memory = FreeImage_OpenMemory(const_cast<BYTE*>(bytes.data()), static_cast<DWORD>(bytes.size()));
    shape.format = FreeImage_GetFileTypeFromMemory(memory, 0);
    // FIF_LOAD_NOPIXELS reads only the header, so a 20000x20000 picture can be measured without
    // decoding its pixels; when the format is unknown the load fails and the sizes stay 0.
    if (FIBITMAP* bitmap = FreeImage_LoadFromMemory(shape.format, memory, FIF_LOAD_NOPIXELS))
    {
        shape.width = FreeImage_GetWidth(bitmap);
        shape.height = FreeImage_GetHeight(bitmap);
        FreeImage_Unload(bitmap);
    }
    FreeImage_CloseMemory(memory);
    return shape;
}

Bytes ReadFile(const fs::path& path)
{
    std::ifstream in(path.string(), std::ios::binary);
    // A missing file gives an empty vector, which the tests use as "not written".
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const fs::path& path, const Bytes& bytes)
{
    std::ofstream out(path.string(), std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// ---------------------------------------------------------------- the model around a snapshot

// Counts the downloads and answers them as the test says.
class FakeService : public test_support::NullBcfService
{
public:
    void GetSnapShotImage(KV_SnapShot* snapshot) override
    {
        ++imageRequests;
        // An empty vector is passed on as a null pointer with size 0, the answer the tests treat
        // as a 404.
        snapshot->MergeImage(image.empty() ? nullptr : image.data(), image.size());
    }
    void GetSnapShotThumbnail(KV_SnapShot* snapshot) override
    {
        ++thumbnailRequests;
        snapshot->MergeThumbnail(thumbnail.empty() ? nullptr : thumbnail.data(), thumbnail.size());
    }

    Bytes image;     // empty: the server answers 404
    Bytes thumbnail; // empty: the server answers 404
    int imageRequests = 0;
    int thumbnailRequests = 0;
};

// Adds server viewpoints as the merge does.
class SnapIssue : public TestIssue
{
public:
    using TestIssue::TestIssue;
    KV_ViewPoint* AddServerViewPoint(const std::wstring& guid)
    {
        // The viewpoint is created as Server and its snapshot is appended at the same position in
        // the issue's lists, without going through the local creation path.
        m_viewPoints.push_back(new KV_ViewPoint(this, guid, KV_InstantiationType::Server));
        m_snapShots.push_back(new KV_SnapShot(this, m_viewPoints.back()));
        return m_viewPoints.back();
    }
};

// A snapshot whose lock and thumbnail task the test can reach.
class LockableSnapShot : public KV_SnapShot
{
public:
    using KV_SnapShot::KV_SnapShot;
    // Expose the snapshot's protected lock and thumbnail task id, so tests can hold the lock from
    // another thread and track task replacement.
    std::recursive_mutex& Lock() { return *m_lock; }
    std::uint64_t TaskId() const { return m_thumbnailTaskId; }
};

const wchar_t* const ISSUE_GUID = L"3b6f2d1e-8a4c-4f0e-9d2b-7c5a1e3f9b80";
const wchar_t* const VIEWPOINT_GUID = L"8c1d4e2f-6b3a-4c5d-9e8f-0a1b2c3d4e5f";

class KV_SnapShotTest : public ::testing::Test
{
protected:
    void Build(KV_OperatingMode mode, bool withStorage)
    {
        // Each test gets its own folder: unique_path fills each % with a random hex digit.
        root = fs::path(std::getenv("HOME")) / fs::unique_path("snapshots-%%%%-%%%%");
        fs::create_directories(root);
        manager.reset(new TestManager(mode));
        project.reset(new TestProject(manager.get(), mode));
        project->SetActiveUser(AUTHOR_EMAIL);
        // Without this call the issue has no local storage path, which
        // WithoutStorageFolderNothingIsWritten relies on.
        if (withStorage)
            project->SetStorage(true, VARZO::StringConversions::StringToWstring(root.string()));
        // Kept as a raw pointer after AddIssue; TearDown releases only the project and the
        // manager.
        issue = new SnapIssue(project.get(), ISSUE_GUID, false);
        project->AddIssue(issue);
    }

    void SetUp() override { Build(KV_OperatingMode::OfflineFile, true); }

    void TearDown() override
    {
        // The project is released before the manager it was built with; the folder is removed with
        // an error_code, so a folder that is already gone does not throw.
        project.reset();
        manager.reset();
        boost::system::error_code error;
        fs::remove_all(root, error);
    }

    // Starts again online with storage, a published issue and a fake server
    // (owned by the manager).
    FakeService* OnlineWithService()
    {
        // Starts again in Online mode; the issue is marked published, and HasImage and
        // HasThumbnail only download for a published issue.
        TearDown();
        Build(KV_OperatingMode::Online, true);
        auto* service = new FakeService();
        manager->SetService(service);
        issue->SetPublished(true);
        return service;
    }

    KV_SnapShot* NewSnapShot()
    {
        // The fixed GUID makes the cache file names predictable for CacheFile.
        KV_ViewPoint* viewPoint = issue->CreateViewPoint(VIEWPOINT_GUID);
        return viewPoint->GetSnapShot();
    }

    // The issue's storage path, which tests use instead of assuming it equals root.
    fs::path Folder() const { return fs::path(VARZO::StringConversions::WstringToString(issue->GetLocalStoragePath())); }
    fs::path CacheFile(const char* suffix) const
    {
        // Cache files are named by the GUID plus a suffix, for example the GUID followed by
        // "i.png" for the image.
        return Folder() / (VARZO::StringConversions::WstringToString(VIEWPOINT_GUID) + suffix);
    }

    static Bytes Image(KV_SnapShot* snapshot)
    {
        // The buffer is sized from GetImageSize first, so GetImage is asked for exactly the stored
        // picture.
        Bytes bytes(snapshot->GetImageSize());
        snapshot->GetImage(reinterpret_cast<char*>(bytes.data()), static_cast<unsigned>(bytes.size()));
        return bytes;
    }
    static Bytes Thumbnail(KV_SnapShot* snapshot)
    {
        Bytes bytes(snapshot->GetThumbnailSize());
        snapshot->GetThumbnail(reinterpret_cast<char*>(bytes.data()), static_cast<unsigned>(bytes.size()));
        return bytes;
    }

    fs::path root;
    std::unique_ptr<TestManager> manager;
    std::unique_ptr<TestProject> project;
    SnapIssue* issue = nullptr;
};

// ---------------------------------------------------------------- fitting

TEST(KV_SnapShotFitTest, FitsWidthFirstThenHeight)
{
    struct Case
    {
        unsigned width, height, maxWidth, maxHeight;
        bool scale;
        unsigned long newWidth, newHeight;
    };
    // Traces: 2000x1600 is scaled by 1500/2000 to 1500x1200, which already fits the height.
    // 3000x2999 against 1500x1000 first becomes about 1500x1500 by width, then the height step
    // brings it to 1000x1000. Pictures at or inside the limits return false and report their own
    // size.
    const Case cases[] = {
        {2000, 1600, 1500, 1500, true, 1500, 1200}, // the width step already fits the height
        {3000, 1000, 1500, 1500, true, 1500, 500},  {1000, 3000, 1500, 1500, true, 500, 1500},
        {1500, 1200, 300, 300, true, 300, 240},     {1500, 1500, 1500, 1500, false, 1500, 1500},
        {1200, 800, 1500, 1500, false, 1200, 800},  {3000, 2999, 1500, 1000, true, 1000, 1000},
        {1001, 3, 1000, 1000, true, 1000, 3},       // rounds 2.997 up
    };
    InitializeImageLib();
    for (const Case& c : cases)
    {
        // A 1-bit bitmap is enough, since only the header's width and height matter here.
        FIBITMAP* header = FreeImage_Allocate(static_cast<int>(c.width), static_cast<int>(c.height), 1);
        unsigned long width = 0;
        unsigned long height = 0;
        EXPECT_EQ(c.scale, DetermineRescale(header, c.maxWidth, c.maxHeight, width, height)) << c.width << "x" << c.height;
        EXPECT_EQ(c.newWidth, width) << c.width << "x" << c.height;
        EXPECT_EQ(c.newHeight, height) << c.width << "x" << c.height;
        FreeImage_Unload(header);
    }
    unsigned long width = 7;
    unsigned long height = 7;
    // A null header is refused instead of read, and RescaleBitmap returns null for it.
    EXPECT_FALSE(DetermineRescale(nullptr, 10, 10, width, height));
    EXPECT_EQ(nullptr, RescaleBitmap(nullptr, 10, 10));
    DeInitializeImageLib();
}

// ---------------------------------------------------------------- the image pipeline

TEST_F(KV_SnapShotTest, LargePictureIsScaledAndGetsAThumbnail)
{
    KV_SnapShot* snapshot = NewSnapShot();
    KV_ViewPoint* viewPoint = snapshot->GetViewPoint();
    // A new viewpoint starts unmarked, so the marks checked below come from SetImage.
    EXPECT_FALSE(viewPoint->HasChanges());

    // 2000x1600 is fitted to 1500x1200 for the image, and the thumbnail is fitted again to
    // 300x240.
    const Bytes source = Picture(2000, 1600);
    snapshot->SetImage(source.data(), static_cast<unsigned>(source.size()));

    const Bytes image = Image(snapshot);
    const Shape imageShape = ShapeOf(image);
    EXPECT_EQ(FIF_PNG, imageShape.format);
    EXPECT_EQ(1500u, imageShape.width);
    EXPECT_EQ(1200u, imageShape.height);

    const Bytes thumbnail = Thumbnail(snapshot);
    const Shape thumbnailShape = ShapeOf(thumbnail);
    EXPECT_EQ(FIF_PNG, thumbnailShape.format);
    EXPECT_EQ(300u, thumbnailShape.width);
    EXPECT_EQ(240u, thumbnailShape.height);

    // Both are cached under the viewpoint's GUID.
    EXPECT_EQ(image, ReadFile(CacheFile("i.png")));
    EXPECT_EQ(thumbnail, ReadFile(CacheFile("t.png")));

    // A local picture is a change of the snapshot, seen through its viewpoint.
    EXPECT_TRUE(snapshot->HasChanges());
    EXPECT_TRUE(viewPoint->HasChanges());
    // Resetting the viewpoint does not clear the snapshot's own mark; only the snapshot's reset
    // does, and then the viewpoint reports no change.
    viewPoint->ResetChangedFlag();
    EXPECT_TRUE(snapshot->HasChanges());
    snapshot->ResetChangedFlag();
    EXPECT_FALSE(viewPoint->HasChanges());
}

TEST_F(KV_SnapShotTest, PngWithinTheLimitsIsKeptByteForByte)
{
    KV_SnapShot* snapshot = NewSnapShot();
    const Bytes source = Picture(1200, 800);
    snapshot->SetImage(source.data(), static_cast<unsigned>(source.size()));

    // A PNG inside 1500x1500 is stored unchanged; only the thumbnail is a new 300x200 picture.
    EXPECT_EQ(source, Image(snapshot));
    const Shape thumbnail = ShapeOf(Thumbnail(snapshot));
    EXPECT_EQ(300u, thumbnail.width);
    EXPECT_EQ(200u, thumbnail.height);
}

TEST_F(KV_SnapShotTest, SmallPictureServesAsItsOwnThumbnail)
{
    KV_SnapShot* snapshot = NewSnapShot();
    const Bytes source = Picture(200, 100);
    snapshot->SetImage(source.data(), static_cast<unsigned>(source.size()));

    EXPECT_EQ(source, Image(snapshot));
    // At 200x100 the picture is below the thumbnail size, so the image bytes serve as the
    // thumbnail and no t.png is written.
    EXPECT_EQ(snapshot->GetImageSize(), snapshot->GetThumbnailSize());
    EXPECT_EQ(source, Thumbnail(snapshot));
    EXPECT_TRUE(snapshot->HasThumbnail());
    EXPECT_FALSE(fs::exists(CacheFile("t.png")));
}

TEST_F(KV_SnapShotTest, ASmallerNewPictureDropsTheOldThumbnail)
{
    KV_SnapShot* snapshot = NewSnapShot();
    const Bytes large = Picture(1200, 800);
    snapshot->SetImage(large.data(), static_cast<unsigned>(large.size()));
    ASSERT_TRUE(fs::exists(CacheFile("t.png")));

    const Bytes small = Picture(200, 100);
    snapshot->SetImage(small.data(), static_cast<unsigned>(small.size()));
    EXPECT_EQ(small, Thumbnail(snapshot));
    // The large picture's t.png is deleted, so after Unload the thumbnail is read back as the
    // small image and not as the stale file.
    EXPECT_FALSE(fs::exists(CacheFile("t.png")));
    // Also once the bytes were unloaded and come back from the cache.
    ASSERT_TRUE(snapshot->Unload());
    EXPECT_EQ(small, Thumbnail(snapshot));
}

TEST_F(KV_SnapShotTest, JpegIsConvertedToPngWithoutScaling)
{
    KV_SnapShot* snapshot = NewSnapShot();
    // An 800x600 JPEG fits the limits, so it is converted to PNG without changing its size.
    const Bytes source = Picture(800, 600, FIF_JPEG);
    snapshot->SetImage(source.data(), static_cast<unsigned>(source.size()));

    const Shape image = ShapeOf(Image(snapshot));
    EXPECT_EQ(FIF_PNG, image.format);
    EXPECT_EQ(800u, image.width);
    EXPECT_EQ(600u, image.height);
}

TEST_F(KV_SnapShotTest, ContentThatIsNoPictureIsRefusedWithCode59)
{
    KV_SnapShot* snapshot = NewSnapShot();
    const Bytes picture = Picture(200, 100);
    snapshot->SetImage(picture.data(), static_cast<unsigned>(picture.size()));

    // The first 20 bytes of a valid PNG: a known file type whose picture cannot be decoded.
    Bytes truncatedPng(picture.begin(), picture.begin() + 20);
    std::string text = "This is certainly not a picture of anything.";
    const Bytes inputs[] = {Bytes(text.begin(), text.end()), truncatedPng};
    for (const Bytes& input : inputs)
    {
        ExpectCode(
            KV_ErrorCode::InvalidImageType,
            [&] { snapshot->SetImage(input.data(), static_cast<unsigned>(input.size())); }, L"Invalid file type");
        // A refused SetImage also drops the picture stored before it, so both getters report
        // NotSet.
        EXPECT_FALSE(snapshot->HasImage());
        EXPECT_FALSE(snapshot->HasThumbnail());
        ExpectCode(
            KV_ErrorCode::NotSet,
            [&] {
                char byte;
                snapshot->GetImage(&byte, 1);
            },
            L"No image content defined");
        ExpectCode(
            KV_ErrorCode::NotSet,
            [&] {
                char byte;
                snapshot->GetThumbnail(&byte, 1);
            },
            L"No thumbnail content defined");
    }
    // A null pointer with size 0 is refused the same way.
    ExpectCode(KV_ErrorCode::InvalidImageType,
               [&] { snapshot->SetImage(static_cast<const unsigned char*>(nullptr), 0); });
}

TEST(KV_SnapShotBudgetTest, PixelBudget)
{
    // 8000x8000 is exactly 64,000,000 pixels and passes; 8001x8000 goes 8000 over. The last case
    // checks that two maximal 32-bit sizes are refused rather than wrapping around to a small
    // product.
    EXPECT_TRUE(IsWithinPictureBudget(8000, 8000));
    EXPECT_TRUE(IsWithinPictureBudget(MAX_PICTURE_PIXELS, 1));
    EXPECT_FALSE(IsWithinPictureBudget(8001, 8000));
    EXPECT_FALSE(IsWithinPictureBudget(20000, 20000));
    EXPECT_FALSE(IsWithinPictureBudget(0xFFFFFFFFu, 0xFFFFFFFFu));
}

// A small file may claim a huge picture: it is refused on its header, before
// gigabytes of pixels are decoded, and the snapshot keeps no picture.
TEST_F(KV_SnapShotTest, PictureAboveThePixelBudgetIsRefusedFromItsHeader)
{
    // One colour compresses well, so a file under 1 MB can declare 400 million pixels.
    const Bytes huge = test_pictures::BlackPng(20000, 20000);
    ASSERT_LT(huge.size(), 1000u * 1000u);
    const Shape shape = ShapeOf(huge);
    ASSERT_EQ(20000u, shape.width);
    ASSERT_EQ(20000u, shape.height);

    KV_SnapShot* snapshot = NewSnapShot();
    const Bytes picture = Picture(200, 100);
    snapshot->SetImage(picture.data(), static_cast<unsigned>(picture.size()));
    ExpectCode(
        KV_ErrorCode::InvalidImageType, [&] { snapshot->SetImage(huge.data(), static_cast<unsigned>(huge.size())); },
        L"The picture has more than 64 megapixels");
    // The refused picture also removes the 200x100 one stored before it, and no image cache file
    // is written.
    EXPECT_FALSE(snapshot->HasImage());
    EXPECT_FALSE(snapshot->HasThumbnail());
    EXPECT_FALSE(fs::exists(CacheFile("i.png")));
}

TEST_F(KV_SnapShotTest, ServerPictureAboveThePixelBudgetIsDroppedAndNotAskedForAgain)
{
    FakeService* service = OnlineWithService();
    service->image = test_pictures::BlackPng(20000, 20000);
    service->thumbnail = service->image;

    // Adding the server viewpoint asks once for the thumbnail; after the over-budget answer,
    // neither HasImage call asks for the image.
    KV_SnapShot* snapshot = issue->AddServerViewPoint(VIEWPOINT_GUID)->GetSnapShot();
    EXPECT_FALSE(snapshot->HasThumbnail());
    EXPECT_FALSE(snapshot->HasImage());
    EXPECT_FALSE(snapshot->HasImage());
    EXPECT_EQ(1, service->thumbnailRequests);
    EXPECT_EQ(0, service->imageRequests);
    EXPECT_FALSE(fs::exists(CacheFile("i.png")));
    EXPECT_FALSE(fs::exists(CacheFile("t.png")));
}

TEST_F(KV_SnapShotTest, GetImageCopiesAtMostTheCapacity)
{
    KV_SnapShot* snapshot = NewSnapShot();
    const Bytes source = Picture(200, 100);
    snapshot->SetImage(source.data(), static_cast<unsigned>(source.size()));

    std::vector<char> buffer(16, 'x');
    snapshot->GetImage(buffer.data(), 8);
    // Capacity 8 copies the first 8 bytes and leaves buffer[8] untouched.
    EXPECT_TRUE(std::equal(source.begin(), source.begin() + 8, reinterpret_cast<unsigned char*>(buffer.data())));
    EXPECT_EQ('x', buffer[8]);
}

TEST_F(KV_SnapShotTest, FileTypesAreNamedForPngAndJpegOnly)
{
    const std::string text = "plain text";
    const Bytes png = Picture(4, 4);
    const Bytes jpeg = Picture(4, 4, FIF_JPEG);
    const Bytes bitmap = Picture(4, 4, FIF_BMP);
    struct Case
    {
        Bytes bytes;
        const char* type;
    };
    const Case cases[] = {
        {png, "png"}, {jpeg, "jpg"}, {bitmap, ""}, {Bytes(text.begin(), text.end()), ""}, {Bytes(), ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.type, KV_SnapShot::GetImageFileType(c.bytes.data(), static_cast<unsigned>(c.bytes.size())));
}

// ---------------------------------------------------------------- rights

TEST_F(KV_SnapShotTest, PictureChangesAreRefusedWhileTheIssuePublishes)
{
    KV_SnapShot* snapshot = NewSnapShot();
    const Bytes source = Picture(200, 100);
    // While the issue publishes, both SetImage and CreateThumbnail are refused and nothing is
    // stored or marked.
    issue->SetPublishing(true);
    ExpectCode(
        KV_ErrorCode::OperationDenied, [&] { snapshot->SetImage(source.data(), static_cast<unsigned>(source.size())); },
        L"Publish is active");
    ExpectCode(
        KV_ErrorCode::OperationDenied, [&] { snapshot->CreateThumbnail(); }, L"Publish is active");
    issue->SetPublishing(false);
    EXPECT_FALSE(snapshot->HasImage());
    EXPECT_FALSE(snapshot->HasChanges());

    // A snapshot of a viewpoint that may not be edited may not be changed either.
    KV_SnapShot detached(issue, nullptr);
    ExpectCode(
        KV_ErrorCode::OperationDenied, [&] { detached.SetImage(source.data(), static_cast<unsigned>(source.size())); },
        L"The author does not have the rights to perform this operation");
}

// ---------------------------------------------------------------- memory limit and cache

TEST_F(KV_SnapShotTest, UnloadKeepsBusyPicturesAndRestoresFromTheCache)
{
    KV_ViewPoint* viewPoint = issue->CreateViewPoint(VIEWPOINT_GUID);
    // A stack snapshot on the created viewpoint, so the test can reach its lock.
    LockableSnapShot snapshot(issue, viewPoint);
    const Bytes source = Picture(200, 100);
    snapshot.SetImage(source.data(), static_cast<unsigned>(source.size()));

    test_support::Gate held;
    test_support::Gate release;
    std::thread holder([&] {
        std::lock_guard<std::recursive_mutex> busy(snapshot.Lock());
        held.Open();
        release.Wait();
    });
    const bool holderHeld = held.Wait();
    // While another thread holds the lock, Unload returns false and does not wait for it.
    EXPECT_FALSE(snapshot.Unload());
    release.Open();
    holder.join();
    // Checked only after join, so a failed ASSERT cannot return while the thread is still
    // joinable.
    ASSERT_TRUE(holderHeld);

    // Once the lock is free, Unload succeeds; the sizes are kept and the bytes are read back from
    // the cache file.
    EXPECT_TRUE(snapshot.Unload());
    // Sizes survive; the bytes come back from the cache file.
    EXPECT_EQ(source.size(), snapshot.GetImageSize());
    EXPECT_EQ(source, Image(&snapshot));
}

TEST_F(KV_SnapShotTest, OnlyTwoSnapshotsStayLoaded)
{
    const Bytes source = Picture(200, 100);
    KV_SnapShot* shots[3];
    for (KV_SnapShot*& shot : shots)
    {
        shot = issue->CreateViewPoint()->GetSnapShot();
        shot->SetImage(source.data(), static_cast<unsigned>(source.size()));
    }
    // With three pictures set, the manager has unloaded one, and reading that one back brings its
    // bytes from the cache.
    EXPECT_EQ(1u, manager->GetNumberofUnloadedSnapShots());
    // The unloaded one reads its picture back from the cache.
    EXPECT_EQ(source, Image(shots[0]));
}

TEST_F(KV_SnapShotTest, CacheFilesFollowANewViewPointGuid)
{
    KV_SnapShot* snapshot = NewSnapShot();
    const Bytes source = Picture(1200, 800);
    snapshot->SetImage(source.data(), static_cast<unsigned>(source.size()));
    const Bytes thumbnail = ReadFile(CacheFile("t.png"));

    const std::wstring newGuid = L"0f9e8d7c-6b5a-4e3d-8c2b-1a0f9e8d7c6b";
    snapshot->GetViewPoint()->SetGuid(newGuid);
    // The old GUID is passed in, so the files named after it are moved to the new GUID's names
    // with their content unchanged.
    snapshot->ActualizeCachedFileNames(VIEWPOINT_GUID);

    const std::string renamed = VARZO::StringConversions::WstringToString(newGuid);
    EXPECT_FALSE(fs::exists(CacheFile("i.png")));
    EXPECT_FALSE(fs::exists(CacheFile("t.png")));
    EXPECT_EQ(source, ReadFile(Folder() / (renamed + "i.png")));
    EXPECT_EQ(thumbnail, ReadFile(Folder() / (renamed + "t.png")));
}

TEST_F(KV_SnapShotTest, TwoWritersOfOneCacheFileLeaveOneWholePicture)
{
    // Two snapshots of one viewpoint, as a queued thumbnail's and the real one.
    KV_ViewPoint* viewPoint = issue->CreateViewPoint(VIEWPOINT_GUID);
    KV_SnapShot first(issue, viewPoint);
    // Built from the GUID alone, yet it resolves to the same image cache path as first, as the
    // ASSERT below checks.
    KV_SnapShot second(issue, std::wstring(VIEWPOINT_GUID), false);
    // Two sizes and two fill bytes, so any file mixing the two writes matches neither picture.
    const Bytes pictures[] = {Bytes(96 * 1024, 0x11), Bytes(160 * 1024, 0x22)};
    const fs::path target = CacheFile("i.png");
    ASSERT_EQ(target.string(), second.GetCacheFileName(KV_SnapShot::IMAGE));

    const int rounds = 200;
    std::atomic<int> running{2};
    auto write = [&](KV_SnapShot* snapshot, const Bytes& bytes) {
        for (int round = 0; round < rounds; ++round)
            snapshot->WriteCacheFile(KV_SnapShot::IMAGE, bytes.data(), static_cast<unsigned>(bytes.size()));
        --running;
    };
    std::thread one(write, &first, pictures[0]);
    std::thread two(write, &second, pictures[1]);
    // Whatever a reader finds meanwhile is one picture, whole.
    int broken = 0;
    // The reader polls until both writers have finished; an empty read is allowed, anything else
    // must equal one whole picture.
    while (running > 0)
    {
        const Bytes seen = ReadFile(target);
        if (!seen.empty() && seen != pictures[0] && seen != pictures[1])
            ++broken;
    }
    one.join();
    two.join();

    EXPECT_EQ(0, broken);
    const Bytes last = ReadFile(target);
    EXPECT_TRUE(last == pictures[0] || last == pictures[1]);
    EXPECT_TRUE(issue->IsLocalStorageEnabled());
    std::vector<std::string> left;
    for (const fs::directory_entry& entry : fs::directory_iterator(Folder()))
        left.push_back(entry.path().filename().string());
    // Only the image cache file remains in the folder after 400 writes; no other file is left
    // behind.
    EXPECT_EQ(std::vector<std::string>{target.filename().string()}, left);
}

TEST_F(KV_SnapShotTest, WithoutStorageFolderNothingIsWritten)
{
    TearDown();
    Build(KV_OperatingMode::OfflineFile, false);
    KV_SnapShot* snapshot = NewSnapShot();
    const Bytes source = Picture(1200, 800);
    snapshot->SetImage(source.data(), static_cast<unsigned>(source.size()));
    EXPECT_EQ(source, Image(snapshot));
    // Without storage the picture stays in memory only: nothing is cached, nothing is written to
    // the working folder, and nothing is unloaded.
    EXPECT_FALSE(snapshot->IsImageCached());
    EXPECT_FALSE(fs::exists(fs::current_path() / (VARZO::StringConversions::WstringToString(VIEWPOINT_GUID) + "i.png")));
    EXPECT_EQ(0u, manager->GetNumberofUnloadedSnapShots());
}

// ---------------------------------------------------------------- pictures of a BCF topic folder

TEST_F(KV_SnapShotTest, FileBasedPictureIsImageAndThumbnailAtOnce)
{
    KV_SnapShot* snapshot = NewSnapShot();
    const Bytes file = Picture(640, 480);
    WriteFile(Folder() / "snapshot.png", file);
    // The named file in the topic folder is both image and thumbnail, and the thumbnail's cache
    // name is that file itself.
    snapshot->SetFileName(L"snapshot.png");

    EXPECT_EQ(file.size(), snapshot->GetThumbnailSize());
    EXPECT_EQ(file.size(), snapshot->GetImageSize());
    EXPECT_EQ(file, Image(snapshot));
    EXPECT_EQ(file, Thumbnail(snapshot));
    EXPECT_EQ((Folder() / "snapshot.png").string(), snapshot->GetCacheFileName(KV_SnapShot::THUMBNAIL));
}

// The topic folder may be one the user named (an imported topic): a FIFO in
// place of its picture file is no picture, and reading it never blocks.
TEST_F(KV_SnapShotTest, AFifoInPlaceOfThePictureFileIsNoPicture)
{
    KV_SnapShot* snapshot = NewSnapShot();
    const test_support::TestFifo fifo((Folder() / "snapshot.png").string());
    ASSERT_TRUE(fifo.Made());
    snapshot->SetFileName(L"snapshot.png");
    KV_ErrorCode code = KV_ErrorCode::None;
    char byte = 0;
    // GetImage on a FIFO must come back with NotSet without blocking, and local storage stays
    // enabled afterwards.
    EXPECT_TRUE(test_support::ReturnsWithoutBlocking(
        fifo, [&] { code = test_support::CodeOf([&] { snapshot->GetImage(&byte, 1); }); }));
    EXPECT_EQ(KV_ErrorCode::NotSet, code);
    EXPECT_TRUE(issue->IsLocalStorageEnabled());
}

TEST_F(KV_SnapShotTest, ArchiveFileNamesMustStayInTheTopicFolder)
{
    KV_SnapShot* snapshot = NewSnapShot();
    // A file outside the topic folder that a crafted archive could name.
    const fs::path victim = root / "victim.png";
    const Bytes original = Picture(64, 64);
    WriteFile(victim, original);

    // Parent steps with either separator, subfolders, absolute paths, ".." and the empty name are
    // all refused with InvalidGuid, and none makes the snapshot file-based.
    for (const wchar_t* name : {L"../victim.png", L"..\\victim.png", L"sub/snapshot.png", L"/tmp/x.png", L"..", L""})
    {
        ExpectCode(KV_ErrorCode::InvalidGuid, [&] { snapshot->SetFileName(name); });
        EXPECT_FALSE(snapshot->IsFileBased()) << VARZO::StringConversions::WstringToString(name);
    }

    // A replaced picture of a file-based snapshot goes under the GUID names;
    // the archive's own file stays as it was.
    const Bytes file = Picture(64, 64, FIF_JPEG);
    WriteFile(Folder() / "snapshot.jpg", file);
    snapshot->SetFileName(L"snapshot.jpg");
    const Bytes replacement = Picture(1200, 800);
    // A new picture makes the snapshot stop being file-based: it is written under the GUID cache
    // names, and the archive's JPEG and the file outside the folder stay byte for byte.
    snapshot->SetImage(replacement.data(), static_cast<unsigned>(replacement.size()));
    EXPECT_FALSE(snapshot->IsFileBased());
    EXPECT_EQ(file, ReadFile(Folder() / "snapshot.jpg"));
    EXPECT_EQ(replacement, ReadFile(CacheFile("i.png")));
    EXPECT_TRUE(fs::exists(CacheFile("t.png")));
    EXPECT_EQ(original, ReadFile(victim));
}

// ---------------------------------------------------------------- server pictures

TEST_F(KV_SnapShotTest, ServerPicturesAreDownloadedOnceAndAreNoLocalChange)
{
    FakeService* service = OnlineWithService();
    // A 3000x1000 JPEG from the server is stored as a 1500x500 PNG and cached, but is not a local
    // change.
    service->image = Picture(3000, 1000, FIF_JPEG);

    KV_SnapShot* snapshot = issue->AddServerViewPoint(VIEWPOINT_GUID)->GetSnapShot();
    ASSERT_TRUE(snapshot->HasImage());
    EXPECT_EQ(1, service->imageRequests);
    const Shape image = ShapeOf(Image(snapshot));
    EXPECT_EQ(FIF_PNG, image.format);
    EXPECT_EQ(1500u, image.width);
    EXPECT_EQ(500u, image.height);
    EXPECT_FALSE(snapshot->HasChanges());
    EXPECT_TRUE(fs::exists(CacheFile("i.png")));

    // Unloaded, the picture comes back from the cache, not from the server.
    ASSERT_TRUE(snapshot->Unload());
    // After Unload the picture comes back from i.png, so the request count stays at 1.
    Image(snapshot);
    EXPECT_EQ(1, service->imageRequests);
}

TEST_F(KV_SnapShotTest, AfterA404NeitherPictureIsAskedForAgain)
{
    FakeService* service = OnlineWithService();

    // The first thumbnail request gets a 404, and no image request follows it.
    KV_SnapShot* snapshot = issue->AddServerViewPoint(VIEWPOINT_GUID)->GetSnapShot();
    EXPECT_FALSE(snapshot->HasThumbnail());
    EXPECT_EQ(1, service->thumbnailRequests);
    EXPECT_EQ(0, service->imageRequests);

    service->image = Picture(20, 10);
    service->thumbnail = Picture(20, 10);
    // Even with pictures now on the fake server, the earlier 404 keeps both getters from asking
    // again.
    EXPECT_FALSE(snapshot->HasImage());
    EXPECT_FALSE(snapshot->HasThumbnail());
    ExpectCode(KV_ErrorCode::NotSet, [&] {
        char byte;
        snapshot->GetThumbnail(&byte, 1);
    });
    EXPECT_EQ(1, service->thumbnailRequests);
    EXPECT_EQ(0, service->imageRequests);
}

TEST_F(KV_SnapShotTest, DownloadsNeedAPublishedTopicAndAConnection)
{
    TearDown();
    Build(KV_OperatingMode::Online, true);
    KV_SnapShot* snapshot = issue->AddServerViewPoint(VIEWPOINT_GUID)->GetSnapShot();
    // No connection yet: nothing to ask, nothing thrown.
    issue->SetPublished(true);
    // Published but with no service yet: HasImage returns false and throws nothing.
    EXPECT_FALSE(snapshot->HasImage());

    auto* service = new FakeService();
    manager->SetService(service);
    service->image = Picture(20, 10);
    // Unpublished again, the service is never asked for the image.
    issue->SetPublished(false);
    EXPECT_FALSE(snapshot->HasImage());
    EXPECT_EQ(0, service->imageRequests);

    // Without a connection the client itself refuses.
    KV_BcfApi unconnected(nullptr, L"token");
    // An API client without a connection throws when asked for the image.
    EXPECT_THROW(unconnected.GetSnapShotImage(snapshot), KV_Exception);
}

// ---------------------------------------------------------------- thumbnail tasks

TEST_F(KV_SnapShotTest, ThumbnailTaskIsQueuedOnceAndReplacedOnlyWhileWaiting)
{
    KV_ViewPoint* viewPoint = issue->CreateViewPoint(VIEWPOINT_GUID);
    KV_TaskManager* tasks = project->GetTaskManager();
    {
        LockableSnapShot snapshot(issue, viewPoint);
        snapshot.CacheThumbnail(3);
        const std::uint64_t first = snapshot.TaskId();
        // Asking again with 3 or with 5 keeps the first task; only 0 replaces it, with a new task
        // of priority 0, and the old id is gone from the manager.
        snapshot.CacheThumbnail(3);
        snapshot.CacheThumbnail(5);
        EXPECT_EQ(first, snapshot.TaskId());
        EXPECT_EQ(1u, tasks->GetNumberOfWaitingTasks());

        snapshot.CacheThumbnail(0);
        EXPECT_NE(first, snapshot.TaskId());
        EXPECT_EQ(nullptr, tasks->GetTask(first));
        ASSERT_EQ(1u, tasks->GetNumberOfWaitingTasks());
        EXPECT_EQ(0, tasks->GetTask(snapshot.TaskId())->GetPriority());
    }
    // The snapshot took its waiting task with it.
    EXPECT_EQ(0u, tasks->GetNumberOfWaitingTasks());

    LockableSnapShot snapshot(issue, viewPoint);
    // Holding the lock before the task starts makes the running task wait on it, so the test can
    // observe the Running state.
    std::unique_lock<std::recursive_mutex> busy(snapshot.Lock());
    snapshot.CacheThumbnail(3);
    const std::uint64_t running = snapshot.TaskId();
    tasks->Start();
    // The task blocks on the snapshot's lock once it runs.
    const bool blocked = test_support::Eventually(
        [&] { return tasks->GetTask(running)->GetState() == KV_TaskState::Running; });
    // Releases the lock before the ASSERT can end the test, so a task that starts late is not left
    // waiting on it.
    if (!blocked)
        busy.unlock();
    ASSERT_TRUE(blocked) << "the task never ran";
    // A task that is already running is not replaced, and no new task is queued.
    snapshot.CacheThumbnail(0);
    EXPECT_EQ(running, snapshot.TaskId());
    EXPECT_EQ(0u, tasks->GetNumberOfWaitingTasks());
    busy.unlock();
    test_support::ReturnsInTime([&] { tasks->WaitForTaskToComplete(); });
    // Once the lock is released, the task completes and reports success.
    EXPECT_TRUE(tasks->GetTask(running)->GetResult());
}

TEST_F(KV_SnapShotTest, CachedImageGetsItsThumbnailInTheBackground)
{
    KV_SnapShot* snapshot = NewSnapShot();
    const Bytes source = Picture(1200, 800);
    snapshot->SetImage(source.data(), static_cast<unsigned>(source.size()));
    // Only the image cache remains after Unload, so the thumbnail has to be made from i.png.
    fs::remove(CacheFile("t.png"));
    ASSERT_TRUE(snapshot->Unload());

    // Runs the task body directly, which writes a 300x200 t.png without marking the snapshot
    // changed.
    snapshot->ExecuteCacheThumbnail();
    const Bytes thumbnail = ReadFile(CacheFile("t.png"));
    EXPECT_EQ(300u, ShapeOf(thumbnail).width);
    EXPECT_EQ(200u, ShapeOf(thumbnail).height);
    EXPECT_FALSE(snapshot->HasChanges());
}

} // namespace

} // namespace test_KV_SnapShot
