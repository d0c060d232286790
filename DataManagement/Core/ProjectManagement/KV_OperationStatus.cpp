/*
 * Holds the result of one server request and keeps a human-readable text in step with the server
 * status. Every setter that touches the server status rebuilds the text through
 * CreateServerStatusString; the communication status alone never affects it. The boolean
 * conversion combines both statuses into a single success test.
 */
#include "KV_OperationStatus.h"

#include <cstdint>

#include "KV_ErrorMessages.h"

namespace Korvalith_internal {

KV_OperationStatus::KV_OperationStatus()
{
    // Derives the text for the default status as well, so a new object already carries a status
    // text.
    CreateServerStatusString();
}

// The int communication status widens to the long member.
KV_OperationStatus::KV_OperationStatus(KV_ServerOperationStatus serverStatus_, int commStatus_)
    : commStatus(commStatus_), serverStatus(serverStatus_)
{
    CreateServerStatusString();
}

void KV_OperationStatus::SetStatus(long commStatus_, int serverStatus_)
{
    commStatus = commStatus_;
    // The int is first cut to 16 bits, as the switch below reads it. For example, 65537 becomes 1
    // and is reported as a general server error.
    serverStatus = static_cast<KV_ServerOperationStatus>(static_cast<std::int16_t>(serverStatus_));
    CreateServerStatusString();
}

void KV_OperationStatus::SetCommStatus(long commStatus_)
{
    // The text depends only on the server status, so it is not rebuilt here.
    commStatus = commStatus_;
}

void KV_OperationStatus::SetServerStatus(KV_ServerOperationStatus serverStatus_)
{
    serverStatus = serverStatus_;
    CreateServerStatusString();
}

void KV_OperationStatus::CreateServerStatusString()
{
    serverStatusString.clear();
    // Numbers 0 to 20 get fixed English texts. Numbers 21 to 30 and 33 join the publish prefix to
    // a specific message, and 31 and 32 give authentication texts. Any other number, including
    // negatives after the 16-bit cut, gets the undefined-status text.
    switch (static_cast<std::int16_t>(serverStatus))
    {
    case 0: serverStatusString = L"OK"; break;
    case 1: serverStatusString = L"General server error"; break;
    case 2: serverStatusString = L"User authentication error"; break;
    case 3: serverStatusString = L"User identification error"; break;
    case 4: serverStatusString = L"Project identification error"; break;
    case 5: serverStatusString = L"Milestone identification error"; break;
    case 6: serverStatusString = L"Area identification error"; break;
    case 7: serverStatusString = L"Issue identification error"; break;
    case 8: serverStatusString = L"Issue status identification error"; break;
    case 9: serverStatusString = L"Issue type identification error"; break;
    case 10: serverStatusString = L"ViewPoint identification error"; break;
    case 11: serverStatusString = L"Document reference identification error"; break;
    case 12: serverStatusString = L"Upload error"; break;
    case 13: serverStatusString = L"Access rights error"; break;
    case 14: serverStatusString = L"BCF module error"; break;
    case 15: serverStatusString = L"Bad input parameters error"; break;
    case 16: serverStatusString = L"Database error"; break;
    case 17: serverStatusString = L"Issue parameter error"; break;
    case 18: serverStatusString = L"Invalid token error"; break;
    case 19: serverStatusString = L"Issue modified error"; break;
    case 20: serverStatusString = L"Publish flow error"; break;
    case 21: serverStatusString = ERROR_MSG_PrefixPublish + ERROR_MSG_EditRightRevoked; break;
    case 22: serverStatusString = ERROR_MSG_PrefixPublish + ERROR_MSG_AssignRightRevoked; break;
    case 23: serverStatusString = ERROR_MSG_PrefixPublish + ERROR_MSG_ChangeVisibilityNotAllowed; break;
    case 24: serverStatusString = ERROR_MSG_PrefixPublish + ERROR_MSG_ValueMadeUnavailableIssueType; break;
    case 25: serverStatusString = ERROR_MSG_PrefixPublish + ERROR_MSG_ValueMadeUnavailableIssueLabel; break;
    case 26: serverStatusString = ERROR_MSG_PrefixPublish + ERROR_MSG_ValueMadeUnavailableIssueVisiblity; break;
    case 27: serverStatusString = ERROR_MSG_PrefixPublish + ERROR_MSG_ValueMadeUnavailableIssueArea; break;
    case 28: serverStatusString = ERROR_MSG_PrefixPublish + ERROR_MSG_ValueMadeUnavailableIssueMilestone; break;
    case 29: serverStatusString = ERROR_MSG_PrefixPublish + ERROR_MSG_ProjectNotActive; break;
    case 30: serverStatusString = ERROR_MSG_PrefixPublish + ERROR_MSG_ClosingRightRevoked; break;
    case 31: serverStatusString = ERROR_MSG_AuthenticationExpired; break;
    case 32: serverStatusString = ERROR_MSG_AuthenticationString; break;
    case 33: serverStatusString = ERROR_MSG_PrefixPublish + ERROR_MSG_ValueMadeUnavailableFavoritesSet; break;
    default: serverStatusString = ERROR_MSG_StatusUndefined; break;
    }
}

KV_OperationStatus::operator bool() const
{
    // Both must hold. A server status of OK with a communication status of 404 still converts to
    // false.
    return serverStatus == ServerOk && commStatus == 0;
}

} // namespace Korvalith_internal
