#pragma once

// Schema validation with xmllint, many files in one run.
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
    std::vector<std::string> arguments = {"xmllint", "--noout", "--schema", schema};
    arguments.insert(arguments.end(), files.begin(), files.end());
    std::string said;
    int exitCode = 0;
    if (!RunCapturing(arguments, said, exitCode))
        return "xmllint could not be started";
    if (exitCode < 0)
        return "xmllint did not finish: " + said;
    if (exitCode != 0)
        return said.empty() ? "xmllint failed without a word" : said;
    return std::string();
}

} // namespace test_support
