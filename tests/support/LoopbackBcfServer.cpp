/*
 * Runs a loopback BCF data server beside an identity provider. Tests store canned answers per path
 * and GET requests are served from that table, while POST and PUT requests get a scripted, refused
 * or default publish answer. Connect logs a connection in before any data call, and sample data or
 * a project listing can be installed in one call. The extended shape serves under another version
 * root and embeds viewpoint components, which it trims unless the query asks for them. One mutex
 * guards the answer tables and the counters the GET handler keeps for requests in flight and held
 * answers, so tests can inspect concurrency afterwards.
 */
#include "LoopbackBcfServer.h"

#include <chrono>
#include <thread>

#include <httplib.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "KV_BcfApi.h"
#include "StringConversions.h"
#include "TestCa.h"
#include "TestPictures.h"

namespace test_support {

namespace {

// The provider is given this secret, and Connect puts the same value in the environment, so both
// sides of the login use one value.
const char* const clientSecret = "loopback-secret";

// The extended list names kv_2.1 first, which matches the /bcf/kv_2.1 root that VersionRoot gives
// that shape; the standard list offers 2.1 and 1.0, which matches /bcf/2.1.
const char* const extendedVersions = R"({"versions":[{"version_id":"kv_2.1","build_version":"7.1"},)"
                                     R"({"version_id":"2.1"}]})";
const char* const standardVersions = R"({"versions":[{"version_id":"2.1"},{"version_id":"1.0"}]})";

// Built from the server's authority, so each loopback instance gets a client id of its own;
// Connect passes the same authority as its server text.
std::string ClientIdOf(const LoopbackServer& server)
{
    return "varzo_client:AC:" + server.Authority();
}

const char* const projectList = R"([{"project_id":"p-1","name":"Tower","client_id":"c-1"}])";
const char* const project = R"({"project_id":"p-1","name":"Tower","client_id":"c-1"})";

// The extended extensions carry team members and value lists per field index (3 and 4), where the
// standard shape below carries plain string lists.
const char* const extendedExtensions = R"({
  "team_members": [{"internal_id": 11, "email": "user-1", "name": "Loopback User", "role": "Editor"}],
  "project_actions": ["update", "createTopic"],
  "topic_actions": ["update", "createComment"],
  "comment_actions": ["update"],
  "fields": [
    {"index": 3, "values": [
      {"internal_id": 1, "value": "Active", "label": "Active"},
      {"internal_id": 2, "value": "Resolved", "label": "Resolved"},
      {"internal_id": 3, "value": "Closed", "label": "Closed"}]},
    {"index": 4, "values": [
      {"internal_id": 1, "value": "Issue", "label": "Issue"},
      {"internal_id": 2, "value": "Clash", "label": "Clash"},
      {"internal_id": 3, "value": "Remark", "label": "Remark"}]}]
})";

const char* const standardExtensions = R"({
  "user_id_type": ["user-1", "lead@example.com"],
  "project_actions": ["update", "createTopic"],
  "topic_actions": ["update", "createComment"],
  "comment_actions": ["update"],
  "topic_type": ["Issue", "Clash", "Remark"],
  "topic_status": ["Active", "Resolved", "Closed"],
  "topic_label": ["Structure"],
  "priority": ["High", "Low"],
  "stage": ["Design"]
})";

// One topic's JSON with the given guid, title and numeric index, plus fixed dates, author,
// assignee and label; the same text serves as a list entry and as the single topic.
std::string Topic(const std::string& guid, const std::string& title, int index)
{
    return R"({"guid":")" + guid + R"(","topic_type":"Issue","topic_status":"Active","title":")" + title
           + R"(","index":)" + std::to_string(index)
           + R"(,"creation_date":"2024-05-06T07:08:09Z","creation_author":"user-1",)"
             R"("modified_date":"2024-05-07T07:08:09Z","assigned_to":"user-1","labels":["Structure"],)"
             R"("authorization":{"topic_actions":["update","createComment"]}})";
}

