#include "DroppedException.h"

#include "KV_Exception.h"
#include "KV_Log.h"

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>

namespace {

class DroppedExceptionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = std::string(std::getenv("XDG_DATA_HOME")) + "/dropped-exception";
        boost::filesystem::remove_all(folder);
        boost::filesystem::create_directories(folder);
        file = folder + "/log.txt";
        previous = KV_Log::GetPath();
        KV_Log::SetPath(std::wstring(file.begin(), file.end()));
    }
    void TearDown() override { KV_Log::SetPath(previous); }

    std::string Content() const
    {
        std::ifstream in(file, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::string folder;
    std::string file;
    std::wstring previous;
};

} // namespace

TEST_F(DroppedExceptionTest, TheLogNamesThePlaceAndTheException)
{
    struct Case
    {
        std::function<void()> raise;
        std::string expected;
    };
    const Case cases[] = {
        {[] { throw std::runtime_error("half-made comment"); }, "dropped exception in Step A: half-made comment"},
        {[] {
             throw Korvalith_internal::KV_Exception(KV_ErrorCode::OutOfRange, L"refused", 0);
         },
         "dropped exception in Step A: KV_Exception"},
        {[] { throw 42; }, "dropped exception in Step A: unknown exception"},
    };
    for (const Case& one : cases)
    {
        boost::filesystem::remove(file);
        try
        {
            one.raise();
        }
        catch (...)
        {
            LogDroppedException("Step A");
        }
        EXPECT_NE(Content().find(one.expected), std::string::npos) << Content();
    }
}

TEST_F(DroppedExceptionTest, OutsideACatchBlockItSaysSoAndDoesNotEnd)
{
    LogDroppedException("Step B");
    EXPECT_NE(Content().find("dropped exception in Step B: none"), std::string::npos) << Content();
}
