#pragma once

#include <string>

#include "KV_Avatar.h"
#include "KV_BcfServiceConfiguration.h"

namespace Korvalith_internal {

class KV_IProjectManager;

// The client of one BCF REST API server, owned by the project manager.
class KV_BcfApi
{
public:
    KV_BcfApi(KV_IProjectManager* manager, const std::wstring& fullClientToken);
    virtual ~KV_BcfApi();

    KV_BcfApi(const KV_BcfApi&) = delete;
    KV_BcfApi& operator=(const KV_BcfApi&) = delete;

    // The normalised server address; empty before the first set-up.
    std::wstring GetServer() const;
    // The server address without scheme, path and query, the port joined by "_".
    std::wstring GetDomainWithPort() const;
    // The login user (an e-mail address), replaced by the server's current-user id after login.
    std::wstring GetUserIdentifier() const;
    // The server speaks the product's extended API.
    bool HasKorvalithExtensions() const;
    bool IsAuthenticated() const;
    // Drops the authentication of the connection.
    void ClearSession();
    KV_IProjectManager* GetProjectManager() const;
    // The user's picture from the server; without a picture (and whenever it cannot be
    // fetched) an avatar without image that counts as loaded.
    KV_Avatar GetUserAvatar(const std::wstring& email) const;

protected:
    std::wstring m_serverAddress;
    std::wstring m_userIdentifier;
    std::wstring m_fullClientToken;
    bool m_authenticated = false;
    KV_IProjectManager* m_projectManager = nullptr;
    KV_BcfServiceConfiguration m_configuration;
};

} // namespace Korvalith_internal
