/*
 * Gives every data and connection call of the BCF service interface a body that throws one fixed
 * exception. An instance can stand in wherever that interface is expected, and the deriving test
 * writes only the answers it means to give. All overrides go through the single helper Refuse. No
 * member keeps state, so the base needs no set-up and any order of calls behaves the same.
 */
#pragma once

// A server connection that answers nothing it was not told: every call throws the
// connection error a missing connection gives (code 2). A test derives from it and
// overrides the calls it uses, so a call it did not expect fails loudly.
#include <cstdint>
#include <string>
#include <vector>

#include "KV_Avatar.h"
#include "KV_ConnectMode.h"
#include "KV_ErrorMessages.h"
#include "KV_Exception.h"
#include "KV_IBcfService.h"
#include "KV_SpecificationSet.h"

namespace test_support {

// Public inheritance lets a pointer to a derived test double go wherever the code under test takes
// the service interface; the class declares no constructor and no data of its own.
class NullBcfService : public Korvalith_internal::KV_IBcfService
{
public:
    using Filter = Korvalith_internal::AddOnIssueSelectionFilter;
    using Issue = Korvalith_internal::KV_Issue;
    using Project = Korvalith_internal::KV_Project;
    using ConflictHandler = bool (Issue::*)(const Korvalith_internal::KV_OperationStatus&, const std::string&,
                                            std::string&) const;

    // --- data calls
    std::wstring GetDomainWithPort() const override { Refuse(); }
    std::wstring GetUserIdentifier() const override { Refuse(); }
    bool HasKorvalithExtensions() const override { Refuse(); }
    Korvalith_internal::KV_Avatar GetUserAvatar(const std::wstring&) const override { Refuse(); }
    // The viewpoint pointer and the options vector are never read or written, because Refuse
    // throws first; null and empty arguments are therefore accepted.
    void GetViewPoint(Korvalith_internal::KV_ViewPoint*,
                      std::vector<Korvalith_internal::KV_ViewpointLoadingOption>&) override
    {
        Refuse();
    }
    void ReloadIssue(Issue*, bool, bool) override { Refuse(); }
    void GetSnapShotImage(Korvalith_internal::KV_SnapShot*) override { Refuse(); }
    void GetSnapShotThumbnail(Korvalith_internal::KV_SnapShot*) override { Refuse(); }
    void GetProjectEnumerationsAndIssues(const Filter&, Project*) override { Refuse(); }
    void GetProjectEnumerations(Project*) override { Refuse(); }
    void FetchIssue(Project*, const std::wstring&) override { Refuse(); }
    void FetchIssuesForClientIssueIds(const std::vector<std::wstring>&, Project*) override { Refuse(); }
    std::vector<Korvalith_internal::KV_SpecificationSet> GetSpecificationSets() override { Refuse(); }
    bool PublishIssue(Issue*) override { Refuse(); }
    // The conflict handler is a pointer to a const member function of KV_Issue; it is never
    // invoked here, so a null handler makes no difference.
    void GetIssueConflictStatus(const Issue*, ConflictHandler, std::string&) override { Refuse(); }

    // --- connection calls
    std::wstring GetServer() const override { Refuse(); }
    void CheckForLocalSessionService(const std::wstring&) override { Refuse(); }
    void SetClientId(const std::wstring&, const std::wstring&) override { Refuse(); }
    void SetConnectMode(Korvalith_internal::KV_ConnectMode) override { Refuse(); }
    Korvalith_internal::KV_ConnectMode GetConnectedMode() const override { Refuse(); }
    std::wstring GetSessionId() const override { Refuse(); }
    void SetSessionId(const std::wstring&) override { Refuse(); }
    void SetProxy(const std::wstring&, unsigned, const std::wstring&, const std::wstring&, bool) override { Refuse(); }
    void SetCookiesBypass(bool) override { Refuse(); }
    void ToggleUniformLogin(bool) override { Refuse(); }
    bool SetupConnection(const std::wstring&) override { Refuse(); }
    Korvalith_internal::KV_LoginFlow Connect(const std::wstring&) override { Refuse(); }
    bool IsAuthenticated() const override { Refuse(); }
    bool StartAuthentication(const std::wstring&) override { Refuse(); }
    bool IsInteractionPhaseDone() const override { Refuse(); }
    bool FinalizeConnect() override { Refuse(); }
    void CancelConnect() override { Refuse(); }
    void ClearSession() override { Refuse(); }
    std::wstring GetRefreshToken() const override { Refuse(); }
    std::wstring GetConnectionLog() const override { Refuse(); }
    void ClearConnectionLog() override { Refuse(); }
    // Counters and logs throw as well, so a double that counts or logs calls must override these
    // members too.
    std::uint32_t GetCallCount(Korvalith_internal::KV_Method) const override { Refuse(); }
    void ResetCallCount(Korvalith_internal::KV_Method) override { Refuse(); }
    Korvalith_internal::KV_TestConnectResult TestConnect(const std::wstring&) override { Refuse(); }
    std::wstring GetServiceInfo() const override { Refuse(); }
    std::wstring GetDatabaseInfo() const override { Refuse(); }
    void GetProjectsInfo(Korvalith_internal::KV_ProjectManager*) override { Refuse(); }

protected:
    // Declared [[noreturn]] so that each override with a non-void return type, such as the wstring
    // and bool getters, compiles with no return statement after the call. Static and protected, so
    // a derived test can refuse its own unexpected calls in the same way.
    [[noreturn]] static void Refuse()
    {
        using namespace Korvalith_internal;
        // The exception carries ConnectionProblem, the wide text "Invalid connection" and 0; a
        // test expecting a refusal can catch KV_Exception and check that code.
        throw KV_Exception(KV_ErrorCode::ConnectionProblem, L"Invalid connection", 0);
    }
};

} // namespace test_support
