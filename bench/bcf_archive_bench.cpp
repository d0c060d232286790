// Large BCF 2.1 archives (200, 2000, 8000 or 32,000 topics, each with one or two
// comments and one viewpoint of 300 components and a 1500x1000 snapshot; the
// 2000-topic one is about 190 MB) are generated once with libzip, then loaded
// into an offline file project, saved again, and unpacked alone. The first
// argument of each run is the number of topics, the second the comments per
// topic. Besides the time, each run reports the largest growth of the
// resident memory while it ran (peak_MB); the CPU column is the CPU time of
// the whole process (every thread) per run.
//
// BM_FreshProcess loads (and saves) each size in a process of its own, started
// anew for every run, and reports that process's peak resident memory
// (VmHWM) and the CPU time (user + system) of the load and of the save: the
// figures of a user who opens the archive once, without what earlier runs
// left in the allocator. Each figure is the median of the runs. BM_FreshLoad
// does the same for the load alone, at 32,000 topics (an archive of about 3 GB).

#include "BenchMain.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <malloc.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include <FreeImage.h>
#include <boost/filesystem.hpp>
#include <zip.h>

#include "ResidentMemory.h"
#include "support/TestPictures.h"
#include "KV_ArchiveFiles.h"
#include "KV_BcfVersion.h"
#include "KV_FolderRemover.h"
#include "KV_Project.h"
#include "KV_ProjectManager.h"
#include "StringConversions.h"
#include "Zip_Unzip.h"

using namespace Korvalith_internal;
namespace fs = boost::filesystem;

