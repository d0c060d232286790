#pragma once

#include <string>

// The login window's outward interface: show a sign-in page modally, follow
// it (on its own host and the redirect's only, over https) until the redirect
// address is reached, and hand back one query value of that address.

#if defined(__GNUC__)
#define KORVALITH_LOGIN_EXPORT __attribute__((visibility("default")))
#else
#define KORVALITH_LOGIN_EXPORT
#endif

// Outcome of a login window.
enum DialogResult : int
{
    DialogResultOk = 1,
    DialogResultCancel = 2,
    DialogResultError = 3
};

// Window size in points; a zero width or height keeps the designed size.
// Inline: the window module uses it too, and the module must load where this
// library's symbols are not global (an add-on the host loads locally).
class LoginFormSize
{
public:
    // Width and height not set: overwrite before passing on.
    LoginFormSize() : width(0), height(0) {}
    LoginFormSize(int w, int h) : width(w), height(h) {}

    int GetWidth() { return width; }
    int GetHeight() { return height; }

private:
    int width;
    int height;
};

// Result of a login window, the value found under the lookup key (UTF-8) and
// the address that ended the login.
class KORVALITH_LOGIN_EXPORT WebViewResponse
{
public:
    WebViewResponse(DialogResult result, std::string returnValue);
    WebViewResponse(DialogResult result, std::string returnValue, std::string address);

    DialogResult GetDialogResult() const;
    std::string GetReturnValue() const;
    // The whole address that ended the login (its other query items, such
    // as "state"); empty when none did.
    std::string GetAddress() const;

private:
    DialogResult dialogResult;
    std::string returnValue;
    std::string address;
};

// Shows loginUrl in a modal window on the calling thread and returns when the
// window has closed: result 1 once the page goes to an address with the
// scheme, host, port and path of redirectUrlToFind, 2 when closed by the user
// or "access_denied" was seen, 3 when the sign-in page could not be reached
// or loginUrl is not https. The page may go only to https addresses of its
// own host and the redirect's. The value is the first query item named
// lookupKey (any letter case), percent-decoded. Without a display it returns
// 2 with an empty value at once. Throws nothing.
KORVALITH_LOGIN_EXPORT WebViewResponse ShowLoginForm(std::string loginUrl, std::string redirectUrlToFind,
                                                     std::string lookupKey, LoginFormSize size);

// True when the login window can be shown: its module is there and a display
// can be opened. Throws nothing.
KORVALITH_LOGIN_EXPORT bool CanShowLoginForm();

extern "C" {
KORVALITH_LOGIN_EXPORT extern const double Korvalith_LoginVersionNumber;
KORVALITH_LOGIN_EXPORT extern const unsigned char Korvalith_LoginVersionString[];
}
