// The viewpoint's component operations: rights checks, change marks and
// loading on demand around its component store.

#include "KV_Component.h"
#include "KV_ComponentStore.h"
#include "KV_Exception.h"
#include "KV_ViewPoint.h"

namespace Korvalith_internal {

void KV_ViewPoint::CreateComponentStore()
{
    if (m_componentStore == nullptr)
        m_componentStore = new KV_ComponentStore(this);
}

void KV_ViewPoint::DestroyComponentStore()
{
    delete m_componentStore;
    m_componentStore = nullptr;
}

void KV_ViewPoint::CopyComponentsFrom(const KV_ViewPoint& source)
{
    KV_ComponentStore* copy = source.m_componentStore != nullptr
                                  ? new KV_ComponentStore(*source.m_componentStore, this)
                                  : new KV_ComponentStore(this);
    delete m_componentStore;
    m_componentStore = copy;
}

// --- removal without rights check or change mark

void KV_ViewPoint::DeleteComponents()
{
    if (m_componentStore != nullptr)
        m_componentStore->Clear();
}

void KV_ViewPoint::DiscardComponents()
{
    DeleteComponents();
    m_requestedNumberSet = false;
}

void KV_ViewPoint::DeleteVisibleOnlyComponents()
{
    if (m_componentStore->DeleteVisibleOnly() > 0)
        m_componentsChanged = true;
}

unsigned long KV_ViewPoint::GetNumberOfComponents() const
{
    return m_componentStore != nullptr ? m_componentStore->GetCount() : 0;
}

// --- capture

void KV_ViewPoint::SetMaxNumberOfComponents(unsigned long n)
{
    m_componentStore->SetMaximum(n);
}

unsigned long KV_ViewPoint::GetMaxNumberOfComponents() const
{
    return m_componentStore->GetMaximum();
}

void KV_ViewPoint::RemoveAllComponents()
{
    TryOperationAllowed(KV_Operation::ViewPointEdit);
    m_componentStore->Clear();
    m_componentsChanged = true;
}

KV_Component* KV_ViewPoint::CreateComponent(const std::wstring& ifcGuid, const std::wstring& colour, bool selected,
                                            bool visible)
{
    TryOperationAllowed(KV_Operation::ViewPointEdit);
    switch (m_componentStore->Capture(ifcGuid.c_str(), colour.c_str(), selected, visible))
    {
    case KV_ComponentStore::CaptureResult::Added:
        if (!m_componentsMerging)
            m_componentsChanged = true;
        break;
    case KV_ComponentStore::CaptureResult::Trimmed:
        // The special components were put into a new store.
        if (m_componentStore->GetCount() > 0)
            m_componentsChanged = true;
        break;
    case KV_ComponentStore::CaptureResult::Duplicate:
    case KV_ComponentStore::CaptureResult::Dropped:
    case KV_ComponentStore::CaptureResult::Refused:
        break;
    }
    return m_componentStore->CursorView();
}

void KV_ViewPoint::FinalizeComponentAddition()
{
    m_componentStore->Allocate(m_componentStore->GetCount());
}

void KV_ViewPoint::AdoptComponentStore(std::unique_ptr<KV_ComponentStore> store)
{
    if (store == nullptr)
        return;
    store->Rebind(this);
    delete m_componentStore;
    m_componentStore = store.release();
    if (m_componentStore->GetCount() > 0 && !m_componentsMerging)
        m_componentsChanged = true;
}

// --- bulk filling

void KV_ViewPoint::StartComponentAddition(unsigned long n)
{
    m_componentStore->Reserve(n);
}

void KV_ViewPoint::AllocateAdditionalComponentMemory(unsigned long n)
{
    m_componentStore->Reserve(n);
}

void KV_ViewPoint::AllocateComponentMemory(unsigned long n)
{
    m_componentStore->Allocate(n);
}

bool KV_ViewPoint::CreateComponentInternal(const wchar_t* ifcGuid, const wchar_t* colour, bool selected, bool visible)
{
    if (!m_componentStore->Add(ifcGuid, colour, selected, visible))
        return false;
    // Server merges do not make local changes; a change already recorded stays.
    if (!m_componentsMerging)
        m_componentsChanged = true;
    return true;
}

bool KV_ViewPoint::CreateComponentInternal(const char* ifcGuid, const char* colour, bool selected, bool visible)
{
    if (!m_componentStore->Add(ifcGuid, colour, selected, visible))
        return false;
    if (!m_componentsMerging)
        m_componentsChanged = true;
    return true;
}

bool KV_ViewPoint::CreateComponentInternal(KV_ComponentRecord* record)
{
    if (record == nullptr || !m_componentStore->AddRecord(*record))
        return false;
    m_componentsChanged = true;
    return true;
}

void KV_ViewPoint::SetDuplicateComponentSelected()
{
    m_componentStore->SetDuplicateSelected();
}

void KV_ViewPoint::SetDuplicateComponentVisible()
{
    m_componentStore->SetDuplicateVisible();
}

void KV_ViewPoint::SetDuplicateComponentColor(const std::wstring& colour)
{
    m_componentStore->SetDuplicateColor(colour.c_str());
}

void KV_ViewPoint::SetDuplicateComponentColor(const char* colour)
{
    m_componentStore->SetDuplicateColor(colour);
}

void KV_ViewPoint::MergeComponents(KV_ViewPoint* other)
{
    if (other == nullptr || other->m_componentStore == nullptr)
        return;
    if (m_componentStore->MergeFrom(*other->m_componentStore) > 0)
        m_componentsChanged = true;
}

// --- look-up with fetching

KV_Component* KV_ViewPoint::FindComponent(const std::wstring& ifcGuid)
{
    InstantiateComponents();
    return m_componentStore->Find(ifcGuid.c_str());
}

bool KV_ViewPoint::ContainsComponent(const std::wstring& ifcGuid)
{
    try
    {
        FindComponent(ifcGuid);
        return true;
    }
    catch (const KV_Exception&)
    {
        return false;
    }
}

void KV_ViewPoint::MoveComponentIteratorToFirst()
{
    InstantiateComponents();
    m_componentStore->MoveToFirst();
}

bool KV_ViewPoint::MoveComponentIteratorToNext()
{
    InstantiateComponents();
    return m_componentStore->MoveToNext();
}

bool KV_ViewPoint::AtLastComponent()
{
    InstantiateComponents();
    return m_componentStore->AtLast();
}

bool KV_ViewPoint::MoveComponentIteratorToIfcGuid(const std::wstring& ifcGuid)
{
    InstantiateComponents();
    return m_componentStore->MoveToIfcGuid(ifcGuid.c_str());
}

void KV_ViewPoint::MoveComponentIteratorToIndex(unsigned long position)
{
    InstantiateComponents();
    m_componentStore->MoveToIndex(position);
}

// --- look-up without fetching

bool KV_ViewPoint::FindComponentIndex(const std::wstring& ifcGuid, unsigned long& position) const
{
    return FindComponentIndex(ifcGuid.c_str(), position);
}

bool KV_ViewPoint::FindComponentIndex(const wchar_t* ifcGuid, unsigned long& position) const
{
    std::uint64_t found = 0;
    const bool result = m_componentStore->FindIndex(ifcGuid, found);
    position = found;
    return result;
}

bool KV_ViewPoint::FindComponentIndex(const char* ifcGuid, unsigned long& position) const
{
    std::uint64_t found = 0;
    const bool result = m_componentStore->FindIndex(ifcGuid, found);
    position = found;
    return result;
}

KV_Component* KV_ViewPoint::GetComponent()
{
    return m_componentStore->GetCursorView();
}

KV_ComponentRecord* KV_ViewPoint::GetInternalComponent() const
{
    return m_componentStore->RecordAtCursor();
}

KV_ComponentRecord* KV_ViewPoint::GetInternalComponent(unsigned long position) const
{
    return m_componentStore->RecordAt(position);
}

bool KV_ViewPoint::HasSelectedComponents() const
{
    return m_componentStore->GetSelectedCount() > 0;
}

bool KV_ViewPoint::HasColoredComponents() const
{
    return m_componentStore->GetColoredCount() > 0;
}

bool KV_ViewPoint::HasVisibleSpecialComponents() const
{
    return m_componentStore->GetVisibleSpecialCount() > 0;
}

bool KV_ViewPoint::HasVisibleComponents() const
{
    return m_componentStore->GetVisiblePlainCount() > 0;
}

bool KV_ViewPoint::HasHiddenComponents() const
{
    return m_componentStore->GetHiddenCount() > 0;
}

long KV_ViewPoint::GetNumberOfSelectedComponents() const
{
    return m_componentStore->GetSelectedCount();
}

long KV_ViewPoint::GetNumberOfColoredComponents() const
{
    return m_componentStore->GetColoredCount();
}

// --- colour sets

void KV_ViewPoint::CreateColorSets()
{
    m_componentStore->CreateColorSets();
}

unsigned long KV_ViewPoint::GetNumberOfColorSets() const
{
    return m_componentStore->GetNumberOfColorSets();
}

unsigned long KV_ViewPoint::GetNumberOfComponentsByColorSetIndex(unsigned long set) const
{
    return m_componentStore->GetNumberOfComponentsByColorSetIndex(set);
}

std::wstring KV_ViewPoint::GetColorByColorSetIndex(unsigned long set) const
{
    return m_componentStore->GetColorByColorSetIndex(set);
}

KV_Component* KV_ViewPoint::ReferenceComponentByColorSetAndComponentIndex(unsigned long set, unsigned long member)
{
    return m_componentStore->ReferenceComponentByColorSetAndComponentIndex(set, member);
}

bool KV_ViewPoint::FindColorIndex(const wchar_t* colour, unsigned long& set) const
{
    std::uint64_t found = set; // left alone while no set exists
    const bool result = m_componentStore->FindColorIndex(colour, found);
    set = found;
    return result;
}

void KV_ViewPoint::AllocateAdditionalColorSetMemory(unsigned long n)
{
    m_componentStore->AllocateAdditionalColorSetMemory(n);
}

void KV_ViewPoint::DiscardColorSets()
{
    m_componentStore->DiscardColorSets();
}

} // namespace Korvalith_internal
