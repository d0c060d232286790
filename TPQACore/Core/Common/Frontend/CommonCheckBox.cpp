/*
 * Holds a checkbox's id, its checked flag and a shared reference to its rule; only the checked
 * flag can change after construction.
 */
#include "CommonCheckBox.h"

namespace Korvalith::IssueFilter {

CommonCheckBox::CommonCheckBox(const std::shared_ptr<ICommonRule>& rule, unsigned boxId, bool isChecked)
    : id(boxId), checked(isChecked), filterRule(rule)
{
}

unsigned CommonCheckBox::GetId() const
{
    return id;
}

bool CommonCheckBox::IsChecked() const
{
    return checked;
}

void CommonCheckBox::SetChecked(bool isChecked)
{
    checked = isChecked;
}

const std::shared_ptr<ICommonRule>& CommonCheckBox::GetFilterRule() const
{
    return filterRule;
}

} // namespace Korvalith::IssueFilter
