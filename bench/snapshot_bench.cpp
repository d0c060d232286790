// A captured 3000 x 2000 picture set on a snapshot: decoded, fitted into
// 1500 x 1500 (Catmull-Rom), encoded as PNG, and thumbnailed to 300 x 200.
// The fit alone (resampling a decoded bitmap) is measured beside it.

#include <FreeImage.h>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "support/TestPictures.h"
#include "KV_Issue.h"
#include "KV_Project.h"
#include "KV_ProjectManager.h"
#include "KV_SnapShot.h"
#include "KV_ViewPoint.h"

using namespace Korvalith_internal;

namespace {

constexpr int WIDTH = 3000;
constexpr int HEIGHT = 2000;

// A picture with detail everywhere, so that neither the filter nor the
// encoder gets an easy ride.
FIBITMAP* MakeBitmap()
{
    FIBITMAP* bitmap = FreeImage_Allocate(WIDTH, HEIGHT, 24);
    unsigned seed = 12345u;
    for (int y = 0; y < HEIGHT; ++y)
    {
        BYTE* line = FreeImage_GetScanLine(bitmap, y);
        for (int x = 0; x < WIDTH; ++x)
        {
            seed = seed * 1103515245u + 12345u;
            line[3 * x + 0] = static_cast<BYTE>(x * 255 / WIDTH);
            line[3 * x + 1] = static_cast<BYTE>(y * 255 / HEIGHT);
            line[3 * x + 2] = static_cast<BYTE>((seed >> 16) & 0x3F);
        }
    }
    return bitmap;
}

std::vector<unsigned char> Encode(FREE_IMAGE_FORMAT format)
{
    FIBITMAP* bitmap = MakeBitmap();
    std::vector<unsigned char> bytes = test_pictures::Encode(bitmap, format);
    FreeImage_Unload(bitmap);
    return bytes;
}

// One offline project with one issue and one viewpoint; no cache folder, so
// only the picture work is measured.
struct Model
{
    Model() : manager(new KV_ProjectManager()), project(new KV_Project(manager.get(), KV_OperatingMode::OfflineFile, L"AC"))
    {
        project->SetActiveUser(L"bench@example.com");
        issue = new KV_Issue(project.get(), L"", false);
        project->AddIssue(issue);
        snapshot = issue->CreateViewPoint()->GetSnapShot();
    }
    ~Model() { project.reset(); }

    std::unique_ptr<KV_ProjectManager> manager;
    std::unique_ptr<KV_Project> project;
    KV_Issue* issue = nullptr;
    KV_SnapShot* snapshot = nullptr;
};

void SetImage(benchmark::State& state, FREE_IMAGE_FORMAT format)
{
    Model model;
    const std::vector<unsigned char> picture = Encode(format);
    for (auto _ : state)
    {
        model.snapshot->SetImage(picture.data(), static_cast<unsigned>(picture.size()));
        benchmark::DoNotOptimize(model.snapshot->GetThumbnailSize());
    }
    state.counters["image"] = model.snapshot->GetImageSize();
    state.counters["thumbnail"] = model.snapshot->GetThumbnailSize();
}

void BM_SetImagePng(benchmark::State& state) { SetImage(state, FIF_PNG); }
BENCHMARK(BM_SetImagePng)->Unit(benchmark::kMillisecond);

void BM_SetImageJpeg(benchmark::State& state) { SetImage(state, FIF_JPEG); }
BENCHMARK(BM_SetImageJpeg)->Unit(benchmark::kMillisecond);

// The fit and the thumbnail resampling of a decoded bitmap, without codecs.
void BM_FitAndThumbnail(benchmark::State& state)
{
    Model model; // keeps the image library initialised
    FIBITMAP* bitmap = MakeBitmap();
    for (auto _ : state)
    {
        unsigned long width = 0;
        unsigned long height = 0;
        DetermineRescale(bitmap, 1500, 1500, width, height);
        FIBITMAP* fitted = RescaleBitmap(bitmap, width, height);
        DetermineRescale(fitted, 300, 300, width, height);
        FIBITMAP* thumbnail = RescaleBitmap(fitted, width, height);
        benchmark::DoNotOptimize(thumbnail);
        FreeImage_Unload(thumbnail);
        FreeImage_Unload(fitted);
    }
    FreeImage_Unload(bitmap);
}
BENCHMARK(BM_FitAndThumbnail)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
