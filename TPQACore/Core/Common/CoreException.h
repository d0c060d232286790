#pragma once

#include <exception>
#include <string>

namespace Korvalith::IssueFilter {

// Base of the filter core's exceptions: what() names the type and the code
// only; the detail text belongs in the log.
class CoreException : public std::exception
{
public:
    // Message: typeName " (" code "): " and the text of a plain std::exception.
    CoreException(int code, const char* detail, const char* typeName);
    ~CoreException() override = default;

    const char* what() const noexcept override;
    int GetErrorCode() const;

private:
    std::string message;
    std::string typeName;
    int errorCode;
};

} // namespace Korvalith::IssueFilter
