/*
 * Keeps a viewpoint's components as fixed-size records in one malloc'd block, in the order they
 * arrive, with a parallel index of record positions in GlobalId order. Records past m_sorted wait
 * until EnsureSorted sorts that tail and merges it in. AddComponent rejects duplicate GlobalIds by
 * comparing with and searching the sorted index; once out-of-order input passes 512 records, it
 * uses an open-addressing hash table instead. Counters are tallied as records arrive, and colour
 * sets are built on request and dropped when records move. The cursor view points into the
 * records, so every reallocation re-binds it; Pack and the packed constructor give a compact byte
 * form.
 */
#include "KV_ComponentStore.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

#include "KV_ErrorMessages.h"
#include "KV_Exception.h"

namespace Korvalith_internal {

static_assert(std::is_trivially_copyable<KV_ComponentRecord>::value,
              "component records are moved with realloc and memcpy");
// Tens of thousands of records a viewpoint, one per component of each loaded topic.
static_assert(sizeof(KV_ComponentRecord) <= 36, "component records hold one byte a character");

namespace {

// Fields are compared, hashed and copied whole, so the narrowing functions keep every byte after
// the terminator zero.
constexpr size_t ID_FIELD = KV_ComponentRecord::GLOBAL_ID_LENGTH + 1;
constexpr size_t COLOR_FIELD = KV_ComponentRecord::COLOR_LENGTH + 1;

// Below this many components an out-of-order addition just shifts the index;
// beyond it the store defers ordering until it is read.
constexpr std::uint64_t SHIFT_LIMIT = 512;

// strncmp over at most n characters, ascending by (unsigned) character code.
inline int CompareText(const char* a, const char* b, size_t n)
{
    // Stops at the first difference or at a shared terminator. Example: "AB" against "ABC" returns
    // -1 at the third character, since 0 is below 'C'.
    for (size_t i = 0; i < n; ++i)
    {
        const auto x = static_cast<unsigned char>(a[i]);
        const auto y = static_cast<unsigned char>(b[i]);
        if (x != y)
            return x < y ? -1 : 1;
        if (x == 0)
            return 0;
    }
    return 0;
}

inline bool IsAscii(wchar_t c)
{
    // The cast to an unsigned 32-bit value makes a negative wchar_t large, so it never counts as
    // ASCII.
    return static_cast<std::uint32_t>(c) < 0x80;
}

inline bool IsAscii(char c)
{
    return static_cast<unsigned char>(c) < 0x80;
}

// Copies at most 22 characters and drops the rest. Any character outside ASCII zeroes the whole
// field and returns false. A null text gives an empty id and true.
template <typename Char>
bool NarrowId(const Char* text, char (&field)[ID_FIELD])
{
    size_t i = 0;
    if (text != nullptr)
    {
        for (; i < KV_ComponentRecord::GLOBAL_ID_LENGTH && text[i] != 0; ++i)
        {
            if (!IsAscii(text[i]))
            {
                std::memset(field, 0, ID_FIELD);
                return false;
            }
            field[i] = static_cast<char>(text[i]);
        }
    }
    // Zero-filling the tail makes equal ids byte-identical for CompareText and HashId.
    std::memset(field + i, 0, ID_FIELD - i);
    return true;
}

// The same for UTF-8 text, a whole GlobalId at once: every component read from a file comes through here.
bool NarrowId(const char* text, char (&field)[ID_FIELD])
{
    // strnlen bounds the read at 22 bytes: a 30-byte ASCII text keeps its first 22. ORing the
    // bytes finds any byte with the high bit, which every multi-byte UTF-8 character has, in one
    // pass.
    const size_t length = text != nullptr ? ::strnlen(text, KV_ComponentRecord::GLOBAL_ID_LENGTH) : 0;
    unsigned char bits = 0;
    for (size_t i = 0; i < length; ++i)
        bits |= static_cast<unsigned char>(text[i]);
    if (bits >= 0x80)
    {
        std::memset(field, 0, ID_FIELD);
        return false;
    }
    std::memcpy(field, text, length);
    std::memset(field + length, 0, ID_FIELD - length);
    return true;
}

// A look-up key: as stored, except that a character outside ASCII becomes
// 0x80, which sorts after every stored character and equals none.
template <typename Char>
void MakeKey(const Char* text, char (&key)[ID_FIELD])
{
    // A character outside ASCII keeps its place instead of refusing the key, so a lookup simply
    // finds nothing rather than matching a shortened id.
    size_t i = 0;
    if (text != nullptr)
        for (; i < KV_ComponentRecord::GLOBAL_ID_LENGTH && text[i] != 0; ++i)
            key[i] = IsAscii(text[i]) ? static_cast<char>(text[i]) : static_cast<char>(0x80);
    std::memset(key + i, 0, ID_FIELD - i);
}

// FNV-1a over the id up to its terminator. The final fold mixes the high half into the low bits,
// which are the only ones the table mask keeps.
inline std::uint64_t HashId(const char* id)
{
    std::uint64_t hash = 1469598103934665603ull; // FNV-1a
    for (size_t i = 0; i < KV_ComponentRecord::GLOBAL_ID_LENGTH && id[i] != '\0'; ++i)
    {
        hash ^= static_cast<unsigned char>(id[i]);
        hash *= 1099511628211ull;
    }
    return hash ^ (hash >> 32);
}

// Special records (coloured or selected) are counted apart from plain ones and are the ones
// DeleteVisibleOnly keeps.
inline bool IsSpecial(const KV_ComponentRecord& record)
{
    return record.color[0] != '\0' || record.selected;
}

[[noreturn]] void ThrowOutOfMemory()
{
    throw KV_Exception(KV_ErrorCode::OutOfMemory, L"Could not allocate enough memory", 0);
}

// Both arrays of a store for exactly count records; code OutOfMemory, with
// nothing allocated, when memory runs out.
void AllocateExactly(KV_ComponentRecord*& records, std::uint64_t*& index, std::uint64_t count)
{
    // A record is larger than one 8-byte index entry, so this check also keeps the index size from
    // overflowing. Either both blocks are allocated or neither.
    if (count > SIZE_MAX / sizeof(KV_ComponentRecord))
        ThrowOutOfMemory();
    records = static_cast<KV_ComponentRecord*>(std::malloc(count * sizeof(KV_ComponentRecord)));
    index = static_cast<std::uint64_t*>(std::malloc(count * sizeof(std::uint64_t)));
    if (records == nullptr || index == nullptr)
    {
        std::free(records);
        std::free(index);
        records = nullptr;
        index = nullptr;
        ThrowOutOfMemory();
    }
}

[[noreturn]] void ThrowOutOfRange()
{
    throw KV_Exception(KV_ErrorCode::OutOfRange, L"Index out of range", 0);
}

} // namespace

// An empty store; the cursor view knows the viewpoint so that SetColor through it marks the
// viewpoint.
KV_ComponentStore::KV_ComponentStore(KV_ViewPoint* viewPoint)
    : m_viewPoint(viewPoint)
    , m_cursorView(viewPoint)
{
}

KV_ComponentStore::KV_ComponentStore(const KV_ComponentStore& source, KV_ViewPoint* viewPoint)
    : m_viewPoint(viewPoint)
    , m_cursorView(viewPoint)
    , m_selected(source.m_selected)
    , m_colored(source.m_colored)
    , m_visibleSpecial(source.m_visibleSpecial)
    , m_visiblePlain(source.m_visiblePlain)
    , m_hidden(source.m_hidden)
    , m_maximum(source.m_maximum)
{
    // EnsureSorted is const but reorders the source's index. The copy therefore takes a fully
    // sorted index and starts with m_sorted at the count and no hash table.
    source.EnsureSorted();
    const std::uint64_t count = source.m_count;
    if (count == 0)
        return;
    AllocateExactly(m_records, m_index, count);
    std::memcpy(m_records, source.m_records, count * sizeof(component));
    std::memcpy(m_index, source.m_index, count * sizeof(std::uint64_t));
    m_count = count;
    // Capacity is exactly the count; the next addition grows it through MakeRoomForOne.
    m_capacity = count;
    m_sorted = count;
}

KV_ComponentStore::~KV_ComponentStore()
{
    FreeArrays();
}

// Moves the store to another viewpoint while keeping the cursor view on the same record. The
// record is read first because assigning a fresh view unbinds it.
void KV_ComponentStore::Rebind(KV_ViewPoint* viewPoint)
{
    component* record = m_cursorView.GetReference();
    m_viewPoint = viewPoint;
    m_cursorView = KV_Component(viewPoint);
    m_cursorView.Reference(record);
}

// --- packed form

namespace {

// Header, colour table (COLOR_FIELD bytes each), one entry a record in the
// order of the records (a tag byte, then the GlobalId in 6-bit codes or the
// whole record), then the index as two-byte positions.
struct PackedHeader
{
    // Written with memcpy in the machine's own byte order and layout: eight 8-byte fields, 64
    // bytes.
    std::uint64_t count;
    std::int64_t selected;
    std::int64_t colored;
    std::int64_t visibleSpecial;
    std::int64_t visiblePlain;
    std::int64_t hidden;
    std::uint64_t maximum;
    std::uint64_t colours;
};

constexpr char IFC_ALPHABET[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz_$";
constexpr std::uint8_t NO_CODE = 64;
// 22 characters of 6 bits are 132 bits, rounded up to 17 bytes.
constexpr size_t PACKED_ID = (KV_ComponentRecord::GLOBAL_ID_LENGTH * 6 + 7) / 8;
// The three flag bits sit below the colour number, and five bits of colour allow at most 31
// colours.
constexpr std::uint8_t TAG_VISIBLE = 1;
constexpr std::uint8_t TAG_SELECTED = 2;
constexpr std::uint8_t TAG_RAW = 4;      // the whole record follows
constexpr unsigned TAG_COLOUR_SHIFT = 3; // colour number + 1 in the upper bits, 0 for none
constexpr size_t MAX_PACKED_COLOURS = 31;
// Index entries are written as two-byte positions, so a larger store cannot be packed.
constexpr std::uint64_t MAX_PACKED_COUNT = 65535;

// Built once as a function-local static. Each alphabet character maps to its 6-bit code, and every
// other byte, the terminator included, maps to NO_CODE.
const std::array<std::uint8_t, 256>& AlphabetCodes()
{
    static const std::array<std::uint8_t, 256> codes = [] {
        std::array<std::uint8_t, 256> table{};
        table.fill(NO_CODE);
        for (std::uint8_t code = 0; code < 64; ++code)
            table[static_cast<unsigned char>(IFC_ALPHABET[code])] = code;
        return table;
    }();
    return codes;
}

// A GlobalId of exactly 22 characters of the IFC alphabet. Without a branch
// per character: packing runs for every component of every viewpoint read.
bool IsPackableId(const char* id)
{
    // A terminator within the first 22 bytes maps to NO_CODE, so a shorter id is never packable.
    // Reading all 22 bytes stays within the zero-filled 23-byte field.
    static_assert(NO_CODE == 64, "codes of the alphabet stay below the bit that marks no code");
    const auto& codes = AlphabetCodes();
    unsigned marks = 0;
    for (size_t i = 0; i < KV_ComponentRecord::GLOBAL_ID_LENGTH; ++i)
        marks |= codes[static_cast<unsigned char>(id[i])];
    return (marks & NO_CODE) == 0;
}

// The 6-bit codes one after the other, the first in the highest bits: four
// characters fill three bytes, the last two characters twelve bits of two.
std::uint8_t* PackId(const char* id, std::uint8_t* out)
{
    static_assert(KV_ComponentRecord::GLOBAL_ID_LENGTH == 22 && PACKED_ID == 17, "five groups of four and two");
    const auto& codes = AlphabetCodes();
    const auto code = [&codes, id](size_t i) -> std::uint32_t { return codes[static_cast<unsigned char>(id[i])]; };
    for (size_t group = 0; group < 20; group += 4)
    {
        // Example: four codes c0 to c3 form 24 bits as c0<<18 | c1<<12 | c2<<6 | c3, written as
        // three bytes from the highest.
        const std::uint32_t bits = code(group) << 18 | code(group + 1) << 12 | code(group + 2) << 6 | code(group + 3);
        *out++ = static_cast<std::uint8_t>(bits >> 16);
        *out++ = static_cast<std::uint8_t>(bits >> 8);
        *out++ = static_cast<std::uint8_t>(bits);
    }
    // The last 12 bits fill one byte and the upper half of the next; its lower four bits stay
    // zero.
    const std::uint32_t last = code(20) << 6 | code(21);
    *out++ = static_cast<std::uint8_t>(last >> 4);
    *out++ = static_cast<std::uint8_t>((last & 15u) << 4);
    return out;
}

// Refills an 8-bit byte whenever fewer than 6 bits are held. Four characters thus consume three
// bytes, all 22 consume 17, and the 4 padding bits are discarded.
const std::uint8_t* UnpackId(const std::uint8_t* in, char* id)
{
    std::uint32_t bits = 0;
    int held = 0;
    for (size_t i = 0; i < KV_ComponentRecord::GLOBAL_ID_LENGTH; ++i)
    {
        if (held < 6)
        {
            bits = (bits << 8) | *in++;
            held += 8;
        }
        held -= 6;
        id[i] = IFC_ALPHABET[(bits >> held) & 63u];
        // Only the unread bits are kept, so the buffer never grows past 14 bits.
        bits &= (1u << held) - 1;
    }
    std::memset(id + KV_ComponentRecord::GLOBAL_ID_LENGTH, 0, ID_FIELD - KV_ComponentRecord::GLOBAL_ID_LENGTH);
    return in;
}

} // namespace

// Returns an empty vector for an empty store or one above 65535 records. A record is kept whole
// when its GlobalId is not 22 characters of the IFC alphabet or its colour would be a 32nd
// distinct one. Example: 1000 packable records with 2 colours take 64 + 2*9 + 1000 + 17000 + 2000
// = 20082 bytes.
std::vector<std::uint8_t> KV_ComponentStore::Pack() const
{
    EnsureSorted();
    if (m_count == 0 || m_count > MAX_PACKED_COUNT)
        return {};
    // The colours, and which records must be kept whole.
    std::vector<std::array<char, COLOR_FIELD>> colours;
    std::vector<std::uint8_t> tags(m_count);
    std::uint64_t raw = 0;
    for (std::uint64_t position = 0; position < m_count; ++position)
    {
        const component& record = m_records[position];
        std::uint8_t tag = (record.visible ? TAG_VISIBLE : 0) | (record.selected ? TAG_SELECTED : 0);
        bool whole = !IsPackableId(record.ifcGuid);
        // Records with an unpackable id go whole anyway, so their colour is not looked up.
        if (!whole && record.color[0] != '\0')
        {
            size_t colour = 0;
            while (colour < colours.size() && std::memcmp(colours[colour].data(), record.color, COLOR_FIELD) != 0)
                ++colour;
            // With 31 colours already in the table, a new colour leaves colour equal to the size,
            // which makes the record whole below.
            if (colour == colours.size() && colours.size() < MAX_PACKED_COLOURS)
            {
                colours.emplace_back();
                std::memcpy(colours.back().data(), record.color, COLOR_FIELD);
            }
            if (colour < colours.size())
                tag |= static_cast<std::uint8_t>((colour + 1) << TAG_COLOUR_SHIFT);
            else
                whole = true;
        }
        if (whole)
        {
            // A whole record carries its own flags and colour, so the tag holds TAG_RAW alone.
            tag = TAG_RAW;
            ++raw;
        }
        tags[position] = tag;
    }

    // The header carries the counters and maximum, so unpacking and ReadPackedCounts need not
    // recount.
    const PackedHeader header{m_count,        m_selected, m_colored, m_visibleSpecial,
                              m_visiblePlain, m_hidden,   m_maximum, colours.size()};
    std::vector<std::uint8_t> packed(sizeof(header) + colours.size() * COLOR_FIELD + m_count + raw * sizeof(component)
                                     + (m_count - raw) * PACKED_ID + m_count * sizeof(std::uint16_t));
    std::uint8_t* out = packed.data();
    std::memcpy(out, &header, sizeof(header));
    out += sizeof(header);
    for (const auto& colour : colours)
    {
        std::memcpy(out, colour.data(), COLOR_FIELD);
        out += COLOR_FIELD;
    }
    for (std::uint64_t position = 0; position < m_count; ++position)
    {
        *out++ = tags[position];
        if (tags[position] & TAG_RAW)
        {
            std::memcpy(out, &m_records[position], sizeof(component));
            out += sizeof(component);
        }
        else
            out = PackId(m_records[position].ifcGuid, out);
    }
    for (std::uint64_t position = 0; position < m_count; ++position)
    {
        // Here the count is at most 65535, so every position fits in two bytes.
        const auto entry = static_cast<std::uint16_t>(m_index[position]);
        std::memcpy(out, &entry, sizeof(entry));
        out += sizeof(entry);
    }
    return packed;
}

KV_ComponentCounts KV_ComponentStore::ReadPackedCounts(const std::vector<std::uint8_t>& packed)
{
    // Reads only the header, so a packed viewpoint's totals are available without unpacking. Data
    // shorter than a header yields default-constructed counts; the maximum and colour count are
    // not returned.
    KV_ComponentCounts counts;
    if (packed.size() < sizeof(PackedHeader))
        return counts;
    PackedHeader header;
    std::memcpy(&header, packed.data(), sizeof(header));
    counts.count = header.count;
    counts.selected = header.selected;
    counts.colored = header.colored;
    counts.visibleSpecial = header.visibleSpecial;
    counts.visiblePlain = header.visiblePlain;
    counts.hidden = header.hidden;
    return counts;
}

KV_ComponentStore::KV_ComponentStore(const std::vector<std::uint8_t>& packed, KV_ViewPoint* viewPoint)
    : m_viewPoint(viewPoint), m_cursorView(viewPoint)
{
    // Rebuilds a store from Pack's output; data shorter than a header gives an empty store. The
    // colour table is read in place by number, and each record is copied whole or rebuilt from its
    // tag and 17 id bytes.
    if (packed.size() < sizeof(PackedHeader))
        return;
    PackedHeader header;
    std::memcpy(&header, packed.data(), sizeof(header));
    m_selected = header.selected;
    m_colored = header.colored;
    m_visibleSpecial = header.visibleSpecial;
    m_visiblePlain = header.visiblePlain;
    m_hidden = header.hidden;
    m_maximum = header.maximum;
    const std::uint64_t count = header.count;
    if (count == 0)
        return;
    AllocateExactly(m_records, m_index, count);
    const std::uint8_t* in = packed.data() + sizeof(header);
    const std::uint8_t* colours = in;
    in += header.colours * COLOR_FIELD;
    for (std::uint64_t position = 0; position < count; ++position)
    {
        const std::uint8_t tag = *in++;
        component& record = m_records[position];
        if (tag & TAG_RAW)
        {
            std::memcpy(&record, in, sizeof(component));
            in += sizeof(component);
            continue;
        }
        in = UnpackId(in, record.ifcGuid);
        // Example: a tag of 0x13 gives colour number 2, the table's entry 1, with the record
        // selected and visible.
        const unsigned colour = tag >> TAG_COLOUR_SHIFT;
        if (colour == 0)
            std::memset(record.color, 0, COLOR_FIELD);
        else
            std::memcpy(record.color, colours + (colour - 1) * COLOR_FIELD, COLOR_FIELD);
        record.visible = (tag & TAG_VISIBLE) != 0;
        record.selected = (tag & TAG_SELECTED) != 0;
    }
    for (std::uint64_t position = 0; position < count; ++position)
    {
        std::uint16_t entry = 0;
        std::memcpy(&entry, in, sizeof(entry));
        in += sizeof(entry);
        m_index[position] = entry;
    }
    m_count = count;
    m_capacity = count;
    // Pack wrote the index after EnsureSorted, so the whole index is in order and the store starts
    // without a hash table.
    m_sorted = count;
}

// --- room

std::uint64_t KV_ComponentStore::GetCount() const
{
    return m_count;
}

std::uint64_t KV_ComponentStore::GetCapacity() const
{
    return m_capacity;
}

void KV_ComponentStore::Reserve(std::uint64_t n)
{
    // Keeps m_count + n from wrapping past NO_POSITION before it becomes a capacity.
    if (n > NO_POSITION - m_count)
        ThrowOutOfMemory();
    // Exactly what the caller asked for: a viewpoint of a few hundred
    // components keeps no room for thousands.
    if (m_capacity < m_count + n)
        Resize(m_count + n);
}

void KV_ComponentStore::MakeRoomForOne()
{
    if (m_count < m_capacity)
        return;
    // Beyond the reservation the room doubles, so adding stays linear.
    Resize(std::max<std::uint64_t>(m_capacity * 2, MIN_GROWTH));
}

void KV_ComponentStore::Allocate(std::uint64_t n)
{
    // Sets the capacity to n or the count, whichever is larger, growing or shrinking; zero empties
    // the store completely.
    if (n == 0)
    {
        Clear();
        return;
    }
    EnsureSorted();
    // Shrinking below the components held would leave index entries naming
    // records that are gone.
    Resize(std::max(n, m_count));
}

void KV_ComponentStore::Clear()
{
    // Empties the records, index, hash table, cursor, counters and colour sets; the maximum stays.
    FreeArrays();
    // Swapping with an empty vector frees the table's memory, which clear() would keep.
    std::vector<std::uint64_t>().swap(m_hash);
    // Without this reset, a SetDuplicate call after new additions could reach whatever record now
    // occupies the old position.
    m_lastDuplicate = NO_POSITION;
    m_cursor = 0;
    m_cursorView.Reference(nullptr);
    m_selected = 0;
    m_colored = 0;
    m_visibleSpecial = 0;
    m_visiblePlain = 0;
    m_hidden = 0;
    InvalidateColorSets();
}

void KV_ComponentStore::FreeArrays()
{
    std::free(m_records);
    std::free(m_index);
    m_records = nullptr;
    m_index = nullptr;
    m_count = 0;
    m_capacity = 0;
    m_sorted = 0;
}

std::uint64_t KV_ComponentStore::CursorViewRecord() const
{
    // Turns the cursor view's pointer into a record position so it can be re-pointed after the
    // block moves. An unbound view, or one outside the block's capacity, gives NO_POSITION.
    // Example: a view at m_records + 5 gives 5.
    const auto record = reinterpret_cast<std::uintptr_t>(m_cursorView.GetReference());
    const auto first = reinterpret_cast<std::uintptr_t>(m_records);
    if (m_records == nullptr || record < first)
        return NO_POSITION;
    const std::uint64_t position = (record - first) / sizeof(component);
    return position < m_capacity ? position : NO_POSITION;
}

void KV_ComponentStore::Resize(std::uint64_t capacity)
{
    // Sets both blocks to exactly capacity; an equal capacity changes nothing. The view's position
    // is taken first, because after realloc the old pointer may name freed memory.
    if (capacity > SIZE_MAX / sizeof(component))
        ThrowOutOfMemory();
    const std::uint64_t viewRecord = CursorViewRecord();
    if (capacity > m_capacity)
    {
        // Each block is replaced only once its larger successor exists, so a
        // failure leaves every record and index entry in place.
        void* records = std::realloc(m_records, capacity * sizeof(component));
        if (records == nullptr)
            ThrowOutOfMemory();
        m_records = static_cast<component*>(records);
        // Re-pointed at once, so the view is already on the moved block if the index realloc below
        // throws.
        if (viewRecord != NO_POSITION)
            m_cursorView.Reference(m_records + viewRecord);
        void* index = std::realloc(m_index, capacity * sizeof(std::uint64_t));
        if (index == nullptr)
            ThrowOutOfMemory();
        m_index = static_cast<std::uint64_t*>(index);
        // Raised only once both blocks have the new size. After a failed index realloc, the larger
        // record block is just unused room.
        m_capacity = capacity;
    }
    else if (capacity < m_capacity)
    {
        // A refused shrink keeps the larger block, which is just as good.
        if (void* records = std::realloc(m_records, capacity * sizeof(component)))
            m_records = static_cast<component*>(records);
        if (viewRecord != NO_POSITION)
            m_cursorView.Reference(viewRecord < capacity ? m_records + viewRecord : nullptr);
        if (void* index = std::realloc(m_index, capacity * sizeof(std::uint64_t)))
            m_index = static_cast<std::uint64_t*>(index);
        m_capacity = capacity;
    }
}

// --- narrowing

bool KV_ComponentStore::IsStorableGlobalId(const char* ifcGuid)
{
    // Tells ahead whether narrowing would accept the id. Only the first 22 characters are checked,
    // since only those are stored, and a null or empty id passes.
    if (ifcGuid != nullptr)
        for (size_t i = 0; i < component::GLOBAL_ID_LENGTH && ifcGuid[i] != '\0'; ++i)
            if (!IsAscii(ifcGuid[i]))
                return false;
    return true;
}

bool KV_ComponentStore::NarrowGlobalId(const wchar_t* ifcGuid, char (&field)[component::GLOBAL_ID_LENGTH + 1])
{
    return NarrowId(ifcGuid, field);
}

bool KV_ComponentStore::NarrowGlobalId(const char* ifcGuid, char (&field)[component::GLOBAL_ID_LENGTH + 1])
{
    return NarrowId(ifcGuid, field);
}

void KV_ComponentStore::NarrowColour(const wchar_t* colour, char (&field)[component::COLOR_LENGTH + 1])
{
    // Copies at most 8 characters, writing '?' for each one outside ASCII, and zero-fills the
    // rest. A null colour gives an empty one, meaning not coloured.
    size_t i = 0;
    if (colour != nullptr)
        for (; i < component::COLOR_LENGTH && colour[i] != L'\0'; ++i)
            field[i] = IsAscii(colour[i]) ? static_cast<char>(colour[i]) : '?';
    std::memset(field + i, 0, COLOR_FIELD - i);
}

void KV_ComponentStore::NarrowColour(const char* colour, char (&field)[component::COLOR_LENGTH + 1])
{
    // One '?' for each character outside ASCII: the continuation bytes of a
    // UTF-8 sequence add none, a stray one counts as a character of its own.
    size_t i = 0;
    bool inSequence = false;
    if (colour != nullptr)
    {
        for (const char* c = colour; i < component::COLOR_LENGTH && *c != '\0'; ++c)
        {
            // Example: a two-byte UTF-8 character followed by '1' gives "?1". The lead byte writes
            // '?', and its continuation byte adds nothing.
            const auto byte = static_cast<unsigned char>(*c);
            if (byte < 0x80)
            {
                field[i++] = *c;
                inSequence = false;
            }
            else if ((byte & 0xC0) != 0x80 || !inSequence)
            {
                field[i++] = '?';
                inSequence = true;
            }
        }
    }
    std::memset(field + i, 0, COLOR_FIELD - i);
}

// --- adding

void KV_ComponentStore::CountRecord(const component& record)
{
    // Tallies an accepted record. A visible record counts as visible special or visible plain, and
    // a hidden one counts in m_hidden only when plain. Example: a hidden selected record raises
    // only m_selected.
    const bool special = IsSpecial(record);
    if (record.color[0] != '\0')
    {
        ++m_colored;
        m_colorSetsCurrent = false;
    }
    if (record.selected)
        ++m_selected;
    if (record.visible)
    {
        if (special)
            ++m_visibleSpecial;
        else
            ++m_visiblePlain;
    }
    else if (!special)
    {
        ++m_hidden;
    }
}

bool KV_ComponentStore::AddNarrowed(const component& added)
{
    // Writes the candidate into the free slot at m_count and lets AddComponent decide; a refused
    // candidate stays past the count until the next one overwrites it. MakeRoomForOne may throw
    // OutOfMemory before anything changes.
    MakeRoomForOne();
    m_records[m_count] = added;
    return AddComponent();
}

bool KV_ComponentStore::AddCounted(component& added, bool storable, bool selected, bool visible)
{
    // Counters change only for an accepted record. A refused id clears m_lastDuplicate, so a
    // following SetDuplicate call cannot touch the duplicate found by an earlier addition.
    if (!storable)
    {
        m_lastDuplicate = NO_POSITION;
        return false;
    }
    added.visible = visible;
    added.selected = selected;
    if (!AddNarrowed(added))
        return false;
    CountRecord(added);
    return true;
}

bool KV_ComponentStore::Add(const wchar_t* ifcGuid, const wchar_t* colour, bool selected, bool visible)
{
    // The texts may lie in this store's own records, which growing moves.
    component added;
    const bool storable = NarrowGlobalId(ifcGuid, added.ifcGuid);
    NarrowColour(colour, added.color);
    return AddCounted(added, storable, selected, visible);
}

bool KV_ComponentStore::Add(const char* ifcGuid, const char* colour, bool selected, bool visible)
{
    component added;
    const bool storable = NarrowGlobalId(ifcGuid, added.ifcGuid);
    NarrowColour(colour, added.color);
    return AddCounted(added, storable, selected, visible);
}

bool KV_ComponentStore::AddRecord(const component& source)
{
    // The source may be one of this store's records, and its texts need not
    // end within their fields.
    component copy = source;
    // Terminating both fields bounds the narrowing to 22 and 8 characters.
    copy.ifcGuid[component::GLOBAL_ID_LENGTH] = '\0';
    copy.color[component::COLOR_LENGTH] = '\0';
    component added = copy;
    const bool storable = NarrowGlobalId(copy.ifcGuid, added.ifcGuid);
    NarrowColour(copy.color, added.color);
    if (!storable)
    {
        m_lastDuplicate = NO_POSITION;
        return false;
    }
    if (!AddNarrowed(added))
        return false;
    if (added.color[0] != '\0')
        m_colorSetsCurrent = false;
    return true;
}

bool KV_ComponentStore::AddComponent()
{
    // Decides on the record already written at position m_count. False marks a duplicate, with
    // m_lastDuplicate naming the held record. Without a hash table the whole index is sorted, so
    // anything that leaves part of it unsorted must first start the table.
    if (m_count >= m_capacity)
        return false; // no record can have been written at position count
    const component& record = m_records[m_count];
    if (m_count == 0)
    {
        m_index[0] = 0;
        m_sorted = 1;
        m_count = 1;
        return true;
    }

    if (m_hash.empty())
    {
        // Everything held is in order: compare with the last entry first, so
        // sorted input costs no search.
        const int order = CompareText(record.ifcGuid, m_records[m_index[m_count - 1]].ifcGuid, ID_FIELD);
        if (order == 0)
        {
            m_lastDuplicate = m_index[m_count - 1];
            return false;
        }
        if (order > 0)
        {
            m_index[m_count] = m_count;
            m_sorted = ++m_count;
            return true;
        }
        // Example: with A, C and E held as records 0 to 2 and B arriving as record 3, the search
        // gives position 1. The shift then turns the index [0,1,2] into [0,3,1,2].
        std::uint64_t position = 0;
        if (SearchSorted(record.ifcGuid, position))
        {
            m_lastDuplicate = m_index[position];
            return false;
        }
        // Example: a 300th record arriving out of order shifts up to 299 entries; with 512 or more
        // held, the table is started instead.
        if (m_count < SHIFT_LIMIT)
        {
            std::memmove(m_index + position + 1, m_index + position, (m_count - position) * sizeof(std::uint64_t));
            m_index[position] = m_count;
            m_sorted = ++m_count;
            return true;
        }
        // StartHash indexes the records already held, and the new one is inserted below.
        StartHash();
    }
    else
    {
        std::uint64_t found = 0;
        if (HashFind(record, found))
        {
            m_lastDuplicate = found;
            return false;
        }
    }

    // Inserted before the count grows; HashInsert sizes the table for m_count + 1 records.
    HashInsert(m_count);
    // The sorted prefix grows only while it still covers everything and the record comes after its
    // last entry. Otherwise the record waits in the unsorted tail for EnsureSorted.
    const bool inOrder = m_sorted == m_count
                         && CompareText(record.ifcGuid, m_records[m_index[m_count - 1]].ifcGuid, ID_FIELD) > 0;
    m_index[m_count] = m_count;
    ++m_count;
    if (inOrder)
        m_sorted = m_count;
    return true;
}

KV_ComponentStore::CaptureResult KV_ComponentStore::Capture(const wchar_t* ifcGuid, const wchar_t* colour,
                                                            bool selected, bool visible)
{
    // An id that cannot be held takes no room of the budget.
    component added;
    if (!NarrowGlobalId(ifcGuid, added.ifcGuid))
    {
        m_lastDuplicate = NO_POSITION;
        return CaptureResult::Refused;
    }
    // Special is judged on the caller's text, so a colour made only of non-ASCII characters still
    // counts and is stored as '?' characters.
    const bool special = (colour != nullptr && colour[0] != L'\0') || selected;
    if (special)
    {
        if (!m_acceptSpecial)
            return CaptureResult::Dropped;
        if (m_specialAccepted >= m_maximum)
        {
            // More special components than the maximum: the view keeps none.
            m_acceptSpecial = false;
            m_acceptPlain = false;
            Clear();
            return CaptureResult::Dropped;
        }
        // Once plain components are dropped, special ones are stored hidden, like the records
        // hidden by the trim.
        visible = visible && m_acceptPlain;
    }
    else
    {
        if (!m_acceptPlain)
            return CaptureResult::Dropped;
        if (m_count >= m_maximum)
        {
            // Full: the special components take precedence, and once visible
            // components are missing none of them is shown as visible.
            m_acceptPlain = false;
            // Keeps only special records, which the loop then marks hidden.
            DeleteVisibleOnly();
            for (std::uint64_t i = 0; i < m_count; ++i)
                m_records[i].visible = false;
            return CaptureResult::Trimmed;
        }
    }

    NarrowColour(colour, added.color);
    if (AddCounted(added, true, selected, visible))
    {
        // The cursor view lands on the new record, or on the held one for a duplicate, so the
        // caller can adjust it at once.
        m_cursorView.Reference(&m_records[m_count - 1]);
        if (special)
            ++m_specialAccepted;
        return CaptureResult::Added;
    }
    // Here AddCounted can only have refused a duplicate: the id is storable and MakeRoomForOne
    // made room, so m_lastDuplicate is set.
    m_cursorView.Reference(&m_records[m_lastDuplicate]);
    return CaptureResult::Duplicate;
}

void KV_ComponentStore::SetMaximum(std::uint64_t maximum)
{
    // Records already held are not removed by a lower maximum.
    m_maximum = std::min(maximum, MAX_COMPONENTS);
}

std::uint64_t KV_ComponentStore::GetMaximum() const
{
    return m_maximum;
}

std::uint64_t KV_ComponentStore::DeleteVisibleOnly()
{
    // Keeps only special records, in GlobalId order, in fresh blocks of the same capacity, and
    // returns how many remain. Both blocks are allocated before anything changes, so OutOfMemory
    // leaves the store intact.
    EnsureSorted();
    const std::uint64_t capacity = m_capacity;
    component* records = nullptr;
    std::uint64_t* index = nullptr;
    if (capacity > 0)
    {
        records = static_cast<component*>(std::malloc(capacity * sizeof(component)));
        index = static_cast<std::uint64_t*>(std::malloc(capacity * sizeof(std::uint64_t)));
        if (records == nullptr || index == nullptr)
        {
            std::free(records);
            std::free(index);
            ThrowOutOfMemory();
        }
    }

    // Walking in GlobalId order rebuilds an index that is already sorted.
    const std::uint64_t viewRecord = CursorViewRecord();
    std::uint64_t newViewRecord = NO_POSITION;
    std::uint64_t kept = 0;
    for (std::uint64_t i = 0; i < m_count; ++i)
    {
        const std::uint64_t position = m_index[i];
        if (!IsSpecial(m_records[position]))
            continue;
        records[kept] = m_records[position];
        index[kept] = kept;
        if (position == viewRecord)
            newViewRecord = kept;
        ++kept;
    }

    std::free(m_records);
    std::free(m_index);
    m_records = records;
    m_index = index;
    m_count = kept;
    m_sorted = kept;
    m_capacity = capacity;
    std::vector<std::uint64_t>().swap(m_hash);
    m_lastDuplicate = NO_POSITION;
    m_cursor = 0;
    // The index is now 0 to kept-1 in order, so the hash table is dropped. The cursor view follows
    // its record or is unbound; the special counters stay.
    m_cursorView.Reference(newViewRecord != NO_POSITION ? &m_records[newViewRecord] : nullptr);
    m_visiblePlain = 0;
    m_hidden = 0;
    // The records moved: sets built before would name the wrong ones.
    InvalidateColorSets();
    return kept;
}

std::uint64_t KV_ComponentStore::MergeFrom(const KV_ComponentStore& other)
{
    // Adds the other store's records in its GlobalId order, skipping GlobalIds already held, and
    // returns how many were added; merging a store into itself adds nothing. The other's selected
    // and coloured totals are added in full, and the visibility counters are left as they are.
    if (&other == this)
        return 0;
    if (other.m_count > 0)
        Reserve(other.m_count);
    m_selected += other.m_selected;
    m_colored += other.m_colored;
    other.EnsureSorted();
    std::uint64_t added = 0;
    for (std::uint64_t i = 0; i < other.m_count; ++i)
    {
        // Reserve made room for every record, so the slot at m_count always exists; AddComponent
        // then accepts it or leaves it there.
        m_records[m_count] = other.m_records[other.m_index[i]];
        const bool colored = m_records[m_count].color[0] != '\0';
        if (AddComponent())
        {
            ++added;
            if (colored)
                m_colorSetsCurrent = false;
        }
    }
    return added;
}

void KV_ComponentStore::SetDuplicateSelected()
{
    // Acts on the record last refused as a duplicate; NO_POSITION, or a position no longer held,
    // does nothing. The counter rises only when the flag really changes.
    if (m_lastDuplicate >= m_count)
        return;
    component& record = m_records[m_lastDuplicate];
    if (!record.selected)
    {
        record.selected = true;
        ++m_selected;
    }
}

void KV_ComponentStore::SetDuplicateVisible()
{
    // Like SetDuplicateSelected; a newly visible record is counted as visible special.
    if (m_lastDuplicate >= m_count)
        return;
    component& record = m_records[m_lastDuplicate];
    if (!record.visible)
    {
        record.visible = true;
        ++m_visibleSpecial;
    }
}

void KV_ComponentStore::SetDuplicateColor(const wchar_t* colour)
{
    // The first colour stays: a record that already has one is left unchanged, and only a new
    // colour raises m_colored.
    if (m_lastDuplicate >= m_count)
        return;
    component& record = m_records[m_lastDuplicate];
    if (record.color[0] == '\0')
    {
        NarrowColour(colour, record.color);
        ++m_colored;
    }
}

void KV_ComponentStore::SetDuplicateColor(const char* colour)
{
    if (m_lastDuplicate >= m_count)
        return;
    component& record = m_records[m_lastDuplicate];
    if (record.color[0] == '\0')
    {
        NarrowColour(colour, record.color);
        ++m_colored;
    }
}

// --- duplicate detection for out-of-order input

void KV_ComponentStore::StartHash()
{
    // Picks the smallest power of two, at least 64, that is not below twice the held records plus
    // the new one. Example: 512 held needs 1026 slots and gets 2048.
    std::uint64_t size = 64;
    while (size < (m_count + 1) * 2)
        size *= 2;
    std::vector<std::uint64_t> table;
    try
    {
        // Built in a local vector and swapped in. On OutOfMemory, m_hash stays empty, the store
        // stays in sorted mode and the new record is not added.
        table.assign(size, NO_POSITION);
    }
    catch (const std::bad_alloc&)
    {
        ThrowOutOfMemory();
    }
    const std::uint64_t mask = size - 1;
    for (std::uint64_t position = 0; position < m_count; ++position)
    {
        std::uint64_t slot = HashId(m_records[position].ifcGuid) & mask;
        // Linear probing; the mask works because the size is a power of two.
        while (table[slot] != NO_POSITION)
            slot = (slot + 1) & mask;
        table[slot] = position;
    }
    m_hash.swap(table);
}

bool KV_ComponentStore::HashFind(const component& record, std::uint64_t& found) const
{
    // Probes from the hashed slot to the first empty one. Entries are never removed, so an empty
    // slot ends every run.
    const std::uint64_t mask = m_hash.size() - 1;
    for (std::uint64_t slot = HashId(record.ifcGuid) & mask; m_hash[slot] != NO_POSITION; slot = (slot + 1) & mask)
    {
        if (CompareText(m_records[m_hash[slot]].ifcGuid, record.ifcGuid, ID_FIELD) == 0)
        {
            found = m_hash[slot];
            return true;
        }
    }
    return false;
}

void KV_ComponentStore::HashGrow()
{
    // Doubles the table and re-inserts every position; a failed allocation leaves the old table in
    // place.
    const std::uint64_t size = m_hash.size() * 2;
    std::vector<std::uint64_t> table;
    try
    {
        table.assign(size, NO_POSITION);
    }
    catch (const std::bad_alloc&)
    {
        ThrowOutOfMemory();
    }
    const std::uint64_t mask = size - 1;
    for (std::uint64_t position : m_hash)
    {
        if (position == NO_POSITION)
            continue;
        std::uint64_t slot = HashId(m_records[position].ifcGuid) & mask;
        while (table[slot] != NO_POSITION)
            slot = (slot + 1) & mask;
        table[slot] = position;
    }
    m_hash.swap(table);
}

void KV_ComponentStore::HashInsert(std::uint64_t position)
{
    // At most half full keeps the probe runs short.
    if ((m_count + 1) * 2 > m_hash.size())
        HashGrow();
    const std::uint64_t mask = m_hash.size() - 1;
    std::uint64_t slot = HashId(m_records[position].ifcGuid) & mask;
    while (m_hash[slot] != NO_POSITION)
        slot = (slot + 1) & mask;
    m_hash[slot] = position;
}

// --- ordered reads

bool KV_ComponentStore::Less(std::uint64_t a, std::uint64_t b) const
{
    return CompareText(m_records[a].ifcGuid, m_records[b].ifcGuid, ID_FIELD) < 0;
}

void KV_ComponentStore::EnsureSorted() const
{
    // Const, but reorders the index and m_sorted, which every positional read relies on. Only the
    // tail is sorted, then merged with the prefix: with 10000 sorted and 100 new entries, that is
    // a sort of 100 plus one linear merge. The hash table stays, as it still covers every record.
    if (m_sorted >= m_count)
        return;
    auto less = [this](std::uint64_t a, std::uint64_t b) { return Less(a, b); };
    std::sort(m_index + m_sorted, m_index + m_count, less);
    std::inplace_merge(m_index, m_index + m_sorted, m_index + m_count, less);
    m_sorted = m_count;
}

bool KV_ComponentStore::SearchSorted(const char* ifcGuid, std::uint64_t& position) const
{
    // Binary search over the sorted prefix only; on a miss, position is where the id would be
    // inserted. The unsorted tail is not seen, so callers sort first or use the hash table.
    const std::uint64_t* found =
        std::lower_bound(m_index, m_index + m_sorted, ifcGuid, [this](std::uint64_t record, const char* wanted) {
            return CompareText(m_records[record].ifcGuid, wanted, ID_FIELD) < 0;
        });
    position = static_cast<std::uint64_t>(found - m_index);
    return position < m_sorted && CompareText(m_records[*found].ifcGuid, ifcGuid, ID_FIELD) == 0;
}

bool KV_ComponentStore::FindKey(const char* key, std::uint64_t& position) const
{
    // An empty store reports position 0 and no match without touching the index.
    if (m_count == 0)
    {
        position = 0;
        return false;
    }
    EnsureSorted();
    return SearchSorted(key, position);
}

bool KV_ComponentStore::FindIndex(const wchar_t* ifcGuid, std::uint64_t& position) const
{
    // Stored GlobalIds are cut to 22 characters; so is the one looked for.
    char key[ID_FIELD];
    MakeKey(ifcGuid, key);
    return FindKey(key, position);
}

bool KV_ComponentStore::FindIndex(const char* ifcGuid, std::uint64_t& position) const
{
    char key[ID_FIELD];
    MakeKey(ifcGuid, key);
    return FindKey(key, position);
}

void KV_ComponentStore::ThrowIfEmpty() const
{
    if (m_count == 0)
        throw KV_Exception(KV_ErrorCode::NotSet, L"Component collection is empty", 0);
}

KV_ComponentStore::component* KV_ComponentStore::RecordAt(std::uint64_t position) const
{
    // Positions count in GlobalId order, not arrival order: after adding C then A, position 0 is
    // A. NotSet on an empty store comes before OutOfRange.
    ThrowIfEmpty();
    if (position >= m_count)
        ThrowOutOfRange();
    EnsureSorted();
    return &m_records[m_index[position]];
}

KV_ComponentStore::component* KV_ComponentStore::RecordAtCursor() const
{
    return RecordAt(m_cursor);
}

// --- cursor

KV_Component* KV_ComponentStore::GetCursorView()
{
    // The view may have been bound by Find, Capture or a colour-set read, not only by cursor
    // moves.
    ThrowIfEmpty();
    return &m_cursorView;
}

KV_Component* KV_ComponentStore::CursorView()
{
    // The same view without the empty check, for callers that bind it themselves.
    return &m_cursorView;
}

KV_Component* KV_ComponentStore::Find(const wchar_t* ifcGuid)
{
    // Binds the cursor view to the found record but leaves the cursor position unchanged.
    std::uint64_t position = 0;
    if (!FindIndex(ifcGuid, position))
        throw KV_Exception(KV_ErrorCode::NotFound, L"Component not found", 0);
    m_cursorView.Reference(&m_records[m_index[position]]);
    return &m_cursorView;
}

void KV_ComponentStore::MoveToFirst()
{
    // An empty store throws NotSet through RecordAt.
    MoveToIndex(0);
}

bool KV_ComponentStore::MoveToNext()
{
    ThrowIfEmpty();
    // At the last position it returns false and the cursor stays.
    if (m_cursor + 1 >= m_count)
        return false;
    MoveToIndex(m_cursor + 1);
    return true;
}

bool KV_ComponentStore::AtLast() const
{
    ThrowIfEmpty();
    return m_cursor == m_count - 1;
}

bool KV_ComponentStore::MoveToIfcGuid(const wchar_t* ifcGuid)
{
    ThrowIfEmpty();
    std::uint64_t position = 0;
    // A GlobalId that is not held returns false and leaves the cursor where it was.
    if (!FindIndex(ifcGuid, position))
        return false;
    MoveToIndex(position);
    return true;
}

void KV_ComponentStore::MoveToIndex(std::uint64_t position)
{
    // RecordAt may throw, so the cursor moves only after a valid record is found.
    component* record = RecordAt(position);
    m_cursor = position;
    m_cursorView.Reference(record);
}

// --- counters

std::int64_t KV_ComponentStore::GetSelectedCount() const
{
    return m_selected;
}

std::int64_t KV_ComponentStore::GetColoredCount() const
{
    return m_colored;
}

std::int64_t KV_ComponentStore::GetVisibleSpecialCount() const
{
    return m_visibleSpecial;
}

std::int64_t KV_ComponentStore::GetVisiblePlainCount() const
{
    return m_visiblePlain;
}

std::int64_t KV_ComponentStore::GetHiddenCount() const
{
    return m_hidden;
}

// --- colour sets

void KV_ComponentStore::CreateColorSets()
{
    // Groups coloured records by exact colour text; each new set is inserted at FindColorSet's
    // insertion point, so the sets stay sorted by colour. Walking the index puts each set's
    // members in GlobalId order. Members are record positions, so any move of the records makes
    // the sets stale.
    if (m_colorSetsCurrent)
        return;
    DiscardColorSets();
    EnsureSorted();
    try
    {
        for (std::uint64_t i = 0; i < m_count; ++i)
        {
            const std::uint64_t position = m_index[i];
            const component& record = m_records[position];
            if (record.color[0] == '\0')
                continue;
            std::uint64_t set = 0;
            if (!FindColorSet(record.color, set))
            {
                // Room for the new set is reserved in steps before it is inserted.
                AllocateAdditionalColorSetMemory(1);
                ColorSet created;
                std::memcpy(created.color, record.color, COLOR_FIELD);
                created.members.reserve(COLOR_SET_STEP);
                m_colorSets.insert(m_colorSets.begin() + static_cast<std::ptrdiff_t>(set), std::move(created));
            }
            m_colorSets[set].members.push_back(position);
        }
    }
    catch (const std::bad_alloc&)
    {
        DiscardColorSets();
        ThrowOutOfMemory();
    }
    catch (...)
    {
        // Half-built sets are never left behind to be read.
        DiscardColorSets();
        throw;
    }
    // Marked current only once every set is complete. With no coloured record there are no sets,
    // which the by-index getters report as ColorSetsNotCreated.
    m_colorSetsCurrent = true;
}

std::uint64_t KV_ComponentStore::GetNumberOfColorSets() const
{
    return m_colorSets.size();
}

std::uint64_t KV_ComponentStore::GetNumberOfComponentsByColorSetIndex(std::uint64_t set) const
{
    // The empty check comes before the range check, so with no sets every index reports
    // ColorSetsNotCreated.
    if (m_colorSets.empty())
        throw KV_Exception(KV_ErrorCode::ColorSetsNotCreated, ERROR_MSG_ColorSetsNotCreated, 0);
    if (set >= m_colorSets.size())
        ThrowOutOfRange();
    return m_colorSets[set].members.size();
}

std::wstring KV_ComponentStore::GetColorByColorSetIndex(std::uint64_t set) const
{
    if (m_colorSets.empty())
        throw KV_Exception(KV_ErrorCode::ColorSetsNotCreated, ERROR_MSG_ColorSetsNotCreated, 0);
    if (set >= m_colorSets.size())
        ThrowOutOfRange();
    // Colour text is ASCII or '?', widened one byte a character.
    const char* colour = m_colorSets[set].color;
    return std::wstring(colour, colour + std::strlen(colour));
}

KV_Component* KV_ComponentStore::ReferenceComponentByColorSetAndComponentIndex(std::uint64_t set,
                                                                                std::uint64_t member)
{
    if (m_colorSets.empty())
        throw KV_Exception(KV_ErrorCode::ColorSetsNotCreated, ERROR_MSG_ColorSetsNotCreated, 0);
    if (set >= m_colorSets.size() || member >= m_colorSets[set].members.size())
        ThrowOutOfRange();
    // Binds the cursor view to one member record; the cursor position does not move.
    m_cursorView.Reference(&m_records[m_colorSets[set].members[member]]);
    return &m_cursorView;
}

bool KV_ComponentStore::FindColorIndex(const wchar_t* colour, std::uint64_t& set) const
{
    // Narrows the wanted colour the way stored colours were, so it matches a set whose text is
    // equal after narrowing. Returns false before any set exists.
    if (m_colorSets.empty())
        return false;
    char key[COLOR_FIELD];
    NarrowColour(colour, key);
    return FindColorSet(key, set);
}

bool KV_ComponentStore::FindColorSet(const char* colour, std::uint64_t& set) const
{
    // On a miss, set is the insertion point that keeps the sets sorted by colour.
    if (m_colorSets.empty())
        return false;
    const auto found = std::lower_bound(m_colorSets.begin(), m_colorSets.end(), colour,
                                        [](const ColorSet& entry, const char* wanted) {
                                            return CompareText(entry.color, wanted, COLOR_FIELD) < 0;
                                        });
    set = static_cast<std::uint64_t>(found - m_colorSets.begin());
    return found != m_colorSets.end() && CompareText(found->color, colour, COLOR_FIELD) == 0;
}

void KV_ComponentStore::AllocateAdditionalColorSetMemory(std::uint64_t n)
{
    const std::uint64_t count = m_colorSets.size();
    // Refuses a request whose total, with one step of slack, would pass max_size.
    if (n > m_colorSets.max_size() - count - COLOR_SET_STEP)
        ThrowOutOfMemory();
    if (m_colorSets.capacity() >= count + n)
        return;
    try
    {
        // Rounds up to the next multiple of COLOR_SET_STEP above count + n: exactly two steps'
        // worth reserves three.
        m_colorSets.reserve(((count + n) / COLOR_SET_STEP) * COLOR_SET_STEP + COLOR_SET_STEP);
    }
    catch (const std::bad_alloc&)
    {
        ThrowOutOfMemory();
    }
}

void KV_ComponentStore::DiscardColorSets()
{
    // Swapping with an empty vector frees the sets' memory.
    std::vector<ColorSet>().swap(m_colorSets);
}

bool KV_ComponentStore::AreColorSetsCurrent() const
{
    // False after any coloured addition and after records move, until CreateColorSets completes.
    return m_colorSetsCurrent;
}

void KV_ComponentStore::InvalidateColorSets()
{
    DiscardColorSets();
    m_colorSetsCurrent = false;
}

} // namespace Korvalith_internal
