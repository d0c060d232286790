/*
 * Tests how the BCF API client reads the project list and user avatars from a loopback server.
 * Each test builds a ConnectedBcfApi of one server shape and scripts answers per path on its data
 * server. It then calls GetProjectsInfo or GetUserAvatar and checks what the TestManager or avatar
 * holds and which requests the server recorded. Each failing case must raise an exception and
 * leave the manager without any project.
 */
#include <gtest/gtest.h>

#include <httplib.h>

#include <string>
#include <vector>

#include "ConnectedBcfApi.h"
#include "ExpectCode.h"
#include "KV_Avatar.h"
#include "KV_Exception.h"
#include "KV_Message.h"
#include "KV_Project.h"
#include "StringConversions.h"
#include "TestManager.h"
#include "TestPictures.h"

namespace test_KV_BcfApiProjects {

using namespace Korvalith_internal;
using test_support::CannedAnswer;
using test_support::ConnectedBcfApi;
using test_support::LoopbackBcfServer;

namespace {

// Cuts the version root off each recorded data request, so expectations read "/projects" rather
// than full paths. substr skips only the root's length, so every recorded path must start with
// that root.
std::vector<std::string> PathsOf(const LoopbackBcfServer& data)
{
    std::vector<std::string> paths;
    for (const auto& request : data.DataRequests())
        paths.push_back(request.path.substr(data.VersionRoot().size()));
    return paths;
}

} // namespace

// The extended server gets "/space" before "/projects", the standard one none.
TEST(BcfApiProjectsTest, SpaceOnlyFromTheExtendedServer)
{
    // Each shape gets a fresh manager and server, so requests recorded for the first shape never
    // show up in the second one's path list.
    for (const auto shape : {LoopbackBcfServer::Shape::Extended, LoopbackBcfServer::Shape::Standard})
    {
        test_support::TestManager manager;
        ConnectedBcfApi server(shape);
        ASSERT_TRUE(server.connected);
        server.data.InstallSampleData();
        server.api.GetProjectsInfo(&manager);
        // The sample data holds one project, p-1, so the client reads the list and then that
        // project's extensions. The extended shape puts "/space" first, giving three paths there
        // and two on the standard shape.
        std::vector<std::string> expected = {"/projects", "/projects/p-1/extensions"};
        if (shape == LoopbackBcfServer::Shape::Extended)
            expected.insert(expected.begin(), "/space");
        EXPECT_EQ(PathsOf(server.data), expected);
        ASSERT_EQ(manager.GetNumberOfProjects(), 1u);
        EXPECT_EQ(manager.GetProjectByIndex(0)->GetNumberOfMessages(), 0u);
    }
}

TEST(BcfApiProjectsTest, FailingProjectListIsRaised)
{
    test_support::TestManager manager;
    ConnectedBcfApi server(LoopbackBcfServer::Shape::Standard);
    ASSERT_TRUE(server.connected);
    // A Forbidden answer on the list must come out as KV_Exception, and the manager must stay
    // empty rather than keep part of a list.
    server.data.Answer("/projects", test_support::AnswerOf(test_support::Fault::Forbidden));
    EXPECT_THROW(server.api.GetProjectsInfo(&manager), KV_Exception);
    EXPECT_EQ(manager.GetNumberOfProjects(), 0u);
}

// A project list nested too deep is a parse error, and nothing of it is merged.
TEST(BcfApiProjectsTest, DeeplyNestedProjectListIsRefused)
{
    test_support::TestManager manager;
    ConnectedBcfApi server(LoopbackBcfServer::Shape::Standard);
    ASSERT_TRUE(server.connected);
    server.data.Answer("/projects", test_support::AnswerOf(test_support::Fault::DeeplyNested));
    // CodeOf runs the call and yields the code of what it threw, so this pins the failure to
    // JsonParse rather than to any exception.
    EXPECT_EQ(test_support::CodeOf([&] { server.api.GetProjectsInfo(&manager); }), KV_ErrorCode::JsonParse);
    EXPECT_EQ(manager.GetNumberOfProjects(), 0u);
}

// Data requests carry the bearer token: a redirect elsewhere is a failure,
// and another host's project list is never merged.
TEST(BcfApiProjectsTest, RedirectedProjectListIsRaised)
{
    // The redirect target, which would hand out a foreign project if the client ever reached it.
    test_support::LoopbackServer other;
    other.Get(".*", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(R"([{"project_id":"foreign","name":"Elsewhere"}])", "application/json");
    });
    test_support::TestManager manager;
    ConnectedBcfApi server(LoopbackBcfServer::Shape::Standard);
    ASSERT_TRUE(server.connected);
    test_support::CannedAnswer redirect;
    redirect.status = 302;
    // Same versioned path, on the other host.
    redirect.location = other.Root() + server.data.VersionRoot() + "/projects";
    server.data.Answer("/projects", redirect);
    EXPECT_THROW(server.api.GetProjectsInfo(&manager), KV_Exception);
    EXPECT_EQ(manager.GetNumberOfProjects(), 0u);
    // An empty request log on the other server shows the redirect was not followed, so neither the
    // token nor the foreign list crossed over.
    EXPECT_TRUE(other.Requests().empty());
}

