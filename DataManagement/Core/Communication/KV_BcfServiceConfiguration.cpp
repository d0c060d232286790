/*
 * Holds what one connection knows about its server and fills part of it from a session service's
 * JSON server configuration. MergeServerConfig reads known members into fields, switches on any
 * listed auth flows, and appends blocked versions and single-line headers. Clear puts the values
 * such a configuration brings back to their defaults, but keeps headers, the token URLs, the
 * selected version and several flags. Because merging appends lists, a Clear before a repeated
 * merge is what keeps blocked versions from piling up. Headers are never cleared, so they pile up
 * across merges.
 */
#include "KV_BcfServiceConfiguration.h"

#include <algorithm>

#include "JsonHelper.h"
#include "KV_ErrorMessages.h"

namespace Korvalith_internal {

namespace {

// Members of a session service's server configuration.
const std::string KEY_BASE_URL = "BaseUrl";
const std::string KEY_HAS_DYNAMIC_DATA = "HasDynamicData";
const std::string KEY_CLIENT_ID = "ClientId";
const std::string KEY_CLIENT_SECRET = "ClientSecret";
const std::string KEY_SCOPE = "Scope";
const std::string KEY_REDIRECT_URI = "RedirectUri";
const std::string KEY_AUTH_URL = "Oauth2AuthUrl";
const std::string KEY_TOKEN_URL = "Oauth2TokenUrl";
const std::string KEY_TOKEN_REQUEST_USES_BASIC_AUTH = "TokenRequestUsesBasicAuth";
const std::string KEY_IMPLEMENTS_CURRENT_USER = "ImplementsCurrentUser";
const std::string KEY_PREFERRED_VERSION = "PreferredVersion";
const std::string KEY_USE_EXTENSIONS = "UseKorvalithExtensions";
const std::string KEY_SUPPORTS_ISSUE_FILTERING = "SupportsIssueFiltering";
const std::string KEY_SUPPORTED_AUTH_FLOWS = "SupportedAuthFlows";
const std::string KEY_BLOCKED_API_VERSIONS = "BlockedApiVersions";
const std::string KEY_HEADERS = "Headers";
const std::string KEY_HEADER_NAME = "Name";
const std::string KEY_HEADER_VALUE = "Value";

void ReadText(const rapidjson::Value& config, const std::string& key, std::string& field)
{
    JsonHelper::GetAsString(config, key, field);
}

// A header line must stay one line: a name or value holding CR or LF would
// smuggle further header lines into every request.
bool IsSingleLine(const std::string& text)
{
    // For example, a value "a\r\nX-Other: b" is rejected, while "a b" passes.
    return text.find_first_of("\r\n") == std::string::npos;
}

void ReadFlag(const rapidjson::Value& config, const std::string& key, bool& field)
{
    JsonHelper::GetAsBool(config, key, field);
}

} // namespace

KV_BcfServiceConfiguration::KV_BcfServiceConfiguration() = default;

KV_BcfServiceConfiguration::~KV_BcfServiceConfiguration() = default;

void KV_BcfServiceConfiguration::Clear()
{
    apiRoot.clear();
    authorizationUrl.clear();
    clientId.clear();
    clientSecret.clear();
    scope.clear();
    redirectUri.clear();
    preferredVersion.clear();
    // implementsCurrentUser goes back to true and verifyPeer to true, matching their initial
    // values. The other flags go back to false.
    implementsCurrentUser = true;
    authorizationCodeFlow = false;
    resourceOwnerFlow = false;
    basicAuthentication = false;
    hasDynamicData = false;
    verifyPeer = true;
    // After Clear, the blocked list holds only versions added later, by AddBlockedVersion or a
    // merge.
    blockedVersions.clear();
    versionPath.clear();
}

bool KV_BcfServiceConfiguration::IsApiVersionBlocked(const std::string& version) const
{
    // Linear exact match: "2.1" does not block "kv_2.1". An empty list blocks nothing.
    return std::find(blockedVersions.begin(), blockedVersions.end(), version) != blockedVersions.end();
}

bool KV_BcfServiceConfiguration::MergeServerConfig(const rapidjson::Value& config)
{
    // A non-object leaves every field unchanged.
    if (!config.IsObject())
        return false;

    // "VerifyPeer" is deliberately not read: a remote answer must not be
    // able to switch certificate checks off.
    ReadText(config, KEY_BASE_URL, apiRoot);
    ReadFlag(config, KEY_HAS_DYNAMIC_DATA, hasDynamicData);
    ReadText(config, KEY_CLIENT_ID, clientId);
    ReadText(config, KEY_CLIENT_SECRET, clientSecret);
    ReadText(config, KEY_SCOPE, scope);
    ReadText(config, KEY_REDIRECT_URI, redirectUri);
    ReadText(config, KEY_AUTH_URL, authorizationUrl);
    ReadText(config, KEY_TOKEN_URL, serverTokenUrl);
    ReadFlag(config, KEY_TOKEN_REQUEST_USES_BASIC_AUTH, tokenRequestUsesBasicAuth);
    ReadFlag(config, KEY_IMPLEMENTS_CURRENT_USER, implementsCurrentUser);
    ReadText(config, KEY_PREFERRED_VERSION, preferredVersion);
    ReadFlag(config, KEY_USE_EXTENSIONS, useKorvalithExtensions);
    ReadFlag(config, KEY_SUPPORTS_ISSUE_FILTERING, supportsIssueFiltering);

    rapidjson::Value::ConstMemberIterator member;
    // Only the three known flow names switch a flag on, and non-strings and unknown names are
    // skipped. No flag is switched off here and flowsListed is not set, so a flow stays on until
    // Clear.
    if (JsonHelper::GetArrayMember(config, KEY_SUPPORTED_AUTH_FLOWS, member)) {
        for (const rapidjson::Value& flow : member->value.GetArray()) {
            if (!flow.IsString())
                continue;
            const std::string name(flow.GetString(), flow.GetStringLength());
            if (name == OAUTH_AUTH_TYPE_AUTH_CODE_GRANT)
                authorizationCodeFlow = true;
            else if (name == OAUTH_AUTH_TYPE_RESOURCE_OWNER_CREDENTIALS_GRANT)
                resourceOwnerFlow = true;
            else if (name == AUTH_TYPE_BASIC_AUTH)
                basicAuthentication = true;
        }
    }

    if (JsonHelper::GetArrayMember(config, KEY_BLOCKED_API_VERSIONS, member)) {
        // Non-string entries are skipped. Duplicates are kept, which IsApiVersionBlocked
        // tolerates.
        for (const rapidjson::Value& version : member->value.GetArray()) {
            if (version.IsString())
                blockedVersions.emplace_back(version.GetString());
        }
    }

    if (JsonHelper::GetArrayMember(config, KEY_HEADERS, member)) {
        for (const rapidjson::Value& entry : member->value.GetArray()) {
            if (!entry.IsObject())
                continue;
            KV_HttpHeader header;
            JsonHelper::GetAsString(entry, KEY_HEADER_NAME, header.name);
            JsonHelper::GetAsString(entry, KEY_HEADER_VALUE, header.value);
            // An entry with a CR or LF in either part is dropped silently. Accepted headers are
            // appended after existing ones and are not removed by Clear.
            if (IsSingleLine(header.name) && IsSingleLine(header.value))
                headers.push_back(header);
        }
    }
    // True for any object, even one with no known member.
    return true;
}

} // namespace Korvalith_internal