// Writes the answer: its delay, status, Location line and body.
void Respond(const CannedAnswer& answer, httplib::Response& response)
{
    // The delay blocks this handler thread before anything is sent; this is how Fault::Slow holds
    // back its 200 for 2000 ms.
    if (answer.delayMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(answer.delayMs));
    response.status = answer.status;
    if (!answer.location.empty())
        response.set_header("Location", answer.location);
    // A repeat above 1 streams the body that many times in chunks, so Streamed33MiB sends 1 MiB of
    // spaces 33 times, 33 MiB in all, without building it in memory.
    if (answer.repeat > 1)
    {
        // Ends early when the client hangs up.
        response.set_chunked_content_provider(answer.contentType, [answer](size_t offset, httplib::DataSink& sink) {
            // The offset is the number of bytes sent so far, and once it reaches size times repeat
            // the stream ends. Otherwise one more copy is written, and a failed write returns
            // false to stop the stream.
            if (offset >= answer.body.size() * answer.repeat)
                sink.done();
            else if (!sink.write(answer.body.data(), answer.body.size()))
                return false;
            return true;
        });
    }
    else if (!answer.body.empty())
    {
        // With repeat 1 an empty body sends no content at all, as for NotFound and NoContent.
        response.set_content(answer.body, answer.contentType);
    }
}

// Whether the publish request concerns the topic: a path below it, or the creation naming it.
bool ConcernsTopic(const std::string& path, const std::string& body, const std::string& guid)
{
    // Matches the guid only as a whole path segment: with guid g, .../topics/g and
    // .../topics/g/comments match, but .../topics/gx does not, because the next character must be
    // '/' or the end.
    const std::string below = "/topics/" + guid;
    const std::size_t at = path.find(below);
    if (at != std::string::npos && (at + below.size() == path.size() || path[at + below.size()] == '/'))
        return true;
    const std::string topics = "/topics";
    // A request to a path ending in /topics counts only when its body holds the guid in the
    // compact form "guid":"g", with no spaces around the colon.
    const bool creation =
        path.size() >= topics.size() && path.compare(path.size() - topics.size(), topics.size(), topics) == 0;
    return creation && body.find("\"guid\":\"" + guid + "\"") != std::string::npos;
}

// The JSON text of a value.
std::string JsonText(const rapidjson::Value& value)
{
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    value.Accept(writer);
    return buffer.GetString();
}

// The extended API sends a viewpoint's components only when its query asks for them ("Components" or
// "AllComponents"): a count-only load must not bring a list the user is still to be asked about.
// Requests without a query, and bodies that are no JSON object, are answered as set.
std::string ViewpointPartsAsked(const std::string& path, const std::string& target, const std::string& body)
{
    // Only a path that ends in /viewpoints/<id> is trimmed. 12 is the length of "/viewpoints/", so
    // a deeper path such as .../snapshot keeps its body, and so does a target without a query.
    const std::size_t viewpoints = path.rfind("/viewpoints/");
    const std::size_t mark = target.find('?');
    if (viewpoints == std::string::npos || path.find('/', viewpoints + 12) != std::string::npos
        || mark == std::string::npos)
        return body;
    if (LoopbackBcfServer::AsksForComponents(target))
        return body;
    rapidjson::Document document;
    document.Parse(body.c_str());
    // RemoveMember returns false when there is no components member, and the body is then returned
    // as stored rather than written out again.
    if (document.HasParseError() || !document.IsObject() || !document.RemoveMember("components"))
        return body;
    return JsonText(document);
}

// Sets the member to a copy of value, replacing one of that name.
void SetMember(rapidjson::Document& object, const rapidjson::Value& name, const rapidjson::Value& value)
{
    // Name and value are deep-copied into this document's allocator because they can come from
    // another document, such as the change body; removing the member first keeps the name from
    // appearing twice.
    rapidjson::Document::AllocatorType& allocator = object.GetAllocator();
    object.RemoveMember(name);
    object.AddMember(rapidjson::Value(name, allocator), rapidjson::Value(value, allocator), allocator);
}

} // namespace

