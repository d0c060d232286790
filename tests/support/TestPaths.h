#pragma once

// Where the tests and benchmarks find the reference material and the build's
// products: read at run time from the paths file the build writes at its top
// (topiqa-paths.txt, found from the running program's folder upwards), not
// compiled in, so that a clone at another path compiles the same sources and
// the compiler cache serves it.
#include <unistd.h>

#include <fstream>
#include <map>
#include <stdexcept>
#include <string>

namespace test_support {

// The path the build's paths file gives for a key; throws when there is none.
inline std::string TestPath(const std::string& key)
{
    static const std::map<std::string, std::string> paths = [] {
        std::map<std::string, std::string> read;
        std::string folder(4096, '\0');
        const ssize_t length = readlink("/proc/self/exe", folder.data(), folder.size());
        folder.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
        for (std::size_t slash = folder.rfind('/'); slash != std::string::npos && slash > 0; slash = folder.rfind('/'))
        {
            folder.resize(slash);
            std::ifstream in(folder + "/topiqa-paths.txt");
            if (!in)
                continue;
            for (std::string line; std::getline(in, line);)
                if (const std::size_t equals = line.find('='); equals != std::string::npos)
                    read[line.substr(0, equals)] = line.substr(equals + 1);
            break;
        }
        return read;
    }();
    const auto found = paths.find(key);
    if (found == paths.end())
        throw std::runtime_error("no " + key + " in a topiqa-paths.txt above the test program (run it from its build)");
    return found->second;
}

// The shared reference material (its bcf folder holds the schemas and test archives).
inline std::string SharedDir() { return TestPath("shared"); }
// The built add-on bundle.
inline std::string BundleDir() { return TestPath("bundle"); }
// The checkout's examples folder (sample archive, example model).
inline std::string ExamplesDir() { return TestPath("source") + "/examples"; }
// The checkout's folder of the add-on's sources.
inline std::string AddOnSourceDir() { return TestPath("source") + "/ARCHICAD/ArchiCAD25"; }
// A program the build made, by its target's name (EchoArguments, topiqa_loopback).
inline std::string BuiltProgram(const std::string& target) { return TestPath(target); }

} // namespace test_support
