#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "JsonHelper.h"

namespace Korvalith_internal {

// The members of a server topic that a merge reads, as JsonHelper's getters
// would read them from the topic's document: of two members with one name the
// first counts, a member of another type counts as absent, texts end at their
// first NUL. Filled straight from the topic's UTF-8 text, it spares the merge
// a document per topic; reused from topic to topic, it keeps its memory.
class KV_TopicRecord
{
public:
    // Members with one scalar value.
    enum Field : unsigned char
    {
        Guid,
        Title,
        Description,
        Index,
        ModifiedAuthor,
        ModifiedDate,
        CommentsModifiedDate,
        CreationAuthor,
        CreationDate,
        AssignedTo,
        Priority,
        TopicStatus,
        TopicType,
        Visibility,
        Area,
        Stage,
        DueDate,
        ExtendedData,
        RetrievedOn,
        ClientIssueId,
        DefaultViewpointGuid,
        // Members of "customfields".
        CustomSelect1,
        CustomSelect2,
        CustomText1,
        CustomText2,
        FIELD_COUNT
    };

    // Arrays whose string elements count (others are passed over).
    enum List : unsigned char
    {
        Labels,
        Favorites,
        // Members of "authorization".
        TopicActions,
        TopicStatuses,
        LIST_COUNT
    };

    // An element of "approvals": a user only for an object with a string "user".
    struct Approval
    {
        bool hasUser = false;
        std::wstring user;
        bool hasApproved = false;
        bool approved = false;
    };

    // The first elements of a reused vector.
    template <typename T>
    class Range
    {
    public:
        Range(const T* first, std::size_t count) : m_first(first), m_count(count) {}
        const T* begin() const { return m_first; }
        const T* end() const { return m_first + m_count; }
        std::size_t size() const { return m_count; }

    private:
        const T* m_first;
        std::size_t m_count;
    };

    KV_TopicRecord() = default;
    // Read from a topic document (see Read).
    explicit KV_TopicRecord(const WValue& topic) { Read(topic); }
    KV_TopicRecord(const KV_TopicRecord&) = delete;
    KV_TopicRecord& operator=(const KV_TopicRecord&) = delete;

    // The topic at the start of a UTF-8 text that JsonHelper::SplitArray
    // accepted (so encoding and nesting are checked); false when it is no
    // object. A topic with a location is read as a document: its value is
    // kept whole for the location's own merge.
    bool Read(const char* text);
    // The same for a topic within the first length bytes of text.
    bool Read(const char* text, std::size_t length);
    // The same members from a topic document, which must outlive the record's use.
    void Read(const WValue& topic);

    // The member's text when its first member of the name is a string.
    const std::wstring* Text(Field field) const;
    // The member's number when its first member of the name is an integer
    // within the signed 64-bit range.
    bool Integer(Field field, long long& out) const;
    // As JsonHelper::GetAsEpochMicroSec: an integer as microseconds, a text
    // parsed (an empty one is the current time, a refused one throws).
    bool EpochMicroSec(Field field, unsigned long long& out) const;
    // The string elements of the array; false when the member is no array.
    bool Texts(List list, Range<std::wstring>& out) const;
    bool HasAuthorization() const { return m_authorization; }
    bool HasCustomFields() const { return m_customFields; }
    // False when "approvals" is no array.
    bool Approvals(Range<Approval>& out) const;
    // The "issue_location" object, or null.
    const WValue* Location() const { return m_location; }

private:
    enum class Kind : unsigned char
    {
        Absent,
        String,
        Integer,
        Other
    };
    struct Value
    {
        Kind kind = Kind::Absent;
        long long number = 0;
        std::wstring text;
    };
    struct TextList
    {
        bool present = false;
        std::size_t count = 0;
        std::vector<std::wstring> items;
    };
    class Reader;

    void Clear();
    void Take(Field field, const WValue& value);
    void Take(List list, const WValue& value);
    std::wstring& AddText(List list);
    Approval& AddApproval();

    Value m_values[FIELD_COUNT];
    TextList m_texts[LIST_COUNT];
    bool m_authorization = false;
    bool m_customFields = false;
    bool m_approvalsPresent = false;
    std::size_t m_approvalCount = 0;
    std::vector<Approval> m_approvals;
    const WValue* m_location = nullptr;
    // The text being read, parsed in place.
    std::vector<char> m_copy;
    // A topic read as a document keeps it here.
    WDocument m_document;
};

} // namespace Korvalith_internal
