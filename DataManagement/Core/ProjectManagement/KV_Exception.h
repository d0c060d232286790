#pragma once

#include <exception>
#include <string>

#include "KV_ErrorMessages.h"
#include "KV_OperationStatus.h"

namespace Korvalith_internal {

// The one exception type the library throws: an error code, a message and
// the HTTP status behind it (0 when there is none). Thrown by value, caught
// by reference.
class KV_Exception : public std::exception
{
public:
    // Empty message, code None and HTTP status 0; nothing is logged.
    KV_Exception();
    // Message "KV_Exception: <number> (<text>)"; logged unless the code is NotSet or InvalidJsonType.
    KV_Exception(KV_ErrorCode errorCode, const std::wstring& text, int htmlErrorCode);
    // Codes from the request's outcome, message the bare error text; not logged.
    explicit KV_Exception(const KV_OperationStatus& status);
    // Index at or beyond the count of a list: code OutOfRange, logged.
    KV_Exception(unsigned int index, unsigned int count);

    ~KV_Exception() override = default;

    // Builds the full message and appends it to the log buffer (except for
    // NotSet and InvalidJsonType, which callers raise and catch as routine).
    std::string MakeExceptionMsg(KV_ErrorCode errorCode, const std::wstring& text) const;

    const char* what() const noexcept override;
    // The code; ErrorNumber() gives its number for the wire, files and logs.
    virtual KV_ErrorCode GetErrorCode() const;
    virtual int GetHtmlErrorCode() const;

    // The whole message as wide text.
    std::wstring GetErrorMsg() const;

private:
    std::string message;
    KV_ErrorCode errorCode = KV_ErrorCode::None;
    int htmlErrorCode = 0;
};

} // namespace Korvalith_internal
