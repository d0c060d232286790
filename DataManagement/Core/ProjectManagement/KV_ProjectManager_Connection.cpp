#include "KV_ProjectManager.h"

#include "KV_IBcfService.h"

namespace Korvalith_internal {

namespace {
KV_ProjectManager::ServiceFactory& Factory()
{
    static KV_ProjectManager::ServiceFactory factory;
    return factory;
}
} // namespace

void KV_ProjectManager::SetServiceFactory(ServiceFactory factory) { Factory() = std::move(factory); }
void KV_ProjectManager::Connect(const std::wstring&, const std::wstring&, bool) {}
void KV_ProjectManager::Connect(const std::wstring&, bool) {}
int16_t KV_ProjectManager::ConnectSetupConnection(const std::wstring&, bool) { return 0; }
bool KV_ProjectManager::ConnectStartAuthentication() { return false; }
bool KV_ProjectManager::ConnectIsInteractionPhaseDone() { return false; }
bool KV_ProjectManager::ConnectFinalize() { return false; }
void KV_ProjectManager::ConnectCancel() {}
KV_ConnectPhase KV_ProjectManager::GetConnectPhase() const { return m_connectPhase; }
void KV_ProjectManager::SetConnectData(const std::wstring&, KV_ConnectMode) {}
void KV_ProjectManager::SetConnectData(const std::wstring&, KV_ConnectMode, int, int) {}
std::wstring KV_ProjectManager::ConnectGetSessionId() const { return std::wstring(); }
bool KV_ProjectManager::IsAuthenticated() const { return false; }
void KV_ProjectManager::Reload() {}
void KV_ProjectManager::LoadDataModelData() {}
void KV_ProjectManager::MergeSpaceData(char*, bool) {}
void KV_ProjectManager::MergeUrls(const rapidjson::Value&) {}
void KV_ProjectManager::MergeMessages(const rapidjson::Value&) {}
unsigned KV_ProjectManager::GetNumberOfKorvalithUrls() const { return 0; }
std::wstring KV_ProjectManager::GetKorvalithUrlByIndex(unsigned) const { return std::wstring(); }
unsigned KV_ProjectManager::GetNumberOfMessages() const { return 0; }
std::wstring KV_ProjectManager::GetMessageByIndex(unsigned) const { return std::wstring(); }
void KV_ProjectManager::SetProxy(const std::wstring&, unsigned, const std::wstring&, const std::wstring&, bool) {}
void KV_ProjectManager::SetProxy(const std::wstring&, unsigned, const std::wstring&, const std::wstring&) {}
void KV_ProjectManager::ForceProxy(const std::wstring&, unsigned, const std::wstring&, const std::wstring&) {}
void KV_ProjectManager::ClearProxy() {}
std::wstring KV_ProjectManager::FindProxy(const std::wstring&) const { return std::wstring(); }
int16_t KV_ProjectManager::TestConnection(const std::wstring&) { return -1; }
int16_t KV_ProjectManager::TestConnection(KV_IBcfService*, const std::wstring&) { return -1; }
void KV_ProjectManager::ToggleUniformLogin() {}
void KV_ProjectManager::ClearConnectionLog() {}
std::wstring KV_ProjectManager::GetConnectionLog() const { return std::wstring(); }
std::wstring KV_ProjectManager::GetRefreshToken() const { return std::wstring(); }
KV_ConnectMode KV_ProjectManager::GetConnectedMode() const { return static_cast<KV_ConnectMode>(0); }
uint32_t KV_ProjectManager::GetCallCount(uint16_t) const { return 0; }
void KV_ProjectManager::ResetCallCount(uint16_t) {}

} // namespace Korvalith_internal
