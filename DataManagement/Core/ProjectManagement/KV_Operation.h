#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <set>

namespace Korvalith_internal {

// Every rights-guarded change of the model. The numbers are grouped by the
// object that checks them and are fixed: they are compared against the sets
// filled from the server's authorisation lists and the role defaults.
enum class KV_Operation : std::int32_t
{
    // Issues (topics)
    ModificationStamp = -2, // the automatic modifier / modified-date update
    Undefined = -1,         // a cell that was never bound; never allowed
    IssueSetStatus = 0,
    IssueSetTitle = 1,
    IssueSetDescription = 2,
    IssueSetGuid = 3,
    IssueSetIndex = 4,
    IssueSetCreator = 5,
    IssueSetCreationDate = 6,
    IssueSetModifier = 7,
    IssueSetModifiedDate = 8,
    IssueSetAssignee = 9,
    IssueSetPriority = 10,
    IssueSetType = 11,
    IssueSetVisibility = 12,
    IssueSetArea = 13,
    IssueSetMilestone = 14,
    IssueSetDueDate = 15,
    IssueReserved16 = 16,
    IssueSetExtendedData = 17,
    IssueSetLocation = 18,
    IssueSetClientIssueId = 19,
    IssueSetCustomSelect1 = 20,
    IssueSetCustomSelect2 = 21,
    IssueSetCustomText1 = 22,
    IssueSetCustomText2 = 23,
    IssueSetDefaultViewPoint = 24,
    IssueAddLabel = 50,
    IssueRemoveLabel = 51,
    IssueAddNotifiedUser = 52,
    IssueRemoveNotifiedUser = 53,
    IssueAddApprover = 54,
    IssueRemoveApprover = 55,
    IssueCreateComment = 56,
    IssueCreateViewPoint = 57,
    IssueRemoveViewPoint = 58,
    IssueCreateSnapShot = 59,
    IssueClearViewPoint = 60,
    IssueCreateFileReference = 61,
    IssueRemoveFileReference = 62,
    IssueAddReferenceLink = 63,
    IssueRemoveReferenceLink = 64,
    IssueCreateBimSnippet = 65,
    IssueRemoveBimSnippet = 66,
    IssueCreateDocumentReference = 67,
    IssueRemoveDocumentReference = 68,
    IssueCreateRelatedIssue = 69,
    IssueRemoveRelatedIssue = 70,
    IssueEdit = 71,
    IssueResolve = 72,
    IssueClose = 73,
    IssueReopen = 74,
    IssueActivate = 75,
    IssueApprove = 76,
    IssueReject = 77,
    IssuePublish = 78,
    IssueSave = 79,
    IssueAddFavorite = 80,
    IssueRemoveFavorite = 81,
    IssueRemove = 82,

    // Comments
    CommentSetText = 200,
    CommentSetGuid = 201,
    CommentSetViewPoint = 202,
    CommentSetCreator = 203,
    CommentSetCreationDate = 204,
    CommentSetModifier = 205,
    CommentSetModifiedDate = 206,
    CommentEdit = 207,
    CommentSetExtendedData = 208,
    CommentRemove = 209,

    // Viewpoints, their parts and file references
    ViewPointEdit = 300,
    SnapShotEdit = 400,
    Point2DEdit = 410,
    Point3DEdit = 420,
    ViewPointReserved430 = 430,
    ClippingPlaneEdit = 440,
    FileReferenceEdit = 450,
    AnnotationEdit = 460,
    DimensionEdit = 470,

    // Projects
    ProjectCreateIssue = 500,
    ProjectPublish = 501,
    ProjectSave = 502,
    ProjectSetExtendedData = 503,
    ProjectCreateExtensionObject1 = 504,
    ProjectCreateExtensionObject2 = 505,
    ProjectCreateExtensionObject3 = 506,
    ProjectCreateExtensionObject4 = 507,
};

// The allowed operations of one model object, ascending and without duplicates.
// One bit per operation number: every tracked object holds one, and merges
// refill them per topic, so they must not allocate. Numbers outside the
// enumeration's span (-2 to 509) are never members.
class KV_OperationSet
{
public:
    static constexpr std::int32_t FIRST = -2;
    static constexpr std::int32_t LAST = 509;

    class const_iterator
    {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = KV_Operation;
        using difference_type = std::ptrdiff_t;
        using pointer = const KV_Operation*;
        using reference = KV_Operation;

