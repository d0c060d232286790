#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <rapidjson/document.h>

#include "KV_RequestData.h"

namespace Korvalith_internal {

// BCF API version a connection uses: "1.0", "2.1" or the extended "kv_2.1".
enum class KV_BcfApiVersion : int16_t
{
    None = 0,
    V10 = 1,
    V21 = 2,
    ExtendedV21 = 3
};

// What one server connection knows about its server apart from the data:
// API and OAuth2 addresses, client values, the PKCE pair of the current
// login, what the server offers, extra headers, blocked and chosen versions.
class KV_BcfServiceConfiguration
{
public:
    KV_BcfServiceConfiguration();
    ~KV_BcfServiceConfiguration();

    KV_BcfServiceConfiguration(const KV_BcfServiceConfiguration&) = default;
    KV_BcfServiceConfiguration& operator=(const KV_BcfServiceConfiguration&) = default;

    // Resets the values a session-service configuration may bring; the
    // addresses of the connection, headers and chosen version stay.
    void Clear();

    // True when the version id is blocked (exact, case-sensitive).
    bool IsApiVersionBlocked(const std::string& version) const;

    // Takes over the members of a session service's "ServerConfig" object.
    // Present members of the right type overwrite their field, flows only
    // ever switch on, headers and blocked versions are appended. "VerifyPeer"
    // is not taken: whether the TLS peer is verified is decided locally, an
    // answer from the network never turns it off. False when the value is
    // not an object.
    bool MergeServerConfig(const rapidjson::Value& serverConfig);

    const std::string& GetServerRootUrl() const { return serverRootUrl; }
    void SetServerRootUrl(const std::string& value) { serverRootUrl = value; }
    const std::string& GetApiRoot() const { return apiRoot; }
    void SetApiRoot(const std::string& value) { apiRoot = value; }
    const std::string& GetAuthorizationUrl() const { return authorizationUrl; }
    void SetAuthorizationUrl(const std::string& value) { authorizationUrl = value; }
    const std::string& GetDefaultTokenUrl() const { return defaultTokenUrl; }
    void SetDefaultTokenUrl(const std::string& value) { defaultTokenUrl = value; }
    const std::string& GetServerTokenUrl() const { return serverTokenUrl; }
    void SetServerTokenUrl(const std::string& value) { serverTokenUrl = value; }
    const std::string& GetCredentialsTokenUrl() const { return credentialsTokenUrl; }
    void SetCredentialsTokenUrl(const std::string& value) { credentialsTokenUrl = value; }
    const std::string& GetClientId() const { return clientId; }
    void SetClientId(const std::string& value) { clientId = value; }
    const std::string& GetClientSecret() const { return clientSecret; }
    void SetClientSecret(const std::string& value) { clientSecret = value; }
    const std::string& GetScope() const { return scope; }
    void SetScope(const std::string& value) { scope = value; }
    const std::string& GetRedirectUri() const { return redirectUri; }
    void SetRedirectUri(const std::string& value) { redirectUri = value; }
    const std::string& GetPreferredVersion() const { return preferredVersion; }
    void SetPreferredVersion(const std::string& value) { preferredVersion = value; }
    const std::string& GetCodeChallenge() const { return codeChallenge; }
    void SetCodeChallenge(const std::string& value) { codeChallenge = value; }
    const std::string& GetCodeVerifier() const { return codeVerifier; }
    void SetCodeVerifier(const std::string& value) { codeVerifier = value; }
    const std::string& GetCodeChallengeMethod() const { return codeChallengeMethod; }
    void SetCodeChallengeMethod(const std::string& value) { codeChallengeMethod = value; }
    const std::string& GetGrantType() const { return grantType; }
    void SetGrantType(const std::string& value) { grantType = value; }
    const std::string& GetRefreshGrantType() const { return refreshGrantType; }
    void SetRefreshGrantType(const std::string& value) { refreshGrantType = value; }
    const std::string& GetResponseType() const { return responseType; }
    void SetResponseType(const std::string& value) { responseType = value; }

