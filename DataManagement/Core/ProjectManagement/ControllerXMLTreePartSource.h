#pragma once

#include <string>

#include <pugixml.hpp>

#include "ControllerXMLTreeHelpers.h"
#include "LoadIssuesHelper.h"

namespace Korvalith_internal {

// Where the BCF readers take the XML parts of one topic folder from: its
// files on disk (ControllerXMLTreeFolderParts) or the parts of an archive
// held in memory (ControllerXMLTreeTopicParts). Not part of the library's
// interface.
class ControllerXMLTreePartSource
{
public:
    virtual ~ControllerXMLTreePartSource() = default;

    // Loads the part of that name (a bare file name of the topic folder)
    // within the read caps: Missing when there is none; Refused, counted in
    // the report with a line saying why, when it is no regular file or over a
    // cap. When prepared is given, it receives the components read ahead from
    // the same document, if any.
    virtual bcf_xml::PartLoad Load(const std::wstring& name, pugi::xml_document& document,
                                   pugi::xml_parse_result& result, LoadIssuesHelper::Report& report,
                                   bcf_xml::PreparedComponents* prepared = nullptr) = 0;
};

} // namespace Korvalith_internal
