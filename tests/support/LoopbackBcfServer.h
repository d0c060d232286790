#pragma once

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "LoopbackIdentityProvider.h"
#include "LoopbackServer.h"

namespace Korvalith_internal {
class KV_BcfApi;
} // namespace Korvalith_internal

namespace test_support {

// One canned answer of the data server.
struct CannedAnswer
{
    int status = 200;
    std::string body;
    std::string contentType = "application/json";
    int delayMs = 0;
    // Above 1, the body is sent this many times over, in chunks of unknown total length.
    size_t repeat = 1;
    // Sent as the Location line when not empty.
    std::string location = std::string();
};

// The server's answers that a client must survive, one per fault.
enum class Fault
{
    NotFound,        // 404, no body
    Refusal400,      // 400 whose message begins with a known refusal
    Conflict409,     // 409 "issue was changed after retrieval"
    Unauthorised,    // 401
    Forbidden,       // 403
    ServerError,     // 500
    NoContent,       // 204
    EmptyOk,         // 200 without a body
    Slow,            // 200 after two seconds
    MalformedJson,   // 200 with a body that is no JSON
    DeeplyNested,    // 200 with 150,000 nested arrays, deeper than any stack takes recursively
    Streamed33MiB,   // 200 with 33 MiB in chunks: beyond a picture's cap, within a JSON answer's
};

// Well-formed JSON of depth arrays nested in one another.
std::string NestedArrays(size_t depth);

CannedAnswer AnswerOf(Fault fault);
const char* NameOf(Fault fault);

// A BCF REST API server on loopback for the data operations, in the extended
// ("kv_2.1") or the standard ("2.1") shape: discovery, the refresh-token
// login and the current user come from a LoopbackIdentityProvider; every
// other GET below the version root gets the answer set for its path, or 404
// when none is set. The query is ignored but for an extended viewpoint: its
// components come only when the query words ask for them. Publish requests (POST, PUT) below the
// version root get, first match wins: the project's refusal, the refusal of
// the topic they concern, the answer set for method and path, else 201 with
// index 5 and retrievedOn, as a server that took the request.
class LoopbackBcfServer
{
public:
    enum class Shape
    {
        Extended,
        Standard
    };

    explicit LoopbackBcfServer(Shape shape);
    // Stops the server (joining every handler) before the answers go.
    ~LoopbackBcfServer();
    LoopbackBcfServer(const LoopbackBcfServer&) = delete;
    LoopbackBcfServer& operator=(const LoopbackBcfServer&) = delete;

    LoopbackServer& Server() { return *server; }
    const LoopbackServer& Server() const { return *server; }
    LoopbackIdentityProvider& Identity() { return idp; }
    Shape GetShape() const { return shape; }
    // "127.0.0.1:<port>" as the connection is given it.
    std::wstring ServerText() const;
    // "/bcf/kv_2.1" or "/bcf/2.1".
    std::string VersionRoot() const;

    // Sets up api with the server's client id and runs discovery, the
    // refresh-token login and the current user ("user-1"); true when the
    // connection is valid.
    bool Connect(Korvalith_internal::KV_BcfApi& api);

    // The answer of GET VersionRoot() + path.
    void Answer(const std::string& path, CannedAnswer answer);
    void Answer(const std::string& path, const std::string& json);
    // The answer of GET path, outside the version root (IDS sets).
    void AnswerAbsolute(const std::string& path, CannedAnswer answer);