namespace {

constexpr int kComponents = 300;

fs::path BenchFolder()
{
    static const fs::path folder = fs::temp_directory_path() / "topiqa-bcf-bench";
    fs::create_directories(folder);
    return folder;
}

std::wstring W(const fs::path& path) { return VARZO::StringConversions::StringToWstring(path.string()); }

std::string Guid(std::mt19937_64& random)
{
    static const char* hex = "0123456789abcdef";
    std::string guid = "xxxxxxxx-xxxx-4xxx-8xxx-xxxxxxxxxxxx";
    for (char& c : guid)
        if (c == 'x')
            c = hex[random() % 16];
    return guid;
}

std::string IfcGuid(std::mt19937_64& random)
{
    static const char* alphabet = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz_$";
    std::string id(22, '0');
    id[0] = alphabet[random() % 4];
    for (std::size_t i = 1; i < id.size(); ++i)
        id[i] = alphabet[random() % 64];
    return id;
}

// A 1500x1000 picture that compresses to about 80 KB as PNG.
std::string SnapshotPng()
{
    FIBITMAP* bitmap = FreeImage_Allocate(1500, 1000, 24);
    std::mt19937 random(11);
    for (unsigned y = 0; y < 1000; ++y)
    {
        BYTE* line = FreeImage_GetScanLine(bitmap, static_cast<int>(y));
        for (unsigned x = 0; x < 1500; ++x)
        {
            const bool noisy = (x / 50 + y / 50) % 30 == 0;
            line[3 * x + 0] = static_cast<BYTE>(noisy ? random() : x / 6);
            line[3 * x + 1] = static_cast<BYTE>(y / 4);
            line[3 * x + 2] = static_cast<BYTE>(128);
        }
    }
    const std::vector<unsigned char> bytes = test_pictures::Encode(bitmap, FIF_PNG);
    FreeImage_Unload(bitmap);
    return std::string(bytes.begin(), bytes.end());
}

std::string CommentXml(const std::string& comment, const std::string& viewPoint, int day)
{
    return "\t<Comment Guid=\"" + comment + "\">\n\t\t<Date>2021-03-0" + std::to_string(day) +
           "T10:00:00+00:00</Date>\n"
           "\t\t<Author>checker@example.com</Author>\n\t\t<Comment>Please move the duct.</Comment>\n"
           "\t\t<Viewpoint Guid=\"" + viewPoint + "\"/>\n\t</Comment>\n";
}

std::string MarkupXml(int number, const std::string& topic, const std::vector<std::string>& comments,
                      const std::string& viewPoint)
{
    std::string commentXml;
    for (std::size_t i = 0; i < comments.size(); ++i)
        commentXml += CommentXml(comments[i], viewPoint, static_cast<int>(i) + 2);
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Markup>\n"
           "\t<Topic Guid=\"" + topic + "\" TopicType=\"Issue\" TopicStatus=\"Open\">\n"
           "\t\t<Title>Clash " + std::to_string(number) + " between duct and beam</Title>\n"
           "\t\t<Priority>Normal</Priority>\n\t\t<Index>" + std::to_string(number) + "</Index>\n"
           "\t\t<CreationDate>2021-03-01T10:00:00+00:00</CreationDate>\n"
           "\t\t<CreationAuthor>designer@example.com</CreationAuthor>\n"
           "\t\t<Description>The duct runs through the beam on level " + std::to_string(number % 12) +
           ".</Description>\n\t</Topic>\n" + commentXml +
           "\t<Viewpoints Guid=\"" + viewPoint + "\">\n\t\t<Viewpoint>viewpoint.bcfv</Viewpoint>\n"
           "\t\t<Snapshot>snapshot.png</Snapshot>\n\t</Viewpoints>\n</Markup>\n";
}

std::string ViewPointXml(const std::string& guid, std::mt19937_64& random)
{
    std::vector<std::string> ids;
    for (int i = 0; i < kComponents; ++i)
        ids.push_back(IfcGuid(random));
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<VisualizationInfo Guid=\"" + guid +
                      "\">\n\t<Components>\n\t\t<Selection>\n";
    for (int i = 0; i < 20; ++i)
        xml += "\t\t\t<Component IfcGuid=\"" + ids[i] + "\"/>\n";
    xml += "\t\t</Selection>\n\t\t<Visibility DefaultVisibility=\"false\">\n\t\t\t<Exceptions>\n";
    for (const std::string& id : ids)
        xml += "\t\t\t\t<Component IfcGuid=\"" + id + "\"/>\n";
    xml += "\t\t\t</Exceptions>\n\t\t</Visibility>\n\t\t<Coloring>\n\t\t\t<Color Color=\"FF0000\">\n";
    for (int i = 20; i < 30; ++i)
        xml += "\t\t\t\t<Component IfcGuid=\"" + ids[i] + "\"/>\n";
    xml += "\t\t\t</Color>\n\t\t</Coloring>\n\t</Components>\n"
           "\t<PerspectiveCamera>\n"
           "\t\t<CameraViewPoint><X>12.5</X><Y>-3.25</Y><Z>7.75</Z></CameraViewPoint>\n"
           "\t\t<CameraDirection><X>-0.5</X><Y>0.5</Y><Z>-0.7071</Z></CameraDirection>\n"
           "\t\t<CameraUpVector><X>0</X><Y>0</Y><Z>1</Z></CameraUpVector>\n"
           "\t\t<FieldOfView>60</FieldOfView>\n\t</PerspectiveCamera>\n</VisualizationInfo>\n";
    return xml;
}

// An archive of that many topics and comments per topic, made once per machine and reused.
fs::path LargeArchive(int topics, int commentsPerTopic)
{
    const fs::path path =
        BenchFolder() / ("large-" + std::to_string(topics) + "-topics-" + std::to_string(commentsPerTopic) + "c.bcf");
    if (fs::exists(path))
        return path;
    {
        const std::string png = SnapshotPng();
        std::mt19937_64 random(2021);
        std::vector<std::string> texts; // libzip reads the buffers when the archive is closed
        texts.reserve(2 + 2 * static_cast<std::size_t>(topics));
        int code = 0;
        const fs::path partial = path.string() + ".partial";
        zip_t* zip = zip_open(partial.string().c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
        const auto add = [&](const std::string& name, const std::string& text, bool store) {
            zip_source_t* source = zip_source_buffer(zip, text.data(), text.size(), 0);
            const zip_int64_t index = zip_file_add(zip, name.c_str(), source, ZIP_FL_ENC_UTF_8);
            zip_set_file_compression(zip, static_cast<zip_uint64_t>(index), store ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0);
        };
        texts.push_back("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Version VersionId=\"2.1\">"
                        "<DetailedVersion>2.1</DetailedVersion></Version>\n");
        add("bcf.version", texts.back(), false);
        texts.push_back("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ProjectExtension><Project ProjectId=\"bench\">"
                        "<Name>Benchmark</Name></Project><ExtensionSchema/></ProjectExtension>\n");
        add("project.bcfp", texts.back(), false);
        for (int t = 1; t <= topics; ++t)
        {
            const std::string topic = Guid(random);
            const std::string viewPoint = Guid(random);
            std::vector<std::string> comments;
            for (int c = 0; c < commentsPerTopic; ++c)
                comments.push_back(Guid(random));
            texts.push_back(MarkupXml(t, topic, comments, viewPoint));
            add(topic + "/markup.bcf", texts.back(), false);
            texts.push_back(ViewPointXml(viewPoint, random));
            add(topic + "/viewpoint.bcfv", texts.back(), false);
            add(topic + "/snapshot.png", png, true);
        }
        zip_close(zip);
        fs::rename(partial, path);
    }
    return path;
}

// Hands freed heap back to the system, so that a run's growth is measured
// from what is live rather than from what an earlier case left cached.
void ReleaseFreedMemory() { malloc_trim(0); }

// Samples the resident memory while a run goes on.
class PeakMemory
{
public:
    PeakMemory() : m_base(Resident()), m_peak(m_base), m_thread([this] { Sample(); }) {}
    ~PeakMemory() { Stop(); }
    double GrowthMB()
    {
        Stop();
        return static_cast<double>(m_peak.load() - m_base) / (1 << 20);
    }

private:
    static long Resident() { return bench_support::ResidentBytes(); }
    void Sample()
    {
        while (!m_stop)
        {
            const long now = Resident();
            if (now > m_peak)
                m_peak = now;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    void Stop()
    {
        if (m_thread.joinable())
        {
            m_stop = true;
            m_thread.join();
        }
    }

    long m_base;
    std::atomic<long> m_peak;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

KV_Project* FreshFileProject()
{
    KV_ProjectManager* manager = KV_ProjectManager::GetInstance(L"bench", L"7.0.5.0", L"AC");
    static unsigned listed = [manager] {
        manager->Discard();
        manager->SetActiveUser(L"Bench User", L"", L"", L"bench@example.com", L"");
        return manager->CreateFileProject();
    }();
    manager->SelectProjectByIndex(listed);
    return dynamic_cast<KV_Project*>(manager->GetActiveProject());
}

void BM_LoadLargeArchive(benchmark::State& state)
{
    const int topics = static_cast<int>(state.range(0));
    const fs::path archive = LargeArchive(topics, static_cast<int>(state.range(1)));
    double peak = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        KV_Project* project = FreshFileProject();
        ReleaseFreedMemory();
        state.ResumeTiming();
        PeakMemory memory;
        project->Load(W(archive));
        peak = std::max(peak, memory.GrowthMB());
        if (project->GetNumberOfIssues() != static_cast<unsigned>(topics))
            state.SkipWithError("topics missing");
    }
    state.counters["peak_MB"] = peak;
    state.counters["archive_MB"] = static_cast<double>(fs::file_size(archive)) / (1 << 20);
}
// Topics and comments per topic.
void Sizes(benchmark::internal::Benchmark* bench)
{
    for (int topics : {200, 2000, 8000})
        for (int comments : {1, 2})
            bench->Args({topics, comments});
}

BENCHMARK(BM_LoadLargeArchive)
    ->Apply(Sizes)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

void BM_SaveLargeArchive(benchmark::State& state)
{
    KV_Project* project = FreshFileProject();
    project->Load(W(LargeArchive(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)))));
    // The pictures the load unpacked go to disk now, not while a save is timed.
    ::sync();
    const fs::path target = BenchFolder() / "saved.bcf";
    double peak = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        ReleaseFreedMemory();
        state.ResumeTiming();
        PeakMemory memory;
        project->Save(W(target), KV_BcfVersion_2_1);
        peak = std::max(peak, memory.GrowthMB());
    }
    state.counters["peak_MB"] = peak;
    state.counters["archive_MB"] = static_cast<double>(fs::file_size(target)) / (1 << 20);
    fs::remove(target);
}
BENCHMARK(BM_SaveLargeArchive)
    ->Apply(Sizes)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

void BM_UnzipLargeArchive(benchmark::State& state)
{
    const fs::path archive = LargeArchive(2000, 1);
    const fs::path target = BenchFolder() / "unzipped";
    double peak = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        fs::remove_all(target);
        ReleaseFreedMemory();
        state.ResumeTiming();
        PeakMemory memory;
        if (!Zip_Unzip::Unzip(W(archive), W(target)))
            state.SkipWithError("unzip failed");
        peak = std::max(peak, memory.GrowthMB());
    }
    state.counters["peak_MB"] = peak;
    fs::remove_all(target);
}
BENCHMARK(BM_UnzipLargeArchive)->Unit(benchmark::kMillisecond)->Iterations(3)->MeasureProcessCPUTime()->UseRealTime();

