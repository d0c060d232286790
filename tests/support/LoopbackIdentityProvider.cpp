/*
 * A loopback OAuth identity provider for tests, serving BCF version discovery, the auth discovery
 * answer, the current user, an authorization page, a sign-in post and a token endpoint on a shared
 * LoopbackServer. A login runs through the handlers in order: the authorize GET stores a pending
 * sign-in, its page posts that sign-in to /identity/login, which turns it into a code and
 * redirects, and the token POST consumes the code after checking its PKCE verifier, then issues
 * tokens. One mutex guards the counter, the pending sign-ins and codes, the valid token sets and
 * the records the accessors return as copies. Setters change how later requests are answered.
 */
#include "LoopbackIdentityProvider.h"

#include <chrono>
#include <thread>

#include <httplib.h>
#include <openssl/sha.h>

namespace test_support {

namespace {

// Packs each byte into value and emits one alphabet character per 6 bits, with no '=' padding.
// Older bits shift out of value, but only the low bits still owed are read. A 32-byte digest (256
// bits) gives 42 full characters plus one from the last 4 bits shifted up by 2, 43 in all.
std::string Base64Url(const unsigned char* data, size_t size)
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string out;
    unsigned value = 0;
    int bits = 0;
    for (size_t i = 0; i < size; ++i)
    {
        value = (value << 8) | data[i];
        bits += 8;
        while (bits >= 6)
        {
            bits -= 6;
            out += alphabet[(value >> bits) & 63];
        }
    }
    if (bits > 0)
        out += alphabet[(value << (6 - bits)) & 63];
    return out;
}

std::string Decode(const std::string& text)
{
    // Passing false leaves '+' as '+' instead of turning it into a space.
    return httplib::detail::decode_url(text, false);
}

std::string Encode(const std::string& text)
{
    return httplib::detail::encode_query_param(text);
}

} // namespace

// Splits on '&' and then at each item's first '='. Order and duplicates are kept, and an item
// without '=' gets an empty value. "a=1&b" gives (a,1),(b,""). A trailing '&' adds nothing, and an
// empty body gives no fields.
std::vector<std::pair<std::string, std::string>> ParseForm(const std::string& body)
{
    std::vector<std::pair<std::string, std::string>> fields;
    size_t start = 0;
    while (start < body.size())
    {
        size_t end = body.find('&', start);
        if (end == std::string::npos)
            end = body.size();
        const std::string item = body.substr(start, end - start);
        const size_t equals = item.find('=');
        fields.emplace_back(Decode(item.substr(0, equals)),
                            equals == std::string::npos ? std::string() : Decode(item.substr(equals + 1)));
        start = end + 1;
    }
    return fields;
}

// The discovery answers are built before Install, and the auth answer points at this server's own
// authorize and token paths.
LoopbackIdentityProvider::LoopbackIdentityProvider(LoopbackServer& s, std::string id, std::string secret)
    : server(s), clientId(std::move(id)), clientSecret(std::move(secret))
{
    versions = R"({"versions":[{"version_id":"kv_2.1","build_version":"7.1","branch":"main","database_version":"42"},)"
               R"({"version_id":"2.1"},{"version_id":"1.0"}]})";
    authAnswer = "{\"oauth2_auth_url\":\"" + server.Root() + authorizePath + "\",\"oauth2_token_url\":\""
                 + server.Root() + tokenPath + "\",\"supported_oauth2_flows\":[\"authorization_code_grant\"]}";
    Install();
}

void LoopbackIdentityProvider::SetVersions(const std::string& json)
{
    std::lock_guard<std::mutex> lock(mutex);
    versions = json;
}

void LoopbackIdentityProvider::SetAuthAnswer(const std::string& json)
{
    std::lock_guard<std::mutex> lock(mutex);
    authAnswer = json;
}

void LoopbackIdentityProvider::SetDenyAccess(bool deny)
{
    std::lock_guard<std::mutex> lock(mutex);
    denyAccess = deny;
}

void LoopbackIdentityProvider::SetAnswerState(const std::string& state)
{
    std::lock_guard<std::mutex> lock(mutex);
    answerState = state;
}

void LoopbackIdentityProvider::SetOmitAccessToken(bool omit)
{
    std::lock_guard<std::mutex> lock(mutex);
    omitAccessToken = omit;
}

void LoopbackIdentityProvider::SetExpiresIn(int seconds)
{
    std::lock_guard<std::mutex> lock(mutex);
    expiresIn = seconds;
}

void LoopbackIdentityProvider::SetTokenDelayMs(int milliseconds)
{
    std::lock_guard<std::mutex> lock(mutex);
    tokenDelayMs = milliseconds;
}

