/*
 * Sends HTTP requests through libcurl easy handles lent from a pool guarded by poolMutex. Request
 * borrows a handle, settles the session's proxy use, and runs ProcessRequest once, or twice when
 * the first attempt fails in transfer, before returning the handle. ProcessRequest calls
 * SetupRequestData, which resets the handle and applies the TLS, timeout, size-cap, header and
 * proxy options; it then sets the body and method and calls ExecuteRequest. ExecuteRequest
 * performs the transfer and loops through FollowRedirect, which moves only to HTTPS addresses of
 * the request's own origin. Failures and proxy state go to the owner's connection log and to the
 * production log buffer.
 */
#include "KV_HttpRequestHandler.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>

#include <curl/curl.h>

#include "KV_BcfApi.h"
#include "KV_IProjectManager.h"
#include "KV_LogBuffer.h"
#include "KV_RestConstants.h"
#include "StringConversions.h"

namespace Korvalith_internal {

namespace {

// Connection-log texts are cut to 511 bytes.
std::string Format(const char* format, ...)
{
    // A longer text is cut off by vsnprintf, which always ends the buffer with a terminator, so
    // the returned string holds at most 511 characters.
    char buffer[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    return buffer;
}

// The wire content type of a body: token forms are url-encoded, everything
// else but DELETE is JSON.
const std::string* BodyContentType(KV_BcfApiRequestType type)
{
    switch (type)
    {
    case REQUEST_GET:
    case REQUEST_POST:
    case REQUEST_PUT:
        return &APPLICATION_TYPE_JSON;
    case REQUEST_FORM:
        return &APPLICATION_FORM_URL_ENCODED;
    // DELETE and any other type get null, and SetupRequestData then adds no Content-Type line even
    // when a body is sent.
    default:
        return nullptr;
    }
}

} // namespace

KV_HttpRequestHandler::KV_HttpRequestHandler(KV_BcfApi* owner)
    : connection(owner)
{
    // Each handler pairs this call with the curl_global_cleanup at the end of its destructor.
    curl_global_init(CURL_GLOBAL_ALL);
}

KV_HttpRequestHandler::~KV_HttpRequestHandler()
{
    std::unique_lock<std::mutex> lock(poolMutex);
    // Setting closing before the wait makes GetCurlHandle refuse new loans, so busyHandles can
    // only shrink while the destructor waits.
    closing = true;
    // A request still running holds a handle and the record's write target:
    // releasing either under it would corrupt memory, so wait for all of them.
    poolReturned.wait(lock, [this] { return busyHandles.empty(); });
    // After the wait, every handle the pool ever lent is idle, so cleaning the idle list releases
    // them all.
    for (void* handle : idleHandles)
        curl_easy_cleanup(static_cast<CURL*>(handle));
    idleHandles.clear();
    lock.unlock();
    curl_global_cleanup();
}

void* KV_HttpRequestHandler::GetCurlHandle()
{
    std::lock_guard<std::mutex> lock(poolMutex);
    if (closing)
        return nullptr;
    void* handle = nullptr;
    // A returned handle is reused before a new one is made; the most recently returned one is
    // taken first.
    if (!idleHandles.empty())
    {
        handle = idleHandles.back();
        idleHandles.pop_back();
    }
    else
    {
        handle = curl_easy_init();
        // A failed curl_easy_init leaves the pool unchanged, and Request turns the null into
        // CURLE_FAILED_INIT.
        if (handle == nullptr)
            return nullptr;
    }
    // Recording the loan lets the destructor wait for it and lets ReleaseCurlHandle recognise the
    // handle.
    busyHandles.push_back(handle);
    return handle;
}

void KV_HttpRequestHandler::ReleaseCurlHandle(void* handle)
{
    std::lock_guard<std::mutex> lock(poolMutex);
    auto found = std::find(busyHandles.begin(), busyHandles.end(), handle);
    // A handle that is not on loan is ignored, so releasing it twice cannot put it on the idle
    // list twice.
    if (found == busyHandles.end())
        return;
    busyHandles.erase(found);
    // The reset drops the previous caller's options, including the pointers to its record, body
    // and header list, before anyone else borrows the handle.
    curl_easy_reset(static_cast<CURL*>(handle));
    idleHandles.push_back(handle);
    // Wakes the destructor, which waits for busyHandles to become empty.
    poolReturned.notify_all();
}

long KV_HttpRequestHandler::Get(KV_RequestData& request, KV_HttpSession& session)
{
    // An empty body means ProcessRequest sets no post fields and SetupRequestData adds no
    // Content-Type line.
    return Request("GET", request, std::string(), session);
}

long KV_HttpRequestHandler::Get(KV_RequestData& request, const std::string& body, KV_HttpSession& session)
{
    return Request("GET", request, body, session);
}

long KV_HttpRequestHandler::Post(KV_RequestData& request, const std::wstring& body, KV_HttpSession& session)
{
    // Wide bodies are narrowed with WstringToString before sending; the string overloads send
    // their bytes as given.
    return Request("POST", request, VARZO::StringConversions::WstringToString(body), session);
}

long KV_HttpRequestHandler::Post(KV_RequestData& request, const std::string& body, KV_HttpSession& session)
{
    return Request("POST", request, body, session);
}

long KV_HttpRequestHandler::Put(KV_RequestData& request, const std::wstring& body, KV_HttpSession& session)
{
    return Request("PUT", request, VARZO::StringConversions::WstringToString(body), session);
}

long KV_HttpRequestHandler::Put(KV_RequestData& request, const std::string& body, KV_HttpSession& session)
{
    return Request("PUT", request, body, session);
}

long KV_HttpRequestHandler::Delete(KV_RequestData& request, const std::wstring& body, KV_HttpSession& session)
{
    return Request("DELETE", request, VARZO::StringConversions::WstringToString(body), session);
}

long KV_HttpRequestHandler::Delete(KV_RequestData& request, const std::string& body, KV_HttpSession& session)
{
    return Request("DELETE", request, body, session);
}

long KV_HttpRequestHandler::Request(const std::string& method, KV_RequestData& request, const std::string& body,
                                    KV_HttpSession& session)
{
    // The method is logged before a handle is borrowed, so requests refused by a closing pool are
    // logged too.
    KV_LogBuffer::GetInstance()->AppendLineProduction(std::vector<std::string>{"Request:", method});

    void* handle = GetCurlHandle();
    // CURLE_FAILED_INIT is below 100, so callers read it as a transfer failure; this path makes no
    // retry.
    if (handle == nullptr)
        return CURLE_FAILED_INIT;
    // The record carries the handle only for this call; it is cleared again before the handle goes
    // back to the pool.
    request.SetCurlHandle(handle);

    // A forced proxy is always on. A proxy asked for without a host is turned off, so the first
    // attempt never names an empty proxy.
    if (session.GetForceProxy())
        session.SetUseProxy(true);
    else if (session.GetUseProxy() && session.GetProxyHost().empty())
        session.SetUseProxy(false);

    long result = ProcessRequest(method, request, body, session);

    // Only a transfer failure is retried: once the server has answered, a
    // second attempt could repeat what the first one already did (a POST
    // answered 409 or 500 may have created its topic all the same).
    // An answer refused for its size came from the server all the same.
    const bool transferFailure = result != 0 && result < 100 && result != CURLE_FILESIZE_EXCEEDED;
    // A forced proxy is never retried without it. For example, 7 (could not connect) is retried,
    // while 0, 404 and CURLE_FILESIZE_EXCEEDED are not.
    if (!session.GetForceProxy() && transferFailure)
    {
        AddConnectionLog("ProcessRequest: determining retry with/without proxy");
        // The flip is made on the shared session and stays there, so later requests through this
        // session start from the flipped setting.
        const bool wasUsingProxy = session.FlipUseProxy();
        // Proxy use was off and no host is configured, so there is no proxy to try: the flag is
        // put back off and the first failure is returned.
        if (!wasUsingProxy && session.GetProxyHost().empty())
        {
            session.SetUseProxy(false);
            AddConnectionLog("ProcessRequest: no proxy configured");
        }
        else
        {
            AddConnectionLog(Format("ProcessRequest: retry %s proxy", wasUsingProxy ? "without" : "with"));
            // The retry reuses the same handle; SetupRequestData resets it before applying the
            // flipped proxy setting.
            result = ProcessRequest(method, request, body, session);
        }
    }

    request.SetCurlHandle(nullptr);
    ReleaseCurlHandle(handle);
    return result;
}

long KV_HttpRequestHandler::ProcessRequest(const std::string& method, KV_RequestData& request,
                                           const std::string& body, KV_HttpSession& session)
{
    // SetupRequestData resets the handle, so the body and method options must be set after it.
    SetupRequestData(request, body, session);
    CURL* curl = static_cast<CURL*>(request.GetCurlHandle());
    if (!body.empty())
    {
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
        // libcurl keeps this pointer rather than copying the bytes, so the body must live until
        // ExecuteRequest returns; it does, as the caller's argument. The size is set explicitly,
        // so the length comes from the string and not from a terminator.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
    }
    // The method string is sent as the verb for every method, including GET.
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
    // Credentials go to the address asked for and nowhere else.
    const bool carriesCredentials = !body.empty() || request.GetRequestType() == REQUEST_FORM
                                    || session.GetAuthenticationType() == 1 || !session.GetExtraHeaders().empty();
    // For example, a bodiless GET with authentication type 0 and no extra headers may follow
    // redirects. The same GET with type 1 may not, because its bearer line would travel to the new
    // address.
    return ExecuteRequest(request, session, !carriesCredentials);
}

void KV_HttpRequestHandler::SetupRequestData(KV_RequestData& request, const std::string& body,
                                             const KV_HttpSession& session) const
{
    CURL* curl = static_cast<CURL*>(request.GetCurlHandle());
    // The reset is what keeps a retry, or the previous borrower, from leaving a proxy, body or
    // header list behind on the handle.
    curl_easy_reset(curl);
    // Peer and host are always verified; a CA-bundle setting replaces the
    // system's trust store.
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    const std::string caBundle = ReadSetting(SETTING_CA_BUNDLE);
    if (!caBundle.empty())
    {
        curl_easy_setopt(curl, CURLOPT_CAINFO, caBundle.c_str());
        curl_easy_setopt(curl, CURLOPT_CAPATH, nullptr);
    }
    // A silent or trickling server ends the call long before the transfer limit.
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, transferTimeout);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, connectTimeout);
    // With the defaults, a transfer that averages under 64 bytes per second for 30 seconds fails,
    // well before the 300-second limit.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, lowSpeedLimit);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, lowSpeedTime);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &KV_RequestData::WriteCallback);
    // The static WriteCallback gets the record back through WRITEDATA and appends each chunk to
    // it.
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &request);
    // The record caps the body while it streams; a length announced beyond
    // the cap is refused before any byte of it.
    if (maxResponseSize < request.GetMaxContentSize())
        request.SetMaxContentSize(static_cast<uint32_t>(maxResponseSize));
    // A Content-Length above the cap fails the transfer before the body arrives; a body without a
    // length is stopped by the record's callback, which ExecuteRequest maps to the same code.
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.GetMaxContentSize()));
    // Redirects are followed by ExecuteRequest, which checks each one first.
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    // libcurl then uses no signals for its timeouts, which lets several threads transfer at once.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);

    // Every attempt builds its lines anew, so a retry repeats none of them.
    request.ClearHeaderList();
    if (session.GetAuthenticationType() == 1)
    {
        // The token is read under the session's token lock, so a token replaced by another thread
        // mid-read never appears half-written.
        const std::string line = HEADER_AUTHORIZATION + ": " + OAUTH_TOKEN_TYPE_BEARER + " " + session.GetAccessToken();
        request.AddHeader(line.c_str());
    }
    for (const KV_HttpHeader& header : session.GetExtraHeaders())
        request.AddHeader(header);
    if (!body.empty())
    {
        if (const std::string* type = BodyContentType(request.GetRequestType()))
            request.AddHeader(KV_HttpHeader{HEADER_CONTENT_TYPE, *type});
    }
    // libcurl keeps the list pointer and does not copy the list, so the record must hold its lines
    // until the transfer ends.
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, request.GetHeaderList());

    if (session.GetUseProxy())
    {
        curl_easy_setopt(curl, CURLOPT_PROXY, session.GetProxyHost().c_str());
        // The port is set apart from the host, using the session's number.
        curl_easy_setopt(curl, CURLOPT_PROXYPORT, static_cast<long>(session.GetProxyPort()));
        // Proxy credentials are set only when a user is configured; a password without a user is
        // never sent.
        if (!session.GetProxyUser().empty())
        {
            curl_easy_setopt(curl, CURLOPT_PROXYUSERNAME, session.GetProxyUser().c_str());
            curl_easy_setopt(curl, CURLOPT_PROXYPASSWORD, session.GetProxyPassword().c_str());
        }
    }
    else
    {
        // Direct means direct: no proxy from the environment either.
        curl_easy_setopt(curl, CURLOPT_PROXY, "");
    }
}

