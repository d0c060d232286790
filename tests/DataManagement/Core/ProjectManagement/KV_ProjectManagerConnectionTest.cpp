/*
 * Tests how a project manager connects through a scripted fake service, and how it merges space
 * data. ConnectWorld installs a global service factory. On each set-up the factory builds a
 * FakeBcfService preloaded with two projects, lets the test reshape it through arrange, and
 * records it in made. The tests check that clients are reused per server and that refresh tokens
 * are kept per server. They also check the error code and phase for each failed login flow, which
 * connect modes are accepted, the connect phase order, and the neutral results before any set-up.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/ExpectCode.h"
#include "support/FakeBcfService.h"
#include "KV_Exception.h"
#include "KV_FeatureId.h"
#include "KV_Project.h"
#include "KV_ProjectManager.h"

namespace test_KV_ProjectManagerConnection {

using namespace Korvalith_internal;
using test_support::CodeOf;
using test_support::FakeBcfService;
using test_support::ServiceManager;

namespace {

// Every set-up gets a fresh scripted connection, which the test may arrange first.
struct ConnectWorld
{
    // The factory lambda captures this, so it stays valid only while this world lives; the
    // destructor removes it for that reason.
    ConnectWorld()
    {
        KV_ProjectManager::SetServiceFactory([this](KV_ProjectManager*, const std::wstring&) -> KV_IBcfService* {
            auto* service = new FakeBcfService();
            service->projects = R"([{"project_id":"p-1","name":"One"},{"project_id":"p-2","name":"Two"}])";
            // Runs after the default projects are set, so an arranged test can override them along
            // with setupSucceeds and loginFlow.
            if (arrange)
                arrange(*service);
            // Tests count entries here: a size still at 1 after a reconnect proves the existing
            // client was reused rather than rebuilt.
            made.push_back(service);
            return service;
        });
    }
    // The factory is static, so a later test would otherwise call a lambda that points at a
    // destroyed world.
    ~ConnectWorld() { KV_ProjectManager::SetServiceFactory(nullptr); }

    // The cast holds only because every service this manager gets comes from the factory above.
    FakeBcfService* Current() const { return static_cast<FakeBcfService*>(manager->GetService()); }

    std::unique_ptr<ServiceManager> manager = std::make_unique<ServiceManager>();
    std::function<void(FakeBcfService&)> arrange;
    std::vector<FakeBcfService*> made; // owned by the manager, or deleted by it
};

} // namespace

// Case, scheme, a www prefix, a trailing slash and leading spaces must not count as a different
// server.
TEST(ProjectManagerConnect, ConnectsLoadsTheProjectsAndReusesTheClient)
{
    ConnectWorld world;
    world.manager->Connect(L"https://A.example.com/", false);
    EXPECT_EQ(KV_ConnectPhase::Connected, world.manager->GetConnectPhase());
    EXPECT_TRUE(world.manager->IsOnlineMode());
    EXPECT_EQ(2u, world.manager->GetNumberOfProjects());
    EXPECT_EQ(L"u-1", world.manager->GetActiveUser());
    const KV_IBcfDataService* first = world.manager->GetService();

    // The same server written differently, the same user: the client stays.
    world.manager->Discard();
    world.manager->Connect(L"  www.a.example.com", false);
    EXPECT_EQ(first, world.manager->GetService());
    EXPECT_EQ(1u, world.made.size());

    // Another server gets a client of its own.
    world.manager->Discard();
    world.manager->Connect(L"https://b.example.com", false);
    EXPECT_NE(first, world.manager->GetService());
    EXPECT_EQ(L"b.example.com", world.Current()->server);
}

// A token given for one server must not leak to a client made for another, which receives an empty
// string instead.
TEST(ProjectManagerConnect, RefreshTokenGoesOnlyToItsServer)
{
    ConnectWorld world;
    world.manager->Connect(L"https://a.example.com", L"token-of-a", false);
    ASSERT_EQ(1u, world.Current()->tokensReceived.size());
    EXPECT_EQ(L"token-of-a", world.Current()->tokensReceived[0]);

    world.manager->Discard();
    world.manager->Connect(L"https://b.example.com", false);
    ASSERT_EQ(1u, world.Current()->tokensReceived.size());
    EXPECT_EQ(L"", world.Current()->tokensReceived[0]);

    // Back on its own server the token serves again.
    world.manager->Discard();
    world.manager->Connect(L"https://A.example.com/", false);
    // back() is used because the first client is reused here and keeps its earlier entries.
    EXPECT_EQ(L"token-of-a", world.Current()->tokensReceived.back());
}

TEST(ProjectManagerConnect, FailedSetUpsByLoginFlow)
{
    struct Case
    {
        const char* name;
        bool setupSucceeds;
        KV_LoginFlow flow;
        KV_ErrorCode code;
        KV_ConnectPhase phase;
    };
    // Only OtherFlow leaves the set-up standing in SetupConnection; every other failure returns to
    // Idle.
    const Case cases[] = {
        {"no server data", false, KV_LoginFlow::AuthorizationCode, KV_ErrorCode::ServerDataUnknown, KV_ConnectPhase::Idle},
        {"failed", true, KV_LoginFlow::Failed, KV_ErrorCode::ConnectionProblem, KV_ConnectPhase::Idle},
        {"no flow", true, KV_LoginFlow::None, KV_ErrorCode::LoginFlowNotSupported, KV_ConnectPhase::Idle},
        {"another flow", true, KV_LoginFlow::OtherFlow, KV_ErrorCode::Authentication, KV_ConnectPhase::SetupConnection},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ConnectWorld world;
        // The first connect runs before arrange is set, so it yields a working client to compare
        // against.
        world.manager->Connect(L"https://a.example.com", false);
        const KV_IBcfDataService* previous = world.manager->GetService();
        world.manager->Discard();

        // Captures c by reference, which is sound because this world and its factory end with the
        // same iteration.
        world.arrange = [&](FakeBcfService& service) {
            service.setupSucceeds = c.setupSucceeds;
            service.loginFlow = c.flow;
        };
        std::wstring message;
        EXPECT_EQ(c.code, CodeOf([&] { world.manager->Connect(L"https://b.example.com", false); }, &message));
        EXPECT_EQ(c.phase, world.manager->GetConnectPhase());
        EXPECT_EQ(0u, world.manager->GetNumberOfProjects());
        EXPECT_TRUE(world.manager->IsOnlineMode());
        if (c.flow == KV_LoginFlow::Failed)
        {
            EXPECT_NE(std::wstring::npos, message.find(L"Could not connect to https://b.example.com"));
        }
        // OtherFlow is excluded because its set-up stays open with the new client in place.
        if (c.flow != KV_LoginFlow::OtherFlow)
        {
            EXPECT_EQ(previous, world.manager->GetService()); // a failed new client never replaces the old
        }
    }
}

TEST(ProjectManagerConnect, RequestedModeReachesTheClientOrStopsTheSetUp)
{
    const struct
    {
        KV_ConnectMode mode;
        bool accepted;
    } cases[] = {{KV_ConnectMode::Automatic, true},    {KV_ConnectMode::Standard, true},
                 {KV_ConnectMode::ExtendedOnly, true}, {KV_ConnectMode::Bcf21, true},
                 {KV_ConnectMode::Extended, true},     {KV_ConnectMode::None, false},
                 {KV_ConnectMode::Bcf10, false}};
    // None and Bcf10 must be refused before any client is built; every other mode is passed to the
    // client unchanged.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(static_cast<int>(c.mode));
        ConnectWorld world;
        world.manager->SetConnectData(L"", c.mode);
        // This calls only the first step rather than Connect, so an accepted mode leaves the phase
        // at SetupConnection.
        const KV_LoginFlow flow = world.manager->ConnectSetupConnection(L"a.example.com", false);
        if (c.accepted)
        {
            EXPECT_EQ(KV_LoginFlow::AuthorizationCode, flow);
            ASSERT_EQ(1u, world.made.size());
            EXPECT_EQ(c.mode, world.made[0]->connectMode);
            EXPECT_EQ(KV_ConnectPhase::SetupConnection, world.manager->GetConnectPhase());
        }
        else
        {
            EXPECT_EQ(KV_LoginFlow::Failed, flow);
            EXPECT_TRUE(world.made.empty());
            EXPECT_EQ(KV_ConnectPhase::Idle, world.manager->GetConnectPhase());
        }
    }
}

TEST(ProjectManagerConnect, PhasesAreEnforced)
{
    ConnectWorld world;
    // In Idle every later step is refused and the phase does not move.
    EXPECT_EQ(KV_ErrorCode::WrongConnectPhase, CodeOf([&] { world.manager->ConnectStartAuthentication(); }));
    EXPECT_EQ(KV_ErrorCode::WrongConnectPhase, CodeOf([&] { world.manager->ConnectFinalize(); }));
    EXPECT_EQ(KV_ErrorCode::WrongConnectPhase, CodeOf([&] { world.manager->ConnectCancel(); }));
    EXPECT_EQ(KV_ConnectPhase::Idle, world.manager->GetConnectPhase());

    // A login of another flow leaves the set-up standing: the next connect is refused until Discard.
    world.arrange = [](FakeBcfService& service) { service.loginFlow = KV_LoginFlow::OtherFlow; };
    EXPECT_EQ(KV_ErrorCode::Authentication, CodeOf([&] { world.manager->Connect(L"a.example.com", false); }));
    // The standing set-up from the failed login blocks this second attempt.
    EXPECT_EQ(KV_ErrorCode::WrongConnectPhase, CodeOf([&] { world.manager->Connect(L"a.example.com", false); }));
    world.manager->Discard();
    EXPECT_EQ(KV_ConnectPhase::Idle, world.manager->GetConnectPhase());

    // In offline-file mode a connect is refused outright, even from Idle.
    world.manager->SetMode(KV_OperatingMode::OfflineFile);
    EXPECT_EQ(KV_ErrorCode::OperationDenied, CodeOf([&] { world.manager->Connect(L"a.example.com", false); }));
}

TEST(ProjectManagerConnect, AccessorsBeforeAnySetUp)
{
    // With no factory no client can exist, so each accessor must fall back to its empty or failed
    // value.
    KV_ProjectManager::SetServiceFactory(nullptr);
    ServiceManager manager;
    EXPECT_EQ(KV_ConnectMode::None, manager.GetConnectedMode());
    EXPECT_EQ(0u, manager.GetCallCount(8));
    EXPECT_EQ(L"", manager.GetRefreshToken());
    EXPECT_EQ(L"", manager.ConnectGetSessionId());
    EXPECT_EQ(L"", manager.FindProxy(L"https://a.example.com"));
    EXPECT_EQ(KV_TestConnectResult::TestFailed, manager.TestConnection(L"https://a.example.com"));
    // Without a factory the connect attempt ends in ConnectionProblem instead of crashing.
    EXPECT_EQ(KV_ErrorCode::ConnectionProblem, CodeOf([&] { manager.Connect(L"a.example.com", false); }));
}

TEST(ProjectManagerSpaceData, ListsKeepWhatTheAnswerLacks)
{
    ServiceManager manager;
    // MergeSpaceData takes a writable character buffer, so the literal is copied and the string's
    // first character is passed.
    auto merge = [&](const std::string& json) {
        std::string text = json;
        manager.MergeSpaceData(&text[0], false);
    };
    // Feature entries with an unknown key or with no key are tolerated; afterwards feature id 0
    // reports present.
    merge(R"({"urls":["u1","u2"],"messages":["m1"],"features":[{"key":"nonsense"},{"no":"key"}]})");
    EXPECT_EQ(2u, manager.GetNumberOfKorvalithUrls());
    EXPECT_EQ(L"m1", manager.GetMessageByIndex(0));
    EXPECT_TRUE(manager.HasFeature(static_cast<KV_FeatureId>(0)));

    // A list present in the answer replaces the old one and drops non-string items: ["u3", 5]
    // leaves 1 URL. The missing messages list keeps its 1 entry.
    merge(R"({"urls":["u3", 5]})");
    ASSERT_EQ(1u, manager.GetNumberOfKorvalithUrls());
    EXPECT_EQ(L"u3", manager.GetKorvalithUrlByIndex(0));
    EXPECT_EQ(1u, manager.GetNumberOfMessages());
    // With one URL, index 1 is past the end and throws OutOfRange.
    EXPECT_EQ(KV_ErrorCode::OutOfRange, CodeOf([&] { manager.GetKorvalithUrlByIndex(1); }));

    // Text that does not parse leaves every list as it was.
    merge("not json");
    EXPECT_EQ(1u, manager.GetNumberOfKorvalithUrls());
}

} // namespace test_KV_ProjectManagerConnection
