#pragma once

#include <string>

#include "CoreException.h"

namespace Korvalith::IssueFilter {

// The filter core's one exception type; constructing it logs
// "IssueFilterException [code]: detail".
class IssueFilterException : public CoreException
{
public:
    IssueFilterException(int code, const std::string& detail);
};

// Codes of the filter core.
namespace FilterError {
constexpr int NoFilterModel = 1000;
constexpr int LoadFailed = 1001;
constexpr int NoSuchFilter = 1002;
constexpr int NoSuchDropdown = 1003;
constexpr int NoSuchCheckbox = 1004;
constexpr int NoSuchValue = 1005;
constexpr int NoSuchRule = 1006;
constexpr int MalformedFile = 1100;
constexpr int SaveFailed = 1101;
} // namespace FilterError

} // namespace Korvalith::IssueFilter