long KV_HttpRequestHandler::ExecuteRequest(KV_RequestData& request, const KV_HttpSession& session, bool mayFollow) const
{
    CURL* curl = static_cast<CURL*>(request.GetCurlHandle());
    // Only the handle's address changes on each hop. request.GetUrl() stays the original address,
    // which appears in the logs and is the origin every redirect is checked against.
    curl_easy_setopt(curl, CURLOPT_URL, request.GetUrl().c_str());
    KV_LogBuffer* log = KV_LogBuffer::GetInstance();
    long status = 0;
    // followed counts the hops already taken and is the bound FollowRedirect checks against
    // MAX_REDIRECTS.
    for (unsigned followed = 0;; ++followed)
    {
        // Clearing first keeps the body of a redirect answer from mixing into the next hop's
        // answer.
        request.ClearResponse();
        CURLcode code = curl_easy_perform(curl);
        // The record's callback refuses an oversized chunk, which libcurl reports as a write
        // error. Recasting that error as CURLE_FILESIZE_EXCEEDED keeps Request from retrying it.
        if (code == CURLE_WRITE_ERROR && request.IsResponseTooLarge())
            code = CURLE_FILESIZE_EXCEEDED;

        if (code != CURLE_OK)
        {
            const std::string text = Format("[curl error] url: [%s]: error: %d, %s", request.GetUrl().c_str(),
                                            static_cast<int>(code), curl_easy_strerror(code));
            AddConnectionLog(text);
            if (code == CURLE_FILESIZE_EXCEEDED)
                AddConnectionLog(Format("[size limit] url: %s: answer larger than %u bytes refused",
                                        request.GetUrl().c_str(), request.GetMaxContentSize()));
            log->AppendLineProduction(std::vector<std::string>{request.GetUrl(), text});
            AddProxyLog(session);
            request.ClearResponse();
            // The libcurl code, always below 100, is stored in the record as well as returned.
            request.SetResponseCode(code);
            return code;
        }

        status = 0;
        // Status 0 means no HTTP answer was read. It is reported as CURLE_RECV_ERROR, a transfer
        // failure that Request may retry through the other proxy setting.
        if (curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK || status == 0)
        {
            AddConnectionLog(
                Format("[non-curl error] url: %s: could not retrieve response code", request.GetUrl().c_str()));
            AddProxyLog(session);
            log->AppendLineProduction(std::vector<std::string>{request.GetUrl(), "no response code"});
            request.SetResponseCode(CURLE_RECV_ERROR);
            return CURLE_RECV_ERROR;
        }
        // The loop ends on the first answer that is not followed, so a refused redirect leaves its
        // 3xx status as the result.
        if (!FollowRedirect(request, status, followed, mayFollow))
            break;
    }

    char* contentType = nullptr;
    // libcurl owns the returned text; the record takes its own copy.
    if (curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &contentType) == CURLE_OK && contentType != nullptr)
        request.SetContentType(contentType);

    long result = 0;
    // Only 200 and 201 count as success. For example, a 204 or a refused 302 is returned as that
    // number and stored in the record.
    if (status != 200 && status != 201)
    {
        request.SetResponseCode(status);
        AddConnectionLog(Format("[http error] url: %s: error: %ld", request.GetUrl().c_str(), status));
        AddProxyLog(session);
        result = status;
    }
    // Every answer with a status is logged, successful ones included.
    log->AppendLineProduction(std::vector<std::string>{request.GetUrl(), std::to_string(status)});
    return result;
}

