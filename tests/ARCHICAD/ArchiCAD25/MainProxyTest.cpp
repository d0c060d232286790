/*
 * Checks Main's proxy handling against loopback servers. The fixture sets the issue-service
 * address to a closed port that the CONNECT proxy redirects to a local server, so a connection
 * succeeds only when it goes through the proxy. TestProxy is checked with and without a proxy,
 * with a proxy port nothing listens on, and with a service that lists only version 0.9.
 * GetProxySettings is checked for how it reads the stored port text. ApplyProxySettings is checked
 * through the process-wide manager, whose connections succeed only while the proxy is enabled.
 */
#include "CData.h"
#include "KV_ProjectManager.h"
#include "Main.h"

#include "support/EnvironmentGuard.h"
#include "support/LoopbackIdentityProvider.h"
#include "support/LoopbackServer.h"
#include "support/TestCa.h"

#include <gtest/gtest.h>

#include <string>

namespace test_MainProxy {

namespace {

using Korvalith_internal::KV_TestConnectResult;
using test_support::ClosedPort;
using test_support::LoopbackIdentityProvider;
using test_support::LoopbackProxy;
using test_support::LoopbackServer;

// The hosted issue service is a loopback server; its address is a closed
// port that only the CONNECT proxy leads to the server.
class ProxyTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        test_support::TestCa::Trust();
        // Maps the hidden port to the server's port, so a CONNECT to the configured address
        // reaches the server.
        proxy.Redirect(hidden.Port(), server.Port());
        environment.Set("TOPIQA_ISSUE_SERVER", ("127.0.0.1:" + std::to_string(hidden.Port())).c_str());
    }
    // The process-wide manager the calls made goes with the test: a shard may end here.
    void TearDown() override { Main::ReleaseProjectManager(); }

    LoopbackServer server;
    // Constructed from server, which is declared first and so already exists when this member is
    // built; keep that declaration order.
    LoopbackIdentityProvider idp{server, "varzo_client:AC", "secret"};
    LoopbackProxy proxy;
    ClosedPort hidden;
    EnvironmentGuard environment;
};

} // namespace

TEST_F(ProxyTest, TheServiceAnswersThroughTheProxy)
{
    // Ok here means the version request reached the server through the tunnel.
    EXPECT_EQ(Main::TestProxy(L"  127.0.0.1 ", static_cast<unsigned>(proxy.Port()), L" agent ", L"s3cret"),
              KV_TestConnectResult::Ok);
    EXPECT_GT(proxy.ConnectCount(), 0);
    // Address and user name go without their blanks; the password as given.
    ASSERT_FALSE(proxy.Authorizations().empty());
    EXPECT_EQ(proxy.Authorizations().front(), "Basic YWdlbnQ6czNjcmV0");
    // The connection test made at least one GET of /bcf/versions on the server, which only the
    // tunnel could reach.
    EXPECT_FALSE(server.Requests("GET", "/bcf/versions").empty());
    // Without the proxy the service's address leads nowhere.
    EXPECT_NE(Main::TestProxy(L"", 0, L"", L""), KV_TestConnectResult::Ok);
}

TEST_F(ProxyTest, FailuresAreNonZero)
{
    ClosedPort closed;
    // A proxy port that nothing listens on must fail.
    EXPECT_NE(Main::TestProxy(L"127.0.0.1", static_cast<unsigned>(closed.Port()), L"", L""), KV_TestConnectResult::Ok);
    // The proxy still works, but the service now lists only version 0.9, and TestProxy must not
    // accept that.
    idp.SetVersions(R"({"versions":[{"version_id":"0.9"}]})");
    EXPECT_NE(Main::TestProxy(L"127.0.0.1", static_cast<unsigned>(proxy.Port()), L"", L""), KV_TestConnectResult::Ok);
}

TEST_F(ProxyTest, DirectTestReachesTheService)
{
    // With the address pointing straight at the server, a test without a proxy succeeds and makes
    // no CONNECT.
    environment.Set("TOPIQA_ISSUE_SERVER", server.Authority().c_str());
    EXPECT_EQ(Main::TestProxy(L"", 0, L"", L""), KV_TestConnectResult::Ok);
    EXPECT_EQ(proxy.ConnectCount(), 0);
}

TEST(ProxySettings, PortReadsLikeAtoiAndDisabledMeansNone)
{
    // CData holds process-wide settings. Calling Forget at both ends keeps them from carrying over
    // into other tests.
    CData::Forget();
    CData::GetSettings();
    CData::SetProxyService("proxy.example.com");
    CData::SetProxyLoginName("agent");
    CData::SetProxyPassword("pw");
    const struct
    {
        const char* port;
        unsigned read;
    } ports[] = {{"8080", 8080}, {"12ab", 12}, {"abc", 0}, {"", 0}, {" 81", 81}};
    CData::SetProxyEnabled(true);
    for (const auto& c : ports) {
        CData::SetProxyPort(c.port);
        const Main::ProxySettings proxy = Main::GetProxySettings();
        EXPECT_EQ(proxy.port, c.read) << c.port;
        EXPECT_EQ(proxy.host, L"proxy.example.com");
        EXPECT_EQ(proxy.user, L"agent");
        EXPECT_EQ(proxy.password, L"pw");
    }
    CData::SetProxyEnabled(false);
    // When the proxy is disabled, the settings come back with an empty host.
    EXPECT_TRUE(Main::GetProxySettings().host.empty());
    CData::Forget();
}

TEST_F(ProxyTest, ApplyingTheSettingsLeadsTheManagersConnectionsThroughTheProxy)
{
    CData::Forget();
    CData::GetSettings();
    CData::SetProxyService("127.0.0.1");
    // The port is stored as text, the same way the settings dialog would keep it.
    CData::SetProxyPort(GS::UniString(std::to_string(proxy.Port())));
    CData::SetProxyLoginName("");
    CData::SetProxyPassword("");
    const std::wstring service = L"127.0.0.1:" + std::to_wstring(hidden.Port());

    CData::SetProxyEnabled(true);
    // The manager sees the CData changes only once they are applied.
    Main::ApplyProxySettings();
    // The manager is pointed at the hidden address, which only the proxy makes reachable.
    EXPECT_EQ(Main::GetProjectManager()->TestConnection(service), KV_TestConnectResult::Ok);
    EXPECT_GT(proxy.ConnectCount(), 0);

    // Disabled, the proxy is cleared: the address leads nowhere again.
    CData::SetProxyEnabled(false);
    Main::ApplyProxySettings();
    // Applying again after disabling clears the proxy, so the same address fails.
    EXPECT_NE(Main::GetProjectManager()->TestConnection(service), KV_TestConnectResult::Ok);
    CData::Forget();
}

} // namespace test_MainProxy
