// Test entry point: every test run gets its own home, data and cache folders,
// so no test touches the real user's files, and every test a working folder
// of its own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <unistd.h>

#include <boost/filesystem.hpp>

namespace {

// Each test starts in a fresh, empty working folder under the run's home, and
// the folder goes when the test ends: what a test writes relative to the
// working folder meets neither another test's files nor those of another run
// of the program started in the same folder (shards run side by side).
class WorkingFolderPerTest : public ::testing::EmptyTestEventListener
{
public:
    explicit WorkingFolderPerTest(std::string root) : m_root(std::move(root)) {}

    void OnTestStart(const ::testing::TestInfo&) override
    {
        std::string pattern = m_root + "/test-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr || chdir(pattern.c_str()) != 0)
        {
            ADD_FAILURE() << "no working folder of its own under " << m_root;
            return;
        }
        m_folder = pattern;
    }

    void OnTestEnd(const ::testing::TestInfo&) override
    {
        // Between tests the run's own folder, never the one the run started in.
        if (chdir(m_root.c_str()) != 0)
            ADD_FAILURE() << "cannot return to " << m_root;
        boost::system::error_code ignored; // what a test made unremovable goes with the home
        if (!m_folder.empty())
            boost::filesystem::remove_all(m_folder, ignored);
        m_folder.clear();
    }

private:
    std::string m_root;
    std::string m_folder;
};

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);

    std::string pattern = (boost::filesystem::temp_directory_path() / "topiqa-test-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        return 2;
    const std::string home = pattern;
    for (const char* sub : {"data", "cache", "config", "work"})
        boost::filesystem::create_directories(home + "/" + sub);
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (home + "/cache").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);

    // Gtest keeps the folder the run started in for its output files and death tests.
    const std::string work = home + "/work";
    if (chdir(work.c_str()) != 0)
        return 2;
    ::testing::UnitTest::GetInstance()->listeners().Append(new WorkingFolderPerTest(work));

    const int result = RUN_ALL_TESTS();

    // Out of the home before it goes (it goes from inside it too).
    [[maybe_unused]] const int left = chdir(::testing::UnitTest::GetInstance()->original_working_dir());
    boost::system::error_code ec;
    boost::filesystem::remove_all(home, ec);
    return result;
}
