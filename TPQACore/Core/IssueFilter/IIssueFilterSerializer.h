#pragma once

#include <memory>
#include <ostream>

namespace Korvalith::IssueFilter {

class IssueFilterModel;

// Writes a project's saved filters as a whole.
class IIssueFilterSerializer
{
public:
    virtual ~IIssueFilterSerializer() = default;
    virtual bool Serialize(const std::shared_ptr<IssueFilterModel>& model, std::wostream& out) const = 0;
};

} // namespace Korvalith::IssueFilter
