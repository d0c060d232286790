#pragma once

// Schema validation with xmllint, many files in one run.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace test_support {

// A reference schema of BCF by its set ("2.1", "relaxed-2.0", ...) and file name.
inline std::string BcfSchema(const std::string& set, const std::string& name)
{
    return std::string(TOPIQA_SHARED_DIR) + "/bcf/xsd/" + set + "/" + name;
}

// The reference schema of BCF 2.1 with this file name.
inline std::string Bcf21Schema(const std::string& name) { return BcfSchema("2.1", name); }

// Empty when xmllint finds every file valid against the schema, else what it said.
inline std::string Xmllint(const std::string& schema, const std::vector<std::string>& files)
{
    int channel[2];
    if (pipe(channel) != 0)
        return "no pipe for xmllint";
    std::vector<std::string> arguments = {"xmllint", "--noout", "--schema", schema};
    arguments.insert(arguments.end(), files.begin(), files.end());
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, channel[0]);
    posix_spawn_file_actions_adddup2(&actions, channel[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, channel[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, channel[1]);
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, "xmllint", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(channel[1]);
    std::string said;
    char buffer[4096];
    for (ssize_t read = 0; spawned == 0 && (read = ::read(channel[0], buffer, sizeof buffer)) > 0;)
        said.append(buffer, static_cast<std::size_t>(read));
    close(channel[0]);
    if (spawned != 0)
        return "xmllint could not be started";
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return "xmllint did not finish: " + said;
    if (WEXITSTATUS(status) != 0)
        return said.empty() ? "xmllint failed without a word" : said;
    return std::string();
}

} // namespace test_support
