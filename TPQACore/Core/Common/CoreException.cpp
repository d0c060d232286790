/*
 * Builds the message once, in the constructor, and keeps it; what() returns that stored text.
 */
#include "CoreException.h"

namespace Korvalith::IssueFilter {

CoreException::CoreException(int code, const char* /*detail*/, const char* type)
    : typeName(type != nullptr ? type : ""), errorCode(code)
{
    // The detail argument is not used, and a null type gives an empty name here.
    message = typeName + " (" + std::to_string(code) + "): " + std::exception().what();
}

const char* CoreException::what() const noexcept
{
    return message.c_str();
}

int CoreException::GetErrorCode() const
{
    return errorCode;
}

} // namespace Korvalith::IssueFilter
