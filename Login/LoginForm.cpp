/*
 * Finds the window module in the folder of the shared library that holds ShowLoginForm, opens it
 * once, and looks up its two C entry points by name. ShowLoginForm refuses sign-in addresses that
 * are not https. Otherwise it hands its arguments to the module's show entry, which fills two
 * strings through pointers, and wraps the int result in a WebViewResponse. CanShowLoginForm asks
 * the module whether a display opens. Neither lets an exception out.
 */
#include "LoginForm.h"

#include <dlfcn.h>

#include "LoginNavigation.h"

namespace {

using ShowWindow = int (*)(const char*, const char*, const char*, int, int, std::string*, std::string*);
using WindowAvailable = int (*)();

// The window module beside this library, loaded once; null when missing.
void* LoadWindowModule()
{
    // A function-local static is initialised once, so a failed load stays null for the whole
    // process and is never retried.
    static void* const module = []() -> void* {
        Dl_info info;
        if (dladdr(reinterpret_cast<void*>(&ShowLoginForm), &info) == 0 || info.dli_fname == nullptr)
            return nullptr;
        std::string folder = info.dli_fname;
        // Keeps the folder with its trailing slash: "/opt/x/libA.so" becomes "/opt/x/".
        folder.erase(folder.rfind('/') + 1);
        // RTLD_LOCAL keeps the module's symbols out of the global namespace. RTLD_NOW makes
        // unresolved symbols fail here rather than at their first call.
        return dlopen((folder + "libKorvalith_LoginWindow.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    }();
    return module;
}

template <typename Function>
Function FindInWindowModule(const char* name)
{
    void* module = LoadWindowModule();
    return module != nullptr ? reinterpret_cast<Function>(dlsym(module, name)) : nullptr;
}

} // namespace

extern "C" {
const double Korvalith_LoginVersionNumber = 1.0;
const unsigned char Korvalith_LoginVersionString[] =
    "@(#)PROGRAM:Korvalith_Login  PROJECT:Korvalith.Login.Webview-1\n";
}

WebViewResponse::WebViewResponse(DialogResult result, std::string value)
    : dialogResult(result), returnValue(std::move(value))
{
}

WebViewResponse::WebViewResponse(DialogResult result, std::string value, std::string finishedAddress)
    : dialogResult(result), returnValue(std::move(value)), address(std::move(finishedAddress))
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

std::string WebViewResponse::GetAddress() const { return address; }

bool CanShowLoginForm()
{
    try
    {
        const WindowAvailable available = FindInWindowModule<WindowAvailable>("KorvalithLoginWindowAvailable");
        // False when the module or its entry is missing, or when the module reports that no
        // display opens.
        return available != nullptr && available() != 0;
    }
    catch (...)
    {
        return false;
    }
}

WebViewResponse ShowLoginForm(std::string loginUrl, std::string redirectUrlToFind, std::string lookupKey,
                              LoginFormSize size)
{
    try
    {
        // A sign-in page over plain http could be read or changed on the way.
        if (ParseLoginAddress(loginUrl).scheme != "https")
            return WebViewResponse(DialogResultError, std::string());
        const ShowWindow show = FindInWindowModule<ShowWindow>("KorvalithLoginWindowShow");
        if (show == nullptr)
            return WebViewResponse(DialogResultError, std::string());
        std::string value;
        std::string address;
        const int result = show(loginUrl.c_str(), redirectUrlToFind.c_str(), lookupKey.c_str(), size.GetWidth(),
                                size.GetHeight(), &value, &address);
        return WebViewResponse(static_cast<DialogResult>(result), value, address);
    }
    catch (...)
    {
        // An exception gives Cancel, while a missing module or a non-https address gives Error.
        return WebViewResponse(DialogResultCancel, std::string());
    }
}
