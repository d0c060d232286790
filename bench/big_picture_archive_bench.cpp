// An archive of few topics with big pictures (32 topics, each with a stored
// 2400x1600 PNG of noise, about 11 MB; some 350 MB in all), made once per
// machine with libzip, loaded into an offline file project and saved again.
// The argument picks where the pictures go at the load: 0 leaves them in the
// archive (the default, above 16 MB of pictures), 1 unpacks them as the
// pictures of small archives are. Run the load and the save cases
// alternately (--benchmark_filter) to compare builds.

#include "BenchMain.h"

#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <FreeImage.h>
#include <boost/filesystem.hpp>
#include <zip.h>

#include "KV_ArchiveFiles.h"
#include "KV_BcfVersion.h"
#include "KV_FolderRemover.h"
#include "KV_Project.h"
#include "KV_ProjectManager.h"
#include "StringConversions.h"
#include "support/TestPictures.h"

using namespace Korvalith_internal;
namespace fs = boost::filesystem;

namespace {

// BM_LoadBigPictures checks the loaded issue count against this number.
constexpr int kTopics = 32;

fs::path Folder()
{
    // The path is computed once, but create_directories runs on every call, so the folder is made
    // again if it was removed between runs.
    static const fs::path folder = fs::temp_directory_path() / "topiqa-big-picture-bench";
    fs::create_directories(folder);
    return folder;
}

std::wstring W(const fs::path& path) { return VARZO::StringConversions::StringToWstring(path.string()); }

// Every byte of the 24-bit bitmap comes from a generator with the fixed seed 7. The PNG therefore
// barely compresses and has the same bytes on every build. 3 * 2400 covers the three channels of a
// scan line.
std::string NoisePng()
{
    FIBITMAP* bitmap = FreeImage_Allocate(2400, 1600, 24);
    std::mt19937 random(7);
    for (unsigned y = 0; y < 1600; ++y)
    {
        BYTE* line = FreeImage_GetScanLine(bitmap, static_cast<int>(y));
        for (unsigned x = 0; x < 3 * 2400; ++x)
            line[x] = static_cast<BYTE>(random());
    }
    const std::vector<unsigned char> bytes = test_pictures::Encode(bitmap, FIF_PNG);
    FreeImage_Unload(bitmap);
    return std::string(bytes.begin(), bytes.end());
}

// Puts the topic in the first eight hex digits and the kind in the last twelve. Topic 5 with kind
// 2 gives "00000005-0000-4000-8000-000000000002", 36 characters, so the guids are unique and
// stable across runs.
std::string Guid(int topic, int kind)
{
    char text[40];
    std::snprintf(text, sizeof text, "%08x-0000-4000-8000-%012x", topic, kind);
    return text;
}

fs::path Archive()
{
    const fs::path path = Folder() / "big-pictures.bcf";
    // An existing archive is reused. A new one is written under a ".partial" name and renamed only
    // after zip_close, so an interrupted build leaves no half-written archive at the final path.
    if (fs::exists(path))
        return path;
    const std::string png = NoisePng();
    // Holds every buffer passed to zip_source_buffer until zip_close reads them. Reserving 1 + 2 *
    // 32 = 65 entries keeps push_back from reallocating and moving strings that sources already
    // point into.
    std::vector<std::string> texts;
    texts.reserve(1 + 2 * kTopics);
    int code = 0;
    const fs::path partial = path.string() + ".partial";
    zip_t* zip = zip_open(partial.string().c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    // With store set, the entry is kept uncompressed; this is used for the noise PNG, which
    // deflate would not shrink. The XML entries are deflated.
    const auto add = [&](const std::string& name, const std::string& text, bool store) {
        zip_source_t* source = zip_source_buffer(zip, text.data(), text.size(), 0);
        const zip_int64_t index = zip_file_add(zip, name.c_str(), source, ZIP_FL_ENC_UTF_8);
        zip_set_file_compression(zip, static_cast<zip_uint64_t>(index), store ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0);
    };
    texts.push_back("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Version VersionId=\"2.1\"/>\n");
    add("bcf.version", texts.back(), false);
    for (int t = 1; t <= kTopics; ++t)
    {
        const std::string topic = Guid(t, 1);
        const std::string viewPoint = Guid(t, 2);
        texts.push_back("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Markup><Topic Guid=\"" + topic
                        + "\"><Title>Picture " + std::to_string(t) + "</Title></Topic><Viewpoints Guid=\"" + viewPoint
                        + "\"><Viewpoint>viewpoint.bcfv</Viewpoint><Snapshot>snapshot.png</Snapshot></Viewpoints>"
                          "</Markup>\n");
        add(topic + "/markup.bcf", texts.back(), false);
        texts.push_back("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<VisualizationInfo Guid=\"" + viewPoint
                        + "\"><Components/></VisualizationInfo>\n");
        add(topic + "/viewpoint.bcfv", texts.back(), false);
        // One png string backs the snapshot of all 32 topics.
        add(topic + "/snapshot.png", png, true);
    }
    zip_close(zip);
    fs::rename(partial, path);
    return path;
}

KV_ProjectManager* Manager() { return KV_ProjectManager::GetInstance(L"bench", L"7.0.5.0", L"AC"); }

KV_Project* FreshFileProject()
{
    // The static lambda discards the manager's projects, sets the user and creates the file
    // project only on the first call. Later calls reselect that index, so every run loads into the
    // same project.
    static unsigned listed = [] {
        Manager()->Discard();
        Manager()->SetActiveUser(L"Bench User", L"", L"", L"bench@example.com", L"");
        return Manager()->CreateFileProject();
    }();
    Manager()->SelectProjectByIndex(listed);
    return dynamic_cast<KV_Project*>(Manager()->GetActiveProject());
}

// Mode 0 restores kKeepFrom. Any other mode sets the threshold to the largest uint64_t, which no
// picture size reaches, so the pictures are unpacked.
void Place(std::int64_t mode)
{
    KV_ArchiveFiles::Shared().SetKeepFrom(mode == 0 ? KV_ArchiveFiles::kKeepFrom
                                                    : std::numeric_limits<std::uint64_t>::max());
}

void BM_LoadBigPictures(benchmark::State& state)
{
    const fs::path archive = Archive();
    Place(state.range(0));
    for (auto _ : state)
    {
        state.PauseTiming();
        KV_Project* project = FreshFileProject();
        // Folder deletions left by earlier runs finish here, with timing paused, rather than
        // during the timed load.
        Manager()->GetFolderRemover().Wait();
        state.ResumeTiming();
        project->Load(W(archive));
        if (project->GetNumberOfIssues() != static_cast<unsigned>(kTopics))
            state.SkipWithError("topics missing");
    }
    state.counters["archive_MB"] = static_cast<double>(fs::file_size(archive)) / (1 << 20);
    // KV_ArchiveFiles is the process-wide Shared instance, so the case reads its counter and then
    // calls Reset before the next case runs.
    state.counters["unwritten"] = static_cast<double>(KV_ArchiveFiles::Shared().UnwrittenCount());
    KV_ArchiveFiles::Shared().Reset();
}
BENCHMARK(BM_LoadBigPictures)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("unpack")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

// Place comes before the single load, so the timed saves work from wherever the load placed the
// pictures. Each iteration overwrites the same target, and the size counter reflects the last
// save.
void BM_SaveBigPictures(benchmark::State& state)
{
    Place(state.range(0));
    KV_Project* project = FreshFileProject();
    project->Load(W(Archive()));
    const fs::path target = Folder() / "saved.bcf";
    for (auto _ : state)
        project->Save(W(target), KV_BcfVersion_2_1);
    state.counters["archive_MB"] = static_cast<double>(fs::file_size(target)) / (1 << 20);
    fs::remove(target);
    KV_ArchiveFiles::Shared().Reset();
}
BENCHMARK(BM_SaveBigPictures)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("unpack")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    // Discard runs only after all benchmarks have finished and the library has shut down.
    return bench_support::RunThenCleanUp(argc, argv, [] { Manager()->Discard(); });
}
