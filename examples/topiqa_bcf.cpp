// Opens a BCF archive, lists its topics and saves it as BCF 2.1.
//   topiqa_bcf [ARCHIVE [OUTPUT]]     defaults: the shipped sample, sample-2.1.bcf beside the build
//   topiqa_bcf --make-sample OUTPUT   writes the sample archive the project ships
#include "KV_BcfVersion.h"
#include "KV_Comment.h"
#include "KV_Exception.h"
#include "KV_ImageFunctions.h"
#include "KV_Issue.h"
#include "KV_Project.h"
#include "KV_ProjectManager.h"
#include "KV_SnapShot.h"
#include "KV_ViewPoint.h"
#include "StringConversions.h"

#include <csignal>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

using namespace Korvalith_internal;
using VARZO::StringConversions;

// The shipped sample and the default output beside the build, defined by the
// build (topiqa_bcf_paths.cpp).
namespace TopiqaBcfPaths {
extern const char kSampleArchive[];
extern const char kDefaultOutput[];
} // namespace TopiqaBcfPaths

namespace {

std::string Narrow(const std::wstring& text) { return StringConversions::WstringToString(text); }

KV_Project* OpenOfflineProject()
{
    KV_ProjectManager* manager = KV_ProjectManager::GetInstance(L"TopiqaExample", L"7.0.5.0", L"AC");
    manager->SetActiveUser(L"example@topiqa.invalid", L"");
    const unsigned index = manager->CreateFileProject();
    manager->SelectProjectByIndex(index);
    return static_cast<KV_Project*>(manager->GetActiveProject());
}

// Ends the manager on every way out: the unpacked archive in the caches
// folder goes with its projects, deleted before the program ends (bounded
// wait), and the log is written.
class ManagerEnder
{
public:
    ~ManagerEnder()
    {
        try {
            delete KV_ProjectManager::GetInstance();
        }
        catch (const KV_Exception&)
        {
            // No manager was made: nothing to end.
        }
    }
};

// The read report with topic folder names in place of the paths of the
// unpacked archive.
std::string ReadReport(KV_Project& project)
{
    std::wstring report = project.GetParseReport();
    const std::wstring storage = project.GetLocalStoragePath();
    if (!storage.empty()) {
        const std::wstring prefix = storage + L"/";
        for (std::wstring::size_type at = report.find(prefix); at != std::wstring::npos; at = report.find(prefix, at))
            report.erase(at, prefix.size());
    }
    return Narrow(report);
}

std::string Safe(const std::function<std::wstring()>& get)
{
    try {
        return Narrow(get());
    } catch (const KV_Exception&) {
        return "-";
    }
}

void PrintTopics(KV_Project& project)
{
    std::cout << "Topics: " << project.GetNumberOfIssues() << "\n";
    for (unsigned i = 0; i < project.GetNumberOfIssues(); ++i) {
        KV_Issue* issue = project.GetIssueByIndex(i);
        std::cout << "#" << (issue->HasIndex() ? std::to_string(issue->GetIndex()) : std::string("-"))
                  << "  " << Narrow(issue->GetTitle())
                  << "  [type: " << Safe([&] { return project.GetIssueTypeLabelByIndex(issue->GetType()); })
                  << ", status: " << Safe([&] { return project.GetIssueStatusLabelByIndex(issue->GetStatus()); })
                  << ", comments: " << issue->GetNumberOfComments()
                  << ", viewpoints: " << issue->GetNumberOfViewPoints() << "]\n";
    }
}

std::vector<unsigned char> SamplePicture(unsigned width, unsigned height)
{
    const KV_ImageFunctions& image = KV_ImageFunctions::Get();
    FIBITMAP* bitmap = image.Allocate(static_cast<int>(width), static_cast<int>(height), 24, 0, 0, 0);
    for (unsigned y = 0; y < height; ++y) {
        BYTE* line = image.GetScanLine(bitmap, static_cast<int>(y));
        for (unsigned x = 0; x < width; ++x) {
            line[3 * x + FI_RGBA_RED] = static_cast<BYTE>(x * 255 / width);
            line[3 * x + FI_RGBA_GREEN] = static_cast<BYTE>(y * 255 / height);
            line[3 * x + FI_RGBA_BLUE] = 160;
        }
    }
    FIMEMORY* memory = image.OpenMemory(nullptr, 0);
    image.SaveToMemory(FIF_PNG, bitmap, memory, 0);
    BYTE* data = nullptr;
    DWORD size = 0;
    image.AcquireMemory(memory, &data, &size);
    std::vector<unsigned char> bytes(data, data + size);
    image.CloseMemory(memory);
    image.Unload(bitmap);
    return bytes;
}

// The file a save to output wrote, spelled as the user gave it: a name
// without an extension gets the one the save gave it.
std::string SavedName(const std::string& output)
{
    const std::string saved = StringConversions::WstringToString(
        KV_Project::ArchivePath(StringConversions::StringToWstring(output), KV_BcfVersion_2_1));
    const std::size_t slash = output.rfind('/');
    const std::string given = output.substr(slash == std::string::npos ? 0 : slash + 1);
    const std::string written = saved.substr(saved.rfind('/') + 1);
    return written.size() > given.size() ? output + written.substr(given.size()) : output;
}

void MakeSample(KV_Project& project, const std::wstring& output)
{
    const wchar_t* titles[] = {L"Duct clashes with beam on level 2", L"Missing fire door in corridor",
                               L"Stair headroom below 2.10 m"};
    const wchar_t* globalIds[] = {L"0$9GJWJuaHqveC0mNeB3C1", L"3EifQ0EfD5yvU1yCrzReWc", L"1hOSvn6df7F8_7GcBWlRGQ"};
    for (unsigned n = 0; n < 3; ++n) {
        KV_Issue* issue = project.CreateIssue();
        issue->SetTitle(titles[n]);
        issue->SetDescription(L"Found in the coordination model.");
        KV_ViewPoint* viewPoint = issue->CreateViewPoint();
        viewPoint->CreateComponent(globalIds[n], L"FF0000", true, true);
        const std::vector<unsigned char> picture = SamplePicture(320, 200);
        viewPoint->GetSnapShot()->SetImage(picture.data(), static_cast<unsigned>(picture.size()));
        KV_Comment* comment = issue->CreateComment();
        comment->SetText(L"Please check and resolve.");
        comment->SetViewPoint(viewPoint);
    }
    project.Save(output, KV_BcfVersion_2_1);
}

} // namespace

