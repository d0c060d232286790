/*
 * Tests KV_HttpRequestHandler against a local HTTPS LoopbackServer whose routes answer with
 * whatever status the path names. Each test sends Get or Post through the fixture's
 * KV_HttpSession, then checks four things: the returned code, what the KV_RequestData kept, what
 * the server recorded, and the connection log. Proxy tests place a LoopbackProxy or a ClosedPort
 * between client and server. Redirect tests add a second server that stands for a foreign origin.
 * Success returns 0, and an answered failure returns its HTTP status.
 */
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>

#include <httplib.h>

#include "BoundedWait.h"
#include "KV_BcfApi.h"
#include "KV_HttpRequestHandler.h"
#include "KV_HttpSession.h"
#include "BoundedWait.h"
#include "LoopbackServer.h"
#include "StringConversions.h"
#include "TestCa.h"

namespace test_KV_HttpRequestHandler {

using namespace Korvalith_internal;
using test_support::ClosedPort;
using test_support::LoopbackProxy;
using test_support::LoopbackServer;

namespace {

// Shared fixture: the status routes are registered in SetUp, and tests may add their own routes
// before sending requests.
class HttpRequestHandlerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        test_support::TestCa::Trust();
        // The status comes from the captured number, so /status/404 answers 404. Every status
        // carries the same JSON body, so a failed answer still has something to read.
        server.Get(R"(/status/(\d+))", [](const httplib::Request& request, httplib::Response& response) {
            response.status = std::stoi(request.matches[1]);
            response.set_content(R"({"message":"answer"})", "application/json");
        });
        // POST gets the same route so that posts can be checked against the status they provoke.
        server.Post(R"(/status/(\d+))", [](const httplib::Request& request, httplib::Response& response) {
            response.status = std::stoi(request.matches[1]);
            response.set_content(R"({"message":"answer"})", "application/json");
        });
    }

    // A port of 0 means the fixture server's own port. A nonzero port points the URL elsewhere,
    // for example at a ClosedPort that refuses connections.
    std::string Url(const std::string& path, int port = 0) const
    {
        return "https://127.0.0.1:" + std::to_string(port != 0 ? port : server.Port()) + path;
    }

    // The log is wide text; it is narrowed here so tests can search it with std::string::find.
    std::string Log() const { return VARZO::StringConversions::WstringToString(api.GetConnectionLog()); }

    LoopbackServer server;
    // Built with a null pointer and an empty wide string. The handler below is a reference into
    // this object, so api must stay declared before handler.
    KV_BcfApi api{nullptr, L""};
    KV_HttpRequestHandler& handler = api.GetRequestHandler();
    // Starts with no proxy, no authentication and no extra headers; tests configure it as they
    // need.
    KV_HttpSession session;
};

// status is what the server is told to answer. result is the value expected from Get and also from
// GetResponseCode.
struct StatusCase
{
    int status;
    long result;
};

// Makes gtest print only the status when it reports a parameter.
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
    // The route echoes the status embedded in the path back as the answer's status.
    KV_RequestData request(Url("/status/" + std::to_string(c.status)), REQUEST_GET);
    EXPECT_EQ(handler.Get(request, session), c.result);
    EXPECT_EQ(request.GetResponseCode(), c.result);
    // The route sets a body for every status, yet only the 204 case is expected to arrive without
    // data.
    EXPECT_EQ(request.HasData(), c.status != 204);
    // One recorded request per status shows that no status, not even 500, triggers a second
    // attempt.
    EXPECT_EQ(server.Requests("GET", "/status/" + std::to_string(c.status)).size(), 1u);
}

// The name generator turns each case into a test name such as Http404.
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
    // The final false leaves the proxy unforced; it is only a fallback for connections that fail.
    session.SetProxy("127.0.0.1", static_cast<unsigned>(proxy.Port()), "", "", false);
    // 409 and 500 both come back as real answers, so neither may lead to a retry through the
    // proxy.
    for (int status : {409, 500})
    {
        KV_RequestData request(Url("/status/" + std::to_string(status)), REQUEST_POST);
        EXPECT_EQ(handler.Post(request, std::string(R"({"title":"t"})"), session), status);
    }
    EXPECT_EQ(server.Requests("POST", "/status/409").size(), 1u);
    EXPECT_EQ(server.Requests("POST", "/status/500").size(), 1u);
    // No connection was ever made to the proxy, and the session's use-proxy flag stays off.
    EXPECT_EQ(proxy.ConnectCount(), 0);
    EXPECT_FALSE(session.GetUseProxy());
}

