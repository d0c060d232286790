/*
 * Decides which issues the issue list admits and builds sort keys that make issue numbers order
 * correctly as text. The constructor takes a filter and works out once whether its text is a plain
 * issue number and whether it can be compared one unit at a time. The filter text should already
 * be lowercase, as ParseText returns it, because Contains compares it with folded units. Admits
 * first runs the field tests of PassesFilter. It may then let through a resolved issue that is
 * waiting for approval. Last, it requires the search text in the title or, unless the search is
 * title-only, in a comment.
 */
#include "IssueListRules.h"

#include "KV_Comment.h"
#include "KV_Issue.h"
#include "KV_Project.h"
#include "KV_User.h"
#include "TypeConv.h"

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

using namespace Korvalith_internal;

namespace {

// Digits and letters as text, without a trip through the UTF-8 reader.
GS::UniString Ascii(const std::string& text) { return GS::UniString(std::u16string(text.begin(), text.end())); }

// Every UTF-16 unit in the host string's lower case, made once by the host string itself.
const std::vector<char16_t>& LowerUnits()
{
    // Built once on first use: all 65536 units go into one string that is lowercased at once, so
    // entry u holds the lowercase form of unit u.
    static const std::vector<char16_t> lower = [] {
        std::u16string units(0x10000, u'\0');
        for (std::size_t unit = 0; unit < units.size(); ++unit)
            units[unit] = static_cast<char16_t>(unit);
        GS::UniString text(std::move(units));
        text.SetToLowerCase();
        return std::vector<char16_t>(text.ToU16().begin(), text.ToU16().end());
    }();
    return lower;
}

// A text whose units are neither surrogates, U+FFFD nor zero: each of them
// can only match a wide character that becomes that one unit in the list.
bool MatchesOneToOne(const GS::UniString& text)
{
    for (const char16_t unit : text.ToU16())
        if (unit == 0 || unit == u'\uFFFD' || (unit >= 0xD800 && unit <= 0xDFFF))
            return false;
    return true;
}

bool HasLabel(const KV_Issue& issue, std::int32_t label)
{
    const unsigned count = issue.GetNumberOfLabels();
    for (unsigned i = 0; i < count; ++i)
        if (issue.GetLabelByIndex(i) == static_cast<unsigned>(label))
            return true;
    return false;
}

bool InFavoritesSet(const KV_Project& project, const KV_Issue& issue, unsigned set)
{
    // A set index past the project's sets admits nothing, even when the issue lists that index.
    if (set >= project.GetNumberOfFavoritesSets())
        return false;
    const unsigned count = issue.GetNumberOfFavoritesSets();
    for (unsigned i = 0; i < count; ++i)
        if (issue.GetFavoritesSetByIndex(i) == set)
            return true;
    return false;
}

// Strictly before days x 86400 seconds, all as unsigned 32-bit counts; a due
// milestone counts when the issue has no date of its own.
bool PassesDeadline(const KV_Project& project, const KV_Issue& issue, std::int32_t days)
{
    // Example: 3 days gives a limit of 259200, and only the deadline's low 32 bits are compared,
    // so 259199 passes and 259200 does not; the product wraps modulo 2^32.
    const std::uint32_t limit = static_cast<std::uint32_t>(days) * 86400U;
    const std::uint64_t due = issue.GetEpochDeadline();
    if (due != 0)
        return static_cast<std::uint32_t>(due) < limit;
    // A zero milestone means none, so an issue with neither date is hidden.
    const unsigned milestone = issue.GetMilestone();
    if (milestone == 0)
        return false;
    try
    {
        const std::uint64_t milestoneDue = project.GetEpochMilestoneDeadlineByIndex(milestone);
        return milestoneDue != 0 && static_cast<std::uint32_t>(milestoneDue) < limit;
    }
    catch (...)
    {
        // Expected: a milestone the project does not have does not hide the issue.
        return true;
    }
}

// A null user never matches.
bool SameEmail(const KV_User* user, const GS::UniString& email)
{
    return user != nullptr && TypeConv::Wstring2UniString(user->GetEmail()) == email;
}

} // namespace

