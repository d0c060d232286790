#pragma once

// A server connection whose answers the test scripts, recording what the model asks of it,
// and a project manager that takes one. Calls it does not script throw as the null service does.
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "AddOnIssueSelectionFilter.h"
#include "KV_Avatar.h"
#include "KV_Helper.h"
#include "KV_ProjectManager.h"
#include "support/NullBcfService.h"
#include "support/TestManager.h"

namespace test_support {

class FakeBcfService : public NullBcfService
{
public:
    // --- what the model reads
    std::wstring GetDomainWithPort() const override { return L"fake.example.com"; }
    std::wstring GetUserIdentifier() const override { return userIdentifier; }
    bool HasKorvalithExtensions() const override { return extended; }
    void ClearSession() override { authenticated = false; }
    Korvalith_internal::KV_Avatar GetUserAvatar(const std::wstring&) const override
    {
        return Korvalith_internal::KV_Avatar();
    }
    Korvalith_internal::KV_ConnectMode GetConnectedMode() const override
    {
        return extended ? Korvalith_internal::KV_ConnectMode::Extended : Korvalith_internal::KV_ConnectMode::Bcf21;
    }

    // --- lazy loading: counted; the test supplies the reaction
    void GetViewPoint(Korvalith_internal::KV_ViewPoint*,
                      std::vector<Korvalith_internal::KV_ViewpointLoadingOption>&) override
    {
        ++viewPointRequests;
    }
    void ReloadIssue(Korvalith_internal::KV_Issue* issue, bool basicData, bool comments) override
    {
        ++issueRequests;
        if (onReloadIssue)
            onReloadIssue(issue, basicData, comments);
    }
    void GetSnapShotImage(Korvalith_internal::KV_SnapShot*) override { ++pictureRequests; }
    void GetSnapShotThumbnail(Korvalith_internal::KV_SnapShot*) override { ++pictureRequests; }

    // --- refresh: every call recorded with its filter
    void GetProjectEnumerationsAndIssues(const Filter& filter, Project* project) override
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            refreshes.push_back(filter);
        }
        if (onRefresh)
            onRefresh(filter, project);
    }

    // --- single topics: the test merges what the server would answer
    void FetchIssue(Project* project, const std::wstring& guid) override
    {
        fetchedGuids.push_back(guid);
        if (onFetch)
            onFetch(project, guid);
    }

    // --- connecting: the settings of a set-up are taken and dropped, the log stays empty
    std::wstring GetServer() const override { return server; }
    void CheckForLocalSessionService(const std::wstring&) override {}
    void SetClientId(const std::wstring&, const std::wstring&) override {}
    void SetSessionId(const std::wstring&) override {}
    void SetProxy(const std::wstring&, unsigned, const std::wstring&, const std::wstring&, bool) override {}
    void SetCookiesBypass(bool) override {}
    std::wstring GetConnectionLog() const override { return std::wstring(); }
    void ClearConnectionLog() override {}
    void SetConnectMode(Korvalith_internal::KV_ConnectMode mode) override { connectMode = mode; }
    bool SetupConnection(const std::wstring& address) override
    {
        server = Korvalith_internal::KV_Helper::FormatServerUrl(address);
        return setupSucceeds;
    }
    Korvalith_internal::KV_LoginFlow Connect(const std::wstring&) override { return loginFlow; }
    bool IsAuthenticated() const override { return authenticated; }
    bool StartAuthentication(const std::wstring& refreshToken) override
    {
        tokensReceived.push_back(refreshToken);
        return true;
    }
    bool FinalizeConnect() override
    {
        authenticated = finalizeSucceeds;
        if (authenticated)
            userIdentifier = L"u-1";
        return finalizeSucceeds;
    }
    std::wstring GetRefreshToken() const override { return L"refresh-" + server; }
    void GetProjectsInfo(Korvalith_internal::KV_ProjectManager* manager) override
    {
        ++projectsInfoCalls;
        manager->SetActiveUser(userIdentifier, L"");
        std::string text = projects;
        manager->MergeProjects(&text[0], false);
    }

    // Scripted answers.
    bool extended = true;
    bool setupSucceeds = true;
    Korvalith_internal::KV_LoginFlow loginFlow = Korvalith_internal::KV_LoginFlow::AuthorizationCode;
    bool finalizeSucceeds = true;
    std::string projects = "[]";
    std::function<void(const Filter&, Project*)> onRefresh;
    std::function<void(Korvalith_internal::KV_Issue*, bool, bool)> onReloadIssue;
    std::function<void(Project*, const std::wstring&)> onFetch;

    // What happened.
    std::wstring server;
    std::wstring userIdentifier;
    bool authenticated = false;
    Korvalith_internal::KV_ConnectMode connectMode = Korvalith_internal::KV_ConnectMode::None;
    std::vector<std::wstring> tokensReceived;
    std::vector<Filter> refreshes;
    std::vector<std::wstring> fetchedGuids;
    int projectsInfoCalls = 0;
    int issueRequests = 0;
    int viewPointRequests = 0;
    int pictureRequests = 0;
    std::mutex mutex;
};

// A project manager whose operating mode and connection the test chooses, with listed projects.
class ServiceManager : public TestManager
{
public:
    using TestManager::TestManager;

    // Lists a project as the server's project list would.
    Korvalith_internal::KV_Project* AddListedProject(const std::string& json)
    {
        std::string text = "[" + json + "]";
        MergeProjects(&text[0], false);
        return m_projects.back();
    }
};

} // namespace test_support