bool KV_HttpRequestHandler::FollowRedirect(KV_RequestData& request, long status, unsigned followed,
                                           bool mayFollow) const
{
    // Other statuses, 300 and 304 among them, end the loop as ordinary answers.
    if (status != 301 && status != 302 && status != 303 && status != 307 && status != 308)
        return false;
    CURL* curl = static_cast<CURL*>(request.GetCurlHandle());
    char* location = nullptr;
    // CURLINFO_REDIRECT_URL gives the target address resolved against the current one even though
    // libcurl's own following is off; no Location means there is nothing to follow.
    if (curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &location) != CURLE_OK || location == nullptr)
        return false;
    const std::string next = location;
    const char* refusal = nullptr;
    // The checks run in order: credentials, then hop count, then origin. With MAX_REDIRECTS 5,
    // hops 0 to 4 may be followed and the sixth redirect is refused.
    if (!mayFollow)
        refusal = "the request carries credentials";
    else if (followed >= MAX_REDIRECTS)
        refusal = "too many redirects";
    else if (next.compare(0, 8, "https://") != 0 || !IsSameOrigin(request.GetUrl(), next))
        refusal = "another origin";
    if (refusal != nullptr)
    {
        AddConnectionLog(
            Format("[redirect refused] url: %s: status %ld: %s", request.GetUrl().c_str(), status, refusal));
        return false;
    }
    // libcurl copies string options, so next may go out of scope after this call.
    curl_easy_setopt(curl, CURLOPT_URL, next.c_str());
    return true;
}