int main(int argc, char** argv)
{
    // Beyond a file size limit a write fails (EFBIG) and says so, as on a full
    // disk, rather than ending the program midway.
    std::signal(SIGXFSZ, SIG_IGN);
    const std::vector<std::string> args(argv + 1, argv + argc);
    ManagerEnder ender;
    KV_Project* project = nullptr;
    try {
        project = OpenOfflineProject();
        if (!args.empty() && args[0] == "--make-sample") {
            if (args.size() != 2) {
                std::cerr << "usage: topiqa_bcf --make-sample OUTPUT\n";
                return 2;
            }
            MakeSample(*project, StringConversions::StringToWstring(args[1]));
            std::cout << "Sample written to " << SavedName(args[1]) << "\n";
            return 0;
        }
        const std::string input = args.size() > 0 ? args[0] : std::string(TopiqaBcfPaths::kSampleArchive);
        const std::string output = args.size() > 1 ? args[1] : std::string(TopiqaBcfPaths::kDefaultOutput);
        project->Load(StringConversions::StringToWstring(input));
        std::cout << "Archive: " << input << "\n";
        PrintTopics(*project);
        const std::string report = ReadReport(*project);
        if (!report.empty())
            std::cout << "Read report:\n" << report << "\n";
        project->Save(StringConversions::StringToWstring(output), KV_BcfVersion_2_1);
        std::cout << "Saved as BCF 2.1: " << SavedName(output) << "\n";
        return 0;
    } catch (const KV_Exception& e) {
        std::cerr << "Error " << e.GetErrorCode() << ": " << e.what() << "\n";
        const std::string report = project != nullptr ? ReadReport(*project) : std::string();
        if (!report.empty())
            std::cerr << "Read report:\n" << report << "\n";
        return 1;
    } catch (const std::exception& e) {
        std::cerr << "Error: " << e.what() << "\n";
        return 1;
    }
}
