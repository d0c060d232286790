// The viewpoint's component operations: rights checks, change marks and
// loading on demand around its component store.

#include <functional>
#include <new>
#include <utility>

#include "KV_Component.h"
#include "KV_ComponentStore.h"
#include "KV_Exception.h"
#include "KV_Log.h"
#include "KV_ViewPoint.h"

namespace Korvalith_internal {

// Holds a viewpoint's components either as a packed byte vector or as a live KV_ComponentStore,
// and builds the store from the packed form only when Store() is first called. Counts and the Has
// and GetNumberOf queries read the packed bytes directly, so they leave a packed viewpoint packed,
// while edits, searches and iteration go through Store(). Public edits check the ViewPointEdit
// right first and then set the change mark, most of them only while m_componentsMerging is false.
// Bulk filling runs StartComponentAddition, then the CreateComponentInternal or CreateComponent
// calls, then FinalizeComponentAddition. ReadComponents lends a temporary store and restores the
// packed bytes afterwards.
void KV_ViewPoint::CreateComponentStore()
{
    // Made when first needed (Store): most viewpoints of a large project are never asked for their components.
}

void KV_ViewPoint::DestroyComponentStore()
{
    // Swapping with an empty temporary frees the packed bytes' capacity, which clear() would keep;
    // the null pointer lets Store() build a fresh store later.
    delete m_componentStore;
    m_componentStore = nullptr;
    std::vector<std::uint8_t>().swap(m_packedComponents);
}

KV_ComponentStore& KV_ViewPoint::Store() const
{
    // Both members are changed from this const method, so even a const query such as
    // FindComponentIndex or GetMaxNumberOfComponents unpacks a packed viewpoint.
    if (m_componentStore == nullptr)
    {
        // With no packed bytes an empty store is made; otherwise the store is rebuilt from them.
        // Either way the store is bound to this viewpoint, hence the const_cast.
        m_componentStore = m_packedComponents.empty()
                               ? new KV_ComponentStore(const_cast<KV_ViewPoint*>(this))
                               : new KV_ComponentStore(m_packedComponents, const_cast<KV_ViewPoint*>(this));
        // Once unpacked, the store is the only copy; the packed bytes are released so the two
        // forms cannot disagree.
        std::vector<std::uint8_t>().swap(m_packedComponents);
    }
    return *m_componentStore;
}

void KV_ViewPoint::CopyComponentsFrom(const KV_ViewPoint& source)
{
    // The old components go first. A source with a live store is copied store to store and bound
    // to this viewpoint; otherwise its packed bytes are copied as they are, so a packed source
    // stays packed in the copy and an empty source leaves this viewpoint empty.
    DestroyComponentStore();
    if (source.m_componentStore != nullptr)
        m_componentStore = new KV_ComponentStore(*source.m_componentStore, this);
    else
        m_packedComponents = source.m_packedComponents;
}

// --- removal without rights check or change mark

void KV_ViewPoint::DeleteComponents()
{
    std::vector<std::uint8_t>().swap(m_packedComponents);
    // The store object is emptied but kept, so the next Store() call does not rebuild it.
    if (m_componentStore != nullptr)
        m_componentStore->Clear();
}

void KV_ViewPoint::DiscardComponents()
{
    DeleteComponents();
    // Beyond deleting, this also clears m_requestedNumberSet.
    m_requestedNumberSet = false;
}

void KV_ViewPoint::DeleteVisibleOnlyComponents()
{
    // Unpacks if needed; the change mark is set only when at least one component was actually
    // removed.
    if (Store().DeleteVisibleOnly() > 0)
        MarkComponentsChanged();
}

KV_ComponentCounts KV_ViewPoint::Counts() const
{
    // No store yet: the counts come from the packed bytes without unpacking them.
    if (m_componentStore == nullptr)
        return KV_ComponentStore::ReadPackedCounts(m_packedComponents);
    KV_ComponentCounts counts;
    counts.count = m_componentStore->GetCount();
    counts.selected = m_componentStore->GetSelectedCount();
    counts.colored = m_componentStore->GetColoredCount();
    counts.visibleSpecial = m_componentStore->GetVisibleSpecialCount();
    counts.visiblePlain = m_componentStore->GetVisiblePlainCount();
    counts.hidden = m_componentStore->GetHiddenCount();
    return counts;
}

unsigned long KV_ViewPoint::GetNumberOfComponents() const { return Counts().count; }

// --- capture

void KV_ViewPoint::SetMaxNumberOfComponents(unsigned long n) { Store().SetMaximum(n); }

// Unlike the count, the maximum is read from the store, so this call unpacks.
unsigned long KV_ViewPoint::GetMaxNumberOfComponents() const { return Store().GetMaximum(); }

void KV_ViewPoint::RemoveAllComponents()
{
    // The rights check runs before the store is touched; the change mark is set even if the store
    // was already empty.
    TryOperationAllowed(KV_Operation::ViewPointEdit);
    Store().Clear();
    MarkComponentsChanged();
}

KV_Component* KV_ViewPoint::CreateComponent(const std::wstring& ifcGuid, const std::wstring& colour, bool selected,
                                            bool visible)
{
    TryOperationAllowed(KV_Operation::ViewPointEdit);
    // Capture reports what it did with the component. Only Added and Trimmed can set the change
    // mark, and Trimmed sets it even during a merge, as long as the new store is not empty.
    switch (Store().Capture(ifcGuid.c_str(), colour.c_str(), selected, visible))
    {
    case KV_ComponentStore::CaptureResult::Added:
        if (!m_componentsMerging)
            MarkComponentsChanged();
        break;
    case KV_ComponentStore::CaptureResult::Trimmed:
        // The special components were put into a new store.
        if (Store().GetCount() > 0)
            MarkComponentsChanged();
        break;
    case KV_ComponentStore::CaptureResult::Duplicate:
    case KV_ComponentStore::CaptureResult::Dropped:
    case KV_ComponentStore::CaptureResult::Refused:
        break;
    }
    // The store's cursor view is returned for every result, including Duplicate, Dropped and
    // Refused.
    return Store().CursorView();
}

// Allocates exactly the current count, after a bulk fill whose size was first only reserved.
void KV_ViewPoint::FinalizeComponentAddition() { Store().Allocate(Store().GetCount()); }

void KV_ViewPoint::AdoptComponentStore(std::unique_ptr<KV_ComponentStore> store)
{
    // A null store leaves the current components in place.
    if (store == nullptr)
        return;
    // Kept packed until first asked for; a store the form cannot hold is kept as it is.
    std::vector<std::uint8_t> packed = store->Pack();
    // An empty Pack result is taken to mean the store cannot be packed. In the packed path the
    // passed store is destroyed when this function returns.
    if (!packed.empty())
    {
        AdoptPackedComponents(std::move(packed));
        return;
    }
    DestroyComponentStore();
    // Rebinding makes the store refer to this viewpoint; after release the raw pointer is owned by
    // this viewpoint and freed by DestroyComponentStore.
    store->Rebind(this);
    m_componentStore = store.release();
    if (GetNumberOfComponents() > 0 && !m_componentsMerging)
        MarkComponentsChanged();
}

void KV_ViewPoint::AdoptPackedComponents(std::vector<std::uint8_t> packed)
{
    // Empty bytes are ignored rather than clearing the current components.
    if (packed.empty())
        return;
    DestroyComponentStore();
    m_packedComponents = std::move(packed);
    // The count is read from the new packed bytes without unpacking them; an empty set or a
    // running merge sets no change mark.
    if (GetNumberOfComponents() > 0 && !m_componentsMerging)
        MarkComponentsChanged();
}

bool KV_ViewPoint::HoldsComponentsPacked() const { return m_componentStore == nullptr && !m_packedComponents.empty(); }

void KV_ViewPoint::ReadComponents(const std::function<void()>& read)
{
    // With a live store or nothing packed, read runs directly against the current state.
    if (!HoldsComponentsPacked())
    {
        read();
        return;
    }
    // The packed form waits aside while a store unpacked from it serves the
    // reader; packing the unchanged store again would cost as much as the read.
    std::vector<std::uint8_t> packed;
    packed.swap(m_packedComponents);
    // PutBack's destructor runs on normal return, when read throws, and when building the store
    // fails. It deletes the temporary store and moves the bytes back, so any edits made through
    // that store during read are dropped.
    struct PutBack
    {
        KV_ViewPoint& viewPoint;
        std::vector<std::uint8_t>& packed;
        ~PutBack()
        {
            delete viewPoint.m_componentStore;
            viewPoint.m_componentStore = nullptr;
            viewPoint.m_packedComponents.swap(packed);
        }
    } putBack{*this, packed};
    // The store is built from the bytes now held in the local vector, which PutBack refers to by
    // reference.
    m_componentStore = new KV_ComponentStore(packed, this);
    read();
}

// --- bulk filling

void KV_ViewPoint::StartComponentAddition(unsigned long n) { Store().Reserve(n); }

// Same as StartComponentAddition: both only reserve room.
void KV_ViewPoint::AllocateAdditionalComponentMemory(unsigned long n) { Store().Reserve(n); }

void KV_ViewPoint::AllocateComponentMemory(unsigned long n) { Store().Allocate(n); }

bool KV_ViewPoint::CreateComponentInternal(const wchar_t* ifcGuid, const wchar_t* colour, bool selected, bool visible)
{
    // A refused add returns false and sets no change mark.
    if (!Store().Add(ifcGuid, colour, selected, visible))
        return false;
    // Server merges do not make local changes; a change already recorded stays.
    if (!m_componentsMerging)
        MarkComponentsChanged();
    return true;
}

bool KV_ViewPoint::CreateComponentInternal(const char* ifcGuid, const char* colour, bool selected, bool visible)
{
    if (!Store().Add(ifcGuid, colour, selected, visible))
        return false;
    if (!m_componentsMerging)
        MarkComponentsChanged();
    return true;
}

// Unlike the two string overloads, a record add sets the change mark even while
// m_componentsMerging is true; a null record returns false.
bool KV_ViewPoint::CreateComponentInternal(KV_ComponentRecord* record)
{
    if (record == nullptr || !Store().AddRecord(*record))
        return false;
    MarkComponentsChanged();
    return true;
}

// None of the duplicate setters sets a change mark.
void KV_ViewPoint::SetDuplicateComponentSelected() { Store().SetDuplicateSelected(); }

void KV_ViewPoint::SetDuplicateComponentVisible() { Store().SetDuplicateVisible(); }

void KV_ViewPoint::SetDuplicateComponentColor(const std::wstring& colour) { Store().SetDuplicateColor(colour.c_str()); }

void KV_ViewPoint::SetDuplicateComponentColor(const char* colour) { Store().SetDuplicateColor(colour); }

void KV_ViewPoint::MergeComponents(KV_ViewPoint* other)
{
    // Checking the other viewpoint's count first avoids unpacking it when it has nothing to give.
    if (other == nullptr || other->GetNumberOfComponents() == 0)
        return;
    // MergeFrom's count decides the mark: when nothing is merged, no change is recorded.
    if (Store().MergeFrom(other->Store()) > 0)
        MarkComponentsChanged();
}

// --- look-up with fetching

KV_Component* KV_ViewPoint::FindComponent(const std::wstring& ifcGuid)
{
    // As in every look-up of this group, InstantiateComponents runs before the store is used; the
    // look-ups in the next group skip it.
    InstantiateComponents();
    return Store().Find(ifcGuid.c_str());
}

bool KV_ViewPoint::ContainsComponent(const std::wstring& ifcGuid)
{
    try
    {
        // The answer depends only on whether FindComponent throws a KV_Exception; the returned
        // pointer is not examined.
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
    Store().MoveToFirst();
}

bool KV_ViewPoint::MoveComponentIteratorToNext()
{
    InstantiateComponents();
    return Store().MoveToNext();
}

bool KV_ViewPoint::AtLastComponent()
{
    InstantiateComponents();
    return Store().AtLast();
}

bool KV_ViewPoint::MoveComponentIteratorToIfcGuid(const std::wstring& ifcGuid)
{
    InstantiateComponents();
    return Store().MoveToIfcGuid(ifcGuid.c_str());
}

void KV_ViewPoint::MoveComponentIteratorToIndex(unsigned long position)
{
    InstantiateComponents();
    Store().MoveToIndex(position);
}

// --- look-up without fetching

bool KV_ViewPoint::FindComponentIndex(const std::wstring& ifcGuid, unsigned long& position) const
{
    return FindComponentIndex(ifcGuid.c_str(), position);
}

bool KV_ViewPoint::FindComponentIndex(const wchar_t* ifcGuid, unsigned long& position) const
{
    // The store reports a 64-bit index, which is narrowed to unsigned long on assignment. Position
    // is written even when the look-up fails, and is then 0 unless FindIndex changed found.
    std::uint64_t found = 0;
    const bool result = Store().FindIndex(ifcGuid, found);
    position = found;
    return result;
}

bool KV_ViewPoint::FindComponentIndex(const char* ifcGuid, unsigned long& position) const
{
    std::uint64_t found = 0;
    const bool result = Store().FindIndex(ifcGuid, found);
    position = found;
    return result;
}

// Neither this nor the two record getters fetches first; they read the store as it stands,
// unpacking it if needed.
KV_Component* KV_ViewPoint::GetComponent() { return Store().GetCursorView(); }

KV_ComponentRecord* KV_ViewPoint::GetInternalComponent() const { return Store().RecordAtCursor(); }

KV_ComponentRecord* KV_ViewPoint::GetInternalComponent(unsigned long position) const
{
    return Store().RecordAt(position);
}

// These flags come from Counts, so they never unpack.
bool KV_ViewPoint::HasSelectedComponents() const { return Counts().selected > 0; }

bool KV_ViewPoint::HasColoredComponents() const { return Counts().colored > 0; }

bool KV_ViewPoint::HasVisibleSpecialComponents() const { return Counts().visibleSpecial > 0; }

bool KV_ViewPoint::HasVisibleComponents() const { return Counts().visiblePlain > 0; }

bool KV_ViewPoint::HasHiddenComponents() const { return Counts().hidden > 0; }

// The counts are cast to long for the signed return type.
long KV_ViewPoint::GetNumberOfSelectedComponents() const { return static_cast<long>(Counts().selected); }

long KV_ViewPoint::GetNumberOfColoredComponents() const { return static_cast<long>(Counts().colored); }

// --- colour sets

void KV_ViewPoint::CreateColorSets() { Store().CreateColorSets(); }

unsigned long KV_ViewPoint::GetNumberOfColorSets() const { return Store().GetNumberOfColorSets(); }

unsigned long KV_ViewPoint::GetNumberOfComponentsByColorSetIndex(unsigned long set) const
{
    return Store().GetNumberOfComponentsByColorSetIndex(set);
}

std::wstring KV_ViewPoint::GetColorByColorSetIndex(unsigned long set) const
{
    return Store().GetColorByColorSetIndex(set);
}

KV_Component* KV_ViewPoint::ReferenceComponentByColorSetAndComponentIndex(unsigned long set, unsigned long member)
{
    return Store().ReferenceComponentByColorSetAndComponentIndex(set, member);
}

bool KV_ViewPoint::FindColorIndex(const wchar_t* colour, unsigned long& set) const
{
    // The 64-bit result is narrowed back into set afterwards.
    std::uint64_t found = set; // left alone while no set exists
    const bool result = Store().FindColorIndex(colour, found);
    set = found;
    return result;
}

void KV_ViewPoint::AllocateAdditionalColorSetMemory(unsigned long n) { Store().AllocateAdditionalColorSetMemory(n); }

void KV_ViewPoint::DiscardColorSets() { Store().DiscardColorSets(); }

} // namespace Korvalith_internal
