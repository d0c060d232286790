#pragma once

#include <cstdint>
#include <string>

#include "KV_IAdminService.h"

struct soap;

namespace Korvalith_internal {

// Bounds of one update check, so a silent, slow or oversized answer ends it.
struct KV_AdminServiceLimits
{
    int connectSeconds = 10;  // connection and TLS handshake
    int ioSeconds = 30;       // any one send or receive stall
    int transferSeconds = 60; // the whole exchange
    // The answer as received and, when compressed, as inflated.
    std::uint64_t maxAnswerBytes = 1u << 20;
};

// SOAP client of the maker's admin web service: one GetAddOnVersionInfo call
// over verified TLS, repeated once after a transport error. No operation
// fills the proxy settings, so the proxy rules always end with no proxy; they
// are kept because they decide how often the call is made.
class KV_WebService : public KV_IAdminService
{
public:
    // Environment settings. The service addresses are "https://host[:port]"
    // roots; with the one in use unset (or not HTTPS) no call is made.
    static constexpr const char* SETTING_URL = "TOPIQA_ADMIN_SERVICE_URL";
    static constexpr const char* SETTING_DEV_URL = "TOPIQA_ADMIN_SERVICE_DEV_URL";
    // The credential sent as "authentication", in its scrambled hexadecimal
    // form; unset, an empty credential is sent.
    static constexpr const char* SETTING_CREDENTIAL = "TOPIQA_ADMIN_SERVICE_CREDENTIAL";
    // A folder of this name directly in $HOME switches to the development address.
    static constexpr const char* DEVELOPMENT_SWITCH = "VARZO_Development";
    static constexpr const char* SERVICE_PATH = "/KorvalithAdminService.svc";

    static const std::uint32_t m_maxNrCallAttempts = 2;

    using Limits = KV_AdminServiceLimits;

    explicit KV_WebService(const std::wstring& token, const Limits& limits = Limits());
    ~KV_WebService() override;

    KV_WebService(const KV_WebService&) = delete;
    KV_WebService& operator=(const KV_WebService&) = delete;

    // Makes a KV_WebService per check; for KV_ProjectManager::SetAdminServiceFactory.
    static KV_AdminServiceFactory Factory(const Limits& limits = Limits());

    void GetAvailableVersionInfo(KV_TaskGetAvailableVersionInfo* task) override;

    // Default modes, the namespace table and a verifying TLS client context;
    // 0 or the SOAP runtime's error code.
    int SetupSoapAdminService(soap* context);
    // Gives the context the configured proxy; true when what it was given changed.
    bool UseProxy(soap* context);
    // Takes the proxy off the context; true when a proxy host had been set.
    bool ClearProxy(soap* context);
    bool SetupProxy(soap* context, bool toggle);
    bool PrepareRetryWithProxy(int soapError, soap* context, std::uint32_t& attempts);
    // Transport errors (TCP, HTTP, TLS) may be repeated once.
    bool CanRetryCall(int soapError, std::uint32_t& retries) const;

    // Whether the development switch folder exists in the home folder.
    static bool IsDevelopmentSwitchOn();
    // The address to call, empty when the one in use is not configured.
    static std::string Endpoint();

private:
    std::wstring m_token;
    Limits m_limits;
    std::string m_proxyHost;
    std::int32_t m_proxyPort = 0;
    std::string m_proxyUser;
    std::string m_proxyPassword;
    bool m_proxyForced = false;
    bool m_proxyInUse = false;
    // The texts the context's proxy fields point to.
    std::string m_hostInUse;
    std::string m_userInUse;
    std::string m_passwordInUse;
};

} // namespace Korvalith_internal