void LoopbackIdentityProvider::SetTokenRedirect(int status, const std::string& location)
{
    std::lock_guard<std::mutex> lock(mutex);
    tokenRedirectStatus = status;
    tokenRedirectLocation = location;
}

std::string LoopbackIdentityProvider::AddRefreshToken()
{
    std::lock_guard<std::mutex> lock(mutex);
    // The counter is shared with codes and access tokens, so every issued value differs. A raw '&'
    // in the token would split the form field in ParseForm, so only a percent-encoded token
    // matches.
    const std::string token = "rt+/=&" + std::to_string(++counter);
    refreshTokens.insert(token);
    return token;
}

std::string LoopbackIdentityProvider::IssueCode(const std::string& challenge, const std::string& redirectUri)
{
    std::lock_guard<std::mutex> lock(mutex);
    const std::string code = "c+/=" + std::to_string(++counter);
    // The state stays empty here. The code also stays in issuedCodes after the token endpoint
    // erases it from codes.
    codes[code] = PendingCode{challenge, redirectUri, std::string()};
    issuedCodes.push_back(code);
    return code;
}

// The S256 challenge: the SHA-256 of the verifier's bytes in unpadded base64url, always 43
// characters.
std::string LoopbackIdentityProvider::ChallengeOf(const std::string& verifier)
{
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(verifier.data()), verifier.size(), digest);
    return Base64Url(digest, sizeof(digest));
}

int LoopbackIdentityProvider::TokenPosts() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return tokenPosts;
}

std::vector<std::string> LoopbackIdentityProvider::Refusals() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return refusals;
}

std::vector<std::map<std::string, std::string>> LoopbackIdentityProvider::AuthorizeRequests() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return authorizeRequests;
}

std::vector<std::string> LoopbackIdentityProvider::AccessTokens() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return issuedAccess;
}

std::vector<std::string> LoopbackIdentityProvider::RefreshTokens() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return issuedRefresh;
}

std::vector<std::string> LoopbackIdentityProvider::Codes() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return issuedCodes;
}

// Takes no lock itself and is called only from the token handler, which holds the mutex. From
// counter 4 it gives at-5 and rt+/=&6. With omitAccessToken the access token is still made valid
// and recorded; only the answer leaves it out.
std::string LoopbackIdentityProvider::IssueTokens()
{
    const std::string access = "at-" + std::to_string(++counter);
    const std::string refresh = "rt+/=&" + std::to_string(++counter);
    accessTokens.insert(access);
    refreshTokens.insert(refresh);
    issuedAccess.push_back(access);
    issuedRefresh.push_back(refresh);
    std::string answer = "{";
    if (!omitAccessToken)
        answer += "\"access_token\":\"" + access + "\",";
    answer += "\"refresh_token\":\"" + refresh + "\",\"token_type\":\"Bearer\",\"expires_in\":"
              + std::to_string(expiresIn) + "}";
    return answer;
}

