/*
 * A SOAP 1.1 endpoint on a LoopbackServer that takes GetAddOnVersionInfo calls, checks them
 * strictly and answers with the set result or a fault. Each POST to PATH is parsed by Read, which
 * stops at the first check that fails and names it in problem. The call is recorded under the
 * mutex before the answer is built, so Calls() lists refused calls too. The setters shape later
 * answers: a fault, a gzip body, or a stalled answer that waits on the shared gate until Release
 * opens it, which the destructor also does so no server thread stays blocked.
 */
#include "LoopbackSoapService.h"

#include <cstring>

#include <httplib.h>
#include <pugixml.hpp>
#include <zlib.h>

namespace test_support {

namespace {

const char* const SOAP11_ENVELOPE = "http://schemas.xmlsoap.org/soap/envelope/";

std::string LocalName(const pugi::xml_node& node)
{
    // Drops any prefix: "s:Body" gives "Body", and "Body" stays as it is.
    const char* name = node.name();
    const char* colon = std::strchr(name, ':');
    return colon != nullptr ? colon + 1 : name;
}

// The namespace the element's prefix (or the default namespace) is bound to.
std::string NamespaceOf(const pugi::xml_node& node)
{
    const std::string name = node.name();
    const size_t colon = name.find(':');
    // The search goes from the element up through its ancestors to the nearest xmlns or
    // xmlns:prefix attribute, as XML scoping does; an unbound prefix gives the empty string.
    // Example: an <s:Body> inside an <s:Envelope xmlns:s=...> finds the binding on the envelope.
    const std::string attribute = colon == std::string::npos ? "xmlns" : "xmlns:" + name.substr(0, colon);
    for (pugi::xml_node scope = node; scope.type() == pugi::node_element; scope = scope.parent())
        if (pugi::xml_attribute binding = scope.attribute(attribute.c_str()))
            return binding.value();
    return std::string();
}

bool Is(const pugi::xml_node& node, const char* namespaceName, const char* localName)
{
    // Namespace and local name are compared but the prefix is not, so any prefix bound to the
    // right namespace passes. A null node is not an element and fails.
    return node.type() == pugi::node_element && LocalName(node) == localName && NamespaceOf(node) == namespaceName;
}

std::string Escaped(const std::string& text)
{
    std::string escaped;
    for (char c : text)
    {
        // Only &, < and > are escaped, which suffices because the text is only ever placed in
        // element content.
        switch (c)
        {
        case '&': escaped += "&amp;"; break;
        case '<': escaped += "&lt;"; break;
        case '>': escaped += "&gt;"; break;
        default: escaped += c;
        }
    }
    return escaped;
}

std::string Gzipped(const std::string& text)
{
    z_stream stream{};
    // 15 window bits plus 16: a gzip wrapper.
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY);
    // deflateBound gives the most the whole text can take, so a single deflate call with Z_FINISH
    // completes and total_out is the gzip size.
    std::string packed(deflateBound(&stream, static_cast<uLong>(text.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    stream.avail_in = static_cast<uInt>(text.size());
    stream.next_out = reinterpret_cast<Bytef*>(&packed[0]);
    stream.avail_out = static_cast<uInt>(packed.size());
    deflate(&stream, Z_FINISH);
    packed.resize(stream.total_out);
    deflateEnd(&stream);
    return packed;
}

LoopbackSoapService::Call Read(const httplib::Request& request)
{
    LoopbackSoapService::Call call;
    std::string action = request.get_header_value("SOAPAction");
    // Quotes around the action are optional, so the quoted and the bare form compare the same.
    if (action.size() >= 2 && action.front() == '"' && action.back() == '"')
        action = action.substr(1, action.size() - 2);
    if (action != LoopbackSoapService::ACTION)
    {
        call.problem = "SOAPAction " + action;
        return call;
    }
    // rfind at 0 is a prefix test: "text/xml; charset=utf-8" passes, while application/soap+xml
    // fails.
    if (request.get_header_value("Content-Type").rfind("text/xml", 0) != 0)
    {
        call.problem = "Content-Type " + request.get_header_value("Content-Type");
        return call;
    }
    pugi::xml_document document;
    if (!document.load_buffer(request.body.data(), request.body.size()))
    {
        call.problem = "not XML";
        return call;
    }
    const pugi::xml_node envelope = document.document_element();
    // Body is looked up by local name only; the next check then requires both elements to be in
    // the SOAP 1.1 namespace.
    const pugi::xml_node body = envelope.find_child([](const pugi::xml_node& node) { return LocalName(node) == "Body"; });
    if (!Is(envelope, SOAP11_ENVELOPE, "Envelope") || !Is(body, SOAP11_ENVELOPE, "Body"))
    {
        call.problem = "no SOAP 1.1 envelope";
        return call;
    }
    // The operation is the first element child of the body, so whitespace text is skipped. With no
    // element there the node is null, and the problem reads "operation " with an empty name.
    const pugi::xml_node operation = body.find_child([](const pugi::xml_node& node) { return node.type() == pugi::node_element; });
    if (!Is(operation, LoopbackSoapService::NAMESPACE, "GetAddOnVersionInfo"))
    {
        call.problem = std::string("operation ") + operation.name();
        return call;
    }
    std::vector<pugi::xml_node> members;
    for (pugi::xml_node member : operation.children())
        if (member.type() == pugi::node_element)
            members.push_back(member);
    // There must be exactly two member elements, authentication then token, both in the service's
    // namespace. Extra, missing or reordered members all give the problem "members".
    if (members.size() != 2 || !Is(members[0], LoopbackSoapService::NAMESPACE, "authentication")
        || !Is(members[1], LoopbackSoapService::NAMESPACE, "token"))
    {
        call.problem = "members";
        return call;
    }
    // child_value is the text of the first text child, so an empty element gives an empty string.
    call.authentication = members[0].child_value();
    call.token = members[1].child_value();
    call.wellFormed = true;
    return call;
}

} // namespace

LoopbackSoapService::LoopbackSoapService()
{
    server.Post(PATH, [this](const httplib::Request& request, httplib::Response& response) {
        // Read runs before the lock is taken; only the record and the answer settings are read
        // under the mutex.
        const Call call = Read(request);
        std::lock_guard<std::mutex> lock(mutex);
        calls.push_back(call);
        std::string body;
        // Any malformed call gets a fault, and so does a well-formed one while SetFault is on. Its
        // string is the problem, or "refused" when the call itself was fine.
        if (answerFault || !call.wellFormed)
        {
            response.status = 500;
            body = "<s:Fault><faultcode>s:Client</faultcode><faultstring>" + Escaped(call.problem.empty() ? "refused" : call.problem)
                   + "</faultstring></s:Fault>";
        }
        else
        {
            body = std::string("<GetAddOnVersionInfoResponse xmlns=\"") + NAMESPACE + "\"><GetAddOnVersionInfoResult>"
                   + Escaped(resultText) + "</GetAddOnVersionInfoResult></GetAddOnVersionInfoResponse>";
        }
        const std::string envelope = std::string("<?xml version=\"1.0\" encoding=\"utf-8\"?><s:Envelope xmlns:s=\"")
                                     + SOAP11_ENVELOPE + "\"><s:Body>" + body + "</s:Body></s:Envelope>";
        if (answerStall)
        {
            // The shared copy keeps the gate alive for the provider while it waits.
            std::shared_ptr<Gate> gate = released;
            response.set_chunked_content_provider("text/xml; charset=utf-8",
                                                  [gate, envelope](size_t offset, httplib::DataSink& sink) {
                                                      // Only the first 16 bytes of the envelope are sent,
                                                      // and then this server thread blocks on the gate.
                                                      // After release, returning false ends the answer
                                                      // there, so the client receives a cut-off reply.
                                                      if (offset != 0 || !sink.write(envelope.data(), 16))
                                                          return false;
                                                      gate->Wait();
                                                      return false;
                                                  });
        }
        else if (answerGzip)
        {
            // A type the server library does not compress a second time.
            response.set_header("Content-Encoding", "gzip");
            response.set_content(Gzipped(envelope), "application/soap+xml; charset=utf-8");
        }
        else
        {
            response.set_content(envelope, "text/xml; charset=utf-8");
        }
    });
}

LoopbackSoapService::~LoopbackSoapService() { Release(); }

void LoopbackSoapService::SetResult(const std::string& result)
{
    std::lock_guard<std::mutex> lock(mutex);
    resultText = result;
}

void LoopbackSoapService::SetFault(bool fault)
{
    std::lock_guard<std::mutex> lock(mutex);
    answerFault = fault;
}

void LoopbackSoapService::SetGzip(bool gzip)
{
    std::lock_guard<std::mutex> lock(mutex);
    answerGzip = gzip;
}

void LoopbackSoapService::SetStall(bool stall)
{
    std::lock_guard<std::mutex> lock(mutex);
    answerStall = stall;
}

// Opens the gate that every stalled answer waits on.
void LoopbackSoapService::Release() { released->Open(); }

std::vector<LoopbackSoapService::Call> LoopbackSoapService::Calls() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return calls;
}

} // namespace test_support
