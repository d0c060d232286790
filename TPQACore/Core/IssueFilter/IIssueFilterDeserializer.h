#pragma once

#include <functional>
#include <istream>
#include <memory>

namespace Korvalith::IssueFilter {

class IssueFilterModel;
class SelectedIssueFilterRules;

// Gives a filter read from a file the current project's rules and defaults.
using IssueFilterInitializerFunc = std::function<void(const std::shared_ptr<SelectedIssueFilterRules>&)>;

// Reads a project's saved filters as a whole.
class IIssueFilterDeserializer
{
public:
    virtual ~IIssueFilterDeserializer() = default;
    virtual bool Deserialize(std::wistream& in, std::shared_ptr<IssueFilterModel>& model,
                             IssueFilterInitializerFunc init) const = 0;
};

} // namespace Korvalith::IssueFilter
