#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "BoundedWait.h"
#include "LoopbackServer.h"

namespace test_support {

// The admin web service's GetAddOnVersionInfo on a LoopbackServer (HTTPS with
// the test CA). Every request is checked: POST to the service path, SOAP 1.1,
// the SOAP action, and the request element holding exactly "authentication"
// then "token" in the service's namespace. Answers with a canned envelope.
class LoopbackSoapService
{
public:
    static constexpr const char* NAMESPACE = "urn:topiqa:korvalith-admin-service";
    static constexpr const char* ACTION = "urn:topiqa:korvalith-admin-service/IKorvalithAdminService/GetAddOnVersionInfo";
    static constexpr const char* PATH = "/KorvalithAdminService.svc";

    // One request as the service read it.
    struct Call
    {
        bool wellFormed = false;
        // What was wrong with it, empty when well formed.
        std::string problem;
        std::string authentication;
        std::string token;
    };

    LoopbackSoapService();
    // Releases a stalled answer, so the server can stop.
    ~LoopbackSoapService();

    // "https://127.0.0.1:<port>", the service root a setting is given.
    std::string Root() const { return server.Root(); }
    // The result string of the following answers; it is escaped into the envelope.
    void SetResult(const std::string& result);
    // The following answers are SOAP faults (HTTP 500).
    void SetFault(bool fault);
    // The following answers are gzip-compressed (Content-Encoding: gzip).
    void SetGzip(bool gzip);
    // The following answers send their head and a few bytes, then nothing
    // until Release (or the wait limit).
    void SetStall(bool stall);
    void Release();
    // The calls received; without keep-alive each is a connection of its own.
    std::vector<Call> Calls() const;

private:
    LoopbackServer server;
    mutable std::mutex mutex;
    std::string resultText;
    bool answerFault = false;
    bool answerGzip = false;
    bool answerStall = false;
    std::shared_ptr<Gate> released = std::make_shared<Gate>();
    std::vector<Call> calls;
};

} // namespace test_support
