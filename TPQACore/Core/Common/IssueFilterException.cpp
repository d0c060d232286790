/*
 * Builds the filter core's exception and writes one log line for each one constructed.
 */
#include "IssueFilterException.h"

#include "Core/Logging/KV_Log.h"

namespace Korvalith::IssueFilter {

// The log line is written in the constructor, so an exception that is built but never thrown is
// still logged. The base class receives the detail text and the fixed type name.
IssueFilterException::IssueFilterException(int code, const std::string& detail)
    : CoreException(code, detail.c_str(), "IssueFilterException")
{
    Logging::KV_Log::Write("IssueFilterException [%d]: %s", code, detail.c_str());
}

} // namespace Korvalith::IssueFilter
