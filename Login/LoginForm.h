#pragma once

#include <string>

// The login window's outward interface: show a sign-in page modally, follow
// it until an address containing the redirect text has loaded, and hand back
// one query value of that address.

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
class KORVALITH_LOGIN_EXPORT LoginFormSize
{
public:
    // Width and height not set: overwrite before passing on.
    LoginFormSize();
    LoginFormSize(int width, int height);

    int GetWidth();
    int GetHeight();

private:
    int width;
    int height;
};

// Result of a login window and the value found under the lookup key (UTF-8).
class KORVALITH_LOGIN_EXPORT WebViewResponse
{
public:
    WebViewResponse(DialogResult result, std::string returnValue);

    DialogResult GetDialogResult() const;
    std::string GetReturnValue() const;

private:
    DialogResult dialogResult;
    std::string returnValue;
};

// Shows loginUrl in a modal window on the calling thread and returns when the
// window has closed: result 1 once a loaded address contains
// redirectUrlToFind, 2 when closed by the user or "access_denied" was seen,
// 3 when the sign-in page could not be reached. The value is the first query
// item named lookupKey (any letter case), percent-decoded. Without a display
// it returns 2 with an empty value at once. Throws nothing.
KORVALITH_LOGIN_EXPORT WebViewResponse ShowLoginForm(std::string loginUrl, std::string redirectUrlToFind,
                                                     std::string lookupKey, LoginFormSize size);

extern "C" {
KORVALITH_LOGIN_EXPORT extern const double Korvalith_LoginVersionNumber;
KORVALITH_LOGIN_EXPORT extern const unsigned char Korvalith_LoginVersionString[];
}
