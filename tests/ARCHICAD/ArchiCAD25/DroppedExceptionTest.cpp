/*
 * Checks that LogDroppedException logs the given place together with the exception currently being
 * handled. A std::exception contributes its message, a KV_Exception its type name, and any other
 * thrown value "unknown exception". Called outside a catch block, it logs "none" and returns
 * normally. The fixture reads the captured log through Content.
 */
#include "DroppedException.h"

#include "KV_Exception.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

namespace test_DroppedException {

namespace {

class DroppedExceptionTest : public ::testing::Test
{
protected:
    std::string Content() const { return log.Content(); }

    test_support::LogCapture log;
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
        {[] { throw Korvalith_internal::KV_Exception(KV_ErrorCode::OutOfRange, L"refused", 0); },
         "dropped exception in Step A: KV_Exception"},
        {[] { throw 42; }, "dropped exception in Step A: unknown exception"},
    };
    for (const Case& one : cases)
    {
        // Clearing before each case stops a line left by an earlier case from satisfying this
        // case's find.
        log.Clear();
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
    // No exception is in flight here, and the call must still return so that the check below runs.
    LogDroppedException("Step B");
    EXPECT_NE(Content().find("dropped exception in Step B: none"), std::string::npos) << Content();
}

} // namespace test_DroppedException
