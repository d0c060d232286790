/*
 * Fills a KV_TopicRecord from a topic's JSON text, or from an already parsed wide-character value.
 * Read copies the text and drives rapidjson's SAX parser in place with the Reader handler. Reader
 * routes each member through name tables into scalar fields, four text lists, approvals and
 * presence flags kept in the record. When the topic holds an "issue_location" object, the
 * streaming pass stops and the whole text is parsed into m_document, so that m_location can point
 * at that value. The getters report a field only when it was read with the kind they expect.
 */
#include "KV_TopicRecord.h"

#include <rapidjson/reader.h>

#include <cstring>

#include "KV_Exception.h"
#include "KV_TimeStamp.h"
#include "StringConversions.h"

namespace Korvalith_internal {

namespace {

// What the value after a member name fills; fields come first, as numbered.
enum Slot : unsigned char
{
    // Every slot except SLOT_NONE becomes a bit in Reader's 64-bit seen mask, so SLOT_APPROVED
    // must stay below 64. SLOT_LABELS through SLOT_TOPIC_STATUSES must stay together and in the
    // order of List.
    SLOT_LABELS = KV_TopicRecord::FIELD_COUNT,
    SLOT_FAVORITES,
    SLOT_TOPIC_ACTIONS,
    SLOT_TOPIC_STATUSES,
    SLOT_AUTHORIZATION,
    SLOT_CUSTOM_FIELDS,
    SLOT_APPROVALS,
    SLOT_LOCATION,
    SLOT_USER,
    SLOT_APPROVED,
    SLOT_NONE
};

// Storing the length lets Lookup reject names of another length before comparing units. unsigned
// char limits a name to 255 units.
struct Name
{
    const char* text;
    unsigned char length;
    unsigned char slot;
};

template <std::size_t size>
constexpr Name Named(const char (&text)[size], unsigned char slot)
{
    // size counts the literal's terminating NUL, so "guid" (size 5) gets length 4.
    return {text, static_cast<unsigned char>(size - 1), slot};
}

// One text can mean different slots in different tables. Here "topic_status" is the TopicStatus
// field, while in AUTHORIZATION_NAMES it is the list of statuses.
const Name TOPIC_NAMES[] = {
    Named("guid", KV_TopicRecord::Guid),
    Named("title", KV_TopicRecord::Title),
    Named("description", KV_TopicRecord::Description),
    Named("index", KV_TopicRecord::Index),
    Named("modified_author", KV_TopicRecord::ModifiedAuthor),
    Named("modified_date", KV_TopicRecord::ModifiedDate),
    Named("comments_modified_date", KV_TopicRecord::CommentsModifiedDate),
    Named("creation_author", KV_TopicRecord::CreationAuthor),
    Named("creation_date", KV_TopicRecord::CreationDate),
    Named("assigned_to", KV_TopicRecord::AssignedTo),
    Named("priority", KV_TopicRecord::Priority),
    Named("topic_status", KV_TopicRecord::TopicStatus),
    Named("topic_type", KV_TopicRecord::TopicType),
    Named("visibility", KV_TopicRecord::Visibility),
    Named("area", KV_TopicRecord::Area),
    Named("stage", KV_TopicRecord::Stage),
    Named("due_date", KV_TopicRecord::DueDate),
    Named("extended_data", KV_TopicRecord::ExtendedData),
    Named("retrieved_on", KV_TopicRecord::RetrievedOn),
    Named("client_issue_id", KV_TopicRecord::ClientIssueId),
    Named("default_viewpoint_guid", KV_TopicRecord::DefaultViewpointGuid),
    Named("labels", SLOT_LABELS),
    Named("favorites", SLOT_FAVORITES),
    Named("authorization", SLOT_AUTHORIZATION),
    Named("customfields", SLOT_CUSTOM_FIELDS),
    Named("approvals", SLOT_APPROVALS),
    Named("issue_location", SLOT_LOCATION),
};
const Name AUTHORIZATION_NAMES[] = {
    Named("topic_actions", SLOT_TOPIC_ACTIONS),
    Named("topic_status", SLOT_TOPIC_STATUSES),
};
// Members of "customfields" match only these exact texts and fill scalar fields, as the topic's
// own members do.
const Name CUSTOM_FIELD_NAMES[] = {
    Named("11", KV_TopicRecord::CustomSelect1),
    Named("12", KV_TopicRecord::CustomSelect2),
    Named("13", KV_TopicRecord::CustomText1),
    Named("14", KV_TopicRecord::CustomText2),
};
const Name APPROVAL_NAMES[] = {
    Named("user", SLOT_USER),
    Named("approved", SLOT_APPROVED),
};

// Names compare whole, as a document's member lookup compares them.
template <typename Ch, std::size_t count>
unsigned char Lookup(const Name (&names)[count], const Ch* text, std::size_t length)
{
    for (const Name& name : names)
    {
        if (name.length != length)
            continue;
        std::size_t i = 0;
        // Each unit is widened before the comparison, so a non-ASCII byte or wide character never
        // equals a unit of these ASCII names.
        while (i < length && static_cast<unsigned long>(text[i]) == static_cast<unsigned char>(name.text[i]))
            ++i;
        if (i == length)
            return name.slot;
    }
    return SLOT_NONE;
}

// Checked UTF-8 (SplitArray checked it) into wide text, up to the first NUL.
void AssignText(const char* text, std::size_t length, std::wstring& out)
{
    const void* nul = std::memchr(text, '\0', length);
    VARZO::StringConversions::StringToWstring(
        text, nul != nullptr ? static_cast<std::size_t>(static_cast<const char*>(nul) - text) : length, out);
}

void AssignText(const wchar_t* text, std::size_t length, std::wstring& out)
{
    // Texts from a document value follow the same rule.
    const wchar_t* nul = std::char_traits<wchar_t>::find(text, length, L'\0');
    out.assign(text, nul != nullptr ? static_cast<std::size_t>(nul - text) : length);
}

} // namespace

// Fills the record from the parser's (or a document's) events. Each open
// object or array has a frame; an object's frame notes which names it has
// seen, so that only the first member of a name counts.
class KV_TopicRecord::Reader
{
public:
    // Topic is the root object. Authorization and CustomFields are those two objects. Texts covers
    // the four string arrays. Approvals is its array, and Approval is each object in it. Skip
    // covers any object or array whose contents are ignored, including everything nested in it.
    enum class Frame : unsigned char
    {
        Topic,
        Authorization,
        CustomFields,
        Texts,
        Approvals,
        Approval,
        Skip
    };