// A refused connection is tried again through the proxy, and the proxy stays
// in use; the retry sends the bearer line, extra headers and content type once.
TEST_F(HttpRequestHandlerTest, RefusedConnectionRetriesThroughTheProxy)
{
    // The ClosedPort gives a port that refuses connections, so the direct attempt fails before any
    // answer exists.
    ClosedPort closed;
    LoopbackProxy proxy;
    // The proxy sends tunnels aimed at the closed port on to the live server, so the retry can
    // succeed.
    proxy.Redirect(closed.Port(), server.Port());
    session.SetProxy("127.0.0.1", static_cast<unsigned>(proxy.Port()), "", "", false);
    // Authentication type 1 together with an access token is expected to put "Bearer tok" in the
    // Authorization header.
    session.SetAuthenticationType(1);
    KV_TokenData token;
    token.SetAccessToken("tok");
    session.SetToken(token);
    session.SetExtraHeaders({KV_HttpHeader{"X-Extra", "1"}});

    KV_RequestData request(Url("/status/201", closed.Port()), REQUEST_POST);
    // /status/201 counts as success, so the retried post returns 0.
    EXPECT_EQ(handler.Post(request, std::string(R"({"title":"t"})"), session), 0);
    EXPECT_TRUE(session.GetUseProxy());
    EXPECT_EQ(proxy.ConnectCount(), 1);
    EXPECT_NE(Log().find("ProcessRequest: retry with proxy"), std::string::npos);

    const auto posts = server.Requests("POST", "/status/201");
    ASSERT_EQ(posts.size(), 1u);
    // Each header list holds exactly one value, so the retry did not add the bearer line,
    // Content-Type or X-Extra a second time.
    EXPECT_EQ(posts[0].HeaderValues("Authorization"), std::vector<std::string>{"Bearer tok"});
    EXPECT_EQ(posts[0].HeaderValues("Content-Type"), std::vector<std::string>{"application/json"});
    EXPECT_EQ(posts[0].HeaderValues("X-Extra"), std::vector<std::string>{"1"});
}

TEST_F(HttpRequestHandlerTest, RefusedConnectionWithoutProxyIsTriedOnce)
{
    ClosedPort closed;
    KV_RequestData request(Url("/status/200", closed.Port()), REQUEST_GET);
    // The refused connection returns 7, and the same value is stored as the response code; no
    // second attempt follows.
    EXPECT_EQ(handler.Get(request, session), 7);
    EXPECT_EQ(request.GetResponseCode(), 7);
    EXPECT_NE(Log().find("ProcessRequest: no proxy configured"), std::string::npos);
    EXPECT_FALSE(session.GetUseProxy());
}

// A forced proxy gets exactly one attempt; its password never reaches the log.
TEST_F(HttpRequestHandlerTest, ForcedProxyIsTriedOnceWithItsPasswordMasked)
{
    // A set password must appear only as the asterisk mask, while an empty one is reported as "Not
    // set".
    const struct
    {
        std::string password;
        std::string shown;
    } cases[] = {{"s3cret-pw", "password: [*****]"}, {"", "password: [Not set]"}};
    for (const auto& c : cases)
    {
        // Cleared on each pass, so the log checks below see only the current case.
        api.ClearConnectionLog();
        ClosedPort deadProxy;
        // The final true forces the proxy, and the proxy itself is a closed port, so the only
        // attempt fails with 7.
        session.SetProxy("127.0.0.1", static_cast<unsigned>(deadProxy.Port()), "user", c.password, true);
        KV_RequestData request(Url("/status/200"), REQUEST_GET);
        EXPECT_EQ(handler.Get(request, session), 7);
        // No retry decision is logged, because a forced proxy gets exactly one attempt.
        EXPECT_EQ(Log().find("determining retry"), std::string::npos);
        EXPECT_NE(Log().find(c.shown), std::string::npos) << Log();
        if (!c.password.empty())
        {
            EXPECT_EQ(Log().find(c.password), std::string::npos);
        }
    }
    // The direct server saw no request from either case.
    EXPECT_TRUE(server.Requests().empty());
}

