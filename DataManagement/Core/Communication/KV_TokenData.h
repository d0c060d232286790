#pragma once

#include <string>

#include "KV_TimeStamp.h"

// Member names of a token record as the configuration names them.
inline const std::string OAUTH_ACCESSTOKENDATA_ACCESSTOKEN = "access_token";
inline const std::string OAUTH_ACCESSTOKENDATA_TOKENTYPE = "token_type";
inline const std::string OAUTH_ACCESSTOKENDATA_EXPIRESAT = "expires_at";

namespace Korvalith_internal {

// The OAuth2 tokens of a connection. A new record has empty texts and
// expires at the moment it was made, so it counts as expired at once.
class KV_TokenData
{
public:
    KV_TokenData();
    ~KV_TokenData();

    KV_TokenData(const KV_TokenData&) = default;
    KV_TokenData& operator=(const KV_TokenData&) = default;

    const std::string& GetAccessToken() const { return accessToken; }
    void SetAccessToken(const std::string& token) { accessToken = token; }

    const std::string& GetRefreshToken() const { return refreshToken; }
    void SetRefreshToken(const std::string& token) { refreshToken = token; }

    // Expiry in UTC.
    const KV_TimeStamp& GetExpiry() const { return expiry; }
    KV_TimeStamp& GetExpiry() { return expiry; }

    const std::string& GetTokenType() const { return tokenType; }
    void SetTokenType(const std::string& type) { tokenType = type; }

private:
    std::string accessToken;
    std::string refreshToken;
    KV_TimeStamp expiry;
    std::string tokenType;
};

} // namespace Korvalith_internal
