#pragma once

#include <string>

#include "LoginForm.h"

// What one finished navigation means for the login window.
struct LoginNavigation
{
    // The window closes and remembers the address.
    bool finished = false;
    DialogResult result = DialogResultCancel;
    // The looked-up value of the address when it finished the login.
    std::string value;
};

// Watches a loaded address: it ends the login with result 1 when it contains
// the redirect text (case-sensitive; an empty text never matches) and with
// result 2 when it contains "access_denied" (both: 2). A finished login also
// carries the first query item named lookupKey (letter case ignored),
// percent-decoded; empty when there is none or it has no value.
KORVALITH_LOGIN_EXPORT LoginNavigation WatchNavigation(const std::string& address,
                                                       const std::string& redirectUrlToFind,
                                                       const std::string& lookupKey);