// ------------------------------------------------------------------ one load in a fresh process

constexpr const char* kOnceFlag = "--load-and-save-once";
// Loads only, in a process of its own (BM_FreshLoad, and for profiling the load).
constexpr const char* kLoadOnceFlag = "--load-once";
// After either of the above: the load reads the pictures it keeps from the
// archive itself, without the private copy (what the copy costs the load).
constexpr const char* kWithoutCopyFlag = "--without-copy";

double CpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
           + static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double WallSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// This process's peak resident memory in MiB; 0 when it cannot be read.
double PeakResidentMB()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.compare(0, 6, "VmHWM:") == 0)
            return std::atof(line.c_str() + 6) / 1024;
    return 0;
}

// The child's side: loads the archive into a fresh project, saves it as 2.1,
// and prints "<load wall> <load CPU> <save wall> <save CPU> <VmHWM after the
// load> <VmHWM at the end> <files in the unpack folder after the load>"; with
// save false, only loads and prints "<load wall> <load CPU> <VmHWM after the
// load> <files> <resident memory after the load>".
int LoadAndSaveOnce(const std::string& archive, bool save = true)
{
    KV_Project* project = FreshFileProject();
    // What earlier runs left to delete is deleted now, not on the pool while the load is timed.
    KV_ProjectManager::GetInstance(L"bench", L"7.0.5.0", L"AC")->GetFolderRemover().Wait();
    double wall = WallSeconds();
    double cpu = CpuSeconds();
    project->Load(W(fs::path(archive)));
    const double loadWall = WallSeconds() - wall;
    const double loadCpu = CpuSeconds() - cpu;
    const double loadPeak = PeakResidentMB();
    // What the loaded project keeps: the peak less this is what the load held only while it ran.
    const double loadResident = static_cast<double>(bench_support::ResidentBytes()) / (1 << 20);
    std::size_t files = 0;
    boost::system::error_code error;
    for (fs::recursive_directory_iterator
             it(fs::path(VARZO::StringConversions::WstringToString(project->GetLocalStoragePath())), error),
         end;
         !error && it != end; it.increment(error))
        files += fs::is_regular_file(it->symlink_status()) ? 1 : 0;
    if (!save)
    {
        std::printf("%f %f %f %zu %f\n", loadWall, loadCpu, loadPeak, files, loadResident);
        KV_ProjectManager::GetInstance(L"bench", L"7.0.5.0", L"AC")->Discard();
        return 0;
    }
    const fs::path target = BenchFolder() / ("saved-" + std::to_string(::getpid()) + ".bcf");
    wall = WallSeconds();
    cpu = CpuSeconds();
    project->Save(W(target), KV_BcfVersion_2_1);
    const double saveWall = WallSeconds() - wall;
    const double saveCpu = CpuSeconds() - cpu;
    fs::remove(target);
    std::printf("%f %f %f %f %f %f %zu\n", loadWall, loadCpu, saveWall, saveCpu, loadPeak, PeakResidentMB(), files);
    std::fflush(stdout);
    KV_ProjectManager::GetInstance(L"bench", L"7.0.5.0", L"AC")->Discard();
    return 0;
}

