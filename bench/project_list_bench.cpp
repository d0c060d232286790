// Connecting to a server that lists 3,000 projects: the project list, then
// every project's value lists (one request each), from the loopback server
// with each answer delayed as a server farther away delays it. Measured with
// every answer after 50 ms, and with every 25th after 400 ms besides: how
// long the connect dialog waits. Requests one after another would take
// 3000 x 50 ms = 150 s; the target is the total delay spread over the
// concurrent requests, with no request waiting for an unrelated slow one.

#include <benchmark/benchmark.h>

#include "KV_Project.h"
#include "support/ConnectedBcfApi.h"
#include "support/TestManager.h"

using test_support::ConnectedBcfApi;
using test_support::LoopbackBcfServer;

namespace {

void Connect(benchmark::State& state, const LoopbackBcfServer::ProjectListing& listing)
{
    ConnectedBcfApi server(LoopbackBcfServer::Shape::Extended);
    if (!server.connected)
    {
        state.SkipWithError("no connection to the loopback server");
        return;
    }
    server.data.InstallProjects(listing);
    for (auto _ : state)
    {
        test_support::TestManager manager;
        server.api.GetProjectsInfo(&manager);
        if (manager.GetNumberOfProjects() != listing.count)
            state.SkipWithError("projects missing");
    }
    state.counters["in_flight"] = server.data.MaxInFlight();
}

void BM_ProjectList_Even(benchmark::State& state) { Connect(state, {3000, 50, 0, 0}); }
BENCHMARK(BM_ProjectList_Even)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

void BM_ProjectList_SomeSlow(benchmark::State& state) { Connect(state, {3000, 50, 25, 400}); }
BENCHMARK(BM_ProjectList_SomeSlow)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
