#pragma once

#include <string>

#include "ControllerXMLTreePartSource.h"

namespace Korvalith_internal {

// The parts of a topic folder on disk (the public path readers of
// ControllerXMLTree read through one). Not part of the library's interface.
class ControllerXMLTreeFolderParts : public ControllerXMLTreePartSource
{
public:
    explicit ControllerXMLTreeFolderParts(std::wstring folder);

    // The file of that name in the folder, through bcf_xml::LoadPart.
    bcf_xml::PartLoad Load(const std::wstring& name, pugi::xml_document& document, pugi::xml_parse_result& result,
                           LoadIssuesHelper::Report& report, bcf_xml::PreparedComponents* prepared = nullptr) override;

private:
    std::wstring m_folder;
};

} // namespace Korvalith_internal
