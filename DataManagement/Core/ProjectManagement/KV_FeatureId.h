/*
 * Lists the numbered account features the server reports, each with its fixed number.
 */
#pragma once

namespace Korvalith_internal {

// Account features the server lists. The numbers are fixed; 25 is not used.
enum class KV_FeatureId : unsigned
{
    // Unknown takes 0, below every listed feature, which run 1 to 30.
    Unknown = 0,
    ReportsXlsPdfIssues = 1,
    ReportsXlsPdfActivities = 2,
    ReportsXlsPdfGraphs = 3,
    ReportsScheduledMailActivitiesProjectLeader = 4,
    ReportsXlsPdfBcfIssuesForNonProjectLeader = 5,
    ReportsCombineGraphAndPdf = 6,
    ProjectsUseSettingsTemplate = 7,
    ProjectsSetOwner = 8,
    AreaSetOwner = 9,
    IssuesSetClosingRights = 10,
    IssuesSetVisibility = 11,
    IssuesSetApprovalList = 12,
    IssuesMandatoryFields = 13,
    IssuesCustomFields = 14,
    GraphsSettingsAccess = 15,
    GraphsIssuesPerCompany = 16,
    GraphsIssuesPerPriority = 17,
    GraphsIssuesTimeToClose = 18,
    GraphsActivityOverTime = 19,
    GraphsIssuesOverTime = 20,
    GraphsCrossProject = 21,
    IntegrationsBim360 = 22,
    IntegrationsDropbox = 23,
    IntegrationsTrimbleConnect = 24,
    // Position and number part here: this is the 25th entry after Unknown but has number 26, so
    // numbers cannot be derived by counting.
    IntegrationsOneDriveBusiness = 26,
    PowerBiApi = 27,
    PowerBiApiActivity = 28,
    IssuesVisibilityFilter = 29,
    IdsEditor = 30
};

} // namespace Korvalith_internal
