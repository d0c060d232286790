#include <gtest/gtest.h>

#include <string>

#include "LoginNavigation.h"

namespace {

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
        {"https://srv/anything?code=abc", "", "code", false, DialogResultCancel, ""},
    };
    for (const NavigationCase& c : cases)
    {
        const LoginNavigation navigation = WatchNavigation(c.address, c.redirect, c.key);
        EXPECT_EQ(navigation.finished, c.finished) << c.address;
        EXPECT_EQ(navigation.result, c.result) << c.address;
        EXPECT_EQ(navigation.value, c.value) << c.address;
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
    EXPECT_DOUBLE_EQ(Korvalith_LoginVersionNumber, 1.0);
}