// Wraps the query in '&' on both sides so that only a whole parameter matches. "?a=1&Components"
// becomes "&a=1&Components&" and matches, while "ComponentsX" or "Components=1" does not.
bool LoopbackBcfServer::AsksForComponents(const std::string& target)
{
    const std::size_t mark = target.find('?');
    if (mark == std::string::npos)
        return false;
    const std::string words = "&" + target.substr(mark + 1) + "&";
    return words.find("&Components&") != std::string::npos || words.find("&AllComponents&") != std::string::npos;
}

// Stamped into the default publish answer and into every kept PUT answer, so tests can compare
// against one value.
const char* const LoopbackBcfServer::retrievedOn = "2024-01-02T03:04:05.000006+00:00";

const char* LoopbackBcfServer::ClientSecret() { return clientSecret; }
const char* const LoopbackBcfServer::topic1 = "0b6c7e0a-1c2d-4e5f-8a9b-0c1d2e3f4a5b";
const char* const LoopbackBcfServer::topic2 = "1b6c7e0a-1c2d-4e5f-8a9b-0c1d2e3f4a5c";
const char* const LoopbackBcfServer::viewpoint1 = "2b6c7e0a-1c2d-4e5f-8a9b-0c1d2e3f4a5d";

// The fields are, in order, status, body, content type, delay in ms and, in the last case, repeat;
// any value outside the cases falls through to a default-built answer.
CannedAnswer AnswerOf(Fault fault)
{
    switch (fault)
    {
    case Fault::NotFound: return {404, "", "text/plain", 0};
    case Fault::Refusal400:
        return {400, R"({"message":"IfcPropertyList was deleted after retrieval, id 7"})", "application/json", 0};
    case Fault::Conflict409: return {409, R"({"message":"issue was changed after retrieval"})", "application/json", 0};
    case Fault::Unauthorised: return {401, "", "text/plain", 0};
    case Fault::Forbidden: return {403, "", "text/plain", 0};
    case Fault::ServerError: return {500, "oops", "text/plain", 0};
    case Fault::NoContent: return {204, "", "text/plain", 0};
    case Fault::EmptyOk: return {200, "", "application/json", 0};
    case Fault::Slow: return {200, "{}", "application/json", 2000};
    case Fault::MalformedJson: return {200, "{\"guid\": [", "application/json", 0};
    case Fault::DeeplyNested:
        // Valid JSON made of 150000 arrays nested inside one another.
        return {200, NestedArrays(150000), "application/json", 0};
    case Fault::Streamed33MiB:
        return {200, std::string(1 << 20, ' '), "application/octet-stream", 0, 33};

    }
    return {};
}

