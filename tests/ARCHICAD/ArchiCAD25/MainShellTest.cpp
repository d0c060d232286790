#include "CData.h"
#include "Main.h"
#include "ProcessRunner.h"

#include "support/EnvironmentGuard.h"
#include "support/TempFolder.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace test_MainShell {

namespace {

namespace fs = boost::filesystem;

// Every accepted target is expected to reach this program.
const char* const opener = "/usr/bin/xdg-open";

// Spawns the echo program in place of the opener, through the system runner.
class EchoRunner : public Host::ProcessRunner
{
public:
    // Records the requested program but runs the built EchoArguments program with the same
    // arguments through the base runner, and returns that program's result.
    int Run(const std::string& program, const std::vector<std::string>& arguments) override
    {
        programs.push_back(program);
        return ProcessRunner::Run(test_support::BuiltProgram("EchoArguments"), arguments);
    }
    // Each program Run was asked for, in call order.
    std::vector<std::string> programs;
};

class ShellServices : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Main now runs programs through the recorder; TearDown puts nullptr back.
        Host::ProcessRunner::Replace(&runner);
        // Clears cached settings so each test reads them fresh.
        CData::Forget();
    }
    void TearDown() override
    {
        Host::ProcessRunner::Replace(nullptr);
        CData::Forget();
    }

    // Writes a one-byte file into the temp folder and returns its full path, so the file exists
    // when ShellOpen checks for it.
    std::string MakeFile(const std::string& name)
    {
        const std::string path = folder.Path() + "/" + name;
        std::ofstream(path) << "x";
        return path;
    }

    Host::RecordingRunner runner;
    test_support::TempFolder folder;
    EnvironmentGuard environment;
};

} // namespace

TEST_F(ShellServices, OnlyWebAddressesAndExistingFilesReachTheOpenerAsOneArgument)
{
    const std::string file = MakeFile("plan.pdf");
    // The file name holds quotes, $(...), backticks and a semicolon, yet it must still arrive as
    // one unchanged argument.
    const std::string odd = MakeFile("a \"b\" $(touch x) `id`; 'c'.png");
    const struct
    {
        std::string target;
        bool opened;
    } cases[] = {
        {"https://example.com/support?a=1&b=2", true},
        {"HTTP://EXAMPLE.COM", true},
        {"hTtPs://example.com", true},
        {"https://example.com/\"$(touch /tmp/x)\"`id`'", true},
        {file, true},
        {odd, true},
        {"", false},
        {"ftp://example.com", false},
        {"javascript:alert(1)", false},
        {"http:/example.com", false},
        {"--help", false},
        {"plan.pdf", false},
        {folder.Path() + "/missing.pdf", false},
        {"file://" + file, false},
    };
    for (const auto& c : cases) {
        // Cleared for each case, so the count checked below covers only that case.
        runner.runs.clear();
        EXPECT_EQ(Main::ShellOpen(GS::UniString(c.target), std::wstring()), c.opened) << c.target;
        if (c.opened) {
            ASSERT_EQ(runner.runs.size(), 1u) << c.target;
            EXPECT_EQ(runner.runs[0].program, opener);
            EXPECT_EQ(runner.runs[0].arguments, std::vector<std::string>{c.target});
        } else {
            EXPECT_TRUE(runner.runs.empty()) << c.target;
        }
    }
}

TEST_F(ShellServices, SuccessIsExitStatusZeroAndArgumentTextsAreRefused)
{
    // A non-empty argument text is refused before anything runs.
    EXPECT_FALSE(Main::ShellOpen("https://example.com", L"--args x"));
    EXPECT_TRUE(runner.runs.empty());
    // Every non-zero status, including a negative one, counts as failure.
    for (int status : {1, 4, -1}) {
        runner.answer = status;
        EXPECT_FALSE(Main::ShellOpen("https://example.com", std::wstring())) << status;
    }
}

TEST_F(ShellServices, WebAddressesGetTheirSchemeCaseSensitively)
{
    const struct
    {
        const wchar_t* url;
        const char* opened;
    } cases[] = {
        {L"www.example.com", "http://www.example.com"},
        {L"https://example.com", "https://example.com"},
        {L"http://example.com", "http://example.com"},
        {L"HTTPS://example.com", "http://HTTPS://example.com"},
    };
    for (const auto& c : cases) {
        runner.runs.clear();
        Main::StartUrl(c.url);
        ASSERT_EQ(runner.runs.size(), 1u) << c.opened;
        EXPECT_EQ(runner.runs[0].arguments, std::vector<std::string>{c.opened});
    }
}

TEST_F(ShellServices, HelpOpensTheSupportPageInTheUrlLanguage)
{
    // XDG_CONFIG_HOME must be set for the test run, because the settings path is built from it.
    const std::string settings = std::string(std::getenv("XDG_CONFIG_HOME")) + "/Varzo/Topiqa/Topiqa2-0.ini";
    fs::create_directories(fs::path(settings).parent_path());
    // A known language picks its own page; an unknown one falls back to the English page.
    const struct
    {
        const char* language;
        const char* page;
    } cases[] = {{"de", "https://www.korvalith.com/de/support"},
                 {"custom", "https://www.korvalith.com/en/support"}};
    for (const auto& c : cases) {
        std::ofstream(settings) << "[settings]\nLanguage=" << c.language << "\n";
        // Makes CData read the freshly written file again.
        CData::Forget();
        runner.runs.clear();
        Main::ShowHelp();
        Main::ShowHelpOnlineOffline();
        // Each of the two help entry points opens the page once.
        ASSERT_EQ(runner.runs.size(), 2u) << c.language;
        EXPECT_EQ(runner.runs[0].arguments, std::vector<std::string>{c.page});
        EXPECT_EQ(runner.runs[1].arguments, std::vector<std::string>{c.page});
    }
    fs::remove(settings);
}

TEST_F(ShellServices, TheSystemRunnerSpawnsWithThePlainArgumentVector)
{
    EchoRunner echo;
    // Swaps the recorder for the echo runner for this test only; TearDown still resets the runner
    // to nullptr.
    Host::ProcessRunner::Replace(&echo);
    const std::string written = folder.Path() + "/arguments.txt";
    // The echo program writes its arguments to the file this variable names.
    environment.Set("ECHO_ARGUMENTS_FILE", written.c_str());
    const std::string target = "https://example.com/?q=\"a b\"&x=$(id)`id`;'c'";
    EXPECT_TRUE(Main::ShellOpen(GS::UniString(target), std::wstring()));
    EXPECT_EQ(echo.programs, std::vector<std::string>{opener});
    std::ifstream in(written);
    // A single line equal to the target shows it arrived as one argument with no shell expansion.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), target + "\n");

    // The program's failure is the opener's failure.
    environment.Set("ECHO_ARGUMENTS_FILE", nullptr);
    // With the variable unset the echo program fails, so ShellOpen reports false.
    EXPECT_FALSE(Main::ShellOpen(GS::UniString(target), std::wstring()));
}

TEST_F(ShellServices, TheIssueServiceAddressIsOneSetting)
{
    environment.Set("TOPIQA_ISSUE_SERVER", nullptr);
    // When the variable is unset, the address falls back to the built-in host.
    EXPECT_EQ(Main::GetIssueServiceAddress(), GS::UniString("bcf.korvalith.com"));
    environment.Set("TOPIQA_ISSUE_SERVER", "127.0.0.1:8443");
    // When it is set, the address is the variable's text exactly as given.
    EXPECT_EQ(Main::GetIssueServiceAddress(), GS::UniString("127.0.0.1:8443"));
}

} // namespace test_MainShell
