#pragma once

// Starts a program with an argument vector, never through a shell.
#include <spawn.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace test_support {

// Starts arguments[0] (looked up on PATH unless it holds a '/') with the
// descriptors as its standard input, output and error (-1: the parent's).
// Other descriptors should be close-on-exec. The child's id, or -1.
inline pid_t Spawn(std::vector<std::string> arguments, int input, int output, int errors)
{
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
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

} // namespace test_support
