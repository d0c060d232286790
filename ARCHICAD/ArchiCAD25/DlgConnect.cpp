#include "DlgConnect.h"

#include "Main.h"

GS::UniString DlgConnect::ConnectionFailureText(int code, const GS::UniString& service)
{
    // The reason's key and what joins it to the lead text, by code.
    struct Reason
    {
        int code;
        const char* key;
        const char* joint;
    };
    static const Reason reasons[] = {
        {1, "ERROR_KORVALITH_CONNECT_INTERFACE", " "}, {2, "ERROR_KORVALITH_CONNECT_GENERIC", ""},
        {3, "ERROR_KORVALITH_AUTHENTICATION", " "},    {29, "ERROR_KORVALITH_INVALID_TOKEN", " "},
        {60, "ERROR_KORVALITH_NO_SERVER", " "},        {61, "ERROR_KORVALITH_INVALID_SERVER", " "},
        {62, "ERROR_KORVALITH_UNRECOGNIZED", " "},     {73, "ERROR_KORVALITH_CLIENT_CONFIG", ". "},
    };
    const int loginClosed = 96;
    if (code == loginClosed)
        return GS::UniString();
    for (const Reason& reason : reasons)
        if (reason.code == code)
            return Main::GetText1("ERROR_KORVALITH_CONNECT", service) + reason.joint + Main::GetText(reason.key);
    return Main::GetText("ERROR_DATAMODEL_UNKNOWN") + ".";
}
