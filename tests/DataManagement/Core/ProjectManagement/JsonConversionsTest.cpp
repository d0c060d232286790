/*
 * Checks the conversions between field numbers, field ids and JSON member names, and the lookup
 * from feature text to feature id, against fixed tables. Each field row is checked in both
 * directions. The feature rows include near-miss texts, and each of those must fall back to number
 * 0.
 */
#include <gtest/gtest.h>

#include <string>

#include "JsonConversions.h"

namespace test_JsonConversions {

using namespace Korvalith_internal;

// Numbers 1 to 16 each map to one field id, while 0, 17 and the largest unsigned value all fall
// back to None. Only the built-in fields have member names: None and the four custom fields give
// an empty name.
TEST(JsonConversionsTest, FieldNumbersAndMemberNames)
{
    // Each row holds a number, the field id it must convert to, and the member name that field id
    // must convert back to.
    const struct
    {
        unsigned number;
        KV_FieldId field;
        const char* member;
    } cases[] = {
        {0, KV_FieldId::None, ""},
        {1, KV_FieldId::AssignedTo, "assigned_to"},
        {2, KV_FieldId::Title, "title"},
        {3, KV_FieldId::TopicStatus, "topic_status"},
        {4, KV_FieldId::TopicType, "topic_type"},
        {5, KV_FieldId::Stage, "stage"},
        {6, KV_FieldId::Area, "area"},
        {7, KV_FieldId::Priority, "priority"},
        {8, KV_FieldId::Visibility, "visibility"},
        {9, KV_FieldId::DueDate, "due_date"},
        {10, KV_FieldId::Description, "description"},
        {11, KV_FieldId::CustomSelect1, ""},
        {12, KV_FieldId::CustomSelect2, ""},
        {13, KV_FieldId::CustomText1, ""},
        {14, KV_FieldId::CustomText2, ""},
        {15, KV_FieldId::Labels, "labels"},
        {16, KV_FieldId::Approvers, "approvers"},
        {17, KV_FieldId::None, ""},
        {0xFFFFFFFFu, KV_FieldId::None, ""},
    };
    // A row checks number to field id first, then field id to member name. So the rows for 17 and
    // 0xFFFFFFFFu end up checking the empty name of None.
    for (const auto& c : cases) {
        // Failures are reported with the row's number, so a broken row can be told apart from the
        // others.
        SCOPED_TRACE(c.number);
        EXPECT_EQ(c.field, JsonConversions::ConvertFieldId(c.number));
        EXPECT_EQ(c.member, JsonConversions::ConvertFieldId(c.field));
    }
    // A number outside the enumerators has no member name either.
    EXPECT_EQ("", JsonConversions::ConvertFieldId(static_cast<KV_FieldId>(17)));
}

// Only the exact upper-case text of a feature finds it, and every other text converts to 0. Number
// 25 has no row here.
TEST(JsonConversionsTest, FeatureTextsMatchExactly)
{
    const struct
    {
        const wchar_t* text;
        unsigned number;
    } cases[] = {
        {L"REPORTS_XLS_PDF_ISSUES", 1},
        {L"REPORTS_XLS_PDF_ACTIVITIES", 2},
        {L"REPORTS_XLS_PDF_GRAPHS", 3},
        {L"REPORTS_SCHEDULED_MAIL_ACTIVITES_PROJECT_LEADER", 4},
        {L"REPORTS_XLS_PDF_BCF_ISSUES_FOR_NON_PROJECT_LEADER", 5},
        {L"REPORTS_COMBINE_GRAPH_AND_PDF", 6},
        {L"PROJECTS_USE_SETTINGS_TEMPLATE", 7},
        {L"PROJECTS_SET_OWNER", 8},
        {L"AREA_SET_OWNER", 9},
        {L"ISSUES_SET_CLOSING_RIGHTS", 10},
        {L"ISSUES_SET_VISIBILITY", 11},
        {L"ISSUES_SET_APPROVAL_LIST", 12},
        {L"ISSUES_MANDATORY_FIELDS", 13},
        {L"ISSUES_CUSTOM_FIELDS", 14},
        {L"GRAPHS_SETTINGS_ACCESS", 15},
        {L"GRAPHS_ISSUES_PER_COMPANY", 16},
        {L"GRAPHS_ISSUES_PER_PRIORITY", 17},
        {L"GRAPHS_ISSUES_TIME_TO_CLOSE", 18},
        {L"GRAPHS_ACTIVITY_OVER_TIME", 19},
        {L"GRAPHS_ISSUES_OVER_TIME", 20},
        {L"GRAPHS_CROSS_PROJECT", 21},
        {L"INTEGRATIONS_BIM360", 22},
        {L"INTEGRATIONS_DROPBOX", 23},
        {L"INTEGRATIONS_TRIMBLE_CONNECT", 24},
        {L"INTEGRATIONS_ONEDRIVE_BUSINESS", 26},
        {L"POWERBI_API", 27},
        {L"POWERBI_API_ACTIVITY", 28},
        {L"ISSUES_VISIBILITY_FILTER", 29},
        {L"IDS_EDITOR", 30},
        // Not listed: other case, surrounding blanks, one letter off, empty.
        {L"issues_custom_fields", 0},
        {L" ISSUES_CUSTOM_FIELDS", 0},
        {L"ISSUES_CUSTOM_FIELDS ", 0},
        {L"REPORTS_SCHEDULED_MAIL_ACTIVITIES_PROJECT_LEADER", 0},
        {L"", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::wstring(c.text).size());
        // The id is cast to unsigned so that each row can give its expected id as a plain number.
        EXPECT_EQ(c.number, static_cast<unsigned>(JsonConversions::ConvertFeatureId(c.text)));
    }
    // This text is eleven characters long, the last one a null. It is compared as a whole, so it
    // matches no feature even though its first ten characters spell a listed one.
    EXPECT_EQ(KV_FeatureId::Unknown, JsonConversions::ConvertFeatureId(std::wstring(L"IDS_EDITOR\0", 11)));
}

} // namespace test_JsonConversions
