/*
 * Fetches the active project's IDS specification sets through a connection. The connection must be
 * valid and have an active project. The project's GUID is narrowed to a string, encoded as one
 * path segment and placed in the address from GetSpecificationsUrl, and the connection runs the
 * GET.
 */
#include "KV_IdsApiExecutor.h"

#include "KV_Exception.h"
#include "KV_HttpRequestHandler.h"
#include "KV_IBcfApi.h"
#include "KV_IProject.h"
#include "KV_IProjectManager.h"
#include "KV_OperationStatus.h"
#include "KV_RequestData.h"
#include "KV_RestConstants.h"
#include "StringConversions.h"

namespace Korvalith_internal {

std::shared_ptr<KV_RequestData> KV_IdsApiExecutor::GetIDSSpecifications(KV_IBcfApi& api) const
{
    if (!api.IsConnectionValid())
        throw KV_Exception(KV_ErrorCode::ConnectionProblem, TEXT_INVALID_CONNECTION, 0);
    KV_IProjectManager* manager = api.GetProjectManager();
    // A missing project manager is treated the same as a missing project.
    KV_IProject* project = manager != nullptr ? manager->GetActiveProject() : nullptr;
    if (project == nullptr)
        throw KV_Exception(KV_ErrorCode::NotSet, L"No project selected", 0);
    const std::string projectId = VARZO::StringConversions::WstringToString(project->GetGuid());
    auto request = std::make_shared<KV_RequestData>(
        api.GetSpecificationsUrl(KV_HttpRequestHandler::EncodePathSegment(projectId)), REQUEST_GET);
    KV_OperationStatus status;
    // The GET reports its outcome in the status, not in its result.
    if (!api.ExecuteGetData(*request, status, "GetIDSSpecifications") || !status)
        throw KV_Exception(KV_ErrorCode::DataNotRetrieved, L"Data not retrieved", 0);
    // The record is shared with the caller, who reads the JSON answer from its body.
    return request;
}

} // namespace Korvalith_internal
