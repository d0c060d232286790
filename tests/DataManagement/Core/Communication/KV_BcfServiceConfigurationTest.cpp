/*
 * Tests KV_BcfServiceConfiguration: its defaults, exact matching of blocked API versions, and how
 * MergeServerConfig fills it from a session-service JSON answer. The merge appends lists, skips
 * members and entries of the wrong type or with line breaks, never takes VerifyPeer from the
 * answer, and accepts only an object. Further tests check what Clear resets and what it keeps. A
 * last test checks that a new KV_TokenData is empty and already expired, and that a copy carries
 * its values.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/ParseJson.h"
#include "KV_BcfServiceConfiguration.h"
#include "KV_TokenData.h"

namespace test_KV_BcfServiceConfiguration {

using namespace Korvalith_internal;

namespace {

using test_support::Parse;

// Turns headers into "Name: Value" lines; a header without a value gives "X-Empty: ".
std::vector<std::string> HeaderTexts(const KV_BcfServiceConfiguration& configuration)
{
    std::vector<std::string> texts;
    for (const KV_HttpHeader& header : configuration.GetHeaders())
        texts.push_back(header.GetLine());
    return texts;
}

// Sets every member the merge reads. It also holds entries the merge must skip: the number 7 among
// the flows, the number 1 among the versions, a plain string among the headers, and a header value
// with CR LF in it.
const char* const FULL_ANSWER = R"({
    "BaseUrl": "https://api.example/bcf",
    "VerifyPeer": false,
    "HasDynamicData": true,
    "ClientId": "id",
    "ClientSecret": "secret",
    "Scope": "openid",
    "RedirectUri": "https://api.example/redirect",
    "Oauth2AuthUrl": "https://idp.example/auth",
    "Oauth2TokenUrl": "https://idp.example/token",
    "TokenRequestUsesBasicAuth": false,
    "ImplementsCurrentUser": false,
    "PreferredVersion": "2.1",
    "UseKorvalithExtensions": true,
    "SupportsIssueFiltering": true,
    "SupportedAuthFlows": ["authorization_code_grant", "implicit_grant", "basic_auth", 7],
    "BlockedApiVersions": ["kv_2.1", 1, "1.0"],
    "Headers": [{"Name": "X-Tenant", "Value": "t1"}, {"Name": "X-Empty"}, "X-Text",
                {"Name": "X-Bad", "Value": "a\r\nInjected: yes"}]
})";

} // namespace

TEST(KV_BcfServiceConfigurationTest, NewConfigurationDefaults)
{
    const KV_BcfServiceConfiguration configuration;
    EXPECT_TRUE(configuration.GetVerifyPeer());
    EXPECT_TRUE(configuration.GetTokenRequestUsesBasicAuth());
    EXPECT_TRUE(configuration.GetImplementsCurrentUser());
    for (bool flag : {configuration.GetUseKorvalithExtensions(), configuration.GetSupportsIssueFiltering(),
                      configuration.GetAuthorizationCodeFlow(), configuration.GetImplicitFlow(),
                      configuration.GetResourceOwnerFlow(), configuration.GetBasicAuthentication(),
                      configuration.GetFlowsListed(), configuration.GetHasDynamicData()})
        EXPECT_FALSE(flag);
    // No version is selected until the connection sets one.
    EXPECT_EQ(KV_BcfApiVersion::None, configuration.GetSelectedVersion());
    EXPECT_TRUE(configuration.GetBlockedVersions().empty());
    EXPECT_TRUE(configuration.GetHeaders().empty());
    EXPECT_EQ("", configuration.GetApiRoot());
    // An empty list blocks nothing, not even the empty string.
    EXPECT_FALSE(configuration.IsApiVersionBlocked(""));
}

TEST(KV_BcfServiceConfigurationTest, BlockedVersionsMatchExactly)
{
    KV_BcfServiceConfiguration configuration;
    configuration.AddBlockedVersion("kv_2.1");
    EXPECT_TRUE(configuration.IsApiVersionBlocked("kv_2.1"));
    // The match is case-sensitive, with no trimming and no prefix matching.
    for (const char* other : {"KV_2.1", "kv_2.1 ", "kv_2", "2.1", ""})
        EXPECT_FALSE(configuration.IsApiVersionBlocked(other)) << other;

    KV_BcfServiceConfiguration capitals;
    capitals.AddBlockedVersion("KV_2.1");
    EXPECT_FALSE(capitals.IsApiVersionBlocked("kv_2.1"));
}

TEST(KV_BcfServiceConfigurationTest, SessionServiceAnswerFillsTheConfiguration)
{
    KV_BcfServiceConfiguration configuration;
    // A header and a blocked version already present, to show that the merge appends rather than
    // replaces.
    configuration.AddHeader(KV_HttpHeader{"X-Local", "l"});
    configuration.AddBlockedVersion("2.1");
    // The merge returns true for an object answer, even though some entries in it are skipped.
    ASSERT_TRUE(configuration.MergeServerConfig(Parse(FULL_ANSWER)));

    EXPECT_EQ("https://api.example/bcf", configuration.GetApiRoot());
    EXPECT_EQ("id", configuration.GetClientId());
    EXPECT_EQ("secret", configuration.GetClientSecret());
    EXPECT_EQ("openid", configuration.GetScope());
    EXPECT_EQ("https://api.example/redirect", configuration.GetRedirectUri());
    EXPECT_EQ("https://idp.example/auth", configuration.GetAuthorizationUrl());
    EXPECT_EQ("https://idp.example/token", configuration.GetServerTokenUrl());
    EXPECT_EQ("2.1", configuration.GetPreferredVersion());
    EXPECT_TRUE(configuration.GetHasDynamicData());
    EXPECT_FALSE(configuration.GetTokenRequestUsesBasicAuth());
    EXPECT_FALSE(configuration.GetImplementsCurrentUser());
    EXPECT_TRUE(configuration.GetUseKorvalithExtensions());
    EXPECT_TRUE(configuration.GetSupportsIssueFiltering());

    // Listed flows switch on; the implicit flow and the listed flag are not
    // the service's to set.
    EXPECT_TRUE(configuration.GetAuthorizationCodeFlow());
    EXPECT_TRUE(configuration.GetBasicAuthentication());
    // The resource owner flow is not listed in the answer and stays off.
    EXPECT_FALSE(configuration.GetResourceOwnerFlow());
    EXPECT_FALSE(configuration.GetImplicitFlow());
    EXPECT_FALSE(configuration.GetFlowsListed());

    // Appended to what was there; non-strings, non-objects and header texts
    // that would break the header line are skipped.
    EXPECT_EQ((std::vector<std::string>{"2.1", "kv_2.1", "1.0"}), configuration.GetBlockedVersions());
    EXPECT_EQ((std::vector<std::string>{"X-Local: l", "X-Tenant: t1", "X-Empty: "}), HeaderTexts(configuration));
}

TEST(KV_BcfServiceConfigurationTest, PeerVerificationIsNeverTurnedOffFromTheNetwork)
{
    KV_BcfServiceConfiguration configuration;
    // The answer asks for no peer verification, but the default of true stays.
    ASSERT_TRUE(configuration.MergeServerConfig(Parse(R"({"VerifyPeer": false})")));
    EXPECT_TRUE(configuration.GetVerifyPeer());

    // Nor does the network decide it the other way: it stays a local setting.
    configuration.SetVerifyPeer(false);
    ASSERT_TRUE(configuration.MergeServerConfig(Parse(R"({"VerifyPeer": true})")));
    EXPECT_FALSE(configuration.GetVerifyPeer());
}

TEST(KV_BcfServiceConfigurationTest, MissingOrWronglyTypedMembersChangeNothing)
{
    KV_BcfServiceConfiguration configuration;
    configuration.SetApiRoot("https://kept/bcf");
    configuration.SetAuthorizationCodeFlow(true);
    // Every member here has the wrong type; the merge still returns true and leaves each setting
    // as it was.
    ASSERT_TRUE(configuration.MergeServerConfig(Parse(R"({"BaseUrl": 5, "HasDynamicData": "true",
        "ImplementsCurrentUser": 0, "SupportedAuthFlows": "basic_auth", "Headers": {"Name": "X"},
        "BlockedApiVersions": "1.0"})")));
    EXPECT_EQ("https://kept/bcf", configuration.GetApiRoot());
    EXPECT_FALSE(configuration.GetHasDynamicData());
    EXPECT_TRUE(configuration.GetImplementsCurrentUser());
    // A flows member that is not an array neither clears the flow set locally nor adds basic
    // authentication.
    EXPECT_TRUE(configuration.GetAuthorizationCodeFlow());
    EXPECT_FALSE(configuration.GetBasicAuthentication());
    EXPECT_TRUE(configuration.GetHeaders().empty());
    EXPECT_TRUE(configuration.GetBlockedVersions().empty());

    rapidjson::Document array;
    array.Parse("[]");
    // An answer whose root is not an object is refused.
    EXPECT_FALSE(configuration.MergeServerConfig(array));
}

TEST(KV_BcfServiceConfigurationTest, ClearResetsWhatTheSessionServiceBrings)
{
    KV_BcfServiceConfiguration configuration;
    configuration.SetServerRootUrl("https://host");
    configuration.SetDefaultTokenUrl("https://host/identity/connect/token");
    configuration.SetSelectedVersion(KV_BcfApiVersion::V21);
    configuration.SetVersionPath("/2.1");
    // VerifyPeer is set to false here so the test can see that Clear turns it back on.
    configuration.SetVerifyPeer(false);
    ASSERT_TRUE(configuration.MergeServerConfig(Parse(FULL_ANSWER)));

    configuration.Clear();
    // Clear empties every text the answer brought, and also the version path set locally.
    for (const std::string* text :
         {&configuration.GetApiRoot(), &configuration.GetAuthorizationUrl(), &configuration.GetClientId(),
          &configuration.GetClientSecret(), &configuration.GetScope(), &configuration.GetRedirectUri(),
          &configuration.GetPreferredVersion(), &configuration.GetVersionPath()})
        EXPECT_EQ("", *text);
    EXPECT_TRUE(configuration.GetVerifyPeer());
    EXPECT_TRUE(configuration.GetImplementsCurrentUser());
    EXPECT_FALSE(configuration.GetAuthorizationCodeFlow());
    EXPECT_FALSE(configuration.GetBasicAuthentication());
    EXPECT_FALSE(configuration.GetHasDynamicData());
    EXPECT_TRUE(configuration.GetBlockedVersions().empty());

    // Kept: the connection's own addresses, headers and the chosen version.
    EXPECT_EQ("https://host", configuration.GetServerRootUrl());
    EXPECT_EQ("https://host/identity/connect/token", configuration.GetDefaultTokenUrl());
    // Also kept, though the merge set them: the token address from the answer, the extensions flag
    // and the basic-auth setting for token requests.
    EXPECT_EQ("https://idp.example/token", configuration.GetServerTokenUrl());
    // The two headers are the ones the merge added, X-Tenant and X-Empty.
    EXPECT_EQ(2u, configuration.GetHeaders().size());
    EXPECT_EQ(KV_BcfApiVersion::V21, configuration.GetSelectedVersion());
    EXPECT_TRUE(configuration.GetUseKorvalithExtensions());
    EXPECT_FALSE(configuration.GetTokenRequestUsesBasicAuth());
}

TEST(KV_TokenDataTest, NewRecordIsEmptyAndAlreadyExpired)
{
    const auto before = KV_TimeStamp::GetEpochNow();
    KV_TokenData token;
    EXPECT_EQ("", token.GetAccessToken());
    EXPECT_EQ("", token.GetRefreshToken());
    EXPECT_EQ("", token.GetTokenType());
    // The expiry is taken at construction time, so it is not earlier than before.
    EXPECT_GE(token.GetExpiry().GetEpoch(), before);
    // The connection refreshes a token that expires within 5 seconds.
    EXPECT_LT(token.GetExpiry().GetEpoch(), KV_TimeStamp::GetEpochNow() + 5);

    token.SetAccessToken("a");
    // GetExpiry returns the stored timestamp, not a copy, as the copy's 42 shows.
    token.GetExpiry().SetEpoch(42);
    // A copy carries both the token text and the expiry.
    KV_TokenData copy = token;
    EXPECT_EQ("a", copy.GetAccessToken());
    EXPECT_EQ(42u, copy.GetExpiry().GetEpoch());
}

} // namespace test_KV_BcfServiceConfiguration
