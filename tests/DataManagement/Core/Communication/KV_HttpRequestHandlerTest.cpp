#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>

#include <httplib.h>

#include "KV_BcfApi.h"
#include "KV_HttpRequestHandler.h"
#include "KV_HttpSession.h"
#include "BoundedWait.h"
#include "LoopbackServer.h"
#include "StringConversions.h"
#include "TestCa.h"

using namespace Korvalith_internal;
using test_support::ClosedPort;
using test_support::LoopbackProxy;
using test_support::LoopbackServer;

namespace {

class HttpRequestHandlerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        test_support::TestCa::Trust();
        server.Get(R"(/status/(\d+))", [](const httplib::Request& request, httplib::Response& response) {
            response.status = std::stoi(request.matches[1]);
            response.set_content(R"({"message":"answer"})", "application/json");
        });
        server.Post(R"(/status/(\d+))", [](const httplib::Request& request, httplib::Response& response) {
            response.status = std::stoi(request.matches[1]);
            response.set_content(R"({"message":"answer"})", "application/json");
        });
    }

    std::string Url(const std::string& path, int port = 0) const
    {
        return "https://127.0.0.1:" + std::to_string(port != 0 ? port : server.Port()) + path;
    }

    std::string Log() const { return VARZO::StringConversions::WstringToString(api.GetConnectionLog()); }

    LoopbackServer server;
    KV_BcfApi api{nullptr, L""};
    KV_HttpRequestHandler& handler = api.GetRequestHandler();
    KV_HttpSession session;
};

struct StatusCase
{
    int status;
    long result;
};

void PrintTo(const StatusCase& c, std::ostream* os)
{
    *os << c.status;
}

class HttpRequestHandlerStatusTest : public HttpRequestHandlerTest, public ::testing::WithParamInterface<StatusCase>
{
};

} // namespace

// Only 200 and 201 count as success; the body of a failed answer stays readable.
TEST_P(HttpRequestHandlerStatusTest, ResultOfAnHttpStatus)
{
    const StatusCase c = GetParam();
    KV_RequestData request(Url("/status/" + std::to_string(c.status)), REQUEST_GET);
    EXPECT_EQ(handler.Get(request, session), c.result);
    EXPECT_EQ(request.GetResponseCode(), c.result);
    EXPECT_EQ(request.HasData(), c.status != 204);
    EXPECT_EQ(server.Requests("GET", "/status/" + std::to_string(c.status)).size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Statuses, HttpRequestHandlerStatusTest,
                         ::testing::Values(StatusCase{200, 0}, StatusCase{201, 0}, StatusCase{204, 204},
                                           StatusCase{404, 404}, StatusCase{500, 500}),
                         [](const ::testing::TestParamInfo<StatusCase>& param) {
                             return "Http" + std::to_string(param.param.status);
                         });

// Once the server has answered, nothing is sent again: a repeated POST could
// create its topic twice.
TEST_F(HttpRequestHandlerTest, AnsweredRequestIsNotRepeatedThroughTheProxy)
{
    LoopbackProxy proxy;
    session.SetProxy("127.0.0.1", static_cast<unsigned>(proxy.Port()), "", "", false);
    for (int status : {409, 500})
    {
        KV_RequestData request(Url("/status/" + std::to_string(status)), REQUEST_POST);
        EXPECT_EQ(handler.Post(request, std::string(R"({"title":"t"})"), session), status);
    }
    EXPECT_EQ(server.Requests("POST", "/status/409").size(), 1u);
    EXPECT_EQ(server.Requests("POST", "/status/500").size(), 1u);
    EXPECT_EQ(proxy.ConnectCount(), 0);
    EXPECT_FALSE(session.GetUseProxy());
}

// A refused connection is tried again through the proxy, and the proxy stays
// in use; the retry sends the bearer line, extra headers and content type once.
TEST_F(HttpRequestHandlerTest, RefusedConnectionRetriesThroughTheProxy)
{
    ClosedPort closed;
    LoopbackProxy proxy;
    proxy.Redirect(closed.Port(), server.Port());
    session.SetProxy("127.0.0.1", static_cast<unsigned>(proxy.Port()), "", "", false);
    session.SetAuthenticationType(1);
    KV_TokenData token;
    token.SetAccessToken("tok");
    session.SetToken(token);
    session.SetExtraHeaders({KV_HttpHeader{"X-Extra", "1"}});

    KV_RequestData request(Url("/status/201", closed.Port()), REQUEST_POST);
    EXPECT_EQ(handler.Post(request, std::string(R"({"title":"t"})"), session), 0);
    EXPECT_TRUE(session.GetUseProxy());
    EXPECT_EQ(proxy.ConnectCount(), 1);
    EXPECT_NE(Log().find("ProcessRequest: retry with proxy"), std::string::npos);

    const auto posts = server.Requests("POST", "/status/201");
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].HeaderValues("Authorization"), std::vector<std::string>{"Bearer tok"});
    EXPECT_EQ(posts[0].HeaderValues("Content-Type"), std::vector<std::string>{"application/json"});
    EXPECT_EQ(posts[0].HeaderValues("X-Extra"), std::vector<std::string>{"1"});
}

