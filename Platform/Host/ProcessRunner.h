#pragma once

#include <string>
#include <vector>

namespace Host {

// Runs a program by its absolute path with an argument vector, never through
// a shell, and waits for it. The program gets our environment without the
// secret settings (Platform::SECRET_SETTINGS). Tests put a recording runner in its place.
class ProcessRunner
{
public:
    virtual ~ProcessRunner() = default;
    // The exit status; -1 when the program could not be started (relative
    // path, missing program) or did not end normally.
    virtual int Run(const std::string& program, const std::vector<std::string>& arguments);

    // The runner in use; the system runner unless one was put in its place.
    static ProcessRunner& Current();
    // Puts a runner in place (not owned); null restores the system runner.
    static void Replace(ProcessRunner* runner);
};

// Records every run and answers with a set status.
class RecordingRunner : public ProcessRunner
{
public:
    struct Run_
    {
        std::string program;
        std::vector<std::string> arguments;
    };

    int Run(const std::string& program, const std::vector<std::string>& arguments) override;

    std::vector<Run_> runs;
    int answer = 0;
};

// Starts nothing: writes "run", the program and its arguments as one line to
// the host's event log and answers 0. The host program's sessions use it.
class PrintingRunner : public ProcessRunner
{
public:
    int Run(const std::string& program, const std::vector<std::string>& arguments) override;
};

} // namespace Host
