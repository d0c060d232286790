/*
 * Tests the shared log buffer, which collects production and development lines and writes the
 * waiting production lines to the KV_Log file as one timed record. Appending the 51st waiting
 * line, of either kind, triggers that write, and the buffer is then empty. Flush writes at once,
 * even when nothing waits, and Clear discards without writing. GetInstance returns one buffer for
 * the whole process, so the fixture clears it before and after each test and points KV_Log at a
 * fresh file.
 */
#include "KV_LogBuffer.h"

#include "KV_Log.h"

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>
#include <boost/regex.hpp>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

namespace test_KV_LogBuffer {

namespace {

// Time that KV_Log puts once at the start of each record: weekday abbreviation, date and time in
// brackets.
const std::string recordTime = R"(\[[A-Z][a-z]{2}, \d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\] )";
// Per-line stamp from KV_LogLine, with milliseconds and the numeric UTC offset.
const std::string stamp = R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3}[+-]\d{4} : )";

class KV_LogBufferTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // XDG_DATA_HOME must be set; the folder is removed and recreated so each test starts with
        // no log file.
        const std::string folder = std::string(std::getenv("XDG_DATA_HOME")) + "/log-buffer";
        boost::filesystem::remove_all(folder);
        boost::filesystem::create_directories(folder);
        file = folder + "/log.txt";
        KV_Log::SetPath(std::wstring(file.begin(), file.end()));
        buffer = KV_LogBuffer::GetInstance();
        buffer->Clear();
    }
    void TearDown() override
    {
        buffer->Clear();
        KV_Log::SetPath(L"");
    }

    std::string Content() const
    {
        // Binary mode keeps each "\r\n" as two bytes for the patterns and CountLines.
        std::ifstream in(file, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    static size_t CountLines(const std::string& text)
    {
        size_t count = 0;
        // The search resumes two bytes past each match, so each CRLF pair is counted once; text
        // without one gives 0.
        for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 2))
            ++count;
        return count;
    }

    KV_LogBuffer* buffer = nullptr;
    std::string file;
};

} // namespace

TEST_F(KV_LogBufferTest, FiftyFirstLineWritesOneRecordInOrder)
{
    std::string expected = recordTime;
    for (int i = 0; i < 51; ++i) {
        if (i == 50) {
            // After 50 appends, still nothing is written.
            EXPECT_FALSE(boost::filesystem::exists(file)) << "written before the 51st line";
        }
        buffer->AppendLineProduction(std::vector<std::string>{"line", std::to_string(i)});
        expected += stamp + "line " + std::to_string(i) + " \r\n";
    }
    // One record: the record time once, the 51 stamped lines in order, then a closing line feed.
    EXPECT_TRUE(boost::regex_match(Content(), boost::regex(expected + "\n")));
    EXPECT_EQ(buffer->ToStringDevelopment(), "");
    EXPECT_EQ(buffer->GetInstance(), KV_LogBuffer::GetInstance());
}

TEST_F(KV_LogBufferTest, DevelopmentLinesCountButAreNeverWritten)
{
    for (int i = 0; i < 25; ++i) {
        buffer->AppendLineDevelopment(std::vector<std::wstring>{L"dev"});
        buffer->AppendLineProduction(std::vector<std::wstring>{L"prod"});
    }
    // The development view holds both kinds, 25 + 25 = 50 lines; the production view holds only
    // the 25 production lines, with no marker.
    EXPECT_EQ(CountLines(buffer->ToStringDevelopment()), 50u);
    EXPECT_EQ(CountLines(buffer->ToStringProduction()), 25u);
    EXPECT_EQ(buffer->ToStringProduction().find("DEVELOPMENT:"), std::string::npos);
    // ASCII text, so the wide and narrow views have equal lengths.
    EXPECT_EQ(buffer->ToWStringDevelopment().size(), buffer->ToStringDevelopment().size());
    EXPECT_EQ(buffer->ToWStringProduction().size(), buffer->ToStringProduction().size());
    EXPECT_FALSE(boost::filesystem::exists(file));

    // A development line as the 51st still triggers the write, but only the 25 production lines
    // reach the file.
    buffer->AppendLineDevelopment(std::vector<std::string>{"dev"});
    const std::string written = Content();
    EXPECT_EQ(CountLines(written), 25u);
    EXPECT_EQ(written.find("DEVELOPMENT:"), std::string::npos);
    EXPECT_EQ(buffer->ToStringDevelopment(), "");
}

