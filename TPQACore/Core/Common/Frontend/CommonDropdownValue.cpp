/*
 * Holds a dropdown entry's id, its selected flag and a shared reference to its rule. Only the
 * selected flag changes after construction.
 */
#include "CommonDropdownValue.h"

namespace Korvalith::IssueFilter {

CommonDropdownValue::CommonDropdownValue(const std::shared_ptr<ICommonRule>& rule, unsigned valueId, bool isSelected)
    : id(valueId), selected(isSelected), filterRule(rule)
{
}

unsigned CommonDropdownValue::GetId() const
{
    return id;
}

bool CommonDropdownValue::IsSelected() const
{
    return selected;
}

void CommonDropdownValue::SetSelected(bool isSelected)
{
    selected = isSelected;
}

const std::shared_ptr<ICommonRule>& CommonDropdownValue::GetFilterRule() const
{
    return filterRule;
}

} // namespace Korvalith::IssueFilter
