#pragma once

// The issue list's rules apart from the palette: which issues a filter admits,
// the key the number column sorts by and the number a filter text names. They
// read the model and plain values only, so they run on any thread and in tests
// without a dialog.
#include "UniString.h"

#include <cstdint>
#include <string>

namespace Korvalith_internal {
class KV_Issue;
class KV_Project;
} // namespace Korvalith_internal

class IssueListRules
{
public:
    // The palette's filter as plain values, read once per rebuild. An index of
    // -1 (or 0 days) filters nothing.
    struct Filter
    {
        // A favourites set that alone decides which issues pass.
        std::int32_t favoriteSet = -1;
        bool hideInvisibleForAll = false;
        // With all three off every status passes.
        bool showActive = true;
        bool showResolved = true;
        bool showClosed = false;
        // Resolved issues the user has to approve pass whatever else holds (online).
        bool showToApprove = false;
        // The value-list, person and custom-select rules hold online only.
        bool online = false;
        std::int32_t milestone = -1;
        std::int32_t label = -1;
        std::int32_t area = -1;
        std::int32_t type = -1;
        std::int32_t priority = -1;
        std::int32_t custom1 = -1;
        std::int32_t custom2 = -1;
        // Options the custom selects have: an index beyond them filters nothing.
        unsigned custom1Options = 0;
        unsigned custom2Options = 0;
        // E-mail of the assignee; the palette's "unassigned" text wants issues without one.
        GS::UniString assignedToEmail;
        GS::UniString unassignedText;
        GS::UniString createdByEmail;
        // Only issues due strictly before this many days (x 86400 s, 32-bit) since the epoch.
        std::int32_t deadlineDays = 0;
        // Lower-case text that the title (or a comment) must contain; empty: none.
        GS::UniString text;
        bool titleOnly = false;
    };

    // A filter text as typed: lower case; "/i" and the blanks after it make a title-only search.
    static void ParseText(const GS::UniString& typed, GS::UniString& text, bool& titleOnly);
    // The value of an all-digit text; false for any other text or one too long for 64 bits.
    static bool ParseIssueNumber(const GS::UniString& text, std::int64_t& number);
    // A fixed-width key whose text order is number order; an issue without a number sorts as 0.
    static GS::UniString NumberSortKey(const Korvalith_internal::KV_Issue& issue);

    explicit IssueListRules(Filter filter);

    // The filter's verdict before the to-approve rule and the text.
    bool PassesFilter(const Korvalith_internal::KV_Project& project, Korvalith_internal::KV_Issue& issue) const;
    // The whole verdict: the filter, the to-approve rule, then the text in the title or a comment.
    bool Admits(const Korvalith_internal::KV_Project& project, Korvalith_internal::KV_Issue& issue) const;
    // The filter text is all digits and the issue has that number.
    bool IsNamedByNumber(const Korvalith_internal::KV_Issue& issue) const;
    const Filter& GetFilter() const { return m_filter; }

private:
    // The wide text, as the list shows it in lower case, contains the filter text.
    bool Contains(const std::wstring& text) const;
    bool CommentsContain(Korvalith_internal::KV_Issue& issue) const;

    Filter m_filter;
    bool m_isNumber = false;
    std::int64_t m_number = 0;
    // The filter text can be compared character by character with a wide text.
    bool m_oneToOne = false;
};
