#pragma once

#include <string>
#include <vector>

#include "KV_BcfServiceConfiguration.h"
#include "KV_IBcfService.h"

namespace Korvalith_internal {

class KV_IProjectManager;

// The client of one BCF REST API server, owned by the project manager.
class KV_BcfApi : public KV_IBcfService
{
public:
    KV_BcfApi(KV_IProjectManager* manager, const std::wstring& fullClientToken);
    ~KV_BcfApi() override;

    KV_BcfApi(const KV_BcfApi&) = delete;
    KV_BcfApi& operator=(const KV_BcfApi&) = delete;

    // The normalised server address; empty before the first set-up.
    std::wstring GetServer() const;
    // The server address without scheme, path and query, the port joined by "_".
    std::wstring GetDomainWithPort() const override;
    // The login user (an e-mail address), replaced by the server's current-user id after login.
    std::wstring GetUserIdentifier() const override;
    // The server speaks the product's extended API.
    bool HasKorvalithExtensions() const override;
    bool IsAuthenticated() const;
    // Drops the authentication of the connection.
    void ClearSession() override;
    KV_IProjectManager* GetProjectManager() const;
    // The user's picture from the server; without a picture (and whenever it cannot be
    // fetched) an avatar without image that counts as loaded.
    KV_Avatar GetUserAvatar(const std::wstring& email) const override;

    // --- viewpoints
    // Fetches the viewpoint's wanted parts; options is the viewpoint's own
    // pending list. Failures are exceptions (code 2 "Invalid connection"
    // without a connection).
    void GetViewPoint(KV_ViewPoint* viewpoint, std::vector<KV_ViewpointLoadingOption>& options) override;

    // --- comments
    // The topic's basic data (when basicData) and then its comments (when
    // comments), each merged into the issue; a failure of the first request
    // stops before the second. Failures are exceptions (code 2 "Invalid
    // connection" without a connection).
    void ReloadIssue(KV_Issue* issue, bool basicData, bool comments) override;
    void GetIssueBasicData(KV_Issue* issue);
    void GetComments(KV_Issue* issue);

    // --- snapshots
    // Download the picture (or the thumbnail) of the snapshot's viewpoint and
    // hand the bytes to KV_SnapShot::MergeImage (MergeThumbnail); after HTTP
    // 404 the snapshot gets null bytes, so it never asks again. Failures are
    // exceptions (code 2 "Invalid connection" without a connection).
    void GetSnapShotImage(KV_SnapShot* snapshot) override;
    void GetSnapShotThumbnail(KV_SnapShot* snapshot) override;
    // The fetch step for raw data; the operation name plays no part.
    virtual void ExecuteSnapShotGetData(const std::string& url, KV_SnapShot* target,
                                        void (KV_SnapShot::*handler)(const unsigned char*, unsigned long),
                                        const std::wstring& operationName);

protected:
    std::wstring m_serverAddress;
    std::wstring m_userIdentifier;
    std::wstring m_fullClientToken;
    bool m_authenticated = false;
    KV_IProjectManager* m_projectManager = nullptr;
    KV_BcfServiceConfiguration m_configuration;
};

} // namespace Korvalith_internal
