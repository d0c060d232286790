/*
 * Shows a modal GTK window with a WebKit view on the sign-in address and runs a main loop until
 * the login ends. WebKit signals reach Login through the handlers below, each given the Login as
 * user data; navigation requests and finished loads go through DecideNavigation, and Finish
 * records the result when it reports the login finished. Every ending sets closing and schedules
 * the window's close on idle; its destroy handler then schedules the loop's quit, so RunModal
 * returns only after the window is gone.
 */
#include "Login.h"

#include <cstdlib>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "LoginNavigation.h"
#include "WkWebViewWithoutContextMenu.h"

namespace {

// A certificate the web view accepts for one host only, for a server whose
// certificate is not in the system store (test servers); TLS errors are
// otherwise never ignored.
const char* const SETTING_TRUSTED_CERT = "TOPIQA_LOGIN_TRUSTED_CERT";
const char* const SETTING_TRUSTED_HOST = "TOPIQA_LOGIN_TRUSTED_HOST";
const char* const LOG_DOMAIN = "KorvalithLogin";

// Does nothing unless both environment settings are set and non-empty; a certificate file that
// cannot be read is dropped without a message, and the view then treats that server like any
// other.
void AllowConfiguredCertificate(WebKitWebContext* context)
{
    const char* path = std::getenv(SETTING_TRUSTED_CERT);
    const char* host = std::getenv(SETTING_TRUSTED_HOST);
    if (path == nullptr || host == nullptr || *path == 0 || *host == 0)
        return;
    GError* error = nullptr;
    GTlsCertificate* certificate = g_tls_certificate_new_from_file(path, &error);
    if (certificate == nullptr)
    {
        g_clear_error(&error);
        return;
    }
    webkit_web_context_allow_tls_certificate_for_host(context, certificate, host);
    g_object_unref(certificate);
}

// Only the finished load is passed on, with an empty address when the view reports none.
void OnLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer self)
{
    if (event != WEBKIT_LOAD_FINISHED)
        return;
    const char* uri = webkit_web_view_get_uri(view);
    static_cast<Login*>(self)->DidFinishNavigation(uri != nullptr ? uri : "");
}

// Every navigation and new window passes here first: the page may go only
// where DecideNavigation allows, and the redirect ends the login before it
// loads.
gboolean OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer self)
{
    // Responses are left to WebKit: returning FALSE lets the default handling decide them.
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE)
        return FALSE;
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    // New-window requests are decided too, so a redirect aimed at a new window still ends the
    // login, though only in-window navigations are ever used.
    const bool follow = static_cast<Login*>(self)->DecideNavigation(uri != nullptr ? uri : "");
    // The window has no room for another one.
    if (follow && type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION)
        webkit_policy_decision_use(decision);
    else
        webkit_policy_decision_ignore(decision);
    return TRUE;
}

gboolean OnLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar*, GError* error, gpointer self)
{
    // A navigation replaced by another one is no failure.
    if (!g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED)
        && !g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE))
        static_cast<Login*>(self)->DidFailSignInPage();
    return FALSE;
}

gboolean OnTlsFailed(WebKitWebView*, gchar*, GTlsCertificate*, GTlsCertificateFlags, gpointer self)
{
    static_cast<Login*>(self)->DidFailSignInPage();
    return FALSE;
}

void OnDestroy(GtkWidget*, gpointer self)
{
    static_cast<Login*>(self)->WindowWillClose();
}

// G_SOURCE_REMOVE makes each idle callback run once.
gboolean QuitLoop(gpointer loop)
{
    g_main_loop_quit(static_cast<GMainLoop*>(loop));
    return G_SOURCE_REMOVE;
}

gboolean CloseWindow(gpointer window)
{
    gtk_window_close(GTK_WINDOW(window));
    return G_SOURCE_REMOVE;
}

} // namespace

Login::Login(std::string url, std::string redirect, std::string key)
    : loginUrl(std::move(url)), redirectUrlToFind(std::move(redirect)), lookupKey(std::move(key))
{
}

// The window is still set here only if RunModal did not destroy it.
Login::~Login()
{
    if (window != nullptr)
        gtk_widget_destroy(window);
    if (loop != nullptr)
        g_main_loop_unref(loop);
}

