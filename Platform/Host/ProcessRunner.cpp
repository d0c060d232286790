/*
 * Runs external programs through posix_spawn with a filtered copy of the environment and waits for
 * them. Current and Replace share one file-level pointer, which selects between the built-in
 * system runner and a runner put in its place. RecordingRunner and PrintingRunner override Run so
 * that nothing is started.
 */
#include "ProcessRunner.h"

#include "HostState.h"
#include "SecretSettings.h"

#include <cerrno>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace Host {

namespace {
ProcessRunner systemRunner;
ProcessRunner* current = nullptr;
} // namespace

int ProcessRunner::Run(const std::string& program, const std::vector<std::string>& arguments)
{
    // Only absolute paths are accepted, because posix_spawn (unlike posix_spawnp) does not search
    // PATH. A relative or empty name gives -1 without spawning anything.
    if (program.empty() || program[0] != '/')
        return -1;
    std::vector<char*> argv;
    // The argv entries borrow the strings' buffers, which live until Run returns. posix_spawn does
    // not write through them, so the const_cast is only there to match its signature.
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    // Both argv and the environment must end with a null entry for posix_spawn.
    argv.push_back(nullptr);
    // The program is not ours to trust with our secrets.
    std::vector<char*> environment;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry)
        if (!Platform::IsSecretSetting(*entry))
            environment.push_back(*entry);
    environment.push_back(nullptr);
    pid_t child = 0;
    if (posix_spawn(&child, program.c_str(), nullptr, nullptr, argv.data(), environment.data()) != 0)
        return -1;
    int status = 0;
    // A wait interrupted by a signal (EINTR) is retried. Any other wait error gives -1.
    while (waitpid(child, &status, 0) < 0)
        if (errno != EINTR)
            return -1;
    // A child ended by a signal, rather than by exit, reports -1 instead of a status.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

ProcessRunner& ProcessRunner::Current()
{
    // While no runner has been put in place, the file-level system runner answers.
    return current != nullptr ? *current : systemRunner;
}

void ProcessRunner::Replace(ProcessRunner* runner)
{
    // The pointer is not owned, so the caller must keep the runner alive until it is replaced or
    // null is passed.
    current = runner;
}

int RecordingRunner::Run(const std::string& program, const std::vector<std::string>& arguments)
{
    runs.push_back({program, arguments});
    return answer;
}

int PrintingRunner::Run(const std::string& program, const std::vector<std::string>& arguments)
{
    // Arguments are joined with single spaces and no quoting, so the single argument "a b" logs
    // the same as two arguments "a" and "b".
    std::string line = "run " + program;
    for (const std::string& argument : arguments)
        line += " " + argument;
    Log(line);
    return 0;
}

} // namespace Host