    // stopAtLocation makes StartObject abort the parse at an "issue_location" object. Read of raw
    // text uses it.
    Reader(KV_TopicRecord& record, bool stopAtLocation) : m_record(record), m_stopAtLocation(stopAtLocation)
    {
        m_frames.reserve(8);
    }

    // Set when the first "issue_location" member is an object, whether or not the parse then
    // stops.
    bool locationSeen = false;

    // Only sets m_slot; the value event that follows claims it. Keys inside Texts, Approvals and
    // Skip frames match nothing.
    template <typename Ch>
    bool Key(const Ch* text, rapidjson::SizeType length, bool)
    {
        switch (m_frames.back().kind)
        {
        case Frame::Topic:
            m_slot = Lookup(TOPIC_NAMES, text, length);
            break;
        case Frame::Authorization:
            m_slot = Lookup(AUTHORIZATION_NAMES, text, length);
            break;
        case Frame::CustomFields:
            m_slot = Lookup(CUSTOM_FIELD_NAMES, text, length);
            break;
        case Frame::Approval:
            m_slot = Lookup(APPROVAL_NAMES, text, length);
            break;
        default:
            m_slot = SLOT_NONE;
            break;
        }
        return true;
    }

    template <typename Ch>
    bool String(const Ch* text, rapidjson::SizeType length, bool)
    {
        // A string as the root is not a topic, and returning false ends the parse with an error.
        if (m_frames.empty())
            return false;
        // Each string in a text list is appended. Elements of other types go through Scalar and
        // are dropped.
        if (m_frames.back().kind == Frame::Texts)
        {
            AssignText(text, length, m_record.AddText(m_frames.back().list));
            return true;
        }
        // Scalar first marks the field Other, and a string then turns it to String. For example
        // "title": "A" reads as String "A", while "title": 1.5 stays Other.
        const unsigned char slot = Scalar();
        if (slot < FIELD_COUNT)
        {
            Value& value = m_record.m_values[slot];
            value.kind = Kind::String;
            AssignText(text, length, value.text);
        }
        else if (slot == SLOT_USER)
        {
            // SLOT_USER only comes from an Approval frame, which AddApproval opened, so
            // m_approvalCount is at least 1 here.
            Approval& approval = m_record.m_approvals[m_record.m_approvalCount - 1];
            approval.hasUser = true;
            AssignText(text, length, approval.user);
        }
        return true;
    }

