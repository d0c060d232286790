#pragma once

#include "UniString.h"

#include <cstdint>
#include <vector>

// Adds entries to a pop-up in the order of their lower-case texts, in one pass.
// Each entry lands exactly where adding the entries one by one would put it:
// before the first later entry whose text is greater, user data 0 always last.
// The texts are lower-cased once and the pop-up is written once, so a list of
// tens of thousands of entries takes n log n instead of n squared.
class SortedPopup
{
public:
    // The first startIndex entries of the pop-up stay in front of the sorted ones.
    SortedPopup(short dialog, short popup, short startIndex);

    // Queues an entry; a selectValue equal to the user data selects it (only the low 16 bits are kept).
    void Add(const GS::UniString& text, std::uint32_t userData, std::int32_t selectValue = -1);
    // Inserts the queued entries; true when one of them was selected. The pop-up takes
    // at most MaxEntries entries in all: its positions are shorts.
    bool Insert();

    // One below the largest short, so that a loop `position <= count` over a short ends.
    static const short MaxEntries;

private:
    struct Entry
    {
        GS::UniString text;
        std::uint32_t userData = 0;
        bool select = false;
    };

    short m_dialog;
    short m_popup;
    short m_startIndex;
    std::vector<Entry> m_entries;
};
