#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "KV_Component.h"

namespace Korvalith_internal {

class KV_ViewPoint;

// The count of a store and its category counters.
struct KV_ComponentCounts
{
    std::uint64_t count = 0;
    std::int64_t selected = 0;
    std::int64_t colored = 0;
    std::int64_t visibleSpecial = 0;
    std::int64_t visiblePlain = 0;
    std::int64_t hidden = 0;
};

// The components of one viewpoint, built for bulk work: fixed-size records
// in one array in the order they were added, an index that orders them by
// GlobalId, duplicates refused on entry, category counters kept on the way,
// the capture budget of a view capture, and the colour sets of the writers.
//
// Records hold ASCII only. Texts come in wide or as UTF-8; both narrow alike:
// - a GlobalId keeps its first 22 characters; one with a character outside
//   ASCII among them is no IFC GlobalId and is refused (nothing is stored and
//   no duplicate is recorded), as nothing could match or write it;
// - a colour keeps its first 8 characters, each one outside ASCII stored as
//   '?', so the component stays coloured and the writers see a colour that
//   is no hexadecimal text, as before.
// Look-ups narrow their key the same way; a key with a character outside
// ASCII finds nothing and is placed after every GlobalId that agrees with it
// up to that character.
//
// GlobalIds compare case-sensitively by character code over the stored 22
// characters. Input that arrives in GlobalId order is appended to the index
// directly. Out-of-order input is appended unsorted behind the ordered part
// (duplicates are then caught by a hash of the record positions) and sorted
// in one go when an ordered read comes; this keeps a capture of tens of
// thousands of components in random order cheap. Ordered reads are therefore
// logically const but may finish that sort.
//
// The viewpoint owns the store and adds the rights checks, change marks and
// loading on demand around it. No lock: the store is used by one thread at a
// time.
class KV_ComponentStore
{
public:
    using component = KV_ComponentRecord;

    static constexpr std::uint64_t MAX_COMPONENTS = 25000;
    static constexpr std::uint64_t DEFAULT_MAX_COMPONENTS = 10000;
    static constexpr std::uint64_t MIN_GROWTH = 16;
    static constexpr std::uint64_t COLOR_SET_STEP = 5;

    // What the capture budget did with one component.
    enum class CaptureResult
    {
        Added,     // a new record; the cursor view refers to it
        Duplicate, // already held; the cursor view refers to the held record
        Dropped,   // outside the budget; the cursor view is unchanged
        Trimmed,   // dropped, and the full store was cut to its special components
        Refused,   // no storable GlobalId; the cursor view and the budget are unchanged
    };

    explicit KV_ComponentStore(KV_ViewPoint* viewPoint);
    // The records, their order, the counters and the maximum of source; a
    // fresh capture budget, no colour sets, the cursor at position 0.
    KV_ComponentStore(const KV_ComponentStore& source, KV_ViewPoint* viewPoint);
    KV_ComponentStore(const KV_ComponentStore&) = delete;
    KV_ComponentStore& operator=(const KV_ComponentStore&) = delete;
    ~KV_ComponentStore();
    // Ties the store to another viewpoint: one built apart (with none) and
    // then taken over by the viewpoint that keeps it.
    void Rebind(KV_ViewPoint* viewPoint);

    // --- packed form: what a viewpoint read from a file keeps until its
    // components are first asked for, in about half the memory of the
    // arrays (a GlobalId of the IFC alphabet takes 17 bytes, a colour one
    // byte). Empty when the store cannot be packed (empty, or more records
    // than the form can index). Unpacking gives what the copy constructor
    // gives.
    std::vector<std::uint8_t> Pack() const;
    KV_ComponentStore(const std::vector<std::uint8_t>& packed, KV_ViewPoint* viewPoint);
    // The count and counters of a packed form, read without unpacking.
    static KV_ComponentCounts ReadPackedCounts(const std::vector<std::uint8_t>& packed);

    // --- room
    std::uint64_t GetCount() const;
    std::uint64_t GetCapacity() const;
    // Grows to exactly count + n when the room is short (additions beyond it
    // double the room). Code OutOfMemory when memory runs out (the store is left as it was).
    void Reserve(std::uint64_t n);
    // Exactly n entries, never fewer than the components held; 0 empties the
    // store. Code OutOfMemory when memory runs out.
    void Allocate(std::uint64_t n);
    // Frees both arrays, zeroes the counters and drops the colour sets (their
    // member positions would name records that are gone).
    void Clear();

    // --- adding
    // Writes the record at position count and indexes it; false for a
    // GlobalId already held or refused (then nothing else changes). Keeps the
    // counters. The narrow form takes UTF-8.
    bool Add(const wchar_t* ifcGuid, const wchar_t* colour, bool selected, bool visible);
    bool Add(const char* ifcGuid, const char* colour, bool selected, bool visible);
    // A whole record, counters untouched; its texts are narrowed as above.
    bool AddRecord(const component& record);
    // Indexes the record at position count (written by the caller).
    bool AddComponent();
    // The capture budget around Add (see CaptureResult). The caller checks rights.
    CaptureResult Capture(const wchar_t* ifcGuid, const wchar_t* colour, bool selected, bool visible);
    void SetMaximum(std::uint64_t maximum);
    std::uint64_t GetMaximum() const;
    // Keeps only the selected and coloured components (in GlobalId order);
    // returns how many were kept. Code OutOfMemory when memory runs out.
    std::uint64_t DeleteVisibleOnly();
    // Appends copies of the other store's records in its GlobalId order,
    // dropping duplicates; the other's selected and coloured counts are added
    // as they stand. Returns how many records were new.
    std::uint64_t MergeFrom(const KV_ComponentStore& other);

