/*
 * Creates a web view on the given context whose context-menu signal is answered by
 * RefuseContextMenu.
 */
#include "WkWebViewWithoutContextMenu.h"

#include <webkit2/webkit2.h>

namespace {

gboolean RefuseContextMenu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer)
{
    // TRUE stops WebKit from showing the menu.
    return TRUE;
}

} // namespace

GtkWidget* WkWebViewWithoutContextMenu::Create(WebKitWebContext* context)
{
    GtkWidget* view = webkit_web_view_new_with_context(context);
    g_signal_connect(view, "context-menu", G_CALLBACK(RefuseContextMenu), nullptr);
    return view;
}
