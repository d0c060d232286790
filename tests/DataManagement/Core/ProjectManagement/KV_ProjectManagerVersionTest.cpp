// The update check's statuses as the project manager keeps them, with a stand-in service.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>

#include "KV_Exception.h"
#include "KV_IAdminService.h"
#include "KV_TaskGetAvailableVersionInfo.h"
#include "TestManager.h"

namespace test_KV_ProjectManagerVersion {

using namespace Korvalith_internal;

namespace {

// Answers with a fixed text, or throws; records the thread and token it was called with.
struct StandInService : KV_IAdminService
{
    // Every service the factory makes writes into the same Record, which the test owns and reads
    // after the check.
    struct Record
    {
        std::thread::id thread;
        std::wstring token;
        int calls = 0;
    };

    // The token is stored when the service is built, so the test can compare it with the manager's
    // full client token.
    StandInService(Record& target, const std::wstring& token, bool failing) : record(target), fail(failing)
    {
        record.token = token;
    }

    void GetAvailableVersionInfo(KV_TaskGetAvailableVersionInfo* task) override
    {
        // The thread id is taken on each call, so the test can tell whether the call ran away from
        // the test's own thread.
        record.thread = std::this_thread::get_id();
        ++record.calls;
        // A failing service throws before SetAvailableVersionInfo, so the task never receives any
        // version text.
        if (fail)
            throw KV_Exception(KV_ErrorCode::NoSupportedApiVersion, L"service failed", 0);
        // The test expects this text to give the status NewerVersionAvailable and the download URL
        // from its Location element.
        task->SetAvailableVersionInfo(L"<Version>7.0.6.0</Version><Location>https://get/it</Location>");
    }

    // A reference, so the Record must outlive the service.
    Record& record;
    bool fail;
};

TEST(ProjectManagerVersionTest, CheckRunsOnAThreadOfItsOwnWithTheFullToken)
{
    test_support::TestManager manager;
    StandInService::Record record;
    manager.SetAdminServiceFactory([&record](const std::wstring& token) {
        return std::make_unique<StandInService>(record, token, false);
    });
    // The checks right after this call expect the check to have finished, with exactly one service
    // call, by the time the call returns.
    manager.StartGetAvailableAddOnVersion();
    EXPECT_EQ(manager.GetVersionCheckStatus(), KV_VersionCheckStatus::NewerVersionAvailable);
    EXPECT_EQ(manager.GetAddOnDownloadUrl(), L"https://get/it");
    EXPECT_EQ(record.calls, 1);
    EXPECT_NE(record.thread, std::this_thread::get_id());
    EXPECT_EQ(record.token, manager.GetFullClientToken());
    EXPECT_TRUE(manager.GetAvailableAddOnVersion().empty());
}

TEST(ProjectManagerVersionTest, ExceptionLeavesTheStatusChecking)
{
    test_support::TestManager manager;
    StandInService::Record record;
    manager.SetAdminServiceFactory([&record](const std::wstring& token) {
        return std::make_unique<StandInService>(record, token, true);
    });
    // The URL is set beforehand so the test can show that a failed check leaves it unchanged.
    manager.SetAddOnDownloadUrl(L"earlier");
    EXPECT_EQ(manager.GetVersionCheckStatus(), KV_VersionCheckStatus::NotStarted);
    manager.StartGetAvailableAddOnVersion();
    EXPECT_EQ(manager.GetVersionCheckStatus(), KV_VersionCheckStatus::Checking);
    EXPECT_EQ(manager.GetAddOnDownloadUrl(), L"earlier");

    // Run directly, the failing task reports false but still reaches Finished.
    KV_TaskGetAvailableVersionInfo task(0, L"token", &manager);
    task.Execute();
    EXPECT_FALSE(task.GetResult());
    EXPECT_EQ(task.GetState(), KV_TaskState::Finished);
}

TEST(ProjectManagerVersionTest, WithoutAServiceTheCheckEndsAsAfterAFailedCall)
{
    test_support::TestManager manager;
    // No factory is set here, yet the task reports success and clears the download URL.
    KV_TaskGetAvailableVersionInfo task(0, L"token", &manager);
    task.Execute();
    EXPECT_TRUE(task.GetResult());
    EXPECT_EQ(task.GetState(), KV_TaskState::Finished);
    EXPECT_EQ(manager.GetVersionCheckStatus(), KV_VersionCheckStatus::NoNewerVersion);
    EXPECT_EQ(manager.GetAddOnDownloadUrl(), L"");
}

} // namespace

} // namespace test_KV_ProjectManagerVersion
