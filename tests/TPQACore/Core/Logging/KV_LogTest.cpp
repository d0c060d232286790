/*
 * Checks the core log end to end. A message written before any path is set must leave no file
 * behind. Each line carries a 25-character bracketed stamp and "] " before the text. Wide text is
 * written as UTF-8, printf-style arguments are formatted, a long message is cut to 1023
 * characters, and building an IssueFilterException adds a line of its own. Lines for the library
 * log stay out of the core log and the other way round.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <vector>
#include <string>

#include <boost/filesystem.hpp>

#include "Core/Common/IssueFilterException.h"
#include "Core/Logging/KV_Log.h"
#include "KV_Log.h"

namespace test_KV_Log {

namespace fs = boost::filesystem;
using FilterLog = Korvalith::Logging::KV_Log;

namespace {

// Yields an empty string when the file cannot be opened.
std::string Read(const fs::path& file)
{
    std::ifstream in(file.string());
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class FilterLogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Each test gets its own folder, so runs side by side never share log files.
        folder = fs::temp_directory_path() / fs::unique_path("filter-log-%%%%-%%%%");
        fs::create_directories(folder);
    }
    void TearDown() override
    {
        // Both paths are cleared before the folder is removed, so later writes do not go to a
        // deleted file.
        FilterLog::SetPath(L"");
        ::KV_Log::SetPath(L"");
        fs::remove_all(folder);
    }
    fs::path folder;
};

} // namespace

TEST_F(FilterLogTest, LinesAreStampedCutAndKeptApartFromTheLibraryLog)
{
    // This is written while no path is set; the last check ensures it did not become a file named
    // after the text.
    FilterLog::Write("before any path");
    FilterLog::SetPath((folder / "core.txt").wstring());
    ::KV_Log::SetPath((folder / "library.txt").wstring());

    FilterLog::Write(std::wstring(L"Zürich"));
    FilterLog::Write("%s=%d", "value", 42);
    FilterLog::Write("%s", std::string(2000, 'x').c_str());
    ::KV_Log::Write("library line");
    // The temporary is built only for the log line its construction writes.
    Korvalith::IssueFilter::IssueFilterException(1002, "the detail");

    const std::string core = Read(folder / "core.txt");
    std::istringstream lines(core);
    std::string line;
    std::vector<std::string> texts;
    while (std::getline(lines, line))
    {
        ASSERT_EQ('[', line[0]);
        // The stamp fills the first 25 characters after the bracket, and the message text starts
        // at offset 27.
        ASSERT_EQ("] ", line.substr(25, 2)) << line;
        texts.push_back(line.substr(27));
    }
    ASSERT_EQ(4u, texts.size());
    EXPECT_EQ("Zürich", texts[0]);
    EXPECT_EQ("value=42", texts[1]);
    EXPECT_EQ(std::string(1023, 'x'), texts[2]);
    EXPECT_EQ("IssueFilterException [1002]: the detail", texts[3]);
    EXPECT_EQ(std::string::npos, core.find("library line"));
    EXPECT_EQ(std::string::npos, Read(folder / "library.txt").find("detail"));
    EXPECT_FALSE(fs::exists(fs::current_path() / "before any path"));
}

} // namespace test_KV_Log
