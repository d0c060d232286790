/*
 * Writes a model's saved filters to a wide stream as UTF-8 XML and reads them back. Serialize
 * walks each filter's rules and writes each one as three text children. Deserialize converts the
 * stream to UTF-8, parses it with pugixml, then hands each saved filter element to
 * ParseSavedFilterNode. That method creates the filter, lets the init function fill its defaults
 * and applies each FilterRule through ParseFilterRuleNode. Every level catches its own exceptions
 * and reports failure as false, and the first false stops all levels above it.
 */
#include "IssueFilterXml.h"

#include <iterator>
#include <sstream>

#include <pugixml.hpp>

#include "Core/Common/IssueFilterException.h"
#include "Core/Logging/KV_Log.h"
#include "IssueFilterModel.h"
#include "StringConversions.h"

namespace Korvalith::IssueFilter {

using Logging::KV_Log;
using VARZO::StringConversions;

namespace {

std::string XmlUtf8(const std::wstring& text) { return StringConversions::WstringToString(text); }

// pugixml values arrive as UTF-8 char text; a null pointer is read as empty text so the conversion
// always gets a string.
std::wstring Wide(const char* text)
{
    return StringConversions::StringToWstring(text != nullptr ? text : "");
}

// A child element holding the text; empty text gives an empty element.
void AppendText(pugi::xml_node parent, const char* name, const std::wstring& text)
{
    // The element is appended even for empty text, so a reader still finds Name or Value and reads
    // it as empty.
    pugi::xml_node child = parent.append_child(name);
    if (!text.empty())
        child.append_child(pugi::node_pcdata).set_value(XmlUtf8(text).c_str());
}

// Skips comments, processing instructions and text between elements, and returns a null node after
// the last element sibling, which ends the callers' loops.
pugi::xml_node NextElement(pugi::xml_node node)
{
    do
    {
        node = node.next_sibling();
    } while (node && node.type() != pugi::node_element);
    return node;
}

} // namespace

bool IssueFilterXml::Serialize(const std::shared_ptr<IssueFilterModel>& model, std::wostream& out) const
{
    try
    {
        pugi::xml_document document;
        pugi::xml_node declaration = document.append_child(pugi::node_declaration);
        declaration.append_attribute("version") = "1.0";
        declaration.append_attribute("encoding") = "UTF-8";
        pugi::xml_node root = document.append_child("SavedFilters");
        // Filters are written in the iteration order of the model's container; each entry's second
        // holds the filter.
        for (const auto& entry : model->GetProjectIssueFilters())
        {
            const ProjectIssueFilter& filter = *entry.second;
            pugi::xml_node saved = root.append_child("SavedFilter");
            saved.append_attribute("guid") = XmlUtf8(filter.GetGuid()).c_str();
            AppendText(saved, "Name", filter.GetName());
            pugi::xml_node rules = saved.append_child("FilterRules");
            for (const auto& rule : filter.GetFilterRules())
            {
                pugi::xml_node ruleNode = rules.append_child("FilterRule");
                AppendText(ruleNode, "RuleType", RuleTypeName(rule->GetRuleType()));
                AppendText(ruleNode, "ValueType", ValueTypeName(rule->GetValueType()));
                // The value is written as text whatever the rule's value type.
                AppendText(ruleNode, "Value", filter.GetFilterValue(rule->GetRuleType(), std::wstring()));
            }
        }
        std::ostringstream text;
        document.save(text, "\t", pugi::format_indent, pugi::encoding_utf8);
        const std::string utf8 = text.str();
        const std::wstring wide = StringConversions::StringToWstring(utf8);
        // An empty result from non-empty UTF-8 is taken as a failed conversion, so bad output
        // fails instead of silently writing nothing.
        if (wide.empty() && !utf8.empty())
            throw std::runtime_error("text is not valid UTF-8");
        out << wide;
        if (!out)
            throw std::runtime_error("the output stream failed");
        return true;
    }
    catch (const std::exception& e)
    {
        // No exception leaves Serialize; each is logged and turned into false.
        KV_Log::Write("IssueFilterXml::Serialize: %s", e.what());
    }
    catch (...)
    {
        KV_Log::Write("IssueFilterXml::Serialize: Unknown exception");
    }
    return false;
}

bool IssueFilterXml::Deserialize(std::wistream& in, std::shared_ptr<IssueFilterModel>& model,
                                 IssueFilterInitializerFunc init) const
{
    try
    {
        // The whole read is refused before the stream is touched when no init function is given,
        // since each new filter needs it for its defaults.
        if (!init)
            throw IssueFilterException(FilterError::MalformedFile,
                                       "IssueFilterXml::Deserialize: No IssueFilterInitializerFunc provided.");
        const std::wstring wide((std::istreambuf_iterator<wchar_t>(in)), std::istreambuf_iterator<wchar_t>());
        const std::string utf8 = XmlUtf8(wide);
        pugi::xml_document document;
        const pugi::xml_parse_result parsed =
            document.load_buffer(utf8.data(), utf8.size(), pugi::parse_default, pugi::encoding_utf8);
        // A conversion that lost non-empty input counts as a parse error, as does anything pugixml
        // rejects.
        if (!parsed || (utf8.empty() && !wide.empty()))
            throw IssueFilterException(FilterError::MalformedFile, "IssueFilterXml::Deserialize: Parse error");
        const pugi::xml_node root = document.child("SavedFilters");
        if (!root)
            throw IssueFilterException(FilterError::MalformedFile, "IssueFilterXml::Deserialize: Invalid root element");
        // The loop starts at the first SavedFilter but advances with NextElement, so every later
        // element sibling is parsed as a saved filter whatever its name.
        for (pugi::xml_node node = root.child("SavedFilter"); node; node = NextElement(node))
        {
            // Filters read before a failing one stay in the model.
            if (!ParseSavedFilterNode(node, *model, init))
                return false;
        }
        return true;
    }
    catch (const IssueFilterException&)
    {
        // Logged when it was made.
    }
    catch (const std::exception& e)
    {
        KV_Log::Write("IssueFilterXml::Deserialize: %s", e.what());
    }
    catch (...)
    {
        KV_Log::Write("IssueFilterXml::Deserialize: Unknown exception");
    }
    return false;
}

bool IssueFilterXml::ParseSavedFilterNode(const pugi::xml_node& node, IssueFilterModel& model,
                                          const IssueFilterInitializerFunc& init) const
{
    try
    {
        // A missing guid attribute or Name child yields empty text here, not an error.
        const std::wstring guid = Wide(node.attribute("guid").value());
        const std::wstring name = Wide(node.child_value("Name"));
        // The filter is created in the model before its rules are checked, so a node without
        // FilterRules still leaves an entry there.
        std::shared_ptr<ProjectIssueFilter> filter = model.CreateProjectIssueFilter(name, guid);
        // Defaults come first so that values from the file overwrite them, and rules absent from
        // the file keep their default.
        init(filter);
        const pugi::xml_node rules = node.child("FilterRules");
        if (!rules)
            throw IssueFilterException(FilterError::MalformedFile, "IssueFilterXml::ParseSavedFilterNode: No filter rules");
        for (pugi::xml_node rule = rules.child("FilterRule"); rule; rule = NextElement(rule))
        {
            if (!ParseFilterRuleNode(rule, *filter))
                return false;
        }
        return true;
    }
    catch (const IssueFilterException&)
    {
    }
    catch (const std::exception& e)
    {
        KV_Log::Write("IssueFilterXml::ParseSavedFilterNode: %s", e.what());
    }
    catch (...)
    {
        KV_Log::Write("IssueFilterXml::ParseSavedFilterNode: Unknown exception");
    }
    return false;
}

bool IssueFilterXml::ParseFilterRuleNode(const pugi::xml_node& node, ProjectIssueFilter& filter) const
{
    try
    {
        const std::wstring ruleText = Wide(node.child_value("RuleType"));
        const std::wstring valueTypeText = Wide(node.child_value("ValueType"));
        const std::wstring value = Wide(node.child_value("Value"));
        ValueType valueType = String;
        // The value type is checked before the rule type, so a node wrong in both reports the
        // value type.
        if (!ValueTypeFromName(valueTypeText, valueType))
            throw IssueFilterException(FilterError::MalformedFile,
                                       "IssueFilterXml::ParseFilterRuleNode: Unknown filter value type: "
                                           + XmlUtf8(valueTypeText));
        RuleType ruleType = IssueType;
        if (!RuleTypeFromName(ruleText, ruleType))
            throw IssueFilterException(FilterError::MalformedFile,
                                       "IssueFilterXml::ParseFilterRuleNode: Unknown filter rule type: "
                                           + XmlUtf8(ruleText));
        // A rule the init function already made is reused as it is, and the file's value type is
        // not applied to it. Only a missing rule is created, with the file's value type and Equal.
        if (filter.FindRule(ruleType) == filter.GetFilterRules().end())
            filter.CreateFilterRule(ruleType, valueType, Equal);
        // The value is set as the raw file text for every value type.
        filter.SetFilterValue(ruleType, value);
        return true;
    }
    catch (const IssueFilterException&)
    {
    }
    catch (const std::exception& e)
    {
        KV_Log::Write("IssueFilterXml::ParseFilterRuleNode: %s", e.what());
    }
    catch (...)
    {
        KV_Log::Write("IssueFilterXml::ParseFilterRuleNode: Unknown exception");
    }
    return false;
}

} // namespace Korvalith::IssueFilter