// A token request goes out as a url-encoded form without Authorization.
TEST_F(HttpRequestHandlerTest, FormPostIsUrlEncodedWithoutAuthorization)
{
    KV_RequestData request(Url("/status/200"), REQUEST_FORM);
    // The body is sent exactly as given: the already encoded %2B reaches the server unchanged.
    EXPECT_EQ(handler.Post(request, std::string("grant_type=refresh_token&refresh_token=a%2Bb"), session), 0);
    const auto posts = server.Requests("POST", "/status/200");
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].HeaderValues("Content-Type"), std::vector<std::string>{"application/x-www-form-urlencoded"});
    // A form post carries no Authorization header, even though the session object is shared with
    // the other tests.
    EXPECT_TRUE(posts[0].HeaderValues("Authorization").empty());
    EXPECT_EQ(posts[0].body, "grant_type=refresh_token&refresh_token=a%2Bb");
}

TEST_F(HttpRequestHandlerTest, OversizedAnswerFails)
{
    // Registered on the fixture server after SetUp, and answers 4096 bytes, four times the limit
    // set below.
    server.Get("/big", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(std::string(4096, 'x'), "text/plain");
    });
    // The limit is set on the handler, so it applies to every later request this handler sends.
    handler.SetMaxResponseSize(1024);
    KV_RequestData request(Url("/big"), REQUEST_GET);
    const long result = handler.Get(request, session);
    // The result is neither 0 nor an HTTP status but a code between 1 and 99, and nothing of the
    // body is kept.
    EXPECT_GT(result, 0);
    EXPECT_LT(result, 100);
    EXPECT_FALSE(request.HasData());
}

// The destructor waits for a request still running on another thread.
TEST_F(HttpRequestHandlerTest, DestroyedWhileARequestRuns)
{
    // received opens once the server holds the request, and answer keeps the server from replying
    // until the test allows it.
    test_support::Gate received;
    test_support::Gate answer;
    server.Get("/slow", [&](const httplib::Request&, httplib::Response& response) {
        received.Open();
        answer.Wait();
        response.set_content("{}", "application/json");
    });
    // A separate handler, owned through a unique_ptr, so it can be destroyed on another thread
    // while Get is still running.
    auto own = std::make_unique<KV_HttpRequestHandler>(nullptr);
    KV_HttpRequestHandler* running = own.get();
    KV_RequestData request(Url("/slow"), REQUEST_GET);
    long result = -1;
    test_support::BoundedThread sender([&] { result = running->Get(request, session); });
    // Destruction must not begin before the request is in flight; otherwise the test would not
    // exercise the overlap.
    ASSERT_TRUE(received.Wait()) << "the server never received the request";
    // The answer is held until the destruction has begun, so it runs into the request.
    test_support::Gate destroying;
    test_support::BoundedThread destroyer([&] {
        destroying.Open();
        own.reset();
    });
    // destroying opens just before reset is called, and only then is the answer released.
    ASSERT_TRUE(destroying.Wait());
    answer.Open();
    destroyer.Join();
    sender.Join();
    // A result of 0 with data present shows the request completed normally. The destructor waited
    // for it instead of cutting it off.
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(request.HasData());
}

namespace {

// Redirect routes: one per way a server may send a client elsewhere.
class HttpRequestHandlerRedirectTest : public HttpRequestHandlerTest
{
protected:
    // Each redirect route answers both GET and POST with its own status and Location value.
    void SetUp() override
    {
        HttpRequestHandlerTest::SetUp();
        other.Get("/status/200", [](const httplib::Request&, httplib::Response& response) {
            response.set_content(R"({"from":"other"})", "application/json");
        });
        // The Location is absolute and points to the same scheme, host and port.
        Redirect("/redirect/same", 302, Url("/status/200"));
        // A relative Location resolves against the same server, to /status/201.
        Redirect("/redirect/relative", 301, "/status/201");
        // The other server listens on a different port, so it is a foreign origin.
        Redirect("/redirect/other", 302, other.Root() + "/status/200");
        Redirect("/redirect/localhost", 302, "https://localhost:" + std::to_string(server.Port()) + "/status/200");
        // The same host and port, but plain http.
        Redirect("/redirect/http", 302, "http://127.0.0.1:" + std::to_string(server.Port()) + "/status/200");
        // Points back at itself, so following it never ends on its own.
        Redirect("/redirect/loop", 302, Url("/redirect/loop"));
        Redirect("/redirect/307", 307, Url("/status/200"));
        // chain/n sends to chain/n-1; chain/0 answers.
        server.Get(R"(/redirect/chain/(\d+))", [this](const httplib::Request& request, httplib::Response& response) {
            // From chain/n, reaching chain/0 takes n redirects; chain/5 takes five hops and
            // chain/6 takes six.
            const int left = std::stoi(request.matches[1]);
            if (left == 0)
                return response.set_content("{}", "application/json");
            response.status = 307;
            response.set_header("Location", Url("/redirect/chain/" + std::to_string(left - 1)));
        });
    }

