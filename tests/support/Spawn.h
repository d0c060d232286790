#pragma once

// Starts a program with an argument vector, never through a shell.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include <string>
#include <vector>

extern char** environ;

namespace test_support {

namespace spawn_detail {

// The argument vector of arguments, which must outlive it.
inline std::vector<char*> Argv(std::vector<std::string>& arguments)
{
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    return argv;
}

} // namespace spawn_detail

// Starts arguments[0] (looked up on PATH unless it holds a '/') with the
// descriptors as its standard input, output and error (-1: the parent's).
// Other descriptors should be close-on-exec. The child's id, or -1.
inline pid_t Spawn(std::vector<std::string> arguments, int input, int output, int errors)
{
    std::vector<char*> argv = spawn_detail::Argv(arguments);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const int targets[] = {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO};
    const int sources[] = {input, output, errors};
    for (int at = 0; at < 3; ++at)
        if (sources[at] >= 0)
            posix_spawn_file_actions_adddup2(&actions, sources[at], targets[at]);
    pid_t child = -1;
    if (posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        child = -1;
    posix_spawn_file_actions_destroy(&actions);
    return child;
}

// Starts arguments[0] (a path) as Spawn does, its files limited to fileSize
// bytes (RLIMIT_FSIZE) and SIGXFSZ at its default action, as a shell's
// "ulimit -f" leaves a program: how it meets the limit is its own doing.
inline pid_t SpawnWithFileSizeLimit(std::vector<std::string> arguments, int input, int output, int errors,
                                    rlim_t fileSize)
{
    std::vector<char*> argv = spawn_detail::Argv(arguments);
    const int sources[] = {input, output, errors};
    const pid_t child = ::fork();
    if (child != 0)
        return child;
    // Only calls safe after a fork in a process with threads, up to the exec.
    for (int at = 0; at < 3; ++at)
        if (sources[at] >= 0 && ::dup2(sources[at], at) < 0)
            ::_exit(127);
    const struct rlimit limit = {fileSize, fileSize};
    struct sigaction initial = {};
    initial.sa_handler = SIG_DFL;
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0 || ::sigaction(SIGXFSZ, &initial, nullptr) != 0)
        ::_exit(127);
    ::execv(argv[0], argv.data());
    ::_exit(127);
}

// Runs arguments (as Spawn) to its end, its standard output and error
// together into output; false when it cannot be started. exitCode is its
// exit code, -1 when it did not end by exiting.
inline bool RunCapturing(std::vector<std::string> arguments, std::string& output, int& exitCode)
{
    output.clear();
    exitCode = -1;
    int channel[2];
    if (::pipe2(channel, O_CLOEXEC) != 0)
        return false;
    const pid_t child = Spawn(std::move(arguments), -1, channel[1], channel[1]);
    ::close(channel[1]);
    char buffer[4096];
    for (ssize_t got = 0; child > 0 && (got = ::read(channel[0], buffer, sizeof buffer)) != 0;)
    {
        if (got > 0)
            output.append(buffer, static_cast<std::size_t>(got));
        else if (errno != EINTR)
            break;
    }
    ::close(channel[0]);
    if (child <= 0)
        return false;
    int status = 0;
    if (::waitpid(child, &status, 0) == child && WIFEXITED(status))
        exitCode = WEXITSTATUS(status);
    return true;
}

} // namespace test_support
