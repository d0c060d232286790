#pragma once

#include <string>

#include "KV_ServerOperationStatus.h"

namespace Korvalith_internal {

// Outcome of one server request: the transfer/HTTP result, the server's own
// status and its text, and when the server's error answer was read.
class KV_OperationStatus
{
public:
    KV_OperationStatus();
    KV_OperationStatus(KV_ServerOperationStatus serverStatus, int commStatus);

    void SetStatus(long commStatus, int serverStatus);
    void SetCommStatus(long commStatus);
    void SetServerStatus(KV_ServerOperationStatus serverStatus);

    // Derives the status text from the current server status.
    void CreateServerStatusString();

    // True only when both the transfer and the server reported success.
    operator bool() const;

    long GetCommStatus() const { return commStatus; }
    KV_ServerOperationStatus GetServerStatus() const { return serverStatus; }
    const std::wstring& GetServerStatusString() const { return serverStatusString; }
    unsigned long long GetEpochMicroSecModifiedOn() const { return modifiedOn; }
    void SetEpochMicroSecModifiedOn(unsigned long long microseconds) { modifiedOn = microseconds; }

private:
    long commStatus = 0;
    KV_ServerOperationStatus serverStatus = ServerStatusUndefined;
    std::wstring serverStatusString;
    unsigned long long modifiedOn = 0;
};

} // namespace Korvalith_internal
