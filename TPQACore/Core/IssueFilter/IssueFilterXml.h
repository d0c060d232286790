#pragma once

#include "IIssueFilterDeserializer.h"
#include "IIssueFilterSerializer.h"

namespace pugi {
class xml_node;
} // namespace pugi

namespace Korvalith::IssueFilter {

class ProjectIssueFilter;

// The saved-filter file: UTF-8 XML with a declaration, a tab per level and LF
// line ends. Reading never throws; a false result is logged.
class IssueFilterXml : public IIssueFilterSerializer, public IIssueFilterDeserializer
{
public:
    bool Serialize(const std::shared_ptr<IssueFilterModel>& model, std::wostream& out) const override;
    // Adds every saved filter of the text to the model; on false the model may
    // hold a part of them.
    bool Deserialize(std::wistream& in, std::shared_ptr<IssueFilterModel>& model,
                     IssueFilterInitializerFunc init) const override;

private:
    bool ParseSavedFilterNode(const pugi::xml_node& node, IssueFilterModel& model,
                              const IssueFilterInitializerFunc& init) const;
    bool ParseFilterRuleNode(const pugi::xml_node& node, ProjectIssueFilter& filter) const;
};

} // namespace Korvalith::IssueFilter
