#pragma once

#include <string>

namespace Korvalith::IssueFilter {

// One selectable value of a rule: a project list index (or operator number) and its text.
struct RuleValue
{
    unsigned id = 0;
    std::wstring text;
};

} // namespace Korvalith::IssueFilter