    bool Int(int number) { return Integer(number); }
    bool Uint(unsigned number) { return Integer(number); }
    bool Int64(int64_t number) { return Integer(number); }
    bool Uint64(uint64_t number)
    {
        // A value above INT64_MAX fits no long long, so 18446744073709551615 reads as Other.
        return number <= static_cast<uint64_t>(INT64_MAX) ? Integer(static_cast<long long>(number)) : Other();
    }
    bool Double(double) { return Other(); }
    // A null field ends up Other, not Absent. Text and Integer then return false even though the
    // member was present.
    bool Null() { return Other(); }
    bool Bool(bool flag)
    {
        if (m_frames.empty())
            return false;
        // Booleans fill only "approved". In any other field Scalar has already marked the field
        // Other.
        if (Scalar() == SLOT_APPROVED)
        {
            Approval& approval = m_record.m_approvals[m_record.m_approvalCount - 1];
            approval.hasApproved = true;
            approval.approved = flag;
        }
        return true;
    }
    template <typename Ch>
    bool RawNumber(const Ch*, rapidjson::SizeType, bool)
    {
        return Other();
    }

    bool StartObject()
    {
        if (m_frames.empty())
        {
            // The first object is the topic. A root array is refused in StartArray.
            Push(Frame::Topic);
            return true;
        }
        if (OpenInList(Frame::Approval))
            return true;
        const unsigned char slot = Claim();
        if (slot == SLOT_AUTHORIZATION)
        {
            m_record.m_authorization = true;
            Push(Frame::Authorization);
            return true;
        }
        if (slot == SLOT_CUSTOM_FIELDS)
        {
            m_record.m_customFields = true;
            Push(Frame::CustomFields);
            return true;
        }
        if (slot == SLOT_LOCATION)
        {
            locationSeen = true;
            if (m_stopAtLocation)
                return false;
        }
        // A field given an object is marked Other. Unknown names and repeated names are skipped
        // whole.
        return PassOver(slot);
    }

    bool StartArray()
    {
        if (m_frames.empty())
            return false;
        // An array that is an element of "approvals" still adds an approval, with no user or flag.
        // Inside Texts or Skip it is simply skipped.
        if (OpenInList(Frame::Skip))
            return true;
        const unsigned char slot = Claim();
        if (slot >= SLOT_LABELS && slot <= SLOT_TOPIC_STATUSES)
        {
            // The list is the slot's offset from SLOT_LABELS. For example SLOT_FAVORITES gives
            // List 1.
            const auto list = static_cast<List>(slot - SLOT_LABELS);
            m_record.m_texts[list].present = true;
            Push(Frame::Texts, list);
            return true;
        }
        if (slot == SLOT_APPROVALS)
        {
            m_record.m_approvalsPresent = true;
            Push(Frame::Approvals);
            return true;
        }
        return PassOver(slot);
    }

    bool EndObject(rapidjson::SizeType)
    {
        // Every accepted start pushed exactly one frame, so the pops match, and the root's end
        // empties the stack.
        m_frames.pop_back();
        return true;
    }
    bool EndArray(rapidjson::SizeType)
    {
        m_frames.pop_back();
        return true;
    }

private:
    struct Level
    {
        Frame kind;
        List list;
        // seen has one bit per slot already claimed in this object. list matters only for Texts
        // frames.
        std::uint64_t seen;
    };

