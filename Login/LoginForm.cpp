#include "LoginForm.h"

#include <dlfcn.h>

namespace {

using ShowWindow = int (*)(const char*, const char*, const char*, int, int, std::string*);

// The window module beside this library, loaded once; null when missing.
ShowWindow LoadWindowModule()
{
    static const ShowWindow show = []() -> ShowWindow {
        Dl_info info;
        if (dladdr(reinterpret_cast<void*>(&ShowLoginForm), &info) == 0 || info.dli_fname == nullptr)
            return nullptr;
        std::string folder = info.dli_fname;
        folder.erase(folder.rfind('/') + 1);
        void* module = dlopen((folder + "libKorvalith_LoginWindow.so").c_str(), RTLD_NOW | RTLD_LOCAL);
        if (module == nullptr)
            return nullptr;
        return reinterpret_cast<ShowWindow>(dlsym(module, "KorvalithLoginWindowShow"));
    }();
    return show;
}

} // namespace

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
        const ShowWindow show = LoadWindowModule();
        if (show == nullptr)
            return WebViewResponse(DialogResultError, std::string());
        std::string value;
        const int result = show(loginUrl.c_str(), redirectUrlToFind.c_str(), lookupKey.c_str(), size.GetWidth(),
                                size.GetHeight(), &value);
        return WebViewResponse(static_cast<DialogResult>(result), value);
    }
    catch (...)
    {
        return WebViewResponse(DialogResultCancel, std::string());
    }
}
