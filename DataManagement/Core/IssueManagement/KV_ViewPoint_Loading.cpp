#include <algorithm>

#include "KV_Exception.h"
#include "KV_IBcfDataService.h"
#include "KV_ProjectManager.h"
#include "KV_ViewPoint.h"
#include "KV_ErrorMessages.h"

namespace Korvalith_internal {

namespace {

// Holds the viewpoint's loading flag for the time of one load, also when an
// unexpected exception leaves it.
class LoadingScope
{
public:
    explicit LoadingScope(bool& flag) : m_flag(flag) { m_flag = true; }
    ~LoadingScope() { m_flag = false; }
    LoadingScope(const LoadingScope&) = delete;
    LoadingScope& operator=(const LoadingScope&) = delete;

private:
    bool& m_flag;
};

bool Contains(const std::vector<KV_ViewpointLoadingOption>& options, KV_ViewpointLoadingOption option)
{
    return std::find(options.begin(), options.end(), option) != options.end();
}

} // namespace

void KV_ViewPoint::LoadWithOptions(bool clippingPlanes, bool drawingElements, bool components)
{
    // A load started while another one runs (a getter called from the merge
    // of the answer, or the count look-up below) answers with what is stored:
    // on a server that never reports a component count the look-up would
    // otherwise start itself again without end.
    if (m_loading)
        return;
    LoadingScope scope(m_loading);

    KV_ViewpointLoadingOption componentOption = KV_ViewpointLoadingOption::Components;
    if (components && m_requestedNumberSet)
    {
        const std::uint64_t requested = m_requestedNumberOfComponents;
        // All components are asked for only when the requested number is the
        // whole count; the count comes with the basic data.
        if (m_instantiationType == KV_InstantiationType::Server && !m_componentCountKnown)
            FetchParts(true, false, nullptr);
        if (requested == FindNumberOfComponentsInSource())
            componentOption = KV_ViewpointLoadingOption::AllComponents;
    }
    FetchParts(clippingPlanes, drawingElements, components ? &componentOption : nullptr);
}

void KV_ViewPoint::FetchParts(bool clippingPlanes, bool drawingElements,
                              const KV_ViewpointLoadingOption* componentOption)
{
    ClearLoadingOptions();
    // Basic data and the count travel with every request until they are loaded.
    AddLoadingOption(KV_ViewpointLoadingOption::BasicData);
    AddLoadingOption(KV_ViewpointLoadingOption::ComponentCount);
    if (clippingPlanes)
        AddLoadingOption(KV_ViewpointLoadingOption::ClippingPlanes);
    if (drawingElements)
    {
        AddLoadingOption(KV_ViewpointLoadingOption::Annotations);
        AddLoadingOption(KV_ViewpointLoadingOption::Dimensions);
        AddLoadingOption(KV_ViewpointLoadingOption::Lines);
    }
    if (componentOption != nullptr)
        AddLoadingOption(*componentOption);
    if (m_pendingOptions.empty())
        return;

    KV_ProjectManager* manager = GetProjectManager();
    KV_IBcfDataService* service = manager != nullptr ? manager->GetService() : nullptr;
    if (service == nullptr)
        return;
    try
    {
        service->GetViewPoint(this, m_pendingOptions);
    }
    catch (const KV_Exception&)
    {
        // The getter that asked goes on with what is stored; the parts stay
        // unloaded, so the next getter asks again.
    }
}

void KV_ViewPoint::LoadBasicData()
{
    if (m_instantiationType == KV_InstantiationType::Server)
        LoadWithOptions(true, false, false);
}

void KV_ViewPoint::InstantiateBasic() { LoadBasicData(); }

void KV_ViewPoint::InstantiateDrawingElements()
{
    if (m_instantiationType == KV_InstantiationType::Server)
        LoadWithOptions(false, true, false);
}

void KV_ViewPoint::InstantiateComponents()
{
    if (m_instantiationType != KV_InstantiationType::Server)
        return;
    if (HasLoadedOption(KV_ViewpointLoadingOption::AllComponents) ||
        HasLoadedOption(KV_ViewpointLoadingOption::Components))
    {
        if (m_requestedNumberOfComponents == 0)
            return;
        if (GetNumberOfComponents() == GetNumberOfComponentsInSource())
            return;
        LoadWithOptions(false, false, true);
        return;
    }
    if (m_requestedNumberSet && m_requestedNumberOfComponents == 0)
    {
        // The user chose to retrieve none: keep what is held, ask nothing.
        AddLoadedOption(KV_ViewpointLoadingOption::AllComponents);
        AddLoadedOption(KV_ViewpointLoadingOption::Components);
        return;
    }
    LoadWithOptions(false, false, true);
}

std::uint64_t KV_ViewPoint::FindNumberOfComponentsInSource()
{
    // A server that reports no count (one without the extended API) sends all
    // components: what is held is then the count.
    if (m_instantiationType == KV_InstantiationType::Server && m_componentCountKnown)
        return m_serverComponentCount;
    return GetNumberOfComponents();
}

unsigned long KV_ViewPoint::GetNumberOfComponentsInSource()
{
    if (m_instantiationType != KV_InstantiationType::Server)
        return GetNumberOfComponents();
    LoadWithOptions(true, false, false);
    // Without a count from the server the components are fetched to count
    // them, once: components already received are the count.
    if (m_instantiationType == KV_InstantiationType::Server && !m_componentCountKnown &&
        !HasLoadedOption(KV_ViewpointLoadingOption::AllComponents) &&
        !HasLoadedOption(KV_ViewpointLoadingOption::Components))
        LoadWithOptions(false, false, true);
    return FindNumberOfComponentsInSource();
}

void KV_ViewPoint::SetNumberOfComponentsToRetrieve(unsigned long n)
{
    if (n != 0 && m_instantiationType == KV_InstantiationType::Server && n != GetNumberOfComponentsInSource())
        throw KV_Exception(KV_ErrorCode::IndexConflict, L"NumberOfComponents does not match the number of components on the server", 0);
    m_requestedNumberOfComponents = n;
    m_requestedNumberSet = true;
}

bool KV_ViewPoint::IsSetNumberOfComponentsToRetrieve() const { return m_requestedNumberSet; }

void KV_ViewPoint::ClearLoadingOptions() { m_pendingOptions.clear(); }

void KV_ViewPoint::AddLoadingOption(KV_ViewpointLoadingOption option)
{
    if (!Contains(m_loadedOptions, option) && !Contains(m_pendingOptions, option))
        m_pendingOptions.push_back(option);
}

void KV_ViewPoint::AddLoadedOption(KV_ViewpointLoadingOption option)
{
    if (!Contains(m_loadedOptions, option))
        m_loadedOptions.push_back(option);
}

bool KV_ViewPoint::HasLoadingOption(KV_ViewpointLoadingOption option) const
{
    return Contains(m_pendingOptions, option);
}

bool KV_ViewPoint::HasLoadedOption(KV_ViewpointLoadingOption option) const
{
    return Contains(m_loadedOptions, option);
}

bool KV_ViewPoint::HasLoadingOption(std::vector<KV_ViewpointLoadingOption> options,
                                    KV_ViewpointLoadingOption option) const
{
    return Contains(options, option);
}

void KV_ViewPoint::RemoveLoadedOption(KV_ViewpointLoadingOption option)
{
    m_loadedOptions.erase(std::remove(m_loadedOptions.begin(), m_loadedOptions.end(), option),
                          m_loadedOptions.end());
}

} // namespace Korvalith_internal
