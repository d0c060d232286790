/*
 * Keeps the entries of one dropdown in display order and finds entries by id with a linear search
 * from the front. Entries are created through CreateDropdownValue at either end.
 * MoveZeroIdItemToFront can then place the id 0 entry first. References and iterators handed out
 * are valid only until the vector next changes.
 */
#include "CommonDropdown.h"

#include <algorithm>
#include <stdexcept>

namespace Korvalith::IssueFilter {

CommonDropdown::CommonDropdown(unsigned dropdownId) : id(dropdownId)
{
}

unsigned CommonDropdown::GetId() const
{
    return id;
}

bool CommonDropdown::IsMultiselectionAllowed() const
{
    return multiselectionAllowed;
}

void CommonDropdown::SetMultiselectionAllowed(bool allowed)
{
    multiselectionAllowed = allowed;
}

CommonDropdown::Values& CommonDropdown::GetDropdownValues()
{
    return dropdownValues;
}

const CommonDropdown::Values& CommonDropdown::GetDropdownValues() const
{
    return dropdownValues;
}

// The reference points into the vector, so inserting another value can leave it dangling.
const std::shared_ptr<CommonDropdownValue>& CommonDropdown::GetDropdownValue(unsigned valueId) const
{
    const auto found = FindValueById(valueId);
    if (found == dropdownValues.end())
        throw std::runtime_error("no such dropdown value");
    return *found;
}

CommonDropdown::Values::const_iterator CommonDropdown::FindValueById(unsigned valueId) const
{
    return std::find_if(dropdownValues.begin(), dropdownValues.end(),
                        [valueId](const std::shared_ptr<CommonDropdownValue>& value) { return value->GetId() == valueId; });
}

bool CommonDropdown::GetDropdownValueByText(const std::wstring& /*text*/,
                                            std::shared_ptr<CommonDropdownValue>& /*out*/) const
{
    return false;
}

// The returned iterator points at the new entry in either case; inserting at the front shifts
// every other entry back by one.
CommonDropdown::Values::iterator CommonDropdown::CreateDropdownValue(const std::shared_ptr<ICommonRule>& rule,
                                                                     unsigned valueId, bool selected, bool atFront)
{
    auto value = std::make_shared<CommonDropdownValue>(rule, valueId, selected);
    if (atFront)
        return dropdownValues.insert(dropdownValues.begin(), std::move(value));
    dropdownValues.push_back(std::move(value));
    return dropdownValues.end() - 1;
}

void CommonDropdown::MoveZeroIdItemToFront()
{
    const auto found = std::find_if(dropdownValues.begin(), dropdownValues.end(),
                                    [](const std::shared_ptr<CommonDropdownValue>& value) { return value->GetId() == 0; });
    if (found == dropdownValues.end() || found == dropdownValues.begin())
        return;
    // The rotation moves only the range up to and including the match, so ids [3,5,0,7] become
    // [0,3,5,7].
    std::rotate(dropdownValues.begin(), found, found + 1);
}

} // namespace Korvalith::IssueFilter
