#pragma once

typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitWebContext WebKitWebContext;

// A web view whose right-click menu never opens.
class WkWebViewWithoutContextMenu
{
public:
    // The new web view widget (floating reference) on the given context.
    static GtkWidget* Create(WebKitWebContext* context);
};
