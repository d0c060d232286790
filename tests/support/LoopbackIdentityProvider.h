#pragma once

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "LoopbackServer.h"

namespace test_support {

// A BCF server's discovery and an OAuth2 identity provider on a loopback
// server: "/bcf/versions", the auth answers, a sign-in page that submits
// itself, the redirect page, a strict token endpoint (url-encoded form, no
// Authorization, the exact field set, S256 against the verifier, single-use
// codes) and the current user. Refusals are collected for the tests.
class LoopbackIdentityProvider
{
public:
    // Expected client id and secret of the token requests.
    LoopbackIdentityProvider(LoopbackServer& server, std::string clientId, std::string clientSecret);

    static constexpr const char* redirectPath = "/identity/oauthredirect_remember_me";
    static constexpr const char* authorizePath = "/identity/connect/authorize";
    static constexpr const char* tokenPath = "/identity/connect/token";

    // The body of "/bcf/versions".
    void SetVersions(const std::string& json);
    // The body of the auth answers; by default the provider's endpoints with
    // the authorisation-code flow.
    void SetAuthAnswer(const std::string& json);
    // The sign-in ends on the redirect address with error=access_denied.
    void SetDenyAccess(bool deny);
    // The sign-in answers with this state in place of the request's (empty:
    // the request's).
    void SetAnswerState(const std::string& state);
    // Token answers without an access token.
    void SetOmitAccessToken(bool omit);
    void SetExpiresIn(int seconds);
    // Waits this long before answering a token request.
    void SetTokenDelayMs(int milliseconds);
    // Token requests are answered with this redirect (status 0: none).
    void SetTokenRedirect(int status, const std::string& location);

    // A refresh token the provider accepts; it holds "+/=&".
    std::string AddRefreshToken();
    // A code as the sign-in would issue it, bound to the challenge.
    std::string IssueCode(const std::string& codeChallenge, const std::string& redirectUri);
    static std::string ChallengeOf(const std::string& verifier);

    int TokenPosts() const;
    // Why token requests were refused; empty when none was.
    std::vector<std::string> Refusals() const;
    // Query items of each authorisation request, decoded.
    std::vector<std::map<std::string, std::string>> AuthorizeRequests() const;
    // Tokens issued, in order.
    std::vector<std::string> AccessTokens() const;
    std::vector<std::string> RefreshTokens() const;
    std::vector<std::string> Codes() const;

private:
    struct PendingCode
    {
        std::string challenge;
        std::string redirectUri;
        std::string state;
    };

    void Install();
    std::string IssueTokens();

    LoopbackServer& server;
    std::string clientId;
    std::string clientSecret;
    mutable std::mutex mutex;
    std::string versions;
    std::string authAnswer;
    bool denyAccess = false;
    bool omitAccessToken = false;
    std::string answerState;
    int expiresIn = 3600;
    int tokenDelayMs = 0;
    int tokenRedirectStatus = 0;
    std::string tokenRedirectLocation;
    int counter = 0;
    int tokenPosts = 0;
    std::map<std::string, PendingCode> codes;
    std::map<std::string, PendingCode> signIns;
    std::set<std::string> refreshTokens;
    std::set<std::string> accessTokens;
    std::vector<std::string> refusals;
    std::vector<std::map<std::string, std::string>> authorizeRequests;
    std::vector<std::string> issuedAccess;
    std::vector<std::string> issuedRefresh;
    std::vector<std::string> issuedCodes;
};

// Splits a url-encoded form into its fields, in order, percent-decoded.
std::vector<std::pair<std::string, std::string>> ParseForm(const std::string& body);

} // namespace test_support
