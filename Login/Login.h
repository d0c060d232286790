#pragma once

#include <string>

#include "LoginForm.h"

struct LoginNavigation;

typedef struct _GtkWidget GtkWidget;
typedef struct _GMainLoop GMainLoop;

// The login window: a GTK window around a web view that loads the sign-in
// page, decides every navigation and closes itself once the login has ended.
// Runs on the thread that initialised GTK.
class Login
{
public:
    Login(std::string loginUrl, std::string redirectUrlToFind, std::string lookupKey);
    ~Login();

    Login(const Login&) = delete;
    Login& operator=(const Login&) = delete;

    // Shows the window and runs its modal loop until the window has closed.
    void RunModal(LoginFormSize size);

    int GetDialogResult() const { return dialogResult; }
    // The value of the remembered address; empty when none was remembered.
    std::string GetReturnValue() const { return returnValue; }
    // The address that ended the login; empty when none did.
    std::string GetFinishedAddress() const { return finishedAddress; }

    // Event handlers of the window and its web view.
    // True when the web view may go to the address; refused navigations are
    // logged (without the address) in the log domain "KorvalithLogin".
    bool DecideNavigation(const std::string& address);
    void DidFinishNavigation(const std::string& address);
    // The sign-in page itself could not be loaded (network or TLS failure).
    void DidFailSignInPage();
    void WindowWillClose();

    // Designed window size in points.
    static constexpr int designedWidth = 900;
    static constexpr int designedHeight = 720;

private:
    void CloseSoon();
    void Finish(const LoginNavigation& navigation, const std::string& address);

    std::string loginUrl;
    std::string redirectUrlToFind;
    std::string lookupKey;
    std::string returnValue;
    std::string finishedAddress;
    int dialogResult = DialogResultCancel;
    bool pageLoaded = false;
    bool closing = false;
    GtkWidget* window = nullptr;
    GMainLoop* loop = nullptr;
};
