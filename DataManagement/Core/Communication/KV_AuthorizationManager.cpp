/*
 * Obtains OAuth2 tokens for one connection through form POSTs over the shared request handler,
 * using a token session of its own. StartAuthorization tries a refresh-token grant first and falls
 * back to the interactive authorisation-code login. That login creates a PKCE pair and a random
 * state, shows the login window, checks the redirect and exchanges the code through GetTokenData.
 * Tokens obtained there pass through TakeToken, which stores them, marks the wait over and hands
 * them to the token session. Initialize must run first, because the configuration, session manager
 * and handler pointers it stores are used by the methods below.
 */
#include "KV_AuthorizationManager.h"

#include <chrono>

#include <openssl/sha.h>
#include <rapidjson/document.h>

#include "Conversions.h"
#include "JsonHelper.h"
#include "KV_BcfApiSessionManager.h"
#include "KV_BcfServiceConfiguration.h"
#include "KV_ErrorMessages.h"
#include "KV_Exception.h"
#include "KV_Helper.h"
#include "KV_HttpRequestHandler.h"
#include "KV_RequestData.h"
#include "LoginNavigation.h"
#include "StringConversions.h"

namespace Korvalith_internal {

namespace {

// Percent-encodes one form or query value through the request handler.
std::string Encode(const std::string& text)
{
    return KV_HttpRequestHandler::EncodeURI(text);
}

// 43 characters of 62: more than 256 bits, as much as the PKCE challenge.
constexpr int STATE_LENGTH = 43;

// A token answer that is no token, 4xx: the server said no.
bool IsRefusal(long status) { return status >= 400 && status < 500; }

} // namespace

KV_AuthorizationManager::KV_AuthorizationManager() = default;

// Joins a thread that is still joinable, since destroying a joinable std::thread would terminate
// the program.
KV_AuthorizationManager::~KV_AuthorizationManager()
{
    if (waiter && waiter->joinable())
        waiter->join();
}

// Stores the pointers without taking ownership; they are dereferenced later, so the objects must
// outlive this manager.
void KV_AuthorizationManager::Initialize(KV_BcfServiceConfiguration* config, KV_BcfApiSessionManager* sessions,
                                         KV_HttpRequestHandler* handler, bool uniform)
{
    configuration = config;
    sessionManager = sessions;
    requestHandler = handler;
    uniformLogin = uniform;
}

void KV_AuthorizationManager::SetProxy(const std::string& host, unsigned port, const std::string& user,
                                       const std::string& password, bool force)
{
    tokenSession.SetProxy(host, port, user, password, force);
}

void KV_AuthorizationManager::ClearToken()
{
    token.SetAccessToken(std::string());
    token.SetRefreshToken(std::string());
    token.SetTokenType(std::string());
    // Epoch 0 puts the expiry in the past, so a cleared token never reads as valid.
    token.GetExpiry().SetEpoch(0);
}

void KV_AuthorizationManager::TakeToken(const KV_TokenData& received)
{
    // Clearing waitPending ends a running wait loop at its next check, and tokenReceived makes
    // IsInteractionPhaseDone true.
    waitPending = false;
    token = received;
    tokenReceived = true;
    tokenSession.SetToken(token);
}

bool KV_AuthorizationManager::StartAuthorization(const std::string& user, const std::wstring& refreshToken)
{
    // A different user must not reuse the previous user's token, so the token and the authorised
    // flag are dropped before anything else.
    if (user != userName)
    {
        ClearToken();
        authorized = false;
    }
    userName = user;

    KV_TokenData received;
    bool refused = false;
    if (!refreshToken.empty())
    {
        try
        {
            // A failed POST or an unparsable answer both return false here. It counts as a refusal
            // only when lastTransferResult lies in 400..499, and that value stays 0 when the
            // answer arrived but did not parse.
            if (RefreshAccessToken(received, refreshToken))
            {
                TakeToken(received);
                return true;
            }
            refused = IsRefusal(lastTransferResult);
        }
        catch (const KV_Exception&)
        {
            // An exception during the refresh is treated as lost credentials; the interactive
            // login below may still run.
            ClearToken();
            authorized = false;
        }
    }
    // Without the authorisation-code grant there is no second way to obtain a token here.
    if (configuration == nullptr || !configuration->GetAuthorizationCodeFlow())
        return false;
    // Without a window to sign in again, the refusal is what the user must hear.
    if (refused && !CanShowLoginForm())
        throw KV_Exception(KV_ErrorCode::Authentication, L"The server refused to renew the login", 0);
    return AuthorizeUsingAuthorizationCodeGrantStart();
}

bool KV_AuthorizationManager::RefreshAccessToken(KV_TokenData& target, const std::wstring& refreshToken)
{
    if (configuration == nullptr)
        return false;
    std::string body = "grant_type=" + Encode(configuration->GetRefreshGrantType());
    body += "&refresh_token=" + Encode(VARZO::StringConversions::WstringToString(refreshToken));
    body += "&client_id=" + Encode(configuration->GetClientId());
    body += "&client_secret=" + Encode(configuration->GetClientSecret());
    if (!configuration->GetScope().empty())
        body += "&scope=" + Encode(configuration->GetScope());

    KV_RequestData request(configuration->GetDefaultTokenUrl(), REQUEST_FORM);
    // A non-zero result means the POST failed; its value stays in lastTransferResult for
    // StartAuthorization.
    if (ExecutePostRequest(request, body) != 0)
        return false;
    return ParseTokenData(request, target);
}

std::string KV_AuthorizationManager::GetLoginHint() const
{
    // Empty unless uniform login is on and a user is known, so the address then carries no hint.
    if (!uniformLogin || userName.empty())
        return std::string();
    return "&login_hint=" + Encode(userName);
}

std::string KV_AuthorizationManager::BuildAuthorizationAddress() const
{
    std::string address = configuration->GetAuthorizationUrl();
    address += "?&client_id=" + Encode(configuration->GetClientId());
    address += "&redirect_uri=" + Encode(configuration->GetRedirectUri());
    address += "&response_type=" + Encode(configuration->GetResponseType());
    address += "&code_challenge_method=" + Encode(configuration->GetCodeChallengeMethod());
    address += "&code_challenge=" + Encode(configuration->GetCodeChallenge());
    // loginState is set only while AuthorizeUsingAuthorizationCodeGrantStart runs, so addresses
    // built at other times carry no state.
    if (!loginState.empty())
        address += "&state=" + Encode(loginState);
    address += GetLoginHint();
    if (!configuration->GetScope().empty())
        address += "&scope=" + Encode(configuration->GetScope());
    // Asks the server to show its sign-in page again instead of reusing a signed-in browser
    // session.
    if (cookieBypass)
        address += "&prompt=login";
    return address;
}

bool KV_AuthorizationManager::AuthorizeUsingAuthorizationCodeGrantStart()
{
    if (configuration == nullptr)
        return false;
    // The code and the user's password must not cross the network in the clear.
    if (ParseLoginAddress(configuration->GetAuthorizationUrl()).scheme != "https")
        throw KV_Exception(KV_ErrorCode::InvalidServer, L"The server's sign-in address is not https", 0);
    // The pair must be fresh before the address is built, since the address carries the challenge
    // and the later code exchange sends the matching verifier.
    GenerateUniqueAuthorizationCodes();
    loginState = KV_Helper::GenerateRandomAlphanumeric(STATE_LENGTH);
    const WebViewResponse response =
        ShowLoginForm(BuildAuthorizationAddress(), configuration->GetRedirectUri(), "code", loginFormSize);
    // The state is copied and cleared at once, so it holds only for this one window and a later
    // login cannot accept this redirect.
    const std::string expectedState = loginState;
    loginState.clear();

    // Dialog outcomes are checked before the state, because a closed or failed window has no
    // redirect address to compare.
    if (response.GetDialogResult() == DialogResultCancel)
        throw KV_Exception(KV_ErrorCode::LoginClosed, L"User intentionally closed login form", 0);
    if (response.GetDialogResult() == DialogResultError)
        throw KV_Exception(KV_ErrorCode::ConnectionProblem, L"Could not connect to server", 0);
    // A redirect that does not carry our state answers a login we did not start.
    if (FindQueryValue(response.GetAddress(), "state") != expectedState)
        throw KV_Exception(KV_ErrorCode::Authentication, L"The sign-in answer does not belong to this login", 0);

    // An empty code means the redirect carried none; this gives false rather than an exception.
    const std::string code = response.GetReturnValue();
    if (code.empty())
        return false;
    KV_TokenData received;
    if (!GetTokenData(code, received))
        return false;
    TakeToken(received);
    return true;
}

std::string KV_AuthorizationManager::MakeCodeChallenge(const std::string& verifier)
{
    unsigned char digest[SHA256_DIGEST_LENGTH];
    // The 32-byte digest base64-encodes to 44 characters ending in one '='. The loop maps '+' to
    // '-' and '/' to '_' and drops '=', leaving 43 characters.
    SHA256(reinterpret_cast<const unsigned char*>(verifier.data()), verifier.size(), digest);
    std::string challenge =
        VARZO::StringConversions::WstringToString(Conversions::ConvertToBase64(digest, sizeof(digest)));
    std::string result;
    for (char c : challenge)
    {
        if (c == '+')
            result += '-';
        else if (c == '/')
            result += '_';
        else if (c != '=')
            result += c;
    }
    return result;
}

void KV_AuthorizationManager::GenerateUniqueAuthorizationCodes() const
{
    // Const only towards this object: it writes 128 random alphanumerics as verifier and their
    // challenge into the configuration, and only the challenge goes into the login address.
    const std::string verifier = KV_Helper::GenerateRandomAlphanumeric(128);
    configuration->SetCodeChallenge(MakeCodeChallenge(verifier));
    configuration->SetCodeVerifier(verifier);
}

bool KV_AuthorizationManager::GetTokenData(const std::string& code, KV_TokenData& target)
{
    if (configuration == nullptr)
        return false;
    std::string body = "client_id=" + Encode(configuration->GetClientId());
    body += "&client_secret=" + Encode(configuration->GetClientSecret());
    body += "&grant_type=" + Encode(configuration->GetGrantType());
    body += "&code=" + Encode(code);
    body += "&redirect_uri=" + Encode(configuration->GetRedirectUri());
    // The verifier lets the server check that this exchange comes from whoever sent the challenge.
    body += "&code_verifier=" + Encode(configuration->GetCodeVerifier());

    KV_RequestData request(configuration->GetDefaultTokenUrl(), REQUEST_FORM);
    if (ExecutePostRequest(request, body) != 0)
        return false;
    return ParseTokenData(request, target);
}

// Fails only when the answer is no JSON object. Any object succeeds, even one without an access
// token, and FinalizeAuthorization then sees the empty token.
bool KV_AuthorizationManager::ParseTokenData(const KV_RequestData& response, KV_TokenData& target)
{
    rapidjson::Document document;
    if (!JsonHelper::InitJsonDoc(document, response))
        return false;
    return JsonHelper::GetAsToken(document, target);
}

long KV_AuthorizationManager::ExecutePostRequest(KV_RequestData& request, const std::string& body)
{
    // Peer verification follows the configuration on each request; without a handler the result is
    // -1, which callers treat as failure.
    tokenSession.SetVerifyPeer(configuration->GetVerifyPeer());
    lastTransferResult = requestHandler != nullptr ? requestHandler->Post(request, body, tokenSession) : -1;
    return lastTransferResult;
}

bool KV_AuthorizationManager::FinalizeAuthorization()
{
    // In the code flow the flag follows the token; otherwise it keeps whatever an earlier step
    // set. When not authorised the method throws instead of returning false.
    if (configuration != nullptr && configuration->GetAuthorizationCodeFlow())
        authorized = !token.GetAccessToken().empty();
    if (authorized)
        return true;
    throw KV_Exception(KV_ErrorCode::Authentication, ERROR_MSG_Authentication, 0);
}

bool KV_AuthorizationManager::RefreshToken()
{
    if (configuration == nullptr || !configuration->GetAuthorizationCodeFlow() || sessionManager == nullptr)
        return false;
    KV_TokenData received;
    // Renews through the session service, not the token URL; a failure drops the token and the
    // authorised flag.
    if (sessionManager->RefreshToken(received))
    {
        token = received;
        return true;
    }
    ClearToken();
    authorized = false;
    return false;
}

bool KV_AuthorizationManager::IsInteractionPhaseDone() const
{
    const bool offered = configuration != nullptr && configuration->GetAuthorizationCodeFlow();
    // False only while the code flow is offered, a waiter thread exists and no token has arrived.
    return !(offered && waiter && !tokenReceived);
}

void KV_AuthorizationManager::AuthorizeUsingAuthorizationCodeGrantWait()
{
    // Polls 500 ms apart; the poll with index 1200 ends the wait whatever the answer, after about
    // ten minutes. The loop also ends when CancelAuthorization clears waitPending or no session
    // manager is set.
    for (int poll = 0; waitPending && sessionManager != nullptr && poll < 1201; ++poll)
    {
        KV_BcfApiSessionManagerStatus status;
        KV_TokenData received;
        if (!sessionManager->GetSessionState(status, received) || poll == 1200)
        {
            waitPending = false;
            break;
        }
        lastSessionStatus = status.status;
        // Status 4 carries the token, 1 and 2 keep polling, and any other status ends the wait
        // without a token.
        if (status.status == 4)
        {
            waitPending = false;
            token = received;
        }
        else if (status.status != 1 && status.status != 2)
        {
            waitPending = false;
        }
        if (waitPending)
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    // Set even after a timeout or failure, so IsInteractionPhaseDone turns true and the caller
    // stops waiting; the token may then still be empty.
    tokenReceived = true;
}

void KV_AuthorizationManager::ResetAuthorizationData()
{
    ClearToken();
    authorized = false;
}

} // namespace Korvalith_internal
