#pragma once

#include <string>

#include "LoginForm.h"

// What one navigation means for the login window.
struct LoginNavigation
{
    // The window closes and remembers the address.
    bool finished = false;
    DialogResult result = DialogResultCancel;
    // The looked-up value of the address when it finished the login.
    std::string value;
    // The web view may go there.
    bool follow = false;
};

// The parts of an absolute address that say where it leads: scheme and host
// in lower case, the port (the scheme's default when none is given; -1 for an
// unknown scheme) and the path ("/" when empty); valid is false for anything
// that is not "scheme://host..." with a usable port.
struct LoginAddress
{
    bool valid = false;
    std::string scheme;
    std::string host;
    int port = -1;
    std::string path;
};

KORVALITH_LOGIN_EXPORT LoginAddress ParseLoginAddress(const std::string& address);

// The first query item named key (letter case ignored), percent-decoded;
// empty when there is none or it has no value.
KORVALITH_LOGIN_EXPORT std::string FindQueryValue(const std::string& address, const std::string& key);

// Watches a loaded address: it ends the login with result 1 when its scheme,
// host, port and path are those of the redirect address (an empty redirect
// never matches) and with result 2 when it contains "access_denied" (both: 2).
// A finished login also carries FindQueryValue(address, lookupKey).
KORVALITH_LOGIN_EXPORT LoginNavigation WatchNavigation(const std::string& address,
                                                       const std::string& redirectUrlToFind,
                                                       const std::string& lookupKey);

// Decides a navigation the sign-in page asks for: the redirect address ends
// the login (the web view need not go there); otherwise the web view follows
// https addresses of the sign-in page's or the redirect's host and port only
// (and about:blank), and an address it follows may end the login as
// WatchNavigation says. Every other address is refused and ends nothing.
KORVALITH_LOGIN_EXPORT LoginNavigation DecideNavigation(const std::string& address, const std::string& loginUrl,
                                                        const std::string& redirectUrlToFind,
                                                        const std::string& lookupKey);
