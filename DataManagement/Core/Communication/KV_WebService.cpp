/*
 * Calls the admin service's GetAddOnVersionInfo operation over TLS and hands any returned result
 * to the task. Each check builds its own SOAP context and gives it timeouts, an answer size cap
 * and a certificate-verifying TLS context. It then sends the credential and the token. A failed
 * call first goes through the proxy rules, which may switch the proxy and count an attempt, and
 * then through one repeat for transport errors, while SIGPIPE stays blocked for the whole
 * exchange.
 */
#include "KV_WebService.h"

#include <csignal>
#include <ctime>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <sys/socket.h>

#include <boost/filesystem.hpp>

#include "KvAdminH.h"

#include "Encryption.h"
#include "KV_RestConstants.h"
#include "KV_TaskGetAvailableVersionInfo.h"
#include "StringConversions.h"

namespace Korvalith_internal {

namespace {

bool IsTransportError(int soapError)
{
    return soapError == SOAP_TCP_ERROR || soapError == SOAP_HTTP_ERROR || soapError == SOAP_SSL_ERROR;
}

// The credential as it is sent: the setting unscrambled, empty when unset or damaged.
std::wstring Credential()
{
    Encryption scrambler;
    const std::string hex = ReadSetting(KV_WebService::SETTING_CREDENTIAL);
    return VARZO::StringConversions::StringToWstring(scrambler.Decrypt(scrambler.HexString2CharString(hex)));
}

// A write to a connection the peer has closed raises SIGPIPE in the writing
// thread; the check keeps it blocked there and discards it, so the process
// survives without touching its signal handlers.
class SigPipeBlock
{
public:
    SigPipeBlock()
    {
        sigemptyset(&pipeOnly);
        sigaddset(&pipeOnly, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipeOnly, &previous);
    }
    // Drains any pending SIGPIPE with a zero timeout before the old mask comes back; unblocking
    // first would deliver it with its default action, which ends the process.
    ~SigPipeBlock()
    {
        const timespec none{0, 0};
        while (sigtimedwait(&pipeOnly, nullptr, &none) == SIGPIPE)
        {
        }
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    }
    SigPipeBlock(const SigPipeBlock&) = delete;
    SigPipeBlock& operator=(const SigPipeBlock&) = delete;

private:
    sigset_t pipeOnly;
    sigset_t previous;
};

void InitializeTls()
{
    static std::once_flag once;
    std::call_once(once, [] { soap_ssl_init(); });
}

} // namespace

KV_WebService::KV_WebService(const std::wstring& token, const Limits& limits) : m_token(token), m_limits(limits) {}

KV_WebService::~KV_WebService() = default;

KV_AdminServiceFactory KV_WebService::Factory(const Limits& limits)
{
    return [limits](const std::wstring& token) {
        return std::unique_ptr<KV_IAdminService>(new KV_WebService(token, limits));
    };
}

int KV_WebService::SetupSoapAdminService(soap* context)
{
    soap_set_mode(context, SOAP_IO_DEFAULT);
    soap_set_namespaces(context, namespaces);
    context->socket_flags = MSG_NOSIGNAL;
    // Without these a silent server holds the check, and its caller, for good.
    context->connect_timeout = m_limits.connectSeconds;
    context->send_timeout = m_limits.ioSeconds;
    context->recv_timeout = m_limits.ioSeconds;
    context->transfer_timeout = m_limits.transferSeconds;
    // Counts inflated bytes too, so a small compressed answer cannot grow without end.
    context->recv_maxlength = m_limits.maxAnswerBytes;
    InitializeTls();
    // The server certificate is always verified, host name included: against
    // the CA-bundle setting alone when it is set, else the system's store.
    const std::string caBundle = ReadSetting(SETTING_CA_BUNDLE);
    unsigned short flags = SOAP_SSL_DEFAULT;
    if (!caBundle.empty())
        flags |= SOAP_SSL_NO_DEFAULT_CA_PATH;
    if (soap_ssl_client_context(context, flags, nullptr, nullptr, caBundle.empty() ? nullptr : caBundle.c_str(),
                                nullptr, nullptr)
        != SOAP_OK)
        return context->error;
    return SOAP_OK;
}

bool KV_WebService::ClearProxy(soap* context)
{
    // Whether a host was set before clearing tells PrepareRetryWithProxy if a retry would run
    // under different settings.
    const bool wasSet = context->proxy_host != nullptr;
    m_proxyInUse = false;
    context->proxy_host = nullptr;
    context->proxy_port = 0;
    context->proxy_userid = nullptr;
    context->proxy_passwd = nullptr;
    return wasSet;
}

bool KV_WebService::UseProxy(soap* context)
{
    // With no host configured, using the proxy means clearing it, so the result only says whether
    // a stale host was removed.
    if (m_proxyHost.empty())
        return ClearProxy(context);
    m_proxyInUse = true;
    bool changed = false;
    if (m_hostInUse != m_proxyHost || context->proxy_host == nullptr)
    {
        // The context holds pointers into these member strings, so they must live as long as the
        // context is used; reassigning them only on a real change keeps those pointers valid.
        m_hostInUse = m_proxyHost;
        changed = true;
    }
    context->proxy_host = m_hostInUse.c_str();
    if (context->proxy_port != m_proxyPort)
    {
        context->proxy_port = m_proxyPort;
        changed = true;
    }
    if (!m_proxyUser.empty())
    {
        if (m_userInUse != m_proxyUser || m_passwordInUse != m_proxyPassword || context->proxy_userid == nullptr)
        {
            m_userInUse = m_proxyUser;
            m_passwordInUse = m_proxyPassword;
            changed = true;
        }
        context->proxy_userid = m_userInUse.c_str();
        context->proxy_passwd = m_passwordInUse.c_str();
    }
    return changed;
}

bool KV_WebService::SetupProxy(soap* context, bool toggle)
{
    if (m_proxyForced)
        return UseProxy(context);
    if (toggle)
        m_proxyInUse = !m_proxyInUse;
    if (m_proxyInUse)
        return UseProxy(context);
    return ClearProxy(context);
}

bool KV_WebService::PrepareRetryWithProxy(int soapError, soap* context, std::uint32_t& attempts)
{
    if (soapError == SOAP_OK)
        return false;
    bool changed;
    // Flips the proxy: an unforced proxy in use is taken off, otherwise the configured one is put
    // on. Example: with no proxy host and none on the context, UseProxy ends in ClearProxy, which
    // returns false, so no attempt is counted.
    if (!m_proxyForced && m_proxyInUse)
        changed = ClearProxy(context);
    else
        changed = UseProxy(context);
    if (!changed)
        return false;
    // Each real switch counts one attempt; with m_maxNrCallAttempts at 2, the first switch
    // (attempts 1) allows a retry and the second (attempts 2) ends the loop.
    ++attempts;
    return attempts < m_maxNrCallAttempts;
}

bool KV_WebService::CanRetryCall(int soapError, std::uint32_t& retries) const
{
    if (!IsTransportError(soapError))
        return false;
    // Post-increment lets only the first transport error through: retries 0 gives true and becomes
    // 1, and every later call gives false.
    return retries++ == 0;
}

bool KV_WebService::IsDevelopmentSwitchOn()
{
    const std::string home = ReadSetting("HOME");
    // An unset HOME falls back to the root folder; the error_code overload turns a missing or
    // unreadable path into false rather than an exception.
    const boost::filesystem::path folder = boost::filesystem::path(home.empty() ? "/" : home) / DEVELOPMENT_SWITCH;
    boost::system::error_code error;
    return boost::filesystem::is_directory(folder, error);
}

std::string KV_WebService::Endpoint()
{
    std::string root = ReadSetting(IsDevelopmentSwitchOn() ? SETTING_DEV_URL : SETTING_URL);
    // The service is only ever asked over HTTPS.
    if (root.compare(0, 8, "https://") != 0 || root.size() == 8)
        return std::string();
    if (root.back() == '/')
        root.pop_back();
    return root + SERVICE_PATH;
}

void KV_WebService::GetAvailableVersionInfo(KV_TaskGetAvailableVersionInfo* task)
{
    const std::string endpoint = Endpoint();
    if (endpoint.empty())
        return;

    // Declared before the context so that its destructor, which drains SIGPIPE, runs only after
    // the context has been freed at the end.
    SigPipeBlock sigPipeBlock;
    soap* context = soap_new1(SOAP_IO_DEFAULT);
    if (context == nullptr)
        return;
    if (SetupSoapAdminService(context) == SOAP_OK)
    {
        std::wstring authentication = Credential();
        // The request holds pointers, so the credential and a copy of the token are kept in locals
        // that outlive every call in the loop.
        std::wstring token = m_token;
        _VarzoKorvalithAdminService__GetAddOnVersionInfo request;
        request.authentication = &authentication;
        request.token = &token;

        if (m_proxyForced || m_proxyInUse)
            UseProxy(context);
        else
            ClearProxy(context);

        std::uint32_t attempts = 0;
        std::uint32_t retries = 0;
        for (;;)
        {
            _VarzoKorvalithAdminService__GetAddOnVersionInfoResponse response;
            const int error =
                soap_call___VarzoKorvalithAdminService__GetAddOnVersionInfo(context, endpoint.c_str(), nullptr,
                                                                            &request, response);
            if (error == SOAP_OK)
            {
                if (response.GetAddOnVersionInfoResult != nullptr)
                    task->SetAvailableVersionInfo(*response.GetAddOnVersionInfoResult);
                break;
            }
            // Trace with no proxy configured: a TCP error changes nothing in the proxy,
            // CanRetryCall grants one repeat, and a second TCP error ends the loop after two
            // calls.
            if (PrepareRetryWithProxy(error, context, attempts))
                continue;
            if (CanRetryCall(error, retries))
                continue;
            break;
        }
    }
    // Frees the deserialized objects, then the temporary data, then the context itself; the result
    // handed to the task was allocated in this context.
    soap_destroy(context);
    soap_end(context);
    soap_free(context);
}

} // namespace Korvalith_internal
