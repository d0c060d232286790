/*
 * Opens the real WebKit login window with ShowLoginForm against a LoopbackServer. Its /signin page
 * redirects straight to the redirect path with a code, its /stay page never leaves, and its
 * redirect page just answers. ShowLoginForm returns only once its window closes. Tests that expect
 * no redirect therefore schedule CloseAllWindows on the GLib main loop: after a fixed delay, on
 * the first logged refusal, or at a 60-second bound. The tests check the result, the returned
 * value and address, and the errors for an unreachable page and a refused certificate.
 */
#include <gtest/gtest.h>

#include <iterator>
#include <string>

#include <gtk/gtk.h>
#include <httplib.h>

#include "LoginForm.h"
#include "LoopbackServer.h"
#include "TestCa.h"

namespace test_LoginWindow {

using test_support::LoopbackServer;

namespace {

const std::string redirectPath = "/identity/oauthredirect_remember_me";

class LoginWindowTest : public ::testing::Test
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
        server.Get(redirectPath, [](const httplib::Request&, httplib::Response& response) {
            response.set_content("<html><body>done</body></html>", "text/html");
        });
        server.Get("/signin", [this](const httplib::Request&, httplib::Response& response) {
            // The redirect spells the key "Code" and adds a state. The expected "xyz" therefore
            // shows the key matching in any case, and the returned address keeps the full query
            // unchanged.
            response.set_redirect(server.Root() + redirectPath + "?Code=xyz&state=1");
        });
        server.Get("/stay", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("<html><body>Sign in</body></html>", "text/html");
        });
    }

    std::string Redirect() const { return server.Root() + redirectPath; }

    LoopbackServer server;
};

// Returns G_SOURCE_REMOVE, so as an idle or timeout source it runs once. Only the list is freed,
// because gtk_window_list_toplevels adds no references to the windows in it.
gboolean CloseAllWindows(gpointer)
{
    GList* windows = gtk_window_list_toplevels();
    for (GList* item = windows; item != nullptr; item = item->next)
        gtk_window_close(GTK_WINDOW(item->data));
    g_list_free(windows);
    return G_SOURCE_REMOVE;
}

} // namespace

TEST_F(LoginWindowTest, RedirectEndsTheLoginWithItsCode)
{
    const WebViewResponse response = ShowLoginForm(server.Root() + "/signin", Redirect(), "code", LoginFormSize(0, 0));
    EXPECT_EQ(response.GetDialogResult(), DialogResultOk);
    EXPECT_EQ(response.GetReturnValue(), "xyz");
    EXPECT_EQ(response.GetAddress(), Redirect() + "?Code=xyz&state=1");
}

// The window shows no address: a page may not lead it to another host or to
// plain http, and an address elsewhere that holds the redirect's text does
// not end the login. Each refusal is logged; the test closes the window then.
TEST_F(LoginWindowTest, NavigationElsewhereIsRefused)
{
    LoopbackServer elsewhere;
    elsewhere.Get("/phish", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("<html><body>elsewhere</body></html>", "text/html");
    });
    test_support::ClosedPort closed;
    // Each target carries the full redirect address and a code in its query, and that must not end
    // the login.
    const std::string lure = "?to=" + Redirect() + "&code=evil";
    // Three ways out: https to another server, plain http to a port nothing listens on, and plain
    // http to this server's own redirect path.
    const std::string targets[] = {
        elsewhere.Root() + "/phish" + lure,
        "http://127.0.0.1:" + std::to_string(closed.Port()) + "/phish" + lure,
        "http://127.0.0.1:" + std::to_string(server.Port()) + redirectPath + "?code=evil",
    };
    for (size_t i = 0; i < std::size(targets); ++i)
    {
        const std::string& target = targets[i];
        // A new path each round, since the handler registered for it carries that round's target.
        const std::string page = "/leave" + std::to_string(i);
        server.Get(page, [target](const httplib::Request&, httplib::Response& response) {
            response.set_content("<html><body><script>location.href = '" + target + "';</script></body></html>",
                                 "text/html");
        });
        int refusals = 0;
        const guint handler = g_log_set_handler(
            "KorvalithLogin", G_LOG_LEVEL_INFO,
            [](const gchar*, GLogLevelFlags, const gchar*, gpointer count) {
                // Only the first logged message schedules the close. It goes through an idle
                // source, so the window closes from the main loop after the handler returns; later
                // messages are just counted.
                if ((*static_cast<int*>(count))++ == 0)
                    g_idle_add(CloseAllWindows, nullptr);
            },
            &refusals);
        // A bound only: the refusal closes the window long before.
        bool timedOut = false;
        const guint bound = g_timeout_add_seconds(
            60,
            [](gpointer flag) {
                *static_cast<bool*>(flag) = true;
                return CloseAllWindows(nullptr);
            },
            &timedOut);
        const WebViewResponse response = ShowLoginForm(server.Root() + page, Redirect(), "code", LoginFormSize());
        // A bound that fired has already removed itself by returning G_SOURCE_REMOVE, so only a
        // pending one is removed here.
        if (!timedOut)
            g_source_remove(bound);
        // The handler points at this round's local count, so it must be removed before the loop
        // moves on.
        g_log_remove_handler("KorvalithLogin", handler);
        EXPECT_FALSE(timedOut) << target;
        EXPECT_EQ(response.GetDialogResult(), DialogResultCancel) << target;
        EXPECT_EQ(response.GetReturnValue(), "") << target;
        EXPECT_GE(refusals, 1) << target;
    }
    EXPECT_TRUE(elsewhere.Requests().empty());
}

// The user closing the window: result 2 and no value.
TEST_F(LoginWindowTest, ClosedByTheUser)
{
    // /stay never redirects, so this timer is what ends ShowLoginForm.
    g_timeout_add(300, CloseAllWindows, nullptr);
    const WebViewResponse response = ShowLoginForm(server.Root() + "/stay", Redirect(), "code", LoginFormSize(800, 600));
    EXPECT_EQ(response.GetDialogResult(), DialogResultCancel);
    EXPECT_EQ(response.GetReturnValue(), "");
}

TEST_F(LoginWindowTest, UnreachableSignInPageIsAnError)
{
    test_support::ClosedPort closed;
    const WebViewResponse response = ShowLoginForm("https://127.0.0.1:" + std::to_string(closed.Port()) + "/signin",
                                                   Redirect(), "code", LoginFormSize(0, 0));
    EXPECT_EQ(response.GetDialogResult(), DialogResultError);
    EXPECT_EQ(response.GetReturnValue(), "");
}

// A certificate the test CA did not sign for this host is refused: the page
// never loads, TLS errors are not ignored.
TEST_F(LoginWindowTest, UntrustedCertificateIsRefused)
{
    setenv("TOPIQA_LOGIN_TRUSTED_HOST", "localhost", 1);
    const WebViewResponse response = ShowLoginForm(server.Root() + "/signin", Redirect(), "code", LoginFormSize(0, 0));
    test_support::TestCa::Trust();
    EXPECT_EQ(response.GetDialogResult(), DialogResultError);
}

} // namespace test_LoginWindow
