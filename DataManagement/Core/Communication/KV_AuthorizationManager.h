#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "KV_HttpSession.h"
#include "KV_TokenData.h"
#include "LoginForm.h"

namespace Korvalith_internal {

class KV_BcfApiSessionManager;
class KV_BcfServiceConfiguration;
class KV_HttpRequestHandler;
class KV_RequestData;

// Obtains and renews the OAuth2 tokens of one connection: the refresh-token
// grant, the authorisation-code grant with PKCE (S256) through the login
// window, and a renewal through the session service. Token requests are
// url-encoded form POSTs to the default token URL, without Authorization and
// extra headers; every form and query value is percent-encoded. Not locked:
// the owner serialises concurrent renewals.
class KV_AuthorizationManager
{
public:
    KV_AuthorizationManager();
    ~KV_AuthorizationManager();

    KV_AuthorizationManager(const KV_AuthorizationManager&) = delete;
    KV_AuthorizationManager& operator=(const KV_AuthorizationManager&) = delete;

    void Initialize(KV_BcfServiceConfiguration* configuration, KV_BcfApiSessionManager* sessionManager,
                    KV_HttpRequestHandler* requestHandler, bool uniformLogin);
    // The token session's proxy; both proxy flags become force.
    void SetProxy(const std::string& host, unsigned port, const std::string& user, const std::string& password,
                  bool force);
    void SetCookiesBypass(bool bypass) { cookieBypass = bypass; }
    void DistributeConnectData(int width, int height) { loginFormSize = LoginFormSize(width, height); }
    void ToggleUniformLogin(bool enabled) { uniformLogin = enabled; }
    bool IsUniformLoginEnabled() const { return uniformLogin; }
    void SetUsername(const std::string& name) { userName = name; }

    // A refresh with the given token first, else the interactive login when
    // the authorisation-code grant is offered. True when a token was had.
    // Throws KV_Exception 3 when the server refused the refresh and no login
    // window can be shown.
    bool StartAuthorization(const std::string& user, const std::wstring& refreshToken);
    // One refresh-token grant; the answer is written into token.
    bool RefreshAccessToken(KV_TokenData& token, const std::wstring& refreshToken);
    // The interactive login with a fresh PKCE pair and state. Throws
    // KV_Exception 96 when the window was closed or access was denied, 2 when
    // the sign-in page was unreachable, 61 when the sign-in address is not
    // https, 3 when the redirect's state is not ours.
    bool AuthorizeUsingAuthorizationCodeGrantStart();
    // The authorisation address shown in the login window (fresh challenge
    // must already be in the configuration; the state while a login runs).
    std::string BuildAuthorizationAddress() const;
    // A fresh PKCE pair into the configuration.
    void GenerateUniqueAuthorizationCodes() const;
    std::string GetLoginHint() const;
    // Exchanges an authorisation code for tokens written into token.
    bool GetTokenData(const std::string& code, KV_TokenData& token);
    static bool ParseTokenData(const KV_RequestData& response, KV_TokenData& token);
    long ExecutePostRequest(KV_RequestData& request, const std::string& body);
    // True when authorised; throws KV_Exception 3 "Access denied" otherwise.
    bool FinalizeAuthorization();
    bool IsAuthorized() const { return authorized; }
    const KV_TokenData& GetToken() const { return token; }
    // Renewal through the session service.
    bool RefreshToken();
    bool IsInteractionPhaseDone() const;
    void AuthorizeUsingAuthorizationCodeGrantWait();
    void CancelAuthorization() { waitPending = false; }
    void ResetAuthorizationData();
    long GetLastCurlResult() const { return lastTransferResult; }

    // The S256 challenge of a verifier: base64url of its SHA-256, unpadded.
    static std::string MakeCodeChallenge(const std::string& verifier);

private:
    void ClearToken();
    void TakeToken(const KV_TokenData& received);

    KV_BcfServiceConfiguration* configuration = nullptr;
    KV_BcfApiSessionManager* sessionManager = nullptr;
    KV_HttpSession tokenSession;
    KV_HttpRequestHandler* requestHandler = nullptr;
    KV_TokenData token;
    std::string userName;
    bool authorized = false;
    std::unique_ptr<std::thread> waiter;
    bool waitPending = false;
    bool tokenReceived = false;
    bool cookieBypass = false;
    int64_t lastSessionStatus = 0;
    long lastTransferResult = 0;
    LoginFormSize loginFormSize{0, 0};
    // The OAuth state of the login in progress; empty otherwise.
    std::string loginState;
    bool uniformLogin = false;
};

} // namespace Korvalith_internal
