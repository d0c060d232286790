// The outcome record of one server request.
#include <gtest/gtest.h>

#include <string>

#include "KV_OperationStatus.h"

namespace test_KV_OperationStatus {

using namespace Korvalith_internal;

// Server statuses 0 to 33 each have their own text. Numbers from 34 upward and negative numbers
// read "Undefined status error", checked at several points past the end and below zero.
TEST(KV_OperationStatusTest, StatusTextFollowsServerStatus)
{
    struct Row { int server; const wchar_t* text; };
    const Row table[] = {
        {0, L"OK"},
        {1, L"General server error"},
        {2, L"User authentication error"},
        {3, L"User identification error"},
        {4, L"Project identification error"},
        {5, L"Milestone identification error"},
        {6, L"Area identification error"},
        {7, L"Issue identification error"},
        {8, L"Issue status identification error"},
        {9, L"Issue type identification error"},
        {10, L"ViewPoint identification error"},
        {11, L"Document reference identification error"},
        {12, L"Upload error"},
        {13, L"Access rights error"},
        {14, L"BCF module error"},
        {15, L"Bad input parameters error"},
        {16, L"Database error"},
        {17, L"Issue parameter error"},
        {18, L"Invalid token error"},
        {19, L"Issue modified error"},
        {20, L"Publish flow error"},
        {21, L"Publish error: User is no longer allowed to modify this issue"},
        {22, L"Publish error: Issue can no longer be assigned to the specified user"},
        {23, L"Publish error: User is not allowed to change visibility"},
        {24, L"Publish error: This value is no longer valid for issue type"},
        {25, L"Publish error: This value is no longer valid for issue label"},
        {26, L"Publish error: This value is no longer valid for issue visibility"},
        {27, L"Publish error: This value is no longer valid for issue area"},
        {28, L"Publish error: This value is no longer valid for issue milestone"},
        {29, L"Publish error: The project is not longer active"},
        {30, L"Publish error: User is no longer allowed to close this issue"},
        {31, L"User authentication expired"},
        {32, L"Invalid authentication string"},
        {33, L"Publish error: This value is no longer valid for favorites set"},
        {34, L"Undefined status error"},
        {42, L"Undefined status error"},
        {57, L"Undefined status error"},
        {58, L"Undefined status error"},
        {32767, L"Undefined status error"},
        {-1, L"Undefined status error"},
        {-2, L"Undefined status error"},
    };
    for (const Row& row : table)
    {
        // Any int is cast to the enum, including values with no enumerator, so lookups outside the
        // named range are exercised too.
        const auto server = static_cast<KV_ServerOperationStatus>(row.server);

        KV_OperationStatus viaSetter;
        viaSetter.SetServerStatus(server);
        EXPECT_EQ(viaSetter.GetServerStatusString(), row.text) << "SetServerStatus " << row.server;

        KV_OperationStatus viaSetStatus;
        // The 404 transfer code shows that SetStatus takes the text from its second argument
        // alone.
        viaSetStatus.SetStatus(404, row.server);
        EXPECT_EQ(viaSetStatus.GetServerStatusString(), row.text) << "SetStatus " << row.server;

        // All three routes, setter, SetStatus and constructor, must give the same text for the
        // same number.
        const KV_OperationStatus viaConstructor(server, 0);
        EXPECT_EQ(viaConstructor.GetServerStatusString(), row.text) << "constructor " << row.server;
    }
}

TEST(KV_OperationStatusTest, SuccessNeedsBothStatusesZero)
{
    // A default-constructed status is false: its transfer code is 0 but its server status is
    // undefined, and its modification time is 0.
    KV_OperationStatus status;
    EXPECT_FALSE(status);
    EXPECT_EQ(status.GetCommStatus(), 0);
    EXPECT_EQ(status.GetServerStatus(), ServerStatusUndefined);
    EXPECT_EQ(status.GetServerStatusString(), L"Undefined status error");
    EXPECT_EQ(status.GetEpochMicroSecModifiedOn(), 0u);

    status.SetStatus(0, 0);
    // The boolean conversion is true only while both the transfer code and the server status are
    // 0.
    EXPECT_TRUE(status);
    EXPECT_EQ(status.GetServerStatusString(), L"OK");

    // The transfer result alone does not touch the text.
    status.SetCommStatus(404);
    EXPECT_FALSE(status);
    EXPECT_EQ(status.GetCommStatus(), 404);
    EXPECT_EQ(status.GetServerStatusString(), L"OK");

    status.SetCommStatus(0);
    EXPECT_TRUE(status);
    // A non-zero server status alone is enough to make the status false again.
    status.SetServerStatus(ServerGeneralError);
    EXPECT_FALSE(status);
}

TEST(KV_OperationStatusTest, StoresValuesInTheirWidths)
{
    // The constructor takes the server status first and widens a negative
    // transfer code with its sign.
    const KV_OperationStatus constructed(ServerIssueModified, -3);
    EXPECT_EQ(constructed.GetServerStatus(), ServerIssueModified);
    EXPECT_EQ(constructed.GetCommStatus(), -3L);

    // SetStatus keeps the full transfer code but only 16 bits of the server status.
    KV_OperationStatus status;
    // 4294967697 lies above the 32-bit range and is kept whole, while 65536 + 19 loses its upper
    // bits and reads back as 19, the issue-modified status.
    status.SetStatus(4294967697L, 65536 + 19);
    EXPECT_EQ(status.GetCommStatus(), 4294967697L);
    EXPECT_EQ(status.GetServerStatus(), ServerIssueModified);
    EXPECT_EQ(status.GetServerStatusString(), L"Issue modified error");

    status.SetEpochMicroSecModifiedOn(1700000000123456ULL);
    // The copy keeps the modification time and the server status text.
    const KV_OperationStatus copy = status;
    EXPECT_EQ(copy.GetEpochMicroSecModifiedOn(), 1700000000123456ULL);
    EXPECT_EQ(copy.GetServerStatusString(), L"Issue modified error");
}

} // namespace test_KV_OperationStatus
