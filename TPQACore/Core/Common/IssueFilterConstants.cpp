/*
 * Defines the fixed wide-string texts declared in the matching header. These include rule values,
 * saved-filter identifiers, the logging application name, operator symbols and placeholder tokens.
 */
#include "IssueFilterConstants.h"

namespace Korvalith::IssueFilter {

// These are namespace-scope std::wstring objects built at dynamic initialization, so another
// file's static initializer that reads them depends on initialization order across translation
// units.
const std::wstring UNASSIGNED_VALUE = L"Unassigned";
const std::wstring ALL_VALUE = L"All";
const std::wstring TRUE_VALUE = L"true";
const std::wstring FALSE_VALUE = L"false";
const std::wstring SAVED_FILTERS_APP_ID = L"SavedFilters";
const std::wstring SAVED_FILTERS_FILENAME_PREFIX = L"SavedFilter";
const std::wstring LOGGING_APP = L"TPQACore";
const std::wstring NULL_GUID = L"00000000-0000-0000-0000-000000000000";
// Operator texts are compared as exact strings, so "<=" and ">=" carry no spaces.
const std::wstring OPERATOR_TEXT_EQUAL = L"=";
const std::wstring OPERATOR_TEXT_LESS_THAN_OR_EQUAL = L"<=";
const std::wstring OPERATOR_TEXT_GREATER_THAN_OR_EQUAL = L">=";
const std::wstring IDS_VALUE_PLACEHOLDER = L"{VALUE}";
const std::wstring IDS_OPERATOR_PLACEHOLDER = L"{OPERATOR}";

} // namespace Korvalith::IssueFilter
