#pragma once

#include "DG.h"
#include "UniString.h"

#include <cstdint>

namespace VarzoLib {
namespace ACUI {

// One-line operations over dialog items and pop-ups; pop-up items count from 1.
class Controls
{
public:
    Controls() = delete;

    static void Enable(short dialog, short item);
    static void Disable(short dialog, short item);
    static void SetLong(short dialog, short item, std::int32_t value);
    static std::int32_t GetLong(short dialog, short item);
    static double GetDouble(short dialog, short item);
    static GS::UniString GetText(short dialog, short item);
    static void SetText(short dialog, short item, const GS::UniString& text);
    // Gives the item the value 1 (a checked box or radio button).
    static void SetSelected(short dialog, short item);

    // The pop-up's value: the number of its selected item, 0 for none.
    static std::int32_t GetComboboxSelectedIndex(short dialog, short popup);
    static GS::UniString GetComboboxSelectedText(short dialog, short popup);
    static GS::UniString GetComboboxText(short dialog, short popup, short number);
    static void AddComboboxText(short dialog, short popup, const GS::UniString& text);
    static void AddComboboxSeparator(short dialog, short popup);
    // Deletes the items from the last to the first.
    static void ClearCombobox(short dialog, short popup);
    // Selects the first item with exactly the text; when none has it, appends
    // the text (when add is true and the text is not empty) and selects it.
    static void SetComboboxText(short dialog, short popup, bool add, const GS::UniString& text);
    static void SetComboboxText(short dialog, short popup, const GS::UniString& text);

    static GS::UniString GetListboxText(short dialog, short list, short row, short column);
    static void SetListboxText(short dialog, short list, short row, short column, const GS::UniString& text);
};

} // namespace ACUI
} // namespace VarzoLib
