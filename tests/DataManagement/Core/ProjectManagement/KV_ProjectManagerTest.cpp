// The project manager's time-stamp display settings.
#include <gtest/gtest.h>

#include "KV_Exception.h"
#include "KV_ProjectManager.h"

using namespace Korvalith_internal;

TEST(KV_ProjectManagerTest, TimestampFormat)
{
    KV_ProjectManager manager;
    EXPECT_EQ(manager.GetTimestampFormatMode(), 2u);
    EXPECT_EQ(manager.GetTimestampFormatString(), L"");

    manager.SetTimestampFormat(6, L"  %DAY%.%MONTH%   %YEAR%\t%HOUR% ");
    EXPECT_EQ(manager.GetTimestampFormatMode(), 6u);
    EXPECT_EQ(manager.GetTimestampFormatString(), L"%DAY%.%MONTH% %YEAR% %HOUR%");

    for (unsigned mode : {10u, 4294967295u})
    {
        try
        {
            manager.SetTimestampFormat(mode, L"other");
            ADD_FAILURE() << "mode " << mode << " was accepted";
        }
        catch (const KV_Exception& e)
        {
            EXPECT_EQ(e.GetErrorCode(), 5);
            EXPECT_STREQ(e.what(), "KV_Exception: 5 (Mode out of range)");
        }
        EXPECT_EQ(manager.GetTimestampFormatMode(), 6u);
        EXPECT_EQ(manager.GetTimestampFormatString(), L"%DAY%.%MONTH% %YEAR% %HOUR%");
    }

    manager.SetTimestampFormat(9, L"");
    EXPECT_EQ(manager.GetTimestampFormatMode(), 9u);
    EXPECT_EQ(manager.GetTimestampFormatString(), L"");
}