TEST(BcfApiProjectsTest, Avatars)
{
    ConnectedBcfApi server(LoopbackBcfServer::Shape::Extended);
    ASSERT_TRUE(server.connected);
    const std::vector<unsigned char> png = test_pictures::SmallPng();
    // The users get different content types. The expected avatar type follows the content type,
    // and text/plain gives None while still reporting the 1-byte body as its size.
    server.data.Answer("/user/a@x.org/avatar", CannedAnswer{200, std::string(png.begin(), png.end()), "image/png", 0});
    server.data.Answer("/user/b@x.org/avatar", CannedAnswer{200, "<svg/>", "image/svg+xml", 0});
    server.data.Answer("/user/c@x.org/avatar", CannedAnswer{200, "x", "text/plain", 0});
    // This user id holds a space, slashes and dots, all of which must stay inside one path segment
    // (checked below).
    server.data.Answer("/user/d d/../x/avatar", CannedAnswer{200, "<svg/>", "image/svg+xml", 0});
    // Beyond a picture's cap: refused while it streams.
    server.data.Answer("/user/e@x.org/avatar", test_support::AnswerOf(test_support::Fault::Streamed33MiB));
    // Expected type and byte size per user; "<svg/>" is 6 bytes. "missing" has no scripted answer
    // and e's oversized stream is refused, so both give None with size 0.
    const struct
    {
        std::wstring user;
        AvatarType type;
        unsigned size;
    } cases[] = {{L"a@x.org", AvatarType::Png, static_cast<unsigned>(png.size())},
                 {L"b@x.org", AvatarType::Svg, 6},
                 {L"c@x.org", AvatarType::None, 1},
                 {L"d d/../x", AvatarType::Svg, 6},
                 {L"missing@x.org", AvatarType::None, 0},
                 {L"e@x.org", AvatarType::None, 0}};
    for (const auto& c : cases)
    {
        const KV_Avatar avatar = server.api.GetUserAvatar(c.user);
        EXPECT_EQ(avatar.GetType(), c.type) << VARZO::StringConversions::WstringToString(c.user);
        EXPECT_EQ(avatar.GetImageSize(), c.size) << VARZO::StringConversions::WstringToString(c.user);
        // Every avatar ends up loaded, even when no picture came back.
        EXPECT_TRUE(avatar.IsLoaded());
    }
    const auto requests = server.data.DataRequests();
    // Six users give six data requests. Index 3 belongs to "d d/../x".
    ASSERT_EQ(requests.size(), 6u);
    // Space becomes %20 and each slash %2F, so ".." cannot climb out of the user segment. Each
    // request also asks for size=256.
    EXPECT_EQ(requests[3].target, server.data.VersionRoot() + "/user/d%20d%2F..%2Fx/avatar?size=256");

    // A client built with no manager and never connected still returns an avatar that is loaded
    // but has no image.
    KV_BcfApi unconnected(nullptr, L"token");
    const KV_Avatar none = unconnected.GetUserAvatar(L"a@x.org");
    EXPECT_FALSE(none.HasImage());
    EXPECT_TRUE(none.IsLoaded());
}

} // namespace test_KV_BcfApiProjects
