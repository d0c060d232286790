/*
 * Default bodies for the service's members when no real server connection backs it. Calls that
 * must fill the model with server data (project refresh, single topic fetch, project list) throw a
 * ConnectionProblem KV_Exception. Value-list and client-id fetches do nothing. The connection
 * calls answer with empty text, false or zero, so set-up and login simply fail.
 */
#include "KV_IBcfService.h"

#include "KV_ErrorMessages.h"
#include "KV_Exception.h"

namespace Korvalith_internal {

namespace {

[[noreturn]] void ThrowNoConnection()
{
    throw KV_Exception(KV_ErrorCode::ConnectionProblem, L"Invalid connection", 0);
}

} // namespace

void KV_IBcfService::GetProjectEnumerationsAndIssues(const AddOnIssueSelectionFilter&, KV_Project*)
{
    ThrowNoConnection();
}

// Without a connection the project's value lists stay as they are instead of raising an error.
void KV_IBcfService::GetProjectEnumerations(KV_Project*) {}

void KV_IBcfService::FetchIssue(KV_Project*, const std::wstring&) { ThrowNoConnection(); }

// The project's issues are left unchanged when there is no connection.
void KV_IBcfService::FetchIssuesForClientIssueIds(const std::vector<std::wstring>&, KV_Project*) {}

std::wstring KV_IBcfService::GetServer() const { return std::wstring(); }
void KV_IBcfService::CheckForLocalSessionService(const std::wstring&) {}
void KV_IBcfService::SetClientId(const std::wstring&, const std::wstring&) {}
void KV_IBcfService::SetConnectMode(KV_ConnectMode) {}
KV_ConnectMode KV_IBcfService::GetConnectedMode() const { return static_cast<KV_ConnectMode>(0); }
std::wstring KV_IBcfService::GetSessionId() const { return std::wstring(); }
void KV_IBcfService::SetSessionId(const std::wstring&) {}
void KV_IBcfService::SetProxy(const std::wstring&, unsigned, const std::wstring&, const std::wstring&, bool) {}
void KV_IBcfService::SetCookiesBypass(bool) {}
void KV_IBcfService::ToggleUniformLogin(bool) {}
bool KV_IBcfService::SetupConnection(const std::wstring&) { return false; }
// Zero is KV_LoginFlow::Failed, so discovery reports that no login flow is offered.
std::uint16_t KV_IBcfService::Connect(const std::wstring&) { return 0; }
bool KV_IBcfService::IsAuthenticated() const { return false; }
bool KV_IBcfService::StartAuthentication(const std::wstring&) { return false; }
bool KV_IBcfService::IsInteractionPhaseDone() const { return false; }
bool KV_IBcfService::FinalizeConnect() { return false; }
void KV_IBcfService::CancelConnect() {}
std::wstring KV_IBcfService::GetRefreshToken() const { return std::wstring(); }
std::wstring KV_IBcfService::GetConnectionLog() const { return std::wstring(); }
void KV_IBcfService::ClearConnectionLog() {}
std::uint32_t KV_IBcfService::GetCallCount(KV_Method) const { return 0; }
void KV_IBcfService::ResetCallCount(KV_Method) {}
// Four is KV_TestConnectResult::OtherFailure, so the server test reports a failure and never
// TestFailed.
std::uint16_t KV_IBcfService::TestConnect(const std::wstring&) { return 4; }
void KV_IBcfService::GetProjectsInfo(KV_ProjectManager*) { ThrowNoConnection(); }

} // namespace Korvalith_internal
