/*
 * Pins the numeric values of KV_MessageCode and the mapping from KV_ErrorCode that
 * PublishErrorCodeToMessageCode performs. The first test walks the message codes in declaration
 * order and expects them to run from 0 upward without gaps. The second sweeps error numbers from
 * -1 to 97. It checks listed codes against a table and unlisted codes in the Mandatory range
 * against a fixed offset. Every other number must give false and leave the output argument
 * unchanged.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <map>

#include "KV_ErrorMessages.h"
#include "KV_MessageCode.h"

namespace test_KV_MessageCode {

using namespace Korvalith_internal;

// The user interface chooses language texts by these numbers.
TEST(KV_MessageCodeTest, NumbersAreFixed)
{
    // A static_assert fails at compile time, so a change in the enum's size breaks the build
    // rather than a test run.
    static_assert(sizeof(KV_MessageCode) == 4, "stored as a 32-bit integer");

    // These forty codes must equal 0 to 39 in exactly this order; inserting or moving one shifts
    // every later number.
    const KV_MessageCode inOrder[] = {
        MessageInfo, MessageGeneralError, MessageConnectionProblem, MessageIssueDataError, MessageIssueModified,
        MessageServerProblem, MessageIssueRetrieveFailed, MessageIssueMergeFailed, MessageAccessDenied,
        MessageEditRightRevoked, MessageAssignRightRevoked, MessageChangeVisibilityNotAllowed,
        MessageIssueTypeUnavailable, MessageIssueLabelUnavailable, MessageIssueVisibilityUnavailable,
        MessageIssueAreaUnavailable, MessageIssueMilestoneUnavailable, MessageProjectNotActive,
        MessageClosingRightRevoked, MessageFavoritesSetUnavailable, MessageModifyClientIssueIdNotAllowed,
        MessageClientIssueIdNotUnique, MessageCustomSelect1Unavailable, MessageCustomSelect2Unavailable,
        MessageForbidden, MessageMandatoryOwnerNotSet, MessageMandatoryTitleNotSet, MessageMandatoryStatusNotSet,
        MessageMandatoryTypeNotSet, MessageMandatoryMilestoneNotSet, MessageMandatoryAreaNotSet,
        MessageMandatoryPriorityNotSet, MessageMandatoryVisibilityNotSet, MessageMandatoryDeadlineNotSet,
        MessageMandatoryDescriptionNotSet, MessageMandatoryCustomSelect1NotSet,
        MessageMandatoryCustomSelect2NotSet, MessageMandatoryCustomText1NotSet,
        MessageMandatoryCustomText2NotSet, MessageMandatoryLabelsNotSet,
    };
    std::int32_t expected = 0;
    for (KV_MessageCode code : inOrder)
        EXPECT_EQ(static_cast<std::int32_t>(code), expected++);
}

TEST(KV_MessageCodeTest, PublishErrorCodesMapToMessages)
{
    // InvalidServer and Unrecognized both give MessageServerProblem, and Authentication gives
    // MessageAccessDenied rather than a code of its own name.
    const std::map<KV_ErrorCode, KV_MessageCode> mapped = {
        {KV_ErrorCode::Authentication, MessageAccessDenied},
        {KV_ErrorCode::GeneralServerError, MessageGeneralError},
        {KV_ErrorCode::IssueModified, MessageIssueModified},
        {KV_ErrorCode::EditRightRevoked, MessageEditRightRevoked},
        {KV_ErrorCode::AssignRightRevoked, MessageAssignRightRevoked},
        {KV_ErrorCode::ChangeVisibilityNotAllowed, MessageChangeVisibilityNotAllowed},
        {KV_ErrorCode::IssueTypeUnavailable, MessageIssueTypeUnavailable},
        {KV_ErrorCode::IssueLabelUnavailable, MessageIssueLabelUnavailable},
        {KV_ErrorCode::IssueVisibilityUnavailable, MessageIssueVisibilityUnavailable},
        {KV_ErrorCode::IssueAreaUnavailable, MessageIssueAreaUnavailable},
        {KV_ErrorCode::IssueMilestoneUnavailable, MessageIssueMilestoneUnavailable},
        {KV_ErrorCode::ProjectNotActive, MessageProjectNotActive},
        {KV_ErrorCode::ClosingRightRevoked, MessageClosingRightRevoked},
        {KV_ErrorCode::InvalidServer, MessageServerProblem},
        {KV_ErrorCode::Unrecognized, MessageServerProblem},
        {KV_ErrorCode::ModifyClientIssueIdNotAllowed, MessageModifyClientIssueIdNotAllowed},
        {KV_ErrorCode::ClientIssueIdNotUnique, MessageClientIssueIdNotUnique},
        {KV_ErrorCode::CustomSelect1Unavailable, MessageCustomSelect1Unavailable},
        {KV_ErrorCode::CustomSelect2Unavailable, MessageCustomSelect2Unavailable},
        {KV_ErrorCode::Forbidden, MessageForbidden},
        {KV_ErrorCode::MandatoryOwner, MessageMandatoryOwnerNotSet},
        {KV_ErrorCode::MandatoryVisibility, MessageMandatoryVisibilityNotSet},
        {KV_ErrorCode::MandatoryLabels, MessageMandatoryLabelsNotSet},
    };

    // Every other code, success and the ends of the error space included, leaves no message.
    for (int errorCode = -1; errorCode <= 97; ++errorCode)
    {
        // Starting from MessageInfo lets the last branch check that a failed lookup leaves the
        // output argument untouched.
        KV_MessageCode code = MessageInfo;
        const bool hasMessage = PublishErrorCodeToMessageCode(static_cast<KV_ErrorCode>(errorCode), code);
        const auto it = mapped.find(static_cast<KV_ErrorCode>(errorCode));
        if (it != mapped.end())
        {
            ASSERT_TRUE(hasMessage) << errorCode;
            EXPECT_EQ(code, it->second) << errorCode;
        }
        else if (errorCode >= ErrorNumber(KV_ErrorCode::MandatoryOwner)
                 && errorCode <= ErrorNumber(KV_ErrorCode::MandatoryLabels))
        {
            ASSERT_TRUE(hasMessage) << errorCode;
            // Mandatory error codes without their own table row map by a fixed offset: error
            // number k gives message number k - 55.
            EXPECT_EQ(code, static_cast<KV_MessageCode>(errorCode - 55)) << errorCode;
        }
        else
        {
            EXPECT_FALSE(hasMessage) << errorCode;
            EXPECT_EQ(code, MessageInfo) << errorCode;
        }
    }
}

} // namespace test_KV_MessageCode