    bool GetTokenRequestUsesBasicAuth() const { return tokenRequestUsesBasicAuth; }
    void SetTokenRequestUsesBasicAuth(bool value) { tokenRequestUsesBasicAuth = value; }
    bool GetImplementsCurrentUser() const { return implementsCurrentUser; }
    void SetImplementsCurrentUser(bool value) { implementsCurrentUser = value; }
    bool GetUseKorvalithExtensions() const { return useKorvalithExtensions; }
    void SetUseKorvalithExtensions(bool value) { useKorvalithExtensions = value; }
    bool GetSupportsIssueFiltering() const { return supportsIssueFiltering; }
    void SetSupportsIssueFiltering(bool value) { supportsIssueFiltering = value; }
    bool GetAuthorizationCodeFlow() const { return authorizationCodeFlow; }
    void SetAuthorizationCodeFlow(bool value) { authorizationCodeFlow = value; }
    bool GetImplicitFlow() const { return implicitFlow; }
    void SetImplicitFlow(bool value) { implicitFlow = value; }
    bool GetResourceOwnerFlow() const { return resourceOwnerFlow; }
    void SetResourceOwnerFlow(bool value) { resourceOwnerFlow = value; }
    bool GetBasicAuthentication() const { return basicAuthentication; }
    void SetBasicAuthentication(bool value) { basicAuthentication = value; }
    bool GetFlowsListed() const { return flowsListed; }
    void SetFlowsListed(bool value) { flowsListed = value; }
    bool GetHasDynamicData() const { return hasDynamicData; }
    void SetHasDynamicData(bool value) { hasDynamicData = value; }

    // TLS peer verification for the connection's sessions; a local setting.
    bool GetVerifyPeer() const { return verifyPeer; }
    void SetVerifyPeer(bool value) { verifyPeer = value; }

    const std::vector<KV_HttpHeader>& GetHeaders() const { return headers; }
    void SetHeaders(const std::vector<KV_HttpHeader>& value) { headers = value; }
    void AddHeader(const KV_HttpHeader& header) { headers.push_back(header); }

    KV_BcfApiVersion GetSelectedVersion() const { return selectedVersion; }
    void SetSelectedVersion(KV_BcfApiVersion value) { selectedVersion = value; }
    const std::string& GetVersionDescription() const { return versionDescription; }
    void SetVersionDescription(const std::string& value) { versionDescription = value; }

    const std::vector<std::string>& GetBlockedVersions() const { return blockedVersions; }
    void AddBlockedVersion(const std::string& version) { blockedVersions.push_back(version); }

    const std::string& GetVersionPath() const { return versionPath; }
    void SetVersionPath(const std::string& value) { versionPath = value; }

private:
    std::string serverRootUrl;
    std::string apiRoot;
    std::string authorizationUrl;
    std::string defaultTokenUrl;
    std::string serverTokenUrl;
    std::string credentialsTokenUrl;
    std::string clientId;
    std::string clientSecret;
    std::string scope;
    std::string redirectUri;
    std::string preferredVersion;
    std::string codeChallenge;
    std::string codeVerifier;
    std::string codeChallengeMethod;
    std::string grantType;
    std::string refreshGrantType;
    std::string responseType;
    bool tokenRequestUsesBasicAuth = true;
    bool implementsCurrentUser = true;
    bool useKorvalithExtensions = false;
    bool supportsIssueFiltering = false;
    bool authorizationCodeFlow = false;
    bool implicitFlow = false;
    bool resourceOwnerFlow = false;
    bool basicAuthentication = false;
    bool flowsListed = false;
    bool hasDynamicData = false;
    bool verifyPeer = true;
    std::vector<KV_HttpHeader> headers;
    KV_BcfApiVersion selectedVersion = KV_BcfApiVersion::None;
    std::string versionDescription;
    std::vector<std::string> blockedVersions;
    std::string versionPath;
};

} // namespace Korvalith_internal