// A depth of 2 gives "[[]]"; the text is always twice the depth in length.
std::string NestedArrays(size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// Text names of the faults; any value outside the cases gives an empty string.
const char* NameOf(Fault fault)
{
    switch (fault)
    {
    case Fault::NotFound: return "NotFound";
    case Fault::Refusal400: return "Refusal400";
    case Fault::Conflict409: return "Conflict409";
    case Fault::Unauthorised: return "Unauthorised";
    case Fault::Forbidden: return "Forbidden";
    case Fault::ServerError: return "ServerError";
    case Fault::NoContent: return "NoContent";
    case Fault::EmptyOk: return "EmptyOk";
    case Fault::Slow: return "Slow";
    case Fault::MalformedJson: return "MalformedJson";
    case Fault::DeeplyNested:
        return "DeeplyNested";
    case Fault::Streamed33MiB:
        return "Streamed33MiB";

    }
    return "";
}

// idp is built on *server, so server must be declared before idp, because members initialise in
// declaration order.
LoopbackBcfServer::LoopbackBcfServer(Shape shape_)
    : shape(shape_), server(std::make_unique<LoopbackServer>()), idp(*server, ClientIdOf(*server), clientSecret)
{
    // The provider serves the version list that fits the shape, and its version id matches
    // VersionRoot.
    idp.SetVersions(shape == Shape::Extended ? extendedVersions : standardVersions);
    // Topic requests of the extended API carry a body with their GET.
    server->CloseAfterEachRequest();
    // After the provider's own routes (auth, current user), which come first.
    server->Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
        bool found = false;
        // Find returns a copy, so the trimming below never changes the stored answer.
        CannedAnswer answer = Find(request.path, found);
        // Streamed answers (repeat above 1) are never parsed for trimming.
        if (found && shape == Shape::Extended && answer.repeat <= 1)
            answer.body = ViewpointPartsAsked(request.path, request.target, answer.body);
        // An unknown path gets a bare 404 before the in-flight and seen counters move, so it never
        // releases a held answer.
        if (!found)
        {
            response.status = 404;
            return;
        }
        {
            std::unique_lock<std::mutex> lock(mutex);
            // inFlight counts requests between here and the end of Respond, and maxInFlight keeps
            // the peak that MaxInFlight reports.
            maxInFlight = std::max(maxInFlight, ++inFlight);
            // The held path waits, with the mutex released meanwhile, until heldUntil other data
            // requests have come in, for at most three minutes; every other path counts itself and
            // wakes the waiter. With heldUntil 2, the held request is answered only after two
            // other requests have passed this point.
            if (request.path == heldPath)
            {
                heldTimedOut = !dataRequestSeen.wait_for(lock, std::chrono::minutes(3),
                                                         [this] { return dataRequestsSeen >= heldUntil; });
            }
            else
            {
                ++dataRequestsSeen;
                dataRequestSeen.notify_all();
            }
        }
        // Answering outside the lock lets slow and held answers overlap, which is the only way
        // inFlight can rise above 1.
        Respond(answer, response);
        std::lock_guard<std::mutex> lock(mutex);
        --inFlight;
    });
    auto publish = [this](const httplib::Request& request, httplib::Response& response) {
        // A PUT with a 2xx answer can also update the stored topic and its list through
        // KeepPublished; POSTs and refusals are sent as found.
        CannedAnswer answer = FindPublish(request.method, request.path, request.body);
        if (request.method == "PUT" && answer.status / 100 == 2)
            answer = KeepPublished(request.path, request.body, std::move(answer));
        Respond(answer, response);
    };
    // Only writes below the version root are routed to publish.
    server->Post(VersionRoot() + "/.*", publish);
    server->Put(VersionRoot() + "/.*", publish);
}

LoopbackBcfServer::~LoopbackBcfServer()
{
    // Drops the server before the other members go, since its handlers capture this and use the
    // mutex and answer tables.
    server.reset();
}

std::wstring LoopbackBcfServer::ServerText() const
{
    return VARZO::StringConversions::StringToWstring(server->Authority());
}

std::string LoopbackBcfServer::VersionRoot() const
{
    return shape == Shape::Extended ? "/bcf/kv_2.1" : "/bcf/2.1";
}

// Trusts the test CA and exports the client secret before any request, then runs the login. Any
// flow other than authorization code fails at once; otherwise the provider issues a fresh refresh
// token, and FinalizeConnect runs only if StartAuthentication succeeded.
bool LoopbackBcfServer::Connect(Korvalith_internal::KV_BcfApi& api)
{
    TestCa::Trust();
    setenv("TOPIQA_CLIENT_SECRET", clientSecret, 1);
    api.SetClientId(ServerText(), L"AC");
    api.SetupConnection(ServerText());
    if (api.Connect(L"user-1") != Korvalith_internal::KV_LoginFlow::AuthorizationCode)
        return false;
    const std::string refresh = idp.AddRefreshToken();
    return api.StartAuthentication(VARZO::StringConversions::StringToWstring(refresh)) && api.FinalizeConnect();
}

// Paths are relative to the version root, and a later answer for the same path replaces the
// earlier one.
void LoopbackBcfServer::Answer(const std::string& path, CannedAnswer answer)
{
    AnswerAbsolute(VersionRoot() + path, std::move(answer));
}

