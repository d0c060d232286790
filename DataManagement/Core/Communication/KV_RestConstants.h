#pragma once

#include <string>

#include "KV_ErrorMessages.h"

namespace Korvalith_internal {

// Path pieces of the REST API: each begins with "/" and ends without one.
inline const std::string PATH_SEPARATOR = "/";
inline const std::string PATH_GET_VERSIONS = "/versions";
inline const std::string PATH_GET_AUTH = "/auth";
inline const std::string PATH_GET_CURRENT_USER = "/current-user";
inline const std::string PATH_GET_SPACE_DATA = "/space";
inline const std::string PATH_GET_PROJECTS = "/projects";
inline const std::string PATH_GET_PROJECT_EXTENSIONS = "/extensions";
inline const std::string PATH_GET_ISSUES = "/topics";
inline const std::string PATH_PUT_DEFAULT_VIEWPOINT_GUID = "/default-viewpoint";
inline const std::string PATH_PUT_FAVORITES = "/favorites";
inline const std::string PATH_PUT_APPROVAL = "/approval";
inline const std::string PATH_PUT_NOTIFIED_USERS = "/notify";
inline const std::string PATH_GET_CONFLICT_COUNT = "/conflict_count";
inline const std::string PATH_GET_COMMENTS = "/comments";
inline const std::string PATH_GET_VIEWPOINTS = "/viewpoints";
inline const std::string PATH_GET_SNAPSHOT = "/snapshot";
inline const std::string PATH_GET_THUMBNAIL = "/thumbnail";
inline const std::string PATH_GET_SELECTION = "/selection";
inline const std::string PATH_GET_COLORING = "/coloring";
inline const std::string PATH_GET_VISIBILITY = "/visibility";
inline const std::string QUERY_QUESTIONMARK = "?";
inline const std::string QUERY_INCLUDE_AUTHORIZATIONS = "includeAuthorization=true";
inline const std::string API = "api";
inline const std::string API_SPECIFICATIONS = "specifications";
inline const std::string API_SPECIFICATIONS_VERSION = "v1";
inline const std::string protocolSeparatorN = "://";
inline const std::wstring protocolSeparatorW = L"://";

// Version discovery.
inline const std::string VERSIONS_VERSIONS = "versions";
inline const std::string VERSIONS_VERSION_ID = "version_id";
inline const std::string VERSIONS_VERSION_BUILD = "build_version";
inline const std::string VERSIONS_VERSION_DATABASE = "database_version";
inline const std::string VERSIONS_BRANCH = "branch";
inline const std::string VERSIONS_VERSION_10 = "1.0";
inline const std::string VERSIONS_VERSION_21 = "2.1";
inline const std::string VERSIONS_VERSION_KV_21 = "kv_2.1";
inline const std::string VERSIONS_VERSIONINFO_10 = "1.0 Basic";
inline const std::string VERSIONS_VERSIONINFO_21 = "2.1 Basic";
inline const std::string VERSIONS_VERSIONINFO_KV_21 = "2.1";

// Login discovery and current user.
inline const std::string OAUTH2_AUTH_URL = "oauth2_auth_url";
inline const std::string OAUTH2_TOKEN_URL = "oauth2_token_url";
inline const std::string HTTP_BASIC_SUPPORTED = "http_basic_supported";
inline const std::string SUPPORTED_OAUTH2_FLOWS = "supported_oauth2_flows";
inline const std::string CURRENT_USER_ID = "id";

// Authorisation line of a bearer session.
inline const std::string HEADER_AUTHORIZATION = "Authorization";
inline const std::string OAUTH_TOKEN_TYPE_BEARER = "Bearer";

// Addresses derived from the server root of a direct connection.
inline const std::string PATH_BCF_API_ROOT = "/bcf";
inline const std::string PATH_DEFAULT_TOKEN = "/identity/connect/token";
inline const std::string PATH_CREDENTIALS_TOKEN = "/identity/korvalith/token";
inline const std::string PATH_OAUTH_REDIRECT = "/identity/oauthredirect_remember_me";
inline const std::string OAUTH_DEFAULT_SCOPE = "openid offline_access bcf";

// Fixed texts of the connection.
inline const std::wstring TEXT_INVALID_CONNECTION = L"Invalid connection";
inline const std::wstring TEXT_NO_SUPPORTED_VERSION = L"No suported bcf-api version found (1.0, 2.1, kv_2.1)";
inline const std::wstring TEXT_ENUMERATIONS_NOT_RETRIEVED = L"Enumerations could not be retrieved: ";

// Environment settings of the connection (until a settings file holds them).
// A CA bundle that replaces the system's trust store for every HTTPS request.
inline const char* const SETTING_CA_BUNDLE = "TOPIQA_CA_BUNDLE";
// The OAuth2 client secret; empty when unset.
inline const char* const SETTING_CLIENT_SECRET = "TOPIQA_CLIENT_SECRET";
// The base address of the hosted session service; no request is sent without it.
inline const char* const SETTING_SESSION_SERVICE_URL = "TOPIQA_SESSION_SERVICE_URL";

// The value of an environment setting, empty when unset.
std::string ReadSetting(const char* name);

} // namespace Korvalith_internal
