// The library's exception: message form, codes and what reaches the log.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "KV_Exception.h"
#include "KV_LogBuffer.h"
#include "KV_OperationStatus.h"
#include "StringConversions.h"

namespace test_KV_Exception {

using namespace Korvalith_internal;

namespace {

// The log buffer is a shared instance, so it is cleared before and after each test to hold only
// the lines that test caused.
class KV_ExceptionTest : public ::testing::Test
{
protected:
    void SetUp() override { KV_LogBuffer::GetInstance()->Clear(); }
    void TearDown() override { KV_LogBuffer::GetInstance()->Clear(); }

    // Returns the development rendering of the buffer; comparing it with the production rendering
    // shows which kind of line was written.
    static std::string Logged() { return KV_LogBuffer::GetInstance()->ToStringDevelopment(); }
    static std::string LoggedProduction() { return KV_LogBuffer::GetInstance()->ToStringProduction(); }

    // One buffered line carries the message as its only part.
    static std::string LineTail(const std::string& message) { return " : " + message + " \r\n"; }
};

} // namespace

TEST_F(KV_ExceptionTest, CodeAndTextFormTheMessage)
{
    struct Row
    {
        KV_ErrorCode code;
        const wchar_t* text;
        int http;
        const char* message;
        bool logged;
    };
    // The message is "KV_Exception: <code> (<text>)" with the code printed as a signed integer, so
    // codes such as 400 and -1 appear as given. The wide text is converted to UTF-8 in what().
    // GetHtmlErrorCode passes the third argument back unchanged.
    const Row table[] = {
        {KV_ErrorCode::OutOfRange, L"Index out of range", 0, "KV_Exception: 5 (Index out of range)", true},
        {KV_ErrorCode::OperationDenied, L"Publish is active", 0, "KV_Exception: 20 (Publish is active)", true},
        {static_cast<KV_ErrorCode>(400), L"{\"message\":\"bad\"}", 400, "KV_Exception: 400 ({\"message\":\"bad\"})",
         true},
        {static_cast<KV_ErrorCode>(-1), L"negative", 0, "KV_Exception: -1 (negative)", true},
        {KV_ErrorCode::None, L"", 0, "KV_Exception: 0 ()", true},
        {KV_ErrorCode::FileWrite, L"Caf\u00e9 \u20ac \U0001F600", 0,
         "KV_Exception: 9 (Caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80)", true},
        // Routine "not set" and "wrong JSON type" failures stay out of the log.
        {KV_ErrorCode::NotSet, L"Creator not set", 0, "KV_Exception: 6 (Creator not set)", false},
        {KV_ErrorCode::InvalidJsonType, L"Invalid type", 0, "KV_Exception: 72 (Invalid type)", false},
    };
    for (const Row& row : table)
    {
        // The buffer is cleared for each row so that it holds only this row's line.
        KV_LogBuffer::GetInstance()->Clear();
        const KV_Exception e(row.code, row.text, row.http);
        EXPECT_STREQ(e.what(), row.message);
        EXPECT_EQ(e.GetErrorCode(), row.code);
        EXPECT_EQ(e.GetHtmlErrorCode(), row.http);
        // GetErrorMsg gives the whole message in wide form.
        EXPECT_EQ(e.GetErrorMsg(), VARZO::StringConversions::StringToWstring(row.message));

        const std::string log = LoggedProduction();
        if (row.logged)
        {
            EXPECT_EQ(Logged(), log) << "only production lines are written";
            const std::string tail = LineTail(row.message);
            ASSERT_GE(log.size(), tail.size()) << row.message;
            // The line must end with " : " followed by the message; the part before that is not
            // checked.
            EXPECT_EQ(log.substr(log.size() - tail.size()), tail);
            EXPECT_EQ(log.find("\r\n"), log.size() - 2) << "exactly one line";
        }
        else
        {
            EXPECT_EQ(Logged(), "") << row.message;
        }
    }
    // The wide form is the whole message, not the bare text.
    EXPECT_EQ(KV_Exception(KV_ErrorCode::OutOfRange, L"Index out of range", 0).GetErrorMsg(),
              L"KV_Exception: 5 (Index out of range)");
}

TEST_F(KV_ExceptionTest, UnencodableTextStillGivesALoggedMessage)
{
    // A lone surrogate unit cannot be converted, so the text part comes out empty. The message is
    // still built and logged.
    const std::wstring lone(1, static_cast<wchar_t>(0xD800));
    const KV_Exception e(KV_ErrorCode::OutOfRange, lone, 0);
    EXPECT_STREQ(e.what(), "KV_Exception: 5 ()");
    EXPECT_NE(LoggedProduction().find(LineTail("KV_Exception: 5 ()")), std::string::npos);
}

TEST_F(KV_ExceptionTest, IndexRangeForm)
{
    struct Row { unsigned int index; unsigned int count; const char* message; };
    // The text reads "<index> Not in range 0 to <count - 1>" and is computed in unsigned
    // arithmetic: a count of 7 gives 0 to 6, and a count of 0 wraps to 4294967295. An index equal
    // to the count is reported too, and each of these exceptions is logged.
    const Row table[] = {
        {3, 7, "KV_Exception: 5 (3 Not in range 0 to 6)"},
        {7, 7, "KV_Exception: 5 (7 Not in range 0 to 6)"},
        {0, 0, "KV_Exception: 5 (0 Not in range 0 to 4294967295)"},
        {4294967295u, 1, "KV_Exception: 5 (4294967295 Not in range 0 to 0)"},
    };
    for (const Row& row : table)
    {
        KV_LogBuffer::GetInstance()->Clear();
        const KV_Exception e(row.index, row.count);
        EXPECT_STREQ(e.what(), row.message);
        EXPECT_EQ(e.GetErrorCode(), KV_ErrorCode::OutOfRange);
        EXPECT_EQ(e.GetHtmlErrorCode(), 0);
        const std::string log = LoggedProduction();
        const std::string tail = LineTail(row.message);
        ASSERT_GE(log.size(), tail.size());
        EXPECT_EQ(log.substr(log.size() - tail.size()), tail);
    }
}

// Built from a status, the message is the bare text with no prefix or code, and nothing is logged.
// Both codes choose the error: comm 404 and 500 carry over as the http code, and comm 6 gives
// ConnectionProblem. A server code such as 19 or 43 names its own error even beside comm 409,
// while the server codes -1 and 33 give GeneralServerError.
TEST_F(KV_ExceptionTest, FromOperationStatusCarriesBareTextAndIsNotLogged)
{
    struct Row
    {
        long comm;
        int server;
        KV_ErrorCode code;
        int http;
        const char* message;
    };
    const Row table[] = {
        {0, -1, KV_ErrorCode::GeneralServerError, 0, "General error on server"},
        {404, 0, KV_ErrorCode::InvalidServer, 404, "Invalid server"},
        {0, 0, KV_ErrorCode::None, 0, ""},
        {409, 19, KV_ErrorCode::IssueModified, 0, "Issue modified after retrieval"},
        {0, 43, KV_ErrorCode::MandatoryOwner, 0, "Mandatory field owner not set"},
        {0, 33, KV_ErrorCode::GeneralServerError, 0, "General error on server"},
        {6, 0, KV_ErrorCode::ConnectionProblem, 0, "Connection problem"},
        {500, 0, KV_ErrorCode::ServerError, 500, "Error occurred on server"},
    };
    for (const Row& row : table)
    {
        KV_OperationStatus status;
        status.SetStatus(row.comm, row.server);
        const KV_Exception e(status);
        EXPECT_STREQ(e.what(), row.message) << "comm " << row.comm << ", server " << row.server;
        EXPECT_EQ(e.GetErrorCode(), row.code);
        EXPECT_EQ(e.GetHtmlErrorCode(), row.http);
    }
    // None of these rows added a line to the log.
    EXPECT_EQ(Logged(), "");

    // A never-set status is the one a failed request leaves behind.
    const KV_Exception unset{KV_OperationStatus()};
    EXPECT_EQ(unset.GetErrorCode(), KV_ErrorCode::GeneralServerError);
    EXPECT_STREQ(unset.what(), "General error on server");
}

TEST_F(KV_ExceptionTest, DefaultIsEmptyAndSilent)
{
    // A default exception has empty text and code None, and it is not logged.
    const KV_Exception e;
    EXPECT_STREQ(e.what(), "");
    EXPECT_EQ(e.GetErrorCode(), KV_ErrorCode::None);
    EXPECT_EQ(e.GetHtmlErrorCode(), 0);
    EXPECT_EQ(e.GetErrorMsg(), L"");
    EXPECT_EQ(Logged(), "");
}

TEST_F(KV_ExceptionTest, ThrownByValueCaughtAsStdException)
{
    try
    {
        // Thrown by value, the exception is caught by reference to std::exception and recovered
        // with dynamic_cast.
        throw KV_Exception(KV_ErrorCode::NotActiveProject, ERROR_MSG_NotActiveProject, 0);
    }
    catch (const std::exception& caught)
    {
        const auto* e = dynamic_cast<const KV_Exception*>(&caught);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->GetErrorCode(), KV_ErrorCode::NotActiveProject);
        const KV_Exception copy = *e;
        EXPECT_STREQ(copy.what(), "KV_Exception: 13 (This operation can only be performed on the active project)");
        // The copy's what() points to a different buffer, so it stays valid independently of the
        // original.
        EXPECT_NE(copy.what(), e->what()) << "a copy owns its message";
    }
    // Built once, logged once: copying does not log again.
    const std::string log = LoggedProduction();
    // The first line break is at the very end, so construction logged exactly once and the copy
    // did not log.
    EXPECT_EQ(log.find("\r\n"), log.size() - 2);
}

} // namespace test_KV_Exception
