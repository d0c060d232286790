/*
 * Tests the static KV_Log writer. Write appends one record per call, prefixed with a bracketed
 * time, and passes that record without its line feed to the callback, even when no file can be
 * written. Error, FuncOpen and FuncClose write bare lines and skip the callback. Print goes to
 * stdout, and WriteArbitrary returns UTF-8 without touching the file. The path and callback are
 * process-wide, so the fixture resets both before and after each test.
 */
#include "KV_Log.h"

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>
#include <boost/regex.hpp>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace test_KV_Log {

namespace {

const std::string recordTime = R"(\[[A-Z][a-z]{2}, \d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\] )";

class KV_LogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = std::string(std::getenv("XDG_DATA_HOME")) + "/log-writer";
        boost::filesystem::remove_all(folder);
        boost::filesystem::create_directories(folder);
        file = folder + "/log.txt";
        KV_Log::SetPath(std::wstring(file.begin(), file.end()));
        KV_Log::SetLogCallback(nullptr);
    }
    void TearDown() override
    {
        KV_Log::SetPath(L"");
        KV_Log::SetLogCallback(nullptr);
    }

    std::string Content() const
    {
        std::ifstream in(file, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::string folder;
    std::string file;
};

} // namespace

TEST_F(KV_LogTest, WriteAppendsOneTimedRecordPerCall)
{
    KV_Log::Write(std::string("first"));
    // Wide text is written as UTF-8.
    KV_Log::Write(std::wstring(L"\u00e9t\u00e9"));
    KV_Log::Write("third");
    KV_Log::Write(L"fourth");
    EXPECT_TRUE(boost::regex_match(Content(),
        boost::regex(recordTime + "first\n" + recordTime + "\xc3\xa9t\xc3\xa9\n" + recordTime + "third\n" + recordTime + "fourth\n")))
        << Content();
    EXPECT_EQ(KV_Log::GetPath(), std::wstring(file.begin(), file.end()));
}

TEST_F(KV_LogTest, TraceRecordStartsWithLineTimestamp)
{
    // Trace puts a KV_LogLine-style stamp after the record time.
    KV_Log::Trace("traced");
    EXPECT_TRUE(boost::regex_match(Content(),
        boost::regex(recordTime + R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3}[+-]\d{4} : traced\n)")))
        << Content();
}

TEST_F(KV_LogTest, ErrorAndCallLinesHaveNoTimeAndSkipTheCallback)
{
    int calls = 0;
    KV_Log::SetLogCallback([&calls](std::wstring) { ++calls; });
    KV_Log::Error("bad", 7);
    KV_Log::FuncOpen("Connect");
    KV_Log::FuncClose();
    // These lines have no record time; FuncClose leaves a trailing blank after "call".
    EXPECT_EQ(Content(), "ERROR 7: bad\nopen api call Connect()\nclose api call \n");
    EXPECT_EQ(calls, 0);
}

TEST_F(KV_LogTest, CallbackGetsRecordWithoutLineFeedEvenWithoutFile)
{
    std::vector<std::wstring> received;
    KV_Log::SetLogCallback([&received](std::wstring text) { received.push_back(std::move(text)); });

    // An empty path means no file, and a path into a missing folder neither writes nor creates
    // that folder.
    KV_Log::SetPath(L"");
    KV_Log::Write("no file");
    KV_Log::SetPath(L"/nonexistent-folder/sub/log.txt");
    KV_Log::Write("missing folder");
    // Error skips the callback, so only the two Write records arrive.
    KV_Log::Error("dropped", 1);

    ASSERT_EQ(received.size(), 2u);
    const boost::wregex withTime(LR"(\[[A-Z][a-z]{2}, \d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\] no file)");
    EXPECT_TRUE(boost::regex_match(received[0], withTime));
    // 16 characters: "] " plus "missing folder".
    EXPECT_EQ(received[1].substr(received[1].size() - 16), L"] missing folder");
    EXPECT_FALSE(boost::filesystem::exists(file));
    EXPECT_FALSE(boost::filesystem::exists("/nonexistent-folder"));

    // An empty callable switches the callback off.
    KV_Log::SetLogCallback(nullptr);
    KV_Log::Write("quiet");
    EXPECT_EQ(received.size(), 2u);
}

TEST_F(KV_LogTest, PrintAndWriteArbitraryLeaveTheFileAlone)
{
    testing::internal::CaptureStdout();
    KV_Log::Print("to the console");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "to the console\n");

    // The wide euro sign comes back as its three UTF-8 bytes.
    EXPECT_EQ(KV_Log::WriteArbitrary(std::wstring(L"\u20ac")), "\xe2\x82\xac");
    EXPECT_EQ(KV_Log::WriteArbitrary(std::string("as is")), "as is");
    EXPECT_EQ(KV_Log::WriteArbitrary("chars"), "chars");
    EXPECT_FALSE(boost::filesystem::exists(file));
}

} // namespace test_KV_Log
