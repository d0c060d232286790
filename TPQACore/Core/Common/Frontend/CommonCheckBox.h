#pragma once

#include <memory>

#include "Core/Common/ICommonRule.h"

namespace Korvalith::IssueFilter {

// One checkbox of the filter dialog and its rule.
class CommonCheckBox
{
public:
    CommonCheckBox(const std::shared_ptr<ICommonRule>& rule, unsigned id, bool checked);

    unsigned GetId() const;
    bool IsChecked() const;
    void SetChecked(bool checked);
    const std::shared_ptr<ICommonRule>& GetFilterRule() const;

private:
    unsigned id;
    bool checked;
    std::shared_ptr<ICommonRule> filterRule;
};

} // namespace Korvalith::IssueFilter
