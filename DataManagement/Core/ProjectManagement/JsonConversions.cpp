/*
 * Translates between the server's JSON vocabulary and the library's field and feature identifiers.
 * A field number becomes a KV_FieldId by a range check alone. A KV_FieldId becomes a topic member
 * name through a switch over twelve fields. A feature text becomes a KV_FeatureId by scanning
 * FEATURE_TEXTS, so a new feature needs a row there to be recognised.
 */
#include "JsonConversions.h"

#include "KV_RestKeys.h"

namespace Korvalith_internal {

namespace {

// One row of the feature table: an identifier and the exact text the server sends for it.
struct FeatureText
{
    KV_FeatureId id;
    const wchar_t* text;
};

// The texts as the server spells them (ACTIVITES included).
constexpr FeatureText FEATURE_TEXTS[] = {
    {KV_FeatureId::ReportsXlsPdfIssues, L"REPORTS_XLS_PDF_ISSUES"},
    {KV_FeatureId::ReportsXlsPdfActivities, L"REPORTS_XLS_PDF_ACTIVITIES"},
    {KV_FeatureId::ReportsXlsPdfGraphs, L"REPORTS_XLS_PDF_GRAPHS"},
    {KV_FeatureId::ReportsScheduledMailActivitiesProjectLeader, L"REPORTS_SCHEDULED_MAIL_ACTIVITES_PROJECT_LEADER"},
    {KV_FeatureId::ReportsXlsPdfBcfIssuesForNonProjectLeader, L"REPORTS_XLS_PDF_BCF_ISSUES_FOR_NON_PROJECT_LEADER"},
    {KV_FeatureId::ReportsCombineGraphAndPdf, L"REPORTS_COMBINE_GRAPH_AND_PDF"},
    {KV_FeatureId::ProjectsUseSettingsTemplate, L"PROJECTS_USE_SETTINGS_TEMPLATE"},
    {KV_FeatureId::ProjectsSetOwner, L"PROJECTS_SET_OWNER"},
    {KV_FeatureId::AreaSetOwner, L"AREA_SET_OWNER"},
    {KV_FeatureId::IssuesSetClosingRights, L"ISSUES_SET_CLOSING_RIGHTS"},
    {KV_FeatureId::IssuesSetVisibility, L"ISSUES_SET_VISIBILITY"},
    {KV_FeatureId::IssuesSetApprovalList, L"ISSUES_SET_APPROVAL_LIST"},
    {KV_FeatureId::IssuesMandatoryFields, L"ISSUES_MANDATORY_FIELDS"},
    {KV_FeatureId::IssuesCustomFields, L"ISSUES_CUSTOM_FIELDS"},
    {KV_FeatureId::GraphsSettingsAccess, L"GRAPHS_SETTINGS_ACCESS"},
    {KV_FeatureId::GraphsIssuesPerCompany, L"GRAPHS_ISSUES_PER_COMPANY"},
    {KV_FeatureId::GraphsIssuesPerPriority, L"GRAPHS_ISSUES_PER_PRIORITY"},
    {KV_FeatureId::GraphsIssuesTimeToClose, L"GRAPHS_ISSUES_TIME_TO_CLOSE"},
    {KV_FeatureId::GraphsActivityOverTime, L"GRAPHS_ACTIVITY_OVER_TIME"},
    {KV_FeatureId::GraphsIssuesOverTime, L"GRAPHS_ISSUES_OVER_TIME"},
    {KV_FeatureId::GraphsCrossProject, L"GRAPHS_CROSS_PROJECT"},
    {KV_FeatureId::IntegrationsBim360, L"INTEGRATIONS_BIM360"},
    {KV_FeatureId::IntegrationsDropbox, L"INTEGRATIONS_DROPBOX"},
    {KV_FeatureId::IntegrationsTrimbleConnect, L"INTEGRATIONS_TRIMBLE_CONNECT"},
    {KV_FeatureId::IntegrationsOneDriveBusiness, L"INTEGRATIONS_ONEDRIVE_BUSINESS"},
    {KV_FeatureId::PowerBiApi, L"POWERBI_API"},
    {KV_FeatureId::PowerBiApiActivity, L"POWERBI_API_ACTIVITY"},
    {KV_FeatureId::IssuesVisibilityFilter, L"ISSUES_VISIBILITY_FILTER"},
    {KV_FeatureId::IdsEditor, L"IDS_EDITOR"},
};

} // namespace

// The number is cast unchanged, so 5 gives the KV_FieldId whose value is 5; 0, and 17 and above,
// give None.
KV_FieldId JsonConversions::ConvertFieldId(unsigned number)
{
    if (number >= 1 && number <= 16)
        return static_cast<KV_FieldId>(number);
    return KV_FieldId::None;
}

std::string JsonConversions::ConvertFieldId(KV_FieldId field)
{
    // Twelve fields have a member name; None, the custom fields and any other value get an empty
    // string.
    switch (field) {
    case KV_FieldId::AssignedTo:
        return N_BCFAPI_ISSUE_ASSIGNED_TO;
    case KV_FieldId::Title:
        return N_BCFAPI_ISSUE_TITLE;
    case KV_FieldId::TopicStatus:
        return N_BCFAPI_ISSUE_STATUS;
    case KV_FieldId::TopicType:
        return N_BCFAPI_ISSUE_TYPE;
    case KV_FieldId::Stage:
        return N_BCFAPI_ISSUE_STAGE;
    case KV_FieldId::Area:
        return N_BCFAPI_ISSUE_AREA;
    case KV_FieldId::Priority:
        return N_BCFAPI_ISSUE_PRIORITY;
    case KV_FieldId::Visibility:
        return N_BCFAPI_ISSUE_VISIBILITY;
    case KV_FieldId::DueDate:
        return N_BCFAPI_ISSUE_DUE_DATE;
    case KV_FieldId::Description:
        return N_BCFAPI_ISSUE_DESCRIPTION;
    case KV_FieldId::Labels:
        return N_BCFAPI_ISSUE_LABELS;
    case KV_FieldId::Approvers:
        return N_BCFAPI_ISSUE_APPROVERS;
    default:
        return std::string();
    }
}

KV_FeatureId JsonConversions::ConvertFeatureId(const std::wstring& text)
{
    // Linear scan with a case-sensitive comparison of contents, so "ids_editor" gives Unknown.
    for (const FeatureText& entry : FEATURE_TEXTS) {
        if (text == entry.text)
            return entry.id;
    }
    return KV_FeatureId::Unknown;
}

} // namespace Korvalith_internal
