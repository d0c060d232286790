#include <gtest/gtest.h>

#include <string>

#include "KV_Message.h"
#include "KV_ProjectManager.h"

namespace test_KV_Message {

using namespace Korvalith_internal;

TEST(KV_MessageTest, ConstructionKeepsCodeAndTextAndStartsActive)
{
    const KV_Message plain;
    EXPECT_EQ(plain.GetCode(), MessageInfo);
    EXPECT_EQ(plain.GetText(), L"");
    EXPECT_TRUE(plain.IsActive());
    // Without a project manager the time still reads as an ISO 8601 UTC text.
    EXPECT_EQ(plain.GetTimestamp().substr(19), L"+00:00");

    KV_ProjectManager manager;
    std::wstring text = L"Enumerations could not be retrieved: \u00e9\U0001F600";
    KV_Message message(&manager, MessageGeneralError, text);
    text.clear();
    EXPECT_EQ(message.GetCode(), MessageGeneralError);
    EXPECT_EQ(message.GetText(), L"Enumerations could not be retrieved: \u00e9\U0001F600");
    EXPECT_TRUE(message.IsActive());

    message.Deactivate();
    EXPECT_FALSE(message.IsActive());
    message.Deactivate();
    EXPECT_FALSE(message.IsActive());
    EXPECT_EQ(message.GetCode(), MessageGeneralError);
}

TEST(KV_MessageTest, TimestampFollowsTheManagersCurrentMode)
{
    KV_ProjectManager manager;
    const KV_Message message(&manager, MessageIssueModified, L"Issue modified after retrieval");

    manager.SetTimestampFormat(8, L"");
    const std::wstring withMicroseconds = message.GetTimestamp();
    manager.SetTimestampFormat(9, L"");
    const std::wstring odata = message.GetTimestamp();

    // The same creation time, read in two modes: "...ss.ffffff+00:00" and "...ss.ffffffZ".
    ASSERT_EQ(withMicroseconds.size(), 32u);
    ASSERT_EQ(odata.size(), 27u);
    EXPECT_EQ(withMicroseconds.substr(0, 26), odata.substr(0, 26));
    EXPECT_EQ(withMicroseconds.substr(26), L"+00:00");
    EXPECT_EQ(odata.substr(26), L"Z");

    // The creation time is fixed at construction, not at reading.
    manager.SetTimestampFormat(8, L"");
    EXPECT_EQ(message.GetTimestamp(), withMicroseconds);
}

} // namespace test_KV_Message
