#include "SortedPopup.h"

#include "DG.h"

#include <algorithm>
#include <iterator>
#include <limits>
#include <list>
#include <map>

const short SortedPopup::MaxEntries = std::numeric_limits<short>::max() - 1;

SortedPopup::SortedPopup(short dialog, short popup, short startIndex)
    : m_dialog(dialog), m_popup(popup), m_startIndex(std::max<short>(startIndex, 0))
{
}

void SortedPopup::Add(const GS::UniString& text, std::uint32_t userData, std::int32_t selectValue)
{
    m_entries.push_back(Entry{text, userData, selectValue >= 0 && static_cast<std::uint32_t>(selectValue) == userData});
}

bool SortedPopup::Insert()
{
    if (m_entries.empty())
        return false;
    const int count = std::max<int>(DGPopUpGetItemCount(m_dialog, m_popup), 0);
    const int fixed = std::min<int>(count, m_startIndex);

    // The sorted part as a chain of entry numbers (-1: an entry already there). An entry goes
    // before the first greater one, which is always a running maximum: the running maxima are
    // kept by text, so that finding the place is one look-up. A new entry becomes a running
    // maximum when it is greater than everything before it.
    using Chain = std::list<int>;
    Chain chain;
    std::map<GS::UniString, Chain::iterator> maxima;
    const auto place = [&chain, &maxima](const GS::UniString& key, int entry, bool sorted) {
        const auto next = sorted ? maxima.upper_bound(key) : maxima.end();
        const Chain::iterator link = chain.insert(next == maxima.end() ? chain.end() : next->second, entry);
        if (next == maxima.begin() || std::prev(next)->first < key)
            maxima.emplace_hint(next, key, link);
    };
    for (int position = fixed + 1; position <= count; ++position)
        place(DGPopUpGetItemText(m_dialog, m_popup, static_cast<short>(position)).ToLowerCase(), -1, false);
    // While the pop-up is shorter than its fixed part, new entries fill the fixed places in order.
    std::vector<int> front;
    int total = count;
    for (std::size_t at = 0; at < m_entries.size(); ++at, ++total)
    {
        const Entry& entry = m_entries[at];
        if (total < m_startIndex)
            front.push_back(static_cast<int>(at));
        else
            place(entry.text.ToLowerCase(), static_cast<int>(at), entry.userData != 0);
    }

    // The last entry asked to be selected is the one that stays selected.
    int chosen = -1;
    for (std::size_t at = 0; at < m_entries.size(); ++at)
        if (m_entries[at].select)
            chosen = static_cast<int>(at);
    int room = MaxEntries - count;
    int position = fixed;
    short selected = 0;
    const auto write = [&](int entry) {
        if (entry >= 0)
        {
            // Entries past the last position a short can reach are left out.
            if (room == 0)
                return;
            const Entry& e = m_entries[static_cast<std::size_t>(entry)];
            const short row = static_cast<short>(position + 1);
            DGPopUpInsertItem(m_dialog, m_popup, row);
            DGPopUpSetItemText(m_dialog, m_popup, row, e.text);
            DGPopUpSetItemUserData(m_dialog, m_popup, row, static_cast<std::int16_t>(e.userData & 0xFFFFU));
            if (entry == chosen)
                selected = row;
            --room;
        }
        ++position;
    };
    std::for_each(front.begin(), front.end(), write);
    std::for_each(chain.begin(), chain.end(), write);
    m_entries.clear();
    if (selected == 0)
        return false;
    DGPopUpSelectItem(m_dialog, m_popup, selected);
    return true;
}
