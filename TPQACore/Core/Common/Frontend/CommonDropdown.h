#pragma once

#include <memory>
#include <string>
#include <vector>

#include "CommonDropdownValue.h"

namespace Korvalith::IssueFilter {

// One dropdown of the filter dialog: its entries in display order.
class CommonDropdown
{
public:
    using Values = std::vector<std::shared_ptr<CommonDropdownValue>>;

    explicit CommonDropdown(unsigned id);

    unsigned GetId() const;
    bool IsMultiselectionAllowed() const;
    void SetMultiselectionAllowed(bool allowed);
    Values& GetDropdownValues();
    const Values& GetDropdownValues() const;
    // The first entry with the id; std::runtime_error "no such dropdown value" when none.
    const std::shared_ptr<CommonDropdownValue>& GetDropdownValue(unsigned id) const;
    // The first entry with the id, or the end.
    Values::const_iterator FindValueById(unsigned id) const;
    // Matches nothing: always false, out unchanged.
    bool GetDropdownValueByText(const std::wstring& text, std::shared_ptr<CommonDropdownValue>& out) const;
    Values::iterator CreateDropdownValue(const std::shared_ptr<ICommonRule>& rule, unsigned id, bool selected,
                                         bool atFront);
    // The first entry with id 0 moves to the front; the others keep their order.
    void MoveZeroIdItemToFront();

private:
    unsigned id;
    bool multiselectionAllowed = false;
    Values dropdownValues;
};

} // namespace Korvalith::IssueFilter
