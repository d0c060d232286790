#pragma once

#include <string>

namespace Korvalith::IssueFilter {

// Texts with a fixed meaning across the filter core and its files.
extern const std::wstring UNASSIGNED_VALUE;
extern const std::wstring ALL_VALUE;
extern const std::wstring TRUE_VALUE;
extern const std::wstring FALSE_VALUE;
extern const std::wstring SAVED_FILTERS_APP_ID;
extern const std::wstring SAVED_FILTERS_FILENAME_PREFIX;
extern const std::wstring LOGGING_APP;
extern const std::wstring NULL_GUID;
extern const std::wstring OPERATOR_TEXT_EQUAL;
extern const std::wstring OPERATOR_TEXT_LESS_THAN_OR_EQUAL;
extern const std::wstring OPERATOR_TEXT_GREATER_THAN_OR_EQUAL;
extern const std::wstring IDS_VALUE_PLACEHOLDER;
extern const std::wstring IDS_OPERATOR_PLACEHOLDER;

} // namespace Korvalith::IssueFilter