    // Project "p-1" ("Tower", client id "c-1") in this server's shape: its
    // value lists with the statuses Active, Resolved and Closed, two topics
    // (topic1, topic2), topic1's two comments and viewpoint vp1 with its
    // picture (a small PNG); on the extended shape also the space, the
    // thumbnail and the components inline, on the standard one the
    // visibility, selection and colouring resources.
    void InstallSampleData();
    // A server listing many projects: "p-1" to "p-<count>" ("Project 1", ...),
    // each with its own data and the sample project's value lists.
    struct ProjectListing
    {
        unsigned count = 0;
        // The value lists come after this long, as from a server farther away than loopback,
        int delayMs = 0;
        // and those of every slowEvery-th project (0: none) after slowDelayMs.
        unsigned slowEvery = 0;
        int slowDelayMs = 0;
    };
    // The listing, and the space on the extended shape.
    void InstallProjects(const ProjectListing& listing);
    // The answer of GET VersionRoot() + path waits until `others` other data
    // requests have come in from now on, or at most three minutes.
    void HoldAnswer(const std::string& path, size_t others);
    // Whether a held answer went out because the three minutes had passed.
    bool HeldAnswerTimedOut() const;
    static const char* const topic1;
    static const char* const topic2;
    static const char* const viewpoint1;

    static const char* const retrievedOn;
    // The client secret the token endpoint expects (TOPIQA_CLIENT_SECRET);
    // a fixed value of the loopback world, no real secret.
    static const char* ClientSecret();

    // The answer of method ("POST" or "PUT") on VersionRoot() + path.
    void AnswerPublish(const std::string& method, const std::string& path, CannedAnswer answer);
    // Every publish request of the topic (its path or below, or its creation) gets answer; nullopt lifts it.
    void RefuseTopic(const std::string& topicGuid, std::optional<CannedAnswer> answer);
    // Every publish request gets answer (e.g. 401: the project-level access denial); nullopt lifts it.
    void RefuseProject(std::optional<CannedAnswer> answer);
    // From now on an update of a topic that is taken (a PUT of a topic path answered 2xx) changes the
    // topic as a server does: the request's members go into the answers of the topic and of its
    // project's topic list, and the request is answered with the topic so changed. Off by default:
    // every answer stays as it was set.
    void KeepPublishedTopics();
    // The publish requests below the version root so far, as "METHOD path" with the root left out.
    std::vector<std::string> PublishRequests() const;
    // The body of the last such request; "<none>" when there was none.
    std::string PublishBody(const std::string& method, const std::string& path) const;

    // Whether a request target's query words ask for a viewpoint's components ("Components", "AllComponents").
    static bool AsksForComponents(const std::string& target);

    // GETs below the version root, in order, without discovery and login.
    std::vector<RecordedRequest> DataRequests() const;
    // The most data requests that were being answered at the same time.
    int MaxInFlight() const;

private:
    CannedAnswer Find(const std::string& fullPath, bool& found) const;
    CannedAnswer FindPublish(const std::string& method, const std::string& fullPath, const std::string& body) const;
    // With KeepPublishedTopics: merges a topic update into the topic's answers; its answer then.
    CannedAnswer KeepPublished(const std::string& fullPath, const std::string& body, CannedAnswer answer);

    Shape shape;
    mutable std::mutex mutex;
    std::map<std::string, CannedAnswer> answers; // by full path
    std::map<std::string, CannedAnswer> publishAnswers; // by "METHOD full path"
    std::map<std::string, CannedAnswer> topicRefusals;  // by topic GUID
    std::optional<CannedAnswer> projectRefusal;
    bool keepPublished = false;
    int inFlight = 0;
    int maxInFlight = 0;
    // The held answer: its full path, the other data requests it waits for and
    // those seen since it was set, whether it gave up.
    std::string heldPath;
    size_t heldUntil = 0;
    size_t dataRequestsSeen = 0;
    bool heldTimedOut = false;
    std::condition_variable dataRequestSeen;
    std::unique_ptr<LoopbackServer> server;
    LoopbackIdentityProvider idp;
};

// Test parameters print as the shape's name ("Extended", "Standard").
inline void PrintTo(LoopbackBcfServer::Shape shape, std::ostream* out)
{
    *out << (shape == LoopbackBcfServer::Shape::Extended ? "Extended" : "Standard");
}

} // namespace test_support
