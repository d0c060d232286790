/*
 * Implements KV_Exception: each constructor sets the code, HTTP status and narrow message, and the
 * constructors taking a code format the message through MakeExceptionMsg, which logs it as a side
 * effect.
 */
#include "KV_Exception.h"

#include <sstream>
#include <vector>

#include "Conversions.h"
#include "KV_LogBuffer.h"
#include "StringConversions.h"

namespace Korvalith_internal {

KV_Exception::KV_Exception() = default;

KV_Exception::KV_Exception(KV_ErrorCode errorCode_, const std::wstring& text, int htmlErrorCode_)
    : errorCode(errorCode_)
{
    message = MakeExceptionMsg(errorCode_, text);
    htmlErrorCode = htmlErrorCode_;
}

KV_Exception::KV_Exception(const KV_OperationStatus& status)
{
    Conversions::OperationStatusToErrorCode(status, errorCode, htmlErrorCode);
    // The message is the code's bare text, without the 'KV_Exception: ' prefix and number, and
    // this constructor never logs it.
    message = VARZO::StringConversions::WstringToString(Conversions::ErrorCodeToErrorText(errorCode));
}

KV_Exception::KV_Exception(unsigned int index, unsigned int count) : errorCode(KV_ErrorCode::OutOfRange)
{
    // htmlErrorCode keeps its initial 0 here.
    const unsigned int last = count - 1u; // wraps for an empty list, as callers expect
    message = MakeExceptionMsg(KV_ErrorCode::OutOfRange,
                               std::to_wstring(index) + L" Not in range 0 to " + std::to_wstring(last));
}

std::string KV_Exception::MakeExceptionMsg(KV_ErrorCode errorCode_, const std::wstring& text) const
{
    std::ostringstream out;
    // For code 7 and text 'Value not found' the result is 'KV_Exception: 7 (Value not found)'.
    out << ErrorNumber(errorCode_) << " (" << VARZO::StringConversions::WstringToString(text) << ")";
    std::string msg = "KV_Exception: " + out.str();

    if (errorCode_ != KV_ErrorCode::NotSet && errorCode_ != KV_ErrorCode::InvalidJsonType)
        KV_LogBuffer::GetInstance()->AppendLineProduction(std::vector<std::string>{msg});
    return msg;
}

const char* KV_Exception::what() const noexcept
{
    return message.c_str();
}

KV_ErrorCode KV_Exception::GetErrorCode() const { return errorCode; }

int KV_Exception::GetHtmlErrorCode() const
{
    return htmlErrorCode;
}

std::wstring KV_Exception::GetErrorMsg() const
{
    return VARZO::StringConversions::StringToWstring(message);
}

} // namespace Korvalith_internal
