#include "HostDriver.h"
#include "ProcessRunner.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace {

TEST(ProcessRunner, RunsByAbsolutePathWithoutAShell)
{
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
        int status;
    } cases[] = {
        {"/bin/sh", {"-c", "exit 3"}, 3},
        {"/bin/false", {}, 1},
        {"touch", {"x"}, -1},
        {"/no/such/program", {}, -1},
        {"", {}, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(runner.Run(c.program, c.arguments), c.status) << c.program;
}

TEST(ProcessRunner, RecordingRunnerTakesItsPlace)
{
    Host::RecordingRunner recording;
    recording.answer = 7;
    Host::ProcessRunner::Replace(&recording);
    EXPECT_EQ(Host::ProcessRunner::Current().Run("/usr/bin/open", {"https://example.invalid"}), 7);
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
    Host::Driver::SetEventLog(nullptr);
    EXPECT_EQ(lines, std::vector<std::string>{"run /usr/bin/xdg-open https://example.com/a b"});
}

} // namespace
