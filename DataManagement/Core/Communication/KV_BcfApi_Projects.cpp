// The space, the project list, a project's own data and value lists, and
// user pictures.
#include "KV_BcfApi.h"

#include <algorithm>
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

std::vector<unsigned> KV_BcfApi::ValueListBatches(unsigned projects, unsigned threads)
{
    const unsigned size = std::max(threads, 1u);
    std::vector<unsigned> batches;
    for (unsigned start = 0; start < projects; start += size)
        batches.push_back(std::min(size, projects - start));
    return batches;
}

void KV_BcfApi::GetProjectsInfo(KV_ProjectManager* manager)
{
    if (HasKorvalithExtensions())
        GetSpaceData(manager);
    GetProjectsBasicData(manager);

    const unsigned threads = m_valueListThreads != 0 ? m_valueListThreads : KV_WorkPool::Shared().Size();
    unsigned start = 0;
    for (unsigned batch : ValueListBatches(manager->GetNumberOfProjects(), threads))
    {
        // What no pool thread takes loads here in Wait.
        KV_WorkPool::Group workers;
        for (unsigned k = 0; k < batch; ++k)
        {
            KV_Project* project = manager->GetProjectByIndex(start + k);
            workers.Run([this, project] {
                // Nothing may leave a worker: the rest of the batch loads on.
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
            });
        }
        workers.Wait();
        start += batch;
    }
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
    const KV_Avatar none(nullptr, 0, AvatarType::None, true);
    if (!IsConnectionValid())
        return none;
    try
    {
        KV_RequestData request(ConstructAvatarUrl(userId), REQUEST_GET);
        request.SetMaxContentSize(KV_RequestData::MAX_PICTURE_RESPONSE);
        KV_OperationStatus status;
        // The interface keeps this const; the request renews the session's token.
        const bool done = const_cast<KV_BcfApi*>(this)->ExecuteGetData(request, status, "SetUserAvatar");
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
