#pragma once

#include <memory>

#include "Core/Common/ICommonRule.h"

namespace Korvalith::IssueFilter {

// One entry of a dropdown: a value id, whether it is selected, and its rule.
class CommonDropdownValue
{
public:
    CommonDropdownValue(const std::shared_ptr<ICommonRule>& rule, unsigned id, bool selected);

    unsigned GetId() const;
    bool IsSelected() const;
    void SetSelected(bool selected);
    const std::shared_ptr<ICommonRule>& GetFilterRule() const;

private:
    unsigned id;
    bool selected;
    std::shared_ptr<ICommonRule> filterRule;
};

} // namespace Korvalith::IssueFilter
