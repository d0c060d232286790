// Component store at the capture cap: 25000 components added in GlobalId
// order and in random order (as wide texts, or as UTF-8 the way the file
// readers pass them), then walked and looked up; and the packed form a file
// viewpoint keeps, unpacked and packed again as a save does.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "KV_Component.h"
#include "KV_ComponentStore.h"

using Korvalith_internal::KV_ComponentStore;

namespace {

constexpr std::uint64_t COMPONENTS = KV_ComponentStore::MAX_COMPONENTS;

// Distinct, valid GlobalIds (random characters of the IFC alphabet).
std::vector<std::wstring> MakeIds(bool sorted)
{
    // The string holds 64 characters before its terminator, and 2^32 (the range of std::mt19937)
    // is a multiple of 64, so `random() % 64` picks each character with equal odds.
    static const wchar_t alphabet[] = L"$0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz";
    // The seed is fixed, so both calls of MakeIds draw the same sequence: the sorted list holds
    // exactly the ids of the random list, only reordered, and every run measures the same data.
    std::mt19937 random(20240611u);
    std::vector<std::wstring> ids;
    ids.reserve(COMPONENTS);
    while (ids.size() < COMPONENTS)
    {
        // 22 characters, the length of a GlobalId, each then overwritten from the alphabet.
        std::wstring id(22, L'0');
        for (wchar_t& c : id)
            c = alphabet[random() % 64];
        ids.push_back(id);
    }
    if (sorted)
        std::sort(ids.begin(), ids.end());
    return ids;
}

const std::vector<std::wstring>& Ids(bool sorted)
{
    // Function-local statics: each list is generated once per process, on first use, and then
    // shared by every benchmark below.
    static const std::vector<std::wstring> inOrder = MakeIds(true);
    static const std::vector<std::wstring> random = MakeIds(false);
    return sorted ? inOrder : random;
}

const std::vector<std::string>& NarrowIds(bool sorted)
{
    auto narrow = [](const std::vector<std::wstring>& wide) {
        std::vector<std::string> ids;
        for (const std::wstring& id : wide)
            ids.emplace_back(id.begin(), id.end()); // the alphabet is ASCII
        return ids;
    };
    // Built once from the wide lists, so narrow and wide runs add the same ids in the same order.
    static const std::vector<std::string> inOrder = narrow(Ids(true));
    static const std::vector<std::string> random = narrow(Ids(false));
    return sorted ? inOrder : random;
}

void Fill(KV_ComponentStore& store, const std::vector<std::wstring>& ids)
{
    // Reserve comes before the adds and Allocate after them, sized with the final count, the order
    // the comment above BM_AddComponents describes.
    store.Reserve(ids.size());
    for (size_t i = 0; i < ids.size(); ++i)
        store.Add(ids[i].c_str(), i % 10 == 0 ? L"FF0000" : L"", i % 7 == 0, true);
    store.Allocate(store.GetCount());
}

void Fill(KV_ComponentStore& store, const std::vector<std::string>& ids)
{
    store.Reserve(ids.size());
    for (size_t i = 0; i < ids.size(); ++i)
        store.Add(ids[i].c_str(), i % 10 == 0 ? "FF0000" : "", i % 7 == 0, true);
    store.Allocate(store.GetCount());
}

// Bulk filling as the readers do it, then the first ordered read.
void BM_AddComponents(benchmark::State& state)
{
    // ArgsProduct crosses {1, 0} with {0, 1}, so there are four runs: sorted then random, each as
    // wide and then as narrow text.
    const bool sorted = state.range(0) != 0;
    const bool narrow = state.range(1) != 0;
    for (auto _ : state)
    {
        // A fresh store each iteration, so every fill starts empty.
        KV_ComponentStore store(nullptr);
        if (narrow)
            Fill(store, NarrowIds(sorted));
        else
            Fill(store, Ids(sorted));
        // DoNotOptimize keeps the first read from being dropped.
        benchmark::DoNotOptimize(store.RecordAt(0));
    }
    // Each iteration adds COMPONENTS items, so the reported rate is components per second.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * COMPONENTS));
}
BENCHMARK(BM_AddComponents)
    ->ArgsProduct({{1, 0}, {0, 1}})
    ->ArgNames({"sorted", "narrow"})
    ->Unit(benchmark::kMillisecond);

// The view capture: through the budget, at the maximum.
void BM_CaptureComponents(benchmark::State& state)
{
    const auto& ids = Ids(state.range(0) != 0);
    for (auto _ : state)
    {
        KV_ComponentStore store(nullptr);
        // The maximum equals the number of ids, so the capture runs exactly up to the cap.
        store.SetMaximum(COMPONENTS);
        for (size_t i = 0; i < ids.size(); ++i)
            store.Capture(ids[i].c_str(), L"", i % 7 == 0, true);
        store.Allocate(store.GetCount());
        benchmark::DoNotOptimize(store.RecordAt(0));
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * ids.size()));
}
BENCHMARK(BM_CaptureComponents)->Arg(1)->Arg(0)->ArgName("sorted")->Unit(benchmark::kMillisecond);