bool KV_HttpRequestHandler::IsSameOrigin(const std::string& first, const std::string& second)
{
    const auto origin = [](const std::string& url, std::string& out) {
        // One parsed URL per call, freed below whether or not every part could be read.
        CURLU* parsed = curl_url();
        if (parsed == nullptr)
            return false;
        // Once a step fails, read stays false and the remaining reads are skipped by the
        // short-circuit, leaving text null.
        bool read = curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK;
        out.clear();
        for (const auto& part : {std::make_pair(CURLUPART_SCHEME, 0u), std::make_pair(CURLUPART_HOST, 0u),
                                 std::make_pair(CURLUPART_PORT, static_cast<unsigned>(CURLU_DEFAULT_PORT))})
        {
            char* text = nullptr;
            read = read && curl_url_get(parsed, part.first, &text, part.second) == CURLUE_OK;
            if (text != nullptr)
            {
                out += text;
                // The separator keeps different part splits from joining into the same string,
                // such as "ab" + "c" against "a" + "bc".
                out += ' ';
                curl_free(text);
            }
        }
        curl_url_cleanup(parsed);
        std::transform(out.begin(), out.end(), out.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        // The result is false when any part is missing or the address cannot be parsed, so such an
        // address never counts as same-origin.
        return read;
    };
    std::string a;
    std::string b;
    return origin(first, a) && origin(second, b) && a == b;
}

void KV_HttpRequestHandler::AddProxyLog(const KV_HttpSession& session) const
{
    if (session.GetUseProxy())
    {
        // The password itself is never logged, only whether one is set.
        const char* password = session.GetProxyPassword().empty() ? "Not set" : "*****";
        AddConnectionLog(Format("Proxy in use: server: [%s], port: [%d], username: [%s], password: [%s]",
                                session.GetProxyHost().c_str(), static_cast<int>(session.GetProxyPort()),
                                session.GetProxyUser().c_str(), password));
    }
    else
    {
        AddConnectionLog("Proxy not in use");
    }
    // The version line needs the connection itself, not only the log.
    if (connection == nullptr)
        return;
    std::wstring version;
    // The version stays empty when the connection has no project manager.
    if (KV_IProjectManager* manager = connection->GetProjectManager())
        version = manager->GetAPIVersionString();
    wchar_t buffer[512];
    // swprintf truncates the line to 511 wide characters plus its terminator.
    std::swprintf(buffer, 512, L"Version info: [%ls]", version.c_str());
    connection->AddConnectionLog(buffer);
}

void KV_HttpRequestHandler::AddConnectionLog(const std::string& text) const
{
    if (connection != nullptr)
        connection->AddConnectionLog(VARZO::StringConversions::StringToWstring(text));
}

void KV_HttpRequestHandler::EncodeURI(const std::string& text, std::string& encoded)
{
    char* escaped = curl_easy_escape(nullptr, text.c_str(), static_cast<int>(text.size()));
    if (escaped == nullptr)
        return;
    encoded = escaped;
    // libcurl allocated the escaped text, so it must be freed with curl_free.
    curl_free(escaped);
}

std::string KV_HttpRequestHandler::EncodeURI(const std::string& text)
{
    std::string encoded;
    EncodeURI(text, encoded);
    return encoded;
}

std::string KV_HttpRequestHandler::EncodePathSegment(const std::string& text)
{
    // EncodeURI leaves '.' as it is, so these two segments would otherwise reach the address
    // unchanged.
    if (text == ".")
        return "%2E";
    if (text == "..")
        return "%2E%2E";
    return EncodeURI(text);
}

} // namespace Korvalith_internal