    void Push(Frame kind, List list = Labels)
    {
        m_frames.push_back({kind, list, 0});
        m_slot = SLOT_NONE;
    }

    // An object or array in a list or in one passed over: an element of
    // "approvals" opens as the given frame, anything else is passed over.
    // False for one in an object.
    bool OpenInList(Frame approval)
    {
        switch (m_frames.back().kind)
        {
        case Frame::Approvals:
            // Each object element of "approvals" gets a fresh entry before its members are read,
            // so user and approved land in it.
            m_record.AddApproval();
            Push(approval);
            return true;
        case Frame::Texts:
        case Frame::Skip:
            Push(Frame::Skip);
            return true;
        default:
            return false;
        }
    }

    // An object or array the record does not read: a field it fills has another type.
    bool PassOver(unsigned char slot)
    {
        // A field given an object or array is present but of another type, so its getters report
        // nothing.
        if (slot < FIELD_COUNT)
            m_record.m_values[slot].kind = Kind::Other;
        Push(Frame::Skip);
        return true;
    }

    // The slot the value at hand fills in an object, once per name.
    unsigned char Claim()
    {
        // m_slot is used up here, so a value counts only for the key right before it.
        const unsigned char slot = m_slot;
        m_slot = SLOT_NONE;
        Level& level = m_frames.back();
        // Inside a skipped object nothing is claimed, so a "title" nested in an unknown object
        // never fills the topic's title.
        if (slot == SLOT_NONE || level.kind == Frame::Skip)
            return SLOT_NONE;
        // For example slot 3 gives bit 8. A second member named the same finds the bit set and
        // gets SLOT_NONE.
        const std::uint64_t bit = std::uint64_t(1) << slot;
        if ((level.seen & bit) != 0)
            return SLOT_NONE;
        level.seen |= bit;
        return slot;
    }

    // A value that is no object or array, outside a list of texts: the slot
    // it fills, its field marked as of another type for now.
    unsigned char Scalar()
    {
        const Frame frame = m_frames.back().kind;
        if (frame == Frame::Texts)
            return SLOT_NONE;
        // A scalar element of "approvals" still counts as an approval with no data, so entries
        // keep the array's positions.
        if (frame == Frame::Approvals)
        {
            m_record.AddApproval();
            return SLOT_NONE;
        }
        const unsigned char slot = Claim();
        if (slot < FIELD_COUNT)
            m_record.m_values[slot].kind = Kind::Other;
        return slot;
    }

    bool Integer(long long number)
    {
        if (m_frames.empty())
            return false;
        const unsigned char slot = Scalar();
        if (slot < FIELD_COUNT)
        {
            m_record.m_values[slot].kind = Kind::Integer;
            m_record.m_values[slot].number = number;
        }
        return true;
    }

    bool Other()
    {
        if (m_frames.empty())
            return false;
        // The result is dropped, because Scalar has already marked any claimed field Other.
        Scalar();
        return true;
    }

