/*
 * Tests KV_AuthorizationManager against a loopback HTTPS server with a fake identity provider. The
 * provider issues codes and tokens, counts token requests and records why it refused any. The
 * fixture points every endpoint of one service configuration at that server. Tests then build the
 * sign-in address, generate PKCE verifier and challenge pairs, exchange codes and refresh tokens,
 * and check how each failure is reported. A last test runs a full connection through KV_BcfApi and
 * a proxy, then looks for every secret in the log file and the connection log.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include <httplib.h>

#include "EnvironmentGuard.h"
#include "ExpectCode.h"
#include "FakeProjectManager.h"
#include "KV_AuthorizationManager.h"
#include "KV_BcfApi.h"
#include "KV_BcfServiceConfiguration.h"
#include "KV_Exception.h"
#include "KV_HttpRequestHandler.h"
#include "KV_Log.h"
#include "KV_LogBuffer.h"
#include "LoopbackIdentityProvider.h"
#include "LoopbackServer.h"
#include "StringConversions.h"
#include "TestCa.h"

namespace test_KV_AuthorizationManager {

using namespace Korvalith_internal;
using test_support::LoopbackIdentityProvider;
using test_support::LoopbackServer;

namespace {

class AuthorizationManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Trusting the test CA lets HTTPS requests to the loopback server succeed.
        test_support::TestCa::Trust();
        configuration.SetClientId("client id");
        // The secret holds & and +, so any wrong form encoding changes it, and the provider, built
        // with the same secret, refuses.
        configuration.SetClientSecret("s3cr&t+");
        configuration.SetAuthorizationUrl(server.Root() + LoopbackIdentityProvider::authorizePath);
        configuration.SetDefaultTokenUrl(server.Root() + LoopbackIdentityProvider::tokenPath);
        configuration.SetRedirectUri(server.Root() + LoopbackIdentityProvider::redirectPath);
        configuration.SetScope("openid offline_access bcf");
        configuration.SetResponseType("code");
        configuration.SetCodeChallengeMethod("S256");
        configuration.SetGrantType("authorization_code");
        configuration.SetRefreshGrantType("refresh_token");
        configuration.SetAuthorizationCodeFlow(true);
        // Each test starts from this configuration and changes single fields afterwards.
        manager.Initialize(&configuration, &sessions, &handler, false);
    }

    LoopbackServer server;
    // Built from server, so it must be declared after it; it checks requests against the same
    // client id and secret.
    LoopbackIdentityProvider idp{server, "client id", "s3cr&t+"};
    KV_BcfServiceConfiguration configuration;
    KV_BcfApiSessionManager sessions;
    KV_HttpRequestHandler handler{nullptr};
    KV_AuthorizationManager manager;
};

} // namespace

// Query order, encoding, hint after the challenge and "&prompt=login" last.
TEST_F(AuthorizationManagerTest, AuthorizationAddress)
{
    configuration.SetCodeChallenge("CH");
    // The client id is percent-encoded, so its space becomes %20. The redirect address goes
    // through the handler's own EncodeURI, and the challenge is the one set just above.
    const std::string start = server.Root() + "/identity/connect/authorize?&client_id=client%20id&redirect_uri="
                              + KV_HttpRequestHandler::EncodeURI(configuration.GetRedirectUri())
                              + "&response_type=code&code_challenge_method=S256&code_challenge=CH";
    // The login hint appears only with uniform login on and a non-empty user, right after the
    // challenge. An empty scope drops the scope field, and the bypass adds &prompt=login at the
    // very end. The last row gives &login_hint=a%20b&scope=s&prompt=login.
    const struct
    {
        bool uniform;
        std::string user;
        std::string scope;
        bool bypass;
        std::string tail;
    } cases[] = {
        {false, "me@x.org", "openid bcf", false, "&scope=openid%20bcf"},
        {true, "me@x.org", "openid bcf", false, "&login_hint=me%40x.org&scope=openid%20bcf"},
        {true, "", "", true, "&prompt=login"},
        {true, "a b", "s", true, "&login_hint=a%20b&scope=s&prompt=login"},
    };
    for (const auto& c : cases)
    {
        manager.ToggleUniformLogin(c.uniform);
        manager.SetUsername(c.user);
        manager.SetCookiesBypass(c.bypass);
        configuration.SetScope(c.scope);
        EXPECT_EQ(manager.BuildAuthorizationAddress(), start + c.tail);
        // The client secret never goes into the address.
        EXPECT_EQ(manager.BuildAuthorizationAddress().find("s3cr"), std::string::npos);
    }
}

TEST_F(AuthorizationManagerTest, FreshPkcePairEachTime)
{
    manager.GenerateUniqueAuthorizationCodes();
    const std::string firstChallenge = configuration.GetCodeChallenge();
    const std::string firstVerifier = configuration.GetCodeVerifier();
    manager.GenerateUniqueAuthorizationCodes();
    // 43 characters is the unpadded base64url length of a 32-byte SHA-256 digest, as the S256
    // method uses.
    EXPECT_EQ(configuration.GetCodeVerifier().size(), 128u);
    EXPECT_EQ(configuration.GetCodeChallenge().size(), 43u);
    EXPECT_EQ(configuration.GetCodeChallenge(), LoopbackIdentityProvider::ChallengeOf(configuration.GetCodeVerifier()));
    EXPECT_NE(configuration.GetCodeVerifier(), firstVerifier);
    EXPECT_NE(configuration.GetCodeChallenge(), firstChallenge);
    // Computed apart with the openssl and base64 tools.
    EXPECT_EQ(KV_AuthorizationManager::MakeCodeChallenge("dBjftJeZ4CK1-3zZFa7xmSg23sGhl7pMuKFBiaqsjj8"),
              "Pt9euUiY579TnBjjsFxNOF4FcXePUR6eCuzOYmCuJhk");
}

// The token endpoint checks form encoding, no Authorization, the field set,
// the verifier against the challenge, and takes each code once.
TEST_F(AuthorizationManagerTest, CodeExchangeIsSingleUse)
{
    manager.GenerateUniqueAuthorizationCodes();
    // The code is tied to this challenge and redirect address, so the exchange must send the
    // matching verifier.
    const std::string code = idp.IssueCode(configuration.GetCodeChallenge(), configuration.GetRedirectUri());
    KV_TokenData token;
    ASSERT_TRUE(manager.GetTokenData(code, token));
    EXPECT_TRUE(idp.Refusals().empty());
    EXPECT_EQ(token.GetAccessToken(), idp.AccessTokens().back());
    EXPECT_EQ(token.GetRefreshToken(), idp.RefreshTokens().back());
    // The provider's lifetime is turned into a time more than 3500 seconds after now.
    EXPECT_GT(token.GetExpiry().GetEpoch(), KV_TimeStamp::GetEpochNow() + 3500);

    KV_TokenData again;
    // A second use of the same code is answered with 400, and the provider records why.
    EXPECT_FALSE(manager.GetTokenData(code, again));
    EXPECT_EQ(manager.GetLastCurlResult(), 400);
    EXPECT_EQ(idp.Refusals(), std::vector<std::string>{"unknown or used code"});
}

// Refresh tokens travel intact, whatever characters they hold.
TEST_F(AuthorizationManagerTest, RefreshGrantKeepsTheRefreshTokenIntact)
{
    const std::string refresh = idp.AddRefreshToken();
    // The token must hold +, /, = or &, each of which changes meaning in a form body unless
    // encoded.
    ASSERT_NE(refresh.find_first_of("+/=&"), std::string::npos);
    EXPECT_TRUE(manager.StartAuthorization("me@x.org", VARZO::StringConversions::StringToWstring(refresh)));
    EXPECT_TRUE(idp.Refusals().empty());
    EXPECT_TRUE(manager.FinalizeAuthorization());
    EXPECT_EQ(manager.GetToken().GetAccessToken(), idp.AccessTokens().back());

    // Another user starts from scratch even though the refresh succeeds.
    EXPECT_TRUE(manager.StartAuthorization("other@x.org", VARZO::StringConversions::StringToWstring(idp.RefreshTokens().back())));
    EXPECT_EQ(manager.GetToken().GetAccessToken(), idp.AccessTokens().back());
}

// A token request follows no redirect: its refresh token and client secret
// never reach another address, and no other address's token is taken.
TEST_F(AuthorizationManagerTest, TokenRequestFollowsNoRedirect)
{
    LoopbackServer other;
    // A foreign token endpoint that would hand out a token if any redirect were followed.
    other.Post(LoopbackIdentityProvider::tokenPath, [](const httplib::Request&, httplib::Response& response) {
        response.set_content(R"({"access_token":"foreign","refresh_token":"foreign","expires_in":3600})",
                             "application/json");
    });
    const std::string port = std::to_string(server.Port());
    const struct
    {
        int status;
        std::string location;
    } cases[] = {
        {302, other.Root() + LoopbackIdentityProvider::tokenPath},
        {307, other.Root() + LoopbackIdentityProvider::tokenPath},
        {308, "http://127.0.0.1:" + port + LoopbackIdentityProvider::tokenPath},
        {307, server.Root() + LoopbackIdentityProvider::tokenPath},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.status) + " " + c.location);
        idp.SetTokenRedirect(c.status, c.location);
        const int before = idp.TokenPosts();
        KV_TokenData token;
        EXPECT_FALSE(
            manager.RefreshAccessToken(token, VARZO::StringConversions::StringToWstring(idp.AddRefreshToken())));
        EXPECT_TRUE(token.GetAccessToken().empty());
        // Exactly one post reaches the provider in each case, so nothing is retried or followed.
        EXPECT_EQ(idp.TokenPosts(), before + 1);
    }
    // No case sent anything to the other server.
    EXPECT_TRUE(other.Requests().empty());
}

TEST_F(AuthorizationManagerTest, AnswerWithoutAccessTokenIsDenied)
{
    // The provider answers refreshes without an access token from here on.
    idp.SetOmitAccessToken(true);
    // Starting still succeeds; the missing token only shows when finalizing.
    EXPECT_TRUE(manager.StartAuthorization("me@x.org", VARZO::StringConversions::StringToWstring(idp.AddRefreshToken())));
    try
    {
        // Finalizing must throw; reaching the next line fails the test.
        manager.FinalizeAuthorization();
        FAIL() << "no exception";
    }
    catch (const KV_Exception& e)
    {
        EXPECT_EQ(e.GetErrorCode(), KV_ErrorCode::Authentication);
        EXPECT_NE(e.GetErrorMsg().find(L"Access denied"), std::wstring::npos);
    }
}

// The sign-in address must be https before any window opens.
TEST_F(AuthorizationManagerTest, NonHttpsSignInAddressIsRefused)
{
    // A plain http address, one without a scheme, and an empty one all fail with InvalidServer.
    for (const std::string address : {"http://127.0.0.1:1/identity/connect/authorize", "127.0.0.1/authorize", ""})
    {
        configuration.SetAuthorizationUrl(address);
        test_support::ExpectCode(
            KV_ErrorCode::InvalidServer, [&] { manager.AuthorizeUsingAuthorizationCodeGrantStart(); }, L"not https");
    }
    // No request reached the server, so the check comes before any network use.
    EXPECT_TRUE(server.Requests().empty());
}

// A refused renewal that cannot fall back to the login window says so: no
// window was shown, so none was closed.
TEST_F(AuthorizationManagerTest, RefusedRenewalWithoutADisplayIsReportedAsRefused)
{
    EnvironmentGuard environment;
    // With neither display variable set, no login window can open, so the refusal cannot fall back
    // to one.
    environment.Set("DISPLAY", nullptr);
    environment.Set("WAYLAND_DISPLAY", nullptr);
    test_support::ExpectCode(
        KV_ErrorCode::Authentication, [&] { manager.StartAuthorization("me@x.org", L"not-a-refresh-token"); },
        L"The server refused to renew the login");
    // The renewal did reach the provider and was refused there.
    EXPECT_EQ(idp.Refusals(), std::vector<std::string>{"unknown refresh token"});
    EXPECT_FALSE(manager.IsAuthorized());
}

TEST_F(AuthorizationManagerTest, SessionServiceRenewalWithoutSessionClearsTheToken)
{
    EXPECT_TRUE(manager.StartAuthorization("me@x.org", VARZO::StringConversions::StringToWstring(idp.AddRefreshToken())));
    // Without a session the renewal fails, the access token is cleared, and no request goes to the
    // session's refresh address.
    EXPECT_FALSE(manager.RefreshToken());
    EXPECT_TRUE(manager.GetToken().GetAccessToken().empty());
    EXPECT_FALSE(manager.IsAuthorized());
    EXPECT_TRUE(server.Requests("GET", "/BcfApiSession/refreshtoken").empty());
}

// Nothing secret reaches the log: neither tokens, codes, the verifier, the
// client secret nor the proxy password.
TEST(AuthorizationLogTest, LogHoldsNoSecrets)
{
    test_support::TestCa::Trust();
    // Set before the api is built; the provider below only accepts this secret.
    setenv("TOPIQA_CLIENT_SECRET", "cl1ent-s3cret", 1);
    LoopbackServer server;
    test_support::FakeProjectManager projectManager;
    KV_BcfApi api(&projectManager, L"token");
    const std::wstring serverText = VARZO::StringConversions::StringToWstring(server.Authority());
    api.SetClientId(serverText, L"AC");
    // The client id the provider expects joins the prefix, the short name given to SetClientId and
    // the server's authority.
    LoopbackIdentityProvider idp(server, "varzo_client:AC:" + server.Authority(), "cl1ent-s3cret");
    test_support::LoopbackProxy proxy;
    // Proxy credentials are set so the proxy password is among the secrets that must stay out of
    // the log.
    api.SetProxy(std::string("127.0.0.1"), static_cast<unsigned>(proxy.Port()), "proxy-user", "pr0xy-pw", false);

    const std::wstring previousPath = KV_Log::GetPath();
    const std::string logPath = ::testing::TempDir() + "connection_log.txt";
    // The old file is removed and pending entries flushed, so the file holds only this test's
    // entries.
    std::remove(logPath.c_str());
    KV_LogBuffer::GetInstance()->Flush();
    KV_Log::SetPath(VARZO::StringConversions::StringToWstring(logPath));
    api.SetupConnection(serverText);
    // The authorization-code flow has to be chosen so that both the refresh and the code exchange
    // are run and logged.
    ASSERT_EQ(api.Connect(L"me@x.org"), KV_LoginFlow::AuthorizationCode);
    ASSERT_TRUE(api.StartAuthentication(VARZO::StringConversions::StringToWstring(idp.AddRefreshToken())));
    ASSERT_TRUE(api.FinalizeConnect());
    KV_TokenData code;
    // A fresh pair and an issued code put the verifier and a code exchange through the logging
    // too.
    api.GetAuthorizationManager().GenerateUniqueAuthorizationCodes();
    const std::string verifier = api.GetConfiguration().GetCodeVerifier();
    const std::string issued = idp.IssueCode(api.GetConfiguration().GetCodeChallenge(), api.GetConfiguration().GetRedirectUri());
    ASSERT_TRUE(api.GetAuthorizationManager().GetTokenData(issued, code));
    // A request to a missing address, so a failing request is logged as well.
    KV_RequestData failing(server.Root() + "/nothing-here", REQUEST_GET);
    api.GetRequestHandler().Get(failing, api.GetSession());
    // Flushed before the path is restored, so the buffered entries land in this file.
    KV_LogBuffer::GetInstance()->Flush();
    KV_Log::SetPath(previousPath);

    std::ifstream file(logPath);
    std::stringstream text;
    // The in-memory connection log is searched along with the file.
    text << file.rdbuf() << VARZO::StringConversions::WstringToString(api.GetConnectionLog());
    const std::string logged = text.str();
    // Requests must be present, or the absence checks below would pass on an empty log.
    ASSERT_NE(logged.find("Request:"), std::string::npos);
    std::vector<std::string> secrets = {"cl1ent-s3cret", "pr0xy-pw", verifier, issued};
    // Every access and refresh token the provider issued joins the secrets.
    for (const std::string& token : idp.AccessTokens())
        secrets.push_back(token);
    for (const std::string& token : idp.RefreshTokens())
        secrets.push_back(token);
    for (const std::string& secret : secrets)
        EXPECT_EQ(logged.find(secret), std::string::npos) << secret;
}

} // namespace test_KV_AuthorizationManager
