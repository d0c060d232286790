/*
 * Tests how the BCF API client loads viewpoints and snapshot pictures from a loopback server in
 * its extended or standard shape. The extended shape asks for the wanted viewpoint parts by name
 * in one query. The standard shape asks for the viewpoint itself and then for its visibility,
 * selection and coloring lists, skipping parts already loaded. Other tests check that later
 * component look-ups are answered from what was loaded, that a failed request stops the rest and
 * leaves the components unloaded, that calls without a connection are counted and refused, and
 * what each picture fault does to the snapshot. ViewPointWorld sets up a project, a topic and a
 * connected server, and lists requests relative to the viewpoint address.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <rapidjson/document.h>

#include "ConnectedBcfApi.h"
#include "ExpectCode.h"
#include "KV_Issue.h"
#include "KV_SnapShot.h"
#include "KV_ViewPoint.h"
#include "StringConversions.h"
#include "TestManager.h"
#include "TestPictures.h"
#include "TestProject.h"

namespace test_KV_BcfApiViewPoints {

using namespace Korvalith_internal;
using test_support::CannedAnswer;
using test_support::ConnectedBcfApi;
using test_support::Fault;
using test_support::LoopbackBcfServer;
using Option = KV_ViewpointLoadingOption;
using Options = std::vector<KV_ViewpointLoadingOption>;

namespace {

// Turns the server's narrow ids into the wide strings that the issue and viewpoint constructors
// take.
std::wstring Wide(const char* text)
{
    return VARZO::StringConversions::StringToWstring(text);
}

// A snapshot whose download mark the test can read.
class ProbeSnapShot : public KV_SnapShot
{
public:
    using KV_SnapShot::KV_SnapShot;
    // Reads the inherited download flag, which the picture tests check after each call.
    bool MayDownload() const { return m_mayDownload; }
};

// Project "p-1" without local storage, topic1 and its viewpoint vp1, on a connected server.
struct ViewPointWorld
{
    // server is built from the shape first; the project is then made from JSON, with the manager
    // it belongs to.
    explicit ViewPointWorld(LoopbackBcfServer::Shape shape) : server(shape)
    {
        rapidjson::Document json;
        json.Parse(R"({"project_id":"p-1","name":"Tower"})");
        project = std::make_unique<test_support::TestProject>(&manager, json, L"AC");
        project->SetStorage(false, L"");
        project->SetActiveUser(L"user-1");
        // The topic id matches the sample data, so requests go to the topic that the loopback
        // server knows.
        issue = new KV_Issue(project.get(), Wide(LoopbackBcfServer::topic1), false);
        project->AddIssue(issue);
    }

    std::unique_ptr<KV_ViewPoint> NewViewPoint()
    {
        // A new viewpoint with nothing loaded, so each test controls which parts count as loaded
        // already.
        return std::make_unique<KV_ViewPoint>(issue, Wide(LoopbackBcfServer::viewpoint1), KV_InstantiationType::Server);
    }

    // Request targets below the viewpoint address.
    std::vector<std::string> Sent() const
    {
        const std::string base = server.data.VersionRoot() + "/projects/p-1/topics/" + LoopbackBcfServer::topic1
                                 + "/viewpoints/" + LoopbackBcfServer::viewpoint1;
        std::vector<std::string> sent;
        for (const auto& request : server.data.DataRequests())
            sent.push_back(request.target.compare(0, base.size(), base) == 0 ? request.target.substr(base.size())
                                                                              : request.target);
        return sent;
    }

    // A second connection to the same server, which the project manager owns:
    // the viewpoint's own getters load through it.
    bool ConnectTheModel()
    {
        // The connection is recorded on the same server, so its requests appear in
        // server.data.DataRequests as well.
        auto* api = new KV_BcfApi(&manager, L"token");
        manager.SetService(api);
        return server.data.Connect(*api);
    }

    // The server-side path without the version root, in the form that Answer takes.
    std::string Path(const std::string& rest) const
    {
        return std::string("/projects/p-1/topics/") + LoopbackBcfServer::topic1 + "/viewpoints/"
               + LoopbackBcfServer::viewpoint1 + rest;
    }

    // The declaration order matters: the project holds a pointer to the manager, and members are
    // destroyed in reverse order, so the project goes before the manager.
    test_support::TestManager manager;
    ConnectedBcfApi server;
    std::unique_ptr<test_support::TestProject> project;
    KV_Issue* issue = nullptr;
};

} // namespace

TEST(BcfApiViewPointTest, ExtendedServerAsksForThePartsByWord)
{
    ViewPointWorld world(LoopbackBcfServer::Shape::Extended);
    ASSERT_TRUE(world.server.connected);
    world.server.data.InstallSampleData();
    auto viewpoint = world.NewViewPoint();
    // The cast value 9 has no name and must not appear in the query, while the named options keep
    // their order.
    Options options = {Option::BasicData, Option::ComponentCount, static_cast<Option>(9), Option::ClippingPlanes};
    world.server.api.GetViewPoint(viewpoint.get(), options);
    Options none;
    // An empty list, and below a list holding only the value 0, send nothing.
    world.server.api.GetViewPoint(viewpoint.get(), none);
    Options invalid = {static_cast<Option>(0)};
    world.server.api.GetViewPoint(viewpoint.get(), invalid);
    EXPECT_EQ(world.Sent(), std::vector<std::string>{"?BasicData&ComponentCount&ClippingPlanes"});
    // The counter read with 8 still counts all three calls, including the two that sent no
    // request.
    EXPECT_EQ(world.server.api.GetCallCount(8), 3u);
}

TEST(BcfApiViewPointTest, StandardServerAsksForTheViewPointAndItsComponentLists)
{
    ViewPointWorld world(LoopbackBcfServer::Shape::Standard);
    ASSERT_TRUE(world.server.connected);
    world.server.data.InstallSampleData();

    auto fresh = world.NewViewPoint();
    Options options = {Option::BasicData, Option::Components};
    world.server.api.GetViewPoint(fresh.get(), options);
    // The viewpoint itself comes first, then its three component lists.
    EXPECT_EQ(world.Sent(), (std::vector<std::string>{"", "/visibility", "/selection", "/coloring"}));

    // Parts loaded before are not asked for again; the components still are.
    const Option parts[] = {Option::BasicData, Option::Lines, Option::ClippingPlanes, Option::Annotations,
                            Option::Dimensions};
    auto loaded = world.NewViewPoint();
    for (Option part : parts)
        loaded->AddLoadedOption(part);
    // Clears the log so that Sent shows only the next call.
    world.server.data.Server().ClearRequests();
    Options components = {Option::AllComponents};
    world.server.api.GetViewPoint(loaded.get(), components);
    EXPECT_EQ(world.Sent(), (std::vector<std::string>{"/visibility", "/selection", "/coloring"}));

    auto countOnly = world.NewViewPoint();
    for (Option part : parts)
        countOnly->AddLoadedOption(part);
    world.server.data.Server().ClearRequests();
    Options count = {Option::ComponentCount};
    // With the basic data already loaded, asking only for the count sends no request.
    world.server.api.GetViewPoint(countOnly.get(), count);
    EXPECT_TRUE(world.Sent().empty());
}

class BcfApiViewPointLookUpTest : public ::testing::TestWithParam<LoopbackBcfServer::Shape>
{
};

// The components the load fetched answer every later look-up; a standard
// server sends them in three lists, which must not be fetched again.
TEST_P(BcfApiViewPointLookUpTest, LookUpsAfterTheLoadAskNothing)
{
    ViewPointWorld world(GetParam());
    // The viewpoint's own getters load through the manager's service, so that second connection
    // must be up.
    ASSERT_TRUE(world.ConnectTheModel());
    world.server.data.InstallSampleData();
    auto viewpoint = world.NewViewPoint();
    // A viewer reads the camera before the components.
    viewpoint->GetProjectionType();
    // Clears the camera load so that only the component load is compared.
    world.server.data.Server().ClearRequests();

    viewpoint->InstantiateComponents();
    const std::vector<std::string> load = world.Sent();
    // Only the standard shape's requests are pinned down; on the extended shape, only the absence
    // of further requests is checked.
    if (GetParam() == LoopbackBcfServer::Shape::Standard)
    {
        EXPECT_EQ(load, (std::vector<std::string>{"/visibility", "/selection", "/coloring"}));
    }
    // A component id that appears in the sample data.
    const std::wstring selected = L"0K2mbd0Yz6HxyS5hmLRYgU";
    EXPECT_NE(viewpoint->FindComponent(selected), nullptr);
    EXPECT_TRUE(viewpoint->ContainsComponent(selected));
    EXPECT_TRUE(viewpoint->MoveComponentIteratorToIfcGuid(selected));
    viewpoint->MoveComponentIteratorToFirst();
    EXPECT_TRUE(viewpoint->MoveComponentIteratorToNext());
    EXPECT_FALSE(viewpoint->AtLastComponent());
    // None of the look-ups or iterator moves sent a request.
    EXPECT_EQ(world.Sent(), load);
    EXPECT_EQ(viewpoint->GetNumberOfComponents(), 3u);
}

INSTANTIATE_TEST_SUITE_P(Shapes, BcfApiViewPointLookUpTest,
                         ::testing::Values(LoopbackBcfServer::Shape::Extended, LoopbackBcfServer::Shape::Standard),
                         ::testing::PrintToStringParamName());

TEST(BcfApiViewPointTest, AFailedRequestStopsTheRest)
{
    ViewPointWorld world(LoopbackBcfServer::Shape::Standard);
    ASSERT_TRUE(world.server.connected);
    world.server.data.InstallSampleData();
    // The first component list fails, while the viewpoint itself is still answered.
    world.server.data.Answer(world.Path("/visibility"), test_support::AnswerOf(Fault::ServerError));
    auto viewpoint = world.NewViewPoint();
    Options options = {Option::AllComponents};
    EXPECT_EQ(test_support::CodeOf([&] { world.server.api.GetViewPoint(viewpoint.get(), options); }),
              KV_ErrorCode::ServerError);
    // Selection and coloring are never asked for once visibility fails.
    EXPECT_EQ(world.Sent(), (std::vector<std::string>{"", "/visibility"}));
}

// Components count as loaded only once all three lists came, also when the
// viewpoint itself came with the same load.
TEST(BcfApiViewPointTest, StandardComponentListsThatFailedAreAskedForAgain)
{
    ViewPointWorld world(LoopbackBcfServer::Shape::Standard);
    ASSERT_TRUE(world.ConnectTheModel());
    world.server.data.InstallSampleData();
    // The middle list fails, so visibility arrives but the loaded set is incomplete.
    world.server.data.Answer(world.Path("/selection"), test_support::AnswerOf(Fault::ServerError));
    auto viewpoint = world.NewViewPoint();
    viewpoint->InstantiateComponents();
    EXPECT_EQ(world.Sent(), (std::vector<std::string>{"", "/visibility", "/selection"}));
    // Visibility alone does not mark the components as loaded.
    EXPECT_FALSE(viewpoint->HasLoadedOption(Option::Components));

    // Installing the sample data again restores a working selection answer.
    world.server.data.InstallSampleData();
    world.server.data.Server().ClearRequests();
    EXPECT_TRUE(viewpoint->ContainsComponent(L"0K2mbd0Yz6HxyS5hmLRYgU"));
    // The look-up fetches all three lists again, but not the viewpoint, whose basic data is loaded
    // already.
    EXPECT_EQ(world.Sent(), (std::vector<std::string>{"/visibility", "/selection", "/coloring"}));
    EXPECT_EQ(viewpoint->GetNumberOfComponents(), 3u);
}

TEST(BcfApiViewPointTest, UnconnectedCallsAreCountedAndRefused)
{
    ViewPointWorld world(LoopbackBcfServer::Shape::Extended);
    // With no manager and no connection, each call fails with ConnectionProblem.
    KV_BcfApi unconnected(nullptr, L"token");
    auto viewpoint = world.NewViewPoint();
    Options options = {Option::BasicData};
    EXPECT_EQ(test_support::CodeOf([&] { unconnected.GetViewPoint(viewpoint.get(), options); }),
              KV_ErrorCode::ConnectionProblem);
    // A refused call is still counted.
    EXPECT_EQ(unconnected.GetCallCount(8), 1u);
    ProbeSnapShot snapshot(world.issue, viewpoint.get());
    EXPECT_EQ(test_support::CodeOf([&] { unconnected.GetSnapShotImage(&snapshot); }), KV_ErrorCode::ConnectionProblem);
    // A refused picture call leaves the download flag set, so the picture can be tried again
    // later.
    EXPECT_TRUE(snapshot.MayDownload());
}

TEST(BcfApiSnapShotTest, PicturesReachTheSnapshot)
{
    ViewPointWorld world(LoopbackBcfServer::Shape::Extended);
    ASSERT_TRUE(world.server.connected);
    world.server.data.InstallSampleData();
    auto viewpoint = world.NewViewPoint();

    ProbeSnapShot thumbnail(world.issue, viewpoint.get());
    world.server.api.GetSnapShotThumbnail(&thumbnail);
    EXPECT_TRUE(thumbnail.HasThumbnail());

    ProbeSnapShot image(world.issue, viewpoint.get());
    world.server.api.GetSnapShotImage(&image);
    EXPECT_TRUE(image.HasImage());
    // On the extended shape each picture has its own resource: the thumbnail first, then the full
    // picture.
    EXPECT_EQ(world.Sent(), (std::vector<std::string>{"/thumbnail", "/snapshot"}));
}

// A standard server has no thumbnail resource: the picture itself is fetched.
TEST(BcfApiSnapShotTest, StandardServerThumbnailComesFromThePicture)
{
    ViewPointWorld world(LoopbackBcfServer::Shape::Standard);
    ASSERT_TRUE(world.server.connected);
    world.server.data.InstallSampleData();
    auto viewpoint = world.NewViewPoint();
    ProbeSnapShot snapshot(world.issue, viewpoint.get());
    world.server.api.GetSnapShotThumbnail(&snapshot);
    EXPECT_TRUE(snapshot.HasImage());
    // One download of the picture fills both the image and the thumbnail.
    EXPECT_TRUE(snapshot.HasThumbnail());
    EXPECT_EQ(world.Sent(), std::vector<std::string>{"/snapshot"});
}

TEST(BcfApiSnapShotTest, MissingAndEmptyPictures)
{
    ViewPointWorld world(LoopbackBcfServer::Shape::Extended);
    ASSERT_TRUE(world.server.connected);
    // No sample data is installed; each case sets its own answer for the picture path.
    auto viewpoint = world.NewViewPoint();
    const struct
    {
        Fault fault;
        KV_ErrorCode code;
        bool mayDownload;
    } cases[] = {{Fault::NotFound, KV_ErrorCode::InvalidServer, false},
                 {Fault::EmptyOk, KV_ErrorCode::GeneralServerError, true},
                 {Fault::ServerError, KV_ErrorCode::ServerError, true},
                 // Beyond a picture's cap, refused while it streams.
                 {Fault::Streamed33MiB, KV_ErrorCode::Unrecognized, true}};
    for (const auto& c : cases)
    {
        world.server.data.Answer(world.Path("/snapshot"), test_support::AnswerOf(c.fault));
        // A new snapshot in each round, so the flag and the image come only from that case's
        // answer.
        ProbeSnapShot snapshot(world.issue, viewpoint.get());
        EXPECT_EQ(test_support::CodeOf([&] { world.server.api.GetSnapShotImage(&snapshot); }), c.code)
            << test_support::NameOf(c.fault);
        EXPECT_EQ(snapshot.MayDownload(), c.mayDownload) << test_support::NameOf(c.fault);
        // In no case is a partial or empty picture kept.
        EXPECT_FALSE(snapshot.HasImage());
    }
}

} // namespace test_KV_BcfApiViewPoints
