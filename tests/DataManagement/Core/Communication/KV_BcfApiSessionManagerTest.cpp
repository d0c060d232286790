/*
 * Exercises the session-service client against a loopback HTTPS server. The fixture trusts the
 * test certificate authority and points the service address setting at that server. It serves two
 * endpoints whose HTTP status and body a test may change between calls. Tests cover where the base
 * address comes from, that a configuration is asked again after a failure but not after a success,
 * that no refresh is sent without a session, and how session-status answers map to a result, a
 * status and a token.
 */
#include <gtest/gtest.h>

#include <string>

#include <httplib.h>

#include "KV_BcfApiSessionManager.h"
#include "KV_Exception.h"
#include "KV_HttpRequestHandler.h"
#include "LoopbackServer.h"
#include "TestCa.h"

namespace test_KV_BcfApiSessionManager {

using namespace Korvalith_internal;
using test_support::LoopbackServer;

namespace {

class SessionManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Trusted before any request, so the handler accepts the loopback server's certificate.
        test_support::TestCa::Trust();
        // Set before the manager is built, since its base address comes from this setting;
        // TearDown removes it, so later tests start without it.
        setenv("TOPIQA_SESSION_SERVICE_URL", server.Root().c_str(), 1);
        sessions = std::make_unique<KV_BcfApiSessionManager>();
        sessions->SetHttpRequestHandler(&handler);
        server.Get("/BcfApiSession/server", [this](const httplib::Request&, httplib::Response& response) {
            // Read when each request arrives, so a test can change it between calls.
            response.status = configurationStatus;
            response.set_content(R"({"Status":1,"ServerConfig":{"ClientId":"cid","Headers":[{"Name":"X-A"}]}})",
                                 "application/json");
        });
        server.Get("/BcfApiSession/sessionstatus", [this](const httplib::Request&, httplib::Response& response) {
            // Served as it stands, so a test can answer with non-object JSON.
            response.set_content(statusAnswer, "application/json");
        });
    }

    void TearDown() override { unsetenv("TOPIQA_SESSION_SERVICE_URL"); }

    LoopbackServer server;
    KV_HttpRequestHandler handler{nullptr};
    std::unique_ptr<KV_BcfApiSessionManager> sessions;
    int configurationStatus = 200;
    std::string statusAnswer;
};

} // namespace

TEST(SessionManagerSettingsTest, BaseAddressComesFromTheSetting)
{
    // Cleared so that the empty default address can be observed.
    unsetenv("TOPIQA_SESSION_SERVICE_URL");
    KV_BcfApiSessionManager sessions;
    EXPECT_TRUE(sessions.GetBaseUrl().empty());
    // The local service address is fixed to localhost port 51250.
    sessions.SetUseLocalSessionService();
    EXPECT_EQ(sessions.GetBaseUrl(), "http://localhost:51250");
    sessions.SetSessionId("a");
    // A second SetSessionId leaves the first id in place.
    sessions.SetSessionId("b");
    EXPECT_EQ(sessions.GetSessionId(), "a");
}

// The id is remembered only after a successful answer, so a failure is asked
// again; ids are percent-encoded in the query.
TEST_F(SessionManagerTest, ConfigurationIdRememberedAfterSuccessOnly)
{
    KV_BcfServiceConfiguration configuration;
    configurationStatus = 500;
    EXPECT_FALSE(sessions->GetServiceConfiguration(L"a b&c", configuration));
    configurationStatus = 200;
    EXPECT_TRUE(sessions->GetServiceConfiguration(L"a b&c", configuration));
    EXPECT_TRUE(sessions->GetServiceConfiguration(L"a b&c", configuration));
    // Two requests for three calls, the failure and the first success; the third call is answered
    // from the remembered id.
    const auto requests = server.Requests("GET", "/BcfApiSession/server");
    ASSERT_EQ(requests.size(), 2u);
    // A space becomes %20 and an ampersand %26 in the query.
    EXPECT_EQ(requests[1].target, "/BcfApiSession/server?id=a%20b%26c");
    EXPECT_EQ(configuration.GetClientId(), "cid");
    ASSERT_EQ(configuration.GetHeaders().size(), 1u);
    // A header given only a name yields "X-A: ", with nothing after the colon and space.
    EXPECT_EQ(configuration.GetHeaders()[0].GetLine(), "X-A: ");
}

TEST_F(SessionManagerTest, RefreshWithoutSessionSendsNothing)
{
    KV_TokenData token;
    // With no session id set, the refresh fails before sending, so the server log stays empty and
    // the last libcurl result stays 0.
    EXPECT_FALSE(sessions->RefreshToken(token));
    EXPECT_EQ(sessions->GetLastCurlResult(), 0);
    EXPECT_TRUE(server.Requests().empty());
}

TEST_F(SessionManagerTest, SessionStatusAnswers)
{
    // Status 2 succeeds, while 4 succeeds only with token data and 7 fails. 65539 is stored as 3,
    // since 65539 = 65536 + 3 and the field is a uint16_t. An array body succeeds yet leaves the
    // preset 99.
    const struct
    {
        std::string answer;
        bool result;
        uint16_t status;
        std::string accessToken;
    } cases[] = {
        {R"({"Status":2})", true, 2, ""},
        {R"({"Status":4})", false, 4, ""},
        {R"({"Status":4,"AccessTokenData":{"AccessToken":"at","TokenType":"Bearer"}})", true, 4, "at"},
        {R"({"Status":7})", false, 7, ""},
        {R"({"Status":65539})", false, 3, ""},
        {R"([1])", true, 99, ""},
    };
    sessions->SetSessionId("s 1");
    for (const auto& c : cases)
    {
        statusAnswer = c.answer;
        KV_BcfApiSessionManagerStatus status;
        // Preset to 99, so a case that never writes the field can be told apart.
        status.status = 99;
        KV_TokenData token;
        EXPECT_EQ(sessions->GetSessionState(status, token), c.result) << c.answer;
        EXPECT_EQ(status.status, c.status) << c.answer;
        EXPECT_EQ(token.GetAccessToken(), c.accessToken) << c.answer;
    }
    // The session id is percent-encoded in the query, its space as %20.
    EXPECT_EQ(server.Requests().back().target, "/BcfApiSession/sessionstatus?id=s%201");
}

} // namespace test_KV_BcfApiSessionManager