void LoopbackBcfServer::Answer(const std::string& path, const std::string& json)
{
    // Plain JSON, answered with status 200, no delay and one copy.
    Answer(path, CannedAnswer{200, json, "application/json", 0});
}

void LoopbackBcfServer::AnswerAbsolute(const std::string& path, CannedAnswer answer)
{
    std::lock_guard<std::mutex> lock(mutex);
    answers[path] = std::move(answer);
}

// Copies the answer under the lock and reports through found; an unknown path gives a
// default-built answer with found false.
CannedAnswer LoopbackBcfServer::Find(const std::string& fullPath, bool& found) const
{
    std::lock_guard<std::mutex> lock(mutex);
    const auto entry = answers.find(fullPath);
    found = entry != answers.end();
    return found ? entry->second : CannedAnswer{};
}

void LoopbackBcfServer::AnswerPublish(const std::string& method, const std::string& path, CannedAnswer answer)
{
    std::lock_guard<std::mutex> lock(mutex);
    // The key is the method, a space and the full path, the same key FindPublish looks up.
    publishAnswers[method + " " + VersionRoot() + path] = std::move(answer);
}

// A given answer refuses every publish request that concerns the topic; nullopt lifts the refusal.
void LoopbackBcfServer::RefuseTopic(const std::string& topicGuid, std::optional<CannedAnswer> answer)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (answer)
        topicRefusals[topicGuid] = std::move(*answer);
    else
        topicRefusals.erase(topicGuid);
}

// A given answer refuses every publish request on any path; nullopt lifts it.
void LoopbackBcfServer::RefuseProject(std::optional<CannedAnswer> answer)
{
    std::lock_guard<std::mutex> lock(mutex);
    projectRefusal = std::move(answer);
}

// Precedence runs from a project refusal, to the first topic refusal the request concerns, to a
// scripted answer for method and path, and last to a 201 with index 5 and retrievedOn.
CannedAnswer LoopbackBcfServer::FindPublish(const std::string& method, const std::string& fullPath,
                                            const std::string& body) const
{
    std::lock_guard<std::mutex> lock(mutex);
    if (projectRefusal)
        return *projectRefusal;
    for (const auto& refusal : topicRefusals)
        if (ConcernsTopic(fullPath, body, refusal.first))
            return refusal.second;
    const auto found = publishAnswers.find(method + " " + fullPath);
    if (found != publishAnswers.end())
        return found->second;
    return CannedAnswer{201, std::string(R"({"index":5,"retrieved_on":")") + retrievedOn + "\"}", "application/json",
                        0};
}

// Off until called; from then on successful PUTs also update the stored topic and its list.
void LoopbackBcfServer::KeepPublishedTopics()
{
    std::lock_guard<std::mutex> lock(mutex);
    keepPublished = true;
}

// Applies only when keeping is on, the PUT path has a stored topic and its parent path, which must
// end in /topics, has a stored list; any piece that does not parse also leaves the answer as it
// was. A PUT of {"title":"New"} to .../topics/T rewrites the title in the stored topic and in the
// list entry whose guid is T.
CannedAnswer LoopbackBcfServer::KeepPublished(const std::string& fullPath, const std::string& body, CannedAnswer answer)
{
    std::lock_guard<std::mutex> lock(mutex);
    const std::string listPath = fullPath.substr(0, fullPath.rfind('/'));
    const std::string topics = "/topics";
    const auto stored = answers.find(fullPath);
    const auto list = answers.find(listPath);
    if (!keepPublished || stored == answers.end() || list == answers.end() || listPath.size() < topics.size()
        || listPath.compare(listPath.size() - topics.size(), topics.size(), topics) != 0)
        return answer;
    rapidjson::Document topic;
    rapidjson::Document changes;
    rapidjson::Document listed;
    topic.Parse(stored->second.body.c_str());
    changes.Parse(body.c_str());
    listed.Parse(list->second.body.c_str());
    if (topic.HasParseError() || !topic.IsObject() || changes.HasParseError() || !changes.IsObject()
        || listed.HasParseError() || !listed.IsArray() || !topic.HasMember("guid"))
        return answer;
    // Every changed member except guid overwrites or adds to the topic, so the guid the list is
    // matched on stays the same.
    for (const auto& member : changes.GetObject())
        if (member.name != "guid")
            SetMember(topic, member.name, member.value);
    // Each list entry with that guid is replaced by the whole updated topic, not merged with it.
    for (auto& entry : listed.GetArray())
        if (entry.IsObject() && entry.HasMember("guid") && entry["guid"] == topic["guid"])
            entry.CopyFrom(topic, listed.GetAllocator());
    stored->second.body = JsonText(topic);
    list->second.body = JsonText(listed);
    // retrieved_on is added after storing, so it appears in this answer but not in later GETs of
    // the topic.
    SetMember(topic, rapidjson::Value("retrieved_on"), rapidjson::Value(rapidjson::StringRef(retrievedOn)));
    return CannedAnswer{200, JsonText(topic), "application/json", 0};
}