void IssueListRules::ParseText(const GS::UniString& typed, GS::UniString& text, bool& titleOnly)
{
    // Example: "/I  Wall" becomes "wall" with titleOnly true, and "/iwall" also gives "wall".
    text = typed;
    text.SetToLowerCase();
    titleOnly = text.BeginsWith("/i");
    if (!titleOnly)
        return;
    std::size_t skip = 2;
    while (skip < text.GetLength() && text[skip] == u' ')
        ++skip;
    text.DeleteFirst(skip);
}

bool IssueListRules::ParseIssueNumber(const GS::UniString& text, std::int64_t& number)
{
    // Rejects a sign or any other non-digit. The test before each step keeps value*10+digit within
    // the int64 range, so "9223372036854775807" parses and "9223372036854775808" does not.
    if (text.IsEmpty())
        return false;
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < text.GetLength(); ++i)
    {
        const char16_t c = text[i];
        if (c < u'0' || c > u'9')
            return false;
        const unsigned digit = static_cast<unsigned>(c - u'0');
        if (value > (static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) - digit) / 10)
            return false;
        value = value * 10 + digit;
    }
    number = static_cast<std::int64_t>(value);
    return true;
}

// "P" and zeros to twelve characters; longer numbers after them ("Q", twenty
// digits), negative ones before them ("O", offset into the positive range).
GS::UniString IssueListRules::NumberSortKey(const KV_Issue& issue)
{
    // An issue without an index gets the same key as number zero.
    if (!issue.HasIndex())
        return GS::UniString("P00000000000");
    const std::int64_t number = issue.GetIndex();
    if (number < 0)
    {
        // Moves negatives into 0..2^63-1: -1 becomes 9223372036854775807 and the minimum becomes
        // 0. More negative numbers sort first, and all of them sort before every "P" key.
        const std::uint64_t shifted = static_cast<std::uint64_t>(number + std::numeric_limits<std::int64_t>::max()) + 1;
        const std::string digits = std::to_string(shifted);
        return Ascii("O" + std::string(20 - digits.size(), '0') + digits);
    }
    const std::string digits = std::to_string(number);
    // Example: 42 gives "P", nine zeros and "42", twelve characters in all. Numbers of twelve
    // digits or more use "Q" with a twenty-digit field, which sorts after every "P" key.
    if (digits.size() <= 11)
        return Ascii(std::string("P00000000000").substr(0, 12 - digits.size()) + digits);
    return Ascii("Q" + std::string(20 - digits.size(), '0') + digits);
}

IssueListRules::IssueListRules(Filter filter) : m_filter(std::move(filter))
{
    // Worked out once, so each row's test only compares values and picks the matching path.
    m_isNumber = ParseIssueNumber(m_filter.text, m_number);
    m_oneToOne = MatchesOneToOne(m_filter.text);
}

