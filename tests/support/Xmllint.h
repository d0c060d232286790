#pragma once

// Schema validation with xmllint, many files in one run.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "Spawn.h"
#include "TestPaths.h"

namespace test_support {

// A reference schema of BCF by its set ("2.1", "relaxed-2.0", ...) and file name.
inline std::string BcfSchema(const std::string& set, const std::string& name)
{
    return test_support::SharedDir() + "/bcf/xsd/" + set + "/" + name;
}

// The reference schema of BCF 2.1 with this file name.
inline std::string Bcf21Schema(const std::string& name) { return BcfSchema("2.1", name); }

// Empty when xmllint finds every file valid against the schema, else what it said.
inline std::string Xmllint(const std::string& schema, const std::vector<std::string>& files)
{
    int channel[2];
    if (pipe2(channel, O_CLOEXEC) != 0)
        return "no pipe for xmllint";
    std::vector<std::string> arguments = {"xmllint", "--noout", "--schema", schema};
    arguments.insert(arguments.end(), files.begin(), files.end());
    const pid_t child = Spawn(arguments, -1, channel[1], channel[1]);
    close(channel[1]);
    std::string said;
    char buffer[4096];
    for (ssize_t read = 0; child > 0 && (read = ::read(channel[0], buffer, sizeof buffer)) > 0;)
        said.append(buffer, static_cast<std::size_t>(read));
    close(channel[0]);
    if (child <= 0)
        return "xmllint could not be started";
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return "xmllint did not finish: " + said;
    if (WEXITSTATUS(status) != 0)
        return said.empty() ? "xmllint failed without a word" : said;
    return std::string();
}

} // namespace test_support