    // The record the last refused addition collided with. Nothing happens
    // when no refusal happened since the store was last emptied.
    void SetDuplicateSelected();
    void SetDuplicateVisible();
    void SetDuplicateColor(const wchar_t* colour);
    void SetDuplicateColor(const char* colour);

    // --- ordered reads
    // Found: its position in GlobalId order; not found: where it would go.
    bool FindIndex(const wchar_t* ifcGuid, std::uint64_t& position) const;
    bool FindIndex(const char* ifcGuid, std::uint64_t& position) const;
    // Code NotSet when empty, OutOfRange for a position at or past the count.
    component* RecordAt(std::uint64_t position) const;
    component* RecordAtCursor() const;

    // --- cursor (code NotSet when empty)
    KV_Component* GetCursorView();
    // The same view without the check (it refers to no record when empty).
    KV_Component* CursorView();
    // The cursor view refers to the record; the cursor does not move. Code NotFound.
    KV_Component* Find(const wchar_t* ifcGuid);
    void MoveToFirst();
    bool MoveToNext();
    bool AtLast() const;
    bool MoveToIfcGuid(const wchar_t* ifcGuid);
    // Code OutOfRange for a position at or past the count.
    void MoveToIndex(std::uint64_t position);

    // --- counters
    std::int64_t GetSelectedCount() const;
    std::int64_t GetColoredCount() const;
    std::int64_t GetVisibleSpecialCount() const;
    std::int64_t GetVisiblePlainCount() const;
    std::int64_t GetHiddenCount() const;

    // --- colour sets
    void CreateColorSets();
    std::uint64_t GetNumberOfColorSets() const;
    // Code ColorSetsNotCreated while no set exists, OutOfRange past the end.
    std::uint64_t GetNumberOfComponentsByColorSetIndex(std::uint64_t set) const;
    std::wstring GetColorByColorSetIndex(std::uint64_t set) const;
    KV_Component* ReferenceComponentByColorSetAndComponentIndex(std::uint64_t set, std::uint64_t member);
    bool FindColorIndex(const wchar_t* colour, std::uint64_t& set) const;
    void AllocateAdditionalColorSetMemory(std::uint64_t n);
    // Frees the sets; whether they count as current is left as it is.
    void DiscardColorSets();
    bool AreColorSetsCurrent() const;

    // --- narrowing (see above); the fields are zero-filled to their end
    // Whether Add would take this GlobalId (as UTF-8).
    static bool IsStorableGlobalId(const char* ifcGuid);
    // False, and the field empty, for a GlobalId that cannot be stored.
    static bool NarrowGlobalId(const wchar_t* ifcGuid, char (&field)[component::GLOBAL_ID_LENGTH + 1]);
    static bool NarrowGlobalId(const char* ifcGuid, char (&field)[component::GLOBAL_ID_LENGTH + 1]);
    static void NarrowColour(const wchar_t* colour, char (&field)[component::COLOR_LENGTH + 1]);
    static void NarrowColour(const char* colour, char (&field)[component::COLOR_LENGTH + 1]);

private:
    struct ColorSet
    {
        char color[component::COLOR_LENGTH + 1];
        std::vector<std::uint64_t> members; // record positions, GlobalId order
    };

    static constexpr std::uint64_t NO_POSITION = ~std::uint64_t(0);

    void ThrowIfEmpty() const;
    // Finishes the deferred sort of out-of-order additions.
    void EnsureSorted() const;
    bool Less(std::uint64_t a, std::uint64_t b) const;
    bool SearchSorted(const char* ifcGuid, std::uint64_t& position) const;
    bool FindKey(const char* key, std::uint64_t& position) const;
    // A stored (narrowed) colour's set.
    bool FindColorSet(const char* colour, std::uint64_t& set) const;
    // Writes the record at position count and indexes it.
    bool AddNarrowed(const component& added);
    // Add's tail: flags, refusal, counters.
    bool AddCounted(component& added, bool storable, bool selected, bool visible);
    void Resize(std::uint64_t capacity);
    // Room for one more record: the reservation, else twice the room.
    void MakeRoomForOne();
    void FreeArrays();
    void CountRecord(const component& record);
    void InvalidateColorSets();
    // Position of the record the cursor view refers to, or NO_POSITION.
    std::uint64_t CursorViewRecord() const;

    // Duplicate detection for out-of-order input (open addressing over record positions).
    void StartHash();
    bool HashFind(const component& record, std::uint64_t& found) const;
    void HashInsert(std::uint64_t position);
    void HashGrow();

    KV_ViewPoint* m_viewPoint;
    component* m_records = nullptr;
    std::uint64_t* m_index = nullptr;
    std::uint64_t m_count = 0;
    std::uint64_t m_capacity = 0;
    // m_index[0, m_sorted) is in GlobalId order; the rest awaits sorting.
    mutable std::uint64_t m_sorted = 0;
    std::vector<std::uint64_t> m_hash; // empty while all input came in order

    std::uint64_t m_lastDuplicate = NO_POSITION; // a record position
    std::uint64_t m_cursor = 0;                   // a position in GlobalId order
    KV_Component m_cursorView;

    std::int64_t m_selected = 0;
    std::int64_t m_colored = 0;
    std::int64_t m_visibleSpecial = 0;
    std::int64_t m_visiblePlain = 0;
    std::int64_t m_hidden = 0;

    std::uint64_t m_maximum = DEFAULT_MAX_COMPONENTS;
    std::uint64_t m_specialAccepted = 0;
    bool m_acceptPlain = true;
    bool m_acceptSpecial = true;

    std::vector<ColorSet> m_colorSets;
    bool m_colorSetsCurrent = false;
};

} // namespace Korvalith_internal
