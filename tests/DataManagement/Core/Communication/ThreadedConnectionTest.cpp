/*
 * Runs KV_BcfApi from many threads at once. In one test, ten threads fetch an access token while
 * the session holds only a refresh token, and the loopback identity provider must receive exactly
 * one token request whose access token every thread gets. In the other, eight threads append log
 * entries, and each entry must appear once, whole.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "FakeProjectManager.h"
#include "KV_BcfApi.h"
#include "LoopbackIdentityProvider.h"
#include "LoopbackServer.h"
#include "StringConversions.h"
#include "TestCa.h"

namespace test_ThreadedConnection {

using namespace Korvalith_internal;

// Ten callers meet an expiring token: one renewal is sent, and every caller
// takes its token.
TEST(ThreadedConnectionTest, ExpiringTokenIsRenewedOnce)
{
    // Trusts the test CA so that TLS to the loopback server verifies.
    test_support::TestCa::Trust();
    setenv("TOPIQA_CLIENT_SECRET", "sec", 1);
    test_support::LoopbackServer server;
    test_support::FakeProjectManager manager;
    KV_BcfApi api(&manager, L"token");
    const std::wstring serverText = VARZO::StringConversions::StringToWstring(server.Authority());
    api.SetClientId(serverText, L"AC");
    // The client identity and secret match the "AC" client id and the "sec" secret set above.
    test_support::LoopbackIdentityProvider idp(server, "varzo_client:AC:" + server.Authority(), "sec");
    // The 100 ms delay keeps the first renewal in flight while the other threads arrive, so any
    // unsynchronized renewal would show as extra posts.
    idp.SetTokenDelayMs(100);
    api.SetupConnection(serverText);
    ASSERT_EQ(api.Connect(L"me@x.org"), KV_LoginFlow::AuthorizationCode);
    // A token holding only a refresh token, which the callers must renew.
    KV_TokenData expired;
    expired.SetRefreshToken(idp.AddRefreshToken());
    api.GetSession().SetToken(expired);

    std::vector<std::string> seen(10);
    std::vector<std::thread> callers;
    for (size_t i = 0; i < seen.size(); ++i)
        callers.emplace_back([&, i] { seen[i] = api.GetAccessToken(); });
    for (std::thread& caller : callers)
        caller.join();

    EXPECT_EQ(idp.TokenPosts(), 1);
    ASSERT_EQ(idp.AccessTokens().size(), 1u);
    for (const std::string& token : seen)
        EXPECT_EQ(token, idp.AccessTokens()[0]);
}

TEST(ThreadedConnectionTest, ConcurrentLogEntriesStayWhole)
{
    // Logging needs no project manager, so null is passed.
    KV_BcfApi api(nullptr, L"token");
    const int threads = 8;
    const int entries = 200;
    std::vector<std::thread> writers;
    for (int t = 0; t < threads; ++t)
        writers.emplace_back([&api, t] {
            for (int i = 0; i < entries; ++i)
                api.AddConnectionLog(L"entry " + std::to_wstring(t) + L"-" + std::to_wstring(i) + L" end");
        });
    for (std::thread& writer : writers)
        writer.join();

    const std::wstring log = api.GetConnectionLog();
    std::set<std::wstring> found;
    size_t start = 0;
    for (;;)
    {
        // Splits the log at each CRLF. An entry torn or merged by another thread would leave a
        // piece matching no expected text.
        const size_t end = log.find(L"\r\n", start);
        found.insert(log.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start));
        if (end == std::wstring::npos)
            break;
        start = end + 2;
    }
    // 8 × 200 gives 1,600 distinct whole entries.
    EXPECT_EQ(found.size(), static_cast<size_t>(threads * entries));
    for (int t = 0; t < threads; ++t)
        for (int i = 0; i < entries; ++i)
            EXPECT_EQ(found.count(L"entry " + std::to_wstring(t) + L"-" + std::to_wstring(i) + L" end"), 1u);
}

} // namespace test_ThreadedConnection
