#include "LoginForm.h"

#include <gtk/gtk.h>

#include "Login.h"

extern "C" {
const double Korvalith_LoginVersionNumber = 1.0;
const unsigned char Korvalith_LoginVersionString[] =
    "@(#)PROGRAM:Korvalith_Login  PROJECT:Korvalith.Login.Webview-1\n";
}

LoginFormSize::LoginFormSize() : width(0), height(0)
{
}

LoginFormSize::LoginFormSize(int w, int h) : width(w), height(h)
{
}

int LoginFormSize::GetWidth()
{
    return width;
}

int LoginFormSize::GetHeight()
{
    return height;
}

WebViewResponse::WebViewResponse(DialogResult result, std::string value)
    : dialogResult(result), returnValue(std::move(value))
{
}

DialogResult WebViewResponse::GetDialogResult() const
{
    return dialogResult;
}

std::string WebViewResponse::GetReturnValue() const
{
    return returnValue;
}

WebViewResponse ShowLoginForm(std::string loginUrl, std::string redirectUrlToFind, std::string lookupKey,
                              LoginFormSize size)
{
    try
    {
        if (!gtk_init_check(nullptr, nullptr))
            return WebViewResponse(DialogResultCancel, std::string());
        Login login(std::move(loginUrl), std::move(redirectUrlToFind), std::move(lookupKey));
        login.RunModal(size);
        return WebViewResponse(static_cast<DialogResult>(login.GetDialogResult()), login.GetReturnValue());
    }
    catch (...)
    {
        return WebViewResponse(DialogResultCancel, std::string());
    }
}
