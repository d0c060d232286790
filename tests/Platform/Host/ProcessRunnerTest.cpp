/*
 * Tests the runner that starts programs without a shell: each argument reaches the program as one
 * word, the return value is the program's exit status, and a relative, missing or empty program
 * path gives -1. Host::ProcessRunner::Current() hands out the runner in use. Replace swaps in
 * another, such as a RecordingRunner that stores each call and returns its preset answer; after
 * Replace(nullptr), Current() no longer returns it. Other tests check that a started program
 * inherits the environment minus the secret variables, and that PrintingRunner only writes its
 * command line to the driver's event log.
 */
#include "HostDriver.h"
#include "ProcessRunner.h"
#include "support/EnvironmentGuard.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>

namespace test_ProcessRunner {

namespace {

TEST(ProcessRunner, RunsByAbsolutePathWithoutAShell)
{
    // The ';' and the second command would, under a shell, also create "injected" in HOME; the
    // checks below find only the whole name created.
    const std::string marker = std::string(std::getenv("HOME")) + "/ran; touch injected";
    Host::ProcessRunner& runner = Host::ProcessRunner::Current();
    // The argument reaches the program as one word: nothing is interpreted.
    EXPECT_EQ(runner.Run("/usr/bin/touch", {marker}), 0);
    EXPECT_TRUE(std::ifstream(marker).good());
    EXPECT_FALSE(std::ifstream(std::string(std::getenv("HOME")) + "/injected").good());
    const struct
    {
        const char* program;
        std::vector<std::string> arguments;
        // -1 when the program could not be started, otherwise its exit status.
        int status;
    } cases[] = {
        {"/bin/sh", {"-c", "exit 3"}, 3},
        {"/bin/false", {}, 1},
        {"touch", {"x"}, -1},
        {"/no/such/program", {}, -1},
        {"", {}, -1},
    };
    // The program is streamed into the failure message, so a failing row can be told apart.
    for (const auto& c : cases)
        EXPECT_EQ(runner.Run(c.program, c.arguments), c.status) << c.program;
}

// A started program sees our environment but none of the secret settings.
TEST(ProcessRunner, SecretSettingsStayBehind)
{
    const char* const secrets[] = {"TOPIQA_CLIENT_SECRET", "TOPIQA_ADMIN_SERVICE_CREDENTIAL", "TOPIQA_SCRAMBLER_KEY"};
    EnvironmentGuard environment;
    for (const char* name : secrets)
        environment.Set(name, "s3cret-value");
    // Shares a secret's name as a prefix yet must survive, so the filter has to match whole names.
    environment.Set("TOPIQA_CLIENT_SECRET_NOT", "plain");
    environment.Set("TOPIQA_ISSUE_SERVER", "https://issues.example");
    const std::string file = std::string(std::getenv("HOME")) + "/environment.txt";
    // The target file goes in as $0 rather than being spliced into the script text.
    ASSERT_EQ(Host::ProcessRunner::Current().Run("/bin/sh", {"-c", "/usr/bin/env > \"$0\"", file}), 0);
    std::ifstream in(file);
    std::set<std::string> names;
    std::string all;
    for (std::string line; std::getline(in, line);)
    {
        // The name is the text before the first '='; a line without '=' keeps the whole line.
        names.insert(line.substr(0, line.find('=')));
        all += line + "\n";
    }
    for (const char* name : secrets)
        EXPECT_EQ(names.count(name), 0u) << name;
    // The value must not appear under any other name either.
    EXPECT_EQ(all.find("s3cret-value"), std::string::npos);
    EXPECT_EQ(names.count("TOPIQA_CLIENT_SECRET_NOT"), 1u);
    EXPECT_EQ(names.count("TOPIQA_ISSUE_SERVER"), 1u);
    // HOME shows that the rest of the environment is passed on.
    EXPECT_EQ(names.count("HOME"), 1u);
}

TEST(ProcessRunner, RecordingRunnerTakesItsPlace)
{
    Host::RecordingRunner recording;
    recording.answer = 7;
    Host::ProcessRunner::Replace(&recording);
    EXPECT_EQ(Host::ProcessRunner::Current().Run("/usr/bin/open", {"https://example.invalid"}), 7);
    // Undone before the asserts, so that a failing check cannot leave Current() pointing at a
    // local that dies with the test.
    Host::ProcessRunner::Replace(nullptr);
    ASSERT_EQ(recording.runs.size(), 1u);
    EXPECT_EQ(recording.runs[0].arguments, std::vector<std::string>{"https://example.invalid"});
    EXPECT_NE(&Host::ProcessRunner::Current(), &recording);
}

TEST(ProcessRunner, PrintingRunnerLogsTheVectorAndStartsNothing)
{
    std::vector<std::string> lines;
    Host::Driver::SetEventLog([&lines](const std::string& line) { lines.push_back(line); });
    Host::PrintingRunner printer;
    EXPECT_EQ(printer.Run("/usr/bin/xdg-open", {"https://example.com/a b"}), 0);
    // Cleared before lines goes out of scope, since the log callback holds it by reference.
    Host::Driver::SetEventLog(nullptr);
    // "run", the program and the arguments are joined by single blanks, with no quoting: the blank
    // inside the argument stays as it is.
    EXPECT_EQ(lines, std::vector<std::string>{"run /usr/bin/xdg-open https://example.com/a b"});
}

} // namespace

} // namespace test_ProcessRunner
