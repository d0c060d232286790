/*
 * Loads a topic folder's parts from disk: each name is joined to the folder with '/' and read by
 * bcf_xml::LoadPart under the read caps.
 */
#include "ControllerXMLTreeFolderParts.h"

#include <utility>

namespace Korvalith_internal {

ControllerXMLTreeFolderParts::ControllerXMLTreeFolderParts(std::wstring folder) : m_folder(std::move(folder)) {}

bcf_xml::PartLoad ControllerXMLTreeFolderParts::Load(const std::wstring& name, pugi::xml_document& document,
                                                     pugi::xml_parse_result& result, LoadIssuesHelper::Report& report,
                                                     bcf_xml::PreparedComponents*)
{
    // prepared is left untouched, since nothing is read ahead here.
    return bcf_xml::LoadPart(m_folder + L"/" + name, document, result, report);
}

} // namespace Korvalith_internal
