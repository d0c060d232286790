/*
 * Tests the BCF connection object from a fresh state through discovery, choice of login flow and
 * token handling. Stateless checks cover call counters, the connection log, domain and URL
 * derivation, and the mapping of discovery failures. Fixture tests run against a loopback HTTPS
 * server with an identity provider whose versions, auth answer and refresh tokens each test can
 * set. The call order is SetupConnection, then Connect for discovery and the login flow, then
 * StartAuthentication and FinalizeConnect. TestApi reaches the configuration so that a test can
 * block a version.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <stdexcept>
#include <string>

#include <httplib.h>

#include "EnvironmentGuard.h"
#include "ExpectCode.h"
#include "FakeProjectManager.h"
#include "KV_BcfApi.h"
#include "KV_Exception.h"
#include "KV_TimeStamp.h"
#include "LoopbackBcfServer.h"
#include "LoopbackIdentityProvider.h"
#include "LoopbackServer.h"
#include "StringConversions.h"
#include "TestCa.h"

namespace test_KV_BcfApi {

using namespace Korvalith_internal;
using test_support::LoopbackIdentityProvider;
using test_support::LoopbackServer;

namespace {

// Exported as the client secret in SetUp and also given to the identity provider, so both use the
// same value.
const char* const clientSecret = "test-secret";

// A connection whose blocked versions the test decides.
class TestApi : public KV_BcfApi
{
public:
    explicit TestApi(KV_IProjectManager* manager) : KV_BcfApi(manager, L"token") {}
    // Reaches the protected configuration member to block a version before Connect runs.
    void Block(const std::string& version) { m_configuration.AddBlockedVersion(version); }
};

class BcfApiConnectionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        test_support::TestCa::Trust();
        setenv("TOPIQA_CLIENT_SECRET", clientSecret, 1);
        // Registers client id AC for this server's authority; ClientId() builds the id the
        // provider expects, "varzo_client:AC:" followed by that authority.
        api.SetClientId(Server(), L"AC");
    }

    std::wstring Server() const { return VARZO::StringConversions::StringToWstring(server.Authority()); }
    std::string ClientId() const { return "varzo_client:AC:" + server.Authority(); }

    test_support::FakeProjectManager manager;
    LoopbackServer server;
    // Declared after server, so the provider is built once the server exists, since members are
    // initialised in declaration order.
    LoopbackIdentityProvider idp{server, ClientId(), clientSecret};
    TestApi api{&manager};
};

} // namespace

TEST(BcfApiStateTest, FreshConnection)
{
    KV_BcfApi api(nullptr, L"token");
    EXPECT_EQ(api.GetConnectedMode(), KV_ConnectMode::None);
    EXPECT_EQ(api.GetConnectMode(), KV_ConnectMode::Automatic);
    EXPECT_FALSE(api.IsAuthenticated());
    EXPECT_FALSE(api.IsConnectionValid());
    EXPECT_TRUE(api.GetServiceInfo().empty());
    // Methods 0 to 10 have counters and 11 throws from the getter, yet after ResetCallCount(11)
    // index 11 reads 0.
    for (KV_Method method = 0; method <= 10; ++method)
        EXPECT_EQ(api.GetCallCount(method), 0u);
    EXPECT_THROW(api.GetCallCount(11), std::out_of_range);
    api.ResetCallCount(11);
    EXPECT_EQ(api.GetCallCount(11), 0u);
}

TEST(BcfApiStateTest, ConnectionLogJoinsEntriesWithCrLf)
{
    KV_BcfApi api(nullptr, L"token");
    api.AddConnectionLog(L"a");
    api.AddConnectionLog(L"b");
    // Entries are joined with CR LF and no trailing separator; clearing drops every earlier entry.
    EXPECT_EQ(api.GetConnectionLog(), L"a\r\nb");
    api.ClearConnectionLog();
    api.AddConnectionLog(L"c");
    EXPECT_EQ(api.GetConnectionLog(), L"c");
}

TEST(BcfApiStateTest, DomainWithPortAndUrls)
{
    const std::pair<std::wstring, std::wstring> cases[] = {
        {L"host", L"host"},
        {L"host:8080", L"host_8080"},
        {L"host/path?x", L"host"},
        {L"https://srv:8443/bcf", L"srv_8443"},
    };
    for (const auto& c : cases)
    {
        KV_BcfApi api(nullptr, L"token");
        api.SetupConnection(c.first);
        EXPECT_EQ(api.GetDomainWithPort(), c.second) << VARZO::StringConversions::WstringToString(c.first);
    }
    KV_BcfApi api(nullptr, L"token");
    // With mixed case and a trailing slash, the derived URLs still use lowercase "srv" over https
    // with no doubled slash.
    api.SetupConnection(L"Srv:8443/");
    EXPECT_EQ(api.GetConfiguration().GetDefaultTokenUrl(), "https://srv:8443/identity/connect/token");
    EXPECT_EQ(api.GetConfiguration().GetRedirectUri(), "https://srv:8443/identity/oauthredirect_remember_me");
    EXPECT_EQ(api.GetSpecificationsUrl("p1"), "https://srv:8443/api/specifications/v1/p1");
    // SetupConnection alone leaves the code challenge and verifier empty.
    EXPECT_TRUE(api.GetConfiguration().GetCodeChallenge().empty());
    EXPECT_TRUE(api.GetConfiguration().GetCodeVerifier().empty());
}

// The settings dialog reads Ok as "connection OK": a failure without a code is no success.
TEST(BcfApiStateTest, DiscoveryFailureMap)
{
    const KV_TestConnectResult proxy = KV_TestConnectResult::ProxyProblem;
    const KV_TestConnectResult unreachable = KV_TestConnectResult::ServerUnreachable;
    const KV_TestConnectResult other = KV_TestConnectResult::OtherFailure;
    // Each row passes a code and a second result to MapDiscoveryFailure. 0, 35 and 404 give
    // OtherFailure, 5 gives ProxyProblem even when passed ServerUnreachable, and 7 gives
    // ServerUnreachable even when passed ProxyProblem.
    const struct
    {
        long code;
        KV_TestConnectResult proxy;
        KV_TestConnectResult expected;
    } cases[] = {{0, unreachable, other},  {5, unreachable, proxy}, {6, unreachable, unreachable},
                 {7, proxy, unreachable},  {55, proxy, proxy},      {56, unreachable, unreachable},
                 {35, unreachable, other}, {404, proxy, other}};
    for (const auto& c : cases)
        EXPECT_EQ(KV_BcfApi::MapDiscoveryFailure(c.code, c.proxy), c.expected) << c.code;
}

// The versions the provider lists, the requested mode, the mode that must be reached (None when
// Connect must throw), the service info text, and the one auth path discovery must request.
struct DiscoveryCase
{
    std::string versions;
    KV_ConnectMode mode;
    KV_ConnectMode reached;
    std::wstring serviceInfo;
    std::string authPath;
};

void PrintTo(const DiscoveryCase& c, std::ostream* os)
{
    *os << "mode " << static_cast<int>(c.mode) << " reaches " << static_cast<int>(c.reached);
}

class BcfApiDiscoveryTest : public BcfApiConnectionTest, public ::testing::WithParamInterface<DiscoveryCase>
{
};

TEST_P(BcfApiDiscoveryTest, ChoosesTheVersionOfTheMode)
{
    const DiscoveryCase c = GetParam();
    // Set before SetupConnection and Connect, so the discovery they run sees this list.
    idp.SetVersions(c.versions);
    api.SetConnectMode(c.mode);
    ASSERT_TRUE(api.SetupConnection(Server()));
    // None marks a case where no offered version suits the mode, so Connect must throw instead of
    // returning a flow.
    if (c.reached == KV_ConnectMode::None)
    {
        EXPECT_EQ(test_support::CodeOf([&] { api.Connect(L"me@example.com"); }), KV_ErrorCode::NoSupportedApiVersion);
        return;
    }
    EXPECT_EQ(api.Connect(L"me@example.com"), KV_LoginFlow::AuthorizationCode);
    EXPECT_EQ(api.GetConnectedMode(), c.reached);
    EXPECT_EQ(api.GetServiceInfo(), c.serviceInfo);
    EXPECT_EQ(api.HasKorvalithExtensions(), c.reached == KV_ConnectMode::Extended);
    // Exactly one request to the chosen version's auth path shows discovery asked only that
    // version.
    EXPECT_EQ(server.Requests("GET", c.authPath).size(), 1u);
    EXPECT_EQ(api.GetConfiguration().GetAuthorizationUrl(), server.Root() + "/identity/connect/authorize");
}

// kv_2.1 carries build 7.1 and branch main, which become "2.1 (7.1, main)"; plain 2.1 carries
// build b7, which becomes "2.1 Basic (b7)".
const std::string allVersions =
    R"({"versions":[{"version_id":"1.0"},{"version_id":"2.1","build_version":"b7"},)"
    R"({"version_id":"kv_2.1","build_version":"7.1","branch":"main"}]})";
const std::string basicVersions = R"({"versions":[{"version_id":"1.0"},{"version_id":"2.1"}]})";
// Lists kv_2.1 with no build data beside a 3.0 entry, so the info reads "2.1 Extended" with no
// suffix.
const std::string extendedBare = R"({"versions":[{"version_id":"kv_2.1"},{"version_id":"3.0"}]})";

// The auth path follows the chosen version: "/bcf/kv_2.1/auth" for Extended, "/bcf/2.1/auth" for
// Bcf21, and "/bcf/auth" for Bcf10. Bcf10 mode reaches nothing even though 1.0 is listed.
INSTANTIATE_TEST_SUITE_P(
    Modes, BcfApiDiscoveryTest,
    ::testing::Values(
        DiscoveryCase{allVersions, KV_ConnectMode::Automatic, KV_ConnectMode::Extended, L"2.1 (7.1, main)",
                      "/bcf/kv_2.1/auth"},
        DiscoveryCase{basicVersions, KV_ConnectMode::Automatic, KV_ConnectMode::Bcf21, L"2.1 Basic", "/bcf/2.1/auth"},
        DiscoveryCase{allVersions, KV_ConnectMode::Standard, KV_ConnectMode::Bcf21, L"2.1 Basic (b7)",
                      "/bcf/2.1/auth"},
        DiscoveryCase{R"({"versions":[{"version_id":"1.0"}]})", KV_ConnectMode::Standard, KV_ConnectMode::Bcf10,
                      L"1.0 Basic", "/bcf/auth"},
        DiscoveryCase{extendedBare, KV_ConnectMode::ExtendedOnly, KV_ConnectMode::Extended, L"2.1 Extended",
                      "/bcf/kv_2.1/auth"},
        DiscoveryCase{basicVersions, KV_ConnectMode::ExtendedOnly, KV_ConnectMode::None, L"", ""},
        DiscoveryCase{allVersions, KV_ConnectMode::Bcf10, KV_ConnectMode::None, L"", ""},
        DiscoveryCase{allVersions, KV_ConnectMode::Bcf21, KV_ConnectMode::Bcf21, L"2.1 Basic (b7)", "/bcf/2.1/auth"},
        DiscoveryCase{allVersions, KV_ConnectMode::Extended, KV_ConnectMode::Extended, L"2.1 (7.1, main)",
                      "/bcf/kv_2.1/auth"},
        DiscoveryCase{R"({"versions":"2.1"})", KV_ConnectMode::Automatic, KV_ConnectMode::None, L"", ""}),
    [](const ::testing::TestParamInfo<DiscoveryCase>& param) {
        // Names carry the mode number and the row index, since several rows share a mode.
        return "Mode" + std::to_string(static_cast<int>(param.param.mode)) + "Case" + std::to_string(param.index);
    });

TEST_F(BcfApiConnectionTest, BlockedVersionIsPassedOver)
{
    // With kv_2.1 blocked, the default Automatic mode falls back to plain 2.1.
    api.Block("kv_2.1");
    api.SetupConnection(Server());
    EXPECT_EQ(api.Connect(L"me@example.com"), KV_LoginFlow::AuthorizationCode);
    EXPECT_EQ(api.GetConnectedMode(), KV_ConnectMode::Bcf21);
    EXPECT_EQ(api.GetDatabaseInfo(), L"Not specified");
}

// The flow flags a direct connection presets are AND-merged with the answer.
TEST_F(BcfApiConnectionTest, LoginMethodFollowsTheOfferedFlows)
{
    // No flows, only HTTP basic, or an empty list all give None. A list without the authorization
    // code grant gives OtherFlow, and one that includes it gives AuthorizationCode.
    const struct
    {
        std::string flows;
        KV_LoginFlow method;
    } cases[] = {{"", KV_LoginFlow::None},
                 {R"(,"http_basic_supported":true)", KV_LoginFlow::None},
                 {R"(,"supported_oauth2_flows":[])", KV_LoginFlow::None},
                 {R"(,"supported_oauth2_flows":["implicit_grant"])", KV_LoginFlow::OtherFlow},
                 {R"(,"supported_oauth2_flows":["implicit_grant","authorization_code_grant"])",
                  KV_LoginFlow::AuthorizationCode}};
    for (const auto& c : cases)
    {
        // A fresh connection for each row, so no earlier discovery is reused.
        TestApi fresh(&manager);
        idp.SetAuthAnswer(R"({"oauth2_auth_url":"https://idp/authorize")" + c.flows + "}");
        fresh.SetupConnection(Server());
        EXPECT_EQ(fresh.Connect(L"me@example.com"), c.method) << c.flows;
    }
}

TEST_F(BcfApiConnectionTest, SameAddressTwiceSendsNothing)
{
    api.SetupConnection(Server() + L"/");
    EXPECT_EQ(api.Connect(L"me@example.com"), KV_LoginFlow::AuthorizationCode);
    server.ClearRequests();
    api.SetupConnection(L"https://" + Server());
    EXPECT_EQ(api.Connect(L"me@example.com"), KV_LoginFlow::AuthorizationCode);
    EXPECT_TRUE(server.Requests().empty());
    EXPECT_EQ(api.GetConnectedMode(), KV_ConnectMode::Extended);
}

TEST_F(BcfApiConnectionTest, TokenUrlOfTheCredentialsGrant)
{
    idp.SetAuthAnswer(R"({"oauth2_token_url":"https://idp:8443/connect/token","supported_oauth2_flows":["authorization_code_grant"]})");
    api.SetupConnection(Server());
    api.Connect(L"me@example.com");
    // The credentials URL keeps the provider's host and port from oauth2_token_url but uses the
    // path /identity/korvalith/token.
    EXPECT_EQ(api.GetConfiguration().GetCredentialsTokenUrl(), "https://idp:8443/identity/korvalith/token");
    // Token requests still go to the server's own endpoint.
    EXPECT_EQ(api.GetConfiguration().GetDefaultTokenUrl(), server.Root() + "/identity/connect/token");
}

TEST_F(BcfApiConnectionTest, ConnectionTest)
{
    EXPECT_EQ(api.TestConnect(Server()), KV_TestConnectResult::Ok);

    test_support::ClosedPort closed;
    TestApi unreachable(&manager);
    // A connect attempt to this port must map to ServerUnreachable.
    EXPECT_EQ(unreachable.TestConnect(L"127.0.0.1:" + std::to_wstring(closed.Port())),
              KV_TestConnectResult::ServerUnreachable);

    // Versions under the /missing prefix answer 404, which maps to OtherFailure instead of
    // ServerUnreachable.
    server.Get("/missing/bcf/versions", [](const httplib::Request&, httplib::Response& response) {
        response.status = 404;
    });
    TestApi missing(&manager);
    EXPECT_EQ(missing.TestConnect(Server() + L"/missing"), KV_TestConnectResult::OtherFailure);

    // A listed version the connection cannot use also counts as OtherFailure.
    idp.SetVersions(R"({"versions":[{"version_id":"0.9"}]})");
    TestApi noVersion(&manager);
    EXPECT_EQ(noVersion.TestConnect(Server()), KV_TestConnectResult::OtherFailure);
}

// Discovery answers nested too deep fail the connection with a parse error in its log.
TEST_F(BcfApiConnectionTest, DeeplyNestedDiscoveryAnswersFail)
{
    // 150000 levels of nested arrays, tried first as the auth answer and then as the versions
    // list, each with its own log text.
    const std::string nested = test_support::NestedArrays(150000);
    idp.SetAuthAnswer(nested);
    EXPECT_EQ(api.TestConnect(Server()), KV_TestConnectResult::OtherFailure);
    EXPECT_NE(api.GetConnectionLog().find(L"Login discovery: Error parsing json data"), std::wstring::npos);

    idp.SetVersions(nested);
    // A new connection, so the failed discovery above is not reused.
    TestApi versions(&manager);
    versions.SetupConnection(Server());
    EXPECT_EQ(versions.Connect(L"me@example.com"), KV_LoginFlow::Failed);
    EXPECT_NE(versions.GetConnectionLog().find(L"Versions: Error parsing json data"), std::wstring::npos);
}

namespace Korvalith_internal {
// Prints a mode as its number; it sits in the enum's namespace so that argument-dependent lookup
// finds it.
void PrintTo(KV_ConnectMode mode, std::ostream* os)
{
    *os << "mode " << static_cast<int>(mode);
}
} // namespace Korvalith_internal

// A whole connection with a stored refresh token: discovery, the refresh
// grant, the current user; Bcf10 accepts no version at all.
class BcfApiConnectModeTest : public BcfApiConnectionTest, public ::testing::WithParamInterface<KV_ConnectMode>
{
};

TEST_P(BcfApiConnectModeTest, ReachesAValidConnection)
{
    api.SetConnectMode(GetParam());
    api.SetupConnection(Server());
    ASSERT_EQ(api.Connect(L"me@example.com"), KV_LoginFlow::AuthorizationCode);
    // A refresh token the provider knows, so StartAuthentication can use the refresh grant.
    const std::string refresh = idp.AddRefreshToken();
    ASSERT_TRUE(api.StartAuthentication(VARZO::StringConversions::StringToWstring(refresh)));
    ASSERT_TRUE(api.FinalizeConnect());
    EXPECT_TRUE(api.IsConnectionValid());
    EXPECT_TRUE(api.IsAuthenticated());
    EXPECT_EQ(api.GetUserIdentifier(), L"user-1");
    // Completing the connection also passes the current user on to the manager.
    EXPECT_EQ(manager.GetActiveUserInfo()->identifier, L"user-1");
    EXPECT_TRUE(idp.Refusals().empty());
    // The connection holds the latest access token the provider issued.
    EXPECT_EQ(api.GetAccessToken(), idp.AccessTokens().back());
}

// Bcf10 is left out here, since no listed version suits it; the test below expects
// NoSupportedApiVersion for it.
INSTANTIATE_TEST_SUITE_P(Modes, BcfApiConnectModeTest,
                         ::testing::Values(KV_ConnectMode::Automatic, KV_ConnectMode::Standard,
                                           KV_ConnectMode::ExtendedOnly, KV_ConnectMode::Bcf21,
                                           KV_ConnectMode::Extended),
                         [](const ::testing::TestParamInfo<KV_ConnectMode>& param) {
                             return "Mode" + std::to_string(static_cast<int>(param.param));
                         });

TEST_F(BcfApiConnectionTest, ModeWithoutAnOfferedVersionRaisesCode1)
{
    api.SetConnectMode(KV_ConnectMode::Bcf10);
    api.SetupConnection(Server());
    EXPECT_EQ(test_support::CodeOf([&] { api.Connect(L"me@example.com"); }), KV_ErrorCode::NoSupportedApiVersion);
}

// An unknown refresh token would fall back to the login window, which cannot
// open without a display: the refusal is reported, not a closed window.
TEST_F(BcfApiConnectionTest, RefusedRefreshWithoutDisplayIsReportedAsRefused)
{
    EnvironmentGuard environment;
    // Both display variables are unset, so no login window can open.
    environment.Set("DISPLAY", nullptr);
    environment.Set("WAYLAND_DISPLAY", nullptr);
    api.SetupConnection(Server());
    api.Connect(L"me@example.com");
    EXPECT_EQ(test_support::CodeOf([&] { api.StartAuthentication(L"unknown"); }), KV_ErrorCode::Authentication);
    EXPECT_EQ(idp.Refusals(), std::vector<std::string>{"unknown refresh token"});
}

// The access token is renewed when it expires within 5 seconds.
TEST_F(BcfApiConnectionTest, TokenRenewalBeforeACall)
{
    api.SetupConnection(Server());
    api.Connect(L"me@example.com");
    const struct
    {
        int secondsLeft;
        int posts;
    } cases[] = {{4, 1}, {6, 0}};
    for (const auto& c : cases)
    {
        // Measured as a difference, since the provider's post count keeps growing across rows.
        const int before = idp.TokenPosts();
        KV_TokenData token;
        token.SetAccessToken("old");
        // Each row gets its own refresh token known to the provider, so the first row's renewal
        // does not affect the second.
        token.SetRefreshToken(idp.AddRefreshToken());
        token.GetExpiry().SetEpoch(KV_TimeStamp::GetEpochNow() + c.secondsLeft);
        api.GetSession().SetToken(token);
        api.RefreshTokenIfNeeded();
        EXPECT_EQ(idp.TokenPosts() - before, c.posts) << c.secondsLeft;
        EXPECT_EQ(api.GetSession().GetAccessToken() == "old", c.posts == 0);
    }
    EXPECT_TRUE(idp.Refusals().empty());
}

} // namespace test_KV_BcfApi