    // Registers one handler for GET and POST, so credential tests can post to the same paths.
    void Redirect(const std::string& path, int status, const std::string& location)
    {
        const auto answer = [status, location](const httplib::Request&, httplib::Response& response) {
            response.status = status;
            response.set_header("Location", location);
        };
        server.Get(path, answer);
        server.Post(path, answer);
    }

    // A second loopback server. Its empty request list proves that no redirect crossed origins.
    LoopbackServer other;
};

} // namespace

// Requests without credentials follow a few redirects, over HTTPS and to
// their own origin only; a redirect not followed is the result.
TEST_F(HttpRequestHandlerRedirectTest, OnlyAFewToTheSameOrigin)
{
    // Each case names a path, the expected result and the expected body. A redirect that is not
    // followed returns its own status with an empty body.
    const struct
    {
        const char* path;
        long result;
        const char* body;
    } cases[] = {
        {"/redirect/same", 0, R"({"message":"answer"})"},
        {"/redirect/relative", 0, R"({"message":"answer"})"},
        {"/redirect/chain/5", 0, "{}"},
        {"/redirect/chain/6", 307, ""},
        {"/redirect/other", 302, ""},
        {"/redirect/localhost", 302, ""},
        {"/redirect/http", 302, ""},
        {"/redirect/loop", 302, ""},
    };
    // SCOPED_TRACE tags any failure with its path, since every case shares one loop.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.path);
        KV_RequestData request(Url(c.path), REQUEST_GET);
        EXPECT_EQ(handler.Get(request, session), c.result);
        EXPECT_STREQ(reinterpret_cast<const char*>(request.GetBuffer()), c.body);
    }
    EXPECT_TRUE(other.Requests().empty());
    // The loop is requested once at first and then once for each followed redirect. The chain
    // cases imply that five hops are allowed and a sixth is not.
    EXPECT_EQ(server.Requests("GET", "/redirect/loop").size(), 1u + KV_HttpRequestHandler::MAX_REDIRECTS);
    // chain/0 is reached only from chain/5; chain/6 stops one hop earlier.
    EXPECT_EQ(server.Requests("GET", "/redirect/chain/0").size(), 1u);
    // Only the followed redirects reached the target (once through 127.0.0.1, never as localhost or plain HTTP).
    EXPECT_EQ(server.Requests("GET", "/status/200").size(), 1u);
    // A refusal leaves this marker in the log.
    EXPECT_NE(Log().find("[redirect refused]"), std::string::npos);
}

// A request with credentials follows no redirect, not even to its own origin.
TEST_F(HttpRequestHandlerRedirectTest, NeverWithCredentials)
{
    // The form body holds a client secret, so a 307 that would keep the method and body is not
    // followed.
    KV_RequestData form(Url("/redirect/307"), REQUEST_FORM);
    EXPECT_EQ(handler.Post(form, std::string("grant_type=refresh_token&refresh_token=r&client_secret=s"), session),
              307);

    // A fresh session with bearer authentication, kept apart from the fixture session.
    KV_HttpSession bearer;
    bearer.SetAuthenticationType(1);
    KV_TokenData token;
    token.SetAccessToken("tok");
    bearer.SetToken(token);
    KV_RequestData authorised(Url("/redirect/same"), REQUEST_GET);
    EXPECT_EQ(handler.Get(authorised, bearer), 302);

    KV_HttpSession extra;
    // A session that has only extra headers also counts as carrying credentials, so its redirect
    // is refused as well.
    extra.SetExtraHeaders({KV_HttpHeader{"X-Api-Key", "k"}});
    KV_RequestData keyed(Url("/redirect/same"), REQUEST_GET);
    EXPECT_EQ(handler.Get(keyed, extra), 302);

    EXPECT_TRUE(server.Requests("GET", "/status/200").empty());
    EXPECT_TRUE(server.Requests("POST", "/status/200").empty());
    EXPECT_NE(Log().find("carries credentials"), std::string::npos);
}

