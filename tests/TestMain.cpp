// Test entry point: every test run gets its own home, data and cache folders,
// so no test touches the real user's files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

#include <boost/filesystem.hpp>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);

    std::string pattern = (boost::filesystem::temp_directory_path() / "topiqa-test-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        return 2;
    const std::string home = pattern;
    for (const char* sub : {"data", "cache", "config"})
        boost::filesystem::create_directories(home + "/" + sub);
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (home + "/cache").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);

    const int result = RUN_ALL_TESTS();

    boost::system::error_code ec;
    boost::filesystem::remove_all(home, ec);
    return result;
}
