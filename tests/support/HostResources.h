#pragma once

// Resource text for the stand-in host, loaded as a file the way the bundle's is.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "HostDriver.h"

namespace test_support {

// Writes the JSON to file (in the test's own folder) and has the host load it.
inline ::testing::AssertionResult LoadHostResources(const std::string& json, const std::string& file)
{
    std::ofstream(file) << json;
    std::string error;
    if (Host::Driver::LoadResources(file, &error))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << error;
}

} // namespace test_support
