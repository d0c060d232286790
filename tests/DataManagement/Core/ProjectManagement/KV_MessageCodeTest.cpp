#include <gtest/gtest.h>

#include <cstdint>
#include <map>

#include "KV_MessageCode.h"

using namespace Korvalith_internal;

// The user interface chooses language texts by these numbers.
TEST(KV_MessageCodeTest, NumbersAreFixed)
{
    static_assert(sizeof(KV_MessageCode) == 4, "stored as a 32-bit integer");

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
    const std::map<int, KV_MessageCode> mapped = {
        {3, MessageAccessDenied},
        {4, MessageGeneralError},
        {28, MessageIssueModified},
        {30, MessageEditRightRevoked},
        {31, MessageAssignRightRevoked},
        {32, MessageChangeVisibilityNotAllowed},
        {34, MessageIssueTypeUnavailable},
        {35, MessageIssueLabelUnavailable},
        {36, MessageIssueVisibilityUnavailable},
        {37, MessageIssueAreaUnavailable},
        {38, MessageIssueMilestoneUnavailable},
        {39, MessageProjectNotActive},
        {40, MessageClosingRightRevoked},
        {61, MessageServerProblem},
        {62, MessageServerProblem},
        {68, MessageModifyClientIssueIdNotAllowed},
        {69, MessageClientIssueIdNotUnique},
        {75, MessageCustomSelect1Unavailable},
        {76, MessageCustomSelect2Unavailable},
        {77, MessageForbidden},
        {80, MessageMandatoryOwnerNotSet},
        {87, MessageMandatoryVisibilityNotSet},
        {94, MessageMandatoryLabelsNotSet},
    };

    // Every other code, success and the ends of the error space included, leaves no message.
    for (int errorCode = -1; errorCode <= 97; ++errorCode)
    {
        KV_MessageCode code = MessageInfo;
        const bool hasMessage = PublishErrorCodeToMessageCode(errorCode, code);
        const auto it = mapped.find(errorCode);
        if (it != mapped.end())
        {
            ASSERT_TRUE(hasMessage) << errorCode;
            EXPECT_EQ(code, it->second) << errorCode;
        }
        else if (errorCode >= 80 && errorCode <= 94)
        {
            ASSERT_TRUE(hasMessage) << errorCode;
            EXPECT_EQ(code, static_cast<KV_MessageCode>(errorCode - 55)) << errorCode;
        }
        else
        {
            EXPECT_FALSE(hasMessage) << errorCode;
            EXPECT_EQ(code, MessageInfo) << errorCode;
        }
    }
}