void Login::RunModal(LoginFormSize size)
{
    // An ephemeral context keeps its cookies and cache in memory only, so nothing from this
    // sign-in outlives the view.
    WebKitWebContext* context = webkit_web_context_new_ephemeral();
    AllowConfiguredCertificate(context);

    window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "Korvalith Login");
    gtk_window_set_default_size(GTK_WINDOW(window), designedWidth, designedHeight);
    gtk_window_set_keep_above(GTK_WINDOW(window), TRUE);
    gtk_window_set_modal(GTK_WINDOW(window), TRUE);
    // The given size replaces the designed default only when both sides are non-zero.
    if (size.GetWidth() != 0 && size.GetHeight() != 0)
        gtk_window_resize(GTK_WINDOW(window), size.GetWidth(), size.GetHeight());

    GtkWidget* view = WkWebViewWithoutContextMenu::Create(context);
    g_object_unref(context);
    gtk_container_add(GTK_CONTAINER(window), view);
    g_signal_connect(view, "decide-policy", G_CALLBACK(OnDecidePolicy), this);
    g_signal_connect(view, "load-changed", G_CALLBACK(OnLoadChanged), this);
    g_signal_connect(view, "load-failed", G_CALLBACK(OnLoadFailed), this);
    g_signal_connect(view, "load-failed-with-tls-errors", G_CALLBACK(OnTlsFailed), this);
    g_signal_connect(window, "destroy", G_CALLBACK(OnDestroy), this);

    // The sign-in page starts loading before the window shows.
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), loginUrl.c_str());
    gtk_widget_show_all(window);
    gtk_window_present(GTK_WINDOW(window));

    loop = g_main_loop_new(nullptr, FALSE);
    g_main_loop_run(loop);

    // Normally already null, cleared by WindowWillClose when the destroy signal ran.
    if (window != nullptr)
    {
        gtk_widget_destroy(window);
        window = nullptr;
    }
    // Let the web view's last events drain before the caller goes on (a
    // bounded number, since timers of the web view may stay ready).
    for (int i = 0; i < 100 && g_main_context_iteration(nullptr, FALSE); ++i)
    {
    }
}

// Once closing, every request is refused so nothing more loads while the window closes; a
// navigation that finishes the login is refused too, so the redirect page itself never loads.
bool Login::DecideNavigation(const std::string& address)
{
    if (closing)
        return false;
    const LoginNavigation navigation = ::DecideNavigation(address, loginUrl, redirectUrlToFind, lookupKey);
    if (!navigation.follow && !navigation.finished)
        g_log(LOG_DOMAIN, G_LOG_LEVEL_INFO, "navigation refused: it leaves the sign-in and redirect hosts");
    Finish(navigation, address);
    return navigation.follow && !navigation.finished;
}

void Login::DidFinishNavigation(const std::string& address)
{
    if (closing)
        return;
    // Set before Finish so that from now on DidFailSignInPage ignores failures: only the first
    // page failing ends the login with an error.
    pageLoaded = true;
    Finish(::DecideNavigation(address, loginUrl, redirectUrlToFind, lookupKey), address);
}

void Login::Finish(const LoginNavigation& navigation, const std::string& address)
{
    // Unfinished navigations change nothing; a finished one stores its result, value and address
    // before the close is scheduled.
    if (!navigation.finished)
        return;
    dialogResult = navigation.result;
    returnValue = navigation.value;
    finishedAddress = address;
    CloseSoon();
}

void Login::DidFailSignInPage()
{
    if (closing || pageLoaded)
        return;
    dialogResult = DialogResultError;
    CloseSoon();
}

// The widget is being destroyed, so the pointer is dropped at once and neither CloseSoon nor the
// destructor touches it again.
void Login::WindowWillClose()
{
    window = nullptr;
    closing = true;
    // The loop ends once the close has completed.
    if (loop != nullptr)
        g_idle_add(QuitLoop, loop);
}

// The close runs from the main loop after the current WebKit signal handler has returned, not
// inside it.
void Login::CloseSoon()
{
    closing = true;
    if (window != nullptr)
        g_idle_add(CloseWindow, window);
}