// Runs this program again for one load and save (or, with kLoadOnceFlag, one
// load); false when it failed.
bool RunChild(const fs::path& archive, std::vector<double>& figures, const char* mode = kOnceFlag)
{
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0)
        return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    std::string self = "/proc/self/exe";
    std::string flag = mode;
    std::string path = archive.string();
    char* arguments[] = {&self[0], &flag[0], &path[0], nullptr};
    pid_t child = 0;
    const int spawned = posix_spawn(&child, "/proc/self/exe", &actions, nullptr, arguments, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeEnds[1]);
    std::string output;
    char buffer[256];
    for (ssize_t got; spawned == 0 && (got = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
        output.append(buffer, static_cast<std::size_t>(got));
    ::close(pipeEnds[0]);
    int status = 0;
    if (spawned != 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return false;
    std::istringstream in(output);
    figures.assign(std::strcmp(mode, kOnceFlag) == 0 ? 7 : 5, 0);
    for (double& figure : figures)
        in >> figure;
    return !in.fail();
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

void BM_FreshProcess(benchmark::State& state)
{
    const fs::path archive = LargeArchive(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    std::vector<std::vector<double>> runs(7);
    for (auto _ : state)
    {
        std::vector<double> figures;
        if (!RunChild(archive, figures))
        {
            state.SkipWithError("the child process failed");
            break;
        }
        for (std::size_t i = 0; i < figures.size(); ++i)
            runs[i].push_back(figures[i]);
    }
    const char* names[] = {"load_s", "load_cpu_s", "save_s", "save_cpu_s", "load_hwm_MB", "hwm_MB", "files"};
    for (std::size_t i = 0; i < runs.size(); ++i)
        state.counters[names[i]] = Median(runs[i]);
}
BENCHMARK(BM_FreshProcess)
    ->Args({2000, 1})
    ->Args({8000, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

// The load alone in a fresh process, for sizes whose save would take most of the run.
void BM_FreshLoad(benchmark::State& state)
{
    const fs::path archive = LargeArchive(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    std::vector<std::vector<double>> runs(5);
    for (auto _ : state)
    {
        std::vector<double> figures;
        if (!RunChild(archive, figures, kLoadOnceFlag))
        {
            state.SkipWithError("the child process failed");
            break;
        }
        for (std::size_t i = 0; i < figures.size(); ++i)
            runs[i].push_back(figures[i]);
    }
    const char* names[] = {"load_s", "load_cpu_s", "load_hwm_MB", "files", "loaded_rss_MB"};
    for (std::size_t i = 0; i < runs.size(); ++i)
        state.counters[names[i]] = Median(runs[i]);
}
BENCHMARK(BM_FreshLoad)->Args({32000, 1})->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    const bool withoutCopy = argc == 4 && std::strcmp(argv[3], kWithoutCopyFlag) == 0;
    if (withoutCopy)
        KV_ArchiveFiles::Shared().SetCopyArchives(false);
    if ((argc == 3 || withoutCopy) && std::strcmp(argv[1], kOnceFlag) == 0)
        return LoadAndSaveOnce(argv[2]);
    if ((argc == 3 || withoutCopy) && std::strcmp(argv[1], kLoadOnceFlag) == 0)
        return LoadAndSaveOnce(argv[2], false);
    // The projects' unpacked archives (hundreds of megabytes each) go with them.
    return bench_support::RunThenCleanUp(
        argc, argv, [] { KV_ProjectManager::GetInstance(L"bench", L"7.0.5.0", L"AC")->Discard(); });
}