void BM_WalkWithCursor(benchmark::State& state)
{
    KV_ComponentStore store(nullptr);
    // Filled once, outside the loop: only the walk is timed.
    Fill(store, Ids(false));
    for (auto _ : state)
    {
        size_t visible = 0;
        // The do-while reads the cursor before the first MoveToNext. It needs a non-empty store,
        // which holds here with 25000 components.
        store.MoveToFirst();
        do
            visible += store.GetCursorView()->IsVisible() ? 1 : 0;
        while (store.MoveToNext());
        benchmark::DoNotOptimize(visible);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * store.GetCount()));
}
BENCHMARK(BM_WalkWithCursor)->Unit(benchmark::kMicrosecond);

void BM_WalkByPosition(benchmark::State& state)
{
    KV_ComponentStore store(nullptr);
    Fill(store, Ids(false));
    for (auto _ : state)
    {
        size_t selected = 0;
        // Same data as the cursor walk, reached by index instead, so the two timings compare
        // directly.
        for (std::uint64_t i = 0; i < store.GetCount(); ++i)
            selected += store.RecordAt(i)->selected ? 1 : 0;
        benchmark::DoNotOptimize(selected);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * store.GetCount()));
}
BENCHMARK(BM_WalkByPosition)->Unit(benchmark::kMicrosecond);

void BM_FindEveryComponent(benchmark::State& state)
{
    KV_ComponentStore store(nullptr);
    const auto& ids = Ids(false);
    Fill(store, ids);
    for (auto _ : state)
    {
        std::uint64_t found = 0;
        for (const std::wstring& id : ids)
        {
            // Only the boolean result is counted; the position written back is not used.
            std::uint64_t position = 0;
            found += store.FindIndex(id.c_str(), position) ? 1 : 0;
        }
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * ids.size()));
}
BENCHMARK(BM_FindEveryComponent)->Unit(benchmark::kMillisecond);

void BM_CreateColorSets(benchmark::State& state)
{
    const auto& ids = Ids(false);
    for (auto _ : state)
    {
        // Building the store is paused out of the timing, so only CreateColorSets is measured.
        state.PauseTiming();
        KV_ComponentStore store(nullptr);
        store.Reserve(ids.size());
        for (size_t i = 0; i < ids.size(); ++i)
        {
            // `i % 12` gives twelve distinct colours, "C0" to "C11"; for example, i = 25 gives
            // "C1".
            const std::wstring colour = L"C" + std::to_wstring(i % 12);
            store.Add(ids[i].c_str(), colour.c_str(), false, true);
        }
        state.ResumeTiming();
        store.CreateColorSets();
        benchmark::DoNotOptimize(store.GetNumberOfColorSets());
    }
}
BENCHMARK(BM_CreateColorSets)->Unit(benchmark::kMillisecond);

} // namespace

// What a save does with each viewpoint a load left packed: unpack to write
// it, then pack it again. The argument is the number of components.
void BM_UnpackAndRepack(benchmark::State& state)
{
    const std::size_t count = static_cast<std::size_t>(state.range(0));
    KV_ComponentStore filled(nullptr);
    // Copies the first `count` ids of the random-order narrow list, so `count` may not exceed
    // COMPONENTS.
    Fill(filled, std::vector<std::string>(NarrowIds(false).begin(), NarrowIds(false).begin() + count));
    std::vector<std::uint8_t> packed = filled.Pack();
    for (auto _ : state)
    {
        KV_ComponentStore store(packed, nullptr);
        benchmark::DoNotOptimize(store.RecordAt(0));
        // The repacked bytes replace `packed`, so each iteration unpacks the output of the one
        // before.
        packed = store.Pack();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * count));
}
BENCHMARK(BM_UnpackAndRepack)->Arg(300)->Arg(COMPONENTS)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
