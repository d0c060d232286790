// A BCF 2.1 archive of 32,501 topics (one more than the issue list shows),
// each with a viewpoint and a small snapshot, opened in the palette on the
// stand-in host as the open button does, to its rows shown, and closed again.
// The archive is generated once with libzip and reused. Besides the whole
// open, each run reports the part the palette adds after the archive is read
// (list_ms: marking the issues for the next save and building the list) and
// the archive read itself (load_ms); a second case rebuilds the list of the
// opened project alone.
#include "BenchMain.h"

#include "DlgMain.h"
#include "HostDriver.h"
#include "KV_Issue.h"
#include "KV_Project.h"
#include "KV_ProjectManager.h"
#include "Main.h"
#include "PaletteProject.h"
#include "StringConversions.h"
#include "support/TestPictures.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <boost/filesystem.hpp>
#include <zip.h>

using namespace Korvalith_internal;
namespace fs = boost::filesystem;

namespace {

const int topicCount = DlgMain::MaxIssueRows + 1;

std::string Guid(int kind, int number)
{
    char guid[40];
    std::snprintf(guid, sizeof guid, "%08x-%04x-4000-8000-000000000000", static_cast<unsigned>(number),
                  static_cast<unsigned>(kind));
    return guid;
}

std::string MarkupXml(int number)
{
    const std::string n = std::to_string(number);
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Markup>\n"
           "\t<Topic Guid=\""
           + Guid(0, number)
           + "\" TopicType=\"Issue\" TopicStatus=\"Open\">\n"
             "\t\t<Title>Clash "
           + n
           + " between duct and beam</Title>\n"
             "\t\t<Priority>Normal</Priority>\n\t\t<Index>"
           + n
           + "</Index>\n"
             "\t\t<CreationDate>2021-03-01T10:00:00+00:00</CreationDate>\n"
             "\t\t<CreationAuthor>designer@example.com</CreationAuthor>\n"
             "\t\t<Description>The duct runs through the beam on level "
           + std::to_string(number % 12)
           + ".</Description>\n\t</Topic>\n"
             "\t<Comment Guid=\""
           + Guid(1, number)
           + "\">\n\t\t<Date>2021-03-02T10:00:00+00:00</Date>\n"
             "\t\t<Author>checker@example.com</Author>\n\t\t<Comment>Please move the duct.</Comment>\n"
             "\t\t<Viewpoint Guid=\""
           + Guid(2, number)
           + "\"/>\n\t</Comment>\n"
             "\t<Viewpoints Guid=\""
           + Guid(2, number)
           + "\">\n\t\t<Viewpoint>viewpoint.bcfv</Viewpoint>\n"
             "\t\t<Snapshot>snapshot.png</Snapshot>\n\t</Viewpoints>\n</Markup>\n";
}

std::string ViewPointXml(int number)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<VisualizationInfo Guid=\"" + Guid(2, number)
           + "\">\n"
             "\t<PerspectiveCamera>\n"
             "\t\t<CameraViewPoint><X>12.5</X><Y>-3.25</Y><Z>7.75</Z></CameraViewPoint>\n"
             "\t\t<CameraDirection><X>-0.5</X><Y>0.5</Y><Z>-0.7071</Z></CameraDirection>\n"
             "\t\t<CameraUpVector><X>0</X><Y>0</Y><Z>1</Z></CameraUpVector>\n"
             "\t\t<FieldOfView>60</FieldOfView>\n\t</PerspectiveCamera>\n</VisualizationInfo>\n";
}

