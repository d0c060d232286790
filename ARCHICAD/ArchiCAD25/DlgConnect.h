#pragma once

#include "UniString.h"

// The modal connect dialog (resource 32570). The dialog itself arrives later;
// for now it holds the failure text it shares with the palette's reconnection
// of a recent project.
class DlgConnect
{
public:
    // The alert text for a failed connection to service, by the exception's
    // code; empty when nothing is to be shown (the user closed the login window).
    static GS::UniString ConnectionFailureText(int code, const GS::UniString& service);
};
