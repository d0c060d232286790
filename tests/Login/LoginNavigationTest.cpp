/*
 * Table-driven checks of the pure decisions behind the login window, none of which needs a
 * display. WatchNavigation says whether an address is the redirect and pulls out the value of the
 * named query key. DecideNavigation also says whether the web view may follow an address at all.
 * ParseLoginAddress splits an address into scheme, host, port and path. ShowLoginForm is called
 * with addresses that are not https, which it refuses before any window exists, and the size and
 * response value types are read back.
 */
#include <gtest/gtest.h>

#include <string>

#include "LoginNavigation.h"

namespace test_LoginNavigation {

namespace {

// One row of the WatchAndLookup table: the address seen, the redirect address, the query key to
// pull, and the expected finished flag, result and value.
struct NavigationCase
{
    std::string address;
    std::string redirect;
    std::string key;
    bool finished;
    DialogResult result;
    std::string value;
};

} // namespace

TEST(LoginNavigationTest, WatchAndLookup)
{
    const std::string r = "https://srv/identity/oauthredirect_remember_me";
    // As the rows show, the key matches in any letter case, the value is percent-decoded, the
    // first of repeated keys wins, and the fragment is dropped. A missing or empty key still
    // finishes with Ok and an empty value. An error parameter makes the result Cancel even beside
    // a code, and on the redirect's host it ends the login off the redirect path too. Scheme and
    // host compare in any case but the path does not. A written-out 443 still matches, and an
    // empty redirect never does.
    const NavigationCase cases[] = {
        {"https://srv/login?x=1", r, "code", false, DialogResultCancel, ""},
        {r + "?code=abc", r, "code", true, DialogResultOk, "abc"},
        {r + "?Code=xyz", r, "code", true, DialogResultOk, "xyz"},
        {r + "?CODE=abc&state=1", r, "code", true, DialogResultOk, "abc"},
        {r + "?code=a%2Fb", r, "code", true, DialogResultOk, "a/b"},
        {r + "?code=c%2B%2F%3D1", r, "code", true, DialogResultOk, "c+/=1"},
        {r + "?code=first&code=second", r, "code", true, DialogResultOk, "first"},
        {r + "?state=1", r, "code", true, DialogResultOk, ""},
        {r + "?code", r, "code", true, DialogResultOk, ""},
        {r + "?code=", r, "code", true, DialogResultOk, ""},
        {r, r, "code", true, DialogResultOk, ""},
        {r + "?code=abc#frag", r, "code", true, DialogResultOk, "abc"},
        {r + "?error=access_denied", r, "code", true, DialogResultCancel, ""},
        {r + "?code=abc&error=access_denied", r, "code", true, DialogResultCancel, "abc"},
        {"https://srv/fail?error=access_denied", r, "code", true, DialogResultCancel, ""},
        {"HTTPS://SRV/IDENTITY/OAUTHREDIRECT_REMEMBER_ME?code=abc", r, "code", false, DialogResultCancel, ""},
        {"HTTPS://SRV/identity/oauthredirect_remember_me?code=abc", r, "code", true, DialogResultOk, "abc"},
        {"https://srv:443/identity/oauthredirect_remember_me?code=abc", r, "code", true, DialogResultOk, "abc"},
        {"https://srv/anything?code=abc", "", "code", false, DialogResultCancel, ""},
        // Only the redirect address itself ends the login, not one that holds its text.
        {"http://srv/identity/oauthredirect_remember_me?code=abc", r, "code", false, DialogResultCancel, ""},
        {"https://evil.example/identity/oauthredirect_remember_me?code=abc", r, "code", false, DialogResultCancel, ""},
        {"https://evil.example/?to=" + r + "&code=abc", r, "code", false, DialogResultCancel, ""},
        {"http://evil.example/x?to=" + r + "?code=abc", r, "code", false, DialogResultCancel, ""},
        {"https://srv:8443/identity/oauthredirect_remember_me?code=abc", r, "code", false, DialogResultCancel, ""},
        {"https://srv.evil.example/identity/oauthredirect_remember_me?code=abc", r, "code", false, DialogResultCancel,
         ""},
        {"https://srv@evil.example/identity/oauthredirect_remember_me?code=abc", r, "code", false, DialogResultCancel,
         ""},
        {r + "/more?code=abc", r, "code", false, DialogResultCancel, ""},
    };
    for (const NavigationCase& c : cases)
    {
        const LoginNavigation navigation = WatchNavigation(c.address, c.redirect, c.key);
        EXPECT_EQ(navigation.finished, c.finished) << c.address;
        EXPECT_EQ(navigation.result, c.result) << c.address;
        EXPECT_EQ(navigation.value, c.value) << c.address;
    }
}

// Where the sign-in page may go: https on the sign-in host or the redirect
// host (host and port) only; the redirect ends the login without loading.
TEST(LoginNavigationTest, DecideNavigation)
{
    // Rows on login.srv with other paths are followed, so the sign-in address's own path and query
    // do not limit where the page may go.
    const std::string login = "https://login.srv/authorize?client_id=c";
    const std::string r = "https://srv/identity/oauthredirect_remember_me";
    // Followed: https on the sign-in host or the redirect host, in any letter case, with or
    // without 443 written out, plus about:blank. The redirect itself is not followed but finishes
    // with its code. An error on the sign-in host is followed and finishes cancelled, while an
    // error elsewhere does neither. Refused outright: plain http, another port, lookalike hosts,
    // user info before another host, javascript, data and file addresses, a port above 65535 and
    // the empty string.
    const struct
    {
        std::string address;
        bool follow;
        bool finished;
        DialogResult result;
        std::string value;
    } cases[] = {
        {login, true, false, DialogResultCancel, ""},
        {"https://login.srv/account/signin?x=1", true, false, DialogResultCancel, ""},
        {"HTTPS://Login.Srv:443/next", true, false, DialogResultCancel, ""},
        {"https://srv/bcf/start", true, false, DialogResultCancel, ""},
        {"about:blank", true, false, DialogResultCancel, ""},
        {r + "?code=c1&state=s", false, true, DialogResultOk, "c1"},
        {r + "?error=access_denied", false, true, DialogResultCancel, ""},
        {"https://login.srv/fail?error=access_denied", true, true, DialogResultCancel, ""},
        {"http://login.srv/next", false, false, DialogResultCancel, ""},
        {"http://srv/identity/oauthredirect_remember_me?code=c1", false, false, DialogResultCancel, ""},
        {"https://login.srv:8443/next", false, false, DialogResultCancel, ""},
        {"https://evil.example/?to=" + r + "?code=c1", false, false, DialogResultCancel, ""},
        {"https://evil.example/?error=access_denied", false, false, DialogResultCancel, ""},
        {"https://login.srv.evil.example/", false, false, DialogResultCancel, ""},
        {"https://login.srv@evil.example/", false, false, DialogResultCancel, ""},
        {"https://evil.example/@login.srv/", false, false, DialogResultCancel, ""},
        {"javascript:location='https://evil.example'", false, false, DialogResultCancel, ""},
        {"data:text/html,<p>x</p>", false, false, DialogResultCancel, ""},
        {"file:///etc/passwd", false, false, DialogResultCancel, ""},
        {"https://login.srv:99999/", false, false, DialogResultCancel, ""},
        {"", false, false, DialogResultCancel, ""},
    };
    for (const auto& c : cases)
    {
        // The arguments are the address, the sign-in address, the redirect address and the query
        // key, in that order.
        const LoginNavigation navigation = DecideNavigation(c.address, login, r, "code");
        EXPECT_EQ(navigation.follow, c.follow) << c.address;
        EXPECT_EQ(navigation.finished, c.finished) << c.address;
        EXPECT_EQ(navigation.result, c.result) << c.address;
        EXPECT_EQ(navigation.value, c.value) << c.address;
    }
}

TEST(LoginNavigationTest, ParseLoginAddress)
{
    // Hosts are lowercased while paths keep their case, and query and fragment are dropped. A
    // missing path becomes "/", and a missing or empty port takes the scheme's default, 443 or 80.
    // User info is removed, and an IPv6 host keeps its brackets. A non-numeric port, a port above
    // 65535, an empty host or a missing scheme makes the address invalid.
    const struct
    {
        std::string address;
        bool valid;
        std::string scheme;
        std::string host;
        int port;
        std::string path;
    } cases[] = {
        {"https://Srv.Example/a/B?x#y", true, "https", "srv.example", 443, "/a/B"},
        {"http://srv", true, "http", "srv", 80, "/"},
        {"https://127.0.0.1:8443?x=1", true, "https", "127.0.0.1", 8443, "/"},
        {"https://user:pw@srv:1/p", true, "https", "srv", 1, "/p"},
        {"https://[::1]:444/p", true, "https", "[::1]", 444, "/p"},
        {"https://[::1]/p", true, "https", "[::1]", 443, "/p"},
        {"https://srv:/p", true, "https", "srv", 443, "/p"},
        {"https://srv:x/p", false, "https", "srv", -1, ""},
        {"https://srv:123456/p", false, "https", "srv", -1, ""},
        {"https:///p", false, "https", "", -1, ""},
        {"srv/p", false, "", "", -1, ""},
        {"://srv/p", false, "", "", -1, ""},
    };
    for (const auto& c : cases)
    {
        const LoginAddress parsed = ParseLoginAddress(c.address);
        EXPECT_EQ(parsed.valid, c.valid) << c.address;
        // For invalid rows only the flag is compared; their other fields are not checked.
        if (!c.valid)
            continue;
        EXPECT_EQ(parsed.scheme, c.scheme) << c.address;
        EXPECT_EQ(parsed.host, c.host) << c.address;
        EXPECT_EQ(parsed.port, c.port) << c.address;
        EXPECT_EQ(parsed.path, c.path) << c.address;
    }
}

// A sign-in page over plain http is refused before any window or display is needed.
TEST(LoginNavigationTest, NonHttpsSignInAddressIsAnError)
{
    // None of these is https: one is plain http, one ftp and one has no scheme at all. Each gives
    // DialogResultError with an empty address.
    for (const std::string address : {"http://127.0.0.1:1/signin", "ftp://127.0.0.1/signin", "127.0.0.1/signin"})
    {
        const WebViewResponse response = ShowLoginForm(address, "https://127.0.0.1:1/done", "code", LoginFormSize());
        EXPECT_EQ(response.GetDialogResult(), DialogResultError) << address;
        EXPECT_EQ(response.GetAddress(), "") << address;
    }
}

TEST(LoginNavigationTest, SizeAndResponseValues)
{
    LoginFormSize size(800, 600);
    EXPECT_EQ(size.GetWidth(), 800);
    EXPECT_EQ(size.GetHeight(), 600);
    const WebViewResponse response(DialogResultOk, "value");
    EXPECT_EQ(response.GetDialogResult(), DialogResultOk);
    EXPECT_EQ(response.GetReturnValue(), "value");
    EXPECT_EQ(response.GetAddress(), "");
    // Built with two arguments, a response has an empty address; the three-argument form keeps the
    // address it is given.
    EXPECT_EQ(WebViewResponse(DialogResultOk, "v", "https://srv/r?code=v").GetAddress(), "https://srv/r?code=v");
    EXPECT_DOUBLE_EQ(Korvalith_LoginVersionNumber, 1.0);
}

} // namespace test_LoginNavigation