// The archive, made once per machine and reused.
fs::path Archive()
{
    const fs::path folder = fs::temp_directory_path() / "topiqa-palette-bench";
    fs::create_directories(folder);
    const fs::path path = folder / ("archive-" + std::to_string(topicCount) + "-topics.bcf");
    if (fs::exists(path))
        return path;
    const std::vector<unsigned char> png = test_pictures::SmallPng(64, 48);
    std::vector<std::string> texts; // libzip reads the buffers when the archive is closed
    texts.reserve(2 + 2 * static_cast<std::size_t>(topicCount));
    int code = 0;
    const fs::path partial = path.string() + ".partial";
    zip_t* zip = zip_open(partial.string().c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (zip == nullptr)
        std::abort();
    const auto add = [zip](const std::string& name, const void* bytes, std::size_t size) {
        zip_source_t* source = zip_source_buffer(zip, bytes, size, 0);
        if (source == nullptr || zip_file_add(zip, name.c_str(), source, ZIP_FL_ENC_UTF_8) < 0)
            std::abort();
    };
    texts.push_back("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Version VersionId=\"2.1\">"
                    "<DetailedVersion>2.1</DetailedVersion></Version>\n");
    add("bcf.version", texts.back().data(), texts.back().size());
    texts.push_back("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ProjectExtension><Project ProjectId=\"bench\">"
                    "<Name>Palette benchmark</Name></Project><ExtensionSchema/></ProjectExtension>\n");
    add("project.bcfp", texts.back().data(), texts.back().size());
    for (int topic = 1; topic <= topicCount; ++topic)
    {
        const std::string folderName = Guid(0, topic) + "/";
        texts.push_back(MarkupXml(topic));
        add(folderName + "markup.bcf", texts.back().data(), texts.back().size());
        texts.push_back(ViewPointXml(topic));
        add(folderName + "viewpoint.bcfv", texts.back().data(), texts.back().size());
        add(folderName + "snapshot.png", png.data(), png.size());
    }
    if (zip_close(zip) != 0)
        std::abort();
    fs::rename(partial, path);
    return path;
}

// The palette on the stand-in host, settings and work files in a scratch folder.
struct PaletteWorld
{
    PaletteWorld() : archive(Archive())
    {
        folder = fs::temp_directory_path() / fs::unique_path("palette-archive-%%%%%%");
        fs::create_directories(folder);
        setenv("XDG_CONFIG_HOME", folder.string().c_str(), 1);
        setenv("XDG_DATA_HOME", folder.string().c_str(), 1);
        setenv("XDG_CACHE_HOME", folder.string().c_str(), 1);
        std::string error;
        if (!Host::Driver::SetBundleFolder(TOPIQA_BUNDLE_DIR, &error))
            std::abort();
        Main::LoadTexts();
        dialog = std::make_unique<DlgMain>();
        dialog->ShowModeless(1);
    }
    ~PaletteWorld()
    {
        Host::Driver::Reset();
        dialog.reset();
        Main::GetProjectManager()->Discard();
        fs::remove_all(folder);
    }

    // Opens the archive as the open button does (the too-many-rows alert answered) and checks the rows.
    void Open()
    {
        Host::Driver::QueueAlertAnswer(1);
        dialog->Do_OpenBCF(GS::UniString(archive.string()), true);
        if (DGListGetItemCount(DlgMain::DialogId, DlgMainItems::IssueList) != DlgMain::MaxIssueRows)
        {
            std::fprintf(stderr, "the palette lists %d rows of %u issues\n",
                         DGListGetItemCount(DlgMain::DialogId, DlgMainItems::IssueList),
                         Main::GetActiveProject() != nullptr ? Main::GetActiveProject()->GetNumberOfIssues() : 0U);
            std::abort();
        }
    }

    fs::path archive;
    fs::path folder;
    std::unique_ptr<DlgMain> dialog;
};

PaletteWorld* world = nullptr;

PaletteWorld& World()
{
    if (world == nullptr)
        world = new PaletteWorld();
    return *world;
}

double Milliseconds(std::chrono::steady_clock::duration duration)
{
    return std::chrono::duration<double, std::milli>(duration).count();
}

// Open, rows shown, closed. The archive read is timed apart by reading the
// same archive into a project of its own first (the palette's open does the
// same read), so list_ms is the open's time beyond it.
void BM_OpenArchiveToRows(benchmark::State& state)
{
    PaletteWorld& palette = World();
    double load = 0;
    double open = 0;
    for (auto _ : state)
    {
        const auto started = std::chrono::steady_clock::now();
        palette.Open();
        const auto opened = std::chrono::steady_clock::now();
        palette.dialog->ClearAll(true);
        open += Milliseconds(opened - started);

        state.PauseTiming();
        KV_Project* project = bench_support::NewPaletteProject();
        Main::CreateUnzipFolder();
        const auto reading = std::chrono::steady_clock::now();
        project->Load(VARZO::StringConversions::StringToWstring(palette.archive.string()));
        load += Milliseconds(std::chrono::steady_clock::now() - reading);
        palette.dialog->ClearAll(true);
        state.ResumeTiming();
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["load_ms"] = load / runs;
    state.counters["list_ms"] = (open - load) / runs;
}
BENCHMARK(BM_OpenArchiveToRows)->Unit(benchmark::kMillisecond)->Iterations(3);

// The list of the opened archive built again, as a filter change does.
void BM_RebuildOpenedArchive(benchmark::State& state)
{
    PaletteWorld& palette = World();
    palette.Open();
    for (auto _ : state)
        palette.dialog->LoadIssueList(false);
    palette.dialog->ClearAll(true);
}
BENCHMARK(BM_RebuildOpenedArchive)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return bench_support::RunThenCleanUp(argc, argv, [] { delete world; });
}