TEST(HttpRequestHandlerOriginTest, SchemeHostAndPort)
{
    const struct
    {
        const char* first;
        const char* second;
        bool same;
    } cases[] = {
        {"https://a.org/x", "https://a.org:443/y?z", true},
        {"https://A.org/x", "HTTPS://a.ORG/", true},
        {"https://a.org/x", "https://a.org:8443/x", false},
        {"https://a.org/x", "http://a.org/x", false},
        {"https://a.org/x", "https://b.a.org/x", false},
        {"https://a.org/x", "https://a.org@b.org/x", false},
        {"https://a.org/x", "/x", false},
        {"https://a.org/x", "", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KV_HttpRequestHandler::IsSameOrigin(c.first, c.second), c.same) << c.first << " " << c.second;
}

// A chunked answer is cut off at the record's cap while it streams.
TEST_F(HttpRequestHandlerTest, ChunkedAnswerBeyondTheCapIsRefusedWhileItStreams)
{
    // Streams 4096-byte chunks of spaces until 64 MiB. The cap of 100000 bytes is passed during
    // the 25th chunk, since 25 × 4096 = 102400.
    server.Get("/chunked", [](const httplib::Request&, httplib::Response& response) {
        response.set_chunked_content_provider("application/json", [](size_t offset, httplib::DataSink& sink) {
            if (offset >= (size_t(64) << 20))
                sink.done();
            else if (!sink.write(std::string(4096, ' ').data(), 4096))
                return false;
            return true;
        });
    });
    KV_RequestData request(Url("/chunked"), REQUEST_GET);
    request.SetMaxContentSize(100000);
    // The cap on the record ends the transfer with CURLE_FILESIZE_EXCEEDED, and the partial body
    // is dropped.
    EXPECT_EQ(handler.Get(request, session), CURLE_FILESIZE_EXCEEDED);
    EXPECT_FALSE(request.HasData());
    EXPECT_NE(Log().find("answer larger than 100000 bytes refused"), std::string::npos);
    // An answer was had: nothing is repeated.
    EXPECT_EQ(Log().find("determining retry"), std::string::npos);
}

// A server that takes the connection but never answers ends the call at the
// connect limit; one that stalls mid-answer ends it at the low-speed limit.
TEST_F(HttpRequestHandlerTest, SilentAndStallingServersEndTheCall)
{
    // The listener accepts the connection but never answers, so the call can end only by a
    // timeout.
    test_support::SilentListener silent;
    // A connect limit of 1 second; the BoundedThread's Finished check ensures the call returned
    // instead of hanging.
    handler.SetConnectTimeout(1);
    long result = -1;
    test_support::BoundedThread connecting([&] {
        KV_RequestData request(silent.Root() + "/status/200", REQUEST_GET);
        result = handler.Get(request, session);
    });
    EXPECT_TRUE(connecting.Finished());
    connecting.Join();
    EXPECT_EQ(result, CURLE_OPERATION_TIMEDOUT);

    // Held through a shared_ptr, so the route and its content provider hold their own copies of
    // the gate.
    auto released = std::make_shared<test_support::Gate>();
    server.Get("/stall", [released](const httplib::Request&, httplib::Response& response) {
        response.set_chunked_content_provider("application/json", [released](size_t, httplib::DataSink& sink) {
            // Three bytes arrive, then the provider blocks. The transfer stays below 1000 bytes
            // per second for 1 second and ends with CURLE_OPERATION_TIMEDOUT.
            sink.write("[1,", 3);
            released->Wait();
            return false;
        });
    });
    handler.SetLowSpeedLimit(1000, 1);
    result = -1;
    test_support::BoundedThread receiving([&] {
        KV_RequestData request(Url("/stall"), REQUEST_GET);
        result = handler.Get(request, session);
    });
    EXPECT_TRUE(receiving.Finished());
    // Opened only after the client has returned, so the blocked server thread can finish.
    released->Open();
    receiving.Join();
    EXPECT_EQ(result, CURLE_OPERATION_TIMEDOUT);
}

// EncodeURI keeps letters, digits and -._~ as they are. Every other byte becomes %XX with
// upper-case hex, including '%' and each byte of a UTF-8 sequence. An empty input stays empty.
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

    // As one path segment, the dot names are encoded too.
    const std::pair<std::string, std::string> segments[] = {
        {".", "%2E"}, {"..", "%2E%2E"}, {"...", "..."}, {"a.b", "a.b"}, {"../x", "..%2Fx"}};
    // As a path segment, "." and ".." are encoded in full and "..." is kept. A slash is always
    // encoded, so "../x" stays one segment.
    for (const auto& c : segments)
        EXPECT_EQ(KV_HttpRequestHandler::EncodePathSegment(c.first), c.second) << c.first;
}

} // namespace test_KV_HttpRequestHandler
