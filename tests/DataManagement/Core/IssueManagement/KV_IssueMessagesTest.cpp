/*
 * Exercises the message list of an issue: adding errors and plain messages, which message counts
 * as the active error, clearing errors, turning publish failure codes into message codes and
 * texts, and the publish-in-progress flag that waiters block on. Each test gets a fresh offline
 * project and a TestIssue built in SetUp and released in TearDown, the issue before the project.
 * The threaded tests go through the bounded-wait helpers, so a hang ends as a failure instead of
 * stalling the run.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "support/BoundedWait.h"
#include "support/ExpectCode.h"
#include "support/TestIssue.h"
#include "support/TestManager.h"
#include "KV_ErrorMessages.h"
#include "KV_Exception.h"
#include "KV_Issue.h"
#include "KV_Message.h"
#include "KV_Project.h"
#include "KV_ProjectManager.h"

namespace test_KV_IssueMessages {

using namespace Korvalith_internal;

namespace {

using test_support::CodeOf;

// Largest 32-bit unsigned value; GetActiveErrorIndex returns it when no message is an active
// error.
const unsigned NONE = 4294967295u;

class KV_IssueMessages : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The project is given the fixture's manager, which is declared first and so is built
        // before the project and destroyed after it.
        project.reset(new KV_Project(&manager, KV_OperatingMode::OfflineFile, L"AC"));
        project->SetActiveUser(L"author@example.com");
        // The issue keeps the project pointer, so it must not outlive the project; TearDown
        // releases it first for that reason.
        issue.reset(new test_support::TestIssue(project.get(), L"", false));
    }
    void TearDown() override
    {
        issue.reset();
        project.reset();
    }

    test_support::TestManager manager{KV_OperatingMode::OfflineFile};
    std::unique_ptr<KV_Project> project;
    std::unique_ptr<test_support::TestIssue> issue;
};

// Tests that run threads.
using ThreadedIssueMessages = KV_IssueMessages;

TEST_F(KV_IssueMessages, NewIssueHasNoMessages)
{
    EXPECT_EQ(0u, issue->GetNumberOfMessages());
    EXPECT_FALSE(issue->HasActiveError());
    EXPECT_EQ(NONE, issue->GetActiveErrorIndex());
    // With no active error, GetActiveError reports NotSet by throwing instead of handing back a
    // message.
    EXPECT_EQ(KV_ErrorCode::NotSet, CodeOf([&] { issue->GetActiveError(); }));
    // Index 0 of an empty list is already out of range.
    EXPECT_EQ(KV_ErrorCode::OutOfRange, CodeOf([&] { issue->GetMessageByIndex(0); }));
}

TEST_F(KV_IssueMessages, ActiveErrorIsTheLastActiveMessage)
{
    issue->AddError(MessageIssueModified, ERROR_MSG_IssueModified);
    issue->AddMessage(L"note");
    EXPECT_EQ(2u, issue->GetNumberOfMessages());
    EXPECT_EQ(MessageInfo, issue->GetMessageByIndex(1)->GetCode());
    EXPECT_EQ(L"note", issue->GetMessageByIndex(1)->GetText());
    // The plain note at index 1 is active and newer than the error, so it becomes the active error
    // even though its code is MessageInfo.
    EXPECT_EQ(1u, issue->GetActiveErrorIndex());

    // Three messages, the second and third active: the third is the active error.
    issue->GetMessageByIndex(0)->Deactivate();
    issue->AddError(MessageForbidden, ERROR_MSG_Forbidden);
    EXPECT_EQ(2u, issue->GetActiveErrorIndex());
    EXPECT_EQ(MessageForbidden, issue->GetActiveError()->GetCode());
    EXPECT_EQ(ERROR_MSG_Forbidden, issue->GetActiveError()->GetText());

    // With the last one inactive the earlier active one is the error.
    issue->GetMessageByIndex(2)->Deactivate();
    EXPECT_EQ(1u, issue->GetActiveErrorIndex());
    // Three messages means valid indexes 0 to 2, so 3 is out of range.
    EXPECT_EQ(KV_ErrorCode::OutOfRange, CodeOf([&] { issue->GetMessageByIndex(3); }));
}

TEST_F(KV_IssueMessages, ClearErrorsKeepsTheMessages)
{
    issue->AddError(MessageGeneralError, ERROR_MSG_GeneralServerError);
    issue->AddError(MessageConnectionProblem, ERROR_MSG_ConnectionProblem);
    // ClearErrors deactivates the messages instead of removing them, so the count below stays 2
    // while no active error is left.
    issue->ClearErrors();
    EXPECT_EQ(2u, issue->GetNumberOfMessages());
    EXPECT_FALSE(issue->HasActiveError());
    EXPECT_EQ(NONE, issue->GetActiveErrorIndex());
    EXPECT_EQ(KV_ErrorCode::NotSet, CodeOf([&] { issue->GetActiveError(); }));
    // Messages are no change of the issue.
    EXPECT_FALSE(issue->HasChanges());
}

TEST_F(KV_IssueMessages, PublishErrorCodesBecomeMessages)
{
    struct Case
    {
        KV_ErrorCode errorCode;
        KV_MessageCode code;
        std::wstring text;
    };
    const Case cases[] = {
        {KV_ErrorCode::ConnectionProblem, MessageConnectionProblem, ERROR_MSG_ConnectionProblem},
        {KV_ErrorCode::Authentication, MessageAccessDenied, ERROR_MSG_Authentication},
        {KV_ErrorCode::GeneralServerError, MessageGeneralError, ERROR_MSG_GeneralServerError},
        {KV_ErrorCode::IssueModified, MessageIssueModified, ERROR_MSG_IssueModified},
        {KV_ErrorCode::EditRightRevoked, MessageEditRightRevoked, ERROR_MSG_EditRightRevoked},
        {KV_ErrorCode::IssueMilestoneUnavailable, MessageIssueMilestoneUnavailable,
         ERROR_MSG_ValueMadeUnavailableIssueMilestone},
        {KV_ErrorCode::ProjectNotActive, MessageProjectNotActive, ERROR_MSG_ProjectNotActive},
        {KV_ErrorCode::InvalidServer, MessageServerProblem, ERROR_MSG_InvalidServer},
        {KV_ErrorCode::Unrecognized, MessageServerProblem, ERROR_MSG_Unrecognized},
        {KV_ErrorCode::ClientIssueIdNotUnique, MessageClientIssueIdNotUnique, ERROR_MSG_ClientIssueIdNotUnique},
        {KV_ErrorCode::CustomSelect2Unavailable, MessageCustomSelect2Unavailable,
         ERROR_MSG_ValueMadeUnavailableCustomSelect2},
        {KV_ErrorCode::Forbidden, MessageForbidden, ERROR_MSG_Forbidden},
        {KV_ErrorCode::MandatoryOwner, MessageMandatoryOwnerNotSet, ERROR_MSG_ValueNullNotAllowedOnMandatoryFieldOwner},
        {KV_ErrorCode::MandatoryLabels, MessageMandatoryLabelsNotSet,
         ERROR_MSG_ValueNullNotAllowedOnMandatoryFieldLabels},
        // Failures the table names no message for still leave an error behind.
        {KV_ErrorCode::InvalidToken, MessageGeneralError, ERROR_MSG_InvalidToken},
        {KV_ErrorCode::ServerError, MessageGeneralError, ERROR_MSG_ServerError},
        {KV_ErrorCode::ValueNotAllowed, MessageGeneralError, ERROR_MSG_PublishFailed},
        {static_cast<KV_ErrorCode>(404), MessageGeneralError, ERROR_MSG_PublishFailed},
    };
    // All rows add to the same issue, so each newly added message is the last one and the active
    // error checked is always the row's own.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.errorCode);
        EXPECT_TRUE(issue->AddPublishError(c.errorCode));
        ASSERT_TRUE(issue->HasActiveError());
        EXPECT_EQ(c.code, issue->GetActiveError()->GetCode());
        EXPECT_EQ(c.text, issue->GetActiveError()->GetText());
    }
    const unsigned count = issue->GetNumberOfMessages();
    // KV_ErrorCode::None is refused: it returns false and adds no message.
    EXPECT_FALSE(issue->AddPublishError(KV_ErrorCode::None));
    EXPECT_EQ(count, issue->GetNumberOfMessages());
}

TEST_F(KV_IssueMessages, PublishStateAndInclusion)
{
    EXPECT_FALSE(issue->IsPublishActive());
    // ReturnsInTime fails the test if the wait blocks past the limit; with no publish running it
    // must return at once.
    test_support::ReturnsInTime([&] { issue->WaitForPublishToFinish(); }); // nothing to wait for

    EXPECT_FALSE(issue->IsIncludedInPublish());
    issue->IncludeInPublish(true);
    EXPECT_TRUE(issue->IsIncludedInPublish());
    EXPECT_FALSE(issue->HasChanges());
    issue->IncludeInPublish(false);
    EXPECT_FALSE(issue->IsIncludedInPublish());
}

TEST_F(ThreadedIssueMessages, WaitersBlockUntilThePublishEnds)
{
    // SetPublishing is the TestIssue hook that marks a publish as running until it is set back to
    // false.
    issue->SetPublishing(true);
    EXPECT_TRUE(issue->IsPublishActive());
    std::atomic<int> returned{0};
    auto wait = [&] {
        issue->WaitForPublishToFinish();
        ++returned;
    };
    test_support::BoundedThread first(wait);
    test_support::BoundedThread second(wait);
    // Neither can come back while the publish is active.
    EXPECT_EQ(0, returned.load());
    // Ending the publish releases both waiters; each Join is bounded, so a waiter that stays
    // blocked fails the test.
    issue->SetPublishing(false);
    first.Join();
    second.Join();
    EXPECT_EQ(2, returned.load());
    EXPECT_FALSE(issue->IsPublishActive());
}

TEST_F(ThreadedIssueMessages, MessagesAddedOnAWorkerWhileReading)
{
    // Enough messages that the reader loop below very likely overlaps with the worker's additions.
    const unsigned count = 2000;
    std::thread worker([&] {
        for (unsigned i = 0; i < count; ++i)
            issue->AddError(MessageGeneralError, std::to_wstring(i));
    });
    unsigned seen = 0;
    const auto end = std::chrono::steady_clock::now() + test_support::WAIT_LIMIT;
    // Polls until all 2000 messages are counted or WAIT_LIMIT passes, checking on each pass that
    // the newest counted message can be read.
    while (seen < count && std::chrono::steady_clock::now() < end)
    {
        seen = issue->GetNumberOfMessages();
        if (seen > 0)
        {
            // Every message already counted can be read, and one is active.
            EXPECT_NE(nullptr, issue->GetMessageByIndex(seen - 1));
            EXPECT_TRUE(issue->HasActiveError());
        }
    }
    worker.join();
    // After the join the last message added, index 1999 with text "1999", is the active error.
    EXPECT_EQ(count - 1, issue->GetActiveErrorIndex());
    EXPECT_EQ(std::to_wstring(count - 1), issue->GetActiveError()->GetText());
}

} // namespace

} // namespace test_KV_IssueMessages
