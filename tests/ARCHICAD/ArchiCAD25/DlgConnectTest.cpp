#include "DlgConnect.h"

#include "support/AddOnBundle.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using DlgConnectFailure = test_support::AddOnBundle;

TEST_F(DlgConnectFailure, TextFollowsTheCode)
{
    test_support::LoadBundleTexts(bundle, "ERROR_KORVALITH_CONNECT,T<{0}>\n"
                                          "ERROR_KORVALITH_CONNECT_INTERFACE,interface\n"
                                          "ERROR_KORVALITH_CONNECT_GENERIC,generic\n"
                                          "ERROR_KORVALITH_AUTHENTICATION,authentication\n"
                                          "ERROR_KORVALITH_INVALID_TOKEN,token\n"
                                          "ERROR_KORVALITH_NO_SERVER,no server\n"
                                          "ERROR_KORVALITH_INVALID_SERVER,invalid server\n"
                                          "ERROR_KORVALITH_UNRECOGNIZED,unrecognized\n"
                                          "ERROR_KORVALITH_CLIENT_CONFIG,client config\n"
                                          "ERROR_DATAMODEL_UNKNOWN,unknown\n");
    const struct
    {
        int code;
        const char* text;
    } cases[] = {
        {1, "T<srv> interface"},
        {2, "T<srv>generic"},
        {3, "T<srv> authentication"},
        {29, "T<srv> token"},
        {60, "T<srv> no server"},
        {61, "T<srv> invalid server"},
        {62, "T<srv> unrecognized"},
        {73, "T<srv>. client config"},
        {96, ""},
        {0, "unknown."},
        {4, "unknown."},
        {-1, "unknown."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DlgConnect::ConnectionFailureText(c.code, GS::UniString("srv")).ToUtf8(), c.text) << c.code;
}

TEST_F(DlgConnectFailure, ShippedLanguagesHoldEveryText)
{
    for (const char* code : {"en", "de"})
    {
        SCOPED_TRACE(code);
        test_support::LoadBundleTexts(
            bundle,
            test_support::ReadFile(std::string(TOPIQA_BUNDLE_DIR) + "/Contents/Resources/languages/" + code + ".txt"));
        const std::string lead = Main::GetText1("ERROR_KORVALITH_CONNECT", GS::UniString("srv")).ToUtf8();
        EXPECT_NE(lead.find("srv"), std::string::npos);
        // Each reason adds a text of its own to the lead.
        for (int failure : {1, 2, 3, 29, 60, 61, 62, 73})
        {
            const std::string text = DlgConnect::ConnectionFailureText(failure, GS::UniString("srv")).ToUtf8();
            EXPECT_GT(text.size(), lead.size() + 3) << failure << ": " << text;
        }
        EXPECT_GT(DlgConnect::ConnectionFailureText(5, GS::UniString("srv")).ToUtf8().size(), 1u);
    }
}

} // namespace
