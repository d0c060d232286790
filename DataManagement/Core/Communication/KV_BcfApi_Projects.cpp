// The space, the project list, a project's own data and value lists, and
// user pictures.
#include "KV_BcfApi.h"

#include <algorithm>
#include <atomic>
#include <exception>

#include "KV_Avatar.h"
#include "KV_Exception.h"
#include "KV_HttpRequestHandler.h"
#include "KV_MessageCode.h"
#include "KV_Project.h"
#include "KV_ProjectManager.h"
#include "KV_RestConstants.h"
#include "KV_WorkPool.h"
#include "StringConversions.h"

namespace Korvalith_internal {

// Only the SVG and PNG headers map to a picture type; any other header gives AvatarType::None.
AvatarType KV_BcfApi::ConvertTypeHeaderToAvatarType(TypeHeader type)
{
    switch (type)
    {
    case TYPE_HEADER_SVG:
        return AvatarType::Svg;
    case TYPE_HEADER_PNG:
        return AvatarType::Png;
    default:
        return AvatarType::None;
    }
}

void KV_BcfApi::GetProjectsInfo(KV_ProjectManager* manager)
{
    // Space data is fetched first, and only with the extensions; the project list must be merged
    // before the project count below is read.
    if (HasKorvalithExtensions())
        GetSpaceData(manager);
    GetProjectsBasicData(manager);

    // Each worker takes the next project as soon as its last one is in, so a
    // slow answer holds up its own worker only, never a whole round of them.
    const unsigned projects = manager->GetNumberOfProjects();
    // The worker count is the configured thread count, or the shared pool's size when that is 0,
    // capped at the project count but never below 1. Example: a pool of 8 and 3 projects gives 3
    // workers; 0 projects gives 1 worker whose loop ends at once.
    const unsigned ways =
        std::min(m_valueListThreads != 0 ? m_valueListThreads : KV_WorkPool::Shared().Size(), std::max(projects, 1u));
    std::atomic<unsigned> next{0};
    KV_WorkPool::RunShared(ways, [this, manager, projects, &next] {
        // The atomic post-increment hands each index to exactly one worker; once next passes
        // projects, every worker leaves its loop.
        for (unsigned index = next++; index < projects; index = next++)
        {
            KV_Project* project = manager->GetProjectByIndex(index);
            // Nothing may leave a worker: the other projects load on.
            try
            {
                GetProjectEnumerations(project);
            }
            catch (const std::exception& e)
            {
                project->AddError(MessageGeneralError, TEXT_ENUMERATIONS_NOT_RETRIEVED
                                                           + VARZO::StringConversions::StringToWstring(e.what()));
            }
            catch (...)
            {
                project->AddError(MessageGeneralError, TEXT_ENUMERATIONS_NOT_RETRIEVED);
            }
        }
    });
}

void KV_BcfApi::GetSpaceData(KV_ProjectManager* manager)
{
    ExecuteGetData(ConstructBaseUrl() + PATH_GET_SPACE_DATA, std::string(), manager,
                   &KV_ProjectManager::MergeSpaceData, L"GetSpaceData");
}

void KV_BcfApi::GetProjectsBasicData(KV_ProjectManager* manager)
{
    ExecuteGetData(ConstructBaseUrl() + PATH_GET_PROJECTS, std::string(), manager, &KV_ProjectManager::MergeProjects,
                   L"GetProjectsBasicData");
}

void KV_BcfApi::GetProjectBasicData(KV_Project* project)
{
    ExecuteGetData(ConstructProjectUrl(project), std::string(), project, &KV_Project::MergeBasicData,
                   L"GetProjectBasicData");
}

void KV_BcfApi::GetProjectEnumerations(KV_Project* project)
{
    // A KV_Exception is recorded on the project here; other exceptions go up to the caller, such
    // as the worker's catch in GetProjectsInfo.
    try
    {
        ExecuteGetData(ConstructProjectUrl(project) + PATH_GET_PROJECT_EXTENSIONS, std::string(), project,
                       &KV_Project::MergeExtensions, L"GetProjectEnumerations");
    }
    catch (const KV_Exception& e)
    {
        project->AddError(MessageGeneralError, TEXT_ENUMERATIONS_NOT_RETRIEVED + e.GetErrorMsg());
    }
}

KV_Avatar KV_BcfApi::GetUserAvatar(const std::wstring& userId) const
{
    // Every failure path returns this empty picture; nothing is thrown to the caller.
    const KV_Avatar none(nullptr, 0, AvatarType::None, true);
    if (!IsConnectionValid())
        return none;
    try
    {
        KV_RequestData request(ConstructAvatarUrl(userId), REQUEST_GET);
        // Picture answers are capped at MAX_PICTURE_RESPONSE instead of the request's default
        // limit.
        request.SetMaxContentSize(KV_RequestData::MAX_PICTURE_RESPONSE);
        KV_OperationStatus status;
        // The interface keeps this const; the request renews the session's token.
        const bool done = const_cast<KV_BcfApi*>(this)->ExecuteGetData(request, status, "SetUserAvatar");
        // A picture is built only from a GET with data, response code 0 and a good status.
        if (!done || !request.HasData() || request.GetResponseCode() != 0 || !status)
            return none;
        return KV_Avatar(request.GetBuffer(), request.GetContentSize(),
                         ConvertTypeHeaderToAvatarType(request.GetContentTypeHeader()), true);
    }
    catch (const std::exception&)
    {
        return none;
    }
}

} // namespace Korvalith_internal