bool IssueListRules::PassesFilter(const KV_Project& project, KV_Issue& issue) const
{
    const Filter& f = m_filter;
    // A favourites set replaces every other field test, but Admits still applies approval and the
    // search text.
    if (f.favoriteSet != -1)
        return InFavoritesSet(project, issue, static_cast<unsigned>(f.favoriteSet));
    if (f.hideInvisibleForAll && issue.GetVisibility() != 0)
        return false;
    // When all three status boxes are off, status is not tested at all.
    if (f.showActive || f.showResolved || f.showClosed)
    {
        const unsigned status = issue.GetStatus();
        if ((!f.showActive && status == 0) || (!f.showResolved && status == 1) || (!f.showClosed && status == 2))
            return false;
    }
    // Offline, these field tests are skipped, but the deadline test below still applies.
    if (f.online)
    {
        if (f.milestone >= 0 && issue.GetMilestone() != static_cast<unsigned>(f.milestone))
            return false;
        if (f.label >= 0 && !HasLabel(issue, f.label))
            return false;
        if (f.area >= 0 && issue.GetArea() != static_cast<unsigned>(f.area))
            return false;
        if (f.type >= 0 && issue.GetType() != static_cast<unsigned>(f.type))
            return false;
        if (!f.assignedToEmail.IsEmpty())
        {
            // An issue without an owner matches only when the chosen email equals the unassigned
            // text.
            if (issue.HasOwner() ? !SameEmail(issue.GetOwner(), f.assignedToEmail)
                                 : f.assignedToEmail != f.unassignedText)
                return false;
        }
        if (!f.createdByEmail.IsEmpty() && !SameEmail(issue.GetCreator(), f.createdByEmail))
            return false;
        if (f.priority >= 0 && issue.GetPriority() != static_cast<unsigned>(f.priority))
            return false;
    }
    if (f.deadlineDays > 0 && !PassesDeadline(project, issue, f.deadlineDays))
        return false;
    if (f.online)
    {
        // A value outside the field's option count is ignored instead of hiding every issue.
        if (f.custom1 >= 0 && static_cast<unsigned>(f.custom1) < f.custom1Options
            && issue.GetCustomSelectFieldValueById(KV_FieldId::CustomSelect1) != static_cast<unsigned>(f.custom1))
            return false;
        if (f.custom2 >= 0 && static_cast<unsigned>(f.custom2) < f.custom2Options
            && issue.GetCustomSelectFieldValueById(KV_FieldId::CustomSelect2) != static_cast<unsigned>(f.custom2))
            return false;
    }
    return true;
}

bool IssueListRules::Admits(const KV_Project& project, KV_Issue& issue) const
{
    bool verdict = PassesFilter(project, issue);
    // Status 1 is the one the filter treats as resolved. Approval can admit an issue the filter
    // rejected, and the text test below still runs on it.
    if (m_filter.showToApprove && m_filter.online && issue.GetStatus() == 1 && issue.HaveToApprove())
        verdict = true;
    // Comments are searched only when the title misses and the search is not title-only.
    if (verdict && !m_filter.text.IsEmpty() && !Contains(issue.GetTitleRef()))
        verdict = !m_filter.titleOnly && CommentsContain(issue);
    return verdict;
}

bool IssueListRules::IsNamedByNumber(const KV_Issue& issue) const
{
    return m_isNumber && issue.HasIndex() && issue.GetIndex() == m_number;
}

bool IssueListRules::Contains(const std::wstring& text) const
{
    // Text that holds a zero, or a filter text with special units, takes the slower path that
    // builds a lowercased string.
    if (m_oneToOne && text.find(L'\0') == std::wstring::npos)
    {
        // Each wide character against one unit, folded as the list folds it: no text is made.
        const std::vector<char16_t>& lower = LowerUnits();
        const std::u16string& part = m_filter.text.ToU16();
        return std::search(text.begin(), text.end(), part.begin(), part.end(),
                           [&lower](wchar_t c, char16_t unit) {
                               const auto code = static_cast<std::uint32_t>(c);
                               // Wide characters outside the basic plane never match a unit.
                               return code < 0x10000 && lower[code] == unit;
                           })
                   != text.end()
               || part.empty();
    }
    return TypeConv::Wstring2UniString(text).ToLowerCase().Contains(m_filter.text);
}

bool IssueListRules::CommentsContain(KV_Issue& issue) const
{
    const unsigned count = issue.GetNumberOfComments();
    for (unsigned i = 0; i < count; ++i)
    {
        KV_Comment* comment = issue.GetCommentByIndex(i);
        // Null comments are skipped.
        if (comment != nullptr && Contains(comment->GetTextRef()))
            return true;
    }
    return false;
}