TEST_F(KV_LogBufferTest, EmptyPartsAppendNothingAndNeverFlush)
{
    for (int i = 0; i < 50; ++i)
        buffer->AppendLineProduction(std::vector<std::string>{"x"});
    // Empty parts vectors add no line, so the count stays at 50; FlushBatch writes nothing at this
    // count.
    buffer->AppendLineProduction(std::vector<std::string>{});
    buffer->AppendLineDevelopment(std::vector<std::wstring>{});
    buffer->FlushBatch();
    EXPECT_FALSE(boost::filesystem::exists(file));
    EXPECT_EQ(CountLines(buffer->ToStringDevelopment()), 50u);
}

TEST_F(KV_LogBufferTest, FlushWritesWaitingLinesAndClearDropsThem)
{
    // With nothing waiting, Flush still writes a record holding only the record time and a line
    // feed.
    buffer->Flush();
    EXPECT_TRUE(boost::regex_match(Content(), boost::regex(recordTime + "\n"))) << Content();

    buffer->AppendLineProduction(std::vector<std::string>{"kept"});
    buffer->Flush();
    buffer->AppendLineProduction(std::vector<std::string>{"dropped"});
    // Clear discards "dropped", so the file ends with the record that holds "kept".
    buffer->Clear();
    EXPECT_EQ(buffer->ToStringDevelopment(), "");
    EXPECT_TRUE(boost::regex_match(Content(), boost::regex(recordTime + "\n" + recordTime + stamp + "kept \r\n\n")))
        << Content();
}

TEST_F(KV_LogBufferTest, UnconvertibleLineCostsOnlyItself)
{
    buffer->AppendLineProduction(std::vector<std::wstring>{L"before"});
    // A lone high surrogate has no UTF-8 form; only this line is left out of the record.
    buffer->AppendLineProduction(std::vector<std::wstring>{std::wstring(1, static_cast<wchar_t>(0xD800))});
    buffer->AppendLineProduction(std::vector<std::wstring>{L"after"});
    buffer->Flush();
    EXPECT_TRUE(boost::regex_match(Content(), boost::regex(recordTime + stamp + "before \r\n" + stamp + "after \r\n\n")))
        << Content();
}

TEST_F(KV_LogBufferTest, ConcurrentAppendsLoseAndTearNoLine)
{
    // 8 threads × 300 lines = 2400 production lines, mixed with development noise and batch
    // flushes.
    const int threads = 8;
    const int perThread = 300;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([this, t] {
            for (int i = 0; i < perThread; ++i) {
                buffer->AppendLineProduction(std::vector<std::string>{"t" + std::to_string(t), std::to_string(i)});
                if (i % 7 == 0)
                    buffer->AppendLineDevelopment(std::vector<std::string>{"noise"});
                if (i % 50 == 0)
                    buffer->FlushBatch();
            }
        });
    for (std::thread& worker : workers)
        worker.join();
    // Writes whatever the last batch flushes left waiting.
    buffer->Flush();

    std::istringstream in(Content());
    std::set<std::string> seen;
    std::vector<int> next(threads, 0);
    // The first line of a record carries the record time; getline splits at "\n" only, so each
    // line keeps its "\r".
    const boost::regex linePattern("(?:" + recordTime + ")?" + stamp + "t(\\d+) (\\d+) \r");
    std::string line;
    while (std::getline(in, line)) {
        // The line feed closing a record, or a record without lines.
        if (line.empty() || boost::regex_match(line, boost::regex(recordTime)))
            continue;
        boost::smatch match;
        ASSERT_TRUE(boost::regex_match(line, match, linePattern)) << line;
        const int thread = std::stoi(match[1].str());
        // Each thread's lines keep their order.
        EXPECT_EQ(std::stoi(match[2].str()), next[thread]++);
        seen.insert(line);
    }
    // Every line differs by thread and index, so 2400 distinct lines means none was lost or torn.
    EXPECT_EQ(seen.size(), static_cast<size_t>(threads * perThread));
}

} // namespace test_KV_LogBuffer
