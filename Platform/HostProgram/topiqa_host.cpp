// The stand-in host: loads an add-on bundle, calls its entry points, then
// runs a script of driver operations from a file or stdin, printing every
// alert, file dialog and registration. Programs the add-on starts are printed
// with their argument vector, never run.
//
//   topiqa_host [--application-id N] [--version N] [--model FILE] [--pages DIR] BUNDLE [SCRIPT | -]
//
// The building model comes from the model file, the example model when none is named. With --pages the
// dumps and everything else the session prints go to files in DIR (made when missing; the transcript:
// <script>.log), and standard output shows one line per step and the number of checks that held.

#include "AddOnLoader.h"
#include "HostDriver.h"
#include "ProcessRunner.h"
#include "ScriptRunner.h"

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <memory>
#include <iostream>
#include <string>
#include <vector>

namespace {

const char* const usage =
    "usage: topiqa_host [--application-id N] [--version N] [--model FILE] [--pages DIR] BUNDLE [SCRIPT | -]\n";

// Sends standard output to a file until destroyed.
class OutputToFile
{
public:
    explicit OutputToFile(const std::string& path) : file(path, std::ios::trunc)
    {
        if (file)
            saved = std::cout.rdbuf(file.rdbuf());
    }
    ~OutputToFile()
    {
        if (saved != nullptr)
            std::cout.rdbuf(saved);
    }
    OutputToFile(const OutputToFile&) = delete;
    OutputToFile& operator=(const OutputToFile&) = delete;

    bool IsOpen() const { return saved != nullptr; }
    // The standard output as it was.
    std::streambuf* Terminal() const { return saved != nullptr ? saved : std::cout.rdbuf(); }

private:
    std::ofstream file;
    std::streambuf* saved = nullptr;
};

} // namespace

int main(int argc, char** argv)
{
    // Beyond a file size limit a write fails (EFBIG) and the add-on says so,
    // as on a full disk, rather than the host ending midway.
    std::signal(SIGXFSZ, SIG_IGN);
    std::vector<std::string> args(argv + 1, argv + argc);
    std::int32_t applicationId = APIAppl_ArchiCADID;
    short version = 25;
    std::size_t at = 0;
    std::string model = TOPIQA_EXAMPLE_MODEL;
    std::string pagesFolder;
    while (at + 1 < args.size()
           && (args[at] == "--application-id" || args[at] == "--version" || args[at] == "--model"
               || args[at] == "--pages"))
    {
        long number = 0;
        if (args[at] == "--model" || args[at] == "--pages")
        {
            (args[at] == "--model" ? model : pagesFolder) = args[at + 1];
            at += 2;
            continue;
        }
        if (!HostProgram::ToNumber(args[at + 1], number))
        {
            std::cerr << usage << HostProgram::scriptSyntax;
            return 2;
        }
        if (args[at] == "--application-id")
            applicationId = static_cast<std::int32_t>(number);
        else
            version = static_cast<short>(number);
        at += 2;
    }
    if (at >= args.size() || args.size() - at > 2) {
        std::cerr << usage << HostProgram::scriptSyntax;
        return 2;
    }
    const bool fromStdin = args.size() - at == 1 || args[at + 1] == "-";
    std::string scriptFolder = ".";
    std::string name = "stdin";
    if (!fromStdin)
    {
        const std::string& path = args[at + 1];
        const std::string::size_type slash = path.find_last_of('/');
        scriptFolder = slash == std::string::npos ? "." : path.substr(0, std::max<std::string::size_type>(slash, 1));
        name = slash == std::string::npos ? path : path.substr(slash + 1);
        name = name.substr(0, name.find_last_of('.'));
    }
    std::unique_ptr<OutputToFile> transcript;
    if (!pagesFolder.empty())
    {
        std::error_code ignored; // a folder that cannot be made shows as the transcript that cannot be written
        std::filesystem::create_directories(pagesFolder, ignored);
        transcript = std::make_unique<OutputToFile>(pagesFolder + "/" + name + ".log");
        if (!transcript->IsOpen())
        {
            std::cerr << "topiqa_host: cannot write " << pagesFolder << "/" << name << ".log\n";
            return 1;
        }
    }
    std::ostream terminal(transcript ? transcript->Terminal() : std::cout.rdbuf());

    Host::Driver::SetApplication(applicationId, version);
    Host::Driver::SetEventLog([](const std::string& line) { std::cout << line << "\n"; });
    // The add-on's opener shows what it would run instead of starting a browser.
    static Host::PrintingRunner printer;
    Host::ProcessRunner::Replace(&printer);

    Host::AddOnLoader loader;
    std::string error;
    if (!loader.Load(args[at], &error)) {
        std::cerr << "topiqa_host: " << error << "\n";
        return 1;
    }
    if (!Host::Driver::LoadModel(model, &error))
    {
        std::cerr << "topiqa_host: " << error << "\n";
        return 1;
    }
    std::ifstream file;
    if (!fromStdin) {
        file.open(args[at + 1]);
        if (!file) {
            std::cerr << "topiqa_host: cannot read " << args[at + 1] << "\n";
            return 1;
        }
    }
    std::istream& script = fromStdin ? std::cin : file;
    HostProgram::ScriptRunner runner(loader);
    runner.SetScriptFolder(scriptFolder);
    if (!pagesFolder.empty())
        runner.SetPagesFolder(pagesFolder, name);
    const auto failed = [&]() {
        std::cerr << "topiqa_host: " << name << ": " << error << "\n";
        if (transcript)
            std::cerr << "topiqa_host: what the session printed is in " << pagesFolder << "/" << name << ".log\n";
        return 1;
    };
    std::string line;
    int number = 0;
    while (std::getline(script, line)) {
        ++number;
        const std::string step = HostProgram::Abridged(line, 72);
        if (transcript && !step.empty() && step[0] != '#')
            terminal << std::setw(5) << number << "  " << step << std::endl;
        if (!runner.Run(line, number, error))
            return failed();
    }
    if (!runner.Finish(error))
        return failed();
    loader.Unload();
    if (transcript)
        terminal << name << ": " << runner.Checks() << " checks passed; " << runner.Pages().size() << " pages in "
                 << pagesFolder << std::endl;
    return 0;
}
