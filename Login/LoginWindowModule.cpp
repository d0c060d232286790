// Entry of the window module: loaded on the first login only, so that
// processes which never show the window do not load GTK and WebKit.
#include <string>

#include <gtk/gtk.h>

#include "Login.h"
#include "LoginForm.h"

extern "C" KORVALITH_LOGIN_EXPORT int KorvalithLoginWindowShow(const char* loginUrl, const char* redirectUrlToFind,
                                                               const char* lookupKey, int width, int height,
                                                               std::string* value, std::string* address)
{
    if (!gtk_init_check(nullptr, nullptr))
        return DialogResultCancel;
    Login login(loginUrl, redirectUrlToFind, lookupKey);
    login.RunModal(LoginFormSize(width, height));
    *value = login.GetReturnValue();
    *address = login.GetFinishedAddress();
    return login.GetDialogResult();
}

// Non-zero when a display can be opened.
extern "C" KORVALITH_LOGIN_EXPORT int KorvalithLoginWindowAvailable()
{
    return gtk_init_check(nullptr, nullptr) ? 1 : 0;
}