// Lists the POST and PUT requests below the version root as "METHOD path", with the root stripped
// off.
std::vector<std::string> LoopbackBcfServer::PublishRequests() const
{
    std::vector<std::string> sent;
    const std::string root = VersionRoot();
    for (const RecordedRequest& request : server->Requests())
        if ((request.method == "POST" || request.method == "PUT") && request.path.rfind(root, 0) == 0)
            sent.push_back(request.method + " " + request.path.substr(root.size()));
    return sent;
}

std::string LoopbackBcfServer::PublishBody(const std::string& method, const std::string& path) const
{
    const std::vector<RecordedRequest> requests = server->Requests(method, VersionRoot() + path);
    return requests.empty() ? std::string("<none>") : requests.back().body;
}

// Answers project p-1 with two topics, two comments on topic1 (the first linked to viewpoint1) and
// viewpoint1 with its picture; the extended shape also answers /space.
void LoopbackBcfServer::InstallSampleData()
{
    const bool extended = shape == Shape::Extended;
    const std::string projectPath = "/projects/p-1";
    const std::string topicPath = projectPath + "/topics/" + topic1;
    const std::string viewpointPath = topicPath + "/viewpoints/" + viewpoint1;
    if (extended)
        Answer("/space", R"({"name":"Loopback space","features":[]})");
    Answer("/projects", projectList);
    Answer(projectPath, project);
    Answer(projectPath + "/extensions", extended ? extendedExtensions : standardExtensions);
    Answer(projectPath + "/topics", "[" + Topic(topic1, "Wall clash", 1) + "," + Topic(topic2, "Door", 2) + "]");
    Answer(topicPath, Topic(topic1, "Wall clash", 1));
    Answer(topicPath + "/comments",
           std::string(R"([{"guid":"3b6c7e0a-1c2d-4e5f-8a9b-0c1d2e3f4a5e","date":"2024-05-06T08:00:00Z",)")
               + R"("author":"user-1","comment":"First","topic_guid":")" + topic1 + R"(","viewpoint_guid":")"
               + viewpoint1 + R"("},{"guid":"4b6c7e0a-1c2d-4e5f-8a9b-0c1d2e3f4a5f","date":"2024-05-06T09:00:00Z",)"
               + R"("author":"user-1","comment":"Second","topic_guid":")" + topic1 + R"("}])");
    const std::string camera =
        R"("perspective_camera":{"camera_view_point":{"x":1,"y":2,"z":3},"camera_direction":{"x":0,"y":1,"z":0},)"
        R"("camera_up_vector":{"x":0,"y":0,"z":1},"field_of_view":60})";
    const std::string selection = R"("selection":[{"ifc_guid":"0K2mbd0Yz6HxyS5hmLRYgU"}])";
    const std::string coloring = R"("coloring":[{"color":"#ff0000","components":[{"ifc_guid":"1K2mbd0Yz6HxyS5hmLRYgU"}]}])";
    const std::string visibility = R"("visibility":{"default_visibility":true,"exceptions":[{"ifc_guid":"2K2mbd0Yz6HxyS5hmLRYgU"}],)"
        R"("view_setup_hints":{"spaces_visible":false,"space_boundaries_visible":false,"openings_visible":true}})";
    // The extended shape embeds selection, coloring and visibility under components with
    // component_count 3, which the GET handler trims unless asked; the standard shape serves each
    // part at its own subpath.
    if (extended)
    {
        Answer(viewpointPath, std::string(R"({"guid":")") + viewpoint1 + R"(",)" + camera
                                  + R"(,"component_count":3,"components":{)" + selection + "," + coloring + ","
                                  + visibility + "}}");
    }
    else
    {
        Answer(viewpointPath, std::string(R"({"guid":")") + viewpoint1 + R"(",)" + camera + "}");
        Answer(viewpointPath + "/selection", "{" + selection + "}");
        Answer(viewpointPath + "/coloring", "{" + coloring + "}");
        Answer(viewpointPath + "/visibility", "{" + visibility + "}");
    }
    // The same small PNG serves as the snapshot and, for the extended shape only, as the
    // thumbnail.
    const std::vector<unsigned char> png = test_pictures::SmallPng();
    const std::string picture(png.begin(), png.end());
    Answer(viewpointPath + "/snapshot", CannedAnswer{200, picture, "image/png", 0});
    if (extended)
        Answer(viewpointPath + "/thumbnail", CannedAnswer{200, picture, "image/png", 0});
}

// Answers projects p-1 to p-count and their extensions. With slowEvery 3 and count 7, p-3 and p-6
// answer after slowDelayMs and the rest after delayMs; slowEvery 0 makes none slow, and count 0
// lists "[]".
void LoopbackBcfServer::InstallProjects(const ProjectListing& listing)
{
    const bool extended = shape == Shape::Extended;
    if (extended)
        Answer("/space", R"({"name":"Loopback space","features":[]})");
    std::string list = "[";
    for (unsigned i = 1; i <= listing.count; ++i)
    {
        const std::string id = "p-" + std::to_string(i);
        const std::string entry = R"({"project_id":")" + id + R"(","name":"Project )" + std::to_string(i) + "\"}";
        list += (i > 1 ? "," : "") + entry;
        Answer("/projects/" + id, entry);
        const bool slow = listing.slowEvery != 0 && i % listing.slowEvery == 0;
        Answer("/projects/" + id + "/extensions",
               CannedAnswer{200, extended ? extendedExtensions : standardExtensions, "application/json",
                            slow ? listing.slowDelayMs : listing.delayMs});
    }
    Answer("/projects", list + "]");
}

// One path is held at a time; calling again replaces it and restarts at zero the count of other
// data requests.
void LoopbackBcfServer::HoldAnswer(const std::string& path, size_t others)
{
    std::lock_guard<std::mutex> lock(mutex);
    heldPath = VersionRoot() + path;
    heldUntil = others;
    dataRequestsSeen = 0;
}

// True once the held request gave up waiting after three minutes.
bool LoopbackBcfServer::HeldAnswerTimedOut() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return heldTimedOut;
}

// GET requests below the version root, except auth and current-user, which the provider serves;
// requests answered with 404 are included.
std::vector<RecordedRequest> LoopbackBcfServer::DataRequests() const
{
    std::vector<RecordedRequest> data;
    const std::string root = VersionRoot() + "/";
    for (const RecordedRequest& request : server->Requests())
    {
        if (request.method != "GET" || request.path.compare(0, root.size(), root) != 0)
            continue;
        const std::string rest = request.path.substr(root.size());
        if (rest == "auth" || rest == "current-user")
            continue;
        data.push_back(request);
    }
    return data;
}

// The peak since construction, which nothing resets, HoldAnswer included.
int LoopbackBcfServer::MaxInFlight() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return maxInFlight;
}

} // namespace test_support
