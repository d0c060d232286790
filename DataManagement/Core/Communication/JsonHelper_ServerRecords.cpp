// The JSON helper's members that read server records: they belong with the
// records, so the helper itself needs nothing of the server connection.
#include "JsonHelper.h"

#include "KV_RequestData.h"
#include "KV_TokenData.h"

namespace Korvalith_internal {

bool JsonHelper::InitJsonDoc(rapidjson::Document& document, const KV_RequestData& request)
{
    if (!request.HasData())
        return false;
    return Parse(document, reinterpret_cast<const char*>(request.GetBuffer())) && document.IsObject();
}

bool JsonHelper::GetAsToken(const rapidjson::Value& value, KV_TokenData& token)
{
    if (!value.IsObject())
        return false;

    std::string text;
    if (GetAsString(value, N_OAUTH_ACCESSTOKENDATA_ACCESSTOKEN, text)
        || GetAsString(value, N_BCFAPI_SESSION_MANAGER_ACCESSTOKENDATA_ACCESSTOKEN, text))
        token.SetAccessToken(text);
    if (GetAsString(value, N_OAUTH_ACCESSTOKENDATA_REFRESHTOKEN, text))
        token.SetRefreshToken(text);
    if (GetAsString(value, N_OAUTH_ACCESSTOKENDATA_TOKENTYPE, text)
        || GetAsString(value, N_BCFAPI_SESSION_MANAGER_ACCESSTOKENDATA_TOKENTYPE, text))
        token.SetTokenType(text);

    long long expiresIn = 0;
    if (GetAsLongLong(value, N_OAUTH_ACCESSTOKENDATA_EXPIRESIN, expiresIn))
    {
        // Whole seconds of the current time plus the lifetime.
        KV_TimeStamp& expiry = token.GetExpiry();
        expiry.Initialize();
        expiry.SetEpoch(expiry.GetEpoch() + static_cast<unsigned long long>(expiresIn));
    }
    else
    {
        GetAsTimeStamp(value, N_BCFAPI_SESSION_MANAGER_ACCESSTOKENDATA_EXPIRESAT, token.GetExpiry());
    }
    return true;
}

} // namespace Korvalith_internal
