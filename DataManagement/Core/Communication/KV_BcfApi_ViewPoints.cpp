// A server viewpoint's parts, loaded on demand: one request with query words
// on an extended server, the plain viewpoint and its three component lists
// on a standard one.
#include "KV_BcfApi.h"

#include <algorithm>

#include "KV_Exception.h"
#include "KV_HttpRequestHandler.h"
#include "KV_Issue.h"
#include "KV_RestConstants.h"
#include "KV_ViewPoint.h"
#include "StringConversions.h"

namespace Korvalith_internal {

namespace {

constexpr KV_Method viewPointCounter = 8;

// The query word of an option; null outside 1 to 8.
const char* QueryWord(KV_ViewpointLoadingOption option)
{
    switch (option)
    {
    case KV_ViewpointLoadingOption::BasicData: return "BasicData";
    case KV_ViewpointLoadingOption::Lines: return "Lines";
    case KV_ViewpointLoadingOption::ClippingPlanes: return "ClippingPlanes";
    case KV_ViewpointLoadingOption::ComponentCount: return "ComponentCount";
    case KV_ViewpointLoadingOption::Components: return "Components";
    case KV_ViewpointLoadingOption::AllComponents: return "AllComponents";
    case KV_ViewpointLoadingOption::Annotations: return "Annotations";
    case KV_ViewpointLoadingOption::Dimensions: return "Dimensions";
    }
    return nullptr;
}

bool Contains(const std::vector<KV_ViewpointLoadingOption>& options, KV_ViewpointLoadingOption option)
{
    return std::find(options.begin(), options.end(), option) != options.end();
}

} // namespace

void KV_BcfApi::GetViewPoint(KV_ViewPoint* viewpoint, std::vector<KV_ViewpointLoadingOption>& options)
{
    IncrementCallCount(viewPointCounter);
    if (!IsConnectionValid())
        throw KV_Exception(KV_ErrorCode::ConnectionProblem, TEXT_INVALID_CONNECTION, 0);
    const std::string address = ConstructViewpointUrl(viewpoint);

    if (HasKorvalithExtensions())
    {
        std::string words;
        for (KV_ViewpointLoadingOption option : options)
        {
            const char* word = QueryWord(option);
            if (word == nullptr)
                continue;
            if (!words.empty())
                words += "&";
            words += word;
        }
        if (words.empty())
            return;
        ExecuteGetData(address + QUERY_QUESTIONMARK + words, std::string(), viewpoint,
                       &KV_ViewPoint::MergeBasicBcfData, L"GetViewPoint");
        return;
    }

    // A standard server sends every part but the components with the viewpoint.
    const KV_ViewpointLoadingOption parts[] = {KV_ViewpointLoadingOption::BasicData, KV_ViewpointLoadingOption::Lines,
                                               KV_ViewpointLoadingOption::ClippingPlanes,
                                               KV_ViewpointLoadingOption::Annotations,
                                               KV_ViewpointLoadingOption::Dimensions};
    for (KV_ViewpointLoadingOption part : parts)
        viewpoint->AddLoadingOption(part);
    // Parts loaded before were not queued again: nothing to ask for them.
    const bool basicWanted = std::any_of(std::begin(parts), std::end(parts), [viewpoint](KV_ViewpointLoadingOption part) {
        return viewpoint->HasLoadingOption(part);
    });
    if (basicWanted)
        ExecuteGetData(address, std::string(), viewpoint, &KV_ViewPoint::MergeBasicBcfData, L"GetViewPoint");
    if (!Contains(options, KV_ViewpointLoadingOption::AllComponents)
        && !Contains(options, KV_ViewpointLoadingOption::Components))
        return;
    // The viewpoint's merge marks every part it asked for as loaded; the
    // components are loaded only once their three lists came.
    viewpoint->RemoveLoadedOption(KV_ViewpointLoadingOption::Components);
    viewpoint->RemoveLoadedOption(KV_ViewpointLoadingOption::AllComponents);
    GetViewPointComponents(viewpoint);
    // The lists hold every component: look-ups answer from them rather than
    // fetching them again.
    viewpoint->AddLoadedOption(KV_ViewpointLoadingOption::Components);
    viewpoint->AddLoadedOption(KV_ViewpointLoadingOption::AllComponents);
}

void KV_BcfApi::GetViewPointVisibleComponents(KV_ViewPoint* viewpoint)
{
    ExecuteGetData(ConstructViewpointUrl(viewpoint) + PATH_GET_VISIBILITY, std::string(), viewpoint,
                   &KV_ViewPoint::MergeVisibility, L"GetViewPointVisibleComponents");
}

void KV_BcfApi::GetViewPointSelectedComponents(KV_ViewPoint* viewpoint)
{
    ExecuteGetData(ConstructViewpointUrl(viewpoint) + PATH_GET_SELECTION, std::string(), viewpoint,
                   &KV_ViewPoint::MergeSelected, L"GetViewPointSelectedComponents");
}

void KV_BcfApi::GetViewPointColoredComponents(KV_ViewPoint* viewpoint)
{
    ExecuteGetData(ConstructViewpointUrl(viewpoint) + PATH_GET_COLORING, std::string(), viewpoint,
                   &KV_ViewPoint::MergeColored, L"GetViewPointColoredComponents");
}

void KV_BcfApi::GetViewPointComponents(KV_ViewPoint* viewpoint)
{
    GetViewPointVisibleComponents(viewpoint);
    GetViewPointSelectedComponents(viewpoint);
    GetViewPointColoredComponents(viewpoint);
}

} // namespace Korvalith_internal
