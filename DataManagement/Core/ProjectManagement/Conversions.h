#pragma once

#include <cstdint>
#include <string>

enum class KV_ErrorCode : int; // KV_ErrorMessages.h

namespace Korvalith_internal {

// Static conversions at the boundaries of the model: GUIDs, IFC GlobalIds,
// XML tag names, Base64, and the mapping of server outcomes to error codes.
class Conversions
{
public:
    Conversions() = delete;

    // --- identifier and text conversions

    // New random GUID, 36 lower-case characters in the 8-4-4-4-12 form.
    static std::wstring CreateGuid();
    // Whole-text checks; they never throw.
    static bool IsValidGuid(const std::wstring& guid);
    static bool IsValidIfcGuid(const std::wstring& ifcGuid);
    // The same check over a zero-terminated narrow text (a stored component id).
    static bool IsValidIfcGuid(const char* ifcGuid);
    static bool IsValidXmlTagName(const std::wstring& name);
    // IFC GlobalId compression and its inverse. The input is not validated:
    // callers check it first. IfcGuidToGuid gives upper case and throws
    // std::out_of_range for fewer than 14 characters.
    static std::wstring GuidToIfcGuid(const std::wstring& guid);
    static std::wstring IfcGuidToGuid(const std::wstring& ifcGuid);
    // Standard Base64 with padding, no line breaks.
    static std::wstring ConvertToBase64(const unsigned char* data, std::uint64_t size);

    // --- error-code mappings
    // Outcome of a server request -> library error code and HTTP code. The
    // status type is named here without its header (KV_OperationStatus.h);
    // a server status is passed as its stored 16-bit value, so every
    // KV_ServerOperationStatus converts implicitly.
    static void OperationStatusToErrorCode(const class KV_OperationStatus& status, KV_ErrorCode& errorCode,
                                           int& htmlErrorCode);
    static void CommStatusToErrorCode(long commStatus, KV_ErrorCode& errorCode, int& htmlErrorCode);
    static KV_ErrorCode ServerStatusToErrorCode(std::int16_t serverStatus);
    // Fixed English text of an error code; empty for codes without one.
    static std::wstring ErrorCodeToErrorText(KV_ErrorCode errorCode);
};

// Digit values of the IFC GlobalId conversions: hexadecimal digits and the
// IFC base-64 alphabet; any other character counts as 0.
int GetValue16(wchar_t c);
int GetValue64(wchar_t c);

} // namespace Korvalith_internal
