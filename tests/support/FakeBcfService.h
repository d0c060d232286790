#pragma once

// A server connection whose answers the test scripts, recording what the model asks of it,
// and a project manager that takes one.
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "AddOnIssueSelectionFilter.h"
#include "KV_Avatar.h"
#include "KV_Helper.h"
#include "KV_IBcfService.h"
#include "KV_ProjectManager.h"

namespace test_support {

class FakeBcfService : public Korvalith_internal::KV_IBcfService
{
public:
    using Filter = Korvalith_internal::AddOnIssueSelectionFilter;
    using Project = Korvalith_internal::KV_Project;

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
        return static_cast<Korvalith_internal::KV_ConnectMode>(extended ? 6 : 5);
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

    // --- connecting
    std::wstring GetServer() const override { return server; }
    void SetConnectMode(Korvalith_internal::KV_ConnectMode mode) override { connectMode = static_cast<int>(mode); }
    bool SetupConnection(const std::wstring& address) override
    {
        server = Korvalith_internal::KV_Helper::FormatServerUrl(address);
        return setupSucceeds;
    }
    std::uint16_t Connect(const std::wstring&) override { return loginFlow; }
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
    std::uint16_t loginFlow = 2;
    bool finalizeSucceeds = true;
    std::string projects = "[]";
    std::function<void(const Filter&, Project*)> onRefresh;
    std::function<void(Korvalith_internal::KV_Issue*, bool, bool)> onReloadIssue;

    // What happened.
    std::wstring server;
    std::wstring userIdentifier;
    bool authenticated = false;
    int connectMode = 0;
    std::vector<std::wstring> tokensReceived;
    std::vector<Filter> refreshes;
    int projectsInfoCalls = 0;
    int issueRequests = 0;
    int viewPointRequests = 0;
    int pictureRequests = 0;
    std::mutex mutex;
};

// A project manager whose operating mode and connection the test chooses.
class ServiceManager : public Korvalith_internal::KV_ProjectManager
{
public:
    explicit ServiceManager(Korvalith_internal::KV_OperatingMode mode = Korvalith_internal::KV_OperatingMode::NotSet)
        : KV_ProjectManager(L"token", L"7.0.5.0", L"AC")
    {
        m_operatingMode = mode;
    }

    void SetMode(Korvalith_internal::KV_OperatingMode mode) { m_operatingMode = mode; }

    // The manager owns the service from now on.
    void SetService(Korvalith_internal::KV_IBcfService* service)
    {
        if (service == m_restClient)
            return;
        delete m_restClient;
        m_restClient = service;
    }

    // Lists a project as the server's project list would.
    Korvalith_internal::KV_Project* AddListedProject(const std::string& json)
    {
        std::string text = "[" + json + "]";
        MergeProjects(&text[0], false);
        return m_projects.back();
    }
};

} // namespace test_support