TEST_F(HttpRequestHandlerTest, RefusedConnectionWithoutProxyIsTriedOnce)
{
    ClosedPort closed;
    KV_RequestData request(Url("/status/200", closed.Port()), REQUEST_GET);
    EXPECT_EQ(handler.Get(request, session), 7);
    EXPECT_EQ(request.GetResponseCode(), 7);
    EXPECT_NE(Log().find("ProcessRequest: no proxy configured"), std::string::npos);
    EXPECT_FALSE(session.GetUseProxy());
}

// A forced proxy gets exactly one attempt; its password never reaches the log.
TEST_F(HttpRequestHandlerTest, ForcedProxyIsTriedOnceWithItsPasswordMasked)
{
    const struct
    {
        std::string password;
        std::string shown;
    } cases[] = {{"s3cret-pw", "password: [*****]"}, {"", "password: [Not set]"}};
    for (const auto& c : cases)
    {
        api.ClearConnectionLog();
        ClosedPort deadProxy;
        session.SetProxy("127.0.0.1", static_cast<unsigned>(deadProxy.Port()), "user", c.password, true);
        KV_RequestData request(Url("/status/200"), REQUEST_GET);
        EXPECT_EQ(handler.Get(request, session), 7);
        EXPECT_EQ(Log().find("determining retry"), std::string::npos);
        EXPECT_NE(Log().find(c.shown), std::string::npos) << Log();
        if (!c.password.empty())
        {
            EXPECT_EQ(Log().find(c.password), std::string::npos);
        }
    }
    EXPECT_TRUE(server.Requests().empty());
}

// A token request goes out as a url-encoded form without Authorization.
TEST_F(HttpRequestHandlerTest, FormPostIsUrlEncodedWithoutAuthorization)
{
    KV_RequestData request(Url("/status/200"), REQUEST_FORM);
    EXPECT_EQ(handler.Post(request, std::string("grant_type=refresh_token&refresh_token=a%2Bb"), session), 0);
    const auto posts = server.Requests("POST", "/status/200");
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].HeaderValues("Content-Type"), std::vector<std::string>{"application/x-www-form-urlencoded"});
    EXPECT_TRUE(posts[0].HeaderValues("Authorization").empty());
    EXPECT_EQ(posts[0].body, "grant_type=refresh_token&refresh_token=a%2Bb");
}

TEST_F(HttpRequestHandlerTest, OversizedAnswerFails)
{
    server.Get("/big", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(std::string(4096, 'x'), "text/plain");
    });
    handler.SetMaxResponseSize(1024);
    KV_RequestData request(Url("/big"), REQUEST_GET);
    const long result = handler.Get(request, session);
    EXPECT_GT(result, 0);
    EXPECT_LT(result, 100);
    EXPECT_FALSE(request.HasData());
}

// The destructor waits for a request still running on another thread.
TEST_F(HttpRequestHandlerTest, DestroyedWhileARequestRuns)
{
    test_support::Gate received;
    test_support::Gate answer;
    server.Get("/slow", [&](const httplib::Request&, httplib::Response& response) {
        received.Open();
        answer.Wait();
        response.set_content("{}", "application/json");
    });
    auto own = std::make_unique<KV_HttpRequestHandler>(nullptr);
    KV_HttpRequestHandler* running = own.get();
    KV_RequestData request(Url("/slow"), REQUEST_GET);
    long result = -1;
    test_support::BoundedThread sender([&] { result = running->Get(request, session); });
    ASSERT_TRUE(received.Wait()) << "the server never received the request";
    // The answer is held until the destruction has begun, so it runs into the request.
    test_support::Gate destroying;
    test_support::BoundedThread destroyer([&] {
        destroying.Open();
        own.reset();
    });
    ASSERT_TRUE(destroying.Wait());
    answer.Open();
    destroyer.Join();
    sender.Join();
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(request.HasData());
}

TEST(HttpRequestHandlerEncodeTest, OnlyUnreservedCharactersStay)
{
    const std::pair<std::string, std::string> cases[] = {
        {"AZaz09-._~", "AZaz09-._~"},
        {"a b&c", "a%20b%26c"},
        {"+/=?#%", "%2B%2F%3D%3F%23%25"},
        {"\xc3\xa4", "%C3%A4"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KV_HttpRequestHandler::EncodeURI(c.first), c.second) << c.first;
}