void LoopbackIdentityProvider::Install()
{
    server.Get("/bcf/versions", [this](const httplib::Request&, httplib::Response& response) {
        std::lock_guard<std::mutex> lock(mutex);
        response.set_content(versions, "application/json");
    });
    // Matches both /bcf/auth and /bcf/<version>/auth.
    server.Get(R"(/bcf(/[^/]+)?/auth)", [this](const httplib::Request&, httplib::Response& response) {
        std::lock_guard<std::mutex> lock(mutex);
        response.set_content(authAnswer, "application/json");
    });
    // Answers 401 unless the header is exactly "Bearer " followed by an access token this provider
    // issued.
    server.Get(R"(/bcf/[^/]+/current-user)", [this](const httplib::Request& request, httplib::Response& response) {
        std::lock_guard<std::mutex> lock(mutex);
        const std::string authorization = request.get_header_value("Authorization");
        const std::string bearer = "Bearer ";
        if (authorization.compare(0, bearer.size(), bearer) != 0
            || accessTokens.count(authorization.substr(bearer.size())) == 0)
        {
            response.status = 401;
            return;
        }
        response.set_content(R"({"id":"user-1","name":"Loopback User"})", "application/json");
    });
    server.Get(authorizePath, [this](const httplib::Request& request, httplib::Response& response) {
        std::lock_guard<std::mutex> lock(mutex);
        std::map<std::string, std::string> items;
        for (const auto& param : request.params)
            items[param.first] = param.second;
        authorizeRequests.push_back(items);
        const std::string redirect = request.get_param_value("redirect_uri");
        // When answerState is set, it replaces whatever state the client sent.
        const std::string state = answerState.empty() ? request.get_param_value("state") : answerState;
        // A denial redirects with the error at once and stores no pending sign-in.
        if (denyAccess)
        {
            response.set_redirect(redirect + "?error=access_denied&state=" + Encode(state));
            return;
        }
        // The page's script posts the sign-in id back, and the pending entry keeps the challenge,
        // redirect URI and state until then.
        const std::string signIn = "s" + std::to_string(++counter);
        signIns[signIn] = PendingCode{request.get_param_value("code_challenge"), redirect, state};
        response.set_content("<html><body><form method=\"post\" action=\"/identity/login\">"
                             "<input type=\"hidden\" name=\"signin\" value=\"" + signIn + "\"></form>"
                             "<script>document.forms[0].submit();</script></body></html>",
                             "text/html");
    });
    server.Post("/identity/login", [this](const httplib::Request& request, httplib::Response& response) {
        std::string signIn;
        // When several signin fields come, the last one wins.
        for (const auto& field : ParseForm(request.body))
            if (field.first == "signin")
                signIn = field.second;
        PendingCode pending;
        {
            std::lock_guard<std::mutex> lock(mutex);
            auto found = signIns.find(signIn);
            // An unknown or already used sign-in id gets 400, because each entry is erased on its
            // first use.
            if (found == signIns.end())
            {
                response.status = 400;
                return;
            }
            pending = found->second;
            signIns.erase(found);
        }
        // Runs after the lock is released, because IssueCode takes the same non-recursive mutex.
        const std::string code = IssueCode(pending.challenge, pending.redirectUri);
        response.set_redirect(pending.redirectUri + "?code=" + Encode(code) + "&state=" + Encode(pending.state));
    });
    server.Get(redirectPath, [](const httplib::Request&, httplib::Response& response) {
        response.set_content("<html><body>Signed in.</body></html>", "text/html");
    });
    server.Post(tokenPath, [this](const httplib::Request& request, httplib::Response& response) {
        int delay = 0;
        {
            std::lock_guard<std::mutex> lock(mutex);
            // The post is counted even if it is later refused or redirected.
            ++tokenPosts;
            delay = tokenDelayMs;
        }
        // Sleeps without the lock, so other requests are answered during the delay.
        if (delay > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(delay));

        std::lock_guard<std::mutex> lock(mutex);
        // A set redirect answers every token post before any check, and nothing goes into
        // refusals.
        if (tokenRedirectStatus != 0)
        {
            response.status = tokenRedirectStatus;
            response.set_header("Location", tokenRedirectLocation);
            return;
        }
        auto refuse = [&](const std::string& why) {
            refusals.push_back(why);
            response.status = 400;
            response.set_content(R"({"error":"invalid_request"})", "application/json");
        };
        // An exact comparison, so a content type with a charset suffix is refused.
        if (request.get_header_value("Content-Type") != "application/x-www-form-urlencoded")
            return refuse("content type " + request.get_header_value("Content-Type"));
        if (request.has_header("Authorization"))
            return refuse("Authorization header");
        std::map<std::string, std::string> fields;
        std::vector<std::string> names;
        for (const auto& field : ParseForm(request.body))
        {
            names.push_back(field.first);
            fields[field.first] = field.second;
        }
        // The map's operator[] inserts missing fields as empty strings, so an absent client_id
        // compares as "".
        if (fields["client_id"] != clientId || fields["client_secret"] != clientSecret)
            return refuse("client");
        const std::string grant = fields["grant_type"];
        if (grant == "authorization_code")
        {
            // The field names must come in exactly this order, with no extra or repeated field.
            const std::vector<std::string> expected = {"client_id", "client_secret", "grant_type",
                                                       "code", "redirect_uri", "code_verifier"};
            if (names != expected)
                return refuse("code fields");
            auto found = codes.find(fields["code"]);
            if (found == codes.end())
                return refuse("unknown or used code");
            const PendingCode pending = found->second;
            // The code is erased before the redirect and verifier checks, so even a failed
            // exchange uses it up.
            codes.erase(found);
            if (pending.redirectUri != fields["redirect_uri"])
                return refuse("redirect uri");
            // Only a 128-character verifier is accepted, and its challenge must equal the one
            // stored with the code.
            if (fields["code_verifier"].size() != 128 || ChallengeOf(fields["code_verifier"]) != pending.challenge)
                return refuse("verifier");
        }
        else if (grant == "refresh_token")
        {
            const std::vector<std::string> expected = {"grant_type", "refresh_token", "client_id",
                                                       "client_secret", "scope"};
            if (names != expected)
                return refuse("refresh fields");
            // A refresh token is never removed, so it stays usable after each refresh.
            if (refreshTokens.count(fields["refresh_token"]) == 0)
                return refuse("unknown refresh token");
        }
        else
        {
            return refuse("grant " + grant);
        }
        response.set_content(IssueTokens(), "application/json");
    });
}

} // namespace test_support
