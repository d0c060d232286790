/*
 * Tests how a server viewpoint fetches its parts on demand through the service's GetViewPoint, and
 * which parts it asks for together. FakeApi records each request's option list and hands it to a
 * handler that merges canned answers through ServerViewPoint's hooks. LoadingWorld builds an
 * online issue world with the fake installed. ServeExtended and ServeStandard install handlers for
 * the two server shapes. Each test then calls readers on the viewpoint and checks the recorded
 * requests and what the viewpoint holds afterwards.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/NullBcfService.h"
#include "IssueTestSupport.h"
#include "KV_BcfApi.h"
#include "KV_ViewPoint.h"

namespace test_KV_ViewPointLoading {

using namespace Korvalith_internal;
using issue_test::ExpectCode;
using Option = KV_ViewpointLoadingOption;
using Options = std::vector<KV_ViewpointLoadingOption>;

namespace {

// A viewpoint whose server-side state the fake server merges, as the merge
// of server JSON does: values marked updated, never changed.
class ServerViewPoint : public KV_ViewPoint
{
public:
    using KV_ViewPoint::KV_ViewPoint;

    void MergeProjectionType(unsigned type) { m_projectionType.Merge(type, false); }
    // Sets the count fields directly, so the count is known without any request being made.
    void MergeComponentCount(std::uint64_t count)
    {
        m_componentCountKnown = true;
        m_serverComponentCount = count;
    }
    void MergeComponents(unsigned count)
    {
        // The merging flag is raised only around the creation loop and lowered after it, so only
        // these creations run with it set.
        m_componentsMerging = true;
        for (unsigned i = 0; i < count; ++i)
        {
            // 22-character GlobalIds that differ in their last characters.
            std::wstring id = L"0123456789ABCDEFGHIJ" + std::to_wstring(10 + i);
            // Ids are L"0123456789ABCDEFGHIJ" followed by 10+i: i=0 gives ...J10 and i=3 gives
            // ...J13. Starting at 10 keeps the suffix two digits, so every id is 22 characters for
            // counts up to 90.
            CreateComponentInternal(id.c_str(), L"", false, true);
        }
        m_componentsMerging = false;
    }
    // Sets the number directly, bypassing SetNumberOfComponentsToRetrieve and its check against
    // the server count, so a test can hold a number the server never confirmed.
    void ForceRequestedNumber(std::uint64_t n)
    {
        m_requestedNumberOfComponents = n;
        m_requestedNumberSet = true;
    }
    const Options& Pending() const { return m_pendingOptions; }
};

// A server connection that records each request's options and answers it
// through the test's handler.
class FakeApi : public test_support::NullBcfService
{
public:
    void GetViewPoint(KV_ViewPoint* viewpoint, Options& options) override
    {
        // The options are recorded before the handler runs, so requests whose handler throws are
        // still counted.
        requests.push_back(options);
        // Past 50 requests the test fails with an exception rather than hanging if a viewpoint
        // re-requests endlessly.
        if (requests.size() > 50)
            throw std::runtime_error("the viewpoint keeps asking");
        // With no handler the request is recorded but nothing is merged or marked loaded.
        if (handler)
            handler(static_cast<ServerViewPoint*>(viewpoint), options);
    }

    std::vector<Options> requests;
    std::function<void(ServerViewPoint*, Options&)> handler;
};

struct LoadingWorld : issue_test::IssueWorld
{
    LoadingWorld() : IssueWorld(KV_OperatingMode::Online), issue(NewIssue<KV_Issue>()), api(new FakeApi())
    {
        manager->SetService(api);
    }

    std::unique_ptr<ServerViewPoint> NewViewPoint(KV_InstantiationType type = KV_InstantiationType::Server)
    {
        return std::make_unique<ServerViewPoint>(issue, L"", type);
    }

    // A server with the extended API: one request carries every pending part,
    // the count among them, and records them as loaded.
    void ServeExtended(unsigned projectionType, unsigned count, unsigned sentForComponents)
    {
        // Merging happens before any option is marked loaded, so readers called during the merge
        // still see those parts as pending. For {BasicData, ComponentCount, ClippingPlanes},
        // projection type and count are merged, while ClippingPlanes is only marked loaded.
        api->handler = [=](ServerViewPoint* viewpoint, Options& options) {
            for (Option option : options)
            {
                if (option == Option::BasicData)
                    viewpoint->MergeProjectionType(projectionType);
                if (option == Option::ComponentCount)
                    viewpoint->MergeComponentCount(count);
                if (option == Option::AllComponents)
                    viewpoint->MergeComponents(count);
                if (option == Option::Components)
                    viewpoint->MergeComponents(sentForComponents);
            }
            for (Option option : options)
                viewpoint->AddLoadedOption(option);
        };
    }

    // A server without the extended API: it never reports a count, adds the
    // whole viewpoint's parts to the request and sends every component.
    void ServeStandard(unsigned count)
    {
        // Every request adds the five whole-viewpoint parts to the pending list. The request's
        // options are marked loaded only if it asked for one of those parts, and projection type 1
        // is merged only then. A components-only request therefore merges its components but
        // leaves them unmarked, and no count is ever merged.
        api->handler = [=](ServerViewPoint* viewpoint, Options& options) {
            const Option parts[] = {Option::BasicData, Option::Lines, Option::ClippingPlanes, Option::Annotations,
                                    Option::Dimensions};
            bool basicRequest = false;
            for (Option part : parts)
            {
                viewpoint->AddLoadingOption(part);
                basicRequest = basicRequest || viewpoint->HasLoadingOption(options, part);
            }
            if (basicRequest)
            {
                viewpoint->MergeProjectionType(1);
                for (Option option : options)
                    viewpoint->AddLoadedOption(option);
            }
            if (viewpoint->HasLoadingOption(options, Option::Components) ||
                viewpoint->HasLoadingOption(options, Option::AllComponents))
                viewpoint->MergeComponents(count);
        };
    }

    KV_Issue* issue = nullptr;
    FakeApi* api = nullptr; // owned by the manager
};

// Every reader that may load, for the viewpoints that must not.
void ReadEverything(KV_ViewPoint& viewpoint)
{
    // Results are discarded; callers only check afterwards that no request was recorded.
    viewpoint.GetProjectionType();
    viewpoint.GetOrthogonalCameraDirection();
    viewpoint.GetPerspectiveCameraFieldOfView();
    viewpoint.GetBitmapNormalLocation();
    viewpoint.GetDrawingViewportViewName();
    viewpoint.GetDrawingViewportViewLeftTop();
    viewpoint.GetViewSetupHint(KV_ViewSetupHint::SpacesVisible);
    viewpoint.HasIssueLocation();
    viewpoint.InstantiateBasic();
    viewpoint.InstantiateDrawingElements();
    viewpoint.InstantiateComponents();
    viewpoint.GetNumberOfLines();
    viewpoint.GetNumberOfClippingPlanes();
    viewpoint.GetNumberOfComponentsInSource();
}

} // namespace

TEST(KV_ViewPointLoading, LocalAndFileViewpointsNeverAskTheServer)
{
    // ServeExtended is installed so that any request would be answered and recorded. The check is
    // that none is, and that the projection type stays 0.
    for (KV_InstantiationType type : {KV_InstantiationType::Local, KV_InstantiationType::BcfFile})
    {
        SCOPED_TRACE(static_cast<int>(type));
        LoadingWorld world;
        world.ServeExtended(2, 7, 7);
        auto viewpoint = world.NewViewPoint(type);
        viewpoint->CreateComponent(L"0123456789ABCDEFGHIJKL", L"", false, true);

        ReadEverything(*viewpoint);
        EXPECT_EQ(viewpoint->GetNumberOfComponents(), viewpoint->GetNumberOfComponentsInSource());
        viewpoint->SetNumberOfComponentsToRetrieve(12345);
        EXPECT_TRUE(viewpoint->IsSetNumberOfComponentsToRetrieve());
        viewpoint->MoveComponentIteratorToFirst();
        EXPECT_EQ(0u, viewpoint->GetProjectionType());
        EXPECT_TRUE(world.api->requests.empty());
    }
}

TEST(KV_ViewPointLoading, BasicDataIsFetchedOnceWithCountAndPlanes)
{
    LoadingWorld world;
    world.ServeExtended(2, 7, 7);
    auto viewpoint = world.NewViewPoint();

    // The first reader triggers one request bundling basic data, the component count and clipping
    // planes. The camera, viewport, plane and count readers that follow reuse it, so the count
    // stays at one.
    EXPECT_EQ(2u, viewpoint->GetProjectionType());
    ASSERT_EQ(1u, world.api->requests.size());
    EXPECT_EQ((Options{Option::BasicData, Option::ComponentCount, Option::ClippingPlanes}), world.api->requests[0]);

    // Merged, not edited.
    EXPECT_TRUE(viewpoint->HasUpdates());
    EXPECT_FALSE(viewpoint->HasChanges());

    viewpoint->GetOrthogonalCameraUpVector();
    viewpoint->GetDrawingViewportViewID1();
    viewpoint->GetNumberOfClippingPlanes();
    EXPECT_EQ(7u, viewpoint->GetNumberOfComponentsInSource());
    EXPECT_EQ(1u, world.api->requests.size());

    // Drawing elements come in a request of their own, without basic data.
    viewpoint->GetNumberOfLines();
    viewpoint->GetNumberOfAnnotations();
    // Lines and annotations are served by a single request, so the annotation reader adds nothing
    // after the line reader.
    ASSERT_EQ(2u, world.api->requests.size());
    EXPECT_EQ((Options{Option::Annotations, Option::Dimensions, Option::Lines}), world.api->requests[1]);
}

TEST(KV_ViewPointLoading, RequestedNumberChoosesBetweenPartAndAllComponents)
{
    LoadingWorld world;
    world.ServeExtended(1, 7, 3);

    auto wrong = world.NewViewPoint();
    // The server count is 7, so asking for 5 raises IndexConflict and leaves the number unset.
    ExpectCode(
        KV_ErrorCode::IndexConflict, [&] { wrong->SetNumberOfComponentsToRetrieve(5); },
        L"NumberOfComponents does not match the number of components on the server");
    EXPECT_FALSE(wrong->IsSetNumberOfComponentsToRetrieve());

    // The whole count: the next cursor move asks for all components.
    world.api->requests.clear();
    auto all = world.NewViewPoint();
    all->SetNumberOfComponentsToRetrieve(7);
    all->MoveComponentIteratorToFirst();
    // The first request comes from SetNumberOfComponentsToRetrieve learning the count. The second,
    // from the cursor move, asks only for AllComponents.
    ASSERT_EQ(2u, world.api->requests.size());
    EXPECT_EQ((Options{Option::AllComponents}), world.api->requests[1]);
    EXPECT_EQ(7u, all->GetNumberOfComponents());
    // The 7 components were merged, so the viewpoint holds no edits.
    EXPECT_FALSE(all->HasChanges());
    all->MoveComponentIteratorToNext();
    EXPECT_EQ(2u, world.api->requests.size());

    // No number set: the server decides how many; held fewer than the count
    // without a number set is left alone.
    world.api->requests.clear();
    auto some = world.NewViewPoint();
    some->MoveComponentIteratorToFirst();
    ASSERT_EQ(1u, world.api->requests.size());
    // Without a number, the first cursor move bundles basic data, count and Components. The server
    // sends 3 of 7, and the next move does not ask again for the missing 4.
    EXPECT_EQ((Options{Option::BasicData, Option::ComponentCount, Option::Components}), world.api->requests[0]);
    EXPECT_EQ(3u, some->GetNumberOfComponents());
    some->MoveComponentIteratorToNext();
    EXPECT_EQ(1u, world.api->requests.size());
}

TEST(KV_ViewPointLoading, RetrievingNoComponentsAsksNothing)
{
    LoadingWorld world;
    world.ServeExtended(1, 7, 7);
    auto viewpoint = world.NewViewPoint();
    // A number of zero marks both component options loaded without any request. The cursor then
    // finds an empty collection and raises NotSet.
    viewpoint->SetNumberOfComponentsToRetrieve(0);
    EXPECT_TRUE(viewpoint->IsSetNumberOfComponentsToRetrieve());

    ExpectCode(
        KV_ErrorCode::NotSet, [&] { viewpoint->MoveComponentIteratorToFirst(); }, L"Component collection is empty");
    EXPECT_TRUE(world.api->requests.empty());
    EXPECT_TRUE(viewpoint->HasLoadedOption(Option::Components));
    EXPECT_TRUE(viewpoint->HasLoadedOption(Option::AllComponents));
}

TEST(KV_ViewPointLoading, FailedRequestsLeaveTheStoredValuesAndAreRetried)
{
    LoadingWorld world;
    world.api->handler = [](ServerViewPoint*, Options&) {
        // Each request fails. Readers return the stored value, nothing is marked loaded, and every
        // read retries, so two reads make two requests.
        throw KV_Exception(KV_ErrorCode::ConnectionProblem, L"Invalid connection", 0);
    };
    auto viewpoint = world.NewViewPoint();

    EXPECT_EQ(0u, viewpoint->GetProjectionType());
    EXPECT_EQ(0u, viewpoint->GetProjectionType());
    EXPECT_EQ(2u, world.api->requests.size());
    EXPECT_FALSE(viewpoint->HasLoadedOption(Option::BasicData));

    // The connection itself, before it is set up, refuses in the same way.
    world.manager->SetService(new KV_BcfApi(world.manager.get(), L"token"));
    // The fake is no longer the manager's service, so its pointer is cleared and not used again.
    world.api = nullptr;
    EXPECT_EQ(0u, viewpoint->GetProjectionType());
    EXPECT_EQ(0u, viewpoint->GetNumberOfComponentsInSource());

    // Without any connection nothing is fetched.
    world.manager->SetService(nullptr);
    EXPECT_EQ(0u, viewpoint->GetProjectionType());
}

TEST(KV_ViewPointLoading, ALoadStartedDuringALoadReturnsWhatIsStored)
{
    LoadingWorld world;
    auto viewpoint = world.NewViewPoint();
    // The merge of the answer reads the viewpoint before it records the parts.
    world.api->handler = [](ServerViewPoint* merging, Options& options) {
        merging->MergeProjectionType(merging->GetProjectionType() + 1);
        merging->GetNumberOfComponentsInSource();
        merging->InstantiateComponents();
        for (Option option : options)
            merging->AddLoadedOption(option);
    };
    EXPECT_EQ(1u, viewpoint->GetProjectionType());
    EXPECT_EQ(1u, world.api->requests.size());
}

TEST(KV_ViewPointLoading, ServerWithoutCountEndsWithTheComponentsItSent)
{
    LoadingWorld world;
    world.ServeStandard(4);

    // A requested number with no count from the server: the count is taken
    // from the components received, without nesting the load again.
    auto viewpoint = world.NewViewPoint();
    // With a forced number of 4 and no count ever sent, the count comes from the 4 components
    // received. The EXPECT_LE bound of 3 requests shows the load does not nest again.
    viewpoint->ForceRequestedNumber(4);
    viewpoint->InstantiateComponents();
    EXPECT_EQ(4u, viewpoint->GetNumberOfComponents());
    EXPECT_EQ(4u, viewpoint->GetNumberOfComponentsInSource());
    EXPECT_LE(world.api->requests.size(), 3u);

    // Setting the number learns the count from the components themselves.
    world.api->requests.clear();
    auto other = world.NewViewPoint();
    // Two requests learn the count of 4 from the components themselves, so a later 5 conflicts and
    // the 4 held components remain.
    other->SetNumberOfComponentsToRetrieve(4);
    EXPECT_EQ(4u, other->GetNumberOfComponents());
    EXPECT_EQ(2u, world.api->requests.size());
    ExpectCode(KV_ErrorCode::IndexConflict, [&] { other->SetNumberOfComponentsToRetrieve(5); });
    EXPECT_EQ(4u, other->GetNumberOfComponents());
}

TEST(KV_ViewPointLoading, OptionListsSkipWhatIsPendingOrLoaded)
{
    LoadingWorld world;
    auto viewpoint = world.NewViewPoint();
    viewpoint->AddLoadingOption(Option::Lines);
    // A second add of a pending option is skipped. Adding Dimensions as pending after it was
    // marked loaded is skipped too, leaving only Lines pending.
    viewpoint->AddLoadingOption(Option::Lines);
    viewpoint->AddLoadedOption(Option::Dimensions);
    viewpoint->AddLoadedOption(Option::Dimensions);
    viewpoint->AddLoadingOption(Option::Dimensions);
    EXPECT_EQ((Options{Option::Lines}), viewpoint->Pending());
    EXPECT_TRUE(viewpoint->HasLoadingOption(Option::Lines));
    EXPECT_FALSE(viewpoint->HasLoadingOption(Option::Dimensions));
    EXPECT_TRUE(viewpoint->HasLoadedOption(Option::Dimensions));
    // The two-argument form checks the given list, not the viewpoint's pending options.
    EXPECT_TRUE(viewpoint->HasLoadingOption(Options{Option::BasicData, Option::Lines}, Option::Lines));
    EXPECT_FALSE(viewpoint->HasLoadingOption(Options{}, Option::Lines));

    viewpoint->RemoveLoadedOption(Option::Dimensions);
    EXPECT_FALSE(viewpoint->HasLoadedOption(Option::Dimensions));
    // Once removed from the loaded options, Dimensions can be made pending again.
    viewpoint->AddLoadingOption(Option::Dimensions);
    EXPECT_TRUE(viewpoint->HasLoadingOption(Option::Dimensions));
    viewpoint->ClearLoadingOptions();
    EXPECT_TRUE(viewpoint->Pending().empty());
}

TEST(KV_ViewPointLoading, CopyKeepsTheCountButLoadsNothing)
{
    LoadingWorld world;
    world.ServeExtended(2, 5, 5);
    auto source = world.NewViewPoint();
    source->SetNumberOfComponentsToRetrieve(5);
    source->InstantiateComponents();
    const auto asked = world.api->requests.size();

    // Copying yields a Local viewpoint that keeps the number, components, count and projection
    // type. The source is destroyed first, so these checks rest on the copy alone.
    auto copy = std::make_unique<KV_ViewPoint>(*source);
    source.reset();
    EXPECT_EQ(KV_InstantiationType::Local, copy->GetInstantiationType());
    EXPECT_TRUE(copy->IsSetNumberOfComponentsToRetrieve());
    EXPECT_EQ(5u, copy->GetNumberOfComponents());
    EXPECT_EQ(5u, copy->GetNumberOfComponentsInSource());
    EXPECT_EQ(2u, copy->GetProjectionType());
    copy->MoveComponentIteratorToFirst();
    // The copy's cursor move sends no request, since local viewpoints never ask the server.
    EXPECT_EQ(asked, world.api->requests.size());
}

} // namespace test_KV_ViewPointLoading
