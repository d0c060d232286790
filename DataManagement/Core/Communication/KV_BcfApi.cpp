#include "KV_BcfApi.h"

#include "KV_Avatar.h"
#include "KV_Exception.h"
#include "KV_SnapShot.h"
#include "KV_ErrorMessages.h"

namespace Korvalith_internal {

KV_BcfApi::KV_BcfApi(KV_IProjectManager* manager, const std::wstring& fullClientToken)
    : m_fullClientToken(fullClientToken), m_projectManager(manager)
{
}

KV_BcfApi::~KV_BcfApi() = default;

std::wstring KV_BcfApi::GetServer() const { return m_serverAddress; }

std::wstring KV_BcfApi::GetDomainWithPort() const
{
    std::wstring domain = m_serverAddress;
    const size_t scheme = domain.find(L"://");
    if (scheme != std::wstring::npos)
        domain = domain.substr(scheme + 3);
    const size_t cut = domain.find_first_of(L"/?");
    if (cut != std::wstring::npos)
        domain.erase(cut);
    const size_t port = domain.find(L':');
    if (port != std::wstring::npos)
        domain[port] = L'_';
    return domain;
}

std::wstring KV_BcfApi::GetUserIdentifier() const { return m_userIdentifier; }
bool KV_BcfApi::HasKorvalithExtensions() const { return m_configuration.GetUseKorvalithExtensions(); }
bool KV_BcfApi::IsAuthenticated() const { return m_authenticated; }
void KV_BcfApi::ClearSession() { m_authenticated = false; }
KV_IProjectManager* KV_BcfApi::GetProjectManager() const { return m_projectManager; }

KV_Avatar KV_BcfApi::GetUserAvatar(const std::wstring&) const
{
    // This client cannot send requests yet: every avatar is the empty, loaded one.
    return KV_Avatar(nullptr, 0, AvatarType::None, true);
}

// --- viewpoints
void KV_BcfApi::GetViewPoint(KV_ViewPoint*, std::vector<KV_ViewpointLoadingOption>&)
{
    // No request can be sent before the connection is set up.
    throw KV_Exception(KV_ErrorCode::ConnectionProblem, L"Invalid connection", 0);
}

// --- comments
void KV_BcfApi::ReloadIssue(KV_Issue* issue, bool basicData, bool comments)
{
    if (basicData)
        GetIssueBasicData(issue);
    if (comments)
        GetComments(issue);
}

void KV_BcfApi::GetIssueBasicData(KV_Issue*)
{
    // No request can be sent before the connection is set up.
    throw KV_Exception(KV_ErrorCode::ConnectionProblem, L"Invalid connection", 0);
}

void KV_BcfApi::GetComments(KV_Issue*)
{
    throw KV_Exception(KV_ErrorCode::ConnectionProblem, L"Invalid connection", 0);
}

// --- snapshots
void KV_BcfApi::GetSnapShotImage(KV_SnapShot* snapshot)
{
    ExecuteSnapShotGetData(std::string(), snapshot, &KV_SnapShot::MergeImage, L"GetSnapShotImage");
}

void KV_BcfApi::GetSnapShotThumbnail(KV_SnapShot* snapshot)
{
    ExecuteSnapShotGetData(std::string(), snapshot, &KV_SnapShot::MergeThumbnail, L"GetSnapShotThumbnail");
}

void KV_BcfApi::ExecuteSnapShotGetData(const std::string&, KV_SnapShot*,
                                       void (KV_SnapShot::*)(const unsigned char*, unsigned long), const std::wstring&)
{
    // No request can be sent before the connection is set up; the snapshot is not told.
    throw KV_Exception(KV_ErrorCode::ConnectionProblem, L"Invalid connection", 0);
}

} // namespace Korvalith_internal