    KV_TopicRecord& m_record;
    const bool m_stopAtLocation;
    std::vector<Level> m_frames;
    unsigned char m_slot = SLOT_NONE;
};

void KV_TopicRecord::Clear()
{
    // Counts are reset, but the text and approval vectors keep their strings for AddText and
    // AddApproval to reuse on the next read.
    for (Value& value : m_values)
        value.kind = Kind::Absent;
    for (TextList& list : m_texts)
    {
        list.present = false;
        list.count = 0;
    }
    m_authorization = false;
    m_customFields = false;
    m_approvalsPresent = false;
    m_approvalCount = 0;
    m_location = nullptr;
}

std::wstring& KV_TopicRecord::AddText(List list)
{
    TextList& texts = m_texts[list];
    // The vector grows only when every stored item is in use. Otherwise the next old string is
    // reused and overwritten.
    if (texts.count == texts.items.size())
        texts.items.emplace_back();
    return texts.items[texts.count++];
}

KV_TopicRecord::Approval& KV_TopicRecord::AddApproval()
{
    if (m_approvalCount == m_approvals.size())
        m_approvals.emplace_back();
    Approval& approval = m_approvals[m_approvalCount++];
    // The flags are reset because the entry may still hold a previous read's approval. The user
    // text is replaced only when a "user" string arrives.
    approval.hasUser = false;
    approval.hasApproved = false;
    approval.approved = false;
    return approval;
}

bool KV_TopicRecord::Read(const char* text)
{
    // A null text passes length 0, and the next overload clears the record and returns false.
    return Read(text, text != nullptr ? std::char_traits<char>::length(text) : 0);
}

bool KV_TopicRecord::Read(const char* text, std::size_t length)
{
    // Clearing comes first, so a false return never shows the previous topic. Fields read before a
    // parse error do stay set.
    Clear();
    if (text == nullptr)
        return false;
    {
        // Parsed in place in a copy: texts are read where they stand, never
        // gathered on the parser's stack.
        m_copy.resize(length + 1);
        // The copy is needed because in-situ parsing writes decoded strings into the buffer. The
        // added NUL ends the stream, and parsing also stops at an earlier NUL inside the text.
        std::char_traits<char>::copy(m_copy.data(), text, length);
        m_copy[length] = '\0';
        Reader reader(*this, true);
        rapidjson::InsituStringStream stream(m_copy.data());
        rapidjson::Reader parser;
        // With kParseStopWhenDoneFlag, text after the first complete value is ignored.
        if (!parser.Parse<rapidjson::kParseInsituFlag | rapidjson::kParseStopWhenDoneFlag>(stream, reader).IsError())
            return true;
        // Any other error gives false, such as bad syntax or a root that is not an object.
        if (!reader.locationSeen)
            return false;
    }
    // The location's merge reads a document value: the whole topic becomes one.
    if (!JsonHelper::ParseFirstValue(m_document, text) || !m_document.IsObject())
        return false;
    Read(m_document);
    return true;
}

void KV_TopicRecord::Read(const WValue& topic)
{
    Clear();
    if (!topic.IsObject())
        return;
    // The same handler, with stopAtLocation false, walks the whole value, including its wide
    // texts.
    Reader reader(*this, false);
    topic.Accept(reader);
    WValue::ConstMemberIterator location;
    // m_location points into topic, so it is valid only as long as that value. For text reads that
    // means until m_document is parsed again.
    if (reader.locationSeen && JsonHelper::GetObjectMember(topic, L"issue_location", location))
        m_location = &location->value;
}

const std::wstring* KV_TopicRecord::Text(Field field) const
{
    const Value& value = m_values[field];
    return value.kind == Kind::String ? &value.text : nullptr;
}

bool KV_TopicRecord::Integer(Field field, long long& out) const
{
    const Value& value = m_values[field];
    if (value.kind != Kind::Integer)
        return false;
    out = value.number;
    return true;
}

bool KV_TopicRecord::EpochMicroSec(Field field, unsigned long long& out) const
{
    const Value& value = m_values[field];
    if (value.kind == Kind::Integer)
    {
        // Integers are returned as they are. String fields go through EpochMicroSecOfText, and
        // true is returned whatever it yields.
        out = static_cast<unsigned long long>(value.number);
        return true;
    }
    if (value.kind != Kind::String)
        return false;
    out = JsonHelper::EpochMicroSecOfText(value.text);
    return true;
}

bool KV_TopicRecord::Texts(List list, Range<std::wstring>& out) const
{
    const TextList& texts = m_texts[list];
    // A present but empty array gives true and an empty range. An absent member, or one that was
    // not an array, gives false.
    if (!texts.present)
        return false;
    // Only the first count items belong to this read. Any later ones are left over from earlier
    // reads.
    out = Range<std::wstring>(texts.items.data(), texts.count);
    return true;
}

bool KV_TopicRecord::Approvals(Range<Approval>& out) const
{
    if (!m_approvalsPresent)
        return false;
    out = Range<Approval>(m_approvals.data(), m_approvalCount);
    return true;
}

} // namespace Korvalith_internal
