/*
 * Runs whole interactive logins of KV_BcfApi through the sign-in window against
 * LoopbackIdentityProvider on a LoopbackServer, then checks what the provider recorded: authorize
 * requests, issued tokens, token posts and refusals. Connection prepares an api and stops once
 * Connect has chosen the authorization-code flow. StartAuthentication and FinalizeConnect then
 * finish the login, and LoginError turns a thrown KV_Exception into its error code. Each failure
 * case turns one provider fault on and back off, so the next case starts clean.
 */
#include <gtest/gtest.h>

#include <string>

#include <gtk/gtk.h>

#include "FakeProjectManager.h"
#include "KV_BcfApi.h"
#include "KV_Exception.h"
#include "LoopbackIdentityProvider.h"
#include "LoopbackServer.h"
#include "StringConversions.h"
#include "TestCa.h"

namespace test_LoginFlow {

using namespace Korvalith_internal;
using test_support::LoopbackIdentityProvider;
using test_support::LoopbackServer;

namespace {

// The interactive login through the window against the loopback identity
// provider, whose sign-in page submits itself.
class LoginFlowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
#ifdef TOPIQA_SANITIZER_BUILD
        GTEST_SKIP() << "WebKit and GTK are not built for sanitizers";
#endif
        if (!gtk_init_check(nullptr, nullptr))
            GTEST_SKIP() << "no display (run under xvfb-run)";
        test_support::TestCa::Trust();
        // The same value as the secret idp is constructed with at the end of the fixture; the
        // overwrite flag 1 replaces whatever an earlier test left.
        setenv("TOPIQA_CLIENT_SECRET", "flow-secret", 1);
    }

    std::wstring Server() const { return VARZO::StringConversions::StringToWstring(server.Authority()); }

    // A new connection up to the login.
    std::unique_ptr<KV_BcfApi> Connection(bool bypass)
    {
        auto api = std::make_unique<KV_BcfApi>(&manager, L"token");
        // The client id "AC" together with the server authority gives the client_id the provider
        // expects: "varzo_client:AC:" followed by the authority.
        api->SetClientId(Server(), L"AC");
        api->SetCookiesBypass(bypass);
        api->SetupConnection(Server());
        // The address passed here comes back as login_hint in the authorize request.
        EXPECT_EQ(api->Connect(L"me@x.org"), Korvalith_internal::KV_LoginFlow::AuthorizationCode);
        return api;
    }

    KV_ErrorCode LoginError(KV_BcfApi& api)
    {
        // Both steps' bool results are ignored. Only a thrown KV_Exception counts as a failure,
        // and any other exception still fails the test.
        try
        {
            api.StartAuthentication(L"");
            api.FinalizeConnect();
        }
        catch (const KV_Exception& e)
        {
            return e.GetErrorCode();
        }
        return KV_ErrorCode::None;
    }

    test_support::FakeProjectManager manager{true};
    LoopbackServer server;
    // Declared after server, so server is already constructed when its Authority() builds this
    // client id; members initialise in declaration order.
    LoopbackIdentityProvider idp{server, "varzo_client:AC:" + server.Authority(), "flow-secret"};
};

} // namespace

// Two logins: two PKCE pairs, two token pairs; hint, scope and prompt reach
// the sign-in page.
TEST_F(LoginFlowTest, TwoLoginsTwoPairs)
{
    for (int login = 0; login < 2; ++login)
    {
        auto api = Connection(true);
        ASSERT_TRUE(api->StartAuthentication(L""));
        ASSERT_TRUE(api->FinalizeConnect());
        EXPECT_TRUE(api->IsConnectionValid());
        EXPECT_EQ(api->GetUserIdentifier(), L"user-1");
    }
    EXPECT_TRUE(idp.Refusals().empty());
    const auto requests = idp.AuthorizeRequests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_NE(requests[0].at("code_challenge"), requests[1].at("code_challenge"));
    // 43 characters is the unpadded base64url length of a 32-byte digest, which is what PKCE's
    // S256 challenge produces.
    EXPECT_EQ(requests[0].at("code_challenge").size(), 43u);
    EXPECT_EQ(requests[0].at("login_hint"), "me@x.org");
    EXPECT_EQ(requests[0].at("scope"), "openid offline_access bcf");
    EXPECT_EQ(requests[0].at("prompt"), "login");
    EXPECT_EQ(requests[0].at("client_id"), "varzo_client:AC:" + server.Authority());
    EXPECT_EQ(requests[0].count("client_secret"), 0u);
    // A fresh random state each login, checked on the redirect.
    EXPECT_EQ(requests[0].at("state").size(), 43u);
    EXPECT_NE(requests[0].at("state"), requests[1].at("state"));
    ASSERT_EQ(idp.AccessTokens().size(), 2u);
    EXPECT_NE(idp.AccessTokens()[0], idp.AccessTokens()[1]);
    EXPECT_NE(idp.RefreshTokens()[0], idp.RefreshTokens()[1]);
}

// With a display, a refused renewal leads to the login window.
TEST_F(LoginFlowTest, RefusedRenewalSignsInAgain)
{
    auto api = Connection(false);
    // The provider refuses this unknown refresh token once. The login then falls back to the
    // window, which shows as exactly one authorize request.
    ASSERT_TRUE(api->StartAuthentication(L"not-a-refresh-token"));
    ASSERT_TRUE(api->FinalizeConnect());
    EXPECT_EQ(idp.Refusals(), std::vector<std::string>{"unknown refresh token"});
    EXPECT_EQ(idp.AuthorizeRequests().size(), 1u);
}

TEST_F(LoginFlowTest, Failures)
{
    {
        idp.SetDenyAccess(true);
        auto api = Connection(false);
        EXPECT_EQ(LoginError(*api), KV_ErrorCode::LoginClosed);
        idp.SetDenyAccess(false);
    }
    {
        // A redirect whose state is not the login's is refused, its code unused.
        idp.SetAnswerState("forged");
        auto api = Connection(false);
        EXPECT_EQ(LoginError(*api), KV_ErrorCode::Authentication);
        EXPECT_FALSE(api->IsConnectionValid());
        // No token post at all shows that the code from the forged redirect was never exchanged.
        EXPECT_EQ(idp.TokenPosts(), 0);
        idp.SetAnswerState(std::string());
    }
    {
        idp.SetOmitAccessToken(true);
        auto api = Connection(false);
        EXPECT_EQ(LoginError(*api), KV_ErrorCode::Authentication);
        EXPECT_FALSE(api->IsConnectionValid());
        idp.SetOmitAccessToken(false);
    }
    {
        // A port nothing listens on. The authorize URL the provider announces points there, so
        // loading the sign-in page cannot connect.
        test_support::ClosedPort closed;
        idp.SetAuthAnswer(R"({"oauth2_auth_url":"https://127.0.0.1:)" + std::to_string(closed.Port())
                          + R"(/authorize","supported_oauth2_flows":["authorization_code_grant"]})");
        auto api = Connection(false);
        EXPECT_EQ(LoginError(*api), KV_ErrorCode::ConnectionProblem);
    }
    EXPECT_TRUE(idp.Refusals().empty());
}

} // namespace test_LoginFlow