        const_iterator() = default;
        KV_Operation operator*() const { return static_cast<KV_Operation>(m_bit + FIRST); }
        const_iterator& operator++()
        {
            m_bit = m_set->NextBit(m_bit + 1);
            return *this;
        }
        const_iterator operator++(int)
        {
            const_iterator before = *this;
            ++*this;
            return before;
        }
        bool operator==(const const_iterator& other) const { return m_bit == other.m_bit; }
        bool operator!=(const const_iterator& other) const { return m_bit != other.m_bit; }

    private:
        friend class KV_OperationSet;
        const_iterator(const KV_OperationSet* set, int bit) : m_set(set), m_bit(bit) {}
        const KV_OperationSet* m_set = nullptr;
        int m_bit = BITS;
    };
    using iterator = const_iterator;
    using value_type = KV_Operation;
    using size_type = std::size_t;

    KV_OperationSet() = default;
    KV_OperationSet(std::initializer_list<KV_Operation> operations) { insert(operations.begin(), operations.end()); }
    template <class Iterator>
    KV_OperationSet(Iterator first, Iterator last)
    {
        insert(first, last);
    }

    // True when the operation was not a member before.
    bool insert(KV_Operation operation)
    {
        int bit = 0;
        if (!BitOf(operation, bit) || Test(bit))
            return false;
        m_words[bit / 64] |= std::uint64_t{1} << (bit % 64);
        return true;
    }
    template <class Iterator>
    void insert(Iterator first, Iterator last)
    {
        for (; first != last; ++first)
            insert(*first);
    }
    // Every number from first to last, both included.
    void InsertRange(std::int32_t first, std::int32_t last)
    {
        for (std::int32_t number = first; number <= last; ++number)
            insert(static_cast<KV_Operation>(number));
    }
    size_type erase(KV_Operation operation)
    {
        int bit = 0;
        if (!BitOf(operation, bit) || !Test(bit))
            return 0;
        m_words[bit / 64] &= ~(std::uint64_t{1} << (bit % 64));
        return 1;
    }
    size_type count(KV_Operation operation) const { return contains(operation) ? 1 : 0; }
    bool contains(KV_Operation operation) const
    {
        int bit = 0;
        return BitOf(operation, bit) && Test(bit);
    }
    bool empty() const
    {
        for (std::uint64_t word : m_words)
            if (word != 0)
                return false;
        return true;
    }
    size_type size() const
    {
        size_type total = 0;
        for (std::uint64_t word : m_words)
            total += static_cast<size_type>(__builtin_popcountll(word));
        return total;
    }
    void clear()
    {
        for (std::uint64_t& word : m_words)
            word = 0;
    }
    const_iterator begin() const { return const_iterator(this, NextBit(0)); }
    const_iterator end() const { return const_iterator(this, BITS); }
    const_iterator find(KV_Operation operation) const
    {
        int bit = 0;
        return BitOf(operation, bit) && Test(bit) ? const_iterator(this, bit) : end();
    }

    // Adds every member of the other set.
    KV_OperationSet& operator|=(const KV_OperationSet& other)
    {
        for (int i = 0; i < WORDS; ++i)
            m_words[i] |= other.m_words[i];
        return *this;
    }
    bool operator==(const KV_OperationSet& other) const
    {
        for (int i = 0; i < WORDS; ++i)
            if (m_words[i] != other.m_words[i])
                return false;
        return true;
    }
    bool operator!=(const KV_OperationSet& other) const { return !(*this == other); }

private:
    static constexpr int BITS = LAST - FIRST + 1;
    static constexpr int WORDS = (BITS + 63) / 64;

    static bool BitOf(KV_Operation operation, int& bit)
    {
        const std::int32_t number = static_cast<std::int32_t>(operation);
        if (number < FIRST || number > LAST)
            return false;
        bit = number - FIRST;
        return true;
    }
    bool Test(int bit) const { return (m_words[bit / 64] >> (bit % 64)) & 1u; }
    // The first member bit at or after bit, or BITS.
    int NextBit(int bit) const
    {
        while (bit < BITS)
        {
            const std::uint64_t rest = m_words[bit / 64] >> (bit % 64);
            if (rest != 0)
                return bit + __builtin_ctzll(rest);
            bit = (bit / 64 + 1) * 64;
        }
        return BITS;
    }

    std::uint64_t m_words[WORDS] = {};
};

// Team role of a project's user; the number is what the server and the role
// table work with, so values beyond Viewer may arrive and must be tolerated.
enum class KV_TeamMemberRole : std::int32_t
{
    ProjectLeader = 0,
    Editor = 1,
    Reviewer = 2,
    Viewer = 3,
};

} // namespace Korvalith_internal
